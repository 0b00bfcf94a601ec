/*
 * A media-control module for the server's device tests. Its core registers
 *
 *   microphone manager 0x10e0000   microphones 0x10e0001, 0x10e0002 (selected 0x10e0001);
 *                                  with "mic.named" also the named microphones of
 *                                  NamedMicText
 *   speaker manager 0x10f0000      speakers 0x10f0001 (audio type 1, unplugged),
 *                                  0x10f0002 (audio type 9, plugged); output modes
 *   camera 0x1010000               ports 0x1010001, 0x1010002
 *   HDMI in 0x1030000              port 0x1030001
 *   OPS in 0x10a0000               port 0x10a0001
 *   screen 0x1050000               no ports
 *   video source 0x10b0000         current source: the port of "source.device"
 *
 * and then the media of the control and event parts. A device's text for
 * one of its ports is {"deviceId", "name"}; an unknown id gives an empty
 * text. The settings are in device_test_module.h.
 */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "device_test_module.h"
#include "media_control.h"
#include "media_device.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"

namespace {

// Supplies the module's entry points, its core media, and the registration, log and settings
// helpers that the other media parts build on. On load the settings of the environment are taken
// first, then the core, control and event media are registered through DeviceTestRegister, which
// adds each new type to the load info. Calls on the media then log what was asked and answer from
// fixed ids or from a setting. The settings map is the state shared by tests and media:
// nuvi_mcsrv_device_set writes it and DeviceTestSetting reads it, both under g_settingsLock.
const int kMic = 0x10e0000;
const int kSpeaker = 0x10f0000;
const int kCamera = 0x1010000;
const int kHdmiIn = 0x1030000;
const int kOpsIn = 0x10a0000;
const int kScreen = 0x1050000;
const int kVideoSource = 0x10b0000;

const unsigned kDefaultMicCaps = 0x43u; /* capabilities 0, 1 and 6 */
const unsigned kDefaultSource = 0x1010001u;
const unsigned kDefaultModes = 3u;

std::mutex g_settingsLock;
std::map<std::string, unsigned> g_settings; /* guarded by g_settingsLock */

std::string OneDevice(unsigned id, const std::string& name)
{
    MediaJson json;
    json["deviceId"] = MediaJson(id);
    json["name"] = MediaJson(name);
    return json.ToStyledString();
}

/* Logs one operation and answers the setting "<op>.result" (default 0). */
template <typename A, typename B> unsigned Op(const char* op, const char* format, A first, B second)
{
    // Longer text is cut at 299 characters. A format with one conversion may still be given two
    // values, because printf functions ignore a surplus argument; that is why SelectMic passes a
    // 0.
    char text[300];
    snprintf(text, sizeof(text), format, first, second);
    DeviceTestLog(op, "%s", text);
    // One name serves as the logged function and as the key: "SetMicVolume" answers
    // "SetMicVolume.result".
    return DeviceTestSetting((std::string(op) + ".result").c_str(), 0);
}

/* Ids and texts of the microphones or speakers of one manager. */
class AudioDevices {
public:
    AudioDevices(const char* kind, std::vector<unsigned> ids) : kind_(kind), ids_(std::move(ids)) {}

