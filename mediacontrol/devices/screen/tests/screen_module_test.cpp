// The screen device module through its entry points, against the
// video-engine stand-in and the real log and configuration servers: the
// devices it registers, the screen ids of the cast-in ports, the screen-in
// source of the selected screen and its moves, window filters, forwarded
// events, and the screen device's display controls and video callback.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_test_support.h"
#include "display_control.h"
#include "media_json.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "screen_in_source.h"
#include "screen_manager.h"
#include "video_capture.h"

extern "C" int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info);
extern "C" int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load);
extern "C" void nuvi_mediacontrol_module_unload(int id);

namespace {

using namespace device_test;

const unsigned kCastPorts[] = {4, 5, 6};
const unsigned kCameraPort = 10; // another input type: not a cast-in port
const unsigned kScreenPort = 1;
const unsigned kOtherOutput = 2; // another output type: not a screen port
const u32 kOutEngine = 7;

std::string Keys()
{
    std::string keys;
    for (unsigned port : {4u, 5u, 6u, 10u}) {
        const std::string base = "MEDIACTRL.VI.VIPORT" + std::to_string(port);
        keys += Services::Key(base + ".CAMSPEED", "[0,2]", 0);
        keys += Services::Key(base + ".ADAPTMODE", "[0,1]", 0);
        keys += Services::Key(base + ".ISMIRROR", "[0,1]", 0);
    }
    for (unsigned port : {1u, 2u}) {
        const std::string base = "MEDIACTRL.VO.VOPORT" + std::to_string(port);
        keys += Services::Key(base + ".WIDTH", "[0,8192]", 1920);
        keys += Services::Key(base + ".HEIGHT", "[0,8192]", 1080);
        keys += Services::Key(base + ".FRAMERATE", "[0,240]", 60);
        keys += Services::Key(base + ".EXTENDMODE", "[0,10]", 0);
        keys += Services::Key(base + ".ISPROGRESSIVE", "[0,1]", 1);
    }
    return keys;
}

[[maybe_unused]] ::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services(Keys()));

u32 CaptureIdOf(unsigned port) { return 100 + port; }
unsigned CastInId(unsigned port) { return (port << 8) | DEVICE_CAST_IN; }
unsigned ScreenId(unsigned port) { return (port << 8) | DEVICE_SCREEN; }

// What the screen-in device tells its observers.
class Recorder : public MediaDeviceNotify {
public:
    void OnDevPlugin(ZOriza& media, unsigned deviceId, PortLinkState state) override
    {
        from.push_back(&media);
        events.push_back("plugin " + Hex(deviceId) + " " + std::to_string(state));
    }
    void OnDevResolution(ZOriza& media, unsigned deviceId, std::pair<MediaResolution, unsigned> format) override
    {
        from.push_back(&media);
        events.push_back("resolution " + Hex(deviceId) + " " + std::to_string(format.first.width));
    }
    void OnRecvPortEvent(const std::string& json) override { events.push_back("port " + json); }
    std::vector<ZOriza*> from;
    std::vector<std::string> events;
};

struct VideoCall {
    uint32_t kind;
    unsigned value;
    void* data;
};
std::vector<VideoCall> g_videoCalls;

void RecordVideoCall(uint32_t kind, unsigned value, void* data) { g_videoCalls.push_back({kind, value, data}); }

class ScreenModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.Running());
        ClearLog();
        ResetEngine();
        std::vector<NuviVideoInPortInfo> inputs;
        for (unsigned port : kCastPorts) {
            inputs.push_back(ViPort(port, CAST_IN_PORT_TYPE, 1));
        }
        inputs.push_back(ViPort(kCameraPort, 3, 1));
        ListViPorts(engine_, inputs);
        ListVoPorts(engine_, {VoPort(kScreenPort, SCREEN_OUTPUT_PORT_TYPE, 1), VoPort(kOtherOutput, 1, 1)});
        ModuleInterface::LoadInf load;
        ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
        loaded_ = load.types;
        screen_ = dynamic_cast<ScreenManager*>(Media::GetRegisterMedia(static_cast<int>(DEVICE_SCREEN)));
        castIn_ = dynamic_cast<CastInManager*>(Media::GetRegisterMedia(static_cast<int>(DEVICE_CAST_IN)));
        screenIn_ = dynamic_cast<ScreenInManager*>(Media::GetRegisterMedia(static_cast<int>(DEVICE_SCREEN_IN)));
        ASSERT_TRUE(screen_ != nullptr && castIn_ != nullptr && screenIn_ != nullptr);
    }
    void TearDown() override
    {
        Media::ForceRelease(static_cast<int>(DEVICE_SCREEN_IN));
        Media::ForceRelease(static_cast<int>(DEVICE_CAST_IN));
        Media::ForceRelease(static_cast<int>(DEVICE_SCREEN));
        g_videoCalls.clear();
    }
    // Open answers 100 + port for an input and kOutEngine for an output.
    void ResetEngine()
    {
        engine_.Reset();
        engine_.SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& r) {
            return Reply(0, BytesOf(CaptureIdOf(static_cast<unsigned>(r.head.ulParam1))));
        });
        engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(0, BytesOf(kOutEngine)));
    }
    ScreenInSource* OpenShare(unsigned id)
    {
        return dynamic_cast<ScreenInSource*>(screenIn_->OpenControlById(id));
    }
    static u32 CaptureIdBehind(ScreenInSource& source)
    {
        VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(source.GetSource());
        return capture == nullptr ? 0 : capture->GetCaptureId();
    }
    std::vector<u32> Param1Of(u16 msgId)
    {
        std::vector<u32> values;
        for (const EngineRequest& r : engine_.RequestsOf(msgId)) {
            values.push_back(static_cast<u32>(r.head.ulParam1));
        }
        return values;
    }

    VideoEngineStandin engine_;
    std::vector<int> loaded_;
    ScreenManager* screen_ = nullptr;
    CastInManager* castIn_ = nullptr;
    ScreenInManager* screenIn_ = nullptr;
};

TEST_F(ScreenModuleTest, TheModuleRegistersItsThreeDevicesOnce)
{
    const std::vector<int> ids = {static_cast<int>(DEVICE_SCREEN), static_cast<int>(DEVICE_CAST_IN),
                                  static_cast<int>(DEVICE_SCREEN_IN)};
    ModuleInterface::ModuleInf info;
    ASSERT_EQ(0, nuvi_mediacontrol_module_query("media_core_api_1_0", &info));
    EXPECT_EQ(ids, info.types);
    EXPECT_EQ(ids, loaded_);

    ModuleInterface::LoadInf again;
    EXPECT_EQ(-1, nuvi_mediacontrol_module_load(&again));
    EXPECT_TRUE(again.types.empty());
    EXPECT_EQ(screen_, Media::GetRegisterMedia(static_cast<int>(DEVICE_SCREEN)));

    // Output ports of type 0 only are screens, inputs of type 20 only cast-in ports.
    std::list<PortInfo*> screens = screen_->GetDevicePort();
    ASSERT_EQ(1u, screens.size());
    EXPECT_EQ(ScreenId(kScreenPort), screens.front()->GetDeviceId());
    std::vector<unsigned> castPorts;
    for (PortInfo* port : castIn_->GetDevicePort()) {
        castPorts.push_back(port->GetVideoPort());
    }
    EXPECT_EQ((std::vector<unsigned>{4, 5, 6}), castPorts);
}

TEST_F(ScreenModuleTest, EachScreenPortGetsAStartedDisplayControl)
{
    std::list<ZOrizaControl*> controls = screen_->GetControllerByDeviceId(ScreenId(kScreenPort));
    ASSERT_EQ(1u, controls.size());
    DisplayControl* display = dynamic_cast<DisplayControl*>(controls.front());
    ASSERT_NE(nullptr, display);
    EXPECT_EQ(ZOrizaControl::RUNNING, display->ControlStatus());
    EXPECT_EQ(kOutEngine, display->GetEngine());
    EXPECT_EQ(std::vector<u32>{kScreenPort}, Param1Of(NUVI_VIDEO_MSG_OPEN_VO_PORT));
    EXPECT_EQ(display, screen_->GetDevicePortById(ScreenId(kScreenPort))->GetController());

    // A restarted video engine drops every view.
    const unsigned view = display->RequestParamId();
    ASSERT_TRUE(display->IsParamIdValid(view));
    Media::OnBroadcastEvent(ZOriza::RESOURCE_EVENT);
    EXPECT_FALSE(display->IsParamIdValid(view));

    // Closing the device closes the output.
    ResetEngine();
    Media::ForceRelease(static_cast<int>(DEVICE_SCREEN));
    EXPECT_EQ(std::vector<u32>{kOutEngine}, Param1Of(NUVI_VIDEO_MSG_VO_CLOSE));
}

