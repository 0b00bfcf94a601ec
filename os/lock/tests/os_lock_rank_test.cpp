// The lock-rank check: locks taken in rising rank pass, one taken out of
// rank stops at the assert (debug builds only); each thread and each rank
// enum keeps its own list.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "os_lock_rank.h"

namespace {

#ifdef NDEBUG
#define SKIP_WITHOUT_CHECKS() GTEST_SKIP() << "the rank checks are compiled out"
#else
#define SKIP_WITHOUT_CHECKS() (void)0
#endif

enum TestRank : u8 {
    RANK_LOW = 10,
    RANK_MID = 40,
    RANK_RECURSIVE = 44,
    RANK_HIGH = 80,
    RANK_SAME = 91,
};

// A second library's ranks: never compared with TestRank.
enum OtherRank : u8 {
    OTHER_LOW = 1,
};

std::mutex g_low;
std::mutex g_mid;
std::mutex g_high;
std::mutex g_sameA;
std::mutex g_sameB;
std::recursive_mutex g_recursive;

template <typename Mutex>
using Guard = OsLockRankGuard<Mutex, TestRank>;

TEST(OsLockRank, LocksTakenInRisingRankPassAndMayBeGivenBackInAnyOrder)
{
    SKIP_WITHOUT_CHECKS();
    {
        Guard<std::mutex> low(g_low, RANK_LOW);
        Guard<std::mutex> mid(g_mid, RANK_MID);
        Guard<std::mutex> high(g_high, RANK_HIGH);
    }
    // A lock given back before one taken after it (a unique_lock released
    // early): the rest stay recorded, and a lower rank is free again after.
    OsLockRankTake(RANK_LOW, &g_low);
    g_low.lock();
    OsLockRankTake(RANK_MID, &g_mid);
    g_mid.lock();
    g_low.unlock();
    OsLockRankGive(RANK_LOW, &g_low);
    {
        Guard<std::mutex> high(g_high, RANK_HIGH);
    }
    g_mid.unlock();
    OsLockRankGive(RANK_MID, &g_mid);
    Guard<std::mutex> low(g_low, RANK_LOW);
}

TEST(OsLockRank, ARecursiveLockMayBeTakenAgainByItsHolderAboveHigherOnes)
{
    SKIP_WITHOUT_CHECKS();
    Guard<std::recursive_mutex> outer(g_recursive, RANK_RECURSIVE);
    Guard<std::mutex> high(g_high, RANK_HIGH);
    Guard<std::recursive_mutex> again(g_recursive, RANK_RECURSIVE);
}

TEST(OsLockRank, AHeldTakesEffectOnlyAtTakeAndGivesBackAtItsEnd)
{
    SKIP_WITHOUT_CHECKS();
    {
        OsLockRankHeld<TestRank> held;  // takes nothing yet
        Guard<std::mutex> low(g_low, RANK_LOW);
        held.Take(RANK_HIGH, &g_high);
    }
    // Both given back: the low rank is free again.
    Guard<std::mutex> low(g_low, RANK_LOW);
}

TEST(OsLockRank, EachThreadAndEachRankEnumKeepsItsOwnList)
{
    SKIP_WITHOUT_CHECKS();
    Guard<std::mutex> high(g_high, RANK_HIGH);
    // Another library's lowest rank, taken under this one's highest.
    std::mutex other;
    OsLockRankGuard<std::mutex, OtherRank> otherLow(other, OTHER_LOW);
    // Another thread holds nothing of this one's.
    std::thread([] { Guard<std::mutex> low(g_low, RANK_LOW); }).join();
}

TEST(OsLockRankDeathTest, ALockTakenOutOfRankStopsAtTheAssert)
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
             Guard<std::mutex> high(g_high, RANK_HIGH);
             Guard<std::mutex> low(g_low, RANK_LOW);
         },
         "lock of rank 10 taken while holding one of rank 80"},
        {"two locks of one rank",
         [] {
             Guard<std::mutex> a(g_sameA, RANK_SAME);
             Guard<std::mutex> b(g_sameB, RANK_SAME);
         },
         "lock of rank 91 taken while holding one of rank 91"},
        // Recorded only: a real second lock would deadlock were the check missing.
        {"a plain lock taken again by its holder",
         [] {
             OsLockRankTake(RANK_MID, &g_mid);
             OsLockRankTake(RANK_MID, &g_mid);
         },
         "lock of rank 40 taken while holding one of rank 40"},
        {"a lock given back that was never taken", [] { OsLockRankGive(RANK_SAME, &g_low); }, "given back"},
        {"a lock given back under another rank",
         [] {
             OsLockRankTake(RANK_LOW, &g_low);
             OsLockRankGive(RANK_MID, &g_low);
         },
         "given back"},
    };
    for (const Case &c : cases) {
        EXPECT_DEATH(c.take(), c.message) << c.what;
    }
}

}  // namespace
