/*
 * Supervision of the services below and above the server, and the
 * accounting of client processes.
 *
 * Three tables map a service's start, a service's exit and a master/slave
 * synchronisation event to a handler. Exit handlers collect the streams
 * that used the service, and after a grace period announce them as gone
 * (SERVICE_STATUS) and destroy them. The grace periods run on one-shot OS
 * timers whose expiry hands the work back to the server task, so the task
 * keeps answering requests meanwhile. The media-process initialisation is
 * retried on the thread "tryInitMp".
 *
 * MediaResourceManager records which client process owns which streams;
 * KeepAliveManager keeps the heartbeat countdowns of client processes and,
 * where a watcher runs, releases a process whose countdown ran out.
 *
 * Lock order: a KeepAliveManager mutex is never held while the resource
 * manager's mutex is taken. Collections and the pending set are touched only
 * on the server task.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_config.h"
#include "media_init_module.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_server_internal.h"
#include "media_stream.h"
#include "media_sync_callback.h"
#include "media_utils.h"
#include "nuvi_om_config.h"
#include "om_log_client.h"
#include "os_monitor_interface.h"
#include "os_thread.h"
#include "os_time.h"
#include "os_timer.h"

static const char kSrvSource[] = "media_server_resource";

namespace {

const uint32_t kRtpManagerId = 0x3000000u;
const uint32_t kT120ManagerId = 0x3010000u;
const uint32_t kSpeakerManagerId = 0x10f0000u;
const uint32_t kUvcOutManagerId = 0x1150000u;
const uint32_t kServiceStateSync = 0x70004bu;
const uint32_t kAudioExitWaitMs = 3000;
const uint32_t kVideoExitWaitMs = 5000;
const uint32_t kSlaveVideoWaitMs = 4000;
const uint32_t kSlaveCrashWaitMs = 1000;
const uint32_t kProxyExitWaitMs = 3000;
const int kInitMpAttempts = 10;
const unsigned kInitMpRetryMs = 1000;
const uint32_t kUnknownPid = 0xFFFFFFFFu;
const uint32_t kKeepAliveCountdown = 86400;
const unsigned kWatcherSleepMs = 1000;
const size_t kHeartLineMax = 256;
const uint32_t kMonitorTimeoutMs = 30000;
const unsigned kMonitorTickMs = 1000;
const char kLogModule[] = "MC";
const char kConfigModule[] = "Mediactrl";

/* Synchronisation events. */
enum : uint32_t {
    EVENT_SLAVE_VIDEO_START = 0,
    EVENT_MASTER_SSH_START = 4,
    EVENT_MASTER_LOG_START = 8,
    EVENT_MASTER_LOG_EXIT = 9,
    EVENT_SLAVE_UVC_START = 10,
    EVENT_MASTER_UVC_START = 12,
    EVENT_MASTER_VIDEO_START = 16,
};

const std::vector<MediaStreamType> kAudioStreams = {0x4070000, 0x4080000, 0x4090000, 0x40a0000, 0x41c0000, 0x41d0000};
const std::vector<MediaStreamType> kVideoStreams = {
    0x4010000, 0x4020000, 0x4030000, 0x4040000, 0x4050000, 0x4060000, 0x40b0000, 0x40c0000, 0x40d0000,
    0x40e0000, 0x40f0000, 0x4120000, 0x4130000, 0x4140000, 0x4150000, 0x4160000, 0x4170000, 0x4190000,
    0x4180000, 0x41a0000, 0x41b0000, 0x41e0000, 0x41f0000, 0x4200000};
const std::vector<MediaStreamType> kMediaProcessStreams = {
    0x4010000, 0x4020000, 0x4030000, 0x4040000, 0x4240000, 0x4230000, 0x4050000, 0x4070000, 0x4080000,
    0x4090000, 0x40a0000, 0x40b0000, 0x40c0000, 0x40d0000, 0x40e0000, 0x4110000, 0x4120000, 0x4130000,
    0x4140000, 0x4160000, 0x41d0000, 0x41f0000, 0x4060000};

typedef std::map<unsigned, int> StreamCollection; /* stream id -> stream type */

/* Stream ids collected by an exit and not yet destroyed; server task only.
 * A stream is scheduled once, whatever further exits arrive meanwhile. The set
 * itself is never destroyed: the server task may still use it at exit. */
std::set<unsigned>& g_pendingDestroy = *new std::set<unsigned>;

