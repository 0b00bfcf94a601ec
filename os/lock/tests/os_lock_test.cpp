// Mutexes and read-write locks.
#include <gtest/gtest.h>

#include <errno.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os_lock.h"

namespace {

TEST(OsLock, StaticMutexSetsItselfUpOnFirstLock)
{
    OsMutex m = OS_MUTEX_INITIALIZER;
    EXPECT_EQ(OS_MUTEX_STATIC_MARKER, m.marker);
    ASSERT_EQ(0, OsMutexLock(&m));
    EXPECT_EQ(OS_MUTEX_READY_MARKER, m.marker);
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
    EXPECT_EQ(0, OsMutexTryLock(&m));
    EXPECT_EQ(0, OsMutexUnLock(&m));
    EXPECT_EQ(0, OsMutexUnLock(&m));
    EXPECT_EQ(0, OsMutexDestroy(&m));
}

TEST(OsLock, NullArgumentsGiveMinusOne)
{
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
    EXPECT_EQ(80000, counter);
}

TEST(OsLock, ReadersShareWritersExclude)
{
    OsRwLock lock;
    ASSERT_EQ(0, OsRwLockInit(&lock, nullptr));
    ASSERT_EQ(0, OsRwLockRdLock(&lock));
    EXPECT_EQ(0, OsRwLockTryRdLock(&lock));
    EXPECT_EQ(EBUSY, OsRwLockTryWrLock(&lock));
    OsRwLockUnLock(&lock);
    OsRwLockUnLock(&lock);
    ASSERT_EQ(0, OsRwLockWrLock(&lock));
    EXPECT_EQ(EBUSY, OsRwLockTryRdLock(&lock));
    OsRwLockUnLock(&lock);
    EXPECT_EQ(0, OsRwLockDestroy(&lock));
}

}  // namespace
