/*
 * Built-in PLog backend (id 1): checks level and type, fills the 544-byte
 * PlogRecord and sends it to the log server "omlog". Records of types 0..3
 * go one by one at once; named-log records are queued in a cache that is
 * flushed in batches of up to 400 (at 320 queued records, and every 3 s by
 * a thread of its own). A batch whose send fails is put back at the head of
 * the cache, so its records go with the next flush.
 *
 * Every service of the process shares this state and writes from its own
 * threads. Each shared value says what guards it: one of the locks below, or
 * atomic access (stores with release, loads with acquire). Lock order:
 * g_sendLock before g_queueLock; g_initLock is never held with either.
 */
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/time.h>

#include "log_client_internal.h"
#include "om_log_flush.h"
#include "nuvi_env.h"
#include "om_log_force.h"
#include "os_lock.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

/* Turns log calls into PlogRecords and hands them to the server by message. The table at the end
   exposes the operations; PLogClientInit registers the caller's module and starts the flush and
   storm threads. A record call checks its parameters, builds the record on its stack and passes it
   to SendLogInfoToServer, directly or through the storm filter, which sends it or, for a named
   log, copies it to the cache. Creating, saving and version queries wait for an answer through
   SynRequest. Named logs can be created only after PLogClientInit has set up the create lock. */
#define PLOG_CACHE_MAX_NODES 2500u
#define PLOG_CACHE_FLUSH_TRIGGER 319u /* a flush starts when the count is above this */
#define PLOG_FLUSH_PERIOD_MS 3000u
#define PLOG_FULL_WAIT_MIN_US 20u      /* first wait for room in a full server queue */
/* Doubling stops once a wait reaches this, so the waits run 20, 40, 80 and so on to 640, then stay
   at 1280. */
#define PLOG_FULL_WAIT_STEP_MAX_US 1000u
#define PLOG_FULL_WAIT_MAX_US 2000000u /* then the record is given up */
#define PLOG_MAX_LEVEL 4u
#define PLOG_PRINT_MAX_LEVEL 5u
#define PLOG_PRINT_TEXT_LEN 512u
#define PLOG_NAME_MIN_LEN 8u
#define PLOG_NAME_MAX_LEN 31u
#define PLOG_MAX_SIZE_MIN 128u
#define PLOG_MAX_SIZE_MAX 512u
#define PLOG_FILE_NUM_MIN 2u
#define PLOG_FILE_NUM_MAX 9u
#define PLOG_FILE_SIZE_MIN 524288u
#define PLOG_FILE_SIZE_MAX 10485760u

typedef struct LogNode {
    PlogRecord record;
    struct LogNode *next;
} LogNode;

/* Acquire and release pair up: a thread that reads g_creatLockReady as 1 also sees the lock that
   was set up before the store. */
#define LOAD(var) __atomic_load_n(&(var), __ATOMIC_ACQUIRE)
#define STORE(var, value) __atomic_store_n(&(var), (value), __ATOMIC_RELEASE)

/* Level thresholds: atomic. */
static u32 g_operLevel = 3;
static u32 g_sysLevel = 3;
static u32 g_debugLevel = 4;
static u32 g_moduleLevel = 4;
static u8 g_sysLevelSet;   /* atomic: set once, by compare-and-swap */
static u8 g_forcedApplied; /* atomic; set under g_forcedLock */
static OsMutex g_forcedLock = OS_MUTEX_INITIALIZER;
static u8 g_moduleId; /* atomic */
/* Ids the server gave at registration: the process's first (atomic, set once), and the calling thread's own. */
static u8 g_firstModuleId;
/* Services that register from different threads keep their own ids this way. 0 makes
   WriterModuleId fall back to g_firstModuleId. */
static __thread u8 t_moduleId;
static u32 g_printLevel; /* atomic */
/* Ids of records, read once instead of by a system call per record: the process id
 * (atomic; 0 until first read) and the calling thread's own. Both are forgotten in a
 * forked child, whose only thread is the one that forked. */
static u32 g_pid;
static __thread u32 t_tid;
static pthread_once_t g_forkWatch = PTHREAD_ONCE_INIT;

static LogNode *g_cacheHead;  /* guarded by g_queueLock */
/* Head and tail are NULL together. Inserting tests the tail and taking tests the head, so a path
   that empties the cache must clear both. */
static LogNode *g_cacheTail;  /* guarded by g_queueLock */
static u32 g_cacheCount;      /* guarded by g_queueLock */
static u32 g_cacheRefused;    /* guarded by g_queueLock: records refused by a full cache */
static OsMutex g_queueLock = OS_MUTEX_INITIALIZER;
static OsMutex g_sendLock = OS_MUTEX_INITIALIZER; /* held by one flush from its first take to its send */
static OsMutex g_initLock = OS_MUTEX_INITIALIZER;

static OsRwLock g_creatLock;       /* set up once under g_initLock, before g_creatLockReady */
static u8 g_creatLockReady;        /* atomic; stored under g_initLock */
static u8 g_flushThreadStarted;    /* guarded by g_initLock */
static u8 g_stormThreadStarted;    /* guarded by g_initLock */
static u8 g_batchSendFailing;      /* guarded by g_sendLock */

/* ---- console print ---- */

void PlogClientPrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    char text[PLOG_PRINT_TEXT_LEN];
    va_list ap;
    if (level > LOAD(g_printLevel) || format == NULL) {
        return;
    }
    va_start(ap, format);
    int rc = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, ap);
    va_end(ap);
    if (rc == -1) {
        printf("vsprintf_s fail\n");
        return;
    }
    /* Keeps what follows the last slash: src/om/a.c prints as a.c. A path without a slash prints
       whole, and a NULL file as an empty name. */
    const char *name = file != NULL ? strrchr(file, '/') : NULL;
    name = name != NULL ? name + 1 : (file != NULL ? file : "");
    printf("[%s:%u][%u][%s]\n", name, line, (unsigned)LOAD(g_moduleId), text);
}

