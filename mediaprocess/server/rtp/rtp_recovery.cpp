/*
 * The periodic tick of an RTP instance and the receive side of
 * retransmission: flushing both sequence buffers, and for a receive buffer
 * in ARQ or NACK mode a request for the missing indexes every request delay,
 * built from the recovery nodes (or from what the stream layer's recovery
 * callback names) and handed to the RTCP instance. The send side that
 * answers the requests is in rtp_retrans.cpp.
 */
#include <stddef.h>

#include "rtp_send.h"
#include "rtp_util.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

#define MP_LOG_SOURCE "rtp"

namespace {

const u32 kTraceRtp = 1;   /* trace module "rtp" */
const u32 kTraceError = 0; /* trace level "error" */
const u32 kMarkerRequested = 1;
const u32 kMaxAutoDelayMs = 30;
const u32 kAutoDelayPerPacket = 32;

RTP_BUFFER *BufOf(OsShmBuffNode *node)
{
    return reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(node) - offsetof(RTP_BUFFER, node));
}

/* The recovery node after node in its list, or none. */
RTP_BUFFER *NextNode(RtpJitterBuffer *jb, RTP_BUFFER *node)
{
    OsShmBuffNode *next = node->node.next;
    return next == &jb->recoverList->node ? nullptr : BufOf(next);
}

u32 MarkerOf(const RtpJitterBuffer *jb, u32 idx)
{
    return jb->status[idx % RTP_JB_STATUS_NUM] >> RTP_JB_MARKER_SHIFT;
}

u32 HandleOf(const RtpInstance *inst)
{
    return static_cast<u32>(inst->slot->handle.load(std::memory_order_relaxed));
}

/* Where the walk over the gaps starts: the read position, else the first packet. */
RTP_BUFFER *WalkStart(RtpJitterBuffer *jb)
{
    RTP_BUFFER *start = RtpGetReadPointer(jb);
    return start != nullptr ? start : RtpGetDataHeader(jb);
}

/* Marks a node and, while it still waits for its packet, asks for it. */
void AskFor(RtpInstance *inst, RtpRecoveryList *list, RTP_BUFFER *node)
{
    RtpJitterBuffer *jb = inst->recvJitter;
    u32 idx = RtpJbBufSeqIdx(node);
    RtpSetRecoverNodeStatus(inst, node, kMarkerRequested);
    RtpJbRecoverInfo *info = RtpJbRecoverOf(node);
    if (info->data == nullptr && MarkerOf(jb, idx) == kMarkerRequested && RtpAddReoveryInfo(list, idx) == 0) {
        info->requestCount++;
    }
}

}  // namespace

void RtpSetRecoverNodeStatus(RtpInstance *inst, RTP_BUFFER *node, u32 mark)
{
    RtpJitterBuffer *jb = inst->recvJitter;
    if (jb == nullptr || node == nullptr) {
        return;
    }
    u32 idx = RtpJbBufSeqIdx(node);
    if (mark == kMarkerRequested) {
        if (MarkerOf(jb, idx) != 0) {
            return;
        }
        if (inst->cacheMode == RTP_CACHE_ARQ && static_cast<float>(RtpGetMaxResendRate()) < RtpRecvrReqRatio(inst)) {
            return;
        }
        RtpSetSeqBuffMarker(jb, idx, kMarkerRequested);
    } else if (mark == 0 && RtpJbRecoverOf(node)->requestCount == 0) {
        RtpSetSeqBuffMarker(jb, idx, 0);
    }
}

u32 RtpRecoveryReqDelay(RtpInstance *inst)
{
    if (inst->recoveryDelayMs != 0) {
        return inst->recoveryDelayMs;
    }
    if (inst->recvJitter == nullptr) {
        return 0;
    }
    u32 perPacket = RtpPktAvgDelay(inst->recvJitter) / 1000;
    u32 limit = RtpJbLength(inst->recvJitter) / (3 * RtpGetMaxAllowRtt());
    if (perPacket >= limit) {
        return 0;
    }
    u32 delay = kAutoDelayPerPacket * perPacket;
    delay = delay < limit ? delay : limit;
    return delay < kMaxAutoDelayMs ? delay : kMaxAutoDelayMs;
}

