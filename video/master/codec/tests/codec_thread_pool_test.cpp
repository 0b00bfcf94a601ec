/*
 * The codec worker pool, kept small (core 2, max 3, keep-alive 200 ms) so
 * that idle workers end quickly.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "jvqv_codec_thread_pool.h"

namespace {

/* A gate the tasks wait at, and what each task saw of its thread. */
struct Gate {
    // Guards open and started. The one condition variable signals changes of both, so the test and
    // the tasks wait on the same object.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int started = 0;
    // The flag is set under the lock, so a task between its check and its wait cannot miss the
    // wake-up. The gate is not closed again: a task that starts later, like the fourth one in the
    // first test, passes straight through.
    void Open()
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
    // Returns false after 10 seconds, so a pool that starts too few tasks fails the test and does
    // not hang it. The predicate also covers tasks that started before this call.
    bool WaitStarted(int n)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return started >= n; });
    }
};

// Filled by the worker thread. Name and cpus may be read once WaitStarted has counted the task,
// because they are written before the gate's lock is taken; ran is written last and may be read
// only after the task is collected. Sixteen bytes is the Linux limit for a thread name with its
// terminator.
struct Seen {
    Gate *gate = nullptr;
    char name[16] = {};
    cpu_set_t cpus;
    bool ran = false;
};

void *Record(void *arg)
{
    Seen *s = static_cast<Seen *>(arg);
    pthread_getname_np(pthread_self(), s->name, sizeof(s->name));
    CPU_ZERO(&s->cpus);
    sched_getaffinity(0, sizeof(s->cpus), &s->cpus);
    if (s->gate != nullptr) {
        std::unique_lock<std::mutex> l(s->gate->m);
        s->gate->started++;
        // Must wake everybody: a single wake-up could go to another task waiting for open, and the
        // test thread would not see the new count.
        s->gate->cv.notify_all();
        s->gate->cv.wait(l, [&] { return s->gate->open; });
    }
    s->ran = true;
    return nullptr;
}

// waitForTask clears the handle it is given, which is the sign of a completed collection. That
// handle is a local copy, so the caller's own pointer keeps its old value and must not be used
// again.
void Collect(JvqvThreadPool &pool, JvqvThreadPoolTask *task)
{
    const JvqvThreadPoolTask *handle = task;
    pool.waitForTask(&handle);
    EXPECT_EQ(handle, nullptr);
}

/* Waits, bounded, until the pool holds n workers. */
bool WaitWorkers(JvqvThreadPool &pool, u32 n)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pool.WorkerCount() != n) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(CodecThreadPool, WorkersOnDemandUpToTheMaximumThenIdleOnesAboveCoreEnd)
{
    JvqvThreadPool pool(2, 3, 200);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    Gate gate;
    Seen seen[4];
    JvqvThreadPoolTask *tasks[4];
    // Tasks start one at a time, each held at the gate before the next is queued. No worker is
    // free then, so each task needs a new one and the names come out in the order 0, 1, 2.
    for (int i = 0; i < 3; i++) {
        seen[i].gate = &gate;
        tasks[i] = pool.executeTask(Record, &seen[i]);
        ASSERT_NE(tasks[i], nullptr);
        ASSERT_TRUE(gate.WaitStarted(i + 1)) << i;
    }
    EXPECT_STREQ(seen[0].name, "VCODEC_TP_0");
    EXPECT_STREQ(seen[1].name, "VCODEC_TP_1");
    EXPECT_STREQ(seen[2].name, "VCODEC_TP_2");
    /* Above the maximum the task waits for a free worker. */
    seen[3].gate = &gate;
    tasks[3] = pool.executeTask(Record, &seen[3]);
    ASSERT_NE(tasks[3], nullptr);
    EXPECT_EQ(pool.WorkerCount(), 3u);
    EXPECT_EQ(pool.WorkingCount(), 3u);
    {
        // The workers change started under this lock. A count still at 3 shows the fourth task
        // queued and not running.
        std::lock_guard<std::mutex> l(gate.m);
        EXPECT_EQ(gate.started, 3);
    }
    gate.Open();
    for (int i = 0; i < 4; i++) {
        Collect(pool, tasks[i]);
        EXPECT_TRUE(seen[i].ran) << i;
    }
    // A search backwards from position 0 can match only at the start, so this is a prefix test.
    // The fourth task may land on whichever of the three workers is free first.
    EXPECT_EQ(std::string(seen[3].name).rfind("VCODEC_TP_", 0), 0u);
    EXPECT_STRNE(seen[3].name, "VCODEC_TP_3");
    /* The worker above the core size ends after its keep-alive time. */
    ASSERT_TRUE(WaitWorkers(pool, 2));
    /* Waking the idle workers leaves the core ones, which take new tasks. */
    pool.setKeepAliveTime(1);
    Seen after;
    JvqvThreadPoolTask *task = pool.executeTask(Record, &after);
    ASSERT_NE(task, nullptr);
    Collect(pool, task);
    EXPECT_TRUE(after.ran);
    EXPECT_EQ(pool.WorkerCount(), 2u);
    EXPECT_STRNE(after.name, "VCODEC_TP_3");
}

