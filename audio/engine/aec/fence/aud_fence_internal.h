/*
 * What the fence's files share: the model input, the post-processing record
 * (classification, statuses, level windows, comfort noise) and the steps of
 * a processed block.
 */
#ifndef AUD_FENCE_INTERNAL_H
#define AUD_FENCE_INTERNAL_H

#include "aud_fence.h"
#include "aud_log.h"

#define FENCE_LOG(level, ...) AudioLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define FENCE_TRACE(level, ...) AudsTraceInfoPrintf((level), __FILE__, __LINE__, __VA_ARGS__)

NUVI_EXTERN_C_BEGIN

#define FENCE_WIN_SHORT 18u
#define FENCE_WIN_LONG 5120u
#define FENCE_WIN_W6 35u
#define FENCE_WIN_NUM 6u
#define FENCE_RING_SAMPLES 153600u /* 3.2 s at 48 kHz */
#define FENCE_STAGE_SAMPLES 6144u
#define FENCE_NOISE_HISTORY 100u
#define FENCE_LEVEL_FLOOR_DB (-130.309f)
#define FENCE_OUT_GAIN 2.3f

/* A sliding window of the last len values, zeros at the start. */
typedef struct FenceWindow {
    u32 len;
    u32 pos;
    float values[];
} FenceWindow;

/* The model's input: per channel three bands of 1024 (values 0..511 hold
 * the block), then per channel the fourth block. */
typedef struct FenceModelInput {
    float bands[AUD_FENCE_MAX_CHANNELS][AUD_FENCE_BANDS][AUD_FENCE_MODEL_BAND_LEN];
    float fourth[AUD_FENCE_MAX_CHANNELS][AUD_FENCE_BLOCK_SAMPLES];
} FenceModelInput;

typedef struct FencePostInfo {
    /* model outputs; noiseGain first: the model's third output buffer */
    float noiseGain;
    i16 outF[AUD_FENCE_FULL_BAND_SAMPLES];
    i16 outA[AUD_FENCE_BLOCK_SAMPLES];
    i16 outB[AUD_FENCE_BLOCK_SAMPLES];
    i16 outC[AUD_FENCE_BLOCK_SAMPLES];
    i16 inS[AUD_FENCE_BLOCK_SAMPLES];  /* band 0 of the first channel after the model */
    i16 refR[AUD_FENCE_BLOCK_SAMPLES]; /* the first channel's fourth block */
    float fullF[AUD_FENCE_FULL_BAND_SAMPLES];
    float bandsG[AUD_FENCE_BANDS * AUD_FENCE_BLOCK_SAMPLES];
    float bandsP[AUD_FENCE_BANDS * AUD_FENCE_BLOCK_SAMPLES];
    float stateG[64];
    float stateP[64];
    i16 sigG[AUD_FENCE_BLOCK_SAMPLES];
    i16 sigP0[AUD_FENCE_BLOCK_SAMPLES];
    /* classification */
    u32 curClass;
    u32 confirmedClass;
    u32 candidateClass;
    u16 candidateRun;
    u16 holdCount;
    /* statuses */
    i32 statusA;
    i32 statusB;
    i32 prevStatus;
    i32 secondStatus;
    u16 runCount;
    u16 pendingCount;
    u32 nearForce;
    u32 farForce;
    u32 nearForceCount;
    u32 farForceCount;
    u16 attenRun;
    u16 bigGapRun;                   /* blocks in a row with LG - LA > 10 dB */
    float prevN;                     /* N' */
    FenceWindow *win[FENCE_WIN_NUM]; /* W1, W2, W3, two unused, W6 */
    /* comfort noise */
    i16 ring[FENCE_RING_SAMPLES];
    u32 ringWrite;
    u32 ringRead;
    u32 ringReady;
    i16 stage[FENCE_STAGE_SAMPLES];
    u32 stageFill;
    i16 noiseSrc[AUD_FENCE_BLOCK_SAMPLES];
    i16 noiseSynth[AUD_FENCE_FULL_BAND_SAMPLES];
    i16 capLow[AUD_FENCE_CALL_SAMPLES];
    float capLowLevel;
    i16 capHigh[AUD_FENCE_NOISE_HALF];
    double levelHistory[FENCE_NOISE_HISTORY];
    double levelSum;
    i16 frameCounter;
    u32 historyFull;
    double avgNoiseLevel;
    u32 addFlag;
    float cnFull[AUD_FENCE_FULL_BAND_SAMPLES];
    float cnBands[AUD_FENCE_BANDS * AUD_FENCE_BLOCK_SAMPLES];
    float cnState[64];
    float synthBands[AUD_FENCE_BANDS * AUD_FENCE_BLOCK_SAMPLES];
    float synthOut[AUD_FENCE_FULL_BAND_SAMPLES];
} FencePostInfo;

