/*
 * MediaDeviceOut: output ports of the video engine as port records, their
 * configuration keys and real format, the audio device of a port, the port
 * JSON texts and the diagnosis text.
 */
#include "media_device_out.h"

#include <string.h>

#include <mutex>
#include <vector>

#include "media_capability.h"
#include "media_config.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "nuvi_audio.h"
#include "secbnd.h"

// The level is given bare, as in DOUT_LOG(LEVEL_ERROR, ...), because the macro puts MediaLogger::
// in front of it. __func__ and __LINE__ expand at the place of use, so a log line names the
// calling method.
#define DOUT_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "MediaDeviceOut", __LINE__, __VA_ARGS__)

namespace {

/* Config type of each key and the flag its change reports. */
struct ConfigEntry {
    int type;
    uint32_t flag;
};
// Both UpdateConfigValue overloads walk this table, so a key absent from it is neither loaded nor
// reported. Width, height and scan mode share flag 1, the frame rate has 2 and the extend mode 4;
// each is a single bit, so several changes can be joined with OR.
const ConfigEntry kConfigTable[] = {
    {5, 1}, /* WIDTH */
    {6, 1}, /* HEIGHT */
    {7, 2}, /* FRAMERATE */
    {8, 4}, /* EXTENDMODE */
    {9, 1}, /* ISPROGRESSIVE */
};
// These five constants repeat the type numbers of kConfigTable. ListenConfig stores the key names
// under them and the table loops read them back, so a number changed in one place must change in
// the other.
const int kConfigWidth = 5;
const int kConfigHeight = 6;
const int kConfigFrameRate = 7;
const int kConfigExtendMode = 8;
const int kConfigProgressive = 9;

// The video port number completes the key, for example MEDIACTRL.VO.VOPORT.ENABLE.1. ListenConfig
// does not register this key, so it is read only when UpdateConfigValue(port) runs.
const char kEnableKeyPrefix[] = "MEDIACTRL.VO.VOPORT.ENABLE.";
const int kPortTypeNoNotify = 10;
// RefreshInfo handles records of this engine port type alone; InitDevice leaves the choice to
// IsVideoTypeMatch instead.
const i32 kRefreshPortType = 1;
const unsigned kLinkDown = 0;
const unsigned kLinkUp = 1;
const unsigned kLinkNoResolution = 2;
// Reported as "supportAudioId" when no audio output device bears the port's name; "supportAudio"
// is 0 then as well.
const unsigned kNoAudioId = 255;

/* Fields of the audio client's output capability record. */
const size_t kAudioPortOffset = 4;
const size_t kAudioNameOffset = 8;
// The name field covers bytes 8 to 519 of the record, so a name that fills it has no terminator
// inside the field and must be read with this bound.
const size_t kAudioNameLength = 512;
const size_t kAudioSubNumOffset = 524;
const size_t kAudioSubIdsOffset = 532;

// The array size comes from the template argument, so a field filled to its last byte is still
// read within bounds: 32 characters without a terminator give a text of length 32.
template <size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Events carry the record's address as an integer. Zero becomes a null pointer, which the
// serializers test first; any other value must point to a record that stays alive for the whole
// call.
const NuviVideoOutPortInfo* RecordOf(unsigned long event)
{
    return reinterpret_cast<const NuviVideoOutPortInfo*>(event);
}

/* One audio output device as the cache keeps it. */
struct AudioOutDevice {
    uint32_t portId = 0;
    // GetSupportAudioState compares this name with the port's device name, and an exact match is
    // the only link between the two.
    std::string name;
    std::vector<uint32_t> subDevices;
};

/* Reads one capability record; the record is NUVI_AUDIO_DEV_OUT_CAPS_SIZE bytes. */
AudioOutDevice ReadAudioRecord(const uint8_t* record)
{
    // With the present limits the last id ends at 532 + 32 * 4 = 660. Raising
    // MEDIA_DEVICE_OUT_MAX_SUB_DEVS beyond what the record holds stops the build here instead of
    // reading past the record.
    static_assert(kAudioSubIdsOffset + MEDIA_DEVICE_OUT_MAX_SUB_DEVS * 4 <= NUVI_AUDIO_DEV_OUT_CAPS_SIZE,
                  "sub-device ids lie inside the record");
    AudioOutDevice device;
    // The numbers are copied out byte by byte, because the record lies in a plain byte buffer and
    // its fields are not accessed through a typed pointer.
    memcpy(&device.portId, record + kAudioPortOffset, sizeof(device.portId));
    const char* name = reinterpret_cast<const char*>(record + kAudioNameOffset);
    device.name.assign(name, strnlen(name, kAudioNameLength));
    uint32_t count = 0;
    memcpy(&count, record + kAudioSubNumOffset, sizeof(count));
    // The count comes from the record itself, so it is cut to the id slots that exist: a record
    // claiming 40 sub-devices yields the first 32 ids.
    if (count > MEDIA_DEVICE_OUT_MAX_SUB_DEVS) {
        count = MEDIA_DEVICE_OUT_MAX_SUB_DEVS;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint32_t id = 0;
        memcpy(&id, record + kAudioSubIdsOffset + i * sizeof(id), sizeof(id));
        device.subDevices.push_back(id);
    }
    return device;
}

/* Shared by every output device of the library. */
std::mutex g_audioMutex;
// Once true it stays true for the life of the process, so audio devices that appear or vanish
// after the first successful read do not change the cache.
bool g_audioFilled = false;                 /* guarded by g_audioMutex */
std::vector<AudioOutDevice> g_audioDevices; /* guarded by g_audioMutex */

/* Fills the cache unless it is filled; false (logged, cache empty) on failure. */
bool FillAudioCache()
{
    // The caller must already hold g_audioMutex, as GetSupportAudioState does; taking it here
    // again would lock a non-recursive mutex twice.
    if (g_audioFilled) {
        return true;
    }
    u32 count = 0;
    const u32 ret = NuviAudioGetOutputDevNums(&count);
    if (ret == AUD_ERR_NO_ENGINE) {
        /* No engine, no devices; the cache stays unfilled so an engine found later is asked. */
        g_audioDevices.clear();
        return true;
    }
    // The limit is checked before the count sizes the buffer, so a wrong count cannot cause a huge
    // allocation.
    if (ret != 0 || count > MEDIA_DEVICE_OUT_MAX_AUDIO_DEVS) {
        DOUT_LOG(LEVEL_ERROR, "NuviAudioGetOutputDevNums error");
        return false;
    }
    std::vector<uint8_t> records(static_cast<size_t>(count) * NUVI_AUDIO_DEV_OUT_CAPS_SIZE);
    // With no devices the second query is skipped, and the empty list still counts as a successful
    // fill that is not asked for again.
    if (count != 0 && NuviAudioGetOutputDevCaps(count, records.data()) != 0) {
        DOUT_LOG(LEVEL_ERROR, "NuviAudioGetOutputDevCaps error");
        g_audioDevices.clear();
        return false;
    }
    g_audioDevices.clear();
    for (u32 i = 0; i < count; i++) {
        g_audioDevices.push_back(ReadAudioRecord(records.data() + static_cast<size_t>(i) * NUVI_AUDIO_DEV_OUT_CAPS_SIZE));
    }
    // Set only after every record has been read, so a failed query leaves it false and the next
    // call asks the audio client again.
    g_audioFilled = true;
    return true;
}

/* The configured format of a port. */
PortInfo::Format ConfiguredFormat(const PortInfo& port)
{
    // Built from the values last stored in the port, not from a fresh read of the configuration.
    // UpdateConfigValue must therefore have stored them before the result means anything.
    MediaResolution resolution;
    resolution.width = static_cast<uint32_t>(port.GetConfigValueKey(PortInfo::ConfigType(kConfigWidth)).second);
    resolution.height = static_cast<uint32_t>(port.GetConfigValueKey(PortInfo::ConfigType(kConfigHeight)).second);
    resolution.isProgressive = port.GetConfigValueKey(PortInfo::ConfigType(kConfigProgressive)).second != 0;
    const unsigned fps = static_cast<unsigned>(port.GetConfigValueKey(PortInfo::ConfigType(kConfigFrameRate)).second);
    return PortInfo::Format(resolution, fps);
}

// All four parts must agree and there is no nearest match: 1920x1080 progressive at 60 does not
// match the same size interlaced at 60, nor progressive at 50.
bool SameFormat(const PortInfo::Format& a, const PortInfo::Format& b)
{
    return a.first.width == b.first.width && a.first.height == b.first.height && a.second == b.second &&
           a.first.isProgressive == b.first.isProgressive;
}

bool Supported(const PortInfo& port)
{
    const std::vector<PortInfo::Format> caps = port.GetCapability();
    // A port that lists no capabilities gives nothing to check against, so whatever is configured
    // is accepted.
    if (caps.empty()) {
        return true;
    }
    const PortInfo::Format configured = ConfiguredFormat(port);
    for (const PortInfo::Format& cap : caps) {
        if (SameFormat(cap, configured)) {
            return true;
        }
    }
    return false;
}

MediaJson FormatJson(const PortInfo::Format& format)
{
    MediaJson json;
    json["width"] = MediaJson(format.first.width);
    json["height"] = MediaJson(format.first.height);
    json["isProgressive"] = MediaJson(format.first.isProgressive);
    json["fps"] = MediaJson(format.second);
    return json;
}

} // namespace

