// The engine's trace printers (aud_msg_trace.h): each formats one whole line
// into a buffer of its own and hands it to the registered log sink.
#include <atomic>
#include <cstdarg>

#include "aud_common.h"
#include "aud_msg_trace.h"
#include "secbnd.h"

namespace {

std::atomic<AudMsgLogSink> g_sink{nullptr};

constexpr u32 kLineSize = AUD_TRACE_LINE_MAX + 1;
constexpr u32 kMsgTraceLevel = AUD_TRACE_WARNING;

u32 SinkLevel(u32 traceLevel)
{
    return traceLevel <= AUD_TRACE_INFO ? traceLevel + 1 : 4u;
}

// "[base:line][module]" and the caller's text into line; false when the
// prefix or the text does not fit or does not format.
bool FormatLine(char (&line)[kLineSize], const char *prefixModule, const char *file, u32 lineNo, const char *format,
                va_list args)
{
    const char *base = AudioGetFileName(file);
    if (base == nullptr) {
        return false;
    }
    int used = prefixModule != nullptr
                   ? snprintf_s(line, kLineSize, kLineSize, "[%s:%u][%s]", base, lineNo, prefixModule)
                   : snprintf_s(line, kLineSize, kLineSize, "[%s:%u]", base, lineNo);
    if (used < 0) {
        return false;
    }
    u32 room = kLineSize - static_cast<u32>(used);
    return vsnprintf_s(line + used, room, room, format, args) >= 0;
}

void Emit(const char *kind, u32 level, const char *text)
{
    AudMsgLogSink sink = g_sink.load(std::memory_order_acquire);
    if (sink != nullptr) {
        sink(kind, level, text);
    }
}

}  // namespace

extern "C" {

void AudMsgSetLogSink(AudMsgLogSink sink)
{
    g_sink.store(sink, std::memory_order_release);
}

void AudioTraceVPrintf(const char *module, u32 level, const char *file, u32 line, const char *format, va_list args)
{
    if (module == nullptr || file == nullptr || format == nullptr) {
        return;
    }
    char text[kLineSize] = {0};
    if (FormatLine(text, module, file, line, format, args)) {
        Emit(AUD_LOG_KIND_TRACE, SinkLevel(level), text);
    }
}

void AudioTracePrintf(const char *module, u32 level, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    AudioTraceVPrintf(module, level, file, line, format, args);
    va_end(args);
}

void AudioInfoTrace(const char *module, const char *file, u32 line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    AudioTraceVPrintf(module, AUD_TRACE_INFO, file, line, format, args);
    va_end(args);
}

void AudioPeriodTrace(const char *module, u32 level, const char *file, u32 line, const char *format, va_list args,
                      AudPeriodTraceCounter *counter)
{
    if (module == nullptr || file == nullptr || format == nullptr || counter == nullptr) {
        return;
    }
    (void)__atomic_add_fetch(&counter->totalCalls, 1, __ATOMIC_RELAXED);
    i32 since = __atomic_add_fetch(&counter->sinceLastPrint, 1, __ATOMIC_RELAXED);
    i32 period = __atomic_load_n(&counter->period, __ATOMIC_RELAXED);
    bool due = false;
    i32 never = 0;
    if (__atomic_load_n(&counter->printedOnce, __ATOMIC_RELAXED) == 0) {
        // Of threads that meet the first call at once, one prints.
        due = __atomic_compare_exchange_n(&counter->printedOnce, &never, 1, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
        if (due) {
            __atomic_store_n(&counter->sinceLastPrint, 0, __ATOMIC_RELAXED);
        }
    } else if (period >= 1 && since >= period) {
        due =
            __atomic_compare_exchange_n(&counter->sinceLastPrint, &since, 0, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    }
    if (due) {
        AudioTraceVPrintf(module, level, file, line, format, args);
    }
}

u32 AudMsgGetTraceLevel(void)
{
    return kMsgTraceLevel;
}

void AudMsgTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (level > AudMsgGetTraceLevel()) {
        return;
    }
    va_list args;
    va_start(args, format);
    AudioTraceVPrintf(AUD_MSG_TRACE_MODULE, level, file, line, format, args);
    va_end(args);
}

void AudMsgLog(u32 level, const char *file, u32 line, const char *format, ...)
{
    if (file == nullptr || format == nullptr) {
        return;
    }
    char text[kLineSize] = {0};
    va_list args;
    va_start(args, format);
    bool formatted = FormatLine(text, nullptr, file, line, format, args);
    va_end(args);
    if (formatted) {
        Emit(AUD_LOG_KIND_DEBUG, level, text);
    }
}

}  // extern "C"
