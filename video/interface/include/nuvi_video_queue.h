#ifndef NUVI_VIDEO_QUEUE_H
#define NUVI_VIDEO_QUEUE_H

#include "nuvi_video_msg.h"

#endif /* NUVI_VIDEO_QUEUE_H */
