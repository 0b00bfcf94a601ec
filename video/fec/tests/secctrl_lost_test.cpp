// Loss reports of send channels on the booted engine under an injected
// clock: the 4000 ms gate, RS and Sec6 levels up at once and down after Q
// evaluations, and FEC closed after more than Q loss-free reports with the
// full rate reported to the recording VCTL again. The channels carry a real
// EC encoder or Sec6 sender. Last, reports and the one-second cycle on VSPC
// while VSPS protects the same channels' frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "fec_test_support.h"
#include "jvqv_sec6_enc.h"
#include "jvqv_secctrl_fun.h"
#include "jvqv_secctrl_enc.h"
#include "jvqv_secctrl_lost.h"
#include "nuvi_testing.h"
#include "stmproc_booted.h"

namespace {

using sptest::Booted;
using sptest::Of;
using sptest::WaitCount;

std::atomic<u32> g_now{100000};
u32 Now()
{
    return g_now.load();
}

void TraceNothing(const char *, ...) {}

// A send channel with FEC of EC mode cap open at level, its coder made by the test.
struct Chn {
    Chn(u32 cap, u32 level) : pool(64)
    {
        chn.stChnPublic.udwChnID = 1;
        chn.stChnPublic.udwChnCdcNo = 7;
        chn.stChnPublic.udwChnIsActive = 1;
        tagJVQV_STMPROC_ENC_CONFIG_S &c = chn.stEncConfig;
        c.udwEncNo = 7;
        c.udwEncProto = JVQV_SEC_PROTO_H264;
        c.udwH264EncProfile = 77;
        c.udwEncBitRate = 1000000;
        c.udwCallBitRate = 1000000;
        c.udwEncFrmRate = 30;
        c.udwMaxSliceSize = 1188;
        c.udwSecCap = cap;
        c.udwStmType = 1;
        c.udwEncCpuId = JVQV_GetLocalCpuId();
        chn.EncRealFrmRate = 30;
        chn.EncFrmRateInit = 30;
        chn.EncRealBitRate = 1000000;
        chn.EncRealMaxSliceSize = 1188;
        chn.SecCtrlEncMng.SecOpenFlag = 1;
        chn.SecCtrlEncMng.LostLevel = level;
        if (cap == JVQV_SEC_CAP_SEC6) {
            TagSec6EncInitialParam p{1, 3, SEC6_ENC_PROTO_H264, TraceNothing};
            EXPECT_EQ(0u, sec6.InitSec6Enc(&p));
            chn.SecCtrlEncMng.pSecEncHandle = &sec6;
        } else {
            const u32 mode = cap == JVQV_SEC_CAP_TND ? VID_EC_MODE_TND : VID_EC_MODE_RS;
            enc = std::make_unique<fectest::EncChan>(pool, fectest::EncParams(1, 2, mode));
            chn.SecCtrlEncMng.pSecEncHandle = enc->h;
        }
        chn.SecCtrlEncMng.EncInitFlg = 1;
    }
    ~Chn()
    {
        if (chn.stEncConfig.udwSecCap == JVQV_SEC_CAP_SEC6) {
            sec6.DeleteSec6Enc();
        }
    }
    // One report, dt milliseconds after the last.
    u32 Report(u32 dt, u32 rate, u32 count)
    {
        g_now += dt;
        return JVQVStmSecDealLstRate(&chn, rate, count);
    }
    u32 Level() const { return chn.SecCtrlEncMng.LostLevel; }
    u32 Open() const { return chn.SecCtrlEncMng.SecOpenFlag; }

