// FEC3 loss statistics windows, the receiving side's report and the
// sending side's rate control steps.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fec3_internal.h"

namespace {

// The window after adding seqs at times 0..; a last packet far beyond the
// window makes it evaluate.
struct WindowCase {
    const char *name;
    std::vector<u16> seqs;
    u16 trigger;
    u16 lost;
    u16 bursts;
    u16 largest;
    double rate;
};

TEST(Fec3StatTest, AWindowCountsBurstsAndLossAcrossTheWrap)
{
    const WindowCase cases[] = {
        {"10 11 14 15: one burst of 2", {10, 11, 14, 15}, 16, 2, 1, 2, 2.0 / 5},
        {"65534 .. 2: no gap", {65534, 65535, 0, 1, 2}, 3, 0, 0, 0, 0.0},
        {"65534 65535 1 2: 0 lost", {65534, 65535, 1, 2}, 3, 1, 1, 1, 1.0 / 4},
        {"no loss", {100, 101, 102, 103}, 104, 0, 0, 0, 0.0},
        {"two bursts", {1, 3, 4, 8, 9}, 10, 4, 2, 3, 4.0 / 8},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.name);
        StatisticInfo w;
        w.Init(1000);
        u32 t = 100;
        for (u16 sn : c.seqs) {
            w.Add(sn, 7, t);
            t += 20;
        }
        EXPECT_EQ(0u, w.updated);
        w.Add(c.trigger, 7, 100 + 2001);
        EXPECT_EQ(1u, w.updated);
        EXPECT_EQ(c.lost, w.loss.lost);
        EXPECT_EQ(c.bursts, w.loss.count);
        EXPECT_EQ(c.largest, w.loss.largest);
        EXPECT_DOUBLE_EQ(c.rate, w.loss.rate);
        // The evaluated packets are gone; the window restarts at the last of them.
        EXPECT_EQ(1u, w.packets.size());
        EXPECT_EQ(100u + 20u * (c.seqs.size() - 1), w.windowStart);
    }
}

TEST(Fec3StatTest, TheReportCarriesNewChannelFiguresOnce)
{
    auto dec = std::make_unique<Fec3Decoder>();
    ASSERT_EQ(FEC3_OK, Fec3DecodeInit(dec.get()));
    u8 data[16] = {};
    i32 len = -1;
    EXPECT_EQ(FEC3_ERR_FAIL, FEC3_GetRTCP(dec.get(), data, &len, 15));
    EXPECT_EQ(FEC3_ERR_FAIL, FEC3_GetRTCP(nullptr, data, &len, 16));
    EXPECT_EQ(FEC3_OK, FEC3_GetRTCP(dec.get(), data, &len, 16));
    EXPECT_EQ(-1, len);  // nothing evaluated yet
    for (u16 sn : {10, 11, 14, 15}) {
        FeC3NcDecodeAddPack(dec->pstStat, 1, sn, 100u + sn, FEC3_STAT_CHANNEL);
    }
    FeC3NcDecodeAddPack(dec->pstStat, 1, 16, 3000, FEC3_STAT_CHANNEL);
    dec->ulFlaggedCount = 5;
    dec->ulUnflaggedCount = 9;
    EXPECT_EQ(400u, FEC3NcDecodeGetLossRate(dec->pstStat));
    EXPECT_EQ(FEC3_OK, FEC3_GetRTCP(dec.get(), data, &len, 16));
    ASSERT_EQ(16, len);
    EXPECT_EQ(5u, Fec3Le32(data));
    EXPECT_EQ(9u, Fec3Le32(data + 4));
    EXPECT_EQ(2u, Fec3Le32(data + 8));
    EXPECT_EQ(400u, Fec3Le32(data + 12));
    EXPECT_EQ(0u, dec->ulFlaggedCount);
    len = -1;
    EXPECT_EQ(FEC3_OK, FEC3_GetRTCP(dec.get(), data, &len, 16));
    EXPECT_EQ(-1, len);
    Fec3DecodeRelease(dec.get());
    EXPECT_EQ(nullptr, dec->pstStat);
}

class Fec3RateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(FEC3_OK, Fec3EncodeInit(enc.get()));
        ASSERT_NE(nullptr, enc->pstRate);
        codec = JvqZovEveCodecInfo{};
        memcpy(codec.acName, "opus", 5);
        codec.ulSampleFreq = 16000;
        codec.ulBitRate = 20000;
    }
    void TearDown() override { Fec3EncodeRelease(enc.get()); }
    u32 Put(u32 flagged, u32 unflagged, u32 burst, u32 loss)
    {
        u8 d[16];
        Fec3PutLe32(d, flagged);
        Fec3PutLe32(d + 4, unflagged);
        Fec3PutLe32(d + 8, burst);
        Fec3PutLe32(d + 12, loss);
        return FEC3_PutRTCP(enc.get(), d, 16, &codec);
    }
    std::unique_ptr<Fec3Encoder> enc = std::make_unique<Fec3Encoder>();
    JvqZovEveCodecInfo codec{};
};

