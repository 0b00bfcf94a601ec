/*
 * Device listening and the observers that turn device reports into events.
 *
 * At bring-up MediaStreamListenDevice attaches the device observer to the
 * port-carrying device managers and the display, the microphone and speaker
 * observers to the audio managers and the UVC-out observer to its manager.
 * Each observer turns a report into one event for the subscribed clients
 * (MediaSrvNotifySubscriber): JSON objects as styled text with their NUL,
 * module texts passed through with their NUL, two fixed binary records.
 *
 * The observers keep no state but the layout event map, built once under
 * the run-time's guard; their operations run on the reporter's thread.
 * Listening and NotifyDeviceInitialized run on the server task.
 */
#include <string.h>

#include <unordered_map>

#include "media.h"
#include "media_device.h"
#include "media_init_module.h"
#include "media_json.h"
#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_impl_device";

namespace {

const unsigned kNone = 0xFFFFFFFFu;
const int kMutedDeviceOther = 6; /* "deviceId" of a mute report from the device observer */
const int kMutedDeviceMic = 4;
const int kMutedDeviceSpeaker = 5;
const unsigned kLayoutModeLR = 768;
const int kLRFullWidth = 3840;
const int kCapabilityUpdate = 3;

/* Managers the device observer watches for port reports, in listening order. */
const unsigned kPortMedia[] = {
    DEVICE_MUTEXC,       DEVICE_PRESENTATION_SOURCE, DEVICE_VIDEO_SOURCE, DEVICE_HDMI_IN,   DEVICE_TYPE_C,
    DEVICE_USB_IN,       DEVICE_OPS_IN,              DEVICE_WIRLESS_IN,   DEVICE_HDMI_OUT,  DEVICE_CAMERA,
    0x1840000u,          DEVICE_VIRTUAL_IN,          DEVICE_SCREEN_IN,    DEVICE_VIRTUAL_CAMERA_OUT,
};

/* Types whose plug reports reach the clients. */
const unsigned kPlugTypes[] = {
    DEVICE_CAMERA, DEVICE_HDMI_IN,   DEVICE_HDMI_OUT,  DEVICE_TYPE_C, DEVICE_OPS_IN, DEVICE_VIDEO_SOURCE,
    DEVICE_WIRLESS_IN, DEVICE_SCREEN_IN, DEVICE_USB_IN, DEVICE_VIRTUAL_CAMERA_OUT,
};

/* Types whose resolution reports reach the clients. */
const unsigned kResolutionTypes[] = {
    DEVICE_HDMI_IN, DEVICE_TYPE_C, DEVICE_OPS_IN, DEVICE_WIRLESS_IN, DEVICE_SCREEN_IN, DEVICE_USB_IN,
    DEVICE_VIRTUAL_CAMERA_OUT,
};

template <size_t N> bool IsOneOf(unsigned type, const unsigned (&types)[N])
{
    for (unsigned t : types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

MediaDeviceNotifyImpl g_deviceObserver;
UvacManagerNotifyImpl g_uvacObserver;
SpeakerNotifyImpl g_speakerObserver;
MicrophoneNotifyImpl g_micObserver;

/* Speaker play type to diagnose type; read-only after load.
 * Never destroyed: the server task may still use it at exit. */
const std::unordered_map<int32_t, NuvzOrizaDiagnoseType>& g_playTypeMap =
    *new std::unordered_map<int32_t, NuvzOrizaDiagnoseType>{
    {0, 4u}, /* the speaker test sound */
    {1, 1u},
};

/* Sends a text with its NUL. */
void NotifyText(NuvzOrizaEvent event, const std::string& text)
{
    MediaSrvNotifySubscriber(event, text.c_str(), static_cast<unsigned>(text.size() + 1));
}

/* Sends a JSON object as styled text; returns the text for the log. */
std::string NotifyJson(NuvzOrizaEvent event, const MediaJson& json)
{
    std::string text = json.ToStyledString();
    NotifyText(event, text);
    return text;
}

/* {"outputVol"|"inputVol": [{"volume": level}, ...]}; nothing for no levels. */
void NotifyLevels(NuvzOrizaEvent event, const char* member, const std::vector<int>& levels)
{
    if (levels.empty()) {
        return;
    }
    MediaJson json;
    MediaJson& list = json[member];
    for (int level : levels) {
        MediaJson item;
        item["volume"] = MediaJson(level);
        list.Append(item);
    }
    (void)NotifyJson(event, json);
}

void NotifyAudioPlugin(unsigned deviceId, PortInfo::LinkState plug, unsigned inUse, const std::string& name)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["plugStatus"] = MediaJson(static_cast<int>(plug));
    json["isUsed"] = MediaJson(inUse);
    json["deviceName"] = MediaJson(name);
    (void)NotifyJson(NUVI_MEDIA_EVT_PORT_PLUG_STATE, json);
}

void NotifyDefaultDevice(unsigned type, unsigned deviceId)
{
    MediaJson json;
    json["type"] = MediaJson(type);
    json["deviceId"] = MediaJson(deviceId);
    (void)NotifyJson(NUVI_MEDIA_EVT_DEVICE_DEFAULT_CHANGE, json);
}

void NotifyMuted(int deviceId, const MediaJson& state)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["state"] = state;
    (void)NotifyJson(NUVI_MEDIA_EVT_DEVICE_MUTED, json);
}

/* The media's device interface; logs when it has none. */
ZOrizaDevice* DeviceOf(ZOriza& media, const char* function)
{
    ZOrizaDevice* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(&media);
    if (device == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, function, kSrvSource, __LINE__,
                              "get MediaDevice failed, devType:%d", media.Type());
    }
    return device;
}

