// The zir bit-rate state machine: start levels, the Active state and its
// timer, the loss classes, the moves down and up with their sample and mean
// thresholds, stop; and the CRC-32 of the token store.
//
// Every case starts from FlowCtrlInit; the machine is process-wide, so the
// cases run one after another in this program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pc_zir.h"
#include "nuvi_testing.h"

namespace {

using nuvi::testing::WaitFor;

// Takes a snapshot through FlowCtrlGetManager, so the fields a case checks come from one call. The
// lookup is checked with EXPECT because the ASSERT macros return without a value and cannot be
// used in a function that returns one.
ZirFlowManager Manager()
{
    ZirFlowManager m;
    // Zeroing first means that a call which fills nothing leaves a null state and zero counts to
    // compare, not indeterminate memory.
    std::memset(&m, 0, sizeof(m));
    EXPECT_EQ(FlowCtrlGetManager(&m), 0u);
    return m;
}

std::string StateName()
{
    // The state name is read from a fresh snapshot, so a message built with StateName() can show a
    // later state than the snapshot the failed check used.
    ZirFlowManager m = Manager();
    if (m.current == nullptr) {
        return "<none>";
    }
    // strnlen stops at the array size, so a name that fills the array without a NUL is still read
    // within its bounds.
    return std::string(m.current->name, strnlen(m.current->name, sizeof(m.current->name)));
}

std::vector<int> Repeat(int loss, size_t n)
{
    return std::vector<int>(n, loss);
}

// Concatenates the parts in order, oldest sample first. An inner list such as {kLost5} is a vector
// holding the single value 3, not a vector of three elements, because list initialisation prefers
// the element constructor.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const std::vector<int> &p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Loss percentages of each class.
constexpr int kLost0 = 0;
// The digits in these names are the class, not the percentage. 3, 11 and 26 are the lowest loss of
// their classes: 3 to 10 is LOST_5, 11 to 25 is LOST_10, and 26 upwards is LOST_25.
constexpr int kLost5 = 3;
constexpr int kLost10 = 11;
constexpr int kLost25 = 26;

// Put into the output before a call, so that a sample which writes no rate can be told from one
// that does.
constexpr uint32_t kUntouched = 0xDEADu;

// Initialises the machine on both sides of each case. A failed ASSERT in SetUp keeps the case body
// from running, and TearDown runs even after a case has returned early, so a level or a pending
// timer is not simply left behind for the next case.
class ZirMachine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FlowCtrlInit(), 0u); }
    void TearDown() override { (void)FlowCtrlInit(); }
};

// ---- start ----

TEST_F(ZirMachine, InitialisationLeavesIdleWithNoCeiling)
{
    ZirFlowManager m = Manager();
    EXPECT_EQ(m.current, &g_stStateZirIdel);
    EXPECT_EQ(m.bandwidth, 0u);
    EXPECT_EQ(m.sampleCount, 0u);
    EXPECT_EQ(m.activeTimer, nullptr);
}

TEST_F(ZirMachine, StartRateChoosesTheFirstLevel)
{
    // The pairs sit on both sides of each limit, and the limit itself belongs to the lower level:
    // 4097 starts in 4M but 4096 in 3M, 3072 in 2M, 2148 in 1M.
    struct Case {
        int kbps;
        const ZirEsmState *state;
    } cases[] = {
        {8192, &g_stStateZir4M}, {4097, &g_stStateZir4M}, {4096, &g_stStateZir3M}, {3073, &g_stStateZir3M},
        {3072, &g_stStateZir2M}, {2149, &g_stStateZir2M}, {2148, &g_stStateZir1M}, {1075, &g_stStateZir1M},
    };
    for (const Case &c : cases) {
        // Each rate has to be tried from Idle; without this the second start would meet the level
        // chosen by the row before.
        ASSERT_EQ(FlowCtrlInit(), 0u);
        EXPECT_EQ(FlowCtrlStart(c.kbps), 0u) << c.kbps;
        ZirFlowManager m = Manager();
        EXPECT_EQ(m.current, c.state) << c.kbps << " ended in " << StateName();
        // The bandwidth field is the same for every start rate, so it does not tell the current
        // level; only the state pointer does.
        EXPECT_EQ(m.bandwidth, ZIR_BANDWIDTH_4M) << c.kbps;
        EXPECT_EQ(m.sampleCount, 0u) << c.kbps;
        EXPECT_EQ(m.activeTimer, nullptr) << c.kbps << ": the Active timer is freed on the way through";
    }
}

