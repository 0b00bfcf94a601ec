/*
 * SpeakerManager: the speaker table built from the audio server's output
 * devices, the device requests (select, enable, activate, gain, mute,
 * output modes), the audio server's output events and the configuration
 * keys it watches. Prompt tones are in speaker_compound.cpp, routing in
 * speaker_routing.cpp, the module entries in speaker_module.cpp.
 */
#include "speaker_manager.h"

#include <stdio.h>

#include <algorithm>
#include <new>

#include "media_capability.h"
#include "media_json.h"
#include "media_utils.h"
#include "nuvi_audio.h"
#include "speaker_internal.h"

static bool DevCount(u32 (*query)(u32*), const char* errorText, uint32_t* count)
{
    *count = 0;
    const u32 ret = query(count);
    if (ret == AUD_ERR_NO_ENGINE) {
        *count = 0;  // no engine, no devices
        return true;
    }
    if (ret != 0 || *count > SPK_MAX_DEVICES) {
        SPK_LOG(LEVEL_ERROR, "%s", errorText);
        return false;
    }
    return true;
}

bool SpkOutputDevCount(uint32_t* count)
{
    return DevCount(NuviAudioGetOutputDevNums, "NuviAudioGetOutputDevNums error", count);
}

bool SpkInputDevCount(uint32_t* count)
{
    return DevCount(NuviAudioGetInputDevNums, "NuviAudioGetInputDevNums error", count);
}

namespace {

/* One counter per module: device ids are handed out from the media id up. */
unsigned g_deviceIdCounter = SPEAKER_MEDIA_ID;

/* NotifyEvent kinds. */
const unsigned kEventRealVolume = 0;
const unsigned kEventGainChange = 1;
const unsigned kEventDefaultChange = 2;
const unsigned kEventDeviceList = 3;
const unsigned kEventOutputMode = 4;
const unsigned kEventCompoundEnd = 5;

/* RecvAudPortState: the output port status event. */
const unsigned kPortStateOutput = 2;

const unsigned kQuietMute = 0;

/* The output status record: port, connect state, a further word. */
struct OutputStatus {
    uint32_t port;
    uint32_t state;
    uint32_t third;
};
static_assert(sizeof(OutputStatus) == 12, "the output status is 12 bytes");

/* The speaker of one capability record. */
SpkInfo CopyInfo(const uint8_t* caps)
{
    SpkInfo info;
    info.portId = SpkReadU32(caps, SPK_CAPS_PORT);
    info.isPhysicDevice = SpkReadU32(caps, SPK_CAPS_PHYSICAL) == 1;
    info.plugStatus = caps[SPK_CAPS_CONNECT];
    info.enablePlug = SpkReadU32(caps, SPK_CAPS_ENABLE_PLUG);
    info.isMute = caps[SPK_CAPS_MUTE] != 0;
    info.deviceName = SpkReadText(caps, SPK_CAPS_NAME, SPK_CAPS_NAME_SIZE);
    info.isDefault = caps[SPK_CAPS_DEFAULT] != 0;
    info.volume = static_cast<uint8_t>(SpkReadU32(caps, SPK_CAPS_GAIN) & 0xFFu);
    info.audioDevType = SpkReadU32(caps, SPK_CAPS_DEV_TYPE);
    const uint32_t count = SpkReadU32(caps, SPK_CAPS_SUB_NUM);
    for (uint32_t i = 0; i < count; i++) {
        if (i >= SPK_CAPS_SUB_MAX) {
            SPK_LOG(LEVEL_ERROR, "out of ranger, index: %d", static_cast<int>(i));
            break;
        }
        info.subDevices.emplace_back(SpkReadU32(caps, SPK_CAPS_SUB_IDS + 4 * i),
                                     SpkReadText(caps, SPK_CAPS_SUB_NAMES + SPK_CAPS_NAME_SIZE * i,
                                                 SPK_CAPS_NAME_SIZE));
    }
    return info;
}

/* All output capability records; false (with its log) on a failed query. */
bool ReadAllOutputCaps(std::vector<uint8_t>& records, uint32_t& count)
{
    if (!SpkOutputDevCount(&count)) {
        return false;
    }
    records.assign(static_cast<size_t>(count) * SPK_CAPS_SIZE, 0);
    if (count != 0 && NuviAudioGetOutputDevCaps(count, records.data()) != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioGetOutputDevCaps error");
        return false;
    }
    return true;
}

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

} // namespace

/* ---- construction ---- */

