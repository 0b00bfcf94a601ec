/*
 * The two timer engines of the OS layer.
 *
 * The tick engine runs one thread, "OS_TIMER_TASK", that ticks every 10 ms
 * and drives relative timers, absolute (calendar) timers, relative timer
 * groups and deferred work items (tasklets). Callers only validate a handle
 * and queue the work: every change to the wheel and every timer callback
 * happens on the tick thread, at the next tick.
 *
 * The timer manager keeps up to 256 periodic or one-shot timers on a
 * five-level cascading wheel. Its "NewTime" thread advances the wheel once
 * per period and hands each expired timer to a task queue; the
 * "OS_TIMER_CONSUMER" thread runs the callbacks one at a time, in expiry
 * order, with no lock held.
 *
 * Both engines write diagnostics only to the debug sink registered with
 * OsTimerRegDebugTrace. Each Os function forwards unchanged to its PLOV_
 * twin, which takes the same arguments.
 */
#ifndef OS_TIMER_H
#define OS_TIMER_H

#include <pthread.h>
#include <stddef.h>

#include "nuvi_base.h"
#include "os_lock.h"
#include "os_time.h"

NUVI_EXTERN_C_BEGIN

/* ======================================================================
 * Debug output (shared by both engines)
 * ====================================================================== */

/* Receives one diagnostic text; the text is valid only during the call. */
typedef void (*OsTimerDebugFunc)(const char *text);

#define OS_TIMER_LOG_DEBUG 0 /* never written */
#define OS_TIMER_LOG_INFO 1
#define OS_TIMER_LOG_WARN 2
#define OS_TIMER_LOG_ERROR 3
#define OS_TIMER_LOG_FATAL 4

/* Longest text TimerDebugLog hands to the sink, NUL included. */
#define OS_TIMER_DEBUG_LOG_MAX 1024
/* Longest text PlovTimerDebug hands to the sink, NUL included. */
#define OS_TIMER_DEBUG_MAX 512

/* Sets the debug sink; null switches debug output off. Until a sink is set an
 * internal one formats each text and discards it. */
NUVI_API void OsTimerRegDebugTrace(OsTimerDebugFunc fn);
NUVI_API void PLOV_TimerRegDebugTrace(OsTimerDebugFunc fn);

/* "<FILE: name LINE:line> <LEVEL> " and the message, for levels 1..4 only. */
NUVI_API void TimerDebugLog(const char *file, u32 line, u32 level, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* The formatted message alone, cut to OS_TIMER_DEBUG_MAX - 1 characters. */
NUVI_API void PlovTimerDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* ======================================================================
 * Tick engine
 * ====================================================================== */

/* Results of the tick engine. */
#define OS_TIMER_OK 0
#define OS_TIMER_ENOMEM 12 /* out of memory (errno is set too) */
#define OS_TIMER_EINVAL 22 /* invalid handle or argument, or the engine is quitting */

#define OS_TIMER_TICK_MS 10
/* Default size of each handle table, and the most timers of a kind a create
 * accepts whatever the table size. */
#define OS_TIMER_MAX_NUM 2000
/* Buckets of the relative wheel; one revolution is this many ticks. */
#define OS_TIMER_WHEEL_SIZE 1024
/* A callback running longer than this writes a warning. */
#define OS_TIMER_SLOW_CALLBACK_MS 100
/* Line of a timer whose creator gave none. */
#define OS_TIMER_NO_LINE 0xdeaddeadu

/* Modes of a relative timer. */
#define OS_REL_TIMER_PERIODIC 0     /* re-armed with the same time-out after each expiry */
#define OS_REL_TIMER_ONESHOT 1      /* fires once, stays allocated and can be started again */
#define OS_REL_TIMER_ONESHOT_FREE 2 /* fires once and frees itself; the handle is then invalid */

/* Modes of an absolute timer (bits). */
#define OS_ABS_TIMER_EVERY 0 /* fires at every matching second */
#define OS_ABS_TIMER_STOP 1  /* stops after it fired */
#define OS_ABS_TIMER_FREE 2  /* frees itself after it fired */

/* Handles: the address of a slot in the engine's handle table. */
typedef void *OsRelTimer;
typedef void *OsAbsTimer;

/* Timer callback and stop-completion function. */
typedef void (*OsTimerProc)(void *arg);
typedef void (*OsTimerDoneProc)(void *doneArg);

/*
 * Starts the tick thread with the caller's attributes (default ones for
 * null), unless it already runs; stores the thread in threadOut when it starts
 * it. 0, -1 while the engine is quitting, or the error of a failed start.
 */
NUVI_API int OsStartTimerTask(pthread_t *threadOut, const pthread_attr_t *attr);
NUVI_API int PLOV_StartTimerTask(pthread_t *threadOut, const pthread_attr_t *attr);
NUVI_API int petimer_start(pthread_t *threadOut, const pthread_attr_t *attr);

/*
 * Stops the engine: the tick thread runs the pending tasklets, frees every
 * timer and ends; then the engine can be started again. Every handle is
 * invalid afterwards. -1 when no thread runs or it is already quitting, else 0.
 * Must not be called from a timer callback.
 */
NUVI_API int OsStopTimerTask(void);
NUVI_API int PLOV_StopTimerTask(void);

/* Table sizes used at the next start; no effect while the engine runs. */
NUVI_API void OsTmrSetMaxReltmNum(u32 n);
NUVI_API void PLOV_TmrSetMaxReltmNum(u32 n);
NUVI_API void OsTmrSetMaxAbstmNum(u32 n);
NUVI_API void PLOV_TmrSetMaxAbstmNum(u32 n);

/* Always 0. */
NUVI_API u32 OsGetTmInfo(void);
NUVI_API u32 PLOV_GetTmInfo(void);
/* Does nothing. */
NUVI_API void OsPrintTmInfo(void);
NUVI_API void PLOV_PrintTmInfo(void);

/* ---- Relative timers (results: 0, OS_TIMER_EINVAL, OS_TIMER_ENOMEM) ---- */

/*
 * Creates a stopped relative timer, starting the engine if needed. Null for a
 * mode above 2, a null callback, a failed engine start, when OS_TIMER_MAX_NUM
 * (or the table size) timers are in use, or when no slot is free. file may be
 * null; it is copied, cut to OS_TIMER_FILE_NAME_MAX - 1 characters.
 */
#define OS_TIMER_FILE_NAME_MAX 64
NUVI_API OsRelTimer OsCreateRelTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file);
NUVI_API OsRelTimer PLOV_CreateRelTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file);

