/*
 * Loss-based network estimation of the bandwidth detection: the per-period
 * loss history (rates, exceed flags, long-term rates) and the grading of a
 * period's loss into LostStatus. Thresholds depend on the current bandwidth,
 * the receive anti-loss level and the STG socket mode.
 */
#include <algorithm>
#include <iterator>

#include "mp_stream_bd.h"

namespace {

constexpr u32 kTraceInfo = 2u;
constexpr i32 kLongTermLossy = 50;
constexpr i32 kCriticalMax = 150;
constexpr i32 kCriticalStgExtra = 50;
constexpr u32 kPersistentThreshold = 320;
constexpr u32 kPersistentThresholdConf = 370;
constexpr u32 kPersistentHigh = 420;
constexpr u32 kPersistentSevere = 501;

// Margins that recent loss must exceed above FormerAvg or LostRateLong. a is the widest and also
// gets multiplied for the stronger grades; b and c serve only the three-period check.
struct LossLevels {
    i32 a;
    i32 b;
    i32 c;
};

// STG mode is tested together with level 3 and before level 2, so an STG call gets the widest
// margins whatever its anti-loss level. Wider margins let more loss pass before the bandwidth is
// cut.
LossLevels RTP_updateLostLevel(const StrmStrgyBdDetect *bd)
{
    if (StrmStrgyStgMode() || bd->AntiPktLoss == 3) {
        return {130, 60, 40};
    }
    if (bd->AntiPktLoss == 2) {
        return {92, 50, 30};
    }
    return {50, 30, 20};
}

// One entry below kLongTermLossy is enough for false: seven periods at 80 and one at 49 do not
// count as a lossy network.
bool RTP_IsLongTermLostNet(const StrmStrgyBdDetect *bd)
{
    for (i32 v : bd->vidLostRateLongtermArray) {
        if (v < kLongTermLossy) {
            return false;
        }
    }
    return true;
}

// Index 0 is the newest entry in the history arrays. Copying runs from the end down, since going
// up would spread a[0] over the whole array. The oldest value drops out.
template <typename T, size_t N> void ShiftIn(T (&a)[N], T v)
{
    for (size_t i = N - 1; i > 0; --i) {
        a[i] = a[i - 1];
    }
    a[0] = v;
}

bool RTP_IsLostBurstToCeiling(const StrmStrgyBdDetect *bd, const LossLevels &lv)
{
    // Fewer than four periods normally give too little history. The wait is waived when the status
    // is already a drop and LastStatus was not the ceiling drop.
    if (bd->TimerCount < 4 && !(bd->LostStatus >= STRM_NET_DROP_MIN && bd->LastStatus != STRM_NET_DROP_CEILING)) {
        return false;
    }
    u32 f = bd->FormerAvg;
    u32 a = (u32)lv.a;
    u32 r0 = (u32)bd->LostRate[0];
    u32 r1 = (u32)bd->LostRate[1];
    u32 b = bd->udwCurBandWidth;
    // Both of the two newest periods must pass, so a single spike is not enough. The higher the
    // bandwidth, the smaller the excess needed: with FormerAvg 20 and a = 50, the rates must
    // exceed 220 above 384000, 170 above 768000 and 145 above 2048000.
    if (f + 4 * a < r0 && f + 4 * a < r1 && b > 384000) {
        return true;
    }
    if (f + 3 * a < r0 && f + 3 * a < r1 && b > 768000) {
        return true;
    }
    double t = (double)f + 2.5 * (double)a;
    return t < (double)r0 && t < (double)r1 && b > 2048000;
}

// Judges the six newest periods by absolute loss, without FormerAvg, so it still fires when long
// heavy loss has raised the average. Without a main video channel, or at 128000 and below, both
// counts stay 0 and the result is false.
bool RTP_IsPersistentHighLost(const StrmStrgyBdDetect *bd)
{
    u32 threshold = RtpUtilGetProduct() == STRM_PRODUCT_CONF ? kPersistentThresholdConf : kPersistentThreshold;
    const StrmStrgyMediaBand *mainBand = bd->apstVideoSess[STRM_BD_MEDIA_MAIN];
    u32 b = bd->udwCurBandWidth;
    u32 high = 0;
    u32 severe = 0;
    for (u32 i = 0; i < 6; ++i) {
        if (mainBand == nullptr || mainBand->channel == nullptr || b <= 128000) {
            continue;
        }
        u32 rate = (u32)bd->LostRate[i];
        // Once round trip plus jitter reaches the jitter buffer length, the lower threshold
        // applies, but only above 384000. The sum is taken in 64 bits so that it cannot wrap.
        if ((i64)mainBand->avgRtt + bd->FixedJitter >= (i64)g_ulVideoJitterBufferLen) {
            high += (b > 384000 && rate > threshold) ? 1 : 0;
        } else {
            high += rate > kPersistentHigh ? 1 : 0;
        }
        severe += rate >= kPersistentSevere ? 1 : 0;
    }
    if (bd->TimerCount < 6) {
        return false;
    }
    // A period at 510 counts as both high and severe, so three such periods suffice, while periods
    // at 450 need four.
    return high >= 4 || severe >= 3;
}

// Catches a moderate rise while the receive rate barely changes. Both newest periods must lie more
// than 10 above their long-term rates, and the two exceed counters from
// RTP_AnalyzeVideoLostRateInfo must confirm the trend.
bool RTP_IsLostRiseWithStableRecv(const StrmStrgyBdDetect *bd)
{
    return bd->RecvChRatio >= -10 && bd->RecvChRatio <= 10 && bd->vidLostRateLongtermArray[0] + 10 < bd->LostRate[0] &&
           bd->vidLostRateLongtermArray[1] + 10 < bd->LostRate[1] && bd->LostRateExceedFormer >= 4 &&
           bd->LongtermExceedFormer >= 4 && bd->TimerCount > 3;
}

// Looks for loss that was already raised in the third newest period and then climbed further. With
// margins 50, 30, 20, FormerAvg 10 and r2 = 35, rates of 61 and 60 pass (70 + 50 < 121), while 56
// and 60 fail on the sum.
bool RTP_IsLostRiseThreePeriods(const StrmStrgyBdDetect *bd, const LossLevels &lv)
{
    i32 f = (i32)bd->FormerAvg;
    i32 r0 = bd->LostRate[0];
    i32 r1 = bd->LostRate[1];
    i32 r2 = bd->LostRate[2];
    return f + lv.b < r0 && f + lv.b < r1 && f + lv.c < r2 && r2 + lv.c < r0 && r2 + lv.c < r1 &&
           2 * r2 + lv.a < r0 + r1 && bd->udwCurBandWidth > 768000 && bd->TimerCount > 3;
}

// The label identifies the branch in the trace, as __LINE__ and __func__ are those of this helper.
void Grade(StrmStrgyBdDetect *bd, u32 status, const char *label, bool withTimer)
{
    bd->LostStatus = status;
    if (withTimer) {
        StrmTrace(kTraceInfo, "[%-5d][%s]Enter %s, TimerCount[%u], LostStatus[%d]!\r\n", __LINE__, __func__, label,
                  bd->TimerCount, (int)status);
    } else {
        StrmTrace(kTraceInfo, "[%-5d][%s]Enter %s, LostStatus[%d]!\r\n", __LINE__, __func__, label, (int)status);
    }
}

// The first matching rule decides, so the order of the checks is part of the grading: drops come
// first, then holds, then good.
void RTP_UpdateLostStatusByLostLevel(StrmStrgyBdDetect *bd, const LossLevels &lv)
{
    i32 f = (i32)bd->FormerAvg;
    i32 a = lv.a;
    i32 r0 = bd->LostRate[0];
    i32 r1 = bd->LostRate[1];
    u32 b = bd->udwCurBandWidth;
    if (RTP_IsLostRiseWithStableRecv(bd)) {
        Grade(bd, STRM_NET_DROP_20, "lost 1", true);
        return;
    }
    if (f + a < r0 && f + a < r1 && bd->TimerCount > 5) {
        // The smaller of the two rates is graded, so both periods must support the step. With
        // FormerAvg 10, a = 50 and m = 130, a bandwidth of 500000 reaches 2c and drops, while
        // 300000 ends in 2f as good.
        i32 m = std::min(r0, r1);
        if (f + 3 * a < m) {
            Grade(bd, STRM_NET_DROP_25, "lost 2a", true);
        } else if (f + (5 * a) / 2 < m && b > 128000) {
            Grade(bd, STRM_NET_DROP_25, "lost 2b", true);
        } else if (f + 2 * a < m && b > 384000) {
            Grade(bd, STRM_NET_DROP_25, "lost 2c", true);
        } else if (f + (3 * a) / 2 < m && b > 768000) {
            Grade(bd, STRM_NET_DROP_20, "lost 2d", true);
        } else if (f + (3 * a) / 2 >= m && b > 1152000) {
            Grade(bd, STRM_NET_DROP_20, "lost 2e", true);
        } else {
            Grade(bd, STRM_NET_GOOD, "lost 2f", true);
        }
        return;
    }
    if (RTP_IsLostRiseThreePeriods(bd, lv)) {
        Grade(bd, STRM_NET_DROP_20, "lost 3", true);
        return;
    }
    i32 g = bd->LostRateLong;
    if (r0 > g + 2 * a && b > 1024000) {
        Grade(bd, STRM_NET_HOLD, "lost 4, hold", false);
        return;
    }
    // From here the newest rate is compared with the long-term rate instead of FormerAvg. Outside
    // STG mode, a bandwidth above 512000 falls through to the jitter check.
    if (r0 > g + a) {
        if (b <= 512000) {
            bd->LostStatus = STRM_NET_GOOD;
            return;
        }
        if (StrmStrgyStgMode()) {
            Grade(bd, STRM_NET_HOLD, "lost 5, hold", false);
            return;
        }
    }
    if (bd->FixedJitter > 6000 && b > 512000) {
        Grade(bd, STRM_NET_HOLD, "lost 6, hold", false);
        return;
    }
    bd->LostStatus = STRM_NET_GOOD;
}

}  // namespace