TEST(CodecThreadPool, TaskThreadParametersHoldOnlyForTheirTask)
{
    // With a single worker, the plain task after each case runs on the same thread, so a name or
    // CPU binding left behind would show in it.
    JvqvThreadPool pool(1, 1, 200);
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
    int cpu = -1;
    // Takes the first CPU the process may run on. CPU 0 can lie outside that set, for example in a
    // container, and binding to it would then fail.
    for (int c = 0; c < CPU_SETSIZE && cpu < 0; c++) {
        if (CPU_ISSET(c, &own)) {
            cpu = c;
        }
    }
    ASSERT_GE(cpu, 0);
    struct Case {
        const char *what;
        TagThreadParam param;
        const char *name;
        bool bound;
    } cases[] = {
        {"a name", {1, "CODEC_TASK", 0, 0, {}}, "CODEC_TASK", false},
        {"a name without its flag", {0, "IGNORED", 0, 0, {}}, "VCODEC_TP_0", false},
        {"one CPU", {0, "", 0, 1, {static_cast<u32>(cpu)}}, "VCODEC_TP_0", true},
        {"CPU count 0", {0, "", 0, 0, {static_cast<u32>(cpu)}}, "VCODEC_TP_0", false},
        {"CPU count 10", {0, "", 0, 10, {static_cast<u32>(cpu)}}, "VCODEC_TP_0", false},
    };
    for (Case &c : cases) {
        // The worker writes into this local, so the task has to be collected before the loop pass
        // ends.
        Seen during;
        JvqvThreadPoolTask *task = pool.executeTask(Record, &during, &c.param);
        ASSERT_NE(task, nullptr) << c.what;
        Collect(pool, task);
        EXPECT_STREQ(during.name, c.name) << c.what;
        if (c.bound) {
            EXPECT_EQ(CPU_COUNT(&during.cpus), 1) << c.what;
            EXPECT_TRUE(CPU_ISSET(cpu, &during.cpus)) << c.what;
        } else {
            EXPECT_TRUE(CPU_EQUAL(&during.cpus, &own)) << c.what;
        }
        /* The next plain task finds the worker as it was. */
        Seen next;
        task = pool.executeTask(Record, &next);
        ASSERT_NE(task, nullptr);
        Collect(pool, task);
        EXPECT_STREQ(next.name, "VCODEC_TP_0") << c.what;
        EXPECT_TRUE(CPU_EQUAL(&next.cpus, &own)) << c.what;
    }
}

TEST(CodecThreadPool, CollectionAndShutdown)
{
    JvqvThreadPool pool(1, 2, 200);
    Seen seen;
    JvqvThreadPoolTask *task = pool.executeTask(Record, &seen);
    ASSERT_NE(task, nullptr);
    const JvqvThreadPoolTask *handle = task;
    pool.waitForTask(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(seen.ran);
    pool.waitForTask(&handle);  /* null handle: refused */
    pool.waitForTask(nullptr);
    /* A null function runs nothing and is still collected. */
    task = pool.executeTask(nullptr, nullptr);
    ASSERT_NE(task, nullptr);
    Collect(pool, task);

    // A core size of 3 above a maximum of 2 makes initCoreWorker return 1. With valid sizes the
    // same call starts the core workers at once, without a task.
    JvqvThreadPool bad(3, 2, 200);
    EXPECT_EQ(bad.initCoreWorker(), 1u);
    JvqvThreadPool core(2, 3, 200);
    EXPECT_EQ(core.initCoreWorker(), 0u);
    EXPECT_EQ(core.WorkerCount(), 2u);

    // After shutdown a new task is refused with null and no worker remains, including the one that
    // served the tasks above.
    pool.shutdown();
    EXPECT_EQ(pool.executeTask(Record, &seen), nullptr);
    EXPECT_EQ(pool.WorkerCount(), 0u);
}

}  // namespace
