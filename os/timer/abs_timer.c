/*
 * Absolute (calendar) timers of the tick engine. About once a second the
 * tick thread converts every wall-clock second since its last pass to local
 * time and calls each running timer whose fields match; -1 in a field
 * matches anything. Handles work as for relative timers.
 */
#define _GNU_SOURCE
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

typedef struct AbsLink {
    struct AbsLink *next;
    struct AbsLink *prev;
} AbsLink;

typedef struct {
    AbsLink link; /* in the running list, or both null */
    OsTimerProc callback;
    u8 mode;
    struct tm match; /* month 0..11, years since 1900, -1 for any */
    void *arg;       /* atomic: read at once by a stop on any thread */
    u32 slotIndex;
} AbsTimer;

static OsMutex g_tableLock = TIMER_MUTEX_READY;
static uintptr_t *g_slots;
static u32 g_slotNum;
static uintptr_t *g_freeHead;
static u32 g_count;
static int g_ready;

static TskletList g_tasklets;
static AbsLink g_running; /* tick thread only */
static u64 g_lastSecond;  /* tick thread only */

static void ListInit(AbsLink *head)
{
    head->next = head;
    head->prev = head;
}

static void Link(AbsTimer *timer)
{
    if (timer->link.next != NULL) {
        return;
    }
    AbsLink *node = &timer->link;
    node->next = &g_running;
    node->prev = g_running.prev;
    g_running.prev->next = node;
    g_running.prev = node;
}

