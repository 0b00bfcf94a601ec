// The ZovEVE report reader (endpoint_sound_report.h): the RTCP header in
// network order, then the items as little-endian words.
#include "endpoint_sound_report.h"

namespace endpoint {

namespace {

// Items start here. The packet length computed below is a multiple of four too, so stepping by 4
// from byte 12 keeps each four-byte read inside it.
constexpr size_t kHeader = 12;  // common header, SSRC, name
constexpr uint8_t kFirstSubtype = 26;
constexpr uint8_t kLastSubtype = 31;
constexpr uint8_t kCompactSubtype = 27;  // from this version on, loss entries 2..9 travel summed

enum ItemKind : uint32_t { kLoss = 0, kRun = 1, kEnd = 2 };

// Each byte is widened to uint32_t before the shift, so a high p[3] cannot overflow a signed int,
// and the result is the same on hosts of either byte order.
uint32_t Le32(const uint8_t *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t SoundReport::lossRate() const
{
    uint32_t sum = 0;
    for (uint32_t v : lossValue) {
        sum += v;
    }
    return sum;
}

// *out is assigned only after the whole packet has passed, so a refused report leaves the caller's
// old value; why is set only on the false returns.
bool ReadSoundReport(const uint8_t *p, size_t size, SoundReport *out, std::string *why)
{
    if (size < kHeader) {
        *why = "shorter than an APP header";
        return false;
    }
    if ((p[0] >> 6) != 2 || (p[0] & 0x20) != 0 || p[1] != kRtcpAppType) {
        *why = "not an unpadded RTCP APP packet";
        return false;
    }
    // The field counts 32-bit words less one: bytes 00 05 give 4 * (5 + 1) = 24, the header and
    // three items. Bytes of the buffer beyond that are ignored.
    const size_t length = 4u * ((size_t{p[2]} << 8 | p[3]) + 1u);
    if (length < kHeader || length > size) {
        *why = "length field of " + std::to_string(length) + " bytes in " + std::to_string(size);
        return false;
    }
    SoundReport r;
    r.subtype = p[0] & 0x1F;
    if (r.subtype < kFirstSubtype || r.subtype > kLastSubtype) {
        *why = "subtype " + std::to_string(r.subtype);
        return false;
    }
    if ((p[8] != 'S' && p[8] != 'L') || p[9] != 0 || p[10] != 0 || p[11] != 0) {
        *why = "name is not S or L with three zero bytes";
        return false;
    }
    r.name = static_cast<char>(p[8]);
    r.ssrc = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
    const bool compact = r.subtype >= kCompactSubtype;
    for (size_t at = kHeader; at < length; at += 4) {
        const uint32_t w = Le32(p + at);
        if (r.haveEnd) {
            *why = "an item after the end item";
            return false;
        }
        const uint32_t value = w & 0x3FFFu;
        switch (w >> 30) {
        case kLoss: {
            // The compact form has a 3-bit index and a 13-bit count, the older one a 4-bit index
            // and a 12-bit count.
            const uint32_t index = compact ? (w >> 27) & 0x7u : (w >> 26) & 0xFu;
            const uint32_t count = compact ? (w >> 14) & 0x1FFFu : (w >> 14) & 0xFFFu;
            r.lossCount[index % kReportEntries] = count;
            r.lossValue[index % kReportEntries] = value;
            break;
        }
        case kRun:
            r.runCount[(w >> 27) & 0x7u] = (w >> 14) & 0x1FFFu;
            r.runValue[(w >> 27) & 0x7u] = value;
            break;
        case kEnd:
            // For example 0x81404080 is kind 2 with delay 5 and end sequence 0x0102; the low six
            // bits are not read.
            r.delay = (w >> 22) & 0xFFu;
            r.endSeq = static_cast<uint16_t>((w >> 6) & 0xFFFFu);
            r.haveEnd = true;
            break;
        default:
            break;  // not produced; passed over as a receiver does
        }
    }
    if (!r.haveEnd) {
        *why = "no end item";
        return false;
    }
    *out = r;
    return true;
}

}  // namespace endpoint
