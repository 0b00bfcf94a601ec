// Capture beamforming: the CPU kernel or the alternative library, then the
// 16-bit beams with their gains, enables and meters.
#include "auds_ai_bf.h"

#include <math.h>
#include <string.h>

#include "apa_lib.h"
#include "aud_apa_chn.h"
#include "aud_apa_internal.h"
#include "aud_dev_cfg.h"
#include "aud_fence.h"
#include "aud_iir_filter.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "auds_aitask.h"
#include "auds_beamform.h"
#include "auds_volumecalc.h"

namespace {

// Reference beam b goes to slot 19 + b in AudAIFillBeamForm, so beam 2 starts at sample offset 21
// * AUD_BF_SAMPLES.
constexpr u32 kSlotRefFirst = 19;
// Distance in floats between two planes. AudBFProcess fills only the first AUD_BF_SAMPLES of each,
// so the stride must not drop below that count.
constexpr u32 kPlaneStride = 768;

// State of the alternative library, kept across frames. Static storage starts it zeroed: no
// creation attempt yet, a null handle and silent delay lines.
struct AltLib {
    u32 tried;
    void *handle;
    float planes[AUD_BF_MAX_MICS][kPlaneStride];
    i32 delay[AUD_BF_MAX_MICS][AUD_BF_ALT_DELAY_BLOCKS][AUD_BF_SAMPLES];
};
AltLib g_alt;

AudAIProInfo &Ai()
{
    return *AudAIGetAIProInfoPtr();
}

// Clamped because the result bounds loops over arrays sized by AUD_BF_MAX_MICS.
u32 Mics()
{
    return g_beamformInfo.micNum <= AUD_BF_MAX_MICS ? g_beamformInfo.micNum : AUD_BF_MAX_MICS;
}

u32 Beams()
{
    return g_beamformInfo.beamNum <= AUD_BF_MAX_BEAMS ? g_beamformInfo.beamNum : AUD_BF_MAX_BEAMS;
}

i16 Sat16(i64 v)
{
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

extern "C" {

void AudSetBeamSwitch(u32 v)
{
    apa::Store(Ai().bBeamAlg, v);
}
u32 AudGetBeamSwitch(void)
{
    return apa::Load(Ai().bBeamAlg);
}
void AudSetBeamNeedRefData(u32 v)
{
    apa::Store(Ai().beamNeedRef, v);
}
u32 AudGetBeamNeedRefData(void)
{
    return apa::Load(Ai().beamNeedRef);
}
void AudSetSendBeamOutToAo(u32 v)
{
    apa::Store(Ai().sendBeamOutToAo, v);
}
u32 AudGetSendBeamOutToAo(void)
{
    return apa::Load(Ai().sendBeamOutToAo);
}

u32 AudInitBeamForm(void)
{
    AudBeamFormCfg cfg = {};
    const u32 ret = AudmGetBeamFormCfg(&cfg);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]GetBeamFormCfg Failed", __func__);
        return ret;
    }
    AudAIProInfo &ai = Ai();
    // The meters are seeded before the enable test, so they are set up even when beamforming is
    // configured off. Each ends up with 5 in its first four bytes and zeros after that.
    for (AudAIBeamVol &v : ai.beamVol) {
        memset(&v.vol, 0, sizeof(v.vol));
        u32 five = 5;
        memcpy(&v.vol, &five, sizeof(five));
    }
    if (cfg.enable == 0) {
        return 0;
    }
    ai.beamNeedRef = cfg.beamNeedRef;
    ai.sendBeamOutToAo = cfg.beamSendToAo;
    ai.bBeamAlg = 1;
    // The clear also wipes the enable and initialised flags, so they are set further down, once
    // AudBeamformInit has succeeded.
    memset(&g_beamformInfo, 0, sizeof(g_beamformInfo));
    if (AudBeamformInit(&g_beamformInfo, 0) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "BeamForming Init Failed");
        g_beamformInfo.initialised = 0;
        return 1;
    }
    g_beamformInfo.enable[0] = 1;
    g_beamformInfo.enable[1] = 1;
    g_beamformInfo.initialised = 1;
    return 0;
}