SpeakerManager::SpeakerManager() : Media(static_cast<int>(SPEAKER_MEDIA_ID), SPEAKER_MEDIA_NAME)
{
    for (const char* key :
         {SPEAKER_KEY_KEYTONEMODE, SPEAKER_KEY_QUIET, SPEAKER_KEY_LINEIN_LOCALOUT, SPEAKER_KEY_SELECT_NAME}) {
        MediaConfigAddValueListener(key, *this);
    }
}

SpeakerManager::~SpeakerManager() = default;

MediaInterface::AsInterface* SpeakerManager::Interfaces() { return static_cast<SpeakerManagerInterface*>(this); }

void SpeakerManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    LoadAudio();
    InitSpeakerInfo();
    SPK_LOG(LEVEL_INFO, "speaker on register media succeed!");
}

void SpeakerManager::OnDeregisterMedia() {}

void SpeakerManager::onBootEvent()
{
    g_deviceIdCounter = SPEAKER_MEDIA_ID;
    InitSpeakerInfo();
}

void SpeakerManager::OnAudioServerStart()
{
    g_deviceIdCounter = SPEAKER_MEDIA_ID;
    LoadAudio();
    InitSpeakerInfo();
    const std::vector<SpeakerNotify*> observers = SpeakerObservers();
    if (observers.empty()) {
        SPK_LOG(LEVEL_ERROR, "Not found speaker observers.");
    }
    for (SpeakerNotify* observer : observers) {
        observer->OnAudioServerStartNotify();
    }
}

MediaControl* SpeakerManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> lock(GetLock());
    Speaker* control = new (std::nothrow) Speaker(*this);
    if (control == nullptr) {
        SPK_LOG(LEVEL_ERROR, "speaker new failed!");
    }
    return control;
}

void SpeakerManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> lock(GetLock());
    delete &control;
}

/* ---- the table ---- */

unsigned SpeakerManager::GetNewSpeakerDeviceId()
{
    if ((g_deviceIdCounter & 0xFFFFu) == 0xFFFFu) {
        g_deviceIdCounter = SPEAKER_MEDIA_ID;
    }
    while (speakers_.count(g_deviceIdCounter) != 0) {
        g_deviceIdCounter++;
    }
    return g_deviceIdCounter;
}

void SpeakerManager::InitSpeakerInfo()
{
    speakers_.clear();
    portMap_.clear();
    std::vector<uint8_t> records;
    uint32_t count = 0;
    if (!ReadAllOutputCaps(records, count)) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        AddSpeakerInfo(records.data() + static_cast<size_t>(i) * SPK_CAPS_SIZE);
    }
}

unsigned SpeakerManager::AddSpeakerInfo(const uint8_t* caps)
{
    const unsigned deviceId = GetNewSpeakerDeviceId();
    SpkInfo info = CopyInfo(caps);
    speakers_[deviceId] = info;
    linkMap_[deviceId] = std::vector<unsigned>();
    portMap_[info.portId] = deviceId;
    SPK_LOG(LEVEL_INFO, "speak register devId[%#x] audId[%#x] devType[%u], device[%s] connectState[%u]", deviceId,
            info.portId, info.audioDevType, info.deviceName.c_str(), info.plugStatus);
    return deviceId;
}

unsigned SpeakerManager::AddSpeaker(unsigned port)
{
    std::vector<uint8_t> caps(SPK_CAPS_SIZE, 0);
    (void)NuviAudioGetOutputDevCapItem(port, caps.data());
    return AddSpeakerInfo(caps.data());
}

void SpeakerManager::DeleteSpeaker(unsigned port)
{
    auto mapped = portMap_.find(port);
    if (mapped == portMap_.end()) {
        SPK_LOG(LEVEL_ERROR, "speaker [%#x] is not registered", port);
    }
    const unsigned deviceId = mapped != portMap_.end() ? mapped->second : SPEAKER_NO_PORT;
    const size_t eraseSpkInfo = speakers_.erase(deviceId);
    const size_t eraseIdMap = portMap_.erase(port);
    const size_t eraseLinkMap = linkMap_.erase(deviceId);
    if (eraseSpkInfo != 1 || eraseIdMap != 1 || eraseLinkMap != 1) {
        SPK_LOG(LEVEL_ERROR, "delete [%#x] error eraseSpkInfo[%d] eraseIdMap[%d] eraseLinkMap[%d]", port,
                static_cast<int>(eraseSpkInfo), static_cast<int>(eraseIdMap), static_cast<int>(eraseLinkMap));
    }
    SPK_LOG(LEVEL_INFO, "delete spk[%#x]", port);
}

