/*
 * MicrophoneManager: the table of input devices built from the audio
 * server's capability records, selection, activation, mute, gain, the local
 * loop-back, the audio server's input events, configuration changes and the
 * module's entry points. Capabilities and detection events are in
 * microphone_caps.cpp, projection inputs and the speakerphone in
 * microphone_projection.cpp.
 */
#include "microphone_manager.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "media_capability.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "media_utils.h"
#include "nuvi_audio.h"

#define MIC_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "MicrophoneManager", __LINE__, __VA_ARGS__)

namespace {

/* Offsets of the input capability record (NuviAudDevInCaps). */
const size_t kCapDevType = 0;
const size_t kCapPort = 4;
const size_t kCapName = 8;
const size_t kCapNameSize = 512;
const size_t kCapPhysical = 520;
const size_t kCapEnablePlug = 524;
const size_t kCapGainCtrl = 528;
const size_t kCapEnableCtrl = 532;
const size_t kCapVolDisplay = 536;
const size_t kCapSubNum = 540;
const size_t kCapMicInput = 544;
const size_t kCapSubIds = 548;
const size_t kCapSubNames = 676;
const size_t kCapIsDefault = 17060;
const size_t kCapIsMute = 17063;
const size_t kCapGainLevel = 17064;
// Ties the offsets together: 676 + 32 * 512 = 17060. A changed name size or sub-device count that
// shifts the later fields fails to compile.
static_assert(kCapSubNames + MIC_SUB_DEVICE_MAX * kCapNameSize == kCapIsDefault, "sub-device names end at 17060");
static_assert(kCapGainLevel + 4 == MIC_IN_CAPS_SIZE, "the input record is 17068 bytes");

/* Real-volume event: group count at 12, groups of 264 bytes from 20. */
const size_t kVolGroupCount = 12;
const size_t kVolGroups = 20;
// A group is a count (4 bytes), 32 channel numbers (128) and 32 levels (128), 260 bytes in all;
// the last 4 bytes of the 264 are not read.
const size_t kVolGroupSize = 264;
const int32_t kVolEntriesMax = 32;
/* Channel numbers above this are refused: the vector would only grow. */
const int32_t kVolChannelMax = 1023;

const unsigned kPortStateEvent = 1;
const unsigned kAudioTypeSubmix = 3;
const unsigned kAudioTypeProjectionA = 1;
const unsigned kAudioTypeProjectionB = 13;

// Holds the id handed out last, not the next one. At the media id it means that none has been
// given yet.
unsigned g_deviceIdCounter = MIC_MEDIA_ID; /* server task only */

// offset counts bytes here, whereas the function of the same name in microphone_caps.cpp takes a
// word index.
uint32_t Word(const uint8_t* record, size_t offset)
{
    uint32_t value;
    memcpy(&value, record + offset, sizeof(value));
    return value;
}

int32_t SignedWord(const uint8_t* record, size_t offset)
{
    int32_t value;
    memcpy(&value, record + offset, sizeof(value));
    return value;
}

// Reads a fixed-size text field. The bound keeps a name that fills its field without a terminator
// from running into the next one.
std::string Text(const uint8_t* record, size_t offset, size_t size)
{
    const char* text = reinterpret_cast<const char*>(record + offset);
    return std::string(text, strnlen(text, size));
}

bool IsTypecDevice(const std::string& name) { return name == "Type-C" || name == "Type-C 2"; }

} // namespace

// Does not touch the table: ids still in use are skipped by GetNewMicDeviceId, so a reset alone
// cannot produce a duplicate.
void MicResetDeviceIdCounter() { g_deviceIdCounter = MIC_MEDIA_ID; }

/* ---- construction ---- */

MicrophoneManager::MicrophoneManager()
    : Media(static_cast<int>(MIC_MEDIA_ID), MIC_MEDIA_NAME), capabilities_(MIC_CAP_TYPE_COUNT)
{
    // Each key listed here has a branch in OnValueChange; a new key needs both, or its changes are
    // not delivered or are ignored.
    for (const char* key : {MIC_KEY_MUTE, MIC_KEY_LINEIN_TYPE, MIC_KEY_OUTPUT_MODE, MIC_KEY_AEC, MIC_KEY_SELECT_NAME}) {
        MediaConfigAddValueListener(key, *this);
    }
}

MicrophoneManager::~MicrophoneManager() {}

// The class has several bases, so the cast picks the MicManagerInterface part, the one through
// which callers reach the requests.
MediaInterface::AsInterface* MicrophoneManager::Interfaces() { return static_cast<MicManagerInterface*>(this); }

// Returns null when memory runs out, so the caller has to check. The caller owns the control until
// it passes it to DestoryControl.
MediaControl* MicrophoneManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> guard(Media::GetLock());
    Microphone* control = new (std::nothrow) Microphone(*this);
    if (control == nullptr) {
        MIC_LOG(LEVEL_ERROR, "Microphone new failed!");
    }
    return control;
}

void MicrophoneManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(Media::GetLock());
    delete &control;
}

// InitMicInfo has to come first: InitConfigStatus applies a stored mute by walking mics_, and with
// an empty table it would reach no device.
void MicrophoneManager::OnRegisterMedia(const Parameters& parameters)
{
    (void)parameters;
    InitMicInfo();
    InitAudioCap();
    OnRegisterListener();
    InitConfigStatus();
    InitProjectionDevPlugStatus();
}

// Rebuilds the table with ids starting again at 0x10E0001. Listeners stay as OnRegisterMedia set
// them up and are not added twice.
void MicrophoneManager::onBootEvent()
{
    g_deviceIdCounter = MIC_MEDIA_ID;
    InitMicInfo();
    InitAudioCap();
    InitProjectionDevPlugStatus();
}

// Ids that callers kept from before the restart may name another device afterwards, because the
// table is filled anew in the order the server reports.
void MicrophoneManager::OnAudioServerStart()
{
    g_deviceIdCounter = MIC_MEDIA_ID;
    onBootEvent();
}

// Copies the list under the subject's lock and releases it on return, so the loops in this class
// call observers without holding it, and a change to the list during a callback does not disturb
// the iteration.
std::vector<Observer<ZOriza>*> MicrophoneManager::Observers()
{
    std::lock_guard<std::recursive_mutex> guard(MediaSubject::GetLock());
    return MediaSubject::GetObservers();
}

