/*
 * Shared Sec6 helpers: the Sec6 trace (level and output function), the EC
 * codec's trace level, big-endian bytes, the circular sequence difference and
 * the H.264/H.265 RTP inspections the Sec6 ends and the EC codec agree on.
 * Every read of a packet stays below its length.
 */
#include "sec6_common.h"

#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "vid_ec.h"

namespace {

std::atomic<int> g_sec6DebugLevel{0};
std::atomic<Sec6TraceFn> g_sec6DebugTrace{nullptr};
std::atomic<u32> g_ecSecTraceLevel{0};

constexpr u32 kRtpHead = 12;
constexpr u8 kH264FuA = 28;
constexpr u8 kH264StapA = 24;
constexpr u8 kH264Pacsi = 30;
constexpr u8 kH265Fu = 49;
constexpr u8 kH265Ap = 48;

/* Offset of the NAL header (header, CSRCs, extension), 0 when the packet
 * cannot hold it. */
u32 NalOffset(const u8 *rtp, u32 len)
{
    // The head length counts the fixed header and the extension but no CSRCs, so they are added
    // after it. With two CSRCs and no extension the NAL header is at 12 + 8 = 20.
    u32 head = SEC6_GetRtpHeadLen(rtp, len);
    if (head == 0) {
        return 0;
    }
    u32 off = head + 4u * (rtp[0] & 0x0Fu);
    return off < len ? off : 0;
}

/* NAL header offset of the IDR tests, 0 when it is not inside the packet. */
u32 IdrOffset(const u8 *rtp, u32 len, u32 csrcBytes)
{
    // 64-bit arithmetic keeps a large csrcBytes from wrapping round and passing the length checks
    // below.
    u64 p = kRtpHead + (u64)csrcBytes;
    if (len < kRtpHead) {
        return 0;
    }
    if (rtp[0] & 0x10u) {
        if (p + 4 > len) {
            return 0;
        }
        // The length field counts 32-bit words without the extension's own 4-byte header. From p =
        // 12, a field of 1 moves p to 12 + 4 + 4 = 20.
        p += 4 + 4u * (((u32)rtp[p + 2] << 8) | rtp[p + 3]);
    }
    return p < len ? (u32)p : 0;
}

} // namespace

