#ifndef NUVI_VIDEO_NOTIFY_H
#define NUVI_VIDEO_NOTIFY_H

#include "nuvi_video_msg.h"

#endif /* NUVI_VIDEO_NOTIFY_H */
