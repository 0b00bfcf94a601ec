/*
 * The encoder side of the codec control: the per-encoder records, their
 * look-ups, the control and parameter handlers on VCODEC, the picture path
 * on VENCIMG, the encoder timers and reports, and the output callbacks the
 * encoder plug-in calls with every encoded frame.
 *
 * Fields that the plug-in's output thread and the codec timers share are
 * read and written through relaxed atomic accesses (JvqvEncLd and friends in
 * jvqv_codec_enc_internal.h); a torn value only affects a report.
 */
#ifndef JVQV_CODEC_ENC_H
#define JVQV_CODEC_ENC_H

#include <stddef.h>

#include "jvqv_base.h"
#include "jvqv_stmproc.h"
#include "nuvi_video_codec_plugin.h"

#define JVQV_CODEC_ENC_NUM 12u          /* encoder records 0..11; 12 is "none" */
#define JVQV_CODEC_MJPEG_ENC_IDX 23u
#define JVQV_CODEC_ENC_IMG_NONE 225u
#define JVQV_CODEC_TIMESTAMP_CLOCK 90000u
#define JVQV_CODEC_MIN_BIT_RATE 10000u
#define JVQV_CODEC_MAX_BIT_RATE_CAP 8000000u
#define JVQV_CODEC_IMG_MIN_SIZE 64u
#define JVQV_CODEC_IMG_MAX_SIZE 3840u
#define JVQV_CODEC_IFRAME_DIS_MS 500u
#define JVQV_CODEC_ENC_NODE_TYPE 8u
#define JVQV_CODEC_ENC_RAW_HEAD_LEN 656u
#define JVQV_CODEC_H264_SPS_MAX 48u
#define JVQV_CODEC_H264_PPS_MAX 32u
#define JVQV_CODEC_H265_PS_MAX 64u
#define JVQV_CODEC_BUF_MSG 1u
#define JVQV_CODEC_BUF_ENC_STM 6u
#define JVQV_CODEC_BUF_IMG_HEADER 9u
#define JVQV_CODEC_BUF_MJPEG 8u
#define JVQV_CODEC_MJPEG_BUF_LEN 345856u
#define JVQV_CODEC_ENC_STATE_REPORT_LEN 128u

/* Message ids of the encoder side. */
#define MSG_APP_STMPROC_M3_CREATE_ENC 0x6000u
#define MSG_APP_STMPROC_M3_DELETE_ENC 0x6002u
#define MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE 0x6005u
#define MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE 0x6006u
#define MSG_APP_STMPROC_M3_IFRAME_REQ 0x6007u
#define MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL 0x6008u
#define MSG_APP_STMPROC_M3_UPDATE_ENC 0x600au
#define MSG_APP_STMPROC_SET_IS_AUX_DELAY 0x6012u
#define MSG_APP_STMPROC_SET_ENC_START_FLAG 0x601cu
#define MSG_STMPROC_M3_SET_SEC_ENC_PARAMS 0x601eu
#define JVQV_MSG_ENC_RAW_STM 0x6020u
#define VIDEO_OSLINK_NOTIFY_CREATE_ENC 0x205cu
#define JVQV_MSG_ENC_IMG 0x2042u
#define JVQV_MSG_ENC_RSRC_INSUFFICIENT 0x2010u
#define VIDEO_RECREATE_SWENC_STM 0x201eu
#define VIO_E_MSG_DISCONNECT_ENC_ENGING 0x4014u
#define VIO_E_MSG_ENC_IS_UPDATED 0x4015u
#define VIDEO_REPORT_ENCODE_ERROR 0x2033u
#define VIDEO_SUB_REPORT_ENC_STATE_ID 0x2015u
#define SWITCH_MSG_MJPEG_STREAM 0x8011u
/* The encoder status report (message 0x2011 to main control, which passes
 * it north as the encoder status notification: u32 encoder port, u32
 * status): how a new encoder started. */
