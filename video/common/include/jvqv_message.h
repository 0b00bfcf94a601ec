/*
 * The engine message: the 24-byte head that opens every engine message and
 * every request of the video client, little-endian. One definition for the
 * client and the engine.
 */
#ifndef JVQV_MESSAGE_H
#define JVQV_MESSAGE_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef struct {
    u32 ulSenderPid;   /* sender task id; 0 in every message of the client */
    u16 usMsgID;       /* message id; the notification kind from the engine */
    u16 usSubMsgID;    /* sub id: an argument; the engine's status in every reply */
    u64 ulParam1;      /* a value, or the address of an engine buffer */
    u32 ulParam2;      /* a value, often the length of what ulParam1 points at */
    u8 pad[4];         /* neither set nor read */
} JVQV_S_MESSAGE;
NUVI_STATIC_ASSERT(sizeof(JVQV_S_MESSAGE) == 24, "JVQV_S_MESSAGE is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_MESSAGE, usMsgID) == 4, "usMsgID at 4");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_MESSAGE, usSubMsgID) == 6, "usSubMsgID at 6");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_MESSAGE, ulParam1) == 8, "ulParam1 at 8");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_MESSAGE, ulParam2) == 16, "ulParam2 at 16");
NUVI_STATIC_ASSERT(offsetof(JVQV_S_MESSAGE, pad) == 20, "pad at 20");

NUVI_EXTERN_C_END

#endif
