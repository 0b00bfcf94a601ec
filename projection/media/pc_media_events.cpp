// Media events, monitors and screen snapshots. The media-control client calls
// MediaServiceEventCallback on its notification task with every server event;
// the callback sorts them by id and turns them into actions on the virtual
// devices, the mirror cast, the session and its notifications. The snapshot
// side keeps a LOCAL_DISPLAY stream and a shared-memory queue per screen and
// reads each snapshot on a short-lived thread.
#include "pc_media_events.h"

#include <string.h>

#include <cstdint>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "media_client_device.h"
#include "media_client_stream.h"
#include "os_lock.h"
#include "os_mem.h"
#include "os_queue.h"
#include "os_thread.h"
#include "pc_media_host.h"
#include "pc_lock_order.h"
#include "pc_log.h"
#include "pc_util.h"
#include "pc_media.h"
#include "pc_media_channel.h"
#include "pc_media_terminal.h"
#include "pc_media_vdev.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "secbnd.h"
#include "media_client.h"
#include "os_log.h"

// Expands at the call site, so __LINE__ gives the caller's line. The level comes first, then a
// printf-style format with its arguments.
#define EVT_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {

const u32 kMirrorIFrameRequest = 250;
const i64 kMirrorFirstFrameStatus = 5;
const i64 kUltrasoundScanEvent = 4;
const u32 kDefaultDeviceAudio = 1;
const u32 kAudioNameLen = 256;
const u32 kShmInfoLen = 2048;
// The two screen numbers double as indexes into snapshotStreamId and snapshotQueueId of the media
// block, so changing a value here also changes which slot is read.
const u32 kScreenPrimary = 0;
const u32 kScreenSecondary = 1;
const u32 kChoiceLiveThumbnail = 1;  // a snapshot stream exists for the screen
const u32 kChoiceDefaultPicture = 2;

// Video business events (36) and their data.
const i32 kVideoEventCapture = 2;
const i32 kVideoEventMoveState = 4;
// These values apply only to the data member of a kVideoEventCapture event. In a
// kVideoEventMoveState event the same member is a move state, which HandleVideoBusiness hands to
// PcHostSetMoveState without comparing it with these.
const i32 kCaptureReady = 0;
const i32 kCaptureStopShare = 1;
const i32 kCaptureLost = 2;
const i32 kCaptureError = 3;
const u32 kStopPlayMsg = 4;
const u32 kShareStatusStopped = 2;
const u32 kShareReasonCapture = 1;
const u32 kCaptureErrorStatus = 439;

// Device names are compared whole and case-sensitively with what the media side reports. A
// spelling that differs in one character raises no error: the device simply stops matching, and
// its events are ignored or treated as those of a foreign device.
const char kNameKeySpeaker[] = "NuviSpeakerphone(Key)";
const char kNameKeyDisplay[] = "NuviDisplay";
const char kNameAppSpeaker[] = "NuviSpeakerphone(App)";
const char kNameAppDisplay[] = "Pontivar 2ch";
const char kNameDovi[] = "NuviDovi";
const char kNamePontivar[] = "Pontivar";
const char kNameKeyMic[] = "PontivarKey";

// The monitor lock: monitor-list rebuilds and reads, snapshot-stream creation.
struct MonitorLock {
    MonitorLock() { (void)OsMutexInit(&mutex, nullptr); }
    OsMutex mutex;
};

OsMutex *GetMonitorLock()
{
    // A function-local static is built on first use, and the language makes that first call
    // thread-safe. MonitorLock has no destructor that destroys the mutex, so a thread still
    // running at shutdown does not find it torn down.
    static MonitorLock lock;
    return &lock.mutex;
}

// Holds the monitor lock for the life of a scope, so every return path releases it. Keep the scope
// short and send notifications after it ends, as OnMonitorChange does.
class MonitorGuard {
public:
    MonitorGuard()
    {
        // The lock-order record is made before the wait for the mutex and withdrawn after the
        // unlock, so it covers the whole time the lock is wanted or held.
        PcLockTake(PC_LOCK_MEDIA_MONITOR, GetMonitorLock());
        (void)OsMutexLock(GetMonitorLock());
    }
    ~MonitorGuard()
    {
        (void)OsMutexUnLock(GetMonitorLock());
        PcLockGive(PC_LOCK_MEDIA_MONITOR, GetMonitorLock());
    }
    // A copied guard would unlock the mutex a second time when it is destroyed, hence no copies.
    MonitorGuard(const MonitorGuard &) = delete;
    MonitorGuard &operator=(const MonitorGuard &) = delete;
};

// Touched only by the event callback (the notification task).
std::string g_lastAudioDevice;

// Parses a NUL-terminated text, which must not be null because strlen reads it. Only an object is
// accepted as root: the handlers look members up by name, and JsonCpp does not allow that on an
// array or a plain value. The parser's error text is dropped, so callers log their own message.
bool ParseStrict(const char *text, Json::Value *root)
{
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text, text + strlen(text), root, &errors) && root->isObject();
}

bool GetInt(const Json::Value &root, const char *name, i32 *out)
{
    // The lookup goes through a const reference, so a missing member yields a null value and is
    // not added to root. ParseMediaDeviceNotifyInfo relies on this when it calls isMember after a
    // failed read. On false, *out keeps its earlier value.
    const Json::Value &v = root[name];
    if (!v.isInt()) {
        return false;
    }
    *out = v.asInt();
    return true;
}

bool GetUInt(const Json::Value &root, const char *name, u32 *out)
{
    // A negative number or one above the 32-bit range fails here and does not wrap, so a deviceId
    // of -1 is refused and *out stays as it was.
    const Json::Value &v = root[name];
    if (!v.isUInt()) {
        return false;
    }
    *out = v.asUInt();
    return true;
}

