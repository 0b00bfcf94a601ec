#define _GNU_SOURCE
/*
 * The tick engine's frame: start and stop, the "OS_TIMER_TASK" thread that
 * ticks every 10 ms on the run-time clock (sleeping through ticks in which
 * no hook has work), the tick hooks it calls and the
 * tasklet lists through which callers hand work to it. The relative and
 * absolute timers (rel_timer.c, abs_timer.c) are two hooks of this thread.
 * Lock order: the hook mutex, the start mutex, the table locks, a tasklet
 * list's lock (timer_internal.h says when the start mutex takes the hook
 * mutex).
 */
#include <assert.h>
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include "os_mem.h"
#include "os_thread.h"
#include "os_time.h"
#include "timer_internal.h"

/* ---- Lock holders and the tick thread ---- */

static __thread char t_self;       /* its address names the thread */
static __thread int t_onTickThread; /* set by the tick thread itself */

static const void *TimerSelf(void)
{
    return &t_self;
}

void TimerHolderEnter(TimerHolder *holder)
{
    if (__atomic_load_n(&holder->owner, __ATOMIC_RELAXED) == TimerSelf()) {
        holder->depth++;
        return;
    }
    holder->depth = 1;
    __atomic_store_n(&holder->owner, TimerSelf(), __ATOMIC_RELAXED);
}

void TimerHolderLeave(TimerHolder *holder)
{
    assert(TimerHolderIsMe(holder) && holder->depth > 0);
    if (--holder->depth == 0) {
        __atomic_store_n(&holder->owner, NULL, __ATOMIC_RELAXED);
    }
}

int TimerHolderIsMe(const TimerHolder *holder)
{
    return __atomic_load_n(&holder->owner, __ATOMIC_RELAXED) == TimerSelf();
}

int TimerOnTickThread(void)
{
    return t_onTickThread;
}

/* ---- Tasklet lists ---- */

void *TskletNodeAlloc(size_t size, TskletFn fn)
{
    if (size < sizeof(TskletNode) || size > 0xffffffffu) {
        return NULL;
    }
    TskletNode *node = OsMemMallocSetNull((u32)size);
    if (node == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    node->fn = fn;
    node->arg = node;
    return node;
}

void TskletNodeFree(void *node)
{
    if (node != NULL) {
        (void)OsMemFree(node);
    }
}

static void LinkBefore(TskletNode *pos, TskletNode *node)
{
    node->next = pos;
    node->prev = pos->prev;
    pos->prev->next = node;
    pos->prev = node;
}

/* ---- The tick thread's sleep ---- */

static pthread_mutex_t g_sleepLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_sleepCond; /* made once (g_sleepOnce), waited on with g_sleepLock */
static pthread_once_t g_sleepOnce = PTHREAD_ONCE_INIT;
static int g_sleepCondOk; /* set once by MakeSleepCond */
static u32 g_kicks;       /* under g_sleepLock */

static void MakeSleepCond(void)
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) {
        return;
    }
    if (pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(&g_sleepCond, &attr) == 0) {
        g_sleepCondOk = 1;
    }
    pthread_condattr_destroy(&attr);
}

/* Wakes the tick thread: work was queued for it, or it is to quit. */
static void KickTickThread(void)
{
    (void)pthread_once(&g_sleepOnce, MakeSleepCond);
    pthread_mutex_lock(&g_sleepLock);
    g_kicks++;
    if (g_sleepCondOk) {
        pthread_cond_signal(&g_sleepCond);
    }
    pthread_mutex_unlock(&g_sleepLock);
}

static u32 Kicks(void)
{
    pthread_mutex_lock(&g_sleepLock);
    u32 kicks = g_kicks;
    pthread_mutex_unlock(&g_sleepLock);
    return kicks;
}

/* Set on the tick thread while it runs the ticks it slept through: the
 * tasklets wait for the round of the tick that is due now, so work queued
 * during the sleep counts from the clock's tick, not from the last one run. */
static __thread int t_holdTasklets;

void TskletPushBack(TskletList *list, TskletNode *node)
{
    OsMutexLock(&list->lock);
    LinkBefore(&list->anchor, node);
    OsMutexUnLock(&list->lock);
    KickTickThread();
}

void TskletPushFront(TskletList *list, TskletNode *node)
{
    OsMutexLock(&list->lock);
    LinkBefore(list->anchor.next, node);
    OsMutexUnLock(&list->lock);
    KickTickThread();
}

int TskletPending(TskletList *list)
{
    OsMutexLock(&list->lock);
    int pending = list->anchor.next != &list->anchor;
    OsMutexUnLock(&list->lock);
    return pending;
}