void (*g_eventCallback)(ResourceImpl::EventType) = nullptr;
void (*g_inspectInitCallback)() = nullptr;
void (*g_inspectUnInitCallback)() = nullptr;
std::atomic<uint32_t> g_slavePid{kUnknownPid};
std::atomic<bool> g_needMonitor{true};

template <class Iface> Iface* GetInterface(uint32_t mediaId)
{
    return MediaInterface::InterfaceCast<Iface>(ZOriza::GetMedia(static_cast<int>(mediaId)));
}

UvcOutInterface* UvcOut() { return GetInterface<UvcOutInterface>(kUvcOutManagerId); }

/* Work that must run on the server task after a wait: a one-shot timer's
 * expiry hands it to the task. Without a timer it runs at once. */
struct DeferredWork {
    std::function<void()> work;
};

void RunDeferred(void* arg)
{
    auto* deferred = static_cast<DeferredWork*>(arg);
    SyncCallback callback;
    callback.SetCallback([deferred] { deferred->work(); });
    SyncCallbackStatus status = callback.Run();
    if (status != SYNC_CALLBACK_RAN) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "deferred work not run:%d!", static_cast<int>(status));
    }
    delete deferred;
}

void Defer(uint32_t waitMs, std::function<void()> work)
{
    auto* deferred = new (std::nothrow) DeferredWork{std::move(work)};
    if (deferred == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed!");
        return;
    }
    if (OsStartRelTimerSimple(waitMs, RunDeferred, deferred) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "start timer failed, run now!");
        deferred->work();
        delete deferred;
    }
}

void SendToSlave(uint32_t event, bool ownThread)
{
    SendAsyncEventToSlave(kServiceStateSync, &event, sizeof(event), ownThread);
}

void SendToMaster(uint32_t event, bool ownThread)
{
    SendAsyncEventToMaster(kServiceStateSync, &event, sizeof(event), ownThread);
}

}  // namespace

/* ---- SouthServerCrash: the services below the server ---- */

class SouthServerCrash {
public:
    static uint32_t OnAudioStart(TagMsgBlock& msg);
    static uint32_t OnVideoStart(TagMsgBlock& msg);
    static uint32_t OnOmLogStart(TagMsgBlock& msg);
    static uint32_t OnOmSshStart(TagMsgBlock& msg);
    static uint32_t OnOmDevmStart(TagMsgBlock& msg);
    static uint32_t OnOmInspectStart(TagMsgBlock& msg);
    static uint32_t OnOmConfigStart(TagMsgBlock& msg);
    static uint32_t OnMediaProcessStart(TagMsgBlock& msg);
    static uint32_t OnCpProcessStart(TagMsgBlock& msg);
    static uint32_t OnAudioExit(TagMsgBlock& msg);
    static uint32_t OnVideoExit(TagMsgBlock& msg);
    static uint32_t OnOmLogExit(TagMsgBlock& msg);
    static uint32_t OnOmSshExit(TagMsgBlock& msg);
    static uint32_t OnOmDevmExit(TagMsgBlock& msg);
    static uint32_t OnOmInspectExit(TagMsgBlock& msg);
    static uint32_t OnOmConfigExit(TagMsgBlock& msg);
    static uint32_t OnMediaProcessExit(TagMsgBlock& msg);
    static uint32_t OnCpProcessExit(TagMsgBlock& msg);

    static void OnNotifySouthernStart();
    static StreamCollection Collect(const std::vector<MediaStreamType>& types, const char* what);
    static void Notfiy(const StreamCollection& streams);
    static void DestroyStreams(const StreamCollection& streams);
    static void HandleSlaveCrash(const UvcOutSlaveInfo& info);
    static void ResetUvcStatus(bool value);
    static void* RepeatTryToInitMediaProcess(void* arg);
};

void SouthServerCrash::OnNotifySouthernStart()
{
    MediaJson json;
    json["southernStart"] = MediaJson(1);
    std::string text = json.ToStyledString();
    MediaSrvNotifySubscriber(MEDIA_SRV_EVENT_SERVICE_STATUS, text.c_str(), static_cast<unsigned>(text.size() + 1));
}

StreamCollection SouthServerCrash::Collect(const std::vector<MediaStreamType>& types, const char* what)
{
    StreamCollection streams;
    for (MediaStreamType type : types) {
        for (ZOrizaStream* stream : ZOrizaStream::GetStream(type)) {
            if (stream == nullptr) {
                continue;
            }
            unsigned id = stream->StreamId();
            if (g_pendingDestroy.insert(id).second) {
                streams[id] = stream->StreamType();
            }
        }
    }
    MEDIA_SRV_LOG(LEVEL_INFO, what, static_cast<int>(streams.size()));
    return streams;
}

