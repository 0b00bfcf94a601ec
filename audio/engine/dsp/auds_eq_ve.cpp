/*
 * The EQ and voice-enhancement adapters (auds_eq_ve.h): framing of 8 ms
 * frames into the EQ kernel's 10 ms blocks, and the set-up of the playback
 * and microphone VE instances.
 */
#include "auds_eq_ve.h"

#include <stdlib.h>
#include <string.h>

#include "aud_common.h"
#include "aud_engine_result.h"
#include "aud_log.h"
#include "auds_eq_ve_internal.h"
#include "auds_queue.h"
#include "eq.h"
#include "secbnd.h"
#include "ve_api.h"

// Adapts fixed-size audio frames to the EQ and VE kernels. AudEqProcess queues input in the
// handle, runs the EQ on 480-sample blocks and hands back 384-sample frames, with the remainders
// carried over between calls. The VE functions create instances, send their switches, curves and
// filters through VE_Control, and process 8 ms frames directly. Playback passes its own VE pointer
// around, while the microphone path keeps a mono and a stereo instance in g_amVeInfo behind an
// enable switch. The EQ block buffers and the microphone work buffer are static, so neither path
// may run in two tasks at once.
#define EQ_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)
#define EQ_NULL_TRACE(name) EQ_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, (name))

