/*
 * Log server task: start-up of the store, the named logs and the module
 * list, the save and cleanup timers, and the logical process "omlog" with
 * its two message tasks and their handlers.
 */
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "log_server_internal.h"
#include "os_mem.h"
#include "os_monitor_interface.h"
#include "os_signal.h"
#include "os_sysctrl_interface.h"
#include "os_thread.h"
#include "os_timer.h"
#include "secbnd.h"

#define PLOG_TASK_DEPTH 8192u
#define PLOG_SAVE_TICKS 200u         /* 2 s at the 10 ms tick */
#define PLOG_CLEANUP_TICKS 2592000u  /* 25920 s at the 10 ms tick */
#define PLOG_DUMP_SIZE 4096u
#define PLOG_VERSION_BUF 64u
#define PLOG_MONITOR_TIMEOUT_MS 30000u
#define PLOG_MASTER_START_EVENT 0x200002u
#define PLOG_SLAVE_LOG_NAME "slave.log"

typedef u32 (*PlogHandler)(TagMsgBlock *msg);

typedef struct {
    u32 msgId;
    PlogHandler handler;
} PlogDispatch;

static void *g_saveTimer;
static void *g_cleanupTimer;

/* ---- answers ---- */

/* Answers a synchronous request; an empty answer reports failure at once. */
static void Answer(TagMsgBlock *msg, const void *data, u32 len)
{
    if (msg->kind != OS_MSG_KIND_SYN_REQ) {
        return;
    }
    u32 ret = OsMsgSynSendResp(msg, data, len);
    if (ret != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "msgId[0x%x] send resp fail:0x%x", msg->msgId, ret);
    }
}

static void AnswerStatus(TagMsgBlock *msg, u32 ret)
{
    u32 status = PLOG_SERVER_OK;
    Answer(msg, ret == PLOG_SERVER_OK ? &status : NULL, ret == PLOG_SERVER_OK ? sizeof(status) : 0);
}

/* ---- handlers ---- */

static u32 ProcRegModuleNameMsg(TagMsgBlock *msg)
{
    char name[PLOG_MODULE_NAME_LEN];
    u8 id = 0;
    u32 ret = PLOG_SERVER_ERR;
    if (msg->data != NULL && msg->dataLen >= 1u && msg->dataLen <= PLOG_MODULE_NAME_LEN) {
        (void)memset_s(name, sizeof(name), 0, sizeof(name));
        (void)memcpy_s(name, sizeof(name), msg->data, msg->dataLen);
        ret = RegModuleName(name, msg->dataLen, &id);
    }
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "RegModuleName fail:%u", ret);
        Answer(msg, NULL, 0);
        return ret;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "new module id:%u", (u32)id);
    Answer(msg, &id, sizeof(id));
    return PLOG_SERVER_OK;
}

static u32 TakeRecord(const PlogRecord *record)
{
    if (record->line == 0) {
        return PLOG_ERR_LINE_ZERO;
    }
    return RecordLog(record);
}

static u32 ProcRecordLogMsg(TagMsgBlock *msg)
{
    if (msg->data == NULL || msg->dataLen < sizeof(PlogRecord)) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log info len:%u", msg->dataLen);
        return PLOG_ERR_SHORT;
    }
    PlogRecord record;
    (void)memcpy_s(&record, sizeof(record), msg->data, sizeof(record));
    u32 ret = TakeRecord(&record);
    if (ret == PLOG_ERR_LINE_ZERO) {
        PLOG_PRINT(PLOG_PRINT_ERR, "msgId[0x%x] logInfo err", msg->msgId);
    }
    return ret;
}

