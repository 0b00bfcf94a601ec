/*
 * Stand-in for the RTP buffer pool until it is built: there is no pool, so
 * no buffer is ever taken and no buffer id names one.
 */
#include "rtp_jitter_buffer.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

NUVI_WEAK RTP_BUFFER *RtpAllocBufferType(void)
{
    return nullptr;
}

NUVI_WEAK void RtpFreeBuffer(RTP_BUFFER *)
{
}

NUVI_WEAK RTP_BUFFER *RtpGetBufferByIndex(u32)
{
    return nullptr;
}
