/*
 * FEC parameters of the send channels of stream processing: the fixed
 * tables (TND, STND, static and dynamic Reed-Solomon, Sec6, FU-A cut
 * lengths), the lookups over them, the setters that apply a selection to
 * a channel's EC encoder or Sec6 sender, the rate report, and the dynamic
 * redundancy offset that the one-second timer moves.
 *
 * Locks: the EC encoder control calls of STND, RS and dynamic mode and
 * every Sec6 sender call hold g_stVidSecSem; lookups hold nothing.
 */
#ifndef JVQV_SECCTRL_FUN_H
#define JVQV_SECCTRL_FUN_H

#include "jvqv_stmproc.h"
#include "os_sem.h"
#include "vid_ec.h"

NUVI_EXTERN_C_BEGIN

/* ---- codes ---- */
#define JVQV_SEC_CAP_TND 1u
#define JVQV_SEC_CAP_STND 2u
#define JVQV_SEC_CAP_RS 3u
#define JVQV_SEC_CAP_SEC6 5u
#define JVQV_SEC_PROTO_H263 1u
#define JVQV_SEC_PROTO_H264 2u
#define JVQV_SEC_PROTO_H265 3u
#define JVQV_SEC_H264_BASELINE 66u
#define JVQV_SEC_H264_HIGH 100u
#define JVQV_SEC_STM_ZIR_AUX 2u
#define JVQV_SEC_BAND_LIMIT 1u
#define JVQV_SEC_BAND_NONE 2u
#define JVQV_SEC_DEBUG_LEVEL 2u
#define JVQV_SEC_DYN_RS_MARKER 2u
#define JVQV_SEC_MIN_SLICE 200u
#define JVQV_SEC_BP_MULTI_SLICE_MTU 1400u

/* Command masks of the EC encoder control calls. */
#define JVQV_SEC_MASK_TND 0x78u
#define JVQV_SEC_MASK_STND 0x1EB0u
#define JVQV_SEC_MASK_RS 0xC7B8u
#define JVQV_SEC_MASK_RS_REF 0x104B8u
#define JVQV_SEC_MASK_DYN_RS 0x2C7B8u
#define JVQV_SEC_MASK_DYN_RS_REF 0x304B8u

/* ---- tables ---- */
/* One row of every RS and Sec6 table. Static tables: key A < bit rate <= key B.
 * Dynamic tables: average frame bytes < key A and key B <= current frame bytes. */
typedef struct {
    u32 udwId;
    u32 udwKeyA;
    u32 udwKeyB;
    u32 RednRate;
    u32 LpfDataNum, LpfChkNum, LpfCutLen;
    u32 MpfDataNum, MpfChkNum, MpfCutLen;
    u32 SpfDataNum, SpfChkNum, SpfCutLen;
    u32 NpfDataNum, NpfChkNum, NpfCutLen;
    u32 RefStrategy;
    u32 udwMultiFrmMs;
    u32 udwMinMultiFrm;
} JvqvSecRsParamRow;
NUVI_STATIC_ASSERT(sizeof(JvqvSecRsParamRow) == 19 * 4, "an RS row is 19 words");

/* Result of the RS and Sec6 selection (pSecChnMngHandle). */
typedef struct {
    u32 udwBitRate;
    u32 udwLostLevel; /* may be lowered by the selection */
    u32 udwRsv;
    u32 udwChnNo;
    u32 udwAdjBitRate;
    u32 MultiFrm;
    u32 LpfDataNum, LpfChkNum, LpfCutLen;
    u32 MpfDataNum, MpfChkNum, MpfCutLen;
    u32 SpfDataNum, SpfChkNum, SpfCutLen;
    u32 NpfDataNum, NpfChkNum, NpfCutLen;
    u32 RefStrategy;
    u32 udwRednRate;
} JvqvSecChnMngInfo;
NUVI_STATIC_ASSERT(sizeof(JvqvSecChnMngInfo) == 20 * 4, "the selection record is 20 words");

/* Key of the dynamic selection. */
typedef struct {
    u32 udwAveBytes;
    u32 curBytes;
    i32 sdwRednOffset; /* -10..10 */
    u32 udwSecCap;
    u32 bIsIFrame;
} JvqvSecDynKey;
NUVI_STATIC_ASSERT(sizeof(JvqvSecDynKey) == 5 * 4, "the dynamic key is 5 words");

