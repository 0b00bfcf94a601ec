/* The API dispatch of task "process": a table from API id to handler. */
#ifndef PC_API_TABLE_H
#define PC_API_TABLE_H

#include "nuvi_base.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* Handler of an API message: (id, body or null, body length); 0 success. */
typedef u32 (*ProjectionClientApiHandler)(u32 msgId, const void *body, u32 bodyLen);
typedef u32 (*ProjectionClientSyncApiHandler)(u32 msgId, const void *body, u32 bodyLen, TagMsgBlock *block);

NUVI_API u32 ProjectionClientMainMsgProc(TagMsgBlock *block);
NUVI_API u32 ProjectionClientDealInterfaceMsgProc(TagMsgBlock *block);
/* Handler of the synchronous API message 32: answers the request with a u32 0. */
NUVI_API u32 ProjectionClientUninitProc(u32 msgId, const void *body, u32 bodyLen, TagMsgBlock *block);

NUVI_EXTERN_C_END

#endif /* PC_API_TABLE_H */
