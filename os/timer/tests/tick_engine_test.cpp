// The tick engine in one process: relative and absolute timers, groups,
// tick hooks, tasklet lists and the debug output. Tick counts are read from
// a tick hook of the test's own, never from the wall clock: the hook counts
// the ticks the engine delivers and starts timers on the tick thread, so a
// timer's expiry can be placed on an exact tick. Only a periodic timer's
// count of expiries is held against the monotonic clock, as a rate.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_mem.h"
#include "os_timer.h"
#include "os_timer_scale.h"
#include "period_check.h"
#include "timer_test_sink.h"

namespace {

using nuvi::testing::WaitFor;
using timer_test::SawText;

constexpr auto kLong = std::chrono::seconds(40);

// ---- Tick counting and starting on the tick thread ----

std::atomic<u32> g_ticks{0};     // ticks delivered so far, this round's included
std::atomic<u32> g_lastRound{0}; // ticks of the current round
std::atomic<u32> g_maxRound{0};   // ticks of the longest round so far

i64 MonoNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<i64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Set when a probe is destroyed while its callback still runs on it.
std::atomic<bool> g_probeFreedInUse{false};

struct Probe {
    ~Probe()
    {
        if (inCallback) {
            g_probeFreedInUse = true;
        }
    }

    OsRelTimer handle = nullptr;
    u32 timeoutMs = 0;
    std::atomic<int> fires{0};
    std::atomic<u32> startTick{0};
    std::atomic<u32> fireTick{0};  // g_ticks at the first expiry
    std::atomic<u32> fireRound{0}; // ticks of that round
    std::atomic<u32> lastTick{0};  // g_ticks at the latest expiry
    std::atomic<u32> lastRound{0}; // ticks of that round
    std::atomic<bool> freeSelf{false};
    std::atomic<int> sleepMs{0};
    std::atomic<int> sleepOnceMs{0}; // the next expiry alone sleeps this long
    std::atomic<bool> sleptOnce{false};
    std::atomic<bool> inCallback{false};

    std::atomic<u32> roundMark{0};     // g_ticks of the latest round with an expiry
    std::atomic<u32> roundFires{0};    // expiries in that round
    std::atomic<u32> maxRoundFires{0}; // expiries in the round that held the most of them

    // The monotonic time of every expiry.
    std::mutex timeLock;
    std::vector<int64_t> times;
};

std::vector<int64_t> TimesOf(Probe &p)
{
    std::lock_guard<std::mutex> hold(p.timeLock);
    return p.times;
}

struct PendingStart {
    Probe *probe;
    u32 timeoutMs;
};
std::mutex g_pendingLock;
std::vector<PendingStart> g_pending;
std::atomic<bool> g_havePending{false};

// Applies the pending starts on the current round's tick.
void ApplyStarts(void *)
{
    std::lock_guard<std::mutex> hold(g_pendingLock);
    const u32 now = g_ticks.load();
    for (const PendingStart &start : g_pending) {
        start.probe->startTick = now;
        EXPECT_EQ(0u, OsStartRelTimer(start.probe->handle, start.timeoutMs, start.probe));
    }
    g_pending.clear();
    g_havePending = false;
}

// The starts go through a tasklet list of the test's own, which holds them,
// as the timers' own, while the thread runs ticks it slept through: they
// run on the tick due now, the one the timers apply a start on.
TskletList g_startList;
bool g_startQueued = false;  // tick thread only

// The newest hook, so it runs first in each round: a start it queues is
// applied by the relative timers in the same round, on its single tick.
void TestHook(u32 ticks)
{
    g_ticks.fetch_add(ticks);
    g_lastRound = ticks;
    if (ticks > g_maxRound) {
        g_maxRound = ticks;
    }
    if (ticks == 1 && g_havePending && !g_startQueued) {
        EXPECT_EQ(0u, TskletInvokelater(&g_startList, [](void *arg) {
            g_startQueued = false;
            ApplyStarts(arg);
        }, nullptr));
        g_startQueued = true;
    }
    (void)TskletInvokeall(&g_startList);
}

void ProbeFired(void *arg)
{
    auto *p = static_cast<Probe *>(arg);
    p->inCallback = true;
    {
        i64 now = MonoNs();
        std::lock_guard<std::mutex> hold(p->timeLock);
        p->times.push_back(now);
    }
    u32 tick = g_ticks.load();
    u32 round = g_lastRound.load();
    if (p->fires.load() == 0) {
        p->fireTick = tick;
        p->fireRound = round;
    }
    p->lastTick = tick;
    p->lastRound = round;
    if (p->roundMark.exchange(tick) == tick) {
        p->roundFires++;
    } else {
        p->roundFires = 1;
    }
    if (p->roundFires > p->maxRoundFires) {
        p->maxRoundFires = p->roundFires.load();
    }
    p->fires++;
    if (p->sleepMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(p->sleepMs.load()));
    }
    if (int once = p->sleepOnceMs.exchange(0); once > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(once));
        p->sleptOnce = true;
    }
    if (p->freeSelf) {
        EXPECT_EQ(0u, OsFreeRelTimer(p->handle));
    }
    p->inCallback = false;  // the last touch of the probe
}

// Queues the starts on the same single-tick round, in order, and waits until they ran.
void StartOnTickWith(const std::vector<PendingStart> &starts)
{
    {
        std::lock_guard<std::mutex> hold(g_pendingLock);
        g_pending = starts;
        g_havePending = true;
    }
    ASSERT_TRUE(WaitFor([] { return !g_havePending.load(); }));
}

void StartOnTick(const std::vector<Probe *> &probes)
{
    std::vector<PendingStart> starts;
    for (Probe *p : probes) {
        starts.push_back({p, p->timeoutMs});
    }
    StartOnTickWith(starts);
}

void WaitTicks(u32 n)
{
    u32 target = g_ticks.load() + n;
    ASSERT_TRUE(WaitFor([&] { return g_ticks.load() >= target; }, kLong));
}