static u32 ProcRecordModuleLog(TagMsgBlock *msg)
{
    if (msg->data == NULL || msg->dataLen < sizeof(PlogRecordBatch)) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log info len:%u", msg->dataLen);
        return PLOG_ERR_SHORT;
    }
    const PlogRecordBatch *batch = (const PlogRecordBatch *)msg->data;
    u32 count = 0;
    (void)memcpy_s(&count, sizeof(count), &batch->count, sizeof(count));
    if (count > PLOG_BATCH_RECORDS) {
        PLOG_PRINT(PLOG_PRINT_ERR, "PlogSlaveLogMsgProc logCache count err.");
        return PLOG_SERVER_ERR;
    }
    for (u32 i = 0; i < count; ++i) {
        PlogRecord record;
        (void)memcpy_s(&record, sizeof(record), &batch->records[i], sizeof(record));
        if (TakeRecord(&record) == PLOG_ERR_LINE_ZERO) {
            PLOG_PRINT(PLOG_PRINT_ERR, "slavelog logInfo err");
            return PLOG_ERR_LINE_ZERO;
        }
    }
    return PLOG_SERVER_OK;
}

static u32 ProcQueryRecordMsg(TagMsgBlock *msg)
{
    (void)msg;
    return PLOG_SERVER_ERR;
}

static u32 PlogSlaveLogMsgProc(TagMsgBlock *msg)
{
    (void)msg;
    return PLOG_SERVER_ERR;
}

static u32 ProcSaveLogMsg(TagMsgBlock *msg)
{
    u32 ret = JQW_LOG_Flush();
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "JQW_LOG_Flush fail:%u", ret);
    }
    AnswerStatus(msg, ret);
    return ret;
}

static u32 ProcGetLogDumpMsg(TagMsgBlock *msg)
{
    char *buf = (char *)PLOG_MALLOC(PLOG_DUMP_SIZE);
    if (buf == NULL) {
        Answer(msg, NULL, 0);
        return PLOG_ERR_NO_BUFFER;
    }
    (void)memset_s(buf, PLOG_DUMP_SIZE, 0, PLOG_DUMP_SIZE);
    u32 ret = GetServerDumpInfo(buf, PLOG_DUMP_SIZE);
    u32 len = (u32)strnlen(buf, PLOG_DUMP_SIZE);
    if (ret != PLOG_SERVER_OK || len == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "GetServerDumpInfo fail:%u", ret);
        Answer(msg, NULL, 0);
    } else {
        PLOG_PRINT(PLOG_PRINT_INFO, "get server dump success");
        Answer(msg, buf, len);
    }
    PLOG_FREE(buf);
    return ret;
}

static u32 ProcGetLogVersionMsg(TagMsgBlock *msg)
{
    char version[PLOG_VERSION_BUF];
    (void)memset_s(version, sizeof(version), 0, sizeof(version));
    u32 ret = LogServiceGetVersion(version, sizeof(version));
    u32 len = (u32)strnlen(version, sizeof(version));
    if (ret != PLOG_SERVER_OK || len == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "LogServiceGetVersion fail:%u", ret);
        Answer(msg, NULL, 0);
        return ret;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "version:%s, len:%u", version, len);
    Answer(msg, version, len);
    return PLOG_SERVER_OK;
}

/* The configured description of a named log, by name. */
static const PlogNamedLogConfig *FindConfiguredLog(const char *name)
{
    const PlogStore *store = GetLogBuffer();
    if (store == NULL || name[0] == '\0') {
        return NULL;
    }
    for (u32 i = 0; i < PLOG_NAMED_LOG_MAX; ++i) {
        if (strncmp(store->namedLogs[i].logName, name, sizeof(store->namedLogs[i].logName)) == 0) {
            return &store->namedLogs[i];
        }
    }
    return NULL;
}

