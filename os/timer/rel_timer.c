/*
 * Relative timers of the tick engine: a 1024-bucket wheel advanced one bucket
 * per tick, with a delta list per bucket for time-outs beyond one revolution.
 * Handles are slots of a table whose free slots chain to each other. Callers
 * validate a handle under the table mutex and queue a tasklet; the wheel
 * itself is touched only on the tick thread.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "os_mem.h"
#include "os_time.h"
#include "secbnd.h"
#include "timer_internal.h"

#define WHEEL_MASK (OS_TIMER_WHEEL_SIZE - 1u)
#define REV_SHIFT 10u
#define REV_ONE (1u << REV_SHIFT)

typedef struct RelLink {
    struct RelLink *next;
    struct RelLink *prev;
} RelLink;

typedef struct {
    RelLink link; /* first: a bucket list holds the records themselves */
    u32 timeoutMs;
    u32 wheelPos; /* bucket in the low 10 bits, revolutions x 1024 above */
    OsTimerProc callback;
    void *arg;    /* atomic: read at once by a stop on any thread */
    u8 mode;
    u8 inListB;
    u32 slotIndex;
    u32 line;
    char file[OS_TIMER_FILE_NAME_MAX];
} RelTimer;

typedef struct {
    RelLink a; /* due when the position reaches the bucket */
    RelLink b; /* due whole revolutions later, as a delta list */
} Bucket;

static OsMutex g_tableLock = TIMER_MUTEX_READY;
static uintptr_t *g_slots; /* used: record address; free: next free slot or 0 */
static u32 g_slotNum;
static uintptr_t *g_freeHead;
static u32 g_count;
static int g_ready;

static TskletList g_tasklets;
static Bucket g_wheel[OS_TIMER_WHEEL_SIZE];
static u32 g_position; /* tick thread only */

/* ---- Lists ---- */

static void ListInit(RelLink *head)
{
    head->next = head;
    head->prev = head;
}

static int ListEmpty(const RelLink *head)
{
    return head->next == head;
}

static void ListInsertBefore(RelLink *pos, RelLink *node)
{
    node->next = pos;
    node->prev = pos->prev;
    pos->prev->next = node;
    pos->prev = node;
}

static void ListUnlink(RelLink *node)
{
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

static RelTimer *Lookup(OsRelTimer handle)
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
    return (RelTimer *)value;
}

/* The record still owns its slot: not freed, and the slot not reused. */
static int StillValid(const RelTimer *timer)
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

void RelTimerLockTable(void) { OsMutexLock(&g_tableLock); }
void RelTimerUnlockTable(void) { OsMutexUnLock(&g_tableLock); }

/* ---- Wheel (tick thread only) ---- */

static void Insert(RelTimer *timer)
{
    u32 ticks = (u32)(((u64)timer->timeoutMs + 5u) / OS_TIMER_TICK_MS);
    if (ticks < OS_TIMER_WHEEL_SIZE) {
        u32 bucket = (g_position + (ticks == 0 ? 1u : ticks)) & WHEEL_MASK;
        timer->wheelPos = bucket;
        timer->inListB = 0;
        ListInsertBefore(&g_wheel[bucket].a, &timer->link);
        return;
    }
    u32 bucket = (g_position + ticks) & WHEEL_MASK;
    u32 revs = ticks / OS_TIMER_WHEEL_SIZE;
    RelLink *head = &g_wheel[bucket].b;
    RelLink *pos = head->next;
    while (pos != head) {
        u32 theirs = ((RelTimer *)pos)->wheelPos >> REV_SHIFT;
        if (theirs > revs) {
            break;
        }
        revs -= theirs;
        pos = pos->next;
    }
    ListInsertBefore(pos, &timer->link);
    timer->wheelPos = bucket | (revs << REV_SHIFT);
    timer->inListB = 1;
    if (pos != head) {
        ((RelTimer *)pos)->wheelPos -= revs << REV_SHIFT;
    }
}

static void RemoveFromWheel(RelTimer *timer)
{
    if (timer->link.next == NULL) {
        return;
    }
    if (timer->inListB) {
        RelLink *head = &g_wheel[timer->wheelPos & WHEEL_MASK].b;
        if (timer->link.next != head) {
            ((RelTimer *)timer->link.next)->wheelPos += timer->wheelPos & ~WHEEL_MASK;
        }
    }
    ListUnlink(&timer->link);
}

/* ---- Tasklets (tick thread) ---- */