// Returns how far a new rate must rise above the oldest kept one to count as exceeding. Outside
// STG mode at 1500000 and level 2, formerAvg 80 gives 20 + 40 = 60, and formerAvg 400 gives 140,
// cut to 100.
i32 RTP_CalcCriticalIncrement(u32 formerAvg, u32 antiLoss, u32 bandwidth)
{
    i32 f = (i32)formerAvg;
    bool two = antiLoss == 2;
    bool stg = StrmStrgyStgMode();
    i32 v;
    i32 cap = -1;  // none
    if (bandwidth >= 2048001) {
        v = f / 4 + (two ? 30 : 20);
        cap = stg ? 130 : 80;
    } else if (bandwidth >= 1024001) {
        v = f / 4 + (two ? 40 : 30);
        cap = stg ? 150 : 100;
    } else if (bandwidth >= 512001) {
        v = f / 3 + (two ? 50 : 30);
        cap = stg ? 160 : 110;
    } else if (bandwidth >= 128001) {
        v = f / 2 + (two ? 70 : 40);
    } else {
        v = f / 2 + 100;
    }
    if (cap >= 0 && v > cap) {
        return cap;
    }
    return std::min(v, kCriticalMax) + (stg ? kCriticalStgExtra : 0);
}

void RTP_AnalyzeVideoLostRateInfo(StrmStrgyBdDetect *bd)
{
    // This flag and the increment are taken before the shifts below, so they rest on the history
    // up to the previous period.
    bd->longTermLossy = RTP_IsLongTermLostNet(bd) ? 1 : 0;
    i32 crit = RTP_CalcCriticalIncrement(bd->FormerAvg, bd->AntiPktLoss, bd->udwCurBandWidth);
    StrmTrace(kTraceInfo, "[%-5d][%s]ulATEAntiPktLoss=%d ulCriticalIncrement=%d\r\n", __LINE__, __func__,
              (int)bd->AntiPktLoss, (int)crit);
    // The last slot is the period about to be shifted out, so this comparison must come before
    // ShiftIn.
    u32 exceed = (crit + bd->LostRate[STRM_BD_HISTORY_NUM - 1]) < bd->ATELostRate ? 1 : 0;
    ShiftIn(bd->LostRate, bd->ATELostRate);
    ShiftIn(bd->lostExceed, exceed);
    // The 0 only holds the slot; the real long-term rate is written once the new LostRate history
    // has been sorted.
    ShiftIn(bd->vidLostRateLongtermArray, 0);
    i32 exceeded = 0;
    for (u32 i = 0; i < 8; ++i) {
        exceeded += (i32)bd->lostExceed[i];
    }
    bd->LostRateExceedFormer = exceeded;
    // The long-term rate leaves out the six worst periods of the twelve.
    i32 sorted[STRM_BD_HISTORY_NUM];
    // A copy is sorted because LostRate must stay in time order for the next shift and for the
    // grading.
    std::copy(std::begin(bd->LostRate), std::end(bd->LostRate), sorted);
    std::sort(std::begin(sorted), std::end(sorted));
    i32 best = 0;
    for (u32 i = 0; i < STRM_BD_HISTORY_NUM / 2; ++i) {
        best += sorted[i];
    }
    // Adding 5 rounds up, so a sum of 31 gives 6. Loss confined to six or fewer periods leaves
    // this rate at 0.
    bd->LostRateLong = (best + 5) / 6;
    bd->vidLostRateLongtermArray[0] = bd->LostRateLong;
    i32 former = 0;
    // The two newest entries are left out so that a fresh rise does not lift the baseline it is
    // measured against.
    for (u32 i = 2; i < STRM_BD_LONGTERM_NUM; ++i) {
        former += bd->vidLostRateLongtermArray[i];
    }
    bd->FormerAvg = (u32)(former / 6);
    i32 above = 0;
    for (u32 i = 0; i < 6; ++i) {
        above += bd->vidLostRateLongtermArray[i] > (i32)bd->FormerAvg ? 1 : 0;
    }
    bd->LongtermExceedFormer = above;
}

