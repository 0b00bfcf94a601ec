/*
 * Start of the configuration server: the logical process "omconfig" with
 * its tasks "MSG_TASK" (the initialisation chain, then every request),
 * "OMCONFIG_HB" (restarts of the log and inspection services) and
 * "UPDATE_TASK" (changed values to the store), plus the optional debug-shell
 * command "configget".
 *
 * The debug-shell library is looked for only beside this library, by an
 * absolute path; without it the command is simply missing.
 */
#include <dlfcn.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <string>

#include "config_server_internal.h"
#include "config_xml.h"
#include "om_config_server_common.h"
#include "om_devm_client.h"
#include "om_log_client.h"
#include "os_dlibrary.h"
#include "os_file.h"
#include "os_mem.h"
#include "os_monitor_interface.h"
#include "os_signal.h"
#include "os_timer.h"
#include "secbnd.h"

nuvi_config_mgr *g_pMgr = nullptr;
i32 g_cpuId = 0;
ConfigSshInitFn g_dynLibSshInit = nullptr;
ConfigSshSendFn g_dynLibSshSend = nullptr;
ConfigSshRegisFn g_dynLibSshRegis = nullptr;

namespace {

const char kFile[] = "config_task.cpp";

#define TASK_ERR(...) ConfigModuleLog(CONFIG_LOG_ERROR, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)
#define TASK_INFO(...) ConfigModuleLog(CONFIG_LOG_INFO, kFile, (u8)(sizeof(kFile) - 1), __LINE__, __VA_ARGS__)

const u32 kMsgLogLevel = 3u;
const u32 kTimerSeconds = 1u;
const u32 kTimerType = OS_TMR_PERIODIC;
const char kHbLogProc[] = "omlog";
const char kHbInspectProc[] = "ominspect";

/* The debug-shell module record, handed over for one registration. */
struct ConfigSshModule {
    char szModuleName[40];
    char szProcName[16];
    char szModuleHelp[700];
    u32 cmdNum;
};

/* One debug-shell command. */
struct ConfigSshCmd {
    u32 id;
    const char *name;
    const char *shortHelp;
    const char *longHelp;
    int (*handler)(int argc, char **argv, void *session, void *channel);
    u32 number;
};

const ConfigSshCmd g_configGetCmd = {
    1u,
    "configget",
    "get single value by key",
    "Example:\r\n omconfig configget <param> <configName>\r\n"
    "   >> <param> : [0|1], 0: get current value, 1: get default value\r\n"
    "   >> <configName> : configuration item name\r\n",
    TestNuviOmConfigGet,
    3u,
};

/* Both set before the tasks serve (the library by StartConfigMain, the timer
 * by the heartbeat task's start) and not changed while they serve. */
void *g_sshLibrary = nullptr;
void *g_heartBeatTimer = nullptr;

void MsgLogSink(u32, const char *) {}
void DebugSink(u32, const char *) {}

/* The debug-shell library beside this one: an absolute path, or "". */
std::string SshLibraryPath()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<const void *>(&StartConfigMain), &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) {
        return "";
    }
    std::string path(resolved);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return "";
    }
    return path.substr(0, slash + 1) + CONFIG_SSH_LIBRARY;
}

void LoadSshLibrary()
{
    std::string path = SshLibraryPath();
    if (path.empty()) {
        return;
    }
    /* all optional: a debug-shell step whose function is missing is skipped */
    static const OsDLibraryEntry entries[] = {
        {"NuviOmSshInit", 0},
        {"NuviOmSshSend", 0},
        {"NuviOmSshRegisterCmd", 0},
    };
    const u32 count = sizeof(entries) / sizeof(entries[0]);
    const OsDLibraryTable table = {entries, count, nullptr, nullptr};
    void *addresses[count] = {nullptr, nullptr, nullptr};
    g_sshLibrary = OsDLibraryOpenTable(path.c_str(), &table, addresses, nullptr);
    if (g_sshLibrary == nullptr) {
        return;
    }
    g_dynLibSshInit = reinterpret_cast<ConfigSshInitFn>(addresses[0]);
    g_dynLibSshSend = reinterpret_cast<ConfigSshSendFn>(addresses[1]);
    g_dynLibSshRegis = reinterpret_cast<ConfigSshRegisFn>(addresses[2]);
}

void UnloadSshLibrary()
{
    if (g_sshLibrary != nullptr) {
        g_dynLibSshInit = nullptr;
        g_dynLibSshSend = nullptr;
        g_dynLibSshRegis = nullptr;
        (void)OsDLibraryClose(g_sshLibrary);
        g_sshLibrary = nullptr;
    }
}