// isOutput_ belongs to the device as a whole; each port gets its own mark through SetIsOutput in
// InitDevice.
MediaDeviceOut::MediaDeviceOut(int type, const std::string& name) : MediaDevice(type, name) { isOutput_ = true; }

MediaDeviceOut::~MediaDeviceOut() = default;

// On true, the first count entries of records are filled; on false the caller must use neither
// argument. InitDevice and RefreshInfo both return at once in that case and leave their ports as
// they were.
bool MediaDeviceOut::QueryVoPorts(std::vector<NuviVideoOutPortInfo>& records, u32& count)
{
    count = 0;
    /* any non-zero status leaves no port list to read */
    u32 ret = NuviVideoGetVoCount(&count);
    // A count of 55 is still read and 56 is refused. The check must come before the second query,
    // because the engine writes count records into a buffer of 55.
    if (ret != 0 || count > MEDIA_DEVICE_OUT_MAX_VO) {
        DOUT_LOG(LEVEL_ERROR, "%s NuviVideoGetVoCount error, ret[%d], outCount[%u]", Name().c_str(),
                 static_cast<int>(ret), count);
        return false;
    }
    records.assign(MEDIA_DEVICE_OUT_MAX_VO, NuviVideoOutPortInfo());
    memset(records.data(), 0, records.size() * sizeof(NuviVideoOutPortInfo));
    if (count == 0) {
        return true;
    }
    ret = NuviVideoGetVoPort(records.data(), count);
    if (ret != 0) {
        DOUT_LOG(LEVEL_ERROR, "%s NuviVideoGetVoPort error, ret[%d]", Name().c_str(), static_cast<int>(ret));
        return false;
    }
    return true;
}

