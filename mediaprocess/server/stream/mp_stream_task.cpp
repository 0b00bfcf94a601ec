/*
 * Stream task start, asynchronous calls and timers. One pool of 512 message
 * blocks carries work to the stream task "MediaProRtpTak" and events to the
 * message task "MediaProcTask"; only a block's id travels in the OS message.
 * Stream-layer timers are OS timers whose expiry posts a copy of the timer's
 * block to the stream task, so every timer function runs there.
 *
 * The pool mutex guards the free ring and every block's taken flag and
 * generation. It is the innermost lock: only a timer expiry holds it while
 * posting (an asynchronous send, which takes no lock of this layer).
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "media_process_log.h"
#include "mp_hid_layer.h"
#include "mp_stream_internal.h"
#include "mp_stream_path.h"
#include "os_log.h"
#include "os_mem.h"
#include "os_timer.h"
#include "rtp_layer.h"

// Hands work from one thread to another through numbered, reusable blocks and builds periodic
// timers on the same blocks. A poster fills a block and sends its id; the receiving task looks the
// id up again, runs the stored function and only then returns the block to the ring. A timer keeps
// one block for its whole life, and its expiries post separate copies. STRM_TaskRun brings the
// layer up, with StrmGlobalInit creating the pool and the user tables, so posting and timers fail
// until that has run.
#define MP_LOG_SOURCE "mp_stream_task"

namespace {

// Indexed by the level given to StrmTrace, which also indexes sockCfg.traceSwitch. The number of
// names here is the bound for both, so a new name needs a switch entry too.
const char *const kTraceLevelNames[] = {"error", "waring", "info", "function"};
constexpr u32 kTraceLineMax = 1536;
constexpr u32 kTimeTextLen = 32;

StrmMsgPool *Pool()
{
    return g_strm.pStrmMsg;
}

/* Copies fn, arg and data into a free block and sends its id to task under
 * msgId; 0 when sent, 1 when a step failed (the block is then returned) or
 * no block was free (counted as a miss of the pool and logged). */
u32 PostBlock(StrmAsyncFn fn, u64 arg, const void *data, u32 len, const char *task, u32 msgId)
{
    StrmMsgBlk *blk = StrmGetFreeMsgBlk();
    if (blk == nullptr) {
        MP_LOG(MP_LOG_ERROR, "pstBlk is null!");
        return MP_RESULT_FAIL;
    }
    // The block was marked taken under the pool mutex, so no other poster can receive it and it is
    // filled without the lock.
    blk->function = fn;
    blk->argument = arg;
    // A null data pointer with a length that fits is still posted, with length 0, because the
    // block's length was reset when it was taken. Only a length above STRM_MSG_DATA_LEN fails.
    if (data != nullptr && len > 0 && len <= STRM_MSG_DATA_LEN) {
        memcpy(blk->data, data, len);
        blk->length = len;
    } else if (len > STRM_MSG_DATA_LEN) {
        MP_LOG(MP_LOG_ERROR, "memcpy_s error!");
        StrmFreeMsgBlk(blk->id);
        return MP_RESULT_FAIL;
    }
    TagMsgBlock msg;
    memset(&msg, 0, sizeof(msg));
    msg.kind = OS_MSG_KIND_ASYN;
    msg.msgId = msgId;
    // snprintf returns the length the full text would need, so a result at or above the buffer
    // size means the name was cut. A cut name would address a different receiver, so nothing is
    // sent.
    if (snprintf(msg.recvProcName, sizeof(msg.recvProcName), "%s", MP_PROCESS_NAME) >= (int)sizeof(msg.recvProcName) ||
        snprintf(msg.recvTaskName, sizeof(msg.recvTaskName), "%s", task) >= (int)sizeof(msg.recvTaskName)) {
        MP_LOG(MP_LOG_ERROR, "strcpy_s error!");
        StrmFreeMsgBlk(blk->id);
        return MP_RESULT_FAIL;
    }
    // A copy on the stack, because after a successful send the block belongs to the receiver,
    // which may run and free it before this function returns. From there on blk must not be
    // touched.
    u32 id = blk->id;
    msg.data = &id;
    msg.dataLen = sizeof(id);
    u32 ret = OsMsgAsynSend(&msg);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "OsMsgAsynSend failed, ret = %d!", (int)ret);
        StrmFreeMsgBlk(id);
        return MP_RESULT_FAIL;
    }
    return MP_RESULT_OK;
}

