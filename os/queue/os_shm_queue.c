/*
 * Queue map and queues on top of the buffer pools (os_shm_pool.c).
 *
 * The map block records every queue by slot: its id, pool and attached
 * modules. Each process keeps a local entry per slot with the mapping
 * through which it reaches that queue's pool; a queue is usable in a process
 * only while its local entry and the map entry hold the same id. Data rings
 * of queues carry buffer ids, which lead back to the buffer's own pool.
 *
 * The map mutex guards every change of the map and of the local entries.
 * Lookups by id (every allocation, free, ring access and resolved ring
 * entry) only compare the two ids, with acquire loads and without the map
 * mutex: an entry is filled before its id is published and its id is
 * cleared before it is emptied, and a looked-up handle is used after the
 * check in either case. This keeps the map mutex, which every process of
 * the system shares, off the path of each buffer.
 *
 * Lock order: the map mutex, then a ring's mutex (the teardown drains the
 * rings while it walks the map); nothing takes them the other way round.
 * The teardown runs only when no other thread of the process still uses
 * queues.
 */
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include "os_queue_internal.h"
#include "os_shmem.h"
#include "os_thread.h"
#include "secbnd.h"

/* A destroy call looks for the buffers up to 10 times with a 5 ms sleep after each miss, so it
   asks for about 50 ms of sleep before it goes on without them. */
#define DESTROY_WAIT_TIMES 10
#define DESTROY_WAIT_MS 5
#define DEINIT_DETACH_TIMES 10

/* This process's view of one queue. */
typedef struct {
    /* 0 while this process has no mapping for the slot. It can also be stale: when another process
       drops the queue's last module, only the map entry's id is cleared, and the comparison in
       LookUp then rejects this one. */
    u32 queueId;
    u32 rsv;
    OsShmQueInfo info;
} OsShmLocalQueue;
NUVI_STATIC_ASSERT(sizeof(OsShmLocalQueue) == 128, "a local entry is 128 bytes");

/* NULL until osInitMap has everything in place, and NULL again after the teardown. The functions
   that take a queue id test it before they touch the map. */
static OsShmQueueMap *g_stQueueMap;
/* Kept so that the teardown can hand the map's own mapping back to OsSharememFree. */
static OsShmInfo g_shmInfo;
/* Indexed by the same slot number as the entries of the shared map. */
static OsShmLocalQueue g_map[OS_SHM_QUEUE_MAX];
/* Guards making and tearing down this process's view of the map. */
static pthread_mutex_t g_initLock = PTHREAD_MUTEX_INITIALIZER;

/*
 * Pools whose last module left while some of their buffers were still out.
 * Their names are released at once, but this process keeps them mapped until
 * the buffers have come back (or the map is torn down), so that no buffer in
 * use points into unmapped memory.
 */
typedef struct {
    /* Compared with the id stamped into a buffer at allocation. A parked queue is gone from the
       map, so this is the only way from such a buffer back to its pool. */
    u32 queueId;
    OsShmQueInfo info;
} ParkedPool;
/* The first g_parkedNum entries are in use, in no particular order. */
static ParkedPool g_parked[OS_SHM_QUEUE_MAX];
/* Changed under g_parkLock, but with atomic stores, since the free path looks at it without the
   lock. */
static u32 g_parkedNum;
/* Taken inside the map mutex when the teardown's drain frees buffers, and held while OSFreeBuffer
   takes a free ring's mutex. Taking the map mutex while holding it would turn that order round. */
static pthread_mutex_t g_parkLock = PTHREAD_MUTEX_INITIALIZER;

/* The mutex lives in the map block, so g_stQueueMap must be known to be non-NULL first; the
   callers test it in the same condition, before this call. */
static int MapLock(void)
{
    return ShmLock(&g_stQueueMap->lock);
}

static void MapUnlock(void)
{
    ShmUnlock(&g_stQueueMap->lock);
}

/* The low bits of a queue id are its slot; the bits above come from the map's generation counter.
   The mask lets the result index the entry tables directly. */
static u32 SlotOf(u32 queueId)
{
    return queueId & OS_SHM_QUEUE_SLOT_MASK;
}

/* Slot in the upper half, index in the lower: slot 3 with index 5 gives 0x30005, and a shift right
   by 16 gives slot 3 again. The generation bits of the queue id are lost here. An index above 16
   bits would run into the slot. */
static u32 BuffIdOf(u32 queueId, u32 index)
{
    return ((queueId << 16) & OS_SHM_BUFF_ID_QUEUE_MASK) | index;
}

/* Pairs with PublishId: whoever sees the id here also sees what was written to the entry before
   the id was stored. */
static u32 LoadId(const u32 *id)
{
    return __atomic_load_n(id, __ATOMIC_ACQUIRE);
}

/* The release store makes the earlier writes to the entry visible along with the id, so this must
   come after the entry is filled. */
static void PublishId(u32 *id, u32 value)
{
    __atomic_store_n(id, value, __ATOMIC_RELEASE);
}

/* The local handle of a queue that both the map and this process hold under that id. */
static OsShmQueInfo *LookUp(u32 slot, u32 queueId)
{
    /* The test for 0 is needed because an empty slot holds 0 on both sides and would otherwise
       match, giving a handle without a pool. OsShmAdvancedGetQueByID relies on it, as it passes on
       whatever id the map holds. */
    if (queueId == 0 || LoadId(&g_stQueueMap->entries[slot].queueId) != queueId ||
        LoadId(&g_map[slot].queueId) != queueId) {
        return NULL;
    }
    /* Points into g_map and takes no reference: the contents change when the slot is filled for
       another queue. A caller that goes on past the queue's removal must copy it, as the destroy
       path does. */
    return &g_map[slot].info;
}

/* Reads the free ring's count without its lock, so the answer is a snapshot. Buffers waiting in a
   data ring count as out: with 64 buffers and 62 in the free ring, the two others may be queued or
   in use. */
