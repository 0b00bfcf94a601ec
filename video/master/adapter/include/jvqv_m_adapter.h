/*
 * The codec control adapter's routing half: the stream and port tables
 * (jvqv_m_main_stream.cpp), the switch communication adapter with its ready
 * rings (jvqv_m_commadp.cpp), the local and remote stream tasks VLCM and
 * VRMS with their loops (jvqv_m_stm.cpp), conference start and end with the
 * send timer, and the mouse streams (jvqv_m_main_func.cpp). Main control and
 * the switch call in; the adapter calls down into the engine base and posts
 * to the switch and stream processing.
 *
 * Locks: the routing records' semaphores (local before remote) are never
 * held while a ring's lock is taken by the same path the other way round;
 * a ring lock is innermost.
 */
#ifndef JVQV_M_ADAPTER_H
#define JVQV_M_ADAPTER_H

#include "jvqv_base.h"
#include "jvqv_ctrl_adp.h"
#include "jvqv_m_enc_policy.h"

NUVI_EXTERN_C_BEGIN

/* ---- number spaces ---- */
#define VIDEO_STREAM_NO_BUTT 255u
#define VIDEO_REM_STREAM_BUTT 28u
#define VIDEO_WALLPAPER_STREAM_BEGIN 29u
#define VIDEO_WALLPAPER_STREAM_BUTT 31u
#define JVQ_V_WALLPAPER_BUTT 2u
#define VIDEO_ENC_STREAM_BEGIN 96u
#define VIDEO_ENC_STREAM_END 107u
#define VIDEO_ENC_STREAM_NUM 12u
#define VIDEO_MOUSE_STREAM_BEGIN 200u
#define VIDEO_MOUSE_STREAM_END 205u
#define JVQV_ENC_PORT_BUTT 12u
#define JVQV_DEC_PORT_BUTT 28u
#define JVQ_V_STM_BUTT 6u
#define JVQV_PROTO_NONE 7u
#define VIO_SEND_IMAGE_BEGIN 206u
#define VIDEO_REM_IMAGE_BEGIN 150u
#define VIDEO_IMAGE_TYPE_NONE 225u
#define VIDEO_CUSTOM_FMT 145u
#define VIDEO_FMT_NONE 148u
#define JVQV_CPU_LIST_MAX 16u
#define JVQV_NO_SEC_OVERRIDE 6u
#define JVQV_DEC_PORT_WORK_LEN 768u

/* Engine stream types. */
#define JVQV_STM_TYPE_MAIN 0u
#define JVQV_STM_TYPE_AUX 1u
#define JVQV_STM_TYPE_ZIR_AUX 2u
#define JVQV_STM_TYPE_DATA_AUX 3u

/* The feedback function into VIO (handle, argument, VIO message id, data): VIO's own event callback. */
typedef void (*JvqvFxnFeedbackVIO)(u64 handle, u64 arg, u32 msgId, u64 data);

/* ---- the records of the stream and port tables ---- */
typedef struct {
    u32 ulStreamNo;
    u32 bEnable;
    u32 StreamMode;    /* 1 send, 0 receive or wallpaper */
    u32 StreamState;
    u32 reserved;
} VIDEO_S_STREAM_INFO;
NUVI_STATIC_ASSERT(sizeof(VIDEO_S_STREAM_INFO) == 20, "common stream record is five words");

typedef struct {
    u32 ulEncPortNo;
    u32 ulMSEncOption;
    u32 reserved1[4];
    u32 ulDeleteNum;
    u32 ulFastUpdateNum;
    u32 bLocLoop;
    u32 bLocLoopInConf;
    u32 ulDstStreamNo;
    u32 bRemLoop;
    u32 ulRemStreamNo;
    u32 ulUICfgFrameRate;
    u32 ulCustFrameRate;
    u32 ulEncRealFR;
    u32 bBlueFlag;
    u32 ulImgType;
    u32 bRecreateFlag;
    u32 ulUICfgFRFlag;
} VIDEO_S_STM_ENC_CFG;
NUVI_STATIC_ASSERT(sizeof(VIDEO_S_STM_ENC_CFG) == 80, "encoder configuration is 20 words");

typedef struct {
    u32 DecPortNo;
    u32 ulImgType;
    u32 VidCreateNum;
    u32 VidDeleteNum;
    u32 McCreateNum;
    u32 McDeleteNum;
    u32 ReqIfrmOK;
    u32 ReqIfrmErr;
    u32 ArqDelayTime;
    u32 ArqState;
    u32 CfgFrameRate;
    u32 RealFrameRate;
    u32 bRemLoop;
    u32 ulLocStreamNo;
    u32 bLocLoop;
    u32 bLocLoopInConf;
    u32 ulSrcStreamNo;
} VIDEO_S_STM_DEC_CFG;
NUVI_STATIC_ASSERT(sizeof(VIDEO_S_STM_DEC_CFG) == 68, "decoder configuration is 17 words");