// A number member (integral), as the server's texts carry them.
bool GetNumber(const Json::Value &root, const char *name, i64 *out)
{
    // More lenient than GetInt and GetUInt: a number that is not a whole 64-bit integer goes
    // through double and loses its fraction, so 5.7 is read as 5. Text such as "5" in quotes is
    // still refused.
    const Json::Value &v = root[name];
    if (!v.isNumeric()) {
        return false;
    }
    *out = v.isInt64() ? v.asInt64() : static_cast<i64>(v.asDouble());
    return true;
}

// ---- device events (10, 11) ----

ProjectionVDevicesEvent *DeviceEvents()
{
    return ProjectionVDevManager::GetInst()->GetDevicesEventHander();
}

void OnCameraPlugin(const MediaDeviceNotifyInfo &info)
{
    // Runs for PORT_RESOLUTION and not for the plug event, because opening the camera needs the
    // width, height and frame rate from the format member.
    EVT_LOG(PC_LOG_INFO, "<DOVI++> CAMERA isPlugin 1 to Enable");
    DeviceEvents()->OnCameraOpened(info.width, info.height, static_cast<u32>(info.frameRate));
}

void OnCameraUnplug(const MediaDeviceNotifyInfo &info)
{
    // Only status 0 closes the camera. A plug event with any other status is dropped here, since
    // opening is left to the resolution event and OnCameraPlugin.
    if (info.plugStatus != 0) {
        return;
    }
    EVT_LOG(PC_LOG_INFO, "CAMERA isPlugin 0 to Disable");
    DeviceEvents()->OnCameraClosed();
    ProjectionClientMediaBasic *dovi = nullptr;
    ProjectionClientGetDoviBlock(&dovi);
    if (dovi == nullptr) {
        EVT_LOG(PC_LOG_ERR, "[DOVI] doviBasic null");
    }
}

// The share's own sound device: its capture ending while the share's
// sound runs (the sound server gone) is the device gone, not the share; it
// is reported available again once it captures again.
void OnShareSoundDeviceUsage(const MediaDeviceNotifyInfo &info)
{
    // PcMediaNoteShareSoundCapture turns the current state into a change: negative is reported as
    // the device lost, positive as the device back, and 0 sends nothing. Repeated events with the
    // same state therefore need no filter here.
    const i32 change = PcMediaNoteShareSoundCapture(info.isUsed != 0);
    if (change < 0) {
        EVT_LOG(PC_LOG_WARN, "share sound device %s stopped capturing, the share goes on without sound",
                info.deviceName.c_str());
        (void)NotifyAudioDeviceStatus(0, info.deviceName.c_str());
    } else if (change > 0) {
        EVT_LOG(PC_LOG_INFO, "share sound device %s captures again", info.deviceName.c_str());
        (void)NotifyAudioDeviceStatus(1, info.deviceName.c_str());
    }
}

// Device type DEVICE_MIC: the DOVI speaker as local software sees it, and
// the share's own sound device.
void OnDOVISpeakerUsage(const MediaDeviceNotifyInfo &info)
{
    if (info.deviceName == kNamePontivar) {
        OnShareSoundDeviceUsage(info);
        return;
    }
    if (info.deviceName != kNameDovi) {
        return;
    }
    // Opening needs both isUsed and a non-zero plugStatus, while closing needs only isUsed 0. A
    // device in use but reported unplugged changes nothing.
    if (info.isUsed != 0) {
        if (info.plugStatus == 0) {
            return;
        }
        EVT_LOG(PC_LOG_INFO, "<DOVI++> SPEAKER[%s] isUsed 1 to Enable", info.deviceName.c_str());
        DeviceEvents()->OnSpeakerOpened();
    } else {
        EVT_LOG(PC_LOG_INFO, "<DOVI++> SPEAKER[%s] isUsed 0 to Disable", info.deviceName.c_str());
        DeviceEvents()->OnSpeakerClosed();
    }
}

// Device type DEVICE_SPEAKER: the DOVI microphone, or the product's own device.
void OnDOVIMicUsage(const MediaDeviceNotifyInfo &info)
{
    if (info.deviceName == kNameDovi) {
        if (info.isUsed != 0) {
            if (info.plugStatus == 0) {
                return;
            }
            EVT_LOG(PC_LOG_INFO, "MIC isPlugin 1 to Enable");
            DeviceEvents()->OnMicrophoneOpened();
        } else {
            EVT_LOG(PC_LOG_INFO, "MIC isPlugin 0 to Disable");
            DeviceEvents()->OnMicrophoneClosed();
        }
    } else if (info.deviceName == kNamePontivar) {
        // The state stored here is kept by the same manager that ProjectionClientCapSwitchAudioDev
        // asks before it switches the sound device off.
        EVT_LOG(PC_LOG_INFO, "Pontivar isUsed[%u]", info.isUsed);
        ProjectionAudioDeviceStateManager::GetInst()->SetAudioSpeakerState(info.isUsed != 0);
    }
}

PontivarScreenCaptureInfo CaptureInfoOf(const MonitorInfo &m, const ProjectionClientMediaBasic *block)
{
    // The value-initialised record leaves no field unset, which matters because ChangedSinceLogged
    // later compares such records byte by byte.
    PontivarScreenCaptureInfo info{};
    info.linkState = static_cast<u32>(m.linkState);
    info.x = m.x;
    info.y = m.y;
    info.width = static_cast<u32>(m.width);
    info.height = static_cast<u32>(m.height);
    info.screenType = m.primary ? kScreenPrimary : kScreenSecondary;
    // The screen type just chosen is the index of the stream slot. Without a media block, or with
    // an invalid id in the slot, the screen is offered with the default picture and not a live
    // thumbnail. The load is atomic because the slot can be rewritten while others read it.
    u32 stream =
        block != nullptr ? __atomic_load_n(&block->snapshotStreamId[info.screenType], __ATOMIC_RELAXED) : PC_MEDIA_INVALID_ID;
    info.screenTypeChoice = stream != PC_MEDIA_INVALID_ID ? kChoiceLiveThumbnail : kChoiceDefaultPicture;
    return info;
}