const std::unordered_map<int32_t, NuvzOrizaEvent>& LayoutEventMap()
{
    static const std::unordered_map<int32_t, NuvzOrizaEvent>& map = *new std::unordered_map<int32_t, NuvzOrizaEvent>{
        {0, NUVI_MEDIA_EVT_LAYOUT_CHANGE},
        {1, NUVI_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY},
        {2, NUVI_MEDIA_EVT_LAYOUT_VIEW_UPDATE},
        {3, NUVI_MEDIA_EVT_AVAILABLE_LAYOUT},
        {4, NUVI_MEDIA_EVT_PREVIEW},
        {5, NUVI_MEDIA_EVT_CONTENT_UPDATE},
        {6, static_cast<NuvzOrizaEvent>(28)},
        {7, NUVI_MEDIA_EVT_OPEN_APPLICATION},
        {8, NUVI_MEDIA_EVT_LAYOUT_FROZEN},
        {9, NUVI_MEDIA_EVT_CHECK_FILE_RESULT},
    };
    return map;
}

/* The device observer listens to the type's manager; logs an absent one. */
void MediaListenPort(unsigned type)
{
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(type));
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "media is null, mediaType:%#x", type);
        return;
    }
    g_deviceObserver.Listen(*media, MediaObserverInfo::ObserverInfo());
}

void MediaListenAudio()
{
    ZOriza* mic = ZOriza::GetMedia(DEVICE_MIC);
    if (mic != nullptr) {
        g_micObserver.Listen(*mic, MediaObserverInfo::ObserverInfo());
        MEDIA_SRV_LOG(LEVEL_INFO, "mic media listen succeed");
    }
    ZOriza* speaker = ZOriza::GetMedia(DEVICE_SPEAKER);
    if (speaker != nullptr) {
        g_speakerObserver.Listen(*speaker, MediaObserverInfo::ObserverInfo());
        MEDIA_SRV_LOG(LEVEL_INFO, "speaker media listen succeed");
    }
}

void MediaListenUvac()
{
    ZOriza* uvc = ZOriza::GetMedia(DEVICE_UVC_OUT);
    if (uvc != nullptr) {
        g_uvacObserver.Listen(*uvc, MediaObserverInfo::ObserverInfo());
        MEDIA_SRV_LOG(LEVEL_INFO, "uvac manager listen succeed");
    }
}

} // namespace

MediaDeviceNotifyImpl* MediaSrvDeviceObserver() { return &g_deviceObserver; }
UvacManagerNotifyImpl* MediaSrvUvacObserver() { return &g_uvacObserver; }
SpeakerNotifyImpl* MediaSrvSpeakerObserver() { return &g_speakerObserver; }
MicrophoneNotifyImpl* MediaSrvMicrophoneObserver() { return &g_micObserver; }

