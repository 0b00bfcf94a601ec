/*
 * Engine entry and task start-up: NuviVideoTaskMain brings up memory, the
 * engine timers, the message system of "VIDEO", the video configuration and
 * the chip-port tables, then runs the tasks that the start-task file lists.
 * It also keeps the start-up bookkeeping: the ready count and the ready
 * message to VCTL, the main control's queue-ready flag and the task
 * init-status slots.
 */
#include <tinyxml2.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include <algorithm>

#include "jvqv_internal.h"
#include "nuvi_video_vdm.h"
#include "os_vid_api.h"
#include "os_file.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_thread.h"
#include "os_time.h"

namespace {

constexpr const char *kStartTasksFile = "nuvi_video_start_tasks.xml";
constexpr u32 kStatusSlots = 30;
constexpr u32 kUnknownTaskIdx = 1002;

const OsTaskInfo kStartRows[JVQV_START_ROWS] = {
    { "COMMON", 0, 60, 0x200000, 1024, JVQV_CommonHandler, JVQV_CommonTask },
    { "VCTL", 0, 60, 0x400000, 1024, JVQV_MCHandler, JVQV_MCTask },
    { "VIO", 0, 60, 0x400000, 1024, VIO_MsgHandler, VIO_m_TaskMain },
    { "VCODEC", 0, 65, 0x400000, 1024, JVQV_CODECHandler, JVQV_CODECTask },
    { "VENCIMG", 0, 65, 0x400000, 1024, JVQV_ENCIMGHandler, JVQV_ENCIMGTask },
    { "VDECSTM", 0, 65, 0x200000, 1024, JVQV_DECSTMHandler, JVQV_DECSTMTask },
    { "SWHV", 0, 65, 0x200000, 10240, JVQV_SWHVHandler, JVQV_SWITCHTask },
    { "SWHV_TIMER", 0, 65, 0x200000, 10240, JVQV_SWHVHandler, JVQV_SWITCH_TIMER_Task },
    { "VLCM", 0, 65, 0x200000, 10240, JVQV_ProcLcStmHandler, JVQV_ProcLcStmTask },
    { "VRMS", 0, 65, 0x200000, 10240, JVQV_ProcRmStmHandler, JVQV_ProcRmStmTask },
    { "VSPR", 0, 65, 0x200000, 10240, JVQVStmProcStmRecvMsgHandler, JVQVStmProcStmRecvTask },
    { "VSPS", 0, 65, 0x200000, 10240, JVQVStmProcStmSendMsgHandler, JVQVStmProcStmSendTask },
    { "VSPC", 0, 65, 0x200000, 10240, JVQVStmProcCtrlMsgHandler, JVQVStmProcCtrlTask },
    { "VIMG", 0, 65, 0x200000, 1024, JVQV_IMGHandler, JVQV_IMGTask },
    { "VMOUSE", 0, 65, 0x200000, 1024, JVQV_DataAuxMouseHandler, JVQV_DECMOUSETask },
    { "VCAP", 0, 0, 0x200000, 1024, JVQV_VCAPHandler, JVQV_VCAPTask },
    { "VLKSYNC", 0, 35, 0x200000, 1024, NuviSlaveSyncMsgHandler, NuviSlaveSyncTask },
    { "VLKSCFG", 0, 60, 0x200000, 1024, OsvAgentViVoConfigMsgHandler, OsvAgentViVoConfigTask },
    { "VDM", 0, 35, 0x200000, 1024, JvqvVdmMsgHandler, JvqvVdmTask },
};

// The records handed to OsTaskRun; the task threads keep their addresses.
OsTaskInfo g_startRecords[JVQV_START_MAX];

std::mutex g_readyMutex;  // exists from load; NuviVideoInitSomeMutex has nothing left to make
u32 g_expectedCount = 0;             /* guarded by g_readyMutex */
u32 g_readyCount = 0;                /* guarded by g_readyMutex */

std::atomic<u32> m_bJVQVScInitloopFlag{0};
std::atomic<u32> g_taskStatus[kStatusSlots];

// What the engine's parts undo when it ends, after its tasks have: by rank.
struct ExitStep {
    u32 rank;
    void (*step)(void);
};
std::mutex g_exitLock;
std::vector<ExitStep> g_exitSteps;  // guarded by g_exitLock

void RunExitSteps()
{
    std::vector<ExitStep> steps;
    {
        std::lock_guard<std::mutex> hold(g_exitLock);
        steps.swap(g_exitSteps);
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ExitStep &a, const ExitStep &b) { return a.rank < b.rank; });
    for (const ExitStep &s : steps) {
        s.step();
    }
}