void SetPrintfLevel(u32 level)
{
    u32 value = level > PLOG_PRINT_MAX_LEVEL ? PLOG_PRINT_MAX_LEVEL : level;
    STORE(g_printLevel, value);
    PLOG_PRINT(PLOG_PRINT_ALERT, "now test log output level:%u", value);
}

/* ---- process-wide values ---- */

void SetModuleID(u8 id)
{
    STORE(g_moduleId, id);
}

u8 GetModuleID(void)
{
    return LOAD(g_moduleId);
}

/* The first accepted call decides for the whole process and sets the module level too. Later calls
   with a valid level still return OK but change nothing, unlike the operation and debug setters,
   where the last call wins. */
u32 SetSysLogLevel(u32 level)
{
    if (level > PLOG_MAX_LEVEL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "NuviOmLogSetSysLogLevel(): NUVI_OM_LOG_INVALID_LOG_LEVEL");
        return NUVI_OM_LOG_INVALID_LOG_LEVEL;
    }
    u8 unset = 0;
    /* The exchange lets one thread alone through even when several call at once. A level out of
       range has returned above, so it does not use up the single chance. */
    if (__atomic_compare_exchange_n(&g_sysLevelSet, &unset, 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        STORE(g_sysLevel, level);
        STORE(g_moduleLevel, level);
    }
    return NUVI_OM_LOG_OK;
}

u32 SetOperLogLevel(u32 level)
{
    if (level > PLOG_MAX_LEVEL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "NuviOmLogSetOperLogLevel(): NUVI_OM_LOG_INVALID_LOG_LEVEL");
        return NUVI_OM_LOG_INVALID_LOG_LEVEL;
    }
    STORE(g_operLevel, level);
    return NUVI_OM_LOG_OK;
}

u32 SetDebugLogLevel(u32 level)
{
    if (level > PLOG_MAX_LEVEL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "NuviOmLogSetDebugLogLevel(): NUVI_OM_LOG_INVALID_LOG_LEVEL");
        return NUVI_OM_LOG_INVALID_LOG_LEVEL;
    }
    STORE(g_debugLevel, level);
    return NUVI_OM_LOG_OK;
}

u32 GetSysLogLevel(void)
{
    return LOAD(g_sysLevel);
}

u32 GetOperLogLevel(void)
{
    return LOAD(g_operLevel);
}

u32 GetDebugLogLevel(void)
{
    return LOAD(g_debugLevel);
}

u32 GetModuleLogLevel(void)
{
    return LOAD(g_moduleLevel);
}

/* Takes the forced level once; tried again before each record until it succeeds.
 * One thread at a time reads the properties, so they are applied once. */
static void ApplyForcedProperties(void)
{
    NuviOmLogForceProperties props;
    if (LOAD(g_forcedApplied) != 0) {
        return;
    }
    (void)OsMutexLock(&g_forcedLock);
    /* Tested again, as another thread may have applied the properties while this one waited for
       the lock. */
    if (LOAD(g_forcedApplied) != 0) {
        (void)OsMutexUnLock(&g_forcedLock);
        return;
    }
    u32 rc = NuviOmLogForceGetProperties(&props);
    if (rc == 0) {
        (void)SetSysLogLevel(props.logLevel);
        (void)SetOperLogLevel(props.logLevel);
        (void)SetDebugLogLevel(props.logLevel);
        /* Set last, so that a thread that skips the lock finds the levels already stored. */
        STORE(g_forcedApplied, 1);
    }
    (void)OsMutexUnLock(&g_forcedLock);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "send log fail:%u", rc);
    }
}

/* ---- record checks and filling ---- */

u32 CheckLogParam(u8 level, u16 type, const char *file, u8 fileLength)
{
    ApplyForcedProperties();
    if (type == NUVI_OM_LOG_TYPE_OPERATION && level > LOAD(g_operLevel)) {
        PLOG_PRINT(PLOG_PRINT_WARN, "oper log level err");
        return NUVI_OM_LOG_INVALID_LOG_LEVEL;
    }
    if (type == NUVI_OM_LOG_TYPE_SYSTEM && level > LOAD(g_sysLevel)) {
        PLOG_PRINT(PLOG_PRINT_WARN, "sys log level err");
        return NUVI_OM_LOG_INVALID_LOG_LEVEL;
    }
    if (type == NUVI_OM_LOG_TYPE_DEBUG && level > LOAD(g_debugLevel)) {
        PLOG_PRINT(PLOG_PRINT_WARN, "debug log level err");
        return NUVI_OM_LOG_INVALID_LOG_LEVEL;
    }
    if (file == NULL || fileLength == 0 || level > PLOG_MAX_LEVEL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "level or file err");
        return NUVI_OM_LOG_INVALID_FILE;
    }
    if (type > NUVI_OM_LOG_TYPE_DEBUG && type < NUVI_OM_LOG_NAMED_LOG_MIN_ID) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log type err");
        return NUVI_OM_LOG_INVALID_TYPE;
    }
    return NUVI_OM_LOG_OK;
}

/* Counterpart of CheckLogParam for named logs: the level is measured against g_moduleLevel, which
   only SetSysLogLevel changes. A record above it is dropped without a message. */
