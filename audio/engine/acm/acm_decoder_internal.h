/*
 * What acm_decoder.cpp and the decoder's codec rows (acm_decoder_ex.cpp)
 * share: the combination rows, the index of each protocol and the trace
 * macros.
 */
#ifndef ACM_DECODER_INTERNAL_H
#define ACM_DECODER_INTERNAL_H

#include "acm_decoder.h"

/* Combination indices. */
enum AcmDecIndex : i32 {
    ACM_DEC_IDX_NONE = -1,
    ACM_DEC_IDX_G711U = 0,
    ACM_DEC_IDX_G711A = 1,
    ACM_DEC_IDX_G722 = 2,
    ACM_DEC_IDX_AACLD = 3,
    ACM_DEC_IDX_G7221C = 4,
    ACM_DEC_IDX_G729A = 5,
    ACM_DEC_IDX_OPUS = 6,
    ACM_DEC_IDX_PCM = 7,
    ACM_DEC_IDX_G719 = 8,
};

/* One row of m_astDecComb. */
typedef struct {
    u32 (*pfCreateDecoder)(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
    u32 (*pfDelDecoder)(ACM_S_DEC_OBJ *obj);
    u32 (*pfDecode)(ACM_S_DEC_OBJ *obj, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData, u32 *pulOutSamples,
                    const void *pExtInfo);
    u32 (*pfGetChanLen)(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
    u32 (*pfSetParamDecoder)(ACM_S_DEC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo);
    u32 (*pfCreatePlc)(ACM_S_DEC_OBJ *obj, const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
    u32 (*pfDelPlc)(ACM_S_DEC_OBJ *obj);
    void *pvReserved;
} ACM_S_DEC_COMB;

/* The rows in index order (acm_decoder_ex.cpp). */
extern const ACM_S_DEC_COMB m_astDecComb[ACM_CODEC_ROWS];
/* The index of a protocol id, ACM_DEC_IDX_NONE for one the decoder does
 * not take or an id above 18. */
i32 AcmDecProtocolIndex(u32 enProtocol);

#define ACM_DEC_TRACE(level, ...) AcmDecTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define ACM_DEC_ERR(...) ACM_DEC_TRACE(ACM_TRACE_ERR, __VA_ARGS__)
#define ACM_DEC_WARN(...) ACM_DEC_TRACE(ACM_TRACE_WARN, __VA_ARGS__)
#define ACM_DEC_INFO(...) ACM_DEC_TRACE(ACM_TRACE_INFO, __VA_ARGS__)

#endif /* ACM_DECODER_INTERNAL_H */