void LogCaptureInfo(const PontivarScreenCaptureInfo &i, bool withId, u32 deviceId)
{
    if (withId) {
        EVT_LOG(PC_LOG_INFO, "ProjectionClientCapGetScreenInfo deviceId %#x info %d %d %d %d %d %d %d", deviceId,
                static_cast<i32>(i.linkState), static_cast<i32>(i.x), static_cast<i32>(i.y),
                static_cast<i32>(i.width), static_cast<i32>(i.height), static_cast<i32>(i.screenType),
                static_cast<i32>(i.screenTypeChoice));
    } else {
        EVT_LOG(PC_LOG_INFO, "ProjectionClientCapGetScreenInfo info %d %d %d %d %d %d %d", static_cast<i32>(i.linkState),
                static_cast<i32>(i.x), static_cast<i32>(i.y), static_cast<i32>(i.width), static_cast<i32>(i.height),
                static_cast<i32>(i.screenType), static_cast<i32>(i.screenTypeChoice));
    }
}

// Under the monitor lock.
bool FindCaptureInfo(u32 deviceId, PontivarScreenCaptureInfo *out)
{
    // The list is searched by the full device id, and *out is written only on a match. The caller
    // must hold the monitor lock for the whole loop, because a rebuild in OnMonitorChange would
    // change the list being walked.
    const ProjectionClientMediaBasic *block = PcMediaBlock();
    for (const MonitorInfo &m : ProjectionClientMonitor::GetInstance()->GetAllMonitors()) {
        if (m.deviceId == deviceId) {
            *out = CaptureInfoOf(m, block);
            LogCaptureInfo(*out, true, deviceId);
            return true;
        }
    }
    EVT_LOG(PC_LOG_ERR, "can not find deviceId %#x", deviceId);
    return false;
}

void OnMonitorChange(const MediaDeviceNotifyInfo &info)
{
    PontivarScreenCaptureInfo capture{};
    bool known;
    {
        // Rebuild and lookup share one guard, so the record comes from the list just rebuilt. The
        // notification waits until the guard is gone, so a receiver that asks for the screen list
        // does not meet a lock held here. A device absent from the rebuilt list produces no
        // notification.
        MonitorGuard guard;
        ProjectionClientMonitor::GetInstance()->UpdateMonitorInfo();
        known = FindCaptureInfo(info.deviceId, &capture);
    }
    if (known) {
        (void)ProjectionClientNotifyScreenStateChange(&capture);
    }
}

using DeviceHandler = void (*)(const MediaDeviceNotifyInfo &);

// Built when the library loads, never changed.
const std::map<u32, DeviceHandler> kPlugTable = {
    {PC_MEDIA_DEV_MONITOR, OnMonitorChange},
    {PC_VDEV_TYPE_MIC, OnDOVISpeakerUsage},
    {PC_VDEV_TYPE_SPEAKER, OnDOVIMicUsage},
    {PC_MEDIA_DEV_CAMERA, OnCameraUnplug},
};
// Monitors react to both events in the same way, but a camera is closed through kPlugTable and
// opened through this table. The sound devices have no entry here, so a resolution event for them
// ends in the warning of DispatchDeviceEvent.
const std::map<u32, DeviceHandler> kResolutionTable = {
    {PC_MEDIA_DEV_MONITOR, OnMonitorChange},
    {PC_MEDIA_DEV_CAMERA, OnCameraPlugin},
};

void DispatchDeviceEvent(const std::map<u32, DeviceHandler> &table, const MediaDeviceNotifyInfo &info)
{
    // The key is the device type, which is the device id without its low 16 bits, so one entry
    // serves every device of a type. The handlers run synchronously on the calling thread.
    auto it = table.find(info.deviceType);
    if (it == table.end()) {
        EVT_LOG(PC_LOG_WARN, "device type %#x is not support", info.deviceType);
        return;
    }
    it->second(info);
}

void HandlePlugState(const char *text)
{
    MediaDeviceNotifyInfo info;
    if (!ParseMediaDeviceNotifyInfo(text, &info)) {
        EVT_LOG(PC_LOG_ERR, "parse devInfo failed, %s", text);
        return;
    }
    EVT_LOG(PC_LOG_INFO, "recieve PLUG_STATE, eventData: %s, deviceName: %s", text, info.deviceName.c_str());
    DispatchDeviceEvent(kPlugTable, info);
}

void HandleResolution(const char *text)
{
    EVT_LOG(PC_LOG_INFO, "recieve NUVI_MEDIA_EVT_PORT_RESOLUTION, eventData: %s", text);
    MediaDeviceNotifyInfo info;
    (void)ParseMediaDeviceNotifyInfo(text, &info);
    DispatchDeviceEvent(kResolutionTable, info);
}

// ---- stream, service and business events ----

