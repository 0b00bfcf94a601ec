/*
 * The playback processing chain on the main pair (outputs 0 and 2): the
 * noise suppressor with its two-frame blocks, the main-out equalizers, the
 * voice enhancement with the output AGC, the silence statistics, the test
 * signal and the frequency shift; their creation and deletion at the
 * task's start and end; the prompt-speech resources. Task thread only,
 * but for the algorithm lock that the debug commands take too.
 * The output level statistics are in auds_aotask_vol.cpp.
 */
#include <string.h>

#include <mutex>

#include "acm_resample.h"
#include "aud_common.h"
#include "aud_iir_filter.h"
#include "auds_agc.h"
#include "auds_aotask_msg_internal.h"
#include "auds_aotask_vol.h"
#include "auds_eq_ve.h"
#include "auds_queue.h"
#include "auds_sf_data.h"
#include "agc.h"
#include "ans.h"
#include "apa_lib.h"

namespace {

constexpr u32 kAnsChannels = 2;
constexpr u32 kAnsAlign = 16;
// Both frames of a pair sit in one buffer per direction, two left blocks then two right blocks, so
// 480 samples a channel needs 4 * 480 = 1920 entries.
constexpr u32 kAnsMaxSamples = 480;
constexpr u32 kAnsEqOn = 1;
constexpr u32 kAgcInBytes = 1920;
constexpr u32 kAgcStatusCmd = 1;
constexpr float kQ15 = 32768.0f;
// Room for two channels of up to 960 samples, stored as a full left block followed by a full right
// block.
constexpr u32 kVeBufSamples = 2 * 960;
constexpr u32 kPresetBands = 8;
constexpr u32 kEqCmdSetBandGains = 7;
constexpr i16 kSawTop = 15000;
constexpr i16 kFillConstant = 26214;
constexpr u32 kFillSawtooth = 1;
constexpr u32 kFillConstantFlag = 2;
constexpr u32 kShiftSamples = 384;
constexpr u32 kSilentLevel = 2;
constexpr u32 kSilenceFrames = 999;
constexpr u32 kCleanNodes = 3;
// A lasting AGC failure would otherwise log on each frame; the 1st, 1001st and 2001st failures are
// logged.
constexpr u32 kAgcLogEvery = 1000;
constexpr i32 kTtsGainDb = -6;
constexpr u32 kIirType = 2;

/* The fixed curves of the three preset equalizers (dB, 7 bands). */
constexpr float kPresetA[kPresetBands] = {0, 0, 3, 5, 5, 3, -6, 0};
constexpr float kPresetB[kPresetBands] = {-2, -2, -2, 4, 4, 4, 0, 0};
constexpr float kPresetC[kPresetBands] = {-2, -2, -2, 0, 0, 0, 0, 0};

/* Test signal and frequency shift state. */
i16 g_sawValue;
float g_shiftFactor;
void *g_shifter[2];
// Shared by both channels in turn. The upper half carries the samples in and the result out.
float g_shiftBuf[2 * kShiftSamples];

/* Work buffers of the AGC and the voice enhancement. */
i16 g_agcIn[kAgcInBytes / sizeof(i16)];
i16 g_veIn[kVeBufSamples];
i16 g_veOut[kVeBufSamples];
u32 g_agcFailures;

AudAoInfo &Ao()
{
    return g_aoInfo;
}

// Returns the address of the handle field, not the handle, so that callers can both store and
// clear it. The index is not checked and must stay below kEqCount, which has to match the length
// of this table.
void **Eqs(AudAoInfo &ao, u32 index)
{
    void **all[] = {&ao.eqMainL, &ao.eqMainR, &ao.eqPresetA, &ao.eqPresetB, &ao.eqPresetC};
    return all[index];
}
constexpr u32 kEqCount = 5;

// Also runs after a partly failed creation, when some of the five slots hold null. It does not
// take g_algoLock, which covers the noise suppressor, AGC and VE objects but not the equalizers.
void FreeEqs(AudAoInfo &ao)
{
    for (u32 i = 0; i < kEqCount; i++) {
        void **eq = Eqs(ao, i);
        AudEqDelete(static_cast<AudEqHandle *>(*eq));
        *eq = nullptr;
    }
}

void FreeAnsBuffers(AudAoInfo &ao)
{
    AudioMemFree(ao.ansBufA, __FILE__, __LINE__);
    AudioMemFree(ao.ansBufB, __FILE__, __LINE__);
    ao.ansBufA = nullptr;
    ao.ansBufB = nullptr;
}

// Shared check for both copy directions. The limit of 480 keeps the highest index used, 4 * n - 1,
// at 1919. A count of zero passes and simply copies nothing.
bool AnsBlockOk(const char *func, const i16 *left, const i16 *right, u32 n)
{
    if (n > kAnsMaxSamples) {
        AO_ERR("[%s]sampleNum err [%d]", func, static_cast<int>(n));
        return false;
    }
    if (left == nullptr) {
        AO_NULL(func, "dataLPtr");
        return false;
    }
    if (right == nullptr) {
        AO_NULL(func, "dataRPtr");
        return false;
    }
    return true;
}

/* Block h of the pair: the first frame of a pair has an odd frame count. */
u32 AnsBlock()
{
    // Frame count 1 gives block 0, count 2 gives block 1, count 3 gives block 0 again.
    // AudsAoAnsProc relies on this parity: an even count means that both blocks are filled.
    return (AoLoad(Ao().aoCountInfo.ulAOProTimes) - 1u) % 2u;
}

void DelSrc(void *&handle)
{
    if (handle != nullptr) {
        AcmSrc_Del(handle);
        handle = nullptr;
    }
}

// The noise suppression, AGC and VE calls of the frame step and the debug
// commands' control calls on the same objects, one at a time.
std::mutex g_algoLock;

}  // namespace

