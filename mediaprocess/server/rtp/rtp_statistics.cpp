/*
 * Reception statistics of an RTP instance: per-packet and per-second
 * counters with a six-second history, the loss and recovery figures the
 * stream layer and the send-rate strategy read, the report block of a
 * receiver report and what the peer reports about our stream, and the test
 * loss that marks chosen packets on the send side.
 */
#include "rtp_recv.h"

#include <string.h>

#include <atomic>

#include "media_process_log.h"
#include "os_time.h"
#include "rtp_buffer.h"
#include "rtp_send.h"

// Counts packets per instance as they pass and turns the counts into loss, recovery and report
// figures. RtpUpdateNetworkStatistics adds a packet to the lifetime totals and to the running
// second; RtpCalcNetworkStatic copies the running second into a six-slot ring and closes it once
// more than a second has gathered. The ratio functions and RtpGetNetworkInfo sum over that ring,
// and RtpFillSource turns the result into a report block. On a sending instance the loss comes
// from the peer instead, through the block that RtpLiRecvSrcList stores. The functions that take
// an instance pointer do no locking themselves, while those that take a handle lock the instance
// around their work.
#define MP_LOG_SOURCE "rtp"

namespace {

const u32 kSecondUsec = 1000000;
const u32 kPercent = 100;
const u32 kCumulativeMask = 0x00FFFFFFu;
const u32 kFractionMax = 255;

std::atomic<u32> g_testLostRate{0};
std::atomic<u32> g_testContinuousLostRate{0};

u32 Dir(const RtpInstance *inst)
{
    return RTP_HANDLE_DIR(inst->slot->handle.load(std::memory_order_relaxed));
}

/* The seconds a sum covers, newest first: periods 0 is the last complete
 * second, n > 0 the running one and up to min(n, 6) - 1 before it. */
u32 SecondsOf(const RtpInstance *inst, u32 periods, u32 *seconds)
{
    u32 c = inst->secondCounter;
    if (periods == 0) {
        // With no complete second yet, the running second 0 stands in, so c - 1 can't wrap.
        seconds[0] = c > 0 ? c - 1 : 0;
        return 1;
    }
    u32 n = periods < RTP_HISTORY_SECONDS ? periods : RTP_HISTORY_SECONDS;
    u32 taken = 0;
    // The test i <= c keeps c - i from wrapping early in an instance's life: c = 1 with periods 3
    // gives seconds 1 and 0, so 2 is returned.
    for (u32 i = 0; i < n && i <= c; i++) {
        seconds[taken++] = c - i;
    }
    return taken;
}

// Uses the same modulo as RtpCalcNetworkStatic, so a second number finds its data only while it is
// among the newest six; second 8 has taken over the slot of second 2.
const RtpSecondHistory &Slot(const RtpInstance *inst, u32 second)
{
    return inst->history[second % RTP_HISTORY_SECONDS];
}

// A percentage, not a fraction: 3 of 12 gives 25. A zero denominator means nothing was counted and
// gives 0.
float Ratio(u64 num, u64 den)
{
    return den == 0 ? 0.0f : static_cast<float>(num) * kPercent / static_cast<float>(den);
}

/* Slot positions 0 up to min(c, 6) - 1, as the recovery ratios read them. */
u32 RecoverySlots(const RtpInstance *inst)
{
    // Below six the running second's own slot is left out: a counter of 3 reads slots 0 to 2. From
    // six on the whole ring is read, the running second included.
    return inst->secondCounter < RTP_HISTORY_SECONDS ? inst->secondCounter : RTP_HISTORY_SECONDS;
}

// Capped at RTP_RETRANS_ROUNDS because the result bounds an index into returnedByRound.
u32 MaxRounds(void)
{
    u32 m = RtpGetMaxAllowRtt();
    return m < RTP_RETRANS_ROUNDS ? m : RTP_RETRANS_ROUNDS;
}

}  // namespace

