// Audio server entry and control task: the task table of "AUDIO_MAIN",
// start-up, the control task's handler by sender, the engine events and the
// server state the other parts of the server and the debug commands read.
// The request tables are in aud_server_dispatch.cpp.
#include "aud_server_main.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "aud_config.h"
#include "aud_debug.h"
#include "aud_engine_bridge.h"
#include "aud_engine_bridge_internal.h"
#include "aud_inspect.h"
#include "aud_layer_mgr.h"
#include "aud_server_main_internal.h"
#include "aud_stream_task.h"
#include "nuvi_om_config.h"
#include "os_monitor_interface.h"
#include "os_thread.h"
#include "os_timer.h"
#include "secbnd.h"

namespace {

// The NAE_IMPL values are sub types of NAE_EVENT_IMPL and live in a number space of their own: sub
// type 2 is a setting change, while event type 2 is a status report. ProImplEvent reads the first
// kind, kEventTable the second.
constexpr u32 NAE_EVENT_IMPL = 1;
constexpr u32 NAE_IMPL_SHUT_DOWN = 1;
constexpr u32 NAE_IMPL_SETTING = 2;
constexpr u32 NAE_IMPL_SUB_BUTT = 3;
constexpr u32 NAE_EVENT_STATUS_REPORT = 2;
constexpr u32 NAE_EVENT_SET_CONFIG = 8;
constexpr u32 NAE_EVENT_ECHO_DETECT = 9;
constexpr u32 NAE_EVENT_ULTRA_CODE = 10;
constexpr u32 NAE_EVENT_ULTRA_HFRE = 11;
constexpr u32 NAE_EVENT_OUTPUT_MODE_SYNC = 12;
constexpr u32 NAE_EVENT_SCO_STATE = 14;
constexpr u32 NAE_EVENT_OUTPUT_TYPE = 15;

// MonitorTimer reports in every 5 s against this 30 s limit, so about six periods fit into one
// timeout. Keep the timer period well below the limit when changing either value.
constexpr u32 kMonitorTimeoutMs = 30000;
constexpr u32 kMonitorTicks = 500;    // 5 s of 10 ms ticks
constexpr u32 kHeartBeatTicks = 50;   // 500 ms
constexpr u32 kTimerPeriodic = 1;
constexpr u32 kDetectTextLen = 128;  // the data field of an inspection result
constexpr u32 kOutputModeWireless = 5;

// Zero until EngineSetupRan stores 1, and zero again once NuviAudioServerInit has torn the server
// down. This and the values below are atomics because they are read and written without a lock;
// each stands alone, so no two of them form a consistent pair.
std::atomic<u32> g_serverInit{0};
std::atomic<u32> g_mainOutMute{0};
std::atomic<u32> g_mainOutVolume{0};
std::atomic<u32> g_secondOutVolume{0};
std::atomic<u32> g_audioSystemMode{0};
std::atomic<u8> g_switchOutputMode{0};

// The control task stores the channel reports; the debug command and the
// request handlers read copies. The lock is taken alone.
std::mutex g_reportLock;
AudEncReportInfo g_encReport[AUD_REPORT_SLOTS] = {}; /* guarded by g_reportLock */
AudDecReportInfo g_decReport[AUD_REPORT_SLOTS] = {}; /* guarded by g_reportLock */

// Each row ties a task name to its message handler and its entry function. The entry functions run
// their message loop by the same name macro, so a renamed task must change in both places.
const OsTaskInfo kTasks[AUD_SERVER_TASK_COUNT] = {
    { AUD_CTRL_TASK_NAME, 0, AUD_CTRL_PRIORITY, 0, AUD_CTRL_DEPTH, AudioCtrlMsgHandler, AudioCtrlTaskEntry },
    { AUD_RECOVERY_TASK_NAME, 0, 0, 0, AUD_RECOVERY_DEPTH, AudioRecoveryMsgHandler, AudioRecoveryTaskEntry },
};

// The copy of an engine event that travels to the control task.
struct NaeEventMsg {
    u32 type;
    u32 subType;
    u64 value;
    // Heap memory made by AudioOnNAEEvent, or null with dataLen 0. Only the pointer travels in the
    // message, so it has meaning in this process alone, and AudProNaeEvent releases it after the
    // handler has run.
    void *data;
    i32 dataLen;
};

// The two report types keep their port id in differently named fields; overload choice by report
// type lets StoreReport serve both tables with one body.
u32 PortOf(const AudEncReportInfo &report) { return report.codecPort; }
u32 PortOf(const AudDecReportInfo &report) { return report.portId; }

// A channel status report (encoder or decoder) into the slot of its port id.
template <typename Report>
void StoreReport(Report *table, const char *what, const void *data, i32 len)
{
    // The length must match exactly, not just suffice. The size is cast to i32 so that a negative
    // len is compared as a signed number and refused.
    if (data == nullptr || len != static_cast<i32>(sizeof(Report))) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] %s channel status report event, invalid event data, dataLen[%u]", __func__,
                  what, static_cast<u32>(len));
        return;
    }
    // The bytes are copied into a local report first, since the event data is an untyped buffer;
    // the port id can then be read from a proper object.
    Report report;
    std::memcpy(&report, data, sizeof(Report));
    const u32 port = PortOf(report);
    const u32 slot = AUD_PORT_SLOT(port);
    if (slot < AUD_CONF_SLOT_MIN || slot > AUD_CONF_SLOT_MAX) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "%s report status stash, invalid channel, channel[%d] portId[0x%x]", what,
                  static_cast<int>(slot), port);
        return;
    }
    // The lock is taken after the checks and covers just the assignment, so no trace is written
    // while readers wait. The whole slot is replaced, including fields AudioSetCodecReportInfo may
    // have set before.
    std::lock_guard<std::mutex> guard(g_reportLock);
    table[slot] = report;
}

