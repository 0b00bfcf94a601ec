/*
 * Encode sites (auds_enc_site.h): the site array, creation and deletion,
 * derived frame values, ZovEVE and FEC set-up, bandwidth and FEC adaptation.
 */
#include <math.h>
#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

#include "acm_encoder.h"
#include "acm_fec.h"
#include "acm_resample.h"
#include "aud_common.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "auds_codec_stream_process.h"
#include "auds_enc_dtmf.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_rtp.h"
#include "auds_enc_site.h"
#include "auds_queue.h"
#include "jvq_zoveve.h"
#include "os_time.h"
#include "secbnd.h"

// Builds encode sites from requests and keeps their send rate in step with reported loss. Creation
// fills the site record, derives its frame values, then attaches encoder, resamplers, optional
// ZovEVE and FEC encoder in that order, since later steps read what earlier ones stored. Deletion
// releases those parts and zeroes the record; both paths then recount the sites in use. A loss
// report passes through AudEncSetFec to the FEC encoder, and a resulting on or off change goes on
// as a bandwidth message to the master control. Nothing here takes the site lock, so serialising
// access to the shared array is up to callers.
#define ENC_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define ENC_ERR(...) ENC_TRACE(AUD_TRACE_ERROR, __VA_ARGS__)
#define ENC_WARN(...) ENC_TRACE(AUD_TRACE_WARNING, __VA_ARGS__)
#define ENC_INFO(...) ENC_TRACE(AUD_TRACE_INFO, __VA_ARGS__)
// A macro rather than a function, so that __func__ names the method that found the null pointer.
#define ENC_NULL(name) ENC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, name)