/* ---- listening and initialisation ---- */

void MediaStreamListenDevice()
{
    for (unsigned type : kPortMedia) {
        MediaListenPort(type);
    }
    RegisterDeviceNotify(&g_deviceObserver);
    MediaListenAudio();
    MediaListenPort(DEVICE_DISPLAY);
    MediaListenUvac();
}

void NotifyDeviceInitialized(int deviceType)
{
    ZOriza* media = ZOriza::GetMedia(deviceType);
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "no such media %#x", static_cast<unsigned>(deviceType));
        return;
    }
    media->OnDeviceInitialized();
}

/* ---- device observer ---- */

void MediaDeviceNotifyImpl::OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState)
{
    ZOrizaDevice* device = DeviceOf(media, __func__);
    if (device == nullptr || !IsOneOf(static_cast<unsigned>(media.Type()), kPlugTypes)) {
        return;
    }
    std::string text = device->SerializePluginNotifyInfo(deviceId);
    if (!text.empty()) {
        NotifyText(NUVI_MEDIA_EVT_PORT_PLUG_STATE, text);
    }
}

void MediaDeviceNotifyImpl::OnDevResolution(ZOriza& media, unsigned deviceId, std::pair<MediaResolution, unsigned>)
{
    ZOrizaDevice* device = DeviceOf(media, __func__);
    if (device == nullptr || !IsOneOf(static_cast<unsigned>(media.Type()), kResolutionTypes)) {
        return;
    }
    NotifyText(NUVI_MEDIA_EVT_PORT_RESOLUTION, device->SerializeResolutionNotifyInfo(deviceId));
}

void MediaDeviceNotifyImpl::OnSourceChange(ZOriza& media, unsigned, unsigned)
{
    MediaJson json;
    json["deviceType"] = MediaJson(media.Type());
    std::string text = NotifyJson(NUVI_MEDIA_EVT_SOURCE_CHANGE, json);
    MEDIA_SRV_LOG(LEVEL_INFO, "Notify source change :%s.", text.c_str());
}

void MediaDeviceNotifyImpl::OnLayoutEvent(LayoutInterface::Event event, const std::string& json)
{
    const auto& map = LayoutEventMap();
    auto found = map.find(static_cast<int32_t>(event));
    if (found == map.end()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "unsupport event type[%d]!", static_cast<int>(event));
        return;
    }
    if (found->second == NUVI_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY && !CheckLRModeWidthIsVaild(json)) {
        return;
    }
    NotifyText(found->second, json);
}

void MediaDeviceNotifyImpl::OnAvailability(ZOriza&, unsigned deviceId, PortInfo::Availability availability)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["state"] = MediaJson(static_cast<int>(availability));
    unsigned mainId = GetMainSourceId();
    json["mainSourceId"] = MediaJson(mainId);
    unsigned sourceId = GetVideoSourceDeviceId();
    if (sourceId != 0 && sourceId != mainId) {
        auto* images =
            MediaInterface::InterfaceCast<VirtualImageManagerInterface>(ZOriza::GetMedia(DEVICE_VIRTUAL_IN));
        if (images != nullptr && images->GetImageType(sourceId) == 0) {
            json["mainSourceVirtualId"] = MediaJson(sourceId);
        }
    }
    (void)NotifyJson(NUVI_MEDIA_EVT_PORT_AVAILABILITY, json);
    MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, __func__, kSrvSource, __LINE__,
                            "deviceId:%#x mainSourceId:%#x videosourceId %#x state:%d.", deviceId, GetMainSourceId(),
                            sourceId, static_cast<int>(availability));
}

void MediaDeviceNotifyImpl::OnMute(ZOriza&, unsigned, bool mute)
{
    NotifyMuted(kMutedDeviceOther, MediaJson(mute ? 1 : 0));
}

void MediaDeviceNotifyImpl::OnLayoutStreamOperation(const std::string& json)
{
    NotifyText(NUVI_MEDIA_EVT_CREATE_AND_HOLD_STREAM, json);
    MEDIA_SRV_LOG(LEVEL_INFO, "Notify displayCap change :%s.", json.c_str());
}