    fectest::Pool pool;
    std::unique_ptr<fectest::EncChan> enc;
    JvqvSec6EncAdapt sec6;
    JVQV_STMPROC_SEND_CHN_S chn{};
};

constexpr u32 kGap = 4000;

struct Booting {
    Booting() { JVQVStmProcAdaptSetMsClock(Now); }
    ~Booting() { JVQVStmProcAdaptSetMsClock(nullptr); }
    Booted e;
};

TEST(SecCtrlLostTest, OnlyOneReportIn4000MsIsHandled)
{
    nuvi::testing::ExpectChildPasses([] {
        Booting b;
        Chn c(JVQV_SEC_CAP_RS, 2);
        struct Step {
            u32 dt, rate, count;
            u32 level, lostZero;
        };
        // The first report is never gated; 3999 ms later only the rate and count are kept.
        const Step steps[] = {{0, 950, 0, 3, 0}, {3999, 0, 0, 3, 0}, {1, 0, 0, 3, 1}, {3999, 0, 0, 3, 1},
                              {kGap, 0, 0, 3, 2}};
        for (const Step &s : steps) {
            SCOPED_TRACE(testing::Message() << s.dt << "/" << s.rate);
            EXPECT_EQ(0u, c.Report(s.dt, s.rate, s.count));
            EXPECT_EQ(s.rate, c.chn.stEncConfig.udwLostRate);
            EXPECT_EQ(s.level, c.Level());
            EXPECT_EQ(s.lostZero, c.chn.SecCtrlEncMng.LostRateZero);
        }
        // The clock wrapping between two reports still measures the gap.
        c.chn.SecCtrlEncMng.PreLostDealTime = 0xFFFFFF00u;
        g_now = 100;
        EXPECT_EQ(0u, JVQVStmSecDealLstRate(&c.chn, 0, 0));
        EXPECT_EQ(2u, c.chn.SecCtrlEncMng.LostRateZero);
        g_now = 0xFFFFFF00u + kGap + 1;
        EXPECT_EQ(0u, JVQVStmSecDealLstRate(&c.chn, 0, 0));
        EXPECT_EQ(3u, c.chn.SecCtrlEncMng.LostRateZero);
    });
}

TEST(SecCtrlLostTest, LevelsRiseAtOnceAndFallAfterQEvaluationsInARow)
{
    nuvi::testing::ExpectChildPasses([] {
        Booting b;
        Chn c(JVQV_SEC_CAP_RS, 2);
        ASSERT_EQ(0u, c.Report(kGap, 950, 0));
        EXPECT_EQ(3u, c.Level());
        // Level-2 evaluations (rate 500): 14 keep level 3, one at level 3 restarts the run.
        for (int i = 0; i < 14; ++i) {
            ASSERT_EQ(0u, c.Report(kGap, 500, 0));
        }
        EXPECT_EQ(3u, c.Level());
        ASSERT_EQ(0u, c.Report(kGap, 950, 0));
        for (int i = 0; i < 14; ++i) {
            ASSERT_EQ(0u, c.Report(kGap, 500, 0));
            ASSERT_EQ(3u, c.Level()) << i;
        }
        ASSERT_EQ(0u, c.Report(kGap, 500, 0));
        EXPECT_EQ(2u, c.Level());
        EXPECT_EQ(1u, c.Open());

        // Sec6: rate 700 with 5 in a row is level 4 at once.
        Chn s(JVQV_SEC_CAP_SEC6, 2);
        ASSERT_EQ(0u, s.Report(kGap, 700, 5));
        EXPECT_EQ(4u, s.Level());
        EXPECT_EQ(1u, s.Open());

        // The SEC 3 thresholds and the Sec6 caps by stream type and STG.
        struct Lv {
            u32 cap, stmType, stg, rate, count, level;
        };
        const Lv lvs[] = {{3, 1, 0, 900, 3, 2}, {3, 1, 0, 901, 3, 3}, {3, 1, 0, 900, 4, 3}, {3, 1, 0, 5000, 9, 3},
                          {3, 1, 1, 900, 3, 3}, {3, 1, 0, 2, 1, 1},   {3, 1, 1, 2, 1, 2},   {5, 2, 0, 2000, 12, 5},
                          {5, 0, 1, 2000, 12, 7}, {5, 1, 1, 600, 0, 4}};
        for (const Lv &l : lvs) {
            SCOPED_TRACE(testing::Message() << l.cap << "/" << l.stmType << "/" << l.stg << "/" << l.rate << "/"
                                            << l.count);
            Chn x(l.cap, 0);
            x.chn.stEncConfig.udwStmType = l.stmType;
            x.chn.stEncConfig.bIsSTG = l.stg;
            EXPECT_EQ(l.level, JVQVStmSecGetCurLostLevel(&x.chn, l.rate, l.count));
        }
        EXPECT_EQ(8u, JVQVStmSecGetCurLostLevel(nullptr, 1, 1));
        EXPECT_EQ(8u, JVQVStmSecGetCurLostLevelWithLoss(&c.chn, nullptr));
    });
}

TEST(SecCtrlLostTest, TheSixteenthLossFreeReportClosesFecAndReportsTheFullRate)
{
    nuvi::testing::ExpectChildPasses([] {
        Booting b;
        struct Case {
            u32 cap;
            u32 level;
        };
        const Case cases[] = {{JVQV_SEC_CAP_RS, 3}, {JVQV_SEC_CAP_SEC6, 4}, {JVQV_SEC_CAP_TND, 0}};
        size_t reports = 0;
        for (const Case &k : cases) {
            SCOPED_TRACE(k.cap);
            Chn c(k.cap, k.level);
            c.chn.EncRealBitRate = 750000;  // what FEC left for video
            for (int i = 1; i <= 15; ++i) {
                ASSERT_EQ(0u, c.Report(kGap, 0, 0));
            }
            EXPECT_EQ(1u, c.Open());
            EXPECT_EQ(k.level, c.Level());
            ASSERT_EQ(0u, c.Report(kGap, 0, 0));
            EXPECT_EQ(0u, c.Open());
            EXPECT_EQ(0u, c.Level());
            EXPECT_EQ(1000000u, c.chn.EncRealBitRate);
            ++reports;
            ASSERT_TRUE(WaitCount("VCTL", VID_SUB_UPDATE_ENC_PARAMS, reports));
            const auto got = Of("VCTL", VID_SUB_UPDATE_ENC_PARAMS);
            u32 w[4] = {};
            ASSERT_GE(got.back().payload.size(), sizeof(w));
            std::memcpy(w, got.back().payload.data(), sizeof(w));
            EXPECT_EQ(1000000u, w[3]);
            // The coder is switched off but stays.
            EXPECT_EQ(1u, c.chn.SecCtrlEncMng.EncInitFlg);
            if (k.cap == JVQV_SEC_CAP_SEC6) {
                TagJvqvSec6EncStatusParam st{};
                c.sec6.GetSec6Status(&st);
                EXPECT_EQ(0u, st.isOpenFlag);
            } else {
                tagEcEncStatus st{};
                auto *h = static_cast<tagEcEncHandle *>(c.enc->h);
                ASSERT_EQ(0u, h->pFxns->EcEncControl(h, VID_ECENC_GET_STATUS, &st));
                EXPECT_EQ(0u, st.udwOpenFlag);
            }
        }
    });
}

TEST(SecCtrlLostTest, HpModeKeepsAnAbleChannelAtLevelOneThroughLossFreeReports)
{
    nuvi::testing::ExpectChildPasses([] {
        Booting b;
        Chn c(JVQV_SEC_CAP_RS, 0);
        c.chn.stEncConfig.udwH264EncProfile = JVQV_SEC_H264_HIGH;  // able to deal with sporadic loss
        c.chn.SecCtrlEncMng.SecOpenFlag = 0;
        __atomic_store_n(&g_udwSecHpMode, 1u, __ATOMIC_RELAXED);
        ASSERT_EQ(0u, c.Report(kGap, 3, 0));
        EXPECT_EQ(1u, c.Level());
        EXPECT_EQ(1u, c.Open());
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(0u, c.Report(kGap, 0, 0));
        }
        EXPECT_EQ(1u, c.Level());
        EXPECT_EQ(1u, c.Open());
        // HP mode off: the loss-free run closes FEC after Q reports more.
        __atomic_store_n(&g_udwSecHpMode, 0u, __ATOMIC_RELAXED);
        for (int i = 0; i < 15; ++i) {
            ASSERT_EQ(0u, c.Report(kGap, 0, 0));
        }
        EXPECT_EQ(1u, c.Open());
        ASSERT_EQ(0u, c.Report(kGap, 0, 0));
        EXPECT_EQ(0u, c.Open());
        EXPECT_EQ(0u, c.Level());
    });
}

