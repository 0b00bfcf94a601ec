/*
 * Engine tasks: the common task "COMMON", which keeps the engine's link to
 * the platform services (monitor, private logs, ssh channel, service
 * restarts, the media-control server's exit), and the thin task shells of
 * VCODEC, VENCIMG, VDECSTM, VMOUSE, VIMG, SWHV, SWHV_TIMER and VCAP: one
 * runner (RunShell) over each task's row of names, flag and initialisation,
 * and handlers that hand each parsed message to their part's dispatcher.
 */
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "jvqv_img.h"
#include "jvqv_internal.h"
#include "om_log_client.h"
#include "os_monitor_interface.h"
#include "os_msg.h"
#include "os_thread.h"

u32 JVQV_DEALMSG_MAXTIME = 100;
u32 m_bJVQVCodecExitloopFlag = 0;
u32 m_bJVQVEncOneImgExitLoopFlag = 0;
u32 m_bJVQVDecOneStmExitLoopFlag = 0;
u32 m_bJVQVCapStmExitloopFlag = 0;

namespace {

constexpr u32 kEventProcStarted = 0x200002;
constexpr u32 kEventProcExited = 0x200003;
constexpr u32 kMonitorTimeoutMs = 30000;
constexpr u32 kCodecSlowMs = 500;
constexpr u32 kSubscriptions = 5;

// The common task's helper threads. They live until the task's loop ends,
// then hear the stop and are waited for (bounded); the ssh and private-log
// threads end on their own after their set-up and are started again on a
// restart. Each is detached and counts itself out.
std::mutex g_helperLock;
std::condition_variable g_helperStop;  // the stop, and each helper's end
bool g_helpersStopping = false;        /* guarded by g_helperLock */
u32 g_helpersLive = 0;                 /* guarded by g_helperLock */
constexpr auto kHelpersEndWait = std::chrono::seconds(5);

// Sleeps up to ms; false once the helpers are told to stop.
bool HelperNap(u32 ms)
{
    std::unique_lock<std::mutex> hold(g_helperLock);
    return !g_helperStop.wait_for(hold, std::chrono::milliseconds(ms), [] { return g_helpersStopping; });
}

void StartThread(void *(*fn)(void *), const char *failText)
{
    std::lock_guard<std::mutex> hold(g_helperLock);
    if (g_helpersStopping) {
        return;
    }
    try {
        std::thread([fn] {
            (void)fn(nullptr);
            std::lock_guard<std::mutex> done(g_helperLock);
            g_helpersLive--;
            g_helperStop.notify_all();
        }).detach();
        g_helpersLive++;
    } catch (const std::system_error &e) {
        JVQV_Print("JVQV", failText, static_cast<unsigned>(e.code().value()));
        JVQV_LOG(JVQV_LOG_ERROR, failText, static_cast<unsigned>(e.code().value()));
    }
}

void StopHelpers()
{
    std::unique_lock<std::mutex> hold(g_helperLock);
    g_helpersStopping = true;
    g_helperStop.notify_all();
    if (!g_helperStop.wait_for(hold, kHelpersEndWait, [] { return g_helpersLive == 0; })) {
        JVQV_LOG(JVQV_LOG_ERROR, "%u helper threads of the common task did not end", g_helpersLive);
    }
    g_helpersStopping = false;
}

void *MonitorThread(void *)
{
    (void)OsPthreadSetName("VIDEO_OS_THREAD");
    do {
        (void)OsMonitorProActivate(JVQV_PROC_NAME);
    } while (HelperNap(1000));
    return nullptr;
}

void *PrivateLogThread(void *)
{
    (void)OsPthreadSetName("VIDEO_LOG_THREAD");
    while (JvqvLogInit("V") != 0) {
        if (!HelperNap(1000)) {
            return nullptr;
        }
    }
    for (;;) {
        (void)NuviVideoPrivateLogInit("Video.log", 0);
        if (NuviVideoPrivateLogInit("VideoDot.log", 1) == 0) {
            break;
        }
        JVQV_Print("JVQV", "init private log fail");
        if (!HelperNap(1000)) {
            return nullptr;
        }
    }
    JVQV_Print("JVQV", "init private log ok");
    return nullptr;
}

void *SshThread(void *)
{
    (void)OsPthreadSetName("VIDEO_SSH_THREAD");
    if (NuviVideoGetNeedInitSshFlag() == 1) {
        NuviVideoLogInitSshFuns();
        if (NuviVideoLogSshInit("Video", NuviVideoGetOmSshCpuId()) != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "NuviVideoLogSshInit fail");
            JVQV_Print("JVQV", "NuviVideoLogSshInit fail");
            return nullptr;
        }
        JvqvSshServerStart();
        NuviVideoRegDebugFunToOm();
    }
    JVQV_Print("JVQV", "NuviVideoLogSshInit ok");
    return nullptr;
}

