/*
 * RTCP instances: the instance record, attaching RTP instances, composing
 * and queueing compounds, the transport's send callback, the ARQ packets
 * sent at once, and the debug print.
 */
#include "rtp_rtcp.h"

#include <stddef.h>
#include <string.h>

#include "media_process_log.h"
#include "rtp_buffer.h"
#include "rtp_rtcp_internal.h"
#include "rtp_send.h"
#include "rtp_shared.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

#define MP_LOG_SOURCE "rtcp"

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;

u8 *BufData(RTP_BUFFER *buf)
{
    return buf->pData;
}

void QueueAppend(RtpBufferList *list, RTP_BUFFER *buf)
{
    OsShmBuffNode *n = &buf->node;
    OsShmBuffNode *at = &list->node;
    n->next = at;
    n->prev = at->prev;
    at->prev->next = n;
    at->prev = n;
    n->head = &list->node;
    list->count++;
}

RTP_BUFFER *QueueTakeFirst(RtpBufferList *list)
{
    OsShmBuffNode *n = list->node.next;
    if (n == &list->node) {
        return nullptr;
    }
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = n->head = n;  // a list of its own
    if (list->count > 0) {
        list->count--;
    }
    return reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(n) - offsetof(RTP_BUFFER, node));
}

bool TransportValid(u64 transport)
{
    if (transport == 0) {
        return false;
    }
    RtpComCtx *slot = RtpComLockCtx(static_cast<u32>(transport), nullptr);
    if (slot == nullptr) {
        return false;
    }
    (void)OsMutexUnLock(slot->lock.load(std::memory_order_relaxed));
    return true;
}

// The table of a direction: its entries' handles one by one.
template <typename Fn> void ForTable(const RtcpInstance *rec, u32 dir, Fn fn)
{
    if (dir == RTP_DIR_SEND) {
        for (u32 i = 0; i < rec->sendNum; i++) {
            if (fn(i, rec->sendTbl[i].rtp)) {
                return;
            }
        }
    } else if (dir == RTP_DIR_RECV) {
        for (u32 i = 0; i < rec->recvNum; i++) {
            if (fn(i, rec->recvTbl[i].rtp)) {
                return;
            }
        }
    }
}

// A new pool buffer for a compound, after the transport check.
RTP_BUFFER *BeginCompound(RtcpInstance *rec, const char *func)
{
    if (!TransportValid(rec->transport)) {
        RTCP_TRACE_AT(func, RTCP_LEVEL_ERROR, "Invaild transport");
        return nullptr;
    }
    RTP_BUFFER *buf = RtpAllocBufferType();
    if (buf == nullptr) {
        RTCP_TRACE_AT(func, RTCP_LEVEL_ERROR, "RTP_ALLOC_BUFFER failed");
    }
    return buf;
}

void QueueCompound(RtcpInstance *rec, RTP_BUFFER *buf, u32 len)
{
    buf->dataLen = len;
    QueueAppend(&rec->sendQueue, buf);
}

u32 RtpSsrcOf(u32 rtp, u32 *running);

// Whether an SSRC is that of an attached receive instance: a source we hear.
bool HeardSsrc(const RtcpInstance *rec, u32 ssrc)
{
    for (u32 i = 0; i < rec->recvNum; i++) {
        if (RtpSsrcOf(static_cast<u32>(rec->recvTbl[i].rtp), nullptr) == ssrc) {
            return true;
        }
    }
    return false;
}

// The SSRC under which an end that sends no stream reports: drawn at
// random, never 0, and drawn again when it meets a source we hear.
u32 OwnSsrc(RtcpInstance *rec)
{
    for (int tries = 0; tries < 8 && (rec->ownSsrc == 0 || HeardSsrc(rec, rec->ownSsrc)); tries++) {
        rec->ownSsrc = RtpUtilRandWithoutSeed();
    }
    return rec->ownSsrc;
}

