/*
 * The plug-in call adapter: the one place where the codec control calls a
 * codec plug-in, by instance number, through the loader's function sets.
 */
#ifndef JVQV_CODEC_API_ADAPT_H
#define JVQV_CODEC_API_ADAPT_H

#include "jvqv_base.h"
#include "nuvi_video_codec_plugin.h"

#define JVQV_CODEC_ERR_NO_FUN_SET 0x10000002u
#define JVQV_CODEC_ERR_NO_ENC_RECORD 0x10000012u
#define JVQV_CODEC_ERR_NO_CRE_ENC 0x10000021u
#define JVQV_CODEC_ERR_NO_DEL_ENC 0x10000022u
#define JVQV_CODEC_ERR_NO_UPDATE_ENC 0x10000023u
#define JVQV_CODEC_ERR_NO_ENC_IMAGE 0x10000024u
#define JVQV_CODEC_ERR_SW_RECREATE_PENDING 0x10000025u
#define JVQV_CODEC_SW_RECREATE_DELAY_MS 200u
#define JVQV_CODEC_ENC_RESULT_SILENT 8

NUVI_EXTERN_C_BEGIN
NUVI_API u32 JVQV_CodeczOrizaCreEnc(u32 encIdx);
NUVI_API u32 JVQV_CodeczOrizaDelEnc(u32 encIdx);
/* Ends the waits of the delayed software-encoder recreates (the engine's end). */
NUVI_API void JvqvCodecStopDelayedCalls(void);
NUVI_API u32 JVQV_CodeczOrizaEncParamUpdate(u32 encIdx);
NUVI_API u32 JVQV_CodeczOrizaReqIFrame(u32 encIdx);
NUVI_API u32 JVQV_CodeczOrizaEncOneImg(u32 encIdx, void *picture);
NUVI_API u32 JVQV_CodeczOrizaEncTickOneSecond(u32 encIdx);
NUVI_API u32 JVQV_CodeczOrizaCreDec(u32 decIdx, bool isReCreate);
NUVI_API u32 JVQV_CodeczOrizaDelDec(u32 decIdx);
NUVI_API u32 JVQV_CodeczOrizaPauseDec(u32 decIdx);
NUVI_API u32 JVQV_UpdateDec(u32 decIdx);
NUVI_API u32 JVQV_CodeczOrizaDecOneStream(u32 decIdx, u8 *data, u32 length, u32 timeStamp);
NUVI_API u32 JVQV_CodeczOrizaDecRelaseDecBuff(OS_S_VIDEO_CODEC_IMG_INFO *picture);
/* The MJPEG encoder of the web-camera snapshot (plug-in type 6). */
NUVI_API void JvqvCodeczOrizaGetJpegEncoderParam(u32 channel, NuviVideoEncAdaptInfo *record);
NUVI_API u32 JvqvCodeczOrizaCreateWebCapEnc(u32 unused, u32 value);
NUVI_API u32 JvqvCodeczOrizaDeleteWebCapEnc(void);
/* msg->ulParam1 is a picture header (JVQV_ENC_IMG_HEADER_S). */
NUVI_API u32 JvqvCodecEncOneWebCapMjpegImg(JVQV_S_MESSAGE *msg);
/* The encoder's output: the JPEG goes to VIO in an engine buffer of type 12. */
NUVI_API i32 JvqvCodeczOrizaOutputJpegStream(u32 channel, NuviVideoCodecEncStreamInfo *pstStreamInfo, u32 imgNo);
/* Ends the software-recreate calls still waiting (they are not made). */
NUVI_API void JVQV_CodeczOrizaStopDelayedCalls(void);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_API_ADAPT_H */
