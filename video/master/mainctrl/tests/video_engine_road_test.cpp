// The send road whole: under an X server of the test's own, on which an X
// client plays a moving pattern, the video client drives the real engine as
// media control's video codec module does (encoder created and configured,
// the RTP channel's queue handed over, the screen input opened, started and
// connected, the encoder started), and the RTP channel module in callback
// mode sends what the engine encoded to ffmpeg on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codec_peers.h"
#include "keym_server.h"
#include "nuvi_testing.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "rtp_channel_fixture.h"
#include "swhv_rtp_switch.h"
#include "video_engine_road.h"
#include "video_road_peer.h"

namespace {

using rtptest::FreePortPair;
using rtptest::RtpWorld;

constexpr u32 kScreenPort = 90;  // the first screen input
constexpr u32 kWidth = 1280;
constexpr u32 kHeight = 720;
constexpr uint32_t kFrames = 250;

// An X server of the screen's size with an X client playing a test pattern
// on it, for the rest of the child's life; DISPLAY names it.
bool MovingScreen(const std::string &dir)
{
    static nuvi::testing::Xvfb *x = new nuvi::testing::Xvfb(std::to_string(kWidth) + "x" + std::to_string(kHeight));
    if (!x->up() || setenv("DISPLAY", x->display().c_str(), 1) != 0 ||
        setenv("SDL_RENDER_DRIVER", "software", 1) != 0) {
        return false;
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    return roadpeer::Spawn({ "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                             "testsrc2=size=" + size + ":rate=30", "-pix_fmt", "yuv420p", "-f", "sdl2",
                             "-window_borderless", "1", "-window_size", size, "road" },
                           "/dev/null", dir + "/painter.log") > 0;
}

// The encoder parameters the codec module gives for a main H.264 stream.
NuviVideoEncParam H264(u32 fr, u32 kbits)
{
    NuviVideoEncParam p{};
    p.codecType = 0;  // H.264
    p.pt = 96;
    p.w = kWidth;
    p.h = kHeight;
    p.fr = fr;
    p.br = kbits;
    p.secType = 3;  // no FEC
    p.stmType = 0;  // main stream
    p.codec.h26x.rtpType = 1;
    p.codec.h26x.profile = 66;
    return p;
}

class VideoEngineRoadTest : public rtptest::RtpChannelTest {};

TEST_F(VideoEngineRoadTest, TheScreenEncodedByTheEngineLeavesTheRtpChannelAsRtpThatFfmpegDecodes)
{
    rtptest::WorldOptions options;
    options.videoCallback = true;
    const std::string dir = tmp.path();
    options.bootEngine = [dir] { return MovingScreen(dir) && roadengine::Boot(); };
    InChild(
        [&](RtpWorld &world) {
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
            std::thread([] { KeymServerTaskMain(nullptr); }).detach();
            char version[32];
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
            roadpeer::RoadPeer peer(tmp.path());
            ASSERT_TRUE(peer.Ready()) << peer.Log();

            // The codec module's creation: an encoder stream, its parameters.
            u32 encStmNo = 0;
            ASSERT_EQ(0u, NuviVideoEncoderCreate(&encStmNo));
            NuviVideoEncParam param = H264(30, 2000);
            ASSERT_EQ(0u, NuviVideoEncoderSetParam(encStmNo, &param));

            // The encode stream's queue: the RTP channel makes it, the encoder takes its handle.
            codec_test::PeerMedia encoder(0x2020000);
            RtpChannel *channel = world.OpenChannel();
            ASSERT_NE(nullptr, channel);
            channel->SetChannType(RtpParameters::VIDEO_CHAN);
            channel->SetDirection(RtpParameters::SEND);
            unsigned queue = 0;
            unsigned result = 1;
            std::unique_ptr<RtpParameters> p = channel->NewParameters();
            ASSERT_EQ(0, p->InitMembers(swrtp::ChannelJson(FreePortPair(), peer.RelayPort())));
            ASSERT_TRUE(world.OnTask([&] {
                EXPECT_EQ(0, channel->CreateQueue(queue));
                std::vector<unsigned> queues = { queue, 0 };
                channel->ConnectQueue(queues, encoder.Control());
                result = channel->UpdateToRtpChannel(*p);
            }));
            ASSERT_EQ(0u, result);
            ASSERT_EQ(0u, NuviVideoEncoderSetQueHandle(encStmNo, queue));

            // The stream's start: the channel, the screen input, its connection, the encoder.
            ASSERT_TRUE(world.OnTask([&] { channel->Start(); }));
            u32 inEngNo = 0;
            ASSERT_EQ(0u, NuviVideoViOpen(kScreenPort, &inEngNo));
            NuviVideoInPortParam in{};
            ASSERT_EQ(0u, NuviVideoViGetParam(inEngNo, &in));
            ASSERT_EQ(0u, NuviVideoViSetParam(inEngNo, &in));
            ASSERT_EQ(0u, NuviVideoViStart(inEngNo));
            const auto started = std::chrono::steady_clock::now();
            ASSERT_EQ(0u, NuviVideoViConnect(inEngNo, encStmNo));
            ASSERT_EQ(0u, NuviVideoEncoderStart(encStmNo));
            ASSERT_TRUE(world.OnTask([&] { channel->ActivateQueue(queue, true); }));

            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return peer.Packets() > 0; }, std::chrono::seconds(20)))
                << roadengine::State(encStmNo);
            // How soon and how fast the stream comes are figures of the run, not checks (the machine is shared).
            const long firstMs = peer.FirstPacketAfter(started);
            EXPECT_EQ(std::to_string(kWidth) + "," + std::to_string(kHeight), peer.ProbedSize());
            // Ten seconds of the stream, and at least 250 frames.
            ASSERT_TRUE(nuvi::testing::WaitFor(
                [&] { return peer.StreamedFor(std::chrono::seconds(10)) && peer.Frames() >= kFrames; },
                std::chrono::seconds(100)))  // the encoder is slow under the thread sanitizer
                << peer.Frames() << " frames; " << roadengine::State(encStmNo);
            std::printf("road: first RTP %ld ms after the connection, %u frames in its first 10 s\n", firstMs,
                        peer.FramesWithin(std::chrono::seconds(10)));
            const uint32_t frames = peer.Frames();
            // Said BYE behind the stream, ffmpeg decodes what it holds and ends: every error would have ended it.
            EXPECT_EQ(0u, peer.Gaps()) << "sequence gaps among " << peer.Packets() << " packets";
            EXPECT_TRUE(peer.End()) << peer.Log();
            EXPECT_EQ("", peer.Log());
            EXPECT_GE(peer.Decoded(), kFrames);
            EXPECT_GE(frames, kFrames);
            // The stream's stop, as the codec module and the capture take it down.
            EXPECT_EQ(0u, NuviVideoViDisconnect(inEngNo, encStmNo));
            EXPECT_EQ(0u, NuviVideoViStop(inEngNo));
            EXPECT_EQ(0u, NuviVideoViClose(inEngNo));
            EXPECT_EQ(0u, NuviVideoEncoderDelete(encStmNo));
            world.CloseChannel(channel);
        },
        options);
}

}  // namespace
