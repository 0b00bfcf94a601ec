/*
 * What the files of the jitter buffer share: the process-wide hooks and
 * log, the configuration record, the packet manager, the algorithm with
 * its delay estimator and the play-out state, with their calls. Nobody
 * outside jb/ includes it (tests do).
 */
#ifndef JB_INTERNAL_H
#define JB_INTERNAL_H

#include <atomic>
#include <mutex>

#include "jvq_jb.h"
#include "jvq_tplc.h"

/* ---- jb_main.cpp: hooks, log, utilities ---- */
#define JB_LOG_ERR 1u
#define JB_LOG_INFO 2u
/* Levels are compared by size, not as bit flags: JbLogTrace drops a message whose level is above
   g_mAjbLogFlag. A flag of 2 lets errors and information through and drops statistics; 4 lets all
   three through. */
#define JB_LOG_STAT 4u

extern std::atomic<u32> g_mAjbLogFlag;
/* The AI concealment instance is the process's, shared by the jitter
 * buffers of every task (the decode and capture tasks make theirs on their
 * own threads): its handle, memory and ready flag are read and written
 * under g_aiPlcLock. */
extern std::mutex g_aiPlcLock;
/* Handle and memory pointer are set and cleared together. The ready flag turns 1 only after
   AudioAiPlcAsyncInit has returned 0 for this handle. */
extern void *g_pAiPlcHandle;
extern u8 g_ucAiPlcReady;
/* Atomic because the packet path reads it without g_aiPlcLock. */
extern std::atomic<u32> g_ulAiPlcSwitch;
/* The AI instance's memory: the area of the block that created it. */
extern u8 *g_pucAiPlcMem;

void JbLogTrace(u32 enable, u32 level, const char *format, ...) __attribute__((format(printf, 3, 4)));
/* The level is tested inside JbLogTrace, so the arguments are evaluated even when logging is off.
   Put costly ones behind a test of g_mAjbLogFlag. */
#define AJB_LOG_TRACE(enable, level, ...) JbLogTrace((enable), (level), __VA_ARGS__)

/* Gives 0 until the first JVQ_JB_Create has set the clock hook. */
u32 JVQ_OS_TimeGetTime(void);
/* Hands the packet to the free hook; the caller must not touch it afterwards. */
void JVQ_PacketPool_RecyclePack(JbRtpPacket *packet);
/* Returns the same token on each call, so all instances share one lock identity. */
void *JVQ_OS_CriticalSection_Create(void);
i32 JVQ_OS_CriticalSection_Destroy(void *token);
i32 JVQ_OS_CriticalSection_Lock(void *token);
i32 JVQ_OS_CriticalSection_Unlock(void *token);
i32 JVQ_AJB_strcmp(const char *a, const char *b);
i32 JVQ_AJB_Min(i32 a, i32 b);
i32 JVQ_AJB_Max(i32 a, i32 b);
/* a - b of two clock or timestamp values, as a signed 32-bit difference. */
i32 SystemTimeDif(u32 a, u32 b);
i32 JVQ_OS_GetRandom(void);
/* a - b of two 16-bit sequence numbers, in -32768..32768. */
i32 JbSeqDiff(u16 a, u16 b);

/* ---- jb_conf.cpp: the configuration record ---- */
typedef struct {
    /* Handed out as the play-out timestamp by JVQ_JB_GetPlayoutTimestamp. */
    u32 ulNewlyUsedTs;
    u32 ulRepairData;
    u16 usHistyPacketBufState;
    u32 packTimeLen;
    u16 usInitCompressRate;
    u32 ulFrequency;
} JbConf;

i32 JVQ_JB_Conf_Create(JbConf **out, void *memory);
void JVQ_JB_Conf_Init(JbConf *conf, u32 rate);
void JVQ_JB_Conf_Destruct(JbConf *conf);
u32 JVQ_JB_Conf_RdNewlyUsedTs(const JbConf *conf);
void JVQ_JB_Conf_WrNewlyUsedTs(JbConf *conf, u32 value);
void JVQ_JB_Conf_ModifyNewlyUsedTs(JbConf *conf, u32 add);
u32 JVQ_JB_Conf_RdRepairData(const JbConf *conf);
void JVQ_JB_Conf_WrRepairData(JbConf *conf, u32 value);
void JVQ_JB_Conf_ModifyRepairData(JbConf *conf, u32 add);
u16 JVQ_JB_Conf_RdHistyPacketBufState(const JbConf *conf);
void JVQ_JB_Conf_WrHistyPacketBufState(JbConf *conf, u16 value);
u32 JVQ_JB_Conf_RdPackTimeLen(const JbConf *conf);
void JVQ_JB_Conf_WrPackeTimeLen(JbConf *conf, u32 value);
u16 JVQ_JB_Conf_RdInitCompressRate(const JbConf *conf);
void JVQ_JB_Conf_WrInitCompressRate(JbConf *conf, u16 value);
i32 JVQ_JB_Conf_GetFrequency(const JbConf *conf);
i32 JVQ_JB_Conf_SampleConvToTime(const JbConf *conf, i32 samples);
i32 JVQ_JB_Conf_TimeConvToSample(const JbConf *conf, i32 ms);