u32 CheckModuleLogParam(u8 level, u16 logId, const char *file, u8 fileLength)
{
    ApplyForcedProperties();
    if (file == NULL || fileLength == 0 || level > PLOG_MAX_LEVEL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "level or file err");
        return NUVI_OM_LOG_INVALID_FILE;
    }
    if (logId < NUVI_OM_LOG_NAMED_LOG_MIN_ID) {
        PLOG_PRINT(PLOG_PRINT_ERR, "module log type err");
        return NUVI_OM_LOG_INVALID_TYPE;
    }
    if (level > LOAD(g_moduleLevel)) {
        return NUVI_OM_LOG_INVALID_LOG_LEVEL;
    }
    return NUVI_OM_LOG_OK;
}

/* length is written only when a separator is found, so the caller must preset it. src/a.c gives
   a.c and 3; a.c comes back as it is, with length untouched. A backslash is looked for only when
   there is no slash. The result points into file and lives only as long as it does. */
const char *GetFileName(const char *file, u32 *length)
{
    if (file == NULL || length == NULL) {
        return NULL;
    }
    const char *cut = strrchr(file, '/');
    if (cut == NULL) {
        cut = strrchr(file, '\\');
    }
    if (cut == NULL) {
        return file;
    }
    *length = (u32)strlen(cut + 1);
    return cut + 1;
}

/* All services share this library: a record names the module that the writing thread registered,
 * else the first module of the process. An id set with SetModuleID goes first. */
static u8 WriterModuleId(void)
{
    u8 set = LOAD(g_moduleId);
    if (set != 0) {
        return set;
    }
    return t_moduleId != 0 ? t_moduleId : LOAD(g_firstModuleId);
}

static void ForgetIdsInChild(void)
{
    STORE(g_pid, 0);
    t_tid = 0;
}

/* Called through pthread_once, as each pthread_atfork call would add one more handler. */
static void WatchForks(void)
{
    (void)pthread_atfork(NULL, NULL, ForgetIdsInChild);
}

/* The fork handler is registered before the id is cached; in the other order a fork in between
   would leave the child with its parent's id. Two threads may both find 0, which only stores the
   same id twice. */
static u32 ProcessId(void)
{
    u32 pid = LOAD(g_pid);
    if (pid == 0) {
        (void)pthread_once(&g_forkWatch, WatchForks);
        pid = (u32)OsGetPId();
        STORE(g_pid, pid);
    }
    return pid;
}

static u32 ThreadId(void)
{
    if (t_tid == 0) {
        (void)pthread_once(&g_forkWatch, WatchForks);
        t_tid = (u32)OsGetTId();
    }
    return t_tid;
}

/* Fills everything but the text and its length: position, level, type, ids and time. It fails on
   an empty name, for instance a path that ends in a slash. */
u32 AddLogBaseInfo(PlogRecord *record, u8 level, u16 type, const char *file, u8 fileLength, u32 line)
{
    struct timeval tv = { 0, 0 };
    if (record == NULL || file == NULL) {
        return NUVI_OM_LOG_NULL_PTR;
    }
    /* Preset for GetFileName, which leaves it alone when file has no directory part. For a.c
       passed with a length of 4, strnlen then brings it to 3. */
    u32 length = fileLength;
    const char *name = GetFileName(file, &length);
    /* the caller's length may count the NUL; the name is never read past it */
    length = (u32)strnlen(name, length);
    if (length == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "strlen len err");
        PLOG_PRINT(PLOG_PRINT_ERR, "AddLogBaseInfo fail");
        return NUVI_OM_LOG_INVALID_FILE;
    }
    if (length > PLOG_FILE_NAME_LEN - 1) {
        length = PLOG_FILE_NAME_LEN - 1;
    }
    if (strncpy_s(record->fileName, sizeof(record->fileName), name, length) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "AddLogBaseInfo fail");
        return NUVI_OM_LOG_INVALID_FILE;
    }
    record->level = level;
    record->type = type;
    record->line = line;
    record->moduleId = WriterModuleId();
    (void)OsGetTimeOfDay(&tv, NULL);
    record->seconds = (u32)tv.tv_sec;
    record->microseconds = (u32)tv.tv_usec;
    record->pid = ProcessId();
    record->tid = ThreadId();
    return NUVI_OM_LOG_OK;
}

static int FillText(PlogRecord *record, const char *format, va_list ap, const char *failText)
{
    /* The interface layer hands over its formatted text as "%s": copied, not formatted again. */
    if (format != NULL && strcmp(format, "%s") == 0) {
        const char *text = va_arg(ap, const char *);
        /* Text longer than the field is cut here, whereas formatted text that vsnprintf_s answers
           with -1 loses the whole record. The limit on strnlen also leaves room for the NUL. */
        size_t n = text != NULL ? strnlen(text, sizeof(record->text) - 1) : 0;
        if (text == NULL || memcpy_s(record->text, sizeof(record->text), text, n) != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "%s", failText);
            return -1;
        }
        record->text[n] = '\0';
        record->textLength = (u16)n;
        return 0;
    }
    int n = vsnprintf_s(record->text, sizeof(record->text), sizeof(record->text) - 1, format, ap);
    if (n == -1) {
        PLOG_PRINT(PLOG_PRINT_ERR, "%s", failText);
        return -1;
    }
    record->textLength = (u16)n;
    return 0;
}

/* ---- messages ---- */

void FillSendMsgInfo(void *header, u32 msgId, void *payload, u32 length)
{
    TagMsgBlock *msg = (TagMsgBlock *)header;
    int rc;
    if (msg == NULL) {
        return;
    }
    (void)memset_s(msg, sizeof(*msg), 0, sizeof(*msg));
    msg->msgId = msgId;
    msg->data = payload;
    msg->dataLen = length;
    rc = strcpy_s(msg->recvProcName, sizeof(msg->recvProcName), PLOG_SERVER_PROC_NAME);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "msg->recvProcName strcpy_s failed %d", rc);
        return;
    }
    rc = strcpy_s(msg->recvTaskName, sizeof(msg->recvTaskName),
                  msgId == PLOG_MSG_REG_MODULE_NAME ? PLOG_SERVER_INIT_TASK_NAME : PLOG_SERVER_TASK_NAME);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "msg->recvTaskName strcpy_s failed %d", rc);
    }
}