namespace {

/* Index checked by the caller. */
inline AudEncSiteInfo *Site(u32 index)
{
    // AudEncGetSiteInfo returns null for an index outside the array, and the callers here use the
    // result unchecked, so the range check has to come first.
    return AudEncGetSiteInfo(index);
}

// One record for all sites. AudEncGetWorkInfo hands out its address, and each successful creation
// writes the sample rate index and frame size again.
AudEncWorkInfo g_encWorkInfo = {5u, 0u, 384u};

u32 g_opusMaxBitrate = 120000;
u32 g_opusMinBitrate = 7000;
// The REQUEST value means that each site takes the mode from its own creation request; another
// value overrides the request for G.722.1 sites created from then on.
u32 g_g722cCodeMode = AUD_ENC_G722C_MODE_REQUEST;
u32 g_encZoveveEnable = 1;

/* Loss adaptation, shared by all sites. */
u32 g_fecDisableCnt;
// At most one of the two counters is nonzero, because AudEncSetFec clears one whenever it raises
// the other.
u32 g_fecEnableCnt;
struct timeval g_lastLossReport;

// Indexed by EncSampleRate, so a site stores 5 for 48000 Hz and 1 for 16000 Hz. Test an index
// against kRateIndexMax before using it here.
const u32 kRateHz[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
// Last valid index of kRateHz; change the two together.
constexpr u32 kRateIndexMax = 7;
constexpr u32 kRate48k = 5;
constexpr u32 kRate16k = 1;
// Low-loss reports needed in a row before FEC is switched off. The count is raised before the
// test, so the fifteenth report is the one that acts.
constexpr u32 kFecDisableReports = 15;
// A marker outside the make modes 0 to 3 that CalcBW accepts. AudEncSetFec translates it into a
// status and never stores it in a site.
constexpr u32 kFecModeOff = 4;

// Callback for the encoder and resampler libraries, which pass their own file and line, so an
// allocation is booked to the place that asked for it. Such memory goes back through EncFree.
void *EncMalloc(u32 size, const char *file, u32 line)
{
    return AudMallocEx(size, file, line);
}

void EncFree(void *mem, const char *file, u32 line)
{
    AudFreeEx(mem, file, line);
}

// The FEC library's callbacks carry no file or line, hence the separate pair over the system
// allocator. Blocks from one pair must not be freed through the other.
void *FecAlloc(u32 size)
{
    return AudSysMalloc(size);
}

void FecRelease(void *mem)
{
    AudSysFree(mem);
}

/* Releases every part the site holds, then clears the record. */
void ReleaseSite(AudEncSiteInfo *site, u32 siteIndex)
{
    // Each part is tested on its own, so this also serves a site whose creation stopped halfway.
    // The site pointer must be the record at siteIndex, because the ZovEVE part is looked up by
    // index.
    if (site->encHandle != nullptr) {
        const u32 ret = AcmEnc_Delete(static_cast<ACM_S_ENC_OBJ *>(site->encHandle));
        if (ret != ACM_ENC_OK) {
            // A failed delete is only logged; the remaining parts are still released and the
            // record is still cleared.
            ENC_ERR("[%s)Enc Delte ENC_HANDLE Failed, lRet[%d]", __func__, static_cast<int>(ret));
        }
    }
    if (site->srcHandle != nullptr) {
        AcmSrc_Del(site->srcHandle);
    }
    if (site->dtmfSrcHandle != nullptr) {
        AcmSrc_Del(site->dtmfSrcHandle);
    }
    if (site->fecEncHandle != nullptr) {
        AcmFec_EncDel(static_cast<AcmFecEncObj *>(site->fecEncHandle));
    }
    // Memory without a handle is possible when ZovEVE set-up stops early, so either one is reason
    // enough to clean up.
    if (site->zovEveHandle != nullptr || site->zovEveSetup.memory != nullptr) {
        AudEncZovEVEUnInit(siteIndex);
    }
    // Comes last because the steps above read their handles from the record. It also clears InUse,
    // so the caller has to publish the new count afterwards.
    memset(site, 0, sizeof(*site));
}

// Fills the record from the request without creating anything. Fields that only some protocols use
// follow in AudEncSetSiteDiffProtInfo.
u32 AudEncSetSiteInfo(const AudEncInfo *info, AudEncSiteInfo *site, u32 siteIndex)
{
    ENC_INFO("[%s]SiteIndex[%d] Protocol[%s] SampleRate[%s] ChnNum[%#x]", __func__, static_cast<int>(siteIndex),
             AudGetProtocolName(info->protocol), AudGetSampleRateName(info->sampleRate), info->chnNum);
    ENC_INFO("EncRate[%s] enWinType[%#x] NeedMix[%#x] ulPTVal[%u] useFecEnc[%d] FecPTVal[%u] FecVer[%u] RedPT[%d] "
             "lTimeStampFlag[%d]",
             AudGetBitrateName(info->bitRate), info->enWinType, info->NeedMix, info->PTVal,
             static_cast<int>(info->bUseFecEnc), info->FecPTVal, info->FecVer, static_cast<int>(info->RedPT),
             static_cast<int>(info->lTimestampFlag));
    // Clears what an earlier user of the slot left, so handles start as null and ReleaseSite can
    // tell which parts were really created.
    memset(site, 0, sizeof(*site));
    // Set before any part exists, because the ZovEVE codec callbacks refuse a site that is not in
    // use and may be needed while creation is still running.
    site->InUse = 1;
    site->SiteIndex = siteIndex;
    site->EncProtocol = info->protocol;
    site->EncSampleRate = info->sampleRate;
    site->EncRate = info->bitRate;
    site->EncChnNum = info->chnNum;
    site->NeedMix = info->NeedMix;
    site->HoldEnc = 1;
    site->PTVal = info->PTVal;
    site->bUseFecEnc = info->bUseFecEnc;
    site->FecPTVal = info->FecPTVal;
    site->FecVer = info->FecVer;
    site->lTimestampFlag = info->lTimestampFlag;
    // The requested rate counts as already reported, so SendBandWidth stays quiet until the need
    // differs from it.
    site->lastBandWidth = info->bitRate;
    // The gains need an explicit unity value, since the memset left them at zero.
    site->inputGain = AUD_GAIN_Q13_UNITY;
    site->volumeGainLevel = AUD_ENC_GAIN_LEVEL_UNITY;
    site->volumeGainValue = AUD_GAIN_Q13_UNITY;
    site->RedPT = info->RedPT;
    // The global switch is looked at only here. Turning it off leaves ZovEVEEnable at 0 for new
    // sites whatever they ask for, and does not touch existing ones.
    if (__atomic_load_n(&g_encZoveveEnable, __ATOMIC_RELAXED) != 0) {
        site->ZovEVEEnable = info->ZovEVEEnable;
    }
    if (site->ZovEVEEnable != 0) {
        if (memcpy_s(&site->AudEncZovEVEParams, sizeof(site->AudEncZovEVEParams), &info->zovEveParams,
                     sizeof(info->zovEveParams)) != EOK) {
            return AUD_ENC_ERR_PARAM;
        }
    }
    return AUD_ENC_OK;
}

// Adds the protocol-dependent fields and then the derived frame values. It must follow
// AudEncSetSiteInfo, whose protocol, rate and track settings it reads.
u32 AudEncSetSiteDiffProtInfo(const AudEncInfo *info, AudEncSiteInfo *site)
{
    for (u32 m = 0; m < AUD_ENC_METERS; m++) {
        site->volInfo[m].frames = AUD_ENC_METER_FRAMES;
    }
    // These fields have to be in place before the calculations below: the window type chooses the
    // frame length and the subframe count scales the time stamp step.
    if (site->EncProtocol == AUD_ENC_PROT_AACLD) {
        site->ulSubFrameNum = info->ulSubFrameNum;
        site->enWinType = info->enWinType;
        site->enPktMode = info->enPktMode;
        site->enLatmBandMode = info->enLatmBandMode;
        site->enAacldBitrateMode = info->enAacldBitrateMode;
        // Bit rate mode 0 fixes the rate at 96 kbit/s and replaces the requested value. The
        // encoder and the bandwidth calculation both take EncRate from the record afterwards.
        if (site->enAacldBitrateMode == 0) {
            site->EncRate = 96;
        }
    } else if (site->EncProtocol >= AUD_ENC_PROT_G7221C && site->EncProtocol <= AUD_ENC_PROT_G7221_B32) {
        // Loaded once, so the comparison and the value stored come from the same setting even if
        // another thread changes it in between.
        const u32 codeMode = __atomic_load_n(&g_g722cCodeMode, __ATOMIC_RELAXED);
        site->enG7221CCodeMode = codeMode == AUD_ENC_G722C_MODE_REQUEST ? info->enG7221CCodeMode : codeMode;
    }
    // Rejects an index beyond kRateHz here, because AudEncCalcSendFrameLen returns nothing and
    // would only leave the lengths at zero.
    if (site->EncSampleRate > kRateIndexMax) {
        ENC_ERR("Invalid Enc SampleRate <%s>", AudGetSampleRateName(site->EncSampleRate));
        return AUD_ENC_ERR_PARAM;
    }
    // The order matters: for AAC-LD and PCM the time stamp step is computed from SendFrameLen,
    // which this call sets.
    AudEncCalcSendFrameLen(site);
    AudEncCalcTimeStampOffset(site);
    return AUD_ENC_OK;
}

// Builds the encoder from the record, not from the request, so that overrides such as the fixed
// AAC-LD rate take effect. SendFrameLen must already be calculated.
u32 AudEncCreateAcm(AudEncSiteInfo *site, u32 siteIndex)
{
    ACM_S_ENC_PARA para;
    memset(&para, 0, sizeof(para));
    para.ulFrameLen = site->SendFrameLen;
    // With the memory mode set to the manager, the two callbacks below supply the memory.
    para.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
    para.pfMalloc = EncMalloc;
    para.pfFree = EncFree;
    para.stEncInfo.enProtocol = site->EncProtocol;
    para.stEncInfo.enSampleRate = site->EncSampleRate;
    para.stEncInfo.enTrack = site->EncChnNum;
    para.stEncInfo.enBitrate = site->EncRate;
    para.stEncInfo.ulSubFrameNum = site->ulSubFrameNum;
    para.stEncInfo.enWinType = site->enWinType;
    para.stEncInfo.enPktMode = site->enPktMode;
    para.stEncInfo.enLatmBandMode = site->enLatmBandMode;
    para.stEncInfo.enAacldBitrateMode = site->enAacldBitrateMode;
    para.stEncInfo.enG7221CCodeMode = site->enG7221CCodeMode;
    u32 err = 0;
    site->encHandle = AcmEnc_Create(&para, &err);
    if (site->encHandle == nullptr) {
        ENC_ERR("Create Enc Site Failed! siteIndex[%d] enEncErrCode[0x%x]", static_cast<int>(siteIndex), err);
        return AUD_ENC_ERR_ENCODE;
    }
    return AUD_ENC_OK;
}

u32 AudEncCreateAcmSrc(AudEncSiteInfo *site)
{
    site->srcHandle = AcmSrc_Create(site->EncChnNum, kRate48k, 0, 32, 2);
    if (site->srcHandle == nullptr) {
        ENC_ERR("Enc Create Enc SRC Failed! EncSampleRate[%s]", AudGetSampleRateName(site->EncSampleRate));
        return AUD_ENC_ERR_FETCH;
    }
    return AUD_ENC_OK;
}

u32 AudEncCreateDtmf(AudEncSiteInfo *site)
{
    // Index 0 is 8000 Hz, the rate the tone converter below starts from, so nothing needs
    // converting. The handle stays null and the result is still success.
    if (site->EncSampleRate == 0) {
        return AUD_ENC_OK;
    }
    // One channel, from rate index 0 up to the site's own rate; a 48 kHz site gets a converter
    // from index 0 to index 5.
    site->dtmfSrcHandle = AcmSrc_Create(1, 0, site->EncSampleRate, 32, 2);
    if (site->dtmfSrcHandle == nullptr) {
        ENC_ERR("Enc Create Dtmf SRC Failed! EncSampleRate[%s]", AudGetSampleRateName(site->EncSampleRate));
        return AUD_ENC_ERR_FETCH;
    }
    return AUD_ENC_OK;
}

/* The FEC encoder (FEC3 comes with the site's ZovEVE). Without the XOR FEC
 * library a site that asked for FEC fails; one that did not goes on without
 * a FEC encoder. */
u32 AudEncCreateFEC(AudEncSiteInfo *site, u32 siteIndex)
{
    // The encoder is created ahead of need but FEC starts switched off. AudEncSetFec turns it on
    // when a loss report calls for it.
    site->bEnableFec = 0;
    // Replaces the payload type copied from the request. The encoder is given the same constant,
    // so record and encoder agree.
    site->FecPTVal = AUD_ENC_FEC_PT;
    // Matches the make mode given to the encoder below, so CalcBW starts from a valid mode once
    // FEC is enabled.
    site->FecMakeMode = 1;
    AcmFecEncParam param;
    memset(&param, 0, sizeof(param));
    param.maxPktLen = AUD_ENC_FEC_PKT_BYTES;
    param.channel = static_cast<u16>(siteIndex);
    param.fecPt = AUD_ENC_FEC_PT;
    param.mediaPt = site->PTVal;
    param.makeMode = 1;
    param.pfnOutRtpPktData = AudEncFecOut;
    ENC_INFO("[%s]acm_fec_create, fecPt:%d, rtpPt:%d", __func__, static_cast<int>(param.fecPt),
             static_cast<int>(param.mediaPt));
    site->fecEncHandle = AcmFec_EncCreate(&param);
    if (site->fecEncHandle == nullptr) {
        ENC_ERR("AcmFec_EncCreate() failed!");
        // With no handle stored, later loss reports for this site end in AudEncSetFec with a
        // not-applicable result.
        if (site->bUseFecEnc == 0) {
            ENC_WARN("[%s]No XOR FEC library, site[%u] goes on without a FEC encoder", __func__, siteIndex);
            return AUD_ENC_OK;
        }
        ENC_ERR("[%s]the XOR FEC library is not available, siteIndex[%u]", __func__, siteIndex);
        return AUD_ENC_ERR_FETCH;
    }
    return AUD_ENC_OK;
}

// Gives the rate in kbit/s including FEC overhead, rounded up. With a base of 64, mode 0 gives
// 128, mode 1 gives (320 + 2) / 3 = 107, mode 2 gives 96 and mode 3 gives (256 + 2) / 3 = 86.
u32 CalcBW(const AudEncSiteInfo *site, u32 *kbps)
{
    const u32 base = site->EncRate * site->EncChnNum;
    if (site->bEnableFec == 0) {
        *kbps = (site->EncProtocol == AUD_ENC_PROT_AACLD && site->EncChnNum == 1) ? 64u : base;
        // Without FEC the need is the plain base rate, except that single-channel AAC-LD always
        // counts as 64, whatever its EncRate. That exception does not apply once FEC is on.
        return AUD_ENC_OK;
    }
    switch (site->FecMakeMode) {
        case 0:
            *kbps = 2 * base;
            break;
        case 1:
            *kbps = (5 * base + 2) / 3;
            break;
        case 2:
            *kbps = (3 * base + 1) / 2;
            break;
        case 3:
            *kbps = (4 * base + 2) / 3;
            break;
        default:
            // The output value is left untouched on this path, so callers must check the result
            // before using it.
            ENC_ERR("[%s]Invalid MakeMode<%#x>", "AudEncCalcRdncBW", site->FecMakeMode);
            return AUD_ENC_ERR_PARAM;
    }
    return AUD_ENC_OK;
}

} // namespace

extern "C" {

u32 AudEncInit(void)
{
    // Zeroes the records without releasing what they hold, so initialisation belongs before the
    // first site is created. It also publishes a count of zero.
    AudEncResetSiteArray();
    AcmEnc_RegDebugFunc(AudsTracePrintf);
    // The memory callbacks have to be registered before the first AcmSrc_Create or
    // AcmFec_EncCreate, which take no allocator of their own. The encoder gets its callbacks with
    // each creation call instead.
    AcmSrc_RegMemFunc(EncMalloc, EncFree, AudsTracePrintf);
    AcmFec_RegMemFunc(FecAlloc, FecRelease, AudsTracePrintf);
    for (u32 level = 0; level < 3; level++) {
        AcmEnc_SetDebugCmd(level, 0);
        AcmSrc_SetDebugCmd(level, 0);
        AcmFec_SetDebugCmd(level, 0);
    }
    ENC_INFO("[%s]Init Enc Site Success!!!", __func__);
    return AUD_ENC_OK;
}

AudEncWorkInfo *AudEncGetWorkInfo(void)
{
    return &g_encWorkInfo;
}

// Sets samples per frame and the same span in milliseconds. At 48000 Hz a 20 ms protocol gives 960
// samples, PCM at 10 ms gives 480. A bad rate index leaves both fields as they were.
void AudEncCalcSendFrameLen(AudEncSiteInfo *site)
{
    if (site->EncSampleRate > kRateIndexMax) {
        ENC_ERR("invalid Enc SampleRate,Rate=%s", AudGetSampleRateName(site->EncSampleRate));
        return;
    }
    const u32 rate = kRateHz[site->EncSampleRate];
    const u32 p = site->EncProtocol;
    u32 len = 0;
    // The range tests rely on the numeric order of the protocol constants, so a new protocol
    // placed between them would silently fall into one of these branches.
    if (p <= AUD_ENC_PROT_G722_64 || p == AUD_ENC_PROT_G728 || p == AUD_ENC_PROT_G729A ||
        (p >= AUD_ENC_PROT_G7221C && p <= AUD_ENC_PROT_OPUS)) {
        len = rate * 20 / 1000;
    } else if (p == AUD_ENC_PROT_PCM) {
        len = rate * 10 / 1000;
    } else if (p == AUD_ENC_PROT_AACLD) {
        // AAC-LD frames have a fixed sample count, so their duration depends on the rate: 480
        // samples last 10 ms at 48000 Hz and 30 ms at 16000 Hz.
        len = site->enWinType == 1 ? 480u : 512u;
    } else if (p == AUD_ENC_PROT_QZALD) {
        // Zero is a valid answer for this protocol and is not logged, unlike the unknown case
        // below, which ends with the same length.
        len = 0;
    } else {
        ENC_ERR("Unknow, Get Send Frame Len Failed! EncProtocol[0x%x]", p);
    }
    site->SendFrameLen = len;
    // Dividing in floating point keeps fractions: 512 samples at 48000 Hz give about 10.67 ms. The
    // rate cannot be zero here because it comes from the table.
    site->SendTimeLen = static_cast<float>(len) / (static_cast<float>(rate) / 1000.0f);
}

// Works out how far the RTP time stamp advances per packet. The step follows the payload format's
// RTP clock, which can differ from the sampling rate, so it is kept apart from SendFrameLen.
void AudEncCalcTimeStampOffset(AudEncSiteInfo *site)
{
    const u32 p = site->EncProtocol;
    const bool rateOk = site->EncSampleRate <= kRateIndexMax;
    const u32 rate = rateOk ? kRateHz[site->EncSampleRate] : 0;
    if (p <= AUD_ENC_PROT_G722_64 || p == AUD_ENC_PROT_G728 || p == AUD_ENC_PROT_G729A) {
        // 20 ms on an 8000 Hz RTP clock. This holds for G.722 as well, which samples at 16000 Hz
        // but is time-stamped at 8000 Hz.
        __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(160), __ATOMIC_RELAXED);
    } else if (p == AUD_ENC_PROT_AACLD) {
        // One packet carries ulSubFrameNum frames, so two frames of 480 samples advance the time
        // stamp by 960.
        __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(site->SendFrameLen * site->ulSubFrameNum), __ATOMIC_RELAXED);
    } else if (p == AUD_ENC_PROT_QZALD || p == AUD_ENC_PROT_PCM) {
        __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(site->SendFrameLen), __ATOMIC_RELAXED);
    } else if (p >= AUD_ENC_PROT_G7221C && p <= AUD_ENC_PROT_G7221_B32) {
        // On a bad rate the previous offset stays in place, since a step computed from rate 0
        // would freeze the time stamps.
        if (!rateOk) {
            ENC_ERR("[%s]invalid Enc SampleRate,Rate=%u", __func__, site->EncSampleRate);
            return;
        }
        __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(rate / 1000 * 20), __ATOMIC_RELAXED);
    } else if (p == AUD_ENC_PROT_G719) {
        // 20 ms on the 48000 Hz RTP clock of G.719.
        __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(960), __ATOMIC_RELAXED);
    } else if (p == AUD_ENC_PROT_OPUS) {
        // The flag selects the fixed 48000 Hz clock, giving 960 per 20 ms. Without it the step
        // follows the site's rate, for example 320 at 16000 Hz.
        if (site->lTimestampFlag != 0) {
            __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(960), __ATOMIC_RELAXED);
        } else if (rateOk) {
            __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(rate / 1000 * 20), __ATOMIC_RELAXED);
        }
    } else {
        __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(0), __ATOMIC_RELAXED);
        ENC_ERR("Unknow Protocol, Get Time Stamp Offset Failed! EncProtocol[0x%x]", p);
    }
}

