/*
 * The decode task AUDDEC: 30 decode sites (site index = decode channel),
 * each turning one received RTP stream into 16-bit PCM frames for the
 * playback task. Control messages create and delete sites, MSG_RTP_DATA
 * brings packets into a site's jitter buffer, MSG_DEC_GET_DATA_TIMER (one
 * per 8 ms) decodes one frame of every site and sends it to its codec
 * stream site. Everything runs on the task's thread; other tasks read
 * single words of the records only.
 */
#ifndef AUDS_DECTASK_H
#define AUDS_DECTASK_H

#include "aud_msg.h"
#include "auds_volumecalc.h"
#include "jvq_jb.h"
#include "jvq_zoveve.h"
#include "nae_interface.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_DEC_SITE_NUM 30u
#define AUD_DEC_CAP_NUM 30u
#define AUD_DEC_MAX_SITE_INDEX 29u
#define AUD_DEC_MAX_RTP_PKT 1932u
#define AUD_DEC_PKT_BUF_LEN 1936u
#define AUD_DEC_RTP_HEAD_LEN 12u
#define AUD_DEC_OUT_BUF_BYTES 3840u
#define AUD_DEC_VOL_CHANNELS 3u
#define AUD_DEC_VOL_HISTORY 60u
#define AUD_DEC_LONG_LOST_FRAMES 30u
#define AUD_DEC_ADAPT_PT_PACKETS 30u
#define AUD_DEC_TASK_WORDS 68u
#define AUD_DEC_DEF_JIT_MAX 50u
#define AUD_DEC_JIT_MAX_SORT 75u
#define AUD_DEC_FEC_RTP_PT 120u
#define AUD_DEC_RED_PT 127u
#define AUD_DEC_GAIN_UNITY 8192u
/* The private header extension's profile ('Q', 'Z') and its marker. */
#define AUD_DEC_PRIV_EXT_PROFILE 0x515Au
#define AUD_DEC_PRIV_EXT_MARK 'h'
#define AUD_DEC_PRIV_EXT_LEN 2u

/* Task record words. */
#define AUD_DEC_TW_AJB_DEFAULT 1u
#define AUD_DEC_TW_TICKS 2u
#define AUD_DEC_TW_JIT_DELAY 3u
#define AUD_DEC_TW_SYNC_DELAY 33u
#define AUD_DEC_TW_READ_FJB 63u
#define AUD_DEC_TW_WORK_RATE 64u
#define AUD_DEC_TW_FRAME_CODE 65u
#define AUD_DEC_TW_FRAME_SAMPLES 66u
#define AUD_DEC_TW_SITES_IN_USE 67u

/* MSG_ADD_DECODER's data (136 bytes). */
typedef struct {
    u32 siteIndex;
    u32 NeedMix;
    u32 PTVal;
    u32 useFecDec;
    u32 FecDecRtpPt;
    u32 Is1V1A;
    u32 FecVer;
    u32 zovEVEEnable;
    u32 reserved0;
    u32 redPT;
    u32 protocol;
    u32 sampleRate;
    u32 chnNum;
    u32 bitRate;
    u32 enablePLC;
    float packTimeLen;
    u32 reserved1;
    u32 subFrameNum;
    u32 aacldWinType;
    u32 aacldPktMode;
    u32 aacldLatmBandMode;
    u32 g7221cCodeMode;
    u8 zovEveParams[40];
    u32 reportProtocol;
    u8 Trans;
    u8 pad[3];
} AudDecParam;
NUVI_STATIC_ASSERT(sizeof(AudDecParam) == 136, "AudDecParam is 136 bytes");

/* MSG_ADD_CODEC_CAP's data (144 bytes). */
typedef struct {
    u32 valid;
    AudDecParam param;
    u32 capIndex;
} AudDecCodecCap;
NUVI_STATIC_ASSERT(sizeof(AudDecCodecCap) == 144, "AudDecCodecCap is 144 bytes");

/* The reception report (MSG_REPORT_DEC_INFO, MSG_RESET_DEC_INFO):
 * AudDecReportInfo (nae_interface.h). */

