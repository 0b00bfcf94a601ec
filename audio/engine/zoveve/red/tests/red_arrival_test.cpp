// The packet pool and the arrival buffer: order, duplicates, the delivered
// history, the wait for redundant copies and the one-second period.
#include <gtest/gtest.h>

#include <memory>

#include "red_test_support.h"

using redtest::Be16;
using redtest::Payload;
using redtest::Rtp;

namespace {

TEST(RedPoolTest, EntriesMoveBetweenFreeAndDataListsInOrder)
{
    JvqRedPool lists;
    JvqRedPool *pool = nullptr;
    auto entries = std::make_unique<JvqRedPacket[]>(3);
    EXPECT_EQ(-1, JVQ_ZovEVE_PacketPool_Init(&pool, 3, nullptr, entries.get()));
    ASSERT_EQ(0, JVQ_ZovEVE_PacketPool_Init(&pool, 3, &lists, entries.get()));
    ASSERT_EQ(&lists, pool);
    JvqRedPacket *e[4] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, JVQ_ZovEVE_PacketPool_GetEmptyPack(pool, &e[i]));
        e[i]->iLength = i + 1;
        ASSERT_EQ(0, JVQ_ZovEVE_PacketPool_PutPack(pool, e[i]));
    }
    EXPECT_EQ(-1, JVQ_ZovEVE_PacketPool_GetEmptyPack(pool, &e[3]));
    EXPECT_EQ(3, JVQ_ZovEVE_PacketPool_GetNum(pool));
    JvqRedPacket *got = nullptr;
    ASSERT_EQ(0, JVQ_ZovEVE_PacketPool_GetPack(pool, &got));
    EXPECT_EQ(1, got->iLength);
    EXPECT_EQ(0, JVQ_ZovEVE_PacketPool_RecyclePack(got));
    EXPECT_EQ(0, JVQ_ZovEVE_PacketPool_GetEmptyPack(pool, &got));
    EXPECT_EQ(2, JVQ_ZovEVE_PacketPool_GetNum(pool));
    EXPECT_EQ(0, JVQ_ZovEVE_PacketPool_Destroy(pool));
    EXPECT_EQ(0, JVQ_ZovEVE_PacketPool_GetNum(pool));
    EXPECT_EQ(-1, JVQ_ZovEVE_PacketPool_GetPack(pool, &got));
    EXPECT_EQ(-1, JVQ_ZovEVE_PacketPool_GetEmptyPack(pool, &got));
}

class ArrivalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        redtest::g_now = 5000;
        ASSERT_EQ(JVQ_RED_OK, JVQ_ZovEVE_DA_Init(buf.get(), redtest::Now));
    }
    void Put(u16 sn, u32 redIndex = 0)
    {
        const auto p = Rtp(96, sn, sn * 160u, Payload(20, static_cast<u8>(sn)));
        EXPECT_EQ(JVQ_RED_OK, JVQ_ZovEVE_DA_PutPkt(buf.get(), p.data(), static_cast<i32>(p.size()), redIndex));
    }
    // The sequence number delivered now, or -1.
    int Get()
    {
        u8 out[JVQ_RED_PKT_MAX];
        i32 len = 0;
        u32 got = 7;
        EXPECT_EQ(JVQ_RED_OK, JVQ_ZovEVE_DA_GetPkt(buf.get(), out, &len, &got));
        return got == 1 ? Be16(out + 2) : -1;
    }
    std::unique_ptr<JvqRedArrival> buf = std::make_unique<JvqRedArrival>();
};

TEST_F(ArrivalTest, UsedNumberZeroDeliversInSequenceOrderAcrossTheWrap)
{
    for (u16 sn : {2, 65535, 0, 1, 65534}) {
        Put(sn);
    }
    EXPECT_EQ(5, buf->iPktCount);
    for (int want : {65534, 65535, 0, 1, 2, -1}) {
        EXPECT_EQ(want, Get());
    }
}

TEST_F(ArrivalTest, DuplicatesAndDeliveredPacketsAreDropped)
{
    Put(10);
    Put(10, 1);
    EXPECT_EQ(1, buf->iPktCount);
    EXPECT_EQ(10, Get());
    // A later RED packet repeats 10: the delivered history drops it.
    Put(10, 1);
    Put(11);
    EXPECT_EQ(11, Get());
    EXPECT_EQ(-1, Get());
    // After 33 more deliveries 10 is no longer remembered.
    for (u16 sn = 12; sn < 45; ++sn) {
        Put(sn);
        EXPECT_EQ(sn, Get());
    }
    Put(10);
    EXPECT_EQ(10, Get());
}

