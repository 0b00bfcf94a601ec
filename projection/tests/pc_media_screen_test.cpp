// A share's screen source on the real screen and screen-in devices: the
// client against the endpoint stand-in on a loopback address of this
// program's own, its media-control server loading the real display, screen
// and codec modules beside the stream and device test modules, and the
// video client answered by the engine stand-in, whose two screen-capture
// inputs are the two monitors of an Xvfb of the test's own.
//
// Every case runs the client in a forked child, because the client's
// global state exists once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "device_test_support.h"
#include "endpoint_standin.h"
#include "media.h"
#include "media_client_device.h"
#include "media_client_stream.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_stream.h"
#include "nuvi_testing.h"
#include "nuvi_video.h"
#include "os_mem.h"
#include "os_msg.h"
#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_media_channel.h"
#include "pc_media_face.h"
#include "pc_media_test_support.h"
#include "pc_reverse_ctrl.h"
#include "pc_session.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "video_engine_standin.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using nuvi::video::EngineRequest;
using nuvi::video::VideoEngineStandin;
using pc_test::Ctrl;
using pc_test::Data;
using pc_test::NotifyCapture;

// The real screen devices and codecs first, so that the test modules
// leave those media to them; the init module, as installed, hands them the
// engine's events (an encoder's first picture among them).
const bool kModules =
    (pc_test::SetMediaService(true, {"libnuvi_mediacontrol_init_module",
                                     "libnuvi_mediacontrol_device_display", "libnuvi_mediacontrol_device_screen",
                                     "libnuvi_mediacontrol_codecs_mouse", "libnuvi_mediacontrol_codecs_video",
                                     "libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"}),
     true);
// The stream test module's media that the real modules provide: screen,
// screen in, cursor decoder and encoder, video encoder and decoder, decoder input.
const char kLeftToRealModules[] = "0x1050000,0x1170000,0x2040000,0x2050000,0x2020000,0x2030000,0x1860000";
// The server's process name: the media-control service's message system.
const char kServerProcess[] = "MediaCtlSrvPro";

constexpr auto kBound = std::chrono::seconds(15);
const u32 kWait = 15000;
const int kCastInPortType = 20;
const int kScreenPortType = 0;
const u32 kEncoderEngine = 8;
const u32 kMouseEngine = 7;

// The desktop's two monitors as xrandr names them, and the engine's
// screen-capture input (cast-in port) and local output of each.
struct Monitor {
    const char *name;
    const char *geometry;
    u32 x;
    u32 y;
    u32 width;
    u32 height;
    unsigned castPort;
    unsigned outPort;
};
const Monitor kMonitors[] = {
    {"*left", "1920/508x1080/286+0+0", 0, 0, 1920, 1080, 4, 1},
    {"right", "1280/338x1024/270+1920+0", 1920, 0, 1280, 1024, 5, 2},
};
const char kDesktop[] = "3200x1080";

u32 CaptureIdOf(unsigned port) { return 100 + port; }
unsigned CastInId(unsigned port) { return (port << 8) | DEVICE_CAST_IN; }

// The child's engine: made before the server loads its modules, alive until the child exits.
VideoEngineStandin *g_engine = nullptr;
// Which monitors' inputs the engine says can capture the cursor's shape, by monitor.
std::vector<bool> g_cursorCapture = {false, false};

// The two monitors' capture inputs and outputs; an opened input gets
// capture id 100 + port. Forgets the requests so far.
void ScriptEngine()
{
    using namespace device_test;
    g_engine->Reset();
    std::vector<NuviVideoInPortInfo> inputs;
    std::vector<NuviVideoOutPortInfo> outputs;
    for (const Monitor &m : kMonitors) {
        NuviVideoInPortInfo in = ViPort(m.castPort, kCastInPortType, 1, m.width, m.height, 30);
        in.x = static_cast<i32>(m.x);
        in.y = static_cast<i32>(m.y);
        in.isSupportCursorCaptrue = g_cursorCapture[inputs.size()] ? 1 : 0;
        inputs.push_back(in);
        outputs.push_back(VoPort(m.outPort, kScreenPortType, 1));
    }
    ListViPorts(*g_engine, inputs);
    ListVoPorts(*g_engine, outputs);
    g_engine->SetHandler(NUVI_VIDEO_MSG_OPEN_VI_PORT, [](const EngineRequest &r) {
        return Reply(0, BytesOf(CaptureIdOf(static_cast<unsigned>(r.head.ulParam1))));
    });
    g_engine->SetAnswer(NUVI_VIDEO_MSG_OPEN_LOCAL_MOUSE, Reply(0, BytesOf(kMouseEngine)));
    g_engine->SetAnswer(NUVI_VIDEO_MSG_ENC_CREATE, Reply(0, BytesOf(kEncoderEngine)));
}