static u32 ProcCreateLogStartMsg(TagMsgBlock *msg)
{
    if (msg->data == NULL || msg->dataLen < sizeof(PlogNamedLogConfig)) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log info len:%u", msg->dataLen);
        Answer(msg, NULL, 0);
        return PLOG_ERR_SHORT;
    }
    PlogNamedLogConfig request;
    (void)memcpy_s(&request, sizeof(request), msg->data, sizeof(request));
    request.logName[sizeof(request.logName) - 1] = '\0';
    const PlogNamedLogConfig *configured = FindConfiguredLog(request.logName);
    if (configured == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "can't find in config, creat [%s] fail.", request.logName);
        Answer(msg, NULL, 0);
        return PLOG_SERVER_ERR;
    }
    u16 id = 0;
    u32 ret = CreateLogStart(configured, &id);
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "SysLogConfig: failed in test JQW_LOG_Config");
        Answer(msg, NULL, 0);
        return ret;
    }
    Answer(msg, &id, sizeof(id));
    return PLOG_SERVER_OK;
}

static u32 ProcSaveToFileByIdMsg(TagMsgBlock *msg)
{
    if (msg->data == NULL || msg->dataLen < sizeof(u16)) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log info len:%u", msg->dataLen);
        Answer(msg, NULL, 0);
        return PLOG_ERR_LINE_ZERO;
    }
    u16 id = 0;
    (void)memcpy_s(&id, sizeof(id), msg->data, sizeof(id));
    u32 ret = SaveToFileById(id);
    AnswerStatus(msg, ret);
    return ret;
}

static u32 ProcSetTestLogOutputMsg(TagMsgBlock *msg)
{
    if (msg->data == NULL || msg->dataLen < 1u) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log info len:%u", msg->dataLen);
        return PLOG_ERR_LINE_ZERO;
    }
    u32 level = SetServerTestLogOutput(*(const u8 *)msg->data);
    PLOG_PRINT(PLOG_PRINT_INFO, "test log output level:%u", level);
    return PLOG_SERVER_OK;
}

static u32 ProcTimerSaveLogToFile(TagMsgBlock *msg)
{
    (void)msg;
    u32 ret = PlogTimerSave();
    u32 named = SaveToFileById(0);
    return ret != PLOG_SERVER_OK ? ret : named;
}

static u32 ProcTimerDelOldLogFile(TagMsgBlock *msg)
{
    (void)msg;
    PlogStore *store = GetLogBuffer();
    u32 ret = CheckLogBuf(store);
    return ret != PLOG_SERVER_OK ? ret : DelAllTypeOldFile(store);
}

static u32 ProcGetSupportModulesListMsg(TagMsgBlock *msg)
{
    PlogModuleList list;
    u32 ret = GetModulesList(&list);
    if (ret != PLOG_SERVER_OK) {
        Answer(msg, NULL, 0);
        return ret;
    }
    if (msg->kind == OS_MSG_KIND_SYN_REQ && OsMsgSynSendResp(msg, &list, sizeof(list)) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "GetSupportModulesListMsg send resp fail.");
        return PLOG_SERVER_ERR;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "Get support modules list msg success.");
    return PLOG_SERVER_OK;
}

static const PlogDispatch g_plogDispatch[] = {
    { PLOG_MSG_RECORD_OPER, ProcRecordLogMsg },
    { PLOG_MSG_RECORD_SYSTEM, ProcRecordLogMsg },
    { PLOG_MSG_RECORD_SECURITY, ProcRecordLogMsg },
    { PLOG_MSG_RECORD_DEBUG, ProcRecordLogMsg },
    { PLOG_MSG_RECORD_MODULE_LOG, ProcRecordModuleLog },
    { PLOG_MSG_REG_MODULE_NAME, ProcRegModuleNameMsg },
    { PLOG_MSG_QUERY_RECORD, ProcQueryRecordMsg },
    { PLOG_MSG_SAVE_LOG, ProcSaveLogMsg },
    { PLOG_MSG_GET_DUMP, ProcGetLogDumpMsg },
    { PLOG_MSG_GET_VERSION, ProcGetLogVersionMsg },
    { PLOG_MSG_CREATE_LOG, ProcCreateLogStartMsg },
    { PLOG_MSG_SAVE_BY_ID, ProcSaveToFileByIdMsg },
    { PLOG_MSG_SET_TEST_OUTPUT, ProcSetTestLogOutputMsg },
    { PLOG_MSG_TIMER_SAVE, ProcTimerSaveLogToFile },
    { PLOG_MSG_TIMER_DEL_OLD, ProcTimerDelOldLogFile },
    { PLOG_MSG_SLAVE_LOG, PlogSlaveLogMsgProc },
    { PLOG_MSG_GET_MODULES, ProcGetSupportModulesListMsg },
};