void MediaDeviceNotifyImpl::OnRecvErrorEvent(unsigned deviceId, unsigned code)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["reason"] = MediaJson(code);
    (void)NotifyJson(NUVI_MEDIA_EVT_CAMERA_ACCESS_FORBIDDEN, json);
    MEDIA_SRV_LOG(LEVEL_INFO, "NotifyCameraAccessForbidden deviceId[%#x] reason[%u]", deviceId, code);
}

void MediaDeviceNotifyImpl::OnRecvPortEvent(const std::string& json)
{
    NotifyText(NUVI_MEDIA_EVT_VIDEO_NOTIFY, json);
    MEDIA_SRV_LOG(LEVEL_INFO, "Notify port event:%s.", json.c_str());
}

void MediaDeviceNotifyImpl::OnVideoCapbilityUpdateEvent()
{
    MediaJson json;
    json["event"] = MediaJson(kCapabilityUpdate);
    std::string text = NotifyJson(NUVI_MEDIA_EVT_VIDEO_NOTIFY, json);
    MEDIA_SRV_LOG(LEVEL_INFO, "Notify capbility change:%s.", text.c_str());
}

void MediaDeviceNotifyImpl::OnInnerCameratEvent(const std::string& json)
{
    NotifyText(NUVI_MEDIA_EVT_INNER_CAMERA_EVENT, json);
    MEDIA_SRV_LOG(LEVEL_INFO, "Notify inner camera event:%s.", json.c_str());
}

void UvacManagerNotifyImpl::UvacDoviEventNotify(unsigned int deviceId, unsigned int type, bool data)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["type"] = MediaJson(type);
    json["data"] = MediaJson(data ? 1 : 0);
    std::string text = NotifyJson(NUVI_MEDIA_EVT_DOVI_REQUEST, json);
    MEDIA_SRV_LOG(LEVEL_INFO, "Notify REQUEST DOVI :%s.", text.c_str());
}

unsigned GetMainSourceId()
{
    auto* source = MediaInterface::InterfaceCast<VideoSouceManagerInterface>(ZOriza::GetMedia(DEVICE_VIDEO_SOURCE));
    if (source == nullptr) {
        return kNone;
    }
    PortInfo* port = source->GetCurSourceInfo();
    return port != nullptr ? port->GetDeviceId() : kNone;
}

unsigned GetVideoSourceDeviceId()
{
    ZOriza* media = ZOriza::GetMedia(DEVICE_VIDEO_SOURCE);
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "videoSource is nullptr");
        return kNone;
    }
    std::list<ZOrizaControl*> controls = media->GetController();
    if (controls.empty() || controls.front() == nullptr) {
        return kNone;
    }
    return controls.front()->GetDeviceId();
}

bool CheckLRModeWidthIsVaild(const std::string& text)
{
    MediaJson parsed;
    if (GetJsonValue(text, parsed) != 0) {
        parsed = MediaJson();
    }
    const MediaJson& root = parsed;
    if (!root.IsMember("primaryScreen") || !root["primaryScreen"].IsMember("foregroundLayout")) {
        return true;
    }
    const MediaJson& layout = root["primaryScreen"]["foregroundLayout"];
    if (!layout.IsMember("mode") || layout["mode"].AsUInt() != kLayoutModeLR || !layout.IsMember("gridLayout")) {
        return true;
    }
    const MediaJson& grid = layout["gridLayout"];
    for (uint32_t row = 0; row < grid.Size(); row++) {
        const MediaJson& cells = grid[static_cast<int32_t>(row)];
        for (uint32_t cell = 0; cell < cells.Size(); cell++) {
            const MediaJson& size = cells[static_cast<int32_t>(cell)]["content"]["scaleSize"];
            if (size["width"].AsInt() == kLRFullWidth) {
                MEDIA_SRV_LOG(LEVEL_WARNING, "x[%d] y[%d] width[%d] height[%d] doesn't fit LR mode", size["x"].AsInt(),
                              size["y"].AsInt(), size["width"].AsInt(), size["height"].AsInt());
                return false;
            }
        }
    }
    return true;
}

/* ---- speaker observer ---- */

void SpeakerNotifyImpl::OnRealVolumeNotify(const std::vector<int>& levels)
{
    NotifyLevels(NUVI_MEDIA_EVT_SPEAKER_VOLUME, "outputVol", levels);
}

