// The rate report and the dynamic redundancy cycle with the engine booted:
// what reaches the recording VCTL (0x2014, 0x2013) and VCODEC (0x601e).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "jvqv_secctrl_fun.h"
#include "nuvi_testing.h"
#include "stmproc_booted.h"

namespace {

using sptest::Booted;
using sptest::Got;
using sptest::Of;
using sptest::WaitCount;
using Words = std::vector<u32>;

// Copies the first n 32-bit words of a payload. A payload that is too short fails the test without
// ending it: the copy stops at the bytes there are, and the remaining words stay 0.
Words WordsOf(const Got &g, size_t n)
{
    Words w(n);
    EXPECT_GE(g.payload.size(), n * 4);
    std::memcpy(w.data(), g.payload.data(), std::min(g.payload.size(), n * 4));
    return w;
}

// An RS channel whose FEC left 750000 bit/s for video in 500-byte slices.
JVQV_STMPROC_SEND_CHN_S RsChannel(u32 stmType)
{
    // Fields not set below start at 0, and tests depend on it: EncOrigBitRate stays 0 until a test
    // gives the redundancy cycle a base rate, and FlowCtrlMode 0 is the mode that allows a share
    // of 0.96 at this call rate.
    JVQV_STMPROC_SEND_CHN_S chn{};
    chn.stChnPublic.udwChnID = 1;
    // The encoder number differs from the channel ID 1, so the 7 expected in the messages cannot
    // be the channel ID by accident.
    chn.stChnPublic.udwChnCdcNo = 7;
    tagJVQV_STMPROC_ENC_CONFIG_S &c = chn.stEncConfig;
    c.udwEncNo = 7;
    c.udwEncProto = JVQV_SEC_PROTO_H264;
    c.udwH264EncProfile = 77;
    c.udwEncBitRate = 1000000;
    c.udwCallBitRate = 1000000;
    c.udwEncFrmRate = 30;
    c.udwSecCap = JVQV_SEC_CAP_RS;
    c.udwStmType = stmType;
    c.udwEncCpuId = JVQV_GetLocalCpuId();
    chn.EncRealFrmRate = 30;
    chn.EncFrmRateInit = 30;
    chn.EncRealBitRate = 750000;
    chn.EncRealMaxSliceSize = 500;
    chn.SecCtrlEncMng.SecOpenFlag = 1;
    return chn;
}

TEST(SecCtrlReportTest, TheCodecGetsTheNetRateOfItsStreamType)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        const struct {
            u32 stmType;
            u32 want;
        } cases[] = {{1, 750000}, {0, 675000}};  // stream type 0 pays 50 of every 500 bytes in headers
        // The recorded messages add up over both cases, so case n waits for n messages and reads
        // the one at index n - 1.
        size_t n = 0;
        for (const auto &c : cases) {
            JVQV_STMPROC_SEND_CHN_S chn = RsChannel(c.stmType);
            ASSERT_EQ(0u, JVQVSecReportBitandFrmRate(&chn, 0, 0));
            ++n;
            // The messages arrive from other tasks. Without these two waits the indexing below
            // could run past the end of the list.
            ASSERT_TRUE(WaitCount("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, n));
            ASSERT_TRUE(WaitCount("VCTL", VID_SUB_UPDATE_ENC_PARAMS, n));
            const Words enc = WordsOf(Of("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS)[n - 1], 27);
            // Words 0, 2 and 3 hold the encoder number, frame rate and bit rate. Word 17 must stay
            // invalid in a rate report.
            EXPECT_EQ((Words{7, 30, c.want, JVQV_INVALID_U32}), (Words{enc[0], enc[2], enc[3], enc[17]}))
                << c.stmType;
            EXPECT_EQ((Words{7, 0, 30, c.want}), WordsOf(Of("VCTL", VID_SUB_UPDATE_ENC_PARAMS)[n - 1], 4))
                << c.stmType;
            EXPECT_EQ(c.want, chn.EncReportBitrate);
        }
        // Large rates do not wrap: 4000000000 bit/s in 500-byte slices.
        JVQV_STMPROC_SEND_CHN_S big = RsChannel(0);
        // The product 4000000000 x 450 needs more than 32 bits, while the result, 4000000000 x 450
        // / 500 = 3600000000, still fits in a u32.
        big.EncRealBitRate = 4000000000u;
        ASSERT_EQ(0u, JVQVSecReportBitandFrmRate(&big, 0, 0));
        EXPECT_EQ(3600000000u, big.EncReportBitrate);
        EXPECT_EQ(1u, JVQVSecReportBitandFrmRate(nullptr, 0, 0));
    });
}

TEST(SecCtrlReportTest, AZirAuxStreamUnderTheLimitStrategyReportsOncePerChange)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        JVQV_STMPROC_SEND_CHN_S chn = RsChannel(JVQV_SEC_STM_ZIR_AUX);
        chn.stEncConfig.FlowCtrlMode = JVQV_SEC_BAND_LIMIT;
        chn.EncRealBitRate = 1000000;
        ASSERT_EQ(0u, JVQVSecReportBitandFrmRate(&chn, 0, 0));
        ASSERT_TRUE(WaitCount("VCTL", VID_SUB_SEC_SET_BR_TO_AIRAUX, 1));
        const Got first = Of("VCTL", VID_SUB_SEC_SET_BR_TO_AIRAUX)[0];
        // This message carries its values in the header: encoder number, frame rate and bit rate.
        // The slice headers come off first, 1000000 x 450 / 500 = 900000, and this stream then
        // gets nine tenths of that, 810000. EncReportBitrate keeps the 900000.
        EXPECT_EQ((Words{7, 30, 810000}), (Words{first.head.usSubMsgID, static_cast<u32>(first.head.ulParam1),
                                                 static_cast<u32>(first.head.ulParam2)}));
        EXPECT_EQ(900000u, chn.EncReportBitrate);
        // The same values again: the report to the application side only.
        ASSERT_EQ(0u, JVQVSecReportBitandFrmRate(&chn, 0, 0));
        // A changed rate reports again; being the second one, nothing came between.
        chn.EncRealBitRate = 2000000;
        ASSERT_EQ(0u, JVQVSecReportBitandFrmRate(&chn, 0, 0));
        ASSERT_TRUE(WaitCount("VCTL", VID_SUB_SEC_SET_BR_TO_AIRAUX, 2));
        // The same two cuts on the doubled rate: 2000000 to 1800000 to 1620000.
        EXPECT_EQ(1620000u, static_cast<u32>(Of("VCTL", VID_SUB_SEC_SET_BR_TO_AIRAUX)[1].head.ulParam2));
        // All three calls sent this update, the unchanged second one included, against two
        // messages with the aux rate.
        ASSERT_TRUE(WaitCount("VCTL", VID_SUB_UPDATE_ENC_PARAMS, 3));
        // A zir-aux stream never gets the codec message.
        EXPECT_TRUE(Of("VCODEC", MSG_STMPROC_M3_SET_SEC_ENC_PARAMS).empty());
    });
}