u32 ExpectedTicks(u32 timeoutMs)
{
    u32 k = (timeoutMs + 5) / 10;
    return k == 0 ? 1 : k;
}

// The due tick is one of the ticks of the round in which the callback ran.
void ExpectOnTick(u32 roundEnd, u32 roundTicks, u32 due, u32 timeoutMs)
{
    u32 first = roundEnd - roundTicks + 1;
    EXPECT_LE(first, due) << "timeout " << timeoutMs << " fired late";
    EXPECT_GE(roundEnd, due) << "timeout " << timeoutMs << " fired early";
}

// The first expiry happened on the tick startTick + k.
void ExpectFiredAfter(const Probe &p, u32 k)
{
    ExpectOnTick(p.fireTick.load(), p.fireRound.load(), p.startTick.load() + k, p.timeoutMs);
}

// Returns once the tick thread has run everything queued before the call:
// a callback that ran then has returned, and timers freed before are out of
// the wheel, so nothing calls them again.
void DrainTickThread()
{
    static std::atomic<int> passes{0};
    int want = passes.load() + 1;
    OsRelTimer fence = OsCreateRelTimerM(ProbeFired, OS_REL_TIMER_ONESHOT, __LINE__, "fence.c");
    ASSERT_NE(nullptr, fence);
    ASSERT_EQ(0u, OsStopRelTimerSafe(fence, [](void *) { passes++; }, nullptr));
    EXPECT_EQ(0u, OsFreeRelTimer(fence));
    ASSERT_TRUE(WaitFor([&] { return passes.load() >= want; }, kLong));
}

// The same for the absolute timers, whose work runs about once a second.
void DrainAbsoluteTimers()
{
    static std::atomic<int> passes{0};
    int want = passes.load() + 1;
    OsAbsTimer fence = OsCreateAbsTimerM(ProbeFired, OS_ABS_TIMER_STOP, __LINE__, "fence.c");
    ASSERT_NE(nullptr, fence);
    ASSERT_EQ(0u, OsStopAbsTimerSafe(fence, [](void *) { passes++; }, nullptr));
    EXPECT_EQ(0u, OsFreeAbsTimer(fence));
    ASSERT_TRUE(WaitFor([&] { return passes.load() >= want; }, kLong));
}

// The periods the timer created on line of probe.c missed in all, as its
// latest "fell behind" line gives them; 0 when there is none.
u32 MissedInAll(u32 line)
{
    const std::string mark = "timer[probe.c:" + std::to_string(line) + "] fell behind: ";
    u32 missed = 0;
    for (const std::string &text : timer_test::Texts()) {
        size_t at = text.find(mark);
        if (at == std::string::npos) {
            continue;
        }
        size_t total = text.find(", ", at);
        if (total != std::string::npos) {
            missed = static_cast<u32>(std::strtoul(text.c_str() + total + 2, nullptr, 10));
        }
    }
    return missed;
}

class TickEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OsTimerRegDebugTrace(timer_test::CaptureText);
        ASSERT_EQ(0, OsStartTimerTask(nullptr, nullptr));
        ASSERT_EQ(0u, TskletInit(&g_startList));
        ASSERT_EQ(0u, PetimerRegisterTickhook(TestHook, 1));
    }

    void TearDown() override
    {
        for (auto &p : probes_) {
            if (p->handle != nullptr) {
                (void)OsFreeRelTimer(p->handle);
            }
        }
        // A callback may still run on a probe until the tick thread is past it.
        DrainTickThread();
        probes_.clear();
        EXPECT_FALSE(g_probeFreedInUse.exchange(false)) << "a probe was freed while its callback ran";
    }

    Probe *NewProbe(u32 mode, u32 timeoutMs, u32 line = __LINE__)
    {
        probes_.push_back(std::make_unique<Probe>());
        Probe *p = probes_.back().get();
        p->timeoutMs = timeoutMs;
        p->handle = OsCreateRelTimerM(ProbeFired, mode, line, "probe.c");
        EXPECT_NE(nullptr, p->handle);
        return p;
    }

    std::vector<std::unique_ptr<Probe>> probes_;
};

TEST_F(TickEngine, StartWritesTheInitialisationNotice)
{
    EXPECT_TRUE(SawText("Timer initialize success.\n"));
    pthread_t again;
    EXPECT_EQ(0, OsStartTimerTask(&again, nullptr)) << "a running engine is left as it is";
}

// Time-outs round to the nearest tick, at least one, across one revolution
// of the wheel (1024 ticks) and beyond.
TEST_F(TickEngine, OneShotFiresOnTheRoundedTick)
{
    const u32 timeouts[] = {0, 5, 14, 15, 24, 25, 100, 10230, 10240, 10250, 20000};
    std::vector<Probe *> batch;
    for (u32 t : timeouts) {
        batch.push_back(NewProbe(OS_REL_TIMER_ONESHOT, t));
    }
    StartOnTick(batch);
    for (Probe *p : batch) {
        ASSERT_TRUE(WaitFor([&] { return p->fires.load() >= 1; }, kLong)) << "timeout " << p->timeoutMs;
        ExpectFiredAfter(*p, ExpectedTicks(p->timeoutMs));
    }
    WaitTicks(5);
    for (Probe *p : batch) {
        EXPECT_EQ(1, p->fires.load()) << "a one-shot fires once: " << p->timeoutMs;
    }
}

TEST_F(TickEngine, CreateRefusesBadModeAndNullCallback)
{
    errno = 0;
    EXPECT_EQ(nullptr, OsCreateRelTimerM(ProbeFired, 3, __LINE__, __FILE__));
    EXPECT_EQ(EINVAL, errno);
    timer_test::ClearTexts();
    EXPECT_EQ(nullptr, OsCreateRelTimerM(nullptr, 0, __LINE__, __FILE__));
    EXPECT_TRUE(SawText("timeout null"));
}

