// The timer manager in one process, initialised once with a 10 ms period.
// Step counts are read from the manager itself: the report gives the current
// tick, and pausing freezes it. To see the tick on which a timer expired,
// the consumer is held in a callback and the ring filled, so the step that
// hands the timer over has to wait for room and the wheel stands still.
#include <gtest/gtest.h>

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_log.h"
#include "os_timer.h"
#include "period_check.h"
#include "thread_wakes.h"
#include "timer_test_sink.h"

namespace {

using nuvi::testing::WaitFor;
using timer_test::CountTexts;
using timer_test::SawText;
using timer_test::WaitForText;

constexpr auto kLong = std::chrono::seconds(40);

std::string Report()
{
    std::vector<char> text(64 * 1024);
    EXPECT_EQ(0, OsNewTimeGetInfo(text.data(), static_cast<u32>(text.size())));
    return text.data();
}

u32 ReportNumber(const std::string &report, const std::string &label)
{
    size_t at = report.find(label);
    EXPECT_NE(std::string::npos, at) << label;
    return at == std::string::npos ? 0 : static_cast<u32>(strtoul(report.c_str() + at + label.size(), nullptr, 10));
}

u32 CurrentTick()
{
    return ReportNumber(Report(), "g_lTimeOutCount: ");
}

u32 StepCalls()
{
    return ReportNumber(Report(), "g_ulTimerMainRunCount: ");
}

// Thread names are kept to 15 characters by the kernel.
bool ThreadNamed(const std::string &name)
{
    const std::string shown = name.substr(0, 15);
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent *entry = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == shown) {
            found = true;
        }
    }
    closedir(dir);
    return found;
}

// ---- Callbacks ----

// Counts calls per first parameter word and keeps the last image seen.
std::mutex g_callLock;
std::vector<int> g_calls(1024);
OsTmrInfo g_lastInfo;

void Record(OsTmrInfo *info)
{
    std::lock_guard<std::mutex> hold(g_callLock);
    g_calls.at(info->paraNum > 0 ? info->para[0] : 0)++;
    g_lastInfo = *info;
}

int Calls(u32 id)
{
    std::lock_guard<std::mutex> hold(g_callLock);
    return g_calls.at(id);
}

// Holds the consumer thread inside a callback until opened.
std::atomic<bool> g_gateEntered{false};
std::atomic<bool> g_gateOpen{true};
std::atomic<bool> g_gateCreated{false};
std::atomic<bool> g_createInGate{false};

void GateCallback(OsTmrInfo *)
{
    g_gateEntered = true;
    WaitFor([] { return g_gateOpen.load(); }, std::chrono::seconds(60));
    if (g_createInGate) {
        OsTmrInfo info{};
        info.interval10Ms = 1000;
        info.tmrType = OS_TMR_PERIODIC;
        info.callback = Record;
        void *handle = nullptr;
        if (OsTmrCreate(&info, &handle) == 0 && OsTmrDelete(handle) == 0) {
            g_gateCreated = true;
        }
    }
}

// The order in which the consumer ran the callbacks of Ordered timers, by first word.
std::mutex g_orderLock;
std::vector<u32> g_order;

void Ordered(OsTmrInfo *info)
{
    Record(info);
    std::lock_guard<std::mutex> hold(g_orderLock);
    g_order.push_back(info->para[0]);
}

std::vector<u32> Order()
{
    std::lock_guard<std::mutex> hold(g_orderLock);
    return g_order;
}

void *Create(u32 id, u32 interval, u32 type, OsTmrCallback callback = Record)
{
    OsTmrInfo info{};
    info.para[0] = id;
    info.paraNum = 1;
    info.interval10Ms = interval;
    info.tmrType = type;
    info.callback = callback;
    void *handle = nullptr;
    EXPECT_EQ(0, OsTmrCreate(&info, &handle));
    return handle;
}

