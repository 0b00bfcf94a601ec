/* The decoder rules that need no running engine: the freeze rule with the
 * engine-wide policy, the look-ups and packet counters, the frame-rate
 * tables, the choice of the decode frame rate with its stability tracker,
 * the no-decode detection and the one-minute error count, on the real
 * decoder records with an injected clock. */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "jvqv_codec_dec.h"

namespace {

// Stands in for the engine's millisecond clock. It moves only when a test moves it, so a period of
// 999 or 1000 ms can be hit exactly.
std::atomic<u32> g_now{ 50000 };
u32 Clock() { return g_now.load(); }

// The decoder records, the policy and the packet counters outlive a test. SetUp therefore
// initialises the records again and TearDown withdraws the policy and the clock. Other globals a
// test changes have to be put back by that test.
class CodecDecRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs on records that
        // were not initialised.
        ASSERT_EQ(0u, JVQV_CodecInitAllDecInfo());
        JvqvCodecDecSetClock(Clock);
        g_now = 50000;
    }
    void TearDown() override
    {
        // The policy applies to the whole engine, and the freeze table ends on
        // JVQV_DEC_POLICY_FREEZE. Without this reset the next test would inherit it.
        UpdateDecMode(JVQV_DEC_POLICY_AUTO);
        JvqvCodecDecSetClock(nullptr);
    }
    static JVQV_CODEC_DEC_INFO_S *Rec(u32 idx) { return JVQV_CodecGetDecMgntByIdx(idx); }
    /* An active record for decoder idx (no plug-in behind it). */
    static JVQV_CODEC_DEC_INFO_S *Active(u32 idx)
    {
        // The pointer is used unchecked, so idx must be below JVQV_CODEC_DEC_NUM. Only the fields
        // set below are written: statistics and configuration from an earlier call on the same
        // index stay, and a table loop that reuses a record must set every field its rule reads.
        JVQV_CODEC_DEC_INFO_S *r = Rec(idx);
        r->bIsActive = 1;
        r->udwDecIdx = idx;
        r->udwDecNo = idx;
        r->stProcCfgInfo.udwDecNo = idx;
        return r;
    }
};

TEST_F(CodecDecRules, FreezeRuleWithThePolicy)
{
    // The two results can differ. In the first row the plug-in value is 1 while the configuration
    // part is false, so the soft terminal rule (secCap 0) is not part of the configuration check.
    // In the first JVQV_DEC_POLICY_DISPLAY row the configuration asks for a freeze and the policy
    // turns it into 0.
    const struct {
        u32 policy, outputMode, secCap, stmType;
        u32 freeze;      // the plug-in's bDecFreeze
        bool cfgFreeze;  // the configuration part alone
    } cases[] = {
        { JVQV_DEC_POLICY_AUTO, 0, 0, 0, 1, false },     // a soft terminal freezes
        { JVQV_DEC_POLICY_AUTO, 2, 1, 0, 0, false },     // display mode
        { JVQV_DEC_POLICY_AUTO, 0, 1, 0, 0, false },
        { JVQV_DEC_POLICY_AUTO, 0, 1, 2, 1, true },      // stream type 2 in automatic mode
        { JVQV_DEC_POLICY_AUTO, 0, 3, 0, 1, true },      // FEC capability 3..5
        { JVQV_DEC_POLICY_AUTO, 0, 5, 0, 1, true },
        { JVQV_DEC_POLICY_AUTO, 0, 6, 0, 0, false },
        { JVQV_DEC_POLICY_AUTO, 1, 1, 0, 1, true },      // freeze mode
        { JVQV_DEC_POLICY_AUTO, 2, 3, 2, 0, false },
        { JVQV_DEC_POLICY_DISPLAY, 0, 0, 2, 0, true },   // the policy overrides
        { JVQV_DEC_POLICY_DISPLAY, 1, 1, 0, 0, true },
        { JVQV_DEC_POLICY_FREEZE, 2, 1, 0, 1, false },
        { JVQV_DEC_POLICY_FREEZE, 0, 1, 0, 1, false },
    };
    for (const auto &c : cases) {
        // Has to come before the update below, whose result depends on the policy in force.
        UpdateDecMode(c.policy);
        EXPECT_EQ(c.policy, GetDecMode());
        JVQV_CODEC_DEC_INFO_S *r = Active(3);
        r->stProcCfgInfo.udwOutputMode = c.outputMode;
        r->stProcCfgInfo.udwSecCap = c.secCap;
        r->stProcCfgInfo.udwStmType = c.stmType;
        // 7 is neither of the two valid results, so the check fails if the update leaves the field
        // untouched in any row.
        r->stDecAdaptInfo.decParam.bDecFreeze = 7;
        JVQV_UpdateDeczOrizaFreeze(r);
        EXPECT_EQ(c.freeze, r->stDecAdaptInfo.decParam.bDecFreeze)
            << "policy " << c.policy << " mode " << c.outputMode << " cap " << c.secCap << " type " << c.stmType;
        // This function takes only the configuration, so its answer has to stay the same whatever
        // policy was set above.
        EXPECT_EQ(c.cfgFreeze, JvqvCodecDecIsFreezeOutput(&r->stProcCfgInfo))
            << "mode " << c.outputMode << " cap " << c.secCap << " type " << c.stmType;
    }
}

