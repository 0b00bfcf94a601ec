/*
 * The adaptive jitter buffer (JVQ_JB_*): one instance per receive stream
 * turns its RTP packets into a steady flow of 10-ms PCM blocks. The caller
 * asks for the memory size, creates the instance in a block of that size,
 * registers its decoder, initialises it, then adds packets as they arrive
 * and, every 10 ms, calls JVQ_JB_CheckBufStatus and JVQ_JB_GetPcmData.
 *
 * One task drives an instance; nothing here locks. The hooks taken at the
 * first creation, the log flag and the AI concealment state are
 * process-wide.
 */
#ifndef JVQ_JB_H
#define JVQ_JB_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Results (shown as signed). */
#define JVQ_JB_OK 0
#define JVQ_JB_ERR_FAIL (-1)      /* a sub-part, the decoder or a store failed */
#define JVQ_JB_ERR_NULL (-2)      /* null handle or argument, more than 5 channels */
#define JVQ_JB_ERR_MODE (-3)
#define JVQ_JB_ERR_DELAY (-4)
#define JVQ_JB_ERR_RATE (-5)
#define JVQ_JB_ERR_PLC (-7)
#define JVQ_JB_ERR_REINIT (-8)    /* re-initialise; also "not started" from JVQ_JB_GetRunParams */
#define JVQ_JB_ERR_NOT_INIT (-10)
#define JVQ_JB_ERR_TOO_LATE (-12)

#define AJB_FIXED_MODE 0u
#define AJB_ADAPTIVE_MODE 1u
#define JVQ_JB_PLC_DECODER 0u
#define JVQ_JB_PLC_TIME_DOMAIN 1u /* refused by JVQ_JB_Init */
#define JVQ_JB_PLC_AI 2u
#define JVQ_JB_MAX_CHANNELS 5u
#define JVQ_JB_VERSION_TEXT "JVQ AJB version 1.2.1\r\n"
#define JVQ_JB_VERSION_BUF_MIN 99u
/* Bytes of the AI concealment instance inside an instance's block. */
#define JVQ_JB_AI_MEM_BYTES 15272u

typedef struct JbInstance JbInstance;

typedef u32 (*JbGetTimeFn)(void);
/* One finished log line at its level (1 errors, 2 information, 4 statistics). */
typedef void (*JbPrintFn)(u32 level, const char *text);
typedef void (*JbFreeFn)(void *packet);
typedef void *(*JbLockFn)(void *token);
typedef void (*JbUnlockFn)(void *token);

typedef struct {
    u32 ulSiteId;
    u32 ulLogFlag;          /* taken only with the print hook */
    JbGetTimeFn pfGetTime;  /* milliseconds */
    JbPrintFn pfPrintf;
    JbFreeFn pfRtpMemFree;  /* frees a JbRtpPacket */
    JbLockFn pfLock;
    JbUnlockFn pfUnlock;
    void *pvMem;            /* JVQ_JB_GetMemorySize bytes, the caller's */
} JbCreateParam;

typedef struct {
    u32 ulMode;       /* AJB_FIXED_MODE, AJB_ADAPTIVE_MODE */
    u32 usInitDepth;  /* minimum delay in ms: the start-up fill */
    u32 ulMaxDelay;   /* ms the store may span */
    u32 enPlc;        /* JVQ_JB_PLC_DECODER or JVQ_JB_PLC_AI */
    u32 ulReserved;
} JbInitParam;

/* A received packet. The caller allocates it; from JVQ_JB_AddPacket on the
 * buffer owns it and frees it through the free hook once. */
typedef struct JbRtpPacket {
    u8 *pucData;      /* the whole RTP packet, header first */
    u32 ulLen;
    u8 ucPt;
    u16 usSn;
    u32 ulTs;
    u32 ulSsrc;
    u32 ulNetDelay;       /* written by the buffer when stored */
    u32 ulEstTotalDelay;  /* written by the buffer when stored */
    u32 ulCurTotalDelay;  /* written by the buffer when stored */
    u32 ulArrivalTime;    /* ms of the clock hook */
    struct JbRtpPacket *pstOlder;
    struct JbRtpPacket *pstNewer;
} JbRtpPacket;

/* What the decoder callback gets. Decoding, the output is channel-planar
 * (channel 0's ulOutLen samples, then channel 1's); concealing, one
 * channel is written straight into that channel's queue. */
typedef struct {
    u8 ucPt;
    u32 ulLost;        /* 1: conceal one frame */
    u8 *pucData;       /* null when concealing */
    u32 ulLen;
    i16 *psOut;
    u32 ulOutLen;      /* samples per channel, set by the decoder */
    u32 ulAiOutLen;    /* samples per channel for the AI history, set by the decoder */
    u8 ucFrameType;    /* preset to 1 */
    u32 ulChannel;
} JbDecParam;

