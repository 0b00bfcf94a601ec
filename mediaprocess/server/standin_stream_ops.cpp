/*
 * Stand-in for the stream-layer operations that later work builds on the
 * lifecycle: receive and send threads, the 10 ms tick, session and user
 * logs, SNP, redirect modes, channel configuration and the
 * send-rate strategy's records. Timer functions do nothing; operations with
 * a result refuse, since none of their work is done here.
 */
#include "standin_stream_deps.h"
#include "mp_stream_bd_detect.h"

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

NUVI_WEAK void StrmUserLogTmr(u64, void *, u32)
{
}

NUVI_WEAK void StrmUserWriteLog(StrmUser *)
{
}

NUVI_WEAK void StrmSessionNwStatic(u64, void *, u32)
{
}

NUVI_WEAK void StrmWriteStreamLog(u64, void *, u32)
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

NUVI_WEAK void StrmStrgyFreeBdDetect(StrmUser *user)
{
    user->bandDetect = nullptr;
    user->bandDetectEnabled = 0;
}

NUVI_WEAK u32 StreamSsnDetachAppCtrlQueue(u32)
{
    return MP_RESULT_FAIL;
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
/* The bit-rate request of the detection cycle, whole: recorded and raised
 * as event 3 on the entry's session when automatic bandwidth is on. */
NUVI_WEAK void RTP_SendFQZAutoBandWidth(StrmStrgyBdDetect *bd, u32 rate, u32 media)
{
    if (bd == nullptr || g_strm.sockCfg.autoBandwidth == 0 || media == 0 || media >= STRM_BD_VIDEO_SESS_NUM) {
        return;
    }
    if (media == STRM_BD_MEDIA_MAIN) {
        bd->notifiedMain = rate * 1000;
    } else {
        bd->notifiedAux = rate * 1000;
    }
    StrmStrgyMediaBand *entry = bd->apstVideoSess[media];
    if (entry == nullptr) {
        StrmTrace(2, "[%-5d][%s]apstVideoSess[%u] is null!\r\n", __LINE__, __func__, media);
        return;
    }
    if (entry->session != nullptr && entry->channel != nullptr && entry->session->notify != nullptr) {
        entry->session->notify(STREAM_NOTIFY_BITRATE_REQUEST, entry->channel->strmNo, rate);
    } else {
        StrmTrace(2, "[%-5d][%s]notify callback is null\r\n", __LINE__, __func__);
    }
}

