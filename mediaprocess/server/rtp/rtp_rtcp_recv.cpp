/*
 * RTCP receiving: the transport's receive callback walks each compound with
 * every packet's length checked against what is left of the datagram, and
 * hands reports and feedback to the attached RTP instances and the stream
 * layer's callbacks; the stack's own ARQ packets are answered here.
 */
#include <string.h>

#include "media_process_log.h"
#include "nuvi_bytes.h"
#include "rtp_rtcp.h"
#include "rtp_rtcp_internal.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

#define MP_LOG_SOURCE "rtcp"

namespace {

u32 SelfHandle(const RtcpInstance *rtcp)
{
    return static_cast<u32>(rtcp->slot->handle.load(std::memory_order_relaxed));
}

u32 FirstSend(const RtcpInstance *rtcp)
{
    return rtcp->sendNum > 0 ? static_cast<u32>(rtcp->sendTbl[0].rtp) : 0;
}

// Report blocks of an SR or RR: to the send instance they are about, and
// each one tried for the round-trip time.
void HandleBlocks(RtcpInstance *rtcp, const RtpReportBlock *blocks, u32 count)
{
    if (count > RTCP_MAX_COUNT) {
        count = RTCP_MAX_COUNT;
    }
    for (u32 i = 0; i < count; i++) {
        const RtpReportBlock *b = &blocks[i];
        u32 rtp = RtcpGetRtpBySsrc(rtcp, RTP_DIR_SEND, b->ssrc);
        if (rtp != 0) {
            (void)RtpLiRecvSrcList(rtp, b);
            if (rtcp->sndLostNotify != nullptr) {
                rtcp->sndLostNotify(rtcp->slot->owner, rtp, ((b->lost >> 24) * 1000u) >> 8);
            }
        }
        RtpUtilCalcRTT(b, &rtcp->RTT);
    }
}

}  // namespace

void RtcpHandleSR(RtcpInstance *rtcp, const u8 *pkt, u32 len)
{
    RtcpPacket p;
    if (RtpHdrReadSR(pkt, len, &p) == 0) {
        return;
    }
    u32 rtp = RtcpGetRtpBySsrc(rtcp, RTP_DIR_RECV, p.sr.ssrc);
    if (rtp != 0) {
        (void)RtpLiRecvSR(rtp, SelfHandle(rtcp), &p.sr);
        rtcp->storedSrMs = 0;
    } else {
        rtcp->storedSr = p.sr;
        u32 now = RtpUtilMsTime();
        rtcp->storedSrMs = now != 0 ? now : 1;  // 0 means none stored
    }
    HandleBlocks(rtcp, p.sr.blocks, p.common.count);
}

void RtcpHandleRR(RtcpInstance *rtcp, const u8 *pkt, u32 len)
{
    RtcpPacket p;
    if (RtpHdrReadRR(pkt, len, &p) == 0) {
        return;
    }
    HandleBlocks(rtcp, p.rr.blocks, p.common.count);
}

void RtcpHandleRtpFb(RtcpInstance *rtcp, const u8 *pkt, u32 len, const TransAddr *source, u8 shared, u32 *notMine)
{
    RtcpPacket p;
    const u32 fmt = pkt[0] & 0x1fu;
    if (fmt == RTCP_FMT_NACK) {
        u32 n = RtpHdrReadNack(pkt, len, &p);
        u32 rtp = RtcpGetRtpBySsrc(rtcp, RTP_DIR_SEND, p.fb.mediaSsrc);
        if (rtp == 0) {
            if (shared != 0) {
                if (notMine != nullptr) {
                    *notMine = 1;
                }
                RTCP_TRACE(RTCP_LEVEL_WARN, "match ssrc %#x falied", p.fb.mediaSsrc);
                return;
            }
            rtp = FirstSend(rtcp);
        }
        if (rtp != 0 && n > 0) {
            RtpLiRecvRtpFb(rtp, SelfHandle(rtcp), RTCP_FMT_NACK, n, p.fb.nack);
        }
        return;
    }
    if (fmt == RTCP_FMT_TMMBR || fmt == RTCP_FMT_TMMBN) {
        u32 n = RtpHdrReadTmmb(pkt, len, &p);
        RtcpRateItem items[RTCP_MAX_ITEMS];
        memset(items, 0, sizeof(items));
        for (u32 i = 0; i < n && i < RTCP_MAX_ITEMS; i++) {
            const RtcpTmmbItem &t = p.fb.tmmb[i];
            u32 rtp = RtcpGetRtpBySsrc(rtcp, fmt == RTCP_FMT_TMMBR ? RTP_DIR_SEND : RTP_DIR_RECV, t.ssrc);
            u32 kbps = RtpHdrTmmbKbps(t.value);
            MP_LOG(MP_LOG_INFO, "Recv tmmb%d %u/%u Instance=%lx ssrc=%#x %ukbps", static_cast<int>(fmt), i + 1, n,
                   static_cast<unsigned long>(rtp), t.ssrc, kbps);
            items[i].rtp = rtp;
            items[i].kbps = kbps;
            if (source != nullptr) {
                static_assert(sizeof(items[i].source) == sizeof(*source), "both are 28-byte socket addresses");
                memcpy(&items[i].source, source, sizeof(items[i].source));
            }
        }
        RtcpTmmbNotifyFunc fn = fmt == RTCP_FMT_TMMBN ? rtcp->tmmbnNotify : rtcp->tmmbrNotify;
        if (fn != nullptr) {
            fn(rtcp->slot->owner, items, n);
        }
        return;
    }
    RTCP_TRACE(RTCP_LEVEL_WARN, "Unkown RTP-FB %d", static_cast<int>(fmt));
}