void SouthServerCrash::Notfiy(const StreamCollection& streams)
{
    for (const auto& entry : streams) {
        MediaJson json;
        json["streamId"] = MediaJson(entry.first);
        json["status"] = MediaJson(1);
        json["streamType"] = MediaJson(entry.second);
        std::string text = json.ToStyledString();
        MediaSrvNotifySubscriber(MEDIA_SRV_EVENT_SERVICE_STATUS, text.c_str(), static_cast<unsigned>(text.size() + 1));
        MEDIA_SRV_LOG(LEVEL_INFO, "Notify process exit, stream id:%#x type:%s destroy!", entry.first,
                      PrintfStreamType(entry.second).c_str());
    }
}

void SouthServerCrash::DestroyStreams(const StreamCollection& streams)
{
    for (const auto& entry : streams) {
        g_pendingDestroy.erase(entry.first);
        MediaStreamStop(entry.first);
        (void)MediaFreeStream(entry.first);
        MEDIA_SRV_LOG(LEVEL_INFO, "stream id:%#x type:%s destroy!", entry.first, PrintfStreamType(entry.second).c_str());
    }
}

void SouthServerCrash::ResetUvcStatus(bool value)
{
    UvcOutInterface* uvc = UvcOut();
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "uvc interface is null!");
        return;
    }
    uvc->ResetStatus(value);
}

void SouthServerCrash::HandleSlaveCrash(const UvcOutSlaveInfo& info)
{
    if (info.value == 0) {
        return;
    }
    StreamCollection streams = Collect(kVideoStreams, "Video stream num:%d!");
    Notfiy(streams);
    DestroyStreams(streams);
    Defer(kSlaveCrashWaitMs, [] { OnNotifySouthernStart(); });
}

