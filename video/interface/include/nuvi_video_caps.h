#ifndef NUVI_VIDEO_CAPS_H
#define NUVI_VIDEO_CAPS_H

#include "nuvi_video_msg.h"

#endif /* NUVI_VIDEO_CAPS_H */