void FillSubscription(OsMsgSubscribeEntry *entry, u32 eventId, const char *proc)
{
    std::memset(entry, 0, sizeof(*entry));
    entry->eventId = eventId;
    (void)std::snprintf(entry->procName, sizeof(entry->procName), "%s", proc);
    (void)std::snprintf(entry->taskName, sizeof(entry->taskName), "%s", proc);
    (void)std::snprintf(entry->recvTaskName, sizeof(entry->recvTaskName), "%s", "COMMON");
}

u32 SendPlain(u32 senderCpu, u32 senderTask, u32 receiverCpu, u32 receiverTask, u16 msgId)
{
    TagJvqvSmsg msg{};
    msg.routeWord = 1;
    msg.usMsgID = msgId;
    return JVQV_SendMsg(senderCpu, senderTask, receiverCpu, receiverTask, &msg);
}

// The part of a task shell that every shell shares: wait for the main
// control's queues (a time-out is logged and the task goes on).
void WaitForMainControl(const char *task)
{
    if (JVQVScIsInit(JVQV_SC_INIT_WAIT_MS) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_WARNING, "%s: main control queues not ready after %u ms, going on", task,
                 JVQV_SC_INIT_WAIT_MS);
        JVQV_TRACE(JVQV_TRACE_WARNING, "%s: main control queues not ready, going on", task);
    }
}

void RunLoop(const char *task, const char *failText, u32 failLevel)
{
    if (OsMsgTaskRoutineByName(task) != 0) {
        JVQV_TRACE(failLevel, "%s", failText);
    }
}

