/*
 * Task runner and service control requests. The runner brings a service's
 * tasks up inside the program's one message system and tells the service
 * boot, through the created notice, that the service is up. The requests are
 * plain message blocks to the controller task "sysctrl".
 */
#define _GNU_SOURCE
#include "os_sysctrl_interface.h"

#include <sched.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>

#include "os_log.h"
#include "os_mem.h"
#include "secbnd.h"

#include "sysctrl_internal.h"

#define MAIN_MSG_THREAD_NAME "OS_PROCMAIN_MSGHANDLE"

/* Name of the latest OsTaskRun caller; written at start-up only. */
static char g_runnerProcName[OS_SYSCTRL_NAME_LEN];
static OsDebugFunc g_debugFunc;

static int NameOk(const char *name)
{
    return name != NULL && name[0] != '\0' && strnlen(name, OS_SYSCTRL_NAME_LEN) < OS_SYSCTRL_NAME_LEN;
}

/* ---- creating tasks ---- */

/*
 * The task threads of one runner, which waits for them at its end. Each
 * thread runs its row's entry through RunnerTaskEntry and then counts
 * itself out; the group is freed by the last of the runner and its threads
 * to leave, so a thread the runner stopped waiting for still finds it.
 */
typedef struct RunnerTasks RunnerTasks;
typedef struct {
    const OsTaskInfo *row;
    RunnerTasks *group;
    int ended; /* guarded by group->lock */
} RunnerTask;

struct RunnerTasks {
    pthread_mutex_t lock;
    pthread_cond_t cond;
    int refs; /* guarded by lock: the runner and each running thread */
    int live; /* guarded by lock: threads whose entry has not returned */
    int count;
    RunnerTask tasks[];
};

static RunnerTasks *RunnerTasksNew(int count)
{
    RunnerTasks *group = (RunnerTasks *)OsMemMallocSetNull(
        (u32)sizeof(RunnerTasks) + (u32)(count > 0 ? count : 0) * (u32)sizeof(RunnerTask));
    if (group == NULL) {
        return NULL;
    }
    (void)pthread_mutex_init(&group->lock, NULL);
    (void)pthread_cond_init(&group->cond, NULL);
    group->refs = 1;
    group->count = count > 0 ? count : 0;
    return group;
}

/* Drops one reference; the caller holds the lock, which this releases. */
static void RunnerTasksPut(RunnerTasks *group)
{
    int last = --group->refs == 0;
    pthread_mutex_unlock(&group->lock);
    if (last) {
        (void)pthread_cond_destroy(&group->cond);
        (void)pthread_mutex_destroy(&group->lock);
        (void)OsMemFree(group);
    }
}

static void *RunnerTaskEntry(void *arg)
{
    RunnerTask *task = (RunnerTask *)arg;
    (void)task->row->entry((void *)task->row);
    RunnerTasks *group = task->group;
    pthread_mutex_lock(&group->lock);
    task->ended = 1;
    group->live--;
    pthread_cond_broadcast(&group->cond);
    RunnerTasksPut(group);
    return NULL;
}

/*
 * Registers and starts each row; with a group, each started row's thread is
 * counted in it and group->live gives their number. Threads are detached.
 */
