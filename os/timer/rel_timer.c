/*
 * Relative timers of the tick engine: a 1024-bucket wheel advanced one bucket
 * per tick, with a delta list per bucket for time-outs beyond one revolution.
 * Handles are slots of a timer table (timer_table.c): callers validate a
 * handle under the table mutex and queue a tasklet; the wheel itself is
 * touched only on the tick thread.
 *
 * A wake of the tick thread may carry many ticks when the thread was held
 * (a slow callback, a thread that got the processor late), and a callback
 * may make the timers after it in its bucket late. A periodic timer that is
 * a whole period or more behind the clock when it fires fires once and is
 * re-armed a period after the tick the clock has reached; the periods it
 * missed are counted on the timer, never replayed.
 */
#define _GNU_SOURCE
#include <assert.h>
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "os_mem.h"
#include "os_time.h"
#include "secbnd.h"
#include "os_timer_scale.h"
#include "timer_internal.h"

#define WHEEL_MASK (OS_TIMER_WHEEL_SIZE - 1u)
#define REV_SHIFT 10u
#define REV_ONE (1u << REV_SHIFT)

/* What create sets is read-only once the handle is out. */
typedef struct {
    TimerEntry entry;     /* first: a bucket list holds the records themselves */
    u32 timeoutMs;        /* tick thread only */
    u32 wheelPos;         /* tick thread only; bucket in the low 10 bits, revolutions x 1024 above */
    OsTimerProc callback; /* set by create */
    u8 mode;              /* set by create */
    u8 inListB;           /* tick thread only */
    u32 missed;           /* tick thread only; periods a periodic timer fell behind, in all */
    u32 line;             /* set by create */
    char file[OS_TIMER_FILE_NAME_MAX]; /* set by create */
} RelTimer;

typedef struct {
    TimerLink a; /* due when the position reaches the bucket */
    TimerLink b; /* due whole revolutions later, as a delta list */
} Bucket;

static void RemoveFromWheel(TimerEntry *entry);

static TimerTable g_table = TIMER_TABLE_INIT(RemoveFromWheel);
/* Tick thread only, once it runs; set up under the start mutex before. */
static Bucket g_wheel[OS_TIMER_WHEEL_SIZE];
static u32 g_position; /* the bucket of the tick being run, or of the next one between rounds */
static u32 g_roundLeft; /* ticks of the current round after the one being run; 0 between rounds */
static u32 g_scale = 1; /* atomic accesses; see OsSetRelTimerScale */

void RelTimerLockTable(void) { TimerTableLock(&g_table); }
void RelTimerUnlockTable(void) { TimerTableUnlock(&g_table); }

/* ---- Wheel (tick thread only) ---- */

/* A time-out in ticks, rounded to the nearest tick, after the time scale. */
static u32 TimeoutTicks(u32 timeoutMs)
{
    u32 scale = __atomic_load_n(&g_scale, __ATOMIC_RELAXED);
    u64 ms = scale > 1 ? ((u64)timeoutMs + scale / 2u) / scale : timeoutMs;
    return (u32)((ms + 5u) / OS_TIMER_TICK_MS);
}

/* Due ticks after the tick of the current position (0: the next tick). */
static void InsertIn(RelTimer *timer, u32 ticks)
{
    assert(TimerOnTickThread() && timer->entry.link.next == NULL);
    if (ticks < OS_TIMER_WHEEL_SIZE) {
        u32 bucket = (g_position + (ticks == 0 ? 1u : ticks)) & WHEEL_MASK;
        timer->wheelPos = bucket;
        timer->inListB = 0;
        TimerListInsertBefore(&g_wheel[bucket].a, &timer->entry.link);
        return;
    }
    u32 bucket = (g_position + ticks) & WHEEL_MASK;
    u32 revs = ticks / OS_TIMER_WHEEL_SIZE;
    TimerLink *head = &g_wheel[bucket].b;
    TimerLink *pos = head->next;
    while (pos != head) {
        u32 theirs = ((RelTimer *)pos)->wheelPos >> REV_SHIFT;
        if (theirs > revs) {
            break;
        }
        revs -= theirs;
        pos = pos->next;
    }
    TimerListInsertBefore(pos, &timer->entry.link);
    timer->wheelPos = bucket | (revs << REV_SHIFT);
    timer->inListB = 1;
    if (pos != head) {
        ((RelTimer *)pos)->wheelPos -= revs << REV_SHIFT;
    }
}

