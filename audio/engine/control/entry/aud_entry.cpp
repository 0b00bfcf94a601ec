/*
 * The audio engine's entry: reads the engine configuration, selects the
 * tasks of the local cpu and starts each as an OS message task; at the
 * engine's end (AudioDel) it ends every task it started, waits for their
 * threads and leaves the engine as at load, so that it can start again.
 */
#include "aud_entry.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "aud_common.h"
#include "aud_fmq.h"
#include "aud_apa.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_apa_chn.h"
#include "auds_sd_locn.h"
#include "auds_dectask.h"
#include "auds_enc_site.h"
#include "audm_swhtask.h"
#include "auds_aitask_info.h"
#include "auds_aotask_info.h"
#include "auds_automixertask.h"
#include "audm_ctrl.h"
#include "auds_ctrl.h"
#include "auds_dev_monitor_task.h"
#include "auds_ultrasound.h"
#include "nae_ctrl.h"
#include "nae_stream.h"
#include "os_msg.h"
#include "os_signal.h"
#include "os_timer.h"
#include "secbnd.h"

namespace {

#define ENTRY_LOG_ERR(...) AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define ENTRY_LOG_INFO(...) AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)

/* Error codes of the entry's error traces. */
constexpr u32 kErrReadXml = 10101;
constexpr u32 kErrCpuInfo = 10102;
constexpr u32 kErrTaskArray = 10103;

/* The thread entry and message handler of each task the start can run. */
struct TaskCode {
    u32 taskId;
    OsMsgHandler handler;
    OsTaskEntry entry;
};

const TaskCode kTaskCode[] = {
    {AUD_TASK_AUDMCTRL, AudmCtrlMsgHandler, AudmCtrlTaskEntry},
    {AUD_TASK_AUDCTRL, AudCtrlMsgHandler, AudCtrlTaskEntry},
    {AUD_TASK_AUDAI, AudAIMsgHandler, AudAITaskEntry},
    {AUD_TASK_AUDAO, AudAOMsgHandler, AudAOTaskEntry},
    {AUD_TASK_AUDDEC, AudDecMsgHandler, AudDecTaskEntry},
    {AUD_TASK_AUDAM, AudAMMsgHandler, AudAMTaskEntry},
    {AUD_TASK_AUDSWH, AudSwhMsgHandler, AudSwhTaskEntry},
    {AUD_TASK_AUDMAEC, AudAPAMsgHandler, AudApaTaskEntry},
    {AUD_TASK_AUDSL, AudSdlocnMsgHandler, AudSdlocnTaskEntry},
    {AUD_TASK_AUDXPU, AudXpuMsgHandler, AudXpuTaskEntry},
    {AUD_TASK_AUDMONIT, AudMonitorMsgHandler, AudMonitorTaskEntry},
    {AUD_TASK_AUDFMQDOWN, AudFmqDownMsgHandler, AudFmqDownTaskEntry},
    {AUD_TASK_AUDFMQUP, AudFmqUpMsgHandler, AudFmqUpTaskEntry},
    {AUD_TASK_AUDFMQSUBMIX, AudFmqSubmixMsgHandler, AudFmqSubmixTaskEntry},
    {AUD_TASK_AUDULTRASOUND, AudUltraSoundMsgHandler, AudUltraSoundTaskEntry},
};
static_assert(sizeof(kTaskCode) / sizeof(kTaskCode[0]) == AUD_TASK_INFO_TABLE_NUM, "one code row per task row");

/* The task table: the rows of g_audTaskInfoTable with their code. */
struct TaskTable {
    OsTaskInfo rows[AUD_TASK_INFO_TABLE_NUM];
};

const TaskTable &Tasks()
{
    static const TaskTable table = [] {
        TaskTable t = {};
        for (u32 i = 0; i < AUD_TASK_INFO_TABLE_NUM; i++) {
            const AudTaskRow &row = g_audTaskInfoTable[i];
            OsTaskInfo &info = t.rows[i];
            (void)strncpy_s(info.name, sizeof(info.name), row.name, sizeof(info.name) - 1);
            info.priority = row.priority;
            info.stackSize = row.stackSize;
            info.depth = row.queueDepth;
            for (const TaskCode &code : kTaskCode) {
                if (code.taskId == row.taskId) {
                    info.handler = code.handler;
                    info.entry = code.entry;
                }
            }
        }
        return t;
    }();
    return table;
}

bool FlagSet(const AudCpuXmlInfo &cpu, u32 startFlag)
{
    switch (startFlag) {
        case AUD_TASK_START_MASTERCTRL:
            return cpu.masterctrl != 0;
        case AUD_TASK_START_SLAVECTRL:
            return cpu.slavectrl != 0;
        case AUD_TASK_START_AI:
            return cpu.ai != 0;
        case AUD_TASK_START_AO:
            return cpu.ao != 0;
        case AUD_TASK_START_DEC:
            return cpu.dec != 0;
        case AUD_TASK_START_MAEC:
            return cpu.maec != 0;
        case AUD_TASK_START_AM:
            return cpu.am != 0;
        case AUD_TASK_START_SDLOCN:
            return cpu.sdlocn != 0;
        case AUD_TASK_START_XPU:
            return cpu.xpu != 0;
        case AUD_TASK_START_ULTRASOUND:
            return cpu.ultraSound != 0;
        case AUD_TASK_START_ALWAYS:
            return true;
        default:
            return false;
    }
}

/* How long the engine's end waits for the quit by message, then for every
 * task thread once the remaining loops were ended. */
constexpr auto kQuitByMessage = std::chrono::milliseconds(500);
constexpr auto kEndBound = std::chrono::seconds(2);

/*
 * The engine's run: the rows handed to the OS layer (which reads them for
 * as long as the tasks run) and the task threads, each counted in while its
 * entry runs. A new start replaces the rows only once every thread of the
 * last run is gone.
 */
struct EngineRun {
    std::mutex lock;
    std::condition_variable changed;
    std::unique_ptr<OsTaskInfo[]> rows;  // guarded by lock
    u32 rowCount = 0;                    // guarded by lock
    u32 expected = 0;                    // guarded by lock: threads the OS layer started
    u32 started = 0;                     // guarded by lock: threads whose entry began
    u32 live = 0;                        // guarded by lock: threads whose entry has not returned
    bool running = false;                // guarded by lock: started and not ended
};

EngineRun &Run()
{
    static EngineRun *run = new EngineRun;  // outlives every task thread
    return *run;
}

thread_local bool t_engineTask = false;

OsTaskEntry RealEntry(const char *name)
{
    for (const OsTaskInfo &row : Tasks().rows) {
        if (std::strncmp(row.name, name, sizeof(row.name)) == 0) {
            return row.entry;
        }
    }
    return nullptr;
}

/* Every task thread runs its row's entry through here. */
void *RunTask(void *arg)
{
    auto *row = static_cast<OsTaskInfo *>(arg);
    EngineRun &run = Run();
    {
        std::lock_guard<std::mutex> hold(run.lock);
        run.started++;
        run.live++;
    }
    t_engineTask = true;
    OsTaskEntry entry = RealEntry(row->name);
    if (entry != nullptr) {
        (void)entry(arg);
    }
    {
        std::lock_guard<std::mutex> hold(run.lock);
        run.live--;
    }
    run.changed.notify_all();
    return nullptr;
}

/* Ends the loop of every task of the run whose queue is still there. */
u32 QuitAllTasks()
{
    EngineRun &run = Run();
    std::lock_guard<std::mutex> hold(run.lock);
    for (u32 i = 0; i < run.rowCount; i++) {
        (void)OsMsgUnregTask(nullptr, 0, run.rows[i].name);
    }
    return 0;
}

bool EngineRuns()
{
    EngineRun &run = Run();
    std::lock_guard<std::mutex> hold(run.lock);
    return run.running || run.live != 0;
}

/* True when every started thread of the run has left its entry by until. */
bool WaitTasksGone(std::chrono::steady_clock::time_point until, u32 expected)
{
    EngineRun &run = Run();
    std::unique_lock<std::mutex> hold(run.lock);
    return run.changed.wait_until(hold, until, [&] { return run.started >= expected && run.live == 0; });
}

// The message system has one sink for the process, which every service
// of the program shares: the engine keeps the one it found and hands it
// the lines that are not its own tasks'.
std::atomic<OsMsgLogFunc> g_hostMsgSink{nullptr};

bool OnEngineTask()
{
    char name[OS_SYSCTRL_NAME_LEN] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) {
        return false;
    }
    // Every task of the engine (not the peers it sends to: the client's
    // and media control's tasks).
    for (const AudTaskIdName &task : g_audTaskIdTable) {
        if (task.id != AUD_TASK_CLIENT && task.id != AUD_TASK_MCMSG && task.id != AUD_TASK_BUTT &&
            strncmp(task.name, name, sizeof(task.name)) == 0) {
            return true;
        }
    }
    return false;
}

