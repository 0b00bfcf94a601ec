/*
 * Stand-in for the stream-layer operations that later work builds on the
 * lifecycle: receive and send threads, the 10 ms tick, session and user
 * logs, SNP, redirect modes, channel configuration and the
 * send-rate strategy's records. Timer functions do nothing; operations with
 * a result refuse, since none of their work is done here.
 */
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

NUVI_WEAK void StrmRtpTransLog(u64, void *, u32)
{
}

NUVI_WEAK void StrmUpdateMaxUserBandwidth(StrmUser *, u32)
{
}

NUVI_WEAK u32 StrmGenApplicationRecovery(void *, u32, void *, u32 *, u32)
{
    return 0;
}

NUVI_WEAK void StrmVideoRtpRecvProc(void *, u32, u32, void *)
{
}

NUVI_WEAK void StrmVideoRtpSendProc(void *, u32, u32, void *)
{
}

NUVI_WEAK void StrmAudioRtpSendProc(void *, u32, u32, void *)
{
}

NUVI_WEAK u32 StrmReadSndTs(void *)
{
    return 0;
}

NUVI_WEAK void StrmVideoRtcpFir(void *, u32)
{
}

NUVI_WEAK void StrmVideoRtcpTmmbr(void *, const RtcpRateItem *, u32)
{
}

NUVI_WEAK void StrmVideoRtcpTmmbn(void *, const RtcpRateItem *, u32)
{
}

NUVI_WEAK void StrmAudioRtcpSndLost(void *, u32, u32)
{
}

NUVI_WEAK u32 StrmAuxRtpNonSocketSndRecv(void *, u32, u32, void *, TransAddr *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 StrmAuxRtcpNonSocketSndRecv(void *, u32, u32, void *, TransAddr *)
{
    return MP_RESULT_FAIL;
}
/* The answer for a session without RTCP items in use. */
NUVI_WEAK u32 StrmGetSessionAvgRtt(StrmSession *)
{
    return RTCP_RTT_DEFAULT;
}

NUVI_WEAK void StrmPrintBufferRecord(StrmChannel *)
{
}