static u32 CreateTasks(const OsTaskInfo *tasks, int count, RunnerTasks *group)
{
    if (tasks == NULL || count == 0) {
        return OS_SYSCTRL_ERR_NO_DATA;
    }
    if (count < 0) {
        return OS_SYSCTRL_OK;
    }
    /* Refuse the whole table before anything is created. */
    for (int i = 0; i < count; ++i) {
        if (!NameOk(tasks[i].name) || tasks[i].entry == NULL ||
            strncmp(tasks[i].name, g_runnerProcName, OS_SYSCTRL_NAME_LEN) == 0) {
            return OS_SYSCTRL_ERR_PARAM;
        }
    }
    for (int i = 0; i < count; ++i) {
        const OsTaskInfo *task = &tasks[i];
        SYSCTRL_LOG(OS_LOG_LEVEL_INFO, "sysctrl create task: %s\r\n", task->name);
        if (task->handler != NULL) {
            u32 ret = OsMsgRegTask(task->name, task->depth, task->handler);
            if (ret != 0) {
                SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMsgRegTask fail ret = 0x%x", ret);
                return ret;
            }
        }
        u32 ret;
        if (group == NULL) {
            ret = SysctrlStartTaskThread(task);
        } else {
            RunnerTask *slot = &group->tasks[i];
            slot->row = task;
            slot->group = group;
            pthread_mutex_lock(&group->lock);
            group->refs++;
            group->live++;
            pthread_mutex_unlock(&group->lock);
            ret = SysctrlStartThreadAs(task, RunnerTaskEntry, slot);
            if (ret != 0) {
                pthread_mutex_lock(&group->lock);
                group->refs--;
                group->live--;
                slot->ended = 1;
                pthread_mutex_unlock(&group->lock);
            }
        }
        if (ret != 0) {
            return ret;
        }
    }
    return OS_SYSCTRL_OK;
}

u32 OsCreateTask(const OsTaskInfo *tasks, int count)
{
    return CreateTasks(tasks, count, NULL);
}

/* ---- the runner ---- */

/* How long the end of a runner waits for its task threads. */
#define RUNNER_END_WAIT_S 10

/*
 * The main task of one runner. It has its own copy of the process name: the
 * shared name field may already hold the next service's name when its thread
 * starts. The runner waits for ended and joins the thread.
 */
typedef struct {
    char procName[OS_SYSCTRL_NAME_LEN];
    u32 ended; /* atomic: set when the main loop has returned */
} RunnerMain;

static void *MainMsgRoutine(void *arg)
{
    RunnerMain *main = (RunnerMain *)arg;
    (void)OsPthreadSetName(MAIN_MSG_THREAD_NAME);
    u32 ret = OsMsgTaskRoutineByName(main->procName);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMsgTaskRoutineByName fail ret = 0x%x", ret);
    }
    __atomic_store_n(&main->ended, 1u, __ATOMIC_RELEASE);
    OsMsgMainWake();
    return NULL;
}

/*
 * Handler of every runner's main task. The exit request names the service
 * in its receiver, which is the runner's main task.
 */
static u32 MainTaskHandler(TagMsgBlock *block)
{
    if (block == NULL) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "no msg");
        return OS_SYSCTRL_ERR_NO_DATA;
    }
    if (block->msgId == OS_SYSCTRL_MSG_EXIT) {
        char name[OS_SYSCTRL_NAME_LEN];
        if (strncpy_s(name, sizeof(name), block->recvTaskName,
                      strnlen(block->recvTaskName, sizeof(name) - 1)) != EOK) {
            return OS_SYSCTRL_ERR_PARAM;
        }
        (void)OsExitServiceNotify(name);
        (void)OsMsgDestroy(name);
    }
    return OS_SYSCTRL_OK;
}

/*
 * Undoes a failed runner. The message system of the program is shared by
 * every service, so it is ended only when this runner brought it up;
 * otherwise only the runner's own main task is removed.
 */
static void RunnerUndo(int ownsMsgSystem, const char *procName, int mainTaskRegistered)
{
    if (ownsMsgSystem) {
        (void)OsMsgUninit();
    } else if (mainTaskRegistered) {
        (void)OsMsgUnregTask(NULL, 0, procName);
    }
}

/*
 * The end of a runner's process: the queues of its tasks that are still
 * registered are removed, which ends their loops, and the task threads are
 * waited for (bounded); a thread that does not end is named in the log.
 */
static void RunnerEndTasks(const OsTaskInfo *tasks, int count, RunnerTasks *group)
{
    for (int i = 0; i < count; ++i) {
        if (tasks[i].handler != NULL) {
            (void)OsMsgUnregTask(NULL, 0, tasks[i].name);
        }
    }
    struct timespec until;
    (void)clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += RUNNER_END_WAIT_S;
    pthread_mutex_lock(&group->lock);
    while (group->live > 0 && pthread_cond_timedwait(&group->cond, &group->lock, &until) == 0) {
    }
    for (int i = 0; i < group->count && group->live > 0; ++i) {
        if (group->tasks[i].row != NULL && !group->tasks[i].ended) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "task %s did not end", group->tasks[i].row->name);
        }
    }
    RunnerTasksPut(group);
}

