// The session keeps its pace while the media-control service is slow: the
// in-process server, its device test module holding the server task in one
// query (as a server busy with an absent engine does), and the client
// against the endpoint stand-in. While the server is held, the heartbeats
// keep going out, the authorisation is still asked for and taken, and the
// control channel's receive thread still handles what the endpoint sends
// while the share's media open waits for the server.
//
// Each case runs the client in a forked child, because the client's global
// state exists once per process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "endpoint_standin.h"
#include "media_client_device.h"
#include "nuvi_testing.h"
#include "pc_cfg.h"
#include "pc_keepalive.h"
#include "pc_media_channel.h"
#include "pc_media_test_support.h"
#include "pc_session.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using pc_test::Ctrl;
using pc_test::Data;

const bool kModules = (pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"}), true);

constexpr auto kBound = std::chrono::seconds(20);
// An HDMI-in port of the device test module: a query of its text is the one held.
constexpr unsigned kHeldPort = 0x1030001u;
const char kHeld[] = "hold 0x1030001";
const char kReleased[] = "hold 0x1030001 released";
// The keep-alive period of these cases, short so that a held second holds many ticks.
const char kShortKeepAliveMs[] = "100";

// The server task held in one query (of this test's own thread) until
// released or ms passed.
class ServerHold {
public:
    explicit ServerHold(unsigned ms)
    {
        EXPECT_TRUE(pc_test::SetDeviceTestSetting("hold.ms", ms));
        EXPECT_TRUE(pc_test::SetDeviceTestSetting("hold.device", kHeldPort));
        query_ = std::thread([] {
            std::vector<char> text(2048);
            (void)NuvzOrizaGetDeviceInfoById(kHeldPort, text.data(), static_cast<u32>(text.size()));
        });
    }
    ~ServerHold()
    {
        Release();
        query_.join();
    }
    ServerHold(const ServerHold &) = delete;
    ServerHold &operator=(const ServerHold &) = delete;

    // True once the server task sits in the held query.
    bool Held()
    {
        bool held = pc_test::WaitServerLog(kHeld);
        EXPECT_TRUE(held) << pc_test::ServerLogText();
        return held;
    }
    static bool Released() { return pc_test::ServerLogHas(kReleased); }
    void Release() { (void)pc_test::SetDeviceTestSetting("hold.device", 0); }

private:
    std::thread query_;
};

pc_test::SessionOptions Options(u32 n)
{
    pc_test::SessionOptions o;
    o.address = pc_test::OwnLoopback(n);
    o.bound = kBound;
    o.waitConnectFrame = true;
    o.ready = [] { return PcWordGet(ProjectionClientGetGlbCfg()->mediaCapsApplied) != 0; };
    o.clearAfterConnect = true;
    return o;
}

// A child (with a short keep-alive when asked), the client connected to
// stand-in n and the server's log recorded.
void InConnectedChild(u32 n, bool shortKeepAlive, const std::function<void(pc_test::EndpointSession &)> &body)
{
    ExpectChildPasses([&] {
        ASSERT_TRUE(kModules);
        if (shortKeepAlive) {
            ASSERT_EQ(0, setenv(PC_KEEPALIVE_PERIOD_ENV, kShortKeepAliveMs, 1));
        }
        pc_test::EndpointSession s(Options(n));
        ASSERT_TRUE(s.Connect());
        pc_test::RecordServerLog();
        ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 1));
        body(s);
    });
}

// Heartbeats go out at the keep-alive period while a media query holds the
// server: the screen-size check that queries the server meanwhile waits on
// its own worker, not on the timer thread.
TEST(Pace, HeartbeatsKeepTheirPeriodWhileTheServerIsHeld)
{
    InConnectedChild(1, true, [](pc_test::EndpointSession &s) {
        const size_t kHeartbeatsWhileHeld = 8;  // a held timer thread lets through at most 3
        ServerHold hold(3000);
        ASSERT_TRUE(hold.Held());
        const size_t before = s.ep().FrameCount(endpoint::kMsgHeart);
        const bool counted = WaitFor(
            [&] { return s.ep().FrameCount(endpoint::kMsgHeart) >= before + kHeartbeatsWhileHeld || hold.Released(); },
            kBound);
        const size_t during = s.ep().FrameCount(endpoint::kMsgHeart) - before;
        const bool stillHeld = !ServerHold::Released();
        ASSERT_TRUE(counted);
        EXPECT_GE(during, kHeartbeatsWhileHeld);
        EXPECT_TRUE(stillHeld) << during << " heartbeats while the server was held";
        hold.Release();
        // The client's own queries got their answers once the server was free.
        ASSERT_TRUE(pc_test::WaitServerLog(kReleased));
        const size_t after = s.ep().FrameCount(endpoint::kMsgHeart);
        EXPECT_TRUE(WaitFor([&] { return s.ep().FrameCount(endpoint::kMsgHeart) >= after + 2; }, kBound));
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT));
    });
}

