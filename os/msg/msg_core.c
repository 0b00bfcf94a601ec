/*
 * Message system core: process instance and message server, the task
 * registry with its per-task ring queues and loops, sender stamping, the
 * route decision, asynchronous sending and payload buffers. Synchronous
 * requests live in msg_syn.c, subscriptions in msg_sub.c, the transport and
 * payload pool in msg_adp.c, own output and dumps in msg_dump.c.
 *
 * Lock order: the initialisation lock, then the registry lock, then one
 * task's queue mutex or response mutex. A task loop takes its queue mutex
 * alone and never the registry lock. The slow-handler list lock, the quit
 * mutex and the library-thread mutex are taken alone.
 */
#define _GNU_SOURCE /* sched_getaffinity */
#include <assert.h>
#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "msg_internal.h"
#include "os_mem.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

/* Every send takes the registry lock and reads the registry: the pointer,
 * read by all, must not share the lock's cache line, which the senders
 * trying for the lock keep writing. The lock is made once and lives as long
 * as the process: a sender that found the system initialised may take it
 * after an uninitialisation, and then finds no registry. */
OsMutex g_msgRegistryLock __attribute__((aligned(64)));
PQX_HashTable *g_msgRegistry __attribute__((aligned(64))) = NULL;

static pthread_mutex_t g_initLock = PTHREAD_MUTEX_INITIALIZER; /* serialises MsgInit and MsgUninit */
static u32 g_inited = 0;                  /* written under g_initLock, atomic */
/* The process name. Senders read it for every message without a lock, while
 * an initialisation on another thread may set it or an uninitialisation
 * clear it. So each name lives in 16 bytes of its own that are never
 * rewritten or freed, and the name in force is the pointer g_procNameCur,
 * published with release and read with acquire: whoever loaded it may read
 * the bytes behind it for as long as it likes. A name set again reuses its
 * storage, so the kept names are bounded by the distinct names set. */
typedef struct ProcNameEntry {
    struct ProcNameEntry *next;
    char name[OS_MSG_NAME_LEN];
} ProcNameEntry;
static const char g_noProcName[OS_MSG_NAME_LEN] = { 0 };
static const char *g_procNameCur = g_noProcName; /* atomic */
static pthread_mutex_t g_procNameMutex = PTHREAD_MUTEX_INITIALIZER;
static ProcNameEntry *g_procNames = NULL;        /* g_procNameMutex; every name set so far */

static u32 g_quit = 1;                    /* atomic; waited for under g_quitMutex */
static u32 g_serverStarted = 0;           /* atomic */
static u32 g_serverStopped = 0;           /* atomic; the server's join returns because of a stop */
/* Threads of the library that use its state while they run: the server
 * thread (it reads the transport's operations) and the broadcast task's
 * thread (it takes the registry lock). An uninitialisation waits for them
 * before it destroys that lock, so a new initialisation, which writes the
 * operations, comes after they left. */
static pthread_mutex_t g_libThreadMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_libThreadCond = PTHREAD_COND_INITIALIZER;
static u32 g_libThreads = 0; /* guarded by g_libThreadMutex */
static pthread_mutex_t g_quitMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_quitCond = PTHREAD_COND_INITIALIZER; /* with g_quitMutex */
static OsSem g_startSem;                  /* posted once by each server thread */
static u32 g_startSemReady = 0;           /* g_initLock */

/* Slow-handler records, newest first. */
typedef struct {
    char acTaskName[OS_MSG_NAME_LEN];
    char sendProcName[OS_MSG_NAME_LEN];
    char sendTaskName[OS_MSG_NAME_LEN];
    u32 msgId;
    u32 intervalTime;
} SlowHandlerRecord;
NUVI_STATIC_ASSERT(sizeof(SlowHandlerRecord) == 56, "slow-handler record is 56 bytes");

OsMutex g_slowLock;       /* recursive; made once, like the registry lock */
PQX_List g_slowList;      /* g_slowLock */
u32 g_slowListReady = 0;  /* g_slowLock */