/* Due its time-out after the tick of the current position. */
static void Insert(RelTimer *timer)
{
    InsertIn(timer, TimeoutTicks(timer->timeoutMs));
}

/* Re-arms a periodic timer that fires on the current position. */
static void Rearm(RelTimer *timer)
{
    assert(TimerOnTickThread());
    u32 period = TimeoutTicks(timer->timeoutMs);
    if (period == 0) {
        period = 1;
    }
    /* Behind the clock, not only the round: the ticks after this round in
     * the same wake and the time callbacks took count too. */
    u32 late = TickTicksBehind(g_roundLeft);
    if (late < period) {
        /* From the tick it was due on, so the period stays the time-out;
         * the next expiry lies past the ticks already due. */
        InsertIn(timer, period);
        return;
    }
    u32 missed = late / period;
    timer->missed += missed;
    if ((u64)late * OS_TIMER_TICK_MS >= OS_TIMER_SLOW_CALLBACK_MS) {
        PlovTimerDebug("timer[%s:%d] fell behind: %u periods missed, %u in all\n", timer->file, (int)timer->line,
                       missed, timer->missed);
    }
    InsertIn(timer, late + period);
}

static void RemoveFromWheel(TimerEntry *entry)
{
    assert(TimerOnTickThread());
    RelTimer *timer = (RelTimer *)entry;
    if (entry->link.next == NULL) {
        return;
    }
    if (timer->inListB) {
        TimerLink *head = &g_wheel[timer->wheelPos & WHEEL_MASK].b;
        if (entry->link.next != head) {
            ((RelTimer *)entry->link.next)->wheelPos += timer->wheelPos & ~WHEEL_MASK;
        }
    }
    TimerListUnlink(&entry->link);
}

/* ---- Tasklets (tick thread) ---- */

typedef struct {
    TimerWork base;
    u32 timeoutMs;
    void *arg;
} StartWork;

typedef struct {
    TskletNode node;
    void *block;
} BlockWork;

static void StartTasklet(void *arg)
{
    assert(TimerOnTickThread());
    StartWork *work = arg;
    RelTimer *timer = (RelTimer *)work->base.timer;
    RemoveFromWheel(&timer->entry);
    timer->timeoutMs = work->timeoutMs;
    __atomic_store_n(&timer->entry.arg, work->arg, __ATOMIC_RELEASE);
    Insert(timer);
}

static void FreeBlockTasklet(void *arg)
{
    assert(TimerOnTickThread());
    BlockWork *work = arg;
    (void)OsMemFree(work->block);
}

/* ---- Firing (tick thread) ---- */

static void Fire(RelTimer *timer)
{
    assert(TimerOnTickThread());
    if (timer->entry.link.next == NULL) {
        TIMER_LOG(OS_TIMER_LOG_ERROR, "timer->list is null.");
        return;
    }
    TimerListUnlink(&timer->entry.link);
    if (timer->mode == OS_REL_TIMER_PERIODIC) {
        TimerTableLock(&g_table);
        int valid = TimerTableStillValid(&g_table, &timer->entry);
        TimerTableUnlock(&g_table);
        if (!valid) {
            return;
        }
        /* Before the callback: a stop, start or free that the callback
         * queues takes it out again. */
        Rearm(timer);
    }
    u32 begin = OsGetSysRunTime();
    timer->callback(__atomic_load_n(&timer->entry.arg, __ATOMIC_ACQUIRE));
    u32 took = OsGetSysRunTime() - begin;
    if (took > OS_TIMER_SLOW_CALLBACK_MS) {
        PlovTimerDebug("warning: timer_timeout_proc execution time is too long! timer[%s:%d] takes time %d\n",
                       timer->file, (int)timer->line, (int)took);
    }
    if (timer->mode == OS_REL_TIMER_ONESHOT_FREE) {
        TimerTableFreeFired(&g_table, &timer->entry);
    }
}

