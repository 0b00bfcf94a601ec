/*
 * Shared-memory buffer pools and queues of the OS layer.
 *
 * A pool is one named shared-memory block of equal-sized buffers with two
 * index rings inside it: the free ring (buffers that can be allocated) and
 * the data ring (buffers a producer handed to the consumer). Everything in a
 * block is addressed by index or offset; the pointers in a buffer header are
 * valid only in the process that set them. Locks in a block are
 * process-shared and robust: a holder that dies does not block the others.
 *
 * The queue map is a further block that records every queue of the system
 * by queue id (slot | generation << 12), its pool and the modules attached
 * to it. Services use the OsShmAdvanced... layer; the pool-level functions
 * are the layer below it.
 */
#ifndef OS_QUEUE_H
#define OS_QUEUE_H

#include <pthread.h>
#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- Pools ---- */

#define OS_SHM_SIZE_TYPE_NUM 15          /* size classes 0..14 */
#define OS_SHM_INVALID_SIZE 0xffffffffu  /* size of any other class */
#define OS_SHM_QUEUE_DEPTH 65536u        /* entries of a ring */
#define OS_SHM_QUEUE_POS_MASK 0xffffu
#define OS_SHM_BUFF_MAGIC 0xabcdefbau    /* in front of each data area */
#define OS_SHM_BUFF_HEAD_ROOM 128u       /* head room of a fresh buffer */
#define OS_SHM_BUFF_HEAD_ROOM_MAX 255u   /* the head room field is one byte */
#define OS_SHM_BUFF_EXTRA_MAX 111u       /* bytes of extra data a buffer keeps */
#define OS_SHM_BUFF_REF_MAX 255u
#define OS_SHM_BUFF_OVERHEAD 196u        /* header and magic word per buffer */
#define OS_SHM_POOL_HEAD_SIZE 524544u    /* offset of the first buffer header */
#define OS_SHM_POOL_FIXED_SIZE 524552u   /* block size without the buffers */
#define OS_SHM_NAME_LEN 32u
#define OS_SHM_FULL_NAME_LEN 96u
#define OS_SHM_LOCK_SPACE 48u

typedef union {
    pthread_mutex_t mutex;
    u8 space[OS_SHM_LOCK_SPACE];
} OsShmLockSpace;
typedef union {
    pthread_cond_t cond;
    u8 space[OS_SHM_LOCK_SPACE];
} OsShmCondSpace;
NUVI_STATIC_ASSERT(sizeof(OsShmLockSpace) == 48, "mutex fits its 48 bytes");
NUVI_STATIC_ASSERT(sizeof(OsShmCondSpace) == 48, "condition fits its 48 bytes");

/* Index ring in a pool block. */
typedef struct {
    u8 active;
    u8 freedFirst; /* free ring: a freed buffer is handed out next (OsShmMemReuseFreedFirst) */
    u8 rsv0[2];
    u32 readPos;  /* 0..65535 */
    u32 writePos; /* 0..65535 */
    u32 rsv1;
    OsShmLockSpace lock;
    OsShmCondSpace cond;
    u32 buffNum;  /* entries held, 0..65536 */
    u32 entries[OS_SHM_QUEUE_DEPTH];
} OsShmBuffQue;
NUVI_STATIC_ASSERT(sizeof(OsShmBuffQue) == 262264, "a ring is 262264 bytes");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffQue, lock) == 16, "ring mutex at 16");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffQue, cond) == 64, "ring condition at 64");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffQue, buffNum) == 112, "ring count at 112");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffQue, entries) == 116, "ring entries at 116");

/* Head of a pool block; the buffer headers follow at OS_SHM_POOL_HEAD_SIZE. */
typedef struct {
    u32 allocFail; /* allocation failures */
    u32 rsv;
    OsShmBuffQue dataQue;
    OsShmBuffQue freeQue;
    u32 buffNum;   /* N */
    u32 buffSize;  /* S */
} OsShmMemPool;
NUVI_STATIC_ASSERT(sizeof(OsShmMemPool) == OS_SHM_POOL_HEAD_SIZE, "buffer headers at 524544");
NUVI_STATIC_ASSERT(offsetof(OsShmMemPool, dataQue) == 8, "data ring at 8");
NUVI_STATIC_ASSERT(offsetof(OsShmMemPool, freeQue) == 262272, "free ring at 262272");
NUVI_STATIC_ASSERT(offsetof(OsShmMemPool, buffNum) == 524536, "buffer count at 524536");
NUVI_STATIC_ASSERT(offsetof(OsShmMemPool, buffSize) == 524540, "buffer size at 524540");