void RtpUpdateNetworkStatistics(RtpInstance *inst, u32 length1, u32 length2)
{
    inst->nwPackets++;
    inst->nwOctets += length2;
    inst->nwBytes += length1;
    inst->cur.packets++;
    inst->cur.octets += length2;
    inst->cur.bytes += length1;
    if (Dir(inst) == RTP_DIR_RECV) {
        // Loss in the running second is the advance of the highest index minus the packets that
        // came first-hand. With base 100, highest 110 and 9 packets of which 1 was returned, span
        // is 10, got is 8 and lost is 2. When duplicates or late packets make got reach span, the
        // figure is held at 0 instead of wrapping.
        u32 span = inst->highestIdx - inst->curBaseIdx;
        u32 got = inst->cur.packets - inst->curReturns.returned;
        inst->cur.lost = span > got ? inst->curReturns.returned + span - inst->cur.packets : 0;
        // A returned packet still counts as lost on the network.
        u32 expected = inst->highestIdx - inst->firstIdx + 1;
        u32 net = inst->nwPackets - inst->nwReturned;
        inst->nwLost = expected > net ? expected - net : 0;
    }
    // The text holds milliseconds, and packets come many to a millisecond:
    // it is written again only when the millisecond changed.
    const u64 now = OsGetSystemTime();
    if (now != inst->lastPacketTimeMs) {
        inst->lastPacketTimeMs = now;
        GetLocalString(inst->lastPacketTime, sizeof(inst->lastPacketTime));
    }
}

// Called with the microseconds since the last call. Each call refreshes the running second's slot,
// so readers see a partial second too; the reset and the move to the next slot happen only when
// more than a second has gathered.
void RtpCalcNetworkStatic(RtpInstance *inst, u32 elapsed)
{
    RtpSecondHistory &h = inst->history[inst->secondCounter % RTP_HISTORY_SECONDS];
    h.expected = inst->highestIdx - inst->curBaseIdx;
    h.counts = inst->cur;
    // Has to follow the copy of cur, which overwrites all of counts. Until the second closes, the
    // slot shows the byte count of the second before.
    h.counts.secondBytes = inst->lastSecondBytes;
    h.returns = inst->curReturns;
    memcpy(h.returnedByRound, inst->curReturnedByRound, sizeof(h.returnedByRound));
    h.longestLossRun = inst->curLongestLossRun;
    inst->curUsec += elapsed;
    if (inst->curUsec <= kSecondUsec) {
        return;
    }
    inst->lastSecondBytes = inst->cur.bytes;
    // The second is complete now, so its slot gets its own byte count in place of the previous
    // second's.
    h.counts.secondBytes = inst->lastSecondBytes;
    inst->curBaseIdx = inst->highestIdx;
    memset(&inst->cur, 0, sizeof(inst->cur));
    memset(&inst->curReturns, 0, sizeof(inst->curReturns));
    memset(inst->curReturnedByRound, 0, sizeof(inst->curReturnedByRound));
    inst->curLongestLossRun = 0;
    // Subtracting keeps the remainder, so the seconds don't drift: 990000 plus 20000 closes the
    // second and leaves 10000 for the next. One call closes at most one second, and a longer gap
    // is worked off by the calls that follow.
    inst->curUsec -= kSecondUsec;
    // An instance that is neither running nor has ever counted a packet stays on its slot, so idle
    // time before the start doesn't fill the history with empty seconds.
    if (inst->running != 0 || inst->nwPackets != 0) {
        inst->secondCounter++;
    }
}

float RtpNetworkLoss(RtpInstance *inst, u32 mode, u32 periods)
{
    u32 dir = Dir(inst);
    if (dir == RTP_DIR_SEND) {
        // A sender can't see loss itself, so it reads the top 8 bits of the peer's last report
        // block, in 1/256 units, and ignores mode and periods. The integer step cuts to tenths of
        // a percent: 64 becomes 250 and then 25.0.
        u32 fraction = inst->lastBlock.lost >> 24;
        return static_cast<float>(fraction * 1000 / 256) / 10.0f;
    }
    if (dir != RTP_DIR_RECV) {
        return 0.0f;
    }
    u32 seconds[RTP_HISTORY_SECONDS];
    u32 n = SecondsOf(inst, periods, seconds);
    u32 e = 0, l = 0, r = 0, t = 0;
    for (u32 i = 0; i < n; i++) {
        const RtpSecondHistory &h = Slot(inst, seconds[i]);
        e += h.expected;
        l += h.counts.lost;
        r += h.returns.returned;
        t += h.returns.late;
    }
    if (e == 0) {
        return 0.0f;
    }
    // Network loss counts a packet as lost even if a retransmission replaced it later; the
    // residual figure below takes the replaced ones off.
    if (mode == RTP_LOSS_NETWORK) {
        return Ratio(l, e);
    }
    // Returned packets cancel losses, except the late ones, which are added back. With 100
    // expected, 5 lost, 4 returned and 1 late, 5 + 1 - 4 = 2 remain, so 2 percent. The comparison
    // comes first because the unsigned difference would wrap.
    return l > r - t ? Ratio(l + t - r, e) : 0.0f;
}

