/*
 * The codec-manager decoder's records: the create parameters, the settings,
 * the memory information and the channel object at the start of a decoder
 * channel's memory. The PCM decoder row (acm_pcm_decoder.h) works on them.
 */
#ifndef ACM_DECODER_H
#define ACM_DECODER_H

#include "acm_codec_types.h"

NUVI_EXTERN_C_BEGIN

/* Concealment instances per channel object (one per channel). */
#define ACM_DEC_PLC_CHANNELS 3u
/* Bytes of the channel object's header; a row's buffers follow it. */
#define ACM_DEC_OBJ_HEAD_BYTES 640u
/* Words of ACM_S_DEC_INFO after its named fields, copied unchanged. */
#define ACM_DEC_INFO_SPARE_WORDS 4u

/* Decoder settings. */
typedef struct {
    u32 enProtocol;   /* AUD_E_PROTOCOL */
    u32 enSampleRate; /* rate index 0..7 */
    u32 enTrack;      /* channels 1..6 */
    u32 enBitrate;    /* kbit/s */
    u32 bEnablePlc;
    float fPackTimeLen; /* milliseconds of audio per packet */
    u32 ulObjectType;
    u32 ulSubFrameNum;
    u32 enWinType;
    u32 enPktMode;
    u32 enLatmBandMode;
    u32 enG7221CCodeMode;
    u32 aulSpare[ACM_DEC_INFO_SPARE_WORDS];
} ACM_S_DEC_INFO;
NUVI_STATIC_ASSERT(sizeof(ACM_S_DEC_INFO) == 64, "ACM_S_DEC_INFO is 64 bytes");

typedef struct {
    void *pvCodecOp;
    void *pObjMemAddr;
    i32 lObjMemSize;
    void *pPersistMemAddr;
    i32 lPersistMemSize;
    void *pScratchMemAddr;
    i32 lScratchMemSize;
    void *pvReserved;
    i32 lReserved;
    void *pvPlcBaseMemAddr[ACM_DEC_PLC_CHANNELS];
    i32 lPlcBaseMemSize;
    void *pIMDCTMemBase[ACM_DEC_PLC_CHANNELS];
    i32 lPlcMdctMemSize;
} ACM_S_DEC_MEM_INFO;

typedef struct {
    u32 ulFrameLen;     /* samples per channel */
    u32 enAllocMemMode; /* ACM_ALLOC_MEM_BY_MANAGER or the caller's memory */
    AcmMemMallocFn pfMalloc;
    AcmMemFreeFn pfFree;
    ACM_S_DEC_MEM_INFO stMemInfo;
    ACM_S_DEC_INFO stDecInfo;
} ACM_S_DEC_PARA;

/* The channel object, at the start of the channel's memory. */
typedef struct {
    void *pvDecoder;
    u32 bFrameDone;
    void *pvHeadMemAddr;
    i32 lHeadMemSize;
    void *pvTmpBufAddr;
    i32 lTmpBufSize;
    void *pvTmpBufAddr1;
    i32 lPlcTmpBufSize1;
    void *apvPlcHandle[ACM_DEC_PLC_CHANNELS];
    u32 ulFrameLen;
    u32 enAllocMemMode;
    AcmMemMallocFn pfMalloc;
    AcmMemFreeFn pfFree;
    ACM_S_DEC_MEM_INFO stMemInfo;
    ACM_S_DEC_INFO stDecInfo;
    ACM_S_CODEC_INFO stCodecInfo;
    const AcmCodecOp *pstCodecDecOp;
} ACM_S_DEC_OBJ;
NUVI_STATIC_ASSERT(sizeof(ACM_S_DEC_OBJ) <= ACM_DEC_OBJ_HEAD_BYTES, "the decoder object fits its header");

NUVI_EXTERN_C_END

#endif /* ACM_DECODER_H */
