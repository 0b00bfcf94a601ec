/*
 * What the files of the timer library share and nobody else may use: the
 * engine state of the tick engine, the set-up and tear-down of its two timer
 * kinds, the handle table both kinds use, tasklet nodes allocated ahead of
 * time, intrusive lists, lock holders for asserts and the logging shorthands.
 *
 * Lock order of the tick engine, outermost first: the hook mutex (held while
 * the tick thread runs the hooks, so around every callback), the start
 * mutex, the relative table's lock, the absolute table's lock, a tasklet
 * list's lock (held while its items run). The start mutex takes the hook
 * mutex only while no tick thread runs, to register the engine's hooks.
 */
#ifndef TIMER_INTERNAL_H
#define TIMER_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "os_timer.h"

#ifdef __cplusplus
#error "plain C only"
#endif

/* A mutex that is usable without a first-lock set-up. */
#define TIMER_MUTEX_READY { PTHREAD_MUTEX_INITIALIZER, OS_MUTEX_READY_MARKER }

#define TIMER_LOG(level, ...) TimerDebugLog(__FILE__, __LINE__, (level), __VA_ARGS__)

/* ---- Lock holders and the tick thread, for asserts (tick_engine.c) ---- */

/* Who holds a mutex. The holder enters right after locking and leaves right
 * before unlocking (and around a condition wait); any thread may ask whether
 * it is the holder. A recursive mutex counts its depth. */
typedef struct {
    const void *owner; /* atomic: the holder's TimerSelf(), or NULL */
    u32 depth;         /* the holder's only */
} TimerHolder;

void TimerHolderEnter(TimerHolder *holder);
void TimerHolderLeave(TimerHolder *holder);
int TimerHolderIsMe(const TimerHolder *holder);
/* True on the "OS_TIMER_TASK" thread. */
int TimerOnTickThread(void);
/* True while the caller holds the start mutex. */
int TimerStartLockHeld(void);

/* ---- Engine state (tick_engine.c) ---- */

/* Set under both handle-table mutexes while the engine stops. */
int TimerIsQuitting(void);
/* Table sizes for the next start. */
u32 TimerRelMaxNum(void);
u32 TimerAbsMaxNum(void);

/* ---- Tasklets: a node allocated before the work is committed ---- */

/* A node whose arg is the node itself, so work records can embed it as their
 * first member; TskletInvokeall frees the whole record after running it. */
void *TskletNodeAlloc(size_t size, TskletFn fn);
void TskletNodeFree(void *node);
void TskletPushBack(TskletList *list, TskletNode *node);
void TskletPushFront(TskletList *list, TskletNode *node);

/* ---- Intrusive lists: circular, with the head as anchor ---- */

typedef struct TimerLink {
    struct TimerLink *next;
    struct TimerLink *prev; /* both null while the node is in no list */
} TimerLink;

static inline void TimerListInit(TimerLink *head)
{
    head->next = head;
    head->prev = head;
}

static inline int TimerListEmpty(const TimerLink *head)
{
    return head->next == head;
}

static inline void TimerListInsertBefore(TimerLink *pos, TimerLink *node)
{
    node->next = pos;
    node->prev = pos->prev;
    pos->prev->next = node;
    pos->prev = node;
}

