// A thread standing in for the media-control server task: it takes jobs
// from a queue, one at a time; a request presents its run id to
// SyncCallback::IsAvailableAndExecute, as the server's handler of the
// synchronous-callback message does. Execute is the executor side: it queues
// the id and waits for the answer with a bound.
#ifndef SERVER_TASK_STANDIN_H
#define SERVER_TASK_STANDIN_H

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "media_sync_callback.h"

namespace mc_test {

// A one-way signal with a bounded wait.
class Event {
public:
    void Set()
    {
        std::lock_guard<std::mutex> guard(lock_);
        set_ = true;
        cond_.notify_all();
    }
    bool Wait(std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(lock_);
        return cond_.wait_for(guard, bound, [this] { return set_; });
    }

private:
    std::mutex lock_;
    std::condition_variable cond_;
    bool set_ = false;  // guarded by lock_
};

class ServerTask {
public:
    // The bound of the real server's executor.
    static constexpr std::chrono::milliseconds kAnswerBound{ 3000 };

    ServerTask() : thread_([this] { Loop(); }) {}
    ~ServerTask()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        cond_.notify_all();
        thread_.join();
    }
    ServerTask(const ServerTask &) = delete;
    ServerTask &operator=(const ServerTask &) = delete;

    // Queues any job for the task.
    void PostJob(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            queue_.push_back(std::move(job));
        }
        cond_.notify_all();
    }

    // Queues one request; done (when set) gets the answer on the task.
    void Post(uint64_t runId, std::function<void(bool)> done = nullptr)
    {
        PostJob([this, runId, done] {
            bool ran = SyncCallback::IsAvailableAndExecute(runId);
            {
                std::lock_guard<std::mutex> guard(lock_);
                answers_.emplace_back(runId, ran);
            }
            if (done) {
                done(ran);
            }
        });
    }

    // Executor: 0 when the task answered within the bound, else 1.
    int32_t Execute(uint64_t runId, std::chrono::milliseconds bound = kAnswerBound)
    {
        // shared with the task, which may answer after this call gave up
        auto answered = std::make_shared<Event>();
        Post(runId, [answered](bool) { answered->Set(); });
        return answered->Wait(bound) ? 0 : 1;
    }

    // Execute as an executor to install.
    SyncExecutor Executor()
    {
        return [this](const SyncCallback &callback) { return Execute(callback.RunId()); };
    }

    std::thread::id Id() const { return thread_.get_id(); }

    // Every (run id, result) presented so far, in order.
    std::vector<std::pair<uint64_t, bool>> Answers()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return answers_;
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            cond_.wait(guard, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            std::function<void()> job = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            job();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> queue_;         // guarded by lock_
    std::vector<std::pair<uint64_t, bool>> answers_;  // guarded by lock_
    bool stop_ = false;                               // guarded by lock_
    std::thread thread_;  // last: starts once the members above exist
};

// Installs an executor for the test and leaves the process without one
// when the test ends.
class ExecutorGuard {
public:
    explicit ExecutorGuard(SyncExecutor executor) { RegisterSyncFunction(std::move(executor)); }
    ~ExecutorGuard() { RegisterSyncFunction(nullptr); }
    ExecutorGuard(const ExecutorGuard &) = delete;
    ExecutorGuard &operator=(const ExecutorGuard &) = delete;
};

}  // namespace mc_test

#endif  // SERVER_TASK_STANDIN_H