void AudEntryMsgDebug(u32 level, const char *text)
{
    const OsMsgLogFunc host = g_hostMsgSink.load();
    if (host == nullptr || OnEngineTask()) {
        return;
    }
    host(level, text);
}

void AudEntryDebugFunc(u32 level, const char *text)
{
    (void)level;
    (void)text;
}

}  // namespace

extern "C" {

u32 AudSetTaskStartInfo(AudCpuXmlInfo *cpu, AudTaskStartInfo *slots, u32 slotCount)
{
    if (cpu == nullptr || slots == nullptr || slotCount != AUD_TASK_START_SLOTS) {
        return 1;
    }
    for (const AudTaskRow &row : g_audTaskInfoTable) {
        if (row.taskId < slotCount && FlagSet(*cpu, row.startFlag)) {
            AudTaskStartInfo &slot = slots[row.taskId];
            slot.startFlag = 1;
            (void)strncpy_s(slot.name, sizeof(slot.name), AudGetTaskName(row.taskId), sizeof(slot.name) - 1);
        }
    }
    return 0;
}

u32 AudEntryGetCpuTaskNum(AudCpuXmlInfo *cpu)
{
    if (cpu == nullptr) {
        return 0;
    }
    cpu->monitor = 1;
    u32 count = 0;
    for (const AudTaskRow &row : g_audTaskInfoTable) {
        count += FlagSet(*cpu, row.startFlag) ? 1u : 0u;
    }
    return count;
}

const OsTaskInfo *AudEntryFindTaskInfo(const char *name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const OsTaskInfo &row : Tasks().rows) {
        if (std::strncmp(row.name, name, sizeof(row.name)) == 0) {
            return &row;
        }
    }
    return nullptr;
}

