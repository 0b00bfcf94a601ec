/*
 * The echo-cancellation task AUDMAEC (task 7): its APA information record,
 * written by the task and read without a lock by the other audio tasks
 * (single words, __atomic), its entry, handler and control table.
 */
#ifndef AUD_APA_H
#define AUD_APA_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

struct TagMsgBlock;

#define AUD_APA_SAMPLE_NUM 384u
#define AUD_APA_USB_MIC_FIRST 24u
#define AUD_APA_USB_MIC_NUM 6u
#define AUD_APA_MIC_ARR_NUM 3u
#define AUD_APA_RESTART_FRAMES 8u
#define AUD_APA_CTRL_ROWS 57u
#define AUD_APA_EQ_BANDS 8u

#define NOISE_NORMAL 0u
#define NOISE_HIGHER 1u
#define WORK_MODE_BUTT 3u
#define AUDIO_E_MIC_TYPE_ARRAY 0u
#define AUDIO_E_MIC_TYPE_XLR 1u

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

/* The three header words of the last accepted message. */
typedef struct AudApaNewestMsg {
    u32 taskAndId; /* source task in the high half, message id in the low */
    u64 param1;
    u64 param2;
} AudApaNewestMsg;

extern AudApaNewestMsg g_stNewestAPAMsg;

/* Never null. */
AudApaInfo *AudsGetApaInfo(void);
u32 AudApaGetWorkMode(void);
/* The echo canceller's enable word, AECEnable. */
u32 AudApaGetAecEnable(void);
u32 AudApaGetWorkSampleRate(void);
/* Always 384, also after the frame length changed (callers rely on it);
 * the frame handler uses the record's samples per frame. */
u32 AudAPAGetWorkSampleNum(void);

void *AudApaTaskEntry(void *arg);
u32 AudAPAMsgHandler(struct TagMsgBlock *block);
u32 AudApaInit(void);
u32 AudApaActiveChn(void *channel, u32 active);
void AudApaUpdateParam(void);
void AudApaResetMaec(AudioMsg *msg);
u32 AudApaClearEchoBuffer(AudioMsg *msg);
void AudMotorRunCallback(u32 a, u32 b, const u32 *event);
u32 AudApaXpuProc(u32 kind, void *input, void *output, u32 length, i64 extra);
void AudAPADriveXpu(void);

/* ---- control messages ---- */
typedef void (*AudApaMsgFn)(AudioMsg *msg);
typedef struct AudApaMsgRow {
    u32 msgId;
    AudApaMsgFn handler;
} AudApaMsgRow;
extern const AudApaMsgRow g_audApaMsgPro[AUD_APA_CTRL_ROWS];
/* The band frequencies and gains of the input equaliser. */
extern const u32 g_apaInputEqFreq[AUD_APA_EQ_BANDS];
extern float g_apaInputEqGain[AUD_APA_EQ_BANDS];

void AudApaProCtrlTaskMsg(AudioMsg *msg);
/* 0, or 1 when the level is above 3 (refused). */
u32 AudApaUpdateLevel(u32 level);
NUVI_API void AudApaTTSSwitchProc(AudioMsg *msg);

NUVI_EXTERN_C_END

#endif /* AUD_APA_H */
