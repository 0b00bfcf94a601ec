/*
 * Stand-in for the RTP/RTCP/transport stack of the media-process server
 * until it is built: its instance table is empty, so no channel ever holds
 * an RTP, RTCP or transport handle, no transport is listed, and every
 * operation on a handle is refused.
 */
#include "standin_stream_deps.h"

u32 RtpInit(void)
{
    return MP_RESULT_OK;  // nothing to set up: the table is empty
}

void RtpDeInit(void)
{
}

u32 RtpDestoryInstance(u64)
{
    return MP_RESULT_FAIL;
}

u32 RtpSetIsRunning(u64, u32)
{
    return MP_RESULT_FAIL;
}

u32 RtpSetSsrcValue(u64, u32)
{
    return MP_RESULT_FAIL;
}

u32 RtpSetOriginalTimeStamp(u64, u32)
{
    return MP_RESULT_FAIL;
}

u32 RtpSetOriginalSeqNum(u64, u32)
{
    return MP_RESULT_FAIL;
}

u32 RtpGetSSRC(u64)
{
    return 0;
}

u32 RtpGetMaxSeq(u64)
{
    return 0;
}

u32 RtpGetMaxTs(u64)
{
    return 0;
}

u32 RtpResetStatistics(u64)
{
    return MP_RESULT_FAIL;
}

u32 RtpResetSeqNum(u64)
{
    return MP_RESULT_FAIL;
}

u32 RtpPrintInstance(u64, char *, u32)
{
    return MP_RESULT_FAIL;
}

u32 RtcpAttachRtpChannel(u64, u64)
{
    return MP_RESULT_FAIL;
}

u32 TransportUserControl(u64, u64, u32)
{
    return MP_RESULT_FAIL;
}

u32 TransportGetTransports(u32, u64 *, u32)
{
    return 0;
}

u32 TransportDestroy(u64)
{
    return MP_RESULT_FAIL;
}

u32 CryptoSessionDestory(u64)
{
    return MP_RESULT_FAIL;
}

u32 RtpApiGetBufferPool(void)
{
    return 0;
}

u32 RtpApiRemoveBufferPool(void)
{
    return MP_RESULT_FAIL;
}
