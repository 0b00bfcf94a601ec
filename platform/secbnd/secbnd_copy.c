/*
 * Bounded copies, fills, concatenations, formats and the reentrant
 * tokenizer. The scanner lives in secbnd_scan.c. Each function checks its
 * arguments first, clears a usable destination on any failure and only
 * then copies, so a failed call never leaves a partial result behind.
 */
#define _POSIX_C_SOURCE 200809L
#include "secbnd.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* The bounded functions are thin entries over shared cores: memory copies check through
   CheckMemCopy, string calls go through StrCopy or StrCat into PutText, and the formatters end in
   Format. Each of these paths tests the destination here first, because the later failure steps
   write to it. Nothing is kept between calls except the position strtok_s leaves in the caller's
   context. */
static int DestUsable(const void *dest, size_t destMax)
{
    return dest != NULL && destMax != 0 && destMax <= SECBND_MAX_LEN;
}

/* Compares integers because ordering pointers into different objects is undefined in C. Ranges
   that merely touch don't overlap: 10 bytes at 100 and a block at 110 give 10 < 10, false. */
static int Overlaps(const void *a, size_t aLen, const void *b, size_t bLen)
{
    uintptr_t pa = (uintptr_t)a;
    uintptr_t pb = (uintptr_t)b;
    return pa < pb ? pb - pa < aLen : pa - pb < bLen;
}

/* Writes all destMax bytes, so callers must have passed DestUsable before. */
static errno_t MemFail(void *dest, size_t destMax, errno_t err)
{
    memset(dest, 0, destMax);
    return err;
}

static errno_t StrFail(char *dest, errno_t err)
{
    dest[0] = '\0';
    return err;
}

static errno_t CheckMemCopy(void *dest, size_t destMax, const void *src, size_t count)
{
    if (!DestUsable(dest, destMax)) {
        return EINVAL;
    }
    if (src == NULL) {
        return MemFail(dest, destMax, EINVAL);
    }
    if (count > destMax) {
        return MemFail(dest, destMax, ERANGE);
    }
    return EOK;
}

errno_t memcpy_s(void *dest, size_t destMax, const void *src, size_t count)
{
    errno_t err = CheckMemCopy(dest, destMax, src, count);
    if (err != EOK) {
        return err;
    }
    if (count == 0) {
        return EOK;
    }
    /* Only the count bytes being copied are compared, so src may lie further along in the same
       buffer. */
    if (Overlaps(dest, count, src, count)) {
        return MemFail(dest, destMax, SECBND_EOVERLAP);
    }
    memcpy(dest, src, count);
    return EOK;
}

errno_t memmove_s(void *dest, size_t destMax, const void *src, size_t count)
{
    errno_t err = CheckMemCopy(dest, destMax, src, count);
    if (err != EOK) {
        return err;
    }
    if (count != 0) {
        memmove(dest, src, count);
    }
    return EOK;
}

errno_t memset_s(void *dest, size_t destMax, int c, size_t count)
{
    if (!DestUsable(dest, destMax)) {
        return EINVAL;
    }
    if (count > destMax) {
        return MemFail(dest, destMax, ERANGE);
    }
    memset(dest, c, count);
    return EOK;
}

/* Appends the first len characters of src at dest + at, then a terminator. */
static errno_t PutText(char *dest, size_t destMax, size_t at, const char *src, size_t len)
{
    /* The >= keeps room for the terminator: with destMax 8 and at 5, two characters fit and three
       are refused. The sum can't wrap, since neither part exceeds destMax. */
    if (at + len >= destMax) {
        return StrFail(dest, ERANGE);
    }
    /* The range starts at dest, not at dest + at, so appending a string to itself counts as
       overlap. */
    if (Overlaps(dest, at + len + 1, src, len + 1)) {
        return StrFail(dest, SECBND_EOVERLAP);
    }
    memcpy(dest + at, src, len);
    dest[at + len] = '\0';
    return EOK;
}

static errno_t StrCopy(char *dest, size_t destMax, const char *src, size_t count)
{
    if (!DestUsable(dest, destMax)) {
        return EINVAL;
    }
    if (src == NULL || count > SECBND_MAX_LEN) {
        return StrFail(dest, EINVAL);
    }
    /* Reads at most destMax characters of src, enough for PutText to refuse a longer one. A
       smaller count cuts instead: "abcdef" with count 3 and destMax 8 stores "abc". */
    size_t limit = count < destMax ? count : destMax;
    return PutText(dest, destMax, 0, src, strnlen(src, limit));
}

