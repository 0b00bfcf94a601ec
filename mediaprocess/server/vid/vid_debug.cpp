/*
 * The video test counters and their debug output ("vidtestinfo"). The
 * counters are statistics for the output only: no decision reads them.
 * They are bumped from the stream layer's threads and the client's reads,
 * so each is a relaxed atomic.
 */
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "om_ssh_client.h"
#include "vid_channel.h"
#include "vid_log.h"

namespace {

constexpr u32 kCountersPerLine = 5;

std::atomic<u32> g_vidTestCounters[VID_TEST_COUNTERS];

/* Test values that some formulas consult; all 0. */
const u32 kVidTestValues[VID_TEST_VALUES] = {};

}  // namespace

void VidProcTestAdd(u32 index)
{
    if (index < VID_TEST_COUNTERS) {
        g_vidTestCounters[index].fetch_add(1, std::memory_order_relaxed);
    }
}

void VidProcTestAddN(u32 index, u32 n)
{
    if (index < VID_TEST_COUNTERS && n != 0) {
        g_vidTestCounters[index].fetch_add(n, std::memory_order_relaxed);
    }
}

u32 VidGetTestCounter(u32 index)
{
    return index < VID_TEST_COUNTERS ? g_vidTestCounters[index].load(std::memory_order_relaxed) : 0;
}

u32 VidGetTestValue(u32 index)
{
    return index < VID_TEST_VALUES ? kVidTestValues[index] : 0;
}

u32 VidShowTestInfo(u32, char **, char *out, u32 size)
{
    if (out == nullptr || size == 0) {
        return 1;
    }
    const size_t limit = size < VID_TEST_INFO_TEXT_MAX ? size : VID_TEST_INFO_TEXT_MAX;
    size_t len = 0;
    out[0] = '\0';
    for (u32 i = 0; i < VID_TEST_COUNTERS; i += kCountersPerLine) {
        const int n = snprintf(out + len, limit - len, "t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u t[%3u]=%8u\r\n", i,
                               VidGetTestCounter(i), i + 1, VidGetTestCounter(i + 1), i + 2, VidGetTestCounter(i + 2),
                               i + 3, VidGetTestCounter(i + 3), i + 4, VidGetTestCounter(i + 4));
        if (n <= 0) {
            VID_LOG(VID_LOG_ERR, "snprintf_s failed.strLen[%d]\n", static_cast<int>(len));
            return 1;
        }
        if (static_cast<size_t>(n) >= limit - len) {
            out[len] = '\0';  // a cut line is not shown
            return 1;
        }
        len += static_cast<size_t>(n);
    }
    return 0;
}

u32 VidShowChannelInfo(u32, char **, char *, u32)
{
    return 0;
}

void VidDebugSendToClient(u32 session0, u32 session1, const char *text, i32 len)
{
    if (text == nullptr || text[0] == '\0' || len < 1) {
        VID_LOG(VID_LOG_ERR, "send len <= 0 , send failed!");
        return;
    }
    NuviOmSshSend(session0, session1, text, static_cast<u32>(len));
}
