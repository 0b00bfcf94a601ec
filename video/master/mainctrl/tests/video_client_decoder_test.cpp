// A receive stream driven through the video client against the whole
// engine booted in the client's process (main control, the input/output
// control, codec control with its decoder tasks, stream processing and the
// switch): the started stream gets its switch route and an active decoder,
// a recreation for a larger picture keeps the one route, the deletion takes
// both away.
#include <gtest/gtest.h>

#include <string>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video_codec.h"
#include "nuvi_video_notify.h"
#include "video_decoder_engine.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

constexpr u32 kStream = 3;
constexpr u32 kEngineH264 = 7;  // the engine's decoder kind of H.264
constexpr u32 kNoFec = 3;       // the client's protection type for none

NuviVideoDecParam H264(u32 w, u32 h)
{
    NuviVideoDecParam p{};
    p.codecType = kEngineH264;
    p.payloadType = 106;
    p.w = w;
    p.h = h;
    p.secType = kNoFec;
    return p;
}

// A request VCTL answers behind everything it was asked before.
void Behind()
{
    NuviVideoDecParam p{};
    ASSERT_EQ(0u, NuviVideoDecoderGetParam(kStream, &p));
}

TEST(VideoClientDecoderTest, AStartedStreamHasARouteAndADecoderARecreationKeepsTheRouteDeletionTakesBoth)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, NUVI_VIDEO_DEFAULT_PROC_NAME, nullptr, &error)) << error;
        ASSERT_TRUE(decengine::Boot());
        ASSERT_EQ(0u, NuviVideoInit());
        u32 n = 0;
        for (u32 i = 0; i <= kStream; i++) {
            ASSERT_EQ(0u, NuviVideoDecoderCreate(&n));
        }
        ASSERT_EQ(kStream, n);
        NuviVideoDecParam p = H264(1280, 720);
        ASSERT_EQ(0u, NuviVideoDecoderSetParam(kStream, &p));
        Behind();
        const u32 port = decengine::Port(kStream);
        ASSERT_EQ(0u, NuviVideoDecoderStart(kStream));
        ASSERT_TRUE(WaitFor([port] { return decengine::DecoderActive(port); })) << decengine::State(kStream);
        EXPECT_TRUE(decengine::PortReady(port));
        EXPECT_EQ(1u, decengine::Routes(kStream));
        for (u32 other = 0; other < kStream; other++) {
            EXPECT_FALSE(decengine::DecoderActive(other)) << "created, never started: " << other;
        }

        // Larger than the decoder was made for: deleted and created again, on the route it had.
        p = H264(1920, 1080);
        ASSERT_EQ(0u, NuviVideoDecoderSetParam(kStream, &p));
        Behind();
        EXPECT_EQ(2u, decengine::Creations(kStream));
        EXPECT_EQ(1u, decengine::Deletions(kStream));
        ASSERT_TRUE(WaitFor([port] { return decengine::DecoderActive(port); })) << decengine::State(kStream);
        EXPECT_TRUE(decengine::PortReady(port));
        EXPECT_EQ(1u, decengine::Routes(kStream));

        // The same picture again keeps the decoder.
        ASSERT_EQ(0u, NuviVideoDecoderSetParam(kStream, &p));
        Behind();
        EXPECT_EQ(2u, decengine::Creations(kStream));

        ASSERT_EQ(0u, NuviVideoDecoderDelete(kStream));
        ASSERT_TRUE(WaitFor([port] { return !decengine::PortReady(port) && !decengine::DecoderActive(port); }))
            << decengine::State(kStream);
        EXPECT_EQ(0u, decengine::Routes(kStream));
    });
}

}  // namespace
