/* Common helpers: guarded string, time, file and UTF-8 functions. */
/* The XSI strerror_r. */
#define _POSIX_C_SOURCE 200809L

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/time.h>

#include "nuvi_common.h"
#include "os_file.h"
#include "os_mem.h"
#include "secbnd.h"

#define STRING_TAG "string_config.c"
#define FILE_TAG "file_config.c"
#define NUM_TEXT_LEN 11u
#define ULTOSTR_MAX 12u
#define LOG_TEXT_LEN 512u

/* ---- strings ---- */

u32 PLOV_StrLen(const char *s)
{
    return s == NULL ? 0 : (u32)strlen(s);
}

int PLOV_StrCmp(const char *a, const char *b)
{
    return strcmp(a, b);
}

int PLOV_StrNCmp(const char *a, const char *b, u32 n)
{
    return strncmp(a, b, n);
}

int PLOV_StriCmp(const char *a, const char *b)
{
    return strcasecmp(a, b);
}

int PLOV_StriNCmp(const char *a, const char *b, u32 n)
{
    return strncasecmp(a, b, n);
}

char *PLOV_StrStr(const char *haystack, const char *needle)
{
    return strstr(haystack, needle);
}

int PLOV_MemCmp(const void *a, const void *b, u32 n)
{
    return memcmp(a, b, n);
}

long PLOV_Strtol(const char *s, char **end, int base)
{
    return strtol(s, end, base);
}

unsigned long PLOV_Strtoul(const char *s, char **end, int base)
{
    return strtoul(s, end, base);
}

int PLOV_StrToInt(const char *s)
{
    return atoi(s);
}

char *PLOV_StrTok_S(char *s, const char *delim, char **context)
{
    return strtok_s(s, delim, context);
}

char *PLOV_StrChr(const char *s, int c)
{
    return strchr(s, (unsigned char)c);
}

char *PLOV_StrrChr(const char *s, int c)
{
    return strrchr(s, (unsigned char)c);
}

int PLOV_CharToLower(int c)
{
    return tolower((unsigned char)c);
}

int PLOV_CharToUpper(int c)
{
    return toupper((unsigned char)c);
}

char *PLOV_StrToUper(char *s)
{
    for (char *p = s; p != NULL && *p != '\0'; ++p) {
        *p = (char)toupper((unsigned char)*p);
    }
    return s;
}

char *PLOV_StrToLower(char *s)
{
    for (char *p = s; p != NULL && *p != '\0'; ++p) {
        *p = (char)tolower((unsigned char)*p);
    }
    return s;
}

void *PLOV_MemTypeMallocS(u32 size, u8 fill, u32 type, u32 line, const char *file)
{
    (void)line;
    (void)file;
    void *p = OSMemTypeMallocMon(size, type, 0, __LINE__, STRING_TAG);
    if (p != NULL) {
        (void)memset_s(p, size, fill, size);
    }
    return p;
}

void FQZ_StrMemFree(void *p)
{
    if (p != NULL) {
        (void)OSMemTypeFreeMon(p, 0, 0, __LINE__, STRING_TAG);
    }
}

char *PLOV_StrConcat(const char *first, ...)
{
    va_list ap;
    size_t total = strlen(first);
    va_start(ap, first);
    for (const char *s = va_arg(ap, const char *); s != NULL && s[0] != '\0'; s = va_arg(ap, const char *)) {
        total += strlen(s);
    }
    va_end(ap);
    if (total >= UINT32_MAX) {
        return NULL;
    }
    u32 size = (u32)total + 1u;
    char *out = (char *)PLOV_MemTypeMallocS(size, 0, 0, __LINE__, __FILE__);
    if (out == NULL) {
        return NULL;
    }
    int failed = strcat_s(out, size, first) != 0;
    va_start(ap, first);
    for (const char *s = va_arg(ap, const char *); !failed && s != NULL && s[0] != '\0';
         s = va_arg(ap, const char *)) {
        failed = strcat_s(out, size, s) != 0;
    }
    va_end(ap);
    if (failed) {
        FQZ_StrMemFree(out);
        return NULL;
    }
    return out;
}

char *PLOV_StrDupEx(const char *s, u32 line, const char *file)
{
    if (s == NULL) {
        return NULL;
    }
    size_t len = strlen(s);
    if (len >= UINT32_MAX) {
        return NULL;
    }
    char *copy = (char *)PLOV_MemTypeMallocS((u32)len + 1u, 0, 0, line, file);
    if (copy != NULL && strcpy_s(copy, len + 1u, s) != 0) {
        FQZ_StrMemFree(copy);
        return NULL;
    }
    return copy;
}