typedef struct {
    u32 udwPktNum;
    u32 udwPktLen;
    u32 AvaRage;
    u32 TndMatNo1;
    u32 TndMatNo2;
} JvqvSecTndRow;

typedef struct {
    i32 sdwId;
    i32 sdwRsv;
    i32 sdwFrom;  /* inclusive */
    i32 sdwBelow; /* exclusive */
    i32 eStndMatIdx;
    i32 udwMatSaturation;
    i32 udwSliceLen;
    i32 sdwLen2;
    i32 sdwRednPerMille;
    i32 sdwMultiFrmMs;
} JvqvSecStndRow;
NUVI_STATIC_ASSERT(sizeof(JvqvSecStndRow) == 10 * 4, "an STND row is 10 words");

typedef struct {
    i32 sdwId;
    i32 sdwLower; /* exclusive */
    i32 sdwUpper; /* inclusive */
    i32 sdwCutLen;
} JvqvSecFuACutRow;

#define JVQV_SEC_STATIC_RS_ROWS 16u
#define JVQV_SEC_TND_ROWS 26u
#define JVQV_SEC_STND_ROWS 17u
#define JVQV_SEC_FUA_ROWS 16u

NUVI_API extern const JvqvSecRsParamRow m_H264RsSuperLstRateTab[JVQV_SEC_STATIC_RS_ROWS];
NUVI_API extern const JvqvSecRsParamRow m_H264RsHihLstRateTab[JVQV_SEC_STATIC_RS_ROWS];
NUVI_API extern const JvqvSecRsParamRow m_H264RsHihLstRateTab_Stg[JVQV_SEC_STATIC_RS_ROWS];
NUVI_API extern const JvqvSecRsParamRow m_H264HpRsRedn30Tab[JVQV_SEC_STATIC_RS_ROWS];
NUVI_API extern const JvqvSecRsParamRow m_H264HpRsRedn30Tab_Stg[JVQV_SEC_STATIC_RS_ROWS];
NUVI_API extern const JvqvSecRsParamRow m_H264HpRsRedn10Tab[JVQV_SEC_STATIC_RS_ROWS];
NUVI_API extern const JvqvSecRsParamRow m_H264HpRsRedn10Tab_Stg[JVQV_SEC_STATIC_RS_ROWS];
NUVI_API extern const JvqvSecRsParamRow g_h264Sec6R70Dynamic[22];
NUVI_API extern const JvqvSecRsParamRow g_h264Sec6R60Dynamic[22];
NUVI_API extern const JvqvSecRsParamRow g_h264Sec6R50Dynamic[22];
NUVI_API extern const JvqvSecRsParamRow g_h264Sec6R30Dynamic[22];
NUVI_API extern const JvqvSecRsParamRow g_h264Sec6R20Dynamic[29];
NUVI_API extern const JvqvSecRsParamRow g_h264HpRsRedn50TabDynamic[22];
NUVI_API extern const JvqvSecRsParamRow g_h264HpRsRedn35TabDynamic[22];
NUVI_API extern const JvqvSecRsParamRow g_h264HpRsRedn20TabDynamic[23];
NUVI_API extern const JvqvSecTndRow g_h263TndMatTab[JVQV_SEC_TND_ROWS];
NUVI_API extern const JvqvSecTndRow g_h264TndMatTab[JVQV_SEC_TND_ROWS];
NUVI_API extern const JvqvSecStndRow g_vidMatQueueStnd[JVQV_SEC_STND_ROWS];
NUVI_API extern const JvqvSecFuACutRow g_JvqvSecFuACutLenTab[JVQV_SEC_FUA_ROWS];