void RtcpHandlePsFb(RtcpInstance *rtcp, const u8 *pkt, u32 len)
{
    RtcpPacket p;
    const u32 fmt = pkt[0] & 0x1fu;
    u32 ssrc = 0;
    if (fmt == RTCP_FMT_PLI) {
        if (RtpHdrReadPli(pkt, len, &p) == 0) {
            return;
        }
        ssrc = p.fb.mediaSsrc;
    } else if (fmt == RTCP_FMT_FIR) {
        if (RtpHdrReadFir(pkt, len, &p) == 0) {
            return;
        }
        ssrc = p.fb.fir.ssrc;
    } else {
        RTCP_TRACE(RTCP_LEVEL_WARN, "Unkown PS-FB %d", static_cast<int>(fmt));
        return;
    }
    u32 rtp = RtcpGetRtpBySsrc(rtcp, RTP_DIR_SEND, ssrc);
    if (rtp == 0) {
        if (rtcp->sendNum == 0) {
            return;
        }
        rtp = FirstSend(rtcp);
        if (fmt == RTCP_FMT_PLI) {
            RTCP_TRACE(RTCP_LEVEL_WARN, "PLI ssrc[%x] is not valied, use default handle.", ssrc);
        } else {
            RTCP_TRACE(RTCP_LEVEL_WARN, "FIR ssrc[%x] is not valied, use default handle.", ssrc);
        }
    }
    RtcpIFrameCount(rtcp, rtp);
    if (rtcp->firNotify != nullptr) {
        rtcp->firNotify(rtcp->slot->owner, rtp);
    }
}

void RtcpHandleAppDefine(RtcpInstance *rtcp, const u8 *pkt, u32 len)
{
    if (len >= RTCP_CTLN_MIN_LEN && memcmp(pkt + 8, "CTLN", 4) == 0) {
        RtcpHandleContinueLostNum(rtcp, pkt, len);
        return;
    }
    if (rtcp->sendNum > 0) {
        rtcp->sendTbl[0].recvZoveveCnt++;
    }
}

void RtcpHandleContinueLostNum(RtcpInstance *rtcp, const u8 *pkt, u32 len)
{
    if (len < RTCP_CTLN_MIN_LEN) {
        return;
    }
    u16 length = 0;
    NuviByteReader reader(pkt, len);
    if (!reader.Be16At(2, length) || length < 2) {
        return;
    }
    u32 claimed = (length - 2) / 2;
    if (claimed < 1 || claimed > RTCP_MAX_ITEMS) {
        return;
    }
    RtcpPacket p;
    u32 n = RtpHdrReadCtln(pkt, len, &p);
    for (u32 i = 0; i < n && i < RTCP_MAX_ITEMS; i++) {
        u32 rtp = RtcpGetRtpBySsrc(rtcp, RTP_DIR_SEND, p.ctln.items[i].ssrc);
        if (rtp != 0) {
            RtpRecvContinueLostNum(rtp, p.ctln.items[i].count);
            RtcpCtlnCount(rtcp, rtp);
        }
    }
}

