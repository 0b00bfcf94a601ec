/*
 * The decoder's common concealment (acm_decoder_ex.cpp; the PCM row calls
 * it too), one APLC instance (aplc.h) per channel.
 */
#ifndef ACM_DEC_SEAM_H
#define ACM_DEC_SEAM_H

#include "acm_decoder.h"
#include "aplc.h"

NUVI_EXTERN_C_BEGIN

/* The decoder's common concealment: one instance per channel in
 * apvPlcHandle, and their deletion. */
u32 AcmCreateCommonPlc(ACM_S_DEC_OBJ *pstDecObj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
u32 AcmDelCommonPlc(ACM_S_DEC_OBJ *pstDecObj);

NUVI_EXTERN_C_END

#endif /* ACM_DEC_SEAM_H */
