/*
 * The message record of the control, capture and playback tasks: the last
 * AUDS_MSG_REC_NUM messages each of them received, newest first, for the
 * debug commands, with one recording switch per engine task.
 *
 * A ring is kept twice over in one array (record i and record i + NUM are
 * always equal), so the NUM records from the head on are the whole ring
 * newest first in one piece, and a new message costs two record writes
 * instead of moving the ring. Each task writes its own ring; AUDCTRL's
 * reset clears any of them, so the writers of a ring take its mutex. The
 * debug commands read without the mutex: every word is an atomic access.
 */
#include <sys/time.h>

#include <mutex>

#include "aud_common.h"
#include "aud_log.h"
#include "auds_ctrl_internal.h"

#define SLAVE_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)

namespace {

constexpr u32 kRecNum = AUDS_MSG_REC_NUM;

struct AudsMsgRing {
    std::mutex writeMutex;             // the owning task's records and AUDCTRL's reset
    u32 head = 0;                      // the newest record; written under writeMutex
    AudsMsgRec rec[2 * kRecNum] = {};  // words written under writeMutex
};

AudsMsgRing g_slaveMsgRec;
AudsMsgRing g_aiTaskMsgRec;
AudsMsgRing g_aoTaskMsgRec;

// Recording switches by engine task id, set under the ring's writeMutex:
// AUDCTRL's is on from the start.
static_assert(AUD_TASK_AUDCTRL == 3, "AUDCTRL's switch is the fourth");
u32 g_msgRecSwitch[AUD_TASK_BUTT] = {0, 0, 0, 1};

// What AUDCTRL does not record: ticks, heartbeats and the stream traffic.
const u32 kExcludeRecMsgCtrl[] = {
    MSG_IIS_TICK,     MSG_SLAVE_HEART_BEAT_TIMER, MSG_HEART_BEAT_TO_SLAVE,
    MSG_RTP_DATA,     MSG_DSP_LIVE_TIMER,         MSG_REMOTE_PKT_LOSS,
    MSG_MOTOR_STATUS, MSG_SYS_DRIVE_REPORT_AO,    MSG_SYS_DRIVE_REPORT_AI,
    MSG_RTCP_STREAM,  MSG_DIAG_GET_STATUS_INFO,   MSG_GET_AUDIO_CAP,
    SAVE_FIR_PARAM,
};

template <typename T> void Put(T *word, T value)
{
    __atomic_store_n(word, value, __ATOMIC_RELAXED);
}

template <typename T> T Get(const T *word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

AudsMsgRing *RingOf(u64 taskId)
{
    switch (taskId) {
        case AUD_TASK_AUDCTRL:
            return &g_slaveMsgRec;
        case AUD_TASK_AUDAI:
            return &g_aiTaskMsgRec;
        case AUD_TASK_AUDAO:
            return &g_aoTaskMsgRec;
        default:
            return nullptr;
    }
}

bool Excluded(u32 taskId, u32 msgId)
{
    if (taskId != AUD_TASK_AUDCTRL) {
        return false;
    }
    for (u32 id : kExcludeRecMsgCtrl) {
        if (id == msgId) {
            return true;
        }
    }
    return false;
}

void WriteRec(AudsMsgRec *rec, const AudsMsgRec &value)
{
    Put(&rec->valid, value.valid);
    Put(&rec->taskId, value.taskId);
    Put(&rec->head.taskId, value.head.taskId);
    Put(&rec->head.msgId, value.head.msgId);
    Put(&rec->head.uwSubMsgID, value.head.uwSubMsgID);
    Put(&rec->head.sdwParam1, value.head.sdwParam1);
    Put(&rec->head.sdwParam2, value.head.sdwParam2);
    Put(&rec->seconds, value.seconds);
    Put(&rec->microseconds, value.microseconds);
}

}  // namespace

extern "C" {

void AudsRecMsg(u32 taskId, const AudioMsg *msg)
{
    if (msg == nullptr) {
        SLAVE_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "msgPtr");
        return;
    }
    AudsMsgRing *ring = RingOf(taskId);
    if (ring == nullptr || AudsCtrlLoad(&g_msgRecSwitch[taskId]) == 0 || msg->taskId == AUD_TASK_AIANDROID ||
        Excluded(taskId, msg->msgId)) {
        return;
    }
    struct timeval now = {};
    (void)AudioGetSystemTimeval(&now);
    AudsMsgRec rec = {};
    rec.valid = 1;
    rec.taskId = taskId;
    rec.head = *msg;
    rec.seconds = now.tv_sec;
    rec.microseconds = now.tv_usec;

    std::lock_guard<std::mutex> lock(ring->writeMutex);
    if (AudsCtrlLoad(&g_msgRecSwitch[taskId]) == 0) {
        return;  // a reset switched it off meanwhile
    }
    const u32 head = (Get(&ring->head) + kRecNum - 1) % kRecNum;
    WriteRec(&ring->rec[head], rec);
    WriteRec(&ring->rec[head + kRecNum], rec);
    __atomic_store_n(&ring->head, head, __ATOMIC_RELEASE);
}

void AudsGetTaskMsgRec(u32 taskId, const AudsMsgRec **ringOut, u32 *countOut)
{
    AudsMsgRing *ring = RingOf(taskId);
    if (ringOut != nullptr) {
        *ringOut = ring != nullptr ? &ring->rec[__atomic_load_n(&ring->head, __ATOMIC_ACQUIRE)] : nullptr;
    }
    if (countOut != nullptr) {
        *countOut = ring != nullptr ? kRecNum : 0;
    }
}

void AudsReadMsgRec(const AudsMsgRec *record, AudsMsgRec *out)
{
    if (record == nullptr || out == nullptr) {
        return;
    }
    out->valid = Get(&record->valid);
    out->taskId = Get(&record->taskId);
    out->head.taskId = Get(&record->head.taskId);
    out->head.msgId = Get(&record->head.msgId);
    out->head.uwSubMsgID = Get(&record->head.uwSubMsgID);
    out->head.sdwParam1 = Get(&record->head.sdwParam1);
    out->head.sdwParam2 = Get(&record->head.sdwParam2);
    out->seconds = Get(&record->seconds);
    out->microseconds = Get(&record->microseconds);
}

u32 AudCtrlResetMsgRec(AudioMsg *msg)
{
    AudsMsgRing *ring = RingOf(msg->sdwParam1);
    if (ring == nullptr) {
        return AUD_ENG_ERR_BAD_VALUE;
    }
    const u32 taskId = static_cast<u32>(msg->sdwParam1);
    std::lock_guard<std::mutex> lock(ring->writeMutex);
    const AudsMsgRec empty = {};
    for (AudsMsgRec &rec : ring->rec) {
        WriteRec(&rec, empty);
    }
    __atomic_store_n(&ring->head, 0u, __ATOMIC_RELEASE);
    AudsCtrlStore(&g_msgRecSwitch[taskId], msg->sdwParam2 != 0 ? 1u : 0u);
    return 0;
}

}  // extern "C"
