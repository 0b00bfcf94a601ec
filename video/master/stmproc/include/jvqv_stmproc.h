/*
 * Stream processing of the video engine: the tasks VSPC (control), VSPR
 * (receive) and VSPS (send), their message record, the counters and
 * settings, the send and receive channel tables and the channel-numbered
 * RTP buffer functions that the payload module and the FEC call. The one
 * contract header of video/master/stmproc.
 */
#ifndef JVQV_STMPROC_H
#define JVQV_STMPROC_H

#include <stddef.h>

#include "jvqv_base.h"
#include "rfc3984.h"

NUVI_EXTERN_C_BEGIN

/* ---- channel numbering ---- */
#define JVQV_STMPROC_SEND_CHN_NUM 12u
#define JVQV_STMPROC_RECV_CHN_NUM 50u
#define JVQV_STMPROC_RECV_CHN_BASE 12u
#define JVQV_STMPROC_CHN_MAX 61u
#define JVQV_STMPROC_DEC_NO_NUM 28u
#define JVQV_STMPROC_DEFAULT_NALU_LEN 1200u

/* ---- buffer types ---- */
#define JVQV_STMPROC_BUF_MSG 1u
#define JVQV_STMPROC_BUF_RECV_RTP 2u
#define JVQV_STMPROC_BUF_SEND_RTP 3u
#define JVQV_STMPROC_BUF_RAW_FRAME 5u
#define JVQV_STMPROC_BUF_ENC_FRAME 6u
#define JVQV_STMPROC_BUF_NONE 24u

/* ---- message ids of the stream tasks without a name-table row ---- */
#define JVQV_STMPROC_MSG_RECV_RTP 0x6014u
#define JVQV_STMPROC_MSG_DEC_RECV_IFRAME 0x601fu
#define JVQV_STMPROC_MSG_ENC_RAW 0x6020u
#define JVQV_STMPROC_MSG_SEND_RTP 0x6021u
#define JVQV_STMPROC_MSG_ONE_SECOND 0x6022u
#define JVQV_STMPROC_MSG_DEC_FRAME 0x601du

/* The 12-byte trailer behind every packed packet on its way to VLCM. */
#define JVQV_STMPROC_TRAILER_LEN 12u
#define JVQV_STMPROC_TRAILER_END 0xFFFFFFFFu

/* ---- the message record every SP handler sees ---- */
typedef struct {
    u32 udwSenderTaskId;
    u32 udwReceiverTaskId;
    u32 udwBufId;
    u32 udwHasBuf;
    u16 usMsgID;
    u16 usSubMsgID;
    u64 ulParam1;
    u32 ulParam2;
} JVQV_STMPROC_MSG_S;

/* ---- payload records of the control messages ---- */
typedef struct {
    u32 udwEncNo;
    u32 udwStmNo;
    u32 udwInEngNo;
    u32 udwEncLocation;
    u32 udwDeviceId;
    u32 codecType;  /* engine codec type; the codec task puts the plug-in type here */
    u32 udwRsv4;
    u32 udwSndStmNo;
    u32 udwStmType;
    u32 udwDstTaskID;
    u32 udwViFramRate;
    u32 udwEncProto;
    u32 bIsSvc;
    u32 eSvcResType;
    u32 udwEncFormat;
    u32 udwEncFrmRate;
    u32 udwOSFrameRate;
    u32 udwEncBitRate;
    u32 udwCallBitRate;
    u32 udwCurBitRate;
    u32 EncOrigBitRate;
    u32 udwRefFrameNum;
    u32 udwImgWidth;
    u32 udwImgHeight;
    u32 udwMBTYPE;
    u32 udwEnableCABAC;
    u32 udwEnableTrans8x8Mode;
    u32 udwH264EncLevel;
    u32 udwH264EncProfile;
    u32 udwH264EncPT;
    u32 udwH265EncLevel;
    u32 h265EncProfile;
    u32 udwRsv7;
    u32 udwH263EncPT;
    u32 udwH263EncQp;
    u32 udwIFrameInterval;
    u32 udwSecCap;
    u32 udwLostRate;
    u32 constLostNum;
    u32 udwSecEnable;
    u32 udwRTPPacketMode;
    u32 udwRtpHeadCC;
    u32 udwSendBlueFlag;
    u32 udwIsPlasterIcon;
    u32 udwMaxSliceSize;
    u32 bInEncryptConf;
    u32 udwClearOrSmooth;
    u32 udwPosX;
    u32 udwPosY;
    u32 udwEffectiveW;
    u32 udwEffectiveH;
    u32 udwInPicWidth;
    u32 udwInPicHeight;
    u32 udwCameraIdx;
    u32 udwViContrast;
    u32 udwMultiSliceMode;
    u32 FlowCtrlMode;
    u32 SuperDecodeMode;
    u32 bSupportHarq;
    u32 udwImgType;  /* the picture source of the encoder */
    u32 udwEncLinkNum;
    u32 bIsSTG;
    u32 bInnerReCreate;
    u32 bReCreate;
    u32 udwMaxBitRate;
    u32 udwMinBitRate;
    u32 udwRsv10;
    u32 udwRsv11;
    u32 udwRsv12;
    u32 udwRsv13;
    u8 ucPluginFlag1;
    u8 ucPluginFlag2;
    u8 aucRsv14[2];
    u32 bOmxReCreate;
    u32 udwHandleLow;  /* event handle of the input/output control, low and high words */
    u32 udwHandleHigh;
    u32 udwEncCpuId;
    u32 encColorDepth;
    u32 cfgColorGamut;
    u32 encColorGamut;
    u32 dynamicRange;
    u32 bAnnotation;
    u32 isAnnoPageSrc;
    u32 udwRsv17;
    u32 udwRsv18;
    u32 udwRsv19;
} tagJVQV_STMPROC_ENC_CONFIG_S;
NUVI_STATIC_ASSERT(sizeof(tagJVQV_STMPROC_ENC_CONFIG_S) == 336, "encoder configuration");
NUVI_STATIC_ASSERT(offsetof(tagJVQV_STMPROC_ENC_CONFIG_S, udwImgType) == 59 * 4, "image type at word 59");
NUVI_STATIC_ASSERT(offsetof(tagJVQV_STMPROC_ENC_CONFIG_S, udwHandleLow) == 72 * 4, "event handle at words 72-73");
NUVI_STATIC_ASSERT(offsetof(tagJVQV_STMPROC_ENC_CONFIG_S, isAnnoPageSrc) == 80 * 4, "annotation source at word 80");