/* The levels of one block. */
typedef struct FenceLevels {
    float LS, LR, LR4, LA, LB, LC, LG;
    float N;
} FenceLevels;

extern FencePostInfo g_stFencePostInfo;
extern FenceModelInput g_stFenceModelIn;

/* aud_fence.cpp */
/* The vote after a processed block; a report every 30 blocks. */
void FenceReportStatusStrategy(void);

/* aud_fence_post.cpp */
/* level(x, k) in dB over n samples. */
float FenceLevel(const i16 *x, u32 n, float k);
/* The linear level of P0: sqrt(sum(P0^2 + 1e-8) / 512), 0.01 below 0.001. */
float FenceLinearLevel(const i16 *x, u32 n);
FenceWindow *FenceWindowCreate(u32 len);
void FenceWindowPush(FenceWindow *w, float v);
float FenceWindowMean(const FenceWindow *w);
void FenceWindowClear(FenceWindow *w);
/* 0, or 1 after a failed clear (logged). */
u32 AudsFencePostInfoInit(void);
/* The raw class of a block and the debounce; the confirmed class. */
u32 FenceClassify(FencePostInfo *post, const FenceLevels *lv);
void FenceDebounce(FencePostInfo *post, u32 raw);
/* Status B from status A and the levels. */
i32 FenceStatusB(i32 statusA, const FenceLevels *lv);
/* The residual step for classes 1 and 3; out: the three output bands. */
void FenceResNoFarEndPro(FencePostInfo *post, const FenceLevels *lv, float *const out[AUD_FENCE_BANDS], float g);
/* The next 1536 ring samples, split, into the output bands. */
void FenceComfortNoiseOut(FencePostInfo *post, float *const out[AUD_FENCE_BANDS]);
/* A staged half of 768 samples at 48 kHz (already divided by 6) into the
 * staging buffer, and into the ring when it is full. */
void FenceStageNoise(FencePostInfo *post, const i16 *half);
/* The post-processing of a processed block on the frame's first channel. */
void FencePostProcess(float *chn0);
/* One half h of the capture with the suppressor's noise flag: the level
 * history and its average, the half staged when it is noise no more than
 * 3 dB above the average, then half h of the noise source captured. */
void FenceNoiseHalf(FencePostInfo *post, u32 h, u32 flag);
/* The comfort-noise capture after the model step. */
void FenceNoiseCapture(void);
/* 1 when every microphone group of the beamforming set-up is muted. */
u32 FenceAllMicsMuted(void);

/* aud_fence_ans.cpp: the fence's noise suppressor */
/* 0, or an engine code (logged by the caller as "Fence Ans Init Fail"). */
u32 FenceAnsInit(AudFenceInfo *info);
/* Clears the suppressor's equaliser switch; 0 or non-zero. */
u32 FenceAnsClearEq(AudFenceInfo *info);
/* One 768-sample half at gain 1.0; 0 or non-zero. */
u32 FenceAnsProcess(AudFenceInfo *info, const i16 *in, i16 *out);
/* The first channel's noise flag; 0 or non-zero. */
u32 FenceAnsNoiseFlag(AudFenceInfo *info, u32 *flag);

NUVI_EXTERN_C_END

#endif /* AUD_FENCE_INTERNAL_H */
