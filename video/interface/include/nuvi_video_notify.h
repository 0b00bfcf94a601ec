/*
 * Video client start-up and notifications: the receive task "VAPI", the
 * callback set, the notification kinds and the bodies the engine sends.
 */
#ifndef NUVI_VIDEO_NOTIFY_H
#define NUVI_VIDEO_NOTIFY_H

#include "nuvi_video_msg.h"

NUVI_EXTERN_C_BEGIN

/* The client's process name: the sender of every message, "" before NuviVideoInit. */
NUVI_API const char *NuviVideoGetServiceName(void);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_NOTIFY_H */