TEST_F(ZirMachine, StartBelowTheLowestLevelWaitsInActiveUntilTheTimerEvenWhenStopped)
{
    // 1000 is below every level, so the call returns 1, yet the machine has already left Idle. It
    // stays in Active with its timer allocated, and here the expiry is what brings it back.
    EXPECT_EQ(FlowCtrlStart(1000), 1u);
    ZirFlowManager m = Manager();
    EXPECT_EQ(m.current, &g_stStateZirActive);
    EXPECT_NE(m.activeTimer, nullptr);
    // Active has no row for stop or for loss samples.
    EXPECT_EQ(FlowCtrlStop(), 1u);
    EXPECT_EQ(StateName(), "Zir_Active");

    // Samples keep arriving from another thread while the expiry comes.
    std::atomic<bool> done{false};
    // Holds the last nonzero rate the sampler saw. It is atomic because the sampler thread writes
    // it.
    std::atomic<u32> written{0};
    // Sampling without a pause makes it likely that a sample meets the timer's own move from
    // Active to Idle. The rate is reset to 0 on each round, so any nonzero value means that a
    // sample was answered with a rate.
    std::thread sampler([&] {
        while (!done.load()) {
            uint32_t rate = 0;
            (void)FlowCtrlBandWidthCalc(kLost0, &rate);
            if (rate != 0) {
                written.store(rate);
            }
            std::this_thread::yield();
        }
    });
    bool idle = WaitFor([] { return Manager().current == &g_stStateZirIdel; }, std::chrono::seconds(10));
    // The thread is stopped and joined before the ASSERT on idle. An ASSERT returns at once, and
    // destroying a std::thread that is still joinable ends the whole program.
    done.store(true);
    sampler.join();
    ASSERT_TRUE(idle) << "still " << StateName();
    EXPECT_EQ(written.load(), 0u);
    m = Manager();
    EXPECT_EQ(m.bandwidth, 0u);
    EXPECT_EQ(m.activeTimer, nullptr);
    // From Idle the machine starts again.
    EXPECT_EQ(FlowCtrlStart(8192), 0u);
    EXPECT_EQ(StateName(), "Zir_4M");
}

// ---- stop ----

TEST_F(ZirMachine, StopReturnsAnyRateStateToIdleAndClearsTheRecord)
{
    // By the start limits these rates enter 4M, 3M, 2M and 1M in turn, so stop is tried from each
    // level.
    for (int kbps : {8192, 4096, 3000, 2000}) {
        ASSERT_EQ(FlowCtrlInit(), 0u);
        ASSERT_EQ(FlowCtrlStart(kbps), 0u);
        uint32_t rate = 0;
        (void)FlowCtrlBandWidthCalc(kLost5, &rate);
        // Makes sure there is something to clear. One LOST_5 sample is recorded without moving the
        // level, so stop is still called in the level that was started.
        ASSERT_GT(Manager().sampleCount, 0u) << kbps;
        EXPECT_EQ(FlowCtrlStop(), 0u) << kbps;
        ZirFlowManager m = Manager();
        EXPECT_EQ(m.current, &g_stStateZirIdel) << kbps;
        EXPECT_EQ(m.bandwidth, 0u) << kbps;
        EXPECT_EQ(m.sampleCount, 0u) << kbps;
        // Slot 0 holds the newest sample. Zero is none of the loss events, since 2M has rows for
        // those and none for event 0.
        EXPECT_EQ(m.lostHistory[0], 0u) << kbps;
    }
    EXPECT_EQ(FlowCtrlStop(), 1u) << "Idle has no row for stop";
    EXPECT_EQ(StateName(), "Zir_Idel");
}

// ---- loss classes ----