/* ---- dispatch ---- */

/* Accepts senders of this process's uid, or root. */
static int SenderAllowed(const TagMsgBlock *msg, const char *handler)
{
    if (msg->uid == 0 || msg->uid == (u32)getuid()) {
        return 1;
    }
    PLOG_PRINT(PLOG_PRINT_ERR, "[%s]Permission deny. Log Server Check srcPorcName[%.16s] uid:[%d] msgId:[%d].", handler,
               msg->sendProcName, (int)msg->uid, (int)msg->msgId);
    return 0;
}

u32 PlogMsgProc(TagMsgBlock *msg)
{
    if (msg == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "msg null");
        return PLOG_ERR_NULL_MSG;
    }
    if (!SenderAllowed(msg, "PlogMsgProc")) {
        return PLOG_SERVER_ERR;
    }
    for (size_t i = 0; i < sizeof(g_plogDispatch) / sizeof(g_plogDispatch[0]); ++i) {
        if (g_plogDispatch[i].msgId == msg->msgId) {
            return g_plogDispatch[i].handler(msg);
        }
    }
    PLOG_PRINT(PLOG_PRINT_ERR, "msg id:0x%x ill", msg->msgId);
    return PLOG_SERVER_ERR;
}

u32 PlogInitMsgProc(TagMsgBlock *msg)
{
    if (msg == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "msg null");
        return PLOG_ERR_NULL_MSG;
    }
    if (!SenderAllowed(msg, "PlogInitMsgProc")) {
        return PLOG_SERVER_ERR;
    }
    if (msg->msgId != PLOG_MSG_REG_MODULE_NAME) {
        PLOG_PRINT(PLOG_PRINT_ERR, "msg id:0x%x ill", msg->msgId);
        return PLOG_SERVER_ERR;
    }
    return ProcRegModuleNameMsg(msg);
}

static void *PlogServerRecvThread(void *arg)
{
    (void)arg;
    PLOG_PRINT(PLOG_PRINT_INFO, "recv init");
    (void)OsMsgTaskRoutineByName(PLOG_SERVER_TASK_NAME);
    return NULL;
}

static void *PlogServerInitRecvThread(void *arg)
{
    (void)arg;
    PLOG_PRINT(PLOG_PRINT_INFO, "recv init");
    (void)OsMsgTaskRoutineByName(PLOG_SERVER_INIT_TASK_NAME);
    return NULL;
}

static const OsTaskInfo g_plogTasks[] = {
    { PLOG_SERVER_INIT_TASK_NAME, 0, 0, 0, PLOG_TASK_DEPTH, PlogInitMsgProc, PlogServerInitRecvThread },
    { PLOG_SERVER_TASK_NAME, 0, 0, 0, PLOG_TASK_DEPTH, PlogMsgProc, PlogServerRecvThread },
};

/* ---- timers ---- */

static void PlogServerTimerCallBack(OsTmrInfo *info)
{
    TagMsgBlock msg;
    (void)memset_s(&msg, sizeof(msg), 0, sizeof(msg));
    msg.msgId = info->para[0];
    (void)strcpy_s(msg.recvProcName, sizeof(msg.recvProcName), PLOG_SERVER_PROC_NAME);
    (void)strcpy_s(msg.recvTaskName, sizeof(msg.recvTaskName), PLOG_SERVER_TASK_NAME);
    u32 ret = OsMsgAsynSend(&msg);
    if (ret != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OsMsgAsynSend fail:%d", (int)ret);
    }
}

