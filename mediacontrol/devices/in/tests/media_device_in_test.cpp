// The device-in base against the video-engine stand-in and the real log and
// configuration servers: port registration from the engine's input records,
// the port JSON, configuration keys, plug and resolution events, wake-up,
// the speaker test stop and the capture refresh.
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "media_config.h"
#include "media_device_in.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "media_stream.h"
#include "video_capture.h"
#include "video_control_notify.h"

namespace {

using namespace device_test;

std::string Keys()
{
    std::string keys;
    for (unsigned port : {3u, 5u}) {
        const std::string base = "MEDIACTRL.VI.VIPORT" + std::to_string(port);
        keys += Services::Key(base + ".CAMSPEED", "[0,2]", 2);
        keys += Services::Key(base + ".ADAPTMODE", "[0,1]", 0);
        keys += Services::Key(base + ".ISMIRROR", "[0,1]", 0);
    }
    return keys;
}

[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services(Keys()));

const int kPortType = 3; // the input type this test device owns

// An input device of a chosen device type: ports of kPortType, one capture
// control per opened port.
class InDevice : public MediaDeviceIn {
public:
    explicit InDevice(unsigned type = DEVICE_HDMI_IN) : MediaDeviceIn(static_cast<int>(type), "hdmi") {}
    ~InDevice() override { ClearController(); }

    bool IsVideoTypeMatch(int type) override { return type == kPortType; }
    void OnRegisterMedia(const Parameters&) override { InitDevice(); }
    MediaControl* CreateControl(unsigned deviceId) override
    {
        PortInfo* port = GetDevicePortById(deviceId);
        return new VideoCapture(*this, port != nullptr ? port->GetVideoPort() : 0);
    }
    void DestoryControl(MediaControl& control) override { delete &control; }

    const std::vector<std::pair<unsigned, PortLinkState>>& LastLinkState() const { return lastLinkState; }
};

// What the device tells its observers.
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
    void OnRecvErrorEvent(unsigned deviceId, unsigned code) override
    {
        events.push_back("error " + Hex(deviceId) + " " + std::to_string(code));
    }
    std::vector<std::string> events;
};

// The speaker manager is another module's; this one answers its test flag
// and counts the stops.
class Speaker : public SpeakerManagerInterface, public Media {
public:
    explicit Speaker(bool testing) : Media(static_cast<int>(DEVICE_SPEAKER), "speaker"), testing_(testing) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<SpeakerManagerInterface*>(this); }
    bool GetDiagStatus() override { return testing_; }
    unsigned StopCompound() override
    {
        stops++;
        return 0;
    }
    void NotifyEvent(unsigned, void*) override {}
    void RecvAudPortState(unsigned, void*) override {}
    void OnAudioServerStart() override {}
    void OnAudioEngineConnect(void*) override {}
    int stops = 0;

private:
    const bool testing_;
};

// The presentation-source device is not part of this system: one that lists
// the ports it is given.
class PresentationSources : public PresentationSouceManagerInterface, public Media {
public:
    PresentationSources() : Media(static_cast<int>(DEVICE_PRESENTATION_SOURCE), "presentation") {}
    MediaInterface::AsInterface* Interfaces() override
    {
        return static_cast<PresentationSouceManagerInterface*>(this);
    }
    std::list<PortInfo*> GetPresentationSourcePorts() override { return ports; }
    std::list<PortInfo*> ports;
};

// The mutual-exclusion device is not part of this system: one that shows a
// chosen port in every group.
class MutexDevice : public MutexInterface, public Media {
public:
    MutexDevice() : Media(static_cast<int>(DEVICE_MUTEXC), "mutex") {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<MutexInterface*>(this); }
    std::list<PortInfo*> GetMutexPorts(unsigned) override { return {}; }
    PortInfo* GetShowingDevice(unsigned) override { return showing; }
    PortInfo* showing = nullptr;
};

class SourceWatcher : public VideoControlNotify {
public:
    void SourceUpdate(const ZOrizaControl&, unsigned updateType) override { updates.push_back(updateType); }
    void ReceiveFrashFrameRequest(const ZOrizaControl&) override {}
    std::vector<unsigned> updates;
};

