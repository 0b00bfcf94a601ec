/*
 * MediaDeviceIn: input ports of the video engine as port records, their
 * configuration keys, wake-up, speaker test stop, capture refresh and the
 * port JSON texts.
 */
#include "media_device_in.h"

#include <string.h>

#include <list>

#include "media_config.h"
#include "media_control.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_system_event.h"
#include "media_utils.h"

// Expands in the calling function, so __func__ and __LINE__ point at the place that logs.
#define DIN_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "MediaDeviceIn", __LINE__, __VA_ARGS__)

namespace {

/* Config type of each key, in the order the type numbers run, and its flag. */
struct ConfigEntry {
    // The same number ListenConfig uses when it attaches a key name to a port; the two must agree
    // or a changed key is stored under the wrong type.
    int type;
    uint32_t flag;
};
// Walked from the top, and the first entry whose key matches wins. A change of the type 3 key, for
// example, sets flag 8.
const ConfigEntry kConfigTable[] = {
    {0, MediaDeviceIn::CAMSPEED},
    {1, MediaDeviceIn::ADAPTMODE},
    {2, MediaDeviceIn::RESETPREPOS},
    {3, MediaDeviceIn::ISMIRROR},
};

/* Link states the engine reports for an ultra-high-definition input. */
const int kLinkState4kFirst = 2;
// The range is inclusive: states 2 and 3 count as ultra high definition, 1 and 4 do not.
const int kLinkState4kLast = 3;
// Width, height and rate that replace the record's own values while the link state is in that
// range.
const unsigned k4kWidth = 3840;
const unsigned k4kHeight = 2160;
const unsigned k4kFps = 30;
// The one port type for which SerializeVideoInfo writes needNotify as false.
const int kPortTypeNoNotify = 19;

/* A fixed text field of an engine record, which need not be terminated. */
template <size_t N> std::string FieldText(const char (&field)[N])
{
    // The search for the end stops at N, so a field filled to its last byte gives N characters and
    // nothing beyond it is read.
    return std::string(field, strnlen(field, N));
}

// Events carry the record's address as an integer, so 0 turns into a null pointer, which each
// caller tests. The record is only borrowed and must stay alive for the length of the call.
const NuviVideoInPortInfo* RecordOf(unsigned long event)
{
    return reinterpret_cast<const NuviVideoInPortInfo*>(event);
}

} // namespace

MediaDeviceIn::MediaDeviceIn(int type, const std::string& name) : MediaDevice(type, name) {}

MediaDeviceIn::~MediaDeviceIn() = default;

// Asks for the number of inputs first and then for that many records. Callers may use count and
// records only after true; when the second query fails, count already holds a non-zero number.
bool MediaDeviceIn::QueryViPorts(std::vector<NuviVideoInPortInfo>& records, u32& count, bool refresh)
{
    // Cleared first, so the log line below has a defined number to print even if the query fails
    // without writing one.
    count = 0;
    /* a non-zero status other than 1 is the engine refusing: the reply is
     * not there either, so it fails the same way */
    u32 ret = NuviVideoGetViCount(&count);
    // A count above the limit is refused as a whole and not cut down: 82 inputs are read, 83 make
    // the query fail.
    if (ret != 0 || count > MEDIA_DEVICE_IN_MAX_VI) {
        if (refresh) {
            DIN_LOG(LEVEL_ERROR, "%s NuviVideoGetViCount error when refresh, ret[%d], incount[%u]", Name().c_str(),
                    static_cast<int>(ret), count);
        } else {
            DIN_LOG(LEVEL_ERROR, "%s NuviVideoGetViCount error, ret[%d], incount[%u]", Name().c_str(),
                    static_cast<int>(ret), count);
        }
        return false;
    }
    // Sized for the maximum whatever the count, and zeroed, so fields the engine leaves alone read
    // as 0.
    records.assign(MEDIA_DEVICE_IN_MAX_VI, NuviVideoInPortInfo());
    memset(records.data(), 0, records.size() * sizeof(NuviVideoInPortInfo));
    // No inputs is a success. The callers' loops then run zero times and the second query is not
    // sent.
    if (count == 0) {
        return true;
    }
    ret = NuviVideoGetViPort(records.data(), count);
    if (ret != 0) {
        if (refresh) {
            DIN_LOG(LEVEL_ERROR, "%s NuviVideoGetViPort error when refresh, ret[%d]", Name().c_str(),
                    static_cast<int>(ret));
        } else {
            DIN_LOG(LEVEL_ERROR, "%s NuviVideoGetViPort error, ret[%d]", Name().c_str(), static_cast<int>(ret));
        }
        return false;
    }
    return true;
}

