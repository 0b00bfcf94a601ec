/*
 * Stand-in for the parts of the RTP/RTCP/transport stack of the
 * media-process server that are not built yet: there are no RTCP or
 * transport records, so neither can be created, no transport is listed, and
 * every operation of those parts on a handle is refused.
 */
#include "rtp_instance.h"
#include "rtp_trace.h"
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

/* ---- shown in the instance prints (rtp_trace.cpp) ---- */

/* RTCP instance and transport prints: nothing to show yet. */
NUVI_WEAK u32 RtcpInsPrint(RtpComCtx *, char *, u32)
{
    return 0;
}

NUVI_WEAK u32 TransInsPrint(RtpComCtx *, char *, u32)
{
    return 0;
}

/* RTCP instance: the round-trip time of an invalid handle. */
NUVI_WEAK u32 RtcpTtl(u32)
{
    return 60;
}

/* Reception statistics and retransmission: nothing counted yet. */
NUVI_WEAK float RtpNetworkLoss(RtpInstance *, u32, u32)
{
    return 0;
}

NUVI_WEAK float RtpRecoveryRatio(RtpInstance *)
{
    return 0;
}

NUVI_WEAK float RtpRecoveryBytesRatio(RtpInstance *)
{
    return 0;
}

NUVI_WEAK float RtpRecoveryRatioByRtt(RtpInstance *, u32)
{
    return 0;
}

NUVI_WEAK float RtpRecvrReqRatio(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpDataQueWidth(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpDataQueMin(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpDataQueMax(RtpInstance *)
{
    return 0;
}

NUVI_WEAK u32 RtpRecoveryReqDelay(RtpInstance *)
{
    return 0;
}

/* Reception statistics: no information (their record type is their own). */
extern "C" NUVI_WEAK u32 RtpGetNetworkInfo(u32, void *, u32)
{
    return 0;
}
