/*
 * Absolute (calendar) timers of the tick engine. About once a second the
 * tick thread converts every wall-clock second since its last pass to local
 * time and calls each running timer whose fields match; -1 in a field
 * matches anything. Handles are slots of a timer table (timer_table.c), as
 * for relative timers.
 */
#define _GNU_SOURCE
#include <assert.h>
#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include "os_mem.h"
#include "os_time.h"
#include "timer_internal.h"

/* A pass checks each skipped second only for gaps up to this long. */
#define ABS_MAX_CATCH_UP_SEC 60u
#define ABS_HOOK_PERIOD 100u

typedef struct {
    TimerEntry entry;     /* first: in the running list, or both links null */
    OsTimerProc callback; /* set by create, read-only once the handle is out */
    u8 mode;              /* set by create, read-only once the handle is out */
    struct tm match;      /* tick thread only; month 0..11, years since 1900, -1 for any */
} AbsTimer;

static void Unlink(TimerEntry *entry);

static TimerTable g_table = TIMER_TABLE_INIT(Unlink);
/* Tick thread only, once it runs; set up under the start mutex before. */
static TimerLink g_running;
static u64 g_lastSecond; /* the last wall-clock second checked */

static void Link(AbsTimer *timer)
{
    assert(TimerOnTickThread());
    if (timer->entry.link.next != NULL) {
        return;
    }
    TimerListInsertBefore(&g_running, &timer->entry.link);
}

static void Unlink(TimerEntry *entry)
{
    assert(TimerOnTickThread());
    TimerListUnlink(&entry->link);
}

void AbsTimerLockTable(void) { TimerTableLock(&g_table); }
void AbsTimerUnlockTable(void) { TimerTableUnlock(&g_table); }

/* ---- Tasklets (tick thread) ---- */

typedef struct {
    TimerWork base;
    struct tm match;
    void *arg;
} StartWork;

static void StartTasklet(void *arg)
{
    assert(TimerOnTickThread());
    StartWork *work = arg;
    AbsTimer *timer = (AbsTimer *)work->base.timer;
    timer->match = work->match;
    __atomic_store_n(&timer->entry.arg, work->arg, __ATOMIC_RELEASE);
    Link(timer);
}

/* ---- Matching (tick thread) ---- */

static int FieldMatches(int want, int have)
{
    return want == -1 || want == have;
}

static int Matches(const struct tm *want, const struct tm *now)
{
    return FieldMatches(want->tm_sec, now->tm_sec) && FieldMatches(want->tm_min, now->tm_min) &&
           FieldMatches(want->tm_hour, now->tm_hour) && FieldMatches(want->tm_mday, now->tm_mday) &&
           FieldMatches(want->tm_mon, now->tm_mon) && FieldMatches(want->tm_year, now->tm_year);
}

static void Expire(AbsTimer *timer)
{
    assert(TimerOnTickThread());
    timer->callback(__atomic_load_n(&timer->entry.arg, __ATOMIC_ACQUIRE));
    if (timer->mode & OS_ABS_TIMER_FREE) {
        /* Out of the running list at once, so a later second of this pass
         * does not call a timer that is already gone. */
        Unlink(&timer->entry);
        TimerTableFreeFired(&g_table, &timer->entry);
    } else if (timer->mode & OS_ABS_TIMER_STOP) {
        Unlink(&timer->entry);
    }
}

static void AbsTimerHook(u32 ticks)
{
    assert(TimerOnTickThread());
    (void)ticks;
    (void)TskletInvokeall(&g_table.tasklets);
    u64 now = OsGetSysTimeSec();
    if (now - g_lastSecond > ABS_MAX_CATCH_UP_SEC) {
        g_lastSecond = now - 1;
    }
    for (u64 second = g_lastSecond + 1; second <= now && second > g_lastSecond; second++) {
        time_t t = (time_t)second;
        struct tm local;
        if (OsLocalTimeS(&local, &t) == NULL) {
            continue;
        }
        TimerLink *next = NULL;
        for (TimerLink *node = g_running.next; node != &g_running; node = next) {
            next = node->next;
            AbsTimer *timer = (AbsTimer *)node;
            if (Matches(&timer->match, &local)) {
                Expire(timer);
            }
        }
    }
    g_lastSecond = now;
}

/* ---- Set-up and tear-down ---- */