uint32_t SouthServerCrash::OnAudioStart(TagMsgBlock&)
{
    InitAudioServer();
    SpeakerManagerInterface* speaker = GetInterface<SpeakerManagerInterface>(kSpeakerManagerId);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "speaker interface is null!");
        return MEDIA_SRV_FAIL;
    }
    speaker->LoadAudio();
    UvcOutInterface* uvc = UvcOut();
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "uvc interface is null!");
        return MEDIA_SRV_FAIL;
    }
    uvc->AudioRestartNotify();
    OnNotifySouthernStart();
    MEDIA_SRV_LOG(LEVEL_INFO, "Audio process restart succeed!");
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnVideoStart(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Video process start!");
    InitVideoServer();
    ZOriza::BroadcastEvent(ZOriza::RESOURCE_EVENT);
    UvcOutInterface* uvc = UvcOut();
    if (uvc != nullptr && !uvc->IsMaster()) {
        Defer(kSlaveVideoWaitMs, [] {
            SendToMaster(EVENT_SLAVE_VIDEO_START, true);
            ResetUvcStatus(true);
            OnNotifySouthernStart();
        });
        return MEDIA_SRV_OK;
    }
    LayoutInterface* layout = MediaSrvLayoutInterface();
    if (layout == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Not found display device");
        return MEDIA_SRV_FAIL;
    }
    layout->RestoreDisplay();
    OnNotifySouthernStart();
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmLogStart(TagMsgBlock&)
{
    (void)MediaOmLogServerInit(kLogModule);
    SendToSlave(EVENT_MASTER_LOG_START, false);
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmSshStart(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om ssh process start!");
    if (g_eventCallback != nullptr) {
        g_eventCallback(EVENT_MASTER_SSH_START);
    }
    SendToSlave(EVENT_MASTER_SSH_START, false);
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmDevmStart(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om devm process start!");
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmInspectStart(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om inspect process start!");
    if (g_inspectInitCallback != nullptr) {
        g_inspectInitCallback();
    }
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmConfigStart(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om config process start!");
    MediaOmConfigServerInit();
    MediaConfigReWatchValue();
    return MEDIA_SRV_OK;
}

void* SouthServerCrash::RepeatTryToInitMediaProcess(void*)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName("tryInitMp");
    RtpManagerInterface* rtp = GetInterface<RtpManagerInterface>(kRtpManagerId);
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "rtpInterface is nullptr!");
        return nullptr;
    }
    for (int attempt = 0; attempt < kInitMpAttempts; attempt++) {
        if (rtp->InitializeMediaProcess() == 0) {
            OnNotifySouthernStart();
            MEDIA_SRV_LOG(LEVEL_INFO, "InitializeMediaProcess succeed");
            return nullptr;
        }
        (void)OsSleepMs(kInitMpRetryMs);
    }
    MEDIA_SRV_LOG(LEVEL_ERROR, "try to init MP %d time, all attempts failed", kInitMpAttempts);
    return nullptr;
}

uint32_t SouthServerCrash::OnMediaProcessStart(TagMsgBlock&)
{
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, RepeatTryToInitMediaProcess, nullptr);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "RepeatTryToInitMediaProcess error ret[%d]!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnCpProcessStart(TagMsgBlock&)
{
    T120ManagerInterface* t120 = GetInterface<T120ManagerInterface>(kT120ManagerId);
    if (t120 == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "OnCpProcessStart get t120 interface failed!");
        return MEDIA_SRV_FAIL;
    }
    return t120->Restart();
}

uint32_t SouthServerCrash::OnAudioExit(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Audio process exit!");
    StreamCollection streams = Collect(kAudioStreams, "Audio stream num:%d!");
    Defer(kAudioExitWaitMs, [streams] {
        Notfiy(streams);
        DestroyStreams(streams);
    });
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnVideoExit(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Video process exit!");
    StreamCollection streams = Collect(kVideoStreams, "Video stream num:%d!");
    Defer(kVideoExitWaitMs, [streams] {
        Notfiy(streams);
        DestroyStreams(streams);
        LayoutInterface* layout = MediaSrvLayoutInterface();
        if (layout == nullptr) {
            MEDIA_SRV_LOG(LEVEL_WARNING, "Not found display device");
            return;
        }
        layout->ReleaseDisplay();
    });
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnMediaProcessExit(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaProcess process exit!");
    StreamCollection streams = Collect(kMediaProcessStreams, "MediaProcess stream num:%u!");
    Notfiy(streams);
    DestroyStreams(streams);
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmLogExit(TagMsgBlock&)
{
    NuviOmLogClientUnInit();
    SendToSlave(EVENT_MASTER_LOG_EXIT, false);
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmConfigExit(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om config process exit!");
    (void)NuviOmConfigUnInit(kConfigModule);
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmSshExit(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om ssh process exit!");
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmDevmExit(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om devm process exit!");
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnOmInspectExit(TagMsgBlock&)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Om inspect process exit!");
    if (g_inspectUnInitCallback != nullptr) {
        g_inspectUnInitCallback();
    }
    return MEDIA_SRV_OK;
}

uint32_t SouthServerCrash::OnCpProcessExit(TagMsgBlock&) { return MEDIA_SRV_OK; }

/* ---- NorthServerCrash: the application above the server ---- */

class NorthServerCrash {
public:
    static uint32_t OnConfAppExit(TagMsgBlock& msg);
};

uint32_t NorthServerCrash::OnConfAppExit(TagMsgBlock& msg)
{
    std::string name(msg.sendProcName, strnlen(msg.sendProcName, sizeof(msg.sendProcName)));
    MEDIA_SRV_LOG(LEVEL_INFO, "%s exit!", name.c_str());
    if (msg.data != nullptr && msg.dataLen >= sizeof(uint32_t)) {
        uint32_t pid = 0;
        memcpy(&pid, msg.data, sizeof(pid));
        MediaResourceManager::GetInstance().DeregProcess(pid);
    } else {
        MediaResourceManager::GetInstance().DeregProcess(name);
    }
    MediaSetCallStatus(0);
    return MEDIA_SRV_OK;
}

/* ---- MasterServiceSync: master and slave chips ---- */

class MasterServiceSync {
public:
    static uint32_t OnSlaveVideoStart(TagMsgBlock& msg);
    static uint32_t OnMasterSshStart(TagMsgBlock& msg);
    static uint32_t OnMasterLogStart(TagMsgBlock& msg);
    static uint32_t OnMasterLogExit(TagMsgBlock& msg);
    static uint32_t OnMediaSlaveUvcStart(TagMsgBlock& msg);
    static uint32_t OnMediaMasterUvcStart(TagMsgBlock& msg);
    static uint32_t OnMasterVideoStart(TagMsgBlock& msg);
};

uint32_t MasterServiceSync::OnSlaveVideoStart(TagMsgBlock&)
{
    UvcOutInterface* uvc = UvcOut();
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "uvc interface is null!");
        return MEDIA_SRV_FAIL;
    }
    SouthServerCrash::HandleSlaveCrash(uvc->GetSlaveInfo());
    return MEDIA_SRV_OK;
}

uint32_t MasterServiceSync::OnMasterSshStart(TagMsgBlock&)
{
    if (g_eventCallback != nullptr) {
        g_eventCallback(EVENT_MASTER_SSH_START);
    }
    return MEDIA_SRV_OK;
}

uint32_t MasterServiceSync::OnMasterLogStart(TagMsgBlock&)
{
    (void)MediaOmLogServerInit(kLogModule);
    return MEDIA_SRV_OK;
}

uint32_t MasterServiceSync::OnMasterLogExit(TagMsgBlock&)
{
    NuviOmLogClientUnInit();
    return MEDIA_SRV_OK;
}

uint32_t MasterServiceSync::OnMediaSlaveUvcStart(TagMsgBlock& msg)
{
    UvcOutInterface* uvc = UvcOut();
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "uvc interface is null!");
        return MEDIA_SRV_FAIL;
    }
    UvcOutSlaveInfo info = uvc->GetSlaveInfo();
    uint32_t old = g_slavePid.load();
    if (old != kUnknownPid && old != msg.pid) {
        SouthServerCrash::HandleSlaveCrash(info);
    }
    if (old != msg.pid) {
        MEDIA_SRV_LOG(LEVEL_INFO, "slave pid update from %u to %u", old, msg.pid);
        g_slavePid.store(msg.pid);
    }
    return MEDIA_SRV_OK;
}

uint32_t MasterServiceSync::OnMediaMasterUvcStart(TagMsgBlock&)
{
    SendToMaster(EVENT_SLAVE_UVC_START, false);
    return MEDIA_SRV_OK;
}

uint32_t MasterServiceSync::OnMasterVideoStart(TagMsgBlock&)
{
    SouthServerCrash::ResetUvcStatus(false);
    return MEDIA_SRV_OK;
}

/* ---- the tables ---- */

namespace {

typedef uint32_t (*ServiceHandler)(TagMsgBlock& msg);

const std::unordered_map<std::string, ServiceHandler>& g_startTable =
    *new std::unordered_map<std::string, ServiceHandler>{
    {"AUDIO_MAIN", SouthServerCrash::OnAudioStart},
    {"VIDEO", SouthServerCrash::OnVideoStart},
    {"omlog", SouthServerCrash::OnOmLogStart},
    {"omssh", SouthServerCrash::OnOmSshStart},
    {"omdevm", SouthServerCrash::OnOmDevmStart},
    {"ominspect", SouthServerCrash::OnOmInspectStart},
    {"omconfig", SouthServerCrash::OnOmConfigStart},
    {"MediaProcess", SouthServerCrash::OnMediaProcessStart},
    {"CP_SERVICE", SouthServerCrash::OnCpProcessStart},
};

const std::unordered_map<std::string, ServiceHandler>& g_exitTable =
    *new std::unordered_map<std::string, ServiceHandler>{
    {"AUDIO_MAIN", SouthServerCrash::OnAudioExit},
    {"VIDEO", SouthServerCrash::OnVideoExit},
    {"omlog", SouthServerCrash::OnOmLogExit},
    {"omssh", SouthServerCrash::OnOmSshExit},
    {"omdevm", SouthServerCrash::OnOmDevmExit},
    {"ominspect", SouthServerCrash::OnOmInspectExit},
    {"omconfig", SouthServerCrash::OnOmConfigExit},
    {"MediaProcess", SouthServerCrash::OnMediaProcessExit},
    {"CP_SERVICE", SouthServerCrash::OnCpProcessExit},
    {"NuviUIConf", NorthServerCrash::OnConfAppExit},
};

const std::unordered_map<uint32_t, ServiceHandler>& g_syncTable = *new std::unordered_map<uint32_t, ServiceHandler>{
    {EVENT_SLAVE_VIDEO_START, MasterServiceSync::OnSlaveVideoStart},
    {EVENT_MASTER_SSH_START, MasterServiceSync::OnMasterSshStart},
    {EVENT_MASTER_LOG_START, MasterServiceSync::OnMasterLogStart},
    {EVENT_MASTER_LOG_EXIT, MasterServiceSync::OnMasterLogExit},
    {EVENT_SLAVE_UVC_START, MasterServiceSync::OnMediaSlaveUvcStart},
    {EVENT_MASTER_UVC_START, MasterServiceSync::OnMediaMasterUvcStart},
    {EVENT_MASTER_VIDEO_START, MasterServiceSync::OnMasterVideoStart},
};

/*
 * The service a start or exit event stands for. Services that run as
 * logical processes of this program send with the program's process name;
 * their main task carries the service's name.
 */
const ServiceHandler* FindService(const std::unordered_map<std::string, ServiceHandler>& table, const TagMsgBlock& msg)
{
    std::string proc(msg.sendProcName, strnlen(msg.sendProcName, sizeof(msg.sendProcName)));
    auto it = table.find(proc);
    if (it != table.end()) {
        return &it->second;
    }
    char host[OS_MSG_NAME_LEN] = {0};
    if (OsMsgGetProcName(host, sizeof(host)) == OS_MSG_OK && host[0] != '\0' &&
        strncmp(host, msg.sendProcName, OS_MSG_NAME_LEN) == 0) {
        std::string task(msg.sendTaskName, strnlen(msg.sendTaskName, sizeof(msg.sendTaskName)));
        it = table.find(task);
        if (it != table.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

/* ---- the OS monitor heartbeat ---- */

class MediaMonitor {
public:
    static void Register();
    static void* TaskThread(void* arg);
    static void SendTick();
};

void MediaMonitor::SendTick() { (void)OsMonitorProActivate(MEDIA_SRV_PROC_NAME); }

void* MediaMonitor::TaskThread(void*)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName("MonitorMediaControl");
    while (g_needMonitor.load()) {
        SendTick();
        (void)OsSleepMs(kMonitorTickMs);
    }
    return nullptr;
}

void MediaMonitor::Register()
{
    (void)OsMonitorProReg(MEDIA_SRV_PROC_NAME, kMonitorTimeoutMs);
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, TaskThread, nullptr);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "[OsPthreadCreate]reg Os monitor failed:%#x!", static_cast<unsigned>(ret));
        return;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "Reg os monitor suceed!");
}

}  // namespace

/* ---- ResourceImpl ---- */

uint32_t ResourceImpl::OnProcStartEvent(TagMsgBlock& msg)
{
    const ServiceHandler* handler = FindService(g_startTable, msg);
    return handler == nullptr ? MEDIA_SRV_FAIL : (*handler)(msg);
}

uint32_t ResourceImpl::OnProcExitEvent(TagMsgBlock& msg)
{
    const ServiceHandler* handler = FindService(g_exitTable, msg);
    return handler == nullptr ? MEDIA_SRV_FAIL : (*handler)(msg);
}

uint32_t ResourceImpl::OnProcSyncEvent(TagMsgBlock& msg)
{
    if (msg.dataLen != sizeof(EventType)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "wrong datalen!");
        return MEDIA_SRV_FAIL;
    }
    if (msg.data == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "data is null");
        return MEDIA_SRV_FAIL;
    }
    EventType event = 0;
    memcpy(&event, msg.data, sizeof(event));
    auto it = g_syncTable.find(event);
    if (it == g_syncTable.end()) {
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "OnProcSyncEvent %d!", static_cast<int>(event));
    return it->second(msg);
}

