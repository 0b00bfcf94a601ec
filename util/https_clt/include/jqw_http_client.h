/*
 * HTTP and HTTPS client sessions. A caller creates a session with an event
 * callback, sets its request line and headers, connects, writes the head and
 * the body and reads the response inside the events. All network work runs
 * on the library's TCP client thread; every event reaches the caller from
 * that thread (a failed automatic reconnect from a short-lived thread).
 */
#ifndef JQW_HTTP_CLIENT_H
#define JQW_HTTP_CLIENT_H

#include "nuvi_base.h"
#include "jqw_http_msg.h"
#include "jqw_https.h"

NUVI_EXTERN_C_BEGIN

/* Result codes (0 is success). */
#define JQW_HTTP_ERR_PARA 0x12000002u
#define JQW_HTTP_ERR_NOMEM 0x12000003u
#define JQW_HTTP_ERR_FORMAT 0x1200000Fu
#define JQW_HTTP_ERR_DNS 0x12000010u
#define JQW_HTTP_ERR_NODATA 0x12000011u
#define JQW_HTTP_ERR_SSL_UNINIT 0x12000012u
#define JQW_HTTP_ERR_SSL_ADDSOCK 0x12000013u
#define JQW_HTTP_ERR_SEM 0x12000014u
#define JQW_HTTP_ERR_CTRLSOCK 0x12000015u
#define JQW_HTTP_ERR_BIND 0x12000016u
#define JQW_HTTP_ERR_CONNECT 0x12000017u
#define JQW_HTTP_ERR_THREAD 0x12000018u
#define JQW_HTTP_ERR_NOHANDLE 0x12000019u
#define JQW_HTTP_ERR_NOSESSION 0x1200001Au
#define JQW_HTTP_ERR_CMD 0x1200001Bu
#define JQW_HTTP_ERR_HANDLE 0x1200001Cu
#define JQW_HTTP_ERR_SSL_URL 0x1200001Du
#define JQW_HTTP_ERR_SSL_USERDATA 0x1200001Eu
#define JQW_HTTP_ERR_SSL_TUNNEL 0x1200001Fu
#define JQW_HTTP_ERR_HEAD_LONG 0x12000020u
#define JQW_HTTP_ERR_BUF_SMALL 0x12000021u
#define JQW_HTTP_ERR_MAGIC 0x12000025u
#define JQW_HTTP_ERR_SSL_HND 0x12000026u
#define JQW_HTTP_ERR_UNINIT 0x12000027u
#define JQW_HTTP_ERR_WRITE 0x12000028u
#define JQW_HTTP_ERR_LIMIT 0x12000029u

/* Session events, the third argument of the callback. */
typedef enum tagJQW_HTTP_E_CLTSTATE {
    JQW_HTTP_CLT_CONNECT_SUCCESS = 0,
    JQW_HTTP_CLT_CONNECT_FAIL = 1,
    JQW_HTTP_CLT_SEND_SUCCESS = 2,
    JQW_HTTP_CLT_AUTH_REQUIRED = 3,
    JQW_HTTP_CLT_AUTH_FAIL = 4,
    JQW_HTTP_CLT_PROXY_AUTH_REQUIRED = 5,
    JQW_HTTP_CLT_PROXY_AUTH_FAIL = 6,
    JQW_HTTP_CLT_RECV_START = 7,
    JQW_HTTP_CLT_BUFFER_FULL = 8,
    JQW_HTTP_CLT_BODY_PART = 9,
    JQW_HTTP_CLT_RECV_SUCCESS = 10,
    JQW_HTTP_CLT_RECV_FAIL = 11,
    JQW_HTTP_CLT_CONNECT_INTERRUPT = 12,
    JQW_HTTP_CLT_PROCESS_FAIL = 13,
    JQW_HTTP_CLT_DISCONNECT = 14,
    JQW_HTTP_CLT_CLOSE = 15
} JQW_HTTP_E_CLTSTATE;

typedef void (*JQW_HTTP_PFN_CLIENT_EVENT)(u32 handle, u64 userValue, u32 event);

/* A caller's buffer: data, size, bytes used. */
typedef struct {
    u8 *data;
    u32 size;
    u32 used;
} JQW_HTTP_S_BUF;

#define JQW_HTTP_PROXY_KIND_MIN 2u
#define JQW_HTTP_PROXY_KIND_IPV6 4u
#define JQW_HTTP_PROXY_ADDR_MAX 4096u

typedef struct {
    u32 kind;           /* 2, 3 or 4; 4: the address is an IPv6 literal */
    const char *addr;
} JQW_HTTP_S_PROXY;

#define JQW_HTTP_CRED_TARGET_SERVER 0u
#define JQW_HTTP_CRED_TARGET_PROXY 1u
#define JQW_HTTP_CRED_MODE_PASSWORD 0u
#define JQW_HTTP_CRED_MODE_AUTHTEXT 1u
#define JQW_HTTP_CRED_TEXT_MAX 256u