// The report that opens every compound: an SR filled by the next send
// instance, or, when no send instance fills one, an RR from the instance's
// own SSRC (sr->sr.ssrc either way). True with *rttBlock prepared from the
// stored SR; *sender tells which report it is.
bool SenderPart(RtcpInstance *rec, RtcpPacket *sr, RtpReportBlock *rttBlock, bool *sender)
{
    memset(sr, 0, sizeof(*sr));
    *sender = false;
    if (rec->sendNum > 0) {
        u32 idx = rec->reportIdx < rec->sendNum ? rec->reportIdx : 0;
        rec->reportIdx = static_cast<u8>(idx + 1);
        RtpSendReport rep{};
        if (RtpFillSendReport(static_cast<u32>(rec->sendTbl[idx].rtp), &rep) == 0) {
            sr->sr.ssrc = rep.ssrc;
            sr->sr.ntpSec = rep.ntpSec;
            sr->sr.ntpFrac = rep.ntpFrac;
            sr->sr.rtpTs = rep.rtpTs;
            sr->sr.pktCount = rep.packets;
            sr->sr.octetCount = rep.octets;
            *sender = true;
        }
    }
    if (!*sender) {
        sr->sr.ssrc = OwnSsrc(rec);
    }
    if (rec->storedSrMs == 0) {
        return false;
    }
    i32 elapsed = static_cast<i32>(RtpUtilU32Dif(RtpUtilMsTime(), rec->storedSrMs));
    if (elapsed <= 0) {
        return false;
    }
    memset(rttBlock, 0, sizeof(*rttBlock));
    rttBlock->ssrc = rec->storedSr.ssrc;
    rttBlock->lsr = (rec->storedSr.ntpSec << 16) | (rec->storedSr.ntpFrac >> 16);
    rttBlock->dlsr = (static_cast<u32>(elapsed) << 16) / 1000u;
    return true;
}

// Writes the report SenderPart filled, with its first n blocks.
u32 WriteReport(u8 *p, u32 cap, u32 n, const RtcpPacket &sr, bool sender)
{
    if (sender) {
        return RtpHdrWriteRtcpSR(p, cap, n, &sr);
    }
    RtcpPacket rr;
    memset(&rr, 0, sizeof(rr));
    rr.rr.ssrc = sr.sr.ssrc;
    memcpy(rr.rr.blocks, sr.sr.blocks, sizeof(rr.rr.blocks));
    return RtpHdrWriteRtcpRR(p, cap, n, &rr);
}

// Queues the report followed by what extra writes behind it (0 bytes: the
// report alone).
template <typename Extra> u32 QueueSrWith(RtcpInstance *rec, const char *func, Extra extra)
{
    RTP_BUFFER *buf = BeginCompound(rec, func);
    if (buf == nullptr) {
        return 1;
    }
    RtcpPacket sr;
    RtpReportBlock rtt;
    bool sender = false;
    (void)SenderPart(rec, &sr, &rtt, &sender);
    u8 *p = BufData(buf);
    u32 cap = buf->dataLen;
    u32 len = WriteReport(p, cap, 0, sr, sender);
    len += extra(p + len, cap - len, sr.sr.ssrc);
    QueueCompound(rec, buf, len);
    return 0;
}

u32 RtpSsrcOf(u32 rtp, u32 *running)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr) {
        if (running != nullptr) {
            *running = 0;
        }
        return 0;
    }
    u32 ssrc = inst->ulSsrc;
    if (running != nullptr) {
        *running = inst->running;
    }
    (void)OsMutexUnLock(lock);
    return ssrc;
}

}  // namespace