/* ---- selection (0 success, 1 failure unless said) ---- */
/* Packet length in bytes for TND. */
NUVI_API u32 JVQVSecH263GetPktLen(u32 bitRate, u32 frameRate);
NUVI_API u32 JVQVSecH264GetPktLen(u32 bitRate, u32 frameRate);
/* Packets per frame for TND; 3 when the frame rate or the length is 0. */
NUVI_API u32 JVQVSecGetTndPktNum(u32 bitRate, u32 pktLen, u32 frameRate);
NUVI_API u32 JVQVSecH263GetTNDPar(u32 pktNum, u32 *tndMatNo1, u32 *tndMatNo2, u32 *avaRate);
NUVI_API u32 JVQVSecH264GetTNDPar(u32 pktNum, u32 *tndMatNo1, u32 *tndMatNo2, u32 *avaRate);
/* The first STND row with from <= bitRate < below, null for none. */
NUVI_API const JvqvSecStndRow *JVQVSecGetStndRow(u32 bitRate);
/* info's udwBitRate and udwLostLevel filled by the caller. */
NUVI_API u32 JVQVSecH264GetRsEncPar(JvqvSecChnMngInfo *info, u32 frameRate, u32 strategy);
NUVI_API u32 JVQVSecGetDynamicEncPar(JvqvSecChnMngInfo *info, const JvqvSecDynKey *key);
NUVI_API const JvqvSecRsParamRow *JVQVSecGet3DynamicEncPar(JvqvSecChnMngInfo *info, u32 bitRate, u32 *rowCount);
NUVI_API const JvqvSecRsParamRow *JVQVSecGet6DynamicEncPar(JvqvSecChnMngInfo *info, u32 bitRate, u32 *rowCount);
NUVI_API u32 JVQVSecSetSecChnMngInfo(JvqvSecChnMngInfo *info, const JvqvSecDynKey *key,
                                     const JvqvSecRsParamRow *table, u32 rowIndex);
NUVI_API u32 JVQVSecSetSec6HighLossNpf(JvqvSecChnMngInfo *info);
/* The FU-A cut length in bytes. */
NUVI_API u32 JVQVSecGetFuACutLen(u32 chnNo, u32 bitRate, u32 curBytes);
/* The RTP payload limit in bytes; the first argument is not read. */
NUVI_API u32 JVQV_GetValidMTU(u32 ignored, const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQV_IsH264BPMultiSliceModle(const JVQV_STMPROC_SEND_CHN_S *chn);

/* ---- encoder parameters and rate report ---- */
NUVI_API u32 JVQVSecInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params, u32 ecMode, u32 protocol);
NUVI_API u32 JVQVSecH263TndInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params);
NUVI_API u32 JVQVSecH264TndInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params);
NUVI_API u32 JVQVSecH264STndInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params);
NUVI_API u32 JVQVSecH264RsInitParam(JVQV_STMPROC_SEND_CHN_S *chn, tagEcEncInitParams *params);
NUVI_API u32 JVQVSecH263SetTndPar(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVSecH264SetTndPar(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVSecH264SetSTndPar(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVSecH264SetRsEncPar(JVQV_STMPROC_SEND_CHN_S *chn);
/* Per frame (apply 1) or per redundancy cycle (apply 0). */
NUVI_API u32 JVQVSecSetDynamicEncPar(JVQV_STMPROC_SEND_CHN_S *chn, u32 curBytes, u32 apply, u32 isIFrame);
NUVI_API u32 JVQVSecSet3DynamicEncPar(JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecChnMngInfo *info);
NUVI_API u32 JVQVSecSet6DynamicEncPar(JVQV_STMPROC_SEND_CHN_S *chn, const JvqvSecChnMngInfo *info);
NUVI_API u32 JVQVSecReportBitandFrmRate(JVQV_STMPROC_SEND_CHN_S *chn, u32 reportZirAux, u32 adjustFrameRate);

/* ---- dynamic redundancy ---- */
NUVI_API u32 JVQVStmProcIsSec3DynamicRs(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmProcIsSecDynamicRs(JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API float JVQVStmProcGetAllowBandRateByCallBitRate(u32 flowCtrlMode, u32 callBitRate);
NUVI_API u32 JVQVStmProcGetRsDynRednRateUpdateCycle(u32 baseBitRate);
NUVI_API i32 JVQVStmProcCalcRsDynRednRate(i32 offset, float allow, float last);
/* One step of the channel's cycle; always 0 (the timer reads no result). */
NUVI_API u32 JVQVStmProcUpdateDynamicRednRate(JVQV_STMPROC_SEND_CHN_S *chn);
/* Bits sent with FEC in the cycle: added by the send task, read and reset by the timer. */
NUVI_API void JVQVSecCycleHisAdd(JVQV_STMPROC_SEND_CHN_S *chn, i64 bits);
NUVI_API i64 JVQVSecCycleHisGet(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API void JVQVSecCycleHisSet(JVQV_STMPROC_SEND_CHN_S *chn, i64 bits);

NUVI_EXTERN_C_END

/* The FEC semaphore, created by stream processing at start. */
extern OsSem g_stVidSecSem;

#endif /* JVQV_SECCTRL_FUN_H */
