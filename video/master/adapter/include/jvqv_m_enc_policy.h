/*
 * Encoder format and frame-rate policy: the rules that turn a configured
 * video request, the captured picture and the far end's format capability
 * into an encoder's target format, size and frame rate. Pure computations
 * on the records given, run on the main-control task; the capability
 * look-ups share the process-wide scratch column of the capability table.
 */
#ifndef JVQV_M_ENC_POLICY_H
#define JVQV_M_ENC_POLICY_H

#include "jvqv_base.h"
#include "jvqv_m_pic_adapt.h"

NUVI_EXTERN_C_BEGIN

/* A video parameter record: configured request, captured picture or target. */
typedef struct {
    u32 ulBitRate;   /* bit/s */
    u32 ulAdaptMode; /* picture adapt mode; JVQV_ADAPT_NONE in a configured record */
    u32 ulFormat;    /* resolution-format index */
    u32 ulCustWidth;
    u32 ulCustHeight;
    u32 ulFrameRate;
    u32 ulField; /* 1: field coded */
    u32 ulSize;  /* width x height */
    u32 ulCap;   /* size x frame rate */
} JVQV_VIDEO_PARAM_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_VIDEO_PARAM_S) == 9 * 4, "nine u32");

/* The policy input. */
typedef struct {
    u32 ulProtocol; /* 1 H.263, 2 and 3 H.264 */
    u32 ulProfile;  /* 66: H.264 baseline */
    u32 ulStmType;  /* JVQV_POLICY_STM_* */
    u32 ulFluentMode; /* 0 sharp, 1 smooth, other none */
    u32 ulH263Flag;   /* passed to the H.263 4SIF choice */
    u32 bMultiPic;
    u64 udwDtFmtCap; /* far end's format capability: bit k announces g_fmtCatTab row k */
    u32 ulReserved1;
    u32 bIsSvc;
    u32 ulReserved2;
    u32 ulPicAdaptMode; /* 1: stretch; for auxiliary streams, the smallest-area fitting */
    u32 ulCodecType;    /* client codec type */
} JVQV_ENC_POLICY_PARAM_S;

#define JVQV_POLICY_STM_MAIN 0u
#define JVQV_POLICY_STM_DATA 1u
#define JVQV_POLICY_STM_ZIR_AUX 2u
#define JVQV_POLICY_STM_DATA_AUX 3u

#define JVQV_ADAPT_NONE 8u
#define JVQV_FMT_CUSTOM 145u
#define JVQV_FMT_NONE 148u
#define JVQV_FMT_CAP_ROWS 33u
#define JVQV_H264_BASELINE 66u

/* One row of the format-capability table. */
typedef struct {
    u32 ulIndex;
    u32 ulFormat;
    u32 ulArea;
    u32 ulCap; /* scratch: written by each capability look-up from its bit; no lock */
} JVQV_FMT_CAT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_FMT_CAT_S) == 16, "four u32");

NUVI_API extern JVQV_FMT_CAT_S g_fmtCatTab[JVQV_FMT_CAP_ROWS];

/* Answers of the auxiliary restriction. */
#define JVQV_POLICY_ERR_PORT 0x80000101u
#define JVQV_POLICY_ERR_NULL 0x80000102u
#define JVQV_POLICY_ERR_NO_ROW 0x80000020u

