/*
 * Adaptation layer of the key-management client: building and sending the
 * request blocks, the "keym_client" task (its thread body and handler),
 * the log callback, the init count and the platform hooks.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "keym_client_internal.h"
#include "os_thread.h"
#include "secbnd.h"

/* Carries requests from the API functions to the server and key-update events back to the
   registered callbacks. An outgoing call passes through FillRequest, which addresses a zeroed
   block, and then through a synchronous or asynchronous send. Incoming messages reach
   KeymMsgHandler on the thread that runs KeymClientTaskMainAdapt, and RunKeyUpdate works from a
   copy of the callback table shared through g_keymClient. Log lines go nowhere until
   KeymClientLogStart has installed a sink. */
#define KEYM_LOG_TEXT_SIZE 1024u
#define KEYM_LOG_MODULE "keym"
#define KEYM_LOG_NAME "keym.log"
#define KEYM_LOG_MAX_SIZE 512u
#define KEYM_LOG_FILE_NUM 2u
#define KEYM_LOG_FILE_SIZE 0x80000u
#define KEYM_MSG_LOG_LEVEL 3u
#define KEYM_UID_ROOT 0u
#define KEYM_UID_SYSTEM 1000u

/* The static initialiser makes the mutex usable before NuviOmKeymInit has run; the callback slots
   and the count start at zero. */
KeymClientState g_keymClient = { OS_MUTEX_INITIALIZER, { { { 0 }, NULL } }, 0 };

/* NuviOmKeymInit and NuviOmKeymUnInit change this while holding g_keymClient.mutex; UpdateInitFlag
   takes no lock itself. */
static i32 g_initCount;
static KeymLogFunc g_logFunc;
/* Filled by NuviOmLogCreateLog before KeymModuleLog is installed, so that sink does not run with
   an unset id. */
static u16 g_logId;

/* ---- logging ---- */

void KeymLogInit(KeymLogFunc fn)
{
    g_logFunc = fn;
}

