/* Session records that the start-up creates: the control-connection record
 * and the endpoint HTTPS session record. */
#ifndef PC_SESSION_H
#define PC_SESSION_H

#include "nuvi_base.h"
#include "pontivar_types.h"

#ifdef __cplusplus
class ProjectionClientHttpsClient;
#else
typedef struct ProjectionClientHttpsClient ProjectionClientHttpsClient;
#endif

NUVI_EXTERN_C_BEGIN

/* ProjectionClientStatus */
typedef enum {
    PC_STATUS_FREE = 0,
    PC_STATUS_CONNECTING = 1,
    PC_STATUS_VERIFYING = 2,
    PC_STATUS_VERIFY = 3,
    PC_STATUS_CONNECT = 4,
    PC_STATUS_SEND = 5,
    PC_STATUS_MIRRORING = 6,
    PC_STATUS_DISCONNECTING = 7,
    PC_STATUS_BUTT = 8
} ProjectionClientStatus;

#define PC_TRANSMIT_ID_LEN 65u

/* The control-connection record, g_pstConnGlbMngr (tagProjectionCConnectCGlbMngrT). */
typedef struct {
    i32 socket;
    void *ssl;
    void *sslCtx;
    u32 sessionStatus;
    u32 connected;
    char transmitId[PC_TRANSMIT_ID_LEN];
    u32 sessionSerial;
    u32 confState;          /* last conference state sent to the application */
    u32 auxState;           /* last auxiliary-stream state sent */
    u32 mirrorType;         /* 1 at creation */
    u32 deviceTrustStatus;  /* 1 at creation */
    u32 mirrorTrustStatus;  /* 1 at creation */
    u32 doviInited;
    u32 doviStatus;
    void *mirrorKeyData;    /* PontivarMirrorRegitsterDataToKey */
} tagProjectionCConnectCGlbMngrT;

NUVI_API u32 ProjectionClientTcpInit(void);
NUVI_API void ProjectionClientTcpUninit(void);
NUVI_API tagProjectionCConnectCGlbMngrT *ProjectionClientGetTcpClientGlbMngr(void);
NUVI_API u32 GetZirStatus(void);
NUVI_API void SetZirStatus(u32 status);
NUVI_API const char *GetZirStatusName(u32 status);
/* Writes 3 when free, 1 when sending, 0 otherwise; 0. */
NUVI_API u32 GetServStatus(i32 *out);

/* The endpoint HTTPS session record, g_pstHttpClientGlbMngr. */
typedef struct {
    ProjectionClientHttpsClient *client; /* owned */
    u32 responseType;                    /* 19 when none */
    u32 retryCount;
    u32 errorId;
    u32 responseStatus;
    u32 httpsStatus;                     /* ProjectionClientStatus values */
    u32 aesMode;                         /* 1 */
    u32 terminalType;
    u32 connectUpdatingReason;           /* stored for notify 306 */
} ProjectionClientHttpClientGlbMngrT;

/* 0; 19 without memory; 1 when the client cannot be made or initialised. */
NUVI_API u32 ProjectionClientInitHttps(void);
NUVI_API void ProjectionClientUninitHttpsClientToProjectionSrv(void);
NUVI_API ProjectionClientHttpClientGlbMngrT *ProjectionClientGetHttpsClientGlbMngr(void);
/* Certificate decision of every HTTPS client: 1 accept, 0 reject. */
NUVI_API int HttpVerifyIssuerInfo(ProjectionClientCertfileInfo *info);

NUVI_EXTERN_C_END

#endif /* PC_SESSION_H */
