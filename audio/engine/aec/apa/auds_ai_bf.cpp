// Capture beamforming: the CPU kernel or the alternative library, then the
// 16-bit beams with their gains, enables and meters.
#include "auds_ai_bf.h"

#include <math.h>
#include <string.h>

#include "apa_lib.h"
#include "aud_apa_chn.h"
#include "aud_apa_chn_internal.h"
#include "aud_dev_cfg.h"
#include "aud_fence.h"
#include "aud_iir_filter.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "aud_apa.h"
#include "auds_ai_dsp_bf.h"
#include "auds_aitask_state.h"
#include "auds_queue.h"
#include "auds_beamform.h"
#include "auds_volumecalc.h"

namespace {

// Takes a capture frame through beamforming and prepares what the later stages read.
// AudAIProBeamform chooses the alternative library, the DSP path or the CPU kernel for each call,
// and the post-processing derives 16-bit beams with enables, gains and meters. AudAIFillBeamForm
// then copies beams and references into a slot buffer. The microphone meter and the auxiliary
// input's echo stage work beside this on the same capture record. AudInitBeamForm has to run
// first, since the beam and microphone counts come from g_beamformInfo.
constexpr u32 kSlotRefFirst = 19;
constexpr u32 kPlaneStride = 768;

// State of the alternative library. planes serves as input and as output of a call, with rows
// kPlaneStride floats apart of which the first AUD_BF_SAMPLES are used. delay holds a short
// history for each microphone.
struct AltLib {
    u32 tried;
    void *handle;
    float planes[AUD_BF_MAX_MICS][kPlaneStride];
    i32 delay[AUD_BF_MAX_MICS][AUD_BF_ALT_DELAY_BLOCKS][AUD_BF_SAMPLES];
};
AltLib g_alt;

// Dereferences the pointer without a test, so the capture record must exist before anything here
// is called.
AudAIProInfo &Ai()
{
    return *AudAIGetAIProInfoPtr();
}

// Limits the stored count on every read, so a loop over it stays within the arrays.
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

// Returns success without touching the beam flags when beamforming is disabled in the
// configuration. When enabled, it clears g_beamformInfo, starts the CPU side and then tries to get
// a DSP handle.
u32 AudInitBeamForm(void)
{
    AudBeamFormCfg cfg = {};
    const u32 ret = AudmGetBeamFormCfg(&cfg);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]GetBeamFormCfg Failed", __func__);
        return ret;
    }
    AudAIProInfo &ai = Ai();
    // Done before the enable test, so the meters are reset even with beamforming off. Each
    // calculator record is zeroed and its first four bytes then set to the number 5.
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
    // Clears the earlier state, including the function pointers, so AudBfRegDspCallback must
    // follow before dspInit is called.
    memset(&g_beamformInfo, 0, sizeof(g_beamformInfo));
    if (AudBeamformInit(&g_beamformInfo, 0) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "BeamForming Init Failed");
        g_beamformInfo.initialised = 0;
        return 1;
    }
    g_beamformInfo.enable[0] = 1;
    g_beamformInfo.enable[1] = 1;
    g_beamformInfo.initialised = 1;
    (void)AudBfRegDspCallback(BfDspInit, BfDspDel, BfDspProc);
    g_beamformInfo.dspHandle = g_beamformInfo.dspInit();
    // A missing DSP handle is logged but is no init failure, because the CPU side is already set
    // up.
    if (g_beamformInfo.dspHandle == nullptr) {
        AudsDebugLog(AUD_LOG_ERROR, __FILE__, __LINE__, "BF DSP create handle failed.");
    }
    return 0;
}

