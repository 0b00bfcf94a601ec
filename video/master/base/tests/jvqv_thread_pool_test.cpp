// The engine's thread pool and its dual queue.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "jvqv_thread_pool.h"
#include "nuvi_testing.h"

namespace {

using nuvi::testing::WaitFor;

TEST(JvqvThreadPoolTest, WithoutWorkersTasksRunAtOnceAndOnce)
{
    for (u64 size : { 0ull, 2ull }) {
        Jvqv::ThreadPool pool(size);
        if (size == 0) {
            pool.Start();
        }
        int runs = 0;
        const std::thread::id caller = std::this_thread::get_id();
        std::thread::id ranOn;
        EXPECT_EQ(0u, pool.Add([&] {
            runs++;
            ranOn = std::this_thread::get_id();
            return true;
        }));
        EXPECT_EQ(1, runs) << size;
        EXPECT_EQ(caller, ranOn);
        EXPECT_EQ(0u, pool.Add(Jvqv::ThreadPool::Task()));  // empty: skipped
        // Started with no worker it counts as running; never started it does not.
        EXPECT_EQ(size == 0 ? 0u : 1u, size == 0 ? pool.WaitAllEnd() : pool.WaitAllEndToStop());
    }
}

TEST(JvqvThreadPoolTest, ATaskReturningTrueRunsAgain)
{
    Jvqv::ThreadPool pool(2);
    pool.Start();
    std::atomic<int> runs{ 0 };
    ASSERT_EQ(0u, pool.Add([&] { return ++runs < 4; }));
    ASSERT_TRUE(WaitFor([&] { return runs.load() == 4; }));
    EXPECT_EQ(0u, pool.WaitAllEndToStop());
    EXPECT_EQ(4, runs.load());
    EXPECT_EQ(1u, pool.WaitAllEndToStop());
}

TEST(JvqvThreadPoolTest, StopJoinsWorkersAndLaterTasksRunAtOnce)
{
    std::atomic<int> periodic{ 0 };
    {
        Jvqv::ThreadPool pool(3);
        pool.Start();
        pool.Start();  // running: no effect
        ASSERT_EQ(0u, pool.Add([&] {
            periodic++;
            return true;  // runs until the pool stops
        }));
        ASSERT_TRUE(WaitFor([&] { return periodic.load() > 10; }));
        pool.Stop();
        const int atStop = periodic.load();
        pool.Stop();  // stopped: no effect
        EXPECT_EQ(atStop, periodic.load());
        int once = 0;
        EXPECT_EQ(0u, pool.Add([&] { return ++once > 0; }));  // no workers: at once, once
        EXPECT_EQ(1, once);
        pool.Start();
        ASSERT_EQ(0u, pool.Add([&] {
            periodic++;
            return true;
        }));
        ASSERT_TRUE(WaitFor([&] { return periodic.load() > atStop + 10; }));
    }  // the destructor stops and joins the running pool
    const int afterDestroy = periodic.load();
    EXPECT_EQ(afterDestroy, periodic.load());
}

TEST(JvqvDuelQueueTest, ItemsComeOutInPushOrder)
{
    Jvqv::DuelNonblockingQueue<int> q;
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_FALSE(q.Pop().has_value());
    constexpr int kPerThread = 2000;
    std::vector<std::thread> pushers;
    std::mutex orderLock;
    std::vector<int> pushed;
    for (int t = 0; t < 4; t++) {
        pushers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; i++) {
                std::lock_guard<std::mutex> lock(orderLock);  // record the order of the pushes
                q.Push(t * kPerThread + i);
                pushed.push_back(t * kPerThread + i);
            }
        });
    }
    std::vector<int> popped;
    while (popped.size() < 4u * kPerThread) {
        std::optional<int> v = q.Pop();
        if (v) {
            popped.push_back(*v);
        }
    }
    for (std::thread &t : pushers) {
        t.join();
    }
    EXPECT_EQ(pushed, popped);
    EXPECT_TRUE(q.IsEmpty());
    // With switching off, items behind the switch are held back.
    q.Push(1);
    q.SetSwitchEnable(false);
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_FALSE(q.Pop().has_value());
    q.SetSwitchEnable(true);
    EXPECT_EQ(1, q.Pop().value_or(-1));
}

}  // namespace