int AbsTimerSetUp(u32 maxNum)
{
    assert(TimerStartLockHeld());
    TimerListInit(&g_running);
    g_lastSecond = 0;
    uintptr_t *slots = NULL;
    int err = TimerTablePrepare(&g_table, maxNum, &slots);
    if (err != 0) {
        return err;
    }
    u32 rc = PetimerRegisterTickhook(AbsTimerHook, ABS_HOOK_PERIOD);
    if (rc != OS_TIMER_OK) {
        TimerTableUnprepare(&g_table, slots);
        return (int)rc;
    }
    TimerTableOpen(&g_table, slots, maxNum);
    return 0;
}

void AbsTimerRunPending(void)
{
    assert(TimerOnTickThread());
    (void)TskletInvokeall(&g_table.tasklets);
}

void AbsTimerTearDown(void)
{
    TimerTableClose(&g_table);
    TimerListInit(&g_running);
    (void)PetimerDeregisterTickhook(AbsTimerHook);
}

/* ---- Interface ---- */

OsAbsTimer PLOV_CreateAbsTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file)
{
    (void)line;
    (void)file;
    if (mode > OS_ABS_TIMER_FREE) {
        errno = EINVAL;
        return NULL;
    }
    if (petimer_start(NULL, NULL) != 0) {
        PlovTimerDebug("Init error");
        errno = EINVAL;
        return NULL;
    }
    AbsTimer *timer = OsMemMallocSetNull(sizeof(AbsTimer));
    if (timer == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    void *slot = NULL;
    TimerTableLock(&g_table);
    if (TimerTableUsable(&g_table) && g_table.count < OS_TIMER_MAX_NUM && g_table.count < g_table.slotNum &&
        callback != NULL && g_table.freeHead != NULL) {
        timer->callback = callback;
        timer->mode = (u8)mode;
        slot = TimerTableTake(&g_table, &timer->entry);
    }
    TimerTableUnlock(&g_table);
    if (slot == NULL) {
        (void)OsMemFree(timer);
        errno = EINVAL;
    }
    return slot;
}

OsAbsTimer OsCreateAbsTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file)
{
    return PLOV_CreateAbsTimerM(callback, mode, line, file);
}

int Max_date(int year, int month)
{
    return OsMaxDate(year, month);
}

int PQX_IsSysTimeValid(const OsSysTime *calendar)
{
    if (calendar == NULL || !OsIsValidSysTime(calendar)) {
        return 0;
    }
    return calendar->tm_mday < 32 ? 1 : 0;
}

int OsIsSysTimeValid(const OsSysTime *calendar)
{
    return PQX_IsSysTimeValid(calendar);
}

static int Converted(int value, int offset)
{
    return value == -1 ? -1 : value - offset;
}

u32 PLOV_StartAbsTimer(OsAbsTimer handle, const OsSysTime *calendar, void *arg)
{
    if (!PQX_IsSysTimeValid(calendar)) {
        errno = EINVAL;
        return OS_TIMER_EINVAL;
    }
    StartWork *work = TskletNodeAlloc(sizeof(StartWork), StartTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    work->match = *calendar;
    work->match.tm_year = Converted(calendar->tm_year, 1900);
    work->match.tm_mon = Converted(calendar->tm_mon, 1);
    work->arg = arg;
    return TimerTableQueue(&g_table, handle, &work->base);
}

u32 OsStartAbsTimer(OsAbsTimer handle, const OsSysTime *calendar, void *arg)
{
    return PLOV_StartAbsTimer(handle, calendar, arg);
}

u32 PLOV_StopAbsTimerSafe(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return TimerTableStop(&g_table, handle, done, doneArg, NULL, 0);
}

u32 OsStopAbsTimerSafe(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return PLOV_StopAbsTimerSafe(handle, done, doneArg);
}

u32 PLOV_StopAbsTimerSafeEx(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return TimerTableStop(&g_table, handle, done, doneArg, argOut, 1);
}

u32 OsStopAbsTimerSafeEx(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return PLOV_StopAbsTimerSafeEx(handle, done, doneArg, argOut);
}

u32 PLOV_FreeAbsTimer(OsAbsTimer handle)
{
    return TimerTableFree(&g_table, handle);
}

u32 OsFreeAbsTimer(OsAbsTimer handle)
{
    return PLOV_FreeAbsTimer(handle);
}
