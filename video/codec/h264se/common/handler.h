/*
 * Handler: a message looper, one named thread that runs posted functions in
 * the order of their due times. Posting is thread-safe; the functions run on
 * the looper thread only, without the looper's lock held.
 */
#ifndef SW_HANDLER_H
#define SW_HANDLER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Message {
public:
    using Clock = std::chrono::steady_clock;

    Message(int what = 0, int arg1 = 0, int arg2 = 0, long delayMs = 0);
    virtual ~Message() = default;
    Message(const Message &) = default;
    Message &operator=(const Message &) = default;

    void SetTime(long delayMs);
    void SetFunction(std::function<void()> task) { task_ = std::move(task); }
    bool operator>(const Message &other) const { return when_ > other.when_; }

    int what;
    int arg1;
    int arg2;
    const std::function<void()> &Task() const { return task_; }
    Clock::time_point When() const { return when_; }

private:
    std::function<void()> task_;
    Clock::time_point when_;
};

class Handler {
public:
    explicit Handler(const std::string &name);
    virtual ~Handler();
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;

    /* 1 when posted; 0 for an empty task or a negative delay. */
    int Post(std::function<void()> task) { return PostAtTime(std::move(task), 0); }
    int PostAtTime(std::function<void()> task, long delayMs);
    /* Stop when drained (true) or at once (false); the destructor wakes the loop. */
    void StopSafty(bool drain);
    void DispatchMessage(Message &message);
    virtual void HandleMessage(Message &) {}

private:
    void Loop();

    const std::string name_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Message> pending_;  // guarded by lock_; latest due first, next to run last
    bool stopNow_ = false;          // guarded by lock_
    bool stopDrained_ = false;      // guarded by lock_
    std::thread thread_;
};

#endif /* SW_HANDLER_H */
