/*
 * Common helpers under the utility libraries: guarded string functions,
 * errno access, wall-clock and monotonic time, file and directory functions
 * on the system library's streams, UTF-8 conversions, and a log sink.
 * Memory these functions hand out comes from the monitored allocator and is
 * freed with FQZ_StrMemFree.
 */
#ifndef NUVI_COMMON_H
#define NUVI_COMMON_H

#include <dirent.h>
#include <stdio.h>
#include <time.h>
#include <wchar.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* ---- strings ---- */

NUVI_API u32 PLOV_StrLen(const char *s);
NUVI_API int PLOV_StrCmp(const char *a, const char *b);
NUVI_API int PLOV_StrNCmp(const char *a, const char *b, u32 n);
NUVI_API int PLOV_StriCmp(const char *a, const char *b);
NUVI_API int PLOV_StriNCmp(const char *a, const char *b, u32 n);
NUVI_API char *PLOV_StrStr(const char *haystack, const char *needle);
NUVI_API int PLOV_MemCmp(const void *a, const void *b, u32 n);
NUVI_API long PLOV_Strtol(const char *s, char **end, int base);
NUVI_API unsigned long PLOV_Strtoul(const char *s, char **end, int base);
NUVI_API int PLOV_StrToInt(const char *s);
NUVI_API char *PLOV_StrTok_S(char *s, const char *delim, char **context);
NUVI_API char *PLOV_StrChr(const char *s, int c);
NUVI_API char *PLOV_StrrChr(const char *s, int c);
NUVI_API int PLOV_CharToLower(int c);
NUVI_API int PLOV_CharToUpper(int c);
/* Convert in place and return s. */
NUVI_API char *PLOV_StrToUper(char *s);
NUVI_API char *PLOV_StrToLower(char *s);
/* New text of first and the texts after it, up to the first null or empty one. */
NUVI_API char *PLOV_StrConcat(const char *first, ...);
NUVI_API void *PLOV_MemTypeMallocS(u32 size, u8 fill, u32 type, u32 line, const char *file);
NUVI_API char *PLOV_StrDupEx(const char *s, u32 line, const char *file);
/* strtol in base 0; 0 with the low 32 bits stored, else 1 with errno cleared. */
NUVI_API u32 PLOV_StrToInt32(const char *s, i32 *out);
/* "%d" / "%f" into an 11-byte buffer; buf, or null when it does not fit. */
NUVI_API char *PLOV_IntToStr(i32 value, char *buf);
NUVI_API char *PLOV_FloatToStr(float value, char *buf);
NUVI_API float PLOV_StrToFloat(const char *s);
/* Octal (8), hexadecimal (16) or decimal into at most min(size, 12) bytes; characters or -1. */
NUVI_API int PLOV_Ultostr(char *buf, u32 size, unsigned long value, u32 base);
NUVI_API int PLOV_GetLastErr(void);
NUVI_API void PLOV_SetLastErr(int err);
NUVI_API int PLOV_GetLastSocketErr(void);
NUVI_API int PLOV_StrError_S(char *buf, u32 size, int err);

/* ---- time ---- */

NUVI_API u64 PLOV_GetSystemTime(void);
NUVI_API u32 PLOV_GetSysRunTime(void);
NUVI_API i64 PLOV_GetSysTimeSec(void);
NUVI_API i64 PLOV_GetSysRunTimeSec(void);
NUVI_API int PLOV_GmTime_S(struct tm *tm, const time_t *t);

/* ---- files ---- */

NUVI_API FILE *PLOV_Fopen(const char *path, const char *mode);
NUVI_API int PLOV_Fclose(FILE *f);
NUVI_API int PLOV_Fflush(FILE *f);
NUVI_API int PLOV_Feof(FILE *f);
NUVI_API int PLOV_Fseek(FILE *f, i32 offset, int whence);
NUVI_API i32 PLOV_Ftell(FILE *f);
NUVI_API u32 PLOV_Fread(void *buf, u32 size, u32 count, FILE *f);
NUVI_API u32 PLOV_Fwrite(const void *data, u32 size, u32 count, FILE *f);
NUVI_API char *PLOV_Fgets(char *buf, int size, FILE *f);
NUVI_API int PLOV_Fputs(const char *s, FILE *f);
NUVI_API int PLOV_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
NUVI_API int PLOV_Remove(const char *path);
NUVI_API DIR *PLOV_OpenDir(const char *path);
NUVI_API struct dirent *PLOV_ReadDir(DIR *dir);
/* 0 with the next entry stored, -1 at the end (entry null) or for a null argument. */
NUVI_API int PLOV_ReadDir_S(DIR *dir, struct dirent **entry);
NUVI_API int PLOV_CloseDir(DIR *dir);
NUVI_API int PLOV_Fcntl(int fd, int cmd, i32 arg);

/* ---- UTF-8 ---- */

/* Cuts a UTF-8 text to fit len bytes without splitting a character: 0 when it fits, 1 when cut. */
NUVI_API int FQZ_Utf8Check(char *buf, int len);
/* Decodes one character: its length in bytes, 0 for null arguments. */
NUVI_API int utf8_to_unicode(const char *s, u32 *out);
NUVI_API u32 get_unicode_strlen(const char *s);
/* New text of 32-bit code points, each followed by a zero unit. */
NUVI_API u32 *utf8Str_to_unicodeStr(const char *s);
/* New buffer holding the UTF-16LE units of s and its terminator. */
NUVI_API void *FQZ_Utf8ToUnicodeW(const char *s);
NUVI_API char *FQZ_Utf8ToUnicodeA(const char *s);
/* New UTF-8 text of a text of 32-bit units. */
NUVI_API char *FQZ_UnicodeToUtf8(const u32 *w);
/* Locale conversions are not offered here: null always. */
NUVI_API char *FQZ_UnicodeToLocale(const u32 *w);
NUVI_API void *FQZ_LocaleToUnicodeW(const char *s);
NUVI_API char *FQZ_LocaleToUtf8(const char *s);
NUVI_API char *FQZ_Utf8ToLocale(const char *s);
NUVI_API void FQZ_StrMemFree(void *p);

/* ---- log sink ---- */

typedef void (*NuviCommonLogFunc)(const char *text);
NUVI_API void NUVI_CommonRegisterLog(NuviCommonLogFunc fn);
NUVI_API void CommonBlankPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

NUVI_EXTERN_C_END

#endif /* NUVI_COMMON_H */