/* 0 on success. */
typedef u32 (*JbDecodeFn)(void *context, JbDecParam *param);

typedef struct {
    u16 usDecOutLen[5];
    u16 usPlcOutLen[5];
    u16 usPlayOutLen[5];
    u16 usInitDepth;
    u16 usAJBMode;
    u32 packTimeLen;
    u32 ulPlcChnCount[5];
    u32 ulTsmChnCount[5];
    u32 TSMDataSample[5];
    u16 usMaxDelay;
    u32 ulJBTotalLostPacketNum;
    u32 lPacketsReceivedNum_sum;
    u32 lPacketsLostNum_sum;
    u32 lPacketsReceivedNum;
    u32 lPacketsLostNum;
    u32 lPacketsJBLostNum;
    u32 ulDataLenBlocked;
    double fAveNetDelay;
    double fAveJitter;
    i32 lEstTotalDelay;
    i32 lEstTotalDelayPeriod;
    u32 uiCurrentBuffingDelay;
    i32 iBlock_flog;
    i32 iCurrentJitter;
    u32 iNetOutOfOrder;
    u32 lMaxOutOfOrderInterval;
    u32 ulOutOfOrderThreshOld;
} JbRunParams;

typedef struct {
    float fJBOutLossRate;      /* percent */
    float fTooLateToLossRate;
    float fTotalLossRate;
    float fBlockRate;
} JbStatisticsInfo;

typedef struct {
    u32 ulCurBufDelay;
    u32 ulAveBufDelay;
    u32 ulMaxBufDelay;
    u32 ulTooLateTotal;
    u32 ulMaxTooLateRate;  /* percent */
    u8 ucTotalLossRate;    /* percent */
    u8 ucCumLossRate;      /* percent */
} JbStats;

#pragma GCC visibility push(default)
i32 JVQ_JB_GetMemorySize(void);
i32 JVQ_JB_Create(JbInstance **handle, const JbCreateParam *param);
i32 JVQ_JB_RegDecode(JbInstance *handle, void *decContext, JbDecodeFn decode);
i32 JVQ_JB_Init(JbInstance *handle, const JbInitParam *param, u32 rate, u32 keepCount, u16 channels);
/* The packet is consumed on every path (stored or freed). */
i32 JVQ_JB_AddPacket(JbInstance *handle, JbRtpPacket *packet);
i32 JVQ_JB_CheckBufStatus(JbInstance *handle);
/* 10 ms per channel, planar; valid until the next call on the instance. */
i32 JVQ_JB_GetPcmData(JbInstance *handle, i16 **pcm, u16 *length);
i32 JVQ_JB_Destroy(JbInstance *handle);

i32 JVQ_JB_GetVersion(char *buffer, u32 size);
i32 JVQ_JB_GetPackNuminJB(JbInstance *handle, u32 *count);
i32 JVQ_JB_GetFrequency(JbInstance *handle, u32 *rate);
i32 JVQ_JB_GetPlayoutTimestamp(JbInstance *handle, u32 *ts);
i32 JVQ_JB_GetPlcType(JbInstance *handle, u32 *plcType);
i32 JVQ_JB_GetRunParams(JbInstance *handle, JbRunParams *run);
i32 JVQ_JB_GetStatisticsInfo(JbInstance *handle, JbStatisticsInfo *info);
i32 JVQ_GetJBStats(JbInstance *handle, JbStats *stats);
i32 JVQ_JB_GetJBAdjustFig(JbInstance *handle, i32 *aveNetDelay, i32 *aveTotalDelay, u32 *count);
i32 JVQ_JB_ComputeStatInfo(JbInstance *handle);
i32 JVQ_JB_ResetStatistics(JbInstance *handle);
i32 JVQ_JB_SetParams(JbInstance *handle, u32 type, const u32 params[3]);
i32 JVQ_JB_GetParams(JbInstance *handle, u32 *type, u32 *threshold);
i32 JVQ_JB_SetOutOfOrderThreshold(JbInstance *handle, u32 threshold);
i32 JVQ_JB_SetLogFlag(u32 flag);
i32 JVQ_JB_GetLogFlag(u32 *flag);
u32 JVQ_JB_SetAiPlcSwitch(u8 on);
u32 JVQ_JB_GetAiPlcSwitch(void);
void *JVQ_JB_GetAiPlcHandle(void);
#pragma GCC visibility pop

NUVI_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(JbCreateParam) == 56, "creation record layout");
static_assert(sizeof(JbInitParam) == 20, "initialisation record layout");
static_assert(sizeof(JbRtpPacket) == 56, "packet record layout");
static_assert(sizeof(JbDecParam) == 48, "decoder record layout");
static_assert(sizeof(JbRunParams) == 184, "run parameter layout");
static_assert(sizeof(JbStatisticsInfo) == 16, "statistics layout");
#endif

#endif /* JVQ_JB_H */
