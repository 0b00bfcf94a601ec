/*
 * The adapter interface of the codec control adapter: the functions main
 * control (and VIO and the debug commands) call for each encoder, decoder,
 * conference and capture request, and the engine-side parameter records
 * they take. The records are settled here once; main control's conversions
 * fill them from the client's records.
 *
 * The encoder functions keep their state in the send stream's record
 * (jvqv_m_adapter.h) under main control's conference semaphore; changes a
 * running encoder must see travel as inner messages to VCTL or VIO.
 */
#ifndef JVQV_CTRL_ADP_H
#define JVQV_CTRL_ADP_H

#include <stddef.h>

#include "jvqv_base.h"
#include "nuvi_video_codec_param.h"

NUVI_EXTERN_C_BEGIN

/* ==== encoders (jvqv_ctrl_adp_enc.cpp) ==== */

/* Engine stream type of the wireless (zir) auxiliary stream. */
#define JVQ_V_STM_ZIR_AUX 2u

typedef struct {
    u32 uiReserved;        /* not used by the adapter */
    u32 bDataChannel;
    u32 eCodecType;        /* 0, 1 the H.264 kinds; 4, 5 the H.265 kinds */
    u32 uiPayloadType;
    u32 EncQuality;
    u32 eEffectPriority;
    u32 ResolutionLevel;
    u32 auiCarried[16];    /* stored with the record, never read */
    u32 KeyInterval;
    u32 uiWidth;
    u32 uiHeight;
    float fFrameRate;
    u32 eRCType;
    u32 BitRate;
    u32 MaxBitRate;
    u32 uiSendBitRate;
    u32 MaxPktLen;
    u32 AntiPktLoss;
    u32 StmType;           /* 2: the zir auxiliary stream */
    u32 Virtual;
    u32 STG;
    u32 bIsSvc;
    u32 SvcResType;
    u32 uiSsrc;
    u32 colorGamut;
    u32 RtpExtHeader;
    u32 ChannelMode;
    u8 isDtFmtCfg;
    u8 aucPad[7];
    u64 dtFmtCap;
    u32 uiProfile;         /* H.264 profile for codec types 0 and 1 */
    u8 aucTail[4];
} JVQ_V_ENC_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_ENC_PARAMS) == 192, "JVQ_V_ENC_PARAMS is 192 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_PARAMS, KeyInterval) == 92, "KeyInterval at 92");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_PARAMS, fFrameRate) == 104, "fFrameRate at 104");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_PARAMS, isDtFmtCfg) == 168, "isDtFmtCfg at 168");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_PARAMS, dtFmtCap) == 176, "dtFmtCap at 176");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_PARAMS, uiProfile) == 184, "uiProfile at 184");

typedef struct {
    u32 uiTotalBitrate;
    u32 ulRtpFlowCtrlMode;  /* 0..2 */
    u32 frAdaptMode;        /* 0..1 */
    u32 uiCarried;          /* stored, not read back */
    u8 isAuxDelay;
    u8 enableSkipFrame;
    u16 usPad;
} JVQ_V_ENC_PARAMS_EX;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_ENC_PARAMS_EX) == 20, "JVQ_V_ENC_PARAMS_EX is 20 bytes");

typedef struct {
    u8 multiGobMode;
    u8 aucPad[3];
    u32 h263AuxFmt;
} JVQ_V_H263_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_H263_PARAMS) == 8, "JVQ_V_H263_PARAMS is 8 bytes");

typedef struct {
    u32 eRtpType;
    u32 eProfile;          /* 66, 77 or 100 from the client */
    u32 uiSliceBytes;
    u32 uiPeakRatio;
    u32 uiScalePNum;
    u32 bEnableEmptyFrame;
    u32 auiUnstored[5];    /* neither stored nor returned */
    u32 uiLevel;           /* the last two: stored and returned unchanged */
    u32 uiSliceMode;
} JVQ_V_H264_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_H264_PARAMS) == 52, "JVQ_V_H264_PARAMS is 52 bytes");

typedef struct {
    u32 eRtpType;
    u32 eProfile;
    u32 uiSliceBytes;
    u32 uiPeakRatio;
    u32 uiScalePNum;
    u32 bEnableEmptyFrame;
    u32 level;
    u32 slice;
} JVQ_V_H265_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_H265_PARAMS) == 32, "JVQ_V_H265_PARAMS is 32 bytes");

typedef struct {
    u32 Denoise;
    u32 ColorEnhance;
    u32 ResizeMode;
} JVQ_V_PRE_PROCESS_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_PRE_PROCESS_PARAMS) == 12, "JVQ_V_PRE_PROCESS_PARAMS is 12 bytes");