// Does nothing when the beam switch is off or the fence capability is present. Otherwise it builds
// the pointer tables that AudProDsaBeamform expects, so results land directly in the capture
// record.
void AudAIProBeamformCpu(void)
{
    AudAIProInfo &ai = Ai();
    if (AudGetBeamSwitch() == 0 || AudsGetFenceCap() != 0) {
        return;
    }
    i32 *mics[AUD_BF_MAX_MICS];
    i32 *beams[AUD_BF_MAX_BEAMS];
    i32 *refs[AUD_BF_MAX_BEAMS];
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

// Runs the alternative library on one frame and also delays the microphone input for the later 3A
// stage. Without a handle it returns before either happens.
void AudBFProcess(u32 micCount, u32 beamCount)
{
    AudAIProInfo &ai = Ai();
    const u32 mics = micCount <= AUD_BF_MAX_MICS ? micCount : AUD_BF_MAX_MICS;
    const u32 beams = beamCount <= AUD_BF_MAX_BEAMS ? beamCount : AUD_BF_MAX_BEAMS;
    // Creation is tried once: after a failure the handle stays null and later calls return early.
    // The counts of the first call are the ones the library is created with.
    if (g_alt.tried == 0) {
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
            // Has to read bfInput before the delayed frame replaces it below, so the library works
            // on the current frame.
            g_alt.planes[m][s] = static_cast<float>(ai.bfInput[m][s]);
        }
        // The 3A frame's microphone slots get the frame of three frames ago.
        auto &line = g_alt.delay[m];
        // The newest frame enters at the end, the oldest leaves from the front, and the rest moves
        // up one place. The history starts as zeros, so the first AUD_BF_ALT_DELAY_BLOCKS - 1
        // calls put silence into the microphone slots.
        memcpy(line[AUD_BF_ALT_DELAY_BLOCKS - 1], ai.bfInput[m], sizeof(line[0]));
        memcpy(ai.bfInput[m], line[0], sizeof(line[0]));
        // Source and destination overlap, which memmove permits and memcpy does not.
        memmove(line[0], line[1], sizeof(line[0]) * (AUD_BF_ALT_DELAY_BLOCKS - 1));
    }
    (void)BFProcess(g_alt.handle, g_alt.planes, mics);
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // BFProcess has replaced the input, so the same rows now hold beams. The clamps keep
            // the conversion to i32 in range.
            const float v = g_alt.planes[b][s];
            ai.beamOut[b][s] = v >= 2147483647.0f ? 0x7fffffff
                               : v <= -2147483648.0f ? static_cast<i32>(0x80000000u)
                                                      : static_cast<i32>(v);
        }
    }
}

// The order matters: 16-bit copies are taken first, disabled beams are silenced, the 32-bit beams
// are doubled, and gain comes before metering so that the levels include it.
void AudAiBfPostProcess(void)
{
    AudAIProInfo &ai = Ai();
    const u32 beams = Beams();
    if (beams == 0) {
        return;
    }
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // Limits instead of cutting bits off: 40000 becomes 32767.
            ai.beamOut16[b][s] = Sat16(ai.beamOut[b][s]);
            ai.beamRef16[b][s] = Sat16(ai.beamRef[b][s]);
        }
    }
    AudsBeamEnableInput();
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // Multiplying as unsigned avoids signed overflow, which is undefined; a value beyond
            // the range wraps. The 16-bit beams were taken before and are not doubled.
            ai.beamOut[b][s] = static_cast<i32>(static_cast<u32>(ai.beamOut[b][s]) * 2u);
        }
    }
    AudsBeamOutGainInput();
    AudBeamformVolumeCalc();
}

// With MCSE on and no beam configured beside it, or no configuration at all, only the microphone
// meter is updated. Otherwise the alternative library's mode takes precedence, then a ready DSP
// path, then the CPU kernel, and each of them ends in the post-processing.
void AudAIProBeamform(void)
{
    if (AudmGetBeamFormEnable() == 0) {
        return;
    }
    const AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
    if (apa::Load(AudsGetApaChnManage()->mcseOn) != 0 && (cfg == nullptr || cfg->existBeam == 0)) {
        AudMicVolumeCalc();
        return;
    }
    if (g_beamformInfo.mode == AUD_BF_ALG_ALT_LIB) {
        AudBFProcess(Mics(), Beams());
    } else if (AudAIBfDspPathReady() != 0) {
        AudAIProBeamformDsp(AudGetBeamSwitch());
        AudAiBfPostProcess();
        return;
    } else {
        AudAIProBeamformCpu();
    }
    AudAiBfPostProcess();
}

