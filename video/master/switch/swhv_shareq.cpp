/*
 * The switch's side of the network: one shared-queue record per stream
 * number (0..254), bound to the queue handle main control hands over, and
 * every buffer operation on it, through the RTP channel module's callbacks
 * when a set is registered and the OS layer's shared-memory queues when
 * not. It also retires a stream's queue (waiting at most 200 ms for held
 * buffers), counts write failures and sends one packet to a stream.
 *
 * Each record's mutex serialises every operation on that stream, the
 * callbacks and OS calls included; no two records' mutexes are held at once.
 * The callback set is published whole under its own mutex.
 */
#include <mutex>

#include "swhv_internal.h"

namespace {

constexpr const char *kSource = "swhv_videoProc.cpp";
constexpr u32 kRetireWaitUs = 200000;
constexpr u32 kFailLogEvery = 1000;
// FindStrmNoAndDestroyQueue looks only at streams 0 to 27. A handle bound to a higher stream
// number is not found by that search.
constexpr u32 kRxStreams = 28;

std::mutex g_cbLock;
SWHV_CALLBACK_S g_cb;  /* guarded by g_cbLock */
// Indexed by stream number, so each entry point checks strmNo against SWHV_STREAM_NUM before it
// takes a reference into this table.
NuviVideoSwhvQue g_swhvOsQue[SWHV_STREAM_NUM];
u32 g_swhvReadCalls;

// Returns a copy, so g_cbLock is already released when a callback runs. Buffer operations call
// this with a record locked, which fixes the lock order as record first, then g_cbLock; taking a
// record's lock while holding g_cbLock could deadlock.
SWHV_CALLBACK_S Callbacks()
{
    std::lock_guard<std::mutex> hold(g_cbLock);
    return g_cb;
}

// The counters are shared by all streams and are bumped with or without a record locked, hence the
// atomic add. Relaxed order is enough because no other data is published through them.
void Count(u32 index) { (void)__atomic_fetch_add(&g_ulSwhvtest[index], 1u, __ATOMIC_RELAXED); }

/* Takes a record's lock; a failure is logged and the caller refuses. */
bool Lock(NuviVideoSwhvQue &q, u32 failIndex)
{
    if (OsMutexLock(&q.lock) != 0) {
        SWHV_ERR_TRACE("Mutex lock fail.");
        Count(failIndex);
        return false;
    }
    return true;
}

void Unlock(NuviVideoSwhvQue &q) { (void)OsMutexUnLock(&q.lock); }

u32 ReadBulkQueueMethod(const SWHV_CALLBACK_S &cb, u32 handle, bool wait, QueueBuffer **buffers, u32 count)
{
    // Each callback pointer is tested on its own, so a partly filled set mixes module callbacks
    // with OS calls. The wait flag reaches the OS call only; the callback has no such parameter.
    if (cb.read != nullptr) {
        return cb.read(handle, buffers, count);
    }
    return OsShmAdvancedReadBulkQueue(handle, wait ? 1u : 0u, buffers, count);
}

u32 WriteBulkQueueMethod(const SWHV_CALLBACK_S &cb, u32 handle, QueueBuffer **buffers, u32 count)
{
    if (cb.write != nullptr) {
        return cb.write(handle, buffers, count);
    }
    return static_cast<u32>(OsShmAdvancedWriteBulkQueue(handle, buffers, count));
}

QueueBuffer *AllocQueueBuffMethod(const SWHV_CALLBACK_S &cb, u32 handle, bool flag)
{
    // As with wait on reads, flag is passed on only when the OS layer allocates.
    if (cb.allocate != nullptr) {
        return cb.allocate(handle);
    }
    return OsShmAdvancedMemAllocBuffer(handle, flag ? 1u : 0u);
}

u32 FreeQueueBuffMethod(const SWHV_CALLBACK_S &cb, QueueBuffer *buffer)
{
    if (cb.free != nullptr) {
        return cb.free(buffer);
    }
    // Callers compare the result with zero only, so a negative code still reads as a failure after
    // the cast.
    return static_cast<u32>(OsShmAdvancedMemFreeBuffer(buffer));
}

/* Wakes a retire waiting for the last held buffer; runs with the record locked. */
void SignalIfRetired(NuviVideoSwhvQue &q, u32 counter)
{
    // Both conditions matter: the count also reaches zero in normal use, when nobody waits. If a
    // retire starts with two buffers held, the first free leaves 1 and stays silent, and the
    // second leaves 0 and signals.
    if (q.queFreeBuffCnt == 0 && q.queState == SWHV_QUE_RETIRING) {
        (void)OsPthreadCondSignal(&q.cond);
        SWHV_INFO_TRACE("signal destroy queue, strmNo[%u]", q.strmNo);
        Count(counter);
    }
}

void ResetFailureStatistic(u32 strmNo)
{
    g_swhvWriteRetFailCnt[strmNo] = 0;
    g_swhvWriteFreeCntZeroCnt[strmNo] = 0;
}

/* Runs with the record locked. */
void WriteFailure(u32 ret, u32 strmNo, u32 held)
{
    // One call can raise both counters, when the write failed and no buffer was held. The sum can
    // therefore grow by two at a time.
    if (held == 0) {
        ++g_swhvWriteFreeCntZeroCnt[strmNo];
    }
    if (ret != 0) {
        ++g_swhvWriteRetFailCnt[strmNo];
    }
    const u32 sum = g_swhvWriteRetFailCnt[strmNo] + g_swhvWriteFreeCntZeroCnt[strmNo];
    // A sum of 1 is logged, then nothing until the sum reaches 1000, where it is logged again and
    // both counters restart from zero. The test is >= because a step of two can jump from 999 to
    // 1001.
    if (sum == 1 || sum >= kFailLogEvery) {
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR,
                      "%s:strmNo[%u] ret fail cnt:[%u] queueFreeCnt eq 0 cnt[%u]. failure cnt increasing.",
                      "SwhvOsWriteFailureStatistic", strmNo, g_swhvWriteRetFailCnt[strmNo],
                      g_swhvWriteFreeCntZeroCnt[strmNo]);
        SWHV_DEBUG_LOG("ERROR: %s:strmNo[%u] ret fail cnt:[%u] queueFreeCnt eq 0 cnt[%u]. failure cnt increasing.",
                       "SwhvOsWriteFailureStatistic", strmNo, g_swhvWriteRetFailCnt[strmNo],
                       g_swhvWriteFreeCntZeroCnt[strmNo]);
        if (sum >= kFailLogEvery) {
            ResetFailureStatistic(strmNo);
        }
    }
}

}  // namespace

