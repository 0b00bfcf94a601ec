// The engine's trace printers (aud_msg_trace.h): each formats one whole line
// into a buffer of its own and hands it to NAEOnLog.
#include <cstdarg>

#include "aud_common.h"
#include "aud_msg_trace.h"
#include "secbnd.h"

namespace {

// Builds trace lines with a file, line and module prefix and hands them to NAEOnLog, optionally
// only once per period. The variadic printers open a va_list and end in AudioTraceVPrintf, whose
// buffer lies on the stack, so threads share no text. The periodic ones first ask the master or
// slave switch, then let AudioPeriodTrace decide from the caller's counter. A line that cannot be
// formatted whole is dropped.
constexpr u32 kLineSize = AUD_LOG_LINE_MAX + 1;
constexpr u32 kMsgTraceLevel = AUD_TRACE_WARNING;

// Shifts a level up by one, so 0 becomes 1; everything above AUD_TRACE_INFO becomes 4.
i32 LoggerLevel(u32 traceLevel)
{
    return traceLevel <= AUD_TRACE_INFO ? static_cast<i32>(traceLevel) + 1 : 4;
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
    // What is left for the text, its terminator included: a prefix of 20 characters leaves
    // kLineSize - 20.
    u32 room = kLineSize - static_cast<u32>(used);
    return vsnprintf_s(line + used, room, room, format, args) >= 0;
}

}  // namespace

extern "C" {

void AudioTraceVPrintf(const char *module, u32 level, const char *file, u32 line, const char *format, va_list args)
{
    if (module == nullptr || file == nullptr || format == nullptr) {
        return;
    }
    char text[kLineSize] = {0};
    if (FormatLine(text, module, file, line, format, args)) {
        NAEOnLog(NAE_LOG_KIND_DEBUG_TRACE, LoggerLevel(level), text);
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

// The first call prints and later ones once per period. With period 3, call 1 prints and clears
// the count, calls 2 and 3 raise it to 1 and 2, and call 4 reaches 3 and prints. A period below 1
// prints the first call only. args is used at most once.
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
            // The first call was already counted above; clearing it starts a full period.
            __atomic_store_n(&counter->sinceLastPrint, 0, __ATOMIC_RELAXED);
        }
    } else if (period >= 1 && since >= period) {
        // Succeeds only if the count is still the one this thread saw. If another thread has
        // raised it meanwhile, that thread holds the higher count and tries in its turn, so one
        // line is printed.
        due =
            __atomic_compare_exchange_n(&counter->sinceLastPrint, &since, 0, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
    }
    if (due) {
        AudioTraceVPrintf(module, level, file, line, format, args);
    }
}

void AudmTraceInfoPeriodPrintf(AudPeriodTraceCounter *counter, u32 level, const char *file, u32 line,
                               const char *format, ...)
{
    // Asked before the counter is touched, so calls made while the trace is off do not count
    // towards the period.
    if (AudmGetTraceOn(level) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AudioPeriodTrace(AUD_LOG_MODULE_MASTER, level, file, line, format, args, counter);
    va_end(args);
}

void AudsTraceInfoPeriodPrintf(AudPeriodTraceCounter *counter, u32 level, const char *file, u32 line,
                               const char *format, ...)
{
    if (AudsGetTraceOn(level) == 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    AudioPeriodTrace(AUD_LOG_MODULE_SLAVE, level, file, line, format, args, counter);
    va_end(args);
}

u32 AudMsgGetTraceLevel(void)
{
    return kMsgTraceLevel;
}

void AudMsgTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    // A level equal to the limit still prints; only higher numbers are dropped, before any
    // formatting is done.
    if (level > AudMsgGetTraceLevel()) {
        return;
    }
    va_list args;
    va_start(args, format);
    AudioTraceVPrintf(AUD_MSG_TRACE_MODULE, level, file, line, format, args);
    va_end(args);
}

}  // extern "C"