void HandleStreamRunStatus(const char *text)
{
    EVT_LOG(PC_LOG_INFO, "recieve NUVI_MEDIA_EVT_STREAM_RUN_STATUS, eventData: %s", text);
    Json::Value root;
    if (!ParseStrict(text, &root)) {
        EVT_LOG(PC_LOG_ERR, "cJSON_Parse Null ptr.");
        return;
    }
    i64 streamId = 0;
    if (!GetNumber(root, "streamId", &streamId)) {
        EVT_LOG(PC_LOG_ERR, "get streamId failed!");
        return;
    }
    // The mirror block is checked before GetStreamId is asked for the mirror's video stream.
    // Events of other streams are normal here: they are logged and dropped before their status is
    // read.
    if (PcMirrorBlock() == nullptr) {
        EVT_LOG(PC_LOG_ERR, "[MIRROR] GetZirMirrorBlock null");
        return;
    }
    u32 mirrorStream = static_cast<u32>(GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
    if (static_cast<u32>(streamId) != mirrorStream) {
        EVT_LOG(PC_LOG_INFO, "vidChannelParams streamId = 0x%x item = 0x%x", mirrorStream,
                static_cast<u32>(streamId));
        return;
    }
    i64 status = 0;
    if (!GetNumber(root, "status", &status)) {
        EVT_LOG(PC_LOG_ERR, "<WIRELESS/WIRED> streamId get failed!!!\n");
        return;
    }
    // Only this status value counts as the first decoded frame. Any other status of the mirror
    // stream is accepted without action.
    if (status == kMirrorFirstFrameStatus) {
        (void)NotifyDecodeFirstFrame();
    }
}

void HandleEncoderStatus(const char *text)
{
    // An encoder that stays overloaded reports at every check.
    OS_LOG_EVERY(EVT_LOG, OS_LOG_STEADY_PERIOD_MS, PC_LOG_INFO, "recieve NUVI_MEDIA_EVT_ENCODER_STATUS, eventData: %s",
                 text);
    Json::Value root;
    i64 streamId = 0;
    i64 status = 0;
    if (!ParseStrict(text, &root) || !GetNumber(root, "streamId", &streamId) ||
        !GetNumber(root, "encStatus", &status)) {
        EVT_LOG(PC_LOG_ERR, "encoder status without streamId or encStatus");
        return;
    }
    // Both numbers were read as 64-bit values, and the casts below would silently wrap them: a
    // streamId of 4294967297 would become 1 and charge the status to another stream. The check has
    // to stay ahead of the casts.
    if (streamId < 0 || streamId > static_cast<i64>(UINT32_MAX) || status < INT32_MIN || status > INT32_MAX) {
        EVT_LOG(PC_LOG_ERR, "encoder status out of range");
        return;
    }
    PcMediaNoteEncoderStatus(static_cast<u32>(streamId), static_cast<i32>(status));
}

void HandleServiceStatus(const char *text)
{
    Json::Value root;
    if (!ParseStrict(text, &root)) {
        EVT_LOG(PC_LOG_ERR, "HandleMediaServiceStatusNotifyCB cJSON_Parse Null ptr.");
        return;
    }
    if (!root["southernStart"].isNumeric() || !root["module"].isNumeric()) {
        EVT_LOG(PC_LOG_ERR, "HandleMediaServiceStatusNotifyCB, get start&module failed!");
    }
}

void HandleUltrasoundScan(const char *text)
{
    Json::Value root;
    if (!ParseStrict(text, &root)) {
        EVT_LOG(PC_LOG_ERR, "HandleMediaUltrasoundScanNotifyCB cJSON_Parse Null ptr.");
        return;
    }
    i64 event = 0;
    if (!GetNumber(root, "event", &event)) {
        EVT_LOG(PC_LOG_ERR, "HandleMediaUltrasoundScanNotifyCB, get event id failed!");
        return;
    }
    // AUDIO_BUSINESS texts carry an event number of their own. Any other value stops here, before
    // projectionCode is looked at, and no result is sent.
    if (event != kUltrasoundScanEvent) {
        EVT_LOG(PC_LOG_ERR, "HandleMediaUltrasoundScanNotifyCB, wrong event id!");
        return;
    }
    const Json::Value &code = root["projectionCode"];
    if (!code.isString()) {
        EVT_LOG(PC_LOG_ERR, "HandleMediaUltrasoundScanNotifyCB, get projection code failed!");
        return;
    }
    PontivarUltrasoundScanResult result;
    (void)memset_s(&result, sizeof(result), 0, sizeof(result));
    const std::string value = code.asString();
    // A code that does not fit the fixed field is not cut short: the field is wiped and status 1
    // marks the scan as failed. The result is still sent, so the receiver hears of the failed scan
    // too. An empty code ends the same way through the check below, whereas a missing or non-text
    // code returns earlier without a result.
    if (strcpy_s(result.projectionCode, sizeof(result.projectionCode), value.c_str()) != 0) {
        EVT_LOG(PC_LOG_ERR, "HandleMediaUltrasoundScanNotifyCB, projection code failed! string: %s", value.c_str());
        (void)memset_s(result.projectionCode, sizeof(result.projectionCode), 0, sizeof(result.projectionCode));
        result.status = 1;
    }
    if (result.projectionCode[0] == '\0') {
        result.status = 1;
    }
    (void)NotifyUltrasoundScanResult(&result);
}

void ForwardToKeyApp(const char *text)
{
    // The key app reads a 1024-byte body: the text, cut to fit with its NUL.
    char body[PC_KEYAPP_MEDIA_EVENT_LEN];
    (void)memset_s(body, sizeof(body), 0, sizeof(body));
    // The limit is one byte less than the body, and the body was zeroed first, so the byte after
    // the copied text is a NUL. The whole fixed-size body is sent, whatever the length of the
    // text.
    size_t length = strnlen(text, sizeof(body) - 1);
    (void)memcpy_s(body, sizeof(body), text, length);
    (void)ProjectionClientMsgSend(PC_KEYAPP_MEDIA_EVENT_MSG, 0, 0, 0, 0, body, sizeof(body), PC_TASK_PROCESS, 0,
                                  PC_TASK_KEYAPP, 0, PC_MSG_RESERVED, 0, 1);
}

bool IsProductAudioName(const std::string &name)
{
    // Which pair of names counts as the product's own depends on HID support, so the same device
    // name can be a product device in one mode and a foreign one in the other.
    if (IsSupportHid()) {
        return name == kNameKeySpeaker || name == kNameKeyDisplay;
    }
    return name == kNameAppSpeaker || name == kNameAppDisplay;
}

void HandleDefaultDeviceChange(const char *text)
{
    Json::Value root;
    if (!ParseStrict(text, &root)) {
        EVT_LOG(PC_LOG_ERR, "parse json failed, %s", text);
        return;
    }
    u32 type = 0;
    u32 deviceId = 0;
    if (!GetUInt(root, "type", &type) || !GetUInt(root, "deviceId", &deviceId)) {
        EVT_LOG(PC_LOG_ERR, "parse member failed");
        return;
    }
    if (type != kDefaultDeviceAudio) {
        return;
    }
    char name[kAudioNameLen] = {0};
    (void)GetDeviceNameByDeviceId(deviceId, name, sizeof(name));
    const std::string current(name);
    EVT_LOG(PC_LOG_INFO, "get device of dev %#x is %s, nameBeforeChange %s", deviceId, current.c_str(),
            g_lastAudioDevice.c_str());
    // Compares the new default device with the remembered one. From a foreign device to
    // "NuviDisplay" in HID mode, status 1 goes out with the new name; the same event repeated
    // sends nothing. From there back to a foreign device, status 0 goes out with the old name. A
    // change between two product names sends only status 1 for the new one.
    const bool isProduct = IsProductAudioName(current);
    if (isProduct && current != g_lastAudioDevice) {
        (void)NotifyAudioDeviceStatus(1, current.c_str());
    } else if (!isProduct && IsProductAudioName(g_lastAudioDevice)) {
        if (IsSupportHid()) {
            // In HID mode the loss is reported only while the virtual speaker of the key can still
            // be found. When the lookup gives PC_VDEV_NONE, the notification is left out.
            u32 driver = GetSupportAudioVirtualDevice(PC_VDEV_TYPE_SPEAKER, kNameKeySpeaker);
            EVT_LOG(PC_LOG_INFO, "dovi driver devId %#x", driver);
            if (driver != PC_VDEV_NONE) {
                (void)NotifyAudioDeviceStatus(0, g_lastAudioDevice.c_str());
            }
        } else {
            (void)NotifyAudioDeviceStatus(0, g_lastAudioDevice.c_str());
        }
        EVT_LOG(PC_LOG_INFO, "AudioChange %s >> %s", g_lastAudioDevice.c_str(), current.c_str());
    }
    // Stored after the comparisons and the logs, which still need the old name. It is updated for
    // foreign devices too; otherwise a return to the same product device would look like no change
    // and send nothing.
    g_lastAudioDevice = current;
}

// Posts the stop as a message from the process task to itself, so the play is not stopped inside
// the media event callback. The message has no body.
void PostStopPlay()
{
    (void)ProjectionClientMsgSend(kStopPlayMsg, 0, 0, 0, 0, nullptr, 0, PC_TASK_PROCESS, 0, PC_TASK_PROCESS, 0,
                                  PC_MSG_RESERVED, 0, 1);
}

void HandleVideoBusiness(const char *text)
{
    EVT_LOG(PC_LOG_INFO, "recieve NUVI_MEDIA_EVT_VIDEO_NOTIFY, eventData: %s", text);
    Json::Value root;
    if (!ParseStrict(text, &root)) {
        EVT_LOG(PC_LOG_ERR, "parse json failed, %s", text);
        return;
    }
    i32 event = 0;
    i32 data = 0;
    if (!GetInt(root, "event", &event) || !GetInt(root, "data", &data)) {
        EVT_LOG(PC_LOG_ERR, "parse member failed");
        return;
    }
    if (event == kVideoEventMoveState) {
        (void)PcHostSetMoveState(static_cast<u32>(data));
        return;
    }
    if (event != kVideoEventCapture) {
        return;
    }
    // The session status is read once, before any stop is posted, so both decisions in a case rest
    // on the same value.
    const u32 status = GetZirStatus();
    switch (data) {
        case kCaptureReady:
            (void)NotifyVideoCaptureReady(1);
            break;
        case kCaptureStopShare:
            // The two conditions are separate on purpose of the states: while sending, the play is
            // stopped and the share reported as stopped; in the connected state neither happens;
            // in any other state only the report goes out.
            if (status == PC_STATUS_SEND) {
                PostStopPlay();
            }
            if (status != PC_STATUS_CONNECT) {
                (void)ProjectionClientNotifyShareStatus(kShareStatusStopped, kShareReasonCapture);
            }
            break;
        case kCaptureLost:
            // Unlike kCaptureStopShare, a lost capture matters only while sending. It then stops
            // the play and withdraws the ready state with 0, the counterpart of the 1 sent for
            // kCaptureReady.
            if (status == PC_STATUS_SEND) {
                PostStopPlay();
                (void)NotifyVideoCaptureReady(0);
            }
            break;
        case kCaptureError:
            (void)ProjectionClientNotifyErrorStatus(kCaptureErrorStatus);
            break;
        default:
            break;
    }
}

// ---- snapshots ----

struct SnapWaitArgs {
    u32 queueId;
    // The screen number as the caller of ProjectionClientCapSnapshotScreen gave it, so the result
    // is reported under the number that was asked for.
    u32 screen;
};

u32 ReadWord(const u8 *bytes, u32 offset)
{
    // Copying the bytes avoids a misaligned read, and the word is taken in the machine's own byte
    // order. There is no bounds check here: ReportSnapshot checks the length against the header
    // before it calls.
    u32 value = 0;
    (void)memcpy_s(&value, sizeof(value), bytes + offset, sizeof(value));
    return value;
}

void ReportSnapshot(u32 screen, const OsShmBuffer *buffer)
{
    const u32 length = buffer->dataLen;
    // This check comes first for two reasons: the header words may be read only once it has
    // passed, and the later subtraction of the header length from length cannot wrap below zero. A
    // buffer 100 bytes longer than the header then accepts a dataLen of 100 and refuses 101.
    if (buffer->pData == nullptr || length < PC_SNAPSHOT_HEADER_LEN) {
        EVT_LOG(PC_LOG_ERR, "buffer len %u is shorter than %u", length, PC_SNAPSHOT_HEADER_LEN);
        return;
    }
    const u8 *bytes = buffer->pData;
    PontivarSnapshotData record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    record.width = ReadWord(bytes, 4);
    record.height = ReadWord(bytes, 8);
    record.format = ReadWord(bytes, 20);
    record.dataLen = ReadWord(bytes, 32);
    // The header's length must lie within the buffer the pixels came in.
    if (record.dataLen > length - PC_SNAPSHOT_HEADER_LEN) {
        EVT_LOG(PC_LOG_ERR, "buffer len %u is shorter than %u", length, record.dataLen + PC_SNAPSHOT_HEADER_LEN);
        return;
    }
    // The pixels are not copied: data points into the shared-memory buffer, which WaitSnapThread
    // gives back as soon as this method returns. A receiver that needs them longer must copy them
    // during the notification. The size passed along is that of the record, not of the pixels.
    record.data = bytes + PC_SNAPSHOT_HEADER_LEN;
    (void)NotifySnapshotResult(screen, &record, sizeof(record));
}

void *WaitSnapThread(void *arg)
{
    (void)OsPthreadSetName("WaitSnap");
    // The thread owns arg from its start. It takes a copy and frees the block at once, so none of
    // the later returns has to care about it.
    SnapWaitArgs args = *static_cast<SnapWaitArgs *>(arg);
    OSMemTypeFreeMon(arg, 0, 0, __LINE__, __FILE__);
    // Sleeps before each read, since the picture is written by another party after the command.
    // The wait lasts about PC_SNAPSHOT_TRIES times PC_SNAPSHOT_TRY_MS at most, and each pass asks
    // for one buffer without changing the queue.
    for (u32 attempt = 1; attempt <= PC_SNAPSHOT_TRIES; ++attempt) {
        (void)OsSleepMs(PC_SNAPSHOT_TRY_MS);
        OsShmBuffer *buffer = nullptr;
        u32 read = OsShmAdvancedReadBulkQueue(args.queueId, 0, &buffer, 1);
        EVT_LOG(PC_LOG_INFO, "try time: %d, readLen: %u", static_cast<int>(attempt), read);
        if (read == 1 && buffer != nullptr) {
            EVT_LOG(PC_LOG_INFO, "receive snapshot, datalen %u, queueId %#x", buffer->dataLen, args.queueId);
            ReportSnapshot(args.screen, buffer);
            (void)OsShmAdvancedMemFreeBuffer(buffer);
            return nullptr;
        }
        // One buffer was asked for, so a value above 1 cannot be a count and ends the wait. A read
        // of 0 means nothing has arrived yet and leads to the next try.
        if (read > 1) {
            return nullptr;
        }
    }
    EVT_LOG(PC_LOG_WARN, "snapshot timeout, try too many times to read buffer.");
    return nullptr;
}

// Builds the control text for the screen's stream. The queue id in it tells the stream where to
// deliver the picture, so it must be the queue that WaitSnapThread reads.
std::string SnapshotCommand(u32 queueId, i32 width, u32 height, i32 format)
{
    Json::Value cmd(Json::objectValue);
    cmd["cmd"] = "snapshot";
    cmd["snapshotQueueId"] = queueId;
    cmd["width"] = width;
    cmd["height"] = height;
    cmd["format"] = format;
    return JsonCompactText(cmd);
}

u32 CreateSnapshotQueue(u32 *queueId)
{
    OsShmQueAttr attr;
    (void)memset_s(&attr, sizeof(attr), 0, sizeof(attr));
    attr.sizeType = PC_SNAPSHOT_QUEUE_SIZE_CLASS;
    attr.buffNum = PC_SNAPSHOT_QUEUE_BUFFERS;
    u32 id = PC_MEDIA_INVALID_ID;
    i32 ret = OsShmAdvancedBuffCreateQueue(&attr, &id);
    if (ret != 0) {
        EVT_LOG(PC_LOG_ERR, "queue create error = %d", ret);
        return 1;
    }
    // The queue is created first because the init call needs its id. *queueId is written only when
    // both steps succeed, so after a failure the caller's slot keeps its former value.
    ret = OsShmAdvancedInitQueue(id, PC_SNAPSHOT_MODULE);
    if (ret != 0) {
        EVT_LOG(PC_LOG_ERR, "OsShmAdvancedInitQueue error = %d, shmQueueId id %#x", ret, id);
        return 1;
    }
    *queueId = id;
    return 0;
}

}  // namespace

