// The sound-localisation and beamforming commands: the localisation's
// processing and status pages (which need the localisation algorithm's
// instance, absent while the localisation does not run, so they answer
// that), its angle history, the sound-bar speaker check thresholds, the
// beamforming page with its DSP block times or kernel parameters, and the
// DSP and QMF switches of beamforming. The switches are atomic words that
// the capture and localisation tasks read on their next pass.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "aud_absent_algo.h"
#include "aud_debug_cmds.h"
#include "aud_debug_sdlocn.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "auds_aitask_info.h"
#include "auds_beamform.h"
#include "auds_sd_locn.h"

using auddbg::Answer;
using auddbg::Fail;
using auddbg::Refuse;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Snap;
using auddbg::Text;

namespace {

#define AUDS_SDLOCN_DBG_FILE "auds_ai_debug"

// Appends one formatted line when it fits whole; false (traced, naming
// page) when it does not.
bool Line(AudStrBuff *t, const char *page, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Formats into a local array first and appends afterwards, so the buffer never receives half a
// line. Pages chain the calls with && and stop at the first false.
bool Line(AudStrBuff *t, const char *page, const char *format, ...)
{
    char line[512];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    // vsnprintf returns the length it needed, so 512 or more means the line was cut. The buffer
    // must also keep a byte for its terminator: with capacity 100 and length 90, nine more
    // characters pass and ten are refused. The sum is made in 64 bits so that it cannot wrap.
    if (t == nullptr || n < 0 || static_cast<size_t>(n) >= sizeof(line) ||
        static_cast<u64>(t->length) + static_cast<u64>(n) >= t->capacity) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, AUDS_SDLOCN_DBG_FILE, __LINE__, "[%s]Secure Function Check Failed  !. \r\n",
                            page);
        return false;
    }
    // Passed as an argument and not as the format, so a percent sign in the finished line is not
    // interpreted again.
    AudStrBuffAppend(t, "%s", line);
    return true;
}

// The mute flag belongs to the capture task's state, so it is not part of the localisation record
// the pages are given.
u32 MicMute()
{
    return Snap(g_stAIProInfo.bMicMute);
}

// The titles must keep the order of kFeatureColumns, since nothing else ties a column's heading to
// its values.
const char *const kFeatureHeader = "\tfp47\tfp40\tfp78\tfp48\tfp53\tfp52\tfp37\tfp39\tfp68\tfp32\tfp56\r\n";
// The status page's columns, by feature history.
constexpr u32 kFeatureColumns[AUD_SDLOCN_FEATURES] = {
    AUD_SDLOCN_FP47, AUD_SDLOCN_FP40, AUD_SDLOCN_FP78, AUD_SDLOCN_FP48, AUD_SDLOCN_FP53, AUD_SDLOCN_FP52,
    AUD_SDLOCN_FP37, AUD_SDLOCN_FP39, AUD_SDLOCN_FP68, AUD_SDLOCN_FP32, AUD_SDLOCN_FP56,
};