typedef struct {
    u32 udwDecNo;
    u32 udwRsv0;
    u32 udwStmType;
    u32 udwDstTaskID;
    u32 udwSendTaskID;
    u32 h265DecProfile;
    u32 udwH264DecLevel;
    u32 udwH264DecProfile;
    u32 udwH264DecPT;
    u32 udwH263DecPT;
    u32 udwRsv1;
    u32 udwDecProto;
    u32 udwRsv2;
    u32 bIsSvc;
    u32 eSvcResType;
    u32 udwDecFormat;
    u32 udwDecBitRate;
    u32 udwDecViFrameRate;
    u32 udwDecVoFrameRate;
    u32 udwRefFrameNum;
    u32 udwDecImgWidth;
    u32 udwDecImgHeight;
    u32 udwEnableDecDT;
    u32 udwDtSrcDecNo;
    u32 udwSecCap;
    u32 udwSecEnable;
    u32 udwRTPPacketMode;
    u32 udwDecTIP;
    u32 udwFreezeFlag;
    u32 udwPrivate4CIF;
    u32 udwFreezeFrame;
    u32 udwFreezeStartTime;
    u32 udwConfType;
    u32 udwPolycomMCUFlag;
    u32 udwRsv3;
    u32 udwRsv4;
    u32 udwImageType;
    u32 udwRsv5;
    u32 udwRsv6;
    u32 udwRsv7;
    i32 udwLostRate;
    u32 udwRsv8;
    u32 bIsSTG;
    u32 bIsRemoteLyncGw;
    u32 udwOutputMode;
    u32 udwOsDecPort;
    u32 udwDecCpuId;
    u32 udwRsv9;
    u32 udwRsv10;
    u32 udwRsv11;
    u8 isReCreate;
    u8 bSec6FirstSeqSet;
    u8 aucRsv[14];
} tagJVQV_STMPROC_DEC_CONFIG_S;
NUVI_STATIC_ASSERT(sizeof(tagJVQV_STMPROC_DEC_CONFIG_S) == 216, "decoder configuration");

typedef struct {
    u32 udwEncNo;
    u32 udwSubEncNo;
    u32 udwEncFrmRate;
    u32 udwBitRate;
    u32 udwViEncFrmRate;
    u32 udwIFrameInterval;
    u32 udwSetEncQP;
    u32 udwIFreshEnable;
    u32 udwEncPT;
    u32 udwSecCap;
    u32 udwLostRate;
    u32 constLostNum;
    u32 udwSecEnable;
    u32 udwRtpPackMode;
    u32 udwRtpPackStmNo;
    u32 udwMTU;
    u32 udwRtpCCVal;
    u32 udwSecEncRefNo;
    u32 udwEncNalSize;
    u32 udwEncResult;
    u32 udwEncPureColor;
    u32 udwEnableIcon;
    u32 udwMainStrmEncReviseFlag;
    u32 udwRsv0;
    u32 udwRsv1;
    u32 udwRsv2;
    u8 innerReCreate;
    u8 aucRsv[3];
} tagJVQV_STMPROC_ENC_PARAM_S;
NUVI_STATIC_ASSERT(sizeof(tagJVQV_STMPROC_ENC_PARAM_S) == 108, "encoder parameters");

typedef struct {
    u32 udwDecNo;
    u32 udwSubDecNo;
    u32 udwDecFreeze;
    u32 udwSecCap;
    u32 udwSecEnable;
    u32 udwDecResult;
    u32 udwImgFormat;
    u32 udwImgWidth;
    u32 udwImgHeight;
    u32 udwIsEncField;
    u32 udwDecFrameRate;
    u32 udwRsv0;
    u32 udwRsv1;
    u32 udwRsv2;
    u32 udwLocalRecvRate;
    u32 udwRsv3;
    u32 udwOutputMode;
    u32 udwRsv4;
    u32 udwRsv5;
    u32 imgColorDepth;
    u32 imgColorGamut;
    u32 imgDynamicRange;
} tagJVQV_STMPROC_DEC_PARAM_S;
NUVI_STATIC_ASSERT(sizeof(tagJVQV_STMPROC_DEC_PARAM_S) == 88, "decoder parameters");

/* ---- channel records ---- */
typedef struct {
    u32 udwChnID;        /* 0..11 send, 12..61 receive */
    u32 udwChnCdcNo;     /* encoder or decoder number: the lookup key */
    u32 udwChnType;      /* 0 send, 1 receive */
    u32 udwChnIsActive;
    u32 udwChnIsOk;
    u32 udwDstPid;       /* 0xFFFFFFFF while free */
} JVQV_STMPROC_CHN_PUBLIC_S;

typedef void *(*JvqvStmProcGetBufFn)(u32 *len, u32 bufType);
typedef void (*JvqvStmProcRtnBufFn)(void *buf, u32 len, u32 bufType);

/* The encoder-side FEC control block; its meaning is the FEC's. */
typedef struct {
    u32 eVidSecType;
    u32 SecOpenFlag;
    u32 LostLevel;
    u32 LostRateZero;
    u32 LostRateAboveThree;
    void *pSecEncHandle;
    u32 SecGetBufCnt;
    u32 SecSndBufCnt;
    u32 EncInitFlg;
    u32 SecProcessCnt;
    u64 SecRedBytes;
    u32 SecRedPercent;
    u32 SecTotilTime;
    u32 SecMaxTime;
    u32 SecMinTime;
    u32 SecMeanTime;
    u32 SecCurTime;
    u32 secOverTimeCnt;
    u32 DynRsDataNum;
    u32 FrmDataNum;
    u32 GroupDataCnt;
    u32 MultiFrm;
    u32 GroupFrmCnt;
    u32 AveBytes;
    u32 bStartUpdate;
    i64 CycleHisBuff; /* added by VSPS, read and reset by VSPC: atomic access only */
    i64 CycleTarBuff;
    u32 CycleInS;
    u32 CurCntInS;
    i32 DynRednRate;  /* offset -10..10 on the table's redundancy rate */
    u32 TotalRednRate;
    u32 NewRednRate;
    float fAllowBandRate;
    float fLastBandRate;
    float fMaxBandRate;
    /* Loss levels (VSPC only): evaluations counted per level 0..7, the hold count and the
     * engine time of the last handled loss report. */
    u32 levelRateCnt[8];
    u32 LostLevelHoldCnt;
    u32 PreLostDealTime;
} JVQV_STMPROC_SEC_ENC_MNG_S;

typedef struct {
    u32 CurDataSize;
    u32 CurDataBits;
    u32 WrBitOff;
    u32 CurFrmTimeStamp;  /* RTP timestamp */
    u32 CurFrmMark;
    u32 PreRtpNaluType;
    u32 SeqNum;           /* H.263 RTP sequence */
    u32 SndSeqNum;
    u32 FirstPkt;
    u32 LastFlag;
    u32 LastByte;
    u32 DataSbit;
    u32 DataEbit;
    u32 H263MaxPktLen;
    u64 EncTotleSize;
    u8 *pucRawStmBuf;       /* H.263+: the staged groups (pool type 3) */
    u8 *pucH263PlusRtpBuf;  /* H.263+: the packet being built, null when none is held */
    u32 udwPreBit;          /* H.263+: bits carried into the next packet, 0..7 */
    u32 udwPreByte;         /* H.263+: the byte holding them in its top bits */
} JVQV_STMPROC_ENC_RAW_INFO_S;

