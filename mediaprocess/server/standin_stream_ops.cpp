/*
 * Stand-in for the stream-layer operations that later work builds on the
 * lifecycle: session and user logs, SNP, redirect modes, crypto lookups,
 * channel configuration and the send-rate strategy's records. Timer functions do nothing; operations with
 * a result refuse, since none of their work is done here.
 */
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK void StrmUserLogTmr(u64, void *, u32)
{
}

NUVI_WEAK void StrmUserWriteLog(StrmUser *)
{
}

NUVI_WEAK void StrmSessionNwStatic(u64, void *, u32)
{
}

NUVI_WEAK void StrmRtpChannelLog(u64, void *, u32)
{
}

NUVI_WEAK void StrmStrgyInitLineRetransCtrl(StrmLineRetransCtrl *ctrl, StrmUser *user)
{
    *ctrl = StrmLineRetransCtrl{};
    ctrl->owner = user;
}

NUVI_WEAK void StrmStrgyReleaseLineRetransCtrl(StrmLineRetransCtrl *ctrl)
{
    StrmStopTimer(&ctrl->timer);
    *ctrl = StrmLineRetransCtrl{};
}

NUVI_WEAK void StrgyRetransAdjust(StrmLineRetransCtrl *)
{
}

NUVI_WEAK void StrmStrgyInitTxQueueCtrl(StrmChannel *channel)
{
    channel->txQueue = StrmTxQueueCtrl{};
}

NUVI_WEAK void StrmStrgyReleaseTxQueueCtrl(StrmChannel *channel)
{
    channel->txQueue = StrmTxQueueCtrl{};
}

NUVI_WEAK void StrmStrgyFreeBdDetect(StrmUser *user)
{
    user->bandDetect = nullptr;
    user->bandDetectEnabled = 0;
}

NUVI_WEAK void StrmSendSnpPackets(StrmSession *)
{
}

NUVI_WEAK void StrmSessionSnpTmr(u64, void *, u32)
{
}

NUVI_WEAK u32 StreamSsnDetachAppCtrlQueue(u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void strmSetCryptoChannelSession(u64, StrmSession *, StrmChannel *)
{
}

NUVI_WEAK u32 StrmConfigAudio(StrmChannel *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 StrmConfigVideo(StrmChannel *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void StrmFreeRtcpItem(StrmSession *, u64)
{
}

NUVI_WEAK void StrmReleaseTransRef(StrmSession *, StrmTransRef *, u64)
{
}
