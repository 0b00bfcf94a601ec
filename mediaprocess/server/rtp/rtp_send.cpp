/*
 * The send path of an RTP instance and the stream identity it stamps on its
 * packets. The stream layer hands complete packets in (RtpSendBuffer), the
 * instance rewrites their headers and queues them; the transport pulls them
 * out one by one (RtpSendData), retransmissions of the direct list first,
 * and every sent packet is kept in the send buffer for retransmission
 * (rtp_retrans.cpp). Every operation runs under the slot lock.
 */
#include "rtp_send.h"

#include <stddef.h>
#include <string.h>
#include <time.h>

#include "media_process_log.h"
#include "mp_log_repeat.h"
#include "nuvi_bytes.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_instance_internal.h"
#include "rtp_shared.h"
#include "rtp_trace.h"
#include "rtp_transport.h"
#include "rtp_util.h"

#define MP_LOG_SOURCE "rtp"

namespace {

const u32 kTraceRtp = 1;      /* trace module "rtp" */
const u32 kTraceFunction = 3; /* trace level "function" */
const u32 kUsecPerSec = 1000000u;

#define RTP_TRACE(fmt, ...) RtpDbgTrace(kTraceRtp, kTraceFunction, "[%s][%d] " fmt, __func__, __LINE__, ##__VA_ARGS__)

u64 MonoUsec()
{
    struct timespec ts = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * kUsecPerSec + (u64)ts.tv_nsec / 1000u;
}

RTP_BUFFER *BufOf(OsShmBuffNode *node)
{
    return reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(node) - offsetof(RTP_BUFFER, node));
}

OsShmBuffNode *HeadOf(RtpBufList *list)
{
    return reinterpret_cast<OsShmBuffNode *>(list);
}

/* The payload octets of an RTP packet, which the sender report counts:
 * what follows the fixed header, the CSRC list and the extension, less the
 * padding. A packet shorter than its header says counts none; one that is
 * no version-2 packet in the clear counts what follows the fixed header. */
u32 PayloadOctets(const u8 *p, u32 len)
{
    if (p == nullptr || len < RTP_HDR_LEN) {
        return 0;
    }
    if ((p[0] >> 6) != RTP_VERSION) {
        return len - RTP_HDR_LEN;
    }
    u32 head = RTP_HDR_LEN + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0) {
        if (len < head + 4u) {
            return 0;
        }
        head += 4u + 4u * NuviLoadBe16(p + head + 2);
    }
    if (len < head) {
        return 0;
    }
    const u32 pad = (p[0] & 0x20u) != 0 ? p[len - 1] : 0u;
    return len - head > pad ? len - head - pad : 0u;
}

RTP_BUFFER *PopFirst(RtpBufList *list)
{
    OsShmBuffNode *head = HeadOf(list);
    OsShmBuffNode *n = head->next;
    if (n == head) {
        return nullptr;
    }
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = n->head = n;
    if (list->count > 0) {
        list->count--;
    }
    return BufOf(n);
}

/* The instance of a handle, locked, for the duration of a scope. */
class Locked {
public:
    Locked(u32 handle, const char *func, const char *text) : inst_(RtpLockInstance(handle, func, text, &lock_)) {}
    ~Locked()
    {
        if (inst_ != nullptr) {
            (void)OsMutexUnLock(lock_);
        }
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    RtpInstance *get() const { return inst_; }

private:
    OsMutex *lock_ = nullptr;
    RtpInstance *const inst_;
};

/* The slot of any kind, locked, for the duration of a scope. */
class LockedSlot {
public:
    LockedSlot(u32 handle, const char *func) : slot_(RtpComLockCtx(handle, func)) {}
    ~LockedSlot()
    {
        if (slot_ != nullptr) {
            (void)OsMutexUnLock(slot_->lock.load(std::memory_order_relaxed));
        }
    }
    LockedSlot(const LockedSlot &) = delete;
    LockedSlot &operator=(const LockedSlot &) = delete;
    RtpComCtx *get() const { return slot_; }
    /* The RTP record of the slot, or none for another kind. */
    RtpInstance *rtp(u32 handle) const
    {
        if (slot_ == nullptr || RTP_HANDLE_KIND(handle) != RTP_KIND_RTP || slot_->instanceSize != sizeof(RtpInstance)) {
            return nullptr;
        }
        return static_cast<RtpInstance *>(slot_->instance);
    }

private:
    RtpComCtx *const slot_;
};

/* Runs set on the RTP record of a handle: 0, 1 for a refused handle or
 * another kind. */
template <typename F> u32 SetOnInstance(u32 handle, const char *func, F &&set)
{
    Locked l(handle, func, "Invaild instance");
    if (l.get() == nullptr) {
        return 1;
    }
    set(l.get());
    return 0;
}

/* Runs set on the slot of a handle of any kind: 0, 1 for a refused handle. */
template <typename F> u32 SetOnSlot(u32 handle, F &&set)
{
    LockedSlot l(handle, nullptr);
    if (l.get() == nullptr) {
        return 1;
    }
    set(l.get());
    return 0;
}

/* Reads a value of the RTP record: 1 for a refused handle, 0 for another kind. */
template <typename F> u32 GetOfInstance(u32 handle, const char *func, F &&get)
{
    LockedSlot l(handle, func);
    if (l.get() == nullptr) {
        return 1;
    }
    RtpInstance *inst = l.rtp(handle);
    return inst == nullptr ? 0 : get(inst);
}

}  // namespace