void AudAIProBeamformCpu(void)
{
    AudAIProInfo &ai = Ai();
    if (AudGetBeamSwitch() == 0 || AudsGetFenceCap() != 0) {
        return;
    }
    i32 *mics[AUD_BF_MAX_MICS];
    i32 *beams[AUD_BF_MAX_BEAMS];
    i32 *refs[AUD_BF_MAX_BEAMS];
    // The tables cover the array maxima rather than the configured counts, so no entry is left
    // uninitialised.
    for (u32 m = 0; m < AUD_BF_MAX_MICS; m++) {
        mics[m] = ai.bfInput[m];
    }
    for (u32 b = 0; b < AUD_BF_MAX_BEAMS; b++) {
        beams[b] = ai.beamOut[b];
        refs[b] = ai.beamRef[b];
    }
    const u32 ret = AudProDsaBeamform(mics, beams, refs, AUD_BF_SAMPLES);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AI Pro Beamform Failed! lRet[0x%x]", __func__,
                            ret);
    }
}

// Runs one frame through the alternative library. The planes carry microphones in and beams out,
// so input is overwritten by the result. The handle is created on the first call with that call's
// counts, and later calls with other counts do not recreate it.
void AudBFProcess(u32 micCount, u32 beamCount)
{
    AudAIProInfo &ai = Ai();
    const u32 mics = micCount <= AUD_BF_MAX_MICS ? micCount : AUD_BF_MAX_MICS;
    const u32 beams = beamCount <= AUD_BF_MAX_BEAMS ? beamCount : AUD_BF_MAX_BEAMS;
    if (g_alt.tried == 0) {
        // Set before the attempt, so a failed creation is neither retried nor logged again on
        // later frames.
        g_alt.tried = 1;
        g_alt.handle = BFCreate(mics, beams, 0);
        if (g_alt.handle == nullptr) {
            AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "BFCreate faile %d %d", static_cast<int>(mics),
                         static_cast<int>(beams));
        }
    }
    if (g_alt.handle == nullptr) {
        return;
    }
    for (u32 m = 0; m < mics; m++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // The library must get the current frame, so this copy has to come before bfInput is
            // replaced by the delayed one. Values are converted without scaling.
            g_alt.planes[m][s] = static_cast<float>(ai.bfInput[m][s]);
        }
        // The 3A frame's microphone slots get the frame of three frames ago.
        auto &line = g_alt.delay[m];
        // The newest frame enters at the end, the oldest leaves from the front, and the rest move
        // down one place. The delay is therefore AUD_BF_ALT_DELAY_BLOCKS - 1 frames, and the first
        // frames out are silence. Saving the input must precede overwriting it.
        memcpy(line[AUD_BF_ALT_DELAY_BLOCKS - 1], ai.bfInput[m], sizeof(line[0]));
        memcpy(ai.bfInput[m], line[0], sizeof(line[0]));
        memmove(line[0], line[1], sizeof(line[0]) * (AUD_BF_ALT_DELAY_BLOCKS - 1));
    }
    (void)BFProcess(g_alt.handle, g_alt.planes, mics);
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            const float v = g_alt.planes[b][s];
            // Converting an out-of-range float to an integer is undefined, so the limits are
            // tested first. As a float, 2147483647 rounds to 2^31, which is why the upper test
            // uses >=.
            ai.beamOut[b][s] = v >= 2147483647.0f ? 0x7fffffff
                               : v <= -2147483648.0f ? static_cast<i32>(0x80000000u)
                                                      : static_cast<i32>(v);
        }
    }
}

void AudAiBfPostProcess(void)
{
    AudAIProInfo &ai = Ai();
    const u32 beams = Beams();
    if (beams == 0) {
        return;
    }
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // The 16-bit copies are taken before the doubling below, so they keep the original
            // level: 20000 stays 20000 here while beamOut becomes 40000.
            ai.beamOut16[b][s] = Sat16(ai.beamOut[b][s]);
            ai.beamRef16[b][s] = Sat16(ai.beamRef[b][s]);
        }
    }
    AudsBeamEnableInput();
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // Unsigned arithmetic avoids the undefined behaviour of signed overflow.
            ai.beamOut[b][s] = static_cast<i32>(static_cast<u32>(ai.beamOut[b][s]) * 2u);
        }
    }
    AudsBeamOutGainInput();
    AudBeamformVolumeCalc();
}