    unsigned Ids(std::vector<unsigned>& out) const
    {
        out = ids_;
        return 0;
    }
    std::string Text(unsigned id) const
    {
        for (size_t i = 0; i < ids_.size(); i++) {
            if (ids_[i] == id) {
                return OneDevice(id, kind_ + " " + std::to_string(i + 1));
            }
        }
        return std::string();
    }

private:
    const std::string kind_;
    const std::vector<unsigned> ids_;
};

/* Microphones listed after the others while "mic.named" is set: their text
 * is {"deviceId", "deviceName", "plugStatus"}; bit n of "mic.named" - 1 unplugs
 * the n-th. */
const char* const kNamedMics[] = {"Pontivar Audio", "NuviDovi Audio", "NuviUltra Scan", "PontivarKey Audio"};
const unsigned kFirstNamedMic = 0x10e0003u;

std::string NamedMicText(unsigned id)
{
    unsigned named = DeviceTestSetting("mic.named", 0);
    // Valid ids run from 0x10e0003 to 0x10e0006, one for each of the four names, and the check
    // also keeps the index n inside the array.
    if (named == 0 || id < kFirstNamedMic || id >= kFirstNamedMic + 4) {
        return std::string();
    }
    unsigned n = id - kFirstNamedMic;
    MediaJson json;
    json["deviceId"] = MediaJson(id);
    json["deviceName"] = MediaJson(std::string(kNamedMics[n]));
    // The 1 is subtracted because 0 already means that there are no named microphones. With
    // "mic.named" at 1 the mask is 0 and all four are plugged; with 3 the mask is binary 10, so n
    // = 1 gets plugStatus 0 and the others get 1.
    json["plugStatus"] = MediaJson(static_cast<int>((((named - 1) >> n) & 1u) == 0));
    return json.ToStyledString();
}

/* A microphone opened as the source of an audio stream. */
class MicControl : public MediaControl {
public:
    explicit MicControl(ZOriza& owner) : MediaControl(owner, 4) {}
    void OnStart(MediaStream*) override { DeviceTestLog("MicStart", "mic start %#x", GetDeviceId()); }
    void OnStop(MediaStream*) override { DeviceTestLog("MicStop", "mic stop %#x", GetDeviceId()); }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters&) override {}
};

// Answers for the two plain microphones and, while "mic.named" is set, for the four named ones.
// The setting is read on each call, so their ids, texts and the right to open them appear and
// vanish together.
class MicManager : public Media, public MicManagerInterface {
public:
    MicManager() : Media(kMic, "DeviceTestMic"), devices_("mic", {0x10e0001u, 0x10e0002u}) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<MicManagerInterface*>(this); }
    MediaControl* CreateControl(unsigned id) override
    {
        // Goes through GetDeviceIds, so 0x10e0004 can be opened only while "mic.named" is set, and
        // an attempt also leaves a GetDeviceIds line in the log. An unknown id gets null and no
        // "mic open" line.
        std::vector<unsigned> ids;
        (void)GetDeviceIds(ids);
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            return nullptr;
        }
        DeviceTestLog("MicOpen", "mic open %#x", id);
        return new (std::nothrow) MicControl(*this);
    }
    // Counterpart of CreateControl, whose controls come from new; the reference is dead after this
    // call.
    void DestoryControl(MediaControl& control) override { delete &control; }

    unsigned GetDeviceIds(std::vector<unsigned int>& ids) override
    {
        DeviceTestLog("GetDeviceIds", "mic GetDeviceIds");
        unsigned ret = devices_.Ids(ids);
        if (DeviceTestSetting("mic.named", 0) != 0) {
            for (unsigned n = 0; n < 4; n++) {
                ids.push_back(kFirstNamedMic + n);
            }
        }
        return ret;
    }
    std::string SerializeInfo(unsigned int deviceId) override
    {
        DeviceTestLog("SerializeInfo", "mic SerializeInfo %#x", deviceId);
        std::string named = NamedMicText(deviceId);
        return named.empty() ? devices_.Text(deviceId) : named;
    }
    bool GetAudioBusinessCap(unsigned int cap) override
    {
        DeviceTestLog("GetAudioBusinessCap", "mic GetAudioBusinessCap %u", cap);
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        // With the default 0x43, cap 6 tests 0x40 and gives true, while cap 2 tests 0x04 and gives
        // false.
        return cap < 32 && (DeviceTestSetting("mic.caps", kDefaultMicCaps) & (1u << cap)) != 0;
    }
    unsigned GetSelectedMic() override
    {
        DeviceTestLog("GetSelectedMic", "mic GetSelectedMic");
        // Fixed: SelectMic logs and answers its setting but does not change what is reported here.
        return 0x10e0001u;
    }
    /* Control operations (device_test_control.cpp's tests): answer "<op>.result". */
    unsigned SetMicMute(unsigned int id, bool mute) override { return Op("SetMicMute", "mic mute %#x %d", id, mute); }
    // The key is not the method's name, because the speakers have a SetVolume too; separate keys
    // let a test fail one without the other.
    unsigned SetVolume(unsigned int volume) override { return Op("SetMicVolume", "mic volume %u", volume, 0); }
    unsigned EnableDevice(unsigned int id, bool on) override { return Op("EnableMic", "mic enable %#x %d", id, on); }
    unsigned ActivateDevice(unsigned int id, bool on) override
    {
        return Op("ActivateMic", "mic activate %#x %d", id, on);
    }
    unsigned SelectMic(unsigned int id) override { return Op("SelectMic", "mic select %#x", id, 0); }
    unsigned EnableAudioCap(AudioCapabilityType cap, bool on) override
    {
        return Op("EnableAudioCap", "mic audio cap %d %d", static_cast<int>(cap), on);
    }
    unsigned SetProjectionCode(std::string code) override
    {
        DeviceTestLog("SetProjectionCode", "mic projection code [%s]", code.c_str());
        return 0;
    }
    unsigned SetAudioCallback(MediaAudioCallbackParam param, MediaAudioCallback callback) override
    {
        DeviceTestLog("SetAudioCallback", "mic audio callback %#x %02x %s", param.deviceId, param.reserved[11],
                      callback != nullptr ? "set" : "null");
        // Named microphones are refused here even while they are listed, since just the two plain
        // ids pass. For those the callback runs once with null, before the call returns.
        if (callback == nullptr || (param.deviceId != 0x10e0001u && param.deviceId != 0x10e0002u)) {
            return 0xFFFFFFFFu;
        }
        callback(nullptr);
        return 0;
    }
    void NotifyEvent(unsigned event, void*) override { DeviceTestLog("NotifyEvent", "mic NotifyEvent %u", event); }
    void RecvAudPortState(unsigned kind, void*) override
    {
        DeviceTestLog("RecvAudPortState", "mic RecvAudPortState %u", kind);
    }
    void OnAudioServerStart() override { DeviceTestLog("OnAudioServerStart", "mic OnAudioServerStart"); }
    void RecvMuteDetection(unsigned event, void*) override
    {
        DeviceTestLog("RecvMuteDetection", "mic RecvMuteDetection %u", event);
    }
    void AcousticBaffleNotify(unsigned event, void*) override
    {
        DeviceTestLog("AcousticBaffleNotify", "mic AcousticBaffleNotify %u", event);
    }
    void BusinessNotifyEvent(unsigned event, void*) override
    {
        DeviceTestLog("BusinessNotifyEvent", "mic BusinessNotifyEvent %u", event);
    }
    void RecvHowling(unsigned event, void*) override { DeviceTestLog("RecvHowling", "mic RecvHowling %u", event); }
    void AudioProjectionFindNotify(unsigned event, void*) override
    {
        DeviceTestLog("AudioProjectionFindNotify", "mic AudioProjectionFindNotify %u", event);
    }