typedef struct {
    TskletNode node;
    RelTimer *timer;
    u32 timeoutMs;
    void *arg;
} StartWork;

typedef struct {
    TskletNode node;
    RelTimer *timer;
    OsTimerDoneProc done;
    void *doneArg;
} StopWork;

typedef struct {
    TskletNode node;
    RelTimer *timer;
} TimerWork;

typedef struct {
    TskletNode node;
    void *block;
} BlockWork;

static void StartTasklet(void *arg)
{
    StartWork *work = arg;
    RelTimer *timer = work->timer;
    RemoveFromWheel(timer);
    timer->timeoutMs = work->timeoutMs;
    __atomic_store_n(&timer->arg, work->arg, __ATOMIC_RELEASE);
    Insert(timer);
}

static void ReinsertTasklet(void *arg)
{
    TimerWork *work = arg;
    RemoveFromWheel(work->timer);
    Insert(work->timer);
}

static void StopTasklet(void *arg)
{
    StopWork *work = arg;
    RemoveFromWheel(work->timer);
    if (work->done != NULL) {
        work->done(work->doneArg);
    }
}

static void FreeTasklet(void *arg)
{
    TimerWork *work = arg;
    RemoveFromWheel(work->timer);
    (void)OsMemFree(work->timer);
}

static void FreeBlockTasklet(void *arg)
{
    BlockWork *work = arg;
    (void)OsMemFree(work->block);
}

/* ---- Firing (tick thread) ---- */

static void Fire(RelTimer *timer)
{
    if (timer->link.next == NULL) {
        TIMER_LOG(OS_TIMER_LOG_ERROR, "timer->list is null.");
        return;
    }
    ListUnlink(&timer->link);
    if (timer->mode == OS_REL_TIMER_PERIODIC) {
        OsMutexLock(&g_tableLock);
        int valid = StillValid(timer);
        if (valid) {
            TimerWork *work = TskletNodeAlloc(sizeof(TimerWork), ReinsertTasklet);
            if (work != NULL) {
                work->timer = timer;
                TskletPushFront(&g_tasklets, &work->node);
            } else {
                PlovTimerDebug("timer[%s:%u] not re-armed: out of memory\n", timer->file, timer->line);
            }
        }
        OsMutexUnLock(&g_tableLock);
        if (!valid) {
            return;
        }
    }
    u32 begin = OsGetSysRunTime();
    timer->callback(__atomic_load_n(&timer->arg, __ATOMIC_ACQUIRE));
    u32 took = OsGetSysRunTime() - begin;
    if (took > OS_TIMER_SLOW_CALLBACK_MS) {
        PlovTimerDebug("warning: timer_timeout_proc execution time is too long! timer[%s:%d] takes time %d\n",
                       timer->file, (int)timer->line, (int)took);
    }
    if (timer->mode == OS_REL_TIMER_ONESHOT_FREE) {
        TimerWork *work = TskletNodeAlloc(sizeof(TimerWork), FreeTasklet);
        OsMutexLock(&g_tableLock);
        if (StillValid(timer) && work != NULL) {
            PutSlotBack(timer->slotIndex);
            work->timer = timer;
            TskletPushBack(&g_tasklets, &work->node);
            work = NULL;
        }
        OsMutexUnLock(&g_tableLock);
        TskletNodeFree(work);
    }
}

static void RelTimerHook(u32 ticks)
{
    (void)TskletInvokeall(&g_tasklets);
    for (u32 i = 0; i < ticks; i++) {
        Bucket *bucket = &g_wheel[g_position];
        while (!ListEmpty(&bucket->a)) {
            Fire((RelTimer *)bucket->a.next);
        }
        while (!ListEmpty(&bucket->b)) {
            RelTimer *first = (RelTimer *)bucket->b.next;
            if ((first->wheelPos >> REV_SHIFT) != 0) {
                first->wheelPos -= REV_ONE;
                break;
            }
            Fire(first);
        }
        g_position = (g_position + 1u) & WHEEL_MASK;
    }
}

/* ---- Set-up and tear-down ---- */