/* ---- the table ---- */

unsigned MicrophoneManager::GetNewMicDeviceId()
{
    // The search starts at the id given last, so a fresh table yields 0x10E0001, then 0x10E0002.
    // An id is handed out again if its entry was deleted and the search meets it.
    unsigned id = g_deviceIdCounter;
    // The low 16 bits are the range for devices. After 0x10EFFFF the search restarts at the bottom
    // instead of running on into 0x10F0000.
    if ((id & 0xFFFFu) == 0xFFFFu) {
        id = MIC_MEDIA_ID;
    }
    // The media id is never given to a device, because SetMicMute takes it to mean the whole
    // media. With at most a few hundred entries the loop soon meets a free number.
    while (id == MIC_MEDIA_ID || mics_.count(id) != 0) {
        id++;
    }
    g_deviceIdCounter = id;
    return id;
}

// The audio server's input count. Without an audio engine there are no
// inputs (the server says so once, not every query here); a count no device
// table can have is refused like a failure.
static bool InputDevCount(u32 *count)
{
    const u32 ret = NuviAudioGetInputDevNums(count);
    // No engine counts as success with zero inputs; false is kept for a real failure. The callers
    // stop in both cases, but just the failure is logged.
    if (ret == AUD_ERR_NO_ENGINE) {
        *count = 0;
        return true;
    }
    // The limit also bounds the buffers sized from this count: 256 * 17068 is 4369408 bytes.
    if (ret != 0 || *count > MIC_MAX_DEVICES) {
        MIC_LOG(LEVEL_ERROR, "NuviAudioGetInputDevNums error");
        return false;
    }
    return true;
}

// Rebuilds both maps from the server's records. They are cleared before the first query, so any
// failure leaves an empty table, not a stale one. selectedPort_ survives, since it holds a port
// and not a device id.
void MicrophoneManager::InitMicInfo()
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    mics_.clear();
    portMap_.clear();
    u32 count = 0;
    if (!InputDevCount(&count) || count == 0) {
        return;
    }
    std::vector<uint8_t> records;
    try {
        // One call fills all records back to back, so record i starts at i * 17068; record 2, for
        // example, at 34136.
        records.assign(static_cast<size_t>(count) * MIC_IN_CAPS_SIZE, 0);
    } catch (const std::bad_alloc&) {
        MIC_LOG(LEVEL_ERROR, "NuviAudioGetInputDevCaps error");
        return;
    }
    if (NuviAudioGetInputDevCaps(count, records.data()) != 0) {
        MIC_LOG(LEVEL_ERROR, "NuviAudioGetInputDevCaps error");
        return;
    }
    for (u32 i = 0; i < count; i++) {
        AddMicInfo(records.data() + static_cast<size_t>(i) * MIC_IN_CAPS_SIZE);
    }
}

// Copies one capability record into an entry, for new entries and for refreshes alike. subDevices
// is not touched: AddMicInfo fills it once, when the entry is created.
void MicrophoneManager::UpdateMicInfo(const uint8_t* caps, MicInfo& info)
{
    info.audioDevType = Word(caps, kCapDevType);
    info.portId = Word(caps, kCapPort);
    info.deviceName = Text(caps, kCapName, kCapNameSize);
    info.isPhysicDevice = Word(caps, kCapPhysical) == 1;
    info.enablePlug = Word(caps, kCapEnablePlug);
    info.gainCtrl = Word(caps, kCapGainCtrl);
    info.enableCtrl = Word(caps, kCapEnableCtrl);
    info.volDisplay = Word(caps, kCapVolDisplay);
    info.isMicInput = Word(caps, kCapMicInput);
    info.isDefault = caps[kCapIsDefault] != 0;
    info.isMute = caps[kCapIsMute] != 0;
    // Only the low byte of the gain level is kept, so a level of 300 would be stored as 44.
    info.volume = static_cast<uint8_t>(Word(caps, kCapGainLevel) & 0xFFu);
    // The call takes the port in word 0 and answers in place, with the plug status in word 1. If
    // it fails, plugStatus keeps its earlier value.
    u32 status[3] = {info.portId, 0, 0};
    if (NuviAudioGetInputDevStatus(status) == 0) {
        info.plugStatus = status[1];
    }
}

// Creates an entry from a record and gives it an id. A port map entry is added for plug-managed
// inputs alone, and that decides which lookups will find the device later.
unsigned MicrophoneManager::AddMicInfo(const uint8_t* caps)
{
    MicInfo info;
    UpdateMicInfo(caps, info);
    const unsigned deviceId = GetNewMicDeviceId();
    const uint32_t subNum = Word(caps, kCapSubNum);
    // subNum comes from the server, while the record has room for 32. A count of 40 gives 32
    // sub-devices and one log line.
    for (uint32_t i = 0; i < subNum; i++) {
        if (i >= MIC_SUB_DEVICE_MAX) {
            MIC_LOG(LEVEL_ERROR, "out of ranger, index: %d", static_cast<int>(i));
            break;
        }
        info.subDevices.emplace_back(Word(caps, kCapSubIds + 4 * i),
                                     Text(caps, kCapSubNames + kCapNameSize * i, kCapNameSize));
    }
    mics_[deviceId] = info;
    // Inputs left out here are still found by id in mics_ and by name through GetPortId.
    // DeviceOfPort, PortOfDevice and everything built on them, such as EnableDevice and
    // GetSelectedMic, do not see them.
    if (info.enablePlug == 1) {
        portMap_[info.portId] = deviceId;
    }
    MIC_LOG(LEVEL_INFO, "mic register device[%s] devId[%#x] connectState[%u] audioDevType[%u] audId[%#x] isDefault[%d]",
            info.deviceName.c_str(), deviceId, info.plugStatus, info.audioDevType, info.portId,
            info.isDefault ? 1 : 0);
    return deviceId;
}

unsigned MicrophoneManager::AddMic(unsigned port)
{
    // Zero-filled so that a field the call leaves unwritten reads as 0 or as an empty name.
    std::vector<uint8_t> record(MIC_IN_CAPS_SIZE, 0);
    (void)NuviAudioGetInputDevCapItem(port, record.data());
    return AddMicInfo(record.data());
}

