/* Network control of a send-role instance: Opus rate, packet duration and
 * RED depth from the peer's reports, and the quality modes of newer peers. */
#ifndef ZOVEVE_NETCTRL_H
#define ZOVEVE_NETCTRL_H

#include "jvq_zoveve.h"

/* Holds the state and entry points for adapting one sending channel to its network. Init comes
   first; after that, reports, send measurements, stalls and send errors each enter through their
   own call and meet in the shared ZovEVENetCtrl. The structure has no lock, so calls on one
   instance must not overlap. */
NUVI_EXTERN_C_BEGIN

#define ZOVEVE_NC_RATES 10
#define ZOVEVE_NC_SEND_RING 10

extern const u32 OPUS16KBitRate[ZOVEVE_NC_RATES];
extern const u32 OPUS24KBitRate[ZOVEVE_NC_RATES];
extern const u32 OPUS48KBitRate[ZOVEVE_NC_RATES];
extern const u8 NetCtrl_Table[25];

/* One measured send block. usEndSn is the key by which a later report finds it, and 0 in
   uiBytesPerSec marks an empty slot. */
typedef struct {
    u32 uiBytesPerSec;
    u16 usEndSn;
    u16 usPad;
} ZovEVESendInfo;

/* What a quality mode asks of the codec control. */
typedef struct {
    u8 ucDown;
    u8 ucStep;         /* 255 with down: the lowest rate */
    u8 ucLossPercent;
    u32 uiQuality;
    u8 ucFloor;
    i32 iMinDuration;  /* samples; 0 = 20 ms */
} ZovEVECodecRequest;

typedef struct {
    /* callbacks */
    ZovEVEGetCodecFn pfGetCodec;
    ZovEVESetCodecFn pfSetCodec;
    u32 uiChannel;
    /* parameters */
    i32 aiParams[JVQ_ZOVEVE_PARAM_WORDS];
    /* Index into the rate table of the current sampling rate, 0 to 9, as is iMinRateIdx. */
    i32 iMaxRateIdx;
    i32 iMinRateIdx;
    /* report history */
    ZovEVELossTable stTable;
    i32 aiLoss5[5];
    i32 iLoss5Idx;
    i32 iAvgLoss;
    i32 aiLoss20[20];
    i32 iLoss20Idx;
    i64 llLossSum;
    u32 uiReports;
    /* Slot i counts lost bursts of i + 1 packets, slot 9 those of 10 or more. */
    u32 auiBurstCnt[10];
    u32 uiBurstTotal;
    i32 iLastLoss;
    /* send history */
    ZovEVESendInfo astSend[ZOVEVE_NC_SEND_RING];
    /* The slot written last, not the next free one. */
    i32 iSendIdx;
    /* redundancy */
    i32 iRedDepth;
    i32 iRedOffset;
    i32 iNeedRedDepth;
    i32 iNeedSmooth;    /* hundredths */
    i32 iLongTerm;
    i32 iLongPackets;
    /* bandwidth control */
    u16 usLastAppEndSn;
    /* End number of the block whose report is awaited; reports shortly before it are skipped. */
    u16 usNextAppEndSn;
    u32 uiNextKnown;
    /* 0 means that there is no baseline yet. */
    i64 llAccBw;
    i64 llAccLoss;
    i32 iAccReports;
    i32 iLastOut;
    /* Kept between 0 and 6 by the bandwidth control. */
    i32 iCtrlCnt;
    /* Sum of the k values since SetCodecAndRed last went past its gate. */
    i32 iIncCnt;
    i32 iHopeBw;        /* bytes per second */
    /* blocking */
    i32 iBlockFlag;
    i32 iBlockCnt;
    u32 uiBlockTime;
    i32 iIncSuppress;
    /* error mode */
    i32 iErrMode;
    i32 iGoodSends;
    /* peer */
    u32 uiRemoteVersion;
    /* quality modes */
    i32 iLastQuality;
    i32 iNetStatus;
    i32 iTestFlag;
    i32 iLowestAvg;
    i32 iLossMark;
    i32 iDelayFlag;
    i32 iDelayStepCnt;
    i32 iNetDelay;
    i32 iSmoothDelay;
    i32 iCodecStatus;
    i32 iQualityFreq;   /* read by the modes, never set */
} ZovEVENetCtrl;

