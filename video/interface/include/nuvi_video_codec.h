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
#include "nuvi_video_status.h"

NUVI_EXTERN_C_BEGIN

/* Engine codec kind of a stream: encoders 0 to 6, decoders 7 to 12. */
typedef u32 NuviVideoCodecType;
#define NUVI_VIDEO_ENC_SVC_SW 3u /* refused by the client */
#define NUVI_VIDEO_DEC_SVC_SW 10u /* refused by the client */

/* NuviVideoEncParamEx.adaptMode, 0 to 4. */
typedef u32 NuviVideoAdaptMode;

/* Ranges the client accepts in NuviVideoEncParamEx. */
#define NUVI_VIDEO_ENC_LINE_BDW_MIN 64u
#define NUVI_VIDEO_ENC_LINE_BDW_MAX 50000u
#define NUVI_VIDEO_ENC_FLOW_CTRL_MODE_NUM 3u
#define NUVI_VIDEO_ENC_RC_MODE_NUM 5u
#define NUVI_VIDEO_ADAPT_MODE_NUM 5u

/* The FEC "Begin" line of NuviVideoEncoderSetFecParam is written once per this many requests. */
#define NUVI_VIDEO_FEC_LOG_PERIOD 1000u

typedef struct {
    NuviVideoCodecType codecType;
    u32 pt; /* RTP payload type */
    u32 w;
    u32 h;
    u32 fr;
    u32 br;
    u32 secType; /* FEC scheme: 0 SEC2, 1 SEC3, 2 SEC6, 3 none */
    u8 svc;      /* 1 = scalable coding requested */
    u8 padding1[3];
    u32 stmType;
    u32 effect;
    union {
        struct { /* H.264 and H.265 */
            u32 rtpType;
            u32 profile;
            u32 level;
            u32 sliceMode;
        } h26x;
        struct { /* H.263 */
            u8 multiGob;
            u8 padding[3];
            u32 auxFmt;
            u32 reserved[2];
        } h263;
        struct { /* kind 6 */
            u32 quality;
            u32 reserved[3];
        } quality;
        u8 raw[16];
    } codec;
    u8 isDtFmtCfg; /* 1 exactly when dtFmtCap is not 0 */
    u8 padding2[7];
    u64 dtFmtCap;
} NuviVideoEncParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncParam) == 72, "NuviVideoEncParam is 72 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, secType) == 24, "secType at 24");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, svc) == 28, "svc at 28");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, stmType) == 32, "stmType at 32");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, effect) == 36, "effect at 36");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, codec) == 40, "codec parameters at 40");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, codec.h263.auxFmt) == 44, "auxFmt at 44");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, isDtFmtCfg) == 56, "isDtFmtCfg at 56");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, dtFmtCap) == 64, "dtFmtCap at 64");

/* Tagged, so that the UVC operations can name it before this header. */
typedef struct NuviVideoEncParamEx {
    u32 lineBdw;      /* 64 to 50000 */
    u32 FlowCtrlMode; /* 0 to 2 */
    u32 rcMode;       /* 0 to 4 */
    u8 SkipFrame;
    u8 enSurperFr;
    u8 enAuxDelay;
    u8 padding1;
    NuviVideoAdaptMode adaptMode; /* 0 to 4 */
    u8 padding2[4];
} NuviVideoEncParamEx;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncParamEx) == 24, "NuviVideoEncParamEx is 24 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParamEx, SkipFrame) == 12, "SkipFrame at 12");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParamEx, enAuxDelay) == 14, "enAuxDelay at 14");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParamEx, adaptMode) == 16, "adaptMode at 16");

typedef struct {
    NuviVideoCodecType codecType;
    u32 payloadType;
    u32 w;
    u32 h;
    u32 secType;
    u32 svc; /* 0 or 1 */
    u32 strmTyp;
    u32 transType;
} NuviVideoDecParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecParam) == 32, "NuviVideoDecParam is 32 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecParam, transType) == 28, "transType at 28");

typedef struct {
    u64 winHandle; /* native window the decoder renders into */
} NuviVideoDecParamEx;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecParamEx) == 8, "NuviVideoDecParamEx is 8 bytes");

typedef struct {
    float lossRate;
    u32 constLostNum;
} NuviVideoFecParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoFecParam) == 8, "NuviVideoFecParam is 8 bytes");
NUVI_STATIC_ASSERT(sizeof(float) == 4, "f32 is 4 bytes");

/* NuviVideoEncStatus, NuviVideoDecStatus and their list entries: nuvi_video_status.h. */

/* Counters copied from the engine's statistics; their meanings are the engine's. */
typedef struct {
    u32 counters32[16];
    u64 counters64[5];
} NuviVideoEncChrStatistics;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncChrStatistics) == 104, "NuviVideoEncChrStatistics is 104 bytes");

typedef struct {
    u32 counters32[8];
    u64 counters64[10];
} NuviVideoDecChrStatistics;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecChrStatistics) == 112, "NuviVideoDecChrStatistics is 112 bytes");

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
