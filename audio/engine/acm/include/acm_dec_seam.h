/*
 * The decoder's common concealment (acm_decoder_ex.cpp; the PCM row calls
 * it too) and what it calls of the concealment engine, which is not built
 * yet: acm_dec_seam.cpp answers APLC_Apply and the engine's stand-ins the
 * other calls, each with a failure of the engine's family.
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

/* The concealment engine's creation record. */
#define APLC_PARAMS_BYTES 88u
#define APLC_TYPE_COMMON 0u
#define APLC_TYPE_AACLD 2u
typedef struct {
    u32 size;        /* APLC_PARAMS_BYTES */
    u32 sampleRate;  /* Hz */
    u16 frameLength; /* samples */
    u16 subFrames;   /* 1 */
    u32 codecType;   /* APLC_TYPE_COMMON or APLC_TYPE_AACLD */
    void *baseMem;
    u32 baseMemSize;
    u32 reserved0;
    void *imdctMem;
    u32 imdctMemSize;
    u8 reserved[44];
} APLC_PARAMS;
NUVI_STATIC_ASSERT(sizeof(APLC_PARAMS) == APLC_PARAMS_BYTES, "APLC_PARAMS is 88 bytes");

/* The concealment engine: working memory sizes, an instance in the
 * record's memory (null with *errOut set), goodFrame 1 passes inputCount
 * samples of input through the instance, 0 makes one concealed frame
 * (*outputCount the samples written), and the instance's release. */
u32 APLC_GetWorkingMemSize(u32 type, u32 frameLength, u32 subFrames, u32 rateHz, u16 *baseSizeOut, u32 *imdctSizeOut);
void *APLC_Create(const APLC_PARAMS *params, u32 *errOut);
u32 APLC_Apply(void *instance, i32 goodFrame, const i16 *input, u32 inputCount, i16 *output, u16 *outputCount);
u32 APLC_Delete(void *instance);

NUVI_EXTERN_C_END

#endif /* ACM_DEC_SEAM_H */
