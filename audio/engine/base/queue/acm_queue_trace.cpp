/*
 * Node queues: the layer's trace. Three levels, all off at start, and one
 * output function; both are set by the debug path while tasks trace, so
 * they are atomics.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "acm_queue_internal.h"

namespace {

std::atomic<bool> g_acmTraceOn[ACM_QUE_TRACE_LEVELS] = {{false}, {false}, {false}};
std::atomic<AcmQueDebugFunc> g_acmTraceOutput{nullptr};

const char *const kLevelNames[ACM_QUE_TRACE_LEVELS] = {"ERR", "WARN", "INFO"};

}  // namespace

u32 AcmQueSetDebugCmd(u32 level, u8 on)
{
    // Levels 0 to 2 pass; the trace for a refused one shows only while the error level is on.
    if (level >= ACM_QUE_TRACE_LEVELS) {
        ACM_QUE_TRACE("Invalid Trace CMD, type[0x%x]", level);
        return ACM_QUE_ERR_PARAM;
    }
    g_acmTraceOn[level].store(on != 0, std::memory_order_relaxed);
    return ACM_QUE_OK;
}

u32 AcmRegDebug(AcmQueDebugFunc output)
{
    if (output == nullptr) {
        return ACM_QUE_ERR_NULL_TRACE;
    }
    // Pairs with the acquire load in AcmQueueTracePrintf.
    g_acmTraceOutput.store(output, std::memory_order_release);
    return ACM_QUE_OK;
}

void AcmUnRegDebug(void)
{
    // A task that loaded the pointer earlier may still call the old output after this returns.
    g_acmTraceOutput.store(nullptr, std::memory_order_release);
}

void AcmQueueTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // The range check comes first because level indexes the array.
    if (level >= ACM_QUE_TRACE_LEVELS || !g_acmTraceOn[level].load(std::memory_order_relaxed) || format == nullptr) {
        return;
    }
    // Loaded once, so the null check and the call use the same pointer even if AcmUnRegDebug runs
    // between them.
    const AcmQueDebugFunc output = g_acmTraceOutput.load(std::memory_order_acquire);
    if (output == nullptr) {
        return;
    }
    char text[ACM_QUE_TRACE_LINE_MAX + 1];
    memset(text, 0, sizeof(text));
    const int head = snprintf(text, sizeof(text), "[%s][%s:%u]", kLevelNames[level], file != nullptr ? file : "", line);
    if (head < 0) {
        return;
    }
    // snprintf returns the untruncated length: with a head of 1100, 1024 - 1100 would wrap to a
    // huge size, so the message is dropped.
    if (static_cast<size_t>(head) < sizeof(text) - 1) {
        va_list args;
        va_start(args, format);
        (void)vsnprintf(text + head, sizeof(text) - static_cast<size_t>(head), format, args);
        va_end(args);
    }
    // Passed as an argument, so percent signs in the text are not expanded again.
    output("%s", text);
}
