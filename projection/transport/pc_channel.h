/* The TLS control channel to the endpoint: its frames and the ids of its
 * messages (pc_wire.cpp), and the connection with its receive thread and
 * sending (pc_tcp.cpp).
 *
 * Received frames go, one decoded payload at a time, to the payload sink the
 * control-message dispatch registers at start-up; what the session and the
 * layers above it do when the channel opens, breaks or closes comes through
 * the hooks registered with it. */
#ifndef PC_CHANNEL_H
#define PC_CHANNEL_H

#include "nuvi_base.h"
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

/* Inner message of a decrypted control packet (big-endian fields). */
#define PC_TCP_KIND_LEN 4u
#define PC_TCP_KIND_CTRL 0x63u     /* "cccc": id, sub id, p1, p2; 16 bytes, no body */
#define PC_TCP_KIND_DATA 0x64u     /* "dddd": id, sub id, body length, body */
#define PC_TCP_CTRL_MSG_LEN 16u
#define PC_TCP_DATA_HEAD_LEN 12u

/* Ids received from the endpoint. */
#define PROJECTION_C_TCP_SRV_2_CLT_CONNECT 21000u
#define PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT 21003u
#define PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA 21004u
#define PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND 21005u
#define PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND 21006u
#define PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND 21007u
#define PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND 21008u
#define PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND 21009u
#define PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX 21010u
#define PROJECTION_C_TCP_SRV_2_CLT_FLOW_CTRL_IND 21011u
#define PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE 21012u
#define PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU 21013u
#define PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE 21014u
#define PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE 21015u
#define PROJECTION_C_TCP_SRV_2_CLT_MULTICAST_INSPECT_RESULT 21017u
#define PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT 22000u
#define PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO 31000u
#define PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST 31002u
#define PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND 31003u
#define PROJECTION_C_TCP_SRV_2_CLT_SEND_DEBUG_CMD_IND 31004u
#define PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT 31005u
#define PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST 31010u
#define PROJECTION_C_TCP_SRV_2_CLT_HID_DATA 36102u
#define PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE 36103u
#define PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND 36104u
#define PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE 40001u
#define PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT 40002u
#define PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT 40003u
#define PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP 40004u
#define PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_RSP 41005u
#define PROJECTION_C_TCP_SRV_2_CLT_ANNOTATION_STATES 41006u
#define PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE 42000u
#define PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS 42001u
#define PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE 43000u
#define PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT 51003u
#define PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE 52001u
#define PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT 61000u
#define PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE 62000u

/* Ids sent to the endpoint (ProjectionClientSentTlsCtrlMessage takes 20000..60001). */
#define PROJECTION_C_TCP_CLT_2_SRV_CONNECT 20000u
#define PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION 20001u
#define PROJECTION_C_TCP_CLT_2_SRV_HEART 20003u
#define PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA 20004u
#define PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX 20005u
#define PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX 20006u
#define PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER 20007u
#define PROJECTION_C_TCP_CLT_2_SRV_KEY_UPDATE_CFM 20008u
#define PROJECTION_C_TCP_CLT_2_SRV_AUDIO_ENC_PARAM 20014u
#define PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT 20017u
#define PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ 30000u
#define PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ 30002u
#define PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT 30003u
#define PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE 30004u
#define PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP 30005u
#define PROJECTION_C_TCP_CLT_2_SRV_ANNOT_INFO 30006u
#define PROJECTION_C_TCP_CLT_2_SRV_CAST_AUTH 30009u
#define PROJECTION_C_TCP_CLT_2_SRV_CONNECTING_CLIENT_LIST_REQ 30010u
#define PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ 40001u
#define PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ 40002u
#define PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30 40003u
#define PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_REQ 40005u
#define PROJECTION_C_TCP_CLT_2_SRV_NOTIFY_DP_INFO 40006u
#define PROJECTION_C_TCP_CLT_2_SRV_MIRROR_KEY_UPDATE_RSP 44000u
#define PROJECTION_C_TCP_CLT_2_SRV_MIRROR_CTRL_REQ 45000u
#define PROJECTION_C_TCP_CLT_2_SRV_DOVI_DEVICE_REQ 50001u
#define PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ 50003u
#define PROJECTION_C_TCP_CLT_2_SRV_MIRROR_STREAM_REQ 50005u
#define PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ 60000u
#define PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK 60001u

/* Sub ids of the messages sent here. */
#define PC_TCP_SUB_ID_QUIT 0u
#define PC_TCP_SUB_ID_VERSION_REQ 6u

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

/* The record's reconnect type, set at each open. */
#define PC_RECONNECT_BY_SOCKET 0u
#define PC_RECONNECT_BY_CODE 1u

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
/* Where the receive path hands each decoded payload, registered by the
 * dispatch at start-up; without one a payload is dropped with an error. */
typedef void (*ProjectionClientTcpPayloadSink)(const u8 *payload, u32 length);
NUVI_API void ProjectionClientSetTcpPayloadSink(ProjectionClientTcpPayloadSink sink);
/* What the layers above do at points of the channel's life, registered at
 * start-up (the table stays the caller's and must outlive the channel). A
 * hook left null is skipped: an open then starts no keep-alive, a broken
 * channel starts no reconnection, a close frees nothing more. */
typedef struct {
    /* After each open: starts the keep-alive; its result is the open's. */
    u32 (*opened)(void);
    /* After an open during reconnection (ProjectionClientTcpConnect). */
    void (*reopened)(void);
    /* A read or write found the open channel broken. */
    void (*broken)(void);
    /* ProjectionClientCloseTcpConnect, once the status is free and before
     * the key sets are wiped. */
    void (*closed)(tagProjectionCConnectCGlbMngrT *record);
} ProjectionClientTcpHooks;
void ProjectionClientSetTcpHooks(const ProjectionClientTcpHooks *hooks);
/* Appends len received bytes to the record's reassembly buffer and hands
 * every whole frame to the dispatch. A frame whose stated length can never
 * fit the buffer is refused: the buffer is emptied and the stream starts
 * again with the next read (the receive thread then reopens the channel).
 * 0, or 1 when bytes were dropped. */
NUVI_API u32 BufferMangerAddData(tagProjectionCConnectCGlbMngrT *record, const u8 *data, u32 len);

NUVI_EXTERN_C_END

#endif /* PC_CHANNEL_H */
