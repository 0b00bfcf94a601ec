/*
 * The engine's resolution formats: the one table from format index to
 * width and height with its look-ups, the correction of the padded sizes
 * that decoders report, and the decode timing statistics that the decoder
 * records carry.
 */
#ifndef JVQV_CODEC_FORMAT_H
#define JVQV_CODEC_FORMAT_H

#include "nuvi_base.h"

#define VIDEO_RESOLFOR_BUTT 148u
#define JVQV_FORMAT_TAB_ROWS (VIDEO_RESOLFOR_BUTT + 1u)
/* The answer of a size that no row names. */
#define JVQV_FORMAT_NOT_FOUND 145u
#define JVQV_DEC_TIMING_RING 30u
#define JVQV_DEC_TIMING_BUCKETS 7u

typedef struct {
    u32 width;
    u32 height;
    u32 level; /* the H.264 level_idc of the size */
    u32 format;
} JVQV_FORMAT_ROW_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_FORMAT_ROW_S) == 16, "four u32 per row");

/* The decode timing block of a decoder record; times and intervals in ms. */
typedef struct {
    u32 udwSendTimePos;
    u32 audwSendTime[JVQV_DEC_TIMING_RING];
    u32 udwImgPos;
    u32 udwImgEvenTime;
    u32 udwImgOddTime;
    u32 audwImgTimeDiff[JVQV_DEC_TIMING_RING];
    u32 udwReserved1;
    u32 udwStmPos;
    u32 udwStmEvenTime;
    u32 udwStmOddTime;
    u32 audwStmTimeDiff[JVQV_DEC_TIMING_RING];
    u32 udwReserved2;
    u32 audwImgBucket[JVQV_DEC_TIMING_BUCKETS];
    u32 audwStmBucket[JVQV_DEC_TIMING_BUCKETS];
    float afImgBucketAvg[JVQV_DEC_TIMING_BUCKETS];
    float afStmBucketAvg[JVQV_DEC_TIMING_BUCKETS];
    u32 udwReserved3;
    u32 udwImgTimeDiffSum;
    u32 udwReserved4;
    u32 udwStmTimeDiffSum;
} JVQV_DEC_TIMING_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_DEC_TIMING_S) == 131 * 4, "131 words");

NUVI_EXTERN_C_BEGIN
NUVI_API extern const JVQV_FORMAT_ROW_S g_JvqvFormatTab[JVQV_FORMAT_TAB_ROWS];

NUVI_API u32 JVQV_CodecGetWidthByFormatTable(u32 format);
NUVI_API u32 JVQV_CodecGetHeightByFormatTable(u32 format);
NUVI_API u32 JVQV_CodecGetFormatByWH(u32 width, u32 height);
NUVI_API u32 JVQV_CodecAdjustSpecialDecFormat(u32 *pulRealWidth, u32 *pulRealHeight);
NUVI_API void JVQV_CodecCalcDecImgSendTime(JVQV_DEC_TIMING_S *timing, u32 durationMs);
NUVI_API void JVQV_CodecCalcDecImgTimeDiff(JVQV_DEC_TIMING_S *timing);
NUVI_API void JVQV_CodecCalcDecStmTimeDiff(JVQV_DEC_TIMING_S *timing);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_FORMAT_H */