private:
    const AudioDevices devices_;
};

class SpeakerManager : public Media, public SpeakerManagerInterface {
public:
    SpeakerManager() : Media(kSpeaker, "DeviceTestSpeaker"), devices_("speaker", {0x10f0001u, 0x10f0002u}) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<SpeakerManagerInterface*>(this); }

    std::map<unsigned int, SpkInfo> GetSpeakerInfo() override
    {
        DeviceTestLog("GetSpeakerInfo", "speaker GetSpeakerInfo");
        std::map<unsigned int, SpkInfo> out;
        out[0x10f0001u].audioDevType = 1;
        out[0x10f0002u].audioDevType = 9;
        out[0x10f0002u].plugStatus = 1;
        return out;
    }
    unsigned GetDeviceIds(std::vector<unsigned int>& ids) override
    {
        DeviceTestLog("GetDeviceIds", "speaker GetDeviceIds");
        return devices_.Ids(ids);
    }
    std::string SerializeInfo(unsigned int deviceId) override
    {
        DeviceTestLog("SerializeInfo", "speaker SerializeInfo %#x", deviceId);
        return devices_.Text(deviceId);
    }
    unsigned GetSelectedSpeaker() override
    {
        DeviceTestLog("GetSelectedSpeaker", "speaker GetSelectedSpeaker");
        return 0x10f0002u;
    }
    /* Control operations (device_test_control.cpp's tests): answer "<op>.result". */
    unsigned PlayCompound(int file, SpeakerOpt::CycleType cycle, std::string path) override
    {
        DeviceTestLog("PlayCompound", "speaker play %d %d [%s]", file, static_cast<int>(cycle), path.c_str());
        return DeviceTestSetting("PlayCompound.result", 0);
    }
    unsigned StopCompound() override { return Op("StopCompound", "speaker stop compound %d %d", 0, 0); }
    unsigned SetSpeakerMute(bool mute, SpeakerOpt::MuteType type) override
    {
        return Op("SetSpeakerMute", "speaker mute %d %d", mute, static_cast<int>(type));
    }
    unsigned SetVolume(unsigned int volume, unsigned int id) override
    {
        return Op("SetSpeakerVolume", "speaker volume %u %#x", volume, id);
    }
    unsigned EnableDevice(unsigned int id, bool on) override
    {
        return Op("EnableSpeaker", "speaker enable %#x %d", id, on);
    }
    unsigned ActivateDevice(unsigned int id, bool on) override
    {
        return Op("ActivateSpeaker", "speaker activate %#x %d", id, on);
    }
    unsigned SelectSpeaker(unsigned int id) override { return Op("SelectSpeaker", "speaker select %#x", id, 0); }
    /* Mode i: mode id i+1, port 0x10+i, flag i%2, attribute 0x0102+i,
     * byte 0x30+i, name "mode i" (600 characters for "spk.modes.long"
     * = i+1), capability 100+i, gain range 200+i and 300+i. */
    unsigned GetSpeakerModeInfoList(std::vector<SpkModeInfo>& modes) override
    {
        DeviceTestLog("GetSpeakerModeInfoList", "speaker GetSpeakerModeInfoList");
        // A refusal hands back the setting's value as the status before the list is cleared, so
        // the caller's list stays as it was.
        unsigned refuse = DeviceTestSetting("spk.modes.fail", 0);
        if (refuse != 0) {
            return refuse;
        }
        unsigned count = DeviceTestSetting("spk.modes", kDefaultModes);
        unsigned longName = DeviceTestSetting("spk.modes.long", 0);
        modes.clear();
        for (unsigned i = 0; i < count; i++) {
            SpkModeInfo mode;
            // Mode ids start at 1 while i starts at 0. For i = 1 the record is mode 2, port 0x11,
            // flag 1, attribute 0x0103, byte 0x31, name "mode 1", capability 101, gains 201 and
            // 301.
            mode.outputMode = i + 1;
            mode.outputPort = 0x10 + i;
            mode.modeFlag = static_cast<uint8_t>(i % 2);
            mode.modeAttr = static_cast<uint16_t>(0x0102 + i);
            mode.modeExtra = static_cast<uint8_t>(0x30 + i);
            // Unset, "spk.modes.long" reads as 0 and i + 1 is at least 1, so no name is long by
            // default; the value 2 makes the second name 600 characters.
            mode.name = longName == i + 1 ? std::string(600, 'n') : "mode " + std::to_string(i);
            mode.devCap = 100 + i;
            mode.gainFirst = 200 + i;
            mode.gainSecond = 300 + i;
            modes.push_back(mode);
        }
        return 0;
    }
    unsigned SetSpeakeOutputMode(unsigned int first, unsigned int mode) override
    {
        DeviceTestLog("SetSpeakeOutputMode", "speaker SetSpeakeOutputMode %u %u", first, mode);
        // "spk.mode.fail" is a separate key from "spk.modes.fail" above, so listing the modes and
        // setting one can fail independently.
        return DeviceTestSetting("spk.mode.fail", 0);
    }
    void NotifyEvent(unsigned event, void*) override
    {
        DeviceTestLog("NotifyEvent", "speaker NotifyEvent %u", event);
    }
    void RecvAudPortState(unsigned kind, void*) override
    {
        DeviceTestLog("RecvAudPortState", "speaker RecvAudPortState %u", kind);
    }
    void OnAudioServerStart() override { DeviceTestLog("OnAudioServerStart", "speaker OnAudioServerStart"); }
    void OnAudioEngineConnect(void*) override
    {
        DeviceTestLog("OnAudioEngineConnect", "speaker OnAudioEngineConnect");
    }