// An engine setting change goes back to the control task as a setting from task 16.
void ProAndroidSetting(const NaeEventMsg &ev)
{
    // The value packs two words: the low half is the engine's message id, the high half its
    // parameter. For 0x0000000500000012 the id is 0x12 and the parameter is 5.
    const u32 engineId = static_cast<u32>(ev.value);
    const u32 param = static_cast<u32>(ev.value >> 32);
    AudioMsg msg{};
    msg.msgId = static_cast<u16>(AudNAEMsg2SerMsg(engineId));
    msg.sdwParam1 = param;
    // An equaliser setting carries its two parameters in the data, which then replace the one from
    // the value. With fewer than 8 bytes the message keeps the value's parameter and a zero second
    // one.
    if (msg.msgId == MSG_EQ_SET && ev.data != nullptr && ev.dataLen >= 8) {
        u32 pair[2] = {};
        std::memcpy(pair, ev.data, sizeof(pair));
        msg.sdwParam1 = pair[0];
        msg.sdwParam2 = pair[1];
    } else if (msg.msgId == MSG_OUTPUT_GAIN) {
        msg.sdwParam1 = AUD_CFG_MAIN_OUT_INSTANCE;
        msg.sdwParam2 = param;
    }
    // The sender id decides the route: AudioCtrlMsgHandler passes messages from AUD_TASK_AIANDROID
    // to AudioApplyConfig if AudioIsConfigMsg accepts the id, and drops the others.
    u32 ret = AudSerAsynTransferMasterMsg(AUD_SERVER_CPU_ID, AUD_TASK_AIANDROID, AUD_TASK_AUDIOCTRL, &msg, 0);
    AUD_TRACE(AUDIO_TRACE_INFO, "OnAndroidEvent receive Android msg id: %d, p1: %d, p2:%d, AudioSerTransferMsg return: %d",
              static_cast<int>(msg.msgId), static_cast<int>(msg.sdwParam1), static_cast<int>(msg.sdwParam2),
              static_cast<int>(ret));
}

// Engine shut-down: every task of the server ends its loop.
void ProEngineShutDown()
{
    static const struct {
        u32 task;
        const char *name;
    } kQuit[] = {
        { AUD_TASK_AUDIOCTRL, "AUDIOCTRL" },
        { AUD_TASK_ANDRDAPT, "ANDRDAPT" },
        { AUD_TASK_AUDIORECOVERY, "AUDIORECOVERY" },
    };
    // A failed send is only logged and the loop goes on, so one task that cannot be reached does
    // not keep the others from getting their quit message.
    for (const auto &q : kQuit) {
        AudioMsg msg{};
        msg.msgId = MSG_QUIT;
        const u32 ret = AudioSerTransferMsg(AUD_TASK_AUDIOCTRL, q.task, &msg, 0);
        AUD_TRACE(AUDIO_TRACE_INFO, "send msg to TASKIDX_%s ret[0x%x]", q.name, ret);
    }
}

// A text of the engine's data, cut to the field it goes to.
void EventText(const NaeEventMsg &ev, char *out, size_t size)
{
    (void)memset_s(out, size, 0, size);
    // The buffer was zeroed and at most size - 1 bytes are copied, so the text stays terminated
    // even when the engine's data has no terminator. With a 128 byte field and 200 bytes of text,
    // 127 characters are kept. Missing or empty data leaves an empty text.
    if (ev.data != nullptr && ev.dataLen > 0) {
        std::memcpy(out, ev.data, strnlen(static_cast<const char *>(ev.data),
                                          std::min(static_cast<size_t>(ev.dataLen), size - 1)));
    }
}

// The u32 words of an event's data; false when it carries fewer.
bool EventWords(const NaeEventMsg &ev, u32 *words, u32 count)
{
    // The needed size is compared as a signed number, so a negative dataLen also fails. For count
    // 2, 7 bytes are refused and leave words untouched, while 12 bytes pass and only the first 8
    // are copied.
    if (ev.data == nullptr || ev.dataLen < static_cast<i32>(count * sizeof(u32))) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] event type[%u] data too short, dataLen[%d]", __func__, ev.type,
                  static_cast<int>(ev.dataLen));
        return false;
    }
    std::memcpy(words, ev.data, count * sizeof(u32));
    return true;
}

void ProImplEvent(const NaeEventMsg &ev)
{
    // Shut-down takes nothing from the value or the data; a setting change uses both.
    if (ev.subType == NAE_IMPL_SHUT_DOWN) {
        ProEngineShutDown();
    } else if (ev.subType == NAE_IMPL_SETTING) {
        ProAndroidSetting(ev);
    } else {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] invalid sub type: %d, NAE_SUB_EVENT_BUTT:%u", __func__,
                  static_cast<int>(ev.subType), NAE_IMPL_SUB_BUTT);
    }
}

void ProStatusReport(const NaeEventMsg &ev)
{
    // {u32 engine message id, u32 parameter} in the value
    const u32 id = AudNAEMsg2SerMsg(static_cast<u32>(ev.value));
    const u32 param = static_cast<u32>(ev.value >> 32);
    if (id == MSG_LOCAL_MIC_MUTE) {
        (void)AudioConfigSaveValue("AUDIO.MUTE", -1, static_cast<i32>(param));
    } else if (id == MSG_SET_INPUT_DEVICES) {
        AudioLoadOpsPlugStatus(param);
    } else if (id == MSG_MA_REPORT_VERSION) {
        AudioDevmSetMaVersion(param);
    } else if (id == MSG_MA_LINK_STATUS) {
        AudioMICLinkAlarmProcess(param);
    }
}

