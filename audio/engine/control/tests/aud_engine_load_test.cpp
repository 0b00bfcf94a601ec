// The running engine under load from outside: four threads at once call
// NAEControl with a table of control ids and valid and invalid values,
// NAEDebug with every command of every module (the pages among them), and
// open, feed and close receive and send streams, while the engine plays
// into and records from a PulseAudio daemon of the test's own. The engine
// must keep answering and nothing may crash; under ThreadSanitizer a race
// between those callers and the engine's tasks ends the child. The load
// runs NUVI_ENGINE_LOAD_SECONDS seconds (12 unless set).
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "aud_engine_debug_test_support.h"
#include "aud_engine_test_support.h"
#include "nae_interface.h"
#include "nuvi_testing.h"
#include "nuvi_testing_pulse.h"
#include "nuvi_testing_services.h"

namespace {

using enginedbg::Answer;
using enginedbg::EngineDebug;
using enginedbg::Modules;
using enginedbg::RunCmd;
using enginetest::Engine;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

std::chrono::seconds LoadSeconds()
{
    const char *text = getenv("NUVI_ENGINE_LOAD_SECONDS");
    const long seconds = text != nullptr ? strtol(text, nullptr, 10) : 0;
    return std::chrono::seconds(seconds > 0 ? seconds : 12);
}

// Control ids the host sends, each with the values it tries: in range, at
// the edges and far outside. The shut-down and sleep requests are left out:
// they end what the load runs against.
struct ControlCase {
    u32 cmd;
    std::vector<i32> arg1;
    i32 arg2;
};

const std::vector<ControlCase> &ControlCases()
{
    const std::vector<i32> onOff = {0, 1, 2, -1, INT_MAX, INT_MIN};
    const std::vector<i32> level = {0, 5, 15, 100, -1, 255, INT_MAX, INT_MIN};
    static const std::vector<ControlCase> cases = {
        {1003, {0}, 0},            // readiness
        {1501, level, 0},          // input gain
        {1502, onOff, 0},          // input switch
        {1503, level, 1},          // output gain
        {1504, onOff, 0},          // output switch
        {1505, onOff, 0},          // local mic mute
        {1506, onOff, 0},          // local speaker quiet
        {1507, level, 0},          // compound gain
        {1509, {0, 1, 2, 3, 7, -1, INT_MAX}, 0},  // output mode
        {1510, {0, 1, 2, -1, 99}, 0},             // line-in mode
        {1513, {0, 1, 2, 3, 4, -1, INT_MAX}, 0},  // mic array mode
        {1514, onOff, 0},          // ops insert
        {1516, {0, 1, 2, 29, 30, -1}, 1},         // device stream connect
        {1517, {0, 1, 2, 29, 30, -1}, 1},         // device stream disconnect
        {1519, level, 0},          // speaker volume
        {1520, level, 0},          // mic volume
        {1521, onOff, 0},          // mic mute
        {1522, onOff, 0},          // speaker mute
        {1525, {0}, 0},            // input device status (answered)
        {1526, {0}, 0},            // output device status (answered)
        {1527, {0}, 0},            // device capabilities (answered)
        {1528, onOff, 0},          // run mute
        {1532, {0}, 0},            // device status (answered)
        {1539, {0, 40, 500, -1, INT_MAX}, 0},     // stream delay
        {1541, level, 0},          // encode send gain
        {1542, onOff, 0},          // volume report
        {1551, onOff, 0},          // direction of arrival
        {1553, {0, 1, 2, -1, 99}, 0},             // output mode set
        {1554, {0}, 0},            // output mode count
        {2004, onOff, 0},          // jitter control
        {2005, onOff, 1},          // FEC switch
        {2006, onOff, 0},          // encode hold
        {2007, onOff, 0},          // decode hold
        {2008, {0, 1, 29, 30, -1}, 0},            // encode parameters (answered)
        {2009, {0, 1, 29, 30, -1}, 0},            // decode parameters (answered)
        {2013, {0, 10, 100, -1, INT_MAX}, 0},     // remote packet loss
        {2014, {0}, 0},            // codec reset: every codec stream released
        {2015, onOff, 1},          // channel mic mute
        {2016, onOff, 1},          // channel speaker quiet
        {2017, level, 0},          // gain step
        {2018, level, 0},          // gain step below zero
        {2023, {0}, 0},            // volume range (answered)
        {2503, onOff, 0},          // AEC
        {2504, onOff, 0},          // ANS
        {2505, onOff, 0},          // AGC
        {2508, onOff, 0},          // DNN denoise
        {2519, {0, 1, 2, 3, -1}, 0},              // noise mode
        {2524, onOff, 0},          // local VAD
        {3001, onOff, 0},          // fence
        {3002, {0, 1, 5, -1, 99}, 0},             // fence grade
        {3003, onOff, 0},          // sound localisation
        {3501, {0}, 0},            // diagnosis (answered)
        {3502, onOff, 0},          // proxy trace
        {9999, {0}, 0},            // no row: passes unmapped
    };
    return cases;
}

// The stream of direction on a port of the load's own.
NAEStreamAttr AlawStream(u32 direction, u32 port)
{
    return enginetest::AlawStream(direction, (direction == NAE_STREAM_RECEIVE ? 0xAA000000u : 0xBB000000u) | port);
}

// Arguments the debug load gives each command: none, and a site or queue
// index; the commands that clear or scan take none only.
std::vector<std::vector<std::string>> DebugArgs(const std::string &name)
{
    if (name == "ClearQue" || name == "MemMonitor" || name == "SetSleep") {
        return {{}};
    }
    return {{}, {"0"}, {"1"}};
}

TEST_F(EngineDebug, FourCallersAtOnceLeaveTheEngineAnswering)
{
    // The sound server outlives the child: the engine's clients stay
    // connected until the child's end.
    const std::string pulseDir = tmp.path() + "/pulse";
    ASSERT_EQ(0, mkdir(pulseDir.c_str(), 0700));
    nuvi::testing::PulseDaemon pulse(pulseDir, "NuviLoop.speaker");
    ASSERT_TRUE(pulse.up()) << pulse.error();
    ExpectChildPasses([this] {
        nuvi::testing::ServiceRoots roots;
        Prepare(EngineFile(), &roots);
        StageShippedHalFiles(roots);
        Engine engine;
        Boot(&engine);
        ASSERT_TRUE(WaitFor([&] { return Ready(engine); }));
        auto open = engine.Sym<void *(*)(const NAEStreamAttr *)>("NAEStreamOpen");
        auto close = engine.Sym<void *(*)(void *)>("NAEStreamClose");
        auto write = engine.Sym<i32 (*)(void *, const void *, u32)>("NAEStreamWrite");
        auto read = engine.Sym<i32 (*)(void *, void *, u32)>("NAEStreamRead");
        ASSERT_TRUE(open != nullptr && close != nullptr && write != nullptr && read != nullptr);

        const auto end = std::chrono::steady_clock::now() + LoadSeconds();
        auto running = [&] { return std::chrono::steady_clock::now() < end; };
        std::atomic<u64> controls{0};
        std::atomic<u64> debugs{0};
        std::atomic<u64> opened{0};
        std::atomic<u64> refusedOpens{0};

        // One control case with each of its values; one debug command with
        // each of its argument sets.
        auto controlStep = [&](size_t i) {
            const ControlCase &c = ControlCases()[i % ControlCases().size()];
            for (i32 value : c.arg1) {
                NAEControlInfo info{};
                info.cmd = c.cmd;
                info.arg1 = value;
                info.arg2 = c.arg2;
                (void)engine.control(&info);
                controls++;
            }
        };
        std::vector<std::pair<u32, std::string>> rows;
        for (const enginedbg::Module &m : Modules()) {
            for (const char *name : m.names) {
                rows.emplace_back(m.index, name);
            }
        }
        auto debugStep = [&](size_t i) {
            const auto &row = rows[i % rows.size()];
            for (const std::vector<std::string> &args : DebugArgs(row.second)) {
                Answer answer;
                (void)RunCmd(engine, row.first, row.second.c_str(), args, &answer);
                debugs++;
            }
        };
        auto streams = [&] {
            u16 seq = 0;
            for (u32 round = 0; running(); round++) {
                const u32 port = 1 + round % 8;
                NAEStreamAttr in = AlawStream(NAE_STREAM_RECEIVE, port);
                NAEStreamAttr out = AlawStream(NAE_STREAM_SEND, port);
                out.fecFlag = round % 2;
                void *rx = open(&in);
                void *tx = open(&out);
                NAEControlInfo start{};
                start.cmd = 2002;
                start.arg1 = static_cast<i32>(in.track);
                start.arg2 = 1;
                (void)engine.control(&start);
                start.cmd = 2001;
                start.arg1 = static_cast<i32>(out.track);
                (void)engine.control(&start);
                for (int k = 0; k < 10 && rx != nullptr; k++) {
                    const std::vector<u8> p = enginetest::AlawPacket(seq++, 0x10AD0000u);
                    (void)write(rx, p.data(), static_cast<u32>(p.size()));
                }
                u8 buf[2048];
                for (int k = 0; k < 4 && tx != nullptr; k++) {
                    (void)read(tx, buf, sizeof(buf));
                }
                opened += (rx != nullptr ? 1 : 0) + (tx != nullptr ? 1 : 0);
                refusedOpens += (rx == nullptr ? 1 : 0) + (tx == nullptr ? 1 : 0);
                if (rx != nullptr) {
                    (void)close(rx);
                }
                if (tx != nullptr) {
                    (void)close(tx);
                }
            }
        };
        std::vector<std::thread> callers;
        callers.emplace_back([&] {
            for (size_t i = 0; running(); i++) {
                controlStep(i);
            }
        });
        callers.emplace_back([&] {
            for (size_t i = 0; running(); i++) {
                debugStep(i);
            }
        });
        callers.emplace_back(streams);
        // The fourth takes turns: controls from the middle of the table,
        // debug commands from the middle of the list.
        callers.emplace_back([&] {
            for (size_t i = 0; running(); i++) {
                controlStep(i + ControlCases().size() / 2);
                debugStep(i + rows.size() / 2);
            }
        });
        for (std::thread &t : callers) {
            t.join();
        }
        EXPECT_GT(controls.load(), 0u);
        EXPECT_GT(debugs.load(), 0u);
        EXPECT_GT(opened.load(), 0u) << refusedOpens.load() << " opens refused";

        // Still whole: it answers the readiness check and a page, and a
        // stream opens and closes.
        EXPECT_TRUE(WaitFor([&] { return Ready(engine); }));
        Answer queues;
        EXPECT_EQ(0, RunCmd(engine, 6, "GetQueInfo", {"0"}, &queues));
        EXPECT_FALSE(queues.pieces.empty());
        NAEStreamAttr in = AlawStream(NAE_STREAM_RECEIVE, 20);
        void *rx = open(&in);
        EXPECT_NE(nullptr, rx);
        if (rx != nullptr) {
            (void)close(rx);
        }
    });
}

}  // namespace