/* Chain node of a buffer; the pointers are valid in the process that set them. */
typedef struct OsShmBuffNode {
    struct OsShmBuffNode *next;
    struct OsShmBuffNode *prev;
    struct OsShmBuffNode *head;
} OsShmBuffNode;

/* Buffer header, in the pool block. */
typedef struct {
    u8 *pData;          /* current data pointer, valid in the process that set it */
    u32 dataLen;        /* remaining data length from pData */
    u8 rsv0[8];
    u8 headRoom;        /* bytes between the data area and pData */
    u8 refCnt;          /* 0 free, 1 after allocation, at most 255 */
    u8 rsv1;
    u8 extraLen;
    u32 memSize;        /* returned by OsShmGetMemSize; never set here */
    u32 allocTime;      /* OSUtilMsTime at allocation, 0 until first handed out */
    u32 index;          /* 1-based */
    u32 dataOffset;     /* data area, from pool offset OS_SHM_POOL_HEAD_SIZE */
    u8 extra[112];
    OsShmBuffNode node;
    u32 chainWord;
    u32 rsv2;
    u32 buffId;         /* queue layer: ((queue id << 16) & 0x1ffffff) | index */
    u32 queueId;        /* queue layer: the queue that allocated it */
} OsShmBuffer;
NUVI_STATIC_ASSERT(sizeof(OsShmBuffer) == 192, "a buffer header is 192 bytes");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, dataLen) == 8, "length at 8");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, headRoom) == 20, "head room at 20");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, refCnt) == 21, "reference count at 21");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, extraLen) == 23, "extra length at 23");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, memSize) == 24, "memory size at 24");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, allocTime) == 28, "allocation time at 28");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, index) == 32, "index at 32");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, dataOffset) == 36, "data offset at 36");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, extra) == 40, "extra data at 40");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, node) == 152, "chain at 152");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, chainWord) == 176, "chain word at 176");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, buffId) == 184, "buffer id at 184");
NUVI_STATIC_ASSERT(offsetof(OsShmBuffer, queueId) == 188, "queue id at 188");

/* Creation record filled by the caller. */
typedef struct {
    char name[OS_SHM_NAME_LEN];
    u32 sizeType;
    u32 buffNum;
} OsShmQueAttr;
NUVI_STATIC_ASSERT(sizeof(OsShmQueAttr) == 40, "OsShmQueAttr is 40 bytes");

/* Pool handle of one process. */
typedef struct {
    OsShmMemPool *pool;              /* pool block in this process */
    u32 sizeType;
    u32 buffNum;
    char name[OS_SHM_FULL_NAME_LEN]; /* full name of the pool block */
    u32 blockNumber;                 /* the shared-memory library's block number */
    u32 rsv;
} OsShmQueInfo;
NUVI_STATIC_ASSERT(sizeof(OsShmQueInfo) == 120, "OsShmQueInfo is 120 bytes");
NUVI_STATIC_ASSERT(offsetof(OsShmQueInfo, name) == 16, "pool name at 16");
NUVI_STATIC_ASSERT(offsetof(OsShmQueInfo, blockNumber) == 112, "block number at 112");

/*
 * Attaches to the pool block named attr->name or creates it with
 * attr->buffNum buffers of class attr->sizeType. A pool that exists already
 * keeps its own class and count, and the handle gets those. 0 or -1.
 */
NUVI_API i32 OsShmBuffQueueInit(const OsShmQueAttr *attr, OsShmQueInfo *handle);
/* Frees the pool block: 0, -1 for a null handle or pool, or the shared-memory library's error. */
NUVI_API i32 OsShmDesotryPool(OsShmQueInfo *handle);
/* A buffer with 128 bytes of head room from the free ring, or null; wait: wait once when empty. */
NUVI_API OsShmBuffer *OsShmMemAllocBuffer(OsShmMemPool *pool, u32 wait);
/* Drops a reference; at 0 the buffer goes back to the free ring. -1 for a null argument, else 0. */
NUVI_API i32 OsShmMemFreeBuffer(OsShmMemPool *pool, OsShmBuffer *buffer);
/* From now on a freed buffer of the pool is the next handed out, so a user
 * that holds a few at a time keeps using the same few (and their pages),
 * not the whole pool in turn. For pools whose users never look at the free
 * ring's order. 0, or -1 for a null pool. */