/* Relies on the message ids of the plain types lying in a row from PLOG_MSG_RECORD_OPER: type 2
   gives that id plus 2. Named logs share one id, and 0 means the type has none. */
u32 GetRecordLogMsgId(u16 type)
{
    if (type <= NUVI_OM_LOG_TYPE_DEBUG) {
        return PLOG_MSG_RECORD_OPER + type;
    }
    if (type >= NUVI_OM_LOG_NAMED_LOG_MIN_ID) {
        return PLOG_MSG_RECORD_MODULE_LOG;
    }
    PLOG_PRINT(PLOG_PRINT_ERR, "err logType:%u", (unsigned)type);
    return 0;
}

/* ---- cache ---- */

u32 GetLogNodeCount(void)
{
    (void)OsMutexLock(&g_queueLock);
    u32 n = g_cacheCount;
    (void)OsMutexUnLock(&g_queueLock);
    return n;
}

/* Puts a detached chain of count nodes back in front of the cache. */
static void RequeueFront(LogNode *first, LogNode *last, u32 count)
{
    (void)OsMutexLock(&g_queueLock);
    /* The chain is older than anything still queued, so the front is its place and records keep
       their order. The node limit is not applied here: 400 requeued onto a full 2500 make 2900,
       and inserts are refused until the count drops below 2500. */
    last->next = g_cacheHead;
    g_cacheHead = first;
    if (g_cacheTail == NULL) {
        g_cacheTail = last;
    }
    g_cacheCount += count;
    (void)OsMutexUnLock(&g_queueLock);
}

static void FreeChain(LogNode *node)
{
    while (node != NULL) {
        LogNode *next = node->next;
        OsMemFree(node);
        node = next;
    }
}

/* Takes one batch off the cache, copies it into one message and sends it. g_sendLock is held
   throughout, so a second flush cannot send newer records while this one may still put its own
   back. g_queueLock is held only for the list work, so writers go on queueing during the send.
   Records beyond a batch wait: of 500 queued, 400 go and 100 stay. */
static u32 SendLogCacheToServer(void)
{
    u32 result = NUVI_OM_LOG_OK;
    (void)OsMutexLock(&g_sendLock);
    /* detach up to one batch from the head */
    (void)OsMutexLock(&g_queueLock);
    LogNode *first = g_cacheHead;
    LogNode *last = NULL;
    u32 taken = 0;
    if (first != NULL) {
        last = first;
        taken = 1;
        while (taken < PLOG_BATCH_RECORDS && last->next != NULL) {
            last = last->next;
            taken++;
        }
        g_cacheHead = last->next;
        if (g_cacheHead == NULL) {
            g_cacheTail = NULL;
        }
        /* Cuts the chain loose, so that the copy loop and FreeChain end at the batch and do not
           run into nodes still queued. */
        last->next = NULL;
        g_cacheCount -= taken;
    }
    (void)OsMutexUnLock(&g_queueLock);
    if (first == NULL) {
        (void)OsMutexUnLock(&g_sendLock);
        PLOG_PRINT(PLOG_PRINT_DEBUG, "log cache is empty");
        return NUVI_OM_LOG_ERR;
    }

    /* 400 records of 544 bytes are 217600 bytes, a lot to put on a writer's stack. */
    PlogRecordBatch *batch = (PlogRecordBatch *)OsMemMallocSetNull(sizeof(PlogRecordBatch));
    if (batch == NULL) {
        RequeueFront(first, last, taken);
        (void)OsMutexUnLock(&g_sendLock);
        PLOG_PRINT(PLOG_PRINT_ALERT, "SendLogCacheToServer OsMemMalloc err");
        return NUVI_OM_LOG_ERR;
    }
    u32 slot = 0;
    for (LogNode *n = first; n != NULL; n = n->next) {
        int rc = memcpy_s(&batch->records[slot], sizeof(PlogRecord), &n->record, sizeof(PlogRecord));
        if (rc != 0) {
            PLOG_PRINT(PLOG_PRINT_ALERT, "SendLogCacheToServer memcpy_s failed:%d", rc);
            /* Requeued before g_sendLock is released, so no other flush can slip in ahead of these
               older records. */
            RequeueFront(first, last, taken);
            (void)OsMutexUnLock(&g_sendLock);
            OsMemFree(batch);
            return NUVI_OM_LOG_ERR;
        }
        slot++;
    }
    /* The message has the full size of the batch however few records it holds; count says how many
       slots are filled. */
    batch->count = slot;

    TagMsgBlock msg;
    FillSendMsgInfo(&msg, PLOG_MSG_RECORD_MODULE_LOG, batch, (u32)sizeof(*batch));
    u32 rc = OsMsgAsynSend(&msg);
    if (rc != 0) {
        /* keep the records for the next flush instead of losing the batch */
        RequeueFront(first, last, taken);
        /* shown once per outage, so a missing server does not flood the console */
        PLOG_PRINT(g_batchSendFailing ? PLOG_PRINT_ERR : PLOG_PRINT_ALERT,
                   "OsMsgAsynSend fail:%d, %u records kept for the next flush", (int)rc, taken);
        g_batchSendFailing = 1;
        result = NUVI_OM_LOG_SEND_FAIL;
    } else {
        g_batchSendFailing = 0;
        FreeChain(first);
    }
    (void)OsMutexUnLock(&g_sendLock);
    OsMemFree(batch);
    return result;
}