// A stream of a group, for a control to join.
class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override {}
    void Stop() override {}
    void Release() override {}
};

unsigned DeviceOf(unsigned videoPort, unsigned type = DEVICE_HDMI_IN) { return type | (videoPort << 8); }

// The requests apart from the port list queries a capture makes to learn its size.
std::vector<u16> PortIds(const VideoEngineStandin& engine)
{
    std::vector<u16> ids;
    for (u16 id : Ids(engine)) {
        if (id != NUVI_VIDEO_MSG_GET_VI_COUNT && id != NUVI_VIDEO_MSG_GET_VI_PORT) {
            ids.push_back(id);
        }
    }
    return ids;
}

unsigned long Event(const void* record) { return reinterpret_cast<unsigned long>(record); }

MediaJson Parse(const std::string& text)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

class DeviceInTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // an opened input's engine number is its port number
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& request) {
            const u32 engineNo = static_cast<u32>(request.head.ulParam1);
            return Reply(0, BytesOf(engineNo));
        });
    }
    InDevice* Device(const std::vector<NuviVideoInPortInfo>& ports, unsigned type = DEVICE_HDMI_IN)
    {
        ListViPorts(engine_, ports);
        return Register(new InDevice(type));
    }
};

TEST_F(DeviceInTest, AnInputCountAbove82IsRefusedAnd82IsRead)
{
    const struct {
        long count;
        bool read;
    } cases[] = {{82, true}, {83, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ClearLog();
        engine_.Reset();
        ListViPorts(engine_, {ViPort(3, kPortType, 1)}, c.count);
        InDevice device;
        device.InitDevice();
        const std::vector<EngineRequest> reads = engine_.RequestsOf(NUVI_VIDEO_MSG_GET_VI_PORT);
        if (c.read) {
            ASSERT_EQ(1u, reads.size());
            EXPECT_EQ(82u, reads[0].head.ulParam1);
            EXPECT_EQ(1u, device.GetDevicePort().size());
        } else {
            EXPECT_TRUE(reads.empty());
            EXPECT_TRUE(device.GetDevicePort().empty());
            EXPECT_EQ(1u, Logged("hdmi NuviVideoGetViCount error, ret[0], incount[83]")) << AllLogs();
        }
    }
}

TEST_F(DeviceInTest, RefusedEngineQueriesRegisterNothing)
{
    const struct {
        const char* name;
        u16 refused;
        const char* line;
        const char* refreshLine;
    } cases[] = {
        {"count", NUVI_VIDEO_MSG_GET_VI_COUNT, "hdmi NuviVideoGetViCount error, ret[3], incount[0]",
         "hdmi NuviVideoGetViCount error when refresh, ret[3], incount[0]"},
        {"ports", NUVI_VIDEO_MSG_GET_VI_PORT, "hdmi NuviVideoGetViPort error, ret[3]",
         "hdmi NuviVideoGetViPort error when refresh, ret[3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        engine_.Reset();
        ListViPorts(engine_, {ViPort(3, kPortType, 1)});
        engine_.SetAnswer(c.refused, Reply(3));
        InDevice device;
        device.InitDevice();
        EXPECT_TRUE(device.GetDevicePort().empty());
        EXPECT_EQ(1u, Logged(c.line)) << AllLogs();
        device.RefreshInfo();
        EXPECT_EQ(1u, Logged(c.refreshLine)) << AllLogs();
    }
}

TEST_F(DeviceInTest, MatchingInputsBecomePortsWithTheirRecordAndKeys)
{
    NuviVideoInPortInfo first = ViPort(3, kPortType, 1, 1280, 720, 50);
    first.streamType = 1;
    first.mutexGroup = 0;
    first.colorSpaceFlag[2] = 1;
    first.camCtrlPortNum = 7; // more than the record holds
    for (unsigned i = 0; i < NUVI_VIDEO_CAM_CTRL_PORT_NUM; i++) {
        first.camCtrlPortCap[i].portId = 10 + i;
        memset(first.camCtrlPortCap[i].portName, 'p', sizeof(first.camCtrlPortCap[i].portName)); // unterminated
    }
    memset(first.deviceName, 'n', sizeof(first.deviceName)); // unterminated
    snprintf(first.groupName, sizeof(first.groupName), "group3");
    const NuviVideoInPortInfo other = ViPort(4, kPortType + 1, 1);
    const NuviVideoInPortInfo second = ViPort(5, kPortType, 0);
    InDevice* device = Device({first, other, second});

    std::vector<unsigned> ids;
    for (PortInfo* port : device->GetDevicePort()) {
        ids.push_back(port->GetDeviceId());
        EXPECT_FALSE(port->IsOutPutPort());
    }
    EXPECT_EQ((std::vector<unsigned>{DeviceOf(3), DeviceOf(5)}), ids);
    EXPECT_EQ((std::vector<std::pair<unsigned, PortLinkState>>{{DeviceOf(3), PortLinkState(1)},
                                                                {DeviceOf(5), PortLinkState(0)}}),
              device->LastLinkState());

    PortInfo* port = device->GetDevicePortById(DeviceOf(3));
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(std::string(64, 'n'), port->GetDeviceName());
    EXPECT_EQ("group3", port->GetGroupName());
    EXPECT_EQ(1280u, port->GetFormat().first.width);
    EXPECT_EQ(50u, port->GetFormat().second);
    EXPECT_EQ(2, Parse(device->SerializeVideoInfo(Event(&first)))["colorSpace"].AsInt());
    EXPECT_EQ(1u, static_cast<unsigned>(port->GetStreamType()));
    ASSERT_EQ(5u, port->GetCamCtrlPortCap().size());
    EXPECT_EQ(14u, port->GetCamCtrlPortCap().back().portId);
    EXPECT_EQ(std::string(16, 'p'), port->GetCamCtrlPortCap().back().portName);

    // the three keys of the port, each with its configured value
    const struct {
        int type;
        const char* key;
        int value;
    } keys[] = {
        {0, "MEDIACTRL.VI.VIPORT3.CAMSPEED", 2},
        {1, "MEDIACTRL.VI.VIPORT3.ADAPTMODE", 0},
        {2, "", 0},
        {3, "MEDIACTRL.VI.VIPORT3.ISMIRROR", 0},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(std::make_pair(std::string(k.key), k.value), port->GetConfigValueKey(PortInfo::ConfigType(k.type)));
    }
    EXPECT_EQ(1u, Logged("hdmi: register device[in5] linkState[0] width[1920] height[1080] isProg[1] isSlave[0], "
                         "isSupMouse[0]devId[" + Hex(DeviceOf(5)) + "]"))
        << AllLogs();
}

TEST_F(DeviceInTest, ResolutionTextOfALinkState2Or3PortIsUltraHd)
{
    InDevice device;
    for (int link : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(link);
        NuviVideoInPortInfo record = ViPort(3, kPortType, link, 1280, 720, 25);
        record.x = -5;
        record.y = 7;
        const MediaJson json = Parse(device.SerializeResolutionInfo(Event(&record)));
        const bool uhd = link == 2 || link == 3;
        EXPECT_EQ(uhd ? 3840u : 1280u, json["format"]["width"].AsUInt());
        EXPECT_EQ(uhd ? 2160u : 720u, json["format"]["height"].AsUInt());
        EXPECT_EQ(uhd ? 30u : 25u, json["format"]["fps"].AsUInt());
        EXPECT_EQ(-5, json["format"]["x"].AsInt());
        EXPECT_EQ(7, json["format"]["y"].AsInt());
        EXPECT_EQ(3u, json["videoPort"].AsUInt());
        EXPECT_EQ(4, json["colorSpace"].AsInt());
    }
    EXPECT_EQ("", device.SerializeResolutionInfo(0));
    EXPECT_EQ("", device.SerializePluginInfo(0));
    EXPECT_EQ("", device.SerializeVideoInfo(0));
}

TEST_F(DeviceInTest, ColorSpaceIsTheFirstSetFlag)
{
    InDevice device;
    const struct {
        u8 flags[4];
        int space;
    } cases[] = {
        {{0, 0, 0, 0}, 4}, {{1, 1, 0, 0}, 0}, {{0, 2, 0, 1}, 1}, {{0, 0, 0, 9}, 3},
    };
    for (const auto& c : cases) {
        NuviVideoInPortInfo record = ViPort(3, kPortType, 1);
        memcpy(record.colorSpaceFlag, c.flags, sizeof(c.flags));
        EXPECT_EQ(c.space, device.GetColorSpace(record));
    }
}

TEST_F(DeviceInTest, PlugResolutionAndErrorEventsReachTheObservers)
{
    InDevice* device = Device({ViPort(3, kPortType, 0)});
    Recorder recorder;
    device->AddObserver(&recorder);

    NuviVideoInPortInfo plugged = ViPort(3, kPortType, 1);
    device->RecvPluginEvent(Event(&plugged));
    EXPECT_EQ(1u, static_cast<unsigned>(device->GetDevicePortById(DeviceOf(3))->GetLinkState()));
    NuviVideoInPortInfo resized = ViPort(3, kPortType, 2, 1280, 720, 25);
    device->RecvResolutionEvent(Event(&resized));
    device->OnRecvErrorEvent(DeviceOf(3), 13);
    NuviVideoInPortInfo unknown = ViPort(9, kPortType, 1);
    device->RecvPluginEvent(Event(&unknown)); // no such port: nothing

    EXPECT_EQ((std::vector<std::string>{"plugin " + Hex(DeviceOf(3)) + " 1",
                                        "resolution " + Hex(DeviceOf(3)) + " 3840x2160@30",
                                        "error " + Hex(DeviceOf(3)) + " 13"}),
              recorder.events);
    device->DelObserver(&recorder);
}

TEST_F(DeviceInTest, NotifyTextsNameThePortOrAreEmpty)
{
    NuviVideoInPortInfo record = ViPort(3, kPortType, 1, 1280, 720, 50);
    record.streamType = 1;
    record.x = 4;
    record.y = 8;
    record.cameraDeviceType = 6;
    InDevice* device = Device({record});
    for (const std::string& text : {device->SerializeInfo(DeviceOf(4)), device->SerializePluginNotifyInfo(DeviceOf(4)),
                                    device->SerializeResolutionNotifyInfo(DeviceOf(4))}) {
        EXPECT_EQ("", text);
    }
    const MediaJson info = Parse(device->SerializeInfo(DeviceOf(3)));
    EXPECT_EQ(DeviceOf(3), info["deviceId"].AsUInt());
    EXPECT_EQ(DEVICE_HDMI_IN, info["deviceType"].AsUInt());
    EXPECT_EQ("in3", info["deviceName"].AsString());
    EXPECT_EQ(3u, info["videoPortId"].AsUInt());
    EXPECT_EQ(1u, info["plugStatus"].AsUInt());
    EXPECT_EQ(1u, info["mainAuxType"].AsUInt());
    EXPECT_EQ(1280u, info["format"]["width"].AsUInt());
    EXPECT_EQ(50u, info["format"]["fps"].AsUInt());
    EXPECT_EQ(6u, info["cameraDeviceType"].AsUInt());
    EXPECT_EQ(static_cast<unsigned>(kPortType), info["videoPortType"].AsUInt());
    const MediaJson plug = Parse(device->SerializePluginNotifyInfo(DeviceOf(3)));
    EXPECT_EQ((std::vector<std::string>{"deviceId", "deviceName", "mainAuxType", "plugStatus"}),
              plug.GetMemberNames());
    const MediaJson resolution = Parse(device->SerializeResolutionNotifyInfo(DeviceOf(3)));
    EXPECT_EQ(4u, resolution["format"]["posX"].AsUInt());
    EXPECT_EQ(8u, resolution["format"]["posY"].AsUInt());
    EXPECT_EQ(720u, resolution["format"]["height"].AsUInt());
}

TEST_F(DeviceInTest, RefreshUpdatesKnownPortsOnly)
{
    InDevice* device = Device({ViPort(3, kPortType, 0)});
    ListViPorts(engine_, {ViPort(3, kPortType, 1, 1280, 720, 30), ViPort(9, kPortType, 1)});
    device->RefreshInfo();
    PortInfo* port = device->GetDevicePortById(DeviceOf(3));
    EXPECT_EQ(1u, static_cast<unsigned>(port->GetLinkState()));
    EXPECT_EQ(1280u, port->GetFormat().first.width);
    EXPECT_EQ(1u, device->GetDevicePort().size());
    EXPECT_EQ(1u, Logged("Add Device:0x9 Port failed!")) << AllLogs();
    EXPECT_EQ(0u, static_cast<unsigned>(device->LastLinkState()[0].second));
}

TEST_F(DeviceInTest, AKeyChangeUpdatesItsValueAndOnlyModeAndMirrorReachTheCapture)
{
    InDevice* device = Device({ViPort(3, kPortType, 1)});
    const struct {
        const char* key;
        const char* value;
        int type;
        bool reachesCapture;
    } cases[] = {
        {"MEDIACTRL.VI.VIPORT3.CAMSPEED", "0", 0, false},
        {"MEDIACTRL.VI.VIPORT3.ADAPTMODE", "1", 1, true},
        {"MEDIACTRL.VI.VIPORT3.ISMIRROR", "1", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(0u, MediaConfigSetValue(c.key, c.value));
        engine_.Reset();
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(0, BytesOf(u32{3})));
        device->OnValueChange(c.key, c.value);
        PortInfo* port = device->GetDevicePortById(DeviceOf(3));
        EXPECT_EQ(atoi(c.value), port->GetConfigValueKey(PortInfo::ConfigType(c.type)).second);
        if (c.reachesCapture) {
            // a capture on the port is opened, re-reads its settings into the input and closes again
            EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_OPEN_VI_PORT, NUVI_VIDEO_MSG_GET_VI_PARAM,
                                        NUVI_VIDEO_MSG_SET_VI_PARAM, NUVI_VIDEO_MSG_CLOSE_VI_PORT}),
                      PortIds(engine_));
            EXPECT_EQ(3u, engine_.RequestsOf(NUVI_VIDEO_MSG_OPEN_VI_PORT)[0].head.ulParam1);
        } else {
            EXPECT_TRUE(engine_.Requests().empty());
        }
        EXPECT_TRUE(device->GetController().empty());
    }
}