// Switches a site between 20 ms and 40 ms packets by rewriting the three derived values together.
// A nonzero fortyMs means 40 ms.
u32 AudEncSetPackTimeLen(AudEncSiteInfo *site, u32 fortyMs)
{
    if (site == nullptr) {
        ENC_NULL("site");
        return AUD_ENC_ERR_NULL;
    }
    const u32 p = site->EncProtocol;
    // Only the low-numbered protocols up to G722_64 and G.728 can change length. G.729A is refused
    // here although it shares their 160 step at creation.
    if (!(p <= AUD_ENC_PROT_G722_64 || p == AUD_ENC_PROT_G728) || site->EncSampleRate > kRateIndexMax) {
        return AUD_ENC_ERR_NA;
    }
    const u32 ms = fortyMs != 0 ? 40u : 20u;
    const u32 rate = kRateHz[site->EncSampleRate];
    // Eight ticks per millisecond of the 8000 Hz RTP clock. At 16000 Hz and 40 ms the step is 320
    // while the frame below holds 640 samples.
    __atomic_store_n(&site->TimeStampOffset, static_cast<u32>(ms * 8), __ATOMIC_RELAXED);
    site->SendFrameLen = rate * ms / 1000;
    site->SendTimeLen = static_cast<float>(site->SendFrameLen) / (static_cast<float>(rate) / 1000.0f);
    return AUD_ENC_OK;
}

