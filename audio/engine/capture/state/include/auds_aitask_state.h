/*
 * The capture task's record, its input map and channel index table, and the
 * getters other tasks read them through (auds_aitask_state.cpp): the words
 * the 3A, fence, localisation and control tasks read without the task. The
 * capture task (auds_aitask_info.h) writes them; other tasks read single
 * words without locks. The map's switch and format words are written by
 * the HAL threads and the task: they are read and written with __atomic
 * loads and stores only.
 */
#ifndef AUDS_AITASK_STATE_H
#define AUDS_AITASK_STATE_H

#include "auds_volumecalc.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- numbering ---- */
#define AUD_AI_INPUT_NUM 97u       /* input ids 0..96 */
#define AUD_AI_INPUT_ID_MAX 96u
#define AUD_AI_CHN_NUM 158u        /* channel indexes 0..157 */
#define AUD_AI_CHN_INDEX_MAX 157u
#define AUD_AI_CHN_NONE 158u       /* AudAiGetInputIdByAdaptInput for an id above 96 */
#define AUD_AI_NO_QUE 362u         /* "no queue" */
#define AUD_AI_BPS_NONE 5u         /* AudsGetAIInputBitPerSample for an id above 96 */

/* ---- work format and buffers ---- */
#define AUD_AI_WORK_RATE_INDEX 5u  /* 48000 Hz */
#define AUD_AI_WORK_FRAME_CODE 0u  /* 8 ms */
#define AUD_AI_WORK_SAMPLES 384u
#define AUD_AI_WORK_BUF_SAMPLES 1440u   /* three planes of 480 */
#define AUD_AI_CACHE_SAMPLES 960u       /* the 10 ms carry cache of one input */
#define AUD_AI_HAL_PLANE_STRIDE 1536u   /* samples between the HAL frame's planes */
#define AUD_AI_SRC_SCRATCH_BYTES 11520u
#define AUD_AI_MAX_CHN 3u               /* channels of one posted block */
#define AUD_AI_MIC_NUM 24u
#define AUD_AI_BEAM_NUM 6u
#define AUD_AI_AJB_NUM 9u

/* ---- input ids (the engine's AUDIO_INPORT_* numbers) ---- */
enum AudAIInputId : u32 {
    AUDIO_INPORT_MIC1 = 0,      /* MIC1..MIC24: 0..23 */
    AUDIO_INPORT_MIC2 = 1,
    AUDIO_INPORT_MIC24 = 23,
    AUDIO_INPORT_USB1 = 24,     /* USB1..USB6: 24..29 */
    AUDIO_INPORT_USB2 = 25,
    AUDIO_INPORT_USB3 = 26,
    AUDIO_INPORT_USB4 = 27,
    AUDIO_INPORT_USB5 = 28,
    AUDIO_INPORT_USB6 = 29,
    AUDIO_INPORT_SOFT_MIC = 30,
    AUDIO_INPORT_AUTO_MIC = 31,
    AUDIO_INPORT_TRS1 = 32,
    AUDIO_INPORT_TRS2 = 33,
    AUDIO_INPORT_TRS3 = 34,
    AUDIO_INPORT_RCA = 35,
    AUDIO_INPORT_MICARR1_1 = 36, /* MICARR1_1..MICARR3_3: 36..44 */
    AUDIO_INPORT_MICARR1_2 = 37,
    AUDIO_INPORT_MICARR1_3 = 38,
    AUDIO_INPORT_MICARR3_3 = 44,
    AUDIO_INPORT_HDMI1 = 45,
    AUDIO_INPORT_HDMI2 = 46,
    AUDIO_INPORT_HDMI3 = 47,
    AUDIO_INPORT_HDMI4 = 48,
    AUDIO_INPORT_ANDROID = 49,
    AUDIO_INPORT_CAST = 50,
    AUDIO_INPORT_SCO = 51,
    AUDIO_INPORT_UAC = 52,
    AUDIO_INPORT_TYPE_C = 53,
    AUDIO_INPORT_TYPEC2 = 54,
    AUDIO_INPORT_TYPEC3 = 55,
    AUDIO_INPORT_OPS = 56,
    AUDIO_INPORT_SOFT = 57,
    AUDIO_INPORT_SHARE = 58,
    AUDIO_INPORT_DOVI = 59,
    AUDIO_INPORT_ULTRA_MIC = 60,
    AUDIO_INPORT_WA = 61,       /* 61..96: not capture inputs */
    AUDIO_INPORT_BUTT = 97,
};