/* On OK the cache owns the node; on an error the caller still does. A failed flush is therefore
   printed and not returned: the node is in the cache, or was already freed by another thread's
   flush, and an error would make SendLogToCaChe free it. */
static u32 InsertLogIntoQueue(LogNode *node)
{
    if (OsMutexLock(&g_queueLock) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "failed to lock log cache");
        return NUVI_OM_LOG_ERR;
    }
    if (g_cacheCount >= PLOG_CACHE_MAX_NODES) {
        g_cacheRefused++;
        u32 refused = g_cacheRefused;
        (void)OsMutexUnLock(&g_queueLock);
        /* One message for the first refusal and then one per 2500: at 1, 2500, 5000 and so on. */
        if (refused == 1 || refused % PLOG_CACHE_MAX_NODES == 0) {
            PLOG_PRINT(PLOG_PRINT_ALERT, "log cache full, %u named-log records dropped", refused);
        }
        return NUVI_OM_LOG_ERR;
    }
    node->next = NULL;
    if (g_cacheTail == NULL) {
        g_cacheHead = node;
    } else {
        g_cacheTail->next = node;
    }
    g_cacheTail = node;
    g_cacheCount++;
    /* Copied under the lock, as the flush below must run without g_queueLock: it takes g_sendLock
       first and then g_queueLock itself. */
    u32 count = g_cacheCount;
    (void)OsMutexUnLock(&g_queueLock);
    if (count > PLOG_CACHE_FLUSH_TRIGGER) {
        u32 rc = SendLogCacheToServer();
        if (rc != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "SendLogCacheToServer failed: %d", (int)rc);
        }
    }
    return NUVI_OM_LOG_OK;
}

/* Copies the record into a new node, so the caller keeps its own. When the copy fails, the insert
   is not tried; in both failure cases the node is still owned here and is freed. */
u32 SendLogToCaChe(const PlogRecord *record)
{
    if (record == NULL || record->level > PLOG_MAX_LEVEL) {
        return NUVI_OM_LOG_ERR;
    }
    LogNode *node = (LogNode *)OsMemMallocSetNull(sizeof(LogNode));
    if (node == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "SendLogToCache OsMemMalloc err\n");
        return NUVI_OM_LOG_ERR;
    }
    if (memcpy_s(&node->record, sizeof(node->record), record, sizeof(*record)) != 0 ||
        InsertLogIntoQueue(node) != 0) {
        OsMemFree(node);
        return NUVI_OM_LOG_ERR;
    }
    return NUVI_OM_LOG_OK;
}

/* Named-log records are only cached here, so OK for them means queued, not sent. The other types
   are sent in the calling thread, which may be held up for about 2 s while the server's queue is
   full. */
u32 SendLogInfoToServer(const PlogRecord *record)
{
    if (record == NULL) {
        return NUVI_OM_LOG_NULL_PTR;
    }
    u32 msgId = GetRecordLogMsgId(record->type);
    if (msgId == 0) {
        return NUVI_OM_LOG_INVALID_TYPE;
    }
    if (msgId == PLOG_MSG_RECORD_MODULE_LOG) {
        return SendLogToCaChe(record);
    }
    TagMsgBlock msg;
    FillSendMsgInfo(&msg, msgId, (void *)record, (u32)sizeof(*record));
    u32 rc = OsMsgAsynSend(&msg);
    /* A full server queue drains in moments: wait for room rather than lose the record. */
    for (u32 waitUs = PLOG_FULL_WAIT_MIN_US, waited = 0; rc == OS_MSG_ERR_FULL && waited < PLOG_FULL_WAIT_MAX_US;
         waited += waitUs, waitUs = waitUs < PLOG_FULL_WAIT_STEP_MAX_US ? waitUs * 2u : waitUs) {
        (void)usleep(waitUs);
        FillSendMsgInfo(&msg, msgId, (void *)record, (u32)sizeof(*record));
        rc = OsMsgAsynSend(&msg);
    }
    /* Reached with OS_MSG_ERR_FULL after the waits are used up, or as soon as a send gives another
       error, which is not retried. */
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OsMsgAsynSend fail:%d", (int)rc);
        return NUVI_OM_LOG_SEND_FAIL;
    }
    return NUVI_OM_LOG_OK;
}

/* The flush period: the environment's when it names one in range. */
static u32 FlushPeriodMs(void)
{
    const char *text = getenv(NUVI_OM_LOG_FLUSH_MS_ENV);
    u32 ms = PLOG_FLUSH_PERIOD_MS;
    /* An unset or empty variable leaves the 3000 ms default without a message; text that cannot be
       used is reported. */
    if (text != NULL && text[0] != '\0' && !NuviParsePeriodMs(text, PLOG_FLUSH_PERIOD_MS, &ms)) {
        PLOG_PRINT(PLOG_PRINT_ERR, "%s=%s ignored", NUVI_OM_LOG_FLUSH_MS_ENV, text);
    }
    return ms;
}

/* Sends the records that would otherwise wait for the cache to reach 320, at most one batch per
   wake-up. The period is read once at the start, so a later change of the environment has no
   effect. */
static void *SendCacheLogThread(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName("PlogCacheSend");
    const u32 periodMs = FlushPeriodMs();
    for (;;) {
        (void)OsSleepMs(periodMs);
        /* Skips the flush, as SendLogCacheToServer reports an empty cache as an error, which would
           be printed at each period. */
        if (GetLogNodeCount() == 0) {
            continue;
        }
        u32 rc = SendLogCacheToServer();
        if (rc != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "SendLogCacheToServer failed: %d", (int)rc);
        }
    }
    return NULL;
}

/* ---- backend operations ---- */

/* Fills a zeroed record with the base fields and the formatted text; 0, or
 * non-zero when the record is to be dropped. */
