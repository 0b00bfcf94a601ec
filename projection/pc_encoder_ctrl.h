/* Encoder and stream control messages towards the endpoint. */
#ifndef PC_ENCODER_CTRL_H
#define PC_ENCODER_CTRL_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Handler of API message 15: announces 4K at 30 frames per second (40003); always 0. */
NUVI_API u32 ProjectionClientSend4KSupport(u32 msgId, const void *body, u32 bodyLen);

NUVI_EXTERN_C_END

#endif /* PC_ENCODER_CTRL_H */
