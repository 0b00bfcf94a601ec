/*
 * What the codec-manager modules share: the shape of the memory and trace
 * functions the engine registers with each of them, and their trace levels.
 */
#ifndef ACM_COMMON_H
#define ACM_COMMON_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef void *(*AcmMallocFn)(u32 size);
typedef void (*AcmFreeFn)(void *mem);
/* The same with the caller's source file and line (AudMallocEx, AudFreeEx). */
typedef void *(*AcmMallocExFn)(u32 size, const char *file, u32 line);
typedef void (*AcmFreeExFn)(void *mem, const char *file, u32 line);
/* A trace output: called as ("%s", line). */
typedef void (*AcmTraceFn)(const char *format, ...);

/* Trace levels and switches of every module: error, warning, information. */
#define ACM_TRACE_ERR 0u
#define ACM_TRACE_WARN 1u
#define ACM_TRACE_INFO 2u
#define ACM_TRACE_LEVELS 3u
/* Longest trace line handed to a trace output, without its NUL. */
#define ACM_TRACE_LINE_MAX 1023u

NUVI_EXTERN_C_END

#endif /* ACM_COMMON_H */