TEST(SecCtrlLostTest, RefusedChannelsSwitchedOffHandlingAndLowBandRates)
{
    nuvi::testing::ExpectChildPasses([] {
        Booting b;
        EXPECT_EQ(1u, JVQVStmSecDealLstRate(nullptr, 1, 1));
        Chn c(JVQV_SEC_CAP_RS, 0);
        // Debug word 2 at 0 stops all handling but the stored rate.
        __atomic_store_n(&JVQV_GetDbgFlage()[2], 0u, __ATOMIC_RELAXED);
        EXPECT_EQ(0u, c.Report(kGap, 950, 4));
        EXPECT_EQ(950u, c.chn.stEncConfig.udwLostRate);
        EXPECT_EQ(4u, c.chn.stEncConfig.constLostNum);
        EXPECT_EQ(0u, c.Level());
        EXPECT_EQ(0u, c.chn.SecCtrlEncMng.PreLostDealTime);
        __atomic_store_n(&JVQV_GetDbgFlage()[2], 1u, __ATOMIC_RELAXED);
        // No usable encoder: a failure, nothing moved.
        c.chn.SecCtrlEncMng.EncInitFlg = 0;
        EXPECT_EQ(1u, c.Report(kGap, 950, 0));
        EXPECT_EQ(0u, c.Level());
        c.chn.SecCtrlEncMng.EncInitFlg = 1;
        // 2500 at 64000 bit/s is handled as 2000.
        c.chn.stEncConfig.udwEncBitRate = 64000;
        EXPECT_EQ(0u, c.Report(kGap, 2500, 0));
        EXPECT_EQ(2000u, c.chn.stEncConfig.udwLostRate);
        EXPECT_EQ(3u, c.Level());
    });
}