// The message system under the server's name, the engine in it and the
// video client announced to it, ahead of the server's start.
void StartEngine()
{
    ASSERT_EQ(0, setenv("MCSRV_STREAM_LEAVE", kLeftToRealModules, 1));
    OsMemFree(OsMemMalloc(16));
    ASSERT_EQ(0u, OsMsgInit(kServerProcess));
    g_engine = new VideoEngineStandin();
    ASSERT_TRUE(g_engine->Running());
    ASSERT_EQ(0u, NuviVideoInit());
    ScriptEngine();
}

std::vector<u32> Param1Of(u16 msgId)
{
    std::vector<u32> values;
    for (const EngineRequest &r : g_engine->RequestsOf(msgId)) {
        values.push_back(static_cast<u32>(r.head.ulParam1));
    }
    return values;
}

std::set<u32> PortsOpened()
{
    std::vector<u32> ports = Param1Of(NUVI_VIDEO_MSG_OPEN_VI_PORT);
    return std::set<u32>(ports.begin(), ports.end());
}

// The client connected to a stand-in of its own, the endpoint's media
// capabilities applied.
class Session : public pc_test::EndpointSession {
public:
    explicit Session(u32 n) : EndpointSession(Options(n)) {}

    // True once the client is sending (pc_test::PlayToSend).
    bool PlayToSend() { return pc_test::PlayToSend(*this, kBound); }

private:
    static pc_test::SessionOptions Options(u32 n)
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(n);
        o.bound = kBound;
        o.waitConnectFrame = true;
        o.ready = [] { return PcWordGet(ProjectionClientGetGlbCfg()->mediaCapsApplied) != 0; };
        o.clearAfterConnect = true;
        return o;
    }
};

// The cast-in device id behind the screen-in source of stream, 0 when the
// stream's source is not a screen-in source.
unsigned CapturedPortOf(u32 streamId)
{
    ZOrizaStream *stream = ZOrizaStream::QueryStreamById(streamId);
    ZOrizaControl *source = stream != nullptr ? stream->SourceControl() : nullptr;
    if (source == nullptr || static_cast<unsigned>(source->MediaType()) != DEVICE_SCREEN_IN) {
        return 0;
    }
    ScreenInSourceInterface *screenIn = MediaInterface::InterfaceCast<ScreenInSourceInterface>(source);
    ZOrizaControl *capture = screenIn != nullptr ? screenIn->GetSource() : nullptr;
    return capture != nullptr ? capture->GetDeviceId() : 0;
}

// How many capture controls the server's cast-in device holds on each monitor's input.
std::vector<size_t> CapturesPerMonitor()
{
    std::vector<size_t> counts;
    ZOriza *castIn = ZOriza::GetMedia(static_cast<int>(DEVICE_CAST_IN));
    for (const Monitor &m : kMonitors) {
        counts.push_back(castIn != nullptr ? castIn->GetControllerByDeviceId(CastInId(m.castPort)).size() : 0);
    }
    return counts;
}

std::vector<size_t> OnlyOn(size_t monitor)
{
    std::vector<size_t> counts(sizeof(kMonitors) / sizeof(kMonitors[0]), 0);
    counts[monitor] = 1;
    return counts;
}

class ScreenShare : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x_ = new pc_test::Xvfb(kDesktop);
        if (x_->up()) {
            for (const Monitor &m : kMonitors) {
                monitorsSet_ = x_->SetMonitor(m.name, m.geometry, &m == &kMonitors[0] ? "screen" : "none");
                if (!monitorsSet_) {
                    break;
                }
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(x_->up()) << "no Xvfb";
        ASSERT_TRUE(monitorsSet_) << "xrandr --setmonitor refused";
    }

    // Runs body in a forked child on the X server, with the engine, the
    // client connected to stand-in n and the server's log recorded.
    void InChild(u32 n, const std::function<void(Session &)> &body)
    {
        const std::string display = x_->display();
        ExpectChildPasses([&] {
            ASSERT_TRUE(kModules);
            ASSERT_EQ(0, setenv("DISPLAY", display.c_str(), 1));
            StartEngine();
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            Session s(n);
            ASSERT_TRUE(s.Connect());
            pc_test::RecordServerLog();
            ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 1));
            body(s);
        });
    }

    static pc_test::Xvfb *x_;
    static bool monitorsSet_;
};