void ProClientEvent(const NaeEventMsg &ev)
{
    if (ev.subType == EVENT_OUTPUT_MODE) {
        // The record is three words: mode, port id and active flag. It starts zeroed, so data
        // shorter than 12 bytes gives mode 0, port 0 and active 0 for the steps below.
        u32 rec[3] = {};
        if (ev.data != nullptr && ev.dataLen >= static_cast<i32>(sizeof(rec))) {
            std::memcpy(rec, ev.data, sizeof(rec));
        }
        AUD_TRACE(AUDIO_TRACE_INFO, "OnActiv eOutPutMode mode[%s:%d] portid[%d] active[%d]",
                  AudioGetOutputName(rec[0]), static_cast<int>(rec[0]), static_cast<int>(rec[1]),
                  static_cast<int>(rec[2]));
        AudioActiveOutPutMode(rec[0], rec[1], rec[2]);
    }
    // Subscribers get the event for each sub type, with the raw data and not the decoded record.
    // The data is freed once this handler has returned to AudProNaeEvent.
    AudioNotifyEvent(ev.subType, ev.data, ev.dataLen);
}

void ProSetConfig(const NaeEventMsg &ev)
{
    char key[NUVI_OM_CONFIG_KEY_SIZE] = {};
    EventText(ev, key, sizeof(key));
    // Without a key there is nothing to store under, so the event is dropped. The setting itself
    // is the low half of the value; the high half is not used.
    if (key[0] == '\0') {
        return;
    }
    AUD_TRACE(AUDIO_TRACE_INFO, "OnSetConfigEvent %s %d", key, static_cast<int>(static_cast<u32>(ev.value)));
    (void)AudioConfigSaveValue(key, -1, static_cast<i32>(static_cast<u32>(ev.value)));
}

void ProDetectResult(const NaeEventMsg &ev)
{
    char text[kDetectTextLen] = {};
    EventText(ev, text, sizeof(text));
    // Only the echo check carries a verdict in the value, reduced here to 0 or 1. The other two
    // inspections hand over their text alone, cut to kDetectTextLen - 1 characters.
    if (ev.type == NAE_EVENT_ECHO_DETECT) {
        AudSetEchoDetectResult(ev.value != 0 ? 1 : 0, text);
    } else if (ev.type == NAE_EVENT_ULTRA_CODE) {
        AudSetUltraCodeDetectResult(text);
    } else {
        AudSetUltraHFreResult(text);
    }
}

void ProOutputModeSync(const NaeEventMsg &ev)
{
    u32 mode = 0;
    if (EventWords(ev, &mode, 1)) {
        AUD_TRACE(AUDIO_TRACE_INFO, "SyncS2OutPutMode[%d]", static_cast<int>(mode));
        AudioSetLastOutPutMode(mode);
    }
}

void ProScoState(const NaeEventMsg &ev)
{
    u32 state = 0;
    if (EventWords(ev, &state, 1)) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Scoplay[%d]", static_cast<int>(state));
        AudAddScoStatusRec(state);
        // Each well-formed event clears the flag that AudIsSwitchOutputMode returns, whatever the
        // state word says. An event with too little data leaves the flag as it was.
        AudSetSwitchOutputMode(0);
    }
}

void ProOutputType(const NaeEventMsg &ev)
{
    u32 words[2] = {};
    if (EventWords(ev, words, 2)) {
        AUD_TRACE(AUDIO_TRACE_INFO, "OutputType Status, type[%d] connect[%d]", static_cast<int>(words[0]),
                  static_cast<int>(words[1]));
        AudioOutputTypeInsertChange(words[0], words[1]);
    }
}

void ProEncReport(const NaeEventMsg &ev) { StoreReport(g_encReport, "enc", ev.data, ev.dataLen); }

void ProDecReport(const NaeEventMsg &ev)
{
    StoreReport(g_decReport, "dec", ev.data, ev.dataLen);
    // StoreReport returns no result, so presence and length are tested again here. A report
    // refused only for its slot number still reaches the stream reset.
    if (ev.data != nullptr && ev.dataLen == static_cast<i32>(AUD_DEC_REPORT_LEN)) {
        (void)AudSerResetStreamInfo(0, AUD_PORT_DIRECT_IN, AUD_USAGE_CONF, ev.data);
    }
}

void ProMainOutCaps(const NaeEventMsg &ev) { AudStoreMainOutCaps(ev.data, ev.dataLen); }

using EventFn = void (*)(const NaeEventMsg &ev);

// A row binds one event type to its handler. AudProNaeEvent walks the whole table, so a type
// listed twice would run both handlers; several types may share one handler, as the three
// inspection results do.
struct EventRow {
    u32 type;
    EventFn pro;
};

// Engine events by type; types 0, 3 and 4 have no row.
const EventRow kEventTable[] = {
    { NAE_EVENT_IMPL, ProImplEvent },
    { NAE_EVENT_STATUS_REPORT, ProStatusReport },
    { NAE_EVENT_ENC_CHANNEL_STATUS, ProEncReport },
    { NAE_EVENT_DEC_CHANNEL_STATUS, ProDecReport },
    { NAE_EVENT_CLIENT, ProClientEvent },
    { NAE_EVENT_SET_CONFIG, ProSetConfig },
    { NAE_EVENT_ECHO_DETECT, ProDetectResult },
    { NAE_EVENT_ULTRA_CODE, ProDetectResult },
    { NAE_EVENT_ULTRA_HFRE, ProDetectResult },
    { NAE_EVENT_OUTPUT_MODE_SYNC, ProOutputModeSync },
    { NAE_EVENT_DEVICE_CAPABILITY, ProMainOutCaps },
    { NAE_EVENT_SCO_STATE, ProScoState },
    { NAE_EVENT_OUTPUT_TYPE, ProOutputType },
};