/* Expiry of a stream-layer timer on the OS timer consumer thread: posts a
 * copy of the timer's work to the stream task. The check and the posting
 * happen under the pool mutex, so once StrmStopTimer has freed the block no
 * expiry posts for it any more (the generation tells a reused block). */
void StrmTimerExpire(OsTmrInfo *info)
{
    StrmMsgPool *pool = Pool();
    if (pool == nullptr || info == nullptr) {
        return;
    }
    (void)OsMutexLock(&pool->mutex);
    // para[0] is the block id and para[1] the generation it had when the timer started. If the
    // block was freed and taken again, its id still matches but its generation is higher, so a
    // late expiry of the old timer is dropped here.
    StrmMsgBlk *blk = StrmGetMsgBlk(info->para[0]);
    if (blk != nullptr && blk->taken != 0 && blk->generation == info->para[1] && blk->function != nullptr) {
        // The start of a timer block's data holds the OS timer handle, not caller data. A timer
        // started with 12 bytes has length STRM_TMR_HANDLE_LEN + 12, so 12 bytes from behind the
        // handle are posted. If the post fails, this tick is lost and the next period tries again.
        u32 len = blk->length > STRM_TMR_HANDLE_LEN ? blk->length - STRM_TMR_HANDLE_LEN : 0;
        (void)StrmAsyncFunction(blk->function, blk->argument, len > 0 ? blk->data + STRM_TMR_HANDLE_LEN : nullptr, len);
    }
    (void)OsMutexUnLock(&pool->mutex);
}

/* The recorded server callback under the HID link's signature. */
void StrmHidNotify(u32 event, u32 strmNo, void *data)
{
    // Read once into a local so that the null test and the call use the same pointer.
    StreamNotifyCallback callback = g_strm.serverCallback;
    if (callback != nullptr) {
        callback(event, strmNo, (u64)(uintptr_t)data);
    }
}

}  // namespace

void StrmMsgInit(StrmMsgPool **pool)
{
    *pool = nullptr;
    // The pool is built through a local pointer and handed out only when complete. After a failure
    // the caller's pointer stays null, which the pool functions treat as having no pool.
    StrmMsgPool *p =
        static_cast<StrmMsgPool *>(OsMemMallocSetCharMon(sizeof(StrmMsgPool), 0, 0, 0, __LINE__, __FILE__));
    if (p == nullptr) {
        MP_LOG(MP_LOG_ERROR, "pStrmMsg malloc failed!");
        return;
    }
    /* Recursive: an expiry posts its copy while it holds the mutex. */
    if (OsMutexInitRecursive(&p->mutex) != 0) {
        MP_LOG(MP_LOG_ERROR, "OsMutexInit error");
        (void)OSMemTypeFreeMon(p, 0, 0, __LINE__, __FILE__);
        return;
    }
    for (u32 i = 0; i < STRM_MSG_BLK_NUM; ++i) {
        // The low bits of an id are the block's index, the bits above are random: block 5 gets an
        // id whose index bits are 5. Looking up an id is then a direct array access, and a wrong
        // id with a valid index is still recognised.
        p->blocks[i].id = (RtpUtilRandWithoutSeed() & ~STRM_MSG_ID_INDEX_MASK) | i;
        p->ring[i] = p->blocks[i].id;
    }
    p->free = STRM_MSG_BLK_NUM;
    *pool = p;
}

StrmMsgBlk *StrmGetFreeMsgBlk(void)
{
    StrmMsgPool *pool = Pool();
    if (pool == nullptr) {
        return nullptr;
    }
    StrmMsgBlk *blk = nullptr;
    (void)OsMutexLock(&pool->mutex);
    if (pool->free == 0) {
        pool->misses++;
    } else {
        // Blocks are taken at head and returned at tail, both wrapping from 511 to 0. A freed
        // block therefore queues behind the ones already free and is reused as late as possible.
        u32 id = pool->ring[pool->head];
        pool->head = (pool->head + 1) % STRM_MSG_BLK_NUM;
        pool->free--;
        blk = &pool->blocks[id & STRM_MSG_ID_INDEX_MASK];
        blk->function = nullptr;
        blk->argument = 0;
        blk->length = 0;
        blk->taken = 1;
        // Raised on each take and never on return, so id and generation together name one use of
        // the block. The data bytes are not cleared; length 0 marks them as void.
        blk->generation++;
    }
    (void)OsMutexUnLock(&pool->mutex);
    return blk;
}

