/*
 * Video encoder and decoder operations: create, configure, start, stop and
 * delete the engine's encoder and decoder streams, read their parameters,
 * status and statistics. Every record travels by value as message data.
 */
#ifndef NUVI_VIDEO_CODEC_H
#define NUVI_VIDEO_CODEC_H

#include <stdbool.h>
#include <stddef.h>

#include "nuvi_video_msg.h"
#include "nuvi_video_codec_param.h"
#include "nuvi_video_status.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_VIDEO_ENC_SVC_SW 3u /* refused by the client */
#define NUVI_VIDEO_DEC_SVC_SW 10u /* refused by the client */

/* Ranges the client accepts in NuviVideoEncParamEx. */
#define NUVI_VIDEO_ENC_LINE_BDW_MIN 64u
#define NUVI_VIDEO_ENC_LINE_BDW_MAX 50000u
#define NUVI_VIDEO_ENC_FLOW_CTRL_MODE_NUM 3u
#define NUVI_VIDEO_ENC_RC_MODE_NUM 5u
#define NUVI_VIDEO_ADAPT_MODE_NUM 5u

/* The FEC "Begin" line of NuviVideoEncoderSetFecParam is written once per this many requests. */
#define NUVI_VIDEO_FEC_LOG_PERIOD 1000u

/* NuviVideoEncParam, NuviVideoEncParamEx, NuviVideoDecParam, NuviVideoDecParamEx, NuviVideoFecParam and
 * the statistics records: nuvi_video_codec_param.h. NuviVideoEncStatus, NuviVideoDecStatus and their list
 * entries: nuvi_video_status.h. */

/* Encoder streams. */
NUVI_API u32 NuviVideoEncoderCreate(u32 *encStmNo);
NUVI_API u32 NuviVideoEncoderDelete(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderSetParam(u32 encStmNo, NuviVideoEncParam *encParam);
NUVI_API u32 NuviVideoEncoderSetQueHandle(u32 encStmNo, u32 queId);
NUVI_API u32 NuviVideoEncoderGetParam(u32 encStmNo, NuviVideoEncParam *encParam);
NUVI_API u32 NuviVideoEncoderStart(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderStop(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderSetFecParam(u32 encStmNo, NuviVideoFecParam *fecParam);
NUVI_API u32 NuviVideoEncoderGetStatus(u32 encStmNo, NuviVideoEncStatus *status);
/* Sends the caller's count entries and overwrites them with the reply;
 * length is the array's size in bytes. */
NUVI_API u32 NuviVideoEncoderGetStatusInfos(u32 count, NuviVideoSpecEncStatus *status, u32 length);
NUVI_API u32 NuviVideoEncoderGetChrStatistics(u32 encStmNo, NuviVideoEncChrStatistics *statistics);
NUVI_API u32 NuviVideoEncoderForceKeyFrame(u32 encStmNo);
NUVI_API u32 NuviVideoEncoderModifyFrameRate(u32 encStmNo, u32 frameRate);
NUVI_API u32 NuviVideoEncoderSetParamEx(u32 encStmNo, NuviVideoEncParamEx *encParam);
NUVI_API u32 NuviVideoEncoderGetParamEx(u32 encStmNo, NuviVideoEncParamEx *encParam);

/* Decoder streams. */
NUVI_API u32 NuviVideoDecoderCreate(u32 *decStmNo);
NUVI_API u32 NuviVideoDecoderDelete(u32 decStmNo);
NUVI_API u32 NuviVideoDecoderSetParam(u32 decStmNo, NuviVideoDecParam *decParam);
NUVI_API u32 NuviVideoDecoderSetParamEx(u32 decStmNo, NuviVideoDecParamEx *decParamEx);
NUVI_API u32 NuviVideoDecoderSetQueHandle(u32 decStmNo, u32 queId);
NUVI_API u32 NuviVideoDecoderGetParam(u32 decStmNo, NuviVideoDecParam *decParam);
NUVI_API u32 NuviVideoDecoderStart(u32 decStmNo);
NUVI_API u32 NuviVideoDecoderStop(u32 decStmNo);
NUVI_API u32 NuviVideoDecoderGetStatus(u32 decStmNo, NuviVideoDecStatus *status);
NUVI_API u32 NuviVideoDecoderGetStatusInfos(u32 count, NuviVideoSpecDecStatus *status, u32 length);
NUVI_API u32 NuviVideoDecoderGetChrStatistics(u32 decStmNo, NuviVideoDecChrStatistics *statistics);
NUVI_API u32 NuviVideoDecoderSetAntiJitter(u32 decStmNo, bool enableState);

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_CODEC_H */
