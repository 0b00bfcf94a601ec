/*
 * The switch's packet memory: the bidirectional ring every pool and empty
 * queue is built on, the six fixed pools made at start-up, the hand-out and
 * give-back calls of the FEC and conversion objects, and the empty queues of
 * the data channels with their balance booking, by which a queue can shrink
 * while some of its buffers are lent out. Nothing here allocates after
 * start-up. A buffer given back goes before the head of its ring, so the
 * next take reuses it: the pages in use stay those of the most buffers
 * ever out at once, not of the whole pool.
 *
 * Locks: m_audwSwhSemID[0..56] guard the data channels' rings and balances
 * (entry 45 + n is video-to-switch data channel n), [57] and [58] the two
 * packet pools; the other pools have one each. A channel lock is taken before
 * a pool lock, never the other way round.
 */
#include <cerrno>
#include <cstdlib>

#include "swhv_internal.h"

// Under AddressSanitizer a buffer in a pool or an empty queue is poisoned: a
// touch after its give-back is caught at the access.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The length must match the buffer's own size, or part of a waiting buffer stays open to unnoticed
// access.
#define SWH_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define SWH_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// Without the sanitizer these do nothing, but the arguments still count as used and raise no
// warnings.
#define SWH_POISON(p, n) ((void)(p), (void)(n))
#define SWH_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Indexes into m_audwSwhSemID, right after the 57 channel locks.
constexpr u32 kS2VPoolSem = 57;
constexpr u32 kV2SPoolSem = 58;
// Bounds the repeats after an interrupted wait; other errors are not repeated.
constexpr int kSemWaitTries = 3;

OsSem m_audwSwhSemID[SWHV_SEM_NUM];
OsSem m_audwSwhSECSemID;
OsSem m_audwSwhSECEncSemID;
OsSem m_audwSwhSECDecSemID;
OsSem m_audwSwhH263PlusVsH263SemID;

// One fixed pool: equal buffers cut from a single block, with a ring of those that are free. The
// address in handle is also the number by which callers name the pool.
struct Pool {
    SWHV_BUF_POOL_S *handle;  /* set at start-up, freed at the engine's end */
    // Also the wrap point for each ring call on this pool; a different value there would mix up
    // the slots.
    const int count;
    // In bytes; SWHV_CreateQueue accepts only multiples of 128.
    const u32 size;
    OsSem *const sem;
    const char *const semName;
    // Needed for the final free, because the single buffers are slices of this block and cannot be
    // freed one by one.
    void *block;  /* the buffers' memory, with handle */
};

/* In the order a handle is matched to its wrap point. */
Pool g_secEncPool = { nullptr, SWHV_SECENC_POOL_NUM, SWHV_SECENC_POOL_LEN, &m_audwSwhSECEncSemID, "m_audwSwhSECEncSemID",
                      nullptr };
Pool g_secDecPool = { nullptr, SWHV_SECDEC_POOL_NUM, SWHV_SECDEC_POOL_LEN, &m_audwSwhSECDecSemID, "m_audwSwhSECDecSemID",
                      nullptr };
Pool g_secPool = { nullptr, SWHV_SEC_POOL_NUM, SWHV_SEC_POOL_LEN, &m_audwSwhSECSemID, "m_audwSwhSECSemID", nullptr };
Pool g_h263Pool = { nullptr, SWHV_H263_POOL_NUM, SWHV_H263_POOL_LEN, &m_audwSwhH263PlusVsH263SemID,
                    "m_audwSwhH263PlusVsH263SemID", nullptr };
Pool g_s2vPool = { nullptr, SWHV_S2V_POOL_NUM, SWHV_BUF_LEN, &m_audwSwhSemID[kS2VPoolSem], "&m_audwSwhSemID[57]",
                   nullptr };
Pool g_v2sPool = { nullptr, SWHV_V2S_POOL_NUM, SWHV_BUF_LEN, &m_audwSwhSemID[kV2SPoolSem], "&m_audwSwhSemID[58]",
                   nullptr };
// Both the handle lookup and the freeing walk this list. A pool left out would have its takes and
// give-backs refused as unknown.
Pool *const g_pools[] = { &g_secEncPool, &g_secDecPool, &g_secPool, &g_h263Pool, &g_s2vPool, &g_v2sPool };

// Belongs to no pool and is recognised by its address when it is given back.
void *g_dirtyBuf;

/* Static ring storage of the 57 empty queues. */
struct QueueStorage {
    BiDirQueue queue;
    u64 slots[SWHV_QUEUE_SLOTS];
};
// Indexed by switch channel number, both directions in one array.
QueueStorage g_queueStorage[SWHV_CHAN_NUM];

// Checks a handle by comparing it with the known pools, so callers can do this before they follow
// the pointer. Pools not yet made are skipped, which means 0 matches none.
Pool *PoolOf(u64 handle)
{
    for (Pool *pool : g_pools) {
        if (pool->handle != nullptr && reinterpret_cast<u64>(pool->handle) == handle) {
            return pool;
        }
    }
    return nullptr;
}

// Call this once per pool, or again after SwhFreeAllBufPools, since handle and block are
// overwritten without a look at their old values.
u32 InitPool(Pool &pool, void **block)
{
    pool.handle = SWHV_CreateQueue(pool.count, pool.size, &pool.block);
    if (block != nullptr) {
        *block = pool.block;
    }
    if (pool.handle == nullptr) {
        SWHV_ERR_TRACE("Buffer Pool is not created!");
        return SWHV_ERR;
    }
    SwhSemCreate(pool.sem, pool.semName);
    return SWHV_OK;
}

BiDirQueue *QueueOf(const SWHV_EMPTY_QUE_S &rec)
{
    return reinterpret_cast<BiDirQueue *>(rec.udwQueue);
}

