/*
 * Stand-in for the stream-layer operations that later work builds on the
 * lifecycle: receive and send threads, the 10 ms tick, session and user
 * logs, SNP, redirect modes, crypto lookups, channel configuration and the
 * send-rate strategy's records. Timer functions do nothing; operations with
 * a result refuse, since none of their work is done here.
 */
#include "standin_stream_deps.h"

u32 StrmStartRecvThread(void)
{
    return MP_RESULT_FAIL;
}

u32 StrmStartRecvSendThread(void)
{
    return MP_RESULT_FAIL;
}

void StrmStreamTick(u64, void *, u32)
{
}

void StrmUserLogTmr(u64, void *, u32)
{
}

void StrmUserWriteLog(StrmUser *)
{
}

void StrmSessionNwStatic(u64, void *, u32)
{
}

void StrmWriteStreamLog(u64, void *, u32)
{
}

void StrmRtpChannelLog(u64, void *, u32)
{
}

void StrmStrgyInitLineRetransCtrl(StrmLineRetransCtrl *ctrl, StrmUser *user)
{
    *ctrl = StrmLineRetransCtrl{};
    ctrl->owner = user;
}

void StrmStrgyReleaseLineRetransCtrl(StrmLineRetransCtrl *ctrl)
{
    StrmStopTimer(&ctrl->timer);
    *ctrl = StrmLineRetransCtrl{};
}

void StrgyRetransAdjust(StrmLineRetransCtrl *)
{
}

void StrmStrgyInitTxQueueCtrl(StrmChannel *channel)
{
    channel->txQueue = StrmTxQueueCtrl{};
}

void StrmStrgyReleaseTxQueueCtrl(StrmChannel *channel)
{
    channel->txQueue = StrmTxQueueCtrl{};
}

void StrmStrgyFreeBdDetect(StrmUser *user)
{
    user->bandDetect = nullptr;
    user->bandDetectEnabled = 0;
}

void StrmSendSnpPackets(StrmSession *)
{
}

void StrmSessionSnpTmr(u64, void *, u32)
{
}

u32 StreamSsnDetachAppCtrlQueue(u32)
{
    return MP_RESULT_FAIL;
}

void strmSetCryptoChannelSession(u64, StrmSession *, StrmChannel *)
{
}

u32 StrmConfigAudio(StrmChannel *)
{
    return MP_RESULT_FAIL;
}

u32 StrmConfigVideo(StrmChannel *)
{
    return MP_RESULT_FAIL;
}

void StrmFreeRtcpItem(StrmSession *, u64)
{
}

void StrmReleaseTransRef(StrmSession *, StrmTransRef *, u64)
{
}
