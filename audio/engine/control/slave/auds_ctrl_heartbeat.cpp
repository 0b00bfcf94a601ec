/*
 * The slave control task's heartbeat with the master, the ticks of its
 * timers and the message round-trip delay test.
 *
 * The first master heartbeat starts three timers of the OS timer manager;
 * their callbacks only post a tick from AUDTIMER to AUDCTRL, and the work of
 * each tick runs here on the AUDCTRL thread: the heartbeat to the master and
 * the missed-beat count, the device reports of the capture and playback
 * tasks, and the Android recording and playing checks.
 *
 * The heartbeat record, the Android status words and the delay-test record
 * are written on the AUDCTRL thread only and read elsewhere, so every word
 * is an atomic access.
 */
#include <sys/time.h>

#include <cstring>
#include <initializer_list>

#include "aud_common.h"
#include "aud_log.h"
#include "auds_aitask_state.h"
#include "auds_ctrl_internal.h"
#include "auds_queue.h"
#include "nae_stream.h"
#include "os_thread.h"

#define SLAVE_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)

extern "C" {
AudsDelayTest g_msgDelayTest;
}

namespace {

using TickFn = void (*)(void);

struct AudCtrlTimerRow {
    u32 msgId;
    TickFn fn;
};

constexpr i64 kUsPerSecond = 1000000;

AudsCtrlHeartbeat *Cep()
{
    return &g_stCtrlTaskInfo.heartbeat;
}

void Add(u32 *word)
{
    AudsCtrlStore(word, AudsCtrlLoad(word) + 1);
}

void StoreI64(i64 *word, i64 value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

i64 LoadI64(const i64 *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

// A message without data and with parameter 1 only.
u32 SendPlain(u32 src, u32 dst, u16 msgId, u64 param1)
{
    AudioMsg msg = {};
    msg.msgId = msgId;
    msg.sdwParam1 = param1;
    return AudsTransferMsg(src, dst, &msg, 0);
}

void ClearCep()
{
    AudsCtrlHeartbeat *cep = Cep();
    AudsCtrlStore(&cep->masterSeen, 0);
    AudsCtrlStore(&cep->timersStarted, 0);
    AudsCtrlStore(&cep->missedTicks, 0);
    AudsCtrlStore(&cep->missedLimit, 0);
    AudsCtrlStore(&cep->masterBeats, 0);
    AudsCtrlStore(&cep->beatsSent, 0);
    AudsCtrlStore(&cep->beatSendFails, 0);
    __atomic_store_n(&cep->timeoutAction, static_cast<AudCtrlCepTimeoutFn>(nullptr), __ATOMIC_RELEASE);
}

void StartTimer(OsTmrCallback callback, u32 units, const char *name)
{
    const u32 ret = AudioStartTimer(callback, units);
    if (ret != 0) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]start timer failed, ret[0x%x]", name, ret);
    }
}

void PostTick(u16 msgId, const char *name)
{
    const u32 ret = SendPlain(AUD_TASK_AUDTIMER, AUD_TASK_AUDCTRL, msgId, 0);
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Timer Handle: send msg[0x%x] failed, ret[0x%x] ", name, msgId, ret);
    }
}

/* ---- ticks ---- */