static void RelTimerHook(u32 ticks)
{
    assert(TimerOnTickThread());
    (void)TskletInvokeall(&g_table.tasklets);
    for (u32 i = 0; i < ticks; i++) {
        g_roundLeft = ticks - 1u - i;
        Bucket *bucket = &g_wheel[g_position];
        while (!TimerListEmpty(&bucket->a)) {
            Fire((RelTimer *)bucket->a.next);
        }
        while (!TimerListEmpty(&bucket->b)) {
            RelTimer *first = (RelTimer *)bucket->b.next;
            if ((first->wheelPos >> REV_SHIFT) != 0) {
                first->wheelPos -= REV_ONE;
                break;
            }
            Fire(first);
        }
        g_position = (g_position + 1u) & WHEEL_MASK;
    }
    g_roundLeft = 0;
}

/* Ticks until a timer of the wheel fires, 1 to limit (limit stays within one revolution). */
static u32 RelTimerTicksAhead(u32 limit)
{
    assert(TimerOnTickThread());
    if (TskletPending(&g_table.tasklets)) {
        return 1;
    }
    for (u32 j = 1; j <= limit && j <= OS_TIMER_WHEEL_SIZE; j++) {
        const Bucket *bucket = &g_wheel[(g_position + j - 1u) & WHEEL_MASK];
        if (!TimerListEmpty(&bucket->a)) {
            return j;
        }
        if (!TimerListEmpty(&bucket->b) && (((const RelTimer *)bucket->b.next)->wheelPos >> REV_SHIFT) == 0) {
            return j;
        }
    }
    return limit;
}

u32 OsSetRelTimerScale(u32 scale)
{
    if (scale == 0 || scale > OS_REL_TIMER_SCALE_MAX) {
        return OS_TIMER_EINVAL;
    }
    __atomic_store_n(&g_scale, scale, __ATOMIC_RELAXED);
    return OS_TIMER_OK;
}

u32 OsGetRelTimerScale(void)
{
    return __atomic_load_n(&g_scale, __ATOMIC_RELAXED);
}

/* ---- Set-up and tear-down ---- */

int RelTimerSetUp(u32 maxNum)
{
    assert(TimerStartLockHeld());
    u32 rc = PetimerRegisterTickhook(RelTimerHook, 1);
    if (rc != OS_TIMER_OK) {
        return (int)rc;
    }
    (void)PetimerSetTickhookAhead(RelTimerHook, RelTimerTicksAhead);
    uintptr_t *slots = NULL;
    int err = TimerTablePrepare(&g_table, maxNum, &slots);
    if (err != 0) {
        (void)PetimerDeregisterTickhook(RelTimerHook);
        return err;
    }
    g_position = 0;
    g_roundLeft = 0;
    for (u32 i = 0; i < OS_TIMER_WHEEL_SIZE; i++) {
        TimerListInit(&g_wheel[i].a);
        TimerListInit(&g_wheel[i].b);
    }
    TimerTableOpen(&g_table, slots, maxNum);
    return 0;
}

void RelTimerRunPending(void)
{
    assert(TimerOnTickThread());
    (void)TskletInvokeall(&g_table.tasklets);
}

void RelTimerTearDown(void)
{
    TimerTableClose(&g_table);
    (void)PetimerDeregisterTickhook(RelTimerHook);
}

/* ---- Interface ---- */

u32 RelTimerCreate(OsTimerProc callback, u32 mode, u32 line, const char *file, int limit, OsRelTimer *out)
{
    *out = NULL;
    RelTimer *timer = OsMemMallocSetNull(sizeof(RelTimer));
    if (timer == NULL) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    u32 rc = OS_TIMER_OK;
    TimerTableLock(&g_table);
    if (!TimerTableUsable(&g_table)) {
        rc = OS_TIMER_EINVAL;
    } else if (limit && (g_table.count >= OS_TIMER_MAX_NUM || g_table.count >= g_table.slotNum)) {
        PlovTimerDebug("timer full, g_reltmNum: %d", (int)g_table.count);
        rc = OS_TIMER_ENOMEM;
    } else if (callback == NULL) {
        PlovTimerDebug("timeout null");
        rc = OS_TIMER_EINVAL;
    } else if (g_table.freeHead == NULL) {
        PlovTimerDebug("MallocReltimerIndex error");
        rc = OS_TIMER_ENOMEM;
    } else {
        timer->callback = callback;
        timer->mode = (u8)mode;
        timer->line = line;
        if (file != NULL) {
            (void)strncpy_s(timer->file, sizeof(timer->file), file, sizeof(timer->file) - 1);
        }
        *out = TimerTableTake(&g_table, &timer->entry);
    }
    TimerTableUnlock(&g_table);
    if (rc != OS_TIMER_OK) {
        (void)OsMemFree(timer);
        errno = (int)rc;
    }
    return rc;
}

