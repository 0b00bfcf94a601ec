/*
 * The codec work of later steps (wallpaper): handlers
 * and record set-up that the codec dispatchers and the initialisation call.
 */
#ifndef JVQV_CODEC_LATER_PARTS_H
#define JVQV_CODEC_LATER_PARTS_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "nuvi_video_codec_plugin.h"

NUVI_EXTERN_C_BEGIN
u32 JVQV_CodecDealSetWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealCreateWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDeleteWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDecOneFrameWPStmMsg(JVQV_S_MESSAGE *msg);
u32 VJQV_CodecDealZirEnc100MsTimer(JVQV_S_MESSAGE *msg);
void JVQV_CodecInitWallpaperInfo(void);
#define JVQV_CODEC_WALLPAPER_DEC_NUM 2u


/* The wallpaper decoders' plug-in records: null until the wallpaper
 * control holds them; the Set form lets a caller put records of its own in
 * place. */
NUVI_API NuviVideoDecAdaptInfo *JVQV_GetWallpaperDecMnt(u32 wpNo);
NUVI_API void JVQV_SetWallpaperDecMnt(u32 wpNo, NuviVideoDecAdaptInfo *record);
/* The wallpaper decoders' picture and error callbacks. */
NUVI_API u32 JVQV_CodecWallpaperDecOutput(u32 decIdx, NuviVideoDecOutArgs *picture);
NUVI_API void JVQV_WallpaperDecNotifyError(u32 decIdx, u32 errType);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_LATER_PARTS_H */
