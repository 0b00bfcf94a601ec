/*
 * UVC output streams: up to eight streams that encode the pictures of one
 * output image each into the format a USB video-class host asked for. VIO
 * starts, modifies and stops them by messages to VCODEC; their pictures
 * come on VENCIMG; each owns one plug-in encoder under index 15 + stream.
 */
#ifndef JVQV_CODEC_UVC_H
#define JVQV_CODEC_UVC_H

#include "jvqv_codec_enc.h"

#define UVC_MAX_STM_NUM 8u
#define JVQV_CODEC_UVC_ENC_IDX_BASE 15u
#define JVQV_CODEC_UVC_BAD_ENC_IDX 30u
#define JVQV_CODEC_UVC_INIT_MTU 1200u
#define JVQV_CODEC_UVC_WRITE_QUEUE_LEN 392u
#define VIDEO_MODIFY_UVC_PARAMS 0x2055u
#define VIDEO_START_UVC 0x2056u
#define VIDEO_STOP_UVC 0x2057u
#define VIDEO_UVC_REQ_I_FRAME 0x2058u
#define VIDEO_UVC_NOTIFY_PRI_PROTO 0x2059u
#define VIDEO_UVC_SET_MTU 0x205au
#define JVQV_MSG_UVC_IMG 0x2044u

NUVI_EXTERN_C_BEGIN

/* The stream parameters VIO sends (112 bytes). */
typedef struct {
    u8 isEnabled;
    u8 isNeedUpdate;
    u8 aucRsv0[2];
    u32 uvcStmNo;
    u32 outEngNo;
    u32 outImgNo;
    u32 cpuId;
    u32 resolFormat;
    u32 uvcPortType;
    u32 uvcMediaType; /* 0 YUV, 1 MJPEG, 2 H.263, 3 H.264, 4 H.265 */
    u32 inEngNo;
    u32 channelNo;
    u32 framerate;
    u32 width;
    u32 height;
    u32 bitrate; /* kbit/s */
    u32 keyFramerate;
    u32 minPQP;
    u32 maxPQP;
    u8 isReverse;
    u8 isSvc;
    u8 aucRsv1[2];
    u32 mjpegQuality;
    u32 profile;
    u32 level;
    u32 multiSlice;
    u32 lineBdw;
    u32 rtpFlowCtrlMode;
    u32 rcMode;
    u8 enSkipFrame;
    u8 enSurperFr;
    u8 enAuxDelay;
    u8 ucRsv2;
    u32 adaptMode;
    u32 udwRsv3;
} vioUvcParam;
NUVI_STATIC_ASSERT(sizeof(vioUvcParam) == 112, "vioUvcParam is 112 bytes");
NUVI_STATIC_ASSERT(offsetof(vioUvcParam, mjpegQuality) == 72, "MJPEG quality at 72");
NUVI_STATIC_ASSERT(offsetof(vioUvcParam, enSkipFrame) == 100, "skip flag at 100");

/* One UVC stream. */
typedef struct {
    u8 active;
    u8 aucRsv[3];
    u32 uvcStmNo;
    u32 channelNo;
    u32 outImgNo;
    u32 uvcMediaType;
    u32 keyFramerate;
    u32 udwImgHanded; /* pictures handed to the encoder; drives the forced I frames */
    NuviVideoEncAdaptInfo encParams;
    JVQV_CODEC_H264_PS_CACHE_S stH264Ps;
    JVQV_CODEC_H265_PS_CACHE_S stH265Ps;
    JVQV_CODEC_ENC_STAT_S stStat;
    JVQV_CODEC_ENC_RUN_INFO_S stRunInfo;
} JVQV_CODEC_UVC_INFO_S;

NUVI_API JVQV_CODEC_UVC_INFO_S *JvqvCodecGetUvcMgnt(u32 uvcStmNo);
NUVI_API const u8 *JvqvCodecGetUvcWriteQueueInfo(u32 uvcStmNo);
NUVI_API void JvqvCodecInitUvcInfo(void);
/* The engine's end: every active UVC stream stopped and its encoder deleted. */
NUVI_API void JvqvCodecStopAllUvc(void);
NUVI_API void JvqvSetMjpegQfactor(u32 q);
NUVI_API u32 JvqvCodecDealStartUvcMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvCodecDealModifyUvcMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvCodecDealStopUvcMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvCodecDealUvcReqIFrameMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvCodecDealModifyUvcProtoMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvCodecDealUvcSetMtuMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvCodecDealUvcImgMsg(JVQV_S_MESSAGE *msg);
/* True while a UVC stream is active (the codec ticks have work). */
NUVI_API bool JvqvCodecAnyUvcActive(void);
NUVI_API u32 JvqvCodecDealUvc100MsTimer(JVQV_S_MESSAGE *msg);
NUVI_API i32 OutputUvcYUVStmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);
NUVI_API i32 OutputUvcMJPEGStmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);
NUVI_API i32 OutputUvcH264StmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);
NUVI_API i32 OutputUvcH265StmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);

NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_UVC_H */
