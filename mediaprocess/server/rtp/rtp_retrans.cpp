/*
 * Retransmission between RTP instances: a send instance answers NACK and
 * ARQ requests by moving the kept packets of its send buffer to the direct
 * list, which RtpSendData empties before the packet queue; a packet goes
 * again at most the maximum retransmissions times per round and in at most
 * the allowed rounds of the round-trip time. The request list the receive
 * side hands to its RTCP instance is built with RtpAddReoveryInfo, and both
 * sides keep the longest run of consecutive losses of each second.
 */
#include <stddef.h>
#include <string.h>

#include <atomic>

#include "media_process_log.h"
#include "rtp_hdr.h"
#include "rtp_send.h"
#include "rtp_util.h"
#include "rtp_buffer.h"
#include "rtp_rtcp.h"
#include "rtp_transport.h"

#define MP_LOG_SOURCE "rtp"

namespace {

const u32 kMaxAllowRttProduct1 = 9;
const u32 kMaxAllowRtt = 4;
const u32 kProductOne = 1;
const u32 kNackBits = 17; /* the PID itself and the 16 bits of its mask */
const u32 kArqBits = 32;
const u32 kMarkerRequested = 1;

/* percent; one setting of the whole stack, set by the debug commands while
 * the transports' threads read it */
std::atomic<u32> g_maxResendRate{5};

void AppendDirect(RtpInstance *inst, RTP_BUFFER *buf)
{
    RtpSendListAppend(&inst->directList, buf);
}

/* One bucket of the returned-by-round histogram of the current second; a
 * count taken back never goes below zero (the second may have started over). */
void RoundAdd(RtpInstance *inst, u32 round)
{
    if (round < RTP_RETRANS_ROUNDS) {
        inst->curReturnedByRound[round]++;
    }
}
void RoundTake(RtpInstance *inst, u32 round, u32 n)
{
    if (round < RTP_RETRANS_ROUNDS) {
        u32 &bucket = inst->curReturnedByRound[round];
        bucket = bucket > n ? bucket - n : 0;
    }
}

void NoteLossRun(RtpInstance *inst, u32 run)
{
    if (run > inst->curLongestLossRun) {
        inst->curLongestLossRun = run;
    }
}

}  // namespace

void RtpArqRetransmit(RtpInstance *inst, u16 seq, u32 mask)
{
    u32 idx = RtpUtilSeq2Idx(inst->highestIdx, seq);
    for (u32 b = 0; b < kArqBits && inst->sendJitter != nullptr; b++) {
        if ((mask >> b) & 1u) {
            RtpRecoverRetransmit(inst, idx + b);
        }
    }
}

u32 RtpGetMaxAllowRtt(void)
{
    return RtpUtilGetProduct() == kProductOne ? kMaxAllowRttProduct1 : kMaxAllowRtt;
}

u32 RtpConfigMaxResendRate(u32 rate)
{
    g_maxResendRate.store(rate, std::memory_order_relaxed);
    return 0;
}

u32 RtpGetMaxResendRate(void)
{
    return g_maxResendRate.load(std::memory_order_relaxed);
}

u32 RtpAddReoveryInfo(RtpRecoveryList *list, u32 idx)
{
    if (list == nullptr) {
        return 1;
    }
    if (list->count > 0 && list->count <= RTP_RECOVERY_LIST_MAX) {
        RtpRecoveryEntry &last = list->entries[list->count - 1];
        u32 bit = idx - 1 - last.pid;
        if (idx > last.pid && bit < 16) {
            last.blp |= 1u << bit;
            return 0;
        }
    }
    if (list->count >= RTP_RECOVERY_LIST_MAX) {
        return 1;
    }
    list->entries[list->count].pid = idx;
    list->entries[list->count].blp = 0;
    list->count++;
    return 0;
}

float RtpRecvrReqRatio(RtpInstance *inst)
{
    if (inst == nullptr) {
        return 0.0f;
    }
    RtpJitterBuffer *jb = RTP_HANDLE_DIR(inst->slot->handle.load(std::memory_order_relaxed)) == RTP_DIR_RECV
                              ? inst->recvJitter
                              : inst->sendJitter;
    if (jb == nullptr) {
        return 0.0f;
    }
    u32 low = RtpMinSeqInJb(jb);
    u32 high = RtpMaxSeqInJb(jb);
    if (low == RTP_JB_NONE || high == RTP_JB_NONE || high + 1 - low == 0 || high < low) {
        return 0.0f;
    }
    return static_cast<float>(jb->markerCount[kMarkerRequested - 1]) * 100.0f / static_cast<float>(high + 1 - low);
}

