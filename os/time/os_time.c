/*
 * Clocks and calendar helpers: public names forward to the Adapt twins,
 * which call the C library and the kernel.
 */
#define _GNU_SOURCE
#include "os_time.h"

#include <stdio.h>
#include <string.h>
#include <sys/time.h>

#include "os_time_internal.h"

/* Reads the clocks, converts and formats times, and sets the system time through the C library.
   The public functions pass arguments and results through unchanged; the argument checks are in
   the twins. Setting the time first runs the calendar check, which asks for the length of the
   month, and then lets mktime turn the local calendar into seconds. The module keeps no state of
   its own, but conversions without a caller's buffer return storage that the C library reuses
   between calls. */
struct tm *OsLocalTime(const time_t *t) { return OsLocalTimeAdapt(t); }
struct tm *OsGmTime(const time_t *t) { return OsGmTimeAdapt(t); }
struct tm *OsLocalTimeS(struct tm *tmOut, const time_t *t) { return OsLocalTimeSAdapt(tmOut, t); }
struct tm *OsGmTimeS(struct tm *tmOut, const time_t *t) { return OsGmTimeSAdapt(tmOut, t); }
time_t OsMkTime(struct tm *tm) { return OsMkTimeAdapt(tm); }
char *OsAscTime(const struct tm *tm) { return OsAscTimeAdapt(tm); }
char *OsCTime(const time_t *t) { return OsCTimeAdapt(t); }
int OsAscTimeS(const struct tm *tm, char *buf) { return OsAscTimeSAdapt(tm, buf); }
int OsCTimeS(const time_t *t, char *buf) { return OsCTimeSAdapt(t, buf); }
int OsStrFtime(char *buf, size_t size, const char *format, const struct tm *tm)
{
    return OsStrFtimeAdapt(buf, size, format, tm);
}
int OsGetTimeOfDay(struct timeval *tv, struct timezone *tz) { return OsGetTimeOfDayAdapt(tv, tz); }
struct tm *OsGetTime(struct tm *tmOut) { return OsGetTimeAdapt(tmOut); }
u64 OsGetSystemTime(void) { return OsGetSystemTimeAdapt(); }
u64 OsGetSysTimeSec(void) { return OsGetSysTimeSecAdapt(); }
u32 OsGetSysRunTime(void) { return OsGetSysRunTimeAdapt(); }
u64 OsGetSysRunTimeSec(void) { return OsGetSysRunTimeSecAdapt(); }
void OsGetTimeEx(OsTimeEx *rec) { OsGetTimeExAdapt(rec); }
int OsGetTimezone(void) { return OsGetTimezoneAdapt(); }
int OsSetTimezone(int minutesWest) { return OsSetTimezoneAdapt(minutesWest); }
int OsMaxDate(int year, int month) { return OsMaxDateAdapt(year, month); }
int OsIsValidSysTime(const OsSysTime *rec) { return OsIsValidSysTimeAdapt(rec); }
int OsSetSysTime(const OsSysTime *rec) { return OsSetSysTimeAdapt(rec); }

/* ---- Adapt twins: POSIX on Linux ---- */

struct tm *OsLocalTimeAdapt(const time_t *t) { return t == NULL ? NULL : localtime(t); }
struct tm *OsGmTimeAdapt(const time_t *t) { return t == NULL ? NULL : gmtime(t); }

/* Writes into the caller's record, so calls on different threads don't overwrite each other's
   result. */
struct tm *OsLocalTimeSAdapt(struct tm *tmOut, const time_t *t)
{
    return (tmOut == NULL || t == NULL) ? NULL : localtime_r(t, tmOut);
}

struct tm *OsGmTimeSAdapt(struct tm *tmOut, const time_t *t)
{
    return (tmOut == NULL || t == NULL) ? NULL : gmtime_r(t, tmOut);
}

time_t OsMkTimeAdapt(struct tm *tm) { return tm == NULL ? 0 : mktime(tm); }
char *OsAscTimeAdapt(const struct tm *tm) { return tm == NULL ? NULL : asctime(tm); }
char *OsCTimeAdapt(const time_t *t) { return t == NULL ? NULL : ctime(t); }

int OsAscTimeSAdapt(const struct tm *tm, char *buf)
{
    if (tm == NULL || buf == NULL) {
        return -1;
    }
    return asctime_r(tm, buf) == NULL ? -1 : 0;
}

int OsCTimeSAdapt(const time_t *t, char *buf)
{
    if (t == NULL || buf == NULL) {
        return -1;
    }
    return ctime_r(t, buf) == NULL ? -1 : 0;
}

int OsStrFtimeAdapt(char *buf, size_t size, const char *format, const struct tm *tm)
{
    if (buf == NULL || tm == NULL) {
        return 0;
    }
    /* strftime returns 0 for an empty result as well as for one that doesn't fit, so an empty
       format is refused beforehand with its own value. The null check above comes first: a null
       buf gives 0 even when format is null too. */
    if (format == NULL || format[0] == '\0') {
        return -1;
    }
    return (int)strftime(buf, size, format, tm);
}

int OsGetTimeOfDayAdapt(struct timeval *tv, struct timezone *tz)
{
    if (tv == NULL) {
        return 0;
    }
    return gettimeofday(tv, tz);
}

struct tm *OsGetTimeAdapt(struct tm *tmOut)
{
    if (tmOut == NULL) {
        return NULL;
    }
    time_t now = time(NULL);
    return gmtime_r(&now, tmOut);
}

