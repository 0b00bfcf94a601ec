// The network control and the quality modes on their own state: class
// boundaries and peer versions, the redundancy need, parameter checks and
// the blocking judgement.
#include <gtest/gtest.h>

#include <string.h>

#include "zoveve_netctrl.h"
#include "zoveve_test_support.h"

namespace {

constexpr u32 kChannel = 1;

class Ctrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        zovtest::ResetSite(kChannel, "opus", 16000, 30000, 320);
        ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_Init(&c_, kChannel, zovtest::GetCodec, zovtest::SetCodec));
    }
    u32 Adaptive(i32 maxIp)
    {
        i32 p[JVQ_ZOVEVE_PARAM_WORDS] = {1, 64000, 7000, maxIp, 320, 320, 0, 10, 950, 50};
        return JVQ_ZovEVE_NetCtrl_SetParams(&c_, p);
    }
    ZovEVENetCtrl c_;
};

ZovEVELossTable Bursts(std::initializer_list<u32> lengths)
{
    ZovEVELossTable t{};
    for (u32 n : lengths) {
        const u32 i = n > 9 ? 9 : n - 1;
        t.astLoss[i].uiCnt++;
        t.astLoss[i].uiValue += n * 20;
    }
    return t;
}

TEST_F(Ctrl, ClassBoundariesAndPeerVersions)
{
    struct Row {
        const char *name;
        u32 peer;
        i32 loss;        // per mille, every report
        i32 quality;     // class of that average
        i32 maxDepth;    // after the peer's version is known
        u32 apply;       // result of the fifth report
        u32 rate;        // codec rate afterwards
        u32 duration;
    };
    // High mode (maximum IP rate 150000) for peers above 29; the bandwidth
    // control, which finds no send history here, for the others.
    const Row rows[] = {
        {"average 20 is class 0", 30, 20, 0, 3, 0, 30000, 320},
        {"average 21 is class 1: two indices down", 31, 21, 1, 3, 0, 28000, 320},
        {"average 600 is class 4", 30, 600, 4, 3, 0, 28000, 320},
        {"average 601 is class 5: the lowest rate, 960 samples", 30, 601, 5, 3, 0, 7000, 960},
        {"peer 29 runs the bandwidth control", 29, 100, 1, 3, JVQ_ZOVEVE_NC_CODEC, 30000, 320},
        {"peer 27 limits the depth to 3", 27, 100, 1, 3, JVQ_ZOVEVE_NC_CODEC, 30000, 320},
        {"peer 26 keeps the depth of the parameters", 26, 100, 1, 10, JVQ_ZOVEVE_NC_CODEC, 30000, 320},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SetUp();
        ASSERT_EQ(0u, Adaptive(150000));
        ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_SetRemoteZovEVE(&c_, r.peer));
        i32 p[JVQ_ZOVEVE_PARAM_WORDS];
        ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_GetParams(&c_, p));
        EXPECT_EQ(r.maxDepth, p[ZOVEVE_PARAM_MAX_RED_DEPTH]);
        ZovEVELossTable t{};
        t.astLoss[0] = {1, static_cast<u32>(r.loss)};
        u32 last = 99;
        for (u16 i = 0; i < 5; i++) {
            ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_PutNetModelInfo(&c_, &t, r.loss));
            last = JVQ_ZovEVE_NetCtrl_Apply(&c_, r.peer, static_cast<u16>(49 + 50 * i), static_cast<u16>(60 + 50 * i));
        }
        EXPECT_EQ(r.loss, c_.iAvgLoss);
        EXPECT_EQ(r.quality, JVQ_ZovEVE_NetCtrl_GetNetQulity(c_.iAvgLoss));
        EXPECT_EQ(r.apply, last);
        EXPECT_EQ(r.rate, zovtest::SiteOf(kChannel).info.ulBitRate);
        EXPECT_EQ(r.duration, zovtest::SiteOf(kChannel).info.ulPacketDuration);
    }
}

