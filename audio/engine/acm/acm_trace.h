/*
 * The trace line every codec-manager module writes: "[LEVEL][file:line]<TAG>"
 * and the message, at most ACM_TRACE_LINE_MAX characters, handed to the
 * module's trace output as ("%s", line). Shared by the files of this folder.
 */
#ifndef ACM_TRACE_H
#define ACM_TRACE_H

#include <stdarg.h>

#include "acm_common.h"

/* Writes one line through trace when it is set and the level is below
 * ACM_TRACE_LEVELS; nothing when formatting fails. */
void AcmTraceLine(AcmTraceFn trace, u32 level, const char *tag, const char *file, u32 line, const char *format,
                  va_list args);

#endif /* ACM_TRACE_H */