RtcpInstance *RtcpLockInstance(u32 h, const char *func, OsMutex **lock)
{
    RtpComCtx *slot = RtpComLockCtx(h, nullptr);
    if (slot == nullptr) {
        RTCP_TRACE_AT(func, RTCP_LEVEL_ERROR, "Invaild context");
        return nullptr;
    }
    OsMutex *held = slot->lock.load(std::memory_order_relaxed);
    if (RTP_HANDLE_KIND(h) != RTP_KIND_RTCP) {
        (void)OsMutexUnLock(held);
        RTCP_TRACE_AT(func, RTCP_LEVEL_ERROR, "Invaild instance");
        return nullptr;
    }
    if (slot->instance == nullptr || slot->instanceSize != sizeof(RtcpInstance)) {
        (void)OsMutexUnLock(held);
        RTCP_TRACE_AT(func, RTCP_LEVEL_ERROR, "Invaild rtcp instance");
        return nullptr;
    }
    *lock = held;
    return static_cast<RtcpInstance *>(slot->instance);
}

u32 RtcpRtpSsrc(u32 rtp)
{
    return RtpSsrcOf(rtp, nullptr);
}

u32 RtcpInstanceInit(RtpComCtx *slot, u32 dir)
{
    RTCP_TRACE(RTCP_LEVEL_FUNC, "dir=%d", static_cast<int>(dir));
    auto *rec = static_cast<RtcpInstance *>(RtpUtilMemMalloc(sizeof(RtcpInstance), __FILE__, __func__, __LINE__));
    if (rec == nullptr) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "malloc error");
        return 1;
    }
    memset(rec, 0, sizeof(*rec));
    rec->slot = slot;
    rec->sendQueue.node.next = rec->sendQueue.node.prev = rec->sendQueue.node.head = &rec->sendQueue.node;
    rec->RTT = RTCP_RTT_DEFAULT;
    slot->instance = rec;
    slot->instanceSize = sizeof(RtcpInstance);
    return 0;
}

void RtcpInstanceDeInit(RtpComCtx *slot)
{
    auto *rec = static_cast<RtcpInstance *>(slot->instance);
    if (rec == nullptr || slot->instanceSize != sizeof(RtcpInstance)) {
        return;
    }
    if (rec->transport != 0) {
        (void)TransportDettach(static_cast<u32>(rec->transport), static_cast<u32>(slot->handle.load()));
    }
    for (RTP_BUFFER *b = QueueTakeFirst(&rec->sendQueue); b != nullptr; b = QueueTakeFirst(&rec->sendQueue)) {
        RtpFreeBuffer(b);
    }
    RtpUtilMemFree(rec);
    slot->instance = nullptr;
    slot->instanceSize = 0;
}

#define RTCP_SETTER(name, field, type, traced)                                                                         \
    u32 name(u32 h, type fn)                                                                                           \
    {                                                                                                                  \
        if (traced) {                                                                                                  \
            RTCP_TRACE(RTCP_LEVEL_FUNC, "%x %x", h, static_cast<u32>(fn != nullptr));                                  \
        }                                                                                                              \
        OsMutex *lock = nullptr;                                                                                       \
        RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);                                                      \
        if (rec == nullptr) {                                                                                          \
            return 1;                                                                                                  \
        }                                                                                                              \
        rec->field = fn;                                                                                               \
        (void)OsMutexUnLock(lock);                                                                                     \
        return 0;                                                                                                      \
    }

RTCP_SETTER(RtcpSetStreamNotify, streamNotify, RtcpStreamNotifyFunc, false)
RTCP_SETTER(RtcpSetTmmbrNotify, tmmbrNotify, RtcpTmmbNotifyFunc, true)
RTCP_SETTER(RtcpSetTmmbnNotify, tmmbnNotify, RtcpTmmbNotifyFunc, true)
RTCP_SETTER(RtcpSetSndLostNotify, sndLostNotify, RtcpSndLostNotifyFunc, true)
RTCP_SETTER(RtcpSetFirNotify, firNotify, RtcpFirNotifyFunc, true)