void MediaDeviceOut::InitDevice()
{
    std::vector<NuviVideoOutPortInfo> records;
    u32 count = 0;
    if (!QueryVoPorts(records, count)) {
        return;
    }
    for (u32 i = 0; i < count; i++) {
        const NuviVideoOutPortInfo& record = records[i];
        // The derived device decides which engine port types are its own, so several output
        // devices can go through the same engine list and each pick its share.
        if (!IsVideoTypeMatch(record.portType)) {
            continue;
        }
        const unsigned deviceId = GenerateDeviceId(record.videoPort, record.portType);
        PortInfo* port = AddDevicePort(deviceId);
        // One port that cannot be added is logged and skipped; the remaining records are still
        // registered.
        if (port == nullptr) {
            DOUT_LOG(LEVEL_ERROR, "Add Device:%#x Port failed!", deviceId);
            continue;
        }
        // The record reaches the port as JSON text, the same form the serializers below produce.
        // This must come before the format is settled, since it brings the port its capabilities.
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<unsigned long>(&record)));
        port->SetIsOutput(true);
        // The key names must be stored before UpdateConfigValue, which looks each value up by the
        // name kept in the port.
        ListenConfig(*port);
        UpdateConfigValue(*port);
        // By now the port may already run at a fallback format, yet the check compares the
        // configured one, so observers learn that the configuration could not be met. The flags
        // value 23 is 16 + 4 + 2 + 1 and so includes every flag of kConfigTable.
        if (!CheckConfigValue(*port)) {
            OnConfigNotify(*port, MEDIA_DEVICE_OUT_UNSUPPORTED_FORMAT_FLAGS);
        }
        const PortInfo::Format format = port->GetFormat();
        DOUT_LOG(LEVEL_INFO,
                 "%s: register device[%s] linkState[%d] width[%u] height[%u] isProgressive[%u] isSlavePort[%d] "
                 "devId[%#x]",
                 Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                 format.first.width, format.first.height, static_cast<unsigned>(format.first.isProgressive),
                 static_cast<int>(port->IsSlavePort()), deviceId);
    }
}

