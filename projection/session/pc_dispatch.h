/* Control messages of the endpoint's TLS channel: the ids of both directions,
 * the dispatch of received messages to their handlers, the connection
 * control messages (connect result, heartbeat, quit, version), the teardown
 * of a connection and the reconnect decision.
 *
 * The dispatcher and every message handler run on the control channel's
 * receive thread; the API handlers (connect, disconnect, close, version,
 * reconnect) run on the client task "process".
 */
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

/* Every control-message handler: (body or null, body length, p1, p2). */
typedef void (*ProjectionClientTcpMsgHandler)(const u8 *body, u32 length, u32 param1, u32 param2);

/* One entry of the control-message table. A null handler marks an id the
 * mirror handles: it registers its handler when the library loads. */
typedef struct {
    u32 id;
    ProjectionClientTcpMsgHandler handler;
} ProjectionClientTcpMsgEntry;

/* ---- pc_dispatch_table.cpp ---- */

/* The control-message table, searched in order; its length in *count. */
const ProjectionClientTcpMsgEntry *PcTcpMsgTable(u32 *count);

/* ---- pc_dispatch.cpp ---- */

/* Splits one decrypted packet into its inner messages and calls their
 * handlers. Called only by the control channel's receive path. */
NUVI_API void ProjectionClientDealTcpMsgProc(const u8 *buffer, u32 length);
/* Names of received and sent ids for trace lines; "Unknown msg" otherwise. */
NUVI_API const char *ProjectionClientGetTcpRecvMsgStr(u32 id);
NUVI_API const char *ProjectionClientGetTcpSendMsgStr(u32 id);
/* The handler of an id the table leaves to the mirror; called only while the
 * library loads. 0, or 1 for a null handler, an id the table does not leave
 * open or one that has its handler already. */
u32 PcRegisterTcpMsgHandler(u32 id, ProjectionClientTcpMsgHandler handler);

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

/* What the teardown calls of the mirror cast, registered by the mirror when
 * the library loads: the close of the mirror session with the connection,
 * and its end when the control channel closes. */
typedef struct {
    u32 (*closeSession)(void);
    u32 (*deleteSession)(void);
} PcConnMirrorHooks;
void PcConnSetMirrorHooks(const PcConnMirrorHooks *hooks);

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
