// The tick engine with only its own hooks, as a process that uses a few
// relative timers runs it: the tick thread sleeps through ticks in which no
// timer is due, and work queued while it sleeps still counts from the tick
// the clock has reached. The thread's wakes are read from its voluntary
// context switches; a time-out is held against the monotonic clock only as
// a lower bound (a timer never fires early).
#include <gtest/gtest.h>

#include <dirent.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "nuvi_testing.h"
#include "os_timer.h"
#include "thread_wakes.h"

namespace {

using nuvi::testing::WaitFor;

constexpr auto kLong = std::chrono::seconds(40);

i64 MonoNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<i64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}


struct Fired {
    std::atomic<int> count{0};
    std::atomic<i64> atNs{0};
};

void Stamp(void *arg)
{
    auto *f = static_cast<Fired *>(arg);
    f->atNs = MonoNs();
    f->count++;
}

class TickSleep : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0, OsStartTimerTask(nullptr, nullptr)); }
};

// A periodic 500 ms timer: the tick thread wakes about once per expiry (and
// once a second for the absolute timers), not on each of the 50 ticks.
TEST_F(TickSleep, TheTickThreadSleepsThroughTicksWithNothingDue)
{
    Fired f;
    OsRelTimer t = OsCreateRelTimerM(Stamp, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
    ASSERT_NE(nullptr, t);
    ASSERT_EQ(0u, OsStartRelTimer(t, 500, &f));
    ASSERT_TRUE(WaitFor([&] { return f.count.load() >= 1; }, kLong));
    const long before = WakesOf("OS_TIMER_TASK");
    ASSERT_GE(before, 0);
    ASSERT_TRUE(WaitFor([&] { return f.count.load() >= 3; }, kLong));
    const long wakes = WakesOf("OS_TIMER_TASK") - before;
    EXPECT_LE(wakes, 12) << "the tick thread woke " << wakes << " times for two expiries";
    EXPECT_EQ(0u, OsFreeRelTimer(t));
}

// A timer started while the thread sleeps far ahead wakes it and fires its
// whole time-out after the start, not counted from the last tick run.
TEST_F(TickSleep, ATimerStartedWhileTheThreadSleepsFiresItsTimeOutLater)
{
    const u32 timeouts[] = {300, 30};
    for (u32 timeoutMs : timeouts) {
        SCOPED_TRACE(timeoutMs);
        Fired slow;
        OsRelTimer s = OsCreateRelTimerM(Stamp, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
        ASSERT_NE(nullptr, s);
        ASSERT_EQ(0u, OsStartRelTimer(s, 1000, &slow));
        ASSERT_TRUE(WaitFor([&] { return slow.count.load() >= 1; }, kLong));
        // Time for the thread to sleep into (not a wait for an event).
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Fired f;
        OsRelTimer t = OsCreateRelTimerM(Stamp, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
        ASSERT_NE(nullptr, t);
        const i64 started = MonoNs();
        ASSERT_EQ(0u, OsStartRelTimer(t, timeoutMs, &f));
        ASSERT_TRUE(WaitFor([&] { return f.count.load() == 1; }, kLong));
        EXPECT_GE(f.atNs.load() - started, static_cast<i64>(timeoutMs - 10) * 1000000);
        EXPECT_EQ(0u, OsFreeRelTimer(t));
        EXPECT_EQ(0u, OsFreeRelTimer(s));
    }
}

}  // namespace
