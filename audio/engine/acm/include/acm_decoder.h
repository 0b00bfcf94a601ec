/*
 * AcmDec: the codec manager's decoder. One channel object turns received
 * payloads of one protocol into 16-bit planar PCM; every codec but PCM is
 * reached through the operation table its library registered, fetched once
 * when the channel is created. A loss indicator travels with every call;
 * the channel conceals through the common concealment engine or leaves it
 * to the codec (Opus).
 *
 * AcmDec_Create, then any number of AcmDec_Process and AcmDec_Control, then
 * AcmDec_Delete, all from the task that owns the channel. The PCM decoder
 * row (acm_pcm_decoder.h) works on the same records.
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

/* Results (creation codes go through penErrCode). */
#define ACM_DEC_OK 0u
#define ACM_DEC_ERR_FAIL 1u         /* a codec step failed, no loss indicator, buffer overrun */
#define ACM_DEC_ERR_OBJ_NULL 2u     /* no object, no codec table */
#define ACM_DEC_ERR_NULL 4u         /* no parameters, null argument */
#define ACM_DEC_ERR_PACK_TIME 6u    /* concealment with a packet time of 0 */
#define ACM_DEC_ERR_OUT_NULL 7u     /* AcmDec_Process: no output */
#define ACM_DEC_ERR_OUT_NUM_NULL 8u /* AcmDec_Process: no output count */
#define ACM_DEC_ERR_CHANNELS 13u
#define ACM_DEC_ERR_FRAME_LEN 14u /* AAC-LD status: frame length */
#define ACM_DEC_ERR_PROTOCOL 16u  /* protocol or combination index */
#define ACM_DEC_ERR_SAMPLE_RATE 17u
#define ACM_DEC_ERR_CREATE 19u      /* codec instance not created, parameters refused */
#define ACM_DEC_ERR_STATUS_SIZE 20u /* AcmDec_Control: ulStatSize */
#define ACM_DEC_ERR_AACLD_PLC 22u   /* concealment asked for AAC-LD at 32 kHz */
#define ACM_DEC_ERR_CMD 23u         /* AcmDec_Control: command not implemented */
#define ACM_DEC_ERR_CHAN_LEN 24u    /* memory information not available (library not registered) */
#define ACM_DEC_ERR_NO_TRACE 25u
#define ACM_DEC_ERR_TRACE_LEVEL 26u
#define ACM_DEC_ERR_FUNC 28u         /* row incomplete, allocation functions missing */
#define ACM_DEC_ERR_MALLOC 29u       /* allocation failed */
#define ACM_DEC_ERR_MEM_SIZE 30u     /* caller memory too small */
#define ACM_DEC_ERR_MEM_ADDR 31u     /* caller memory missing */
#define ACM_DEC_ERR_PLC_CHANNELS 36u /* concealment: more than three channels, APLC_Create failed */
#define ACM_DEC_ERR_PLC_BASE 37u     /* concealment deletion: base memory address gone */
#define ACM_DEC_ERR_PLC_MDCT 38u     /* concealment deletion: IMDCT memory address gone */
#define ACM_DEC_ERR_PLC_DELETE 39u   /* APLC_Delete failed */

/* AcmDec_Control: the only command, read the status. */
#define ACM_DEC_CMD_GET_STATUS 0u
/* Counters of AcmDec_GetDecNum, one per combination index. */
#define ACM_DEC_NUM_COUNTERS ACM_CODEC_ROWS
/* Words of ACM_S_DEC_STATUS that the query does not fill. */
#define ACM_DEC_STATUS_RESERVED_WORDS 48u

/* What AcmDec_Control reads. */
typedef struct {
    u32 ulFrameLen;
    u32 enAllocMemMode;
    AcmMemMallocFn pfMalloc;
    AcmMemFreeFn pfFree;
    ACM_S_DEC_MEM_INFO stMemInfo;
    ACM_S_DEC_INFO stDecInfo;
    u32 aulReserved[ACM_DEC_STATUS_RESERVED_WORDS];
} ACM_S_DEC_STATUS;
NUVI_STATIC_ASSERT(sizeof(ACM_S_DEC_STATUS) == 416, "ACM_S_DEC_STATUS is 416 bytes");

/* A trace output, called as ("%s", line). */
typedef AcmTraceFn AcmDecDebugFn;

/* Null on failure, the reason in *penErrCode. */
NUVI_API ACM_S_DEC_OBJ *AcmDec_Create(const ACM_S_DEC_PARA *pstDecPara, u32 *penErrCode);
NUVI_API u32 AcmDec_Delete(ACM_S_DEC_OBJ *pstDecObj);
/* pDecHandle: the channel object. pExtInfo points to the u32 loss indicator
 * of this packet (0 received, else lost); the PCM protocol reads a second
 * u32 after it (ACM_S_PCM_EXT_INFO). *pulOutSamples: samples written, all
 * channels, planar. pwOutData must hold the channel's temporary buffer
 * (ACM_S_DEC_OBJ.lTmpBufSize bytes; Opus: ulFrameLen x channels samples;
 * PCM: ACM_PCM_DEC_WORK_BYTES). */
NUVI_API u32 AcmDec_Process(void *pDecHandle, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData, u32 *pulOutSamples,
                            const void *pExtInfo);
/* The multi-call path of every protocol but Opus and PCM. */
NUVI_API u32 AcmDec_Process_UnOPUS(void *pDecHandle, const u8 *pucInData, u32 ulInBytes, i16 *pwOutData,
                                   u32 *pulOutSamples, const void *pExtInfo);
/* ACM_DEC_CMD_GET_STATUS only: pStatus an ACM_S_DEC_STATUS of exactly
 * ulStatSize bytes. */
NUVI_API u32 AcmDec_Control(ACM_S_DEC_OBJ *pstDecObj, u32 cmd, u32 subcmd, void *pStatus, u32 ulStatSize);
NUVI_API u32 AcmDec_GetAACLDStatus(ACM_S_DEC_OBJ *pstDecObj, const AcmCodecOp *pstCodecDecOp,
                                   ACM_S_DEC_STATUS *pStatus);
NUVI_API u32 AcmDec_GetChannelLen(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo);
NUVI_API u32 AcmDec_ChannelAllocMem(const ACM_S_DEC_PARA *pstDecPara, ACM_S_DEC_MEM_INFO *pstMemInfo,
                                    ACM_S_DEC_OBJ **ppstDecObj, u32 *penErrCode);
NUVI_API const char *AcmDec_GetVersion(void);
NUVI_API u32 AcmDec_GetDecNum(u32 index, u32 *pulDecNum);
NUVI_API u32 AcmDec_RegDebugFunc(AcmDecDebugFn pf);
NUVI_API u32 AcmDec_SetDebugCmd(u32 level, u32 on);
/* Whether the decoder's trace switch of level is on. */
NUVI_API u32 AcmGetTraceOn(u32 level);

/* One trace line "[LEVEL][file:line]<AcmDec>text" to the registered output
 * when the level's switch is on. */
void AcmDecTraceInfoPrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* ACM_DECODER_H */
