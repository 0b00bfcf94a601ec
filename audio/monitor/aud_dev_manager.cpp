/*
 * The device manager: between the sound-server client (aud_pa_client) and
 * the engine. Server events arrive on the main-loop thread and become device
 * records and device events for the engine; every server operation they call
 * for goes back to the engine as a control request, carried out on the
 * engine's monitor task by AudioMonDevControl. Keeps the loop sink whose
 * monitor carries the computer's sound while sharing, the ultrasound source,
 * and reconnects on a thread of its own after the server goes away. What the
 * engine had open on a lost server (captures and playback) is reported
 * closed, and reported open again once a server is ready.
 *
 * Flags are atomics; the records below g_mgrLock are copied in and out under
 * it, never held across a call.
 */
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "aud_monitor_internal.h"
#include "aud_pa_client.h"
#include "aud_share_record.h"

namespace {

const char kLoopSinkName[] = "NuviLoop.speaker";
const char kLoopSinkDesc[] = "NuviLoopSpeaker";
const char kUltraSourceName[] = "NuviUltraMic";
constexpr u32 kUltraRate = 48000;
constexpr u32 kEventRate = 48000;
constexpr u32 kEventPeriod = 384;
constexpr u32 kEventPeriods = 5;
constexpr u32 kBackendVirtual = 2;
constexpr u32 kKeySinkTries = 5;
constexpr u32 kKeySinkTryMs = 100;
// Reconnection: one attempt a second for the first half minute, so that a
// server that comes back is found within a second; then further apart, the
// last step repeating.
constexpr u32 kQuickAttempts = 30;
constexpr u32 kSlowDelays[] = {2, 4, 8, 16, 30};
constexpr u32 kSlowSteps = sizeof(kSlowDelays) / sizeof(kSlowDelays[0]);

AudMonitorCallbacks g_eng{};  // written at init, before any thread that reads it

std::atomic<bool> g_connected{false};
std::atomic<bool> g_loopRequested{false};
std::atomic<bool> g_loopReady{false};
std::atomic<bool> g_shareActive{false};
std::atomic<bool> g_keyActive{false};
std::atomic<bool> g_keyOpen{false};
std::atomic<bool> g_ultraRequested{false};
std::atomic<bool> g_ultraReady{false};
std::atomic<i32> g_loopMonitorState{-1};
// Set while a monitor capture this manager (re)opened has not been seen
// running after its close: the idle its own close causes is no lost capture.
std::atomic<bool> g_loopReopening{false};
// Set once the capture's own close showed (the monitor idle) during such a
// reopen: only a running monitor after it ends the reopen, as a report of
// the old capture still running may come first. A reopen whose close never
// showed ends after kOwnReopenMs.
std::atomic<bool> g_loopReopenClosed{false};
std::atomic<i64> g_loopReopenAtMs{0};
constexpr i64 kOwnReopenMs = 2000;
// The engine's capture rest: set while its streams pause, and when it last
// changed; the server's report of the monitor's idle may come later.
std::atomic<bool> g_captureResting{false};
std::atomic<i64> g_captureRestAtMs{0};
constexpr i64 kLeftoverGoneMs = 2000;

i64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Still in the monitor's own reopen of the loop capture.
bool InOwnReopen()
{
    if (g_loopReopening && NowMs() - g_loopReopenAtMs.load() > kOwnReopenMs) {
        g_loopReopening = false;
    }
    return g_loopReopening;
}

// The loop capture paused by the engine's rest, or just run again after it.
bool InCaptureRest()
{
    return g_captureResting || NowMs() - g_captureRestAtMs.load() <= kOwnReopenMs;
}
// Set from the loss of the server (or a start without one) until a ready
// server got back what the engine had open.
std::atomic<bool> g_serverLost{false};

// A device the engine activated. Index NONE with port type 0: none was ever
// activated (for output, the output HAL's own playback on the server's
// default sink is open); index NONE with a port type: it was deactivated
// or went away.
struct ActiveDevice {
    u32 index;
    u32 portType;
    u32 direction;
    u32 flag;
    AudioPaDevInfo device;  // as the server reported it, to find it again on a new server
};

std::mutex g_mgrLock;
AudioPaDevInfo g_loopSink{};         // guarded by g_mgrLock
AudioPaDevInfo g_ultraSource{};      // guarded by g_mgrLock
AudioPaDevInfo g_sysDefaultSink{};   // guarded by g_mgrLock
ActiveDevice g_activeSource{AUD_PA_INDEX_NONE, 0, 0, 0, {}};  // guarded by g_mgrLock
ActiveDevice g_activeSink{AUD_PA_INDEX_NONE, 0, 0, 0, {}};    // guarded by g_mgrLock
wchar_t g_ultraId[AUD_PA_DEVICE_ID_LEN];                  // guarded by g_mgrLock
// Where each playback stream the share moved played before it, by index.
std::map<u32, std::string> g_streamHome;                  // guarded by g_mgrLock
// The modules this start loaded (AUD_PA_INDEX_NONE: none): everything else
// named like them is left from an earlier run.
u32 g_ownLoopModule = AUD_PA_INDEX_NONE;                  // guarded by g_mgrLock
u32 g_ownUltraModule = AUD_PA_INDEX_NONE;                 // guarded by g_mgrLock
std::atomic<bool> g_earlierRunRepaired{false};

std::mutex g_reconLock;
std::condition_variable g_reconCv;
bool g_reconPending = false;  // guarded by g_reconLock
bool g_reconQuit = false;     // guarded by g_reconLock
u32 g_reconCount = 0;         // guarded by g_reconLock
std::thread g_reconThread;

template <typename T>
T Locked(const T &value)
{
    std::lock_guard<std::mutex> lk(g_mgrLock);
    return value;
}

AudioPaDevInfo SysDefaultSink()
{
    return Locked(g_sysDefaultSink);
}

AudioPaDevInfo LoopSink()
{
    return Locked(g_loopSink);
}

void PostCtrl(u32 portType, u32 id, u32 value, u32 flag, const char *name)
{
    AudioMonitorCtrlRequest req;
    memset(&req, 0, sizeof(req));
    req.portType = portType;
    req.ctrlId = id;
    req.value = value;
    req.flag = flag;
    if (name != nullptr) {
        AudPaCopyText(req.name, sizeof(req.name), name);
    }
    if (g_eng.ctrlRequest != nullptr) {
        g_eng.ctrlRequest(&req);
    }
}

bool IsHidden(const AudioPaDevInfo &rec)
{
    return (rec.kind == AUD_PA_KIND_SOURCE && rec.monitorOfSinkIndex != AUD_PA_INDEX_NONE) ||
           strstr(rec.driver, "virtual") != nullptr;
}

bool IsLoopSink(const AudioPaDevInfo &rec)
{
    return strstr(rec.name, kLoopSinkName) != nullptr;
}

bool IsLoopDevice(const AudioPaDevInfo &rec)
{
    return IsLoopSink(rec) && strstr(rec.driver, "null-sink") != nullptr;
}

void DumpRecord(const AudioPaDevInfo &rec, const char *tag)
{
    MONIT_LOG("%s {index:%u, module:%u, name:%s, friendlyName:%s, driver:%s, activePort:%s, channels:%u, "
              "rate:%u, monitor:%u}",
              tag, rec.index, rec.moduleIndex, rec.name, rec.friendlyName, rec.driver, rec.activePortName,
              rec.channels, rec.rate,
              rec.kind == AUD_PA_KIND_SINK ? rec.monitorSourceIndex : rec.monitorOfSinkIndex);
}

// True when rec's info-change line would differ from the last one written
// for that device: a change of what the line does not show (a sink's
// suspend and resume) repeats nothing. Bounded: forgets all past 256 devices.
bool InfoLineIsNew(const AudioPaDevInfo &rec)
{
    // Kept to the process's end: a server event may come during exit.
    static std::mutex *lock = new std::mutex;
    static auto *last = new std::map<std::pair<u32, u32>, std::string>;
    const u32 monitor = rec.kind == AUD_PA_KIND_SINK ? rec.monitorSourceIndex : rec.monitorOfSinkIndex;
    const std::string line = std::to_string(rec.moduleIndex) + '|' + rec.name + '|' + rec.friendlyName + '|' +
                             rec.driver + '|' + rec.activePortName + '|' + std::to_string(rec.channels) + '|' +
                             std::to_string(rec.rate) + '|' + std::to_string(monitor);
    std::lock_guard<std::mutex> hold(*lock);
    if (last->size() >= 256) {
        last->clear();
    }
    std::string &seen = (*last)[{(u32)rec.kind, rec.index}];
    if (seen == line) {
        return false;
    }
    seen = line;
    return true;
}

void BuildRecord(const AudioPaDevInfo &rec, AudioMonitorDeviceRecord *out)
{
    memset(out, 0, sizeof(*out));
    bool source = rec.kind == AUD_PA_KIND_SOURCE;
    out->valid = 1;
    out->portType = source ? MONIT_PORT_AUDIO_SOFT_MIC : MONIT_PORT_AUDIO_SOFT_SPK;
    out->direction = source ? AUD_MONIT_DIRECT_SOURCE : AUD_MONIT_DIRECT_SINK;
    out->active = 1;
    static_assert(AUD_MONIT_DEVICE_ID_LEN == AUD_PA_DEVICE_ID_LEN, "device ids of one length");
    memcpy(out->deviceId, rec.deviceId, sizeof(out->deviceId));
    out->deviceId[AUD_MONIT_DEVICE_ID_LEN - 1] = L'\0';
    AudPaCopyText(out->friendlyName, sizeof(out->friendlyName), rec.friendlyName);
    out->volume = rec.volume.channels > 0 ? (float)rec.volume.values[0] / (float)AUD_PA_VOLUME_NORM : 0.0f;
    out->mute = (u8)(rec.mute != 0);
    AudioPaDevInfo def = source ? AudPagetDefaultSource() : AudPagetDefaultSink();
    out->isDefault = (u8)(def.valid != 0 && def.index == rec.index);
    out->rate = rec.rate;
}

void CallRecord(AudMonitorDeviceFunc slot, const AudioMonitorDeviceRecord &record)
{
    if (slot != nullptr) {
        AudioMonitorDeviceRecord copy = record;
        slot(&copy);
    }
}

// A device event for the engine: open sends it twice, the second time with
// the PCM configuration.
void SendDeviceEvent(const AudioPaDevInfo &rec, u32 portType, bool open)
{
    if (g_eng.deviceEvent == nullptr) {
        return;
    }
    AudioMonitorDeviceEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
    ev.portType = portType;
    ev.valid = 1;
    ev.cardId = 0;
    ev.deviceId = rec.index;
    ev.direct = rec.kind;
    ev.insert = open ? 1 : 0;
    ev.hasRate = 1;
    if (rec.backend == 0) {
        AudPaCopyText(ev.pcm.name, sizeof(ev.pcm.name), rec.name);
    }
    static_assert(AUD_PA_DEVICE_ID_LEN <= AUD_MONIT_PCM_NAME_LEN, "device id fits the address");
    memcpy(ev.pcm.address, rec.deviceId, sizeof(rec.deviceId));
    ev.pcm.address[AUD_PA_DEVICE_ID_LEN - 1] = L'\0';
    ev.pcm.direction = rec.kind;
    g_eng.deviceEvent(&ev);
    if (!open) {
        return;
    }
    ev.pcm.cardId = 0;
    ev.pcm.mode = rec.backend;
    ev.pcm.channels = (portType == MONIT_PORT_AUDIO_SOFT_MIC || portType == MONIT_PORT_AUDIO_ULTRA) ? rec.channels : 2;
    ev.pcm.rate = kEventRate;
    ev.pcm.periodSize = kEventPeriod;
    ev.pcm.periodCount = kEventPeriods;
    ev.pcm.format = 0;
    g_eng.deviceEvent(&ev);
}

// Opens or closes the capture of a sink's monitor (port 20).
void SendMonitorEvent(const AudioPaDevInfo *sink, bool open)
{
    AudioPaDevInfo rec;
    memset(&rec, 0, sizeof(rec));
    rec.index = AUD_PA_INDEX_NONE;
    if (sink != nullptr) {
        snprintf(rec.name, sizeof(rec.name), "%.*s.%s", (int)(sizeof(rec.name) - 9), sink->name, "monitor");
        rec.index = sink->monitorSourceIndex;
    }
    rec.kind = AUD_PA_KIND_SOURCE;
    rec.channels = 2;
    rec.rate = kEventRate;
    rec.backend = 0;
    MONIT_LOG("open[%u] sink info:{name:%s}", open ? 1u : 0u, rec.name);
    if (open) {
        // An open event closes a running capture first.
        g_loopReopenAtMs = NowMs();
        g_loopReopenClosed = false;
        g_loopReopening = true;
    }
    SendDeviceEvent(rec, MONIT_PORT_AUDIO_SHARE, open);
}

void LogReady(const char *what, const AudioPaDevInfo &rec)
{
    MONIT_LOG("%s device is ready.param:{index:%u, module:%u, name:%s, rate:%d, channel:%d}", what, rec.index,
              rec.moduleIndex, rec.name, (int)rec.rate, (int)rec.channels);
}

void LoopSinkTracking(const AudioPaDevInfo &rec, bool added)
{
    if (AudioGetDeviceSoftType() == 1 || !IsLoopDevice(rec)) {
        return;
    }
    if (!added) {
        g_loopReady = false;
        AudioPaDevInfo loop = LoopSink();
        SendMonitorEvent(&loop, false);
        return;
    }
    {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        g_loopSink = rec;
    }
    g_loopReady = true;
    LogReady("Sink", rec);
    if (g_loopRequested) {
        SendMonitorEvent(&rec, true);
    }
}

void UltraTracking(const AudioPaDevInfo &rec, bool added)
{
    if (strstr(rec.name, kUltraSourceName) == nullptr) {
        return;
    }
    if (!added) {
        g_ultraReady = false;
        SendDeviceEvent(rec, MONIT_PORT_AUDIO_ULTRA, false);
        return;
    }
    {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        g_ultraSource = rec;
    }
    g_ultraReady = true;
    LogReady("source", rec);
    if (g_ultraRequested) {
        SendDeviceEvent(rec, MONIT_PORT_AUDIO_ULTRA, true);
    }
}

// An active device that went away is closed and forgotten.
void ForgetIfActive(ActiveDevice *active, const AudioPaDevInfo &rec)
{
    ActiveDevice was;
    {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        was = *active;
        if (was.index != rec.index) {
            return;
        }
        active->index = AUD_PA_INDEX_NONE;
    }
    SendDeviceEvent(rec, was.portType, false);
}

/* ---- handlers of the client's callbacks (main-loop thread) ---- */

void OnConnection(u32 state)
{
    PostCtrl(0, AUD_MONIT_EVENT_CONNECT, state, 0, nullptr);
}

void OnServerChanged(void)
{
    PostCtrl(0, AUD_MONIT_EVENT_SERVER_CHANGE, 0, 0, nullptr);
}

void OnDeviceAddRemove(u32, const AudioPaDevInfo *rec, u32 added)
{
    DumpRecord(*rec, added != 0 ? "add" : "remove");
    AudioMonitorDeviceRecord record;
    BuildRecord(*rec, &record);
    if (!IsHidden(*rec)) {
        CallRecord(added != 0 ? g_eng.deviceAdded : g_eng.deviceRemoved, record);
    }
    if (rec->kind == AUD_PA_KIND_SINK) {
        LoopSinkTracking(*rec, added != 0);
        if (added == 0) {
            ForgetIfActive(&g_activeSink, *rec);
        }
    } else {
        UltraTracking(*rec, added != 0);
        if (added == 0) {
            ForgetIfActive(&g_activeSource, *rec);
        }
    }
}

void OnDeviceInfoChanged(u32, const AudioPaDevInfo *rec)
{
    if (InfoLineIsNew(*rec)) {
        DumpRecord(*rec, "DeviceInfoChange");
    }
    AudioMonitorDeviceRecord record;
    BuildRecord(*rec, &record);
    CallRecord(g_eng.infoChanged, record);
    if (rec->kind != AUD_PA_KIND_SOURCE || AudioGetDeviceSoftType() != 0 || !g_loopRequested || !g_loopReady ||
        !IsLoopDevice(*rec)) {
        return;
    }
    i32 last = g_loopMonitorState.exchange((i32)rec->state);
    const bool reopening = InOwnReopen();
    if (reopening && rec->state != 0) {
        g_loopReopenClosed = true;
    } else if (reopening && g_loopReopenClosed) {
        g_loopReopening = false;
    }
    if (last == 0 && rec->state == 1 && !reopening && !InCaptureRest()) {
        AudioPaDevInfo loop = LoopSink();
        SendMonitorEvent(&loop, false);
        SendMonitorEvent(&loop, true);
    }
}

void OnVolumeChanged(const AudioPaDevInfo *rec)
{
    MONIT_LOG("VolumeChange: %s newMute:%u newVolume:%.2f", rec->name, rec->mute,
              rec->volume.channels > 0 ? (double)rec->volume.values[0] / AUD_PA_VOLUME_NORM : 0.0);
    if (IsHidden(*rec)) {
        return;
    }
    AudioMonitorDeviceRecord record;
    BuildRecord(*rec, &record);
    CallRecord(g_eng.volumeChanged, record);
}

void OnDefaultChanged(const AudioPaDevInfo *rec)
{
    DumpRecord(*rec, "default Change");
    AudioMonitorDeviceRecord record;
    BuildRecord(*rec, &record);
    CallRecord(g_eng.infoChanged, record);
    if (!IsHidden(*rec)) {
        CallRecord(g_eng.defaultChanged, record);
    }
    if (rec->kind != AUD_PA_KIND_SINK) {
        return;
    }
    u32 soft = AudioGetDeviceSoftType();
    bool loop = IsLoopSink(*rec);
    bool key = AudIsShareKeyDevice(rec->name);
    bool remember = soft == 2 || (soft == 0 && !loop) || (soft == 1 && !key && !loop);
    if (remember) {
        {
            std::lock_guard<std::mutex> lk(g_mgrLock);
            g_sysDefaultSink = *rec;
        }
        MONIT_LOG("save sys default sink success: %s", rec->name);
        if (!g_shareActive && key) {
            PostCtrl(0, AUD_MONIT_CTL_MOVE_SINK_INPUTS_TO_SINK, 0, 0, rec->name);
            MONIT_LOG("default sink is key, move all sink inputs");
        }
    }
    if (soft == 2 && g_shareActive) {
        SendMonitorEvent(rec, true);
    } else if (soft == 0 && g_loopRequested && g_loopReady) {
        if (g_shareActive && !loop) {
            AudioPaDevInfo target = LoopSink();
            PostCtrl(0, AUD_MONIT_CTL_SET_DEFAULT_SINK, 0, 0, target.name);
            PostCtrl(0, AUD_MONIT_CTL_MOVE_SINK_INPUTS_TO_SINK, 0, 0, target.name);
        } else if (!g_shareActive && loop) {
            // Outside a share the loop sink is never the default; the
            // streams stay where the user has them.
            AudioPaDevInfo target = SysDefaultSink();
            PostCtrl(0, AUD_MONIT_CTL_SET_DEFAULT_SINK, 0, 0, target.name);
        }
    }
}

// Remembers where a stream plays, unless that is the loop sink.
void NoteStreamHome(u32 index, u32 sinkIndex)
{
    AudioPaDevInfo sink;
    if (!FindPaSinkByIndex(sinkIndex, &sink) || IsLoopSink(sink)) {
        return;
    }
    std::lock_guard<std::mutex> lk(g_mgrLock);
    g_streamHome.emplace(index, sink.name);
}

// Only the share moves the user's streams: to the loop sink while it is on.
void SinkInputToTarget(const AudioPaSinkInput *rec)
{
    if (AudioGetDeviceSoftType() != 0 || !g_shareActive) {
        return;
    }
    NoteStreamHome(rec->index, rec->sinkIndex);
    AudioPaDevInfo target = LoopSink();
    PostCtrl(0, AUD_MONIT_CTL_MOVE_SINK_INPUT_TO_SINK, rec->index, 0, target.name);
}

void OnSinkInputChanged(const AudioPaSinkInput *rec)
{
    MONIT_LOG("sink input change:{index:%u, name:%s, sinkIndex:%u}", rec->index, rec->name, rec->sinkIndex);
    SinkInputToTarget(rec);
}

void OnSinkInputAddRemove(const AudioPaSinkInput *rec, u32 added)
{
    if (added == 0) {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        g_streamHome.erase(rec->index);
        return;
    }
    MONIT_LOG("sink input add:{index:%u, name:%s, -> sinkIndex:%u}", rec->index, rec->name, rec->sinkIndex);
    SinkInputToTarget(rec);
}

const AudioPaClientCallbacks kPaCallbacks = {
    OnConnection,      OnDefaultChanged, OnServerChanged,    OnDeviceAddRemove,
    OnDeviceInfoChanged, OnVolumeChanged, OnSinkInputChanged, OnSinkInputAddRemove,
};

u32 StartClient()
{
    return AudioPaInitClinet(AudioGetDeviceSoftType() == 0 ? "NuviAudioServer" : "NuviAudioKeyServer",
                             &kPaCallbacks);
}

/* ---- reconnection ---- */

// Seconds before the attempt that follows `failed` failed ones.
u32 ReconnectDelay(u32 failed)
{
    if (failed < kQuickAttempts) {
        return 1;
    }
    u32 step = failed - kQuickAttempts;
    return kSlowDelays[step < kSlowSteps ? step : kSlowSteps - 1];
}

void ReconnectLoop()
{
    std::unique_lock<std::mutex> lk(g_reconLock);
    while (!g_reconQuit) {
        g_reconCv.wait(lk, [] { return g_reconQuit || g_reconPending; });
        if (g_reconQuit) {
            break;
        }
        if (g_reconCv.wait_for(lk, std::chrono::seconds(ReconnectDelay(g_reconCount)), [] { return g_reconQuit; })) {
            break;
        }
        lk.unlock();
        u32 rc = StartClient();
        lk.lock();
        if (rc != 0) {
            g_reconCount++;
            // The first failure and each step to a longer delay; the rest
            // are counted in the success line.
            if (g_reconCount == 1 || (g_reconCount >= kQuickAttempts && g_reconCount < kQuickAttempts + kSlowSteps)) {
                MONIT_LOG("Try reinitializing err=%d, cnt : %d", (int)rc, (int)g_reconCount);
            }
            continue;
        }
        g_reconPending = false;
        g_connected = true;
        MONIT_LOG("Reinitialized success cnt:%d", (int)g_reconCount);
        g_reconCount = 0;
        lk.unlock();
        if (g_loopRequested) {
            PostCtrl(MONIT_PORT_AUDIO_SHARE, AUD_MONIT_CTL_OPEN_DEVICE, 1, 1, nullptr);
        }
        if (g_shareActive) {
            PostCtrl(MONIT_PORT_AUDIO_SHARE, AUD_MONIT_CTL_ACTIVE_DEVICE, 1, 1, nullptr);
        }
        lk.lock();
    }
}

void StartReconnection()
{
    std::lock_guard<std::mutex> lk(g_reconLock);
    g_reconPending = true;
    g_reconCv.notify_all();
}

/* ---- operations on the monitor task ---- */

// The first sink that is neither a key device (soft type 1) nor the loop
// sink (soft type 0) and has an active port, else the last such sink.
bool FirstSuitableSink(AudioPaDevInfo *out)
{
    u32 soft = AudioGetDeviceSoftType();
    bool found = false;
    for (const AudioPaDevInfo &sink : AudPaGetSinkList()) {
        if ((soft == 1 && AudIsShareKeyDevice(sink.name)) || (soft == 0 && IsLoopSink(sink))) {
            continue;
        }
        *out = sink;
        found = true;
        if (sink.activePortName[0] != '\0') {
            break;
        }
    }
    if (found) {
        MONIT_LOG("get Pa Device0 Name:%s", out->name);
    }
    return found;
}

void SetDefaultSink0()
{
    AudioPaDevInfo sink;
    if (FirstSuitableSink(&sink)) {
        AudioPaSetDefaultSink(sink.name);
    }
}

// An earlier run that ended while sharing (a crash, a kill) leaves the loop
// sink the default, the user's speaker muted or silent and its modules
// loaded: give the default, the streams and the speaker's mute and volume
// back, from the share record when there is one, and unload what it left.
// Once per start: after a reconnection only this start's modules exist.
void RepairEarlierRun()
{
    if (AudioGetDeviceSoftType() != 0 || g_shareActive || g_earlierRunRepaired.exchange(true)) {
        return;
    }
    AudShareRecord record;
    const bool haveRecord = AudShareRecordRead(&record);
    AudioPaDevInfo def = AudPagetDefaultSink();
    AudioPaDevInfo sink;
    bool haveSink = haveRecord && FindPaSinkByName(record.sink, &sink);
    if (!haveSink) {
        haveSink = FirstSuitableSink(&sink);
    }
    if (haveSink && def.valid != 0 && IsLoopSink(def)) {
        MONIT_LOG("default sink is %s at start, back to %s", def.name, sink.name);
        {
            std::lock_guard<std::mutex> lk(g_mgrLock);
            g_sysDefaultSink = sink;
        }
        AudioPaSetDefaultSink(sink.name);
        AudioPaMoveAllSinkInputs(sink.name);
        if (!haveRecord) {
            AudioPaSetSinkMuteByName(sink.name, 0);
        }
    }
    if (haveRecord && FindPaSinkByName(record.sink, nullptr)) {
        MONIT_LOG("an earlier share left %s: its mute %u and volume are given back", record.sink, record.mute);
        AudioPaSetSinkMuteByName(record.sink, record.mute);
        AudioPaVolume volume{};
        volume.channels = record.channels;
        memcpy(volume.values, record.volume, sizeof(volume.values));
        AudioPaSetSinkVolumeByName(record.sink, volume);
    }
    AudShareRecordRemove();
    const u32 ownLoop = Locked(g_ownLoopModule);
    const u32 ownUltra = Locked(g_ownUltraModule);
    // Only what this program makes: its names with its descriptions (a
    // user's sink may carry the loop sink's name).
    auto leftLoop = [ownLoop](const AudioPaDevInfo &d) {
        return IsLoopDevice(d) && strcmp(d.description, kLoopSinkDesc) == 0 && d.moduleIndex != ownLoop;
    };
    auto leftUltra = [ownUltra](const AudioPaDevInfo &d) {
        return strcmp(d.name, kUltraSourceName) == 0 && strcmp(d.description, kUltraSourceName) == 0 &&
               d.moduleIndex != ownUltra;
    };
    bool unloaded = false;
    for (AudioPaDevInfo &left : AudPaGetSinkList()) {
        if (leftLoop(left)) {
            MONIT_LOG("unload %s left by an earlier run", left.name);
            AudioPaUnloadMoudle(&left);
            unloaded = true;
        }
    }
    for (AudioPaDevInfo &left : AudPaGetSourceList()) {
        if (leftUltra(left)) {
            MONIT_LOG("unload %s left by an earlier run", left.name);
            AudioPaUnloadMoudle(&left);
            unloaded = true;
        }
    }
    // Their removal reaches the lists as events: wait for it, bounded, so
    // that the loop and the ultrasound source are not taken for this run's.
    const i64 until = NowMs() + kLeftoverGoneMs;
    while (unloaded && NowMs() < until) {
        std::vector<AudioPaDevInfo> sinks = AudPaGetSinkList();
        std::vector<AudioPaDevInfo> sources = AudPaGetSourceList();
        if (std::none_of(sinks.begin(), sinks.end(), leftLoop) &&
            std::none_of(sources.begin(), sources.end(), leftUltra)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void OpenLoop(bool open)
{
    if (!open) {
        SendMonitorEvent(nullptr, false);
        AudioPaDevInfo loop = LoopSink();
        AudioPaUnloadMoudle(&loop);
        std::lock_guard<std::mutex> lk(g_mgrLock);
        g_loopSink.valid = loop.valid;
        if (loop.valid == 0 && loop.moduleIndex == g_ownLoopModule) {
            g_ownLoopModule = AUD_PA_INDEX_NONE;
        }
        return;
    }
    AudioPaDevInfo rec;
    if (FindPaSinkDevice(kLoopSinkName, &rec)) {
        {
            std::lock_guard<std::mutex> lk(g_mgrLock);
            g_loopSink = rec;
        }
        g_loopReady = true;
        LogReady("Sink", rec);
        SendMonitorEvent(&rec, true);
        return;
    }
    MONIT_LOG("%s device cannot be found.", kLoopSinkName);
    g_loopReady = false;
    AudioPaDevInfo created;
    memset(&created, 0, sizeof(created));
    AudioPaCreateNullSink(kLoopSinkName, kLoopSinkDesc, &created);
    if (created.valid != 0) {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        g_ownLoopModule = created.moduleIndex;
    }
}

bool FindDevice(const wchar_t *deviceId, u32 direction, AudioPaDevInfo *out)
{
    return direction == AUD_MONIT_DIRECT_SOURCE ? FindPaSourceByDeviceId(deviceId, out)
                                                : FindPaSinkByDeviceId(deviceId, out);
}

/* ---- a lost server ---- */

// The server's sink or source of exactly that name.
bool DeviceNamed(u32 kind, const char *name, AudioPaDevInfo *out)
{
    if (name[0] == '\0') {
        return false;
    }
    for (const AudioPaDevInfo &d : kind == AUD_PA_KIND_SOURCE ? AudPaGetSourceList() : AudPaGetSinkList()) {
        if (strcmp(d.name, name) == 0) {
            *out = d;
            return true;
        }
    }
    return false;
}

// The output HAL's own playback is open while the engine activated no speaker.
bool DefaultPlayback(const ActiveDevice &sink)
{
    return sink.index == AUD_PA_INDEX_NONE && sink.portType == 0;
}

// What the engine had open on the server went with it: the loop and
// ultrasound captures, the devices it activated and the output HAL's own
// playback are reported closed, so that no thread reads or writes a dead
// stream until a server is ready again.
void CloseOnLostServer()
{
    g_serverLost = true;
    if (g_loopReady.exchange(false) && g_loopRequested) {
        SendMonitorEvent(nullptr, false);
    }
    if (g_ultraReady.exchange(false) && g_ultraRequested) {
        AudioPaDevInfo ultra = Locked(g_ultraSource);
        SendDeviceEvent(ultra, MONIT_PORT_AUDIO_ULTRA, false);
    }
    const ActiveDevice source = Locked(g_activeSource);
    const ActiveDevice sink = Locked(g_activeSink);
    if (source.index != AUD_PA_INDEX_NONE) {
        SendDeviceEvent(source.device, source.portType, false);
    }
    if (sink.index != AUD_PA_INDEX_NONE) {
        SendDeviceEvent(sink.device, sink.portType, false);
    } else if (DefaultPlayback(sink)) {
        AudioPaDevInfo def = SysDefaultSink();
        SendDeviceEvent(def, MONIT_PORT_AUDIO_SOFT_SPK, false);
    }
}

// An activated device is opened again where the new server has it; one it
// no longer has is forgotten.
void ReopenActive(ActiveDevice *active, u32 kind)
{
    ActiveDevice was = Locked(*active);
    if (was.index == AUD_PA_INDEX_NONE) {
        return;
    }
    AudioPaDevInfo rec;
    bool found = DeviceNamed(kind, was.device.name, &rec);
    {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        if (found) {
            active->index = rec.index;
            active->device = rec;
        } else {
            *active = ActiveDevice{AUD_PA_INDEX_NONE, 0, 0, 0, {}};
        }
    }
    if (found) {
        SendDeviceEvent(rec, was.portType, true);
    } else {
        MONIT_LOG("activated device %s is not on the server any more", was.device.name);
    }
}

// A server ready after a lost one (or after a start without one), its lists
// loaded: the activated devices are opened again (the loop capture comes
// back through its own request) and, while no speaker is activated (or the
// activated one is gone), the output HAL's playback on the default sink.
void ReopenAfterLostServer()
{
    ReopenActive(&g_activeSource, AUD_PA_KIND_SOURCE);
    ReopenActive(&g_activeSink, AUD_PA_KIND_SINK);
    if (!DefaultPlayback(Locked(g_activeSink))) {
        return;
    }
    AudioPaDevInfo def = SysDefaultSink();
    AudioPaDevInfo rec;
    if (def.valid == 0 || !DeviceNamed(AUD_PA_KIND_SINK, def.name, &rec)) {
        MONIT_LOG("no default sink on the server: playback stays closed");
        return;
    }
    SendDeviceEvent(rec, MONIT_PORT_AUDIO_SOFT_SPK, true);
}

// At the end the user's sound is left as the start found it: a share still
// on gives the default, the streams and the speaker back, and the modules
// this start loaded are unloaded.
void GiveBackAtEnd()
{
    if (!g_connected || AudioGetDeviceSoftType() != 0) {
        return;
    }
    if (g_shareActive && g_loopRequested) {
        std::map<u32, std::string> home;
        {
            std::lock_guard<std::mutex> lk(g_mgrLock);
            home.swap(g_streamHome);
        }
        AudioPaDevInfo sys = SysDefaultSink();
        AudioPaUnActivateShare(sys.name, home);
        g_shareActive = false;
    }
    AudioPaDevInfo own;
    memset(&own, 0, sizeof(own));
    for (u32 *module : {&g_ownLoopModule, &g_ownUltraModule}) {
        u32 index = AUD_PA_INDEX_NONE;
        {
            std::lock_guard<std::mutex> lk(g_mgrLock);
            std::swap(index, *module);
        }
        if (index != AUD_PA_INDEX_NONE) {
            own.moduleIndex = index;
            own.valid = 1;
            AudioPaUnloadMoudle(&own);
        }
    }
}

}  // namespace

u32 AudioDevManagerInit(const char *, const AudMonitorCallbacks *callbacks)
{
    if (callbacks != nullptr) {
        g_eng = *callbacks;
    }
    g_connected = false;
    g_loopRequested = false;
    g_loopReady = false;
    g_shareActive = false;
    g_keyActive = false;
    g_keyOpen = false;
    g_ultraRequested = false;
    g_ultraReady = false;
    g_loopMonitorState = -1;
    g_loopReopening = false;
    g_loopReopenClosed = false;
    g_serverLost = false;
    {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        memset(&g_loopSink, 0, sizeof(g_loopSink));
        memset(&g_ultraSource, 0, sizeof(g_ultraSource));
        memset(&g_sysDefaultSink, 0, sizeof(g_sysDefaultSink));
        g_loopSink.index = AUD_PA_INDEX_NONE;
        g_loopSink.monitorState = -1;
        g_activeSource = ActiveDevice{AUD_PA_INDEX_NONE, 0, 0, 0, {}};
        g_activeSink = ActiveDevice{AUD_PA_INDEX_NONE, 0, 0, 0, {}};
        g_streamHome.clear();
        g_ownLoopModule = AUD_PA_INDEX_NONE;
        g_ownUltraModule = AUD_PA_INDEX_NONE;
    }
    g_earlierRunRepaired = false;
    {
        std::lock_guard<std::mutex> lk(g_reconLock);
        g_reconPending = false;
        g_reconQuit = false;
        g_reconCount = 0;
    }
    if (!g_reconThread.joinable()) {
        g_reconThread = std::thread(ReconnectLoop);
    }
    if (StartClient() == 0) {
        g_connected = true;
    } else {
        MONIT_LOG("sound server not reachable at start: the device monitor retries on its own timer");
        g_serverLost = true;
        StartReconnection();
    }
    return 0;
}

u32 AudioDevManagerDeInit(void)
{
    {
        std::lock_guard<std::mutex> lk(g_reconLock);
        g_reconQuit = true;
        g_reconCv.notify_all();
    }
    if (g_reconThread.joinable()) {
        g_reconThread.join();
    }
    GiveBackAtEnd();
    AudioPaClientDeInit();
    g_connected = false;
    return 0;
}

u32 AudioMonOpenDevice(const wchar_t *, u32 portType, u32, u32 open)
{
    if (portType == MONIT_PORT_AUDIO_SHARE) {
        g_loopRequested = open != 0;
        if (AudioGetDeviceSoftType() == 0) {
            OpenLoop(open != 0);
        }
    } else if (portType == MONIT_PORT_SHARE_KEY) {
        g_keyOpen = open != 0;
    }
    return 0;
}

u32 AudioMonActivateDevice(const wchar_t *deviceId, u32 portType, u32 direction, u32 activate)
{
    MONIT_LOG("ActivateDevice: %u, portType:%u, direct:%u", activate, portType, direction);
    bool on = activate != 0;
    if (portType == MONIT_PORT_AUDIO_SHARE && direction == AUD_MONIT_DIRECT_SOURCE) {
        g_shareActive = on;
        if (!g_connected) {
            return 0;
        }
        AudioPaDevInfo sys = SysDefaultSink();
        if (!g_loopRequested) {
            SendMonitorEvent(&sys, on);
        } else if (!on) {
            PostCtrl(0, AUD_MONIT_CTL_UN_ACTIVATE_SHARE, 0, 0, sys.name);
        } else if (g_loopReady) {
            PostCtrl(0, AUD_MONIT_CTL_ACTIVATE_SHARE, 0, 0, sys.name);
        }
    } else if (portType == MONIT_PORT_SHARE_KEY && direction == AUD_MONIT_DIRECT_SOURCE) {
        g_keyActive = on;
        if (!g_connected) {
            return 0;
        }
        AudioPaDevInfo target = SysDefaultSink();
        if (on) {
            bool found = false;
            for (u32 i = 0; i < kKeySinkTries && !found; i++) {
                found = FindPaShareKeySink(&target);
                if (!found && i + 1 < kKeySinkTries) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kKeySinkTryMs));
                }
            }
            if (!found) {
                return 0;
            }
        }
        PostCtrl(0, AUD_MONIT_CTL_SET_DEFAULT_SINK, 0, 0, target.name);
        PostCtrl(0, AUD_MONIT_CTL_MOVE_SINK_INPUTS_TO_SINK, 0, 0, target.name);
    } else if (portType == MONIT_PORT_AUDIO_ULTRA && direction == AUD_MONIT_DIRECT_SOURCE) {
        g_ultraRequested = on;
        if (g_ultraReady) {
            AudioPaDevInfo ultra = Locked(g_ultraSource);
            SendDeviceEvent(ultra, MONIT_PORT_AUDIO_ULTRA, on);
        }
    } else if (portType == MONIT_PORT_SOFT_VIRTURE) {
        if (!g_connected) {
            return 0;
        }
        AudioPaDevInfo rec;
        memset(&rec, 0, sizeof(rec));
        rec.index = AUD_PA_INDEX_NONE;
        rec.kind = direction == AUD_MONIT_DIRECT_SOURCE ? AUD_PA_KIND_SOURCE : AUD_PA_KIND_SINK;
        rec.channels = 2;
        rec.backend = kBackendVirtual;
        SendDeviceEvent(rec,
                        direction == AUD_MONIT_DIRECT_SOURCE ? MONIT_PORT_AUDIO_SOFT_MIC : MONIT_PORT_AUDIO_SOFT_SPK,
                        on);
    } else if (portType == MONIT_PORT_AUDIO_SOFT_MIC || portType == MONIT_PORT_AUDIO_SOFT_SPK) {
        if (!g_connected) {
            return 0;
        }
        AudioPaDevInfo rec;
        bool source = direction == AUD_MONIT_DIRECT_SOURCE;
        if (!FindDevice(deviceId, direction, &rec)) {
            MONIT_LOG(source ? "[ERROR] Activate mic Device err. Device not found"
                             : "[ERROR] Activate spk Device err. Device not found");
            return 0;
        }
        {
            std::lock_guard<std::mutex> lk(g_mgrLock);
            ActiveDevice &active = source ? g_activeSource : g_activeSink;
            active = {on ? rec.index : AUD_PA_INDEX_NONE, portType, direction, activate, rec};
        }
        SendDeviceEvent(rec, portType, on);
    }
    return 0;
}

