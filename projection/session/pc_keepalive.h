/* Keep-alive and reconnection of the control channel (pc_channel.h): the
 * heartbeat and its timer, the start of a reconnection and its timer, and
 * the attempts the reconnect decision chooses between. */
#ifndef PC_KEEPALIVE_H
#define PC_KEEPALIVE_H

#include "nuvi_base.h"
#include "pc_session.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PC_KEEPALIVE_MS 10000u
/* A keep-alive period in milliseconds (1 to PC_KEEPALIVE_MS) in place of
 * the default, read each time the keep-alive timer is made. */
#define PC_KEEPALIVE_PERIOD_ENV "PONTIVAR_KEEPALIVE_MS"
#define PC_RECONNECT_TIMER_MS 2000u
#define PC_HEART_MISS_MAX 4u
#define PC_RECONNECT_LIMIT_HEART 3u
#define PC_RECONNECT_LIMIT_IO 6u
#define PC_RECONNECT_LIMIT_DEFAULT 4u

NUVI_API u32 StartSendHeart4New(void);
/* One keep-alive tick, as the 10000 ms timer runs it. */
NUVI_API void ProjectionClientKeepAliveTick(void);
NUVI_API u32 StartTimerforAlive(tagProjectionCConnectCGlbMngrT *record);
NUVI_API void ProjectionClientFreeKeepAliveTimer(tagProjectionCConnectCGlbMngrT *record);
NUVI_API void StartReconnectProjection(u32 limit);
NUVI_API u32 ProjectionClientStartReconnectTimer(void);
NUVI_API void ProjectionClientFreeReconnectTimer(void);
NUVI_API u32 ProjectionClientTcpReConnect(void);
NUVI_API u32 ProjectionClientReconnectByCastCode(void);
NUVI_API u32 ProjectionClientConnectServWithoutNotify(const PontivarConnectDevInfo *devInfo);
NUVI_API void ProjectionClientSetNotifyWhenReconnectByCastCode(u32 value);
NUVI_API u32 ProjectionClientGetNotifyWhenReconnectByCastCode(void);
NUVI_API void ProjectionClientResetReconnectType(void);
/* Internal requests 14, 15 and 17 posted to "process". */
NUVI_API void ProjectionClientNotifyCloseConnection(void);
NUVI_API void ProjectionClientNotify4KSupportSend(void);
NUVI_API void ProjectionClientNotifyReConnection(void);

NUVI_EXTERN_C_END

#endif /* PC_KEEPALIVE_H */
