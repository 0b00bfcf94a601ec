/* Control messages of the endpoint's TLS channel: the ids of both directions,
 * the dispatch of received messages to their handlers, the connection
 * control messages (connect result, heartbeat, quit, version), the teardown
 * of a connection and the reconnect decision.
 *
 * The dispatcher and every message handler run on the control channel's
 * receive thread; the API handlers (connect, disconnect, close, version,
 * reconnect) run on the client task "process".
 *
 * Needs fields of tagProjectionCConnectCGlbMngrT (channel): heartbeat misses,
 * heartbeat answered, reconnect count, reconnect limit, waiting for reconnect
 * answer, reconnect kind, continue flag (u8), RTCP count, RTCP misses, RTCP
 * lost, media session id, submit-done flag, the endpoint's device capability
 * block (PontivarRemoteDeviceCapabilitys) and the authorisation words (mirror
 * control type, projection control type, mirror authorised, projection
 * authorised, connecting-list mode). */
#ifndef PC_DISPATCH_H
#define PC_DISPATCH_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Inner message of a decrypted control packet (big-endian fields). */
#define PC_TCP_KIND_LEN 4u
#define PC_TCP_KIND_CTRL 0x63u     /* "cccc": id, sub id, p1, p2; 16 bytes, no body */
#define PC_TCP_KIND_DATA 0x64u     /* "dddd": id, sub id, body length, body */
#define PC_TCP_CTRL_MSG_LEN 16u
#define PC_TCP_DATA_HEAD_LEN 12u
/* Text bodies: not empty, at most this long, a zero byte inside. */
#define PC_TCP_TEXT_BODY_MAX 8192u

/* Ids received from the endpoint. */
typedef enum {
    PROJECTION_C_TCP_SRV_2_CLT_CONNECT = 21000,
    PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT = 21003,
    PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA = 21004,
    PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND = 21005,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND = 21006,
    PROJECTION_C_TCP_SRV_2_CLT_STOP_AUX_IND = 21007,
    PROJECTION_C_TCP_SRV_2_CLT_RECREATE_ENC_IND = 21008,
    PROJECTION_C_TCP_SRV_2_CLT_VIDEO_FASTUPDATE_IND = 21009,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX = 21010,
    PROJECTION_C_TCP_SRV_2_CLT_FLOW_CTRL_IND = 21011,
    PROJECTION_C_TCP_SRV_2_CLT_CHANGE_FRAME_CODE_RATE = 21012,
    PROJECTION_C_TCP_SRV_2_CLT_CHANGE_MTU = 21013,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE = 21014,
    PROJECTION_C_TCP_SRV_2_CLT_MOUSE_HIDDEN_STATE = 21015,
    PROJECTION_C_TCP_SRV_2_CLT_MULTICAST_INSPECT_RESULT = 21017,
    PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT = 22000,
    PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO = 31000,
    PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST = 31002,
    PROJECTION_C_TCP_SRV_2_CLT_NTF_STOP_AUX_IND = 31003,
    PROJECTION_C_TCP_SRV_2_CLT_SEND_DEBUG_CMD_IND = 31004,
    PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT = 31005,
    PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST = 31010,
    PROJECTION_C_TCP_SRV_2_CLT_HID_DATA = 36102,
    PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE = 36103,
    PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND = 36104,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_UPADTE = 40001,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_SET_RESULT = 40002,
    PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT = 40003,
    PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP = 40004,
    PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_RSP = 41005,
    PROJECTION_C_TCP_SRV_2_CLT_ANNOTATION_STATES = 41006,
    PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE = 42000,
    PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS = 42001,
    PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE = 43000,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT = 51003,
    PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE = 52001,
    PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT = 61000,
    PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE = 62000
} ProjectionClientTcpRecvMsgId;

/* Ids sent to the endpoint (ProjectionClientSentTlsCtrlMessage takes 20000..60001). */
typedef enum {
    PROJECTION_C_TCP_CLT_2_SRV_CONNECT = 20000,
    PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION = 20001,
    PROJECTION_C_TCP_CLT_2_SRV_HEART = 20003,
    PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA = 20004,
    PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX = 20005,
    PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX = 20006,
    PROJECTION_C_TCP_CLT_2_SRV_AUX_PARAMETER = 20007,
    PROJECTION_C_TCP_CLT_2_SRV_KEY_UPDATE_CFM = 20008,
    PROJECTION_C_TCP_CLT_2_SRV_AUDIO_ENC_PARAM = 20014,
    PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT = 20017,
    PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ = 30000,
    PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ = 30002,
    PROJECTION_C_TCP_CLT_2_SRV_SHARING_PPT = 30003,
    PROJECTION_C_TCP_CLT_2_SRV_FRAME_MOVE_STATE = 30004,
    PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP = 30005,
    PROJECTION_C_TCP_CLT_2_SRV_ANNOT_INFO = 30006,
    PROJECTION_C_TCP_CLT_2_SRV_CAST_AUTH = 30009,
    PROJECTION_C_TCP_CLT_2_SRV_CONNECTING_CLIENT_LIST_REQ = 30010,
    PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ = 40001,
    PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ = 40002,
    PROJECTION_C_TCP_CLT_2_SRV_SUPPORT_4_K_30 = 40003,
    PROJECTION_C_TCP_CLT_2_SRV_SYNC_TIME_REQ = 40005,
    PROJECTION_C_TCP_CLT_2_SRV_NOTIFY_DP_INFO = 40006,
    PROJECTION_C_TCP_CLT_2_SRV_MIRROR_KEY_UPDATE_RSP = 44000,
    PROJECTION_C_TCP_CLT_2_SRV_MIRROR_CTRL_REQ = 45000,
    PROJECTION_C_TCP_CLT_2_SRV_DOVI_DEVICE_REQ = 50001,
    PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ = 50003,
    PROJECTION_C_TCP_CLT_2_SRV_MIRROR_STREAM_REQ = 50005,
    PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ = 60000,
    PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK = 60001
} ProjectionClientTcpSendMsgId;

