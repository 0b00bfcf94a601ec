/*
 * The handle table that relative and absolute timers share: slots whose
 * free ones chain to each other, the checks that turn a handle back into its
 * record, and the stop and free paths. Callers validate a handle under the
 * table lock and queue a tasklet; the tick thread runs it at its next pass,
 * so the lists a record is in are touched only on that thread. The table
 * lock is taken before a tasklet list's lock.
 */
#define _GNU_SOURCE
#include <assert.h>
#include <errno.h>
#include <stdint.h>

#include "os_mem.h"
#include "timer_internal.h"

/* Turns handles into timer records and moves stop and free work to the tick thread. Stop and free
   allocate their work node first, then Queue looks the handle up and pushes the node within one
   hold of the table lock, so the record cannot be given up in between. StopTasklet and FreeTasklet
   later do the list work without that lock. Prepare and Open bring a table into use in two steps,
   so a failed allocation shows before any handle exists. */
typedef struct {
    TimerWork base;
    OsTimerDoneProc done;
    void *doneArg;
} StopWork;

/* ---- Lock ---- */

void TimerTableLock(TimerTable *table)
{
    OsMutexLock(&table->lock);
    TimerHolderEnter(&table->holder);
}

void TimerTableUnlock(TimerTable *table)
{
    /* Must come before the unlock: afterwards another thread may already have entered itself as
       holder. */
    TimerHolderLeave(&table->holder);
    OsMutexUnLock(&table->lock);
}

static inline int Held(const TimerTable *table)
{
    return TimerHolderIsMe(&table->holder);
}

/* ---- Slots (callers hold the lock) ---- */

static int SlotIn(const uintptr_t *slots, u32 num, uintptr_t value)
{
    uintptr_t base = (uintptr_t)slots;
    /* The end is exclusive: 4 slots of 8 bytes at 0x1000 cover 0x1000 to 0x101f. Besides checking
       handles, this tells a free slot's link, which points into the array, from a record's
       address, which lies outside it. */
    return slots != NULL && value >= base && value < base + (uintptr_t)num * sizeof(uintptr_t);
}

static void PutSlotBack(TimerTable *table, u32 index)
{
    assert(Held(table));
    /* Pushes the slot on the front of the free chain, so the slot freed last is the first one
       reused. */
    table->slots[index] = (uintptr_t)table->freeHead;
    table->freeHead = &table->slots[index];
    if (table->count > 0) {
        table->count--;
    }
}

int TimerTableUsable(const TimerTable *table)
{
    assert(Held(table));
    return table->ready && !TimerIsQuitting();
}

TimerEntry *TimerTableLookup(const TimerTable *table, const void *handle)
{
    assert(Held(table));
    if (!TimerTableUsable(table)) {
        return NULL;
    }
    uintptr_t h = (uintptr_t)handle;
    /* Rejects addresses outside the array or between slots before anything is read through them.
       With slots at 0x1000, 0x1008 is slot 1 while 0x100c is refused. */
    if (!SlotIn(table->slots, table->slotNum, h) || (h - (uintptr_t)table->slots) % sizeof(uintptr_t) != 0) {
        return NULL;
    }
    uintptr_t value = *(const uintptr_t *)h;
    /* A free slot holds 0 at the chain's end or another slot's address otherwise, so a handle
       already given up yields NULL here until its slot is reused. */
    if (value == 0 || SlotIn(table->slots, table->slotNum, value)) {
        return NULL;
    }
    return (TimerEntry *)value;
}

int TimerTableStillValid(const TimerTable *table, const TimerEntry *timer)
{
    assert(Held(table));
    /* Reads the record's slotIndex, so the record itself must not have been released yet. */
    return table->slots != NULL && timer->slotIndex < table->slotNum &&
           table->slots[timer->slotIndex] == (uintptr_t)timer;
}

void *TimerTableTake(TimerTable *table, TimerEntry *timer)
{
    assert(Held(table) && table->freeHead != NULL);
    uintptr_t *slot = table->freeHead;
    /* The free slot's content is the next free slot; it has to be read before the record's address
       overwrites it. */
    table->freeHead = (uintptr_t *)*slot;
    timer->slotIndex = (u32)(slot - table->slots);
    *slot = (uintptr_t)timer;
    table->count++;
    return slot;
}

/* ---- Set-up and tear-down ---- */

int TimerTablePrepare(TimerTable *table, u32 maxNum, uintptr_t **slotsOut)
{
    assert(TimerStartLockHeld());
    *slotsOut = NULL;
    if (TskletInit(&table->tasklets) != OS_TIMER_OK) {
        return EINVAL;
    }
    uintptr_t *slots = NULL;
    if (maxNum > 0) {
        /* The product is formed in 64 bits because the allocator is passed a u32 size: 0x20000000
           slots of 8 bytes need 0x100000000 bytes, which would wrap to 0. */
        if ((u64)maxNum * sizeof(uintptr_t) > 0xffffffffu ||
            (slots = OsMemMallocSetNull(maxNum * (u32)sizeof(uintptr_t))) == NULL) {
            (void)TskletDelinit(&table->tasklets);
            return ENOMEM;
        }
        /* Chains the slots in index order. For maxNum 3, slot 0 points to slot 1, slot 1 to slot
           2, and slot 2 gets 0 below. */
        for (u32 i = 0; i + 1 < maxNum; i++) {
            slots[i] = (uintptr_t)&slots[i + 1];
        }
        slots[maxNum - 1] = 0;
    }
    *slotsOut = slots;
    return 0;
}

