// The tick engine with only its own hooks, as a process that uses a few
// relative timers runs it: the tick thread sleeps through ticks in which no
// timer is due, and work queued while it sleeps still counts from the tick
// the clock has reached; a periodic timer held back by a stalled tick
// thread fires once afterwards. The thread's wakes are read from its
// voluntary context switches; a time-out is held against the monotonic clock
// only as a lower bound (a timer never fires early), and expiry times only
// against the end of a stall the test made itself.
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_timer.h"
#include "thread_wakes.h"
#include "timer_test_sink.h"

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
    static void SetUpTestSuite()
    {
        OsTimerRegDebugTrace(timer_test::CaptureText);
        ASSERT_EQ(0, OsStartTimerTask(nullptr, nullptr));
    }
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

constexpr i64 kTickNs = OS_TIMER_TICK_MS * 1000000LL;
constexpr i64 kStallNs = 150000000;

// Every expiry's monotonic time.
struct Stamps {
    std::mutex lock;
    std::vector<i64> at;

    std::vector<i64> Copy()
    {
        std::lock_guard<std::mutex> hold(lock);
        return at;
    }
};

void StampEach(void *arg)
{
    auto *s = static_cast<Stamps *>(arg);
    i64 now = MonoNs();
    std::lock_guard<std::mutex> hold(s->lock);
    s->at.push_back(now);
}

// Holds the tick thread from the tick its callback runs on to half a
// millisecond past the tick 150 ms later, so the stall ends well before
// the tick after it; the tick grid's offset comes from expiry times.
struct Staller {
    i64 gridNs = 0; // a tick of the grid, modulo kTickNs
    std::mutex lock;
    std::vector<i64> ends;

    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return ends.size();
    }
};

