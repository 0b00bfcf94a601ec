// The receive road's reports through the video client: the whole engine
// booted in the client's process (video_decode_engine.h), decoder stream 3
// created, configured for H.264 1280x720 and started by the client, and the
// decoder's reports of a 720p30 stream posted to main control as stream
// processing relays them: the client hears the decode status, the
// input/output control gets the format, and after two 2-second state
// reports the client's statistics show the stream.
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

TEST(VideoClientDecodeTest, StreamThreesReportsReachTheClientAndItsStatistics)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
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
        ASSERT_EQ(0u, NuviVideoDecoderSetParam(kStm, &p));
        ASSERT_EQ(0u, NuviVideoDecoderStart(kStm));
        // Main control does not yet ask the input/output control to open the decoder port: the test does what
        // that opening does.
        ASSERT_TRUE(decodeengine::StartAsVio(kStm));
        const u32 port = decodeengine::PortOf(kStm);
        ASSERT_TRUE(WaitFor([port] { return decodeengine::PortReady(port); }));

        // The first picture's format, then the frame rate of a later one (no notification for that).
        ASSERT_TRUE(decodeengine::PostFormat(port, 1280, 720, 30, true));
        ASSERT_TRUE(decodeengine::PostFormat(port, 1280, 720, 30, false));
        ASSERT_TRUE(WaitFor([] { return !Statuses().empty() && !decodeengine::VioFormats().empty(); }));
        const NuviVideoDecodeStatusInfo told = Statuses().at(0);
        EXPECT_EQ(kStm, told.decId);
        EXPECT_EQ(1280u, told.width);
        EXPECT_EQ(720u, told.height);
        EXPECT_EQ(30u, told.frameRate);
        EXPECT_EQ((std::vector<uint32_t>{ kStm, 1280, 720, 30 }), decodeengine::VioFormats().at(0));

        // Two state reports, 2 s apart as the decoder sends them: the statistics show the stream.
        ASSERT_TRUE(decodeengine::PostState(port, 1280, 720, 30, 60));
        ASSERT_TRUE(decodeengine::PostState(port, 1280, 720, 30, 120));
        ASSERT_TRUE(WaitFor([] {
            const std::vector<uint64_t> s = decodeengine::DecodedDelaysAndPoolWords(kStm);
            return !s.empty() && s[0] == 120;
        }));
        NuviVideoDecStatus status{};
        ASSERT_EQ(0u, NuviVideoDecoderGetStatus(kStm, &status));
        EXPECT_EQ(1280u, status.width);
        EXPECT_EQ(720u, status.height);
        EXPECT_EQ(30.0f, status.frameRate);
        EXPECT_EQ((std::vector<uint64_t>{ 120, 0, 0, 0, 0, 0, 0 }), decodeengine::DecodedDelaysAndPoolWords(kStm))
            << "decoded frames, then decode delays, redundant bytes and over-time count: none of them the decoder's";
        EXPECT_EQ(1u, Statuses().size()) << "the unflagged report tells the client nothing";
        EXPECT_EQ(0u, NuviVideoDecoderStop(kStm));
        EXPECT_EQ(0u, NuviVideoDecoderDelete(kStm));
    });
}

}  // namespace
