/*
 * The engine's trace printers: one line "[file:line][module]text" of at
 * most 1023 characters, handed to the log sink that the engine's control
 * interface registers (its NAEOnLog). Without a sink the line is dropped.
 * Any engine task may call them on its own thread.
 */
#ifndef AUD_MSG_TRACE_H
#define AUD_MSG_TRACE_H

#include <stdarg.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Kinds of the lines the sink receives. */
#define AUD_LOG_KIND_DEBUG "NAE_DEBUG_LOG"
#define AUD_LOG_KIND_OPER "NAE_OPER_LOG"
#define AUD_LOG_KIND_TRACE "NAE_DEBUG_TRACE"

/* Longest line, without the terminator. */
#define AUD_TRACE_LINE_MAX 1023u

/* Trace levels: 0 error, 1 warning, 2 information; the sink gets level + 1
 * (4 for every level above 2). */
#define AUD_TRACE_ERROR 0u
#define AUD_TRACE_WARNING 1u
#define AUD_TRACE_INFO 2u

/* Receives one whole line; the text is valid only during the call. */
typedef void (*AudMsgLogSink)(const char *kind, u32 level, const char *text);
/* Null drops every line from now on. */
void AudMsgSetLogSink(AudMsgLogSink sink);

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

/* The adapter's own trace, module "AudMsg": only levels 0 and 1 print. */
#define AUD_MSG_TRACE_MODULE "AudMsg"
u32 AudMsgGetTraceLevel(void);
void AudMsgTracePrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* A line of kind AUD_LOG_KIND_DEBUG: "[file:line]text" at the given level
 * (1 information, 3 error), as the engine's own log calls write it. */
#define AUD_LOG_INFO 1u
#define AUD_LOG_ERROR 3u
void AudMsgLog(u32 level, const char *file, u32 line, const char *format, ...) __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* AUD_MSG_TRACE_H */
