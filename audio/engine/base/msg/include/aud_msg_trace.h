/*
 * The engine's trace printers: one line "[file:line][module]text" of at
 * most AUD_LOG_LINE_MAX characters, handed to NAEOnLog (aud_log.h) as a
 * NAE_DEBUG_TRACE line at the trace level + 1 (4 above level 2). Any engine
 * task may call them on its own thread.
 */
#ifndef AUD_MSG_TRACE_H
#define AUD_MSG_TRACE_H

#include <stdarg.h>

#include "aud_log.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Nothing when module, file or format is null, or when the line does not
 * fit (it is never cut). */
void AudioTracePrintf(const char *module, u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
void AudioTraceVPrintf(const char *module, u32 level, const char *file, u32 line, const char *format, va_list args);
/* AudioTracePrintf at AUD_TRACE_INFO. */
void AudioInfoTrace(const char *module, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* One rate-limited call site: it prints on its first call and then once per
 * period calls (a period below 1: only the first call prints). */
typedef struct {
    i32 period;
    i32 printedOnce;
    i32 totalCalls;
    i32 sinceLastPrint;
} AudPeriodTraceCounter;
NUVI_STATIC_ASSERT(sizeof(AudPeriodTraceCounter) == 16, "AudPeriodTraceCounter is four words");
/* Nothing when module, file, format or counter is null. The counter may be
 * shared by threads. */
void AudioPeriodTrace(const char *module, u32 level, const char *file, u32 line, const char *format, va_list args,
                      AudPeriodTraceCounter *counter);
/* The master trace (module AUD_LOG_MODULE_MASTER) through the counter, while
 * its level is switched on (AudsSetTraceOn). */
NUVI_API void AudmTraceInfoPeriodPrintf(AudPeriodTraceCounter *counter, u32 level, const char *file, u32 line,
                               const char *format, ...) __attribute__((format(printf, 5, 6)));
/* The same for the slave trace (module AUD_LOG_MODULE_SLAVE). */
NUVI_API void AudsTraceInfoPeriodPrintf(AudPeriodTraceCounter *counter, u32 level, const char *file, u32 line,
                               const char *format, ...) __attribute__((format(printf, 5, 6)));

/* The adapter's own trace, module "AudMsg": only levels 0 and 1 print. */
#define AUD_MSG_TRACE_MODULE "AudMsg"
u32 AudMsgGetTraceLevel(void);
void AudMsgTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* AUD_MSG_TRACE_H */