// Builds the port list from the engine's records. A failed query leaves the device as it was, and
// a port that cannot be added is logged and skipped while the rest go on.
void MediaDeviceIn::InitDevice()
{
    InvokeNote note("MediaDeviceIn", __func__, __LINE__);
    std::vector<NuviVideoInPortInfo> records;
    u32 count = 0;
    if (!QueryViPorts(records, count, false)) {
        return;
    }
    for (u32 i = 0; i < count; i++) {
        const NuviVideoInPortInfo& record = records[i];
        if (!IsVideoTypeMatch(record.videoPortType)) {
            continue;
        }
        const unsigned deviceId = GenerateDeviceId(record.videoPort, record.videoPortType);
        PortInfo* port = AddDevicePort(deviceId);
        if (port == nullptr) {
            DIN_LOG(LEVEL_ERROR, "Add Device:%#x Port failed!", deviceId);
            continue;
        }
        // The record reaches the port as JSON text, so a field that SerializeVideoInfo leaves out
        // never gets there. The getters used in the log below depend on this step.
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<unsigned long>(&record)));
        port->SetIsOutput(false);
        // Must come before UpdateConfigValue, which reads back from the port the key names set
        // here.
        ListenConfig(*port);
        UpdateConfigValue(*port);
        PortInfo::Format format = port->GetFormat();
        DIN_LOG(LEVEL_INFO,
                "%s: register device[%s] linkState[%d] width[%u] height[%u] isProg[%u] isSlave[%d], "
                "isSupMouse[%d]devId[%#x]",
                Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                format.first.width, format.first.height, static_cast<unsigned>(format.first.isProgressive),
                static_cast<int>(port->IsSlavePort()), static_cast<int>(port->GetIsSupportCursorCaptrue()), deviceId);
        // Baseline for CheckAwakeState. A source already plugged in at this point is recorded as
        // state 1, so a later event that still reports 1 does not count as a new plug and wakes
        // nothing.
        lastLinkState.emplace_back(deviceId, port->GetLinkState());
    }
}

// Reads the same records as InitDevice but only updates ports that can already be found. It adds
// no port, listens to no key and does not write lastLinkState, so the next event is still compared
// with the state stored earlier.
void MediaDeviceIn::RefreshInfo()
{
    std::vector<NuviVideoInPortInfo> records;
    u32 count = 0;
    if (!QueryViPorts(records, count, true)) {
        return;
    }
    for (u32 i = 0; i < count; i++) {
        const NuviVideoInPortInfo& record = records[i];
        if (!IsVideoTypeMatch(record.videoPortType)) {
            continue;
        }
        PortInfo* port = ZOrizaDevice::GetPortIn(record.videoPort);
        if (port == nullptr) {
            DIN_LOG(LEVEL_ERROR, "Add Device:%#x Port failed!", record.videoPort);
            continue;
        }
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<unsigned long>(&record)));
        PortInfo::Format format = port->GetFormat();
        DIN_LOG(LEVEL_INFO, "%s: update device[%s] linkState[%d] width[%u] height[%u] isProgressive[%u] isSlavePort[%d]",
                Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                format.first.width, format.first.height, static_cast<unsigned>(format.first.isProgressive),
                static_cast<int>(port->IsSlavePort()));
    }
}

