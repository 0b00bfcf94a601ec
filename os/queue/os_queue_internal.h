/*
 * What the pool and queue sources of libnuvi_os_queue share: the log macro,
 * the process-shared lock helpers and the pool geometry. Nobody else may
 * include it.
 */
#ifndef OS_QUEUE_INTERNAL_H
#define OS_QUEUE_INTERNAL_H

#include <errno.h>
#include <pthread.h>

#include "os_log.h"
#include "os_queue.h"

#define OS_QUEUE_TAG "OS_QUEUE"
/* Every message starts with the function name and line and ends with "\r\n". */
#define QUE_LOG(level, fmt, ...) \
    (void)OsLogPrintf((level), OS_QUEUE_TAG, "[%s][%d]:" fmt "\r\n", __func__, __LINE__, ##__VA_ARGS__)
#define QUE_ERR(fmt, ...) QUE_LOG(OS_LOG_LEVEL_ERROR, fmt, ##__VA_ARGS__)
#define QUE_DBG(fmt, ...) QUE_LOG(OS_LOG_LEVEL_DEBUG, fmt, ##__VA_ARGS__)
/* An error that may repeat per buffer: one line a second, with the count held back. */
#define QUE_ERR_REPEATED(fmt, ...) OS_LOG_REPEATED(QUE_LOG, OS_LOG_LEVEL_ERROR, fmt, ##__VA_ARGS__)

/*
 * Ring and map locks are held for a few stores at a time, and a producer and
 * its consumer take a ring's lock in turn for every buffer: try for a moment
 * before sleeping, since a sleeping waiter costs a system call on each side
 * (and a robust lock, once slept on, wakes on every unlock until it is taken
 * without a wait again). Only a moment: the holder may have lost its
 * processor, and spinning then takes processor time from it.
 */
#define SHM_LOCK_SPIN 16

/* A lock whose holder died is taken over: its data is used as it stands. */
static inline int ShmLock(OsShmLockSpace *lock)
{
    int pauses = 1;
    int rc = pthread_mutex_trylock(&lock->mutex);
    for (int i = 1; i < SHM_LOCK_SPIN && rc == EBUSY; i++) {
        NuviSpinPause(&pauses);
        rc = pthread_mutex_trylock(&lock->mutex);
    }
    if (rc == EBUSY) {
        rc = pthread_mutex_lock(&lock->mutex);
    }
    if (rc == EOWNERDEAD) {
        rc = pthread_mutex_consistent(&lock->mutex);
    }
    return rc;
}

static inline void ShmUnlock(OsShmLockSpace *lock)
{
    (void)pthread_mutex_unlock(&lock->mutex);
}

static inline int ShmWait(OsShmBuffQue *ring)
{
    int rc = pthread_cond_wait(&ring->cond.cond, &ring->lock.mutex);
    if (rc == EOWNERDEAD) {
        rc = pthread_mutex_consistent(&ring->lock.mutex);
    }
    return rc;
}

/* Process-shared, robust; recursive when asked. 0 or an error number. */
static inline int ShmLockInit(OsShmLockSpace *lock, int recursive)
{
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0) {
        return rc;
    }
    rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    if (rc == 0) {
        rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    }
    if (rc == 0 && recursive) {
        rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    }
    if (rc == 0) {
        rc = pthread_mutex_init(&lock->mutex, &attr);
    }
    (void)pthread_mutexattr_destroy(&attr);
    return rc;
}

/* Counters in shared memory that change outside a lock. */
static inline u32 LoadU32(const u32 *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

/* A ring's count, changed under its lock and read without it (LoadU32). */
static inline void StoreU32(u32 *word, u32 value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

/* A buffer's reference count, changed under the free ring's lock; some
 * callers look at it without the lock (atomic loads). */
static inline void SetRefCnt(OsShmBuffer *buffer, u8 count)
{
    __atomic_store_n(&buffer->refCnt, count, __ATOMIC_RELAXED);
}

/* A ring's active flag, changed under its lock and read without it. */
static inline int RingActive(const OsShmBuffQue *ring)
{
    return __atomic_load_n(&ring->active, __ATOMIC_ACQUIRE) != 0;
}

static inline void SetRingActive(OsShmBuffQue *ring, u32 on)
{
    __atomic_store_n(&ring->active, (u8)(on ? 1 : 0), __ATOMIC_RELEASE);
}

/* os_shm_pool.c: one wait of a reader that found the ring empty and active,
 * or of an allocator that found the pool empty, with the ring's lock held.
 * 0 or the wait's error with the lock held; SHM_WAIT_UNLOCKED when the lock
 * could not be taken again after a look, and is not held. */
#define SHM_WAIT_UNLOCKED (-1)
int ShmWaitEmpty(OsShmBuffQue *ring);

/* Pool block size of N buffers of S bytes; 0 when it can't be expressed in 32 bits. */
static inline u32 PoolBytes(u32 buffNum, u32 buffSize)
{
    u64 bytes = (u64)buffNum * ((u64)buffSize + OS_SHM_BUFF_OVERHEAD) + OS_SHM_POOL_FIXED_SIZE;
    return bytes > 0xffffffffu ? 0 : (u32)bytes;
}

static inline OsShmBuffer *PoolHeaders(OsShmMemPool *pool)
{
    return (OsShmBuffer *)((u8 *)pool + OS_SHM_POOL_HEAD_SIZE);
}

/* Start of the magic word in front of buffer index's data area. */
static inline u8 *PoolMagic(OsShmMemPool *pool, u32 index)
{
    return (u8 *)pool + OS_SHM_POOL_HEAD_SIZE + (size_t)pool->buffNum * sizeof(OsShmBuffer) +
           (size_t)(index - 1) * ((size_t)pool->buffSize + 4);
}

/*
 * Under AddressSanitizer a buffer's data block is poisoned while the buffer
 * is in the free ring: whoever touches a buffer after giving it back is
 * caught at the access, however late the buffer is handed out again. The
 * shadow is this process's own, so a buffer that reaches this process from
 * a data ring (another process may have taken it) is opened as it is read.
 */
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BUFF_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define BUFF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define BUFF_POISON(p, n) ((void)(p), (void)(n))
#define BUFF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

/* The data block of a buffer, head room included. */
static inline u8 *BufferBlock(OsShmMemPool *pool, const OsShmBuffer *buffer)
{
    return (u8 *)pool + OS_SHM_POOL_HEAD_SIZE + buffer->dataOffset;
}

static inline void BuffSelfChain(OsShmBuffer *buffer)
{
    buffer->node.next = &buffer->node;
    buffer->node.prev = &buffer->node;
    buffer->node.head = &buffer->node;
    buffer->chainWord = 0;
}

/* Class of a data size, or OS_SHM_SIZE_TYPE_NUM when none has it. */
static inline u32 SizeTypeOf(u32 buffSize)
{
    u32 type = 0;
    while (type < OS_SHM_SIZE_TYPE_NUM && OSMemByteChoose(type) != buffSize) {
        type++;
    }
    return type;
}

#endif /* OS_QUEUE_INTERNAL_H */
