/*
 * The OS layer as the engine tasks reach it: semaphores, the private
 * message queues as JVQV_q_* calls, clocks and sleeps, and the send to the
 * ssh debug client.
 */
#include <errno.h>
#include <sched.h>

#include <cstring>

#include "jvqv_internal.h"
#include "os_thread.h"
#include "os_time.h"

namespace {
constexpr u32 kQueueExtra = 1024;
constexpr int kSemSpins = 32;
}

extern "C" {

int JvqvSemCreate(OsSem *sem, int shared, u32 value)
{
    return OsSemInit(sem, shared, value);
}

void JVQV_sm_p(OsSem *sem)
{
    if (sem == nullptr) {
        return;
    }
    // The engine's semaphores guard short sections: a few tries before
    // sleeping spare most of the sleeps and the wake-ups they cost.
    for (int i = 0; i < kSemSpins; i++) {
        if (OsSemTryWait(sem) == 0) {
            return;
        }
        sched_yield();
    }
    (void)OsSemWait(sem);
}

void JVQV_sm_v(OsSem *sem)
{
    if (sem != nullptr) {
        (void)OsSemPost(sem);
    }
}

void JVQV_sm_delete(OsSem *sem)
{
    if (sem != nullptr) {
        (void)OsSemDestroy(sem);
    }
}

u32 JVQV_sm_p_timeout(OsSem *sem, u32 timeoutMs)
{
    if (sem == nullptr) {
        return 0;
    }
    return OsSemWaitTimeOut(sem, timeoutMs) == 0 ? 1 : 0;
}

u32 JVQV_q_create(const char *name, u32 unused1, u32 *queueId, u32 unused2, u32 size)
{
    (void)unused1;
    (void)unused2;
    if (queueId == nullptr) {
        JVQV_NULL_REPORT("pulQueueID");
        return JVQV_ERR;
    }
    if (size > JVQV_INVALID_U32 - kQueueExtra ||
        NuviVideoQueueMsgCreate(name, size + kQueueExtra, queueId) != JVQV_OK) {
        JVQV_ERR_TRACE("Create Queue: %s Failed! Error No.: %d", name != nullptr ? name : "", errno);
        *queueId = 0;
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_q_send(u32 queueId, const void *record, u32 len, u32 unused)
{
    (void)unused;
    if (record == nullptr) {
        JVQV_ERR_TRACE("Param pBufferAddr is NULL Qid(%d)", static_cast<int>(queueId));
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    std::memcpy(&msg, record, sizeof(msg));
    if (NuviVideoQueueMsgSend(&msg, queueId) != JVQV_OK) {
        JVQV_ERR_TRACE("Send Queue: %d Failed! Error No.: %u,  ulBufferSize = %d", static_cast<int>(queueId),
                       static_cast<u32>(errno), static_cast<int>(len));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_q_urgent(u32 queueId, const void *record, u32 len)
{
    if (record == nullptr) {
        JVQV_ERR_TRACE("Param pBufferAddr is NULL Qid(%d)", static_cast<int>(queueId));
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    std::memcpy(&msg, record, sizeof(msg));
    if (NuviVideoQueueMsgSendFront(&msg, queueId) != JVQV_OK) {
        JVQV_ERR_TRACE("Send Queue: %d Failed! Error No.: %u,  ulBufferSize = %d", static_cast<int>(queueId),
                       static_cast<u32>(errno), static_cast<int>(len));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_q_receive(u32 queueId, u32 unused, void *record, u32 len)
{
    (void)unused;
    if (record == nullptr) {
        JVQV_ERR_TRACE("Param pBufferAddr is NULL Qid(%d)", static_cast<int>(queueId));
        return 0;
    }
    JVQV_S_MESSAGE msg;
    if (NuviVideoQueueMsgRecv(queueId, NUVI_VIDEO_QUEUE_NO_WAIT, &msg) != JVQV_OK) {
        return 0;
    }
    std::memcpy(record, &msg, len < sizeof(msg) ? len : sizeof(msg));
    return len;
}

u32 JVQV_q_Delete(u32 queueId)
{
    const u32 ret = NuviVideoQueueMsgDelete(queueId);
    if (ret != JVQV_OK) {
        JVQV_ERR_TRACE("Delete QueueID(%d) Failed(%u) errno(%d) !\n", static_cast<int>(queueId), ret, errno);
    }
    return ret;
}

u32 JVQV_GetSysTimeEx(JVQV_S_SYSTIME *time)
{
    if (time == nullptr) {
        return JVQV_ERR;
    }
    OsTimeEx now;
    OsGetTimeEx(&now);
    auto clamp = [](i32 v) { return v < 0 ? 0 : v; };
    time->year = static_cast<u16>(clamp(now.year + 1900));
    time->month = static_cast<u8>(clamp(now.month + 1));
    time->day = static_cast<u8>(clamp(now.day));
    time->hour = static_cast<u8>(clamp(now.hour));
    time->minute = static_cast<u8>(clamp(now.minute));
    time->second = static_cast<u8>(clamp(now.second));
    time->millisecond = static_cast<u16>(clamp(now.millisecond));
    return JVQV_OK;
}

u32 JVQV_CLK_getltime(void)
{
    return OsGetSysRunTime();
}

u64 JvqvGetSystemTime(void)
{
    return OsGetSystemTime();
}

void JVQV_SleepUS(u32 us)
{
    (void)OsUSleep(us);
}

void JVQV_SleepS(u32 s)
{
    (void)OsSleep(s);
}

void JVQV_DebugSendToClient(u32 shellId, u32 connId, const char *text, i32 len)
{
    if (text == nullptr || len < 1) {
        JVQV_ERR_TRACE("send len <= 0 , send failed!");
        return;
    }
    NuviVideoLogSshSend(shellId, connId, text, len);
}

void JvqvSshServerStart(void)
{
}

}  // extern "C"
