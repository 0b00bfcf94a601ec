// Shared parts of the microphone module's test programs: the log, the
// configuration server and the audio server's control task with the engine
// stand-in, started once per program (the capability file is the program's
// MIC_TEST_CAPABILITIES, defined before this header is included); input
// capability records and the stand-in's answers for a device table; the
// engine calls as "arg1 arg2" texts; an observer that records what it is
// told; neighbouring media (devices, video source, speaker); the fixture
// that registers a fresh manager for every case. One test program per
// capability file: capabilities are read once per process.
#ifndef MIC_TEST_SUPPORT_H
#define MIC_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_server_fixture.h"
#include "media_capability.h"
#include "media_config.h"
#include "media_device.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "microphone_manager.h"
#include "nuvi_audio.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

#ifndef MIC_TEST_CAPABILITIES
#error "MIC_TEST_CAPABILITIES: the capability file of the program"
#endif

namespace {

using nuvi::testing::AudioServerInProcess;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// ---------------------------------------------------------------- log

std::mutex g_logMutex;
std::vector<std::string> g_lines;  // guarded by g_logMutex

void RecordLog(MediaLogger::Level, const char*, const char*, int, const char* text)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.push_back(text);
}

inline bool LoggedStartingWith(const std::string& prefix)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    return std::any_of(g_lines.begin(), g_lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

size_t Logged(const std::string& text)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    return static_cast<size_t>(std::count(g_lines.begin(), g_lines.end(), text));
}

void ClearLog()
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_lines.clear();
}

// ---------------------------------------------------------------- services

const char kDefaults[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<ConfigTable version="1.0.0.1">
  <cfg name="AUDIO.MUTE" access="RW" range="[0,1]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.LINEIN_TYPE" access="RW" range="[0,9]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.OUTPUT_MODE" access="RW" range="[0,9]" group="audio"><val>0</val></cfg>
  <cfg name="AUDIO.AUDIOIN_AEC" access="RW" range="[0,9]" group="audio"><val>0</val></cfg>
  <cfg name="MEDIACTRL.MIC.SELECT.NAME" access="RW" range="{0,512}" group="mediactrl"><val></val></cfg>
  <cfg name="MEDIACTRL.VO.DOUBLESCREENPOLICY" access="RW" range="[0,4]" group="mediactrl"><val>1</val></cfg>
  <cfg name="DEVM.OPS.USEMODE" access="RW" range="[0,4]" group="devm"><val>1</val></cfg>
</ConfigTable>
)xml";