extern "C" {

int SEC6_GetDebugLevel(void) { return g_sec6DebugLevel.load(); }

int SEC6_SetDebugLevel(int level)
{
    // Levels from 5 upward are stored as 1, lower ones unchanged: 4 stays 4, 5 becomes 1.
    g_sec6DebugLevel.store(level >= 5 ? 1 : level);
    return g_sec6DebugLevel.load();
}

Sec6TraceFn SEC6_GetTrace(void) { return g_sec6DebugTrace.load(); }

u32 SEC6_SetTrace(Sec6TraceFn fn)
{
    // Null is refused and leaves the function already set in place.
    if (fn == nullptr) {
        return 1;
    }
    g_sec6DebugTrace.store(fn);
    return 0;
}

void SEC6_TraceLine(int minLevel, const char *prefix, const char *func, u32 line, const char *format, ...)
{
    // One load serves the test and the three calls, so a concurrent SEC6_SetTrace cannot change
    // the pointer between them.
    Sec6TraceFn fn = g_sec6DebugTrace.load();
    if (fn == nullptr || (minLevel > 0 && g_sec6DebugLevel.load() < minLevel)) {
        return;
    }
    char timeText[64] = { 0 };
    JVQV_GetLogTimeAndTid(timeText, sizeof(timeText));
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    fn(prefix, timeText, func, line);
    // The text goes through "%s" so that a percent sign in the finished message is not read as a
    // format again.
    fn("%s", text);
    fn("\r\n");
}

u32 EcGetSecTracLevel(void) { return g_ecSecTraceLevel.load(); }
void EcSetSecTracLevel(u32 level) { g_ecSecTraceLevel.store(level); }

void AssignUWord32ToBuffer(u8 *buf, u32 value)
{
    buf[0] = (u8)(value >> 24);
    buf[1] = (u8)(value >> 16);
    buf[2] = (u8)(value >> 8);
    buf[3] = (u8)value;
}

void AssignUWord16ToBuffer(u16 *buf, u16 value)
{
    u8 *b = reinterpret_cast<u8 *>(buf);
    b[0] = (u8)(value >> 8);
    b[1] = (u8)value;
}

u32 BufferToUWord32(const u8 *buf)
{
    return ((u32)buf[0] << 24) | ((u32)buf[1] << 16) | ((u32)buf[2] << 8) | buf[3];
}

i32 GetSec6DifSN(u16 a, u16 b)
{
    // Differences beyond half the 16-bit circle are folded back: a = 2 and b = 65535 give -65533,
    // then 3. Exactly half the circle keeps the sign of the plain subtraction.
    i32 d = (i32)a - (i32)b;
    if (d > 32768) {
        d -= 65536;
    } else if (d < -32768) {
        d += 65536;
    }
    return d;
}

u32 SEC6_GetRtpHeadLen(const u8 *rtp, u32 len)
{
    if (rtp == nullptr) {
        SEC6_ERROR("rtpData IS NULL");
        return 0;
    }
    if (len < kRtpHead) {
        return 0;
    }
    if ((rtp[0] & 0x10u) == 0) {
        return kRtpHead;
    }
    // The CSRCs move the place where the extension is read but stay out of the result. Two CSRCs
    // and one extension word return 16 + 4 = 20, and the NAL header is then at 28. The extension's
    // body is not checked against len here.
    u32 ext = kRtpHead + 4u * (rtp[0] & 0x0Fu);
    if (ext + 4 > len) {
        return 0;
    }
    return 16u + 4u * (((u32)rtp[ext + 2] << 8) | rtp[ext + 3]);
}

u32 SEC6_GetH264NalType(const u8 *rtp, u32 len)
{
    if (rtp == nullptr) {
        SEC6_ERROR("rtpData IS NULL");
        return 0;
    }
    u32 off = NalOffset(rtp, len);
    if (off == 0) {
        return 0;
    }
    u32 t = rtp[off] & 0x1Fu;
    // A fragment names its real type in the byte after the indicator; an aggregate's first unit
    // follows one header byte and two size bytes. If that byte is cut off, the outer type is
    // returned.
    if (t == kH264FuA) {
        return off + 1 < len ? (rtp[off + 1] & 0x1Fu) : t;
    }
    if (t == kH264StapA) {
        return off + 3 < len ? (rtp[off + 3] & 0x1Fu) : t;
    }
    return t;
}

u32 SEC6_GetH265NalType(const u8 *rtp, u32 len)
{
    if (rtp == nullptr) {
        SEC6_ERROR("rtpData IS NULL");
        return 0;
    }
    u32 off = NalOffset(rtp, len);
    if (off == 0) {
        return 0;
    }
    // The H.265 type sits in bits 1 to 6, so a first byte of 0x40 is type 32. The NAL header has
    // two bytes, hence the offsets 2 and 4 below.
    u32 t = (rtp[off] >> 1) & 0x3Fu;
    if (t == kH265Fu) {
        return off + 2 < len ? (rtp[off + 2] & 0x3Fu) : t;
    }
    if (t == kH265Ap) {
        return off + 4 < len ? ((rtp[off + 4] >> 1) & 0x3Fu) : t;
    }
    return t;
}

static u32 SeiPt(const u8 *rtp, u32 len, u32 at)
{
    if (rtp == nullptr) {
        SEC6_ERROR("rtpData IS NULL");
        return 0;
    }
    u32 off = NalOffset(rtp, len);
    // Zero also stands for an unreadable packet, so callers cannot tell it from payload type 0.
    if (off == 0 || off + at >= len) {
        return 0;
    }
    return rtp[off + at];
}

u32 SEC6_GetH264SeiPt(const u8 *rtp, u32 len) { return SeiPt(rtp, len, 1); }
u32 SEC6_GetH265SeiPt(const u8 *rtp, u32 len) { return SeiPt(rtp, len, 2); }

u32 Sec6Judge264IdrFrame(const u8 *rtp, u32 len, u32 csrcBytes, u32 chanNo)
{
    if (rtp == nullptr) {
        SEC6_ERROR("chn[%u] dataBuf is null \n", chanNo);
        return 1;
    }
    u32 p = IdrOffset(rtp, len, csrcBytes);
    if (p == 0) {
        return 0;
    }
    u32 t = rtp[p] & 0x1Fu;
    if (t == kH264FuA || t == kH264Pacsi) {
        if (p + 1 >= len) {
            return 0;
        }
        // A PACSI packet answers with bit 6 of its second byte instead of a NAL type.
        if (t == kH264Pacsi) {
            return (rtp[p + 1] >> 6) & 1u;
        }
        t = rtp[p + 1] & 0x1Fu;
    }
    return (t == 5 || t == 7 || t == 8) ? 1u : 0u;
}

u32 Sec6Judge265IdrFrame(const u8 *rtp, u32 len, u32 csrcBytes, u32 chanNo)
{
    if (rtp == nullptr) {
        SEC6_ERROR("chn[%u] dataBuf is null \n", chanNo);
        return 1;
    }
    u32 p = IdrOffset(rtp, len, csrcBytes);
    if (p == 0) {
        return 0;
    }
    u32 t = (rtp[p] >> 1) & 0x3Fu;
    if (t == kH265Fu) {
        if (p + 2 >= len) {
            return 0;
        }
        t = rtp[p + 2] & 0x3Fu;
    } else if (t == kH265Ap) {
        if (p + 4 >= len) {
            return 0;
        }
        t = (rtp[p + 4] >> 1) & 0x3Fu;
    }
    // The parameter sets 32 to 34 count like the IDR types 19 and 20, since they introduce such a
    // picture.
    return (t == 19 || t == 20 || t == 32 || t == 33 || t == 34) ? 1u : 0u;
}

} // extern "C"