NUVI_API i32 OsShmMemReuseFreedFirst(OsShmMemPool *pool);
NUVI_API void OSFreeBuffer(OsShmMemPool *pool, OsShmBuffer *buffer);
/* Appends the buffer's index: 0, or -1 when the ring is full or inactive. */
NUVI_API i32 OSWriteBufferQue(OsShmBuffQue *ring, const OsShmBuffer *buffer);
/* Takes the oldest index of a ring and returns its header, or null. */
NUVI_API OsShmBuffer *OSReadBufferQue(OsShmMemPool *pool, OsShmBuffQue *ring, u32 wait);
/* Appends the buffer to the data ring when its reference count is 1: 0, else -1. */
NUVI_API i32 OsShmQueueWrite(OsShmMemPool *pool, OsShmBuffer *buffer);
/* Reads the data ring; the buffer's data pointer and chain are set up for this process. */
NUVI_API OsShmBuffer *OsShmQueueRead(OsShmMemPool *pool, u32 wait);
/* Sets the data ring's flag; off frees every queued buffer and wakes all readers. 0 or -1. */
NUVI_API i32 OsShmActivateQueue(OsShmMemPool *pool, u32 on);
/* Header of index 1..N, else null. */
NUVI_API OsShmBuffer *OSGetBufferByIndex(OsShmMemPool *pool, u32 index);
/* Data area plus head room, in this process. */
NUVI_API u8 *OSGetBufferDataMapAddr(OsShmMemPool *pool, const OsShmBuffer *buffer);
/*
 * Moves the data pointer forward (at most the remaining length, and no
 * further than the one-byte head room can record) or back (at most the head
 * room); the signed distance moved.
 */
NUVI_API i32 OSBufferSeek(OsShmBuffer *buffer, i32 n);
/* Forward only; n <= 0 does nothing and gives 0. */
NUVI_API i32 OsShmMemSeekBuffer(OsShmBuffer *buffer, i32 n);
/* Neighbours in the chain, or null when the neighbour is the chain head. */
NUVI_API OsShmBuffer *OsShmMemGetNextBuffer(OsShmBuffer *buffer);
NUVI_API OsShmBuffer *OsShmMemGetPrevBuffer(OsShmBuffer *buffer);
/* Stores len (at most 111) bytes of extra data: len; 0 storing nothing above 111; -1 on a null argument. */
NUVI_API i32 OsMemBufferWriteExtra(OsShmBuffer *buffer, const void *data, u32 len);
/* Points out at the extra data and gives its length; -1 on a null argument. */
NUVI_API i32 OsMemBufferGetExtra(OsShmBuffer *buffer, u8 **out);
/* The memory size word; -1 for null. */
NUVI_API i32 OsShmGetMemSize(const OsShmBuffer *buffer);
/* Buffers whose magic word is intact. */
NUVI_API u32 OSTestVaildBuffer(OsShmMemPool *pool);
/* Appends the three-row pool report to text: 0, or -1 for a null argument or size 0. */
NUVI_API i32 OsShmPrintBufferPool(OsShmMemPool *pool, char *text, u32 size);
/* Data size of a class, OS_SHM_INVALID_SIZE for any other class. */
NUVI_API u32 OSMemByteChoose(u32 sizeType);
/* Monotonic milliseconds, wrapping. */
NUVI_API u32 OSUtilMsTime(void);

/* ---- Table text of the reports ---- */

typedef enum {
    OS_UTIL_VALUE_STRING = 0, /* "%s" */
    OS_UTIL_VALUE_UINT,       /* "%u" and the unit */
    OS_UTIL_VALUE_HEX,        /* "0x%x" and the unit */
    OS_UTIL_VALUE_REAL,       /* "%.1f" and the unit */
    OS_UTIL_VALUE_BOOL,       /* "ture" or "false" */
    OS_UTIL_VALUE_INT         /* "%d" and the unit */
} OsUtilValueType;

