/*
 * Video packet inspection for the video channels and the recovery
 * judgement: the RTP header check, the payload start, H.264 and H.265 NAL
 * unit types behind FU-A/STAP-A (FU/AP), the recovery SEI, SPS, VPS and
 * key-frame tests, the recovery tail at the end of an SEI packet, the
 * damage mark, 16-bit sequence arithmetic and the side information of a
 * buffer.
 *
 * Stateless and lock-free. Every byte is read through a PacketReader that
 * knows the packet's end: a packet too short for a byte gives the neutral
 * result (0, false, or nothing written).
 */
#include <string.h>

#include "mp_stream_layer.h"
#include "vid_channel.h"
#include "vid_log.h"

namespace {

constexpr u32 kRtpFixedLen = 12;
constexpr u32 kRtpExtHeadLen = 4; /* profile and length words */
constexpr u32 kCsrcLen = 4;
constexpr u8 kCcMask = 0x0F;
constexpr u8 kExtBit = 0x10;
constexpr u32 kSsrcAt = 8;
constexpr u16 kProfileOneByte = 0xBEDE;
constexpr u16 kProfileTwoByte = 0x1000;
constexpr u8 kForbiddenBit = 0x80;

constexpr u32 kH264TypeMask = 0x1F;
constexpr u32 kH264StapA = 24;
constexpr u32 kH264FuA = 28;
constexpr u32 kH264Idr = 5;
constexpr u32 kH264Sei = 6;
constexpr u32 kH264Sps = 7;
constexpr u32 kH264Pps = 8;
constexpr u32 kH265TypeMask = 0x3F;
constexpr u32 kH265Ap = 48;
constexpr u32 kH265Fu = 49;
constexpr u32 kH265Vps = 32;
constexpr u32 kH265PrefixSei = 39;

// Test counter indexes, passed to the same VidProcTestAdd as the enum in vid_nack_list.cpp, so a
// new one must avoid the numbers used there as well.
constexpr u32 kCntShort = 62;
constexpr u32 kCntExt = 63;
constexpr u32 kCntProfile = 64;
constexpr u32 kCntExtLong = 65;
constexpr u32 kCntAccepted = 66;
constexpr u32 kCntSps = 14;
constexpr u32 kCntVps = 15;

constexpr i32 kU16Half = 32768;
constexpr i32 kU16Span = 65536;
constexpr u32 kU16Max = 65535;
// Each side of the wrap holds 60 numbers, 65476 to 65535 and 0 to 59, so a wrapping group spans at
// most 120.
constexpr u32 kWrapFirstFrom = 65476; /* a group may wrap only from here ... */
constexpr u32 kWrapLastTo = 59;       /* ... to here */

/* The bytes of one packet with their end; every read is checked. */
class PacketReader {
public:
    // A null buffer or one without data leaves the reader empty, with length 0. Every checked read
    // then fails, so the functions below need no null test of their own.
    explicit PacketReader(RTP_BUFFER *buf)
    {
        if (buf != nullptr) {
            data_ = RtpApiGetBufferData(buf);
            len_ = data_ != nullptr ? buf->dataLen : 0;
        }
    }
    bool ok() const { return data_ != nullptr; }
    u32 len() const { return len_; }
    const u8 *data() const { return data_; }
    // The order matters: at <= len_ is tested first so that len_ - at cannot wrap below zero, and
    // at + n is never formed. With 20 bytes, at 18 and n 2 fit, at 19 and n 2 do not.
    bool Has(u32 at, u32 n) const { return data_ != nullptr && at <= len_ && n <= len_ - at; }
    bool Byte(u32 at, u8 *out) const
    {
        if (!Has(at, 1)) {
            return false;
        }
        *out = data_[at];
        return true;
    }
    bool Be16(u32 at, u16 *out) const
    {
        if (!Has(at, 2)) {
            return false;
        }
        *out = static_cast<u16>((data_[at] << 8) | data_[at + 1]);
        return true;
    }
    /* Bytes of the CSRC list: 4 x CC. */
    bool CsrcBytes(u32 *out) const
    {
        u8 b0 = 0;
        if (!Byte(0, &b0)) {
            return false;
        }
        *out = kCsrcLen * (b0 & kCcMask);
        return true;
    }
    bool HasExtension() const { return len_ > 0 && data_ != nullptr && (data_[0] & kExtBit) != 0; }

private:
    const u8 *data_ = nullptr;
    u32 len_ = 0;
};

/* The header length without the CSRC list: 12, or 16 + 4 x the extension
 * length; false when the packet is too short to say. */
bool HeadLen(const PacketReader &r, u32 *out)
{
    u32 csrc = 0;
    if (!r.CsrcBytes(&csrc)) {
        return false;
    }
    if (!r.HasExtension()) {
        *out = kRtpFixedLen;
        return true;
    }
    u16 words = 0;
    // The length word is the second half of the extension header, behind the CSRC list. With two
    // CSRCs it sits at 12 + 8 + 2 = 22; a value of 3 gives a head length of 16 + 12 = 28, and
    // PayloadAt adds the 8 CSRC bytes to reach 36.
    if (!r.Be16(kRtpFixedLen + csrc + 2, &words)) {
        return false;
    }
    *out = kRtpFixedLen + kRtpExtHeadLen + 4u * words;
    return true;
}

/* Where the NAL unit (or its aggregation/fragmentation header) starts. */
bool PayloadAt(const PacketReader &r, u32 *out)
{
    u32 csrc = 0;
    u32 head = 0;
    if (!r.CsrcBytes(&csrc) || !HeadLen(r, &head)) {
        return false;
    }
    *out = csrc + head;
    return true;
}

/* The byte at payload start + offset; false past the end. */
bool PayloadByte(const PacketReader &r, u32 offset, u8 *out)
{
    u32 p = 0;
    // HeadLen does not test that the extension fits, so the start may lie past the end; Byte
    // catches that. The start is at most 60 + 16 + 4 x 65535, so adding a small offset cannot
    // wrap.
    return PayloadAt(r, &p) && r.Byte(p + offset, out);
}

}  // namespace

