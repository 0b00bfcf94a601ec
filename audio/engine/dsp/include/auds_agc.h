/*
 * The AGC adapter of the auto-mixer's microphone path: three conference AGC
 * instances (mono 48 kHz, mono 16 kHz, stereo 48 kHz) with the same effect
 * levels, and two fast AGC instances (mono, stereo) that replace them when
 * the engine XML switches FAGC on. The instance is chosen by the work
 * channel count and the sample rate. AudAgcCreate and AudAgcDelete also make
 * the playback path's own single instances.
 *
 * The record belongs to the auto-mixer task. The switches (bEnableAgc,
 * enWorkChnNum, bFagcOn) are written with __atomic_store_n so that the debug
 * commands may read them with __atomic_load_n from their own thread.
 */
#ifndef AUDS_AGC_H
#define AUDS_AGC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

struct AgcInstance;
struct FagcInstance;

#define AUD_AGC_CHN_MONO 1u
#define AUD_AGC_CHN_STEREO 2u
#define AUD_AGC_CHN_MAX 3u          /* the most channels one instance takes */
#define AUD_AGC_CHN_DELETED 7u      /* enWorkChnNum after AudAgcDel */
#define AUD_AGC_RATE_IDX_16K 1u
#define AUD_AGC_RATE_IDX_48K 5u
#define AUD_AGC_FRAME_48K 384u      /* 8 ms */
#define AUD_AGC_FRAME_16K 128u

typedef struct AudAgcInfo {
    u32 bEnableAgc;
    u32 enWorkChnNum;                 /* 1 mono, 2 stereo */
    struct AgcInstance *monoAgc;      /* 48 kHz, 384 samples */
    void *monoMem;
    struct AgcInstance *mono16kAgc;   /* 16 kHz, 128 samples */
    void *mono16kMem;
    struct AgcInstance *stereoAgc;    /* 48 kHz, 384 samples a channel */
    void *stereoMem;
    u32 fagcCfg;                      /* the XML FAGC switch */
    u32 bFagcOn;                      /* FAGC replaces the conference AGC */
    struct FagcInstance *fagcMono;
    struct FagcInstance *fagcStereo;
} AudAgcInfo;

/* The one AGC record. */
AudAgcInfo *AudGetAgcInfoPtr(void);
/* Held around a control call on a conference AGC instance: its frame step
 * and its deletion wait for it. */
void AudAgcConfLock(void);
void AudAgcConfUnlock(void);

/* Zeroes the record, creates the conference set and (when configured) the
 * FAGC pair; AGC enabled, mono. 0 or 0xEF003. */
u32 AudAgcInit(void);
/* One AGC instance over a block of engine memory handed out through memory
 * (null on every failure); chnNum 1..3. Null on failure. */
struct AgcInstance *AudAgcCreate(u32 chnNum, u32 sampleRateIdx, u32 frameLen, void **memory);
/* Deletes an instance of AudAgcCreate and frees its block. */
void AudAgcDelete(struct AgcInstance *agc, void *memory);
/* The conference set alone; 0 or 0xEF003 (nothing left made). */
u32 AudAgcCreateConfAgc(void);
void AudAgcDelConfAgc(void);
/* Deletes every instance and zeroes the record; processing then fails. */
void AudAgcDel(void);
/* The FAGC pair when the XML switches it on; 0 or 1. */
u32 AudCreateFAGC(void);
/* Runs the AGC (or FAGC) of chnNum channels on sampleNum samples a channel,
 * planar, from in to out. 0; 0xEF000 null buffer; 0xEF002 more than two
 * channels; 0xEF001 not the work channel count or no instance; 0xEF003 the
 * AGC failed; an FAGC error code. */
u32 AudAgcProcess(u32 chnNum, const i16 *in, u32 sampleRateIdx, u32 sampleNum, i16 *out);
/* The FAGC instance of chnNum channels on sampleNum samples a channel; 0,
 * 0xEF001 for another count, or the FAGC error code. */
u32 AudFagcProcess(AudAgcInfo *record, u32 chnNum, const i16 *in, i16 *out, u32 sampleNum);
/* Sets bEnableAgc (it does not gate processing); 0. */
u32 AudAgcEnable(u32 enable);
/* Sets the work channel count; 0 or 0xEF001 above 3. */
u32 AudAgcSetWorkChnNum(u32 chnNum);
/* The conference AGC's average gain (Q15) for the work channel count and
 * rate; 0, 0xEF000 (gain 0), 0xEF001 null output, 0xEF003 no instance. */
u32 AudAgcGetAvgGain(u32 *gain, u32 sampleRateIdx);

NUVI_EXTERN_C_END

#endif /* AUDS_AGC_H */
