/*
 * AcmAjb: the adaptive jitter buffer (JVQ_JB_*) with the engine's allocator
 * and trace around it, for inputs that arrive in bursts. Register the
 * functions (AcmAjb_RegCallback), create an object per stream with its
 * decode function, fill it with RTP packets, take 10 ms of PCM per call.
 * One task uses an object.
 */
#ifndef ACM_AJB_H
#define ACM_AJB_H

#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

/* Results. */
#define ACM_AJB_OK 0xEE000000u
#define ACM_AJB_ERR_HANDLE 0xEE000001u  /* null object */
#define ACM_AJB_ERR_PARAM 0xEE000002u   /* null argument, bad trace level */
#define ACM_AJB_ERR_LIB 0xEE000003u     /* the jitter buffer failed */
#define ACM_AJB_ERR_PACKET 0xEE000004u  /* the packet could not be made */
#define ACM_AJB_ERR_REINIT 0xEE000006u  /* the object must be re-created */
#define ACM_AJB_ERR_QUERY 0xFFFFFFFFu   /* GetPackNuminJB, GetStat, GetDecodeCnt */

#define ACM_AJB_CHANNEL_ID 119u
#define ACM_AJB_CHANNELS 2u
#define ACM_AJB_RATE_INDEX_MAX 7u

/* Decodes one packet (or conceals one when lost is set) into out for the
 * jitter buffer: (object, data, size, out, &outSamples, lost); 0 on success. */
typedef u32 (*AcmAjbDecodeFn)(void *obj, const u8 *data, u32 size, i16 *out, u32 *outSamples, u32 lost);

typedef struct {
    u32 sampleRate;          /* rate index */
    void *pvAjbMem;          /* the jitter buffer's working memory */
    void *pstAjbHandle;      /* the jitter buffer */
    AcmAjbDecodeFn decodeFunc;
    u32 decodeCnt;
} AcmAjbObj;

typedef struct {
    u16 decOutLen[2];
    u16 plcOutLen[2];
    u16 playOutLen[2];
    u16 initDepth;
    u16 AJBMode;
    u32 PackeTimeLen;
    u64 PlcCount;
    u64 TsmCount;
    u32 TSMDataSample[2];
    u32 MaxJBDelay;
    u32 JBTotalLostPacketNum;
    u32 PacketsReceivedNum_sum;
    u32 PacketsLostNum_sum;
    u32 PacketsReceivedNum;
    u32 PacketsLostNum;
    u32 PacketsJBLostNum;
    u32 DataLenBlocked;
    double AveNetDelay;
    double AveJitter;
    u32 EstTotalDelay;
    u32 EstTotalDelayPeriod;
    u32 CurrentBuffingDelay;
    u32 Block_flog;
    u32 CurrentJitter;
    u32 NetOutOfOrder;
    u32 MaxOutOfOrderInterval;
    u32 OutOfOrderThreshOld;
} AcmAjbStat;

/* Exported by the audio engine library. */
#pragma GCC visibility push(default)
/* 0, or 1 for a null function (all three are stored; a second call overwrites). */
u32 AcmAjb_RegCallback(AcmMallocFn mallocFunc, AcmFreeFn freeFunc, AcmTraceFn dbgFunc);
/* An object for rate index sampleRateIndex, or null (logged). */
AcmAjbObj *AcmAjb_Create(u32 sampleRateIndex, AcmAjbDecodeFn decodeFunc);
/* (Re)initialises the object's jitter buffer; 0 or 1. */
u32 AcmAjb_Init(AcmAjbObj *obj);
void AcmAjb_Delete(AcmAjbObj *obj);
/* Hands a copy of one RTP packet of size bytes to the jitter buffer. */
u32 AcmAjb_FillData(AcmAjbObj *obj, const u8 *rtp, u32 size);
/* The next 10 ms per channel, planar, in the jitter buffer's memory. */
u32 AcmAjb_GetData(AcmAjbObj *obj, i16 **pcm, u32 *samples);
u32 AcmAjb_GetPackNuminJB(AcmAjbObj *obj, u32 *count);
u32 AcmAjb_GetStat(AcmAjbObj *obj, AcmAjbStat *stat);
u32 AcmAjb_GetDecodeCnt(AcmAjbObj *obj);
u32 AcmAjb_SetDebugCmd(u32 level, u32 on);
void *AcmAjb_Malloc(u32 size);
void AcmAjb_Free(void *mem);
void AcmAjbTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* The decode callback registered with the jitter buffer; params is its
 * JbDecParam (jvq_jb.h). 1 for null arguments, else the decode function's result. */
u32 AcmAjbDecode(void *obj, void *params);

#pragma GCC visibility pop

NUVI_EXTERN_C_END

#endif /* ACM_AJB_H */