private:
    const AudioDevices devices_;
};

/* A device with ports; its text for a port id names the port. */
class TestDevice : public MediaDevice {
public:
    TestDevice(int type, const char* name, std::vector<unsigned> ports) : MediaDevice(type, name)
    {
        // A constructor cannot return a failure, so the results of AddDevicePort are dropped and
        // MakeDevice compares the port count through Complete() afterwards.
        for (unsigned id : ports) {
            (void)AddDevicePort(id);
        }
    }
    bool Complete(size_t ports) const { return GetDevicePort().size() == ports; }

    std::string SerializeInfo() override
    {
        DeviceTestLog("SerializeInfo", "device %#x SerializeInfo", static_cast<unsigned>(Type()));
        return MediaDevice::SerializeInfo();
    }
    std::string SerializeInfo(unsigned value) override
    {
        DeviceTestLog("SerializeInfo", "device %#x SerializeInfo %#x", static_cast<unsigned>(Type()), value);
        HoldWhileAsked(value);
        return GetDevicePortById(value) != nullptr ? OneDevice(value, Name()) : std::string();
    }

private:
    /* A slow server: while "hold.device" names this port, the query (and
     * with it the server task) waits, at most "hold.ms" (default 3000). */
    static void HoldWhileAsked(unsigned value)
    {
        // Value 0 is left out because an unset "hold.device" also reads as 0 and would otherwise
        // match it.
        if (value == 0 || DeviceTestSetting("hold.device", 0) != value) {
            return;
        }
        // The limit is fixed once at the start, so changing "hold.ms" during a hold has no effect.
        // The steady clock keeps it independent of changes to the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DeviceTestSetting("hold.ms", 3000));
        DeviceTestLog("SerializeInfo", "hold %#x", value);
        // Looks at the setting about every 2 ms. The settings lock is taken inside
        // DeviceTestSetting and not held across the sleep, so another thread can end the hold by
        // setting "hold.device" to a different value.
        while (DeviceTestSetting("hold.device", 0) == value && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        DeviceTestLog("SerializeInfo", "hold %#x released", value);
    }
};

class VideoSourceDevice : public TestDevice, public VideoSouceManagerInterface {
public:
    VideoSourceDevice() : TestDevice(kVideoSource, "DeviceTestVideoSource", {}) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoSouceManagerInterface*>(this); }