static int AllBuffersHome(const OsShmQueInfo *info)
{
    return LoadU32(&info->pool->freeQue.buffNum) >= info->buffNum;
}

/* ---- Parked pools ---- */

static void ParkedRemove(u32 i)
{
    /* Fills the gap with the last entry, so the order changes: removing 0 of three moves entry 2
       to 0. The caller holds g_parkLock. */
    g_parked[i] = g_parked[g_parkedNum - 1];
    __atomic_store_n(&g_parkedNum, g_parkedNum - 1, __ATOMIC_RELAXED);
}

/* Keeps the pool mapped and releases its name through a second mapping. */
static void ParkPool(u32 queueId, const OsShmQueInfo *info)
{
    QUE_ERR("destroy queue[id=%x]: %u buffers still out, pool kept until they return", queueId,
            info->buffNum - LoadU32(&info->pool->freeQue.buffNum));
    OsShmInfo second;
    (void)memset_s(&second, sizeof(second), 0, sizeof(second));
    /* If the name can't be opened again, the pool is parked all the same. */
    if (OsSharememGetHandle(info->name, &second) == 0) {
        (void)OsSharememFree(&second);
    }
    (void)pthread_mutex_lock(&g_parkLock);
    /* A slot can be used and parked several times while old buffers are still out, so the table
       can fill although it has as many entries as the map has slots. */
    if (g_parkedNum < OS_SHM_QUEUE_MAX) {
        g_parked[g_parkedNum].queueId = queueId;
        g_parked[g_parkedNum].info = *info;
        /* Relaxed is enough: entries are read only under g_parkLock, and the look without the lock
           asks no more than whether the count is zero. */
        __atomic_store_n(&g_parkedNum, g_parkedNum + 1, __ATOMIC_RELAXED);
    } else {
        QUE_ERR("destroy queue[id=%x]: pool %s stays mapped for this process's life", queueId, info->name);
    }
    (void)pthread_mutex_unlock(&g_parkLock);
}

/* Unmaps parked pools whose buffers are all back, or all of them. */
static void SweepParked(int all)
{
    (void)pthread_mutex_lock(&g_parkLock);
    /* Walks downwards because ParkedRemove moves the last entry into the gap, and that one has
       been looked at already. Walking upwards would skip it. */
    for (u32 i = g_parkedNum; i > 0; i--) {
        /* With all set, a pool goes even if buffers are still out, and pointers to them in this
           process are dead afterwards. */
        if (all || AllBuffersHome(&g_parked[i - 1].info)) {
            (void)OsShmDesotryPool(&g_parked[i - 1].info);
            ParkedRemove(i - 1);
        }
    }
    (void)pthread_mutex_unlock(&g_parkLock);
}

/* Frees a buffer of a parked pool: 1 when the buffer belonged to one. */
static int ParkedFree(OsShmBuffer *buffer)
{
    int found = 0;
    (void)pthread_mutex_lock(&g_parkLock);
    /* Stopping at found matters beyond speed: the body may unmap the pool that holds the buffer,
       and another round would read buffer->queueId from it. */
    for (u32 i = 0; i < g_parkedNum && !found; i++) {
        if (g_parked[i].queueId == buffer->queueId) {
            found = 1;
            /* Drops one reference only. A buffer with more holders stays out, and its pool stays
               parked. */
            OSFreeBuffer(g_parked[i].info.pool, buffer);
            /* The last buffer to come home takes the pool with it, so the caller must not touch
               the buffer after this function returns 1. */
            if (AllBuffersHome(&g_parked[i].info)) {
                (void)OsShmDesotryPool(&g_parked[i].info);
                ParkedRemove(i);
            }
        }
    }
    (void)pthread_mutex_unlock(&g_parkLock);
    return found;
}

/* ---- The map ---- */

static int MakeMap(OsShmQueueMap *map, const OsShmInfo *info)
{
    /* Zeroing also sets each entry's queueId to 0, which marks the slot as free. */
    if (memset_s(map, sizeof(*map), 0, sizeof(*map)) != 0) {
        QUE_ERR("memset_s error");
        return -1;
    }
    /* Recursive, because the destroy path holds this mutex around osGetRefIndex and
       osDestroyQueueId, which lock it again, and the teardown does the same. */
    if (ShmLockInit(&map->lock, 1) != 0) {
        return -1;
    }
    (void)memcpy_s(map->name, sizeof(map->name), info->name, sizeof(info->name));
    /* Starting from the run time instead of 0 makes it less likely that an id kept from an earlier
       map matches a queue of this one. */
    map->generation = OSUtilMsTime();
    return 0;
}

/* The server makes the map block, a client joins an existing one. The result is the name stored
   inside the map, so the pointer is good only until the teardown; NULL means failure. */
