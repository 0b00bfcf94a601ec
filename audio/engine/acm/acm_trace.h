/*
 * The trace line of the codec-manager modules: "[LEVEL][file:line]<TAG>"
 * (level name "ERR ", "WARN" or "INFO", the file's base name) and the
 * message, cut to ACM_TRACE_LINE_MAX characters, handed to the module's
 * trace output as ("%s", line) while the module's switch of that level is
 * on. Shared by the matrix and the frequency splitter.
 */
#ifndef ACM_TRACE_H
#define ACM_TRACE_H

#include <stdarg.h>

#include "acm_common.h"

NUVI_EXTERN_C_BEGIN

/* Nothing for a null output, a level above 2, a level switched off or a
 * null format. switches holds ACM_TRACE_LEVELS words. */
void AcmTraceVEmit(AcmTraceFn trace, const u32 *switches, const char *tag, u32 level, const char *file, u32 line,
                   const char *format, va_list args);

NUVI_EXTERN_C_END

#endif /* ACM_TRACE_H */