void TimerTableUnprepare(TimerTable *table, uintptr_t *slots)
{
    (void)OsMemFree(slots);
    (void)TskletDelinit(&table->tasklets);
}

void TimerTableOpen(TimerTable *table, uintptr_t *slots, u32 maxNum)
{
    assert(TimerStartLockHeld());
    TimerTableLock(table);
    table->slots = slots;
    table->slotNum = maxNum;
    table->freeHead = slots;
    table->count = 0;
    table->ready = 1;
    TimerTableUnlock(table);
}

void TimerTableClose(TimerTable *table)
{
    TimerTableLock(table);
    /* Keeps the array in locals and clears the table under the lock, so later lookups fail while
       the records are freed outside it. */
    uintptr_t *slots = table->slots;
    u32 num = table->slotNum;
    table->ready = 0;
    table->slots = NULL;
    table->slotNum = 0;
    table->freeHead = NULL;
    table->count = 0;
    TimerTableUnlock(table);
    for (u32 i = 0; i < num; i++) {
        uintptr_t value = slots[i];
        if (value != 0 && !SlotIn(slots, num, value)) {
            (void)OsMemFree((void *)value);
        }
    }
    if (slots != NULL) {
        (void)OsMemFree(slots);
    }
    (void)TskletDelinit(&table->tasklets);
}

/* ---- Tasklets (tick thread) ---- */

static void StopTasklet(void *arg)
{
    assert(TimerOnTickThread());
    StopWork *work = arg;
    work->base.table->remove(work->base.timer);
    /* Runs after the record has left the lists, so done can rely on the stop having taken effect. */
    if (work->done != NULL) {
        work->done(work->doneArg);
    }
}

static void FreeTasklet(void *arg)
{
    assert(TimerOnTickThread());
    TimerWork *work = arg;
    /* The record's link sits inside the record, so it must leave the lists before its memory is
       freed. */
    work->table->remove(work->timer);
    (void)OsMemFree(work->timer);
}

/* ---- Queued work ---- */

/* Under the lock: hands work for timer to the tick thread; giveBack frees
 * the handle at once. */
static void PushLocked(TimerTable *table, TimerWork *work, TimerEntry *timer, int giveBack)
{
    assert(Held(table));
    /* The handle dies here, but the record lives on until FreeTasklet runs. Later lookups of the
       handle no longer find this record, so no new work for it can follow the free. */
    if (giveBack) {
        PutSlotBack(table, timer->slotIndex);
    }
    work->table = table;
    work->timer = timer;
    TskletPushBack(&table->tasklets, &work->node);
}

static u32 Queue(TimerTable *table, const void *handle, TimerWork *work, int giveBack, void **argOut)
{
    TimerTableLock(table);
    TimerEntry *timer = TimerTableLookup(table, handle);
    if (timer != NULL) {
        if (argOut != NULL) {
            *argOut = __atomic_load_n(&timer->arg, __ATOMIC_ACQUIRE);
        }
        PushLocked(table, work, timer, giveBack);
    }
    TimerTableUnlock(table);
    /* The node is freed here only if it was never pushed; once queued it belongs to the tick
       thread and may already be gone. */
    if (timer == NULL) {
        TskletNodeFree(work);
        errno = EINVAL;
        return OS_TIMER_EINVAL;
    }
    return OS_TIMER_OK;
}

u32 TimerTableQueue(TimerTable *table, const void *handle, TimerWork *work)
{
    return Queue(table, handle, work, 0, NULL);
}

u32 TimerTableStop(TimerTable *table, const void *handle, OsTimerDoneProc done, void *doneArg, void **argOut,
                   int wantArg)
{
    if (wantArg && argOut == NULL) {
        return OS_TIMER_EINVAL;
    }
    StopWork *work = TskletNodeAlloc(sizeof(StopWork), StopTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    /* Filled in before Queue, since the tick thread may run the node as soon as it is pushed. */
    work->done = done;
    work->doneArg = doneArg;
    return Queue(table, handle, &work->base, 0, wantArg ? argOut : NULL);
}

u32 TimerTableFree(TimerTable *table, const void *handle)
{
    TimerWork *work = TskletNodeAlloc(sizeof(TimerWork), FreeTasklet);
    if (work == NULL) {
        return OS_TIMER_ENOMEM;
    }
    return Queue(table, handle, work, 1, NULL);
}

void TimerTableFreeFired(TimerTable *table, TimerEntry *timer)
{
    assert(TimerOnTickThread());
    TimerWork *work = TskletNodeAlloc(sizeof(TimerWork), FreeTasklet);
    TimerTableLock(table);
    /* The timer's own callback may have freed the handle already; the slot then no longer holds
       this record, and a second free is not queued. Without memory for the node, the timer keeps
       its handle. */
    if (work != NULL && TimerTableStillValid(table, timer)) {
        PushLocked(table, work, timer, 1);
        /* The list owns the node now; clearing the pointer keeps the call below from freeing it. */
        work = NULL;
    }
    TimerTableUnlock(table);
    TskletNodeFree(work);
}
