// Audio engine bridge and engine setup.
#include "aud_engine_bridge.h"

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "aud_engine_bridge_internal.h"
#include "aud_trace.h"
#include "audio_msg.h"
#include "om_log_client.h"
#include "os_dlibrary.h"
#include "os_file.h"
#include "os_thread.h"

namespace {

using InitFn = i32 (*)(void);
using StreamOpenFn = void *(*)(const NAEStreamAttr *);
using StreamCloseFn = void *(*)(void *);
using StreamWriteFn = i32 (*)(void *, const void *, u32);
using StreamReadFn = i32 (*)(void *, void *, u32);
using SubscribeFn = i32 (*)(NAEEventFn, void *);
using SetLoggerFn = i32 (*)(NAELogFn, void *);
using ControlFn = u32 (*)(NAEControlInfo *);
using DebugFn = i32 (*)(NAEDebugInfo *);
using SetStreamReaderFn = i32 (*)(NAEStreamReadFn, void *);

// The eight NAE names, 16-byte fields, in slot order after NuviAudioInit.
constexpr u32 kNaeNameLen = 16;
const char kNaeNames[8][kNaeNameLen] = {"NAEStreamOpen", "NAEStreamClose", "NAEStreamWrite", "NAEStreamRead",
                                        "NAESubscribe",  "NAESetLogger",   "NAEControl",     "NAEDebug"};

// Last, the stream-read callback's registration, which the send stream
// tasks run on; an engine without it leaves them polling its streams.
constexpr u32 kEntryCount = 10;
const OsDLibraryEntry kEntries[kEntryCount] = {
    {"NuviAudioInit", 0}, {kNaeNames[0], 0}, {kNaeNames[1], 0}, {kNaeNames[2], 0}, {kNaeNames[3], 0},
    {kNaeNames[4], 0},    {kNaeNames[5], 0}, {kNaeNames[6], 0}, {kNaeNames[7], 0}, {"NAESetStreamReadCallback", 0},
};

struct Bridge {
    void *library;
    InitFn init;
    StreamOpenFn streamOpen;
    StreamCloseFn streamClose;
    StreamWriteFn streamWrite;
    StreamReadFn streamRead;
    SubscribeFn subscribe;
    SetLoggerFn setLogger;
    ControlFn control;
    DebugFn debug;
    SetStreamReaderFn setStreamReader;
};

// The engine library is opened once; when it is absent, the bridge says so
// at once (NAEControl: AUD_ERR_NO_ENGINE) and only an engine setup attempt
// looks for it again. The first setup attempt that finds no library logs it,
// once per process (the first open comes before the server's log exists).
enum LoadState : int { kUntried, kAbsent, kLoaded };

Bridge g_bridge = {};                 // written once, before g_state becomes kLoaded
const Bridge kNoEngine = {};
std::atomic<int> g_state{kUntried};
std::mutex g_loadMutex;
std::string g_loadError;              // the loader's text for the absent library; guarded by g_loadMutex
std::string g_loadedPath;             // the engine opened; written before g_state becomes kLoaded
std::atomic<bool> g_loadedPathLogged{false};
bool g_absenceLogged = false;         // guarded by g_loadMutex

// Retry of the engine setup, in heartbeat ticks: the wait doubles from the
// first to the cap; a success starts it again from the first.
std::atomic<u32> g_retryCount{0};
std::atomic<u32> g_retryWaitTicks{0};  // ticks left before the next post; 0: none scheduled
std::atomic<u32> g_retryNextTicks{AUD_ENGINE_RETRY_FIRST_TICKS};

// While a setup attempt waits for the engine to become ready, the server's
// control requests are answered "not ready" at once: the engine would hold
// each caller about a second before saying the same, and the control task
// must keep answering its clients.
std::atomic<bool> g_awaitingReady{false};
// One setup attempt runs at a time, on a thread of its own.
std::atomic<bool> g_setupRunning{false};
// While the server ends the engine, a running attempt stops waiting for it.
std::atomic<bool> g_ending{false};

constexpr u32 kReadyAttempts = 20;
constexpr u32 kReadyWaitMs = 500;
constexpr u32 kRetryLogEvery = 10;
constexpr u32 kEndSetupWaitMs = 2000;
constexpr u32 kEndPollMs = 10;

// Folder this library was loaded from, resolved; empty when unknown.
std::string LibraryFolder()
{
    char folder[PATH_MAX];
    return OsDLibraryFolderOf(static_cast<const void *>(&g_bridge), folder, sizeof(folder)) == 0 ? std::string(folder)
                                                                                           : std::string();
}

// The engine is opened by absolute path beside this library, never through
// the loader's search path.
void LoadLocked()
{
    std::string folder = LibraryFolder();
    std::string path;
    void *addresses[kEntryCount] = {};
    const OsDLibraryTable table = {kEntries, kEntryCount, nullptr, nullptr};
    void *handle = nullptr;
    if (!folder.empty()) {
        path = folder + (folder == "/" ? "" : "/") + AUD_ENGINE_LIBRARY;
        handle = OsDLibraryOpenTable(path.c_str(), &table, addresses, nullptr);
    }
    if (handle == nullptr) {
        const char *error = folder.empty() ? "library folder unknown" : OsDLibraryError();
        g_loadError = error != nullptr ? error : "";
        g_state.store(kAbsent, std::memory_order_release);
        return;
    }
    g_bridge.init = OsDLibraryFunction<InitFn>(addresses[0]);
    g_bridge.streamOpen = OsDLibraryFunction<StreamOpenFn>(addresses[1]);
    g_bridge.streamClose = OsDLibraryFunction<StreamCloseFn>(addresses[2]);
    g_bridge.streamWrite = OsDLibraryFunction<StreamWriteFn>(addresses[3]);
    g_bridge.streamRead = OsDLibraryFunction<StreamReadFn>(addresses[4]);
    g_bridge.subscribe = OsDLibraryFunction<SubscribeFn>(addresses[5]);
    g_bridge.setLogger = OsDLibraryFunction<SetLoggerFn>(addresses[6]);
    g_bridge.control = OsDLibraryFunction<ControlFn>(addresses[7]);
    g_bridge.debug = OsDLibraryFunction<DebugFn>(addresses[8]);
    g_bridge.setStreamReader = OsDLibraryFunction<SetStreamReaderFn>(addresses[9]);
    g_bridge.library = handle;
    g_loadedPath = path;
    g_state.store(kLoaded, std::memory_order_release);
}

// The entries once loaded; the first call opens the library.
const Bridge &Entries()
{
    int state = g_state.load(std::memory_order_acquire);
    if (state == kUntried) {
        std::lock_guard<std::mutex> lock(g_loadMutex);
        if (g_state.load(std::memory_order_relaxed) == kUntried) {
            LoadLocked();
        }
        state = g_state.load(std::memory_order_acquire);
    }
    return state == kLoaded ? g_bridge : kNoEngine;
}

// True when the engine library is open: opens it when it is absent (a setup
// attempt looks for it again); the first absence seen here is logged.
bool EngineLoaded()
{
    if (g_state.load(std::memory_order_acquire) == kLoaded) {
        return true;
    }
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (g_state.load(std::memory_order_relaxed) != kLoaded) {
        LoadLocked();
    }
    if (g_state.load(std::memory_order_relaxed) == kLoaded) {
        return true;
    }
    if (!g_absenceLogged) {
        AUD_LOG_ERR("load lib %s, err:%s", AUD_ENGINE_LIBRARY, g_loadError.c_str());
        g_absenceLogged = true;
    }
    return false;
}

// Engine level 0 to 4 as an index 3, 3, 2, 1, 0.
u32 LevelIndex(i32 level)
{
    static const u32 kIndex[] = {3, 3, 2, 1, 0};
    return level >= 0 && level <= 4 ? kIndex[level] : 0;
}

u32 TraceKindOf(u32 index)
{
    switch (index) {
        case 2:
            return AUDIO_TRACE_WARN;
        case 3:
            return AUDIO_TRACE_ERROR;
        default:
            return AUDIO_TRACE_INFO;
    }
}

void OnEngineLog(const char *kind, i32 level, const char *text, void *context)
{
    (void)context;
    AudioOnNAELog(kind, level, text);
}

// The engine's own answer to a request while it is not ready, without its wait.
u32 AnswerNotReady(NAEControlInfo *info)
{
    info->respMsgId = info->cmd;
    info->result = NAE_ERR_NOT_READY;
    if (info->done != nullptr) {
        info->done(info->context, info->cmd, NAE_ERR_NOT_READY, nullptr, 0);
    }
    return NAE_ERR_NOT_READY;
}

// One readiness request, straight to the engine.
u32 CheckReady()
{
    const Bridge &b = Entries();
    NAEControlInfo info = {};
    info.cmd = AudSerMsg2NAEMsg(MSG_SYS_CHECK_ENGINE_READY);
    return b.control != nullptr ? b.control(&info) : static_cast<u32>(-1);
}

// One attempt and its outcome's log lines; true when it failed.
bool SetupOnce()
{
    if (AudioSetupEngine() != 0) {
        if (g_state.load(std::memory_order_acquire) == kLoaded) {
            AUD_LOG_ERR("set nae failed, go to retry");
        }
        return true;
    }
    g_retryWaitTicks.store(0);
    g_retryNextTicks.store(AUD_ENGINE_RETRY_FIRST_TICKS);
    AUD_LOG_INFO("setup nae succes");
    AUD_LOG_INFO("engine died");
    AudioStreamMarkAllReopen();
    return false;
}

}  // namespace