typedef struct {
    JVQV_STMPROC_CHN_PUBLIC_S stChnPublic;
    tagJVQV_STMPROC_ENC_CONFIG_S stEncConfig;
    u32 EncRealViFrmRate;
    u32 EncRealFrmRate;
    u32 EncRealBitRate;
    u32 EncReportBitrate;
    u32 EncZirAuxBitrate;
    u32 EncRealMaxSliceSize;
    u32 EncFrmRateInit;
    Rfc3984Handle *pRfc3984Handle;
    JVQV_STMPROC_SEC_ENC_MNG_S SecCtrlEncMng;
    void *pH263PackHandle;
    JVQV_STMPROC_ENC_RAW_INFO_S stRawStmInfo;
    u32 udwIReqNum;
    u32 udwEncReportCnt;
    JvqvStmProcGetBufFn pfnGetBuf;  /* kept across release */
    JvqvStmProcRtnBufFn pfnRtnBuf;  /* kept across release */
    u32 udwOldSeqNo;                /* sequence kept by a release for the next create */
    u32 udwSsrc;                    /* this channel's RTP SSRC, non-zero while in use */
} JVQV_STMPROC_SEND_CHN_S;

typedef struct {
    u32 udwUsedChnNum;
    u32 udwMaxNaluLen;
    JVQV_STMPROC_SEND_CHN_S astSendChn[JVQV_STMPROC_SEND_CHN_NUM];
} tagJVQV_STMPROC_SEND_CHN_MGNT_S;

typedef struct {
    u8 *pucRawStmBuf;  /* buffer type 5 */
    u32 udwCurDataSize;
    u32 udwCurDataBits;
    u32 udwWrBitOff;
    u32 udwCurFrmTimeStamp;
    u32 udwCurFrmMark;
    u32 udwPreRtpNaluType;  /* 0xFFFFFFFF while free */
    u32 udwPreRtpMark;
    u32 udwPreRtpIsKeyNalu;
    u32 udwSeqNum;
    u32 udwSndSeqNum;
    u32 udwVpsLen;
    u32 udwSpsLen;
    u32 udwPpsLen;
    u32 udwFirstPkt;
    u32 udwLastFlag;
    u32 udwLastByte;
    u32 udwDataSbit;
    u32 udwDataEbit;
    u32 DropStm;
    u32 udwLostFrameNum;
} JVQV_STMPROC_RECV_RAW_INFO_S;

typedef struct {
    u32 udwFirstRtp;
    u32 udwPreRtpSeqNum;
    u32 udwLostPktNum;
    u32 udwChnPreRtpSeqNum;  /* 0xFFFFFFFF while free */
    u32 udwChnLostPktNum;
    u32 udwLastIFTimeMs;
    JVQV_S_SYSTIME stLastIFTime;
    u32 udwLyncUC264;
    u32 udwTID;
    u32 bUc264NeedIFrame;
    u32 audwUc264PreSeq[2];  /* 0xFFFFFFFF while free */
    u32 audwUc264LostPkt[2];
    u32 audwUc264LostSinceI[2];
    u32 audwWork[16];        /* the receive path's work area */
    u32 udwFrameNo;
    u32 bRecodeStarted;
    u32 udwRecodeSlotStart;
    u32 audwRecodePktNum[10];
    u32 udwRecodeIdx;
} JVQV_STMPROC_RECV_RUN_INFO_S;

typedef struct {
    u32 udwSecOpenFlag;
    u32 udwEcOutMode;
    void *pSecDecHandle;
    u32 SecGetBufCnt;
    u32 SecSndBufCnt;
    u32 DecInitFlg;
    u32 SecRTPCnt;
    u32 SecTotilTime;
    u32 SecMaxTime;
    u32 SecMinTime;
    u32 SecMeanTime;
    u32 SecCurTime;
    u32 SecOverTimeCnt;
    u32 udwSecSeiBytes;
    u32 udwRsv;
    /* Kind of decoder behind pSecDecHandle (JVQV_SEC_DEC_KIND_*); with the handle and DecInitFlg
     * written only under that kind's semaphore, atomic access only. */
    u32 udwSecDecKind;
} JVQV_STMPROC_SEC_DEC_MNG_S;

/* The receive window of a channel: packets that arrive behind a gap wait
 * here, by number, for the packets before them, so that a packet a few
 * places late goes on in its place and counts as no loss. */
#define JVQV_STMPROC_ORDER_SLOTS 8u     /* packets held behind a gap at most */
#define JVQV_STMPROC_ORDER_WAIT_MS 50u  /* a gap waits this long for its packet at most */
typedef struct {
    u8 *apucPkt[JVQV_STMPROC_ORDER_SLOTS];  /* held packets (pool type 2), slot = number modulo the slots */
    u32 audwLen[JVQV_STMPROC_ORDER_SLOTS];
    u16 ausSeq[JVQV_STMPROC_ORDER_SLOTS];
    u32 udwNext;       /* number the window waits for; 0xFFFFFFFF before the first packet */
    u32 udwHeld;       /* packets held; written by VSPR only, atomically */
    u32 udwSinceMs;    /* run time when the oldest gap opened */
    u32 udwFarNext;    /* after a packet far behind: the number that would follow it; 0xFFFFFFFF none */
    u32 udwStaleNum;   /* duplicates and packets too late for their place, given back; atomically */
    u32 udwGapNo;      /* counts the gaps opened; the timer of a gap carries its number */
    u32 bTimerSet;     /* a timer of this window is on its way */
} JVQV_STMPROC_RECV_ORDER_S;