TEST_F(Ctrl, RedundancyNeedFromBurstsOfTwoOrMore)
{
    struct Case {
        const char *name;
        ZovEVELossTable table;
        i32 need;
    };
    const Case cases[] = {
        {"no loss", Bursts({}), 0},
        {"a burst of 3 and one of 2", Bursts({3, 2}), 200},
        {"one burst of 5", Bursts({5}), 0},
        {"two single losses", Bursts({1, 1}), 100},
        {"two bursts above 9", Bursts({12, 15}), 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        i32 need = -1;
        ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_CalcRedNeed(&c.table, &need));
        EXPECT_EQ(c.need, need);
    }
    // From depth 0 a need of 200 asks for one block at once.
    c_.stTable = Bursts({3, 2});
    ASSERT_EQ(0u, JVQ_ZOVEVE_Redundancy_Control(&c_));
    EXPECT_EQ(1, c_.iNeedRedDepth);
    EXPECT_EQ(200, c_.iNeedSmooth);
    // Without loss the smoothed need falls and the depth returns to 0.
    c_.stTable = Bursts({});
    for (int i = 0; i < 20 && c_.iNeedRedDepth != 0; i++) {
        ASSERT_EQ(0u, JVQ_ZOVEVE_Redundancy_Control(&c_));
    }
    EXPECT_EQ(0, c_.iNeedRedDepth);
}

TEST_F(Ctrl, ParameterChecks)
{
    struct Case {
        const char *name;
        i32 params[JVQ_ZOVEVE_PARAM_WORDS];
        const char *codec;
        u32 freq;
        u32 result;
    };
    const Case cases[] = {
        {"as the codec path sets them", {1, 64000, 7000, 120000, 320, 320, 0, 10, 950, 50}, "opus", 16000, 0},
        {"maximum below minimum", {1, 6000, 7000, 120000, 320, 320, 0, 10, 950, 50}, "opus", 16000, 204},
        {"IP rate below codec rate", {1, 64000, 7000, 60000, 320, 320, 0, 10, 950, 50}, "opus", 16000, 204},
        {"duration not 20, 40 or 60 ms", {1, 64000, 7000, 120000, 300, 300, 0, 10, 950, 50}, "opus", 16000, 204},
        {"zero minimum duration", {1, 64000, 7000, 120000, 320, 0, 0, 10, 950, 50}, "opus", 16000, 204},
        {"not opus", {1, 64000, 7000, 120000, 320, 320, 0, 10, 950, 50}, "opus-ec", 16000, 206},
        {"unsupported frequency", {1, 64000, 7000, 120000, 640, 640, 0, 10, 950, 50}, "opus", 32000, 206},
        {"fixed mode takes nothing else", {0, -1, -1, -1, -1, -1, 0, 0, 0, 0}, "G722", 8000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zovtest::ResetSite(kChannel, c.codec, c.freq, 30000, c.freq / 50);
        ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_Init(&c_, kChannel, zovtest::GetCodec, zovtest::SetCodec));
        i32 p[JVQ_ZOVEVE_PARAM_WORDS];
        memcpy(p, c.params, sizeof(p));
        EXPECT_EQ(c.result, JVQ_ZovEVE_NetCtrl_SetParams(&c_, p));
    }
    // Out-of-range depth, coverage and threshold are replaced in the caller's record.
    zovtest::ResetSite(kChannel, "opus", 48000, 64000, 960);
    i32 p[JVQ_ZOVEVE_PARAM_WORDS] = {1, 64000, 7000, 120000, 2880, 960, 0, 2, 700, 600};
    ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_SetParams(&c_, p));
    EXPECT_EQ(10, p[ZOVEVE_PARAM_MAX_RED_DEPTH]);
    EXPECT_EQ(950, p[ZOVEVE_PARAM_COVERAGE]);
    EXPECT_EQ(50, p[ZOVEVE_PARAM_LOSS_THRESHOLD]);
    // A codec outside the allowed range is reset to the top rate and the
    // shortest packets.
    zovtest::ResetSite(kChannel, "opus", 16000, 64000, 960);
    i32 q[JVQ_ZOVEVE_PARAM_WORDS] = {1, 25000, 7000, 120000, 960, 320, 0, 10, 950, 50};
    ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_SetParams(&c_, q));
    EXPECT_EQ(25000u, zovtest::SiteOf(kChannel).info.ulBitRate);
    EXPECT_EQ(320u, zovtest::SiteOf(kChannel).info.ulPacketDuration);
    i32 back[JVQ_ZOVEVE_PARAM_WORDS];
    ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_GetParams(&c_, back));
    EXPECT_EQ(640, back[ZOVEVE_PARAM_MAX_PS]);  // 960 at 16 kHz becomes 640
    // Callback failures.
    zovtest::SiteOf(kChannel).failGet = 3;
    EXPECT_EQ(210u, JVQ_ZovEVE_NetCtrl_SetParams(&c_, q));
    zovtest::ResetSite(kChannel, "opus", 16000, 64000, 960);
    zovtest::SiteOf(kChannel).failSet = 3;
    EXPECT_EQ(209u, JVQ_ZovEVE_NetCtrl_SetParams(&c_, q));
}