// Reports (with HP mode switched now and then) and the one-second cycle on VSPC while
// VSPS packs and protects frames of the same channels, RS on High profile and Sec6, both
// of which take their group parameters per frame: levels, the open flag and the encoder
// parameters change on one task and are used on the other. Under the race checker a
// change outside the channel state lock shows here.
TEST(SecCtrlLostTest, ReportsAndTheSecondCycleWhilePacketsFlowRaceNothing)
{
    nuvi::testing::ExpectChildPasses([] {
        Booting b;
        Booted &e = b.e;
        const u32 freeRtp = sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP);
        const u32 encs[] = {40, 41};
        const u32 caps[] = {JVQV_SEC_CAP_RS, JVQV_SEC_CAP_SEC6};
        std::vector<JVQV_STMPROC_SEND_CHN_S *> chns;
        for (size_t i = 0; i < 2; ++i) {
            tagJVQV_STMPROC_ENC_CONFIG_S c = e.Config(encs[i]);
            c.udwH264EncProfile = JVQV_SEC_H264_HIGH;
            c.udwSecCap = caps[i];
            c.udwSecEnable = 1;
            c.udwLostRate = 700;
            c.udwCallBitRate = c.udwEncBitRate;
            c.EncOrigBitRate = c.udwEncBitRate;
            ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1));
            ASSERT_TRUE(e.SyncVspc());
            chns.push_back(JVQVStmProcGetOneSendChnMgnt(encs[i]));
            ASSERT_NE(nullptr, chns.back());
            ASSERT_EQ(1u, chns.back()->SecCtrlEncMng.EncInitFlg);
        }
        // Close time 8: Q is 2, so levels fall and FEC closes within a few reports.
        ASSERT_EQ(0u, e.SendValue(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_SET_SEC_CLOSE_TIME, 0, 8));
        const std::vector<sptest::Unit> units = sptest::SyntheticFrames(60);
        struct Report {
            u32 rate, count;
        };
        const Report reports[] = {{950, 0}, {500, 0}, {500, 0}, {500, 0}, {0, 0}, {0, 0},
                                  {0, 0},   {700, 5}, {3, 0},   {2500, 12}, {0, 0}, {0, 0}};
        constexpr u32 kRounds = 5;
        std::atomic<bool> done{false};
        std::set<u32> levels[2];
        u32 closed[2] = {};
        std::thread control([&] {
            for (u32 r = 0; r < kRounds; ++r) {
                for (size_t k = 0; k < sizeof(reports) / sizeof(reports[0]); ++k) {
                    g_now += kGap;  // every report is handled
                    for (u32 enc : encs) {
                        tagJVQV_STMPROC_ENC_PARAM_S p{};
                        p.udwEncNo = enc;
                        p.udwLostRate = reports[k].rate;
                        p.constLostNum = reports[k].count;
                        EXPECT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_REMOTE_LOST_RATE, &p,
                                             sizeof(p), 1));
                    }
                    if (k == 8) {
                        EXPECT_EQ(0u, e.SendValue(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_SET_SEC_HP_MODE, 0,
                                                  static_cast<u16>((r + 1) % 2)));
                    }
                    EXPECT_EQ(0u, e.SendValue(TASKIDX_VSPC, TASKIDX_VSPC, MSG_STMPROC_ONE_SECOND_TIMER, 0));
                    EXPECT_TRUE(e.SyncVspc());
                    JVQVSecChnStateLock();
                    for (size_t i = 0; i < 2; ++i) {
                        levels[i].insert(chns[i]->SecCtrlEncMng.LostLevel);
                        closed[i] += chns[i]->SecCtrlEncMng.SecOpenFlag == 0 ? 1u : 0u;
                    }
                    JVQVSecChnStateUnlock();
                }
            }
            done = true;
        });
        size_t rounds = 0;
        while (!done.load()) {
            sptest::FeedFrames(e, units, {encs[0], encs[1]}, static_cast<u32>(rounds * 60 * 3000));
            ASSERT_FALSE(testing::Test::HasFatalFailure());
            ++rounds;
        }
        control.join();
        ASSERT_TRUE(e.SyncVspc());
        EXPECT_GT(rounds, 0u);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(caps[i]);
            // The reports moved the level up and down and closed FEC on the way.
            EXPECT_GE(levels[i].size(), 3u);
            EXPECT_GT(closed[i], 0u);
            EXPECT_GT(chns[i]->SecCtrlEncMng.SecProcessCnt, 0u);
        }
        // The coders hold their last groups until they go with their channels.
        for (u32 enc : encs) {
            tagJVQV_STMPROC_ENC_PARAM_S del{};
            del.udwEncNo = enc;
            ASSERT_EQ(0u, e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_DELETE_ENC, &del, sizeof(del), 1));
        }
        ASSERT_TRUE(e.SyncVspc());
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP) == freeRtp; }))
            << sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP) << " of " << freeRtp;
    });
}

}  // namespace
