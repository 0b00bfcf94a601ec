/*
 * Encoder and decoder records of main control: the video client's records
 * (their layouts, as the client sends and reads them), the codec control
 * adapter's records that main control fills or reads, the conversions
 * between the two, the status and statistics operations, and the output
 * display parameters. The conversions keep no state and run on any thread;
 * the operations run on the VCTL thread.
 */
#ifndef JVQV_MC_CODEC_H
#define JVQV_MC_CODEC_H

#include <stddef.h>

#include "jvqv_base.h"
#include "nuvi_video_codec_param.h"
#include "nuvi_video_status.h"
#include "jvqv_ctrl_adp.h"

NUVI_EXTERN_C_BEGIN

/* ---- results of the encoder and decoder requests ---- */
#define VIDEO_ERR_STM_NOT_CREATED 8u
#define VIDEO_ERR_NO_FREE_STM 9u
#define VIDEO_ERR_NO_FREE_DEC 10u
#define VIDEO_ERR_ENC_STM_NO 11u
#define VIDEO_ERR_DEC_STM_NO 12u

/* ---- client records: NuviVideoEncParam, NuviVideoEncParamEx, NuviVideoDecParam, NuviVideoFecParam and the
 * statistics records are nuvi_video_codec_param.h's; NuviVideoEncStatus, NuviVideoDecStatus and their list
 * entries nuvi_video_status.h's ---- */

/* ---- the codec control adapter's records are the adapter's (jvqv_ctrl_adp.h) ---- */


/* The client's UVC stream parameters; the protocol words by media type:
 * YUV {yuvFormat}, MJPEG {compQuality}, H.264/H.265 {rtpType, profile, level, sliceMode}. */
#define NUVI_VIDEO_UVC_MEDIA_YUV 0
#define NUVI_VIDEO_UVC_MEDIA_MJPEG 1
#define NUVI_VIDEO_UVC_MEDIA_H264 3
#define NUVI_VIDEO_UVC_MEDIA_H265 4
typedef struct {
    u32 uvcPortType;
    i32 uvcMediaType;
    u32 inEngNo;
    u32 channelNo;
    u32 framerate;
    u32 width;
    u32 height;
    u32 bitrate;
    u32 keyFramerate;
    u32 minPQP;
    u32 maxPQP;
    u8 isReverse;
    u8 isSvc;
    u8 pad[2];
    u32 protoInfo[4];
} NuviVideoUvcParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoUvcParam) == 64, "NuviVideoUvcParam is 64 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoUvcParam, isReverse) == 44, "isReverse at 44");
NUVI_STATIC_ASSERT(offsetof(NuviVideoUvcParam, protoInfo) == 48, "protocol information at 48");


/* ---- the codec control adapter's encoder and decoder calls, one entry each; a test replaces the ones it
 * scripts (the mouse routes and the remote loop are called directly) ---- */