void StallTheTickThread(void *arg)
{
    auto *s = static_cast<Staller *>(arg);
    const i64 begin = MonoNs();
    const i64 tick = begin - ((begin - s->gridNs) % kTickNs + kTickNs) % kTickNs;
    const i64 until = tick + kStallNs + kTickNs / 20;
    timespec deadline{static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    const i64 end = MonoNs();
    std::lock_guard<std::mutex> hold(s->lock);
    s->ends.push_back(end);
}

// The offset of the tick grid from expiry times: ticks lie on whole
// milliseconds of the run time, an expiry comes on its tick or after it, and
// most come within a millisecond or so (the late ones of a loaded machine
// spread out). The offset is the tick's millisecond or, at worst, the next.
i64 GridOffset(const std::vector<i64> &at)
{
    constexpr i64 kMs = 1000000;
    int bins[OS_TIMER_TICK_MS] = {};
    for (i64 t : at) {
        bins[t % kTickNs / kMs]++;
    }
    const i64 mode = (std::max_element(std::begin(bins), std::end(bins)) - std::begin(bins)) * kMs;
    i64 past = kTickNs;
    for (i64 t : at) {
        const i64 d = ((t - mode) % kTickNs + kTickNs) % kTickNs;
        if (d < 2 * kMs) {
            past = std::min(past, d);
        }
    }
    return (mode + past / kMs * kMs) % kTickNs;
}

// The "fell behind" lines of the timer made on line of stall.c: the periods
// each one missed, and the total the latest one gives.
struct Behind {
    std::vector<u32> missed;
    u32 inAll = 0;
};

Behind BehindOf(u32 line)
{
    const std::string mark = "timer[stall.c:" + std::to_string(line) + "] fell behind: ";
    Behind b;
    for (const std::string &text : timer_test::Texts()) {
        size_t at = text.find(mark);
        if (at == std::string::npos) {
            continue;
        }
        b.missed.push_back(static_cast<u32>(std::strtoul(text.c_str() + at + mark.size(), nullptr, 10)));
        size_t total = text.find(", ", at);
        if (total != std::string::npos) {
            b.inAll = static_cast<u32>(std::strtoul(text.c_str() + total + 2, nullptr, 10));
        }
    }
    return b;
}

// A periodic 10 ms timer whose tick thread another timer's callback stalls
// for 150 ms, twice. After each stall the timer fires once for the periods
// it missed, then on its period again: at most one expiry within 3 ms of a
// stall's end. The missed periods are counted and never come back.
TEST_F(TickSleep, APeriodicTimerHeldByAStalledTickThreadFiresOnceAfterIt)
{
    constexpr u32 kLine = 9101;
    Stamps stamps;
    OsRelTimer ten = OsCreateRelTimerM(StampEach, OS_REL_TIMER_PERIODIC, kLine, "stall.c");
    ASSERT_NE(nullptr, ten);
    ASSERT_EQ(0u, OsStartRelTimer(ten, 10, &stamps));
    ASSERT_TRUE(WaitFor([&] { return stamps.Copy().size() >= 50; }, kLong));

    Staller staller;
    staller.gridNs = GridOffset(stamps.Copy());
    OsRelTimer stall = OsCreateRelTimerM(StallTheTickThread, OS_REL_TIMER_ONESHOT, __LINE__, "stall.c");
    ASSERT_NE(nullptr, stall);
    OsRelTimer fence = OsCreateRelTimerM(StampEach, OS_REL_TIMER_ONESHOT, __LINE__, "stall.c");
    ASSERT_NE(nullptr, fence);
    for (size_t n = 1; n <= 2; n++) {
        ASSERT_EQ(0u, OsStartRelTimer(stall, 0, &staller));
        ASSERT_TRUE(WaitFor([&] { return staller.Count() == n; }, kLong));
        const size_t after = stamps.Copy().size() + 20;
        ASSERT_TRUE(WaitFor([&] { return stamps.Copy().size() >= after; }, kLong)) << "it fires on after a stall";
    }
    EXPECT_EQ(0u, OsFreeRelTimer(ten));
    EXPECT_EQ(0u, OsFreeRelTimer(stall));
    // Once a stop queued after the frees is done, no callback runs on stamps.
    std::atomic<bool> drained{false};
    auto done = [](void *d) { static_cast<std::atomic<bool> *>(d)->store(true); };
    ASSERT_EQ(0u, OsStopRelTimerSafe(fence, done, &drained));
    ASSERT_TRUE(WaitFor([&] { return drained.load(); }, kLong));
    EXPECT_EQ(0u, OsFreeRelTimer(fence));

    const std::vector<i64> at = stamps.Copy();
    std::vector<i64> ends;
    {
        std::lock_guard<std::mutex> hold(staller.lock);
        ends = staller.ends;
    }
    // The count stops short of the next tick of the grid (the offset may be
    // a millisecond late): where a loaded machine let a stall overrun to
    // just before a tick, that tick's own expiry belongs to a new period.
    for (i64 end : ends) {
        const i64 nextTick = end + kTickNs - ((end - staller.gridNs) % kTickNs + kTickNs) % kTickNs;
        const i64 until = std::min(end + 3000000, nextTick - 1000000);
        std::string near;
        for (i64 t : at) {
            if (t > end - 3 * kTickNs && t < end + 3 * kTickNs) {
                near += std::to_string((t - end) / 1000) + " us ";
            }
        }
        const auto soon = std::count_if(at.begin(), at.end(), [&](i64 t) { return t >= end && t < until; });
        EXPECT_LE(soon, 1) << "expiries within 3 ms of a stall's end; near it: " << near << "(the next tick "
                           << (nextTick - end) / 1000 << " us after it)";
    }
    // Up to the first expiry after the last stall, every period of the grid
    // either fired once or is counted as missed by the line of that expiry.
    const Behind behind = BehindOf(kLine);
    EXPECT_GE(std::count_if(behind.missed.begin(), behind.missed.end(), [](u32 m) { return m >= 13; }), 2)
        << "each stall's periods are counted as missed";
    const auto last = std::find_if(at.begin(), at.end(), [&](i64 t) { return t >= ends.back(); });
    ASSERT_NE(at.end(), last);
    const i64 periods = (*last - at.front() + kTickNs / 2) / kTickNs;
    const i64 fired = last - at.begin();
    EXPECT_NEAR(static_cast<double>(periods), static_cast<double>(fired + behind.inAll), 1.0)
        << fired << " expiries and " << behind.inAll << " missed periods in " << periods << " periods";
}

}  // namespace