void StrmFreeMsgBlk(u32 blockId)
{
    StrmMsgPool *pool = Pool();
    if (pool == nullptr) {
        return;
    }
    (void)OsMutexLock(&pool->mutex);
    StrmMsgBlk *blk = StrmGetMsgBlk(blockId);
    /* Only a taken block goes back, so a repeated return cannot put one id
     * twice into the ring. */
    if (blk != nullptr && blk->taken != 0 && pool->free < STRM_MSG_BLK_NUM) {
        blk->taken = 0;
        pool->ring[pool->tail] = blockId;
        pool->tail = (pool->tail + 1) % STRM_MSG_BLK_NUM;
        pool->free++;
    }
    (void)OsMutexUnLock(&pool->mutex);
}

// Takes no lock itself and does not look at the taken flag. Callers that depend on the block being
// in use must hold the pool mutex and test taken themselves.
StrmMsgBlk *StrmGetMsgBlk(u32 blockId)
{
    StrmMsgPool *pool = Pool();
    if (pool == nullptr || (blockId & STRM_MSG_ID_INVALID_BIT) != 0) {
        return nullptr;
    }
    StrmMsgBlk *blk = &pool->blocks[blockId & STRM_MSG_ID_INDEX_MASK];
    // The whole id is compared, not just its index, so a foreign or damaged number yields null
    // instead of somebody else's block.
    return blk->id == blockId ? blk : nullptr;
}

u32 StrmMsgPoolFree(void)
{
    StrmMsgPool *pool = Pool();
    if (pool == nullptr) {
        // Zero also stands for a missing pool, so it does not prove that all blocks are in use.
        return 0;
    }
    (void)OsMutexLock(&pool->mutex);
    u32 n = pool->free;
    (void)OsMutexUnLock(&pool->mutex);
    return n;
}

u32 StrmMsgPoolMisses(void)
{
    StrmMsgPool *pool = Pool();
    if (pool == nullptr) {
        return 0;
    }
    (void)OsMutexLock(&pool->mutex);
    u32 n = pool->misses;
    (void)OsMutexUnLock(&pool->mutex);
    return n;
}

u32 StrmAsyncFunction(StrmAsyncFn fn, u64 arg, const void *data, u32 len)
{
    // A block without a function would only be counted as a failure on the stream task, so it is
    // refused before a block is spent.
    if (fn == nullptr) {
        return MP_RESULT_FAIL;
    }
    return PostBlock(fn, arg, data, len, MP_STREAM_TASK_NAME, STRM_MSG_ASYNC_FUNC);
}

u32 StrmAsyncOsMsgFunction(StrmAsyncFn fn, u64 arg, const void *data, u32 len, u32 msgId)
{
    if (fn == nullptr) {
        MP_LOG(MP_LOG_ERROR, "pFnEntry is null!");
        return MP_RESULT_FAIL;
    }
    u32 ret = PostBlock(fn, arg, data, len, MP_SERVER_TASK_NAME, msgId);
    if (ret == MP_RESULT_OK) {
        OS_LOG_EVERY(MP_CALLBACK_LOG, OS_LOG_STEADY_PERIOD_MS, MP_LOG_INFO, "OsMsgAsynSend succeed");
    }
    return ret;
}