NUVI_EXTERN_C_BEGIN

NUVI_API i32 NuviAudioInit(void)
{
    const Bridge &b = Entries();
    return b.init != nullptr ? b.init() : -1;
}

NUVI_API void *NAEStreamOpen(const NAEStreamAttr *attr)
{
    const Bridge &b = Entries();
    return b.streamOpen != nullptr ? b.streamOpen(attr) : nullptr;
}

NUVI_API void *NAEStreamClose(void *stream)
{
    const Bridge &b = Entries();
    return b.streamClose != nullptr ? b.streamClose(stream) : stream;
}

NUVI_API i32 NAEStreamWrite(void *stream, const void *data, u32 len)
{
    const Bridge &b = Entries();
    return b.streamWrite != nullptr ? b.streamWrite(stream, data, len) : -1;
}

NUVI_API i32 NAEStreamRead(void *stream, void *buf, u32 size)
{
    const Bridge &b = Entries();
    return b.streamRead != nullptr ? b.streamRead(stream, buf, size) : -1;
}

NUVI_API i32 NAESubscribe(NAEEventFn callback, void *context)
{
    const Bridge &b = Entries();
    return b.subscribe != nullptr ? b.subscribe(callback, context) : -1;
}

NUVI_API i32 NAESetLogger(NAELogFn callback, void *context)
{
    const Bridge &b = Entries();
    return b.setLogger != nullptr ? b.setLogger(callback, context) : -1;
}

