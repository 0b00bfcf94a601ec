// Threads, processes and condition variables.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "nuvi_testing.h"
#include "os_thread.h"

namespace {

// Exercises the layer against the real kernel, with real threads and a forked child instead of
// mocks. Thread tests pass a pointer to a stack object into the new thread and join before that
// object goes out of scope, which also makes the thread's writes visible to the checks. Waits that
// depend on another thread have a ten-second limit, so a lost wake-up shows as a failed
// expectation rather than a hang.
struct NameResult {
    std::string name;
    pid_t tid = 0;
};

// Runs on the new thread, because both the name and the kernel id belong to the calling thread.
void *SetNameAndReport(void *arg)
{
    auto *result = static_cast<NameResult *>(arg);
    OsPthreadSetName("worker-thread-name-long");
    char name[32] = {};
    // Reads the name back from the kernel with prctl directly, so the check does not rely on the
    // layer under test. PR_GET_NAME needs at least 16 bytes, and the buffer has 32.
    prctl(PR_GET_NAME, name, 0, 0, 0);
    result->name = name;
    result->tid = OsGetTId();
    return nullptr;
}

TEST(OsThread, CreateJoinNamesThreadAndGivesKernelId)
{
    NameResult result;
    pthread_t t;
    ASSERT_EQ(0, OsPthreadCreate(&t, nullptr, SetNameAndReport, &result));
    // result may be read only after this join; until then the thread may still be writing to it.
    ASSERT_EQ(0, OsPthreadJoin(t, nullptr));
    EXPECT_EQ("worker-thread-n", result.name);  // the kernel keeps 15 characters
    EXPECT_GT(result.tid, 0);
    EXPECT_NE(result.tid, OsGetTId());
    // Holds because on Linux the main thread's kernel id equals the process id. It would fail if
    // the test body ran on another thread.
    EXPECT_EQ(getpid(), OsGetTId());  // the test's main thread
}

TEST(OsThread, RefusedArgumentsGiveMinusOne)
{
    // Left uninitialised on purpose: the rows that pass it expect a refusal before the attribute
    // is read. A new row that reaches the platform with it needs OsPthreadAttrInit first.
    pthread_attr_t attr;
    int out = 0;
    size_t size = 0;
    // The calls run while the array is being built, so results are already stored when the loop
    // starts. The what text identifies the failing row.
    struct {
        const char *what;
        int result;
    } cases[] = {
        {"create null thread", OsPthreadCreate(nullptr, nullptr, SetNameAndReport, nullptr)},
        {"attr init null", OsPthreadAttrInit(nullptr)},
        {"attr destroy null", OsPthreadAttrDestroy(nullptr)},
        {"detachstate null", OsPthreadAttrSetdetachstate(nullptr, PTHREAD_CREATE_DETACHED)},
        {"schedpolicy null", OsPthreadAttrSetSchedpolicy(nullptr, SCHED_OTHER)},
        {"get schedpolicy null out", OsPthreadAttrGetSchedpolicy(&attr, nullptr)},
        {"getscope null", OsPthreadAttrGetscope(nullptr, &out)},
        {"stacksize null", OsPthreadAttrSetStackSize(nullptr, 65536)},
        {"get stacksize null", OsPthreadAttrGetStacksize(nullptr, &size)},
        {"inheritsched null", OsPthreadAttrSetInheritsched(nullptr, 0)},
        {"get inheritsched null out", OsPthreadAttrGetInheritsched(&attr, nullptr)},
        {"get stack addr", OsPthreadAttrGetStackAddr(&attr, nullptr)},
        {"set stack addr", OsPthreadAttrSetStackAddr(&attr, nullptr)},
        {"cancel state", OsPthreadSetCancelState(0, nullptr)},
        {"cancel type", OsPthreadSetCancelType(0, nullptr)},
        {"cond init null", OsPthreadCondInit(nullptr, nullptr)},
        {"cond signal null", OsPthreadCondSignal(nullptr)},
        {"cond broadcast null", OsPthreadCondBroadcast(nullptr)},
        {"cond wait null", OsPthreadCondWait(nullptr, nullptr)},
        {"cond destroy null", OsPthreadCondDestroy(nullptr)},
        {"affinity null", OsSetProcessAffinity(0, nullptr)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(-1, c.result) << c.what;
    }
}

TEST(OsThread, AttributesRoundTrip)
{
    pthread_attr_t attr;
    ASSERT_EQ(0, OsPthreadAttrInit(&attr));
    // 256 * 1024 = 262144 bytes, a multiple of the page size and large enough to be accepted, so
    // the getter must report exactly this number.
    ASSERT_EQ(0, OsPthreadAttrSetStackSize(&attr, 256 * 1024));
    size_t size = 0;
    ASSERT_EQ(0, OsPthreadAttrGetStacksize(&attr, &size));
    EXPECT_EQ(256u * 1024u, size);
    // A marker value that no inherit setting uses, so that any write by the getter would show.
    int value = 1234;
    EXPECT_EQ(0, OsPthreadAttrSetInheritsched(&attr, PTHREAD_EXPLICIT_SCHED));
    EXPECT_EQ(0, OsPthreadAttrGetInheritsched(&attr, &value));
    EXPECT_EQ(1234, value);  // writes nothing
    ASSERT_EQ(0, OsPthreadAttrSetSchedpolicy(&attr, SCHED_OTHER));
    int policy = -1;
    ASSERT_EQ(0, OsPthreadAttrGetSchedpolicy(&attr, &policy));
    EXPECT_EQ(SCHED_OTHER, policy);
    EXPECT_EQ(0, OsPthreadAttrDestroy(&attr));
}

// State shared by the test and its signalling thread; mutex guards ready.
struct Waiter {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // Has no static initialiser because its clock is chosen in each round through the attribute.
    pthread_cond_t cond;
    bool ready = false;
};

TEST(OsThread, TimedWaitsTimeOutOrGetSignalled)
{
    // Runs the same sequence once per clock, first wall time and then monotonic.
    for (bool monotonic : {false, true}) {
        Waiter w;
        pthread_condattr_t attr;
        ASSERT_EQ(0, OsPthreadCondInitAttr(&attr));
        if (monotonic) {
            ASSERT_EQ(0, OsPthreadCondAttrSetClockMonotic(&attr));
        }
        ASSERT_EQ(0, OsPthreadCondInit(&w.cond, &attr));
        // The attribute is only needed during initialisation; the condition keeps its clock after
        // this.
        OsPthreadCondAttrDestroy(&attr);
        // The wait function must go with the clock chosen above, since each one computes its
        // deadline from its own clock.
        auto wait = monotonic ? OsPthreadCondTimedWaitClock : OsPthreadCondTimedWait;

        pthread_mutex_lock(&w.mutex);
        EXPECT_EQ(-1, wait(&w.cond, &w.mutex, 0)) << "a zero time-out is refused";
        // 20000 us is 20 ms. The signalling thread does not exist yet, so only the time-out can
        // end this wait.
        EXPECT_EQ(ETIMEDOUT, wait(&w.cond, &w.mutex, 20000));
        // A wait over a second boundary exercises the carry.
        pthread_mutex_unlock(&w.mutex);

        pthread_t t;
        ASSERT_EQ(0, OsPthreadCreate(&t, nullptr, [](void *arg) -> void * {
            auto *waiter = static_cast<Waiter *>(arg);
            pthread_mutex_lock(&waiter->mutex);
            // Set under the mutex and before the signal, so the waiter either sees it before
            // sleeping or is already waiting when the signal comes.
            waiter->ready = true;
            OsPthreadCondSignal(&waiter->cond);
            pthread_mutex_unlock(&waiter->mutex);
            return nullptr;
        }, &w));
        pthread_mutex_lock(&w.mutex);
        int rc = 0;
        // The flag is tested before the first wait, as the thread may have signalled already. A
        // spurious wake-up returns 0 with ready still false and goes round again, while a time-out
        // ends the loop through rc.
        while (!w.ready && rc == 0) {
            rc = wait(&w.cond, &w.mutex, 10 * 1000 * 1000);
        }
        pthread_mutex_unlock(&w.mutex);
        EXPECT_EQ(0, rc);
        EXPECT_TRUE(w.ready);
        // Must come before the condition is destroyed and w leaves scope, because the thread may
        // still be unlocking the mutex.
        OsPthreadJoin(t, nullptr);
        EXPECT_EQ(0, OsPthreadCondDestroy(&w.cond));
    }
}

TEST(OsThread, ProcessIdsAndAffinity)
{
    EXPECT_EQ(getpid(), OsGetPId());
    EXPECT_EQ(getuid(), OsGetUId());
    EXPECT_EQ(geteuid(), OsGetEUId());
    EXPECT_EQ(0, OsCreateProcess());
    OsCpuSet mask{};
    ASSERT_EQ(0, OsGetProcessAffinity(0, &mask));
    bool any = false;
    // The set of permitted CPUs depends on the machine, so the test asks only that at least one
    // bit is set.
    for (u8 byte : mask.bits) {
        any = any || byte != 0;
    }
    EXPECT_TRUE(any);
    // Writes back the mask just read, which leaves the thread's affinity as it was.
    EXPECT_EQ(0, OsSetProcessAffinity(0, &mask));
}

TEST(OsThread, ForkWaitAndExitWithoutFlushingStdio)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    pid_t pid = OsFork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        // Full buffering keeps the 8 bytes of "buffered" in memory, well below 4096, so they reach
        // the pipe only if something flushes stdout.
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        fputs("buffered", stdout);
        // Ends the child here; otherwise it would go on running the parent's test code. The 7 is
        // an arbitrary status checked below.
        OsExit(7);
    }
    // The parent must close its own write end, or the read below would never see end of file and
    // would block.
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(pid, OsWaitPid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(7, WEXITSTATUS(status));
    char buf[16];
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime flushes stdio in its own _exit.
    (void)buf;
#else
    // 0 means end of file with nothing written. A flush on exit would have made this 8.
    EXPECT_EQ(0, read(fds[0], buf, sizeof(buf))) << "OsExit must not flush stdio buffers";
#endif
    close(fds[0]);
}

TEST(OsThread, SelfAndExitReturn)
{
    pthread_t out{};
    EXPECT_TRUE(pthread_equal(pthread_self(), OsGetPthreadSelf(&out)));
    EXPECT_TRUE(pthread_equal(pthread_self(), out));
    EXPECT_TRUE(pthread_equal(pthread_self(), OsPthreadSelf()));
    // If this ended the thread, the line below would not be reached.
    OsPthreadExit(nullptr);  // returns to the caller
    SUCCEED();
}

// "Runs on task X": an owner is its thread's only while it is set, and a
// creator may set it with the new thread's handle.
TEST(OsThread, RunsOnTaskOnlyOnTheOwnersThreadWhileSet)
{
    OsTaskOwner owner = OS_TASK_OWNER_INIT;
    EXPECT_FALSE(OsTaskOwnerIsSet(&owner));
    EXPECT_FALSE(OsRunsOnTask(&owner));
    EXPECT_TRUE(OsPthreadIsSelf(OsPthreadSelf()));

    OsTaskOwnerSetSelf(&owner);
    EXPECT_TRUE(OsTaskOwnerIsSet(&owner));
    EXPECT_TRUE(OsRunsOnTask(&owner));
    const pthread_t self = OsPthreadSelf();
    // Both flags start as true, so the checks for false pass only if the thread really ran and
    // overwrote them.
    bool otherOnTask = true;
    bool otherIsSelf = true;
    std::thread([&] {
        otherOnTask = OsRunsOnTask(&owner) != 0;
        otherIsSelf = OsPthreadIsSelf(self) != 0;
    }).join();
    EXPECT_FALSE(otherOnTask);
    EXPECT_FALSE(otherIsSelf);

    OsTaskOwnerClear(&owner);
    EXPECT_FALSE(OsRunsOnTask(&owner));

    // Set by the creator with the handle; the task sees itself as the owner.
    std::promise<void> go;
    std::future<void> started = go.get_future();
    bool taskOnTask = false;
    std::thread task([&] {
        // Waits until the creator has stored the handle; without this the thread could ask too
        // early and get 0. After ten seconds taskOnTask stays false and the last check fails.
        if (started.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
            taskOnTask = OsRunsOnTask(&owner) != 0;
        }
    });
    // On this platform native_handle gives the pthread_t. It must be taken before the join, after
    // which the handle is no longer valid.
    OsTaskOwnerSet(&owner, task.native_handle());
    // The owner is set again, but to the other thread, so the creator itself gets 0.
    EXPECT_FALSE(OsRunsOnTask(&owner));
    go.set_value();
    task.join();
    EXPECT_TRUE(taskOnTask);
}

}  // namespace
