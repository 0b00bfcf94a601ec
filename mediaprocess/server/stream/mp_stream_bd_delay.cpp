/*
 * Delay and jitter estimation of the bandwidth detection. Two sources: the
 * audio delay reports of the client, graded once per period, and, with the
 * send-time extension on the main video, windows of per-packet delay
 * variations, each graded at its end (and able to drop the bandwidth at
 * once). Both size the video jitter buffer of the user's video sessions.
 */
#include <algorithm>
#include <iterator>
#include <functional>

#include "mp_server_calls.h"
#include "mp_stream_bd.h"
#include "mp_stream_feedback.h"
#include "rtp_layer.h"

namespace {

// StrmTrace level shared by the traces of this file.
constexpr u32 kTraceInfo = 2u;
// A report whose delay and jitter lie further apart than this is flagged as abnormal.
constexpr i32 kAbnormalSpan = 10000;
// Floor of the window limit, so that a small FixedJitter does not cut windows too short to grade.
constexpr i32 kMinWindowMs = 500;
constexpr i32 kMinCurJ = 10;
constexpr u32 kJbMinMs = 60;
constexpr u32 kJbLimitMs = 3000;
constexpr u32 kJbLimitStgMs = 9000;
constexpr u32 kJbBigMs = 300;
// One in thirty big lengths is traced: numbers 1, 31, 61 and so on.
constexpr u32 kJbTraceEvery = 30;

// Index 0 is the newest value and the oldest one falls out. The copy runs from the end, since a
// forward loop would spread a[0] over the whole array.
template <typename T, size_t N> void ShiftIn(T (&a)[N], T v)
{
    for (size_t i = N - 1; i > 0; --i) {
        a[i] = a[i - 1];
    }
    a[0] = v;
}

// D1 > D2 + k and (D0 > D1 + k or D2 > D3 + k).
bool Steps(const i32 *d, i32 k)
{
    // With k = 80, the delays 330, 245, 160, 130 pass: 245 > 240 and 330 > 325. Reads d[0] to
    // d[3].
    return d[1] > d[2] + k && (d[0] > d[1] + k || d[2] > d[3] + k);
}

// Looks for a delay that climbs over neighbouring samples and also lies well above base. The
// steeper or longer the climb, the lower the rate b at which it counts. Reads d[0] to d[4], newest
// first, so entries not yet filled take part as 0.
bool RTP_IsDelayRising(const i32 *d, i32 base, u32 b)
{
    auto tail = [&] { return d[2] > d[3] + 15 && d[0] > base + 60 && b > 1536000; };
    auto last = [&] {
        return d[1] > d[2] + 10 && d[2] > d[3] + 15 && d[3] > d[4] + 15 && d[0] > base + 60 && b > 1536000;
    };
    // Above 512000 bit/s the excess of 60 over base is enough. Otherwise the shape has to pass
    // last or tail, and both of those ask for more than 1536000.
    auto strong = [&] {
        if (d[0] > base + 60 && b > 512000) {
            return true;
        }
        if (d[0] <= d[1] + 10 || d[1] <= d[2] + 15) {
            return last();
        }
        return tail();
    };
    // Three steep steps in a row, either the newest three or the three before them, count from
    // 192000 bit/s on. With base 100 the delays 260, 230, 195, 165 qualify: 260 > 180, then 260 >
    // 250, 230 > 225 and 195 > 190.
    if (b > 192000 && d[0] > base + 80 &&
        ((d[0] > d[1] + 20 && d[1] > d[2] + 30 && d[2] > d[3] + 25) ||
         (d[1] > d[2] + 20 && d[2] > d[3] + 30 && d[3] > d[4] + 25))) {
        return true;
    }
    if (d[0] > d[1] + 15 && d[1] > d[2] + 25 && d[2] > d[3] + 20) {
        return strong();
    }
    if (d[1] <= d[2] + 15) {
        return last();
    }
    if (d[2] > d[3] + 25 && d[3] > d[4] + 20) {
        return strong();
    }
    if (d[0] > d[1] + 10) {
        return tail();
    }
    return last();
}

// Gate of the delay grading: a false result makes the period good whatever the other thresholds
// say. The base is the usual delay plus the usual jitter, so a constantly long path does not count
// as congestion.
bool RTP_IsDelayAbnormal(const StrmStrgyBdDetect *bd)
{
    const i32 *d = bd->Delay;
    i32 base = bd->FixedDelay + bd->FixedJitter;
    u32 b = bd->udwCurBandWidth;
    if (StrmStrgyStgMode()) {
        // Accepts one step of more than k1 on top of a sample that did not fall and lies more than
        // k2 above the one two places older. The second half tests the same shape one sample
        // earlier, so a rise that has just levelled off still counts.
        auto p = [&](i32 k1, i32 k2) {
            return (d[0] > d[1] + k1 && d[1] >= d[2] && d[1] > d[3] + k2) ||
                   (d[1] > d[2] + k1 && d[2] >= d[3] && d[2] > d[4] + k2);
        };
        return d[0] > base + 100 && ((p(34, 39) && b > 192000) || (p(29, 34) && b > 512000));
    }
    return RTP_IsDelayRising(d, base, b);
}

// Decides on the drop to the ceiling. DelayStatus still holds the previous grade here, so the
// caller has to ask before it writes a new one. With TimerCount at 3 or less, only an earlier drop
// grade that did not come with a ceiling status lets another steep drop through.
bool RTP_IsDelaySteepRising(const StrmStrgyBdDetect *bd)
{
    const i32 *d = bd->Delay;
    i32 base = bd->FixedDelay + bd->FixedJitter;
    u32 b = bd->udwCurBandWidth;
    bool steep =
        (d[0] > base + 400 && Steps(d, 180) && b > 384000) || (d[0] > base + 350 && Steps(d, 130) && b > 2048000);
    bool allowed =
        bd->TimerCount > 3 || (bd->DelayStatus >= STRM_NET_DROP_MIN && bd->LastStatus != STRM_NET_DROP_CEILING);
    return steep && allowed;
}

void SetDelay(StrmStrgyBdDetect *bd, u32 status, const char *label)
{
    bd->DelayStatus = status;
    StrmTrace(kTraceInfo, "[%-5d][%s]Enter delay %s, TimerCount[%u], DelayStatus[%d]!\r\n", __LINE__, __func__, label,
              bd->TimerCount, (int)status);
}

// Grades the audio delay reports into DelayStatus. The order runs from the strongest drop to the
// weakest, because a delay that meets a strong rule also meets the weaker ones below it.
void RTP_UpdateDelayStatusByRecentDelays(StrmStrgyBdDetect *bd)
{
    const i32 *d = bd->Delay;
    i32 base = bd->FixedDelay + bd->FixedJitter;
    u32 b = bd->udwCurBandWidth;
    if (!RTP_IsDelayAbnormal(bd)) {
        bd->DelayStatus = STRM_NET_GOOD;
        return;
    }
    if (RTP_IsDelaySteepRising(bd)) {
        SetDelay(bd, STRM_NET_DROP_CEILING, "1 a");
        bd->DelayUsed = 0;
        return;
    }
    // Example with base 120, 300000 bit/s and delays 330, 245, 160, 130: 330 > 320 and both steps
    // exceed 80, so the status is 25. An abnormal delay that meets neither of the first two rules
    // still gives 15.
    if (bd->TimerCount > 3) {
        if (d[0] > base + 200 && Steps(d, 80)) {
            SetDelay(bd, STRM_NET_DROP_25, "1 b");
        } else if (d[0] > base + 150 && Steps(d, 50)) {
            SetDelay(bd, STRM_NET_DROP_20, "1 c");
        } else {
            SetDelay(bd, STRM_NET_DROP_15, "1 d");
        }
        return;
    }
    // While TimerCount is 3 or less, just a clear climb at a high rate may ask for a drop, and
    // then for the smallest one. LostStatus is the one of the previous period, as loss is graded
    // after delay in the cycle.
    if (bd->DelayStatus == STRM_NET_GOOD && bd->LostStatus != STRM_NET_DROP_CEILING && b > 768000) {
        if (d[0] > base + 250 && Steps(d, 60)) {
            SetDelay(bd, STRM_NET_DROP_15, "1 e");
        } else {
            SetDelay(bd, STRM_NET_GOOD, "1 f");
        }
        return;
    }
    SetDelay(bd, STRM_NET_GOOD, "1 g");
}

// jl is the jitter limit, jd the least step between samples and dd the least rise over several
// samples, all in the unit of the delays. The rules run from a joint climb of delay and jitter to
// a climb that needs very large jitter to count.
bool RTP_CheckIfStgDropByJitter(const StrmStrgyBdDetect *bd, i32 jl, i32 jd, i32 dd)
{
    const i32 *d = bd->Delay;
    const i32 *j = bd->Jitter;
    i32 cj = bd->CurJ;
    i32 fj = bd->FixedJitter;
    i32 fd = bd->FixedDelay;
    u32 b = bd->udwCurBandWidth;
    // The cap of 500 keeps a large limit from blocking the check: with jl = 1000, a CurJ of 501
    // already goes on.
    if (b <= 128000 || bd->TimerCount < 4 || cj <= std::min(jl, 500)) {
        return false;
    }
    if (d[0] > d[1] + jd && d[1] > d[2] + jd && j[0] > j[1] + jd && j[1] > j[2] + jd && b > 256000) {
        if ((d[0] > fj + fd + 30 && cj > fj + jl + 20) || cj > jl / 2 + 3000) {
            return true;  // stg 1
        }
    }
    // The rules below need two rises in a row, so anything flat or falling ends here.
    if (d[0] <= d[1] || d[1] <= d[2]) {
        return false;
    }
    // Four rising samples need no step of jd. They are turned down just when jitter, delay and
    // total rise are all small.
    if (d[3] < d[2] && d[3] > d[4] && d[0] > d[4] + dd) {
        if (!(cj <= fj + jl / 4 && d[0] <= fj + fd && d[0] <= d[4] + 100)) {
            return true;  // stg 2
        }
    }
    // From here on both of the newest steps must exceed jd as well.
    if (d[0] <= d[1] + jd || d[1] <= d[2] + jd) {
        return false;
    }
    if (d[3] + jd < d[2] && d[0] > d[3] + dd) {
        if (cj > fj + jl / 2 + 20 || d[0] > fj + fd + 30 || d[0] > d[3] + 120) {
            return true;  // stg 3
        }
    }
    if (d[0] <= d[2] + dd) {
        return false;
    }
    // Above 512000 bit/s the jitter has to exceed jl by more than 1000, at lower rates by more
    // than 2000.
    if (cj <= jl + 1000 || (cj <= jl + 2000 && b <= 512000)) {
        return false;
    }
    return true;  // stg 4
}

// Derives the three limits from FixedJitter and the current rate. With FixedJitter 300 at 1536000
// bit/s and no aux channel, j is 300 * 768000 / 1536000 = 150, which gives jl = 150, jd = 6 and dd
// = 20.
bool RTP_IsStgDelayRising(const StrmStrgyBdDetect *bd)
{
    u32 b = bd->udwCurBandWidth;
    i64 j = std::min(bd->FixedJitter, 2000);
    if (b > 768000) {
        j = j * 768000 / (i64)b;
    }
    // An aux channel that is being received widens the limit by a quarter.
    const StrmStrgyMediaBand *aux = bd->apstVideoSess[STRM_BD_MEDIA_AUX];
    if (aux != nullptr && aux->channel != nullptr) {
        j = j * 5 / 4;
    }
    // The floor of jl grows as the rate falls: 40, then 80, 100, 150 and finally 200 below 256000
    // bit/s. The tests build on each other, so the highest floor that applies wins.
    i32 jl = std::max((i32)j, 40);
    if (b < 1152000) {
        jl = std::max(jl, 80);
    }
    if (b < 768000) {
        jl = std::max(jl, 100);
    }
    if (b < 384000) {
        jl = std::max(jl, 150);
    }
    if (b < 256000) {
        jl = std::max(jl, 200);
    }
    i32 jd = std::max(jl / 25, 5);
    i32 dd = std::min(std::max(jl / 10, 20), 200);
    return RTP_CheckIfStgDropByJitter(bd, jl, jd, dd);
}

// Outside STG mode two rising steps are enough. A higher rate accepts smaller steps and a smaller
// excess over base: 15 and 100, then 12 and 70, then 10 and 50.
bool RTP_IsExtDelayRising(const StrmStrgyBdDetect *bd)
{
    if (StrmStrgyStgMode()) {
        return RTP_IsStgDelayRising(bd);
    }
    const i32 *d = bd->Delay;
    i32 base = bd->FixedDelay + bd->FixedJitter;
    u32 b = bd->udwCurBandWidth;
    return (d[0] > d[1] + 15 && d[1] > d[2] + 15 && d[0] > base + 100 && b > 128000) ||
           (d[0] > base + 70 && d[0] > d[1] + 12 && d[1] > d[2] + 12 && b > 512000) ||
           (d[0] > base + 50 && d[0] > d[1] + 10 && d[1] > d[2] + 10 && b > 1024000);
}

// Grades one finished window. A status goes back to good only once DelayUsed shows that it was
// consumed, so a drop that has not been applied yet survives. Each path leaves DelayUsed at 0,
// which lets the caller act on the status.
void RTP_UPdateDelayStatusByRecentDaley(StrmStrgyBdDetect *bd)
{
    const i32 *d = bd->Delay;
    i32 base = bd->FixedDelay + bd->FixedJitter;
    if (!RTP_IsExtDelayRising(bd)) {
        if (bd->DelayUsed != 0) {
            SetDelay(bd, STRM_NET_GOOD, "good");
        }
        bd->DelayUsed = 0;
        return;
    }
    bool toCeiling = d[0] > base + 400 && d[0] > d[1] + 180 && d[1] > d[2] + 180;
    // Early in the count, a jump to the ceiling is held back after an earlier ceiling status, and
    // also when no drop was pending.
    bool held = bd->TimerCount < 4 && (bd->DelayStatus == STRM_NET_DROP_CEILING || bd->DelayStatus < STRM_NET_DROP_MIN);
    if (toCeiling && !held) {
        SetDelay(bd, STRM_NET_DROP_CEILING, "Drop to ceiling");
        bd->DelayUsed = 0;
        return;
    }
    if (!toCeiling && bd->TimerCount > 3) {
        if (d[0] > base + 200 && d[0] > d[1] + 100 && d[1] > d[2] + 100) {
            SetDelay(bd, STRM_NET_DROP_25, "1 b");
        } else if (d[0] > base + 120 && d[0] > d[1] + 50 && d[1] > d[2] + 50) {
            // The larger status is kept, so a pending 25 is not weakened to 20 by a milder window.
            SetDelay(bd, std::max(bd->DelayStatus, STRM_NET_DROP_20), "1 c");
        } else {
            SetDelay(bd, std::max(bd->DelayStatus, STRM_NET_DROP_15), "1 d");
        }
        bd->DelayUsed = 0;
        return;
    }
    if (bd->DelayUsed != 0) {
        SetDelay(bd, STRM_NET_GOOD, "1 g");
    }
    bd->DelayUsed = 0;
}

// Runs at the end of each window and may drop the bandwidth without waiting for the one-second
// cycle. Needs CurD and CurJ of that window, which it clears before it returns.
void RTP_AnalyzeVideoRecvDelayInfo(StrmStrgyBdDetect *bd)
{
    ShiftIn(bd->Delay, bd->CurD);
    ShiftIn(bd->Jitter, bd->CurJ);
    if (bd->useDelay != 0) {
        StrmTrace(kTraceInfo, "[%-5d][%s]Call[%d] Delay[%d %d %d] Jitter[%d %d %d]\r\n", __LINE__, __func__,
                  (int)bd->ulUserId, bd->Delay[0], bd->Delay[1], bd->Delay[2], bd->Jitter[0], bd->Jitter[1],
                  bd->Jitter[2]);
        bd->bIsNetDelayUpdate = 0;
        RTP_UPdateDelayStatusByRecentDaley(bd);
        if (bd->DelayStatus >= STRM_NET_DROP_MIN && bd->DelayUsed != 1) {
            // NetStatus is set before the drop rules are called, as the one-second cycle does too.
            bd->NetStatus = bd->DelayStatus;
            StrmTrace(kTraceInfo, "[%-5d][%s]Call[%d] delay drop, NetStatus[%u]\r\n", __LINE__, __func__,
                      (int)bd->ulUserId, bd->NetStatus);
            RTP_AjustBandWidthNetBad(bd);
            bd->netType = STRM_NET_TYPE_DELAY;
            // Marks the status as spent, so that RTP_EstimateNetStatus does not apply the same
            // delay a second time in the next cycle.
            bd->DelayUsed = 1;
        }
    } else {
        bd->DelayStatus = STRM_NET_GOOD;
    }
    // Running mean in which the new window weighs one fifth: 100 and a CurD of 150 give (150 +
    // 400) / 5 = 110. It moves after the grading, so a window is measured against the delay before
    // it.
    bd->FixedDelay = (bd->CurD + 4 * bd->FixedDelay) / 5;
    bd->CurD = 0;
    bd->CurJ = 0;
}

// The window limit in ms.
i32 WindowLimit(const StrmStrgyBdDetect *bd)
{
    // Low rates get longer windows in STG mode, since fewer packets arrive in the same time. Above
    // 1024000 bit/s the limit is capped: a FixedJitter of 900 gives 1800, which becomes 1500.
    u32 b = bd->udwCurBandWidth;
    if (!StrmStrgyStgMode()) {
        return std::max(bd->FixedJitter, kMinWindowMs);
    }
    i32 w = std::max(2 * bd->FixedJitter, kMinWindowMs);
    if (b < 512000) {
        w = std::max(w, 1000);
    }
    if (b < 256000) {
        w = std::max(w, 1500);
    }
    if (b > 1024000) {
        w = std::min(w, 1500);
    }
    return w;
}

// Adds each packet's delay variation to the running value R and collects R into a window. The
// packet that finds the window full or too old closes it, and the next packet opens a new one.
// Returns FixedJitter, which changes only when a window closes.
i32 RTP_UpdateVideoDelayAndJitter(StrmStrgyBdDetect *bd, i32 pd, u32 t)
{
    if (bd->Count == 0) {
        bd->winStartMs = t;
        bd->winEndMs = t;
    }
    // The unsigned cast turns a negative R into a huge number, so one test covers both ends of the
    // range. An R of 40 with pd = -6 becomes 34, while an R of -5 or 10001 is dropped and restarts
    // at pd.
    bd->R = (u32)bd->R <= 10000u ? pd + bd->R : pd;
    bd->Count += 1;
    bd->winSum += bd->R;
    i32 r = bd->R;
    i32 w = WindowLimit(bd);
    // The first packet fills all the extremes with its own R, so that top and bottom never hold
    // values left from the window before.
    if (bd->winPackets == 0) {
        bd->winPackets = 1;
        bd->MaxJ = r;
        bd->MinJ = r;
        std::fill(std::begin(bd->top), std::end(bd->top), r);
        std::fill(std::begin(bd->bottom), std::end(bd->bottom), r);
        return bd->FixedJitter;
    }
    i32 wl = std::min(w, STRM_BD_WINDOW_MAX_MS);
    // The signed view of the difference stays right when the millisecond clock wraps, and gives a
    // small negative number for a packet slightly out of order.
    i32 d = (i32)(t - bd->winEndMs);
    if (bd->winPackets < STRM_BD_WINDOW_MAX_PACKETS && d >= -wl && d <= wl) {
        bd->MaxJ = std::max(bd->MaxJ, r);
        bd->MinJ = std::min(bd->MinJ, r);
        // The last entry of top is its smallest, so a value that does not beat it cannot belong
        // there. Sorting restores the descending order that this test relies on.
        if (r > bd->top[STRM_BD_EXTREME_NUM - 1]) {
            bd->top[STRM_BD_EXTREME_NUM - 1] = r;
            std::sort(std::begin(bd->top), std::end(bd->top), std::greater<i32>());
        }
        if (r < bd->bottom[STRM_BD_EXTREME_NUM - 1]) {
            bd->bottom[STRM_BD_EXTREME_NUM - 1] = r;
            std::sort(std::begin(bd->bottom), std::end(bd->bottom));
        }
        bd->winPackets += 1;
        return bd->FixedJitter;
    }
    // Uses the innermost extremes instead of MaxJ and MinJ, so a few spikes after the first packet
    // do not widen the jitter. With top 90, 70, 60, 40 and bottom 5, 8, 10, 12 the result is 40 -
    // 12 = 28.
    bd->CurJ = std::max(bd->top[STRM_BD_EXTREME_NUM - 1] - bd->bottom[STRM_BD_EXTREME_NUM - 1], kMinCurJ);
    bd->winEndMs = t;
    // Outside STG mode the R of the closing packet stands for the window. The divisor is at least
    // 1, because a count of 0 has returned above.
    bd->CurD = StrmStrgyStgMode() ? bd->winSum / (i32)bd->winPackets : r;
    // The average rises slowly and falls faster. From 100, a CurJ of 200 gives 120, and a CurJ of
    // 50 gives 80.
    if (bd->CurJ > bd->AveJ) {
        bd->AveJ = (800 * bd->AveJ + 200 * bd->CurJ) / 1000;
    } else {
        bd->AveJ = (600 * bd->AveJ + 400 * bd->CurJ) / 1000;
    }
    // Has to come before RTP_AnalyzeVideoRecvDelayInfo, which sets CurJ back to 0.
    RTP_SetVideoJitterBufferLengthNoSem(bd, bd->CurJ, false);
    StrmTrace(kTraceInfo, "[%-5d][%s]Call[%d] window %u packets %u..%u ms CurD[%d] CurJ[%d] AveJ[%d]\r\n", __LINE__,
              __func__, (int)bd->ulUserId, bd->winPackets, bd->winStartMs, t, bd->CurD, bd->CurJ, bd->AveJ);
    bd->winStartMs = t;
    RTP_AnalyzeVideoRecvDelayInfo(bd);
    bd->winPackets = 0;
    bd->winSum = 0;
    // Updated last, so the window was graded against the jitter known before it.
    bd->FixedJitter = bd->AveJ;
    return bd->FixedJitter;
}

}  // namespace

