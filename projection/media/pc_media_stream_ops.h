/*
 * The two stream operations of the share's channel (pc_media_channel.cpp)
 * that the capability and codec areas call while they change a running
 * stream: the kind's parameter operation and the video source's screen.
 */
#ifndef PC_MEDIA_STREAM_OPS_H
#define PC_MEDIA_STREAM_OPS_H

#include "nuvi_base.h"
#include "pc_media.h"

NUVI_EXTERN_C_BEGIN

/* The kind's parameter operation on the record; 0 or 1. */
NUVI_API u32 SetMediaStreamCodecParam(u32 kind, MediaChanParams *record);
/* Points the video stream at the configured display screen; 0, or 1 without the configuration. */
NUVI_API u32 UpdateVideoDisplayScreen(void);

NUVI_EXTERN_C_END

#endif /* PC_MEDIA_STREAM_OPS_H */