u32 RtcpConfigTransport(u32 h, u32 transport)
{
    RTCP_TRACE(RTCP_LEVEL_FUNC, "%x %x", h, transport);
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    if (rec->transport == transport) {
        RTCP_TRACE(RTCP_LEVEL_INFO, "same transport");
        (void)OsMutexUnLock(lock);
        return 0;
    }
    if (rec->transport != 0 && TransportValid(rec->transport)) {
        (void)TransportDettach(static_cast<u32>(rec->transport), h);
    }
    rec->transport = 0;
    u32 ret = TransportAttach(transport, h, RtcpRecvData, RtcpSendData, nullptr);
    if (ret == 0) {
        rec->transport = transport;
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 RtcpConfigTransportMultiplex(u32 h, u32 which, u64 value, u32 len)
{
    RTCP_TRACE(RTCP_LEVEL_FUNC, "hdl=%x value=%llu, len=%u", h, static_cast<unsigned long long>(value), len);
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    u32 ret = 1;
    if (TransportValid(rec->transport)) {
        ret = TransportConfigMulitplex(static_cast<u32>(rec->transport), h, which, value, len);
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

void RtcpSetAntiLoss(u32 h, u32 mode)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return;
    }
    rec->antiLoss = mode;
    (void)OsMutexUnLock(lock);
}

u32 RtcpTtl(u32 h)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return RTCP_RTT_DEFAULT;
    }
    u32 rtt = rec->RTT;
    (void)OsMutexUnLock(lock);
    return rtt;
}

u32 RtcpTtlForRetrans(u32 h)
{
    return RtpUtilGetProduct() == 1 ? RTCP_RTT_DEFAULT : RtcpTtl(h);
}

