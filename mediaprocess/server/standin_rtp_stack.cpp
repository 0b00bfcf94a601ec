/*
 * Stand-in for the crypto sessions of the media-process server's RTP stack
 * until they are built: there are none, so destroying one fails.
 */
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 CryptoSessionDestory(u64)
{
    return MP_RESULT_FAIL;
}
