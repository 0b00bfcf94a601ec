/*
 * Synchronous request and response. The answer is not queued: it is stored
 * in the response slot of the requester's task record, where the waiting
 * thread finds it, and it belongs to that thread until it frees it.
 *
 * The requester arms its slot (status 1, awaited message id) under its
 * response mutex, releases it, queues the request and then waits on the
 * response condition. The answering side takes the registry lock and then
 * the requester's response mutex, in bounded timed tries, so the lock order
 * stays registry lock, then one response mutex, and no answer waits forever.
 *
 * The slot of a record, under its response mutex: idle (no request), waiting
 * (armed; respWaiting is set until the requester leaves its wait), stored (an
 * answer in respBlock; a length comes with its data).
 *
 * Every request gets a sequence number of its own in its header, and the
 * answer brings it back: a slot takes only the answer of the request it
 * waits for, never a late answer to an earlier request of the same id.
 */
#include <assert.h>
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <time.h>

#include "msg_internal.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

#define MSG_WAIT_CHUNK_MS 4000000u /* one condition wait, so microseconds fit 32 bits */

/* ---- sequence numbers ---- */

static u32 g_synSeq; /* atomic; the last number handed out */

/* The next request's number; 0 is never used, so a block nobody stamped
 * matches no request. */
static u32 NextSynSeq(void)
{
    u32 seq;
    do {
        seq = __atomic_add_fetch(&g_synSeq, 1u, __ATOMIC_RELAXED);
    } while (seq == 0);
    return seq;
}

static void SetSynSeq(TagMsgBlock *block, u32 seq)
{
    (void)memcpy_s(block->reserved + OS_MSG_SYN_SEQ_OFFSET, sizeof(seq), &seq, sizeof(seq));
}

static u32 SynSeq(const TagMsgBlock *block)
{
    u32 seq = 0;
    (void)memcpy_s(&seq, sizeof(seq), block->reserved + OS_MSG_SYN_SEQ_OFFSET, sizeof(seq));
    return seq;
}

/* The answer is the one the slot waits for; under the response mutex. */
static int AnswersAwaited(const SimpleMsgQueue *record, const TagMsgBlock *block)
{
    return block->msgId == record->expectedMsgId && SynSeq(block) == record->expectedSeq;
}

/* The slot's states agree; the caller holds the record's response mutex. */
static void AssertSlot(const SimpleMsgQueue *record)
{
    assert(record->enRespStatus == MSG_RESP_IDLE || record->enRespStatus == MSG_RESP_WAIT ||
           record->enRespStatus == MSG_RESP_STORED);
    assert(record->enRespStatus != MSG_RESP_WAIT || record->respWaiting);
    assert(record->enRespStatus != MSG_RESP_STORED || record->respBlock.dataLen == 0 ||
           record->respBlock.data != NULL);
    (void)record;
}

static u32 RespStatus(SimpleMsgQueue *record)
{
    return __atomic_load_n(&record->enRespStatus, __ATOMIC_ACQUIRE);
}

/* Written under respMutex, atomic for the requester's spin. */
static void SetRespStatus(SimpleMsgQueue *record, u32 status)
{
    __atomic_store_n(&record->enRespStatus, status, __ATOMIC_RELEASE);
}

/* Answers often come within microseconds: the requester looks for a while
 * before it sleeps on the condition, so that the answering side needs no
 * wake-up. The look lasts about twice as long as the last answer took when
 * that came soon (up to a cap) and shrinks back when answers come late.
 * While it looks it gives its processor away now and then: the answering
 * task may be waiting for this very processor (one processor for both, or
 * more ready threads than processors). When the processor comes straight
 * back nobody was waiting for it, the answering task runs elsewhere, and a
 * give-away only delays the requester: it then looks without giving the
 * processor away for its next MSG_RESP_SPIN_ALONE requests, and tries again. */
#define MSG_RESP_SPIN_NS 2000L
#define MSG_RESP_SPIN_MAX_NS 60000L
#define MSG_RESP_SPIN_CHECK 8
#define MSG_RESP_YIELD_RAN_NS 2000L /* a give-away that took longer let another thread run */
#define MSG_RESP_SPIN_ALONE 64u

/* Spin time of the requester on this thread. */
static __thread long g_respSpinNs = MSG_RESP_SPIN_NS;
/* Requests of this thread left whose look keeps the processor. */
static __thread u32 g_respSpinAlone = 0;