TEST_F(CodecDecRules, LookUpsAndCounters)
{
    EXPECT_EQ(nullptr, JVQV_CodecGetDecMgntByIdx(JVQV_CODEC_DEC_NUM));
    EXPECT_EQ(nullptr, JVQV_CodecGetDecSemByIdx(JVQV_CODEC_DEC_NUM));
    EXPECT_NE(nullptr, JVQV_CodecGetDecSemByIdx(27));
    for (u32 i = 0; i < JVQV_CODEC_DEC_NUM; i++) {
        EXPECT_EQ(JVQV_CODEC_DEC_NO_NONE, Rec(i)->udwDecNo) << "never created: " << i;
    }
    // "Not found" is the record count itself, one past the last index. A caller must compare
    // before indexing; the record look-up answers nullptr for that value.
    EXPECT_EQ(JVQV_CODEC_DEC_NUM, JVQV_CodecGetDecIdxByDecNo(4)) << "no record holds 4";
    Active(4);
    EXPECT_EQ(4u, JVQV_CodecGetDecIdxByDecNo(4));
    // The number 4 is still in the record, so this shows that a matching number alone is not
    // enough.
    Rec(4)->bIsActive = 0;
    EXPECT_EQ(JVQV_CODEC_DEC_NUM, JVQV_CodecGetDecIdxByDecNo(4)) << "the first match is inactive";

    g_ulJvqvCodecRecvFullIFrame[6] = 1;
    EXPECT_EQ(1u, JVQV_GetCodecRecvFullIFrameFlag(6));
    EXPECT_EQ(0u, JVQV_GetCodecRecvFullIFrameFlag(JVQV_CODEC_DEC_NUM));
    // This array is separate from the decoder record, so the test clears its own mark.
    g_ulJvqvCodecRecvFullIFrame[6] = 0;

    JVQV_CodecDealCalcRealPackets(2);
    JVQV_CodecDealCalcRealPackets(2);
    JVQV_CodecDealCalcRecvPackets(2);
    // An index past the end must be ignored by both counters; decoder 2 still reads 2 and 1 below.
    JVQV_CodecDealCalcRealPackets(JVQV_CODEC_DEC_NUM);
    JVQV_CodecDealCalcRecvPackets(JVQV_CODEC_DEC_NUM);
    EXPECT_EQ(2u, g_astJvqvDecRawStmInfo[2]);
    EXPECT_EQ(1u, g_jvqvRecvDecRawStmInfo[2]);
    ASSERT_EQ(0u, JVQV_CodecInitAllDecInfo());
    EXPECT_EQ(0u, g_astJvqvDecRawStmInfo[2]) << "the counters start at 0";
}

