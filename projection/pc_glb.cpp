// The client's spine: the global manager, the start-up that brings every
// part of the session up, the service threads with their two message tasks
// ("process" on "CLIENT_MAIN", "notify" on "CLIENT_NOTIFY"), the key-app
// start-up and teardown, and the device-management network callback.
//
// A start-up that fails at any step takes back what it made (the tasks it
// registered, the threads it started, the records it created, the manager),
// so a later start-up begins from nothing. A main task that has not come up
// within the start-up's wait counts as failed: the start-up gives it up and
// waits for its thread to end; the task takes back what its init made if
// that init completes after all. The message system is one per
// process and its waiting thread "CLIENT_MSG" is started once per process.
//
// Locks: g_startLock and g_mainThreadinitAndUinitMutex (their order:
// pc_lock_order.h).
#include "pc_glb.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "om_devm_client.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_sysctrl_boot.h"
#include "os_thread.h"
#include "os_timer.h"
#include "pc_api_table.h"
#include "pc_app_channel.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_code.h"
#include "pc_connect.h"
#include "pc_dispatch.h"
#include "pc_https.h"
#include "pc_https_events.h"
#include "pc_keepalive.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_util.h"
#include "pontivar_client.h"
#include "secbnd.h"
#include "pc_mirror.h"
#include "pc_zir.h"
#include "pc_reverse_ctrl.h"
#include "pc_diagnosis.h"
#include "pc_media.h"
#include "pc_media_face.h"

pthread_mutex_t g_mainThreadinitAndUinitMutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr u32 kNotifyDepth = 1024;
constexpr u32 kMainWaitMs = 5000;
constexpr u32 kMainWaitStepMs = 10;
constexpr u32 kConnectCloseWaitMs = 5000;
constexpr u32 kConnectCloseStepMs = 50;
constexpr u32 kMaskLen = 40;
constexpr const char *kDevmProcName = "DP_CLIENT";

// g_pstClientGlbMngr: published once made, read from every thread.
ProjectionClientGlbMngr *g_pstClientGlbMngr = nullptr;

// Serialises start-ups and the key-app teardown against each other.
std::mutex g_startLock;

// The message-system wait thread "CLIENT_MSG", started once per process.
pthread_t g_msgThread;
bool g_msgThreadStarted = false;  // guarded by g_startLock

// Outcome of the main task's init, waited on by the start-up. kAbandoned:
// the start-up stopped waiting before the task came up.
enum class MainState { kPending, kUp, kFailed, kAbandoned };
struct MainOutcome {
    std::mutex lock;
    std::condition_variable changed;
    MainState state = MainState::kPending;  // guarded by lock
};
MainOutcome g_mainOutcome;

// What the running start-up has made, so a failure takes back just that.
// Written by the start-up (processOwned by the main task before it reports).
struct StartUpParts {
    bool mainThread = false;
    bool processOwned = false;
    bool notifyOwned = false;
    bool notifyThread = false;
    bool tcp = false;
    bool screenTimer = false;
    bool reverseCtrl = false;
};
StartUpParts g_parts;

ProjectionClientGlbMngr *LoadMngr()
{
    return __atomic_load_n(&g_pstClientGlbMngr, __ATOMIC_ACQUIRE);
}

void ReportMainOutcome(MainState state)
{
    {
        PcLockGuard<std::mutex> guard(g_mainOutcome.lock, PC_LOCK_GLB_MAIN_OUTCOME);
        g_mainOutcome.state = state;
    }
    g_mainOutcome.changed.notify_all();
}

// Waits for the main task's init; the number of 10 ms steps waited in *steps.
// A task still pending at the end of the wait is given up (kAbandoned).
MainState WaitMainOutcome(u32 *steps)
{
    auto start = std::chrono::steady_clock::now();
    PcLockHeld held(PC_LOCK_GLB_MAIN_OUTCOME, &g_mainOutcome.lock);
    std::unique_lock<std::mutex> guard(g_mainOutcome.lock);
    (void)g_mainOutcome.changed.wait_for(guard, std::chrono::milliseconds(kMainWaitMs),
                                         [] { return g_mainOutcome.state != MainState::kPending; });
    if (g_mainOutcome.state == MainState::kPending) {
        g_mainOutcome.state = MainState::kAbandoned;
    }
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    *steps = static_cast<u32>(waited.count() / kMainWaitStepMs);
    return g_mainOutcome.state;
}

