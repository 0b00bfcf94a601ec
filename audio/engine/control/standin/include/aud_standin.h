/*
 * Stand-in for the engine parts that are not built yet: what the capture
 * task reads of the processing tasks, packet-loss concealment and the board
 * support of the device monitor library. The functions answer as a part
 * that has nothing to offer: nothing found, nothing done, a failure code.
 * This file goes as each part lands.
 */
#ifndef AUD_STANDIN_H
#define AUD_STANDIN_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- processing ---- */
/* Weak: the APA adapter's coefficient file replaces it where it is linked. */
void AudSaveFirParams(void);


/* ---- what the capture task reads of the playback, auto-mixer, 3A and
 * localisation tasks ---- */
/* The auto-mixer's output level and dBu: 0 and -61. Weak: the auto-mixer's
 * own replace them. */
u32 AudGetMicSwitchOutVol(void);
i32 AudGetMicSwitchOutdbuVol(void);
/* Whether the 3A processing works: 0. Weak: the APA adapter's replaces it. */
u32 AudsGetApaWorkStatus(void);

/* ---- packet-loss concealment (network resilience) ---- */
#define APLC_ERR_PARAM 0xC00A0001u
typedef struct {
    u32 size;        /* 88 */
    u32 sampleRate;  /* Hz */
    u16 frameLength; /* samples */
    u16 subFrames;   /* 1 */
    u32 codecType;   /* 0 common, 2 AAC-LD */
    void *baseMem;
    u32 baseMemSize;
    u32 reserved0;
    void *imdctMem;
    u32 imdctMemSize;
    u8 reserved[44];
} APLC_PARAMS;
NUVI_STATIC_ASSERT(sizeof(APLC_PARAMS) == 88, "APLC_PARAMS is 88 bytes");
/* No concealment engine: an instance that only knows its frame length (APLC_Apply
 * gives silence for a lost frame). */
u32 APLC_GetWorkingMemSize(u32 type, u32 frameLength, u32 subFrames, u32 rateHz, u16 *baseSizeOut,
                           u32 *imdctSizeOut);
void *APLC_Create(const APLC_PARAMS *params, u32 *errOut);
u32 APLC_Delete(void *instance);

/* ---- board support of the device monitor library ---- */
/* Whether the board has a side USB-C audio port: 0, none here. */
u32 AudioBspCheckSideTypecSupport(void);

NUVI_EXTERN_C_END

#endif /* AUD_STANDIN_H */
