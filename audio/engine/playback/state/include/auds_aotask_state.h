/*
 * The playback task's record g_aoInfo, its output table g_AoOutPutInfo and
 * the getters other tasks, the HAL-out threads and the engine interface read
 * without the task (auds_aotask_state.cpp); the task (auds_aotask_info.h)
 * writes them. The beacon's send state, which the ultrasound task writes,
 * is a part of the record.
 *
 * Threads: words read or written by the HAL-out threads, the driver thread
 * or other tasks (the output table, acmMatrixPtr, the status flags, the
 * counters, ultraInfo) are accessed with __atomic builtins only; everything
 * else is the task thread's.
 */
#ifndef AUDS_AOTASK_STATE_H
#define AUDS_AOTASK_STATE_H

#include "aud_hal_ao.h"
#include "aud_msg.h"
#include "auds_volumecalc.h"
#include "nuvi_base.h"
#include "os_sem.h"

NUVI_EXTERN_C_BEGIN

/* ---- numbering ---- */
#define AUD_AO_OUTPUT_NUM 78u          /* outputs 0..77 */
#define AUD_AO_INPORT_NUM 158u         /* in-ports 0..157 */
#define AUD_AO_INPORT_REC_NUM 180u     /* in-port records of the creation parameter */
#define AUD_AO_OUTPORT_REC_NUM 96u
#define AUD_AO_NO_QUE 362u             /* "no queue" */
#define AUD_AO_QUE_ID_MAX 361u
#define AUD_AO_DEC_SITE_NUM 30u
#define AUD_AO_OUTPORT_TYPE_NUM 55u    /* AUDIO_OUTPORT_MAIN 0 .. AUDIO_OUTPORT_STREAM30 54 */
#define AUD_AO_RATE_NUM 8u
#define AUD_AO_VOL_FRAMES 5u           /* first word of every output meter */

/* ---- work format ---- */
#define AUD_AO_WORK_RATE_INDEX 5u      /* 48 kHz */
#define AUD_AO_WORK_SAMPLES 384u
#define AUD_AO_WORK_BYTES_PER_SAMPLE 2u
#define AUD_AO_OUT_BUF_SAMPLES 480u    /* one output buffer of the output area */
#define AUD_AO_OUT_BUF_BYTES 960u
#define AUD_AO_DEV_RING_SAMPLES 1920u  /* 5 x 384 = 4 x 480 */
#define AUD_AO_441K_PERIOD 480u        /* 10 ms of 48 kHz */
#define AUD_AO_RATE_INDEX_16K 1u
#define AUD_AO_RATE_INDEX_441K 4u

/* ---- results ---- */
#define AUD_AO_OK 0u
#define AUD_AO_ERR_NULL 0xEF000u
#define AUD_AO_ERR_PARAM 0xEF001u
#define AUD_AO_ERR_NOT_FOUND 0xEF002u
#define AUD_AO_ERR_SUB 0xEF003u
#define AUD_AO_ERR_NO_MEM 0xEF004u
#define AUD_AO_ERR_SEND 0xEF007u
#define AUD_AO_ERR_QUE 0xEF008u
#define AUD_AO_ERR_ALLOC 0xEF00Au
#define AUD_AO_ERR_FLAG_RANGE 0xAEF00009u  /* AudAOGetAOMapbUsed / Enable above 77 */
#define AUD_AO_ERR_COPY 0xFFFFFFFFu        /* AudAoSetMatrixOutData */
#define AUD_AO_HAL_OK 0xF100u
#define AUD_AO_HAL_FAIL 0xF101u
#define AUD_AO_HAL_NULL 0xF103u
#define AUD_AO_HAL_RANGE 0xF104u
#define AUD_AO_HAL_FAILED 0xF105u
#define AUD_AO_HAL_NO_DATA 0xF106u
#define AUD_AO_HAL_SPLIT 0xF107u
#define AUD_AO_HAL_SEND 0xF108u
#define AUD_AO_HAL_NO_MEM 0xF109u
#define AUD_AO_HAL_CFG 0xF10Au
#define AUD_AO_HAL_COPY 0xF10Bu
#define AUD_AO_BLOCKED_US 32999u           /* a message handled longer is reported */

/* ---- the beacon's send state ---- */
#define AUD_ULTRA_FRAME_SAMPLES 384u
#define AUD_ULTRA_CODE_SIZE 9u            /* 8 characters and the NUL */

/* The send state, a part of the playback task's record: the ultrasound
 * task writes the beacon and the switches; the playback task copies
 * beaconBuf into playBuf at a pass boundary when beaconUpdated is set and
 * clears it. */