// The engine's end, on its own thread once every task thread is gone: no
// timer posts any more, the node graph goes before the codecs it feeds,
// then the video link library; the start-up bookkeeping is as at load, so
// the engine can start again.
void EndEngine()
{
    JvqvDeleteAllTimers();
    (void)OS_VideoStopLinks();
    RunExitSteps();
    OS_VideoExit();
    m_bJVQVScInitloopFlag.store(0);
    NuviVideoInitTaskRecordStatus();
    std::lock_guard<std::mutex> lock(g_readyMutex);
    g_readyCount = 0;
    g_expectedCount = 0;
}

u32 TaskStatusIdx(const char *name)
{
    static const std::unordered_map<std::string, u32> kNames = {
        { "VCTL", 1 }, { "VIO", 3 },   { "VCODEC", 6 }, { "VDEC", 8 },  { "VMOUSE", 9 },
        { "VSPR", 10 }, { "VSPS", 11 }, { "VLCM", 12 },  { "VRMS", 13 }, { "VIMG", 15 },
        { "SWHV", 17 }, { "SWHV_TIMER", 21 }, { "VDM", 20 },
    };
    auto it = kNames.find(name);
    return it == kNames.end() ? kUnknownTaskIdx : it->second;
}

u32 ReadTasksInfo(const tinyxml2::XMLElement *chip, OsTaskInfo *records, u32 capacity)
{
    if (chip == nullptr) {
        JVQV_ERR_TRACE("chipNode is null");
        return 0;
    }
    const tinyxml2::XMLElement *list = chip->FirstChildElement();
    if (list == nullptr) {
        JVQV_ERR_TRACE("child is null");
        return 0;
    }
    u32 count = 0;
    for (const tinyxml2::XMLElement *entry = list->FirstChildElement(); entry != nullptr && count < capacity;
         entry = entry->NextSiblingElement()) {
        const char *text = entry->GetText();
        if (text == nullptr) {
            continue;
        }
        for (const OsTaskInfo &row : kStartRows) {
            if (std::strcmp(row.name, text) != 0) {
                continue;
            }
            JVQV_INFO_TRACE("taskId: %s", text);
            if (records == nullptr) {
                JVQV_ERR_TRACE("taskids is null");
                return count;
            }
            records[count++] = row;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_readyMutex);
        g_expectedCount = count;
    }
    JVQV_INFO_TRACE("video server count=%d", static_cast<int>(count));
    return count;
}

}  // namespace

const OsTaskInfo *JvqvStartRows(void)
{
    return kStartRows;
}

void JvqvAddExitStep(u32 rank, void (*step)(void))
{
    if (step == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_exitLock);
    for (const ExitStep &s : g_exitSteps) {
        if (s.step == step) {
            return;
        }
    }
    g_exitSteps.push_back(ExitStep{ rank, step });
}