TEST_F(DeviceInTest, KeysOfNoPortAndOfNoKnownKindChangeNothing)
{
    InDevice* device = Device({ViPort(3, kPortType, 1)});
    EXPECT_EQ(-1, device->GetConfigVideoPort("MEDIACTRL.VI.VIPORT16.ADAPTMODE"));
    EXPECT_EQ(-1, device->GetConfigVideoPort("MEDIACTRL.VI.VIPORT"));
    EXPECT_EQ(3, device->GetConfigVideoPort("MEDIACTRL.VI.VIPORT3.ADAPTMODE"));
    engine_.Reset();
    device->OnValueChange("MEDIACTRL.VI.VIPORT16.ADAPTMODE", "2");
    device->OnValueChange("MEDIACTRL.VI.VIPORT3.RESETPREPOS", "2");
    EXPECT_EQ(1u, Logged("flag == 0")) << AllLogs();
    EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(DeviceInTest, APortOfAMutexGroupFollowsItsKeysOnlyWhileShown)
{
    NuviVideoInPortInfo grouped = ViPort(3, kPortType, 1);
    grouped.mutexGroup = 2;
    InDevice* device = Device({grouped, ViPort(5, kPortType, 1)});
    PortInfo* port = device->GetDevicePortById(DeviceOf(3));
    ASSERT_EQ(0u, MediaConfigSetValue("MEDIACTRL.VI.VIPORT3.ADAPTMODE", "1"));

    engine_.Reset();
    device->OnValueChange("MEDIACTRL.VI.VIPORT3.ADAPTMODE", "1");
    EXPECT_EQ(1u, Logged("no such mutex type media")) << AllLogs();
    EXPECT_EQ(1u, Logged("video port 3 is not cur mutex")) << AllLogs();
    EXPECT_TRUE(engine_.Requests().empty());

    MutexDevice* mutex = Register(new MutexDevice());
    device->OnValueChange("MEDIACTRL.VI.VIPORT3.ADAPTMODE", "1");
    EXPECT_EQ(1u, Logged("get showing device in group error")) << AllLogs();
    mutex->showing = device->GetDevicePortById(DeviceOf(5));
    device->OnValueChange("MEDIACTRL.VI.VIPORT3.ADAPTMODE", "1");
    EXPECT_EQ(3u, Logged("video port 3 is not cur mutex")) << AllLogs();
    EXPECT_TRUE(engine_.Requests().empty());

    mutex->showing = port;
    device->OnValueChange("MEDIACTRL.VI.VIPORT3.ADAPTMODE", "1");
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VI_PARAM));
}

