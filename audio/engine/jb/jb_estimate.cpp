/*
 * The delay estimator under the jitter buffer's algorithm: a history of
 * the last 50 network delays with their ranges (the current jitter), delay
 * peaks kept in two layers with the time between them, and a histogram of
 * inter-arrival times in packet lengths (iBaseTarget). Its lists take
 * their nodes from pools inside the record and never allocate.
 */
#include <string.h>

#include <initializer_list>

#include "jb_internal.h"

namespace {

// ListAdd takes limit + 1 nodes from a pool, so each pool needs one node more than its list keeps:
// 51 for the 50 delays and 9 for the 8 peaks of a layer.
constexpr u32 kDelayLimit = 50;
constexpr u32 kLayerLimit = 8;
constexpr u32 kDelayKeep = 51;
constexpr i32 kLayer1MaxPeriod = 40000;
constexpr i32 kLayer0MaxPeriod = 10000;
constexpr i32 kStartJitter = 40;
constexpr i32 kStartPacketLen = 20;
constexpr i32 kStartBaseTarget = 2;
constexpr u32 kHistOne = 1u << 30;
constexpr u32 kHistTail = 53687091;  // 5 % in Q30
constexpr i32 kNoPeak = -32767;

// Setting ulTaken to 0 hands all nodes back to the pool at once. The pool pointer and the peak
// fields are left alone.
void ListClear(JbList *list)
{
    list->pstFirst = nullptr;
    list->pstLast = nullptr;
    list->pstSpare = nullptr;
    list->ulCount = 0;
    list->ulTaken = 0;
}

// Appends at the end, first from unused pool nodes and then from the one spare that ListDropOldest
// left. With neither, the values are dropped and the list stays as it was.
bool ListAdd(JbList *list, u32 limit, u32 poolSize, i32 a, i32 b, i32 c)
{
    JbListNode *node = nullptr;
    if (list->ulTaken <= limit && list->ulTaken < poolSize) {
        node = &list->pstPool[list->ulTaken++];
    } else if (list->pstSpare != nullptr) {
        node = list->pstSpare;
        list->pstSpare = nullptr;
    } else {
        AJB_LOG_TRACE(1, JB_LOG_ERR, "Tip: JVQ_JB_DelayEstimate JVQ_JB_List_Add err");
        return false;
    }
    node->alValue[0] = a;
    node->alValue[1] = b;
    node->alValue[2] = c;
    node->pstNext = nullptr;
    if (list->pstLast != nullptr) {
        list->pstLast->pstNext = node;
    } else {
        list->pstFirst = node;
    }
    list->pstLast = node;
    list->ulCount++;
    return true;
}

void ListDropOldest(JbList *list)
{
    JbListNode *node = list->pstFirst;
    if (node == nullptr) {
        return;
    }
    list->pstFirst = node->pstNext;
    if (list->pstFirst == nullptr) {
        list->pstLast = nullptr;
    }
    // There is room for one spare, so an add has to come between two drops or the first node is
    // lost to the list.
    list->pstSpare = node;
    list->ulCount--;
}

// The flag lets a negative value win over the default: a list holding just -5 gives -5 even when
// empty is 0.
i32 ListMax(const JbList *list, u32 field, i32 empty)
{
    i32 best = empty;
    bool any = false;
    for (const JbListNode *n = list->pstFirst; n != nullptr; n = n->pstNext) {
        if (!any || n->alValue[field] > best) {
            best = n->alValue[field];
            any = true;
        }
    }
    return best;
}

// Compares sequence numbers across the 16-bit wrap: 2 is newer than 65534, being 4 ahead. Equal
// numbers, and those 32768 or more ahead, are not newer.
bool SnNewer(u16 a, u16 b)
{
    const u16 d = static_cast<u16>(a - b);
    return d >= 1 && d <= 32767;
}

// Records a finished rise as a peak together with the time since the layer's previous one. The
// node holds that period, the height of the rise and the delay at its top, in this order; ListMax
// picks them by index.
void LayerStore(JbDelayEst *est, u32 layer)
{
    JbList *list = layer == 0 ? est->pstLayer0 : est->pstLayer1;
    const i32 maxPeriod = layer == 0 ? est->iMaxPeakPeriod : kLayer1MaxPeriod;
    AJB_LOG_TRACE(1, JB_LOG_INFO,
                  "JVQ_JB_DelayEstimate_LayerPeakStore: site[%d] iLayer[%d] iMaxPeakPeriod[%d] iPeak[%d] "
                  "iPeakPeriod[%d] iPeakFound[%d] iLastPeakDelay[%d]\r\n",
                  static_cast<int>(est->ulSiteId), layer == 0 ? -1 : 0, static_cast<int>(maxPeriod),
                  static_cast<int>(est->iPeak), static_cast<int>(list->iPeakCounter),
                  static_cast<int>(list->iPeakFound), static_cast<int>(est->iLastPeakDelay));
    const i32 counter = list->iPeakCounter;
    // A counter of -1 means no earlier peak, so the first one is stored with -1 as its period.
    if (counter == -1 || counter <= maxPeriod) {
        (void)ListAdd(list, kLayerLimit, JB_LAYER_POOL, counter, est->iPeak, est->iLastPeakDelay);
        list->iPeakCounter = 0;
        if (list->ulCount > kLayerLimit) {
            ListDropOldest(list);
        }
    } else if (static_cast<i64>(counter) > 2 * static_cast<i64>(maxPeriod)) {
        list->iPeakCounter = -1;
        list->iPeakFound = 0;
        ListClear(list);
    } else {
        list->iPeakCounter = 0;
    }
}

// Counts how many packet lengths passed since the last packet and works that into a distribution
// that slowly forgets. The rate must be above 0, which the caller checks.
void UpdateHistogram(JbDelayEst *est, u16 sn, u32 ts, i32 rate)
{
    i32 packetLen = est->iPacketLen;
    if (SystemTimeDif(ts, est->ulLastTs) > 0 && SnNewer(sn, est->usLastSn)) {
        // Dividing by the sequence step allows for gaps: 480 timestamp units over 3 packets are
        // 160 each, or 20 ms at 8000 Hz.
        const i64 perPacket = static_cast<i64>(SystemTimeDif(ts, est->ulLastTs)) / static_cast<u16>(sn - est->usLastSn);
        packetLen = static_cast<i32>(perPacket * 1000 / rate);
    }
    if (packetLen <= 0) {
        return;
    }
    i32 bin = static_cast<i32>(est->ulIatMs) / packetLen;
    // Missing packets explain part of the wait. After number 10, number 13 arriving 60 ms later
    // with 20-ms packets gives 3 - 2 = 1.
    if (SnNewer(sn, static_cast<u16>(est->usLastSn + 1))) {
        bin -= static_cast<u16>(sn - 1 - est->usLastSn);
        if (bin < 0) {
            bin = 0;
        }
    } else if (!SnNewer(sn, est->usLastSn)) {
        // A late or repeated packet counts as later than its gap shows: number 8 after 10 adds 3,
        // a repeat adds 1.
        bin += static_cast<u16>(est->usLastSn - sn) + 1;
    }
    if (bin < 0) {
        bin = 0;
    } else if (bin > static_cast<i32>(JB_HIST_BINS) - 1) {
        bin = JB_HIST_BINS - 1;
    }
    i64 sum = 0;
    for (u32 i = 0; i < JB_HIST_BINS; ++i) {
        est->aulHist[i] = static_cast<u32>((static_cast<u64>(est->aulHist[i]) * est->ulForget) >> 15);
    }
    // Bins are Q30 and the forgetting factor Q15. At factor 0 the first sample puts the full 1 <<
    // 30 into its bin.
    est->aulHist[bin] += (32768u - est->ulForget) << 15;
    for (u32 i = 0; i < JB_HIST_BINS; ++i) {
        sum += est->aulHist[i];
    }
    // The shifts above round down, so the sum drifts from one. The difference is spread from the
    // lowest bin up, each changing by at most a sixteenth of itself.
    i64 error = sum - static_cast<i64>(kHistOne);
    for (u32 i = 0; i < JB_HIST_BINS && error != 0; ++i) {
        const i64 room = est->aulHist[i] >> 4;
        const i64 step = room < (error > 0 ? error : -error) ? room : (error > 0 ? error : -error);
        if (error > 0) {
            est->aulHist[i] -= static_cast<u32>(step);
            error -= step;
        } else {
            est->aulHist[i] += static_cast<u32>(step);
            error += step;
        }
    }
    // Closes a quarter of the distance to 32748 each time: 0, 8187, 14327. Early samples therefore
    // shape the histogram quickly and later ones slowly.
    est->ulForget += (32748u - est->ulForget) >> 2;
    // Finds the smallest bin from 1 up that leaves at most 5 % above it. With 90 % up to bin 1, 6
    // % in bin 2 and 4 % in bin 3, the target is 2.
    i64 acc = est->aulHist[0];
    est->iBaseTarget = JB_HIST_BINS - 1;
    for (u32 i = 1; i < JB_HIST_BINS; ++i) {
        acc += est->aulHist[i];
        if (static_cast<i64>(kHistOne) - acc <= static_cast<i64>(kHistTail)) {
            est->iBaseTarget = static_cast<i32>(i);
            break;
        }
    }
}

}  // namespace