TEST_F(CodecDecRules, TimeStampRateTable)
{
    // The rows fit stamps on a 90000 Hz clock: 90000 / 1800 = 50. The configured rate limits the
    // answer, so 1800 gives 50 when 50 or 60 is configured but 25 when 25 or 30 is. A few units
    // above the exact step still match (1503, 3003, 4502), while 3599, one below, does not. useCfg
    // is set only in rows without a match, where the configured rate replaces the unknown value.
    const struct {
        u32 tsDiff, cfgRate, flag, useCfg, want;
    } cases[] = {
        { 1800, 25, 0, 0, 25 },  { 1800, 30, 0, 0, 25 },  { 1800, 50, 0, 0, 50 },  { 1800, 60, 0, 0, 50 },
        { 1800, 61, 0, 1, 61 },  { 1800, 61, 0, 0, JVQV_CODEC_DEC_FR_UNKNOWN },    { 1500, 25, 0, 0, 30 },
        { 1503, 60, 0, 0, 60 },  { 3600, 60, 0, 0, 25 },  { 3599, 60, 0, 0, JVQV_CODEC_DEC_FR_UNKNOWN },
        { 3000, 30, 0, 0, 30 },  { 3000, 60, 0, 0, 30 },  { 3003, 50, 0, 0, 30 },  { 2250, 30, 0, 0, 20 },
        { 2250, 60, 0, 0, 40 },  { 4500, 60, 0, 0, 20 },  { 4502, 30, 0, 0, 20 },  { 1800, 30, 1, 0, 25 },
        { 1800, 60, 1, 0, JVQV_CODEC_DEC_FR_UNKNOWN },    { 1234, 30, 0, 1, 30 },  { 0, 30, 0, 0, JVQV_CODEC_DEC_FR_UNKNOWN },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.want, JVQV_CodecGetFrameRateByTimeStampDiff(c.tsDiff, c.cfgRate, c.flag, c.useCfg))
            << c.tsDiff << " at " << c.cfgRate << " flag " << c.flag;
    }
    // A calculated rate goes up to the next standard one: 16 becomes 25 and 31 becomes 50. 0 gives
    // the lowest rate, 15, and anything above 60 is unknown.
    const struct {
        u32 rate, want;
    } standard[] = { { 0, 15 },  { 15, 15 }, { 16, 25 }, { 25, 25 }, { 26, 30 }, { 30, 30 },
                     { 31, 50 }, { 50, 50 }, { 51, 60 }, { 60, 60 }, { 61, JVQV_CODEC_DEC_FR_UNKNOWN } };
    for (const auto &c : standard) {
        EXPECT_EQ(c.want, JVQV_GetRealFrByCalculateFr(c.rate)) << c.rate;
    }
}

TEST_F(CodecDecRules, ChosenRateFromStampsAndMeasurement)
{
    JVQV_CODEC_DEC_INFO_S *r = Active(5);
    JVQV_CODEC_DEC_STAT_S &st = r->stStat;
    // Within a row the candidate rates differ wherever the choice matters, so the result shows
    // which source was used. The measurement overrides a stamp rate of 50 only when the stream is
    // stable, 25 is measured and 180 periods have passed; a stamp rate of 60 stays under the same
    // conditions.
    const struct {
        u32 tsRate, instable, measured, periods, realFr, want;
    } cases[] = {
        { JVQV_CODEC_DEC_FR_UNKNOWN, 0, 30, 0, 25, 30 },  // no stamps: the measurement
        { JVQV_CODEC_DEC_FR_UNKNOWN, 1, 30, 0, 25, 25 },  // unstable: what was reported
        { 50, 1, 25, 200, 30, 50 },
        { 50, 0, 25, 179, 30, 50 },                       // not yet 180 measurements
        { 50, 0, 25, 180, 30, 25 },                       // stamped at 50, delivers 25
        { 60, 0, 25, 180, 30, 60 },
    };
    for (const auto &c : cases) {
        st.ulFRByTSDiff = c.tsRate;
        st.ulInstableCnt = c.instable;
        st.ulMeasuredFr = c.measured;
        st.ulPeriodCnt = c.periods;
        st.ulRealFr = c.realFr;
        EXPECT_EQ(c.want, JVQV_CodecChooseCorrectFrame(5)) << c.tsRate << "/" << c.instable << "/" << c.measured;
    }
    EXPECT_EQ(JVQV_CODEC_DEC_FR_UNKNOWN, JVQV_CodecChooseCorrectFrame(JVQV_CODEC_DEC_NUM));
}

