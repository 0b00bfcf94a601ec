/*
 * Stand-in for the stream-layer operations that later work builds on the
 * lifecycle: receive and send threads, the 10 ms tick, session and user
 * logs, SNP, redirect modes, crypto lookups, channel configuration and the
 * send-rate strategy's records. Timer functions do nothing; operations with
 * a result refuse, since none of their work is done here.
 */
#include "mp_stream_bd.h"
#include "rtp_rtcp.h"
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 StrmStartRecvThread(void)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 StrmStartRecvSendThread(void)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void StrmStreamTick(u64, void *, u32)
{
}

NUVI_WEAK void StrmWriteStreamLog(u64, void *, u32)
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

NUVI_WEAK void StrmSendSnpPackets(StrmSession *)
{
}

NUVI_WEAK void StrmSessionSnpTmr(u64, void *, u32)
{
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

NUVI_WEAK u32 g_RateCtrlMode = 0;

NUVI_WEAK u8 StreamAutoBandwith(void)
{
    return g_strm.sockCfg.autoBandwidth;
}

NUVI_WEAK void StreamConfigAutoBandwith(u8 on)
{
    g_strm.sockCfg.autoBandwidth = on;
}

/* The answer for a session without RTCP items in use. */
NUVI_WEAK u32 StrmGetSessionAvgRtt(StrmSession *)
{
    return RTCP_RTT_DEFAULT;
}

NUVI_WEAK void StrmPrintBufferRecord(StrmChannel *)
{
}

/* The drop, rise and ceiling rules of the bandwidth detection: nothing moves
 * the bandwidth until they are built. */
NUVI_WEAK void RTP_UpdateCeilingState(StrmStrgyBdDetect *)
{
}

NUVI_WEAK void RTP_AjustBandWidthNetGood(StrmStrgyBdDetect *)
{
}

NUVI_WEAK void RTP_AjustBandWidthNetBad(StrmStrgyBdDetect *)
{
}