TEST_F(ZirMachine, LossPercentagesMapToTheirClass)
{
    struct Case {
        int loss;
        uint32_t event;
    } cases[] = {
        {2, ZIR_E_SMEVENT_DIA_LOST_0},   {3, ZIR_E_SMEVENT_DIA_LOST_5},   {10, ZIR_E_SMEVENT_DIA_LOST_5},
        {11, ZIR_E_SMEVENT_DIA_LOST_10}, {25, ZIR_E_SMEVENT_DIA_LOST_10}, {26, ZIR_E_SMEVENT_DIA_LOST_25},
        {-1, ZIR_E_SMEVENT_DIA_LOST_0},  {0, ZIR_E_SMEVENT_DIA_LOST_0},   {INT_MIN, ZIR_E_SMEVENT_DIA_LOST_0},
        {100, ZIR_E_SMEVENT_DIA_LOST_25}, {INT_MAX, ZIR_E_SMEVENT_DIA_LOST_25},
    };
    // The table holds both edges of each class: 2 and 3, 10 and 11, 25 and 26. Negative losses
    // down to INT_MIN count as LOST_0, and values above 100 stay in LOST_25.
    for (const Case &c : cases) {
        // 1M records every first sample and stays.
        ASSERT_EQ(FlowCtrlInit(), 0u);
        ASSERT_EQ(FlowCtrlStart(2000), 0u);
        uint32_t rate = kUntouched;
        // A return of 1 means here that the level did not change, not that the sample was lost: it
        // is recorded, and no rate is written.
        EXPECT_EQ(FlowCtrlBandWidthCalc(c.loss, &rate), 1u) << c.loss;
        EXPECT_EQ(rate, kUntouched) << c.loss;
        ZirFlowManager m = Manager();
        EXPECT_EQ(m.lostHistory[0], c.event) << c.loss;
        EXPECT_EQ(m.sampleCount, 1u) << c.loss;
        EXPECT_EQ(m.current, &g_stStateZir1M) << c.loss;
    }
}

TEST_F(ZirMachine, NullArgumentsAreRefusedAndRecordNothing)
{
    ASSERT_EQ(FlowCtrlStart(8192), 0u);
    // LOST_25 would take 4M down at once, so an unchanged level and an empty record show that the
    // null output was refused before the sample was used.
    EXPECT_EQ(FlowCtrlBandWidthCalc(kLost25, nullptr), 1u);
    EXPECT_EQ(Manager().sampleCount, 0u);
    EXPECT_EQ(StateName(), "Zir_4M");

    // Stop is an event that 4M has a row for, so the refusals below come from the null argument
    // and not from a missing row.
    const uint32_t event = ZIR_E_SMEVENT_DIA_STOP;
    const ZirEsmState *slot = nullptr;
    EXPECT_EQ(ZirEsmStateProc(nullptr, &g_stStateZir4M, &slot, nullptr), 1u);
    EXPECT_EQ(ZirEsmStateProc(&event, nullptr, &slot, nullptr), 1u);
    EXPECT_EQ(ZirEsmStateProc(&event, &g_stStateZir4M, nullptr, nullptr), 1u);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(StateName(), "Zir_4M");
}

TEST_F(ZirMachine, AnEventWithoutARowIsIgnored)
{
    ASSERT_EQ(FlowCtrlStart(2500), 0u);  // 2M: no rows for start, enter or timer events
    const ZirFlowManager before = Manager();
    for (uint32_t event : {0u, 1u, 2u, 10u, 11u, 12u, 0xFFFFFFFFu}) {
        // The slot is a local copy of the state pointer, so a matching row would show as a change
        // here. The sample count after the loop covers the shared record.
        const ZirEsmState *slot = before.current;
        uint32_t rate = kUntouched;
        EXPECT_EQ(ZirEsmStateProc(&event, before.current, &slot, &rate), 1u) << event;
        EXPECT_EQ(slot, &g_stStateZir2M) << event;
        EXPECT_EQ(rate, kUntouched) << event;
    }
    EXPECT_EQ(Manager().sampleCount, before.sampleCount);
}

// ---- moves ----

struct Scenario {
    const char *name;
    // Start rate in kbps; it selects the level in which the first sample arrives.
    int start;
    std::vector<int> losses;
    const ZirEsmState *state;  // after the last sample
    u32 samples;               // recorded since the last clear
    // 0 when the last sample moved the level, 1 when it stayed. In these rows a rate is written
    // exactly when this is 0.
    u32 lastRet;
    uint32_t lastRate;         // what the last sample wrote (kUntouched: nothing)
};