extern "C" {

u32 g_ulSwhvtest[SWHV_TEST_COUNTERS];
// Indexed by stream number, like the array below. WriteFailure updates both with that stream's
// record locked, so plain increments are enough.
u32 g_swhvWriteRetFailCnt[256];
u32 g_swhvWriteFreeCntZeroCnt[256];

// The set is copied, so the caller's structure need not outlive the call. A null pointer is
// refused and leaves the current set in place; going back to the OS layer takes a set whose
// pointers are null.
u32 SwhvSetCallback(const SWHV_CALLBACK_S *callback)
{
    if (callback == nullptr) {
        SWHV_FILE_LOG(kSource, JVQV_LOG_ERROR, "callback memcpy failed");
        SWHV_ERR_TRACE("callback memcpy failed");
        return SWHV_ERR;
    }
    std::lock_guard<std::mutex> hold(g_cbLock);
    g_cb = *callback;
    return SWHV_OK;
}

void SwhvGetCallback(SWHV_CALLBACK_S *out)
{
    if (out != nullptr) {
        *out = Callbacks();
    }
}

// Must run before any other queue call, since those take the locks created here. It stops at the
// first failure, leaving that record and the ones after it not set up.
u32 SwhvInitStmNoToShareQHandle(void)
{
    Count(123);
    for (u32 i = 0; i < SWHV_STREAM_NUM; ++i) {
        NuviVideoSwhvQue &q = g_swhvOsQue[i];
        q.strmNo = i;
        if (OsPthreadCondInit(&q.cond, nullptr) != 0) {
            SWHV_ERR_TRACE("OsPthreadCondInit fail");
            Count(36);
            return SWHV_ERR;
        }
        if (OsMutexInit(&q.lock, nullptr) != 0) {
            SWHV_ERR_TRACE("OsMutexInit fail");
            Count(37);
            return SWHV_ERR;
        }
        q.queFreeBuffCnt = 0;
        // RETIRED with handle 0 is the unbound state: allocation, reads and writes are refused
        // until SwhvSetShareQHandleByStmNo supplies a handle.
        q.queState = SWHV_QUE_RETIRED;
        q.shareQHandle = 0;
        q.allocCnt = q.freeCnt = q.writeCnt = q.readCnt = 0;
    }
    return SWHV_OK;
}

// Returns null for every refusal. On success the caller holds the buffer until it is written or
// freed through this same stream number, because the held count belongs to the stream's record.
QueueBuffer *SwhvOsAllocQueueBuff(u32 strmNo, bool flag)
{
    if (strmNo >= SWHV_STREAM_NUM) {
        SWHV_ERR_TRACE("strmNo is invalid! strmNo[%u]", strmNo);
        Count(6);
        return nullptr;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 7)) {
        return nullptr;
    }
    QueueBuffer *buf = nullptr;
    // The handle is tested before the state because a stream being retired still has its handle;
    // the second test is what turns away new allocations during that wait.
    if (q.shareQHandle == 0) {
        SWHV_ERR_TRACE("queue has been destroyed!");
        Count(8);
    } else if (q.queState != SWHV_QUE_IN_USE) {
        SWHV_INFO_TRACE("queue invalid state[%d]!", static_cast<int>(q.queState));
        Count(9);
    } else {
        // Called with the record still locked, so a retire cannot clear the handle between the
        // checks above and the allocation.
        buf = AllocQueueBuffMethod(Callbacks(), q.shareQHandle, flag);
        if (buf == nullptr) {
            SWHV_ERR_TRACE("alloc buffer is nullptr!strmNo[%u] queHandle[%u]", strmNo, q.shareQHandle);
            Count(10);
        } else {
            ++q.allocCnt;
            // Despite its name this counts buffers that are out and not yet given back. An
            // allocation takes it from 0 to 1, and a later write through the OS layer or a free
            // brings it back to 0. SwhvOsDestroyQueue waits on this value.
            ++q.queFreeBuffCnt;
            Count(103);
        }
    }
    Unlock(q);
    return buf;
}

