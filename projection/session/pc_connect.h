/*
 * The endpoint HTTPS conversation and the connect sequence: address choice,
 * session id, certificate with the connection password, authorisation
 * polling, the grant with its media key material and the connect completion
 * that opens the control channel. The record it works on is the HTTPS
 * session record of pc_session.h.
 */
#ifndef PC_CONNECT_H
#define PC_CONNECT_H

#include "nuvi_base.h"
#include "pc_session.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PC_HTTPS_URL_LEN 513u
#define PC_HTTPS_BODY_LEN 4097u
#define PC_HTTPS_BODY_MAX 4096u
#define PC_HTTPS_USER_AGENT_MAX 256u
#define PC_HTTPS_WAIT_STEP_MS 5u
#define PC_HTTPS_WAIT_MS 6000u
#define PC_HTTPS_VERIFY_TIMER_MS 3000u
#define PC_HTTPS_AUTH_TIMER_MS 240u
#define PC_HTTPS_AUTH_QUERY_MAX 9u
#define PC_PROBE_WAIT_MS 3000u

/* Local failures. */
#define PC_CONNECT_E_REQUEST 8u
#define PC_CONNECT_E_TIMEOUT 26u
#define PC_CONNECT_E_AUTH_REFUSED 3u

/* PontivarErrorStatus values of a failed connect (notify 0). */
#define PC_CONNECT_STATUS_FAIL 1u
#define PC_CONNECT_STATUS_CONNECTING 13u
#define PC_CONNECT_STATUS_BUSY_STATE 14u
#define PC_CONNECT_STATUS_AUTH_FAIL 16u
#define PC_CONNECT_STATUS_LOCKED 18u
#define PC_CONNECT_STATUS_BUSY 19u
#define PC_CONNECT_STATUS_UPGRADING 20u
#define PC_CONNECT_STATUS_DENIED 21u

/* Grant field sizes (terminated text). */
#define PC_GRANT_KEY_LEN 64u
#define PC_GRANT_IV_LEN 32u
#define PC_GRANT_AAD_LEN 32u

/* Outcome of one connect process. */
typedef struct {
    u32 notify; /* 1 when the caller must report the result */
    u32 failed;
    u32 status; /* PontivarErrorStatus */
    u32 event;  /* notify message id */
} ConnectResult;

/* ---- pc_connect.cpp: the connect sequence ---- */

/* Connect entry of API message 1; devInfo is the 1160-byte record. */
NUVI_API u32 ProjectionClientConnect(const PontivarConnectDevInfo *devInfo);
NUVI_API u32 ProjectionClientConnectServProcess(const PontivarConnectDevInfo *devInfo, ConnectResult *result);
/* Address choice: parses the addresses and probes them; 0 or 1. */
NUVI_API u32 ProjectionClientParseConnectInfo(const PontivarConnectDevInfo *devInfo);
/* Numeric IPv6 or dotted IPv4 text only (no host names); 0 or 1. */
NUVI_API u32 ProjectionClientGetAddrByHostName(const char *text, u32 port, ProjectionCAddrInfo *out);
/* Index of the last address that accepts a connection within 3 s, or -1;
 * localAddr (size bytes) gets the local address of that connection. */
NUVI_API i32 ProjectionClientGetAvailableConnectAddr(const ProjectionCAddrInfo *addrs, u32 count, char *localAddr,
                                                    u32 size);
NUVI_API u32 ProjectionClientHttpConnect(void);
NUVI_API u32 ProjectionClientRequestSessionId(void);
NUVI_API u32 ProjectionClientRequestCertificate(const char *password);
NUVI_API u32 ProjectionClientQueryAuthRst(u32 waitMs);
/* 0, or 1 without a record. */
NUVI_API u32 ProjectionClientCloseHttpConnect(void);

NUVI_API u32 GetHttpsStatus(void);
NUVI_API void SetHttpsStatus(u32 status);
NUVI_API const char *GetHttpsStatusName(u32 status);
NUVI_API u32 ProjectionClientSetHttpState(u32 type);
NUVI_API const char *ProjectionClientHttpGetStateStr(u32 type);
NUVI_API void ProjectionClientSetGlbCfgVerifyResult(u32 value);
NUVI_API u32 ProjectionClientGetGlbCfgVerifyResult(void);
NUVI_API void ProjectionClientSetGlbMngrConnectFlag(u32 value);
/* The global manager's connect flag, null while there is no manager: the
 * start-up hands the session its source when the library loads. */
typedef u32 *(*PcConnectFlagSource)(void);
void PcConnectSetFlagSource(PcConnectFlagSource source);
u32 *PcConnectFlag(void);

/* ---- pc_connect_answers.cpp ---- */

/*
 * Response field readers on NUL-terminated text. pattern is the whole search
 * text: "key":" for a string, "key": for a number. GetHeaderStrValue takes the
 * characters after it up to the next double quote, or up to the next
 * backslash when quoted is 0 (the escaped site name), into out (size bytes,
 * terminated). 0 found, 1 not.
 */
NUVI_API u32 GetHeaderStrValue(const char *text, const char *pattern, u32 quoted, char *out, u32 size);
NUVI_API u32 GetHeadIntValue(const char *text, const char *pattern, u32 *out);

/* Readers of the three answers (text of len bytes, NUL within 4097 bytes);
 * each sets the record's response status and response type. 0 accepted. */
NUVI_API u32 ProjectionClientParseSessionIdRsp(const char *text, u32 len);
NUVI_API u32 ProjectionClientParseCertificateRsp(const char *text, u32 len);
NUVI_API u32 ProjectionClientParseAuthResultRsp(const char *text, u32 len);

/* ---- pc_connect.cpp: the request builders ---- */

/* The request builders: the certificate body {"password":"..."} as JSON. */
NUVI_API u32 ProjectionClientBuildCertificateBody(const char *password, char *out, u32 size, u32 *outLen);
/* "<device type>/<version>" or "Linux/<version>"; 0, or 1 when it does not fit. */
NUVI_API u32 ProjectionClientBuildUserAgent(char *out, u32 size);

/* ---- pc_connect.cpp: the grant and the connect completion ---- */

/* The connect completion on the granting answer; 0 or the failing step's result. */
NUVI_API u32 ProResponseAuthSuccess(const char *text);
NUVI_API void GetIVAndKeyAndAad(const char *key, u32 keyLength, const char *iv, u32 ivLength, const char *aad,
                                u32 aadLength);
NUVI_API void ProjectionClientProcTcpConnectResult(void);
NUVI_API void DisconnectHttpConnection(void);
NUVI_API u32 ProjectionClientNotifyConnectResult(u32 status, const PontivarConnectInfo *info, u32 msgId);

/* The verify timer (one-shot 3000 ms) and the authorisation timer (periodic
 * 240 ms, nine queries); a second start of a running authorisation timer does
 * nothing. 0 or 1. */
NUVI_API u32 ProjectionClientStartVerifyTimer(void);
NUVI_API u32 ProjectionClientStartAuthTimer(void);

NUVI_EXTERN_C_END

#endif /* PC_CONNECT_H */