static void SpinForAnswer(SimpleMsgQueue *record, const struct timespec *start)
{
    const long limit = g_respSpinNs;
    int giveAway = g_respSpinAlone == 0;
    if (!giveAway) {
        g_respSpinAlone--;
    }
    for (int i = 1;; ++i) {
        if (RespStatus(record) != MSG_RESP_WAIT || __atomic_load_n(&record->state, __ATOMIC_ACQUIRE) != 1) {
            return;
        }
        CPU_RELAX();
        if (i % MSG_RESP_SPIN_CHECK == 0) {
            const long spent = MsgElapsedNs(start);
            if (spent > limit) {
                return;
            }
            if (giveAway) {
                (void)sched_yield();
                if (MsgElapsedNs(start) - spent < MSG_RESP_YIELD_RAN_NS) {
                    giveAway = 0;
                    g_respSpinAlone = MSG_RESP_SPIN_ALONE;
                }
            }
        }
    }
}

/* The answer came waited ns after the wait began. */
static void AdaptRespSpin(long waited)
{
    if (waited < MSG_RESP_SPIN_MAX_NS) {
        long want = 2 * waited;
        g_respSpinNs = want < MSG_RESP_SPIN_NS ? MSG_RESP_SPIN_NS : want > MSG_RESP_SPIN_MAX_NS ? MSG_RESP_SPIN_MAX_NS : want;
    } else {
        long less = g_respSpinNs / 2;
        g_respSpinNs = less < MSG_RESP_SPIN_NS ? MSG_RESP_SPIN_NS : less;
    }
}

/* Arms the slot for one request: a task has one request outstanding, and a
 * stored answer must be freed before the next request. */
static u32 BeginWait(SimpleMsgQueue *record, const TagMsgBlock *request)
{
    assert(MsgRegistryHeld()); /* no removal between the lookup and arming */
    OsMutexLock(&record->respMutex);
    AssertSlot(record);
    if (record->enRespStatus != MSG_RESP_IDLE || record->respWaiting) {
        u32 status = record->enRespStatus;
        OsMutexUnLock(&record->respMutex);
        MSG_ERR("resp buffer wrong stat[%u].\r\n", status);
        return OS_MSG_ERR_RESP_STATE;
    }
    record->expectedMsgId = request->msgId;
    record->expectedSeq = SynSeq(request);
    assert(record->expectedSeq != 0); /* stamped by MsgSynSend */
    SetRespStatus(record, MSG_RESP_WAIT);
    record->respWaiting = 1;
    OsMutexUnLock(&record->respMutex);
    return OS_MSG_OK;
}

/* The request could not be handed on: disarms the slot armed by BeginWait. */
static void AbortWait(SimpleMsgQueue *record)
{
    OsMutexLock(&record->respMutex);
    assert(record->respWaiting);
    AssertSlot(record);
    if (record->enRespStatus == MSG_RESP_WAIT) {
        SetRespStatus(record, MSG_RESP_IDLE);
    }
    record->respWaiting = 0;
    OsMutexUnLock(&record->respMutex);
}