MainState MainOutcomeNow()
{
    PcLockGuard<std::mutex> guard(g_mainOutcome.lock, PC_LOCK_GLB_MAIN_OUTCOME);
    return g_mainOutcome.state;
}

void CopyAppText(char *dest, const char *src)
{
    size_t len = strnlen(src, PONTIVAR_APP_TEXT_LEN - 1);
    int ret = strncpy_s(dest, PONTIVAR_APP_TEXT_LEN, src, len);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "secure func return fail!ret = %d", ret);
    }
}

// The media worker, which the timers and the receive thread hand their
// media work to; without it that work runs where it is handed over.
void StartMediaWorker()
{
    if (!ProjectionMediaWorker::Start()) {
        PC_LOG(PC_LOG_ERR, "media worker not started, media work runs on its callers");
    }
}

// What the control channel does for the layers above it when it opens
// again during a reconnection, breaks and closes.
void OnCtrlChannelReopened()
{
    const ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block == nullptr) {
        PC_LOG(PC_LOG_INFO, "[MIRROR] mirrorBasic null");
    } else if (PcWordGet(block->mirrorStoppedByUser) != 0) {
        (void)MirrorCastRequest(0);
    }
}

void OnCtrlChannelBroken()
{
    StartReconnectProjection(PC_RECONNECT_LIMIT_IO);
}

void OnCtrlChannelClosed(tagProjectionCConnectCGlbMngrT *record)
{
    ProjectionClientFreeKeepAliveTimer(record);
    ProjectionClientFreeFrameRateTimer();
}

const ProjectionClientTcpHooks kCtrlChannelHooks = {
    StartSendHeart4New, OnCtrlChannelReopened, OnCtrlChannelBroken, OnCtrlChannelClosed,
};

// The endpoint HTTPS client's module type and events.
const ProjectionClientHttpsHooks kEndpointHttpsHooks = {
    ProjectionClientGetModuleType, OnDataHTTPSSend, OnDataHTTPSRecv, OnDataHTTPInterRupt,
};

// Hands the lower layers what they call up through.
void RegisterLowerLayerHooks()
{
    ProjectionClientRegisterTcpDispatch();
    ProjectionClientSetTcpHooks(&kCtrlChannelHooks);
    ProjectionClientSetHttpsHooks(&kEndpointHttpsHooks);
}

// Makes the zero-filled manager and publishes it; null when one exists or memory runs out.
ProjectionClientGlbMngr *CreateMngr(const NuviAppInfo *appInfo, PontivarNotifyCallback callback)
{
    auto *mngr = static_cast<ProjectionClientGlbMngr *>(OsMemMallocSetNull(sizeof(ProjectionClientGlbMngr)));
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "malloc failed");
        return nullptr;
    }
    if (appInfo != nullptr) {
        CopyAppText(mngr->appName, appInfo->appName);
        CopyAppText(mngr->appSecond, appInfo->appSecond);
    }
    mngr->notifyCallback = callback;
    g_parts = StartUpParts();
    __atomic_store_n(&g_pstClientGlbMngr, mngr, __ATOMIC_RELEASE);
    ProjectionClientSetNotifyCallback(callback);
    RegisterLowerLayerHooks();
    return mngr;
}

void FreeMngr()
{
    ProjectionClientClearNotifyCallback();
    ProjectionClientGlbMngr *mngr = __atomic_exchange_n(&g_pstClientGlbMngr, nullptr, __ATOMIC_ACQ_REL);
    if (mngr != nullptr) {
        OsMemFree(mngr);
    }
}

// Unregistering task "process" ends its loop. The process's one message
// server serves every task of the process, so it stays.
void UnregisterProcessTask()
{
    u32 ret = OsMsgUnregTask(nullptr, 0, PC_TASK_PROCESS);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "PLOV_MSG_UnRegMIDByName err(APP) : %u", ret);
        return;
    }
    g_parts.processOwned = false;
    PC_LOG(PC_LOG_INFO, "PLOV_MSG_UnRegMIDByName ok(APP)");
}