/* ---- channel indexes with a meaning of their own ---- */
#define AUD_AI_CHN_SOFT_MIC 30u
#define AUD_AI_CHN_AUTO_MIC 31u
#define AUD_AI_CHN_MICARR_FIRST 40u    /* 40..48: DftGain 6 dB */
#define AUD_AI_CHN_MICARR_LAST 48u
#define AUD_AI_CHN_UAC_L 63u
#define AUD_AI_CHN_UAC_R 64u
#define AUD_AI_CHN_GAIN_MAX 75u        /* AudSetInPortGain takes indexes below this */
#define AUD_AI_MICARR_DFT_GAIN 6

/* ---- results ---- */
#define AUD_AI_HAL_OK 0xF100u
#define AUD_AI_HAL_FAIL 0xF101u
#define AUD_AI_HAL_NULL 0xF103u
#define AUD_AI_HAL_RANGE 0xF104u
#define AUD_AI_HAL_FAILED 0xF105u
#define AUD_AI_ERR_PARAM 0xDFCD0003u   /* input id out of range, bad post arguments */
#define AUD_AI_ERR_NO_NODE 0xDFCD0001u
#define AUD_AI_ERR_POST 0xDFCD000Au
#define AUD_AI_ERR_COPY 0xDFCD000Bu

/* ---- the input map: one entry per input id ---- */
typedef struct {
    u32 inputId;
    u32 capSwitch;      /* 1: frames of this input are accepted and processed */
    u32 capQue;         /* capture queue, AUD_AI_NO_QUE = none */
    u32 toMixSwitch;
    u32 mixQue;         /* capture-mixer queue */
    u32 toAoSwitch;
    u32 aoQue;          /* playback-matrix queue */
    u32 bytesPerSample; /* of the frames last delivered */
    u32 chnNum;         /* of the frames last delivered */
    u32 isMic;
} AudAIInputMapInfo;
NUVI_STATIC_ASSERT(sizeof(AudAIInputMapInfo) == 40, "AudAIInputMapInfo is ten words");

/* ---- one channel index ---- */
typedef struct {
    u32 bEnable;
    u32 bInsert;
    u32 gainEnable;     /* consulted for SOFT_MIC (30) only */
    i32 UserGain;       /* dB */
    i32 GainVal;        /* Q13, 8192 = 0 dB */
    i32 DftGain;        /* dB */
    float AdaptGain;    /* dB */
    AudVolInfo vol;     /* meter state; frames 5 at initialisation */
    i32 DBu;            /* -61 for a disabled input */
    i16 display;        /* 0..12 */
    u32 hdmiCheck;
} AudAIInPortInfo;

/* ---- one capture jitter buffer ---- */
#define AUD_AI_AJB_PACKET_SIZE 1548u
#define AUD_AI_AJB_HEAD_SIZE 12u
#define AUD_AI_AJB_PLANE_SAMPLES 1920u
typedef struct {
    void *handle;         /* null: not created */
    u8 *packet;           /* AUD_AI_AJB_PACKET_SIZE bytes */
    u32 packetSize;
    u32 fillCnt;
    u32 getCnt;
    u32 noInputCnt;
    u32 starved;
    i16 plane0[AUD_AI_AJB_PLANE_SAMPLES];
    i16 plane1[AUD_AI_AJB_PLANE_SAMPLES];
    u32 bufSamples;       /* per plane */
    u32 seq;
    u32 timeStamp;
    u32 reInitCnt;
    u32 fillsSinceInit;
} AudAiAjbInfo;
enum AudAIAjbIndex : u32 {
    AUD_AI_AJB_SOFT = 0,
    AUD_AI_AJB_PRIM_HAL,
    AUD_AI_AJB_HDMI1,
    AUD_AI_AJB_TYPEC,
    AUD_AI_AJB_TYPEC2,
    AUD_AI_AJB_TYPEC3,
    AUD_AI_AJB_OPS,
    AUD_AI_AJB_DOVI,
    AUD_AI_AJB_SHARE,
};