/* A give-back to a pool from inside a channel lock; a refusal is traced. */
void GiveToPool(Pool &pool, void *buf)
{
    // Takes the pool lock while the caller may hold a channel lock, which is the permitted order.
    if (SwhReturnBufToBufPool(reinterpret_cast<u64>(pool.handle), buf) != SWHV_OK) {
        SWHV_ERR_TRACE("set rtp buf fail.");
    }
}

/* Builds the empty queue of one data channel from pool; the two directions differ only in texts. */
struct EmptyQueueKind {
    Pool &pool;
    // A format with one %d for the channel number.
    const char *rangeText;
    const char *sendFailText;
    const char *failText;
};

// Fills a ring with up to len buffers and returns how many it got, or an error code in the same
// u32. With len 30 and 12 buffers left in the pool, the queue is made with capacity 12 and 12 is
// returned.
u32 InitEmptyQueue(const EmptyQueueKind &kind, u64 *queue, u32 len, u32 storageChan, bool chanOk, u32 chan)
{
    if (queue == nullptr) {
        SWHV_ERR_TRACE("Input params error");
        return SWHV_ERR_NULL_QUEUE;
    }
    if (len == 0) {
        SWHV_ERR_TRACE("Input params error");
        return SWHV_ERR_PARAM;
    }
    // A non-zero value names a ring to be reused; the channel range matters only when static
    // storage has to be picked.
    BiDirQueue *ring = reinterpret_cast<BiDirQueue *>(*queue);
    if (ring == nullptr) {
        if (!chanOk) {
            SWHV_ERR_TRACE(kind.rangeText, static_cast<int>(chan));
            return SWHV_ERR_CHAN_RANGE;
        }
        ring = SwhEmptyQueueStorage(storageChan);
    }
    if (len > static_cast<u32>(SWHV_QUEUE_WRAP)) {
        len = SWHV_QUEUE_WRAP;  /* the ring holds at most its wrap point */
    }
    // Forgets whatever the ring held, so a reused ring must have been emptied first. No lock is
    // taken here for the ring.
    ring->head = 0;
    ring->tail = 0;
    ring->count = 0;
    ring->capacity = static_cast<i32>(len);
    u32 taken = 0;
    while (taken < len) {
        void *buf = SwhGetEmptyBufFromBufPool(reinterpret_cast<u64>(kind.pool.handle));
        if (buf == nullptr) {
            SWHV_ERR_TRACE("Can not get Empty Buffer");
            // A drained pool is no failure as long as at least one buffer was obtained.
            break;
        }
        SWH_POISON(buf, SWHV_BUF_LEN);
        // There is room for this: the count equals taken, which is below len, and len is at most
        // the wrap point.
        if (BqSendToTail(ring, reinterpret_cast<u64>(buf), SWHV_QUEUE_WRAP) != 0) {
            SWHV_ERR_TRACE("%s", kind.sendFailText);
        }
        ++taken;
    }
    // Capacity must equal the buffers the queue really owns, because SwhRemoveBuffFromEmptyQueue
    // works out the surplus from it.
    ring->capacity = static_cast<i32>(taken);
    if (taken == 0) {
        *queue = 0;
        SWHV_ERR_TRACE("%s", kind.failText);
        return SWHV_ERR_QUEUE_MISSING;
    }
    *queue = reinterpret_cast<u64>(ring);
    return taken;
}

/* The empty-queue record and channel balance of switch channel chan (0..56), with its pool. */
struct ChanQueue {
    // Bundles what the add and remove calls need, so they can treat both directions alike.
    SWHV_EMPTY_QUE_S *que;
    u32 *chanBalance;
    Pool *pool;
    OsSem *sem;
};

// Maps a switch channel number to its record, balance, pool and lock. Channel 47 becomes
// video-to-switch data channel 47 - 45 = 2 but keeps lock 47. When the answer is false, out is
// left untouched.
bool ChanQueueOf(u32 chan, ChanQueue *out)
{
    if (chan < SWHV_REM_CHAN_NUM) {
        SWHV_S2V_DATA_CHAN_S &dc = SwhS2VDataChans()[chan];
        *out = { &dc.stEmptyQue, &dc.udwChanBalance, &g_s2vPool, &m_audwSwhSemID[chan] };
        return true;
    }
    if (chan < SWHV_CHAN_NUM) {
        SWHV_V2S_DATA_CHAN_S &dc = SwhV2SDataChans()[chan - SWHV_REM_CHAN_NUM];
        *out = { &dc.stEmptyQue, &dc.udwChanBalance, &g_v2sPool, &m_audwSwhSemID[chan] };
        return true;
    }
    return false;
}

/* Lowers a channel's balance after a buffer came back; C < Q is a fault. */
void ReduceBalance(OsSem *sem, u32 *chanBalance, u32 *queBalance, bool traceFault)
{
    if (!SwhSemP(sem, "m_audwSwhSemID")) {
        return;
    }
    // C counts the channel's side and Q the queue's; C - Q is the number of buffers owed to the
    // pool. With C=5 and Q=3, one reduction gives 4 and 3, so the debt falls from 2 to 1. With
    // both at 3, both become 2, and with both at 0 nothing changes, which avoids a wrap below
    // zero.
    const u32 c = *chanBalance;
    const u32 q = *queBalance;
    // ReturnToQueue makes the same comparison, so a buffer should be given back before it is
    // booked here. At C=4 and Q=3, booking first would make them equal and the owed buffer would
    // stay in the queue.
    if (q < c) {
        *chanBalance = c - 1;
    } else if (c == q && c > 0) {
        *chanBalance = c - 1;
        *queBalance = q - 1;
    } else if (c < q && traceFault) {
        SWHV_ERR_TRACE("Fetal Error,Que = %u, Chan = %u.", q, c);
    }
    SwhSemV(sem, "m_audwSwhSemID");
}

/* The texts of one direction's take and give-back. */
struct TakeTexts {
    const char *missing;  /* null: not traced */
    // Takes the channel and the length.
    const char *tooLong;
};
struct ReturnTexts {
    // Takes the channel number.
    const char *deleted;
    const char *owedToPool;
    const char *full;     /* null: not traced */
    bool owedByDiff;      /* owedToPool takes (chan, difference), else (chan, C, Q, difference) */
};

