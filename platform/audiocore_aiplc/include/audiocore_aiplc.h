/*
 * The AI concealment library's stand-in (tests only): its entry points as
 * the engine's binding resolves them, and two calls through which a test
 * scripts its results and reads the calls it saw.
 */
#ifndef AUDIOCORE_AIPLC_H
#define AUDIOCORE_AIPLC_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

NUVI_API i32 AiPlcCreate(void **handle, void *memory);
NUVI_API i32 AiPlcAsyncInit(void *handle, i32 mode);
NUVI_API i32 AiPlcApply(void *pcmState, void *decContext, u16 channel);
NUVI_API i32 AiPlcAsyncDestroy(void *handle);
NUVI_API i32 AiplcRegLog(void (*log)(const char *format, ...));

/* What the entry points answer (create answers 0 for valid arguments). */
typedef struct {
    i32 init;
    i32 apply;
    i32 destroy;
} AiPlcStandInResults;

typedef struct {
    u32 create;
    u32 init;
    u32 apply;
    u32 destroy;
    u32 regLog;
    i32 lastMode;
    void *lastState;
    u16 lastChannel;
    void *lastDestroyed;
} AiPlcStandInCounts;

typedef void (*AiPlcStandInScriptFn)(const AiPlcStandInResults *results);
typedef void (*AiPlcStandInCallsFn)(AiPlcStandInCounts *counts);
NUVI_API void AiPlcStandInScript(const AiPlcStandInResults *results);
NUVI_API void AiPlcStandInCalls(AiPlcStandInCounts *counts);

NUVI_EXTERN_C_END

#endif /* AUDIOCORE_AIPLC_H */