TEST_F(Fec3RateTest, ReportsOfTheWrongLengthOrCodecChangeNothing)
{
    u8 d[16] = {};
    EXPECT_EQ(0u, FEC3_PutRTCP(enc.get(), d, 15, &codec));
    EXPECT_EQ(0u, FEC3_PutRTCP(enc.get(), d, 17, &codec));
    EXPECT_EQ(0u, FEC3_PutRTCP(enc.get(), nullptr, 16, &codec));
    struct Case {
        const char *name;
        const char *codecName;
        u32 freq;
        u32 rate;
    };
    const Case cases[] = {
        {"not opus", "g722", 16000, 20000},
        {"8 kHz", "opus", 8000, 20000},
        {"rate outside the table", "opus", 16000, 21000},
        {"name longer than opus", "opus-x", 16000, 20000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JvqZovEveCodecInfo info{};
        strncpy(info.acName, c.codecName, sizeof(info.acName) - 1);
        info.ulSampleFreq = c.freq;
        info.ulBitRate = c.rate;
        EXPECT_EQ(FEC3_ERR_CODEC, JVQ_ZovEVE_NetCtrl_SetCodecAndRed_FEC3(enc.get(), &info));
        EXPECT_EQ(c.rate, info.ulBitRate);
    }
    memcpy(codec.acName, "opus-ec", 8);
    EXPECT_EQ(FEC3_OK, JVQ_ZovEVE_NetCtrl_SetCodecAndRed_FEC3(enc.get(), &codec));
}

TEST_F(Fec3RateTest, TheTargetRowFollowsBurstsAndSmoothedLoss)
{
    struct Case {
        const char *name;
        u32 burst;
        u32 loss;
        u32 reports;
        u32 row;
    };
    const Case cases[] = {
        {"no loss", 0, 0, 3, 0},
        {"bursts of 5, little loss", 5, 10, 15, 3},
        {"bursts of 2", 2, 0, 1, 1},
        {"bursts above 14 are capped", 40, 0, 1, 6},
        {"steady loss of 120 per mille", 0, 120, 30, 2},
        {"steady loss of 800 per mille", 0, 800, 60, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fec3RateCtrl r{};
        u32 row = 99;
        for (u32 k = 0; k < c.reports; ++k) {
            row = JVQ_ZOVEVE_FEC3_Calculate_Redundancy(&r, c.burst, c.loss);
        }
        EXPECT_EQ(c.row, row);
    }
}

TEST_F(Fec3RateTest, AFlaggedCountOfOneCarriesNoRatio)
{
    EXPECT_EQ(1u, Put(1, 50, 0, 0));
    EXPECT_DOUBLE_EQ(0.0, enc->pstRate->dLastRatio);
    EXPECT_DOUBLE_EQ(0.0, enc->pstRate->dBlockRate);
    EXPECT_EQ(1u, Put(10, 20, 0, 0));
    EXPECT_DOUBLE_EQ(2.0, enc->pstRate->dLastRatio);
    EXPECT_DOUBLE_EQ(2.0, enc->pstRate->dBlockRate);
}

TEST_F(Fec3RateTest, WithoutLossTheRateClimbsToTheRowsTop)
{
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(1u, Put(12, 24, 0, 0));
    }
    EXPECT_EQ(30000u, codec.ulBitRate);  // index 9, the top for row 0 at 16 kHz
    EXPECT_EQ(0u, enc->ulDesiredRow);
}

TEST_F(Fec3RateTest, BurstsRaiseTheRowAndItsRateLimit)
{
    EXPECT_EQ(1u, Put(12, 48, 5, 10));
    EXPECT_EQ(3u, enc->pstRate->ulCurRow);
    EXPECT_EQ(3u, enc->ulDesiredRow);
    EXPECT_EQ(20000u, codec.ulBitRate);  // index 5, the top for row 3
    EXPECT_EQ(9, enc->pstRate->iIncreaseHold);
}

TEST_F(Fec3RateTest, ABlockedRowStepsTheRateDownAndHoldsNineReports)
{
    Fec3RateCtrl *r = enc->pstRate;
    r->ulCurRow = 3;
    r->ulPrevRow = 3;
    EXPECT_EQ(1u, Put(10, 15, 5, 0));  // block rate 1.5 below 1.56
    EXPECT_EQ(18000u, codec.ulBitRate);
    EXPECT_EQ(3u, r->ulCurRow);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(1u, Put(10, 40, 5, 0));
        EXPECT_EQ(18000u, codec.ulBitRate) << k;
    }
    EXPECT_EQ(0, r->iBlockHold);
    // Low rows with the rate at its bottom fall back to row 0 for 90 reports.
    codec.ulBitRate = 12000;
    r->ulCurRow = 4;
    for (u32 k = 0; k < FEC3_REPORT_RING; ++k) {
        r->astReports[k] = Fec3Report{};
    }
    EXPECT_EQ(1u, Put(10, 10, 5, 0));
    EXPECT_EQ(0u, r->ulCurRow);
    EXPECT_EQ(10000u, codec.ulBitRate);
    EXPECT_EQ(90, r->iBlockHold);
}

}  // namespace
