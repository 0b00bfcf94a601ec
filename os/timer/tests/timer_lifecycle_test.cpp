// Start, stop and first-use rules of both engines. Each case runs in a child
// forked from this untouched parent, so it meets the engines fresh.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "nuvi_testing.h"
#include "os_timer.h"
#include "timer_test_sink.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using timer_test::CountTexts;
using timer_test::SawText;

// Serves both as a timer's expiry callback and as the completion callback of a safe stop. arg must
// point to a std::atomic<int> that outlives every call, since the tick thread makes them.
void Count(void *arg)
{
    static_cast<std::atomic<int> *>(arg)->fetch_add(1);
}

void Record(OsTmrInfo *info)
{
    // The counter's address travels as two 32-bit words, high half first: 0x7f1200001040 arrives
    // as para[0] = 0x7f12 and para[1] = 0x1040. The cast comes before the shift because a u32
    // can't be shifted by 32.
    reinterpret_cast<std::atomic<int> *>(static_cast<uintptr_t>(info->para[0]) << 32 | info->para[1])->fetch_add(1);
}

// A manager timer whose callback counts into counter.
void *CountingTimer(std::atomic<int> *counter, u32 interval, u32 type)
{
    OsTmrInfo info{};
    uintptr_t at = reinterpret_cast<uintptr_t>(counter);
    info.para[0] = static_cast<u32>(at >> 32);
    info.para[1] = static_cast<u32>(at);
    info.paraNum = 2;
    info.interval10Ms = interval;
    info.tmrType = type;
    info.callback = Record;
    void *handle = nullptr;
    // A refused create comes back as nullptr, which the uninitialised-manager cases below rely on.
    return OsTmrCreate(&info, &handle) == 0 ? handle : nullptr;
}

TEST(TickEngineLifecycle, StopWithoutARunningEngineFails)
{
    // The child inherits an engine that was never started, so the stop returns before it has a
    // thread to join.
    ExpectChildPasses([] { EXPECT_EQ(-1, OsStopTimerTask()); });
}