u32 PlogInitTimer(void)
{
    sigset_t set;
    (void)OsSigEmptySet(&set);
    (void)OsSigAddSet(&set, SIGCHLD);
    (void)OsSigAddSet(&set, SIGUSR1);
    (void)OsPthreadSigmask(SIG_BLOCK, &set, NULL);
    return OsTmrManagerInit(1, 0, 0) == 0 ? PLOG_SERVER_OK : PLOG_SERVER_ERR;
}

u32 PlogServerCreatTimer(u32 msgId, u32 interval, void **handle)
{
    OsTmrInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    /* The message to post travels in the one parameter word. */
    info.para[0] = msgId;
    info.paraNum = 1;
    info.interval10Ms = interval;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = PlogServerTimerCallBack;
    return OsTmrCreate(&info, handle) == 0 ? PLOG_SERVER_OK : PLOG_SERVER_ERR;
}

u32 PlogStartTimer(void)
{
    PLOG_PRINT(PLOG_PRINT_INFO, "timer init");
    u32 ret = PlogInitTimer();
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    ret = PlogServerCreatTimer(PLOG_MSG_TIMER_SAVE, PLOG_SAVE_TICKS, &g_saveTimer);
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Server Creat Save Timer fail:%u", ret);
        return ret;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "save timer init success");
    ret = PlogServerCreatTimer(PLOG_MSG_TIMER_DEL_OLD, PLOG_CLEANUP_TICKS, &g_cleanupTimer);
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Server Creat Del Timer fail:%u", ret);
        (void)OsTmrDelete(g_saveTimer);
        g_saveTimer = NULL;
        return ret;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "del timer init success");
    return PLOG_SERVER_OK;
}

static void PlogStopTimer(void)
{
    (void)OsTmrDelete(g_saveTimer);
    (void)OsTmrDelete(g_cleanupTimer);
    g_saveTimer = NULL;
    g_cleanupTimer = NULL;
}

/* ---- start-up ---- */

static u32 SysLogConfig(void)
{
    PlogLogConfig *config = (PlogLogConfig *)PLOG_MALLOC(sizeof(PlogLogConfig));
    if (config == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    u32 ret = GetLogCfgFromXml(config);
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "GetLogCfgFromXml fail");
    } else {
        config->ulMaxLogLen = PLOG_MAX_LOG_LEN;
        config->scratchBufferNum = PLOG_SCRATCH_BUFFERS;
        ret = PLOG_PrepareTypeDirs(config);
    }
    if (ret == PLOG_SERVER_OK) {
        ret = JQW_LOG_Config(config);
    }
    PLOG_FREE(config);
    return ret;
}

u32 PlogTaskMain(void)
{
    u32 ret = SysLogConfig();
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "SysLogConfig fail ret:%u", ret);
    } else if ((ret = LogBaseInit(1)) != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "LogBaseInit fail ret:%u", ret);
    } else if ((ret = CreateLogServerInit()) != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "CreateLogServerInit fail ret:%u", ret);
    } else if ((ret = ModuleListInit()) != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "ModuleListInit fail ret:%u", ret);
    }
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "PlogTaskMain fail:%u", ret);
        return PLOG_SERVER_ERR;
    }
    PLOG_PRINT(PLOG_PRINT_INFO, "PlogTaskMain start ok");
    return PLOG_SERVER_OK;
}

/* Tells the boot that the service could not start, so nobody waits for it. */
static void NotifyFailedStart(void)
{
    u32 ret = OsCreateServiceNotify(PLOG_SERVER_PROC_NAME, 0);
    if (ret != 0) {
        printf("OsCreateServiceNotify fail ret=%d\n", (int)ret);
    }
}