void SpeakerManager::UpdataInfoByPort(unsigned port)
{
    InvokeNote note("SpeakerManager", __func__, __LINE__);
    auto mapped = portMap_.find(port);
    if (mapped == portMap_.end()) {
        SPK_LOG(LEVEL_ERROR, "error audio port id %#x", port);
        return;
    }
    std::vector<uint8_t> records;
    uint32_t count = 0;
    if (!ReadAllOutputCaps(records, count)) {
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* caps = records.data() + static_cast<size_t>(i) * SPK_CAPS_SIZE;
        if (SpkReadU32(caps, SPK_CAPS_PORT) != port) {
            continue;
        }
        SpkInfo& info = speakers_[mapped->second];
        info = CopyInfo(caps);
        SPK_LOG(LEVEL_INFO, "speaker update device[%s] connectState[%u] audioPortId[%#x]", info.deviceName.c_str(),
                info.plugStatus, port);
        return;
    }
}

/* ---- queries ---- */

unsigned SpeakerManager::GetSpeakerInfo(unsigned int deviceId, SpkInfo& info)
{
    auto it = speakers_.find(deviceId);
    if (it == speakers_.end()) {
        SPK_LOG(LEVEL_ERROR, "no such id[0x%x]", deviceId);
        return SPEAKER_FAIL;
    }
    info = it->second;
    return 0;
}

std::map<unsigned int, SpkInfo> SpeakerManager::GetSpeakerInfo() { return speakers_; }

unsigned SpeakerManager::GetDeviceIds(std::vector<unsigned int>& ids)
{
    for (const auto& entry : speakers_) {
        ids.push_back(entry.first);
    }
    std::sort(ids.begin(), ids.end());
    return 0;
}

unsigned SpeakerManager::GetPortId(std::string name)
{
    for (const auto& entry : speakers_) {
        if (entry.second.deviceName == name) {
            return entry.second.portId;
        }
    }
    return SPEAKER_NO_PORT;
}

unsigned SpeakerManager::GetSelectedSpeaker()
{
    auto it = portMap_.find(selectedPort_);
    return selectedPort_ == SPEAKER_NO_PORT || it == portMap_.end() ? SPEAKER_FAIL : it->second;
}

bool SpeakerManager::GetDiagStatus() { return testing_; }

bool SpeakerManager::BusyDevice(unsigned deviceId) const
{
    for (ZOrizaControl* control : GetControllerByDeviceId(deviceId)) {
        if (control != nullptr && control->ControlStatus() == ZOrizaControl::RUNNING) {
            return true;
        }
    }
    return false;
}

std::string SpeakerManager::SerializeInfo(unsigned int deviceId)
{
    auto it = speakers_.find(deviceId);
    if (it == speakers_.end()) {
        SPK_LOG(LEVEL_ERROR, "no such id[0x%x]", deviceId);
        return std::string();
    }
    const SpkInfo& info = it->second;
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["groupId"] = MediaJson(info.portId);
    json["deviceName"] = MediaJson(info.deviceName);
    json["plugStatus"] = MediaJson(info.plugStatus);
    json["enablePlug"] = MediaJson(info.enablePlug);
    json["diagStatus"] = MediaJson(testing_ ? 1 : 0);
    json["isDefault"] = MediaJson(info.isDefault);
    json["isMute"] = MediaJson(info.isMute);
    json["volume"] = MediaJson(static_cast<int>(info.volume));
    json["isPhysicDevice"] = MediaJson(info.isPhysicDevice);
    json["subDeviceNum"] = MediaJson(static_cast<unsigned>(info.subDevices.size()));
    json["audioDevType"] = MediaJson(static_cast<int>(info.audioDevType));
    json["isSelected"] = MediaJson(selectedPort_ == info.portId ? 1 : 0);
    for (const auto& sub : info.subDevices) {
        MediaJson item;
        item["subDeviceId"] = MediaJson(sub.first);
        item["subDeviceName"] = MediaJson(sub.second);
        json["subDevices"].Append(item);
    }
    json["isBusy"] = MediaJson(BusyDevice(deviceId) ? 1 : 0);
    return json.ToStyledString();
}

