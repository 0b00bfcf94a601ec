/*
 * What the files of the timer library share and nobody else may use: the
 * engine state of the tick engine, the set-up and tear-down of its two timer
 * kinds, tasklet nodes allocated ahead of time, and the logging shorthands.
 */
#ifndef TIMER_INTERNAL_H
#define TIMER_INTERNAL_H

#include "os_timer.h"

#ifdef __cplusplus
#error "plain C only"
#endif

/* A mutex that is usable without a first-lock set-up. */
#define TIMER_MUTEX_READY { PTHREAD_MUTEX_INITIALIZER, OS_MUTEX_READY_MARKER }

#define TIMER_LOG(level, ...) TimerDebugLog(__FILE__, __LINE__, (level), __VA_ARGS__)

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

/* ---- The two timer kinds (rel_timer.c, abs_timer.c) ---- */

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