static const char *osInitMap(const char *name, int server)
{
    const char *result = NULL;
    OsShmInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    (void)pthread_mutex_lock(&g_initLock);
    /* A process has one map: a further call, as server or client, gets the name of the present map
       whatever name it asks for. */
    if (g_stQueueMap != NULL) {
        result = g_stQueueMap->name;
        goto out;
    }
    if (name == NULL) {
        goto out;
    }
    if (server) {
        OsSharememReq req;
        (void)memset_s(&req, sizeof(req), 0, sizeof(req));
        if (strcpy_s(req.name, sizeof(req.name), name) != 0) {
            QUE_ERR("strcpy_s error");
            goto out;
        }
        req.size = OS_SHM_MAP_SIZE;
        int ret = OsSharememCreate(&req, &info);
        if (ret != 0) {
            QUE_ERR("osInitMap OsSharememGetHandle error %d.", ret);
            goto out;
        }
        if (info.address == NULL) {
            goto out;
        }
        if (MakeMap((OsShmQueueMap *)info.address, &info) != 0) {
            (void)OsSharememFree(&info);
            goto out;
        }
    } else {
        int ret = OsSharememGetHandle(name, &info);
        /* The size is compared before anything in the block is read, since the map's lock and
           entries would otherwise be looked for beyond the mapping. */
        if (ret == 0 && info.size < OS_SHM_MAP_SIZE) {
            (void)munmap(info.address, info.size); /* not a map; leave the region to its owner */
            info.address = NULL;
            ret = -1;
        }
        if (ret != 0 || info.address == NULL) {
            QUE_ERR("osInitMap OsSharememGetHandle error %d.", ret);
            goto out;
        }
    }
    (void)memset_s(g_map, sizeof(g_map), 0, sizeof(g_map));
    g_shmInfo = info;
    /* Set after g_map is cleared: lookups take a non-NULL pointer as the sign that the local
       entries can be read. */
    g_stQueueMap = (OsShmQueueMap *)info.address;
    result = g_stQueueMap->name;
out:
    (void)pthread_mutex_unlock(&g_initLock);
    return result;
}

const char *OsShmAdvancedQueueServerInit(const char *name)
{
    return osInitMap(name, 1);
}

i32 OsShmAdvancedQueueClientInit(const char *name)
{
    return osInitMap(name, 0) != NULL ? 0 : -1;
}

/* Turns a queue id into this process's handle. NULL covers an id of 0, no map, a queue already
   destroyed and one this process has not attached to or created. */
OsShmQueInfo *osGetMapQueue(u32 queueId)
{
    if (queueId == 0 || g_stQueueMap == NULL) {
        return NULL;
    }
    u32 slot = SlotOf(queueId);
    OsShmQueInfo *handle = LookUp(slot, queueId);
    if (handle == NULL) {
        /* The name printed is what the local slot last held. Destroying a queue clears only the id
           there, so it can be an earlier queue's name. */
        QUE_ERR("Queue %x not init, name:%s .", queueId, g_map[slot].info.name);
    }
    return handle;
}

i32 osCreateQueueId(const OsShmQueInfo *handle, u32 *outId)
{
    if (handle == NULL || outId == NULL || g_stQueueMap == NULL || MapLock() != 0) {
        return -1;
    }
    i32 rc = -1;
    /* Takes the first slot whose id is 0. With no free slot the loop runs out and rc stays -1. */
    for (u32 slot = 0; slot < OS_SHM_QUEUE_MAX; slot++) {
        OsShmMapEntry *entry = &g_stQueueMap->entries[slot];
        if (entry->queueId != 0) {
            continue;
        }
        /* The generation moves on with each id made, so a slot used again gets a different id and
           an id kept from its former queue fails the comparison in LookUp. */
        u32 id = slot | (g_stQueueMap->generation << OS_SHM_QUEUE_GEN_SHIFT);
        g_stQueueMap->generation++;
        /* Possible only in slot 0, when the generation bits that survive the shift are all zero.
           With generation 0 the id would be 0; the next try uses 1 and gives 1 <<
           OS_SHM_QUEUE_GEN_SHIFT. */
        if (id == 0) { /* 0 means "no queue" */
            id = slot | (g_stQueueMap->generation << OS_SHM_QUEUE_GEN_SHIFT);
            g_stQueueMap->generation++;
        }
        (void)memset_s(entry, sizeof(*entry), 0, sizeof(*entry));
        /* A failure here leaves the slot free, as its id has not been published yet. */
        if (memcpy_s(entry->name, sizeof(entry->name), handle->name, sizeof(handle->name)) != 0) {
            QUE_ERR("memcpy_s error");
            break;
        }
        entry->sizeType = handle->sizeType;
        entry->buffNum = handle->buffNum;
        /* The entry's refCnt is still 0 here: making a queue attaches no module. */
        PublishId(&entry->queueId, id);
        g_map[slot].info = *handle;
        PublishId(&g_map[slot].queueId, id);
        *outId = id;
        rc = 0;
        break;
    }
    MapUnlock();
    return rc;
}

i32 OsShmAdvancedBuffCreateQueue(OsShmQueAttr *attr, u32 *outId)
{
    /* The creator still has to call OsShmAdvancedInitQueue to attach a module, since
       OsShmAdvancedDestroyQueue refuses a name that is not attached. The data ring of a newly made
       pool is off, so writes fail until OsShmAdvancedActivateQueue turns it on. */
    if (g_stQueueMap == NULL || attr == NULL || outId == NULL) {
        return -1;
    }
    char mapName[OS_SHM_FULL_NAME_LEN];
    if (memcpy_s(mapName, sizeof(mapName), g_stQueueMap->name, sizeof(mapName)) != 0) {
        return -1;
    }
    mapName[sizeof(mapName) - 1] = '\0';
    const char *mark = strstr(mapName, OS_SHAREMEM_NAME_MARK);
    /* The base is what stands before the mark: a mark at offset 4 gives the first four characters.
       Without a mark the length is set to the size of attr->name, which the next test refuses. */
    size_t baseLen = mark != NULL ? (size_t)(mark - mapName) : sizeof(attr->name);
    if (baseLen >= sizeof(attr->name)) {
        QUE_ERR("OsShmAdvancedBuffCreateQueue map name %s has no base", mapName);
        return -1;
    }
    /* Every pool is made under the map's base name. */
    (void)memset_s(attr->name, sizeof(attr->name), 0, sizeof(attr->name));
    if (baseLen > 0) {
        (void)memcpy_s(attr->name, sizeof(attr->name), mapName, baseLen);
    }
    /* A buffer id keeps the index in 16 bits. */
    if (attr->buffNum > OS_SHM_QUEUE_BUFF_MAX) {
        QUE_ERR("Overflow.");
        return -1;
    }
    /* A convenient moment to unmap parked pools whose buffers have come back since, before more
       memory is asked for. */
    SweepParked(0);
    OsShmQueInfo handle;
    (void)memset_s(&handle, sizeof(handle), 0, sizeof(handle));
    if (OsShmBuffQueueInit(attr, &handle) != 0) {
        return -1;
    }
    /* Without an id nothing can reach the new handle again, so the pool is given back here. */
    if (osCreateQueueId(&handle, outId) != 0) {
        QUE_ERR("OsShmAdvancedBuffCreateQueue osCreateQueueId error!");
        (void)OsShmDesotryPool(&handle);
        return -1;
    }
    return 0;
}