void RtpRecoverRetransmit(RtpInstance *inst, u32 idx)
{
    RtpJitterBuffer *jb = inst->sendJitter;
    if (jb == nullptr) {
        return;
    }
    u32 now = RtpUtilMsTime();
    RTP_BUFFER *node = RtpPeekRecvrySeqBuff(jb, idx);
    if (node == nullptr) {
        RTP_BUFFER *kept = RtpGetDataSeqBuff(jb, idx);
        if (kept == nullptr) {
            return;
        }
        AppendDirect(inst, kept);
        node = RtpAddRecover2SeqBuff(jb, idx, now + RtcpTtlForRetrans(static_cast<u32>(inst->rtcp)));
        if (node != nullptr) {
            RtpJbRecoverOf(node)->requestCount = 1;
            RtpBufferSetSendCount(node, 0);
            RtpSetSeqBuffMarker(jb, idx, kMarkerRequested);
        }
        RoundAdd(inst, 0);
        return;
    }
    if (RtpPeekDataSeqBuff(jb, idx) == nullptr) {
        return;  // still waiting in the direct list, or no longer kept
    }
    RtpJbRecoverInfo *info = RtpJbRecoverOf(node);
    u32 maxRounds = RtpGetMaxAllowRtt();
    if (static_cast<i32>(RtpUtilU32Dif(now, info->stamp)) > 0) {
        // a new round: one round-trip time after the first request of the last
        u32 r = RtpBufferSendCount(node);
        if (r >= maxRounds) {
            return;
        }
        RoundTake(inst, r, info->requestCount);
        info->stamp = now + RtcpTtlForRetrans(static_cast<u32>(inst->rtcp));
        RtpBufferSetSendCount(node, r + 1);
        info->requestCount = 1;
    } else {
        if (info->requestCount >= inst->maxRetrans) {
            return;
        }
        info->requestCount++;
    }
    u32 round = RtpBufferSendCount(node);
    if (round < maxRounds) {
        RoundAdd(inst, round);
    }
    RTP_BUFFER *kept = RtpGetDataSeqBuff(jb, idx);
    if (kept != nullptr) {
        AppendDirect(inst, kept);
    }
}

void RtpLiRecvRtpFb(u32 rtp, u32 rtcp, u32 fmt, u32 count, const RtcpNackItem *items)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Invaild context %x %x", rtp, rtcp);
        return;
    }
    if (fmt == RTCP_FMT_NACK && items != nullptr && inst->sendJitter != nullptr) {
        u32 run = 0;
        bool haveNext = false;
        u16 next = 0;  // the index after the highest set bit of the entry before
        for (u32 e = 0; e < count; e++) {
            if (!(haveNext && items[e].pid == next)) {
                NoteLossRun(inst, run);
                run = 0;
            }
            u32 bits = (static_cast<u32>(items[e].blp) << 1) | 1u;
            u32 idx = RtpUtilSeq2Idx(inst->highestIdx, items[e].pid);
            u32 top = 0;
            for (u32 b = 0; b < kNackBits; b++) {
                if ((bits >> b) & 1u) {
                    top = b;
                }
            }
            for (u32 b = 0; b <= top; b++) {
                if ((bits >> b) & 1u) {
                    RtpRecoverRetransmit(inst, idx + b);
                    run++;
                } else {
                    NoteLossRun(inst, run);
                    run = 0;
                }
            }
            next = static_cast<u16>(items[e].pid + top + 1);
            haveNext = true;
        }
        NoteLossRun(inst, run);
    }
    (void)OsMutexUnLock(lock);
}

u32 RtpLiRecvArqRequest(u32 rtp, u32 rtcp, u16 seq, u32 mask)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Invaild context, %x %x", rtp, rtcp);
        return 1;
    }
    if (RtpRecvrReqRatio(inst) < static_cast<float>(RtpGetMaxResendRate())) {
        RtpArqRetransmit(inst, seq, mask);
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

void RtpRecvContinueLostNum(u32 rtp, u32 count)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Invaild context %lx %lx", static_cast<unsigned long>(rtp),
               static_cast<unsigned long>(count));
        return;
    }
    NoteLossRun(inst, count & 0xFFu);
    (void)OsMutexUnLock(lock);
}

u32 RtpFillContinueLostNum(u32 rtp, RtpContinueLost *out)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockRecvInstance(rtp, out != nullptr, __func__, &lock);
    if (inst == nullptr) {
        return 1;
    }
    u32 cur = inst->history[inst->secondCounter % RTP_HISTORY_SECONDS].longestLossRun;
    u32 prev = inst->history[(inst->secondCounter + RTP_HISTORY_SECONDS - 1) % RTP_HISTORY_SECONDS].longestLossRun;
    out->ssrc = inst->ulSsrc;
    out->count = static_cast<u8>(cur > prev ? cur : prev);
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtpGetRecoverInfo(u32 rtp, u32 *out, u32 periods)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, __func__, "Invaild context", &lock);
    if (inst == nullptr) {
        return 0;
    }
    if (out == nullptr) {
        (void)OsMutexUnLock(lock);
        MP_LOG(MP_LOG_ERROR, "memset failed !");
        return 1;
    }
    *out = 0;
    u32 looked = 0;
    for (u32 second = inst->secondCounter; looked < periods && looked < RTP_HISTORY_SECONDS; second--) {
        u32 run = inst->history[second % RTP_HISTORY_SECONDS].longestLossRun;
        if (run > *out) {
            *out = run;
        }
        looked++;
        if (second == 0) {
            break;
        }
    }
    (void)OsMutexUnLock(lock);
    return looked;
}