OsTaskInfo *AudEntryMallocTaskNode(AudCpuXmlInfo *cpu, u32 *countOut)
{
    if (cpu == nullptr || countOut == nullptr) {
        return nullptr;
    }
    const u32 count = AudEntryGetCpuTaskNum(cpu);
    if (count > AUD_TASK_START_SLOTS) {
        ENTRY_LOG_ERR("[%s]get cpu task num out of range", __func__);
        return nullptr;
    }
    AudTaskStartInfo slots[AUD_TASK_START_SLOTS];
    if (memset_s(slots, sizeof(slots), 0, sizeof(slots)) != 0) {
        ENTRY_LOG_ERR("[%s]Secure Function Check Failed  !. \r\n", __func__);
        return nullptr;
    }
    if (AudSetTaskStartInfo(cpu, slots, AUD_TASK_START_SLOTS) != 0 || count == 0) {
        return nullptr;
    }
    auto *tasks = static_cast<OsTaskInfo *>(AudmMallocEx(static_cast<u32>(sizeof(OsTaskInfo) * count), __FILE__,
                                                         __LINE__));
    if (tasks == nullptr) {
        return nullptr;
    }
    u32 filled = 0;
    for (const AudTaskStartInfo &slot : slots) {
        if (slot.startFlag == 0 || slot.name[0] == '\0') {
            continue;
        }
        const OsTaskInfo *row = AudEntryFindTaskInfo(slot.name);
        if (row == nullptr || filled >= count ||
            memcpy_s(&tasks[filled], sizeof(OsTaskInfo), row, sizeof(OsTaskInfo)) != 0) {
            AudmFreeEx(tasks, __FILE__, __LINE__);
            return nullptr;
        }
        filled++;
    }
    *countOut = filled;
    return tasks;
}

void AudEntryFreeTaskNode(OsTaskInfo *tasks)
{
    if (tasks != nullptr) {
        AudmFreeEx(tasks, __FILE__, __LINE__);
    }
}