/* ---- configuration ---- */

void MediaDeviceIn::ListenConfig(PortInfo& port)
{
    // A key name is the common prefix, the video port number and a suffix, so each port has its
    // own set of keys.
    const std::string base = viPortPrefix_ + std::to_string(port.GetVideoPort());
    const std::pair<int, const std::string*> keys[] = {
        {0, &viCamSpeed_},
        {1, &viAdaptMode_},
        {3, &viIsMirror_},
    };
    for (const auto& key : keys) {
        const std::string name = base + *key.second;
        // The name is stored on the port before the listener is added. A change reported right
        // after that can then be matched to its type by UpdateConfigValue.
        port.SetConfigKey(PortInfo::ConfigType(key.first), name);
        MediaConfigAddValueListener(name, *this);
    }
}

// Loads the current value for each type in the table, using the key name stored on the port. It
// sets no flags, as this is the initial fill and not a change to report.
void MediaDeviceIn::UpdateConfigValue(PortInfo& port)
{
    for (const ConfigEntry& entry : kConfigTable) {
        const std::string key = port.GetConfigValueKey(PortInfo::ConfigType(entry.type)).first;
        port.SetConfigValue(PortInfo::ConfigType(entry.type), MediaConfigGetIntValue(key));
    }
}

// Handles one changed key: finds its type by comparing names, stores the new value and adds the
// matching flag. A name that belongs to none of the port's types changes neither the port nor
// flags.
void MediaDeviceIn::UpdateConfigValue(PortInfo& port, std::string key, unsigned& flags)
{
    for (const ConfigEntry& entry : kConfigTable) {
        if (port.GetConfigValueKey(PortInfo::ConfigType(entry.type)).first != key) {
            continue;
        }
        port.SetConfigValue(PortInfo::ConfigType(entry.type), MediaConfigGetIntValue(key));
        // Added with OR, so a caller can pass the same variable for several keys: CAMSPEED and
        // then ISMIRROR give 1 | 8 = 9.
        flags |= entry.flag;
        return;
    }
}

int MediaDeviceIn::GetConfigVideoPort(std::string key) { return static_cast<int>(GetConfigViVideoPort(key)); }

// Decides whether a change has to be pushed to a capture. The new values are stored separately by
// UpdateConfigValue, so returning early here does not undo them.
void MediaDeviceIn::OnConfigNotify(PortInfo& port, unsigned flags)
{
    if (flags == 0) {
        DIN_LOG(LEVEL_INFO, "flag == 0");
        return;
    }
    // Group 0 means no group and passes at once. A port inside a group is updated only while it is
    // the one being shown.
    if (port.GetGroupId() != 0 && !IsCurMutexDevice(port)) {
        DIN_LOG(LEVEL_ERROR, "video port %u is not cur mutex", port.GetVideoPort());
        return;
    }
    // Only these two bits lead to an update. Flags 1 (CAMSPEED alone) end here without one, while
    // flags 9 go on because of the ISMIRROR bit.
    if ((flags & ADAPTMODE) != 0 || (flags & ISMIRROR) != 0) {
        UpdateConfigParam(port);
    }
}

// Applies the port's configuration through a capture control. A control that is already open is
// used and left open; otherwise one is opened for this single update and closed again.
void MediaDeviceIn::UpdateConfigParam(PortInfo& port)
{
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(port.GetDeviceType()));
    if (media == nullptr) {
        DIN_LOG(LEVEL_ERROR, "media is null!");
        return;
    }
    ZOrizaControl* control = media->GetControllerById(port.GetDeviceId());
    if (control != nullptr) {
        VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(control);
        if (capture != nullptr) {
            capture->UpdateParamWithConfig();
        }
        // This control was opened by someone else, so it must not reach the CloseControl below.
        return;
    }
    control = media->OpenControl(port.GetDeviceId());
    if (control == nullptr) {
        DIN_LOG(LEVEL_ERROR, "create controll error!");
        return;
    }
    VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(control);
    if (capture != nullptr) {
        capture->UpdateParamWithConfig();
    }
    // Reached also when the control offers no capture interface, so the control opened above is
    // given back in both cases.
    media->CloseControl(*control);
}

