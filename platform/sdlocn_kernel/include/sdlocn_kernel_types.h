/*
 * The localisation kernel's records: what the localisation task hands it at
 * initialisation (the channel memory, the 16 ms input planes and the result
 * block), its parameter table and its delay table. The kernel works on
 * 16 kHz blocks of 256 samples per microphone of a linear array and leaves
 * up to four beam results of thirteen floats each.
 */
#ifndef SDLOCN_KERNEL_TYPES_H
#define SDLOCN_KERNEL_TYPES_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define SDLOCN_BLOCK_SAMPLES 256u
#define SDLOCN_MAX_MICS 16u
#define SDLOCN_BEAMS 4u
#define SDLOCN_BEAM_VALUES 13u
#define SDLOCN_NONE (-1.0f)

/* One beam's result: angle (degrees, 0..180), level (dBFS), speech flag and
 * the kernel's further values; every value is -1 for none. */
typedef struct SdLocnBeam {
    float angle;
    float level;
    float speech;
    float delay;       /* samples between the outer microphones */
    float coherence;   /* peak of the normalised correlation, 0..1 */
    float rest[8];
} SdLocnBeam;
NUVI_STATIC_ASSERT(sizeof(SdLocnBeam) == 52, "a beam result is 52 bytes");

/* The parameter table (192 bytes). */
typedef struct SdLocnParams {
    float micCheck[6];   /* microphone-check thresholds */
    u32 micCheckCount;
    float phase[2];      /* phase-check parameters */
    i32 angleMin;        /* results outside [angleMin, angleMax] are none */
    i32 angleMax;
    float spk[3];        /* loudspeaker-check parameters */
    float cfgRatio;      /* configuration block (MSG_CONFIG_PARAM), 24 bytes */
    u32 cfgFrames;
    float cfgLimit;
    float cfgDelta;
    float cfgReserved;
    float cfgRatio2;
    float speechLevel;   /* dBFS above which a block counts as speech */
    float minCoherence;  /* below it a block has no direction */
    u8 reserved[104];
} SdLocnParams;
NUVI_STATIC_ASSERT(sizeof(SdLocnParams) == 192, "the parameter table is 192 bytes");
NUVI_STATIC_ASSERT(offsetof(SdLocnParams, cfgRatio) == 56, "the configuration block at 56");

/* The delay table: array geometry and the speed of sound. */
typedef struct SdLocnDelayTable {
    u32 micNum;
    float spacing;    /* metres between neighbouring microphones */
    float soundSpeed; /* m/s */
    u32 sampleRate;   /* 16000 */
} SdLocnDelayTable;

/* Handed to ZORIZA_Sd_Locn_Init_API and ZORIZA_Sd_Locn_Check. */
typedef struct SdLocnKernelIo {
    void *channel;      /* ZORIZA_Sd_Locn_Size() bytes of the caller's */
    u32 channelSize;
    u32 micNum;         /* 2..SDLOCN_MAX_MICS */
    const float *input; /* micNum planes of SDLOCN_BLOCK_SAMPLES, i16 scale */
    SdLocnBeam *result; /* SDLOCN_BEAMS */
    u32 useDsp;         /* hand each block to the registered DSP callback */
} SdLocnKernelIo;

/* Kinds of the DSP callback. */
#define SDLOCN_XPU_PROCESS 1u

NUVI_EXTERN_C_END

#endif /* SDLOCN_KERNEL_TYPES_H */
