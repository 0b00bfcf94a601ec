/*
 * SyncCallback runs and the server's transport slots (see
 * media_sync_callback.h).
 *
 * A run is live from the moment Run issues its id until Run withdraws it,
 * both under the one process-wide mutex that IsAvailableAndExecute holds
 * while a callable runs. Withdrawing therefore waits for a running callable,
 * and an id is never issued twice, so a request that arrives after its run
 * ended finds nothing, whatever object lives at the old address by then.
 *
 * The executor may be replaced while other threads run callbacks (a
 * test's stand-in server task goes while the media process still sends
 * events): Run calls it under a shared hold of its slot's lock, so
 * RegisterSyncFunction waits for the calls under way and later runs see the
 * new one.
 *
 * The state is allocated once and never freed: threads that outlive main
 * may still run or destroy callbacks while the process exits.
 */
#include "media_sync_callback.h"

#include <assert.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

struct LiveRuns {
    std::mutex lock;
    std::unordered_map<uint64_t, SyncCallback*> runs; /* guarded by lock */
    uint64_t lastId = 0;                              /* guarded by lock */
};

LiveRuns& Live()
{
    static LiveRuns* live = new LiveRuns();
    return *live;
}

/* The asynchronous slots are written by the Register functions before other
 * threads use them and read without a lock afterwards; the executor is
 * guarded by syncLock (shared while it is called). */
struct Slots {
    std::shared_mutex syncLock;
    SyncExecutor sync;
    AsyncEventFunction async;
    AsyncPeerFunction slave;
    AsyncPeerFunction master;
};

Slots& TheSlots()
{
    static Slots* slots = new Slots();
    return *slots;
}

} /* namespace */

SyncCallback::SyncCallback() {}

SyncCallback::~SyncCallback()
{
    {
        LiveRuns& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        if (runId_ != 0) {
            live.runs.erase(runId_);
            runId_ = 0;
        }
    }
    callback_ = nullptr;
}

void SyncCallback::operator()() const
{
    if (callback_) {
        callback_();
    }
}

SyncCallbackStatus SyncCallback::Run()
{
    Slots& slots = TheSlots();
    std::shared_lock<std::shared_mutex> slot(slots.syncLock);
    const SyncExecutor& executor = slots.sync;
    if (!executor) {
        return SYNC_CALLBACK_NO_EXECUTOR;
    }
    LiveRuns& live = Live();
    {
        std::lock_guard<std::mutex> guard(live.lock);
        assert(runId_ == 0); /* one run at a time per object */
        runId_ = ++live.lastId;
        ran_ = false;
        live.runs[runId_] = this;
    }
    int32_t waited = executor(*this);
    bool ran;
    {
        /* waits here while the server task still runs the callable */
        std::lock_guard<std::mutex> guard(live.lock);
        live.runs.erase(runId_);
        runId_ = 0;
        ran = ran_;
        ran_ = false;
    }
    if (ran) {
        return SYNC_CALLBACK_RAN;
    }
    return waited != 0 ? SYNC_CALLBACK_TIMED_OUT : SYNC_CALLBACK_GONE;
}

bool SyncCallback::IsAvailableAndExecute(uint64_t runId)
{
    LiveRuns& live = Live();
    std::lock_guard<std::mutex> guard(live.lock);
    auto it = live.runs.find(runId);
    if (it == live.runs.end()) {
        return false;
    }
    SyncCallback* callback = it->second;
    if (!callback->callback_) {
        return false;
    }
    /* at most once per run: a repeated request finds the id gone */
    live.runs.erase(it);
    callback->ran_ = true;
    callback->callback_();
    return true;
}

void RegisterSyncFunction(SyncExecutor executor)
{
    Slots& slots = TheSlots();
    SyncExecutor old;
    {
        std::unique_lock<std::shared_mutex> slot(slots.syncLock);
        old.swap(slots.sync);
        slots.sync = std::move(executor);
    }
    /* the replaced executor is destroyed outside the lock */
}

void RegisterAsyncFunction(AsyncEventFunction function) { TheSlots().async = std::move(function); }

void RegisterAsyncSlaveFunction(AsyncPeerFunction function) { TheSlots().slave = std::move(function); }

void RegisterAsyncMasterFunction(AsyncPeerFunction function) { TheSlots().master = std::move(function); }

void SendAsyncEvent(uint32_t event, void* data, uint32_t length)
{
    const AsyncEventFunction& function = TheSlots().async;
    if (function) {
        function(event, data, length);
    }
}

void SendAsyncEventToSlave(uint32_t event, void* data, uint32_t length, bool async)
{
    const AsyncPeerFunction& function = TheSlots().slave;
    if (function) {
        function(event, data, length, async);
    }
}

void SendAsyncEventToMaster(uint32_t event, void* data, uint32_t length, bool async)
{
    const AsyncPeerFunction& function = TheSlots().master;
    if (function) {
        function(event, data, length, async);
    }
}
