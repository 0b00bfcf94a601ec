/*
 * The jitter buffer's algorithm: for every stored packet, its relative
 * network delay, the smoothed network delay and jitter, the estimate of
 * the total delay the stream needs (lEstTotalDelay), and the decision to
 * compress play-out (usAJBMode 2), which the play-out processing carries
 * out. Delays are in ms.
 */
#include <string.h>

#include "jb_internal.h"

namespace {

// The coefficients are the weight of the newest value in thousandths; kJitterWindow counts packets
// and the other constants are ms.
constexpr double kStartJitter = 40.0;
constexpr i16 kStartJitterCoef = 300;
constexpr i16 kSteadyJitterCoef = 150;
constexpr u32 kJitterWindow = 40;
constexpr i32 kStartupStreamMs = 300;
constexpr i32 kEstMargin = 40;
constexpr i32 kCapMargin = 60;
constexpr i32 kCompressMargin = 20;

i32 Ms(const JbAlgm *a, i32 samples)
{
    return JVQ_JB_Conf_SampleConvToTime(a->pstConf, samples);
}

i32 Min(i32 a, i32 b)
{
    return a < b ? a : b;
}

// The compress decision on the current total delay and buffering delay.
void Decide(JbAlgm *a, i32 current, i32 buffering, u8 outOfOrder, u16 *ajbMode)
{
    const i32 est = a->lEstTotalDelay;
    if (est > current) {
        a->usSteadyCount = 0;
        *ajbMode = JB_AJB_MODE_NONE;
        return;
    }
    i32 margin = kCompressMargin;
    if (outOfOrder != 0) {
        // After reordering the surplus must also cover the average jitter: with fAveJitter at 40
        // the margin grows from 20 to 60 ms.
        margin += static_cast<i32>(a->fAveJitter);
    }
    if (static_cast<i64>(current) - est <= margin || buffering <= static_cast<i32>(a->ulCompressThreshold)) {
        *ajbMode = JB_AJB_MODE_NONE;
        a->usSteadyCount = 0;
        return;
    }
    // JVQ_JB_Algm_IncAdjSteadyCount advances this count, not this method. With an average jitter
    // of 40 ms the limit is 40 / 10 + 50 = 54, so the count must reach 55.
    if (a->usSteadyCount > static_cast<i32>(a->fAveJitter) / 10 + 50) {
        u16 budget = 15;
        // The budget follows the smallest buffering delay seen since the last decision: the less
        // there was to spare, the smaller the budget. A minimum of 80 gives 10, 120 gives 12 and
        // 200 gives 15.
        if (a->lMinBufDelay <= 80) {
            budget = 10;
        } else if (a->lMinBufDelay <= 150) {
            budget = 12;
        }
        JVQ_JB_Conf_WrInitCompressRate(a->pstConf, budget);
        // Starts a fresh minimum, so the next budget does not depend on buffering from before this
        // compression.
        a->lMinBufDelay = JB_I32_MAX;
        *ajbMode = JB_AJB_MODE_COMPRESS;
        a->usSteadyCount = 0;
        return;
    }
    a->lMinBufDelay = Min(a->lMinBufDelay, buffering);
    // A compression already running is left on while the count builds up again; in this method the
    // two early returns above are what end it.
    if (*ajbMode != JB_AJB_MODE_COMPRESS) {
        *ajbMode = JB_AJB_MODE_NONE;
    }
}

// Limits the estimate to net plus the smaller of jitter + 60 and 3 * jitter, which meet at a
// jitter of 30. With net 100, a jitter of 20 allows 160 and a jitter of 40 allows 200.
void JitterCap(i32 *est, i32 net, i32 jitter)
{
    if (*est > net + jitter + kCapMargin || *est > net + 3 * jitter) {
        *est = net + (jitter + kCapMargin < 3 * jitter ? jitter + kCapMargin : 3 * jitter);
    }
}

}  // namespace