TEST_F(ScreenModuleTest, CastInPortsMapToScreensInTheirOrder)
{
    const std::map<unsigned, unsigned> want = {{0, 4}, {1, 5}, {2, 6}};
    EXPECT_EQ(want, screenIn_->GetScreenPortMap());
    for (unsigned screen = 0; screen < 3; ++screen) {
        EXPECT_EQ(CastInId(kCastPorts[screen]), screenIn_->GetScreenInDeviceId(screen)) << screen;
    }
    EXPECT_EQ(SCREEN_FAILED, screenIn_->GetScreenInDeviceId(3));
    ScreenInManagerInterface* iface =
        MediaInterface::InterfaceCast<ScreenInManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_SCREEN_IN)));
    ASSERT_NE(nullptr, iface);
    EXPECT_EQ(CastInId(5), iface->GetScreenInDeviceId(1));

    MediaJson info;
    ASSERT_EQ(0, GetJsonValue(screenIn_->SerializeInfo(0), info));
    EXPECT_EQ(3u, info["deviceNum"].AsUInt());
    EXPECT_EQ(CastInId(6), info["deviceInfo"][2]["deviceId"].AsUInt());
    EXPECT_EQ(2u, info["deviceInfo"][2]["screenId"].AsUInt());
    EXPECT_EQ(1920u, info["deviceInfo"][2]["resolution"]["width"].AsUInt());

    MediaJson plug;
    ASSERT_EQ(0, GetJsonValue(screenIn_->SerializePluginNotifyInfo(CastInId(5)), plug));
    EXPECT_EQ("SCREENIN", plug["deviceName"].AsString());
    EXPECT_EQ(1u, plug["mainAuxType"].AsUInt());
    EXPECT_EQ(CastInId(5), plug["deviceId"].AsUInt());
}

TEST_F(ScreenModuleTest, AShareOpensTheCaptureOfTheChosenScreen)
{
    struct Case {
        const char* name;
        unsigned id;
        unsigned screen;
        const char* line;
    };
    const Case cases[] = {
        {"a cast-in port's device id", CastInId(5), 1, "get m_screenId[0x1] by portId[0x1870500]"},
        {"a screen id", 2, 2, "get m_screenId[0x2] by id[0x2]"},
        {"anything else", 0x999, 0, "get default m_screenId[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetEngine();
        screenIn_->UpdateSource(1); // some other selection before
        ScreenInSource* share = dynamic_cast<ScreenInSource*>(screenIn_->CreateControl(c.id));
        ASSERT_NE(nullptr, share);
        EXPECT_EQ(c.screen, screenIn_->GetScreenId());
        EXPECT_EQ(1u, Logged(c.line));
        EXPECT_EQ(CaptureIdOf(kCastPorts[c.screen]), CaptureIdBehind(*share));
        EXPECT_EQ(std::vector<u32>{kCastPorts[c.screen]}, Param1Of(NUVI_VIDEO_MSG_OPEN_VI_PORT));
        share->OnDestroy();
        screenIn_->DestoryControl(*share);
        EXPECT_TRUE(castIn_->GetController().empty());
        ClearLog();
    }
    // Through the framework: the default screen, the capture's input opened
    // by the capture and again by the source.
    ResetEngine();
    ScreenInSource* share = OpenShare(0);
    ASSERT_NE(nullptr, share);
    EXPECT_EQ(0u, screenIn_->GetScreenId());
    EXPECT_EQ((std::vector<u32>{4, 4}), Param1Of(NUVI_VIDEO_MSG_OPEN_VI_PORT));
    EXPECT_EQ(ZOrizaControl::CREATED, share->ControlStatus());
    screenIn_->CloseControl(*share);
    EXPECT_TRUE(castIn_->GetController().empty());
    // The engine refuses the input: no share.
    ResetEngine();
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(1));
    EXPECT_EQ(nullptr, OpenShare(0));
    EXPECT_EQ(1u, Logged("update source failed."));
    EXPECT_TRUE(screenIn_->GetController().empty());
    EXPECT_TRUE(castIn_->GetController().empty());
}