void ResourceImpl::Tick(uint32_t pid, std::string name)
{
    KeepAliveManager::ProcessInfo info{pid, std::move(name)};
    KeepAliveManager::GetInstance().Tick(info);
}

std::string ResourceImpl::PrintHeartbeat()
{
    return " processId   |       processName  |  countdown  | heartCnt \n" + KeepAliveManager::GetInstance().Print();
}

void ResourceImpl::RegSubsFunc(void (*callback)(EventType))
{
    g_eventCallback = callback;
    MEDIA_SRV_LOG(LEVEL_INFO, "Reg subs resource event func!");
}

void ResourceImpl::RegInitInspectFunc(void (*callback)())
{
    g_inspectInitCallback = callback;
    MEDIA_SRV_LOG(LEVEL_INFO, "Reg inspect reinit func!");
}

void ResourceImpl::RegUnInitInspectFunc(void (*callback)())
{
    g_inspectUnInitCallback = callback;
    MEDIA_SRV_LOG(LEVEL_INFO, "Reg inspect reinit func!");
}

void ResourceImpl::RegOsMonitor()
{
    MediaMonitor::Register();
    RegisterVideoExitCallback(ResourceImpl::OnVideoProxyExit);
}

/* Called by the init module on its own thread; the streams are reached on
 * the server task. */