/* Queues a given-back buffer at the tail of an empty queue, poisoned while it waits there. */
u32 PoisonAndQueue(BiDirQueue *ring, void *buf)
{
    // Poisoned before it enters the ring and opened again on refusal, since the caller then still
    // holds it. It goes in before the head, so it is the next one taken.
    SWH_POISON(buf, SWHV_BUF_LEN);
    const u32 ret = BqSendToHead(ring, reinterpret_cast<u64>(buf), SWHV_QUEUE_WRAP);
    if (ret != SWHV_OK) {
        SWH_UNPOISON(buf, SWHV_BUF_LEN);
    }
    return ret;
}

/* Takes the head buffer of a data channel's empty queue under its lock; counts every outcome. */
void *TakeFromQueue(SWHV_EMPTY_QUE_S &que, OsSem *sem, u32 chan, u32 *len, const TakeTexts &t)
{
    // The lock is passed separately because chan may count within one direction only; here chan
    // serves just the traces.
    if (!SwhSemP(sem, "m_audwSwhSemID[chan]")) {
        return nullptr;
    }
    void *buf = nullptr;
    // On entry len is the size wanted, on success it becomes the full buffer size. The queue is
    // tested under the lock because give-backs and takes rely on the same record.
    if (que.udwQueue == 0 || *len > SWHV_BUF_LEN) {
        if (que.udwQueue == 0 && t.missing != nullptr) {
            SWHV_INFO_TRACE(t.missing, static_cast<int>(chan));
        } else if (que.udwQueue != 0) {
            SWHV_ERR_TRACE(t.tooLong, static_cast<int>(chan), static_cast<int>(*len));
        }
        // Counts both a missing queue and a length that is too large.
        ++que.udwRefused;
    } else {
        u64 item = 0;
        if (BqRecvFromHead(QueueOf(que), &item, SWHV_QUEUE_WRAP) == SWHV_OK) {
            --que.udwInQueue;
            ++que.udwTakes;
            *len = SWHV_BUF_LEN;
            buf = reinterpret_cast<void *>(item);
            // From here the buffer is the caller's, so access to it is opened again.
            SWH_UNPOISON(buf, SWHV_BUF_LEN);
        } else {
            // An empty queue is only counted, not traced; the caller sees null.
            ++que.udwEmpty;
        }
    }
    SwhSemV(sem, "m_audwSwhSemID[chan]");
    return buf;
}

/* Gives a buffer back to a data channel's empty queue, or to the pool when the queue is gone or owes it. */
u32 ReturnToQueue(SWHV_EMPTY_QUE_S &que, const u32 &chanBalance, OsSem *sem, Pool &pool, u32 chan, void *buf,
                  const ReturnTexts &t)
{
    // Without the lock nothing is done, and the buffer remains the caller's.
    if (!SwhSemP(sem, "m_audwSwhSemID[chan]")) {
        return SWHV_ERR;
    }
    u32 ret = SWHV_OK;
    // The queue was removed while this buffer was lent out. The buffer goes home to the pool, is
    // counted as late, and the call still succeeds.
    if (que.udwQueue == 0) {
        SWHV_ERR_TRACE(t.deleted, static_cast<int>(chan));
        ++que.udwLateReturns;
        GiveToPool(pool, buf);
    } else if (chanBalance > que.udwQueueBalance) {
        // The queue has shrunk by more than it had free, so this buffer pays part of the debt.
        // With C=8 and Q=5 three are owed. The balances stay as they are here; ReduceBalance
        // settles them.
        if (t.owedByDiff) {
            SWHV_INFO_TRACE(t.owedToPool, chan, chanBalance - que.udwQueueBalance);
        } else {
            SWHV_INFO_TRACE(t.owedToPool, chan, chanBalance, que.udwQueueBalance, chanBalance - que.udwQueueBalance);
        }
        GiveToPool(pool, buf);
    } else if (PoisonAndQueue(QueueOf(que), buf) == SWHV_OK) {
        ++que.udwInQueue;
        ++que.udwReturns;
    } else {
        if (t.full != nullptr) {
            SWHV_ERR_TRACE("%s", t.full);
        }
        // The ring refused the buffer, so it is still the caller's and the error tells so.
        ++que.udwFull;
        ret = SWHV_ERR;
    }
    SwhSemV(sem, "m_audwSwhSemID[chan]");
    return ret;
}

/* A give-back of the FEC and conversion objects: 1 for a null buffer, else 0 (a refusal is traced). */
u32 ObjectGiveBack(u64 pool, void *buf, const char *nullText)
{
    if (buf == nullptr) {
        if (nullText != nullptr) {
            SWHV_ERR_TRACE("%s", nullText);
        }
        return SWHV_ERR;
    }
    if (SwhReturnBufToBufPool(pool, buf) != SWHV_OK) {
        SWHV_ERR_TRACE("Return buf fail.");
    }
    return SWHV_OK;
}

}  // namespace

/* ---- locks ---- */

bool SwhSemP(OsSem *sem, const char *name)
{
    // At most three waits, and only after an interrupting signal; any other error ends the loop at
    // once. On false the caller does not hold the lock and must not post it.
    for (int i = 0; i < kSemWaitTries; ++i) {
        if (OsSemWait(sem) == 0) {
            return true;
        }
        if (errno != EINTR) {
            break;
        }
    }
    SWHV_ERR_TRACE("err to wait %s.", name);
    SWHV_DEBUG_LOG("ERROR: err to wait %s.", name);
    return false;
}

// A failed post cannot be reported to the caller, so the trace and the log are its only signs.
void SwhSemV(OsSem *sem, const char *name)
{
    if (OsSemPost(sem) != 0) {
        SWHV_ERR_TRACE("err to post %s.", name);
        SWHV_DEBUG_LOG("ERROR: err to post %s.", name);
    }
}