// Runs on the receiving task for one posted id. The function pointer is fetched under the mutex
// but called outside it, so fn may itself post work or start and stop timers without holding up
// the pool.
u32 StrmAsyncFuncProc(u32 blockId)
{
    StrmMsgPool *pool = Pool();
    StrmAsyncFn fn = nullptr;
    StrmMsgBlk *blk = nullptr;
    if (pool != nullptr) {
        (void)OsMutexLock(&pool->mutex);
        blk = StrmGetMsgBlk(blockId);
        if (blk != nullptr && blk->taken != 0) {
            fn = blk->function;
        }
        (void)OsMutexUnLock(&pool->mutex);
    }
    if (fn == nullptr) {
        // Atomic because it is counted outside the pool mutex. The value before the increment
        // decides the logging: the first failure sees 0 and logs count 1, the next line comes
        // STRM_ASYNC_FAIL_LOG_EVERY failures later.
        u32 before = __atomic_fetch_add(&g_strm.asyncFailures, 1u, __ATOMIC_RELAXED);
        if (before % STRM_ASYNC_FAIL_LOG_EVERY == 0) {
            MP_LOG(MP_LOG_ERROR, "StrmGetMsgBlk error,fail cnt:%u", before + 1);
        }
        return MP_RESULT_FAIL;
    }
    /* The block stays taken until fn returns: its contents are the poster's. */
    fn(blk->argument, blk->data, blk->length);
    StrmFreeMsgBlk(blockId);
    return MP_RESULT_OK;
}

u32 STRM_MsgHandle(TagMsgBlock *msg)
{
    // Messages with another id are not meant for this handler and count as handled, not as errors.
    if (msg == nullptr || msg->msgId != STRM_MSG_ASYNC_FUNC) {
        return MP_RESULT_OK;
    }
    if (msg->data == nullptr || msg->dataLen < sizeof(u32)) {
        MP_LOG(MP_LOG_ERROR, "message->data is NULL!");
        return MP_RESULT_FAIL;
    }
    u32 id;
    // Copied bytewise, since the message data carries no promise of u32 alignment.
    memcpy(&id, msg->data, sizeof(id));
    return StrmAsyncFuncProc(id);
}

// Bypasses the block pool: the caller's payload pointer goes straight into the message, with no
// STRM_MSG_DATA_LEN limit. The message header is freed after the send whether or not it succeeded;
// the payload is never freed here.
u32 StrmAsyncMsgToMain(u32 msgId, void *payload, u32 len)
{
    TagMsgBlock *msg =
        static_cast<TagMsgBlock *>(OsMemMallocSetCharMon(sizeof(TagMsgBlock), 0, 0, 0, __LINE__, __FILE__));
    if (msg == nullptr) {
        MP_LOG(MP_LOG_ERROR, "sendMsg is NULL!");
        return MP_RESULT_FAIL;
    }
    msg->kind = OS_MSG_KIND_ASYN;
    msg->msgId = msgId;
    msg->data = payload;
    msg->dataLen = len;
    (void)snprintf(msg->recvProcName, sizeof(msg->recvProcName), "%s", MP_PROCESS_NAME);
    (void)snprintf(msg->recvTaskName, sizeof(msg->recvTaskName), "%s", MP_SERVER_TASK_NAME);
    u32 ret = OsMsgAsynSend(msg);
    (void)OSMemTypeFreeMon(msg, 0, 0, __LINE__, __FILE__);
    if (ret != 0) {
        MP_LOG(MP_LOG_ERROR, "OsMsgAsynSend failed, ret = %d!", (int)ret);
        return MP_RESULT_FAIL;
    }
    MP_LOG(MP_LOG_INFO, "StrmAsyncMsgToMain succeed");
    return MP_RESULT_OK;
}