void ResourceImpl::OnVideoProxyExit()
{
    MEDIA_SRV_LOG(LEVEL_INFO, "OnVideoProxyExit!");
    SyncCallback callback;
    callback.SetCallback([] {
        StreamCollection streams = SouthServerCrash::Collect(kVideoStreams, "Video stream num:%d!");
        SouthServerCrash::Notfiy(streams);
        SouthServerCrash::DestroyStreams(streams);
        LayoutInterface* layout = MediaSrvLayoutInterface();
        if (layout != nullptr) {
            layout->ReleaseDisplay();
        }
        UvcOutInterface* uvc = UvcOut();
        if (uvc != nullptr && uvc->IsMaster()) {
            SendToSlave(EVENT_MASTER_VIDEO_START, true);
        }
        Defer(kProxyExitWaitMs, [] {
            LayoutInterface* restored = MediaSrvLayoutInterface();
            if (restored != nullptr) {
                restored->RestoreDisplay();
            }
            SouthServerCrash::OnNotifySouthernStart();
        });
    });
    if (callback.Run() != SYNC_CALLBACK_RAN) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "video exit not handled!");
    }
}

size_t MediaSrvPendingDestroyCount() { return g_pendingDestroy.size(); }

/* ---- MediaResourceManager ---- */

MediaResourceManager& MediaResourceManager::GetInstance()
{
    static MediaResourceManager instance;
    return instance;
}

