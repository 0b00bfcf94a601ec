// The library's ranks through the lock-rank check (os_lock_rank.h, tested
// in os/lock): a lock taken inside another as the table says passes, the
// other way round stops at the assert (debug builds only).
#include <gtest/gtest.h>

#include <mutex>

#include "pc_lock_order.h"

namespace {

#ifdef NDEBUG
#define SKIP_WITHOUT_CHECKS() GTEST_SKIP() << "the rank checks are compiled out"
#else
#define SKIP_WITHOUT_CHECKS() (void)0
#endif

std::recursive_mutex g_registry;  // PC_LOCK_HTTPS_REGISTRY
std::recursive_mutex g_dispatch;  // PC_LOCK_HTTPS_DISPATCH
std::mutex g_tls;                 // PC_LOCK_TCP_TLS
std::mutex g_start;               // PC_LOCK_GLB_START

TEST(PcLockOrder, LocksTakenAsTheTableSaysPass)
{
    SKIP_WITHOUT_CHECKS();
    PcLockGuard<std::recursive_mutex> registry(g_registry, PC_LOCK_HTTPS_REGISTRY);
    PcLockGuard<std::recursive_mutex> dispatch(g_dispatch, PC_LOCK_HTTPS_DISPATCH);
    PcLockHeld tls(PC_LOCK_TCP_TLS, &g_tls);
    PcLockGuard<std::recursive_mutex> again(g_dispatch, PC_LOCK_HTTPS_DISPATCH);
}

TEST(PcLockOrderDeathTest, ALockTakenAgainstTheTableStopsAtTheAssert)
{
    SKIP_WITHOUT_CHECKS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PcLockGuard<std::mutex> tls(g_tls, PC_LOCK_TCP_TLS);
            PcLockGuard<std::mutex> start(g_start, PC_LOCK_GLB_START);
        },
        "lock of rank 10 taken while holding one of rank 80");
    EXPECT_DEATH(PcLockGive(PC_LOCK_CFG, &g_start), "given back");
}

}  // namespace