// Asks the mutex device which port its group is showing. A missing device or an empty answer
// counts as no, so OnConfigNotify then drops the update.
bool MediaDeviceIn::IsCurMutexDevice(PortInfo& port)
{
    MutexInterface* mutex =
        MediaInterface::InterfaceCast<MutexInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_MUTEXC)));
    if (mutex == nullptr) {
        DIN_LOG(LEVEL_ERROR, "no such mutex type media");
        return false;
    }
    PortInfo* showing = mutex->GetShowingDevice(port.GetGroupId());
    if (showing == nullptr) {
        DIN_LOG(LEVEL_ERROR, "get showing device in group error");
        return false;
    }
    // Compared by video port number, not by object, so two records of the same port are equal.
    return showing->GetVideoPort() == port.GetVideoPort();
}

/* ---- plug and resolution ---- */

void MediaDeviceIn::OnLinkStateChange(PortInfo& port)
{
    OnAudioTest(port);
    // Also stores the new link state for later comparison, so it has to run on every link change,
    // even when nothing needs waking.
    OnWakeUp(port);
}

// A resolution event can bring a new link state as well, so the wake-up test runs here too. If the
// link event has already recorded the change, for example from 0 to 1, this second call compares 1
// with 1 and does not wake again.
void MediaDeviceIn::OnResolutionChange(PortInfo& port)
{
    OnWakeUp(port);
    OnVideoCaptureResolutinoChange(port);
}

void MediaDeviceIn::OnLinkStateNotify(PortInfo& port)
{
    // Id and state are read once before the loop, so each observer of this event gets the same
    // values even if the port changes meanwhile.
    const unsigned deviceId = port.GetDeviceId();
    const PortLinkState state = port.GetLinkState();
    ForEachObserver<MediaDeviceNotify>(
        [this, deviceId, state](MediaDeviceNotify& notify) { notify.OnDevPlugin(*this, deviceId, state); });
}

void MediaDeviceIn::OnResolutionNotify(PortInfo& port)
{
    const unsigned deviceId = port.GetDeviceId();
    // A copy taken before the loop, for the same reason as in OnLinkStateNotify.
    const PortInfo::Format format = port.GetFormat();
    ForEachObserver<MediaDeviceNotify>(
        [this, deviceId, format](MediaDeviceNotify& notify) { notify.OnDevResolution(*this, deviceId, format); });
}

void MediaDeviceIn::OnRecvErrorEvent(unsigned first, unsigned second)
{
    ForEachObserver<MediaDeviceNotify>(
        [first, second](MediaDeviceNotify& notify) { notify.OnRecvErrorEvent(first, second); });
}

// Stops a running speaker test when a source appears. Without a speaker device, or with no test
// running, it does nothing.
void MediaDeviceIn::OnAudioTest(PortInfo& port)
{
    SpeakerManagerInterface* speaker =
        MediaInterface::InterfaceCast<SpeakerManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_SPEAKER)));
    if (speaker == nullptr) {
        DIN_LOG(LEVEL_ERROR, "No speaker interface");
        return;
    }
    if (!speaker->GetDiagStatus()) {
        return;
    }
    const unsigned type = static_cast<unsigned>(Type());
    const bool linked = port.GetLinkState() == 1;
    // A device of type DEVICE_WIRLESS_IN stops the tone on each link change, even an unplug. The
    // three wired types need link state exactly 1, so states 2 and 3 do not stop it, and other
    // types leave the tone alone.
    if (type == DEVICE_WIRLESS_IN ||
        ((type == DEVICE_HDMI_IN || type == DEVICE_TYPE_C || type == DEVICE_USB_IN) && linked)) {
        speaker->StopCompound();
    }
}

