// The output sink and the history printer of the HAL debug commands, in both
// HAL libraries.
#include "aud_hal_dbg.h"

#include <cstdio>
#include <cstring>

#include "aud_common.h"

namespace {

// Indexed directly by the AudHalDbgHistory value, so the order has to follow that enum and a
// further enumerator needs a name here.
const char *const kHistoryNames[] = {"Call Interval", "Block Interval"};

}  // namespace

void AudHalDbgSend(AudHalDebugSendFunc send, u32 requestA, u32 requestB, const char *text)
{
    if (send == nullptr || text == nullptr) {
        return;
    }
    size_t length = strlen(text);
    // The upper bound keeps length + 1 inside u32; at UINT32_MAX the sum would wrap to 0 after the
    // cast.
    if (length == 0 || length >= UINT32_MAX) {
        return;
    }
    // The sink gets a private, writable copy that is freed as soon as send returns, so send must
    // not keep the pointer.
    char *copy = static_cast<char *>(AudioMemMalloc((u32)length + 1, __FILE__, __LINE__));
    if (copy == nullptr) {
        return;
    }
    memcpy(copy, text, length + 1);
    (void)send(requestA, requestB, copy, (u32)length + 1);
    AudioMemFree(copy, __FILE__, __LINE__);
}

void AudHalDbgSendHistory(AudHalDebugSendFunc send, u32 requestA, u32 requestB, const AudPcmDevInfo *dev,
                          const char *name, AudHalDbgHistory which)
{
    if (dev == nullptr) {
        return;
    }
    AudStrBuff *buffer = AudStrBuffCreate(AUD_HAL_DBG_HISTORY_BYTES);
    if (buffer == nullptr) {
        AudHalDbgSend(send, requestA, requestB, AUD_HAL_DBG_MALLOC_FAIL);
        return;
    }
    const u32 *values = which == AUD_HAL_DBG_CALL_INTERVAL ? dev->intervalHistory : dev->blockHistory;
    AudStrBuffAppend(buffer, "\r\n*****%s %s****: \r\n", name != nullptr ? name : "", kHistoryNames[which]);
    for (u32 i = 0; i < AUD_PCM_HISTORY_LEN; i++) {
        char value[16];
        // Ten digits, a space, CR LF and the terminator take 14 bytes, so 16 hold every u32.
        // Counting from i + 1 puts the break after the last value of a line.
        int n = snprintf(value, sizeof(value), "%u %s", AudHalDbgPeek(values[i]),
                         (i + 1) % AUD_HAL_DBG_HISTORY_PER_LINE == 0 ? "\r\n" : "");
        u32 pieceLen = n > 0 ? (u32)n : 0;
        /* A piece also goes out early when the next value would not fit whole. */
        u32 length = AudStrBufLen(buffer);
        // The >= in the second test leaves a byte for the terminator: a sum equal to the buffer
        // size already sends first.
        if (length >= AUD_HAL_DBG_HISTORY_FLUSH || length + pieceLen >= AUD_HAL_DBG_HISTORY_BYTES) {
            AudHalDbgSend(send, requestA, requestB, AudStrBufStr(buffer));
            AudStrBuffReset(buffer);
        }
        AudStrBuffAppend(buffer, "%s", value);
    }
    // Sends what has gathered since the last flush.
    if (AudStrBufLen(buffer) != 0) {
        AudHalDbgSend(send, requestA, requestB, AudStrBufStr(buffer));
    }
    AudStrBuffDestroy(buffer);
}
