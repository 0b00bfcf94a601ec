/*
 * What the stream layer's lifecycle and task call of the parts of the
 * media-process server that are not built yet: the RTP/RTCP/transport stack,
 * the later stream-layer operations (addressing,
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
#include "rtp_rtcp.h"
#include "mp_stream_strgy.h"

NUVI_EXTERN_C_BEGIN

/* Instances and transports are named by the stack's u32 handles, which the
 * records keep in u64 fields; crypto sessions (crypto_rtp.h) are kept there
 * as pointers. */

/* ---- later stream-layer operations (standin_stream_ops.cpp) ---- */
u32 StrmStartRecvThread(void);
u32 StrmStartRecvSendThread(void);
void StrmStreamTick(u64 arg, void *data, u32 len);
void StrmWriteStreamLog(u64 arg, void *data, u32 len);
void StrmStrgyInitLineRetransCtrl(StrmLineRetransCtrl *ctrl, StrmUser *user);
void StrmStrgyReleaseLineRetransCtrl(StrmLineRetransCtrl *ctrl);
void StrgyRetransAdjust(StrmLineRetransCtrl *ctrl);
/* ---- called by addressing and channel configuration (standin_stream_ops.cpp) ---- */
void StrmRtpTransLog(u64 session, void *data, u32 len);
void StrmUpdateMaxUserBandwidth(StrmUser *user, u32 bandwidth);
u32 StrmGenApplicationRecovery(void *owner, u32 handle, void *first, u32 *list, u32 size);
void StrmVideoRtpRecvProc(void *owner, u32 handle, u32 event, void *buffer);
void StrmVideoRtpSendProc(void *owner, u32 handle, u32 event, void *buffer);
void StrmAudioRtpSendProc(void *owner, u32 handle, u32 event, void *buffer);
u32 StrmReadSndTs(void *buffer);
void StrmVideoRtcpFir(void *owner, u32 rtp);
void StrmVideoRtcpTmmbr(void *owner, const RtcpRateItem *items, u32 count);
void StrmVideoRtcpTmmbn(void *owner, const RtcpRateItem *items, u32 count);
void StrmAudioRtcpSndLost(void *owner, u32 rtp, u32 lossPerMille);
u32 StrmAuxRtpNonSocketSndRecv(void *owner, u32 transport, u32 dir, void *buf, TransAddr *addr);
u32 StrmAuxRtcpNonSocketSndRecv(void *owner, u32 transport, u32 dir, void *buf, TransAddr *addr);
u32 StrmGetSessionAvgRtt(StrmSession *session);
void StrmPrintBufferRecord(StrmChannel *channel);

NUVI_EXTERN_C_END

#endif /* STANDIN_STREAM_DEPS_H */