void HeartBeatTimer(OsTmrInfo *info)
{
    (void)info;
    // The timer callback does no work of its own but posts a message, so that the layer timers and
    // the engine retry run on the control task. The sender id AUD_TASK_AUDTIMER selects that
    // branch in AudioCtrlMsgHandler.
    AudioMsg msg{};
    msg.msgId = MSG_HEART_BEAT_TIMER;
    u32 ret = AudSerAsynTransferMasterMsg(AUD_SERVER_CPU_ID, AUD_TASK_AUDTIMER, AUD_TASK_AUDIOCTRL, &msg, 0);
    // A lost beat is only logged; the timer is periodic, so the next one comes 500 ms later.
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Timer Handle: send msg[0x%x] failed, ret[0x%x]", MSG_HEART_BEAT_TIMER, ret);
    }
}

void MonitorTimer(OsTmrInfo *info)
{
    (void)info;
    (void)OsMonitorProActivate(AUD_SERVER_PROC_NAME);
}

// A periodic timer of the given ticks; false when it cannot be made.
// The control task's timers, deleted at the server's end.
std::mutex g_timersLock;
std::vector<void *> g_timers;  // guarded by g_timersLock

bool StartTimer(OsTmrInfo *info, u32 ticks, OsTmrCallback callback, const char *who)
{
    // The interval counts units of 10 ms: 50 gives 500 ms and 500 gives 5 s. Both callers pass a
    // static info, so the structure outlives the call.
    info->interval10Ms = ticks;
    info->tmrType = kTimerPeriodic;
    info->callback = callback;
    void *handle = nullptr;
    // Creation and the push of the handle happen under one hold of the lock, so StopTimers cannot
    // run between them and miss a timer that already exists.
    std::lock_guard<std::mutex> hold(g_timersLock);
    if (OsTmrCreate(info, &handle) != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] OsTmrCreate fail", who);
        return false;
    }
    g_timers.push_back(handle);
    return true;
}

void StopTimers()
{
    // The handles are swapped out under the lock and deleted after it is released, so no timer
    // library call is made here with the lock held. A second call finds an empty list and does
    // nothing.
    std::vector<void *> timers;
    {
        std::lock_guard<std::mutex> hold(g_timersLock);
        timers.swap(g_timers);
    }
    for (void *handle : timers) {
        (void)OsTmrDelete(handle);
    }
}

// After the first setup attempt, on the setup's thread when it has one.
void ResetEngineCodecs()
{
    NAEControlInfo reset{};
    reset.cmd = AudSerMsg2NAEMsg(MSG_RESET_CODEC);
    // The reset is issued by the NAEControl call inside the trace arguments; taking the trace out
    // would take the reset out too.
    AUD_TRACE(AUDIO_TRACE_INFO, "NAEControl Reset EngineCodec, ret:0x%x", NAEControl(&reset));
}

// Once the start-up's engine setup has run, on its thread: the server is
// initialised, and the layers that subscribed to its start meanwhile hear
// of it now (a later subscription is answered at once), so that none asks
// the engine for its devices before it is ready. Then the codecs are reset.
void EngineSetupRan()
{
    // The status is stored before the event goes out. In the reverse order, a layer subscribing
    // between the two steps would miss the event and still see a server that is not initialised.
    AudSetServerInitStatus(1);
    AudioNotifyEvent(EVENT_AUD_SER_START, AUD_SER_START_TEXT, static_cast<i32>(sizeof(AUD_SER_START_TEXT)));
    ResetEngineCodecs();
}

void StartMonitor()
{
    AUD_TRACE(AUDIO_TRACE_INFO, "OsMonitorProReg uRet = %u", OsMonitorProReg(AUD_SERVER_PROC_NAME, kMonitorTimeoutMs));
    static OsTmrInfo info{};
    (void)StartTimer(&info, kMonitorTicks, MonitorTimer, __func__);
}

}  // namespace

// Takes the message posted by AudioOnNAEEvent, runs the handler for its type and then frees the
// event's data. The payload must be a whole NaeEventMsg, and handlers must copy whatever they want
// to keep, since ev.data is gone after they return.
void AudProNaeEvent(const AudioMsg &msg)
{
    const auto *ev = static_cast<const NaeEventMsg *>(AudSerMsgGetData(&msg, sizeof(NaeEventMsg)));
    if (ev == nullptr) {
        return;
    }
    if (ev->type > NAE_EVENT_TYPE_MAX) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] invalid sub type: %d, NAE_SUB_EVENT_BUTT:%u", __func__,
                  static_cast<int>(ev->type), NAE_EVENT_TYPE_MAX + 1);
    } else if (ev->type != 0) {
        for (const EventRow &row : kEventTable) {
            if (row.type == ev->type) {
                row.pro(*ev);
            }
        }
    }
    // Reached for unknown types too, so the data is released whether or not a handler ran. A null
    // pointer is fine for free.
    std::free(ev->data);
}

// Hands out the static table itself, so the caller must not free it. The count may be left out by
// passing null.
const OsTaskInfo *AudioServerTaskTable(u32 *count)
{
    if (count != nullptr) {
        *count = AUD_SERVER_TASK_COUNT;
    }
    return kTasks;
}

