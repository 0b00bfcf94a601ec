#ifndef NUVI_VIDEO_PORT_H
#define NUVI_VIDEO_PORT_H

#include "nuvi_video_msg.h"

#endif /* NUVI_VIDEO_PORT_H */