// Fills *info from an event text and returns false only for a null argument or a text that is not
// a JSON object. Members that are missing or of the wrong type leave their fields untouched and do
// not fail the parse, so callers should pass a freshly constructed record.
bool ParseMediaDeviceNotifyInfo(const char *text, MediaDeviceNotifyInfo *info)
{
    Json::Value root;
    if (text == nullptr || info == nullptr || !ParseStrict(text, &root)) {
        return false;
    }
    const Json::Value &id = root["deviceId"];
    if (id.isUInt()) {
        info->deviceId = id.asUInt();
    } else if (!id.isNull()) {
        EVT_LOG(PC_LOG_WARN, "deviceId is not unsigned");
    }
    // The upper 16 bits of a device id are its type and the lower 16 tell devices of that type
    // apart: 0x01130002 gives type 0x01130000. The handler tables are keyed by this value.
    info->deviceType = info->deviceId & 0xFFFF0000u;
    // An absent plugStatus is accepted silently; the warning is only for one that is present with
    // the wrong type. The test works because GetInt does not add the missing member to root.
    if (!GetInt(root, "plugStatus", &info->plugStatus) && root.isMember("plugStatus")) {
        EVT_LOG(PC_LOG_WARN, "plugStatus is not int");
    }
    const Json::Value &name = root["deviceName"];
    if (name.isString()) {
        info->deviceName = name.asString();
    } else if (!name.isNull()) {
        EVT_LOG(PC_LOG_WARN, "deviceName is not text");
    }
    const Json::Value &format = root["format"];
    if (format.isObject()) {
        (void)GetInt(format, "fps", &info->frameRate);
        (void)GetInt(format, "width", &info->width);
        (void)GetInt(format, "height", &info->height);
    }
    if (!GetUInt(root, "isUsed", &info->isUsed) && root.isMember("isUsed")) {
        EVT_LOG(PC_LOG_WARN, "isUsed is not unsigned");
    }
    return true;
}