void StopHttpsClients()
{
    ProjectionClientUninitHttpsToZwu();
    ProjectionClientUninitHttpsClientToProjectionSrv();
}

// What the main task's init set up beside its task.
void ProjectionClientMainProcUninit()
{
    StopHttpsClients();
    ProjectionClientCfgUninit();
    ProjectionClientUninitMediaService();
}

// Main-task init (under g_mainThreadinitAndUinitMutex); 0 or 1.
u32 MainTaskInit(ProjectionClientGlbMngr *mngr)
{
    u32 ret = OsMsgInit(PC_TASK_PROCESS);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init process msg queue failed : %d!", static_cast<int>(ret));
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "main msg init ok");
    ret = OsMsgRegTask(PC_TASK_PROCESS, 0, ProjectionClientMainMsgProc);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "OsMsgRegTask fail,ret = %d", static_cast<int>(ret));
        PC_LOG(PC_LOG_ERR, "register main msg proc failed : 0x%x!", 1u);
        return 1;
    }
    g_parts.processOwned = true;
    PC_LOG(PC_LOG_INFO, "main msg registed ok");

    // The timer engine starts here rather than on the first timer: the HTTPS
    // callbacks create timers while holding the HTTPS session lock, and the
    // timer thread calls into that library while running its hooks.
    if (petimer_start(nullptr, nullptr) != 0) {
        PC_LOG(PC_LOG_ERR, "start timer engine failed");
    }
    ret = ProjectionClientInitHttps();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init https client with server FAILED[0x%x]", ret);
    } else if ((ret = ProjectionClientInitHttpsToZwu()) != 0) {
        PC_LOG(PC_LOG_ERR, "init https client with zwu FAILED[0x%x]", ret);
        ProjectionClientUninitHttpsClientToProjectionSrv();
    }
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "start https client failed : 0x%x!, begin unregister main msg", ret);
        UnregisterProcessTask();
        return 1;
    }
    ret = ProjectionClientCfgInit();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init cfg failed : 0x%x!", ret);
        StopHttpsClients();
        UnregisterProcessTask();
        return 1;
    }
    ret = ProjectionClientInitMediaService();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init media service failed : 0x%x!", ret);
        ProjectionClientCfgUninit();
        StopHttpsClients();
        UnregisterProcessTask();
        return 1;
    }
    ProjectionClientSetZirCltName(mngr->appName, static_cast<u32>(strnlen(mngr->appName, sizeof(mngr->appName))));
    return 0;
}

// Marks the main task up and tells the waiting start-up; false when the
// start-up has given it up already. Checked and marked under one lock, so
// the start-up never sees the task up after it gave up.
bool ReportMainUp(ProjectionClientGlbMngr *mngr)
{
    {
        PcLockGuard<std::mutex> guard(g_mainOutcome.lock, PC_LOCK_GLB_MAIN_OUTCOME);
        if (g_mainOutcome.state == MainState::kAbandoned) {
            return false;
        }
        PcWordSet(mngr->mainInitFlag, 1u);
        SetInitBit(PC_INIT_BIT_MAIN);
        PC_LOG(PC_LOG_INFO, "OUT");
        g_mainOutcome.state = MainState::kUp;
    }
    g_mainOutcome.changed.notify_all();
    return true;
}

void *MsgThreadMain(void *)
{
    (void)OsPthreadSetName("CLIENT_MSG");
    u32 ret = OsMsgMain();
    PC_LOG(PC_LOG_INFO, "client msg main leave, ret[0x%x]", ret);
    return nullptr;
}

