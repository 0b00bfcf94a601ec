// The engine's Exit in the middle of a share, and the engine booted again
// in the same process. The whole engine runs on a thread of the test's own
// (the installed start list), under an X server with a moving picture, and
// the send road of the road tests takes the screen to ffmpeg through the RTP
// channel module. Exit is the video client's, as media control sends it.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "nuvi_testing_video_engine.h"
#include "om_cust_util.h"
#include "video_road_peer.h"
#include "video_road_stream.h"

extern "C" u32 NuviVideoGetReadyCount(u32 *expected);

namespace {

using rtptest::RtpWorld;

// This process's threads, "tid name" each.
std::set<std::string> Threads()
{
    std::set<std::string> out;
    for (const std::string &tid : nuvi::testing::DirEntries("/proc/self/task")) {
        std::string comm = nuvi::testing::ReadFile("/proc/self/task/" + tid + "/comm");
        if (comm.empty()) {
            continue;  // it ended between the listing and the read
        }
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) {
            comm.pop_back();
        }
        out.insert(tid + " " + comm);
    }
    return out;
}

std::string Listed(const std::set<std::string> &threads)
{
    std::string s;
    for (const std::string &t : threads) {
        s += "\n  " + t;
    }
    return s;
}

// The engine's own threads carry the names of its tasks and helpers, or
// inherit the engine thread's (the video link's node pool does).
constexpr char kEngineThread[] = "VIDEO_ENGINE";
bool EngineNamed(const std::string &thread)
{
    static const char *const kNames[] = {
        kEngineThread,
        "COMMON_TASK",
        "VCTL_TASK",
        "VIO_TASK",
        "VCODEC_TASK",
        "VENCIMG_TASK",
        "VDECSTM_TASK",
        "VMOUSE_TASK",
        "SWHV_TASK",
        "SWHV_TIMER_TASK",
        "VLCM",
        "VRMS",
        "VSPR_TASK",
        "VSPS_TASK",
        "VSPC_TASK",
        "VIDEO_OS_THREAD",
        "VIDEO_LOG_THREA",
        "VIDEO_SSH_THREA",
        "CAMERA_MONITOR_",
        "SCREEN_MONITOR",
    };
    const std::string name = thread.substr(thread.find(' ') + 1);
    for (const char *n : kNames) {
        if (name == n) {
            return true;
        }
    }
    return false;
}

// The engine's task main on a thread of its own, joined when it returns.
class Engine {
public:
    ~Engine()
    {
        if (thread_.joinable()) {
            thread_.detach();
        }
    }
    bool Boot()
    {
        const char *cfg = NuviOmCustUtilGetCfgPath();
        if (cfg == nullptr) {
            return false;
        }
        nuvi::testing::StageVideoEngineFiles(std::string(cfg) + "/video");
        returned_ = false;
        thread_ = std::thread([this] {
            (void)pthread_setname_np(pthread_self(), kEngineThread);
            (void)NuviVideoTaskMain(nullptr);
            returned_ = true;
        });
        return nuvi::testing::WaitFor([] {
            u32 expected = 0;
            const u32 ready = NuviVideoGetReadyCount(&expected);
            u32 status = 0;
            return expected == nuvi::testing::kVideoEngineStartedTasks &&
                   ready + 2 == nuvi::testing::kVideoEngineStartedTasks &&
                   NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
        });
    }
    // Waits for the task main to return; its time in milliseconds, -1 when it did not.
    long WaitReturned(std::chrono::steady_clock::time_point since)
    {
        if (!nuvi::testing::WaitFor([this] { return returned_.load(); }, std::chrono::seconds(20))) {
            return -1;
        }
        thread_.join();
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
    }

private:
    std::thread thread_;
    std::atomic<bool> returned_{false};
};

class VideoEngineExitTest : public roadstream::RoadTest {};

TEST_F(VideoEngineExitTest, ExitDuringAShareEndsEveryEngineThreadAndASecondBootSharesAgain)
{
    Engine engine;
    OnRoad([&] { return engine.Boot(); },
           [&](RtpWorld &world, roadpeer::RoadPeer &peer) {
               std::set<std::string> afterExit[2];
               for (int boot = 0; boot < 2; boot++) {
                   SCOPED_TRACE("boot " + std::to_string(boot + 1));
                   if (boot == 1) {
                       const bool up = engine.Boot();
                       u32 expected = 0;
                       u32 status = 0;
                       const u32 ready = NuviVideoGetReadyCount(&expected);
                       (void)NuviVideoGetTaskInitStatus("VCTL", &status);
                       ASSERT_TRUE(up) << "the engine did not start again: " << ready << " of " << expected
                                       << " tasks ready, VCTL " << status << Listed(Threads());
                       ASSERT_EQ(0u, NuviVideoInit());
                   }
                   roadstream::SendStream stream;
                   ASSERT_NO_FATAL_FAILURE(roadstream::Start(world, peer, roadstream::H264(30, 2000), &stream));
                   const uint32_t first = peer.Packets();
                   ASSERT_TRUE(
                       nuvi::testing::WaitFor([&] { return peer.Packets() > first + 100; }, std::chrono::seconds(30)))
                       << "the screen did not reach the peer";
                   const std::set<std::string> sharing = Threads();

                   const auto exitAt = std::chrono::steady_clock::now();
                   ASSERT_EQ(0u, NuviVideoExit());
                   const long ms = engine.WaitReturned(exitAt);
                   ASSERT_GE(ms, 0) << "the engine's task main did not return after Exit";
                   std::printf(
                       "boot %d: the engine's task main returned %ld ms after Exit, %zu threads while sharing\n",
                       boot + 1, ms, sharing.size());
                   std::fflush(stdout);
                   world.CloseChannel(stream.channel);

                   for (const std::string &t : Threads()) {
                       EXPECT_FALSE(EngineNamed(t)) << "still running after Exit: " << t;
                       // The media-process server starts a thread per RTP channel: not the engine's.
                       if (t.find(" RTP_SENDRECV") == std::string::npos) {
                           afterExit[boot].insert(t);
                       }
                   }
                   EXPECT_TRUE(nuvi::testing::WaitFor([] { return NuviVideoGetReadyCount(nullptr) == 0; }));
               }
               // Whatever a boot started ended with it: the second leaves exactly what the first left.
               EXPECT_EQ(afterExit[0], afterExit[1])
                   << "after the first exit:" << Listed(afterExit[0]) << "\nafter the second:" << Listed(afterExit[1]);
           });
}

}  // namespace