typedef struct {
    JVQV_STMPROC_CHN_PUBLIC_S stChnPublic;
    tagJVQV_STMPROC_DEC_CONFIG_S stDecConfig;
    u32 udwEcFuADePacket;
    u32 udwCurDecFormat;
    u32 udwCurDecFrmRate;
    u32 bRtvIFrameSeen;
    u32 bIFrameReported;
    JVQV_S_SYSTIME stLastIReqTime;
    u32 IFrameNum;
    u32 IRequestNum;
    u32 profileIdc;
    JVQV_STMPROC_RECV_RAW_INFO_S stRawStmInfo;
    JVQV_STMPROC_RECV_RUN_INFO_S stRunInfo;
    Rfc3984Handle *pRfc3984Handle;
    JVQV_STMPROC_SEC_DEC_MNG_S SecCtrlDecMng;
    JvqvStmProcGetBufFn pfnGetBuf;
    JvqvStmProcRtnBufFn pfnRtnBuf;
    u16 usPreSeqNum;
    u32 bHasSPS;
    u32 bHasPPS;
    u32 udwLastIReqTimeMs;
    JVQV_S_SYSTIME stLastIReqTime2;
    u32 udwLastIReportTimeMs;
    JVQV_S_SYSTIME stLastRecvIFrameTime;
    u32 bNeedReqIFrame;
    u32 udwDiscardNum;
    u32 udwSecRecoverFail;
    u32 audwSecStat[2];
    u32 bErrStatInit;
    u32 udwPreRecoverFail;
    u32 udwRecoverFailDelta;
    u32 udwStatReportCnt;
    u32 astPreDecErr[11];
    JVQV_STMPROC_RECV_ORDER_S stOrder;  /* VSPR only, under g_stmProcStmSem */
} JVQV_STMPROC_RECV_CHN_S;

typedef struct {
    u32 udwUsedChnNum;
    JVQV_STMPROC_RECV_CHN_S astRecvChn[JVQV_STMPROC_RECV_CHN_NUM];
} tagJVQV_STMPROC_RECV_CHN_MGNT_S;

NUVI_API extern tagJVQV_STMPROC_SEND_CHN_MGNT_S g_stmProcSendChnMgnt;
NUVI_API extern tagJVQV_STMPROC_RECV_CHN_MGNT_S g_stmProcRecvChnMgnt;

NUVI_API JVQV_STMPROC_SEND_CHN_S *JVQVStmProcGetOneIdleSendChnMgnt(u32 *idx);
NUVI_API JVQV_STMPROC_RECV_CHN_S *JVQVStmProcGetOneIdleRecvChnMgnt(u32 *idx);
NUVI_API JVQV_STMPROC_SEND_CHN_S *JVQVStmProcGetOneSendChnMgnt(u32 encNo);
NUVI_API JVQV_STMPROC_RECV_CHN_S *JVQVStmProcGetOneRecvChnMgnt(u32 decNo);
NUVI_API JVQV_STMPROC_SEND_CHN_S *JVQVStmProcGetOneSendChnMgntByIdx(u32 idx);
NUVI_API JVQV_STMPROC_RECV_CHN_S *JVQVStmProcGetOneRecvChnMgntByIdx(u32 idx);
NUVI_API void JVQVStmProcReleaseOneSendChnMgnt(u32 encNo, u32 seq, bool keep);
NUVI_API void JVQVStmProcReleaseOneRecvChnMgnt(u32 decNo);
NUVI_API u32 GetSeqNoFromChn(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API void SetOldSeqToChn(JVQV_STMPROC_SEND_CHN_S *chn, u32 seq);
/* ---- encoder stream intake ---- */
#define JVQV_STMPROC_ENC_HEAD_LEN 656u
#define JVQV_STMPROC_GIVEN_NALU_NUM 4u
/* The head of an encoded frame (payload of 0x6020); the Annex B frame follows it. */
typedef struct {
    u32 udwEncNo;
    u32 udwStmOutType;  /* 0 whole frame */
    u32 udwTimeStamp;
    u32 udwStmDataSize;
    u32 audwNaluLen[JVQV_STMPROC_GIVEN_NALU_NUM];  /* leading units with their 4-byte start codes; <= 4: none */
    u32 udwStartCodeCnt;
    u16 usLeftLen;
    u16 usRsv;
    u8 aucRsv[608];
    u32 udwTemporalLayer;  /* H.265 */
    u32 udwRsv;
} JVQV_STMPROC_ENC_RAW_STM_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_STMPROC_ENC_RAW_STM_S) == JVQV_STMPROC_ENC_HEAD_LEN, "the encoded-frame head is 656 bytes");

/* The codec's H.263 raw-stream record (payload of 0x6020 on an H.263 channel); the picture follows it. */
#define JVQV_STMPROC_H263_GROUP_NUM 2048u
#define JVQV_STMPROC_H263_DATA_AT 57384u
typedef struct {
    u32 udwEndBit;  /* end bit of the group, counted from the first bit of the data area */
    u32 audwRsv[5];
    u32 udwLen;     /* bytes */
} JVQV_STMPROC_H263_GROUP_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_STMPROC_H263_GROUP_S) == 28, "an H.263 group entry is 28 bytes");
typedef struct {
    u32 udwEncNo;
    u32 audwRsv0[2];
    u32 udwTimeStamp;
    u32 udwDataLen;
    u32 GroupNumber;
    u32 audwRsv1[2];
    u32 udwFrameStart;
    u32 udwFrameEnd;
    JVQV_STMPROC_H263_GROUP_S astGroup[JVQV_STMPROC_H263_GROUP_NUM];
} JVQV_STMPROC_H263_RAW_STM_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_STMPROC_H263_RAW_STM_S) == JVQV_STMPROC_H263_DATA_AT, "the H.263 record head");
/* An H.263 channel's picture record of msgLen bytes into its packer. */
NUVI_API u32 JVQVStmProcPackH263Stm(JVQV_STMPROC_SEND_CHN_S *chn, const JVQV_STMPROC_H263_RAW_STM_S *stm, u32 msgLen);
/* H.263+ (packet mode 1): the record's groups gathered into packets of at most H263MaxPktLen bytes;
 * avail is the number of data bytes the record holds behind its head. 0 on success, 1 on failure. */
NUVI_API u32 JVQVStmProcPackH263PlusRawStm(JVQV_STMPROC_SEND_CHN_S *chn, const JVQV_STMPROC_H263_RAW_STM_S *stm,
                                           u32 mode, u32 timestamp, u32 avail);
NUVI_API u32 JVQVStmProcPackH263PlusRtp(JVQV_STMPROC_SEND_CHN_S *chn, const u8 *data, u32 sbit, u32 ebit, u32 len,
                                        u32 marker, u32 seq, u32 timestamp, u32 *pktLen);
/* The H.263 packer's packet callback: the RTP header in front, then on as every packet of the channel. */
NUVI_API u32 JVQVStmH263PackSend(void *chn, u8 *data, i32 len, u32 marker);

/* One encoded frame of msgLen bytes (head included) into the send channel's payload handle. */
NUVI_API u32 JVQVStmProcReceiveEncRawStm(const JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcPackH264RawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen);
NUVI_API u32 JVQVStmProcPackH265RawStm(JVQV_STMPROC_SEND_CHN_S *chn, JVQV_STMPROC_ENC_RAW_STM_S *stm, u32 msgLen);
NUVI_API u32 JVQVStmProcFindStartCode(JVQV_STMPROC_ENC_RAW_STM_S *stm, const u8 *data, u32 len, u32 *codeLen);
/* The next unit's length at data (a given length first, else by scanning), 0 on the first call, which skips
 * the leading start code, 0xFFFFFFFF when no start code follows or a given unit would pass limit. */