// Entry for the client's audio delay report. Takes the user lock that the detection record depends
// on, and fails when the user is unknown or cannot be locked. A user without a record still gets
// MP_RESULT_OK.
u32 StrmStrgyExternalDelayAndJitter(u32 strmNo, i32 totalDelay, u32 secondDelay, u32 netJitter, u32 curJitter)
{
    u32 userId = StreamGetUserIdFromStrmNo(strmNo);
    StrmUser *user = StrmCheckUserById(userId);
    if (user == nullptr || !StrmLockUser(user)) {
        StrmTrace(kTraceInfo, "[%-5d][%s]Not found userid %u\r\n", __LINE__, __func__, userId);
        return MP_RESULT_FAIL;
    }
    StrmSession *audio = &user->sessions[MP_SESSION_AUDIO];
    // The net jitter goes to the RTP session of the audio receive channel with this stream number,
    // whether or not detection is on.
    for (StrmChannel *c = StrmGetChannel(audio, MP_DIR_RECV); c != nullptr;
         c = StrmChannelIterator(audio, MP_DIR_RECV, c)) {
        if (c->rtp != 0 && c->strmNo == strmNo) {
            (void)RtpUpdateNwJitter((u32)c->rtp, netJitter);
        }
    }
    if (user->bandDetect != nullptr) {
        (void)StrmStrgySetExternalDelayAndJitter(user->bandDetect, totalDelay, (i32)secondDelay, (i32)netJitter,
                                                 (i32)curJitter);
    }
    StrmUnlockUser(user);
    return MP_RESULT_OK;
}