typedef struct {
    u32 (*encCreate)(u32 *encStmNo, u32 extSend, u32 chanType);
    u32 (*encDelete)(u32 encStmNo);
    u32 (*encSetParams)(u32 encStmNo, const JVQ_V_ENC_PARAMS *param);
    u32 (*encSetPreProcessParams)(u32 encStmNo, const JVQ_V_PRE_PROCESS_PARAMS *param);
    u32 (*encSetH263Params)(u32 encStmNo, const JVQ_V_H263_PARAMS *param);
    u32 (*encSetH264Params)(u32 encStmNo, const JVQ_V_H264_PARAMS *param);
    u32 (*encSetH265Params)(u32 encStmNo, const JVQ_V_H265_PARAMS *param);
    u32 (*encSetParamsEx)(u32 encStmNo, const JVQ_V_ENC_PARAMS_EX *param);
    u32 (*encGetParams)(u32 encStmNo, JVQ_V_ENC_PARAMS *out);
    u32 (*encGetH263Params)(const u32 *encStmNo, JVQ_V_H263_PARAMS *out);
    u32 (*encGetH264Params)(const u32 *encStmNo, JVQ_V_H264_PARAMS *out);
    u32 (*encGetH265Params)(const u32 *encStmNo, JVQ_V_H265_PARAMS *out);
    u32 (*encGetParamsEx)(u32 encStmNo, JVQ_V_ENC_PARAMS_EX *out);
    u32 (*encSetQueHandle)(u32 encStmNo, u32 queHandle);
    u32 (*encStop)(u32 encStmNo);
    u32 (*encForceKeyFrame)(const u32 *encStmNo);
    u32 (*encSetFecParams)(u32 encStmNo, const JVQ_V_FEC_PARAMS *param);
    u32 (*encModifyFR)(u32 encStmNo, u32 frameRate);
    u32 (*decCreate)(u32 *decStmNo, u32 flag);
    u32 (*decDelete)(u32 decStmNo);
    u32 (*decSetParams)(u32 decStmNo, const JVQ_V_DEC_PARAMS *param);
    u32 (*decSetParamsEx)(u32 decStmNo, const NuviVideoDecParamEx *param);
    u32 (*decSetQueHandle)(u32 decStmNo, u32 queHandle);
    u32 (*decGetParams)(const u32 *decStmNo, JVQ_V_DEC_PARAMS *out);
    u32 (*decPause)(u32 decStmNo);
} JvqvMcCodecAdapter;
/* Null entries keep the default; null restores every default. */
NUVI_API void JvqvMcSetCodecAdapter(const JvqvMcCodecAdapter *adapter);

/* ---- parameter conversion ---- */
NUVI_API u32 VideoSwitchSecTypeToJvqv(u32 secType);
NUVI_API u32 VideoSwitchSecTypeToNuvi(u32 mode);
NUVI_API void VideoSetEncParam(const NuviVideoEncParam *src, JVQ_V_ENC_PARAMS *dst);
NUVI_API void VideoGetEncParam(NuviVideoEncParam *dst, const JVQ_V_ENC_PARAMS *src);
NUVI_API void VideoSetDecParam(const NuviVideoDecParam *src, JVQ_V_DEC_PARAMS *dst);
NUVI_API void VideoGetDecParam(NuviVideoDecParam *dst, const JVQ_V_DEC_PARAMS *src);
NUVI_API void VideoSwitchH263Param(const NuviVideoEncParam *src, JVQ_V_H263_PARAMS *dst);
NUVI_API void VideoSwitchH264Param(const NuviVideoEncParam *src, JVQ_V_H264_PARAMS *dst);
NUVI_API void VideoSwitchH265Param(const NuviVideoEncParam *src, JVQ_V_H265_PARAMS *dst);
NUVI_API void VideoSwitchFecParam(const NuviVideoFecParam *src, JVQ_V_FEC_PARAMS *dst);
NUVI_API void VideoChangeH263Param(const JVQ_V_H263_PARAMS *src, NuviVideoEncParam *dst);
NUVI_API void VideoChangeH264Param(const JVQ_V_H264_PARAMS *src, NuviVideoEncParam *dst);
NUVI_API void VideoChangeH265Param(const JVQ_V_H265_PARAMS *src, NuviVideoEncParam *dst);
/* 0, or 1 for a null record. */
NUVI_API u32 VideoSwitchEncStatistics(const JVQ_V_ENC_STATISTICS *src, NuviVideoEncStatus *dst,
                                      const NuviVideoEncParam *param);
NUVI_API u32 VideoSwitchEncChrStatistics(const JVQ_V_ENC_CHR_STATISTICS *src, NuviVideoEncChrStatistics *dst);
NUVI_API u32 VideoSwitchDecStatistics(const JVQ_V_DEC_RECV_STATISTICS *src, NuviVideoDecStatus *dst);
NUVI_API u32 VideoSwitchDecChrStatistics(const JVQ_V_DEC_CHR_STATISTICS *src, NuviVideoDecChrStatistics *dst);

/* ---- output display parameters ---- */
#define VIDEO_DISPLAY_BRIGHTNESS 4u
#define VIDEO_DISPLAY_CONTRAST 5u
#define VIDEO_DISPLAY_HUE 6u
#define VIDEO_DISPLAY_SATURATION 7u
#define VIDEO_DISPLAY_NEUTRAL 50u
#define VIDEO_DISPLAY_PORT_NUM 3u
#define VIDEO_DISPLAY_INST_NUM 8u