NUVI_API u32 JVQVStmProcFindNaluDataHeader(JVQV_STMPROC_ENC_RAW_STM_S *stm, const u8 *data, u32 len, u32 notFirst,
                                           u32 limit, u32 *codeLen);
/* 1 when the channel's dynamic Reed-Solomon groups apply to this frame; fragLen is then the fragment size. */
NUVI_API u32 JVQVStmProcIsUseSecDynamicRs(JVQV_STMPROC_SEND_CHN_S *chn, u32 frameLen, u32 *fragLen, u32 iFrame);
/* The protection group state for the next frame: FrmDataNum data packets wanted from it. */
NUVI_API u32 JVQVStmProcUseSec36DynamicRs(JVQV_STMPROC_SEND_CHN_S *chn, u32 frameLen, u32 *fragLen, u32 iFrame);
NUVI_API u32 JVQVStmProcGetSliceFuANum(u32 len, u32 fragLen);
NUVI_API u32 JVQVStmProcGetLastSliceFuANum(u32 sliceFrags, u32 frmDataNum, u32 sent);
NUVI_API u32 JVQVStmProcJudgeIframe(const JVQV_STMPROC_ENC_RAW_STM_S *stm);
NUVI_API void JVQV_StmProcSetH265FrameLayer(u8 *nalHeader, u32 layer);
NUVI_API u32 JVQVStmProcCheckFrameStart(u32 type, u32 preType, u32 csrcBytes, const u8 *pkt, u32 *frameStart, u32 len);
NUVI_API u32 JVQVStmProcH265CheckFrameStart(u32 type, u32 preType, u32 csrcBytes, const u8 *pkt, u32 *frameStart,
                                            u32 len);
NUVI_API extern const u32 m_udwSPLeftBitTable[33];    /* word i: 0x80000000 >> i, word 32: 0 */
NUVI_API extern const u32 m_udwSPRightMaskTable[33];  /* word i: 2^i - 1 */
NUVI_API u32 JVQVStmProcCheckPreRTPNaluTypeIsSpsPps(u32 type);
NUVI_API u32 JVQVStmProcH265CheckPreRTPNaluTypeIsSpsPps(u32 type);
NUVI_API u32 JVQVStmProcIsH264SpecificNalType(u8 header, u32 type);
NUVI_API u32 JVQVStmProcIsH265SpecificNalType(u8 header, u32 type);
/* Offset of the next start code in data, 0xFFFFFFFF for none (or a null argument). */
NUVI_API u32 JVQVStmProcFindNaluLength(const u8 *data, u32 len, u32 *codeLen);
/* A PACSI unit records its NRI; every later unit of the frame gets that NRI. */
NUVI_API u32 JVQVStmProcCheckH264Pacsi(u8 *unit, u32 *pacsiFound, u8 *nri);

/* ---- an assembled frame to the decoder ---- */
#define JVQV_STMPROC_RAW_FRAME_LEN 1536000u
/* The head of a receive channel's frame buffer; the stream starts behind it. */
typedef struct {
    u32 udwDecNo;
    u32 udwRsv0;
    u32 udwTimeStamp;
    u32 udwMark;
    u32 udwTsDiff;
    u32 udwFrameNo;
    u16 usSpsLen;
    u16 usPpsLen;
    u16 usVpsLen;
    u16 usRsv1;
    u32 udwRsv2;
} JVQV_STMPROC_RAW_STM_HEAD_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_STMPROC_RAW_STM_HEAD_S) == 36, "the frame head is 36 bytes");
/* The channel's frame buffer as 0x601D to VDECSTM; the channel lets go of the buffer either way. */
NUVI_API u32 JVQVStmProcSendRawStm2Dec(JVQV_STMPROC_RECV_CHN_S *chn, u32 tsDiff);
/* The frame count of the current 500 ms window (ten windows kept). */
NUVI_API u32 JVQVStmProcRecvRecodeFrmNum(JVQV_STMPROC_RECV_CHN_S *chn);

/* ---- receive path: 0x6014 to raw frames ---- */
#define JVQV_STMPROC_PROTO_H263 1u
#define JVQV_STMPROC_PROTO_RTV 4u
/* One received packet (packet and 12-byte trailer) on VSPR; the packet's buffer is given back on every path. */
NUVI_API u32 JVQVStmProcReceiveDecStm(JVQV_STMPROC_MSG_S *msg);
/* The debug packet counter of the current half-second slot (ten kept). */
NUVI_API u32 JVQVStmProcRecvRecodePktNum(JVQV_STMPROC_RECV_CHN_S *chn);
/* The receive window: takes one received packet of the channel and hands it
 * and the packets it frees on to `next` in number order (duplicates and
 * packets too late for their place go back to their pool); the ORed
 * results of next. */
typedef u32 (*JvqvStmProcInOrderFn)(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len);
NUVI_API u32 JVQVStmProcOrderTake(JVQV_STMPROC_RECV_CHN_S *chn, u8 *pkt, u32 len, JvqvStmProcInOrderFn next);
/* Gives back what the channel's window holds (the channel goes). */
NUVI_API void JVQVStmProcOrderDrop(JVQV_STMPROC_RECV_CHN_S *chn);
/* A gap's timer came (MSG_STMPROC_RECV_WINDOW_DUE: ulParam1 the decoder
 * number, ulParam2 the gap's number): when that gap is still open, its
 * packets are lost and what waited behind it goes on to `next`. */
NUVI_API u32 JVQVStmProcOrderDue(JVQV_STMPROC_RECV_CHN_S *chn, u32 gapNo, JvqvStmProcInOrderFn next);
/* The same for decoder decNo's channel, with the receive path's own next step. */
NUVI_API u32 JVQVStmProcReceiveWindowDue(u32 decNo, u32 gapNo);
/* Bytes a frame may fill: the largest frame, or less when the pool's buffers are smaller. */
NUVI_API u32 JVQVStmProcRawFrameCapacity(void);

/* ---- discard rules and I-frame requests (len counts the RTP packet) ---- */
/* Decode frame mode after a gap: 0 keep only a predicted slice starting a picture, 1 keep predicted slices,
 * 2 also keep parameter sets and IDR/IRAP packets unless the output is frozen. */