u32 StrmStrgySetExternalDelayAndJitter(StrmStrgyBdDetect *bd, i32 total, i32 fixedDelay, i32 fixedJitter, i32 curJitter)
{
    if (bd == nullptr) {
        return MP_RESULT_FAIL;
    }
    const StrmStrgyMediaBand *mainBand = bd->apstVideoSess[STRM_BD_MEDIA_MAIN];
    // With the send-time extension the video windows fill Delay, FixedDelay and FixedJitter. An
    // audio report would mix a second source into them, so it is ignored and still counts as a
    // success.
    if (mainBand != nullptr && mainBand->useExtDelay != 0) {
        return MP_RESULT_OK;
    }
    // Widened to 64 bits so that adding the span cannot overflow.
    i64 t = total;
    i64 c = curJitter;
    // With a jitter of 2000, a total above 12000 or below -12000 is abnormal. The flag shows up in
    // the trace and the report; the values are stored either way.
    if (t > c + kAbnormalSpan || t + c + kAbnormalSpan < 0) {
        bd->bIsNetDelayAbnormal = 1;
        StrmTrace(kTraceInfo, "[%-5d][%s]AudTotalDelay=%d AudCurJitter=%d, data abnormal!\r\n", __LINE__, __func__,
                  total, curJitter);
    } else {
        bd->bIsNetDelayAbnormal = 0;
    }
    ShiftIn(bd->Delay, total);
    bd->FixedDelay = fixedDelay;
    bd->FixedJitter = fixedJitter;
    bd->AudCurJitter = curJitter;
    bd->AudTotalDelay = total;
    bd->maxAudTotalDelay = std::max(bd->maxAudTotalDelay, total);
    bd->bIsNetDelayUpdate = 1;
    RTP_SetVideoJitterBufferLengthNoSem(bd, curJitter, true);
    return MP_RESULT_OK;
}

