// The channel tables, the channel-numbered RTP buffer functions, the send
// path's trailer and the encoder frame-rate adjustment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "jvqv_stmproc_internal.h"
#include "stmproc_test_support.h"

namespace {

// Both pool functions write lastType, a get as well as a return, so a test reads it straight after
// the call it means to check.
struct Pool {
    int gets = 0;
    int rtns = 0;
    u32 lastType = 0;
};
Pool g_pool;

// *len is read and left as it is. A request under 2048 still gets 2048 zeroed bytes, so a test can
// treat the buffer as a full-size packet.
void *PoolGet(u32 *len, u32 type)
{
    g_pool.gets++;
    g_pool.lastType = type;
    return std::calloc(1, *len > 2048 ? *len : 2048);
}

void PoolRtn(void *buf, u32, u32 type)
{
    g_pool.rtns++;
    g_pool.lastType = type;
    std::free(buf);
}

class StmProcChnTest : public ::testing::Test {
protected:
    // The channel tables and the counters are globals that outlive a test. Starting them over here
    // lets a test expect absolute numbers, such as record 0 for the first claim and 1 for the
    // first return.
    void SetUp() override
    {
        g_pool = Pool{};
        JVQVStmProcInitChnTables();
        JVQVStmProcRegFunx(PoolGet, PoolRtn);
    }
};

TEST_F(StmProcChnTest, ThirteenthSendClaimFailsAndAReleasedRecordIsClaimedAgain)
{
    for (u32 i = 0; i < JVQV_STMPROC_SEND_CHN_NUM; ++i) {
        // 99 is no index a claim can give, so a claim that leaves idx unwritten fails the
        // comparison.
        u32 idx = 99;
        JVQV_STMPROC_SEND_CHN_S *c = JVQVStmProcGetOneIdleSendChnMgnt(&idx);
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(i, idx);
        // The release and the lookup below go by this codec number, not by the index: record 5
        // answers to 45.
        c->stChnPublic.udwChnCdcNo = 40 + i;
    }
    u32 idx = 0;
    EXPECT_EQ(nullptr, JVQVStmProcGetOneIdleSendChnMgnt(&idx));
    EXPECT_EQ(JVQV_INVALID_U32, idx);
    // With 45 gone the used count falls from 12 to 11 and record 5 is the one free record. The 777
    // stays in it as the old sequence number for whoever claims it next.
    JVQVStmProcReleaseOneSendChnMgnt(45, 777, true);
    EXPECT_EQ(11u, g_stmProcSendChnMgnt.udwUsedChnNum);
    EXPECT_EQ(nullptr, JVQVStmProcGetOneSendChnMgnt(45));
    JVQV_STMPROC_SEND_CHN_S *again = JVQVStmProcGetOneIdleSendChnMgnt(&idx);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(5u, idx);
    EXPECT_EQ(777u, again->udwOldSeqNo);
    EXPECT_EQ(&PoolGet, again->pfnGetBuf);  // the buffer functions survive a release
    EXPECT_EQ(JVQV_INVALID_U32, again->stChnPublic.udwDstPid);
}

TEST_F(StmProcChnTest, FiftyReceiveRecordsNumberedFromTwelve)
{
    for (u32 i = 0; i < JVQV_STMPROC_RECV_CHN_NUM; ++i) {
        ASSERT_NE(nullptr, JVQVStmProcGetOneIdleRecvChnMgnt(nullptr));
    }
    EXPECT_EQ(nullptr, JVQVStmProcGetOneIdleRecvChnMgnt(nullptr));
    EXPECT_EQ(nullptr, JVQVStmProcGetOneRecvChnMgntByIdx(50));
    // Channel 12 is receive record 0 with buffer type 2; 62 is refused.
    u8 *buf = nullptr;
    i32 len = 2048;
    ASSERT_EQ(0u, RFC3984GetFreeRTPBuf(12, &buf, &len));
    EXPECT_EQ(JVQV_STMPROC_BUF_RECV_RTP, g_pool.lastType);
    // 61 is 12 + 49, the last receive channel. The buffer was taken on channel 12, but both
    // channels return through the same registered PoolRtn.
    EXPECT_EQ(0u, RFC3984RtnFreeRTPBuf(61, buf, 0));
    EXPECT_EQ(1, g_pool.rtns);
    EXPECT_EQ(1u, RFC3984GetFreeRTPBuf(62, &buf, &len));
    EXPECT_EQ(nullptr, buf);
    // A zero-length packet of a receive channel goes back as a 2048-byte buffer.
    ASSERT_EQ(0u, RFC3984GetFreeRTPBuf(13, &buf, &len));
    EXPECT_EQ(1u, RFC3984SendFullRTPBuf(13, buf, 0));
    EXPECT_EQ(2, g_pool.rtns);
    JVQVStmProcReleaseOneRecvChnMgnt(0);
    EXPECT_EQ(JVQV_INVALID_U32, JVQVStmProcGetOneRecvChnMgntByIdx(0)->stRunInfo.udwChnPreRtpSeqNum);
}

TEST_F(StmProcChnTest, APacketWithoutRoomForItsTrailerIsDroppedNotOverrun)
{
    sptest::LoadQueues();
    JVQV_STMPROC_SEND_CHN_S *c = JVQVStmProcGetOneIdleSendChnMgnt(nullptr);
    ASSERT_NE(nullptr, c);
    u8 *buf = nullptr;
    i32 len = 2048;
    ASSERT_EQ(0u, RFC3984GetFreeRTPBuf(0, &buf, &len));
    EXPECT_EQ(JVQV_STMPROC_BUF_SEND_RTP, g_pool.lastType);
    const u32 before = g_udwStmProcLongRtpDrop;
    // 2037 of the 2048 bytes leave 11, too few for the trailer. The send fails, counts one drop
    // and gives the buffer back itself, so the caller must not return it again.
    EXPECT_EQ(1u, RFC3984SendFullRTPBuf(0, buf, 2037));
    EXPECT_EQ(before + 1, g_udwStmProcLongRtpDrop);
    EXPECT_EQ(1, g_pool.rtns);
    ASSERT_EQ(0u, RFC3984GetFreeRTPBuf(0, &buf, &len));
    // A negative length is refused in the same way, and the buffer still goes back.
    EXPECT_EQ(1u, RFC3984SendFullRTPBuf(0, buf, -1));
    EXPECT_EQ(2, g_pool.rtns);
}

// cfg goes into the channel's EncFrmRateInit and in into udwViFramRate. A want of 0 stands for a
// channel that gets no rate.
struct FrCase {
    const char *name;
    u32 proto, profile, stmType, width, height, bitRate, cfg, in, format;
    u32 want;
};

TEST(StmProcFrameRateTest, TheTablesAndRulesGiveTheEncoderRate)
{
    // Neighbouring rows differ in few inputs, to show which one decides. At 720p, 500k gives 15
    // and 800k gives 30; with an input of 25 instead of 30, the 15 becomes 12.
    const FrCase cases[] = {
        {"baseline 720p 500k", 2, 66, 0, 1280, 720, 500000, 30, 30, 2, 15},
        {"baseline 720p 800k", 2, 66, 0, 1280, 720, 800000, 30, 30, 2, 30},
        {"baseline 1080p 1M input 60", 2, 66, 0, 1920, 1080, 1000000, 60, 60, 2, 30},
        {"baseline 1080p 1M format 1", 2, 66, 0, 1920, 1080, 1000000, 60, 60, 1, 25},
        {"protocol 5 is not limited to 25", 5, 66, 0, 1920, 1080, 8000000, 30, 30, 1, 30},
        {"input 25 at table 15", 2, 66, 0, 1280, 720, 500000, 30, 25, 2, 12},
        {"no row applies", 2, 100, 0, 1280, 720, 9000000, 24, 30, 2, 24},
        {"abnormal profile", 2, 77, 0, 1280, 720, 500000, 30, 30, 2, 0},
        {"H.263 format 10 at 100k", 1, 0, 0, 352, 288, 100000, 30, 30, 10, 10},
        {"H.265 4K main at 500k", 3, 0, 0, 3840, 2160, 500000, 30, 30, 2, 5},
        {"H.264 10000 MBs use the 4000 group", 2, 100, 1, 3840, 2160, 500000, 30, 30, 2, 15},
        {"RTV", 4, 0, 0, 1280, 720, 500000, 30, 30, 2, 0},
    };
    for (const FrCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zeroed record per row keeps one row's settings out of the next.
        JVQV_STMPROC_SEND_CHN_S chn{};
        chn.stEncConfig.udwEncProto = c.proto;
        chn.stEncConfig.udwH264EncProfile = c.profile;
        chn.stEncConfig.udwStmType = c.stmType;
        chn.stEncConfig.udwImgWidth = c.width;
        chn.stEncConfig.udwImgHeight = c.height;
        chn.stEncConfig.udwEncBitRate = c.bitRate;
        chn.stEncConfig.udwViFramRate = c.in;
        chn.stEncConfig.udwEncFormat = c.format;
        chn.EncFrmRateInit = c.cfg;
        EXPECT_EQ(c.want, JVQVStmProcAdjustFrameRate(&chn));
    }
    EXPECT_EQ(0u, JVQVStmProcAdjustFrameRate(nullptr));
}

}  // namespace
