// What the engine setup needs of the other parts of the server.
#ifndef AUD_ENGINE_BRIDGE_INTERNAL_H
#define AUD_ENGINE_BRIDGE_INTERNAL_H

#include "aud_engine_bridge.h"

NUVI_EXTERN_C_BEGIN

/* The control task's engine-event callback: copies the event and posts it to AUDIOCTRL. */
NUVI_API void AudioOnNAEEvent(const NAEEvent *event, void *context);
/* Replays the stored audio configuration into the engine; 0, or 0xE000000 when it is not ready. */
NUVI_API u32 AudioApplyLastConfig(void);
/* Marks every RTP stream task for reopening its engine stream. */
NUVI_API void AudioStreamMarkAllReopen(void);
/* Registers the engine's stream-read callback (NAESetStreamReadCallback):
 * the engine's result, or -1 when it has no such entry. */
i32 AudioSetEngineStreamReader(NAEStreamReadFn callback, void *context);

NUVI_EXTERN_C_END

#endif  // AUD_ENGINE_BRIDGE_INTERNAL_H