void MicrophoneManager::DeleteMic(unsigned port)
{
    auto mapped = portMap_.find(port);
    if (mapped == portMap_.end()) {
        MIC_LOG(LEVEL_ERROR, "mic [%#x] is not registered", port);
        return;
    }
    // The mics_ entry goes first because its id is read from the port map entry, which the next
    // line destroys. Both erasures should remove exactly one element; anything else means that the
    // two maps had drifted apart.
    const size_t eraseMicInfo = mics_.erase(mapped->second);
    const size_t eraseIdMap = portMap_.erase(port);
    if (eraseMicInfo != 1 || eraseIdMap != 1) {
        MIC_LOG(LEVEL_ERROR, "delete [%#x] error eraseMicInfo[%d] eraseIdMap[%d]", port,
                static_cast<int>(eraseMicInfo), static_cast<int>(eraseIdMap));
    }
    MIC_LOG(LEVEL_INFO, "delete mic[%#x]", port);
}

// Refreshes one entry after a change on the server's side. The entry keeps its device id and
// sub-devices, and a port the server no longer reports changes nothing.
void MicrophoneManager::UpdateMicInfo(unsigned port)
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    // MIC_INVALID_ID arrives here when a caller passes on a GetPortId lookup that found no such
    // name.
    if (port == MIC_INVALID_ID) {
        MIC_LOG(LEVEL_ERROR, "error audio port id %#x", port);
        return;
    }
    u32 count = 0;
    if (!InputDevCount(&count) || count == 0) {
        return;
    }
    std::vector<uint8_t> records(static_cast<size_t>(count) * MIC_IN_CAPS_SIZE, 0);
    if (NuviAudioGetInputDevCaps(count, records.data()) != 0) {
        MIC_LOG(LEVEL_ERROR, "NuviAudioGetInputDevCaps error");
        return;
    }
    for (u32 i = 0; i < count; i++) {
        const uint8_t* caps = records.data() + static_cast<size_t>(i) * MIC_IN_CAPS_SIZE;
        if (Word(caps, kCapPort) != port) {
            continue;
        }
        // Searches mics_ by port and not the port map, so inputs that are not plug-managed are
        // refreshed too.
        for (auto& entry : mics_) {
            if (entry.second.portId == port) {
                UpdateMicInfo(caps, entry.second);
                MIC_LOG(LEVEL_INFO, "mic update device[%s] connectState[%u] micInput[%d] audioPortId[%#x]",
                        entry.second.deviceName.c_str(), entry.second.plugStatus,
                        static_cast<int>(entry.second.isMicInput), port);
                return;
            }
        }
    }
}

unsigned MicrophoneManager::DeviceOfPort(unsigned port) const
{
    auto it = portMap_.find(port);
    return it == portMap_.end() ? MIC_INVALID_ID : it->second;
}

// Reverse lookup by walking the port map, so an input that is not plug-managed yields
// MIC_INVALID_ID although it is in mics_.
unsigned MicrophoneManager::PortOfDevice(unsigned deviceId) const
{
    for (const auto& entry : portMap_) {
        // The map is sorted and MIC_INVALID_ID is the largest possible key, so nothing can follow
        // it and ending the loop skips no valid port.
        if (entry.first == MIC_INVALID_ID) {
            break;
        }
        if (entry.second == deviceId) {
            return entry.first;
        }
    }
    return MIC_INVALID_ID;
}

/* ---- queries ---- */

unsigned MicrophoneManager::GetMicrophoneInfo(unsigned int deviceId, MicInfo& info)
{
    // info is overwritten on success only; on MIC_FAIL the caller's object is unchanged.
    auto it = mics_.find(deviceId);
    if (it == mics_.end()) {
        MIC_LOG(LEVEL_ERROR, "no such device id[0x%x]", deviceId);
        return MIC_FAIL;
    }
    info = it->second;
    return 0;
}

unsigned MicrophoneManager::GetDeviceIds(std::vector<unsigned int>& ids)
{
    // Appends in ascending id order and does not clear ids, so a vector that is not empty keeps
    // its old content in front.
    for (const auto& entry : mics_) {
        ids.push_back(entry.first);
    }
    return 0;
}

// Needs an exact match. If two inputs share a name, the one with the lower device id wins.
unsigned MicrophoneManager::GetPortId(const std::string& name)
{
    for (const auto& entry : mics_) {
        if (entry.second.deviceName == name) {
            return entry.second.portId;
        }
    }
    return MIC_INVALID_ID;
}

// The selection is stored as a port and turned into an id on request. The answer is MIC_INVALID_ID
// when nothing is selected, but also when the selected port has no port map entry.
unsigned MicrophoneManager::GetSelectedMic()
{
    return selectedPort_ == MIC_INVALID_ID ? MIC_INVALID_ID : DeviceOfPort(selectedPort_);
}

std::vector<MicInfo> MicrophoneManager::GetMicInfo(MediaAudInputDev type)
{
    std::vector<MicInfo> found;
    for (const auto& entry : mics_) {
        if (entry.second.audioDevType == static_cast<uint32_t>(type)) {
            found.push_back(entry.second);
        }
    }
    return found;
}

std::string MicrophoneManager::SerializeInfo(unsigned int deviceId)
{
    auto it = mics_.find(deviceId);
    if (it == mics_.end()) {
        MIC_LOG(LEVEL_ERROR, "no such device id[0x%x]", deviceId);
        return std::string();
    }
    const MicInfo& info = it->second;
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["audioDevType"] = MediaJson(info.audioDevType);
    // The key "groupId" carries the audio port, not a device id.
    json["groupId"] = MediaJson(info.portId);
    json["deviceName"] = MediaJson(info.deviceName);
    json["isMicInput"] = MediaJson(info.isMicInput);
    json["plugStatus"] = MediaJson(info.plugStatus);
    json["enablePlug"] = MediaJson(info.enablePlug);
    json["enableCtrl"] = MediaJson(info.enableCtrl);
    json["gainCtrl"] = MediaJson(info.gainCtrl);
    json["volDisplay"] = MediaJson(info.volDisplay);
    json["isPhysicDevice"] = MediaJson(info.isPhysicDevice);
    json["isDefault"] = MediaJson(info.isDefault);
    json["isMute"] = MediaJson(info.isMute);
    json["volume"] = MediaJson(static_cast<int>(info.volume));
    // Compares ports directly, so this can be 1 for an input that GetSelectedMic cannot name
    // because it has no port map entry.
    json["isSelected"] = MediaJson(selectedPort_ == info.portId ? 1 : 0);
    json["subDeviceNum"] = MediaJson(static_cast<unsigned>(info.subDevices.size()));
    for (const auto& sub : info.subDevices) {
        MediaJson item;
        item["subDeviceId"] = MediaJson(sub.first);
        item["subDeviceName"] = MediaJson(sub.second);
        json["subDevices"].Append(item);
    }
    // One running control on the device is enough to make it busy, however many others are idle.
    int busy = 0;
    for (ZOrizaControl* control : GetControllerByDeviceId(deviceId)) {
        if (control != nullptr && control->ControlStatus() == ZOrizaControl::RUNNING) {
            busy = 1;
        }
    }
    json["isBusy"] = MediaJson(busy);
    return json.ToStyledString();
}