void KeymLogPrint(u32 level, const char *file, u32 line, const char *fmt, ...)
{
    /* Read once, so the null check and the call below use the same pointer even if KeymLogInit
       runs in between. */
    KeymLogFunc fn = g_logFunc;
    if (fn == NULL || file == NULL || fmt == NULL) {
        return;
    }
    char text[KEYM_LOG_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(text, sizeof(text), sizeof(text) - 1u, fmt, ap);
    va_end(ap);
    /* A formatting failure drops the whole line instead of handing unfinished text to the sink. */
    if (n < 0) {
        return;
    }
    /* Only the part after the last slash is passed on: "util/keym_client/om_keym_client.c" becomes
       "om_keym_client.c" with length 16. The limit of 255 keeps the length within the u8
       parameter. */
    const char *base = strrchr(file, '/');
    base = base == NULL ? file : base + 1;
    size_t baseLen = strnlen(base, 255u);
    fn(level, base, (u8)baseLen, line, text);
}

static void KeymModuleLog(u32 level, const char *file, u8 fileLength, u32 line, const char *text)
{
    /* The text is already formatted, so it goes through "%s"; a percent sign in it would otherwise
       be read as a new conversion. */
    NuviOmLogModuleLogRecord((u8)level, g_logId, file, fileLength, line, "%s", text);
}

static void KeymMsgLog(u32 level, const char *text)
{
    (void)level;
    (void)printf("msg Login = %s\n", text);
}

/* Failures here cost only log output: nothing is returned, and the message-system sink is
   installed even when the module log could not be created. */
void KeymClientLogStart(void)
{
    u32 ret = NuviOmLogClientInit(KEYM_LOG_MODULE, (u32)strlen(KEYM_LOG_MODULE));
    if (ret != 0) {
        (void)printf("NuviOmLogClientInit failed %d\n", (int)ret);
    } else {
        NuviOmLogCreateRecord record;
        (void)memset_s(&record, sizeof(record), 0, sizeof(record));
        record.maxRecordLength = KEYM_LOG_MAX_SIZE;
        record.fileNum = KEYM_LOG_FILE_NUM;
        record.fileSize = KEYM_LOG_FILE_SIZE;
        if (strcpy_s(record.logName, sizeof(record.logName), KEYM_LOG_NAME) == EOK &&
            NuviOmLogCreateLog(&record, &g_logId) == 0) {
            /* Installed only once the log exists; without it KeymLogPrint returns early and
               KEYM_LOG lines are discarded. */
            KeymLogInit(KeymModuleLog);
        }
    }
    (void)OsMsgRegLogFunc(KeymMsgLog);
    (void)OsMsgSetLogLevel(KEYM_MSG_LOG_LEVEL);
}

/* ---- init count and hooks ---- */

i32 IsReadyInit(void)
{
    return g_initCount;
}

void UpdateInitFlag(i32 delta)
{
    g_initCount += delta;
}

u32 SetLocalProcName(const char *name)
{
    (void)name;
    return 0;
}

void ClearProcName(void)
{
}

u32 KeymUpdateAdapt(void)
{
    return 0;
}

u32 KeymRegisterCallBackAdapt(const char *keyId)
{
    (void)keyId;
    return 0;
}

/* ---- sending ---- */

/* Fills a request block from the calling process to the server's task. */
static u32 FillRequest(TagMsgBlock *block, const char *recvTask, u32 msgId, const void *data, u32 len)
{
    (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    u32 ret = OsMsgGetProcName(block->sendProcName, sizeof(block->sendProcName));
    if (ret != 0) {
        /* Failures on this path use KEYM_STORM, which does not depend on the sink set by
           KeymLogInit. */
        KEYM_STORM("secfunc failed, secRet is %d", (int)ret);
        return NUVI_OM_KEYM_ERR;
    }
    errno_t err = strcpy_s(block->sendTaskName, sizeof(block->sendTaskName), KEYM_CLIENT_TASK_NAME);
    /* Each copy runs only if the one before succeeded, so err keeps the first failure and a block
       with an incomplete address is never sent. */
    if (err == EOK) {
        err = strcpy_s(block->recvProcName, sizeof(block->recvProcName), KEYM_SERVER_PROC_NAME);
    }
    if (err == EOK) {
        err = strcpy_s(block->recvTaskName, sizeof(block->recvTaskName), recvTask);
    }
    if (err != EOK) {
        KEYM_STORM("secfunc failed, secRet is %d", (int)err);
        return NUVI_OM_KEYM_ERR;
    }
    block->sendCpuId = KEYM_CPU_ID;
    block->recvCpuId = KEYM_CPU_ID;
    block->msgId = msgId;
    /* A null payload forces the length to zero, so the block cannot announce bytes it does not
       have. */
    block->dataLen = data == NULL ? 0u : len;
    /* The message system copies the payload and never writes through this pointer. */
    block->data = (void *)(uintptr_t)data;
    return 0;
}

/* Clears *answer before anything can fail, so callers may test it for null after an error. A send
   error is returned unchanged and need not be 1; the API functions turn it into NUVI_OM_KEYM_ERR. */
static u32 SynSend(const char *recvTask, u32 msgId, const void *data, u32 len, TagMsgBlock **answer)
{
    if (answer == NULL) {
        return NUVI_OM_KEYM_ERR;
    }
    *answer = NULL;
    TagMsgBlock block;
    u32 ret = FillRequest(&block, recvTask, msgId, data, len);
    if (ret != 0) {
        return ret;
    }
    return OsMsgSynSend(&block, answer, 0);
}

u32 KeymSynSendMsg(u32 msgId, const void *data, u32 len, TagMsgBlock **answer)
{
    return SynSend(KEYM_SERVER_TASK_NAME, msgId, data, len, answer);
}

u32 KeymSynSendMsgToRand(u32 msgId, const void *data, u32 len, TagMsgBlock **answer)
{
    return SynSend(KEYM_RAND_TASK_NAME, msgId, data, len, answer);
}

u32 KeymAsynSendMsg(u32 msgId, const void *data, u32 len)
{
    TagMsgBlock block;
    u32 ret = FillRequest(&block, KEYM_SERVER_TASK_NAME, msgId, data, len);
    if (ret != 0) {
        return ret;
    }
    return OsMsgAsynSend(&block);
}

void KeymBroadcastStart(void)
{
    u32 value = 0;
    OsMsgEventRecord event;
    (void)memset_s(&event, sizeof(event), 0, sizeof(event));
    (void)strcpy_s(event.taskName, sizeof(event.taskName), KEYM_CLIENT_TASK_NAME);
    event.eventId = KEYM_MSG_CLIENT_START;
    event.dataLen = (i32)sizeof(value);
    event.data = &value;
    /* The outcome is only logged, so a failed broadcast does not make NuviOmKeymInit fail. */
    if (OsMsgBroadcastEvent(&event, 1) == 0) {
        KEYM_LOG(KEYM_LOG_INFO, "Broadcast send apk start success.");
    } else {
        KEYM_LOG(KEYM_LOG_ERROR, "Broadcast send apk start fail.");
    }
}

/* ---- the client task ---- */

/* Runs every registered callback once, in order, and acknowledges each key id. */
static void RunKeyUpdate(void)
{
    /* The table is copied under the mutex and the callbacks run after it is released, so a
       callback may itself call functions that take the mutex. An entry registered during the run
       is first called on the next update. */
    NuviOmKeymCallBackEntry table[NUVI_OM_KEYM_CALLBACK_MAX];
    (void)OsMutexLock(&g_keymClient.mutex);
    u32 count = g_keymClient.callbackCount;
    (void)memcpy_s(table, sizeof(table), g_keymClient.callbacks, sizeof(g_keymClient.callbacks));
    (void)OsMutexUnLock(&g_keymClient.mutex);
    for (u32 i = 0; i < count; ++i) {
        /* The callback gets its own copy, which it may change; the acknowledgement below still
           takes the key id from table[i]. */
        NuviOmKeymCallBackEntry copy = table[i];
        if (copy.fn != NULL) {
            copy.fn(&copy);
        }
        KeymKeyIdRecord record;
        (void)memcpy_s(&record, sizeof(record), table[i].keyId, sizeof(table[i].keyId));
        u32 ret = KeymAsynSendMsg(KEYM_MSG_UPDATE_ACK, &record, (u32)sizeof(record));
        /* A failed acknowledgement is logged and the loop goes on, so the remaining callbacks
           still run. */
        if (ret != 0) {
            KEYM_LOG(KEYM_LOG_ERROR, "[keymClient] send key update ack failed, ret is %d", (int)ret);
        }
    }
}

u32 KeymMsgHandler(TagMsgBlock *msg)
{
    if (msg == NULL) {
        return NUVI_OM_KEYM_ERR;
    }
    /* The sender is checked before the message id, so a message from uid 1001, for example, is
       refused whatever it asks for. */
    if (msg->uid != KEYM_UID_ROOT && msg->uid != KEYM_UID_SYSTEM) {
        KEYM_LOG(KEYM_LOG_ERROR, "[%s]Permission deny, uid: %d.", __func__, (int)msg->uid);
        return NUVI_OM_KEYM_ERR;
    }
    if (msg->msgId == KEYM_MSG_KEY_UPDATE) {
        RunKeyUpdate();
    }
    /* Other message ids from an accepted uid are ignored and also count as handled. */
    return 0;
}

/* Refers to the task by name, so NuviOmKeymInit registers the task before it creates this thread.
   A failure while filling the entry ends the thread before the task loop starts. */
void *KeymClientTaskMainAdapt(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(KEYM_CLIENT_TASK_NAME);
    OsMsgSubscribeEntry entry;
    (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    entry.eventId = KEYM_MSG_KEY_UPDATE;
    entry.cpuId = KEYM_CPU_ID;
    u32 ret = OsMsgGetProcName(entry.procName, sizeof(entry.procName));
    if (ret != 0) {
        KEYM_STORM("[keymClient] copy subscribeProcName failed, secRet is %d", (int)ret);
        return NULL;
    }
    errno_t err = strcpy_s(entry.taskName, sizeof(entry.taskName), KEYM_SERVER_TASK_NAME);
    if (err != EOK) {
        KEYM_STORM("[keymClient] copy subscribeTaskName failed, secRet is %d", (int)err);
        return NULL;
    }
    err = strcpy_s(entry.recvTaskName, sizeof(entry.recvTaskName), KEYM_CLIENT_TASK_NAME);
    if (err != EOK) {
        KEYM_STORM("[keymClient] copy sendTaskName failed, secRet is %d", (int)err);
        return NULL;
    }
    /* A failed subscription is only logged; the task loop still starts. */
    if (OsMsgSubscribeEvent(&entry, 1) != 0) {
        KEYM_STORM("[keymClient] subcribe event failed");
    }
    (void)OsMsgTaskRoutineByName(KEYM_CLIENT_TASK_NAME);
    return NULL;
}