static int BuildRecord(PlogRecord *record, u8 level, u16 type, const char *file, u8 fileLength, u32 line,
                       const char *format, va_list ap, const char *failText)
{
    (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
    if (AddLogBaseInfo(record, level, type, file, fileLength, line) != 0) {
        return -1;
    }
    return FillText(record, format, ap, failText);
}

/* Plain types and named-log types both pass CheckLogParam; the type then decides the way in
   SendLogInfoToServer. The checks come before the formatting, so a filtered record is never
   formatted. */
static void PLogGeneralLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format,
                                 ...)
{
    PlogRecord record;
    va_list ap;
    if (CheckLogParam(level, type, file, fileLength) != 0) {
        return;
    }
    va_start(ap, format);
    int rc = BuildRecord(&record, level, type, file, fileLength, line, format, ap, "vsnprintf_s failed");
    va_end(ap);
    if (rc != 0) {
        return;
    }
    u32 sent = SendLogInfoToServer(&record);
    if (sent != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "send log fail:%u", sent);
    }
}

static void PLogModuleLogRecord(u8 level, u16 logId, const char *file, u8 fileLength, u32 line, const char *format,
                                ...)
{
    PlogRecord record;
    va_list ap;
    if (CheckModuleLogParam(level, logId, file, fileLength) != 0) {
        return;
    }
    va_start(ap, format);
    int rc = BuildRecord(&record, level, logId, file, fileLength, line, format, ap, "vsnprintf_s fail");
    va_end(ap);
    if (rc != 0) {
        return;
    }
    /* Replaces the module id that BuildRecord filled in, so it must come after it. The low byte of
       logId + 1 is kept: 300 gives 301, hence 45, and 255 gives 0. */
    record.moduleId = (u8)((logId + 1u) & 0xffu);
    u32 sent = SendLogInfoToServer(&record);
    if (sent != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "send log fail:%u", sent);
    }
}

/* Only debug records go through the storm filter, which sends them itself through
   SendLogInfoToServer. ret is 0 for a held-back record too, so holding back is not reported as an
   error. */
static void PLogStormLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format,
                               ...)
{
    PlogRecord record;
    va_list ap;
    if (CheckLogParam(level, type, file, fileLength) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log para err");
        return;
    }
    if (type != NUVI_OM_LOG_TYPE_DEBUG) {
        PLOG_PRINT(PLOG_PRINT_ERR, "not debug log");
        return;
    }
    va_start(ap, format);
    int rc = BuildRecord(&record, level, type, file, fileLength, line, format, ap, "vsnprintf_s failed");
    va_end(ap);
    if (rc != 0) {
        return;
    }
    u32 ret = StormLogOutputf(&record);
    if (ret != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log fail, ret = 0x%x", ret);
    }
}

/* Sends a synchronous request; on 0 *answer holds the response block. */
static u32 SynRequest(u32 msgId, void *payload, u32 length, TagMsgBlock **answer)
{
    TagMsgBlock msg;
    FillSendMsgInfo(&msg, msgId, payload, length);
    *answer = NULL;
    u32 rc = OsMsgSynSend(&msg, answer, PLOG_SYN_TIMEOUT_MS);
    /* A send that succeeds without a response block counts as a failure, so callers may use
       *answer unchecked after a 0 and must then free it with OsMsgSynRespFree. Its data may still
       be NULL or short. */
    if (rc != 0 || *answer == NULL) {
        *answer = NULL;
        return rc != 0 ? rc : NUVI_OM_LOG_SEND_FAIL;
    }
    return 0;
}

/* Caller holds g_initLock, which guards *started. */
static u32 StartThreadOnce(u8 *started, OsThreadEntry entry, const char *what)
{
    pthread_t thread;
    if (*started != 0) {
        return 0;
    }
    int rc = OsPthreadCreate(&thread, NULL, entry, NULL);
    /* The flag stays 0 after a failure, so the next PLogClientInit tries again. */
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ALERT, "[OsPthreadCreate]reg %s failed:%#x!", what, (unsigned)rc);
        return (u32)rc;
    }
    (void)OsPthreadDetach(thread);
    *started = 1;
    return 0;
}

/* Registers one service with the server; several may call it. The name needs 1 to 31 characters,
   and length must equal its real length without the NUL. The lock for creating logs is set up
   before the request, so it stays ready even when the registration fails. */