typedef struct {
    i16 *beaconBuf;      /* AUD_ULTRA_BUF_BYTES, the beacon written last */
    i16 *playBuf;        /* AUD_ULTRA_BUF_BYTES, the copy being sent */
    i32 beaconLen;       /* AUD_ULTRA_BEACON_LEN */
    u8 projectionEnable; /* a beacon was requested with a code */
    u8 config;           /* MSG_SET_ULTRASOUND_SEND */
    i32 playPos;         /* playback side */
    i16 beaconChunk[AUD_ULTRA_FRAME_SAMPLES]; /* playback side */
    char sendCode[AUD_ULTRA_CODE_SIZE];
    u8 beaconUpdated;
    u8 beaconFinish;     /* playback side */
} AudAoUltraInfo;

/* The playback task's send state, in its record. */
AudAoUltraInfo *AudAOGetUltraSoundInfo(void);
/* Held while the send buffers are read through their pointers (the
 * playback device thread) and while they are replaced or freed. */
void AudUltraSendBufLock(void);
void AudUltraSendBufUnlock(void);

/* ---- the output table ---- */
typedef struct {
    u32 bUsed;    /* the output's device is present and in use */
    u32 bEnable;  /* the output may be fed */
} AudAoOutPutInfo;
extern AudAoOutPutInfo g_AoOutPutInfo[AUD_AO_OUTPUT_NUM];

/* ---- blocks of the record ---- */
typedef struct {
    void *src;                           /* AcmSrc handle, created on first use */
    i16 ring[AUD_AO_DEV_RING_SAMPLES];   /* the 44.1 kHz path's ring */
    u32 readPos;
    u32 writePos;
} AudAoDevSrcInfo;

#define AUD_AO_FARROW_STATE_BYTES 3112u
typedef struct {
    i32 DeltaT;
    u8 state[AUD_AO_FARROW_STATE_BYTES - sizeof(i32)];
} AudAoFarrowState;
NUVI_STATIC_ASSERT(sizeof(AudAoFarrowState) == AUD_AO_FARROW_STATE_BYTES, "fractional-delay state");
#define AUD_AO_FARROW_BUF_SAMPLES 768u

#define AUD_AO_ANS_BUF_SAMPLES 3840u
#define AUD_AO_TTS_BUF_BYTES 0x100000u

/* The reference accumulator. */
#define AUD_AO_REF_RING_SAMPLES 3072u
typedef struct {
    i16 left[AUD_AO_REF_RING_SAMPLES];
    i16 centre[AUD_AO_REF_RING_SAMPLES];
    i16 right[AUD_AO_REF_RING_SAMPLES];
    u32 writePos;        /* samples held */
    u32 SendRefDataOk;   /* nodes posted */
    u32 SendRefDataFailed;
    u32 stamp;           /* of the last reference node */
} AudAoRefAcc;

/* Speaker types of enAoSpkType. */
#define AUDIO_E_SPK_TYPE_INNER 0u
#define AUDIO_E_SPK_TYPE_OUT_TRS 1u
#define AUDIO_E_SPK_TYPE_SCO 2u
#define AUDIO_E_SPK_TYPE_BUTT 3u
/* Loop types of enLoopType. */
#define LOOP_NONE 0u
#define LOOP_LOCAL_DIRECT 1u
#define LOOP_LOCAL_CODE 2u
#define LOOP_REMOTE_CODE 3u

typedef struct {
    u32 ulFillFlag;         /* test signal: 1 sawtooth, 2 constant */
    u32 bSpkQuiet;          /* shared: the device threads read it */
    u32 lineInToMainOut;
    u32 bInAIOMapTest;
    u32 EnableInnerSpk;
    u32 bEnableRcvEq;
    u32 bPlayCompound;
    u32 bAjbEnable;
    u32 lineOutInsert;
    u32 wakeUpStatus;
    u32 sleepStatus;
    u32 primHalPlaying;
    u32 AndroidRecordstatus;
    u8 isEncoding;
    u32 enAOWorkMode;       /* 0, 1, 2: one, two, three reference channels; shared */
    u32 enAoSpkType;
    u32 effectMicType;
    u32 enLoopType;
    u32 lineInMode;
    u8 lineInType;
    u32 outputMode;
    u32 needPlayDevice;
    u32 installAtion;
    u32 lineOutMode;
    u32 outputType;
} AudAoStatusCtrlInfo;

