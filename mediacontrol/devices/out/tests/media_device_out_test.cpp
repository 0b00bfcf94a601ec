// The device-out base against the video-engine stand-in and the real log and
// configuration servers: port registration, the real format of a port, key
// changes and their flags, plug and resolution notifications, the port JSON
// and the diagnosis text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aud_server_script.h"
#include "device_test_support.h"
#include "media_config.h"
#include "media_device_out.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "nuvi_audio.h"

namespace {

using namespace device_test;

// Declares the keys the configuration server starts with, each with its range and first value.
// Only video ports 1 and 3 have them, so a test that configures another port must add its keys
// here.
std::string Keys()
{
    std::string keys;
    for (unsigned port : {1u, 3u}) {
        const std::string base = "MEDIACTRL.VO.VOPORT" + std::to_string(port);
        keys += Services::Key(base + ".WIDTH", "[0,8192]", 1920);
        keys += Services::Key(base + ".HEIGHT", "[0,8192]", 1080);
        keys += Services::Key(base + ".FRAMERATE", "[0,240]", 60);
        keys += Services::Key(base + ".EXTENDMODE", "[0,10]", 0);
        keys += Services::Key(base + ".ISPROGRESSIVE", "[0,1]", 1);
    }
    // The two enable keys differ on purpose: port 1 starts enabled and port 3 disabled, which the
    // enable test relies on.
    keys += Services::Key("MEDIACTRL.VO.VOPORT.ENABLE.1", "[0,1]", 1);
    keys += Services::Key("MEDIACTRL.VO.VOPORT.ENABLE.3", "[0,1]", 0);
    return keys;
}

// Created during static initialisation, so the services are known to gtest before any test runs.
// gtest owns the environment from then on, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services(Keys()));

const int kPortType = 4; // the output type this test device owns

class OutDevice : public MediaDeviceOut {
public:
    explicit OutDevice(unsigned type = DEVICE_SCREEN) : MediaDeviceOut(static_cast<int>(type), "screen") {}
    bool IsVideoTypeMatch(int type) override { return type == kPortType; }
    // Registering the device thus builds its port list. Tests that keep an OutDevice on the stack
    // without registering it call InitDevice themselves or start with no ports.
    void OnRegisterMedia(const Parameters&) override { InitDevice(); }
};

// Writes each callback as one line of text, so a test can compare content, number and order of the
// notifications in a single check.
class Recorder : public MediaDeviceNotify {
public:
    void OnDevPlugin(ZOriza&, unsigned deviceId, PortLinkState state) override
    {
        events.push_back("plugin " + Hex(deviceId) + " " + std::to_string(state));
    }
    void OnDevResolution(ZOriza&, unsigned deviceId, std::pair<MediaResolution, unsigned> format) override
    {
        events.push_back("resolution " + Hex(deviceId) + " " + std::to_string(format.first.width) + "x" +
                         std::to_string(format.first.height) + "@" + std::to_string(format.second));
    }
    void OnDevUpdate(ZOriza&, unsigned deviceId, unsigned flags) override
    {
        events.push_back("update " + Hex(deviceId) + " " + std::to_string(flags));
    }
    std::vector<std::string> events;
};

// The id holds the device type in the low byte and the video port from bit 8 up; port 3 adds 0x300
// to the type.
unsigned DeviceOf(unsigned videoPort, unsigned type = DEVICE_SCREEN) { return type | (videoPort << 8); }

unsigned long Event(const void* record) { return reinterpret_cast<unsigned long>(record); }

// A parse failure is reported together with the text but does not stop the test, because EXPECT is
// used in a function that returns a value.
MediaJson Parse(const std::string& text)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

void AddCap(NuviVideoOutPortInfo& record, unsigned width, unsigned height, unsigned fps, bool progressive)
{
    // Appends and counts in one step, so the order of the calls is the order of the list. The last
    // one added is the fallback format of the port.
    NuviVideoOutPortCap& cap = record.capbility[record.capbilityNum++];
    cap.width = width;
    cap.height = height;
    cap.fps = fps;
    cap.isProgressive = progressive ? 1 : 0;
}

std::string FormatText(const PortInfo::Format& format)
{
    return std::to_string(format.first.width) + "x" + std::to_string(format.first.height) +
           (format.first.isProgressive ? "p" : "i") + std::to_string(format.second);
}

class DeviceOutTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The configuration server outlives each test, so port 1 is put back to 1920x1080p60 every
        // time. The keys of port 3 and the extend mode are not reset here.
        SetFormat("1920", "1080", "60", "1");
    }
    static void SetFormat(const char* width, const char* height, const char* fps, const char* progressive)
    {
        // A failed ASSERT leaves only this function; the calling test carries on with whatever was
        // set up to then.
        ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VO.VOPORT1.WIDTH", width));
        ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VO.VOPORT1.HEIGHT", height));
        ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VO.VOPORT1.FRAMERATE", fps));
        ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VO.VOPORT1.ISPROGRESSIVE", progressive));
    }
    OutDevice* Device(const std::vector<NuviVideoOutPortInfo>& ports, unsigned type = DEVICE_SCREEN,
                      Recorder* recorder = nullptr)
    {
        // The engine's list must be in place before Register, since that is when the device reads
        // it.
        ListVoPorts(engine_, ports);
        OutDevice* device = new OutDevice(type);
        if (recorder != nullptr) {
            // Added before the device is registered, so the update sent while InitDevice runs is
            // recorded too.
            device->AddObserver(recorder);
        }
        return Register(device);
    }
};