TEST_F(DeviceInTest, OpsAndWirelessInputsWakeTheSystemOnTheirPlugTransitions)
{
    const struct {
        int from;
        int to;
        bool wakes;
    } cases[] = {
        {0, 1, true}, {2, 1, true}, {0, 2, true}, {0, 3, true}, {1, 1, false}, {1, 2, false}, {2, 3, false},
        {3, 0, false},
    };
    for (unsigned type : {static_cast<unsigned>(DEVICE_OPS_IN), static_cast<unsigned>(DEVICE_WIRLESS_IN)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Hex(type) + " " + std::to_string(c.from) + " to " + std::to_string(c.to));
            ClearLog();
            InDevice* device = Device({ViPort(3, kPortType, c.from)}, type);
            NuviVideoInPortInfo record = ViPort(3, kPortType, c.to);
            device->RecvPluginEvent(Event(&record));
            // the low-power service is not up here: every wake-up is tried and fails
            EXPECT_EQ(c.wakes ? 1u : 0u, Logged("hdmi: MediaDevmLowPwrWakeup error")) << AllLogs();
            EXPECT_EQ(PortLinkState(c.to), device->LastLinkState()[0].second);
            Media::ForceRelease(static_cast<int>(type));
            registered_.pop_back();
        }
    }
}