u64 OsGetSystemTimeAdapt(void)
{
    struct timeval tv;
    if (gettimeofday(&tv, NULL) != 0 || tv.tv_sec < 0 || tv.tv_usec < 0) {
        return 0;
    }
    /* The product is formed in 64 bits, as present-day seconds times 1000 exceed 32. The division
       drops the rest of a millisecond: 1 s and 234567 µs give 1234. */
    return (u64)(u32)tv.tv_sec * 1000u + (u64)tv.tv_usec / 1000u;
}

u64 OsGetSysTimeSecAdapt(void) { return (u64)time(NULL); }

u32 OsGetSysRunTimeAdapt(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* The conversion is a separate inline function so that the wrap can be checked with made-up
       readings. */
    return OsRunTimeFromTimespec(&ts);
}

u64 OsGetSysRunTimeSecAdapt(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    /* Whole seconds in 64 bits, which go on counting where the millisecond value of
       OsGetSysRunTime wraps. */
    return (u64)ts.tv_sec;
}

void OsGetTimeExAdapt(OsTimeEx *rec)
{
    if (rec == NULL) {
        return;
    }
    struct timeval tv;
    if (gettimeofday(&tv, NULL) != 0) {
        return;
    }
    struct tm utc;
    time_t secs = tv.tv_sec;
    if (gmtime_r(&secs, &utc) == NULL) {
        return;
    }
    /* Every step that can fail lies above, so after a failure rec still holds what the caller put
       there. Milliseconds and calendar fields come from one reading and therefore belong to the
       same second. */
    rec->millisecond = (i32)(tv.tv_usec / 1000);
    rec->second = utc.tm_sec;
    rec->minute = utc.tm_min;
    rec->hour = utc.tm_hour;
    rec->day = utc.tm_mday;
    rec->month = utc.tm_mon;
    rec->year = utc.tm_year;
}

int OsGetTimezoneAdapt(void)
{
    /* localtime_r need not look at the TZ setting itself, so it is loaded here first. */
    tzset();
    time_t now = time(NULL);
    struct tm local;
    if (localtime_r(&now, &local) != NULL) {
        /* tm_gmtoff counts seconds east of UTC, daylight saving included; the negative divisor
           turns it into minutes west, so 3600 gives -60. */
        return (int)(local.tm_gmtoff / -60);
    }
    if (localtime_r(&now, &local) == NULL) {
        perror("localtime");
        return 0;
    }
    struct tm utc;
    if (gmtime_r(&now, &utc) == NULL) {
        perror("gmtime");
        return 0;
    }
    return (utc.tm_hour * 60 + utc.tm_min) - (local.tm_hour * 60 + local.tm_min);
}

int OsSetTimezoneAdapt(int minutesWest)
{
    struct timeval tv;
    struct timezone tz;
    if (gettimeofday(&tv, &tz) != 0) {
        return -1;
    }
    tz.tz_minuteswest = minutesWest;
    return settimeofday(&tv, &tz);
}

int OsMaxDateAdapt(int year, int month)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        /* An unknown year gets 29 days, since it might be a leap year. 2000 passes through the 400
           rule, while 1900 fails both tests and gets 28. */
        if (year == -1 || (year % 4 == 0 && year % 100 != 0) || year % 400 == 0) {
            return 29;
        }
        return 28;
    /* Also reached by an unknown month (-1) and by numbers outside 1..12; checking the month's
       range is left to the caller. */
    default:
        return 31;
    }
}

static int InRange(int value, int low, int high)
{
    return value == -1 || (value >= low && value <= high);
}

int OsIsValidSysTimeAdapt(const OsSysTime *rec)
{
    if (rec == NULL) {
        return 0;
    }
    /* Year and day have only a lower bound here, because the last valid day depends on month and
       year and is tested next. Second 60 is refused, so a leap second can't be given. */
    if (!(rec->tm_year == -1 || rec->tm_year >= 1970) || !(rec->tm_mday == -1 || rec->tm_mday >= 1) ||
        !InRange(rec->tm_mon, 1, 12) || !InRange(rec->tm_hour, 0, 23) || !InRange(rec->tm_min, 0, 59) ||
        !InRange(rec->tm_sec, 0, 59)) {
        return 0;
    }
    /* Relies on the month check above, as OsMaxDateAdapt answers 31 for a month such as 13. With
       the month unknown, days up to 31 pass. */
    if (rec->tm_mday != -1 && rec->tm_mday > OsMaxDateAdapt(rec->tm_year, rec->tm_mon)) {
        return 0;
    }
    return 1;
}

int OsSetSysTimeAdapt(const OsSysTime *rec)
{
    if (!OsIsValidSysTimeAdapt(rec)) {
        return -1;
    }
    /* Works on a copy because mktime wants struct tm offsets and normalises its argument: April
       2024 goes in as month 3, year 124. */
    struct tm local = *rec;
    local.tm_mon -= 1;
    local.tm_year -= 1900;
    time_t secs = mktime(&local);
    /* mktime reports failure as -1. The test also refuses the epoch itself and earlier times,
       among them an unknown year, which has become -1901. */
    if (secs <= 0) {
        return -1;
    }
    struct timeval tv = { .tv_sec = secs, .tv_usec = 0 };
    /* Setting the clock needs the privilege for it; a refusal by the kernel comes back as -1. */
    return settimeofday(&tv, NULL) == 0 ? 0 : -1;
}
