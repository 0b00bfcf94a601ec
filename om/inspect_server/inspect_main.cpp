/*
 * Start of the inspection server: the timer set-up, the task tables of the
 * logical process "ominspect", the entries of "iom_srv_task" and the
 * heartbeat task that keeps the server's log across log-service restarts.
 */
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "inspect_config_internal.h"
#include "inspect_server_internal.h"
#include "om_inspect_server.h"
#include "os_monitor_interface.h"
#include "os_signal.h"
#include "os_timer.h"
#include "secbnd.h"

#define MAIN_SRC "inspect_main"
#define INSPECT_SERVER_DEPTH 512u
#define INSPECT_HEARTBEAT_TASK "heartbeat"
#define INSPECT_HEARTBEAT_DEPTH 64u
#define INSPECT_MONITOR_TIMEOUT_MS 30000u
#define INSPECT_HEARTBEAT_TICKS 5u
#define INSPECT_LOG_RESTART_EVENT 0x200002u
#define INSPECT_LOG_PROC "omlog"

namespace {

void *InspectTaskEntry(void *)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, MAIN_SRC, "InspectTaskEntry start... ");
    InitInspectServer();
    Inspect::Init();
    (void)InitInspectInside();
    Inspect::InitDot();
    (void)OsMsgTaskRoutineByName(INSPECT_SERVER_TASK_NAME);
    return nullptr;
}

void *InspectThreadEntry(void *)
{
    INSPECT_LOG(INSPECT_LEVEL_INFO, MAIN_SRC, "InspectThreadEntry start... ");
    (void)InspectLogInit(INSPECT_LOG_MODULE_NAME);
    Inspect::Init();
    (void)InitInspectInside();
    (void)OsMsgTaskRoutineByName(INSPECT_SERVER_TASK_NAME);
    return nullptr;
}

const OsTaskInfo g_inspectSingleTasks[1] = {
    { INSPECT_SERVER_TASK_NAME, 0, 0, 0, INSPECT_SERVER_DEPTH, InspectMsgProcess, InspectThreadEntry },
};

void InspectMsgPrint(u32, const char *text)
{
    printf("%s\n", text);
}

void InspectHeartBeatTimer(OsTmrInfo *)
{
    (void)OsMonitorProActivate(INSPECT_SERVER_PROC_NAME);
}

}  // namespace

const OsTaskInfo g_inspectFullTasks[INSPECT_FULL_TASK_NUM] = {
    { INSPECT_SERVER_TASK_NAME, 0, 0, 0, INSPECT_SERVER_DEPTH, InspectMsgProcess, InspectTaskEntry },
    { INSPECT_HEARTBEAT_TASK, 0, 0, 0, INSPECT_HEARTBEAT_DEPTH, InspectHeartBeatMsgProcess, InspectHeartBeatThread },
};

u32 InitTimer(void)
{
    sigset_t set;
    int ret = OsSigEmptySet(&set);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "OsSigEmptySet fail:%d", ret);
        return (u32)ret;
    }
    const int signals[] = { SIGCHLD, SIGUSR1 };
    for (int signo : signals) {
        ret = OsSigAddSet(&set, signo);
        if (ret != 0) {
            INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "OsSigAddSet fail:%d", ret);
            return (u32)ret;
        }
    }
    ret = OsPthreadSigmask(SIG_BLOCK, &set, nullptr);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "OsPthreadSigmask fail:%d", ret);
        return (u32)ret;
    }
    ret = OsTmrManagerInit(1, 0, 0);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "Init 10ms timer failed:%d", ret);
        return (u32)ret;
    }
    return 0;
}

void InitInspectServer(void)
{
    (void)InspectLogInit(INSPECT_LOG_MODULE_NAME);
    InspectBackupTessalogInit();
}

void *InspectHeartBeatThread(void *)
{
    u32 reg = OsMonitorProReg(INSPECT_SERVER_PROC_NAME, INSPECT_MONITOR_TIMEOUT_MS);
    if (reg != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "strcpy_s failed, err is %d", (int)reg);
    }
    OsTmrInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    info.interval10Ms = INSPECT_HEARTBEAT_TICKS;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = InspectHeartBeatTimer;
    void *timer = nullptr;
    i32 ret = OsTmrCreate(&info, &timer);
    if (ret != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "OsTmrCreate fail:%d", ret);
    } else {
        INSPECT_LOG(INSPECT_LEVEL_INFO, MAIN_SRC, "OsTmrCreate succ");
    }
    OsMsgSubscribeEntry entry;
    (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    entry.eventId = INSPECT_LOG_RESTART_EVENT;
    (void)strcpy_s(entry.procName, sizeof(entry.procName), INSPECT_LOG_PROC);
    (void)strcpy_s(entry.taskName, sizeof(entry.taskName), INSPECT_LOG_PROC);
    (void)strcpy_s(entry.recvTaskName, sizeof(entry.recvTaskName), INSPECT_HEARTBEAT_TASK);
    u32 sub = OsMsgSubscribeEvent(&entry, 1);
    if (sub != 0) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "OsMsgSubscribeEvent failed! ret = %d", (int)sub);
    }
    (void)OsMsgTaskRoutineByName(INSPECT_HEARTBEAT_TASK);
    return nullptr;
}

u32 InspectHeartBeatMsgProcess(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->msgId != INSPECT_LOG_RESTART_EVENT || !InspectCheckPackagesValidByUid(msg->uid)) {
        INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "msg is NULL");
        return 1;
    }
    std::string sender(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName)));
    INSPECT_LOG(INSPECT_LEVEL_INFO, MAIN_SRC, "proc restart recv msg id:%u from %s", msg->msgId, sender.c_str());
    if (sender == INSPECT_LOG_PROC) {
        InspectLogUninit();
        u32 ret = InspectLogInit(INSPECT_LOG_MODULE_NAME);
        if (ret != 0) {
            INSPECT_LOG(INSPECT_LEVEL_ERROR, MAIN_SRC, "InspectLogInit fail : %u ", ret);
        }
    }
    return 0;
}

void *NuviInspectTaskMain(void *)
{
    (void)InitTimer();
    (void)OsMsgRegLogFunc(InspectMsgPrint);
    (void)OsTaskRun(INSPECT_SERVER_PROC_NAME, g_inspectSingleTasks, 1);
    return nullptr;
}
