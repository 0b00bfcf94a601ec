/*
 * Stand-in for the receive-side hooks of the video channels that are not
 * in the library yet (vid_nack_list.cpp): both are weak, so the real ones
 * win. Until then the stack builds the NACK list itself and a sorted
 * packet gets no side information.
 */
#include "vid_channel.h"

#define NUVI_WEAK __attribute__((weak))

NUVI_EXTERN_C_BEGIN

NUVI_WEAK u32 VidRtpCreateNackList(u32, RTP_BUFFER *, u32 *, u32)
{
    return VID_NACK_STACK_CHOOSES;
}

NUVI_WEAK void VidRtpUpdateSecInfoAfterSortPacket(u32, RTP_BUFFER *)
{
}

NUVI_EXTERN_C_END
