/* The test DSP library's state block (aud_engine_test_dsp.c). */
#ifndef AUD_ENGINE_TEST_DSP_H
#define AUD_ENGINE_TEST_DSP_H

#include <stdint.h>

#include "aud_dsp.h"

NUVI_EXTERN_C_BEGIN

#define AUD_TEST_DSP_FILL 0xA5

typedef void (*AudTestDspHook)(AudDspDescriptor *const *table, u32 count, void *context);

typedef struct {
    u32 entryCalls;
    u32 createCalls;
    AudDspCreateParam createParam;
    u32 destroyCalls;
    u32 destroyArg;
    u32 processCalls;
    u32 lastCount;
    AudDspDescriptor *lastTable[AUD_DSP_REQ_MAX];
    i32 processResult;
    AudDspLogFn log; /* the engine's, as the entry found it */
    AudTestDspHook hook;
    void *hookContext;
} AudTestDspState;

typedef AudTestDspState *(*AudTestDspGetStateFn)(void);

NUVI_EXTERN_C_END

#endif /* AUD_ENGINE_TEST_DSP_H */