class Manager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OsTimerRegDebugTrace(timer_test::CaptureText);
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        ASSERT_TRUE(SawText("PLOV_TmrManagerInit success, g_realTmrPeriodMs:10\n"));
    }

    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> hold(g_callLock);
            std::fill(g_calls.begin(), g_calls.end(), 0);
        }
        std::lock_guard<std::mutex> hold(g_orderLock);
        g_order.clear();
    }

    void TearDown() override
    {
        OpenGate();
        BASTEL_NEWTIME_Resume();
        PLOV_NewTimeSetWaitTime(OS_TMR_WAIT_FOREVER);
        for (void *h : handles_) {
            EXPECT_EQ(0, OsTmrDelete(h));
        }
        EXPECT_EQ(std::string::npos, Report().find("    1 -- ")) << "a timer was left behind";
        DrainConsumer();
    }

    // Returns once every task handed over before has run: callbacks of the
    // deleted timers touch this file's counters no more.
    static void DrainConsumer()
    {
        static std::atomic<int> passes{0};
        int want = passes.load() + 1;
        (void)Create(0, 1, OS_TMR_ONESHOT, [](OsTmrInfo *) { passes++; });
        EXPECT_TRUE(WaitFor([&] { return passes.load() >= want; }, kLong));
        EXPECT_TRUE(WaitFor([] { return Report().find("    1 -- ") == std::string::npos; }));
    }

    void *Keep(void *handle)
    {
        handles_.push_back(handle);
        return handle;
    }

    // Leaves the consumer held inside a callback.
    void HoldConsumer()
    {
        g_gateEntered = false;
        g_gateOpen = false;
        (void)Create(0, 1, OS_TMR_ONESHOT, GateCallback);
        ASSERT_TRUE(WaitFor([] { return g_gateEntered.load(); }));
    }

    static void OpenGate() { g_gateOpen = true; }

    std::vector<void *> handles_;
};

TEST_F(Manager, SecondInitChangesNothing)
{
    EXPECT_EQ(0, OsTmrManagerInit(1, 0, 0));
    EXPECT_EQ(1u, CountTexts("PLOV_TmrManagerInit success")) << "the first initialisation fixes the period";
    EXPECT_TRUE(WaitForText("Consumer Thread in"));
    EXPECT_TRUE(WaitFor([] { return ThreadNamed("OS_TIMER_CONSUMER"); }));
}

std::atomic<u64> g_logMs{0};
u64 LogClock()
{
    return g_logMs.load();
}

TEST_F(Manager, CreateChecksItsArguments)
{
    // The creations' line is said once a second; this test's first is
    // a period after any other test's.
    OsLogRepeatSetClock(LogClock);
    g_logMs = 1u << 30;
    OsTmrInfo info{};
    info.interval10Ms = 10;
    info.callback = Record;
    void *handle = nullptr;
    timer_test::ClearTexts();
    EXPECT_EQ(-1, OsTmrCreate(nullptr, &handle));
    EXPECT_EQ(-1, OsTmrCreate(&info, nullptr));
    EXPECT_EQ(2u, CountTexts("<ERROR> newtime:tmrInfo or newtime:ppvTimer is NULL"));

    info.interval10Ms = 0;
    EXPECT_EQ(-1, OsTmrCreate(&info, &handle));
    EXPECT_TRUE(SawText("newtime_timer.c"));
    EXPECT_TRUE(SawText("<WARN> interval10Ms is 0\n"));

    info.interval10Ms = 10;
    info.callback = nullptr;
    EXPECT_EQ(-1, OsTmrCreate(&info, &handle));
    EXPECT_TRUE(SawText("<ERROR> newtime:tmrInfo callback null."));

    info.callback = Record;
    info.paraNum = 9;
    ASSERT_EQ(0, OsTmrCreate(&info, &handle));
    Keep(handle);
    EXPECT_EQ(8u, info.paraNum) << "the caller's count is cut to 8";
    EXPECT_TRUE(SawText("WARNING****[PLOV_TmrCreateParamCheck]["));
    EXPECT_TRUE(SawText("num=9 changed."));
    EXPECT_TRUE(SawText("<INFO> PLOV_TmrCreate success, Period:10, TmrType:0"));

    // A burst of creations is one line; the next, a second on, has the count.
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(0, OsTmrCreate(&info, &handle));
        Keep(handle);
    }
    EXPECT_EQ(1u, CountTexts("PLOV_TmrCreate success"));
    g_logMs += OS_LOG_REPEAT_PERIOD_MS;
    ASSERT_EQ(0, OsTmrCreate(&info, &handle));
    Keep(handle);
    EXPECT_TRUE(SawText("PLOV_TmrCreate success, Period:10, TmrType:0 (4 more like it held back)"));
    OsLogRepeatSetClock(nullptr);
}

