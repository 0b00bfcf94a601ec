// An audio engine that exports only NuviAudioInit and NAEControl.
// The engine's entries under the engine's names (aud_server_symbol.h).
#define AUD_ENGINE_STANDIN
#include "aud_engine_bridge.h"

NUVI_EXTERN_C_BEGIN

NUVI_API i32 NuviAudioInit(void) { return 7; }

NUVI_API u32 NAEControl(NAEControlInfo *info) { return info != nullptr ? info->cmd + 1 : 0x1234u; }

NUVI_EXTERN_C_END