#define JVQV_MSG_ENC_STATUS_REPORT 0x2011u
#define JVQV_CODEC_ENC_STATUS_FIRST_PICTURE 3u
#define JVQV_CODEC_ENC_STATUS_START_FAILED 4u
/* Plug-in results that mean "picture dropped", counted as discards. */
#define JVQV_CODEC_ENC_DROPPED_1 0x11000001u
#define JVQV_CODEC_ENC_DROPPED_2 0x11000002u
/* Frame types of NuviVideoCodecEncStreamInfo. */
#define JVQVCODEC_FRAME_P 0u
#define JVQVCODEC_FRAME_I 2u
#define JVQVCODEC_FRAME_IDR 3u
#define JVQVCODEC_FRAME_NONE 4u /* a stored stream's rest without a frame start */

NUVI_EXTERN_C_BEGIN

/* The payload of the delete and parameter messages: 27 words (108 bytes). */
typedef struct {
    u32 udwEncNo;
    u32 udwRsv1;
    u32 udwFrameRate;
    u32 udwBitRate;
    u32 udwRsv4;
    u32 udwIFrameInterval;
    u32 audwRsv[20];
    u8 ucDelFlag;
    u8 aucRsv[3];
} JVQV_ENC_ACK_PARAMS_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_ENC_ACK_PARAMS_S) == 108, "encoder parameter record is 108 bytes");

typedef struct {
    u32 udwValid;
    u32 udwSpsLen;
    u8 aucSps[JVQV_CODEC_H264_SPS_MAX];
    u32 udwPpsLen;
    u8 aucPps[JVQV_CODEC_H264_PPS_MAX];
    u32 udwIdrZeroNum; /* zero bytes (2 or 3) of the IDR slice's start code */
} JVQV_CODEC_H264_PS_CACHE_S;

typedef struct {
    u32 udwValid;
    u32 udwVpsLen;
    u8 aucVps[JVQV_CODEC_H265_PS_MAX];
    u32 udwSpsLen;
    u8 aucSps[JVQV_CODEC_H265_PS_MAX];
    u32 udwPpsLen;
    u8 aucPps[JVQV_CODEC_H265_PS_MAX];
    u32 udwIdrZeroNum;
} JVQV_CODEC_H265_PS_CACHE_S;

typedef struct {
    u32 ulTimerCnt;
    u32 ulEncOkCount;
    u32 ulEncSendStmOut;
    u16 usPacsiDonc;
    u16 usRsv;
    u32 ulEncErrCount;
    u32 ulIFrameReqNum;
    u32 ulIFrameSucNum;
    u32 ulIFrameRealNum;
    u32 ulIDRRealNum;
    u32 ulPFrameNum;
    u32 ulSkipNum;
    u32 ulDiscardNum;
    u32 bIFrameOut;
    u32 ulFrmInWindow;
    u32 ulEncFrameRate;
    u32 ulEncTime;
    u32 ulBitsInWindow;
    u32 ulRealBitRate;
    u32 ulImgNum;
    u32 ulVPInFrm;
    u32 ulVPFramerate;
    u32 ulLastStmWord;
} JVQV_CODEC_ENC_STAT_S;

typedef struct {
    i32 slEncTargetFR;
    i32 slEncTargetBitR;
    i32 slEncMinQpI;
    i32 slEncMaxQpI;
    i32 slEncMinQpP;
    i32 slEncMaxQpP;
    i32 PreFrameBits;
    i32 slFrameBudget;
    i32 AttenuationCoeff;
    i32 slCurRateDiff;
    i32 slPreRateDiff;
    i32 CurBuffRateDiff;
    i32 PreBuffRateDiff;
    i32 slHisRealBuff;
    i32 slHisRefBuff;
    i32 slPeriodHisBuff;
    u32 ulRcPrcTimes;
    u32 ulOverBitsFlag;
    i32 slBitsPeriod;
    i32 slPeriodFrameNum;
    i32 slCurOverTimes;
    u32 ulIFrameDisMs;
    u32 ulRcOutRatio;
    float fLastOverRatio;
    float fMaxOverRatio;
} JVQV_CODEC_RC_MONITOR_S;

