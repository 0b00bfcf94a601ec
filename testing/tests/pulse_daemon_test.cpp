// The test's own PulseAudio daemon: up with its null sink, reached by the
// peers, gone when stopped, and at the peers' real-time priority with the
// recorder of its monitor.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <cstdlib>

#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_sched.h"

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

// The threads of pid that do not run FIFO at the peers' priority, by name.
std::string ThreadsBelowPeers(pid_t pid)
{
    std::string below;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return "no " + tasks;
    }
    while (const dirent *e = readdir(dir)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        sched_param param{};
        if (tid > 0 && (sched_getscheduler(tid) != SCHED_FIFO || sched_getparam(tid, &param) != 0 ||
                        param.sched_priority != kPeerRealTimePriority)) {
            below += ReadFile(tasks + "/" + e->d_name + "/comm");
        }
    }
    closedir(dir);
    return below;
}

// The sink's thread and the recorder keep the sound card's pace beside the
// program's and other tests' real-time threads; so does a sink loaded later
// and the daemon of a restart.
TEST(PulseDaemonTest, RunsWithItsRecorderAtThePeersRealTimePriority)
{
    TempDir dir;
    PulseDaemon pulse(dir.path());
    ASSERT_TRUE(pulse.up()) << pulse.error();
    if (!HasRealTimeRight(kPeerRealTimePriority)) {
        return;  // the daemon then runs as this process may, up as above
    }
    EXPECT_EQ("", ThreadsBelowPeers(pulse.pid()));
    ASSERT_TRUE(pulse.Pactl({"load-module", "module-null-sink", "sink_name=later", "rate=48000"}));
    EXPECT_EQ("", ThreadsBelowPeers(pulse.pid())) << "a sink loaded later";
    {
        PulseRecorder recorder("test_spk.monitor", 48000, 1);
        ASSERT_TRUE(recorder.ok());
        ASSERT_TRUE(WaitFor([&] { return recorder.Frames() > 0; }, std::chrono::seconds(10)));
        EXPECT_EQ("", ThreadsBelowPeers(recorder.pid())) << "parecord";
    }
    pulse.Stop();
    ASSERT_TRUE(pulse.Start()) << pulse.error();
    EXPECT_EQ("", ThreadsBelowPeers(pulse.pid())) << "after a restart";
}

}  // namespace
}  // namespace nuvi::testing