void MediaDeviceOut::RefreshInfo()
{
    std::vector<NuviVideoOutPortInfo> records;
    u32 count = 0;
    if (!QueryVoPorts(records, count)) {
        return;
    }
    for (u32 i = 0; i < count; i++) {
        const NuviVideoOutPortInfo& record = records[i];
        if (record.portType != kRefreshPortType) {
            continue;
        }
        // The port is looked up by its video port number and is not created: an output that was
        // never registered is logged and left out.
        PortInfo* port = ZOrizaDevice::GetPortOut(record.videoPort);
        if (port == nullptr) {
            DOUT_LOG(LEVEL_ERROR, "Add Device:%#x Port failed!", record.videoPort);
            continue;
        }
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<unsigned long>(&record)));
        // Follows UpdateDeviceInfo because that call brings in the engine's own format. On a
        // screen or HDMI port the configured format then replaces it: a record of width 1280 ends
        // up at 1920 when 1920 is configured and allowed.
        UpdateConfigValue(*port);
        const PortInfo::Format format = port->GetFormat();
        DOUT_LOG(LEVEL_INFO,
                 "%s: update device[%s] linkState[%d] width[%u] height[%u] isProgressive[%u] isSlavePort[%d]",
                 Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                 format.first.width, format.first.height, static_cast<unsigned>(format.first.isProgressive),
                 static_cast<int>(port->IsSlavePort()));
    }
}

/* ---- configuration and format ---- */

void MediaDeviceOut::ListenConfig(PortInfo& port)
{
    // The number is appended directly to the prefix, so the width of video port 1 has the key
    // MEDIACTRL.VO.VOPORT1.WIDTH.
    const std::string base = voPortPrefix_ + std::to_string(port.GetVideoPort());
    const std::pair<int, const std::string*> keys[] = {
        {kConfigExtendMode, &voExtendMode_}, {kConfigWidth, &voWidth_},        {kConfigHeight, &voHeight_},
        {kConfigProgressive, &voIsProgressive_}, {kConfigFrameRate, &voFrameRate_},
    };
    for (const auto& key : keys) {
        const std::string name = base + *key.second;
        // The name is stored before the listener is added, since a change is matched to its port
        // and type by comparing it with the stored names.
        port.SetConfigKey(PortInfo::ConfigType(key.first), name);
        MediaConfigAddValueListener(name, *this);
    }
}

