/*
 * Engine tasks: the one task main of every engine task (JvqvRunTask over
 * the task's row), the common task "COMMON", which keeps the engine's link
 * to the platform services (monitor, private logs, ssh channel, service
 * restarts, the media-control server's exit), and the thin task shells of
 * VCODEC, VENCIMG, VDECSTM, VMOUSE, VIMG, SWHV, SWHV_TIMER and VCAP with
 * handlers that hand each parsed message to their part's dispatcher.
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

// The common task's state between its start and its end.
OsMsgSubscribeEntry g_commonSubs[kSubscriptions];
u32 g_commonSubscribeRet = 0;

// A handler of the shells: a null block fails (traced as nullText when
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
    if (!JvqvParseBlock(block, &msg)) {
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

// The common task's start: its helper threads, its watch and its events.
bool CommonStart()
{
    StartThread(PrivateLogThread, "Create private log pthread failed:%#x!");
    StartThread(SshThread, "Create ssh pthread failed:%#x!");
    (void)OsMonitorProReg(JVQV_PROC_NAME, kMonitorTimeoutMs);
    StartThread(MonitorThread, "Create os pthread failed:%#x!");
    FillSubscription(&g_commonSubs[0], kEventProcStarted, "omssh");
    FillSubscription(&g_commonSubs[1], kEventProcStarted, "omlog");
    FillSubscription(&g_commonSubs[2], kEventProcStarted, "ominspect");
    FillSubscription(&g_commonSubs[3], kEventProcStarted, "omdevm");
    FillSubscription(&g_commonSubs[4], kEventProcExited, "MediaCtlSrvPro");
    g_commonSubscribeRet = OsMsgSubscribeEvent(g_commonSubs, kSubscriptions);
    if (g_commonSubscribeRet != 0) {
        JVQV_Print("JVQV", "OsMsgSubscribeEvent failed:%#x!", g_commonSubscribeRet);
        JVQV_Print("JVQV", "registe start event failed:%#x!", g_commonSubscribeRet);
    }
    return true;
}

void CommonEnd(u32)
{
    if (g_commonSubscribeRet == 0) {
        (void)OsMsgUnsubscribeEvent(g_commonSubs, kSubscriptions);
    }
    StopHelpers();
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

void *JVQV_CommonTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "COMMON", .thread = "COMMON_TASK", .beginLabel = "COMMON_Beg",
                                      .endLabel = "COMMON_End", .init = CommonStart, .unlisted = true,
                                      .afterLoop = CommonEnd };
    return JvqvRunTask(kRow);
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
    static const JvqvTaskRow kRow = { .task = "VCODEC", .thread = "VCODEC_TASK", .beginLabel = "VCODEC_Beg",
                                      .endLabel = "VECODEC_End", .startText = "VCODEC task start",
                                      .exitFlag = &m_bJVQVCodecExitloopFlag, .waitForMain = true,
                                      .notReady = JvqvGoOnWithoutMainControl, .init = CodecInit,
                                      .loopFailText = "init codec ", .loopFailLevel = JVQV_TRACE_INFO,
                                      .endText = "VCODEC task end" };
    return JvqvRunTask(kRow);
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
    if (!JvqvParseBlock(block, &msg)) {
        return JVQV_ERR;
    }
    const u32 begin = JVQV_CLK_getltime();
    (void)JVQV_CodecMsgCtrl(&msg);
    JvqvReportSlowDeal("", msg.usMsgID, JVQV_CLK_getltime() - begin, kCodecSlowMs);
    return JVQV_OK;
}

void *JVQV_ENCIMGTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VENCIMG", .thread = "VENCIMG_TASK", .beginLabel = "VENCIMG_Beg",
                                      .endLabel = "VOI_End", .startText = "VENCIMG task start",
                                      .exitFlag = &m_bJVQVEncOneImgExitLoopFlag, .waitForMain = true,
                                      .notReady = JvqvGoOnWithoutMainControl,
                                      .loopFailText = "init routine encimg fail", .loopFailLevel = JVQV_TRACE_INFO,
                                      .endText = "VENCIMG task end" };
    return JvqvRunTask(kRow);
}

u32 JVQV_ENCIMGHandler(TagMsgBlock *block)
{
    return HandleParsed(block, "pstMsg", JVQV_EncImgMsgCtrl);
}

void *JVQV_DECSTMTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VDECSTM", .thread = "VDECSTM_TASK", .beginLabel = "VDECSTM_Beg",
                                      .endLabel = "VEDCSTM_End", .startText = "VDECSTM task start",
                                      .exitFlag = &m_bJVQVDecOneStmExitLoopFlag, .waitForMain = true,
                                      .notReady = JvqvGoOnWithoutMainControl,
                                      .loopFailText = "Dec task receive dec msg err",
                                      .loopFailLevel = JVQV_TRACE_ERROR, .endText = "VDECSTM task end" };
    return JvqvRunTask(kRow);
}

u32 JVQV_DECSTMHandler(TagMsgBlock *block)
{
    return HandleParsed(block, "pstMsg", JVQV_DecStmMsgCtrl);
}

void *JVQV_DECMOUSETask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VMOUSE", .thread = "VMOUSE_TASK", .endLabel = "VMOUSE_End",
                                      .startText = "VMOUSE task start", .waitForMain = true,
                                      .notReady = JvqvGoOnWithoutMainControl, .loopFailText = "init TASKIDX_VIMG ",
                                      .loopFailLevel = JVQV_TRACE_ERROR, .endText = "VMOUSE task end" };
    return JvqvRunTask(kRow);
}

u32 JVQV_DataAuxMouseHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (!JvqvParseBlock(block, &msg)) {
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
    static const JvqvTaskRow kRow = { .task = "VIMG", .thread = "VIMG_TASK", .beginLabel = "VIMG_Beg",
                                      .endLabel = "VIMG_End", .startText = "VIMG task start", .waitForMain = true,
                                      .notReady = JvqvGoOnWithoutMainControl, .init = ImgInit,
                                      .loopFailText = "init TASKIDX_VIMG ", .loopFailLevel = JVQV_TRACE_ERROR,
                                      .endText = "VIMG task end" };
    return JvqvRunTask(kRow);
}

u32 JVQV_IMGHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (!JvqvParseBlock(block, &msg)) {
        return JVQV_ERR;
    }
    const u32 begin = JVQV_CLK_getltime();
    (void)JVQV_IMG_MsgHandle(&msg);
    JvqvReportSlowDeal("JVQV_IMG ", msg.usMsgID, JVQV_CLK_getltime() - begin, JVQV_DEALMSG_MAXTIME);
    return JVQV_OK;
}

void *JVQV_SWITCHTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "SWHV", .thread = "SWHV_TASK", .beginLabel = "SWHV_Beg",
                                      .endLabel = "SWHV_End", .startText = "SWHV task start", .waitForMain = true,
                                      .notReady = JvqvGoOnWithoutMainControl, .init = SwitchInit,
                                      .loopFailText = "init codec ", .loopFailLevel = JVQV_TRACE_INFO,
                                      .endText = "SWHV task end" };
    return JvqvRunTask(kRow);
}

void *JVQV_SWITCH_TIMER_Task(void *)
{
    static const JvqvTaskRow kRow = { .task = "SWHV_TIMER", .thread = "SWHV_TIMER_TASK", .beginLabel = "SWHV_Beg",
                                      .endLabel = "SWHV_TIMER_End", .startText = "SWHV_TIMER task start",
                                      .loopFailText = "init codec ", .loopFailLevel = JVQV_TRACE_INFO,
                                      .endText = "SWHV_TIMER task end" };
    return JvqvRunTask(kRow);
}

u32 JVQV_SWHVHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (!JvqvParseBlock(block, &msg)) {
        return JVQV_ERR;
    }
    const int ret = SWHV_MsgDealHandle(&msg);
    return ret < 0 ? JVQV_ERR : static_cast<u32>(ret);
}

void *JVQV_VCAPTask(void *)
{
    static const JvqvTaskRow kRow = { .task = "VCAP", .thread = "VCAP_TASK", .beginLabel = "VCAP_Beg",
                                      .endLabel = "VCAP_End", .startText = "VCAP task start",
                                      .exitFlag = &m_bJVQVCapStmExitloopFlag, .waitForMain = true,
                                      .notReady = JvqvGoOnWithoutMainControl, .endText = "VCAP task end" };
    return JvqvRunTask(kRow);
}

u32 JVQV_VCAPHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        JVQV_ERR_TRACE("pstMsg is null");
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    if (!JvqvParseBlock(block, &msg)) {
        return JVQV_ERR;
    }
    (void)JVQV_VCAP_MsgHandle(&msg);
    return JVQV_OK;
}

/* ---- the one task main ---- */

}  // extern "C"