void SwhSemCreate(OsSem *sem, const char *name)
{
    if (OsSemInit(sem, 0, 1) != 0) {
        SWHV_ERR_TRACE("err to create %s.", name);
        SWHV_DEBUG_LOG("ERROR: err to create %s.", name);
    }
}

// Does no range check: swhvChan must be below SWHV_CHAN_NUM, which InitEmptyQueue makes sure of
// through chanOk.
BiDirQueue *SwhEmptyQueueStorage(u32 swhvChan)
{
    QueueStorage &st = g_queueStorage[swhvChan];
    // Static storage starts with a null slot pointer, so it is set before the ring is handed out.
    st.queue.slots = st.slots;
    return &st.queue;
}

extern "C" {

// Gives null for an index past the table.
OsSem *SwhGetSwhSem(u32 n)
{
    return n < SWHV_SEM_NUM ? &m_audwSwhSemID[n] : nullptr;
}

/* ---- bidirectional ring ---- */

BiDirQueue *CreateBiDirQueue(int n)
{
    if (n < 1) {
        return nullptr;
    }
    // Header and slots share one block, so a single free releases both. The zeroed memory already
    // means an empty ring with head, tail and count at 0.
    void *mem = std::calloc(1, sizeof(BiDirQueue) + static_cast<size_t>(n) * sizeof(u64));
    if (mem == nullptr) {
        return nullptr;
    }
    BiDirQueue *q = static_cast<BiDirQueue *>(mem);
    q->capacity = n;
    q->slots = reinterpret_cast<u64 *>(q + 1);
    return q;
}

// Only for rings made by CreateBiDirQueue. The empty queues of the data channels live in static
// storage and must not come here.
u32 DeleteBiDirQueue(BiDirQueue *queue)
{
    if (queue == nullptr) {
        return SWHV_ERR;
    }
    std::free(queue);
    return SWHV_OK;
}

// Appends behind the last item. The ring calls take no lock, so a shared ring needs the caller's,
// and each call on one ring must use the same wrap.
u32 BqSendToTail(BiDirQueue *queue, u64 item, int wrap)
{
    /* A ring never holds more items than its wrap point has slots. */
    if (queue == nullptr || wrap <= 0 || queue->count >= queue->capacity || queue->count >= wrap) {
        return SWHV_ERR;
    }
    queue->slots[queue->tail] = item;
    // With wrap 4 and tail 3, slot 3 is filled and the tail returns to 0.
    queue->tail = (queue->tail + 1) % wrap;
    ++queue->count;
    return SWHV_OK;
}

// Puts the item in front, so the next BqRecvFromHead returns it first. It has the same limits as
// sending to the tail.
u32 BqSendToHead(BiDirQueue *queue, u64 item, int wrap)
{
    if (queue == nullptr || wrap <= 0 || queue->count >= queue->capacity || queue->count >= wrap) {
        return SWHV_ERR;
    }
    // Adding wrap before subtracting keeps the index from going negative: head 0 with wrap 4 gives
    // (0 + 4 - 1) % 4 = 3.
    queue->head = (queue->head + wrap - 1) % wrap;
    queue->slots[queue->head] = item;
    ++queue->count;
    return SWHV_OK;
}

// Removes the oldest item, or the one last sent to the head. On an empty ring out is not written.
u32 BqRecvFromHead(BiDirQueue *queue, u64 *out, int wrap)
{
    if (queue == nullptr || out == nullptr || queue->count <= 0 || wrap <= 0) {
        return SWHV_ERR;
    }
    *out = queue->slots[queue->head];
    queue->head = (queue->head + 1) % wrap;
    --queue->count;
    return SWHV_OK;
}

/* ---- pools ---- */

SWHV_BUF_POOL_S *SWHV_CreateQueue(int count, u32 size, void **block)
{
    // With this rule each buffer starts at a multiple of 128 bytes from the start of the block.
    if (count <= 0 || size == 0 || size % 128 != 0) {
        SWHV_ERR_TRACE("Input params error");
        return nullptr;
    }
    SWHV_BUF_POOL_S *handle = static_cast<SWHV_BUF_POOL_S *>(std::calloc(1, sizeof(SWHV_BUF_POOL_S)));
    if (handle == nullptr) {
        SWHV_ERR_TRACE("pQueHandle malloc mem error.");
        return nullptr;
    }
    // The ring has as many slots as there are buffers, so a full pool still fits.
    handle->pQue = CreateBiDirQueue(count);
    if (handle->pQue == nullptr) {
        SWHV_ERR_TRACE("Create queue failed!");
        std::free(handle);
        return nullptr;
    }
    u8 *mem = static_cast<u8 *>(std::calloc(static_cast<size_t>(count), size));
    if (mem == nullptr) {
        // The ring goes first, as its only pointer is inside the handle.
        const u32 ret = DeleteBiDirQueue(handle->pQue);
        std::free(handle);
        SWHV_ERR_TRACE("Malloc mem failed! ret(%d)", static_cast<int>(ret));
        if (ret != SWHV_OK) {
            SWHV_ERR_TRACE("DeleteBiDirQueue failed!");
        }
        return nullptr;
    }
    // InitPool keeps this address for the final free.
    if (block != nullptr) {
        *block = mem;
    }
    u32 last = SWHV_OK;
    for (int i = 0; i < count; ++i) {
        // A fresh buffer counts as waiting in the pool and is opened only when it is taken.
        SWH_POISON(mem + static_cast<size_t>(i) * size, size);
        last = BqSendToTail(handle->pQue, reinterpret_cast<u64>(mem + static_cast<size_t>(i) * size), count);
    }
    if (last != SWHV_OK) {
        SWHV_ERR_TRACE("Send To Tail failed!");
    }
    return handle;
}

u32 SwhInitSwhToVidBufPool(void) { return InitPool(g_s2vPool, nullptr); }

u32 SwhInitVidToSwhBufPool(void)
{
    // Made before the pool and only once; if it cannot be had, the pool is not built either.
    if (g_dirtyBuf == nullptr) {
        g_dirtyBuf = std::calloc(1, SWHV_BUF_LEN);
    }
    if (g_dirtyBuf == nullptr) {
        SWHV_ERR_TRACE("Dirty Buffer is not created!");
        return SWHV_ERR;
    }
    return InitPool(g_v2sPool, nullptr);
}

u32 SwhInitSECBufPool(void) { return InitPool(g_secPool, nullptr); }
u32 SwhInitSECEncBufPool(void) { return InitPool(g_secEncPool, nullptr); }
u32 SwhInitSECDecBufPool(void) { return InitPool(g_secDecPool, nullptr); }
u32 SwhInitH263PlusH263BufPool(void) { return InitPool(g_h263Pool, nullptr); }

// Buffers still lent out lie in the same blocks and die with them, so every user must have stopped
// before this call.
void SwhFreeAllBufPools(void)
{
    for (Pool *pool : g_pools) {
        if (pool->handle != nullptr) {
            (void)DeleteBiDirQueue(pool->handle->pQue);
            std::free(pool->handle);
            // With the handle null, PoolOf no longer matches the pool and a repeated call finds
            // nothing to free.
            pool->handle = nullptr;
        }
        if (pool->block != nullptr) {
            // The whole block is opened, lent and waiting buffers alike, before the allocator gets
            // it back.
            SWH_UNPOISON(pool->block, static_cast<size_t>(pool->count) * pool->size);
        }
        std::free(pool->block);
        pool->block = nullptr;
    }
    std::free(g_dirtyBuf);
    g_dirtyBuf = nullptr;
}

// This and the other pool getters return 0 before the pool is made and after it is freed; takes
// and give-backs refuse 0.
u64 SwhGetSwhToVidBufPoolHandle(void) { return reinterpret_cast<u64>(g_s2vPool.handle); }
u64 SwhGetVidToSwhBufPoolHandle(void) { return reinterpret_cast<u64>(g_v2sPool.handle); }
u64 SwhGetSecBufPoolHandle(void) { return reinterpret_cast<u64>(g_secPool.handle); }
u64 SwhGetSecEncBufPoolHandle(void) { return reinterpret_cast<u64>(g_secEncPool.handle); }
u64 SwhGetSecDecBufPoolHandle(void) { return reinterpret_cast<u64>(g_secDecPool.handle); }
u64 SwhGetH263PlusVsH263BufPoolHandle(void) { return reinterpret_cast<u64>(g_h263Pool.handle); }
void *SWHV_GetVidToSwhDirtyBuf(void) { return g_dirtyBuf; }

// Null for 0 and for an unknown handle; only the first is traced here.
OsSem *SwhGetBufPoolSemIdByHandle(u64 handle)
{
    if (handle == 0) {
        SWHV_ERR_TRACE("Input params invalid");
        return nullptr;
    }
    Pool *pool = PoolOf(handle);
    return pool != nullptr ? pool->sem : nullptr;
}

// Takes one free buffer, or returns null when the handle is unknown, the lock fails or the pool is
// drained. It does not wait for a buffer to come back.
void *SwhGetEmptyBufFromBufPool(u64 handle)
{
    if (handle == 0) {
        SWHV_ERR_TRACE("Buffer Pool Handle is NULL!");
        return nullptr;
    }
    // Only a cast so far; the pointer is followed after PoolOf has recognised the handle.
    SWHV_BUF_POOL_S *rec = reinterpret_cast<SWHV_BUF_POOL_S *>(handle);
    Pool *pool = PoolOf(handle);
    if (pool == nullptr) {
        SWHV_ERR_TRACE("udwBufPoolHandle[%llu] is invalid", static_cast<unsigned long long>(handle));
        return nullptr;
    }
    if (rec->pQue == nullptr) {
        SWHV_ERR_TRACE("QueHandle is NULL!");
        return nullptr;
    }
    OsSem *sem = SwhGetBufPoolSemIdByHandle(handle);
    if (sem == nullptr) {
        SWHV_ERR_TRACE("Get SemID failed!");
        return nullptr;
    }
    if (!SwhSemP(sem, "pstSemID")) {
        return nullptr;
    }
    u64 item = 0;
    const u32 ret = BqRecvFromHead(rec->pQue, &item, pool->count);
    SwhSemV(sem, "pstSemID");
    if (ret != SWHV_OK) {
        SWHV_ERR_TRACE("Queue is empty!");
        return nullptr;
    }
    // Done outside the lock, since the buffer has left the ring and no other taker can get it.
    SWH_UNPOISON(reinterpret_cast<void *>(item), pool->size);
    return reinterpret_cast<void *>(item);
}

u32 SwhReturnBufToBufPool(u64 handle, void *buf)
{
    if (handle == 0) {
        SWHV_ERR_TRACE("Buffer Pool Handle is NULL!");
        return SWHV_ERR_NULL;
    }
    if (buf == nullptr) {
        SWHV_ERR_TRACE("Buffer(0x%llx) is Error!", 0ULL);
        return SWHV_ERR_NULL;
    }
    // Answered as a success without queueing; otherwise a buffer from outside the block would
    // enter the ring and be handed out.
    if (buf == g_dirtyBuf && handle == reinterpret_cast<u64>(g_v2sPool.handle)) {
        SWHV_INFO_TRACE("Buffer is Dirty Buffer");
        return SWHV_OK;
    }
    Pool *pool = PoolOf(handle);
    if (pool == nullptr) {
        SWHV_ERR_TRACE("udwBufPoolHandle[%llu] is invalid", static_cast<unsigned long long>(handle));
        return SWHV_ERR;
    }
    SWHV_BUF_POOL_S *rec = reinterpret_cast<SWHV_BUF_POOL_S *>(handle);
    if (rec->pQue == nullptr) {
        SWHV_ERR_TRACE("QueHandle is NULL!");
        return SWHV_ERR;
    }
    if (!SwhSemP(pool->sem, "pstSemID")) {
        return SWHV_ERR;
    }
    // Marked under the lock before it becomes visible in the ring, because a taker could otherwise
    // open it first and have it poisoned while in use.
    SWH_POISON(buf, pool->size);
    const u32 ret = BqSendToHead(rec->pQue, reinterpret_cast<u64>(buf), pool->count);
    if (ret != SWHV_OK) {
        SWH_UNPOISON(buf, pool->size);
    }
    SwhSemV(pool->sem, "pstSemID");
    if (ret != SWHV_OK) {
        SWHV_ERR_TRACE("return to buf pool failed!");
        return SWHV_ERR;
    }
    return SWHV_OK;
}

// A momentary count of buffers in the pool itself; those waiting in empty queues are not included.
// A 0 can also mean an unknown handle or a failed lock.
u32 SwhGetBufPoolFreeCount(u64 handle)
{
    Pool *pool = PoolOf(handle);
    if (pool == nullptr || !SwhSemP(pool->sem, "pstSemID")) {
        return 0;
    }
    const u32 n = static_cast<u32>(pool->handle->pQue->count);
    SwhSemV(pool->sem, "pstSemID");
    return n;
}

/* ---- hand-out and give-back for the FEC and conversion objects ---- */

void *SWHV_GetBufForH263PlusVsH263Chan(int *len)
{
    *len = static_cast<int>(SWHV_H263_POOL_LEN);
    // The length is written before the take, so it is set even when null is returned.
    return SwhGetEmptyBufFromBufPool(SwhGetH263PlusVsH263BufPoolHandle());
}

u32 SWHV_ReturnBufForH263PlusVsH263Chan(void *buf)
{
    // Takes back a channel's object memory; packet buffers lent to the conversion go to the FEC
    // packet pool instead.
    return ObjectGiveBack(SwhGetH263PlusVsH263BufPoolHandle(), buf, nullptr);
}

u32 SWHV_GetEmptyBufForH263PlusVsH263(u32 chan, void **buf, int *len)
{
    (void)chan;
    if (len == nullptr || buf == nullptr) {
        return SWHV_ERR;
    }
    // Both outputs are written only after this take succeeds.
    void *b = SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
    if (b == nullptr) {
        return SWHV_ERR;
    }
    *buf = b;
    *len = static_cast<int>(SWHV_SEC_POOL_LEN);
    return SWHV_OK;
}

// FEC decoders draw on the same packet pool as the conversion, so either can drain it for the
// other.
u32 SWHV_SECGetEmptyBufForSECD(u32 chan, void **buf, int *len) { return SWHV_GetEmptyBufForH263PlusVsH263(chan, buf, len); }

void *SWHV_SWHGetEmptyBufForH263PlusVsH263(u32 chan, int *len)
{
    (void)chan;
    *len = static_cast<int>(SWHV_SEC_POOL_LEN);
    return SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle());
}

