/*
 * What the session code, the TCP client thread and the response handler of
 * the HTTP client share: the session record, the handle table and the
 * thread's entry points. Nothing here is part of the public interface.
 */
#ifndef HTTP_CLIENT_INTERNAL_H
#define HTTP_CLIENT_INTERNAL_H

#include <pthread.h>

#include "nuvi_base.h"
#include "nuvi_encrypt.h"
#include "os_lock.h"
#include "jqw_http_client.h"
#include "jqw_http_msg.h"
#include "jqw_https.h"

NUVI_EXTERN_C_BEGIN

#define HTTP_SESSION_MAGIC 0x12345678u
#define HTTP_RECV_WINDOW 4096u
#define HTTP_SEND_BUF_SIZE 65536u
#define HTTP_BODY_COPY_SIZE 4096u
#define HTTP_BODY_BUF_SIZE 10240u
#define HTTP_DEFAULT_TIMEOUT 30u
#define HTTP_DEFAULT_REDIRECTS 16u

/* Session flags. */
#define HTTP_FLAG_TLS 0x1u
#define HTTP_FLAG_TUNNEL_REQ 0x2u
#define HTTP_FLAG_TUNNEL_UP 0x4u
#define HTTP_FLAG_SHAKE_DONE 0x10u
#define HTTP_FLAG_SHAKE_FAIL 0x20u

/* Resend states. */
#define HTTP_RESEND_NONE 0u
#define HTTP_RESEND_AGAIN 1u
#define HTTP_RESEND_BODY 2u

/* Parse states (results of HTTP_ReadHeader). */
#define HTTP_PARSE_HEAD 0u
#define HTTP_PARSE_BODY 1u
#define HTTP_PARSE_DONE 2u
#define HTTP_PARSE_BAD 3u

/* Results of the authentication decision. */
#define HTTP_AUTH_NOTHING 0u
#define HTTP_AUTH_PROCEED 902u
#define HTTP_AUTH_REFUSED 903u
#define HTTP_AUTH_RESEND 912u
#define HTTP_AUTH_REDIRECT 916u

/* TCP client thread events. */
#define HTTP_TCP_EV_CLOSED 0u
#define HTTP_TCP_EV_CONNECTED 1u
#define HTTP_TCP_EV_WRITTEN 2u
#define HTTP_TCP_EV_READABLE 3u
#define HTTP_TCP_EV_FAILED 5u
#define HTTP_TCP_EV_SELECT_ERR 6u
/* The slot is being released: the session gives its connection up. */
#define HTTP_TCP_EV_RELEASED 7u

typedef struct JQW_HTTP_S_HEADER {
    char *name;
    char *value;
    struct JQW_HTTP_S_HEADER *next;
} JQW_HTTP_S_HEADER;

typedef struct {
    char *method;
    char *url;
    char *version;
    JQW_HTTP_S_HEADER *headers; /* in the order added */
} JQW_HTTP_S_REQUEST;

typedef struct {
    u8 *data;
    u32 size;
    u32 used;
    u32 written;
} JQW_HTTP_S_SENDBUF;

typedef struct {
    char *user;
    NuviCommonCipher password; /* cipher buffer owned by the record */
    u32 cipherSize;
} HTTP_S_STORED_CRED;

/* A session, shared by the caller's threads and the TCP client thread.
 * Every member is guarded by the session lock below (see http_client.c for
 * the lock order) unless its comment says otherwise. */