// Beams start at slot 0 and references at slot 19, each slot being AUD_BF_SAMPLES long: beam 1
// goes to slot 1 and its reference to slot 20. The buffer must reach that far when references are
// switched on. Slots of a part that is switched off are not written.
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

// Removes the constant part of a signal with one feedback step and a difference. From a zero
// state, a steady input of 1000 gives y = 998.3 and output 998, then y = 1993.3 and output 995,
// and so on towards 0. The state carries y between frames, so consecutive frames have to share it.
void AudMicIIRFilter(float *state, const i16 *input, i16 *output, u32 count)
{
    // Picks the name of the first null argument for the trace; null here means that all three are
    // present.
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
    // Both values are stored even for a count of 0, in which case they are the ones just read.
    state[0] = y;
    state[1] = prev;
}

// Meters a high-pass filtered copy of the first microphone, so the working buffer itself is not
// altered. The result goes into the record of beam 0. With micHpSwitch at 0 the meter keeps its
// last value.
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
    AudMicIIRFilter(filter->state[0], ai.workBuf[AUDIO_INPORT_MIC1], ai.micHpFrame, AUD_BF_SAMPLES);
    (void)AudVolumeCalc(&ai.beamVol[0].vol, ai.micHpFrame, AUD_BF_SAMPLES);
}

// A missing configuration leaves the stage off, and auxairesenable is written only when the stage
// is on.
void AudAIAuxApaInit(void)
{
    AudAIAuxApaInfo &aux = Ai().aux;
    const AudAuxCfg *cfg = AudmGetAuxCfgInfo();
    aux.auxapaenable = cfg != nullptr ? cfg->apaenable : 0;
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "Aux ApaEnable%d.", static_cast<int>(aux.auxapaenable));
    if (aux.auxapaenable != 0) {
        const AudDnnCfg *dnn = AudmGetDnnCfgInfo();
        aux.auxairesenable = dnn != nullptr && dnn->support != 0 ? 1 : 0;
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "Aux CpuSupportDnn%d SupportDnn %d.", 1,
                            static_cast<int>(aux.auxairesenable));
    }
}