/* Waits for the armed slot; on 0 *response points at the stored answer. */
static u32 SimpleMsgWaitSynRespEnd(SimpleMsgQueue *record, TagMsgBlock **response, u32 timeoutMs)
{
    u32 total = timeoutMs == 0 ? OS_MSG_DEFAULT_SYN_TIMEOUT_MS : timeoutMs;
    u32 remaining = total;
    u32 start = OsGetSysRunTime();
    int timedOut = 0;
    int lastRet = 0;
    struct timespec began;
    (void)clock_gettime(CLOCK_MONOTONIC, &began);
    SpinForAnswer(record, &began);
    OsMutexLock(&record->respMutex);
    assert(record->respWaiting); /* armed by this thread; only this thread clears it */
    while (record->enRespStatus == MSG_RESP_WAIT && __atomic_load_n(&record->state, __ATOMIC_ACQUIRE) == 1) {
        u32 chunk = remaining > MSG_WAIT_CHUNK_MS ? MSG_WAIT_CHUNK_MS : remaining;
        lastRet = OsPthreadCondTimedWaitClock(&record->respCond, &record->respMutex.mutex, chunk * 1000u);
        u32 elapsed = OsGetSysRunTime() - start;
        if (elapsed >= total) {
            MSG_DBG("pthread cond wait was interrupt. lRet=%d, errno=%d, waittime = %d, enRespStatus = %d.\r\n",
                    lastRet, errno, 0, (int)record->enRespStatus);
            timedOut = 1;
            break;
        }
        remaining = total - elapsed;
        MSG_DBG("pthread cond wait was interrupt. lRet=%d, errno=%d, waittime = %d, enRespStatus = %d.\r\n",
                lastRet, errno, (int)remaining, (int)record->enRespStatus);
        if (lastRet != 0 && lastRet != ETIMEDOUT) {
            break;
        }
    }
    AssertSlot(record);
    u32 ret = OS_MSG_OK;
    if (record->enRespStatus == MSG_RESP_STORED) {
        *response = &record->respBlock;
        AdaptRespSpin(MsgElapsedNs(&began));
    } else {
        MSG_ERR("pthread cond wait error. lRet=%d, errno=%d.\r\n", lastRet, errno);
        SetRespStatus(record, MSG_RESP_IDLE);
        ret = timedOut ? OS_MSG_ERR_TIMEOUT : OS_MSG_ERR_WAIT;
    }
    record->respWaiting = 0;
    OsMutexUnLock(&record->respMutex);
    return ret;
}

/* Arms the requester's own record for msgId. Returns with the registry lock
 * held, so that no removal comes between arming and queueing the request;
 * the caller releases it once the request is handed on. */
static u32 ArmRequester(const TagMsgBlock *request, SimpleMsgQueue **record)
{
    MsgRegistryLock();
    u32 ret = SimpleMsgGetQueue(request->sendTaskName, record);
    if (ret == OS_MSG_OK && __atomic_load_n(&(*record)->state, __ATOMIC_ACQUIRE) != 1) {
        ret = OS_MSG_ERR_NO_TASK;
    }
    if (ret == OS_MSG_OK) {
        ret = BeginWait(*record, request);
    }
    return ret;
}

u32 SimpleMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs)
{
    void *copy = NULL;
    u32 len = 0;
    if (request->data != NULL && request->dataLen != 0) {
        copy = SimpleMsgAllocBuffer(request->dataLen);
        if (copy == NULL) {
            MSG_ERR("malloc failed.\r\n");
            return OS_MSG_ERR_NOMEM;
        }
        len = request->dataLen;
        if (memcpy_s(copy, len, request->data, len) != 0) {
            MSG_ERR("memcpy error.\r\n");
        }
    }
    SimpleMsgQueue *record = NULL;
    u32 ret = ArmRequester(request, &record);
    if (ret != OS_MSG_OK) {
        MsgRegistryUnlock();
        if (ret == OS_MSG_ERR_NO_TASK) {
            MSG_ERR("SimpleMsgGetQueue NULL[%s].\r\n", request->sendTaskName);
        }
        MSG_ERR("wait syn thread msg error.\r\n");
        SimpleMsgReleaseBuffer(copy, len);
        return ret;
    }
    ret = SimpleMsgPushBuffer(request->recvTaskName, request, copy, len);
    if (ret != OS_MSG_OK) {
        AbortWait(record);
        MsgRegistryUnlock();
        SimpleMsgReleaseBuffer(copy, len);
        return ret;
    }
    MsgRegistryUnlock();
    ret = SimpleMsgWaitSynRespEnd(record, response, timeoutMs);
    if (ret != OS_MSG_OK) {
        MSG_ERR("wait syn thread msg error ret=%d.\r\n", (int)ret);
    } else {
        MSG_DBG("wait syn thread msg finish.\r\n");
    }
    return ret;
}