typedef struct {
    float lLostRate;       /* percent */
    u32 constLostNum;
    u32 bMultiFrm;         /* stored unchanged */
} JVQ_V_FEC_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_FEC_PARAMS) == 12, "JVQ_V_FEC_PARAMS is 12 bytes");

typedef struct {
    u32 uiWord0;
    u32 RealWidth;
    u32 RealHeight;
    u32 RealFR;
    u32 RealBR;
    u32 auiWords5To10[6];
    float LostRate;
    u32 auiWords12To13[2];
    u32 colorGamut;
} JVQ_V_ENC_STATISTICS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_ENC_STATISTICS) == 60, "JVQ_V_ENC_STATISTICS is 60 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_STATISTICS, LostRate) == 44, "LostRate at 44");

/* The detailed statistics, in the order they are filled; "ones" words are all ones. */
typedef struct {
    u32 auiStmCounter[2];
    u32 auiPortCounter[3];  /* forced key frames, I-frame requests, requests of reason 1 */
    u32 uiOne;
    u32 KeyRedRate;
    u32 RefRedRate;
    u32 NoRefRedRate;
    u32 MaxBitRate;        /* kbit/s */
    u32 MinBitRate;
    u32 EncCurBitRate;
    u32 auiOnes0[5];
    u32 SendFirReq;
    u32 SndFirFrmKey;
    u32 auiOnes1[2];
    u32 SndFirFrmCnt;
    u32 MaxDelay;
    u32 MinDelay;
    u32 MeanDelay;
    u32 CurrentDelay;
    u64 EncFrmCnts;
    u64 SendFrmCnts;
    u64 EncBytesOut;
    u64 aulCaller0[2];     /* left as the caller set them */
    u64 RealBR;            /* kbit/s */
    u64 RedBytesOut;
    u64 ulCaller1;
    u64 aulOnes2[2];
    u64 ChannelEncodeOverTimeCnt;
    u64 aulOnes3[2];
    u64 ulCaller2;         /* behind the filled fields; left as the caller set it */
} JVQ_V_ENC_CHR_STATISTICS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_ENC_CHR_STATISTICS) == 216, "JVQ_V_ENC_CHR_STATISTICS is 216 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_CHR_STATISTICS, EncFrmCnts) == 104, "u64 words from 104");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_ENC_CHR_STATISTICS, ChannelEncodeOverTimeCnt) == 184, "over-time count at 184");

/* The detailed counters a send stream keeps for JVQ_V_Encoder_GetChrStatistics. */
typedef struct {
    u32 auiChr[2];
    u32 KeyRedRate;
    u32 RefRedRate;
    u32 NoRefRedRate;
    u32 MaxBitRate;        /* bit/s */
    u32 MinBitRate;
    u32 EncCurBitRate;
    u32 SendFirReq;
    u32 SndFirFrmKey;
    u32 SndFirFrmCnt;
    u32 MaxDelay;
    u32 MinDelay;
    u32 MeanDelay;
    u32 CurrentDelay;
    u64 EncFrmCnts;
    u64 SendFrmCnts;
    u64 EncBytesOut;
    u64 RedBytesOut;
    u64 ChannelEncodeOverTimeCnt;
} JVQV_ENC_QUALITY_COUNTERS;