void MediaServiceEventCallback(NuvzOrizaEvent event, void *data)
{
    const char *text = static_cast<const char *>(data);
    // Every event needs a text, even STREAM_FIR, which does not read it. The handlers rely on this
    // check and use the pointer without testing it again.
    if (text == nullptr) {
        EVT_LOG(PC_LOG_ERR, "<DOVI++> eventData is null or dataLen is 0!");
        return;
    }
    switch (static_cast<u32>(event)) {
        case STREAM_FIR:
            EVT_LOG(PC_LOG_INFO, "request I frame");
            PcHostMirrorRequest(kMirrorIFrameRequest);
            break;
        case STREAM_RUN_STATUS:
            HandleStreamRunStatus(text);
            break;
        case PORT_PLUG_STATE:
            HandlePlugState(text);
            break;
        case PORT_RESOLUTION:
            HandleResolution(text);
            break;
        case SERVICE_STATUS:
            HandleServiceStatus(text);
            break;
        case ENCODER_STATUS:
            HandleEncoderStatus(text);
            break;
        case AUDIO_BUSINESS:
            HandleUltrasoundScan(text);
            break;
        case PC_MEDIA_EVT_KEYAPP:
            ForwardToKeyApp(text);
            break;
        case PC_MEDIA_EVT_DEFAULT_DEVICE:
            HandleDefaultDeviceChange(text);
            break;
        case VIDEO_BUSINESS:
            HandleVideoBusiness(text);
            break;
        default:
            break;
    }
}

