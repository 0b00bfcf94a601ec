/*
 * The engine's exported thread pool: workers take tasks from the dual queue
 * and put a task that returned true back at its end.
 */
#include "jvqv_thread_pool.h"

#include <chrono>

namespace Jvqv {

// Runs tasks on size_ worker threads, each looping between Take, which sleeps on cond_, and the
// task itself. poolLock_ serialises Start, Stop and Add, while workerLock_ closes the gap between
// a worker's check and its sleep; where both are held, poolLock_ comes first. With no workers,
// before Start or after Stop, Add runs the task in the caller's thread. Stop can leave tasks
// queued, so both WaitAllEnd calls first poll until the queue is empty.
ThreadPool::ThreadPool(u64 size) : size_(size) {}

ThreadPool::~ThreadPool()
{
    Stop();
}

void ThreadPool::Start()
{
    std::lock_guard<std::mutex> lock(poolLock_);
    if (running_.load()) {
        return;
    }
    running_.store(true);
    threads_.reserve(static_cast<size_t>(size_));
    for (u64 i = 0; i < size_; i++) {
        threads_.emplace_back([this] { ThreadFunc(); });
    }
}

void ThreadPool::Stop()
{
    std::lock_guard<std::mutex> lock(poolLock_);
    if (!running_.load()) {
        return;
    }
    {
        // The flag changes under workerLock_, so a worker that has just found it true cannot miss
        // the wake-up and sleep on, which would hang the joins below.
        std::lock_guard<std::mutex> worker(workerLock_);
        running_.store(false);
        cond_.notify_all();
    }
    for (std::thread &t : threads_) {
        t.join();
    }
    threads_.clear();
    threads_.shrink_to_fit();
}

u32 ThreadPool::Add(const Task &task)
{
    {
        std::unique_lock<std::mutex> lock(poolLock_);
        if (!threads_.empty()) {
            if (!running_.load()) {
                return 1;
            }
            tasks_.Push(task);
            std::lock_guard<std::mutex> worker(workerLock_);
            cond_.notify_one();
            return 0;
        }
    }
    if (task) {
        (void)task();
    }
    return 0;
}

std::optional<ThreadPool::Task> ThreadPool::Take()
{
    std::unique_lock<std::mutex> lock(workerLock_);
    // Testing and popping under one lock keeps another worker from taking the last task in
    // between; a stop ends the wait even with nothing queued.
    cond_.wait(lock, [this] { return !running_.load() || !tasks_.IsEmpty(); });
    if (tasks_.IsEmpty()) {
        return std::nullopt;
    }
    return tasks_.Pop();
}

void ThreadPool::ThreadFunc()
{
    while (running_.load()) {
        std::optional<Task> task = Take();
        if (task && *task) {
            // Stop keeps poolLock_ while it joins this thread, so waiting for that lock here would
            // never end; it is only tried.
            if ((*task)() && running_.load()) {
                // Back to the end of the queue; a stop in progress drops it.
                std::unique_lock<std::mutex> lock(poolLock_, std::try_to_lock);
                if (lock.owns_lock() && running_.load()) {
                    tasks_.Push(*task);
                    std::lock_guard<std::mutex> worker(workerLock_);
                    cond_.notify_one();
                } else if (!lock.owns_lock()) {
                    tasks_.Push(*task);  // Stop holds the pool lock; the task waits in the queue
                }
            }
        }
    }
}

u32 ThreadPool::WaitAllEnd()
{
    if (!running_.load()) {
        return 1;
    }
    tasks_.SetSwitchEnable(false);
    while (!tasks_.IsEmpty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An empty queue can still mean tasks in progress; the join in Stop waits for those.
    Stop();
    Start();
    tasks_.SetSwitchEnable(true);
    {
        std::lock_guard<std::mutex> worker(workerLock_);
        cond_.notify_all();
    }
    return 0;
}

u32 ThreadPool::WaitAllEndToStop()
{
    if (!running_.load()) {
        return 1;
    }
    while (!tasks_.IsEmpty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Stop();
    return 0;
}

}  // namespace Jvqv