// The caller must have checked that chan is set, as it is dereferenced at once. A false result
// leaves part of the page in the buffer, and the caller is expected to drop it.
bool StatusPage(AudStrBuff *t, const AudSdLocnDbgInfo &sl)
{
    const char *page = "AudDbgGetSdlocnStatus";
    const AudSdLocnChanStat &c = *sl.chan;
    // The volume and reference positions are reduced by the ring length inside this chain, so they
    // stay valid indexes however far they have counted.
    const bool status =
        Line(t, page, "**---------------------------SDLOCN STATUS---------------------------**\r\n") &&
        Line(t, page, "fAnsDynNoiseEnrgRef\t:%.2f\r\n", static_cast<double>(c.fAnsDynNoiseEnrgRef)) &&
        Line(t, page, "iNoiseEnvironment\t:%d\r\n", static_cast<int>(c.iNoiseEnvironment)) &&
        Line(t, page, "iLevBackSpeak\t:%d\r\n", static_cast<int>(c.iLevBackSpeak)) &&
        Line(t, page, "iLevLowVoiceSpeak\t:%d\r\n", static_cast<int>(c.iLevLowVoiceSpeak)) &&
        Line(t, page, "iLevNormalVolumeSpeak\t:%d\r\n", static_cast<int>(c.iLevNormalVolumeSpeak)) &&
        Line(t, page, "iLevLowOKHighNOK\t:%d\r\n", static_cast<int>(c.iLevLowOKHighNOK)) &&
        Line(t, page, "iLevLowOKHighOK\t:%d\r\n", static_cast<int>(c.iLevLowOKHighOK)) &&
        Line(t, page, "fMecc\t:%f\r\n", static_cast<double>(c.fMecc)) &&
        Line(t, page, "iVolume\t:%d\r\n", static_cast<int>(c.volume[c.volumePos % AUD_SDLOCN_DBG_HIS])) &&
        Line(t, page, "aiRefSigleVAD\t:%d\r\n", static_cast<int>(c.refSingleVad[c.refSingleVadPos % AUD_SDLOCN_DBG_HIS]));
    // Starts from the first group's result, so nothing more is appended once a line has failed. Of
    // these fields AudSdLocnGetDbgInfo fills only lBackTalkSwitch; for a record that comes from
    // it, the others show 0.
    const bool bands =
        status && Line(t, page, "refSpk\t:%d\r\n", static_cast<int>(sl.refSpk)) &&
        Line(t, page, "BAND_250-500\t:%f\r\n", static_cast<double>(sl.band[0])) &&
        Line(t, page, "BAND_100-1000\t:%f\r\n", static_cast<double>(sl.band[1])) &&
        Line(t, page, "BAND_500-2000\t:%f\r\n", static_cast<double>(sl.band[2])) &&
        Line(t, page, "BAND_3000-7000\t:%f\r\n", static_cast<double>(sl.band[3])) &&
        Line(t, page, "iStatusSNS\t:%d\r\n", static_cast<int>(sl.iStatusSNS)) &&
        Line(t, page, "fSmoothfMaxCep\t:%f\r\n", static_cast<double>(sl.fSmoothfMaxCep)) &&
        Line(t, page, "lBackTalkSwitch\t:%d\r\n", static_cast<int>(sl.lBackTalkSwitch)) &&
        Line(t, page, "ulRealBackCnt\t:%d\r\n", static_cast<int>(sl.ulRealBackCnt)) &&
        Line(t, page, "ulEngBackCnt\t:%d\r\n", static_cast<int>(sl.ulEngBackCnt)) &&
        Line(t, page, "ulSureBackCnt\t:%d\r\n", static_cast<int>(sl.ulSureBackCnt)) &&
        Line(t, page, "afDeltaHighBand\t:%.2f %.2f %.2f %.2f\r\n", static_cast<double>(sl.afDeltaHighBand[0]),
             static_cast<double>(sl.afDeltaHighBand[1]), static_cast<double>(sl.afDeltaHighBand[2]),
             static_cast<double>(sl.afDeltaHighBand[3]));
    if (!bands || !Line(t, page, "%s", kFeatureHeader)) {
        return false;
    }
    // Rows 1 to 39 show entries 0 to 38; the last entry is not shown.
    for (u32 n = 1; n < AUD_SDLOCN_FEATURE_LEN; n++) {
        double v[AUD_SDLOCN_FEATURES];
        for (u32 k = 0; k < AUD_SDLOCN_FEATURES; k++) {
            // Looks up the history that belongs to column k, so the printing order is independent
            // of the storage order. Row n shows entry n - 1.
            v[k] = static_cast<double>(sl.feature[kFeatureColumns[k]][n - 1]);
        }
        // The format spells out eleven values, so a change to the number of features must be made
        // here as well as in the header and the column table.
        if (!Line(t, page, "%d\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\r\n",
                  static_cast<int>(n), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10])) {
            return false;
        }
    }
    return true;
}

// Set while the DSP block times are recorded; each DSP page flips it.
std::atomic<u8> g_bfDspTimeRecordFlag{0};

// The beamforming kernel's parameters, as its query fills them.
struct DsaParams {
    // All members are bytes, so there is no padding and the order alone fixes the offsets:
    // bfSwitch is byte 6 and qmfSwitch byte 12. Adding or moving a member would shift what the
    // query's bytes mean.
    u8 mode;
    u8 postSwitch;
    u8 reserved0[2];
    u8 outNum;
    u8 reserved1;
    u8 bfSwitch;
    u8 kalmanSwitch;
    u8 resample;
    u8 reserved2;
    u8 wideBeam;
    u8 normSwitch;
    u8 qmfSwitch;
    // Thirteen bytes come before it, and these 51 bring the record to the 64 that the assertion
    // demands.
    u8 reserved3[51];
};
static_assert(sizeof(DsaParams) == 64, "the kernel's parameter record with room behind it");

}  // namespace