typedef struct {
    const char *user;
    const char *password;
    u32 target;          /* 0 server, 1 proxy */
    u32 mode;            /* 0 user and password, 1 authorization text */
    const char *authText; /* complete header line(s) with CR LF, mode 1 */
} JQW_HTTP_S_CREDENTIAL;

NUVI_API u32 JQW_HTTP_ClientInit(JQW_HTTP_PFN_GETHOSTBYNAME resolver);
NUVI_API void JQW_HTTP_ClientUnInit(void);
NUVI_API u32 HTTP_ClientUnInit(void);
NUVI_API u32 JQW_HTTP_ClientGetVersion(char *buf, u32 size);

NUVI_API u32 JQW_HTTP_ClientCreat(u32 *handle, JQW_HTTP_PFN_CLIENT_EVENT callback, u64 userValue);
NUVI_API u32 JQW_HTTP_ClientStop(u32 handle);

NUVI_API u32 JQW_HTTP_ClientSetRequestLine(u32 handle, const char *method, const char *url, const char *version);
NUVI_API u32 JQW_HTTP_ClientSetHeader(u32 handle, const char *name, const char *value);
NUVI_API u32 JQW_HTTP_ClientModiyHeader(u32 handle, const char *name, const char *value);
NUVI_API void JQW_HTTP_ClientDelAllHeader(u32 handle);
NUVI_API u32 JQW_HTTP_ClientSetProxy(u32 handle, const JQW_HTTP_S_PROXY *proxy, u16 port);
NUVI_API u32 JQW_HTTP_ClientSetCredential(u32 handle, const char *user, const char *password, u32 target);
NUVI_API u32 JQW_HTTP_ClientSetCredentialEx(u32 handle, const JQW_HTTP_S_CREDENTIAL *cred);
NUVI_API u32 JQW_HTTP_ClientSetTimeout(u32 handle, u32 seconds);
NUVI_API u32 JQW_HTTP_ClientGetTimeout(u32 handle, u32 *seconds);
NUVI_API u32 JQW_HTTP_ClientSetConnectTimeout(u32 handle, u32 seconds);
NUVI_API u32 JQW_HTTP_ClientGetConnectTimeout(u32 handle, u32 *seconds);
NUVI_API u32 JQW_HTTP_ClientSetTcpRcvBuf(u32 handle, u32 bytes);
NUVI_API u32 JQW_HTTP_ClientSetDownloadDelay(u32 handle, u32 milliseconds);
NUVI_API u32 JQW_HTTP_ClientSetRedirectTimes(u32 handle, u32 count);
NUVI_API u32 JQW_HTTP_ClientSetReconect(u32 handle, u32 off);
NUVI_API u32 JQW_HTTP_ClientSetDSCP(u32 handle, u32 dscp);
NUVI_API u32 JQW_HTTP_ClientSetLocalAddr(u32 handle, const JQW_HTTP_S_ADDR *addr);
NUVI_API u32 JQW_HTTP_ClientGetLocalAddr(u32 handle, JQW_HTTP_S_ADDR *addr);
NUVI_API u32 JQW_HTTP_ClientSetSslCtrlHandle(u32 handle, JQW_HTTPS_CtlPara *para);
NUVI_API u32 JQW_HTTP_ClientSetDnsFunc(u32 handle, JQW_HTTP_PFN_SESSION_DNS resolver);
NUVI_API u32 JQW_HTTP_ClientRegBuf(u32 handle, JQW_HTTP_S_BUF *buf);

NUVI_API u32 JQW_HTTP_ClientConnectTo(u32 handle);
NUVI_API u32 JQW_HTTP_ClientDisconnect(u32 handle);
NUVI_API u32 JQW_HTTP_ClientSendHead(u32 handle);
NUVI_API u32 JQW_HTTP_ClientSendBody(u32 handle, const void *data, u32 len, u32 *written);
NUVI_API u32 JQW_HTTP_ClientGetStatusLine(u32 handle, char *version, u32 versionSize, u32 *status, char *reason,
                                          u32 reasonSize);
NUVI_API u32 JQW_HTTP_ClientGetHeader(u32 handle, const char *name, u32 index, char *value, u32 size);
NUVI_API u32 JQW_HTTP_ClientGetBodyLength(u32 handle, u32 *len);
NUVI_API u32 JQW_HTTP_ClientGetBody(u32 handle, void *buf, i32 size, u32 *len);
NUVI_API u32 JQW_HTTP_ClientGetPacketInfo(u32 handle, u32 *sent, u32 *completed);

NUVI_EXTERN_C_END

#endif /* JQW_HTTP_CLIENT_H */