TEST_F(CodecDecRules, StampRateChangesAfterFourDifferingFrames)
{
    JVQV_CODEC_DEC_INFO_S *r = Active(6);
    JVQV_CODEC_DEC_STAT_S &st = r->stStat;
    // With 61 configured, a difference of 1800 has no row and yields the unknown value. That
    // differs from the 61 in force, so each call below counts as a differing frame.
    r->stProcCfgInfo.udwDecViFrameRate = 61;
    st.ulFRByTSDiff = 61;  // the first frame fell back to the configured rate
    st.ulRealFr = 61;
    for (u32 i = 1; i <= 3; i++) {
        JVQV_CodecCheckDecFRByTimeStamp(r, 1800);
        EXPECT_EQ(61u, st.ulFRByTSDiff) << "frame " << i;
        EXPECT_EQ(i, st.ulDecTSChangeNum);
    }
    // The fourth differing frame in a row replaces the rate and sets the change count back to 0.
    JVQV_CodecCheckDecFRByTimeStamp(r, 1800);
    EXPECT_EQ(JVQV_CODEC_DEC_FR_UNKNOWN, st.ulFRByTSDiff) << "no row above 60";
    EXPECT_EQ(0u, st.ulDecTSChangeNum);

    // An H.263 stream whose stamps match no row counts as 25; a chosen 24 or
    // below goes out as 20.
    JVQV_CODEC_DEC_INFO_S *h263 = Active(7);
    h263->stProcCfgInfo.udwDecProto = JVQV_CODEC_DEC_PROTO_H263;
    h263->stStat.ulFRByTSDiff = 25;
    // The fallback of 25 equals the rate in force, so this frame does not count as a change.
    JVQV_CodecCheckDecFRByTimeStamp(h263, 1234);
    EXPECT_EQ(0u, h263->stStat.ulDecTSChangeNum);
    EXPECT_EQ(25u, h263->stStat.ulRealFr);
    h263->stStat.ulFRByTSDiff = 24;
    // One call cannot replace the 24, since that takes four differing frames. The 20 checked next
    // therefore comes from the 24.
    JVQV_CodecCheckDecFRByTimeStamp(h263, 1800);
    EXPECT_EQ(20u, h263->stStat.ulRealFr);
}

/* One-second measurements at the given decoded rates; the measured rate after each. */
std::vector<u32> Measure(JVQV_CODEC_DEC_INFO_S *r, u32 idx, const std::vector<u32> &rates)
{
    std::vector<u32> out;
    for (u32 rate : rates) {
        // Each round starts its period at the current time and then moves the clock by exactly
        // 1000 ms, so the number of finished frames is also the rate per second. idx must name the
        // same record as r.
        r->stStat.ulPeriodStart = g_now;
        r->stStat.ulFinishInPeriod = rate;
        g_now += 1000;
        JVQV_CodecCalculate1000msDecFrmRate(idx);
        out.push_back(r->stStat.ulMeasuredFr);
    }
    return out;
}

TEST_F(CodecDecRules, OneSecondDipLeavesTheRateThreeSecondsMoveIt)
{
    JVQV_CODEC_DEC_INFO_S *r = Active(8);
    const std::vector<u32> warm(10, 30);
    std::vector<u32> got = Measure(r, 8, warm);
    EXPECT_EQ(15u, got[8]) << "15 for the first nine measurements";
    EXPECT_EQ(30u, got[9]);
    // The ten measurements of 30 after the dip push it out of the ten-second window, so the next
    // block starts from a window of 30s alone.
    got = Measure(r, 8, { 15, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30 });
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(30u, got[i]) << "second " << i << " after a one-second dip";
    }
    // Two seconds at 15 and eight at 30 average 27, which the standard rates raise to 30. With
    // three at 15 the average is 25.5, or 25 in whole numbers, and that stays 25.
    got = Measure(r, 8, { 15, 15, 15 });
    EXPECT_EQ(30u, got[1]) << "two seconds are cancelled";
    EXPECT_EQ(25u, got[2]) << "three seconds at 15 move the ten-second average";

    // Below a second nothing is measured.
    const u32 periods = r->stStat.ulPeriodCnt;
    // One millisecond short of a full period: the call must leave the period count as it is.
    r->stStat.ulPeriodStart = g_now - 999;
    JVQV_CodecCalculate1000msDecFrmRate(8);
    EXPECT_EQ(periods, r->stStat.ulPeriodCnt);
}