TEST_F(ArrivalTest, LengthsOutsideAnRtpPacketAreRefused)
{
    const std::vector<u8> p = Rtp(96, 1, 1, Payload(JVQ_RED_PKT_MAX, 1));
    struct Case {
        i32 len;
        u32 result;
    };
    for (const Case &c : {Case{11, JVQ_RED_ERR_VALUE}, Case{0, JVQ_RED_ERR_VALUE}, Case{-5, JVQ_RED_ERR_VALUE},
                          Case{static_cast<i32>(JVQ_RED_PKT_MAX) + 1, JVQ_RED_ERR_VALUE},
                          Case{static_cast<i32>(JVQ_RED_PKT_MAX), JVQ_RED_OK}, Case{12, JVQ_RED_OK}}) {
        SCOPED_TRACE(c.len);
        SetUp();
        EXPECT_EQ(c.result, JVQ_ZovEVE_DA_PutPkt(buf.get(), p.data(), c.len, 0));
    }
    EXPECT_EQ(JVQ_RED_ERR_NULL, JVQ_ZovEVE_DA_PutPkt(nullptr, p.data(), 12, 0));
    EXPECT_EQ(JVQ_RED_ERR_NULL, JVQ_ZovEVE_DA_Init(nullptr, redtest::Now));
}

// With a used number of 2 and 20 ms per packet the lowest waits 40 ms
// from when it was due, unless more than 2 packets are buffered above it.
TEST_F(ArrivalTest, TheLowestWaitsForRedundantCopiesUnlessTheSpanIsTooWide)
{
    ASSERT_EQ(JVQ_RED_OK, JVQ_ZovEVE_DA_SetRedPktNum(buf.get(), 2, 0));
    EXPECT_EQ(2, buf->iValidRedNumUsed);
    Put(100);
    EXPECT_EQ(-1, Get());
    redtest::g_now += 39;
    EXPECT_EQ(-1, Get());
    redtest::g_now += 1;
    EXPECT_EQ(100, Get());
    // A copy of a packet due two packets ago counts as arrived then.
    Put(101, 2);
    EXPECT_EQ(101, Get());
    // 103 waits for 102 until 104, 105 and 106 show it is gone.
    Put(103);
    Put(104);
    Put(105);
    EXPECT_EQ(-1, Get());
    Put(106);
    EXPECT_EQ(103, Get());
}

TEST_F(ArrivalTest, TheUsedNumberIsThePreviousPeriodsMaximum)
{
    JVQ_ZovEVE_DA_SetRedPktNum(buf.get(), 1, 0);
    EXPECT_EQ(-1, Get());  // starts the period
    JVQ_ZovEVE_DA_SetRedPktNum(buf.get(), 3, 0);
    JVQ_ZovEVE_DA_SetRedPktNum(buf.get(), 2, 1);
    EXPECT_EQ(1, buf->iValidRedNumUsed);
    EXPECT_EQ(3, buf->iValidRedMax);
    redtest::g_now += 1000;
    EXPECT_EQ(-1, Get());
    EXPECT_EQ(1, buf->iValidRedNumUsed);
    redtest::g_now += 1;
    EXPECT_EQ(-1, Get());
    EXPECT_EQ(3, buf->iValidRedNumUsed);
    EXPECT_EQ(0, buf->iValidRedMax);
    EXPECT_EQ(0, buf->ucRedDelay);  // cleared above 1
    // The wait is capped at 200 ms.
    JVQ_ZovEVE_DA_SetPacketDelay(buf.get(), 100);
    Put(7);
    redtest::g_now += 199;
    EXPECT_EQ(-1, Get());
    redtest::g_now += 1;
    EXPECT_EQ(7, Get());
}

TEST_F(ArrivalTest, AFullPoolDropsAndInitPoolEmptiesTheBuffer)
{
    for (u16 sn = 0; sn < 101; ++sn) {
        Put(sn);
    }
    EXPECT_EQ(100, buf->iPktCount);
    EXPECT_EQ(JVQ_RED_OK, JVQ_ZovEVE_DA_InitPool(buf.get()));
    EXPECT_EQ(0, buf->iPktCount);
    EXPECT_EQ(-1, Get());
    Put(3);
    EXPECT_EQ(3, Get());
}

}  // namespace
