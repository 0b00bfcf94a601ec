/*
 * Buffer pools: equal-sized buffers in one named shared-memory block with a
 * free ring and a data ring of buffer indices inside it. The queue layer
 * (os_shm_queue.c) builds on these functions; its data rings hold buffer
 * ids instead of indices.
 *
 * The free ring's mutex also guards every buffer's reference count. No
 * function holds two ring mutexes at once.
 */
#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <string.h>
#include <sys/mman.h>
#include <time.h>

#include "os_queue_internal.h"
#include "os_shmem.h"
#include "os_time.h"
#include "secbnd.h"

static const u32 g_sizeTable[OS_SHM_SIZE_TYPE_NUM] = {
    1024, 2560, 4096, 8192, 16384, 24576, 65536, 131072,
    262144, 524288, 1048576, 2097152, 4194304, 8388608, 33554432,
};

u32 OSMemByteChoose(u32 sizeType)
{
    return sizeType < OS_SHM_SIZE_TYPE_NUM ? g_sizeTable[sizeType] : OS_SHM_INVALID_SIZE;
}

u32 OSUtilMsTime(void)
{
    return OsGetSysRunTime();
}

/*
 * A reader of an empty ring, or an allocator of an empty pool, that may wait
 * leaves the lock, gives its processor away and looks again first: what it
 * waits for is often on its way from a thread that needs this very processor
 * (both on one processor, or more ready threads than processors), and once
 * that thread has run the waiter takes what came, with no wake-up or switch
 * per buffer on either side. When the other side runs on another processor
 * the processor comes straight back, and the waiter goes on looking between
 * give-aways: that side is usually a few buffers from its next entry, and a
 * waiter that slept would cost it a wake-up call for each entry or two. It
 * stops looking once the ring holds an entry or is off, or after
 * SHM_WAIT_LOOK_NS, and waits as before if it must.
 */
#define SHM_WAIT_LOOK_NS 20000L

static long NowNs(void)
{
    struct timespec now;
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000000000L + now.tv_nsec;
}

static void LookAgain(const OsShmBuffQue *ring)
{
    const long start = NowNs();
    while (LoadU32(&ring->buffNum) == 0 && RingActive(ring)) {
        (void)sched_yield();
        if (NowNs() - start > SHM_WAIT_LOOK_NS) {
            return;
        }
    }
}

int ShmWaitEmpty(OsShmBuffQue *ring)
{
    ShmUnlock(&ring->lock);
    LookAgain(ring);
    if (ShmLock(&ring->lock) != 0) {
        return SHM_WAIT_UNLOCKED;
    }
    if (ring->buffNum != 0 || !ring->active) {
        return 0;
    }
    return ShmWait(ring);
}

static void CountAllocFail(OsShmMemPool *pool)
{
    (void)__atomic_fetch_add(&pool->allocFail, 1, __ATOMIC_RELAXED);
}

/* ---- Rings; the caller holds the ring's mutex ---- */

/* The caller signals the ring's condition once it has left the lock, so
 * that the woken waiter does not wait for the lock again. */
static int RingPush(OsShmBuffQue *ring, u32 entry)
{
    if (!ring->active || ring->buffNum >= OS_SHM_QUEUE_DEPTH) {
        return -1;
    }
    ring->entries[ring->writePos] = entry;
    ring->writePos = (ring->writePos + 1) & OS_SHM_QUEUE_POS_MASK;
    StoreU32(&ring->buffNum, ring->buffNum + 1);
    return 0;
}

/* Before the next entry to pop: a freed buffer is the next one handed out. */
static int RingPushFront(OsShmBuffQue *ring, u32 entry)
{
    if (!ring->active || ring->buffNum >= OS_SHM_QUEUE_DEPTH) {
        return -1;
    }
    ring->readPos = (ring->readPos - 1u) & OS_SHM_QUEUE_POS_MASK;
    ring->entries[ring->readPos] = entry;
    StoreU32(&ring->buffNum, ring->buffNum + 1);
    return 0;
}

static int RingPop(OsShmBuffQue *ring, u32 *entry)
{
    if (ring->buffNum == 0) {
        return -1;
    }
    *entry = ring->entries[ring->readPos];
    ring->readPos = (ring->readPos + 1) & OS_SHM_QUEUE_POS_MASK;
    StoreU32(&ring->buffNum, ring->buffNum - 1);
    return 0;
}

