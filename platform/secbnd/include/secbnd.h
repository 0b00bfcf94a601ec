/*
 * Bounds-checked memory and string functions. Every copy, fill and format
 * is bounded by destMax, the size in bytes of the destination.
 *
 * Results of the copy and fill functions (errno_t):
 *   0                success;
 *   EINVAL           null pointer, destMax 0 or destMax > SECBND_MAX_LEN,
 *                    a count > SECBND_MAX_LEN for the string functions;
 *   ERANGE           the source does not fit (count > destMax, a string
 *                    with its terminator longer than the room left, or a
 *                    destination of strcat_s/strncat_s not terminated);
 *   SECBND_EOVERLAP  source and destination overlap (memcpy_s and the
 *                    strcpy/strcat family; memmove_s allows overlap).
 * On failure, when dest is usable (non-null, 0 < destMax <= SECBND_MAX_LEN),
 * the memory functions zero destMax bytes and the string functions set
 * dest[0] to 0.
 *
 * Formatters (sprintf_s, snprintf_s, vsprintf_s, vsnprintf_s) return the
 * number of characters written, without the terminator:
 *   - with a count smaller than destMax (snprintf_s, vsnprintf_s), output
 *     longer than count is cut to its first count characters plus the
 *     terminator and count is returned: truncation is not a failure;
 *   - otherwise output that does not fit destMax - 1 characters is a
 *     failure: -1, dest set to "";
 *   - bad arguments or a format error also give -1, dest set to "" when
 *     dest is usable.
 *
 * sscanf_s/vsscanf_s scan like sscanf, except that every %s, %c and %[
 * pointer is followed by a size_t: the size of its buffer in characters,
 * the terminator included for %s and %[. A field that does not fit is a
 * matching failure: its buffer gets "" and the scan stops. Suppressed
 * fields (%*s) take no arguments. The result is the number of fields
 * assigned, or EOF when the input ends before the first assignment or
 * buf/fmt is null.
 *
 * strtok_s is the reentrant tokenizer of strtok_r; null delim or context
 * gives null.
 */
#ifndef SECBND_H
#define SECBND_H

#include <errno.h>
#include <stdarg.h>
#include <stddef.h>

#include "nuvi_base.h"

#ifndef _ERRNO_T_DEFINED
#define _ERRNO_T_DEFINED
typedef int errno_t;
#endif

#ifndef EOK
#define EOK 0
#endif

/* Largest destMax or count accepted. */
#define SECBND_MAX_LEN 0x7fffffffUL

/* Overlapping source and destination; above every errno value of the system. */
#define SECBND_EOVERLAP 256

NUVI_EXTERN_C_BEGIN

NUVI_API errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count);
NUVI_API errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count);
NUVI_API errno_t memset_s(void *dest, size_t destMax, int c, size_t count);

NUVI_API errno_t strcpy_s(char *dest, size_t destMax, const char *src);
NUVI_API errno_t strncpy_s(char *dest, size_t destMax, const char *src, size_t count);
NUVI_API errno_t strcat_s(char *dest, size_t destMax, const char *src);
NUVI_API errno_t strncat_s(char *dest, size_t destMax, const char *src, size_t count);

NUVI_API int sprintf_s(char *dest, size_t destMax, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
NUVI_API int snprintf_s(char *dest, size_t destMax, size_t count, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
NUVI_API int vsprintf_s(char *dest, size_t destMax, const char *fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
NUVI_API int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *fmt, va_list ap)
    __attribute__((format(printf, 4, 0)));

NUVI_API int sscanf_s(const char *buf, const char *fmt, ...);
NUVI_API int vsscanf_s(const char *buf, const char *fmt, va_list ap);

NUVI_API char *strtok_s(char *str, const char *delim, char **context);

NUVI_EXTERN_C_END

#endif /* SECBND_H */