/* Does nothing for a node in no list. */
static inline void TimerListUnlink(TimerLink *node)
{
    if (node->next == NULL) {
        return;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = NULL;
    node->prev = NULL;
}

/* ---- Handle tables of the relative and absolute timers (timer_table.c) ---- */

/* What a record of a handle table starts with. */
typedef struct {
    TimerLink link; /* tick thread only; first: its lists hold the records themselves */
    void *arg;      /* atomic: written on the tick thread, read at once by a stop on any thread */
    u32 slotIndex;  /* under the table lock */
} TimerEntry;

/*
 * A handle is the address of a slot. A used slot holds its record's address,
 * a free one the address of the next free slot or 0. Callers validate a
 * handle under the lock and queue a tasklet; the tick thread does the work.
 */
typedef struct TimerTable {
    OsMutex lock;
    TimerHolder holder;  /* who holds lock */
    uintptr_t *slots;    /* under lock, the slots' contents too */
    u32 slotNum;         /* under lock */
    uintptr_t *freeHead; /* under lock */
    u32 count;           /* under lock */
    int ready;           /* under lock */
    TskletList tasklets; /* under its own lock; made and closed while no tick thread uses it */
    /* Takes a record off the tick thread's lists (tick thread only); set once. */
    void (*remove)(TimerEntry *timer);
} TimerTable;

#define TIMER_TABLE_INIT(removeFn) { .lock = TIMER_MUTEX_READY, .remove = (removeFn) }

void TimerTableLock(TimerTable *table);
void TimerTableUnlock(TimerTable *table);

/* The head of every tasklet record that works on one timer. */
typedef struct {
    TskletNode node;
    TimerTable *table;
    TimerEntry *timer;
} TimerWork;

/* The tasklet list and a chained slot array for maxNum handles, not yet in
 * use: 0, EINVAL or ENOMEM, with nothing left behind on failure. */
int TimerTablePrepare(TimerTable *table, u32 maxNum, uintptr_t **slotsOut);
/* Undoes a prepare whose slots were never opened. */
void TimerTableUnprepare(TimerTable *table, uintptr_t *slots);
/* Puts prepared slots in use; the table takes handles from now on. */
void TimerTableOpen(TimerTable *table, uintptr_t *slots, u32 maxNum);
/* Closes the table, frees every record in it, its slots and tasklet list. */
void TimerTableClose(TimerTable *table);

/* Callers of the next four hold the table lock (asserted). */
/* Open and the engine not quitting. */
int TimerTableUsable(const TimerTable *table);
/* The record behind a used slot's handle, or NULL for anything else. */
TimerEntry *TimerTableLookup(const TimerTable *table, const void *handle);
/* The record still owns its slot: not freed, and the slot not reused. */
int TimerTableStillValid(const TimerTable *table, const TimerEntry *timer);
/* Puts timer in the first free slot (the caller checked there is one) and
 * returns that slot's handle. */
void *TimerTableTake(TimerTable *table, TimerEntry *timer);

/* Queues work (a record from TskletNodeAlloc that starts with a TimerWork)
 * for the timer behind handle: 0, or EINVAL with errno set and work freed. */
u32 TimerTableQueue(TimerTable *table, const void *handle, TimerWork *work);
/* Queued stop; done runs on the tick thread after it. With wantArg, argOut
 * (required) receives the timer's current argument. */
u32 TimerTableStop(TimerTable *table, const void *handle, OsTimerDoneProc done, void *doneArg, void **argOut,
                   int wantArg);
/* Gives the handle up at once and queues freeing the record. */
u32 TimerTableFree(TimerTable *table, const void *handle);
/* On the tick thread, after a freeing timer fired: the same as freeing its
 * handle, unless the handle is gone already or there is no memory. */
void TimerTableFreeFired(TimerTable *table, TimerEntry *timer);

/* ---- The two timer kinds (rel_timer.c, abs_timer.c) ---- */

/* The tick thread sleeps through ticks in which no hook has work. A hook
 * may say, on the tick thread between rounds, in how many ticks (1 to
 * limit) it next has work; one that does not is run every period ticks.
 * Queued tasklets wake the thread, and while they wait a hook's next work
 * is the next tick. */
typedef u32 (*TickAheadFn)(u32 limit);
u32 PetimerSetTickhookAhead(PetimerTickhookFn fn, TickAheadFn ahead);
int TskletPending(TskletList *list);

/* On the tick thread, in a round of the hooks: the whole ticks by which
 * the run-time clock is past the tick being run, which comes roundLeft
 * ticks before the round's last (callbacks and late wakes make it more). */
u32 TickTicksBehind(u32 roundLeft);

/* Called under the start mutex; 0 or an errno value. */
int RelTimerSetUp(u32 maxNum);
int AbsTimerSetUp(u32 maxNum);
/* On the tick thread at the end: run pending work, free everything. */
void RelTimerRunPending(void);
void AbsTimerRunPending(void);
void RelTimerTearDown(void);
void AbsTimerTearDown(void);
/* The handle-table mutexes, taken to set the quitting flag; the relative
 * table's first. */
void RelTimerLockTable(void);
void RelTimerUnlockTable(void);
void AbsTimerLockTable(void);
void AbsTimerUnlockTable(void);

/* ---- Relative timer creation shared with groups (rel_timer.c) ---- */

/* 0 and the handle, or an errno value; limit applies the create limit. */
u32 RelTimerCreate(OsTimerProc callback, u32 mode, u32 line, const char *file, int limit, OsRelTimer *out);

#endif /* TIMER_INTERNAL_H */