/* The send-stream record. The client parameter blocks are the adapter interface's (jvqv_ctrl_adp.h). */
typedef struct {
    u64 queueHandle;
    u32 ulStreamNo;
    u32 udwStreamType;
    u32 udwChannelNo;
    u32 FluentLevel;
    u32 udwProto;
    u32 udwFormat;
    u32 udwFR;
    u32 udwBR;
    u32 udwEncBR;
    u32 udwTotalBitrate;
    u32 udwRfcNum;
    u32 udwMSEncOption;
    u32 udwMBTYPE;
    u32 h265EncProfile;
    u32 H264EncLevel;
    u32 H264EncProfile;
    u32 H264EncPT;
    u32 H263EncPT;
    u32 EnableCABAC;
    u32 EnableTrans8x8Mode;
    u32 udwScalability;
    u32 udwStreamNoSrc;
    u64 udwDtFmtCap;
    u32 udwLatestLostRate;
    u32 udwSetPktChk;
    u32 udwROIEnable;
    u32 udwISFieldEnc;
    u32 udwTIPCommFlag;
    u32 bIsZirAuxStmCodec;
    u32 bAddExtraByteInPayload;
    u32 bInEncryptConf;
    u32 bIs4E1;
    u32 udwSecCap;
    u32 udwIs480P;
    u32 bExternalSend;
    u32 udwChannelType;
    u64 ulWork64;          /* working fields cleared when the encoder is created */
    u32 udwWork32;
    u32 udwReduceRate;
    JVQ_V_FEC_PARAMS stFecParams;
    u32 FecSetFlag;
    JVQ_V_H263_PARAMS stH263Params;
    u32 H263ParamsFlag;
    JVQ_V_H264_PARAMS stH264Params;   /* the unstored middle words stay 0 */
    u32 H264ParamsFlag;
    JVQ_V_H265_PARAMS stH265Params;
    u32 H265ParamsFlag;
    JVQ_V_ENC_PARAMS stEncParams;     /* the client's parameters (reset: StmType 6, SvcResType 5, colorGamut 3) */
    u32 EncParamsFlag;
    u32 bFirstSetFlag;
    JVQ_V_PRE_PROCESS_PARAMS stPreParams;
    u32 PreParamsFlag;
    u32 uiLevel;                      /* capability parameters */
    u64 uiDtFmtCap;
    u32 H264CapParamsFlag;
    JVQ_V_ENC_PARAMS_EX stParamsEx;
    u32 bEncParamsExFlag;
    u32 udwCapStreamNo;               /* capture words */
    u32 udwConnectInEngNo;
    u32 udwEncLocation;
    u32 udwCapImgType;
    u32 bConnect;
    u32 uiPosX;            /* encode region */
    u32 uiPosY;
    u32 uiWidth;
    u32 uiHeight;
    u32 bSetFmtFlag;
    u32 udwEncLinkNum;
    u32 isAnnoPageSrc;
    u32 bEncStarted;
    u32 bIsSTG;
    u32 bIsSvc;
    u32 eSvcResType;
    u32 statistics[15];
    JVQV_ENC_QUALITY_COUNTERS stQuality;
    u32 udwEncCpuId;
    u32 cfgColorGamut;
    VIDEO_S_STREAM_INFO *pstStreamInfo;
    JvqvFxnFeedbackVIO pCallbackFunc;
    /* What the encoder creation reads besides the client's records (jvqv_m_main_enc_stm.cpp). */
    u32 udwFastIFrTime;
    u32 bSupportHarq;
    u32 bInnerReCreate;
    u32 ulInnerReCreateWord;  /* the word that follows bInnerReCreate */
    u32 bAnnotation;
    u32 udwTNDCap;            /* 1: the FEC capability is set at creation (main control) */
    u32 bAnnoReCreate;        /* 1: a recreation left this annotation stream as it was (debug dump) */
} VIDEO_S_STM_ENC_INFO;

/* The receive statistics and the detailed decoder counters of a receive stream: the record's working and
 * statistics area, cleared whole when the decoder is deleted. */
#define JVQV_DEC_STAT_AREA_LEN 640u
typedef struct {
    u32 recv[16];                 /* the words JVQ_V_DEC_RECV_STATISTICS copies */
    u32 MaxChannelDecodeDelay;
    u32 MinChannelDecodeDelay;
    u32 MeanChannelDecodeDelay;
    u32 CurrentChannelDecodeDelay;
    u32 ParseSrtpFail;
    u32 ParseSrtpFailNext;        /* the counter that follows ParseSrtpFail */
    u32 DecErrorCnt;
    u32 NoDecDataCnt;
    u64 RcvFrameCounts;
    u64 DecFrameCounts;
    u64 DecBytesOut;
    u64 RcvFirFrameCount;
    u64 RcvRedBytes;
    u64 ChannelDecodeOverTimeCnt;
    u64 DecNonKeyFrameSize;
    u64 DecNonKeyFrameCnt;
    u64 DecKeyFrameSize;
    u64 DecKeyFrameCnt;
    u32 RcvColorGamut;            /* the colour gamut of the last state report */
    u8 reserved[JVQV_DEC_STAT_AREA_LEN - 64 - 32 - 80 - 4];
} JVQV_STM_DEC_STAT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_STM_DEC_STAT_S) == JVQV_DEC_STAT_AREA_LEN, "the 640-byte statistics area");
/* Words of the receive statistics. */
#define JVQV_DEC_RECV_WIDTH 0u
#define JVQV_DEC_RECV_HEIGHT 1u
#define JVQV_DEC_RECV_FRAME_RATE 3u
#define JVQV_DEC_RECV_BIT_RATE 5u
#define JVQV_DEC_RECV_LOSS_RATE 7u
#define JVQV_DEC_RECV_LOST_NUM 9u
#define JVQV_DEC_RECV_JITTER 12u
#define JVQV_DEC_RECV_PT 13u
#define JVQV_DEC_RECV_PROFILE 14u

