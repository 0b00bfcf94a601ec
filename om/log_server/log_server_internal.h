/* Shared by the sources of the log server only. */
#ifndef LOG_SERVER_INTERNAL_H
#define LOG_SERVER_INTERNAL_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Console print levels of the server's own diagnostics. */
#define PLOG_PRINT_ERR 1u
#define PLOG_PRINT_INFO 3u

void PlogPrintf(u32 level, const char *file, u32 line, const char *format, ...) __attribute__((format(printf, 4, 5)));
#define PLOG_PRINT(level, ...) PlogPrintf((level), __FILE__, __LINE__, __VA_ARGS__)

NUVI_EXTERN_C_END

#endif