std::string MicrophoneManager::PrintDeviceInfo()
{
    std::string text;
    for (const auto& entry : mics_) {
        const MicInfo& info = entry.second;
        char block[1024];
        int n = snprintf(block, sizeof(block),
                         "name: %-20s\ndeviceId:   0x%-8x phyId: %-10u\nenablePlug: %-10u  linkState: %-10u\n"
                         "enableCtrl: %-10u  gainCtrl:  %-10u volDisplay: %-10u\n",
                         info.deviceName.c_str(), entry.first, info.portId, info.enablePlug, info.plugStatus,
                         info.enableCtrl, info.gainCtrl, info.volDisplay);
        // snprintf returns the length it needed, so a value of 1024 or more means the block was
        // cut. The text gathered so far is then dropped for the error text; a sub-device line that
        // does not fit replaces just itself.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(block)) {
            return "Get device Info failed!";
        }
        text += block;
        for (const auto& sub : info.subDevices) {
            char line[1024];
            n = snprintf(line, sizeof(line), "subDeviceId: %-10u subDeviceName: %-30s\n", sub.first,
                         sub.second.c_str());
            text += n < 0 || static_cast<size_t>(n) >= sizeof(line) ? std::string("sprintf_s error\n")
                                                                     : std::string(line);
        }
    }
    return text;
}

/* ---- device control ---- */

unsigned MicrophoneManager::EnableDevice(unsigned int deviceId, bool enable)
{
    // Finds the port by walking the port map, so a device that is not plug-managed ends in
    // MIC_FAIL. The first match decides the result.
    for (const auto& entry : portMap_) {
        MIC_LOG(LEVEL_DEBUG, "portId %#x deviceId %#x, ", entry.first, entry.second);
        if (entry.first == MIC_INVALID_ID) {
            break;
        }
        if (entry.second != deviceId) {
            continue;
        }
        const u32 ret = NuviAudioSwitchInDevice(entry.first, enable ? 1 : 0);
        if (ret != 0) {
            MIC_LOG(LEVEL_ERROR, "NuviAudioSwitchInDevice failed, portId %#x, enable %s ret=%#x", entry.first,
                    enable ? "true" : "false", ret);
            return MIC_FAIL;
        }
        MIC_LOG(LEVEL_INFO, "NuviAudioSwitchInDevice succeed, portId %#x, enable %s", entry.first,
                enable ? "true" : "false");
        return 0;
    }
    MIC_LOG(LEVEL_ERROR, "can not find valid portId by deviceId %#x", deviceId);
    return MIC_FAIL;
}

// Activates by id, through the port map. MIC_INVALID_ID stands for the default device, and that
// path returns 0 whatever ActivateDefaultDevice manages to do. Callers holding the result of a
// failed lookup must therefore test it before they call.
unsigned MicrophoneManager::ActivateDevice(unsigned int deviceId, bool activate)
{
    if (deviceId == MIC_INVALID_ID) {
        ActivateDefaultDevice(activate);
        return 0;
    }
    const unsigned port = PortOfDevice(deviceId);
    if (port == MIC_INVALID_ID) {
        MIC_LOG(LEVEL_ERROR, "get portId from deviceId %#x failed", deviceId);
        return MIC_FAIL;
    }
    const u32 ret = NuviAudioActivateInDevice(port, activate ? 1 : 0);
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "NuviAudioActivateDevice failed, portId %#x, enable %d, ret=%#x", port,
                activate ? 1 : 0, ret);
        return MIC_FAIL;
    }
    MIC_LOG(LEVEL_INFO, "NuviAudioActivateDevice succeed, portId %#x, enable %d, ret=%#x", port, activate ? 1 : 0,
            ret);
    return 0;
}

// Goes through mics_ by name, so unlike the overload by id it also reaches inputs without a port
// map entry. A name that is not found is an error here and does not fall back to the default
// device.
unsigned MicrophoneManager::ActivateDevice(const std::string& name, bool activate)
{
    const unsigned port = GetPortId(name);
    if (port == MIC_INVALID_ID) {
        MIC_LOG(LEVEL_ERROR, "get portId from name [%s] failed", name.c_str());
        return MIC_FAIL;
    }
    const u32 ret = NuviAudioActivateInDevice(port, activate ? 1 : 0);
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "NuviAudioActivateDevice failed, portId[%#x], enable[%d], ret[%#x]", port,
                activate ? 1 : 0, ret);
        return MIC_FAIL;
    }
    MIC_LOG(LEVEL_INFO, "NuviAudioActivateDevice succeed, portId[%#x], enable[%d], ret[%#x]", port, activate ? 1 : 0,
            ret);
    return 0;
}

void MicrophoneManager::ActivateDefaultDevice(bool enable)
{
    // The default is used as a fallback: nothing happens while a selected device can be resolved,
    // or on a product without device selection.
    if (MediaGetCapability(MIC_CAP_SELECT_DEVICE) == 0 || GetSelectedMic() != MIC_INVALID_ID) {
        return;
    }
    for (const auto& entry : mics_) {
        if (!entry.second.isDefault) {
            continue;
        }
        const unsigned port = entry.second.portId;
        const u32 ret = NuviAudioActivateInDevice(port, enable ? 1 : 0);
        if (ret != 0) {
            MIC_LOG(LEVEL_ERROR, "NuviAudioActivateDevice failed, portId %#x, enable %d, ret=%#x", port,
                    enable ? 1 : 0, ret);
        } else {
            MIC_LOG(LEVEL_INFO, "mic not selected, activate default! port[%#x]", port);
        }
        // Stops at the first entry marked as default, even if its activation failed.
        return;
    }
    MIC_LOG(LEVEL_ERROR, "activate default mic failed");
}

