// What the redundancy tests share: RTP packets made from fields, the
// parsed record over a buffer of the largest packet size, and a clock the
// test moves.
#ifndef RED_TEST_SUPPORT_H
#define RED_TEST_SUPPORT_H

#include <cstring>
#include <vector>

#include "jvq_red.h"

namespace redtest {

inline std::vector<u8> Rtp(u8 pt, u16 sn, u32 ts, const std::vector<u8> &payload, u8 marker = 0)
{
    std::vector<u8> d = {0x80,
                         static_cast<u8>((marker << 7) | pt),
                         static_cast<u8>(sn >> 8),
                         static_cast<u8>(sn),
                         static_cast<u8>(ts >> 24),
                         static_cast<u8>(ts >> 16),
                         static_cast<u8>(ts >> 8),
                         static_cast<u8>(ts),
                         0x11,
                         0x22,
                         0x33,
                         0x44};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

inline std::vector<u8> Payload(size_t n, u8 seed)
{
    std::vector<u8> p(n);
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<u8>(seed * 31u + i * 7u);
    }
    return p;
}

inline u16 Be16(const u8 *p) { return static_cast<u16>((p[0] << 8) | p[1]); }
inline u32 Be32(const u8 *p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

// A packet in a buffer of JVQ_RED_PKT_MAX bytes with its parsed record
// (12-byte header plus CSRCs and extension, as the instance parses it).
struct Packet {
    u8 buf[JVQ_RED_PKT_MAX] = {};
    i32 len = 0;
    JvqRtpPacket rec{};

    explicit Packet(const std::vector<u8> &bytes) { Set(bytes.data(), static_cast<i32>(bytes.size())); }
    // A copy points its record into its own buffer.
    Packet(const Packet &o) { Set(o.buf, o.len); }
    Packet &operator=(const Packet &o)
    {
        if (this != &o) {
            Set(o.buf, o.len);
        }
        return *this;
    }
    void Set(const u8 *bytes, i32 n)
    {
        memcpy(buf, bytes, static_cast<size_t>(n));
        len = n;
        Reparse();
    }
    void Reparse()
    {
        rec = JvqRtpPacket{};
        rec.pucData = buf;
        rec.ulLength = static_cast<u32>(len);
        rec.ucVersion = static_cast<u8>(buf[0] >> 6);
        rec.ucExtension = static_cast<u8>((buf[0] >> 4) & 1u);
        rec.ucCsrcCount = static_cast<u8>(buf[0] & 0x0Fu);
        rec.ucMarker = static_cast<u8>(buf[1] >> 7);
        rec.ucPayloadType = static_cast<u8>(buf[1] & 0x7Fu);
        rec.usSequence = Be16(buf + 2);
        rec.ulTimestamp = Be32(buf + 4);
        rec.ulSsrc = Be32(buf + 8);
        u32 hdr = 12u + 4u * rec.ucCsrcCount;
        if (rec.ucExtension != 0) {
            hdr += 4u + 4u * Be16(buf + hdr + 2);
        }
        rec.ulHeaderLength = hdr;
        rec.pucPayload = buf + hdr;
        rec.ulPayloadLength = static_cast<u32>(len) - hdr;
    }
    std::vector<u8> Bytes() const { return std::vector<u8>(buf, buf + len); }
};

// The clock the arrival buffer reads.
inline u32 g_now = 1000;
inline u32 Now() { return g_now; }

}  // namespace redtest

#endif
