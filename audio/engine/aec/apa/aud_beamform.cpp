// Beamforming through the DSA kernel and the beam outputs' gain, enable and
// meters in the capture record.
#include "auds_beamform.h"

#include <string.h>

#include <new>

#include "aud_absent_algo.h"
#include "aud_log.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_state.h"
#include "auds_volumecalc.h"

// Turns microphone frames into beam and reference frames, then applies gain, enables and metering
// to the beams. AudBeamformInit copies the configured counts and mode into g_beamformInfo and,
// unless the mode excludes it, sets up the DSA kernel in memory held by that record.
// AudProDsaBeamform takes each frame from integers to floats, through the kernel or a plain copy,
// and back to integers. The last three functions work on the capture record and rely on the beam
// count stored at init.
AudBeamformInfo g_beamformInfo;

namespace {

// Error codes of AudProDsaBeamform: kErrParam for a wrong sample count or a null buffer, kErrSub
// for a kernel call that fails. The set-up functions return a plain 1.
constexpr u32 kErrParam = 0xef001u;
constexpr u32 kErrSub = 0xef003u;
constexpr u32 kDsaFrame = 256;
constexpr u32 kDsaDspBlock = 32;
// An 8 ms frame at 48 kHz has 384 samples, or 1536 bytes as floats, so the limit admits six beams.
constexpr u32 kCopyMax = 9216;  // bytes copied per output set without the kernel

// The kernel's parameter record as this engine hands it.
struct DsaParams {
    u32 rateFlags;  // 48 kHz
    u32 frameLen;
    u32 micNum;
    u32 beamNum;
    u32 dspFlags;
    u32 dspBlock;
    void *mem;
    u32 memSize;
};

// Converting an out-of-range float to an integer is undefined in C++, so both ends are clamped
// first. As a float, 2147483647 rounds up to 2147483648, and the next lower float fits an i32.
// Fractions are cut towards zero: -2.7 becomes -2.
i32 Truncate(float v)
{
    if (v >= 2147483647.0f) {
        return 0x7fffffff;
    }
    if (v <= -2147483648.0f) {
        return static_cast<i32>(0x80000000u);
    }
    return static_cast<i32>(v);
}

i16 Saturate16(i64 v)
{
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

extern "C" {

// Accepts the three functions as a set: if one is null, none is stored and the earlier
// registration stays.
u32 AudBfRegDspCallback(AudBfDspInitFn init, AudBfDspDelFn del, AudBfDspProcFn proc)
{
    if (init == nullptr || del == nullptr || proc == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                            "[%s]Failed to register BF DSP callback, null pointer.", __func__);
        return 1;
    }
    g_beamformInfo.dspInit = init;
    g_beamformInfo.dspDel = del;
    g_beamformInfo.dspProc = proc;
    return 0;
}

// Limits the configured counts to the array sizes before storing them. On failure after the
// allocation the memory is released again, and dsaEnable is set only after every kernel step has
// succeeded.
u32 AudBeamformInit(void *handle, u32 useDsp)
{
    (void)handle;
    AudBeamformInfo &bf = g_beamformInfo;
    AudBeamFormCfg cfg = {};
    if (AudmGetBeamFormCfg(&cfg) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]GetBeamFormCfg Failed", __func__);
        return 1;
    }
    bf.micNum = cfg.micnum <= AUD_BF_MAX_MICS ? cfg.micnum : AUD_BF_MAX_MICS;
    bf.beamNum = cfg.beamout <= AUD_BF_MAX_BEAMS ? cfg.beamout : AUD_BF_MAX_BEAMS;
    bf.mode = cfg.dsamode;
    // Success without a kernel: dsaEnable is not touched, and in the record cleared by
    // AudInitBeamForm it is 0, which selects the copy path.
    if (bf.mode == AUD_BF_MODE_NO_DSA) {
        return 0;
    }
    DsaParams params = {1, kDsaFrame, bf.micNum, bf.beamNum, useDsp != 0 ? 1u : 0u,
                        useDsp != 0 ? kDsaDspBlock : 0u, nullptr, 0};
    const u32 size = ZORIZA_DSA_Size(&params);
    // A size of 0x7fffffff or more is treated like a failed allocation. The block is 32 bytes
    // larger than the kernel asked for, and memSize reports that larger size.
    bf.dsaMem = size < 0x7fffffffu ? new (std::nothrow) u8[static_cast<size_t>(size) + 32]() : nullptr;
    if (bf.dsaMem == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Malloc Mem For Dsa Failed!", __func__);
        return 1;
    }
    params.mem = bf.dsaMem;
    params.memSize = size + 32;
    u32 ret = ZORIZA_DSA_Create(&params);
    const char *fail = nullptr;
    if (ret != 0) {
        fail = "[%s]Create Dsa Failed! ret[0x%x]";
    } else if ((ret = ZORIZA_DSA_Init()) != 0) {
        fail = "[%s]Init Dsa Failed! ret[0x%x]";
    } else if ((ret = ZORIZA_DSA_Check(bf.dsaMem)) != 0) {
        fail = "[%s]Check Dsa Param Failed! ret[0x%x]";
    } else if ((ret = ZORIZA_DSA_SetParams(bf.dsaMem, &params)) != 0) {
        fail = "[%s]Set Dsa Param Failed! ret[0x%x]";
    }
    if (fail != nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, fail, __func__, ret);
        delete[] static_cast<u8 *>(bf.dsaMem);
        bf.dsaMem = nullptr;
        return 1;
    }
    bf.dsaHandle = bf.dsaMem;
    bf.dsaEnable = 1;
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]Dsa Init Ok", __func__);
    return 0;
}

