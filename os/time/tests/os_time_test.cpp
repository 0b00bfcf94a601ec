// Clocks and calendar helpers.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/time.h>

#include "os_time.h"
#include "os_time_internal.h"

namespace {

// Checks the public time functions against fixed tables, direct C library readings and hand-made
// clock values. Tests that read a live clock allow for the time passing between two readings by
// bracketing or a tolerance, or compare only coarse fields. The calls that set the system time use
// records that are refused before the clock is touched, so running the tests leaves the host's
// time alone.
TEST(OsTime, MaxDate)
{
    // Covers the century rules (2000 is a leap year, 1900 is not), the unknown year and the months
    // 0 and 13, which fall into the 31-day default.
    struct {
        int year, month, days;
    } cases[] = {
        {2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {-1, 2, 29},
        {2024, 4, 30}, {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30},
        {2024, 12, 31}, {2024, 1, 31}, {2024, 0, 31}, {2024, 13, 31},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.days, OsMaxDate(c.year, c.month)) << c.year << "-" << c.month;
    }
}

// Stores the numbers as given, in the OsSysTime convention: no offset is taken from year or month.
OsSysTime Rec(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    OsSysTime t{};
    t.tm_year = year;
    t.tm_mon = month;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(OsTime, ValidSysTime)
{
    // Most rows sit on a limit, such as April 30 beside 31 or 1970 beside 1969. The last row shows
    // that a record of nothing but -1 is valid.
    struct {
        OsSysTime rec;
        int valid;
    } cases[] = {
        {Rec(2024, 4, 30), 1},  {Rec(2024, 4, 31), 0}, {Rec(1969, 1, 1), 0}, {Rec(1970, 1, 1), 1},
        {Rec(2024, 4, -1), 1},  {Rec(2023, 2, 29), 0}, {Rec(2024, 2, 29), 1}, {Rec(2024, 0, 1), 0},
        {Rec(2024, 13, 1), 0},  {Rec(2024, 1, 0), 0},  {Rec(2024, 1, 1, 24), 0},
        {Rec(2024, 1, 1, 23, 60), 0}, {Rec(2024, 1, 1, 23, 59, 60), 0}, {Rec(-1, -1, -1, -1, -1, -1), 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.valid, OsIsValidSysTime(&c.rec))
            << c.rec.tm_year << "-" << c.rec.tm_mon << "-" << c.rec.tm_mday << " " << c.rec.tm_hour << ":"
            << c.rec.tm_min << ":" << c.rec.tm_sec;
    }
    EXPECT_EQ(0, OsIsValidSysTime(nullptr));
    OsSysTime bad = Rec(2024, 4, 31);
    EXPECT_EQ(-1, OsSetSysTime(&bad));
    // This record passes the validity check, unlike the one above, and is stopped only after
    // mktime because its time isn't after the epoch.
    OsSysTime unknownYear = Rec(-1, 1, 1);
    EXPECT_EQ(-1, OsSetSysTime(&unknownYear)) << "a year of -1 fails the conversion";
}

TEST(OsTime, SystemTimeMatchesWallClock)
{
    struct timeval before, after;
    gettimeofday(&before, nullptr);
    u64 ms = OsGetSystemTime();
    gettimeofday(&after, nullptr);
    // Cut to milliseconds just like the tested value; rounding up here could put lo above a
    // correct result.
    u64 lo = (u64)before.tv_sec * 1000 + before.tv_usec / 1000;
    u64 hi = (u64)after.tv_sec * 1000 + after.tv_usec / 1000;
    EXPECT_GE(ms, lo);
    EXPECT_LE(ms, hi);
    EXPECT_NEAR((double)OsGetSysTimeSec(), (double)after.tv_sec, 1.0);
}

TEST(OsTime, RunTimeIsMonotonicAndWraps)
{
    u32 a = OsGetSysRunTime();
    u32 b = OsGetSysRunTime();
    // The unsigned difference holds across a wrap, and a step backwards would show as a huge
    // number.
    EXPECT_LE((u32)(b - a), 1000u);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    EXPECT_NEAR((double)OsGetSysRunTimeSec(), (double)ts.tv_sec, 1.0);

    struct timespec justPast = {4294967, 296 * 1000000L + 5};  // 2^32 ms + a little
    // 4294967 s and 296 ms make exactly 2^32 ms, which wraps to 0; the extra 5 ns vanish in the
    // division.
    EXPECT_EQ(0u, OsRunTimeFromTimespec(&justPast));
    struct timespec later = {4294968, 0};
    EXPECT_EQ(704u, OsRunTimeFromTimespec(&later));
    struct timespec before = {4294967, 295 * 1000000L};
    EXPECT_EQ(0xffffffffu, OsRunTimeFromTimespec(&before));
    // One reading lies before the wrap and one after it, yet 704 - 0xffffffff in 32 bits gives
    // 705, the true distance in milliseconds.
    EXPECT_EQ(705u, (u32)(OsRunTimeFromTimespec(&later) - OsRunTimeFromTimespec(&before)));
}

TEST(OsTime, TimeExIsUtc)
{
    OsTimeEx rec;
    // Presets each field to -1, so a field left unwritten fails its check below.
    memset(&rec, 0xff, sizeof(rec));
    time_t now = time(nullptr);
    OsGetTimeEx(&rec);
    struct tm utc;
    gmtime_r(&now, &utc);
    EXPECT_GE(rec.millisecond, 0);
    EXPECT_LE(rec.millisecond, 999);
    // Only year and month are compared with the earlier reading, so midnight passing in between
    // matters only at the end of a month.
    EXPECT_EQ(utc.tm_year, rec.year);
    EXPECT_EQ(utc.tm_mon, rec.month);
    EXPECT_GE(rec.day, 1);
    OsGetTimeEx(nullptr);  // ignored
}

TEST(OsTime, ConversionsRefuseNull)
{
    char buf[64];
    struct tm tm{};
    time_t t = 0;
    EXPECT_EQ(nullptr, OsLocalTime(nullptr));
    EXPECT_EQ(nullptr, OsGmTime(nullptr));
    EXPECT_EQ(nullptr, OsLocalTimeS(nullptr, &t));
    EXPECT_EQ(nullptr, OsGmTimeS(&tm, nullptr));
    EXPECT_EQ(0, OsMkTime(nullptr));
    EXPECT_EQ(nullptr, OsAscTime(nullptr));
    EXPECT_EQ(nullptr, OsCTime(nullptr));
    EXPECT_EQ(-1, OsAscTimeS(nullptr, buf));
    EXPECT_EQ(-1, OsCTimeS(&t, nullptr));
    // A null buffer gives 0, but a bad format gives -1; callers can tell the two apart.
    EXPECT_EQ(0, OsStrFtime(nullptr, sizeof(buf), "%Y", &tm));
    EXPECT_EQ(-1, OsStrFtime(buf, sizeof(buf), "", &tm));
    EXPECT_EQ(-1, OsStrFtime(buf, sizeof(buf), nullptr, &tm));
    EXPECT_EQ(0, OsGetTimeOfDay(nullptr, nullptr));
    EXPECT_EQ(nullptr, OsGetTime(nullptr));
}

TEST(OsTime, ConversionsWork)
{
    time_t t = 86400 * 365;  // 1971-01-01 UTC
    struct tm tm;
    ASSERT_NE(nullptr, OsGmTimeS(&tm, &t));
    EXPECT_EQ(71, tm.tm_year);
    char buf[64];
    ASSERT_EQ(0, OsAscTimeS(&tm, buf));
    // The day is padded with a blank and the text ends in a newline: 25 characters, 26 bytes with
    // the NUL.
    EXPECT_STREQ("Fri Jan  1 00:00:00 1971\n", buf);
    EXPECT_EQ(4, OsStrFtime(buf, sizeof(buf), "%Y", &tm));
    EXPECT_STREQ("1971", buf);
    struct tm now;
    ASSERT_NE(nullptr, OsGetTime(&now));
    // 124 stands for 2024, so a host whose clock is set earlier fails here.
    EXPECT_GE(now.tm_year, 124);
}

TEST(OsTime, TimezoneMatchesLocalOffset)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // The expected value follows the zone of the host, so on a machine running in UTC this
    // compares 0 with 0.
    EXPECT_EQ((int)(local.tm_gmtoff / -60), OsGetTimezone());
}

}  // namespace