// The queue state is deliberately not a condition here: a RETIRING stream must be able to return
// its buffers, or the wait in SwhvOsDestroyQueue could not be ended by a free. After a failed free
// the buffer still counts as held.
u32 SwhvOsFreeQueueBuff(u32 strmNo, QueueBuffer *buffer)
{
    if (strmNo >= SWHV_STREAM_NUM) {
        SWHV_ERR_TRACE("strmNo is invalid! strmNo[%u]", strmNo);
        Count(15);
        return SWHV_ERR;
    }
    if (buffer == nullptr) {
        SWHV_ERR_TRACE("buffer is null");
        Count(16);
        return SWHV_ERR;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 17)) {
        return SWHV_ERR;
    }
    if (q.shareQHandle == 0) {
        /* A buffer held past a timed-out retire still goes back: freeing needs no handle. */
        SWHV_INFO_TRACE("queue has been destroyed!");
        Count(18);
    }
    const u32 ret = FreeQueueBuffMethod(Callbacks(), buffer);
    if (ret == 0) {
        ++q.freeCnt;
        // The count is unsigned, so taking one from zero would wrap to 4294967295 and make the
        // next retire wait for buffers that do not exist.
        if (q.queFreeBuffCnt > 0) {
            --q.queFreeBuffCnt;
        }
        Count(106);
    } else {
        Count(19);
    }
    SignalIfRetired(q, 20);
    Unlock(q);
    Count(107);
    return ret;
}

// Returns how many slots were filled. An empty queue, a bad argument, a failed lock and a retired
// stream all give 0, so the caller cannot tell them apart.
u32 SwhvOsReadBulkQueue(u32 strmNo, bool wait, QueueBuffer **buffers, u32 count)
{
    if (strmNo >= SWHV_STREAM_NUM || buffers == nullptr) {
        SWHV_ERR_TRACE("strmNo is invalid! strmNo[%u]", strmNo);
        Count(11);
        return 0;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 12)) {
        return 0;
    }
    u32 n = 0;
    if (q.shareQHandle == 0) {
        SWHV_ERR_TRACE("queue has been destroyed!");
        Count(13);
    } else if (q.queState != SWHV_QUE_IN_USE) {
        SWHV_INFO_TRACE("queue invalid state[%d]!", static_cast<int>(q.queState));
        Count(14);
    } else {
        const SWHV_CALLBACK_S cb = Callbacks();
        n = ReadBulkQueueMethod(cb, q.shareQHandle, wait, buffers, count);
        if (n > count) {
            n = count;  /* a reader never fills more slots than it was given */
        }
        (void)__atomic_fetch_add(&g_swhvReadCalls, 1u, __ATOMIC_RELAXED);
        // Buffers obtained by a read become held ones only when no write callback is set. Slots
        // filled by CallBackAllocBuff were already counted in SwhvOsAllocQueueBuff, and adding
        // them again would leave the count too high for a retire to finish early.
        if (cb.write == nullptr) {
            q.queFreeBuffCnt += n;
            q.readCnt += n;
        }
        Count(105);
    }
    Unlock(q);
    return n;
}