u32 JVQ_JB_DelayEstimate_GetMemSize(void)
{
    return sizeof(JbDelayEst);
}

// The list and pool pointers point into the record itself, so it must not be copied or moved
// afterwards.
i32 JVQ_JB_DelayEstimate_Create(JbDelayEst **out, void *memory)
{
    if (memory == nullptr) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return -11;
    }
    JbDelayEst *est = static_cast<JbDelayEst *>(memory);
    memset(est, 0, sizeof(*est));
    est->pstLayer0 = &est->astLists[0];
    est->pstLayer1 = &est->astLists[1];
    est->pstDelays = &est->astLists[2];
    est->pstLayer0->pstPool = est->astLayerPool[0];
    est->pstLayer1->pstPool = est->astLayerPool[1];
    est->pstDelays->pstPool = est->astDelayPool;
    if (out != nullptr) {
        *out = est;
    }
    return JVQ_JB_OK;
}

// Needs the list pointers from JVQ_JB_DelayEstimate_Create. A forgetting factor of 0 makes the
// first counted packet fill the empty histogram.
void JVQ_JB_DelayEstimate_Init(JbDelayEst *est)
{
    if (est == nullptr) {
        return;
    }
    est->ulFirstUpdate = 1;
    est->iInCrease = 0;
    est->iOldJitter = 0;
    est->iPeak = 0;
    est->iPacketLen = kStartPacketLen;
    est->iCurJitter = kStartJitter;
    est->iBlockTime = -1;
    est->ulIatMs = 0;
    est->usLastSn = 0;
    est->ulLastTs = 0;
    est->iBaseTarget = kStartBaseTarget;
    memset(est->aulHist, 0, sizeof(est->aulHist));
    est->ulForget = 0;
    est->iLastPeakDelay = 0;
    est->iMaxPeakPeriod = kLayer0MaxPeriod;
    for (JbList *list : {est->pstLayer0, est->pstLayer1, est->pstDelays}) {
        ListClear(list);
        list->iPeakCounter = -1;
        list->iPeakFound = 0;
    }
}