static u32 LoadU32(const u32 *p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

static void StoreU32(u32 *p, u32 v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

/* The registry and queue locks are held for a few stores at a time: try for
 * a moment before sleeping, since a sleeping waiter costs a system call on
 * each side. Only a moment: on a busy machine the holder may have lost its
 * processor, and spinning then takes processor time from it. */
#define MSG_LOCK_SPIN 16

static void SpinLock(OsMutex *mutex)
{
    int pauses = 1;
    for (int i = 0; i < MSG_LOCK_SPIN; ++i) {
        if (OsMutexTryLock(mutex) == 0) {
            return;
        }
        NuviSpinPause(&pauses);
    }
    OsMutexLock(mutex);
}

#ifndef NDEBUG
static __thread u32 g_registryDepth = 0; /* this thread's nesting of the registry lock */
#endif

void MsgRegistryLock(void)
{
    SpinLock(&g_msgRegistryLock);
#ifndef NDEBUG
    g_registryDepth++;
#endif
}

void MsgRegistryUnlock(void)
{
#ifndef NDEBUG
    assert(g_registryDepth > 0);
    g_registryDepth--;
#endif
    OsMutexUnLock(&g_msgRegistryLock);
}

int MsgRegistryHeld(void)
{
#ifndef NDEBUG
    return g_registryDepth > 0;
#else
    return 1;
#endif
}

/* Non-zero when a 16-byte name field holds its terminator. */
static int NameFits(const char *name)
{
    return memchr(name, '\0', OS_MSG_NAME_LEN) != NULL;
}

/* Every name field of a block from outside must be terminated in its field. */
int MsgBlockNamesValid(const TagMsgBlock *block)
{
    return NameFits(block->sendProcName) && NameFits(block->sendTaskName) && NameFits(block->recvProcName) &&
           NameFits(block->recvTaskName);
}

u32 SimpleMsgCheckInit(void)
{
    return LoadU32(&g_inited);
}

/* The 16 bytes of the process name in force, all zero while none is set;
 * they stay as they are after the name changes. */
const char *MsgGetProcName(void)
{
    return __atomic_load_n(&g_procNameCur, __ATOMIC_ACQUIRE);
}

u32 MsgSetProcName(const char *procName)
{
    if (procName == NULL || strnlen(procName, OS_MSG_NAME_LEN) >= OS_MSG_NAME_LEN) {
        return OS_MSG_ERR_PARAM;
    }
    u32 ret = OS_MSG_OK;
    pthread_mutex_lock(&g_procNameMutex);
    ProcNameEntry *entry = g_procNames;
    while (entry != NULL && strncmp(entry->name, procName, OS_MSG_NAME_LEN) != 0) {
        entry = entry->next;
    }
    if (entry == NULL) {
        /* Kept for the life of the process: readers may still hold it. */
        entry = (ProcNameEntry *)calloc(1, sizeof(*entry));
        if (entry == NULL) {
            ret = OS_MSG_ERR_NOMEM;
        } else if (strcpy_s(entry->name, sizeof(entry->name), procName) != 0) {
            free(entry);
            entry = NULL;
            ret = OS_MSG_ERR_COPY;
        } else {
            entry->next = g_procNames;
            g_procNames = entry;
        }
    }
    if (entry != NULL) {
        __atomic_store_n(&g_procNameCur, entry->name, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&g_procNameMutex);
    return ret;
}

static void ClearProcName(void)
{
    __atomic_store_n(&g_procNameCur, g_noProcName, __ATOMIC_RELEASE);
}

/* ---- payload buffers ---- */

void *SimpleMsgAllocBuffer(u32 len)
{
    if (len == 0) {
        return NULL;
    }
    if (MsgMemPoolTakes(len)) {
        return MsgMemPoolAlloc(len);
    }
    return MsgHeapAlloc(len);
}

void SimpleMsgReleaseBuffer(void *buf, u32 len)
{
    if (buf == NULL) {
        return;
    }
    (void)memset_s(buf, len, 0, len);
    MsgPayloadFree(buf);
}

/* ---- message server ---- */

static void MsgNotifyQuit(void)
{
    StoreU32(&g_quit, 1);
    pthread_mutex_lock(&g_quitMutex);
    MSG_DBG("binder server[%s] quit.\r\n", MsgGetProcName());
    pthread_cond_broadcast(&g_quitCond);
    pthread_mutex_unlock(&g_quitMutex);
}

void MsgThreadStarting(void)
{
    pthread_mutex_lock(&g_libThreadMutex);
    g_libThreads++;
    pthread_mutex_unlock(&g_libThreadMutex);
}

void MsgThreadLeft(void)
{
    pthread_mutex_lock(&g_libThreadMutex);
    assert(g_libThreads > 0);
    g_libThreads--;
    if (g_libThreads == 0) {
        pthread_cond_broadcast(&g_libThreadCond);
    }
    pthread_mutex_unlock(&g_libThreadMutex);
}

#define MSG_THREAD_LEAVE_WAIT_US 100000u
#define MSG_THREAD_LEAVE_TRIES 50 /* about five seconds */

/* 1 once none of the library's threads runs; waits a bounded time. */
static int WaitLibThreadsGone(void)
{
    pthread_mutex_lock(&g_libThreadMutex);
    for (int i = 0; i < MSG_THREAD_LEAVE_TRIES && g_libThreads != 0; ++i) {
        (void)OsPthreadCondTimedWait(&g_libThreadCond, &g_libThreadMutex, MSG_THREAD_LEAVE_WAIT_US);
    }
    int gone = g_libThreads == 0;
    pthread_mutex_unlock(&g_libThreadMutex);
    return gone;
}

static void *MsgServerProc(void *arg)
{
    (void)arg;
    (void)OsPthreadDetach(OsPthreadSelf());
    char name[OS_MSG_NAME_LEN];
    (void)memcpy_s(name, sizeof(name), MsgGetProcName(), OS_MSG_NAME_LEN);
    if (PMsgStartServer(name) != 0) {
        MSG_ERR("start server[%s] error.\r\n", name);
        (void)OsSemPost(&g_startSem);
    } else {
        StoreU32(&g_quit, 0);
        StoreU32(&g_serverStarted, 1);
        (void)OsSemPost(&g_startSem);
        /* A join ended by MsgDestroyServer has been notified there. */
        if (PMsgJoinServer() == 0 && !LoadU32(&g_serverStopped)) {
            MsgNotifyQuit();
        }
    }
    MsgThreadLeft(); /* the last touch of the library's state */
    return NULL;
}

static u32 MsgCreateServer(const char *procName)
{
    if (!g_startSemReady) {
        if (OsSemInit(&g_startSem, 0, 0) != 0) {
            return OS_MSG_ERR_SEM;
        }
        g_startSemReady = 1;
    }
    u32 ret = MsgSetProcName(procName);
    if (ret != 0) {
        MSG_ERR("MsgSetProcName error. ret = %d\r\n", (int)ret);
        return ret;
    }
    StoreU32(&g_quit, 1);
    StoreU32(&g_serverStopped, 0);
    MsgThreadStarting();
    pthread_t thread;
    if (OsPthreadCreate(&thread, NULL, MsgServerProc, NULL) != 0) {
        MsgThreadLeft();
        MSG_ERR("thread create error.\r\n");
        return OS_MSG_ERR_THREAD;
    }
    int rc;
    do {
        rc = OsSemWait(&g_startSem);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        return (u32)rc;
    }
    return LoadU32(&g_quit) == 1 ? OS_MSG_ERR_SERVER : OS_MSG_OK;
}

u32 MsgDestroyServer(void)
{
    if (LoadU32(&g_serverStarted)) {
        StoreU32(&g_serverStopped, 1);
        (void)PMsgStopServer();
    }
    MsgNotifyQuit();
    return OS_MSG_OK;
}

u32 MsgWaitServer(void)
{
    u32 ret = OS_MSG_ERR_SERVER;
    pthread_mutex_lock(&g_quitMutex);
    while (LoadU32(&g_quit) == 0) {
        int rc = pthread_cond_wait(&g_quitCond, &g_quitMutex);
        if (rc != 0) {
            MSG_FATAL("thread cond wait error = %d.\r\n", rc);
            continue;
        }
        ret = OS_MSG_OK;
    }
    pthread_mutex_unlock(&g_quitMutex);
    /* The quit condition and start semaphore stay valid for other waiters. */
    return ret;
}

/* Waits (bounded) until the broadcast task's thread has registered it, so a
 * subscription sent right after initialisation finds its receiver. */
static void MsgWaitBroadcastTask(void)
{
    for (int i = 0; i < 2000; ++i) {
        MsgRegistryLock();
        SimpleMsgQueue *record = NULL;
        u32 ret = SimpleMsgGetQueue(OS_MSG_BRO_TASK_NAME, &record);
        MsgRegistryUnlock();
        if (ret == 0) {
            return;
        }
        (void)OsSleepMs(1);
    }
}

static pthread_once_t g_lockOnce = PTHREAD_ONCE_INIT;

static void MakeProcessLocks(void)
{
    (void)OsMutexInitRecursive(&g_msgRegistryLock);
    (void)OsMutexInitRecursive(&g_slowLock);
}

u32 MsgInit(const char *procName)
{
    (void)pthread_once(&g_lockOnce, MakeProcessLocks);
    pthread_mutex_lock(&g_initLock);
    if (g_inited) {
        MSG_INFO("already inited.\r\n");
        pthread_mutex_unlock(&g_initLock);
        return OS_MSG_OK;
    }
    /* The transport's operations are written below. */
    if (!WaitLibThreadsGone()) {
        pthread_mutex_unlock(&g_initLock);
        MSG_ERR("previous server thread still running.\r\n");
        return OS_MSG_ERR_SERVER;
    }
    StoreU32(&g_inited, 1);
    pthread_mutex_unlock(&g_initLock);

    static const MsgAdpDelivery delivery = { SimpleMsgPushBuffer, SimpleMsgPushRespBuffer };
    u32 ret = MsgAdpSetDelivery(&delivery);
    if (ret != OS_MSG_OK) {
        goto fail;
    }
    (void)PMsgRegAdpFunc();
    if (MsgInitLocalServiceManger(MSG_LOCAL_SERVICES) != 1) {
        ret = OS_MSG_ERR_NOMEM;
        goto fail;
    }
    ret = MsgCreateServer(procName);
    if (ret != 0) {
        goto fail;
    }
    ret = SimpleMsgCreateQueue();
    if (ret != 0) {
        goto fail;
    }
    ret = MsgCreateSubscribeTable(MSG_SUB_BUCKETS);
    if (ret != 0) {
        goto fail;
    }
    ret = PMsgInitClient();
    if (ret == 0) {
        ret = MsgMscInit(procName);
    }
    if (ret == 0) {
        ret = MsgCpuCfgInit();
    }
    if (ret != 0) {
        goto fail;
    }
    MsgWaitBroadcastTask();
    return OS_MSG_OK;
fail:
    MSG_ERR("msg init error ret=%d.\r\n", (int)ret);
    (void)MsgUninit();
    return ret;
}

u32 MsgUninit(void)
{
    pthread_mutex_lock(&g_initLock);
    if (g_inited) {
        (void)MsgMscUninit();
        ClearProcName();
        SimpleMsgDestroyQueue();
        MsgDestroySubscribeTable();
        StoreU32(&g_inited, 0);
        (void)PMsgUninitClient();
        (void)MsgDestroyServer();
        if (!WaitLibThreadsGone()) {
            MSG_ERR("server thread did not leave.\r\n");
        }
        StoreU32(&g_serverStarted, 0);
        /* The registry and slow-handler locks stay: senders may still be on
         * their way to them. */
    }
    pthread_mutex_unlock(&g_initLock);
    MsgDestroyLocalServiceManger();
    return OS_MSG_OK;
}

/* ---- registry ---- */

static void SlowRecordFree(void *p)
{
    OsMemFree(p);
}

u32 SimpleMsgCreateQueue(void)
{
    MsgRegistryLock();
    if (g_msgRegistry != NULL) {
        MsgRegistryUnlock();
        MSG_ERR("already create simpleQueue.\r\n");
        return OS_MSG_ERR_REG_EXIST;
    }
    g_msgRegistry = PQX_StrHashCreate(MSG_TASK_BUCKETS);
    if (g_msgRegistry == NULL) {
        MsgRegistryUnlock();
        MSG_FATAL("Hash Create error.\r\n");
        return OS_MSG_ERR_HASH;
    }
    MsgRegistryUnlock();
    OsMutexLock(&g_slowLock);
    static const PQX_DupFreeOps ops = { NULL, SlowRecordFree };
    (void)PQX_ListInit(&g_slowList, &ops);
    g_slowListReady = 1;
    OsMutexUnLock(&g_slowLock);
    return OS_MSG_OK;
}

void SimpleMsgDestroyQueue(void)
{
    MsgRegistryLock();
    while (g_msgRegistry != NULL && !PQX_HashEmpty(g_msgRegistry)) {
        PQX_HashIter it = PQX_HashIterBegin(g_msgRegistry);
        SimpleMsgQueue *record = (SimpleMsgQueue *)PQX_HashIterValue(it);
        char name[OS_MSG_NAME_LEN];
        (void)memcpy_s(name, sizeof(name), record->taskName, sizeof(record->taskName));
        while (SimpleMsgUnregTask(name) == OS_MSG_ERR_QUIT) {
            MSG_FATAL("thread[%s] cannot quit.\r\n", name);
        }
    }
    if (g_msgRegistry != NULL) {
        PQX_HashDestory(g_msgRegistry);
        g_msgRegistry = NULL;
    }
    MsgRegistryUnlock();
    OsMutexLock(&g_slowLock);
    if (g_slowListReady) {
        PQX_ListDeinit(&g_slowList);
        g_slowListReady = 0;
    }
    OsMutexUnLock(&g_slowLock);
}

u32 SimpleMsgGetQueue(const char *taskName, SimpleMsgQueue **record)
{
    assert(MsgRegistryHeld());
    if (taskName == NULL || record == NULL) {
        return OS_MSG_ERR_PARAM;
    }
    if (g_msgRegistry == NULL) {
        return OS_MSG_ERR_NOT_INIT;
    }
    uintptr_t value = 0;
    if (PQX_HashAt(g_msgRegistry, (uintptr_t)taskName, &value) != 0) {
        return OS_MSG_ERR_NO_TASK;
    }
    *record = (SimpleMsgQueue *)value;
    return OS_MSG_OK;
}

static void DestroyRecord(SimpleMsgQueue *record)
{
    (void)OsMutexDestroy(&record->queueMutex);
    (void)OsSemDestroy(&record->sem);
    (void)OsMutexDestroy(&record->respMutex);
    (void)OsPthreadCondDestroy(&record->respCond);
    OsMemFree(record);
}

static u32 InitRecord(SimpleMsgQueue *record, u32 depth, OsMsgHandler handler)
{
    record->state = 1;
    record->depth = depth == 0 ? OS_MSG_DEFAULT_DEPTH : depth;
    record->slots = (TagMsgBlock *)OsMemMallocSetNull(record->depth * (u32)sizeof(TagMsgBlock));
    if (record->slots == NULL) {
        MSG_ERR("apply memory fail!\r\n");
        return OS_MSG_ERR_NOMEM;
    }
    record->handler = handler;
    pthread_condattr_t attr;
    (void)OsPthreadCondInitAttr(&attr);
    (void)OsPthreadCondAttrSetClockMonotic(&attr);
    int rc = OsMutexInit(&record->queueMutex, NULL);
    rc |= OsSemInit(&record->sem, 0, 0);
    rc |= OsMutexInit(&record->respMutex, NULL);
    rc |= OsPthreadCondInit(&record->respCond, &attr);
    (void)OsPthreadCondAttrDestroy(&attr);
    if (rc != 0) {
        OsMemFree(record->slots);
        record->slots = NULL;
        return OS_MSG_ERR_NOMEM;
    }
    return OS_MSG_OK;
}

u32 SimpleMsgRegTask(const char *taskName, u32 depth, OsMsgHandler handler, u32 isTemporary)
{
    if (taskName == NULL || taskName[0] == '\0') {
        MSG_ERR("reg invalid param.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    u32 ret = SimpleMsgGetQueue(taskName, &record);
    if (ret == OS_MSG_OK) {
        MSG_INFO("reg[%s] already exist.\r\n", taskName);
        if (record->handler == NULL && handler != NULL && LoadU32(&record->state) == 1) {
            OsMutexLock(&record->queueMutex);
            record->handler = handler;
            OsMutexUnLock(&record->queueMutex);
            MSG_INFO("update func.\r\n");
            ret = OS_MSG_OK;
        } else {
            ret = OS_MSG_ERR_REG_EXIST;
        }
        MsgRegistryUnlock();
        return ret;
    }
    if (g_msgRegistry == NULL) {
        MsgRegistryUnlock();
        MSG_ERR("msg queue not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    record = (SimpleMsgQueue *)OsMemMallocSetNull((u32)sizeof(SimpleMsgQueue));
    if (record == NULL) {
        MsgRegistryUnlock();
        MSG_ERR("malloc failed.\r\n");
        return OS_MSG_ERR_NOMEM;
    }
    if (strcpy_s(record->taskName, sizeof(record->taskName), taskName) != 0) {
        MsgRegistryUnlock();
        OsMemFree(record);
        MSG_FATAL("memcpy_s error.\r\n");
        return OS_MSG_ERR_COPY;
    }
    record->isTemporary = isTemporary;
    ret = InitRecord(record, depth, handler);
    if (ret != OS_MSG_OK) {
        MsgRegistryUnlock();
        OsMemFree(record);
        return ret;
    }
    if (PQX_StrHashInsert(g_msgRegistry, record->taskName, (uintptr_t)record) != 0) {
        MsgRegistryUnlock();
        MSG_ERR("hash insert error.\r\n");
        OsMemFree(record->slots);
        DestroyRecord(record);
        return OS_MSG_ERR_HASH;
    }
    MSG_DBG("reg[%s] success.\r\n", taskName);
    MsgRegistryUnlock();
    return OS_MSG_OK;
}

/* The ring's indexes agree with its count; the caller holds queueMutex. */
static void AssertRing(const SimpleMsgQueue *record)
{
    assert(record->depth == 0 || (record->count <= record->depth && record->readIndex < record->depth &&
                                  record->writeIndex == (record->readIndex + record->count) % record->depth));
    (void)record;
}

/* Releases the payloads still queued, the slots, and stops the queue. */
static void ClearQueue(SimpleMsgQueue *record)
{
    assert(MsgRegistryHeld());
    OsMutexLock(&record->queueMutex);
    AssertRing(record);
    for (u32 i = 0, idx = record->readIndex; i < record->count; ++i, idx = (idx + 1) % record->depth) {
        TagMsgBlock *slot = &record->slots[idx];
        if (slot->data != NULL && slot->dataLen != 0) {
            SimpleMsgReleaseBuffer(slot->data, slot->dataLen);
        }
    }
    if (record->slots != NULL) {
        (void)memset_s(record->slots, (size_t)record->depth * sizeof(TagMsgBlock), 0,
                       (size_t)record->depth * sizeof(TagMsgBlock));
        OsMemFree(record->slots);
        record->slots = NULL;
    }
    StoreU32(&record->state, 0);
    record->handler = NULL;
    record->depth = 0;
    StoreU32(&record->count, 0);
    record->writeIndex = 0;
    record->readIndex = 0;
    OsMutexUnLock(&record->queueMutex);
    (void)OsSemPost(&record->sem);
}

/* The loop thread is recorded under the queue mutex, so it is read there. */
static int IsLoopThread(SimpleMsgQueue *record)
{
    OsMutexLock(&record->queueMutex);
    int mine = record->hasLoop && OsPthreadIsSelf(record->threadId);
    OsMutexUnLock(&record->queueMutex);
    return mine;
}

/* Waits up to about a second for the loop to leave. */
static void WaitLoopGone(SimpleMsgQueue *record)
{
    for (int i = 0; i < 100 && LoadU32(&record->hasLoop); ++i) {
        (void)OsSleepMs(10);
    }
}

u32 SimpleMsgUnregTask(const char *taskName)
{
    if (taskName == NULL || taskName[0] == '\0') {
        MSG_ERR("unreg invalid param.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    if (SimpleMsgGetQueue(taskName, &record) != OS_MSG_OK) {
        MsgRegistryUnlock();
        MSG_ERR("unreg[%s] not exist.\r\n", taskName);
        return OS_MSG_ERR_NO_TASK;
    }
    char name[OS_MSG_NAME_LEN];
    (void)memcpy_s(name, sizeof(name), record->taskName, sizeof(record->taskName));
    ClearQueue(record);
    SimpleMsgResetResp(record);
    if (IsLoopThread(record)) {
        /* Removed from its own handler: the loop frees the record on its way out. */
        OsMutexLock(&record->queueMutex);
        record->freeOnLoopExit = 1;
        OsMutexUnLock(&record->queueMutex);
        (void)PQX_StrHashErase(g_msgRegistry, name);
        MSG_DBG("unreg[%s] finish.\r\n", name);
        MsgRegistryUnlock();
        return OS_MSG_OK;
    }
    if (LoadU32(&record->hasLoop)) {
        MsgRegistryUnlock();
        for (u32 i = 0; i < MSG_QUIT_TRIES && LoadU32(&record->hasLoop); ++i) {
            (void)OsSemPost(&record->sem);
            MSG_ERR("[%s]try quit.\r\n", name);
            WaitLoopGone(record);
        }
        MsgRegistryLock();
        SimpleMsgQueue *again = NULL;
        if (SimpleMsgGetQueue(name, &again) != OS_MSG_OK || again != record) {
            /* Another removal finished it meanwhile. */
            MsgRegistryUnlock();
            return OS_MSG_OK;
        }
        if (LoadU32(&record->hasLoop)) {
            MSG_ERR("[%s]cannot quit.\r\n", name);
            MsgRegistryUnlock();
            return OS_MSG_ERR_QUIT;
        }
    }
    /* The loop's last touch of the record was under its queue mutex. */
    OsMutexLock(&record->queueMutex);
    OsMutexUnLock(&record->queueMutex);
    (void)PQX_StrHashErase(g_msgRegistry, name);
    DestroyRecord(record);
    MSG_DBG("unreg[%s] finish.\r\n", name);
    MsgRegistryUnlock();
    return OS_MSG_OK;
}

/* ---- task loop ---- */

/* The task whose loop runs on this thread, while it runs. */
static __thread SimpleMsgQueue *g_loopRecord = NULL;

/* Tries for a short while before sleeping, so that a message that follows
 * at once needs no post. The spin adapts to the loop's traffic: a loop that
 * was woken soon after it fell asleep spins about twice that long next time
 * (up to a cap), one that slept long shrinks back to the floor. A long spin
 * only pays when messages do come that soon; otherwise it takes processor
 * time from the senders when there are more threads than processors, and
 * under a steady stream the queue is seldom empty anyway. */
#define MSG_LOOP_SPIN_NS 5000L
#define MSG_LOOP_SPIN_MAX_NS 10000L
#define MSG_LOOP_SPIN_CHECK 8
#define MSG_LOOP_SPIN_PAUSES 16
#define MSG_LOOP_BATCH 64

/* Spin time of the loop on this thread. */
static __thread long g_loopSpinNs = MSG_LOOP_SPIN_NS;
/* Whether the loop on this thread spins on the processor: on a single
 * processor no sender runs while it spins, so there it yields instead,
 * which lets a ready sender queue more before the loop sleeps. */
static __thread int g_loopSpins = 1;

static int MoreThanOneProcessor(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) != 0 || CPU_COUNT(&set) > 1;
}

/* The loop slept for slept ns before a message woke it. */
static void AdaptLoopSpin(long slept)
{
    if (slept < MSG_LOOP_SPIN_MAX_NS) {
        long want = 2 * (g_loopSpinNs + slept);
        g_loopSpinNs = want > MSG_LOOP_SPIN_MAX_NS ? MSG_LOOP_SPIN_MAX_NS : want;
    } else {
        long less = g_loopSpinNs / 2;
        g_loopSpinNs = less < MSG_LOOP_SPIN_NS ? MSG_LOOP_SPIN_NS : less;
    }
}

/* Senders post the semaphore only when they find loopAwake clear, and set
 * it: the loop clears it under the queue mutex after finding the queue
 * empty, and then sleeps on the semaphore. Both sides test and change it
 * under that mutex, so every message queued while the loop sleeps or is
 * about to sleep comes with a post, and one post wakes it once. */

/* 1 when a message arrived within the spin time (the loop stays awake). */
static int SpinForMessage(SimpleMsgQueue *record)
{
    struct timespec start;
    (void)clock_gettime(CLOCK_MONOTONIC, &start);
    const long limit = g_loopSpinNs;
    for (int i = 1;; ++i) {
        if (LoadU32(&record->count) != 0 || LoadU32(&record->state) != 1) {
            return 1;
        }
        /* The count shares its cache line with what senders write: look
         * seldom enough that they keep it. */
        for (int k = 0; k < MSG_LOOP_SPIN_PAUSES; ++k) {
            CPU_RELAX();
        }
        if (i % MSG_LOOP_SPIN_CHECK == 0) {
            if (MsgElapsedNs(&start) > limit) {
                return 0;
            }
            /* With more ready threads than processors the sender may be
             * waiting for this very processor: let it run. With a processor
             * to spare the call comes straight back. */
            (void)sched_yield();
        }
    }
}

/* SpinForMessage on a single processor. */
static int YieldForMessage(SimpleMsgQueue *record)
{
    struct timespec start;
    (void)clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        (void)sched_yield();
        if (LoadU32(&record->count) != 0 || LoadU32(&record->state) != 1) {
            return 1;
        }
    } while (MsgElapsedNs(&start) <= g_loopSpinNs);
    return 0;
}

/* Slots and payloads were last written by the senders' processors: ask for
 * them a few messages ahead, so their transfers overlap. */
#define MSG_PREFETCH_AHEAD 4u

static void PrefetchSlot(const SimpleMsgQueue *record, u32 ahead)
{
    if (ahead < record->count) {
        const char *slot = (const char *)&record->slots[(record->readIndex + ahead) % record->depth];
        for (size_t off = 0; off < sizeof(TagMsgBlock); off += 64) {
            __builtin_prefetch(slot + off, 0);
        }
    }
}

/* The release zeroes the payload and writes its head in front of it. */
static void PrefetchPayload(const TagMsgBlock *block)
{
    if (block->data != NULL && block->dataLen != 0) {
        __builtin_prefetch((const char *)block->data - 16, 1);
        __builtin_prefetch(block->data, 1);
    }
}

static int SemWaitNoIntr(OsSem *sem)
{
    int rc;
    do {
        rc = OsSemWait(sem);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

/* Sleeps on the semaphore unless a message came in meanwhile. */
static int WaitMessage(SimpleMsgQueue *record)
{
    if (g_loopSpins ? SpinForMessage(record) : YieldForMessage(record)) {
        return 0;
    }
    SpinLock(&record->queueMutex);
    int sleep = record->count == 0;
    if (sleep) {
        record->loopAwake = 0;
    }
    OsMutexUnLock(&record->queueMutex);
    if (!sleep) {
        return 0;
    }
    struct timespec asleep;
    (void)clock_gettime(CLOCK_MONOTONIC, &asleep);
    int rc = SemWaitNoIntr(&record->sem);
    AdaptLoopSpin(MsgElapsedNs(&asleep));
    return rc;
}

static u32 RecordSlowHandler(const char *taskName, const TagMsgBlock *block, u32 interval)
{
    SlowHandlerRecord *rec = (SlowHandlerRecord *)OsMemMallocSetNull((u32)sizeof(SlowHandlerRecord));
    if (rec == NULL) {
        MSG_ERR("malloc failed.\r\n");
        return OS_MSG_ERR_NOMEM;
    }
    if (strcpy_s(rec->acTaskName, sizeof(rec->acTaskName), taskName) != 0 ||
        strncpy_s(rec->sendProcName, sizeof(rec->sendProcName), block->sendProcName, OS_MSG_NAME_LEN - 1) != 0 ||
        strncpy_s(rec->sendTaskName, sizeof(rec->sendTaskName), block->sendTaskName, OS_MSG_NAME_LEN - 1) != 0) {
        MSG_ERR("strcpy_s failed.\r\n");
        OsMemFree(rec);
        return OS_MSG_ERR_COPY;
    }
    rec->msgId = block->msgId;
    rec->intervalTime = interval;
    OsMutexLock(&g_slowLock);
    if (!g_slowListReady) {
        OsMutexUnLock(&g_slowLock);
        OsMemFree(rec);
        return OS_MSG_ERR_NOT_INIT;
    }
    if (PQX_ListSize(&g_slowList) > OS_MSG_SLOW_RECORD_MAX - 1) {
        PQX_ListPopBack(&g_slowList);
    }
    u32 ret = PQX_ListPushFront(&g_slowList, rec) == 0 ? OS_MSG_OK : OS_MSG_ERR_NOMEM;
    OsMutexUnLock(&g_slowLock);
    if (ret != OS_MSG_OK) {
        OsMemFree(rec);
    }
    return ret;
}

u32 SimpleTaskLoop(SimpleMsgQueue *record)
{
    if (record == NULL) {
        MSG_ERR("null simpleQueue!\r\n");
        return OS_MSG_ERR_PARAM;
    }
    /* The loop waits on its semaphore: holding the registry lock there would stop every sender. */
    assert(!MsgRegistryHeld());
    OsMutexLock(&record->queueMutex);
    record->threadId = OsPthreadSelf();
    StoreU32(&record->hasLoop, 1);
    u32 pending = record->loopAwake; /* a sender posted before the loop ran */
    record->loopAwake = 1;
    OsMutexUnLock(&record->queueMutex);
    SimpleMsgQueue *outerLoop = g_loopRecord;
    g_loopRecord = record;
    const int outerSpins = g_loopSpins;
    g_loopSpins = MoreThanOneProcessor();
    char name[OS_MSG_NAME_LEN];
    (void)memcpy_s(name, sizeof(name), record->taskName, sizeof(record->taskName));
    TagMsgBlock batch[MSG_LOOP_BATCH];

    while (LoadU32(&record->state) == 1) {
        int rc = pending ? SemWaitNoIntr(&record->sem) : WaitMessage(record);
        pending = 0;
        if (rc != 0) {
            MSG_ERR("pthread wait error[%d].\r\n", errno);
            return OS_MSG_ERR_SEM;
        }
        SpinLock(&record->queueMutex);
        if (record->count == 0) {
            OsMutexUnLock(&record->queueMutex);
            MSG_WARN("list empty.\r\n");
            continue;
        }
        /* Take what is queued, up to a batch, under one lock. */
        AssertRing(record);
        u32 taken = 0;
        while (taken < MSG_LOOP_BATCH && record->count > 0) {
            PrefetchSlot(record, MSG_PREFETCH_AHEAD);
            batch[taken++] = record->slots[record->readIndex];
            StoreU32(&record->count, record->count - 1);
            record->readIndex = (record->readIndex + 1) % record->depth;
        }
        if (record->count == 0) {
            /* An emptied ring starts again at its first slot, so the slots in
             * use stay those of the deepest backlog, not the whole ring. */
            record->readIndex = 0;
            record->writeIndex = 0;
        }
        record->loopAwake = 1;
        OsMsgHandler handler = record->handler;
        OsMutexUnLock(&record->queueMutex);
        /* One clock read per message: a handler's end is the next one's
         * start, so a handler's time also holds the release of the payload
         * before it, a matter of microseconds against the 3 s a slow one takes. */
        u32 start = handler != NULL ? OsGetSysRunTime() : 0;
        for (u32 i = 0; i < taken; ++i) {
            if (i + MSG_PREFETCH_AHEAD < taken) {
                PrefetchPayload(&batch[i + MSG_PREFETCH_AHEAD]);
            }
            TagMsgBlock *local = &batch[i];
            void *payload = local->data;
            u32 payloadLen = local->dataLen;
            if (handler != NULL && LoadU32(&record->state) == 1) {
                (void)handler(local);
                u32 end = OsGetSysRunTime();
                u32 interval = end - start;
                start = end;
                if (interval > OS_MSG_SLOW_HANDLER_MS && RecordSlowHandler(name, local, interval) != OS_MSG_OK) {
                    MSG_ERR("SetSimpleMsgTimeOut failed\r\n");
                }
            }
            /* The copy made at sending is released with its own length; a
             * handler that cleared data or dataLen has taken it over. */
            if (local->data != NULL && local->dataLen != 0 && payload != NULL && payloadLen != 0) {
                SimpleMsgReleaseBuffer(payload, payloadLen);
            }
        }
    }
    MSG_DBG("thread[%s] quit.\r\n", name);
    g_loopRecord = outerLoop;
    g_loopSpins = outerSpins;
    OsMutexLock(&record->queueMutex);
    int freeIt = record->freeOnLoopExit;
    StoreU32(&record->hasLoop, 0);
    OsMutexUnLock(&record->queueMutex);
    if (freeIt) {
        DestroyRecord(record);
    }
    return OS_MSG_OK;
}

u32 SimpleTaskRoutineByName(const char *taskName)
{
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    u32 ret = SimpleMsgGetQueue(taskName, &record);
    if (ret == OS_MSG_OK && LoadU32(&record->hasLoop)) {
        ret = OS_MSG_ERR_REG_EXIST; /* one loop per task */
    } else if (ret == OS_MSG_OK) {
        /* Claimed before the registry lock goes: an unregistration from now on
         * waits for this loop instead of freeing the record under it. */
        OsMutexLock(&record->queueMutex);
        record->threadId = OsPthreadSelf();
        StoreU32(&record->hasLoop, 1);
        OsMutexUnLock(&record->queueMutex);
    }
    MsgRegistryUnlock();
    if (ret != OS_MSG_OK) {
        MSG_FATAL("task[%s] not get queue.\r\n", taskName == NULL ? "" : taskName);
        return ret;
    }
    return SimpleTaskLoop(record);
}

/* ---- queueing and sending ---- */

u32 SimpleMsgPushBuffer(const char *taskName, const TagMsgBlock *block, void *payload, u32 len)
{
    MsgRegistryLock();
    SimpleMsgQueue *record = NULL;
    if (SimpleMsgGetQueue(taskName, &record) != OS_MSG_OK) {
        MsgRegistryUnlock();
        MSG_ERR("SimpleMsgGetQueue NULL[%.8s].\r\n", taskName);
        return OS_MSG_ERR_NO_TASK;
    }
    SpinLock(&record->queueMutex);
    AssertRing(record);
    if (record->state == 1 && record->count < record->depth) {
        TagMsgBlock *slot = &record->slots[record->writeIndex];
        *slot = *block;
        slot->dataLen = payload == NULL ? 0 : len;
        slot->data = payload;
        StoreU32(&record->count, record->count + 1);
        record->writeIndex = (record->writeIndex + 1) % record->depth;
        int wake = !record->loopAwake;
        record->loopAwake = 1;
        OsMutexUnLock(&record->queueMutex);
        if (wake) {
            (void)OsSemPost(&record->sem);
        }
        MsgRegistryUnlock();
        return OS_MSG_OK;
    }
    OsMutexUnLock(&record->queueMutex);
    MsgRegistryUnlock();
    MSG_ERR("simple msg full. recvPro=%.8s,recvTask=%s, sendPro=%s,sendTask=%s\r\n", block->recvProcName,
            block->recvTaskName, block->sendProcName, block->sendTaskName);
    return OS_MSG_ERR_FULL;
}

u32 SimpleMsgAsynSend(TagMsgBlock *block)
{
    void *copy = NULL;
    u32 len = 0;
    if (block->dataLen != 0 && block->data != NULL) {
        copy = SimpleMsgAllocBuffer(block->dataLen);
        if (copy == NULL) {
            MSG_ERR("alloc failed.\r\n");
            return OS_MSG_ERR_NOMEM;
        }
        len = block->dataLen;
        if (memcpy_s(copy, len, block->data, len) != 0) {
            MSG_ERR("memcpy error.\r\n");
        }
    }
    u32 ret = SimpleMsgPushBuffer(block->recvTaskName, block, copy, len);
    if (ret != OS_MSG_OK) {
        SimpleMsgReleaseBuffer(copy, len);
    }
    return ret;
}

/* "T" and the kernel thread id of the caller, formatted once per thread;
 * a forked child's thread has a new id, so the child forgets it. */
static __thread char g_threadTaskName[OS_MSG_NAME_LEN];

/* The process's user and process ids, stamped on every message: read when
 * the library loads, before any of its functions can run, and again in a
 * forked child, where only the forking thread runs. A system call per
 * message cost more than the rest of the stamp. */
static struct {
    u32 uid;
    u32 pid;
    u8 pad[56]; /* a cache line of their own, away from the locks senders write */
} g_ownIds __attribute__((aligned(64)));

static void ReadOwnIds(void)
{
    g_ownIds.uid = (u32)OsGetUId();
    g_ownIds.pid = (u32)OsGetPId();
}

u32 MsgOwnUid(void)
{
    return g_ownIds.uid;
}

u32 MsgOwnPid(void)
{
    return g_ownIds.pid;
}

static void AfterForkInChild(void)
{
    g_threadTaskName[0] = '\0';
    ReadOwnIds();
}

__attribute__((constructor)) static void RegisterForkHandler(void)
{
    ReadOwnIds();
    (void)pthread_atfork(NULL, NULL, AfterForkInChild);
}

static const char *ThreadTaskName(void)
{
    char *name = g_threadTaskName;
    if (name[0] == '\0' && snprintf_s(name, OS_MSG_NAME_LEN, OS_MSG_NAME_LEN - 1, "T%d", (int)OsGetTId()) < 0) {
        name[0] = '\0';
        return NULL;
    }
    return name;
}

/* The name of the task whose loop runs on the calling thread, or null. Its
 * record lives while the loop runs. */
static const char *OwnLoopTaskName(pthread_t thread)
{
    SimpleMsgQueue *record = g_loopRecord;
    if (record != NULL && LoadU32(&record->state) == 1 && pthread_equal(record->threadId, thread)) {
        return record->taskName;
    }
    return NULL;
}

u32 SimpleMsgGetTaskInfoByTid(pthread_t thread, char *out, u32 outLen)
{
    const char *tname = ThreadTaskName();
    if (out == NULL || tname == NULL) {
        return 1;
    }
    const char *own = OwnLoopTaskName(thread);
    if (own != NULL) {
        if (memcpy_s(out, outLen, own, OS_MSG_NAME_LEN) != 0) {
            MSG_ERR("memcpy error.\r\n");
        }
        return 1;
    }
    SimpleMsgQueue *record = NULL;
    const char *found = NULL;
    MsgRegistryLock();
    if (SimpleMsgGetQueue(tname, &record) == OS_MSG_OK && LoadU32(&record->state) == 1) {
        found = record->taskName;
    }
    if (memcpy_s(out, outLen, found != NULL ? found : tname, OS_MSG_NAME_LEN) != 0) {
        MSG_ERR("memcpy error.\r\n");
    }
    MsgRegistryUnlock();
    return found != NULL ? 1 : 0;
}

/* The sender name of the calling thread when whether it is a task does not
 * matter: a registry entry named "T<tid>" carries that very name, so the
 * text is the same with or without the registry lookup and its lock. */
static void StampThreadTaskName(char *out)
{
    const char *name = OwnLoopTaskName(OsPthreadSelf());
    if (name == NULL) {
        name = ThreadTaskName();
    }
    if (name != NULL && memcpy_s(out, OS_MSG_NAME_LEN, name, OS_MSG_NAME_LEN) != 0) {
        MSG_ERR("memcpy error.\r\n");
    }
}

static int IsStampKeeper(const char *procName)
{
    const char *relay = MsgGetBspProcName();
    return strcmp(procName, OS_MSG_BOOT_PROC_NAME) == 0 || strcmp(procName, OS_MSG_BRO_PROC_NAME) == 0 ||
           (relay[0] != '\0' && strcmp(procName, relay) == 0);
}

/* Stamps the sender. needFound: the caller wants to know whether the
 * sending thread is a task; otherwise the task name is taken without the
 * registry lookup, which gives the same text. */
static u32 StampSender(TagMsgBlock *block, int needFound)
{
    u32 real = 0;
    if (MsgCpuGetRealCpuID(block->recvCpuId, &real) == 0) {
        block->recvCpuId = real;
    } else {
        MSG_INFO("recvCpuId : %d , get real cpuId failed.\r\n", (int)block->recvCpuId);
    }
    /* One name for the whole stamp, whatever an initialisation does meanwhile. */
    const char *procName = MsgGetProcName();
    if (IsStampKeeper(procName)) {
        MSG_DBG("msg from %s not change send info.\r\n", procName);
        if (block->sendCpuId == 0) {
            block->sendCpuId = MsgGetLocalCpuID();
        }
        if (block->sendProcName[0] == '\0') {
            errno_t rc = memcpy_s(block->sendProcName, OS_MSG_NAME_LEN, procName, OS_MSG_NAME_LEN);
            if (rc != 0) {
                MSG_ERR("memcpy_s error[%d].\r\n", (int)rc);
            }
        }
        if (block->sendTaskName[0] == '\0') {
            StampThreadTaskName(block->sendTaskName);
        }
        return 1;
    }
    MSG_DBG("before name [%d][%d][%s][%s]\r\n", (int)block->uid, (int)block->pid, block->sendProcName,
            block->sendTaskName);
    u32 found = 1;
    if (memcpy_s(block->sendProcName, OS_MSG_NAME_LEN, procName, OS_MSG_NAME_LEN) != 0) {
        MSG_ERR("memcpy error.\r\n");
        return 0;
    }
    block->sendCpuId = MsgGetLocalCpuID();
    block->uid = MsgOwnUid();
    block->pid = MsgOwnPid();
    if (block->sendTaskName[0] == '\0') {
        if (needFound) {
            found = SimpleMsgGetTaskInfoByTid(OsPthreadSelf(), block->sendTaskName, OS_MSG_NAME_LEN);
        } else {
            StampThreadTaskName(block->sendTaskName);
        }
    }
    MSG_DBG("after name [%d][%d][%s][%s]\r\n", (int)block->uid, (int)block->pid, block->sendProcName,
            block->sendTaskName);
    return found;
}

u32 MsgForceSetSendName(TagMsgBlock *block)
{
    return StampSender(block, 1);
}

u32 MsgStampAsynSender(TagMsgBlock *block)
{
    return StampSender(block, 0);
}

u32 MsgGetInnerType(const TagMsgBlock *block, u32 useRecvProc)
{
    if (block->sendCpuId != block->recvCpuId) {
        const char *relay = MsgGetBspProcName();
        const char *name = useRecvProc ? block->recvProcName : block->sendProcName;
        if (relay[0] != '\0' && strcmp(MsgGetProcName(), relay) == 0 && strncmp(name, relay, OS_MSG_NAME_LEN) != 0) {
            return MSG_ROUTE_RELAY;
        }
        return MSG_ROUTE_OTHER_CPU;
    }
    if (strncmp(block->recvProcName, block->sendProcName, OS_MSG_NAME_LEN) != 0) {
        return MSG_ROUTE_OTHER_PROC;
    }
    if (strncmp(block->recvTaskName, block->sendTaskName, OS_MSG_NAME_LEN) == 0) {
        return MSG_ROUTE_SAME_TASK;
    }
    return MSG_ROUTE_SAME_PROC;
}

u32 MsgAsynSend(TagMsgBlock *block, u32 type)
{
    u32 route = MsgGetInnerType(block, 0);
    if (route != MSG_ROUTE_RELAY) {
        block->kind = OS_MSG_KIND_ASYN;
    }
    MSG_DBG("msg(type:%d inType:%d) Asyn send 0x%x [%d][%s][%s]->[%d][%s][%s].\r\n", (int)type, (int)route,
            block->msgId, (int)block->sendCpuId, block->sendProcName, block->sendTaskName, (int)block->recvCpuId,
            block->recvProcName, block->recvTaskName);
    if (route == MSG_ROUTE_SAME_PROC || route == MSG_ROUTE_SAME_TASK) {
        return SimpleMsgAsynSend(block);
    }
    return PMsgAsynSend(block, type, route == MSG_ROUTE_OTHER_CPU);
}

/* ---- public functions ---- */

u32 OsMsgInit(const char *procName)
{
    if (procName == NULL || procName[0] == '\0' || strnlen(procName, OS_MSG_NAME_LEN) >= OS_MSG_NAME_LEN) {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    return MsgInit(procName);
}

u32 OsMsgUninit(void)
{
    (void)MsgUninit();
    (void)OsMsgMemPoolUnInit();
    MsgSmallStockRelease();
    return OS_MSG_OK;
}

u32 OsMsgMain(void)
{
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return MsgWaitServer();
}

u32 OsMsgMainUntil(const u32 *stop)
{
    if (stop == NULL) {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    pthread_mutex_lock(&g_quitMutex);
    while (LoadU32(&g_quit) == 0 && LoadU32(stop) == 0) {
        int rc = pthread_cond_wait(&g_quitCond, &g_quitMutex);
        if (rc != 0) {
            MSG_FATAL("thread cond wait error = %d.\r\n", rc);
        }
    }
    u32 ret = LoadU32(stop) != 0 ? OS_MSG_OK : OS_MSG_ERR_SERVER;
    pthread_mutex_unlock(&g_quitMutex);
    return ret;
}

void OsMsgMainWake(void)
{
    pthread_mutex_lock(&g_quitMutex);
    pthread_cond_broadcast(&g_quitCond);
    pthread_mutex_unlock(&g_quitMutex);
}

u32 OsMsgDestroy(const char *procName)
{
    if (procName == NULL || procName[0] == '\0') {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    size_t n = strnlen(procName, OS_MSG_NAME_LEN);
    if (n < OS_MSG_NAME_LEN && memcmp(procName, MsgGetProcName(), n + 1) == 0) {
        MSG_DBG("destroy myself\r\n");
        return MsgDestroyServer();
    }
    MSG_ERR("no permission to execute msg destory!\r\n");
    return OS_MSG_ERR_COPY;
}

u32 OsMsgGetProcName(char *buf, u32 bufLen)
{
    if (buf == NULL) {
        MSG_ERR("input buff null.\r\n");
        return OS_MSG_ERR_PARAM;
    }
    const char *procName = MsgGetProcName();
    if (procName[0] == '\0') {
        MSG_ERR("proc name not set yet.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (memcpy_s(buf, bufLen, procName, OS_MSG_NAME_LEN) != 0) {
        MSG_ERR("memcpy error.\r\n");
        return OS_MSG_ERR_COPY;
    }
    return OS_MSG_OK;
}

u32 OsMsgRegTask(const char *taskName, u32 depth, OsMsgHandler handler)
{
    if (taskName == NULL || taskName[0] == '\0') {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg queue not init.\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return SimpleMsgRegTask(taskName, depth, handler, 0);
}

u32 OsMsgTaskRoutineByName(const char *taskName)
{
    if (taskName == NULL || taskName[0] == '\0') {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    return SimpleTaskRoutineByName(taskName);
}

u32 OsMsgUnregTask(const char *procName, u32 reserved, const char *taskName)
{
    (void)reserved;
    if (taskName == NULL || taskName[0] == '\0') {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    if (procName != NULL && strncmp(procName, MsgGetProcName(), OS_MSG_NAME_LEN) != 0) {
        MSG_ERR("no permission to execute unregtask!\r\n");
        return OS_MSG_ERR_COPY;
    }
    return SimpleMsgUnregTask(taskName);
}

u32 OsMsgAsynSend(TagMsgBlock *block)
{
    if (block == NULL || !MsgBlockNamesValid(block) || block->recvTaskName[0] == '\0') {
        MSG_ERR("invalid param\r\n");
        return OS_MSG_ERR_PARAM;
    }
    if (block->dataLen > OS_MSG_MAX_DATA_LEN) {
        MSG_ERR("invalid data size\r\n");
        return OS_MSG_ERR_OVERSIZE;
    }
    if (!SimpleMsgCheckInit()) {
        MSG_ERR("msg not init\r\n");
        return OS_MSG_ERR_NOT_INIT;
    }
    (void)MsgStampAsynSender(block);
    return MsgAsynSend(block, MSG_TYPE_ASYN);
}