TEST_F(Manager, CallbackGetsTheParameterWords)
{
    OsTmrInfo info{};
    for (u32 &w : info.reserved) {
        w = 0xeeeeeeee;
    }
    info.para[0] = 7;
    info.para[1] = 22;
    info.para[2] = 33;
    info.para[3] = 44;
    info.paraNum = 3;
    info.interval10Ms = 1;
    info.tmrType = OS_TMR_ONESHOT;
    info.callback = Record;
    void *handle = nullptr;
    ASSERT_EQ(0, OsTmrCreate(&info, &handle));
    ASSERT_TRUE(WaitFor([] { return Calls(7) == 1; }));
    std::lock_guard<std::mutex> hold(g_callLock);
    OsTmrInfo want{};
    want.para[0] = 7;
    want.para[1] = 22;
    want.para[2] = 33;
    want.paraNum = 3;
    want.callback = Record;
    EXPECT_EQ(0, std::memcmp(&want, &g_lastInfo, sizeof(want))) << "words, count and callback, all else 0";
}

TEST_F(Manager, OneShotExpiresOnceAndIsGone)
{
    void *handle = Create(5, 1, OS_TMR_ONESHOT);
    ASSERT_TRUE(WaitFor([] { return Calls(5) == 1; }));
    void *other = Keep(Create(6, 1, OS_TMR_PERIODIC));
    (void)other;
    ASSERT_TRUE(WaitFor([] { return Calls(6) >= 3; }));
    EXPECT_EQ(1, Calls(5));
    timer_test::ClearTexts();
    EXPECT_EQ(0, OsTmrDelete(handle)) << "an unknown handle still gives 0";
    EXPECT_TRUE(SawText("<WARN> Timer doesn't exist.\n"));
    EXPECT_TRUE(SawText("<ERROR> Timer del error!\n"));
}

TEST_F(Manager, DeleteChecksItsArgument)
{
    timer_test::ClearTexts();
    EXPECT_EQ(-1, OsTmrDelete(nullptr));
    EXPECT_TRUE(SawText("<WARN> pstTimer is NULL\n"));
    int local = 0;
    EXPECT_EQ(0, OsTmrDelete(&local));
    EXPECT_EQ(0, local) << "a foreign handle is not touched";
    EXPECT_TRUE(SawText("Timer doesn't exist."));
}

TEST_F(Manager, TheTwoHundredFiftySeventhTimerIsRefused)
{
    for (int i = 0; i < OS_TMR_MAX_NUM; i++) {
        void *h = Create(1, 100000, OS_TMR_PERIODIC);
        ASSERT_NE(nullptr, h) << "timer " << i + 1;
        Keep(h);
    }
    OsTmrInfo info{};
    info.interval10Ms = 100000;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = Record;
    void *handle = nullptr;
    timer_test::ClearTexts();
    EXPECT_EQ(-1, OsTmrCreate(&info, &handle));
    EXPECT_TRUE(SawText("<WARN> malloc TmrAttr"));
}