void AudioInitVolumeRange(void)
{
    AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr) {
        ENTRY_LOG_ERR("[%s]get sys xml failed!", __func__);
        return;
    }
    xml->volumeMin = AUD_XML_VOLUME_MIN_DEFAULT;
    xml->volumeMax = AUD_XML_VOLUME_MAX_DEFAULT;
}

void *AudmMallocEx(u32 size, const char *file, u32 line)
{
    if (size == 0) {
        ENTRY_LOG_ERR("[%s]Call Sys Malloc Failed! size[%d]", __func__, static_cast<i32>(size));
        return nullptr;
    }
    void *block = AudioMemMalloc(size, file, line);
    if (block == nullptr) {
        ENTRY_LOG_ERR("[%s]Call Sys Malloc Failed! size[%d]", __func__, static_cast<i32>(size));
    }
    return block;
}

void AudmFreeEx(void *pointer, const char *file, u32 line)
{
    if (pointer == nullptr) {
        ENTRY_LOG_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "bufPtr");
        return;
    }
    AudioMemFree(pointer, file, line);
}

void AudEntryTakeMsgLog(void)
{
    const OsMsgLogFunc current = OsMsgGetLogFunc();
    if (current != AudEntryMsgDebug) {
        g_hostMsgSink.store(current);
    }
    (void)OsMsgRegLogFunc(AudEntryMsgDebug);
}

NUVI_API u32 NuviAudioInit(void)
{
    // A start while the engine runs would read the configuration again under its tasks.
    if (EngineRuns()) {
        ENTRY_LOG_ERR("[%s]Task Run Failed, ret[0x%x]", __func__, 1u);
        return 1;
    }
    AudioOpenMemMonitor();
    AudioInitVolumeRange();
    if (AudmReadXml() != AUD_XML_OK) {
        AudmTraceInfoPrintfEx(kErrReadXml, __FILE__, __LINE__, "read XML failed \n");
        return 1;
    }
    ENTRY_LOG_INFO("[%s]***********************read xml OK", __func__);
    AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr) {
        ENTRY_LOG_ERR("[%s]get sys xml failed!", __func__);
        return 1;
    }
    AudCpuXmlInfo *cpu = AudmGetCpuXmlInfo(xml->terminal.localCpu);
    if (cpu == nullptr) {
        AudmTraceInfoPrintfEx(kErrCpuInfo, __FILE__, __LINE__, "get xml Cpu Info Failed. local[0x%x]",
                              xml->terminal.localCpu);
        return 1;
    }
    AudMsgSetCpuRoute(AudmCpuRoute());
    AudEntryTakeMsgLog();
    (void)OsMsgSetLogLevel(3);
    (void)OsRegDebugFunc(AudEntryDebugFunc);

    u32 count = 0;
    OsTaskInfo *tasks = AudEntryMallocTaskNode(cpu, &count);
    if (tasks == nullptr) {
        AudmTraceInfoPrintfEx(kErrTaskArray, __FILE__, __LINE__, "get task arr failed!");
        return 1;
    }
    EngineRun &run = Run();
    std::unique_lock<std::mutex> hold(run.lock);
    if (run.running || run.live != 0) {
        hold.unlock();
        AudEntryFreeTaskNode(tasks);
        ENTRY_LOG_ERR("[%s]Task Run Failed, ret[0x%x]", __func__, 1u);
        return 1;
    }
    run.rows.reset(new OsTaskInfo[count]);
    std::memcpy(run.rows.get(), tasks, sizeof(OsTaskInfo) * count);
    AudEntryFreeTaskNode(tasks);
    for (u32 i = 0; i < count; i++) {
        run.rows[i].entry = RunTask;
    }
    run.rowCount = count;
    run.expected = count;
    run.started = 0;
    run.running = true;
    AudsCtrlSetEnding(0);
    AudSetQuitAllTasksFunc(QuitAllTasks);
    // The output driver ticks the decode task only while it has sites.
    AudAoSetDecSitesInUseQuery(AudDecSitesInUse);
    AudDecSetSitesOpenHook(AudAoWakePlay);
    // The capture road rests while nothing takes the capture.
    AudAiSetEncSitesInUseQuery(AudEncSitesInUse);
    AudEncSetSitesOpenHook(AudAiWakeCapture);
    NAESetStreamOpenHook(AudAiWakeCapture);
    // The capture's auto-mic meter reads the auto-mixer and the 3A task;
    // the slave control's SAVE_FIR_PARAM saves the 3A coefficients.
    static const AudAiNeighbours kAiNeighbours = {AudGetMicSwitchOutVol, AudGetMicSwitchOutdbuVol,
                                                  AudsGetApaWorkStatus};
    AudAiSetNeighbours(&kAiNeighbours);
    AudsCtrlSetFirSave(AudSaveFirParams);
    // The switch hands the server's send streams to the engine interface.
    static const AudSwhStreams kSwhStreams = {NAEOnData, AudSwhStopSendStream, AudSetOutStreamStart};
    AudSwhSetStreams(&kSwhStreams);
    // The submix stream reads the playback task's submix outputs; master
    // control's inspection reads the 3A task's enable word and its local
    // code loop the conference encode site's rate.
    static const NAESubmixFetch kSubmixFetch = {AudAoGetQueData, AudResetAoDevSrcInfo};
    NAESetSubmixFetch(&kSubmixFetch);
    AudmSetAecEnableQuery(AudApaGetAecEnable);
    AudmSetConfEncParamQuery(AudGetConfSiteEncParamInfo);
    const u32 ret = OsCreateTask(run.rows.get(), static_cast<int>(count));
    if (ret != 0) {
        // the rows after the failing one never start
        run.expected = 0;
    }
    hold.unlock();
    if (ret != 0) {
        ENTRY_LOG_ERR("[%s]Task Run Failed, ret[0x%x]", __func__, ret);
        return 1;
    }
    ENTRY_LOG_INFO("[%s]NuviAudioInit leave %d", __func__, 0);
    return 0;
}

