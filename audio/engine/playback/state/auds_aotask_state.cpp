/*
 * The playback task's record, its output table and their getters: the
 * words other tasks and the HAL-out threads read (auds_aotask_state.h).
 * Kept apart from the task so the tasks that read the record link it
 * without the frame path.
 */
#include "auds_aotask_state.h"

#include <mutex>

#include "auds_queue.h"

extern "C" {

// Holds the playback task's shared words and gives other threads access to them. Single words of
// the record and the output flags go through the Load and Store helpers, so a reader needs no
// lock; calls that take an output number check it first. Other calls hand out the address of a
// whole structure, and there the caller must keep to the access rules itself. A fixed table maps
// an output to its device queue, and a separate mutex pair serves the ultrasound send buffer.
AudAoInfo g_aoInfo;
AudAoOutPutInfo g_AoOutPutInfo[AUD_AO_OUTPUT_NUM];
AudAoCpuCfg g_stAOCpuCfg;
AudioMsg g_stNewestAoRecMsg;

}  // extern "C"

namespace {

// Starts at zero and is private to this file; other code reaches it through the pointer from
// AudAoGetMicCmdTest.
u32 g_bMicCmdTest;

// The device queue of every output, AUD_AO_NO_QUE where it has none.
constexpr u32 kOutputQue[AUD_AO_OUTPUT_NUM] = {
    Q_AO_OUT_MAINOUT_L_F, Q_AO_OUT_MAINOUT_C_F, Q_AO_OUT_MAINOUT_R_F, Q_AO_OUT_AUXOUT_L_F, Q_AO_OUT_AUXOUT_R_F,
    AUD_AO_NO_QUE, Q_AO_OUT_LOCAL_AUXOUT_F,
    Q_AO_OUT_RCA1_L_F, Q_AO_OUT_RCA1_R_F, Q_AO_OUT_RCA2_L_F, Q_AO_OUT_RCA2_R_F,
    Q_AO_OUT_TRS1_L_F, Q_AO_OUT_TRS1_R_F, Q_AO_OUT_TRS2_L_F, Q_AO_OUT_TRS2_R_F, Q_AO_OUT_TRS3_L_F, Q_AO_OUT_TRS3_R_F,
    Q_AO_OUT_HDMI1_L_F, Q_AO_OUT_HDMI1_R_F, Q_AO_OUT_HDMI2_L_F, Q_AO_OUT_HDMI2_R_F, Q_AO_OUT_HDMI3_L_F,
    Q_AO_OUT_HDMI3_R_F,
    Q_AO_OUT_HEADSET_L_F, Q_AO_OUT_HEADSET_R_F, Q_AO_OUT_USB_SPK_L_F, Q_AO_OUT_USB_SPK_R_F,
    Q_AO_OUT_SPK_L_LOW_F, Q_AO_OUT_SPK_L_HIGH_F, Q_AO_OUT_SPK_R_LOW_F, Q_AO_OUT_SPK_R_HIGH_F,
    Q_AO_OUT_UAC_L_F, Q_AO_OUT_UAC_R_F, Q_AO_OUT_OPS_L_F, Q_AO_OUT_OPS_R_F,
    Q_ANDROID_RECORD_MIC_F, AUD_AO_NO_QUE, AUD_AO_NO_QUE,
    Q_AO_OUT_DOVI_L_F, Q_AO_OUT_DOVI_R_F, Q_AO_OUT_SOFT_SPK_L_F, Q_AO_OUT_SOFT_SPK_R_F,
    Q_AO_OUT_PC_UAC_L_F, Q_AO_OUT_PC_UAC_R_F, AUD_AO_NO_QUE,
    AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE,
    AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE,
    AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE,
    AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE, AUD_AO_NO_QUE,
    AUD_AO_NO_QUE, AUD_AO_NO_QUE,
    Q_ANDROID_SUBMIX_L_F, Q_ANDROID_SUBMIX_R_F, Q_SCO_OUT_L_F,
};

// Acquire pairs with the release in Store: a thread that sees a new value also sees what the
// writer wrote before storing it.
template <typename T>
T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

// T is deduced from both arguments, so the field and the value must have exactly the same type; a
// plain int literal for a u32 field does not compile.
template <typename T>
void Store(T &word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

}  // namespace

// Stops the build if one of these queue numbers moves. It does not check positions: kOutputQue is
// indexed by output number, so its entries must stay in the order of AUD_OUTPUT_EQUIP_E.
static_assert(Q_AO_OUT_MAINOUT_L_F == 330 && Q_AO_OUT_RCA1_L_F == 308 && Q_AO_OUT_SOFT_SPK_R_F == 351 &&
                  Q_ANDROID_RECORD_MIC_F == 11 && Q_SCO_OUT_L_F == 17 && Q_AO_OUT_PC_UAC_L_F == 343,
              "the device queues of the outputs");

extern "C" {

AudAoInfo *AudsAoTaskInfo(void)
{
    return &g_aoInfo;
}

u32 AudAOGetWorkSampleNum(void)
{
    return Load(g_aoInfo.workFormat.sampleNum);
}

// Sample count, rate and frame length are stored one by one. Each is atomic alone, but a reader
// between two stores can see a mix of old and new format.
void AudAOSetWorkSampleNum(u32 n)
{
    Store(g_aoInfo.workFormat.sampleNum, n);
}

u32 AudAOGetWorkSampleRate(void)
{
    return Load(g_aoInfo.workFormat.sampleRate);
}

void AudAOSetWorkSampleRate(u32 index)
{
    Store(g_aoInfo.workFormat.sampleRate, index);
}

u32 AudAOGetWorkFrameLen(void)
{
    return Load(g_aoInfo.workFormat.frameLen);
}

void AudAOSetWorkFrameLen(u32 code)
{
    Store(g_aoInfo.workFormat.frameLen, code);
}

u32 AudAOGetWorkBitPerSample(void)
{
    return Load(g_aoInfo.workFormat.bitPerSample);
}

u32 AudAoGetIs3ACpu(void)
{
    return Load(g_aoInfo.is3ACpu);
}

void AudAoSetIs3ACpu(u32 v)
{
    Store(g_aoInfo.is3ACpu, v);
}

u32 AudAoGetIsCodecCpu(void)
{
    return Load(g_aoInfo.isCodecCpu);
}

void AudAoSetIsCodecCpu(u32 v)
{
    Store(g_aoInfo.isCodecCpu, v);
}

u32 AudAoIsSpkQuiet(void)
{
    return Load(g_aoInfo.aostatusCtrlInfo.bSpkQuiet);
}

u32 AudAoGetProTimes(void)
{
    return Load(g_aoInfo.aoCountInfo.ulAOProTimes);
}

/* Weak: a test of another task may give a count of its own. */
__attribute__((weak)) u32 AudAOGetProCnt(void)
{
    return AudAoGetProTimes();
}

// Hands out the live structure without a lock, so its shared words need __atomic builtins at the
// caller.
AudAoUltraInfo *AudAOGetUltraSoundInfo(void)
{
    return &g_aoInfo.ultraInfo;
}

namespace {
std::mutex g_ultraSendBufLock;
}  // namespace

// Blocks until the mutex is free. It is not recursive, so a thread must not lock twice, and the
// same thread must unlock on every return path.
void AudUltraSendBufLock(void)
{
    g_ultraSendBufLock.lock();
}

void AudUltraSendBufUnlock(void)
{
    g_ultraSendBufLock.unlock();
}

AudAoCpuCfg *AudGetAOCpuCfgPtr(void)
{
    return &g_stAOCpuCfg;
}

u32 AudSetOutputUsed(u32 output, u32 used)
{
    // The bound is 78: output 77 (AUD_OUTPUT_E_SCO_L) is stored, while 78 (AUD_OUTPUT_E_BUTT) is
    // refused before the table is indexed.
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_HAL_RANGE;
    }
    Store(g_AoOutPutInfo[output].bUsed, used);
    return AUD_AO_HAL_OK;
}

u32 AudSetOutputEnable(u32 output, u32 enable)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_HAL_RANGE;
    }
    Store(g_AoOutPutInfo[output].bEnable, enable);
    return AUD_AO_HAL_OK;
}

u32 AudAOGetAOMapbUsed(u32 output)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        // The error shares the return value with the flag, so compare with this code before
        // testing the flag. The setters report a bad output with AUD_AO_HAL_RANGE instead.
        return AUD_AO_ERR_FLAG_RANGE;
    }
    return Load(g_AoOutPutInfo[output].bUsed);
}

u32 AudAOGetAOMapbEnable(u32 output)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_ERR_FLAG_RANGE;
    }
    return Load(g_AoOutPutInfo[output].bEnable);
}

u32 AudAoGetPortDataQueId(u32 output)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return AUD_AO_NO_QUE;
    }
    // Output 7 gives queue 308 and output 35 gives 11, but 36 and the streams 45 to 74 give
    // AUD_AO_NO_QUE, as a bad number does. The table is constant, so a plain read is enough.
    return kOutputQue[output];
}

u32 *AudAoGetMicCmdTest(void)
{
    return &g_bMicCmdTest;
}

}  // extern "C"