// Takes a frame from the share port, runs it through the auxiliary library and writes the result
// back into the same buffer. Output is collected in outCarry, because a call may yield more or
// fewer samples than one frame. The frame is left unchanged when the stage is off or no handle can
// be made.
void AudAIProAuxApa(void)
{
    AudAIProInfo &ai = Ai();
    AudAIAuxApaInfo &aux = ai.aux;
    if (apa::Load(aux.auxEnable) == 0 || aux.auxapaenable == 0) {
        return;
    }
    i16 *share = ai.workBuf[AUDIO_INPORT_SHARE];
    for (u32 s = 0; s < AUD_AI_WORK_SAMPLES; s++) {
        aux.input[s] = share[s];
    }
    // The reference: a u32 channel count at byte 4, 16-bit planes of 384
    // from byte 16.
    const u32 want = ai.enAIWorkMode != 0 ? 2u : 1u;
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_REF_DATA_AUX_F, &err, __FILE__, __LINE__);
    u32 refs = 0;
    const i16 *planes = nullptr;
    if (node != nullptr) {
        const u8 *payload = apa::NodeData(node);
        const u32 bytes = apa::NodeBytes(node);
        if (bytes >= 16) {
            memcpy(&refs, payload + 4, sizeof(refs));
            refs = refs > 2 ? 2 : refs;
            // Two channels need 16 + 2 * 384 * 2 = 1552 bytes. A shorter node counts as having no
            // channels, so its planes are not read.
            if (16 + static_cast<u64>(refs) * AUD_AI_WORK_SAMPLES * sizeof(i16) > bytes) {
                refs = 0;
            }
            planes = reinterpret_cast<const i16 *>(payload + 16);
        }
        aux.refRcvCnt++;
    } else {
        aux.refMissCnt++;
        // planes is still null here, so the loop below writes silence whatever this count says.
        refs = aux.chnNum != 0 ? aux.chnNum : want;
    }
    for (u32 r = 0; r < 2; r++) {
        for (u32 s = 0; s < AUD_AI_WORK_SAMPLES; s++) {
            aux.ref[r * kPlaneStride + s] =
                planes != nullptr && r < refs ? static_cast<float>(planes[r * AUD_AI_WORK_SAMPLES + s]) : 0.0f;
        }
    }
    aux.refCvtCnt++;
    if (node != nullptr) {
        // Comes after the copy, because planes points into the node's payload.
        apa::ReturnNode(node);
    }
    static u8 lastDnn = 0xff;
    bool force = false;
    // The handle is made for a fixed channel count, so a change of work mode replaces it. After a
    // failed creation the null handle makes the next call try again.
    if (aux.created != 1 || aux.handle == nullptr || aux.chnNum != want) {
        if (aux.handle != nullptr) {
            (void)AuxDel(aux.handle);
        }
        aux.created = 1;
        aux.chnNum = want;
        aux.handle = AuxCreate(1, want);
        if (aux.handle == nullptr) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "Aux apahandle create failed.");
        }
        force = true;
    }
    if (aux.handle == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AudAuxApaHandleCreate failed", __func__);
        return;
    }
    const u8 dnn = apa::Load(AudsGetApaInfo()->DnnResEnable);
    // A new handle has not been given the setting yet, so it is sent even if the value did not
    // change.
    if (force || dnn != lastDnn) {
        u8 record[2] = {0, dnn};
        (void)AuxControl(aux.handle, 1, record);
        lastDnn = dnn;
    }
    static float out[AUD_AI_AUX_CARRY];
    u32 outCount = 0;
    if (AuxProcess(aux.handle, aux.input, AUD_AI_AUX_MODE, out, &outCount) != 0) {
        aux.failCnt++;
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AuxProcess fail %u", __func__, aux.failCnt);
    } else {
        const u32 room = AUD_AI_AUX_CARRY - aux.outCarryNum;
        // Samples that do not fit the remaining room are dropped, so outCarryNum stays within the
        // array.
        const u32 n = outCount < room ? outCount : room;
        for (u32 i = 0; i < n && i < AUD_AI_AUX_CARRY; i++) {
            aux.outCarry[aux.outCarryNum + i] = static_cast<i16>(out[i]);
        }
        aux.outCarryNum += n;
    }
    if (aux.outCarryNum >= AUD_AI_WORK_SAMPLES) {
        // One frame is written to both halves of the share buffer. With 300 samples carried and
        // 200 added, 384 go out and 116 stay for the next call.
        memcpy(share, aux.outCarry, AUD_AI_WORK_SAMPLES * sizeof(i16));
        memcpy(share + AUD_AI_WORK_SAMPLES, aux.outCarry, AUD_AI_WORK_SAMPLES * sizeof(i16));
        // The remainder moves to the front; the areas can overlap, hence memmove.
        memmove(aux.outCarry, aux.outCarry + AUD_AI_WORK_SAMPLES,
                (aux.outCarryNum - AUD_AI_WORK_SAMPLES) * sizeof(i16));
        aux.outCarryNum -= AUD_AI_WORK_SAMPLES;
    } else {
        // With less than a full frame collected, the port gets silence in both halves and the
        // samples wait in outCarry.
        memset(share, 0, 2 * AUD_AI_WORK_SAMPLES * sizeof(i16));
    }
    ApaComDebugLogInt16(share, AUD_AI_WORK_SAMPLES, "Auxbuf", 0);
}

}  // extern "C"