#define JVQV_CODEC_RUN_RING 30u
typedef struct {
    u32 udwNext;
    u32 audwValue[JVQV_CODEC_RUN_RING];
} JVQV_CODEC_TRANSFER_RING_S;
typedef struct {
    u32 udwCount;
    u32 udwEvenTime;
    u32 udwOddTime;
    u32 audwDiff[JVQV_CODEC_RUN_RING];
} JVQV_CODEC_DIFF_RING_S;
typedef struct {
    JVQV_CODEC_TRANSFER_RING_S stTransfer;
    JVQV_CODEC_DIFF_RING_S stImgDiff;
    JVQV_CODEC_DIFF_RING_S stStmDiff;
} JVQV_CODEC_ENC_RUN_INFO_S;

/* One encoder record. */
typedef struct {
    u32 bIsActive;
    u32 bIsReady;
    u32 bIsDeleting;
    u32 udwActiveTime;
    u32 udwEncTime;
    u32 ulEncIdx;
    u32 udwEncNo;
    u32 udwInEngNo;
    u32 udwEncLocation;
    u32 udwDeviceId;
    u32 ulTimeStapDiff;
    u32 udwTimeStamp;
    u8 bDelFlag;
    u8 aucRsv[3];
    u32 udwCodecType;
    tagJVQV_STMPROC_ENC_CONFIG_S stProcCfgInfo;
    NuviVideoEncAdaptInfo encParams;
    JVQV_CODEC_H264_PS_CACHE_S stH264Ps;
    JVQV_CODEC_H265_PS_CACHE_S stH265Ps;
    JVQV_CODEC_ENC_STAT_S stStat;
    JVQV_CODEC_RC_MONITOR_S stRc;
    JVQV_CODEC_ENC_RUN_INFO_S pstEncRunInfo;
} JVQV_CODEC_ENC_INFO_S;

/* The head of an encoded frame on its way to VSPS (message 0x6020). */
typedef struct {
    u32 udwEncNo;
    u32 udwStmOutType;  /* 0 whole frame */
    u32 udwTimeStamp;
    u32 udwStmDataSize; /* bytes behind the head */
    u32 udwPrefixLen;   /* start code, PACSI and SEI before the parameter sets */
    u32 udwVpsLen;
    u32 udwSpsLen;
    u32 udwPpsLen;
    u8 aucRsv0[604];
    u32 udwSvcLayerType;
    u8 aucRsv1[16];
} EncRawStm;
NUVI_STATIC_ASSERT(sizeof(EncRawStm) == JVQV_CODEC_ENC_RAW_HEAD_LEN, "EncRawStm head is 656 bytes");
NUVI_STATIC_ASSERT(offsetof(EncRawStm, udwSvcLayerType) == 636, "layer type at 636");

/* The 2-second state report to VSPC (0x2015): 32 words. */
typedef struct {
    u32 audwWord[32];
} JVQV_ENC_STATE_REPORT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_ENC_STATE_REPORT_S) == JVQV_CODEC_ENC_STATE_REPORT_LEN, "state report is 128 bytes");

/* The 2-second state report of the zir stream to VSPC (0x201a): 16 words,
 * word 1 and 2 the zir decoder's reported width and height, word 3 its
 * normal I-frame count, the others 0. */
#define JVQV_CODEC_ZIR_STATE_REPORT_LEN 64u
typedef struct {
    u32 audwWord[16];
} JVQV_ZIR_ENC_STATE_REPORT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_ZIR_ENC_STATE_REPORT_S) == JVQV_CODEC_ZIR_STATE_REPORT_LEN, "zir report is 64 bytes");

/* The picture header of the picture messages (0x2042, 0x2043): an engine
 * buffer of type 9, 144 bytes. */