static int RingInit(OsShmBuffQue *ring)
{
    if (ShmLockInit(&ring->lock, 0) != 0) {
        return -1;
    }
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) {
        return -1;
    }
    int rc = pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    if (rc == 0) {
        rc = pthread_cond_init(&ring->cond.cond, &attr);
    }
    (void)pthread_condattr_destroy(&attr);
    return rc == 0 ? 0 : -1;
}

/* ---- Making, joining and freeing a pool ---- */

/* The block is new and zero-filled (OsSharememCreate): clearing it again
 * would only bring every page of the buffers in before any is used. */
static int OsShmBuffQueueInitProc(OsShmMemPool *pool, u32 buffNum, u32 buffSize)
{
    QUE_DBG("OsShmBuffQueueInitProc begin");
    if (RingInit(&pool->dataQue) != 0 || RingInit(&pool->freeQue) != 0) {
        return -1;
    }
    SetRingActive(&pool->freeQue, 1);
    pool->buffNum = buffNum;
    pool->buffSize = buffSize;
    OsShmBuffer *headers = PoolHeaders(pool);
    /* The magic word in front of a buffer's data is written when the buffer
     * is first handed out, so the data pages of a new pool stay untouched
     * until they are used. */
    for (u32 i = 1; i <= buffNum; i++) {
        OsShmBuffer *buffer = &headers[i - 1];
        buffer->dataLen = buffSize;
        buffer->index = i;
        buffer->dataOffset = buffNum * (u32)sizeof(OsShmBuffer) + (i - 1) * (buffSize + 4) + 4;
        BuffSelfChain(buffer);
        BUFF_POISON(BufferBlock(pool, buffer), buffSize);
        (void)RingPush(&pool->freeQue, i); /* a fresh ring holds every index */
    }
    QUE_DBG("OsShmBuffQueueInitProc end");
    return 0;
}

/* A block made by someone else must be a pool that fits its mapping. */
static int CheckJoinedPool(const OsShmInfo *info, u32 *sizeType, u32 *buffNum)
{
    if (info->size < sizeof(OsShmMemPool)) {
        return -1;
    }
    const OsShmMemPool *pool = (const OsShmMemPool *)info->address;
    u32 type = SizeTypeOf(pool->buffSize);
    u32 bytes = PoolBytes(pool->buffNum, pool->buffSize);
    if (type >= OS_SHM_SIZE_TYPE_NUM || pool->buffNum > OS_SHM_QUEUE_DEPTH || bytes == 0 || info->size < bytes) {
        return -1;
    }
    *sizeType = type;
    *buffNum = pool->buffNum;
    return 0;
}

i32 OsShmBuffQueueInit(const OsShmQueAttr *attr, OsShmQueInfo *handle)
{
    if (attr == NULL || handle == NULL) {
        QUE_ERR("OsShmBuffQueueInit NULL");
        return -1;
    }
    u32 buffSize = OSMemByteChoose(attr->sizeType);
    if (attr->buffNum >= 0x7fffffffu / (buffSize + OS_SHM_BUFF_OVERHEAD)) {
        QUE_ERR("Overflow.");
        return -1;
    }
    char name[OS_SHM_NAME_LEN];
    if (strnlen(attr->name, sizeof(attr->name)) >= sizeof(attr->name) ||
        strcpy_s(name, sizeof(name), attr->name) != 0) {
        QUE_ERR("OsShmBuffQueueInit cpy shmName failed!");
        return -1;
    }
    OsShmInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    u32 sizeType = attr->sizeType;
    u32 buffNum = attr->buffNum;
    int created = 0;
    int ret = OsSharememGetHandle(name, &info);
    if (ret == 0) {
        QUE_DBG("OsShmBuffQueueInit client");
        /* The pool keeps the class and count it was made with. */
        if (info.address == NULL || CheckJoinedPool(&info, &sizeType, &buffNum) != 0) {
            QUE_ERR("OsShmBuffQueueInit %s is not a buffer pool", name);
            if (info.address != NULL) {
                (void)munmap(info.address, info.size);
            }
            return -1;
        }
    } else if (ret > 0 && attr->sizeType < OS_SHM_SIZE_TYPE_NUM) {
        QUE_DBG("OsShmBuffQueueInit  ret : %d   OsSharememCreate begin", ret);
        /* Every index must fit the free ring. */
        if (buffNum > OS_SHM_QUEUE_DEPTH) {
            QUE_ERR("Overflow.");
            return -1;
        }
        OsSharememReq req;
        (void)memset_s(&req, sizeof(req), 0, sizeof(req));
        if (strcpy_s(req.name, sizeof(req.name), name) != 0) {
            QUE_ERR("OsShmBuffQueueInit cpy shmName failed!");
            return -1;
        }
        req.size = PoolBytes(buffNum, buffSize);
        (void)OsSharememCreate(&req, &info); /* judged by the address */
        created = 1;
    } else {
        QUE_ERR("OsShmBuffQueueInit create fail");
        return -1;
    }
    handle->pool = NULL;
    handle->sizeType = sizeType;
    handle->buffNum = buffNum;
    handle->blockNumber = info.blockNumber;
    (void)memcpy_s(handle->name, sizeof(handle->name), info.name, sizeof(info.name));
    if (info.address == NULL) {
        QUE_ERR("OsShmBuffQueueInit shmMemPool null");
        return -1;
    }
    if (created && OsShmBuffQueueInitProc((OsShmMemPool *)info.address, buffNum, buffSize) != 0) {
        QUE_ERR("OsShmBuffQueueInit shmMemPool null");
        (void)OsSharememFree(&info);
        return -1;
    }
    handle->pool = (OsShmMemPool *)info.address;
    QUE_ERR("OsShmBuffQueueInit shmMemPool success:%s", handle->name);
    return 0;
}