u32 SwhvOsWriteBulkQueue(u32 strmNo, QueueBuffer **buffers, u32 count)
{
    if (strmNo >= SWHV_STREAM_NUM || buffers == nullptr) {
        SWHV_ERR_TRACE("strmNo is invalid! strmNo[%u]", strmNo);
        Count(2);
        return SWHV_ERR;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 3)) {
        return SWHV_ERR;
    }
    // Only the handle is checked, not the state. A RETIRING stream may still write the buffers it
    // holds, which lowers the count and can wake the waiting retire.
    if (q.shareQHandle == 0) {
        SWHV_ERR_TRACE("queue has been destroyed!");
        Count(4);
        Unlock(q);
        return SWHV_ERR;
    }
    const SWHV_CALLBACK_S cb = Callbacks();
    const u32 r = WriteBulkQueueMethod(cb, q.shareQHandle, buffers, count);
    // A write that returned 0 while no buffer was held is also recorded in the failure branch, but
    // the caller still receives 0.
    if (r == 0 && q.queFreeBuffCnt != 0) {
        // After a callback write the buffer is still held, so the count stays as it is.
        // SwhvWriteOneQueueBuff then frees it, and that free lowers the count and signals a
        // retire; lowering it here too would count the buffer twice.
        if (cb.write != nullptr) {
            Unlock(q);
            return r;
        }
        // Clamped at zero to avoid unsigned wrap: with 5 held and 3 written 2 remain, with 3 held
        // and a count of 5 the result is 0.
        q.queFreeBuffCnt = q.queFreeBuffCnt > count ? q.queFreeBuffCnt - count : 0;
        q.writeCnt += count;
        Count(101);
    } else {
        SWHV_ERR_TRACE("WriteBulkQueueMethod or g_swhvOsQue[strmNo[%u]].queFreeBuffCnt[%u] faild! shareQHandle[%u]",
                       strmNo, q.queFreeBuffCnt, q.shareQHandle);
        Count(5);
        WriteFailure(r, strmNo, q.queFreeBuffCnt);
    }
    SignalIfRetired(q, 102);
    Unlock(q);
    return r;
}

// For callers that do not hold the stream's lock, since it takes the lock itself. Code that
// already has the record locked uses WriteFailure directly.
void SwhvOsWriteFailureStatistic(u32 ret, u32 strmNo)
{
    if (strmNo >= SWHV_STREAM_NUM) {
        SWHV_ERR_TRACE("invalid strmNo[%u].", strmNo);
        return;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 3)) {
        return;
    }
    WriteFailure(ret, strmNo, q.queFreeBuffCnt);
    Unlock(q);
}

u32 CallBackAllocBuff(u32 strmNo, QueueBuffer **slots)
{
    // slots must have room for SWHV_READ_BATCH pointers. Clearing them first means that after a
    // failure partway the unfilled ones are null, which CallBackFreeBuff skips; those already
    // allocated stay in the array for the caller to give back.
    std::memset(slots, 0, SWHV_READ_BATCH * sizeof(*slots));
    if (Callbacks().allocate == nullptr) {
        return SWHV_ERR;
    }
    for (u32 i = 0; i < SWHV_READ_BATCH; ++i) {
        slots[i] = SwhvOsAllocQueueBuff(strmNo, false);
        if (slots[i] == nullptr) {
            return SWHV_ERR;
        }
    }
    return SWHV_OK;
}