TEST_F(DeviceOutTest, AnOutputCountOf56IsRefusedAnd55IsRead)
{
    const struct {
        long count;
        bool read;
    } cases[] = {{55, true}, {56, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ClearLog();
        engine_.Reset();
        // The third argument is the count the engine announces, independent of the single record
        // given. Both cases thus differ only in that number.
        ListVoPorts(engine_, {VoPort(1, kPortType, 1)}, c.count);
        OutDevice device;
        device.InitDevice();
        const std::vector<EngineRequest> reads = engine_.RequestsOf(NUVI_VIDEO_MSG_GET_VO_PORT);
        if (c.read) {
            ASSERT_EQ(1u, reads.size());
            EXPECT_EQ(55u, reads[0].head.ulParam1);
            ASSERT_EQ(1u, device.GetDevicePort().size());
            EXPECT_TRUE(device.GetDevicePort().front()->IsOutPutPort());
        } else {
            EXPECT_TRUE(reads.empty());
            EXPECT_TRUE(device.GetDevicePort().empty());
            // ret[0] shows that the query itself succeeded and the count alone caused the refusal.
            EXPECT_EQ(1u, Logged("screen NuviVideoGetVoCount error, ret[0], outCount[56]")) << AllLogs();
        }
    }
    // a refused port query registers nothing either
    ClearLog();
    ListVoPorts(engine_, {VoPort(1, kPortType, 1)});
    // The count query still succeeds here, so the failure is met in the second query, after the
    // record buffer has been set up.
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VO_PORT, Reply(3));
    OutDevice device;
    device.InitDevice();
    EXPECT_TRUE(device.GetDevicePort().empty());
    EXPECT_EQ(1u, Logged("screen NuviVideoGetVoPort error, ret[3]")) << AllLogs();
}