std::string SpeakerManager::PrintDeviceInfo()
{
    std::string text;
    for (const auto& entry : speakers_) {
        const SpkInfo& info = entry.second;
        char line[1024];
        const int n = snprintf(line, sizeof(line),
                               "name: %-20s\ndeviceId:   0x%-8x phyId: %-10u diagStatus: %-10d\nenablePlug: %-10u  "
                               "linkState: %-10u\n",
                               info.deviceName.c_str(), entry.first, info.portId, testing_ ? 1 : 0, info.enablePlug,
                               info.plugStatus);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
            return "Get device Info failed!";
        }
        text += line;
        for (const auto& sub : info.subDevices) {
            char subLine[256];
            const int m = snprintf(subLine, sizeof(subLine), "subDeviceId: %-10u subDeviceName: %-30s\n", sub.first,
                                   sub.second.c_str());
            text += m < 0 || static_cast<size_t>(m) >= sizeof(subLine) ? std::string("sprintf_s error\n")
                                                                        : std::string(subLine);
        }
    }
    return text;
}

/* ---- device control ---- */

unsigned SpeakerManager::FindPortOfDevice(unsigned deviceId)
{
    for (const auto& entry : portMap_) {
        SPK_LOG(LEVEL_INFO, "portId %#x deviceId %#x, ", entry.first, entry.second);
        if (entry.first == SPEAKER_NO_PORT) {
            break;
        }
        if (entry.second == deviceId) {
            return entry.first;
        }
    }
    return SPEAKER_NO_PORT;
}

unsigned SpeakerManager::EnableDevice(unsigned int deviceId, bool enable)
{
    const unsigned port = FindPortOfDevice(deviceId);
    if (port == SPEAKER_NO_PORT) {
        SPK_LOG(LEVEL_ERROR, "can not find valid portId by deviceId %#x", deviceId);
        return SPEAKER_FAIL;
    }
    const u32 ret = NuviAudioSwitchOutDevice(port, enable ? 1 : 0);
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioSwitchOutDevice failed, portId %#x, enable %s ret=%#x", port,
                TrueFalse(enable), ret);
        return SPEAKER_FAIL;
    }
    SPK_LOG(LEVEL_INFO, "NuviAudioSwitchOutDevice succeed, portId %#x, enable %s", port, TrueFalse(enable));
    return 0;
}

unsigned SpeakerManager::ActivateDevice(unsigned int deviceId, bool enable)
{
    if (deviceId == SPEAKER_NO_PORT) {
        ActivateDefaultDevice(enable);
        return 0;
    }
    const unsigned port = FindPortOfDevice(deviceId);
    if (port == SPEAKER_NO_PORT) {
        SPK_LOG(LEVEL_ERROR, "get portId from deviceId %#x failed", deviceId);
        return SPEAKER_FAIL;
    }
    const u32 ret = NuviAudioActivateOutDevice(port, enable ? 1 : 0);
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioActivateDevice failed, portId %#x, enable %d, ret=%#x", port, enable ? 1 : 0,
                ret);
        return SPEAKER_FAIL;
    }
    SPK_LOG(LEVEL_INFO, "NuviAudioActivateDevice succeed, portId %#x, enable %d, ret=%#x", port, enable ? 1 : 0, ret);
    return 0;
}

void SpeakerManager::ActivateDefaultDevice(bool enable)
{
    if (MediaGetCapability(SPEAKER_CAP_SELECT_DEVICE) == 0 || GetSelectedSpeaker() != SPEAKER_FAIL) {
        return;
    }
    for (const auto& entry : speakers_) {
        if (!entry.second.isDefault) {
            continue;
        }
        const unsigned port = entry.second.portId;
        const u32 ret = NuviAudioActivateOutDevice(port, enable ? 1 : 0);
        if (ret != 0) {
            SPK_LOG(LEVEL_ERROR, "NuviAudioActivateOutDevice failed, portId %#x,enable %d, ret %#x", port,
                    enable ? 1 : 0, ret);
        } else {
            SPK_LOG(LEVEL_INFO, "spk not selected, activate default! port[%#x]", port);
        }
        return;
    }
    SPK_LOG(LEVEL_ERROR, "activate default spk failed");
}