u32 RtpSetSsrcValue(u32 rtp, u32 ssrc, u8 fixed)
{
    RTP_TRACE("%x %x", rtp, ssrc);
    LockedSlot l(rtp, __func__);
    if (l.get() == nullptr) {
        return 1;
    }
    RtpInstance *inst = l.rtp(rtp);
    if (inst != nullptr && (ssrc != 0 || fixed != 0)) {
        inst->ulSsrc = ssrc;
        inst->fixedSsrc = fixed;
        RtpComNoteSsrc(rtp, ssrc);
    }
    return 0;
}

u32 RtpSetPayload(u32 rtp, u8 pt)
{
    RTP_TRACE("%x %u", rtp, (u32)pt);
    return SetOnInstance(rtp, __func__, [pt](RtpInstance *inst) { inst->payloadType = pt; });
}

u32 RtpSetClockRate(u32 rtp, u32 hz)
{
    return SetOnInstance(rtp, nullptr, [hz](RtpInstance *inst) { inst->clockRate = hz; });
}

namespace {

/* Hands value to a port setter of the instance's transport, under the instance's lock. */
u32 SetOnTransport(u32 rtp, const char *func, u32 (*set)(u32, u32, u32), u32 value)
{
    Locked l(rtp, func, "Invaild instance");
    if (l.get() == nullptr) {
        return 1;
    }
    return set(static_cast<u32>(l.get()->transport), rtp, value);
}

}  // namespace

u32 RtpSetBandwidth(u32 rtp, u32 rate)
{
    RTP_TRACE("%x %u", rtp, rate);
    return SetOnTransport(rtp, __func__, TransportSetBitrate, rate);
}

u32 RtpSetBurstyBandwidth(u32 rtp, u32 burst)
{
    RTP_TRACE("%x %u", rtp, burst);
    return SetOnTransport(rtp, __func__, TransportSetBursty, burst);
}

u32 RtpSetOriginalTimeStamp(u32 rtp, u32 ts)
{
    RTP_TRACE("%x %u", rtp, ts);
    return SetOnInstance(rtp, __func__, [ts](RtpInstance *inst) { inst->timestamp = ts; });
}

u32 RtpSetOriginalSeqNum(u32 rtp, u32 seq)
{
    RTP_TRACE("%x %u", rtp, seq);
    return SetOnInstance(rtp, __func__, [seq](RtpInstance *inst) { inst->highestIdx = seq; });
}

u32 RtpResetSeqNum(u32 rtp)
{
    return SetOnInstance(rtp, __func__, [](RtpInstance *inst) {
        inst->highestIdx = 0;
        inst->firstIdx = 0;
    });
}

u32 RtpSetExtendBEDE(u32 handle, u8 value)
{
    return SetOnSlot(handle, [value](RtpComCtx *slot) { slot->extendCheck = value; });
}

u32 RtpSetQueueId(u32 handle, u32 queueId)
{
    return SetOnSlot(handle, [queueId](RtpComCtx *slot) { slot->queueId = queueId; });
}

u32 RtpSetStreamNotify(u32 rtp, RtpStreamNotifyFunc func)
{
    RTP_TRACE("%x %x", rtp, func != nullptr);
    return SetOnInstance(rtp, __func__, [func](RtpInstance *inst) { inst->streamNotify = func; });
}