void *MainThreadMain(void *)
{
    (void)OsPthreadSetName("CLIENT_MAIN");
    ProjectionClientGlbMngr *mngr = LoadMngr();
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "get global param fail");
        ReportMainOutcome(MainState::kFailed);
        return nullptr;
    }
    PC_LOG(PC_LOG_INFO, "IN");
    PcLockTake(PC_LOCK_GLB_MAIN_INIT, &g_mainThreadinitAndUinitMutex);
    (void)pthread_mutex_lock(&g_mainThreadinitAndUinitMutex);
    u32 ret = MainTaskInit(mngr);
    bool up = ret == 0 && ReportMainUp(mngr);
    if (ret == 0 && !up) {
        // Too late: the start-up has reported failure and waits for this
        // thread to end, so the task takes back what its init made.
        PC_LOG(PC_LOG_ERR, "main task came up after the start-up gave it up, taken back");
        UnregisterProcessTask();
        ProjectionClientMainProcUninit();
    }
    (void)pthread_mutex_unlock(&g_mainThreadinitAndUinitMutex);
    PcLockGive(PC_LOCK_GLB_MAIN_INIT, &g_mainThreadinitAndUinitMutex);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "thread main proc init fail");
        ReportMainOutcome(MainState::kFailed);  // the manager may go from here on
        return nullptr;
    }
    if (!up) {
        return nullptr;
    }
    (void)OsMsgTaskRoutineByName(PC_TASK_PROCESS);
    PC_LOG(PC_LOG_INFO, "projection_client_main_thread leave");
    return nullptr;
}

void *NotifyThreadMain(void *)
{
    (void)OsPthreadSetName("CLIENT_NOTIFY");
    ProjectionClientGlbMngr *mngr = LoadMngr();
    u32 flag = 0;
    if (mngr != nullptr) {
        PcWordSet(mngr->notifyFlag, 1u);
        flag = 1;
    }
    PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyThread enter, bIsNotifyInit : %d", static_cast<int>(flag));
    (void)OsMsgTaskRoutineByName(PC_TASK_NOTIFY);
    PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyThread leave");
    return nullptr;
}

void UnregisterNotifyTask()
{
    if (g_parts.notifyOwned && OsMsgUnregTask(nullptr, 0, PC_TASK_NOTIFY) == 0) {
        g_parts.notifyOwned = false;
    }
}

// Takes back what the failed start-up made, in the reverse order, and frees the manager.
void RollBackStartUp(ProjectionClientGlbMngr *mngr)
{
    if (g_parts.screenTimer) {
        StopScreenSizeCheckTimer();
    }
    if (g_parts.reverseCtrl) {
        ProjectionClientReverseCtrlUninit();
    }
    if (g_parts.mainThread) {
        // A task that came up runs its loop until "process" goes; one that
        // failed or was given up ends by itself, having taken back its init.
        bool mainUp = MainOutcomeNow() == MainState::kUp;
        if (mainUp) {
            UnregisterProcessTask();
        }
        (void)OsPthreadJoin(mngr->mainThread, nullptr);
        if (mainUp) {
            ProjectionClientMainProcUninit();
        }
    }
    UnregisterNotifyTask();
    if (g_parts.notifyThread) {
        (void)OsPthreadJoin(mngr->notifyThread, nullptr);
    }
    if (g_parts.tcp) {
        ProjectionClientTcpUninit();
    }
    g_parts = StartUpParts();
    FreeMngr();
}