    PortInfo* GetCurSourceInfo() override
    {
        unsigned id = DeviceTestSetting("source.device", kDefaultSource);
        DeviceTestLog("GetCurSourceInfo", "video source GetCurSourceInfo %#x", id);
        // Setting "source.device" to 0 stands for no current source and gives null. Other values
        // are looked up by id, for example 0x1030001 for the HDMI port; this device has no ports
        // of its own.
        return id == 0 ? nullptr : ZOrizaDevice::GetDeviceInfo(id);
    }
};

Media* MakeDevice(int type, const char* name, std::vector<unsigned> ports)
{
    // Taken before the move below, after which the size of ports can no longer be relied on.
    size_t count = ports.size();
    TestDevice* device = new (std::nothrow) TestDevice(type, name, std::move(ports));
    if (device != nullptr && !device->Complete(count)) {
        delete device;
        return nullptr;
    }
    return device;
}

/* The screen manager: frame callbacks and window notices (control tests). */
class ScreenDevice : public TestDevice, public ScreenManagerInterface {
public:
    ScreenDevice() : TestDevice(kScreen, "DeviceTestScreen", {}) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<ScreenManagerInterface*>(this); }
    unsigned SetVideoCallback(unsigned int deviceId, MediaVideoCallback callback) override
    {
        DeviceTestLog("SetVideoCallback", "screen callback %#x %s", deviceId, callback != nullptr ? "set" : "null");
        if (callback != nullptr) {
            // Runs inside the call, before it returns, with null as the third argument; a null
            // callback is logged and not called.
            callback(1, deviceId, nullptr);
        }
        return 0;
    }
    void NotifyWindowDestroy(unsigned long windowId) override
    {
        DeviceTestLog("NotifyWindowDestroy", "screen window destroyed %lu", windowId);
    }
};

