// Engine timers post their message to the task's loop until deleted; the
// semaphores and clocks.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "jvqv_test_support.h"
#include "nuvi_testing_msg.h"
#include "nuvi_testing_services.h"

namespace {

using jvqvtest::Inbox;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

Inbox &VctlInbox()
{
    static Inbox inbox;
    return inbox;
}

u32 VctlHandler(TagMsgBlock *block)
{
    VctlInbox().Take(block);
    return 0;
}

TEST(JvqvTimerTest, RepeatsUntilDeleted)
{
    ExpectChildPasses([] {
        TempDir tmp;
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, JVQV_PROC_NAME, nullptr, &error)) << error;
        ASSERT_EQ(0u, NuviVideoInitTimer());
        nuvi::testing::TaskLoop vctl("VCTL", VctlHandler);
        JVQV_S_MESSAGE msg{};
        msg.ulSenderPid = TASKIDX_VCTL;
        msg.usMsgID = 0x2008;
        msg.usSubMsgID = 4;
        msg.ulParam1 = 0x55;
        msg.ulParam2 = 9;
        u64 id = 0;
        ASSERT_EQ(0u, JVQV_SetTimer(10, TASKIDX_VCTL, 1, &msg, &id));
        ASSERT_NE(static_cast<u64>(JVQV_INVALID_U32), id);
        ASSERT_TRUE(VctlInbox().WaitCount(0x2008, 3));
        ASSERT_EQ(0u, JVQV_DelTimer(&id));
        const jvqvtest::Got got = VctlInbox().All()[0];
        EXPECT_EQ(TASKIDX_VCTL, got.msg.ulSenderPid);
        EXPECT_EQ(4u, got.msg.usSubMsgID);
        EXPECT_EQ(0x55u, got.msg.ulParam1);
        EXPECT_EQ(9u, got.msg.ulParam2);
        EXPECT_EQ(0u, got.routeWord);
        // After the delete at most one message already on its way arrives,
        // while a second timer of the same period fires five times (500 ms).
        const size_t atDelete = VctlInbox().Count(0x2008);
        msg.usMsgID = 0x2009;
        u64 second = 0;
        ASSERT_EQ(0u, JVQV_SetTimer(10, TASKIDX_VCTL, 1, &msg, &second));
        ASSERT_TRUE(VctlInbox().WaitCount(0x2009, 5));
        ASSERT_EQ(0u, JVQV_DelTimer(&second));
        EXPECT_LE(VctlInbox().Count(0x2008), atDelete + 1);
    });
}

TEST(JvqvTimerTest, BadArgumentsCreateNoTimer)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, NuviVideoInitTimer());
        JVQV_S_MESSAGE msg{};
        for (u32 type : { 0u, 1u, 2u }) {
            const u32 interval = type == 2 ? 10 : 0;
            u64 id = 0;
            EXPECT_NE(0u, JVQV_SetTimer(interval, TASKIDX_VCTL, type, &msg, &id)) << type;
            EXPECT_EQ(static_cast<u64>(JVQV_INVALID_U32), id) << type;
        }
        u64 id = 0;
        EXPECT_EQ(1u, JVQV_SetTimer(10, TASKIDX_VCTL, 1, nullptr, &id));
        EXPECT_EQ(1u, JVQV_SetTimer(10, TASKIDX_VCTL, 1, &msg, nullptr));
        EXPECT_EQ(1u, JVQV_DelTimer(nullptr));
    });
}

TEST(JvqvSemTest, NullSemaphoresDoNothing)
{
    EXPECT_EQ(0u, JVQV_sm_p_timeout(nullptr, 1000));
    JVQV_sm_p(nullptr);
    JVQV_sm_v(nullptr);
    JVQV_sm_delete(nullptr);
    OsSem sem;
    ASSERT_EQ(0, JvqvSemCreate(&sem, 0, 1));
    EXPECT_EQ(1u, JVQV_sm_p_timeout(&sem, 10));
    EXPECT_EQ(0u, JVQV_sm_p_timeout(&sem, 1));
    JVQV_sm_v(&sem);
    JVQV_sm_p(&sem);
    JVQV_sm_delete(&sem);
}

TEST(JvqvClockTest, SystemTimeCountsMonthsFromOne)
{
    JVQV_S_SYSTIME t{};
    ASSERT_EQ(0u, JVQV_GetSysTimeEx(&t));
    const time_t now = time(nullptr);
    struct tm local;
    ASSERT_NE(nullptr, localtime_r(&now, &local));
    EXPECT_EQ(local.tm_year + 1900, t.year);
    EXPECT_EQ(local.tm_mon + 1, t.month);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.millisecond, 999);
}

}  // namespace