/* The receive-stream record, also the wallpaper decode stream record. */
typedef struct {
    u32 stmNoWord;
    u64 queueHandle;
    u32 ulStreamNo;
    u32 StreamType;
    u32 ChannelNo;
    u32 Protocol;
    u32 clientCodecType;
    u32 bSccFlag;
    u32 Format;
    u32 FrameRate;
    u32 SetPktChk;
    u32 RfcNum;
    u32 IsDecField;
    u32 TIPCommFlag;
    u32 SecMode;
    u32 H265Profile;
    u32 H264Level;
    u32 H264Profile;
    u32 H264PT;
    u32 H263PT;
    u32 udwRefWord;        /* set to 0 by the adaptation */
    u32 DecRefFrmCnt;
    u32 udwConstOne;       /* set to 1 by the adaptation */
    u32 AddExtraByte;
    u32 udwExtraWord;
    u32 bSTG;
    u32 bRemoteGw;
    u32 bIsSvc;
    u32 eSvcResType;
    u32 bAnnotation;
    u32 bExternalRecv;
    u32 udwCreateWord;     /* cleared when the decoder is created */
    JVQ_V_DEC_PARAMS decParams;  /* the client parameters; eStmType resets to 6 */
    u64 decParamsEx;       /* JVQ_V_DEC_PARAMS_EX, carried unchanged */
    u64 cfgCarryWord;      /* carried on into the decoder configuration */
    u8 cfgCarryByte;
    u32 DecParamsFlag;
    VIDEO_S_STREAM_INFO *pstStreamInfo;
    u32 udwImageType;
    JvqvFxnFeedbackVIO pCallbackFunc;
    u32 ulOsDecPort;
    u32 decColorGamut;
    u32 udwDecCpuId[JVQV_CPU_LIST_MAX];
    u32 udwCpuCount;
    u32 udwWallpaperLoc;
    u32 bWallpaperStop;
    u32 udwDecReportIFrameNum;  /* IDR frames the decoders reported */
    JVQV_STM_DEC_STAT_S stat;
} VIDEO_S_STM_DEC_INFO;

typedef struct {
    u32 bReady;
    u32 ulStreamNo;
    u32 ulStreamType;
    u32 ulChannelNo;
    u32 ulProtocol;
    u32 ulFormat;
    u32 H265Profile;
    u32 H264Level;
    u32 H264Profile;
    u32 H264PT;
    u32 H263PT;
    u32 H263MultiGobMode;
    u32 bLocLoop;
    u32 dstDecPortNo;
    u32 FluentLevel;
    u32 TargetFormat;
    u32 SecCap;
    u32 LostRate;
    u32 IFrmReqNum[4];     /* reasons 1, 2, 4 and 3, in this order */
    u32 MaxNaluSize;
    u32 IFrmReqTotal;
    u32 ForceKeyFrameNum;
    u32 bIsSvc;
    u32 eSvcResType;
    u32 udwEncCpuId;
    u32 colorDepth;
    u32 cfgColorGamut;
    u32 colorGamut;
    u32 dynamicRange;
    /* Filled by the encoder creation (jvqv_m_main_enc_stm.cpp); "kept" fields survive JVQV_Enc_Initial. */
    u32 SetPktChk;
    u32 RfcNum;
    u32 ulFieldFlag;
    u32 TIPCommFlag;
    u32 FastIFrTime;
    u32 ulBitRate;            /* bit/s */
    u32 ulTotalBitRate;       /* bit/s */
    u32 MBTYPE;
    u32 H263AuxFmt;           /* kept */
    u32 EnableCABAC;
    u32 EnableTrans8x8;
    u32 bAnnotation;
    u32 isAnnoPageSrc;
    u32 ulImageType;          /* kept */
    u32 ulEncLinkNum;         /* kept */
    u32 ulCameraFlag;
    u32 ulCaptureValue;       /* kept */
    u32 bLocLoop2;            /* the second local-loop flag */
    u32 ulAdaptMode;          /* the target adapt mode */
    u32 ulCustWidth;
    u32 ulCustHeight;
    u32 SendBlueFlag;
    u32 IsPlasterIcon;
    u32 ViFrameRate;
    u32 McFrameRate;
    u32 CfgFrameRate;
    u32 EncFrameRate;
    u32 ulCurBitRate;         /* bit/s; main control refreshes it from the encoder's reports */
    u32 ulCurWord;
    u32 SecEnable;
    u32 constLostNum;         /* kept */
    JVQV_S_SYSTIME stStartTime;
    u32 ROIEnable;            /* kept */
    u32 ClearOrSmooth;        /* kept */
    JVQV_VIDEO_PARAM_S cfgVideo;   /* the adapt mode word of each is kept */
    JVQV_VIDEO_PARAM_S stVinVideo;
    JVQV_VIDEO_PARAM_S tarVideo;
    u32 ulAddExtraByte;
    u32 InEncryptConf;
    u32 Is4E1;
    u32 encRegion[4];         /* kept */
    u32 ulMultiSliceMode;
    u32 ulRtpFlowCtrlMode;
    u32 ulSuperDecodeMode;
    u32 SupportHarq;
    u32 IsSTG;
    u32 InnerReCreate;
    u32 ulInnerReCreateWord;  /* kept */
    u32 bRangeReset;          /* these three are kept while a conference runs */
    u32 ulHighestBitRate;
    u32 ulLowestBitRate;
    VIDEO_S_STREAM_INFO *pstStreamInfo;
    JvqvFxnFeedbackVIO pCallbackFunc;
    u32 ulScaleWord;
} VIDEO_S_ENC_PORT_INFO;

