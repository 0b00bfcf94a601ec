// The receive road's reports through the video client: the whole engine
// booted in the client's process (video_decode_engine.h), decoder stream 3
// created, configured for H.264 1280x720 and started by the client. An
// x264 clip of 1280x720 at 30 fps decoded by the real decoder plug-in, and
// the decoder's reports posted as stream processing relays them: the client
// hears the decode status, the input/output control gets the format, and
// after two 2-second state reports the client's statistics show the stream.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video.h"
#include "nuvi_video_codec.h"
#include "nuvi_video_notify.h"
#include "video_decode_engine.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

constexpr u32 kStm = 3;
constexpr u32 kDecH264 = 7;  // the client's H.264 decoder type
constexpr u32 kNoFec = 3;    // the client's protection type for none
constexpr size_t kPeriodFrames = 60;  // 2 s at 30 fps

std::mutex g_mutex;
std::vector<NuviVideoDecodeStatusInfo> g_statuses;  // guarded by g_mutex

void OnEvent(u32 event, void *data, u32 length)
{
    if (event != NUVI_VIDEO_ON_DECODE_STATUS_NOTIFY || data == nullptr || length != sizeof(NuviVideoDecodeStatusInfo)) {
        return;
    }
    NuviVideoDecodeStatusInfo s{};
    std::memcpy(&s, data, sizeof(s));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_statuses.push_back(s);
}

std::vector<NuviVideoDecodeStatusInfo> Statuses()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_statuses;
}

// The client's stream 3 of H.264 1280x720, created, configured and started.
void StartStream()
{
    std::string error;
    static TempDir tmp;  // the child's roots, for its whole life
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, NUVI_VIDEO_DEFAULT_PROC_NAME, nullptr, &error)) << error;
    ASSERT_TRUE(decodeengine::Boot());
    ASSERT_EQ(0u, NuviVideoInit());
    NuviVideoCallback callbacks{};
    callbacks.eventCallback = OnEvent;
    ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));
    ASSERT_TRUE(decodeengine::ObserveVio());
    u32 stm = 0;
    do {
        ASSERT_EQ(0u, NuviVideoDecoderCreate(&stm));
    } while (stm < kStm);
    ASSERT_EQ(kStm, stm);
    NuviVideoDecParam p{};
    p.codecType = kDecH264;
    p.payloadType = 106;
    p.w = 1280;
    p.h = 720;
    p.secType = kNoFec;
    ASSERT_EQ(0u, NuviVideoDecoderSetParam(kStm, &p));
    ASSERT_EQ(0u, NuviVideoDecoderStart(kStm));
    const u32 port = decodeengine::PortOf(kStm);
    ASSERT_TRUE(WaitFor([port] { return decodeengine::DecoderActive(port) && decodeengine::PortReady(port); }));
}

// The first decode status told to the client and handed to the input/output control.
void ExpectStatusTold()
{
    ASSERT_TRUE(WaitFor([] { return !Statuses().empty() && !decodeengine::VioFormats().empty(); }));
    const NuviVideoDecodeStatusInfo told = Statuses().at(0);
    EXPECT_EQ(kStm, told.decId);
    EXPECT_EQ(1280u, told.width);
    EXPECT_EQ(720u, told.height);
    const std::vector<uint32_t> vio = decodeengine::VioFormats().at(0);
    ASSERT_EQ(4u, vio.size());
    EXPECT_EQ((std::vector<uint32_t>{ kStm, 1280, 720 }), std::vector<uint32_t>(vio.begin(), vio.begin() + 3));
}

// The client's receive statistics show 1280x720 at 30 fps; the decode delays, redundant bytes and over-time
// count are none of the decoder's and stay 0.
void ExpectStatistics(uint64_t decoded)
{
    NuviVideoDecStatus status{};
    ASSERT_EQ(0u, NuviVideoDecoderGetStatus(kStm, &status));
    EXPECT_EQ(1280u, status.width);
    EXPECT_EQ(720u, status.height);
    EXPECT_EQ(30.0f, status.frameRate);
    EXPECT_EQ((std::vector<uint64_t>{ decoded, 0, 0, 0, 0, 0, 0 }), decodeengine::DecodedDelaysAndPoolWords(kStm));
}

TEST(VideoClientDecodeTest, AClipOfStreamThreeIsToldToTheClientAndAfterFourSecondsShowsInItsStatistics)
{
    NUVI_ASSERT_PEER("x264");
    NUVI_ASSERT_PEER("ffmpeg");
    ExpectChildPasses([] {
        const std::vector<std::string> units = decodeengine::X264Clip(1280, 720, 2 * kPeriodFrames);
        ASSERT_EQ(2 * kPeriodFrames, units.size());
        ASSERT_NO_FATAL_FAILURE(StartStream());
        const u32 port = decodeengine::PortOf(kStm);
        ASSERT_TRUE(decodeengine::Feed(port, units, 0, kPeriodFrames));
        ASSERT_NO_FATAL_FAILURE(ExpectStatusTold());
        ASSERT_TRUE(decodeengine::EndReportPeriod(kStm));
        ASSERT_TRUE(decodeengine::Feed(port, units, kPeriodFrames, units.size()));
        ASSERT_TRUE(decodeengine::EndReportPeriod(kStm));
        ASSERT_NO_FATAL_FAILURE(ExpectStatistics(units.size()));
    });
}

// The same through reports posted as stream processing relays them: a flagged format report, an unflagged one
// (no notification), two state reports.
TEST(VideoClientDecodeTest, PostedReportsOfStreamThreeReachTheClientAndItsStatistics)
{
    ExpectChildPasses([] {
        ASSERT_NO_FATAL_FAILURE(StartStream());
        const u32 port = decodeengine::PortOf(kStm);
        ASSERT_TRUE(decodeengine::PostFormat(port, 1280, 720, 30, true));
        ASSERT_TRUE(decodeengine::PostFormat(port, 1280, 720, 30, false));
        ASSERT_NO_FATAL_FAILURE(ExpectStatusTold());
        EXPECT_EQ(30u, Statuses().at(0).frameRate);
        ASSERT_TRUE(decodeengine::PostState(port, 1280, 720, 30, 60));
        ASSERT_TRUE(decodeengine::PostState(port, 1280, 720, 30, 120));
        ASSERT_TRUE(WaitFor([] {
            const std::vector<uint64_t> s = decodeengine::DecodedDelaysAndPoolWords(kStm);
            return !s.empty() && s[0] == 120;
        }));
        ASSERT_NO_FATAL_FAILURE(ExpectStatistics(120));
        EXPECT_EQ(1u, Statuses().size()) << "the unflagged report tells the client nothing";
    });
}

}  // namespace
