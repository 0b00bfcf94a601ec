/*
 * Stand-in for the crypto sessions of the media-process server's RTP stack
 * until they are built: there are none, so destroying one fails.
 */
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK u32 CryptoSessionDestory(CryptoSession **s)
{
    if (s != nullptr) {
        *s = nullptr;
    }
    return MP_RESULT_FAIL;
}