// Grades only when a report came in since the last cycle. Without a new one the status is good, so
// an old drop is not repeated from stale delays.
void RTP_EstimateNetAccordingToDelay(StrmStrgyBdDetect *bd)
{
    if (bd->bIsNetDelayAbnormal != 0) {
        StrmTrace(kTraceInfo, "[%-5d][%s]Receive net delay is abnormal bIsRecvNetDelayAbnormal[%d]!\r\n", __LINE__,
                  __func__, bd->bIsNetDelayAbnormal);
    }
    if (bd->bIsNetDelayUpdate != 0) {
        StrmTrace(kTraceInfo, "[%-5d][%s]Call[%d] Delay[%d %d %d %d %d] fixed[%d] jitter[%d]\r\n", __LINE__, __func__,
                  (int)bd->ulUserId, bd->Delay[0], bd->Delay[1], bd->Delay[2], bd->Delay[3], bd->Delay[4],
                  bd->FixedDelay, bd->FixedJitter);
        bd->bIsNetDelayUpdate = 0;
        RTP_UpdateDelayStatusByRecentDelays(bd);
    } else {
        bd->DelayStatus = STRM_NET_GOOD;
    }
    bd->DelayUsed = 0;
}

// Takes the delay variation of one main video packet. Without the extension nothing is updated and
// the present FixedJitter is returned; a null record gives 0.
i32 StrmStrgyBdDetectDelayUpdate(StrmStrgyBdDetect *bd, i32 delay, u32 nowMs)
{
    if (bd == nullptr) {
        return 0;
    }
    const StrmStrgyMediaBand *mainBand = bd->apstVideoSess[STRM_BD_MEDIA_MAIN];
    if (mainBand == nullptr || mainBand->useExtDelay == 0) {
        return bd->FixedJitter;
    }
    return RTP_UpdateVideoDelayAndJitter(bd, delay, nowMs);
}