u32 RtcpAttachRtpChannel(u32 h, u32 rtp)
{
    RtpComCtx *slot = RtpComLockCtx(h, nullptr);
    if (slot == nullptr) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Invaild context %x %x", h, rtp);
        return 1;
    }
    OsMutex *lock = slot->lock.load(std::memory_order_relaxed);
    if (RTP_HANDLE_KIND(h) != RTP_KIND_RTCP || slot->instance == nullptr ||
        slot->instanceSize != sizeof(RtcpInstance)) {
        (void)OsMutexUnLock(lock);
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Invaild rtcp instance");
        return 1;
    }
    auto *rec = static_cast<RtcpInstance *>(slot->instance);
    if (RtpComSetSync(rtp, lock) != 0) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "RtpComSetSync error rtp=%lx", static_cast<unsigned long>(rtp));
        (void)OsMutexUnLock(lock);
        return 1;
    }
    u32 ret = 1;
    if (RtcpGetRtpIndex(rec, rtp) != kNone) {
        RTCP_TRACE(RTCP_LEVEL_WARN, "Already attached rtcp=%x rtp=%x", h, rtp);
        ret = RtpSetRtcpHandle(rtp, h);
    } else if (RTP_HANDLE_DIR(rtp) == RTP_DIR_SEND) {
        if (rec->sendNum < RTCP_TABLE_NUM && (ret = RtpSetRtcpHandle(rtp, h)) == 0) {
            rec->sendTbl[rec->sendNum] = RtcpSendEntry{rtp, 0, 0, 0};
            rec->sendNum++;
        } else {
            ret = 1;
        }
    } else if (RTP_HANDLE_DIR(rtp) == RTP_DIR_RECV) {
        if (rec->recvNum < RTCP_TABLE_NUM && (ret = RtpSetRtcpHandle(rtp, h)) == 0) {
            rec->recvTbl[rec->recvNum] = RtcpRecvEntry{rtp, 0, 0, 0};
            rec->recvNum++;
        } else {
            ret = 1;
        }
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 RtcpDettachRtpChannel(u32 h, u32 rtp)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    u32 idx = RtcpGetRtpIndex(rec, rtp);
    u32 ret = 1;
    if (idx != kNone) {
        if (RTP_HANDLE_DIR(rtp) == RTP_DIR_SEND) {
            memmove(&rec->sendTbl[idx], &rec->sendTbl[idx + 1], (rec->sendNum - idx - 1) * sizeof(RtcpSendEntry));
            rec->sendNum--;
            memset(&rec->sendTbl[rec->sendNum], 0, sizeof(RtcpSendEntry));
        } else {
            memmove(&rec->recvTbl[idx], &rec->recvTbl[idx + 1], (rec->recvNum - idx - 1) * sizeof(RtcpRecvEntry));
            rec->recvNum--;
            memset(&rec->recvTbl[rec->recvNum], 0, sizeof(RtcpRecvEntry));
        }
        ret = RtpSetRtcpHandle(rtp, 0);
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 RtcpGetRtpIndex(const RtcpInstance *rec, u32 rtp)
{
    u32 found = kNone;
    ForTable(rec, RTP_HANDLE_DIR(rtp), [&](u32 i, u64 h) {
        if (h == rtp) {
            found = i;
            return true;
        }
        return false;
    });
    return found;
}

u32 RtcpGetRtpBySsrc(const RtcpInstance *rec, u32 dir, u32 ssrc)
{
    u32 found = 0;
    ForTable(rec, dir, [&](u32, u64 h) {
        u32 running = 0;
        if (RtpSsrcOf(static_cast<u32>(h), &running) == ssrc && running != 0) {
            found = static_cast<u32>(h);
            return true;
        }
        return false;
    });
    return found;
}

namespace {

// The n-th (0 first, 1 second, 2 third) counter of rtp's entry.
void CountFor(RtcpInstance *rec, u32 rtp, u32 which)
{
    u32 idx = RtcpGetRtpIndex(rec, rtp);
    if (idx == kNone) {
        return;
    }
    if (RTP_HANDLE_DIR(rtp) == RTP_DIR_SEND) {
        RtcpSendEntry &e = rec->sendTbl[idx];
        (which == 0 ? e.recvIframeCnt : which == 1 ? e.recvZoveveCnt : e.recvCtlnCnt)++;
    } else {
        RtcpRecvEntry &e = rec->recvTbl[idx];
        (which == 0 ? e.reqIframeCnt : which == 1 ? e.reqZoveveCnt : e.reqCtlnCnt)++;
    }
}

}  // namespace

void RtcpIFrameCount(RtcpInstance *rec, u32 rtp)
{
    CountFor(rec, rtp, 0);
}

void RtcpZoveveCount(RtcpInstance *rec, u32 rtp)
{
    CountFor(rec, rtp, 1);
}

void RtcpCtlnCount(RtcpInstance *rec, u32 rtp)
{
    CountFor(rec, rtp, 2);
}

namespace {

u32 TmmbValue(u32 rate)
{
    return (RTCP_TMMB_EXPONENT << 26) | ((rate % 65536u) << 9) | RTCP_TMMB_OVERHEAD;
}

// Queues a compound of an SR and what extra writes behind it (extra is given
// the instance, the place, the room and the sender's SSRC) under the lock of
// the RTCP instance h: 1 when h names none.
template <typename Extra> u32 QueueSrLocked(u32 h, const char *func, Extra extra)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, func, &lock);
    if (rec == nullptr) {
        return 1;
    }
    u32 ret = QueueSrWith(rec, func, [&](u8 *p, u32 cap, u32 ssrc) -> u32 { return extra(rec, p, cap, ssrc); });
    (void)OsMutexUnLock(lock);
    return ret;
}

}  // namespace

u32 RtcpSendRtpFB(u32 h, u32 rtp, u32 fmt, u32 rate)
{
    RTCP_TRACE(RTCP_LEVEL_FUNC, "rtcp=%x rtp=%x type=%x", h, rtp, fmt);
    return QueueSrLocked(h, __func__, [&](RtcpInstance *, u8 *p, u32 cap, u32 ssrc) -> u32 {
        u32 rtpSsrc = RtcpRtpSsrc(rtp);
        if (fmt != RTCP_FMT_TMMBR && fmt != RTCP_FMT_TMMBN) {
            return 0;
        }
        RtcpPacket fb;
        memset(&fb, 0, sizeof(fb));
        fb.fb.senderSsrc = ssrc;
        fb.fb.tmmb[0].ssrc = rtpSsrc;
        fb.fb.tmmb[0].value = TmmbValue(rate);
        return RtpHdrWriteRtcpTmmb(p, cap, &fb, fmt);
    });
}