NUVI_API u32 NAEControl(NAEControlInfo *info)
{
    const Bridge &b = Entries();
    if (b.control == nullptr) {
        return b.library == nullptr ? AUD_ERR_NO_ENGINE : static_cast<u32>(-1);
    }
    if (info != nullptr && g_awaitingReady.load()) {
        return AnswerNotReady(info);
    }
    return b.control(info);
}

NUVI_API i32 NAEDebug(NAEDebugInfo *info)
{
    const Bridge &b = Entries();
    return b.debug != nullptr ? b.debug(info) : -1;
}

i32 AudioSetEngineStreamReader(NAEStreamReadFn callback, void *context)
{
    const Bridge &b = Entries();
    return b.setStreamReader != nullptr ? b.setStreamReader(callback, context) : -1;
}

NUVI_API i32 AudioSetupEngine(void)
{
    // without the engine there is nothing to wait for; its absence was logged
    if (!EngineLoaded()) {
        return -1;
    }
    // the engine is opened before the log starts: its path is told here, once
    if (!g_loadedPathLogged.exchange(true)) {
        AUD_LOG_INFO("engine library loaded: %s", g_loadedPath.c_str());
    }
    AUD_LOG_INFO("setup nuvi audio engine start");
    g_awaitingReady.store(true);
    for (u32 wait = 0; wait < kReadyAttempts && !g_ending.load(); wait++) {
        u32 ret = CheckReady();
        if (ret == 0) {
            g_awaitingReady.store(false);
            AUD_LOG_INFO("engine service ready, waitSeconds:%d", static_cast<i32>(wait));
            break;
        }
        if (ret == AUD_ERR_ENGINE_NOT_READY) {
            AUD_LOG_INFO("waiting engine service ready, waitSeconds:%d", static_cast<i32>(wait));
        } else {
            AUD_LOG_INFO("waiting engine service ready error[0x%x], waitSeconds:%d", ret, static_cast<i32>(wait));
        }
        (void)OsSleepMs(kReadyWaitMs);
    }

    i32 subscribed = NAESubscribe(AudioOnNAEEvent, nullptr);
    AUD_LOG_INFO("NAESubscribe ret: %d", subscribed);
    i32 logger = NAESetLogger(OnEngineLog, nullptr);
    AUD_LOG_INFO("NAESetLogger ret: %d", logger);
    u32 applied = AudioApplyLastConfig();
    AUD_LOG_INFO("Audio Apply Last om config finished. ret: %d", static_cast<i32>(applied));
    // plug-in status: nothing on this platform
    return subscribed != 0 || logger != 0 || applied != 0 ? -1 : 0;
}