unsigned MicrophoneManager::SelectMic(unsigned int deviceId)
{
    // MIC_INVALID_ID cancels the selection: the selected device is deactivated while selectedPort_
    // still names it, and then the port is forgotten. The lookup below finds no entry for this id,
    // so the caller sees MIC_FAIL on this path.
    if (deviceId == MIC_INVALID_ID) {
        const unsigned selected = GetSelectedMic();
        if (selected != MIC_INVALID_ID) {
            (void)ActivateDevice(selected, false);
            MIC_LOG(LEVEL_INFO, "deactivate port[%#x]", selectedPort_);
            selectedPort_ = MIC_INVALID_ID;
        }
    }
    auto it = mics_.find(deviceId);
    if (it == mics_.end()) {
        MIC_LOG(LEVEL_ERROR, "not found mic: devId[%#x]", deviceId);
        return MIC_FAIL;
    }
    const unsigned port = it->second.portId;
    MIC_LOG(LEVEL_INFO, "select new mic devId[%#x] port[%#x]", deviceId, port);
    // Outside a call the port is just remembered, and OnCallStatusChange activates it when a call
    // starts. During a call the switch happens at once, old device off before new device on;
    // selecting the current device again turns it off and on.
    if (callStatus_ != 0) {
        const unsigned old = GetSelectedMic();
        if (old != MIC_INVALID_ID) {
            (void)ActivateDevice(old, false);
        }
        if (DeviceOfPort(port) != MIC_INVALID_ID) {
            (void)ActivateDevice(deviceId, true);
        }
    }
    selectedPort_ = port;
    return 0;
}

// Same switch as by id, for a name from the configuration. An unknown name is not refused: it
// stores MIC_INVALID_ID, and the next call then starts with the default device.
void MicrophoneManager::SelectMic(const std::string& name)
{
    MIC_LOG(LEVEL_INFO, "select new mic[%s]", name.c_str());
    const unsigned port = GetPortId(name);
    if (callStatus_ != 0) {
        const unsigned old = GetSelectedMic();
        if (old != MIC_INVALID_ID) {
            (void)ActivateDevice(old, false);
        }
        const unsigned device = port == MIC_INVALID_ID ? MIC_INVALID_ID : DeviceOfPort(port);
        // The test is essential: passed on to ActivateDevice, MIC_INVALID_ID would activate the
        // default device instead of nothing.
        if (device != MIC_INVALID_ID) {
            (void)ActivateDevice(device, true);
        }
    }
    selectedPort_ = port;
}

void MicrophoneManager::SetCallStatus(unsigned status)
{
    // Must run before the assignment, because it compares the new status with the old one still in
    // callStatus_.
    OnCallStatusChange(status);
    callStatus_ = status;
}

void MicrophoneManager::OnCallStatusChange(unsigned status)
{
    // In multi-process mode no device is switched here, but SetCallStatus still records the
    // status, which the SelectMic overloads consult.
    if (MediaIsMultiProcess()) {
        return;
    }
    const bool wasInCall = callStatus_ != 0;
    const bool inCall = status != 0;
    // Only the change between zero and non-zero matters: 0 to 1 activates, 1 to 2 does nothing, 2
    // to 0 deactivates.
    if (wasInCall == inCall) {
        return;
    }
    const u8 activate = inCall ? 1 : 0;
    if (selectedPort_ == MIC_INVALID_ID) {
        ActivateDefaultDevice(inCall);
        return;
    }
    // Uses the stored port directly, so a selected input that is not plug-managed is activated
    // here as well.
    const u32 ret = NuviAudioActivateInDevice(selectedPort_, activate);
    MIC_LOG(LEVEL_ERROR, "NuviAudioActivateDevice %u %s, portId %#x, ret=%#x", static_cast<unsigned>(activate),
            ret == 0 ? "succeed" : "failed", selectedPort_, ret);
}

/* ---- mute, volume, loop-back ---- */

bool MicrophoneManager::IsMuteTarget(const MicInfo& info) const
{
    // The speakerphone is tested first and is therefore exempt from the general mute even when the
    // capability asks for all devices.
    if (info.deviceName == MIC_NAME_SPEAKERPHONE) {
        return false;
    }
    const int32_t muteAll = MediaGetCapability(MIC_CAP_MUTE_ALL);
    // The capability has three outcomes: 1 makes every other device a target, 0 leaves the choice
    // to isMicInput, and any other value makes none a target.
    if (muteAll != 0) {
        return muteAll == 1;
    }
    return info.isMicInput == 1;
}

// Sends the general mute to every target and goes on after a failure, so one refusing device does
// not keep the rest from being muted. muteState_ is left to the callers.
void MicrophoneManager::MicMute(bool flag)
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    for (const auto& entry : mics_) {
        const MicInfo& info = entry.second;
        if (!IsMuteTarget(info)) {
            continue;
        }
        const u32 ret = NuviAudioMuteInDevice(info.portId, flag ? 1 : 0);
        if (ret == 0) {
            MIC_LOG(LEVEL_INFO, "mute/umute:[%d] port:%d succeed, device:%s", flag ? 1 : 0,
                    static_cast<int>(info.portId), info.deviceName.c_str());
        } else {
            MIC_LOG(LEVEL_ERROR, "mute/umute:[%d] port:%d failed, device:%s", flag ? 1 : 0,
                    static_cast<int>(info.portId), info.deviceName.c_str());
        }
    }
}

void MicrophoneManager::MicMute(const std::string& name, bool flag)
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    const unsigned port = GetPortId(name);
    const u32 ret = NuviAudioMuteInDevice(port, flag ? 1 : 0);
    if (ret == 0) {
        MIC_LOG(LEVEL_INFO, "mute/umute:[%d] port:%d succeed, device:%s", flag ? 1 : 0, static_cast<int>(port),
                name.c_str());
    } else {
        MIC_LOG(LEVEL_ERROR, "mute/umute:[%d] port:%d failed, device:%s", flag ? 1 : 0, static_cast<int>(port),
                name.c_str());
    }
}

