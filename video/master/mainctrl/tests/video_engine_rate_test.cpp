// The encoder's bit rate on the send road: the real engine under an X
// server of the test's own with a moving picture, driven by the video client
// as media control's video codec module drives it. The encoder is created
// with one target and later given a lower and a higher one, as the codec
// module does when the RTP channel asks for a reduced send rate; what our
// encoder puts out is counted per 2 s worth of its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "video_engine_road.h"
#include "video_road_peer.h"
#include "video_road_stream.h"

namespace {

using roadpeer::FrameSize;
using rtptest::RtpWorld;

constexpr uint32_t kWindowSeconds = 2;
constexpr auto kPhase = std::chrono::seconds(8);

// The frames of one target: those that arrived from `from` on and before `to`.
std::vector<FrameSize> Between(const std::vector<FrameSize> &all, std::chrono::steady_clock::time_point from,
                               std::chrono::steady_clock::time_point to)
{
    std::vector<FrameSize> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const FrameSize &f) { return f.arrival >= from && f.arrival < to; });
    return out;
}

struct Rates {
    double busiestKbps = 0;  // the most bytes in any run of a window's worth of frames
    double meanKbps = 0;     // over the frames' whole span
    double frameBytes = 0;   // mean bytes of a frame over that span
    size_t windows = 0;
};

// The phase's frame rate is measured over its whole span of arrivals; a
// window is then a run of that many seconds' worth of consecutive frames.
// Counting frames rather than arrival time keeps a stall of the machine out
// of the measure: frames held up and then sent together still each have the
// size the encoder gave them. (The frames' timestamps advance by the
// encoder's nominal frame rate, not by the capture's, so they do not measure
// time either.)
Rates Measure(const std::vector<FrameSize> &frames)
{
    Rates r;
    if (frames.size() < 2) {
        return r;
    }
    using Seconds = std::chrono::duration<double>;
    const double span = Seconds(frames.back().arrival - frames.front().arrival).count();
    if (span <= 0) {
        return r;
    }
    uint64_t total = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        total += frames[i].bytes;  // the first frame opens the span
    }
    const double fps = static_cast<double>(frames.size() - 1) / span;
    const size_t perWindow = static_cast<size_t>(fps * kWindowSeconds + 0.5);
    r.meanKbps = static_cast<double>(total) * 8 / span / 1000;
    r.frameBytes = static_cast<double>(total) / static_cast<double>(frames.size() - 1);
    if (perWindow == 0 || perWindow > frames.size()) {
        return r;
    }
    uint64_t bytes = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        bytes += frames[i].bytes;
        if (i >= perWindow) {
            bytes -= frames[i - perWindow].bytes;
        }
        if (i + 1 >= perWindow) {
            r.busiestKbps = std::max(r.busiestKbps, static_cast<double>(bytes) * 8 / kWindowSeconds / 1000);
            r.windows++;
        }
    }
    return r;
}

class VideoEngineRateTest : public roadstream::RoadTest {};

TEST_F(VideoEngineRateTest, TheEncoderKeepsToTheTargetItIsCreatedWithAndToEachLaterOne)
{
    OnRoad([&](RtpWorld &world, roadpeer::RoadPeer &peer) {
        // Created with the first target; then a step down and a step up, as the channel asks.
        const u32 targets[] = { 2500, 1500, 4000 };
        roadstream::SendStream stream;
        ASSERT_NO_FATAL_FAILURE(roadstream::Start(world, peer, roadstream::H264(30, targets[0]), &stream));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return peer.Packets() > 0; }, std::chrono::seconds(20)))
            << roadengine::State(stream.encStmNo);

        std::vector<std::chrono::steady_clock::time_point> begins;
        for (size_t i = 0; i < sizeof(targets) / sizeof(targets[0]); ++i) {
            if (i > 0) {
                NuviVideoEncParam param = roadstream::H264(30, targets[i]);
                ASSERT_EQ(0u, NuviVideoEncoderSetParam(stream.encStmNo, &param));
            }
            // Codec control gives the plug-in the target less the channel's overhead share.
            u32 given = 0;
            EXPECT_TRUE(nuvi::testing::WaitFor([&] {
                given = roadengine::EncoderKbps(stream.encStmNo);
                return given <= targets[i] && given >= targets[i] * 9 / 10;
            })) << "the encoder is given " << given << " kbit/s for a target of " << targets[i];
            const auto begin = std::chrono::steady_clock::now();
            begins.push_back(begin);
            const size_t before = peer.FrameSizes().size();
            // The phase's span of frames (bounded: the encoder is slow under the thread sanitizer).
            ASSERT_TRUE(nuvi::testing::WaitFor(
                [&] {
                    const std::vector<FrameSize> f = peer.FrameSizes();
                    return f.size() > before + 20 && f.back().arrival >= begin + kPhase;
                },
                std::chrono::seconds(100)))
                << peer.Frames() << " frames; " << roadengine::State(stream.encStmNo);
        }
        const auto end = std::chrono::steady_clock::now();
        const std::vector<FrameSize> all = peer.FrameSizes();
        EXPECT_EQ(0u, peer.Gaps()) << "sequence gaps among " << peer.Packets() << " packets";
        EXPECT_TRUE(peer.End()) << peer.Log();
        EXPECT_EQ("", peer.Log()) << "the pictures decode whole at every target";
        roadstream::Stop(world, &stream);

        std::vector<Rates> rates;
        for (size_t i = 0; i < begins.size(); ++i) {
            rates.push_back(Measure(Between(all, begins[i], i + 1 < begins.size() ? begins[i + 1] : end)));
            const Rates &r = rates.back();
            std::printf("rate: target %u kbit/s: busiest %.0f kbit/s, mean %.0f over %zu windows of %u s; %.0f bytes "
                        "a frame\n",
                        targets[i], r.busiestKbps, r.meanKbps, r.windows, kWindowSeconds, r.frameBytes);
            ASSERT_GT(r.windows, 0u) << "target " << targets[i];
            // Over the phase the encoder keeps to the target. Within it the windows may run somewhat over:
            // when the machine stalls the capture, fewer frames come and each is made larger, and the
            // encoder's measure of its input rate catches up with the next frames only by degrees.
            EXPECT_LE(r.meanKbps, 1.05 * targets[i]) << "mean at target " << targets[i];
            EXPECT_LE(r.busiestKbps, 1.25 * targets[i]) << "busiest window at target " << targets[i];
        }
        // The picture keeps the encoder busy: each step moves the size of its frames (per frame, as the
        // frames come as fast as the machine captures and encodes them).
        EXPECT_LT(rates[1].frameBytes, rates[0].frameBytes) << "the step down";
        EXPECT_GT(rates[2].frameBytes, rates[1].frameBytes) << "the step up";
    });
}

}  // namespace