TEST_F(TickEngine, CreateStopsAtTwoThousandTimers)
{
    std::vector<OsRelTimer> made;
    for (int i = 0; i < OS_TIMER_MAX_NUM; i++) {
        OsRelTimer h = OsCreateRelTimerM(ProbeFired, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
        ASSERT_NE(nullptr, h) << "timer " << i + 1;
        made.push_back(h);
    }
    timer_test::ClearTexts();
    EXPECT_EQ(nullptr, OsCreateRelTimerM(ProbeFired, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__));
    EXPECT_TRUE(SawText("timer full, g_reltmNum: 2000"));
    for (OsRelTimer h : made) {
        EXPECT_EQ(0u, OsFreeRelTimer(h));
    }
    OsRelTimer again = OsCreateRelTimerM(ProbeFired, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
    EXPECT_NE(nullptr, again) << "freeing gives the count back at once";
    EXPECT_EQ(0u, OsFreeRelTimer(again));
}

TEST_F(TickEngine, RestartReplacesTheSchedule)
{
    Probe *p = NewProbe(OS_REL_TIMER_ONESHOT, 300);
    StartOnTickWith({{p, 50}, {p, 300}});
    ASSERT_TRUE(WaitFor([&] { return p->fires.load() >= 1; }, kLong));
    ExpectFiredAfter(*p, 30);
    WaitTicks(10);
    EXPECT_EQ(1, p->fires.load());
}

TEST_F(TickEngine, PeriodicTimerRepeatsUntilStopped)
{
    Probe *p = NewProbe(OS_REL_TIMER_PERIODIC, 20);
    StartOnTick({p});
    ASSERT_TRUE(WaitFor([&] { return p->fires.load() >= 3; }, kLong));
    ExpectFiredAfter(*p, 2);

    std::atomic<int> done{0};
    void *argOut = nullptr;
    ASSERT_EQ(0u, OsStopRelTimerSafeEx(p->handle, [](void *d) { static_cast<std::atomic<int> *>(d)->fetch_add(1); },
                                       &done, &argOut));
    EXPECT_EQ(p, argOut) << "the current argument comes back at once";
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }));
    int stoppedAt = p->fires.load();
    WaitTicks(10);
    EXPECT_EQ(stoppedAt, p->fires.load()) << "no expiry after the stop";

    // A stopped timer stays allocated and can run again.
    EXPECT_EQ(0u, OsStartRelTimer(p->handle, 0, p));
    ASSERT_TRUE(WaitFor([&] { return p->fires.load() > stoppedAt; }));
}

// A periodic timer is re-armed from the tick it was due on, so its period is
// its time-out, not the time-out and the tick the re-arming took.
TEST_F(TickEngine, PeriodicTimerKeepsItsPeriodOnTheMonotonicClock)
{
    constexpr i64 kSpan = 3000000000;  // 3 s
    const u32 periods[] = {10, 20, 50};
    std::vector<Probe *> batch;
    for (u32 period : periods) {
        batch.push_back(NewProbe(OS_REL_TIMER_PERIODIC, period));
    }
    StartOnTick(batch);
    for (Probe *p : batch) {
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<int64_t> t = TimesOf(*p);
                return !t.empty() && t.back() - t.front() >= kSpan;
            },
            kLong))
            << p->timeoutMs;
    }
    for (Probe *p : batch) {
        ExpectKeepsPeriod(TimesOf(*p), p->timeoutMs, 3.0);
    }
}

// Beyond one revolution of the wheel the next expiry is due one period after
// the last, also when the period is a whole number of revolutions.
TEST_F(TickEngine, PeriodicTimerBeyondOneRevolutionKeepsItsTick)
{
    const u32 timeouts[] = {10240, 10250};
    std::vector<Probe *> batch;
    for (u32 t : timeouts) {
        batch.push_back(NewProbe(OS_REL_TIMER_PERIODIC, t));
    }
    StartOnTick(batch);
    for (Probe *p : batch) {
        ASSERT_TRUE(WaitFor([&] { return p->fires.load() >= 2; }, std::chrono::seconds(60))) << p->timeoutMs;
        u32 k = ExpectedTicks(p->timeoutMs);
        ExpectFiredAfter(*p, k);
        ExpectOnTick(p->lastTick.load(), p->lastRound.load(), p->startTick.load() + 2 * k, p->timeoutMs);
    }
}