int RelTimerSetUp(u32 maxNum)
{
    u32 rc = PetimerRegisterTickhook(RelTimerHook, 1);
    if (rc != OS_TIMER_OK) {
        return (int)rc;
    }
    if (TskletInit(&g_tasklets) != OS_TIMER_OK) {
        (void)PetimerDeregisterTickhook(RelTimerHook);
        return EINVAL;
    }
    uintptr_t *slots = NULL;
    if (maxNum > 0) {
        if ((u64)maxNum * sizeof(uintptr_t) > 0xffffffffu ||
            (slots = OsMemMallocSetNull(maxNum * (u32)sizeof(uintptr_t))) == NULL) {
            (void)TskletDelinit(&g_tasklets);
            (void)PetimerDeregisterTickhook(RelTimerHook);
            return ENOMEM;
        }
        for (u32 i = 0; i + 1 < maxNum; i++) {
            slots[i] = (uintptr_t)&slots[i + 1];
        }
        slots[maxNum - 1] = 0;
    }
    g_position = 0;
    for (u32 i = 0; i < OS_TIMER_WHEEL_SIZE; i++) {
        ListInit(&g_wheel[i].a);
        ListInit(&g_wheel[i].b);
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

void RelTimerRunPending(void)
{
    (void)TskletInvokeall(&g_tasklets);
}

void RelTimerTearDown(void)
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
    for (u32 i = 0; i < num; i++) {
        uintptr_t value = slots[i];
        uintptr_t base = (uintptr_t)slots;
        if (value != 0 && !(value >= base && value < base + (uintptr_t)num * sizeof(uintptr_t))) {
            (void)OsMemFree((void *)value);
        }
    }
    if (slots != NULL) {
        (void)OsMemFree(slots);
    }
    (void)TskletDelinit(&g_tasklets);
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
    OsMutexLock(&g_tableLock);
    if (!g_ready || TimerIsQuitting()) {
        rc = OS_TIMER_EINVAL;
    } else if (limit && (g_count >= OS_TIMER_MAX_NUM || g_count >= g_slotNum)) {
        PlovTimerDebug("timer full, g_reltmNum: %d", (int)g_count);
        rc = OS_TIMER_ENOMEM;
    } else if (callback == NULL) {
        PlovTimerDebug("timeout null");
        rc = OS_TIMER_EINVAL;
    } else if (g_freeHead == NULL) {
        PlovTimerDebug("MallocReltimerIndex error");
        rc = OS_TIMER_ENOMEM;
    } else {
        uintptr_t *slot = g_freeHead;
        g_freeHead = (uintptr_t *)*slot;
        timer->callback = callback;
        timer->mode = (u8)mode;
        timer->slotIndex = (u32)(slot - g_slots);
        timer->line = line;
        if (file != NULL) {
            (void)strncpy_s(timer->file, sizeof(timer->file), file, sizeof(timer->file) - 1);
        }
        *slot = (uintptr_t)timer;
        g_count++;
        *out = slot;
    }
    OsMutexUnLock(&g_tableLock);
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
    OsMutexLock(&g_tableLock);
    RelTimer *timer = Lookup(handle);
    if (timer != NULL) {
        work->timer = timer;
        work->timeoutMs = timeoutMs;
        work->arg = arg;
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

static u32 Stop(OsRelTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut, int wantArg)
{
    if (wantArg && argOut == NULL) {
        return OS_TIMER_EINVAL;
    }
    StopWork *work = TskletNodeAlloc(sizeof(StopWork), StopTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    OsMutexLock(&g_tableLock);
    RelTimer *timer = Lookup(handle);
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

u32 PLOV_StopRelTimerSafe(OsRelTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return Stop(handle, done, doneArg, NULL, 0);
}

u32 OsStopRelTimerSafe(OsRelTimer handle, OsTimerDoneProc done, void *doneArg)
{
    return PLOV_StopRelTimerSafe(handle, done, doneArg);
}

u32 PLOV_StopRelTimerSafeEx(OsRelTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return Stop(handle, done, doneArg, argOut, 1);
}

u32 OsStopRelTimerSafeEx(OsRelTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut)
{
    return PLOV_StopRelTimerSafeEx(handle, done, doneArg, argOut);
}

u32 PLOV_FreeRelTimer(OsRelTimer handle)
{
    TimerWork *work = TskletNodeAlloc(sizeof(TimerWork), FreeTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    OsMutexLock(&g_tableLock);
    RelTimer *timer = Lookup(handle);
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
    OsMutexLock(&g_tableLock);
    if (!g_ready || TimerIsQuitting()) {
        rc = OS_TIMER_EINVAL;
    } else {
        work->block = block;
        TskletPushBack(&g_tasklets, &work->node);
    }
    OsMutexUnLock(&g_tableLock);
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