// Returns 0 for an accepted packet and 1 for a rejected one. A bare header without payload is
// accepted; the NAL type readers then give 0 for it.
u32 VidRTPCheck(RTP_BUFFER *buf)
{
    PacketReader r(buf);
    if (!r.ok()) {
        return 1;
    }
    u32 csrc = 0;
    if (!r.CsrcBytes(&csrc) || r.len() < kRtpFixedLen + csrc) {
        VID_LOG(VID_LOG_ERR, "RTP fullLen is less than RTPHeader [%u]", r.len());
        VidProcTestAdd(kCntShort);
        return 1;
    }
    if (!r.HasExtension()) {
        VidProcTestAdd(kCntAccepted);
        return 0;
    }
    VidProcTestAdd(kCntExt);
    const u32 extAt = kRtpFixedLen + csrc;
    u16 profile = 0;
    u16 words = 0;
    if (!r.Be16(extAt, &profile) || !r.Be16(extAt + 2, &words)) {
        VID_LOG(VID_LOG_ERR, "rtpfullLen[%u] < rtpHeaderLen + sizeof(VidRtpExtHeader)=%u", r.len(),
                extAt + kRtpExtHeadLen);
        return 1;
    }
    if (profile != kProfileTwoByte && profile != kProfileOneByte) {
        VID_LOG(VID_LOG_ERR, "RTP profile is unknown! usProfile [%x]", profile);
        VidProcTestAdd(kCntProfile);
        return 1;
    }
    // The reads above proved that the four extension header bytes are present, so the subtraction
    // cannot go below zero. With no CSRC and 40 bytes, 24 remain: a length word of 6 passes and 7
    // is rejected.
    if (4u * words > r.len() - extAt - kRtpExtHeadLen) {
        VID_LOG(VID_LOG_ERR, "RTP rtpExtHeaderLen is out of range! ExtHeaderLen [%u]", 4u * words);
        VidProcTestAdd(kCntExtLong);
        return 1;
    }
    VidProcTestAdd(kCntAccepted);
    return 0;
}

// The CSRC bytes are left out, which is the head length VidSetForbiddenBit expects, since it adds
// them itself. 0 means that the length could not be read.
u32 VidGetRtpHeadLen(RTP_BUFFER *buf)
{
    PacketReader r(buf);
    u32 head = 0;
    return HeadLen(r, &head) ? head : 0;
}

u32 VidGetH264NalType(RTP_BUFFER *buf)
{
    PacketReader r(buf);
    u8 b = 0;
    if (!PayloadByte(r, 0, &b)) {
        return 0;
    }
    const u32 type = b & kH264TypeMask;
    if (type == kH264FuA) {
        // The FU header repeats the type of the fragmented unit, so every fragment reports it, not
        // just the first. Bytes 0x7C 0x85 give 28, then 5, an IDR slice.
        return PayloadByte(r, 1, &b) ? (b & kH264TypeMask) : 0;
    }
    if (type == kH264StapA) {
        return PayloadByte(r, 3, &b) ? (b & kH264TypeMask) : 0;  // behind the first unit's 2-byte size
    }
    return type;
}

