// The message looper: a sorted pending list under one mutex, one thread.
#include "handler.h"

#include <algorithm>
#include <cassert>

#include "os_thread.h"

// Runs posted functions on one named thread in order of due time. Callers add messages under lock_
// and notify wake_; Loop sleeps on that condition until the message at the back of pending_ is
// due, then takes it out and dispatches it unlocked. Two stop flags, guarded by the same lock, end
// the loop either at once or when the list is empty.
Message::Message(int w, int a1, int a2, long delayMs) : what(w), arg1(a1), arg2(a2) { SetTime(delayMs); }

void Message::SetTime(long delayMs) { when_ = Clock::now() + std::chrono::milliseconds(delayMs); }

// thread_ is declared last in the class, so the lock, the list and the stop flags are already
// constructed when Loop starts using them.
Handler::Handler(const std::string &name) : name_(name), thread_([this] { Loop(); }) {}

Handler::~Handler()
{
    assert(std::this_thread::get_id() != thread_.get_id());
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopNow_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    pending_.clear();
}

int Handler::PostAtTime(std::function<void()> task, long delayMs)
{
    if (delayMs < 0 || !task) {
        return 0;
    }
    Message message(0, 0, 0, delayMs);
    message.SetFunction(std::move(task));
    {
        std::lock_guard<std::mutex> guard(lock_);
        pending_.push_back(std::move(message));
        // Sorted by falling due time: delays of 30, 10 and 20 ms posted together end as 30, 20,
        // 10, and pop_back takes the 10 first.
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Message &a, const Message &b) { return a > b; });
    }
    wake_.notify_all();
    return 1;
}

void Handler::StopSafty(bool drain)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (drain) {
        stopDrained_ = true;
    } else {
        stopNow_ = true;
    }
}

void Handler::DispatchMessage(Message &message)
{
    if (message.Task()) {
        message.Task()();
    } else if (message.what >= 0) {
        HandleMessage(message);
    }
}

void Handler::Loop()
{
    OsPthreadSetName(name_.c_str());
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        while (pending_.empty() && !stopNow_ && !stopDrained_) {
            wake_.wait(lock);
        }
        if (stopNow_) {
            pending_.clear();
            return;
        }
        if (pending_.empty()) {
            return; /* drained */
        }
        const Message::Clock::time_point due = pending_.back().When();
        if (Message::Clock::now() < due) {
            /* Woken early by a stop or an earlier post: look again. */
            wake_.wait_until(lock, due);
            continue;
        }
        Message next = std::move(pending_.back());
        pending_.pop_back();
        // The mutex is not recursive, so a task that posts to this same handler would deadlock if
        // the lock were still held.
        lock.unlock();
        DispatchMessage(next);
        lock.lock();
    }
}
