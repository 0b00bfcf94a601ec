/*
 * Message transport and platform layers. Every message that is not for a
 * task of the sender's own logical process goes through a table of
 * operations; on this platform they deliver in-process, into this
 * instance's task queues, through the functions MsgInit hands over. Also
 * here: the payload memory pool (fixed chunks, only for listed processes),
 * the table of named local services and the inter-CPU and CPU layers,
 * which answer with fixed values on one CPU.
 *
 * Unlike a remote transport, delivery reports a full or missing receiver to
 * the sender instead of dropping the message after success.
 */
#include <assert.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "msg_internal.h"
#include "os_mem.h"
#include "os_thread.h"
#include "secbnd.h"

/* ---- CPU and inter-CPU layers: one CPU ---- */

#define MSG_LOCAL_CPU_ID 0u
#define MSG_VIRTUAL_CPU_ID 1u
#define MSG_DEFAULT_CHAN_TYPE 2u

static const char g_bspTaskName[OS_MSG_NAME_LEN] = "";
static const char g_bspProcName[OS_MSG_NAME_LEN] = "";

u32 MsgMscInit(const char *name)
{
    (void)name;
    return OS_MSG_OK;
}

u32 MsgMscUninit(void)
{
    return OS_MSG_OK;
}

u32 MsgCpuCfgInit(void)
{
    return OS_MSG_OK;
}

u32 MsgMscGetDefaultChanType(void)
{
    return MSG_DEFAULT_CHAN_TYPE;
}

u32 MsgMscGetSyncStatus(void)
{
    return 1;
}

u32 MsgGetLocalCpuID(void)
{
    return MSG_LOCAL_CPU_ID;
}

u32 MsgCpuGetRealCpuID(u32 id, u32 *out)
{
    (void)id;
    if (out != NULL) {
        *out = MSG_LOCAL_CPU_ID;
    }
    return OS_MSG_OK;
}

u32 MsgCpuGetVirtualCpuID(u32 id, u32 *out)
{
    (void)id;
    if (out != NULL) {
        *out = MSG_VIRTUAL_CPU_ID;
    }
    return OS_MSG_OK;
}

const char *MsgGetBspTaskName(void)
{
    return g_bspTaskName;
}

const char *MsgGetBspProcName(void)
{
    return g_bspProcName;
}

u32 OsMscGetSyncStatus(void)
{
    return MsgMscGetSyncStatus();
}

u32 OsMscSetSyncStatusCallback(void (*callback)(u32 status, void *userData), void *userData)
{
    (void)callback;
    (void)userData;
    return OS_MSG_OK;
}

/* ---- operation table ---- */

enum {
    SLOT_SEND = 0,
    SLOT_START = 1,
    SLOT_STOP = 2,
    SLOT_JOIN = 3,
    SLOT_INIT_CLIENT = 4,
    SLOT_UNINIT_CLIENT = 5,
    SLOT_SET_CLIENT = 6,
    SLOT_GET_SERVER = 7,
    SLOT_SEND_CPU = 8,
    SLOT_COUNT = 9
};

typedef struct {
    MsgAdpSendFunc send;
    MsgAdpSendFunc sendCpu;
    u32 (*start)(const char *name);
    u32 (*stop)(void);
    u32 (*join)(void);
} MsgAdpOps;

/* Written by MsgInit, after the initialised flag is up: senders on other
 * threads may already read it, so every slot is read and written as an
 * atomic. A slot holds either nothing or this platform's function. */
static MsgAdpOps g_ops;

#define OPS_SET(slot, fn) __atomic_store_n(&g_ops.slot, (fn), __ATOMIC_RELEASE)
#define OPS_GET(slot) __atomic_load_n(&g_ops.slot, __ATOMIC_ACQUIRE)

u32 IPCMsgSendData(const char *name, u32 type, TagMsgBlock *block);
u32 IPCMsgStartServer(const char *name);
u32 IPCMsgStopServer(void);
u32 IPCMsgJoinServer(void);

void MsgAdpPrepareTrans(void)
{
    MSG_DBG("prepare adapt func.\r\n");
    OPS_SET(send, NULL);
    OPS_SET(sendCpu, NULL);
    OPS_SET(start, NULL);
    OPS_SET(stop, NULL);
    OPS_SET(join, NULL);
    (void)MsgSetBroadcastFunc(MsgBroadcastCallback);
}

u32 PMsgRegAdpFunc(void)
{
    MsgAdpPrepareTrans();
    static const u32 order[] = { SLOT_START, SLOT_STOP, SLOT_JOIN, SLOT_SEND, SLOT_SEND_CPU };
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i) {
        switch (order[i]) {
        case SLOT_START:
            OPS_SET(start, IPCMsgStartServer);
            break;
        case SLOT_STOP:
            OPS_SET(stop, IPCMsgStopServer);
            break;
        case SLOT_JOIN:
            OPS_SET(join, IPCMsgJoinServer);
            break;
        case SLOT_SEND:
            OPS_SET(send, IPCMsgSendData);
            break;
        default:
            OPS_SET(sendCpu, IPCMsgSendData);
            break;
        }
        MSG_DBG("reg func [%u].\r\n", order[i]);
    }
    return OS_MSG_OK;
}