std::string LogConfig()
{
    std::string types;
    for (const char* type : {"operation", "system", "security", "debug", "secufunc", "running", "except", "critical"}) {
        types += std::string("<") + type + "><cacheSize>262144</cacheSize><fileSize>1048576</fileSize>" +
                 "<fileNum>2</fileNum><folderName>/" + type + "</folderName></" + type + ">";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<logCnfigData><logBaseInfo>" + types +
           "</logBaseInfo><modules><log><name>OmConfig.log</name><maxSize>512</maxSize><fileNum>2</fileNum>"
           "<fileSize>1048576</fileSize></log></modules></logCnfigData>\n";
}

AudioServerInProcess* g_audio = nullptr;

class Services : public ::testing::Environment {
public:
    void SetUp() override
    {
        MediaLogger::LogInit(RecordLog);
        tmp_ = std::make_unique<TempDir>();
        ASSERT_EQ(0, mkdir(tmp_->file("cfg").c_str(), 0700));
        ASSERT_EQ(0, mkdir(tmp_->file("cfg/om").c_str(), 0700));
        WriteFile(tmp_->file("cfg/om/config_default.xml"), kDefaults);
        WriteFile(tmp_->file("cfg/om/log_config.xml"), LogConfig());
        WriteFile(tmp_->file("cfg/om/config_capability.xml"),
                  "<ConfigCapability><UseDB>false</UseDB><InnerModel>test</InnerModel></ConfigCapability>");
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(*tmp_, "MCServer", nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        ASSERT_EQ(0, mkdir(tmp_->file("cfg/mediacontrol").c_str(), 0700));
        ASSERT_EQ(0, mkdir(tmp_->file("cfg/mediacontrol/capability").c_str(), 0700));
        WriteFile(tmp_->file("cfg/" MEDIA_CAPABILITY_FILE), MIC_TEST_CAPABILITIES);
        ASSERT_TRUE(MediaCapabilityInit(0));
        audio_ = std::make_unique<AudioServerInProcess>();
        g_audio = audio_.get();
        (void)NuviAudioClientInit();
        ASSERT_TRUE(WaitFor([] { return NuviAudioCheckReady() == 1; }));
    }
    void TearDown() override
    {
        NuviAudioClientUninit();
        g_audio = nullptr;
        audio_.reset();
        (void)chdir("/");
        tmp_.reset();
    }

private:
    std::unique_ptr<TempDir> tmp_;
    std::unique_ptr<AudioServerInProcess> audio_;
};

[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services());

// ---------------------------------------------------------------- engine records

u32 Engine(u32 msgId) { return AudSerMsg2NAEMsg(msgId); }

// One input capability record of the audio server (17068 bytes).
struct InDev {
    u32 type = 0;
    u32 port = 0;
    std::string name;
    u32 enablePlug = 1;
    u32 micInput = 1;
    bool isDefault = false;
    u32 gain = 0;
    std::vector<std::pair<u32, std::string>> subs;
    u32 subNum = 0xFFFFFFFFu;  // the count written; all of subs when not set
    u32 connect = 1;           // the answer of the status query
};

void Put(std::string& record, size_t offset, u32 value) { memcpy(&record[offset], &value, sizeof(value)); }

std::string Record(const InDev& dev)
{
    std::string record(MIC_IN_CAPS_SIZE, '\0');
    Put(record, 0, dev.type);
    Put(record, 4, dev.port);
    memcpy(&record[8], dev.name.data(), std::min<size_t>(dev.name.size(), 512));
    Put(record, 520, 1);
    Put(record, 524, dev.enablePlug);
    Put(record, 528, 1);
    Put(record, 532, 1);
    Put(record, 536, 1);
    Put(record, 540, dev.subNum != 0xFFFFFFFFu ? dev.subNum : static_cast<u32>(dev.subs.size()));
    Put(record, 544, dev.micInput);
    for (size_t i = 0; i < dev.subs.size() && i < 32; i++) {
        Put(record, 548 + 4 * i, dev.subs[i].first);
        memcpy(&record[676 + 512 * i], dev.subs[i].second.data(), dev.subs[i].second.size());
    }
    record[17060] = dev.isDefault ? 1 : 0;
    Put(record, 17064, dev.gain);
    return record;
}

// The audio server's answers for a device table.
void AnswerDevices(const std::vector<InDev>& devices)
{
    auto& engine = g_audio->Engine();
    const u32 count = static_cast<u32>(devices.size());
    engine.SetArgAnswer(Engine(MSG_SYS_GET_DEVICE_CAPS), 0, NAE_STANDIN_ANY_ARG, 0, 0, &count, sizeof(count));
    std::string all;
    for (const InDev& dev : devices) {
        all += Record(dev);
        const std::string one = Record(dev);
        engine.SetArgAnswer(Engine(MSG_SYS_GET_DEVICE_CAPS), 4, static_cast<i32>(dev.port), 0, 0, one.data(),
                            static_cast<u32>(one.size()));
        const u32 status[3] = {dev.port, dev.connect, 0};
        engine.SetArgAnswer(Engine(MSG_GET_INPUT_DEV_STATUS), static_cast<i32>(dev.port), NAE_STANDIN_ANY_ARG, 0, 0,
                            status, sizeof(status));
    }
    if (!all.empty()) {
        engine.SetArgAnswer(Engine(MSG_SYS_GET_DEVICE_CAPS), 2, static_cast<i32>(count), 0, 0, all.data(),
                            static_cast<u32>(all.size()));
    }
}

// "arg1 arg2" of every NAEControl call of an engine id so far, in order.
std::vector<std::string> Calls(u32 msgId)
{
    const std::string prefix = "NAEControl cmd=" + std::to_string(Engine(msgId)) + " ";
    std::vector<std::string> found;
    auto& engine = g_audio->Engine();
    for (u32 i = 0; i < engine.CallCount(); i++) {
        const std::string line = engine.Line(i);
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        const size_t a = line.find("arg1=");
        const size_t e = line.find(" extLen=");
        found.push_back(line.substr(a, e - a));
    }
    return found;
}

std::string Args(u32 arg1, u32 arg2)
{
    return "arg1=" + std::to_string(static_cast<i32>(arg1)) + " arg2=" + std::to_string(static_cast<i32>(arg2));
}

// Waits (bounded) until count calls of the id reached the engine.
bool WaitCalls(u32 msgId, size_t count)
{
    return WaitFor([&] { return Calls(msgId).size() >= count; });
}

// A marker request that the server answers itself: every request sent
// before it has reached the engine once it is answered.
void Drain()
{
    u32 count = 0;
    (void)NuviAudioGetInputDevNums(&count);
}

// ---------------------------------------------------------------- observer

class Recorder : public MicrophoneNotify {
public:
    explicit Recorder(int type = 2) { observerType_ = type; }
    void OnRealVolumeNotify(const std::vector<int>& levels) override { volumes.push_back(levels); }
    void OnMicPlugStateNotify(unsigned int value, std::string text) override
    {
        plugStates.push_back(std::to_string(value) + ":" + text);
    }
    void OnAvailability(unsigned int deviceId, PortInfo::Availability state) override
    {
        availability.push_back({deviceId, static_cast<unsigned>(state)});
    }
    void OnMicStateNotify(unsigned int value, unsigned int state) override { micStates.push_back({value, state}); }
    void OnAudioBusinessNotify(std::string text) override { business.push_back(text); }
    void OnDevPlugin(unsigned int deviceId, PortInfo::LinkState plug, unsigned int inUse, std::string& name) override
    {
        plugins.push_back(Hex(deviceId) + " " + std::to_string(static_cast<unsigned>(plug)) + " " +
                          std::to_string(inUse) + " " + name);
    }
    void OnDefaultDevChange(unsigned int type, unsigned int deviceId) override
    {
        defaults.push_back({type, deviceId});
    }
    static std::string Hex(unsigned value)
    {
        char text[16];
        snprintf(text, sizeof(text), "%#x", value);
        return text;
    }

    std::vector<std::vector<int>> volumes;
    std::vector<std::string> plugStates;
    std::vector<std::pair<unsigned, unsigned>> availability;
    std::vector<std::pair<unsigned, unsigned>> micStates;
    std::vector<std::string> business;
    std::vector<std::string> plugins;
    std::vector<std::pair<unsigned, unsigned>> defaults;
};

inline MediaJson Json(const std::string& text)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

// ---------------------------------------------------------------- neighbouring media

// A device with named ports that tells its device observers of plug events.
class TestDevice : public MediaDevice {
public:
    explicit TestDevice(unsigned type) : MediaDevice(static_cast<int>(type), "TestDevice") {}
    PortInfo* Port(unsigned deviceId, const std::string& name, unsigned link)
    {
        PortInfo* port = AddDevicePort(deviceId);
        port->UpdateDeviceInfo("{\"deviceName\":\"" + name + "\",\"linkState\":" + std::to_string(link) + "}");
        return port;
    }
    void Plug(unsigned deviceId, unsigned link)
    {
        GetDevicePortById(deviceId)->SetLinkState(PortLinkState(link));
        std::vector<Observer<ZOriza>*> observers = GetObservers();
        for (Observer<ZOriza>* observer : observers) {
            auto* notify = dynamic_cast<MediaDeviceNotify*>(observer);
            if (notify != nullptr) {
                notify->OnDevPlugin(*this, deviceId, PortLinkState(link));
            }
        }
    }
};

class TestVideoSource : public Media, public VideoSouceManagerInterface {
public:
    TestVideoSource() : Media(static_cast<int>(DEVICE_VIDEO_SOURCE), "VideoSource") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<VideoSouceManagerInterface*>(this); }
    PortInfo* GetCurSourceInfo() override { return current; }
    void Change(unsigned deviceId)
    {
        std::vector<Observer<ZOriza>*> observers = GetObservers();
        for (Observer<ZOriza>* observer : observers) {
            auto* notify = dynamic_cast<MediaDeviceNotify*>(observer);
            if (notify != nullptr) {
                notify->OnSourceChange(*this, 0, deviceId);
            }
        }
    }
    PortInfo* current = nullptr;
};

class TestSpeaker : public Media, public SpeakerManagerInterface {
public:
    TestSpeaker() : Media(static_cast<int>(DEVICE_SPEAKER), "Speaker") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<SpeakerManagerInterface*>(this); }
    std::map<unsigned int, SpkInfo> GetSpeakerInfo() override { return table; }
    void SubmixControl(unsigned int port, bool add) override
    {
        submix.push_back(Recorder::Hex(port) + (add ? " add" : " remove"));
    }
    void NotifyEvent(unsigned, void*) override {}
    void RecvAudPortState(unsigned, void*) override {}
    void OnAudioServerStart() override {}
    void OnAudioEngineConnect(void*) override {}
    std::map<unsigned int, SpkInfo> table;
    std::vector<std::string> submix;
};