// Mutes one device on explicit request, so IsMuteTarget is not asked and the speakerphone can be
// muted this way. muteState_ is not changed.
unsigned MicrophoneManager::MicMute(unsigned deviceId, bool flag)
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    auto it = mics_.find(deviceId);
    if (it == mics_.end()) {
        MIC_LOG(LEVEL_ERROR, "mic:devId[%#x] not find!", deviceId);
        return MIC_FAIL;
    }
    const unsigned port = it->second.portId;
    const u32 ret = NuviAudioMuteInDevice(port, flag ? 1 : 0);
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "%s mic: dev[%#x] port[%#x] failed!", flag ? "mute" : "unmute", deviceId, port);
        return MIC_FAIL;
    }
    MIC_LOG(LEVEL_INFO, "%s mic: dev[%#x] port[%#x] succeed!", flag ? "mute" : "unmute", deviceId, port);
    return 0;
}

unsigned MicrophoneManager::SetMicMute(unsigned int deviceId, bool mute)
{
    if (deviceId != MIC_MEDIA_ID) {
        (void)MicMute(deviceId, mute);
    }
    const unsigned flag = mute ? 1u : 0u;
    // The general state is compared first: repeating a state writes no configuration, mutes
    // nothing again and tells no observer.
    if (muteState_ == flag) {
        MIC_LOG(LEVEL_INFO, "no need to set mic mute[%d]", static_cast<int>(flag));
        return 0;
    }
    // The configuration is written before anything else changes. If that fails, muteState_ and the
    // general mute stay as they were, and the same request can be repeated.
    const uint32_t ret = MediaConfigSetValue(MIC_KEY_MUTE, mute ? "1" : "0");
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "Set Mic Mute failed:%#x", ret);
        return MIC_FAIL;
    }
    muteState_ = flag;
    MicMute(mute);
    bool told = false;
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr && notify->GetObserverType() == 2) {
            // Reports the media id, not a device id, because the general mute has changed.
            notify->OnMicStateNotify(MIC_MEDIA_ID, flag);
            told = true;
        }
    }
    if (!told) {
        MIC_LOG(LEVEL_WARNING, "Not found mic observers.");
    }
    MIC_LOG(LEVEL_INFO, "mic unmute(0) or mute(1) succeed %d", static_cast<int>(flag));
    return 0;
}

unsigned MicrophoneManager::SetVolume(unsigned int volume)
{
    // Without device selection there is nothing to set, and the request counts as done.
    if (MediaGetCapability(MIC_CAP_SELECT_DEVICE) != 1) {
        return 0;
    }
    // The target is the input named in the configuration, not selectedPort_. The name is looked up
    // on every call, so a device added or removed since then is taken into account.
    const unsigned port = GetPortId(MediaConfigGetValue(MIC_KEY_SELECT_NAME));
    if (port == MIC_INVALID_ID) {
        MIC_LOG(LEVEL_ERROR, "invalid portId!");
        return MIC_FAIL;
    }
    MIC_LOG(LEVEL_INFO, "set mic volume portId[%u] volume[%d]", port, static_cast<int>(volume));
    const u32 ret = NuviAudioSetInDeviceGain(port, volume);
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "NuviAudioSetInDeviceGain failed ret[%d]", static_cast<int>(ret));
        return MIC_FAIL;
    }
    // Reads the entry back from the server, so that the volume in the table is the level the
    // server reports and not merely the one asked for.
    UpdateMicInfo(port);
    return 0;
}

unsigned MicrophoneManager::LocalLoop(unsigned int type)
{
    InvokeNote note(__FILE__, __func__, __LINE__);
    MIC_LOG(LEVEL_INFO, "LocalLoop looptype %u", type);
    const unsigned port = GetPortId(MIC_NAME_AUTOMIC);
    // Any non-zero type connects the loop and 0 takes it down. The audio client's own code is
    // returned, so callers must test for non-zero and not for MIC_FAIL.
    const u32 ret = type != 0 ? NuviAudioStreamConnect(port, 0) : NuviAudioStreamDisconnect(port, 0);
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "LocalLoop, set loop failed! %#x", ret);
    }
    return ret;
}

/* ---- events ---- */

void MicrophoneManager::NotifyEvent(unsigned event, void* data)
{
    if (data == nullptr) {
        MIC_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The event number decides how data is read: gain and default changes carry the port in the
    // first word, the other two kinds have layouts that their handlers know. Unknown numbers are
    // ignored.
    switch (event) {
        case MIC_EVENT_REAL_VOLUME:
            RealVolume(bytes);
            break;
        case MIC_EVENT_GAIN_CHANGE:
            UpdateInGain(Word(bytes, 0));
            break;
        case MIC_EVENT_DEFAULT_CHANGE:
            UpdateDefaultDevice(Word(bytes, 0));
            break;
        case MIC_EVENT_DEVICE_LIST:
            DeviceListChange(bytes);
            break;
        default:
            break;
    }
}

// Turns the grouped (channel, level) pairs into one vector indexed by channel and hands it to the
// observers of type 2. If two entries name the same channel, the later one wins.
void MicrophoneManager::RealVolume(const uint8_t* data)
{
    std::vector<int> result;
    const int32_t groups = SignedWord(data, kVolGroupCount);
    for (int32_t g = 0; g < groups; g++) {
        // Group 0 starts at byte 20 and group 1 at 284. A count of zero or below skips the loop,
        // and the observers then get an empty vector.
        const uint8_t* group = data + kVolGroups + static_cast<size_t>(g) * kVolGroupSize;
        int32_t n = SignedWord(group, 0);
        // A group has room for 32 entries; a larger count would read levels as channel numbers and
        // run into the next group.
        if (n > kVolEntriesMax) {
            n = kVolEntriesMax;
        }
        for (int32_t i = 0; i < n; i++) {
            const int32_t channel = SignedWord(group, 4 + 4 * static_cast<size_t>(i));
            // Levels follow the full array of 32 channels, however many are in use: entry 2 has
            // its channel at byte 12 of the group and its level at 140.
            const int32_t level = SignedWord(group, 4 + 4 * kVolEntriesMax + 4 * static_cast<size_t>(i));
            if (channel < 0 || channel > kVolChannelMax) {
                MIC_LOG(LEVEL_ERROR, "invalid channel[%d]", static_cast<int>(channel));
                continue;
            }
            // Grows to fit the highest channel seen; gaps are 0. If channel 5 comes first, the
            // vector gets six elements, with 0 at indexes 0 to 4.
            if (result.size() < static_cast<size_t>(channel) + 1) {
                result.resize(static_cast<size_t>(channel) + 1, 0);
            }
            result[static_cast<size_t>(channel)] = level;
        }
    }
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr && notify->GetObserverType() == 2) {
            notify->OnRealVolumeNotify(result);
        }
    }
}

