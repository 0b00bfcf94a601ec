/*
 * The voice fence: keeps speech from outside the pick-up zone out of the
 * microphone signal and tells the master control every 30 processed blocks
 * whether speech inside the fence is present. The 3A library calls
 * FenceProcess (fence mode) or McseCallBack (speech-enhancement mode) on its
 * processing thread with its three-band split; a block is two calls, the
 * output lags the input by one call. The availability functions only read
 * words and may be called from any engine task.
 *
 * The fence switch, grade and process count are the APA channel record's
 * (fenceSwitch, fenceGrade, fenceProCount, aud_apa_data.h), where the
 * AUDMAEC control handlers write them.
 */
#ifndef AUD_FENCE_H
#define AUD_FENCE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_FENCE_MAX_CHANNELS 6u
#define AUD_FENCE_CALL_SAMPLES 256u  /* a band's samples in one call */
#define AUD_FENCE_BLOCK_SAMPLES 512u /* a band's samples in one block */
#define AUD_FENCE_BANDS 3u
#define AUD_FENCE_BAND_VALUES 1032u                                       /* floats of one band in a frame */
#define AUD_FENCE_CHN_DATA_OFFSET 16u                                     /* bytes from a channel's start to its data */
#define AUD_FENCE_CHN_STRIDE 37168u                                       /* bytes from one channel to the next */
#define AUD_FENCE_FOURTH_OFFSET (AUD_FENCE_BANDS * AUD_FENCE_BAND_VALUES) /* floats */
#define AUD_FENCE_MODEL_BAND_LEN 1024u
#define AUD_FENCE_VOTE_BLOCKS 30u
#define AUD_FENCE_VOTE_MAJORITY 18u
#define AUD_FENCE_FULL_BAND_SAMPLES 1536u /* 32 ms at 48 kHz */
#define AUD_FENCE_NOISE_HALF 768u
#define AUD_FENCE_WORK_BYTES 6144u

/* Reported statuses (MSG_FENCE_VAD parameter 1). */
#define AUD_FENCE_REPORT_UNSURE 0u
#define AUD_FENCE_REPORT_SPEECH 1u
#define AUD_FENCE_REPORT_SILENT 2u

#define AUD_FENCE_GRADE_INIT 1u
#define AUD_MCSE_MASK_BYTES 40u
#define AUD_MCSE_CMD_SET_MASK 5u
#define AUD_MCSE_CMD_SET_BEAM 7u

typedef struct AudFenceInfo {
    void *modelHandle; /* set by the model's initialisation */
    u32 modelInited;
    u32 ansCleared; /* cleared when the noise suppressor is created */
    void *ans;      /* the fence's noise suppressor */
    i16 ansIn[AUD_FENCE_NOISE_HALF];
    void *ansMem[2];
    i16 ansOut[AUD_FENCE_NOISE_HALF];
    u32 reportCount;       /* Fence Report Count */
    u32 deviceFenceCap;    /* DeviceFenceCap: the XML fence enable */
    u32 switchFenceEnable; /* SwitchFenceEnable: granted by the audio capability (type 1) */
    u32 lastCapResult;     /* last availability result */
    float modelScratch;
    i16 statusA[AUD_FENCE_VOTE_BLOCKS];
    i16 statusB[AUD_FENCE_VOTE_BLOCKS];
    u16 blockNum;     /* within the current vote */
    float gain;       /* 10^(gainDB/20) */
    u32 reportStatus; /* Fence ReportStatus */
    void *src;        /* mono 16 kHz -> 48 kHz converter */
} AudFenceInfo;

/* MCSE status record (GetMcseStatus). */
typedef struct AudMcseStatus {
    u32 word0;
    u32 existBeam;
    u32 basicIdx;
    u32 word3;
    u32 word4;
    u32 maskBands;
    u8 maskSplit[AUD_MCSE_MASK_BYTES];
    u8 maskMode[AUD_MCSE_MASK_BYTES];
    u8 mask[AUD_MCSE_MASK_BYTES];
} AudMcseStatus;
NUVI_STATIC_ASSERT(sizeof(AudMcseStatus) == 144, "the MCSE status record is 144 bytes");

/* The fence record; the auto-mixer's audio-capability handler writes
 * switchFenceEnable (with __atomic stores). */
extern AudFenceInfo g_stFenceInfo;

/* AudsFenceInfoCapInit then AudsFencePostInfoInit (AudApaInit). */
void AudsFenceInit(void);
/* Model and noise suppressor, once successfully (the model-init callback). */
void AudsFenceModelInit(void);
/* 1 when nothing in the current set-up forbids the fence. */
u32 AudsGetFenceCapOfLimit(void);
/* 1 when the fence is allowed and switched on by MSG_SWITCH_FENCE. */
u32 AudsGetFenceCap(void);
/* The per-frame callback; 1, or 0 (nothing touched) for a null frame or
 * more than AUD_FENCE_MAX_CHANNELS channels. */
u32 FenceProcess(void *frame, u32 channels);
/* MSG_FENCE_VAD with parameter 1 = status to the master control. */
void AudFenceVadReport(u32 status);

/* MCSE model: once, from the model-init callback when mcseSwitch is set;
 * the result of the last MCSE control call (0 when already created, 1 when
 * the model cannot be created). */
u32 AudsMcseModelInit(void);
/* McseControl command 5 with the status record again; 1 without a model. */
u32 SetMcseMask(void);
AudMcseStatus *GetMcseStatus(void);
/* McseProcess(handle, data, length); 1 when data or handle is missing. */
u32 McseCallBack(void *data, u32 length);

NUVI_EXTERN_C_END

#endif /* AUD_FENCE_H */