namespace {

constexpr u32 kVeChnStereo = 2;
constexpr u32 kVeChnMono = 1;
// One leading count plus three sections of six coefficients: 1 + 3 * 6 = 19.
constexpr u32 kVeFilterLen = 19;
constexpr u32 kVeCurveLen = 9;
constexpr float kVeDrcTargetLevel = -15.0f;
constexpr float kVeVbBoost = 1.0f;
constexpr float kVeAdaptiveEqGainAo = 0.0f;
constexpr float kVeAdaptiveEqGainAm = 0.3f;
constexpr float kVeDefaultAvgGain = 1.0f;

// Sections of three biquads: the count, then b0, b1, b2, a0, a1, a2 each.
const float afiirFilterVbLp200hz[kVeFilterLen] = {
    3.0f,
    0.00016947402f, 0.000338948041f, 0.00016947402f, 1.0f, -1.99607193f, 0.996749878f,
    9.51424008e-05f, 0.000190284802f, 9.51424008e-05f, 1.0f, -1.99076414f, 0.991144717f,
    1.89311686e-05f, 3.78623372e-05f, 1.89311686e-05f, 1.0f, -1.9878372f, 0.987922192f,
};
// In each section b0, b1 and b2 stand as 1:2:1, which gives a low-pass a double zero at half the
// sample rate. The first section passes DC at a gain of about one (b sum 0.06646, a sum 0.06646),
// the third at about 0.89 (0.00725 / 0.00813). Coefficients of a section therefore have to change
// together.
const float afiirFilterVbHlp2k[kVeFilterLen] = {
    3.0f,
    0.0166144297f, 0.0332288593f, 0.0166144297f, 1.0f, -1.90185988f, 0.968317628f,
    0.00916789938f, 0.0183357988f, 0.00916789938f, 1.0f, -1.87848234f, 0.91515398f,
    0.00181178749f, 0.00362357497f, 0.00181178749f, 1.0f, -1.87693334f, 0.885064781f,
};
const float kAoDirectEqCurve[kVeCurveLen] = {1.0f, 1.0f, 2.0f, 2.0f, 3.0f, -3.0f, -1.0f, 0.0f, 3.0f};
const float kAmDirectEqCurve[kVeCurveLen] = {0.0f, -1.0f, -1.0f, 0.0f, 0.0f, -2.0f, -2.0f, 0.0f, 0.0f};

// The 32-bit blocks of the EQ kernel, shared by every EQ (one task).
i32 m_alEqProInData[AUD_EQ_BLOCK_SAMPLES];
i32 m_alEqProOutData[AUD_EQ_BLOCK_SAMPLES];

// Starts switched off, with unity gain and no instances; AudAmVeInit sets the same state before it
// creates them.
AudAmVeInfo g_amVeInfo = {0, AUD_GAIN_Q13_UNITY, nullptr, nullptr};
// Holds the input copy, so that VE_Process can read from here while it writes to the caller's
// buffer.
i16 g_amVeWorkBuf[AUD_AM_VE_WORK_BYTES / sizeof(i16)];

// Clamps instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768. It serves both the
// band gains and the EQ output samples.
i16 SaturateToI16(i32 value)
{
    return value > INT16_MAX ? INT16_MAX : (value < INT16_MIN ? INT16_MIN : static_cast<i16>(value));
}

// Hands the first 384 samples of the output buffer to out and moves the
// rest to the front; false when the move fails.
bool EqDrainFrame(AudEqHandle *eq, i16 *out)
{
    // outCount must be at least 384 on entry, as both uses in AudEqProcess ensure; with less, the
    // unsigned subtraction below would wrap. With 480 samples queued, 384 go out and 96 move to
    // the front.
    memcpy(out, eq->outBuf, AUD_EQ_FRAME_SAMPLES * sizeof(i16));
    eq->outCount -= AUD_EQ_FRAME_SAMPLES;
    if (eq->outCount != 0 && memmove_s(eq->outBuf, sizeof(eq->outBuf), eq->outBuf + AUD_EQ_FRAME_SAMPLES,
                                       eq->outCount * sizeof(i16)) != EOK) {
        return false;
    }
    return true;
}

// A control block for the switch commands 1..4: TS off, EQ on, VB and DRC off.
u32 VeSetSwitches(void *ve)
{
    u32 sum = 0;
    const u32 commands[] = {VE_CMD_SET_TS_SWITCH, VE_CMD_SET_EQ_SWITCH, VE_CMD_SET_VB_SWITCH,
                            VE_CMD_SET_DRC_SWITCH};
    // A fresh zeroed block for each command keeps anything written by one call out of the next.
    // All four commands are sent even if one fails, and the callers take a non-zero sum as failure
    // without learning which one it was.
    for (u32 command : commands) {
        VE_CTRL_S ctrl = {};
        ctrl.eqSwitch = 1;
        sum += VE_Control(ve, command, &ctrl);
    }
    return sum;
}

// The fixed curve and the adaptive EQ gain, sent after the switches.
void VeSetEq(void *ve, float adaptiveGain, const float *curve)
{
    VE_CTRL_S ctrl = {};
    ctrl.eqScale = adaptiveGain;
    if (VE_Control(ve, VE_CMD_SET_ADAPTIVE_EQ_GAIN, &ctrl) != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Control VE_CMD_SET_ADAPTIVE_EQ_GAIN Failed!", __func__);
    }
    float values[kVeCurveLen];
    // The kernel gets a stack copy and not the constant table, so the pointer in ctrl.array is
    // good only until this function returns.
    memcpy(values, curve, sizeof(values));
    ctrl = VE_CTRL_S{};
    ctrl.array = values;
    if (VE_Control(ve, VE_CMD_SET_DIRECT_EQ_CURVE, &ctrl) != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!", __func__);
    }
}

// Sends one 19-value filter table under the given command, again through a stack copy. table must
// hold kVeFilterLen floats, because that many are copied without a check.
u32 VeSetFilter(void *ve, u32 command, const float *table)
{
    float values[kVeFilterLen];
    memcpy(values, table, sizeof(values));
    VE_CTRL_S ctrl = {};
    ctrl.array = values;
    return VE_Control(ve, command, &ctrl);
}

void *VeCreate(u32 channels)
{
    VE_CREATE_S params = {};
    // No memory is supplied, so unlike the conference AGC there is no separate block to keep and
    // free with the instance.
    params.memAddr = nullptr;
    params.memLen = 0;
    params.channels = channels;
    params.rateCode = VE_RATE_48K;
    params.memMode = 0;
    u32 error = VE_OK;
    void *ve = VE_Create(&params, &error);
    if (ve == nullptr) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Create VE Failed, enErrCode[0x%x]", __func__, error);
    }
    return ve;
}

}  // namespace

AudEqHandle *AudEqCreate(void)
{
    auto *eq = static_cast<AudEqHandle *>(AudSysMalloc(sizeof(AudEqHandle)));
    if (eq == nullptr) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Malloc Memory For EqHandle Failed!", __func__);
        return nullptr;
    }
    // Both sample counts have to start at zero, or AudEqProcess would take leftover memory for
    // queued audio.
    memset(eq, 0, sizeof(*eq));
    const void *token = EQ_Init(EQ_RATE_CODE_48K, 1, AUD_EQ_BLOCK_SAMPLES, &eq->eqState);
    // The returned token is kept only as a number; zero means that the init failed.
    eq->initResult = static_cast<u64>(reinterpret_cast<uintptr_t>(token));
    if (eq->initResult == 0) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]EQ Init Failed!", __func__);
        AudSysFree(eq);
        return nullptr;
    }
    return eq;
}