u32 TskletInit(TskletList *list)
{
    if (list == NULL) {
        return OS_TIMER_EINVAL;
    }
    list->anchor.next = &list->anchor;
    list->anchor.prev = &list->anchor;
    list->anchor.fn = NULL;
    list->anchor.arg = NULL;
    list->lock.marker = OS_MUTEX_READY_MARKER;
    return OsMutexInit(&list->lock, NULL) == 0 ? OS_TIMER_OK : OS_TIMER_EINVAL;
}

static u32 Invoke(TskletList *list, TskletFn fn, void *arg, int front)
{
    if (list == NULL || fn == NULL) {
        return OS_TIMER_EINVAL;
    }
    TskletNode *node = TskletNodeAlloc(sizeof(TskletNode), fn);
    if (node == NULL) {
        return OS_TIMER_ENOMEM;
    }
    node->arg = arg;
    if (front) {
        TskletPushFront(list, node);
    } else {
        TskletPushBack(list, node);
    }
    return OS_TIMER_OK;
}

u32 TskletInvokelater(TskletList *list, TskletFn fn, void *arg)
{
    return Invoke(list, fn, arg, 0);
}

u32 TskletInvokefirst(TskletList *list, TskletFn fn, void *arg)
{
    return Invoke(list, fn, arg, 1);
}