/*
 * Starts (or restarts) the timer at the next tick: it fires after
 * (timeoutMs + 5) / 10 ticks, at least 1, and its callback gets arg.
 */
NUVI_API u32 OsStartRelTimer(OsRelTimer handle, u32 timeoutMs, void *arg);
NUVI_API u32 PLOV_StartRelTimer(OsRelTimer handle, u32 timeoutMs, void *arg);

/* Creates a self-freeing one-shot timer and starts it. The create limit does
 * not apply here, only the table size. */
NUVI_API u32 OsStartRelTimerSimple(u32 timeoutMs, OsTimerProc callback, void *arg);
NUVI_API u32 PLOV_StartRelTimerSimple(u32 timeoutMs, OsTimerProc callback, void *arg);

/*
 * Stops the timer at the next tick and then calls done(doneArg) when done is
 * given. The timer stays allocated. done runs on the tick thread while the
 * engine's work list is held, so it must not start, stop or free timers of
 * the same kind.
 */
NUVI_API u32 OsStopRelTimerSafe(OsRelTimer handle, OsTimerDoneProc done, void *doneArg);
NUVI_API u32 PLOV_StopRelTimerSafe(OsRelTimer handle, OsTimerDoneProc done, void *doneArg);
/* The same, and stores the timer's current argument in argOut at once. */
NUVI_API u32 OsStopRelTimerSafeEx(OsRelTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut);
NUVI_API u32 PLOV_StopRelTimerSafeEx(OsRelTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut);

/* Frees the timer: the handle is invalid at once, the timer is taken out of
 * the wheel at the next tick. */
NUVI_API u32 OsFreeRelTimer(OsRelTimer handle);
NUVI_API u32 PLOV_FreeRelTimer(OsRelTimer handle);

/* Frees block (from OsMemMalloc) on the tick thread after everything queued
 * before it. OS_TIMER_EINVAL for null, while quitting or while the engine is
 * not running. */
NUVI_API u32 OsFreeRelTimerArgSafe(void *block);
NUVI_API u32 PLOV_FreeRelTimerArgSafe(void *block);

/* ---- Absolute timers (the same results) ---- */

/* Creates a stopped absolute timer; null for a mode above 2, a null callback,
 * a failed engine start, a full table or OS_TIMER_MAX_NUM timers in use. */
NUVI_API OsAbsTimer OsCreateAbsTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file);
NUVI_API OsAbsTimer PLOV_CreateAbsTimerM(OsTimerProc callback, u32 mode, u32 line, const char *file);

/*
 * Arms the timer to fire at every local second that matches calendar (month
 * 1..12, full year, -1 in second, minute, hour, day, month or year for "any").
 * The calendar must pass OsIsSysTimeValid.
 */
