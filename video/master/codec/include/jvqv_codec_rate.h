/*
 * The encoder's rate look-ups: the bit rate an encoder really gets out of a
 * call's total, and the rate-control monitor's overshoot class, minimum
 * I-frame distance and allowed overshoot ratio.
 */
#ifndef JVQV_CODEC_RATE_H
#define JVQV_CODEC_RATE_H

#include "nuvi_base.h"

#define JVQV_CODEC_MIN_ENC_BITRATE 10000u

NUVI_EXTERN_C_BEGIN
NUVI_API u32 JVQV_CodecGetRealBitrateByTotalBitrate(u32 flowCtrl, u32 totalBitrate, u32 realBitrate);
NUVI_API u32 JVQV_CodecGetOverBitsTypeByCallBitRate(u32 callBitRate, float overRatio);
NUVI_API u32 JVQV_CodecEncIFrameDistanceByFrameRate(u32 frameRate, u32 overBitsType);
NUVI_API u32 JVQV_CodecGetOutRatioByEncBitRate(u32 encBitRate);
NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_RATE_H */
