/*
 * The 3A task's words other units read without the task: the task's
 * information record and the APA adapter's channel record, with their
 * getters (aud_apa_data.cpp). The task AUDMAEC (aud_apa.h) and its adapter
 * (aud_apa_chn.h) write them; other tasks read single words (__atomic).
 */
#ifndef AUD_APA_DATA_H
#define AUD_APA_DATA_H

#include "apa_types.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_APA_USB_MIC_NUM 6u
#define AUD_APA_MIC_ARR_NUM 3u
#define AUD_APA_HOWL_HISTORY 64u
#define AUD_APA_LARGE_NUM 16u
#define AUD_APA_STATUS_BYTES 64u

typedef struct AudApaHowlInfo {
    u8 HowldtEnable;
    u32 HowlCnt;
    u32 state;
    u8 HowlNotified;
    u32 HowlReportCnt;
    u8 history[AUD_APA_HOWL_HISTORY]; /* howl flags of the last 64 blocks */
    u32 sum;
    u32 idx;
} AudApaHowlInfo;

typedef struct AudApaInfo {
    u32 enWorkSampleRate;
    u32 enFrameLen;
    u32 ulSampleNum;
    u32 emptyRefTimes;
    u32 workModeHint;
    u32 NoiseMode;
    u32 WorkMode;
    u32 MicType;
    u32 MaecWorkSR;
    u32 MicArrNum;
    u32 usbMicNum;
    u32 enAIInputDev;
    u8 MicArrLink[AUD_APA_MIC_ARR_NUM];
    u8 AECEnable;
    u8 AECKLEnable;
    u8 used32ms;
    u8 ANSEnable;
    u8 LineIn3A;
    u8 lineInMode;
    u8 lineInType;
    u8 MusicMode;
    u8 bSupportDnn;
    u8 DnnResEnable;
    u8 aidnsEnable;
    u8 aidrbEnable;
    u8 rt60Enable;
    float drbStrength;
    u32 drbLevel;
    u8 usbMicLink[AUD_APA_USB_MIC_NUM];
    u8 usbSpkEnable;
    u32 usbSpkCardId;
    u32 usbMicCardId[AUD_APA_USB_MIC_NUM];
    u8 usbMicSpking;
    u8 opsInsertStatus;
    u8 bScoEnable;
    u8 uacOutStreamState;
    u8 androidRecordStatus;
    u8 inLoop;
    u8 isEncoding;
    u8 autoMicUsed;
    u8 bInerSpk;
    u8 LocalMicMute;
    u8 MicRunMute;
    u8 PanMotorRun;
    u8 TiltMotorRun;
    u32 InitRefDelayNum;
    u32 RefDelayNum;
    u8 bEnableDelayEstimtor;
    u32 ActiveRefDelay;
    u32 micArrRestart[AUD_APA_MIC_ARR_NUM];
    u32 XlrMix;
    u64 MaecProCnt;
    u64 MaecProTimeUs;
    u32 driveAmCnt;
    u32 ul8MSEchoBlockLeftNum;
    u32 EchoLeftSampleNum;
    u32 ClearQueCnt;
    u32 agcAvgGain;
    i64 MaxMaecProTime;
    u32 MaecProTimeOut;
    u32 GetRefDataSuccess;
    u32 GetRefDataFailed;
    u32 FillRefDataSuccess;
    u32 FillRefDataFailed;
    u32 ulLeakThd;
    u32 ulLeakLevel;
    i32 lNlpThrd;
    u32 ulBlockMode[2];
    u32 ulResFactor;
    u32 ulMakeRateThrd;
    u32 ulRes1Thrd;
    u32 ulRes2Thrd;
    u32 ulSinLowThrd;
    u32 ulMdfUpdatThrd[2];
    u8 bDynGainSwitch;
    u8 ttsEnable;
    void *src16kTo48k;
    u32 aecPostProcessCnt;
    u32 apaProcessFailCnt;
    u32 apaProcessCnt;
    u32 apaCallBackCnt;
    u8 inFence;
    float locValue[2];
    u32 locWord;
    float beamGain;
    AudApaHowlInfo howl;
    u32 vadPostProcessCnt;
    u32 apaOutCnt;                            /* blocks that gave output */
    u8 aecStatus[AUD_APA_STATUS_BYTES];       /* the 3A's last status block */
    u64 statusSum;                            /* running sum of the status value ring */
    u32 statusIdx;
    u32 largeValue[AUD_APA_LARGE_NUM];        /* status values above 999999, / 1000000 */
    i64 largeValueTime[AUD_APA_LARGE_NUM];    /* their system time, seconds */
    u32 largeValueIdx;
    i64 aecLogSec;                            /* monotonic seconds of the last 3A state log */
    u32 ProRunMuteCnt;                        /* microphone run-mute messages handled */
} AudApaInfo;

#define AUD_APA_HISTORY_NUM 6u
#define AUD_APA_PLANES 24u /* float planes of a frame */

/* One configured 3A channel (aud_apa_chn.h). */
struct AudApaChnCfg;

/* The reference nodes taken for the channel. */
typedef struct AudApaRefNodeList {
    u32 count;
    u32 cleared;
} AudApaRefNodeList;

typedef struct AudApaChnManage {
    u8 bChnActive;
    u8 EnableMaec;
    u32 agcAvgGain;
    void *apaHandle; /* the 3A instance; null while no channel is processed */
    u32 echoNum;
    void **echoItem; /* the echo list's two arrays */
    void **echoItemEx;
    u8 *history[AUD_APA_HISTORY_NUM];
    u32 enEchoBitsMode;
    u32 echoSampleNum;
    u32 echoDataTotalSize;
    u32 readPos;
    u32 readCnt;
    u32 enEchoTrack; /* channels the 3A processes */
    u32 refNum;      /* 1 mono, 2 stereo */
    /* reference reads of the frame handler */
    u32 refGetFailed; /* reads that found no node */
    u32 refNodeTotal; /* nodes taken */
    u32 refNextSn;    /* the playback's frame count of the last node taken, plus one */
    u8 bGetRef;       /* the last read took a node */
    u32 enRefTrack;
    AudApaRefNodeList *refNodeList;
    /* per data plane k: 384 floats of channel k, then 384 floats of
     * reference k (references 768 floats apart) */
    float planes[AUD_APA_PLANES][APA_BLOCK_FLOATS];
    struct AudApaChnCfg **curList;
    struct AudApaChnCfg **newList;
    u32 chnNum;
    u32 work;
    float mcseGain;
    u32 fenceOn;  /* fence flag */
    u32 sdlocnOn; /* sound-localisation flag */
    u32 mcseOn;   /* MCSE flag */
    u32 changed;
    /* kept from the previous mic-status check */
    u32 lastMcse;
    u32 lastFence;
    u32 lastCount;
    u32 lastWork;
    u32 fenceSwitch; /* MSG_SWITCH_FENCE */
    u32 fenceGrade;  /* MSG_SET_FENCE_GRADE, 1 or 2 */
    u32 fenceProCount;
    u32 fenceCapLimit; /* the fence capability limit last followed */
    u32 filterTag;     /* save at the next check */
    const i32 *frame;  /* the capture frame being handled */
    u32 passLogged;
} AudApaChnManage;

/* The records, written by the task and its adapter; other units read
 * them through the getters. */
extern AudApaInfo g_stApaInfo;
extern AudApaChnManage g_apaChn;

/* Never null. */
AudApaInfo *AudsGetApaInfo(void);
/* Never null. */
AudApaChnManage *AudsGetApaChnManage(void);

NUVI_EXTERN_C_END

#endif /* AUD_APA_DATA_H */