// Runs the creation steps in order and, from the encoder onwards, undoes the earlier ones when a
// step fails. It does not publish the count; the wrapper does that.
static u32 AddEncoder(const AudEncInfo *info, AudEncSiteInfo *site, u32 siteIndex)
{
    if (info == nullptr || site == nullptr) {
        ENC_NULL(info == nullptr ? "info" : "site");
        return AUD_ENC_ERR_ALLOC;
    }
    // A slot must be deleted before it is used again. Filling it over a live site would zero the
    // handles and lose the parts they refer to.
    if (site->InUse != 0) {
        ENC_ERR("Site Has In Conf, can't Add Enc Again! inUse[%d] siteIndex[%d]", static_cast<int>(site->InUse),
                static_cast<int>(siteIndex));
        return AUD_ENC_ERR_PARAM;
    }
    ENC_INFO("[%s]Begin Create ENC Site....", __func__);
    u32 ret = AudEncSetSiteInfo(info, site, siteIndex);
    if (ret != AUD_ENC_OK) {
        ENC_ERR("AudEncSetSiteInfo fail, return[%d]", static_cast<int>(ret));
        return ret;
    }
    ret = AudEncSetSiteDiffProtInfo(info, site);
    if (ret != AUD_ENC_OK) {
        ENC_ERR("AudEncSetSiteDiffProtInfo return [%d]", static_cast<int>(ret));
        ENC_ERR("AudEncSetSiteInfo fail, return[%d]", static_cast<int>(ret));
        return ret;
    }
    ret = AudEncCreateAcm(site, siteIndex);
    if (ret != AUD_ENC_OK) {
        // Nothing but the record exists at this point, so clearing it is enough. From the next
        // step on there is an encoder to delete, hence ReleaseSite.
        memset(site, 0, sizeof(*site));
        ENC_ERR("AudEncCreateAcm fail, return[%d]", static_cast<int>(ret));
        return ret;
    }
    ret = AudEncCreateAcmSrc(site);
    if (ret != AUD_ENC_OK) {
        ReleaseSite(site, siteIndex);
        ENC_ERR("[%s)Failed To Create Enc Site", __func__);
        ENC_ERR("AudEncCreateAcmSrc fail, return[%d]", static_cast<int>(ret));
        return ret;
    }
    ret = AudEncCreateDtmf(site);
    if (ret != AUD_ENC_OK) {
        ReleaseSite(site, siteIndex);
        ENC_ERR("Failed To Create Enc Site");
        ENC_ERR("AudEncCreateDtmf fail, return[%d)", static_cast<int>(ret));
        return ret;
    }
    // Comes after the encoder because the ZovEVE rate callback sends its changes to encHandle.
    if (site->ZovEVEEnable != 0) {
        ret = AudEncZovEVEInit(siteIndex, &site->AudEncZovEVEParams);
        if (ret != AUD_ENC_OK) {
            // AudEncZovEVEInit has already dropped its own handle and memory when it fails, so
            // this releases the encoder and the resamplers.
            ReleaseSite(site, siteIndex);
            ENC_ERR("Failed To Init AudEncZovEVE, ret:%d", static_cast<int>(ret));
            ENC_ERR("AudEncInitNteATE fail, return[%d)", static_cast<int>(ret));
            return ret;
        }
    }
    // The last step that can fail. Its clean-up therefore covers every part, including ZovEVE if
    // that was set up.
    ret = AudEncCreateFEC(site, siteIndex);
    if (ret != AUD_ENC_OK) {
        ReleaseSite(site, siteIndex);
        ENC_ERR("Create FEC Failed!!!!! siteIndex[%d)", static_cast<int>(siteIndex));
        ENC_ERR("AudEncCreateFEC fail, return[%d]", static_cast<int>(ret));
        return ret;
    }
    g_encWorkInfo.sampleRate = kRate48k;
    // 384 samples at 48000 Hz are 8 ms. These values do not depend on the site, so creating
    // several sites writes the same ones again.
    g_encWorkInfo.frameSamples = 384;
    ENC_INFO("AddEnc Site[%u] encProtocol[%s] encRate[%s] SampleRate[%s] CN[%u] M[%u] SF[%u] PM[%u] LBM[%u] BRM[%u] "
             "WT[%u] 7221[%u] SM[0x%x] UF[0x%x] EF[0x%x] FPT[%u] FM[%s] PT[%u]",
             siteIndex, AudGetProtocolName(site->EncProtocol), AudGetBitrateName(site->EncRate),
             AudGetSampleRateName(site->EncSampleRate), site->EncChnNum, site->NeedMix, site->ulSubFrameNum,
             site->enPktMode, site->enLatmBandMode, site->enAacldBitrateMode, site->enWinType,
             site->enG7221CCodeMode, site->SpkMute, site->bUseFecEnc, site->bEnableFec, site->FecPTVal,
             AudGetFecEMakeModeName(site->FecMakeMode), site->PTVal);
    AudInitDtmfInfo(siteIndex);
    AudInit2833Info(siteIndex);
    return AUD_ENC_OK;
}

// Publishes on failure as well, since the count is taken afresh from the array and not adjusted by
// one. The open hook runs whenever at least one site is in use.
u32 AudEncAddEncoderProc(const AudEncInfo *info, AudEncSiteInfo *site, u32 siteIndex)
{
    const u32 ret = AddEncoder(info, site, siteIndex);
    AudEncPublishSitesInUse();
    return ret;
}