// Loads all five values and settles the format once at the end, so the format is not worked out
// from a mix of old and new values. ListenConfig must have run for this port.
void MediaDeviceOut::UpdateConfigValue(PortInfo& port)
{
    for (const ConfigEntry& entry : kConfigTable) {
        const std::string key = port.GetConfigValueKey(PortInfo::ConfigType(entry.type)).first;
        port.SetConfigValue(PortInfo::ConfigType(entry.type), MediaConfigGetIntValue(key));
    }
    SetRealFormat(port);
    if (port.GetIsSupportDisable()) {
        // Only the value 1 enables the display; any other value disables it. Ports that cannot be
        // disabled skip this block and their enable key is not read.
        const bool enable = MediaConfigGetIntValue(kEnableKeyPrefix + std::to_string(port.GetVideoPort())) == 1;
        port.Enable(enable);
        DOUT_LOG(LEVEL_INFO, "%#x enable display[%d]", port.GetDeviceId(), enable ? 1 : 0);
    }
}

// Handles one changed key. The entry's flag is added to what the caller already collected, whether
// or not the new value differs from the old one. A key that belongs to none of the port's five
// names leaves both port and flags untouched.
void MediaDeviceOut::UpdateConfigValue(PortInfo& port, std::string key, unsigned& flags)
{
    for (const ConfigEntry& entry : kConfigTable) {
        if (port.GetConfigValueKey(PortInfo::ConfigType(entry.type)).first != key) {
            continue;
        }
        port.SetConfigValue(PortInfo::ConfigType(entry.type), MediaConfigGetIntValue(key));
        flags |= entry.flag;
        // Runs for every key, the extend mode included, although that value takes no part in the
        // format; the result is then the same format as before.
        SetRealFormat(port);
        return;
    }
}

// The cast to int lets a key that names no known port come back as -1, as with the key
// MEDIACTRL.VO.VOPORT16.WIDTH.
int MediaDeviceOut::GetConfigVideoPort(std::string key) { return static_cast<int>(GetConfigVoVideoPort(key)); }

void MediaDeviceOut::OnResolutionChange(PortInfo& port) { SetRealFormat(port); }

// Settles the format from what the port holds, so it must run again after each change to the
// configured values or to the capabilities. It tells no observer; the notify methods do that.
void MediaDeviceOut::SetRealFormat(PortInfo& port)
{
    const unsigned type = port.GetDeviceType();
    // Other output kinds, such as the virtual camera output, keep the format the engine reported.
    if (type != DEVICE_HDMI_OUT && type != DEVICE_SCREEN) {
        return;
    }
    const std::vector<PortInfo::Format> caps = port.GetCapability();
    if (!caps.empty() && !Supported(port)) {
        // The last capability is the fallback, so the order of the list matters. With 1920x1080p60
        // and 1280x720p50 listed and 2560x1440p60 configured, the port runs at 1280x720p50.
        port.SetFormat(caps.back());
        return;
    }
    port.SetFormat(ConfiguredFormat(port));
}

// The device type plays no part here: a virtual camera output can fail the check although
// SetRealFormat leaves its format alone.
bool MediaDeviceOut::CheckConfigValue(PortInfo& port) { return Supported(port); }

/* ---- observers ---- */

/* Without the media lock: a stream takes its own lock before it. */
template <class Call> void MediaDeviceOut::EachObserver(Call call)
{
    ForEachObserver<MediaDeviceNotify>(call);
}

void MediaDeviceOut::OnLinkStateNotify(PortInfo& port)
{
    const unsigned deviceId = port.GetDeviceId();
    const PortLinkState state = port.GetLinkState();
    // Id and state are read once and captured by value, so every observer is told the same even if
    // one of them changes the port meanwhile.
    EachObserver([this, deviceId, state](MediaDeviceNotify& notify) { notify.OnDevPlugin(*this, deviceId, state); });
}

void MediaDeviceOut::OnResolutionNotify(PortInfo& port)
{
    const unsigned link = static_cast<unsigned>(port.GetLinkState());
    // The two states without a usable picture format are named, not the linked one, so a state
    // such as 3 is still reported.
    if (link == kLinkDown || link == kLinkNoResolution) {
        return;
    }
    const unsigned deviceId = port.GetDeviceId();
    const PortInfo::Format format = port.GetFormat();
    EachObserver(
        [this, deviceId, format](MediaDeviceNotify& notify) { notify.OnDevResolution(*this, deviceId, format); });
}

