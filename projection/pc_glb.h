/* The client's global manager, its start-up and its service threads. */
#ifndef PC_GLB_H
#define PC_GLB_H

#include <pthread.h>

#include "nuvi_base.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PC_INIT_BIT_CLIENT 1u
#define PC_INIT_BIT_MAIN 2u

/* The global manager, g_pstClientGlbMngr. */
typedef struct {
    u32 moduleType;
    pthread_t msgThread;
    u32 msgThreadFlag;
    pthread_t mainThread;
    u32 mainInitFlag;
    pthread_t notifyThread;
    u32 notifyFlag;
    PontivarNotifyCallback notifyCallback;
    char appName[PONTIVAR_APP_TEXT_LEN];
    char appSecond[PONTIVAR_APP_TEXT_LEN];
    u32 connectFlag;
    u32 initBits;
} ProjectionClientGlbMngr;

/* Serialises the main-task init with the key-app teardown. */
extern pthread_mutex_t g_mainThreadinitAndUinitMutex; /* library-internal */

/* Device-management callback message id of a network change. */
#define PC_DEVM_CB_MSG_NETWORK_CHANGE 113u

NUVI_API ProjectionClientGlbMngr *ProjectionClientGetGlbMngr(void);
/* 0 for this client; 2 when no manager exists. */
NUVI_API u32 ProjectionClientGetModuleType(void);
/* 0, or 1 when the start-up failed (nothing is left behind then). */
NUVI_API u32 ProjectionClientInit(const NuviAppInfo *appInfo, PontivarNotifyCallback callback);
NUVI_API u32 ProjectionClientUninit(void);
NUVI_API void ProjectionClientUnregisterNotifyMsgProc(void);
NUVI_API void ProjectionClientWaitConnectClose(void);
NUVI_API void SetInitBit(u32 bit);
NUVI_API u32 KeyAppInitialize(const NuviAppInfo *appInfo, PontivarNotifyCallback callback,
                              PontivarScreenSizeCallback screenSizeCallback);
NUVI_API u32 KeyAppUninitialize(void);
/* The callback registered with the device-management client: looks the id up
 * in the device-management callback table (one entry, the network change). */
NUVI_API void ProjectionClientDevmCallback(u32 msgId, u32 param1, u32 param2, void *data);

NUVI_EXTERN_C_END

#endif /* PC_GLB_H */
