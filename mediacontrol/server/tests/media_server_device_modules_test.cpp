// The screen, external capture and virtual camera out devices and the mouse
// and video codec modules loaded by name from the server's library list,
// beside the stream test module (which leaves their media to them), driven
// through the client library; the checks read what reached the video-engine
// stand-in.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "device_test_support.h"
#include "media.h"
#include "media_client_device.h"
#include "media_client_stream.h"
#include "media_device.h"
#include "media_json.h"
#include "media_server_test_support.h"
#include "nuvi_video.h"
#include "video_engine_standin.h"

namespace {

using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using srvtest::ClientLibrary;
using srvtest::LogDump;

const u32 kVideoEncStream = 0x4010000;
const u32 kMouseEncStream = 0x40b0000;
const u32 kWait = 5000;
// Engine port types: a local monitor's output, a screen-capture input, an
// external capture input and a virtual camera output.
const int kScreenPortType = 0;
const int kCastInPortType = 20;
const int kExternalPortType = 10;
const int kCamOutPortType = 13;
const unsigned kScreenPorts[] = {1, 2, 3};
const unsigned kCastPorts[] = {4, 5, 6};
const u32 kMouseEngine = 7;
const u32 kEncoderEngine = 8;
// An external capture input and a virtual camera output beside them.
const unsigned kExternalPort = 10;
const unsigned kCamOutPort = 13;

const std::vector<std::string> kLibraries = {
    "libnuvi_mediacontrol_device_display",        "libnuvi_mediacontrol_device_screen",
    "libnuvi_mediacontrol_device_external_capture", "libnuvi_mediacontrol_device_virtual_camera_out",
    "libnuvi_mediacontrol_codecs_mouse",           "libnuvi_mediacontrol_codecs_video",
    "libnuvi_mcsrv_stream"};

// The child's engine: made before the modules load, alive until the child exits.
VideoEngineStandin* g_engine = nullptr;

u32 CaptureIdOf(unsigned port) { return 100 + port; }
unsigned CastInId(unsigned port) { return (port << 8) | DEVICE_CAST_IN; }
unsigned ScreenId(unsigned port) { return (port << 8) | DEVICE_SCREEN; }
u32 OutEngineOf(unsigned port) { return 200 + port; }
const unsigned kExternalId = (kExternalPort << 8) | DEVICE_EXTERNAL_CAPTURE;
const unsigned kCamOutId = (kCamOutPort << 8) | DEVICE_VIRTUAL_CAMERA_OUT;

// Three monitors on output ports 1, 2 and 3 and their capture inputs on
// cast-in ports 4, 5 and 6, an external capture input and a virtual camera
// output; an opened input gets capture id 100 + port, an output engine
// number 200 + port, the local mouse kMouseEngine. Forgets the requests so far.
void ResetEngine()
{
    using namespace device_test;
    g_engine->Reset();
    std::vector<NuviVideoInPortInfo> inputs;
    for (unsigned port : kCastPorts) {
        inputs.push_back(ViPort(port, kCastInPortType, 1));
    }
    inputs.push_back(ViPort(kExternalPort, kExternalPortType, 1));
    std::vector<NuviVideoOutPortInfo> outputs;
    for (unsigned port : kScreenPorts) {
        outputs.push_back(VoPort(port, kScreenPortType, 1));
    }
    outputs.push_back(VoPort(kCamOutPort, kCamOutPortType, 1));
    ListViPorts(*g_engine, inputs);
    ListVoPorts(*g_engine, outputs);
    g_engine->SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest& r) {
        return Reply(0, BytesOf(CaptureIdOf(static_cast<unsigned>(r.head.ulParam1))));
    });
    g_engine->SetHandler(NUVI_VIDEO_MSG_OPEN_VO_PORT, [](const EngineRequest& r) {
        return Reply(0, BytesOf(OutEngineOf(static_cast<unsigned>(r.head.ulParam1))));
    });
    g_engine->SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Reply(0, BytesOf(kMouseEngine)));
    g_engine->SetAnswer(NUVI_VIDEO_MSG_ENC_CREATE, Reply(0, BytesOf(kEncoderEngine)));
}

void StartEngine()
{
    g_engine = new VideoEngineStandin();
    ASSERT_TRUE(g_engine->Running());
    ASSERT_EQ(0u, NuviVideoInit());
    ResetEngine();
    // The stream module's media that the real modules provide here.
    ASSERT_EQ(0, setenv("MCSRV_STREAM_LEAVE",
                        "0x1050000,0x1170000,0x11a0000,0x2040000,0x2050000,0x2020000,0x2030000,0x1860000", 1));
}