TEST_F(CodecDecRules, NoDecodeTicksAndMinuteErrors)
{
    JVQV_CODEC_DEC_INFO_S *r = Active(9);
    JVQV_CODEC_DEC_STAT_S &st = r->stStat;
    st.ulDecFR = 25;  // threshold 100 / 25 = 4 ticks
    st.ulDecOkNum = 3;
    // The first tick only notices that ulDecOkNum has moved to 3. The other eight make two events
    // of four ticks each.
    for (u32 tick = 0; tick < 9; tick++) {
        JVQV_CodecRecordNoDecTmCnt(9);
    }
    EXPECT_EQ(2u, st.ulNoDecCnt) << "one event per 4 ticks after the first sight of DecOK";
    st.ulDecFR = 0;
    JVQV_CodecRecordNoDecTmCnt(9);
    EXPECT_EQ(2u, st.ulNoDecCnt) << "nothing while nothing arrives";
    // 100 / 60 is 1 in whole numbers, so the lower limit of 3 ticks applies. The tick count is
    // cleared next, and three ticks then add exactly one event to the two already counted.
    st.ulDecFR = 60;  // at least 3 ticks
    st.ulNoDecTicks = 0;
    for (u32 tick = 0; tick < 3; tick++) {
        JVQV_CodecRecordNoDecTmCnt(9);
    }
    EXPECT_EQ(3u, st.ulNoDecCnt);

    st.ulDecErrNum = 5;
    // The result is the growth since the previous call: 5 - 0 = 5 here, then 5 - 5 = 0 as no new
    // error came in between.
    JVQV_CodecRecordDecErrInfo(9);
    EXPECT_EQ(5u, st.ulDecErrInOneMin);
    JVQV_CodecRecordDecErrInfo(9);
    EXPECT_EQ(0u, st.ulDecErrInOneMin);
    st.ulPreDecErrNum = 0xFFFFFFFEu;  // the count wrapped
    st.ulDecErrNum = 2;
    JVQV_CodecRecordDecErrInfo(9);
    EXPECT_EQ(3u, st.ulDecErrInOneMin);
}

}  // namespace