MediaResourceManager::MediaResource* MediaResourceManager::GetProcResource(uint32_t pid)
{
    for (MediaResource& entry : processes_) {
        if (entry.pid == pid) {
            return &entry;
        }
    }
    return nullptr;
}

MediaResourceManager::MediaResource* MediaResourceManager::GetProcResource(const std::string& name)
{
    for (MediaResource& entry : processes_) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

void MediaResourceManager::RegProcess(std::string name, uint32_t pid)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    processes_.push_back(MediaResource{pid, std::move(name), {}});
}

void MediaResourceManager::RegisterStream(uint32_t pid, uint32_t streamId)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    MediaResource* entry = GetProcResource(pid);
    if (entry == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "%d is not init!", static_cast<int>(pid));
        return;
    }
    entry->streams.push_back(streamId);
}

void MediaResourceManager::DeregisterStream(uint32_t pid, uint32_t streamId)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (MediaResource& entry : processes_) {
        if (entry.pid != pid) {
            continue;
        }
        std::vector<uint32_t>& streams = entry.streams;
        streams.erase(std::remove(streams.begin(), streams.end(), streamId), streams.end());
    }
}

void MediaResourceManager::ReleaseStream(uint32_t streamId)
{
    MEDIA_SRV_LOG(LEVEL_ERROR, "Release streamId:%#x!", streamId);
    SyncCallback stop;
    stop.SetCallback([streamId] { MediaStreamStop(streamId); });
    (void)stop.Run();
    SyncCallback free;
    free.SetCallback([streamId] { (void)MediaFreeStream(streamId); });
    (void)free.Run();
}

void MediaResourceManager::DeregProcess(std::string name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    MediaResource* entry = GetProcResource(name);
    if (entry == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "process:%s is not init!", name.c_str());
        return;
    }
    std::vector<uint32_t> streams;
    streams.swap(entry->streams);
    processes_.erase(processes_.begin() + (entry - processes_.data()));
    for (uint32_t id : streams) {
        ReleaseStream(id);
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "process:%s clean up resource!", name.c_str());
}

void MediaResourceManager::DeregProcess(uint32_t pid)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    MediaResource* entry = GetProcResource(pid);
    if (entry == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "pid:%u is not exists!", pid);
        return;
    }
    std::vector<uint32_t> streams;
    streams.swap(entry->streams);
    processes_.erase(processes_.begin() + (entry - processes_.data()));
    for (uint32_t id : streams) {
        ReleaseStream(id);
        MEDIA_SRV_LOG(LEVEL_INFO, "pid:%u crash, free stream:%#x!", pid, id);
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "pid:%u clean up resource!", pid);
}

std::vector<MediaResourceManager::MediaResource> MediaResourceManager::Snapshot()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return processes_;
}

/* ---- KeepAliveManager ---- */

std::unordered_map<uint32_t, KeepAliveManager::TickInfo> KeepAliveManager::m_tick;

KeepAliveManager& KeepAliveManager::GetInstance()
{
    static KeepAliveManager instance;
    return instance;
}

