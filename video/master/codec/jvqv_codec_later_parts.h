/*
 * The codec work of later steps (encoder, decoder, UVC, wallpaper): handlers
 * and record set-up that the codec dispatchers and the initialisation call.
 */
#ifndef JVQV_CODEC_LATER_PARTS_H
#define JVQV_CODEC_LATER_PARTS_H

#include <stddef.h>

#include "jvqv_base.h"
#include "nuvi_video_codec_plugin.h"

NUVI_EXTERN_C_BEGIN
u32 JVQV_CodecDealCreateEncMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealOslinkStartEncMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealCreateDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealStartDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDeleteEncMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDeleteDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealPauseDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetFrameRateMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetBitRateMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealFastUpdateMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetIFrameIntervalMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetSecEncMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealFreezeDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealUpdateEncMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealUpdateDecMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetDecNeedReportMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecSetDecOutputModeMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecSetDecSecCapMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecSetEncStartFlagMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealStartUvcMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealStopUvcMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealUvcReqIFrameMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealModifyUvcMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealModifyUvcProtoMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealUvcSetMtuMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealCreateWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDeleteWallpaperMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealSetIsAuxDelayMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecSetDecDiscardModeMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealEncImgMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealEncMjpegImgMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealUvcImgMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDecPacketMsg(JVQV_S_MESSAGE *msg);
u32 JVQV_CodecDealDecOneFrameWPStmMsg(JVQV_S_MESSAGE *msg);
u32 JvqvCodecDealUvc100MsTimer(JVQV_S_MESSAGE *msg);
u32 VJQV_CodecDealEnc100MsTimer(JVQV_S_MESSAGE *msg);
u32 VJQV_CodecDealDec100MsTimer(JVQV_S_MESSAGE *msg);
u32 VJQV_CodecDealZirEnc100MsTimer(JVQV_S_MESSAGE *msg);
u32 VJQV_CodecDealEnc1000MsTimer(JVQV_S_MESSAGE *msg);
void JVQV_CodecInitAllEncInfo(void);
void JVQV_CodecInitAllDecInfo(void);
void JvqvCodecInitUvcInfo(void);
void JVQV_CodecInitWallpaperInfo(void);
/* What the call adapter reads of one encoder record until the encoder
 * control defines it: the plug-in block, its plug-in codec type, the send
 * stream index, the device id and the stream type. */
typedef struct {
    NuviVideoEncAdaptInfo encParams;
    u32 udwCodecType;
    u32 udwEncNo;
    u32 udwDeviceId;
    u32 udwStmType;
} JVQV_CODEC_ENC_INFO_S;

/* What the call adapter reads of one UVC stream record until the UVC
 * streams define it: the active mark, the stream's numbers and its plug-in
 * block (whose codec type is the stream's). */
typedef struct {
    u8 active;
    u32 uvcStmNo;
    u32 channelNo;
    u32 outImgNo;
    u32 uvcMediaType;
    NuviVideoEncAdaptInfo encParams;
} JVQV_CODEC_UVC_INFO_S;
#define UVC_MAX_STM_NUM 8u
#define JVQV_CODEC_WALLPAPER_DEC_NUM 2u

/* The picture header of the picture messages (0x2042, 0x2043): an engine
 * buffer of type 9, 144 bytes. */
typedef struct {
    u32 udwImgType;
    u32 udwEncNo;
    u32 udwOutType;
    u32 reserved0;
    NuviVideoCodecImgInfo *pOsImg;
    u8 reserved1[8];
    u32 udwEncLinkNum;
    u32 udwSendTime;
    u8 reserved2[104];
} JVQV_ENC_IMG_HEADER_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_ENC_IMG_HEADER_S) == 144, "144-byte picture header");
NUVI_STATIC_ASSERT(offsetof(JVQV_ENC_IMG_HEADER_S, pOsImg) == 16, "picture at 16");
NUVI_STATIC_ASSERT(offsetof(JVQV_ENC_IMG_HEADER_S, udwEncLinkNum) == 32, "link id at 32");
NUVI_STATIC_ASSERT(offsetof(JVQV_ENC_IMG_HEADER_S, udwSendTime) == 36, "send time at 36");

/* The encoder event callback that every encoder record hands its plug-in. */
u32 JVQV_CodecCallback(u64 eventHandle, u32 event, u32 param);

/* Record look-ups: null until the encoder, decoder, UVC and wallpaper
 * controls hold records; the Set forms let a caller put records of its own
 * in place. */
NUVI_API JVQV_CODEC_ENC_INFO_S *JVQV_CodecGetEncMgntByIdx(u32 encIdx);
NUVI_API NuviVideoDecAdaptInfo *JVQV_CodecGetDecMgntByIdx(u32 decIdx);
NUVI_API JVQV_CODEC_UVC_INFO_S *JvqvCodecGetUvcMgnt(u32 uvcNo);
NUVI_API NuviVideoDecAdaptInfo *JVQV_GetWallpaperDecMnt(u32 wpNo);
NUVI_API void JVQV_CodecSetEncMgntByIdx(u32 encIdx, JVQV_CODEC_ENC_INFO_S *record);
NUVI_API void JVQV_CodecSetDecMgntByIdx(u32 decIdx, NuviVideoDecAdaptInfo *record);
NUVI_API void JvqvCodecSetUvcMgnt(u32 uvcNo, JVQV_CODEC_UVC_INFO_S *record);
NUVI_API void JVQV_SetWallpaperDecMnt(u32 wpNo, NuviVideoDecAdaptInfo *record);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_LATER_PARTS_H */
