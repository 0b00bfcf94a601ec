// Fuzz target of the video channels' packet inspection: one RTP packet as a
// video receive stream gets it from the network. The packet is read for its
// header check and length, its H.264 and H.265 NAL unit types, SEI payload
// types, parameter-set and key-frame tests, the SEC3 and SEC6 recovery
// tails, the side information parsed from it, and marked damaged.
//
// The packet lies in a pool buffer whose bytes after the packet are filled
// twice with different patterns: whatever the packet, every answer is the
// same both times (nothing is read past the packet), the NAL types stay in
// their ranges, a packet the check accepts holds its header and extension,
// the tail reader writes at most its m bytes, the damage mark changes at
// most one bit inside the packet, and a redundancy packet's group spans at
// most 60 numbers.
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"
#include "rtp_fuzz_pool.h"
#include "vid_channel.h"

namespace {

const u32 kBuffers = 2;
const u8 kGuard = 0xA5;

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

struct Answers {
    u32 check;
    u32 headLen;
    u32 nal264;
    u32 nal265;
    u32 sei264;
    u32 sei265;
    u8 flags;   // SEI 264, SEI 265, SPS, VPS, key frame
    u8 ext3[VID_SEC3_EXT_LEN];
    u8 ext6[VID_SEC6_EXT_LEN];
    VidRecvSecInfo info264;
    VidRecvSecInfo info265;
};

// The tail reader's extension with guard bytes behind it and behind its
// work area.
void ReadTail(RTP_BUFFER *buf, u8 *ext, u32 m, u32 n)
{
    u8 out[VID_SEC6_EXT_LEN + 4];
    u8 work[VID_SEC6_TAIL_LEN + 4];
    memset(out, kGuard, sizeof(out));
    memset(work, kGuard, sizeof(work));
    VidGetRtpRsExt(buf, out, m, work, n);
    for (u32 i = m; i < sizeof(out); i++) {
        Check(out[i] == kGuard);
    }
    for (u32 i = n; i < sizeof(work); i++) {
        Check(work[i] == kGuard);
    }
    memcpy(ext, out, m);
}

Answers Inspect(RTP_BUFFER *buf)
{
    Answers a;
    memset(&a, 0, sizeof(a));
    a.check = VidRTPCheck(buf);
    a.headLen = VidGetRtpHeadLen(buf);
    a.nal264 = VidGetH264NalType(buf);
    a.nal265 = VidGetH265NalType(buf);
    a.sei264 = VidGetH264SeiPt(buf);
    a.sei265 = VidGetH265SeiPt(buf);
    a.flags = static_cast<u8>((VidIsSeiPackage(buf, VID_PROTO_H264) ? 1 : 0) |
                              (VidIsSeiPackage(buf, VID_PROTO_H265) ? 2 : 0) | (VidIsSpsPackage(buf) ? 4 : 0) |
                              (VidIsH265VpsPackage(buf) ? 8 : 0) | (VidIsIFrame(buf) ? 16 : 0));
    ReadTail(buf, a.ext3, VID_SEC3_EXT_LEN, VID_SEC3_TAIL_LEN);
    ReadTail(buf, a.ext6, VID_SEC6_EXT_LEN, VID_SEC6_TAIL_LEN);
    VidGetRtpPacketSecInfoForH264(buf, &a.info264);
    VidGetRtpPacketSecInfoForH265(buf, &a.info265);
    return a;
}

bool SameInfo(const VidRecvSecInfo &x, const VidRecvSecInfo &y)
{
    return x.seq == y.seq && x.isSec == y.isSec && x.secPt == y.secPt && x.judged == y.judged &&
           x.windowHead == y.windowHead && x.canRecover == y.canRecover && x.firstSN == y.firstSN &&
           x.lastSN == y.lastSN && x.pktNum == y.pktNum && x.chkNum == y.chkNum && x.recvPktNum == y.recvPktNum &&
           x.recvChkNum == y.recvChkNum && x.groupNum == y.groupNum && x.windowSize == y.windowSize &&
           x.lastPktNum == y.lastPktNum && x.lastChkNum == y.lastChkNum;
}

bool Same(const Answers &x, const Answers &y)
{
    return x.check == y.check && x.headLen == y.headLen && x.nal264 == y.nal264 && x.nal265 == y.nal265 &&
           x.sei264 == y.sei264 && x.sei265 == y.sei265 && x.flags == y.flags &&
           memcmp(x.ext3, y.ext3, sizeof(x.ext3)) == 0 && memcmp(x.ext6, y.ext6, sizeof(x.ext6)) == 0 &&
           SameInfo(x.info264, y.info264) && SameInfo(x.info265, y.info265);
}

void CheckInfo(const VidRecvSecInfo &info)
{
    if (info.isSec != 0) {
        Check(info.secPt == VID_SEI_PT_SEC3_H264 || info.secPt == VID_SEI_PT_SEC6_H264);
        Check(VidIsLessThesholdOfAbsDiff(info.firstSN, info.lastSN, VID_GROUP_SPAN_MAX));
    }
}

void CheckAccepted(const u8 *p, u32 len, const Answers &a)
{
    if (a.check != 0) {
        return;
    }
    const u32 csrc = 4u * (p[0] & 0x0Fu);
    Check(len >= 12 + csrc);
    if ((p[0] & 0x10) != 0) {
        Check(len >= 16 + csrc);
        const u32 words = (static_cast<u32>(p[14 + csrc]) << 8) | p[15 + csrc];
        Check(a.headLen == 16 + 4 * words && csrc + a.headLen <= len);
    } else {
        Check(a.headLen == 12);
    }
}

// The packet behind the default head room, the rest of its block filled.
RTP_BUFFER *Load(const u8 *packet, u32 len, u8 fill)
{
    RTP_BUFFER *buf = RtpAllocBufferType();
    Check(buf != nullptr);
    const u32 room = RtpBufferCapacity(buf);
    Check(len <= room);
    memset(buf->pData, fill, room);
    if (len != 0) {
        memcpy(buf->pData, packet, len);
    }
    buf->dataLen = len;
    return buf;
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    nuvi::fuzz::StartRtpPool("vpkfz", kBuffers);
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RTP_BUFFER *probe = RtpAllocBufferType();
    Check(probe != nullptr);
    const u32 room = RtpBufferCapacity(probe);
    RtpFreeBuffer(probe);
    const u32 len = static_cast<u32>(size > room ? room : size);
    RTP_BUFFER *zeros = Load(data, len, 0x00);
    RTP_BUFFER *ones = Load(data, len, 0xFF);
    const Answers a = Inspect(zeros);
    const Answers b = Inspect(ones);
    Check(Same(a, b));
    Check(a.nal264 <= 31 && a.nal265 <= 63);
    CheckInfo(a.info264);
    CheckInfo(a.info265);
    CheckAccepted(data, len, a);

    // The damage mark changes at most bit 0x80 of one byte of the packet.
    VidSetForbiddenBit(zeros->pData, zeros->dataLen, a.headLen);
    u32 changed = 0;
    for (u32 i = 0; i < room; i++) {
        const u8 before = i < len ? data[i] : 0x00;
        if (zeros->pData[i] != before) {
            Check(i < len && (zeros->pData[i] ^ before) == 0x80);
            changed++;
        }
    }
    Check(changed <= 1);
    RtpFreeBuffer(zeros);
    RtpFreeBuffer(ones);
    return 0;
}
