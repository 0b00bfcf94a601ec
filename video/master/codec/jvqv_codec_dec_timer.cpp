/*
 * Decoder frame rate and health: the time-stamp and standard-rate tables,
 * the choice of the decode frame rate, the per-frame time-stamp check, and
 * the decoders' 100 ms work on VCODEC (the one-second rate with its
 * stability tracker, the two-second state report to VSPC, the one-minute
 * error count, the no-decode detection and the timed I-frame requests). The
 * timer work takes no decoder semaphore.
 */
#include <cstring>
#include <initializer_list>

#include "jvqv_codec_dec_internal.h"

using namespace jvqvdec;

namespace {

// A row matches when tsDiff and flag are equal and the configured rate is at or below maxCfgRate,
// so maxCfgRate is an upper bound and not a value to match.
struct TsRow {
    u32 tsDiff;
    u32 flag;
    u32 maxCfgRate;
    u32 frameRate;
};

/* Rows of one tsDiff value each, as (flag, maxCfgRate: frameRate). */
struct TsPattern {
    u32 flag;
    u32 maxCfgRate;
    u32 frameRate;
};

/* The 83 rows in scan order, built from the groups that share a pattern. */
class TsTable {
public:
    // Within a pattern the 30 row of a flag must come before its 60 row. The lookup takes the
    // first match, and a configured rate of 25 satisfies both bounds: for tsDiff 1800 and flag 0
    // it must get 25, while a configured 50 falls through to the 60 row and gets 50. Moving the 60
    // row up would hide the 30 row.
    TsTable()
    {
        const TsPattern rate25[] = { { 1, 30, 25 }, { 0, 30, 25 }, { 0, 60, 50 } };
        const TsPattern rate30[] = { { 1, 30, 30 }, { 0, 30, 30 }, { 0, 60, 60 } };
        const TsPattern rate20[] = { { 1, 30, 20 }, { 0, 30, 20 }, { 0, 60, 40 } };
        const TsPattern low25[] = { { 1, 30, 25 }, { 0, 30, 25 } };
        const TsPattern low30[] = { { 1, 30, 30 }, { 0, 30, 30 } };
        const TsPattern low20[] = { { 1, 30, 20 }, { 0, 30, 20 } };
        const TsPattern all25[] = { { 1, 30, 25 }, { 0, 30, 25 }, { 1, 60, 25 }, { 0, 60, 25 } };
        const TsPattern all30[] = { { 1, 30, 30 }, { 0, 30, 30 }, { 1, 60, 30 }, { 0, 60, 30 } };
        const TsPattern all20[] = { { 1, 30, 20 }, { 0, 30, 20 }, { 1, 60, 20 }, { 0, 60, 20 } };
        // Has no 30 rows, so with tsDiff 3000 every configured rate up to 60 gives 30.
        const TsPattern high30[] = { { 1, 60, 30 }, { 0, 60, 30 } };
        Add({ 1798, 1799, 1800, 1801, 1802 }, rate25);
        Add({ 1499, 1500, 1501, 1502, 1503 }, rate30);
        Add({ 3598, 3599 }, low25);
        Add({ 3600 }, all25);
        Add({ 3601, 3602 }, low25);
        Add({ 3001, 3002 }, low30);
        Add({ 3003 }, all30);
        Add({ 3004, 3005 }, low30);
        Add({ 3000 }, high30);
        Add({ 2248, 2249, 2250, 2251, 2252 }, rate20);
        Add({ 4498, 4499 }, low20);
        Add({ 4500 }, all20);
        Add({ 4501, 4502 }, low20);
    }
    const TsRow *begin() const { return rows_; }
    const TsRow *end() const { return rows_ + count_; }
    u32 size() const { return count_; }

private:
    // N is deduced from the array, so patterns of two, three or four rows share this code. Rows
    // are appended diff by diff, which keeps the row order inside each pattern intact.
    template <size_t N>
    void Add(std::initializer_list<u32> diffs, const TsPattern (&pattern)[N])
    {
        for (u32 d : diffs) {
            for (const TsPattern &p : pattern) {
                rows_[count_++] = TsRow{ d, p.flag, p.maxCfgRate, p.frameRate };
            }
        }
    }
    // The size must equal what the constructor appends, since Add does not check the bound: 15
    // diffs with three rows, 12 with two, 3 with four and 1 with two make 45 + 24 + 12 + 2 = 83. A
    // new diff or pattern row needs a larger array.
    TsRow rows_[83] = {};
    u32 count_ = 0;
};

// The table is built on the first call and is read-only from then on, so later callers share it
// without locking.
const TsTable &TsRows()
{
    static const TsTable table;
    return table;
}

// The range is half open: low belongs to the row and high to the next one, so 26 maps to 30 and
// not to 25.
struct RateRow {
    u32 low;
    u32 high;
    u32 rate;
};
// The ranges join without gaps from 0 to 60. A rate of 0 still maps to 15, and 61 or more matches
// no row.
const RateRow kRealFrTab[] = { { 0, 16, 15 }, { 16, 26, 25 }, { 26, 31, 30 }, { 31, 51, 50 }, { 51, 61, 60 } };

constexpr u32 kLowRate = 24;
constexpr u32 kLowRateReported = 20;
constexpr u32 kH263Rate = 25;
constexpr u32 kTsChangeFrames = 3;
constexpr u32 kHalfRatePeriods = 179;
// The tick constants count 100 ms timer calls: 10 is one second, 20 is two seconds and 600 is one
// minute.
constexpr u32 kOneSecondTicks = 10;
constexpr u32 kReportTicks = 20;
constexpr u32 kMinuteTicks = 600;
constexpr u32 kNoDecMinTicks = 3;
constexpr u32 kFullBuckets = 4;
/* Debug dots of the decoder timer. */
constexpr u32 kDotDecTimer = 460;
constexpr u32 kDotDecStateReport = 461;

/* count * 1000 / ms, and 1 for a nonzero count whose * 1000 is below ms. */
u32 PerSecond(u32 count, u32 ms, bool roundUp)
{
    if (ms == 0) {
        return 0;
    }
    const u64 scaled = static_cast<u64>(count) * 1000u;
    if (roundUp && count != 0 && scaled < ms) {
        return 1;
    }
    return static_cast<u32>(scaled / ms);
}

// Range and lookup failures are both traced here, so callers just return on null. It does not test
// whether the decoder is active.
JVQV_CODEC_DEC_INFO_S *Checked(u32 decIdx, const char *name)
{
    if (decIdx >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE(name, decIdx);
        return nullptr;
    }
    JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
    if (rec == nullptr) {
        DEC_NULL_REPORT("decMgnt");
    }
    return rec;
}

// Takes a snapshot of the statistics, but is not a pure read: it also clears the one-minute error
// count. The period rates it copies must have been stored beforehand.
void FillStateReport(JVQV_CODEC_DEC_INFO_S *rec, JVQV_DEC_STATE_REPORT_S *r)
{
    /* VSPC reads the whole record: the ranges no field names go as 0. */
    std::memset(r, 0, sizeof(*r));
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    const tagJVQV_STMPROC_DEC_CONFIG_S &cfg = rec->stProcCfgInfo;
    const JVQV_DEC_TIMING_S &tm = rec->stTiming;
    const u32 ok = Ld(st.ulDecOkNum);
    const u32 err = Ld(st.ulDecErrNum);
    const u32 stmFr = Ld(st.ulStmFr);
    r->udwDecNo = Ld(rec->udwDecNo);
    r->udwDecProto = cfg.udwDecProto;
    r->udwDecFormat = cfg.udwDecFormat;
    r->udwBitRate = Ld(st.ulBitRate);
    r->udwStmFr = stmFr;
    r->udwStmFr2 = stmFr;
    r->udwVPFR = Ld(st.ulVPFR);
    r->udwRefFrameNum = cfg.udwRefFrameNum;
    r->udwWidth = Ld(st.ulWidth);
    r->udwHeight = Ld(st.ulHeight);
    r->udwDecOk = ok;
    r->udwDecErr = err;
    r->udwDecAll = ok + err;
    r->udwDecI = Ld(st.ulDecINum);
    r->udwSecCap = cfg.udwSecCap;
    r->udwDecErrInOneMin = Ld(st.ulDecErrInOneMin);
    // The count is cleared once copied, so a minute's errors appear in one report and not in each
    // report until the next minute ends.
    St(st.ulDecErrInOneMin, 0u);
    r->udwOkI = Ld(st.ulOkINum);
    r->udwNormalI = Ld(st.ulNormalINum);
    r->ullRecvBytes = Ld(st.ullRecvBytes);
    r->ullIFrameBytes = Ld(st.ullIFrameBytes);
    const JVQV_CODEC_DEC_ERR_CNT_S &c = st.stErrCnt;
    // The counters are copied as a run of u32 starting at DecSPSErrCnt. Both structures must
    // therefore keep the same counters in the same order; a counter added to one side alone would
    // shift the values that follow.
    const u32 *from = &c.DecSPSErrCnt;
    u32 *to = &r->stErrCnt.DecSPSErrCnt;
    for (u32 i = 0; i < JVQV_CODEC_DEC_ERR_TYPES; i++) {
        to[i] = Ld(from[i]);
    }
    r->udwNoDecCnt = Ld(st.ulNoDecCnt);
    r->udwDecErr2 = err;
    r->udwDiscard = Ld(st.ulDiscardNum);
    r->udwCpuId = JVQV_GetLocalCpuId();
    r->udwColorDepth = Ld(st.colorDepth);
    r->udwColorGamut = Ld(st.colorGamut);
    r->udwDynamicRange = Ld(st.dynamicRange);
    r->udwProfile = Ld(st.profile);
    // One reading of the output count serves all the quotients, so they share a divisor. A bucket
    // of 30 with 120 outputs gives 0.25, and no outputs give 0 rather than a division by zero.
    const u32 outNum = Ld(st.ulVPOutNum);
    for (u32 i = 0; i < JVQV_DEC_TIMING_BUCKETS; i++) {
        r->audwImgBucket[i] = Ld(tm.audwImgBucket[i]);
        r->audwStmBucket[i] = Ld(tm.audwStmBucket[i]);
        r->afImgBucketAvg[i] = outNum != 0 ? static_cast<float>(r->audwImgBucket[i]) / static_cast<float>(outNum) : 0.0f;
        r->afStmBucketAvg[i] = outNum != 0 ? static_cast<float>(r->audwStmBucket[i]) / static_cast<float>(outNum) : 0.0f;
    }
    // The sums build on the zeros left by the memset and cover the first four buckets.
    for (u32 i = 0; i < kFullBuckets; i++) {
        r->udwImgBucketSum += r->audwImgBucket[i];
        r->udwStmBucketSum += r->audwStmBucket[i];
    }
    r->fImgTimeDiffSec = static_cast<float>(Ld(tm.udwImgTimeDiffSum)) * 0.001f;
    r->fStmTimeDiffSec = static_cast<float>(Ld(tm.udwStmTimeDiffSum)) * 0.001f;
}

}  // namespace