void *SWHV_SWHGetEmptyBufForSECD(u32 chan, int *len) { return SWHV_SWHGetEmptyBufForH263PlusVsH263(chan, len); }

u32 SWHV_SWHReturnBufForH263PlusVsH263(u32 chan, void *buf)
{
    (void)chan;
    return ObjectGiveBack(SwhGetSecBufPoolHandle(), buf, "pRtpData is nullptr!");
}

u32 SWHV_ReturnBufForH263PlusVsH263(u32 chan, void *buf) { return SWHV_SWHReturnBufForH263PlusVsH263(chan, buf); }

u32 SWHV_ReturnBufForSECD(u32 chan, void *buf, int len)
{
    (void)chan;
    (void)len;
    return ObjectGiveBack(SwhGetSecBufPoolHandle(), buf, "RtpData is nullptr!");
}

u32 SWHV_ReturnEmptyBufForSECR(u32 chan, void *buf, int *len)
{
    (void)chan;
    (void)len;
    return ObjectGiveBack(SwhGetSecBufPoolHandle(), buf, nullptr);
}

void *SWHV_GetBufForSECEChan(int *len)
{
    *len = static_cast<int>(SWHV_SECENC_POOL_LEN);
    return SwhGetEmptyBufFromBufPool(SwhGetSecEncBufPoolHandle());
}