typedef struct {
    u32 udwImgType;
    u32 udwEncNo;
    u32 udwOutType;
    u32 reserved0;
    NuviVideoCodecImgInfo *pOsImg;
    u8 reserved1[8];
    u32 udwEncLinkNum;
    u32 udwSendTime;
    u8 reserved2[104];
} JVQV_ENC_IMG_HEADER_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_ENC_IMG_HEADER_S) == 144, "144-byte picture header");
NUVI_STATIC_ASSERT(offsetof(JVQV_ENC_IMG_HEADER_S, pOsImg) == 16, "picture at 16");
NUVI_STATIC_ASSERT(offsetof(JVQV_ENC_IMG_HEADER_S, udwEncLinkNum) == 32, "link id at 32");
NUVI_STATIC_ASSERT(offsetof(JVQV_ENC_IMG_HEADER_S, udwSendTime) == 36, "send time at 36");

/* The event handle of a configuration (words 72 and 73). */
static inline u64 JvqvCodecEncHandle(const tagJVQV_STMPROC_ENC_CONFIG_S &cfg)
{
    return static_cast<u64>(cfg.udwHandleLow) | static_cast<u64>(cfg.udwHandleHigh) << 32;
}

/* ---- records and look-ups (jvqv_codec_enc_ctrl.cpp) ---- */
NUVI_API void JVQV_CodecInitAllEncInfo(void);
/* The engine's end: every encoder's plug-in instance deleted, every record cleared. */
NUVI_API void JVQV_CodecDeleteAllEnc(void);
NUVI_API void JVQV_CodecDeInitEncInfo(u32 idx);
NUVI_API JVQV_CODEC_ENC_INFO_S *JVQV_CodecGetEncMgntByIdx(u32 idx);
NUVI_API OsSem *JVQV_CodecGetEncSemByIdx(u32 idx);
NUVI_API u32 JVQV_CodecGetReadyEncIdxByEncNo(u32 encNo);
NUVI_API u32 JVQV_CodecGetActiveEncNoByImgNo(u32 imgType);
NUVI_API u32 JVQV_CodecGetEncNoByImgNo(u32 imgType);
NUVI_API u32 JVQV_CodecGetEncImgNoByIdx(u32 idx);
NUVI_API u32 JVQV_CodecSetTimeStepByIdx(u32 idx, u32 value);
NUVI_API u32 JVQV_CodecGetTestValue(u32 i);
NUVI_API void JVQV_CodecSetTestValue(u32 i, u32 value);
NUVI_API bool FindImgNoLinkMap(u32 linkId);
/* The encoder side's millisecond clock; null restores the engine clock. */
NUVI_API void JvqvCodecEncSetClock(u32 (*clock)(void));
NUVI_API u32 JvqvCodecEncNow(void);
/* Where OS pictures go back (JVQV_ReleaseOsInputBuffer); null restores it. */
NUVI_API void JvqvCodecEncSetOsImgRelease(u32 (*release)(u32 imgType, void *picture));
NUVI_API u32 JvqvCodecEncReleaseOsImg(u32 imgType, void *picture);

