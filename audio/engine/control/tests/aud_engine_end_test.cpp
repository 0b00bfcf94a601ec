// The audio engine's end: the engine library started in a test's own
// process against a PulseAudio daemon of the test's, ended by AudioDel and
// started again, twenty times. Each end leaves no engine or HAL thread and
// no PulseAudio client, stream or module of the process; threads,
// descriptors and the heap in use stay flat over the cycles (under
// AddressSanitizer, nothing the runs allocated is left unreachable).
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "aud_engine_test_support.h"
#include "aud_server_main.h"
#include "aud_trace.h"
#include "os_msg.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_services.h"

namespace {

using enginetest::AlawStream;
using enginetest::Engine;
using enginetest::EngineBoot;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

constexpr int kCycles = 20;

// Names of this process's threads, from /proc/self/task, but for the timer
// manager's wheel thread, which comes and goes with the process's timers.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return names;
    }
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // a thread that ended between the listing and the read is not listed
        if (std::getline(comm, name) && name != "NewTime") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

// The threads the engine, its HALs and its PulseAudio clients start.
std::vector<std::string> EngineThreads()
{
    static const char *const kPrefixes[] = {"AUD", "Aud", "sfthread", "threaded-ml"};
    std::vector<std::string> found;
    for (const std::string &name : ThreadNames()) {
        for (const char *prefix : kPrefixes) {
            if (name.rfind(prefix, 0) == 0) {
                found.push_back(name);
                break;
            }
        }
    }
    return found;
}

size_t OpenDescriptors()
{
    size_t n = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return 0;
    }
    while (dirent *entry = readdir(dir)) {
        n += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
    return n - 1;  // the listing's own
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Clients of the daemon that this test program connected (pactl's own excluded).
size_t OwnClients(const nuvi::testing::PulseDaemon &pulse)
{
    std::string out;
    if (!pulse.Pactl({"list", "short", "clients"}, &out)) {
        return static_cast<size_t>(-1);
    }
    std::istringstream lines(out);
    std::string line;
    size_t n = 0;
    while (std::getline(lines, line)) {
        n += line.find("aud_engine_end") != std::string::npos ? 1 : 0;
    }
    return n;
}

std::string Joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names) {
        text += name + " ";
    }
    return text;
}

// The engine's threads still listed 2 s after its end: a thread whose entry
// returned may stay listed for a moment while it exits.
std::vector<std::string> ThreadsLeftAfterEnd()
{
    (void)WaitFor([] { return EngineThreads().empty(); }, std::chrono::seconds(2));
    return EngineThreads();
}