int LoadCore(ModuleInterface::LoadInf* info)
{
    if (DeviceTestRegister(info, kMic, [] { return new (std::nothrow) MicManager(); }) != 0 ||
        DeviceTestRegister(info, kSpeaker, [] { return new (std::nothrow) SpeakerManager(); }) != 0 ||
        DeviceTestRegister(info, kCamera,
                           [] { return MakeDevice(kCamera, "DeviceTestCamera", {0x1010001u, 0x1010002u}); }) != 0 ||
        DeviceTestRegister(info, kHdmiIn, [] { return MakeDevice(kHdmiIn, "DeviceTestHdmiIn", {0x1030001u}); }) != 0 ||
        DeviceTestRegister(info, kOpsIn, [] { return MakeDevice(kOpsIn, "DeviceTestOpsIn", {0x10a0001u}); }) != 0 ||
        DeviceTestRegister(info, kScreen, [] { return new (std::nothrow) ScreenDevice(); }) != 0 ||
        DeviceTestRegister(info, kVideoSource, [] { return new (std::nothrow) VideoSourceDevice(); }) != 0) {
        return -1;
    }
    return 0;
}

} // namespace

int DeviceTestRegister(ModuleInterface::LoadInf* info, int type, const std::function<Media*()>& make)
{
    // A type that is already registered keeps its present media and counts as success. It is not
    // added to info->types, so the loader is not told that it came from this module, and make() is
    // not run for it.
    if (Media::GetRegisterMedia(type) != nullptr) {
        return 0;
    }
    Media* media = make();
    if (media == nullptr) {
        return -1;
    }
    Media::RegisterMedia(*media, Parameters());
    info->types.push_back(type);
    return 0;
}

void DeviceTestLog(const char* function, const char* format, ...)
{
    // Text past 899 characters is cut by vsnprintf, which still ends it with a zero byte.
    char text[900];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The prefix marks this module's lines for a test to search. __LINE__ is this line whoever
    // calls, so the function name and the text are what tell operations apart.
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, function, "device_test_module", __LINE__, "device_test %s", text);
}

// An unset name differs from one set to 0: "mic.caps" unset gives the default 0x43, while set to 0
// it gives no capability at all.
unsigned DeviceTestSetting(const char* name, unsigned fallback)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    // Uses find() and not operator[], which would add the name with value 0 and so hide the
    // fallback from then on.
    auto it = g_settings.find(name);
    return it != g_settings.end() ? it->second : fallback;
}

// C linkage and default visibility keep the plain name in the library's symbol table, so a test
// can look it up in the loaded module. A later value replaces the earlier one.
extern "C" __attribute__((visibility("default"))) void nuvi_mcsrv_device_set(const char* name, unsigned value)
{
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings[name] = value;
}

/* The types are told at load: those another module registered first stay its own. */
extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_query(
    const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    (void)info;
    return 0;
}

/* Settings a process that cannot call nuvi_mcsrv_device_set gives in its
 * environment: NUVI_MCSRV_DEVICE_SET="name=value[,name=value...]". */
void LoadEnvironmentSettings()
{
    const char* text = getenv("NUVI_MCSRV_DEVICE_SET");
    std::string rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        // Without a comma find gives npos: the item is then all of rest, and rest becomes empty
        // below, which ends the loop.
        size_t comma = rest.find(',');
        std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        size_t eq = item.find('=');
        // Items without "=" or with an empty name are skipped, so "a=1,,=5,b" sets a alone.
        if (eq != std::string::npos && eq > 0) {
            // Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10.
            // Text that does not start with a number gives 0.
            nuvi_mcsrv_device_set(item.substr(0, eq).c_str(),
                                  static_cast<unsigned>(strtoul(item.c_str() + eq + 1, nullptr, 0)));
        }
    }
}

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* info)
{
    // Comes before the media are made, so the settings already count for their first calls. The
    // values replace those set earlier under the same name.
    LoadEnvironmentSettings();
    if (LoadCore(info) != 0 || DeviceTestLoadControl(info) != 0 || DeviceTestLoadEvents(info) != 0) {
        return -1;
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) void nuvi_mediacontrol_module_unload(int type)
{
    // Looks the media up anew by type, so a type with none registered is passed over without an
    // error.
    Media* media = Media::GetRegisterMedia(type);
    if (media != nullptr) {
        media->Shutdown();
    }
}