u32 PLOV_StrToInt32(const char *s, i32 *out)
{
    char *end = NULL;
    long value = strtol(s, &end, 0);
    if (errno != ERANGE && end != s) {
        *out = (i32)(u32)(unsigned long)value;
        return 0;
    }
    errno = 0;
    return 1;
}

/* Formats into a scratch text first, so that a result that does not fit is refused, not cut. */
static char *FitNumber(char *buf, const char *text, int n)
{
    if (buf == NULL || n < 0 || (u32)n >= NUM_TEXT_LEN) {
        return NULL;
    }
    return strcpy_s(buf, NUM_TEXT_LEN, text) == 0 ? buf : NULL;
}

char *PLOV_IntToStr(i32 value, char *buf)
{
    char text[64];
    return FitNumber(buf, text, snprintf(text, sizeof(text), "%d", (int)value));
}

char *PLOV_FloatToStr(float value, char *buf)
{
    char text[64];
    return FitNumber(buf, text, snprintf(text, sizeof(text), "%f", (double)value));
}

float PLOV_StrToFloat(const char *s)
{
    return (float)atof(s);
}

int PLOV_Ultostr(char *buf, u32 size, unsigned long value, u32 base)
{
    if (buf == NULL || size == 0) {
        return -1;
    }
    u32 room = size < ULTOSTR_MAX ? size : ULTOSTR_MAX;
    const char *format = base == 8u ? "%o" : (base == 16u ? "%x" : "%u");
    char text[16];
    int n = snprintf(text, sizeof(text), format, (unsigned)(value & 0xffffffffu));
    if (n < 0 || (u32)n >= room) {
        return -1;
    }
    (void)memcpy_s(buf, room, text, (size_t)n + 1u);
    return n;
}

int PLOV_GetLastErr(void)
{
    return errno;
}

void PLOV_SetLastErr(int err)
{
    errno = err;
}

int PLOV_GetLastSocketErr(void)
{
    return errno;
}

int PLOV_StrError_S(char *buf, u32 size, int err)
{
    if (buf == NULL || size == 0) {
        return EINVAL;
    }
    return strerror_r(err, buf, size);
}

/* ---- time ---- */

u64 PLOV_GetSystemTime(void)
{
    struct timeval tv;
    if (gettimeofday(&tv, NULL) != 0 || tv.tv_sec < 0 || tv.tv_usec < 0) {
        return 0;
    }
    return (u64)((u32)tv.tv_sec) * 1000u + (u64)tv.tv_usec / 1000u;
}

u32 PLOV_GetSysRunTime(void)
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000u + (u64)ts.tv_nsec / 1000000u);
}

i64 PLOV_GetSysTimeSec(void)
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_REALTIME, &ts);
    return (i64)ts.tv_sec;
}

i64 PLOV_GetSysRunTimeSec(void)
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return (i64)ts.tv_sec;
}

int PLOV_GmTime_S(struct tm *tm, const time_t *t)
{
    if (tm == NULL || t == NULL) {
        return -1;
    }
    return gmtime_r(t, tm) != NULL ? 0 : -1;
}

/* ---- files ---- */

FILE *PLOV_Fopen(const char *path, const char *mode)
{
    return OsFopen(path, mode);
}

int PLOV_Fclose(FILE *f)
{
    return f == NULL ? -1 : fclose(f);
}

int PLOV_Fflush(FILE *f)
{
    return f == NULL ? -1 : fflush(f);
}

int PLOV_Feof(FILE *f)
{
    return f == NULL ? -1 : feof(f);
}

int PLOV_Fseek(FILE *f, i32 offset, int whence)
{
    return f == NULL ? -1 : fseek(f, offset, whence);
}

i32 PLOV_Ftell(FILE *f)
{
    return f == NULL ? -1 : (i32)ftell(f);
}

u32 PLOV_Fread(void *buf, u32 size, u32 count, FILE *f)
{
    return (buf == NULL || f == NULL) ? 0 : (u32)fread(buf, size, count, f);
}

u32 PLOV_Fwrite(const void *data, u32 size, u32 count, FILE *f)
{
    return (data == NULL || f == NULL) ? 0 : (u32)fwrite(data, size, count, f);
}

char *PLOV_Fgets(char *buf, int size, FILE *f)
{
    return (buf == NULL || f == NULL) ? NULL : fgets(buf, size, f);
}

int PLOV_Fputs(const char *s, FILE *f)
{
    return (s == NULL || f == NULL) ? -1 : fputs(s, f);
}