u32 VidGetH265NalType(RTP_BUFFER *buf)
{
    PacketReader r(buf);
    u8 b = 0;
    // Byte 0 is read last because both reads share b, and the type is taken from byte 0.
    if (!PayloadByte(r, 1, &b) || !PayloadByte(r, 0, &b)) {  // the 2-byte NAL header is whole
        return 0;
    }
    const u32 type = (b >> 1) & kH265TypeMask;
    if (type == kH265Fu) {
        // The FU header keeps the type in its low six bits, so there is no shift here, unlike in a
        // NAL header.
        return PayloadByte(r, 2, &b) ? (b & kH265TypeMask) : 0;
    }
    if (type == kH265Ap) {
        // Two bytes of aggregation header and two of unit size come before the first unit's own
        // header. Later units in the packet are not looked at.
        return PayloadByte(r, 4, &b) ? ((b >> 1) & kH265TypeMask) : 0;
    }
    // Type 0 is also a valid H.265 slice type, so a caller cannot tell it from a packet that was
    // too short.
    return type;
}

// Reads the byte without testing the NAL type; VidIsH264SeiPackage makes that test first.
u32 VidGetH264SeiPt(RTP_BUFFER *buf)
{
    PacketReader r(buf);
    u8 b = 0;
    return PayloadByte(r, 1, &b) ? b : 0;
}

u32 VidGetH265SeiPt(RTP_BUFFER *buf)
{
    PacketReader r(buf);
    u8 b = 0;
    return PayloadByte(r, 2, &b) ? b : 0;
}

bool VidIsH264SeiPackage(RTP_BUFFER *buf)
{
    return VidGetH264NalType(buf) == kH264Sei && VidGetH264SeiPt(buf) == VID_SEI_PT_SEC3_H264;
}

bool VidIsH265SeiPackage(RTP_BUFFER *buf)
{
    return VidGetH265NalType(buf) == kH265PrefixSei && VidGetH265SeiPt(buf) == VID_SEI_PT_SEC3_H265;
}

bool VidIsSeiPackage(RTP_BUFFER *buf, u32 codec)
{
    switch (codec) {
        case VID_PROTO_H264:
            return VidIsH264SeiPackage(buf);
        case VID_PROTO_H265:
            return VidIsH265SeiPackage(buf);
        default:
            return false;
    }
}

bool VidIsSpsPackage(RTP_BUFFER *buf)
{
    if (VidGetH264NalType(buf) != kH264Sps) {
        return false;
    }
    VidProcTestAdd(kCntSps);
    return true;
}

bool VidIsH265VpsPackage(RTP_BUFFER *buf)
{
    if (VidGetH265NalType(buf) != kH265Vps) {
        return false;
    }
    VidProcTestAdd(kCntVps);
    return true;
}

bool VidIsIFrame(RTP_BUFFER *buf)
{
    if (VidRTPCheck(buf) != 0) {
        VID_LOG(VID_LOG_ERR, "RTP packet check failed!");
        return false;
    }
    const u32 type = VidGetH264NalType(buf);
    // SPS and PPS count as key frame packets along with the IDR slice. The types are H.264 numbers
    // only.
    return type == kH264Idr || type == kH264Sps || type == kH264Pps;
}

// Judges only the packet passed in and does not walk to the buffers behind it. The result is both
// returned and stored; with a null found, false says nothing about the packet.
bool VidHasIFrameInAjb(RTP_BUFFER *buf, bool *found)
{
    if (found == nullptr) {
        VID_LOG_NULL("bIsFoundIFrame");
        return false;
    }
    *found = VidIsIFrame(buf);
    return *found;
}

// The word stays in network byte order, so callers convert it with ntohl before printing. It is
// copied with memcpy because packet data need not be aligned for a 32-bit read.
u32 VidGetRtpSsrc(RTP_BUFFER *buf)
{
    PacketReader r(buf);
    if (!r.Has(kSsrcAt, sizeof(u32))) {
        return 0;
    }
    u32 word = 0;
    memcpy(&word, r.data() + kSsrcAt, sizeof(word));
    return word;
}

