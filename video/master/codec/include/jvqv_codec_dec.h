/*
 * The decoder side of the codec control: the 28 decoder records with their
 * semaphores and look-ups, the control operations on VCODEC (create, update,
 * delete, freeze, need report, output mode, FEC capability) with the freeze
 * rule and the engine-wide freeze policy, the callbacks the decoder plug-in
 * calls (pictures, finish, errors, format, re-create done), the reports they
 * send, the message wrappers of the decoder messages and the decoders'
 * frame-rate and health monitoring on the 100 ms timer.
 *
 * Lock order: a record's semaphore (m_stJvqvCodecDecSem) before
 * g_repeatDecSem. The callbacks run on the plug-in's threads without a lock;
 * the words they share with VCODEC and VDECSTM (counters, bIsActive,
 * bIsDeleting, the discard mode) are read and written through relaxed atomic
 * accesses (jvqv_codec_dec_internal.h); a count that lands between a read and
 * its clear is lost for that period.
 */
#ifndef JVQV_CODEC_DEC_H
#define JVQV_CODEC_DEC_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_codec_format.h"
#include "jvqv_codec_parser.h"
#include "jvqv_stmproc.h"
#include "nuvi_video_codec_plugin.h"

#define JVQV_CODEC_DEC_NUM 28u          /* decoder records 0..27; 28 is "none" */
#define JVQV_CODEC_WP_DEC_FIRST 28u     /* wallpaper decoders 28 and 29 */
#define JVQV_CODEC_WP_DEC_LAST 29u
#define JVQV_CODEC_DEC_NO_NONE 0xFFFFFFFFu
#define JVQV_CODEC_EC_ERR_RING 5u
#define JVQV_CODEC_DEC_PROTO_H263 1u
#define JVQV_CODEC_DEC_PROTO_H264 2u
#define JVQV_CODEC_DEC_PROTO_MAX 6u
#define JVQV_CODEC_DEC_RATE_SAMPLES 10u
#define JVQV_CODEC_DEC_ERR_TYPES 11u
#define JVQV_CODEC_DEC_FORMAT_REPORT_LEN 88u
#define JVQV_CODEC_DEC_STATE_REPORT_LEN 320u
#define JVQV_CODEC_DEC_IFRAME_REQ_MS 500u
#define JVQV_CODEC_DEC_IFRAME_NOTICE_MS 3000u
#define JVQV_CODEC_DEC_FR_UNKNOWN 0xFFFFFFFFu
#define JVQV_CODEC_DEC_FREEZE_POLICY_KEY "VIDEO.DEC.FREEZPOLICY"
/* Engine freeze policies. */
#define JVQV_DEC_POLICY_AUTO 0u
#define JVQV_DEC_POLICY_FREEZE 1u
#define JVQV_DEC_POLICY_DISPLAY 2u

/* Message ids of the decoder side that the engine list does not name. */
#define NUVI_VIDEO_MSG_DEC_START 0x002eu
#define VID_SUB_ANNOTATION_IFRAME_READY VIDEO_ANNOTATION_READY

NUVI_EXTERN_C_BEGIN

/* The words of the decoder parameter record (JVQV_DEC_ACK_PARAMS_S, jvqv_base.h)
 * that the codec control reads or writes; word 0 is the decoder number. */
NUVI_STATIC_ASSERT(sizeof(JVQV_DEC_ACK_PARAMS_S) == JVQV_CODEC_DEC_FORMAT_REPORT_LEN, "the format report is the record");
#define JVQV_DEC_ACK_SEC_CAP 3u
#define JVQV_DEC_ACK_FORMAT 6u
#define JVQV_DEC_ACK_WIDTH 7u
#define JVQV_DEC_ACK_HEIGHT 8u
#define JVQV_DEC_ACK_ZERO 9u
#define JVQV_DEC_ACK_FRAME_RATE 10u
#define JVQV_DEC_ACK_QWORD 12u
#define JVQV_DEC_ACK_OUTPUT_MODE 16u
#define JVQV_DEC_ACK_CPU_ID 18u
#define JVQV_DEC_ACK_COLOR_DEPTH 19u
#define JVQV_DEC_ACK_COLOR_GAMUT 20u
#define JVQV_DEC_ACK_DYNAMIC_RANGE 21u