// Takes the site index from the message, releases the site and then sends an empty report so that
// the audio switch side resets its copy of the encoder information.
static u32 DelEncoder(const void *msgPtr)
{
    if (msgPtr == nullptr) {
        ENC_NULL("pstMsg");
        return AUD_ENC_ERR_ALLOC;
    }
    const AudioMsg *msg = static_cast<const AudioMsg *>(msgPtr);
    // Kept at 64 bits until the range check has passed. Narrowed first, a value such as
    // 0x100000000 would turn into site 0.
    const u64 index = msg->sdwParam1;
    ENC_INFO("[%s]Aud Pro Del Enc Msg, siteIndex[%d]", __func__, static_cast<int>(index));
    if (index >= AUD_ENC_SITE_NUM) {
        ENC_ERR("[%s]Bad Site Index, Del Enc Failed! siteIndex[%d]", __func__, static_cast<int>(index));
        return AUD_ENC_ERR_PARAM;
    }
    const u32 siteIndex = static_cast<u32>(index);
    AudEncSiteInfo *site = Site(siteIndex);
    if (site->InUse == 0) {
        ENC_ERR("[%s]Site isn't In Use, Del Enc Failed!", __func__);
        return AUD_ENC_ERR_NULL;
    }
    if (site->encHandle != nullptr) {
        const u32 ret = AcmEnc_Delete(static_cast<ACM_S_ENC_OBJ *>(site->encHandle));
        if (ret != ACM_ENC_OK) {
            ENC_ERR("[%s]ACM Del Site Failed, Will Reset Site Info! ret[0x%x]", __func__, ret);
        }
        // Without this, ReleaseSite would delete the same encoder a second time.
        site->encHandle = nullptr;
    }
    ReleaseSite(site, siteIndex);
    // ReleaseSite left the gain at zero; a free slot is meant to rest at unity. The next creation
    // sets it again in any case.
    site->inputGain = AUD_GAIN_Q13_UNITY;

    AudEncReportInfo report;
    // Apart from the site index, the report stays all zero, which is what carries the reset.
    memset(&report, 0, sizeof(report));
    report.siteIndex = siteIndex;
    AudioMsg out = {};
    out.msgId = MSG_RESET_ENC_INFO;
    out.uwSubMsgID = static_cast<u16>(siteIndex);
    out.sdwParam1 = reinterpret_cast<uintptr_t>(&report);
    out.sdwParam2 = sizeof(report);
    const u32 ret = AudsSendDataMsgToAudSwh(&out, AUD_TASK_AUDAM);
    // The site is already released, so a failed send is logged and does not change the result of
    // the deletion.
    if (ret != 0) {
        ENC_ERR("Send reset ReportEncInfo Msg Failed! ret[0x%x)", ret);
    }
    ENC_INFO("Send reset ReportEncInfo Msg ok");
    ENC_INFO("[%s]Del Site Success! ulSiteIndex[%d]", __func__, static_cast<int>(siteIndex));
    return AUD_ENC_OK;
}

u32 AudEncDelEncoder(const void *msgPtr)
{
    const u32 ret = DelEncoder(msgPtr);
    AudEncPublishSitesInUse();
    return ret;
}

// Releases a site directly, without a message and without the reset report that AudEncDelEncoder
// sends. An index out of range or an unused site is passed over silently, and the count is
// published either way.
void AudEncReleaseSite(u32 siteIndex)
{
    if (siteIndex < AUD_ENC_SITE_NUM && Site(siteIndex)->InUse != 0) {
        ReleaseSite(Site(siteIndex), siteIndex);
        Site(siteIndex)->inputGain = AUD_GAIN_Q13_UNITY;
    }
    AudEncPublishSitesInUse();
}

