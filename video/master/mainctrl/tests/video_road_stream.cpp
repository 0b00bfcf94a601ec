/*
 * Builds a live H.264 send path for a test and takes it down again. OnRoad prepares the child
 * process: a test pattern on a private X display, the engine, the key service and the receiving
 * peer, then the test body. The body passes parameters from H264 to Start, which fills a
 * SendStream with the handles that Stop later needs. Picture data runs from the screen input
 * through the encoder into the RTP channel's queue and on to the peer's relay port.
 */
#include "video_road_stream.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <thread>

#include "keym_server.h"
#include "nuvi_testing.h"
#include "nuvi_testing_x11.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "swhv_rtp_switch.h"
#include "video_engine_road.h"

namespace roadstream {

bool MovingScreen(const std::string &dir)
{
    // Created on the first call and never deleted, so the display lasts as long as the process and
    // later calls reuse it.
    static nuvi::testing::Xvfb *x = new nuvi::testing::Xvfb(std::to_string(kWidth) + "x" + std::to_string(kHeight));
    // The environment must be set before the painter is spawned, and before the engine boots, so
    // that both find this display.
    if (!x->up() || setenv("DISPLAY", x->display().c_str(), 1) != 0 ||
        setenv("SDL_RENDER_DRIVER", "software", 1) != 0) {
        return false;
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // -re paces the pattern at its 30 frames a second instead of as fast as it can be generated. A
    // positive pid shows only that the program started; drawing errors land in painter.log.
    return roadpeer::Spawn({ "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                             "testsrc2=size=" + size + ":rate=30", "-pix_fmt", "yuv420p", "-f", "sdl2",
                             "-window_borderless", "1", "-window_size", size, "road" },
                           "/dev/null", dir + "/painter.log") > 0;
}

NuviVideoEncParam H264(u32 fr, u32 kbits)
{
    NuviVideoEncParam p{};
    p.codecType = 0;  // H.264
    // Has to equal the payload type the peer's SDP files announce.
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

// Each ASSERT returns from here at once, leaving the earlier steps in place and s partly filled.
void Start(rtptest::RtpWorld &world, roadpeer::RoadPeer &peer, const NuviVideoEncParam &param, SendStream *s)
{
    // The codec module's creation: an encoder stream, its parameters.
    ASSERT_EQ(0u, NuviVideoEncoderCreate(&s->encStmNo));
    NuviVideoEncParam p = param;
    ASSERT_EQ(0u, NuviVideoEncoderSetParam(s->encStmNo, &p));

    // The encode stream's queue: the RTP channel makes it, the encoder takes its handle.
    s->channel = world.OpenChannel();
    ASSERT_NE(nullptr, s->channel);
    RtpChannel *channel = s->channel;
    channel->SetChannType(RtpParameters::VIDEO_CHAN);
    channel->SetDirection(RtpParameters::SEND);
    // Starts as a failure, so the check below passes only if UpdateToRtpChannel really returned 0.
    unsigned result = 1;
    std::unique_ptr<RtpParameters> rp = channel->NewParameters();
    ASSERT_EQ(0, rp->InitMembers(swrtp::ChannelJson(rtptest::FreePortPair(), peer.RelayPort())));
    ASSERT_TRUE(world.OnTask([&] {
        EXPECT_EQ(0, channel->CreateQueue(s->queue));
        std::vector<unsigned> queues = { s->queue, 0 };
        channel->ConnectQueue(queues, s->encoder.Control());
        result = channel->UpdateToRtpChannel(*rp);
    }));
    ASSERT_EQ(0u, result);
    ASSERT_EQ(0u, NuviVideoEncoderSetQueHandle(s->encStmNo, s->queue));

    // The stream's start: the channel, the screen input, its connection, the encoder.
    ASSERT_TRUE(world.OnTask([&] { channel->Start(); }));
    ASSERT_EQ(0u, NuviVideoViOpen(kScreenPort, &s->inEngNo));
    NuviVideoInPortParam in{};
    ASSERT_EQ(0u, NuviVideoViGetParam(s->inEngNo, &in));
    ASSERT_EQ(0u, NuviVideoViSetParam(s->inEngNo, &in));
    ASSERT_EQ(0u, NuviVideoViStart(s->inEngNo));
    // Taken before the connect, so a delay measured from it includes connecting and starting the
    // encoder.
    s->connected = std::chrono::steady_clock::now();
    ASSERT_EQ(0u, NuviVideoViConnect(s->inEngNo, s->encStmNo));
    ASSERT_EQ(0u, NuviVideoEncoderStart(s->encStmNo));
    ASSERT_TRUE(world.OnTask([&] { channel->ActivateQueue(s->queue, true); }));
}

// EXPECT rather than ASSERT lets every later step run after one fails. The channel closes last
// because the encoder holds its queue handle.
void Stop(rtptest::RtpWorld &world, SendStream *s)
{
    EXPECT_EQ(0u, NuviVideoViDisconnect(s->inEngNo, s->encStmNo));
    EXPECT_EQ(0u, NuviVideoViStop(s->inEngNo));
    EXPECT_EQ(0u, NuviVideoViClose(s->inEngNo));
    EXPECT_EQ(0u, NuviVideoEncoderDelete(s->encStmNo));
    world.CloseChannel(s->channel);
}

void RoadTest::OnRoad(const std::function<void(rtptest::RtpWorld &, roadpeer::RoadPeer &)> &body)
{
    OnRoad(roadengine::Boot, body);
}

void RoadTest::OnRoad(const std::function<bool()> &boot,
                      const std::function<void(rtptest::RtpWorld &, roadpeer::RoadPeer &)> &body)
{
    rtptest::WorldOptions options;
    options.videoCallback = true;
    const std::string dir = tmp.path();
    // Boot runs only once the screen is up; dir and boot are copied into the closure.
    options.bootEngine = [dir, boot] { return MovingScreen(dir) && boot(); };
    InChild(
        [&](rtptest::RtpWorld &world) {
            // The length counts the terminating NUL: a 6-character path passes 7.
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(dir.c_str(), static_cast<u32>(dir.size() + 1)));
            std::thread([] { KeymServerTaskMain(nullptr); }).detach();
            char version[32];
            // The service starts on its own detached thread, so poll until it answers.
            ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
            roadpeer::RoadPeer peer(dir);
            ASSERT_TRUE(peer.Ready()) << peer.Log() << peer.ProbeLog();
            body(world, peer);
        },
        options);
}

}  // namespace roadstream