NUVI_API u32 JVQV_CodecDealCreateEnc(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealUpdateEnc(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealDeleteEnc(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealOslinkStartEnc(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealCreateEncMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealUpdateEncMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealDeleteEncMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealOslinkStartEncMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecCallback(u64 hHandle, u32 event, u32 arg);
NUVI_API void JVQV_EncReleaseInputBuffer(u32 encIdx, NuviVideoCodecImgInfo *picture);

/* ---- parameter changes (jvqv_codec_enc_param.cpp) ---- */
NUVI_API u32 JVQV_CodecDealSetFrameRateMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetBitRateMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealFastUpdateMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetIFrameIntervalMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetSecEncMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecSetEncStartFlagMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealSetIsAuxDelayMsg(JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_CodecFastUpdateRsp(u32 encIdx, u32 isRequest);
NUVI_API void NuviVideoJudgeEncLocationAndUpdate(u32 location, u32 encIdx);
NUVI_API void JVQV_CodecRecreateSWEnc(u32 encStreamNo);
NUVI_API u32 JVQV_CodecGetIsAuxDelay(void);
NUVI_API void JVQV_CodecSetIsAuxDelay(u32 flag);

/* ---- picture path (jvqv_codec_enc_img.cpp) ---- */
NUVI_API u32 JVQV_CodecDealEncImgMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecDealEncMjpegImgMsg(JVQV_S_MESSAGE *msg);
NUVI_API u32 JVQV_CodecEncReturnImgBuf(void *header, u32 withOsImg);
NUVI_API bool JVQV_Codec_IsFrameSkip(u32 inFrameRate, u32 outFrameRate, u32 n);
NUVI_API void JvqvCodecCalcEncStmTimeDiff(JVQV_CODEC_ENC_RUN_INFO_S *runInfo);
NUVI_API extern u32 g_bCloseEnc;
NUVI_API extern u32 g_bCodecRunTime;

/* ---- timers and reports (jvqv_codec_enc_timer.cpp) ---- */
NUVI_API u32 VJQV_CodecDealEnc100MsTimer(JVQV_S_MESSAGE *msg);
NUVI_API u32 VJQV_CodecDealEnc1000MsTimer(JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_CodecEncRCStateMonitor(JVQV_CODEC_ENC_INFO_S *enc);
NUVI_API void JVQV_CodecReportEncFrmRate(u32 encIdx);
/* The zir report tick (every 100 ms, after the decoders' work) and the
 * report it sends every 2 s while a decoder of stream type 2 exists. */
NUVI_API u32 VJQV_CodecDealZirEnc100MsTimer(JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_CodecReportZirEncState(void);
NUVI_API u32 JVQV_ComputeEncCapability(void);
NUVI_API void VJQV_ComputeExceedMacroblockPerSec(const NuviVideoCodecEncParam *encParam);
NUVI_API void JVQV_ReportExMacblockPerSec(u32 channel, i32 excess);

/* ---- output streams (jvqv_codec_enc_stream_ctrl.cpp) ---- */
NUVI_API i32 JVQV_CodecEncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);
NUVI_API i32 JVQV_CodecH265EncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);
NUVI_API i32 JVQV_CodecMjpegEncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);
NUVI_API i32 JVQV_CodecH263EncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32 word);
NUVI_API void JVQV_CodecSetPacsiNal(u8 *pacsi, u32 frameType, u32 layerType, u16 donc);
NUVI_API u32 JvqvCodecEncOutputSetIdrParam(JVQV_CODEC_ENC_INFO_S *enc, const u8 *buf, u32 len);
NUVI_API u32 JVQV_CodecGetSpsLenByFindNalType(const u8 *buf, u32 len, u32 *spsLen);
NUVI_API void JVQV_CodecRecordEncStmBits(JVQV_CODEC_RC_MONITOR_S *rc, u32 bytes);
/* 1 when an H.265 frame starts (mode 0: at a PPS or a picture's first
 * slice; mode 1: at a first slice only) or ends at position i, else 0. */
NUVI_API u32 JVQV_CodecFindH265EncStmFrameStart(const u8 *buf, u32 i, u32 leftLen, u32 mode);
NUVI_API u32 JVQV_CodecFindH265EncStmFrameEnd(const u8 *buf, u32 i, u32 leftLen);
/* Debug append of raw streams; off unless g_udwJVQVSAVEEncSTM is set. */
NUVI_API extern u32 g_udwJVQVSAVEEncSTM;
NUVI_API void JVQV_CodecSaveRawStm(const u8 *data, i32 len, u32 bEnc, u32 bZirAux, u32 channelId);

NUVI_EXTERN_C_END

#endif /* JVQV_CODEC_ENC_H */