static void Unlink(AbsTimer *timer)
{
    AbsLink *node = &timer->link;
    if (node->next == NULL) {
        return;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = NULL;
    node->prev = NULL;
}

/* ---- Handle table (callers hold g_tableLock) ---- */

static int SlotInTable(uintptr_t value)
{
    uintptr_t base = (uintptr_t)g_slots;
    return g_slots != NULL && value >= base && value < base + (uintptr_t)g_slotNum * sizeof(uintptr_t);
}

static AbsTimer *Lookup(OsAbsTimer handle)
{
    if (!g_ready || TimerIsQuitting()) {
        return NULL;
    }
    uintptr_t h = (uintptr_t)handle;
    if (!SlotInTable(h) || (h - (uintptr_t)g_slots) % sizeof(uintptr_t) != 0) {
        return NULL;
    }
    uintptr_t value = *(uintptr_t *)h;
    if (value == 0 || SlotInTable(value)) {
        return NULL;
    }
    return (AbsTimer *)value;
}

static int StillValid(const AbsTimer *timer)
{
    return g_slots != NULL && timer->slotIndex < g_slotNum && g_slots[timer->slotIndex] == (uintptr_t)timer;
}

static void PutSlotBack(u32 index)
{
    g_slots[index] = (uintptr_t)g_freeHead;
    g_freeHead = &g_slots[index];
    if (g_count > 0) {
        g_count--;
    }
}

void AbsTimerLockTable(void) { OsMutexLock(&g_tableLock); }
void AbsTimerUnlockTable(void) { OsMutexUnLock(&g_tableLock); }

/* ---- Tasklets (tick thread) ---- */

typedef struct {
    TskletNode node;
    AbsTimer *timer;
    struct tm match;
    void *arg;
} StartWork;

typedef struct {
    TskletNode node;
    AbsTimer *timer;
    OsTimerDoneProc done;
    void *doneArg;
} StopWork;

typedef struct {
    TskletNode node;
    AbsTimer *timer;
} TimerWork;

static void StartTasklet(void *arg)
{
    StartWork *work = arg;
    work->timer->match = work->match;
    __atomic_store_n(&work->timer->arg, work->arg, __ATOMIC_RELEASE);
    Link(work->timer);
}

static void StopTasklet(void *arg)
{
    StopWork *work = arg;
    Unlink(work->timer);
    if (work->done != NULL) {
        work->done(work->doneArg);
    }
}

static void FreeTasklet(void *arg)
{
    TimerWork *work = arg;
    Unlink(work->timer);
    (void)OsMemFree(work->timer);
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
    timer->callback(__atomic_load_n(&timer->arg, __ATOMIC_ACQUIRE));
    if (timer->mode & OS_ABS_TIMER_FREE) {
        /* Out of the running list at once, so a later second of this pass
         * does not call a timer that is already gone. */
        Unlink(timer);
        TimerWork *work = TskletNodeAlloc(sizeof(TimerWork), FreeTasklet);
        OsMutexLock(&g_tableLock);
        if (work != NULL && StillValid(timer)) {
            PutSlotBack(timer->slotIndex);
            work->timer = timer;
            TskletPushBack(&g_tasklets, &work->node);
            work = NULL;
        }
        OsMutexUnLock(&g_tableLock);
        TskletNodeFree(work);
    } else if (timer->mode & OS_ABS_TIMER_STOP) {
        Unlink(timer);
    }
}

static void AbsTimerHook(u32 ticks)
{
    (void)ticks;
    (void)TskletInvokeall(&g_tasklets);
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
        AbsLink *next = NULL;
        for (AbsLink *node = g_running.next; node != &g_running; node = next) {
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
    ListInit(&g_running);
    g_lastSecond = 0;
    if (TskletInit(&g_tasklets) != OS_TIMER_OK) {
        return EINVAL;
    }
    uintptr_t *slots = NULL;
    if (maxNum > 0) {
        if ((u64)maxNum * sizeof(uintptr_t) > 0xffffffffu ||
            (slots = OsMemMallocSetNull(maxNum * (u32)sizeof(uintptr_t))) == NULL) {
            (void)TskletDelinit(&g_tasklets);
            return ENOMEM;
        }
        for (u32 i = 0; i + 1 < maxNum; i++) {
            slots[i] = (uintptr_t)&slots[i + 1];
        }
        slots[maxNum - 1] = 0;
    }
    u32 rc = PetimerRegisterTickhook(AbsTimerHook, ABS_HOOK_PERIOD);
    if (rc != OS_TIMER_OK) {
        (void)OsMemFree(slots);
        (void)TskletDelinit(&g_tasklets);
        return (int)rc;
    }
    OsMutexLock(&g_tableLock);
    g_slots = slots;
    g_slotNum = maxNum;
    g_freeHead = slots;
    g_count = 0;
    g_ready = 1;
    OsMutexUnLock(&g_tableLock);
    return 0;
}

void AbsTimerRunPending(void)
{
    (void)TskletInvokeall(&g_tasklets);
}

void AbsTimerTearDown(void)
{
    OsMutexLock(&g_tableLock);
    uintptr_t *slots = g_slots;
    u32 num = g_slotNum;
    g_ready = 0;
    g_slots = NULL;
    g_slotNum = 0;
    g_freeHead = NULL;
    g_count = 0;
    OsMutexUnLock(&g_tableLock);
    uintptr_t base = (uintptr_t)slots;
    for (u32 i = 0; i < num; i++) {
        uintptr_t value = slots[i];
        if (value != 0 && !(value >= base && value < base + (uintptr_t)num * sizeof(uintptr_t))) {
            (void)OsMemFree((void *)value);
        }
    }
    if (slots != NULL) {
        (void)OsMemFree(slots);
    }
    ListInit(&g_running);
    (void)TskletDelinit(&g_tasklets);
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
    uintptr_t *slot = NULL;
    OsMutexLock(&g_tableLock);
    if (g_ready && !TimerIsQuitting() && g_count < OS_TIMER_MAX_NUM && g_count < g_slotNum && callback != NULL &&
        g_freeHead != NULL) {
        slot = g_freeHead;
        g_freeHead = (uintptr_t *)*slot;
        timer->callback = callback;
        timer->mode = (u8)mode;
        timer->slotIndex = (u32)(slot - g_slots);
        *slot = (uintptr_t)timer;
        g_count++;
    }
    OsMutexUnLock(&g_tableLock);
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
    OsMutexLock(&g_tableLock);
    AbsTimer *timer = Lookup(handle);
    if (timer != NULL) {
        work->timer = timer;
        TskletPushBack(&g_tasklets, &work->node);
    }
    OsMutexUnLock(&g_tableLock);
    if (timer == NULL) {
        TskletNodeFree(work);
        errno = EINVAL;
        return OS_TIMER_EINVAL;
    }
    return OS_TIMER_OK;
}

u32 OsStartAbsTimer(OsAbsTimer handle, const OsSysTime *calendar, void *arg)
{
    return PLOV_StartAbsTimer(handle, calendar, arg);
}

static u32 Stop(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut, int wantArg)
{
    if (wantArg && argOut == NULL) {
        return OS_TIMER_EINVAL;
    }
    StopWork *work = TskletNodeAlloc(sizeof(StopWork), StopTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    OsMutexLock(&g_tableLock);
    AbsTimer *timer = Lookup(handle);
    if (timer != NULL) {
        if (wantArg) {
            *argOut = __atomic_load_n(&timer->arg, __ATOMIC_ACQUIRE);
        }
        work->timer = timer;
        work->done = done;
        work->doneArg = doneArg;
        TskletPushBack(&g_tasklets, &work->node);
    }
    OsMutexUnLock(&g_tableLock);
    if (timer == NULL) {
        TskletNodeFree(work);
        errno = EINVAL;
        return OS_TIMER_EINVAL;
    }
    return OS_TIMER_OK;
}

u32 PLOV_StopAbsTimerSafe(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return Stop(handle, done, doneArg, NULL, 0);
}

u32 OsStopAbsTimerSafe(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return PLOV_StopAbsTimerSafe(handle, done, doneArg);
}

u32 PLOV_StopAbsTimerSafeEx(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return Stop(handle, done, doneArg, argOut, 1);
}

u32 OsStopAbsTimerSafeEx(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return PLOV_StopAbsTimerSafeEx(handle, done, doneArg, argOut);
}

u32 PLOV_FreeAbsTimer(OsAbsTimer handle)
{
    TimerWork *work = TskletNodeAlloc(sizeof(TimerWork), FreeTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    OsMutexLock(&g_tableLock);
    AbsTimer *timer = Lookup(handle);
    if (timer != NULL) {
        PutSlotBack(timer->slotIndex);
        work->timer = timer;
        TskletPushBack(&g_tasklets, &work->node);
    }
    OsMutexUnLock(&g_tableLock);
    if (timer == NULL) {
        TskletNodeFree(work);
        errno = EINVAL;
        return OS_TIMER_EINVAL;
    }
    return OS_TIMER_OK;
}

u32 OsFreeAbsTimer(OsAbsTimer handle)
{
    return PLOV_FreeAbsTimer(handle);
}