TEST(TickEngineLifecycle, StopRunsPendingWorkAndTheEngineStartsAgain)
{
    ExpectChildPasses([] {
        OsTimerRegDebugTrace(timer_test::CaptureText);
        pthread_t thread{};
        ASSERT_EQ(0, OsStartTimerTask(&thread, nullptr));
        EXPECT_NE(pthread_t{}, thread);
        OsRelTimer h = OsCreateRelTimerM(Count, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
        ASSERT_NE(nullptr, h);
        std::atomic<int> fired{0}, done{0};
        // 100 seconds is far beyond the test's length, so this timer adds nothing to fired and the
        // later wait for exactly 1 sees only the expiry of again.
        ASSERT_EQ(0u, OsStartRelTimer(h, 100000, &fired));
        // The safe stop only queues work. If the tick thread hasn't run it when the quit flag is
        // set, it does so before tearing down the tables, and the stop joins that thread, so done
        // is read below without waiting.
        ASSERT_EQ(0u, OsStopRelTimerSafe(h, Count, &done));
        EXPECT_EQ(0, OsStopTimerTask());
        EXPECT_EQ(1, done.load()) << "pending work runs before the thread ends";
        EXPECT_EQ(-1, OsStopTimerTask());
        EXPECT_EQ(22u, OsStartRelTimer(h, 10, &fired)) << "handles die with the engine";

        OsRelTimer again = OsCreateRelTimerM(Count, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
        ASSERT_NE(nullptr, again) << "a create starts the engine again";
        ASSERT_EQ(0u, OsStartRelTimer(again, 10, &fired));
        EXPECT_TRUE(WaitFor([&] { return fired.load() == 1; }));
        // The text is written only when a thread is really started: once for the explicit start,
        // once for the create after the stop.
        EXPECT_EQ(2u, CountTexts("Timer initialize success.\n"));
        EXPECT_EQ(0, OsStopTimerTask());
    });
}

TEST(TickEngineLifecycle, TableSizesApplyAtTheNextStart)
{
    ExpectChildPasses([] {
        OsTimerRegDebugTrace(timer_test::CaptureText);
        // Both limits are set before the first create, because that create starts the engine and
        // the tables are sized then.
        OsTmrSetMaxReltmNum(3);
        OsTmrSetMaxAbstmNum(1);
        std::vector<OsRelTimer> made;
        for (int i = 0; i < 3; i++) {
            made.push_back(OsCreateRelTimerM(Count, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__));
            ASSERT_NE(nullptr, made.back());
        }
        OsTmrSetMaxReltmNum(10);  // no effect while running
        EXPECT_EQ(nullptr, OsCreateRelTimerM(Count, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__));
        EXPECT_TRUE(SawText("timer full, g_reltmNum: 3"));
        std::atomic<int> fired{0};
        // The simple start needs an entry of the same relative table, so it fails while the three
        // timers above fill it.
        EXPECT_NE(0u, OsStartRelTimerSimple(10, Count, &fired));
        EXPECT_TRUE(SawText("MallocReltimerIndex error"));

        // The absolute table has its own limit of 1: the full relative table doesn't block the
        // first create, and the second finds no room.
        OsAbsTimer a = OsCreateAbsTimerM(Count, OS_ABS_TIMER_EVERY, __LINE__, __FILE__);
        EXPECT_NE(nullptr, a);
        EXPECT_EQ(nullptr, OsCreateAbsTimerM(Count, OS_ABS_TIMER_EVERY, __LINE__, __FILE__));

        ASSERT_EQ(0, OsStopTimerTask());
        OsTmrSetMaxReltmNum(10);
        // The first create restarts the engine with 10 entries. The three old timers were never
        // freed but take none of them, as the stop tore their table down.
        for (int i = 0; i < 10; i++) {
            EXPECT_NE(nullptr, OsCreateRelTimerM(Count, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__)) << i;
        }
        EXPECT_EQ(nullptr, OsCreateRelTimerM(Count, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__));
        EXPECT_EQ(0, OsStopTimerTask());
    });
}

TEST(ManagerLifecycle, NothingWorksBeforeInit)
{
    ExpectChildPasses([] {
        OsTimerRegDebugTrace(timer_test::CaptureText);
        std::atomic<int> calls{0};
        EXPECT_EQ(nullptr, CountingTimer(&calls, 1, OS_TMR_PERIODIC));
        EXPECT_TRUE(SawText("<ERROR> Timer Manager is not initialized"));
        // The address of a local is no timer handle, yet the delete is expected to report 0.
        int local = 0;
        EXPECT_EQ(0, OsTmrDelete(&local));
        char text[4096];
        EXPECT_EQ(0, OsNewTimeGetInfo(text, sizeof(text)));
    });
}

TEST(ManagerLifecycle, PeriodComesFromTheFirstInit)
{
    struct Case {
        u32 seconds, micros;
        const char *logged;
    };
    // Seconds and microseconds add up to the period, so 20000 us gives 20 ms. Zero and 500 us,
    // which is below a millisecond, both give 10 ms.
    const Case cases[] = {
        {0, 0, "g_realTmrPeriodMs:10\n"},
        {0, 500, "g_realTmrPeriodMs:10\n"},
        {1, 0, "g_realTmrPeriodMs:1000\n"},
        {0, 20000, "g_realTmrPeriodMs:20\n"},
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&] {
            OsTimerRegDebugTrace(timer_test::CaptureText);
            ASSERT_EQ(0, OsTmrManagerInit(c.seconds, c.micros, 0));
            // The second call also returns 0 but must change nothing: a single success text,
            // carrying the first call's period, shows that.
            ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
            EXPECT_EQ(1u, CountTexts("PLOV_TmrManagerInit success")) << c.logged;
            EXPECT_TRUE(SawText(std::string("PLOV_TmrManagerInit success, ") + c.logged)) << c.logged;
        });
    }
}

TEST(ManagerLifecycle, InvalidPriorityLeavesTheManagerUninitialised)
{
    ExpectChildPasses([] {
        OsTimerRegDebugTrace(timer_test::CaptureText);
        // The init returns 0 even for a priority it can't use; the failure shows in the create
        // that follows and in the logged errors.
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 100));
        std::atomic<int> calls{0};
        EXPECT_EQ(nullptr, CountingTimer(&calls, 1, OS_TMR_PERIODIC));
        EXPECT_TRUE(SawText("<ERROR> prameter ulThreadPriority is invalid\n"));
        EXPECT_TRUE(SawText("<ERROR> SetTmrThreadPriority\n"));
        EXPECT_EQ(nullptr, CountingTimer(&calls, 1, OS_TMR_PERIODIC));
        EXPECT_TRUE(SawText("Timer Manager is not initialized"));

        // A new initialisation keeps the one consumer and works.
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        void *h = CountingTimer(&calls, 1, OS_TMR_PERIODIC);
        ASSERT_NE(nullptr, h);
        EXPECT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
        // The sink has kept texts since the child began, so a count of 1 covers both
        // initialisations.
        EXPECT_EQ(1u, CountTexts("Consumer Thread in"));
        EXPECT_EQ(0, OsTmrDelete(h));
    });
}

TEST(ManagerLifecycle, ValidPriorityRuns)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 10));
        std::atomic<int> calls{0};
        void *h = CountingTimer(&calls, 1, OS_TMR_PERIODIC);
        ASSERT_NE(nullptr, h);
        EXPECT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
        // The callback holds the address of calls, so the timer is deleted before calls goes out
        // of scope.
        EXPECT_EQ(0, OsTmrDelete(h));
    });
}

}  // namespace