// Registers media made with new; the registry releases them at the end.
template <class T> T* Register(T* media)
{
    Media::RegisterMedia(*media, Parameters());
    return media;
}

inline void Release(std::initializer_list<unsigned> types)
{
    for (unsigned type : types) {
        Media::ForceRelease(static_cast<int>(type));
    }
}

// ---------------------------------------------------------------- fixture

const u32 kMicPort = 0xAA000101u;
const u32 kLinePort = 0xAA000102u;
const u32 kPhonePort = 0xAA000103u;
const u32 kLoosePort = 0xAA000104u;  // not plug-managed

std::vector<InDev> StandardDevices()
{
    InDev mic;
    mic.type = 0;
    mic.port = kMicPort;
    mic.name = "USB Mic";
    mic.isDefault = true;
    mic.gain = 0x1234;
    mic.subs = {{7, "left"}, {8, "right"}};
    InDev line;
    line.type = 10;
    line.port = kLinePort;
    line.name = MIC_NAME_LINE_IN;
    line.micInput = 0;
    line.connect = 0;
    InDev phone;
    phone.type = 7;
    phone.port = kPhonePort;
    phone.name = MIC_NAME_SPEAKERPHONE;
    phone.connect = 0;
    InDev loose;
    loose.type = 0;
    loose.port = kLoosePort;
    loose.name = "Loose";
    loose.enablePlug = 0;
    return {mic, line, phone, loose};
}

class MicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, g_audio);
        g_audio->Engine().Reset();
        ASSERT_EQ(0u, MediaConfigSetValue(MIC_KEY_MUTE, "0"));
        AnswerDevices(devices_);
        ClearLog();
        MicResetDeviceIdCounter();
        ModuleInterface::LoadInf load;
        ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
        EXPECT_EQ(std::vector<int>{static_cast<int>(MIC_MEDIA_ID)}, load.types);
        manager_ = dynamic_cast<MicrophoneManager*>(Media::GetRegisterMedia(static_cast<int>(MIC_MEDIA_ID)));
        ASSERT_NE(nullptr, manager_);
        observer_.Listen(*manager_, MediaObserverInfo::ObserverInfo());
    }
    void TearDown() override
    {
        observer_.Quit(*manager_);
        Media::ForceRelease(static_cast<int>(MIC_MEDIA_ID));
    }

    std::vector<unsigned> Ids()
    {
        std::vector<unsigned> ids;
        manager_->GetDeviceIds(ids);
        return ids;
    }

    std::vector<InDev> devices_ = StandardDevices();
    MicrophoneManager* manager_ = nullptr;
    Recorder observer_;
};

} // namespace

#endif // MIC_TEST_SUPPORT_H