TEST_F(DeviceInTest, OtherInputsWakeTheSystemOnlyAsListedPresentationSources)
{
    InDevice* device = Device({ViPort(3, kPortType, 0)});
    NuviVideoInPortInfo up = ViPort(3, kPortType, 1);
    NuviVideoInPortInfo down = ViPort(3, kPortType, 0);
    device->RecvPluginEvent(Event(&up));
    EXPECT_EQ(1u, Logged("PresentationSouceManagerInterface is nullptr")) << AllLogs();
    PresentationSources* sources = Register(new PresentationSources());
    device->RecvPluginEvent(Event(&down));
    device->RecvPluginEvent(Event(&up));
    EXPECT_EQ(0u, Logged("hdmi: MediaDevmLowPwrWakeup error")) << AllLogs();
    sources->ports.push_back(device->GetDevicePortById(DeviceOf(3)));
    device->RecvPluginEvent(Event(&down));
    device->RecvPluginEvent(Event(&up));
    EXPECT_EQ(1u, Logged("hdmi: MediaDevmLowPwrWakeup error")) << AllLogs();
    // a resolution change to a new link state is a wake-up chance too
    device->RecvPluginEvent(Event(&down));
    NuviVideoInPortInfo uhd = ViPort(3, kPortType, 2);
    device->RecvResolutionEvent(Event(&uhd));
    EXPECT_EQ(2u, Logged("hdmi: MediaDevmLowPwrWakeup error")) << AllLogs();
}