/* ---- jb_pm.cpp: the packet manager ---- */
#define JB_PT_CN 13u
#define JB_OUT_OF_ORDER_DEPTH 5
#define JB_OUT_OF_ORDER_TERM 40u
#define JB_OUT_OF_ORDER_THRESHOLD 8u

typedef struct {
    i16 lPktNumInJitter;
    u8 ucPlaying;
    u8 ucFirstPacket;
    u8 ucForce;
    u16 MaxJBDelay;
    u8 ucLastPt;
    u16 usSnNewlyUsed;
    u32 lPacketsReceivedNum;
    /* Signed, and allowed to fall below zero within a period; JVQ_JB_ComputeStatInfo raises it to
       0 before it converts it to unsigned. */
    i32 lPacketsLostNum;
    /* The two _sum counters carry on when JVQ_JB_ComputeStatInfo zeroes the period counters above.
       The cumulative loss rate is built from them. */
    u32 lPacketsReceivedNum_sum;
    u32 lPacketsLostNum_sum;
    u32 lPacketsJBLostNum;
    u32 ulDataLenBlocked;
    u32 ulJBTotalLostPacketNum;
    u16 usLastRecvSn;
    u32 ulPacketsOutOfOrderNum;
    u32 ulPacketsRecvedNumInTerm;
    /* JVQ_JB_AddPacket passes this to the algorithm before it calls JVQ_JB_PM_SetNetOutOfOrder, so
       the update for a packet sees the state as it stood before that packet's jitter was known. */
    u8 bNetStateOutOfOrder;
    u32 lMinDelay;
    u32 ulHold;
    u32 lMaxOutOfOrderInterval;
    i32 lCurMaxDelay;
    u32 ulOutOfOrderThreshOld;
    JbRtpPacket *pstNewest;
    JbRtpPacket *pstOldest;
    JbConf *pstConf;
} JbPm;

i32 JVQ_JB_PM_Create(JbPm **out, void *memory);
void JVQ_JB_PM_Init(JbPm *pm, JbConf *conf, u16 maxDelay);
void JVQ_JB_PM_Destruct(JbPm *pm);
/* After a successful store JVQ_JB_AddPacket still reads the packet's times and writes its delay
   figures, so a stored packet must stay valid until that call ends. On failure the caller does not
   recycle the packet. */
i32 JVQ_JB_PM_StorePacket(JbPm *pm, u32 mode, JbRtpPacket *packet);
i32 JVQ_JB_PM_GetPacket(JbPm *pm, JbRtpPacket **out, u32 bufDelay, u32 minDelay, u32 mode);
i32 JVQ_JB_PM_SetNetOutOfOrder(JbPm *pm, double aveJitter);
i32 JVQ_JB_PM_SetOutOfOrderChangeThreshold(JbPm *pm, u32 threshold);
void JVQ_JB_PM_SetGetPacketFlag(JbPm *pm, u8 force);
void JVQ_JB_PM_WrSnNewlyUsed(JbPm *pm, u16 sn);
void JVQ_JB_PM_GetFirstPacketFlag(const JbPm *pm, u32 *flag);
i32 JVQ_JB_GetPacketNum(const JbPm *pm);

/* ---- jb_estimate.cpp: the delay estimator ---- */
#define JB_DELAY_POOL 55u
#define JB_LAYER_POOL 10u
#define JB_HIST_BINS 65u

typedef struct JbListNode {
    i32 alValue[3];
    struct JbListNode *pstNext;
} JbListNode;

typedef struct {
    JbListNode *pstFirst;
    JbListNode *pstLast;
    JbListNode *pstSpare;
    u32 ulCount;
    JbListNode *pstPool;
    u32 ulTaken;
    i32 iPeakCounter;  /* ms; -1 not counting (layers only) */
    u32 iPeakFound;    /* layers only */
} JbList;

