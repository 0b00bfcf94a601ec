/*
 * A small pool of worker threads whose tasks may run periodically (a task
 * that returns true is queued again), over a queue built from two plain
 * queues so that adding and taking hardly ever contend for one lock.
 */
#ifndef JVQV_THREAD_POOL_H
#define JVQV_THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <vector>

#include "nuvi_base.h"

namespace Jvqv {

template <typename T> class NonblockingQueueProducer {
public:
    explicit NonblockingQueueProducer(std::shared_ptr<std::queue<T>> q) : q_(std::move(q)) {}
    virtual ~NonblockingQueueProducer() = default;
    // True when the queue holds exactly this one item afterwards.
    bool Push(const T &item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        q_->push(item);
        return q_->size() == 1;
    }
    // Waits for a push in progress.
    void Sync() { std::lock_guard<std::mutex> lock(mutex_); }

private:
    std::shared_ptr<std::queue<T>> q_;
    std::mutex mutex_;
};

template <typename T> class NonblockingQueueConsumer {
public:
    explicit NonblockingQueueConsumer(std::shared_ptr<std::queue<T>> q) : q_(std::move(q)) {}
    virtual ~NonblockingQueueConsumer() = default;
    std::optional<T> Pop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (q_->empty()) {
            return std::nullopt;
        }
        T item = std::move(q_->front());
        q_->pop();
        return item;
    }
    bool IsEmpty()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return q_->empty();
    }

private:
    std::shared_ptr<std::queue<T>> q_;
    std::mutex mutex_;
};

template <typename T> class DuelNonblockingQueue {
public:
    struct NonblockingQueue {
        std::shared_ptr<std::queue<T>> q = std::make_shared<std::queue<T>>();
        NonblockingQueueProducer<T> producer{ q };
        NonblockingQueueConsumer<T> consumer{ q };
    };

    DuelNonblockingQueue() = default;
    virtual ~DuelNonblockingQueue() = default;
    DuelNonblockingQueue(const DuelNonblockingQueue &) = delete;
    DuelNonblockingQueue &operator=(const DuelNonblockingQueue &) = delete;

    void Push(const T &item)
    {
        std::lock_guard<std::mutex> lock(pushLock_);
        if (queues_[producer_.load()].producer.Push(item)) {
            newItems_.store(true);
        }
    }

    std::optional<T> Pop()
    {
        std::lock_guard<std::mutex> lock(takeLock_);
        queues_[producer_.load()].producer.Sync();
        std::optional<T> item = queues_[producer_.load() ^ 1].consumer.Pop();
        if (item || !newItems_.load()) {
            return item;
        }
        if (!SwitchForTake()) {
            return std::nullopt;
        }
        return queues_[producer_.load() ^ 1].consumer.Pop();
    }

    bool IsEmpty()
    {
        std::lock_guard<std::mutex> lock(takeLock_);
        queues_[producer_.load()].producer.Sync();
        if (!queues_[producer_.load() ^ 1].consumer.IsEmpty()) {
            return false;
        }
        if (!newItems_.load() || !SwitchForTake()) {
            return true;
        }
        return queues_[producer_.load() ^ 1].consumer.IsEmpty();
    }

    // Swaps the roles of the two queues when switching is enabled.
    void Switch()
    {
        std::lock_guard<std::mutex> lock(pushLock_);
        if (switchEnable_.load()) {
            producer_.store(producer_.load() ^ 1);
        }
    }

    void SetSwitchEnable(bool enable) { switchEnable_.store(enable); }

private:
    // Called with the take lock held: the roles change under the push lock
    // too, so no push runs on the queue that becomes the consumer queue.
    // While switching is disabled the mark stays for a later take.
    bool SwitchForTake()
    {
        std::lock_guard<std::mutex> lock(pushLock_);
        if (!switchEnable_.load()) {
            return false;
        }
        newItems_.store(false);
        producer_.store(producer_.load() ^ 1);
        return true;
    }

    NonblockingQueue queues_[2];
    std::atomic<u8> producer_{ 0 };
    std::atomic<bool> newItems_{ false };
    std::atomic<bool> switchEnable_{ true };
    std::mutex pushLock_;
    std::mutex takeLock_;
};

class NUVI_API ThreadPool {
public:
    using Task = std::function<bool()>;

    explicit ThreadPool(u64 size);
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    void Start();
    void Stop();
    // 0 when queued or run, 1 when the pool is stopping.
    u32 Add(const Task &task);
    u32 WaitAllEnd();
    u32 WaitAllEndToStop();

private:
    std::optional<Task> Take();
    void ThreadFunc();

    const u64 size_;
    std::mutex poolLock_;
    std::mutex workerLock_;
    std::vector<std::thread> threads_;  /* guarded by poolLock_ */
    std::atomic<bool> running_{ false };
    std::condition_variable cond_;      // idle workers wait here under workerLock_
    DuelNonblockingQueue<Task> tasks_;
};

}  // namespace Jvqv

#endif /* JVQV_THREAD_POOL_H */