// Turns a jitter in ms into the video jitter buffer length: growth takes effect at once, shrinking
// goes in small steps. The result goes to a global and from there to the main and aux sessions of
// this user.
void RTP_SetVideoJitterBufferLengthNoSem(StrmStrgyBdDetect *bd, i32 jitter, bool audioMarker)
{
    bool stg = StrmStrgyStgMode();
    i64 want = (i64)jitter + 20;
    // A jitter of 100 gives 120 ms. Small and negative jitters end at the 60 ms floor, tested
    // before the cast to unsigned.
    u32 target = want > (i64)kJbMinMs ? (u32)std::min<i64>(want, 0xFFFFFFFF) : kJbMinMs;
    u32 limit = stg && !audioMarker ? kJbLimitStgMs : kJbLimitMs;
    if (target > limit) {
        StrmTrace(kTraceInfo, "[%-5d][%s]JitterBufferLen(%dms) is too big, change to %d!\r\n", __LINE__, __func__,
                  (int)target, (int)limit);
        target = limit;
    }
    u32 last = bd->jbLastUnits;
    u32 units = target / 10;
    // In STG mode a length that comes from audio is tripled after the limit, so it can reach 9000
    // ms as well.
    bool triple = stg && audioMarker;
    if (last > units) {
        // Shrink by 8 % of the difference per report.
        u32 d = (last - units) * 80;
        // From 50 units to 20, d is 2400 and the new length 500 - 24 = 476 ms, kept as 47 units. A
        // difference of one unit gives d = 80, which would round to no change, so the target is
        // taken directly.
        u32 len = d > 99 ? last * 10 - d / 100 : units * 10;
        g_ulVideoJitterBufferLen = triple ? 3 * len : len;
        bd->jbLastUnits = len / 10;
    } else {
        if (triple) {
            target *= 3;
        }
        // Kept without the tripling, so that the next comparison uses the same scale.
        bd->jbLastUnits = units;
        bd->jbLargest = std::max(bd->jbLargest, target);
        g_ulVideoJitterBufferLen = target;
        if (target >= kJbBigMs) {
            bd->jbBigCount += 1;
            if (bd->jbBigCount % kJbTraceEvery == 1) {
                StrmTrace(kTraceInfo, "[%-5d][%s]%d %d %d %d\r\n", __LINE__, __func__, (int)bd->ulUserId, (int)target,
                          (int)bd->jbLargest, (int)bd->jbBigCount);
            }
        }
    }
    // Starts at 1 because entry 0 is never set.
    for (u32 media = STRM_BD_MEDIA_MAIN; media <= STRM_BD_MEDIA_AUX; ++media) {
        const StrmStrgyMediaBand *band = bd->apstVideoSess[media];
        if (band != nullptr && band->session != nullptr) {
            // The session also gets room for recovering lost packets: the recovery wait plus two
            // round trips.
            StrmSessionAdjustRecvJb(band->session,
                                    g_ulVideoJitterBufferLen + (u32)g_iDelayWaitForRecover + 2 * band->avgRtt);
        }
    }
}