u32 RtcpSendCompFeekBack(u32 h, u32 fmt, const StreamFlowItem *flows, u32 n)
{
    return QueueSrLocked(h, __func__, [&](RtcpInstance *, u8 *p, u32 cap, u32) -> u32 {
        if ((fmt != RTCP_FMT_TMMBR && fmt != RTCP_FMT_TMMBN) || flows == nullptr) {
            return 0;
        }
        RtcpPacket fb;
        memset(&fb, 0, sizeof(fb));
        u32 count = n < RTCP_MAX_ITEMS ? n : RTCP_MAX_ITEMS;
        for (u32 i = 0; i < count; i++) {
            fb.fb.tmmb[i].ssrc = flows[i].ssrc;
            fb.fb.tmmb[i].value = TmmbValue(flows[i].rate);
            MP_LOG(MP_LOG_INFO, "Send multi flow request, ssrc:%#x, rate:%u", flows[i].ssrc, flows[i].rate);
        }
        return RtpHdrWriteRtcpTmmb(p, cap, &fb, fmt);
    });
}

u32 RtcpSendPSFB(u32 h, u32 rtp, u32 type)
{
    RTCP_TRACE(RTCP_LEVEL_FUNC, "rtpHdl=%x rtpHdl=%x psType=%x", h, rtp, type);
    return QueueSrLocked(h, __func__, [&](RtcpInstance *rec, u8 *p, u32 cap, u32) -> u32 {
        u32 rtpSsrc = RtcpRtpSsrc(rtp);
        RtcpPacket fb;
        memset(&fb, 0, sizeof(fb));
        u32 len = 0;
        if (type == RTCP_PSFB_PLI) {
            fb.fb.mediaSsrc = rtpSsrc;
            len = RtpHdrWriteRtcpPli(p, cap, &fb);
        } else if (type == RTCP_PSFB_FIR) {
            fb.fb.fir.ssrc = rtpSsrc;
            fb.fb.fir.seq = rec->firSeq;
            len = RtpHdrWriteRtcpFir(p, cap, &fb);
            if (len != 0) {
                rec->firSeq = static_cast<u8>(rec->firSeq + 1);
            }
        } else {
            RTCP_TRACE(RTCP_LEVEL_WARN, "Unsupported type %d", static_cast<int>(type));
            return 0;
        }
        if (len != 0) {
            RtcpIFrameCount(rec, rtp);
        }
        return len;
    });
}

