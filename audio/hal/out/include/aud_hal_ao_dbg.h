/*
 * The debug commands of libnuvi_audio_halao, which the engine's debug module
 * resolves by name: each takes the operator's arguments and two request
 * words, writes its text through the debug-output callback (slot 21) with
 * those words, and answers 0, or -1 with "invalid param\r\n" for wrong
 * arguments.
 */
#ifndef AUD_HAL_AO_DBG_H
#define AUD_HAL_AO_DBG_H

#include "aud_hal_common.h"

NUVI_EXTERN_C_BEGIN

/* No arguments. */
NUVI_API i32 AudhaoDbgGetVersion(u32 argc, char **argv, u32 requestA, u32 requestB);
NUVI_API i32 AudhaoDbgGetHalAOInfo(u32 argc, char **argv, u32 requestA, u32 requestB);
/* One argument, "0" every used device or "1" only the open ones. */
NUVI_API i32 AudhaoDbgGetPcmDevInfo(u32 argc, char **argv, u32 requestA, u32 requestB);
/* No arguments; switches history recording on for the devices it prints. */
NUVI_API i32 AudhaoDbgGetPcmCallTime(u32 argc, char **argv, u32 requestA, u32 requestB);

NUVI_EXTERN_C_END

#endif /* AUD_HAL_AO_DBG_H */