void SshReply(void *session, void *channel, const char *text)
{
    if (g_dynLibSshSend != nullptr) {
        g_dynLibSshSend(session, channel, text, (u32)strlen(text));
    }
}

/* ---- initialisation chain of "MSG_TASK" ---- */

u32 NuviOmLogInit()
{
    u32 rc = ConfigLogInit(CONFIG_SERVER_PROC);
    if (rc == 0) {
        TASK_INFO("NuviOmLogInit success");
    }
    return rc;
}

void NuviOmConfigPrintVersion()
{
    char version[CONFIG_PLATFORM_VERSION_SIZE];
    (void)memset_s(version, sizeof(version), 0, sizeof(version));
    if (NuviOmDevmGetPlatformVersion(version, sizeof(version)) == 0) {
        TASK_INFO("nuviui platform version is %s", version);
    } else {
        TASK_ERR("get platform version error");
    }
}

/* The server's own start of the debug shell (the library's function of this
 * name is reached through g_dynLibSshInit). */
void NuviOmSshInit()
{
    if (g_dynLibSshInit == nullptr) {
        return;
    }
    (void)g_dynLibSshInit(CONFIG_SERVER_PROC);
    NuviOmCmdRegister();
}

void NuviOmDevmInit()
{
    u32 rc = NuviOmDevmClientInit(CONFIG_SERVER_PROC);
    if (rc != 0) {
        TASK_ERR("NuviOmDevmClientInit fail %d", (int)rc);
        return;
    }
    NuviOmDevmNotifyCallback(DevCtrlOmDevmEventCallback);
}

void *NuviOmConfigthread(void *)
{
    (void)NuviOmLogInit();
    (void)NuviOmInitConfig();
    NuviOmSshInit();
    NuviOmDevmInit();
    ConfigInspectRegister();
    (void)OsMsgTaskRoutineByName(CONFIG_MSG_TASK);
    return nullptr;
}

/* ---- heartbeat task ---- */

void HeartBeatCallBack(OsTmrInfo *)
{
    (void)OsMonitorProActivate(CONFIG_SERVER_PROC);
}

int CreatTimer(u32 id, u32 period, OsTmrCallback callback)
{
    OsTmrInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    info.reserved[0] = id;
    info.paraNum = 0;
    info.interval10Ms = period;
    info.tmrType = kTimerType;
    info.callback = callback;
    return OsTmrCreate(&info, &g_heartBeatTimer) == 0 ? 0 : -1;
}

void HeartBeatTimerStart()
{
    // A 50 ms timer whose beats nothing reads would only wake the process.
    if (OsMonitorProSupervised() == 0) {
        return;
    }
    if (CreatTimer(CONFIG_HB_TIMER_ID, CONFIG_HB_TIMER_PERIOD, HeartBeatCallBack) != 0) {
        TASK_ERR("HeartBeatTimerStart failed");
    }
}

bool FillSubscription(OsMsgSubscribeEntry &entry, const char *proc)
{
    (void)memset_s(&entry, sizeof(entry), 0, sizeof(entry));
    entry.eventId = CONFIG_SERVICE_STARTED_EVENT;
    return strcpy_s(entry.procName, sizeof(entry.procName), proc) == 0 &&
           strcpy_s(entry.taskName, sizeof(entry.taskName), proc) == 0 &&
           strcpy_s(entry.recvTaskName, sizeof(entry.recvTaskName), CONFIG_HB_TASK) == 0;
}

void *HeartBeatThread(void *)
{
    struct {
        char name[NUVI_OM_CONFIG_NAME_SIZE];
        u32 timeoutMs;
    } monitor;
    (void)memset_s(&monitor, sizeof(monitor), 0, sizeof(monitor));
    if (strcpy_s(monitor.name, sizeof(monitor.name), CONFIG_SERVER_PROC) != 0) {
        TASK_ERR("HeartBeatThread strcpy_s fail");
        return nullptr;
    }
    monitor.timeoutMs = CONFIG_MONITOR_TIMEOUT_MS;
    (void)OsMonitorProReg(monitor.name, monitor.timeoutMs);
    HeartBeatTimerStart();
    OsMsgSubscribeEntry entries[2];
    if (FillSubscription(entries[0], kHbLogProc) && FillSubscription(entries[1], kHbInspectProc)) {
        u32 rc = OsMsgSubscribeEvent(entries, 2);
        if (rc != 0) {
            TASK_ERR("OsMsgSubscribeEvent failed! ret = %d", (int)rc);
        }
    }
    (void)OsMsgTaskRoutineByName(CONFIG_HB_TASK);
    return nullptr;
}

