// The lock-rank check of the library's locks: locks taken in rising rank
// pass, one taken out of rank stops at the assert (debug builds only).
#include <gtest/gtest.h>

#include <mutex>

#include "pc_lock_order.h"

namespace {

#ifdef NDEBUG
#define SKIP_WITHOUT_CHECKS() GTEST_SKIP() << "the rank checks are compiled out"
#else
#define SKIP_WITHOUT_CHECKS() (void)0
#endif

std::mutex g_low;     // PC_LOCK_GLB_START
std::mutex g_mid;     // PC_LOCK_TRUST_REQUEST
std::mutex g_high;    // PC_LOCK_TCP_TLS
std::mutex g_sameA;   // PC_LOCK_ZIR
std::mutex g_sameB;   // PC_LOCK_ZIR as well
std::recursive_mutex g_recursive;  // PC_LOCK_CODE_MATCH

TEST(PcLockOrder, LocksTakenInRisingRankPassAndMayBeGivenBackInAnyOrder)
{
    SKIP_WITHOUT_CHECKS();
    {
        PcLockGuard<std::mutex> low(g_low, PC_LOCK_GLB_START);
        PcLockGuard<std::mutex> mid(g_mid, PC_LOCK_TRUST_REQUEST);
        PcLockGuard<std::mutex> high(g_high, PC_LOCK_TCP_TLS);
    }
    // A lock given back before one taken after it (a unique_lock released
    // early): the rest stay recorded, and a lower rank is free again after.
    PcLockTake(PC_LOCK_GLB_START, &g_low);
    g_low.lock();
    PcLockTake(PC_LOCK_TRUST_REQUEST, &g_mid);
    g_mid.lock();
    g_low.unlock();
    PcLockGive(PC_LOCK_GLB_START, &g_low);
    {
        PcLockGuard<std::mutex> high(g_high, PC_LOCK_TCP_TLS);
    }
    g_mid.unlock();
    PcLockGive(PC_LOCK_TRUST_REQUEST, &g_mid);
    PcLockGuard<std::mutex> low(g_low, PC_LOCK_GLB_START);
}

TEST(PcLockOrder, ARecursiveLockMayBeTakenAgainByItsHolderAboveHigherOnes)
{
    SKIP_WITHOUT_CHECKS();
    PcLockGuard<std::recursive_mutex> outer(g_recursive, PC_LOCK_CODE_MATCH);
    PcLockGuard<std::mutex> high(g_high, PC_LOCK_TCP_TLS);
    PcLockGuard<std::recursive_mutex> again(g_recursive, PC_LOCK_CODE_MATCH);
}

TEST(PcLockOrderDeathTest, ALockTakenOutOfRankStopsAtTheAssert)
{
    SKIP_WITHOUT_CHECKS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *what;
        void (*take)();
        const char *message;
    } cases[] = {
        {"lower rank while holding a higher one",
         [] {
             PcLockGuard<std::mutex> high(g_high, PC_LOCK_TCP_TLS);
             PcLockGuard<std::mutex> low(g_low, PC_LOCK_GLB_START);
         },
         "lock of rank 10 taken while holding one of rank 80"},
        {"two locks of one rank",
         [] {
             PcLockGuard<std::mutex> a(g_sameA, PC_LOCK_ZIR);
             PcLockGuard<std::mutex> b(g_sameB, PC_LOCK_ZIR);
         },
         "lock of rank 91 taken while holding one of rank 91"},
        // Recorded only: a real second lock would deadlock were the check missing.
        {"a plain lock taken again by its holder",
         [] {
             PcLockTake(PC_LOCK_TRUST_REQUEST, &g_mid);
             PcLockTake(PC_LOCK_TRUST_REQUEST, &g_mid);
         },
         "lock of rank 40 taken while holding one of rank 40"},
        {"a lock given back that was never taken", [] { PcLockGive(PC_LOCK_CFG, &g_low); }, "given back"},
    };
    for (const Case &c : cases) {
        EXPECT_DEATH(c.take(), c.message) << c.what;
    }
}

}  // namespace