i32 OsShmDesotryPool(OsShmQueInfo *handle)
{
    if (handle == NULL || handle->pool == NULL) {
        return -1;
    }
    OsShmInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    info.address = handle->pool;
    info.size = PoolBytes(handle->buffNum, OSMemByteChoose(handle->sizeType));
    info.blockNumber = handle->blockNumber;
    if (strcpy_s(info.name, sizeof(info.name), handle->name) != 0) {
        QUE_ERR("copy shmName fail");
        return -1;
    }
    int ret = OsSharememFree(&info);
    if (ret != 0) {
        QUE_ERR("OsSharememFree fail");
        return ret;
    }
    handle->pool = NULL;
    return 0;
}

/* ---- Buffers ---- */

OsShmBuffer *OSGetBufferByIndex(OsShmMemPool *pool, u32 index)
{
    if (pool == NULL || index == 0 || index > pool->buffNum) {
        return NULL;
    }
    return &PoolHeaders(pool)[index - 1];
}

u8 *OSGetBufferDataMapAddr(OsShmMemPool *pool, const OsShmBuffer *buffer)
{
    if (pool == NULL || buffer == NULL) {
        return NULL;
    }
    return (u8 *)pool + OS_SHM_POOL_HEAD_SIZE + buffer->dataOffset + buffer->headRoom;
}

/* Asks for a line to write to. A plain prefetch only reads the line in,
 * and the store still waits for the other processors to let it go. */
static inline void PrefetchForWrite(const void *at)
{
#if defined(__x86_64__) || defined(__i386__)
    static int usable = -1; /* any thread may work it out: they all find the same */
    int known = __atomic_load_n(&usable, __ATOMIC_RELAXED);
    if (known < 0) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        known = __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 8)) != 0;
        __atomic_store_n(&usable, known, __ATOMIC_RELAXED);
    }
    if (known) {
        __asm__ __volatile__("prefetchw %0" : : "m"(*(const char *)at));
        return;
    }
#endif
    __builtin_prefetch(at, 1);
}

/*
 * Asks for the header lines and the first data lines that allocating buffer
 * index writes. Its last user, often on another processor, freed it long
 * ago: fetched now, they are here when the next allocation writes them,
 * instead of holding up that call's locks.
 */
static void PrefetchBuffer(OsShmMemPool *pool, u32 index)
{
    const u8 *header = (const u8 *)&PoolHeaders(pool)[index - 1];
    PrefetchForWrite(header);
    PrefetchForWrite(header + offsetof(OsShmBuffer, node));
    /* the data area by the pool's geometry: the header's offset may be far */
    const u8 *block = PoolMagic(pool, index) + 4;
    for (u32 at = 0; at < OS_SHM_BUFF_HEAD_ROOM + 128u; at += 64u) {
        PrefetchForWrite(block + at);
    }
}