// The control value of a blocking time shows in the rate chosen with it:
// -1, -2 and -3 lower the target by that many steps of 2000 bit/s.
TEST_F(Ctrl, BlockingTimeAgainstPacketDuration)
{
    struct Case {
        u32 peer;
        i32 ms;
        u32 rate;
    };
    const Case cases[] = {
        {26, 20, 30000}, {26, 30, 28000}, {26, 50, 25000}, {26, 70, 23000},
        {29, 139, 30000}, {29, 140, 25000}, {29, 152, 23000}, {25, 500, 30000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.peer) + " " + std::to_string(c.ms));
        SetUp();
        ASSERT_EQ(0u, Adaptive(120000));
        ASSERT_EQ(0u, JVQ_ZovEVE_NetCtrl_SetRemoteZovEVE(&c_, c.peer));
        c_.iLastLoss = 100;
        EXPECT_EQ(0u, JVQ_ZovEVE_NetCtrl_BlockProc(&c_, c.ms, 1000));
        EXPECT_EQ(c.rate, zovtest::SiteOf(kChannel).info.ulBitRate);
    }
}

TEST_F(Ctrl, ASendErrorDropsTheRateUntilGoodSends)
{
    ASSERT_EQ(0u, Adaptive(120000));
    JVQ_ZovEVECrl_SendErrProcess(&c_, 11);
    EXPECT_EQ(0u, zovtest::SiteOf(kChannel).info.ulBitRate);
    EXPECT_EQ(960u, zovtest::SiteOf(kChannel).info.ulPacketDuration);
    EXPECT_EQ(0u, JVQ_ZovEVE_NetCtrl_Apply(&c_, 26, 49, 60));  // error mode: nothing
    for (int i = 0; i < 160; i++) {
        JVQ_ZovEVECrl_SendErrProcess(&c_, 0);
    }
    EXPECT_EQ(0, c_.iErrMode);
}

TEST_F(Ctrl, NetworkDelayStepsAVersion30PeerDown)
{
    ASSERT_EQ(0u, Adaptive(150000));
    ASSERT_EQ(0u, JVQ_ZovEVECrl_SetNetDelay(&c_, 100, 30));
    EXPECT_EQ(30000u, zovtest::SiteOf(kChannel).info.ulBitRate);
    // Excess 450 ms over the smoothed delay: two steps down from the top.
    ASSERT_EQ(0u, JVQ_ZovEVECrl_SetNetDelay(&c_, 950, 30));
    EXPECT_EQ(450, c_.iNetDelay - c_.iSmoothDelay);
    EXPECT_EQ(28000u, zovtest::SiteOf(kChannel).info.ulBitRate);
    EXPECT_EQ(1, c_.iDelayFlag);
    // A version-26 peer is not stepped by delay.
    SetUp();
    ASSERT_EQ(0u, Adaptive(150000));
    ASSERT_EQ(0u, JVQ_ZovEVECrl_SetNetDelay(&c_, 100, 26));
    ASSERT_EQ(0u, JVQ_ZovEVECrl_SetNetDelay(&c_, 1000, 26));
    EXPECT_EQ(0u, zovtest::SiteOf(kChannel).sets);
}

}  // namespace