static u32 PLogClientInit(const char *name, u32 length)
{
    char payload[PLOG_MODULE_NAME_LEN];
    TagMsgBlock *answer = NULL;
    size_t nameLen = name != NULL ? strnlen(name, PLOG_MODULE_NAME_LEN) : 0;
    if (name == NULL || nameLen == 0 || nameLen > PLOG_NAME_MAX_LEN || nameLen != length) {
        PLOG_PRINT(PLOG_PRINT_ALERT, "PLogClientInit para err");
        return NUVI_OM_LOG_INVALID_NAME;
    }
    (void)OsMutexLock(&g_initLock);
    if (LOAD(g_creatLockReady) == 0) {
        if (OsRwLockInit(&g_creatLock, NULL) != 0) {
            (void)OsMutexUnLock(&g_initLock);
            PLOG_PRINT(PLOG_PRINT_ALERT, "g_creatLock Mutex init error!");
            return NUVI_OM_LOG_ERR;
        }
        STORE(g_creatLockReady, 1);
    }
    (void)OsMutexUnLock(&g_initLock);

    if (strcpy_s(payload, sizeof(payload), name) != 0) {
        return NUVI_OM_LOG_INVALID_NAME;
    }
    /* g_initLock is not held here, so a slow answer does not block other services. The NUL is sent
       along: a name of 5 characters makes 6 bytes. */
    u32 rc = SynRequest(PLOG_MSG_REG_MODULE_NAME, payload, (u32)nameLen + 1, &answer);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ALERT, "[OsPthreadCreate]reg OsMsgSynSend failed:%#x!", rc);
        return NUVI_OM_LOG_SEND_FAIL;
    }
    /* Length and id are copied out first, because the answer is freed before they are used. */
    u32 answerLen = answer->dataLen;
    u8 id = (answerLen >= 1u && answer->data != NULL) ? *(const u8 *)answer->data : 0;
    (void)OsMsgSynRespFree(answer);
    if (answerLen == 0) {
        return NUVI_OM_LOG_ANSWER_SHORT;
    }
    /* Valid for this thread only. Threads that never call this get the id in g_firstModuleId,
       which the first non-zero id takes below and no later one replaces. */
    t_moduleId = id;
    u8 none = 0;
    (void)__atomic_compare_exchange_n(&g_firstModuleId, &none, id, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);

    (void)OsMutexLock(&g_initLock);
    (void)StartThreadOnce(&g_flushThreadStarted, SendCacheLogThread, "g_sendCacheLogToServer");
    u32 storm = StormLogInit();
    if (storm != 0) {
        (void)OsMutexUnLock(&g_initLock);
        PLOG_PRINT(PLOG_PRINT_ALERT, "init storm log fail:%u", storm);
        return NUVI_OM_LOG_ERR;
    }
    (void)StartThreadOnce(&g_stormThreadStarted, StormLogCheckThread, "g_stormLogHandler");
    (void)OsMutexUnLock(&g_initLock);
    return NUVI_OM_LOG_OK;
}

/* Leaves the threads, the cache and the registered ids as they are; other services in the process
   go on using them. */
static void PLogClientUnInit(void)
{
}

static int IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/* Accepts a name of 8 to 31 characters with one dot, right before the ending log, and letters,
   digits or underscores ahead of it. alarm.log passes: 9 characters, dot at 5. my.app.log fails,
   as the scan stops at the first dot, 2, where 6 is needed. The numeric limits are inclusive. */
u32 CheckCreateLogPara(const PlogNamedLogConfig *config)
{
    /* The last byte must be the NUL, which lets the later string calls stay inside logName. */
    if (config == NULL || config->logName[sizeof(config->logName) - 1] != '\0') {
        PLOG_PRINT(PLOG_PRINT_ERR, "config null or logName err");
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    if (config->maxRecordLength < PLOG_MAX_SIZE_MIN || config->maxRecordLength > PLOG_MAX_SIZE_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "max size err, logMaxSize = %d", (int)config->maxRecordLength);
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    if (config->fileNum < PLOG_FILE_NUM_MIN || config->fileNum > PLOG_FILE_NUM_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "file num err, fileNum = %d", (int)config->fileNum);
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    if (config->fileSize < PLOG_FILE_SIZE_MIN || config->fileSize > PLOG_FILE_SIZE_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "file size err, fileSize = %d", (int)config->fileSize);
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    size_t len = strnlen(config->logName, sizeof(config->logName));
    if (len < PLOG_NAME_MIN_LEN || len > PLOG_NAME_MAX_LEN) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log name err");
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    size_t dot = 0;
    while (dot < len && config->logName[dot] != '.') {
        if (!IsNameChar(config->logName[dot])) {
            PLOG_PRINT(PLOG_PRINT_ERR, "log name have ill char");
            return NUVI_OM_LOG_INVALID_CREATE_PARA;
        }
        dot++;
    }
    /* len is at least 8 here, so len - 4 cannot wrap. dot equal to len means there was no dot at
       all. */
    if (dot == len || dot != len - 4) {
        PLOG_PRINT(PLOG_PRINT_ERR, "suffix too long");
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    if (strcmp(&config->logName[dot + 1], "log") != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "err suffix");
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    return NUVI_OM_LOG_OK;
}

/* Writes *logId only on success. The write lock on g_creatLock lets one creation at a time run
   through the request and its answer. */
static u32 PLogCreateLog(const PlogNamedLogConfig *config, u16 *logId)
{
    PlogNamedLogConfig payload;
    TagMsgBlock *answer = NULL;
    u32 result;
    if (CheckCreateLogPara(config) != 0) {
        return NUVI_OM_LOG_INVALID_CREATE_PARA;
    }
    if (logId == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "PLogCreateLog fail. id null");
        return NUVI_OM_LOG_ERR;
    }
    /* Until PLogClientInit has set up g_creatLock, taking it would be undefined, so the call fails
       first. */
    if (LOAD(g_creatLockReady) == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "sent create log msg failed, ret = %d", (int)NUVI_OM_LOG_SEND_FAIL);
        return NUVI_OM_LOG_SEND_FAIL;
    }
    (void)memcpy_s(&payload, sizeof(payload), config, sizeof(*config));
    (void)OsRwLockWrLock(&g_creatLock);
    u32 rc = SynRequest(PLOG_MSG_CREATE_LOG, &payload, (u32)sizeof(payload), &answer);
    if (rc != 0) {
        result = NUVI_OM_LOG_SEND_FAIL;
    } else if (answer->dataLen < sizeof(u16) || answer->data == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "recv msg len err:%u", answer->dataLen);
        result = NUVI_OM_LOG_ANSWER_SHORT;
    } else {
        u16 id;
        (void)memcpy_s(&id, sizeof(id), answer->data, sizeof(id));
        /* An id below the named-log range would later be taken for a plain or invalid type, so it
           is not passed on. */
        if (id < NUVI_OM_LOG_NAMED_LOG_MIN_ID) {
            PLOG_PRINT(PLOG_PRINT_ERR, "log id err:%u", (unsigned)id);
            result = NUVI_OM_LOG_INVALID_LOG_ID;
        } else {
            *logId = id;
            PLOG_PRINT(PLOG_PRINT_INFO, "create module log [name:id][%s:%d]", config->logName, (int)id);
            result = NUVI_OM_LOG_OK;
        }
    }
    if (answer != NULL) {
        (void)OsMsgSynRespFree(answer);
    }
    (void)OsRwLockUnLock(&g_creatLock);
    if (result != NUVI_OM_LOG_OK) {
        PLOG_PRINT(PLOG_PRINT_ALERT, "sent create log msg failed, ret = %d", (int)result);
    }
    return result;
}