int PLOV_Printf(const char *format, ...)
{
    if (format == NULL) {
        return -1;
    }
    va_list ap;
    va_start(ap, format);
    int n = vprintf(format, ap);
    va_end(ap);
    return n;
}

int PLOV_Remove(const char *path)
{
    return (path == NULL || path[0] == '\0') ? -1 : remove(path);
}

DIR *PLOV_OpenDir(const char *path)
{
    return OsOpenDir(path);
}

struct dirent *PLOV_ReadDir(DIR *dir)
{
    return OsReadDir(dir);
}

int PLOV_ReadDir_S(DIR *dir, struct dirent **entry)
{
    if (dir == NULL || entry == NULL) {
        return -1;
    }
    *entry = OsReadDir(dir);
    return *entry != NULL ? 0 : -1;
}

int PLOV_CloseDir(DIR *dir)
{
    return dir == NULL ? -1 : closedir(dir);
}

int PLOV_Fcntl(int fd, int cmd, i32 arg)
{
    return fcntl(fd, cmd, (int)arg);
}

/* ---- UTF-8 ---- */

/* Bytes of the character that starts with lead. */
static int Utf8Length(unsigned char lead)
{
    if (lead > 0xFBu) {
        return 6;
    }
    if (lead >= 0xF8u) {
        return 5;
    }
    if (lead >= 0xF0u) {
        return 4;
    }
    if (lead >= 0xE0u) {
        return 3;
    }
    if (lead >= 0xC0u) {
        return 2;
    }
    return 1;
}

int FQZ_Utf8Check(char *buf, int len)
{
    if (buf == NULL || len == 0) {
        return 1;
    }
    if (len < 0) {
        buf[0] = '\0';
        return 1;
    }
    int pos = 0;
    for (;;) {
        if (buf[pos] == '\0') {
            return 0;
        }
        int n = Utf8Length((unsigned char)buf[pos]);
        /* a character cut short by the text's end ends where the text does */
        for (int i = 1; i < n; ++i) {
            if (buf[pos + i] == '\0') {
                n = i;
                break;
            }
        }
        /* the character and the terminator must fit */
        if (pos + n >= len) {
            buf[pos] = '\0';
            return 1;
        }
        pos += n;
    }
}

int utf8_to_unicode(const char *s, u32 *out)
{
    static const unsigned char payloadMask[7] = { 0, 0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01 };
    if (s == NULL || out == NULL) {
        return 0;
    }
    unsigned char lead = (unsigned char)s[0];
    int n = Utf8Length(lead);
    u32 cp = lead & payloadMask[n];
    int used = 1;
    for (; used < n && s[used] != '\0'; ++used) {
        cp = (cp << 6) | ((unsigned char)s[used] & 0x3Fu);
    }
    *out = cp;
    return used;
}

u32 get_unicode_strlen(const char *s)
{
    if (s == NULL) {
        return 0;
    }
    u32 count = 0;
    size_t i = 0;
    while (s[i] != '\0') {
        unsigned char c = (unsigned char)s[i];
        int n = (c >= 0xF8u) ? 1 : Utf8Length(c);
        count += (n >= 3) ? 2u : 1u;
        for (int k = 0; k < n && s[i] != '\0'; ++k) {
            ++i;
        }
    }
    return count;
}

u32 *utf8Str_to_unicodeStr(const char *s)
{
    if (s == NULL || s[0] == '\0') {
        return NULL;
    }
    u64 units = ((u64)get_unicode_strlen(s) + 1u) * 4u;
    if (units * sizeof(u32) > UINT32_MAX) {
        return NULL;
    }
    u32 bytes = (u32)(units * sizeof(u32));
    u32 *out = (u32 *)OSMemTypeMallocMon(bytes, 0, 0, __LINE__, FILE_TAG);
    if (out == NULL) {
        return NULL;
    }
    (void)memset_s(out, bytes, 0, bytes);
    size_t pos = 0;
    u32 k = 0;
    while (s[pos] != '\0' && k + 2u <= units) {
        u32 cp = 0;
        pos += (size_t)utf8_to_unicode(s + pos, &cp);
        out[k++] = cp;
        out[k++] = 0;
    }
    return out;
}

/* Converts in bytes with iconv; the output buffer is cleared first. 0 on success. */
static int Convert(const char *to, const char *from, const void *in, size_t inLen, void *out, size_t outLen)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) {
        return -1;
    }
    char *inp = (char *)(uintptr_t)in;
    char *outp = (char *)out;
    size_t inLeft = inLen;
    size_t outLeft = outLen;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    (void)iconv_close(cd);
    return r == (size_t)-1 ? -1 : 0;
}

