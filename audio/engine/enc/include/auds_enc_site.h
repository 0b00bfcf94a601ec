/*
 * Encode sites: the 30 outgoing audio streams of the engine. A site is one
 * codec-manager encoder with its input and DTMF resamplers, an optional FEC
 * encoder, and the RTP sending state, counters and statistics of the stream.
 * Sites are created, changed and deleted on the auto-mixer task AUDAM, which
 * also encodes their frames (auds_enc_pipeline.h); the array has no lock.
 * The site index is the encode channel of the codec stream sites.
 */
#ifndef AUDS_ENC_SITE_H
#define AUDS_ENC_SITE_H

#include <stddef.h>

#include "auds_volumecalc.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_ENC_SITE_NUM 30u
#define AUD_ENC_CONF_SITE 1u
#define AUD_ENC_MAX_CHANNELS 3u
#define AUD_ENC_METERS 3u
#define AUD_ENC_METER_FRAMES 5u
#define AUD_ENC_VOL_SLOTS 60u
#define AUD_ENC_SEND_VOL_SLOTS 11u
/* Samples per channel the input buffers hold. */
#define AUD_ENC_IN_BUF_SAMPLES 1920u
/* The last voice packet kept for the FEC encoder. */
#define AUD_ENC_FEC_COPY_BYTES 1932u
/* ZovEVE's memory. */
#define AUD_ENC_ZOVEVE_MEM_BYTES 520000u
/* The FEC payload type every FEC encoder is made with. */
#define AUD_ENC_FEC_PT 120u
#define AUD_ENC_FEC_PKT_BYTES 1280u
/* Send gain level of unity. */
#define AUD_ENC_GAIN_LEVEL_UNITY 50u
#define AUD_ENC_GAIN_LEVEL_MAX 100u

/* Protocol ids of the sites (AUD_E_PROTOCOL). */
#define AUD_ENC_PROT_G711U 0u
#define AUD_ENC_PROT_G722_64 4u
#define AUD_ENC_PROT_G7231 5u
#define AUD_ENC_PROT_G728 6u
#define AUD_ENC_PROT_G729 7u
#define AUD_ENC_PROT_G729A 8u
#define AUD_ENC_PROT_AACLD 9u
#define AUD_ENC_PROT_AACLC 10u
#define AUD_ENC_PROT_QZALD 11u
#define AUD_ENC_PROT_ARM 12u
#define AUD_ENC_PROT_G7221C 13u
#define AUD_ENC_PROT_G7221_B32 15u
#define AUD_ENC_PROT_G719 16u
#define AUD_ENC_PROT_OPUS 17u
#define AUD_ENC_PROT_PCM 18u

/* Results. */
#define AUD_ENC_OK 0u
#define AUD_ENC_ERR_NULL 0xEF000u     /* null pointer, site not in use */
#define AUD_ENC_ERR_PARAM 0xEF001u    /* bad site index or value */
#define AUD_ENC_ERR_NA 0xEF002u       /* not applicable */
#define AUD_ENC_ERR_FEC 0xEF003u      /* FEC control failed */
#define AUD_ENC_ERR_FETCH 0xEF004u    /* a part failed or its library is missing */
#define AUD_ENC_ERR_NOT_YET 0xEF006u  /* not enough input yet */
#define AUD_ENC_ERR_ENCODE 0xEF008u   /* encoder creation or encoding failed */
#define AUD_ENC_ERR_ALLOC 0xEF00Au    /* null argument, allocation */
#define AUD_ENC_ERR_LENGTH 0xEF00Bu   /* length too large */
#define AUD_ENC_ERR_NOT_USED 0xEF00Fu /* site not in use (report) */

/* ZovEVE parameters (40 bytes). */
typedef struct {
    i32 AutoEnable; /* 1 automatic, 0 fixed RED depth */
    i32 startRate;  /* bit/s */
    i32 minRate;
    i32 maxRate;
    i32 maxFrameSamples;
    i32 minFrameSamples;
    i32 REDDepth; /* 0..3 when fixed */
    i32 ctrl[3];
} AudEncZovEVEParams;
NUVI_STATIC_ASSERT(sizeof(AudEncZovEVEParams) == 40, "AudEncZovEVEParams is 40 bytes");