// The service threads and the two tasks; 0 or the failing step's error.
u32 ProjectionClientStartServiceThread(ProjectionClientGlbMngr *mngr)
{
    // The process's message system, before any thread waits on it or registers in it.
    u32 ret = OsMsgInit(PC_TASK_PROCESS);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init process msg queue failed : %d!", static_cast<int>(ret));
        return ret;
    }
    if (!g_msgThreadStarted) {
        int rc = OsPthreadCreate(&g_msgThread, nullptr, MsgThreadMain, nullptr);
        if (rc != 0) {
            PC_LOG(PC_LOG_ERR, "OsPthreadCreate msgp thread failed[0x%x]", static_cast<u32>(rc));
            return static_cast<u32>(rc);
        }
        (void)OsPthreadDetach(g_msgThread);
        g_msgThreadStarted = true;
    }
    mngr->msgThread = g_msgThread;
    PcWordSet(mngr->msgThreadFlag, 1u);
    PC_LOG(PC_LOG_INFO, "wait msg init finish count: %u", 1u);

    {
        PcLockGuard<std::mutex> guard(g_mainOutcome.lock, PC_LOCK_GLB_MAIN_OUTCOME);
        g_mainOutcome.state = MainState::kPending;
    }
    int rc = OsPthreadCreate(&mngr->mainThread, nullptr, MainThreadMain, nullptr);
    if (rc != 0) {
        PC_LOG(PC_LOG_ERR, "OsPthreadCreate main thread failed : %x", static_cast<u32>(rc));
        return static_cast<u32>(rc);
    }
    g_parts.mainThread = true;
    u32 steps = 0;
    MainState state = WaitMainOutcome(&steps);
    if (state == MainState::kFailed) {
        PC_LOG(PC_LOG_ERR, "main bussiness thread init failed[%u].", steps);
        return 1;
    }
    if (state != MainState::kUp) {
        PC_LOG(PC_LOG_ERR, "main bussiness thread init timeout[%u].", kMainWaitMs / kMainWaitStepMs);
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "wait main thread init finish count: %u", steps);

    ret = OsMsgInit(PC_TASK_NOTIFY);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "init notify msg queue failed : 0x%x!", ret);
        return ret;
    }
    PC_LOG(PC_LOG_INFO, "notify msg init ok");
    ret = OsMsgRegTask(PC_TASK_NOTIFY, kNotifyDepth, ProjectionClientNotifyMsgProc);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "register app msg failed : 0x%x!", ret);
        return ret;
    }
    g_parts.notifyOwned = true;
    PC_LOG(PC_LOG_INFO, "notify msg registed ok");
    rc = OsPthreadCreate(&mngr->notifyThread, nullptr, NotifyThreadMain, nullptr);
    if (rc != 0) {
        PC_LOG(PC_LOG_ERR, "create app notify thread failed : 0x%x!", static_cast<u32>(rc));
        UnregisterNotifyTask();
        return static_cast<u32>(rc);
    }
    g_parts.notifyThread = true;
    PcWordSet(mngr->notifyFlag, 1u);
    return 0;
}

using NetworkChangeHandler = void (*)(u32 msgId, u32 ipExisted, u32 kind, const NuviDevmNetworkAdapterInfo *info);

void ProjectionClientNetworkChange(u32 msgId, u32 ipExisted, u32 kind, const NuviDevmNetworkAdapterInfo *info)
{
    (void)msgId;
    PC_LOG(PC_LOG_INFO, "receive NUVI_OM_DEVM_CB_MSG_NETWORK_CHANGE, bIsIpExisted[%u], type[%u].", ipExisted, kind);
    if (ipExisted == 0) {
        PC_LOG(PC_LOG_INFO, "network loss");
        return;
    }
    if (info == nullptr) {
        PC_LOG(PC_LOG_ERR, "NuviOmDevmNetworkAdapterInfo is null.");
        return;
    }
    char masked[kMaskLen] = {0};
    u32 ipLen = static_cast<u32>(strnlen(info->ipv4, sizeof(info->ipv4)));
    if (MarkIpString(info->ipv4, ipLen, masked, sizeof(masked)) != 0) {
        masked[0] = '\0';
    }
    PC_LOG(PC_LOG_INFO, "network changed, current network adapter[%.*s], ip addr[%s]",
           static_cast<int>(strnlen(info->name, sizeof(info->name))), info->name, masked);
}

struct DevmEntry {
    u32 msgId;
    NetworkChangeHandler handler;
};
const DevmEntry kDevmCallbacks[] = {
    {PC_DEVM_CB_MSG_NETWORK_CHANGE, ProjectionClientNetworkChange},
};

}  // namespace

ProjectionClientGlbMngr *ProjectionClientGetGlbMngr(void)
{
    return LoadMngr();
}

u32 ProjectionClientGetModuleType(void)
{
    ProjectionClientGlbMngr *mngr = LoadMngr();
    return mngr != nullptr ? mngr->moduleType : 2u;
}