typedef struct {
    const char *name;
    u32 type; /* OsUtilValueType */
    union {
        const char *text;
        u32 uintValue;
        i32 intValue;
        double realValue;
        u32 truth;
    } value;
    const char *unit; /* behind numbers; null for none */
} OsUtilStringItem;

typedef struct {
    const char *title;
    const OsUtilStringItem *items;
    u32 itemNum;
} OsUtilStringRow;

/* Appends formatted text behind the text in the buffer, within size: the characters appended, or 0. */
NUVI_API u32 OSUtilStringCat(char *text, u32 size, const char *format, ...) __attribute__((format(printf, 3, 4)));
/* Formats an item's value into out: its length; 0 when it formats to nothing or does not fit. */
NUVI_API u32 OSUtilStringGenValue(const OsUtilStringItem *item, char *out, u32 size);
/* Width of the widest row title. */
NUVI_API u32 OSUtilStringGetMaxHeader(const OsUtilStringRow *rows, u32 rowNum);
/* Widest name and widest value in one item column across the rows. */
NUVI_API u32 OSUtilStringMaxNameLen(const OsUtilStringRow *rows, u32 rowNum, u32 column);
NUVI_API u32 OSUtilStringMaxValueLen(const OsUtilStringRow *rows, u32 rowNum, u32 column);
/*
 * Appends the rows: " %-*s: " with the title, then "%-*s = %-*s " per item
 * with names and values padded per column, each row ended by "\r\n"; items
 * whose value formats to nothing are skipped. The characters appended.
 */
NUVI_API u32 OSUtilStringCatFmtString(char *text, u32 size, const OsUtilStringRow *rows, u32 rowNum);

/* ---- Queue map and queues ---- */

#define OS_SHM_QUEUE_MAX 512u
#define OS_SHM_QUEUE_SLOT_MASK 0x1ffu
#define OS_SHM_QUEUE_GEN_SHIFT 12
#define OS_SHM_MODULE_MAX 8u
#define OS_SHM_MODULE_NAME_LEN 32u
#define OS_SHM_BUFF_ID_LIMIT 0x2000000u
#define OS_SHM_BUFF_ID_QUEUE_MASK 0x1ffffffu
#define OS_SHM_BUFF_INDEX_MASK 0xffffu
#define OS_SHM_QUEUE_BUFF_MAX 0xffffu /* buffer ids hold the index in 16 bits */
#define OS_SHM_BULK_DRAIN 64u
#define OS_SHM_MAP_SIZE 188568u

/* Map entry of one queue. */
typedef struct {
    u32 refCnt;                                          /* attached modules */
    char modules[OS_SHM_MODULE_MAX][OS_SHM_MODULE_NAME_LEN]; /* in attach order */
    u32 queueId;                                         /* 0: slot free */
    u32 sizeType;
    u32 buffNum;
    char name[OS_SHM_FULL_NAME_LEN];                     /* pool block */
} OsShmMapEntry;
NUVI_STATIC_ASSERT(sizeof(OsShmMapEntry) == 368, "a map entry is 368 bytes");
NUVI_STATIC_ASSERT(offsetof(OsShmMapEntry, queueId) == 260, "queue id at 260");
NUVI_STATIC_ASSERT(offsetof(OsShmMapEntry, name) == 272, "pool name at 272");

/* The queue map block. */
typedef struct {
    OsShmMapEntry entries[OS_SHM_QUEUE_MAX];
    OsShmLockSpace lock;             /* recursive, process-shared */
    char name[OS_SHM_FULL_NAME_LEN]; /* the map block's own full name */
    u32 generation;
    u32 rsv;
} OsShmQueueMap;
NUVI_STATIC_ASSERT(sizeof(OsShmQueueMap) == OS_SHM_MAP_SIZE, "the map block is 188568 bytes");
NUVI_STATIC_ASSERT(offsetof(OsShmQueueMap, lock) == 188416, "map mutex at 188416");
NUVI_STATIC_ASSERT(offsetof(OsShmQueueMap, name) == 188464, "map name at 188464");
NUVI_STATIC_ASSERT(offsetof(OsShmQueueMap, generation) == 188560, "generation at 188560");

