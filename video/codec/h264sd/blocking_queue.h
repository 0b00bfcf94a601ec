/*
 * BlockingQueue: a FIFO with its own mutex and condition variable; Pop
 * waits for a value, without limit for a time-out of 0 or less.
 */
#ifndef BLOCKING_QUEUE_H
#define BLOCKING_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

template <typename T>
class BlockingQueue {
public:
    void Push(const T &value)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            items_.push_back(value);
        }
        ready_.notify_one();
    }

    bool Pop(T *out, int timeoutMs)
    {
        if (out == nullptr) {
            return false;
        }
        std::unique_lock<std::mutex> lock(lock_);
        if (timeoutMs <= 0) {
            ready_.wait(lock, [this] { return !items_.empty(); });
        } else if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !items_.empty(); })) {
            return false;
        }
        *out = items_.front();
        items_.pop_front();
        return true;
    }

    size_t GetSize()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return items_.size();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        items_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<T> items_;  // guarded by lock_
};

#endif /* BLOCKING_QUEUE_H */
