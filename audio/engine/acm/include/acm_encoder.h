/*
 * AcmEnc: the codec manager's encoder. One channel object turns blocks of
 * 16-bit PCM into payloads of one protocol; every codec but PCM is reached
 * through the operation table its library registered (DynLibraryGetAddrByName),
 * fetched once when the channel is created.
 *
 * AcmEnc_Create, then any number of AcmEnc_Process and AcmEnc_Control, then
 * AcmEnc_Delete, all from the task that owns the channel. Opus channels
 * share one scratch buffer: they stay on one thread.
 */
#ifndef ACM_ENCODER_H
#define ACM_ENCODER_H

#include "acm_codec_types.h"

NUVI_EXTERN_C_BEGIN

/* Results (creation codes go through penErrCode). */
#define ACM_ENC_OK 0u
#define ACM_ENC_ERR_FAIL 1u /* a codec step failed */
#define ACM_ENC_ERR_OBJ_NULL 2u
#define ACM_ENC_ERR_FUNC 3u /* combination row incomplete, allocator functions missing */
#define ACM_ENC_ERR_ENCODER_NULL 4u
#define ACM_ENC_ERR_NULL 5u /* no parameters, null argument */
#define ACM_ENC_ERR_IN_NULL 6u
#define ACM_ENC_ERR_IN_SAMPLES 7u
#define ACM_ENC_ERR_OUT_NULL 8u
#define ACM_ENC_ERR_OUT_BYTES_NULL 9u
#define ACM_ENC_ERR_CHANNELS 13u
#define ACM_ENC_ERR_AACLD_EMPTY 15u /* AAC-LD gave no bytes */
#define ACM_ENC_ERR_PROTOCOL 16u    /* protocol or combination index */
#define ACM_ENC_ERR_CREATE 17u      /* codec instance not created */
#define ACM_ENC_ERR_STATUS_SIZE 18u
#define ACM_ENC_ERR_SAMPLE_RATE 19u
#define ACM_ENC_ERR_NO_TRACE 21u
#define ACM_ENC_ERR_TRACE_LEVEL 22u
#define ACM_ENC_ERR_TRACE_ON 23u
#define ACM_ENC_ERR_CHAN_LEN 24u /* memory information not available (library not registered) */
#define ACM_ENC_ERR_MALLOC 25u
#define ACM_ENC_ERR_NO_MEM_ADDR 26u
#define ACM_ENC_ERR_MEM_SIZE 27u
#define ACM_ENC_ERR_CMD 28u       /* command or sub-command */
#define ACM_ENC_ERR_SET_PARAM 29u /* settings copy or parameter setting */

/* AcmEnc_Control commands and AcmEnc_SetStatus sub-commands. */
#define ACM_ENC_CMD_GET_STATUS 0u
#define ACM_ENC_CMD_SET_STATUS 2u
#define ACM_SET_ENC_BITRATE 0u
#define ACM_SET_ENC_FRAMELEN 1u

/* Object memory every row reports, and the header size kept in it. */
#define ACM_ENC_OBJ_BYTES 640u
/* Words of ACM_S_ENC_INFO after its named fields, copied unchanged. */
#define ACM_ENC_INFO_SPARE_WORDS 4u
/* Words of ACM_S_ENC_STATUS that the query does not fill. */
#define ACM_ENC_STATUS_RESERVED_WORDS 8u
/* Counters of AcmEnc_GetEncNum, one per combination index. */
#define ACM_ENC_NUM_COUNTERS ACM_CODEC_ROWS
/* g_lEncOutTmp: 32-bit words of the Opus path's scratch output. */
#define ACM_ENC_OUT_TMP_WORDS 102400u

/* G.722.1C byte order of enG7221CCodeMode. */
#define G7221C_INVERTED_SEQ 0u
#define G7221C_POSITIVE_SEQ 1u
/* AAC-LD packing mode LATM. */
#define ACM_AACLD_PKT_LATM 3u

typedef struct {
    void *pvCodecOp; /* the codec's AcmCodecOp, null for PCM */
    void *pObjMemAddr;
    i32 lObjMemSize;
    void *pPersistMemAddr;
    i32 lPersistMemSize;
    void *pScratchMemAddr;
    i32 lScratchMemSize;
} ACM_S_ENC_MEM_INFO;

typedef struct {
    u32 enProtocol;   /* AUD_E_PROTOCOL */
    u32 enSampleRate; /* rate index 0..7 */
    u32 enTrack;      /* channels 1..6 */
    u32 enBitrate;    /* kbit/s */
    u32 ulReserved;   /* not read by the encoder */
    u32 ulObjectType;
    u32 ulSubFrameNum;
    u32 enWinType;          /* AAC-LD: 0 long, 1 short */
    u32 enPktMode;          /* AAC-LD: 0 RAW, 1 ADTS, 2 ADIF, 3 LATM, 4 HBR */
    u32 enLatmBandMode;     /* 0 out of band, 1 in band */
    u32 enAacldBitrateMode; /* 0 VBR, 1 CBR */
    u32 enG7221CCodeMode;   /* G7221C_INVERTED_SEQ or G7221C_POSITIVE_SEQ */
    u32 aulSpare[ACM_ENC_INFO_SPARE_WORDS];
} ACM_S_ENC_INFO;
NUVI_STATIC_ASSERT(sizeof(ACM_S_ENC_INFO) == 64, "ACM_S_ENC_INFO is 64 bytes");