u32 AudioMonSetDeviceMute(const wchar_t *deviceId, u32 portType, u32 direction, u32 mute)
{
    if (portType != MONIT_PORT_AUDIO_SOFT_MIC && portType != MONIT_PORT_AUDIO_SOFT_SPK) {
        return 0;
    }
    MONIT_LOG("set device: %ls, mute:%u", deviceId != nullptr ? deviceId : L"", mute);
    AudioPaDevInfo rec;
    if (!FindDevice(deviceId, direction, &rec)) {
        MONIT_LOG("set device mute err. Device not found");
        return 0;
    }
    if (direction == AUD_MONIT_DIRECT_SOURCE) {
        AudioPaSetSourceMuteByIndex(rec.index, mute);
    } else {
        AudioPaSetSinkMuteByIndex(rec.index, mute);
    }
    return 0;
}

u32 AudioMonSetDeviceGain(const wchar_t *deviceId, u32, u32 direction, u32 gain)
{
    MONIT_LOG("set device: %ls, gain:%u", deviceId != nullptr ? deviceId : L"", gain);
    AudioPaDevInfo rec;
    if (!FindDevice(deviceId, direction, &rec)) {
        MONIT_LOG("set device gain err. Device not found");
        return 0;
    }
    u32 volume = (u32)((double)gain / 100.0 * AUD_PA_VOLUME_NORM);
    if (direction == AUD_MONIT_DIRECT_SOURCE) {
        AudioPaSetSourceGain(&rec, volume);
    } else {
        AudioPaSetSinkGain(&rec, volume);
    }
    return 0;
}