void HeartbeatTick()
{
    AudsCtrlHeartbeat *cep = Cep();
    u32 missed = AudsCtrlLoad(&cep->missedTicks) + 1;
    if (missed > AudsCtrlLoad(&cep->missedLimit)) {
        const AudCtrlCepTimeoutFn action = __atomic_load_n(&cep->timeoutAction, __ATOMIC_ACQUIRE);
        if (action != nullptr) {
            action();
        }
        missed = 0;
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Err. Rcv Cep heartbeat timeout ~!", "AudCtrlProTimerMsg");
    }
    AudsCtrlStore(&cep->missedTicks, missed);
    if (AudsCtrlLoad(&cep->timersStarted) == 0) {
        SLAVE_TRACE(AUD_TRACE_WARNING, "[%s]Failed to connect Audm.", "AudCtrlProTimerMsg");
        return;
    }
    AudioMsg beat = {};
    beat.msgId = MSG_HEART_BEAT_TO_MASTER;
    beat.sdwParam1 = AudsGetLocalCpuID();
    beat.sdwParam2 = 0;
    u32 ret = AudsSendSimpleMsgToAudmCtrl(&beat);
    if (ret == AUD_ENG_OK) {
        Add(&cep->beatsSent);
    } else {
        Add(&cep->beatSendFails);
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Send HeartBeat failed, lRet[0x%x]", "AudCtrlProTimerMsg", ret);
    }
    ret = SendPlain(AUD_TASK_AUDTIMER, AUD_TASK_AUDMONIT, MSG_SLAVE_HEART_BEAT_TIMER, 0);
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Aud Snd Msg To MONIT failed,ret[0x%x]", "AudCtrlProTimerMsg", ret);
    }
}

// The capture report carries the level figures, which the capture task
// gathers and the master raises as events only while level reports are
// switched on: otherwise both would wake for nothing.
void CaptureReportTick()
{
    if (__atomic_load_n(&AudAIGetAIProInfoPtr()->bVolInfoSwitch, __ATOMIC_RELAXED) != 0) {
        const u32 ret = SendPlain(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, MSG_SYS_DRIVE_REPORT_AI, AudsGetLocalCpuID());
        if (ret != AUD_ENG_OK) {
            SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Aud Snd Msg To AI failed,ret[0x%x]", "AudCtrlProTimerMsg", ret);
        }
    }
    AudCheckAndroidRecording();
    AudCheckPrimHalPlaying();
}

void PlaybackReportTick()
{
    const u32 ret = SendPlain(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, MSG_SYS_DRIVE_REPORT_AO, AudsGetLocalCpuID());
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Aud Snd Msg To AO failed,ret[0x%x]", "AudCtrlProTimerMsg", ret);
    }
}

void AioTaskTick()
{
    const u32 cpu = AudsGetLocalCpuID();
    u32 ret = SendPlain(AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, MSG_AIO_TASK_TIME, cpu);
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Aud Snd Msg To AI failed,ret[0x%x]", "AudCtrlProTimerMsg", ret);
    }
    ret = SendPlain(AUD_TASK_AUDTIMER, AUD_TASK_AUDDEC, MSG_DEC_GET_DATA_TIMER, cpu);
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Aud Snd Msg To DEC failed,ret[0x%x]", "AudCtrlProTimerMsg", ret);
    }
}

const AudCtrlTimerRow kTimerMsgPro[] = {
    {MSG_SLAVE_HEART_BEAT_TIMER, HeartbeatTick},
    {MSG_SYS_DRIVE_REPORT_AI, CaptureReportTick},
    {MSG_SYS_DRIVE_REPORT_AO, PlaybackReportTick},
    {MSG_AIO_TASK_TIME, AioTaskTick},
};

// Whether the queue served gets since the last look; seen keeps its count.
// A status that cannot be read is not playing and keeps the old count.
u32 QueueServed(u32 queId, u32 *seen)
{
    AcmStQueStatus status;
    (void)memset(&status, 0, sizeof(status));
    if (AcmQueGetStatus(AudsQueHandlePtr(), &status, queId) != 0) {
        return 0;
    }
    const i32 grown = static_cast<i32>(status.getOk - AudsCtrlLoad(seen));
    AudsCtrlStore(seen, status.getOk);
    return grown > 0 ? 1u : 0u;
}

void NoteTime(i64 *seconds, i64 *microseconds)
{
    struct timeval now = {};
    (void)AudioGetSystemTimeval(&now);
    StoreI64(seconds, now.tv_sec);
    StoreI64(microseconds, now.tv_usec);
}

}  // namespace