OsShmBuffer *OsShmMemAllocBuffer(OsShmMemPool *pool, u32 wait)
{
    if (pool == NULL) {
        QUE_ERR("OsShmMemAllocBuffer pool null");
        return NULL;
    }
    OsShmBuffQue *ring = &pool->freeQue;
    if (ShmLock(&ring->lock) != 0) {
        QUE_ERR("OsShmMemAllocBuffer shLck null");
        return NULL;
    }
    if (ring->buffNum == 0) {
        if (!wait) {
            ShmUnlock(&ring->lock);
            CountAllocFail(pool);
            return NULL;
        }
        int rc = ShmWaitEmpty(ring);
        if (rc == SHM_WAIT_UNLOCKED) {
            QUE_ERR("OsShmMemAllocBuffer shLck null");
            return NULL;
        }
        if (rc != 0) {
            ShmUnlock(&ring->lock);
            QUE_ERR("OsShmMemAllocBuffer buffNum == 0");
            return NULL;
        }
    }
    u32 index = 0;
    OsShmBuffer *buffer = NULL;
    if (RingPop(ring, &index) == 0) {
        buffer = OSGetBufferByIndex(pool, index);
        if (buffer != NULL) {
            SetRefCnt(buffer, 1);
        }
    }
    /* the buffer that the next allocation takes, unless a free comes first */
    const u32 next = ring->buffNum != 0 ? ring->entries[ring->readPos] : 0;
    ShmUnlock(&ring->lock);
    if (next >= 1 && next <= pool->buffNum) {
        PrefetchBuffer(pool, next);
    }
    if (buffer == NULL) { /* still empty after the wait, or a bad index */
        CountAllocFail(pool);
        return NULL;
    }
    BUFF_UNPOISON(BufferBlock(pool, buffer), pool->buffSize);
    buffer->headRoom = 0;
    buffer->rsv1 = 0;
    buffer->extraLen = 0;
    buffer->pData = BufferBlock(pool, buffer);
    buffer->dataLen = pool->buffSize;
    /* Stages read the head room as headers they prepend (a multiplex id, a
     * protected mark): nothing of the buffer's last use may stay there. */
    (void)memset_s(buffer->pData, OS_SHM_BUFF_HEAD_ROOM, 0, OS_SHM_BUFF_HEAD_ROOM);
    if (buffer->allocTime == 0) {
        const u32 magic = OS_SHM_BUFF_MAGIC;
        (void)memcpy_s(PoolMagic(pool, buffer->index), sizeof(magic), &magic, sizeof(magic));
    }
    const u32 now = OSUtilMsTime();
    buffer->allocTime = now != 0 ? now : 1; /* 0 is never handed out */
    BuffSelfChain(buffer);
    (void)OSBufferSeek(buffer, (i32)OS_SHM_BUFF_HEAD_ROOM);
    return buffer;
}

/* Drops one reference, the free ring's lock held: 1 when the buffer went back to the ring. */
static int DropReference(OsShmMemPool *pool, OsShmBuffQue *ring, OsShmBuffer *buffer)
{
    if (buffer->refCnt > 1) {
        SetRefCnt(buffer, (u8)(buffer->refCnt - 1));
        return 0;
    }
    if (buffer->refCnt != 1) {
        return 0;
    }
    SetRefCnt(buffer, 0);
    /* Poisoned before it is in the ring: an allocator may take it at once. */
    BUFF_POISON(BufferBlock(pool, buffer), pool->buffSize);
    if ((ring->freedFirst ? RingPushFront(ring, buffer->index) : RingPush(ring, buffer->index)) != 0) {
        BUFF_UNPOISON(BufferBlock(pool, buffer), pool->buffSize);
        QUE_ERR_REPEATED("OSWriteBufferQue PQX_ERROR");
        return 0;
    }
    return 1;
}

void OSFreeBuffer(OsShmMemPool *pool, OsShmBuffer *buffer)
{
    if (pool == NULL || buffer == NULL) {
        return;
    }
    OsShmBuffQue *ring = &pool->freeQue;
    if (ShmLock(&ring->lock) != 0) {
        QUE_ERR("OSWriteBufferQue fail");
        return;
    }
    const int pushed = DropReference(pool, ring, buffer);
    ShmUnlock(&ring->lock);
    if (pushed) {
        (void)pthread_cond_signal(&ring->cond.cond); /* one waiting allocator */
    }
}

i32 OsShmMemReuseFreedFirst(OsShmMemPool *pool)
{
    if (pool == NULL || ShmLock(&pool->freeQue.lock) != 0) {
        return -1;
    }
    pool->freeQue.freedFirst = 1;
    ShmUnlock(&pool->freeQue.lock);
    return 0;
}

i32 OsShmMemFreeBuffer(OsShmMemPool *pool, OsShmBuffer *buffer)
{
    if (pool == NULL || buffer == NULL) {
        return -1;
    }
    OSFreeBuffer(pool, buffer);
    return 0;
}

