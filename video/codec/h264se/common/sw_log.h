/*
 * Log and trace lines of the software codec plug-ins: a log record to the
 * log client under the plug-in's private video log id, with the name of the
 * calling source, and a trace line to the video trace (module "JVQV").
 */
#ifndef SW_LOG_H
#define SW_LOG_H

#include "nuvi_base.h"

/* Log-client levels. */
#define SW_LOG_ERROR 1u
#define SW_LOG_WARNING 2u
#define SW_LOG_INFO 3u
/* Trace levels. */
#define SW_TRACE_ERROR 1u
#define SW_TRACE_WARN 2u
#define SW_TRACE_INFO 3u
#define SW_TRACE_DEBUG 4u

void SwLog(u32 level, const char *source, u32 line, const char *format, ...) __attribute__((format(printf, 4, 5)));
void SwTrace(u32 level, const char *function, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/* Each source file defines kSwSource, the name its log records carry. */
#define SW_LOG(level, ...) SwLog((level), kSwSource, static_cast<u32>(__LINE__), __VA_ARGS__)
#define SW_TRACE(level, ...) SwTrace((level), __func__, static_cast<u32>(__LINE__), __VA_ARGS__)
/* The same line to both. */
#define SW_LOG_TRACE(logLevel, traceLevel, ...)   \
    do {                                          \
        SW_LOG((logLevel), __VA_ARGS__);          \
        SW_TRACE((traceLevel), __VA_ARGS__);      \
    } while (0)

#endif /* SW_LOG_H */