/* The codec ZovEVE asks for and sets. */
#define AUD_ENC_CODEC_NAME_BYTES 40u
typedef struct {
    char name[AUD_ENC_CODEC_NAME_BYTES];
    u32 payloadType;
    u32 sampleRate; /* Hz */
    u32 channels;   /* channel count + 1 */
    u32 bitRate;    /* bit/s */
    u32 frameSamples; /* samples per 20 ms */
} AudEncZovEVECodec;

typedef u32 (*AudEncGetSendCodecFn)(u32 channel, AudEncZovEVECodec *out);
typedef u32 (*AudEncSetSendCodecFn)(u32 channel, const AudEncZovEVECodec *codec);
typedef u64 (*AudEncGetTimeFn)(void);
typedef void (*AudEncZovEVEPrintfFn)(u32 level, const char *text);

/* What ZovEVE's sending side is set up with. */
typedef struct {
    u32 siteIndex;
    u32 logFlag; /* 1 */
    AudEncGetSendCodecFn getSendCodec;
    AudEncSetSendCodecFn setSendCodec;
    AudEncGetTimeFn getTime;
    AudEncZovEVEPrintfFn print;
    void *memory; /* AUD_ENC_ZOVEVE_MEM_BYTES, the instance lives in it */
    u8 fec3Enable; /* FecVer is 3 */
} AudEncZovEVESetup;

/* One encode site. */
typedef struct AudEncSiteInfo {
    u32 InUse;
    u32 SiteIndex;
    u32 EncProtocol;
    u32 EncSampleRate; /* rate index 0..7 */
    u32 EncRate;       /* kbit/s */
    u32 EncChnNum;     /* 1..3 */
    u32 EncErrChnNumCnt;
    u32 NeedMix;
    u8 inLoop; /* packets go to decode channel loopDstChannel */
    u32 loopDstChannel;
    u32 HoldEnc; /* input consumed, not encoded */
    u32 HoldTims;
    u32 InConfCnt; /* encoded frames */
    AudVolInfo volInfo[AUD_ENC_METERS];
    u32 VolSum[AUD_ENC_METERS];
    u32 VolSlotPeak[AUD_ENC_METERS][AUD_ENC_VOL_SLOTS];
    u32 VolSlotRead;
    u32 VolSlotWrite;
    u32 VolStatCnt;
    u32 VolMin[AUD_ENC_METERS];
    u32 VolMax[AUD_ENC_METERS];
    i32 SendVolRing[AUD_ENC_SEND_VOL_SLOTS]; /* send level in dB, -72..0 */
    u32 SendVolIdx;
    u32 VolFrameCnt;
    double VolMeanSum;
    i32 lVolAvg;
    u32 ulSubFrameNum;
    u32 enPktMode;
    u32 enLatmBandMode;
    u32 enAacldBitrateMode;
    u32 enWinType;
    u32 enG7221CCodeMode;
    u32 SpkMute;
    u32 bUseFecEnc;
    u32 bEnableFec;
    u32 FecPTVal;
    u32 FecMakeMode; /* 0..3 */
    u32 FecVer;
    u32 PTVal;
    u16 RtpSeq;
    u32 EncStatus;       /* in-band DTMF replaces the input */
    u32 NeedSend2833Pkt; /* RFC 2833 packets due */
    u32 WritePos;        /* samples per channel buffered */
    u32 SendFrameLen;    /* samples per channel per packet */
    float SendTimeLen;   /* ms */
    u32 TimeStampOffset;
    u32 TimeStamp;
    AudEncZovEVESetup zovEveSetup;
    void *zovEveHandle;
    u32 RedPT;
    u32 ZovEVEEnable;
    u32 volumeEnable;
    u32 doaEnable;
    u32 volumeGainLevel; /* 0..100, 50 unity */
    float volumeGainDB;
    u32 volumeGainValue; /* Q13 */
    AudEncZovEVEParams AudEncZovEVEParams;
    u32 RecvRtcpCnt;
    u32 ParseErrRtcpCnt;
    u32 RcvDelayPackAPPCnt;
    u32 RecvDelayBitrateCnt;
    u32 lTimestampFlag; /* Opus: 48 kHz RTP clock */
    void *srcHandle;     /* input resampler (AcmSrc) */
    void *fecEncHandle;  /* AcmFecEncObj, null when none */
    void *dtmfSrcHandle; /* 8 kHz mono to the site rate, null at 8 kHz */
    void *encHandle;     /* ACM_S_ENC_OBJ */
    i16 inBuf[AUD_ENC_MAX_CHANNELS][AUD_ENC_IN_BUF_SAMPLES];
    u8 fecCopy[AUD_ENC_FEC_COPY_BYTES];
    u32 InDataBufFull;
    u32 MaxTick;
    u32 MinTick;
    u32 SndRtpSucTimes;
    u32 SndRtpFailTimes;
    u32 SndFecSucTimes;
    u32 SndFecFailTimes;
    u32 fec3TotalSendSucNum;
    u32 fec3TotalSendFailNum;
    u32 snd2833RtpSucTimes;
    u32 snd2833RtpFailTimes;
    u32 getDtmfCodeCnt;
    u32 bRTPEncrypt;
    u32 ulDropPktNum;
    u32 lastBandWidth; /* kbit/s */
    u32 ulTimeStampExt;
    u16 uwRtpSeqExt;
    u32 inputGain; /* Q13 */
    u32 inputMute;
    u32 reportFailed;
    u32 reportOk;
    u8 sendDataMask;
    u8 sendVolMask;
} AudEncSiteInfo;