/* A task's request to itself: its handler runs on the calling thread. */
u32 SimpleMsgDirectCall(TagMsgBlock *request, TagMsgBlock **response)
{
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    if (SimpleMsgGetQueue(request->recvTaskName, &record) != OS_MSG_OK) {
        MsgRegistryUnlock();
        MSG_ERR("SimpleMsgGetQueue NULL[%s].\r\n", request->recvTaskName);
        return OS_MSG_ERR_NO_TASK;
    }
    OsMsgHandler handler = record->handler;
    if (handler == NULL) {
        MsgRegistryUnlock();
        return OS_MSG_ERR_NO_HANDLER;
    }
    u32 ret = BeginWait(record, request);
    MsgRegistryUnlock();
    if (ret != OS_MSG_OK) {
        return ret;
    }
    (void)handler(request);
    OsMutexLock(&record->respMutex);
    AssertSlot(record);
    if (record->enRespStatus == MSG_RESP_WAIT) {
        /* No answer: hand out the request itself, without payload. */
        record->respBlock = *request;
        record->respBlock.kind = OS_MSG_KIND_SYN_RESP;
        record->respBlock.data = NULL;
        record->respBlock.dataLen = 0;
        SetRespStatus(record, MSG_RESP_STORED);
    }
    record->respWaiting = 0;
    OsMutexUnLock(&record->respMutex);
    *response = &record->respBlock;
    return OS_MSG_OK;
}

u32 SimpleMsgDirectResp(TagMsgBlock *request, const void *data, u32 len)
{
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    if (SimpleMsgGetQueue(request->sendTaskName, &record) != OS_MSG_OK) {
        MsgRegistryUnlock();
        return OS_MSG_ERR_NO_TASK;
    }
    u32 ret = OS_MSG_OK;
    OsMutexLock(&record->respMutex);
    AssertSlot(record);
    if (record->enRespStatus != MSG_RESP_WAIT) {
        MSG_ERR("resp buffer stat wrong[%u], msgid = [%d].\r\n", record->enRespStatus, (int)request->msgId);
        ret = OS_MSG_ERR_RESP_STATE;
    } else if (!AnswersAwaited(record, request)) {
        /* An answer kept from an earlier call of the handler. */
        MSG_DBG("sync request msg has been released, msgid = %d.\r\n", (int)request->msgId);
        ret = OS_MSG_ERR_RESP_RELEASED;
    } else {
        void *copy = NULL;
        if (data != NULL && len != 0) {
            copy = SimpleMsgAllocBuffer(len);
            if (copy == NULL) {
                MSG_ERR("SimpleMsgAllocBuffer failed.\r\n");
                ret = OS_MSG_ERR_NOMEM;
            } else if (memcpy_s(copy, len, data, len) != 0) {
                MSG_ERR("memcpy error.\r\n");
            }
        }
        if (ret == OS_MSG_OK) {
            record->respBlock = *request;
            record->respBlock.data = copy;
            record->respBlock.dataLen = copy == NULL ? 0 : len;
            SetRespStatus(record, MSG_RESP_STORED);
        }
    }
    OsMutexUnLock(&record->respMutex);
    MsgRegistryUnlock();
    return ret;
}

/* Takes the requester's response mutex for an answer, with the registry
 * lock held: up to MSG_RESP_TRY_COUNT tries, each waiting up to
 * MSG_RESP_TRY_SLEEP_MS for the mutex, so the answer is stored the moment
 * the requester lets go of it. *failed counts the tries that timed out. */
static int LockRespMutex(SimpleMsgQueue *record, u32 *failed)
{
    int lockRet = OsMutexTryLock(&record->respMutex);
    while (lockRet != 0 && *failed < MSG_RESP_TRY_COUNT) {
        struct timespec deadline;
        (void)clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += (long)MSG_RESP_TRY_SLEEP_MS * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        lockRet = pthread_mutex_timedlock(&record->respMutex.mutex, &deadline);
        if (lockRet != 0) {
            (*failed)++;
        }
    }
    return lockRet;
}

