/*
 * The link trace level and the per-channel trace outputs the engine
 * registers (nuvi_video_vlink_trace.h).
 */
#include "nuvi_video_vlink_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

using TextOut = void (*)(const char *, ...);
using LevelOut = void (*)(u32, const char *, ...);

std::atomic<u8> g_ucOSVLinkTraceLevel{JVQV_TRACE_ERROR};
std::atomic<void *> g_traceOut[VLINK_TRACE_CHANNELS];

// Colour of a line by level: red errors, yellow warnings, green the rest.
const char *Colour(u32 level)
{
    switch (level) {
        case JVQV_TRACE_ERROR:
            return "\033[31m";
        case JVQV_TRACE_WARNING:
            return "\033[33m";
        default:
            return "\033[32m";
    }
}

}  // namespace

int OS_VLink_Debug_SetTraceLevel(u8 level)
{
    if (level > VLINK_TRACE_LEVEL_MAX) {
        return -1;
    }
    g_ucOSVLinkTraceLevel.store(level, std::memory_order_relaxed);
    return 0;
}

int OS_VLink_Debug_TraceRegister(u32 type, void *function)
{
    if (type >= VLINK_TRACE_CHANNELS || function == nullptr) {
        return -1;
    }
    g_traceOut[type].store(function, std::memory_order_release);
    return 0;
}

u8 OsvVlinkTraceLevel(void)
{
    return g_ucOSVLinkTraceLevel.load(std::memory_order_relaxed);
}

void OSV_VLink_TracePrintf(u32 channel, u32 level, const char *format, const char *function, u32 line, ...)
{
    if (channel >= VLINK_TRACE_CHANNELS || format == nullptr) {
        return;
    }
    void *out = g_traceOut[channel].load(std::memory_order_acquire);
    if (out == nullptr) {
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, line);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    const char *where = function != nullptr ? function : "";
    if (channel == VLINK_TRACE_CHANNEL_DEBUG) {
        reinterpret_cast<LevelOut>(out)(level, "%s[VLINK][%s:%u] %s\033[0m\n", Colour(level), where, line, text);
    } else {
        reinterpret_cast<TextOut>(out)("%s[VLINK][%s:%u] %s\033[0m\n", Colour(level), where, line, text);
    }
}