typedef struct JQW_HTTP_S_SESSION {
    u32 magic;
    u32 handle; /* set at creation */
    i32 connection;
    u32 responseTimeout;
    JQW_HTTP_S_ADDR target;
    JQW_HTTP_S_ADDR local;
    u16 serverPort;
    u16 proxyPort;
    char *host;
    char *path;
    u32 ipv6;
    u32 numericHost;
    char *authText;
    char *proxyHost;
    char *proxyAuthText;
    HTTP_S_STORED_CRED *serverCred;
    HTTP_S_STORED_CRED *proxyCred;
    u32 redirectCount;
    u32 redirected; /* the current response was a redirect that is followed */
    u32 requestsSent;
    u32 responsesDone;
    u32 disconnectReq;
    u32 stopReq;
    u32 auth401;
    u32 auth407;
    u32 chunked;
    u32 flags;
    u32 dscp;
    u8 *bodyBuf;
    u32 bodyLen;
    u32 chunkRemain;
    u32 resend;
    u32 parseState;
    JQW_HTTP_S_PACKET *packet;
    u32 rcvStart;
    u32 rcvFill;
    u32 rcvSize; /* set at creation, then only read */
    u8 *rcvBuf;
    JQW_HTTP_S_BUF *regBuf;
    JQW_HTTP_S_SENDBUF sendBuf;
    char *bodyCopy;
    u32 bodyCopyLen;
    u32 bodyCopySet;
    JQW_HTTP_S_REQUEST *request;
    JQW_HTTP_PFN_CLIENT_EVENT callback;
    u64 userValue;
    u32 connectTimeout;
    u32 tcpRcvBuf;
    u32 downloadDelay;
    JQW_HTTPS_CtlPara *sslPara;
    u32 maxRedirects;
    JQW_HTTP_PFN_SESSION_DNS resolver;
    u32 credMode;
    char *givenAuthText;
    u32 noReconnect;
    OsMutex lock;  /* the session lock (recursive) */
    u64 lockOwner; /* atomic: the thread that holds lock, 0 when none */
    u32 lockDepth;
    u32 refs;      /* the handle table's lock */
} JQW_HTTP_S_SESSION;

/* The process-wide resolver given to JQW_HTTP_ClientInit. */
extern JQW_HTTP_PFN_GETHOSTBYNAME g_pfnHTTPGetHostByName;

/* Handle table. */
#define HTTPINST_MAX 512u
#define HTTPINST_TYPE_SESSION 1u
#define HTTPINST_TYPE_FREE 4u
#define HTTPINST_HANDLE_MAX 0x1ffffffu

NUVI_API u32 HTTPINST_CreateHandle(void *object, u32 type);
NUVI_API void HTTPINST_DestroyHandle(u32 handle);
NUVI_API u32 HTTPINST_CheckHandle(u32 handle);
NUVI_API void *HTTPINST_GetArg(u32 handle);
NUVI_API u32 HTTPINST_ThreadStart(u32 handle, void *(*routine)(void *));
NUVI_API u32 HTTPINST_WaitThreadStop(u32 handle);

/* Session internals with exported names. */
NUVI_API u32 CLIENT_SendHeader(JQW_HTTP_S_SESSION *session);
NUVI_API void CLIENT_SetDefaultFlag(JQW_HTTP_S_SESSION *session);
NUVI_API void CLIENT_DestroyRequest(JQW_HTTP_S_REQUEST *request);
NUVI_API void clientDestroySession(JQW_HTTP_S_SESSION *session);
NUVI_API void CLIENT_TpfnTCPEvent(u32 connection, u32 event, JQW_HTTP_S_SESSION *session);

/* Session lifetime. The record is freed when its last reference goes: the
 * handle holds one until the session is destroyed, each TCP slot of the
 * session one, each JQW_HTTP_Client call on it one while it runs. */
void CLIENT_SessionLock(JQW_HTTP_S_SESSION *session);
void CLIENT_SessionUnlock(JQW_HTTP_S_SESSION *session);
/* 1 when the calling thread holds the session lock. */
int CLIENT_SessionHeld(const JQW_HTTP_S_SESSION *session);
void CLIENT_SessionRef(JQW_HTTP_S_SESSION *session);
void CLIENT_SessionUnref(JQW_HTTP_S_SESSION *session);

/* Raises a session's event to the caller's callback; session lock held. */
void CLIENT_Event(JQW_HTTP_S_SESSION *session, u32 event);

