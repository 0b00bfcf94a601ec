// An audio engine that exports only NuviAudioInit and NAEControl.
#include "aud_engine_bridge.h"

NUVI_EXTERN_C_BEGIN

NUVI_API i32 NuviAudioInit(void) { return 7; }

NUVI_API u32 NAEControl(NAEControlInfo *info) { return info != nullptr ? info->cmd + 1 : 0x1234u; }

NUVI_EXTERN_C_END