/* MSG_ADD_ENCODER's data: at least AUD_ENC_INFO_BYTES, little-endian words. */
#define AUD_ENC_INFO_BYTES 128u
typedef struct {
    u32 siteIndex;
    u32 NeedMix;
    u32 PTVal;
    u32 bUseFecEnc;
    u32 FecPTVal;
    u32 FecVer;
    u32 ZovEVEEnable;
    u32 reserved28;
    u32 RedPT;
    u32 lTimestampFlag;
    u32 protocol;
    u32 sampleRate;
    u32 chnNum;
    u32 bitRate;
    u32 reserved56[2];
    u32 ulSubFrameNum;
    u32 enWinType;
    u32 enPktMode;
    u32 enLatmBandMode;
    u32 enAacldBitrateMode;
    u32 enG7221CCodeMode;
    AudEncZovEVEParams zovEveParams;
} AudEncInfo;
NUVI_STATIC_ASSERT(offsetof(AudEncInfo, protocol) == 40, "protocol at 40");
NUVI_STATIC_ASSERT(offsetof(AudEncInfo, ulSubFrameNum) == 64, "sub-frames at 64");
NUVI_STATIC_ASSERT(offsetof(AudEncInfo, zovEveParams) == 88, "ZovEVE parameters at 88");
NUVI_STATIC_ASSERT(sizeof(AudEncInfo) == AUD_ENC_INFO_BYTES, "AudEncInfo is 128 bytes");

/* Clears the sites, registers the engine trace and allocators with the
 * encoder, resampler and FEC modules (their traces off). */
u32 AudEncInit(void);
/* Clears all 30 records. */
u32 AudEncResetSiteArray(void);
/* Counts the sites in use after a change of one (on the task that made it)
 * and, with any in use, calls the open hook. */
void AudEncPublishSitesInUse(void);
/* The sites in use as last published; any thread. */
u32 AudEncSitesInUse(void);
/* Called from AudEncPublishSitesInUse while a site is in use: the capture
 * road's wake. Null for none. */
typedef void (*AudEncSitesOpenHook)(void);
void AudEncSetSitesOpenHook(AudEncSitesOpenHook hook);
/* The record, null for an index above 29. */
AudEncSiteInfo *AudEncGetSiteInfo(u32 siteIndex);
/* The sites' lock: the auto-mixer task holds it while it handles a message
 * (the encoders run there); a debug command takes it while it reads or sets
 * the sites, their encoders and FEC objects from its own thread. Taken
 * before the decode sites' lock where both are held; never held while
 * waiting on a task. */
NUVI_API void AudEncLockSites(void);
NUVI_API void AudEncUnlockSites(void);
/* Builds site siteIndex from the request; the caller checked the index.
 * A used site is refused (AUD_ENC_ERR_PARAM) and left unchanged. */
u32 AudEncAddEncoderProc(const AudEncInfo *info, AudEncSiteInfo *site, u32 siteIndex);
/* MSG_DEL_ENCODER: sdwParam1 is the site index. */
u32 AudEncDelEncoder(const void *msg);
/* Releases a site in use without its reports (auds_enctask.cpp), and every
 * site in use: the encoding task's end (auds_enctask_msg.cpp). */
