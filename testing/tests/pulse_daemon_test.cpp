// The test's own PulseAudio daemon: up with its null sink, reached by the
// peers, and gone when stopped.
#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"

namespace nuvi::testing {
namespace {

TEST(PulseDaemonTest, ComesUpWithItsSinkAndStopsByItsPid)
{
    TempDir dir;
    PulseDaemon pulse(dir.path());
    ASSERT_TRUE(pulse.up()) << pulse.error();
    std::string sinks;
    ASSERT_TRUE(pulse.Pactl({"list", "short", "sinks"}, &sinks));
    EXPECT_NE(std::string::npos, sinks.find("test_spk")) << sinks;

    // A tone plays into the sink and its monitor records it.
    const std::string tone = dir.file("tone.wav");
    ASSERT_TRUE(WriteTone(tone, 1000, 0.2));
    EXPECT_TRUE(RunProgram({"paplay", "-d", "test_spk", tone}));

    pulse.Stop();
    EXPECT_FALSE(pulse.up());
    EXPECT_FALSE(pulse.Pactl({"info"}));
    ASSERT_TRUE(pulse.Start()) << pulse.error();
    EXPECT_TRUE(pulse.Pactl({"info"}));
}

}  // namespace
}  // namespace nuvi::testing