// Tells whether the latest link change should wake the system. It is not a plain query: it
// overwrites the stored state, so a second call without a new change answers false.
bool MediaDeviceIn::CheckAwakeState(PortInfo& port)
{
    auto entry = lastLinkState.begin();
    while (entry != lastLinkState.end() && entry->first != port.GetDeviceId()) {
        ++entry;
    }
    if (entry == lastLinkState.end()) {
        DIN_LOG(LEVEL_ERROR, "%s: no such device in lastLinkState", Name().c_str());
        return false;
    }
    const unsigned before = static_cast<unsigned>(entry->second);
    const unsigned now = static_cast<unsigned>(port.GetLinkState());
    // Stored before the source checks below, which can return early. Otherwise a port that is not
    // listed now would later be compared with an outdated state.
    entry->second = port.GetLinkState();

    const unsigned type = port.GetDeviceType();
    // These two types skip the lookup; a port of another type must be among the presentation
    // sources to wake the system.
    if (type != DEVICE_OPS_IN && type != DEVICE_WIRLESS_IN) {
        PresentationSouceManagerInterface* sources = MediaInterface::InterfaceCast<PresentationSouceManagerInterface>(
            ZOriza::GetMedia(static_cast<int>(DEVICE_PRESENTATION_SOURCE)));
        if (sources == nullptr) {
            DIN_LOG(LEVEL_ERROR, "PresentationSouceManagerInterface is nullptr");
            return false;
        }
        bool listed = false;
        for (PortInfo* source : sources->GetPresentationSourcePorts()) {
            if (source != nullptr && source->GetDeviceId() == port.GetDeviceId()) {
                listed = true;
                break;
            }
        }
        if (!listed) {
            return false;
        }
    }
    // State 1 wakes when coming from any other state, and 2 or 3 only when coming from 0. So 0 to
    // 1, 2 to 1 and 0 to 3 wake, while 1 to 2, 2 to 3 and 1 to 0 do not.
    return (before != 1 && now == 1) || (before == 0 && (now == 2 || now == 3));
}

void MediaDeviceIn::OnWakeUp(PortInfo& port)
{
    if (!CheckAwakeState(port)) {
        return;
    }
    if (MediaDevmLowPwrWakeup() != 0) {
        DIN_LOG(LEVEL_ERROR, "%s: MediaDevmLowPwrWakeup error", Name().c_str());
        return;
    }
    DIN_LOG(LEVEL_INFO, "%s triggers wake up", Name().c_str());
}

// Tells the open captures of this port that their source changed. Captures on other ports of the
// device are left alone.
void MediaDeviceIn::OnVideoCaptureResolutinoChange(PortInfo& port)
{
    // State 0 means there is no source to capture, so the controls are not touched.
    if (port.GetLinkState() == 0) {
        DIN_LOG(LEVEL_INFO, "%s: no need to update video capture", Name().c_str());
        return;
    }
    for (ZOrizaControl* control : GetController()) {
        if (control == nullptr) {
            DIN_LOG(LEVEL_ERROR, "%s: controller is nullptr", Name().c_str());
            // One unusable control must not keep the others from being updated, so the loop goes
            // on.
            continue;
        }
        VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(control);
        if (capture == nullptr) {
            DIN_LOG(LEVEL_ERROR, "%s: interface is nullptr", Name().c_str());
            continue;
        }
        if (capture->GetCaptureId() == port.GetVideoPort()) {
            capture->OnUpdateSource();
            DIN_LOG(LEVEL_INFO, "%s triggers update videoCapture", Name().c_str());
        }
    }
}