TEST_F(EngineBoot, EveryEndLeavesNothingAndTheEngineStartsAgain)
{
    ExpectChildPasses([this] {
        // one heap arena, so that the heap's figures cover every thread (a
        // sanitizer's allocator has none and ignores it)
        (void)mallopt(M_ARENA_MAX, 1);
        const std::string pulseDir = tmp.path() + "/pulse";
        ASSERT_EQ(0, mkdir(pulseDir.c_str(), 0700));
        nuvi::testing::PulseDaemon pulse(pulseDir);
        ASSERT_TRUE(pulse.up()) << pulse.error();
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        StageShippedHalFiles(roots);
        ASSERT_TRUE(EngineThreads().empty());
        std::string modulesBefore;
        ASSERT_TRUE(pulse.Pactl({"list", "short", "modules"}, &modulesBefore));
        std::vector<size_t> threads;
        std::vector<size_t> fds;
        std::vector<long> rss;
        std::vector<long> heapKb;
        Engine engine;
        void *(*open)(const NAEStreamAttr *) = nullptr;
        for (int cycle = 0; cycle < kCycles; cycle++) {
            if (cycle == 0) {
                ASSERT_NO_FATAL_FAILURE(Boot(&engine));
            } else {
                ASSERT_EQ(0u, engine.init()) << "cycle " << cycle;
            }
            ASSERT_TRUE(WaitFor([&] { return Ready(engine); })) << "cycle " << cycle;
            // the engine's playback is on the daemon
            ASSERT_TRUE(WaitFor([&] { return OwnClients(pulse) >= 1; })) << "cycle " << cycle;
            // a call is up when the engine ends: a receive and a send stream, started
            if (open == nullptr) {
                open = engine.Sym<void *(*)(const NAEStreamAttr *)>("NAEStreamOpen");
                ASSERT_NE(nullptr, open);
            }
            for (const NAEStreamAttr &attr :
                 {AlawStream(NAE_STREAM_RECEIVE, 0xAA000001u), AlawStream(NAE_STREAM_SEND, 0xBB000001u)}) {
                ASSERT_NE(nullptr, open(&attr)) << "cycle " << cycle;
                NAEControlInfo start{};
                start.cmd = attr.direction == NAE_STREAM_RECEIVE ? 2002 : 2001;  // the server's stream starts
                start.arg1 = static_cast<i32>(attr.track);
                start.arg2 = 1;
                EXPECT_EQ(0u, engine.control(&start)) << "cycle " << cycle;
            }

            {
                // the test's own record of the engine's lines starts again
                std::lock_guard<std::mutex> hold(enginetest::Seen::Get().mutex);
                enginetest::Seen::Get().lines.clear();
            }
            ASSERT_EQ(0u, engine.del()) << "cycle " << cycle;
            EXPECT_EQ("", Joined(ThreadsLeftAfterEnd())) << "cycle " << cycle;
            EXPECT_EQ(0u, OwnClients(pulse)) << "cycle " << cycle;
            std::string inputs;
            ASSERT_TRUE(pulse.Pactl({"list", "short", "sink-inputs"}, &inputs));
            EXPECT_EQ("", inputs) << "cycle " << cycle;
            std::string modules;
            ASSERT_TRUE(pulse.Pactl({"list", "short", "modules"}, &modules));
            EXPECT_EQ(modulesBefore, modules) << "cycle " << cycle;
            threads.push_back(ThreadNames().size());
            fds.push_back(OpenDescriptors());
            rss.push_back(ResidentKb());
            {
                std::lock_guard<std::mutex> hold(enginetest::Seen::Get().mutex);
                enginetest::Seen::Get().lines.clear();
                enginetest::Seen::Get().lines.shrink_to_fit();
                enginetest::Seen::Get().events.clear();
                enginetest::Seen::Get().events.shrink_to_fit();
            }
            const struct mallinfo2 heap = mallinfo2();
            heapKb.push_back(static_cast<long>((heap.uordblks + heap.hblkhd) / 1024));
        }
#if defined(__SANITIZE_ADDRESS__)
        // what twenty runs allocated and no longer reach
        EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
        for (int cycle = 0; cycle < kCycles; cycle++) {
            std::printf("cycle %2d: threads %zu fds %zu rss %ld kB heap in use %ld kB\n", cycle, threads[cycle],
                        fds[cycle], rss[cycle], heapKb[cycle]);
        }
        for (int cycle = 1; cycle < kCycles; cycle++) {
            EXPECT_EQ(threads[0], threads[cycle]) << "cycle " << cycle;
            EXPECT_EQ(fds[0], fds[cycle]) << "cycle " << cycle;
        }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // the first runs fill the libraries' data; then the heap in use stays
        // (resident memory follows the allocator's free lists and is shown
        // only; what leaks is found under AddressSanitizer)
        // (the least of five cycles, as the process's other threads allocate too)
        const long early = *std::min_element(heapKb.begin() + 3, heapKb.begin() + 8);
        const long late = *std::min_element(heapKb.end() - 5, heapKb.end());
        EXPECT_LT(late - early, 256) << "kB from cycles 3 to 7 to the last five";
#endif
    });
}