// Takes a fresh record for the port but copies just the gain into the table; the other fields,
// plug state included, stay as they are. A port without a port map entry is logged and skipped.
void MicrophoneManager::UpdateInGain(unsigned port)
{
    std::vector<uint8_t> record(MIC_IN_CAPS_SIZE, 0);
    const u32 ret = NuviAudioGetInputDevCapItem(port, record.data());
    if (ret != 0) {
        MIC_LOG(LEVEL_ERROR, "get dev item failed:%d", static_cast<int>(ret));
        return;
    }
    const unsigned deviceId = DeviceOfPort(port);
    if (deviceId == MIC_INVALID_ID) {
        MIC_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
        return;
    }
    auto it = mics_.find(deviceId);
    if (it == mics_.end()) {
        MIC_LOG(LEVEL_ERROR, "deviceId[%#x] not exist", deviceId);
        return;
    }
    it->second.volume = static_cast<uint8_t>(Word(record.data(), kCapGainLevel) & 0xFFu);
}

void MicrophoneManager::UpdateDefaultDevice(unsigned port)
{
    const unsigned deviceId = DeviceOfPort(port);
    if (deviceId == MIC_INVALID_ID) {
        MIC_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
        return;
    }
    // Checked before the loop, because the loop clears the mark on every other entry: an unknown
    // device would leave the table without a default.
    if (mics_.count(deviceId) == 0) {
        MIC_LOG(LEVEL_ERROR, "deviceId[%#x] not exist", deviceId);
        return;
    }
    // Exactly one entry ends up as default, the one with this id.
    for (auto& entry : mics_) {
        entry.second.isDefault = entry.first == deviceId;
    }
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr && notify->GetObserverType() == 2) {
            notify->OnDefaultDevChange(0, deviceId);
        }
    }
}

void MicrophoneManager::DeviceListChange(const uint8_t* data)
{
    // Byte 1 is the flag, non-zero for an added input and zero for a removed one; the port is the
    // word at byte 4.
    const bool add = data[1] != 0;
    const unsigned port = Word(data, 4);
    unsigned deviceId = MIC_INVALID_ID;
    std::string name;
    if (add) {
        /* an entry that is not plug-managed has no port-map entry: the
         * notification names the id the table gave the new entry */
        deviceId = AddMic(port);
        name = mics_[deviceId].deviceName;
    } else {
        deviceId = DeviceOfPort(port);
        if (deviceId == MIC_INVALID_ID) {
            MIC_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
            return;
        }
        // The name is copied before DeleteMic erases the entry, since the log and the observers
        // still need it.
        name = mics_[deviceId].deviceName;
        DeleteMic(port);
    }
    const unsigned state = add ? 1u : 0u;
    MIC_LOG(LEVEL_INFO, "NotifyPortState [%s] deviceId[%#x] state[%d]", name.c_str(), deviceId,
            static_cast<int>(state));
    // Observers are told after the table has changed: an added id can be queried from the
    // callback, while a removed id no longer resolves and the name passed along is all that is
    // left.
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr && notify->GetObserverType() == 2) {
            notify->OnDevPlugin(deviceId, PortInfo::LinkState(state), state, name);
        }
    }
}

void MicrophoneManager::RecvAudPortState(unsigned kind, void* data)
{
    if (kind != kPortStateEvent) {
        MIC_LOG(LEVEL_ERROR, "Microphone receivce error eventId[%d]", static_cast<int>(kind));
        return;
    }
    if (data == nullptr) {
        MIC_LOG(LEVEL_ERROR, "eventData is null");
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const unsigned port = Word(bytes, 0);
    const unsigned state = Word(bytes, 4);
    const unsigned third = Word(bytes, 8);
    const unsigned deviceId = DeviceOfPort(port);
    // Without the test for MIC_INVALID_ID an unmapped port would be looked up as if it were a
    // device id. Port events thus reach plug-managed inputs only.
    auto it = deviceId == MIC_INVALID_ID ? mics_.end() : mics_.find(deviceId);
    if (it == mics_.end()) {
        MIC_LOG(LEVEL_ERROR, "no such mic id[%#x]", port);
        return;
    }
    MicInfo& info = it->second;
    // Limits the system log to real changes. The steps below run for a repeated state as well.
    if (state != info.plugStatus) {
        MediaLogger::SysLogPrint(MediaLogger::LEVEL_INFO, "MIC", "MicrophoneManager", __LINE__, "AudioIn[%s] %s.",
                                 info.deviceName.c_str(), state != 0 ? "plug in" : "plug out");
    }
    const std::string name = info.deviceName;
    // The device type picks the side effect: a submix input is routed through the speaker manager,
    // and of those just the two Type-C names also count as projection inputs. The two projection
    // types go straight to the projection handler.
    if (info.audioDevType == kAudioTypeSubmix) {
        auto* speaker =
            MediaInterface::InterfaceCast<SpeakerManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_SPEAKER)));
        if (speaker == nullptr) {
            MIC_LOG(LEVEL_ERROR, "interface is null!");
            return;
        }
        speaker->SubmixControl(port, state != 0);
        if (IsTypecDevice(name)) {
            OnProjectionDeviceStatusChange(state, deviceId, name);
        }
    } else if (info.audioDevType == kAudioTypeProjectionA || info.audioDevType == kAudioTypeProjectionB) {
        OnProjectionDeviceStatusChange(state, deviceId, name);
    }
    // The entry is looked up again, not reached through info, because the calls above lead into
    // other code and the entry may be gone when they return.
    auto again = mics_.find(deviceId);
    if (again != mics_.end()) {
        UpdateInfo(again->second, port, state);
    }
    // Comes after UpdateInfo, so that an observer that queries the device from its callback sees
    // the new plug state.
    NotifyUacLinkState(port, state, third);
}

void MicrophoneManager::UpdateInfo(MicInfo& info, unsigned port, unsigned state)
{
    info.plugStatus = state;
    MIC_LOG(LEVEL_INFO, "mic update info, device[%s] connectState[%u] portId[%#x]", info.deviceName.c_str(), state,
            port);
}