/* MSG_RTP_DATA's data head: the site and the packet size, then the packet. */
typedef struct {
    u32 siteIndex;
    u32 pktSize;
} AudDecRtpDataHead;

/* One decode site; all zero while free. */
typedef struct {
    u32 InUse;
    u32 SiteIndex;
    u32 DecChnNum;
    u32 DecProtocol;
    u32 DecRate;
    u32 DecSampleRate;
    u8 inLoop;
    u8 bLongLost;
    u32 loopEncChannel;
    u32 holdDec;
    u32 holdCnt;
    u32 Is1V1A;
    u32 bMicMute;
    u32 PTVal;
    u32 FecDecRtpPt;
    u32 useFecDec;
    u32 lostDelta, recoverDelta, seqDelta, lossDelta, rcvDelta, lostTotal, lossRate;
    u32 markRecover, markLost, markSeq, markRcv;
    u32 FecVer;
    u32 ulSendFrameLen;
    u32 lastSsrc;
    u32 pcmCredit;
    u32 enablePLC;
    u32 NeedMix;
    u32 GetDecInfoCnt;
    u32 DecAdapat;
    u32 confFrameCnt;
    u32 codeLen;
    AudVolInfo volInfo[AUD_DEC_VOL_CHANNELS];
    u32 volSum[AUD_DEC_VOL_CHANNELS];
    u32 volHistory[7][AUD_DEC_VOL_HISTORY];
    u32 volReadPos, volWritePos, volCalls;
    u32 volMin[AUD_DEC_VOL_CHANNELS];
    u32 volMax[AUD_DEC_VOL_CHANNELS];
    u32 volFrameCnt;
    double volDbSum;
    i32 volAvg;
    u32 lastRcvSeq;
    u32 aacldWinType, aacldPktMode, aacldLatmBandMode, aacldBRMode, subFrameNum, g7221cCodeMode;
    void *acmDecHandle;
    u32 enableAjb;
    void *acmAjbHandle;
    JbCreateParam ajbCreateParam; /* pvMem: the buffer's working memory */
    void *jittBuffHandle;
    u32 DefJittNum;
    void *decSrcHandle;
    void *acmFecDecHandle;
    u32 rcvPktCnt;
    u32 rcvAdaptPktCnt;
    u32 decAdaptCnt;
    u32 rcvFecPktCnt;
    u32 rcvRtpPktCnt;
    u32 dropPktCnt;
    u32 GoodPktCnt;
    u32 fecRecoverCnt;
    u32 BadPktCnt;
    u32 continuousLostCnt;
    u32 decFrameCnt;
    u32 MaxTick, MinTick;
    float packTimeLen;
    u32 rcvEq;
    u32 testLossEnable;
    u16 testLossRate;
    ZovEVEInitParam zovEveRecvParams; /* pvMem: the receiver's working memory */
    void *zovEveHandle;
    u32 redPT;
    u32 zovEVEEnable;
    u32 volumeEnable, volumeNum, volumeValue;
    u32 rtcpSendCnt;
    JbStatisticsInfo ajbStat;
    JbRunParams ajbRunParams;
    u32 tsDeltaPending;
    u16 lastSeq;
    u32 lastTs;
    u32 aacldTsDelta;
    u32 adaptCountdown;
    u32 synthTs;
    u32 extRecoverCnt;
    u32 expectPktSize;
    u8 pktBuf[AUD_DEC_PKT_BUF_LEN];
    u32 outGain;
    u32 jittTotalRcvRtpCnt, jitTotalLostRtpCnt, jittPeriodTotalRtpCnt, jittPeriodLostRtpCnt, jittPeriodLostRate;
    u32 jittLastRcv, jittLastLost;
    u8 lastPkt[AUD_DEC_MAX_RTP_PKT];
    u8 lastPktValid;
    u32 reportOk, reportFailed;
    u32 outTickCnt;
    u32 reportProtocol;
    u8 Trans;
    u32 rcvPt;
    u32 fecMediaPt;
    u32 decOkCnt;
} AudDecSiteInfo;