pc_test::Xvfb *ScreenShare::x_ = nullptr;
bool ScreenShare::monitorsSet_ = false;

TEST_F(ScreenShare, TheServersScreenListIsTheTwoMonitorsAndTheClientOffersThem)
{
    InChild(1, [](Session &) {
        // The screen-in device's table: one entry per capture input, screen
        // ids in port order, with each monitor's place and size.
        std::vector<char> buffer(8192);
        ASSERT_EQ(0u, NuvzOrizaGetDeviceInfoById(DEVICE_SCREEN_IN, buffer.data(), static_cast<u32>(buffer.size())));
        MediaJson table;
        ASSERT_EQ(0, GetJsonValue(buffer.data(), table)) << buffer.data();
        ASSERT_EQ(2u, table["deviceNum"].AsUInt()) << buffer.data();
        for (unsigned i = 0; i < 2; ++i) {
            const Monitor &m = kMonitors[i];
            MediaJson entry = table["deviceInfo"][i];
            EXPECT_EQ(CastInId(m.castPort), entry["deviceId"].AsUInt()) << i;
            EXPECT_EQ(i, entry["screenId"].AsUInt()) << i;
            EXPECT_EQ(1u, entry["linkState"].AsUInt()) << i;
            EXPECT_EQ(m.width, entry["resolution"]["width"].AsUInt()) << i;
            EXPECT_EQ(m.height, entry["resolution"]["height"].AsUInt()) << i;
            EXPECT_EQ(m.x, entry["posX"].AsUInt()) << i;
            EXPECT_EQ(m.y, entry["posY"].AsUInt()) << i;
        }

        // The client's screen list is the server's: the X server's two
        // monitors, the first one primary.
        PontivarScreenCaptureInfo list[PONTIVAR_SCREEN_LIST_LEN] = {};
        ASSERT_EQ(0u, PontivarGetScreenCaptureInfo(list));
        for (unsigned i = 0; i < 2; ++i) {
            const Monitor &m = kMonitors[i];
            EXPECT_EQ(1u, list[i].linkState) << i;
            EXPECT_EQ(m.x, list[i].x) << i;
            EXPECT_EQ(m.y, list[i].y) << i;
            EXPECT_EQ(m.width, list[i].width) << i;
            EXPECT_EQ(m.height, list[i].height) << i;
            EXPECT_EQ(i == 0 ? 0u : 1u, list[i].screenType) << i;
        }
        EXPECT_EQ(0u, list[2].linkState);

        // The window asks for the list several times a second while a share
        // runs: an unchanged list is not logged again, nor is the request.
        const char *kEntry = "ProjectionClientCapGetScreenInfo info ";
        const char *kCalled = "interface called PontivarGetScreenCaptureInfo";
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [&] { return pc_test::Occurrences(pc_test::ClientLogText(), kEntry) >= 2; }, kBound));
        const std::string before = pc_test::ClientLogText();
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(0u, PontivarGetScreenCaptureInfo(list));
        }

        // The linked monitors are counted, so the other screen can be chosen.
        ProjectionClientCheckPptFullScreen(nullptr);
        ASSERT_EQ(0u, PontivarSetDisplayScreen(1));
        EXPECT_EQ(1u, ProjectionClientGetScreenType());
        ASSERT_TRUE(pc_test::WaitClientLog("interface called PontivarSetDisplayScreen", kBound));
        const std::string after = pc_test::ClientLogText();
        EXPECT_EQ(pc_test::Occurrences(before, kEntry), pc_test::Occurrences(after, kEntry));
        EXPECT_EQ(pc_test::Occurrences(before, kCalled), pc_test::Occurrences(after, kCalled));
    });
}

// Cursor-shape capture is the main screen's, as its input reports it: the
// extended screen's flag does not count.
TEST_F(ScreenShare, CursorShapeCaptureIsTheMainScreensFlag)
{
    struct Row {
        bool primary, extended;
        u32 supported;
    };
    const Row rows[] = {{true, false, 1u}, {false, true, 0u}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.primary) + std::to_string(r.extended));
        g_cursorCapture = {r.primary, r.extended};
        InChild(1, [&r](Session &) {
            EXPECT_EQ(r.supported, ProjectionClientCfgGetIsSupportMouseShape());
            EXPECT_EQ(r.supported, PontivarGetIsSupportMouseShape());
        });
    }
    g_cursorCapture = {false, false};
}

