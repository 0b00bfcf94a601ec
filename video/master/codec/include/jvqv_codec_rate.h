/*
 * The encoder's rate look-ups: the bit rate an encoder really gets out of a
 * call's total, the rate-control monitor's overshoot class, minimum
 * I-frame distance and allowed overshoot ratio, and the QP limits for H.264
 * and H.265 by picture size, frame rate and bit rate.
 */
#ifndef JVQV_CODEC_RATE_H
#define JVQV_CODEC_RATE_H

#include "nuvi_base.h"

#define JVQV_CODEC_MIN_ENC_BITRATE 10000u
#define JVQV_CODEC_QP_DEFAULT_MIN 10u
#define JVQV_CODEC_QP_DEFAULT_MAX 41u
/* A debug QP override that is not set. */
#define JVQV_CODEC_QP_NOT_SET 0xFFFFFFFFu

/* A QP limit request, filled by the caller; the four outputs must be set. */
typedef struct {
    u32 udwWidth;
    u32 udwHeight;
    u32 udwFrameRate;
    u32 udwBitRate; /* bps */
    u32 udwStmType; /* 0 the main stream, 1 the auxiliary content stream */
    i32 *sdwqpMinIOut;
    i32 *sdwqpMaxIOut;
    i32 *sdwqpMinPOut;
    i32 *sdwqpMaxPOut;
} encQpParam;

NUVI_EXTERN_C_BEGIN
NUVI_API u32 JVQV_CodecGetRealBitrateByTotalBitrate(u32 flowCtrl, u32 totalBitrate, u32 realBitrate);
NUVI_API u32 JVQV_CodecGetOverBitsTypeByCallBitRate(u32 callBitRate, float overRatio);
NUVI_API u32 JVQV_CodecEncIFrameDistanceByFrameRate(u32 frameRate, u32 overBitsType);
NUVI_API u32 JVQV_CodecGetOutRatioByEncBitRate(u32 encBitRate);
/* Any table set other than 1 counts as 0; a profile without rows (neither
 * 66 nor 100) gets the defaults. 0, or 1 when an output is missing. */
NUVI_API u32 JVQV_CodecGetH264EncQpParam(u32 tableSet, u32 profile, encQpParam *p);
NUVI_API u32 JVQV_CodecGetH265EncQpParam(encQpParam *p);
/* Replaces each limit whose debug override is set. */
NUVI_API u32 JVQV_GetTestIFandQFQPValue(u32 *qpMinI, u32 *qpMaxI, u32 *qpMinP, u32 *qpMaxP);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_RATE_H */