void RtcpHandleArq(RtcpInstance *rtcp, const u8 *pkt, u32 len)
{
    RtpArq arq{};
    if (len != RTP_ARQ_LEN || RtpHdrReadArq(pkt, len, &arq) == 0) {
        RTCP_TRACE(RTCP_LEVEL_ERROR, "Wrong ARQ format");
        return;
    }
    if (arq.type == RTP_ARQ_TYPE_PROBE && arq.phase == RTP_ARQ_PHASE_REQUEST) {
        arq.phase = RTP_ARQ_PHASE_ECHO;
        u8 echo[RTP_ARQ_LEN];
        memcpy(echo, pkt, sizeof(echo));
        echo[24] = 0;
        echo[25] = 0;
        echo[26] = 0;
        echo[27] = static_cast<u8>(RTP_ARQ_PHASE_ECHO);
        if (TransportSendRaw(static_cast<u32>(rtcp->transport), echo, sizeof(echo)) != 0) {
            RTCP_TRACE(RTCP_LEVEL_ERROR, "Send to transport error");
        }
    } else if (arq.type == RTP_ARQ_TYPE_PROBE && arq.phase == RTP_ARQ_PHASE_ECHO) {
        u32 rtt = RtpUtilU32Dif(RtpUtilMsTime(), arq.sendTime);
        if (rtt > RTCP_RTT_LIMIT) {
            RTCP_TRACE(RTCP_LEVEL_ERROR, "ttl(%d) is error", static_cast<int>(rtt));
        } else {
            rtcp->RTT = rtt;
            RTCP_TRACE(RTCP_LEVEL_INFO, "ARQ ttl=%u ms", rtt);
        }
    } else if (arq.type == RTP_ARQ_TYPE_REQUEST) {
        u32 rtp = FirstSend(rtcp);
        if (rtp != 0) {
            (void)RtpLiRecvArqRequest(rtp, SelfHandle(rtcp), static_cast<u16>(arq.firstSeq), arq.lossMask);
        }
    }
}

u32 RtcpRecvData(u32 h, void *arg)
{
    auto *rec = static_cast<TransRecvRecord *>(arg);
    OsMutex *lock = nullptr;
    RtcpInstance *rtcp = RtcpLockInstance(h, __func__, &lock);
    if (rtcp == nullptr) {
        return 1;
    }
    if (rec == nullptr || rec->buffer == nullptr) {
        (void)OsMutexUnLock(lock);
        return 1;
    }
    if (rec->skip != 0) {
        (void)OsMutexUnLock(lock);
        return 0;
    }
    rtcp->recvPkgCnt++;
    RTP_BUFFER *buf = rec->buffer;
    if (RtpHdrIsArq(buf->pData, buf->dataLen)) {
        RtcpHandleArq(rtcp, buf->pData, buf->dataLen);
        (void)OsMutexUnLock(lock);
        return 0;
    }
    u8 *const start = buf->pData;
    const u32 startLen = buf->dataLen;
    u32 notMine = 0;
    const u8 *pkt = nullptr;
    u32 s = 0;
    while (buf->dataLen > 0) {
        s = RtpHdrCheckRtcphdr(buf->pData, buf->dataLen, &pkt);
        if (s == 0) {
            rtcp->badPkgCnt++;
            RTCP_TRACE(RTCP_LEVEL_WARN, "Bad packet at %u of %u", static_cast<u32>(buf->pData - start), startLen);
            break;
        }
        switch (pkt[1]) {
            case RTCP_PT_APP:
                RtcpHandleAppDefine(rtcp, pkt, s);
                if (rtcp->streamNotify != nullptr) {
                    // Positioned through the head room, which a reader of a
                    // shared copy rebuilds the data position from; the copy
                    // keeps the position, so it is not moved back.
                    const u32 at = startLen - buf->dataLen;
                    if (buf->headRoom + at <= OS_SHM_BUFF_HEAD_ROOM_MAX) {
                        buf->pData = start;
                        buf->dataLen = startLen;
                        (void)RtpBufferSeek(buf, static_cast<i32>(at));
                        rtcp->streamNotify(rtcp->slot->owner, h, RTCP_NOTIFY_APP, buf);
                        (void)OsMutexUnLock(lock);
                        return 0;
                    }
                    RTCP_TRACE(RTCP_LEVEL_WARN, "APP packet at %u of %u is past the head room", at, startLen);
                }
                break;
            case RTCP_PT_SR:
                RtcpHandleSR(rtcp, pkt, s);
                break;
            case RTCP_PT_RR:
                RtcpHandleRR(rtcp, pkt, s);
                break;
            case RTCP_PT_RTPFB:
                RtcpHandleRtpFb(rtcp, pkt, s, &rec->from, rec->shared, &notMine);
                break;
            case RTCP_PT_PSFB:
                RtcpHandlePsFb(rtcp, pkt, s);
                break;
            case RTCP_PT_SDES:
                break;
            default:
                RTCP_TRACE(RTCP_LEVEL_WARN, "Unkown %d", static_cast<int>(pkt[1]));
                break;
        }
        buf->pData += s;
        buf->dataLen -= s;
    }
    buf->pData = start;
    buf->dataLen = startLen;
    (void)OsMutexUnLock(lock);
    return notMine != 0 ? 1 : 0;
}