u32 SWHV_ReturnBufForSECEChan(void *buf)
{
    return ObjectGiveBack(SwhGetSecEncBufPoolHandle(), buf, nullptr);
}

void *SWHV_GetBufForSECDChan(int *len)
{
    if (len == nullptr) {
        return nullptr;
    }
    *len = static_cast<int>(SWHV_SECDEC_POOL_LEN);
    return SwhGetEmptyBufFromBufPool(SwhGetSecDecBufPoolHandle());
}

u32 SWHV_ReturnBufForSECDChan(void *buf)
{
    return ObjectGiveBack(SwhGetSecDecBufPoolHandle(), buf, nullptr);
}

/* ---- empty queues ---- */

SWHV_EMPTY_QUE_S *SWHV_GetSwhvToVidEmptyQueueByNo(u32 n)
{
    // The record is handed out without its lock, so a caller that reads changing fields has to
    // take the channel's lock itself.
    if (n >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("param error!");
        return nullptr;
    }
    return &SwhS2VDataChans()[n].stEmptyQue;
}

SWHV_EMPTY_QUE_S *SWHV_GetVidToSwhvEmptyQueueByNo(u32 n)
{
    if (n >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("param error!");
        return nullptr;
    }
    return &SwhV2SDataChans()[n].stEmptyQue;
}

u32 SwhInitSwh2VidEmptyQueue(u64 *queue, u32 len, u32 chan)
{
    const EmptyQueueKind kind = { g_s2vPool, "channel number is illegal(%d)!", "send to tail fail.",
                                  "InitSwh2VidEmptyQueue fail" };
    // In this direction the switch channel number and the data channel number are the same, 0 to
    // 44.
    return InitEmptyQueue(kind, queue, len, chan, chan < SWHV_REM_CHAN_NUM, chan);
}