/* Maps the pool of a map entry; class and count come from the pool itself. */
static int MapEntryPool(const OsShmMapEntry *entry, OsShmQueInfo *handle)
{
    char name[OS_SHM_FULL_NAME_LEN];
    (void)memcpy_s(name, sizeof(name), entry->name, sizeof(name));
    /* The name comes from shared memory, so its end is set here rather than assumed. */
    name[sizeof(name) - 1] = '\0';
    OsShmInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    if (OsSharememGetHandle(name, &info) != 0 || info.address == NULL) {
        QUE_ERR("OsSharememGetHandle error");
        return -1;
    }
    const OsShmMemPool *pool = (const OsShmMemPool *)info.address;
    /* The pool's fields are read only when the mapping is large enough to hold them. 0 stands for
       a block that is too small or a geometry beyond 32 bits. */
    u32 bytes = info.size >= sizeof(OsShmMemPool) ? PoolBytes(pool->buffNum, pool->buffSize) : 0;
    u32 sizeType = bytes != 0 ? SizeTypeOf(pool->buffSize) : OS_SHM_SIZE_TYPE_NUM;
    /* A size of 0 has become OS_SHM_SIZE_TYPE_NUM above, so the first test catches it; info.size <
       bytes alone would let it through. */
    if (sizeType >= OS_SHM_SIZE_TYPE_NUM || info.size < bytes || pool->buffNum > OS_SHM_QUEUE_BUFF_MAX) {
        QUE_ERR("OsSharememGetHandle error: %s is not a buffer pool", name);
        (void)munmap(info.address, info.size);
        return -1;
    }
    /* The handle is filled only after the checks, so a refused block leaves the caller's handle as
       it was. */
    handle->pool = (OsShmMemPool *)info.address;
    handle->sizeType = sizeType;
    handle->buffNum = pool->buffNum;
    (void)memcpy_s(handle->name, sizeof(handle->name), name, sizeof(name));
    handle->blockNumber = info.blockNumber;
    return 0;
}

/* Attaches a module to a queue by name and maps the pool if this process can't reach it yet. The
   map mutex is held throughout, so the entry can't be destroyed between the check of its id and
   the new reference. */
i32 OsShmAdvancedInitQueue(u32 queueId, const char *module)
{
    if (g_stQueueMap == NULL || queueId == 0 || module == NULL || MapLock() != 0) {
        return -1;
    }
    i32 rc = -1;
    u32 slot = SlotOf(queueId);
    OsShmMapEntry *entry = &g_stQueueMap->entries[slot];
    /* The count is read from shared memory; the clamp keeps the scan inside the modules array
       whatever it holds. */
    u32 refs = entry->refCnt < OS_SHM_MODULE_MAX ? entry->refCnt : OS_SHM_MODULE_MAX;
    if (entry->queueId != queueId) {
        QUE_ERR("invalid queueId:%x", queueId);
        goto out;
    }
    /* Names must differ within a queue, because osGetRefIndex finds the reference to drop by name
       alone. */
    for (u32 i = 0; i < refs; i++) {
        if (strncmp(entry->modules[i], module, OS_SHM_MODULE_NAME_LEN) == 0) {
            QUE_ERR("moudle %s inited.", module);
            goto out;
        }
    }
    if (entry->refCnt >= OS_SHM_MODULE_MAX) {
        QUE_ERR("moudle %s refused, queue %x has %u modules.", module, queueId, entry->refCnt);
        goto out;
    }
    /* Checked before the pool is mapped, so an overlong name is refused while nothing has changed
       yet. */
    if (strnlen(module, OS_SHM_MODULE_NAME_LEN) >= OS_SHM_MODULE_NAME_LEN) {
        QUE_ERR("strcpy_s error");
        goto out;
    }
    /* A process that reaches the queue already keeps its one mapping. */
    if (g_map[slot].queueId != queueId) {
        OsShmQueInfo handle;
        (void)memset_s(&handle, sizeof(handle), 0, sizeof(handle));
        if (MapEntryPool(entry, &handle) != 0) {
            goto out;
        }
        /* The old id goes first, so a lookup running meanwhile doesn't pair it with a half-written
           handle. */
        PublishId(&g_map[slot].queueId, 0);
        g_map[slot].info = handle;
        PublishId(&g_map[slot].queueId, queueId);
    }
    if (strcpy_s(entry->modules[entry->refCnt], OS_SHM_MODULE_NAME_LEN, module) != 0) {
        QUE_ERR("strcpy_s error");
        goto out;
    }
    /* Counted last: a failure on the way leaves no reference behind. */
    entry->refCnt++;
    rc = 0;
out:
    MapUnlock();
    return rc;
}

/* The index holds only while the map mutex is held, since detaching another module can move names.
   A caller that acts on it takes the mutex around both calls. */