// Gives back the slots from first onward and leaves the earlier ones alone: with first = 3, slots
// 0 to 2 are not touched. Freed slots are set to null, so a repeated call does not free them
// twice.
void CallBackFreeBuff(u32 strmNo, QueueBuffer **slots, u32 first)
{
    if (Callbacks().free == nullptr || strmNo >= SWHV_STREAM_NUM) {
        return;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 17)) {
        return;
    }
    const u32 state = q.queState;
    // The lock is dropped before the loop because SwhvOsFreeQueueBuff takes the same one for each
    // buffer. The state may change in between, which that function accepts.
    Unlock(q);
    if (state != SWHV_QUE_IN_USE) {
        SWHV_INFO_TRACE("queState[%u], skip freeQueue.", state);
        return;
    }
    for (u32 i = first; i < SWHV_READ_BATCH; ++i) {
        if (slots[i] != nullptr) {
            (void)SwhvOsFreeQueueBuff(strmNo, slots[i]);
            slots[i] = nullptr;
        }
    }
}

u32 SwhvSetShareQHandleByStmNo(u32 handle, u32 strmNo)
{
    if (strmNo >= SWHV_STREAM_NUM) {
        SWHV_ERR_TRACE("strmNo is invalid! strmNo[%u]", strmNo);
        Count(27);
        return SWHV_ERR;
    }
    // A zero handle is a request to unbind, so this call can block for the length of a retire.
    if (handle == 0) {
        Count(114);
        return SwhvOsDestroyQueue(strmNo);
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 28)) {
        return SWHV_ERR;
    }
    // State and handle change under one lock, so no operation can see IN_USE together with the
    // previous handle. The held count is left as it was.
    q.queState = SWHV_QUE_IN_USE;
    q.shareQHandle = handle;
    Unlock(q);
    SWHV_INFO_TRACE("strmNo[%u] set shareQ[%#x]", strmNo, handle);
    return SWHV_OK;
}

// A result of 0 means unbound, a bad stream number or a failed lock alike.
u32 SwhvGetShareQHandleByStmNo(u32 strmNo)
{
    if (strmNo >= SWHV_STREAM_NUM) {
        SWHV_ERR_TRACE("strmNo is invalid! strmNo[%u]", strmNo);
        Count(29);
        return 0;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 30)) {
        return 0;
    }
    const u32 h = q.shareQHandle;
    Unlock(q);
    Count(115);
    return h;
}

// Here 0 means only that the stream is unbound: a bad stream number gives JVQV_INVALID_U32 and a
// failed lock gives 1. SwhvProcSendOnePacket tests for 0 and leaves the rest to
// SwhvOsAllocQueueBuff, which checks stream, lock and handle again.
u32 SwhvGetSwhvShareQHandleByChanNo(u32 strmNo)
{
    if (strmNo >= SWHV_STREAM_NUM) {
        Count(21);
        return JVQV_INVALID_U32;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 22)) {
        return 1;
    }
    const u32 h = q.shareQHandle;
    Unlock(q);
    Count(108);
    return h;
}

// Checks a proposed handle against the bound one without binding anything. Unbound yields
// newHandle; bound to 7 with 7 proposed yields 7; bound to 7 with 9 proposed is an error and
// *handleToUse is not written.
u32 SwhvCopyShareQHandleByStmNo(u32 strmNo, u32 newHandle, u32 *handleToUse)
{
    if (strmNo >= SWHV_STREAM_NUM || handleToUse == nullptr) {
        Count(31);
        return SWHV_ERR;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 32)) {
        return SWHV_ERR;
    }
    u32 ret = SWHV_OK;
    if (q.shareQHandle == 0) {
        *handleToUse = newHandle;
        Count(117);
    } else if (q.shareQHandle == newHandle) {
        *handleToUse = q.shareQHandle;
        Count(116);
    } else {
        SWHV_ERR_TRACE("invalid handle, strmNo[%u] old[%u] new[%u]", strmNo, q.shareQHandle, newHandle);
        Count(33);
        ret = SWHV_ERR;
    }
    Unlock(q);
    return ret;
}