// Type 0 sets the mask for sent data and type 1 the one for sent volume. The site must be in use,
// and creating or releasing it puts both masks back to zero.
u32 AudEncSetSendMask(u32 siteIndex, u32 type, u8 mask)
{
    if (siteIndex >= AUD_ENC_SITE_NUM) {
        ENC_ERR("[%s]Invalid SiteIndex[%u]", __func__, siteIndex);
        return AUD_ENC_ERR_PARAM;
    }
    if (type > 1) {
        ENC_ERR("[%s]Invalid type[%u]", __func__, type);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = Site(siteIndex);
    if (site->InUse == 0) {
        ENC_ERR("[%s]Site not in use", __func__);
        return AUD_ENC_ERR_NULL;
    }
    // Masks the sending task reads while a debug command sets them.
    __atomic_store_n(type == 0 ? &site->sendDataMask : &site->sendVolMask, mask, __ATOMIC_RELAXED);
    ENC_INFO("[%s]set enc sendmask ok, siteIdex[%d], type[%d] mask[%u]", __func__, static_cast<int>(siteIndex),
             static_cast<int>(type), mask);
    return AUD_ENC_OK;
}

/* ---- ZovEVE ---- */

u32 AudEncGetSendCodec(u32 channel, AudEncZovEVECodec *out)
{
    // The result is 0 for success and 1 for every failure, not one of the AUD_ENC codes.
    if (out == nullptr) {
        ENC_NULL("encInstPtr");
        return 1;
    }
    if (channel >= AUD_ENC_SITE_NUM) {
        ENC_ERR("[%s]AudEncGetSendCodec failed channel:[%d]", __func__, static_cast<int>(channel));
        return 1;
    }
    const AudEncSiteInfo *site = Site(channel);
    if (site->InUse == 0 || site->EncSampleRate > kRateIndexMax) {
        ENC_ERR("[%s]AudEncGetSendCodec failed! Site not in Use, channel:[%d] ", __func__, static_cast<int>(channel));
        return 1;
    }
    // Cleared only after all checks, so a failed call leaves the caller's record unchanged.
    memset(out, 0, sizeof(*out));
    const char *name = AudGetProtocolName(site->EncProtocol);
    snprintf(out->name, sizeof(out->name), "%s", name != nullptr ? name : "");
    const u32 rate = kRateHz[site->EncSampleRate];
    out->payloadType = site->PTVal;
    out->sampleRate = rate;
    out->channels = site->EncChnNum + 1;
    // The site holds kbit/s and the codec record bit/s: 64 becomes 64000. AudEncSetSendCodec
    // divides by 1000 on the way back.
    out->bitRate = site->EncRate * 1000;
    // A fiftieth of a second, so 20 ms in samples: 960 at 48000 Hz, 320 at 16000 Hz. It does not
    // follow the site's SendFrameLen.
    out->frameSamples = rate / 50;
    return 0;
}

// Applies only the bit rate; the other fields of the codec record are ignored.
u32 AudEncSetSendCodec(u32 channel, const AudEncZovEVECodec *codec)
{
    if (codec == nullptr) {
        ENC_NULL("pstEncInst");
        return 1;
    }
    if (channel >= AUD_ENC_SITE_NUM) {
        ENC_ERR("[%s]AudEncGetSendCodec failed iChannels:[%d]", __func__, static_cast<int>(channel));
        return 1;
    }
    AudEncSiteInfo *site = Site(channel);
    if (site->InUse == 0) {
        ENC_ERR("[%s]AudEncSetSendCodec failed! Site not in Use, iChannels:[%d] ", __func__,
                static_cast<int>(channel));
        return 1;
    }
    // Whole kbit/s only, rounded down: 64900 counts as 64. Anything under 1000 becomes 0 and is
    // skipped, as is a rate equal to the current one.
    const u32 kbps = codec->bitRate / 1000;
    if (kbps != 0 && kbps != site->EncRate) {
        u32 value = kbps;
        const u32 ret = AcmEnc_Control(static_cast<ACM_S_ENC_OBJ *>(site->encHandle), ACM_ENC_CMD_SET_STATUS,
                                       ACM_SET_ENC_BITRATE, &value, sizeof(value));
        if (ret != ACM_ENC_OK) {
            ENC_ERR("[%s]AudEncSetSendCodec Failed! lRet:[%d]", __func__, static_cast<int>(ret));
        } else {
            // Updated only after the encoder has accepted the rate, so the record keeps describing
            // what the encoder really runs at.
            site->EncRate = kbps;
        }
    }
    return 0;
}

// Milliseconds of the system's time of day; 1 s and 500000 us give 1500. A failed clock read gives
// 0.
u64 AudEncGetTime(void)
{
    struct timeval tv;
    if (OsGetTimeOfDay(&tv, nullptr) != 0) {
        return 0;
    }
    return static_cast<u64>(tv.tv_sec) * 1000u + static_cast<u64>(tv.tv_usec) / 1000u;
}

void AUDEncZovEVEPrintf(u32 level, const char *text)
{
    if (text == nullptr || level > AUD_TRACE_INFO) {
        return;
    }
    // Warnings are raised to error level, and levels beyond INFO were dropped above. The text is
    // passed as an argument, never as the format, so a percent sign in it does no harm.
    ENC_TRACE(level == AUD_TRACE_WARNING ? AUD_TRACE_ERROR : level, "[%s]%s", __func__, text);
}

namespace {

// ZovEVE's callbacks over the site's own: its codec record carries the
// name, rate, bit rate and packet duration.
u32 ZovEveGetCodec(u32 channel, ZovEVECodecInfo *info)
{
    AudEncZovEVECodec codec;
    if (info == nullptr || AudEncGetSendCodec(channel, &codec) != 0) {
        return 1;
    }
    memset(info, 0, sizeof(*info));
    snprintf(info->acName, sizeof(info->acName), "%s", codec.name);
    info->ulSampleFreq = codec.sampleRate;
    info->ulBitRate = codec.bitRate;
    // The duration is given in samples, not milliseconds: 960 for a 48000 Hz site.
    info->ulPacketDuration = codec.frameSamples;
    return 0;
}

u32 ZovEveSetCodec(u32 channel, ZovEVECodecInfo *info)
{
    AudEncZovEVECodec codec;
    if (info == nullptr || AudEncGetSendCodec(channel, &codec) != 0) {
        return 1;
    }
    // The current codec is fetched first and only its bit rate replaced, so other changes the
    // library makes in its record have no effect.
    codec.bitRate = info->ulBitRate;
    return AudEncSetSendCodec(channel, &codec);
}

u32 ZovEveTime(void)
{
    // Keeps the low 32 bits, which wrap after about 49.7 days. Unsigned differences between two
    // readings stay correct across a wrap.
    return static_cast<u32>(AudEncGetTime());
}

u32 ZovEvePrint(u32 level, const char *text)
{
    AUDEncZovEVEPrintf(level, text);
    return 0;
}

// Deletes the site's FEC3 encoder (none: nothing), frees its ZovEVE memory
// and forgets its handle.
void DropZovEve(AudEncSiteInfo *site)
{
    auto *handle = static_cast<ZovEVEInstance *>(site->zovEveHandle);
    // The handle was set up with the site's ZovEVE memory, so the encoder is deleted before that
    // memory is freed.
    const u32 deleted = handle != nullptr ? JVQ_ZovEVE_DeleteFec3EncodeHandle(handle) : JVQ_ZOVEVE_OK;
    // A null error from the library is accepted quietly, because set-up can stop before the FEC3
    // encoder has been created.
    if (deleted != JVQ_ZOVEVE_OK && deleted != JVQ_ZOVEVE_ERR_NULL) {
        ENC_ERR("[%s]Del Fec3 Encode Handle Failed.", "AudEncZovEVEUnInit");
    }
    if (site->zovEveSetup.memory != nullptr) {
        AudFreeEx(site->zovEveSetup.memory, __FILE__, __LINE__);
        // Clearing both pointers makes a second call harmless, which the failure paths rely on
        // when ReleaseSite runs after them.
        site->zovEveSetup.memory = nullptr;
    }
    site->zovEveHandle = nullptr;
}

}  // namespace

// Passes the rate limits and frame size to an existing ZovEVE instance. Once a handle is present,
// every failure here drops the whole ZovEVE part, so a caller must not go on using a handle it
// kept.
u32 AudEncZovEVEInitParam(u32 siteIndex, const AudEncZovEVEParams *params)
{
    if (siteIndex >= AUD_ENC_SITE_NUM || params == nullptr) {
        return AUD_ENC_ERR_ALLOC;
    }
    AudEncSiteInfo *site = Site(siteIndex);
    auto *handle = static_cast<ZovEVEInstance *>(site->zovEveHandle);
    if (handle == nullptr) {
        return 1;
    }
    i32 frames = 0;
    if (site->EncSampleRate == 5) {
        // 20 ms at 48000 Hz; the branch below is 20 ms at 16000 Hz. Other rates are refused.
        frames = 960;
    } else if (site->EncSampleRate == 1) {
        frames = 320;
    } else {
        ENC_ERR("ZovEVE Unsurport SampleRate[%d]", static_cast<int>(site->EncSampleRate));
        DropZovEve(site);
        return 1;
    }
    // The library reads these words by position, so their order must not change.
    i32 words[JVQ_ZOVEVE_PARAM_WORDS] = {params->AutoEnable, params->startRate, params->minRate, params->maxRate,
                                         frames, frames, params->REDDepth, 10, 950, 50};
    const u32 ret = JVQ_ZovEVE_SetParams(handle, words);
    if (ret != 0) {
        ENC_ERR("ZovEVE SetParams failed, ulSiteIndex[%u] lRet[%d] iAutoEnable[%d], iRedDepth[%d]", siteIndex,
                static_cast<int>(ret), static_cast<int>(params->AutoEnable), static_cast<int>(params->REDDepth));
        DropZovEve(site);
        return 1;
    }
    return 0;
}

// Reads FecVer, RedPT and the sample rate from the record, which must therefore be filled in
// first. The site must not hold ZovEVE memory yet, because the pointer to it is overwritten.
u32 AudEncZovEVEInit(u32 siteIndex, const AudEncZovEVEParams *params)
{
    if (siteIndex >= AUD_ENC_SITE_NUM || params == nullptr) {
        return AUD_ENC_ERR_ALLOC;
    }
    AudEncSiteInfo *site = Site(siteIndex);
    void *memory = AudMallocEx(AUD_ENC_ZOVEVE_MEM_BYTES, __FILE__, __LINE__);
    if (memory == nullptr) {
        ENC_ERR("Malloc Failed, ZovEVE Init Failed! SiteIndex[%u]", siteIndex);
        return AUD_ENC_ERR_ALLOC;
    }
    AudEncZovEVESetup *setup = &site->zovEveSetup;
    setup->siteIndex = siteIndex;
    setup->logFlag = 1;
    setup->getSendCodec = AudEncGetSendCodec;
    setup->setSendCodec = AudEncSetSendCodec;
    setup->getTime = AudEncGetTime;
    setup->print = AUDEncZovEVEPrintf;
    // Recorded before the library is called, so that DropZovEve can free the block on each failure
    // path below.
    setup->memory = memory;
    setup->fec3Enable = site->FecVer == 3 ? 1u : 0u;
    const ZovEVEInitParam init = {siteIndex,      setup->logFlag, ZovEveGetCodec,    ZovEveSetCodec,
                                  ZovEveTime,     ZovEvePrint,    memory,            setup->fec3Enable};
    ZovEVEInstance *handle = nullptr;
    const u32 ret = JVQ_ZovEVE_Send_Init(&handle, &init);
    if (ret != 0 || handle == nullptr) {
        ENC_ERR("ZovEVE Send Init failed, ulSiteIndex[%u], lRet[%d]", siteIndex, static_cast<int>(ret));
        DropZovEve(site);
        return 1;
    }
    // Must be stored before AudEncZovEVEInitParam, which fetches the handle from the site and
    // fails without one.
    site->zovEveHandle = handle;
    const u32 param = AudEncZovEVEInitParam(siteIndex, params);
    ENC_INFO("AudEncZovEVEInitParam, lRet[%d]", static_cast<int>(param));
    // No drop here, as AudEncZovEVEInitParam has already done it.
    if (param != 0) {
        return 1;
    }
    u32 step = JVQ_ZovEVE_SetRedPt(handle, static_cast<u8>(site->RedPT));
    if (step != 0) {
        ENC_ERR("ZovEVE Set Red Pt Failed, ulSiteIndex[%u] iRet[%d] ulRedPT[%d]", siteIndex, static_cast<int>(step),
                static_cast<int>(site->RedPT));
        DropZovEve(site);
        return 1;
    }
    step = JVQ_ZovEVE_CreateFec3EncodeHandle(handle);
    if (step != 0) {
        ENC_ERR("ZovEVE Create Fec3 Encode Handle Failed, ulSiteIndex[%u] iRet[%d] ulRedPT[%d]", siteIndex,
                static_cast<int>(step), static_cast<int>(site->RedPT));
        DropZovEve(site);
        return 1;
    }
    ENC_INFO("[%s]ZovEVE Init Success!", __func__);
    return 0;
}

// Drops handle and memory but leaves ZovEVEEnable set, so AudEncSetFec goes on skipping the site
// until its record is cleared.
void AudEncZovEVEUnInit(u32 siteIndex)
{
    if (siteIndex >= AUD_ENC_SITE_NUM) {
        return;
    }
    DropZovEve(Site(siteIndex));
    ENC_INFO("[%s]Del ZovEVE Success!", __func__);
}

/* ---- conference site, bandwidth, FEC ---- */

u32 AudEncCalcRdncBW(const AudEncSiteInfo *site, u32 *kbps)
{
    if (site == nullptr || kbps == nullptr) {
        ENC_NULL(site == nullptr ? "site" : "kbps");
        return AUD_ENC_ERR_NULL;
    }
    return CalcBW(site, kbps);
}

namespace {

/* MSG_ENCODE_BANDWIDTH {port, kbps} to the master control when kbps is new;
 * zovEve picks the ZovEVE report's log lines. */
u32 SendBandWidth(AudEncSiteInfo *site, u32 kbps, bool zovEve)
{
    // Only changes are sent, so the reporting calls can be repeated freely without flooding the
    // master control.
    if (kbps == site->lastBandWidth) {
        return AUD_ENC_OK;
    }
    const AudsCodecSiteUser *user = AudsCodecGetSiteUser(site->SiteIndex, AUDS_CODEC_DIRECT_ENCODE);
    // A site without a codec user has no port to report under. lastBandWidth stays as it was, so a
    // later call with the same value tries again.
    if (user == nullptr || __atomic_load_n(&user->InUsed, __ATOMIC_ACQUIRE) == 0) {
        if (zovEve) {
            ENC_NULL("siteUserPtr");
        } else {
            ENC_ERR("[%s]GetSiteUser Failed!, channel[0x%d]", __func__, static_cast<int>(site->SiteIndex));
        }
        return AUD_ENC_ERR_NA;
    }
    const u32 port = __atomic_load_n(&user->CodecPort, __ATOMIC_ACQUIRE);
    u32 data[2] = {port, kbps};
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = MSG_ENCODE_BANDWIDTH;
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(data);
    msg.sdwParam2 = sizeof(data);
    const u32 ret = AudsSendDataMsgToAudmCtrl(&msg);
    if (ret != 0) {
        ENC_ERR("[%s]Report Band Width Info Failed!, rtn[0x%x]", __func__, ret);
        return ret;
    }
    // Remembered only after a successful send; set earlier, it would suppress the retry after a
    // failed one.
    site->lastBandWidth = kbps;
    if (zovEve) {
        ENC_INFO("AudEnc ReportBandWidth ulSiteIndex:[%d] codecPort:[0x%x] reportBandWidth:[%ukbps]",
                 static_cast<int>(site->SiteIndex), port, kbps);
    } else {
        ENC_INFO("AudEnc ReportBandWidth ulSiteIndex:[%d] codecPort[0x%x] reportBandWidth:[%dkbps]",
                 static_cast<int>(site->SiteIndex), port, static_cast<int>(kbps));
    }
    return AUD_ENC_OK;
}

}  // namespace

u32 AudEncReportBandWidth(AudEncSiteInfo *site, u32 kbps)
{
    if (site == nullptr) {
        ENC_NULL("site");
        return AUD_ENC_ERR_NULL;
    }
    return SendBandWidth(site, kbps, false);
}

// Derives the rate from the current redundancy depth, caps it at the site's maximum and reports it
// if it changed.
u32 AudEncReportBandWidthZovEVE(AudEncSiteInfo *site)
{
    if (site == nullptr) {
        ENC_NULL("site");
        return AUD_ENC_ERR_NULL;
    }
    u32 max = 0;
    u32 depth = 0;
    const u32 ret = JVQ_ZovEVE_GetRedParams(static_cast<ZovEVEInstance *>(site->zovEveHandle), &max, &depth);
    if (ret != 0) {
        ENC_ERR("[%s]AudEncReportBandWidthZovEVE  JVQ_ZovEVE_GetRedParams Failed, rtn:[%d]", __func__,
                static_cast<int>(ret));
        return ret;
    }
    // Read as signed, so a depth above the signed range turns negative and yields a rate of 0.
    const i32 d = static_cast<i32>(depth);
    const bool at48k = site->EncSampleRate <= kRateIndexMax && kRateHz[site->EncSampleRate] == 48000;
    i32 kbps = 0;
    if (d >= 0) {
        // At 48000 Hz depth 0 needs 64 kbit/s and any greater depth 96. At other rates depths 0, 1
        // and 2 need 32, 64 and 96, with 96 for anything deeper.
        kbps = at48k ? (d == 0 ? 64 : 96) : (d == 0 ? 32 : d == 1 ? 64 : 96);
    }
    // The limit is in bit/s: with maxRate 80000, a depth of 1 at 48000 Hz is reported as 80 and
    // not 96.
    kbps = std::min(kbps, site->AudEncZovEVEParams.maxRate / 1000);
    // A negative maximum would become a huge unsigned rate, so the value is held at 0 or above
    // before the cast.
    return SendBandWidth(site, static_cast<u32>(std::max(kbps, 0)), true);
}

u32 AudEncEnableBW(AudEncSiteInfo *site, u32 enable, u32 siteIndex)
{
    if (site == nullptr) {
        ENC_NULL("site");
        return AUD_ENC_ERR_NULL;
    }
    // Acts only on a change of state, so repeated loss reports with the same outcome cause no
    // further bandwidth message.
    if (enable == site->bEnableFec) {
        return AUD_ENC_OK;
    }
    // Set before CalcBW, which reads it. For a 64 kbit/s base in make mode 1, enabling raises the
    // need from 64 to 107.
    site->bEnableFec = enable;
    u32 need = 0;
    u32 ret = CalcBW(site, &need);
    if (ret != AUD_ENC_OK) {
        return ret;
    }
    ret = AudEncReportBandWidth(site, need);
    ENC_INFO("[%s]AudEncReportBandWidth ulSiteIndex=%u needBandWidth=%u kbps", __func__, siteIndex, need);
    return ret;
}

// Turns a loss figure into a make mode: 4.0 and above give mode 1, anything lower gives
// kFecModeOff.
u32 AudEncCalcFecMakeMode(float lossRatio)
{
    static const struct {
        float threshold;
        u32 mode;
    } kTable[] = {{50.0f, 1}, {40.0f, 1}, {30.0f, 1}, {4.0f, 1}};
    // The first row that fits wins, so the thresholds must stay in descending order. A NaN fits no
    // row and ends as off.
    for (const auto &row : kTable) {
        if (row.threshold <= lossRatio) {
            return row.mode;
        }
    }
    return kFecModeOff;
}

void AudEncResetFecCounters(void)
{
    g_fecDisableCnt = 0;
    g_fecEnableCnt = 0;
}

// Switches FEC on at the first report with enough loss but off only after a run of low ones, so
// that a short quiet spell does not toggle it.
u32 AudEncSetFec(const AudEncRemoteLoss *loss)
{
    if (loss == nullptr) {
        ENC_ERR("[%s]pstMsg->sdwParam1 is NULL", __func__);
        return AUD_ENC_ERR_NULL;
    }
    if (loss->siteIndex >= AUD_ENC_SITE_NUM) {
        ENC_ERR("[%s]Invalid SiteIndex[%u]", __func__, loss->siteIndex);
        return AUD_ENC_ERR_PARAM;
    }
    AudEncSiteInfo *site = Site(loss->siteIndex);
    if (site->InUse == 0) {
        ENC_ERR("[%s]Site is Unuse, Set Fec Failed! ulSiteIndex[%d]", __func__, static_cast<int>(loss->siteIndex));
        return AUD_ENC_ERR_NULL;
    }
    // ZovEVE sites bring their own FEC, so the report is accepted without touching the XOR encoder
    // or the counters.
    if (site->ZovEVEEnable != 0 || site->zovEveHandle != nullptr) {
        return AUD_ENC_OK;
    }
    // Needs both an encoder and a request for FEC. A site can have the encoder without having
    // asked for it, because creation tries to make one either way.
    if (site->fecEncHandle == nullptr || site->bUseFecEnc == 0) {
        return AUD_ENC_ERR_NA;
    }
    ENC_INFO("[%s]reportInterVal: %d", "AudEncSetFecProc", static_cast<int>(AudioGetInterValTimeMs(&g_lastLossReport)));
    const u32 mode = AudEncCalcFecMakeMode(loss->lossRatio);
    AcmFecEncStatus status;
    if (mode == kFecModeOff) {
        g_fecDisableCnt++;
        // One report of the other kind ends a run: after fourteen low reports, a single loss of
        // 5.0 starts the count again from zero.
        g_fecEnableCnt = 0;
        status.mode = 0;
        // The encoder and the record still get a valid make mode while FEC is off, so kFecModeOff
        // never reaches CalcBW.
        status.makeMode = 1;
    } else {
        g_fecEnableCnt++;
        g_fecDisableCnt = 0;
        status.mode = 1;
        status.makeMode = mode;
    }
    ENC_INFO("[%s]lossRatio=%f bEnableFec=%d enMakeMode=%d disableFec=%d enableFec=%d", "AudEncSetFecProc",
             static_cast<double>(loss->lossRatio), static_cast<int>(status.mode), static_cast<int>(status.makeMode),
             static_cast<int>(g_fecDisableCnt), static_cast<int>(g_fecEnableCnt));
    // Reached with an enable count of zero only on a low-loss report. The first fourteen in a row
    // return here and leave the encoder as it is.
    if (g_fecEnableCnt == 0 && g_fecDisableCnt < kFecDisableReports) {
        ENC_INFO("[%s]Don't Disable FEC Status. disableFec=%d enableFec=%d", "AudEncSetFecProc",
                 static_cast<int>(g_fecDisableCnt), static_cast<int>(g_fecEnableCnt));
        return AUD_ENC_OK;
    }
    // The encoder is switched before the record, so a refusal leaves the site's FEC state and
    // reported bandwidth unchanged.
    const u32 ret = AcmFec_EncCtrl(static_cast<AcmFecEncObj *>(site->fecEncHandle), ACM_FEC_CMD_SET, &status);
    if (ret != ACM_FEC_OK) {
        ENC_ERR("[%s]AcmFec_EncCtrl Failed. ret<0x%x>", "AudEncSetFecProc", ret);
        return AUD_ENC_ERR_FEC;
    }
    // Must precede AudEncEnableBW, which works out the new bandwidth from this mode.
    site->FecMakeMode = status.makeMode;
    AudEncEnableBW(site, status.mode, loss->siteIndex);
    ENC_INFO("[%s]site[%u] FecMakeMode[%s] EnableFec[%i], useFecEnc[%d]", "AudEncSetFecProc", loss->siteIndex,
             AudGetFecEMakeModeName(site->FecMakeMode), static_cast<int>(site->bEnableFec),
             static_cast<int>(site->bUseFecEnc));
    return AUD_ENC_OK;
}

/* ---- settings ---- */

void AudEncSetOpusMaxBiterate(u32 bitRate)
{
    // A relaxed atomic is enough for a lone number: a reader on another thread sees the old or the
    // new value whole, and no other data depends on the order.
    __atomic_store_n(&g_opusMaxBitrate, bitRate, __ATOMIC_RELAXED);
}

void AudEncSetOpusMinBiterate(u32 bitRate)
{
    __atomic_store_n(&g_opusMinBitrate, bitRate, __ATOMIC_RELAXED);
}

u32 AudEncGetOpusMaxBiterate(void)
{
    return __atomic_load_n(&g_opusMaxBitrate, __ATOMIC_RELAXED);
}

u32 AudEncGetOpusMinBiterate(void)
{
    return __atomic_load_n(&g_opusMinBitrate, __ATOMIC_RELAXED);
}

u32 AudEncSetG722cCodeMode(u32 mode)
{
    // REQUEST is the highest value accepted, and it hands the choice back to each site's request.
    // Sites that already exist keep the mode they were created with.
    if (mode > AUD_ENC_G722C_MODE_REQUEST) {
        ENC_ERR("[%s]Invalid mode[%u]", __func__, mode);
        return AUD_ENC_ERR_PARAM;
    }
    __atomic_store_n(&g_g722cCodeMode, mode, __ATOMIC_RELAXED);
    return AUD_ENC_OK;
}

u32 AudEncGetG722cCodeMode(void)
{
    return __atomic_load_n(&g_g722cCodeMode, __ATOMIC_RELAXED);
}

void AudEncSetNeateEnable(u32 enable)
{
    // Any nonzero value enables. AudEncSetSiteInfo reads the switch at creation, so running sites
    // keep their ZovEVE state.
    __atomic_store_n(&g_encZoveveEnable, enable, __ATOMIC_RELAXED);
}

} // extern "C"
