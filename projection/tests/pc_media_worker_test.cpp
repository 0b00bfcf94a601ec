// The media worker's order and waits: the session's jobs run in the order
// they were posted, a periodic check waits at most once in the queue and
// gives way to them, a drain returns only once everything posted before it
// ran, and work handed over without a started worker runs on its caller.
// Each case runs in a forked child, so that no worker thread stays in this
// process.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "pc_media_face.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

constexpr u32 kBoundMs = 10000;
constexpr u32 kShortDrainMs = 300;

// A job that holds the worker until opened.
class Gate {
public:
    void Hold()
    {
        std::unique_lock<std::mutex> guard(lock_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(guard, [this] { return open_; });
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(kBoundMs), [this] { return entered_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// What the jobs did, in order; thread-safe.
class Trace {
public:
    void Add(const std::string &what)
    {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.push_back(what);
    }
    std::vector<std::string> All()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> seen_;
};

// Whether thread tid of this process sleeps (waits on a lock or condition).
bool Sleeping(pid_t tid)
{
    const std::string stat = nuvi::testing::ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

TEST(MediaWorker, WithoutAStartedWorkerJobsRunOnTheirCaller)
{
    ExpectChildPasses([] {
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id ran;
        EXPECT_TRUE(ProjectionMediaWorker::Post([&ran] { ran = std::this_thread::get_id(); }));
        EXPECT_EQ(ran, self);
        ran = std::thread::id();
        ProjectionMediaWorker::Run([&ran] { ran = std::this_thread::get_id(); });
        EXPECT_EQ(ran, self);
        EXPECT_TRUE(ProjectionMediaWorker::Drain(kBoundMs));
        EXPECT_FALSE(ProjectionMediaWorker::OnWorker());
    });
}

// Held busy, the worker queues: a second check of one kind is dropped, the
// session's jobs keep their order and go before the waiting checks.
TEST(MediaWorker, SessionJobsKeepTheirOrderAndGoBeforeTheWaitingChecks)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(ProjectionMediaWorker::Start());
        Gate gate;
        Trace trace;
        ASSERT_TRUE(ProjectionMediaWorker::Post([&gate] { gate.Hold(); }));
        ASSERT_TRUE(gate.WaitEntered());
        using W = ProjectionMediaWorker;
        EXPECT_TRUE(W::Post([&trace] { trace.Add("screen"); }, W::kScreenCheck));
        EXPECT_FALSE(W::Post([&trace] { trace.Add("screen again"); }, W::kScreenCheck)) << "one waits already";
        EXPECT_TRUE(W::Post([&trace] { trace.Add("open"); }));
        EXPECT_TRUE(W::Post([&trace] { trace.Add("report"); }, W::kRealtimeReport));
        EXPECT_TRUE(W::Post([&trace] { trace.Add("close"); }));
        gate.Open();
        ASSERT_TRUE(W::Drain(kBoundMs));
        EXPECT_EQ(trace.All(), (std::vector<std::string>{"open", "close", "screen", "report"}));
        // Run once it ran: a check of the kind may be queued again.
        EXPECT_TRUE(W::Post([&trace] { trace.Add("screen"); }, W::kScreenCheck));
        ASSERT_TRUE(W::Drain(kBoundMs));
        EXPECT_EQ(trace.All().size(), 5u);
    });
}

// A drain waits for a check posted before it even while a job posted after
// it went first; Run returns once its job ran and runs at once on the worker.
TEST(MediaWorker, ADrainWaitsForEverythingPostedBeforeIt)
{
    ExpectChildPasses([] {
        ASSERT_TRUE(ProjectionMediaWorker::Start());
        using W = ProjectionMediaWorker;
        Gate busy;
        Gate check;
        std::atomic<bool> checked{false};
        ASSERT_TRUE(W::Post([&busy] { busy.Hold(); }));
        ASSERT_TRUE(busy.WaitEntered());
        ASSERT_TRUE(W::Post(
            [&check, &checked] {
                check.Hold();
                checked = true;
            },
            W::kScreenCheck));
        // A drain with a bound shorter than the check is held.
        std::atomic<bool> drained{true};
        std::atomic<pid_t> drainer{0};
        std::thread drain([&drained, &drainer] {
            drainer = static_cast<pid_t>(syscall(SYS_gettid));
            drained = W::Drain(kShortDrainMs);
        });
        // Once the drain waits, a session job posted after it runs ahead of the check.
        ASSERT_TRUE(WaitFor([&drainer] { return drainer.load() != 0 && Sleeping(drainer.load()); }));
        std::atomic<bool> later{false};
        ASSERT_TRUE(W::Post([&later] { later = true; }));
        busy.Open();
        ASSERT_TRUE(check.WaitEntered());
        EXPECT_TRUE(later.load());
        drain.join();
        EXPECT_FALSE(drained.load()) << "the drain returned while the check it came after still ran";
        check.Open();
        EXPECT_TRUE(W::Drain(kBoundMs));
        EXPECT_TRUE(checked.load());

        bool onWorker = false;
        bool nested = false;
        W::Run([&] {
            onWorker = W::OnWorker();
            W::Run([&nested] { nested = true; });  // on the worker itself: at once
        });
        EXPECT_TRUE(onWorker);
        EXPECT_TRUE(nested);
    });
}

}  // namespace