// Lets code outside this file hold the same mutex as the processing steps. The mutex is not
// recursive: a holder must not call AudsAoAnsProc, AudsAoAgcProc or the delete functions here,
// which lock it themselves. Each lock needs an unlock from the same thread.
void AudsAoAlgoLock(void)
{
    g_algoLock.lock();
}

void AudsAoAlgoUnlock(void)
{
    g_algoLock.unlock();
}

extern "C" {

i16 g_testNumber;
u32 g_bTestSendNumberSound;

/* ---- noise suppression ---- */

u32 AudsAoSetCreateParam(void *bufB, void *bufA, u32 lenA, u32 lenB, u32 mode)
{
    AudAoInfo &ao = Ao();
    ANS_CREATE_PARAM_S param = {};
    param.persistMem = bufA;
    param.persistLen = lenA;
    param.scratchMem = bufB;
    param.scratchLen = lenB;
    param.channels = mode;
    // With caller-owned memory the suppressor works inside bufA and bufB, so both must outlive the
    // handle.
    param.rateCode = ANS_RATE_32K;
    param.memMode = ANS_MEM_CALLER;
    u32 err = 0;
    void *handle = ANS_Create(&param, &err);
    if (handle == nullptr) {
        AO_ERR("[%s]ans handle create failed", __func__);
        return 1;
    }
    // A new suppressor starts switched off; AudsAoAnsProc passes audio through untouched until
    // bEnableANS is set.
    ao.bEnableANS = 0;
    ao.ansHandle = handle;
    ao.ansBufA = bufA;
    ao.ansBufB = bufB;
    return 0;
}

// Needs a created handle in ao.ansHandle. The ansEqSwitch field changes only after the library has
// accepted the setting, so it never claims a state that was refused.
u32 AudsAoAnsSetPara(void)
{
    AudAoInfo &ao = Ao();
    ANS_CTRL_PARAM_S eq = {};
    eq.directEqSwitch = kAnsEqOn;
    if (ANS_Control(ao.ansHandle, ANS_CMD_SET_ANS_EQ, &eq) != ANS_OK) {
        AO_LOG(AUD_LOG_INFO, "ans ANS_CMD_SET_ANS_EQ failed");
        return 1;
    }
    ao.ansEqSwitch = 1;
    return 0;
}

u32 AudsAoAnsInit(void)
{
    AudAoInfo &ao = Ao();
    AO_LOG(AUD_LOG_INFO, "begain ans init");
    u32 lenA = 0;
    u32 lenB = 0;
    if (ANS_GetChanLen(kAnsChannels, ANS_RATE_32K, &lenA, &lenB) != ANS_OK) {
        AO_ERR("[%s]get chan len failed!", __func__);
        return AUD_AO_ERR_PARAM;
    }
    void *bufB = AudioMemAlign(kAnsAlign, lenB, __FILE__, __LINE__);
    void *bufA = AudioMemAlign(kAnsAlign, lenA, __FILE__, __LINE__);
    if (bufA == nullptr || bufB == nullptr) {
        AO_ERR("[%s]irLen/sdLen malloc failed", __func__);
        AudioMemFree(bufA, __FILE__, __LINE__);
        AudioMemFree(bufB, __FILE__, __LINE__);
        return AUD_AO_ERR_NO_MEM;
    }
    // Until this call succeeds the buffers belong to this function, so the failure path frees the
    // local pointers directly.
    if (AudsAoSetCreateParam(bufB, bufA, lenA, lenB, kAnsChannels) != 0) {
        AO_ERR("[%s]Ans Set Create Para failed!", __func__);
        AudioMemFree(bufA, __FILE__, __LINE__);
        AudioMemFree(bufB, __FILE__, __LINE__);
        return 1;
    }
    // From here on ao owns the handle and buffers, so a failure has to undo the fields too. The
    // handle goes first because it lives in those buffers.
    if (AudsAoAnsSetPara() != 0) {
        AO_ERR("[%s]Ans Set Para failed!", __func__);
        (void)ANS_Delete(ao.ansHandle);
        ao.ansHandle = nullptr;
        FreeAnsBuffers(ao);
        return 1;
    }
    AO_INFO("[%s]Create AO Ans Succeed!", __func__);
    return 0;
}

void AudsAoAnsDel(void)
{
    AudAoInfo &ao = Ao();
    {
        std::lock_guard<std::mutex> hold(g_algoLock);
        if (ao.ansHandle != nullptr) {
            (void)ANS_Delete(ao.ansHandle);
        }
        ao.ansHandle = nullptr;
    }
    // Freed after the handle is gone, since the suppressor uses this memory. The lock is no longer
    // needed: with a null handle, nobody who checks it under the lock can reach the buffers
    // through it.
    FreeAnsBuffers(ao);
}

void AudsAoAnsDataIn(const i16 *left, const i16 *right, u32 n)
{
    if (!AnsBlockOk(__func__, left, right, n)) {
        return;
    }
    AudAoInfo &ao = Ao();
    const u32 h = AnsBlock();
    // Layout with n = 480: left blocks at 0 and 480, right blocks at 960 and 1440. Because the
    // offsets are multiples of n, both frames of a pair must have the same length.
    memcpy(&ao.ansIn[h * n], left, n * sizeof(i16));
    memcpy(&ao.ansIn[(2 + h) * n], right, n * sizeof(i16));
}

void AudsAoAnsDataOut(i16 *left, i16 *right, u32 n)
{
    if (!AnsBlockOk(__func__, left, right, n)) {
        return;
    }
    AudAoInfo &ao = Ao();
    const u32 h = AnsBlock();
    memcpy(left, &ao.ansOut[h * n], n * sizeof(i16));
    memcpy(right, &ao.ansOut[(2 + h) * n], n * sizeof(i16));
}

// Runs the suppressor on every second frame over a block of two. Each frame stores its input and
// at once receives the output of the pair before, so the audio comes out two frames late: frame 3
// gets the result of frame 1. It is skipped unless enabled, with the inner speaker on and the
// state in GetSfData at zero.
void AudsAoAnsProc(i16 *left, i16 *right, u32 n)
{
    AudAoInfo &ao = Ao();
    if (ao.ansHandle == nullptr) {
        AO_NULL(__func__, "aoInfoAnsPtr->handle");
        return;
    }
    if (ao.bEnableANS == 0 || ao.aostatusCtrlInfo.EnableInnerSpk == 0 || GetSfData()->state != 0) {
        return;
    }
    if (n > kAnsMaxSamples) {
        AO_ERR("[%s]sampleNum err [%d]", "AudsAoAnsDataIn", static_cast<int>(n));
        return;
    }
    AudsAoAnsDataIn(left, right, n);
    // Must come before ANS_Process below, which overwrites ansOut. On an even frame the second
    // block of the old pair is still to be read here.
    AudsAoAnsDataOut(left, right, n);
    // On an odd count only the first block of the pair is new, so processing waits for the next
    // frame.
    if ((AoLoad(ao.aoCountInfo.ulAOProTimes) & 1u) != 0) {
        return;
    }
    // AvgGain is what AudsAoAgcProc last measured; with the AGC off the suppressor is told unity
    // gain instead of a stale value.
    const float gain = ao.bEnableAoAgc != 0 ? ao.AvgGain : 1.0f;
    // The speaker gain is applied to the stored input, two blocks per channel, so it also holds
    // for the bypass copy below.
    AudDigitGain(&ao.ansIn[0], 2 * n, ao.aoCountInfo.SpkGain);
    AudDigitGain(&ao.ansIn[2 * n], 2 * n, ao.aoCountInfo.SpkGain);
    std::lock_guard<std::mutex> hold(g_algoLock);
    if (ANS_Process(ao.ansHandle, ao.ansIn, ao.ansOut, 2 * n, gain) != ANS_OK) {
        // On failure the gained input becomes the output, which keeps the level and the two-frame
        // delay the same as for processed audio. The 4 * n samples cover both blocks of both
        // channels.
        memcpy(ao.ansOut, ao.ansIn, 4 * n * sizeof(i16));
    }
}

/* ---- equalizers and voice enhancement ---- */

u32 EQ_GainCtrolAdapt(void *eq, u32 bands, const float *gains, i32 count)
{
    if (count < 0) {
        return 0xFFFFFFFFu;
    }
    i16 band[kPresetBands] = {};
    const u32 n = static_cast<u32>(count) < kPresetBands ? static_cast<u32>(count) : kPresetBands;
    for (u32 i = 0; gains != nullptr && i < n; i++) {
        band[i] = static_cast<i16>(gains[i]);
    }
    return EQ_GainCtrol(static_cast<struct EqState *>(eq), bands, band);
}

u32 AudsAoInitVe(void)
{
    AudAoInfo &ao = Ao();
    ao.bEnableVE = 0;
    ao.DrcAvgGain = 1.0f;
    ao.veHandle = AudVeCreate();
    if (ao.veHandle == nullptr) {
        AO_ERR("[%s]Create VE Failed!", __func__);
        // AudsAudAoInitEQ returns at once on this error, so the equalizers it has made are
        // released here.
        FreeEqs(ao);
        return AUD_AO_ERR_SUB;
    }
    AO_INFO("[%s]Create AO VE Success!!!", __func__);
    return 0;
}

u32 AudsAudAoInitEQ(void)
{
    AudAoInfo &ao = Ao();
    ao.bEnableEQ = 0;
    ao.enBass = 0;
    ao.enMid = 0;
    ao.enTreble = 0;
    bool made = true;
    // The loop goes on after a failed creation so that every slot holds either a new handle or
    // null before FreeEqs walks over them.
    for (u32 i = 0; i < kEqCount; i++) {
        *Eqs(ao, i) = AudEqCreate();
        made = made && *Eqs(ao, i) != nullptr;
    }
    if (!made) {
        AO_ERR("[%s]Create AO Eq Failed!", __func__);
        FreeEqs(ao);
        return AUD_AO_ERR_SUB;
    }
    u32 ret = EQ_GainCtrolAdapt(ao.eqPresetA, kEqCmdSetBandGains, kPresetA, kPresetBands);
    if (ret != 0) {
        AO_ERR("[%s]AO EQ_GainCtrol Failed! ret[0x%x]", __func__, ret);
        return AUD_AO_ERR_SUB;
    }
    const float *curves[] = {kPresetB, kPresetC};
    void *eqs[] = {ao.eqPresetB, ao.eqPresetC};
    for (u32 i = 0; i < 2; i++) {
        ret = EQ_GainCtrolAdapt(eqs[i], kEqCmdSetBandGains, curves[i], kPresetBands);
        if (ret != 0) {
            AO_ERR("[%s]AO EQ_GainCtrol Rcv ailed! ret[0x%x]", __func__, ret);
            return AUD_AO_ERR_SUB;
        }
    }
    // Last step, because its failure path frees the equalizers made above.
    ret = AudsAoInitVe();
    if (ret != 0) {
        return ret;
    }
    AO_INFO("[%s]Create AO Eq Success!!!", __func__);
    return 0;
}

void AudAoInitEQFree(AudAoInfo *eqBlock)
{
    // A null argument means the global state block.
    AudAoInfo &ao = eqBlock != nullptr ? *eqBlock : Ao();
    FreeEqs(ao);
    // Only the VE needs the lock, as the frame step and the debug commands use it under the same
    // mutex.
    std::lock_guard<std::mutex> hold(g_algoLock);
    AudVeDel(ao.veHandle);
    ao.veHandle = nullptr;
}

// Filters each main channel in place. The channels have separate handles, and a failure on the
// left is logged without holding back the right.
void AudsAoEqProcess(i16 *left, i16 *right, u32 n)
{
    AudAoInfo &ao = Ao();
    u32 ret = AudEqProcess(static_cast<AudEqHandle *>(ao.eqMainL), left, n, left);
    if (ret != 0) {
        AO_ERR("[%s]LMainOut Eq Process Failed!!! ret[0x%x]", __func__, ret);
    }
    ret = AudEqProcess(static_cast<AudEqHandle *>(ao.eqMainR), right, n, right);
    if (ret != 0) {
        AO_ERR("[%s]RMainOut Eq Process Failed!!! ret[0x%x]", __func__, ret);
    }
}

/* ---- AGC ---- */

u32 AudsAoInitAgc(void)
{
    AudAoInfo &ao = Ao();
    ao.agcCreated = 0;
    // Unlike the suppressor, VE and equalizers, the AGC starts switched on.
    ao.bEnableAoAgc = 1;
    ao.AvgGain = 1.0f;
    // The frame length is handed over at creation, so workFormat must already hold the sample
    // count to be used.
    ao.agcHandle = AudAgcCreate(AUD_AGC_CHN_STEREO, AUD_AGC_RATE_IDX_48K, ao.workFormat.sampleNum, &ao.agcParam);
    if (ao.agcHandle == nullptr) {
        AO_ERR("[%s]AO Create AGC Failed", __func__);
        return AUD_AO_ERR_PARAM;
    }
    ao.agcCreated = 1;
    return 0;
}

void AudsAoAgcDel(void)
{
    AudAoInfo &ao = Ao();
    std::lock_guard<std::mutex> hold(g_algoLock);
    if (ao.agcCreated != 0) {
        AudAgcDelete(static_cast<AgcInstance *>(ao.agcHandle), ao.agcParam);
    }
    ao.agcCreated = 0;
    ao.agcHandle = nullptr;
    ao.agcParam = nullptr;
}

// Works in place on data, which holds n left samples followed by n right ones. A copy in g_agcIn
// serves as input because data receives the output. With n = 480, bytes is 1920 and fills the
// buffer exactly; a longer frame is logged and left unchanged.
void AudsAoAgcProc(i16 *data, u32 bytes, u32 n)
{
    AudAoInfo &ao = Ao();
    if (ao.bEnableAoAgc == 0) {
        return;
    }
    memset(g_agcIn, 0, sizeof(g_agcIn));
    if (data == nullptr || bytes > sizeof(g_agcIn) || 2 * n * sizeof(i16) > sizeof(g_agcIn)) {
        AO_ERR("[%s]Memcpy_s Failed ret[0x%x]", __func__, AUD_AO_ERR_PARAM);
        return;
    }
    memcpy(g_agcIn, data, bytes);
    std::lock_guard<std::mutex> hold(g_algoLock);
    AgcInstance *agc = static_cast<AgcInstance *>(ao.agcHandle);
    const u32 ret = AGC_Process(agc, g_agcIn, 2 * n, data);
    if (ret != 0) {
        if (g_agcFailures++ % kAgcLogEvery == 0) {
            AO_ERR("[%s]AO AGC Pro Fialed! ret = 0x%x", __func__, ret);
        }
        return;
    }
    AgcStatus status = {};
    if (AGC_Control(agc, kAgcStatusCmd, &status) == 0) {
        // The average gain is in Q15, so 16384 becomes 0.5. AudsAoAnsProc uses it on a later pair;
        // if either AGC call fails the previous value stays.
        ao.AvgGain = static_cast<float>(status.averageGain) / kQ15;
    }
}

// Joins both channels into one block, runs the AGC and VE, and splits the result back. With the
// inner speaker off the samples stay as they are.
void AudsAoVeProcess(i16 *left, i16 *right, u32 n)
{
    AudAoInfo &ao = Ao();
    if (ao.aostatusCtrlInfo.EnableInnerSpk == 0) {
        return;
    }
    memset(g_veIn, 0, sizeof(g_veIn));
    if (left == nullptr || right == nullptr || 2 * n > kVeBufSamples) {
        AO_ERR("[%s]memcpy_s ret check Failed!", __func__);
        return;
    }
    memcpy(g_veIn, left, n * sizeof(i16));
    memcpy(&g_veIn[n], right, n * sizeof(i16));
    // lAoAgcFlg places the AGC: 0 before the voice enhancement, 1 after it, any other value leaves
    // it out.
    if (ao.lAoAgcFlg == 0) {
        AudsAoAgcProc(g_veIn, 4 * n, n);
    }
    bool enhanced = false;
    if (ao.bEnableVE != 0 && AoLoad(ao.is3ACpu) != 0 && AoLoad(ao.isCodecCpu) != 0) {
        // Held for the VE call alone. AudsAoAgcProc locks the same mutex, so calling it inside
        // this scope would deadlock.
        std::lock_guard<std::mutex> hold(g_algoLock);
        enhanced = AudVeProcess(ao.veHandle, g_veIn, n, g_veOut, &ao.DrcAvgGain) == 0;
    }
    // When the VE is off or fails its input is passed on, including what an AGC run before it has
    // done.
    if (!enhanced) {
        memcpy(g_veOut, g_veIn, 2 * n * sizeof(i16));
    }
    if (ao.lAoAgcFlg == 1) {
        AudsAoAgcProc(g_veOut, 4 * n, n);
    }
    memcpy(left, g_veOut, n * sizeof(i16));
    memcpy(right, &g_veOut[n], n * sizeof(i16));
}

/* ---- prompt speech ---- */

u32 AudInitTTS(void)
{
    AudAoInfo &ao = Ao();
    ao.ttsSwitch = 0;
    ao.TTSSrcHandle16KTo48K = AcmSrc_Create(1, 1, 5, 20, 2);
    if (ao.TTSSrcHandle16KTo48K == nullptr) {
        AO_ERR("[%s]Create TTS Resample TTSSrcHandle16KTo48K Failed!", __func__);
        return AUD_AO_ERR_PARAM;
    }
    u32 ret = 0;
    ao.TTSSrcHandle2205KTo441K = AcmSrc_Create(1, 2, 4, 20, 2);
    if (ao.TTSSrcHandle2205KTo441K == nullptr) {
        AO_ERR("[%s]Create TTS Resample TTSSrcHandle2205KTo441K Failed!", __func__);
        ret = AUD_AO_ERR_PARAM;
    }
    if (ret == 0) {
        ao.TTSSrcHandle441KTo48K = AcmSrc_Create(1, 4, 5, 10, 2);
        if (ao.TTSSrcHandle441KTo48K == nullptr) {
            AO_ERR("[%s]Create TTS Resample TTSSrcHandle441KTo48K Failed!", __func__);
            ret = AUD_AO_ERR_PARAM;
        }
    }
    if (ret == 0) {
        ao.ttsIirFilter = IIRFilterCreate(kIirType, AUD_AO_WORK_RATE_INDEX);
        if (ao.ttsIirFilter == nullptr) {
            AO_ERR("[%s]Create TTS IIRFilter Failed!", __func__);
            ret = AUD_AO_ERR_ALLOC;
        }
    }
    if (ret == 0) {
        ao.ttsBufSize = AUD_AO_TTS_BUF_BYTES;
        ao.ttsGain = AudioGetGainValQ13(static_cast<float>(kTtsGainDb));
        ao.ttsBuf = static_cast<i16 *>(AudMallocEx(AUD_AO_TTS_BUF_BYTES, __FILE__, __LINE__));
        if (ao.ttsBuf == nullptr) {
            AO_ERR("[%s]malloc mem for tts data buf failed.", __func__);
            ret = AUD_AO_ERR_NO_MEM;
        }
    }
    if (ret != 0) {
        AudDelTTS();
        return ret;
    }
    ao.ttsWord1 = 1;
    ao.ttsWord2 = 1;
    ao.ttsFill = 0;
    ao.ttsWritePos = 0;
    return 0;
}

// Each handle is cleared once released, so this serves for a half-finished AudInitTTS as well as
// at the end, and may be repeated.
void AudDelTTS(void)
{
    AudAoInfo &ao = Ao();
    DelSrc(ao.TTSSrcHandle16KTo48K);
    DelSrc(ao.TTSSrcHandle2205KTo441K);
    DelSrc(ao.TTSSrcHandle441KTo48K);
    if (ao.ttsIirFilter != nullptr) {
        (void)IIRFilterDelete(static_cast<IIRFilterHandle *>(ao.ttsIirFilter));
        ao.ttsIirFilter = nullptr;
    }
    if (ao.ttsBuf != nullptr) {
        AudFreeEx(ao.ttsBuf, __FILE__, __LINE__);
        ao.ttsBuf = nullptr;
    }
    ao.ttsFill = 0;
    ao.ttsWritePos = 0;
}

/* ---- test signal and frequency shift ---- */

void AudAoFillTestData(i16 *left, i16 *right, u32 n)
{
    if (left == nullptr) {
        AO_NULL(__func__, "mainOutLPtr");
        return;
    }
    if (right == nullptr) {
        AO_NULL(__func__, "mainOutRPtr");
        return;
    }
    if (g_bTestSendNumberSound != 0) {
        for (u32 i = 0; i < n; i++) {
            left[i] = g_testNumber;
            right[i] = g_testNumber;
        }
    }
    // Runs after the fixed-number fill, so a sawtooth or constant set here replaces it; other flag
    // values keep what is in the buffers.
    switch (Ao().aostatusCtrlInfo.ulFillFlag) {
    case kFillSawtooth:
        for (u32 i = 0; i < n; i++) {
            left[i] = g_sawValue;
            right[i] = g_sawValue;
            // The value rises by one per sample and jumps from 15000 to -15000, a period of 30001
            // samples. It is kept between calls so the ramp has no break at frame borders.
            g_sawValue = g_sawValue >= kSawTop ? static_cast<i16>(-kSawTop) : static_cast<i16>(g_sawValue + 1);
        }
        break;
    case kFillConstantFlag:
        for (u32 i = 0; i < n; i++) {
            left[i] = kFillConstant;
            right[i] = kFillConstant;
        }
        break;
    default:
        break;
    }
}

// The factor is given in thousandths: 1500 sets 1.5.
void AudAoSetSf(i32 milli)
{
    g_shiftFactor = static_cast<float>(milli) / 1000.0f;
}

float AudAoGetSf(void)
{
    return g_shiftFactor;
}

// Always handles 384 samples per channel, so a non-null pointer must have that many behind it.
// Each channel has its own shifter, created on first use; a null channel is skipped.
void AudAoFreqShift(i16 *left, i16 *right)
{
    i16 *channels[2] = {left, right};
    for (u32 c = 0; c < 2; c++) {
        i16 *samples = channels[c];
        if (samples == nullptr) {
            continue;
        }
        if (g_shifter[c] == nullptr) {
            g_shifter[c] = FsShifCreate();
        }
        for (u32 i = 0; i < kShiftSamples; i++) {
            g_shiftBuf[kShiftSamples + i] = static_cast<float>(samples[i]);
        }
        FsShifProcess(g_shifter[c], g_shiftBuf, g_shiftFactor);
        for (u32 i = 0; i < kShiftSamples; i++) {
            const float v = g_shiftBuf[kShiftSamples + i];
            // Casting NaN or a value outside the i32 range is undefined, so these become 0. The
            // test v != v is true only for NaN, and 2147483647.0f rounds up to 2 to the power 31,
            // the first value that does not fit.
            const i32 t = (v >= 2147483647.0f || v <= -2147483648.0f || v != v) ? 0 : static_cast<i32>(v);
            samples[i] = static_cast<i16>(static_cast<u16>(static_cast<u32>(t) & 0xFFFFu));
        }
    }
}

/* ---- silence statistics ---- */

void AudAoCleanAoData(void)
{
    AudAoInfo &ao = Ao();
    // True from the 1000th silent frame in a row, about 10 seconds at 10 ms a frame, if either
    // queue holds three or more nodes. The silence count is not reset here, so during a longer
    // silence the lists are cleared again whenever a queue fills up.
    if (ao.aoCountInfo.SilenceCnt > kSilenceFrames &&
        (AudAoGetQueNode(Q_AO_OUT_RCA1_L_F) >= kCleanNodes || AudAoGetQueNode(Q_AO_OUT_TRS1_L_F) >= kCleanNodes)) {
        ao.aoCountInfo.CleanAoDataCnt++;
        (void)AudAoResetOutputList();
    }
}

void AudAoMainOutSilenceProcess(AudAoOutData *aoOutData, u32 n)
{
    if (aoOutData == nullptr) {
        return;
    }
    i16 *left = aoOutData->outDataPtr[AUD_OUTPUT_E_MAINOUT_L];
    i16 *right = aoOutData->outDataPtr[AUD_OUTPUT_E_MAINOUT_R];
    if (left == nullptr || right == nullptr) {
        return;
    }
    AudAoInfo &ao = Ao();
    AudAoMeterOutput(AUD_OUTPUT_E_MAINOUT_L, left, n);
    AudAoMeterOutput(AUD_OUTPUT_E_MAINOUT_R, right, n);
    // Levels 0 and 1 count as silent, and both channels must be silent. The cast turns a negative
    // level into a huge number, which counts as sound. One frame with sound restarts the count.
    if (static_cast<u32>(ao.outVolInfo[AUD_OUTPUT_E_MAINOUT_L].volLevel) < kSilentLevel &&
        static_cast<u32>(ao.outVolInfo[AUD_OUTPUT_E_MAINOUT_R].volLevel) < kSilentLevel) {
        ao.aoCountInfo.SilenceCnt++;
        AudAoCleanAoData();
    } else {
        ao.aoCountInfo.SilenceCnt = 0;
    }
}

}  // extern "C"
