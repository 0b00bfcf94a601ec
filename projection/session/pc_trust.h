/*
 * Trust and cast authorisation with the endpoint, and the list of clients
 * waiting to cast to it.
 *
 * pc_trust.cpp: the authorisation bits and control types (from 31005 and
 * 36104), the authorisation answer (30009), the list request (30010), the
 * trust request (60000), result (61000) and acknowledgement (60001) with the
 * 35000 ms trust time-out, and the trust token of API message 18.
 * pc_castlist.cpp: the pages of the connecting-client list (31010) collected,
 * sorted and reported to the application with notify 308.
 */
#ifndef PC_TRUST_H
#define PC_TRUST_H

#include "nuvi_base.h"

#ifdef __cplusplus
#include <string>
#include <vector>
#endif

#include "pc_caps.h"

NUVI_EXTERN_C_BEGIN

/* Trust status values (projection, mirror and client trust status). */
#define ZIR_CLIENT_TRUST_NONE 0u
#define ZIR_CLIENT_TRUST_BUSY 1u
#define ZIR_CLIENT_TRUST_OK 2u
#define ZIR_CLIENT_TRUST_REJECT 3u

/* Trust busy kind. */
#define ZIR_TRUST_BUSY_NONE 0u
#define ZIR_DOVI_TRUST_BUSY 1u
#define ZIR_MIRROR_TRUST_BUSY 2u

/* Command ids of the trust messages. */
#define PC_TRUST_CMD_PROJECTION 0u
#define PC_TRUST_CMD_DOVI 1u
#define PC_TRUST_CMD_MIRROR 2u

#define PC_TRUST_TIMEOUT_MS 35000u
#define PC_TRUST_TOKEN_MAX 64u          /* token characters kept from 61000 */
#define PC_TRUST_JSON_MAX 2048u         /* 60000 and 60001 texts stay below this */
#define PC_TRUST_SET_AUTH_LEN 12u       /* clientID, actionType, castAuthValue */

/* Notify id of the connecting-client list. */
#define PC_NOTIFY_CAST_CLIENT_LIST 308u

/* ---- pc_trust.cpp ---- */

/* The authorisation members of a 31005 answer: bits, control types, the
 * list request when the endpoint keeps one; reports notify 309. Run by the
 * 31005 handler on the receive thread. */
NUVI_API void ProjectionClientCastAuthFromMediaCaps(const JsonPontivarMediaCapabilitys *record);

/* Handlers of 36104, 31010 and 61000 (receive thread). */
NUVI_API void ProjectionClientAuthIndication(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void ProjectionClientConnectingClientList(const u8 *body, u32 length, u32 param1, u32 param2);
NUVI_API void ProjectionTrustResult(const u8 *body, u32 length, u32 param1, u32 param2);

/* Sends 30010; 0 or 1. */
NUVI_API u32 RequestConnectingClientList(void);
/* API 31: body is clientID, actionType, castAuthValue (three u32); sends 30009; 0 or 1. */
NUVI_API u32 ProjectionClientSetAuth(u32 msgId, const void *info, u32 size);
/* API 18: body is the token text with its NUL; stores it under the
 * endpoint's serial number; 0 when the token store took it, else 1. */
NUVI_API u32 SetToken(u32 msgId, const void *token, u32 size);

/* Trust request for cmdID 0 (projection: the submit), 1 (DOVI) or 2 (mirror
 * cast). 0 when the request went out, 1 when refused (another pending) or
 * the send failed. Serialised by a lock of its own; any thread. */
NUVI_API u32 ProjectionRequestTrust(u32 cmdID);
/* Sends 60001 with the stored token; 0 or 1. */
NUVI_API u32 ProjectionStreamingMediaAckTrust(u32 cmdID);
/* Sets the trust status of cmdID (0 projection, 1 client, 2 mirror when
 * mirror control is enabled, else client; others client). */
NUVI_API void ProjectionSetTrustStatus(u32 cmdID, u32 status);
/* Trust statuses and busy kind back to 0 and the trust timer released; for
 * the connect completion. */
NUVI_API void ProjectionClientClearTrustState(void);
/* The trust time-out: a client trust status still busy goes back to 0, the
 * timer is released. Run by the trust timer on the timer thread. */
NUVI_API void ProjectionTrustTimeout(void *arg);

/* What the trust steps call of the mirror cast, registered by the mirror
 * when the library loads: the cast request once trusted, the report of a
 * mirror cast the endpoint refused, the end of the mirror session. */
typedef struct {
    u32 (*castRequest)(u32 cmdId);
    u32 (*startRefused)(u32 result);
    u32 (*deleteSession)(void);
} PcTrustMirrorHooks;
void PcTrustSetMirrorHooks(const PcTrustMirrorHooks *hooks);

/* ---- pc_castlist.cpp ---- */

/* Takes one page of the connecting-client list (JSON text of length bytes);
 * when the page completes a list the sorted list goes out with notify 308.
 * 0 when nothing is sent, the notify post's result otherwise, 1 without the
 * control-connection record. Callers must not run it at the same time. */
NUVI_API u32 NotifyProjectionConnectingClientList(const char *text, u32 length);
/* Reports the empty list (page {"count": 0, "status": 1}); the result of
 * NotifyProjectionConnectingClientList. */
NUVI_API u32 ProjectionClientReportEmptyClientList(void);

NUVI_EXTERN_C_END

#ifdef __cplusplus
/* One entry of the connecting-client list. */
struct PontivarCastAuth {
    u32 clientID = 0;
    std::string clientName;
    i32 clientType = 0;
    i32 castAuthValue = 0;
    u32 serviceStatus = 0;
};

/* Sorts by rank: authorisation bit 2 first, then service status bit 0,
 * bit 2, bit 1, none. */
NUVI_API void SortClientList(std::vector<PontivarCastAuth> &list);
/* Rank of one entry (0..4, smaller first). */
NUVI_API u32 CastAuthRank(const PontivarCastAuth &entry);
#endif

#endif /* PC_TRUST_H */