void KeepAliveManager::RegisterProcess(ProcessInfo& info)
{
    uint32_t oldPid = 0;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = names_.find(info.name);
        if (it != names_.end() && it->second != info.pid) {
            oldPid = it->second;
            changed = true;
            names_.erase(it);
        }
    }
    /* The release runs outside the keep-alive mutex. */
    if (changed) {
        MediaResourceManager::GetInstance().DeregProcess(oldPid);
        MEDIA_SRV_LOG(LEVEL_INFO, "Process[%s] pid change:%u->%u, release resource!", info.name.c_str(), oldPid,
                      info.pid);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        names_[info.name] = info.pid;
        m_tick[info.pid] = TickInfo{kKeepAliveCountdown, 0};
    }
    auto* copy = static_cast<uint32_t*>(malloc(sizeof(uint32_t)));
    if (copy == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "malloc failed!");
        return;
    }
    *copy = info.pid;
    UvcOutInterface* uvc = UvcOut();
    if (uvc == nullptr || !uvc->IsMaster()) {
        free(copy);
        return;
    }
    pthread_t thread;
    int ret = OsPthreadCreate(&thread, nullptr, ThreadHeartbeat, copy);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "[OsPthreadCreate]reg Os monitor failed:%#x!", static_cast<unsigned>(ret));
        free(copy);
        return;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "create pid[%u] ThreadHeartbeat succeed", info.pid);
}

void KeepAliveManager::DeregisterProcess(ProcessInfo& info)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        m_tick.erase(info.pid);
        names_.erase(info.name);
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "Process[%s:%u] dereg keepalive succeed!", info.name.c_str(), info.pid);
}

void KeepAliveManager::Tick(ProcessInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    TickInfo& tick = m_tick[info.pid];
    tick.countdown = kKeepAliveCountdown;
    tick.heartCnt++;
}

bool KeepAliveManager::GetTick(uint32_t pid, TickInfo& out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = m_tick.find(pid);
    if (it == m_tick.end()) {
        return false;
    }
    out = it->second;
    return true;
}

std::string KeepAliveManager::Print()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& entry : names_) {
        TickInfo tick{0, 0};
        auto it = m_tick.find(entry.second);
        if (it != m_tick.end()) {
            tick = it->second;
        }
        char line[kHeartLineMax];
        int n = snprintf(line, sizeof(line), "%8u %25s %8u %8u\n", entry.second, entry.first.c_str(), tick.countdown,
                         tick.heartCnt);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
            break;
        }
        text += line;
    }
    return text;
}

void* KeepAliveManager::ThreadHeartbeat(void* arg)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    if (arg == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "heart beat thread arg is null!");
        return nullptr;
    }
    uint32_t pid = *static_cast<uint32_t*>(arg);
    free(arg);
    (void)OsPthreadSetName("MediaControlHbTask");
    KeepAliveManager& self = GetInstance();
    std::unique_lock<std::mutex> lock(self.mutex_);
    for (;;) {
        auto it = m_tick.find(pid);
        if (it == m_tick.end() || it->second.countdown == 0) {
            break;
        }
        it->second.countdown--;
        lock.unlock();
        (void)OsSleepMs(kWatcherSleepMs);
        lock.lock();
    }
    lock.unlock();
    MediaResourceManager::GetInstance().DeregProcess(pid);
    MEDIA_SRV_LOG(LEVEL_INFO, "Process[%u] crash, clean resource succeed!", pid);
    return nullptr;
}

/* ---- the hooks of bring-up ---- */

void KeepAliveRegisterProcess(const std::string& name, uint32_t pid)
{
    KeepAliveManager::ProcessInfo info{pid, name};
    KeepAliveManager::GetInstance().RegisterProcess(info);
}

void KeepAliveDeregisterProcess(const std::string& name, uint32_t pid)
{
    KeepAliveManager::ProcessInfo info{pid, name};
    KeepAliveManager::GetInstance().DeregisterProcess(info);
}

void ResourceRegProcess(const std::string& name, uint32_t pid) { MediaResourceManager::GetInstance().RegProcess(name, pid); }
void ResourceDeregProcess(uint32_t pid) { MediaResourceManager::GetInstance().DeregProcess(pid); }
void ResourceRegisterStream(uint32_t pid, uint32_t streamId)
{
    MediaResourceManager::GetInstance().RegisterStream(pid, streamId);
}
void ResourceDeregisterStream(uint32_t pid, uint32_t streamId)
{
    MediaResourceManager::GetInstance().DeregisterStream(pid, streamId);
}