TEST_F(DeviceInTest, APlugStopsTheSpeakerTestToneOnlyForItsInputKinds)
{
    const struct {
        unsigned type;
        bool testing;
        int link;
        int stops;
    } cases[] = {
        {DEVICE_WIRLESS_IN, true, 0, 1}, {DEVICE_WIRLESS_IN, true, 1, 1}, {DEVICE_HDMI_IN, true, 1, 1},
        {DEVICE_TYPE_C, true, 1, 1},     {DEVICE_USB_IN, true, 1, 1},     {DEVICE_HDMI_IN, true, 2, 0},
        {DEVICE_CAMERA, true, 1, 0},     {DEVICE_HDMI_IN, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.type) + " link " + std::to_string(c.link) + (c.testing ? " testing" : ""));
        Speaker* speaker = Register(new Speaker(c.testing));
        InDevice* device = Device({ViPort(3, kPortType, 0)}, c.type);
        NuviVideoInPortInfo record = ViPort(3, kPortType, c.link);
        device->RecvPluginEvent(Event(&record));
        EXPECT_EQ(c.stops, speaker->stops);
        TearDown();
        registered_.clear();
    }
    ClearLog();
    InDevice* device = Device({ViPort(3, kPortType, 0)});
    NuviVideoInPortInfo record = ViPort(3, kPortType, 1);
    device->RecvPluginEvent(Event(&record));
    EXPECT_EQ(1u, Logged("No speaker interface")) << AllLogs();
}