void RtpUpdateRecoverDelayAndCreateList(RtpInstance *inst, RtpRecoveryList *list)
{
    list->count = 0;
    RtpJitterBuffer *jb = inst->recvJitter;
    RTP_BUFFER *start = jb == nullptr ? nullptr : WalkStart(jb);
    if (start == nullptr) {
        return;
    }
    if (inst->recvRecovery != nullptr) {
        u32 chosen[RTP_RECOVERY_CB_ENTRIES] = {};
        u32 n = inst->recvRecovery(inst->slot->owner, HandleOf(inst), start, chosen, RTP_RECOVERY_CB_ENTRIES);
        if (n == 0) {
            return;
        }
        if (n != RTP_RECOVERY_STACK_CHOOSES) {
            if (n > RTP_RECOVERY_CB_ENTRIES) {
                n = RTP_RECOVERY_CB_ENTRIES;  // never past the array it was given
            }
            for (u32 i = 0; i < n; i++) {
                u32 idx = RtpUtilSeq2Idx(inst->highestIdx, static_cast<u16>(chosen[i]));
                RTP_BUFFER *node = RtpPeekRecvrySeqBuff(jb, idx);
                if (node == nullptr) {
                    RtpDbgTrace(kTraceRtp, kTraceError, "[%s][%d] user=%u not in recover list", __func__, __LINE__,
                                idx);
                    continue;
                }
                AskFor(inst, list, node);
            }
            return;
        }
    }
    for (RTP_BUFFER *node = RtpPeekNextRecvery(jb, start); node != nullptr; node = NextNode(jb, node)) {
        AskFor(inst, list, node);
    }
}

void RtpUpdateContinueLostNum(RtpInstance *inst)
{
    RtpJitterBuffer *jb = inst->recvJitter;
    RTP_BUFFER *start = jb == nullptr ? nullptr : WalkStart(jb);
    if (start == nullptr) {
        return;
    }
    u32 longest = 0;
    u32 run = 0;
    u32 prev = 0;
    for (RTP_BUFFER *node = RtpPeekNextRecvery(jb, start); node != nullptr; node = NextNode(jb, node)) {
        u32 idx = RtpJbBufSeqIdx(node);
        run = run != 0 && idx == prev + 1 ? run + 1 : 1;
        prev = idx;
        longest = run > longest ? run : longest;
    }
    if (longest > inst->curLongestLossRun) {
        inst->curLongestLossRun = longest;
    }
}

void RtpRecoveryRequest(RtpInstance *inst)
{
    RtpRecoveryList list;
    RtpUpdateRecoverDelayAndCreateList(inst, &list);
    RtpUpdateContinueLostNum(inst);
    // The list has the request list's layout: a count, then { sequence, mask } pairs.
    const RtcpReqList *req = reinterpret_cast<const RtcpReqList *>(&list);
    if (inst->cacheMode == RTP_CACHE_NACK) {
        (void)RtcpNackReqRecovery(static_cast<u32>(inst->rtcp), HandleOf(inst), req);
    } else if (inst->cacheMode == RTP_CACHE_ARQ) {
        (void)RtcpArqReqRecovery(static_cast<u32>(inst->rtcp), req);
    }
}

void RtpTickTask(u32 rtp, u32 elapsed)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        return;
    }
    if (inst->recvJitter != nullptr && inst->hold == 0) {
        RtpFlushJitterBuffer(inst->recvJitter, elapsed);
        if (inst->recoveryTimerUsec < elapsed) {
            RtpRecoveryRequest(inst);
            inst->recoveryTimerUsec = RtpRecoveryReqDelay(inst) * 1000u;
        } else {
            inst->recoveryTimerUsec -= elapsed;
        }
    }
    if (inst->sendJitter != nullptr) {
        RtpFlushJitterBuffer(inst->sendJitter, elapsed);
    }
    (void)RtpUtilAddAvgVal(inst->queueAvg, static_cast<i64>(inst->queueList.count));
    RtpCalcNetworkStatic(inst, elapsed);
    (void)OsMutexUnLock(lock);
}
