/*
 * The app channel: up to five applications of this computer exchange their
 * own messages with the connected endpoint over a TLS link of its own (port
 * 5999), beside the control channel. The channel runs its own message task
 * "nuvichannel" on the control thread "NuviChannelCtrlProc"; the link's
 * receive thread "NuviChannelThreadFun" posts each received frame back to
 * that task, so the app table is touched only by the control thread and the
 * application callbacks run there.
 *
 * The public functions only check their arguments and post; they return 0
 * when posted and 1 for bad arguments or a failed post. Failures inside the
 * task reach the applications only as error notices (PontivarAppMsg of type
 * NUVI_CHANNEL_MSG_ERROR with a u32 code).
 */
#ifndef PC_APP_CHANNEL_H
#define PC_APP_CHANNEL_H

#include "nuvi_base.h"
#include "pontivar_client.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_CHANNEL_PROC_NAME "nuvichannel"
#define NUVI_CHANNEL_TASK_NAME "nuvichannel"
#define NUVI_CHANNEL_TASK_DEPTH 1024u
#define NUVI_CHANNEL_PORT 5999u
#define NUVI_CHANNEL_APP_MAX 5u
#define NUVI_CHANNEL_CA_PATH_LEN 512u
#define NUVI_CHANNEL_DATA_MAX 4096u       /* body of one frame we send */
#define NUVI_CHANNEL_FRAME_HEAD_LEN 12u   /* type, body length, session id */
#define NUVI_CHANNEL_RECV_BUF_LEN 4108u   /* reassembly buffer */
#define NUVI_CHANNEL_TASK_MSG_MAX 5120u   /* body length + 16 handed to the message system */

/* Error codes of an error notice. */
#define NUVI_CHANNEL_ERR_REGISTER 0u   /* table full or no network */
#define NUVI_CHANNEL_ERR_LINK_OPEN 2u
#define NUVI_CHANNEL_ERR_NET_LOST 3u
#define NUVI_CHANNEL_ERR_SEND 5u

/* Message type of an error notice the channel builds. */
#define NUVI_CHANNEL_MSG_ERROR 1u

/* Link message types (AppMsgType). */
typedef enum {
    NUVI_APP_MSG_DATA = 0,
    NUVI_APP_MSG_REGISTER = 2,
    NUVI_APP_MSG_UNREGISTER = 3,
    NUVI_APP_MSG_SESSION = 4,
    NUVI_APP_MSG_TYPE5 = 5,
} AppMsgType;

/* Types of the task messages of "nuvichannel". */
typedef enum {
    NUVI_CHANNEL_TASK_REGISTER = 0,
    NUVI_CHANNEL_TASK_UNREGISTER = 1,
    NUVI_CHANNEL_TASK_SEND = 2,
    NUVI_CHANNEL_TASK_RECV = 3,
    NUVI_CHANNEL_TASK_UPDATE_CA = 4,
    NUVI_CHANNEL_TASK_UPDATE_ADDR = 5,
    NUVI_CHANNEL_TASK_NET_UP = 6,
    NUVI_CHANNEL_TASK_NET_DOWN = 7,
    NUVI_CHANNEL_TASK_GET_SESSION = 8,
} NuviChannelTaskMsgType;

/* The CA information the link uses at its next open. */
typedef struct {
    char caPath[NUVI_CHANNEL_CA_PATH_LEN];
    u32 verifyMode;
} NuviChanneTlsInfo;

/* The endpoint's address; the port is fixed at 5999. */
typedef struct {
    u32 family;          /* 2 IPv4, 10 IPv6 */
    u8 addr4[16];        /* struct sockaddr_in */
    u8 addr6[28];        /* struct sockaddr_in6 */
} NuviChannelAddr;

/* Written by the control thread for NuviChannelGetSessionList. */
typedef struct {
    u32 found;
    u32 sessionId;
} NuviChannelSessionResult;

/* 0; 1 when the channel exists already or a step fails (nothing is left then). */
u32 NuviChannelInit(void);
/* Ends the task loop, joins the control thread, closes the link, frees the blocks; 0. */
u32 NuviChannelUnInit(void);
/* verifyMode: the TLS library's verification flags for the endpoint's
 * certificate; caFolder: length bytes, its ".pem" files are trusted. */
u32 NuviChannelUpdateCa(u32 verifyMode, const char *caFolder, u32 length);
/* address: IPv4 text for family 2, else IPv6 text. */
u32 NuviChannelUpdateServerAddr(const char *address, u32 family);
/* Non-zero: the projection session is connected; 0: it is gone. */
u32 NuviChannelUpdateConnectStatus(u32 flag);
/* result is written later by the control thread. */
u32 NuviChannelGetSessionList(const PontivarAppTableKey *key, NuviChannelSessionResult *result);

NUVI_EXTERN_C_END

#endif /* PC_APP_CHANNEL_H */