static void *ClearedAlloc(u64 size)
{
    if (size == 0 || size > UINT32_MAX) {
        return NULL;
    }
    return PLOV_MemTypeMallocS((u32)size, 0, 0, __LINE__, __FILE__);
}

void *FQZ_Utf8ToUnicodeW(const char *s)
{
    if (s == NULL) {
        return NULL;
    }
    u64 n = (u64)strlen(s) + 1u;
    char *in = (char *)ClearedAlloc(n);
    char *conv = (char *)ClearedAlloc(8u * n);
    char *out = (char *)ClearedAlloc(8u * n);
    void *result = NULL;
    if (in != NULL && conv != NULL && out != NULL && memcpy_s(in, (size_t)n, s, (size_t)n) == 0 &&
        Convert("UTF-16LE", "utf-8", in, (size_t)n, conv, (size_t)(8u * n)) == 0) {
        (void)memcpy_s(out, (size_t)(8u * n), conv, (size_t)(2u * n));
        result = out;
        out = NULL;
    }
    FQZ_StrMemFree(in);
    FQZ_StrMemFree(conv);
    FQZ_StrMemFree(out);
    return result;
}

char *FQZ_Utf8ToUnicodeA(const char *s)
{
    if (s == NULL) {
        return NULL;
    }
    u64 n = (u64)strlen(s) + 1u;
    const u8 *wide = (const u8 *)FQZ_Utf8ToUnicodeW(s);
    if (wide == NULL) {
        return NULL;
    }
    /* the converted buffer holds 8n bytes: 2n of them meaningful, the rest zero */
    u64 limit = 8u * n;
    char *out = (char *)ClearedAlloc(limit + 1u);
    if (out != NULL) {
        u64 k = 0;
        for (u64 i = 0; i + 4u <= limit; i += 4u) {
            u32 unit = (u32)wide[i] | ((u32)wide[i + 1] << 8) | ((u32)wide[i + 2] << 16) | ((u32)wide[i + 3] << 24);
            for (u32 b = 0; b < 4u; ++b) {
                if (wide[i + b] != 0) {
                    out[k++] = (char)wide[i + b];
                }
            }
            if (unit == 0) {
                break;
            }
        }
        out[k] = '\0';
    }
    FQZ_StrMemFree((void *)(uintptr_t)wide);
    return out;
}

char *FQZ_UnicodeToUtf8(const u32 *w)
{
    if (w == NULL) {
        return NULL;
    }
    u64 units = 0;
    while (w[units] != 0) {
        ++units;
    }
    u64 n = (units + 1u) * 4u;
    u64 outLen = 24u * (units + 1u);
    u8 *in = (u8 *)ClearedAlloc(n);
    u8 *conv = (u8 *)ClearedAlloc(outLen);
    char *out = (char *)ClearedAlloc(outLen);
    char *result = NULL;
    if (in != NULL && conv != NULL && out != NULL && memcpy_s(in, (size_t)n, w, (size_t)n) == 0 &&
        Convert("utf-8", "unicode", in, (size_t)n, conv, (size_t)outLen) == 0) {
        u64 k = 0;
        for (u64 i = 0; i < outLen; ++i) {
            if (conv[i] != 0) {
                out[k++] = (char)conv[i];
            }
        }
        result = out;
        out = NULL;
    }
    FQZ_StrMemFree(in);
    FQZ_StrMemFree(conv);
    FQZ_StrMemFree(out);
    return result;
}

char *FQZ_UnicodeToLocale(const u32 *w)
{
    (void)w;
    return NULL;
}

void *FQZ_LocaleToUnicodeW(const char *s)
{
    (void)s;
    return NULL;
}

char *FQZ_LocaleToUtf8(const char *s)
{
    (void)s;
    return NULL;
}

char *FQZ_Utf8ToLocale(const char *s)
{
    (void)s;
    return NULL;
}

/* ---- log sink ---- */

static NuviCommonLogFunc g_logFunc;

void NUVI_CommonRegisterLog(NuviCommonLogFunc fn)
{
    __atomic_store_n(&g_logFunc, fn, __ATOMIC_RELEASE);
}

void CommonBlankPrint(const char *format, ...)
{
    NuviCommonLogFunc fn = __atomic_load_n(&g_logFunc, __ATOMIC_ACQUIRE);
    if (fn == NULL || format == NULL) {
        return;
    }
    char text[LOG_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf_s(text, sizeof(text), sizeof(text) - 1u, format, ap);
    va_end(ap);
    fn(n < 0 ? "common register log func vsnprintf_s failed" : text);
}
