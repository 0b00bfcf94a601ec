/*
 * The node pool: where tasks run, how stopping and waiting treat the
 * queue, and the double-buffered queue's order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "nuvi_video_vlink_pool.h"
#include "vlink_test_support.h"

namespace {

// A handle with its future, taken once, as the node's work-item table keeps it.
struct Tracked {
    std::unique_ptr<ThreadPool::Handle> handle;
    ThreadPool::Future done;
    bool Ready() const { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

Tracked Track(ThreadPool::Handle *handle)
{
    Tracked tracked;
    tracked.handle.reset(handle);
    if (handle != nullptr) {
        tracked.done = handle->get_future();
    }
    return tracked;
}

TEST(VlinkQueue, PopsInPushOrderAcrossTheSwap)
{
    DuelNonblockingQueue<int> queue;
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Pop().has_value());
    queue.Push(1);
    queue.Push(2);
    EXPECT_EQ(queue.Pop().value(), 1);  // swaps the halves
    queue.Push(3);                      // lands in the producer half
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop().value(), 2);
    EXPECT_EQ(queue.Pop().value(), 3);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(VlinkPool, WithoutWorkersTheTaskRunsInsideAdd)
{
    ThreadPool none(0);
    ThreadPool stopped(2);
    stopped.Stop();
    for (ThreadPool *pool : {&none, &stopped}) {
        std::thread::id ranOn;
        Tracked handle = Track(pool->Add([&ranOn] {
            ranOn = std::this_thread::get_id();
            return 0;
        }));
        ASSERT_NE(handle.handle, nullptr);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(handle.Ready());
    }
    EXPECT_EQ(stopped.WaitAllEnd(), 1);
    EXPECT_EQ(stopped.WaitAllEndToStop(), 1);
    stopped.Stop();  // stopping a stopped pool changes nothing
}

TEST(VlinkPool, TenLongTasksHoldEveryWorkerAndAnEleventhWaits)
{
    ThreadPool pool(VLINK_NODE_POOL_SIZE);
    pool.Start();  // already running: no second set of workers
    Gate gate;
    std::atomic<int> started{0};
    std::atomic<bool> eleventh{false};
    std::vector<Tracked> handles;
    for (unsigned i = 0; i < VLINK_NODE_POOL_SIZE; i++) {
        handles.push_back(Track(pool.Add([&] {
            started.fetch_add(1);
            gate.Wait();
            return 0;
        })));
    }
    EXPECT_TRUE(WaitUntil([&] { return started.load() == static_cast<int>(VLINK_NODE_POOL_SIZE); }));
    handles.push_back(Track(pool.Add([&] {
        eleventh.store(true);
        return 0;
    })));
    // Every worker is held at the gate: the eleventh cannot have started.
    EXPECT_FALSE(eleventh.load());
    EXPECT_FALSE(handles.back().Ready());
    gate.Open();
    EXPECT_TRUE(WaitUntil([&] { return eleventh.load(); }));
    EXPECT_EQ(pool.WaitAllEndToStop(), 0);
    for (auto &handle : handles) {
        EXPECT_TRUE(handle.Ready());
    }
}

TEST(VlinkPool, WaitAllEndRunsTheQueueAndRestartsWithAllWorkers)
{
    ThreadPool pool(VLINK_NODE_POOL_SIZE);
    std::atomic<int> ran{0};
    std::vector<Tracked> handles;
    for (int i = 0; i < 50; i++) {
        handles.push_back(Track(pool.Add([&ran] {
            ran.fetch_add(1);
            return 0;
        })));
    }
    ASSERT_EQ(pool.WaitAllEnd(), 0);
    EXPECT_EQ(ran.load(), 50);
    // Ten tasks that wait for each other meet only on ten distinct workers.
    Gate gate;
    std::atomic<int> started{0};
    std::mutex lock;
    std::set<std::thread::id> workers;
    for (unsigned i = 0; i < VLINK_NODE_POOL_SIZE; i++) {
        handles.push_back(Track(pool.Add([&] {
            {
                std::lock_guard<std::mutex> hold(lock);
                workers.insert(std::this_thread::get_id());
            }
            started.fetch_add(1);
            gate.Wait();
            return 0;
        })));
    }
    EXPECT_TRUE(WaitUntil([&] { return started.load() == static_cast<int>(VLINK_NODE_POOL_SIZE); }));
    gate.Open();
    EXPECT_EQ(pool.WaitAllEndToStop(), 0);
    EXPECT_EQ(workers.size(), VLINK_NODE_POOL_SIZE);
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
}

TEST(VlinkPool, StopRunsWhatIsStillQueuedSoNoHandleStaysPending)
{
    ThreadPool pool(1);
    Gate gate;
    std::atomic<int> ran{0};
    std::atomic<bool> held{false};
    Tracked first = Track(pool.Add([&] {
        held.store(true);
        gate.Wait();
        ran.fetch_add(1);
        return 0;
    }));
    // The worker holds the first task before Stop: a worker that had not
    // started yet would leave at once and Stop itself would run the gate.
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    std::vector<Tracked> queued;
    for (int i = 0; i < 3; i++) {
        queued.push_back(Track(pool.Add([&ran] {
            ran.fetch_add(1);
            return 0;
        })));
    }
    std::thread stopper([&pool] { pool.Stop(); });
    // Once the pool refuses, Stop has let the workers go: the three queued
    // tasks are left for Stop itself.
    std::vector<Tracked> probes;
    EXPECT_TRUE(WaitUntil([&] {
        probes.push_back(Track(pool.Add([] { return 0; })));
        return probes.back().handle == nullptr;
    }));
    gate.Open();
    stopper.join();
    EXPECT_EQ(ran.load(), 4);
    for (auto &probe : probes) {
        EXPECT_TRUE(probe.handle == nullptr || probe.Ready());
    }
    EXPECT_TRUE(first.Ready());
    for (auto &handle : queued) {
        EXPECT_TRUE(handle.Ready());
    }
}

// Each task queues the next and then waits for all ten: the chain completes
// only if a task queued from a busy worker wakes a sleeping one.
TEST(VlinkPool, ATaskQueuedFromARunningTaskWakesAnotherWorker)
{
    ThreadPool pool(VLINK_NODE_POOL_SIZE);
    Gate gate;
    std::atomic<int> started{0};
    std::mutex lock;
    std::vector<Tracked> handles;  // guarded by lock
    std::function<int()> link = [&]() -> int {
        if (started.fetch_add(1) + 1 < static_cast<int>(VLINK_NODE_POOL_SIZE)) {
            std::lock_guard<std::mutex> hold(lock);
            handles.push_back(Track(pool.Add(link)));
        }
        gate.Wait();
        return 0;
    };
    {
        std::lock_guard<std::mutex> hold(lock);
        handles.push_back(Track(pool.Add(link)));
    }
    EXPECT_TRUE(WaitUntil([&] { return started.load() == static_cast<int>(VLINK_NODE_POOL_SIZE); }));
    gate.Open();
    EXPECT_EQ(pool.WaitAllEndToStop(), 0);
    std::lock_guard<std::mutex> hold(lock);
    for (auto &handle : handles) {
        EXPECT_TRUE(handle.Ready());
    }
}

// The owner deletes a handle the moment its future reads set, as the node's
// reaping does; a future times out before the set and wakes its waiter on it.
TEST(VlinkPool, AHandleWakesItsWaiterAndMayGoOnceSet)
{
    ThreadPool pool(2);
    for (int i = 0; i < 2000; i++) {
        Tracked handle = Track(pool.Add([] { return 0; }));
        ASSERT_NE(handle.handle, nullptr);
        if (i % 2 == 0) {
            handle.done.wait();
        } else {
            while (!handle.Ready()) {
            }
        }
        handle.handle.reset();
    }
    ThreadPool::Handle unset;
    ThreadPool::Future future = unset.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(1)), std::future_status::timeout);
    std::thread setter([&unset] { unset.set_value(); });
    future.wait();
    setter.join();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

}  // namespace
