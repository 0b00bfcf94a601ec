/*
 * What acm_encoder.cpp and the codec rows (acm_encoder_codec.cpp) share:
 * the combination rows, the index of each protocol and the trace macros.
 */
#ifndef ACM_ENCODER_INTERNAL_H
#define ACM_ENCODER_INTERNAL_H

#include "acm_encoder.h"

/* Combination indices. */
enum AcmEncIndex : i32 {
    ACM_ENC_IDX_NONE = -1,
    ACM_ENC_IDX_G711U = 0,
    ACM_ENC_IDX_G711A = 1,
    ACM_ENC_IDX_G722 = 2,
    ACM_ENC_IDX_AACLD = 3,
    ACM_ENC_IDX_G7221C = 4,
    ACM_ENC_IDX_G729A = 5,
    ACM_ENC_IDX_OPUS = 6,
    ACM_ENC_IDX_PCM = 7,
    ACM_ENC_IDX_G719 = 8,
};

/* One row of m_astEncComb. */
typedef struct {
    u32 (*pfCreateEncoder)(ACM_S_ENC_OBJ *obj, const ACM_S_ENC_PARA *pstEncPara);
    u32 (*pfDelEncoder)(ACM_S_ENC_OBJ *obj);
    u32 (*pfEncode)(ACM_S_ENC_OBJ *obj, const i16 *psInData, u32 ulInSamples, u8 *pucOutData, u32 *pulOutBytes,
                    void *reserved);
    u32 (*pfGetChanLen)(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_MEM_INFO *pstMemInfo);
    u32 (*pfSetParamEncoder)(ACM_S_ENC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo);
} ACM_S_ENC_COMB;

/* The rows in index order (acm_encoder_codec.cpp). */
extern const ACM_S_ENC_COMB m_astEncComb[ACM_CODEC_ROWS];
/* The index of a protocol id, ACM_ENC_IDX_NONE for one the encoder does
 * not take or an id above 18. */
i32 AcmEncProtocolIndex(u32 enProtocol);

#define ACM_ENC_TRACE(level, ...) AcmEncTracePrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define ACM_ENC_ERR(...) ACM_ENC_TRACE(ACM_TRACE_ERR, __VA_ARGS__)
#define ACM_ENC_INFO(...) ACM_ENC_TRACE(ACM_TRACE_INFO, __VA_ARGS__)

#endif /* ACM_ENCODER_INTERNAL_H */