typedef struct {
    u32 ulFrameLen;     /* samples per channel */
    u32 enAllocMemMode; /* ACM_ALLOC_MEM_BY_MANAGER, or the caller's memory in stMemInfo */
    AcmMemMallocFn pfMalloc;
    AcmMemFreeFn pfFree;
    ACM_S_ENC_MEM_INFO stMemInfo;
    ACM_S_ENC_INFO stEncInfo;
} ACM_S_ENC_PARA;

/* The channel object, at the start of the channel's memory. */
typedef struct {
    void *pvEncoder;                 /* the codec instance (written by the library's create) */
    const AcmCodecOp *pstCodecEncOp; /* null for PCM */
    void *pvHeadMemAddr;             /* the object itself */
    i32 lHeadMemSize;                /* ACM_ENC_OBJ_BYTES */
    void *pvEncTmpBufAddr1;          /* not used */
    i32 lEncTmpBufSize1;
    u32 ulFrameLen; /* the effective frame length */
    u32 enAllocMemMode;
    AcmMemMallocFn pfMalloc;
    AcmMemFreeFn pfFree;
    ACM_S_ENC_MEM_INFO stMemInfo; /* the object's address and size; the rest zero */
    ACM_S_ENC_INFO stEncInfo;
    ACM_S_CODEC_INFO stCodecInfo; /* as last applied */
    u32 ulFrameCount;             /* AcmEnc_Process calls that passed their checks */
} ACM_S_ENC_OBJ;
NUVI_STATIC_ASSERT(sizeof(ACM_S_ENC_OBJ) <= ACM_ENC_OBJ_BYTES, "the encoder object fits its memory");

typedef struct {
    u32 ulFrameLen;
    u32 enAllocMemMode;
    AcmMemMallocFn pfMalloc;
    AcmMemFreeFn pfFree;
    ACM_S_ENC_MEM_INFO stMemInfo;
    ACM_S_ENC_INFO stEncInfo;
    u32 aulReserved[ACM_ENC_STATUS_RESERVED_WORDS];
    u32 ulFrameCount;
} ACM_S_ENC_STATUS;

/* A trace output, called as ("%s", line). */
typedef AcmTraceFn AcmEncDebugFn;

/* Null on failure, the reason in *penErrCode. */
NUVI_API ACM_S_ENC_OBJ *AcmEnc_Create(const ACM_S_ENC_PARA *pstEncPara, u32 *penErrCode);
NUVI_API u32 AcmEnc_Delete(ACM_S_ENC_OBJ *pstEncObj);
/* ulInSamples: what the codec takes (G.711, G.729A: 1..4 frames of 80;
 * G.722: 1..4 frames of 160; PCM: samples per channel; the others the whole
 * block). reserved is handed on and not used. */
NUVI_API u32 AcmEnc_Process(ACM_S_ENC_OBJ *pstEncObj, const i16 *psInData, u32 ulInSamples, u8 *pucOutData,
                            u32 *pulOutBytes, void *reserved);
/* ACM_ENC_CMD_GET_STATUS: pStatus an ACM_S_ENC_STATUS of exactly ulStatSize
 * bytes; ACM_ENC_CMD_SET_STATUS: AcmEnc_SetStatus with pStatus's first word. */
NUVI_API u32 AcmEnc_Control(ACM_S_ENC_OBJ *pstEncObj, u32 cmd, u32 enSubCmd, void *pStatus, u32 ulStatSize);
/* Opus channels only: ACM_SET_ENC_BITRATE (kbit/s) or ACM_SET_ENC_FRAMELEN
 * (samples); a refused setting keeps the previous value. */
NUVI_API u32 AcmEnc_SetStatus(ACM_S_ENC_OBJ *pstEncObj, u32 enSubCmd, u32 value);
NUVI_API u32 AcmEnc_GetChannelLen(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_MEM_INFO *pstMemInfo);
NUVI_API u32 AcmEnc_ChannelAllocMem(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_OBJ **ppstEncObj,
                                    ACM_S_ENC_MEM_INFO *pstMemInfo, u32 *penErrCode);
NUVI_API u32 AcmEnc_EncoderCreate(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_OBJ *pstEncObj,
                                  const ACM_S_ENC_INFO *pstEncInfo, const ACM_S_ENC_MEM_INFO *pstMemInfo,
                                  u32 *penErrCode);
NUVI_API const char *AcmEnc_GetVersion(void);
NUVI_API u32 AcmEnc_GetEncNum(u32 index, u32 *pulEncNum);
NUVI_API u32 AcmEnc_RegDebugFunc(AcmEncDebugFn pf);
NUVI_API u32 AcmEnc_SetDebugCmd(u32 level, u32 on);

/* Test setting: a packet time in ms; from 5.0 on it overrides the frame
 * length of every channel created afterwards. Never written by the system. */
NUVI_API extern float m_fTestPacketTimeLen;

/* One trace line "[LEVEL][file:line]<AcmEnc>text" to the registered output
 * when the level's switch is on. */
void AcmEncTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* ACM_ENCODER_H */