// Spreads three user gains over the eight bands and adds each to that band's base gain. gains must
// hold three values: bass, mid, treble. baseGain itself is not changed, so repeated calls replace
// the user setting and do not add up.
u32 AudEqSetGain(AudEqHandle *handle, const i16 *gains)
{
    if (handle == nullptr) {
        EQ_NULL_TRACE("pstEqHandle");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (gains == nullptr) {
        EQ_NULL_TRACE("pstEqGain");
        return AUD_ENG_ERR_NULL_PTR;
    }
    const i16 bass = gains[0];
    const i16 mid = gains[1];
    const i16 treble = gains[2];
    EQ_TRACE(AUD_TRACE_INFO, "[%s]GAIN: Bass[%d] Mid[%d] Treble[%d] ", __func__, bass, mid, treble);
    // Bands 0-2 bass, 3-5 mid, 6-7 treble.
    const i16 user[EQ_BAND_NUM] = {bass, bass, bass, mid, mid, mid, treble, treble};
    i16 band[EQ_BAND_NUM];
    for (int i = 0; i < EQ_BAND_NUM; i++) {
        // Added in 32 bits and then clamped: a base of 30000 plus 5000 gives 32767 and not a
        // negative gain.
        band[i] = SaturateToI16(static_cast<i32>(handle->baseGain[i]) + user[i]);
    }
    EQ_TRACE(AUD_TRACE_INFO, "[%s]BAND GAIN: B0[%d] B1[%d] B2[%d] B3[%d] B4[%d] B5[%d] B6[%d] B7[%d] .", __func__,
             band[0], band[1], band[2], band[3], band[4], band[5], band[6], band[7]);
    const u32 ret = EQ_GainCtrol(&handle->eqState, EQ_CMD_SET_BAND_GAINS, band);
    if (ret != 0) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]AO EQ_GainCtrol Failed! lRet[0x%x]", __func__, ret);
        return AUD_ENG_ERR_STEP_3;
    }
    return AUD_ENG_OK;
}

// Queues n input samples and runs at most one kernel block per call. With 384 samples each time,
// the first call returns silence; the second holds 768, processes 480 and leaves 288 in and 96
// out. The next three calls leave 192/192, 96/288 and 0/384, and the sixth only drains, ending at
// 384/0 as after the first. So four blocks serve five frames and silence appears only at the
// start.
u32 AudEqProcess(AudEqHandle *handle, const i16 *in, u32 n, i16 *out)
{
    if (handle == nullptr) {
        EQ_NULL_TRACE("pstEqHandle");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (in == nullptr) {
        EQ_NULL_TRACE("pwInData");
        return AUD_ENG_ERR_NULL_PTR;
    }
    if (out == nullptr) {
        EQ_NULL_TRACE("pwOutData");
        return AUD_ENG_ERR_NULL_PTR;
    }
    AudEqHandle *eq = handle;
    // Compared by subtraction so that a huge n cannot overflow a sum. A refused frame leaves the
    // queue and out untouched.
    if (n > AUD_EQ_BUF_SAMPLES - eq->inCount) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Eq In Data Buf Is Full, Fill In Data Failed!! ulInDataBufLen[%d]", __func__,
                 eq->inCount);
        return AUD_ENG_ERR_PROCESS;
    }
    if (n != 0 && memcpy_s(eq->inBuf + eq->inCount, sizeof(eq->inBuf) - eq->inCount * sizeof(i16), in,
                           n * sizeof(i16)) != EOK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]memcpy_s Failed!", __func__);
    } else {
        // Counted only after a successful copy, so a failed one leaves no invalid samples in the
        // queue.
        eq->inCount += n;
    }

    // A full frame is already waiting, so the kernel is not needed. Draining first also keeps the
    // output queue below 384 samples whenever a new block is added.
    if (eq->outCount >= AUD_EQ_FRAME_SAMPLES) {
        if (!EqDrainFrame(eq, out)) {
            EQ_TRACE(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
            return 1;
        }
        return AUD_ENG_OK;
    }
    // Too little input for a block is not an error: the caller gets a full frame of silence and
    // the samples stay queued.
    if (eq->inCount < AUD_EQ_BLOCK_SAMPLES) {
        memset(out, 0, AUD_EQ_FRAME_SAMPLES * sizeof(i16));
        EQ_TRACE(AUD_TRACE_WARNING, "[%s]No Enough Data For Process! ulInDataBufLen[%d]", __func__, eq->inCount);
        return AUD_ENG_OK;
    }

    // Widened to 32 bits without scaling, so the kernel sees the 16-bit sample values as they are.
    for (u32 i = 0; i < AUD_EQ_BLOCK_SAMPLES; i++) {
        m_alEqProInData[i] = eq->inBuf[i];
    }
    // The block leaves the queue before the kernel runs. If EQ_Process then fails, these samples
    // are dropped and not tried again.
    eq->inCount -= AUD_EQ_BLOCK_SAMPLES;
    if (eq->inCount != 0 && memmove_s(eq->inBuf, sizeof(eq->inBuf), eq->inBuf + AUD_EQ_BLOCK_SAMPLES,
                                      eq->inCount * sizeof(i16)) != EOK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return 1;
    }
    u32 outSamples = 0;
    const u32 ret = EQ_Process(&eq->eqState, AUD_EQ_BLOCK_SAMPLES, m_alEqProInData, m_alEqProOutData, &outSamples);
    if (ret != 0) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]EQ Process Failed! lRet[0x%x]", __func__, ret);
        return AUD_ENG_ERR_STEP_3;
    }
    if (outSamples != AUD_EQ_BLOCK_SAMPLES) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]EQ Process Failed! Bad ulMonoOutSampleNum[0x%x]", __func__, outSamples);
        return AUD_ENG_ERR_STEP_3;
    }
    // outCount < 384 here, so the block fits.
    for (u32 i = 0; i < AUD_EQ_BLOCK_SAMPLES; i++) {
        // The kernel's 32-bit output may exceed the 16-bit range after a boost, so loud peaks are
        // clamped here.
        eq->outBuf[eq->outCount + i] = SaturateToI16(m_alEqProOutData[i]);
    }
    eq->outCount += AUD_EQ_BLOCK_SAMPLES;
    if (!EqDrainFrame(eq, out)) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return 1;
    }
    return AUD_ENG_OK;
}