u32 RtcpSendApplicationSpecPkt(u32 h, u32 rtp, const u8 *data, u32 len)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    u32 ret = QueueSrWith(rec, __func__, [&](u8 *p, u32 cap, u32) -> u32 {
        if (data == nullptr || len > cap) {
            return 0;
        }
        memcpy(p, data, len);
        return len;
    });
    RtcpZoveveCount(rec, rtp);
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 RtcpNetworkFeedback(u32 h)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    if (rec->transport == 0 || IsTransportExist(static_cast<u32>(rec->transport), h) == 0) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Invaild transport, rtcp %#x", h);
        (void)OsMutexUnLock(lock);
        return 1;
    }
    RTP_BUFFER *buf = RtpAllocBufferType();
    if (buf == nullptr) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "RTP_ALLOC_BUFFER failed");
        (void)OsMutexUnLock(lock);
        return 1;
    }
    RtcpPacket sr;
    RtpReportBlock rtt;
    bool sender = false;
    bool hasRtt = SenderPart(rec, &sr, &rtt, &sender);
    u32 blocks = 0;
    if (hasRtt) {
        sr.sr.blocks[blocks++] = rtt;
    }
    u32 scan = rec->recvNum < RTCP_MAX_ITEMS ? rec->recvNum : RTCP_MAX_ITEMS;
    for (u32 i = 0; i < scan && blocks < RTCP_MAX_COUNT; i++) {
        if (RtpFillSource(static_cast<u32>(rec->recvTbl[i].rtp), &sr.sr.blocks[blocks]) == 0) {
            blocks++;
        } else {
            memset(&sr.sr.blocks[blocks], 0, sizeof(RtpReportBlock));
        }
    }
    u8 *p = BufData(buf);
    u32 cap = buf->dataLen;
    u32 len = WriteReport(p, cap, blocks, sr, sender);
    if (rec->antiLoss != 0 && rec->recvNum > 0) {
        RtcpPacket ctln;
        memset(&ctln, 0, sizeof(ctln));
        ctln.ctln.ssrc = sr.sr.ssrc;
        u32 items = 0;
        for (u32 i = 0; i < scan; i++) {
            if (RtpFillContinueLostNum(static_cast<u32>(rec->recvTbl[i].rtp), &ctln.ctln.items[items]) == 0) {
                items++;
                rec->recvTbl[i].reqCtlnCnt++;
            }
        }
        len += RtpHdrWriteRtcpContinueLossNum(p + len, cap - len, items, &ctln);
    }
    QueueCompound(rec, buf, len);
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtcpNackReqRecovery(u32 h, u32 rtp, const RtcpReqList *req)
{
    if (req == nullptr || h == 0 || rtp == 0) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Invaild param");
        return 1;
    }
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    if (!TransportValid(rec->transport)) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Invaild transport");
        (void)OsMutexUnLock(lock);
        return 1;
    }
    u32 sender = rec->sendNum > 0 ? RtcpRtpSsrc(static_cast<u32>(rec->sendTbl[0].rtp)) : 0;
    if (sender == 0) {
        sender = OwnSsrc(rec);  // an end that sends no stream asks under its own SSRC
    }
    u32 media = RtcpRtpSsrc(rtp);
    u32 ret = 0;
    for (u32 done = 0; done < req->count;) {
        RTP_BUFFER *buf = RtpAllocBufferType();
        if (buf == nullptr) {
            RTCP_TRACE(RTCP_LEVEL_ERROR, "RTP_ALLOC_BUFFER failed %u %u", done, req->count);
            ret = 1;
            break;
        }
        RtcpPacket rr;
        memset(&rr, 0, sizeof(rr));
        rr.rr.ssrc = sender;
        u8 *p = BufData(buf);
        u32 cap = buf->dataLen;
        u32 len = RtpHdrWriteRtcpRR(p, cap, 0, &rr);
        RtcpPacket fb;
        memset(&fb, 0, sizeof(fb));
        fb.fb.senderSsrc = sender;
        fb.fb.mediaSsrc = media;
        u32 n = req->count - done < RTCP_MAX_ITEMS ? req->count - done : RTCP_MAX_ITEMS;
        for (u32 i = 0; i < n; i++) {
            fb.fb.nack[i].pid = static_cast<u16>(req->entries[done + i].seq);
            fb.fb.nack[i].blp = static_cast<u16>(req->entries[done + i].blp);
        }
        len += RtpHdrWriteRtcpNack(p + len, cap - len, &fb, n);
        QueueCompound(rec, buf, len);
        done += n;
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 RtcpArqReqRecovery(u32 h, const RtcpReqList *req)
{
    if (req == nullptr) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Invaild param");
        return 1;
    }
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    RtpArq arq{};
    arq.type = RTP_ARQ_TYPE_REQUEST;
    u8 pkt[RTP_ARQ_LEN];
    for (u32 i = 0; i < req->count; i++) {
        arq.firstSeq = req->entries[i].seq;
        arq.lossMask = (req->entries[i].blp << 1) | 1u;
        (void)RtpHdrWriteArq(pkt, sizeof(pkt), &arq);
        if (TransportSendRaw(static_cast<u32>(rec->transport), pkt, RTP_ARQ_LEN) != 0) {
            RTCP_TRACE(RTCP_LEVEL_ERROR, "Send to transport error");
        }
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtcpArqReqTTL(u32 h)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    RtpArq arq{};
    arq.type = RTP_ARQ_TYPE_PROBE;
    arq.phase = RTP_ARQ_PHASE_REQUEST;
    arq.sendTime = RtpUtilMsTime();
    u8 pkt[RTP_ARQ_LEN];
    (void)RtpHdrWriteArq(pkt, sizeof(pkt), &arq);
    u32 ret = 0;
    if (TransportSendRaw(static_cast<u32>(rec->transport), pkt, RTP_ARQ_LEN) != 0) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Send to transport error");
        ret = 1;
    }
    (void)OsMutexUnLock(lock);
    return ret;
}