i32 osGetRefIndex(u32 queueId, const char *module)
{
    if (g_stQueueMap == NULL || queueId == 0 || module == NULL || MapLock() != 0) {
        return -1;
    }
    i32 index = -1;
    const OsShmMapEntry *entry = &g_stQueueMap->entries[SlotOf(queueId)];
    u32 refs = entry->refCnt < OS_SHM_MODULE_MAX ? entry->refCnt : OS_SHM_MODULE_MAX;
    /* An entry that now belongs to another queue ends the loop at once and gives -1, the same as
       an unknown name. */
    for (u32 i = 0; entry->queueId == queueId && i < refs && index < 0; i++) {
        if (strncmp(entry->modules[i], module, OS_SHM_MODULE_NAME_LEN) == 0) {
            index = (i32)i;
        }
    }
    MapUnlock();
    if (index < 0) {
        QUE_ERR("osGetRefIndex invalid moduleName %s, queueid:%x", module, queueId);
    }
    return index;
}

/* Detaches one module and returns how many are left, or -1 if nothing was done. At 0 the queue is
   gone from the map, and releasing its pool is left to the caller. */
i32 osDestroyQueueId(u32 queueId, i32 refIndex)
{
    if (g_stQueueMap == NULL || queueId == 0 || MapLock() != 0) {
        return -1;
    }
    i32 left = -1;
    u32 slot = SlotOf(queueId);
    OsShmMapEntry *entry = &g_stQueueMap->entries[slot];
    u32 refs = entry->refCnt < OS_SHM_MODULE_MAX ? entry->refCnt : OS_SHM_MODULE_MAX;
    if (entry->queueId != queueId || refIndex < 0 || (u32)refIndex >= refs) {
        goto out;
    }
    /* The last module takes the queue with it. Clearing the shared id first makes lookups fail in
       the other processes too, although their local entries still hold the id. */
    if (refs == 1) {
        PublishId(&entry->queueId, 0);
        entry->refCnt = 0;
        (void)memset_s(entry->modules[0], OS_SHM_MODULE_NAME_LEN, 0, OS_SHM_MODULE_NAME_LEN);
        if (g_map[slot].queueId == queueId) {
            /* Only the id goes: lookups read it without the lock, and an
             * entry without its id is never used. */
            PublishId(&g_map[slot].queueId, 0);
        }
        QUE_ERR("osDestroyQueueId ref 0 id:%x", queueId);
        left = 0;
        goto out;
    }
    u32 last = refs - 1;
    /* The names stay packed from 0 because the scans stop at refCnt. Dropping index 0 of A, B, C
       moves C there, giving C, B and a count of 2. */
    if ((u32)refIndex != last) {
        char moved[OS_SHM_MODULE_NAME_LEN];
        (void)memcpy_s(moved, sizeof(moved), entry->modules[last], sizeof(moved));
        /* The name is checked for its end in a private copy, so what is checked is also what gets
           stored. */
        if (strnlen(moved, sizeof(moved)) >= sizeof(moved) ||
            strcpy_s(entry->modules[refIndex], OS_SHM_MODULE_NAME_LEN, moved) != 0) {
            QUE_ERR("strcpy_s error.");
            goto out;
        }
    }
    (void)memset_s(entry->modules[last], OS_SHM_MODULE_NAME_LEN, 0, OS_SHM_MODULE_NAME_LEN);
    entry->refCnt = last;
    QUE_ERR("osDestroyQueueId ref-- ref:%u, id:%x", last, queueId);
    left = (i32)last;
out:
    MapUnlock();
    return left;
}

i32 OsShmAdvancedDestroyQueue(u32 queueId, const char *module)
{
    QUE_ERR("OsShmAdvancedDestroyQueue moduleName: %s, queueId: %x", module != NULL ? module : "", queueId);
    if (g_stQueueMap == NULL || module == NULL) {
        return -1;
    }
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        QUE_ERR("OsShmAdvancedDestroyQueue osGetMapQueue failed.");
        return -1;
    }
    OsShmQueInfo pool = *handle; /* a pool is unmapped only after its buffers are home */
    /* An unattached module is turned away here, before any waiting is done for it. */
    if (pool.pool == NULL || osGetRefIndex(queueId, module) < 0) {
        return -1;
    }
    /* The wait comes before the detach and without a lock: the queue can still be looked up, so
       other threads and processes can free their buffers meanwhile. */
    int waited = 0;
    for (int cnt = 0; cnt < DESTROY_WAIT_TIMES && !AllBuffersHome(&pool); cnt++) {
        QUE_DBG("destroy queue[id=%x] again. cnt [%d], desotry.cnt [%d], freeQueue.buffNum [%d]", queueId, cnt,
                (int)pool.buffNum, (int)LoadU32(&pool.pool->freeQue.buffNum));
        (void)OsSleepMs(DESTROY_WAIT_MS);
        waited = 1;
    }
    if (waited) {
        QUE_ERR("destroy queue[id=%x] wait end!. cnt[%d], desotry.cnt[%d], freeQueue.buffNum[%d]", queueId,
                DESTROY_WAIT_TIMES, (int)pool.buffNum, (int)LoadU32(&pool.pool->freeQue.buffNum));
    }
    if (MapLock() != 0) {
        return -1;
    }
    /* Looked up again under the mutex, since another module may have left during the wait and
       moved this name. Holding the mutex over both calls keeps the index right. */
    i32 index = osGetRefIndex(queueId, module);
    i32 left = index < 0 ? -1 : osDestroyQueueId(queueId, index);
    MapUnlock();
    if (left < 0) {
        return -1;
    }
    /* With modules left, the pool and this process's local entry stay, as another module of the
       process may be using them. */
    if (left == 0) {
        if (AllBuffersHome(&pool)) {
            (void)OsShmDesotryPool(&pool);
        } else {
            ParkPool(queueId, &pool);
        }
    }
    SweepParked(0);
    return 0;
}

/* ---- Buffers ---- */