u32 RtpSetPktSndTmCallback(u32 rtp, RtpPktSendTimeFunc func)
{
    RTP_TRACE("%x %x", rtp, func != nullptr);
    return SetOnInstance(rtp, __func__, [func](RtpInstance *inst) { inst->pktSendTime = func; });
}

u32 RtpSetCreateRecvRecovery(u32 rtp, RtpRecvRecoveryFunc func)
{
    RTP_TRACE("%x %x", rtp, func != nullptr);
    return SetOnInstance(rtp, __func__, [func](RtpInstance *inst) { inst->recvRecovery = func; });
}

u32 RtpSetRecoverDelayLevel(u32 rtp, u32 ms)
{
    return SetOnInstance(rtp, __func__, [ms](RtpInstance *inst) { inst->recoveryDelayMs = ms; });
}

u32 RtpSetMaxRetransNum(u32 rtp, u32 n)
{
    return SetOnInstance(rtp, nullptr, [n](RtpInstance *inst) {
        inst->maxRetrans = n == 0 ? 1 : (n < RTP_MAX_RETRANS_LIMIT ? n : RTP_MAX_RETRANS_LIMIT);
    });
}

u32 RtpUpdateNwJitter(u32 rtp, u32 ms)
{
    return SetOnInstance(rtp, nullptr, [ms](RtpInstance *inst) { inst->nwJitterMs = ms; });
}

u32 RtpSetIsRunning(u32 rtp, u32 value)
{
    LockedSlot l(rtp, __func__);
    if (l.get() == nullptr) {
        return 1;
    }
    RtpInstance *inst = l.rtp(rtp);
    if (inst != nullptr) {
        inst->running = value;
    }
    if (value == 0) {
        RtpRecordInstance(l.get());
    }
    return 0;
}

u32 RtpGetIsRunning(u32 rtp)
{
    return GetOfInstance(rtp, __func__, [](RtpInstance *inst) { return inst->running; });
}

u32 RtpGetSSRC(u32 rtp)
{
    return GetOfInstance(rtp, __func__, [](RtpInstance *inst) { return inst->ulSsrc; });
}

u32 RtpGetMaxSeq(u32 rtp)
{
    return GetOfInstance(rtp, __func__, [](RtpInstance *inst) { return inst->highestIdx; });
}

u32 RtpGetMaxTs(u32 rtp)
{
    return GetOfInstance(rtp, __func__, [](RtpInstance *inst) { return inst->timestamp; });
}

u32 RtpFillSendReport(u32 rtp, RtpSendReport *out)
{
    Locked l(rtp, __func__, "Invaild rtp instance");
    RtpInstance *inst = l.get();
    if (inst == nullptr) {
        return 1;
    }
    if (RTP_HANDLE_DIR(rtp) == RTP_DIR_RECV || out == nullptr) {
        MP_LOG(MP_LOG_ERROR, "Invaild rtp instance");
        return 1;
    }
    // The wall-clock time and the RTP timestamp of the same instant: the
    // last packet's timestamp advanced by the time since it at the clock rate.
    u32 sec = 0;
    u32 frac = 0;
    (void)RtpUtilGetNTPTime(&sec, &frac);
    u32 ts = inst->timestamp;
    if (inst->lastPacketUsec != 0) {
        u64 now = MonoUsec();
        u64 since = now > inst->lastPacketUsec ? now - inst->lastPacketUsec : 0;
        ts += static_cast<u32>(since * inst->clockRate / kUsecPerSec);
    }
    out->ssrc = inst->ulSsrc;
    out->ntpSec = sec;
    out->ntpFrac = frac;
    out->rtpTs = ts;
    out->packets = inst->nwPackets;
    out->octets = inst->nwOctets;
    return 0;
}

void RtpSendBufferUpdateDelayCaculate(RtpInstance *inst, const RTP_BUFFER *buf)
{
    u32 seq = RtpJbBufSeqIdx(buf) & 0xFFFFu;
    if (seq % RTP_SEND_DELAY_SAMPLE != 0) {
        return;
    }
    if (seq != inst->delaySeq) {
        inst->delaySeq = seq;
        inst->delayInMs = RtpUtilMsTime();
    } else {
        inst->delayOutMs = RtpUtilMsTime();
    }
}