unsigned SpeakerManager::SelectSpeaker(unsigned int deviceId)
{
    if (deviceId == SPEAKER_NO_PORT && portMap_.count(selectedPort_) != 0) {
        (void)ActivateDevice(portMap_[selectedPort_], false);
        SPK_LOG(LEVEL_INFO, "deactivate port[%#x]", selectedPort_);
        selectedPort_ = SPEAKER_NO_PORT;
    }
    auto it = speakers_.find(deviceId);
    if (it == speakers_.end()) {
        SPK_LOG(LEVEL_ERROR, "not found spk: devId[%#x]", deviceId);
        return SPEAKER_FAIL;
    }
    const unsigned port = it->second.portId;
    SPK_LOG(LEVEL_INFO, "select new spk devId[%#x] port[%#x]", deviceId, port);
    if (selectedPort_ != SPEAKER_NO_PORT && portMap_.count(selectedPort_) != 0) {
        (void)ActivateDevice(portMap_[selectedPort_], false);
    }
    if (portMap_.count(port) == 0) {
        /* The speaker has no audio port to activate: nothing was selected. */
        SPK_LOG(LEVEL_ERROR, "spk devId[%#x] has no mapped port[%#x]", deviceId, port);
        return SPEAKER_FAIL;
    }
    (void)ActivateDevice(deviceId, true);
    selectedPort_ = port;
    return 0;
}

void SpeakerManager::SelectSpeaker(const std::string& name)
{
    SPK_LOG(LEVEL_INFO, "select new speaker[%s]", name.c_str());
    const unsigned port = GetPortId(name);
    if (selectedPort_ != SPEAKER_NO_PORT && portMap_.count(selectedPort_) != 0) {
        (void)ActivateDevice(portMap_[selectedPort_], false);
    }
    if (port == SPEAKER_NO_PORT) {
        return;
    }
    auto mapped = portMap_.find(port);
    if (mapped != portMap_.end()) {
        (void)ActivateDevice(mapped->second, true);
        selectedPort_ = port;
    }
}

unsigned SpeakerManager::SetVolume(unsigned int volume, unsigned int id)
{
    if (MediaGetCapability(SPEAKER_CAP_SELECT_DEVICE) == 1) {
        const unsigned port = GetPortId(MediaConfigGetValue(SPEAKER_KEY_SELECT_NAME));
        if (port == SPEAKER_NO_PORT) {
            SPK_LOG(LEVEL_ERROR, "invalid portId!");
            return SPEAKER_FAIL;
        }
        SPK_LOG(LEVEL_INFO, "set speaker volume portId[%#x] volume[%d]", port, static_cast<int>(volume));
        const u32 ret = NuviAudioSetOutDeviceGain(port, volume);
        if (ret != 0) {
            SPK_LOG(LEVEL_ERROR, "NuviAudioSetOutDeviceGain failed ret[%d]", static_cast<int>(ret));
            return SPEAKER_FAIL;
        }
        UpdataInfoByPort(port);
        return 0;
    }
    auto it = speakers_.find(id);
    const unsigned port = it != speakers_.end() ? it->second.portId : id;
    const u32 ret = NuviAudioSetOutDeviceGain(port, volume);
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioSetOutDeviceGain failed ret[%d]", static_cast<int>(ret));
        return SPEAKER_FAIL;
    }
    return 0;
}

unsigned SpeakerManager::SetSpeakerMute(bool mute, SpeakerOpt::MuteType type)
{
    const unsigned flag = mute ? 1u : 0u;
    if (static_cast<unsigned>(type) == kQuietMute) {
        const uint32_t ret = MediaConfigSetValue(SPEAKER_KEY_QUIET, mute ? "1" : "0");
        if (ret != 0) {
            SPK_LOG(LEVEL_ERROR, "speaker mute or unmute failed:%#x", ret);
            return SPEAKER_FAIL;
        }
        if (quietState_ == flag) {
            SPK_LOG(LEVEL_INFO, "no need to set speaker muter %d", static_cast<int>(flag));
        } else {
            quietState_ = flag;
            NotifySpeakerState(quietState_);
            SPK_LOG(LEVEL_INFO, "speaker unmute(0) or mute(1) succeed %d", static_cast<int>(flag));
        }
        return 0;
    }
    const uint32_t ret = MediaConfigSetValue(SPEAKER_KEY_KEYTONEMODE, mute ? "1" : "0");
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "KeyTone mute or unmute failed:%#x", ret);
    } else {
        SPK_LOG(LEVEL_INFO, "KeyTone unmute(0) or mute(1) succeed %d", static_cast<int>(flag));
    }
    return ret;
}

unsigned SpeakerManager::SetAudioAuxEnable(MediaDeviceType type, int value, bool enable)
{
    (void)type;
    (void)value;
    (void)enable;
    SPK_LOG(LEVEL_INFO, "Audio set AudioAux Enable success");
    return 0;
}