void MediaDeviceOut::OnConfigNotify(PortInfo& port, unsigned flags)
{
    // Only an unplugged port is silent. A port in state 2 still reports configuration changes,
    // although OnResolutionNotify holds back for it.
    if (static_cast<unsigned>(port.GetLinkState()) == kLinkDown) {
        return;
    }
    const unsigned deviceId = port.GetDeviceId();
    EachObserver([this, deviceId, flags](MediaDeviceNotify& notify) { notify.OnDevUpdate(*this, deviceId, flags); });
}

/* ---- audio ---- */

void MediaDeviceOut::GetSupportAudioState(PortInfo& port, MediaJson& json) const
{
    std::lock_guard<std::mutex> guard(g_audioMutex);
    // When the audio query fails, none of the three members is added. A reader can thus tell "not
    // known" from "no audio", which is written as id 255 and support 0.
    if (!FillAudioCache()) {
        return;
    }
    const std::string name = port.GetDeviceName();
    for (const AudioOutDevice& device : g_audioDevices) {
        if (device.name != name) {
            continue;
        }
        json["supportAudioId"] = MediaJson(device.portId);
        json["supportAudio"] = MediaJson(1);
        MediaJson& list = json["subDevice"];
        for (uint32_t id : device.subDevices) {
            list.Append(MediaJson(id));
        }
        // The first device of that name wins; later entries with the same name are not merged in.
        return;
    }
    json["supportAudioId"] = MediaJson(kNoAudioId);
    json["supportAudio"] = MediaJson(0);
}

/* ---- JSON texts ---- */

