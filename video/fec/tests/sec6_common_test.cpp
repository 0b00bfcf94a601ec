// The shared Sec6 helpers: sequence difference, trace level and output,
// big-endian bytes and the H.264/H.265 packet inspections.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "fec_test_support.h"
#include "sec6_common.h"

using fectest::Bytes;

namespace {

// Text from successive CaptureTrace calls piles up here, so a test that inspects it must clear it
// first.
std::string g_trace;
void CaptureTrace(const char *format, ...)
{
    // vsnprintf keeps at most 511 characters plus the terminator, so a longer message loses its
    // tail instead of overrunning the buffer.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    g_trace += buf;
}

u32 Len(const Bytes &b) { return static_cast<u32>(b.size()); }

// An RTP packet with cc CSRCs and, when ext >= 0, an extension of ext words.
Bytes Packet(const Bytes &payload, u8 cc = 0, int ext = -1)
{
    // The base packet is built with an empty payload so that CSRCs, extension and payload can be
    // appended in wire order. With cc = 2 and ext = 1 the payload starts at 12 + 8 + 4 + 4 = 28.
    Bytes b = fectest::Rtp(1, 90, false, {});
    // Version 2 sits in the top bits, the extension flag is 0x10 and the CSRC count fills the low
    // four bits, so cc must stay at 15 or below. Two CSRCs with an extension give 0x92.
    b[0] = static_cast<u8>(0x80 | cc | (ext >= 0 ? 0x10 : 0));
    b.insert(b.end(), 4u * cc, 0xCC);
    if (ext >= 0) {
        // The length counts 32-bit words and only its low byte is filled, which limits ext to 255.
        // An ext of 0 still writes this four-byte header, unlike -1.
        b.insert(b.end(), { 0xBE, 0xDE, 0, static_cast<u8>(ext) });
        b.insert(b.end(), 4u * ext, 0xEE);
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

} // namespace

TEST(Sec6Common, CircularSequenceDifference)
{
    struct Case {
        u16 a, b;
        i32 d;
    };
    // The difference wraps at 65536: 5 - 65530 = -65525, and adding 65536 gives 11. At exactly
    // half the range the sign of the plain subtraction stays, so both 32768 and -32768 occur and
    // the result would not fit an i16.
    for (const Case &c : { Case{ 5, 65530, 11 }, Case{ 65530, 5, -11 }, Case{ 32768, 0, 32768 },
                           Case{ 0, 32768, -32768 }, Case{ 7, 7, 0 }, Case{ 32769, 0, -32767 } }) {
        EXPECT_EQ(c.d, GetSec6DifSN(c.a, c.b)) << c.a << " - " << c.b;
    }
}

TEST(Sec6Common, DebugLevelAndTraceOutput)
{
    struct Case {
        int in, stored;
    };
    // Levels 5 and 7 are stored as 1, while 4 and -1 are kept; the setter returns the stored
    // level, not the requested one.
    for (const Case &c : { Case{ 7, 1 }, Case{ 5, 1 }, Case{ 4, 4 }, Case{ -1, -1 } }) {
        EXPECT_EQ(c.stored, SEC6_SetDebugLevel(c.in));
        EXPECT_EQ(c.stored, SEC6_GetDebugLevel());
    }
    EXPECT_EQ(1u, SEC6_SetTrace(nullptr));
    EXPECT_EQ(0u, SEC6_SetTrace(CaptureTrace));
    EXPECT_EQ(CaptureTrace, SEC6_GetTrace());
    EXPECT_EQ(1u, SEC6_SetTrace(nullptr));
    EXPECT_EQ(CaptureTrace, SEC6_GetTrace()) << "a null function leaves the installed one";

    g_trace.clear();
    // The same failing call runs at level -1 and then at level 1, so only the level can account
    // for the difference in output.
    SEC6_SetDebugLevel(-1);
    EXPECT_EQ(0u, SEC6_GetRtpHeadLen(nullptr, 0));
    EXPECT_EQ("", g_trace) << "level -1 prints nothing";

    SEC6_SetDebugLevel(1);
    EXPECT_EQ(0u, SEC6_GetRtpHeadLen(nullptr, 0));
    // Two partial searches leave the text before the bracket and between the last angle brackets
    // unchecked.
    EXPECT_NE(std::string::npos, g_trace.find("] Error: <SEC6><SEC6_GetRtpHeadLen><")) << g_trace;
    EXPECT_NE(std::string::npos, g_trace.find(">: rtpData IS NULL\r\n")) << g_trace;
    SEC6_SetDebugLevel(0);
}

TEST(Sec6Common, BigEndianBytes)
{
    u8 b[4] = {};
    AssignUWord32ToBuffer(b, 0x01020304u);
    EXPECT_EQ((Bytes{ 1, 2, 3, 4 }), Bytes(b, b + 4));
    EXPECT_EQ(0x01020304u, BufferToUWord32(b));
    u16 w = 0;
    AssignUWord16ToBuffer(&w, 0xA1B2);
    // The bytes are compared in memory order, because the numeric value of w depends on the host's
    // endianness.
    const u8 *wb = reinterpret_cast<const u8 *>(&w);
    EXPECT_EQ(0xA1, wb[0]);
    EXPECT_EQ(0xB2, wb[1]);
}

TEST(Sec6Common, HeaderLengthLeavesCsrcsOutAndStaysInsideThePacket)
{
    struct Case {
        const char *name;
        Bytes pkt;
        u32 head;
    };
    const Bytes plain = Packet({ 0x65, 1 });
    Bytes cutExt = Packet({}, 0, 1);
    // Fourteen bytes hold the 12-byte fixed header and only half of the four-byte extension
    // header.
    cutExt.resize(14);
    // The CSRC case has 28 bytes before its payload, but the expected 20 is 12 + 4 + 4, without
    // the 8 CSRC bytes.
    for (const Case &c : { Case{ "plain", plain, 12 }, Case{ "two CSRCs, extension of 1", Packet({ 0x65 }, 2, 1), 20 },
                           Case{ "extension header cut off", cutExt, 0 }, Case{ "shorter than a header", Bytes(8, 0x80), 0 } }) {
        EXPECT_EQ(c.head, SEC6_GetRtpHeadLen(c.pkt.data(), Len(c.pkt))) << c.name;
    }
}

TEST(Sec6Common, NalAndSeiTypes)
{
    struct Case {
        const char *name;
        Bytes pkt;
        bool h265;
        u32 type;
    };
    // H.264 types are the low five bits (0x65 gives 5); H.265 types are bits 1 to 6 (0x26 >> 1 =
    // 19). Fragments and aggregates report the inner type, but fall back to the outer one, such as
    // 28, 24 or 48, when cut too early.
    const Case cases[] = {
        { "H.264 single IDR", Packet({ 0x65, 0 }), false, 5 },
        { "H.264 FU-A carrying 5", Packet({ 0x7C, 0x85, 0 }), false, 5 },
        { "H.264 FU-A cut before its header", Packet({ 0x7C }), false, 28 },
        { "H.264 STAP-A holding an SPS", Packet({ 0x78, 0, 4, 0x67, 1, 2, 3 }), false, 7 },
        { "H.264 STAP-A cut before its unit", Packet({ 0x78, 0, 4 }), false, 24 },
        { "H.264 header only", Packet({}), false, 0 },
        { "H.264 CSRCs and extension: NAL at byte 28", Packet({ 0x67, 0 }, 2, 1), false, 7 },
        { "H.265 IDR", Packet({ 0x26, 1 }), true, 19 },
        { "H.265 FU carrying 20", Packet({ 0x62, 1, 0x94 }), true, 20 },
        { "H.265 AP holding a VPS", Packet({ 0x60, 1, 0, 4, 0x40, 1 }), true, 32 },
        { "H.265 AP cut", Packet({ 0x60, 1, 0, 4 }), true, 48 },
    };
    for (const Case &c : cases) {
        u32 t = c.h265 ? SEC6_GetH265NalType(c.pkt.data(), Len(c.pkt)) : SEC6_GetH264NalType(c.pkt.data(), Len(c.pkt));
        EXPECT_EQ(c.type, t) << c.name;
    }
    // The SEI payload type follows a one-byte NAL header in H.264 and a two-byte one in H.265.
    Bytes sei264 = Packet({ 0x06, 175, 4 });
    Bytes sei265 = Packet({ 0x4E, 1, 176, 4 });
    Bytes cut = Packet({ 0x06 });
    EXPECT_EQ(SEC6_H264_CHECK_SEI_PT, SEC6_GetH264SeiPt(sei264.data(), Len(sei264)));
    EXPECT_EQ(SEC6_H265_CHECK_SEI_PT, SEC6_GetH265SeiPt(sei265.data(), Len(sei265)));
    EXPECT_EQ(0u, SEC6_GetH264SeiPt(cut.data(), Len(cut)));
    EXPECT_EQ(0u, SEC6_GetH264NalType(nullptr, 0));
}

TEST(Sec6Common, IdrTests)
{
    struct Case {
        const char *name;
        Bytes pkt;
        // CSRC size is passed separately because the header length omits it: 20 + 8 reaches the
        // NAL at byte 28.
        u32 csrcBytes;
        bool h265;
        u32 idr;
    };
    // Parameter sets count as IDR too. Aggregates differ by codec: the H.264 STAP-A with an SPS
    // yields 0, though SEC6_GetH264NalType reports 7 for the same bytes, while the H.265 AP with
    // an SPS yields 1.
    const Case cases[] = {
        { "FU-A carrying 5", Packet({ 0x7C, 0x85, 0 }), 0, false, 1 },
        { "FU-A carrying 1", Packet({ 0x7C, 0x81, 0 }), 0, false, 0 },
        { "STAP-A holding an SPS is not looked into", Packet({ 0x78, 0, 4, 0x67, 1, 2, 3 }), 0, false, 0 },
        { "SPS", Packet({ 0x67, 0 }), 0, false, 1 },
        { "PPS", Packet({ 0x68, 0 }), 0, false, 1 },
        { "PACSI with the I flag", Packet({ 0x7E, 0x40 }), 0, false, 1 },
        { "PACSI without it", Packet({ 0x7E, 0x80 }), 0, false, 0 },
        { "CSRCs and extension: NAL at byte 28", Packet({ 0x65, 0 }, 2, 1), 8, false, 1 },
        { "header only", Packet({}), 0, false, 0 },
        { "FU-A cut before its header", Packet({ 0x7C }), 0, false, 0 },
        { "csrcBytes beyond the packet", Packet({ 0x65 }), 400, false, 0 },
        { "H.265 IDR_N_LP", Packet({ 0x28, 1 }), 0, true, 1 },
        { "H.265 CRA is not one", Packet({ 0x2A, 1 }), 0, true, 0 },
        { "H.265 FU carrying 19", Packet({ 0x62, 1, 0x93 }), 0, true, 1 },
        { "H.265 AP holding an SPS", Packet({ 0x60, 1, 0, 4, 0x42, 1 }), 0, true, 1 },
        { "H.265 trailing picture", Packet({ 0x02, 1 }), 0, true, 0 },
        { "H.265 AP cut", Packet({ 0x60, 1, 0 }), 0, true, 0 },
    };
    for (const Case &c : cases) {
        u32 r = c.h265 ? Sec6Judge265IdrFrame(c.pkt.data(), Len(c.pkt), c.csrcBytes, 3)
                       : Sec6Judge264IdrFrame(c.pkt.data(), Len(c.pkt), c.csrcBytes, 3);
        EXPECT_EQ(c.idr, r) << c.name;
    }
    // A null packet yields 1, whereas the truncated packets above yield 0.
    EXPECT_EQ(1u, Sec6Judge264IdrFrame(nullptr, 0, 0, 3));
    EXPECT_EQ(1u, Sec6Judge265IdrFrame(nullptr, 0, 0, 3));
}