void SpeakerNotifyImpl::OnDiagnoseStatusChange(SpeakerOpt::PlayType type, bool status)
{
    auto found = g_playTypeMap.find(static_cast<int32_t>(type));
    if (found == g_playTypeMap.end()) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "diagnose type [%d] is invalid", static_cast<int>(type));
        return;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "notify type [%d] diagnose status [%d]", static_cast<int>(found->second),
                  status ? 1 : 0);
    DiagnoseNotifyInfo info;
    memset(&info, 0, sizeof(info));
    info.type = found->second;
    info.status = status ? 1 : 0;
    MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_SPEAKER_DIAGNOSE, &info, sizeof(info));
}

void SpeakerNotifyImpl::OnAudioBusinessNotify(std::string text) { NotifyText(NUVI_MEDIA_EVT_AUDIO_BUSINESS, text); }

void SpeakerNotifyImpl::OnSpeakerStateNotify(unsigned int, unsigned int state)
{
    NotifyMuted(kMutedDeviceSpeaker, MediaJson(state));
}

void SpeakerNotifyImpl::OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse,
                                    const std::string& name)
{
    NotifyAudioPlugin(deviceId, plug, inUse, name);
}

void SpeakerNotifyImpl::OnDefaultDevChange(unsigned int type, unsigned int deviceId)
{
    NotifyDefaultDevice(type, deviceId);
}

void SpeakerNotifyImpl::OnSpeakerModeChange(SpkModeInfo info)
{
    SpkModeNotifyInfo record;
    memset(&record, 0, sizeof(record));
    record.outputMode = info.outputMode;
    record.outputPort = info.outputPort;
    record.modeFlag = info.modeFlag;
    record.modeAttr = info.modeAttr;
    record.modeExtra = info.modeExtra;
    if (info.name.size() >= sizeof(record.name)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "strcpy out put name failed[%d]", -1);
        return;
    }
    memcpy(record.name, info.name.c_str(), info.name.size() + 1);
    record.devCap = info.devCap;
    record.gainFirst = info.gainFirst;
    record.gainSecond = info.gainSecond;
    MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_SPEAKER_MODE_CHANGE, &record, sizeof(record));
}

void SpeakerNotifyImpl::OnSpeakerVolumeChange(std::string text)
{
    NotifyText(NUVI_MEDIA_EVT_SPEAKER_VOLUME_CHANGE, text);
}

void SpeakerNotifyImpl::OnAudioServerStartNotify()
{
    MediaJson json;
    json["southernStart"] = MediaJson(1);
    json["module"] = MediaJson(1);
    (void)NotifyJson(NUVI_MEDIA_EVT_SERVICE_STATUS, json);
}

/* ---- microphone observer ---- */

void MicrophoneNotifyImpl::OnRealVolumeNotify(const std::vector<int>& levels)
{
    NotifyLevels(NUVI_MEDIA_EVT_MIC_VOLUME, "inputVol", levels);
}

void MicrophoneNotifyImpl::OnMicPlugStateNotify(unsigned int, std::string text)
{
    NotifyText(NUVI_MEDIA_EVT_PORT_PLUG_STATE, text);
}

void MicrophoneNotifyImpl::OnAvailability(unsigned int deviceId, PortInfo::Availability state)
{
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["state"] = MediaJson(static_cast<int>(state));
    (void)NotifyJson(NUVI_MEDIA_EVT_PORT_AVAILABILITY, json);
}

void MicrophoneNotifyImpl::OnMicStateNotify(unsigned int, unsigned int state)
{
    NotifyMuted(kMutedDeviceMic, MediaJson(state != 0 ? 1 : 0));
}

void MicrophoneNotifyImpl::OnAudioBusinessNotify(std::string text) { NotifyText(NUVI_MEDIA_EVT_AUDIO_BUSINESS, text); }

void MicrophoneNotifyImpl::OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse,
                                       std::string& name)
{
    NotifyAudioPlugin(deviceId, plug, inUse, name);
}

void MicrophoneNotifyImpl::OnDefaultDevChange(unsigned int type, unsigned int deviceId)
{
    NotifyDefaultDevice(type, deviceId);
}