std::string MediaDeviceOut::SerializeResolutionInfo(unsigned long event)
{
    const NuviVideoOutPortInfo* info = RecordOf(event);
    if (info == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["videoPort"] = MediaJson(info->videoPort);
    json["linkState"] = MediaJson(info->linkState);
    json["format"]["width"] = MediaJson(info->width);
    json["format"]["height"] = MediaJson(info->height);
    json["format"]["fps"] = MediaJson(info->fps);
    json["format"]["isProgressive"] = MediaJson(info->isProgressive != 0);
    // The record's count may exceed its array, so the loop stops at whichever is smaller: a count
    // of 200 gives 36 entries.
    const u32 caps = info->capbilityNum < NUVI_VIDEO_OUT_CAP_NUM ? info->capbilityNum : NUVI_VIDEO_OUT_CAP_NUM;
    MediaJson& capList = json["capbility"];
    for (u32 i = 0; i < caps; i++) {
        const NuviVideoOutPortCap& cap = info->capbility[i];
        MediaJson item;
        item["width"] = MediaJson(cap.width);
        item["height"] = MediaJson(cap.height);
        item["fps"] = MediaJson(cap.fps);
        item["isProgressive"] = MediaJson(cap.isProgressive != 0);
        capList.Append(item);
    }
    json["ctrlParamType"] = MediaJson(info->ctrlParamType);
    // This is the engine's count as received, while the list below is bounded by the array; with a
    // count of 21 the list has 20 entries.
    json["ctrlParamNum"] = MediaJson(info->ctrlParamNum);
    const u32 params =
        info->ctrlParamNum < NUVI_VIDEO_OUT_CTRL_PARAM_NUM ? info->ctrlParamNum : NUVI_VIDEO_OUT_CTRL_PARAM_NUM;
    MediaJson& paramList = json["ctrlParam"];
    for (u32 i = 0; i < params; i++) {
        const NuviVideoOutCtrlParam& param = info->ctrlParam[i];
        MediaJson item;
        item["paramName"] = MediaJson(FieldText(param.paramName));
        item["option"] = MediaJson(FieldText(param.option));
        item["defaultValue"] = MediaJson(param.defaultValue);
        paramList.Append(item);
    }
    return json.ToStyledString();
}

std::string MediaDeviceOut::SerializePluginInfo(unsigned long event)
{
    const NuviVideoOutPortInfo* info = RecordOf(event);
    if (info == nullptr) {
        return std::string();
    }
    // A linked port yields just its state and number. Every other state yields the full text, so
    // the format and capability members travel with it.
    if (static_cast<unsigned>(info->linkState) != kLinkUp) {
        return SerializeResolutionInfo(event);
    }
    MediaJson json;
    json["linkState"] = MediaJson(info->linkState);
    json["videoPort"] = MediaJson(info->videoPort);
    return json.ToStyledString();
}

std::string MediaDeviceOut::SerializeVideoInfo(unsigned long event)
{
    const NuviVideoOutPortInfo* info = RecordOf(event);
    if (info == nullptr) {
        return std::string();
    }
    MediaJson json;
    (void)GetJsonValue(SerializeResolutionInfo(event), json);
    json["deviceName"] = MediaJson(FieldText(info->deviceName));
    json["mutexGroup"] = MediaJson(info->mutexGroup);
    json["isSlavePort"] = MediaJson(info->isSlavePort != 0);
    json["PCIEPort"] = MediaJson(info->PCIEPort);
    // False for engine port type 10 alone.
    json["needNotify"] = MediaJson(info->portType != kPortTypeNoNotify);
    json["isSupportGUI"] = MediaJson(info->isSupportGUI != 0);
    json["streamType"] = MediaJson(info->streamType);
    json["isSupportDestroyHWC"] = MediaJson(info->isSupportDestroyHWC != 0);
    json["isSupportDisable"] = MediaJson(info->isSupportDisable != 0);
    unsigned displayCap = 0;
    // Only video ports 1 and 2 can get display capabilities; the others report 0. The position in
    // names fixes the bit, so the first and third capability together give 1 + 4 = 5, and
    // reordering the names would change the meaning of the number.
    if (info->videoPort == 1 || info->videoPort == 2) {
        const char* const names[] = {"secondary_show_local_main", "secondary_show_remote_main", "secondary_show_aux"};
        for (unsigned bit = 0; bit < 3; bit++) {
            if (MediaGetCapability(names[bit]) == 1) {
                displayCap |= 1u << bit;
            }
        }
    }
    json["displayCap"] = MediaJson(displayCap);
    return json.ToStyledString();
}

// Describes a registered port from its PortInfo, after configuration and format have been settled,
// whereas SerializeVideoInfo describes a raw engine record. An id with no port gives an empty
// text.
std::string MediaDeviceOut::SerializeInfo(unsigned deviceId)
{
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceType"] = MediaJson(port->GetDeviceType());
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["videoPortId"] = MediaJson(port->GetVideoPort());
    json["plugStatus"] = MediaJson(static_cast<unsigned>(port->GetLinkState()));
    json["mutexDeviceId"] = MediaJson(port->GetGroupId());
    json["videoPresentationType"] = MediaJson(static_cast<unsigned>(port->GetStreamType()));
    json["supportGUI"] = MediaJson(port->GetIsSupportGUI());
    json["displayCap"] = MediaJson(port->GetVoDisplayCap());
    json["isSupportDisable"] = MediaJson(port->GetIsSupportDisable());
    GetSupportAudioState(*port, json);
    // "curformat" is the format the port was settled at; "format" lists what it is capable of.
    json["curformat"] = FormatJson(port->GetFormat());
    MediaJson& formats = json["format"];
    for (const PortInfo::Format& cap : port->GetCapability()) {
        formats.Append(FormatJson(cap));
    }
    json["ctrlParamType"] = MediaJson(port->GetCtrlParamType());
    json["ctrlParamNum"] = MediaJson(port->GetCtrlParamNum());
    MediaJson& params = json["ctrlParam"];
    for (const PortInfo::CtrlParam& param : port->GetCtrlCapability()) {
        MediaJson item;
        item["paramName"] = MediaJson(param.paramName);
        item["option"] = MediaJson(param.option);
        item["defaultValue"] = MediaJson(param.defaultValue);
        params.Append(item);
    }
    json["screenId"] = MediaJson(port->GetScreenId());
    return json.ToStyledString();
}

std::string MediaDeviceOut::SerializePluginNotifyInfo(unsigned deviceId)
{
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["plugStatus"] = MediaJson(static_cast<unsigned>(port->GetLinkState()));
    return json.ToStyledString();
}

std::string MediaDeviceOut::SerializeResolutionNotifyInfo(unsigned deviceId)
{
    PortInfo* port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        DOUT_LOG(LEVEL_ERROR, "info is null ");
        return std::string();
    }
    const PortInfo::Format format = port->GetFormat();
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["plugStatus"] = MediaJson(static_cast<unsigned>(port->GetLinkState()));
    json["format"]["width"] = MediaJson(format.first.width);
    json["format"]["height"] = MediaJson(format.first.height);
    json["format"]["fps"] = MediaJson(format.second);
    return json.ToStyledString();
}

