/*
 * What the PCM decoder calls of the decoder's common concealment and of the
 * concealment engine, which are not built yet: acm_dec_seam.cpp answers
 * every call with ACM_DEC_SEAM_NOT_BUILT (one trace) until they land.
 */
#ifndef ACM_DEC_SEAM_H
#define ACM_DEC_SEAM_H

#include "acm_decoder.h"

NUVI_EXTERN_C_BEGIN

/* A failure code of the concealment engine's family. */
#define ACM_DEC_SEAM_NOT_BUILT 0xC00AFFFFu

/* The decoder's common concealment: one instance per channel in
 * apvPlcHandle, and their deletion. */
u32 AcmCreateCommonPlc(ACM_S_DEC_OBJ *pstDecObj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
u32 AcmDelCommonPlc(ACM_S_DEC_OBJ *pstDecObj);

/* The concealment engine: goodFrame 1 passes inputCount samples of input
 * through the instance, 0 makes one concealed frame; *outputCount is the
 * samples written to output. */
u32 APLC_Apply(void *instance, i32 goodFrame, const i16 *input, u32 inputCount, i16 *output, u16 *outputCount);

NUVI_EXTERN_C_END

#endif /* ACM_DEC_SEAM_H */