extern "C" {

u32 NuviVideoGetstartTaskId(OsTaskInfo *records, u32 capacity)
{
    char dir[JVQV_PATH_LEN];
    char path[JVQV_PATH_LEN];
    if (GetVideoConfigPath(dir, sizeof(dir)) != JVQV_OK ||
        JVQV_XmlGetFullPath(dir, kStartTasksFile, path, sizeof(path)) != JVQV_OK) {
        JVQV_ERR_TRACE("Can not get correct path");
        return 0;
    }
    FILE *file = OsFopen(path, "rb");
    if (file == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "Failed to open file: %s", path);
        return 0;
    }
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(file) != tinyxml2::XML_SUCCESS) {
        (void)OsFclose(file);
        JVQV_LOG(JVQV_LOG_ERROR, "Load xml failed");
        return 0;
    }
    (void)OsFclose(file);
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        JVQV_ERR_TRACE("not found root node in xml[video_start_tasks.xml]");
        return 0;
    }
    const tinyxml2::XMLElement *chip = root->FirstChildElement();
    if (chip == nullptr) {
        JVQV_ERR_TRACE("not found childnode of root in xml[video_start_tasks.xml]");
        return 0;
    }
    for (; chip != nullptr; chip = chip->NextSiblingElement()) {
        bool isMaster = false;
        if (chip->QueryBoolAttribute("isMaster", &isMaster) == tinyxml2::XML_NO_ATTRIBUTE) {
            JVQV_ERR_TRACE("cant find master or slave start tasks node");
            return 0;
        }
        if (isMaster) {
            return ReadTasksInfo(chip, records, capacity);
        }
    }
    JVQV_ERR_TRACE("%s is NULL!", "chipNode");
    JVQV_ERR_TRACE("cant find master or slave start tasks node");
    return 0;
}

u32 NuviVideoInitSomeMutex(void)
{
    return JVQV_OK;
}

u32 NuviVideoGetReadyCount(u32 *expected)
{
    std::lock_guard<std::mutex> lock(g_readyMutex);
    if (expected != nullptr) {
        *expected = g_expectedCount;
    }
    return g_readyCount;
}

u32 NuviVideoAddInfo(void)
{
    const u32 local = JVQV_GetLocalCpuId();
    std::lock_guard<std::mutex> lock(g_readyMutex);
    JVQV_DEBUG_LOG("local cpuid = %d, master cpuid = %d, now = %d, sum = %d", static_cast<int>(local),
                   static_cast<int>(JVQV_GetMasterCpuId()), static_cast<int>(g_readyCount + 1),
                   static_cast<int>(g_expectedCount));
    u32 ret = JVQV_OK;
    g_readyCount++;
    if (g_readyCount == g_expectedCount) {
        TagJvqvSmsg msg{};
        msg.kind = 0;
        msg.routeWord = JVQV_ROUTE_PLAIN;
        msg.usMsgID = VIDEO_INIT_OK_MSG;
        msg.ulParam1 = 1;
        ret = JVQV_SendMsg(local, TASKIDX_VCTL, local, TASKIDX_VCTL, &msg);
        g_readyCount--;
    }
    return ret;
}

void JvqvSetMsgQueInitOk(void)
{
    m_bJVQVScInitloopFlag.store(1);
}

u32 JVQVScIsInit(u32 n)
{
    for (u32 i = 0; i < n; i++) {
        if (m_bJVQVScInitloopFlag.load() != 0) {
            return JVQV_OK;
        }
        OsSleepMs(1);
    }
    // A flag that came with the last wait still counts.
    return m_bJVQVScInitloopFlag.load() != 0 ? JVQV_OK : JVQV_ERR;
}

void NuviVideoInitTaskRecordStatus(void)
{
    for (std::atomic<u32> &slot : g_taskStatus) {
        slot.store(0);
    }
}

u32 NuviVideoGetTaskInitStatus(const char *taskName, u32 *status)
{
    if (status == nullptr) {
        JVQV_NULL_REPORT("status");
        return JVQV_ERR;
    }
    *status = 0;
    if (taskName == nullptr || taskName[0] == '\0') {
        JVQV_ERR_TRACE("taskName empty");
        return JVQV_ERR;
    }
    const u32 idx = TaskStatusIdx(taskName);
    if (idx >= kStatusSlots) {
        JVQV_ERR_TRACE("taskName error");
        return JVQV_ERR;
    }
    *status = g_taskStatus[idx].load();
    return JVQV_OK;
}

void NuviVideoSetTaskInitStatus(const char *taskName, u32 status)
{
    if (taskName == nullptr || taskName[0] == '\0') {
        JVQV_ERR_TRACE("taskName empty");
        return;
    }
    const u32 idx = TaskStatusIdx(taskName);
    if (idx >= kStatusSlots) {
        JVQV_ERR_TRACE("taskName error");
        return;
    }
    g_taskStatus[idx].store(status);
}