u32 AudGetServerInitStatus(void) { return g_serverInit.load(); }

void AudSetServerInitStatus(u32 status) { g_serverInit.store(status); }

void AudSetMainOutMute(u32 mute) { g_mainOutMute.store(mute); }

u32 AudGetMainOutMute(void) { return g_mainOutMute.load(); }

// Port 0 is the main output; every other port shares the one second value. A volume set for port 2
// is therefore also what AudGetMainOutVolume returns for port 3.
void AudSetMainOutVolume(u32 port, u32 volume) { (port == 0 ? g_mainOutVolume : g_secondOutVolume).store(volume); }

u32 AudGetMainOutVolume(u32 port) { return (port == 0 ? g_mainOutVolume : g_secondOutVolume).load(); }

// Returns a copy made under the lock, so the caller can read all fields of one report without
// seeing a half-written update. A slot past the table gives a zeroed report, not an error.
AudEncReportInfo AudioGetEncReportInfo(u32 slot)
{
    std::lock_guard<std::mutex> guard(g_reportLock);
    return slot < AUD_REPORT_SLOTS ? g_encReport[slot] : AudEncReportInfo{};
}

AudDecReportInfo AudioGetDecReportInfo(u32 slot)
{
    std::lock_guard<std::mutex> guard(g_reportLock);
    return slot < AUD_REPORT_SLOTS ? g_decReport[slot] : AudDecReportInfo{};
}

// Updates only the port id and protocol of the slot; the other fields keep what the last engine
// report left there. Any direction but AUD_PORT_DIRECT_IN counts as the encoder side.
void AudioSetCodecReportInfo(u32 port, u32 direction, u32 slot, u32 protocol)
{
    if (slot < AUD_CONF_SLOT_MIN || slot > AUD_CONF_SLOT_MAX) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "invalid channel, channel[%d] portId[0x%x]", static_cast<int>(slot), port);
        return;
    }
    std::lock_guard<std::mutex> guard(g_reportLock);
    if (direction == AUD_PORT_DIRECT_IN) {
        g_decReport[slot].portId = port;
        g_decReport[slot].protocol = protocol;
    } else {
        g_encReport[slot].codecPort = port;
        g_encReport[slot].protocol = protocol;
    }
}

// Calls the engine directly on the caller's thread and returns the engine's own result.
// AudSetQuenrodVolume sends the same gain message through the control task instead.
u32 AudSetEngineVolume(u32 volume)
{
    NAEControlInfo info{};
    info.cmd = AudSerMsg2NAEMsg(MSG_OUTPUT_GAIN);
    info.arg1 = static_cast<i32>(AUD_CFG_MAIN_OUT_INSTANCE);
    info.arg2 = static_cast<i32>(volume);
    u32 ret = NAEControl(&info);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Set Engine Volume NAEControl fail, ret[%d]", static_cast<int>(ret));
        AudioTraceInfoPrintfEx(15701, __FILE__, __LINE__, "Set Engine Volume NAEControl fail, ret[%d]",
                               static_cast<int>(ret));
    }
    return ret;
}

void AudSetAudioSystemMode(u32 mode) { g_audioSystemMode.store(mode); }

u32 AudGetAudioSystemMode(void) { return g_audioSystemMode.load(); }

void AudSetSwitchOutputMode(u8 on) { g_switchOutputMode.store(on); }

u8 AudIsSwitchOutputMode(void) { return g_switchOutputMode.load(); }

// This command is already an engine id, so it is not translated by AudSerMsg2NAEMsg as the other
// control calls here are.
u32 AudSyncMainOutInfo(void)
{
    NAEControlInfo sync{};
    sync.cmd = AUD_NAE_SYNC_MAIN_OUTPUT_INFO;
    return NAEControl(&sync);
}

void AudEnableAudioProxyTrace(u32 module, u8 enable)
{
    NAEControlInfo info{};
    info.cmd = AudSerMsg2NAEMsg(MSG_SET_AUDIOPROXY_TRACE_ENABLE);
    info.arg1 = static_cast<i32>(module);
    info.arg2 = enable;
    // The engine call is made in the trace's argument, so the trace line must stay for the switch
    // to take effect.
    AUD_TRACE(AUDIO_TRACE_INFO, "Enable AudioProxy Trace, ret[%d]", static_cast<int>(NAEControl(&info)));
}

void AudioCtrlInitHeartBeatTimer(void)
{
    static OsTmrInfo info{};
    if (StartTimer(&info, kHeartBeatTicks, HeartBeatTimer, __func__)) {
        AUD_TRACE(AUDIO_TRACE_INFO, "Aud Ctrl, AudioSetMasterRelTimer successed.");
    }
}

// Sends the level as an API message, so it is handled in AudProApiMsg on the control task. The
// result is that of the transfer; AudSetQuenrodMute works the same way.
u32 AudSetQuenrodVolume(u32 volume)
{
    AudioMsg msg{};
    msg.msgId = MSG_OUTPUT_GAIN;
    msg.sdwParam1 = AUD_CFG_MAIN_OUT_INSTANCE;
    msg.sdwParam2 = volume;
    const u32 ret = AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0);
    AUD_TRACE(AUDIO_TRACE_INFO, "Set QuenrodVolume value: %d  err[%d]", static_cast<int>(volume),
              static_cast<int>(ret));
    return ret;
}

u32 AudSetQuenrodMute(u32 mute)
{
    AudioMsg msg{};
    msg.msgId = MSG_LOCAL_SPK_QUIET;
    msg.sdwParam1 = mute;
    const u32 ret = AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0);
    AUD_TRACE(AUDIO_TRACE_INFO, "Set QuenrodMute:[%d]  err[%d]", static_cast<int>(mute), static_cast<int>(ret));
    return ret;
}