/* Sub ids of the messages sent here. */
#define PC_TCP_SUB_ID_QUIT 0u
#define PC_TCP_SUB_ID_VERSION_REQ 6u

/* Every control-message handler: (body or null, body length, p1, p2). */
typedef void (*ProjectionClientTcpMsgHandler)(const u8 *body, u32 length, u32 param1, u32 param2);

/* ---- pc_dispatch.cpp ---- */

/* Splits one decrypted packet into its inner messages and calls their
 * handlers. Called only by the control channel's receive path. */
NUVI_API void ProjectionClientDealTcpMsgProc(const u8 *buffer, u32 length);
/* Names of received and sent ids for trace lines; "Unknown msg" otherwise. */
NUVI_API const char *ProjectionClientGetTcpRecvMsgStr(u32 id);
NUVI_API const char *ProjectionClientGetTcpSendMsgStr(u32 id);
/* True when a body is a usable text: not null, 1..8192 bytes, a zero byte inside. */
NUVI_API bool ProjectionClientCheckTextBody(const u8 *body, u32 length);

/* ---- pc_conn_msgs.cpp ---- */

/* API 1: info is the 1160-byte PontivarConnectDevInfo. Result of the connect,
 * 0 without connecting when the length is wrong. */
NUVI_API u32 ProjectionClientConnectServ(u32 msgId, const void *info, u32 length);
/* API 2: the application's disconnect; 0. */
NUVI_API u32 ProjectionClientDisconnectSrv(u32 msgId, const void *body, u32 bodyLen);
/* Teardown when a session exists, without notifying the application; 0. */
NUVI_API u32 ProjectionClientDisconnectSrvWithoutNotify(void);
/* API 14, also called directly: the teardown of the connection; 0. */
NUVI_API u32 ProjectionClientCloseConnectChannel(u32 msgId, const void *body, u32 bodyLen);
/* API 5: sends the version query; the send result. */
NUVI_API u32 ProjectionClientGetSdkLastestVersion(u32 msgId, const void *body, u32 bodyLen);
/* Clears the endpoint's device capability block (serial number, multi-detection
 * and RTP-priority flags kept). */
NUVI_API void ProjectionClientResetDeviceCapbility(void);
/* Authorisation fields back to their defaults, empty connecting-client list. */
NUVI_API void ProjectionClientResetAuthState(void);

/* Message handlers. */
NUVI_API void ProjectionClientConnectResult(const u8 *body, u32 length, u32 param1, u32 param2);       /* 21000 */
NUVI_API void ProjectionClientHeartBeatRsp(const u8 *body, u32 length, u32 param1, u32 param2);        /* 21003 */
NUVI_API void ProjectionClientQuitConnection(const u8 *body, u32 length, u32 param1, u32 param2);      /* 21005 */
NUVI_API void ProjectionClientReconnectAck(const u8 *body, u32 length, u32 param1, u32 param2);        /* 22000 */
NUVI_API void ProjectionClientRspVersionInfo(const u8 *body, u32 length, u32 param1, u32 param2);      /* 31000 */

/* ---- pc_reconnect.cpp ---- */

/* API 17: the reconnect decision; 1 without a control-connection record, else 0. */
NUVI_API u32 ProjectionClientReConnect(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 ProjectionClientReConnectByTcpSocket(void);
NUVI_API u32 ProjectionClientReconnectByProjectionCode(void);
NUVI_API u32 ProjectionClientCloseByProjectionCode(void);
NUVI_API u32 ProjectionClientCloseConnectByTcpSocket(void);
/* 1 while a reconnection is under way (reconnect count not 0), else 0. */
NUVI_API u32 IsReconnecting(void);
/* Handler of 36103: the endpoint's latest projection code. */
NUVI_API void ProjectionClientUpdateProjectionCode(const u8 *body, u32 length, u32 param1, u32 param2);

NUVI_EXTERN_C_END

#endif /* PC_DISPATCH_H */
