/*
 * The rate-limited trace of the playback task's files (AO_PERIOD,
 * auds_aotask_internal.h).
 */
#include <stdarg.h>
#include <stdio.h>
#include <time.h>

#include "aud_log.h"
#include "auds_aotask_internal.h"

namespace {

// Monotonic time, so setting the system clock neither silences nor releases a trace.
u64 NowMs()
{
    struct timespec ts = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
}

}  // namespace

void AoPeriodTrace(AoPeriodState *state, u32 level, const char *file, u32 line, const char *format, ...)
{
    const u64 now = NowMs();
    u64 last = state->lastMs.load(std::memory_order_relaxed);
    // The exchange gives exactly one caller the first print, which skips the period test.
    const bool first = state->printed.exchange(1, std::memory_order_relaxed) == 0;
    if (!first && now - last < AO_PERIOD_MS) {
        return;
    }
    // Of several threads that read the same last time, one wins the exchange and prints; the
    // others drop their line. The first caller prints even if it loses. Formatting comes after
    // this, so dropped lines cost little.
    if (!state->lastMs.compare_exchange_strong(last, now, std::memory_order_relaxed) && !first) {
        return;
    }
    char text[AUD_LOG_LINE_MAX + 1];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AudsTraceInfoPrintf(level, file, line, "%s", text);
}
