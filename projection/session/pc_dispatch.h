/* Control messages of the endpoint's TLS channel (their ids: pc_channel.h):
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
#include "pc_channel.h"

NUVI_EXTERN_C_BEGIN

/* Text bodies: not empty, at most this long, a zero byte inside. */
#define PC_TCP_TEXT_BODY_MAX 8192u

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
/* Makes ProjectionClientDealTcpMsgProc the channel's payload sink; the start-up calls it. */
void ProjectionClientRegisterTcpDispatch(void);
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
