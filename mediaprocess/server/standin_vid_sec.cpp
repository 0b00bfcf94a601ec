/*
 * Stand-in for the SEC6 window judgement (vid_sec6_judge.cpp) until it is
 * in the library. Weak, so the real one wins; until then a SEC6 packet
 * gets its side information and no judgement.
 */
#include "vid_channel.h"

#define NUVI_WEAK __attribute__((weak))

NUVI_EXTERN_C_BEGIN

NUVI_WEAK void VidUpdateSec6InfoAfterSortPacket(RTP_BUFFER *)
{
}

NUVI_EXTERN_C_END