OsShmBuffer *OsShmAdvancedMemAllocBuffer(u32 queueId, u32 wait)
{
    /* With wait set the call can sleep for a free buffer. NULL means an unknown queue or no
       buffer. */
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        QUE_ERR_REPEATED("GetMapQueue fail, queueid = 0x%08x. pid = %d", queueId, (int)getpid());
        return NULL;
    }
    OsShmBuffer *buffer = OsShmMemAllocBuffer(handle->pool, wait);
    if (buffer == NULL) {
        QUE_ERR_REPEATED("alloc Buffer fail, queue_id: 0x%x.", queueId);
        return NULL;
    }
    /* Two marks for two uses: data rings carry buffId, while freeing goes by the full queueId,
       whose generation bits tell this queue from a later one in the same slot. */
    buffer->buffId = BuffIdOf(queueId, buffer->index);
    buffer->queueId = queueId;
    return buffer;
}

i32 OsShmAdvancedMemFreeBuffer(OsShmBuffer *buffer)
{
    if (buffer == NULL) {
        QUE_ERR_REPEATED("free buffer nullptr!");
        return -1;
    }
    /* Parked pools come first because their queue ids no longer pass osGetMapQueue. The look at
       the count keeps g_parkLock off the usual path, where nothing is parked. */
    if (__atomic_load_n(&g_parkedNum, __ATOMIC_RELAXED) != 0 && ParkedFree(buffer)) {
        return 0;
    }
    OsShmQueInfo *handle = osGetMapQueue(buffer->queueId);
    if (handle == NULL) {
        QUE_ERR_REPEATED("free buffer fail, invliad poolId: %x.", buffer->queueId);
        return -1;
    }
    /* Gives up one reference; the buffer returns to the free ring with the last one. The result is
       0 in either case. */
    OSFreeBuffer(handle->pool, buffer);
    return 0;
}

OsShmQueInfo *OsShmAdvancedGetQueByID(u32 bufferId)
{
    if (bufferId >= OS_SHM_BUFF_ID_LIMIT || g_stQueueMap == NULL) {
        return NULL;
    }
    u32 slot = bufferId >> 16;
    /* A buffer id holds the slot but no generation, so the full queue id is taken from the map and
       then compared with the local one. This finds the queue now in the slot. */
    return LookUp(slot, LoadId(&g_stQueueMap->entries[slot].queueId));
}

OsShmBuffer *OsShmMemCopyBuffer(OsShmBuffer *buffer)
{
    /* No data is copied: the caller gets the same buffer with one more reference, and each holder
       has to free it once. */
    OsShmQueInfo *handle = buffer != NULL ? OsShmAdvancedGetQueByID(buffer->buffId) : NULL;
    if (handle == NULL) {
        QUE_ERR_REPEATED("buffer copy fail!");
        return NULL;
    }
    OsShmBuffQue *ring = &handle->pool->freeQue;
    if (ShmLock(&ring->lock) != 0) {
        return NULL;
    }
    OsShmBuffer *result = NULL;
    /* The count is one byte, so it stops at a limit and the call returns NULL there. The free
       ring's lock keeps this apart from a free that is dropping a reference. */
    if (buffer->refCnt < OS_SHM_BUFF_REF_MAX) {
        SetRefCnt(buffer, (u8)(buffer->refCnt + 1));
        result = buffer;
    }
    ShmUnlock(&ring->lock);
    return result;
}

OsShmBuffer *OsShmAdvancedBufferPtr(u32 bufferId, OsShmQueInfo **outHandle)
{
    if (bufferId >= OS_SHM_BUFF_ID_LIMIT || g_stQueueMap == NULL) {
        return NULL;
    }
    u32 slot = bufferId >> 16;
    u32 index = bufferId & OS_SHM_BUFF_INDEX_MASK;
    OsShmQueInfo *handle = LookUp(slot, LoadId(&g_stQueueMap->entries[slot].queueId));
    OsShmBuffer *buffer = NULL;
    /* Indices start at 1, so index 1 is headers[0]. The bound is the count in this process's
       handle, checked when the pool was made or mapped. */
    if (handle != NULL && index >= 1 && index <= handle->buffNum) {
        buffer = &PoolHeaders(handle->pool)[index - 1];
        /* The header holds the id stamped at its last allocation through a queue. A buffer not yet
           allocated that way doesn't match and is refused. */
        if (buffer->buffId != bufferId) {
            buffer = NULL;
        }
    }
    if (buffer != NULL && outHandle != NULL) {
        *outHandle = handle;
    }
    return buffer;
}

/* ---- Data rings ---- */

i32 OsShmAdvancedWriteBulkQueue(u32 queueId, OsShmBuffer **buffers, u32 n)
{
    /* Writes all n buffers or none. On success the ring holds the writer's references, which pass
       to whoever reads the entries; on -1 they remain with the caller. */
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        return -1;
    }
    if (n > OS_SHM_QUEUE_DEPTH) { /* can never fit; don't walk a list that long */
        QUE_ERR("writeBulkQueue fail, the buffer was less then max, maxNum: %u, pBuffQueue->buffNum: %u.", n,
                LoadU32(&handle->pool->dataQue.buffNum));
        return -1;
    }
    /* Done before the lock is taken, so a NULL in the list leaves the ring unchanged and the scan
       costs other users no waiting. */
    for (u32 i = 0; i < n; i++) {
        if (buffers == NULL || buffers[i] == NULL) {
            QUE_ERR("writeBulkQueue fail, buffer %u is null, queueId: %x.", i, queueId);
            return -1;
        }
    }
    OsShmBuffQue *ring = &handle->pool->dataQue;
    if (ShmLock(&ring->lock) != 0) {
        QUE_ERR("writeQueue shLck fail.");
        return -1;
    }
    i32 rc = -1;
    /* Added in 64 bits, so the sum can't wrap. With three places left and n = 4 it is one over the
       depth, and nothing is written. */
    if ((u64)n + ring->buffNum > OS_SHM_QUEUE_DEPTH) {
        QUE_ERR_REPEATED("writeBulkQueue fail, the buffer was less then max, maxNum: %u, pBuffQueue->buffNum: %u.", n,
                         ring->buffNum);
    } else if (!ring->active) {
        QUE_ERR_REPEATED("writeBulkQueue fail, pBuffQue was unActivited!, queueId: %x.", queueId);
    } else {
        u32 pos = ring->writePos;
        for (u32 i = 0; i < n; i++) {
            ring->entries[pos] = buffers[i]->buffId;
            pos = (pos + 1) & OS_SHM_QUEUE_POS_MASK;
        }
        ring->writePos = pos;
        /* The count goes up once, after the entries are in place, so those who look at it without
           the lock see the whole batch or none of it. */
        StoreU32(&ring->buffNum, ring->buffNum + n);
        rc = 0;
    }
    ShmUnlock(&ring->lock);
    if (rc == 0) {
        /* after the unlock, so that the woken reader does not wait for the lock again */
        (void)pthread_cond_signal(&ring->cond.cond);
    }
    return rc;
}