// Raised through the control task like an engine client event, so that the
// layer table is only ever touched there.
void AudReportVolumeEvent(void)
{
    u32 port = 0;  // the main output
    NAEEvent ev{};
    ev.type = NAE_EVENT_CLIENT;
    ev.subType = EVENT_OUT_GAIN_CHANGE;
    // Pointing at a local is fine: AudioOnNAEEvent copies the data before it returns. The event
    // comes back through ProClientEvent, which passes these four bytes on to the subscribers.
    ev.data = &port;
    ev.dataLen = sizeof(port);
    AudioOnNAEEvent(&ev, nullptr);
}

u32 AudReportBtActive(u32 id, u32 type)
{
    u8 record[AUD_OUTPUT_MODE_RECORD_LEN] = {};
    // An id of 1 or more means the wireless mode, whatever type was given; id 0 uses type as the
    // mode. So id 2 with type 3 asks for mode 5, and id 0 with type 3 asks for mode 3.
    const u32 mode = id >= 1 ? kOutputModeWireless : type;
    // A return of 0 means that no record was filled in, and then no event is raised. The
    // AudioGetOutPutMode in this file returns 0, so calls end here with 1.
    if (AudioGetOutPutMode(mode, id, record, sizeof(record)) == 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "Report BtActive GetOutPutMode fail, btId[%d] type[%d]", static_cast<int>(id),
                  static_cast<int>(type));
        return 1;
    }
    NAEEvent ev{};
    ev.type = NAE_EVENT_CLIENT;
    ev.subType = EVENT_OUTPUT_MODE;
    ev.data = record;
    ev.dataLen = sizeof(record);
    AudioOnNAEEvent(&ev, nullptr);
    return 0;
}

u32 AudNAEProProxyQuitMsg(const char *taskName)
{
    if (taskName == nullptr) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "taskName is null\r\n");
        return 1;
    }
    // The task's loop ends after its current message, as for MSG_QUIT.
    const u32 ret = OsMsgUnregTask(nullptr, 0, taskName);
    AUD_TRACE(AUDIO_TRACE_INFO, "Os Pthread Cancel task[%s] ret:%d\r\n", taskName, static_cast<int>(ret));
    return ret;
}

// ---- output-mode, wireless-headset and mobile-host hooks: no effect here ----

void AudioDevmInit(void) {}
void AudioDevmUnInit(void) {}
void AudioDevmCtrlLedSysState(u32 state) { (void)state; }
void AudioDevmSetMaVersion(u32 version) { (void)version; }
void AudioMICLinkAlarmProcess(u32 status) { (void)status; }
void AudioALowVolumnAlarmProcess(u32 status) { (void)status; }
void AudioLoadOpsPlugStatus(u32 status) { (void)status; }
void AudInitOutPutModeInfo(void) {}
void AudInitOutPutModeLock(void) {}
void AudDestroyOutPutModeLock(void) {}
u32 AudioStartSetBtOutPutTimer(void) { return 0; }
void AudioStartReActiveBtTimer(void) {}
void AudioDelBtTimer(void) {}
void AudioDelReActiveBtTimer(void) {}
void AudioStartSyncVolumeTimer(void) {}
// Returns 0 entries and leaves the list untouched, so a caller must go by the returned count
// before reading it.
u32 AudioGetOutPutModeList(AudOutputModeRec *list, u32 max)
{
    (void)list;
    (void)max;
    return 0;
}
u32 AudGetOutPutModeNum(void) { return 0; }
u32 AudGetOutPutModeList(void *list, u32 size)
{
    (void)list;
    (void)size;
    return 0;
}
void AudEnableBt(u8 enable) { (void)enable; }
void AudioSetEngineBtMode(u32 mode) { (void)mode; }
void AudioActiveOutPutMode(u32 mode, u32 port, u32 active)
{
    (void)mode;
    (void)port;
    (void)active;
}
void AudioSetLastOutPutMode(u32 mode) { (void)mode; }
void AudioOutputTypeInsertChange(u32 type, u32 connected)
{
    (void)type;
    (void)connected;
}
void AudAddScoStatusRec(u32 state) { (void)state; }
void AudSetBtOutPut(u32 id) { (void)id; }
void AudSetAndroidVolume(u32 volume) { (void)volume; }
void AudSetAndroidMute(u32 mute) { (void)mute; }
u32 AudGetAndroidVolume(void) { return 0; }
u32 AudGetAndroidMute(void) { return 0; }
u32 AudGetAudioOutputDevice(void) { return 0; }
// The per-stream calls and AudSetAudioOutputDevice answer -1, unlike the plain getters above,
// whose 0 cannot be told from a real volume or mute of 0.
i32 AudSetAndroidVolumeOfStream(u32 stream, u32 volume)
{
    (void)stream;
    (void)volume;
    return -1;
}
i32 AudGetAndroidVolumeOfStream(u32 stream)
{
    (void)stream;
    return -1;
}
i32 AudGetAndroidMuteOfStream(u32 stream)
{
    (void)stream;
    return -1;
}
i32 AudSetAudioOutputDevice(u32 device)
{
    (void)device;
    return -1;
}
u32 AudioExistOutPutType(u32 type)
{
    (void)type;
    return 0;
}
u32 AudioExistBtPort(u32 id)
{
    (void)id;
    return 0;
}
u32 AudioIsBtOutPut(void) { return 0; }
u32 AudioGetOutPutBtId(void) { return 0; }
u32 AudioGetOutPutMode(u32 mode, u32 id, void *record, u32 size)
{
    (void)mode;
    (void)id;
    (void)record;
    (void)size;
    return 0;
}
u32 AudioGetLastOutPutMode(void) { return 0; }
u32 AudioGetCurrOutPutType(void) { return 0; }
u32 AudGetScoStatusRecIndex(void) { return 0; }
u32 AudGetScoStatusRecFirstIndex(void) { return 0; }
// Gives null for each index, in line with the two index getters returning 0; callers need to test
// the pointer before using it.
const AudScoStatusRec *AudGetScoStatusRec(u32 index)
{
    (void)index;
    return nullptr;
}
// Returns a string literal for any mode and never null, so ProClientEvent can pass the result
// straight to a %s.
const char *AudioGetOutputName(u32 mode)
{
    (void)mode;
    return "unkown";
}
const char *AudGetScoStatusName(u32 state)
{
    (void)state;
    return "unkown";
}
const char *AudGetAudioSystemModeName(u32 mode)
{
    (void)mode;
    return "";
}
u32 AudioSubscribeStartExitEvent(void) { return 0; }
u32 AudioSubscribeMsgEvent(void) { return 0; }
u32 AudioProcessSubscribeMsg(const AudioMsg *msg)
{
    (void)msg;
    return 0;
}
i32 AudSerReportErrorToGavlet(u32 code)
{
    (void)code;
    return -1;
}
void AudioRecoverySsh(void) {}

