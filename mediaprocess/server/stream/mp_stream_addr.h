/*
 * Session addressing, shared transports and keep-alive, the channel
 * configuration operations and the stream layer's process-wide settings:
 * what mp_stream_addr.cpp, mp_stream_chancfg.cpp and mp_stream_sockcfg.cpp
 * give the rest of the layer beyond the server task's calls
 * (mp_server_calls.h). Internal to the server library.
 */
#ifndef MP_STREAM_ADDR_H
#define MP_STREAM_ADDR_H

#include "mp_server_calls.h"
#include "mp_stream_internal.h"
#include "rtp_layer.h"

NUVI_EXTERN_C_BEGIN

/* ---- socket modes and settings (mp_stream_sockcfg.cpp) ---- */
#define STRM_SOCK_MODE_OS 0u
#define STRM_SOCK_MODE_SVN 1u
#define STRM_SOCK_MODE_STG 2u
#define STRM_SOCK_MODE_TUNNEL 3u
#define STRM_SOCK_MODE_NUM 4u
#define STRM_H460_MODE_SENDER 2u /* this side sends the keep-alive */
#define STRM_DBG_SWITCH_NUM 5u
#define STRM_DBG_INDEX_ALL 5u /* switches 1 to 4 */
#define STRM_QOS_FACTOR 4u
#define STRM_QOS_SHIFT 16u
#define STRM_TRANS_TABLE_RTP 0u
#define STRM_TRANS_TABLE_RTCP 1u

/* Parameters handed to a transport's bind: socket mode, option word (QoS
 * << 16), local address, receive mode, device, multi addresses, port range
 * and the socket option (address reuse). */
typedef TransLocalConfig StrmTransportParam;

/* A socket mode's name, "unknown" past TUNNEL. */
const char *StrmSockModeName(u32 mode);
/* A larger mode than TUNNEL is refused (logged) and nothing changes. */
void StreamConfigLocalSocketMode(u32 mode);
void StreamConfigRmtSockMode(u32 mode);
u32 StreamLocalSockMode(void);
u32 StreamRemoteSockMode(void);
u8 StreamAutoBandwith(void);
/* A media type above 2 is refused (logged). */
void StreamConfigQos(u32 mediaType, u32 value);
void StreamConfigEarlySnp(u8 on);
void StreamCmdRegister(void);
void StrmStartStgTunnel(StrmUser *user);
void StrmStopStgTunnel(StrmUser *user);
/* 0, or 1 when the address texts give no address (the records are left
 * zero); the bind request's texts are read within their 64 bytes. */
u32 StreamFillTransportParam(StrmTransportParam *param, const RtpNwAddr *local, u32 sockMode, u32 option,
                             const StrmBindAddrReq *req);
void StreamAddSessionTransport(StrmSession *session, u64 transport, u32 table);
u64 StrmCreateRtcpItem(StrmSession *session, const RtpNwAddr *addr, u32 kind);
void StrmFreeRtcpItem(StrmSession *session, u64 rtcp);
/* Drops the session's count and the channel's reference of a transport. */
void StrmReleaseTransRef(StrmSession *session, StrmTransRef *refs, u64 transport);
u32 StrmCmpRtcpItemAdress(StrmSession *session, u64 rtcp, const RtpNwAddr *addr, u32 kind);

/* ---- addressing (mp_stream_addr.cpp) ---- */
#define STRM_SNP_CODE_AUDIO_RTP 3u
#define STRM_SNP_CODE_AUDIO_RTCP 4u
#define STRM_SNP_CODE_VIDEO_RTP 1u
#define STRM_SNP_CODE_VIDEO_RTCP 2u
#define STRM_H460_PKT_LEN 12u
#define STRM_H460_PREFIX_LEN 4u
#define STRM_TRANS_LOG_PERIOD_MS 13000u
#define STRM_CAST_DELAY_LEVEL_SCREEN 100u

/* Sends the session's SNP packets now (timer function and direct call). */
void StrmSessionRedirect(u64 session, void *data, u32 len);
void StrmSendSnpPackets(StrmSession *session);
void StrmSessionSnpTmr(u64 session, void *data, u32 len);
/* One keep-alive of the session (timer function). */
void StrmSessionH460KeepAlive(u64 session, void *data, u32 len);
/* Writes the session's keep-alive packet into out (16 bytes or more); its
 * length. The sequence counter advances. */
u32 StrmBuildH460KeepAlive(StrmSession *session, u8 *out, u32 size);
u32 StreamSsnSetMsgNotify(u32 userId, u32 mediaType, u64 value, StreamNotifyCallback callback);
u32 StreamChannelConfigRtpTransport(StrmChannel *channel);

/* ---- channel configuration (mp_stream_chancfg.cpp) ---- */
/* The channel's application recovery: a function switches the receive
 * recovery on, none switches it off. */
void StreamSetRecoverMethod(u32 strmNo, StrmAppRecoveryFn fn);
void StreamSetReceiveMethod(u32 strmNo, StrmRecvFn fn);
void StreamSetDataNotify(u32 strmNo, StrmRecvNotifyFn fn);
/* Stored; applied to the RTP transport in STG mode. 1 in every case. */
u32 StreamSetDuplicate(u32 strmNo, u32 count);
/* Names of user types and directions for log lines ("unknown" past the last). */
const char *StrmUserTypeName(u32 userType);
const char *StrmDirName(u32 dir);
/* The RTCP notifications of the channel's media type on its RTCP instance. */
void StrmRegisterRtcpNotify(StrmChannel *channel);
/* The instances' configuration of an audio, or a video or aux, channel at enable. */
u32 StrmConfigAudio(StrmChannel *channel);
u32 StrmConfigVideo(StrmChannel *channel);
/* The application-packet notification of RTCP instances. */
void StrmRtcpAppNotify(void *owner, u32 rtcp, u32 event, RTP_BUFFER *buf);

NUVI_EXTERN_C_END

#endif /* MP_STREAM_ADDR_H */
