// The media worker (pc_media_face.h): one thread, "MEDIA_WORKER", that
// runs the media side's work in the order it was posted (the periodic
// checks after the session's own work that waits). The threads that
// must keep their pace (the control channel's receive thread, the OS timer
// thread) only post to it; the client task runs its media steps through it
// and waits. So every synchronous call to the media-control service leaves
// from here, and a slow answer holds up only the media work behind it.
//
// The worker is started by the client's start-up (Start). Before that, and
// in a process forked after it started (the parent's thread does not exist
// there) until that process starts its own, jobs run on their caller: no
// timer or receive thread of the session runs then to be kept waiting.
#include "pc_media_face.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "os_thread.h"
#include "pc_lock_order.h"
#include "pc_log.h"

#define WORKER_LOG(level, ...) ProjectionClientLogPrint((level), "pc_media_worker.cpp", __LINE__, __VA_ARGS__)

namespace {

using Kind = ProjectionMediaWorker::Kind;

struct Job {
    std::function<void()> run;
    Kind kind;
    u64 ticket;  // its place among the jobs queued
};

struct State {
    pid_t pid = 0;               // the process this worker serves
    std::mutex lock;             // rank PC_LOCK_MEDIA_WORKER
    std::condition_variable queued;
    std::condition_variable ran;
    std::deque<Job> jobs;        // guarded by lock
    bool waiting[ProjectionMediaWorker::kKinds] = {};  // a job of the kind is queued; guarded by lock
    u64 posted = 0;              // jobs queued so far; guarded by lock
    u64 running = 0;             // ticket of the job that runs, 0 when none; guarded by lock
    pthread_t thread{};
    State *previous = nullptr;  // a parent's worker after a fork, kept reachable
};

std::mutex g_createLock;     // rank PC_LOCK_MEDIA_WORKER_CREATE; makes g_state
State *g_state = nullptr;    // this process's worker; atomic accesses
thread_local bool t_onWorker = false;

void *WorkerMain(void *arg)
{
    (void)OsPthreadSetName("MEDIA_WORKER");
    t_onWorker = true;
    auto *s = static_cast<State *>(arg);
    for (;;) {
        Job job;
        {
            PcLockHeld held(PC_LOCK_MEDIA_WORKER, &s->lock);
            std::unique_lock<std::mutex> guard(s->lock);
            s->queued.wait(guard, [s] { return !s->jobs.empty(); });
            // The periodic checks give way to the session's own work: a
            // share's open waits for at most the check that runs.
            auto next = std::find_if(s->jobs.begin(), s->jobs.end(),
                                     [](const Job &j) { return j.kind == ProjectionMediaWorker::kAny; });
            if (next == s->jobs.end()) {
                next = s->jobs.begin();
            }
            job = std::move(*next);
            s->jobs.erase(next);
            s->waiting[job.kind] = false;
            s->running = job.ticket;
        }
        job.run();
        job.run = nullptr;  // what the job holds goes before it counts as run
        {
            PcLockGuard<std::mutex> guard(s->lock, PC_LOCK_MEDIA_WORKER);
            s->running = 0;
        }
        s->ran.notify_all();
    }
    return nullptr;
}

// This process's worker; null when none was started here (the caller then
// does the work itself).
State *Worker()
{
    State *s = __atomic_load_n(&g_state, __ATOMIC_ACQUIRE);
    return s != nullptr && s->pid == getpid() ? s : nullptr;
}

// Starts this process's worker unless it runs; null when its thread cannot
// be started.
State *StartWorker()
{
    State *s = Worker();
    if (s != nullptr) {
        return s;
    }
    const pid_t self = getpid();
    PcLockGuard<std::mutex> guard(g_createLock, PC_LOCK_MEDIA_WORKER_CREATE);
    s = __atomic_load_n(&g_state, __ATOMIC_ACQUIRE);
    if (s != nullptr && s->pid == self) {
        return s;
    }
    // A parent's worker (after a fork) is left as it is: its lock may have
    // been held by one of the parent's threads.
    auto *fresh = new State;
    fresh->pid = self;
    fresh->previous = s;
    int rc = OsPthreadCreate(&fresh->thread, nullptr, WorkerMain, fresh);
    if (rc != 0) {
        WORKER_LOG(PC_LOG_ERR, "create media worker failed: 0x%x", static_cast<u32>(rc));
        delete fresh;
        return nullptr;
    }
    (void)OsPthreadDetach(fresh->thread);
    // The worker lives as long as the process.
    __atomic_store_n(&g_state, fresh, __ATOMIC_RELEASE);
    return fresh;
}

// Queues job; its ticket (the count of jobs queued with it) in *ticket.
// False when a job of its kind waits already (nothing is queued).
bool Enqueue(State *s, std::function<void()> job, Kind kind, u64 *ticket)
{
    {
        PcLockGuard<std::mutex> guard(s->lock, PC_LOCK_MEDIA_WORKER);
        if (kind != ProjectionMediaWorker::kAny && s->waiting[kind]) {
            return false;
        }
        s->waiting[kind] = kind != ProjectionMediaWorker::kAny;
        *ticket = ++s->posted;
        s->jobs.push_back(Job{std::move(job), kind, *ticket});
    }
    s->queued.notify_one();
    return true;
}

// Every job of a ticket up to ticket has run (the queue's order may differ
// from the tickets': the checks give way). Called with s->lock held.
bool RanUpTo(const State *s, u64 ticket)
{
    if (s->running != 0 && s->running <= ticket) {
        return false;
    }
    return std::none_of(s->jobs.begin(), s->jobs.end(), [ticket](const Job &j) { return j.ticket <= ticket; });
}

}  // namespace

bool ProjectionMediaWorker::Start()
{
    return StartWorker() != nullptr;
}

bool ProjectionMediaWorker::Post(std::function<void()> job, Kind kind)
{
    if (!job || kind >= kKinds) {
        return false;
    }
    State *s = Worker();
    if (s == nullptr) {
        job();
        return true;
    }
    u64 ticket = 0;
    return Enqueue(s, std::move(job), kind, &ticket);
}

void ProjectionMediaWorker::Run(const std::function<void()> &job)
{
    if (!job) {
        return;
    }
    State *s = t_onWorker ? nullptr : Worker();
    if (s == nullptr) {
        job();
        return;
    }
    u64 ticket = 0;
    (void)Enqueue(s, job, kAny, &ticket);
    PcLockHeld held(PC_LOCK_MEDIA_WORKER, &s->lock);
    std::unique_lock<std::mutex> guard(s->lock);
    s->ran.wait(guard, [s, ticket] { return RanUpTo(s, ticket); });
}

bool ProjectionMediaWorker::OnWorker()
{
    return t_onWorker;
}

bool ProjectionMediaWorker::Drain(u32 boundMs)
{
    if (t_onWorker) {
        return true;  // what is queued behind the caller cannot run before it returns
    }
    State *s = Worker();
    if (s == nullptr) {
        return true;
    }
    PcLockHeld held(PC_LOCK_MEDIA_WORKER, &s->lock);
    std::unique_lock<std::mutex> guard(s->lock);
    const u64 ticket = s->posted;
    return s->ran.wait_for(guard, std::chrono::milliseconds(boundMs), [s, ticket] { return RanUpTo(s, ticket); });
}