static errno_t StrCat(char *dest, size_t destMax, const char *src, size_t count)
{
    if (!DestUsable(dest, destMax)) {
        return EINVAL;
    }
    if (src == NULL || count > SECBND_MAX_LEN) {
        return StrFail(dest, EINVAL);
    }
    size_t at = strnlen(dest, destMax);
    /* No terminator within destMax, so there is no end to append at. */
    if (at == destMax) {
        return StrFail(dest, ERANGE);
    }
    size_t room = destMax - at;
    size_t limit = count < room ? count : room;
    return PutText(dest, destMax, at, src, strnlen(src, limit));
}

errno_t strcpy_s(char *dest, size_t destMax, const char *src)
{
    /* The largest accepted count passes StrCopy's check and leaves destMax as the effective limit. */
    return StrCopy(dest, destMax, src, SECBND_MAX_LEN);
}

errno_t strncpy_s(char *dest, size_t destMax, const char *src, size_t count)
{
    return StrCopy(dest, destMax, src, count);
}

errno_t strcat_s(char *dest, size_t destMax, const char *src)
{
    return StrCat(dest, destMax, src, SECBND_MAX_LEN);
}

errno_t strncat_s(char *dest, size_t destMax, const char *src, size_t count)
{
    return StrCat(dest, destMax, src, count);
}

/*
 * Formats at most limit characters. Longer output is kept cut when cut is
 * set and is a failure otherwise.
 */
static int Format(char *dest, size_t destMax, size_t limit, int cut, const char *fmt, va_list ap)
{
    if (!DestUsable(dest, destMax)) {
        return -1;
    }
    if (fmt == NULL) {
        dest[0] = '\0';
        return -1;
    }
    /* limit is below destMax in both kinds of call, so limit + 1 stays inside dest. The return
       value is the full length wanted, even when the output was cut, which is how the overflow
       shows below. */
    int n = vsnprintf(dest, limit + 1, fmt, ap);
    if (n < 0) {
        dest[0] = '\0';
        return -1;
    }
    if ((size_t)n <= limit) {
        return n;
    }
    if (cut) {
        return (int)limit;
    }
    dest[0] = '\0';
    return -1;
}

int vsnprintf_s(char *dest, size_t destMax, size_t count, const char *fmt, va_list ap)
{
    /* With destMax 8, count 4 turns "abcdef" into "abcd" and returns 4. A count of 8 allows 7
       characters and treats longer output as failure. */
    if (count < destMax) {
        return Format(dest, destMax, count, 1, fmt, ap);
    }
    /* For destMax 0 the subtraction wraps, but Format rejects that destination before using the
       limit. */
    return Format(dest, destMax, destMax - 1, 0, fmt, ap);
}

int vsprintf_s(char *dest, size_t destMax, const char *fmt, va_list ap)
{
    return Format(dest, destMax, destMax - 1, 0, fmt, ap);
}

int snprintf_s(char *dest, size_t destMax, size_t count, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(dest, destMax, count, fmt, ap);
    va_end(ap);
    return n;
}

int sprintf_s(char *dest, size_t destMax, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s(dest, destMax, fmt, ap);
    va_end(ap);
    return n;
}

char *strtok_s(char *str, const char *delim, char **context)
{
    if (delim == NULL || context == NULL) {
        return NULL;
    }
    char *p = str != NULL ? str : *context;
    if (p == NULL) {
        return NULL;
    }
    /* Skipping the whole run of delimiters means no empty tokens: "a,,b" split at "," gives "a",
       then "b". */
    p += strspn(p, delim);
    if (*p == '\0') {
        *context = p;
        return NULL;
    }
    char *end = p + strcspn(p, delim);
    /* The token is ended inside the caller's string, which must be writable. At the end of the
       text, end stays on the terminator, so the next call finds nothing and returns null instead
       of reading past it. */
    if (*end != '\0') {
        *end++ = '\0';
    }
    *context = end;
    return p;
}