// Checks the sample count and all buffers before it writes anything. A failing kernel call returns
// before the final conversion, so the caller's beam and reference buffers keep their old contents.
u32 AudProDsaBeamform(i32 *const micIn[], i32 *const beamOut[], i32 *const refOut[], u32 samples)
{
    AudBeamformInfo &bf = g_beamformInfo;
    if (samples != AUD_BF_SAMPLES) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                            "[%s]Bad Sample Num, Only Support 48k 8ms, ulSamples[%d]", __func__,
                            static_cast<int>(samples));
        return kErrParam;
    }
    const u32 mics = bf.micNum <= AUD_BF_MAX_MICS ? bf.micNum : AUD_BF_MAX_MICS;
    const u32 beams = bf.beamNum <= AUD_BF_MAX_BEAMS ? bf.beamNum : AUD_BF_MAX_BEAMS;
    for (u32 i = 0; i < mics; i++) {
        if (micIn == nullptr || micIn[i] == nullptr) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid Beam In Data, i[%d]", __func__,
                                static_cast<int>(i));
            return kErrParam;
        }
    }
    for (u32 i = 0; i < beams; i++) {
        if (beamOut == nullptr || refOut == nullptr || beamOut[i] == nullptr || refOut[i] == nullptr) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid Beam Out Data, i[%d]", __func__,
                                static_cast<int>(i));
            return kErrParam;
        }
    }
    for (u32 m = 0; m < mics; m++) {
        for (u32 s = 0; s < samples; s++) {
            bf.in[m][s] = static_cast<float>(micIn[m][s]);
        }
    }
    if (bf.dsaEnable != 0) {
        // The switch call is made just when the requested value differs from the applied one;
        // recording it afterwards keeps the next frame from switching again.
        if (bf.qmfReq != bf.qmfApplied) {
            (void)ZORIZA_DSA_SwitchQMF(bf.dsaHandle);
            bf.qmfApplied = bf.qmfReq;
        }
        u32 ret = ZORIZA_DSA_SetFenceSwitch(bf.dsaHandle, bf.fenceSwitch);
        if (ret != 0) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]SetFenceSwitch Fail[0x%x]!!!", __func__, ret);
            return kErrSub;
        }
        (void)ZORIZA_DSA_SwitchMode(bf.dsaHandle, bf.mode, mics, beams);
        ret = ZORIZA_DSA_Process(bf.dsaHandle, bf.in, bf.beamOut, samples, 0);
        if (ret != 0) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]DSA Process Fail[0x%x]!!!", __func__, ret);
            return kErrSub;
        }
    } else {
        // Without the kernel each beam and reference is a copy of the input.
        const u32 n = beams < mics ? beams : mics;
        // Stops at the smaller of beam and microphone count, so no row is read that was not filled
        // from this frame.
        for (u32 b = 0; b < n && (b + 1) * samples * sizeof(float) <= kCopyMax; b++) {
            memcpy(bf.beamOut[b], bf.in[b], samples * sizeof(float));
            memcpy(bf.refOut[b], bf.in[b], samples * sizeof(float));
        }
    }
    for (u32 b = 0; b < beams; b++) {
        for (u32 s = 0; s < samples; s++) {
            beamOut[b][s] = Truncate(bf.beamOut[b][s]);
            refOut[b][s] = Truncate(bf.refOut[b][s]);
        }
    }
    return 0;
}

void AudsBeamOutGainInput(void)
{
    AudAIProInfo *ai = AudAIGetAIProInfoPtr();
    const u32 beams = g_beamformInfo.beamNum <= AUD_BF_MAX_BEAMS ? g_beamformInfo.beamNum : AUD_BF_MAX_BEAMS;
    // A null capture record ends the loop before its first pass, so nothing is done.
    for (u32 b = 0; ai != nullptr && b < beams; b++) {
        const i64 gain = ai->inPort[b].GainVal;
        for (u32 s = 0; s < AUD_BF_SAMPLES; s++) {
            // The gain has 13 fraction bits, so 8192 leaves a sample unchanged. With 16384, a
            // sample of 20000 becomes 40000 and is limited to 32767. The 64-bit product keeps the
            // multiplication from overflowing.
            ai->beamOut16[b][s] = Saturate16((static_cast<i64>(ai->beamOut16[b][s]) * gain) >> 13);
        }
    }
}

// Silences a disabled beam in both its 16-bit and its 32-bit form; the reference rows are left as
// they are.
void AudsBeamEnableInput(void)
{
    AudAIProInfo *ai = AudAIGetAIProInfoPtr();
    const u32 beams = g_beamformInfo.beamNum <= AUD_BF_MAX_BEAMS ? g_beamformInfo.beamNum : AUD_BF_MAX_BEAMS;
    for (u32 b = 0; ai != nullptr && b < beams; b++) {
        if (ai->inPort[b].bEnable == 0) {
            memset(ai->beamOut16[b], 0, sizeof(ai->beamOut16[b]));
            memset(ai->beamOut[b], 0, sizeof(ai->beamOut[b]));
        }
    }
}

// Meters the 16-bit beams as they stand at the call, so gains and enables have to be applied
// earlier to show in the levels. Level and dBu are then copied out of the calculator's own record.
void AudBeamformVolumeCalc(void)
{
    AudAIProInfo *ai = AudAIGetAIProInfoPtr();
    const u32 beams = g_beamformInfo.beamNum <= AUD_BF_MAX_BEAMS ? g_beamformInfo.beamNum : AUD_BF_MAX_BEAMS;
    for (u32 b = 0; ai != nullptr && b < beams; b++) {
        AudAIBeamVol &v = ai->beamVol[b];
        (void)AudVolumeCalc(&v.vol, ai->beamOut16[b], AUD_BF_SAMPLES);
        v.DBu = v.vol.volDbu;
        v.display = v.vol.volLevel;
    }
}

}  // extern "C"
