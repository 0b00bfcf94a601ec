/*
 * Audio engine records and the engine bridge.
 *
 * The server does not link the audio engine: it opens
 * "libnuvi_audio_engine.so" from its own folder at run time and offers the
 * engine's nine functions under the same names (in the server's code;
 * their symbols are the server's own, aud_server_symbol.h), forwarding to
 * the loaded entries; a missing library or entry gives each function's failure result.
 * A missing library is looked for once (and again only by an engine setup
 * attempt), logged once, and NAEControl answers AUD_ERR_NO_ENGINE at once.
 * The engine setup (readiness wait, event subscription, log sink,
 * configuration replay) runs on top of it, on a thread of its own so that
 * the control task never waits for the engine; a failed setup is tried
 * again after a wait of heartbeat ticks that doubles up to a cap. While a
 * setup attempt waits for the engine to become ready, NAEControl answers
 * NAE_ERR_NOT_READY at once (completion included) instead of asking the
 * engine, which would hold the caller about a second before saying so.
 */
#ifndef AUD_ENGINE_BRIDGE_H
#define AUD_ENGINE_BRIDGE_H

#include "aud_server_symbol.h"
#include "nae_interface.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_ENGINE_LIBRARY "libnuvi_audio_engine.so"

/* Bridge: forwards to the engine entry; without it: -1, null, the argument, -1 ... */
NUVI_API i32 NuviAudioInit(void) AUD_SERVER_SYMBOL(NuviAudioInit);
NUVI_API void *NAEStreamOpen(const NAEStreamAttr *attr) AUD_SERVER_SYMBOL(NAEStreamOpen);
NUVI_API void *NAEStreamClose(void *stream) AUD_SERVER_SYMBOL(NAEStreamClose);
NUVI_API i32 NAEStreamWrite(void *stream, const void *data, u32 len) AUD_SERVER_SYMBOL(NAEStreamWrite);
NUVI_API i32 NAEStreamRead(void *stream, void *buf, u32 size) AUD_SERVER_SYMBOL(NAEStreamRead);
NUVI_API i32 NAESubscribe(NAEEventFn callback, void *context) AUD_SERVER_SYMBOL(NAESubscribe);
NUVI_API i32 NAESetLogger(NAELogFn callback, void *context) AUD_SERVER_SYMBOL(NAESetLogger);
NUVI_API u32 NAEControl(NAEControlInfo *info) AUD_SERVER_SYMBOL(NAEControl);
NUVI_API i32 NAEDebug(NAEDebugInfo *info) AUD_SERVER_SYMBOL(NAEDebug);

/* Engine setup: one attempt, 0 or -1 (at once when there is no engine library). */
NUVI_API i32 AudioSetupEngine(void);
/* One attempt; on failure the next is scheduled (MSG_RETRY_SETUP_ENGINE to AUDIOCTRL). */
NUVI_API void AudioSetupEngineWithRetry(void);
/* Called once the attempt that AudioStartEngineSetup started is over, on its thread. */
typedef void (*AudSetupDoneFn)(void);
/*
 * AudioSetupEngineWithRetry on a thread of its own (in the caller when the
 * engine library is absent, as the attempt then fails at once), then then()
 * when it is not null; 0, or 1 when an attempt is still running (nothing is
 * started, and then is not called).
 */
NUVI_API u32 AudioStartEngineSetup(AudSetupDoneFn then);

/*
 * The retry waits heartbeat ticks (500 ms): 1 after the first failure, then
 * twice the previous wait, at most 64 ticks (32 s); a successful setup
 * starts again from 1.
 */
#define AUD_ENGINE_RETRY_FIRST_TICKS 1u
#define AUD_ENGINE_RETRY_MAX_TICKS 64u
/* Schedules the next attempt: MSG_RETRY_SETUP_ENGINE is posted after the wait. */
NUVI_API void AudRetrySetupEngine(void);
/* One heartbeat tick of the control task: posts the retry when its wait is over. */
NUVI_API void AudEngineRetryTick(void);
/*
 * The server's end of the engine (its exit path): a setup attempt still
 * waiting gives up, then the engine's AudioDel ends every engine and HAL
 * thread, and the retry starts afresh, so that a new start sets the engine
 * up again. AudioDel's result; 0 when no engine library is open.
 */
NUVI_API u32 AudioEndEngine(void);
/* The engine's log sink. */
NUVI_API void AudioOnNAELog(const char *kind, i32 level, const char *text);

NUVI_EXTERN_C_END

#endif /* AUD_ENGINE_BRIDGE_H */
