/*
 * Stand-in for what the data path calls of the send-rate strategy (the
 * transports' timing, the user's sends, the queue send gates), the session
 * feedback (latency samples, application-control data), the bandwidth
 * detection and the channel encryption, until their own files land. The
 * sends do only the unpaced form of their work; nothing here reports work
 * it did not do.
 */
#include "mp_stream_path.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 g_RateCtrlMode = 0;

NUVI_WEAK void StrmTransportTicks(u32 elapsedUs)
{
    TransportManagerEntry list[TRANS_MANAGER_MAX];
    u32 n = TransportGetTransports(list, TRANS_MANAGER_MAX, TRANS_RECV_MODE_ALL);
    for (u32 i = 0; i < n; i++) {
        TransportTicks(static_cast<u32>(list[i].transport), elapsedUs);
    }
}

/* Everything queued on the user's transports, RTCP first. */
NUVI_WEAK void StrmUserSendNoLimit(StrmUser *user)
{
    for (u32 type = 0; type < STRM_SESSION_NUM; type++) {
        const StrmSession *session = &user->sessions[type];
        for (u32 i = 0; i < STRM_CHANNEL_NUM; i++) {
            if (session->rtcpTrans[i].handle != 0) {
                (void)TransportSendData2Network(static_cast<u32>(session->rtcpTrans[i].handle), -1,
                                                TRANS_PORT_TYPE_OTHER);
            }
            if (session->rtpTrans[i].handle != 0) {
                (void)TransportSendData2Network(static_cast<u32>(session->rtpTrans[i].handle), -1, session->mediaType);
            }
        }
    }
}

NUVI_WEAK void StrmUserSendPaced(StrmUser *user, u32)
{
    StrmUserSendNoLimit(user);
}

NUVI_WEAK u32 StrmStreamQueueReadable(u32 strmNo)
{
    return StrmCheckChannelByStrmNo(strmNo) != nullptr ? 1u : 0u;
}

NUVI_WEAK u32 StrmStreamSendDue(u32, u32)
{
    return 1;
}

NUVI_WEAK void StrmUserSendAppCtrlData(StrmUser *)
{
}

NUVI_WEAK i32 StrmCalcLatency(StrmLatencyRecord *record, u32, RTP_BUFFER *)
{
    return record->latency;
}

NUVI_WEAK u32 StrmStrgyBdDetectDelayUpdate(void *, i32, u32)
{
    return 0;
}

/* A plain copy for a channel without a zir-cipher session; refused with one. */
NUVI_WEAK u32 strmEncryptRtpWithChannel(StrmChannel *channel, u32, RTP_BUFFER *src, RTP_BUFFER *dst)
{
    if (channel == nullptr || src == nullptr || dst == nullptr || channel->rtpCrypto != 0) {
        return MP_RESULT_FAIL;
    }
    return RtpDeepCopyBuffer(src, dst);
}