void AudEqDelete(AudEqHandle *handle)
{
    if (handle != nullptr) {
        AudSysFree(handle);
    }
}

// Creates the stereo playback instance, sends the switches and then the DRC, VB and EQ settings.
// Only a failed creation gives null; a rejected setting is traced and the instance is returned all
// the same. The caller releases it with AudVeDel.
void *AudVeCreate(void)
{
    void *ve = VeCreate(kVeChnStereo);
    if (ve == nullptr) {
        return nullptr;
    }
    if (VeSetSwitches(ve) != 0) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Control VE Failed!", __func__);
    }
    // The DRC and VB settings are loaded even though VeSetSwitches has just turned both functions
    // off.
    VE_CTRL_S ctrl = {};
    ctrl.drcTargetLevel = kVeDrcTargetLevel;
    if (VE_Control(ve, VE_CMD_SET_DRC_TARGET_LEVEL, &ctrl) != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Control VE_CMD_SET_DRC_TARGET_LEVEL Failed!", __func__);
    }
    if (VeSetFilter(ve, VE_CMD_SET_VB_LP_FILTER, afiirFilterVbLp200hz) != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Control VE_CMD_SET_VB_LP_FILTER Failed!", __func__);
    }
    if (VeSetFilter(ve, VE_CMD_SET_VB_HLP_FILTER, afiirFilterVbHlp2k) != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Control VE_CMD_SET_VB_HLP_FILTER Failed!", __func__);
    }
    // Reset so that the DRC target level set above is not sent along with the boost.
    ctrl = VE_CTRL_S{};
    ctrl.vbBoost = kVeVbBoost;
    const u32 ret = VE_Control(ve, VE_CMD_SET_VB_BOOST, &ctrl);
    if (ret != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]VE_CMD_SET_VB_BOOST error. lRet=0X%x\r\n", __func__, ret);
    }
    VeSetEq(ve, kVeAdaptiveEqGainAo, kAoDirectEqCurve);
    return ve;
}

u32 AudVeProcess(void *ve, const i16 *in, u32 n, i16 *out, float *avgGain)
{
    const struct {
        const void *pointer;
        const char *name;
    } args[] = {{ve, "pstVeHandle"}, {in, "pwInData"}, {out, "pwOutData"}, {avgGain, "pfAvgGain"}};
    // Tested in table order, so the trace names the first null argument only.
    for (const auto &arg : args) {
        if (arg.pointer == nullptr) {
            EQ_NULL_TRACE(arg.name);
            return AUD_ENG_ERR_NULL_PTR;
        }
    }
    // VE_Process takes no sample count, so a wrong frame length has to be caught here, before the
    // kernel reads or writes the buffers.
    if (n != VE_FRAME_LEN) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Must be 8ms Sample Num", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    const u32 ret = VE_Process(ve, in, out);
    if (ret != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Ve Pro Failed! lRet[0x%x]", __func__, ret);
        return AUD_ENG_ERR_STEP_3;
    }
    *avgGain = kVeDefaultAvgGain;
    // The gain is extra information: out is already filled, so if the query fails the frame still
    // counts as a success and the caller gets 1.0.
    VE_CTRL_S ctrl = {};
    if (VE_Control(ve, VE_CMD_GET_DRC_AVG_GAIN, &ctrl) == VE_OK) {
        *avgGain = ctrl.drcAvgGain;
    }
    return AUD_ENG_OK;
}