/* ---- diagnosis ---- */

std::string MediaDeviceOut::PrintDeviceInfo()
{
    std::string out;
    for (PortInfo* port : GetDevicePort()) {
        if (port == nullptr) {
            // A null entry ends the whole report: the text gathered so far is dropped and this
            // message alone is returned.
            return "port is nullptr";
        }
        const PortInfo::Format format = port->GetFormat();
        char text[1024];
        // The field widths only pad, they do not cut, so a long device name can overfill the
        // buffer. The negative result is then answered with a failure line and the report goes on.
        if (sprintf_s(text, sizeof(text),
                      "name: %-20s\ndeviceId:  0x%-8x phyId: %-10u streamType: %-10u group: %-10u\n"
                      "linkState: %-10u width: %-10u height:     %-10u isProgressive: %-10u fps:   %-10u\n"
                      "isSlave:   %-10d PCIEPort: %-7u isSupportDisable: %d\n",
                      port->GetDeviceName().c_str(), port->GetDeviceId(), port->GetVideoPort(),
                      static_cast<unsigned>(port->GetStreamType()), port->GetGroupId(),
                      static_cast<unsigned>(port->GetLinkState()), format.first.width, format.first.height,
                      static_cast<unsigned>(format.first.isProgressive), format.second,
                      static_cast<int>(port->IsSlavePort()), port->GetPCIEPort(),
                      static_cast<int>(port->GetIsSupportDisable())) < 0) {
            out += "Get device Info failed!\n";
        } else {
            out += text;
        }
        // One buffer serves the capability and control lines in turn; each is appended to out
        // before the next print overwrites it.
        char line[256];
        for (const PortInfo::Format& cap : port->GetCapability()) {
            if (sprintf_s(line, sizeof(line), "capWidth: %-10u capHeight: %-10u capIsP: %-10u capFps: %-10u\n",
                          cap.first.width, cap.first.height, static_cast<unsigned>(cap.first.isProgressive),
                          cap.second) < 0) {
                out += "sprintf_s error\n";
            } else {
                out += line;
            }
        }
        if (sprintf_s(line, sizeof(line), "ctrlParamType: %-10d ctrlParamNum: %-10d\n",
                      static_cast<int>(port->GetCtrlParamType()), static_cast<int>(port->GetCtrlParamNum())) < 0) {
            out += "sprintf_s error\n";
        } else {
            out += line;
        }
        for (const PortInfo::CtrlParam& param : port->GetCtrlCapability()) {
            if (sprintf_s(line, sizeof(line),
                          "ctrlCapParamName: %-10s ctrlCapOption: %-10s ctrlCapDefaultValue: %-10u \n",
                          param.paramName.c_str(), param.option.c_str(), param.defaultValue) < 0) {
                out += "sprintf_s error\n";
            } else {
                out += line;
            }
        }
    }
    return out;
}