NUVI_API u32 JVQ_V_Encoder_Create(u32 *encStmNo, u32 bExternalSend, u32 eChannelType);
NUVI_API u32 JVQ_V_Encoder_Delete(u32 encStmNo);
/* Handles point at a u32 holding the send stream number. */
NUVI_API u32 JVQ_V_Encoder_ForceKeyFrame(const u32 *hEncHandle);
NUVI_API u32 JVQ_V_Encoder_SetParams(u32 encStmNo, const JVQ_V_ENC_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_GetParams(u32 encStmNo, JVQ_V_ENC_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_SetParamsEx(u32 encStmNo, const JVQ_V_ENC_PARAMS_EX *params);
NUVI_API u32 JVQ_V_Encoder_GetParamsEx(u32 encStmNo, JVQ_V_ENC_PARAMS_EX *params);
NUVI_API u32 JVQ_V_Encoder_SetH263Params(u32 encStmNo, const JVQ_V_H263_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_GetH263Params(const u32 *hEncHandle, JVQ_V_H263_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_SetH264Params(u32 encStmNo, const JVQ_V_H264_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_GetH264Params(const u32 *hEncHandle, JVQ_V_H264_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_SetH265Params(u32 encStmNo, const JVQ_V_H265_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_GetH265Params(const u32 *hEncHandle, JVQ_V_H265_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_SetPreProcessParams(u32 encStmNo, const JVQ_V_PRE_PROCESS_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_SetFecParams(u32 encStmNo, const JVQ_V_FEC_PARAMS *params);
NUVI_API u32 JVQ_V_Encoder_SetQueHandle(u32 encStmNo, u32 queHandle);
NUVI_API u32 JVQ_V_Encoder_GetStatistics(const u32 *hEncHandle, JVQ_V_ENC_STATISTICS *stat);
NUVI_API u32 JVQ_V_Encoder_GetChrStatistics(const u32 *hEncHandle, JVQ_V_ENC_CHR_STATISTICS *stat);
/* 1 when a running send stream fed by the whiteboard (31) or application share (28) keeps its encoder. */
NUVI_API u32 JvqvMcGetFlagNotNeedRecreateSourceType(u32 encStmNo);

/* ==== conference and engine-wide settings (jvqv_ctrl_adp_conf.cpp) ==== */
#define JVQ_V_CONF_TYPE_MAX 2u
#define JVQ_V_FRADAPT_BUTT 2u
#define JVQ_V_RTP_FLOWCTRL_MAX 2u
#define JVQ_V_MTU_MIN 270u
#define JVQ_V_MTU_MAX 1500u

NUVI_API u32 JVQ_V_Conf_Start(u32 eConfType);
NUVI_API u32 JVQ_V_Conf_End(void);
NUVI_API u32 JVQ_V_SetFrAdaptMode(u32 adaptMode);
NUVI_API u32 JVQ_V_SetRtpFlowCtrlMode(u32 enRtpFlowCtrlMode);
NUVI_API u32 JVQ_V_Encoder_SetIsAuxDelay(u32 isAuxDelay);
NUVI_API u32 JVQ_V_MC_EnableSecHP10Per(u32 bSecHP10PerEnable);
/* Blocks until the engine is initialised, at most the engine core's time-out. */
NUVI_API u32 JVQ_V_SetMTU(u32 size);
NUVI_API u32 JVQ_V_SetRemoteLoop(u32 decStmNo, u32 bEnable);
NUVI_API u32 JVQ_V_SetWallpaperOutputFrameRate(u32 frameRate);
NUVI_API u32 JVQ_V_SetWallpaperDecState(u32 loc, u32 stopped);
NUVI_API void JVQ_V_SetDecIFrameInterval(u32 interval);
NUVI_API u32 JVQ_V_Encoder_SetH264TarCIFEnc(u32 enable);
NUVI_API u32 JVQ_V_Encoder_GetH264TarCIFEnc(void);
/* The initialisation wait of JVQ_V_SetMTU: poll step and bound in ms (for tests; 0 keeps a value). */
NUVI_API void JvqvAdpSetInitWait(u32 stepMs, u32 boundMs);

/* ---- decoder records ---- */

/* The decoder parameters in the codec adapter's word order; the adapter stores words 0-14. */
typedef struct {
    u32 bDataChannel;
    u32 eCodecType;
    u32 uiPayloadType;
    u32 uiMaxWidth;
    u32 uiMaxHeight;
    u32 bRenderBaseTS;
    u32 bErrorConcealment;
    u32 eAntiPktLoss;
    u32 eStmType;
    u32 bIsVirtual;
    u32 bIsSTG;
    u32 bIsRemoteLyncGw;
    u32 bIsSvc;
    u32 eSvcResType;
    u32 uiSsrc;
    u32 colorGamut;
    u32 udwRsv16;
    u32 reserved[4];
} JVQ_V_DEC_PARAMS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_DEC_PARAMS) == 84, "JVQ_V_DEC_PARAMS is 84 bytes");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_DEC_PARAMS, eAntiPktLoss) == 7 * 4, "eAntiPktLoss is word 7");
NUVI_STATIC_ASSERT(offsetof(JVQ_V_DEC_PARAMS, udwRsv16) == 16 * 4, "seventeen adapter words");

typedef struct { u8 bytes[64]; } JVQ_V_DEC_RECV_STATISTICS;
typedef struct { u8 bytes[256]; } JVQ_V_DEC_CHR_STATISTICS;
NUVI_STATIC_ASSERT(sizeof(JVQ_V_DEC_RECV_STATISTICS) == 64, "JVQ_V_DEC_RECV_STATISTICS is 64 bytes");
NUVI_STATIC_ASSERT(sizeof(JVQ_V_DEC_CHR_STATISTICS) == 256, "JVQ_V_DEC_CHR_STATISTICS is 256 bytes");

/* The decoder's extended parameters (NuviVideoDecParamEx, nuvi_video_codec_param.h): handed to the
 * adapter as they come. */

NUVI_EXTERN_C_END

#endif /* JVQV_CTRL_ADP_H */