TEST(SecCtrlReportTest, ARedundancyCycleMovesTheOffsetCarriesTheRestAndReportsTheNewRate)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        JVQV_STMPROC_SEND_CHN_S chn = RsChannel(1);
        chn.stEncConfig.udwSecCap = JVQV_SEC_CAP_SEC6;
        // The base rate of the cycle: 1000000 bit/s selects a cycle of 5 seconds, and so a target
        // of 5 x 1000000 = 5000000 bits.
        chn.stEncConfig.EncOrigBitRate = 1000000;
        chn.stEncConfig.udwH264EncProfile = 100;
        chn.EncRealMaxSliceSize = 1200;
        JVQV_STMPROC_SEC_ENC_MNG_S &sec = chn.SecCtrlEncMng;
        sec.bStartUpdate = 1;
        sec.CurCntInS = 4;
        JVQVSecCycleHisSet(&chn, 5100000);
        // Four seconds of a five-second cycle: nothing yet.
        ASSERT_EQ(0u, JVQVStmProcUpdateDynamicRednRate(&chn));
        EXPECT_EQ(5u, sec.CycleInS);
        // The update only compares the counter with the cycle length and does not advance it,
        // which is why the test sets the seconds by hand.
        EXPECT_EQ(4u, sec.CurCntInS);
        EXPECT_EQ(5100000, JVQVSecCycleHisGet(&chn));
        // 5100000 of 5000000 bits under loose control at a 1000000 call rate: 1.02 against 0.96.
        sec.CurCntInS = 5;
        ASSERT_EQ(0u, JVQVStmProcUpdateDynamicRednRate(&chn));
        // The overshoot is 1.02 - 0.96 = 0.06. Anything just above 0.05 moves the offset by 2,
        // where 0.05 itself would move it by 1.
        EXPECT_EQ(2, sec.DynRednRate);
        // A cycle takes its target times the allowed share plus 0.05, truncated to 5049999 bits,
        // and the rest carries over: 5100000 - 5049999 = 50001.
        EXPECT_EQ(50001, JVQVSecCycleHisGet(&chn));
        EXPECT_EQ(5000000, sec.CycleTarBuff);
        EXPECT_EQ(0u, sec.CurCntInS);
        EXPECT_FLOAT_EQ(1.02f, sec.fMaxBandRate);
        // The re-selection with the offset: R20 at level 0, average 3125 bytes, frame 0: 28 + 2 = 30 %.
        EXPECT_EQ(30u, sec.NewRednRate);
        EXPECT_EQ(30u, sec.TotalRednRate);
        // The base rate less 30 %: 1000000 x 70 / 100 = 700000. Stream type 1 pays no header
        // share, so VCTL gets this rate as it is.
        EXPECT_EQ(700000u, chn.EncRealBitRate);
        ASSERT_TRUE(WaitCount("VCTL", VID_SUB_UPDATE_ENC_PARAMS, 1));
        EXPECT_EQ((Words{7, 0, 30, 700000}), WordsOf(Of("VCTL", VID_SUB_UPDATE_ENC_PARAMS)[0], 4));
        // The same rate in force next cycle: no report.
        sec.CurCntInS = 5;
        JVQVSecCycleHisSet(&chn, 4800000);
        ASSERT_EQ(0u, JVQVStmProcUpdateDynamicRednRate(&chn));
        // 4800000 of 5000000 is exactly the allowed 0.96, so the offset stays.
        EXPECT_EQ(2, sec.DynRednRate);
        // 4800000 is less than the 5049999 a cycle takes. The carry-over stops at 0 and does not
        // go negative.
        EXPECT_EQ(0, JVQVSecCycleHisGet(&chn));
    });
}