static u32 PLogSaveCreateLog(u16 logId)
{
    TagMsgBlock *answer = NULL;
    u16 payload = logId;
    /* 0 goes through to the server, as do the ids from the named-log range; only those between are
       refused. */
    if (logId >= 1 && logId < NUVI_OM_LOG_NAMED_LOG_MIN_ID) {
        PLOG_PRINT(PLOG_PRINT_ERR, "save logid err:%u", (unsigned)logId);
        return NUVI_OM_LOG_INVALID_LOG_ID;
    }
    u32 rc = SynRequest(PLOG_MSG_SAVE_BY_ID, &payload, (u32)sizeof(payload), &answer);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OsMsgSynSend fail:%x", rc);
        return NUVI_OM_LOG_SEND_FAIL;
    }
    u32 len = answer->dataLen;
    (void)OsMsgSynRespFree(answer);
    if (len == 0) {
        return NUVI_OM_LOG_INVALID_LOG_ID;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "save logid:%u to file success", (unsigned)logId);
    return NUVI_OM_LOG_OK;
}

/* Asks the server to save; records still in this process's cache are not flushed first. An empty
   answer counts as failure. */
static u32 PLogCacheToFile(void)
{
    TagMsgBlock *answer = NULL;
    u32 rc = SynRequest(PLOG_MSG_SAVE_LOG, NULL, 0, &answer);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OsMsgSynSend fail:%d", (int)rc);
        return NUVI_OM_LOG_SEND_FAIL;
    }
    u32 len = answer->dataLen;
    (void)OsMsgSynRespFree(answer);
    if (len == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "save log fail");
        return NUVI_OM_LOG_SAVE_FAIL;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "save log success");
    return NUVI_OM_LOG_OK;
}

static u32 PLogGetVersion(char *buffer, u32 size)
{
    TagMsgBlock *answer = NULL;
    u32 result;
    if (buffer == NULL || size == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "null resultBuf or bufLen = 0, err.");
        return NUVI_OM_LOG_NULL_PTR;
    }
    u32 rc = SynRequest(PLOG_MSG_GET_VERSION, NULL, 0, &answer);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OsMsgSynSend fail:%x", rc);
        return NUVI_OM_LOG_SEND_FAIL;
    }
    u32 n = answer->dataLen;
    /* The answer need not end in a NUL, so one byte more than its length is needed: 5 bytes of
       version ask for a buffer of 6. A smaller buffer gets an error rather than a cut version. */
    if (n > 0 && answer->data != NULL && size >= n + 1) {
        result = strncpy_s(buffer, size, (const char *)answer->data, n) == 0 ? NUVI_OM_LOG_OK : NUVI_OM_LOG_ERR;
        if (result == NUVI_OM_LOG_OK) {
            PLOG_PRINT(PLOG_PRINT_INFO, "log version:%s", buffer);
        }
    } else {
        PLOG_PRINT(PLOG_PRINT_ERR, "query log version fail");
        result = NUVI_OM_LOG_VERSION_ERR;
    }
    (void)OsMsgSynRespFree(answer);
    return result;
}

/* This stub and the four after it differ only in their parameters, one for each signature that the
   table needs. */
static u32 NotSupported(void)
{
    return NUVI_OM_LOG_NOT_SUPPORT;
}

static u32 NotSupportedU32(u32 value)
{
    (void)value;
    return NUVI_OM_LOG_NOT_SUPPORT;
}

static u32 NotSupportedBuf(char *buffer, u32 size)
{
    (void)buffer, (void)size;
    return NUVI_OM_LOG_NOT_SUPPORT;
}

static u32 NotSupportedPtr(u32 *value)
{
    (void)value;
    return NUVI_OM_LOG_NOT_SUPPORT;
}

static u32 NotSupportedList(PlogModuleList *list)
{
    (void)list;
    return NUVI_OM_LOG_NOT_SUPPORT;
}

/* The level setters in this table are stubs: SetSysLogLevel, SetOperLogLevel and SetDebugLogLevel
   above work when called directly, while the members of the same names answer
   NUVI_OM_LOG_NOT_SUPPORT. */
const LogFactory g_pLogFactory = {
    .id = PLOG_FACTORY_ID,
    .ClientInit = PLogClientInit,
    .ClientUnInit = PLogClientUnInit,
    .GetVersion = PLogGetVersion,
    .GeneralLogRecord = PLogGeneralLogRecord,
    .StormLogRecord = PLogStormLogRecord,
    .ModuleLogRecord = PLogModuleLogRecord,
    .CreateLog = PLogCreateLog,
    .Query = NotSupported,
    .SetSysLogLevel = NotSupportedU32,
    .SetOperLogLevel = NotSupportedU32,
    .SetDebugLogLevel = NotSupportedU32,
    .CacheToFile = PLogCacheToFile,
    .GetDump = NotSupportedBuf,
    .DelAllLog = NotSupported,
    .SaveCreateLog = PLogSaveCreateLog,
    .DelCreateLog = NotSupported,
    .SetPrintfLevel = NotSupportedU32,
    .SetSwitch = NotSupportedU32,
    .GetSwitch = NotSupportedPtr,
    .GetSupportModulesList = NotSupportedList,
};
