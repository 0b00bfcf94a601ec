#ifndef NUVI_VIDEO_CODEC_H
#define NUVI_VIDEO_CODEC_H

#include "nuvi_video_msg.h"

#endif /* NUVI_VIDEO_CODEC_H */