// Here chan is the switch channel number, 45 to 56, while the take and give-back calls of this
// direction count from 0 to 11.
u32 SwhInitVid2SwhEmptyQueue(u64 *queue, u32 len, u32 chan)
{
    const EmptyQueueKind kind = { g_v2sPool, "channel number is invalid(%d)!", "Send to tail fail.",
                                  "InitVid2SwhEmptyQueue fail" };
    return InitEmptyQueue(kind, queue, len, chan, chan >= SWHV_REM_CHAN_NUM && chan < SWHV_CHAN_NUM, chan);
}

void *SwhGetEmptyBufFromSwhToVidEmptyQueue(u32 chan, u32 *len)
{
    if (len == nullptr) {
        return nullptr;
    }
    if (chan >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("Chanl number error, chanNo[%d]!", static_cast<int>(chan));
        return nullptr;
    }
    static const TakeTexts kTexts = { "Queue not create, chanNo[%d]!", "data lenth error, chanNo[%d], datalth: %d!" };
    return TakeFromQueue(SwhS2VDataChans()[chan].stEmptyQue, &m_audwSwhSemID[chan], chan, len, kTexts);
}

// Here chan is the data channel number: 2 uses the record of data channel 2 and lock 2 + 45 = 47.
void *SwhGetEmptyBufFromVidToSwhEmptyQueue(u32 chan, u32 *len)
{
    if (len == nullptr) {
        SWHV_ERR_TRACE("pudwDataLth is null!");
        return nullptr;
    }
    if (chan >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("ChnNo %d is error", static_cast<int>(chan));
        return nullptr;
    }
    static const TakeTexts kTexts = { nullptr, "data lenth error, chanNO[%d], datalth: %d!" };
    return TakeFromQueue(SwhV2SDataChans()[chan].stEmptyQue, &m_audwSwhSemID[chan + SWHV_REM_CHAN_NUM], chan, len,
                         kTexts);
}

u32 SwhReturnBufToSwhtoVidEmptyQueue(u32 chan, void *buf)
{
    if (buf == nullptr) {
        SWHV_ERR_TRACE("Queue not create, chanNo[%d]!", static_cast<int>(chan));
        return SWHV_ERR;
    }
    if (chan >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("Chanl number error, chanNo[%d]!", static_cast<int>(chan));
        return SWHV_ERR;
    }
    SWHV_S2V_DATA_CHAN_S &dc = SwhS2VDataChans()[chan];
    static const ReturnTexts kTexts = { "Queue has be delete, chanNo{%d}!",
                                        "Remove SWH->VID Empty Queue[%u]'s Buff By MSC,Remove Count[%u - %u] = %u.",
                                        "Queue is full!", false };
    return ReturnToQueue(dc.stEmptyQue, dc.udwChanBalance, &m_audwSwhSemID[chan], g_s2vPool, chan, buf, kTexts);
}

u32 SwhReturnBufToVidtoSwhEmptyQueue(u32 chan, void *buf)
{
    if (buf == nullptr) {
        SWHV_ERR_TRACE("Queue not create, chanNo[%d]!", static_cast<int>(chan));
        return SWHV_ERR;
    }
    // Refused here, unlike in SwhReturnBufToBufPool, which accepts this buffer for the
    // video-to-switch pool.
    if (buf == g_dirtyBuf) {
        SWHV_ERR_TRACE("this is dirty buffer!");
        return SWHV_ERR;
    }
    if (chan >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("Chanl number error, chanNo[%d]!", static_cast<int>(chan));
        return SWHV_ERR;
    }
    SWHV_V2S_DATA_CHAN_S &dc = SwhV2SDataChans()[chan];
    static const ReturnTexts kTexts = { "Chan[%d] Return Buf To Vid->Swh Pool, Queue has been deleted!",
                                        "Return VID->SWH Empty Queue[%u]'s Buff to Pool! udwBalanceBetweenChanAndQue = "
                                        "%u.",
                                        nullptr, true };
    return ReturnToQueue(dc.stEmptyQue, dc.udwChanBalance, &m_audwSwhSemID[chan + SWHV_REM_CHAN_NUM], g_v2sPool, chan,
                         buf, kTexts);
}

// Books one more buffer on both sides at once, so the difference between them, the debt to the
// pool, does not change.
void SWHV_AddVidToSwhBalance(u32 n)
{
    if (n >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("Invlid param.");
        return;
    }
    SWHV_V2S_DATA_CHAN_S &dc = SwhV2SDataChans()[n];
    OsSem *sem = &m_audwSwhSemID[n + SWHV_REM_CHAN_NUM];
    if (!SwhSemP(sem, "m_audwSwhSemID")) {
        return;
    }
    ++dc.udwChanBalance;
    ++dc.stEmptyQue.udwQueueBalance;
    SwhSemV(sem, "m_audwSwhSemID");
}

void SWHV_ReduceSwhToVidBalance(u32 n)
{
    if (n >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("Invlid param.");
        return;
    }
    SWHV_S2V_DATA_CHAN_S &dc = SwhS2VDataChans()[n];
    // A queue balance above the channel's is traced in this direction; the opposite direction
    // passes false and stays silent.
    ReduceBalance(&m_audwSwhSemID[n], &dc.udwChanBalance, &dc.stEmptyQue.udwQueueBalance, true);
}

void SWHV_ReduceVidToSwhBalance(u32 n)
{
    if (n >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("Invlid param.");
        return;
    }
    SWHV_V2S_DATA_CHAN_S &dc = SwhV2SDataChans()[n];
    ReduceBalance(&m_audwSwhSemID[n + SWHV_REM_CHAN_NUM], &dc.udwChanBalance, &dc.stEmptyQue.udwQueueBalance,
                  false);
}

