/*
 * What the stream layer's lifecycle and task call of the parts of the
 * media-process server that are not built yet: the RTP/RTCP/transport stack,
 * the later stream-layer operations (addressing, crypto,
 * logs, data path, channel configuration, strategy).
 * Each is defined weakly by a stand-in file named for it until the real one
 * lands; then the declaration moves to that part's header and the stand-in
 * goes.
 */
#ifndef STANDIN_STREAM_DEPS_H
#define STANDIN_STREAM_DEPS_H

#include "mp_stream_internal.h"
#include "rtp_buffer.h"
#include "rtp_instance.h"
#include "rtp_transport.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "crypto_rtp.h"
#include "mp_stream_path.h"

NUVI_EXTERN_C_BEGIN

/* Instances and transports are named by the stack's u32 handles, which the
 * records keep in u64 fields; crypto sessions (crypto_rtp.h) are kept there
 * as pointers. */

/* ---- stand-ins of the server task (mp_server_standin.cpp) ---- */
u32 StreamSsnSetRedirectModifyMode(u32 userId, u32 strmNo, u32 mode);
u32 StreamSetSSRC(u32 strmNo, u32 ssrc, u8 fixed);

/* ---- later stream-layer operations (standin_stream_ops.cpp) ---- */
void StrmUserLogTmr(u64 user, void *data, u32 len);
void StrmUserWriteLog(StrmUser *user);
void StrmSessionNwStatic(u64 session, void *data, u32 len);
void StrmRtpChannelLog(u64 channel, void *data, u32 len);
void StrmStrgyInitLineRetransCtrl(StrmLineRetransCtrl *ctrl, StrmUser *user);
void StrmStrgyReleaseLineRetransCtrl(StrmLineRetransCtrl *ctrl);
void StrgyRetransAdjust(StrmLineRetransCtrl *ctrl);
void StrmStrgyInitTxQueueCtrl(StrmChannel *channel);
void StrmStrgyReleaseTxQueueCtrl(StrmChannel *channel);
void StrmStrgyFreeBdDetect(StrmUser *user);
void StrmSendSnpPackets(StrmSession *session);
void StrmSessionSnpTmr(u64 session, void *data, u32 len);
u32 StreamSsnDetachAppCtrlQueue(u32 strmNo);
void strmSetCryptoChannelSession(u64 instance, StrmSession *session, StrmChannel *channel);
u32 StrmConfigAudio(StrmChannel *channel);
u32 StrmConfigVideo(StrmChannel *channel);
void StrmFreeRtcpItem(StrmSession *session, u64 rtcp);
void StrmReleaseTransRef(StrmSession *session, StrmTransRef *refs, u64 transport);

NUVI_EXTERN_C_END

#endif /* STANDIN_STREAM_DEPS_H */
