/*
 * Output filling. Once per engine period the playback task's record is
 * spread onto the physical output equipments (speaker bands, line out,
 * HDMI, RCA, USB speaker, soft speaker, SCO) by output type, line-out mode,
 * plug states and switches; the auto output mode picks the playing device.
 * Each playback thread then fetches its equipments from the engine and
 * interleaves them into its device buffer in the device's format.
 *
 * The record side runs on the engine's playback task only (resamplers,
 * filter states, scratch blocks); the device side on the playback threads.
 */
#include <string.h>

#include <algorithm>
#include <cstdint>

#include "aud_ao_play.h"
#include "aud_ao_src.h"
#include "aud_common.h"

namespace {

/* Output kinds. */
constexpr u32 kKindInnerSpk = 0;
constexpr u32 kKindLineOut = 1;
constexpr u32 kKindUsbSpk = 2;
// First of three consecutive HDMI kinds: AudsAoProcOutputData adds the port index 0 to 2, so 3, 4
// and 5 are all taken even though just the first has a name.
constexpr u32 kKindHdmi0 = 3;
constexpr u32 kKindRca1 = 6;
constexpr u32 kKindRca2 = 7;
constexpr u32 kKindSendMaster = 8;
constexpr u32 kKindSoftSpk = 9;
constexpr u32 kKindSco = 10;

/* Output equipments. */
constexpr u32 kMainL = 0;
constexpr u32 kMainC = 1;
constexpr u32 kMainR = 2;
constexpr u32 kAuxL = 3;
constexpr u32 kAuxR = 4;
constexpr u32 kCompound = 5;
constexpr u32 kLocalAuxR = 6;
constexpr u32 kRca1L = 7;
constexpr u32 kRca2L = 9;
constexpr u32 kTrs1L = 11;
constexpr u32 kTrs1R = 12;
// Base of the HDMI pairs: port index i uses equipments 17 + 2i and 18 + 2i, so the three ports
// cover 17 to 22.
constexpr u32 kHdmi1L = 17;
constexpr u32 kUsbSpkL = 25;
constexpr u32 kUsbSpkR = 26;
constexpr u32 kSpkLLow = 27;
constexpr u32 kSpkLHigh = 28;
constexpr u32 kSpkRLow = 29;
constexpr u32 kSpkRHigh = 30;
constexpr u32 kSoftSpkL = 40;
constexpr u32 kSoftSpkR = 41;
constexpr u32 kScoL = 77;

/* Output types. */
constexpr u32 kTypeAuto = 0;
constexpr u32 kTypeInnerSpk = 1;
constexpr u32 kTypeUsbSpk = 2;
constexpr u32 kTypeHdmi = 4;
constexpr u32 kTypeSco = 5;

constexpr u32 kN = AUD_AO_PERIOD_SAMPLES;
constexpr u32 kPeriodBytes = kN * sizeof(i16);
constexpr u32 kStartSilencePeriods = 124;
constexpr u32 kShutDownPeriods = 650;
constexpr u32 kSpkClearPeriods = 60;
constexpr u32 kTerminalAttenuated = 8;
// A Q13 factor: 5799 / 8192 is about 0.708, roughly 3 dB down. A sample of 10000 becomes 7078.
constexpr i32 kTerminal8Gain = 5799;
// Also Q13, about 0.501, so mixing two channels comes close to their average. Two full-scale
// samples still land slightly above 32767, which is why the mix is saturated.
constexpr i32 kMonoMixGain = 4105;

// Zero from static initialisation and used just as a source. Writing to it would put sound on the
// outputs that are meant to be silent.
i16 g_aAOwSlienceData[kN];
i16 g_awSpkSplitLBassData[kN];
i16 g_awSpkSplitLHighData[kN];
i16 g_awSpkSplitRBassData[kN];
i16 g_awSpkSplitRHighData[kN];
i16 g_awLineOutSplitLBassData[kN];
i16 g_awLineOutSplitLHighData[kN];
i16 g_awLineOutSplitRBassData[kN];
i16 g_awLineOutSplitRHighData[kN];
i16 g_spkAttenL[kN];
i16 g_spkAttenR[kN];
i16 g_scoMono[kN];

AudAoSrc *g_src48kTo16k = nullptr;
AudAoSrc *g_src48kTo8k = nullptr;

/* Speaker band split state per channel: high-pass b[n-1], x[n-1]; low-pass x[n-1], x[n-2], y[n-1], y[n-2]. */
struct BandSplitState {
    float hp[2];
    float lp[4];
};
BandSplitState g_bandSplit[2];

AudHalAOInfo *Info()
{
    return AudGetHalAOInfoPtr();
}

// Does no range check of its own; Out rejects an equipment beyond the table before it asks here.
u32 Switch(u32 equip)
{
    return Info()->outputSwitch[equip].load();
}

// Tells whether an output kind exists and, through holdOut, whether it plays regardless of the
// selected output type. A kind without a capacity entry counts as absent with holdOut false.
bool Present(u32 kind, bool *holdOut)
{
    const AudAoDevCapacity *cap = AudsGetAodevCapacity(kind);
    *holdOut = cap != nullptr && cap->holdOut != 0;
    return cap != nullptr && cap->present != 0;
}

/* The platform has no bass speaker. */
bool AudioBspCheckBassSupport()
{
    return false;
}

// Clamps to the 16-bit range instead of wrapping: 40000 gives 32767, where a plain cast would turn
// it into a negative sample.
i16 Sat16(i64 v)
{
    return (i16)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

/* Copies when the switch is 1, else zeroes. */
void AudsSetOutPortData(i16 *dest, const i16 *src, u32 bytes, u32 on)
{
    if (dest == nullptr) {
        AO_LOG(AO_LOG_ERR, "Secure Function Check Failed  !. \r\n");
        return;
    }
    if (on == 1 && src != nullptr) {
        memcpy(dest, src, bytes);
    } else {
        memset(dest, 0, bytes);
    }
}

// The switched way to write one equipment for one period. A switch value other than 1, or a null
// source, produces silence rather than leaving the old samples, so a caller can pass a missing
// main channel straight through.
void Out(const AudAoOutData *d, u32 equip, const i16 *src)
{
    if (equip >= AUD_AO_OUTPUT_EQUIP_NUM) {
        return;
    }
    AudsSetOutPortData(d->outDataPtr[equip], src, kPeriodBytes, Switch(equip));
}

void Zero(const AudAoOutData *d, u32 equip)
{
    if (d->outDataPtr[equip] != nullptr) {
        memset(d->outDataPtr[equip], 0, kPeriodBytes);
    }
}

// Number of periods the engine has processed. Without the callback it is 0, which
// AudAoNeedOutputSlience reads as still starting up, so the main channels then stay silent.
u32 ProcTimes()
{
    u32 (*times)(void) = AudAoCallback()->getProcTimesFunc;
    return times != nullptr ? times() : 0u;
}

// Mutes the main channels in place during start-up and late in a shutdown. It has to run before
// the record is spread, because the other outputs copy from these buffers and so inherit the
// silence.
void AudAoNeedOutputSlience(i16 *l, i16 *c, i16 *r)
{
    AudHalAOInfo *info = Info();
    if (info->termShutDown.load() == 1 && info->playCompound.load() == 1) {
        u32 count = info->shutDownMuteCnt.load();
        // The count stops at its maximum, since wrapping to 0 would lift the shutdown mute.
        if (count != UINT32_MAX) {
            info->shutDownMuteCnt.store(count + 1);
        }
    }
    // Periods 0 to 124 are silent. In a shutdown the count was raised just above, so the 651st
    // counted period is the first one muted.
    if (ProcTimes() <= kStartSilencePeriods || info->shutDownMuteCnt.load() > kShutDownPeriods) {
        for (i16 *p : {l, c, r}) {
            if (p != nullptr) {
                memset(p, 0, kPeriodBytes);
            }
        }
    }
}

// Runs the engine's band splitter on one channel for a whole period. A missing callback, splitter
// or input takes the same path as a failing splitter: it is counted and logged, and the caller
// must not use low and high.
bool Split(void *splitter, const i16 *in, i16 *low, i16 *high)
{
    AudHalAOInfo *info = Info();
    u32 (*apply)(void *, const i16 *, i16 *, i16 *, u32) = AudAoCallback()->freqSplitApplyFunc;
    u32 ret = apply != nullptr && splitter != nullptr && in != nullptr ? apply(splitter, in, low, high, kN)
                                                                       : AUD_HAL_ERR_NULL;
    if (ret != AUD_HAL_OK) {
        info->spkFreqSplitFailCnt.fetch_add(1);
        AO_LOG(AO_LOG_ERR, "freqSplitApplyFunc failed, callbackFuncRet[%d]", (int)ret);
        return false;
    }
    return true;
}

// Hands out just the low bands of both main channels; the high bands end in scratch blocks. If
// either side fails the result is false, and the caller then plays silence on both sides instead
// of a half-filled pair. The success counter rises once per pair.
bool AudAoLineOutBass(const i16 *mainL, const i16 *mainR, i16 *outL, i16 *outR)
{
    AudHalAOInfo *info = Info();
    if (!Split(info->lineOutBassL, mainL, outL, g_awLineOutSplitLHighData) ||
        !Split(info->lineOutBassR, mainR, outR, g_awLineOutSplitRHighData)) {
        return false;
    }
    info->spkFreqSplitCnt.fetch_add(1);
    return true;
}

// Chooses the line-out sources by mode: main pair, auxiliary pair, bass of the main pair, or main
// left with the local auxiliary on the right. When the kind is absent or the socket is unplugged
// it returns early and the two buffers keep what they held.
void AudAoLineOutFillData(const AudAoOutData *d, u32 kind)
{
    bool holdOut = false;
    if (!Present(kind, &holdOut) || Info()->outPortPlug[AUD_AO_OUTPORT_TRS1].load() == 0) {
        return;
    }
    if (d->outDataPtr[kTrs1L] == nullptr || d->outDataPtr[kTrs1R] == nullptr) {
        AO_LOG_NULL("pwTRS_L");
        return;
    }
    const i16 *left = nullptr;
    const i16 *right = nullptr;
    switch (Info()->mainLineOutMode.load()) {
    case 0:
        left = d->outDataPtr[kMainL];
        right = d->outDataPtr[kMainR];
        break;
    case 1:
        left = d->outDataPtr[kAuxL];
        right = d->outDataPtr[kAuxR];
        break;
    case 2:
        if (AudAoLineOutBass(d->outDataPtr[kMainL], d->outDataPtr[kMainR], g_awLineOutSplitLBassData,
                             g_awLineOutSplitRBassData)) {
            left = g_awLineOutSplitLBassData;
            right = g_awLineOutSplitRBassData;
        }
        break;
    case 3:
        left = d->outDataPtr[kMainL];
        right = d->outDataPtr[kLocalAuxR];
        break;
    default:
        break;
    }
    // Sources stay null for an unknown mode, a failed bass split or a missing channel, and silence
    // takes their place. The silence passes through Out as well, so each port's buffer is written
    // whatever the case.
    Out(d, kTrs1L, left != nullptr ? left : g_aAOwSlienceData);
    Out(d, kTrs1R, right != nullptr ? right : g_aAOwSlienceData);
}

// Runs the engine's Farrow filter over an HDMI pair that has already been filled. On failure the
// pair keeps the unfiltered copy, so sound goes on without the correction.
void AudMAECFarrowProc(const AudAoOutData *d, u32 index)
{
    AudHalAOInfo *info = Info();
    i16 *left = d->outDataPtr[kHdmi1L + 2 * index];
    i16 *right = d->outDataPtr[kHdmi1L + 2 * index + 1];
    u32 (*farrow)(AudAoFarrowReq *, u32, u32 *) = AudAoCallback()->farrowFilterFunc;
    i16 *leftOut = nullptr;
    i16 *rightOut = nullptr;
    // The request carries the addresses of leftOut and rightOut: the filter points them at its own
    // result blocks, which are then copied back over the pair.
    AudAoFarrowReq req = {left, &leftOut, kN, right, &rightOut, kN};
    u32 count = 0;
    u32 ret = farrow != nullptr ? farrow(&req, index, &count) : AUD_HAL_ERR_NULL;
    if (ret != AUD_HAL_OK) {
        info->farrowFilterFailCnt.fetch_add(1);
        AO_LOG(AO_LOG_ERR, "farrowFilterFunc failed, ret[%d]", (int)ret);
        return;
    }
    info->farrowFilterCnt.fetch_add(1);
    if (leftOut != nullptr && rightOut != nullptr) {
        // The filter reports its own sample count, and the limit keeps the copy inside one period.
        // With a smaller count the samples after it stay as they were copied before filtering.
        count = std::min(count, kN);
        memcpy(left, leftOut, count * sizeof(i16));
        memcpy(right, rightOut, count * sizeof(i16));
    }
}

void AudAoHdmiFillData(const AudAoOutData *d, u32 index, u32 kind)
{
    bool holdOut = false;
    if (!Present(kind, &holdOut)) {
        return;
    }
    AudHalAOInfo *info = Info();
    u32 l = kHdmi1L + 2 * index;
    if (d->outDataPtr[l] == nullptr || d->outDataPtr[l + 1] == nullptr) {
        AO_LOG_NULL("hdmiOutL");
        return;
    }
    // Silence comes first, so each path that ends below without copying (sleep, unplugged, another
    // output type) leaves a quiet pair rather than old samples.
    Zero(d, l);
    Zero(d, l + 1);
    if (info->audSleepState.load() != 0) {
        return;
    }
    // holdOut replaces the check of the output type but not the one for the plug, so a held HDMI
    // port still needs a cable.
    if (info->outPortPlug[AUD_AO_OUTPORT_HDMI1 + index].load() != 0 &&
        (info->mainOutPutType.load() == kTypeHdmi || holdOut)) {
        Out(d, l, d->outDataPtr[kMainL]);
        Out(d, l + 1, d->outDataPtr[kMainR]);
        // Has to follow the two copies, because the filter takes its input from the HDMI buffers
        // and writes back to them.
        if (info->enableFarrow.load() != 0) {
            AudMAECFarrowProc(d, index);
        }
    }
}

// Plays the main pair when USB is the chosen type, when the kind is held, or when auto mode has
// selected the USB speaker; otherwise the pair is zeroed. In auto mode, selection by
// AudAoAutoSwitchOutPutTypeEvent is what stands for being plugged in.
void AudAoUsbSpkFillData(const AudAoOutData *d, u32 kind)
{
    bool holdOut = false;
    if (!Present(kind, &holdOut)) {
        return;
    }
    if (d->outDataPtr[kUsbSpkL] == nullptr || d->outDataPtr[kUsbSpkR] == nullptr) {
        AO_LOG_NULL(d->outDataPtr[kUsbSpkL] == nullptr ? "aoOutDataPtr->outDataPtr[AUD_OUTPUT_E_USB_SPK_L]"
                                                       : "aoOutDataPtr->outDataPtr[AUD_OUTPUT_E_USB_SPK_R]");
        return;
    }
    AudHalAOInfo *info = Info();
    u32 type = info->mainOutPutType.load();
    bool play = type == kTypeUsbSpk || holdOut ||
                (type == kTypeAuto && info->autoModeDev[AUD_AO_AUTO_DEV_USB_SPK].selected.load() != 0);
    if (play) {
        Out(d, kUsbSpkL, d->outDataPtr[kMainL]);
        Out(d, kUsbSpkR, d->outDataPtr[kMainR]);
    } else {
        Zero(d, kUsbSpkL);
        Zero(d, kUsbSpkR);
    }
}

/* Speaker bands by the two filters: high-pass and second-order low-pass. */
void BandSplit(BandSplitState &s, const i16 *in, i16 *low, i16 *high)
{
    for (u32 n = 0; n < kN; n++) {
        float x = in[n];
        float b = 0.9902f * x + 0.9805f * s.hp[0];
        high[n] = Sat16((i64)(b - s.hp[0]));
        s.hp[0] = b;
        float y = 9.506e-5f * x + 1.901e-4f * s.lp[0] + 9.506e-5f * s.lp[1] + 1.972234f * s.lp[2] - 0.972614f * s.lp[3];
        s.lp[1] = s.lp[0];
        s.lp[0] = x;
        s.lp[3] = s.lp[2];
        s.lp[2] = y;
        low[n] = Sat16((i64)y);
    }
}

// Feeds the four speaker equipments through their switches. Unless the split is supported and
// enabled, low and high of a side receive the same full-band signal.
void SpeakerFill(const AudAoOutData *d, const i16 *left, const i16 *right)
{
    AudHalAOInfo *info = Info();
    if (!AudioBspCheckBassSupport()) {
        // Cleared on each fill when the platform has no bass speaker, so enabling the split
        // elsewhere does not last beyond the next period.
        info->lowFreqSpkSplitEnable.store(0);
    } else if (info->lowFreqSpkSplitEnable.load() != 0 && left != nullptr && right != nullptr) {
        BandSplit(g_bandSplit[0], left, g_awSpkSplitLBassData, g_awSpkSplitLHighData);
        BandSplit(g_bandSplit[1], right, g_awSpkSplitRBassData, g_awSpkSplitRHighData);
        Out(d, kSpkLLow, g_awSpkSplitLBassData);
        Out(d, kSpkLHigh, g_awSpkSplitLHighData);
        Out(d, kSpkRLow, g_awSpkSplitRBassData);
        Out(d, kSpkRHigh, g_awSpkSplitRHighData);
        return;
    }
    Out(d, kSpkLLow, left);
    Out(d, kSpkLHigh, left);
    Out(d, kSpkRLow, right);
    Out(d, kSpkRHigh, right);
}

void SpeakerBands(const AudAoOutData *d, const i16 *src, bool switched)
{
    for (u32 e : {kSpkLLow, kSpkLHigh, kSpkRLow, kSpkRHigh}) {
        if (switched) {
            Out(d, e, src);
        } else {
            // Written with the switch forced to 1, so the source reaches the band whatever its
            // output switch says.
            AudsSetOutPortData(d->outDataPtr[e], src, kPeriodBytes, 1);
        }
    }
}

// Decides what the built-in speaker plays: the main pair, the compound channel while SCO is the
// output type, or silence. Order matters: attenuation comes first, then routing, then the clearing
// window, which overwrites whatever was routed.
void AudAoSpkFillData(const AudAoOutData *d, u32 kind)
{
    bool holdOut = false;
    if (!Present(kind, &holdOut)) {
        return;
    }
    AudHalAOInfo *info = Info();
    const i16 *left = d->outDataPtr[kMainL];
    const i16 *right = d->outDataPtr[kMainR];
    if (info->terminalType == kTerminalAttenuated && left != nullptr && right != nullptr) {
        // The scaled copy goes to scratch blocks because the soft speaker and SCO are filled later
        // from the same main buffers and would otherwise be attenuated too. The product fits 32
        // bits even for -32768, and the factor is below 1, so no clamp is needed.
        for (u32 n = 0; n < kN; n++) {
            g_spkAttenL[n] = (i16)(((i32)left[n] * kTerminal8Gain) >> 13);
            g_spkAttenR[n] = (i16)(((i32)right[n] * kTerminal8Gain) >> 13);
        }
        left = g_spkAttenL;
        right = g_spkAttenR;
    }
    u32 type = info->mainOutPutType.load();
    if (type == kTypeAuto) {
        if (info->autoModeDev[AUD_AO_AUTO_DEV_INNER_SPK].selected.load() != 0 || holdOut) {
            SpeakerFill(d, left, right);
        } else {
            SpeakerBands(d, g_aAOwSlienceData, false);
        }
    } else if (type == kTypeInnerSpk || holdOut) {
        SpeakerFill(d, left, right);
    } else if (type == kTypeSco) {
        // With SCO selected all four bands carry the single compound channel, or silence if the
        // record has none.
        SpeakerBands(d, d->outDataPtr[kCompound] != nullptr ? d->outDataPtr[kCompound] : g_aAOwSlienceData, false);
    } else {
        SpeakerBands(d, g_aAOwSlienceData, false);
    }
    if (info->spkClear.active.load() != 0) {
        // The unsigned difference stays right when the period counter wraps. With a length of 60,
        // elapsed counts 0 to 60 are silenced; at 61 the window closes and that period already
        // plays what was filled above.
        if (ProcTimes() - info->spkClear.start.load() > info->spkClear.length) {
            info->spkClear.active.store(0);
        } else {
            SpeakerBands(d, g_aAOwSlienceData, false);
        }
    }
}

// Follows neither output type nor plug state: the soft speaker plays the main pair just when its
// kind is held, and is silent otherwise.
void AudAoSoftSpkFillData(const AudAoOutData *d, u32 kind)
{
    bool holdOut = false;
    if (!Present(kind, &holdOut)) {
        return;
    }
    if (d->outDataPtr[kSoftSpkL] == nullptr || d->outDataPtr[kSoftSpkR] == nullptr) {
        AO_LOG_NULL("aoOutDataPtr->outDataPtr[AUD_OUTPUT_E_SOFT_SPK_R]");
        return;
    }
    if (holdOut) {
        Out(d, kSoftSpkL, d->outDataPtr[kMainL]);
        Out(d, kSoftSpkR, d->outDataPtr[kMainR]);
    } else {
        Zero(d, kSoftSpkL);
        Zero(d, kSoftSpkR);
    }
}

// Creates a converter from 48 kHz, or logs and returns null. The caller keeps the handle in a
// static, so a failed creation is tried again in the next period, and AudAoFillRelease deletes it.
AudAoSrc *CreateSrc(u32 outIndex)
{
    AudAoSrc *src = AudAoSrcCreate(AUD_AO_SRC_RATE_48K, outIndex, 8);
    if (src == nullptr) {
        AO_LOG(AO_LOG_ERR, "SRC Create Failed! in[0x%x] out[0x%x] ret[0x%x] ", AUD_AO_SRC_RATE_48K, outIndex,
               AUD_AO_SRC_ERR_PARAM);
        return nullptr;
    }
    AO_LOG(AO_LOG_INFO, "SRC Create OK! In[%d] Out[%d] ProTimeMs[%d]", (int)AUD_AO_SRC_RATE_48K, (int)outIndex, 8);
    return src;
}

// Turns the main pair into a mono signal at the SCO rate, stored in a buffer of the usual period
// length. Early returns after an error leave the buffer as it was, whereas an unselected SCO
// output is zeroed.
void AudAoScoFillData(const AudAoOutData *d, u32 kind)
{
    bool holdOut = false;
    if (!Present(kind, &holdOut)) {
        return;
    }
    i16 *sco = d->outDataPtr[kScoL];
    if (sco == nullptr) {
        AO_LOG_NULL("aoOutDataPtr->outDataPtr[AUD_OUTPUT_E_SCO_L]");
        return;
    }
    AudHalAOInfo *info = Info();
    if (info->mainOutPutType.load() != kTypeSco && !holdOut) {
        memset(sco, 0, kPeriodBytes);
        return;
    }
    if (d->outDataPtr[kMainL] == nullptr || d->outDataPtr[kMainR] == nullptr) {
        AO_LOG_NULL("aoOutDataPtr");
        return;
    }
    AudMixAndGain(g_scoMono, d->outDataPtr[kMainL], d->outDataPtr[kMainR], kN, AUD_GAIN_Q13_UNITY);
    // Both converters are created on first use, whichever rate is wanted, so a later change of
    // scoSample needs no allocation. It also means that failing to create either one stops SCO
    // output.
    if (g_src48kTo16k == nullptr) {
        g_src48kTo16k = CreateSrc(AUD_AO_SRC_RATE_16K);
        if (g_src48kTo16k == nullptr) {
            AO_LOG(AO_LOG_ERR, "pstSrcHandle48kTo16k is null");
            return;
        }
    }
    if (g_src48kTo8k == nullptr) {
        g_src48kTo8k = CreateSrc(AUD_AO_SRC_RATE_8K);
        if (g_src48kTo8k == nullptr) {
            AO_LOG(AO_LOG_ERR, "pstSrcHandle48kTo8k is null");
            return;
        }
    }
    bool wide = info->scoSample.load() != 0;
    // The ratio of 48 kHz to the SCO rate: 3 for 16 kHz, 6 for 8 kHz.
    u32 factor = wide ? 3u : 6u;
    AudAoSrc *src = wide ? g_src48kTo16k : g_src48kTo8k;
    i16 *out = nullptr;
    u32 count = 0;
    u32 ret = AudAoSrcProcess(src, g_scoMono, kN, AUD_AO_SRC_RATE_48K, &out, &count);
    if (ret != AUD_AO_SRC_OK) {
        AO_LOG(AO_LOG_ERR, "SRC Process Failed! InSampleNum[%d] InSampleRate[0x%x] OutSampleRate[0x%x] lRet[0x%x]",
               (int)kN, AUD_AO_SRC_RATE_48K, wide ? AUD_AO_SRC_RATE_16K : AUD_AO_SRC_RATE_8K, ret);
    }
    // The exact count is what bounds the loop below: count times factor must not exceed one
    // period, or it would write past the end of the SCO buffer.
    if (ret != AUD_AO_SRC_OK || out == nullptr || count != kN / factor) {
        AO_LOG(AO_LOG_ERR, "AcmSrc_Process fail, ret:%d", (int)ret);
        return;
    }
    // Each converted sample is repeated factor times, so the buffer keeps its 48 kHz length. At 16
    // kHz, out[5] fills sco[15] to sco[17].
    for (u32 i = 0; i < count; i++) {
        for (u32 k = 0; k < factor; k++) {
            sco[i * factor + k] = out[i];
        }
    }
}

// Copies one source pair to two neighbouring equipments, for example 7 and 8 for the first RCA
// output. Output type and plug state play no part; the capacity table and the switches decide.
void AudAoRcaFillData(const AudAoOutData *d, u32 kind, u32 firstEquip, u32 srcL, u32 srcR)
{
    bool holdOut = false;
    if (!Present(kind, &holdOut)) {
        return;
    }
    Out(d, firstEquip, d->outDataPtr[srcL]);
    Out(d, firstEquip + 1, d->outDataPtr[srcR]);
}

// Takes the place of the normal routing while the map test is on, and writes nothing but the four
// speaker bands, split by the engine's callback.
void AudAoSpkMapTestFillData(const AudAoOutData *d)
{
    AudHalAOInfo *info = Info();
    if (info->spkFreqSplitEnable.load() == 0) {
        return;
    }
    if (AudAoCallback()->freqSplitApplyFunc == nullptr) {
        AO_LOG(AO_LOG_ERR, "invalid freqSplitApplyFunc ptr");
        return;
    }
    // Both sides are split before any band is written, so a failure on the right does not leave
    // new left bands beside old right ones.
    if (!Split(info->spkL, d->outDataPtr[kMainL], g_awSpkSplitLBassData, g_awSpkSplitLHighData) ||
        !Split(info->spkR, d->outDataPtr[kMainR], g_awSpkSplitRBassData, g_awSpkSplitRHighData)) {
        return;
    }
    info->spkFreqSplitCnt.fetch_add(1);
    Out(d, kSpkLLow, g_awSpkSplitLBassData);
    Out(d, kSpkRLow, g_awSpkSplitRBassData);
    Out(d, kSpkLHigh, g_awSpkSplitLHighData);
    Out(d, kSpkRHigh, g_awSpkSplitRHighData);
}

// Recomputes whether the built-in speaker is in use and reports it to the engine, even when
// nothing changed. The auto-mode selection must be up to date before the call, because it is read
// here.
void UpdateInnerSpkState(u32 type)
{
    AudHalAOInfo *info = Info();
    u32 active = type == kTypeInnerSpk ||
                         (type == kTypeAuto && info->autoModeDev[AUD_AO_AUTO_DEV_INNER_SPK].selected.load() != 0)
                     ? 1u
                     : 0u;
    // The exchange returns the previous state, so the clearing window opens just on the change
    // from idle to active. Repeated updates while the speaker plays do not mute it again.
    if (info->innerSpkActive.exchange(active) == 0 && active != 0) {
        info->spkClear.start.store(ProcTimes());
        info->spkClear.length = kSpkClearPeriods;
        // Set last: the fill looks at active first and must then find the new start and length.
        info->spkClear.active.store(1);
        AO_LOG(AO_LOG_INFO, "clear spk data within %d times.", (int)kSpkClearPeriods);
    }
    AO_LOG(AO_LOG_INFO, "update inner spk enable %u", active);
    u32 (*setInfo)(u32, const u32 *) = AudAoCallback()->setAOInfoFunc;
    if (setInfo != nullptr) {
        (void)setInfo(1, &active);
    }
}

/* ---- device side ---- */

u32 AudGetDataFromAO(const AudOutPcmCap *cap, AudPcmDevInfo *dev)
{
    u32 (*getData)(u32, AudAoDataReq *, u32) = AudAoCallback()->getDataFunc;
    if (getData == nullptr) {
        AO_LOG_NULL("AudAoCallback()->getDataFunc");
        return AUD_HAL_ERR_NULL;
    }
    AudAoDevExtra *extra = AudGetOutPcmDevExtraById(dev->pcmId);
    // One channel of 16-bit samples, whatever the device's format; WriteSample converts later.
    u32 bytes = dev->periodSize * (u32)sizeof(i16);
    u32 rateIndex = AudGetSampleRateIdx(dev->rate);
    bool enabled = IsAoEnable();
    u32 subDevs = std::min(cap->subDevCount, AUD_AO_SUB_DEV_MAX);
    u32 answer = AUD_HAL_OK;
    for (u32 k = 0; k < subDevs; k++) {
        const AudOutPcmSubDev &sub = cap->subDevs[k];
        for (u32 j = 0; j < sub.channel && sub.equip + j < AUD_AO_OUTPUT_EQUIP_NUM; j++) {
            u32 equip = sub.equip + j;
            AudAoDataReq req = {AudGetOutputPortData(equip), bytes, rateIndex, (u32)sizeof(i16)};
            // Called even while output is disabled. The fetched samples are then overwritten with
            // zeros, the counters are left alone and the answer stays AUD_HAL_OK, so the device
            // goes on playing silence.
            u32 ret = getData(equip, &req, sub.delayQueNum);
            if (!enabled) {
                memset(AudGetOutputPortData(equip), 0, bytes);
                continue;
            }
            // Missing data is passed to the caller just for a device with a single sub-device.
            // With several, one empty source must not stop the others, so it falls to the next
            // branch and is merely counted.
            if (ret == AUD_HAL_ERR_NO_DATA && subDevs == 1) {
                extra->getEmptyCnt.fetch_add(1);
                extra->contEmptyCnt.fetch_add(1);
                answer = AUD_HAL_ERR_NO_DATA;
            } else if (ret != AUD_HAL_OK || req.buffer == nullptr) {
                extra->fillZeroTimes.fetch_add(1);
            } else {
                extra->contEmptyCnt.store(0);
            }
        }
    }
    return answer;
}

// Stores one 16-bit sample at its interleaved place, in the top bits of the device format. In
// stereo, frame 10 of channel 1 has index 21. Formats outside 0 to 4 write nothing.
void WriteSample(u8 *base, u32 format, u32 frame, u32 channels, u32 channel, i16 sample)
{
    u32 index = frame * channels + channel;
    switch (format) {
    case 0: {
        memcpy(base + index * 2, &sample, 2);
        break;
    }
    case 1:
    case 3: {
        // Multiplying moves the sample to the upper half without left-shifting a negative number:
        // 1000 becomes 65536000.
        i32 v = (i32)sample * 65536;
        memcpy(base + index * 4, &v, 4);
        break;
    }
    case 2:
        // Keeps the upper byte: 0x1234 is stored as 0x12.
        base[index] = (u8)((u16)sample >> 8);
        break;
    case 4: {
        u16 s = (u16)sample;
        // Packed 24-bit, low byte first: 0x1234 becomes 00 34 12.
        base[index * 3] = 0;
        base[index * 3 + 1] = (u8)(s & 0xFF);
        base[index * 3 + 2] = (u8)(s >> 8);
        break;
    }
    default:
        break;
    }
}

}  // namespace

// Must not run alongside AudsAoProcOutputData, which uses the handles without a lock. Clearing
// them lets the next SCO period create new converters.
void AudAoFillRelease(void)
{
    AudAoSrcDelete(g_src48kTo16k);
    AudAoSrcDelete(g_src48kTo8k);
    g_src48kTo16k = nullptr;
    g_src48kTo8k = nullptr;
}

// Entry point for one period. Main channels are muted first if needed, then each output kind takes
// its share, and the send to the master CPU comes last so that it sees the finished record.
// Returns 1 for a null record or a wrong length, otherwise 0, even if a single output failed.
u32 AudsAoProcOutputData(const AudAoOutData *outData)
{
    AudHalAOInfo *info = Info();
    if (outData == nullptr) {
        AO_LOG_NULL("aoOutDataPtr");
        return 1;
    }
    // The fill functions copy whole periods without looking at dataLen again, so a record of
    // another length has to be turned away here.
    if (outData->dataLen != kPeriodBytes) {
        info->wrongPorcDataLenCnt.fetch_add(1);
        return 1;
    }
    info->procOutputDataCnt.fetch_add(1);
    AudAoNeedOutputSlience(outData->outDataPtr[kMainL], outData->outDataPtr[kMainC], outData->outDataPtr[kMainR]);
    if (info->aioMapTest.load() != 0) {
        AudAoSpkMapTestFillData(outData);
        return 0;
    }
    AudAoRcaFillData(outData, kKindRca1, kRca1L, kMainL, kMainR);
    AudAoRcaFillData(outData, kKindRca2, kRca2L, kAuxL, kAuxR);
    AudAoLineOutFillData(outData, kKindLineOut);
    for (u32 i = 0; i < 3; i++) {
        AudAoHdmiFillData(outData, i, kKindHdmi0 + i);
    }
    AudAoUsbSpkFillData(outData, kKindUsbSpk);
    AudAoSpkFillData(outData, kKindInnerSpk);
    AudAoSoftSpkFillData(outData, kKindSoftSpk);
    AudAoScoFillData(outData, kKindSco);
    bool holdOut = false;
    if (Present(kKindSendMaster, &holdOut)) {
        u32 (*send)(const AudAoOutData *) = AudAoCallback()->sendToMasterCpuFunc;
        if (send != nullptr) {
            (void)send(outData);
        }
    }
    return 0;
}

// Sets the flag on each pair with this input equipment, duplicates included; without a match the
// list stays as it is.
void AudsAoUpdateOutPortMap(AcmStMatrixOutportMap *list, u32 inputEquip, u32 flag)
{
    if (list == nullptr) {
        return;
    }
    for (AcmStMatrixInport &pair : list->inports) {
        if (pair.equip == inputEquip) {
            pair.enable = flag;
        }
    }
}

// Restores HDMI1's configured thread state, then overrides it if the capability does not keep the
// thread active by itself. In that case the device runs just while HDMI is the output type and the
// port is plugged, and the engine's output map is switched to match.
void AudAoSwitchHdmi1OutEnable(u32 type)
{
    AudHalAOInfo *info = Info();
    info->activeAoThread[AUD_AO_PCM_HDMI1].store(info->hdmi1ActiveCfg);
    const AudOutPcmCap *cap = AudGetOutPcmCapById(AUD_AO_PCM_HDMI1);
    if (cap == nullptr) {
        AO_LOG_NULL("hdmi1");
        return;
    }
    if (cap->activeAoThread != 0 || cap->subDevCount == 0) {
        return;
    }
    u32 play = type == kTypeHdmi && info->outPortPlug[AUD_AO_OUTPORT_HDMI1].load() != 0 ? 1u : 0u;
    info->activeAoThread[AUD_AO_PCM_HDMI1].store(play);
    const AudOutPcmSubDev &sub = cap->subDevs[0];
    const AudAoCallbackFuncs *cb = AudAoCallback();
    for (u32 j = 0; j < sub.channel && sub.equip + j < AUD_AO_OUTPUT_EQUIP_NUM; j++) {
        if (cb->setOutputMapUsedFunc != nullptr) {
            (void)cb->setOutputMapUsedFunc(sub.equip + j, play);
        }
        if (cb->setOutputMapEnableFunc != nullptr) {
            (void)cb->setOutputMapEnableFunc(sub.equip + j, play);
        }
    }
}

// Chooses the auto-mode device again and applies the output type. The selection is settled before
// UpdateInnerSpkState runs, since that reads it to decide whether the speaker becomes active.
void AudAoAutoSwitchOutPutTypeEvent(u32 type)
{
    AudHalAOInfo *info = Info();
    if (AudAoCallback()->getProcTimesFunc == nullptr) {
        AO_LOG_NULL("halAOInfoPtr->callback.getProcTimesFunc");
        return;
    }
    u32 previous = AUD_AO_AUTO_DEV_INNER_SPK;
    for (u32 i = 0; i < AUD_AO_AUTO_DEV_NUM; i++) {
        if (info->autoModeDev[i].selected.load() != 0) {
            previous = i;
        }
        info->autoModeDev[i].selected.store(0);
    }
    u32 chosen = AUD_AO_AUTO_DEV_NUM;
    // The lowest inserted index wins, so the order of the auto devices is their priority.
    for (u32 i = 0; i < AUD_AO_AUTO_DEV_NUM; i++) {
        if (info->autoModeDev[i].inserted.load() != 0) {
            chosen = i;
            break;
        }
    }
    if (chosen < AUD_AO_AUTO_DEV_NUM) {
        info->autoModeDev[chosen].selected.store(1);
        AO_LOG(AO_LOG_INFO, "Select this device[%d] to output in auto mode.", (int)chosen);
        u32 (*needPlay)(u32) = AudAoCallback()->setNeedPlayDevFunc;
        u32 ret = needPlay != nullptr ? needPlay(chosen) : AUD_HAL_ERR_NULL;
        // A refusal by the engine is just logged; the device remains selected.
        if (ret != AUD_HAL_OK) {
            AO_LOG(AO_LOG_ERR, "set need Play Dev[%d] failed = [%d]", (int)chosen, (int)ret);
        }
    } else {
        // With nothing inserted the built-in speaker is the fallback, selected without calling
        // setNeedPlayDevFunc.
        chosen = AUD_AO_AUTO_DEV_INNER_SPK;
        info->autoModeDev[chosen].selected.store(1);
    }
    u32 oldType = info->mainOutPutType.load();
    AO_LOG(AO_LOG_INFO, "Auto Play DeviceChange [%d]-> [%d]; ModeChange[%d]->[%d]", (int)previous, (int)chosen,
           (int)oldType, (int)type);
    info->mainOutPutType.store(type);
    AudAoSwitchHdmi1OutEnable(type);
    UpdateInnerSpkState(type);
}

// Records a plug change and runs the selection again with the current output type, so the mode
// itself does not change. Device numbers beyond the table are ignored.
void AudAoProcAutoOutputModeDevChange(u32 device, u32 inserted)
{
    if (device >= AUD_AO_AUTO_DEV_NUM) {
        return;
    }
    AO_LOG(AO_LOG_INFO, "Auto Output Mode Device[%d] insert[%d]", (int)device, (int)inserted);
    Info()->autoModeDev[device].inserted.store(inserted != 0 ? 1u : 0u);
    AudAoAutoSwitchOutPutTypeEvent(Info()->mainOutPutType.load());
}

// Fills a playback device's buffer for one period: fetch each equipment into its port buffer, mix
// down if the device is mono, then interleave in the device's format. On any result other than
// AUD_HAL_OK the device buffer has not been touched.
u32 AudGetPcmDevDataFromAO(AudPcmDevInfo *dev)
{
    if (dev == nullptr) {
        AO_LOG_NULL("pcmDevInfo");
        return 1;
    }
    const AudOutPcmCap *cap = AudGetOutPcmCapById(dev->pcmId);
    if (cap == nullptr) {
        AO_LOG_NULL("pcmOutputCfg");
        return 1;
    }
    if (cap->subDevCount == 0) {
        return AUD_HAL_ERR_NOTHING;
    }
    // Has to come before the fetch, which writes periodSize samples into each port buffer.
    if (dev->periodSize > AUD_AO_PORT_BUFFER_SAMPLES) {
        AO_LOG(AO_LOG_ERR, "fillSlotDataPtr failed!");
        return AUD_HAL_ERR_FAILED;
    }
    u32 ret = AudGetDataFromAO(cap, dev);
    if (ret != AUD_HAL_OK) {
        return ret;
    }
    if (dev->pcmId == AUD_AO_PCM_IIS_OUT_1 || dev->pcmId == AUD_AO_PCM_IIS_OUT_2) {
        return AUD_HAL_OK; /* the terminal's I2S slots: nothing on this system */
    }
    AudHalAOInfo *info = Info();
    u8 *base = info->outBuffer[dev->pcmId];
    // Computed in 64 bits so that a large configuration cannot wrap and pass the size check. For
    // example, 480 frames of 2 bytes in 2 channels take 1920 bytes.
    u64 bytes = (u64)dev->periodSize * AudGetFormatSize(dev->format) * dev->channels;
    if (base == nullptr || bytes > AUD_AO_DEV_BUFFER_BYTES) {
        AO_LOG(AO_LOG_ERR, "fillSlotDataPtr failed!");
        return AUD_HAL_ERR_FAILED;
    }
    // Although all sub-devices are fetched, the device buffer is built from the first one.
    const AudOutPcmSubDev &sub = cap->subDevs[0];
    if (sub.equip >= AUD_AO_OUTPUT_EQUIP_NUM) {
        AO_LOG(AO_LOG_ERR, "fillSlotDataPtr failed!");
        return AUD_HAL_ERR_FAILED;
    }
    const u32 frames = dev->periodSize;
    // The mix is written over the first equipment's port buffer, where the interleaving loop picks
    // it up. Working in place is fine because sample n of each channel is summed before it is
    // replaced. Samples 1000 and 3000 give 2004.
    if (sub.channel > 1 && dev->channels == 1) {
        i16 *first = AudGetOutputPortData(sub.equip);
        for (u32 n = 0; n < frames; n++) {
            i64 sum = 0;
            for (u32 j = 0; j < sub.channel && sub.equip + j < AUD_AO_OUTPUT_EQUIP_NUM; j++) {
                sum += AudGetOutputPortData(sub.equip + j)[n];
            }
            first[n] = Sat16(sum * kMonoMixGain / 8192);
        }
    }
    const bool firstOnly =
        dev->pcmId == AUD_AO_PCM_UAC || dev->pcmId == AUD_AO_PCM_UVAC || dev->pcmId == AUD_AO_PCM_OPS;
    // The three devices named above repeat the first equipment on each of their channels; on
    // others, channel c takes the equipment c places after the first.
    for (u32 c = 0; c < dev->channels; c++) {
        u32 equip = firstOnly ? sub.equip : sub.equip + c;
        const i16 *samples = AudGetOutputPortData(equip < AUD_AO_OUTPUT_EQUIP_NUM ? equip : AUD_AO_OUTPUT_EQUIP_NUM);
        for (u32 n = 0; n < frames; n++) {
            WriteSample(base, dev->format, n, dev->channels, c, samples[n]);
        }
    }
    return AUD_HAL_OK;
}

u32 AudGetSlotData(AudPcmDevInfo *dev)
{
    return AudGetPcmDevDataFromAO(dev);
}

// Copies the port buffers of main left, centre and right one after another, not interleaved, so
// the caller needs room for three periods. Returns 0, or -1 with nothing written.
i32 AudFillRefData(void *buffer, u32 capacity)
{
    if (buffer == nullptr) {
        AO_LOG_NULL("slotDataBuf");
        return -1;
    }
    if (capacity < 3 * kPeriodBytes) {
        AO_LOG(AO_LOG_ERR, "memcpy_s check failed err: %d", -1);
        return -1;
    }
    u8 *out = static_cast<u8 *>(buffer);
    for (u32 i = 0; i < 3; i++) {
        memcpy(out + i * kPeriodBytes, AudGetOutputPortData(i), kPeriodBytes);
    }
    return 0;
}