/* The lists and their nodes are members of the record: 55 + 2 * 10 = 75 nodes. Raising a pool size
   therefore enlarges this struct, and the memory reserved for it has to follow. */
typedef struct {
    JbList *pstLayer0;
    JbList *pstLayer1;
    JbList *pstDelays;
    u32 ulFirstUpdate;
    u32 iInCrease;
    i32 iOldJitter;
    i32 iPeak;
    i32 iPacketLen;
    i32 iCurJitter;
    i32 iBlockTime;
    u32 ulIatMs;
    u16 usLastSn;
    u32 ulLastTs;
    i32 iBaseTarget;
    u32 aulHist[JB_HIST_BINS];
    u32 ulForget;
    i32 iLastPeakDelay;
    i32 iMaxPeakPeriod;
    u32 ulSiteId;
    JbList astLists[3];
    JbListNode astDelayPool[JB_DELAY_POOL];
    JbListNode astLayerPool[2][JB_LAYER_POOL];
} JbDelayEst;

/* The estimator shares one slice of the instance's block with JbAlgm, so this size enters both
   JVQ_JB_GetMemorySize and the layout in JVQ_JB_Create. It must not change between the two. */
u32 JVQ_JB_DelayEstimate_GetMemSize(void);
i32 JVQ_JB_DelayEstimate_Create(JbDelayEst **out, void *memory);
void JVQ_JB_DelayEstimate_Init(JbDelayEst *est);
i32 JVQ_JB_DelayEstimate_Update(JbDelayEst *est, i32 delay, u16 sn, u32 ts, i32 rate);
i32 JVQ_JB_DelayEstimate_GetJitter(const JbDelayEst *est, i32 *peakFound, i32 *unused, i32 *jitter,
                                   i32 *maxPeakDelay);
void JVQ_JB_DelayEstimate_SetPacketLen(JbDelayEst *est, i32 ms);
void JVQ_JB_DelayEstimate_SetIATCountMS(JbDelayEst *est, u32 ms);
void JVQ_JB_DelayEstimate_SetPeakInter(JbDelayEst *est, i32 ms);
void JVQ_JB_DelayEstimate_IncrementPeakCounter(JbDelayEst *est, i32 ms);
/* Two uses: each 10-ms take adds 10 with reset 0, and each stored packet passes 0 with reset 1.
   The time thus tells how long no packet has been stored. */
void JVQ_JB_DelayEstimate_IncrementBlockTime(JbDelayEst *est, i32 ms, u32 reset);
void JVQ_JB_DelayEstimate_GetBlockCount(const JbDelayEst *est, u32 *count);
void JVQ_JB_DelayEstimate_Destroy(void);

/* ---- jb_algm.cpp: delay estimation and the compress decision ---- */
#define JB_NO_NET_DELAY 4294967295.0
/* Marks lEstTotalDelay as having no estimate yet; JVQ_JB_GetRunParams then refuses to report. It
   is the negative of JB_I32_MAX, so negating it does not overflow. */
#define JB_EST_UNSET (-2147483647)
#define JB_I32_MAX 2147483647

typedef struct {
    double fAveNetDelay;
    double fAveJitter;
    i32 lEstTotalDelay;
    i32 lBlockBase;
    i32 lEstBeforeBlock;
    i32 lEstTotalDelayPeriod;
    u32 ulLastTs;
    u32 ulLastArrival;
    u32 ulFirstTs;
    i32 lLastNetDelay;
    i16 sSlowCoef;
    i16 sFastCoef;
    i16 sAveJitterCoef;
    i32 lMinBufDelay;
    u32 ulDecision;     /* 1 start-up, 0 normal */
    u16 usSteadyCount;
    u32 ulWinCount;
    i32 lWinMax;
    i32 lWinMin;
    i32 lCurrentJitter;
    u32 iJitterFastCount;
    u32 iJitterRapidCount;
    u32 ulBlockFlag;
    u32 ulSiteId;
    u32 ulCompressThreshold;
    u32 ulParamType;
    u32 uiCurrentBuffingDelay;
    /* JVQ_JB_AddPacket writes this and lPktNum just before JVQ_JB_Algm_Update, which has no
       parameter for either. */
    u16 usLastSn;
    i32 lPktNum;
    JbConf *pstConf;
    /* JVQ_JB_Init gives the play-out state the same pointer, so both work on one estimator. */
    JbDelayEst *pstEst;
} JbAlgm;

