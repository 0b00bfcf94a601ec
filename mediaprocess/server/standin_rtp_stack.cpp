/*
 * Stand-in for the RTP/RTCP/transport stack of the media-process server
 * until it is built: its instance table is empty, so no channel ever holds
 * an RTP, RTCP or transport handle, no transport is listed, and every
 * operation on a handle is refused.
 */
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 RtpInit(void)
{
    return MP_RESULT_OK;  // nothing to set up: the table is empty
}

NUVI_WEAK void RtpDeInit(void)
{
}

NUVI_WEAK u32 RtpDestoryInstance(u32)
{
    return MP_RESULT_FAIL;
}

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

NUVI_WEAK u32 RtpApiRemoveBufferPool(void)
{
    return MP_RESULT_FAIL;
}