/* ---- output modes ---- */

unsigned SpeakerManager::GetAudioVolumeRange(unsigned port, SpkModeInfo& info)
{
    std::vector<uint8_t> caps(SPK_CAPS_SIZE, 0);
    u32 ret = NuviAudioGetOutputDevCapItem(port, caps.data());
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioGetOutputDevCapItem failed, portId %d, ret=%d", static_cast<int>(port),
                static_cast<int>(ret));
        return SPEAKER_FAIL;
    }
    u32 minGain = 0;
    u32 maxGain = 0;
    ret = NuviAudioGetOutDeviceGainRange(port, &minGain, &maxGain);
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioGetOutDeviceGainRange failed ret=%d", static_cast<int>(ret));
        return SPEAKER_FAIL;
    }
    info.devCap = SpkReadU32(caps.data(), SPK_CAPS_GAIN) & 0xFFu;
    info.gainFirst = minGain;
    info.gainSecond = maxGain;
    return 0;
}

unsigned SpeakerManager::GetSpeakerModeInfoList(std::vector<SpkModeInfo>& modes)
{
    u32 count = 0;
    u32 ret = NuviAudioGetOutputModeListNum(&count);
    if (ret != 0 || count > SPK_MAX_DEVICES) {
        SPK_LOG(LEVEL_ERROR, "get mode list num failed:%d", static_cast<int>(ret));
        return SPEAKER_FAIL;
    }
    if (count == 0) {
        return 0;
    }
    std::vector<uint8_t> records(static_cast<size_t>(count) * SPK_MODE_SIZE, 0);
    ret = NuviAudioGetOutputModeList(records.data(), static_cast<int>(count));
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "get mode list failed:%d", static_cast<int>(ret));
        return SPEAKER_FAIL;
    }
    for (u32 i = 0; i < count; i++) {
        const uint8_t* record = records.data() + static_cast<size_t>(i) * SPK_MODE_SIZE;
        SpkModeInfo info;
        info.outputMode = SpkReadU32(record, SPK_MODE_ID);
        info.outputPort = SpkReadU32(record, SPK_MODE_PORT);
        info.modeFlag = SpkReadU32(record, SPK_MODE_FLAG) == 1 ? 1 : 0;
        info.modeAttr = SpkReadU16(record, SPK_MODE_VALUE);
        info.modeExtra = record[SPK_MODE_BYTE];
        info.name = SpkReadText(record, SPK_MODE_NAME, SPK_MODE_NAME_SIZE);
        (void)GetAudioVolumeRange(info.outputPort, info);
        modes.push_back(info);
    }
    return 0;
}

unsigned SpeakerManager::SetSpeakeOutputMode(unsigned int type, unsigned int id)
{
    const u32 ret = NuviAudioSetOutputMode(type, id);
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "set out put mode failed:%d", static_cast<int>(ret));
    }
    return ret;
}

/* ---- observers ---- */

std::vector<SpeakerNotify*> SpeakerManager::SpeakerObservers()
{
    std::vector<Observer<ZOriza>*> copy;
    {
        std::lock_guard<std::recursive_mutex> guard(Subject<ZOriza>::GetLock());
        copy = MediaSubject::GetObservers();
    }
    std::vector<SpeakerNotify*> speakers;
    for (Observer<ZOriza>* observer : copy) {
        SpeakerNotify* notify = dynamic_cast<SpeakerNotify*>(observer);
        if (notify != nullptr && observer->GetObserverType() == SPEAKER_OBSERVER_TYPE) {
            speakers.push_back(notify);
        }
    }
    return speakers;
}

void SpeakerManager::NotifyDiagnoseStatus(bool testing)
{
    for (SpeakerNotify* observer : SpeakerObservers()) {
        observer->OnDiagnoseStatusChange(static_cast<SpeakerOpt::PlayType>(0), testing);
    }
}

void SpeakerManager::NotifyBusiness(const std::string& text)
{
    for (SpeakerNotify* observer : SpeakerObservers()) {
        observer->OnAudioBusinessNotify(text);
    }
}

void SpeakerManager::NotifySpeakerState(unsigned state)
{
    const std::vector<SpeakerNotify*> observers = SpeakerObservers();
    if (observers.empty()) {
        SPK_LOG(LEVEL_ERROR, "Not found speaker observers.");
    }
    for (SpeakerNotify* observer : observers) {
        observer->OnSpeakerStateNotify(SPEAKER_MEDIA_ID, state);
    }
}

