/*
 * Stand-in for what the recovery judgement calls of the packet inspection
 * and the SEC6 judgement until they are in the library
 * (vid_packet_inspect.cpp, vid_sec6_judge.cpp). Every definition is weak,
 * so the real one wins; until then each finds nothing: no NAL type, no
 * tail, no group.
 */
#include "vid_channel.h"

#define NUVI_WEAK __attribute__((weak))

NUVI_EXTERN_C_BEGIN

NUVI_WEAK u32 VidRTPCheck(RTP_BUFFER *)
{
    return 1;
}

NUVI_WEAK u32 VidGetRtpHeadLen(RTP_BUFFER *)
{
    return 0;
}

NUVI_WEAK u32 VidGetH264NalType(RTP_BUFFER *)
{
    return 0;
}

NUVI_WEAK u32 VidGetH265NalType(RTP_BUFFER *)
{
    return 0;
}

NUVI_WEAK u32 VidGetH264SeiPt(RTP_BUFFER *)
{
    return 0;
}

NUVI_WEAK u32 VidGetH265SeiPt(RTP_BUFFER *)
{
    return 0;
}

NUVI_WEAK bool VidIsSpsPackage(RTP_BUFFER *)
{
    return false;
}

NUVI_WEAK bool VidIsH265VpsPackage(RTP_BUFFER *)
{
    return false;
}

NUVI_WEAK u32 VidGetRtpSsrc(RTP_BUFFER *)
{
    return 0;
}

NUVI_WEAK void VidGetRtpRsExt(RTP_BUFFER *, u8 *, u32, u8 *, u32)
{
}

NUVI_WEAK void VidSetForbiddenBit(u8 *, u32, u32)
{
}

NUVI_WEAK i32 VidBaseSystemU16Diff(u16, u16)
{
    return 0;
}

NUVI_WEAK bool VidIsLessThesholdOfAbsDiff(u16, u16, u16)
{
    return false;
}

NUVI_WEAK bool VidIsSeqInsideRsGroup(u16, u16, u16)
{
    return false;
}

NUVI_WEAK void VidUpdateSec6InfoAfterSortPacket(RTP_BUFFER *)
{
}

NUVI_EXTERN_C_END