// The lowest index wins when several flags are set: flags 0, 0, 1, 1 give 2.
int MediaDeviceIn::GetColorSpace(const NuviVideoInPortInfo& info)
{
    for (int i = 0; i < 4; i++) {
        if (info.colorSpaceFlag[i] != 0) {
            return i;
        }
    }
    return 4;
}

/* ---- JSON texts ---- */

std::string MediaDeviceIn::SerializePluginInfo(unsigned long event)
{
    const NuviVideoInPortInfo* info = RecordOf(event);
    if (info == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["videoPort"] = MediaJson(info->videoPort);
    json["linkState"] = MediaJson(info->linkState);
    json["ptzfCap"] = MediaJson(info->ptzfCap);
    json["deviceName"] = MediaJson(FieldText(info->deviceName));
    return json.ToStyledString();
}

// Builds on the plug text: it is parsed back into an object and the format and colour fields are
// added. A field added to SerializePluginInfo therefore also shows up here and in
// SerializeVideoInfo.
std::string MediaDeviceIn::SerializeResolutionInfo(unsigned long event)
{
    const NuviVideoInPortInfo* info = RecordOf(event);
    if (info == nullptr) {
        return std::string();
    }
    MediaJson json;
    (void)GetJsonValue(SerializePluginInfo(event), json);
    // A reference into json, so the assignments below fill the nested object directly.
    MediaJson& format = json["format"];
    // In link states 2 and 3 the record's own size and rate are ignored: a record with state 2 and
    // 1920 x 1080 is written as 3840 x 2160 at 30. Position and the progressive flag still come
    // from the record.
    const bool uhd = info->linkState >= kLinkState4kFirst && info->linkState <= kLinkState4kLast;
    format["width"] = MediaJson(uhd ? k4kWidth : info->width);
    format["height"] = MediaJson(uhd ? k4kHeight : info->height);
    format["fps"] = MediaJson(uhd ? k4kFps : info->fps);
    format["x"] = MediaJson(info->x);
    format["y"] = MediaJson(info->y);
    format["isProgressive"] = MediaJson(info->isProgressive != 0);
    json["colorSpace"] = MediaJson(GetColorSpace(*info));
    json["cameraDeviceType"] = MediaJson(info->cameraDeviceType);
    return json.ToStyledString();
}

// The fullest of the three texts made from an engine record, and the one InitDevice and
// RefreshInfo feed to UpdateDeviceInfo. It extends the resolution text, so the link state, format
// and colour space are already in it.
std::string MediaDeviceIn::SerializeVideoInfo(unsigned long event)
{
    const NuviVideoInPortInfo* info = RecordOf(event);
    if (info == nullptr) {
        return std::string();
    }
    MediaJson json;
    (void)GetJsonValue(SerializeResolutionInfo(event), json);
    json["deviceName"] = MediaJson(FieldText(info->deviceName));
    json["groupName"] = MediaJson(FieldText(info->groupName));
    json["streamType"] = MediaJson(info->streamType);
    json["mutexGroup"] = MediaJson(info->mutexGroup);
    json["isSlavePort"] = MediaJson(info->isSlavePort != 0);
    json["isSupportCursorCaptrue"] = MediaJson(info->isSupportCursorCaptrue != 0);
    json["PCIEPort"] = MediaJson(info->PCIEPort);
    json["needNotify"] = MediaJson(info->videoPortType != kPortTypeNoNotify);
    json["camCtrlPortType"] = MediaJson(info->camCtrlPortType);
    json["isSupportOpenness"] = MediaJson(info->isSupportOpenness != 0);
    json["camCtrlPortNum"] = MediaJson(info->camCtrlPortNum);
    json["isSupportDisable"] = MediaJson(info->isSupportDisable != 0);
    json["camModuleType"] = MediaJson(info->camModuleType);
    json["isSupportPrivacyCover"] = MediaJson(info->isSupportPrivacyCover != 0);
    json["videoPortType"] = MediaJson(info->videoPortType);
    // Limits the loop to the five entries listed at most. With a reported number of 7, five
    // entries are written while camCtrlPortNum in the text stays 7.
    const u32 ports = info->camCtrlPortNum < MEDIA_DEVICE_IN_MAX_CAM_CTRL_PORTS ? info->camCtrlPortNum
                                                                                 : MEDIA_DEVICE_IN_MAX_CAM_CTRL_PORTS;
    MediaJson& caps = json["camCtrlPortCap"];
    for (u32 i = 0; i < ports; i++) {
        MediaJson item;
        item["portId"] = MediaJson(info->camCtrlPortCap[i].portId);
        item["camCtrlType"] = MediaJson(info->camCtrlPortCap[i].camCtrlType);
        item["portName"] = MediaJson(FieldText(info->camCtrlPortCap[i].portName));
        caps.Append(item);
    }
    return json.ToStyledString();
}

// Describes a port from its stored state, not from an engine record, so it shows what the last
// update left there. An id without a port gives an empty text. Some key names differ from the
// record texts: the link state is plugStatus here and linkState there.
std::string MediaDeviceIn::SerializeInfo(unsigned deviceId)
{
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        return std::string();
    }
    const PortInfo::Format format = port->GetFormat();
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceType"] = MediaJson(port->GetDeviceType());
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["videoPortId"] = MediaJson(port->GetVideoPort());
    json["plugStatus"] = MediaJson(static_cast<unsigned>(port->GetLinkState()));
    json["mainAuxType"] = MediaJson(static_cast<unsigned>(port->GetStreamType()));
    json["mutexDeviceId"] = MediaJson(port->GetGroupId());
    json["camCtrlPortType"] = MediaJson(port->GetCamCtrlPortType());
    json["isSupportOpenness"] = MediaJson(port->GetSupportOpenness());
    json["isSupportDisable"] = MediaJson(port->GetIsSupportDisable());
    json["ptzfCap"] = MediaJson(port->GetPtzfCap());
    json["groupName"] = MediaJson(port->GetGroupName());
    json["format"]["width"] = MediaJson(format.first.width);
    json["format"]["height"] = MediaJson(format.first.height);
    json["format"]["isProgressive"] = MediaJson(format.first.isProgressive);
    json["format"]["fps"] = MediaJson(format.second);
    json["cameraDeviceType"] = MediaJson(port->GetCameraDeviceType());
    json["videoPortType"] = MediaJson(port->GetVideoPortType());
    return json.ToStyledString();
}