extern "C" {

/* ---- heartbeat record ---- */

void AudCtrlCepTimeout(void) {}

u32 AudCtrlCepInit(u32 limit, AudCtrlCepTimeoutFn action)
{
    if (limit == 0) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    ClearCep();
    AudsCtrlStore(&Cep()->missedLimit, limit);
    __atomic_store_n(&Cep()->timeoutAction, action, __ATOMIC_RELEASE);
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]Auds Ctrl Cep Init Success!", __func__);
    return 0;
}

void AudCtrlCepDel(void)
{
    for (OsTmrCallback tick : {AudCtrlSetHeartTimerCallback, AudCtrlReportAIDevInfoTimerCallback,
                               AudCtrlReportAODevInfoTimerCallback}) {
        (void)AudioStopTimer(tick);
    }
    ClearCep();
}

u32 AudCtrlProMasterHeartbeat(AudioMsg *msg)
{
    (void)msg;
    AudsCtrlHeartbeat *cep = Cep();
    AudsCtrlStore(&cep->missedTicks, 0);
    if (AudsCtrlLoad(&cep->masterSeen) == 0) {
        AudsCtrlStore(&cep->masterSeen, 1);
    }
    Add(&cep->masterBeats);
    if (AudsCtrlLoad(&cep->timersStarted) == 0) {
        (void)AudCtrlSetHeartBeatTimer();
        AudsCtrlStore(&cep->timersStarted, 1);
        SLAVE_TRACE(AUD_TRACE_INFO, "[%s]Aud set timer success.", __func__);
        (void)AudCtrlReportAIDevInfoTimer();
        (void)AudCtrlReportAODevInfoTimer();
    }
    return 0;
}

/* ---- timers ---- */

u32 AudCtrlSetHeartBeatTimer(void)
{
    StartTimer(AudCtrlSetHeartTimerCallback, AUDS_HEART_BEAT_TIMER_UNITS, __func__);
    return 0;
}

u32 AudCtrlReportAIDevInfoTimer(void)
{
    StartTimer(AudCtrlReportAIDevInfoTimerCallback, AUDS_AI_DEV_INFO_TIMER_UNITS, __func__);
    return 0;
}

u32 AudCtrlReportAODevInfoTimer(void)
{
    StartTimer(AudCtrlReportAODevInfoTimerCallback, AUDS_AO_DEV_INFO_TIMER_UNITS, __func__);
    return 0;
}

void AudCtrlSetHeartTimerCallback(OsTmrInfo *info)
{
    (void)info;
    PostTick(MSG_SLAVE_HEART_BEAT_TIMER, __func__);
}

void AudCtrlReportAIDevInfoTimerCallback(OsTmrInfo *info)
{
    (void)info;
    PostTick(MSG_SYS_DRIVE_REPORT_AI, __func__);
}

void AudCtrlReportAODevInfoTimerCallback(OsTmrInfo *info)
{
    (void)info;
    PostTick(MSG_SYS_DRIVE_REPORT_AO, __func__);
}

u32 AudCtrlProTimerMsg(AudioMsg *msg)
{
    for (const AudCtrlTimerRow &row : kTimerMsgPro) {
        if (row.msgId == msg->msgId) {
            row.fn();
            return 0;
        }
    }
    SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]error msg, Task[%u] Msg[%u].", __func__, msg->taskId, msg->msgId);
    return AUD_ENG_ERR_BAD_VALUE;
}

/* ---- Android checks ---- */

void AudCheckAndroidRecording(void)
{
    AudsAndroidStatus *status = &g_stCtrlTaskInfo.android;
    const u32 count = NAEGetPrimHalRecordCnt();
    const u32 recording = count != AudsCtrlLoad(&status->recordCntSeen) ? 1u : 0u;
    AudsCtrlStore(&status->recordCntSeen, count);
    if (recording == AudsCtrlLoad(&status->recording)) {
        return;
    }
    AudsCtrlStore(&status->recording, recording);
    if (SendPlain(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_ANDROID_RECORDING, recording) != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Aud Snd android Record status Msg failed", __func__);
    }
}

