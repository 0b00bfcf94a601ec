// The encoder's bit rate on the send road: the real engine under an X
// server of the test's own with a moving picture, driven by the video client
// as media control's video codec module drives it. The encoder is created
// with one target and later given a lower and a higher one, as the codec
// module does when the RTP channel asks for a reduced send rate; what our
// encoder puts out is counted per 2 s of the frames' arrivals.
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
    double busiestKbps = 0;  // the most bytes in any whole window
    double meanKbps = 0;     // over the frames' whole span
    size_t windows = 0;
};

// Windows of kWindowSeconds of the frames' arrivals, each starting at a
// frame; only windows that the frames cover whole count. (The frames'
// timestamps advance by the encoder's nominal frame rate, not by the
// capture's, so they do not measure time.)
Rates Measure(const std::vector<FrameSize> &frames)
{
    Rates r;
    if (frames.size() < 2) {
        return r;
    }
    using Seconds = std::chrono::duration<double>;
    const auto window = std::chrono::seconds(kWindowSeconds);
    uint64_t total = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        total += i > 0 ? frames[i].bytes : 0;  // the first frame opens the span
        if (frames[i].arrival + window > frames.back().arrival) {
            continue;
        }
        uint64_t bytes = 0;
        for (size_t j = i; j < frames.size() && frames[j].arrival < frames[i].arrival + window; ++j) {
            bytes += frames[j].bytes;
        }
        r.busiestKbps = std::max(r.busiestKbps, static_cast<double>(bytes) * 8 / kWindowSeconds / 1000);
        r.windows++;
    }
    const double span = Seconds(frames.back().arrival - frames.front().arrival).count();
    if (span > 0) {
        r.meanKbps = static_cast<double>(total) * 8 / span / 1000;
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
            std::printf("rate: target %u kbit/s: busiest %.0f kbit/s, mean %.0f over %zu windows of %u s\n",
                        targets[i], r.busiestKbps, r.meanKbps, r.windows, kWindowSeconds);
            ASSERT_GT(r.windows, 0u) << "target " << targets[i];
            EXPECT_LE(r.busiestKbps, 1.1 * targets[i]) << "busiest window at target " << targets[i];
        }
        // The picture keeps the encoder busy: each step moves what it puts out.
        EXPECT_LT(rates[1].meanKbps, rates[0].meanKbps) << "the step down";
        EXPECT_GT(rates[2].meanKbps, rates[1].meanKbps * 1.5) << "the step up";
    });
}

}  // namespace
