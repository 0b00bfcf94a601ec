/*
 * The encoder and decoder parameter and statistics records of the video
 * client's codec requests, which the client sends and the engine reads or
 * fills: one definition for both, little-endian, every byte not named 0
 * when sent.
 */
#ifndef NUVI_VIDEO_CODEC_PARAM_H
#define NUVI_VIDEO_CODEC_PARAM_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Engine codec kind of a stream: encoders 0 to 6, decoders 7 to 12. */
typedef u32 NuviVideoCodecType;

/* NuviVideoEncParamEx.adaptMode, 0 to 4. */
typedef u32 NuviVideoAdaptMode;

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
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, pt) == 4, "pt at 4");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, br) == 20, "br at 20");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, secType) == 24, "secType at 24");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, svc) == 28, "svc at 28");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, stmType) == 32, "stmType at 32");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, effect) == 36, "effect at 36");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, codec) == 40, "codec parameters at 40");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParam, codec.h26x.sliceMode) == 52, "sliceMode at 52");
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
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParamEx, rcMode) == 8, "rcMode at 8");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParamEx, SkipFrame) == 12, "SkipFrame at 12");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParamEx, enAuxDelay) == 14, "enAuxDelay at 14");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncParamEx, adaptMode) == 16, "adaptMode at 16");

typedef struct {
    NuviVideoCodecType codecType;
    u32 payloadType;
    u32 w;
    u32 h;
    u32 secType;
    u32 svc; /* 0 or 1; its low byte is read */
    u32 strmTyp;
    u32 transType;
} NuviVideoDecParam;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecParam) == 32, "NuviVideoDecParam is 32 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecParam, secType) == 16, "secType at 16");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecParam, svc) == 20, "svc at 20");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecParam, strmTyp) == 24, "strmTyp at 24");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecParam, transType) == 28, "transType at 28");

typedef struct {
    u64 winHandle; /* native window the decoder renders into; the engine passes it on unchanged */
} NuviVideoDecParamEx;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecParamEx) == 8, "NuviVideoDecParamEx is 8 bytes");

typedef struct {
    float lossRate;
    u32 constLostNum;
} NuviVideoFecParam;
NUVI_STATIC_ASSERT(sizeof(float) == 4, "f32 is 4 bytes");
NUVI_STATIC_ASSERT(sizeof(NuviVideoFecParam) == 8, "NuviVideoFecParam is 8 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoFecParam, constLostNum) == 4, "constLostNum at 4");

/* Counters copied from the engine's statistics; their meanings are the engine's. */
typedef struct {
    u32 counters32[16];
    u64 counters64[5];
} NuviVideoEncChrStatistics;
NUVI_STATIC_ASSERT(sizeof(NuviVideoEncChrStatistics) == 104, "NuviVideoEncChrStatistics is 104 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoEncChrStatistics, counters64) == 64, "u64 counters at 64");

typedef struct {
    u32 counters32[8];
    u64 counters64[10];
} NuviVideoDecChrStatistics;
NUVI_STATIC_ASSERT(sizeof(NuviVideoDecChrStatistics) == 112, "NuviVideoDecChrStatistics is 112 bytes");
NUVI_STATIC_ASSERT(offsetof(NuviVideoDecChrStatistics, counters64) == 32, "u64 counters at 32");

NUVI_EXTERN_C_END

#endif /* NUVI_VIDEO_CODEC_PARAM_H */
