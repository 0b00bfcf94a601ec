/*
 * The node pool: a fixed set of worker threads that run tasks and complete
 * each task's handle once it ran. Submitters push into a double-buffered
 * queue (a producer half and a consumer half, each behind its own lock,
 * swapped when the consumer half runs dry), so pushes and pops seldom meet.
 *
 * Lock order: the lifecycle lock before the queue lock. A stopping pool
 * runs the tasks still queued on the stopping thread, so every handle it
 * gave out is completed.
 */
#ifndef NUVI_VIDEO_VLINK_POOL_H
#define NUVI_VIDEO_VLINK_POOL_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

template <typename T>
class DuelNonblockingQueue {
public:
    void Push(T &&item)
    {
        std::lock_guard<std::mutex> hold(m_inLock);
        m_in.push_back(std::move(item));
    }

    // The oldest item, or nothing.
    std::optional<T> Pop()
    {
        std::lock_guard<std::mutex> hold(m_outLock);
        if (m_out.empty()) {
            std::lock_guard<std::mutex> holdIn(m_inLock);
            m_out.swap(m_in);
        }
        if (m_out.empty()) {
            return std::nullopt;
        }
        std::optional<T> item(std::move(m_out.front()));
        m_out.pop_front();
        return item;
    }

    bool IsEmpty()
    {
        std::lock_guard<std::mutex> hold(m_outLock);
        std::lock_guard<std::mutex> holdIn(m_inLock);
        return m_out.empty() && m_in.empty();
    }

private:
    // Lock order: m_outLock before m_inLock.
    std::deque<T> m_in;   // guarded by m_inLock
    std::deque<T> m_out;  // guarded by m_outLock
    std::mutex m_inLock;
    std::mutex m_outLock;
};

class ThreadPool {
public:
    using Task = std::function<int()>;
    /* Completed (set) once the task ran; the submitter owns and deletes it. */
    using Handle = std::promise<void>;

    explicit ThreadPool(unsigned long size);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    void Start();
    void Stop();
    /* The task's handle; null when the pool is being stopped (nothing is
     * queued then). Without workers the task runs here, before the return. */
    Handle *Add(const Task &task);
    /* 0 once every queued task ran and the pool runs again; 1 if stopped. */
    int WaitAllEnd();
    /* 0 once every queued task ran and the pool stopped; 1 if stopped. */
    int WaitAllEndToStop();

private:
    using Item = std::pair<Task, Handle *>;

    std::optional<Item> Take();
    void ThreadFunc();
    void RunQueued();
    int WaitQueueEmpty();

    const unsigned long m_size;
    std::mutex m_lifeLock;
    std::mutex m_queueLock;
    std::vector<std::thread> m_workers;  // guarded by m_lifeLock
    std::atomic<size_t> m_workerCount{0};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_doneWaiters{0};  // changed under m_queueLock
    std::condition_variable m_taskAvailable;
    std::condition_variable m_taskDone;
    DuelNonblockingQueue<Item> m_queue;
};

#endif /* NUVI_VIDEO_VLINK_POOL_H */