// Under a time scale a time-out lasts its milliseconds divided by the scale,
// rounded, a period too; bad scales are refused and real time comes back.
TEST_F(TickEngine, TimeScaleShortensTimeoutsAndPeriods)
{
    EXPECT_EQ(1u, OsGetRelTimerScale());
    EXPECT_EQ(static_cast<u32>(OS_TIMER_EINVAL), OsSetRelTimerScale(0));
    EXPECT_EQ(static_cast<u32>(OS_TIMER_EINVAL), OsSetRelTimerScale(OS_REL_TIMER_SCALE_MAX + 1));
    EXPECT_EQ(1u, OsGetRelTimerScale());
    ASSERT_EQ(0u, OsSetRelTimerScale(20));
    struct RealTime {
        ~RealTime() { (void)OsSetRelTimerScale(1); }
    } restore;
    struct Case {
        u32 mode;
        u32 timeoutMs;
        u32 ticks;  // after the scale
    } cases[] = {
        {OS_REL_TIMER_ONESHOT, 20000, 100},
        {OS_REL_TIMER_ONESHOT, 4, 1},
        {OS_REL_TIMER_PERIODIC, 10250, 51},  // 512.5 ms rounds to 513 ms
        {OS_REL_TIMER_PERIODIC, 5000, 25},
    };
    std::vector<Probe *> batch;
    for (const Case &c : cases) {
        batch.push_back(NewProbe(c.mode, c.timeoutMs));
    }
    StartOnTick(batch);
    for (size_t i = 0; i < batch.size(); i++) {
        Probe *p = batch[i];
        const Case &c = cases[i];
        int want = c.mode == OS_REL_TIMER_PERIODIC ? 2 : 1;
        ASSERT_TRUE(WaitFor([&] { return p->fires.load() >= want; }, kLong)) << c.timeoutMs;
        ExpectFiredAfter(*p, c.ticks);
    }
    // Stopped, a periodic timer's latest expiry is a whole number of scaled
    // periods after its start.
    for (size_t i = 0; i < batch.size(); i++) {
        if (cases[i].mode == OS_REL_TIMER_PERIODIC) {
            ASSERT_EQ(0u, OsStopRelTimerSafe(batch[i]->handle, nullptr, nullptr));
        }
    }
    DrainTickThread();
    for (size_t i = 0; i < batch.size(); i++) {
        const Probe *p = batch[i];
        if (cases[i].mode == OS_REL_TIMER_PERIODIC) {
            u32 due = p->startTick.load() + static_cast<u32>(p->fires.load()) * cases[i].ticks;
            ExpectOnTick(p->lastTick.load(), p->lastRound.load(), due, cases[i].timeoutMs);
        }
    }
    EXPECT_EQ(0u, OsSetRelTimerScale(1));
    EXPECT_EQ(1u, OsGetRelTimerScale());
    Probe *real = NewProbe(OS_REL_TIMER_ONESHOT, 250);
    StartOnTick({real});
    ASSERT_TRUE(WaitFor([&] { return real->fires.load() >= 1; }, kLong));
    ExpectFiredAfter(*real, ExpectedTicks(250));
}

// A callback, the timer's own or another timer's, holds the tick thread for
// 300 ms, fifteen periods of two 20 ms timers. The ticks it used come in one
// round afterwards; each periodic timer fires once for them and is re-armed
// a period past the tick the clock has reached: no round ever holds two
// expiries of one timer, the periods missed are counted, and both timers
// keep firing afterwards.
TEST_F(TickEngine, PeriodicTimerThatFellBehindFiresOnceAndIsNotReplayed)
{
    struct Case {
        const char *name;
        bool ownCallbackBlocks;
        u32 lateLine;
        u32 otherLine;
    };
    const Case cases[] = {
        {"its own callback blocks", true, 9001, 9002},
        {"another timer's callback blocks", false, 9011, 9012},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Probe *late = NewProbe(OS_REL_TIMER_PERIODIC, 20, c.lateLine);
        Probe *other = NewProbe(OS_REL_TIMER_PERIODIC, 20, c.otherLine);
        Probe *blocker = c.ownCallbackBlocks ? late : NewProbe(OS_REL_TIMER_ONESHOT, 0);
        StartOnTick({late, other});
        ASSERT_TRUE(WaitFor([&] { return late->fires.load() >= 3 && other->fires.load() >= 3; }));
        g_maxRound = 0;
        blocker->sleepOnceMs = 300;
        if (!c.ownCallbackBlocks) {
            ASSERT_EQ(0u, OsStartRelTimer(blocker->handle, 0, blocker));
        }
        ASSERT_TRUE(WaitFor([&] { return blocker->sleptOnce.load(); }));
        const int lateAt = late->fires.load();
        const int otherAt = other->fires.load();
        ASSERT_TRUE(WaitFor([&] { return late->fires.load() >= lateAt + 10 && other->fires.load() >= otherAt + 10; },
                            kLong))
            << "both keep firing after the block";

        EXPECT_GE(g_maxRound.load(), 15u) << "the ticks of the block come in one round";
        for (Probe *p : {late, other}) {
            EXPECT_EQ(1u, p->maxRoundFires.load()) << "no round holds two expiries of one timer";
        }
        EXPECT_GE(MissedInAll(c.lateLine), 10u) << "the missed periods are counted";
        EXPECT_GE(MissedInAll(c.otherLine), 10u);
        for (Probe *p : {late, other, blocker}) {
            if (p->handle != nullptr) {
                EXPECT_EQ(0u, OsFreeRelTimer(p->handle));
                p->handle = nullptr;
            }
        }
        DrainTickThread();
    }
}

TEST_F(TickEngine, PeriodicTimerFreedInItsCallbackIsNotCalledAgain)
{
    Probe *p = NewProbe(OS_REL_TIMER_PERIODIC, 10);
    p->freeSelf = true;
    StartOnTick({p});
    ASSERT_TRUE(WaitFor([&] { return p->fires.load() >= 1; }));
    WaitTicks(10);
    EXPECT_EQ(1, p->fires.load());
    EXPECT_EQ(22u, OsStartRelTimer(p->handle, 10, p));
    p->handle = nullptr;
}

// A timer freed while its callback runs: the free returns at once, and the
// fixture keeps the callback's argument until the tick thread is past it.
TEST_F(TickEngine, TimerFreedWhileItsCallbackRunsIsNotCalledAgain)
{
    Probe *p = NewProbe(OS_REL_TIMER_PERIODIC, 10);
    p->sleepMs = 100;
    StartOnTick({p});
    ASSERT_TRUE(WaitFor([&] { return p->inCallback.load(); }));
    int seen = p->fires.load();
    ASSERT_EQ(0u, OsFreeRelTimer(p->handle));
    p->handle = nullptr;
    EXPECT_TRUE(p->inCallback.load()) << "the free does not wait for the callback";
    DrainTickThread();
    EXPECT_FALSE(p->inCallback.load());
    WaitTicks(5);
    EXPECT_EQ(seen, p->fires.load());
}

// The fixture ends this case with a periodic timer inside its callback.
TEST_F(TickEngine, FixtureOutwaitsARunningCallback)
{
    Probe *p = NewProbe(OS_REL_TIMER_PERIODIC, 10);
    p->sleepMs = 100;
    StartOnTick({p});
    ASSERT_TRUE(WaitFor([&] { return p->inCallback.load(); }));
}