/* The configuration words that the stream-processing record leaves unnamed. */
#define JVQV_DEC_CFG_STM_NO(cfg) ((cfg).udwRsv0)
#define JVQV_DEC_CFG_CODEC_TYPE(cfg) ((cfg).udwRsv1)
#define JVQV_DEC_CFG_ANNOTATION(cfg) ((cfg).udwRsv9)
#define JVQV_DEC_CFG_IFRAME_REQ_INTERVAL(cfg) ((cfg).udwRsv10)
#define JVQV_DEC_CFG_FLAG(cfg) ((cfg).udwRsv11)
#define JVQV_DEC_CFG_QWORD_OFFSET 208u
NUVI_STATIC_ASSERT(JVQV_DEC_CFG_QWORD_OFFSET + sizeof(u64) == sizeof(tagJVQV_STMPROC_DEC_CONFIG_S),
                   "the u64 ends the configuration");

/* The decoder error counters of plug-in error types 1..11. */
typedef struct {
    u32 DecSPSErrCnt;
    u32 DecPPSErrCnt;
    u32 DecSliceHdrErrCnt;
    u32 DecMissRefFrCnt;
    u32 DecVPSErrCnt;
    u32 DecFatalErrCnt;
    u32 DecMBSyntaxErrCnt;
    u32 DecMissSliceErrCnt;
    u32 DecPrevLostErrCnt;
    u32 DecRequestIFrame;
    u32 DecOtherErrCnt;
} JVQV_CODEC_DEC_ERR_CNT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_CODEC_DEC_ERR_CNT_S) == JVQV_CODEC_DEC_ERR_TYPES * 4, "eleven counters");

/* A decoder's statistics and the packet path's sequence state. */
typedef struct {
    u32 ulTimerTick;
    u32 ulFinishInPeriod;
    u32 ulDecErrNum;   /* DecERR */
    u32 ulDecOkNum;    /* DecOK */
    u32 ulPocType;     /* last H.264 SPS */
    u32 ulDecINum;     /* DecI */
    u32 ulNormalINum;  /* NormalI */
    u32 ulOkINum;      /* OkI */
    u32 ulErrINum;     /* ErrI */
    u32 ulDiscardNum;  /* Discard */
    u32 ulMaxPocLsb;
    u32 ulPeriodStart; /* ms */
    u32 ulProfileIdc;
    u32 ulDecFreq;     /* ms of the last decode call */
    u32 ulPreFrameNum; /* 0xFFFFFFFF: waiting for an I frame */
    u32 ulPreFrmNo;
    u32 ulLostPkNum;   /* LostPK */
    u32 ulVPOutNum;    /* pictures handed to the OS adaptation */
    u32 ulOutInPeriod;
    u32 ulVPFR;
    u32 ulWidth;       /* reported W, H */
    u32 ulHeight;
    u32 ulDecFR;
    u32 ulStmFr;
    u32 ulPrePocMsb;
    u32 bIFrameReq;
    u32 ulLastIFrameReqTime;
    JVQV_S_SYSTIME stLastUpdateIFTime;
    u32 ulTimeStapDiff;
    u32 ulFRByTSDiff;
    u32 ulDecTSChangeNum;
    u32 bFRByTSDiffFlag;
    u32 bWaitParamSet;
    u32 ulWaitParamSetCnt;
    u32 ulWaitParamSetStart;
    u32 ulPrePocLsb;
    u32 ulIDRcompleteFlag;
    u32 ulBufferSizeErrCnt;
    u32 ulReseverFailCnt;
    u32 ulLastReportIFrameTime;
    u32 ulReportIFrameCnt;
    JVQV_CODEC_DEC_ERR_CNT_S stErrCnt;
    u32 bErrFlag4000000C;
    NuviVideoCodecIfrmInfo stIfrmInfo; /* of the last complete key frame */
    u64 ullRecvBytes;
    u64 ullIFrameBytes;
    i32 aslRateSample[JVQV_CODEC_DEC_RATE_SAMPLES];
    u32 ulPeriodCnt;
    u32 ulMeasuredFr;   /* JVQV_CODEC_DEC_FR_UNKNOWN above 60 */
    u32 ulRealFr;
    u32 ulDevPending;
    u32 ulInstableCnt;
    u32 ulDevRun;
    i32 slDevAccum;
    i32 slLastDev;
    u32 ulNoDecCnt;
    u32 ulLastDecOk;
    u32 ulNoDecTicks;
    u32 ulPreDecErrNum;
    u32 ulDecErrInOneMin;
    u32 bNeedReport;
    u32 ulBitsInPeriod;
    u32 ulBitRate;
    u32 colorDepth;
    u32 colorGamut;
    u32 dynamicRange;
    u32 profile;
} JVQV_CODEC_DEC_STAT_S;