i32 OSWriteBufferQue(OsShmBuffQue *ring, const OsShmBuffer *buffer)
{
    if (ring == NULL || buffer == NULL) {
        return -1;
    }
    if (ShmLock(&ring->lock) != 0) {
        QUE_ERR("OSWriteBufferQue fail");
        return -1;
    }
    int rc = RingPush(ring, buffer->index);
    ShmUnlock(&ring->lock);
    if (rc != 0) {
        QUE_ERR_REPEATED("OSWriteBufferQue PQX_ERROR");
    } else {
        (void)pthread_cond_signal(&ring->cond.cond);
    }
    return rc;
}

OsShmBuffer *OSReadBufferQue(OsShmMemPool *pool, OsShmBuffQue *ring, u32 wait)
{
    if (pool == NULL || ring == NULL || ShmLock(&ring->lock) != 0) {
        return NULL;
    }
    if (ring->buffNum == 0 && wait && ring->active && ShmWaitEmpty(ring) == SHM_WAIT_UNLOCKED) {
        return NULL;
    }
    u32 index = 0;
    int rc = RingPop(ring, &index);
    ShmUnlock(&ring->lock);
    return rc == 0 ? OSGetBufferByIndex(pool, index) : NULL;
}

i32 OsShmQueueWrite(OsShmMemPool *pool, OsShmBuffer *buffer)
{
    if (pool == NULL || buffer == NULL) {
        return -1;
    }
    /* A shared buffer is not queued, and the caller learns so. */
    if (__atomic_load_n(&buffer->refCnt, __ATOMIC_ACQUIRE) != 1) {
        return -1;
    }
    return OSWriteBufferQue(&pool->dataQue, buffer);
}

OsShmBuffer *OsShmQueueRead(OsShmMemPool *pool, u32 wait)
{
    OsShmBuffer *buffer = OSReadBufferQue(pool, pool == NULL ? NULL : &pool->dataQue, wait);
    if (buffer != NULL) {
        BUFF_UNPOISON(BufferBlock(pool, buffer), pool->buffSize);
        buffer->pData = OSGetBufferDataMapAddr(pool, buffer);
        BuffSelfChain(buffer);
    }
    return buffer;
}

i32 OsShmActivateQueue(OsShmMemPool *pool, u32 on)
{
    if (pool == NULL) {
        return -1;
    }
    OsShmBuffQue *ring = &pool->dataQue;
    if (ShmLock(&ring->lock) != 0) {
        return -1;
    }
    SetRingActive(ring, on);
    ShmUnlock(&ring->lock);
    if (on) {
        return 0;
    }
    for (;;) {
        u32 index = 0;
        if (ShmLock(&ring->lock) != 0) {
            return -1;
        }
        int rc = RingPop(ring, &index);
        ShmUnlock(&ring->lock);
        if (rc != 0) {
            break;
        }
        OSFreeBuffer(pool, OSGetBufferByIndex(pool, index));
    }
    if (ShmLock(&ring->lock) != 0) {
        return -1;
    }
    (void)pthread_cond_broadcast(&ring->cond.cond);
    ShmUnlock(&ring->lock);
    return 0;
}

i32 OSBufferSeek(OsShmBuffer *buffer, i32 n)
{
    if (buffer == NULL) {
        return 0;
    }
    if (n >= 0) {
        u32 step = (u32)n;
        if (step > buffer->dataLen) {
            step = buffer->dataLen;
        }
        /* The head room is recorded in one byte; the reader rebuilds pData from it. */
        if (step > OS_SHM_BUFF_HEAD_ROOM_MAX - buffer->headRoom) {
            step = OS_SHM_BUFF_HEAD_ROOM_MAX - buffer->headRoom;
        }
        buffer->pData += step;
        buffer->dataLen -= step;
        buffer->headRoom = (u8)(buffer->headRoom + step);
        return (i32)step;
    }
    u32 step = n == INT32_MIN ? 0x80000000u : (u32)-n;
    if (step > buffer->headRoom) {
        step = buffer->headRoom;
    }
    buffer->pData -= step;
    buffer->dataLen += step;
    buffer->headRoom = (u8)(buffer->headRoom - step);
    return -(i32)step;
}

i32 OsShmMemSeekBuffer(OsShmBuffer *buffer, i32 n)
{
    return n <= 0 ? 0 : OSBufferSeek(buffer, n);
}

