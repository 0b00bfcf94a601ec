/*
 * Stand-in for the parts of the RTP/RTCP stack of the media-process server
 * that are not built yet: there are no RTCP records, so none can be
 * created, and every operation of those parts on a handle is refused.
 */
#include "rtp_instance.h"
#include "rtp_transport.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 RtpSetIsRunning(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpSetSsrcValue(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpSetOriginalTimeStamp(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpSetOriginalSeqNum(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpGetSSRC(u32)
{
    return 0;
}

NUVI_WEAK u32 RtpGetMaxSeq(u32)
{
    return 0;
}

NUVI_WEAK u32 RtpGetMaxTs(u32)
{
    return 0;
}

NUVI_WEAK u32 RtpResetSeqNum(u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtcpAttachRtpChannel(u32, u32)
NUVI_WEAK u32 TransportUserControl(u32, u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportGetTransports(u32, u32 *, u32)
{
    return 0;
}

NUVI_WEAK u32 CryptoSessionDestory(u64)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpApiRemoveBufferPool(void)
{
    return MP_RESULT_FAIL;
}

/* ---- called by the instance table (rtp_instance.cpp) ---- */

NUVI_WEAK u32 RtcpDettachRtpChannel(u32, u32)
NUVI_WEAK u32 TransportInit(void)
{
    return MP_RESULT_OK;  // no transport layer yet: nothing to start
}

NUVI_WEAK u32 TransportAttach(u32, u32, RtpRecvHandler, RtpSendHandler, RtpTickHandler)
{
    return MP_RESULT_FAIL;
}

/* No RTCP records yet: creating one fails. */
NUVI_WEAK u32 RtcpInstanceInit(RtpComCtx *, u32)
NUVI_WEAK u32 TransportDettach(u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtcpInstanceDeInit(RtpComCtx *)
NUVI_WEAK u32 TransportConfigMulitplex(u32, u32, u32, u64, u32)
{
    return MP_RESULT_FAIL;
}

/* No transport records yet: creating one fails. */
NUVI_WEAK u32 TransInstanceInit(RtpComCtx *, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void TransInstanceDeInit(RtpComCtx *)
{
}

NUVI_WEAK void RtpRecordInstance(RtpComCtx *)
{
}

/* No jitter buffer is created yet, so there is none to free. */
NUVI_WEAK void RtpFreeJitterBuffer(RtpJitterBuffer **)
{
}

NUVI_WEAK u32 RtpSendData(u32, void *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtpTickTask(u32, u32)
{
}

/* ---- RTP buffers ----
 * No pool yet, so no buffer reaches these. */
/* ---- called by the receive path (rtp_recv.cpp, rtp_statistics.cpp) ---- */

/* buffers: no pool here, so no buffer exists to take a reference on */
NUVI_WEAK RTP_BUFFER *RtpCopyBuffer(RTP_BUFFER *)
{
    return nullptr;
}

NUVI_WEAK i32 RtpBufferSeek(RTP_BUFFER *, i32)
/* ---- called by the RTCP instance (rtp_rtcp.cpp, rtp_rtcp_recv.cpp) ---- */

/* send path: the sender part of an SR from the instance's record */
NUVI_WEAK u32 RtpFillSendReport(u32 rtp, RtpSendReport *out)
{
    OsMutex *lock = nullptr;
    RtpInstance *inst = RtpLockInstance(rtp, nullptr, nullptr, &lock);
    if (inst == nullptr || out == nullptr) {
        if (inst != nullptr) {
            (void)OsMutexUnLock(lock);
        }
        return MP_RESULT_FAIL;
    }
    out->ssrc = inst->ulSsrc;
    (void)RtpUtilGetNTPTime(&out->ntpSec, &out->ntpFrac);
    out->rtpTs = 0;
    out->pktCount = inst->nwPackets;
    out->octetCount = inst->nwOctets;
    (void)OsMutexUnLock(lock);
    return MP_RESULT_OK;
}

/* receive path and statistics: no reception is kept yet */
NUVI_WEAK u32 RtpFillSource(u32, RtpReportBlock *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpLiRecvSR(u32, u32, const RtcpPacket *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpLiRecvSrcList(u32, const RtpReportBlock *)
{
    return MP_RESULT_FAIL;
}

/* retransmission: nothing is kept to resend yet */
NUVI_WEAK void RtpLiRecvRtpFb(u32, u32, u32, u32, const RtcpNackItem *)
{
}

NUVI_WEAK u32 RtpLiRecvArqRequest(u32, u32, u16, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtpRecvContinueLostNum(u32, u32)
{
}

NUVI_WEAK u32 RtpFillContinueLostNum(u32, RtcpCtlnItem *)
{
    return MP_RESULT_FAIL;
}

/* transport: no transport records yet */
NUVI_WEAK u32 IsTransportExist(u32, u32)
{
    return 0;
}

NUVI_WEAK void RtpBufferRewind(RTP_BUFFER *)
{
}

/* ---- instance prints, RTCP instance ---- */
NUVI_WEAK u32 RtpStreamLogPrint(u32, char *, u32)
{
    return 0;
}

NUVI_WEAK u32 RtcpStreamLogPrint(u32, char *, u32)
{
    return 0;
/* retransmission: the rounds allowed by product type; nothing is requested */
NUVI_WEAK u32 RtpGetMaxAllowRtt(void)
{
    return RtpUtilGetProduct() == 1 ? 9u : 4u;
}

NUVI_WEAK float RtpRecvrReqRatio(RtpInstance *)
{
    return 0.0f;
}

/* RTCP send: no RTCP records, so every handle is invalid and gets 60 ms */
NUVI_WEAK u32 RtcpTtlForRetrans(u32)
{
    return 60u;
NUVI_WEAK u32 TransportSendRaw(u32, const u8 *, u32)
{
    return MP_RESULT_FAIL;
}

/* trace: no switch is on yet, so nothing is traced */
NUVI_WEAK void RtpDbgTrace(u32, u32, const char *, ...)
{
}