// The input ports opened since the last reset.
std::set<u32> PortsOpened()
{
    std::set<u32> ports;
    for (const EngineRequest& r : g_engine->RequestsOf(NUVI_VIDEO_MSG_OPEN_VI_PORT)) {
        ports.insert(static_cast<u32>(r.head.ulParam1));
    }
    return ports;
}

// The ids among wanted of the requests since the last reset, in order.
std::vector<u16> IdsOf(const std::set<u16>& wanted)
{
    std::vector<u16> ids;
    for (const EngineRequest& r : g_engine->Requests()) {
        if (wanted.count(r.head.usMsgID) != 0) {
            ids.push_back(r.head.usMsgID);
        }
    }
    return ids;
}

// The first parameter of each request of msgId since the last reset.
std::vector<u32> Param1Of(u16 msgId)
{
    std::vector<u32> values;
    for (const EngineRequest& r : g_engine->RequestsOf(msgId)) {
        values.push_back(static_cast<u32>(r.head.ulParam1));
    }
    return values;
}

// The device ids of a device list (its "deviceInfo" entries), or a failure.
std::vector<unsigned> Listed(u32 (*devicesInfo)(u32, char*, u32), u32 type)
{
    std::vector<char> buffer(8192); // the most the server answers
    std::vector<unsigned> ids;
    EXPECT_EQ(0u, devicesInfo(type, buffer.data(), static_cast<u32>(buffer.size()))) << std::hex << type << LogDump();
    MediaJson list;
    EXPECT_EQ(0, GetJsonValue(buffer.data(), list)) << buffer.data();
    for (unsigned i = 0; i < list["deviceNum"].AsUInt(); i++) {
        ids.push_back(list["deviceInfo"][i]["deviceId"].AsUInt());
    }
    return ids;
}

// The client's calls the tests use.
struct Client {
    bool Ready() const
    {
        return devicesInfo && control && videoCallback && fromSource && start && state && setParam && release;
    }

    ClientLibrary library;
    u32 (*devicesInfo)(u32, char*, u32) = library.Get<u32(u32, char*, u32)>("NuvzOrizaGetDevicesInfo");
    u32 (*control)(u32, const char*) = library.Get<u32(u32, const char*)>("NuvzOrizaDeviceControl");
    u32 (*videoCallback)(u32, NuvzOrizaVideoCallback) =
        library.Get<u32(u32, NuvzOrizaVideoCallback)>("NuvzOrizaSetVideoCallback");
    u32 (*fromSource)(NuvzOrizaDeviceType, u32, u32*) =
        library.Get<u32(NuvzOrizaDeviceType, u32, u32*)>("NuvzOrizaCreateStreamFromSource");
    u32 (*start)(u32) = library.Get<u32(u32)>("NuvzOrizaStartStream");
    NuvzOrizaStreamState (*state)(u32) = library.Get<NuvzOrizaStreamState(u32)>("NuvzOrizaGetStreamState");
    u32 (*setParam)(u32, u32, const char*) = library.Get<u32(u32, u32, const char*)>("NuvzOrizaStreamSetParam");
    u32 (*release)(u32) = library.Get<u32(u32)>("NuvzOrizaFreeStream");
};

class DeviceModulesServerTest : public srvtest::ModuleServerTest {
protected:
    void InChild(const std::function<void()>& body) { ModuleServerTest::InChild(kLibraries, StartEngine, body); }
};