void AudEncReleaseSite(u32 siteIndex);
void AudEncDelAllSites(void);
/* type 0: sendDataMask, 1: sendVolMask. */
u32 AudEncSetSendMask(u32 siteIndex, u32 type, u8 mask);
/* Asks for a total delay (not 0) of the site's ZovEVE, which the encode
 * task sets at the site's next frame; what is still asked, 0 once set. */
void AudEncAskZovEveDelay(u32 siteIndex, u32 delay);
u32 AudEncZovEveDelayAsked(u32 siteIndex);

/* Derived values of a site: SendFrameLen and SendTimeLen, TimeStampOffset. */
void AudEncCalcSendFrameLen(AudEncSiteInfo *site);
void AudEncCalcTimeStampOffset(AudEncSiteInfo *site);
/* MSG_ENC_PACK_TIMELEN for protocols 0..4 and 6: 40 ms packets when
 * fortyMs is non-zero, else 20 ms. AUD_ENC_ERR_NA for other protocols. */
u32 AudEncSetPackTimeLen(AudEncSiteInfo *site, u32 fortyMs);

/* ZovEVE's callbacks. */
u32 AudEncGetSendCodec(u32 channel, AudEncZovEVECodec *out);
u32 AudEncSetSendCodec(u32 channel, const AudEncZovEVECodec *codec);
u64 AudEncGetTime(void);
void AUDEncZovEVEPrintf(u32 level, const char *text);
u32 AudEncZovEVEInit(u32 siteIndex, const AudEncZovEVEParams *params);
/* The site's parameters (frame sizes of its rate) applied to its ZovEVE; a
 * failure releases the site's ZovEVE. */
u32 AudEncZovEVEInitParam(u32 siteIndex, const AudEncZovEVEParams *params);
void AudEncZovEVEUnInit(u32 siteIndex);

/* Sample-rate index and bit rate of the conference site 1. */
u32 AudGetConfSiteEncParamInfo(u32 *rateIndex, u32 *bitRate);

/* FEC and bandwidth. */
u32 AudEncCalcRdncBW(const AudEncSiteInfo *site, u32 *kbps);
u32 AudEncReportBandWidth(AudEncSiteInfo *site, u32 kbps);
/* After a ZovEVE pack: 64 or 96 kbit/s at 48 kHz (RED depth 0 or more),
 * else 32, 64 or 96 (depth 0, 1, more), capped by the ZovEVE maximum rate;
 * reported as AudEncReportBandWidth does when it changed. */
u32 AudEncReportBandWidthZovEVE(AudEncSiteInfo *site);
u32 AudEncEnableBW(AudEncSiteInfo *site, u32 enable, u32 siteIndex);
/* 1 for a loss ratio (percent) of 4.0 and above, else 4 (switch FEC off). */
u32 AudEncCalcFecMakeMode(float lossRatio);
/* MSG_REMOTE_PKT_LOSS: data {u32 site index, f32 loss ratio in percent}. */
typedef struct {
    u32 siteIndex;
    float lossRatio;
} AudEncRemoteLoss;
u32 AudEncSetFec(const AudEncRemoteLoss *loss);
/* Clears the loss counters shared by the sites. */
void AudEncResetFecCounters(void);

/* The site's last report as text; its length, 0 when it cannot be written,
 * 0xFFFFFFFF for a site without a report record (site 0, above 29). */
u32 AudEncPrintNewestReportInfo(u32 siteIndex, char *buffer, u32 size);

/* Global settings. */
#define AUD_ENC_G722C_MODE_REQUEST 2u
void AudEncSetOpusMaxBiterate(u32 bitRate);
void AudEncSetOpusMinBiterate(u32 bitRate);
u32 AudEncGetOpusMaxBiterate(void);
u32 AudEncGetOpusMinBiterate(void);
u32 AudEncSetG722cCodeMode(u32 mode);
u32 AudEncGetG722cCodeMode(void);
void AudEncSetNeateEnable(u32 enable);

/* g_encWorkInfo: rate index, frame-length mode (0 8 ms, 1 10 ms, 2 none),
 * samples per frame. */
typedef struct {
    u32 sampleRate;
    u32 frameLenMode;
    u32 frameSamples;
} AudEncWorkInfo;
AudEncWorkInfo *AudEncGetWorkInfo(void);

NUVI_EXTERN_C_END

#endif /* AUDS_ENC_SITE_H */
