/*
 * The codec work of later steps (decoder, wallpaper): handlers
 * and record set-up that the codec dispatchers and the initialisation call.
 */
#ifndef JVQV_CODEC_LATER_PARTS_H
#define JVQV_CODEC_LATER_PARTS_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_codec_enc.h"
#include "jvqv_codec_uvc.h"
#include "nuvi_video_codec_plugin.h"

NUVI_EXTERN_C_BEGIN
u32 JVQV_CodecDealCreateDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealStartDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDeleteDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealPauseDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealFreezeDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealUpdateDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetDecNeedReportMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecSetDecOutputModeMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecSetDecSecCapMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealCreateWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDeleteWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecSetDecDiscardModeMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDecPacketMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDecOneFrameWPStmMsg(JVQV_S_MESSAGE *msg);
u32 VJQV_CodecDealDec100MsTimer(JVQV_S_MESSAGE *msg);
u32 VJQV_CodecDealZirEnc100MsTimer(JVQV_S_MESSAGE *msg);
void JVQV_CodecInitAllDecInfo(void);
void JVQV_CodecInitWallpaperInfo(void);
#define JVQV_CODEC_WALLPAPER_DEC_NUM 2u


/* Record look-ups: null until the decoder and wallpaper
 * controls hold records; the Set forms let a caller put records of its own
 * in place. */
NUVI_API NuviVideoDecAdaptInfo *JVQV_CodecGetDecMgntByIdx(u32 decIdx);
NUVI_API NuviVideoDecAdaptInfo *JVQV_GetWallpaperDecMnt(u32 wpNo);
NUVI_API void JVQV_CodecSetDecMgntByIdx(u32 decIdx, NuviVideoDecAdaptInfo *record);
NUVI_API void JVQV_SetWallpaperDecMnt(u32 wpNo, NuviVideoDecAdaptInfo *record);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_LATER_PARTS_H */
