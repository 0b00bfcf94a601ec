// The algorithm and the statistics on their own rules: the first packet,
// the estimate following a rising delay, the 40-packet jitter window, the
// compress decision after a steady margin, the inter-arrival target, and
// the periodic loss rates and delay figures.
#include <gtest/gtest.h>

#include <algorithm>

#include "jb_test_support.h"

namespace {

constexpr u32 kPacket = 320;  // 20 ms at 16 kHz

// Feeds the algorithm one packet per call, with the network delay it is
// to measure and the queued samples; the play-out timestamp is kept at the
// packet's own so that only the queued samples make the buffering delay.
class AlgmFeed {
public:
    explicit AlgmFeed(jbtest::Buffer &b) : b_(b) {}
    void Packet(i32 netDelayMs, u16 queued = 0)
    {
        JbAlgm *a = b_.jb()->pstAlgm;
        JVQ_JB_Conf_WrNewlyUsedTs(b_.jb()->pstConf, ts_);
        JVQ_JB_Conf_WrPackeTimeLen(b_.jb()->pstConf, kPacket);
        arrival_ = first_ ? 1000 : arrival_ + 20 + static_cast<u32>(netDelayMs - lastNet_);
        a->usLastSn = sn_++;
        JVQ_JB_Algm_IncAdjSteadyCount(a);
        ASSERT_EQ(JVQ_JB_Algm_Update(a, arrival_, ts_, queued, AJB_ADAPTIVE_MODE, 0, &mode, &net, &est, &cur), 0);
        ts_ += kPacket;
        lastNet_ = first_ ? 0 : netDelayMs;
        first_ = false;
    }
    u16 mode = 0;
    u32 net = 0, est = 0, cur = 0;

private:
    jbtest::Buffer &b_;
    bool first_ = true;
    u32 arrival_ = 0;
    u32 ts_ = 0;
    u16 sn_ = 1;
    i32 lastNet_ = 0;
};

TEST(JbAlgm, FirstPacketThenEstimateFollowsARisingDelay)
{
    jbtest::Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    const JbAlgm *a = b.jb()->pstAlgm;
    EXPECT_EQ(a->lEstTotalDelay, JB_EST_UNSET);
    AlgmFeed f(b);
    f.Packet(0);
    EXPECT_EQ(f.net, 0u);
    EXPECT_EQ(f.est, 0u);
    EXPECT_EQ(a->lEstTotalDelay, 0);
    EXPECT_EQ(a->pstEst->iBaseTarget, 2);
    f.Packet(0);
    EXPECT_GE(a->pstEst->iBaseTarget, 1);
    f.Packet(80);
    EXPECT_EQ(static_cast<i32>(f.net), 80);
    EXPECT_EQ(a->lEstTotalDelay, 80);
    EXPECT_EQ(a->ulBlockFlag, 1u);
}

TEST(JbAlgm, JitterWindowOfFortyPackets)
{
    jbtest::Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    const JbAlgm *a = b.jb()->pstAlgm;
    AlgmFeed f(b);
    f.Packet(0);  // the first packet only starts the measurement
    for (int i = 1; i <= 40; ++i) {
        f.Packet(i % 2 == 0 ? 30 : 0);
    }
    EXPECT_EQ(a->ulWinCount, 40u);
    EXPECT_EQ(a->lCurrentJitter, 40);  // still the start value
    f.Packet(100);                     // closes the window without itself
    EXPECT_EQ(a->ulWinCount, 0u);
    EXPECT_EQ(a->lCurrentJitter, 30);
    f.Packet(100);
    EXPECT_EQ(a->ulWinCount, 1u);
}

TEST(JbAlgm, CompressionAfterASteadyMargin)
{
    jbtest::Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    const JbAlgm *a = b.jb()->pstAlgm;
    AlgmFeed f(b);
    // 400 ms with no buffering delay: out of the start-up, nothing asked
    // (the compress threshold is 0).
    for (int i = 0; i < 20; ++i) {
        f.Packet(0);
        EXPECT_EQ(f.mode, JB_AJB_MODE_NONE);
    }
    ASSERT_EQ(a->ulDecision, 0u);
    ASSERT_EQ(a->usSteadyCount, 0);
    // The total delay 21 ms above the estimate from now on.
    int asked = 0;
    int threshold = 0;
    for (int k = 1; k <= 80 && asked == 0; ++k) {
        threshold = static_cast<int>(a->fAveJitter) / 10 + 50;
        f.Packet(0, 21 * 16);
        if (f.mode == JB_AJB_MODE_COMPRESS) {
            asked = k;
        }
    }
    EXPECT_EQ(asked, threshold + 1);
    EXPECT_EQ(JVQ_JB_Conf_RdInitCompressRate(b.jb()->pstConf), 10);
    EXPECT_EQ(a->usSteadyCount, 0);
    // The request stays while the margin lasts and goes with it.
    f.Packet(0, 21 * 16);
    EXPECT_EQ(f.mode, JB_AJB_MODE_COMPRESS);
    f.Packet(0, 20 * 16);
    EXPECT_EQ(f.mode, JB_AJB_MODE_NONE);
}

TEST(JbStatistics, PeriodRatesAndDelayFigures)
{
    jbtest::Buffer b;
    ASSERT_EQ(b.Init(16000, 1), 0);
    std::vector<jbtest::Arrival> s;
    for (u32 i = 0; i < 200; ++i) {
        if (i % 20 != 10) {  // one in twenty lost
            s.push_back({2 * i, static_cast<u16>(i), i * kPacket, 9});
        }
    }
    const jbtest::PlayResult r = jbtest::Play(b, s, 420, kPacket);
    EXPECT_EQ(r.shortBlocks, 0u);
    const JbRunParams run = b.Run();
    EXPECT_EQ(run.lPacketsLostNum, 10u);
    EXPECT_EQ(run.lPacketsReceivedNum, 190u);

    i32 aveNet = 0, aveTotal = 0;
    u32 count = 0;
    ASSERT_EQ(JVQ_JB_GetJBAdjustFig(b.jb(), &aveNet, &aveTotal, &count), 0);
    EXPECT_EQ(count, 190u);
    EXPECT_GE(aveTotal, aveNet);
    EXPECT_EQ(JVQ_JB_GetJBAdjustFig(b.jb(), &aveNet, &aveTotal, &count), JVQ_JB_ERR_FAIL);

    // The 1000th statistics call takes the period.
    for (u32 i = b.jb()->ulStatCalls; i < JB_STATS_PERIOD; ++i) {
        ASSERT_EQ(JVQ_JB_ComputeStatInfo(b.jb()), 0);
    }
    JbStatisticsInfo info;
    ASSERT_EQ(JVQ_JB_GetStatisticsInfo(b.jb(), &info), 0);
    // The concealment after the stream's end raises the output loss above
    // 5 %, and the total loss rate with it.
    EXPECT_GT(info.fJBOutLossRate, 5.0f);
    EXPECT_FLOAT_EQ(info.fTotalLossRate, std::max(100.0f * 10 / 200, info.fJBOutLossRate));
    EXPECT_FLOAT_EQ(info.fTooLateToLossRate, 0);
    EXPECT_EQ(b.Run().lPacketsReceivedNum, 0u);
    JbStats stats;
    ASSERT_EQ(JVQ_GetJBStats(b.jb(), &stats), 0);
    EXPECT_EQ(stats.ucTotalLossRate, static_cast<u8>(info.fTotalLossRate + 0.3f));
    EXPECT_EQ(stats.ucCumLossRate, 5);
    EXPECT_GT(stats.ulMaxBufDelay, 0u);
    EXPECT_EQ(JVQ_JB_ResetStatistics(b.jb()), 0);
    ASSERT_EQ(JVQ_GetJBStats(b.jb(), &stats), 0);
    EXPECT_EQ(stats.ucTotalLossRate, 0);
    EXPECT_EQ(stats.ulMaxBufDelay, 0u);
}

TEST(JbInterface, NullAndUninitialisedCalls)
{
    jbtest::Buffer b;
    i16 *pcm = nullptr;
    u16 len = 0;
    EXPECT_EQ(JVQ_JB_CheckBufStatus(nullptr), JVQ_JB_ERR_NULL);
    EXPECT_EQ(JVQ_JB_CheckBufStatus(b.jb()), JVQ_JB_ERR_NOT_INIT);
    EXPECT_EQ(JVQ_JB_GetPcmData(b.jb(), nullptr, &len), JVQ_JB_ERR_NULL);
    EXPECT_EQ(JVQ_JB_GetPcmData(b.jb(), &pcm, &len), JVQ_JB_ERR_NOT_INIT);
    u32 n = 0;
    EXPECT_EQ(JVQ_JB_GetPackNuminJB(b.jb(), &n), JVQ_JB_ERR_NOT_INIT);
    JbStatisticsInfo info;
    EXPECT_EQ(JVQ_JB_GetStatisticsInfo(b.jb(), &info), JVQ_JB_ERR_NOT_INIT);
    JbStats stats;
    EXPECT_EQ(JVQ_GetJBStats(nullptr, &stats), JVQ_JB_ERR_FAIL);
    EXPECT_EQ(JVQ_JB_Destroy(nullptr), JVQ_JB_ERR_NULL);
    const u32 params[3] = {1, 0, 5000};
    EXPECT_EQ(JVQ_JB_SetParams(b.jb(), 1, params), 0);
    u32 type = 0, threshold = 7;
    EXPECT_EQ(JVQ_JB_GetParams(b.jb(), &type, &threshold), 0);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(threshold, 1u);
    EXPECT_EQ(JVQ_JB_SetOutOfOrderThreshold(nullptr, 3), JVQ_JB_ERR_NULL);
    EXPECT_EQ(JVQ_JB_SetAiPlcSwitch(0), 0u);
    EXPECT_EQ(JVQ_JB_GetAiPlcHandle(), nullptr);  // no AI library here
}

}  // namespace