namespace {

/* Enhancement layers: which frames a scalable decoder drops, by mode, width,
 * decode rate and protocol. Byte 4 is the H.264 NAL header (nal_ref_idc in
 * 0x60), byte 5 the second byte of the H.265 one (temporal id + 1 in 0x07). */
TEST_F(CodecDecRules, EnhancementLayerDiscard)
{
    struct Case {
        const char *name;
        u32 svc, mode, width, fr, proto;
        u8 byte4, byte5;
        bool discard;
    };
    // Most rows sit beside a neighbour that differs in one input, which marks the limits: width
    // 640 against 641 and, for mode 0, a rate of 30 against 19. For the bytes, 0x01 has no bits in
    // 0x60 and counts as non-reference, while 0x65 has both. 0x03 means temporal id 2 and 0x02
    // means 1.
    const Case cases[] = {
        { "H.264 non-reference, mode 0, 640, 30", 1, 0, 640, 30, 2, 0x01, 0x00, true },
        { "the same at width 641", 1, 0, 641, 30, 2, 0x01, 0x00, false },
        { "reference frame kept", 1, 0, 640, 30, 2, 0x65, 0x00, false },
        { "not scalable", 0, 0, 640, 30, 2, 0x01, 0x00, false },
        { "mode 2 keeps all", 1, 2, 640, 30, 2, 0x01, 0x00, false },
        { "mode 0 below 20 fps keeps all", 1, 0, 640, 19, 2, 0x01, 0x00, false },
        { "H.265 temporal id 2, mode 0", 1, 0, 640, 30, 3, 0x02, 0x03, true },
        { "H.265 temporal id 1, mode 0", 1, 0, 640, 30, 3, 0x02, 0x02, false },
        { "super mode, 30 fps, temporal id 1 dropped", 1, 1, 640, 30, 3, 0x02, 0x02, true },
        { "super mode, 25 fps, temporal id 1 kept", 1, 1, 640, 25, 3, 0x02, 0x02, false },
        { "super mode, 25 fps, temporal id 2 dropped", 1, 1, 640, 25, 3, 0x02, 0x03, true },
        { "super mode below 10 fps keeps all", 1, 1, 640, 9, 3, 0x02, 0x03, false },
        { "super mode, H.264 layer test", 1, 1, 640, 30, 2, 0x01, 0x00, true },
        { "mode 7, H.265 drops everything", 1, 7, 640, 5, 3, 0x40, 0x01, true },
        { "mode 7, H.264 layer test", 1, 7, 640, 5, 2, 0x65, 0x00, false },
        { "H.263 never", 1, 0, 640, 30, 1, 0x01, 0x00, false },
        { "protocol 4 never", 1, 7, 640, 30, 4, 0x01, 0x03, false },
    };
    // The discard mode is one global for all decoders and the fixture does not reset it, so it is
    // saved here and restored at the end.
    const u32 savedMode = g_jvqvDecDiscardFrameFlag;
    for (const Case &c : cases) {
        // The same record serves all rows, which is why every field the decision reads is written
        // again each time.
        JVQV_CODEC_DEC_INFO_S *r = Active(3);
        r->stProcCfgInfo.bIsSvc = c.svc;
        r->stProcCfgInfo.udwDecProto = c.proto;
        r->stStat.ulWidth = c.width;
        r->stStat.ulDecFR = c.fr;
        g_jvqvDecDiscardFrameFlag = c.mode;
        const u8 frame[8] = { 0, 0, 0, 1, c.byte4, c.byte5, 0x80, 0x00 };
        EXPECT_EQ(c.discard, JVQV_CodecDecIsNeedDiscardEnhanceLayer(r, frame, sizeof(frame))) << c.name;
    }
    // Frames too short for the byte the test reads are kept.
    const u8 shortFrame[5] = { 0, 0, 0, 1, 0x01 };
    // The length passed decides, not the array: with 4 the NAL header at byte 4 is out of reach,
    // although its value 0x01 would otherwise mean a discard. The H.265 tests need byte 5, so a
    // length of 5 is too short for them.
    EXPECT_FALSE(JVQV_CodecDecIsNeedDiscardH264EnhancdLayer(shortFrame, 4));
    EXPECT_FALSE(JVQV_CodecDecIsNeedDiscardH265EnhancdLayer(shortFrame, 5));
    EXPECT_FALSE(JVQV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(shortFrame, 5, 30));
    g_jvqvDecDiscardFrameFlag = savedMode;
}

/* The frame counter: a gap counts the frames missing, 1 restarts. */
TEST_F(CodecDecRules, FrameCounterGaps)
{
    struct Case {
        u32 pre, frameNo, lost;
    };
    // The loss is the distance less one: from 3 to 13 the frames 4 to 12 are missing, which makes
    // 9. From 900 to 1 is a restart and counts nothing.
    const Case cases[] = {
        { 3, 4, 0 }, { 3, 5, 1 }, { 3, 13, 9 }, { 900, 1, 0 }, { 0xFFFFFFFF, 2, 1 },
    };
    for (const Case &c : cases) {
        JVQV_CODEC_DEC_INFO_S *r = Active(5);
        r->stStat.ulPreFrmNo = c.pre;
        // The loss count adds up over calls, so it is cleared to see one row's share.
        r->stStat.ulLostPkNum = 0;
        JVQV_CodecCheckLostPack(r, c.frameNo);
        EXPECT_EQ(c.lost, r->stStat.ulLostPkNum) << c.pre << " -> " << c.frameNo;
        // The new number is stored after a gap or a restart as well, so the next frame is compared
        // with it and a gap is counted once.
        EXPECT_EQ(c.frameNo, r->stStat.ulPreFrmNo);
    }
}

}  // namespace
