/*
 * Stand-in for the parts of the RTP/RTCP/transport stack of the
 * media-process server that are not built yet: there are no RTCP or
 * transport records, so neither can be created, no transport is listed, and
 * every operation of those parts on a handle is refused.
 */
#include "rtp_instance.h"
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 RtpResetStatistics(u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtcpAttachRtpChannel(u32, u32)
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

NUVI_WEAK u32 RtcpDettachRtpChannel(u32, u32)
{
    return MP_RESULT_FAIL;
}

/* No RTCP or transport records yet: creating either kind fails. */
NUVI_WEAK u32 RtcpInstanceInit(RtpComCtx *, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void RtcpInstanceDeInit(RtpComCtx *)
{
}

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

/* ---- called by the send path and retransmission (rtp_send.cpp, rtp_retrans.cpp) ---- */

/* debug trace: every switch is off until the trace is built */
NUVI_WEAK void RtpDbgTrace(u32, u32, const char *, ...)
{
}

/* buffer pool: there is no pool, so no buffer can be shared */
NUVI_WEAK RTP_BUFFER *RtpCopyBuffer(RTP_BUFFER *)
{
    return nullptr;
}

/* reception statistics and test loss: no test loss is configured */
NUVI_WEAK void RtpTestLost(RTP_BUFFER *buf)
{
    buf->rsv1 = static_cast<u8>(buf->rsv1 & ~RTP_BUF_TEST_DROP);
}

NUVI_WEAK void RtpUpdateNetworkStatistics(RtpInstance *, u32, u32)
{
}

/* transport instance */
NUVI_WEAK u32 TransportSetBitrate(u32, u32, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 TransportSetBursty(u32, u32, u32)
{
    return MP_RESULT_FAIL;
}

/* RTCP instance: without one, the round-trip time of an idle session */
NUVI_WEAK u32 RtcpTtlForRetrans(u32)
{
    return 60;
}

NUVI_WEAK u32 RtcpNackReqRecovery(u32, u32, const u32 *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 RtcpArqReqRecovery(u32, const u32 *)
{
    return MP_RESULT_FAIL;
}

/* reception statistics: nothing is counted per second yet */
NUVI_WEAK void RtpCalcNetworkStatic(RtpInstance *, u32)
{
}