void CreateSnapshotStreams(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        EVT_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    // The guard keeps the monitor list unchanged during the loop, including the calls that create
    // the streams.
    MonitorGuard guard;
    for (const MonitorInfo &m : ProjectionClientMonitor::GetInstance()->GetAllMonitors()) {
        u32 stream = PC_MEDIA_INVALID_ID;
        u32 ret = NuvzOrizaCreateStreamFromDeviceId(m.deviceId, PC_MEDIA_STREAM_LOCAL_DISPLAY, &stream);
        if (ret == 0) {
            // A failed creation leaves the slot as it was. The store is atomic because
            // ProjectionClientCapSnapshotScreen reads the slot without the monitor lock; relaxed
            // order is enough, as no other data is published through the id.
            __atomic_store_n(&block->snapshotStreamId[m.primary ? kScreenPrimary : kScreenSecondary], stream,
                             __ATOMIC_RELAXED);
        }
        EVT_LOG(PC_LOG_INFO, "create stream from devId %#x ret %d primary %#x secondary %#x", m.deviceId,
                static_cast<i32>(ret), __atomic_load_n(&block->snapshotStreamId[kScreenPrimary], __ATOMIC_RELAXED),
                __atomic_load_n(&block->snapshotStreamId[kScreenSecondary], __ATOMIC_RELAXED));
    }
}

u32 GetShmServerName(char *name, u32 size)
{
    if (name == nullptr || size == 0) {
        return 1;
    }
    // Cleared before the first step that can fail, so that with a valid buffer every failure
    // return leaves an empty name.
    name[0] = '\0';
    std::vector<char> buffer(kShmInfoLen, '\0');
    u32 ret = NuvzOrizaGetDevicesInfo(PC_MEDIA_DEV_TRANSFER, buffer.data(), kShmInfoLen);
    if (ret != 0) {
        EVT_LOG(PC_LOG_ERR, "get serverNameParam failed!");
        return 1;
    }
    // Ends the text within the buffer whatever the call wrote, since ParseStrict measures it with
    // strlen.
    buffer[kShmInfoLen - 1] = '\0';
    Json::Value root;
    if (!ParseStrict(buffer.data(), &root)) {
        EVT_LOG(PC_LOG_ERR, "parse json failed, %s %s", "typeName", buffer.data());
        return 1;
    }
    const Json::Value &typeName = root["typeName"];
    if (!typeName.isString() || typeName.asString().empty() ||
        strcpy_s(name, size, typeName.asString().c_str()) != 0) {
        name[0] = '\0';
        EVT_LOG(PC_LOG_ERR, "Get server name failed!");
        return 1;
    }
    return 0;
}

void InitSnapshotQueues(void)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        EVT_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    char server[PC_SHM_SERVER_NAME_LEN] = {0};
    // The order is fixed: the server name is needed to attach the queue client, and the queues are
    // created after that. Without a name nothing else is tried.
    if (GetShmServerName(server, sizeof(server)) != 0) {
        EVT_LOG(PC_LOG_ERR, "GetShmServerName failed!");
        return;
    }
    i32 ret = OsShmAdvancedQueueClientInit(server);
    EVT_LOG(PC_LOG_INFO, "OsShmAdvancedQueueClientInit %s ret = %d", server, ret);
    // The ids go straight into the media block as plain fields, which
    // ProjectionClientCapSnapshotScreen reads without a lock. The queues should therefore be set
    // up before the first snapshot is requested.
    if (CreateSnapshotQueue(&block->snapshotQueueId[kScreenPrimary]) != 0) {
        EVT_LOG(PC_LOG_ERR, "creat primary queue failed");
        return;
    }
    if (CreateSnapshotQueue(&block->snapshotQueueId[kScreenSecondary]) != 0) {
        EVT_LOG(PC_LOG_ERR, "creat secondary queue failed");
        return;
    }
    EVT_LOG(PC_LOG_INFO, "OsShmAdvancedBuffCreateQueue primary id %#x secondary id %#x",
            block->snapshotQueueId[kScreenPrimary], block->snapshotQueueId[kScreenSecondary]);
}

