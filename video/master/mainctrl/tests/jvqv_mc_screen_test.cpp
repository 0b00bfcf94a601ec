// Main control with the real device manager under an Xvfb of the test's
// own: the screen it reports as input 90 before Init reaches the client
// right after Init.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "gui_test_support.h"
#include "jvqv_mc_test_support.h"

namespace {

using mctest::Answer;
using mctest::Engine;
using mctest::Got;
using nuvi::testing::ExpectChildPasses;

constexpr u32 kScreenPort = 90;
constexpr u32 kListed = 8;  // inputs 10..15, 90 and 91

// Port 90's description from the port list, when VCTL holds it as plugged in.
bool ScreenListed(Engine &engine)
{
    const Answer a = engine.Sync(0x06, {}, kListed);  // the input port list;
    if (!a.ok || a.result != 0 || a.data.size() != kListed * sizeof(NuviVideoInPortInfo)) {
        return false;
    }
    for (u32 i = 0; i < kListed; i++) {
        NuviVideoInPortInfo info{};
        std::memcpy(&info, a.data.data() + i * sizeof(info), sizeof(info));
        if (info.videoPort == kScreenPort) {
            return info.linkState == 1 && info.width == 1920;
        }
    }
    return false;
}

TEST(McScreenTest, AScreenReportedBeforeInitReachesTheClientAfterIt)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return ScreenListed(engine); }));
        EXPECT_EQ(0u, engine.client->Count(0x66));
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_TRUE(engine.client->WaitCount(0x66, 1));
        bool seen = false;
        for (const Got &g : engine.client->All()) {
            NuviVideoInPortInfo info{};
            if (g.osMsgId != 0x66 || g.data.size() != sizeof(info)) {
                continue;
            }
            std::memcpy(&info, g.data.data(), sizeof(info));
            if (info.videoPort == kScreenPort) {
                seen = true;
                EXPECT_EQ(1, info.linkState);
                EXPECT_EQ(5, info.videoPortType);
            }
        }
        EXPECT_TRUE(seen);
        engine.Stop();
    });
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!gui_test::StartXvfb()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