i32 JVQ_JB_Algm_Create(JbAlgm **out, void *memory);
void JVQ_JB_Algm_Init(JbAlgm *algm, JbConf *conf, u32 plcType);
void JVQ_JB_Algm_SetAveDelayCoef(JbAlgm *algm, u32 kind);
void JVQ_JB_Algm_SetAveJittCoef(JbAlgm *algm);
void JVQ_JB_Algm_IncAdjSteadyCount(JbAlgm *algm);
/* The outputs go straight to their users: the mode into the instance's usAJBMode, the three delays
   into the packet, where JBHandleGoodPacket reads the net delay when the packet is taken. */
i32 JVQ_JB_Algm_Update(JbAlgm *algm, u32 arrival, u32 ts, u16 queued, u32 mode, u8 outOfOrder, u16 *ajbMode,
                       u32 *netDelay, u32 *estTotal, u32 *curTotal);
void JVQ_JB_Algm_Destroy(JbAlgm *algm);
void JVQ_JB_Algorithm_SetParam(JbAlgm *algm, u32 type, const u32 params[3]);
void JVQ_JB_Algorithm_GetParam(const JbAlgm *algm, u32 *type, u32 *threshold);

/* ---- jb_pcmpro.cpp: play-out processing ---- */
#define JB_QUEUE_SAMPLES 17280u
#define JB_QUEUE_MOVE_ROOM 5760u
#define JB_OUT_BLOCK 2400u
#define JB_DEMAND_FLUSH 65535u
#define JB_PLC_STEP_CONCEAL 1u
#define JB_PLC_STEP_FLUSH 2u
#define JB_PLC_STEP_REGULAR 3u
#define JB_TSM_STEP_WHOLE 1u
#define JB_TSM_STEP_20MS 2u
#define JB_AJB_MODE_NONE 0u
#define JB_AJB_MODE_COMPRESS 2u
#define JB_COMPRESS_BUDGET 10u

typedef struct {
    i16 asBuf[JB_QUEUE_SAMPLES];
    u32 ulRead;
    u32 ulWrite;
    u16 usLen;
} JbQueue;

/* JVQ_JB_GetRunParams reports the fill of stDec, stPlc and stPlay, but not that of stAi. */
typedef struct {
    JbQueue stDec;
    JbQueue stAi;
    JbQueue stPlc;
    JbQueue stPlay;
} JbChnQueues;

/* Large: five channels of four queues take about 690 KB and asDecArea another 172800 bytes. It
   lives in the caller's block and does not belong on a task's stack. */
typedef struct {
    u8 ucPt;
    u8 ucFrameType;
    u16 ausLookFill[5];
    u16 ausBudget[5];
    u16 ausLookDone[5];
    u32 ulMode;
    u16 ausCompressPct[5];
    u32 aulCompressIn[5];
    u32 aulCompressRemoved[5];
    /* Divisor of the concealment and blocking rates. JVQ_JB_ComputeStatInfo sets it back to 1, not
       0, so that a period without samples does not divide by zero. */
    u32 ulPlcInSamples;
    u32 ulPlcMadeSamples;
    float fAveJBOutLossRate;
    u32 ulPlcChnCount[5];
    u32 ulTsmChnCount[5];
    u32 TSMDataSample[5];
    u16 ausVad[5];
    u16 usChnNum;
    u16 ausWsolaLen[5];
    JbChnQueues astQueues[5];
    i16 asOut[JB_OUT_BLOCK];
    i16 asDecArea[5 * JB_QUEUE_SAMPLES];
    u32 ulDecAreaDirty; /* samples of asDecArea written since it was last zero */
    JbConf *pstConf;
    /* Must be set before JVQ_JB_PcmPro_Init; JVQ_JB_Init copies it from the algorithm. */
    JbDelayEst *pstEst;
    JbDecodeFn pfDecode;
    void *pvAiHandle;
    u32 ulOpusBandwidth;
    /* JBHandleGoodPacket sets it to 1 when a packet is decoded while the AI switch is on, and does
       not clear it when the switch is off. */
    u32 ulAiActive;
    i32 lAiFailSaid; /* error of the AI steps' run of failures once logged; 0: none */
} JbPcmPro;

i32 JVQ_JB_PcmPro_Create(JbPcmPro **out, void *memory);
i32 JVQ_JB_PcmPro_Init(JbPcmPro *pcm, JbConf *conf, TplcState *tplc, u32 mode, u16 channels);
void JVQ_JB_PcmPro_RegDecode(JbPcmPro *pcm, JbDecodeFn decode);
i32 JVQ_JB_PcmPro_DecApply(JbPcmPro *pcm, void *decContext, const JbRtpPacket *packet, u16 sn, u32 plcType);
i32 JVQ_JB_PcmPro_PlcApply(JbPcmPro *pcm, TplcState *tplc, void *decContext, u32 step, u16 ajbMode, u32 plcType,
                           u16 channel);