// The record starts at 3000x2000p25, which is neither configured nor a capability. Seeing it in
// the result therefore proves that SetRealFormat did not touch the port.
TEST_F(DeviceOutTest, ThePortRunsAtTheConfiguredFormatOnlyWhenACapabilitySupportsIt)
{
    const struct {
        const char* name;
        unsigned type;
        bool caps;
        const char* width;
        const char* height;
        std::string format;
        bool reported;
    } cases[] = {
        {"supported", DEVICE_SCREEN, true, "1920", "1080", "1920x1080p60", false},
        {"unsupported: the last capability", DEVICE_SCREEN, true, "2560", "1440", "1280x720p50", true},
        {"no capabilities: any format", DEVICE_SCREEN, false, "2560", "1440", "2560x1440p60", false},
        {"HDMI out", DEVICE_HDMI_OUT, true, "2560", "1440", "1280x720p50", true},
        {"another output kind keeps the engine's", DEVICE_VIRTUAL_CAMERA_OUT, true, "2560", "1440", "3000x2000p25",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFormat(c.width, c.height, "60", "1");
        NuviVideoOutPortInfo record = VoPort(1, kPortType, 1);
        record.width = 3000;
        record.height = 2000;
        record.fps = 25;
        if (c.caps) {
            AddCap(record, 1920, 1080, 60, true);
            AddCap(record, 1280, 720, 50, true);
        }
        Recorder recorder;
        OutDevice* device = Device({record}, c.type, &recorder);
        PortInfo* port = device->GetDevicePortById(DeviceOf(1, c.type));
        ASSERT_NE(nullptr, port);
        EXPECT_EQ(c.format, FormatText(port->GetFormat()));
        // The configured format is still unsupported after the fallback has been applied, because
        // the check looks at the configured values and not at the format in use.
        EXPECT_EQ(!c.reported, device->CheckConfigValue(*port));
        EXPECT_EQ(c.reported ? std::vector<std::string>{"update " + Hex(DeviceOf(1, c.type)) + " 23"}
                             : std::vector<std::string>{},
                  recorder.events);
        // The recorder is local to this round, so it is taken off the device before it goes out of
        // scope.
        device->DelObserver(&recorder);
        // The fixture is torn down by hand after each round. registered_ is then emptied, so that
        // neither the next round nor the closing TearDown meets this round's devices again.
        TearDown();
        registered_.clear();
    }
}

TEST_F(DeviceOutTest, AKeyChangeReportsItsFlagToObserversWhileLinked)
{
    const struct {
        const char* suffix;
        const char* value;
        unsigned flag;
    } cases[] = {
        {".FRAMERATE", "30", 2}, {".WIDTH", "1280", 1},     {".HEIGHT", "720", 1},
        {".ISPROGRESSIVE", "0", 1}, {".EXTENDMODE", "1", 4},
    };
    // Link state 0: its keys are changed along with those of port 1, yet no event may carry its
    // id.
    NuviVideoOutPortInfo down = VoPort(3, kPortType, 0);
    Recorder recorder;
    OutDevice* device = Device({VoPort(1, kPortType, 1), down}, DEVICE_SCREEN, &recorder);
    PortInfo* port = device->GetDevicePortById(DeviceOf(1));
    ASSERT_NE(nullptr, port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        recorder.events.clear();
        for (unsigned videoPort : {1u, 3u}) {
            const std::string key = "MEDIACTRL.VO.VOPORT" + std::to_string(videoPort) + c.suffix;
            ASSERT_EQ(0u, MediaConfigSetValue(key, c.value));
            // The value is set first and the change announced second, because the device reads the
            // new value back from the configuration and does not take it from the argument.
            device->OnValueChange(key, c.value);
        }
        // Exactly one event is expected for two changed keys, since port 3 is not linked.
        EXPECT_EQ((std::vector<std::string>{"update " + Hex(DeviceOf(1)) + " " + std::to_string(c.flag)}),
                  recorder.events);
    }
    // no capabilities: the port takes the new configuration
    EXPECT_EQ("1280x720i30", FormatText(port->GetFormat()));
    // The extend mode is not part of the format, so its stored value is checked by its own type
    // number.
    EXPECT_EQ(1, port->GetConfigValueKey(PortInfo::ConfigType(8)).second);
    const struct {
        int type;
        const char* key;
    } keys[] = {
        {5, "MEDIACTRL.VO.VOPORT1.WIDTH"},         {6, "MEDIACTRL.VO.VOPORT1.HEIGHT"},
        {7, "MEDIACTRL.VO.VOPORT1.FRAMERATE"},     {8, "MEDIACTRL.VO.VOPORT1.EXTENDMODE"},
        {9, "MEDIACTRL.VO.VOPORT1.ISPROGRESSIVE"},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(k.key, port->GetConfigValueKey(PortInfo::ConfigType(k.type)).first);
    }
    // Port 16 must not be taken for port 1 with a 6 behind it.
    EXPECT_EQ(-1, device->GetConfigVideoPort("MEDIACTRL.VO.VOPORT16.WIDTH"));
    device->DelObserver(&recorder);
}

TEST_F(DeviceOutTest, PlugAndResolutionNotificationsFollowTheLinkState)
{
    Recorder recorder;
    OutDevice* device = Device({VoPort(1, kPortType, 0)}, DEVICE_SCREEN, &recorder);
    recorder.events.clear();
    const struct {
        int link;
        // State 2 and state 0 hold the resolution back, while state 3, which has no name in the
        // device code, lets it through. The plug event comes for all four.
        bool resolution;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        recorder.events.clear();
        NuviVideoOutPortInfo record = VoPort(1, kPortType, c.link);
        // The event is the address of the local record, which has to live until both calls have
        // returned.
        device->RecvPluginEvent(Event(&record));
        device->RecvResolutionEvent(Event(&record));
        std::vector<std::string> want = {"plugin " + Hex(DeviceOf(1)) + " " + std::to_string(c.link)};
        if (c.resolution) {
            want.push_back("resolution " + Hex(DeviceOf(1)) + " 1920x1080@60");
        }
        EXPECT_EQ(want, recorder.events);
    }
    device->DelObserver(&recorder);
}

TEST_F(DeviceOutTest, APlugTextOfALinkedPortHoldsOnlyItsStateAndPort)
{
    OutDevice device;
    // No port is registered on this device; the text is made from the record alone.
    NuviVideoOutPortInfo linked = VoPort(3, kPortType, 1);
    AddCap(linked, 1920, 1080, 60, true);
    EXPECT_EQ((std::vector<std::string>{"linkState", "videoPort"}),
              Parse(device.SerializePluginInfo(Event(&linked))).GetMemberNames());
    // The same record with link state 0 takes the other branch and brings its format and its one
    // capability along.
    NuviVideoOutPortInfo lost = linked;
    lost.linkState = 0;
    const MediaJson json = Parse(device.SerializePluginInfo(Event(&lost)));
    EXPECT_EQ(1u, json["capbility"].Size());
    EXPECT_EQ(1080u, json["format"]["height"].AsUInt());
    EXPECT_EQ("", device.SerializePluginInfo(0));
}

TEST_F(DeviceOutTest, ThePortTextsCarryTheRecordBoundedByItsArrays)
{
    NuviVideoOutPortInfo record = VoPort(3, kPortType, 1);
    // The capability array holds 36 entries, so this count would lead far beyond it if the loop
    // trusted it.
    record.capbilityNum = 200; // more than the record holds
    // One more than the 20 parameters the record holds, so index 19 is the last that may appear.
    record.ctrlParamNum = 21;
    record.ctrlParamType = 4;
    // All 32 bytes are filled and no terminator is left; the text must end at the field's edge and
    // not run on into the next field.
    memset(record.ctrlParam[19].paramName, 'x', sizeof(record.ctrlParam[19].paramName)); // unterminated
    record.ctrlParam[19].defaultValue = 9;
    record.portType = 10;
    OutDevice device;
    const MediaJson video = Parse(device.SerializeVideoInfo(Event(&record)));
    EXPECT_EQ(36u, video["capbility"].Size());
    ASSERT_EQ(20u, video["ctrlParam"].Size());
    EXPECT_EQ(std::string(32, 'x'), video["ctrlParam"][19]["paramName"].AsString());
    EXPECT_EQ(9u, video["ctrlParam"][19]["defaultValue"].AsUInt());
    EXPECT_FALSE(video["needNotify"].AsBool());
    // Video port 3 is outside the two ports that can have display capabilities, so the value is 0
    // whatever the capabilities say.
    EXPECT_EQ(0u, video["displayCap"].AsUInt());
    EXPECT_EQ("out3", video["deviceName"].AsString());
}

TEST_F(DeviceOutTest, NotifyTextsNameThePortOrAreEmpty)
{
    NuviVideoOutPortInfo record = VoPort(1, kPortType, 1);
    AddCap(record, 1920, 1080, 60, true);
    OutDevice* device = Device({record});
    // Port 2 was never registered, so its id finds nothing and each of the three texts is empty.
    EXPECT_EQ("", device->SerializeInfo(DeviceOf(2)));
    EXPECT_EQ("", device->SerializePluginNotifyInfo(DeviceOf(2)));
    EXPECT_EQ("", device->SerializeResolutionNotifyInfo(DeviceOf(2)));
    // Of the three lookups, only the resolution text logs the unknown id.
    EXPECT_EQ(1u, Logged("info is null ")) << AllLogs();

    ClearLog();
    const MediaJson info = Parse(device->SerializeInfo(DeviceOf(1)));
    EXPECT_EQ(DeviceOf(1), info["deviceId"].AsUInt());
    EXPECT_EQ(DEVICE_SCREEN, info["deviceType"].AsUInt());
    EXPECT_EQ(1u, info["videoPortId"].AsUInt());
    EXPECT_EQ(1920u, info["curformat"]["width"].AsUInt());
    EXPECT_EQ(1u, info["format"].Size());
    EXPECT_EQ(0xFFFFFFFFu, info["screenId"].AsUInt());
    // no audio server here: the audio members stay out and the query is tried again next time
    EXPECT_FALSE(info.IsMember("supportAudioId"));
    EXPECT_EQ(1u, Logged("NuviAudioGetOutputDevNums error")) << AllLogs();
    (void)device->SerializeInfo(DeviceOf(1));
    // The second call logs the error again, which shows that a failed query is not remembered as
    // an empty device list.
    EXPECT_EQ(2u, Logged("NuviAudioGetOutputDevNums error"));

    EXPECT_EQ((std::vector<std::string>{"deviceId", "plugStatus"}),
              Parse(device->SerializePluginNotifyInfo(DeviceOf(1))).GetMemberNames());
    const MediaJson resolution = Parse(device->SerializeResolutionNotifyInfo(DeviceOf(1)));
    EXPECT_EQ(60u, resolution["format"]["fps"].AsUInt());
    EXPECT_EQ("out1", resolution["deviceName"].AsString());
}

// One output capability record of the audio client.
Bytes AudioRecord(u32 portId, const char* name, u32 subDevices)
{
    // The fields are written at the same offsets the device reads: id at 4, name at 8, sub-device
    // count at 524, ids from 532. A changed layout must be changed on both sides.
    Bytes record(NUVI_AUDIO_DEV_OUT_CAPS_SIZE, 0);
    memcpy(record.data() + 4, &portId, 4);
    memcpy(record.data() + 8, name, strlen(name));
    memcpy(record.data() + 524, &subDevices, 4);
    // All 32 id slots are filled with 100 to 131 whatever the count says, so a count of 40 can be
    // seen to stop at 131.
    for (u32 i = 0; i < 32; i++) {
        const u32 id = 100 + i;
        memcpy(record.data() + 532 + 4 * i, &id, 4);
    }
    return record;
}

Bytes Word(u32 value) { return BytesOf(value); }

// After the tests without an audio server: the audio device cache, once
// filled, stays for the program.
TEST_F(DeviceOutTest, APortsAudioIsTheAudioOutputDeviceOfItsName)
{
    aud_api_test::ScriptedServer server;
    // The client must be initialised and ready before the first port text is asked for, as that is
    // what triggers the audio query.
    ASSERT_EQ(0u, NuviAudioClientInit());
    ASSERT_EQ(0u, NuviAudioWaitForClientReady());
    OutDevice* device = Device({VoPort(1, kPortType, 1), VoPort(3, kPortType, 1)});

    // a record list of the wrong size is refused and nothing is kept
    server.QueueReply(Word(2));
    // Two records are announced but one byte is missing, so the capability query fails after the
    // count was accepted.
    server.QueueReply(Bytes(2 * NUVI_AUDIO_DEV_OUT_CAPS_SIZE - 1, 0));
    ClearLog();
    EXPECT_FALSE(Parse(device->SerializeInfo(DeviceOf(1))).IsMember("supportAudio"));
    EXPECT_EQ(1u, Logged("NuviAudioGetOutputDevCaps error")) << AllLogs();

    Bytes records = AudioRecord(0x10, "speaker", 0);
    // The name equals the device name of video port 1, while the first record's name fits no port.
    // The match must therefore come from the second entry.
    const Bytes second = AudioRecord(0x22, "out1", 40); // more sub-devices than the record holds
    records.insert(records.end(), second.begin(), second.end());
    // Replies are used in the order they are queued: first the device count, then the records.
    server.QueueReply(Word(2));
    server.QueueReply(records);
    const MediaJson matched = Parse(device->SerializeInfo(DeviceOf(1)));
    EXPECT_EQ(0x22u, matched["supportAudioId"].AsUInt());
    EXPECT_EQ(1u, matched["supportAudio"].AsUInt());
    ASSERT_EQ(32u, matched["subDevice"].Size());
    EXPECT_EQ(100u, matched["subDevice"][0].AsUInt());
    EXPECT_EQ(131u, matched["subDevice"][31].AsUInt());

    // The device behind port 3 is called out3, which neither record names. Comparing the request
    // count before and after shows that the answer needs no further query.
    const size_t queries = server.Count(MSG_SYS_GET_DEVICE_CAPS);
    const MediaJson unmatched = Parse(device->SerializeInfo(DeviceOf(3)));
    EXPECT_EQ(255u, unmatched["supportAudioId"].AsUInt());
    EXPECT_EQ(0u, unmatched["supportAudio"].AsUInt());
    EXPECT_FALSE(unmatched.IsMember("subDevice"));
    EXPECT_EQ(queries, server.Count(MSG_SYS_GET_DEVICE_CAPS)); // from the cache
    NuviAudioClientUninit();
}

TEST_F(DeviceOutTest, APortThatCanBeDisabledFollowsItsEnableKey)
{
    NuviVideoOutPortInfo enabled = VoPort(1, kPortType, 1);
    enabled.isSupportDisable = 1;
    NuviVideoOutPortInfo disabled = VoPort(3, kPortType, 1);
    disabled.isSupportDisable = 1;
    OutDevice* device = Device({enabled, disabled});
    // The expected states come from the first values in Keys: enable key 1 holds 1 and enable key
    // 3 holds 0.
    EXPECT_TRUE(device->GetDevicePortById(DeviceOf(1))->GetIsEnable());
    EXPECT_FALSE(device->GetDevicePortById(DeviceOf(3))->GetIsEnable());
    EXPECT_EQ(1u, Logged(Hex(DeviceOf(1)) + " enable display[1]")) << AllLogs();
    EXPECT_EQ(1u, Logged(Hex(DeviceOf(3)) + " enable display[0]")) << AllLogs();
}

TEST_F(DeviceOutTest, RefreshUpdatesKnownOutputsOfType1Only)
{
    NuviVideoOutPortInfo first = VoPort(1, 1, 0);
    OutDevice device; // owns type 0 ports: register the type 1 port by hand
    // The port is added directly, because InitDevice would pass over a record whose type is not
    // kPortType.
    PortInfo* port = device.AddDevicePort(DeviceOf(1));
    port->UpdateDeviceInfo(device.SerializeVideoInfo(Event(&first)));
    port->SetIsOutput(true);
    // RefreshInfo reads the configured values through the key names stored here, so they must
    // exist before it runs.
    device.ListenConfig(*port);
    NuviVideoOutPortInfo refreshed = VoPort(1, 1, 1);
    refreshed.width = 1280;
    // Only the first record may take effect. Port 9 has the right type but was never registered,
    // and the last record names port 1 with another type and link state 3, which would show in the
    // link state if it were used.
    ListVoPorts(engine_, {refreshed, VoPort(9, 1, 1), VoPort(1, 0, 3)});
    device.RefreshInfo();
    EXPECT_EQ(1u, static_cast<unsigned>(port->GetLinkState()));
    EXPECT_EQ(1u, Logged("Add Device:0x9 Port failed!")) << AllLogs();
    // The record said 1280, yet the log shows 1920: the configured width is applied after the
    // engine's data.
    EXPECT_EQ(1u, Logged("screen: update device[out1] linkState[1] width[1920] height[1080] isProgressive[1] "
                         "isSlavePort[0]"))
        << AllLogs();
}

TEST_F(DeviceOutTest, TheDiagnosisTextListsEachPortWithItsCapabilities)
{
    NuviVideoOutPortInfo record = VoPort(1, kPortType, 1);
    AddCap(record, 1920, 1080, 60, true);
    // The interlaced entry is the one that puts "capIsP: 0" into the text.
    AddCap(record, 1280, 720, 50, false);
    record.ctrlParamNum = 1;
    record.ctrlParamType = 2;
    snprintf(record.ctrlParam[0].paramName, sizeof(record.ctrlParam[0].paramName), "gamma");
    snprintf(record.ctrlParam[0].option, sizeof(record.ctrlParam[0].option), "auto");
    record.ctrlParam[0].defaultValue = 5;
    OutDevice* device = Device({record});
    const std::string text = device->PrintDeviceInfo();
    // Each part stops at the value, since the fields are padded with blanks behind it.
    for (const char* part : {"name: out1", "capWidth: 1920", "capIsP: 0", "ctrlParamType: 2",
                             "ctrlCapParamName: gamma", "ctrlCapDefaultValue: 5"}) {
        EXPECT_NE(std::string::npos, text.find(part)) << part << "\n" << text;
    }
}

} // namespace