NUVI_API u32 OsStartAbsTimer(OsAbsTimer handle, const OsSysTime *calendar, void *arg);
NUVI_API u32 PLOV_StartAbsTimer(OsAbsTimer handle, const OsSysTime *calendar, void *arg);
NUVI_API u32 OsStopAbsTimerSafe(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg);
NUVI_API u32 PLOV_StopAbsTimerSafe(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg);
NUVI_API u32 OsStopAbsTimerSafeEx(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut);
NUVI_API u32 PLOV_StopAbsTimerSafeEx(OsAbsTimer handle, OsTimerDoneProc done, void *doneArg, void **argOut);
NUVI_API u32 OsFreeAbsTimer(OsAbsTimer handle);
NUVI_API u32 PLOV_FreeAbsTimer(OsAbsTimer handle);

/* 1 when the calendar passes OsIsValidSysTime and its day is below 32, else 0. */
NUVI_API int OsIsSysTimeValid(const OsSysTime *calendar);
NUVI_API int PQX_IsSysTimeValid(const OsSysTime *calendar);
/* Days of a month, as OsMaxDate. */
NUVI_API int Max_date(int year, int month);

/* ---- Relative timer groups ---- */

#define OS_TMR_GRP_ERR_NULL_OUT 0x80030001u
#define OS_TMR_GRP_ERR_COUNT 0x80030003u
#define OS_TMR_GRP_ERR_NOMEM 0x80030004u
#define OS_TMR_GRP_ERR_NULL_CALLBACK 0x80030005u
#define OS_TMR_GRP_ERR_START_GROUP 0x80030006u
#define OS_TMR_GRP_ERR_START_INDEX 0x80030008u
#define OS_TMR_GRP_ERR_START_MODE 0x80030009u
#define OS_TMR_GRP_ERR_START_TIMER 0x8003000au
#define OS_TMR_GRP_ERR_STOP_NULL 0x8003000bu
#define OS_TMR_GRP_ERR_STOP_STATE 0x8003000cu
#define OS_TMR_GRP_ERR_STOP_INDEX 0x8003000du
#define OS_TMR_GRP_ERR_STOP_TIMER 0x8003000eu
#define OS_TMR_GRP_ERR_STOP_IDLE 0x8003000fu
#define OS_TMR_GRP_ERR_FREE_NULL 0x80030010u
#define OS_TMR_GRP_ERR_FREE_STATE 0x80030011u
#define OS_TMR_GRP_ERR_FREE_TIMER 0x80030012u

/* Modes of a group item. */
#define OS_TMR_GRP_PERIODIC 0
#define OS_TMR_GRP_ONESHOT 1

typedef struct OsRelTimerGroup OsRelTimerGroup;
/* Called on the tick thread with the item's index and the value it was started with. */
typedef void (*OsRelTimerGrpProc)(u32 index, u32 value);

/* A group of count items sharing callback. */
NUVI_API u32 OsInitReltimerGrp(OsRelTimerGroup **groupOut, u32 count, OsRelTimerGrpProc callback);
NUVI_API u32 PLOV_InitReltimerGrp(OsRelTimerGroup **groupOut, u32 count, OsRelTimerGrpProc callback);
/* Starts item index unless it runs (then 0 and nothing changes). Mode 0
 * repeats every timeoutMs, mode 1 fires once; the item stays running until
 * it is stopped. */
NUVI_API u32 OsStartRelTimerofGrp(OsRelTimerGroup *group, u32 index, u32 timeoutMs, u32 value, u32 mode);
NUVI_API u32 PLOV_StartRelTimerofGrp(OsRelTimerGroup *group, u32 index, u32 timeoutMs, u32 value, u32 mode);
/* Stops and frees the item's timer and marks the item idle. */
NUVI_API u32 OsStopRelTimerofGrp(OsRelTimerGroup *group, u32 index);
NUVI_API u32 PLOV_StopRelTimerofGrp(OsRelTimerGroup *group, u32 index);
/* Frees every item's timer, then the group on the tick thread; the group must
 * not be used afterwards. */
NUVI_API u32 OsFreeRelTimerGrp(OsRelTimerGroup *group);
NUVI_API u32 PLOV_FreeRelTimerGrp(OsRelTimerGroup *group);

/* ---- Tick hooks: functions the tick thread calls every period ticks ---- */

/* Called on the tick thread with the ticks accumulated since its last call. */
typedef void (*PetimerTickhookFn)(u32 ticks);
/* Adds a hook in front of the others: 0, 22 for a null function or period 0,
 * 12 without memory. */
NUVI_API u32 PetimerRegisterTickhook(PetimerTickhookFn fn, u32 period);
/* Removes the first hook with that function: 0, or 22 for null or none found. */
NUVI_API u32 PetimerDeregisterTickhook(PetimerTickhookFn fn);

/* ---- Tasklet lists: deferred work items run in order ---- */