/* What the decoders' reports leave in a decoder port (main control's decoder reports); cleared with the port. */
typedef struct {
    u32 realFrameRate;
    u32 realWidth;
    u32 realHeight;
    u32 realColorDepth;
    u32 realColorGamut;
    u32 realDynamicRange;
    u32 IFrmReqNum;                        /* key-frame requests passed on */
    u32 cpuFrameRate[JVQV_CPU_LIST_MAX];   /* the frame rate reported, by the reporting CPU's id */
} JVQV_DEC_PORT_REPORT_S;

typedef struct {
    u32 bReadyWord;        /* the ready flag, read and written only through JVQV_Dec_IsReady / JVQV_Dec_SetReady */
    u32 ulStreamNo;
    u32 StreamType;
    u32 ChannelNo;
    u32 clientCodecType;
    u32 Protocol;
    u32 RfcNum;
    u32 SecMode;
    u32 H265Profile;
    u32 H264Level;
    u32 H264Profile;
    u32 H264PT;
    u32 H263PT;
    u32 Format;
    u32 bRemLoop;
    u32 remLoopEncPort;
    u32 ulOsDecPort;
    CpuIdArrMgr stDecCpuIdArr;
    u32 SetPktChk;
    u32 udwBitRate;
    u32 DecRefFrmCnt;
    u32 FrameRate;
    u32 FormatBySize;
    u32 IsDecField;
    u32 MaxWidth;
    u32 MaxHeight;
    u32 udwFreeze;
    u32 TIPCommFlag;
    u32 AddExtraByte;
    u32 ImageType;
    u32 bSTG;
    u32 bRemoteGw;
    u32 bIsSvc;
    u32 bScc;
    u32 bAnnotation;
    u32 eSvcResType;
    u32 udwOutputMode;
    u64 cfgCarryWord;
    u8 cfgCarryByte;
    u64 decParamsEx;
    VIDEO_S_STREAM_INFO *pstStmNo;
    JvqvFxnFeedbackVIO pCallbackFunc;
    JVQV_DEC_PORT_REPORT_S report;
    u8 workArea[JVQV_DEC_PORT_WORK_LEN];  /* decoder state, cleared at every creation */
} VIDEO_S_DEC_PORT_INFO;

/* ---- stream and port tables (jvqv_m_main_stream.cpp) ---- */
NUVI_API extern u32 g_ulJvqvTestSecCap;
NUVI_API extern u32 g_bTestIsSvcCodec;
NUVI_API extern JvqvFxnFeedbackVIO g_pJVQVFxnFeedbackVIO;
/* The registered VIO feedback, read atomically (VIO registers it while main control starts). */
NUVI_API JvqvFxnFeedbackVIO JvqvFeedbackVio(void);

