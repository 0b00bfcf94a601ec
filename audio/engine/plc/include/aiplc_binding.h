/*
 * The binding of the AI concealment library libnuvi_audiocore_aiplc,
 * opened by name on first use: one wrapper per entry point. A missing
 * library or entry point answers -1 (AudioAiplcRegLog: -1 without the
 * library, 0 without the entry point); the jitter buffer then conceals
 * with the decoder.
 */
#ifndef AIPLC_BINDING_H
#define AIPLC_BINDING_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AIPLC_LIBRARY_NAME "libnuvi_audiocore_aiplc.so"
#define AIPLC_ERR_MISSING (-1)
/* AudioAiPlcAsyncInit's answer after which the instance is destroyed. */
#define AIPLC_ERR_DESTROY (-8)

typedef void (*AiPlcLogFn)(const char *format, ...);

i32 AudioAiPlcCreate(void **handle, void *memory);
i32 AudioAiPlcAsyncInit(void *handle, u16 mode);
/* pcmState: the jitter buffer's play-out state; 0 when the library did the step. */
i32 AudioAiPlcApply(void *pcmState, void *decContext, u16 channel);
i32 AudioAiPlcAsyncDestroy(void *handle);
i32 AudioAiplcRegLog(AiPlcLogFn log);

NUVI_EXTERN_C_END

#endif /* AIPLC_BINDING_H */