void SetInitBit(u32 bit)
{
    ProjectionClientGlbMngr *mngr = LoadMngr();
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "g_pstClientGlbMngr is null.");
        return;
    }
    u32 before = __atomic_fetch_or(&mngr->initBits, bit, __ATOMIC_ACQ_REL);
    u32 bits = before | bit;
    PC_LOG(PC_LOG_INFO, "bit %u init ok.", bit);
    const u32 all = PC_INIT_BIT_CLIENT | PC_INIT_BIT_MAIN;
    if ((bits & 0xFFu) == all) {
        PC_LOG(PC_LOG_INFO, "All module init ok. %u", bits);
        // Only the call that completed the set tells the application.
        if ((before & 0xFFu) != all) {
            (void)NotifyPontivarInitFinish();
        }
    } else {
        PC_LOG(PC_LOG_INFO, "Some module not init ok. %u", bits);
    }
}

void ProjectionClientDevmCallback(u32 msgId, u32 param1, u32 param2, void *data)
{
    PC_LOG(PC_LOG_INFO, "receive devm callback, msgid[%u].", msgId);
    for (const DevmEntry &e : kDevmCallbacks) {
        if (e.msgId == msgId) {
            e.handler(msgId, param1, param2, static_cast<const NuviDevmNetworkAdapterInfo *>(data));
            return;
        }
    }
}

namespace {

// After a start-up that succeeded nothing joins the service threads again:
// they are let go, so one whose task ends leaves nothing behind.
void KeepServiceThreads(ProjectionClientGlbMngr *mngr)
{
    if (g_parts.mainThread) {
        (void)OsPthreadDetach(mngr->mainThread);
    }
    if (g_parts.notifyThread) {
        (void)OsPthreadDetach(mngr->notifyThread);
    }
    g_parts = StartUpParts();
}

}  // namespace

u32 ProjectionClientInit(const NuviAppInfo *appInfo, PontivarNotifyCallback callback)
{
    PcLockGuard<std::mutex> start(g_startLock, PC_LOCK_GLB_START);
    if (LoadMngr() != nullptr) {
        return 1;
    }
    ProjectionClientGlbMngr *mngr = CreateMngr(appInfo, callback);
    if (mngr == nullptr) {
        return 1;
    }
    u32 ret = ProjectionClientStartServiceThread(mngr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "start bussiness thread failed[0x%x]", ret);
        RollBackStartUp(mngr);
        return 1;
    }
    ret = ProjectionClientTcpInit();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "tcp init failed[0x%x]", ret);
        RollBackStartUp(mngr);
        return 1;
    }
    g_parts.tcp = true;
    StartMediaWorker();
    ProjectionClientInitMedia();
    // The real-time report and screen-size callbacks of the control channel
    // are registered once the channel is part of the library.
    if (ProjectionClientStartScreenSizeTimer() != 0) {
        PC_LOG(PC_LOG_ERR, "start screen size timer failed");
        PC_LOG(PC_LOG_ERR, "screen size detect init fail.");
        RollBackStartUp(mngr);
        return 1;
    }
    g_parts.screenTimer = true;
    ProjectionClientReverseCtrlInit(ProjectionClientOnSharingPpt);
    g_parts.reverseCtrl = true;
    FlowCtrlInit();
    // The mirror session acts on the endpoint's results only with a status
    // callback; this one runs the bit-rate control of the mirror stream.
    ProjectionMirrorRegitsterStatus(NotifyMirrorStatus);
    ret = NuviChannelInit();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "nuvi channel init failed[0x%x]", ret);
        RollBackStartUp(mngr);
        return 1;
    }
    (void)ProjectionClientRegisterDiagnosisItems();
    SetInitBit(PC_INIT_BIT_CLIENT);

    ret = NuviOmDevmClientInit(kDevmProcName);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuviOmDevmClientInit error ret[%u].", ret);
    } else {
        NuviOmDevmNotifyCallback(ProjectionClientDevmCallback);
        PC_LOG(PC_LOG_INFO, "NuviOmDevmNotifyCallback success.");
    }
    KeepServiceThreads(mngr);
    PC_LOG(PC_LOG_INFO, "init success");
    return 0;
}