// An end asked for before the engine ever started ends nothing, and the
// engine starts after it; a second start while it runs is refused.
TEST_F(EngineBoot, AnEndBeforeAnyStartLeavesTheEngineStartable)
{
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        Engine engine;
        ASSERT_TRUE(engine.Open(enginePath_));
        (void)engine.del();
        EXPECT_TRUE(EngineThreads().empty());
        EXPECT_EQ(0u, engine.init());
        ASSERT_TRUE(WaitFor([&] { return Ready(engine); }));
        EXPECT_EQ(1u, engine.init()) << "a second start while it runs";
        EXPECT_EQ(0u, engine.del());
        EXPECT_EQ("", Joined(ThreadsLeftAfterEnd()));
    });
}

// A task that waits in its start for a part of the engine that never comes
// leaves that wait at the engine's end, which joins it: here the control
// task, whose report to a master that this processor's row does not start
// is sent again every 100 ms.
TEST_F(EngineBoot, AnEndJoinsATaskStillWaitingInItsStart)
{
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile({{"<masterctrl>1</masterctrl>", "<masterctrl>0</masterctrl>"}}), &roots);
        Engine engine;
        ASSERT_NO_FATAL_FAILURE(Boot(&engine));
        auto waiting = [] {
            std::lock_guard<std::mutex> hold(enginetest::Seen::Get().mutex);
            return std::any_of(enginetest::Seen::Get().lines.begin(), enginetest::Seen::Get().lines.end(),
                               [](const std::string &line) { return line.find("Wait For MSC OK[2]") != std::string::npos; });
        };
        ASSERT_TRUE(WaitFor(waiting)) << "the control task did not wait for the master";
        // without a master the quit reaches no task and the end says so
        (void)engine.del();
        EXPECT_EQ("", Joined(ThreadsLeftAfterEnd()));
        // and the engine starts again, into the same wait
        EXPECT_EQ(0u, engine.init());
        (void)engine.del();
        EXPECT_EQ("", Joined(ThreadsLeftAfterEnd()));
    });
}

// The audio server's exit path: its process's main task goes (as at the
// program's end), its task main returns with the engine ended, and a new
// start of the server sets the engine up again.
TEST_F(EngineBoot, TheServersEndEndsTheEngineAndTheServerStartsAgain)
{
    ExpectChildPasses([this] {
        const std::string pulseDir = tmp.path() + "/pulse";
        ASSERT_EQ(0, mkdir(pulseDir.c_str(), 0700));
        nuvi::testing::PulseDaemon pulse(pulseDir);
        ASSERT_TRUE(pulse.up()) << pulse.error();
        // the message system is the program's, shared with other services
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        nuvi::testing::ServiceRoots roots;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "pontivar", &roots, &error)) << error;
        ASSERT_EQ(0, mkdir((roots.cfg + "audio").c_str(), 0700));
        nuvi::testing::WriteFile(roots.cfg + enginetest::kEngineFile, EngineFile());
        StageShippedHalFiles(roots);
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_TRUE(nuvi::testing::StartConfigServer());
        std::string log;
        for (size_t run = 1; run <= 2; run++) {
            std::thread server([] { (void)NuviAudioTaskMain(nullptr); });
            const bool up = WaitFor(
                [&] {
                    return nuvi::testing::LogTextOnceWritten(roots.logs, AudioGetLogId(), "Audio.log", &log) &&
                           nuvi::testing::Count(log, "engine service ready") == run;
                },
                std::chrono::seconds(30));
            EXPECT_TRUE(up) << "run " << run << "\n" << log;
            EXPECT_TRUE(WaitFor([&] { return OwnClients(pulse) >= 1; })) << "run " << run;
            EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, AUD_SERVER_PROC_NAME)) << "run " << run;
            server.join();
            EXPECT_EQ("", Joined(ThreadsLeftAfterEnd())) << "run " << run;
            EXPECT_EQ(0u, OwnClients(pulse)) << "run " << run;
            if (!up) {
                break;
            }
        }
    });
}

}  // namespace