// Parses one block; 1 and the parse failure traced when it cannot.
u32 Parse(TagMsgBlock *block, JVQV_S_MESSAGE *msg)
{
    std::memset(msg, 0, sizeof(*msg));
    if (ParseSimpleMsg(block, msg) != JVQV_OK) {
        JVQV_ERR_TRACE("failed to parse or adapt message.");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// One task main of the family, in the order each runs: name its thread,
// its begin time, "<task> task start", clear its exit flag, wait for main
// control's queues, its own initialisation, its entry in the task list, its
// end time, its message loop, "<task> task end".
struct TaskShell {
    const char *task;          // the name of its message loop
    const char *thread;
    const char *beginLabel;    // null: none
    const char *endLabel;
    u32 *exitFlag;             // null: none
    bool waitForMain;
    bool (*init)();            // null: none; false: the task ends there
    const char *loopFailText;  // null: a loop that cannot start is not traced
    u32 loopFailLevel;
};

void *RunShell(const TaskShell &s)
{
    (void)OsPthreadSetName(s.thread);
    if (s.beginLabel != nullptr) {
        PrintNuviVideoInitTime(s.beginLabel);
    }
    JVQV_INFO_TRACE("%s task start", s.task);
    if (s.exitFlag != nullptr) {
        *s.exitFlag = 0;
    }
    if (s.waitForMain) {
        WaitForMainControl(s.task);
    }
    if (s.init != nullptr && !s.init()) {
        return nullptr;
    }
    (void)NuviVideoAddInfo();
    PrintNuviVideoInitTime(s.endLabel);
    if (s.loopFailText != nullptr) {
        RunLoop(s.task, s.loopFailText, s.loopFailLevel);
    } else {
        (void)OsMsgTaskRoutineByName(s.task);
    }
    JVQV_INFO_TRACE("%s task end", s.task);
    return nullptr;
}

// A handler of the family: a null block fails (traced as nullText when
// given), then the parsed message goes to dispatch, whose result is dropped.
u32 HandleParsed(TagMsgBlock *block, const char *nullText, u32 (*dispatch)(JVQV_S_MESSAGE *))
{
    if (block == nullptr) {
        if (nullText != nullptr) {
            JVQV_NULL_REPORT(nullText);
        }
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (Parse(block, &msg) != JVQV_OK) {
        return JVQV_ERR;
    }
    (void)dispatch(&msg);
    return JVQV_OK;
}

bool CodecInit()
{
    JVQV_CodecTaskInit();
    return true;
}

bool ImgInit()
{
    (void)JVQV_IMG_Init();
    return true;
}

bool SwitchInit()
{
    if (SwhvInitTask() == 1) {
        JVQV_ERR_TRACE("SWHV init failed");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

u32 UidPermissionCheck(const TagMsgBlock *block)
{
    if (block == nullptr) {
        return 0;
    }
    return block->uid == 0 || block->uid == static_cast<u32>(getuid()) ? 1 : 0;
}

u32 JvqvFromEngineTask(const TagMsgBlock *block)
{
    if (UidPermissionCheck(block) == 0) {
        return 0;
    }
    // Every service of the program shares the message system, and with it its process name: only the task
    // name tells an engine task apart.
    if (std::strncmp(block->sendProcName, JVQV_PROC_NAME, sizeof(block->sendProcName)) != 0) {
        char own[sizeof(block->sendProcName)] = "";
        if (OsMsgGetProcName(own, sizeof(own)) != 0 ||
            std::strncmp(block->sendProcName, own, sizeof(block->sendProcName)) != 0) {
            return 0;
        }
    }
    const u32 *ids = JvqvTaskIds();
    for (u32 i = 0; i < JVQV_TASK_ID_COUNT; i++) {
        const char *name = JvqvTaskIdName(ids[i]);
        if (name != nullptr && std::strncmp(block->sendTaskName, name, sizeof(block->sendTaskName)) == 0) {
            return 1;
        }
    }
    return 0;
}

void NuviVideoOsDebug(u32 level, const char *text)
{
    JVQV_INFO_TRACE("level[%d]: %s", static_cast<int>(level), text != nullptr ? text : "");
}

void LogPrintf(u32 level, const char *text)
{
    if (text == nullptr) {
        return;
    }
    if (level == 1) {
        std::printf("msg info log=%s\n", text);
    } else if (level == 3) {
        std::printf("msg error log=%s\n", text);
    } else {
        std::printf("msg log=%s\n", text);
    }
}

u32 NuviVideoGetNeedInitSshFlag(void)
{
    const u32 type = NuviVideoGetTermType();
    return type >= 15 && type <= 22 ? 1 : 0;
}

u32 NuviVideoGetOmSshCpuId(void)
{
    const u32 type = NuviVideoGetTermType();
    return type >= 16 && type <= 22 ? 2 : 1;
}

void NuviVideoRegDebugFunToOm(void)
{
    JVQV_RegDebugFun();
    OSV_RegDebugFun();
    VIO_RegDebugFun();
    const u32 type = NuviVideoGetTermType();
    if (type < 16 || type > 22) {
        SwhvDebugRegister();
    }
}

void *JVQV_CommonTask(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName("COMMON_TASK");
    PrintNuviVideoInitTime("COMMON_Beg");
    StartThread(PrivateLogThread, "Create private log pthread failed:%#x!");
    StartThread(SshThread, "Create ssh pthread failed:%#x!");
    (void)OsMonitorProReg(JVQV_PROC_NAME, kMonitorTimeoutMs);
    StartThread(MonitorThread, "Create os pthread failed:%#x!");
    OsMsgSubscribeEntry subs[kSubscriptions];
    FillSubscription(&subs[0], kEventProcStarted, "omssh");
    FillSubscription(&subs[1], kEventProcStarted, "omlog");
    FillSubscription(&subs[2], kEventProcStarted, "ominspect");
    FillSubscription(&subs[3], kEventProcStarted, "omdevm");
    FillSubscription(&subs[4], kEventProcExited, "MediaCtlSrvPro");
    const u32 ret = OsMsgSubscribeEvent(subs, kSubscriptions);
    if (ret != 0) {
        JVQV_Print("JVQV", "OsMsgSubscribeEvent failed:%#x!", ret);
        JVQV_Print("JVQV", "registe start event failed:%#x!", ret);
    }
    PrintNuviVideoInitTime("COMMON_End");
    (void)OsMsgTaskRoutineByName("COMMON");
    if (ret == 0) {
        (void)OsMsgUnsubscribeEvent(subs, kSubscriptions);
    }
    StopHelpers();
    return nullptr;
}

u32 JVQV_CommonHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "input msg is nullptr");
        return JVQV_ERR;
    }
    if (UidPermissionCheck(block) == 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "permission denied");
        return JVQV_ERR;
    }
    const bool nameOk = VideoCheckCharArray(block->sendProcName, sizeof(block->sendProcName)) == 0;
    if (nameOk) {
        JVQV_LOG(JVQV_LOG_INFO, "recv start event msgId[%d], procName[%s]", static_cast<int>(block->msgId),
                 block->sendProcName);
    } else {
        JVQV_LOG(JVQV_LOG_INFO, "recv start event msgId[%d]", static_cast<int>(block->msgId));
        return JVQV_OK;
    }
    if (std::strcmp(block->sendProcName, "MediaCtlSrvPro") == 0) {
        JVQV_LOG(JVQV_LOG_INFO, "recv MediaControl died event");
        const u32 ret = SendPlain(0, TASKIDX_COMMON, 0, TASKIDX_VCTL, VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "JVQV_SendMsg VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT failed ret[%d]",
                     static_cast<int>(ret));
        }
        return JVQV_OK;
    }
    if (std::strcmp(block->sendProcName, "omssh") == 0) {
        StartThread(SshThread, "Create ssh pthread failed:%#x!");
        const u32 slave = NuviVideoGetSlaveCpuId();
        const u32 ret =
            SendPlain(JVQV_GetLocalCpuId(), TASKIDX_COMMON, slave, TASKIDX_COMMON, VIDEO_OMSSH_RESTART_MSG);
        if (ret != 0) {
            JVQV_LOG(JVQV_LOG_ERROR, "MSC msg failed!  usMsgID[%u], slaveCpuId[%u], ret[%d]",
                     VIDEO_OMSSH_RESTART_MSG, slave, static_cast<int>(ret));
        }
    } else if (std::strcmp(block->sendProcName, "omlog") == 0) {
        NuviOmLogClientUnInit();
        StartThread(PrivateLogThread, "Create private log pthread failed:%#x!");
    }
    return JVQV_OK;
}

