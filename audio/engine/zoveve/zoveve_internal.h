/* The instance and the calls between its parts. */
#ifndef ZOVEVE_INTERNAL_H
#define ZOVEVE_INTERNAL_H

#include "jvq_fec3.h"
#include "jvq_red.h"
#include "jvq_zoveve.h"
#include "zoveve_netctrl.h"
#include "zoveve_nmi.h"

/* Keeps everything one ZovEVE instance needs in a single block, followed by the calls its parts
   use on one another. Packets and reports flow through stNmi, which measures the stream, stNc,
   which turns settings and reports into a redundancy depth, and stRed, which packs and parses the
   redundant audio. Both directions share the block. The init functions place it in memory given by
   the caller and set ucInit last, and the entry points test that flag before they touch the parts. */
struct ZovEVEInstance {
    ZovEVENmi stNmi;
    ZovEVENetCtrl stNc;
    JvqRedState stRed;
    /* Starts as the own version or 0, depending on the role, and is replaced by the subtype of
       each accepted APP report. */
    u8 ucVersion;
    u8 ucInit;
    u8 ucFec3Send;
    u8 ucFec3Recv;
    /* Either 0 or 1 after the range test in JVQ_ZovEVE_SetParams; 1 hands the redundancy depth
       over to stNc. */
    u32 uiAutoMode;
    u32 uiFeedbackOn;
    u32 uiPktDelay;
    u32 uiSentSsrc;
    u16 usLastSentSn;
    u32 uiPackedCnt;
    u32 uiRtcpCnt;
    u32 uiRtcpRejected;
    u32 uiLastShortLoss;
    u32 uiDelayTime;
    u32 uiDelayValue;
    u32 uiTotalDelayEnable;
    u32 uiLastRecvPt;
    ZovEVEGetTimeFn pfGetTime;
    ZovEVEEncStatus stEnc;
    ZovEVEDecStatus stDec;
    Fec3Encoder *pstFec3Enc;
    Fec3Decoder *pstFec3Dec;
    /* Incoming reports are copied here before parsing, so the caller's buffer is left unmodified. */
    ZovEVEPktBuf stRtcpIn;
    ZovEVEPktBuf stAppOut;
    u8 aucAppData[JVQ_ZOVEVE_MAX_PKT];
    u8 aucWork[JVQ_ZOVEVE_MAX_PKT];
};

NUVI_EXTERN_C_BEGIN

/* Parses packet->pucData of packet->ulLength bytes. */
u32 JVQ_ZovEVE_ParseRtpForRED(JvqRtpPacket *packet);
u32 JVQ_ZovEVE_GetRTCPofAPPForSend(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 ssrc, u32 *subtype26);
u32 JVQ_ZovEVE_Recv_ParseRTP(ZovEVEInstance *z, JvqRtpPacket *packet, u32 *consumed);
u32 JVQ_ZovEVE_Recv_FEC3_PutRTCP(ZovEVEInstance *z, const ZovEVEPktBuf *report, u32 *consumed);
u32 checkCPUendian(void);

/* Redundant audio (zoveve_red_link.cpp). */
u32 ZovEVERedInit(ZovEVEInstance *z, u32 pack, u32 parse);
void ZovEVERedSetParams(ZovEVEInstance *z, u32 depth, u32 offset);
void ZovEVERedGetParams(ZovEVEInstance *z, u32 *max, u32 *depth, u32 *offset);
void ZovEVERedSetMax(ZovEVEInstance *z, u32 max);
void ZovEVERedSetMode(ZovEVEInstance *z, u32 mode);
void ZovEVERedSetPt(ZovEVEInstance *z, u8 pt);
u8 ZovEVERedGetPt(ZovEVEInstance *z);
u32 ZovEVERedPack(ZovEVEInstance *z, JvqRtpPacket *packet, i32 *len);
u32 ZovEVERedParse(ZovEVEInstance *z, const JvqRtpPacket *packet, u32 *blocks);
void ZovEVERedPutPkt(ZovEVEInstance *z, const u8 *packet, i32 len, u32 redIndex);
u32 ZovEVERedGetPkt(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 *got);
void ZovEVERedSetPktDelay(ZovEVEInstance *z, u32 ms);
void ZovEVERedSetRedNum(ZovEVEInstance *z, u32 number);
void ZovEVERedSetFec3Loss(ZovEVEInstance *z, u32 rate);
void ZovEVERedBufInfo(ZovEVEInstance *z, u32 *validRed, u32 *count, u32 *pktDelay, u32 *fec3Loss);
u32 ZovEVERedInitDAPool(ZovEVEInstance *z);

/* FEC3 (zoveve_fec3.cpp). */
void ZovEVEFec3SetArrival(ZovEVEInstance *z, u32 arrival);
u32 ZovEVEFec3Decode(ZovEVEInstance *z, const u8 *packet, i32 len);
void ZovEVEFec3GetRtcp(ZovEVEInstance *z, u8 *stats, i32 *len);
u32 ZovEVEFec3LossRate(ZovEVEInstance *z);

NUVI_EXTERN_C_END

#endif