// The returned handle is the address of the timer's block, and 0 means no timer was started.
// StrmStopTimer accepts 0, so a caller can store the result unchecked and still stop it later.
StrmTimerHandle StrmStartTimer(StrmAsyncFn fn, u32 periodMs, u64 arg, const void *data, u32 len)
{
    if (fn == nullptr || periodMs < STRM_TMR_MIN_PERIOD_MS) {
        return 0;
    }
    StrmMsgBlk *blk = StrmGetFreeMsgBlk();
    if (blk == nullptr) {
        MP_LOG(MP_LOG_ERROR, "pstBlk is null! no timer of %u ms", periodMs);
        return 0;
    }
    // Function, argument and data must be complete before OsTmrCreate, because the first expiry
    // may run on another thread before this function continues.
    blk->function = fn;
    blk->argument = arg;
    blk->length = STRM_TMR_HANDLE_LEN;
    if (data != nullptr && len > 0 && len <= STRM_TMR_DATA_LEN) {
        memcpy(blk->data + STRM_TMR_HANDLE_LEN, data, len);
        blk->length += len;
    }
    OsTmrInfo info;
    memset(&info, 0, sizeof(info));
    info.para[0] = blk->id;
    (void)OsMutexLock(&Pool()->mutex);
    info.para[1] = blk->generation;
    (void)OsMutexUnLock(&Pool()->mutex);
    info.paraNum = 2;
    // Integer division: a period that is not a multiple of the OS timer unit is shortened to the
    // next lower one.
    info.interval10Ms = periodMs / OS_TMR_DEFAULT_PERIOD_MS;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = StrmTimerExpire;
    void *osTimer = nullptr;
    if (OsTmrCreate(&info, &osTimer) != 0 || osTimer == nullptr) {
        MP_LOG(MP_LOG_ERROR, "OsTmrCreate failed, period %u", periodMs);
        StrmFreeMsgBlk(blk->id);
        return 0;
    }
    u64 word = (u64)(uintptr_t)osTimer;
    // Expiries skip these leading bytes, so they can be filled after the timer is already running.
    // Only StrmStopTimer reads them.
    memcpy(blk->data, &word, sizeof(word));
    return (StrmTimerHandle)(uintptr_t)blk;
}

// Ends the timer and clears the caller's handle, so a second stop through the same variable does
// nothing. A copy posted before the stop is a block of its own and still runs on the stream task,
// so whatever arg points to must tolerate one late call.
void StrmStopTimer(StrmTimerHandle *handle)
{
    if (handle == nullptr) {
        return;
    }
    if (*handle != 0 && Pool() != nullptr) {
        StrmMsgBlk *blk = reinterpret_cast<StrmMsgBlk *>((uintptr_t)*handle);
        StrmMsgBlk *valid = nullptr;
        u64 word = 0;
        (void)OsMutexLock(&Pool()->mutex);
        // The block's own id must lead back to the same address and the block must be taken,
        // otherwise nothing is deleted or freed.
        if (StrmGetMsgBlk(blk->id) == blk && blk->taken != 0) {
            valid = blk;
            memcpy(&word, blk->data, sizeof(word));
        }
        (void)OsMutexUnLock(&Pool()->mutex);
        if (valid != nullptr) {
            (void)OsTmrDelete((void *)(uintptr_t)word);
            StrmFreeMsgBlk(valid->id);
        }
    }
    *handle = 0;
}

void StrmTrace(u32 level, const char *format, ...)
{
    if (format == nullptr || level >= sizeof(kTraceLevelNames) / sizeof(kTraceLevelNames[0])) {
        return;
    }
    char timeText[kTimeTextLen];
    GetLocalString(timeText, sizeof(timeText));
    char line[kTraceLineMax];
    int head = snprintf(line, sizeof(line), "[Stream][%12s][%-5s]", timeText, kTraceLevelNames[level]);
    if (head < 0 || (u32)head >= sizeof(line)) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    // Text beyond the 1536-byte line is cut by vsnprintf, and the cut line is still written.
    int body = vsnprintf(line + head, sizeof(line) - (u32)head, format, ap);
    va_end(ap);
    if (body < 0) {
        return;
    }
    StrmDbgTraceFn hook = g_strm.sockCfg.dbgTrace;
    if (g_strm.sockCfg.traceSwitch[level] != 0 && hook != nullptr) {
        // The finished line is passed as an argument, not as the format, so percent signs in the
        // traced text are not interpreted again. The switch affects the hook only; the log below
        // gets every line at info level.
        hook("%s\r\n", line);
    }
    MediaProCallBackLog(MP_LOG_INFO, "StrmTrace", MP_LOG_SOURCE, __LINE__, "%s", line);
}