// Thread-style wrapper around NuviAudioServerInit: it ignores its argument and returns 0 only
// after the whole server run has ended.
u32 NuviAudioTaskMain(void *arg)
{
    (void)arg;
    (void)NuviAudioServerInit(nullptr);
    return 0;
}

// Runs the server from start to teardown on the calling thread. Failures of the signal, timer or
// task steps are logged and the function goes on, so its result is 0 in every case and tells
// nothing about success.
u32 NuviAudioServerInit(void *arg)
{
    (void)arg;
    sigset_t set;
    int rc = sigemptyset(&set);
    if (rc != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] SigEmptySet fail:%d\r\n", __func__, rc);
    }
    if (sigaddset(&set, SIGCHLD) != 0 || sigaddset(&set, SIGUSR1) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] OsSigAddSet fail:%d", __func__, -1);
    }
    // The mask has to be set before OsTaskRun, because a new thread inherits the signal mask of
    // its creator. Threads started later from here then have SIGCHLD and SIGUSR1 blocked as well.
    rc = pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (rc != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] OsPthreadSigmask fail:%d", __func__, rc);
    }
    // The timer manager comes up before the tasks, since the control task creates its monitor and
    // heartbeat timers during its own start-up.
    if (OsTmrManagerInit(0, 100000, 0) != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Init time failed\r\n", __func__);
    }
    (void)OsMsgRegLogFunc(AudioOsMsgTraceHook);
    (void)OsRegDebugFunc(AudioOsMsgTraceHook);
    (void)OsMsgSetLogLevel(3);
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] os task run, task count: %d", __func__, static_cast<int>(AUD_SERVER_TASK_COUNT));
    u32 ret = OsTaskRun(AUD_SERVER_PROC_NAME, kTasks, static_cast<int>(AUD_SERVER_TASK_COUNT));
    if (ret != 0) {
        AudioTraceInfoPrintfEx(15301, __FILE__, __LINE__, "[%s] Task Run Failed, ret[0x%x]", __func__, ret);
    }
    // The server's tasks are gone: nothing posts to the engine any more.
    StopTimers();
    (void)AudioEndEngine();
    // Cleared last, after the timers are deleted and the engine has been ended, so the status
    // reads as initialised until the teardown is through.
    AudSetServerInitStatus(0);
    AUD_TRACE(AUDIO_TRACE_INFO, "[%s] Audio Init leve: %d", __func__, 0);
    return 0;
}

// Brings up the services the control task relies on, then serves messages until its loop ends.
// Nearly every failure is logged and passed over, so the task still reaches its loop when, say,
// logging or the debug commands could not be set up.
void *AudioCtrlTaskEntry(void *arg)
{
    (void)arg;
    (void)NuviAudioInit();
    u32 ret = AudioLogInit();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] AudioLogInit failed: %d", __func__, static_cast<int>(ret));
    }
    ret = AudioOmSshInit();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "NuviOmSshInit failed: %d", static_cast<int>(ret));
    } else {
        // Commands are registered only when the shell set-up succeeded. The registration happens
        // inside the trace arguments and would vanish along with the trace.
        AUD_TRACE(AUDIO_TRACE_INFO, "AudioRegisterCommands cmd ret %d", static_cast<int>(AudioRegisterCommands()));
    }
    // The recorder must exist before the message loop starts, because AudioCtrlMsgHandler adds
    // each parsed message to it. It is destroyed only after the loop has ended.
    if (AudioRecvMsgRecordInit() != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] create msg recorder failed", __func__);
    }
    // This comes before the engine setup is started: EngineSetupRan raises AudioNotifyEvent from
    // the setup's thread, possibly while this function is still running.
    ret = AudmCtrlInitLayerEventManage();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlInitLayerEventManage failed: %d", static_cast<int>(ret));
    } else {
        AUD_TRACE(AUDIO_TRACE_INFO, "AudmCtrlInitLayerEventManage success: %d", static_cast<int>(ret));
    }
    AudioDevmInit();
    (void)AudioInspectionExecInit();
    ret = AudioOmConfigInit();
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "audio OmConfig init failed: %d", static_cast<int>(ret));
    } else {
        AUD_TRACE(AUDIO_TRACE_INFO, "audio OmConfig init Success");
    }
    AudInitOutPutModeInfo();
    // the setup waits for the engine off this task, which answers its clients meanwhile
    (void)AudioStartEngineSetup(EngineSetupRan);
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioSubscribeStartExitEvent ret %d", static_cast<int>(AudioSubscribeStartExitEvent()));
    AUD_TRACE(AUDIO_TRACE_INFO, "Audio Subscribe ret %d", static_cast<int>(AudioSubscribeMsgEvent()));
    // The timers start only after the layer management and the configuration are up, because a
    // heartbeat leads to layer timer work on this task.
    StartMonitor();
    AudioCtrlInitHeartBeatTimer();
    AudioStartSyncVolumeTimer();
    (void)OsPthreadSetName(AUD_CTRL_TASK_NAME);
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioServer audio ctrl entry begin os task routine");
    // Stays in the message loop until the task is told to end, so the lines below belong to the
    // shutdown.
    ret = OsMsgTaskRoutineByName(AUD_CTRL_TASK_NAME);
    AUD_TRACE(AUDIO_TRACE_INFO, "AudioServer audio ctrl entry OsMsgTaskRoutineByName ret %d", static_cast<int>(ret));
    AudioRecvMsgRecordDestroy();
    return nullptr;
}