float RtpRecoveryRatio(RtpInstance *inst)
{
    u64 returned = 0, expected = 0;
    for (u32 i = 0; i < RecoverySlots(inst); i++) {
        returned += inst->history[i].returns.returned;
        expected += inst->history[i].expected;
    }
    return Ratio(returned, expected);
}

float RtpRecoveryBytesRatio(RtpInstance *inst)
{
    u64 returned = 0, bytes = 0;
    for (u32 i = 0; i < RecoverySlots(inst); i++) {
        returned += inst->history[i].returns.returnedBytes;
        bytes += inst->history[i].counts.bytes;
    }
    return Ratio(returned, bytes);
}

// The share of recovered packets that came back in round k, counted from 1. If rounds 1 to 3
// returned 6, 3 and 1 packets, k = 1 gives 60. The result is 0 for k outside the table or when
// nothing was returned.
float RtpRecoveryRatioByRtt(RtpInstance *inst, u32 k)
{
    if (k == 0 || k > RTP_RETRANS_ROUNDS) {
        return 0.0f;
    }
    u64 bucket = 0, all = 0;
    u32 rounds = MaxRounds();
    for (u32 i = 0; i < RecoverySlots(inst); i++) {
        bucket += inst->history[i].returnedByRound[k - 1];
        for (u32 j = 0; j < rounds; j++) {
            all += inst->history[i].returnedByRound[j];
        }
    }
    return Ratio(bucket, all);
}