extern "C" {

// Scans in table order and returns the first match. For tsDiff 1800 and configured rate 50, flag 0
// gives 50 but flag 1 has no row and misses. On a miss useCfgOnMiss selects between the configured
// rate and the unknown marker.
u32 JVQV_CodecGetFrameRateByTimeStampDiff(u32 tsDiff, u32 cfgRate, u32 flag, u32 useCfgOnMiss)
{
    for (const TsRow &row : TsRows()) {
        if (row.tsDiff == tsDiff && row.flag == flag && cfgRate <= row.maxCfgRate) {
            return row.frameRate;
        }
    }
    return useCfgOnMiss != 0 ? cfgRate : JVQV_CODEC_DEC_FR_UNKNOWN;
}

u32 JVQV_GetRealFrByCalculateFr(u32 rate)
{
    for (const RateRow &row : kRealFrTab) {
        if (rate >= row.low && rate < row.high) {
            return row.rate;
        }
    }
    return JVQV_CODEC_DEC_FR_UNKNOWN;
}

// Weighs the time-stamp rate against the measured one. Without a time-stamp rate, a stable stream
// uses the measurement and an unstable one keeps the rate already in force. With one, the time
// stamps win, except in the half-rate case below.
u32 JVQV_CodecChooseCorrectFrame(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = Checked(decIdx, "ulDecIdx");
    if (rec == nullptr) {
        return JVQV_CODEC_DEC_FR_UNKNOWN;
    }
    const JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    const u32 tsRate = Ld(st.ulFRByTSDiff);
    const u32 instable = Ld(st.ulInstableCnt);
    const u32 measured = Ld(st.ulMeasuredFr);
    if (tsRate == JVQV_CODEC_DEC_FR_UNKNOWN) {
        return instable != 0 ? Ld(st.ulRealFr) : measured;
    }
    if (instable != 0) {
        return tsRate;
    }
    // A stable stream measured at exactly half its time-stamp rate is believed after 180 counted
    // periods: 50 by time stamps and 25 measured gives 25. The long wait keeps a short slowdown,
    // or the start value of 15 against 30, from halving the rate.
    if (Ld(st.ulPeriodCnt) > kHalfRatePeriods && measured * 2u == tsRate) {
        return measured;
    }
    return tsRate;
}

// Runs in two stages: it first filters the time-stamp rate, then chooses the effective rate and
// reports the format if that rate changed.
void JVQV_CodecCheckDecFRByTimeStamp(JVQV_CODEC_DEC_INFO_S *decMgnt, u32 tsDiff)
{
    if (decMgnt == nullptr) {
        DEC_NULL_REPORT("decMgnt");
        return;
    }
    const tagJVQV_STMPROC_DEC_CONFIG_S &cfg = decMgnt->stProcCfgInfo;
    JVQV_CODEC_DEC_STAT_S &st = decMgnt->stStat;
    u32 rate = JVQV_CodecGetFrameRateByTimeStampDiff(tsDiff, cfg.udwDecViFrameRate, 0, 0);
    if (rate == JVQV_CODEC_DEC_FR_UNKNOWN && cfg.udwDecProto == JVQV_CODEC_DEC_PROTO_H263) {
        rate = kH263Rate;
    }
    const u32 old = Ld(st.ulFRByTSDiff);
    // A frame that agrees with the stored rate restarts the count, so isolated odd time stamps
    // never replace it. The disagreeing frames need not agree with each other; the rate of the
    // last one is stored, and that may be the unknown marker.
    if (rate == old) {
        St(st.ulDecTSChangeNum, 0u);
    } else if (Add(st.ulDecTSChangeNum, 1u) > kTsChangeFrames) {
        St(st.ulFRByTSDiff, rate);
        DEC_INFO_TRACE("dec %2d TimeStamp Changed!udwTSDiff[%u] NewFR[%u] OldFR[%u] CfgDecFR[%u]",
                       static_cast<int>(decMgnt->udwDecIdx), tsDiff, rate, old, cfg.udwDecViFrameRate);
        St(st.ulDecTSChangeNum, 0u);
    }
    u32 chosen = JVQV_CodecChooseCorrectFrame(decMgnt->udwDecIdx);
    // Low rates collapse to one value, so a choice of 15 or 20 is stored as 20 and a move between
    // them triggers no format report.
    if (chosen <= kLowRate) {
        chosen = kLowRateReported;
    }
    if (chosen == Ld(st.ulRealFr)) {
        return;
    }
    DEC_INFO_TRACE("ulRealFr:[%d] ulRealFr11:[%d]", static_cast<int>(Ld(st.ulRealFr)), static_cast<int>(chosen));
    St(st.ulRealFr, chosen);
    if (JVQV_CodecRePortDecFormat(decMgnt, 0) != JVQV_OK) {
        JVQV_DEBUG_LOG("JVQV_CodecRePortDecFormat Error !");
        DEC_ERR_TRACE("JVQV_CodecRePortDecFormat Error !");
    }
}

// Returns the correction that the caller subtracts from this period's sample, so that a brief
// deviation cancels out in the average. It keeps state between calls and must run once per
// measured period.
i32 JVQV_CodecKeepFrStable(u32 decIdx, u32 rate)
{
    JVQV_CODEC_DEC_INFO_S *rec = Checked(decIdx, "ulDecIdx");
    if (rec == nullptr) {
        return 0;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    const u32 measured = st.ulMeasuredFr;
    if (measured == 0) {
        return 0;
    }
    // Back at the measured rate, the pending deviation is paid back. With 25 measured, a period at
    // 30 stores 30 and returns 0; the next at 25 returns 5 and is stored as 20, so the two still
    // average 25. Later matching periods lower the instability count by one each.
    if (rate == measured) {
        if (st.ulDevPending != 0) {
            const i32 corr = st.slDevAccum;
            st.ulDevPending = 0;
            st.slDevAccum = 0;
            st.slLastDev = 0;
            St(st.ulInstableCnt, st.ulInstableCnt + 1u);
            return corr;
        }
        if (st.ulInstableCnt > 0) {
            St(st.ulInstableCnt, st.ulInstableCnt - 1u);
        }
        return 0;
    }
    const i32 d = static_cast<i32>(rate) - static_cast<i32>(measured);
    // A second, different deviation settles both at once. With 25 measured, 30 and then 15 give
    // -10 + 5 = -5, so the second sample becomes 20 and the pair again averages 25.
    if (st.slLastDev != 0 && d != st.slLastDev) {
        const i32 corr = d + st.slDevAccum;
        st.ulDevPending = 0;
        st.ulDevRun = 0;
        st.slDevAccum = 0;
        st.slLastDev = 0;
        St(st.ulInstableCnt, st.ulInstableCnt + 1u);
        return corr;
    }
    const u32 before = st.ulInstableCnt;
    st.ulDevPending = 1;
    St(st.ulInstableCnt, before + 1u);
    st.ulDevRun++;
    st.slDevAccum += d;
    st.slLastDev = d;
    // A deviation that lasts is taken as a real change: the accumulated amount is dropped without
    // a correction. Three periods at 30 against 25 leave three samples of 30, which pull the
    // average towards the new rate.
    if (st.ulDevRun > 2) {
        st.ulDevRun = 0;
        st.slDevAccum = 0;
        st.ulDevPending = 0;
        St(st.ulInstableCnt, before - 2u);
    }
    return 0;
}

// Reads the period counters without resetting them; the two-second report does that. Its
// measurement therefore covers about one second on one call and about two on the next, and
// dividing by the elapsed time makes both comparable.
void JVQV_CodecCalculate1000msDecFrmRate(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = Checked(decIdx, "ulDecIdx");
    if (rec == nullptr) {
        return;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    const u32 elapsed = Elapsed(JvqvCodecDecNow(), Ld(st.ulPeriodStart));
    if (elapsed < 1000) {
        return;
    }
    const u32 raw = PerSecond(Ld(st.ulFinishInPeriod), elapsed, true);
    // The raw rate is snapped to a standard rate before the comparison, because ulMeasuredFr is a
    // table rate too. Raw values of 27 and 29 both become 30 and do not count as a deviation.
    const u32 real = JVQV_GetRealFrByCalculateFr(raw);
    const i32 corr = JVQV_CodecKeepFrStable(decIdx, real);
    // Samples are signed because a correction can exceed the rate: 50, 50 and 15 against a
    // measured 25 give a correction of 40 and a sample of -25.
    st.aslRateSample[st.ulPeriodCnt % JVQV_CODEC_DEC_RATE_SAMPLES] = static_cast<i32>(real) - corr;
    const u32 periods = st.ulPeriodCnt + 1u;
    St(st.ulPeriodCnt, periods);
    // Until the ring has been filled once the average would include unused slots, so the measured
    // rate is held at the table value for 0, which is 15.
    if (periods < JVQV_CODEC_DEC_RATE_SAMPLES) {
        St(st.ulMeasuredFr, JVQV_GetRealFrByCalculateFr(0));
        return;
    }
    i32 sum = 0;
    for (i32 sample : st.aslRateSample) {
        sum += sample;
        // Keeps the running sum from going negative, which the unsigned conversion below would
        // turn into a huge rate.
        if (sum < 0) {
            sum = 0;
        }
    }
    St(st.ulMeasuredFr, JVQV_GetRealFrByCalculateFr(static_cast<u32>(sum / static_cast<i32>(JVQV_CODEC_DEC_RATE_SAMPLES))));
}

// Closes the measuring period: it turns the counters into rates, restarts the period and sends the
// result to VSPC. The rates are stored before the buffer is requested, so they stay current when
// no buffer is available.
void JVQV_CodecReportDecFrameRate(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = Checked(decIdx, "ulDecIdx");
    if (rec == nullptr) {
        return;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    const u32 now = JvqvCodecDecNow();
    const u32 elapsed = Elapsed(now, Ld(st.ulPeriodStart));
    if (elapsed < 2000) {
        return;
    }
    // The raw stream counters are indexed by decoder number, not by decIdx, so this index needs
    // its own range check.
    const u32 decNo = Ld(rec->udwDecNo);
    if (decNo >= JVQV_CODEC_DEC_NUM) {
        DEC_LIMIT_TRACE("decNo", decNo);
        return;
    }
    // Read and clear are one atomic step, so a stream arriving in between is counted in the next
    // period instead of being lost.
    const u32 handed = __atomic_exchange_n(&g_astJvqvDecRawStmInfo[decNo], 0u, __ATOMIC_RELAXED);
    const u32 received = __atomic_exchange_n(&g_jvqvRecvDecRawStmInfo[decNo], 0u, __ATOMIC_RELAXED);
    // The two rates round differently: one count in 2000 ms gives a ulStmFr of 1 but a ulDecFR of
    // 0, and a ulDecFR of 0 switches off the no-decode detection.
    St(st.ulStmFr, PerSecond(handed, elapsed, true));
    St(st.ulDecFR, PerSecond(received, elapsed, false));
    JVQV_DEC_TIMING_S &tm = rec->stTiming;
    const u32 outNum = Ld(st.ulVPOutNum);
    if (outNum != 0) {
        for (u32 i = 0; i < JVQV_DEC_TIMING_BUCKETS; i++) {
            St(tm.afImgBucketAvg[i], static_cast<float>(Ld(tm.audwImgBucket[i])) / static_cast<float>(outNum));
            St(tm.afStmBucketAvg[i], static_cast<float>(Ld(tm.audwStmBucket[i])) / static_cast<float>(outNum));
        }
    }
    St(st.ulVPFR, PerSecond(__atomic_exchange_n(&st.ulOutInPeriod, 0u, __ATOMIC_RELAXED), elapsed, false));
    St(st.ulBitRate, PerSecond(__atomic_exchange_n(&st.ulBitsInPeriod, 0u, __ATOMIC_RELAXED), elapsed, false));
    // The finish count and the start time must restart together, since the one-second calculation
    // divides one by the time since the other.
    St(st.ulFinishInPeriod, 0u);
    St(st.ulPeriodStart, now);
    auto *report = static_cast<JVQV_DEC_STATE_REPORT_S *>(
        JVQV_GetBuffer(JVQV_CODEC_BUF_MSG, JVQV_CODEC_DEC_STATE_REPORT_LEN));
    if (report == nullptr) {
        DEC_NULL_REPORT("decState");
        return;
    }
    FillStateReport(rec, report);
    // A failed send leaves the buffer with this function, which returns it to the pool; after a
    // successful send it is not touched again.
    if (SendFromCodec(TASKIDX_VSPC, VID_SUB_REPORT_DEC_STATE, 0, reinterpret_cast<u64>(report),
                      JVQV_CODEC_DEC_STATE_REPORT_LEN, 1, JVQV_CODEC_BUF_MSG) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(report, JVQV_CODEC_DEC_STATE_REPORT_LEN, JVQV_CODEC_BUF_MSG);
        DEC_ERR_TRACE("decIdx %d report VID_SUB_REPORT_DEC_STATE fail!", static_cast<int>(decIdx));
        return;
    }
    JVQV_TestDotAdd(kDotDecStateReport);
}

void JVQV_CodecRecordNoDecTmCnt(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = Checked(decIdx, "decIdx");
    if (rec == nullptr) {
        return;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    const u32 decFr = Ld(st.ulDecFR);
    if (decFr == 0) {
        return;
    }
    // The limit is the time of ten frames in 100 ms ticks: 25 frames per second gives 4 ticks and
    // 1 gives 100. At 50 the quotient is 2 and is raised to 3, so ordinary jitter between ticks is
    // not counted.
    u32 threshold = 100u / decFr;
    if (threshold < kNoDecMinTicks) {
        threshold = kNoDecMinTicks;
    }
    const u32 ok = Ld(st.ulDecOkNum);
    if (ok != st.ulLastDecOk) {
        st.ulLastDecOk = ok;
        st.ulNoDecTicks = 0;
        return;
    }
    // The tick count restarts after each hit, so a long stall is counted once per threshold and
    // not just once.
    if (++st.ulNoDecTicks >= threshold) {
        st.ulNoDecTicks = 0;
        (void)Add(st.ulNoDecCnt, 1u);
    }
}

// Compares the running error total with the one saved a minute earlier. The result waits in
// ulDecErrInOneMin for the next state report, which sends and clears it.
void JVQV_CodecRecordDecErrInfo(u32 decIdx)
{
    JVQV_CODEC_DEC_INFO_S *rec = Checked(decIdx, "decIdx");
    if (rec == nullptr) {
        return;
    }
    JVQV_CODEC_DEC_STAT_S &st = rec->stStat;
    const u32 err = Ld(st.ulDecErrNum);
    const u32 pre = st.ulPreDecErrNum;
    const u32 inMinute = err >= pre ? err - pre : err - 1u - pre;
    St(st.ulDecErrInOneMin, inMinute);
    DEC_INFO_TRACE("Dec[%u], ulDecErrNum = %u, ulPreDecErrNum = %u, ulDecErrInOneMin = %u", decIdx, err, pre, inMinute);
    st.ulPreDecErrNum = err;
}

u32 VJQV_CodecDealDec100MsTimer(JVQV_S_MESSAGE *msg)
{
    (void)msg;
    JVQV_TestDotAdd(kDotDecTimer);
    for (u32 decIdx = 0; decIdx < JVQV_CODEC_DEC_NUM; decIdx++) {
        JVQV_CODEC_DEC_INFO_S *rec = JVQV_CodecGetDecMgntByIdx(decIdx);
        if (Ld(rec->bIsActive) == 0) {
            continue;
        }
        // Each decoder has its own tick count, which advances while it is active, so the schedules
        // of different decoders are independent.
        const u32 t = Add(rec->stStat.ulTimerTick, 1u);
        // The rate calculation must precede the report. Both fall on every twentieth tick, and the
        // report clears the finish count and restarts the period, which would leave the
        // calculation less than 1000 ms to work on.
        if (t % kOneSecondTicks == 0) {
            JVQV_CodecCalculate1000msDecFrmRate(decIdx);
        }
        if (t % kReportTicks == 0) {
            JVQV_CodecReportDecFrameRate(decIdx);
        }
        // Runs after the report of the same tick, so the count stored at tick 600 goes out with
        // the report at tick 620.
        if (t % kMinuteTicks == 0) {
            DEC_INFO_TRACE("Dec[%u] Report DecErrInfo.", decIdx);
            JVQV_CodecRecordDecErrInfo(decIdx);
        }
        if (Ld(rec->stStat.ulDecFR) != 0) {
            JVQV_CodecRecordNoDecTmCnt(decIdx);
        }
        // Zero turns the timed requests off and also keeps the modulo from dividing by zero. An
        // interval of 5 gives a request every 50 ticks, about five seconds.
        const u32 interval = JVQV_DEC_CFG_IFRAME_REQ_INTERVAL(rec->stProcCfgInfo);
        /* In 64 bits: a large configured interval must not wrap to 0. */
        if (interval != 0 && t % (static_cast<u64>(kOneSecondTicks) * interval) == 0) {
            DEC_INFO_TRACE("Dec[%u] requests I-frames per [%u]mins.", decIdx, interval);
            JVQV_CodecIFrameReq(decIdx, 1);
        }
    }
    return JVQV_OK;
}

}  // extern "C"