void AudCheckPrimHalPlaying(void)
{
    AudsAndroidStatus *status = &g_stCtrlTaskInfo.android;
    const u32 cast = QueueServed(Q_AI_CAST_F, &status->castGetCntSeen);
    const u32 android = QueueServed(Q_AI_ANDROID_PLAY_F, &status->androidGetCntSeen);
    if (cast == AudsCtrlLoad(&status->castPlaying) && android == AudsCtrlLoad(&status->androidPlaying)) {
        return;
    }
    AudsCtrlStore(&status->castPlaying, cast);
    AudsCtrlStore(&status->androidPlaying, android);
    const u32 play = (cast != 0 || android != 0) ? 1u : 0u;
    AudsDebugLog(AUD_LOG_INFO, __FILE__, __LINE__, "Aud primhal play status change, playStatus[%d]",
                 static_cast<int>(play));
    if (SendPlain(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_ANDROID_PLAYING, play) != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Aud Snd android play status Msg failed", __func__);
    }
}

/* ---- delay test ---- */

void AudCtrlSendDelayTestMsg(void)
{
    AudsDelayTest *test = &g_msgDelayTest;
    const u32 size = AudsCtrlLoad(&test->dataSize);
    void *block = AudSysMalloc(size);
    if (block == nullptr) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Malloc MSC Mem Failed!", __func__);
        return;
    }
    (void)memset(block, 0, size);
    NoteTime(&test->sendSeconds, &test->sendMicroseconds);
    AudioMsg msg = {};
    msg.msgId = AUDM_MSG_MSC_DELAY_TEST;
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(block));
    msg.sdwParam2 = size;
    const u32 ret = AudsSendDataMsgToAudmCtrl(&msg);
    AudSysFree(block);
    if (ret != AUD_ENG_OK) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Send DELAY_TEST Msg Failed! Ret[0x%x]", __func__, ret);
    }
}

u32 AudCtrlEnableDelayTest(AudioMsg *msg)
{
    AudsDelayTest *test = &g_msgDelayTest;
    AudsCtrlStore(&test->count, 0);
    for (u32 &delay : test->delayUs) {
        AudsCtrlStore(&delay, 0);
    }
    // A size that no message can carry is no size: nothing is sent.
    const u64 units = msg->sdwParam1;
    const u64 bytes = units <= OS_MSG_MAX_DATA_LEN / AUDS_DELAY_TEST_UNIT ? units * AUDS_DELAY_TEST_UNIT : 0;
    AudsCtrlStore(&test->dataSize, static_cast<u32>(bytes));
    AudCtrlSendDelayTestMsg();
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]Delay Test Enable, dataSize=%d * 1024Bits", __func__,
                static_cast<int>(msg->sdwParam1));
    return 0;
}

u32 AudCtrlProDelayTest(AudioMsg *msg)
{
    (void)msg;
    AudsDelayTest *test = &g_msgDelayTest;
    NoteTime(&test->rcvSeconds, &test->rcvMicroseconds);
    const u32 count = AudsCtrlLoad(&test->count);
    if (count >= AUDS_DELAY_TEST_NUM) {
        return 0;
    }
    const i64 roundTrip = (LoadI64(&test->rcvSeconds) - LoadI64(&test->sendSeconds)) * kUsPerSecond +
                          LoadI64(&test->rcvMicroseconds) - LoadI64(&test->sendMicroseconds);
    const u32 delay = static_cast<u32>(roundTrip / 2);
    AudsCtrlStore(&test->delayUs[count], delay);
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]MsgDelay[%d]=%d", __func__, static_cast<int>(count), static_cast<int>(delay));
    (void)OsSleepMs(1);
    AudCtrlSendDelayTestMsg();
    SLAVE_TRACE(AUD_TRACE_INFO, "[%s]msgSndCnt[%d]!", __func__, static_cast<int>(count));
    AudsCtrlStore(&test->count, count + 1);
    return 0;
}

}  // extern "C"