// The memory must hold both records, because the estimator is placed right behind this one.
// Nothing is allocated, and the block stays the caller's.
i32 JVQ_JB_Algm_Create(JbAlgm **out, void *memory)
{
    if (memory == nullptr) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return JVQ_JB_ERR_FAIL;
    }
    JbAlgm *a = static_cast<JbAlgm *>(memory);
    memset(a, 0, sizeof(*a));
    // Rounds the record size up to a multiple of 8 so that the estimator starts aligned if the
    // block does; a size of 61 would give 64.
    u8 *behind = static_cast<u8 *>(memory) + ((sizeof(JbAlgm) + 7u) & ~7u);
    if (JVQ_JB_DelayEstimate_Create(&a->pstEst, behind) != JVQ_JB_OK) {
        return JVQ_JB_ERR_FAIL;
    }
    if (out != nullptr) {
        *out = a;
    }
    return JVQ_JB_OK;
}

void JVQ_JB_Algm_Init(JbAlgm *a, JbConf *conf, u32 plcType)
{
    if (a == nullptr) {
        return;
    }
    // The site, the compression settings and the estimator pointer outlive a new start, so they
    // are saved around the memset. JVQ_JB_Algm_Create must have run before, since the estimator is
    // used below without a check.
    const u32 site = a->ulSiteId;
    const u32 threshold = a->ulCompressThreshold;
    const u32 type = a->ulParamType;
    JbDelayEst *est = a->pstEst;
    memset(a, 0, sizeof(*a));
    a->pstEst = est;
    a->ulSiteId = site;
    a->ulCompressThreshold = threshold;
    a->ulParamType = type;
    a->pstConf = conf;
    // This marker makes the next JVQ_JB_Algm_Update treat its packet as the reference for all
    // later delays.
    a->fAveNetDelay = JB_NO_NET_DELAY;
    a->fAveJitter = kStartJitter;
    a->lEstTotalDelay = JB_EST_UNSET;
    a->lBlockBase = JB_I32_MAX;
    a->lEstBeforeBlock = JB_I32_MAX;
    a->lEstTotalDelayPeriod = -1;
    a->sAveJitterCoef = kStartJitterCoef;
    a->lMinBufDelay = JB_I32_MAX;
    // Holds back the compress decision until the start-up stretch of the stream has passed.
    a->ulDecision = 1;
    a->lCurrentJitter = static_cast<i32>(kStartJitter);
    est->ulSiteId = site;
    JVQ_JB_DelayEstimate_Init(est);
    // The AI concealment type takes the decoder type's coefficients: with
    // none the smoothed network delay would never move.
    JVQ_JB_Algm_SetAveDelayCoef(a, plcType == JVQ_JB_PLC_AI ? JVQ_JB_PLC_DECODER : plcType);
}

// Sets the two smoothing weights for fAveNetDelay in thousandths. A kind other than 0 or 1 leaves
// them as they are, which after the memset in JVQ_JB_Algm_Init means zero.
void JVQ_JB_Algm_SetAveDelayCoef(JbAlgm *a, u32 kind)
{
    if (a == nullptr) {
        return;
    }
    if (kind == 1) {
        a->sSlowCoef = 5;
        a->sFastCoef = 10;
    } else if (kind == 0) {
        a->sSlowCoef = 2;
        a->sFastCoef = 20;
    }
}

// Picks the weight for the next jitter average, so it must run after lCurrentJitter is set and
// before fAveJitter changes. Repeated jumps raise the weight. From an average of 40 at weight 150,
// windows of 250 move it to 71.5 and then 98.3; the third window is still more than 100 above it,
// and the weight becomes 300.
void JVQ_JB_Algm_SetAveJittCoef(JbAlgm *a)
{
    if (a == nullptr) {
        return;
    }
    const double jitter = a->lCurrentJitter;
    if (jitter > a->fAveJitter + 200.0) {
        a->iJitterFastCount++;
        a->iJitterRapidCount++;
        if (a->iJitterFastCount > 3) {
            a->sAveJitterCoef = 500;
        } else if (a->iJitterRapidCount >= 3) {
            a->sAveJitterCoef = 300;
        }
    } else if (jitter > a->fAveJitter + 100.0) {
        // A moderate jump breaks the run of large ones but still counts towards the run of three.
        a->iJitterFastCount = 0;
        a->iJitterRapidCount++;
        if (a->iJitterRapidCount >= 3) {
            a->sAveJitterCoef = 300;
        }
    } else {
        a->sAveJitterCoef = kSteadyJitterCoef;
        a->iJitterFastCount = 0;
        a->iJitterRapidCount = 0;
    }
}

