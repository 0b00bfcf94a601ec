/*
 * Clocks, calendar conversions and the system time of the OS layer.
 * OsGetSysRunTime wraps after 2^32 ms: compare its values by unsigned subtraction.
 */
#ifndef OS_TIME_H
#define OS_TIME_H

#include <sys/time.h>
#include <time.h>

#include "nuvi_base.h"

/* Declares a C interface for reading, converting, formatting and setting time, in which each
   public function has a twin ending in Adapt with the same signature. Two calendar conventions
   meet here: OsSysTime is the same C type as struct tm but carries the full year and months from
   1, so the compiler can't catch a mix-up, whereas OsTimeEx keeps the struct tm offsets.
   Wall-clock readings jump when the system time is set; the run-time pair reads a monotonic clock
   and suits measuring intervals. */
NUVI_EXTERN_C_BEGIN

/* Calendar record with the month counted 1..12 and the full year; -1 means "not given". */
typedef struct tm OsSysTime;

/* Broken-down UTC time with milliseconds. */
typedef struct {
    i32 millisecond; /* 0..999 */
    i32 second;
    i32 minute;
    i32 hour;
    i32 day;         /* day of month */
    i32 month;       /* 0..11 */
    i32 year;        /* years since 1900 */
} OsTimeEx;
NUVI_STATIC_ASSERT(sizeof(OsTimeEx) == 28, "OsTimeEx is seven 32-bit words");

NUVI_API struct tm *OsLocalTime(const time_t *t);
NUVI_API struct tm *OsGmTime(const time_t *t);
NUVI_API struct tm *OsLocalTimeS(struct tm *tmOut, const time_t *t);
NUVI_API struct tm *OsGmTimeS(struct tm *tmOut, const time_t *t);
/* Null gives 0, which is also the value of the epoch; a failed conversion gives -1. */
NUVI_API time_t OsMkTime(struct tm *tm);
NUVI_API char *OsAscTime(const struct tm *tm);
NUVI_API char *OsCTime(const time_t *t);
/* buf must hold at least 26 bytes. */
NUVI_API int OsAscTimeS(const struct tm *tm, char *buf);
NUVI_API int OsCTimeS(const time_t *t, char *buf);
/* Gives the length without the NUL, 0 for a null buf or tm or a text that doesn't fit, and -1 for
   a null or empty format. */
NUVI_API int OsStrFtime(char *buf, size_t size, const char *format, const struct tm *tm);
NUVI_API int OsGetTimeOfDay(struct timeval *tv, struct timezone *tz);
/* Fills tmOut with the current time in UTC, not local time. */
NUVI_API struct tm *OsGetTime(struct tm *tmOut);
NUVI_API u64 OsGetSystemTime(void);
NUVI_API u64 OsGetSysTimeSec(void);
NUVI_API u32 OsGetSysRunTime(void);
NUVI_API u64 OsGetSysRunTimeSec(void);
NUVI_API void OsGetTimeEx(OsTimeEx *rec);
/* Minutes west of UTC, so zones east of it are negative: UTC+8 gives -480. */
NUVI_API int OsGetTimezone(void);
NUVI_API int OsSetTimezone(int minutesWest);
NUVI_API int OsMaxDate(int year, int month);
NUVI_API int OsIsValidSysTime(const OsSysTime *rec);
/* Takes the calendar as local time. A record from OsGetTime can't be passed as it stands: its
   year, 124 for 2024, is below 1970 and is refused. */
NUVI_API int OsSetSysTime(const OsSysTime *rec);

NUVI_API struct tm *OsLocalTimeAdapt(const time_t *t);
NUVI_API struct tm *OsGmTimeAdapt(const time_t *t);
NUVI_API struct tm *OsLocalTimeSAdapt(struct tm *tmOut, const time_t *t);
NUVI_API struct tm *OsGmTimeSAdapt(struct tm *tmOut, const time_t *t);
NUVI_API time_t OsMkTimeAdapt(struct tm *tm);
NUVI_API char *OsAscTimeAdapt(const struct tm *tm);
NUVI_API char *OsCTimeAdapt(const time_t *t);
NUVI_API int OsAscTimeSAdapt(const struct tm *tm, char *buf);
NUVI_API int OsCTimeSAdapt(const time_t *t, char *buf);
NUVI_API int OsStrFtimeAdapt(char *buf, size_t size, const char *format, const struct tm *tm);
NUVI_API int OsGetTimeOfDayAdapt(struct timeval *tv, struct timezone *tz);
NUVI_API struct tm *OsGetTimeAdapt(struct tm *tmOut);
NUVI_API u64 OsGetSystemTimeAdapt(void);
NUVI_API u64 OsGetSysTimeSecAdapt(void);
NUVI_API u32 OsGetSysRunTimeAdapt(void);
NUVI_API u64 OsGetSysRunTimeSecAdapt(void);
NUVI_API void OsGetTimeExAdapt(OsTimeEx *rec);
NUVI_API int OsGetTimezoneAdapt(void);
NUVI_API int OsSetTimezoneAdapt(int minutesWest);
NUVI_API int OsMaxDateAdapt(int year, int month);
NUVI_API int OsIsValidSysTimeAdapt(const OsSysTime *rec);
NUVI_API int OsSetSysTimeAdapt(const OsSysTime *rec);

NUVI_EXTERN_C_END

#endif /* OS_TIME_H */