// Takes the last n packet bytes into work, which must hold n bytes, strips them in place, and
// copies the m bytes that end four bytes before the cleaned end. On any failure ext stays
// untouched, and there is no return value to tell the caller.
void VidGetRtpRsExt(RTP_BUFFER *buf, u8 *ext, u32 m, u8 *work, u32 n)
{
    if (buf == nullptr || ext == nullptr || work == nullptr) {
        VID_LOG_NULL(buf == nullptr ? "rtpBuffer" : (ext == nullptr ? "rtpExt" : "pucRaw"));
        return;
    }
    PacketReader r(buf);
    if (!r.ok() || r.len() < n) {
        VID_LOG(VID_LOG_ERR, "ulDataLen[%u] is smaller than pucNaluLen[%u]!", r.len(), n);
        return;
    }
    memcpy(work, r.data() + (r.len() - n), n);
    // Emulation prevention: a 3 right after exactly two zero bytes goes.
    u32 zeros = 0;
    u32 dropped = 0;
    // The write position i - dropped never passes the read position, so compacting in place loses
    // no unread byte. 00 00 03 01 becomes 00 00 01; after 00 00 00 03 the count is three and the 3
    // stays.
    for (u32 i = 0; i < n; i++) {
        const u8 b = work[i];
        if (b == 3 && zeros == 2) {
            dropped++;
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        work[i - dropped] = b;
    }
    // Signed arithmetic lets a tail that is too short show as a negative index. With n 20, one
    // byte dropped and m 8, cleaned is 19 and index 7, so bytes 7 to 14 are copied.
    const i64 cleaned = static_cast<i64>(n) - dropped;
    const i64 index = cleaned - static_cast<i64>(m) - 4;
    if (index < 0 || index + m > cleaned) {
        VID_LOG(VID_LOG_ERR, "%s (%u) exceeds the limit (%s)!", "extIndex", static_cast<u32>(index < 0 ? 0 : index),
                "pucNaluLen");
        return;
    }
    memcpy(ext, work + index, m);
}

void VidSetForbiddenBit(u8 *data, u32 dataLen, u32 headLen)
{
    if (data == nullptr) {
        VID_LOG_NULL("rtpData");
        return;
    }
    if (dataLen == 0) {
        return;
    }
    const u32 at = kCsrcLen * (data[0] & kCcMask) + headLen;
    // The first test catches a sum that wrapped past 32 bits, the second a packet without payload.
    // With two CSRCs and head length 12 the mark goes to byte 20, so at least 21 bytes are needed.
    if (at < headLen || at >= dataLen) {
        return;
    }
    data[at] |= kForbiddenBit;
}

// Signed distance from b to a across the wrap, positive when a is newer: 2 against 65534 gives
// -65532 + 65536 = 4. Numbers exactly 32768 apart keep the sign of the plain difference. The NACK
// list code depends on this sign for its spans and loop ends.
i32 VidBaseSystemU16Diff(u16 a, u16 b)
{
    i32 d = static_cast<i32>(a) - static_cast<i32>(b);
    if (d > kU16Half) {
        d -= kU16Span;
    } else if (d < -kU16Half) {
        d += kU16Span;
    }
    return d;
}

bool VidIsLessThesholdOfAbsDiff(u16 a, u16 b, u16 threshold)
{
    const i32 ia = a;
    const i32 ib = b;
    const i32 th = threshold;
    // The wrap case, with a just below 65535 and b just above 0. For a 65530, b 4 and threshold
    // 10, the sum 65535 - 65530 + 4 is 9, so the result is true.
    if (ia > static_cast<i32>(kU16Max) - th && ib < th && th >= static_cast<i32>(kU16Max) - ia + ib) {
        return true;
    }
    return ia < ib && ib - ia <= th;
}

bool VidIsSeqInsideRsGroup(u16 first, u16 last, u16 seq)
{
    if (first == last) {
        return false;
    }
    // Outside the wrap window the group is a plain range, so a first above last then contains
    // nothing. Group 65530 to 5 wraps and holds 2 but not 100.
    if (first < kWrapFirstFrom || last > kWrapLastTo) {
        return first <= seq && seq <= last;
    }
    return seq >= first || seq <= last;
}

void VidStreamBufferWriteExtra(RTP_BUFFER *buf, const void *bytes, u32 len)
{
    if (buf == nullptr || bytes == nullptr) {
        VID_LOG_NULL(buf == nullptr ? "rtpBuffer" : "extra");
        return;
    }
    if (len == 0) {
        VID_LOG(VID_LOG_ERR, "%s is Invalid!", "extraLen");
        return;
    }
    (void)StreamBufferWriteExtra(buf, bytes, len);
}

// On a null argument the result is 0 and out is not written, so callers must check the length
// before using the pointer.
u32 VidStreamBufferGetExtra(RTP_BUFFER *buf, u8 **out)
{
    if (buf == nullptr || out == nullptr) {
        return 0;
    }
    return StreamBufferGetExtra(buf, out);
}