typedef struct {
    u32 ulAOProTimes;       /* frames processed; shared */
    u32 stamp;              /* frame stamp of the last MSG_AO_READ; shared */
    u32 delayNodeNum;
    u32 SilenceCnt;
    u32 CleanAoDataCnt;
    float AllGain;          /* dB */
    i32 SpkGain;            /* Q13 */
    i32 lRCVGainLevel;
    i32 rcvDigitGain;       /* Q13 */
    float fGainLevelStep;   /* gains of 0 dB and above */
    float fGainLevelStep0_15; /* gains below 0 dB */
    u32 volumeLevel;
} AudAoCountInfo;

typedef struct {
    u32 uacOutIsUsed;
    u32 uacOutInsert;
    u32 enableUacOutLeft;
    u32 enableUacOutRight;
    u32 uacOutSampleRate;
    u32 opsPermSwitch;
    u32 opsPlugState;
    u32 uacDataRcvCount;
    u32 uacDataSendCount;
    u32 rcvDataCurContinuity;
    u32 rcvDataBadFixedCnt;
    u32 rcvDataContFailedCnt;
    u32 CleanUacDataCnt;
    u32 lastPcUacOpenStatus;
    u32 OPSUacOutStreamState;
    u8 uacOutStreamFlag;
} AudAoUacInfo;

typedef struct {
    u32 frameLen;           /* 0: 8 ms; any other: the 10 ms pool */
    u32 sampleRate;         /* rate index */
    u32 sampleNum;
    u32 bitPerSample;       /* bytes */
} AudAoWorkFormat;

typedef struct {
    u32 bStartHdmiCheck;
    u32 ulHdmiDateRcvCount;
    u32 seqState;
    u32 Hdmi0NodeResetCnt;
    u32 Hdmi1NodeResetCnt;
} AudAoHdmiCheck;

typedef struct {
    u32 outSwitch;          /* MSG_OUTPUT_SWITCH */
    i32 gainDb;             /* last out-port gain, truncated */
    u32 quiet;              /* last out-port quiet state */
} AudAoOutPortState;

typedef u32 (*AudAoCmdControlFn)(u32 command, void *argument);
typedef void (*AudAoSetLineInToMainOutFn)(void *maps, u32 mainOutCount, u32 flag);
typedef u32 (*AudAoProcOutputDataFn)(const AudAoOutData *outData);
typedef u32 (*AudAoSetScoSampleFn)(u32 value);
typedef struct {
    AudAoCmdControlFn cmdControlFunc;
    AudAoSetLineInToMainOutFn setLineInToMainOutFunc;
    AudAoProcOutputDataFn procOutputDataFunc;
    u32 getPulgInfoSucCnt;
    AudAoSetScoSampleFn setScoSampleFunc;
} AudAoHalAdaptFunc;

typedef struct {
    u32 delayCnt;           /* minimum fill of the site's queue before it is read */
    u32 time;
    u8 enable;
} AudAoDecSiteInfo;

#define AUD_AO_WATERMARK_INFO_LEN 512u
typedef struct {
    u8 isEnableWaterMark;
    char info[AUD_AO_WATERMARK_INFO_LEN];
    u32 infoLen;
    u32 param;
} AudAoWaterMark;

typedef struct {
    u32 confStatus;
    u32 doviCastStatus;
    u32 wireDoviStatus;
    u32 AoCurLowFreqMode;
    u32 AoUseLowFreqMode;
} AudAoLowFreqMode;

