/*
 * Session feedback, statistics and logs of the stream layer: the RTCP
 * feedback handlers that raise events, application-control data, the
 * per-session bit rate, loss and latest counters, latency and jitter
 * records, the user's line information and bandwidth detection switch, the
 * periodic loss, channel and transport logs and the session and user dumps.
 * Internal to the stream layer.
 */
#ifndef MP_STREAM_FEEDBACK_H
#define MP_STREAM_FEEDBACK_H

#include "mp_stream_internal.h"
#include "rtp_layer.h"

NUVI_EXTERN_C_BEGIN

#define STRM_SSRC_CROSS_THRESHOLD 130u
#define STRM_SSRC_WARN_EVERY_MS 600000u
#define STRM_TRANS_LOG_PERIOD_MS 13000u
#define STRM_TRANS_LOG_QUEUE_EVERY 5u
#define STRM_LOSS_LOG_SECONDS 30u
#define STRM_APP_CTRL_READ_MAX 64u
#define STRM_SENDER_STEP_MAX 10000
#define STRM_HDR_EXT_PROFILE 0xBEDEu

/* Kinds of StrmSessionLatestInfo: how many completed seconds. */
#define STRM_INFO_RUNNING_SECOND 1u
#define STRM_INFO_LOSS_SECONDS 255u

/* RTCP feedback handlers (owner: the session). */
void StrmVideoRtcpTmmbr(void *session, const RtcpRateItem *items, u32 count);
void StrmVideoRtcpTmmbn(void *session, const RtcpRateItem *items, u32 count);
void StrmVideoRtcpFir(void *session, u32 rtp);
void StrmAudioRtcpSndLost(void *session, u32 rtp, u32 value);

u32 StreamSsnDetachAppCtrlQueue(u32 strmNo);
u32 StreamSsnSendAppCtrlData(u32 userId, u32 mediaType, u32 strmNo, const u8 *data, u32 len);
/* Sends what the application-control queues of table 1 hold (a send pass). */
void StrmSendAppCtrlQueues(StrmUser *user);
/* Writes a received application packet into the first table-0 queue that takes it. */
void StrmRecvAppCtrlData(StrmUser *user, const u8 *data, u32 len);

u32 StrmSessionBitrate(StrmSession *session, u32 dir, u8 withRetrans);
float StrmSessionLoss(StrmSession *session, u32 dir);
void StrmSessionLatestInfo(StrmSession *session, u32 dir, u32 periods, RtpNetworkInfo *out);
void StrmSessionAdjustRecvJb(StrmSession *session, u32 length);

u32 StrmPacketSndTs(const u8 *packet, u32 len);
i32 StrmCalcLatency(StrmLatencyRecord *record, u32 clockRate, const u8 *packet, u32 len);
void StrmUpdateJitterInfo(StrmLatencyRecord *record);
void StrmSessionUpdateJitterInfo(StrmSession *session);
void StrmSessionNwStatic(u64 session, void *data, u32 len);

void StrmUserBandDetect(u64 user, void *data, u32 len);
void StrmUserLogTmr(u64 user, void *data, u32 len);
void StrmUserWriteLog(StrmUser *user);
void StrmRtpChannelLog(u64 channel, void *data, u32 len);
void StrmRtpTransLog(u64 session, void *data, u32 len);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_FEEDBACK_H */