// Unbinds the stream but does not destroy the shared queue itself; Swhv_DestoryOneQueue does that
// afterwards. Calling it for an unbound stream succeeds and does nothing.
u32 SwhvOsDestroyQueue(u32 strmNo)
{
    if (strmNo >= SWHV_STREAM_NUM) {
        SWHV_ERR_TRACE("strmNo is invalid! strmNo[%u]", strmNo);
        return SWHV_ERR;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 23)) {
        return SWHV_ERR;
    }
    if (q.shareQHandle == 0) {
        Unlock(q);
        Count(109);
        return SWHV_OK;
    }
    bool mouseLeak = false;
    if (q.queState == SWHV_QUE_IN_USE && q.queFreeBuffCnt != 0) {
        // Set before the wait for two reasons: allocations and reads are refused from here on, so
        // the count can only fall, and SignalIfRetired signals only in this state.
        q.queState = SWHV_QUE_RETIRING;
        SWHV_INFO_TRACE("wait for all buffer freed, strmNo[%u], to freeCnt[%u]", strmNo, q.queFreeBuffCnt);
        Count(110);
        // The wait releases the record's mutex while it sleeps, which is what lets other threads
        // free or write the buffers it is waiting for. The handle stays set meanwhile, so those
        // writes still go through.
        const int w = OsPthreadCondTimedWait(&q.cond, &q.lock.mutex, kRetireWaitUs);
        if (w != 0) {
            Count(24);
        }
        if (w == 110 && strmNo == SWHV_MOUSE_SEND_STREAM) {
            SWHV_ERR_TRACE("Mouse Leak memory occur, queHandle[%u] strmNo[%u]", q.shareQHandle, strmNo);
            SWHV_DEBUG_LOG("ERROR: Mouse Leak memory occur, queHandle[%u] strmNo[%u]", q.shareQHandle, strmNo);
            Count(111);
            mouseLeak = true;
        } else if (w != 0 && w != 110) {
            SWHV_ERR_TRACE("OsPthreadCondWait fail.");
            Count(26);
            // This exit keeps the handle and the RETIRING state. A later call then skips the wait,
            // because the state is no longer IN_USE, and unbinds at once.
            Unlock(q);
            return SWHV_ERR;
        } else {
            if (w == 110) {
                SWHV_ERR_TRACE("Leak memory occur, queHandle[%u] strmNo[%u]", q.shareQHandle, strmNo);
                SWHV_DEBUG_LOG("ERROR: Leak memory occur, queHandle[%u] strmNo[%u]", q.shareQHandle, strmNo);
                Count(25);
            }
            if (q.queFreeBuffCnt != 0) {
                SWHV_ERR_TRACE("some buffer is not freed strmNo[%u] queFreeBuffCnt[%u] shareQHandle[%u]", strmNo,
                               q.queFreeBuffCnt, q.shareQHandle);
                SWHV_DEBUG_LOG("ERROR: some buffer is not freed strmNo[%u] queFreeBuffCnt[%u] shareQHandle[%u]",
                               strmNo, q.queFreeBuffCnt, q.shareQHandle);
                Count(112);
            }
            SWHV_INFO_TRACE("after wait for all buffer freed, strmNo[%u]", strmNo);
        }
    }
    // The mouse stream has already reported its own message in this case; only the two log lines
    // are skipped, and the unbinding below is the same.
    if (!mouseLeak) {
        SWHV_INFO_TRACE("Swhv DestroyQueue shareQHandle 0x%x strmNo[%u]", q.shareQHandle, strmNo);
        SWHV_FILE_LOG(kSource, JVQV_LOG_INFO, "SwhvOsDestroyQueue queue %#X stmno %u", q.shareQHandle, strmNo);
    }
    // The held count is not cleared, so buffers returned late through SwhvOsFreeQueueBuff still
    // bring it down.
    q.queState = SWHV_QUE_RETIRED;
    q.shareQHandle = 0;
    Count(113);
    Unlock(q);
    return SWHV_OK;
}

void FindStrmNoAndDestroyQueue(u32 handle)
{
    for (u32 i = 0; i < kRxStreams; ++i) {
        // The getter releases the record's lock before returning, so SwhvOsDestroyQueue can take
        // it. Only the first stream with this handle is retired, and no match is not reported.
        if (SwhvGetShareQHandleByStmNo(i) == handle) {
            SWHV_INFO_TRACE("nowStmNo[%u] find queueId[%u] success", i, handle);
            (void)SwhvOsDestroyQueue(i);
            SWHV_INFO_TRACE("strmNo[%u] now change queue state to dying", i);
            return;
        }
    }
}

