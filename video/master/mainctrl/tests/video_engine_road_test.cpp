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
#include <string>

#include "nuvi_testing.h"
#include "video_engine_road.h"
#include "video_road_peer.h"
#include "video_road_stream.h"

namespace {

using roadstream::kHeight;
using roadstream::kWidth;
using rtptest::RtpWorld;

constexpr uint32_t kFrames = 250;

class VideoEngineRoadTest : public roadstream::RoadTest {};

TEST_F(VideoEngineRoadTest, TheScreenEncodedByTheEngineLeavesTheRtpChannelAsRtpThatFfmpegDecodes)
{
    OnRoad([&](RtpWorld &world, roadpeer::RoadPeer &peer) {
        roadstream::SendStream stream;
        ASSERT_NO_FATAL_FAILURE(roadstream::Start(world, peer, roadstream::H264(30, 2000), &stream));
        const u32 encStmNo = stream.encStmNo;
        const auto started = stream.connected;

        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return peer.Packets() > 0; }, std::chrono::seconds(20)))
            << roadengine::State(encStmNo);
        // How soon and how fast the stream comes are figures of the run, not checks (the machine is shared).
        const long firstMs = peer.FirstPacketAfter(started);
        EXPECT_EQ(std::to_string(kWidth) + "," + std::to_string(kHeight), peer.ProbedSize()) << peer.ProbeLog();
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
        roadstream::Stop(world, &stream);
    });
}

}  // namespace