/* ---- task shells ---- */

void *JVQV_CODECTask(void *)
{
    static const TaskShell kShell = { "VCODEC", "VCODEC_TASK", "VCODEC_Beg", "VECODEC_End", &m_bJVQVCodecExitloopFlag, true, CodecInit,
                                        "init codec ", JVQV_TRACE_INFO };
    return RunShell(kShell);
}

u32 JVQV_CODECHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        JVQV_NULL_REPORT("pstMsg");
        return JVQV_ERR;
    }
    if (block->msgId == BSP_MSC_FREE_ASHMEM_MSG) {
        JVQV_INFO_TRACE("recv_msg BSP_MSC_FREE_ASHMEM_MSG dataLen=%u", block->dataLen);
        return NuviVideoFreeOsShmInfo(block);
    }
    JVQV_S_MESSAGE msg;
    if (Parse(block, &msg) != JVQV_OK) {
        return JVQV_ERR;
    }
    const u32 begin = JVQV_CLK_getltime();
    (void)JVQV_CodecMsgCtrl(&msg);
    const u32 cost = JVQV_CLK_getltime() - begin;
    if (cost > kCodecSlowMs) {
        JVQV_INFO_TRACE("deal msg %u cost too much time[%u]", msg.usMsgID, cost);
        JVQV_LOG(JVQV_LOG_WARNING, "deal msg %u cost too much time[%u]", msg.usMsgID, cost);
    }
    return JVQV_OK;
}

void *JVQV_ENCIMGTask(void *)
{
    static const TaskShell kShell = { "VENCIMG", "VENCIMG_TASK", "VENCIMG_Beg", "VOI_End", &m_bJVQVEncOneImgExitLoopFlag, true,
                                        nullptr, "init routine encimg fail", JVQV_TRACE_INFO };
    return RunShell(kShell);
}

