/* The TLS control channel to the endpoint: its frames (pc_wire.cpp), the
 * connection with its receive thread and sending (pc_tcp.cpp), and the
 * keep-alive and reconnection that keep it open (pc_keepalive.cpp).
 *
 * Received frames go, one decoded payload at a time, to the control-message
 * dispatch (ProjectionClientDealTcpMsgProc, pc_dispatch.h). */
#ifndef PC_CHANNEL_H
#define PC_CHANNEL_H

#include "nuvi_base.h"
#include "pc_dispatch.h"
#include "pc_session.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

/* ---- Wire format (pc_wire.cpp) ---- */

#define PC_FRAME_HEAD_LEN 8u        /* channel tag and little-endian payload length */
#define PC_FRAME_TAG_LEN 4u
#define PC_INNER_HEAD_LEN 12u       /* magic, id, sub id, big-endian length */
#define PC_INNER_PARAM_LEN 16u      /* a "cccc" message */
#define PC_TRANSMIT_FIELD_STD 64u   /* transmission id field with standard encryption */
#define PC_TRANSMIT_FIELD_PLAIN 31u /* and without */
#define PC_SEND_ID_MIN 20000u
#define PC_SEND_ID_MAX 60001u

/* Results of the send operation. */
#define PC_TCP_OK 0u
#define PC_TCP_ERR 1u
#define PC_TCP_ERR_SOCKET 8u
#define PC_TCP_ERR_NOMEM 19u
#define PC_TCP_ERR_BAD_ID 21u

/* Writes one client inner message into out (at least n + 13 bytes), n being
 * the transmission field size plus bodyLen. Writes nothing without the
 * control-connection record. */
NUVI_API void ProjectionClientPaddingTlsCtrlMessage(u32 id, u32 subId, u32 bodyLen, const void *body, u8 *out, u32 n);
NUVI_API u32 GetEncodeLen(u32 n);
NUVI_API u32 GetDecodeLen(u32 n);
/* Wraps len bytes of src into one outer frame in dst; *inoutCap is the
 * capacity of dst on entry and the frame length on success. 0 or 1. */
NUVI_API u32 Encode(u32 serial, const u8 *src, u32 len, u8 *dst, u32 *inoutCap);
/* Unwraps one whole outer frame of len bytes; *inoutCap is the capacity of
 * dst on entry and the payload length on success. 0 or 1. outTag may be null. */
NUVI_API u32 Decode(const u8 *src, u32 len, u32 *outTag, u8 *dst, u32 *inoutCap);
/* The id names (ProjectionClientGetTcpSendMsgStr, ProjectionClientGetTcpRecvMsgStr)
 * live with the dispatch, pc_dispatch.h. */
NUVI_API bool ProjectionClientSendMsgFilter(u32 id, const void *record);

/* ---- Connection (pc_tcp.cpp) ---- */

NUVI_API u32 TcpConnect(void);
NUVI_API u32 ProjectionClientTcpConnect(void);
NUVI_API u32 ProjectionClientCreateTcpChannel(void);
NUVI_API u32 ProjectionClientOpenTcpChannel(void);
/* 0 when every byte was written; 1 without a record or when nothing could be
 * written (not connected, write error); 8 without a socket; 19 without
 * memory; 21 for an id outside 20000..60001. */
NUVI_API u32 ProjectionClientSentTlsCtrlMessage(u32 id, u32 subId, u32 bodyLen, const void *body);
NUVI_API u32 ProjectionClientSendCtrlMessageToDev(u32 id, u32 subId, u32 bodyLen, const void *body, u32 extra);
NUVI_API u32 ProjectionClientCloseTcpConnect(void);
NUVI_API void ProjectionClientCloseTcpChannel(tagProjectionCConnectCGlbMngrT *record);
/* Where the receive path hands each decoded payload; null (the default)
 * hands it to the dispatch. */
typedef void (*ProjectionClientTcpPayloadSink)(const u8 *payload, u32 length);
NUVI_API void ProjectionClientSetTcpPayloadSink(ProjectionClientTcpPayloadSink sink);
/* Appends len received bytes to the record's reassembly buffer and hands
 * every whole frame to the dispatch. A frame whose stated length can never
 * fit the buffer is refused: the buffer is emptied and the stream starts
 * again with the next read (the receive thread then reopens the channel).
 * 0, or 1 when bytes were dropped. */
NUVI_API u32 BufferMangerAddData(tagProjectionCConnectCGlbMngrT *record, const u8 *data, u32 len);

/* ---- Keep-alive and reconnection (pc_keepalive.cpp) ---- */

#define PC_KEEPALIVE_MS 10000u
#define PC_RECONNECT_TIMER_MS 2000u
#define PC_HEART_MISS_MAX 4u
#define PC_RECONNECT_LIMIT_HEART 3u
#define PC_RECONNECT_LIMIT_IO 6u
#define PC_RECONNECT_LIMIT_DEFAULT 4u
#define PC_RECONNECT_BY_SOCKET 0u
#define PC_RECONNECT_BY_CODE 1u

NUVI_API u32 StartSendHeart4New(void);
/* One keep-alive tick, as the 10000 ms timer runs it. */
NUVI_API void ProjectionClientKeepAliveTick(void);
NUVI_API u32 StartTimerforAlive(tagProjectionCConnectCGlbMngrT *record);
NUVI_API void ProjectionClientFreeKeepAliveTimer(tagProjectionCConnectCGlbMngrT *record);
NUVI_API void StartReconnectProjection(u32 limit);
NUVI_API u32 ProjectionClientStartReconnectTimer(void);
NUVI_API void ProjectionClientFreeReconnectTimer(void);
NUVI_API u32 ProjectionClientTcpReConnect(void);
NUVI_API u32 ProjectionClientReconnectByCastCode(void);
NUVI_API u32 ProjectionClientConnectServWithoutNotify(const PontivarConnectDevInfo *devInfo);
NUVI_API void ProjectionClientSetNotifyWhenReconnectByCastCode(u32 value);
NUVI_API u32 ProjectionClientGetNotifyWhenReconnectByCastCode(void);
NUVI_API void ProjectionClientResetReconnectType(void);
/* Internal requests 14, 15 and 17 posted to "process". */
NUVI_API void ProjectionClientNotifyCloseConnection(void);
NUVI_API void ProjectionClientNotify4KSupportSend(void);
NUVI_API void ProjectionClientNotifyReConnection(void);

NUVI_EXTERN_C_END

#endif /* PC_CHANNEL_H */