// Pauses the wheel and returns the tick it stands on.
u32 PauseAndReadTick()
{
    BASTEL_NEWTIME_Pause();
    return CurrentTick();
}

// Creates one-shot fillers that all expire at the next step.
void Fill(u32 count)
{
    for (u32 i = 0; i < count; i++) {
        (void)Create(2, 1, OS_TMR_ONESHOT);
    }
}

// An interval beyond level 1 is cascaded down and expires on its step.
TEST_F(Manager, IntervalAcrossTheCascadeExpiresOnItsStep)
{
    HoldConsumer();
    u32 created = PauseAndReadTick();
    Fill(OS_TMR_QUEUE_SIZE - 1);  // the ring is full after the next step
    (void)Create(300, 300, OS_TMR_ONESHOT);
    timer_test::ClearTexts();
    BASTEL_NEWTIME_Resume();
    ASSERT_TRUE(WaitForText("Task queue is full. Cannot accept new tasks.\n", kLong));
    EXPECT_EQ(created + 300, CurrentTick()) << "the 300 timer was handed over on another step";
    OpenGate();
    ASSERT_TRUE(WaitFor([] { return Calls(300) == 1; }));
    EXPECT_EQ(OS_TMR_QUEUE_SIZE - 1, Calls(2));
    EXPECT_TRUE(WaitForText("Task queue is not full. Try to submit a new task\n"));
}

// Holds the consumer on its first call and pauses the wheel there.
void PauseInGate(OsTmrInfo *info)
{
    Record(info);
    if (!g_gateOpen) {
        BASTEL_NEWTIME_Pause();
        g_gateEntered = true;
        WaitFor([] { return g_gateOpen.load(); }, std::chrono::seconds(60));
    }
}

// The timer's first callback holds the consumer and pauses the wheel; the
// ring is then filled, so the step of its second expiry waits for room and
// the wheel stands on that step.
TEST_F(Manager, PeriodicTimerExpiresEveryInterval)
{
    g_gateEntered = false;
    g_gateOpen = false;
    u32 created = PauseAndReadTick();
    Keep(Create(100, 100, OS_TMR_PERIODIC, PauseInGate));
    BASTEL_NEWTIME_Resume();
    ASSERT_TRUE(WaitFor([] { return g_gateEntered.load(); }, kLong));
    Fill(OS_TMR_QUEUE_SIZE - 1);  // the ring is full after the next step
    timer_test::ClearTexts();
    BASTEL_NEWTIME_Resume();
    ASSERT_TRUE(WaitForText("Task queue is full. Cannot accept new tasks.\n", kLong));
    // On its own step, or on a later one when the wheel ran late (a stalled machine), never a period on.
    const u32 standsOn = CurrentTick();
    EXPECT_GE(standsOn, created + 200u) << "the second expiry came before its step";
    EXPECT_LT(standsOn, created + 300u) << "the second expiry came a period late";
    OpenGate();
    ASSERT_TRUE(WaitFor([] { return Calls(100) >= 2; }));
}

// While the step waits for room, the wheel is free: a callback, the report
// and other threads may create and delete timers.
TEST_F(Manager, FullRingDoesNotBlockTheWheel)
{
    g_createInGate = true;
    g_gateCreated = false;
    HoldConsumer();
    BASTEL_NEWTIME_Pause();
    Fill(OS_TMR_QUEUE_SIZE - 1);
    Keep(Create(3, 2, OS_TMR_PERIODIC));
    timer_test::ClearTexts();
    BASTEL_NEWTIME_Resume();
    ASSERT_TRUE(WaitForText("Task queue is full. Cannot accept new tasks.\n", kLong));
    void *meanwhile = Create(4, 1000, OS_TMR_PERIODIC);
    EXPECT_NE(nullptr, meanwhile);
    EXPECT_EQ(0, OsTmrDelete(meanwhile));
    OpenGate();
    EXPECT_TRUE(WaitFor([] { return g_gateCreated.load(); }, kLong)) << "the held callback could not create a timer";
    g_createInGate = false;
    EXPECT_TRUE(WaitFor([] { return Calls(3) >= 1; }));
}