// The short form for plug events, with only identity, link state and stream type. An unknown id
// gives an empty text.
std::string MediaDeviceIn::SerializePluginNotifyInfo(unsigned deviceId)
{
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["plugStatus"] = MediaJson(static_cast<unsigned>(port->GetLinkState()));
    json["mainAuxType"] = MediaJson(static_cast<unsigned>(port->GetStreamType()));
    return json.ToStyledString();
}

// The form for resolution events, read from the stored port. An unknown id gives an empty text
// here too.
std::string MediaDeviceIn::SerializeResolutionNotifyInfo(unsigned deviceId)
{
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        return std::string();
    }
    const PortInfo::Format format = port->GetFormat();
    const std::pair<unsigned, unsigned> position = port->GetPosition();
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["plugStatus"] = MediaJson(static_cast<unsigned>(port->GetLinkState()));
    json["format"]["width"] = MediaJson(format.first.width);
    json["format"]["height"] = MediaJson(format.first.height);
    json["format"]["isProgressive"] = MediaJson(format.first.isProgressive);
    json["format"]["fps"] = MediaJson(format.second);
    // The position goes inside format as posX and posY, whereas the texts made from engine records
    // call the same pair x and y.
    json["format"]["posX"] = MediaJson(position.first);
    json["format"]["posY"] = MediaJson(position.second);
    json["cameraDeviceType"] = MediaJson(port->GetCameraDeviceType());
    return json.ToStyledString();
}