u32 SwhvGetNuviVideoSwhvQue(u32 strmNo, NuviVideoSwhvQue *out)
{
    if (strmNo >= SWHV_STREAM_NUM || out == nullptr) {
        SWHV_ERR_TRACE("input invalid! strmNo[%u]", strmNo);
        Count(0);
        return SWHV_ERR;
    }
    NuviVideoSwhvQue &q = g_swhvOsQue[strmNo];
    if (!Lock(q, 1)) {
        return SWHV_ERR;
    }
    // Copied field by field under one lock, so the values belong together. The mutex and the
    // condition variable are left out, as a copy of either would not be usable.
    out->strmNo = strmNo;
    out->queFreeBuffCnt = q.queFreeBuffCnt;
    out->queState = q.queState;
    out->shareQHandle = q.shareQHandle;
    out->allocCnt = q.allocCnt;
    out->freeCnt = q.freeCnt;
    out->writeCnt = q.writeCnt;
    out->readCnt = q.readCnt;
    Unlock(q);
    return SWHV_OK;
}

u32 SwhvProcCheckIsPktLoss(SWHV_CHAN_INFO_S *chan, const SWHV_RTP_HEADER *header)
{
    if (chan == nullptr) {
        SWHV_ERR_TRACE("dstSwhvChan is NULL!");
        return 0;
    }
    if (header == nullptr) {
        return 0;
    }
    Count(153);
    // The sequence number is stored high byte first: bytes 0x12 and 0x34 give 0x1234, or 4660.
    const u32 cur = (static_cast<u32>(header->aucSeq[0]) << 8) | header->aucSeq[1];
    const u32 last = chan->udwLastSeqNum;
    // Stored before the comparison, so the next packet is measured against this one even if this
    // one came late. JVQV_INVALID_U32 marks a channel with no earlier packet, which has nothing to
    // compare.
    chan->udwLastSeqNum = cur;
    if (last == JVQV_INVALID_U32) {
        return 0;
    }
    // Sequence numbers are 16 bits wide, so 65535 is followed by 0. With last = 10 the expected
    // number is 11: a 12 is reported as loss, while 11, a repeated 10 or an older 9 is not.
    const u32 expected = (last + 1) & 0xFFFFu;
    if (expected < cur) {
        SWHV_ERR_TRACE("error stmNo[%u]!, lastSeqNo[%u] ex[%u] curNo[%d]", chan->stmNO, last, expected,
                       static_cast<int>(cur));
        Count(80);
        return 1;
    }
    return 0;
}

void StreamBufferWriteExtra(QueueBuffer *buffer, const void *data, u32 length)
{
    (void)buffer;
    (void)data;
    (void)length;
}

void SWHV_CalcSvcLayerAndAppendToRtp(SWHV_CHAN_INFO_S *chan, QueueBuffer *buffer)
{
    Count(118);
    if (buffer == nullptr || buffer->pData == nullptr || chan == nullptr) {
        SWHV_ERR_TRACE("%s is NULL!", buffer == nullptr ? "pstData" : buffer->pData == nullptr ? "pstData->pData"
                                                                                           : "pstSwhvChan");
        return;
    }
    const u32 proto = chan->stSendAttrib.udwVidPT;
    chan->aucSvcLayer[0] = static_cast<u8>(proto);
    if (proto == 2) {
        Count(119);
        // An RTP header has 12 fixed bytes plus 4 for each contributing source, whose number is in
        // the low four bits of the first byte. A first byte of 0x82 gives 12 + 4 * 2 = 20, the
        // start of the payload.
        const u32 off = 12u + 4u * (buffer->pData[0] & 0x0Fu);
        /* The PACSI unit is read only when its four bytes are inside the packet. */
        if (buffer->dataLen >= off + 4 && (buffer->pData[off] & 0x1Fu) == 30) {
            chan->aucSvcLayer[1] = 1;
            // Keeps the top three bits of the unit's fourth byte: 0x60 becomes 3.
            chan->aucSvcLayer[2] = static_cast<u8>(buffer->pData[off + 3] >> 5);
            Count(120);
        }
    } else if (proto == 3) {
        Count(121);
        chan->aucSvcLayer[1] = 0;
        chan->aucSvcLayer[2] = 0;
    } else {
        Count(35);
        return;
    }
    StreamBufferWriteExtra(buffer, chan->aucSvcLayer, 3);
    Count(122);
}

// On 0 the buffer is no longer the caller's; on any other value it still is, and the caller must
// free it.
u32 SwhvWriteOneQueueBuff(u32 strmNo, QueueBuffer *buffer)
{
    QueueBuffer *one[1] = { buffer };
    const u32 r = SwhvOsWriteBulkQueue(strmNo, one, 1);
    if (r != 0) {
        return r;
    }
    /* The module's write copies: the switch gives its buffer back. */
    if (Callbacks().free != nullptr && SwhvOsFreeQueueBuff(strmNo, buffer) != 0) {
        SWHV_ERR_TRACE("SwhvOsFreeQueueBuff Fail!!");
    }
    // Still 0 when the free above failed: the packet is already written, and an error would make
    // SwhvProcSendOnePacket free the buffer a second time.
    return 0;
}