TEST_F(ScreenModuleTest, MovingAStartedShareSwapsTheCaptureAndAFailedMoveKeepsTheScreen)
{
    ScreenInSource* share = OpenShare(0);
    ASSERT_NE(nullptr, share);
    share->Start();
    ASSERT_EQ(ZOrizaControl::RUNNING, share->ControlStatus());

    ResetEngine();
    EXPECT_EQ(0u, screenIn_->UpdateSource(0));
    EXPECT_TRUE(engine_.Requests().empty());
    EXPECT_EQ(1u, Logged("same screenId [0]."));

    EXPECT_EQ(0u, screenIn_->UpdateSource(1));
    EXPECT_EQ(1u, screenIn_->GetScreenId());
    EXPECT_EQ(CaptureIdOf(5), CaptureIdBehind(*share));
    EXPECT_EQ(std::vector<u32>{CaptureIdOf(5)}, Param1Of(NUVI_VIDEO_MSG_VI_START));
    EXPECT_EQ(std::vector<u32>{CaptureIdOf(4)}, Param1Of(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
    EXPECT_EQ(ZOrizaControl::RUNNING, share->ControlStatus());
    EXPECT_EQ(ZOrizaControl::RUNNING, share->GetSource()->ControlStatus());

    // The engine refuses the next screen's input: the share and the
    // selection stay on screen 1.
    ResetEngine();
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VI_PORT, Reply(1));
    EXPECT_EQ(SCREEN_FAILED, screenIn_->UpdateSource(2));
    EXPECT_EQ(1u, screenIn_->GetScreenId());
    EXPECT_EQ(5u, screenIn_->GetTargetVideoPort());
    EXPECT_EQ(CaptureIdOf(5), CaptureIdBehind(*share));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
    // A screen that is not mapped is refused the same way.
    EXPECT_EQ(SCREEN_FAILED, screenIn_->UpdateSource(9));
    EXPECT_EQ(1u, screenIn_->GetScreenId());
    ResetEngine();
    EXPECT_EQ(0u, screenIn_->UpdateSource(1));
    EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(ScreenModuleTest, WindowFiltersGoToTheCaptureOfTheSelectedScreen)
{
    unsigned long windows[2] = {0x1111222233334444ul, 0x55ul};
    // No screen selected yet.
    EXPECT_EQ(SCREEN_FAILED, screenIn_->SetFilterWindow(2, windows, true));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_ADD_WINDOW));

    ScreenInSource* share = OpenShare(0);
    ASSERT_NE(nullptr, share);
    ASSERT_EQ(0u, screenIn_->UpdateSource(2));
    ResetEngine();
    EXPECT_EQ(0u, screenIn_->SetFilterWindow(2, windows, true));
    EXPECT_EQ(0u, screenIn_->SetFilterWindow(1, windows + 1, false));
    std::vector<EngineRequest> added = engine_.RequestsOf(NUVI_VIDEO_MSG_ADD_WINDOW);
    std::vector<EngineRequest> removed = engine_.RequestsOf(NUVI_VIDEO_MSG_DELETE_WINDOW);
    ASSERT_EQ(1u, added.size());
    ASSERT_EQ(1u, removed.size());
    EXPECT_EQ(CaptureIdOf(6), added[0].head.ulParam1);
    EXPECT_EQ(2u, added[0].head.ulParam2);
    EXPECT_EQ(BytesOf(windows), added[0].data);
    EXPECT_EQ(CaptureIdOf(6), removed[0].head.ulParam1);
    EXPECT_EQ(BytesOf(windows[1]), removed[0].data);
    // An engine refusal is logged only.
    engine_.SetAnswer(NUVI_VIDEO_MSG_ADD_WINDOW, Reply(6));
    EXPECT_EQ(0u, screenIn_->SetFilterWindow(2, windows, true));
    EXPECT_EQ(1u, Logged("NuviVideoSetFilterWindows err ret[0x6]."));
}