/* True when the program's message system runs under procName. */
static int RunsOwnMsgSystem(const char *procName)
{
    char current[OS_SYSCTRL_NAME_LEN];
    return OsMsgGetProcName(current, sizeof(current)) == OS_MSG_OK &&
           strncmp(current, procName, OS_SYSCTRL_NAME_LEN) == 0;
}

u32 OsTaskRun(const char *procName, const OsTaskInfo *tasks, int count)
{
    if (tasks == NULL && count != 0) {
        return OS_SYSCTRL_ERR_NO_DATA;
    }
    if (!NameOk(procName)) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_INFO, "sysctrl init proc: %s", procName);
    errno_t err = strcpy_s(g_runnerProcName, sizeof(g_runnerProcName), procName);
    if (err != EOK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "secure func return fail! ret = %d", err);
        return (u32)err;
    }

    char current[OS_SYSCTRL_NAME_LEN];
    int ownsMsgSystem = OsMsgGetProcName(current, sizeof(current)) == OS_MSG_ERR_NOT_INIT;
    u32 ret = OsMsgInit(procName);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "msg init fail ret = 0x%x", ret);
        return ret;
    }
    ret = OsMsgRegTask(procName, OS_SYSCTRL_MAIN_TASK_DEPTH, MainTaskHandler);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMsgRegTask fail ret = 0x%x", ret);
        RunnerUndo(ownsMsgSystem, procName, 0);
        return ret;
    }

    RunnerTasks *group = RunnerTasksNew(count);
    if (group == NULL) {
        RunnerUndo(ownsMsgSystem, procName, 1);
        return OS_SYSCTRL_ERR_NOMEM;
    }
    RunnerMain main;
    (void)memset_s(&main, sizeof(main), 0, sizeof(main));
    (void)strcpy_s(main.procName, sizeof(main.procName), procName);
    pthread_t mainThread;
    int rc = OsPthreadCreate(&mainThread, NULL, MainMsgRoutine, &main);
    if (rc != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "Create main msg routine thread fail ret = 0x%x", (u32)rc);
        pthread_mutex_lock(&group->lock);
        RunnerTasksPut(group);
        RunnerUndo(ownsMsgSystem, procName, 1);
        return (u32)rc;
    }

    ret = CreateTasks(tasks, count, group);
    if (ret != 0 && ret != OS_SYSCTRL_ERR_NO_DATA) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsCreateTask fail ret = 0x%x", ret);
        pthread_mutex_lock(&group->lock);
        RunnerTasksPut(group);
        RunnerUndo(ownsMsgSystem, procName, 1);
        (void)OsPthreadJoin(mainThread, NULL);
        return ret;
    }

    ret = OS_SYSCTRL_OK; /* a runner without a table runs its main task alone */
    (void)OsCreateServiceNotify(procName, 1);

    /*
     * A runner whose name is the message system's own ends with it. Any
     * other service of the program ends when its main task is removed (its
     * main loop returns) or when the message server quits.
     */
    if (RunsOwnMsgSystem(procName)) {
        ret = OsMsgMain();
        if (ret != 0) {
            SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "OsMsgMain fail ret = 0x%x", ret);
            (void)OsExitServiceNotify(procName);
        }
        RunnerUndo(ownsMsgSystem, procName, 1);
        (void)OsPthreadJoin(mainThread, NULL);
    } else {
        u32 stopped = OsMsgMainUntil(&main.ended);
        if (stopped == OS_MSG_OK) {
            (void)OsExitServiceNotify(procName);
        }
        RunnerUndo(ownsMsgSystem, procName, stopped != OS_MSG_OK);
        (void)OsPthreadJoin(mainThread, NULL);
    }
    RunnerEndTasks(tasks, count, group);
    return ret;
}

/* ---- service control requests ---- */