/* Beam meter: the meter state, its DBu and display value. */
typedef struct {
    AudVolInfo vol;
    i32 DBu;
    i16 display;
} AudAIBeamVol;

/* The auxiliary-APA block. */
typedef struct {
    u32 auxEnable;
    u32 auxapaenable;
    u32 auxairesenable;
    u32 created;
    u32 chnNum;
    u32 failCnt;
    u32 refRcvCnt;
    u32 refMissCnt;
    u32 refCvtCnt;
    void *handle;
    float input[AUD_AI_WORK_SAMPLES];
    float ref[2 * 768];
    i16 outCarry[3072];
    u32 outCarryNum;
} AudAIAuxApaInfo;

/* What the capture path reads of the ultrasound task's state. */
typedef struct {
    u8 detectEnable;
    u8 highFreqCheck;
    u8 projectionDetect;
    u8 reserved;
} AudAIUltraFlags;

typedef u32 (*AudAiHalCmdFn)(u32 command, void *argument);
typedef u32 (*AudAiHalScoFn)(u32 value);

/* ---- the capture task record ---- */
typedef struct {
    u32 terminalType;          /* < 25 */
    u32 cpuId;
    u32 enAIWorkMode;          /* 0 mono, 1 stereo, 2 treble */
    u32 enEffectMicType;       /* 0 array, 1 XLR */
    u32 bMicMute;
    u32 sleepStatus;
    u32 muteMode;              /* 1: the microphone mute leaves the other inputs alone */
    u32 bVolInfoSwitch;
    u32 bLineInToRemote;
    u32 bLineInToLocalOut;
    u32 bLineIn3A;
    u8 lineInType;
    u32 ulAIProCnt;            /* frames processed */
    u64 proTimeUs;             /* microseconds spent in frame processing */
    u8 inserted[AUD_AI_INPUT_NUM];
    u8 devSwitch[AUD_AI_INPUT_NUM];
    u8 bKey[AUD_AI_INPUT_NUM];
    u8 devMute[AUD_AI_INPUT_NUM];
    u32 micArrMode;
    u32 micArrLink;
    u32 bMicArrLink[3];
    u8 micArrVer[3][4];
    char micArrVerStr[2][64];
    u32 micArrLevel;
    AudAIInPortInfo inPort[AUD_AI_CHN_NUM];
    u32 frameStamp;            /* second parameter of the last MSG_AI_WRITE */
    i16 workBuf[AUD_AI_INPUT_NUM][AUD_AI_WORK_BUF_SAMPLES];
    i32 workBuf32[AUD_AI_INPUT_NUM][AUD_AI_WORK_BUF_SAMPLES];
    u32 primHalPlayStatue;
    u32 primHalRecordStatue;
    u32 sixMicUpStream;
    u32 OffsetChangeCnt;
    u32 ulMicArrSel;
    i32 bfInput[AUD_AI_MIC_NUM][AUD_AI_WORK_SAMPLES];
    i32 beamOut[AUD_AI_BEAM_NUM][AUD_AI_WORK_SAMPLES];
    i32 beamRef[AUD_AI_BEAM_NUM][AUD_AI_WORK_SAMPLES];
    i16 beamOut16[AUD_AI_BEAM_NUM][AUD_AI_WORK_SAMPLES];
    i16 beamRef16[AUD_AI_BEAM_NUM][AUD_AI_WORK_SAMPLES];
    AudAIBeamVol beamVol[AUD_AI_BEAM_NUM];
    i16 micHpFrame[AUD_AI_WORK_SAMPLES];
    u32 enAIInputDev;          /* 5: none */
    u32 upStreamPort;          /* 0..7, 8 none */
    u32 bIsFirstPlay;
    u32 rcvLastFrameNum;
    u32 rcvAiDataBadFixedCnt;
    u32 rcvAiDataContFailedCnt;
    u32 opsPlug;
    u32 OpenUacInDevFlag;
    u32 UACInSampleRate;
    u32 UACInSampleNum;
    u32 uacThirdParam;
    void *plcHandle;
    void *plcMem;
    u32 UacInPlcSwitch;
    u32 ulUacInGetDataCount;
    u32 uacInQueFCleanCount;
    u32 uacInQueFNeedCleanFlag;
    u32 lastPcUacOpenStatus;
    u32 OpsUacInStreamState;
    u32 bLineInsert;
    u32 workRateIndex;
    u32 workFrameCode;
    u32 workSamples;
    u32 bBeamAlg;
    u32 beamNeedRef;
    u32 sendBeamOutToAo;
    void *srcHandle[AUD_AI_INPUT_NUM];  /* touched by the input's HAL thread only */
    u32 cacheNum[AUD_AI_INPUT_NUM];     /* touched by the input's HAL thread only */
    i16 cache[AUD_AI_INPUT_NUM][AUD_AI_CACHE_SAMPLES];
    u32 getPulgInfoSucCnt;
    u32 sndDataCnt;
    u32 getCodecCPUDataCnt;
    AudAiHalCmdFn aiAdaptCMDControlFunc;
    AudAiAjbInfo ajb[AUD_AI_AJB_NUM];
    u32 micHpSwitch;
    void *ptMicIIRFilterHandle;
    AudAIAuxApaInfo aux;
    AudAiHalScoFn aiAdaptSetScoSamplePtr;
    i32 uacVolSum[2];
    u32 uacVolCnt;
    AudAIUltraFlags ultra;
} AudAIProInfo;