NUVI_API u32 NuviAudioInitTimer(void)
{
    sigset_t set;
    if (OsSigEmptySet(&set) != 0 || OsSigAddSet(&set, SIGCHLD) != 0 || OsSigAddSet(&set, SIGUSR1) != 0 ||
        OsPthreadSigmask(SIG_BLOCK, &set, nullptr) != 0) {
        ENTRY_LOG_ERR("[%s]block signals failed", __func__);
        return 0xFFFFFFFFu;
    }
    return static_cast<u32>(OsTmrManagerInit(0, 100000, 0));
}

NUVI_API u32 AudioDel(void)
{
    if (t_engineTask) {
        // an engine task would wait for itself
        ENTRY_LOG_ERR("[%s]NuviAudioDel Failed, ret[0x%x]", __func__, 1u);
        return 1;
    }
    const auto until = std::chrono::steady_clock::now() + kEndBound;
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDMCTRL;
    msg.msgId = MSG_QUIT;
    u32 ret = AudmMscBroadcastSimpMsg(&msg, AUD_TASK_AUDMCTRL);
    EngineRun &run = Run();
    u32 expected = 0;
    {
        std::lock_guard<std::mutex> hold(run.lock);
        if (!run.running) {
            if (ret != 0) {
                ENTRY_LOG_ERR("[%s]NuviAudioDel Failed, ret[0x%x]", __func__, ret);
                return 1;
            }
            return 0;
        }
        expected = run.expected;
    }
    // The quit by message ends the tasks it reaches; whatever it did not
    // reach (a task that takes no quit, a run still starting) ends here.
    (void)WaitTasksGone(std::chrono::steady_clock::now() + kQuitByMessage, expected);
    AudsCtrlSetEnding(1);
    (void)QuitAllTasks();
    if (!WaitTasksGone(until, expected)) {
        std::lock_guard<std::mutex> hold(run.lock);
        ENTRY_LOG_ERR("[%s]NuviAudioDel Failed, ret[0x%x]", __func__, run.live);
        return 1;
    }
    // What the tasks shared goes after the last of them: the slave's node
    // queues and HAL libraries, the master's codec libraries.
    AudCtrlTaskEnd();
    AudmCtrlTaskEnd();
    NAEStreamFreeAll();
    {
        std::lock_guard<std::mutex> hold(run.lock);
        run.running = false;
    }
    if (ret != 0) {
        ENTRY_LOG_ERR("[%s]NuviAudioDel Failed, ret[0x%x]", __func__, ret);
        return 1;
    }
    return 0;
}

}  // extern "C"
