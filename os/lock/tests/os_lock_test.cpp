// Mutexes and read-write locks.
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os_lock.h"

namespace {

// A lock and a try-lock each run the one-time set-up, so each gets its own record that still
// carries the static marker.
TEST(OsLock, StaticMutexSetsItselfUpOnFirstLock)
{
    OsMutex m = OS_MUTEX_INITIALIZER;
    EXPECT_EQ(OS_MUTEX_STATIC_MARKER, m.marker);
    ASSERT_EQ(0, OsMutexLock(&m));
    EXPECT_EQ(OS_MUTEX_READY_MARKER, m.marker);
    // The set-up passes no attributes, so the mutex isn't recursive: even its holder gets EBUSY
    // from a try-lock, where a plain lock could hang the test.
    EXPECT_EQ(EBUSY, OsMutexTryLock(&m));
    EXPECT_EQ(0, OsMutexUnLock(&m));

    OsMutex t = OS_MUTEX_INITIALIZER;
    EXPECT_EQ(0, OsMutexTryLock(&t));
    EXPECT_EQ(OS_MUTEX_READY_MARKER, t.marker);
    EXPECT_EQ(0, OsMutexUnLock(&t));
    EXPECT_EQ(0, OsMutexDestroy(&t));
}

TEST(OsLock, InitDoesNotTouchTheMarker)
{
    OsMutex m;
    // 42 is neither the static nor the setting-up marker, so the lock skips the lazy set-up and
    // leaves the value as it is.
    m.marker = 42;
    ASSERT_EQ(0, OsMutexInit(&m, nullptr));
    EXPECT_EQ(42u, m.marker);
    ASSERT_EQ(0, OsMutexLock(&m));
    EXPECT_EQ(42u, m.marker);
    OsMutexUnLock(&m);
    OsMutexDestroy(&m);
}

TEST(OsLock, RecursiveMutexRelocks)
{
    OsMutex m;
    ASSERT_EQ(0, OsMutexInitRecursive(&m));
    ASSERT_EQ(0, OsMutexLock(&m));
    // The holder's second take succeeds, unlike the EBUSY of a default mutex, and raises the hold
    // count to 2; both unlocks must come before the destroy.
    EXPECT_EQ(0, OsMutexTryLock(&m));
    EXPECT_EQ(0, OsMutexUnLock(&m));
    EXPECT_EQ(0, OsMutexUnLock(&m));
    EXPECT_EQ(0, OsMutexDestroy(&m));
}

TEST(OsLock, NullArgumentsGiveMinusOne)
{
    // The position in this list is the number a failure prints: case 6 is OsRwLockInit.
    int results[] = {
        OsMutexInit(nullptr, nullptr), OsMutexInitRecursive(nullptr), OsMutexLock(nullptr),
        OsMutexTryLock(nullptr), OsMutexUnLock(nullptr), OsMutexDestroy(nullptr),
        OsRwLockInit(nullptr, nullptr), OsRwLockDestroy(nullptr), OsRwLockRdLock(nullptr),
        OsRwLockWrLock(nullptr), OsRwLockTryRdLock(nullptr), OsRwLockTryWrLock(nullptr),
        OsRwLockUnLock(nullptr),
    };
    for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i) {
        EXPECT_EQ(-1, results[i]) << "case " << i;
    }
}

TEST(OsLock, MutexExcludesAcrossThreads)
{
    OsMutex m = OS_MUTEX_INITIALIZER;
    ASSERT_EQ(0, OsMutexLock(&m));  // first lock before the threads start
    OsMutexUnLock(&m);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 20000; ++j) {
                OsMutexLock(&m);
                ++counter;
                OsMutexUnLock(&m);
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    // 4 threads times 20000 increments; an update lost to a missing lock would leave the sum
    // short.
    EXPECT_EQ(80000, counter);
}

// Many threads make the first lock of a fresh static mutex at the same
// moment: the set-up runs once and the lock excludes from the start, so a
// counter it guards stays exact. Under ThreadSanitizer an unguarded set-up
// is also reported as a race on the marker.
TEST(OsLock, StaticMutexFirstLockedByManyThreadsAtOnceExcludes)
{
    constexpr int kRounds = 50;
    constexpr int kThreads = 8;
    constexpr int kIncrements = 100;
    for (int round = 0; round < kRounds; ++round) {
        // The set-up happens only once per record, so each round needs a fresh one to race on.
        OsMutex m = OS_MUTEX_INITIALIZER;
        long counter = 0;
        std::atomic<int> arrived{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // i is copied because the loop changes it while the threads run; the rest is shared by
            // reference and outlives them through the joins below.
            threads.emplace_back([&, i] {
                arrived.fetch_add(1);
                // Holds each thread until all 8 have arrived, so that their first locks fall close
                // together.
                while (arrived.load() < kThreads) {
                    std::this_thread::yield();
                }
                for (int j = 0; j < kIncrements; ++j) {
                    // Half the threads make their first take a try-lock.
                    int rc = (i % 2 == 1 && j == 0) ? OsMutexTryLock(&m) : OsMutexLock(&m);
                    // EBUSY means the mutex is set up but held elsewhere; the blocking lock then
                    // keeps this thread's full 100 increments.
                    if (rc == EBUSY) {
                        rc = OsMutexLock(&m);
                    }
                    if (rc != 0) {
                        failures.fetch_add(1);
                        // Without the lock, neither the increment nor the unlock may run.
                        continue;
                    }
                    ++counter;
                    OsMutexUnLock(&m);
                }
            });
        }
        for (auto &t : threads) {
            t.join();
        }
        ASSERT_EQ(0, failures.load()) << "round " << round;
        // 8 threads times 100 increments give 800 in each round.
        ASSERT_EQ(long{kThreads} * kIncrements, counter) << "round " << round;
        ASSERT_EQ(OS_MUTEX_READY_MARKER, m.marker) << "round " << round;
        EXPECT_EQ(0, OsMutexDestroy(&m));
    }
}

TEST(OsLock, ReadersShareWritersExclude)
{
    OsRwLock lock;
    ASSERT_EQ(0, OsRwLockInit(&lock, nullptr));
    ASSERT_EQ(0, OsRwLockRdLock(&lock));
    EXPECT_EQ(0, OsRwLockTryRdLock(&lock));
    EXPECT_EQ(EBUSY, OsRwLockTryWrLock(&lock));
    // Two read holds need two unlocks, or the write lock below would wait on its own thread.
    OsRwLockUnLock(&lock);
    OsRwLockUnLock(&lock);
    ASSERT_EQ(0, OsRwLockWrLock(&lock));
    EXPECT_EQ(EBUSY, OsRwLockTryRdLock(&lock));
    OsRwLockUnLock(&lock);
    EXPECT_EQ(0, OsRwLockDestroy(&lock));
}

}  // namespace
