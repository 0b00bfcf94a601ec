/*
 * The sound-source localisation task AUDSL (task 10). The capture task queues
 * each 8 ms block of the raw microphone channels on Q_MIC_SDLOCN_IN_F and
 * sends MSG_SDLOCN_WRITE; the task resamples them to 16 kHz, hands 16 ms
 * blocks to the localisation kernel, blanks results during noise, mute or
 * loudspeaker activity, keeps an angle history and reports the four beam
 * results to the master control as MSG_ANGLE_RESULT. The record is written
 * by AUDSL; the words other tasks read or write (the switches, the last
 * angle) go through __atomic builtins.
 */
#ifndef AUDS_SD_LOCN_H
#define AUDS_SD_LOCN_H

#include "os_sem.h"

#include "aud_msg_head.h"
#include "auds_sd_locn_data.h"
#include "nuvi_base.h"
#include "sdlocn_kernel_types.h"

NUVI_EXTERN_C_BEGIN

struct TagMsgBlock;

#define AUD_SDLOCN_BLOCK_48K 384u
#define AUD_SDLOCN_BLOCK_16K 128u
#define AUD_SDLOCN_RING_16K 5120u
#define AUD_SDLOCN_RING_48K 15360u
#define AUD_SDLOCN_HIS_NUM 30u
#define AUD_SDLOCN_HIS_LEVELS 10u
#define AUD_SDLOCN_VAD_HIS 64u
#define AUD_SDLOCN_VOL_HIS 32u
#define AUD_SDLOCN_MIC_INPUTS 4u
#define AUD_SDLOCN_VAD_BINS 257u
#define AUD_SDLOCN_CTRL_ROWS 19u
#define AUD_SDLOCN_RESULT_LEN (SDLOCN_BEAMS * sizeof(SdLocnBeam)) /* 208 */
#define AUD_SDLOCN_TERMINAL_MAX 24u
#define AUD_SDLOCN_STOP_TIME 20000u /* time units (8 per block) before a switched-off task stops running */
#define AUD_SDLOCN_DSP_WORK_BYTES 4828u
#define AUD_SDLOCN_XPU_MSG 1269u

/* One angle-history entry (16 floats). */
typedef struct AudSdLocnHisAng {
    float angle;
    float start; /* seconds, relative to now once updated */
    float blocks;
    float levels[AUD_SDLOCN_HIS_LEVELS];
    float levelPos;
    float spare[2];
} AudSdLocnHisAng;
NUVI_STATIC_ASSERT(sizeof(AudSdLocnHisAng) == 64, "an angle-history entry is 16 floats");

/* The loudspeaker-check parameters and flags. */
typedef struct AudBarSpkCheck {
    float param[3];
    u32 leftStart;
    u32 rightStart;
} AudBarSpkCheck;

/* The work the offload hands the DSP task, as the task's request
 * descriptor: five words, the output's length third and its address last. */
typedef struct AudSdLocnDspWork {
    u64 parts;    /* 1 or 2 */
    u64 bytes;    /* AUD_SDLOCN_DSP_WORK_BYTES */
    u64 outBytes; /* the length the kernel gave */
    u64 in;
    u64 out;
} AudSdLocnDspWork;
NUVI_STATIC_ASSERT(sizeof(AudSdLocnDspWork) == 40, "a DSP request descriptor");

typedef struct AudSdLocnProInfo {
    u32 terminalType;
    u32 inited;
    void *kernelChan;
    u32 kernelChanSize;
    u32 micNum;
    u32 tempComp;
    i32 digitGainQ13;
    void *src[SDLOCN_MAX_MICS + 2];
    i16 ring16k[SDLOCN_MAX_MICS][AUD_SDLOCN_RING_16K];
    u32 ring16kPos;
    i32 copy48k[SDLOCN_MAX_MICS][AUD_SDLOCN_RING_48K];
    u32 copy48kPos;
    float block[SDLOCN_MAX_MICS][SDLOCN_BLOCK_SAMPLES];
    SdLocnBeam result[SDLOCN_BEAMS];
    SdLocnKernelIo io;
    SdLocnParams params;
    SdLocnDelayTable delayTable;
    AudSdLocnHisAng his[AUD_SDLOCN_HIS_NUM];
    i32 currPos; /* -1 before the first entry */
    u32 runSwitch;
    u32 sdLocnSwitch;
    u32 maecSwitch;
    u32 backTalkMode;
    u32 trackSwitch;
    u32 micInput[AUD_SDLOCN_MIC_INPUTS];
    u32 maLinked;
    i32 temperature;
    u32 tempMsgCnt;
    float soundSpeed;
    void *vad;
    float vadHis[AUD_SDLOCN_VAD_HIS];
    u32 vadHisPos;
    u32 volHis[AUD_SDLOCN_VOL_HIS];
    u32 volHisPos;
    u32 startCheck;
    u32 phaseTestStart;
    u32 startCheckMicBoard;
    u32 micFault;
    u32 blockCnt;   /* 8 ms blocks handled since the task started */
    u32 blockParity;
    u32 kernelBlocks;
    u32 energyLogBlocks;
    u32 reportTime; /* reports made: the history's clock */
    float lastAngle;
    u32 reportOk;
    u32 reportFail;
    u32 dspServes;
    OsSem dspSem;
    AudSdLocnDspWork dspWork; /* read by the DSP task, which then posts dspSem */
    u32 dspSemInited;
    u32 aecBlocks;
    u32 noiseLogBlocks;
    float noiseLog[AUD_SDLOCN_HIS_NUM][2];
    u32 noiseLogPos;
    u32 dspSuport; /* where the localisation runs: 0 ARM, 1 DSP; __atomic builtins */
} AudSdLocnProInfo;

extern AudSdLocnProInfo g_stSdLocnProInfo;
extern AudBarSpkCheck g_stBarSpkCheck;

void *AudSdlocnTaskEntry(void *arg);
u32 AudSdlocnMsgHandler(struct TagMsgBlock *block);

/* Zeroes the record; 0. */
u32 AudSdlocnTaskInit(void);
/* Defaults, kernel channel, VAD, configuration and resamplers; 0 or an
 * engine code (the kernel's failure is 0xEF003). */
u32 AudSdLocnInit(void);
/* Frees what AudSdLocnInit made. */
void AudSdLocnDeInit(void);
/* The control messages (the 19-row table); 0, or 0xEF002 for an id outside it. */
u32 AudSdlocnProCtrlMsg(AudioMsg *msg);
/* One MSG_SDLOCN_WRITE: the block on Q_MIC_SDLOCN_IN_F. */
void AudSdlocnProData(void);
/* The kernel's DSP callback; 0, or -1 on failure. */
u32 SdlocnDspProc(u32 kind, void *in, void *out, u32 length, i64 extra);
/* The speed of sound for a temperature (Celsius), given the current one. */
float AudSdlocnSpeedForTemp(i32 temperature, float current);
/* The default parameter table (MSG_CONFIG_PARAM writes its configuration
 * block; the next initialisation takes it). */
SdLocnParams *AudSdlocnDefaultParams(void);
/* The localisation switch, as the capability record sets it (slot 0). */
void AudSdlocnSetLocnSwitch(u32 on);
/* Stores where the localisation runs (0 ARM, 1 DSP) and tells the
 * algorithm's DSP control; its result is not looked at. */
void AudSdlocnSetDspSupport(u32 dsp);
u32 AudSdlocnGetDspSupport(void);

NUVI_EXTERN_C_END

#endif /* AUDS_SD_LOCN_H */