u32 RtcpSendData(u32 h, void *out)
{
    RtpComCtx *slot = RtpComLockCtx(h, nullptr);
    if (slot == nullptr) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Invaild context");
        return 1;
    }
    OsMutex *lock = slot->lock.load(std::memory_order_relaxed);
    auto *rec = static_cast<RtcpInstance *>(slot->instance);
    if (RTP_HANDLE_KIND(h) != RTP_KIND_RTCP || rec == nullptr || slot->instanceSize != sizeof(RtcpInstance)) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "pstRtcp is NULL");
        (void)OsMutexUnLock(lock);
        return 1;
    }
    rec->sendPkgCnt++;
    RTP_BUFFER *buf = QueueTakeFirst(&rec->sendQueue);
    if (buf == nullptr) {
        (void)OsMutexUnLock(lock);
        return 1;
    }
    if (rec->streamNotify != nullptr) {
        rec->streamNotify(slot->owner, h, RTCP_NOTIFY_SENT, buf);
    }
    if (out != nullptr) {
        *static_cast<RTP_BUFFER **>(out) = buf;
    } else {
        RtpFreeBuffer(buf);
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtcpGetNetWorkInfo(u32 h, u32 *out)
{
    OsMutex *lock = nullptr;
    RtcpInstance *rec = RtcpLockInstance(h, __func__, &lock);
    if (rec == nullptr) {
        return 1;
    }
    if (out != nullptr) {
        *out = rec->recvPkgCnt;
    }
    (void)OsMutexUnLock(lock);
    return 0;
}

u32 RtcpInsPrint(RtpComCtx *slot, char *text, u32 size)
{
    if (slot == nullptr || text == nullptr || slot->instance == nullptr || slot->instanceSize != sizeof(RtcpInstance)) {
        return 0;
    }
    const auto *rec = static_cast<const RtcpInstance *>(slot->instance);
    u32 n = RtpUtilStringCat(text, size, "RTT=%u Cache=%u EncryptError=%u sendPkgCnt=%u\r\n", rec->RTT,
                             static_cast<u32>(rec->sendQueue.count), rec->EncryptError, rec->sendPkgCnt);
    n += RtpUtilStringCat(text, size, "\r\nsendtbl=%u\r\n", rec->sendNum);
    for (u32 i = 0; i < rec->sendNum; i++) {
        const RtcpSendEntry &e = rec->sendTbl[i];
        n += RtpUtilStringCat(text, size, "[%2u]=%#-10x recvIframeCnt=%u recvZoveveCnt=%u recvCtlnCnt=%u\r\n", i,
                              static_cast<u32>(e.rtp), e.recvIframeCnt, e.recvZoveveCnt, e.recvCtlnCnt);
    }
    n += RtpUtilStringCat(text, size, "\r\nrecvtbl=%u\r\n", rec->recvNum);
    for (u32 i = 0; i < rec->recvNum; i++) {
        const RtcpRecvEntry &e = rec->recvTbl[i];
        n += RtpUtilStringCat(text, size, "[%2u]=%#-10x reqIframeCnt=%u reqZoveveCnt=%u reqCtlnCnt=%u\r\n", i,
                              static_cast<u32>(e.rtp), e.reqIframeCnt, e.reqZoveveCnt, e.reqCtlnCnt);
    }
    n += RtpUtilStringCat(text, size, "\r\ntransport=0x%lx\r\n", static_cast<unsigned long>(rec->transport));
    return n;
}

u32 RtcpStreamLogPrint(u32, char *, u32)
{
    return 0;
}