/* ---- the level statistics ---- */
#define AUD_AI_VOL_WINDOWS 80u
#define AUD_AI_VOL_DEVICES 96u
typedef struct {
    u32 current[AUD_AI_CHN_NUM];
    u32 max[AUD_AI_CHN_NUM];
    u32 min[AUD_AI_CHN_NUM];
    u32 history[AUD_AI_CHN_NUM][AUD_AI_VOL_WINDOWS];
    u32 deviceSum[AUD_AI_VOL_DEVICES];
    u32 window;
    u32 reportCnt;
    u32 unused;
    u32 sum[AUD_AI_CHN_NUM];
} AudAIInputVolStat;

extern NUVI_API AudAIProInfo g_stAIProInfo;
extern NUVI_API AudAIInputMapInfo g_aiInputMapInfo[AUD_AI_INPUT_NUM];
extern NUVI_API const u32 m_audInputDevToIndex[AUD_AI_INPUT_NUM];
extern NUVI_API AudAIInputVolStat g_stAIInputVol;

/* ---- getters ---- */
NUVI_API u32 AudAiGetInputIdByAdaptInput(u32 inputId);
NUVI_API u32 AudsGetAIInputQueId(u32 inputId);
NUVI_API u32 AudsGetAIInputBitPerSample(u32 inputId);
/* 0, or AUD_AI_ERR_PARAM for an id above 96 (or a null chnOut). */
NUVI_API u32 AudAIGetInputChnnl(u32 inputId, u32 *chnOut);
NUVI_API u32 AudsAICalDataLen(u32 samples, u32 bytesPerSample);
NUVI_API u32 AudAiGetQueNodeNum(u32 queue);
NUVI_API AudAIProInfo *AudAIGetAIProInfoPtr(void);
NUVI_API AudAIInputMapInfo *AudAIGetAIInputInfoPtr(void);
NUVI_API u32 AudAIGetProCnt(void);
NUVI_API u32 AudAIIsMicMute(void);

NUVI_EXTERN_C_END

#endif /* AUDS_AITASK_STATE_H */