// Returns 0 on failure. On success it returns RTP_PERIODS_TOTAL for lifetime totals, otherwise a
// time in milliseconds for the caller to turn counts into rates. In the lifetime case secondBytes
// keeps the 0 from the memset.
u32 RtpGetNetworkInfo(u32 rtp, RtpNetworkInfo *out, u32 periods)
{
    if (out == nullptr) {
        return 0;
    }
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        return 0;
    }
    memset(out, 0, sizeof(*out));
    out->kind = RTP_KIND_RTP;
    out->direction = Dir(inst);
    out->payloadType = inst->payloadType;
    out->networkLoss = RtpNetworkLoss(inst, RTP_LOSS_NETWORK, periods);
    out->residualLoss = RtpNetworkLoss(inst, RTP_LOSS_RESIDUAL, periods);
    out->requestRatio = RtpRecvrReqRatio(inst);
    for (u32 k = 1; k <= RTP_RETRANS_ROUNDS; k++) {
        out->recoveryByRtt[k - 1] = RtpRecoveryRatioByRtt(inst, k);
    }
    out->secondCounter = inst->secondCounter;
    u32 result;
    if (periods == RTP_PERIODS_TOTAL) {
        out->packets = inst->nwPackets;
        out->bytes = inst->nwBytes;
        out->octets = inst->nwOctets;
        out->lost = inst->nwLost;
        out->expected = inst->highestIdx - inst->firstIdx + 1;
        out->returned = inst->nwReturned;
        out->returnedBytes = inst->nwReturnedBytes;
        out->timedOut = inst->nwTimedOut;
        result = RTP_PERIODS_TOTAL;
    } else {
        u32 seconds[RTP_HISTORY_SECONDS];
        u32 n = SecondsOf(inst, periods, seconds);
        for (u32 i = 0; i < n; i++) {
            const RtpSecondHistory &h = Slot(inst, seconds[i]);
            out->packets += h.counts.packets;
            out->bytes += h.counts.bytes;
            out->octets += h.counts.octets;
            out->lost += h.counts.lost;
            out->expected += h.expected;
            out->returned += h.returns.returned;
            out->returnedBytes += h.returns.returnedBytes;
            out->timedOut += h.returns.timedOut;
            out->secondBytes += h.counts.secondBytes;
        }
        u32 ms = inst->curUsec / 1000;
        // At least 1, so a read right after a second closed can't be taken for the failure value 0
        // and a caller can divide by the result.
        if (ms == 0) {
            ms = 1;
        }
        // Whole seconds before the running one plus the running one's part: three seconds with
        // curUsec at 400000 give 2 * 1000 + 400 = 2400.
        result = (periods == 0 ? 0 : (n - 1) * 1000) + ms;
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 RtpFillSource(u32 rtp, RtpReportBlock *out)
{
    OsMutex *lock = nullptr;
    // The null test of out is handed to the lock call as a condition; nothing below tests out
    // again.
    RtpInstance *inst = RtpLockRecvInstance(rtp, out != nullptr, __func__, &lock);
    if (inst == nullptr) {
        return 1;
    }
    memset(out, 0, sizeof(*out));
    // With ARQ the peer is told the loss that remains after retransmission, otherwise the raw
    // network loss.
    float loss = RtpNetworkLoss(inst, inst->cacheMode == RTP_CACHE_ARQ ? RTP_LOSS_RESIDUAL : RTP_LOSS_NETWORK,
                                RTP_PERIODS_HISTORY);
    u32 fraction = static_cast<u32>(loss * 256 / kPercent);
    // A loss too small for 1/256 steps is still reported: 0.2 percent gives 0.512, which cuts to 0
    // and is raised to 1.
    if (fraction == 0 && loss != 0.0f) {
        fraction = 1;
    }
    if (fraction > kFractionMax) {
        fraction = kFractionMax;  // the field is 8 bits: 100 % is 255/256
    }
    out->ssrc = inst->ulSsrc;
    // One word holds both figures, the fraction in the top 8 bits and the cumulative loss in the
    // low 24. The clamp and the mask keep them apart; an unclamped 256 would be shifted out and
    // read as no loss.
    out->lost = (fraction << 24) | (inst->nwLost & kCumulativeMask);
    out->extHighSeq = inst->highestIdx;
    // The report wants jitter in RTP clock ticks: 5 ms at 90000 Hz is 450. The product is formed
    // in 64 bits because it can pass 32.
    out->jitter = static_cast<u32>(static_cast<u64>(inst->nwJitterMs) * inst->clockRate / 1000);
    bool haveSr = inst->srCopy.words[0] != 0 || inst->srCopy.words[1] != 0;
    if (haveSr) {
        // The middle 32 bits of the sender report's NTP time, the low half of the seconds and the
        // high half of the fraction: 0x12345678 and 0x9ABCDEF0 give 0x56789ABC.
        out->lsr = (inst->srCopy.words[0] << 16) | (inst->srCopy.words[1] >> 16);
        u32 delay = RtpUtilU32Dif(RtpUtilMsTime(), inst->srTimeMs);
        // A zero or backward clock step leaves dlsr at 0 instead of a huge delay. The unit is
        // 1/65536 second, so 500 ms becomes 32768.
        if (static_cast<i32>(delay) > 0) {
            out->dlsr = static_cast<u32>(static_cast<u64>(delay) * 65536 / 1000);
        }
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtpLiRecvSR(u32 rtp, u32 rtcp, const RtcpSR *sr)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Invaild context %lx %lx", static_cast<unsigned long>(rtp),
               static_cast<unsigned long>(rtcp));
        return 1;
    }
    u32 result = 1;
    if (sr != nullptr) {
        // the record without its first word (the sender's SSRC)
        const u32 words[] = {sr->ntpSec,     sr->ntpFrac,        sr->rtpTs,         sr->pktCount,
                             sr->octetCount, sr->blocks[0].ssrc, sr->blocks[0].lost};
        NUVI_STATIC_ASSERT(sizeof(words) == sizeof(RtpSrCopy), "the copy is the SR record's next seven words");
        memcpy(inst->srCopy.words, words, sizeof(words));
        // The arrival time on the local clock, from which RtpFillSource measures dlsr; it must
        // change together with the copy.
        inst->srTimeMs = RtpUtilMsTime();
        result = 0;
    }
    (void)OsMutexUnLock(lock);
    return result;
}

u32 RtpLiRecvSrcList(u32 rtp, const RtpReportBlock *block)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    if (block == nullptr) {
        (void)OsMutexUnLock(lock);
        MP_LOG(MP_LOG_ERROR, "memcpy_s failed!");
        return 1;
    }
    // Kept whole because RtpNetworkLoss reads the loss fraction of a sending instance from it.
    inst->lastBlock = *block;
    inst->nwLost = block->lost & kCumulativeMask;
    u32 jitter = inst->nwJitterMs;
    // Turns clock ticks into milliseconds, 450 at 90000 Hz into 5. Without a clock rate the
    // earlier value stays, and the stored result is at least 1.
    if (inst->clockRate != 0) {
        jitter = static_cast<u32>(static_cast<u64>(block->jitter) * 1000 / inst->clockRate);
    }
    inst->nwJitterMs = jitter > 0 ? jitter : 1;
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtpGetErrorInfo(u32 rtp, RtpErrorInfo *out)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    if (out != nullptr) {
        out->verifyErrors = inst->verifyErrors;
        out->ssrcChanges = inst->ssrcChanges;
        out->ssrcChangesSeen = inst->ssrcChangesSeen;
        out->ptChanges = inst->ptChanges;
    }
    (void)OsMutexUnLock(lock);
    return out != nullptr ? 0 : 1;
}