NUVI_API extern u32 g_ulJvqvDecodeFrameMode;
NUVI_API u32 JVQVStmIsNeedCheckDiscard(const JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmIsDecOutputModeFreeze(const JVQV_STMPROC_RECV_CHN_S *chn);
/* 1: drop the packet (the caller returns it), 0: keep it. */
NUVI_API u32 JVQVStmDecCheckDiscardPackage(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len);
NUVI_API u32 JVQVStmH264DecCheckDiscardPackage(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 freeze, u32 len);
NUVI_API u32 JVQVStmH265DecCheckDiscardPackage(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 freeze, u32 len);
NUVI_API void JVQVStmH264CheckAndReportIFrame(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len);
NUVI_API void JVQVStmH265CheckAndReportIFrame(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len);
NUVI_API void JVQVStmDecReportIFrameToApp(JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API void JVQVStmDecReqIFrameProc(JVQV_STMPROC_RECV_CHN_S *chn, u32 force);
NUVI_API u32 JVQVStmIsNeedReqIFrame(const JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API u32 JVQVStmIsH264BP(const JVQV_STMPROC_RECV_CHN_S *chn);
NUVI_API void JVQVStmSetH264ProfileIdc(JVQV_STMPROC_RECV_CHN_S *chn, const u8 *buf, u32 len);

/* ---- frame-rate adjustment: the rate the encoder really uses, 0 for none ---- */
NUVI_API extern u32 g_JvqvStmFrAdaptMode;
NUVI_API extern u32 g_bAuxStmFrTabMode;
NUVI_API u32 JVQVStmProcAdjustFrameRate(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmProcAdjustH264BpFrmRate(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmProcAdjustH264HpFrmRate(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmProcAdjustH265FrmRate(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmProcAdjustH263FrmRate(const JVQV_STMPROC_SEND_CHN_S *chn);
NUVI_API u32 JVQVStmPorcCalcAdjustFrmRate(u32 tableRate, u32 cfgRate, u32 inRate);
NUVI_API u32 JVQVStmProcIsLimitTo25Fps(u32 protocol, u32 frameRate, u32 format);
NUVI_API u32 JVQVStmProcSetFrAdaptMode(JVQV_STMPROC_MSG_S *msg);

/* The free state of both tables and the buffer functions in every record. */
NUVI_API void JVQVStmProcInitChnTables(void);
NUVI_API void JVQVStmProcRegFunx(JvqvStmProcGetBufFn getBuf, JvqvStmProcRtnBufFn rtnBuf);

/* ---- the record of the last control messages ---- */
#define JVQV_STMPROC_RECORD_NUM 1000u
typedef struct {
    u32 udwContentIdx;  /* 0xFFFFFFFF: none */
    JVQV_STMPROC_MSG_S stMsg;
    JVQV_S_SYSTIME stTime;
} JVQV_STMPROC_MSG_ENTRY_S;
typedef struct {
    u32 udwMsgId;
    u8 aucPayload[256];
} JVQV_STMPROC_CONTENT_S;
typedef struct {
    u32 udwMsgIdx;
    u32 udwMsgCnt;
    JVQV_STMPROC_MSG_ENTRY_S astMsg[JVQV_STMPROC_RECORD_NUM];
    u32 udwContentIdx;
    u32 udwContentCnt;
    JVQV_STMPROC_CONTENT_S astContent[JVQV_STMPROC_RECORD_NUM];
} JVQV_STMPROC_MSG_RECORD_S;
NUVI_API JVQV_STMPROC_MSG_RECORD_S *JvqvStmprocGetMsgRecord(void);
NUVI_API void JvqvStmprocRecordMsg(const JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JvqvStmprocInitMsgRecord(void);
/* spGetLastMsg <n>: the newest n recorded messages (0: all, at most 1000), newest first. */
NUVI_API u32 JVQVStmProcDbgPrintMsg(u32 argc, char **argv, u32 shellId, u32 connId);
/* spMsgContent <j>: content entry j (0..999) printed as the record its message carries. */
NUVI_API u32 JVQVStmProcDbgPrintMsgContent(u32 argc, char **argv, u32 shellId, u32 connId);
/* Each field of the record that lies inside the len bytes at rec. */
NUVI_API u32 JVQVStmProc_PrintEncConfigStruct(JvqvDbgOut *out, const void *rec, u32 len);
NUVI_API u32 JVQVStmProc_PrintDecConfigStruct(JvqvDbgOut *out, const void *rec, u32 len);
NUVI_API u32 JVQVStmProc_PrintEncParamStruct(JvqvDbgOut *out, const void *rec, u32 len);
NUVI_API u32 JVQVStmProc_PrintDecParamStruct(JvqvDbgOut *out, const void *rec, u32 len);

/* ---- jvqv debug command rows (sptask, spinfo, tndinfo, the flag commands, setSecMatrix) ---- */
#define JVQV_STMPROC_DBG_BUF_LEN 3700
#define JVQV_STMPROC_DBG_CMD_NUM 8u
typedef struct {
    i32 lClient;      /* -1 while the buffer belongs to nobody */
    u32 udwSubClient;
    i32 lUsedLen;
} JVQV_STMPROC_DBG_OUT_S;
typedef u32 (*JvqvStmProcDbgFn)(u32 argc, char **argv, u32 client, u32 sub);
typedef struct {
    const char *name;
    const char *description;
    const char *help;
    JvqvStmProcDbgFn handler;
} JVQV_STMPROC_DBG_CMD_S;
/* The rows stream processing gives the engine's command table. */
NUVI_API extern const JVQV_STMPROC_DBG_CMD_S g_stStmProcDbgCmd[JVQV_STMPROC_DBG_CMD_NUM];
NUVI_API extern u32 g_sec36DataNum;
NUVI_API extern u32 g_sec36CheckNum;
NUVI_API extern u32 g_sec36RntRate;
/* The buffer becomes the client's; text still waiting for another client is sent to it first. */
NUVI_API void JvqvStmProcDbgPrintStart(u32 client, u32 sub);
/* Appends to the buffer (cut at 3699 bytes); sends when fewer than 512 bytes are free. 0 or 1. */
NUVI_API u32 JvqvStmProcDbgPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
NUVI_API void JvqvStmProcDbgPrintSend(u32 client, u32 sub);
NUVI_API u32 JVQVSetSec3DebugLevel(u32 level);
NUVI_API u32 JVQVStmProcDbgProctask(u32 argc, char **argv, u32 client, u32 sub);
NUVI_API u32 JVQVStmProcDbgGetChnInfo(u32 argc, char **argv, u32 client, u32 sub);
NUVI_API u32 JVQVStmProcDbgGetTndInfo(u32 argc, char **argv, u32 client, u32 sub);
/* FEC encoder state of send channel chn (12 and above: all) to the client. */
NUVI_API void JVQVSecEncTndInfo(u32 client, u32 sub, u32 chn);
/* FEC decoder state of receive channel chn (50 and above: all) to the client: the status, or with errRecord the
 * error-record words, or with lossTable the loss tables. */
NUVI_API void JVQVSecDecTndInfo(u32 client, u32 sub, u32 chn, u32 errRecord, u32 lossTable);
/* "Sec1.0", "Sec2.0", "Sec3.0" for EC types 3, 4, 5, else "Unknow". */
NUVI_API const char *JVQVStmProcDbgSecModeToStr(u32 ecType);
NUVI_API u32 JVQV_DbgGetDiscardFlagInfo(u32 argc, char **argv, u32 client, u32 sub);
NUVI_API u32 JVQV_DbgSetDiscardFlagInfo(u32 argc, char **argv, u32 client, u32 sub);
NUVI_API u32 JVQV_DbgGetAuxStreamFRModeInfo(u32 argc, char **argv, u32 client, u32 sub);
NUVI_API u32 JVQV_DbgSetAuxStreamFRModeInfo(u32 argc, char **argv, u32 client, u32 sub);
NUVI_API u32 JVQV_DbgSetSec36DataCheckNum(u32 argc, char **argv, u32 client, u32 sub);

/* ---- tasks and control ---- */
NUVI_API u32 JVQVStmProcInit(void);
NUVI_API u32 JVQVStmProcCtrlCreateTimer(void);
NUVI_API u32 JVQVStmProcCtrlMsgDeal(JVQV_STMPROC_MSG_S *msg);
NUVI_API void *JVQVStmProcCtrlTask(void *arg);
NUVI_API void *JVQVStmProcStmRecvTask(void *arg);
NUVI_API void *JVQVStmProcStmSendTask(void *arg);
NUVI_API u32 JVQVStmProcCtrlMsgHandler(TagMsgBlock *block);
NUVI_API u32 JVQVStmProcStmRecvMsgHandler(TagMsgBlock *block);
NUVI_API u32 JVQVStmProcStmSendMsgHandler(TagMsgBlock *block);
NUVI_API u32 JVQVStmProcAdaptSendMsg(const JVQV_STMPROC_MSG_S *rec, u32 recvCpuId, const void *payload, u32 len);

/* ---- send-channel control (payload at ulParam1) ---- */
NUVI_API extern u32 g_udwSecHpMode;
NUVI_API extern u16 g_udwSecCloseTime;
NUVI_API u32 JVQVStmProcCreateEnc(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcUpdateEnc(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcDeleteEnc(JVQV_STMPROC_MSG_S *msg, u32 forward);
NUVI_API u32 JVQVStmProcSetEncFrameRate(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetEncBitRate(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcReqEncIFrame(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetEncIFrameInterval(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetEncSecCap(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetRemoteLostRate(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetSecHpMode(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetSecCloseTime(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetEncStartFlag(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetIsAuxDelay(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcReportEncStatue(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcReportZirEncStatue(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcUpdateSecState(void);
/* A fresh non-zero SSRC, unlike every live send channel's. */
NUVI_API u32 JVQVStmProcNewSsrc(void);

/* ---- receive-channel control (payload at ulParam1) ---- */
NUVI_API u32 JVQVStmProcCreateDec(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcUpdateDec(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcDeleteDec(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcPauseDec(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcFreezeDec(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetDecOutputMode(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetDecDiscardFrameMode(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetDecSecCap(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetLocalLostRate(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSetDecNeedReport(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcReportDecFormat(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcReportDecStatue(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcTransReqIFrame(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcTransDecReportRecvIFrame(JVQV_STMPROC_MSG_S *msg);
NUVI_API u32 JVQVStmProcSec3UpdateProto(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol);
NUVI_API u32 JVQVStmProcSec6UpdateProto(JVQV_STMPROC_RECV_CHN_S *chn, u32 protocol);
NUVI_API u32 JVQVStmProcUpdateRfc3984(JVQV_STMPROC_RECV_CHN_S *chn, const tagJVQV_STMPROC_DEC_CONFIG_S *cfg);
NUVI_API void JVQVStmProcUpdateDecNoZirAux(JVQV_STMPROC_RECV_CHN_S *chn, tagJVQV_STMPROC_DEC_CONFIG_S *cfg);
NUVI_API u32 JVQVStmProcUpdateDecSendMsg(tagJVQV_STMPROC_DEC_CONFIG_S *cfg, JVQV_STMPROC_MSG_S *msg);

/* ---- status reports and their log records ---- */
#define JVQV_STMPROC_ENC_STATUS_WORDS 32u
#define JVQV_STMPROC_ZIR_STATUS_WORDS 16u
#define JVQV_STMPROC_DEC_STATUS_WORDS 80u
#define JVQV_STMPROC_DEC_ERR_NUM 11u
#define JVQV_STMPROC_DEC_TIME_NUM 14u
#define JVQV_STMPROC_LOG_TIME_LEN 64u
typedef struct {
    u32 udwStmType;
    u32 udwWidth;
    u32 udwHeight;
    u32 udwFrmRate;
    u32 udwBitRate;
    u32 udwSecCap;
    u32 udwIReqNum;
    u32 udwIFrameNum;
    u32 udwColorGamut;
    u32 udwRR;
    char acTime[JVQV_STMPROC_LOG_TIME_LEN];
} JVQV_STMPROC_ENC_LOG_S;
typedef struct {
    u32 udwStmType;
    u32 udwWidth;
    u32 udwHeight;
    u32 udwViFrmRate;
    u32 udwVoFrmRate;
    u32 udwVpFrmRate;
    u32 udwBitRate;
    u32 udwColorDepth;
    u32 udwColorGamut;
    u32 udwDynamicRange;
    u32 udwSecCap;
    u32 udwIRequestNum;
    u32 udwIFrameNum;
    u32 audwTime[JVQV_STMPROC_DEC_TIME_NUM];  /* seven image, then seven stream delay classes */
    char acTime[JVQV_STMPROC_LOG_TIME_LEN];
} JVQV_STMPROC_DEC_LOG_S;
NUVI_API extern JVQV_STMPROC_ENC_LOG_S g_encLogRecord[JVQV_STMPROC_SEND_CHN_NUM][2];
NUVI_API extern JVQV_STMPROC_DEC_LOG_S g_decLogRecord[JVQV_STMPROC_DEC_NO_NUM];
NUVI_API void JVQVStmProcDecTimerTask(const u32 *status);
NUVI_API void JVQVStmProcRecordDecErr(u32 decNo, const u32 *prev, const u32 *cur, const JVQV_STMPROC_RECV_CHN_S *chn);
/* True for a channel whose FEC can deal with sporadic loss (SEC 3 or 5 on H.264 high profile or H.265). */
NUVI_API bool JVQVStmProcIsAbleToDealSporadicLoss(const JVQV_STMPROC_SEND_CHN_S *chn);

/* ---- the 32 debug counters ---- */
enum {
    STMPROC_RECV_FULL_FRAME = 0,
    STMPROC_FIND_NALU_HEADER,
    STMPROC_FIRST_NALU_HEADER,
    STMPROC_SECOND_NALU_HEADER,
    STMPROC_LAST_NALU_HEADER,
    STMPROC_3984_PACK_PROC,
    STMPROC_3984_CLOSE_PROC,
    STMPROC_3984_FU_A,
    STMPROC_3984_STAP_A,
    STMPROC_3984_SINGLE_PACK,
    STMPROC_FUA_SINGLE_PACK,
    STMPROC_FUA_BUFF_ERROR,
    STMPROC_SEND_FULL_RTP,
    STMPROC_SEC_ENC_PROC,
    STMPROC_SEC_ENC_RETBUF,
    STMPROC_SEC_ENC_PACK,
    STMPROC_RECV_RTP_PACK,
    STMPROC_SEC_DEC_TIMES,
    STMPROC_SEC_DEC_RTP,
    STMPROC_UNPACK_RTP_PROC,
    STMPROC_UNPACK_FU_A,
    STMPROC_UNPACK_STAP_A,
    STMPROC_UNPACK_OTHER_PACK,
    STMPROC_UNPACK_SINGLE_PACK,
    STMPROC_UNPACK_UNVALID_PACK,
    STMPROC_UNPACK_TO_RAWSTM,
    STMPROC_DEC_FULL_FRAME,
    STMPROC_UNPACK_LONG_FRAME,
    STMPROC_UNPACK_H265_FU_A,
    STMPROC_UNPACK_H265_STAP_A,
    STMPROC_UNPACK_PACSI,
    STMPROC_UNPACK_H265_SEI,
    STMPROC_STAT_NUM
};

NUVI_API extern u32 g_udwStmProcDebugStat[STMPROC_STAT_NUM];
NUVI_API extern u32 g_ulJvqvRecvFullIFrame[JVQV_STMPROC_DEC_NO_NUM];
NUVI_API extern u32 g_ulJvqvDisOneStream;
NUVI_API extern u32 g_udwSpTraceLevel;

NUVI_API void JVQVStmProcStat(u32 counter);
NUVI_API u32 JVQV_GetSpTraceLevel(void);
/* The four debug flags {0, 0, 1, 0} at load: flag 2 switches the FEC, flag 3 the receive frame counter. */
NUVI_API u32 *JVQV_GetDbgFlage(void);
NUVI_API void SetMaxNaluLenFromXml(u32 len);
NUVI_API u32 GetMaxNaluLenFromXml(void);

/* ---- adapt layer ---- */
NUVI_API void *JVQVStmProcAdaptGetBuf(u32 *len, u32 bufType);
NUVI_API void JVQVStmProcAdaptRtnBuf(void *buf, u32 len, u32 bufType);
NUVI_API u32 JVQVStmProcAdaptGetMsTime(void);
/* The millisecond clock stream processing reads (null: the system run time); tests run periods with it. */
NUVI_API void JVQVStmProcAdaptSetMsClock(u32 (*clock)(void));

/* ---- stream capture points: port + channel number goes to the engine's capture task ---- */
#define JVQV_STMPROC_CAP_ENC_BEFORE_SEC 9400u
#define JVQV_STMPROC_CAP_ENC_AFTER_SEC 9500u
#define JVQV_STMPROC_CAP_DEC_BEFORE_SEC 9600u
#define JVQV_STMPROC_CAP_DEC_AFTER_SEC 9700u
#define JVQV_STMPROC_CAP_DEC_AFTER_DISCARD 9900u
/* 0 when the point is off or the copy went out; a point's result is also counted in g_stStmCapPoint. */
NUVI_API u32 JVQVStmProcAdaptStmCapture(u16 port, u32 chnNo, u8 *buf, u32 len);
NUVI_API u32 JVQVStmProcStmCaptureEncBeforeSec(u16 port, u32 chnNo, u8 *buf, u32 len);
NUVI_API u32 JVQVStmProcStmCaptureEncAfterSec(u16 port, u32 chnNo, u8 *buf, u32 len);
NUVI_API u32 JVQVStmProcStmCaptureDecBeforeSec(u16 port, u32 chnNo, u8 *buf, u32 len);
NUVI_API u32 JVQVStmProcStmCaptureDecAfterSec(u16 port, u32 chnNo, u8 *buf, u32 len);
NUVI_API u32 JVQVStmProcStmCaptureDecAfterDiscard(u16 port, u32 chnNo, u8 *buf, u32 len);

/* ---- RTP buffer functions (0..11 send, 12..61 receive) ---- */
NUVI_API u32 RFC3984GetFreeRTPBuf(u32 chn, u8 **buf, i32 *len);
NUVI_API u32 RFC3984RtnFreeRTPBuf(u32 chn, u8 *buf, i32 len);
NUVI_API u32 RFC3984SendFullRTPBuf(u32 chn, u8 *buf, i32 len);

/* ---- what stream processing shares with the FEC control (video/fec) ---- */
/* The size of a channel's RTP buffers, the debug switches, the buffer
 * heap size and the report to the application. */
#define JVQV_STMPROC_RTP_BUF_LEN 2048u
extern u32 g_udwDbgFlage[4];
u32 JVQVStmProcAdaptGetHeapSize(u32 bufType);
u32 JVQVStmProcChnSendMsgToAPP(JVQV_STMPROC_MSG_S *rec, u32 toVlcm, const void *payload, u32 len);
/* The H.263 and RTV receive, each disposing of its packet. */
u32 JVQVStmProcProcessH263Rtp(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
u32 JVQVStmProcProcessRTVRtp(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len);
#ifdef __cplusplus
/* Profile record and discard check of one packet; 1 when it was dropped (the caller returns it).
 * onCheck, when given, runs once the packet is found to need the check, before it. The check
 * counts test point dotCheck, a drop dotCheck + 1: the direct branch's, or the FEC sink's. */
#define JVQV_STMPROC_DOT_DISCARD_DIRECT 572u
#define JVQV_STMPROC_DOT_DISCARD_FEC 570u
u32 JVQVStmDecDiscardStep(JVQV_STMPROC_RECV_CHN_S *chn, u8 *buf, u32 len,
                          void (*onCheck)(JVQV_STMPROC_RECV_CHN_S *) = nullptr,
                          u32 dotCheck = JVQV_STMPROC_DOT_DISCARD_DIRECT);
#endif
/* The semaphore calls. */
void JVQVStmProcAdaptSmP(OsSem *sem, u32 waitOption);
void JVQVStmProcAdaptSmV(OsSem *sem);

NUVI_EXTERN_C_END

/* A trace against the stream-processing trace level. */
#define JVQV_SP_TRACE(level, ...) \
    JVQV_Trace(JVQV_GetSpTraceLevel(), (level), "SP", __func__, (u32)__LINE__, __VA_ARGS__)

#endif /* JVQV_STMPROC_H */