void AudioMonNoteCaptureRest(u32 resting)
{
    g_captureRestAtMs = NowMs();
    g_captureResting = resting != 0;
    MONIT_LOG("capture road %s", resting != 0 ? "rests" : "runs");
}

u32 AudioMonDevControl(const AudioMonitorCtrlRequest *request)
{
    if (request == nullptr) {
        MONIT_LOG("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "request");
        return AUD_MONIT_ERR_PARAM;
    }
    // The name comes back from the engine's queue: it must end inside its field.
    char name[AUD_MONIT_NAME_LEN];
    size_t len = strnlen(request->name, sizeof(request->name));
    if (len == sizeof(request->name)) {
        MONIT_LOG("ctrl device eventId:%s refused: name not terminated", MonitCtrlIdName(request->ctrlId));
        return AUD_MONIT_ERR_PARAM;
    }
    memcpy(name, request->name, len + 1);
    MONIT_LOG("ctrl device eventId:%s start", MonitCtrlIdName(request->ctrlId));
    switch (request->ctrlId) {
    case AUD_MONIT_EVENT_CONNECT:
        if (request->value == AUD_PA_CONTEXT_READY) {
            AudioPaLoadDefault();
            AudioPaLoadSinks();
            AudioPaLoadSources();
            AudioPaLoadSinkInputs();
            RepairEarlierRun();
            if (g_serverLost.exchange(false)) {
                ReopenAfterLostServer();
            }
            AudioPaCreateUltraSource();
        } else {
            CloseOnLostServer();
            g_connected = false;
            StartReconnection();
        }
        break;
    case AUD_MONIT_EVENT_SERVER_CHANGE:
        AudioPaLoadDefault();
        break;
    case AUD_MONIT_CTL_SET_DEFAULT_SINK0:
        SetDefaultSink0();
        break;
    case AUD_MONIT_CTL_SET_DEFAULT_SINK:
        if (name[0] == '\0') {
            SetDefaultSink0();
        } else {
            AudioPaSetDefaultSink(name);
        }
        break;
    case AUD_MONIT_CTL_MOVE_SINK_INPUTS_TO_SINK:
        AudioPaMoveAllSinkInputs(name);
        break;
    case AUD_MONIT_CTL_MOVE_SINK_INPUT_TO_SINK:
        AudioPaMoveSinkInputByName(request->value, name);
        break;
    case AUD_MONIT_CTL_OPEN_DEVICE:
        AudioMonOpenDevice(nullptr, request->portType, request->value, request->flag);
        break;
    case AUD_MONIT_CTL_ACTIVE_DEVICE:
        AudioMonActivateDevice(nullptr, request->portType, request->value, request->flag);
        break;
    case AUD_MONIT_CTL_ACTIVATE_SHARE: {
        for (const AudioPaSinkInput &in : AudPaGetSinkInputList()) {
            NoteStreamHome(in.index, in.sinkIndex);
        }
        AudioPaDevInfo loop = LoopSink();
        AudioPaActivateShare(name, loop.name);
        AudioPaDevInfo sys = SysDefaultSink();
        PostCtrl(0, AUD_MONIT_CTL_UN_MUTE_SHARE, 0, 0, sys.name);
        break;
    }
    case AUD_MONIT_CTL_UN_ACTIVATE_SHARE: {
        std::map<u32, std::string> home;
        {
            std::lock_guard<std::mutex> lk(g_mgrLock);
            home.swap(g_streamHome);
        }
        AudioPaUnActivateShare(name, home);
        break;
    }
    case AUD_MONIT_CTL_UN_MUTE_SHARE:
        AudioPaUnMuteShare(name);
        break;
    default:
        break;
    }
    MONIT_LOG("ctrl device eventId:%s end", MonitCtrlIdName(request->ctrlId));
    return 0;
}

void AudioPaCreateUltraSource(void)
{
    if (g_ultraReady || FindPaSourceByName(kUltraSourceName, nullptr)) {
        return;
    }
    AudioPaDevInfo master;
    if (!FindPaInternalSource(&master)) {
        MONIT_LOG("Internal source not find!");
        return;
    }
    AudioPaDevInfo created;
    memset(&created, 0, sizeof(created));
    AudioPaCreateVirtualSource(kUltraSourceName, master.name, kUltraRate, &created);
    if (created.valid != 0) {
        std::lock_guard<std::mutex> lk(g_mgrLock);
        g_ownUltraModule = created.moduleIndex;
    }
}

const wchar_t *AudioGeUltraDeviceId(void)
{
    AudioPaDevInfo master;
    if (!FindPaInternalSource(&master)) {
        MONIT_LOG("ultra masterSource not find!");
        return nullptr;
    }
    std::lock_guard<std::mutex> lk(g_mgrLock);
    memcpy(g_ultraId, master.deviceId, sizeof(g_ultraId));
    return g_ultraId;
}

u32 AudioGetDeviceSampleRate(void)
{
    AudioPaDevInfo master;
    if (!FindPaInternalSource(&master)) {
        MONIT_LOG("ultra masterSource not find!");
        return 0;
    }
    return master.rate;
}

u32 AudioGetDeviceMute(void)
{
    AudioPaDevInfo master;
    if (!FindPaInternalSource(&master)) {
        MONIT_LOG("ultra masterSource not find!");
        return 0;
    }
    return master.mute;
}