/* Creates the map from name (at most 31 characters); the map's full name in the block, or null. */
NUVI_API const char *OsShmAdvancedQueueServerInit(const char *name);
/* Joins the map of that full name: 0, or -1. */
NUVI_API i32 OsShmAdvancedQueueClientInit(const char *name);
/* Destroys every queue this process reaches and frees the map (text is only logged): 0, or -1 without a map. */
NUVI_API i32 OsShmAdvancedQueueDeinit(const char *text);
/* Creates a pool under the map's base name (attr->name is overwritten) and its queue: 0 and the id, or -1. */
NUVI_API i32 OsShmAdvancedBuffCreateQueue(OsShmQueAttr *attr, u32 *outId);
NUVI_API i32 OsShmAdvancedInitQueue(u32 queueId, const char *module);
/*
 * Detaches a module after waiting up to 10 x 5 ms for the pool's buffers.
 * The last detach frees the pool; a pool with buffers still out stays mapped
 * in this process (its name released) until they have come back.
 */
NUVI_API i32 OsShmAdvancedDestroyQueue(u32 queueId, const char *module);
NUVI_API i32 OsShmAdvancedActivateQueue(u32 queueId, u32 on);
/* OsShmMemReuseFreedFirst on the queue's pool: 0, or -1 for an unknown queue. */
NUVI_API i32 OsShmAdvancedReuseFreedFirst(u32 queueId);
NUVI_API i32 OsShmAdvancedCopyQueue(u32 queueId, u32 *out);
NUVI_API OsShmBuffer *OsShmAdvancedMemAllocBuffer(u32 queueId, u32 wait);
NUVI_API i32 OsShmAdvancedMemFreeBuffer(OsShmBuffer *buffer);
NUVI_API OsShmBuffer *OsShmMemCopyBuffer(OsShmBuffer *buffer);
/* Appends n buffers to the data ring, all or none: 0 or -1. */
NUVI_API i32 OsShmAdvancedWriteBulkQueue(u32 queueId, OsShmBuffer **buffers, u32 n);
/* Takes up to max buffers, set up for this process; how many. */
NUVI_API u32 OsShmAdvancedReadBulkQueue(u32 queueId, u32 wait, OsShmBuffer **buffers, u32 max);
#define OS_SHM_WAIT_FOREVER 0xffffffffu
/* Ends a wait early when non-zero; called with the ring's lock held, so it only reads state. */
typedef u32 (*OsShmWaitDoneFn)(void *arg);
/*
 * Waits until the data ring holds a buffer, done(arg) (done may be null) is
 * non-zero, or timeoutMs have passed (OS_SHM_WAIT_FOREVER: no limit). An
 * inactive ring is waited on like an empty one. Takes nothing: 1 when the
 * ring holds a buffer, 0 when not, -1 for a queue this process doesn't reach.
 */
NUVI_API i32 OsShmAdvancedWaitQueue(u32 queueId, u32 timeoutMs, OsShmWaitDoneFn done, void *arg);
/* Wakes every waiter of the data ring to check again (after a change its done function reads): 0 or -1. */
NUVI_API i32 OsShmAdvancedWakeQueue(u32 queueId);
NUVI_API OsShmBuffer *OsShmAdvancedBufferPtr(u32 bufferId, OsShmQueInfo **outHandle);
NUVI_API OsShmQueInfo *OsShmAdvancedGetQueByID(u32 bufferId);
NUVI_API i32 OSShmAdvancedGetQueinfoByID(u32 queueId, OsShmQueInfo *out);
NUVI_API u32 OsShmAdvancedBytes(u32 sizeType);
NUVI_API i32 OsShmAdvancedPrintBufferPool(u32 queueId, char *text, u32 size);

/* Map internals. */
NUVI_API OsShmQueInfo *osGetMapQueue(u32 queueId);
/* Takes the first free map entry for the pool of handle: 0 and the id, or -1. */
NUVI_API i32 osCreateQueueId(const OsShmQueInfo *handle, u32 *outId);
NUVI_API i32 osGetRefIndex(u32 queueId, const char *module);
/* Releases one module reference: the references left (0: the entry is free), or -1 when none was released. */
NUVI_API i32 osDestroyQueueId(u32 queueId, i32 refIndex);

NUVI_EXTERN_C_END

#endif /* OS_QUEUE_H */