TEST_F(DeviceModulesServerTest, LibraryListLoadsTheModulesAndTheirMedia)
{
    InChild([] {
        const struct {
            u32 id;
            const char* name;
        } media[] = {{DEVICE_SCREEN, "ScreenManager"},
                     {DEVICE_CAST_IN, "CastInManager"},
                     {DEVICE_SCREEN_IN, "ScreenInManager"},
                     {DEVICE_EXTERNAL_CAPTURE, "device_external_capture"},
                     {DEVICE_VIRTUAL_CAMERA_OUT, "device_virtual_camera_out"},
                     {MEDIA_MOUSE_DECODER, "MouseDecManager"},
                     {MEDIA_MOUSE_ENCODER, "MouseEncManager"}};
        for (const auto& m : media) {
            Media* found = Media::GetRegisterMedia(static_cast<int>(m.id));
            ASSERT_NE(nullptr, found) << std::hex << m.id << LogDump();
            EXPECT_EQ(m.name, found->Name());
        }
        // The engine's cast-in ports became the cast-in device's ports at load.
        ZOrizaDevice* castIn = dynamic_cast<ZOrizaDevice*>(Media::GetRegisterMedia(static_cast<int>(DEVICE_CAST_IN)));
        ASSERT_NE(nullptr, castIn);
        std::vector<unsigned> castIds;
        for (PortInfo* port : castIn->GetDevicePort()) {
            castIds.push_back(port->GetDeviceId());
        }
        EXPECT_EQ((std::vector<unsigned>{CastInId(4), CastInId(5), CastInId(6)}), castIds);

        ModuleInterface* modules =
            MediaInterface::InterfaceCast<ModuleInterface>(ZOriza::GetMedia(MEDIA_MODULE_MANAGER_ID));
        ASSERT_NE(nullptr, modules);
        EXPECT_EQ(-1, modules->RegisterModule("libnuvi_mediacontrol_device_screen.so"));
        EXPECT_TRUE(srvtest::LogHas("already exist type=1050000")) << LogDump();
    });
}

TEST_F(DeviceModulesServerTest, DeviceListsThroughTheClientNameTheEnginesPorts)
{
    InChild([] {
        Client client;
        ASSERT_TRUE(client.Ready());
        const struct {
            u32 type;
            std::vector<unsigned> ids;
        } lists[] = {
            {DEVICE_SCREEN, {ScreenId(kScreenPorts[0]), ScreenId(kScreenPorts[1]), ScreenId(kScreenPorts[2])}},
            {DEVICE_EXTERNAL_CAPTURE, {kExternalId}},
            {DEVICE_VIRTUAL_CAMERA_OUT, {kCamOutId}},
        };
        for (const auto& l : lists) {
            EXPECT_EQ(l.ids, Listed(client.devicesInfo, l.type)) << std::hex << l.type;
        }
    });
}

void IgnoreFrame(NuvzOrizaVideoCallbackType, u32, void*) {}

TEST_F(DeviceModulesServerTest, ExternalCaptureCallbackAndVirtualCameraOutReachTheirPorts)
{
    InChild([] {
        Client client;
        ASSERT_TRUE(client.Ready());
        ResetEngine();

        // The client's video callback of the external capture is set on its input port.
        ASSERT_EQ(0u, client.videoCallback(kExternalId, IgnoreFrame)) << LogDump();
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_SET_VIO_CALLBACK, 1, kWait)) << LogDump();
        EXPECT_EQ(std::vector<u32>{kExternalPort}, Param1Of(NUVI_VIDEO_MSG_SET_VIO_CALLBACK));

        // Enabling the virtual camera opens its output port, disabling closes that engine.
        ASSERT_EQ(0u, client.control(kCamOutId, R"({"cmd":"enableDevice","enable":true})")) << LogDump();
        EXPECT_EQ(std::vector<u32>{kCamOutPort}, Param1Of(NUVI_VIDEO_MSG_OPEN_VO_PORT));
        ASSERT_EQ(0u, client.control(kCamOutId, R"({"cmd":"enableDevice","enable":false})")) << LogDump();
        EXPECT_EQ(std::vector<u32>{OutEngineOf(kCamOutPort)}, Param1Of(NUVI_VIDEO_MSG_VO_CLOSE));
    });
}

