/*
 * Stand-in for the parts of the RTP/RTCP/transport stack of the
 * media-process server that are not built yet: there are no RTCP or
 * transport records, so neither can be created, no transport is listed, and
 * every operation of those parts on a handle is refused.
 */
#include "rtp_instance.h"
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

NUVI_WEAK u32 RtpResetStatistics(u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpResetSeqNum(u32)
{
    return MP_RESULT_FAIL;
}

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

NUVI_WEAK u32 TransportInit(void)
{
    return MP_RESULT_OK;  // no transport layer yet: nothing to start
}

NUVI_WEAK u32 TransportAttach(u32, u32, RtpRecvHandler, RtpSendHandler, RtpTickHandler)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportDettach(u32, u32)
{
    return MP_RESULT_FAIL;
}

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

/* Nothing fills an instance's lists yet, so they are empty. */
NUVI_WEAK void RtpFreeBufferList(RtpBufList *)
{
}

NUVI_WEAK u32 RtpRecvData(u32, void *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtpSendData(u32, void *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtpTickTask(u32)
{
}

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

NUVI_WEAK u32 TransportSendRaw(u32, const u8 *, u32)
{
    return MP_RESULT_FAIL;
}

/* trace: no switch is on yet, so nothing is traced */
NUVI_WEAK void RtpDbgTrace(u32, u32, const char *, ...)
{
}
