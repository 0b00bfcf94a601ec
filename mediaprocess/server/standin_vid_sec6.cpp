/*
 * Stand-in for what the SEC6 window judgement calls of the packet
 * inspection and the group tests until they land: weak definitions, so the
 * real ones win as soon as their sources are in. Each follows the
 * behaviour its header names.
 */
#include "vid_channel.h"

#define NUVI_WEAK __attribute__((weak))

NUVI_EXTERN_C_BEGIN

NUVI_WEAK i32 VidBaseSystemU16Diff(u16 a, u16 b)
{
    i32 d = static_cast<i32>(a) - static_cast<i32>(b);
    if (d > 32768) {
        d -= 65536;
    } else if (d < -32768) {
        d += 65536;
    }
    return d;
}

NUVI_WEAK bool VidIsSeqInsideRsGroup(u16 first, u16 last, u16 seq)
{
    if (first == last) {
        return false;
    }
    if (first < 65476u || last > 59u) {
        return first <= seq && seq <= last;
    }
    return seq >= first || seq <= last;
}

NUVI_WEAK u32 VidGetRtpSsrc(RTP_BUFFER *buf)
{
    u8 *data = buf == nullptr ? nullptr : RtpApiGetBufferData(buf);
    if (data == nullptr || buf->dataLen < 12u) {
        return 0;
    }
    u32 ssrc;
    memcpy(&ssrc, data + 8, sizeof(ssrc));
    return ssrc;
}

NUVI_WEAK bool VidJudgeIsSecPkg(RTP_BUFFER *buf)
{
    if (buf == nullptr) {
        return true;
    }
    VidRecvSecInfo info;
    return VidReadSecInfo(buf, &info) && info.isSec != 0;
}

NUVI_WEAK bool VidCanSecRecovery(RTP_BUFFER *buf)
{
    VidRecvSecInfo info;
    return VidReadSecInfo(buf, &info) && info.judged != 0 && info.canRecover != 0;
}

NUVI_EXTERN_C_END