TEST_F(DeviceModulesServerTest, ScreenShareStreamCapturesTheChosenScreenAndMovesWhileRunning)
{
    InChild([] {
        Client client;
        ASSERT_TRUE(client.Ready());
        ResetEngine();

        // The share starts on screen 0: its cast-in port's input is opened.
        u32 stream = 0;
        ASSERT_EQ(0u, client.fromSource(static_cast<NuvzOrizaDeviceType>(DEVICE_SCREEN_IN), kVideoEncStream, &stream))
            << LogDump();
        EXPECT_EQ(std::set<u32>{kCastPorts[0]}, PortsOpened()) << LogDump();
        // The start runs the capture and connects the encoder to it.
        ResetEngine();
        ASSERT_EQ(0u, client.start(stream)) << LogDump();
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return client.state(stream) == NUVZ_STREAM_STATE_RUNNING; }));
        EXPECT_EQ(std::vector<u32>{CaptureIdOf(kCastPorts[0])}, Param1Of(NUVI_VIDEO_MSG_VI_START)) << LogDump();
        const std::vector<EngineRequest> connects = g_engine->RequestsOf(NUVI_VIDEO_MSG_SET_VI_CONNECT);
        ASSERT_EQ(1u, connects.size()) << LogDump();
        EXPECT_EQ(CaptureIdOf(kCastPorts[0]), connects[0].head.ulParam1);
        EXPECT_EQ(kEncoderEngine, connects[0].head.ulParam2);

        // The screen-in parameter moves it to the second screen: that input
        // is opened, the first one closed, the new one started, the stream's video
        // encoder takes the new capture as its input, and the stream keeps
        // running.
        ResetEngine();
        ASSERT_EQ(0u, client.setParam(stream, DEVICE_SCREEN_IN, R"({"screenId":1})"));
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_VI_MODIFY_INPUT, 1, kWait)) << LogDump();
        EXPECT_EQ(std::set<u32>{kCastPorts[1]}, PortsOpened());
        EXPECT_EQ(std::vector<u32>{CaptureIdOf(kCastPorts[1])}, Param1Of(NUVI_VIDEO_MSG_VI_START));
        EXPECT_EQ(std::vector<u32>{CaptureIdOf(kCastPorts[0])}, Param1Of(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, client.state(stream));
        const EngineRequest modify = g_engine->RequestsOf(NUVI_VIDEO_MSG_VI_MODIFY_INPUT)[0];
        EXPECT_EQ(CaptureIdOf(kCastPorts[1]), modify.head.ulParam1);
        EXPECT_EQ(kEncoderEngine, modify.head.ulParam2);
        // The old input closes before the new one starts.
        EXPECT_EQ((std::vector<u16>{NUVI_VIDEO_MSG_OPEN_VI_PORT, NUVI_VIDEO_MSG_CLOSE_VI_PORT, NUVI_VIDEO_MSG_VI_START,
                                    NUVI_VIDEO_MSG_VI_MODIFY_INPUT}),
                  IdsOf({NUVI_VIDEO_MSG_OPEN_VI_PORT, NUVI_VIDEO_MSG_VI_START, NUVI_VIDEO_MSG_CLOSE_VI_PORT,
                         NUVI_VIDEO_MSG_SET_VI_CONNECT, NUVI_VIDEO_MSG_VI_MODIFY_INPUT}));

        // A screen without a cast-in port keeps the share where it is.
        ResetEngine();
        ASSERT_EQ(0u, client.setParam(stream, DEVICE_SCREEN_IN, R"({"screenId":7})"));
        EXPECT_TRUE(srvtest::WaitLog("ScreenIn update screenId failed")) << LogDump();
        EXPECT_TRUE(g_engine->Requests().empty());
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, client.state(stream));

        // Freeing the stream closes the second screen's input.
        ASSERT_EQ(0u, client.release(stream));
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_CLOSE_VI_PORT, 1, kWait)) << LogDump();
        EXPECT_EQ(std::vector<u32>{CaptureIdOf(kCastPorts[1])}, Param1Of(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
    });
}

TEST_F(DeviceModulesServerTest, MouseEncodeStreamCreatesTheCursorEncoderAndAttachesItToAScreen)
{
    InChild([] {
        Client client;
        ASSERT_TRUE(client.Ready());
        ResetEngine();

        u32 stream = 0;
        ASSERT_EQ(0u, client.fromSource(static_cast<NuvzOrizaDeviceType>(DEVICE_SCREEN_IN), kMouseEncStream, &stream))
            << LogDump();
        EXPECT_EQ(1u, g_engine->CountOf(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE)) << LogDump();
        ASSERT_EQ(0u, client.setParam(stream, MEDIA_MOUSE_ENCODER, R"({"outputEngNo":1})"));
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE, 1, kWait)) << LogDump();
        const EngineRequest attach = g_engine->RequestsOf(NUVI_VIDEO_MSG_ATTACH_LOCAL_MOUSE)[0];
        EXPECT_EQ(kMouseEngine, attach.head.ulParam1);
        EXPECT_EQ(kCastPorts[1], attach.head.ulParam2) << "the second screen's input port";

        ASSERT_EQ(0u, client.release(stream));
        ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE, 1, kWait)) << LogDump();
        EXPECT_EQ(kMouseEngine, g_engine->RequestsOf(NUVI_VIDEO_MSG_CLOSE_LOCAL_MOUSE)[0].head.usSubMsgID);
    });
}

} // namespace