/* ---- events ---- */

void SpeakerManager::NotifyEvent(unsigned event, void* data)
{
    if (data == nullptr) {
        SPK_LOG(LEVEL_ERROR, "eventData is null, event[%u]", event);
        return;
    }
    switch (event) {
        case kEventRealVolume: {
            const uint8_t* words = static_cast<const uint8_t*>(data);
            std::vector<int> levels;
            for (uint32_t i = 0; i < 3; i++) {
                levels.push_back(static_cast<int>(SpkReadU32(words, 4 * i)));
            }
            for (SpeakerNotify* observer : SpeakerObservers()) {
                observer->OnRealVolumeNotify(levels);
            }
            break;
        }
        case kEventGainChange:
            OnGainChange(data);
            break;
        case kEventDefaultChange:
            OnDefaultChange(data);
            break;
        case kEventDeviceList:
            OnDeviceListChange(data);
            break;
        case kEventOutputMode:
            OnOutputModeChange(data);
            break;
        case kEventCompoundEnd:
            OnCompoundEnd(data);
            break;
        default:
            break;
    }
}

void SpeakerManager::UpdateOutGain(unsigned port, uint8_t volume, bool mute)
{
    auto mapped = portMap_.find(port);
    if (mapped == portMap_.end()) {
        SPK_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
        return;
    }
    auto it = speakers_.find(mapped->second);
    if (it == speakers_.end()) {
        SPK_LOG(LEVEL_ERROR, "deviceId[%#x] not exist", mapped->second);
        return;
    }
    it->second.volume = volume;
    it->second.isMute = mute;
}

void SpeakerManager::OnGainChange(const void* data)
{
    const unsigned port = SpkReadU32(static_cast<const uint8_t*>(data), 0);
    std::vector<uint8_t> caps(SPK_CAPS_SIZE, 0);
    const u32 ret = NuviAudioGetOutputDevCapItem(port, caps.data());
    if (ret != 0) {
        SPK_LOG(LEVEL_ERROR, "get dev item failed:%d", static_cast<int>(ret));
        return;
    }
    const uint8_t volume = static_cast<uint8_t>(SpkReadU32(caps.data(), SPK_CAPS_GAIN) & 0xFFu);
    const bool mute = caps[SPK_CAPS_MUTE] != 0;
    MediaJson json;
    json["deviceId"] = MediaJson(port);
    json["volume"] = MediaJson(static_cast<int>(volume));
    json["type"] = MediaJson(1);
    json["isMute"] = MediaJson(mute);
    UpdateOutGain(port, volume, mute);
    const std::string text = json.ToStyledString();
    SPK_LOG(LEVEL_ERROR, "out gain change:%s", text.c_str());
    for (SpeakerNotify* observer : SpeakerObservers()) {
        observer->OnSpeakerVolumeChange(text);
    }
}

void SpeakerManager::UpdateDefaultDevice(unsigned deviceId)
{
    for (auto& entry : speakers_) {
        entry.second.isDefault = false;
    }
    auto it = speakers_.find(deviceId);
    if (it != speakers_.end()) {
        it->second.isDefault = true;
    }
}

void SpeakerManager::OnDefaultChange(const void* data)
{
    const unsigned port = SpkReadU32(static_cast<const uint8_t*>(data), 0);
    auto mapped = portMap_.find(port);
    if (mapped == portMap_.end()) {
        SPK_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
        return;
    }
    const unsigned deviceId = mapped->second;
    UpdateDefaultDevice(deviceId);
    for (SpeakerNotify* observer : SpeakerObservers()) {
        observer->OnDefaultDevChange(1, deviceId);
    }
}

void SpeakerManager::OnDeviceListChange(const void* data)
{
    const uint8_t* change = static_cast<const uint8_t*>(data);
    const bool add = change[1] != 0;
    const unsigned port = SpkReadU32(change, 4);
    unsigned deviceId = 0;
    std::string name;
    unsigned state = 0;
    if (add) {
        deviceId = AddSpeaker(port);
        name = speakers_[deviceId].deviceName;
        state = 1;
    } else {
        auto mapped = portMap_.find(port);
        if (mapped == portMap_.end()) {
            SPK_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
            return;
        }
        deviceId = mapped->second;
        name = speakers_[deviceId].deviceName;
        DeleteSpeaker(port);
    }
    SPK_LOG(LEVEL_INFO, "NotifyPortState [%s] deviceId[%#x] state[%d]", name.c_str(), deviceId,
            static_cast<int>(state));
    for (SpeakerNotify* observer : SpeakerObservers()) {
        observer->OnDevPlugin(deviceId, static_cast<PortInfo::LinkState>(state), state, name);
    }
}