// Copies the packet into a buffer of the stream's own queue, so rtpData stays with the caller
// whatever the result. Every failure after the allocation gives that buffer back.
u32 SwhvProcSendOnePacket(u32 chanNo, void *rtpData, u32 length)
{
    if (rtpData == nullptr) {
        SWHV_ERR_TRACE("%s is NULL!", "rtpData");
        return SWHV_ERR;
    }
    // Callers pass on JVQV_INVALID_U32 when their lookup failed; the range check turns it into a
    // null channel, refused below.
    SWHV_CHAN_INFO_S *chan = chanNo < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(chanNo) : nullptr;
    if (chan == nullptr) {
        SWHV_ERR_TRACE("dstSwhvChan is NULL!");
        return SWHV_ERR;
    }
    const u32 strm = chan->stmNO;
    const u32 handle = SwhvGetSwhvShareQHandleByChanNo(strm);
    if (handle == 0) {
        SWHV_ERR_TRACE("shareQHandle[%u] is invaild! stmNo[%u]", handle, strm);
        return SWHV_ERR;
    }
    // The sequence number is read only when a whole RTP header is there. A gap is logged and
    // counted, but the packet is still sent.
    if (length >= sizeof(SWHV_RTP_HEADER) &&
        SwhvProcCheckIsPktLoss(chan, static_cast<const SWHV_RTP_HEADER *>(rtpData)) != 0) {
        SWHV_ERR_TRACE("sec stmNo[%u]!, seqNo[%u]", strm, chan->udwLastSeqNum);
        Count(81);
    }
    QueueBuffer *buf = SwhvOsAllocQueueBuff(strm, false);
    if (buf == nullptr) {
        ++chan->stCnt.GetFromRtpEmpyBufFail;
        SWHV_ERR_TRACE("get rtpEmptyBuf failed! chnNo[%u] shareQHandle[0x%x] SeqNo[%u] ErrCnt[%u]", chanNo, handle,
                       chan->udwLastSeqNum, chan->stCnt.GetFromRtpEmpyBufFail);
        Count(82);
        return SWHV_ERR;
    }
    if (buf->pData == nullptr) {
        ++chan->stCnt.GetFromRtpEmpyBufFatalErr;
        Count(83);
        if (SwhvOsFreeQueueBuff(strm, buf) != 0) {
            SWHV_ERR_TRACE("SwhvOsFreeQueueBuff Fail!!");
        }
        return SWHV_ERR;
    }
    ++chan->stCnt.GetFromRtpEmpyBufOk;
    // Until the copy, dataLen holds the room in the empty buffer; afterwards it is set to the
    // packet's length. With room for 1000 bytes, a packet of 1000 passes and one of 1001 is
    // refused.
    if (buf->dataLen < length) {
        /* A cut RTP packet is a corrupt one: it is dropped and counted, never sent. */
        SWHV_ERR_TRACE("fatal error, GetEmptyVideoRtppack empty buf too small, emptybufLth: %d, dataLth: %u",
                       static_cast<int>(buf->dataLen), length);
        Count(84);
        if (SwhvOsFreeQueueBuff(strm, buf) != 0) {
            SWHV_ERR_TRACE("SwhvOsFreeQueueBuff Fail!!");
        }
        return SWHV_ERR;
    }
    std::memcpy(buf->pData, rtpData, length);
    buf->dataLen = length;
    if (chan->ucIsMouseChan == 0) {
        SWHV_CalcSvcLayerAndAppendToRtp(chan, buf);
    }
    if (SwhvWriteOneQueueBuff(strm, buf) != 0) {
        SWHV_ERR_TRACE("stmNo[%u]! Write shareQHandle[%u] failed", strm, handle);
        Count(86);
        if (SwhvOsFreeQueueBuff(strm, buf) != 0) {
            SWHV_ERR_TRACE("SwhvOsFreeQueueBuff Fail!!");
        }
        return SWHV_ERR;
    }
    ++chan->udwPkgs;
    Count(154);
    return SWHV_OK;
}

}  // extern "C"