u32 OsSetMsgBlock(TagMsgBlock *block, const char *self, const char *peer, u32 msgId)
{
    if (block == NULL || (self != NULL && !NameOk(self)) || (peer != NULL && !NameOk(peer))) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    block->msgId = msgId;
    block->uid = (u32)OsGetUId();
    block->pid = (u32)OsGetPId();
    errno_t err = EOK;
    if (self != NULL) {
        err = strcpy_s(block->sendProcName, sizeof(block->sendProcName), self);
        if (err == EOK) {
            err = strcpy_s(block->sendTaskName, sizeof(block->sendTaskName), self);
        }
    }
    if (err == EOK && peer != NULL) {
        err = strcpy_s(block->recvProcName, sizeof(block->recvProcName), peer);
        if (err == EOK) {
            err = strcpy_s(block->recvTaskName, sizeof(block->recvTaskName), peer);
        }
    }
    if (err != EOK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "secure func return fail! ret = %d", err);
        return (u32)err;
    }
    return OS_SYSCTRL_OK;
}

/* Payload {value, service, service, param}; service is checked by the caller. */
static u32 FillPayload(OsSysctrlMsg *msg, u32 value, const char *service, u32 param)
{
    (void)memset_s(msg, sizeof(*msg), 0, sizeof(*msg));
    msg->value = value;
    msg->param = param;
    errno_t err = strcpy_s(msg->name, sizeof(msg->name), service);
    if (err == EOK) {
        err = strcpy_s(msg->nameAgain, sizeof(msg->nameAgain), service);
    }
    if (err != EOK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "secure func return fail! ret = %d", err);
        return (u32)err;
    }
    return OS_SYSCTRL_OK;
}

/* Builds a request from self to the controller and sends it asynchronously. */
static u32 SendAsyn(const char *self, u32 msgId, u32 value, const char *service, u32 param)
{
    TagMsgBlock block;
    OsSysctrlMsg msg;
    u32 ret = OsSetMsgBlock(&block, self, OS_SYSCTRL_NAME, msgId);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "Set MsgBlock Fail! ret = %d", (int)ret);
        return ret;
    }
    ret = FillPayload(&msg, value, service, param);
    if (ret != 0) {
        return ret;
    }
    block.data = &msg;
    block.dataLen = sizeof(msg);
    return OsMsgAsynSend(&block);
}

u32 OsCreateServiceNotify(const char *name, u32 isSuccess)
{
    if (!NameOk(name)) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    SYSCTRL_LOG(OS_LOG_LEVEL_DEBUG, "OsCreateServiceNotify localInstName:%s, tid:%d, isSuccess:%u", name,
                (int)OsGetTId(), isSuccess);
    return SendAsyn(name, OS_SYSCTRL_MSG_CREATED, (u32)OsGetPId(), name, isSuccess);
}

u32 OsExitServiceNotify(const char *name)
{
    if (!NameOk(name)) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    return SendAsyn(name, OS_SYSCTRL_MSG_EXITED, (u32)OsGetPId(), name, 0);
}

u32 OsStopService(const char *self, const char *service)
{
    if (!NameOk(self) || !NameOk(service)) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    return SendAsyn(self, OS_SYSCTRL_MSG_STOP_SERVICE, (u32)OsGetPId(), service, 0);
}

u32 OsSysMonitorEventNotify(const char *name, u32 value)
{
    if (!NameOk(name)) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    return SendAsyn(name, OS_SYSCTRL_MSG_MONITOR_EVENT, value, name, value);
}

/* Sends a synchronous request to the controller; *response is set on 0. */
static u32 SendSyn(const char *self, u32 msgId, u32 value, const char *service, u32 param, u32 timeoutMs,
                   TagMsgBlock **response)
{
    TagMsgBlock block;
    OsSysctrlMsg msg;
    u32 ret = OsSetMsgBlock(&block, self, OS_SYSCTRL_NAME, msgId);
    if (ret != 0) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "Set MsgBlock Fail! ret = %d", (int)ret);
        return ret;
    }
    ret = FillPayload(&msg, value, service, param);
    if (ret != 0) {
        return ret;
    }
    block.data = &msg;
    block.dataLen = sizeof(msg);
    return OsMsgSynSend(&block, response, timeoutMs);
}

