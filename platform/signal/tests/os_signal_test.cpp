// Signal-set helpers: building sets and blocking them in a thread.
#include <gtest/gtest.h>

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <thread>

#include "os_signal.h"

namespace {

TEST(OsSignal, BlockedSignalStaysPendingInItsThread)
{
    std::thread worker([] {
        sigset_t set;
        ASSERT_EQ(0, OsSigEmptySet(&set));
        ASSERT_EQ(0, OsSigAddSet(&set, SIGUSR1));
        ASSERT_EQ(0, OsSigAddSet(&set, SIGCHLD));
        sigset_t old;
        ASSERT_EQ(0, OsPthreadSigmask(0, &set, &old));  // 0 is the block action
        EXPECT_FALSE(sigismember(&old, SIGUSR1));

        sigset_t now;
        ASSERT_EQ(0, OsPthreadSigmask(SIG_BLOCK, nullptr, &now));
        EXPECT_TRUE(sigismember(&now, SIGUSR1));
        EXPECT_TRUE(sigismember(&now, SIGCHLD));

        ASSERT_EQ(0, pthread_kill(pthread_self(), SIGUSR1));
        sigset_t pending;
        ASSERT_EQ(0, sigpending(&pending));
        EXPECT_TRUE(sigismember(&pending, SIGUSR1));

        sigset_t usr1;
        OsSigEmptySet(&usr1);
        OsSigAddSet(&usr1, SIGUSR1);
        struct timespec bound = {10, 0};
        EXPECT_EQ(SIGUSR1, sigtimedwait(&usr1, nullptr, &bound));
        EXPECT_EQ(0, OsPthreadSigmask(SIG_SETMASK, &old, nullptr));
    });
    worker.join();
}

TEST(OsSignal, BadArgumentsAreReported)
{
    sigset_t set;
    ASSERT_EQ(0, OsSigEmptySet(&set));
    EXPECT_NE(0, OsSigEmptySet(nullptr));
    EXPECT_NE(0, OsSigAddSet(nullptr, SIGUSR1));
    EXPECT_EQ(EINVAL, OsSigAddSet(&set, 0));
    EXPECT_EQ(EINVAL, OsSigAddSet(&set, 100000));
    EXPECT_EQ(EINVAL, OsPthreadSigmask(12345, &set, nullptr));
}

}  // namespace