TEST_F(TickEngine, SelfFreeingTimerIsGoneAfterItFired)
{
    Probe *p = NewProbe(OS_REL_TIMER_ONESHOT_FREE, 10);
    StartOnTick({p});
    ASSERT_TRUE(WaitFor([&] { return p->fires.load() == 1; }));
    ASSERT_TRUE(WaitFor([&] { return OsStopRelTimerSafe(p->handle, nullptr, nullptr) == 22u; }));
    EXPECT_EQ(22u, OsStartRelTimer(p->handle, 10, p));
    EXPECT_EQ(22u, OsFreeRelTimer(p->handle));
    p->handle = nullptr;
    WaitTicks(5);
    EXPECT_EQ(1, p->fires.load());
}

TEST_F(TickEngine, FreedHandleIsInvalidAtOnce)
{
    Probe *p = NewProbe(OS_REL_TIMER_PERIODIC, 10);
    StartOnTick({p});
    ASSERT_EQ(0u, OsFreeRelTimer(p->handle));
    EXPECT_EQ(22u, OsStartRelTimer(p->handle, 10, p));
    EXPECT_EQ(22u, OsStopRelTimerSafe(p->handle, nullptr, nullptr));
    EXPECT_EQ(22u, OsFreeRelTimer(p->handle));
    int seen = p->fires.load();
    WaitTicks(5);
    EXPECT_LE(p->fires.load(), seen + 1) << "a freed timer may end at most the expiry in flight";
    p->handle = nullptr;
}

TEST_F(TickEngine, ForeignHandlesAreRefused)
{
    Probe *p = NewProbe(OS_REL_TIMER_ONESHOT, 10);
    char *inside = static_cast<char *>(p->handle);
    u64 local = 0;
    void *arg = nullptr;
    const std::vector<void *> bad = {nullptr, inside + 1, &local, inside + 8 * 5000};
    for (void *h : bad) {
        EXPECT_EQ(22u, OsStartRelTimer(h, 10, nullptr)) << h;
        EXPECT_EQ(22u, OsStopRelTimerSafe(h, nullptr, nullptr)) << h;
        EXPECT_EQ(22u, OsStopRelTimerSafeEx(h, nullptr, nullptr, &arg)) << h;
        EXPECT_EQ(22u, OsFreeRelTimer(h)) << h;
    }
    EXPECT_EQ(22u, OsStopRelTimerSafeEx(p->handle, nullptr, nullptr, nullptr));
}

// Callers on several threads start and stop timers while the tick thread
// applies their earlier requests.
TEST_F(TickEngine, BusyCallersAndTheTickThreadDoNotBlockEachOther)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; i++) {
        Probe *p = NewProbe(OS_REL_TIMER_ONESHOT, 0);
        callers.emplace_back([p, &stop] {
            void *arg = nullptr;
            while (!stop) {
                EXPECT_EQ(0u, OsStartRelTimer(p->handle, 10, p));
                EXPECT_EQ(0u, OsStopRelTimerSafeEx(p->handle, nullptr, nullptr, &arg));
            }
        });
    }
    WaitTicks(30);
    stop = true;
    for (std::thread &t : callers) {
        t.join();
    }
    WaitTicks(2);
}

// A callback that takes 150 ms is reported; the ticks it used are delivered
// together afterwards, so a timer due meanwhile still fires on its tick.
TEST_F(TickEngine, SlowCallbackIsReportedAndNoExpiryIsLost)
{
    Probe *slow = NewProbe(OS_REL_TIMER_ONESHOT, 0);
    slow->sleepMs = 150;
    Probe *due = NewProbe(OS_REL_TIMER_ONESHOT, 50);
    timer_test::ClearTexts();
    StartOnTick({slow, due});
    ASSERT_TRUE(WaitFor([&] { return due->fires.load() == 1; }));
    ExpectFiredAfter(*due, 5);
    EXPECT_TRUE(SawText("warning: timer_timeout_proc execution time is too long! timer[probe.c:"));
}

TEST_F(TickEngine, SimpleTimerFiresOnceAndFreesItself)
{
    std::atomic<int> fired{0};
    EXPECT_EQ(22u, OsStartRelTimerSimple(10, nullptr, nullptr));
    ASSERT_EQ(0u, OsStartRelTimerSimple(10, [](void *a) { static_cast<std::atomic<int> *>(a)->fetch_add(1); },
                                        &fired));
    ASSERT_TRUE(WaitFor([&] { return fired.load() == 1; }));
    WaitTicks(5);
    EXPECT_EQ(1, fired.load());
}

TEST_F(TickEngine, ArgumentBlockIsFreedOnTheTickThread)
{
    EXPECT_EQ(22u, OsFreeRelTimerArgSafe(nullptr));
    void *block = OsMemMalloc(64);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, OsFreeRelTimerArgSafe(block));
    WaitTicks(2);  // freed by then; the sanitizer build reports a leak otherwise
}

// ---- Groups ----

std::mutex g_groupLock;
std::map<u32, std::vector<u32>> g_groupCalls; // index -> values

void GroupFired(u32 index, u32 value)
{
    std::lock_guard<std::mutex> hold(g_groupLock);
    g_groupCalls[index].push_back(value);
}

size_t GroupCalls(u32 index)
{
    std::lock_guard<std::mutex> hold(g_groupLock);
    return g_groupCalls[index].size();
}

