/* Projection codes: local decoding and the lookup on the projection-code server. */
#ifndef PC_CODE_H
#define PC_CODE_H

#include "nuvi_base.h"
#include "pontivar_types.h"

#ifdef __cplusplus
class ProjectionClientHttpsClient;
#else
typedef struct ProjectionClientHttpsClient ProjectionClientHttpsClient;
#endif

NUVI_EXTERN_C_BEGIN

#define PC_CODE_OK 0u
#define PC_CODE_FAIL 1u
#define PC_CODE_BAD_FORMAT 28u

/* Results of the lookup. */
#define PC_ZWU_NO_MEMORY 19u
#define PC_ZWU_NO_CONFIG 22u
#define PC_ZWU_SESSION_FAIL 8u
#define PC_ZWU_DISCONNECT_FAIL 17u
#define PC_ZWU_HTTP_UNAUTHORIZED 3u
#define PC_ZWU_HTTP_LOCKED 14u
#define PC_ZWU_TIMEOUT 26u
/* Statuses of the lookup answer and of its notifications. */
#define PC_ZWU_STATUS_UNAUTHORIZED 27u
#define PC_ZWU_STATUS_NOT_FOUND 28u
#define PC_ZWU_RESULT_UNAUTHORIZED 602070001u
#define PC_ZWU_RESULT_LOCKED 602070004u
#define PC_ZWU_RESPONSE_MAX 8192u

/* The code-match manager, g_pstZwuClientGlbMngr. */
typedef struct {
    ProjectionClientHttpsClient *httpsClient; /* owned; null when none */
    PontivarDiscoverResult result;
} ProjectionClientCodeMatchMngr;

NUVI_API ProjectionClientCodeMatchMngr *ProjectionClientGetCodeMatchGlbMngr(void);

/* The manager's lock (recursive): held by every entry point that writes the
 * manager or runs a lookup on its HTTPS client, so that a discover and a
 * resolve never run at the same time. The lookup's receive handler does not
 * take it: it runs while the waiting lookup holds it. */
void ProjectionClientCodeMatchLock(void);
void ProjectionClientCodeMatchUnlock(void);

/* ---- local decoding ---- */
NUVI_API u32 ParseLocalProjectionCode(const char *code);
NUVI_API u32 UpdateProjectionCode(const char *code);
NUVI_API u32 ParseLocalEightProjectionCode(const char *code, u32 length, PontivarDiscoverResult *result);
NUVI_API u32 ParseLocalEightDigitProjectionCode(const char *code, PontivarDiscoverResult *result);
NUVI_API u32 ParseLocalEightAlphaProjectionCode(const char *code, PontivarDiscoverResult *result);
NUVI_API u32 ParseLocalSixProjectionCode(const char *code, u32 length, PontivarDiscoverResult *result);
NUVI_API i32 TransferSimilarBase25(char c);
NUVI_API char *LongIp2StringIp(u32 value, char *buffer, u32 size);
NUVI_API void GetConnectedTextCode(u32 value, u32 width);
NUVI_API void ParseConnPwd(char *text, u32 width);
/* Handler of API message 0 (body PontivarDiscoverInfo); answers by notification. */
NUVI_API u32 ProjectionClientSearchCode(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 ProjectionClientResolveCodeIP(const PontivarDiscoverInfo *request, PontivarDiscoverResult *result);
NUVI_API void ProjectionClientSearchCodeReset(void);
NUVI_API u32 AddP2PConnectAddr(void);

/* ---- lookup ---- */
NUVI_API u32 ProjectionClientInitHttpsToZwu(void);
NUVI_API void ProjectionClientUninitHttpsToZwu(void);
NUVI_API u32 ProjectionClientNormalHttpConnect(const char *serverAddr, u32 port);
NUVI_API u32 SendProjectionCodeBody(const PontivarDiscoverInfo *request);
NUVI_API u32 SearchProjectionCode(const PontivarDiscoverInfo *request);
NUVI_API u32 ProjectionClientNormalHttpDisconnect(void);
NUVI_API u32 ParseSearchProjectionCodeResult(const char *response, u32 bufferSize);
NUVI_API void ParseZwuProjectionCode(const PontivarDiscoverInfo *request);
NUVI_API u32 ParseZwuProjectionCodeIP(const PontivarDiscoverInfo *request, PontivarDiscoverResult *result);
NUVI_API u32 ApHash(const char *text, u32 length);
NUVI_API void GetLocalIp(char *buffer, u32 size);

NUVI_EXTERN_C_END

#endif /* PC_CODE_H */