i32 JVQ_JB_PcmPro_TsmApply(JbPcmPro *pcm, u16 ajbMode, u32 step, u16 channel);
i32 JVQ_JB_PcmPro_RdPlayOutBuf(JbPcmPro *pcm, i16 **out, u16 *length);
i32 JVQ_JB_PcmPro_RdDecOutBufDataLen(const JbPcmPro *pcm, u16 *length, u16 channel);
i32 JVQ_JB_PcmPro_RdPlcOutBufDataLen(const JbPcmPro *pcm, u16 *length, u16 channel);
i32 JVQ_JB_PcmPro_RdPlayOutBufDataLen(const JbPcmPro *pcm, u16 *length, u16 channel);
i32 JVQ_JB_PcmPro_RdPcmBufTotalDataLen(const JbPcmPro *pcm, u16 *length);
i32 JVQ_JB_PcmPro_GetFrameType(const JbPcmPro *pcm, u32 *frameType);
i32 JVQ_JB_PcmPro_ComputeAveJBLR(JbPcmPro *pcm, TplcState *tplc, float outLossRate);
void JVQ_JB_PcmPro_Destroy(JbPcmPro *pcm);
u32 JVQ_JB_Opus_Packet_Get_Bandwidth(const u8 *toc);
/* The fill of one channel's play-out queue (inside JVQ_JB_CheckBufStatus):
 * 0, a failure, or JB_FILL_UNSCALED when a compression failed but its audio
 * was queued unscaled (the other channels are still filled). */
#define JB_FILL_UNSCALED 1
i32 JbPcmProFillChannel(JbInstance *jb, u16 channel);

/* ---- jb_main.cpp: the instance ---- */
struct JbInstance {
    u32 ulMode;
    u32 ulPlcType;
    u16 usAJBMode;
    u16 usChnNum;
    /* 1 from JVQ_JB_Init until JVQ_JB_GetPcmData has counted the initial depth; while it is set,
       JVQ_JB_CheckBufStatus fills no channel. */
    u8 ucStartFlag;
    u16 usInitDepth;
    u16 usTickCount;
    /* Takes since the last packet handed to the decoder, 10 ms each; compared with
       ulReInitThreshold. */
    u32 ulNoDecodeTicks;
    u32 ulSsrc;
    u16 ausDecDemand[5];
    u16 ausTsmDemand[5];
    /* JVQ_JB_GetPcmData hands out this array itself. A caller that writes into it would hear that
       data in later silence, until the next JVQ_JB_Init wipes it. */
    i16 asSilence[JB_OUT_BLOCK];
    u32 ulInitFlag;
    float fJBOutLossRate;
    float fTooLateToLossRate;
    float fTotalLossRate;
    float fBlockRate;
    u32 ulCurBufDelay;
    u32 ulMaxBufDelay;
    u32 ulAveBufDelay;
    u32 ulBufDelayCount;
    u32 ulTooLateTotal;
    float fCumLossRate;
    float fMaxTooLateRate;
    /* The two sums and their count belong together: JVQ_JB_GetJBAdjustFig divides and clears them,
       and JVQ_JB_ResetStatistics leaves them alone. */
    u32 ulNetDelaySum;
    u32 ulTotalDelaySum;
    u32 ulDelaySumCount;
    /* Not cleared by JVQ_JB_Init, so a new initialisation does not restart the statistics period. */
    u32 ulStatCalls;
    u32 ulSiteId;
    void *pvLock;
    JbConf *pstConf;
    JbPm *pstPm;
    JbAlgm *pstAlgm;
    JbPcmPro *pstPcm;
    void *pvDecContext;
    TplcState *pstTplc;
    u32 ulReInitThreshold;
    u32 ulStoredCount;
    /* Too-late packets since the last one that was stored; one success sets it back to 0. */
    u32 ulStoreFailures;
};

/* In takes of 10 ms: the test is "greater than", so the 76th take without a decoded packet trips
   it, after 760 ms. */
#define JB_REINIT_THRESHOLD 75u
/* In calls of JVQ_JB_ComputeStatInfo. With one check per 10 ms a period lasts 1000 * 10 ms = 10 s. */
#define JB_STATS_PERIOD 1000u

/* Decodes a packet taken from the store (the buffering-delay figures,
 * the decode and the packet's release). */
i32 JBHandleGoodPacket(JbInstance *jb, JbRtpPacket *packet);

#endif /* JB_INTERNAL_H */