NUVI_API u32 JVQV_IsWSFormat(u32 width, u32 height);
NUVI_API u32 JVQV_IsSIFSerial(u32 format);
NUVI_API u32 JVQV_Is2SIFSerial(u32 format);
NUVI_API u32 JVQV_Is4SIFSerial(u32 format);
NUVI_API u32 JVQV_AdaptEncSupportFormat(u32 width, u32 height);
NUVI_API u32 JVQV_SeletcAusFormatInSmoothMode(const JVQV_VIDEO_PARAM_S *stVinVideo, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                              const JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API u32 JvqvAusStrDtFmtCapNoRestrict(u64 cap, u32 format);
NUVI_API u32 JVQV_MakeSureAusEncodeFormat(u32 row, u32 format, u32 capArea, u64 cap);
NUVI_API u32 JVQV_AusStrDtFmtCap(u64 cap, u32 format);
NUVI_API void JVQV_GetH263AdaptFormat(JVQV_VIDEO_PARAM_S *tarVideo, u64 cap);
NUVI_API void JVQV_AdjEncStm(u32 stmType, u8 bIsSvc, const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *cfgVideo);
NUVI_API void JVQV_SpecialBrFr(u32 protocol, u32 profile, JVQV_VIDEO_PARAM_S *cfgVideo);
NUVI_API void JVQV_PolicyOfMultiPic(const JVQV_VIDEO_PARAM_S *cfgVideo, u32 vinField, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JVQV_PolicyOfH264ZirAux(const JVQV_ENC_POLICY_PARAM_S *param, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                      const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo);
/* Fits src into box without enlarging it; 0, or 1 for a zero side. */
NUVI_API u32 JVQV_PolicyAdjAdaptZoom(const JVQV_PIC_RECT_S *box, const JVQV_PIC_RECT_S *src, JVQV_PIC_RECT_S *out);
NUVI_API void JVQV_PolicyOfH264ZirAuxTargetLimit(const JVQV_ENC_POLICY_PARAM_S *param, JVQV_VIDEO_PARAM_S *tarVideo,
                                                 const JVQV_VIDEO_PARAM_S *cfgVideo, const JVQV_PIC_RECT_S *rect);
NUVI_API void JvqvSetSpecialScenceParams(const JVQV_VIDEO_PARAM_S *stVinVideo, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                         JVQV_VIDEO_PARAM_S *tarVideo, u8 adjust);
NUVI_API void JVQV_Get4SIFSerialFormat(u32 stmType, u8 flag, const JVQV_VIDEO_PARAM_S *stVinVideo,
                                       const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JvqvEncSetH263GetVideoFormat(u32 stmType, u8 flag, const JVQV_VIDEO_PARAM_S *stVinVideo,
                                           const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo);
/* 0 when the four values are an exception to the custom frame-rate clamp, else 1. */
NUVI_API u32 JVQV_GetFlagAdjCustFR(u32 chnFormat, u32 chnFr, u32 tarFormat, u32 custFr);
NUVI_API u32 JVQV_GetH264LevelByFormatTable(u32 width, u32 height, u32 frameRate, u32 kbps);

/* One row of the auxiliary frame-rate and bit-rate restriction; the first two words are not read. */
typedef struct {
    u32 ulWord0;
    u32 ulWord1;
    u32 ulCfgFormat;
    u32 ulTarFormat;
    u32 ulWidth;
    u32 ulHeight;
    u32 ulMaxFrameRate;
    u32 ulMaxBitRate; /* bit/s */
} JVQV_AUS_FRBR_LIMIT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_AUS_FRBR_LIMIT_S) == 32, "eight u32");
#define JVQV_AUS_FRBR_LIMIT_ROWS 12u
NUVI_API extern const JVQV_AUS_FRBR_LIMIT_S g_ausFrBrLimitTab[JVQV_AUS_FRBR_LIMIT_ROWS];
/* Caps an encoder port's CfgFrameRate and current bit rate by the rows its formats and size match;
 * 0, JVQV_POLICY_ERR_PORT, JVQV_POLICY_ERR_NULL or JVQV_POLICY_ERR_NO_ROW (nothing changed). */
NUVI_API u32 JVQV_RestricAusFrBr(u32 encPortNo);


/* Policy entry points: main control's entry, the general policy and its dispatch by protocol and stream type.
 * The configured record is adjusted in place (orientation, frame-rate adaptation, small-format limits). */
NUVI_API void JVQV_PolicyOfSoftTerminal(const JVQV_ENC_POLICY_PARAM_S *param, JVQV_VIDEO_PARAM_S *cfgVideo,
                                        const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JVQV_PolicyOfEncFmtFr(const JVQV_ENC_POLICY_PARAM_S *param, JVQV_VIDEO_PARAM_S *cfgVideo,
                                    const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JvqvEncSetVideoFormat(const JVQV_ENC_POLICY_PARAM_S *param, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                    const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JvqvEncSetH264GetVideoFormat(const JVQV_ENC_POLICY_PARAM_S *param, const JVQV_VIDEO_PARAM_S *stVinVideo,
                                           const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JvqvEncSetH264GetMainStmVideoFormat(const JVQV_ENC_POLICY_PARAM_S *param,
                                                  const JVQV_VIDEO_PARAM_S *stVinVideo,
                                                  const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JVQV_ChooseEncFormat(u32 vinWidth, u32 vinHeight, u32 cfgWidth, u32 cfgHeight, u8 bIsSvc,
                                   u32 picAdaptMode, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JvqvEncSetH264GetAusStmVideoFormat(u32 protocol, u32 fluentMode, u64 cap,
                                                 const JVQV_VIDEO_PARAM_S *stVinVideo,
                                                 const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo);
NUVI_API void JvqvMcAdjVerticallyAuxStmEncFormat(const JVQV_VIDEO_PARAM_S *stVinVideo,
                                                 const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo,
                                                 u64 cap, u32 protocol);
NUVI_API void JvqvMcGetVerticallyAuxStmEncFormatByMaxFmt(const JVQV_VIDEO_PARAM_S *stVinVideo,
                                                         const JVQV_VIDEO_PARAM_S *cfgVideo,
                                                         JVQV_VIDEO_PARAM_S *tarVideo, u32 maxFmt, u32 protocol);
NUVI_API void JvqvMcSetAuxStmEncFramerate(const JVQV_VIDEO_PARAM_S *stVinVideo, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                          JVQV_VIDEO_PARAM_S *tarVideo);

NUVI_EXTERN_C_END

#endif /* JVQV_M_ENC_POLICY_H */