void AudVeDel(void *ve)
{
    if (ve != nullptr) {
        (void)VE_Delete(ve);
    }
}

AudAmVeInfo *AudGetAmVeInfoPtr(void)
{
    return &g_amVeInfo;
}

// Only AUD_AM_VE_CHN_STEREO gives a stereo instance; other values give mono. The microphone
// instance gets the switches, an adaptive EQ gain of 0.3 and its own curve, but no DRC level or VB
// filters. The caller owns the result.
void *AudAmVeCreate(u32 mode)
{
    void *ve = VeCreate(mode == AUD_AM_VE_CHN_STEREO ? kVeChnStereo : kVeChnMono);
    if (ve == nullptr) {
        return nullptr;
    }
    if (VeSetSwitches(ve) != 0) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Control VE Failed!", __func__);
    }
    VeSetEq(ve, kVeAdaptiveEqGainAm, kAmDirectEqCurve);
    return ve;
}

// Leaves the path switched off, so AudAmVeProcess returns without touching its buffer until
// enableAmVE becomes non-zero. Run AudAmVeDel before calling this again, since the instance
// pointers are overwritten.
u32 AudAmVeInit(void)
{
    __atomic_store_n(&g_amVeInfo.enableAmVE, 0u, __ATOMIC_RELAXED);
    g_amVeInfo.amVeDigitGain = AUD_GAIN_Q13_UNITY;
    g_amVeInfo.monoVe = AudAmVeCreate(kVeChnMono);
    g_amVeInfo.stereoVe = AudAmVeCreate(AUD_AM_VE_CHN_STEREO);
    // An instance that was created stays in g_amVeInfo when the other one fails; AudAmVeDel can
    // then release it, because AudVeDel skips null.
    if (g_amVeInfo.monoVe == nullptr || g_amVeInfo.stereoVe == nullptr) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]AM Create VE Failed!", __func__);
        return AUD_ENG_ERR_STEP_3;
    }
    return AUD_ENG_OK;
}

// Applies the digital gain and then VE, with the result written back over buf. While the switch is
// off, or when a check fails before VE_Process, buf keeps its input samples.
void AudAmVeProcess(u32 mode, i16 *buf, u32 n)
{
    if (buf == nullptr) {
        EQ_NULL_TRACE("pwData");
        return;
    }
    if (__atomic_load_n(&g_amVeInfo.enableAmVE, __ATOMIC_RELAXED) == 0) {
        return;
    }
    if (mode > AUD_AM_VE_MODE_STEREO) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]AM VE INVALID PARAM, enAMWorkMode [%d]", __func__, mode);
        return;
    }
    // The copy is limited by the size of the work buffer, so an oversized n ends the call.
    // Widening n to size_t first keeps the byte count from wrapping in 32 bits.
    if (memcpy_s(g_amVeWorkBuf, sizeof(g_amVeWorkBuf), buf, static_cast<size_t>(n) * sizeof(i16)) != EOK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Secure Function Check Failed  !. \r\n", __func__);
        return;
    }
    const bool stereo = mode == AUD_AM_VE_MODE_STEREO;
    // The gain covers one whole frame whatever n is: VE_FRAME_LEN samples for mono and twice that
    // for stereo.
    AudDigitGain(g_amVeWorkBuf, stereo ? 2 * VE_FRAME_LEN : VE_FRAME_LEN, g_amVeInfo.amVeDigitGain);
    const u32 ret = VE_Process(stereo ? g_amVeInfo.stereoVe : g_amVeInfo.monoVe, g_amVeWorkBuf, buf);
    if (ret != VE_OK) {
        EQ_TRACE(AUD_TRACE_ERROR, "[%s]Ve Pro Failed! lRet[0x%x]", __func__, ret);
    }
}

// Clears the pointers after deletion, so a second call has nothing left to delete.
void AudAmVeDel(void)
{
    AudVeDel(g_amVeInfo.monoVe);
    AudVeDel(g_amVeInfo.stereoVe);
    g_amVeInfo.monoVe = nullptr;
    g_amVeInfo.stereoVe = nullptr;
    __atomic_store_n(&g_amVeInfo.enableAmVE, 0u, __ATOMIC_RELAXED);
}