i32 JVQ_JB_DelayEstimate_Update(JbDelayEst *est, i32 delay, u16 sn, u32 ts, i32 rate)
{
    if (est == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    if (est->ulFirstUpdate != 0) {
        est->iOldJitter = delay;
        est->ulIatMs = 0;
        est->usLastSn = sn;
        est->ulLastTs = ts;
        (void)ListAdd(est->pstDelays, kDelayLimit, JB_DELAY_POOL, kStartJitter, delay, 0);
        est->ulFirstUpdate = 0;
        return JVQ_JB_OK;
    }
    if (rate > 0) {
        // Must run before the last sequence number and timestamp are overwritten below.
        UpdateHistogram(est, sn, ts, rate);
    }
    est->usLastSn = sn;
    est->ulLastTs = ts;

    AJB_LOG_TRACE(1, JB_LOG_INFO,
                  "JVQ_JB_DelayEstimate_UpdatePeak: site[%d] iCurDelay[%d] iOldJitter[%d] iInCrease[%d] iPeak[%d] "
                  "iBaseTarget[%d] iPacketLen[%d]\r\n",
                  static_cast<int>(est->ulSiteId), static_cast<int>(delay), static_cast<int>(est->iOldJitter),
                  static_cast<int>(est->iInCrease), static_cast<int>(est->iPeak), static_cast<int>(est->iBaseTarget),
                  static_cast<int>(est->iPacketLen));
    // Adds up consecutive rises and judges them at the first fall. Delays of 10, 50, 120 and 60
    // give a rise of 110 with its top at 120. With iBaseTarget 2 and iPacketLen 20 the unit is 40:
    // 110 is at least 80 and lies between 79 and 239, so both layers store it.
    if (est->iOldJitter <= delay) {
        est->iInCrease = 1;
        est->iPeak += delay - est->iOldJitter;
        est->iLastPeakDelay = delay;
    } else {
        if (est->iInCrease == 1) {
            const i32 unit = est->iBaseTarget * est->iPacketLen;
            if (est->iPeak > unit + 77 || est->iPeak >= 2 * unit) {
                LayerStore(est, 0);
            }
            if (unit + 39 < est->iPeak && est->iPeak <= unit + 199) {
                LayerStore(est, 1);
            }
        }
        est->iInCrease = 0;
        est->iPeak = 0;
    }
    for (JbList *list : {est->pstLayer0, est->pstLayer1}) {
        const i32 longest = ListMax(list, 0, 0);
        // A pattern needs two stored peaks and lapses once the time since the last exceeds twice
        // the longest period: 6000 ms for peaks 3000 ms apart.
        list->iPeakFound = list->ulCount > 1 && static_cast<i64>(list->iPeakCounter) <= 2 * static_cast<i64>(longest);
    }
    est->iOldJitter = delay;

    // Each node keeps the spread at its time and iCurJitter is the largest of them, so a past
    // spread keeps counting until its node is dropped.
    i32 hi = delay;
    i32 lo = delay;
    for (const JbListNode *n = est->pstDelays->pstFirst; n != nullptr; n = n->pstNext) {
        hi = n->alValue[1] > hi ? n->alValue[1] : hi;
        lo = n->alValue[1] < lo ? n->alValue[1] : lo;
    }
    (void)ListAdd(est->pstDelays, kDelayLimit, JB_DELAY_POOL, hi - lo, delay, 0);
    if (est->pstDelays->ulCount >= kDelayKeep) {
        ListDropOldest(est->pstDelays);
    }
    est->iCurJitter = ListMax(est->pstDelays, 0, 0);
    return JVQ_JB_OK;
}

// Layer 0 goes before layer 1. Without a peak maxPeakDelay is not written, so the caller has to
// preset it.
i32 JVQ_JB_DelayEstimate_GetJitter(const JbDelayEst *est, i32 *peakFound, i32 *, i32 *jitter, i32 *maxPeakDelay)
{
    if (est == nullptr || peakFound == nullptr || jitter == nullptr || maxPeakDelay == nullptr) {
        return JVQ_JB_ERR_NULL;
    }
    if (est->pstLayer0->iPeakFound != 0) {
        *peakFound = 1;
        *maxPeakDelay = ListMax(est->pstLayer0, 2, kNoPeak);
    } else if (est->pstLayer1->iPeakFound != 0) {
        *peakFound = 1;
        *maxPeakDelay = ListMax(est->pstLayer1, 2, kNoPeak);
    } else {
        *peakFound = 0;
    }
    *jitter = est->iCurJitter;
    return JVQ_JB_OK;
}

void JVQ_JB_DelayEstimate_SetPacketLen(JbDelayEst *est, i32 ms)
{
    // The packet length is used as a divisor, so zero and negative values are refused.
    if (est != nullptr && ms > 0) {
        est->iPacketLen = ms;
    }
}

void JVQ_JB_DelayEstimate_SetIATCountMS(JbDelayEst *est, u32 ms)
{
    if (est != nullptr) {
        est->ulIatMs = ms;
    }
}

// Applies to layer 0 alone and lasts until the next JVQ_JB_DelayEstimate_Init, which restores
// 10000.
void JVQ_JB_DelayEstimate_SetPeakInter(JbDelayEst *est, i32 ms)
{
    if (est != nullptr) {
        est->iMaxPeakPeriod = ms;
    }
}

// Advances the time since each layer's last peak. A layer at -1 has no peak yet and stays there; a
// counter about to overflow stops. The step must not be negative.
void JVQ_JB_DelayEstimate_IncrementPeakCounter(JbDelayEst *est, i32 ms)
{
    if (est == nullptr) {
        return;
    }
    for (JbList *list : {est->pstLayer0, est->pstLayer1}) {
        if (list->iPeakCounter >= 0 && list->iPeakCounter <= JB_I32_MAX - ms) {
            list->iPeakCounter += ms;
        }
    }
}

// The block clock stands still at -1 until a nonzero reset starts it from 0.
void JVQ_JB_DelayEstimate_IncrementBlockTime(JbDelayEst *est, i32 ms, u32 reset)
{
    if (est == nullptr) {
        return;
    }
    if (reset != 0) {
        est->iBlockTime = 0;
    } else if (est->iBlockTime >= 0 && est->iBlockTime <= JB_I32_MAX - ms) {
        est->iBlockTime += ms;
    }
}

// Gives the block time in whole packet lengths: 70 ms at 20 ms each is 3. A clock that has not
// started gives 0.
void JVQ_JB_DelayEstimate_GetBlockCount(const JbDelayEst *est, u32 *count)
{
    if (est == nullptr || count == nullptr) {
        return;
    }
    *count = est->iPacketLen > 0 && est->iBlockTime > 0 ? static_cast<u32>(est->iBlockTime / est->iPacketLen) : 0;
}

void JVQ_JB_DelayEstimate_Destroy(void)
{
}