TEST_F(DeviceInTest, AResolutionChangeRefreshesTheCaptureOfThePort)
{
    InDevice* device = Device({ViPort(3, kPortType, 1), ViPort(5, kPortType, 1)});
    VideoCapture* capture = dynamic_cast<VideoCapture*>(device->OpenControlById(DeviceOf(3)));
    VideoCapture* other = dynamic_cast<VideoCapture*>(device->OpenControlById(DeviceOf(5)));
    ASSERT_TRUE(capture != nullptr && other != nullptr);
    SourceWatcher watcher;
    SourceWatcher otherWatcher;
    capture->AddObserver(&watcher);
    other->AddObserver(&otherWatcher);
    ListViPorts(engine_, {ViPort(3, kPortType, 1, 1280, 720, 30), ViPort(5, kPortType, 1)});

    NuviVideoInPortInfo resized = ViPort(3, kPortType, 1, 1280, 720, 30);
    device->RecvResolutionEvent(Event(&resized));
    EXPECT_EQ(1u, Logged("hdmi triggers update videoCapture")) << AllLogs();
    EXPECT_FALSE(watcher.updates.empty());
    EXPECT_TRUE(otherWatcher.updates.empty());

    NuviVideoInPortInfo gone = ViPort(3, kPortType, 0);
    device->RecvResolutionEvent(Event(&gone));
    EXPECT_EQ(1u, Logged("hdmi: no need to update video capture")) << AllLogs();
    EXPECT_EQ(1u, Logged("hdmi triggers update videoCapture"));
    capture->DelObserver(&watcher);
    other->DelObserver(&otherWatcher);
}

TEST_F(DeviceInTest, TheChoiceIsInUseWhileOneOfItsControlsIsInAStream)
{
    InDevice* device = Device({ViPort(3, kPortType, 1)});
    PortInfo* port = device->GetDevicePortById(DeviceOf(3));
    MediaDeviceInPolicy policy(MediaDeviceInPolicy::NO_PREFERENCE);
    policy.ForceUpdate(*port);
    MediaControl* control = device->OpenControlById(DeviceOf(3));
    ASSERT_NE(nullptr, control);
    EXPECT_FALSE(policy.IsCurChoiceUsing());
    EXPECT_EQ(1u, Logged("no one use!")) << AllLogs();
    MediaStreamGroup group(0x4010000, 4);
    TestStream stream(group, 0x14010000);
    ASSERT_EQ(0, control->ConnectToStream(stream));
    EXPECT_TRUE(policy.IsCurChoiceUsing());
    EXPECT_EQ(1u, Logged("device 0x1030300 is used in stream 0x14010000")) << AllLogs();
    control->DisconnectFromStream(stream);
}

} // namespace