/* The answer's payload, or null when it is shorter than a control payload. */
static const OsSysctrlMsg *ResponsePayload(const TagMsgBlock *response)
{
    if (response == NULL || response->data == NULL || response->dataLen < sizeof(OsSysctrlMsg)) {
        return NULL;
    }
    return (const OsSysctrlMsg *)response->data;
}

u32 OsStartService(const char *self, const char *service, u32 *out, u32 timeoutMs)
{
    if (!NameOk(self) || !NameOk(service)) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    if (timeoutMs == 0) {
        timeoutMs = OS_SYSCTRL_START_TIMEOUT_MS;
    }
    TagMsgBlock *response = NULL;
    u32 ret = SendSyn(self, OS_SYSCTRL_MSG_START_SERVICE, (u32)OsGetPId(), service, timeoutMs, timeoutMs, &response);
    if (ret != 0) {
        (void)OsStopService(self, service);
        return ret;
    }
    const OsSysctrlMsg *answer = ResponsePayload(response);
    if (answer == NULL) {
        /* The answer still belongs to this thread until it is freed. */
        (void)OsMsgSynRespFree(response);
        return OS_SYSCTRL_ERR_NO_DATA;
    }
    u32 status = answer->param;
    u32 value = answer->value;
    (void)OsMsgSynRespFree(response);
    if (status != 0) {
        return status;
    }
    if (out != NULL) {
        *out = value;
    }
    return OS_SYSCTRL_OK;
}

u32 OsGetServiceStat(const char *self, const char *service, u32 *state)
{
    if (!NameOk(self) || !NameOk(service) || state == NULL) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    TagMsgBlock *response = NULL;
    u32 ret = SendSyn(self, OS_SYSCTRL_MSG_SERVICE_STATE, 0, service, 0, OS_SYSCTRL_STATE_TIMEOUT_MS, &response);
    if (ret != 0) {
        return ret;
    }
    const OsSysctrlMsg *answer = ResponsePayload(response);
    if (answer == NULL) {
        (void)OsMsgSynRespFree(response);
        return OS_SYSCTRL_ERR_NO_DATA;
    }
    *state = answer->value;
    return OsMsgSynRespFree(response);
}

/* ---- version and debug output ---- */

u32 OsGetVersion(char *buf, u32 len)
{
    if (buf == NULL || len < sizeof(OS_SYSCTRL_VERSION)) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    errno_t err = strcpy_s(buf, len, OS_SYSCTRL_VERSION);
    if (err != EOK) {
        SYSCTRL_LOG(OS_LOG_LEVEL_ERROR, "secure func return fail! ret = %d", err);
        return (u32)err;
    }
    return OS_SYSCTRL_OK;
}

u32 OsRegDebugFunc(OsDebugFunc fn)
{
    if (fn == NULL) {
        return OS_SYSCTRL_ERR_PARAM;
    }
    if (g_debugFunc == NULL) {
        g_debugFunc = fn;
    }
    return OS_SYSCTRL_OK;
}

void OsDebugLog(const char *file, u32 line, u32 level, const char *format, ...)
{
    static const char *const levelNames[] = { "DEBUG", "INFO", "WARN", "ERROR", "FATAL" };
    OsDebugFunc fn = g_debugFunc;
    if (fn == NULL || file == NULL || format == NULL || level >= sizeof(levelNames) / sizeof(levelNames[0])) {
        return;
    }
    const char *base = strrchr(file, '/');
    base = base != NULL ? base + 1 : file;
    char text[OS_SYSCTRL_DEBUG_TEXT_MAX];
    int n = sprintf_s(text, sizeof(text), "<FILE: %s LINE:%4u> <%s> ", base, line, levelNames[level]);
    if (n < 0) {
        fn(level, "OsDebugLog sprintf_s func return fail!");
        return;
    }
    va_list ap;
    va_start(ap, format);
    int m = vsprintf_s(text + n, sizeof(text) - (size_t)n, format, ap);
    va_end(ap);
    if (m < 0) {
        fn(level, "OsDebugLog vsprintf_s func return fail!");
    }
    fn(level, text);
}