TEST_F(TickEngine, GroupArgumentsAreChecked)
{
    OsRelTimerGroup *group = nullptr;
    EXPECT_EQ(OS_TMR_GRP_ERR_NULL_OUT, OsInitReltimerGrp(nullptr, 2, GroupFired));
    EXPECT_EQ(OS_TMR_GRP_ERR_COUNT, OsInitReltimerGrp(&group, OS_TIMER_MAX_NUM + 1, GroupFired));
    EXPECT_EQ(OS_TMR_GRP_ERR_NULL_CALLBACK, OsInitReltimerGrp(&group, 2, nullptr));
    ASSERT_EQ(0u, OsInitReltimerGrp(&group, 2, GroupFired));

    EXPECT_EQ(OS_TMR_GRP_ERR_START_GROUP, OsStartRelTimerofGrp(nullptr, 0, 10, 1, 0));
    EXPECT_EQ(OS_TMR_GRP_ERR_START_INDEX, OsStartRelTimerofGrp(group, 2, 10, 1, 0));
    EXPECT_EQ(OS_TMR_GRP_ERR_START_MODE, OsStartRelTimerofGrp(group, 0, 10, 1, 2));
    EXPECT_EQ(OS_TMR_GRP_ERR_STOP_NULL, OsStopRelTimerofGrp(nullptr, 0));
    EXPECT_EQ(OS_TMR_GRP_ERR_STOP_INDEX, OsStopRelTimerofGrp(group, 2));
    EXPECT_EQ(OS_TMR_GRP_ERR_STOP_IDLE, OsStopRelTimerofGrp(group, 1));
    EXPECT_EQ(OS_TMR_GRP_ERR_FREE_NULL, OsFreeRelTimerGrp(nullptr));
    EXPECT_EQ(0u, OsFreeRelTimerGrp(group));
}

TEST_F(TickEngine, GroupItemsKeepTheirMode)
{
    {
        std::lock_guard<std::mutex> hold(g_groupLock);
        g_groupCalls.clear();
    }
    OsRelTimerGroup *group = nullptr;
    ASSERT_EQ(0u, OsInitReltimerGrp(&group, 3, GroupFired));
    ASSERT_EQ(0u, OsStartRelTimerofGrp(group, 0, 20, 100, OS_TMR_GRP_PERIODIC));
    ASSERT_EQ(0u, OsStartRelTimerofGrp(group, 1, 20, 200, OS_TMR_GRP_ONESHOT));
    EXPECT_EQ(0u, OsStartRelTimerofGrp(group, 1, 5000, 999, OS_TMR_GRP_PERIODIC)) << "a running item is left alone";

    ASSERT_TRUE(WaitFor([] { return GroupCalls(0) >= 4; }, kLong));
    EXPECT_EQ(1u, GroupCalls(1)) << "a one-shot item fires once";
    EXPECT_EQ(0u, GroupCalls(2));
    {
        std::lock_guard<std::mutex> hold(g_groupLock);
        for (u32 v : g_groupCalls[0]) {
            EXPECT_EQ(100u, v);
        }
        EXPECT_EQ(200u, g_groupCalls[1].at(0));
    }

    EXPECT_EQ(0u, OsStopRelTimerofGrp(group, 0));
    EXPECT_EQ(OS_TMR_GRP_ERR_STOP_IDLE, OsStopRelTimerofGrp(group, 0));
    WaitTicks(2);
    size_t stoppedAt = GroupCalls(0);
    WaitTicks(6);
    EXPECT_EQ(stoppedAt, GroupCalls(0));

    // A stopped item starts again with its new value.
    ASSERT_EQ(0u, OsStartRelTimerofGrp(group, 0, 0, 7, OS_TMR_GRP_ONESHOT));
    ASSERT_TRUE(WaitFor([&] { return GroupCalls(0) == stoppedAt + 1; }));
    EXPECT_EQ(0u, OsFreeRelTimerGrp(group));
}

// An item restarted right after its stop, while the stopped timer's last
// expiry may still run: every call carries a value the item was started with.
// A group item is a periodic timer like any other: held back by another
// timer's 300 ms callback, it fires once in the round that brings the held
// ticks and goes on firing afterwards.
std::mutex g_groupRoundLock;
std::vector<u32> g_groupRounds; // g_ticks at each call, that is the round

void GroupRoundFired(u32, u32)
{
    std::lock_guard<std::mutex> hold(g_groupRoundLock);
    g_groupRounds.push_back(g_ticks.load());
}

std::vector<u32> GroupRounds()
{
    std::lock_guard<std::mutex> hold(g_groupRoundLock);
    return g_groupRounds;
}

TEST_F(TickEngine, GroupItemThatFellBehindFiresOnce)
{
    OsRelTimerGroup *group = nullptr;
    ASSERT_EQ(0u, OsInitReltimerGrp(&group, 1, GroupRoundFired));
    ASSERT_EQ(0u, OsStartRelTimerofGrp(group, 0, 20, 1, OS_TMR_GRP_PERIODIC));
    ASSERT_TRUE(WaitFor([] { return GroupRounds().size() >= 3; }));
    timer_test::ClearTexts();
    Probe *blocker = NewProbe(OS_REL_TIMER_ONESHOT, 0);
    blocker->sleepOnceMs = 300;
    ASSERT_EQ(0u, OsStartRelTimer(blocker->handle, 0, blocker));
    ASSERT_TRUE(WaitFor([&] { return blocker->sleptOnce.load(); }));
    const size_t at = GroupRounds().size();
    ASSERT_TRUE(WaitFor([&] { return GroupRounds().size() >= at + 10; }, kLong));
    EXPECT_EQ(0u, OsFreeRelTimerGrp(group));
    std::vector<u32> rounds = GroupRounds();
    auto twice = std::adjacent_find(rounds.begin(), rounds.end());
    EXPECT_EQ(rounds.size(), static_cast<size_t>(twice - rounds.begin())) << "two calls in one round";
    EXPECT_TRUE(SawText("timer[tmr_group.c:175] fell behind: "));
}