TEST_F(Manager, TaskIsDroppedWhenTheRingStaysFull)
{
    HoldConsumer();
    PLOV_NewTimeSetWaitTime(5000);
    BASTEL_NEWTIME_Pause();
    Fill(OS_TMR_QUEUE_SIZE);  // one more than the ring holds
    timer_test::ClearTexts();
    BASTEL_NEWTIME_Resume();
    ASSERT_TRUE(WaitForText("<WARN> Task queue is full for 5000 us so a task is thrown.\n", kLong));
    OpenGate();
    ASSERT_TRUE(WaitFor([] { return Calls(2) == OS_TMR_QUEUE_SIZE - 1; }));
    Keep(Create(8, 1, OS_TMR_PERIODIC));
    ASSERT_TRUE(WaitFor([] { return Calls(8) >= 2; })) << "the manager goes on after a drop";
    EXPECT_EQ(OS_TMR_QUEUE_SIZE - 1, Calls(2));
}

// Monotonic times of the expiries of timers 20 and up, by first word.
std::mutex g_timeLock;
std::map<u32, std::vector<i64>> g_fireNs;

i64 MonoNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<i64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Timed(OsTmrInfo *info)
{
    i64 now = MonoNs();
    std::lock_guard<std::mutex> hold(g_timeLock);
    g_fireNs[info->para[0]].push_back(now);
}

std::vector<i64> FireTimes(u32 id)
{
    std::lock_guard<std::mutex> hold(g_timeLock);
    return g_fireNs[id];
}

// A periodic timer expires once per interval of the monotonic clock: within
// 2 % between its first and its latest expiry, and one for the step in flight,
// with the periods a late thread missed counted.
TEST_F(Manager, PeriodicTimerKeepsItsPeriodOnTheMonotonicClock)
{
    constexpr i64 kSpan = 3000000000;  // 3 s
    const u32 intervals[] = {1, 2, 5};
    for (u32 interval : intervals) {
        Keep(Create(20 + interval, interval, OS_TMR_PERIODIC, Timed));
    }
    for (u32 interval : intervals) {
        ASSERT_TRUE(WaitFor(
            [&] {
                std::vector<i64> t = FireTimes(20 + interval);
                return !t.empty() && t.back() - t.front() >= kSpan;
            },
            kLong));
    }
    for (u32 interval : intervals) {
        const std::vector<i64> t = FireTimes(20 + interval);
        ExpectKeepsPeriod(std::vector<int64_t>(t.begin(), t.end()), interval * 10.0, 3.0);
    }
}

// The periods the timer behind handle missed in all, as its latest "fell
// behind" line gives them; 0 when there is none.
u32 MissedInAll(void *handle)
{
    char mark[64];
    snprintf(mark, sizeof(mark), "timer[%p] fell behind: ", handle);
    u32 missed = 0;
    for (const std::string &text : timer_test::Texts()) {
        size_t at = text.find(mark);
        size_t total = at == std::string::npos ? at : text.find(", ", at);
        if (total != std::string::npos) {
            missed = static_cast<u32>(strtoul(text.c_str() + total + 2, nullptr, 10));
        }
    }
    return missed;
}

constexpr u32 kBlockEnd = 900; // written to the order when a block ends
constexpr u32 kMarker = 901;   // a one-shot made at the end of a block

// Holds the consumer for 300 ms, then notes the end of the block and makes a
// marker that expires at the next step: what ran between the two was queued
// during the block.
void BlockConsumer()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> hold(g_orderLock);
        g_order.push_back(kBlockEnd);
    }
    (void)Create(kMarker, 1, OS_TMR_ONESHOT, Ordered);
}