u32 StrmGlobalInit(void)
{
    if (g_strm.pstUserArray != nullptr) {
        return MP_RESULT_OK;  // a second Initialize keeps the running tables
    }
    StrmUser *users =
        static_cast<StrmUser *>(OsMemMallocSetCharMon(sizeof(StrmUser) * STRM_USER_NUM, 0, 0, 0, __LINE__, __FILE__));
    if (users == nullptr) {
        MP_LOG(MP_LOG_ERROR, "alloc pstUserArray error");
        return MP_RESULT_FAIL;
    }
    memset(users, 0, sizeof(StrmUser) * STRM_USER_NUM);
    (void)OsMutexInitRecursive(&g_strm.lock);
    for (u32 u = 0; u < STRM_USER_NUM; ++u) {
        StrmUser *user = &users[u];
        // User ids start at 1: array index 0 is user 1.
        user->id = (u8)(u + 1);
        user->userType = STRM_INVALID_USER_TYPE;
        // Users, sessions and channels all point to the one recursive stream lock, so a thread
        // holding it for a user can lock that user's channels again without blocking.
        user->lock = &g_strm.lock;
        for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
            StrmSession *session = &user->sessions[s];
            session->mediaType = s;
            session->lock = &g_strm.lock;
            for (u32 c = 0; c < STRM_CHANNEL_NUM; ++c) {
                session->channels[c].lock = &g_strm.lock;
                session->channels[c].strmNo = STRM_INVALID_STRM_NO;
            }
        }
    }
    g_strm.startValue = 10000;
    StrmMsgInit(&g_strm.pStrmMsg);
    g_strm.g_encryptionSession = static_cast<StrmCryptoEntry *>(
        OsMemMallocSetCharMon(sizeof(StrmCryptoEntry) * STRM_CRYPTO_TABLE_NUM, 0, 0, 0, __LINE__, __FILE__));
    // Only the user array is required for success. This table and the log thresholds below may
    // stay null after a logged error, so their users have to test for null.
    if (g_strm.g_encryptionSession == nullptr) {
        MP_LOG(MP_LOG_ERROR, "alloc g_encryptionSession error");
    }
    for (u32 i = 0; i < STRM_USER_NUM; ++i) {
        g_strm.g_logPrintTh[i] =
            static_cast<u32 *>(OsMemMallocSetCharMon(sizeof(MediaProcessLogThreshold), 0, 0, 0, __LINE__, __FILE__));
        if (g_strm.g_logPrintTh[i] == nullptr) {
            MP_LOG(MP_LOG_ERROR, "alloc g_logPrintTh[%u] error", i);
        }
    }
    // Published last with release order: a thread that loads the pointer with acquire and finds it
    // set also sees the filled tables. It is also the mark by which a repeated call returns early.
    __atomic_store_n(&g_strm.pstUserArray, users, __ATOMIC_RELEASE);
    return MP_RESULT_OK;
}

u32 STRM_TaskRun(StreamNotifyCallback callback, StreamHidStatusCallback hidStatus)
{
    // Recorded before anything can raise an event. It stays set when a later step fails, which is
    // why StreamIsTaskRun tests the user array as well.
    __atomic_store_n(&g_strm.serverCallback, callback, __ATOMIC_RELEASE);
    if (RtpInit() != 0) {
        MP_LOG(MP_LOG_ERROR, "RtpInit error");
        return MP_RESULT_FAIL;
    }
    if (StrmGlobalInit() != 0) {
        MP_LOG(MP_LOG_ERROR, "StrmGlobalInit error");
        // Undoes RtpInit, so a failed start does not leave the RTP layer initialised. The receive
        // thread is started only after this point, when the tables exist.
        RtpDeInit();
        return MP_RESULT_FAIL;
    }
    (void)StrmStartRecvThread();
    HidSetNotifyCallback(StrmHidNotify);
    SetHidSwitchStatusNotifyCallback(hidStatus);
    StrmTrace(3, "[%-5d][%s]STRM_TaskRun success\r\n", __LINE__, __func__);
    return MP_RESULT_OK;
}

u32 StreamIsTaskRun(void)
{
    return __atomic_load_n(&g_strm.serverCallback, __ATOMIC_ACQUIRE) != nullptr &&
                   __atomic_load_n(&g_strm.pstUserArray, __ATOMIC_ACQUIRE) != nullptr
               ? 1u
               : 0u;
}

u32 StreamDispatchMsg(const void *msg, u32 len)
{
    return HidDispatchMsg(static_cast<const u8 *>(msg), len);
}

u32 StreamHidSwitchStatusMsg(u8 status)
{
    // The pointer refers to this function's own parameter and is valid only during the call.
    return HidSwitchStatusMsg(&status);
}

u32 StreamSetTaskInitResult(u32 result)
{
    (void)result;
    return HidSetStreamTaskResult();
}