// Lets a queue grow by n buffers from its pool and returns how many were really added, or an error
// code. With n = 10 and 6 buffers in the pool, capacity rises by 10, drops by 4, and the result is
// 6.
u32 SwhAddBuffToEmptyQueue(u32 chan, u32 n)
{
    if (chan >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("Add buffer channel[%d] error", static_cast<int>(chan));
        return SWHV_ERR_CHAN_RANGE;
    }
    if (n >= static_cast<u32>(SWHV_QUEUE_WRAP)) {
        SWHV_ERR_TRACE("Add buffer[%d] error", static_cast<int>(n));
        return SWHV_ERR_PARAM;
    }
    ChanQueue cq;
    (void)ChanQueueOf(chan, &cq);
    if (cq.que->udwQueue == 0) {
        SWHV_ERR_TRACE("Add buffer QUE error, handle is NULL.");
        return SWHV_ERR_NULL;
    }
    if (!SwhSemP(cq.sem, "m_audwSwhSemID[chan]")) {
        return SWHV_ERR;
    }
    BiDirQueue *ring = QueueOf(*cq.que);
    // Raised first, because BqSendToTail refuses once the count reaches capacity. The part not
    // filled is taken off again below.
    ring->capacity += static_cast<i32>(n);
    u32 missing = 0;
    for (u32 i = 0; i < n; ++i) {
        void *buf = SwhGetEmptyBufFromBufPool(reinterpret_cast<u64>(cq.pool->handle));
        if (buf == nullptr) {
            SWHV_ERR_TRACE("Can not get Empty Buffer");
            ++missing;
            continue;
        }
        SWH_POISON(buf, SWHV_BUF_LEN);
        if (BqSendToTail(ring, reinterpret_cast<u64>(buf), SWHV_QUEUE_WRAP) != SWHV_OK) {
            /* The ring is at its wrap point: the buffer goes back rather than being lost. */
            SWHV_ERR_TRACE("set to tailfail.");
            // The pool lock is taken inside the channel lock, as the lock order allows.
            GiveToPool(*cq.pool, buf);
            ++missing;
        }
    }
    ring->capacity -= static_cast<i32>(missing);
    SwhSemV(cq.sem, "m_audwSwhSemID[chan]");
    return n - missing;
}

// Shrinks a queue to keep buffers and returns the reduction. For channel 3 with capacity 30 and
// keep 4, kept is 10 and want is 20. If only 12 are free, 8 are booked as debt when the queue
// balance covers them, and capacity ends at 10.
u32 SwhRemoveBuffFromEmptyQueue(u32 chan, u32 keep)
{
    if (chan >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("wrong buffer channel[%d]", static_cast<int>(chan));
        return SWHV_ERR_CHAN_RANGE;
    }
    if (keep >= static_cast<u32>(SWHV_QUEUE_WRAP)) {
        SWHV_ERR_TRACE("wrong removeBufCnt[%d]", static_cast<int>(keep));
        return SWHV_ERR_PARAM;
    }
    ChanQueue cq;
    (void)ChanQueueOf(chan, &cq);
    if (cq.que->udwQueue == 0) {
        SWHV_ERR_TRACE("chan[%d] Handle NULL", static_cast<int>(chan));
        return SWHV_ERR_NULL;
    }
    const bool remote = chan < SWHV_REM_CHAN_NUM;
    const u32 minKeep = remote ? 10u : 20u;
    // A floor under the queue's size: 10 buffers towards video, 20 from video.
    const u32 kept = keep < minKeep ? minKeep : keep;
    BiDirQueue *ring = QueueOf(*cq.que);
    const u32 capacity = static_cast<u32>(ring->capacity);
    // Zero when the queue is already small enough, which avoids a wrap of the unsigned difference.
    const u32 want = capacity > kept ? capacity - kept : 0;
    u32 removed = 0;
    u32 result = want;
    while (removed < want) {
        u32 len = SWHV_BUF_LEN;
        // The take locks the channel itself. Holding that lock around the loop would block
        // forever, as its count is 1.
        void *buf = remote ? SwhGetEmptyBufFromSwhToVidEmptyQueue(chan, &len)
                           : SwhGetEmptyBufFromVidToSwhEmptyQueue(chan - SWHV_REM_CHAN_NUM, &len);
        if (buf == nullptr) {
            // The remaining buffers are lent out. They are booked as owed, and the result covers
            // only what could be booked.
            result = SwhFlowCtrlReduceQueBlc(chan, want, removed);
            break;
        }
        GiveToPool(*cq.pool, buf);
        ++removed;
    }
    if (!SwhSemP(cq.sem, "m_audwSwhSemID[chan]")) {
        return result;
    }
    // Owed buffers leave the capacity now, though they come back later; ReturnToQueue then sends
    // them to the pool.
    ring->capacity -= static_cast<i32>(result);
    SwhSemV(cq.sem, "m_audwSwhSemID[chan]");
    return result;
}

// Lowers the queue balance by the buffers still missing, so that C exceeds Q and later give-backs
// go to the pool. It returns the removed buffers plus those booked, or just removed when there is
// nothing to book or no lock.
u32 SwhFlowCtrlReduceQueBlc(u32 chan, u32 want, u32 removed)
{
    ChanQueue cq;
    if (removed >= want || !ChanQueueOf(chan, &cq)) {
        return removed;
    }
    if (!SwhSemP(cq.sem, "m_audwSwhSemID[chan]")) {
        return removed;
    }
    u32 &q = cq.que->udwQueueBalance;
    SWHV_INFO_TRACE("udwQueueBalance =%d", static_cast<int>(q));
    const u32 missing = want - removed;
    u32 result;
    // The balance cannot go below zero, so only q buffers are booked. With want 20, removed 12 and
    // q 5, the result is 17 and q becomes 0; with q 9, q becomes 1 and the full 20 is returned.
    if (q < missing) {
        result = removed + q;
        q = 0;
    } else {
        q -= missing;
        result = want;
    }
    SwhSemV(cq.sem, "m_audwSwhSemID[chan]");
    return result;
}

}  // extern "C"