u32 JVQV_ENCIMGHandler(TagMsgBlock *block)
{
    return HandleParsed(block, "pstMsg", JVQV_EncImgMsgCtrl);
}

void *JVQV_DECSTMTask(void *)
{
    static const TaskShell kShell = { "VDECSTM", "VDECSTM_TASK", "VDECSTM_Beg", "VEDCSTM_End", &m_bJVQVDecOneStmExitLoopFlag, true,
                                        nullptr, "Dec task receive dec msg err", JVQV_TRACE_ERROR };
    return RunShell(kShell);
}

u32 JVQV_DECSTMHandler(TagMsgBlock *block)
{
    return HandleParsed(block, "pstMsg", JVQV_DecStmMsgCtrl);
}

void *JVQV_DECMOUSETask(void *)
{
    static const TaskShell kShell = { "VMOUSE", "VMOUSE_TASK", nullptr, "VMOUSE_End", nullptr, true, nullptr,
                                        "init TASKIDX_VIMG ", JVQV_TRACE_ERROR };
    return RunShell(kShell);
}

u32 JVQV_DataAuxMouseHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (Parse(block, &msg) != JVQV_OK) {
        return JVQV_ERR;
    }
    // The cursor blocks travel by address: taken from the engine's own tasks only.
    if (JvqvFromEngineTask(block) == 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "msg[%#x] from task [%.16s] of [%.16s] refused: not an engine task",
                 static_cast<unsigned>(msg.usMsgID), block->sendTaskName, block->sendProcName);
        return JVQV_ERR;
    }
    (void)JVQV_BranchMsgDataAuxMouseCtrl(&msg);
    return JVQV_OK;
}

void *JVQV_IMGTask(void *)
{
    static const TaskShell kShell = { "VIMG", "VIMG_TASK", "VIMG_Beg", "VIMG_End", nullptr, true, ImgInit,
                                        "init TASKIDX_VIMG ", JVQV_TRACE_ERROR };
    return RunShell(kShell);
}

u32 JVQV_IMGHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (Parse(block, &msg) != JVQV_OK) {
        return JVQV_ERR;
    }
    const u32 begin = JVQV_CLK_getltime();
    (void)JVQV_IMG_MsgHandle(&msg);
    const u32 cost = JVQV_CLK_getltime() - begin;
    if (cost > JVQV_DEALMSG_MAXTIME) {
        JVQV_INFO_TRACE("JVQV_IMG deal msg %u cost too much time[%u]", msg.usMsgID, cost);
        JVQV_LOG(JVQV_LOG_WARNING, "JVQV_IMG deal msg %u cost too much time[%u]", msg.usMsgID, cost);
    }
    return JVQV_OK;
}

void *JVQV_SWITCHTask(void *)
{
    static const TaskShell kShell = { "SWHV", "SWHV_TASK", "SWHV_Beg", "SWHV_End", nullptr, true, SwitchInit,
                                        "init codec ", JVQV_TRACE_INFO };
    return RunShell(kShell);
}

void *JVQV_SWITCH_TIMER_Task(void *)
{
    static const TaskShell kShell = { "SWHV_TIMER", "SWHV_TIMER_TASK", "SWHV_Beg", "SWHV_TIMER_End", nullptr, false, nullptr,
                                        "init codec ", JVQV_TRACE_INFO };
    return RunShell(kShell);
}

u32 JVQV_SWHVHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (Parse(block, &msg) != JVQV_OK) {
        return JVQV_ERR;
    }
    const int ret = SWHV_MsgDealHandle(&msg);
    return ret < 0 ? JVQV_ERR : static_cast<u32>(ret);
}

void *JVQV_VCAPTask(void *)
{
    static const TaskShell kShell = { "VCAP", "VCAP_TASK", "VCAP_Beg", "VCAP_End", &m_bJVQVCapStmExitloopFlag, true, nullptr, nullptr, 0 };
    return RunShell(kShell);
}

u32 JVQV_VCAPHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        JVQV_ERR_TRACE("pstMsg is null");
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (Parse(block, &msg) != JVQV_OK) {
        return JVQV_ERR;
    }
    (void)JVQV_VCAP_MsgHandle(&msg);
    return JVQV_OK;
}

}  // extern "C"
