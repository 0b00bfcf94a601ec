#ifndef NUVI_VIDEO_CURSOR_H
#define NUVI_VIDEO_CURSOR_H

#include "nuvi_video_msg.h"

#endif /* NUVI_VIDEO_CURSOR_H */