void AudAIProBeamform(void)
{
    if (AudmGetBeamFormEnable() == 0) {
        return;
    }
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    // With mcseOn set and no beam configured, or no configuration at all, only the microphone
    // level is metered and the beam buffers stay untouched.
    if (apa::Load(AudsGetApaChnManage()->mcseOn) != 0 && (cfg == nullptr || cfg->existBeam == 0)) {
        AudMicVolumeCalc();
        return;
    }
    if (g_beamformInfo.mode == AUD_BF_ALG_ALT_LIB) {
        AudBFProcess(Mics(), Beams());
    } else {
        // No DSP request is made here: the CPU kernel computes the beams.
        AudAIProBeamformCpu();
    }
    AudAiBfPostProcess();
}

// Copies the 32-bit beams to the slots from 0 and the references to those from kSlotRefFirst, each
// under its own switch. Slots of a disabled group keep their contents. The buffer must reach slot
// 19 + beams - 1 when references are on.
void AudAIFillBeamForm(i32 *slots)
{
    if (slots == nullptr) {
        return;
    }
    const AudAIProInfo &ai = Ai();
    const u32 beams = Beams();
    if (AudGetBeamSwitch() != 0) {
        for (u32 b = 0; b < beams; b++) {
            memcpy(slots + static_cast<size_t>(b) * AUD_BF_SAMPLES, ai.beamOut[b], sizeof(ai.beamOut[b]));
        }
    }
    if (AudGetBeamNeedRefData() != 0) {
        for (u32 b = 0; b < beams; b++) {
            memcpy(slots + static_cast<size_t>(kSlotRefFirst + b) * AUD_BF_SAMPLES, ai.beamRef[b],
                   sizeof(ai.beamRef[b]));
        }
    }
}

// High-pass filter: a leaky accumulator whose change per sample is the output, so a constant
// offset fades away. From zero state, a steady input of 1000 gives y = 998.3 and output 998, then
// y = 1993.3 and output 995, shrinking by 0.9967 each sample.
void AudMicIIRFilter(float *state, const i16 *input, i16 *output, u32 count)
{
    const char *missing = state == nullptr ? "pIIRFilterHandle" : input == nullptr ? "pswInput"
                                                              : output == nullptr ? "pswOutput"
                                                                                  : nullptr;
    if (missing != nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            missing);
        return;
    }
    float y = state[0];
    float prev = state[1];
    for (u32 i = 0; i < count; i++) {
        const float x = static_cast<float>(input[i]);
        const float yNew = fmaf(x, 0.9983f, y * 0.9967f);
        const float out = yNew - y;
        output[i] = out >= 32767.0f ? 32767 : (out <= -32768.0f ? -32768 : static_cast<i16>(out));
        prev = y;
        y = yNew;
    }
    // Saved so the next frame continues without a jump. A count of zero leaves both values as they
    // were.
    state[0] = y;
    state[1] = prev;
}

void AudMicVolumeCalc(void)
{
    AudAIProInfo &ai = Ai();
    if (ai.micHpSwitch == 0) {
        return;
    }
    IIRFilterHandle *filter = static_cast<IIRFilterHandle *>(ai.ptMicIIRFilterHandle);
    if (filter == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            "pstAIProInfo->ptMicIIRFilterHandle");
        return;
    }
    // Only microphone 1 is filtered and metered, and its level goes into the entry of beam 0. The
    // filter state carries over between calls, so frames must arrive in order.
    AudMicIIRFilter(filter->state[0], ai.workBuf[AUDIO_INPORT_MIC1], ai.micHpFrame, AUD_BF_SAMPLES);
    (void)AudVolumeCalc(&ai.beamVol[0].vol, ai.micHpFrame, AUD_BF_SAMPLES);
}

}  // extern "C"
