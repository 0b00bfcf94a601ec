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
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore.h>
#include <thread>
#include <utility>
#include <vector>

/*
 * A promise without value and its future. Setting it makes no system call
 * unless a thread waits on the future (std::promise wakes through its once
 * flag on every set, waiter or not).
 */
class TaskPromise {
    struct State {
        std::atomic<bool> set{false};
        std::atomic<int> waiters{0};  // changed under lock
        std::mutex lock;
        std::condition_variable cond;
    };

public:
    class Future {
    public:
        Future() = default;
        bool valid() const { return m_state != nullptr; }
        void wait() const
        {
            if (m_state->set.load()) {
                return;
            }
            std::unique_lock<std::mutex> hold(m_state->lock);
            m_state->waiters.fetch_add(1);
            m_state->cond.wait(hold, [this] { return m_state->set.load(); });
            m_state->waiters.fetch_sub(1);
        }
        template <typename Rep, typename Period>
        std::future_status wait_for(const std::chrono::duration<Rep, Period> &timeout) const
        {
            if (m_state->set.load()) {
                return std::future_status::ready;
            }
            if (timeout <= timeout.zero()) {
                return std::future_status::timeout;
            }
            std::unique_lock<std::mutex> hold(m_state->lock);
            m_state->waiters.fetch_add(1);
            bool set = m_state->cond.wait_for(hold, timeout, [this] { return m_state->set.load(); });
            m_state->waiters.fetch_sub(1);
            return set ? std::future_status::ready : std::future_status::timeout;
        }

    private:
        friend class TaskPromise;
        explicit Future(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    Future get_future() const { return Future(m_state); }
    // The owner may delete the promise as soon as the future reads set: the
    // state is held here until the waiters heard of it.
    void set_value()
    {
        std::shared_ptr<State> state = m_state;
        state->set.store(true);
        if (state->waiters.load() != 0) {
            std::lock_guard<std::mutex> hold(state->lock);
            state->cond.notify_all();
        }
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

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
    using Handle = TaskPromise;
    using Future = TaskPromise::Future;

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
    // One per worker: an idle worker sleeps on its own semaphore, so a task
    // wakes the one worker it was handed to and no other. (A condition
    // variable's mutex comes back from a wait marked contended and costs a
    // second system call on its unlock.) Posted once per time the worker
    // was taken off the idle list.
    struct Parking {
        Parking() { sem_init(&sem, 0, 0); }
        ~Parking() { sem_destroy(&sem); }
        Parking(const Parking &) = delete;
        Parking &operator=(const Parking &) = delete;
        sem_t sem;
    };

    std::optional<Item> Take(Parking *self);
    void ThreadFunc(Parking *self);
    static void Wake(Parking *parking);
    void RunQueued();
    int WaitQueueEmpty();

    const unsigned long m_size;
    std::mutex m_lifeLock;
    std::mutex m_queueLock;
    std::vector<std::thread> m_workers;  // guarded by m_lifeLock
    std::vector<std::unique_ptr<Parking>> m_parking;  // one per worker, for the pool's life
    std::atomic<size_t> m_workerCount{0};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_doneWaiters{0};  // changed under m_queueLock
    std::condition_variable m_taskDone;
    // Guarded by m_queueLock: the workers asleep (last parked at the back),
    // the tasks queued, and the workers woken that have not looked yet.
    std::vector<Parking *> m_idle;
    size_t m_queued = 0;
    size_t m_waking = 0;
    DuelNonblockingQueue<Item> m_queue;
};

#endif /* NUVI_VIDEO_VLINK_POOL_H */