// Grades the newest entry of the history, so RTP_AnalyzeVideoLostRateInfo has to add the period
// first. The two ceiling checks precede the finer grading because a match there is the strongest
// answer and ends the work.
void RTP_EstimateNetAccordingToLost(StrmStrgyBdDetect *bd)
{
    LossLevels lv = RTP_updateLostLevel(bd);
    StrmTrace(kTraceInfo, "[%-5d][%s]Call[%d] LostRate[%d %d %d] long[%d] FormerAvg[%u] exceed[%d %d]\r\n", __LINE__,
              __func__, (int)bd->ulUserId, bd->LostRate[0], bd->LostRate[1], bd->LostRate[2], bd->LostRateLong,
              bd->FormerAvg, bd->LostRateExceedFormer, bd->LongtermExceedFormer);
    if (StrmStrgyStgMode() && bd->TimerCount < 8 && bd->netType == STRM_NET_TYPE_DELAY) {
        bd->LostStatus = STRM_NET_GOOD;
        StrmTrace(kTraceInfo, "[%-5d][%s]stg delay net, NetType[%d], TimerCount[%u], LostStatus[%d]!\r\n", __LINE__,
                  __func__, (int)bd->netType, bd->TimerCount, (int)bd->LostStatus);
        return;
    }
    if (RTP_IsLostBurstToCeiling(bd, lv)) {
        bd->LostStatus = STRM_NET_DROP_CEILING;
        StrmTrace(kTraceInfo, "[%-5d][%s]Reduce to ceilingband, TimerCount[%u] LostStatus[%d]!\r\n", __LINE__, __func__,
                  bd->TimerCount, (int)bd->LostStatus);
        return;
    }
    if (RTP_IsPersistentHighLost(bd)) {
        bd->LostStatus = STRM_NET_DROP_CEILING;
        StrmTrace(kTraceInfo, "[%-5d][%s]Persistent high packet loss rate, TimerCount[%u] LostStatus[%d]!\r\n",
                  __LINE__, __func__, bd->TimerCount, (int)bd->LostStatus);
        return;
    }
    RTP_UpdateLostStatusByLostLevel(bd, lv);
}