TEST_F(ZirMachine, LossSamplesMoveTheLevelAsTheTablesSay)
{
    // The count needed to leave 3M upwards is 90 and includes samples kept from a move up. Coming
    // from 2M, 20 LOST_0 move up and keep 2, so 87 more give 89 and stay, and the 88th gives 90
    // and moves. After a LOST_25 in 4M the history is kept: 100 + 1 + 19 = 120 is well past 90,
    // but the LOST_25 is still the oldest of the newest 20 and blocks. One more LOST_0 pushes it
    // out.
    const std::vector<Scenario> scenarios = {
        {"4M: every LOST_0 is recorded and the level stays", 8192, Repeat(kLost0, 100), &g_stStateZir4M, 100, 1,
         kUntouched},
        {"4M: LOST_25 moves down at once, keeping the history", 8192, {kLost25}, &g_stStateZir3M, 1, 0,
         ZIR_BANDWIDTH_3M},
        {"4M: a first LOST_10 stays (one sample)", 8192, {kLost10}, &g_stStateZir4M, 1, 1, kUntouched},
        {"4M: LOST_10 with two samples moves down and clears", 8192, {kLost0, kLost10}, &g_stStateZir3M, 0, 0,
         ZIR_BANDWIDTH_3M},
        {"4M: LOST_5 with fewer than 20 samples stays", 8192, Repeat(kLost5, 3), &g_stStateZir4M, 3, 1, kUntouched},
        {"4M: one LOST_5 among 20 (mean 1.0) stays", 8192, Join({Repeat(kLost0, 19), {kLost5}}), &g_stStateZir4M,
         20, 1, kUntouched},
        {"4M: a second LOST_5 among 20 (mean 2.0) moves down", 8192, Join({Repeat(kLost0, 18), {kLost5, kLost5}}),
         &g_stStateZir3M, 0, 0, ZIR_BANDWIDTH_3M},
        {"3M: LOST_25 moves down at once", 4096, {kLost25}, &g_stStateZir2M, 1, 0, ZIR_BANDWIDTH_2M},
        {"3M: LOST_10 with two samples moves down", 4096, {kLost0, kLost10}, &g_stStateZir2M, 0, 0,
         ZIR_BANDWIDTH_2M},
        {"3M: a second LOST_5 among 20 moves down", 4096, Join({Repeat(kLost0, 18), {kLost5, kLost5}}),
         &g_stStateZir2M, 0, 0, ZIR_BANDWIDTH_2M},
        {"2M: a first LOST_25 stays, as LOST_10 does", 2500, {kLost25}, &g_stStateZir2M, 1, 1, kUntouched},
        {"2M: LOST_25 with two samples moves down", 2500, {kLost0, kLost25}, &g_stStateZir1M, 0, 0,
         ZIR_BANDWIDTH_1M},
        {"2M: LOST_10 with two samples moves down", 2500, {kLost0, kLost10}, &g_stStateZir1M, 0, 0,
         ZIR_BANDWIDTH_1M},
        {"2M: 19 LOST_0 stay", 2500, Repeat(kLost0, 19), &g_stStateZir2M, 19, 1, kUntouched},
        {"2M: the 20th LOST_0 moves up, keeping two", 2500, Repeat(kLost0, 20), &g_stStateZir3M, 2, 0,
         ZIR_BANDWIDTH_3M},
        {"1M never moves down", 2000, Join({Repeat(kLost25, 10), Repeat(kLost10, 10), Repeat(kLost5, 10)}),
         &g_stStateZir1M, 30, 1, kUntouched},
        {"1M: the 20th LOST_0 moves up", 2000, Repeat(kLost0, 20), &g_stStateZir2M, 2, 0, ZIR_BANDWIDTH_2M},
        {"1M: four LOST_5 among 20 (mean 4.0) still move up", 2000, Join({Repeat(kLost5, 4), Repeat(kLost0, 16)}),
         &g_stStateZir2M, 2, 0, ZIR_BANDWIDTH_2M},
        {"1M: five LOST_5 among 20 (mean 5.0) block", 2000, Join({Repeat(kLost5, 5), Repeat(kLost0, 15)}),
         &g_stStateZir1M, 20, 1, kUntouched},
        {"3M: 89 LOST_0 after the start stay", 4096, Repeat(kLost0, 89), &g_stStateZir3M, 89, 1, kUntouched},
        {"3M: the 90th LOST_0 moves up", 4096, Repeat(kLost0, 90), &g_stStateZir4M, 2, 0, ZIR_BANDWIDTH_4M},
        {"3M: one LOST_5 among the newest 20 (mean 1.0) still allows 4M", 4096,
         Join({Repeat(kLost0, 80), {kLost5}, Repeat(kLost0, 9)}), &g_stStateZir4M, 2, 0, ZIR_BANDWIDTH_4M},
        {"after a move down into 3M: 89 LOST_0 stay", 8192, Join({{kLost0, kLost10}, Repeat(kLost0, 89)}),
         &g_stStateZir3M, 89, 1, kUntouched},
        {"after a move down into 3M: the 90th LOST_0 moves up", 8192, Join({{kLost0, kLost10}, Repeat(kLost0, 90)}),
         &g_stStateZir4M, 2, 0, ZIR_BANDWIDTH_4M},
        {"after a move up into 3M: 87 LOST_0 stay", 2500, Join({Repeat(kLost0, 20), Repeat(kLost0, 87)}),
         &g_stStateZir3M, 89, 1, kUntouched},
        {"after a move up into 3M: the 88th LOST_0 moves up", 2500, Join({Repeat(kLost0, 20), Repeat(kLost0, 88)}),
         &g_stStateZir4M, 2, 0, ZIR_BANDWIDTH_4M},
        {"3M: a LOST_25 among the newest 20 (mean 3.0) blocks the move up", 8192,
         Join({Repeat(kLost0, 100), {kLost25}, Repeat(kLost0, 19)}), &g_stStateZir3M, 120, 1, kUntouched},
        {"3M: once the LOST_25 left the newest 20 the move up comes", 8192,
         Join({Repeat(kLost0, 100), {kLost25}, Repeat(kLost0, 20)}), &g_stStateZir4M, 2, 0, ZIR_BANDWIDTH_4M},
    };
    for (const Scenario &s : scenarios) {
        ASSERT_EQ(FlowCtrlInit(), 0u);
        ASSERT_EQ(FlowCtrlStart(s.start), 0u) << s.name;
        u32 ret = 0xFFu;
        uint32_t rate = kUntouched;
        for (int loss : s.losses) {
            // Reset for every sample, so that a rate written by an earlier move is not taken for
            // the output of the last one.
            rate = kUntouched;
            ret = FlowCtrlBandWidthCalc(loss, &rate);
        }
        ZirFlowManager m = Manager();
        EXPECT_EQ(m.current, s.state) << s.name << ": ended in " << StateName();
        EXPECT_EQ(m.sampleCount, s.samples) << s.name;
        EXPECT_EQ(ret, s.lastRet) << s.name;
        EXPECT_EQ(rate, s.lastRate) << s.name;
        // Moves change the state and the rate written, while this field keeps its start value,
        // even in rows that end in 1M.
        EXPECT_EQ(m.bandwidth, ZIR_BANDWIDTH_4M) << s.name;
    }
}