extern "C" {

// Clears the record and then copies the state field by field, so the values may come from slightly
// different moments. A null record is ignored. After the clear, chan is null and every field not
// assigned below is 0.
void AudSdLocnGetDbgInfo(AudSdLocnDbgInfo *info)
{
    if (info == nullptr) {
        return;
    }
    *info = {};
    const AudSdLocnProInfo &sl = g_stSdLocnProInfo;
    // The instance is the algorithm's channel, taken once it holds the
    // statistics whole.
    void *const chan = Snap(sl.kernelChan);
    // A block too small for the statistics is treated like a missing one: chan stays null, and the
    // pages answer that there is no source instead of reading beyond the block.
    if (chan != nullptr && Snap(sl.kernelChanSize) >= sizeof(AudSdLocnChanStat)) {
        // Only the address is taken. The pages read the channel's statistics live through it,
        // while the rest of the record is a copy.
        info->chan = static_cast<const AudSdLocnChanStat *>(chan);
    }
    // What this localisation keeps; the figures it does not keep stay 0.
    info->enable = Snap(sl.runSwitch);
    info->bInitOK = Snap(sl.inited);
    info->dspSuport = static_cast<i32>(Snap(sl.dspSuport));
    info->suportTemperature = Snap(sl.tempComp);
    info->curTemperature = static_cast<float>(Snap(sl.temperature));
    info->curTemperatureCnt = Snap(sl.tempMsgCnt);
    info->lAllMicNum = Snap(sl.micNum);
    info->bSdLocnSwitch = Snap(sl.sdLocnSwitch);
    info->bTrackSwitch = Snap(sl.trackSwitch);
    info->lSdLocnProCnt = static_cast<i32>(Snap(sl.kernelBlocks));
    info->sendAngleResSucCnt = Snap(sl.reportOk);
    info->sendAngleResFailCnt = Snap(sl.reportFail);
    info->bMaecSwitch = Snap(sl.maecSwitch);
    // The same microphone count also fills lAllMicNum above; the two are read separately.
    info->lChannelNum = static_cast<i32>(Snap(sl.micNum));
    info->lCurrPos = Snap(sl.currPos);
    info->lBackTalkSwitch = static_cast<i32>(Snap(sl.backTalkMode));
}

// Appends to the shared buffer without resetting it, so the pages add up to one text; 0 means that
// every line fitted. In a record from AudSdLocnGetDbgInfo, sdMode, dspProcCount, lMicCheckNum and
// ulWritePos are 0.
u32 AudSprintfSdLocnProInfo1(AudStrBuff *t, const AudSdLocnDbgInfo *sl)
{
    // The function's own name is what the trace shows if a line does not fit.
    const char *page = __func__;
    if (sl == nullptr) {
        return AUD_DBG_FAIL;
    }
    const bool ok = Line(t, page, "-------------------------SdLocn Pro Info---------------------\r\n") &&
                    Line(t, page, "enable: %u\r\n", sl->enable) && Line(t, page, "sdMode: %d\r\n", sl->sdMode) &&
                    Line(t, page, "bInitOK: %u\r\n", sl->bInitOK) && Line(t, page, "dspSuport: %d\r\n", sl->dspSuport) &&
                    Line(t, page, "dspProcCount: %u\r\n", sl->dspProcCount) &&
                    Line(t, page, "suportTemperature: %u\r\n", sl->suportTemperature) &&
                    Line(t, page, "curTemperature: %.2f\r\n", static_cast<double>(sl->curTemperature)) &&
                    Line(t, page, "curTemperatureCnt: %u\r\n", sl->curTemperatureCnt) &&
                    Line(t, page, "bMicMute\t:%u \r\n", MicMute()) &&
                    Line(t, page, "lMicCheckNum\t:%d\r\n", sl->lMicCheckNum) &&
                    Line(t, page, "lAllMicNum\t:%u\r\n", sl->lAllMicNum) &&
                    Line(t, page, "bSdLocnSwitch(Config State)\t:%u\r\n", sl->bSdLocnSwitch) &&
                    Line(t, page, "bTrackSwitch\t:%u\r\n", sl->bTrackSwitch) &&
                    Line(t, page, "ulWritePos\t:%u\r\n", sl->ulWritePos) &&
                    Line(t, page, "lSdLocnProCnt\t:%d\r\n", sl->lSdLocnProCnt);
    return ok ? 0 : AUD_DBG_FAIL;
}

// Follows the first page in the same buffer. Only the two angle report counts, bMaecSwitch and
// lChannelNum are filled by AudSdLocnGetDbgInfo; the remaining lines show 0 for its records.
u32 AudSprintfSdLocnProInfo2(AudStrBuff *t, const AudSdLocnDbgInfo *sl)
{
    const char *page = __func__;
    if (sl == nullptr) {
        return AUD_DBG_FAIL;
    }
    const bool ok = Line(t, page, "sendAngleResSucCnt\t:%u\r\n", sl->sendAngleResSucCnt) &&
                    Line(t, page, "sendAngleResFailCnt\t:%u\r\n", sl->sendAngleResFailCnt) &&
                    Line(t, page, "bSdLocnReport\t:%u\r\n", sl->bSdLocnReport) &&
                    Line(t, page, "bMaecSwitch\t:%u\r\n", sl->bMaecSwitch) &&
                    Line(t, page, "bCapSdlocnData\t:%u\r\n", sl->bCapSdlocnData) &&
                    Line(t, page, "bCapSdlocnSwitch\t:%u\r\n", sl->bCapSdlocnSwitch) &&
                    Line(t, page, "ulWriteMicRefCnt\t:%u\r\n", sl->ulWriteMicRefCnt) &&
                    Line(t, page, "bCapAngData\t:%u\r\n", sl->bCapAngData) &&
                    Line(t, page, "lChannelNum\t:%d\r\n", sl->lChannelNum) &&
                    Line(t, page, "ulGetRefDataSuccess\t:%u\r\n", sl->ulGetRefDataSuccess) &&
                    Line(t, page, "ulGetRefDataFailed\t:%u\r\n", sl->ulGetRefDataFailed);
    return ok ? 0 : AUD_DBG_FAIL;
}

// AudSdLocnGetDbgInfo sets none of these five fields, so a record that comes from it prints zeros
// here.
u32 AudSprintfSdLocnProInfo3(AudStrBuff *t, const AudSdLocnDbgInfo *sl)
{
    const char *page = __func__;
    if (sl == nullptr) {
        return AUD_DBG_FAIL;
    }
    const bool ok = Line(t, page, "ulMicReadPos\t:%u\r\n", sl->ulMicReadPos) &&
                    Line(t, page, "ulMicWritePos\t:%u\r\n", sl->ulMicWritePos) &&
                    Line(t, page, "ulMicDataLen\t:%u\r\n", sl->ulMicDataLen) &&
                    Line(t, page, "bRefEchoReady\t:%u\r\n", sl->bRefEchoReady) &&
                    Line(t, page, "sendRef3aFailCnt\t:%u\r\n", sl->sendRef3aFailCnt);
    return ok ? 0 : AUD_DBG_FAIL;
}

// Of these, AudSdLocnGetDbgInfo fills lCurrPos and lBackTalkSwitch; the other two stay 0 in its
// records.
u32 AudSprintfSdLocnProInfo4(AudStrBuff *t, const AudSdLocnDbgInfo *sl)
{
    const char *page = __func__;
    if (sl == nullptr) {
        return AUD_DBG_FAIL;
    }
    const bool ok = Line(t, page, "bPureAngleSwitch\t:%u\r\n", sl->bPureAngleSwitch) &&
                    Line(t, page, "lCurrPos\t:%d\r\n", sl->lCurrPos) &&
                    Line(t, page, "lBackTalkSwitch\t:%d\r\n", sl->lBackTalkSwitch) &&
                    Line(t, page, "recevieCount\t:%d\r\n", sl->recevieCount);
    return ok ? 0 : AUD_DBG_FAIL;
}

// Appends the energy table, one row per microphone and one for all of them together. Unlike the
// pages before it, it answers its own failures, with a different text for each stage, which is why
// it needs the two words.
u32 AudShowSdLocnProInfoMicVol(AudStrBuff *t, const AudSdLocnDbgInfo *sl, u32 wordA, u32 wordB)
{
    const char *page = __func__;
    if (sl == nullptr || sl->chan == nullptr) {
        return static_cast<u32>(Answer(wordA, wordB, "Sdlocn Chan Pst Null\r\n", Fail()));
    }
    // The count bounds the index into mic, nosCnt and nosFlag, so it is checked before the loop; a
    // count equal to the limit is still allowed.
    if (sl->lAllMicNum > AUD_SDLOCN_DBG_MICS) {
        return static_cast<u32>(Answer(wordA, wordB, "Sdlocn Mic Num Error\r\n", Fail()));
    }
    if (!Line(t, page, "**-------------------------------MIC ENERGY------------------------------------**\r\n")) {
        return static_cast<u32>(Answer(wordA, wordB, "Sdlocn Mic Energy !. \r\n", Fail()));
    }
    if (!Line(t, page, "Name    bMute   LB(dB)  HB(dB) LCnt    LFlag  STRUCnt  STRUFLAG    BCnt    BFlag    NoSCnt    NoSFlag\r\n")) {
        return static_cast<u32>(Answer(wordA, wordB, "Sdlocn Mic dB Show !. \r\n", Fail()));
    }
    // One flag for all microphones, read once so that every row shows the same value.
    const u32 mute = MicMute();
    for (u32 i = 0; i < sl->lAllMicNum; i++) {
        const AudSdLocnMicStat &m = sl->chan->mic[i];
        // If a row does not fit, the rows before it remain in the buffer, and the caller returns
        // without sending them.
        if (!Line(t, page, "%-7s %-7u  %5.1f %-5.1f %-8d %-8d %-8d %-8d %-8d %-8d %-8d %-8d\r\n",
                  auddbg::EquipShortName(i), mute, static_cast<double>(m.lowDb), static_cast<double>(m.highDb),
                  static_cast<int>(m.lCnt), static_cast<int>(m.lFlag), static_cast<int>(m.struCnt),
                  static_cast<int>(m.struFlag), static_cast<int>(m.bCnt), static_cast<int>(m.bFlag),
                  static_cast<int>(sl->nosCnt[i]), static_cast<int>(sl->nosFlag[i]))) {
            return static_cast<u32>(Answer(wordA, wordB, "Sd Sin Mic Err!. \r\n", Fail()));
        }
    }
    const AudSdLocnMicStat &all = sl->chan->all;
    // The combined row ends after BFlag: the last two columns of the heading exist only per
    // microphone.
    if (!Line(t, page, "%-4s  %-6u   %5.1f %-5.1f %-8d %-8d %-8d %-8d %-8d %-8d\r\n", "AllMIC", mute,
              static_cast<double>(all.lowDb), static_cast<double>(all.highDb), static_cast<int>(all.lCnt),
              static_cast<int>(all.lFlag), static_cast<int>(all.struCnt), static_cast<int>(all.struFlag),
              static_cast<int>(all.bCnt), static_cast<int>(all.bFlag))) {
        return static_cast<u32>(Answer(wordA, wordB, "Sd All Mic Err!. \r\n", Fail()));
    }
    return 0;
}

// Gathers the four pages and the energy table in one buffer and sends it once at the end. A
// localisation that is not running is a normal answer with result 0, not a failure.
i32 AudDbgShowSdLocnProInfo(const AudSdLocnDbgInfo *info, u32 wordA, u32 wordB)
{
    if (info == nullptr || info->chan == nullptr) {
        return Answer(wordA, wordB, "SdSource not used\r\n", 0);
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    typedef u32 (*Page)(AudStrBuff *, const AudSdLocnDbgInfo *);
    // Pairs each page with the text that reports its failure; the order of the entries is the
    // order of the output.
    const struct {
        Page page;
        const char *failed;
    } pages[] = {
        {AudSprintfSdLocnProInfo1, "Sprintf Info1 failed\r\n"},
        {AudSprintfSdLocnProInfo2, "Sprintf Info2 failed\r\n"},
        {AudSprintfSdLocnProInfo3, "Sprintf Info3 failed\r\n"},
        {AudSprintfSdLocnProInfo4, "Sprintf Info4 failed\r\n"},
    };
    for (const auto &p : pages) {
        if (p.page(text.get(), info) != 0) {
            return Answer(wordA, wordB, p.failed, Fail());
        }
    }
    // Nothing of the pages goes out when the energy table fails.
    if (AudShowSdLocnProInfoMicVol(text.get(), info, wordA, wordB) != 0) {
        // Goes out in addition to the more exact message the table function has already sent.
        return Answer(wordA, wordB, "Show Info failed\r\n", Fail());
    }
    SendBuff(wordA, wordB, text.get());
    return 0;
}

// As with the processing page, a missing instance is answered with result 0.
i32 AudDbgShowSdlocnStatus(const AudSdLocnDbgInfo *info, u32 wordA, u32 wordB)
{
    if (info == nullptr || info->chan == nullptr) {
        return Answer(wordA, wordB, "SdSource is null\r\n", 0);
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return 1;
    }
    // A page that does not fit is only traced by Line; no part of it is sent.
    if (!StatusPage(text.get(), *info)) {
        return Fail();
    }
    SendBuff(wordA, wordB, text.get());
    return 0;
}

i32 AudDbgGetSdLocnProInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    // The record lives on the stack for this one command; the show function uses it only during
    // the call.
    AudSdLocnDbgInfo info;
    AudSdLocnGetDbgInfo(&info);
    return AudDbgShowSdLocnProInfo(&info, wordA, wordB);
}

i32 AudDbgGetSdlocnStatus(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    AudSdLocnDbgInfo info;
    AudSdLocnGetDbgInfo(&info);
    return AudDbgShowSdlocnStatus(&info, wordA, wordB);
}

// Needs no algorithm instance, since it reads the localisation's own state directly; it therefore
// answers even when the other two pages report that there is no source.
i32 AudDbgGetSdLocnAngle(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    const AudSdLocnProInfo &sl = g_stSdLocnProInfo;
    // The back-talk decision of this localisation is its mode alone; the
    // band deltas and counters it does not keep are shown as 0.
    AudStrBuffAppend(t, "SDLOCN ANGLE\r\n");
    AudStrBuffAppend(t, "lBackTalkSwitch\t:%d \r\n", static_cast<int>(Snap(sl.backTalkMode)));
    AudStrBuffAppend(t, "afDeltaLowBand\t:%.2f %.2f %.2f %.2f\r\n", 0.0, 0.0, 0.0, 0.0);
    AudStrBuffAppend(t, "afDeltaHighBand\t:%.2f %.2f %.2f %.2f\r\n", 0.0, 0.0, 0.0, 0.0);
    AudStrBuffAppend(t, "ulRealBackCnt\t:%u \r\n", 0u);
    AudStrBuffAppend(t, "ulEngBackCnt\t:%u \r\n", 0u);
    AudStrBuffAppend(t, "ulSureBackCnt\t:%u \r\n", 0u);
    AudStrBuffAppend(t, "aiEngBackFlag\t:%d %d %d %d\r\n", 0, 0, 0, 0);
    AudStrBuffAppend(t, "aiRealBackFlag\t:%d %d %d %d\r\n", 0, 0, 0, 0);
    const i32 newest = Snap(sl.currPos);
    // The sign is tested before the cast, as a negative position would turn into a huge index.
    // With no valid position the history is left out, and the lines above are still sent.
    if (newest >= 0 && static_cast<u32>(newest) < AUD_SDLOCN_HIS_NUM) {
        for (u32 n = 0; n < AUD_SDLOCN_HIS_NUM; n++) {
            // Starts one slot after the newest entry, which is the oldest, and ends on the newest.
            // With the newest in slot 3, the order is 4, 5 and so on, round the end to 3. The
            // printed number n is this order, not the slot.
            const AudSdLocnHisAng &e = sl.his[(static_cast<u32>(newest) + 1 + n) % AUD_SDLOCN_HIS_NUM];
            // A count of blocks of 16 ms, printed in seconds: 125 blocks show as 2.000s.
            const float blocks = Snap(e.blocks);
            AudStrBuffAppend(t, "%d :%.3fs %.3fs %.3fs [%d] {", static_cast<int>(n), static_cast<double>(Snap(e.start)),
                             0.0, static_cast<double>(blocks) * 0.016, static_cast<int>(Snap(e.angle)));
            // levelPos is where the next value goes: the oldest one.
            const u32 next = static_cast<u32>(Snap(e.levelPos)) % AUD_SDLOCN_HIS_LEVELS;
            for (u32 j = 0; j < AUD_SDLOCN_HIS_LEVELS; j++) {
                // Begins at the oldest level and wraps round, so the values in the braces run from
                // old to new.
                AudStrBuffAppend(t, "%.2f ", static_cast<double>(Snap(e.levels[(next + j) % AUD_SDLOCN_HIS_LEVELS])));
            }
            AudStrBuffAppend(t, "}\r\n");
        }
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgGetBarSpkCheckParam(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    // Allocated without exceptions, so a shortage of memory becomes an answer to the user.
    // snprintf below is given the same size and ends the text within it.
    std::unique_ptr<char[]> area(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (area == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    const AudBarSpkCheck &c = g_stBarSpkCheck;
    (void)snprintf(area.get(), AUD_DBG_TEXT_SIZE,
                   "************GetBarSpkCheckParam************\r\nfMaxEngThld  :%f\r\nfMinEngThld   :%f\r\n"
                   "fDeltaEng       :%f\r\n",
                   static_cast<double>(Snap(c.param[0])), static_cast<double>(Snap(c.param[1])),
                   static_cast<double>(Snap(c.param[2])));
    Send(wordA, wordB, area.get());
    return 0;
}

// Works as a toggle over two calls: the first announces that recording has started, the second
// prints the block times. A null buffer returns before the flag is touched and so does not use up
// a turn.
NUVI_API u32 AudDbgGetDspBeamformInfo(AudStrBuff *t)
{
    if (t == nullptr) {
        return AUD_DBG_FAIL;
    }
    // Copied before any formatting, so that the printed times are taken close together; each word
    // is still read on its own.
    u32 times[AUD_BF_TIME_RECORDS];
    for (u32 i = 0; i < AUD_BF_TIME_RECORDS; i++) {
        times[i] = Snap(g_beamformInfo.timeRecord[i]);
    }
    AudStrBuffAppend(t, "**********DSP Beamform Stats and Param*********\r\n");
    if (g_bfDspTimeRecordFlag.load() == 0) {
        AudStrBuffAppend(t, "DSP BF time record started, enter this command again to stop and print time record.\r\n");
    } else {
        AudStrBuffAppend(t, "block time: \r\n");
        for (u32 i = 0; i < AUD_BF_TIME_RECORDS; i++) {
            AudStrBuffAppend(t, "%u ", times[i]);
            // Ten times to a line: the breaks follow indexes 9, 19 and so on.
            if (i % 10 == 9) {
                AudStrBuffAppend(t, "\r\n");
            }
        }
    }
    // Flipped only after the branch above has used the old value: 0 prints the notice and becomes
    // 1, and the next call prints the times and returns it to 0.
    g_bfDspTimeRecordFlag.fetch_xor(1);
    return 0;
}

// Expects params to point to at least 64 bytes laid out as DsaParams; the type is not checked,
// because the pointer is untyped.
NUVI_API u32 AudDbgGetCpuBeamformInfo(AudStrBuff *t, const void *params)
{
    if (t == nullptr || params == nullptr) {
        return AUD_DBG_FAIL;
    }
    DsaParams p;
    // Copying the bytes puts no demand on the alignment of the caller's pointer.
    memcpy(&p, params, sizeof(p));
    AudStrBuffAppend(t, "**********Beamform Param Cfg*********\r\n");
    // Prints 1 or 0 for whether a handle exists, not its address.
    AudStrBuffAppend(t, "Handle       :0x%x\r\n", Snap(g_beamformInfo.dsaHandle) != nullptr ? 1u : 0u);
    AudStrBuffAppend(t, "BFSwitch     :%u\r\n", p.bfSwitch);
    AudStrBuffAppend(t, "KalmanSwitch :%u\r\n", p.kalmanSwitch);
    AudStrBuffAppend(t, "ucPostSwitch :%u\r\n", p.postSwitch);
    AudStrBuffAppend(t, "Mode         :%u (11: 6Mic, 12: 12Mic-198mm)\r\n", p.mode);
    AudStrBuffAppend(t, "WideBeam     :%u \r\n", p.wideBeam);
    AudStrBuffAppend(t, "NormSwitch   :%u \r\n", p.normSwitch);
    AudStrBuffAppend(t, "Resample     :%u (0:16K, 1:48K)\r\n", p.resample);
    AudStrBuffAppend(t, "OutNum       :%u \r\n", p.outNum);
    AudStrBuffAppend(t, "QMFSwitch    :%u \r\n", p.qmfSwitch);
    return 0;
}

i32 AudDbgGetBeamformInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    DsaParams params = {};
    // Only the low 16 bits of the result decide: 0x00010000 passes, 0x00000001 does not. The query
    // comes first even when the DSP does the work, so without parameters neither form of the page
    // is shown, and the command still returns 0.
    if ((ZORIZA_DSA_GetParams(Snap(g_beamformInfo.dsaHandle), &params) & 0xFFFFu) != 0) {
        return Answer(wordA, wordB, "sound wave is null\r\n", 0);
    }
    // Read once, so the value printed and the branch taken below cannot disagree if the switch
    // changes meanwhile.
    const u32 useDsp = Snap(g_beamformInfo.dspSupport);
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "************Beamform Info************\r\n");
    AudStrBuffAppend(t, "Enable      :%d\r\n", static_cast<int>(Snap(g_beamformInfo.dsaEnable)));
    AudStrBuffAppend(t, "useDsp      :%u\r\n", useDsp);
    AudStrBuffAppend(t, "DsaProCnt   :%d\r\n", static_cast<int>(Snap(g_beamformInfo.frameCnt)));
    AudStrBuffAppend(t, "CapBeam     :%d\r\n", 0);
    AudStrBuffAppend(t, "CapCnt(8ms) :%d\r\n", 0);
    // Showing the page is not free of effects in the DSP case: each call also starts or stops the
    // recording of block times.
    if (useDsp != 0) {
        (void)AudDbgGetDspBeamformInfo(t);
    } else {
        (void)AudDbgGetCpuBeamformInfo(t, &params);
    }
    AudStrBuffAppend(t, "************Beamform Volume INFO************\r\n");
    const u32 beams = Snap(g_beamformInfo.beamNum);
    // The beam count is shared state, so the loop is bounded by the size of beamVol as well.
    for (u32 i = 0; i < beams && i < AUD_AI_BEAM_NUM; i++) {
        AudStrBuffAppend(t, "Beamform[%d]\t:%u \r\n", static_cast<int>(i),
                         static_cast<u32>(static_cast<i32>(Snap(g_stAIProInfo.beamVol[i].display))));
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

// The DSP choice is kept twice, once for beamforming and once for the localisation, and this
// command sets both so that they stay in step. Success and refusal are both logged.
i32 AudDbgSwitchBF(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SwitchBF";
    u32 on = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &on)) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Refuse(wordA, wordB);
    }
    // Atomic so that a task never sees a torn value; relaxed because the word stands alone and
    // announces no other data.
    __atomic_store_n(&g_beamformInfo.dspSupport, on, __ATOMIC_RELAXED);
    // Stores the localisation's dspSuport and tells its DSP control.
    AudSdlocnSetDspSupport(on);
    char line[64];
    (void)snprintf(line, sizeof(line), "dspSuport      :%u \r\n", on);
    Send(wordA, wordB, line);
    AudioLogSshResult(label, 1, argv, 0);
    return 0;
}

// A bad argument returns the failure code without a message or a log entry, unlike the DSP switch.
i32 AudDbgSetBFQMF(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 on = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &on)) {
        return Fail();
    }
    // The request: the applied value becomes the last one, the new one the
    // current; the capture task's next pass switches the kernel's QMF.
    const u32 last = __atomic_load_n(&g_beamformInfo.qmfReq, __ATOMIC_RELAXED);
    __atomic_store_n(&g_beamformInfo.qmfApplied, last, __ATOMIC_RELAXED);
    __atomic_store_n(&g_beamformInfo.qmfReq, on, __ATOMIC_RELAXED);
    char line[96];
    (void)snprintf(line, sizeof(line), "dsaQmfEnableLast:[%u] dsaQmfEnableCur:[%u]\r\n", last, on);
    Send(wordA, wordB, line);
    return 0;
}

}  // extern "C"
