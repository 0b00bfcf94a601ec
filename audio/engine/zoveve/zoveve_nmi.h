/* Network measurement of one stream, per block of 50 sequence numbers. */
#ifndef ZOVEVE_NMI_H
#define ZOVEVE_NMI_H

#include "jvq_zoveve.h"

/* Keeps the receive, delay and send measurements of one stream in a single struct, which each call
   takes as its first argument. Packets enter through the Recv and Send PutPacket calls, and loss
   tables, drop interval and total delay come back through the getters. GetNetInfo2 and
   GetMaxDropInterval take the struct as const, while GetNetInfo and GetTotalDelay take it writable
   and so may change its state. */
NUVI_EXTERN_C_BEGIN

#define ZOVEVE_NMI_BLOCK 50
#define ZOVEVE_NMI_LIST_MAX 69
#define ZOVEVE_NMI_LONG_BLOCKS 20
#define ZOVEVE_NMI_DELTAS 10

typedef struct {
    u16 usSn;
    u16 usPad;
    u32 auiReserved[5];  /* 24 bytes an entry */
} ZovEVENmiListEntry;

typedef struct {
    /* receive */
    u32 uiSsrc;
    u32 uiStarted;
    u16 usBlockSn;
    u16 usLastSn;
    u32 uiBlockTime;
    u32 uiBlockTimeSet;
    i32 iByteCnt;
    u32 uiSampleFreq;
    i32 iListCnt;
    /* The list is held inside the struct: 69 entries of 24 bytes add 1656 bytes to each stream. */
    ZovEVENmiListEntry astList[ZOVEVE_NMI_LIST_MAX];  /* descending */
    ZovEVELossTable stShort;
    ZovEVELossTable stLong;
    u32 uiShortReady;
    u32 uiLongReady;
    u32 uiLongReported;
    u32 uiLongBlocks;
    u32 uiLossRate;
    u32 uiSnCovered;
    u32 uiRemoteVersion;
    /* normal delay analysis */
    u32 uiPrevTs;
    u32 uiPrevArrival;
    u32 uiDelayStarted;
    i16 asDelta[ZOVEVE_NMI_DELTAS];
    i32 iDeltaIdx;
    /* version-29 delay analysis */
    u32 uiPrevTs29;
    /* This analysis has its own previous timestamp, arrival and start flag, so it can run without
       disturbing the normal one. */
    u32 uiPrevArrival29;
    u32 uiDelayStarted29;
    i16 asLate[ZOVEVE_NMI_DELTAS];
    i32 iLateIdx;
    i32 iMinExcess;
    u16 usTotalDelay;
    u16 usTotalDelayReady;
    u32 uiTotalDelayEnable;
    /* send */
    u32 uiSendStarted;
    u16 usSendBlockSn;
    u16 usPad;
    u32 uiSendBlockTime;
    i32 iSendByteCnt;
    ZovEVEGetTimeFn pfGetTime;
} ZovEVENmi;

u32 JVQ_ZovEVE_NMI_Init(ZovEVENmi *n, ZovEVEGetTimeFn getTime);
u32 JVQ_ZovEVE_NMI_Recv_PutPacket(ZovEVENmi *n, const u8 *packet, i32 len, u32 arrival, ZovEVEDecStatus *dec);
/* Unlike in Recv_PutPacket, packet and len are both writable, so the call can alter the outgoing
   packet and its length. */
u32 JVQ_ZovEVE_NMI_Send_PutPacket(ZovEVENmi *n, u16 sn, u8 *packet, i32 *len, u32 *bytesPerSec, u16 *endSn,
                                  u32 redundancyOn);
u32 JVQ_ZovEVE_NMI_GetNetInfo(ZovEVENmi *n, ZovEVELossTable *table, u16 *endSn, i32 *type);
u32 JVQ_ZovEVE_NMI_GetNetInfo2(const ZovEVENmi *n, ZovEVELossTable *table, i32 *type);
u32 JVQ_ZovEVE_NMI_GetMaxDropInterval(const ZovEVENmi *n, u32 *interval);
u32 JVQ_ZovEVE_NMI_SetCodecInfo(ZovEVENmi *n, u32 sampleFreq);
u32 JVQ_ZovEVE_NMI_SetFrequency(ZovEVENmi *n, u32 sampleFreq);
u32 JVQ_ZovEVE_NMI_SetRemoteZovEVE(ZovEVENmi *n, u32 version);
u32 JVQ_ZovEVE_NMI_SetTotalDelay(ZovEVENmi *n, u32 ms);
u32 JVQ_ZovEVE_NMI_GetTotalDelay(ZovEVENmi *n, u32 *ms);
u32 JVQ_ZovEVE_NMI_SetTotalDelayEnable(ZovEVENmi *n, i32 v);

NUVI_EXTERN_C_END

#endif
