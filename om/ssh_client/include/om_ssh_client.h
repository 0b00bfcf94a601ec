/*
 * Debug-shell client. On this platform there is no debug shell: the
 * functions keep their names so that services link and resolve them by
 * name, check only the initialisation name, and drop everything else.
 */
#ifndef OM_SSH_CLIENT_H
#define OM_SSH_CLIENT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct TagMsgBlock TagMsgBlock;

#ifdef __cplusplus
#define NUVI_SSH_ANY_ARGS ...
#else
#define NUVI_SSH_ANY_ARGS
#endif

#define NUVI_SSH_OK 0u
#define NUVI_SSH_ERR 1u
#define NUVI_SSH_NAME_MAX 16u

/* 1 when name is null or longer than 16 characters, else 0. */
NUVI_API u32 NuviOmSshInit(const char *name);
NUVI_API u32 NuviOmSshDeinit(void);
NUVI_API u32 NuviOmSshGetVersion(void);
NUVI_API void NuviOmSshRegisterCmd(NUVI_SSH_ANY_ARGS);
NUVI_API void NuviOmSshSend(NUVI_SSH_ANY_ARGS);
NUVI_API u32 NuviOmSshRecv(NUVI_SSH_ANY_ARGS);
NUVI_API u32 NuviOmSshRecvPwd(NUVI_SSH_ANY_ARGS);
NUVI_API void NuviOmSshTracePrintf(NUVI_SSH_ANY_ARGS);
NUVI_API void NuviOmSshTraceSwitch(NUVI_SSH_ANY_ARGS);
/* 1 for a null message, else 0. */
NUVI_API u32 ClientMsgHandler(TagMsgBlock *msg);
NUVI_API void ClientSendCmdRegMsg(NUVI_SSH_ANY_ARGS);

NUVI_EXTERN_C_END

#endif /* OM_SSH_CLIENT_H */
