/*
 * Seams of the switch parts that are not built yet: the H.263+/H.263
 * conversion (no handle is made), the forwarding path's I-frame wait (its
 * calls are counted) and the two send-full callbacks of the switch-side FEC
 * decoders (each packet is recorded and its buffer given back, nothing is
 * forwarded). The other calls trace "not built" and fail.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "swhv_internal.h"

namespace {

int NotBuilt(const char *what)
{
    SWHV_TRACE(JVQV_TRACE_WARNING, "%s: not built", what);
    return static_cast<int>(SWHV_ERR);
}

constexpr u32 kSecSentMax = 256;
SwhvSecSent g_secSent[kSecSentMax];
u32 g_secSentCount;
std::mutex g_secSentLock;

void RecordSent(u32 which, u32 chanId, const u8 *rtp, i32 length, u32 flag)
{
    std::lock_guard<std::mutex> hold(g_secSentLock);
    SwhvSecSent &s = g_secSent[g_secSentCount % kSecSentMax];
    s.which = which;
    s.chanId = chanId;
    s.flag = flag;
    s.length = length < 0 ? 0u : static_cast<u32>(length);
    if (s.length > sizeof(s.data)) {
        s.length = sizeof(s.data);
    }
    if (rtp != nullptr) {
        std::memcpy(s.data, rtp, s.length);
    }
    ++g_secSentCount;
}

}  // namespace

extern "C" {

/* The conversion objects: none is made, none to delete. */
u32 SwhvH263PlusVsH263Delete(void *) { return static_cast<u32>(NotBuilt(__func__)); }
void *SWHV_InitH263PlusVsH263Handle(H263PLUSVSH263_PARAMS *, void *current)
{
    if (current == nullptr) {
        (void)NotBuilt(__func__);
    }
    return current;
}
u32 SWHV_TRACEH263PlusVsH263CBB(const char *format, ...)
{
    if (format == nullptr) {
        SWHV_ERR_TRACE("format is invalid.");
        return SWHV_ERR;
    }
    static char text[1024];
    static std::mutex textLock;
    std::lock_guard<std::mutex> hold(textLock);
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 1) {
        n = std::snprintf(text, sizeof(text), "%s", "### SWHV: printf error(H263PlusVsH263): unknown internal error. ###");
        if (n < 1) {
            SWHV_ERR_TRACE("snprintf_s failed!");
            return SWHV_ERR;
        }
    }
    SWHV_TRACE(1, "%s", text);
    return SWHV_OK;
}
/* Send-full callbacks of the restore and send decoders: recorded, and the
 * decoder's buffer goes back to the FEC packet pool. */
u32 SWHV_SendFullRtpBuf4SECR(u32 chanId, u8 *rtp, i32 length, u32 flag)
{
    if (rtp == nullptr || length < 0) {
        return SWHV_ERR;
    }
    RecordSent(SWHV_SEC_SENT_RESTORE, chanId, rtp, length, flag);
    int n = length;
    return SWHV_ReturnEmptyBufForSECR(chanId, rtp, &n);
}
u32 SWHV_SendFullRtpBuf4SECD(u32 chanId, u8 *rtp, i32 length)
{
    if (rtp == nullptr || length < 0) {
        return SWHV_ERR;
    }
    RecordSent(SWHV_SEC_SENT_SEND, chanId, rtp, length, 0);
    (void)SWHV_ReturnBufForSECD(chanId, rtp, length);
    return SWHV_OK;
}
u32 SwhvStandinGetSecSent(SwhvSecSent *out, u32 max)
{
    std::lock_guard<std::mutex> hold(g_secSentLock);
    const u32 first = g_secSentCount > kSecSentMax ? g_secSentCount - kSecSentMax : 0;
    u32 n = 0;
    for (u32 k = first; k < g_secSentCount && out != nullptr && n < max; ++k) {
        out[n++] = g_secSent[k % kSecSentMax];
    }
    return n;
}
void SwhvStandinClearSecSent(void)
{
    std::lock_guard<std::mutex> hold(g_secSentLock);
    g_secSentCount = 0;
}

/* The forwarding path's I-frame wait: calls are only counted. */
u32 g_swhvIFrameCountCalls[SWHV_CHAN_NUM];
void SWHV_RefreshIFrameCount(u32 chan)
{
    if (chan < SWHV_CHAN_NUM) {
        ++g_swhvIFrameCountCalls[chan];
    }
}

}  // extern "C"
