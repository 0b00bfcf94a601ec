/*
 * The codec work of a later step (the decode packet path): its handler,
 * which the codec dispatchers call.
 */
#ifndef JVQV_CODEC_LATER_PARTS_H
#define JVQV_CODEC_LATER_PARTS_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "jvqv_codec_wallpaper.h"
#include "nuvi_video_codec_plugin.h"

NUVI_EXTERN_C_BEGIN
u32 JVQV_CodecDealDecPacketMsg(JVQV_S_MESSAGE *msg);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_LATER_PARTS_H */
