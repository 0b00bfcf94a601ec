/*
 * Stand-in for the engine parts that are not built yet: the device tasks
 * and ultrasound, the codec path, the processing tasks, the FMQ and XPU
 * tasks and the board support of the device monitor library. Each task
 * entry waits for AUDCTRL, sets its
 * initialised and loop flags and runs its message loop; each handler
 * traces "not built" for every message it takes. The functions the control
 * tasks call answer as a part that has nothing to offer: nothing found,
 * nothing done, a failure code. This file goes as each part lands.
 */
#ifndef AUD_STANDIN_H
#define AUD_STANDIN_H

#include "aud_msg.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- task entries and handlers of the engine's task table ---- */
#define AUD_STANDIN_TASK(prefix)                                                                                      \
    void *prefix##TaskEntry(void *arg);                                                                               \
    u32 prefix##MsgHandler(TagMsgBlock *block);
AUD_STANDIN_TASK(AudSdlocn)
#undef AUD_STANDIN_TASK

/* ---- sound localisation ---- */
/* The last angle the localisation task reported; 0 while the task is not
 * built. Read and written with __atomic builtins. */
extern u16 g_sdlocnAngle;

/* ---- processing ---- */
/* Answers the synchronous request without data; 1. */
u32 AudAMGetAudioCapRsp(TagMsgBlock *request);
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
/* The localisation task's microphone count: 0. Weak, so a test may give its own. */
u32 AudSdlocnGetMicNum(void);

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