u32 KeyAppInitialize(const NuviAppInfo *appInfo, PontivarNotifyCallback callback,
                     PontivarScreenSizeCallback screenSizeCallback)
{
    PcLockGuard<std::mutex> start(g_startLock, PC_LOCK_GLB_START);
    if (LoadMngr() != nullptr) {
        PC_LOG(PC_LOG_ERR, "Init global manager failed.");
        return 1;
    }
    ProjectionClientGlbMngr *mngr = CreateMngr(appInfo, callback);
    if (mngr == nullptr) {
        PC_LOG(PC_LOG_ERR, "Init global manager failed.");
        return 1;
    }
    u32 ret = ProjectionClientStartServiceThread(mngr);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "start service thread failed.");
        RollBackStartUp(mngr);
        return 1;
    }
    ret = ProjectionClientTcpInit();
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "tcp init failed[0x%x]", ret);
        RollBackStartUp(mngr);
        return 1;
    }
    g_parts.tcp = true;
    StartMediaWorker();
    (void)RegisterScreenSizeChangeNotifyCallBack(screenSizeCallback);
    if (ProjectionClientStartScreenSizeTimer() != 0) {
        PC_LOG(PC_LOG_ERR, "screen size detect init fail.");
        RollBackStartUp(mngr);
        return 1;
    }
    SetInitBit(PC_INIT_BIT_CLIENT);
    KeepServiceThreads(mngr);
    PC_LOG(PC_LOG_INFO, "Key app inits success.");
    return 0;
}

u32 KeyAppUninitialize(void)
{
    PcLockGuard<std::mutex> start(g_startLock, PC_LOCK_GLB_START);
    PcLockTake(PC_LOCK_GLB_MAIN_INIT, &g_mainThreadinitAndUinitMutex);
    (void)pthread_mutex_lock(&g_mainThreadinitAndUinitMutex);
    PC_LOG(PC_LOG_INFO, "IN");
    ProjectionClientGlbMngr *mngr = LoadMngr();
    if (mngr == nullptr || PcWordGet(mngr->msgThreadFlag) == 0) {
        PC_LOG(PC_LOG_INFO, "g_stZirClientMng.bIsRuning is false");
        (void)pthread_mutex_unlock(&g_mainThreadinitAndUinitMutex);
        PcLockGive(PC_LOCK_GLB_MAIN_INIT, &g_mainThreadinitAndUinitMutex);
        return 0;
    }
    StopScreenSizeCheckTimer();
    PcWordSet(mngr->mainInitFlag, 0u);
    PcWordSet(mngr->notifyFlag, 0u);
    // The tasks "process" and "notify" end here (their threads were let go),
    // so a later KeyAppInitialize registers them again.
    UnregisterProcessTask();
    ProjectionClientMainProcUninit();
    ProjectionClientTcpUninit();
    u32 ret = OsSysctrlSystemUninit();
    PC_LOG(PC_LOG_DEBUG, "OsSysctrlSystemDeBoot result [0x%x]", ret);
    (void)OsMsgUnregTask(nullptr, 0, PC_TASK_NOTIFY);
    FreeMngr();
    PC_LOG(PC_LOG_INFO, "uninit success");
    (void)pthread_mutex_unlock(&g_mainThreadinitAndUinitMutex);
    PcLockGive(PC_LOCK_GLB_MAIN_INIT, &g_mainThreadinitAndUinitMutex);
    return 0;
}

void ProjectionClientWaitConnectClose(void)
{
    u32 waited = 0;
    ProjectionClientGlbMngr *mngr = LoadMngr();
    while (mngr != nullptr && PcWordGet(mngr->connectFlag) != 0 &&
           waited < kConnectCloseWaitMs) {
        (void)OsSleepMs(kConnectCloseStepMs);
        waited += kConnectCloseStepMs;
    }
    PC_LOG(PC_LOG_INFO, "wait close time:%u", waited);
}

u32 ProjectionClientUninit(void)
{
    PC_LOG(PC_LOG_INFO, "ProjectionClientUninit In");
    return 0;
}

void ProjectionClientUnregisterNotifyMsgProc(void)
{
}