// An endpoint that grants on its third answer (about 0.5 s after the first
// authorisation query) while the server is held: the queries keep coming,
// the grant is taken and the control channel opens before the server is
// free; the application then hears of the connection, not of a time-out.
TEST(Pace, AGrantWhileTheServerIsHeldOpensTheChannel)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(kModules);
        pc_test::SessionOptions o = Options(2);
        pc_test::EndpointSession s(o);
        s.ep().UpdateScenario([](endpoint::Scenario &sc) { sc.undecidedAnswers = 2; });
        std::string error;
        ASSERT_TRUE(s.ep().Start(&error)) << error;
        pc_test::NotifyCapture *capture = pc_test::StartClient();
        ASSERT_NE(capture, nullptr);
        pc_test::RecordServerLog();
        ASSERT_TRUE(pc_test::SetTls(s.ep().ca_folder()));

        ServerHold hold(3000);
        ASSERT_TRUE(hold.Held());
        char addrs[1][PONTIVAR_ADDR_LEN] = {};
        std::strncpy(addrs[0], s.ep().address().c_str(), sizeof(addrs[0]) - 1);
        char password[] = "246810";
        ASSERT_EQ(PontivarConnect(PC_HTTPS_PORT, 1, addrs, password), 0u);
        const bool opened = WaitFor(
            [&] { return s.ep().FrameCount(endpoint::kMsgConnect) != 0 || ServerHold::Released(); }, kBound);
        const bool stillHeld = !ServerHold::Released();
        const size_t queries = [&] {
            size_t n = 0;
            for (const endpoint::HttpRequest &r : s.ep().Requests()) {
                n += r.Action() == "WEB_QueryAuthResult" ? 1 : 0;
            }
            return n;
        }();
        hold.Release();
        ASSERT_TRUE(opened);
        EXPECT_EQ(s.ep().FrameCount(endpoint::kMsgConnect), 1u);
        EXPECT_TRUE(stillHeld) << "the channel opened only after the server was free";
        EXPECT_GE(queries, 3u) << "the grant is the third answer";

        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CONNECT_RESULT, kBound));
        pc_test::Notify result = capture->Get(PONTIVAR_ON_CONNECT_RESULT);
        EXPECT_EQ(result.param1, 0u) << "connected";
        EXPECT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
        ASSERT_TRUE(pc_test::Drain(capture, kBound));
        EXPECT_EQ(capture->Count(PONTIVAR_ON_ERROR_NOTIFY), 0u);
    });
}

// The share's media open waits for a held server on the media worker: the
// receive thread meanwhile takes the endpoint's heartbeat answer, and the
// start (20005) goes out only after the channel opened.
TEST(Pace, TheReceiveThreadAnswersWhileTheMediaOpenWaits)
{
    InConnectedChild(3, false, [](pc_test::EndpointSession &s) {
        ASSERT_EQ(PontivarPlay(), 0u);
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, kBound));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0)));
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, kBound));

        // Held at most 2.5 s: the open's calls give up after 3 s.
        ServerHold hold(2500);
        ASSERT_TRUE(hold.Held());
        ASSERT_TRUE(s.ep().SendPayload(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, pc_test::ShareCodecInfo())));
        ASSERT_TRUE(s.capture()->WaitNotify(PONTIVAR_ON_CODEC_INFO, kBound));
        // A heartbeat sent now is answered on the receive thread, which has
        // handed the open to the worker.
        PcWordSet(pc_test::Record()->heartAnswered, 0);
        const size_t beats = s.ep().FrameCount(endpoint::kMsgHeart);
        ProjectionClientKeepAliveTick();
        ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgHeart, kBound, nullptr, beats));
        const bool answered = WaitFor(
            [] { return PcWordGet(pc_test::Record()->heartAnswered) == 1 || ServerHold::Released(); }, kBound);
        const bool stillHeld = !ServerHold::Released();
        const size_t startsWhileHeld = s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX);
        hold.Release();
        ASSERT_TRUE(answered);
        EXPECT_TRUE(stillHeld) << "the heartbeat answer waited for the media open";
        EXPECT_EQ(startsWhileHeld, 0u) << "20005 before the media channel opened";

        // The open goes on once the server is free: then the start.
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, kBound));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 1u);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX), 0u);
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0)));
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND)));
        ASSERT_TRUE(s.capture()->WaitNotify(PONTIVAR_ON_PLAY_RESULT, kBound));
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_SEND));
        EXPECT_EQ(PcWordGet(pc_test::Record()->startPending), 0u) << "the answer to 20005 cleared it";
        ASSERT_EQ(PontivarStop(), 0u);
        ASSERT_TRUE(s.capture()->WaitNotify(PONTIVAR_ON_STOP_RESULT, kBound));
        EXPECT_EQ(ProjectionClientMediaChannelIsOpen(), 0u);
    });
}

}  // namespace