/* Takes up to max entries of a data ring; *left gets the entries still held. */
static u32 ReadBulk(OsShmBuffQue *ring, u32 wait, OsShmBuffer **buffers, u32 max, u32 *left)
{
    if (ShmLock(&ring->lock) != 0) {
        QUE_ERR("readQueue shLck fail.");
        *left = 0;
        return 0;
    }
    /* Waits at most once, and only on an empty ring that is active. After any result but
       SHM_WAIT_UNLOCKED the lock is held, and a ring that is still empty simply gives 0 below. */
    if (ring->buffNum == 0 && wait && ring->active && ShmWaitEmpty(ring) == SHM_WAIT_UNLOCKED) {
        QUE_ERR("readQueue shLck fail.");
        *left = 0;
        return 0;
    }
    u32 got = 0;
    while (ring->buffNum > 0 && got < max) {
        u32 bufferId = ring->entries[ring->readPos];
        ring->readPos = (ring->readPos + 1) & OS_SHM_QUEUE_POS_MASK;
        StoreU32(&ring->buffNum, ring->buffNum - 1);
        OsShmQueInfo *owner = NULL;
        OsShmBuffer *buffer = OsShmAdvancedBufferPtr(bufferId, &owner);
        if (buffer == NULL) {
            /* The entry has left the ring but isn't counted in got. With five entries, max 3 and
               one such id among the first four, four are popped: got is 3 and *left is 1. */
            continue; /* no buffer of a queue this process reaches */
        }
        BUFF_UNPOISON(BufferBlock(owner->pool, buffer), owner->pool->buffSize);
        /* The writer's pointer was made for its own mapping and may mean nothing here, so the
           address is rebuilt from the offset and head room in the header. The chain links are
           reset for the same reason. */
        buffer->pData = OSGetBufferDataMapAddr(owner->pool, buffer);
        BuffSelfChain(buffer);
        buffers[got++] = buffer;
    }
    *left = ring->buffNum;
    ShmUnlock(&ring->lock);
    return got;
}

/* 0 stands for an empty ring, one that is off, an unknown queue and a failed lock alike. */
u32 OsShmAdvancedReadBulkQueue(u32 queueId, u32 wait, OsShmBuffer **buffers, u32 max)
{
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        QUE_ERR_REPEATED("read BulkQueue fail, invliad QueueId: %x", queueId);
        return 0;
    }
    if (buffers == NULL || max == 0) {
        return 0;
    }
    u32 left = 0;
    return ReadBulk(&handle->pool->dataQue, wait, buffers, max, &left);
}

static void DeadlineAfter(u32 ms, struct timespec *until)
{
    (void)clock_gettime(CLOCK_REALTIME, until); /* the ring's condition runs on this clock */
    until->tv_sec += (time_t)(ms / 1000u);
    until->tv_nsec += (long)(ms % 1000u) * 1000000L;
    /* One carry is enough, as both parts are below a second. 1500 ms after 10.7 s gives 11 s and
       1200000000 ns, which becomes 12 s and 200000000 ns. */
    if (until->tv_nsec >= 1000000000L) {
        until->tv_sec++;
        until->tv_nsec -= 1000000000L;
    }
}

/* Waits for an entry without taking it: 1 when the ring holds one, 0 when not, -1 on failure.
   Another reader may empty the ring before the caller reads. */
i32 OsShmAdvancedWaitQueue(u32 queueId, u32 timeoutMs, OsShmWaitDoneFn done, void *arg)
{
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        return -1;
    }
    OsShmBuffQue *ring = &handle->pool->dataQue;
    struct timespec until = {0, 0};
    if (timeoutMs != OS_SHM_WAIT_FOREVER) {
        /* One fixed deadline for the whole wait, so wake-ups that bring no entry don't lengthen
           it. */
        DeadlineAfter(timeoutMs, &until);
    }
    if (ShmLock(&ring->lock) != 0) {
        return -1;
    }
    /* A timeout of 0 only looks. done runs with the ring's lock held, and that lock isn't
       recursive, so it must not call anything that locks this ring. */
    while (ring->buffNum == 0 && timeoutMs != 0 && (done == NULL || done(arg) == 0)) {
        int rc = timeoutMs == OS_SHM_WAIT_FOREVER ? pthread_cond_wait(&ring->cond.cond, &ring->lock.mutex)
                                                  : pthread_cond_timedwait(&ring->cond.cond, &ring->lock.mutex, &until);
        if (rc == EOWNERDEAD) {
            (void)pthread_mutex_consistent(&ring->lock.mutex);
        } else if (rc != 0) {
            break; /* the time is up */
        }
    }
    /* Looked at after a timeout too, so an entry that came in at the last moment is still
       reported. */
    i32 has = ring->buffNum > 0 ? 1 : 0;
    ShmUnlock(&ring->lock);
    return has;
}