// Handles one message of the control task, routed by the sender's task id and not by the message
// id. A null block gives 1 and a parse failure gives the parser's code; everything else gives 0,
// including messages that are refused or dropped.
u32 AudioCtrlMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        return 1;
    }
    AudioMsg msg{};
    u32 ret = AudSerParseOsMsgBlockSafety(block, &msg);
    if (ret != AUD_OK) {
        return ret;
    }
    // Recording comes before the routing, so messages that are dropped further down are still in
    // the record. A recorder failure does not stop the message from being handled.
    if (AudioRecvMsgRecordAdd(AUD_TASK_AUDIOCTRL, &msg) != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] add msg[%d] to recorder failed", __func__, static_cast<int>(msg.msgId));
    }
    switch (msg.taskId) {
        case AUD_TASK_API:
            AudProApiMsg(block, msg);
            break;
        case AUD_TASK_AUDLAYER:
            AudmCtrlProLayerMsg(&msg);
            break;
        // Runs once per heartbeat: first the layers' timer work, then the engine retry, which
        // makes 500 ms the finest step either can count in.
        case AUD_TASK_AUDTIMER:
            AudmCtrlProLayerTimer(&msg);
            AudEngineRetryTick();
            break;
        case AUD_TASK_AUDIOCTRL:
        case AUD_TASK_AUDIORECOVERY:
            // internal messages carry this process's own addresses: only from here
            if (block->pid != static_cast<u32>(OsGetPId())) {
                AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] internal msg[%d] from pid %u refused", __func__,
                          static_cast<int>(msg.msgId), block->pid);
                break;
            }
            AudProInternalMsg(block, msg);
            break;
        case AUD_TASK_AIANDROID:
            if (AudioIsConfigMsg(msg.msgId)) {
                AUD_TRACE(AUDIO_TRACE_INFO, "[%s] AudioApplyConfig %d", __func__, static_cast<int>(AudioApplyConfig(&msg)));
            }
            break;
        // A sender without a case is ignored with no trace; the recorder entry is the only sign
        // that it was here.
        default:
            break;
    }
    return 0;
}

void *AudioRecoveryTaskEntry(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(AUD_RECOVERY_TASK_NAME);
    (void)OsMsgTaskRoutineByName(AUD_RECOVERY_TASK_NAME);
    return nullptr;
}

// Accepts and ignores each message, so the recovery task does nothing but wait in its loop until
// it is ended.
u32 AudioRecoveryMsgHandler(TagMsgBlock *block)
{
    (void)block;
    return 0;
}

// Called with events from the engine and from the local reporters above. It copies the event and
// its data and posts the copy to the control task, so the caller keeps ownership of its own buffer
// and the handlers run on one thread.
void AudioOnNAEEvent(const NAEEvent *event, void *context)
{
    (void)context;
    if (event == nullptr) {
        return;
    }
    NaeEventMsg copy{ event->type, event->subType, event->value, nullptr, 0 };
    if (event->data != nullptr && event->dataLen > 0) {
        copy.data = std::malloc(static_cast<size_t>(event->dataLen));
        // Without memory for the data the event is dropped as a whole; posting it without the data
        // would look like an event that never had any.
        if (copy.data == nullptr) {
            return;
        }
        std::memcpy(copy.data, event->data, static_cast<size_t>(event->dataLen));
        // The length is set only together with the pointer, so the receiver never sees a null
        // pointer with a length above 0.
        copy.dataLen = event->dataLen;
    }
    AudioMsg msg{};
    msg.msgId = MSG_NAE_EVENT;
    // The message carries the address of the copy and its size in bytes. AudProNaeEvent asks for
    // sizeof(NaeEventMsg), so both ends must use the same structure.
    msg.sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(&copy));
    msg.sdwParam2 = sizeof(copy);
    u32 ret = AudSerAsynTransferMasterMsg(AUD_SERVER_CPU_ID, AUD_TASK_AUDIOCTRL, AUD_TASK_AUDIOCTRL, &msg, 1);
    if (ret != 0) {
        AUD_TRACE(AUDIO_TRACE_ERROR, "[%s] OnNAEEvent send msg failed: 0x%x", __func__, ret);
        // After a failed send no handler will run, so the data is freed here. After a successful
        // one it belongs to AudProNaeEvent and must not be touched again.
        std::free(copy.data);
    }
}