void *NuviLogTaskMain(void *arg)
{
    (void)arg;
    printf("strong NuviLogTaskMain\n");
    if (OsMemInitMemMange() != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OsMemInitMemMange fail");
        NotifyFailedStart();
        return NULL;
    }
    if (PlogTaskMain() != PLOG_SERVER_OK) {
        NotifyFailedStart();
        return NULL;
    }
    (void)OsMsgRegLogFunc(PlogTestMsgLogPrintf);
    (void)OsMsgSetLogLevel(PLOG_PRINT_INFO);
    (void)OsRegDebugFunc(PlogRegDebugPrintf);
    u32 ret = PlogStartTimer();
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "PlogStartTimer fail:%u", ret);
        NotifyFailedStart();
        return NULL;
    }
    /* The runner sends the created notice once both tasks run. */
    ret = OsTaskRun(PLOG_SERVER_PROC_NAME, g_plogTasks, (int)(sizeof(g_plogTasks) / sizeof(g_plogTasks[0])));
    PlogStopTimer();
    if (ret != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OsTaskRun fail:0x%x", ret);
        NotifyFailedStart();
    }
    return NULL;
}

/* ---- monitoring entry and interface stubs ---- */

static void *PlogMonitorThread(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName("MonitorLog");
    for (;;) {
        (void)OsMonitorProActivate(PLOG_SERVER_PROC_NAME);
        OsSleep(5);
    }
    return NULL;
}

u32 PlogHeartBeatTask(void)
{
    (void)OsMonitorProReg(PLOG_SERVER_PROC_NAME, PLOG_MONITOR_TIMEOUT_MS);
    pthread_t thread;
    int rc = OsPthreadCreate(&thread, NULL, PlogMonitorThread, NULL);
    if (rc != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "[OsPthreadCreate]reg Os monitor failed:%#x!", (u32)rc);
        return PLOG_SERVER_ERR;
    }
    (void)OsPthreadDetach(thread);
    PLOG_PRINT(PLOG_PRINT_INFO, "Reg os monitor suceed!");
    return PLOG_SERVER_OK;
}

void HeartBeatThread(void)
{
    (void)PlogHeartBeatTask();
}

u32 SendMasterLogRestart(void)
{
    u32 value = 1;
    OsMsgEventRecord event;
    (void)memset_s(&event, sizeof(event), 0, sizeof(event));
    event.eventId = PLOG_MASTER_START_EVENT;
    event.dataLen = (i32)sizeof(value);
    event.data = &value;
    u32 ret = OsMsgBroadcastEvent(&event, 1);
    PLOG_PRINT(PLOG_PRINT_INFO, "%s", ret == 0 ? "Broadcast master log start msg success."
                                               : "Broadcast master log start msg fail.");
    return ret;
}

u32 SendLogToCache(void)
{
    return PLOG_SERVER_ERR;
}

u32 PlogSlaveLogCollProc(void)
{
    return PLOG_SERVER_ERR;
}

void InitPlogCheckPackages(void)
{
}

u32 LogGetCurrentRoleId(void)
{
    return 0;
}

u32 LogGetIndex(u32 type)
{
    return type > 7u ? PLOG_LOG_TYPE_NUM : type;
}

u32 GetLogType(u32 type)
{
    return type > 7u ? PLOG_LOG_TYPE_NUM : (1u << type);
}

u32 ChangeIpToStr(u32 address, char *buffer, u32 size)
{
    if (buffer == NULL || size == 0) {
        return PLOG_SERVER_ERR;
    }
    (void)memset_s(buffer, size, 0, size);
    int n = sprintf_s(buffer, size, "%u.%u.%u.%u", (address >> 24) & 0xffu, (address >> 16) & 0xffu,
                      (address >> 8) & 0xffu, address & 0xffu);
    return n < 0 ? PLOG_SERVER_ERR : PLOG_SERVER_OK;
}