/* ---- update task ---- */

void *Update2DBThread(void *)
{
    (void)OsMsgTaskRoutineByName(CONFIG_UPDATE_TASK);
    return nullptr;
}

}  // namespace

const OsTaskInfo g_configTasks[3] = {
    { CONFIG_MSG_TASK, 0, 0, 0, CONFIG_TASK_DEPTH, NuviOmMsgProcess, NuviOmConfigthread },
    { CONFIG_HB_TASK, 0, 0, 0, CONFIG_TASK_DEPTH, HeartBeatMsgHander, HeartBeatThread },
    { CONFIG_UPDATE_TASK, 0, 0, 0, CONFIG_TASK_DEPTH, NuviOmUpdateMsgProcess, Update2DBThread },
};

int NuviOmConfiginit()
{
    sigset_t set;
    int rc = OsSigEmptySet(&set);
    if (rc != 0) {
        TASK_ERR("OsSigEmptySet fail:%d", rc);
    } else if ((rc = OsSigAddSet(&set, SIGCHLD)) != 0 || (rc = OsSigAddSet(&set, SIGUSR1)) != 0) {
        TASK_ERR("OsSigAddSet fail:%d", rc);
    } else if ((rc = OsPthreadSigmask(SIG_BLOCK, &set, nullptr)) != 0) {
        TASK_ERR("OsPthreadSigmask fail:%d", rc);
    }
    i32 timer = OsTmrManagerInit(kTimerSeconds, 0, 0);
    if (timer != 0) {
        TASK_ERR("Init 10ms timer failed:%d", (int)timer);
    }
    g_cpuId = 0;
    SetProcName(CONFIG_SERVER_PROC);
    return 0;
}

int StartConfigMain()
{
    LoadSshLibrary();
    (void)OsMsgRegLogFunc(MsgLogSink);
    (void)OsMsgSetLogLevel(kMsgLogLevel);
    (void)OsRegDebugFunc(DebugSink);
    if (NuviOmConfiginit() != 0) {
        UnloadSshLibrary();
        return -1;
    }
    InitConfigCheckPackages();
    u32 rc = OsTaskRun(CONFIG_SERVER_PROC, g_configTasks, 3);
    UnloadSshLibrary();
    return (int)rc;
}

u32 NuviOmInitConfig()
{
    NuviOmConfigPrintVersion();
    u32 rc = NuviOmConfigInitCapability();
    if (rc != 0) {
        TASK_ERR("init capability failed");
        return rc;
    }
    try {
        rc = NuviOmCheckInitRst();
    } catch (const std::exception &e) {
        TASK_ERR("NuviOmCheckInitRst failed, exception is %s", e.what());
        rc = CONFIG_NOT_INIT;
    }
    return rc;
}

u32 NuviOmCheckInitRst()
{
    g_pMgr = nuvi_config_mgr::GetInstance();
    if (g_pMgr == nullptr) {
        return CONFIG_NOT_INIT;
    }
    return g_pMgr->m_initialised ? 0 : CONFIG_NOT_INIT;
}

void NuviOmCmdRegister()
{
    auto *module = static_cast<ConfigSshModule *>(OsMemMallocSetNull(sizeof(ConfigSshModule)));
    if (module == nullptr) {
        TASK_ERR("malloc pModule fail");
        return;
    }
    if (strncpy_s(module->szProcName, sizeof(module->szProcName), CONFIG_SERVER_PROC, strlen(CONFIG_SERVER_PROC)) !=
        0) {
        TASK_ERR("strncpy_s szProcName failed");
    }
    if (strncpy_s(module->szModuleName, sizeof(module->szModuleName), CONFIG_SERVER_PROC,
                  strlen(CONFIG_SERVER_PROC)) != 0) {
        TASK_ERR("strncpy_s szModuleName failed");
    }
    const char help[] = "cmd register";
    if (strncpy_s(module->szModuleHelp, sizeof(module->szModuleHelp), help, strlen(help)) != 0) {
        TASK_ERR("strncpy_s szModuleHelp failed");
    }
    module->cmdNum = 1;
    if (g_dynLibSshRegis != nullptr) {
        g_dynLibSshRegis(&g_configGetCmd, module, 1, 1);
    }
    (void)OsMemFree(module);
}

