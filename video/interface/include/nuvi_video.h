/*
 * Video client: the operations and records through which media control
 * reaches the video engine.
 */
#ifndef NUVI_VIDEO_H
#define NUVI_VIDEO_H

#include "nuvi_video_msg.h"
#include "nuvi_video_notify.h"
#include "nuvi_video_queue.h"
#include "nuvi_video_cursor.h"
#include "nuvi_video_port.h"
#include "nuvi_video_codec.h"
#include "nuvi_video_caps.h"

#endif /* NUVI_VIDEO_H */