TEST(SecCtrlReportTest, BitsTheSendTaskAddsDuringCyclesAreNeverLost)
{
    nuvi::testing::ExpectChildPasses([] {
        Booted e;
        JVQV_STMPROC_SEND_CHN_S chn = RsChannel(1);
        chn.stEncConfig.udwSecCap = JVQV_SEC_CAP_SEC6;
        chn.stEncConfig.EncOrigBitRate = 1000000;
        // Far more than the cycles take, so that no carry-over is cut at 0.
        constexpr i64 kStart = 1000000000000;
        JVQVSecCycleHisSet(&chn, kStart);
        constexpr int kAdds = 20000, kCycles = 200;
        // The adds run against the cycles on the main thread. If either side read the count and
        // wrote it back in separate steps, an add or a take would vanish and the final sum would
        // be wrong.
        std::thread sender([&] {
            for (int i = 0; i < kAdds; ++i) {
                JVQVSecCycleHisAdd(&chn, 8000);
            }
        });
        for (int i = 0; i < kCycles; ++i) {
            // A finished cycle clears the counter, so it is set again on each pass to make the
            // next call due.
            chn.SecCtrlEncMng.CurCntInS = 5;
            ASSERT_EQ(0u, JVQVStmProcUpdateDynamicRednRate(&chn));
        }
        // The sum is exact only after the last add, so the join comes before the read.
        sender.join();
        // Each cycle takes truncate(5000000 x (0.96 + 0.05)) = 5049999 bits.
        EXPECT_EQ(kStart + i64{kAdds} * 8000 - i64{kCycles} * 5049999, JVQVSecCycleHisGet(&chn));
    });
}