MsgAdpSendFunc MsgAdpGetSendFunc(int otherCpu)
{
    if (OPS_GET(send) == NULL) {
        return NULL;
    }
    return otherCpu ? OPS_GET(sendCpu) : OPS_GET(send);
}

u32 PMsgAsynSend(TagMsgBlock *block, u32 type, u32 otherCpu)
{
    MsgAdpSendFunc send = MsgAdpGetSendFunc((int)otherCpu);
    if (send == NULL) {
        MSG_ERR("client not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return send(block->recvProcName, type, block);
}

u32 PMsgStartServer(const char *name)
{
    u32 (*start)(const char *) = OPS_GET(start);
    return start == NULL ? OS_MSG_OK : start(name);
}

u32 PMsgStopServer(void)
{
    u32 (*stop)(void) = OPS_GET(stop);
    return stop == NULL ? OS_MSG_OK : stop();
}

u32 PMsgJoinServer(void)
{
    u32 (*join)(void) = OPS_GET(join);
    return join == NULL ? OS_MSG_OK : join();
}

u32 PMsgInitClient(void)
{
    return OS_MSG_OK;
}

u32 PMsgUninitClient(void)
{
    return OS_MSG_OK;
}

u32 MsgBroadcastCallback(TagMsgBlock *block)
{
    if (block->sendCpuId != block->recvCpuId) {
        return OS_MSG_OK; /* no deliveries across CPUs */
    }
    MsgAdpSendFunc send = MsgAdpGetSendFunc(0);
    if (send == NULL) {
        return OS_MSG_ERR_NOT_INIT;
    }
    return send(block->recvProcName, MSG_TYPE_ASYN, block);
}

/* ---- in-process delivery ---- */

/* Written by MsgInit, read by senders on any thread: atomics. Once handed
 * over they stay, as the operation table does. */
static MsgAdpDelivery g_delivery;

u32 MsgAdpSetDelivery(const MsgAdpDelivery *delivery)
{
    if (delivery == NULL || delivery->pushMsg == NULL || delivery->pushResp == NULL) {
        MSG_ERR("delivery function missing.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    __atomic_store_n(&g_delivery.pushMsg, delivery->pushMsg, __ATOMIC_RELEASE);
    __atomic_store_n(&g_delivery.pushResp, delivery->pushResp, __ATOMIC_RELEASE);
    return OS_MSG_OK;
}

static u32 PushMsg(const TagMsgBlock *block, void *payload, u32 len)
{
    u32 (*push)(const char *, const TagMsgBlock *, void *, u32) =
        __atomic_load_n(&g_delivery.pushMsg, __ATOMIC_ACQUIRE);
    if (push == NULL) {
        MSG_ERR("no delivery function.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return push(block->recvTaskName, block, payload, len);
}

static u32 PushResp(const TagMsgBlock *block, void *payload, u32 len)
{
    u32 (*push)(const TagMsgBlock *, void *, u32) = __atomic_load_n(&g_delivery.pushResp, __ATOMIC_ACQUIRE);
    if (push == NULL) {
        MSG_ERR("no delivery function.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return push(block, payload, len);
}

u32 IPCMsgSendData(const char *name, u32 type, TagMsgBlock *block)
{
    (void)name;
    (void)memcpy_s(block->recvProcName, OS_MSG_NAME_LEN, MsgGetProcName(), OS_MSG_NAME_LEN);
    TagMsgBlock head = *block;
    void *payload = NULL;
    u32 len = head.dataLen;
    if (len != 0) {
        payload = SimpleMsgAllocBuffer(len);
        if (payload == NULL) {
            return OS_MSG_ERR_NOMEM;
        }
        if (block->data == NULL || memcpy_s(payload, len, block->data, len) != 0) {
            SimpleMsgReleaseBuffer(payload, len);
            return OS_MSG_ERR_COPY;
        }
    }
    u32 ret = MsgAdpTransact(type, &head, (u32)sizeof(head), payload, len, MsgOwnPid(), 0);
    if (ret != OS_MSG_OK) {
        SimpleMsgReleaseBuffer(payload, len);
    }
    return ret;
}

u32 MsgAdpTransact(u32 type, const void *head, u32 headLen, void *payload, u32 len, u32 pid, u32 uid)
{
    if (head == NULL || headLen < MSG_HEAD_MIN_LEN) {
        MSG_ERR("headLen[%u] error.\r\n", headLen);
        return OS_MSG_ERR_PARAM;
    }
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    if (memcpy_s(&block, sizeof(block), head, MSG_HEAD_MIN_LEN) != 0) {
        MSG_ERR("memcpy error.\r\n");
        return OS_MSG_ERR_COPY;
    }
    if (uid != 0xffffffffu) {
        block.uid = uid;
    }
    if (pid != 0xffffffffu) {
        block.pid = pid;
    }
    block.data = NULL;
    if (!MsgBlockNamesValid(&block) || len > OS_MSG_MAX_DATA_LEN) {
        MSG_ERR("headLen[%u] error.\r\n", headLen);
        return OS_MSG_ERR_PARAM;
    }
    if (payload == NULL) {
        len = 0;
    }
    MSG_DBG("msg BinderAdpTransact[id:%u from pid:%d uid:%d] [%d][%s][%s]->[%d][%s][%s].\r\n", block.msgId,
            (int)block.pid, (int)block.uid, (int)block.sendCpuId, block.sendProcName, block.sendTaskName,
            (int)block.recvCpuId, block.recvProcName, block.recvTaskName);
    u32 ret;
    switch (type) {
    case MSG_TYPE_ASYN:
    case MSG_TYPE_SYN_REQ: {
        u32 virt = MSG_VIRTUAL_CPU_ID;
        (void)MsgCpuGetVirtualCpuID(block.sendCpuId, &virt);
        block.sendCpuId = virt;
        (void)MsgCpuGetVirtualCpuID(block.recvCpuId, &virt);
        block.recvCpuId = virt;
        ret = PushMsg(&block, payload, len);
        break;
    }
    case MSG_TYPE_SYN_RESP:
        ret = PushResp(&block, payload, len);
        break;
    case MSG_TYPE_SUB_BRO:
        ret = PushMsg(&block, payload, len);
        break;
    default:
        ret = OS_MSG_ERR_PARAM;
        break;
    }
    if (ret != OS_MSG_OK) {
        MSG_ERR("MsgAdpTransact transcat ret=0x%x\r\n", ret);
    }
    return ret;
}

/* ---- server record ---- */

/* The join waits until a stop comes, so that the server thread leaves when
 * the message system is uninitialised. Lock: g_serverMutex alone. */
typedef struct {
    u32 first;
    char name[OS_MSG_NAME_LEN];
    u32 running;  /* guarded by g_serverMutex; 1 while a join waits */
    u32 stopping; /* guarded by g_serverMutex; set by a stop, cleared by the next start */
} MsgServerRecord;

static pthread_mutex_t g_serverMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_serverCond = PTHREAD_COND_INITIALIZER;
static MsgServerRecord *g_server = NULL; /* guarded by g_serverMutex; never freed */

#define MSG_JOIN_POLL_US 1000000u

u32 IPCMsgStartServer(const char *name)
{
    pthread_mutex_lock(&g_serverMutex);
    if (g_server == NULL) {
        MsgServerRecord *server = (MsgServerRecord *)OsMemMallocSetNull((u32)sizeof(MsgServerRecord));
        if (server == NULL) {
            pthread_mutex_unlock(&g_serverMutex);
            return OS_MSG_ERR_NOMEM;
        }
        if (strcpy_s(server->name, sizeof(server->name), name) != 0) {
            pthread_mutex_unlock(&g_serverMutex);
            OsMemFree(server);
            return OS_MSG_ERR_COPY;
        }
        server->first = 0xffffffffu;
        g_server = server;
    }
    g_server->stopping = 0;
    pthread_mutex_unlock(&g_serverMutex);
    (void)printf("create pmsgBro\n");
    (void)fflush(stdout);
    pthread_t thread;
    MsgThreadStarting();
    if (OsPthreadCreate(&thread, NULL, MsgBrodcastTaskFunc, NULL) != 0) {
        MsgThreadLeft();
        return OS_MSG_ERR_THREAD;
    }
    (void)OsPthreadDetach(thread);
    return OS_MSG_OK;
}

/* Ends a join that waits, or the next one before it starts waiting. */
u32 IPCMsgStopServer(void)
{
    pthread_mutex_lock(&g_serverMutex);
    if (g_server != NULL) {
        g_server->stopping = 1;
        (void)pthread_cond_broadcast(&g_serverCond);
    }
    pthread_mutex_unlock(&g_serverMutex);
    return OS_MSG_OK;
}

u32 IPCMsgJoinServer(void)
{
    pthread_mutex_lock(&g_serverMutex);
    if (g_server == NULL) {
        pthread_mutex_unlock(&g_serverMutex);
        MSG_ERR("server init error.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    g_server->running = 1;
    while (!g_server->stopping) {
        (void)OsPthreadCondTimedWait(&g_serverCond, &g_serverMutex, MSG_JOIN_POLL_US);
    }
    g_server->running = 0;
    pthread_mutex_unlock(&g_serverMutex);
    return OS_MSG_OK;
}

/* ---- payload buffers and pool ---- */

/* Every payload buffer carries this tag in front, so a release knows a pool
 * chunk from a heap buffer, also after the pool went away. */
typedef struct PayloadHead {
    struct PayloadHead *next; /* free-list link of a pool chunk */
    u32 kind;
    u32 generation;
} PayloadHead;
NUVI_STATIC_ASSERT(sizeof(PayloadHead) == 16, "payload head keeps 16-byte alignment");

#define PAYLOAD_HEAP 0x48454150u
#define PAYLOAD_POOL 0x504f4f4cu

#define MSG_POOL_CHUNK_MIN 16u
#define MSG_POOL_CHUNK_MAX 3072u
#define MSG_POOL_SIZE_MIN 10240u
#define MSG_POOL_SIZE_MAX 1048576u
#define MSG_PROC_NAME_BUF 64u

/* Processes allowed to use the pool; the last is the platform's audio proxy. */
static const char *const g_memPoolList[] = { "nuvi_video_server", "nuvi_audio_server", "nuvi_audio_proxy" };

typedef struct {
    PayloadHead *freeList;
    u32 freeCount;
    u32 usedCount;
    u32 poolSize;
    u32 chunkSize;
    u32 chunkCount;
} MsgMemPool;

static pthread_mutex_t g_poolMutex = PTHREAD_MUTEX_INITIALIZER;
static MsgMemPool *g_pool = NULL;     /* g_poolMutex */
/* Read for every payload: on a cache line of their own, away from the
 * mutexes that other threads write. */
static struct {
    u32 on;        /* written under g_poolMutex, atomic */
    u32 chunkSize; /* written under g_poolMutex, atomic */
    u8 pad[56];
} g_poolState __attribute__((aligned(64)));
static u32 g_poolGeneration = 1;      /* g_poolMutex */

/* Heap payloads of up to MSG_KEPT_MAX bytes are kept for reuse instead of
 * going back to the heap at once: a sender allocates, another thread (the
 * receiving loop) frees, and the heap is slow at that (page faults, trims).
 * A buffer is rounded up to its size class (64 to 2048 bytes, powers of
 * two). Each thread keeps, per class, the blocks it freed and hands them to
 * a shared stock in batches; a thread that runs out takes a whole batch
 * back, so the stock mutex is taken once per batch. The stock is bounded
 * per class; blocks beyond it go back to the heap. Under AddressSanitizer
 * a kept block is poisoned and a block handed out is open only for the
 * length asked for, so faults on payloads stay visible. */
#define PAYLOAD_KEPT 0x534d4c4cu
#define MSG_KEPT_CLASSES 6u
#define MSG_KEPT_MIN_SHIFT 6u               /* the smallest class holds 64 bytes */
#define MSG_KEPT_MAX (1u << (MSG_KEPT_MIN_SHIFT + MSG_KEPT_CLASSES - 1u))
#define MSG_KEPT_STOCK_MAX 64u              /* batches the stock keeps per class, at most */

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KEPT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KEPT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KEPT_POISON(p, n) ((void)(p), (void)(n))
#define KEPT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

typedef struct {
    PayloadHead *first;
    u32 count;
} KeptChain;

typedef struct {
    PayloadHead *batches[MSG_KEPT_STOCK_MAX];
    u32 count;
} KeptStock;

static pthread_mutex_t g_keptMutex = PTHREAD_MUTEX_INITIALIZER;
static KeptStock g_keptStock[MSG_KEPT_CLASSES]; /* g_keptMutex */
static pthread_once_t g_keptOnce = PTHREAD_ONCE_INIT;
static pthread_key_t g_keptKey;
static u32 g_keptKeyReady = 0;
static __thread KeptChain g_keptFree[MSG_KEPT_CLASSES]; /* this thread's blocks to hand out */
static __thread KeptChain g_keptDone[MSG_KEPT_CLASSES]; /* blocks this thread gave back */
static __thread u32 g_keptKeySet = 0;

/* Per class: the bytes a block holds and the blocks a batch moves, at most
 * 32 and at most 16 KiB, so the stock keeps at most 1 MiB of a class. */
static const u32 g_classLen[MSG_KEPT_CLASSES] = { 64, 128, 256, 512, 1024, 2048 };
static const u32 g_classBatch[MSG_KEPT_CLASSES] = { 32, 32, 32, 32, 16, 8 };
NUVI_STATIC_ASSERT(MSG_KEPT_MAX == 2048u, "the class tables end at MSG_KEPT_MAX");

static u32 ClassLen(u32 cls)
{
    return g_classLen[cls];
}

/* The class of a payload of len bytes, 0 < len <= MSG_KEPT_MAX. */
static u32 ClassOf(u32 len)
{
    assert(len > 0 && len <= MSG_KEPT_MAX);
    if (len <= (1u << MSG_KEPT_MIN_SHIFT)) {
        return 0;
    }
    /* The bits of len - 1 above the smallest class's. */
    return (u32)(32 - __builtin_clz(len - 1u)) - MSG_KEPT_MIN_SHIFT;
}

static u32 ClassBatch(u32 cls)
{
    return g_classBatch[cls];
}

/* Gives a chain of kept blocks of one class back to the heap. */
static void FreeChain(PayloadHead *head)
{
    while (head != NULL) {
        PayloadHead *next = head->next;
        KEPT_UNPOISON(head + 1, ClassLen(head->generation));
        head->kind = 0;
        OsMemFree(head);
        head = next;
    }
}

/* A thread that ends returns what it still keeps to the heap. */
static void KeptThreadExit(void *arg)
{
    (void)arg;
    g_keptKeySet = 0; /* a later give in this thread's exit sets the hook again */
    for (u32 c = 0; c < MSG_KEPT_CLASSES; ++c) {
        FreeChain(g_keptFree[c].first);
        FreeChain(g_keptDone[c].first);
        g_keptFree[c].first = NULL;
        g_keptFree[c].count = 0;
        g_keptDone[c].first = NULL;
        g_keptDone[c].count = 0;
    }
}

/* A child forked while another thread held the stock mutex still needs it. */
static void KeptAfterFork(void)
{
    pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    g_keptMutex = fresh;
}

static void KeptInitOnce(void)
{
    if (pthread_key_create(&g_keptKey, KeptThreadExit) == 0) {
        g_keptKeyReady = 1;
    }
    (void)pthread_atfork(NULL, NULL, KeptAfterFork);
}

/* 1 when this thread may keep blocks: its exit hook is in place. */
static int KeptThreadReady(void)
{
    if (g_keptKeySet) {
        return 1;
    }
    (void)pthread_once(&g_keptOnce, KeptInitOnce);
    if (!g_keptKeyReady || pthread_setspecific(g_keptKey, &g_keptKeySet) != 0) {
        return 0;
    }
    g_keptKeySet = 1;
    return 1;
}

static PayloadHead *KeptTake(u32 cls)
{
    if (!KeptThreadReady()) {
        return NULL;
    }
    KeptChain *own = &g_keptFree[cls];
    if (own->first == NULL) {
        KeptChain *done = &g_keptDone[cls];
        if (done->first != NULL) {
            *own = *done;
            done->first = NULL;
            done->count = 0;
        } else {
            pthread_mutex_lock(&g_keptMutex);
            KeptStock *stock = &g_keptStock[cls];
            if (stock->count > 0) {
                own->first = stock->batches[--stock->count];
                own->count = ClassBatch(cls);
            }
            pthread_mutex_unlock(&g_keptMutex);
        }
    }
    PayloadHead *head = own->first;
    if (head != NULL) {
        own->first = head->next;
        own->count--;
        head->next = NULL;
    }
    return head;
}

/* 0 when the block was not kept and still has to go back to the heap. */
static int KeptGive(PayloadHead *head)
{
    u32 cls = head->generation;
    if (cls >= MSG_KEPT_CLASSES || !KeptThreadReady()) {
        return 0;
    }
    KEPT_POISON(head + 1, ClassLen(cls));
    KeptChain *done = &g_keptDone[cls];
    head->next = done->first;
    done->first = head;
    if (++done->count < ClassBatch(cls)) {
        return 1;
    }
    PayloadHead *batch = done->first;
    done->first = NULL;
    done->count = 0;
    pthread_mutex_lock(&g_keptMutex);
    KeptStock *stock = &g_keptStock[cls];
    if (stock->count < MSG_KEPT_STOCK_MAX) {
        stock->batches[stock->count++] = batch;
        batch = NULL;
    }
    pthread_mutex_unlock(&g_keptMutex);
    FreeChain(batch);
    return 1;
}

void MsgSmallStockRelease(void)
{
    pthread_mutex_lock(&g_keptMutex);
    for (u32 c = 0; c < MSG_KEPT_CLASSES; ++c) {
        while (g_keptStock[c].count > 0) {
            FreeChain(g_keptStock[c].batches[--g_keptStock[c].count]);
        }
    }
    pthread_mutex_unlock(&g_keptMutex);
    KeptThreadExit(NULL);
}

void *MsgHeapAlloc(u32 len)
{
    if (len != 0 && len <= MSG_KEPT_MAX) {
        u32 cls = ClassOf(len);
        PayloadHead *head = KeptTake(cls);
        if (head == NULL) {
            head = (PayloadHead *)OsMemMalloc(ClassLen(cls) + (u32)sizeof(PayloadHead));
            if (head == NULL) {
                return NULL;
            }
            head->next = NULL;
        }
        KEPT_UNPOISON(head + 1, len);
        head->kind = PAYLOAD_KEPT;
        head->generation = cls;
        return head + 1;
    }
    PayloadHead *head = (PayloadHead *)OsMemMalloc(len + (u32)sizeof(PayloadHead));
    if (head == NULL) {
        return NULL;
    }
    head->next = NULL;
    head->kind = PAYLOAD_HEAP;
    head->generation = 0;
    return head + 1;
}

int MsgMemPoolTakes(u32 size)
{
    return __atomic_load_n(&g_poolState.on, __ATOMIC_ACQUIRE) &&
           size <= __atomic_load_n(&g_poolState.chunkSize, __ATOMIC_ACQUIRE);
}

void *MsgMemPoolAlloc(u32 size)
{
    pthread_mutex_lock(&g_poolMutex);
    if (!g_poolState.on || g_pool->freeList == NULL || size > g_pool->chunkSize) {
        u32 chunk = g_pool == NULL ? 0 : g_pool->chunkSize;
        pthread_mutex_unlock(&g_poolMutex);
        MSG_ERR("memPoolAlloc failed, no free list, g_pool->chuckSize:%d, mallocSize:%d\r\n", (int)chunk, (int)size);
        return NULL;
    }
    PayloadHead *head = g_pool->freeList;
    g_pool->freeList = head->next;
    head->next = NULL;
    g_pool->freeCount--;
    g_pool->usedCount++;
    pthread_mutex_unlock(&g_poolMutex);
    return head + 1;
}

void MsgPayloadFree(void *buf)
{
    if (buf == NULL) {
        return;
    }
    PayloadHead *head = (PayloadHead *)buf - 1;
    if (head->kind == PAYLOAD_POOL) {
        pthread_mutex_lock(&g_poolMutex);
        if (g_poolState.on && head->generation == g_poolGeneration) {
            head->next = g_pool->freeList;
            g_pool->freeList = head;
            g_pool->freeCount++;
            g_pool->usedCount--;
            pthread_mutex_unlock(&g_poolMutex);
            return;
        }
        pthread_mutex_unlock(&g_poolMutex);
    }
    if (head->kind == PAYLOAD_KEPT) {
        if (KeptGive(head)) {
            return;
        }
        KEPT_UNPOISON(head + 1, ClassLen(head->generation)); /* a reused block was open only for its length */
    }
    head->kind = 0;
    OsMemFree(head);
}

void MsgMemPoolFree(void *chunk)
{
    MsgPayloadFree(chunk);
}

/* The second word of the first line of /proc/self/status. */
static void ReadOsProcName(char *out, size_t outLen)
{
    out[0] = '\0';
    FILE *f = fopen("/proc/self/status", "r");
    if (f == NULL) {
        return;
    }
    char line[128];
    if (fgets(line, sizeof(line), f) != NULL) {
        char key[32];
        char name[MSG_PROC_NAME_BUF];
        if (sscanf_s(line, "%31s %63s", key, sizeof(key), name, sizeof(name)) == 2) {
            (void)strcpy_s(out, outLen, name);
        }
    }
    (void)fclose(f);
}

static int PoolAllowed(void)
{
    char name[MSG_PROC_NAME_BUF];
    ReadOsProcName(name, sizeof(name));
    if (name[0] == '\0') {
        return 0;
    }
    for (size_t i = 0; i < sizeof(g_memPoolList) / sizeof(g_memPoolList[0]); ++i) {
        if (strstr(g_memPoolList[i], name) != NULL) {
            MSG_INFO("Proc:%s In g_memPoolList\r\n", name);
            return 1;
        }
    }
    return 0;
}

static void FreeChunks(MsgMemPool *pool)
{
    while (pool->freeList != NULL) {
        PayloadHead *head = pool->freeList;
        pool->freeList = head->next;
        OsMemFree(head);
    }
}

u32 MsgMemPoolInit(u32 poolSize, u32 chunkSize)
{
    if (chunkSize < MSG_POOL_CHUNK_MIN || chunkSize > MSG_POOL_CHUNK_MAX || poolSize < MSG_POOL_SIZE_MIN ||
        poolSize > MSG_POOL_SIZE_MAX) {
        MSG_ERR("INVAL Error! maxPoolSize:%u, chunkSize:%u\r\n", poolSize, chunkSize);
        return OS_MSG_ERR_PARAM;
    }
    if (!PoolAllowed()) {
        return OS_MSG_ERR_PARAM;
    }
    pthread_mutex_lock(&g_poolMutex);
    if (g_poolState.on) {
        pthread_mutex_unlock(&g_poolMutex);
        MSG_ERR("MsgMemPoolInit again\r\n");
        return OS_MSG_ERR_EXIST;
    }
    MsgMemPool *pool = (MsgMemPool *)OsMemMallocSetNull((u32)sizeof(MsgMemPool));
    if (pool == NULL) {
        pthread_mutex_unlock(&g_poolMutex);
        MSG_ERR("malloc g_pool failed\r\n");
        return OS_MSG_ERR_NOMEM;
    }
    pool->poolSize = poolSize;
    pool->chunkSize = chunkSize;
    pool->chunkCount = poolSize / chunkSize;
    u32 ret = OS_MSG_OK;
    for (u32 i = 0; i < pool->chunkCount; ++i) {
        PayloadHead *head = (PayloadHead *)OsMemMalloc(chunkSize + (u32)sizeof(PayloadHead));
        if (head == NULL) {
            MSG_ERR("malloc error\r\n");
            ret = OS_MSG_ERR_NOMEM;
            break;
        }
        head->kind = PAYLOAD_POOL;
        head->generation = g_poolGeneration;
        head->next = pool->freeList;
        pool->freeList = head;
        pool->freeCount++;
    }
    g_pool = pool;
    __atomic_store_n(&g_poolState.chunkSize, chunkSize, __ATOMIC_RELEASE);
    __atomic_store_n(&g_poolState.on, 1, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&g_poolMutex);
    return ret;
}

u32 MsgMemPoolDestroy(void)
{
    pthread_mutex_lock(&g_poolMutex);
    if (!g_poolState.on) {
        pthread_mutex_unlock(&g_poolMutex);
        MSG_ERR("MsgMemPool not init.\r\n");
        return OS_MSG_OK;
    }
    __atomic_store_n(&g_poolState.on, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_poolState.chunkSize, 0, __ATOMIC_RELEASE);
    g_poolGeneration++; /* chunks still in use go back to the heap */
    FreeChunks(g_pool);
    OsMemFree(g_pool);
    g_pool = NULL;
    pthread_mutex_unlock(&g_poolMutex);
    return OS_MSG_OK;
}

u32 OsMsgMemPoolInit(u32 poolSize, u32 chunkSize)
{
    return MsgMemPoolInit(poolSize, chunkSize);
}

u32 OsMsgMemPoolUnInit(void)
{
    return MsgMemPoolDestroy();
}

/* ---- local service table ---- */

typedef struct {
    char name[OS_MSG_NAME_LEN];
    void *value;
    u32 uid;
    u32 pid;
} MsgLocalService;
NUVI_STATIC_ASSERT(sizeof(MsgLocalService) == 32, "local service entry is 32 bytes");

/* The table is created by MsgInit and freed by MsgUninit; its entries are
 * read and written under g_msgManagerLock (recursive). */
static OsMutex g_msgManagerLock;
static MsgLocalService *g_msgManager = NULL;
static u32 g_msgManagerCount = 0;

u32 MsgInitLocalServiceManger(u32 count)
{
    if (g_msgManager != NULL) {
        MSG_ERR("already create g_msgManager.\r\n");
        return 0;
    }
    if (count == 0) {
        return 0;
    }
    MsgLocalService *table = (MsgLocalService *)OsMemMallocSetNull(count * (u32)sizeof(MsgLocalService));
    if (table == NULL) {
        return 0;
    }
    (void)OsMutexInitRecursive(&g_msgManagerLock);
    g_msgManagerCount = count;
    g_msgManager = table;
    return 1;
}

void MsgDestroyLocalServiceManger(void)
{
    if (g_msgManager == NULL) {
        return;
    }
    OsMutexLock(&g_msgManagerLock);
    OsMemFree(g_msgManager);
    g_msgManager = NULL;
    g_msgManagerCount = 0;
    OsMutexUnLock(&g_msgManagerLock);
    (void)OsMutexDestroy(&g_msgManagerLock);
}

/* Entries up to the first free one hold names; a free entry has an empty
 * name and no value. */
static int EntryFree(const MsgLocalService *e)
{
    return e->name[0] == '\0' && e->value == NULL;
}

static MsgLocalService *FindService(const char *name)
{
    for (u32 i = 0; i < g_msgManagerCount; ++i) {
        if (!EntryFree(&g_msgManager[i]) && strncmp(g_msgManager[i].name, name, OS_MSG_NAME_LEN) == 0) {
            return &g_msgManager[i];
        }
    }
    return NULL;
}

u32 MsgAddLocalService(const char *name, void *value)
{
    if (g_msgManager == NULL) {
        MSG_ERR("g_msgManager not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (name == NULL || name[0] == '\0') {
        return OS_MSG_ERR_PARAM;
    }
    MSG_DBG("MsgAddLocalService in. name=%s.\r\n", name);
    OsMutexLock(&g_msgManagerLock);
    if (FindService(name) != NULL) {
        OsMutexUnLock(&g_msgManagerLock);
        MSG_ERR("[%s] exist.\r\n", name);
        return OS_MSG_ERR_EXIST;
    }
    for (u32 i = 0; i < g_msgManagerCount; ++i) {
        MsgLocalService *e = &g_msgManager[i];
        if (!EntryFree(e)) {
            continue;
        }
        if (strcpy_s(e->name, sizeof(e->name), name) != 0) {
            OsMutexUnLock(&g_msgManagerLock);
            MSG_ERR("[%s] strcpy_s error.\r\n", name);
            return OS_MSG_ERR_COPY;
        }
        e->value = value;
        OsMutexUnLock(&g_msgManagerLock);
        MSG_DBG("[%s] added.\r\n", name);
        return OS_MSG_OK;
    }
    OsMutexUnLock(&g_msgManagerLock);
    MSG_ERR("full! [%s] not added.\r\n", name);
    return OS_MSG_ERR_FULL;
}

void MsgDelLocalService(const char *name, void *value)
{
    if (g_msgManager == NULL) {
        MSG_ERR("g_msgManager not init.\r\n");
        return;
    }
    MSG_DBG("MsgDelLocalService in.\r\n");
    if (name == NULL && value == NULL) {
        return;
    }
    OsMutexLock(&g_msgManagerLock);
    for (u32 i = 0; i < g_msgManagerCount; ++i) {
        MsgLocalService *e = &g_msgManager[i];
        if (EntryFree(e)) {
            continue;
        }
        if ((name != NULL && strncmp(e->name, name, OS_MSG_NAME_LEN) == 0) || (value != NULL && e->value == value)) {
            MSG_DBG("[%s] delete.\r\n", e->name);
            (void)memset_s(e, sizeof(*e), 0, sizeof(*e));
            break;
        }
    }
    OsMutexUnLock(&g_msgManagerLock);
}

void *MsgGetLocalService(const char *name)
{
    if (g_msgManager == NULL) {
        MSG_ERR("g_msgManager not init.\r\n");
        return NULL;
    }
    MSG_DBG("MsgGetLocalService in.\r\n");
    if (name == NULL) {
        return NULL;
    }
    OsMutexLock(&g_msgManagerLock);
    MsgLocalService *e = FindService(name);
    void *value = e == NULL ? NULL : e->value;
    if (e != NULL) {
        MSG_DBG("[%s] got.\r\n", name);
    }
    OsMutexUnLock(&g_msgManagerLock);
    return value;
}

u32 MsgGetLocalBinderName(const void *value, char *out, u32 outLen)
{
    if (out == NULL) {
        MSG_ERR("BinderName is null.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (g_msgManager == NULL) {
        MSG_ERR("g_msgManager not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (value == NULL) {
        return OS_MSG_ERR_PARAM;
    }
    u32 ret = OS_MSG_ERR_NO_TASK;
    OsMutexLock(&g_msgManagerLock);
    for (u32 i = 0; i < g_msgManagerCount; ++i) {
        if (g_msgManager[i].value == value) {
            if (strcpy_s(out, outLen, g_msgManager[i].name) != 0) {
                MSG_ERR("strcpy_s fail.\r\n");
                ret = OS_MSG_ERR_COPY;
            } else {
                MSG_DBG("find binder name [%s].\r\n", out);
                ret = OS_MSG_OK;
            }
            break;
        }
    }
    OsMutexUnLock(&g_msgManagerLock);
    return ret;
}

u32 MsgUpdateUidPidForLocalService(const char *name, u32 uid, u32 pid)
{
    if (g_msgManager == NULL) {
        MSG_ERR("g_msgManager not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (name == NULL) {
        return OS_MSG_ERR_PARAM;
    }
    OsMutexLock(&g_msgManagerLock);
    MsgLocalService *e = FindService(name);
    if (e != NULL) {
        e->uid = uid;
        e->pid = pid;
        MSG_DBG("add pid & uid success.\r\n");
    }
    OsMutexUnLock(&g_msgManagerLock);
    return e != NULL ? OS_MSG_OK : OS_MSG_ERR_NO_TASK;
}

u32 MsgCheckBinderPermission(u32 uid, u32 pid)
{
    if (g_msgManager == NULL) {
        MSG_ERR("g_msgManager not init.\r\n");
        return 0;
    }
    for (u32 i = 0; i < g_msgManagerCount; ++i) {
        if (!EntryFree(&g_msgManager[i]) && g_msgManager[i].uid == uid && g_msgManager[i].pid == pid) {
            return 1;
        }
    }
    return 0;
}

static u32 WriteFully(int fd, const char *text)
{
    size_t len = strlen(text);
    while (len > 0) {
        ssize_t w = write(fd, text, len);
        if (w <= 0) {
            return OS_MSG_ERR_COPY;
        }
        text += w;
        len -= (size_t)w;
    }
    return OS_MSG_OK;
}

u32 MsgDumpLocalRefNames(int fd)
{
    if (g_msgManager == NULL) {
        MSG_ERR("g_msgManager not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    u32 ret = WriteFully(fd, " --------------   localRefBinder   ---------------- \n");
    OsMutexLock(&g_msgManagerLock);
    for (u32 i = 0; i < g_msgManagerCount && ret == OS_MSG_OK && !EntryFree(&g_msgManager[i]); ++i) {
        char line[OS_MSG_NAME_LEN + 2];
        if (strcpy_s(line, sizeof(line), g_msgManager[i].name) != 0) {
            MSG_ERR("strcpy_s procName fail.\r\n");
            continue;
        }
        (void)strcat_s(line, sizeof(line), "\n");
        ret = WriteFully(fd, line);
    }
    OsMutexUnLock(&g_msgManagerLock);
    if (ret == OS_MSG_OK) {
        ret = WriteFully(fd, " ----------- local RefBinder end ------------- \n");
    }
    return ret;
}

static u32 (*g_packagePermission)(u32 a, u32 b) = NULL;

u32 MsgSetChckPackagePermissionHandle(u32 (*fn)(u32 a, u32 b))
{
    g_packagePermission = fn;
    return OS_MSG_OK;
}

u32 MsgCheckPackagePermission(u32 a, u32 b)
{
    u32 (*fn)(u32, u32) = g_packagePermission;
    return fn == NULL ? 1 : fn(a, b);
}

/* ---- transport helpers ---- */

u32 MsgGetBuffByHead(const void *head, u32 headLen, void **payload, u32 *len)
{
    if (head == NULL || payload == NULL || len == NULL) {
        MSG_ERR("MsgGetBuffByHead input invalid.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (headLen < MSG_HEAD_MIN_LEN) {
        MSG_ERR("headLen[%u] error.\r\n", headLen);
        return OS_MSG_ERR_PARAM;
    }
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    (void)memcpy_s(&block, sizeof(block), head, MSG_HEAD_MIN_LEN);
    MSG_DBG("msgId:%d, dataLen:%d, sendProc[%.16s][%.16s], recv[%.16s][%.16s].\r\n", (int)block.msgId,
            (int)block.dataLen, block.sendProcName, block.sendTaskName, block.recvProcName, block.recvTaskName);
    *payload = NULL;
    *len = 0;
    if (block.dataLen == 0 || (i32)block.dataLen < 0 || block.dataLen > OS_MSG_MAX_DATA_LEN) {
        return OS_MSG_OK;
    }
    *payload = SimpleMsgAllocBuffer(block.dataLen);
    if (*payload == NULL) {
        MSG_ERR("malloc %u error.\r\n", block.dataLen);
        return OS_MSG_ERR_NOMEM;
    }
    *len = block.dataLen;
    return OS_MSG_OK;
}

void MsgReleaseBuffByHead(const void *head, u32 headLen, void *payload, u32 len)
{
    (void)head;
    if (headLen < MSG_HEAD_MIN_LEN) {
        MSG_ERR("headLen[%u] error.\r\n", headLen);
        return;
    }
    SimpleMsgReleaseBuffer(payload, len);
}

u32 MsgAdpCheckMscSend(const TagMsgBlock *block)
{
    const char *relay = MsgGetBspProcName();
    int isRelay = relay[0] != '\0' && strcmp(MsgGetProcName(), relay) == 0;
    return (block != NULL && block->sendCpuId != block->recvCpuId && !isRelay) ? 1u : 0u;
}

u32 MsgAdpCheckIsSlice(const u8 *tail, u32 tailLen)
{
    if (tail == NULL || tailLen != 24) {
        MSG_ERR("tailLen[%u] error.\r\n", tailLen);
        return 0;
    }
    MSG_DBG("isSplit = %u.\r\n", (u32)tail[0]);
    return tail[0];
}