TEST_F(ScreenModuleTest, CastInEventsReachScreenInObserversUnderItsName)
{
    Recorder recorder;
    recorder.Listen(*screenIn_, MediaObserverInfo::ObserverInfo());
    NuviVideoInPortInfo unplugged = ViPort(5, CAST_IN_PORT_TYPE, 0);
    castIn_->RecvPluginEvent(reinterpret_cast<unsigned long>(&unplugged));
    NuviVideoInPortInfo resized = ViPort(6, CAST_IN_PORT_TYPE, 1, 1280, 720, 30);
    castIn_->RecvResolutionEvent(reinterpret_cast<unsigned long>(&resized));
    screenIn_->RecvSourceState(2, 1);
    ASSERT_EQ(3u, recorder.events.size());
    EXPECT_EQ("plugin " + Hex(CastInId(5)) + " 0", recorder.events[0]);
    EXPECT_EQ("resolution " + Hex(CastInId(6)) + " 1280", recorder.events[1]);
    ASSERT_EQ(2u, recorder.from.size());
    EXPECT_EQ(static_cast<ZOriza*>(screenIn_), recorder.from[0]);
    EXPECT_EQ(static_cast<ZOriza*>(screenIn_), recorder.from[1]);
    MediaJson state;
    ASSERT_EQ(0, GetJsonValue(recorder.events[2].substr(5), state));
    EXPECT_EQ(2, state["event"].AsInt());
    EXPECT_EQ(1, state["data"].AsInt());
}

TEST_F(ScreenModuleTest, TheScreensVideoCallbackRelaysTheEnginesCalls)
{
    ScreenManagerInterface* iface =
        MediaInterface::InterfaceCast<ScreenManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_SCREEN)));
    ASSERT_NE(nullptr, iface);
    ResetEngine();
    ASSERT_EQ(0u, iface->SetVideoCallback(ScreenId(kScreenPort), RecordVideoCall));
    std::vector<EngineRequest> sent = engine_.RequestsOf(NUVI_VIDEO_MSG_SET_VIO_CALLBACK);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kScreenPort, sent[0].head.ulParam1);
    NuviVideoVioCallbackParam param;
    ASSERT_EQ(sizeof(param), sent[0].data.size());
    memcpy(&param, sent[0].data.data(), sizeof(param));
    EXPECT_EQ(1u, param.callbackType);
    ASSERT_NE(nullptr, param.callback);

    // The engine calls the relay as it would from its own thread.
    int frame = 0;
    EXPECT_EQ(0u, param.callback(5, reinterpret_cast<u64>(&frame)));
    ASSERT_EQ(1u, g_videoCalls.size());
    EXPECT_EQ(1u, g_videoCalls[0].kind);
    EXPECT_EQ(5u, g_videoCalls[0].value);
    EXPECT_EQ(&frame, g_videoCalls[0].data);

    // A device without a port: stored all the same, the engine is not told.
    ResetEngine();
    EXPECT_EQ(SCREEN_FAILED, iface->SetVideoCallback(ScreenId(9), RecordVideoCall));
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_VIO_CALLBACK));
    EXPECT_EQ(0u, param.callback(6, 0));
    EXPECT_EQ(2u, g_videoCalls.size());
    // No callback: the relay answers -1.
    EXPECT_EQ(SCREEN_FAILED, iface->SetVideoCallback(ScreenId(kScreenPort), nullptr));
    EXPECT_EQ(SCREEN_FAILED, param.callback(7, 0));
    EXPECT_EQ(2u, g_videoCalls.size());

    iface->NotifyWindowDestroy(0x123456789ul);
    std::vector<EngineRequest> destroyed = engine_.RequestsOf(NUVI_VIDEO_MSG_VO_WINDOW_DESTROY);
    ASSERT_EQ(1u, destroyed.size());
    EXPECT_EQ(0x123456789ull, destroyed[0].head.ulParam1);
    EXPECT_EQ(0u, destroyed[0].head.ulParam2);
}

} // namespace