std::atomic<bool> g_blockOnce{false};

void OrderedBlockingOnce(OsTmrInfo *info)
{
    Ordered(info);
    if (g_blockOnce.exchange(false)) {
        BlockConsumer();
    }
}

// Calls of id between the end of the block and the marker.
size_t CallsBetweenBlockAndMarker(const std::vector<u32> &order, u32 id)
{
    auto from = std::find(order.begin(), order.end(), kBlockEnd);
    auto to = std::find(from, order.end(), kMarker);
    return static_cast<size_t>(std::count(from, to, id));
}

// A callback, a periodic timer's own or another timer's, holds the consumer
// for 300 ms, fifteen intervals of two 20 ms timers. Each of them has one
// expiry waiting meanwhile, not fifteen: afterwards it fires once, its
// missed periods are counted, and it keeps firing.
TEST_F(Manager, PeriodicTimerThatFellBehindFiresOnceAfterTheBlock)
{
    struct Case {
        const char *name;
        bool ownCallbackBlocks;
    };
    const Case cases[] = {{"its own callback blocks", true}, {"another timer's callback blocks", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        timer_test::ClearTexts();
        void *late = Create(40, 2, OS_TMR_PERIODIC, OrderedBlockingOnce);
        void *other = Create(41, 2, OS_TMR_PERIODIC, Ordered);
        ASSERT_TRUE(WaitFor([] { return Calls(40) >= 3 && Calls(41) >= 3; }));
        if (c.ownCallbackBlocks) {
            g_blockOnce = true;
        } else {
            (void)Create(0, 1, OS_TMR_ONESHOT, [](OsTmrInfo *) { BlockConsumer(); });
        }
        ASSERT_TRUE(WaitFor([] { return Calls(kMarker) == 1; }, kLong));
        const int lateAt = Calls(40);
        const int otherAt = Calls(41);
        ASSERT_TRUE(WaitFor([&] { return Calls(40) >= lateAt + 10 && Calls(41) >= otherAt + 10; }, kLong))
            << "both keep firing";

        std::vector<u32> order = Order();
        EXPECT_LE(CallsBetweenBlockAndMarker(order, 40), 2u) << "one expiry waited, and the one of the marker's step";
        EXPECT_LE(CallsBetweenBlockAndMarker(order, 41), 2u);
        EXPECT_GE(MissedInAll(late), 10u) << "the missed periods are counted";
        EXPECT_GE(MissedInAll(other), 10u);
        EXPECT_EQ(0, OsTmrDelete(late));
        EXPECT_EQ(0, OsTmrDelete(other));
        DrainConsumer();
    }
}

// While a slow callback holds the consumer, a periodic timer's expiries do
// not pile up in the ring: with fillers that leave room for one task more,
// no step has to wait for room, and the timer fires once after the block.
TEST_F(Manager, HeldConsumerDoesNotFillTheRingWithOneTimersExpiries)
{
    Keep(Create(32, 1, OS_TMR_PERIODIC, Ordered));
    ASSERT_TRUE(WaitFor([] { return Calls(32) >= 5; }));
    BASTEL_NEWTIME_Pause();
    (void)Create(0, 1, OS_TMR_ONESHOT, [](OsTmrInfo *) { BlockConsumer(); });
    // The fillers, an expiry of the timer (two, around its pop) and the
    // marker leave room in the ring; fifteen expiries of the timer do not.
    const u32 fillers = OS_TMR_QUEUE_SIZE - 8;
    for (u32 i = 0; i < fillers; i++) {
        (void)Create(2, 2, OS_TMR_ONESHOT);
    }
    timer_test::ClearTexts();
    BASTEL_NEWTIME_Resume();
    ASSERT_TRUE(WaitFor([] { return Calls(kMarker) == 1; }, kLong));
    EXPECT_EQ(static_cast<int>(fillers), Calls(2));
    EXPECT_EQ(0u, CountTexts("Task queue is full")) << "the wheel never waited";
    EXPECT_LE(CallsBetweenBlockAndMarker(Order(), 32), 2u);
}

TEST_F(Manager, PauseStopsTheWheel)
{
    Keep(Create(9, 1, OS_TMR_PERIODIC));
    ASSERT_TRUE(WaitFor([] { return Calls(9) >= 1; }));
    u32 tick = PauseAndReadTick();
    u32 steps = StepCalls();
    ASSERT_TRUE(WaitFor([&] { return StepCalls() >= steps + 5; }));
    EXPECT_EQ(tick, CurrentTick());
    int calls = Calls(9);
    BASTEL_NEWTIME_Resume();
    ASSERT_TRUE(WaitFor([&] { return Calls(9) > calls; }));
    EXPECT_GT(CurrentTick(), tick);
}

TEST_F(Manager, NewTimeThreadEndsWithTheLastTimer)
{
    void *handle = Create(10, 1000, OS_TMR_PERIODIC);
    EXPECT_TRUE(WaitFor([] { return ThreadNamed("NewTime"); }));
    EXPECT_EQ(0, OsTmrDelete(handle));
    EXPECT_TRUE(WaitFor([] { return !ThreadNamed("NewTime"); }));
    timer_test::ClearTexts();
    Keep(Create(11, 1, OS_TMR_PERIODIC));
    EXPECT_TRUE(SawText("<INFO> CreateTmrThread in"));
    EXPECT_TRUE(WaitFor([] { return Calls(11) >= 1; }));
}

std::atomic<u32> g_firedAtTick{0};

void StampTick(OsTmrInfo *info)
{
    g_firedAtTick = CurrentTick();
    Record(info);
}

// The first timer after NewTime ended counts its interval from when it was
// made, not from the step the ended thread ran last.
TEST_F(Manager, ATimerMadeAfterNewTimeEndedExpiresItsIntervalLater)
{
    void *handle = Create(12, 1, OS_TMR_PERIODIC);
    ASSERT_TRUE(WaitFor([] { return Calls(12) >= 1; }));
    EXPECT_EQ(0, OsTmrDelete(handle));
    ASSERT_TRUE(WaitFor([] { return !ThreadNamed("NewTime"); }));
    // Time for the clock to run past the ended thread's last step (not a
    // wait for an event): 150 steps.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const u32 made = CurrentTick();
    (void)Create(13, 30, OS_TMR_ONESHOT, StampTick);
    ASSERT_TRUE(WaitFor([] { return Calls(13) == 1; }, kLong));
    // Its interval in steps, a few more while the consumer takes it; the
    // ended thread's lag was 100.
    EXPECT_GE(g_firedAtTick.load() - made, 30u);
    EXPECT_LT(g_firedAtTick.load() - made, 30u + 50u);
}

std::atomic<i64> g_firedAtNs{0};

void StampFired(OsTmrInfo *info)
{
    g_firedAtNs = MonoNs();
    Record(info);
}

// With only a one-second timer, NewTime sleeps to its expiries instead of
// waking every 10 ms period: two expiries cost a few wakes, not 200.
TEST_F(Manager, NewTimeSleepsThroughStepsWithNothingDue)
{
    Keep(Create(20, 100, OS_TMR_PERIODIC));
    ASSERT_TRUE(WaitFor([] { return Calls(20) >= 1; }, kLong));
    const long before = WakesOf("NewTime");
    ASSERT_GE(before, 0);
    ASSERT_TRUE(WaitFor([] { return Calls(20) >= 3; }, kLong));
    const long wakes = WakesOf("NewTime") - before;
    EXPECT_LE(wakes, 12) << "NewTime woke " << wakes << " times for two expiries";
}

// A timer made while NewTime sleeps far ahead expires a whole interval after
// it was made, not counted from the step NewTime ran last; and it wakes
// NewTime, which would otherwise sleep past it.
TEST_F(Manager, ATimerMadeWhileNewTimeSleepsExpiresItsIntervalLater)
{
    struct Case {
        u32 id;
        u32 interval;  // steps of 10 ms
    };
    const Case cases[] = {{21, 30}, {22, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        void *slow = Keep(Create(c.id + 10, 100, OS_TMR_PERIODIC));
        (void)slow;
        // Right after an expiry of the slow timer NewTime plans a long sleep.
        const int seen = Calls(c.id + 10);
        ASSERT_TRUE(WaitFor([&] { return Calls(c.id + 10) > seen; }, kLong));
        // Time for NewTime to sleep into (not a wait for an event): its last
        // step now lies 40 steps back.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const i64 made = MonoNs();
        (void)Create(c.id, c.interval, OS_TMR_ONESHOT, StampFired);
        ASSERT_TRUE(WaitFor([&] { return Calls(c.id) == 1; }, kLong));
        // Never early: at least the interval less one step after it was made.
        EXPECT_GE(g_firedAtNs.load() - made, (static_cast<i64>(c.interval) - 1) * 10000000);
    }
}

TEST_F(Manager, SlowCallbackIsReported)
{
    timer_test::ClearTexts();
    void *slow = Create(12, 1, OS_TMR_ONESHOT,
                        [](OsTmrInfo *) { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    EXPECT_TRUE(WaitForText("<ERROR> executeTask execution time is too long! takes time "));
    char named[64];
    snprintf(named, sizeof(named), "executeTask timer[%p] callback[", slow);
    EXPECT_TRUE(WaitForText(named)) << "the line after it names the timer";
    EXPECT_TRUE(SawText("para[0]:12\n"));
}

TEST_F(Manager, Version)
{
    char text[64];
    EXPECT_EQ(-1, OsNewTimeGetVersion(text, 31));
    ASSERT_EQ(0, OsNewTimeGetVersion(text, 32));
    EXPECT_STREQ("NUVIUI NEWTIME 24.0.0 2025-3-12", text);
    timer_test::ClearTexts();
    EXPECT_EQ(-1, OsNewTimeGetVersion(nullptr, 32));
    EXPECT_TRUE(SawText("<ERROR> secure func fail!\n"));
}

TEST_F(Manager, ReportListsActiveTimersAndFitsOrFails)
{
    char small[16];
    EXPECT_EQ(1, OsNewTimeGetInfo(nullptr, 100));
    EXPECT_EQ(1, OsNewTimeGetInfo(small, 0));
    EXPECT_EQ(1, OsNewTimeGetInfo(small, sizeof(small)));

    Keep(Create(13, 1, OS_TMR_PERIODIC));
    Keep(Create(14, 100000, 3));
    ASSERT_TRUE(WaitFor([] { return Calls(13) >= 3; }));
    std::string report = Report();
    EXPECT_EQ(0u, report.find("NEWTIME Timer Infor: \n  Num     pstTmr  Type     MsgQid    ParaNum     PERIOD"));
    EXPECT_NE(std::string::npos, report.find("    1 --     1          1         10 "));
    EXPECT_NE(std::string::npos, report.find("    2 --     3          1    1000000 "));
    EXPECT_EQ(std::string::npos, report.find("    3 -- "));
    EXPECT_NE(std::string::npos, report.find("Summary:\n    g_pstLastTmr: 0x*** \n    g_pstCurTmr: 0x*** \n"));
    EXPECT_NE(std::string::npos, report.find("NewTimer SigAlarm handle thread not match, threadID : "));

    BASTEL_NEWTIME_Pause();
    BASTEL_NEWTIME_ClearInfo();
    report = Report();
    EXPECT_NE(std::string::npos, report.find("    1 --     1          1         10          0 "))
        << "the expiry count is cleared";
}

}  // namespace