OsRelTimer PLOV_CreateRelTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file)
{
    if (mode > OS_REL_TIMER_ONESHOT_FREE) {
        errno = EINVAL;
        return NULL;
    }
    if (petimer_start(NULL, NULL) != 0) {
        PlovTimerDebug("Init error");
        errno = EINVAL;
        return NULL;
    }
    OsRelTimer handle = NULL;
    (void)RelTimerCreate(callback, mode, line, file, 1, &handle);
    return handle;
}

OsRelTimer OsCreateRelTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file)
{
    return PLOV_CreateRelTimerM(callback, mode, line, file);
}

u32 PLOV_StartRelTimer(OsRelTimer handle, u32 timeoutMs, void *arg)
{
    StartWork *work = TskletNodeAlloc(sizeof(StartWork), StartTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    work->timeoutMs = timeoutMs;
    work->arg = arg;
    return TimerTableQueue(&g_table, handle, &work->base);
}

u32 OsStartRelTimer(OsRelTimer handle, u32 timeoutMs, void *arg)
{
    return PLOV_StartRelTimer(handle, timeoutMs, arg);
}

u32 PLOV_StartRelTimerSimple(u32 timeoutMs, OsTimerProc callback, void *arg)
{
    if (petimer_start(NULL, NULL) != 0) {
        PlovTimerDebug("Init error");
        return OS_TIMER_EINVAL;
    }
    OsRelTimer handle = NULL;
    u32 rc = RelTimerCreate(callback, OS_REL_TIMER_ONESHOT_FREE, OS_TIMER_NO_LINE, NULL, 0, &handle);
    if (rc != OS_TIMER_OK) {
        return rc;
    }
    rc = PLOV_StartRelTimer(handle, timeoutMs, arg);
    if (rc != OS_TIMER_OK) {
        (void)PLOV_FreeRelTimer(handle);
    }
    return rc;
}

u32 OsStartRelTimerSimple(u32 timeoutMs, OsTimerProc callback, void *arg)
{
    return PLOV_StartRelTimerSimple(timeoutMs, callback, arg);
}

u32 PLOV_StopRelTimerSafe(OsRelTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return TimerTableStop(&g_table, handle, done, doneArg, NULL, 0);
}

u32 OsStopRelTimerSafe(OsRelTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return PLOV_StopRelTimerSafe(handle, done, doneArg);
}

u32 PLOV_StopRelTimerSafeEx(OsRelTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return TimerTableStop(&g_table, handle, done, doneArg, argOut, 1);
}

u32 OsStopRelTimerSafeEx(OsRelTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return PLOV_StopRelTimerSafeEx(handle, done, doneArg, argOut);
}

u32 PLOV_FreeRelTimer(OsRelTimer handle)
{
    return TimerTableFree(&g_table, handle);
}

u32 OsFreeRelTimer(OsRelTimer handle)
{
    return PLOV_FreeRelTimer(handle);
}

u32 PLOV_FreeRelTimerArgSafe(void *block)
{
    if (block == NULL) {
        return OS_TIMER_EINVAL;
    }
    BlockWork *work = TskletNodeAlloc(sizeof(BlockWork), FreeBlockTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    u32 rc = OS_TIMER_OK;
    TimerTableLock(&g_table);
    if (!TimerTableUsable(&g_table)) {
        rc = OS_TIMER_EINVAL;
    } else {
        work->block = block;
        TskletPushBack(&g_table.tasklets, &work->node);
    }
    TimerTableUnlock(&g_table);
    if (rc != OS_TIMER_OK) {
        TskletNodeFree(work);
        errno = EINVAL;
    }
    return rc;
}

u32 OsFreeRelTimerArgSafe(void *block)
{
    return PLOV_FreeRelTimerArgSafe(block);
}