typedef struct {
    u32 brightness;
    u32 contrast;
    u32 hue;
    u32 saturation;
} JvqvHdmiDisplayParam;
NUVI_STATIC_ASSERT(sizeof(JvqvHdmiDisplayParam) == 16, "a display parameter record is 16 bytes");

/* What a slave output of the input/output control takes. */
typedef struct {
    u32 reserved;   /* cleared */
    u32 paramType;
    u32 setValue;
} VioSlaveDisplayParam;
NUVI_STATIC_ASSERT(sizeof(VioSlaveDisplayParam) == 12, "VioSlaveDisplayParam is 12 bytes");

NUVI_API u8 NuviVideoVoDisplayParamInit(void);
NUVI_API u32 JVQV_SetSlaveHDMIVoDisplayParam(u32 port, u32 paramType, u32 value);
NUVI_API JvqvHdmiDisplayParam JVQV_GetHDMIDisplayParam(u32 port);

NUVI_EXTERN_C_END

#ifdef __cplusplus
namespace VideoServer {
NUVI_API u32 NuviVideoEncoderGetStatus(u32 encStmNo, NuviVideoEncStatus *out);
NUVI_API u32 NuviVideoEncoderGetStatusInfos(u32 count, NuviVideoSpecEncStatus *list, u32 length);
NUVI_API u32 NuviVideoEncoderGetChrStatistics(u32 encStmNo, NuviVideoEncChrStatistics *out);
NUVI_API u32 NuviVideoDecoderGetStatus(u32 decStmNo, NuviVideoDecStatus *out);
NUVI_API u32 NuviVideoDecoderGetStatusInfos(u32 count, NuviVideoSpecDecStatus *list, u32 length);
NUVI_API u32 NuviVideoDecoderGetChrStatistics(u32 decStmNo, NuviVideoDecChrStatistics *out);
NUVI_API u32 NuviVideoEncoderCreate(u32 *encStmNo);
NUVI_API u32 NuviVideoEncoderDelete(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderSetParam(u32 encStmNo, const NuviVideoEncParam *param);
NUVI_API u32 NuviVideoEncoderSetParamEx(u32 encStmNo, const NuviVideoEncParamEx *param);
NUVI_API u32 NuviVideoEncoderGetParam(u32 encStmNo, NuviVideoEncParam *out);
NUVI_API u32 NuviVideoEncoderGetParamEx(u32 encStmNo, NuviVideoEncParamEx *out);
NUVI_API u32 NuviVideoEncoderSetQueHandle(u32 encStmNo, u32 queHandle);
NUVI_API u32 NuviVideoEncoderStart(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderStop(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderForceKeyFrame(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderSetFecParam(u32 encStmNo, const NuviVideoFecParam *param);
NUVI_API u32 NuviVideoEncoderModifyFrameRate(u32 encStmNo, u32 frameRate);
NUVI_API u32 NuviVideoDecoderCreate(u32 *decStmNo);
NUVI_API u32 NuviVideoDecoderDelete(u32 decStmNo);
NUVI_API u32 NuviVideoDecoderSetParam(u32 decStmNo, const NuviVideoDecParam *param);
NUVI_API u32 NuviVideoDecoderSetParamEx(u32 decStmNo, const NuviVideoDecParamEx *param);
NUVI_API u32 NuviVideoDecoderSetQueHandle(u32 decStmNo, u32 queHandle);
NUVI_API u32 NuviVideoDecoderGetParam(u32 decStmNo, NuviVideoDecParam *out);
NUVI_API u32 NuviVideoDecoderStart(u32 decStmNo);
NUVI_API u32 NuviVideoDecoderStop(u32 decStmNo);
NUVI_API u32 NuviVideoDecoderSetAntiJitter(u32 decStmNo, bool moveState);
}  // namespace VideoServer
#endif

#endif /* JVQV_MC_CODEC_H */
