/*
 * The crypto trace and its switch, the hexadecimal print, the RTP header
 * lengths of the crypto sessions, the address mask for logs and the byte
 * order reversal of the transport's multiplexing header.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "crypto_rtp.h"
#include "nuvi_bytes.h"

// Sends trace text through a replaceable sink, prints bytes as hex, measures RTP headers and
// reverses byte order. The trace sink and the debug byte are the shared state, and both are
// written atomically. The short RTP length helpers read the header with no length check, so
// CryptoRtpHdrLen calls them only after its own checks. Functions that return a length report
// input that does not fit as 0.
NUVI_EXTERN_C_BEGIN

u8 g_stDebugInfo[4097];

NUVI_EXTERN_C_END

namespace {

const u32 kTraceText = 1024;

void DefaultTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void DefaultTrace(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    (void)vprintf(format, ap);
    va_end(ap);
}

CryptoTraceFn g_cryptoTrace = DefaultTrace;

}  // namespace

NUVI_EXTERN_C_BEGIN

void CryptoSetDbgTrace(CryptoTraceFn trace)
{
    if (trace != nullptr) {
        // Release here pairs with the acquire load in CryptoDbgTrace. Null is ignored, so a sink
        // once set can be replaced but not removed.
        __atomic_store_n(&g_cryptoTrace, trace, __ATOMIC_RELEASE);
    }
}

void CryptoDbgTrace(const char *level, const char *format, ...)
{
    char text[kTraceText];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    CryptoTraceFn out = __atomic_load_n(&g_cryptoTrace, __ATOMIC_ACQUIRE);
    // A message of 1024 characters or more still goes out, cut to 1023, because vsnprintf returns
    // the untruncated length.
    if (n > 0 && out != nullptr) {
        out("[%s]%s\r\n", level != nullptr ? level : "", text);
    }
}

void CryptoDebugSwitch(u8 on)
{
    __atomic_store_n(&g_stDebugInfo[0], on, __ATOMIC_RELAXED);
}

u32 CryptoHexPrint(char *text, u32 size, const u8 *data, u32 length)
{
    if (length == 0) {
        return 0;
    }
    if (text == nullptr || data == nullptr) {
        return 0;
    }
    for (u32 i = 0; i < length; ++i) {
        u32 at = 2 * i;
        // Each step needs two digits and the terminator: 4 bytes need size 9. With size 8 the last
        // step has 2 left and returns 0, with the earlier digits still in text.
        if (at >= size || size - at < 3) {
            CRYPTO_TRACE("ERROR", "snprintf_s pszString error!");
            return 0;
        }
        (void)snprintf(text + at, size - at, "%02x", data[i]);
    }
    return 2 * length;
}

/* ---- RTP header lengths ---- */
u32 RtpExtensionHdrLen(const u8 *hdr)
{
    return (hdr[0] & 0x10) != 0 ? 4 : 0;
}

u32 RptCsrcLen(const u8 *hdr)
{
    return 4u * (hdr[0] & 0x0F);
}

u32 RtpExtensionLen(const u8 *hdr)
{
    if ((hdr[0] & 0x10) == 0) {
        return 0;
    }
    u16 word;
    memcpy(&word, hdr + 12 + RptCsrcLen(hdr) + 2, sizeof(word));
    return word;
}

u32 CryptoRtpHdrLen(const u8 *hdr, u32 length, u8 rtcpFlag)
{
    if (hdr == nullptr) {
        return 0;
    }
    if (rtcpFlag != 0) {
        return length >= 8 ? 8 : 0;
    }
    if (length < 12) {
        return 0;
    }
    u32 h = 12 + RptCsrcLen(hdr);
    if (RtpExtensionHdrLen(hdr) != 0) {
        /* The extension header itself must be there before its length is read. */
        if (length < h + 4) {
            return 0;
        }
        // For a first byte of 0x92 and a length word of 3, h goes from 12 + 8 = 20 to 20 + 4 + 12
        // = 36.
        h += 4 + 4u * NuviLoadBe16(hdr + h + 2);
    }
    return h <= length ? h : 0;
}

u32 CryptoRtcpByeSsrcs(const u8 *rtcp, u32 length, u32 *ssrcs, u32 max)
{
    if (rtcp == nullptr || (ssrcs == nullptr && max != 0)) {
        return 0;
    }
    u32 n = 0;
    u32 at = 0;
    while (at + 4 <= length && (rtcp[at] >> 6) == 2) {
        // The length word counts 32-bit words less one, so 6 means 28 bytes. The size is at least
        // 4, so the walk always advances.
        const u32 size = 4u * (NuviLoadBe16(rtcp + at + 2) + 1u);
        if (size > length - at) {
            break;
        }
        if (rtcp[at + 1] == 203) {
            const u32 count = rtcp[at] & 0x1Fu;
            // The count field may claim more sources than the packet holds, so the packet's own
            // size bounds the loop too.
            for (u32 i = 0; i < count && 4u + 4u * (i + 1u) <= size && n < max; i++) {
                const u8 *p = rtcp + at + 4u + 4u * i;
                ssrcs[n++] = NuviLoadBe32(p);
            }
        }
        at += size;
    }
    return n;
}

/* ---- byte order ---- */
u32 IsBigEndian(void)
{
    const u16 probe = 1;
    u8 first;
    memcpy(&first, &probe, 1);
    return first == 0 ? 1 : 0;
}

void MediaByteOrderConversion(const u8 *src, u8 *dst, u32 n)
{
    if (src == nullptr || dst == nullptr || n == 0) {
        return;
    }
    if (IsBigEndian() != 0) {
        memmove(dst, src, n);
        return;
    }
    // In place, the copy loop below would overwrite bytes it has yet to read, so the two halves
    // are swapped instead.
    if (src == dst) {
        for (u32 i = 0; i < n / 2; ++i) {
            u8 t = dst[i];
            dst[i] = dst[n - 1 - i];
            dst[n - 1 - i] = t;
        }
        return;
    }
    for (u32 i = 0; i < n; ++i) {
        dst[i] = src[n - 1 - i];
    }
}

NUVI_EXTERN_C_END