void *JvqvRunTask(const JvqvTaskRow &row)
{
    (void)OsPthreadSetName(row.thread);
    if (row.announce != nullptr) {
        row.announce();
    }
    if (row.beginLabel != nullptr) {
        PrintNuviVideoInitTime(row.beginLabel);
    }
    if (row.startText != nullptr) {
        JVQV_INFO_TRACE("%s", row.startText);
    }
    if (row.enter != nullptr) {
        row.enter();
    }
    if (row.exitFlag != nullptr) {
        *row.exitFlag = 0;
    }
    if (row.waitForMain && JVQVScIsInit(JVQV_SC_INIT_WAIT_MS) != JVQV_OK && row.notReady != nullptr &&
        !row.notReady(row.task)) {
        return nullptr;
    }
    if (row.init != nullptr && !row.init()) {
        return nullptr;
    }
    if (!row.unlisted) {
        (void)NuviVideoAddInfo();
    }
    if (row.listed != nullptr) {
        row.listed();
    }
    if (row.endLabel != nullptr) {
        PrintNuviVideoInitTime(row.endLabel);
    }
    const u32 ret = OsMsgTaskRoutineByName(row.task);
    if (ret != 0 && row.loopFailText != nullptr) {
        JVQV_TRACE(row.loopFailLevel, "%s", row.loopFailText);
    }
    if (row.afterLoop != nullptr) {
        row.afterLoop(ret);
    }
    if (row.endText != nullptr) {
        JVQV_INFO_TRACE("%s", row.endText);
    }
    return nullptr;
}

bool JvqvGoOnWithoutMainControl(const char *task)
{
    JVQV_LOG(JVQV_LOG_WARNING, "%s: main control queues not ready after %u ms, going on", task,
             JVQV_SC_INIT_WAIT_MS);
    JVQV_TRACE(JVQV_TRACE_WARNING, "%s: main control queues not ready, going on", task);
    return true;
}

bool JvqvParseBlock(TagMsgBlock *block, JVQV_S_MESSAGE *msg)
{
    std::memset(msg, 0, sizeof(*msg));
    if (ParseSimpleMsg(block, msg) != JVQV_OK) {
        JVQV_ERR_TRACE("failed to parse or adapt message.");
        return false;
    }
    return true;
}

void JvqvReportSlowDeal(const char *prefix, u32 msgId, u32 costMs, u32 limitMs)
{
    if (costMs > limitMs) {
        JVQV_INFO_TRACE("%sdeal msg %u cost too much time[%u]", prefix, msgId, costMs);
        JVQV_LOG(JVQV_LOG_WARNING, "%sdeal msg %u cost too much time[%u]", prefix, msgId, costMs);
    }
}