/* ---- task ---- */
void *AudDecTaskEntry(void *arg);
/* Handles one message with the sites' lock held. */
u32 AudDecMsgHandler(TagMsgBlock *osMsg);
/* The sites' lock: the task holds it while it handles a message; a debug
 * command takes it while it reads the sites, their jitter buffers and
 * their ZovEVE receivers from its own thread. Never held while waiting on
 * the task. */
NUVI_API void AudDecLockSites(void);
NUVI_API void AudDecUnlockSites(void);
u32 AudDecInit(void);
u32 AudDecProCtrlMsg(AudioMsg *msg);
NUVI_API u32 AudDecProAudioData(AudioMsg *msg);
NUVI_API u32 AudsDecSetSampleRateAndFrameLen(AudioMsg *msg);
NUVI_API u32 AudDecProQuitMsg(AudioMsg *msg);
NUVI_API u32 AudDecProSiteStreamInfoMsg(AudioMsg *msg);
u32 AudDecGetOutData(AudioMsg *msg);
/* The decode sites in use, as the task last set them (any thread). */
u32 AudDecSitesInUse(void);
/* Called (from the site's thread) whenever the sites are published with
 * at least one in use. */
typedef void (*AudDecSitesOpenHook)(void);
void AudDecSetSitesOpenHook(AudDecSitesOpenHook hook);

/* ---- queries ---- */
AudDecSiteInfo *AudDecGetSiteInfo(u32 site);
u32 AudDecCheckSiteInfo(const AudDecSiteInfo *siteInfo);
u32 AudGetDecCodecInfo(u32 site, u32 out[5]);
u32 AudDecGetWorkSampleRate(void);
/* Word of the task record (index below AUD_DEC_TASK_WORDS), else 0. */
u32 AudDecGetTaskWord(u32 index);
u32 AudDecInitRedPT(u32 pt);
u32 AudDecInitGainVal(u32 gain);
void AudDecSetUseFecOldVerStatus(u32 on);
/* The AJB switch that decoders added later take (task word 1). */
void AudDecSetAjbSwitch(u32 on);
u32 AudDecGetDefJitNum(void);
const AudDecCodecCap *AudDecGetCodecCap(u32 site, u32 capIndex);
u32 AudDecCalcPktNum(u32 site, u32 delayMs, u32 *out);
/* The newest report of sites 1..29, null otherwise. */
const AudDecReportInfo *AudDecGetNewestSiteReportStatus(u32 site);

/* ---- receive path ---- */
u32 AudDecNormalCheck(const AudDecRtpDataHead *data, u32 srcTask);
u32 AudDecPreProc(u32 site, u8 *rtp, u32 *size);
u32 AudDecCheckTestDrop(const AudDecSiteInfo *siteInfo, u16 seq);
u32 AudDecRecoveryRtpHdr(u8 *rtp, u32 *size, AudDecSiteInfo *siteInfo);
u32 AudDecProFecOut(const u8 *rtp, u32 size, u32 site, u32 recovered);
u32 AudDecGetTimeStamp(AudDecSiteInfo *siteInfo, u8 *rtp);
u32 AudDecAdapatPT(u32 site, u32 pt);
u32 AudDecAdapatGxDecoder(u32 site);

/* ---- RTP arrival capture ---- */
#define AUD_DEC_RTP_CAPTURE_NUM 3000u
typedef struct {
    u32 count;
    u32 seq[AUD_DEC_RTP_CAPTURE_NUM];
    u32 intervalUs[AUD_DEC_RTP_CAPTURE_NUM]; /* entry i: time since entry i - 1 */
    u32 reserved;
    struct {
        u64 sec;
        u64 usec;
    } arrival[AUD_DEC_RTP_CAPTURE_NUM];
} AudDecRtpCapture;
NUVI_STATIC_ASSERT(sizeof(AudDecRtpCapture) == 72008, "the capture is 72008 bytes");
void AudDecSetEnableRtp(u32 on);
/* Copy the whole capture out of / into buffer (at least its size); 1 for a
 * null or short buffer, else 0. */