namespace {

// The quality modes of a peer above version 29, through the real RTCP path
// of a send-role instance: the maximum IP rate and the peer's version pick
// the mode; each ring of five short reports (first of class 2, 120 per
// mille, then of class 3, 240) makes it ask the codec once, and the RED
// depth and offset it sets ride in the next packed packet.
TEST(QualityModes, TheMaximumIpRateAndThePeerVersionPickTheMode)
{
    struct Set {
        u32 rate;
        u8 fecLoss;
    };
    struct Row {
        const char *name;
        i32 maxIp;
        u8 peer;
        const char *mode;  // the class line of the mode that ran
        u32 depth[10];     // redundant blocks of the packet packed after each report
        u32 offset[10];
        Set sets[2];       // asked of the codec at the fifth and the tenth report
    };
    // 16 kHz Opus at 30000 bit/s with 20-ms packets: 16000 bit/s of headers.
    const Row rows[] = {
        {"high: the depth follows every report's need, a class steps two down",
         140000, 31, "NetCtrl_HIGHMode,", {1, 2, 2, 2, 0, 2, 2, 2, 2, 0}, {0}, {{28000, 0}, {28000, 0}}},
        {"high for a version-30 peer too", 140000, 30, "NetCtrl_HIGHMode,", {1, 2, 2, 2, 0, 2, 2, 2, 2, 0}, {0},
         {{28000, 0}, {28000, 0}}},
        {"medium: a trial step down, then up with the depth of the class", 139999, 31, "NetCtrl_MIDMode,",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {0}, {{28000, 0}, {30000, 0}}},
        {"medium 2: one block, offset 2 from class 3, rates for two copies", 56000, 30, "NetCtrl_MIDMode2,",
         {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {{15000, 0}, {15000, 0}}},
        {"medium 2 with room for a high rate: in-band FEC of the class", 139999, 30, "NetCtrl_MIDMode2,",
         {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {{25000, 5}, {25000, 12}}},
        {"low: no redundancy, one step with the loss for in-band FEC", 55999, 30, "NetCtrl_LOWMode,",
         {0}, {0}, {{30000, 12}, {30000, 24}}},
    };
    const char *const modes[] = {"NetCtrl_HIGHMode,", "NetCtrl_MIDMode,", "NetCtrl_MIDMode2,", "NetCtrl_LOWMode,"};
    constexpr u32 kSsrc = 0x0a0b0c0du;
    // Class 2: two single losses and two bursts of 2; class 3: four bursts of 3.
    ZovEVELossTable ring1{};
    ring1.astLoss[0] = {2, 40};
    ring1.astLoss[1] = {2, 80};
    ZovEVELossTable ring2{};
    ring2.astLoss[2] = {4, 240};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        zovtest::ResetSite(kChannel, "opus", 16000, 30000, 320);
        zovtest::Instance s(zovtest::Role::kSend, kChannel);
        ASSERT_EQ(0u, s.initResult());
        ASSERT_EQ(0u, s.SetAdaptive(16000, r.maxIp, 30000));
        ASSERT_EQ(0u, zovtest::SiteOf(kChannel).sets);
        u16 sn = 1000;
        auto pack = [&](std::vector<u8> *out) {
            std::vector<u8> p = zovtest::Rtp(111, sn, sn * 320u, kSsrc, 60);
            sn++;
            const i32 n = static_cast<i32>(p.size());
            p.resize(JVQ_ZOVEVE_MAX_PKT);
            i32 len = n;
            const u32 ret = JVQ_ZovEVE_Send_PackRTP(s.z(), p.data(), &len, 1);
            p.resize(static_cast<size_t>(len));
            *out = p;
            return ret;
        };
        std::vector<u8> p;
        for (int i = 0; i < 12; i++) {
            (void)pack(&p);  // the history fills
        }
        zovtest::Lines().clear();
        for (u16 k = 0; k < 10; k++) {
            SCOPED_TRACE(testing::Message() << "report " << k + 1);
            const std::vector<u8> rep =
                zovtest::AppReport("S", r.peer, k < 5 ? ring1 : ring2, static_cast<u16>(49 + 50 * k), 20, kSsrc);
            u32 consumed = 0;
            ASSERT_EQ(0u, JVQ_ZovEVE_Recv_PutRTCP(s.z(), rep.data(), static_cast<i32>(rep.size()), &consumed));
            EXPECT_EQ(1u, consumed);
            ASSERT_EQ(0u, pack(&p));
            const zovtest::RedBlocks red = zovtest::RedOf(p);
            EXPECT_EQ(r.depth[k], red.count);
            if (red.count != 0) {
                EXPECT_EQ(r.offset[k], red.offset);
            }
            const std::vector<ZovEVECodecInfo> &asked = zovtest::SiteOf(kChannel).setCalls;
            ASSERT_EQ(k < 4 ? 0u : (k < 9 ? 1u : 2u), asked.size());
            if (k == 4 || k == 9) {
                const Set &want = r.sets[k / 5];
                EXPECT_EQ(want.rate, asked.back().ulBitRate);
                EXPECT_EQ(320u, asked.back().ulPacketDuration);
                EXPECT_EQ(1u, asked.back().ucInbandFec);
                EXPECT_EQ(want.fecLoss, asked.back().ucInbandFecLoss);
            }
        }
        for (const char *m : modes) {
            EXPECT_EQ(strcmp(m, r.mode) == 0, zovtest::Printed(m)) << m;
        }
    }
}

}  // namespace
