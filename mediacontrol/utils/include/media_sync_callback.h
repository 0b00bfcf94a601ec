/*
 * Work handed from a foreign thread to the media-control server task.
 *
 * A SyncCallback is run through the executor that the server installs: the
 * executor carries the callback's run id (never its address) to the server
 * task, which calls IsAvailableAndExecute with it. A run id is issued per
 * Run and withdrawn when Run returns, so a late or repeated request can
 * neither run a callback that gave up waiting nor a newer object that took
 * the same address.
 *
 * One process-wide mutex guards the live runs; it is held while a callable
 * runs, so a callable must not construct, run or destroy a SyncCallback.
 *
 * The four slots are installed once by the server task at its start and read
 * without a lock afterwards.
 */
#ifndef MEDIA_SYNC_CALLBACK_H
#define MEDIA_SYNC_CALLBACK_H

#include <stdint.h>

#include <functional>

#include "nuvi_base.h"

enum SyncCallbackStatus : int32_t {
    SYNC_CALLBACK_RAN = 0,         /* the callable ran on the server task */
    SYNC_CALLBACK_TIMED_OUT = 1,   /* the executor gave up waiting; it will never run */
    SYNC_CALLBACK_GONE = 2,        /* answered, but nothing ran (no callable, stale run id) */
    SYNC_CALLBACK_NO_EXECUTOR = 3, /* no executor installed */
};

class SyncCallback;

/* Executor: carries callback.RunId() to the server task and waits there for
 * the answer. 0 when the server answered, non-zero when the wait failed or
 * timed out. */
typedef std::function<int32_t(const SyncCallback&)> SyncExecutor;
typedef std::function<void(uint32_t event, void* data, uint32_t length)> AsyncEventFunction;
typedef std::function<void(uint32_t event, void* data, uint32_t length, bool async)> AsyncPeerFunction;

class NUVI_API SyncCallback {
public:
    SyncCallback();
    ~SyncCallback();
    SyncCallback(const SyncCallback&) = delete;
    SyncCallback& operator=(const SyncCallback&) = delete;

    /* Stores a call of function with copies of args, bound in that order. */
    template <typename F, typename... Args> void SetCallback(F&& function, Args&&... args)
    {
        callback_ = std::bind(std::forward<F>(function), std::forward<Args>(args)...);
    }

    /* Calls the callable when it is set. */
    void operator()() const;

    /* Hands this callback to the executor and returns when it returns. */
    SyncCallbackStatus Run();

    /* The id of the current run; 0 outside Run. */
    uint64_t RunId() const { return runId_; }

    /* Server task: runs the callable of the live run runId with the mutex
     * held. False, without calling anything, for an id that is not live or
     * a callback without callable. */
    static bool IsAvailableAndExecute(uint64_t runId);

private:
    std::function<void()> callback_;
    uint64_t runId_ = 0; /* guarded by the live-run mutex */
    bool ran_ = false;   /* guarded by the live-run mutex */
};

/* Installation of the server's transports; each replaces an earlier one.
 * RegisterSyncFunction returns once the calls of the replaced executor under
 * way have returned. */
NUVI_API void RegisterSyncFunction(SyncExecutor executor);
NUVI_API void RegisterAsyncFunction(AsyncEventFunction function);
NUVI_API void RegisterAsyncSlaveFunction(AsyncPeerFunction function);
NUVI_API void RegisterAsyncMasterFunction(AsyncPeerFunction function);

/* Each does nothing until its function is installed. */
NUVI_API void SendAsyncEvent(uint32_t event, void* data, uint32_t length);
NUVI_API void SendAsyncEventToSlave(uint32_t event, void* data, uint32_t length, bool async);
NUVI_API void SendAsyncEventToMaster(uint32_t event, void* data, uint32_t length, bool async);

#endif /* MEDIA_SYNC_CALLBACK_H */