/* One decoder record. */
typedef struct {
    u32 bIsActive;
    u32 bIsDeleting;
    u32 udwCreateTime;
    u32 bStartFlag;
    u32 udwDecIdx;
    u32 udwDecNo;
    u32 bFstIFrm;
    u32 isDecodering;
    u32 isRepeating;
    u32 isPauseDec;
    tagJVQV_STMPROC_DEC_CONFIG_S stProcCfgInfo;
    NuviVideoDecAdaptInfo stDecAdaptInfo;
    JVQV_CODEC_DEC_STAT_S stStat;
    JVQV_DEC_TIMING_S stTiming;
} JVQV_CODEC_DEC_INFO_S;
NUVI_STATIC_ASSERT(offsetof(JVQV_CODEC_DEC_INFO_S, stProcCfgInfo) == 40, "ten head words before the configuration");

/* The decoder state report to VSPC (0x2016): 320 bytes. Engine buffers are
 * only 4-byte aligned: so is the record. */
#pragma pack(push, 4)
typedef struct {
    u32 udwDecNo;
    u32 udwDecProto;
    u32 udwDecFormat;
    u32 udwBitRate;
    u32 udwStmFr;
    u32 udwStmFr2;
    u32 udwVPFR;
    u32 udwRefFrameNum;
    u32 udwWidth;
    u32 udwHeight;
    u32 udwDecOk;
    u32 udwDecErr;
    u32 udwDecAll;
    u32 udwDecI;
    u32 udwSecCap;
    u32 udwDecErrInOneMin;
    u32 udwOkI;
    u32 udwNormalI;
    u64 ullRecvBytes;
    u64 ullIFrameBytes;
    u8 aucRsv0[16];
    JVQV_CODEC_DEC_ERR_CNT_S stErrCnt;
    u32 udwNoDecCnt;
    u8 aucRsv1[8];
    u32 udwDecErr2;
    u32 udwDiscard;
    u8 aucRsv2[4];
    u32 udwCpuId;
    u32 udwColorDepth;
    u32 udwColorGamut;
    u32 udwDynamicRange;
    u32 udwProfile;
    u32 audwImgBucket[JVQV_DEC_TIMING_BUCKETS];
    u32 audwStmBucket[JVQV_DEC_TIMING_BUCKETS];
    float afImgBucketAvg[JVQV_DEC_TIMING_BUCKETS];
    float afStmBucketAvg[JVQV_DEC_TIMING_BUCKETS];
    u32 udwImgBucketSum;
    float fImgTimeDiffSec;
    u32 udwStmBucketSum;
    float fStmTimeDiffSec;
} JVQV_DEC_STATE_REPORT_S;
#pragma pack(pop)
NUVI_STATIC_ASSERT(sizeof(JVQV_DEC_STATE_REPORT_S) == JVQV_CODEC_DEC_STATE_REPORT_LEN, "state report is 320 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, ullRecvBytes) == 72, "bytes received at 72");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, stErrCnt) == 104, "error counters at 104");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, udwNoDecCnt) == 148, "no-decode count at 148");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, udwDecErr2) == 160, "DecERR again at 160");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, udwCpuId) == 172, "CPU id at 172");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, audwImgBucket) == 192, "buckets at 192");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, afImgBucketAvg) == 248, "averages at 248");
NUVI_STATIC_ASSERT(offsetof(JVQV_DEC_STATE_REPORT_S, udwImgBucketSum) == 304, "sums at 304");

/* ---- records, look-ups and control (jvqv_codec_dec_ctrl.cpp) ---- */
NUVI_API extern u32 g_bCloseDec;
NUVI_API extern u32 g_ulJvqvCodecRecvFullIFrame[JVQV_CODEC_DEC_NUM];
NUVI_API extern u32 g_ulJvqvEcDecErr[JVQV_CODEC_DEC_NUM][JVQV_CODEC_EC_ERR_RING];
NUVI_API extern u32 g_astJvqvDecRawStmInfo[JVQV_CODEC_DEC_NUM];
NUVI_API extern u32 g_jvqvRecvDecRawStmInfo[JVQV_CODEC_DEC_NUM];

NUVI_API u32 JVQV_CodecInitAllDecInfo(void);
/* The engine's end: every active decoder's plug-in instance deleted. */
NUVI_API void JVQV_CodecDeleteAllDec(void);
NUVI_API u32 JVQV_CodecDeInitDecInfo(u32 decIdx);
NUVI_API JVQV_CODEC_DEC_INFO_S *JVQV_CodecGetDecMgntByIdx(u32 decIdx);
NUVI_API OsSem *JVQV_CodecGetDecSemByIdx(u32 decIdx);
NUVI_API u32 JVQV_CodecGetDecIdxByDecNo(u32 decNo);
NUVI_API u32 JVQV_GetCodecRecvFullIFrameFlag(u32 decNo);
NUVI_API u32 JVQV_CodecGetIsRepeatDec(void);
NUVI_API void JVQV_CodecSetIsRepeatDec(u32 flag);
NUVI_API u32 JVQV_CodecGetRepeatDecPort(void);
NUVI_API void JVQV_CodecSetRepeatDecPort(u32 port);
NUVI_API OsSem *JVQV_CodecGetRepeatDecSem(void);
NUVI_API void JVQV_CodecDealCalcRealPackets(u32 decNo);
NUVI_API void JVQV_CodecDealCalcRecvPackets(u32 decNo);
NUVI_API bool JvqvCodecDecIsFreezeOutput(const tagJVQV_STMPROC_DEC_CONFIG_S *cfg);
NUVI_API u32 JVQV_CodecDealCreateDec(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealUpdateDec(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealDeleteDec(JVQV_CODEC_DEC_INFO_S *decMgnt);
NUVI_API u32 JVQV_CodecDealFreezeDec(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetDecNeedReport(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetDecOutputMode(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetDecSecCap(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecCreateAppointedDec(JVQV_CODEC_DEC_INFO_S *decMgnt, const tagJVQV_STMPROC_DEC_CONFIG_S *cfg);
NUVI_API u32 JVQV_CodecGetDeczOrizaParams(JVQV_CODEC_DEC_INFO_S *decMgnt);
NUVI_API void JVQV_UpdateDeczOrizaFreeze(JVQV_CODEC_DEC_INFO_S *decMgnt);
NUVI_API void UpdateDecMode(u32 mode);
NUVI_API u32 GetDecMode(void);
/* The decoder side's millisecond clock; null restores the engine clock. */
NUVI_API void JvqvCodecDecSetClock(u32 (*clock)(void));
NUVI_API u32 JvqvCodecDecNow(void);

/* ---- output callbacks and reports (jvqv_codec_dec_output.cpp) ---- */
NUVI_API u32 JVQV_CodecDecOutput(u32 decIdx, NuviVideoDecOutArgs *picture);
NUVI_API void JVQV_ReportDecFinish(u32 decIdx, u32 frameType, u32 decSuccess);
NUVI_API void JVQV_DecNotifyError(u32 decIdx, u32 errType);
NUVI_API u32 JVQV_ReportDecFormat(u32 decIdx, NuviVideoDecFormatInfo *format);
NUVI_API u32 JVQV_ReportReCreateDone(u32 channelId);
NUVI_API u32 JVQV_CodecAnnoImgNotifyOutput(u32 decIdx, u32 width, u32 height, void *annoBuff);
NUVI_API u32 JVQV_CodecRePortDecFormat(JVQV_CODEC_DEC_INFO_S *decMgnt, u16 subMsgId);
NUVI_API void JVQV_CodecIFrameReq(u32 decIdx, u32 bError);
NUVI_API void JVQV_CodecDecReportIFrame(u32 decIdx);
NUVI_API void JVQV_CodecReportDecError(u32 decIdx, u32 errType);
NUVI_API bool JVQV_CodecDecIsNeedReport(const JVQV_CODEC_DEC_STAT_S *decStatic, u32 width, u32 height, u32 depth,
                                        u32 gamut, u32 range);
NUVI_API void JVQV_CodecHandleColorInfo(u32 decNo, const NuviVideoDecOutArgs *picture, u32 *depth, u32 *gamut,
                                        u32 *range);
NUVI_API void JVQV_CodecHandleFmtInfo(u32 decNo, const NuviVideoDecFormatInfo *format, u32 *depth, u32 *gamut,
                                      u32 *range);
/* Where decoded pictures go (JVQV_DecSendOSOneFrame); null restores it. */
NUVI_API void JvqvCodecDecSetOsHandOver(u32 (*handOver)(u32 imgType, u32 osDecPort, void *picture));

/* ---- decoder messages (jvqv_codec_dec_msg.cpp) ---- */
NUVI_API extern u32 g_jvqvDecDiscardFrameFlag;
NUVI_API u32 JVQV_CodecDealCreateDecMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealStartDecMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealUpdateDecMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealDeleteDecMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealPauseDecMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealFreezeDecMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetDecNeedReportMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecSetDecOutputModeMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecSetDecSecCapMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecSetDecDiscardModeMsg(JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_CodecDealPauseOrResumeSCCDecMsg(JVQV_S_MESSAGE *msg, u32 isPauseDec);
NUVI_API void JVQV_CodecPrintDecInfo(u32 decIdx);

/* ---- frame rate and health (jvqv_codec_dec_timer.cpp) ---- */
NUVI_API u32 VJQV_CodecDealDec100MsTimer(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecGetFrameRateByTimeStampDiff(u32 tsDiff, u32 cfgRate, u32 flag, u32 useCfgOnMiss);
NUVI_API u32 JVQV_GetRealFrByCalculateFr(u32 rate);
NUVI_API void JVQV_CodecCheckDecFRByTimeStamp(JVQV_CODEC_DEC_INFO_S *decMgnt, u32 tsDiff);
NUVI_API u32 JVQV_CodecChooseCorrectFrame(u32 decIdx);
NUVI_API void JVQV_CodecCalculate1000msDecFrmRate(u32 decIdx);
NUVI_API i32 JVQV_CodecKeepFrStable(u32 decIdx, u32 rate);
NUVI_API void JVQV_CodecReportDecFrameRate(u32 decIdx);
NUVI_API void JVQV_CodecRecordNoDecTmCnt(u32 decIdx);
NUVI_API void JVQV_CodecRecordDecErrInfo(u32 decIdx);

/* ---- decode packet path (jvqv_codec_dec_packet.cpp) ---- */
/* A received frame (0x601D, buffer type 5): the stream-processing head, then the frame. */
#define JVQV_CODEC_DEC_PKT_HEAD_LEN 36u
#define JVQV_CODEC_DEC_PKT_BUF_TYPE 5u
#define JVQV_CODEC_EC_ERR_USED 0x7FFFFFFFu
#define JVQV_CODEC_FRAME_NUM_WAIT 0xFFFFFFFFu
/* The raw information: bytes 8..35 of the head. */
typedef struct {
    u32 udwTimeStamp;
    u32 udwStmProc;
    u32 udwTsDiff;
    u32 udwFrameNo;
    u16 usSpsLen;
    u16 usPpsLen;
    u16 usVpsLen;
    u8 aucRsv[6];
} JVQV_DEC_RAW_INFO_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_DEC_RAW_INFO_S) == JVQV_CODEC_DEC_PKT_HEAD_LEN - 8, "raw information is 28 bytes");
NUVI_STATIC_ASSERT(sizeof(JVQV_STMPROC_RAW_STM_HEAD_S) == JVQV_CODEC_DEC_PKT_HEAD_LEN, "the head before the frame");

NUVI_API extern u32 g_udwJVQVSAVEDecSTM;
NUVI_API u32 JVQV_CodecDealDecPacketMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecIsRepeatDecoder(JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo,
                                       u8 *rawStream, u32 len);
NUVI_API void JVQV_CodecRepeatDecoderDo(u32 decIdx, JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo,
                                        u8 *rawStream, u32 len);
NUVI_API u32 JVQV_CodecDecPacketByProto(u32 decIdx, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *rawStream, u32 len);
NUVI_API void JVQV_CodecCheckLostPack(JVQV_CODEC_DEC_INFO_S *decMgnt, u32 frameNo);
NUVI_API bool JVQV_CodecDecIsNeedDiscardEnhanceLayer(const JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *rawStream, u32 len);
NUVI_API bool JVQV_CodecDecIsNeedDiscardH264EnhancdLayer(const u8 *rawStream, u32 len);
NUVI_API bool JVQV_CodecDecIsNeedDiscardH265EnhancdLayer(const u8 *rawStream, u32 len);
NUVI_API bool JVQV_CodecDecIsNeedDiscardH265EnhancdLayerSuper(const u8 *rawStream, u32 len, u32 frameRate);
NUVI_API u32 JVQV_CodecDealH263DecPacket(u32 decIdx, u8 *rawStream, u32 len);
NUVI_API u32 JVQV_CodecDealH264DecPacket(u32 decIdx, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *rawStream, u32 len);
NUVI_API u32 JVQV_CodecDealH265DecPacket(u32 decIdx, const JVQV_DEC_RAW_INFO_S *rawInfo, u8 *rawStream, u32 len);
/* nal points at the first NAL unit's header; len is the bytes from there. */
NUVI_API u32 JVQV_CodecCheckH264DecPacket(JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *nal, u32 len);
NUVI_API u32 JVQV_CodecCheckH265DecPacket(JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *nal);
NUVI_API u32 JVQV_CodecCheckIDR(JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo,
                                const u8 *rawStream, u32 len);
NUVI_API u32 JVQV_CodecH265CheckIDR(JVQV_CODEC_DEC_INFO_S *decMgnt, const JVQV_DEC_RAW_INFO_S *rawInfo,
                                    const u8 *rawStream, u32 len);
NUVI_API u32 JVQV_CodecCheckFrameNumContinuoues(u32 decIdx, JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *rawStream,
                                                u32 len);
NUVI_API void JVQV_CodecCheckPocContinuoues(u32 decIdx, JVQV_CODEC_DEC_INFO_S *decMgnt, const u8 *rawStream, u32 len);
NUVI_API i32 JVQV_CodecFindNalTypeFirstStart(const u8 *buf, u32 len, u32 nalType, u32 proto, u32 *zeroCount);

NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_DEC_H */