static OsShmBuffer *NodeBuffer(OsShmBuffNode *node)
{
    return (OsShmBuffer *)((u8 *)node - offsetof(OsShmBuffer, node));
}

OsShmBuffer *OsShmMemGetNextBuffer(OsShmBuffer *buffer)
{
    if (buffer == NULL || buffer->node.next == NULL || buffer->node.next == buffer->node.head) {
        return NULL;
    }
    return NodeBuffer(buffer->node.next);
}

OsShmBuffer *OsShmMemGetPrevBuffer(OsShmBuffer *buffer)
{
    if (buffer == NULL || buffer->node.prev == NULL || buffer->node.prev == buffer->node.head) {
        return NULL;
    }
    return NodeBuffer(buffer->node.prev);
}

i32 OsMemBufferWriteExtra(OsShmBuffer *buffer, const void *data, u32 len)
{
    if (buffer == NULL || data == NULL) {
        return -1;
    }
    if (len > OS_SHM_BUFF_EXTRA_MAX) {
        return 0;
    }
    if (len > 0 && memcpy_s(buffer->extra, sizeof(buffer->extra), data, len) != 0) {
        return -1;
    }
    buffer->extraLen = (u8)len;
    return (i32)len;
}

i32 OsMemBufferGetExtra(OsShmBuffer *buffer, u8 **out)
{
    if (buffer == NULL || out == NULL) {
        return -1;
    }
    *out = buffer->extra;
    return buffer->extraLen;
}

i32 OsShmGetMemSize(const OsShmBuffer *buffer)
{
    return buffer == NULL ? -1 : (i32)buffer->memSize;
}

u32 OSTestVaildBuffer(OsShmMemPool *pool)
{
    if (pool == NULL) {
        return 0;
    }
    u32 valid = 0;
    const OsShmBuffer *headers = PoolHeaders(pool);
    for (u32 i = 1; i <= pool->buffNum; i++) {
        if (headers[i - 1].allocTime == 0) {
            valid++; /* never handed out: its magic is not written yet */
            continue;
        }
        u32 magic = 0;
        (void)memcpy_s(&magic, sizeof(magic), PoolMagic(pool, i), sizeof(magic));
        valid += magic == OS_SHM_BUFF_MAGIC ? 1 : 0;
    }
    return valid;
}

i32 OsShmPrintBufferPool(OsShmMemPool *pool, char *text, u32 size)
{
    if (pool == NULL || text == NULL || size == 0) {
        return -1;
    }
    u32 refBit = 0;
    u32 refBitOne = 0;
    OsShmBuffer *headers = PoolHeaders(pool);
    for (u32 i = 0; i < pool->buffNum; i++) {
        u8 ref = __atomic_load_n(&headers[i].refCnt, __ATOMIC_RELAXED);
        refBit += ref > 1 ? 1 : 0;
        refBitOne += ref == 1 ? 1 : 0;
    }
    OsUtilStringItem poolItems[] = {
        {"Total", OS_UTIL_VALUE_UINT, {.uintValue = pool->buffNum}, ""},
        {"Free", OS_UTIL_VALUE_UINT, {.uintValue = LoadU32(&pool->freeQue.buffNum)}, ""},
        {"Error", OS_UTIL_VALUE_UINT, {.uintValue = LoadU32(&pool->allocFail)}, ""},
        {"Testok", OS_UTIL_VALUE_UINT, {.uintValue = OSTestVaildBuffer(pool)}, ""},
        {"refBit", OS_UTIL_VALUE_UINT, {.uintValue = refBit}, ""},
        {"refBitOne", OS_UTIL_VALUE_UINT, {.uintValue = refBitOne}, ""},
    };
    OsUtilStringItem dataItems[] = {
        {"Que0", OS_UTIL_VALUE_UINT, {.uintValue = LoadU32(&pool->dataQue.buffNum)}, ""},
    };
    OsUtilStringItem usedItems[] = {
        {"Que0", OS_UTIL_VALUE_BOOL, {.truth = __atomic_load_n(&pool->dataQue.active, __ATOMIC_RELAXED)}, ""},
    };
    OsUtilStringRow rows[] = {
        {"Pool 2K", poolItems, sizeof(poolItems) / sizeof(poolItems[0])},
        {"DataQueue", dataItems, 1},
        {"QueueUsed", usedItems, 1},
    };
    (void)OSUtilStringCatFmtString(text, size, rows, sizeof(rows) / sizeof(rows[0]));
    return 0;
}