u32 AudGetDecRtpInfo(void *buffer, u32 size);
u32 AudSetDecRtpInfo(const void *buffer, u32 size);
void AudDecRecordRtpTime(u16 seq);

/* ---- ZovEVE's codec query and time, the delay notice ---- */
/* The site's stream as ZovEVE's codec record: protocol name, rate in Hz,
 * bit rate in bit/s, frame samples. 1 for a null record, 0xEF001 for a
 * bad site. */
u32 AudDecGetRecvCodec(u32 site, ZovEVECodecInfo *out);
/* ZovEVE's set-codec hook of a receiver: nothing to set, 0. */
u32 AudDecSetRecvCodec(u32 site, ZovEVECodecInfo *info);
u32 AudDecGetTime(void);
u32 AUDDecAjbGetTime(void);
u32 AudDecNotifyEncTotalDelay(u32 site, u32 delay, u32 msgId);

/* ---- a site's ZovEVE receiver and adaptive jitter buffer ---- */
#define AUD_DEC_ZOVEVE_MEM_BYTES 520000u
/* The receiver's init record of a site, with its working memory. */
u32 AudDecZovEVEInitStru(u32 site, ZovEVEInitParam *params);
/* Starts the site's receiver; 1 (nothing kept) on any failure. */
u32 AudDecZovEVEInit(u32 site, ZovEVEInitParam *params);
/* Restarts a running receiver; 1 without one or on failure. */
u32 AudDecZovEVEReset(u32 site);
void AudDecZovEVEUnInit(u32 site);
/* Creates the site's adaptive jitter buffer (acmAjbHandle); 0 or 1. */
u32 AUDDecAjbCreate(u32 site);
u32 AUDDecAjbInit(void *handle, u32 rateIndex, u32 channels, u32 protocol);
/* Re-initialises the site's buffer with its own rate, channels, protocol. */
u32 AudDecAjbReInit(u32 site);
/* Destroys the site's buffer and frees its memory (none: nothing). */
void AudDecAjbRelease(u32 site);
/* The buffer's decode callback: one frame of its JbDecParam. */
u32 AUDDecAjbDec(void *stream, void *decodeParams);
void AUDDecAjbRtpMemFree(void *packet);
/* Frees the packet blocks kept for reuse; from then on only the calling
 * thread (the decode task's) keeps them (at the task's start and quit). */
void AudDecReleasePacketBlocks(void);
void AUDDecAjbPrintf(u32 level, const char *text);
void AUDDecZovEVEPrintf(u32 level, const char *text);
/* A received packet (host-order header) into the site's adaptive buffer. */
u32 AudDecAjbAddRtpPkt(AudDecSiteInfo *siteInfo, const u8 *rtp, u32 size);
/* One output tick of a ZovEVE site: RTCP, the delay notice, one packet
 * out of the receiver into the jitter buffer. */
u32 AudDecProcSiteZovEVE(u32 site);
u32 AudDecProcZovEVEJBOutData(u32 site, u32 size);
u32 AudDecGetRtcpInfo(u32 site);
u32 AudSndRtcpPkt(u32 site);

/* ---- output tick, reports ---- */
u32 AudDecProcess(void *jitterHandle, const u8 *data, u32 size, i16 *out, u32 *outSamples, u32 lostFlag, u32 extra);
u32 AudDecReportDecInfo(u32 site);
u32 AudDecGetReportInfo(u32 site, AudDecReportInfo *report);
u32 AudDecCalacLossInfo(u32 site);
u32 AudDecGetJittBuffLostRate(u32 site, u32 *totalLost, u32 *rate);
/* Appends the newest report of a site and its jitter-buffer loss to text
 * (an AudStrBuff); 0xFFFFFFFF for a null buffer or no report record. */
u32 AudDecPrintNewestReportInfo(u32 site, void *text);

NUVI_EXTERN_C_END

#endif /* AUDS_DECTASK_H */