u32 RtpSendBuffer(u32 rtp, RTP_BUFFER *buf, u32 flags)
{
    Locked l(rtp, nullptr, nullptr);
    RtpInstance *inst = l.get();
    if (inst == nullptr || buf == nullptr || inst->queueList.count > RTP_SEND_QUEUE_MAX) {
        return 1;
    }
    inst->recvCalls++;
    RtpHdr hdr;
    if (RtpHdrReadRtphdr(buf->pData, buf->dataLen, &hdr) == 0) {
        MP_LOG_REPEATED(MP_LOG_ERROR, "packet of %u bytes has no RTP header", buf->dataLen);
        return 1;
    }
    // Follow the application's clock, but never by more than a second.
    u32 step = hdr.ts - inst->appTimestamp;
    inst->timestamp += step < inst->clockRate ? step : inst->clockRate;
    inst->appTimestamp = hdr.ts;
    inst->lastPacketUsec = MonoUsec();  // on a send instance: when the timestamp last moved

    u32 len = buf->dataLen;
    inst->appPackets++;
    inst->appBytes += len;
    inst->appBytes2 += len;
    if (hdr.ssrc == inst->appSsrc) {
        u32 old = inst->appSeqIdx;
        u32 idx = RtpUtilSeq2Idx(old, hdr.seq);
        inst->appSeqIdx = idx;
        if (idx > old + 1) {
            inst->appMissing += idx - (old + 1);
        }
    } else {
        MP_LOG(MP_LOG_INFO, "User ssrc change from %x to %x", inst->appSsrc, hdr.ssrc);
        inst->appPackets = 0;
        inst->appBytes = 0;
        inst->appBytes2 = 0;
        inst->appMissing = 0;
        inst->appSsrc = hdr.ssrc;
        inst->appSeqIdx = hdr.seq;
        inst->firstIdx = hdr.seq;
    }

    u32 idx = (flags & RTP_SEND_FLAG_SEQ) != 0 ? inst->highestIdx + 1 : inst->appSeqIdx;
    inst->highestIdx = idx;
    RtpJbBufSetSeqIdx(buf, idx);
    hdr.seq = static_cast<u16>(idx);

    hdr.version = RTP_VERSION;
    hdr.p = 0;
    hdr.cc = 0;
    if ((flags & RTP_SEND_FLAG_PT) != 0) {
        hdr.pt = inst->payloadType & 0x7Fu;
    }
    if ((flags & RTP_SEND_FLAG_SSRC) != 0) {
        hdr.ssrc = inst->ulSsrc;
    }
    if ((flags & RTP_SEND_FLAG_TS) != 0) {
        hdr.ts = inst->timestamp;
    }
    (void)RtpHdrWriteRtphdr(buf->pData, &hdr);
    RtpSendBufferUpdateDelayCaculate(inst, buf);

    RtpSendListAppend(&inst->queueList, buf);
    return 0;
}

void RtpSendListAppend(RtpBufList *list, RTP_BUFFER *buf)
{
    OsShmBuffNode *head = HeadOf(list);
    OsShmBuffNode *n = &buf->node;
    n->next = head;
    n->prev = head->prev;
    head->prev->next = n;
    head->prev = n;
    n->head = head;
    list->count++;
}

u32 RtpSendData(u32 rtp, void *out)
{
    RTP_BUFFER **result = static_cast<RTP_BUFFER **>(out);
    Locked l(rtp, __func__, "Invaild rtp instance");
    RtpInstance *inst = l.get();
    if (inst == nullptr || result == nullptr) {
        return 1;
    }
    *result = nullptr;
    inst->transportCalls++;
    RTP_BUFFER *buf = PopFirst(&inst->directList);
    if (buf == nullptr) {
        buf = PopFirst(&inst->queueList);
    }
    if (buf == nullptr) {
        return 1;
    }
    RtpTestLost(buf);
    RtpBufferSetPeeked(buf, 0);
    if (inst->streamNotify != nullptr) {
        inst->streamNotify(inst->slot->owner, rtp, RTP_NOTIFY_SENT, buf);
    }
    u32 sent = RtpBufferSendCount(buf);
    if (sent == 0) {
        RtpSendBufferUpdateDelayCaculate(inst, buf);
    }
    *result = RtpCopyBuffer(buf);
    RtpBufferSetSendCount(buf, sent + 1);
    RtpUpdateNetworkStatistics(inst, buf->dataLen, PayloadOctets(buf->pData, buf->dataLen));
    if (inst->sendJitter == nullptr || RtpAddData2SeqBuff(inst->sendJitter, buf) != 0) {
        RtpFreeBuffer(buf);
    }
    return 0;
}