u32 JVQ_ZovEVE_NetCtrl_Init(ZovEVENetCtrl *c, u32 channel, ZovEVEGetCodecFn getCodec, ZovEVESetCodecFn setCodec);
/* params is also an output: some values out of range are replaced in place. */
u32 JVQ_ZovEVE_NetCtrl_SetParams(ZovEVENetCtrl *c, i32 *params);
u32 JVQ_ZovEVE_NetCtrl_GetParams(const ZovEVENetCtrl *c, i32 *params);
u32 JVQ_ZovEVE_NetCtrl_GetCodecInfo(ZovEVENetCtrl *c, ZovEVECodecInfo *info);
u32 JVQ_ZovEVE_NetCtrl_GetRedInfo(const ZovEVENetCtrl *c, i32 *depth, i32 *offset);
u32 JVQ_ZovEVE_NetCtrl_SetSendInfo(ZovEVENetCtrl *c, u32 bytesPerSec, u16 endSn);
u32 JVQ_ZovEVE_NetCtrl_SetRemoteZovEVE(ZovEVENetCtrl *c, u32 version);
u32 JVQ_ZovEVE_NetCtrl_PutNetModelInfo(ZovEVENetCtrl *c, const ZovEVELossTable *table, i32 lossRate);
u32 JVQ_ZovEVE_NetCtrl_Apply(ZovEVENetCtrl *c, u32 peerVersion, u16 endSn, u16 lastSentSn);
/* Uses the end number that Apply has just stored in usNextAppEndSn, so it is not meant to be
   called on its own. */
u32 JVQ_NetAT_NetCtrl_BandWidthCtrl(ZovEVENetCtrl *c, u16 lastSentSn, i32 *step);
u32 JVQ_ZovEVE_ZovEVE_NetCtrl_SetCodecAndRed(ZovEVENetCtrl *c, i32 ctrl);
u32 JVQ_ZOVEVE_Redundancy_Control(ZovEVENetCtrl *c);
u32 JVQ_ZovEVE_NetCtrl_CalcRedNeed(const ZovEVELossTable *table, i32 *need);
u32 JVQ_ZovEVE_NetCtrl_CalcLongRedNeed(ZovEVENetCtrl *c, i32 *depth);
u32 JVQ_ZovEVE_NetCtrl_BlockProc(ZovEVENetCtrl *c, i32 blockMs, u32 now);
void JVQ_ZovEVECrl_SendErrProcess(ZovEVENetCtrl *c, i32 error);

/* Quality modes. */
i32 JVQ_ZovEVE_NetCtrl_GetNetQulity(i32 avgLoss);
i32 JVQ_ZOVEVE_3GRedundancy_Control(i32 quality);
u32 JVQ_ZovEVE_NetCtrl_HIGHMode(ZovEVENetCtrl *c);
u32 JVQ_ZovEVE_NetCtrl_MIDMode(ZovEVENetCtrl *c);
u32 JVQ_ZovEVE_NetCtrl_MIDMode2(ZovEVENetCtrl *c);
u32 JVQ_ZovEVE_NetCtrl_LOWMode(ZovEVENetCtrl *c);
u32 JVQ_ZOVEVE_CODEC_Control(ZovEVENetCtrl *c, i32 mode, const ZovEVECodecRequest *req);
u32 JVQ_ZovEVECrl_SetNetDelay(ZovEVENetCtrl *c, i32 delayMs, u32 peerVersion);
u32 JVQ_ZovEVECrl_TimeDelay_Process(ZovEVENetCtrl *c);

NUVI_EXTERN_C_END

#endif