void MicrophoneManager::NotifyUacLinkState(unsigned port, unsigned state, unsigned third)
{
    const unsigned speakerphone = GetPortId(MIC_NAME_SPEAKERPHONE);
    // A missing speakerphone gives MIC_INVALID_ID, which must not be taken as a match for the
    // port.
    if (speakerphone != MIC_INVALID_ID && port == speakerphone) {
        // Just state 1 counts as linked. The flag is set before TriggerLumoAudioUpdate runs, and a
        // failure there is logged without keeping the observers from being told.
        lumo_.linked = state == 1 ? 1 : 0;
        if (TriggerLumoAudioUpdate() != 0) {
            MIC_LOG(LEVEL_ERROR, "link[%u] lumoaudio[%u] failed.", state, static_cast<unsigned>(lumo_.enabled));
        }
    }
    const unsigned deviceId = DeviceOfPort(port);
    if (deviceId == MIC_INVALID_ID) {
        MIC_LOG(LEVEL_ERROR, "portId[%#x] not exist", port);
        return;
    }
    std::string name = mics_[deviceId].deviceName;
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        // No type filter here, unlike in DeviceListChange: each MicrophoneNotify is told. The
        // third word of the event is passed through unchanged.
        if (notify != nullptr) {
            notify->OnDevPlugin(deviceId, PortInfo::LinkState(state), third, name);
        }
    }
}

void MicrophoneManager::OnControlStatusUpdate(unsigned controlId)
{
    // The lock is held until the last observer has returned. It is recursive, so a callback may
    // take it again on this thread, but one that waits for another thread needing it would block.
    std::lock_guard<std::recursive_mutex> guard(Media::GetLock());
    ZOrizaControl* control = GetControllerById(controlId);
    if (control == nullptr) {
        MIC_LOG(LEVEL_ERROR, "control [%#x] is null.", controlId);
        return;
    }
    const unsigned deviceId = control->GetDeviceId();
    // Reduces the control's status to 1 for RUNNING and 0 for anything else, so created, stopped
    // and idle look the same to the observers.
    const unsigned running = control->ControlStatus() == ZOrizaControl::RUNNING ? 1u : 0u;
    for (Observer<ZOriza>* observer : Observers()) {
        auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
        if (notify != nullptr) {
            notify->OnAvailability(deviceId, PortInfo::Availability(running));
        }
    }
}

/* ---- configuration ---- */

void MicrophoneManager::OnValueChange(std::string key, std::string value)
{
    (void)value;
    if (key == MIC_KEY_MUTE) {
        const int32_t mute = MediaConfigGetIntValue(key);
        MIC_LOG(LEVEL_INFO, "MIC_MUTE state = %d", static_cast<int>(mute));
        // Stored as read, not reduced to 0 or 1. A value of 2 mutes the devices, but the line-in
        // rule below and InitConfigStatus test for exactly 1.
        muteState_ = static_cast<unsigned>(mute);
        MicMute(mute != 0);
        for (Observer<ZOriza>* observer : Observers()) {
            auto* notify = dynamic_cast<MicrophoneNotify*>(observer);
            if (notify != nullptr && notify->GetObserverType() == 2) {
                notify->OnMicStateNotify(MIC_MEDIA_ID, static_cast<unsigned>(mute));
            }
        }
    } else if (key == MIC_KEY_LINEIN_TYPE) {
        const int32_t type = MediaConfigGetIntValue(key);
        MIC_LOG(LEVEL_INFO, "MIC_AUDIOIN_LINEINTYPE type = %d", static_cast<int>(type));
        lineInType_ = static_cast<unsigned>(type);
        // The input's record is fetched again, so the entry holds the server's current fields,
        // isMicInput among them, before the mute below is decided.
        UpdateMicInfo(GetPortId(MIC_NAME_LINE_IN));
        // The line input gets its own mute if the capability does not settle it for all devices:
        // type 1 with the general mute on mutes it, type 0 unmutes it whatever muteState_ says.
        if (MediaGetCapability(MIC_CAP_MUTE_ALL) == 0) {
            MicMute(MIC_NAME_LINE_IN, type != 0 && muteState_ == 1);
        }
    } else if (key == MIC_KEY_AEC) {
        aecValue_ = MediaConfigGetIntValue(key);
    } else if (key == MIC_KEY_OUTPUT_MODE) {
        outputMode_ = static_cast<unsigned>(MediaConfigGetIntValue(key));
    } else if (key == MIC_KEY_SELECT_NAME) {
        SelectMic(MediaConfigGetValue(key));
    }
}

// Loads the stored settings at registration. The observers are not told, and the selected name is
// not read here; it takes effect through OnValueChange.
void MicrophoneManager::InitConfigStatus()
{
    muteState_ = static_cast<unsigned>(MediaConfigGetIntValue(MIC_KEY_MUTE));
    lineInType_ = static_cast<unsigned>(MediaConfigGetIntValue(MIC_KEY_LINEIN_TYPE));
    // Only a stored mute is sent; with 0 the devices are left in the state the server has them in.
    if (muteState_ == 1) {
        MicMute(true);
    }
    aecValue_ = MediaConfigGetIntValue(MIC_KEY_AEC);
    outputMode_ = static_cast<unsigned>(MediaConfigGetIntValue(MIC_KEY_OUTPUT_MODE));
}

/* ---- module entry points ---- */

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    // info is filled in by appending, so entries already in types are kept; -1 means that there
    // was nothing to fill.
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(static_cast<int>(MIC_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    // Refuses a second load: two managers for one media id would share the id counter and both
    // listen to the same configuration keys.
    if (ZOriza::GetMedia(static_cast<int>(MIC_MEDIA_ID)) != nullptr) {
        MIC_LOG(LEVEL_ERROR, "microphone has been registed!");
        return -1;
    }
    MicrophoneManager* manager = new (std::nothrow) MicrophoneManager();
    if (manager == nullptr) {
        MIC_LOG(LEVEL_ERROR, "microphone new failed!");
        return -1;
    }
    Media::RegisterMedia(*manager, Parameters());
    MIC_LOG(LEVEL_INFO, "microphone register successful!");
    // The type is reported after registration, so a load that returned -1 adds nothing to the
    // list.
    load->types.push_back(static_cast<int>(MIC_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    // Works on whatever media is registered under id; if there is none, for instance on a second
    // unload, just the log line is written.
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
    MIC_LOG(LEVEL_INFO, "DEVICE_MIC deregister success.");
}