u32 RtpGetQPktInfo(u32 rtp, RtpQPktInfo *out)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    if (out != nullptr) {
        out->now = inst->queueList.count;
        out->max = static_cast<u32>(RtpUtilAvgHistoryMax(inst->queueAvg));
        out->min = static_cast<u32>(RtpUtilAvgHistoryMin(inst->queueAvg));
        RtpUtilAvgRest(inst->queueAvg);
    }
    (void)OsMutexUnLock(lock);
    return out != nullptr ? 0 : 1;
}

u32 RtpDataQueMin(RtpInstance *inst)
{
    RtpBufferList *q = RtpInstList(&inst->queueList);
    // An empty list points back at its own head. The 0 returned then looks the same as a packet
    // with index 0.
    if (q->node.next == &q->node) {
        return 0;
    }
    return RtpJbBufSeqIdx(
        reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(q->node.next) - offsetof(RTP_BUFFER, node)));
}

u32 RtpDataQueMax(RtpInstance *inst)
{
    RtpBufferList *q = RtpInstList(&inst->queueList);
    if (q->node.prev == &q->node) {
        return 0;
    }
    return RtpJbBufSeqIdx(
        reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(q->node.prev) - offsetof(RTP_BUFFER, node)));
}

u32 RtpDataQueWidth(RtpInstance *inst)
{
    RtpBufferList *q = RtpInstList(&inst->queueList);
    // Counts index positions, not packets: first 100 and last 104 give 5 even when some between
    // are missing.
    return q->node.next == &q->node ? 0 : RtpDataQueMax(inst) + 1 - RtpDataQueMin(inst);
}

u32 RtpUpdateStatisticRecord(u32 rtp)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild pstRtp", &lock);
    if (inst == nullptr) {
        return 1;
    }
    // The newest record is at position 0. The ranges overlap, which is why this is memmove; the
    // oldest record drops off the end.
    memmove(&inst->statistics[1], &inst->statistics[0], sizeof(inst->statistics[0]) * (RTP_STATISTIC_RECORDS - 1));
    // packets, bytes, bytes, missing, disorder (never advanced)
    const u32 record[5] = {inst->appPackets, inst->appBytes, inst->appBytes2, inst->appMissing, 0};
    memset(&inst->statistics[0], 0, sizeof(inst->statistics[0]));
    memcpy(inst->statistics[0].data, record, sizeof(record));
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtpConfigTestLostRate(u32 rate)
{
    // The cap keeps the divisor kPercent / r in RtpTestLost at 1 or more, so its modulo can't
    // divide by zero.
    g_testLostRate.store(rate < kPercent ? rate : kPercent, std::memory_order_relaxed);
    return 0;
}

u32 RtpConfigTestContinuousLostRate(u32 rate)
{
    g_testContinuousLostRate.store(rate < kPercent ? rate : kPercent, std::memory_order_relaxed);
    return 0;
}

void RtpTestLost(RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        return;
    }
    // Cleared first, so a buffer marked on its first sending loses the mark when it is sent again
    // and can get through as a retransmission.
    buf->rsv1 = static_cast<u8>(buf->rsv1 & ~RTP_BUFFER_TEST_DROP);
    u32 r = g_testLostRate.load(std::memory_order_relaxed);
    u32 q = g_testContinuousLostRate.load(std::memory_order_relaxed);
    u32 i = RtpJbBufSeqIdx(buf);
    bool retransmission = RtpBufferSendCount(buf) > 0;
    // Drops a run at the start of each hundred indices: q = 10 marks those ending in 00 to 09.
    bool inBlock = q > 0 && i % kPercent < q;
    bool drop = false;
    if (r > 0 && !retransmission) {
        // Spreads the drops evenly: r = 5 gives a step of 20, so indices 1, 21, 41 and so on are
        // marked.
        drop = i % (kPercent / r) == 1 || inBlock;
    }
    if (inBlock && !retransmission) {
        drop = true;
    }
    if (drop) {
        buf->rsv1 = static_cast<u8>(buf->rsv1 | RTP_BUFFER_TEST_DROP);
    }
}
