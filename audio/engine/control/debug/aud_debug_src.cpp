// The sample-rate converters of the sites: AudDbgGetDecSrcInfo, the first
// converter of every decode site in use or every converter of one site, and
// AudDbgEncSiteSelSrcInfo, the converters of one encode site. The converter
// sets are read as they are (snapshots).
#include <cstdio>
#include <cstring>

#include "acm_resample.h"
#include "aud_debug_cmds.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "aud_src.h"
#include "auds_dectask.h"
#include "auds_enc_site.h"

using auddbg::Answer;
using auddbg::Fail;
using auddbg::SendBuff;
using auddbg::Snap;
using auddbg::Text;

namespace {

constexpr u32 kAreaSize = AUD_DBG_TEXT_SIZE;

const ACM_S_SRC *SrcSet(const AudDecSiteInfo *s)
{
    return static_cast<const ACM_S_SRC *>(Snap(s->decSrcHandle));
}

const SRC_Obj *Converter(const ACM_S_SRC *set, u32 channel)
{
    return static_cast<const SRC_Obj *>(set->apstSrcHandle[channel - 1]);
}

// The six lines of one converter.
void ConverterLines(char *out, size_t size, const SRC_Obj *src)
{
    (void)snprintf(out, size,
                   "AllocMemMode:            %u\r\nInSampRate:              %u\r\nOutSampRate:             %u\r\n"
                   "Fxns->sdwCheckData:      %d\r\nChannelBufLen:           %d\r\nCheckData                %d\r\n",
                   src->memMode, src->inCode, src->outCode, src->fxns != nullptr ? static_cast<int>(src->fxns->magic) : 0,
                   static_cast<int>(src->size), static_cast<int>(src->magic));
}

void SiteLines(char *out, size_t size, u32 site, u32 channels)
{
    (void)snprintf(out, size, "SiteIndex:                   %u\r\nChnNum:                      %u\r\n", site, channels);
}

i32 AllSites(u32 wordA, u32 wordB)
{
    Text text(kAreaSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "Site ChnNum InSamp OutSamp AllocMode ChnLen CheckData ProTime\r\n");
    for (u32 i = 0; i < AUD_DEC_SITE_NUM; i++) {
        const AudDecSiteInfo *s = AudDecGetSiteInfo(i);
        if (s == nullptr || Snap(s->InUse) != 1) {
            continue;
        }
        const ACM_S_SRC *set = SrcSet(s);
        const SRC_Obj *first = set != nullptr ? Converter(set, 1) : nullptr;
        if (first == nullptr) {
            return Answer(wordA, wordB, "Err: SrcObj or SrcHandle are NULL\r\n", Fail());
        }
        AudStrBuffAppend(t, "%-4u %-6u %-6u %-7u %-9u %-6d %-9d %-7u\r\n", i, Snap(s->DecChnNum), first->inCode,
                         first->outCode, first->memMode, static_cast<int>(first->size), static_cast<int>(first->magic),
                         set->SrcProTimeMs);
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 OneSite(u32 site, u32 wordA, u32 wordB)
{
    const AudDecSiteInfo *s = AudDecGetSiteInfo(site);
    if (s == nullptr) {
        return Answer(wordA, wordB, "decSitePtr is null\r\n", Fail());
    }
    if (Snap(s->InUse) != 1) {
        return Answer(wordA, wordB, "Site Isn't In Use", Fail());
    }
    const ACM_S_SRC *set = SrcSet(s);
    if (set == nullptr) {
        return Answer(wordA, wordB, "Err: SrcObj is NULL\r\n", Fail());
    }
    Text text(kAreaSize);
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    const u32 channels = Snap(s->DecChnNum);
    char lines[512];
    SiteLines(lines, sizeof(lines), site, channels);
    AudStrBuffAppend(t, "%s", lines);
    for (u32 j = 1; j <= channels && j <= ACM_SRC_MAX_CHANNELS; j++) {
        const SRC_Obj *src = Converter(set, j);
        if (src == nullptr) {
            continue;
        }
        AudStrBuffAppend(t, "<SrcId>  <%#x>\r\n<SrcChnId>  <%#x>\r\n", j, j);
        ConverterLines(lines, sizeof(lines), src);
        AudStrBuffAppend(t, "%s", lines);
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

}  // namespace

extern "C" {

i32 AudDbgGetDecSrcInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    if (argc > 1 || (argc == 1 && (argv == nullptr || !auddbg::ArgFits(argv[0])))) {
        return auddbg::Refuse(wordA, wordB);
    }
    if (argc == 0) {
        return AllSites(wordA, wordB);
    }
    const i32 site = AudioStrToInt(argv[0], 0);
    if (site < 0 || site > static_cast<i32>(AUD_DEC_SITE_NUM) - 1) {
        return Answer(wordA, wordB, "Invalid Site Index", Fail());
    }
    return OneSite(static_cast<u32>(site), wordA, wordB);
}

u32 AudDbgEncSiteSelSrcInfo(char *area, u32 site, u32 wordA, u32 wordB)
{
    if (area == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_enc_debug", __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",
                            __func__, "infoGetEncSrcPtr");
        return AUD_DBG_FAIL;
    }
    const size_t size = AUD_DBG_TEXT_SIZE;
    if (site >= AUD_ENC_SITE_NUM) {
        (void)snprintf(area, size, "Invalid Site Index");
        return AUD_DBG_FAIL;
    }
    const AudEncSiteInfo *s = AudEncGetSiteInfo(site);
    if (s == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_enc_debug", __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",
                            __func__, "encSitePtr");
        return AUD_ENG_ERR_NULL_HANDLE;
    }
    if (Snap(s->InUse) != 1) {
        (void)snprintf(area, size, "Site Isn't In Use");
        return AUD_DBG_FAIL;
    }
    const ACM_S_SRC *set = static_cast<const ACM_S_SRC *>(Snap(s->srcHandle));
    if (set == nullptr) {
        (void)snprintf(area, size, "Err: SrcObj is NULL\r\n");
        return AUD_DBG_FAIL;
    }
    const u32 channels = Snap(s->EncChnNum);
    area[0] = '\0';
    SiteLines(area, size, site, channels);
    for (u32 j = 1; j <= channels && j <= ACM_SRC_MAX_CHANNELS; j++) {
        const SRC_Obj *src = Converter(set, j);
        if (src == nullptr) {
            continue;
        }
        char lines[512];
        ConverterLines(lines, sizeof(lines), src);
        (void)auddbg::AreaAppend(area, size, __func__, "%s", lines);
        AudioDebugSend(wordA, wordB, area, static_cast<u32>(strnlen(area, size)));
        area[0] = '\0';
    }
    return 0;
}

}  // extern "C"
