/*
 * Local voice detection: while the local microphone is muted the auto-mixer
 * hands every processed frame here. Frames are resampled to 16 kHz, gathered
 * into 256-sample blocks and rated by the neural VAD; a sliding window over
 * the decisions sends the master control a voice notification when enough
 * voiced blocks accumulate, and a no-voice notification every 50 unvoiced
 * blocks (AUDM_E_MSG_LOCAL_VAD, parameter 1 = 1 or 0). Runs on AUDAM only.
 */
#ifndef AUDS_LOCAL_VAD_H
#define AUDS_LOCAL_VAD_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_VAD_BUF_SAMPLES 512u
#define AUD_VAD_BLOCK_SAMPLES 256u
#define AUD_VAD_HALF_SAMPLES 128u
#define AUD_VAD_FRAME_SAMPLES 384u
#define AUD_VAD_RING_BYTES 320u
#define AUD_VAD_RING_LEN 250u
#define AUD_VAD_COUNT_THRD 50u
#define AUD_VAD_PROB_THRD 0.7f
#define AUD_VAD_INIT_TRIES 5u
#define AUD_VAD_NOISE_BLOCKS 50u

typedef struct AudVadStatusInfo {
    void *vadHandle;
    i16 sampleBuf[AUD_VAD_BUF_SAMPLES];
    u32 initCnt;
    u32 waitSamples; /* 0 or 128 */
    u8 *ring;        /* AUD_VAD_RING_BYTES; the first AUD_VAD_RING_LEN used */
    u32 windowCnt;   /* voiced decisions counted since the last report */
    u32 countThrd;
    float vadResults;
    u32 inited;
    u32 ringPos;
    u32 ringLen;
    float probThrd;
    u32 vadSwitch;
    u32 vadReportCount;
    u32 vadReportNoiceCount;
} AudVadStatusInfo;

void AudVadInit(void);
/* Frees the ring and the VAD instance. */
void AudVadDel(void);
void AudResetVadStatus(void);
/* One 8 ms frame of 384 samples at 48 kHz; resampler: the auto-mixer's
 * mono 48 kHz to 16 kHz converter. */
void AudVadVoiceDetect(const i16 *data, void *resampler);
/* The decision step for one rated block. */
void AudVadVoiceResultPro(float probability);
/* 1 when the window reports after taking bit. */
u32 AudVadSlideWindow(u8 bit);
AudVadStatusInfo *AudAMGetVadStatusInfo(void);
/* Unvoiced blocks since the last no-voice notification. */
u32 AudVadGetNoVoiceCount(void);

NUVI_EXTERN_C_END

#endif /* AUDS_LOCAL_VAD_H */