/* Session helpers used by the response handler. */
u32 CLIENT_SendTunnel(JQW_HTTP_S_SESSION *session);
u32 CLIENT_SetProxyHost(JQW_HTTP_S_SESSION *session, const char *host, u16 port, u32 ipv6);
/* Decrypts a stored password into a new buffer of *size bytes; the caller
 * wipes and frees it. */
u32 CLIENT_DecryptPassword(const HTTP_S_STORED_CRED *cred, char **out, u32 *size);
void CLIENT_WipeFree(void *p, u32 size);
/* Asks the TCP client thread to close the connection, marked as requested. */
u32 CLIENT_CloseConnection(JQW_HTTP_S_SESSION *session);

/* Offset of the kept response's body in the receive buffer. */
static inline u32 CLIENT_BodyOffset(const JQW_HTTP_S_SESSION *s)
{
    if (s->packet == NULL || s->packet->headBase == NULL) {
        return 0;
    }
    return (u32)((const u8 *)s->packet->headBase - s->rcvBuf) + s->packet->headLength;
}

/* TCP client thread. */
typedef void (*HTTP_PFN_TCP_EVENT)(u32 connection, u32 event, JQW_HTTP_S_SESSION *session);

#define HTTP_TCPCLT_SLOTS 32u
#define HTTP_TCPCLT_NONE 0xffffu

typedef struct {
    u32 prev;       /* thread only */
    u32 next;       /* thread only */
    i32 sock;       /* set and closed by the thread; used by the session code under the session's lock */
    u32 timeout;    /* thread only */
    u32 lastActive; /* atomic: set by the session code and the thread */
    u32 pending;    /* atomic: set by the session code and the thread */
    u16 list;       /* thread only */
    u16 flags;      /* thread only */
    JQW_HTTP_S_SESSION *session; /* set and cleared by the thread; holds a reference */
} HTTP_TCPCLT_SLOT;

/* What the thread needs of the session code: the event function and the
 * session's lock and reference count. */
typedef struct {
    HTTP_PFN_TCP_EVENT event;
    void (*lock)(JQW_HTTP_S_SESSION *session);
    void (*unlock)(JQW_HTTP_S_SESSION *session);
    void (*ref)(JQW_HTTP_S_SESSION *session);
    void (*unref)(JQW_HTTP_S_SESSION *session);
} HTTP_TCPCLT_CALLBACKS;

u32 HTTP_TcpCltInitialize(const HTTP_TCPCLT_CALLBACKS *callbacks);
/* 1 on the TCP client thread. */
int HTTP_TcpCltOnThread(void);
void HTTP_TcpCltCleanup(void);
u32 HTTP_TcpCltOpen(u32 *connection, JQW_HTTP_S_SESSION *session);
u32 HTTP_TcpCltConnect(u32 connection, const JQW_HTTP_S_ADDR *target, u16 port, JQW_HTTP_S_ADDR *local,
                                u32 dscp, const char *serverName);
u32 HTTP_TcpCltSend(u32 connection, JQW_HTTP_S_SENDBUF *buf, u32 *written);
u32 HTTP_TcpCltReceive(u32 connection, JQW_HTTP_S_BUF *buf, u32 *closed, u32 delayMs);
u32 HTTP_TcpCltClose(u32 connection);
u32 HTTP_TcpSesClose(u32 connection);
HTTP_TCPCLT_SLOT *HTTP_TcpCltGetArg(u32 connection);
u32 HTTP_TCPGetSocket(u32 connection, u32 *sock);

/* Response handling: called after each read on the session's connection. */
void CLIENT_ProcessResponse(JQW_HTTP_S_SESSION *session);
/* The one function through which the response handler reports a session's
 * events, with the session lock held. Set by JQW_HTTP_ClientInit before the
 * TCP client thread starts; a null function is refused (JQW_HTTP_ERR_PARA). */
typedef void (*HTTP_PFN_RESPONSE_EVENT)(JQW_HTTP_S_SESSION *session, u32 event);
u32 CLIENT_ResponseInitialize(HTTP_PFN_RESPONSE_EVENT report);

NUVI_EXTERN_C_END

#endif /* HTTP_CLIENT_INTERNAL_H */