TEST_F(ScreenShare, TheShareCapturesTheSelectedMonitorAndKeepsRunningWhenMovedToTheOther)
{
    const struct {
        u32 selected;
        u32 movedTo;
    } cases[] = {{0, 1}, {1, 0}};
    u32 n = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE("monitor " + std::to_string(c.selected) + " to " + std::to_string(c.movedTo));
        InChild(n++, [&c](Session &s) {
            const Monitor &selected = kMonitors[c.selected];
            const Monitor &moved = kMonitors[c.movedTo];
            ProjectionClientCheckPptFullScreen(nullptr);  // the monitor count
            PontivarStartSharingInfo info{};
            info.monitorType = c.selected;
            ASSERT_EQ(0u, PontivarSetStartSharingInfo(&info));
            ScriptEngine();

            // The share's video source is the screen-in source on the
            // selected monitor's capture input, which alone runs and feeds
            // the encoder.
            ASSERT_TRUE(s.PlayToSend());
            const i32 video = GetStreamId(WIRELESS_MEDIA_VIDEO);
            ASSERT_NE(-1, video);
            const u32 stream = static_cast<u32>(video);
            EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
            EXPECT_EQ(CastInId(selected.castPort), CapturedPortOf(stream));
            EXPECT_EQ(OnlyOn(c.selected), CapturesPerMonitor());
            EXPECT_EQ(std::vector<u32>{CaptureIdOf(selected.castPort)}, Param1Of(NUVI_VIDEO_MSG_VI_START));
            const std::vector<EngineRequest> connects = g_engine->RequestsOf(NUVI_VIDEO_MSG_SET_VI_CONNECT);
            ASSERT_EQ(1u, connects.size());
            EXPECT_EQ(CaptureIdOf(selected.castPort), connects[0].head.ulParam1);
            EXPECT_EQ(kEncoderEngine, connects[0].head.ulParam2);

            // Moving the share: the other monitor's input opens and runs,
            // the first one closes, the encoder takes the new input, and the
            // same stream keeps running; the rate side sees the new screen.
            ScriptEngine();
            ASSERT_EQ(0u, PontivarSetDisplayScreen(c.movedTo));
            ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_VI_MODIFY_INPUT, 1, kWait));
            EXPECT_EQ(std::set<u32>{moved.castPort}, PortsOpened());
            EXPECT_EQ(std::vector<u32>{CaptureIdOf(selected.castPort)}, Param1Of(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
            EXPECT_EQ(std::vector<u32>{CaptureIdOf(moved.castPort)}, Param1Of(NUVI_VIDEO_MSG_VI_START));
            const EngineRequest modify = g_engine->RequestsOf(NUVI_VIDEO_MSG_VI_MODIFY_INPUT)[0];
            EXPECT_EQ(CaptureIdOf(moved.castPort), modify.head.ulParam1);
            EXPECT_EQ(kEncoderEngine, modify.head.ulParam2);
            EXPECT_TRUE(g_engine->RequestsOf(NUVI_VIDEO_MSG_SET_VI_CONNECT).empty());
            EXPECT_EQ(video, GetStreamId(WIRELESS_MEDIA_VIDEO));
            EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
            EXPECT_EQ(CastInId(moved.castPort), CapturedPortOf(stream));
            EXPECT_EQ(OnlyOn(c.movedTo), CapturesPerMonitor());
            EXPECT_EQ(static_cast<u32>(PC_STATUS_SEND), GetZirStatus());
            const std::string change =
                "screen change from " + std::to_string(c.selected) + " to " + std::to_string(c.movedTo) + ".";
            EXPECT_TRUE(pc_test::WaitClientLog(change, kBound)) << change;

            // Stopping the share closes the input it ended on.
            ScriptEngine();
            ASSERT_EQ(0u, PontivarStop());
            ASSERT_TRUE(g_engine->WaitForRequests(NUVI_VIDEO_MSG_CLOSE_VI_PORT, 1, kWait));
            EXPECT_EQ(std::vector<u32>{CaptureIdOf(moved.castPort)}, Param1Of(NUVI_VIDEO_MSG_CLOSE_VI_PORT));
        });
    }
}

}  // namespace
