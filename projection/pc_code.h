/* Projection codes: local decoding and the lookup on the projection-code server. */
#ifndef PC_CODE_H
#define PC_CODE_H

#include "nuvi_base.h"
#include "pontivar_types.h"

#ifdef __cplusplus
/* Declares how projection codes are resolved, either by decoding them locally or by asking a
   server over HTTPS. Both sides work with PontivarDiscoverResult, and the code-match manager keeps
   one such result next to the HTTPS client used for the lookup. The main task's init opens that
   client after the endpoint's own, and teardown closes it first. */
class ProjectionClientHttpsClient;
#else
/* C code sees only an incomplete type, so it can carry the pointer but not look inside. */
typedef struct ProjectionClientHttpsClient ProjectionClientHttpsClient;
#endif

NUVI_EXTERN_C_BEGIN

#define PC_CODE_OK 0u
#define PC_CODE_FAIL 1u
#define PC_CODE_BAD_FORMAT 28u

/* The code-match manager, g_pstZwuClientGlbMngr. */
typedef struct {
    /* A plain pointer, because the struct must also compile as C. Copying the struct copies the
       pointer and not the client, so just one copy may free it. */
    ProjectionClientHttpsClient *httpsClient; /* owned; null when none */
    PontivarDiscoverResult result;
} ProjectionClientCodeMatchMngr;

NUVI_API ProjectionClientCodeMatchMngr *ProjectionClientGetCodeMatchGlbMngr(void);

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
/* The text is writable, so pass a buffer and not a string literal. */
NUVI_API void ParseConnPwd(char *text, u32 width);
/* Handler of API message 0 (body PontivarDiscoverInfo); answers by notification. */
NUVI_API u32 ProjectionClientSearchCode(u32 msgId, const void *body, u32 bodyLen);
NUVI_API u32 ProjectionClientResolveCodeIP(const PontivarDiscoverInfo *request, PontivarDiscoverResult *result);
NUVI_API void ProjectionClientSearchCodeReset(void);
NUVI_API u32 AddP2PConnectAddr(void);

/* ---- lookup ---- */
NUVI_API u32 ProjectionClientInitHttpsToZwu(void);
/* Not called when ProjectionClientInitHttpsToZwu fails; the main task's init then takes back only
   the endpoint client. */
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
