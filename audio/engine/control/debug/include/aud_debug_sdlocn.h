// The sound-localisation pages: what they print of the localisation (its
// figures, its processing instance's statistics), and the pages over such a
// record. The handlers take the record from the running localisation; a
// localisation without its processing instance has no pages to show.
#ifndef AUD_DEBUG_SDLOCN_H
#define AUD_DEBUG_SDLOCN_H

#include "aud_common.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_SDLOCN_DBG_MICS 14u
#define AUD_SDLOCN_FEATURES 11u
#define AUD_SDLOCN_FEATURE_LEN 40u
#define AUD_SDLOCN_DBG_HIS 32u /* the volume and single-talk VAD histories */
#define AUD_SDLOCN_BANDS 4u

/* One microphone's (or all microphones') energy statistics. */
typedef struct AudSdLocnMicStat {
    i32 lCnt;
    i32 struCnt;
    i32 bCnt;
    i32 lFlag;
    i32 struFlag;
    i32 bFlag;
    float lowDb;
    float highDb;
} AudSdLocnMicStat;
NUVI_STATIC_ASSERT(sizeof(AudSdLocnMicStat) == 32, "six words and two energies");

/* The processing instance's statistics. */
typedef struct AudSdLocnChanStat {
    AudSdLocnMicStat mic[AUD_SDLOCN_DBG_MICS];
    AudSdLocnMicStat all;
    float fAnsDynNoiseEnrgRef;
    i32 iNoiseEnvironment;
    i32 iLevBackSpeak;
    i32 iLevLowVoiceSpeak;
    i32 iLevNormalVolumeSpeak;
    i32 iLevLowOKHighNOK;
    i32 iLevLowOKHighOK;
    float fMecc;
    i32 volume[AUD_SDLOCN_DBG_HIS];
    u32 volumePos;
    i32 refSingleVad[AUD_SDLOCN_DBG_HIS];
    u32 refSingleVadPos;
} AudSdLocnChanStat;

/* The feature histories in record order. */
enum AudSdLocnFeature {
    AUD_SDLOCN_FP47,
    AUD_SDLOCN_FP40,
    AUD_SDLOCN_FP78,
    AUD_SDLOCN_FP52,
    AUD_SDLOCN_FP48,
    AUD_SDLOCN_FP53,
    AUD_SDLOCN_FP37,
    AUD_SDLOCN_FP39,
    AUD_SDLOCN_FP68,
    AUD_SDLOCN_FP56,
    AUD_SDLOCN_FP32,
};

/* What the pages print of the localisation. chan is its processing
 * instance, null while the localisation does not run. */
typedef struct AudSdLocnDbgInfo {
    const AudSdLocnChanStat *chan;
    u32 enable;
    i32 sdMode;
    u32 bInitOK;
    i32 dspSuport;
    u32 dspProcCount;
    u32 suportTemperature;
    float curTemperature;
    u32 curTemperatureCnt;
    i32 lMicCheckNum;
    u32 lAllMicNum;
    u32 bSdLocnSwitch;
    u32 bTrackSwitch;
    u32 ulWritePos;
    i32 lSdLocnProCnt;
    u32 sendAngleResSucCnt;
    u32 sendAngleResFailCnt;
    u32 bSdLocnReport;
    u32 bMaecSwitch;
    u32 bCapSdlocnData;
    u32 bCapSdlocnSwitch;
    u32 ulWriteMicRefCnt;
    u32 bCapAngData;
    i32 lChannelNum;
    u32 ulGetRefDataSuccess;
    u32 ulGetRefDataFailed;
    u32 ulMicReadPos;
    u32 ulMicWritePos;
    u32 ulMicDataLen;
    u32 bRefEchoReady;
    u32 sendRef3aFailCnt;
    u32 bPureAngleSwitch;
    i32 lCurrPos;
    i32 lBackTalkSwitch;
    i32 recevieCount;
    float afDeltaHighBand[AUD_SDLOCN_BANDS];
    u32 ulRealBackCnt;
    u32 ulEngBackCnt;
    u32 ulSureBackCnt;
    i32 refSpk;
    float band[AUD_SDLOCN_BANDS]; /* 250-500, 100-1000, 500-2000, 3000-7000 Hz */
    i32 iStatusSNS;
    float fSmoothfMaxCep;
    i32 nosCnt[AUD_SDLOCN_DBG_MICS];
    i32 nosFlag[AUD_SDLOCN_DBG_MICS];
    float feature[AUD_SDLOCN_FEATURES][AUD_SDLOCN_FEATURE_LEN];
} AudSdLocnDbgInfo;

/* The running localisation's record. Its instance is taken only when the
 * localisation's channel is large enough to hold the statistics. */
void AudSdLocnGetDbgInfo(AudSdLocnDbgInfo *info);

/* The four processing-information pages, appended to text; 0, or
 * 0xFFFFFFFF when a line does not fit (traced). */
u32 AudSprintfSdLocnProInfo1(AudStrBuff *text, const AudSdLocnDbgInfo *info);
u32 AudSprintfSdLocnProInfo2(AudStrBuff *text, const AudSdLocnDbgInfo *info);
u32 AudSprintfSdLocnProInfo3(AudStrBuff *text, const AudSdLocnDbgInfo *info);
u32 AudSprintfSdLocnProInfo4(AudStrBuff *text, const AudSdLocnDbgInfo *info);
/* The microphone energy table, appended to text; 0, or 0xFFFFFFFF after
 * sending why (no instance, more than 14 microphones, a line that does not
 * fit). */
u32 AudShowSdLocnProInfoMicVol(AudStrBuff *text, const AudSdLocnDbgInfo *info, u32 wordA, u32 wordB);

/* The processing-information and status answers over info: what
 * GetSdSourceProInfo and GetSdSourceStatus send for a record. */
i32 AudDbgShowSdLocnProInfo(const AudSdLocnDbgInfo *info, u32 wordA, u32 wordB);
i32 AudDbgShowSdlocnStatus(const AudSdLocnDbgInfo *info, u32 wordA, u32 wordB);

NUVI_EXTERN_C_END

#endif  // AUD_DEBUG_SDLOCN_H
