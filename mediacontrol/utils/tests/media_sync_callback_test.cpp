// Tests of SyncCallback runs and the event slots. A ServerTask thread stands
// in for the media-control server task, so callables really run on another
// thread; each test installs its own executor and removes it at its end.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media_sync_callback.h"
#include "server_task_standin.h"

namespace {

using mc_test::Event;
using mc_test::ExecutorGuard;
using mc_test::ServerTask;

typedef std::vector<std::pair<uint64_t, bool>> Answers;

TEST(SyncCallbackTest, RunsTheCallableOnTheServerTask)
{
    ServerTask task;
    ExecutorGuard guard(task.Executor());
    std::thread::id ranOn;
    SyncCallback callback;
    callback.SetCallback([&ranOn] { ranOn = std::this_thread::get_id(); });

    EXPECT_EQ(SYNC_CALLBACK_RAN, callback.Run());
    EXPECT_EQ(task.Id(), ranOn);
    EXPECT_EQ(0u, callback.RunId());
}

void RecordFour(std::vector<std::string>* seen, uint32_t a, uint32_t b, uint32_t c, void* p)
{
    seen->push_back(std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
                    std::to_string(reinterpret_cast<uintptr_t>(p)));
}

TEST(SyncCallbackTest, SetCallbackBindsCopiesOfItsArgumentsInOrder)
{
    std::vector<std::string> seen;
    std::string text = "before";
    SyncCallback callback;
    callback.SetCallback([&seen](const std::string& t, int n) { seen.push_back(t + std::to_string(n)); }, text, 7);
    text = "after";
    callback();

    int marker = 0;
    callback.SetCallback(RecordFour, &seen, 1u, 2u, 3u, static_cast<void*>(&marker));
    callback();
    EXPECT_EQ((std::vector<std::string>{ "before7",
                                         "1,2,3," + std::to_string(reinterpret_cast<uintptr_t>(&marker)) }),
              seen);
}

TEST(SyncCallbackTest, WithoutCallableNothingRunsAndRunReportsGone)
{
    ServerTask task;
    uint64_t runId = 0;
    ExecutorGuard guard([&](const SyncCallback& c) {
        runId = c.RunId();
        return task.Execute(runId);
    });
    SyncCallback callback;
    callback();  // nothing to call

    EXPECT_EQ(SYNC_CALLBACK_GONE, callback.Run());
    EXPECT_NE(0u, runId);
    EXPECT_EQ((Answers{ { runId, false } }), task.Answers());
}

TEST(SyncCallbackTest, WithoutExecutorRunDoesNothing)
{
    RegisterSyncFunction(nullptr);
    int calls = 0;
    SyncCallback callback;
    callback.SetCallback([&calls] { calls++; });

    EXPECT_EQ(SYNC_CALLBACK_NO_EXECUTOR, callback.Run());
    EXPECT_EQ(0, calls);
}

TEST(SyncCallbackTest, EachRunHasAFreshIdThatEndsWithTheRun)
{
    ServerTask task;
    std::vector<uint64_t> ids;
    ExecutorGuard guard([&](const SyncCallback& c) {
        ids.push_back(c.RunId());
        return task.Execute(c.RunId());
    });
    int callsA = 0;
    int callsB = 0;
    SyncCallback a;
    SyncCallback b;
    a.SetCallback([&callsA] { callsA++; });
    b.SetCallback([&callsB] { callsB++; });

    EXPECT_EQ(SYNC_CALLBACK_RAN, a.Run());
    EXPECT_EQ(SYNC_CALLBACK_RAN, a.Run());
    EXPECT_EQ(SYNC_CALLBACK_RAN, b.Run());
    ASSERT_EQ(3u, ids.size());
    EXPECT_NE(0u, ids[0]);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    for (uint64_t id : ids) {
        EXPECT_FALSE(SyncCallback::IsAvailableAndExecute(id)) << id;
    }
    EXPECT_FALSE(SyncCallback::IsAvailableAndExecute(0));
    EXPECT_EQ(2, callsA);
    EXPECT_EQ(1, callsB);
}

TEST(SyncCallbackTest, ARepeatedRequestRunsTheCallableOnce)
{
    ServerTask task;
    ExecutorGuard guard([&](const SyncCallback& c) {
        task.Post(c.RunId());
        return task.Execute(c.RunId());
    });
    int calls = 0;
    SyncCallback callback;
    callback.SetCallback([&calls] { calls++; });

    EXPECT_EQ(SYNC_CALLBACK_RAN, callback.Run());
    EXPECT_EQ(1, calls);
    Answers answers = task.Answers();
    ASSERT_EQ(2u, answers.size());
    EXPECT_TRUE(answers[0].second);
    EXPECT_FALSE(answers[1].second);
}

// The server never answers: Run reports the time-out, and the request,
// presented later, runs neither the old object nor a new one built at the
// same address.
TEST(SyncCallbackTest, ATimedOutRunNeverRunsNotEvenANewObjectAtItsAddress)
{
    ServerTask task;
    uint64_t stale = 0;
    ExecutorGuard guard([&](const SyncCallback& c) {
        stale = c.RunId();
        return 1;  // not delivered in time
    });
    alignas(SyncCallback) unsigned char storage[sizeof(SyncCallback)];
    int oldCalls = 0;
    int newCalls = 0;

    SyncCallback* old = new (storage) SyncCallback();
    old->SetCallback([&oldCalls] { oldCalls++; });
    EXPECT_EQ(SYNC_CALLBACK_TIMED_OUT, old->Run());
    ASSERT_NE(0u, stale);
    old->~SyncCallback();

    SyncCallback* fresh = new (storage) SyncCallback();
    ASSERT_EQ(static_cast<void*>(storage), static_cast<void*>(fresh));
    fresh->SetCallback([&newCalls] { newCalls++; });
    uint64_t freshId = 0;
    // the stale request reaches the task while the new object's run is live
    RegisterSyncFunction([&](const SyncCallback& c) {
        freshId = c.RunId();
        task.Post(stale);
        return task.Execute(freshId);
    });
    EXPECT_EQ(SYNC_CALLBACK_RAN, fresh->Run());
    fresh->~SyncCallback();

    EXPECT_EQ(0, oldCalls);
    EXPECT_EQ(1, newCalls);
    EXPECT_EQ((Answers{ { stale, false }, { freshId, true } }), task.Answers());
}

// The task is busy past the executor's bound; the answer that comes late
// finds the run withdrawn.
TEST(SyncCallbackTest, ALateRequestFindsTheRunWithdrawn)
{
    ServerTask task;
    uint64_t runId = 0;
    ExecutorGuard guard([&](const SyncCallback& c) {
        runId = c.RunId();
        return task.Execute(runId, std::chrono::milliseconds(50));
    });
    Event release;
    Event busy;
    task.PostJob([&] {
        busy.Set();
        release.Wait();
    });
    ASSERT_TRUE(busy.Wait());
    int calls = 0;
    {
        SyncCallback callback;
        callback.SetCallback([&calls] { calls++; });
        EXPECT_EQ(SYNC_CALLBACK_TIMED_OUT, callback.Run());
    }
    Event drained;
    release.Set();
    task.PostJob([&drained] { drained.Set(); });
    ASSERT_TRUE(drained.Wait());
    EXPECT_EQ(0, calls);
    EXPECT_EQ((Answers{ { runId, false } }), task.Answers());
}

// The executor gives up while the callable runs on the task: Run, and so
// the destructor after it, return only once the callable has returned, and
// Run reports that it ran.
TEST(SyncCallbackTest, RunAndDestructorWaitForACallableThatIsRunning)
{
    ServerTask task;
    Event started;
    Event gaveUp;
    ExecutorGuard guard([&](const SyncCallback& c) {
        task.Post(c.RunId());
        EXPECT_TRUE(started.Wait());
        gaveUp.Set();
        return 1;
    });
    std::atomic<bool> finished{ false };
    std::atomic<bool> destroyed{ false };
    std::atomic<bool> destroyedWhileRunning{ false };
    bool finishedAtReturn = false;
    SyncCallbackStatus status = SYNC_CALLBACK_NO_EXECUTOR;
    std::thread caller([&] {
        SyncCallback* callback = new SyncCallback();
        callback->SetCallback([&] {
            started.Set();
            EXPECT_TRUE(gaveUp.Wait());
            // give the caller every chance to run ahead
            for (int i = 0; i < 1000; i++) {
                std::this_thread::yield();
            }
            destroyedWhileRunning = destroyed.load();
            finished = true;
        });
        status = callback->Run();
        finishedAtReturn = finished.load();
        delete callback;
        destroyed = true;
    });
    caller.join();

    EXPECT_EQ(SYNC_CALLBACK_RAN, status);
    EXPECT_TRUE(finishedAtReturn);
    EXPECT_FALSE(destroyedWhileRunning);
}

// An executor replaced while a run calls it (a stand-in server task that
// goes while the media process still sends events): the replacement waits
// until the call under way has left the old executor, and the next run
// finds the new one.
TEST(SyncCallbackTest, ReplacingTheExecutorWaitsForTheCallUnderWay)
{
    Event entered;
    Event release;
    std::atomic<bool> left{ false };
    RegisterSyncFunction([&](const SyncCallback&) {
        entered.Set();
        EXPECT_TRUE(release.Wait());
        left = true;
        return 1;
    });
    SyncCallbackStatus status = SYNC_CALLBACK_RAN;
    std::thread caller([&] {
        SyncCallback callback;
        callback.SetCallback([] {});
        status = callback.Run();
    });
    ASSERT_TRUE(entered.Wait());
    Event replacing;
    bool leftAtReplace = false;
    std::thread replacer([&] {
        replacing.Set();
        RegisterSyncFunction(nullptr);
        leftAtReplace = left.load();
    });
    EXPECT_TRUE(replacing.Wait());
    // give the replacement every chance to run ahead of the executor
    for (int i = 0; i < 1000; i++) {
        std::this_thread::yield();
    }
    release.Set();
    replacer.join();
    caller.join();

    EXPECT_TRUE(leftAtReplace);
    EXPECT_EQ(SYNC_CALLBACK_TIMED_OUT, status);
    SyncCallback later;
    later.SetCallback([] {});
    EXPECT_EQ(SYNC_CALLBACK_NO_EXECUTOR, later.Run());
}

TEST(SyncCallbackTest, EventSlotsDoNothingUntilInstalledThenPassTheirArguments)
{
    RegisterAsyncFunction(nullptr);
    RegisterAsyncSlaveFunction(nullptr);
    RegisterAsyncMasterFunction(nullptr);
    int data = 0;
    SendAsyncEvent(1, &data, 4);
    SendAsyncEventToSlave(2, &data, 4, true);
    SendAsyncEventToMaster(3, &data, 4, false);

    std::vector<std::string> calls;
    auto text = [&data](const char* slot, uint32_t event, void* p, uint32_t length) {
        return std::string(slot) + ":" + std::to_string(event) + ":" + (p == &data ? "data" : "other") + ":" +
               std::to_string(length);
    };
    RegisterAsyncFunction([&](uint32_t e, void* p, uint32_t n) { calls.push_back(text("async", e, p, n)); });
    RegisterAsyncSlaveFunction([&](uint32_t e, void* p, uint32_t n, bool async) {
        calls.push_back(text("slave", e, p, n) + (async ? ":async" : ":sync"));
    });
    RegisterAsyncMasterFunction([&](uint32_t e, void* p, uint32_t n, bool async) {
        calls.push_back(text("master", e, p, n) + (async ? ":async" : ":sync"));
    });
    SendAsyncEvent(11, &data, 4);
    SendAsyncEventToSlave(12, &data, 5, true);
    SendAsyncEventToMaster(13, &data, 6, false);
    RegisterAsyncFunction(nullptr);
    RegisterAsyncSlaveFunction(nullptr);
    RegisterAsyncMasterFunction(nullptr);

    EXPECT_EQ((std::vector<std::string>{ "async:11:data:4", "slave:12:data:5:async", "master:13:data:6:sync" }),
              calls);
}

}  // namespace