int TestNuviOmConfigGet(int argc, char **argv, void *session, void *channel)
{
    if (g_dynLibSshSend == nullptr) {
        return 0;
    }
    if (argv == nullptr || argc != 2 || argv[0] == nullptr || argv[1] == nullptr) {
        SshReply(session, channel, "Invalid input param count");
        return 0;
    }
    u64 which = 0;
    if (strlen(argv[0]) != 1) {
        SshReply(session, channel, "Invalid param, please check debug param");
        return 0;
    }
    if (NuviConfigStrToIntValue(argv[0], &which) != 0) {
        TASK_ERR("NuviConfigStrToIntValue failed.");
        SshReply(session, channel, "Invalid param, please check debug param");
        return 0;
    }
    if (which != 0 && which != 1) {
        SshReply(session, channel, "Invalid param, please check debug param");
        return 0;
    }
    /* The command runs on the debug shell's thread: read from a copy of the
     * items, never from the table the message task writes. */
    ConfigItemCopies copies;
    if (g_pMgr != nullptr) {
        copies = g_pMgr->SnapshotItems();
    }
    ConfigItemMap items = ConfigItemPointers(copies);
    CinfoBrief brief(argv[1], "", items);
    auto it = items.find(brief.key);
    if (brief.index < 0 || it == items.end() || (size_t)brief.index >= it->second->values.size()) {
        TASK_ERR("NuviOmConfigGet get enc error");
        SshReply(session, channel, "Invalid input item name, please check debug item name");
        return 0;
    }
    const VALUES &v = it->second->values[(size_t)brief.index];
    if (it->second->encrypted) {
        TASK_ERR("Ssh unsupport to view item");
        SshReply(session, channel, "View is not supported");
        SshReply(session, channel, "");
    } else {
        SshReply(session, channel, which == 0 ? v.value.c_str() : v.defaultValue.c_str());
    }
    for (auto &kv : copies) {
        for (VALUES &value : kv.second.values) {
            if (!value.value.empty()) {
                (void)memset_s(&value.value[0], value.value.size(), 0, value.value.size());
            }
        }
    }
    return 0;
}

void DevCtrlOmDevmEventCallback(u32 id, u32, u32, void *)
{
    if ((id == CONFIG_DEVM_REBOOT_EVENT_A || id == CONFIG_DEVM_REBOOT_EVENT_B) && g_pMgr != nullptr) {
        g_pMgr->DevCtrlEventRebootHandler();
    }
}

u32 HeartBeatMsgHander(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        TASK_ERR("msg is NULL");
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    std::string sender(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName)));
    if (!ConfigCheckPackagesValidByUid(msg->uid)) {
        TASK_ERR("Check srcProcName[%s] uid:[%d] msgId:[%d], permission denied.", sender.c_str(), (int)msg->uid,
                 (int)msg->msgId);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    if (msg->msgId != CONFIG_SERVICE_STARTED_EVENT) {
        return 0;
    }
    TASK_INFO("proc restart recv msg id:%u from %s", msg->msgId, sender.c_str());
    if (sender == kHbLogProc) {
        NuviOmLogClientUnInit();
        (void)NuviOmLogInit();
    } else if (sender == kHbInspectProc) {
        ConfigReinitInspect();
    }
    return 0;
}

u32 NuviOmUpdateMsgProcess(TagMsgBlock *msg)
{
    if (msg == nullptr) {
        TASK_ERR("msg is NULL");
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    if (!ConfigCheckPackagesValidByUid(msg->uid)) {
        TASK_ERR("[NuviOmUpdateMsgProcess]Permission deny. Check srcProcName[%s] uid:[%d] msgId:[%d], permission "
                 "denied.",
                 std::string(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName))).c_str(),
                 (int)msg->uid, (int)msg->msgId);
        return NUVI_OM_CONFIG_INVALID_LEN;
    }
    nuvi_config_mgr *mgr = g_pMgr;
    ConfigItemCopies copy;
    if (mgr != nullptr && mgr->PopUpdate(copy)) {
        mgr->Flush2DBAndSaveVerifyInfo(ConfigItemPointers(copy));
    }
    if (msg->msgId == NUVI_OM_CONFIG_FLUSH && msg->kind == OS_MSG_KIND_SYN_REQ) {
        // Every value accepted before the request was queued before it, and
        // this task is the only writer: all of them are in the store now.
        u32 result = mgr == nullptr ? CONFIG_NOT_INIT : CONFIG_OK;
        u32 sent = 0;
        ResMsg(msg, &result, sizeof(result), &sent);
        if (sent != 0) {
            TASK_ERR("flush answer not sent: %u", sent);
        }
    }
    return 0;
}