NUVI_API u32 JVQV_StmInit(void);
NUVI_API u32 JvqvStmWallpaperDecInitial(void);
NUVI_API VIDEO_S_STREAM_INFO *JVQV_Stm_GetStreamInfoPtr(u32 stmNo);
NUVI_API u32 JVQV_Stm_IsEnabled(u32 stmNo);
NUVI_API void JVQV_Stm_SetEnableIcon(u32 stmNo, u32 value);
NUVI_API VIDEO_S_STREAM_INFO *JVQV_StmEnc_GetStmNoPtr(u32 stmNo);
NUVI_API VIDEO_S_STREAM_INFO *JVQV_StmDec_GetStmNoPtr(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetFreeStmNoPtr(void);
NUVI_API u32 JVQV_StmDec_GetFreeStmNoPtr(void);
NUVI_API VIDEO_S_STREAM_INFO *JVQV_StmDec_GetWallpaperFreeStmNoPtr(void);
/* The free-search cursors (for inspection and tests). */
NUVI_API void JvqvStmSetSearchCursors(u32 encCursor, u32 decCursor);

NUVI_API void JVQV_StmEnc_Initial(u32 stmNo);
NUVI_API VIDEO_S_STM_ENC_INFO *JVQV_StmEnc_GetStmInfoPtr(u32 stmNo);
NUVI_API VIDEO_S_STM_ENC_CFG *JVQV_StmEnc_GetStmCfgInfoPtr(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_IsConnectd(u32 stmNo);
NUVI_API u32 JvqvSetEncoderConnect(u32 inEngNo, u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetPortNo(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetImageType(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetCodecType(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetChannelNo(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetStreamType(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetProtocol(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_IsLocLoopInConf(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_IsLocLoopOutConf(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_IsRemLoop(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_GetDstStreamNo(u32 stmNo);
NUVI_API void JVQV_StmEnc_SetLocLoopInConf(u32 state, u32 stmNo, u32 dstStmNo);
NUVI_API void JVQV_StmEnc_SetRemLoopParam(u32 peer, u32 stmNo, u32 flag);
NUVI_API u32 JVQV_StmEnc_IncDeleteNum(u32 stmNo);
NUVI_API u32 JVQV_StmEnc_IncIFrmUpdateNum(u32 stmNo);
NUVI_API void JVQV_StmEnc_SaveLostRate(u32 stmNo, u32 value);
NUVI_API u32 JVQV_StmEnc_FindLocLoopInConfStmNo(u32 *encStmNo, u32 *dstStmNo);

NUVI_API void JVQV_StmDec_Initial(u32 stmNo);
NUVI_API VIDEO_S_STM_DEC_INFO *JVQV_StmDec_GetStmInfoPtr(u32 stmNo);
NUVI_API VIDEO_S_STM_DEC_INFO *JVQV_StmWallPaperGetStmInfoPtr(u32 stmNo);
NUVI_API VIDEO_S_STM_DEC_INFO *JVQV_StmWallPaperGetStmInfoPtrByLoc(u32 loc);
NUVI_API VIDEO_S_STM_DEC_CFG *JVQV_StmDec_GetStmCfgInfoPtr(u32 stmNo);
NUVI_API u32 JVQV_StmDec_GetPortNo(u32 stmNo);
NUVI_API u32 JVQV_StmDec_GetImageType(u32 stmNo);
NUVI_API u32 JVQV_StmDec_GetStreamType(u32 stmNo);
NUVI_API u32 JVQV_StmDec_GetChannelNo(u32 stmNo);
NUVI_API u32 JVQV_StmDec_IsH265Main10(u32 stmNo);
NUVI_API u32 JVQV_StmDec_GetColorGamut(u32 stmNo);
NUVI_API u32 JVQV_StmDec_IsDataAux(u32 stmNo);
NUVI_API u32 JVQV_StmDec_IsRemLoop(u32 stmNo);
NUVI_API u32 JVQV_StmDec_IsLocLoopInConf(u32 stmNo);
NUVI_API void JVQV_StmDec_SetRemLoop(u32 stmNo, u32 peer, u32 flag);
NUVI_API void JVQV_StmDec_SetLocLoopInConf(u32 stmNo, u32 peer, u32 flag);
NUVI_API void JVQV_StmDec_IncCreateNum(u32 stmNo);
NUVI_API void JVQV_StmDec_IncDeleteNum(u32 stmNo);
NUVI_API void JVQV_StmDec_IncRemIFrameReqNum(u32 stmNo, u32 failed);
NUVI_API u32 JVQV_StmDec_GetLoopEncStmNo(u32 stmNo);
NUVI_API u32 JVQV_StmDec_GetRemLoopEncStm(u32 stmNo);

NUVI_API void JVQV_Enc_Initial(u32 port);
NUVI_API VIDEO_S_ENC_PORT_INFO *JVQV_Enc_GetPortInfoPtr(u32 port);
NUVI_API u32 JVQV_Enc_IsReady(u32 port);
NUVI_API void JVQV_Enc_SetReady(u32 port, u32 value);
NUVI_API u32 JVQV_Enc_GetStmNoByPortNo(u32 port);
NUVI_API void JVQV_Enc_RecordIFrmReq(u32 port, u32 reason);
NUVI_API void JVQV_Dec_Initial(u32 port);
NUVI_API VIDEO_S_DEC_PORT_INFO *JVQV_Dec_GetPortInfoPtr(u32 port);
NUVI_API bool JVQV_Dec_IsReady(u32 port);
NUVI_API void JVQV_Dec_SetReady(u32 port, u32 value);
NUVI_API void JVQV_Dec_SetRemLoop(u32 port, u32 encPort, u32 flag);
NUVI_API u32 JVQV_Dec_GetStmNoByPortNo(u32 port);

NUVI_API u32 JVQV_GetMasterDecoderMainStm(void);
NUVI_API void JVQV_SetMasterDecoderMainStm(u32 flag);
NUVI_API u32 JVQV_IsOnlySlaveCpuDecoder(u32 stmType);
NUVI_API u32 JVQV_Stm_StreamTypeAdapt(u32 dataChannel, u32 clientStmType);
NUVI_API u32 JVQV_StmEnc_PacketModeAdapt(void);
NUVI_API u32 JVQV_StmEnc_H265PacketModeAdapt(u32 h265Param);
NUVI_API u32 JVQV_StmEnc_EffectProAdapt(u32 effectPriority);
NUVI_API u32 JVQV_Stm_SecCapAdapt(u32 antiPktLoss);
NUVI_API u32 JVQV_Stm_CodecTypeAdapt(u32 clientCodecType);
/* Protocol and packetisation mode of a client codec type and payload type. */
NUVI_API void JVQV_StmEnc_GetEncStmInfoAdaptProto(u32 clientCodecType, u32 payloadType, u32 *proto, u32 *rfcNum);
/* Fills a send stream's head from its client parameters; 0, or 1 for a bad stream. */
NUVI_API u32 JVQV_StmEnc_GetEncStmInfoAdapt(u32 stmNo);

/* ---- switch communication adapter (jvqv_m_commadp.cpp) ---- */
#define JVQV_VID2SWH_QUEUE_MAX 12u
#define JVQV_SWH2VID_FUNC_MAX 47u
#define JVQV_VID2SWH_QUEUE_ID_MAX 1001u
#define JVQV_LOCAL_READY_BUFF_LEN 1600u
#define JVQV_STM_PACKET_MSG 0x2005u
#define JVQV_SWHV_PACKET_MSG 0x8000u
#define JVQV_RTP_LOCAL_BUF_TYPE 3u
#define JVQV_RTP_REMOTE_BUF_TYPE 2u
#define JVQV_CAP_BUF_TYPE 4u

typedef void (*JvqvSwhReleaseFunc)(void *buf, i32 len);
typedef void *(*JvqvSwhGetFunc)(i32 len);
typedef void (*JvqvSwhFreeFunc)(void *buf, i32 len);

typedef struct {
    u32 udwOutChnNo;
    u32 reserved0;
    JvqvSwhReleaseFunc pfnRelease;
    JvqvSwhGetFunc pfnGet;
    u32 udwQueueId;
    char acName[5];
    u32 udwFailures;
    u32 udwSent;
    u32 reserved1;
} JvqvVid2SwhEntry;

typedef struct {
    u32 udwBufKind;
    u16 usMsgId;
    u16 usParam;
    void *pData;
    u32 udwLength;
    u32 reserved;
} JvqvReadyEntry;

NUVI_API u32 JvqvInitCommAdp(void);
/* The switch communication's exit step: the lists empty, the switch's wait re-armed. */
NUVI_API void JvqvExitCommAdp(void);
NUVI_API u32 JvqvInitCommAdpStartConf(void);
NUVI_API u32 JVQV_WaitForVIDCTRLTaskSyn(void);
NUVI_API u32 JVQV_RegistVideoToSwitchQueue(const char *name, u32 outChnNo, u32 queueId, JvqvSwhGetFunc get,
                                           JvqvSwhReleaseFunc release);
NUVI_API u32 JVQV_RegistSwitchToVideoFreeFunc(JvqvSwhFreeFunc func, u8 *index);
NUVI_API u32 JvqvGetIndexOfVid2SwhListbyChnNo(u32 outChnNo, u32 *index);
NUVI_API u32 JvqvSendMsgtoSWH(u16 msgId, u16 param, void *buf, u32 len);
NUVI_API u32 JVQV_SendMessageToSwhv(JvqvSendRec *rec);
NUVI_API u32 JVQV_IsLocalReadyStmEmpty(u32 outChnNo);
NUVI_API u32 JVQV_IsLocalReadyStmFull(u32 outChnNo);
NUVI_API u32 JVQV_SendToLocalReadyStm(u32 outChnNo, u16 param, void *buf, u32 len);
NUVI_API u32 JVQV_GetFromLocalReadyStm(u32 outChnNo, u16 *msgId, u16 *param, void **buf, u32 *len, u32 *kind);
NUVI_API void JVQV_PopLocalReadyStm(u32 outChnNo);
NUVI_API void JvqvClearLocalOneReadyStmFull(u32 outChnNo);
NUVI_API void JVQV_ClearLocalReadyStmFull(void);
NUVI_API void JVQV_CommadpReturnRtpBuff(u32 kind, void *buf, u32 len);
NUVI_API void JvqvTimerSendStmStateCheck(void);
NUVI_API void JvqvTimerSendStmToSWH(void);
/* A copy of the entry serving a channel; 0, or 1 when none (for inspection). */
NUVI_API u32 JvqvGetVid2SwhEntry(u32 outChnNo, JvqvVid2SwhEntry *out);
NUVI_API u32 JvqvGetSwh2VidCount(void);
/* The lists and ready rings as the debug dump prints them (each ring read under its lock). */
typedef struct {
    u32 head;
    u32 tail;
    u32 count;
} JvqvReadyRingState;
typedef struct {
    u32 swh2VidCount;
    u32 swh2VidIndex[JVQV_SWH2VID_FUNC_MAX];
    u32 vid2SwhCount;
    u32 buffExceptionNum;
    u32 sendErrNum;
    JvqvVid2SwhEntry vid2Swh[JVQV_VID2SWH_QUEUE_MAX];
    JvqvReadyRingState ring[JVQV_VID2SWH_QUEUE_MAX];
} JvqvCommAdpInfo;
NUVI_API void JvqvGetCommAdpInfo(JvqvCommAdpInfo *out);
/* Sets the sent and failure counts of every video-to-switch entry to 0. */
NUVI_API void JvqvClearCommAdpCounts(void);
/* Counters (for inspection): the ring-full drops of a channel's entry index, packets too long, bad entries. */
NUVI_API u32 JvqvGetReadyDropCount(u32 index);
NUVI_API u32 JvqvGetSendToSwhTooLong(void);
NUVI_API u32 JvqvGetBuffExceptionNum(void);
NUVI_API u32 JvqvGetReadyCount(u32 outChnNo);

/* ---- stream routing and the tasks VLCM and VRMS (jvqv_m_stm.cpp) ---- */
#define JVQV_STMPROC_RTP_INFO_LEN 12u
typedef struct {
    u32 udwPort;
    u32 udwWord1;
    u32 udwWord2;
} JVQV_STMPROC_RTP_INFO_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_STMPROC_RTP_INFO_S) == 12, "the stream-processing trailer is 12 bytes");

typedef struct {
    u32 ulEncPort;
    u32 bSend;
    u32 bLoop;
    u32 ulDstChnNo;
    u32 ulDstStmNo;
    u32 ulDecPort;
    u32 ulLoopWord;
    u32 ulRecv;
    u32 ulSendToSwh;
    u32 ulSwhFail;
    u32 ulLoopSent;
    u32 ulLoopFail;
    u32 ulLoopToDec;
    u32 ulLoopToDecFail;
    u32 ulPerPacket;
    u32 ulLostPkt;
    u32 ulWord6;
    u32 bLoopOnly;
} JVQV_LC_TRANS_INFO_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_LC_TRANS_INFO_S) == 72, "local transfer record is 18 words");

typedef struct {
    u32 ulSrcChnNo;
    u32 ulSrcStmNo;
    u32 bSend;
    u32 bLoop;
    u32 ulDecPort;
    u32 ulDstChnNo;
    u32 ulDstStmNo;
    u32 ulRecv;
    u32 ulSendToDec;
    u32 ulDecFail;
    u32 ulLoopSent;
    u32 ulLoopFail;
    u32 bSeenPacket;
    u32 ulLostPkt;
} JVQV_RM_TRANS_INFO_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_RM_TRANS_INFO_S) == 56, "remote transfer record is 14 words");

NUVI_API u32 JvqvInitStm(void);
NUVI_API u32 JvqvInitStmInConf(void);
NUVI_API u32 JvqvSendLcStm(u32 encPort, u32 outChnNo, u32 dstStmNo);
NUVI_API u32 JvqvStopSendLcStm(u32 encPort);
NUVI_API u32 JvqvLoopLcStm(u32 encPort, u32 loopWord, u32 decPort, u32 loopOnly);
NUVI_API u32 JvqvStopLoopLcStm(u32 encPort);
NUVI_API u32 JvqvSendRmStm(u32 srcChnNo, u32 srcStmNo, u32 decPort);
NUVI_API u32 JvqvStopSendRmStm(u32 srcChnNo);
NUVI_API u32 JvqvLoopRmStm(u32 srcChnNo, u32 srcStmNo, u32 outChnNo, u32 dstStmNo);
NUVI_API u32 JvqvStopLoopRmStm(u32 srcChnNo);
NUVI_API u32 JvqvSendZirAuxDecStm(u32 srcChnNo, u32 srcStmNo, u32 decPort, u32 proto);
NUVI_API u32 JvqvStopZirAuxDecStm(u32 srcChnNo);
NUVI_API u32 JVQV_IsLocalLoop(u32 decPort);
NUVI_API u32 JVQV_IsRemoteLoop(u32 outChnNo, u32 stmNo);
NUVI_API u32 JVQV_GetRmTransInfoIdxByStmNo(u32 stmNo);
NUVI_API u32 JVQV_GetRmTransInfoIdxByChnno(u32 chnNo);
NUVI_API JVQV_STMPROC_RTP_INFO_S *JVQV_GetStmProcRTPInfo(u8 *buf, u32 len);
NUVI_API u32 JVQV_ExchangeLcStmType(u32 encPort);
NUVI_API u32 JvqvGetExchangeStmType(void);
NUVI_API void JvqvSetExchangeStmType(u32 value);
NUVI_API u32 JVQV_GetCapStmNoByStreamNo(u32 stmNo);
NUVI_API void JVQV_CalcSendLostRate(u32 encPort, const u8 *packet);
NUVI_API void JVQV_CalcRecvLostRate(u32 index, const u8 *packet);
NUVI_API void JVQV_GetStmCountInTime(u32 *windowStart, u32 *count, u32 *lastSecond);
NUVI_API void JVQV_DealLcStm(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_DealRmStm(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_DealLcLoopStm(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_DealTimerSendStmToSWH(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvProcLcStmMsgHandle(const JVQV_S_MESSAGE *msg);
NUVI_API u32 JvqvProcRmStmMsgHandle(const JVQV_S_MESSAGE *msg);
NUVI_API void *JVQV_ProcLcStmTask(void *arg);
NUVI_API u32 JVQV_ProcLcStmHandler(TagMsgBlock *block);
NUVI_API void *JVQV_ProcRmStmTask(void *arg);
NUVI_API u32 JVQV_ProcRmStmHandler(TagMsgBlock *block);
/* Copies of the routing records (for inspection); 0, or 1 for a bad index. */
NUVI_API u32 JvqvGetLcTransInfo(u32 encPort, JVQV_LC_TRANS_INFO_S *out);
NUVI_API u32 JvqvGetRmTransInfo(u32 index, JVQV_RM_TRANS_INFO_S *out);

/* ---- conference start and end, send timer, checks, mouse streams (jvqv_m_main_func.cpp) ---- */
NUVI_API u32 JVQV_Conf_Initial(void);
NUVI_API u32 JvqvConfDeInitial(void);
NUVI_API u32 JVQV_SetStmSend10MSTimer(void);
NUVI_API u32 JVQV_KillStmSend10MSTimer(void);
/* The send timer's id, 0 when none (for inspection). */
NUVI_API u64 JvqvGetStmSendTimerId(void);
/* From the send timer's message once the rings are drained: stops the timer unless a packet waits. */
NUVI_API void JvqvStmSendTimerIdle(void);
NUVI_API void JVQV_McInitConf(void);
NUVI_API void JVQV_EndConf(void);
NUVI_API bool JVQV_bIsZirAuxEncPort(u32 encPortNo);
NUVI_API bool JvqvIsZirAuxDecPort(u32 decPortNo);
/* True while the zir-auxiliary transfer hands the receive stream stmNo to its decoder. */
NUVI_API bool JvqvZirAuxDecSendsStm(u32 stmNo);
NUVI_API bool JVQV_IsStmZirAux(u32 stmNo);
NUVI_API bool JvqvStmDecIsSccStream(u32 decStmNo);
NUVI_API u32 JVQV_ReqIFrame(u32 decStmNo);
NUVI_API u32 JVQV_GetLocLoopDecStream(u32 encStmNo, u8 bZeroWhenNone);
NUVI_API u32 JVQV_EncGetTarFr(u32 srcFr, u32 tarFr);
NUVI_API u32 JVQV_EncAdjustAuxTarFr(u32 srcFr, u32 tarFr);
NUVI_API u32 JVQV_MC_SetMsgFxnFeedbackVIO(JvqvFxnFeedbackVIO fxn);
/* The third argument is the queue handle the route is added with. */
NUVI_API u32 nuvi_video_mouse_connect(u32 mouseStmNo, u32 decNo, u32 queueHandle);
NUVI_API u32 nuvi_video_mouse_close(u32 mouseStmNo);

/* ---- wallpaper stream sending, on VRMS (jvqv_m_wallpaper.cpp) ---- */
#define JVQV_WALLPAPER_PATH_LEN 256u
#define JVQV_WALLPAPER_MSG_LEN 512u
#define JVQV_WALLPAPER_NODE_MAX 499u
#define JVQV_WALLPAPER_STAT_NUM 12u

typedef struct {
    u32 isStart;     /* 1: the position sends frame requests */
    u32 isDecOk;     /* 1: the position's decoder decoded a frame, the sender may advance */
    u32 frameNum;
    u32 curNodeIdx;  /* the next frame to request */
} JvqvWallpaperStm;

typedef struct {
    u32 loaded;
    u32 reserved;
    JvqvWallpaperStm clip[JVQ_V_WALLPAPER_BUTT];
} JvqvWallpaperMnt;

/* The clock of the wallpaper tick, in ms; null restores the monotonic clock. The last tick counts as now. */
typedef u32 (*JvqvMsClock)(void);
NUVI_API void JvqvSetWallpaperClock(JvqvMsClock clock);
NUVI_API u32 JvqvGetMonotonicMs(void);
NUVI_API u32 JVQV_InitWallpaperTime(void);
NUVI_API u32 JvqvSetWallpaperSendStmStart(u32 flag, u32 loc);
NUVI_API u32 JvqvSetWallpaperSendStmStartP(u32 flag, u32 loc);
NUVI_API JvqvWallpaperMnt *JVQV_GetWallpaperMntPtr(void);
NUVI_API void JvqvSetWallpaperFrameRate(u32 rate);
NUVI_API u32 JvqvGetWallpaperFrameRate(void);
NUVI_API void JvqvSetReceiveTimerMsgCount(u32 count);
NUVI_API u32 JvqvGetReceiveTimerMsgCount(void);
/* paths: two NUL-terminated paths of JVQV_WALLPAPER_PATH_LEN bytes each, already checked. */
NUVI_API u32 JvqvLoadWallpaper265Stm(const char *paths);
NUVI_API u32 JVQV_SendOneFrameWallpaperStm(void);
NUVI_API void JVQV_DealWallpaperMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_DealSetWallpaperDecStateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_DealWallpaperOutputFrameRateMsg(const JVQV_S_MESSAGE *msg);
NUVI_API void JVQV_DealWallpaperTimerMsg(const JVQV_S_MESSAGE *msg);
/* The wallpaper counters: frame steps, idle steps, frame messages sent, failed. */
NUVI_API u32 JvqvGetWallpaperStat(u32 index);

/* ---- the debug command "jvqv test" 37..51 (jvqv_m_debug_testcase.cpp) ---- */
/* A case takes the argument count (the test number included), the arguments (argv[0] the test number), and
 * the debug client and connection to reply to; 0 when it ran. */
typedef u32 (*JvqvDbgTestCase)(u32 argc, char **argv, u32 shellId, u32 connId);
/* The case of a test number (37..44, 46, 50, 51), null for another. */
NUVI_API JvqvDbgTestCase JvqvGetAdapterTestCase(u32 number);

NUVI_EXTERN_C_END

#endif /* JVQV_M_ADAPTER_H */