TEST_F(TickEngine, GroupItemRestartedWhileItsTimerFires)
{
    static std::atomic<int> calls{0};
    static std::atomic<int> strays{0};
    calls = 0;
    strays = 0;
    OsRelTimerGroup *group = nullptr;
    ASSERT_EQ(0u, OsInitReltimerGrp(&group, 1, [](u32 index, u32 value) {
                  calls++;
                  strays += (index != 0 || value < 1000 || value >= 1200) ? 1 : 0;
              }));
    for (u32 value = 1000; value < 1200; value++) {
        ASSERT_EQ(0u, OsStartRelTimerofGrp(group, 0, 0, value, OS_TMR_GRP_PERIODIC));
        if (value % 4 == 0) {
            WaitTicks(3);  // the timer is due by then
        }
        ASSERT_EQ(0u, OsStopRelTimerofGrp(group, 0));
    }
    EXPECT_EQ(0u, OsFreeRelTimerGrp(group));
    DrainTickThread();
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(0, strays.load());
}

// ---- Absolute timers ----

OsSysTime AnySecond()
{
    OsSysTime cal;
    std::memset(&cal, 0, sizeof(cal));
    cal.tm_sec = cal.tm_min = cal.tm_hour = cal.tm_mday = cal.tm_mon = cal.tm_year = -1;
    return cal;
}

void CountCall(void *arg)
{
    static_cast<std::atomic<int> *>(arg)->fetch_add(1);
}

TEST_F(TickEngine, CalendarChecks)
{
    struct Case {
        int year, month, day, hour, minute, second;
        int valid;
    };
    const Case cases[] = {
        {-1, -1, -1, -1, -1, -1, 1}, {2024, 2, 29, 23, 59, 59, 1}, {2023, 2, 29, 0, 0, 0, 0},
        {2024, 4, 31, 0, 0, 0, 0},   {1969, 1, 1, 0, 0, 0, 0},     {2024, 13, 1, 0, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0, 0},    {2024, 1, 1, 24, 0, 0, 0},    {2024, 1, 1, 0, 60, 0, 0},
        {2024, 1, 1, 0, 0, 60, 0},   {-1, -1, 31, -1, -1, -1, 1},  {-1, -1, 32, -1, -1, -1, 0},
    };
    for (const Case &c : cases) {
        OsSysTime cal = AnySecond();
        cal.tm_year = c.year;
        cal.tm_mon = c.month;
        cal.tm_mday = c.day;
        cal.tm_hour = c.hour;
        cal.tm_min = c.minute;
        cal.tm_sec = c.second;
        EXPECT_EQ(c.valid, OsIsSysTimeValid(&cal)) << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                                  << ":" << c.minute << ":" << c.second;
    }
    EXPECT_EQ(0, OsIsSysTimeValid(nullptr));
    EXPECT_EQ(29, Max_date(2000, 2));
    EXPECT_EQ(28, Max_date(1900, 2));
    EXPECT_EQ(30, Max_date(2024, 4));
}

TEST_F(TickEngine, AbsoluteTimerArgumentsAreChecked)
{
    std::atomic<int> calls{0};
    EXPECT_EQ(nullptr, OsCreateAbsTimerM(CountCall, 3, __LINE__, __FILE__));
    EXPECT_EQ(nullptr, OsCreateAbsTimerM(nullptr, 0, __LINE__, __FILE__));
    OsAbsTimer h = OsCreateAbsTimerM(CountCall, OS_ABS_TIMER_STOP, __LINE__, __FILE__);
    ASSERT_NE(nullptr, h);
    OsSysTime bad = AnySecond();
    bad.tm_mon = 13;
    EXPECT_EQ(22u, OsStartAbsTimer(h, &bad, &calls));
    EXPECT_EQ(22u, OsStartAbsTimer(h, nullptr, &calls));
    OsSysTime any = AnySecond();
    EXPECT_EQ(22u, OsStartAbsTimer(nullptr, &any, &calls));
    EXPECT_EQ(0u, OsFreeAbsTimer(h));
    EXPECT_EQ(22u, OsFreeAbsTimer(h));
    EXPECT_EQ(22u, OsStopAbsTimerSafe(h, nullptr, nullptr));
}

TEST_F(TickEngine, AbsoluteTimerModes)
{
    std::atomic<int> every{0}, once{0}, freed{0};
    OsAbsTimer hEvery = OsCreateAbsTimerM(CountCall, OS_ABS_TIMER_EVERY, __LINE__, __FILE__);
    OsAbsTimer hOnce = OsCreateAbsTimerM(CountCall, OS_ABS_TIMER_STOP, __LINE__, __FILE__);
    OsAbsTimer hFreed = OsCreateAbsTimerM(CountCall, OS_ABS_TIMER_FREE, __LINE__, __FILE__);
    ASSERT_TRUE(hEvery && hOnce && hFreed);
    OsSysTime any = AnySecond();
    ASSERT_EQ(0u, OsStartAbsTimer(hEvery, &any, &every));
    ASSERT_EQ(0u, OsStartAbsTimer(hOnce, &any, &once));
    ASSERT_EQ(0u, OsStartAbsTimer(hFreed, &any, &freed));
    ASSERT_TRUE(WaitFor([&] { return every.load() >= 3; }, kLong));
    EXPECT_EQ(1, once.load());
    EXPECT_EQ(1, freed.load());
    EXPECT_EQ(22u, OsStopAbsTimerSafe(hFreed, nullptr, nullptr)) << "a self-freeing timer's handle is gone";

    void *arg = nullptr;
    EXPECT_EQ(0u, OsStopAbsTimerSafeEx(hEvery, nullptr, nullptr, &arg));
    EXPECT_EQ(&every, arg);
    EXPECT_EQ(0u, OsFreeAbsTimer(hEvery));
    EXPECT_EQ(0u, OsFreeAbsTimer(hOnce));
    DrainAbsoluteTimers();  // the counters are this function's
}