typedef void (*TskletFn)(void *arg);
typedef struct TskletNode {
    struct TskletNode *next; /* under the list's lock while linked */
    struct TskletNode *prev; /* under the list's lock while linked */
    TskletFn fn;
    void *arg;
} TskletNode;
typedef struct {
    TskletNode anchor; /* circular list head; its links under lock */
    OsMutex lock;
} TskletList;

/* 0, or 22 for a null list or when the mutex can't be made. */
NUVI_API u32 TskletInit(TskletList *list);
/* Appends an item: 0, 22 for a null list or function, 12 without memory. */
NUVI_API u32 TskletInvokelater(TskletList *list, TskletFn fn, void *arg);
/* Puts an item in front: the same results. */
NUVI_API u32 TskletInvokefirst(TskletList *list, TskletFn fn, void *arg);
/* Runs every item in order and frees it, holding the list's mutex throughout:
 * an item must not add to its own list. 0, or 22 for a null list. */
NUVI_API u32 TskletInvokeall(TskletList *list);
/* Frees the items without running them and destroys the mutex. */
NUVI_API u32 TskletDelinit(TskletList *list);

/* ======================================================================
 * Timer manager
 * ====================================================================== */

#define OS_TMR_MAX_NUM 256      /* timers */
#define OS_TMR_MAX_PARA 8       /* parameter words per timer */
#define OS_TMR_QUEUE_SIZE 256   /* task ring; at most 255 tasks wait */
#define OS_TMR_DEFAULT_PERIOD_MS 10
#define OS_TMR_WAIT_FOREVER 0xffffffffu
#define OS_TMR_VERSION "NUVIUI NEWTIME 24.0.0 2025-3-12"
#define OS_TMR_VERSION_SIZE 32

/* Timer types: 0 one-shot (deleted after it fired), any other value periodic. */
#define OS_TMR_ONESHOT 0
#define OS_TMR_PERIODIC 1

typedef struct OsTmrInfo OsTmrInfo;
/* Runs on the consumer thread with an image of the timer's description. */
typedef void (*OsTmrCallback)(OsTmrInfo *info);

struct OsTmrInfo {
    u32 reserved[5];          /* not read by the manager */
    u32 para[OS_TMR_MAX_PARA];
    u32 paraNum;              /* parameter words used; above 8 is set to 8 */
    u32 interval10Ms;         /* interval in ticks, not 0 */
    u32 tmrType;              /* OS_TMR_ONESHOT or periodic */
    OsTmrCallback callback;
};
NUVI_STATIC_ASSERT(offsetof(OsTmrInfo, callback) == 64, "callback follows 16 words");
NUVI_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(OsTmrInfo) == 72, "OsTmrInfo is 72 bytes");

/*
 * Initialises the manager on its first call in the process: period seconds
 * plus microseconds (0 ms means OS_TMR_DEFAULT_PERIOD_MS), priority 0 or a
 * FIFO priority for the NewTime thread. Later calls return 0 and change
 * nothing. -1 when the task queue or its thread can't be set up.
 */
NUVI_API i32 OsTmrManagerInit(u32 seconds, u32 microseconds, u32 priority);
NUVI_API i32 PLOV_TmrManagerInit(u32 seconds, u32 microseconds, u32 priority);

/* Creates a timer armed at the current tick: 0 and the handle, or -1. */
NUVI_API i32 OsTmrCreate(OsTmrInfo *info, void **handleOut);
NUVI_API i32 PLOV_TmrCreate(OsTmrInfo *info, void **handleOut);

/* Deletes a timer: 0 (also for a handle that names no timer), -1 for null. */
NUVI_API i32 OsTmrDelete(void *handle);
NUVI_API i32 PLOV_TmrDelete(void *handle);

/* Copies OS_TMR_VERSION: 0, or -1 when size is below OS_TMR_VERSION_SIZE or text is null. */
NUVI_API i32 OsNewTimeGetVersion(char *text, u32 size);
NUVI_API i32 BASTEL_NEWTIME_GetVersion(char *text, u32 size);
/* Writes the statistics report: 0 when it fits, 1 otherwise or for null or size 0. */
NUVI_API i32 OsNewTimeGetInfo(char *text, u32 size);
NUVI_API i32 BASTEL_NEWTIME_GetInfo(char *text, u32 size);
/* Clears the statistics of every active timer. */
NUVI_API void BASTEL_NEWTIME_ClearInfo(void);
/* While paused the wheel does not advance, so no timer expires. */
NUVI_API void BASTEL_NEWTIME_Pause(void);
NUVI_API void BASTEL_NEWTIME_Resume(void);
/* Longest wait for room in a full task queue, in µs; OS_TMR_WAIT_FOREVER
 * (the default) waits without limit, otherwise the task is dropped. */
NUVI_API void PLOV_NewTimeSetWaitTime(u32 us);

NUVI_EXTERN_C_END

#endif /* OS_TIMER_H */
