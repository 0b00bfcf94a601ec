// The three stream-processing tasks booted with the engine on a thread and
// spoken to by messages, with recording fakes for VCODEC and VCTL and for the
// local-stream task VLCM behind its start-up row.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "jvqv_later_parts_standin.h"
#include "jvqv_trace.h"
#include "jvqv_stmproc.h"
#include "nuvi_testing_services.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using sptest::Booted;
using sptest::Bytes;
using sptest::Got;
using sptest::Of;
using sptest::WaitCount;

TEST(StmProcTaskTest, CreatedChannelsReachTheCodecWithFramesForTheIntervalAndOwnSsrcs)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    for (u32 enc : {3u, 4u}) {
        tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(enc);
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 2));
    const Got create = Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC)[0];
    EXPECT_EQ(3, create.head.usSubMsgID);
    ASSERT_EQ(sizeof(tagJVQV_STMPROC_ENC_CONFIG_S), create.payload.size());
    tagJVQV_STMPROC_ENC_CONFIG_S seen{};
    std::memcpy(&seen, create.payload.data(), sizeof(seen));
    EXPECT_EQ(60u, seen.udwIFrameInterval);  // 2000 ms at 30 fps
    // Two channels, distinct non-zero SSRCs.
    const JVQV_STMPROC_SEND_CHN_S *a = JVQVStmProcGetOneSendChnMgnt(3), *b = JVQVStmProcGetOneSendChnMgnt(4);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(0u, a->udwSsrc);
    EXPECT_NE(a->udwSsrc, b->udwSsrc);

    // A create that replaces channel 3 starts afresh, though the byte where a delete
    // payload keeps its sequence (inside udwEnableTrans8x8Mode here) is set.
    tagJVQV_STMPROC_ENC_CONFIG_S again = e.Config(3);
    again.udwEnableTrans8x8Mode = 1;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &again, sizeof(again), 1));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 3));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_DELETE_ENC, 1));
    const JVQV_STMPROC_SEND_CHN_S *renewed = JVQVStmProcGetOneSendChnMgnt(3);
    ASSERT_NE(nullptr, renewed);
    EXPECT_EQ(0u, renewed->udwOldSeqNo);
    EXPECT_NE(0u, renewed->udwSsrc);
    EXPECT_NE(b->udwSsrc, renewed->udwSsrc);

    });
}

TEST(StmProcTaskTest, BitRateReportsTheRateLessPacketOverheadAndAThirteenthCreateFails)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(1);
    c.udwMaxSliceSize = 500;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
    tagJVQV_STMPROC_ENC_PARAM_S p{};
    p.udwEncNo = 1;
    p.udwBitRate = 512000;
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, &p, sizeof(p), 1));
    ASSERT_TRUE(WaitCount("VCTL", VID_SUB_UPDATE_ENC_PARAMS, 1));
    const Got up = Of("VCTL", VID_SUB_UPDATE_ENC_PARAMS)[0];
    ASSERT_EQ(16u, up.payload.size());
    u32 words[4];
    std::memcpy(words, up.payload.data(), sizeof(words));
    EXPECT_EQ(1u, words[0]);
    EXPECT_EQ(460800u, words[3]);
    ASSERT_TRUE(WaitCount("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, 1));

    for (u32 enc = 2; enc <= 13; ++enc) {
        tagJVQV_STMPROC_ENC_CONFIG_S more = e.Config(enc);
        more.udwIFrameInterval = 1999;
        ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &more, sizeof(more), 1));
    }
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC, 12));
    // The 13th found no record; nothing more went to the codec.
    // A forward to the codec behind them: VSPC has taken every create before it.
    ASSERT_EQ(0u, e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_CREATE_WP_DEC, nullptr, 0, JVQV_STMPROC_BUF_NONE));
    ASSERT_TRUE(WaitCount("VCODEC", MSG_APP_STMPROC_CREATE_WP_DEC, 1));
    EXPECT_EQ(12u, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC).size());
    EXPECT_EQ(nullptr, JVQVStmProcGetOneSendChnMgnt(13));
    tagJVQV_STMPROC_ENC_CONFIG_S last{};
    std::memcpy(&last, Of("VCODEC", MSG_APP_STMPROC_M3_CREATE_ENC).back().payload.data(), sizeof(last));
    EXPECT_EQ(30u, last.udwIFrameInterval);  // 1999 ms
    });
}

TEST(StmProcTaskTest, AnUnknownIdsPayloadGoesBackAtVspcAndVsps)
{
    nuvi::testing::ExpectChildPasses([] {
    Booted e;
    const u32 before = JVQV_GetQueueTblPtr()[1].curCount;
    const u8 junk[32] = {1};
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, 0x6099, junk, sizeof(junk), 1));
    ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6099, junk, sizeof(junk), 1));
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return JVQV_GetQueueTblPtr()[1].curCount == before; }));
    // A receiver CPU above 6 is refused before any buffer is taken.
    JVQV_STMPROC_MSG_S m{};
    m.udwBufId = 1;
    const u32 gets = JVQV_GetQueueTblPtr()[1].getOk;
    EXPECT_EQ(1u, JVQVStmProcAdaptSendMsg(&m, 7, junk, sizeof(junk)));
    EXPECT_EQ(gets, JVQV_GetQueueTblPtr()[1].getOk);
    });
}

}  // namespace