// A pass that checks several seconds at once calls a self-freeing timer only
// for the first of them: the tick thread is held for 2.5 s right after the
// timer was armed, so its first pass covers at least two seconds.
TEST_F(TickEngine, SelfFreeingAbsoluteTimerFiresOnceOverSkippedSeconds)
{
    static std::atomic<int> calls{0};
    static OsAbsTimer absolute = nullptr;
    calls = 0;
    WaitTicks(2 * 100);  // at least one pass of the absolute timers has run
    absolute = OsCreateAbsTimerM(CountCall, OS_ABS_TIMER_FREE, __LINE__, __FILE__);
    ASSERT_NE(nullptr, absolute);
    ASSERT_EQ(0u, OsStartRelTimerSimple(0,
                                        [](void *) {
                                            OsSysTime any = AnySecond();
                                            EXPECT_EQ(0u, OsStartAbsTimer(absolute, &any, &calls));
                                            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                                        },
                                        nullptr));
    ASSERT_TRUE(WaitFor([] { return calls.load() >= 1; }, kLong));
    WaitTicks(2);
    EXPECT_EQ(1, calls.load());
    EXPECT_EQ(22u, OsFreeAbsTimer(absolute));
}

// ---- Tick hooks and tasklets ----

std::atomic<int> g_hookCalls{0};
std::atomic<u32> g_hookSmallest{0xffffffffu};

void PeriodFiveHook(u32 ticks)
{
    g_hookCalls++;
    if (ticks < g_hookSmallest) {
        g_hookSmallest = ticks;
    }
}

TEST_F(TickEngine, TickHookGetsItsAccumulatedTicks)
{
    EXPECT_EQ(22u, PetimerRegisterTickhook(nullptr, 1));
    EXPECT_EQ(22u, PetimerRegisterTickhook(PeriodFiveHook, 0));
    ASSERT_EQ(0u, PetimerRegisterTickhook(PeriodFiveHook, 5));
    ASSERT_TRUE(WaitFor([] { return g_hookCalls.load() >= 3; }));
    EXPECT_EQ(0u, PetimerDeregisterTickhook(PeriodFiveHook));
    EXPECT_GE(g_hookSmallest.load(), 5u);
    EXPECT_EQ(22u, PetimerDeregisterTickhook(PeriodFiveHook));
    EXPECT_EQ(22u, PetimerDeregisterTickhook(nullptr));
}

TEST(Tasklet, ItemsRunInOrderAndFreeThemselves)
{
    static std::string order;
    order.clear();
    auto add = [](void *c) { order += *static_cast<const char *>(c); };
    TskletList list;
    EXPECT_EQ(22u, TskletInit(nullptr));
    ASSERT_EQ(0u, TskletInit(&list));
    static const char a = 'a', b = 'b', c = 'c';
    EXPECT_EQ(22u, TskletInvokelater(&list, nullptr, nullptr));
    EXPECT_EQ(22u, TskletInvokelater(nullptr, add, nullptr));
    ASSERT_EQ(0u, TskletInvokelater(&list, add, const_cast<char *>(&a)));
    ASSERT_EQ(0u, TskletInvokelater(&list, add, const_cast<char *>(&b)));
    ASSERT_EQ(0u, TskletInvokefirst(&list, add, const_cast<char *>(&c)));
    EXPECT_EQ(0u, TskletInvokeall(&list));
    EXPECT_EQ("cab", order);
    EXPECT_EQ(0u, TskletInvokeall(&list));
    EXPECT_EQ("cab", order) << "a run empties the list";
    ASSERT_EQ(0u, TskletInvokelater(&list, add, const_cast<char *>(&a)));
    EXPECT_EQ(0u, TskletDelinit(&list));
    EXPECT_EQ("cab", order) << "delinit frees without running";
}

// ---- Debug output ----

class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        texts().clear();
        OsTimerRegDebugTrace(Keep);
    }
    void TearDown() override { OsTimerRegDebugTrace(timer_test::CaptureText); }

    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> t;
        return t;
    }
    static void Keep(const char *text) { texts().emplace_back(text); }
};

TEST_F(DebugOutput, LevelledLineNamesFileLineAndLevel)
{
    TimerDebugLog("/src/os/newtime_timer.c", 12, OS_TIMER_LOG_WARN, "num=%u", 9u);
    TimerDebugLog("plain.c", 1234, OS_TIMER_LOG_ERROR, "x");
    TimerDebugLog("plain.c", 1, OS_TIMER_LOG_DEBUG, "never");
    TimerDebugLog("plain.c", 1, 5, "never");
    ASSERT_EQ(2u, texts().size());
    EXPECT_EQ("<FILE: newtime_timer.c LINE:  12> <WARN> num=9", texts()[0]);
    EXPECT_EQ("<FILE: plain.c LINE:1234> <ERROR> x", texts()[1]);
}

TEST_F(DebugOutput, OverlongMessageReportsTheFailureAndThePrefix)
{
    std::string big(2000, 'a');
    TimerDebugLog("f.c", 7, OS_TIMER_LOG_INFO, "%s", big.c_str());
    ASSERT_EQ(2u, texts().size());
    EXPECT_EQ("OsDebugLog vsprintf_s func return fail!", texts()[0]);
    EXPECT_EQ("<FILE: f.c LINE:   7> <INFO> ", texts()[1]);
}

TEST_F(DebugOutput, PlainMessageIsCutAt511Characters)
{
    std::string big(600, 'b');
    PlovTimerDebug("%s", big.c_str());
    PlovTimerDebug("n=%d", 4);
    ASSERT_EQ(2u, texts().size());
    EXPECT_EQ(std::string(511, 'b'), texts()[0]);
    EXPECT_EQ("n=4", texts()[1]);
}

TEST_F(DebugOutput, NullSinkSilencesEverything)
{
    OsTimerRegDebugTrace(nullptr);
    TimerDebugLog("f.c", 1, OS_TIMER_LOG_ERROR, "x");
    PlovTimerDebug("y");
    EXPECT_TRUE(texts().empty());
}

TEST(TickEngineInfo, InfoFunctionsAreInert)
{
    EXPECT_EQ(0u, OsGetTmInfo());
    OsPrintTmInfo();
}

}  // namespace