void SpeakerManager::OnOutputModeChange(const void* data)
{
    const uint8_t* record = static_cast<const uint8_t*>(data);
    SpkModeInfo info;
    info.outputMode = SpkReadU32(record, SPK_MODE_ID);
    info.outputPort = SpkReadU32(record, SPK_MODE_PORT);
    info.modeFlag = SpkReadU32(record, SPK_MODE_FLAG) != 0 ? 1 : 0;
    info.modeAttr = SpkReadU16(record, SPK_MODE_VALUE);
    info.modeExtra = record[SPK_MODE_BYTE];
    if (record[SPK_MODE_NAME] != 0) {
        info.name = SpkReadText(record, SPK_MODE_NAME, SPK_MODE_NAME_SIZE);
    }
    (void)GetAudioVolumeRange(info.outputPort, info);
    SPK_LOG(LEVEL_INFO, "Notify output change");
    for (SpeakerNotify* observer : SpeakerObservers()) {
        observer->OnSpeakerModeChange(info);
    }
}

void SpeakerManager::RecvAudPortState(unsigned eventId, void* data)
{
    if (eventId != kPortStateOutput) {
        SPK_LOG(LEVEL_ERROR, "speaker receive error eventId[%d]", static_cast<int>(eventId));
        return;
    }
    if (data == nullptr) {
        SPK_LOG(LEVEL_ERROR, "eventData is null, event[%u]", eventId);
        return;
    }
    OutputStatus status;
    memcpy(&status, data, sizeof(status));
    auto mapped = portMap_.find(status.port);
    if (mapped == portMap_.end()) {
        SPK_LOG(LEVEL_ERROR, "no such speaker id[%#x]", status.port);
        return;
    }
    SpkInfo& info = speakers_[mapped->second];
    if (info.plugStatus != status.state) {
        MediaLogger::SysLogPrint(MediaLogger::LEVEL_INFO, "SPEAKER", "SpeakerManager", __LINE__, "AudioOut[%s] %s.",
                                 info.deviceName.c_str(), status.state != 0 ? "plug in" : "plug out");
    }
    UpdateStatus(status.port, status.state);
    NotifyUacLinkState(status.port, status.state, status.third);
}

void SpeakerManager::UpdateStatus(unsigned port, unsigned state)
{
    auto mapped = portMap_.find(port);
    if (mapped == portMap_.end()) {
        return;
    }
    SpkInfo& info = speakers_[mapped->second];
    const bool changed = info.plugStatus != state;
    info.plugStatus = state;
    SPK_LOG(LEVEL_INFO, "speaker update info, device[%s] connectState[%u] portId[%#x]", info.deviceName.c_str(),
            state, port);
    if (info.audioDevType == SPEAKER_AUDIO_TYPE_SUBMIX && changed) {
        NotifySubmixPlugState(state);
    }
}

void SpeakerManager::NotifyUacLinkState(unsigned port, unsigned state, unsigned third)
{
    auto mapped = portMap_.find(port);
    if (mapped == portMap_.end()) {
        SPK_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
        return;
    }
    auto it = speakers_.find(mapped->second);
    if (it == speakers_.end()) {
        SPK_LOG(LEVEL_ERROR, "deviceId[%#x] not exist", mapped->second);
        return;
    }
    const std::string name = it->second.deviceName;
    const unsigned deviceId = mapped->second;
    ForEachObserver<SpeakerNotify>([deviceId, state, third, &name](SpeakerNotify& notify) {
        notify.OnDevPlugin(deviceId, static_cast<PortInfo::LinkState>(state), third, name);
    });
}

/* ---- configuration ---- */

void SpeakerManager::OnValueChange(std::string key, std::string value)
{
    (void)value;
    if (key == SPEAKER_KEY_QUIET) {
        quietState_ = static_cast<unsigned>(MediaConfigGetIntValue(key));
        NotifySpeakerState(quietState_);
    } else if (key == SPEAKER_KEY_LINEIN_LOCALOUT) {
        lineInLocalOut_ = static_cast<unsigned>(MediaConfigGetIntValue(key));
        FreshSubmixAudioPortStatus();
    } else if (key == SPEAKER_KEY_SELECT_NAME) {
        SelectSpeaker(MediaConfigGetValue(key));
    }
}