u32 ProjectionClientCapSnapshotScreen(i32 screenType, i32 format, i32 width, u32 height)
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        EVT_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    // Only the value 1 selects the secondary screen. Any other number, negative ones included,
    // uses the slots of the primary screen.
    const u32 screen = screenType == static_cast<i32>(kScreenSecondary) ? kScreenSecondary : kScreenPrimary;
    const u32 stream = __atomic_load_n(&block->snapshotStreamId[screen], __ATOMIC_RELAXED);
    const u32 queue = block->snapshotQueueId[screen];
    // The queue is activated before the command goes out, so that it is ready when the stream
    // delivers the picture.
    i32 ret = OsShmAdvancedActivateQueue(queue, 1);
    if (ret != 0) {
        // No result can follow: the caller learns it here.
        EVT_LOG(PC_LOG_ERR, "queue active error = %d", ret);
        return 1;
    }
    const std::string cmd = SnapshotCommand(queue, width, height, format);
    // If the stream refuses the command, the caller learns it twice: through the return value and
    // through a result without data for the requested screen.
    u32 control = NuvzOrizaStreamControl(stream, cmd.c_str());
    if (control != 0) {
        EVT_LOG(PC_LOG_ERR, "stream %#x control failed! ret:%d", stream, static_cast<i32>(control));
        (void)NotifySnapshotResult(static_cast<u32>(screenType), nullptr, 0);
        return 1;
    }
    EVT_LOG(PC_LOG_INFO, "ProjectionClientCapSnapshotScreen %d %#x succ", screenType, stream);
    // The arguments live on the heap because this method returns while the thread may not have
    // read them yet. Once the thread has started, the block belongs to it and must not be touched
    // here; it is freed here only when the thread could not be started.
    SnapWaitArgs *args =
        static_cast<SnapWaitArgs *>(OsMemMallocSetCharMon(sizeof(SnapWaitArgs), 0, 0, 0, __LINE__, __FILE__));
    if (args == nullptr) {
        EVT_LOG(PC_LOG_ERR, "malloc failed");
        return 1;
    }
    args->queueId = queue;
    args->screen = static_cast<u32>(screenType);
    pthread_t thread;
    int started = OsPthreadCreate(&thread, nullptr, WaitSnapThread, args);
    if (started != 0) {
        EVT_LOG(PC_LOG_ERR, "Create waitSnapThread error!, ret %#x", static_cast<u32>(started));
        OSMemTypeFreeMon(args, 0, 0, __LINE__, __FILE__);
        return 0;
    }
    (void)OsPthreadDetach(thread);
    return 0;
}

namespace {

// The list is asked for several times a second while a share runs: an
// entry is logged when it differs from the one logged before in its place.
constexpr u32 kLoggedScreens = 8;
struct LoggedScreens {
    u32 count = 0;
    PontivarScreenCaptureInfo info[kLoggedScreens] = {};
};
LoggedScreens g_loggedScreens;  // guarded by the monitor lock (MonitorGuard)

bool ChangedSinceLogged(u32 n, const PontivarScreenCaptureInfo &info)
{
    if (n >= kLoggedScreens) {
        return true;
    }
    // An entry counts as changed when its place was not filled in the previous call or when its
    // bytes differ. With two screens logged, then one, then the same two again, the second is
    // logged again because count had dropped to 1. Places from kLoggedScreens on are not
    // remembered and are logged each time.
    const bool changed = n >= g_loggedScreens.count || memcmp(&g_loggedScreens.info[n], &info, sizeof(info)) != 0;
    g_loggedScreens.info[n] = info;
    return changed;
}

}  // namespace

u32 ProjectionClientCapGetScreenInfo(PontivarScreenCaptureInfo *list, u32 capacity)
{
    if (list == nullptr) {
        EVT_LOG(PC_LOG_ERR, "invalid param!");
        return 1;
    }
    // The number of screens is not returned, so all entries are cleared first and those beyond the
    // last monitor stay zeroed. The list must have room for capacity entries.
    for (u32 i = 0; i < capacity; ++i) {
        list[i] = PontivarScreenCaptureInfo{};
    }
    MonitorGuard guard;
    const ProjectionClientMediaBasic *block = PcMediaBlock();
    u32 n = 0;
    for (const MonitorInfo &m : ProjectionClientMonitor::GetInstance()->GetAllMonitors()) {
        // Monitors beyond capacity are left out without an error; the call still returns 0.
        if (n == capacity) {
            break;
        }
        list[n] = CaptureInfoOf(m, block);
        if (ChangedSinceLogged(n, list[n])) {
            LogCaptureInfo(list[n], false, 0);
        }
        ++n;
    }
    // Set after the loop, because ChangedSinceLogged compares against the count of the previous
    // call while the loop runs.
    g_loggedScreens.count = n;
    return 0;
}

u32 GetCaptureInfoByDeviceId(u32 deviceId, PontivarScreenCaptureInfo *info)
{
    if (info == nullptr) {
        return 1;
    }
    MonitorGuard guard;
    // Returns 1 for an unknown device and then leaves *info unwritten, so the caller must check
    // the result before using it.
    return FindCaptureInfo(deviceId, info) ? 0 : 1;
}

void ProjectionSetIsSupportHid(u32 flag)
{
    EVT_LOG(PC_LOG_INFO, "set isSupportHid %d", static_cast<i32>(flag));
    ProjectionClientMediaBasic *block = PcMediaBlock();
    if (block == nullptr) {
        EVT_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    // The flag is stored before the early return, so turning HID support off is recorded as well.
    // The device calls below follow only for a non-zero flag, with the disable last.
    block->isSupportHid = flag;
    if (flag == 0) {
        return;
    }
    u32 id = GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, kNameKeyMic);
    (void)SwitchVirtualDevice(id, true);
    (void)DisableVirtualDevice(id);
}

u32 ProjectionClientCapSwitchAudioDev(u32 on)
{
    // Switching on is always passed to the device, while switching off is passed on only if the
    // speaker is held to be on. A result of 1 thus means that an off request found nothing to
    // switch; the outcome of the switch itself is not returned.
    if (on != 0 || ProjectionAudioDeviceStateManager::GetInst()->IsAudioSpeakerOn()) {
        u32 id = GetSupportAudioVirtualDevice(PC_VDEV_TYPE_MIC, kNamePontivar);
        (void)SwitchVirtualDevice(id, on != 0);
        return 0;
    }
    EVT_LOG(PC_LOG_INFO, "Pontivar switch state[0], no need to switch[0].");
    return 1;
}