u32 VideoCheckCharArray(const char *str, u32 len)
{
    if (str == nullptr) {
        JVQV_NULL_REPORT("str");
        return 2;
    }
    for (u32 i = 0; i < len; i++) {
        if (str[i] == '\0') {
            return 0;
        }
        if (str[i] == '\r' || str[i] == '\n') {
            return 2;
        }
    }
    return 2;
}

u32 NuviVideoInitAll(void)
{
    JVQV_INFO_TRACE("ENTER");
    (void)OsMsgSetLogLevel(3);
    (void)OsMsgRegLogFunc(LogPrintf);
    (void)OsRegDebugFunc(NuviVideoOsDebug);
    NuviVideoInitTaskRecordStatus();
    (void)NuviVideoInitSomeMutex();
    JVQV_InitialLogRecord();
    const u32 count = NuviVideoGetstartTaskId(g_startRecords, JVQV_START_MAX);
    if (count == 0) {
        JVQV_ERR_TRACE("no taskinfo get from xml, cannot start task");
        return JVQV_ERR;
    }
    PrintNuviVideoInitTime("OsTaskRun");
    const u32 ret = OsTaskRun(JVQV_PROC_NAME, g_startRecords, static_cast<int>(count));
    if (ret != 0) {
        JVQV_ERR_TRACE("MAIN: fail to begin video ret[%d]", static_cast<int>(ret));
        return JVQV_ERR;
    }
    JVQV_INFO_TRACE("EXIT");
    return JVQV_OK;
}

void *NuviVideoTaskMain(void *arg)
{
    (void)arg;
    const i32 mem = OsMemInitMemMange();
    if (mem != 0) {
        std::printf("OsMemInit failed %d\n", static_cast<int>(mem));
        return nullptr;
    }
    const u64 now = OsGetSystemTime();
    JVQV_INFO_TRACE("NuviVideoInitTimeInfo m:[%10s] cur sec:[%lu] cur msec:[%lu]", "VIDEO_Beg",
                    static_cast<unsigned long>((now / 1000) % 60), static_cast<unsigned long>(now % 1000));
    (void)NuviVideoInitTimer();
    u32 ret = OsMsgInit(JVQV_PROC_NAME);
    if (ret != OS_MSG_OK) {
        std::printf("OsMsgInit it fail ret[0x%x]\n", ret);
        return nullptr;
    }
    ret = OsMsgMemPoolInit(409600, 128);
    if (ret != OS_MSG_OK) {
        std::printf("OsMsgMemPoolInit it fail ret[0x%x]\n", ret);
    }
    if (InitVideoConfigPath("") != JVQV_OK) {
        std::printf("InitVideoConfigPath error");
        return nullptr;
    }
    JVQV_LOG(JVQV_LOG_INFO, "Init video config path");
    if (NuviVideoInitTerminalInfo() != JVQV_OK) {
        return nullptr;
    }
    const VideoTermInfo *term = NuviVideoGetTermInfo();
    const bool isMaster = JVQV_GetLocalCpuId() == term->masterId;
    if (NuviVideoInitChipPortInfo() != JVQV_OK) {
        std::printf("NuviVideoInitChipPortInfo error");
        return nullptr;
    }
    OsvCpuInfoIn cpuInfo = {1, term->termType, isMaster ? 1u : 0u, JVQV_GetLocalCpuId(), term->masterId,
                            term->slaveId};
    if (OS_VideoInit(&cpuInfo) != JVQV_OK) {
        std::printf("OS_VideoInit error");
    }
    NuviVideoSetTermTypeToVdm(term->termType);
    VideoInitUVC();
    if (NuviVideoInitAll() != JVQV_OK) {
        // Tasks started before a failure keep running: nothing is undone under them.
        std::printf("NuviVideoInitAll error");
        return nullptr;
    }
    EndEngine();
    return nullptr;
}

}  // extern "C"