i32 OsShmAdvancedWakeQueue(u32 queueId)
{
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        return -1;
    }
    OsShmBuffQue *ring = &handle->pool->dataQue;
    /* The lock closes a gap: a waiter keeps it from its test of done until it sleeps, so the
       broadcast can't fall in between. Whatever done looks at must be changed before this call. */
    if (ShmLock(&ring->lock) != 0) {
        return -1;
    }
    (void)pthread_cond_broadcast(&ring->cond.cond);
    ShmUnlock(&ring->lock);
    return 0;
}

i32 OsShmAdvancedActivateQueue(u32 queueId, u32 on)
{
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        return -1;
    }
    OsShmBuffQue *ring = &handle->pool->dataQue;
    if (ShmLock(&ring->lock) != 0) {
        return -1;
    }
    /* Turned off before the drain, so that writers are refused and the ring can only get emptier. */
    SetRingActive(ring, on);
    ShmUnlock(&ring->lock);
    if (on) {
        return 0;
    }
    /* Runs until the ring is empty rather than until a batch is empty, since ids that can't be
       resolved give got = 0 with entries still left. A failed lock sets left to 0 and ends the
       loop as well. */
    u32 left = 0;
    do {
        OsShmBuffer *batch[OS_SHM_BULK_DRAIN];
        u32 got = ReadBulk(ring, 0, batch, OS_SHM_BULK_DRAIN, &left);
        /* ReadBulk has released the data ring's lock by now; freeing takes the free ring's, and
           two ring locks are not held together. */
        for (u32 i = 0; i < got; i++) {
            (void)OsShmAdvancedMemFreeBuffer(batch[i]);
        }
    } while (left > 0);
    /* Readers asleep on the empty ring are woken to find it off and return without a buffer. */
    if (ShmLock(&ring->lock) != 0) {
        return -1;
    }
    (void)pthread_cond_broadcast(&ring->cond.cond);
    ShmUnlock(&ring->lock);
    return 0;
}

i32 OsShmAdvancedReuseFreedFirst(u32 queueId)
{
    /* The flag is kept in the pool's free ring in shared memory, so it changes the order of reuse
       for the other processes too. */
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    return handle == NULL ? -1 : OsShmMemReuseFreedFirst(handle->pool);
}

/* ---- Queries ---- */

i32 OsShmAdvancedCopyQueue(u32 queueId, u32 *out)
{
    if (g_stQueueMap == NULL || out == NULL) {
        return -1;
    }
    *out = queueId;
    return 0;
}

i32 OSShmAdvancedGetQueinfoByID(u32 queueId, OsShmQueInfo *out)
{
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL || out == NULL) {
        return -1;
    }
    /* The copy carries the pool address of this process and keeps nothing alive: it is of no use
       once the pool is unmapped. */
    return memcpy_s(out, sizeof(*out), handle, sizeof(*handle)) == 0 ? 0 : -1;
}

u32 OsShmAdvancedBytes(u32 sizeType)
{
    return OSMemByteChoose(sizeType);
}

i32 OsShmAdvancedPrintBufferPool(u32 queueId, char *text, u32 size)
{
    OsShmQueInfo *handle = osGetMapQueue(queueId);
    if (handle == NULL) {
        return -1;
    }
    return OsShmPrintBufferPool(handle->pool, text, size);
}

/* ---- Teardown ---- */

static i32 osDeinitMap(const char *text)
{
    if (text != NULL) {
        QUE_DBG("uninit [%s].", text);
    }
    (void)pthread_mutex_lock(&g_initLock);
    if (g_stQueueMap == NULL || MapLock() != 0) {
        (void)pthread_mutex_unlock(&g_initLock);
        return -1;
    }
    for (u32 slot = 0; slot < OS_SHM_QUEUE_MAX; slot++) {
        u32 queueId = g_map[slot].queueId;
        /* Only queues held under the same id here and in the map are taken down; the others have
           no usable handle in this process. */
        if (queueId == 0 || g_stQueueMap->entries[slot].queueId != queueId) {
            continue;
        }
        /* Copied before the detach, as the pool is released after the id is gone. The ring is
           drained first because resolving and freeing its entries needs lookups that still work. */
        OsShmQueInfo pool = g_map[slot].info;
        (void)OsShmAdvancedActivateQueue(queueId, 0);
        for (int cnt = 0; cnt < DEINIT_DETACH_TIMES; cnt++) {
            QUE_DBG("destroy queue[id=%x] again. cnt [%d]", queueId, cnt);
            /* Index 0 is enough, as the last name moves into the gap: three modules leave 2, 1,
               then 0. They are detached whichever process attached them, and -1 ends the loop for
               a queue with none. */
            if (osDestroyQueueId(queueId, 0) <= 0) {
                break;
            }
        }
        (void)OsShmDesotryPool(&pool);
        /* A queue nobody had attached keeps its entry otherwise; its pool is gone now. */
        if (g_stQueueMap->entries[slot].queueId == queueId) {
            PublishId(&g_stQueueMap->entries[slot].queueId, 0);
            (void)memset_s(&g_stQueueMap->entries[slot], sizeof(OsShmMapEntry), 0, sizeof(OsShmMapEntry));
        }
    }
    /* Must come before the map is released, since the mutex lies inside that block. */
    MapUnlock();
    SweepParked(1);
    (void)OsSharememFree(&g_shmInfo);
    /* From here on calls fail at their NULL test, and osInitMap can make or join a map again. */
    g_stQueueMap = NULL;
    (void)memset_s(g_map, sizeof(g_map), 0, sizeof(g_map));
    (void)memset_s(&g_shmInfo, sizeof(g_shmInfo), 0, sizeof(g_shmInfo));
    (void)pthread_mutex_unlock(&g_initLock);
    return 0;
}

i32 OsShmAdvancedQueueDeinit(const char *text)
{
    return osDeinitMap(text);
}
