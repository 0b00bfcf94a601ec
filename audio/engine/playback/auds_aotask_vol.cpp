/*
 * What other tasks call of the playback task besides its record: the
 * output level statistics that the capture task reports (read on the
 * capture task's thread without a lock, so a value may be one frame old;
 * the words are accessed with __atomic builtins) and the prompt-tone play
 * status that the prompt player reports to the master control task. Kept
 * with the record so that those tasks link them without the frame path.
 */
#include <string.h>

#include "aud_log.h"
#include "aud_msg.h"
#include "auds_aotask_info.h"
#include "auds_aotask_vol.h"

namespace {

constexpr u32 kVolHistory = 80;
constexpr i32 kVolDbuFloor = -44;

/* The output level statistics (26752 bytes). */
struct AoOutputVol {
    u32 current[AUD_AO_OUTPUT_NUM];
    u32 maximum[AUD_AO_OUTPUT_NUM];
    u32 minimum[AUD_AO_OUTPUT_NUM];
    u32 history[AUD_AO_OUTPUT_NUM][kVolHistory];
    u32 windowIndex;  /* advanced by the capture task's level report */
    u32 readCount;
    u32 sum[AUD_AO_OUTPUT_NUM];
    u32 unused[134];
};
static_assert(sizeof(AoOutputVol) == 26752, "output level statistics");
AoOutputVol g_aoOutputVol;

/* The last prompt-tone play status reported. */
u32 g_lastCompoundStatus;

template <typename T>
T Load(const T &word)
{
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}

template <typename T>
void Store(T &word, T value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

void InvalidIndex(const char *func, u32 output)
{
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Invalid Main Out Index, ulMainOutIndex[%d]", func,
                        static_cast<int>(output));
}

}  // namespace

extern "C" {

void AudAoMeterOutput(u32 output, const i16 *samples, u32 count)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return;
    }
    AudVolInfo &meter = g_aoInfo.outVolInfo[output];
    AudVolInfo work = meter;
    work.volLevel = __atomic_load_n(&meter.volLevel, __ATOMIC_RELAXED);
    work.volDbu = __atomic_load_n(&meter.volDbu, __ATOMIC_RELAXED);
    (void)AudVolumeCalc(&work, samples, count);
    meter.frames = work.frames;
    meter.calcTimes = work.calcTimes;
    memcpy(meter.rms, work.rms, sizeof(meter.rms));
    meter.volDb = work.volDb;
    __atomic_store_n(&meter.volDbu, work.volDbu, __ATOMIC_RELEASE);
    __atomic_store_n(&meter.volLevel, work.volLevel, __ATOMIC_RELEASE);
}

void AudsAOVolValueProcess(u32 output, u32 level, i32 dbu)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        return;
    }
    const bool asleep = Load(g_aoInfo.aostatusCtrlInfo.sleepStatus) != 0;
    if (asleep) {
        level = 0;
    }
    u32 v = level;
    if (asleep || level == 0) {
        v = dbu < kVolDbuFloor ? 0u : 1u;
    }
    AoOutputVol &s = g_aoOutputVol;
    const u32 window = Load(s.windowIndex) % kVolHistory;
    Store(s.current[output], level);
    if (Load(s.maximum[output]) < level) {
        Store(s.maximum[output], v);
    }
    if (Load(s.minimum[output]) > level) {
        Store(s.minimum[output], v);
    }
    Store(s.sum[output], Load(s.sum[output]) + v);
    Store(s.history[output][window], Load(s.maximum[output]));
}

u32 AudAoGetMainOutVol(u32 output)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        InvalidIndex(__func__, output);
        return 0;
    }
    const AudVolInfo &meter = g_aoInfo.outVolInfo[output];
    const u32 level = static_cast<u32>(__atomic_load_n(&meter.volLevel, __ATOMIC_ACQUIRE));
    AudsAOVolValueProcess(output, level, __atomic_load_n(&meter.volDbu, __ATOMIC_ACQUIRE));
    Store(g_aoOutputVol.readCount, Load(g_aoOutputVol.readCount) + 1u);
    return level;
}

i32 AudAoGetMainOutVolDbu(u32 output)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        InvalidIndex(__func__, output);
        return 0;
    }
    return __atomic_load_n(&g_aoInfo.outVolInfo[output].volDbu, __ATOMIC_ACQUIRE);
}

void *AudAoGetOutEquipVol(void)
{
    return &g_aoOutputVol;
}

void AudAoSetCompoundPlayStatus(u32 status)
{
    if (status == Load(g_lastCompoundStatus)) {
        return;
    }
    Store(g_lastCompoundStatus, status);
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]Ao Set CompoundPlayStatus[%d] \n", __func__,
                        static_cast<int>(status));
    AudioMsg msg = {};
    msg.msgId = MSG_PLAY_COMPOUND_NOTIFY;
    msg.sdwParam1 = status;
    const u32 ret = AudsTransferMsg2DstCpu(AudMsgMasterCpu(), AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &msg, 0);
    if (ret != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Send Msg  Failed! SrcTsk[0x%x] MsgID[0x%x] ret[0x%x]",
                            __func__, static_cast<u32>(AUD_TASK_AUDCTRL), static_cast<u32>(MSG_PLAY_COMPOUND_NOTIFY),
                            ret);
    }
}

}  // extern "C"