void JVQ_JB_Algm_IncAdjSteadyCount(JbAlgm *a)
{
    if (a != nullptr && a->usSteadyCount < 65535) {
        a->usSteadyCount++;
    }
}

// Turns one packet's arrival time and timestamp into the three delays and, past start-up in
// adaptive mode, the play-out mode. It reads the sequence number from usLastSn and does not set
// it.
i32 JVQ_JB_Algm_Update(JbAlgm *a, u32 arrival, u32 ts, u16 queued, u32 mode, u8 outOfOrder, u16 *ajbMode,
                       u32 *netDelay, u32 *estTotal, u32 *curTotal)
{
    if (a == nullptr || ajbMode == nullptr || netDelay == nullptr || estTotal == nullptr || curTotal == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    JbConf *conf = a->pstConf;
    const i32 rate = JVQ_JB_Conf_GetFrequency(conf);
    // The first packet has nothing to be compared with: it becomes the reference, its estimate is
    // 0 and ajbMode is left untouched.
    if (a->fAveNetDelay == JB_NO_NET_DELAY) {
        a->fAveNetDelay = 0;
        a->ulLastTs = ts;
        a->ulFirstTs = ts;
        a->ulLastArrival = arrival;
        a->lEstTotalDelay = 0;
        *netDelay = static_cast<u32>(a->lLastNetDelay);
        *curTotal = static_cast<u32>(a->lLastNetDelay);
        *estTotal = 0;
        (void)JVQ_JB_DelayEstimate_Update(a->pstEst, 0, a->usLastSn, ts, rate);
        return JVQ_JB_OK;
    }
    const i32 tsStep = Ms(a, SystemTimeDif(ts, a->ulLastTs));
    const i32 iat = SystemTimeDif(arrival, a->ulLastArrival);
    // The delay is relative and grows by the extra time a packet took. At 8000 Hz a timestamp step
    // of 160 is 20 ms; arriving 35 ms after the last packet adds 15 ms.
    const i32 net = a->lLastNetDelay + iat - tsStep;
    if (g_mAjbLogFlag != 0) {
        AJB_LOG_TRACE(1, JB_LOG_STAT,
                      "JVQ_JB_Algm_Update: 001 site[%d] CurrentTs[%u] LastPacketTs[%u] ReceiveTime[%u] "
                      "LastArriveTime[%u] CurrentNetDelay[%d] LastPacketNetDelay[%d]\r\n",
                      static_cast<int>(a->ulSiteId), ts, a->ulLastTs, arrival, a->ulLastArrival, static_cast<int>(net),
                      static_cast<int>(a->lLastNetDelay));
    }
    a->ulLastTs = ts;
    a->ulLastArrival = arrival;
    // Must come before the estimator's update, which reads this gap for its histogram.
    JVQ_JB_DelayEstimate_SetIATCountMS(a->pstEst, static_cast<u32>(iat));
    (void)JVQ_JB_DelayEstimate_Update(a->pstEst, net, a->usLastSn, ts, rate);

    i32 ahead = SystemTimeDif(ts, JVQ_JB_Conf_RdNewlyUsedTs(conf)) - static_cast<i32>(JVQ_JB_Conf_RdPackTimeLen(conf));
    // A packet at or behind the play-out position adds no buffering, so a negative distance must
    // not eat into the queued samples.
    if (ahead < 0) {
        ahead = 0;
    }
    // At 8000 Hz, 640 samples ahead plus 160 queued make 100 ms.
    const i32 buffering = Ms(a, ahead + queued);
    a->uiCurrentBuffingDelay = static_cast<u32>(buffering);

    // The average follows faster while the buffer holds over 40 ms more than the average jitter.
    // For a net delay of 100 and an average of 50, weight 20 gives 51 and weight 2 gives 50.1.
    const i16 coef = buffering > a->fAveJitter + 40.0 ? a->sFastCoef : a->sSlowCoef;
    a->fAveNetDelay = (coef * static_cast<double>(net) + (1000 - coef) * a->fAveNetDelay) / 1000.0;
    a->lLastNetDelay = net;
    i32 current = buffering + net;

    bool windowClosed = false;
    if (a->ulWinCount == 0) {
        a->lWinMax = net;
        a->lWinMin = net;
        a->ulWinCount = 1;
    } else if (a->ulWinCount < kJitterWindow) {
        a->lWinMax = net > a->lWinMax ? net : a->lWinMax;
        a->lWinMin = net < a->lWinMin ? net : a->lWinMin;
        a->ulWinCount++;
    } else {
        // The 41st packet closes the window: its own delay is not part of the range, and the
        // packet after it opens the next one.
        windowClosed = true;
        a->ulWinCount = 0;
        a->lCurrentJitter = a->lWinMax - a->lWinMin;
        JVQ_JB_Algm_SetAveJittCoef(a);
        a->fAveJitter = (a->sAveJitterCoef * static_cast<double>(a->lCurrentJitter) +
                         (1000 - a->sAveJitterCoef) * a->fAveJitter) /
                        1000.0;
        if (a->lCurrentJitter > 30) {
            AJB_LOG_TRACE(1, JB_LOG_ERR,
                          "JVQ_JB_Algm_Update lCurrentJitter:[%d], fAveJitter:[%0.1f] sAveJitterCoef:[%d] "
                          "iJitterFastCount:[%d] iJitterRapidCount:[%d]",
                          static_cast<int>(a->lCurrentJitter), a->fAveJitter, a->sAveJitterCoef,
                          static_cast<int>(a->iJitterFastCount), static_cast<int>(a->iJitterRapidCount));
        }
        // Still the estimate from before this packet, as the rules below have not run yet.
        a->lEstTotalDelayPeriod = a->lEstTotalDelay;
    }

    // The estimator leaves maxPeak alone when it finds no peak, so the zeros matter.
    i32 peak = 0;
    i32 maxPeak = 0;
    i32 jitter = 0;
    (void)JVQ_JB_DelayEstimate_GetJitter(a->pstEst, &peak, nullptr, &jitter, &maxPeak);

    enum { kTotal, kCap, kPeak } rule = kTotal;
    i32 est = a->lEstTotalDelay;
    // A delay that reaches the estimate lifts it at once and marks a block. The earlier estimate
    // is kept so that the burst after the block can be recognised.
    if (est <= net) {
        a->lBlockBase = net;
        a->lEstBeforeBlock = est;
        est = net;
        a->ulBlockFlag = 1;
        u16 queuedLimit = static_cast<u16>(rate / 1000 * 20);
        if (buffering > 20 && a->lPktNum < 2 && queued < queuedLimit) {
            AJB_LOG_TRACE(1, JB_LOG_INFO, "Tip: JVQ_JB_Algorithm block start");
            // With little left to play, the buffering is left out. The total then equals the
            // estimate, and Decide sees no surplus to compress.
            current = net;
        }
    } else {
        const i32 level = static_cast<i32>(a->fAveNetDelay + a->fAveJitter);
        const bool high = est > level;
        const i32 packMs = Ms(a, static_cast<i32>(JVQ_JB_Conf_RdPackTimeLen(conf)));
        bool asB = true;
        // Packets arriving with no time between them after a block are the held-up ones. With no
        // peak known, the estimate falls by a packet length for each: from 200 to 180 for a 20-ms
        // step and no gap. The flag stays set, so the next packet of the burst does the same.
        if (iat <= 0 && a->ulBlockFlag == 1 && high &&
            static_cast<i64>(est) - a->lEstBeforeBlock > static_cast<i64>(packMs) + 10 &&
            a->lEstBeforeBlock != JB_I32_MAX) {
            if (peak == 0) {
                est -= tsStep - iat;
                rule = kCap;
                asB = false;
            } else {
                a->ulBlockFlag = 0;
            }
        }
        if (asB) {
            a->ulBlockFlag = 0;
            if (!(high && net < level)) {
                rule = kTotal;
            } else if (peak != 0) {
                rule = kPeak;
            } else {
                // Outside a burst the estimate sinks by 1 ms per packet and stops at the level of
                // average delay plus average jitter.
                est = est - 1 > level ? est - 1 : level;
                rule = kCap;
            }
        }
    }
    // kCap is chosen only without a peak, so a found peak leads to the peak rule in every case,
    // also for the packet that marks a block.
    if (rule == kTotal && peak != 0) {
        rule = kPeak;
    }
    if (rule == kPeak) {
        // A known peak holds the estimate up. It comes down to the largest peak delay at the
        // lowest, and only if that still exceeds the present delay plus jitter.
        if (a->ulBlockFlag == 0 && peak == 1 && est > maxPeak && maxPeak > net + jitter) {
            est = maxPeak;
        }
    } else {
        // Both limits apply. With net 100, buffering 30 and an estimate of 250, the first gives
        // 170; a jitter of 20 then gives 160.
        est = Min(est, current + kEstMargin);
        JitterCap(&est, net, jitter);
    }
    a->lEstTotalDelay = est;

    if (windowClosed) {
        AJB_LOG_TRACE(1, JB_LOG_INFO,
                      "JVQ_JB_Algm_Update: 002 site[%d] Tip0:curNetDelay = %5d,curTotalDelay = %5d,EstTotalDealy = "
                      "%5d,seq = %5d,curJitter = %3d,iPeakFound = %2d,MaxPeakDelay = %5d,baseTarget = %2d blockFlag = "
                      "%d\r\n",
                      static_cast<int>(a->ulSiteId), static_cast<int>(net), static_cast<int>(current),
                      static_cast<int>(est), a->usLastSn, static_cast<int>(jitter), static_cast<int>(peak),
                      static_cast<int>(maxPeak), static_cast<int>(a->pstEst->iBaseTarget),
                      static_cast<int>(a->ulBlockFlag));
    }
    if (g_mAjbLogFlag != 0) {
        AJB_LOG_TRACE(1, JB_LOG_STAT,
                      "JVQ_JB_Algm_Update: 101 site[%d] Tip0:lCurrentNetDelay[%d] lCurrentTotalDelay[%d] "
                      "lJBBuffingDelay[%d] lEstTotalDelay[%d] usPcmBufTRDL[%d] seq[%d] fAveJitter[%f] "
                      "fAveNetDelay[%f]",
                      static_cast<int>(a->ulSiteId), static_cast<int>(net), static_cast<int>(current),
                      static_cast<int>(buffering), static_cast<int>(est), queued, a->usLastSn, a->fAveJitter,
                      a->fAveNetDelay);
    }
    *netDelay = static_cast<u32>(net);
    *estTotal = static_cast<u32>(est);
    *curTotal = static_cast<u32>(current);
    if (a->lEstTotalDelayPeriod == -1) {
        a->lEstTotalDelayPeriod = est;
    }

    // Until timestamps are over 300 ms past the first packet, no mode is written. The packet that
    // ends this phase does not reach Decide either; the next one is the first.
    if (a->ulDecision == 1) {
        AJB_LOG_TRACE(1, JB_LOG_STAT, "Tip1: ajbdecision = %d,bufdelay = %d", 0, static_cast<int>(buffering));
        if (Ms(a, SystemTimeDif(a->ulLastTs, a->ulFirstTs)) > kStartupStreamMs) {
            a->sAveJitterCoef = kSteadyJitterCoef;
            a->ulDecision = 0;
        }
    } else if (mode == AJB_ADAPTIVE_MODE) {
        Decide(a, current, buffering, outOfOrder, ajbMode);
    }
    return JVQ_JB_OK;
}

// Frees nothing, because both records live in the caller's block.
void JVQ_JB_Algm_Destroy(JbAlgm *a)
{
    if (a != nullptr) {
        JVQ_JB_DelayEstimate_Destroy();
    }
}

// With type 1, params[0] is the buffering in ms that must be exceeded before Decide compresses,
// and params[2] the longest peak interval in ms. Otherwise the threshold drops to 0 and the
// interval keeps its value; the type is stored in both cases.
void JVQ_JB_Algorithm_SetParam(JbAlgm *a, u32 type, const u32 params[3])
{
    if (a == nullptr) {
        return;
    }
    if (type == 1 && params != nullptr) {
        a->ulCompressThreshold = params[0];
        JVQ_JB_DelayEstimate_SetPeakInter(a->pstEst, static_cast<i32>(params[2]));
    } else {
        a->ulCompressThreshold = 0;
    }
    a->ulParamType = type;
}

void JVQ_JB_Algorithm_GetParam(const JbAlgm *a, u32 *type, u32 *threshold)
{
    if (a == nullptr) {
        return;
    }
    if (type != nullptr) {
        *type = a->ulParamType;
    }
    if (threshold != nullptr) {
        *threshold = a->ulCompressThreshold;
    }
}