static void Unlink(TskletNode *node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

/* Takes every item off the list under its lock, running each first when run
 * is set, and frees it. */
static void Drain(TskletList *list, int run)
{
    OsMutexLock(&list->lock);
    while (list->anchor.next != &list->anchor) {
        TskletNode *node = list->anchor.next;
        Unlink(node);
        if (run) {
            node->fn(node->arg);
        }
        TskletNodeFree(node);
    }
    OsMutexUnLock(&list->lock);
}

u32 TskletInvokeall(TskletList *list)
{
    if (list == NULL) {
        return OS_TIMER_EINVAL;
    }
    if (t_holdTasklets) {
        return OS_TIMER_OK;
    }
    Drain(list, 1);
    return OS_TIMER_OK;
}

u32 TskletDelinit(TskletList *list)
{
    if (list == NULL) {
        return OS_TIMER_EINVAL;
    }
    Drain(list, 0);
    OsMutexDestroy(&list->lock);
    return OS_TIMER_OK;
}

/* ---- Tick hooks ---- */

typedef struct TickHook {
    struct TickHook *next; /* under g_hookLock */
    u32 period;            /* set before the hook is linked */
    u32 acc;               /* under g_hookLock, on the tick thread */
    PetimerTickhookFn fn;  /* set before the hook is linked */
    TickAheadFn ahead;     /* under g_hookLock; null: every period ticks */
} TickHook;

static TickHook *g_hooks; /* under g_hookLock */
/* Recursive: a hook may register or remove hooks while the thread runs them. */
static OsMutex g_hookLock = { PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, OS_MUTEX_READY_MARKER };

u32 PetimerRegisterTickhook(PetimerTickhookFn fn, u32 period)
{
    if (fn == NULL || period == 0) {
        return OS_TIMER_EINVAL;
    }
    TickHook *hook = OsMemMallocSetNull(sizeof(TickHook));
    if (hook == NULL) {
        errno = ENOMEM;
        return OS_TIMER_ENOMEM;
    }
    hook->fn = fn;
    hook->period = period;
    OsMutexLock(&g_hookLock);
    hook->next = g_hooks;
    g_hooks = hook;
    OsMutexUnLock(&g_hookLock);
    return OS_TIMER_OK;
}

u32 PetimerDeregisterTickhook(PetimerTickhookFn fn)
{
    if (fn == NULL) {
        return OS_TIMER_EINVAL;
    }
    OsMutexLock(&g_hookLock);
    for (TickHook **link = &g_hooks; *link != NULL; link = &(*link)->next) {
        TickHook *hook = *link;
        if (hook->fn == fn) {
            *link = hook->next;
            OsMutexUnLock(&g_hookLock);
            (void)OsMemFree(hook);
            return OS_TIMER_OK;
        }
    }
    OsMutexUnLock(&g_hookLock);
    return OS_TIMER_EINVAL;
}

u32 PetimerSetTickhookAhead(PetimerTickhookFn fn, TickAheadFn ahead)
{
    OsMutexLock(&g_hookLock);
    for (TickHook *hook = g_hooks; hook != NULL; hook = hook->next) {
        if (hook->fn == fn) {
            hook->ahead = ahead;
            OsMutexUnLock(&g_hookLock);
            return OS_TIMER_OK;
        }
    }
    OsMutexUnLock(&g_hookLock);
    return OS_TIMER_EINVAL;
}

/* Ticks until a hook next has work, 1 to limit. */
static u32 TicksAhead(u32 limit)
{
    assert(TimerOnTickThread());
    u32 ahead = limit;
    OsMutexLock(&g_hookLock);
    for (TickHook *hook = g_hooks; hook != NULL && ahead > 1; hook = hook->next) {
        u32 left = hook->acc >= hook->period ? 1u : hook->period - hook->acc;
        if (hook->ahead != NULL) {
            /* It runs every period ticks: work in n ticks is a run at the first multiple on or after. */
            u32 work = hook->ahead(ahead);
            if (work > left) {
                left += (work - left + hook->period - 1u) / hook->period * hook->period;
            }
        }
        ahead = left < ahead ? left : ahead;
    }
    OsMutexUnLock(&g_hookLock);
    return ahead == 0 ? 1u : ahead;
}

static void RunHooks(u32 ticks)
{
    assert(TimerOnTickThread());
    OsMutexLock(&g_hookLock);
    TickHook *next = NULL;
    for (TickHook *hook = g_hooks; hook != NULL; hook = next) {
        next = hook->next;
        hook->acc += ticks;
        if (hook->acc >= hook->period) {
            u32 count = hook->acc;
            hook->acc = 0;
            hook->fn(count);
        }
    }
    OsMutexUnLock(&g_hookLock);
}

/* ---- Engine state ---- */

static OsMutex g_startLock = TIMER_MUTEX_READY;
static TimerHolder g_startHolder; /* who holds g_startLock */
static int g_started;      /* written under g_startLock, atomically for the fast path of petimer_start */
static int g_quitting;     /* atomic; set under g_startLock and both table locks */
static pthread_t g_thread; /* under g_startLock while started */
static u32 g_relMaxNum = OS_TIMER_MAX_NUM; /* atomic; written under g_startLock while not started */
static u32 g_absMaxNum = OS_TIMER_MAX_NUM; /* atomic; written under g_startLock while not started */

static void StartLock(void)
{
    OsMutexLock(&g_startLock);
    TimerHolderEnter(&g_startHolder);
}

static void StartUnlock(void)
{
    TimerHolderLeave(&g_startHolder);
    OsMutexUnLock(&g_startLock);
}

int TimerStartLockHeld(void)
{
    return TimerHolderIsMe(&g_startHolder);
}

int TimerIsQuitting(void)
{
    return __atomic_load_n(&g_quitting, __ATOMIC_ACQUIRE);
}

u32 TimerRelMaxNum(void)
{
    return __atomic_load_n(&g_relMaxNum, __ATOMIC_RELAXED);
}

u32 TimerAbsMaxNum(void)
{
    return __atomic_load_n(&g_absMaxNum, __ATOMIC_RELAXED);
}

static void SetMax(u32 *target, u32 n)
{
    StartLock();
    if (!g_started) {
        __atomic_store_n(target, n, __ATOMIC_RELAXED);
    }
    StartUnlock();
}

void PLOV_TmrSetMaxReltmNum(u32 n) { SetMax(&g_relMaxNum, n); }
void OsTmrSetMaxReltmNum(u32 n) { PLOV_TmrSetMaxReltmNum(n); }
void PLOV_TmrSetMaxAbstmNum(u32 n) { SetMax(&g_absMaxNum, n); }
void OsTmrSetMaxAbstmNum(u32 n) { PLOV_TmrSetMaxAbstmNum(n); }

u32 PLOV_GetTmInfo(void) { return 0; }
u32 OsGetTmInfo(void) { return PLOV_GetTmInfo(); }
void PLOV_PrintTmInfo(void) {}
void OsPrintTmInfo(void) { PLOV_PrintTmInfo(); }

/* ---- Tick thread ---- */

static void SleepUs(u32 us)
{
    struct timespec left = { .tv_sec = (time_t)(us / 1000000u), .tv_nsec = (long)(us % 1000000u) * 1000L };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

/* Tick thread only: the run time (ms) of the latest tick of the current
 * wake, and the ticks of that wake that come after the round being run. */
static u32 g_wakeTick;
static u32 g_ticksAfterRound;

u32 TickTicksBehind(u32 roundLeft)
{
    assert(TimerOnTickThread());
    u32 due = g_wakeTick - (roundLeft + g_ticksAfterRound) * (u32)OS_TIMER_TICK_MS;
    u32 past = OsGetSysRunTime() - due;
    return (i32)past > 0 ? past / (u32)OS_TIMER_TICK_MS : 0u;
}

/* The most ticks the thread sleeps through at once. */
#define TICK_SLEEP_MAX 100u

/* Sleeps until the run-time clock reads until (ms), or until a kick after
 * kicks was read. */
static void SleepUntilRunTime(u32 until, u32 kicks)
{
    u32 now = OsGetSysRunTime();
    if ((i32)(until - now) <= 0) {
        return;
    }
    if (!g_sleepCondOk) {
        SleepUs((until - now) * 1000u);
        return;
    }
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    u64 ns = (u64)deadline.tv_nsec + (u64)(until - now) * 1000000u;
    deadline.tv_sec += (time_t)(ns / 1000000000u);
    deadline.tv_nsec = (long)(ns % 1000000000u);
    pthread_mutex_lock(&g_sleepLock);
    while (g_kicks == kicks && pthread_cond_timedwait(&g_sleepCond, &g_sleepLock, &deadline) != ETIMEDOUT) {
    }
    pthread_mutex_unlock(&g_sleepLock);
}

/*
 * Ticks are counted on a 10 ms grid of the run-time clock. The thread sleeps
 * to the tick at which a hook next has work (at most TICK_SLEEP_MAX ticks
 * ahead); woken then, late or by queued work, it runs every tick of the grid
 * that passed, so no tick is lost or doubled over time. The ticks slept
 * through run before the tasklets, which wait for the tick due now.
 */
static void *TickThread(void *unused)
{
    (void)unused;
    t_onTickThread = 1;
    OsPthreadSetName("OS_TIMER_TASK");
    (void)pthread_once(&g_sleepOnce, MakeSleepCond);
    u32 last = OsGetSysRunTime(); /* the grid time of the last tick run */
    for (;;) {
        /* Read before the plan: work queued after it kicks past this count. */
        u32 kicks = Kicks();
        if (TimerIsQuitting()) {
            RelTimerRunPending();
            AbsTimerRunPending();
            RelTimerTearDown();
            AbsTimerTearDown();
            break;
        }
        u32 ahead = TicksAhead(TICK_SLEEP_MAX);
        SleepUntilRunTime(last + ahead * (u32)OS_TIMER_TICK_MS, kicks);
        u32 ticks = (OsGetSysRunTime() - last) / (u32)OS_TIMER_TICK_MS;
        if (ticks == 0) {
            continue;
        }
        last += ticks * (u32)OS_TIMER_TICK_MS;
        g_wakeTick = last;
        if (ticks > 1) {
            g_ticksAfterRound = 1;
            t_holdTasklets = 1;
            RunHooks(ticks - 1u);
            t_holdTasklets = 0;
        }
        g_ticksAfterRound = 0;
        RunHooks(1);
    }
    return NULL;
}

int petimer_start(pthread_t *threadOut, const pthread_attr_t *attr)
{
    /* Every timer creation comes here: once the engine runs, it answers
     * without the start lock, so a creator holding a lock of its own that a
     * timer callback also takes adds no order between the two. The quit
     * word is read first: a stop clears it only after it cleared g_started. */
    if (!TimerIsQuitting() && __atomic_load_n(&g_started, __ATOMIC_ACQUIRE)) {
        return 0;
    }
    StartLock();
    if (TimerIsQuitting()) {
        StartUnlock();
        return -1;
    }
    if (g_started) {
        StartUnlock();
        return 0;
    }
    int rc = AbsTimerSetUp(TimerAbsMaxNum());
    if (rc != 0) {
        StartUnlock();
        return rc;
    }
    rc = RelTimerSetUp(TimerRelMaxNum());
    if (rc != 0) {
        AbsTimerTearDown();
        StartUnlock();
        return rc;
    }
    pthread_t thread;
    rc = OsPthreadCreate(&thread, attr, TickThread, NULL);
    if (rc != 0) {
        RelTimerTearDown();
        AbsTimerTearDown();
        StartUnlock();
        return rc;
    }
    g_thread = thread;
    __atomic_store_n(&g_started, 1, __ATOMIC_RELEASE);
    if (threadOut != NULL) {
        *threadOut = thread;
    }
    PlovTimerDebug("Timer initialize success.\n");
    StartUnlock();
    return 0;
}

int PLOV_StartTimerTask(pthread_t *threadOut, const pthread_attr_t *attr)
{
    return petimer_start(threadOut, attr);
}

int OsStartTimerTask(pthread_t *threadOut, const pthread_attr_t *attr)
{
    return PLOV_StartTimerTask(threadOut, attr);
}

int PLOV_StopTimerTask(void)
{
    StartLock();
    if (!g_started || TimerIsQuitting()) {
        StartUnlock();
        return -1;
    }
    RelTimerLockTable();
    AbsTimerLockTable();
    __atomic_store_n(&g_quitting, 1, __ATOMIC_RELEASE);
    AbsTimerUnlockTable();
    RelTimerUnlockTable();
    pthread_t thread = g_thread;
    StartUnlock();
    KickTickThread();

    (void)OsPthreadJoin(thread, NULL);

    StartLock();
    __atomic_store_n(&g_started, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_quitting, 0, __ATOMIC_RELEASE);
    StartUnlock();
    return 0;
}

int OsStopTimerTask(void)
{
    return PLOV_StopTimerTask();
}