NUVI_API void AudRetrySetupEngine(void)
{
    u32 wait = g_retryNextTicks.load();
    g_retryNextTicks.store(wait * 2 < AUD_ENGINE_RETRY_MAX_TICKS ? wait * 2 : AUD_ENGINE_RETRY_MAX_TICKS);
    g_retryWaitTicks.store(wait);
}

NUVI_API void AudEngineRetryTick(void)
{
    u32 left = g_retryWaitTicks.load();
    if (left == 0) {
        return;
    }
    g_retryWaitTicks.store(--left);
    if (left != 0) {
        return;
    }
    u32 tries = g_retryCount.fetch_add(1) + 1;
    AudioMsg msg = {};
    msg.msgId = MSG_RETRY_SETUP_ENGINE;
    u32 ret = AudioSerTransferMsg(AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIOCTRL, &msg, 0);
    if (ret != 0) {
        AUD_LOG_ERR("[%s] send msg:%d failed, ret:0x%x", __func__, MSG_RETRY_SETUP_ENGINE, ret);
    }
    if (tries % kRetryLogEvery == 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] AudRetrySetupEngine send msg:%d, try: %u", __func__,
                  MSG_RETRY_SETUP_ENGINE, tries);
    }
}

NUVI_API void AudioSetupEngineWithRetry(void)
{
    if (SetupOnce()) {
        AudRetrySetupEngine();
    }
}

NUVI_API u32 AudioStartEngineSetup(AudSetupDoneFn then)
{
    bool idle = false;
    if (!g_setupRunning.compare_exchange_strong(idle, true)) {
        AUD_LOG_INFO("[%s] engine setup already running", __func__);
        return 1;
    }
    // without the engine library the attempt fails at once: nothing to wait for
    if (!EngineLoaded()) {
        g_setupRunning.store(false);
        AudRetrySetupEngine();
        if (then != nullptr) {
            then();
        }
        return 0;
    }
    auto attempt = [then] {
        const bool failed = SetupOnce();
        if (then != nullptr) {
            then();
        }
        // idle before the retry is scheduled, so that its message finds no attempt running
        g_setupRunning.store(false);
        if (failed) {
            AudRetrySetupEngine();
        }
    };
    try {
        std::thread(attempt).detach();
    } catch (const std::system_error &e) {
        AUD_LOG_ERR("[%s] setup thread not started: %s, setup runs here", __func__, e.what());
        attempt();
    }
    return 0;
}

NUVI_API u32 AudioEndEngine(void)
{
    if (g_state.load(std::memory_order_acquire) != kLoaded) {
        return 0;
    }
    // a setup attempt still waiting for readiness gives up first
    g_ending.store(true);
    for (u32 waited = 0; g_setupRunning.load() && waited < kEndSetupWaitMs; waited += kEndPollMs) {
        (void)OsSleepMs(kEndPollMs);
    }
    using DelFn = u32 (*)(void);
    DelFn del = OsDLibraryFunction<DelFn>(OsDLibrarySym(g_bridge.library, "AudioDel"));
    u32 ret = del != nullptr ? del() : 1u;
    AUD_LOG_INFO("engine ended, ret: %u", ret);
    g_retryWaitTicks.store(0);
    g_retryNextTicks.store(AUD_ENGINE_RETRY_FIRST_TICKS);
    g_awaitingReady.store(false);
    g_ending.store(false);
    return ret;
}

NUVI_API void AudioOnNAELog(const char *kind, i32 level, const char *text)
{
    if (kind == nullptr || text == nullptr) {
        return;
    }
    u32 index = LevelIndex(level);
    if (strcmp(kind, NAE_LOG_KIND_DEBUG_LOG) == 0) {
        AudioSerLog(index, "A", 1, "%s", text);
        return;
    }
    if (strcmp(kind, NAE_LOG_KIND_OPER_LOG) == 0) {
        static const char kFile[] = "audio_ctrltask";
        NuviOmLogGeneralLogRecord(static_cast<u8>(4 - index), 0, kFile, sizeof(kFile) - 1, 1651, "%s", text);
    }
    AudioTraceInfoPrintf(TraceKindOf(index), "", 0, "#%s# %s", kind, text);
}

NUVI_EXTERN_C_END