/* The playback task record. */
typedef struct {
    void *acmMatrixPtr;                              /* shared: the driver runs while set */
    AudVolInfo outVolInfo[AUD_AO_OUTPUT_NUM];
    void *rateSrcHandle[AUD_AO_RATE_NUM][AUD_AO_RATE_NUM];
    AudAoDevSrcInfo aoDevSrc[AUD_AO_OUTPUT_NUM];
    u32 outputEffectMode;
    /* equalizers */
    u32 bEnableEQ;
    i16 enBass;
    i16 enMid;
    i16 enTreble;
    void *eqMainL;
    void *eqMainR;
    void *eqPresetA;
    void *eqPresetB;
    void *eqPresetC;
    /* voice enhancement */
    u32 bEnableVE;
    float DrcAvgGain;
    void *veHandle;
    /* fractional delay, lent to the HAL-out library */
    u32 bEnableFarrow;
    AudAoFarrowState farrow[4];                      /* path 1 L, path 2 L, path 1 R, path 2 R */
    i16 farrowIn[2][AUD_AO_FARROW_BUF_SAMPLES];
    i16 farrowOutBuf[2][AUD_AO_FARROW_BUF_SAMPLES];
    u32 FarrowDiff[2];
    u32 FarrowOut[2];
    u32 farrowChangeFrame[2];                        /* frame count of each path's last change */
    /* AGC */
    u32 agcCreated;
    u32 bEnableAoAgc;
    u32 lAoAgcFlg;                                   /* 0 before VE, 1 after, other: none */
    void *agcHandle;
    void *agcParam;                                  /* AudAgcCreate's block */
    float AvgGain;
    /* ANS */
    u32 bEnableANS;
    void *ansHandle;
    u32 ansEqSwitch;
    i16 ansIn[AUD_AO_ANS_BUF_SAMPLES];
    void *ansBufA;
    void *ansBufB;
    i16 ansOut[AUD_AO_ANS_BUF_SAMPLES];
    float lowFreqGain;
    /* prompt speech */
    u32 ttsSwitch;
    u32 ttsWord1;
    u32 ttsWord2;
    u32 ttsFill;
    u32 ttsWritePos;
    i16 *ttsBuf;
    u32 ttsBufSize;
    void *TTSSrcHandle16KTo48K;
    void *TTSSrcHandle2205KTo441K;
    void *TTSSrcHandle441KTo48K;
    void *ttsIirFilter;
    i32 ttsGain;
    /* reference */
    u32 SendSdlocnRefDataOk;
    u32 SendSdlocnRefDataFailed;
    AudAoRefAcc ref3A;
    u32 androidRefSwitch;                            /* shared */
    u32 AoSendRefToSdlocn;
    u32 AODriveRefSuccess;
    u32 AODriveRefFailed;
    u32 refFullCnt;
    AudAoRefAcc refAux;
    AudAoStatusCtrlInfo aostatusCtrlInfo;
    AudAoCountInfo aoCountInfo;
    AudAoUacInfo uacInfo;
    AudAoWorkFormat workFormat;
    AudAoHdmiCheck hdmiCheck;
    AudAoOutPortState outPortState[AUD_AO_OUTPUT_NUM];
    u8 outDeviceSwitch[AUD_AO_OUTPORT_TYPE_NUM];     /* [16] is OPSUacDeviceSwitch */
    u8 driveVqe;
    u8 auxRefEnable;                                 /* shared */
    u8 auxCfg;
    u8 outHeighten;
    AudAoHalAdaptFunc halAdaptFunc;
    u32 is3ACpu;                                     /* shared */
    u32 isCodecCpu;                                  /* shared */
    AudAoDecSiteInfo decSiteInfo[AUD_AO_DEC_SITE_NUM];
    AudAoWaterMark waterMark;
    AudAoLowFreqMode lowFreq;
    AudAoUltraInfo ultraInfo;                        /* shared, see its record above */
    OsSem driveSem;                                  /* the driver thread waits on it, count 0 */
} AudAoInfo;

#define AUD_AO_OPS_DEVICE_SWITCH 16u   /* outDeviceSwitch index of AUDIO_OUTPORT_OPS */

extern AudAoInfo g_aoInfo;

/* The CPU resource configuration (six words of MSG_SLAVE_CPU_INFO). */
typedef struct {
    u32 word[6];                   /* 0 CPU id, 3 codec flag, 4 3A flag */
} AudAoCpuCfg;
NUVI_STATIC_ASSERT(sizeof(AudAoCpuCfg) == 24, "CPU resource configuration");
extern AudAoCpuCfg g_stAOCpuCfg;
extern AudioMsg g_stNewestAoRecMsg;

/* ---- getters ---- */
AudAoInfo *AudsAoTaskInfo(void);
u32 AudAOGetWorkSampleNum(void);
void AudAOSetWorkSampleNum(u32 n);
u32 AudAOGetWorkSampleRate(void);
void AudAOSetWorkSampleRate(u32 index);
u32 AudAOGetWorkFrameLen(void);
void AudAOSetWorkFrameLen(u32 code);
u32 AudAOGetWorkBitPerSample(void);
u32 AudAoGetIs3ACpu(void);
void AudAoSetIs3ACpu(u32 v);
u32 AudAoGetIsCodecCpu(void);
void AudAoSetIsCodecCpu(u32 v);
u32 AudAoGetProTimes(void);
u32 AudAoIsSpkQuiet(void);                /* the local speaker quieted */
u32 AudAOGetProCnt(void);                 /* the same count, for the capture side */
AudAoCpuCfg *AudGetAOCpuCfgPtr(void);
u32 AudSetOutputUsed(u32 output, u32 used);
u32 AudSetOutputEnable(u32 output, u32 enable);
u32 AudAOGetAOMapbUsed(u32 output);
u32 AudAOGetAOMapbEnable(u32 output);
u32 AudAoGetPortDataQueId(u32 output);
u32 *AudAoGetMicCmdTest(void);

NUVI_EXTERN_C_END

#endif /* AUDS_AOTASK_STATE_H */