u32 SimpleMsgPushRespBuffer(const TagMsgBlock *block, void *payload, u32 len)
{
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    if (!MsgBlockNamesValid(block) || SimpleMsgGetQueue(block->sendTaskName, &record) != OS_MSG_OK) {
        MsgRegistryUnlock();
        MSG_ERR("SimpleMsgGetQueue NULL[%.8s].\r\n", block->sendTaskName);
        return OS_MSG_ERR_NO_TASK;
    }
    u32 count = 0;
    int lockRet = LockRespMutex(record, &count);
    MSG_DBG("[%.8s]push resp msgid=0x%x, count = %d, lockRet = %d.\r\n", block->sendTaskName, block->msgId,
            (int)count, lockRet);
    if (lockRet != 0) {
        /* Never store an answer unguarded. */
        MsgRegistryUnlock();
        MSG_ERR("resp buffer wrong stat[%u].\r\n", RespStatus(record));
        return OS_MSG_ERR_RESP_STATE;
    }
    AssertSlot(record);
    u32 ret = OS_MSG_OK;
    if (!AnswersAwaited(record, block)) {
        OsMutexUnLock(&record->respMutex);
        MsgRegistryUnlock();
        MSG_DBG("sync request msg has been released, msgid = %d.\r\n", (int)block->msgId);
        return OS_MSG_ERR_RESP_RELEASED;
    }
    if (record->enRespStatus == MSG_RESP_WAIT) {
        assert(record->respWaiting); /* the requester waits and is signalled */
        record->respBlock = *block;
        record->respBlock.kind = OS_MSG_KIND_SYN_RESP;
        record->respBlock.dataLen = payload == NULL ? 0 : len;
        record->respBlock.data = payload;
        SetRespStatus(record, MSG_RESP_STORED);
        MSG_DBG("resp buffer post signal.\r\n");
        (void)OsPthreadCondSignal(&record->respCond);
        OsMutexUnLock(&record->respMutex);
    } else {
        u32 status = record->enRespStatus;
        OsMutexUnLock(&record->respMutex);
        MSG_ERR("resp buffer wrong stat[%u].\r\n", status);
        ret = OS_MSG_ERR_RESP_STATE;
    }
    MsgRegistryUnlock();
    return ret;
}

u32 SimpleMsgRespSend(TagMsgBlock *request, const void *data, u32 len)
{
    void *copy = NULL;
    u32 copyLen = 0;
    if (data != NULL && len != 0) {
        copy = SimpleMsgAllocBuffer(len);
        if (copy == NULL) {
            MSG_ERR("simple msg alloc buffer error.\r\n");
            return OS_MSG_ERR_NOMEM;
        }
        copyLen = len;
        if (memcpy_s(copy, copyLen, data, len) != 0) {
            MSG_ERR("memcpy error.\r\n");
        }
    }
    u32 ret = SimpleMsgPushRespBuffer(request, copy, copyLen);
    if (ret != OS_MSG_OK) {
        SimpleMsgReleaseBuffer(copy, copyLen);
    }
    return ret;
}

void SimpleMsgResetResp(SimpleMsgQueue *record)
{
    assert(MsgRegistryHeld());
    OsMutexLock(&record->respMutex);
    AssertSlot(record);
    if (record->respWaiting) {
        /* Let the waiter leave the slot before the record goes. */
        (void)OsPthreadCondBroadcast(&record->respCond);
        for (int i = 0; i < 100 && record->respWaiting; ++i) {
            OsMutexUnLock(&record->respMutex);
            (void)OsSleepMs(MSG_RESP_TRY_SLEEP_MS);
            OsMutexLock(&record->respMutex);
        }
    }
    SetRespStatus(record, MSG_RESP_IDLE);
    if (record->respBlock.data != NULL && record->respBlock.dataLen != 0) {
        SimpleMsgReleaseBuffer(record->respBlock.data, record->respBlock.dataLen);
    }
    (void)memset_s(&record->respBlock, sizeof(record->respBlock), 0, sizeof(record->respBlock));
    OsMutexUnLock(&record->respMutex);
}

/* ---- transport route ---- */

