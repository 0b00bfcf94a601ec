/*
 * The engine's level meter: one AudVolInfo per metered signal, fed one
 * frame at a time. The RMS of `frames` frames is averaged into a level in
 * dB below full scale, a dBu-style integer and a display level 0..12.
 * The state belongs to its caller and is fed by one task only.
 */
#ifndef AUDS_VOLUMECALC_H
#define AUDS_VOLUMECALC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Most frames averaged per measurement. */
#define AUD_VOL_MAX_FRAMES 5u
/* AudVolumeCalc's error result. */
#define AUD_VOL_ERR_PARAM 0xEF000u
/* The level of an average RMS below AUD_VOL_SILENCE_RMS. */
#define AUD_VOL_SILENCE_RMS 6.5f
#define AUD_VOL_SILENCE_DB (-85.2537536621f)
#define AUD_VOL_SILENCE_DBU (-61)
#define AUD_VOL_FULL_SCALE 32767.0f
/* volDbu = truncated volDb + AUD_VOL_DBU_OFFSET. */
#define AUD_VOL_DBU_OFFSET 24
#define AUD_VOL_LEVEL_MAX 12

typedef struct {
    u32 frames;                    /* frames per measurement, 1..5 (the caller sets it) */
    u32 calcTimes;                 /* frames measured so far in this measurement, 0..4 */
    float rms[AUD_VOL_MAX_FRAMES]; /* RMS of each of those frames */
    float volDb;                   /* 10 * ln(average RMS / 32767) of the last measurement */
    i32 volDbu;                    /* volDb truncated towards zero, + 24 */
    i16 volLevel;                  /* display level 0..12 */
} AudVolInfo;

/* Meters one frame of sampleCount 16-bit samples. The level fields change
 * only when a measurement of `frames` frames completes. 0, or
 * AUD_VOL_ERR_PARAM (logged, state unchanged) for a null state or samples,
 * a zero count, frames 0 or above 5, or calcTimes above 4. */
NUVI_API u32 AudVolumeCalc(AudVolInfo *state, const i16 *samples, u32 sampleCount);

NUVI_EXTERN_C_END

#endif /* AUDS_VOLUMECALC_H */