TEST(SecCtrlReportTest, CycleStepAndShareTables)
{
    const struct {
        u32 rate, cycle;
    } cycles[] = {{0, 10}, {192000, 10}, {192001, 8}, {1000000, 5}, {8000000, 3}, {8000001, 10}};
    // The upper bound of a step belongs to it: 192000 still gives 10 seconds and 192001 gives 8.
    // Both 0 and rates above 8000000 fall back to 10.
    for (const auto &c : cycles) {
        EXPECT_EQ(c.cycle, JVQVStmProcGetRsDynRednRateUpdateCycle(c.rate)) << c.rate;
    }
    const struct {
        i32 offset;
        float allow, last;
        i32 want;
    } steps[] = {
        {0, 0.96f, 0.96f, 0},        {0, 0.0f, 0.0500001f, 2}, {0, 0.96f, 0.5f, -2}, {0, 0.96f, 0.81f, -1},
        {0, 0.0f, 0.05f, 1},         {0, 0.0f, 0.15f, 4},      {0, 0.0f, 5.0f, 6},   {3, 0.0f, 10.5f, 3},
        {10, 0.0f, 5.0f, 10},        {9, 0.0f, 0.15f, 10},     {-10, 1.0f, 0.0f, -10},
    };
    // The step follows last - allow and is not symmetric: 0.15 over adds 4, 0.15 under takes off
    // 1. The offset is held within -10 and 10, so 9 + 4 ends at 10. A share as far out as 10.5
    // leaves the offset as it was.
    for (const auto &s : steps) {
        EXPECT_EQ(s.want, JVQVStmProcCalcRsDynRednRate(s.offset, s.allow, s.last)) << s.offset << " " << s.last;
    }
    const struct {
        u32 mode, call;
        float want;
    } shares[] = {
        {0, 768000, 0.98f}, {0, 1000000, 0.96f}, {7, 8000000, 0.92f}, {1, 100000, 0.92f},
        {2, 2880000, 1.0f}, {0, 8000001, 1.0f},  {1, 8000001, 1.0f},
    };
    for (const auto &s : shares) {
        // The floats are compared exactly, so the function has to return these very constants and
        // not a computed value close to them.
        EXPECT_EQ(s.want, JVQVStmProcGetAllowBandRateByCallBitRate(s.mode, s.call)) << s.mode << " " << s.call;
    }
}

TEST(SecCtrlReportTest, ABaseRateOfZeroNeverMovesTheOffset)
{
    JVQV_STMPROC_SEND_CHN_S chn = RsChannel(1);
    chn.SecCtrlEncMng.DynRednRate = 3;
    chn.SecCtrlEncMng.CurCntInS = 10;
    // RsChannel leaves the base rate at 0, so the target is 0 x 10 = 0 bits and these 800000 bits
    // have no share to be measured by. The counter already stands at the 10-second cycle, so the
    // first call is due at once.
    JVQVSecCycleHisSet(&chn, 800000);
    for (int second = 0; second < 3; ++second) {
        ASSERT_EQ(0u, JVQVStmProcUpdateDynamicRednRate(&chn));
        EXPECT_EQ(10u, chn.SecCtrlEncMng.CycleInS);
        EXPECT_EQ(0, chn.SecCtrlEncMng.CycleTarBuff);
        EXPECT_EQ(3, chn.SecCtrlEncMng.DynRednRate);
        chn.SecCtrlEncMng.CurCntInS++;
    }
    EXPECT_EQ(0u, JVQVStmProcUpdateDynamicRednRate(nullptr));
}

}  // namespace