u32 PMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs, u32 type)
{
    int otherCpu = request->sendCpuId != request->recvCpuId;
    MsgAdpSendFunc send = MsgAdpGetSendFunc(otherCpu);
    if (send == NULL) {
        MSG_ERR("client not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    SimpleMsgQueue *record = NULL;
    u32 ret = ArmRequester(request, &record);
    if (ret != OS_MSG_OK) {
        MsgRegistryUnlock();
        MSG_DBG("SYN send wait error.\r\n");
        return ret;
    }
    if (otherCpu) {
        MSG_DBG("send sync message cross cpu.\n\r\n");
    }
    ret = send(request->recvProcName, type, request);
    if (ret != OS_MSG_OK) {
        AbortWait(record);
        MsgRegistryUnlock();
        MSG_ERR("SYN write data error. lRet = 0x%x.\r\n", ret);
        return ret;
    }
    MsgRegistryUnlock();
    ret = SimpleMsgWaitSynRespEnd(record, response, timeoutMs);
    if (ret != OS_MSG_OK) {
        MSG_ERR("SYN send wait error. lret:%d\r\n", (int)ret);
        return ret == OS_MSG_ERR_TIMEOUT ? OS_MSG_ERR_ADP_TIMEOUT : ret;
    }
    MSG_DBG("SYN send wait finish\r\n");
    MSG_DBG("SYN send end\r\n");
    return OS_MSG_OK;
}

u32 PMsgSendResp(const TagMsgBlock *request, const void *data, u32 len)
{
    int otherCpu = request->sendCpuId != request->recvCpuId;
    MsgAdpSendFunc send = MsgAdpGetSendFunc(otherCpu);
    if (send == NULL) {
        MSG_ERR("client not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    TagMsgBlock copy = *request;
    copy.data = (void *)(uintptr_t)data;
    copy.dataLen = data == NULL ? 0 : len;
    if (otherCpu) {
        copy.kind = OS_MSG_KIND_SYN_RESP;
    }
    return send(request->sendProcName, MSG_TYPE_SYN_RESP, &copy);
}

/* ---- public and inner entry points ---- */

u32 MsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs)
{
    MSG_DBG("before name [%s][%s]\r\n", request->sendProcName, request->sendTaskName);
    u32 found = MsgForceSetSendName(request);
    MSG_DBG("after name [%s][%s], found = %u.\r\n", request->sendProcName, request->sendTaskName, found);
    u32 ret = SimpleMsgRegTask(request->sendTaskName, 1, NULL, found ? 0 : 1);
    if (ret != OS_MSG_OK && ret != OS_MSG_ERR_REG_EXIST) {
        MSG_ERR("can not send syn msg.\r\n");
        return ret;
    }
    u32 route = MsgGetInnerType(request, 0);
    if (route != MSG_ROUTE_RELAY) {
        request->kind = OS_MSG_KIND_SYN_REQ;
    }
    /* Every route carries it: the local queue and the transport copy the
     * whole header, the direct call hands the block itself. */
    SetSynSeq(request, NextSynSeq());
    MSG_DBG("msg(type:%d) Syn send 0x%x [%d][%s][%s]->[%d][%s][%s].\r\n", (int)route, request->msgId,
            (int)request->sendCpuId, request->sendProcName, request->sendTaskName, (int)request->recvCpuId,
            request->recvProcName, request->recvTaskName);
    if (route == MSG_ROUTE_SAME_TASK) {
        ret = SimpleMsgDirectCall(request, response);
    } else if (route == MSG_ROUTE_SAME_PROC) {
        ret = SimpleMsgSynSend(request, response, timeoutMs);
    } else {
        ret = PMsgSynSend(request, response, timeoutMs, MSG_TYPE_SYN_REQ);
    }
    if (!found && *response == NULL) {
        (void)SimpleMsgUnregTask(request->sendTaskName);
    }
    return ret;
}

u32 OsMsgSynSend(TagMsgBlock *request, TagMsgBlock **response, u32 timeoutMs)
{
    if (request == NULL || response == NULL || !MsgBlockNamesValid(request)) {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (request->dataLen > OS_MSG_MAX_DATA_LEN) {
        MSG_ERR("invalid data size\r\n");
        return OS_MSG_ERR_OVERSIZE;
    }
    if (request->recvTaskName[0] == '\0') {
        MSG_ERR("recv task id and task name invlaid.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    *response = NULL;
    (void)memset_s(request->sendTaskName, OS_MSG_NAME_LEN, 0, OS_MSG_NAME_LEN);
    return MsgSynSend(request, response, timeoutMs);
}

u32 MsgSynSendResp(TagMsgBlock *request, const void *data, u32 len)
{
    const char *relay = MsgGetBspProcName();
    if (relay[0] != '\0' && strcmp(MsgGetProcName(), relay) == 0) {
        MSG_DBG("bsp skip check.\r\n");
    } else {
        u32 real = 0;
        (void)MsgCpuGetRealCpuID(request->recvCpuId, &real);
        request->recvCpuId = real;
        (void)MsgCpuGetRealCpuID(request->sendCpuId, &real);
        request->sendCpuId = real;
    }
    u32 route = MsgGetInnerType(request, 1);
    if (route != MSG_ROUTE_RELAY) {
        request->kind = OS_MSG_KIND_SYN_RESP;
    }
    MSG_DBG("msg(type:%d) Syn Rsp 0x%x [%d][%s][%s]->[%d][%s][%s].\r\n", (int)route, request->msgId,
            (int)request->sendCpuId, request->sendProcName, request->sendTaskName, (int)request->recvCpuId,
            request->recvProcName, request->recvTaskName);
    if (route == MSG_ROUTE_SAME_TASK) {
        return SimpleMsgDirectResp(request, data, len);
    }
    if (route == MSG_ROUTE_SAME_PROC) {
        return SimpleMsgRespSend(request, data, len);
    }
    return PMsgSendResp(request, data, len);
}

u32 OsMsgSynSendResp(TagMsgBlock *request, const void *data, u32 len)
{
    if (request == NULL || !MsgBlockNamesValid(request)) {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (data != NULL && len > OS_MSG_MAX_DATA_LEN) {
        MSG_ERR("msg oversize\r\n");
        return OS_MSG_ERR_OVERSIZE;
    }
    if (request->sendTaskName[0] == '\0') {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return MsgSynSendResp(request, data, len);
}

static u32 FreeStored(const char *taskName, int direct)
{
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    if (SimpleMsgGetQueue(taskName, &record) != OS_MSG_OK) {
        MsgRegistryUnlock();
        MSG_ERR("SimpleMsgGetQueue NULL[%s].\r\n", taskName);
        return OS_MSG_ERR_NO_TASK;
    }
    void *payload = NULL;
    u32 len = 0;
    OsMutexLock(&record->respMutex);
    AssertSlot(record);
    if (record->enRespStatus == MSG_RESP_STORED) {
        payload = record->respBlock.data;
        len = record->respBlock.dataLen;
        /* The addressing stays, so a second free is recognised as such. */
        record->respBlock.data = NULL;
        record->respBlock.dataLen = 0;
        SetRespStatus(record, MSG_RESP_IDLE);
    } else if (direct) {
        MSG_ERR("resp buffer null.\r\n");
    } else {
        MSG_ERR("no resp buffer.\r\n");
    }
    OsMutexUnLock(&record->respMutex);
    u32 temporary = record->isTemporary;
    char name[OS_MSG_NAME_LEN];
    (void)memcpy_s(name, sizeof(name), record->taskName, sizeof(record->taskName));
    MsgRegistryUnlock();
    SimpleMsgReleaseBuffer(payload, len);
    if (temporary) {
        (void)SimpleMsgUnregTask(name);
    }
    return OS_MSG_OK;
}

u32 MsgFreeResp(TagMsgBlock *response)
{
    u32 local = MsgGetLocalCpuID();
    u32 real = response->sendCpuId;
    if (MsgCpuGetRealCpuID(response->sendCpuId, &real) != 0) {
        real = response->sendCpuId;
    }
    char caller[OS_MSG_NAME_LEN] = { 0 };
    (void)SimpleMsgGetTaskInfoByTid(OsPthreadSelf(), caller, sizeof(caller));
    if (strncmp(response->sendTaskName, caller, OS_MSG_NAME_LEN) != 0 || real != local) {
        MSG_ERR("Spoofing caller.[%s]-[%s] [%x]-[%x]\r\n", response->sendTaskName, caller, real, local);
        return OS_MSG_ERR_COPY;
    }
    u32 route = MsgGetInnerType(response, 0);
    MSG_DBG("msg(type:%d) Free Rsp 0x%x [%d][%s][%s]->[%d][%s][%s].\r\n", (int)route, response->msgId,
            (int)response->sendCpuId, response->sendProcName, response->sendTaskName, (int)response->recvCpuId,
            response->recvProcName, response->recvTaskName);
    char name[OS_MSG_NAME_LEN];
    if (route == MSG_ROUTE_SAME_TASK) {
        (void)memcpy_s(name, sizeof(name), response->recvTaskName, OS_MSG_NAME_LEN);
        return FreeStored(name, 1);
    }
    (void)memcpy_s(name, sizeof(name), response->sendTaskName, OS_MSG_NAME_LEN);
    u32 ret = FreeStored(name, 0);
    if (ret == OS_MSG_OK) {
        MSG_DBG("resp buffer free ok.\r\n");
    }
    return ret;
}

u32 OsMsgSynRespFree(TagMsgBlock *response)
{
    if (response == NULL || !MsgBlockNamesValid(response) || response->sendTaskName[0] == '\0') {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return MsgFreeResp(response);
}