TEST_F(ZirMachine, HistoryKeepsTheNewestTwentyNewestFirst)
{
    ASSERT_EQ(FlowCtrlStart(2000), 0u);  // 1M keeps every sample of these
    // 25 samples go into a history of 20, so the five LOST_25 sent first must drop out. LOST_5 and
    // LOST_10 are left, and neither moves 1M down.
    std::vector<int> losses = Join({Repeat(kLost25, 5), Repeat(kLost10, 10), Repeat(kLost5, 10)});
    for (int loss : losses) {
        uint32_t rate = 0;
        (void)FlowCtrlBandWidthCalc(loss, &rate);
    }
    ZirFlowManager m = Manager();
    EXPECT_EQ(m.sampleCount, 25u) << "the count is not capped at 20";
    for (u32 i = 0; i < ZIR_LOST_HISTORY_LEN; ++i) {
        // Index 0 is the newest sample: slots 0 to 9 hold the ten LOST_5 sent last, slots 10 to 19
        // the ten LOST_10 before them.
        uint32_t want = i < 10 ? ZIR_E_SMEVENT_DIA_LOST_5 : ZIR_E_SMEVENT_DIA_LOST_10;
        EXPECT_EQ(m.lostHistory[i], want) << i;
    }
}

// ---- CRC-32 ----

TEST(CheckSumCrc32, MatchesTheStandardCrc)
{
    struct Case {
        // A std::string built with an explicit length can hold the zero byte in the middle of the
        // high-byte row, which a C string would end at.
        std::string data;
        // Passed as it stands and apart from the string's size, so a row can give a shorter, zero
        // or negative length.
        int len;
        u32 crc;
    } cases[] = {
        {"123456789", 9, 0xCBF43926u},
        {"a", 1, 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 43, 0x414FA339u},
        {"123456789", 4, 0x9BE3E0A3u},  // only the given length counts
        {std::string("\xff", 1), 1, 0xFF000000u},
        {std::string("\x80\xfe\x00\x7f", 4), 4, 0xB3FD5B50u},  // high bytes count as unsigned
        {"", 0, 0u},
        {"123456789", 0, 0u},
        {"123456789", -1, 0u},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CheckSumCrc32(c.data.data(), c.len), c.crc) << c.data << " / " << c.len;
    }
    // A null pointer gives 0 even with a positive length. Empty input gives 0 as well, so the
    // result alone does not tell a refused call from an empty one.
    EXPECT_EQ(CheckSumCrc32(nullptr, 4), 0u);
}

}  // namespace
