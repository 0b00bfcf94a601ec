/*
 * The timer manager: up to 256 timers on a five-level cascading wheel. The
 * "NewTime" thread advances the wheel once per period (sleeping through the
 * periods in which nothing expires) and hands every
 * expired timer's callback and parameter words to a ring of tasks; the
 * "OS_TIMER_CONSUMER" thread runs them. The wheel mutex guards the records,
 * the active list, the wheel and the statistics; the queue mutex guards the
 * ring. The step never waits for room in the ring with the wheel mutex held,
 * so a callback may create and delete timers while the ring is full.
 * Lock order: the init guard, the wheel mutex, the queue mutex.
 *
 * A periodic timer has at most one expiry waiting in the ring: while the
 * consumer is held (a slow callback) its later expiries are counted as
 * missed, so afterwards it fires once, not once per period that passed. A
 * NewTime thread that woke several periods late runs the steps it owes, and
 * a periodic timer that would expire again within them fires once and is
 * re-armed from the last of them, its missed periods counted the same way.
 */
#define _GNU_SOURCE
#include <assert.h>
#include <errno.h>
#include <sched.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>

#include "os_log.h"
#include "os_thread.h"
#include "secbnd.h"
#include "timer_internal.h"

#define NT_LOG(level, ...) TimerDebugLog(__FILE__, __LINE__, (level), __VA_ARGS__)

#define LEVEL1_SLOTS 256u
#define LEVELN_SLOTS 64u
#define UPPER_LEVELS 4u /* levels 2 to 5 */
#define WINDOW_US 1000000u
#define OV1_US 1000u
#define OV10_US 10000u
#define MINUTE_MS 60000u

/* A timer's statistics, under g_wheelLock like the rest of its record. */
typedef struct {
    u64 count;
    u64 totalUs;
    u32 maxUs;
    u32 ov1;
    u32 ov10;
    u32 winTime;
    u32 winCount;
    u32 lastTime;
    u32 lastLen;
    u32 lastCount;
} NtStats;

/* Every field under g_wheelLock. */
typedef struct {
    TimerLink link; /* first: wheel lists hold the records themselves */
    u32 para[OS_TMR_MAX_PARA];
    u32 paraNum;
    u32 period;
    u32 armTick;
    u32 type;
    NtStats stats;
    u32 handing; /* set while a step hands it over; cleared with the record */
    u32 serial;  /* this timer among all that used the record; never 0 */
    u32 queued;  /* an expiry of it waits in the ring (cleared when the consumer takes it) */
    u32 missed;  /* expiries it fell behind and did not fire, in all */
    u32 behind;  /* of those, the ones since its last hand-over */
    OsTmrCallback callback; /* null: the record is free */
} NtTimer;

typedef struct {
    OsTmrCallback callback;
    OsTmrInfo info;
} NtTask;
NUVI_STATIC_ASSERT(sizeof(void *) != 8 || sizeof(NtTask) == 80, "a task entry is 80 bytes");

/* Wheel state. */
static OsMutex g_wheelLock = { PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP, OS_MUTEX_READY_MARKER };
static TimerHolder g_wheelHolder;                     /* who holds g_wheelLock */
static NtTimer g_records[OS_TMR_MAX_NUM];             /* under g_wheelLock */
static NtTimer *g_active[OS_TMR_MAX_NUM];             /* under g_wheelLock */
static u32 g_activeNum;                               /* under g_wheelLock */
static u32 g_nextRecord;                              /* under g_wheelLock */
static u32 g_curTick;                                 /* under g_wheelLock */
static TimerLink g_level1[LEVEL1_SLOTS];              /* under g_wheelLock */
static TimerLink g_upper[UPPER_LEVELS][LEVELN_SLOTS]; /* under g_wheelLock */
static u32 g_cascade[UPPER_LEVELS];                   /* under g_wheelLock */
static u64 g_windowStartUs;                           /* under g_wheelLock */
static u32 g_lastWindowUs;                            /* under g_wheelLock */
static u32 g_lastSerial;                              /* under g_wheelLock */
static int g_initialised;   /* atomic; written under g_wheelLock */
static int g_threadRunning; /* under g_wheelLock */
static u32 g_priority;      /* under g_wheelLock */

/* Task ring. */
static pthread_mutex_t g_queueLock = PTHREAD_MUTEX_INITIALIZER;
static TimerHolder g_queueHolder;        /* who holds g_queueLock */
static pthread_cond_t g_notEmpty;        /* made once under g_initGuard, waited on with g_queueLock */
static pthread_cond_t g_notFull;         /* made once under g_initGuard, waited on with g_queueLock */
static NtTask g_ring[OS_TMR_QUEUE_SIZE]; /* under g_queueLock */
/* The timer each entry of the ring came from. */
typedef struct {
    NtTimer *timer;
    u32 serial;
} NtOwner;
static NtOwner g_ringOwner[OS_TMR_QUEUE_SIZE]; /* under g_queueLock */
static u32 g_readPos;                    /* under g_queueLock */
static u32 g_writePos;                   /* under g_queueLock */
static u32 g_pushCount;                  /* under g_queueLock */
static u32 g_popCount;                   /* under g_queueLock */

static pthread_mutex_t g_initGuard = PTHREAD_MUTEX_INITIALIZER;
static int g_queueReady;                          /* under g_initGuard */
static u32 g_periodMs = OS_TMR_DEFAULT_PERIOD_MS; /* atomic; set once under g_initGuard */

/* Atomics, under no lock. */
static int g_paused;
static u32 g_waitUs = OS_TMR_WAIT_FOREVER;
static u32 g_threadGen; /* a NewTime thread runs while it holds the current value; raised under g_wheelLock */
static pid_t g_newTimeTid;
static u32 g_timeOutCount;
static u32 g_stepCalls;

/* NewTime sleeps to the step of the next expiry, at most NT_SLEEP_STEPS_MAX
 * steps ahead, instead of waking every period to find nothing due; a timer
 * created to expire before that step wakes it. */
#define NT_SLEEP_STEPS_MAX 100u
static pthread_mutex_t g_sleepLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_sleepCond; /* made once (g_sleepOnce), waited on with g_sleepLock */
static pthread_once_t g_sleepOnce = PTHREAD_ONCE_INIT;
static int g_sleepCondOk;          /* set once by MakeSleepCond */
static u32 g_sleepKicks;           /* under g_sleepLock */
static u32 g_wakeTick;             /* under g_wheelLock: the step NewTime sleeps to */
static u64 g_tickNs;               /* under g_wheelLock: when g_curTick's step was due (monotonic), 0 unknown */
static u64 g_nextStepNs;           /* NewTime's own: when the step it runs next was due */

static u64 MonoUs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000u + (u64)ts.tv_nsec / 1000u;
}

static u32 PeriodMs(void)
{
    return __atomic_load_n(&g_periodMs, __ATOMIC_RELAXED);
}

/* ---- Locks ---- */

static void WheelLock(void)
{
    OsMutexLock(&g_wheelLock);
    TimerHolderEnter(&g_wheelHolder);
}

static void WheelUnlock(void)
{
    TimerHolderLeave(&g_wheelHolder);
    OsMutexUnLock(&g_wheelLock);
}

static inline int WheelHeld(void)
{
    return TimerHolderIsMe(&g_wheelHolder);
}

static void QueueLock(void)
{
    pthread_mutex_lock(&g_queueLock);
    TimerHolderEnter(&g_queueHolder);
}

static void QueueUnlock(void)
{
    TimerHolderLeave(&g_queueHolder);
    pthread_mutex_unlock(&g_queueLock);
}

static inline int QueueHeld(void)
{
    return TimerHolderIsMe(&g_queueHolder);
}

/* Waits on cond, which releases the queue mutex meanwhile. */
static void QueueWait(pthread_cond_t *cond, const struct timespec *deadline)
{
    TimerHolderLeave(&g_queueHolder);
    if (deadline == NULL) {
        pthread_cond_wait(cond, &g_queueLock);
    } else {
        pthread_cond_timedwait(cond, &g_queueLock, deadline);
    }
    TimerHolderEnter(&g_queueHolder);
}

/* ---- Lists ---- */

/* Moves every node of from to the end of to. */
static void ListSplice(TimerLink *from, TimerLink *to)
{
    while (!TimerListEmpty(from)) {
        TimerLink *node = from->next;
        TimerListUnlink(node);
        TimerListInsertBefore(to, node);
    }
}

/* ---- Wheel (under g_wheelLock) ---- */

static void Place(NtTimer *timer)
{
    assert(WheelHeld());
    u32 expiry = timer->armTick + timer->period;
    u32 distance = expiry - g_curTick;
    TimerLink *list;
    if (distance < (1u << 8)) {
        list = &g_level1[expiry & 0xffu];
    } else if (distance < (1u << 14)) {
        list = &g_upper[0][(((expiry >> 8) & 63u) - 1u) & 63u];
    } else if (distance < (1u << 20)) {
        list = &g_upper[1][(((expiry >> 14) & 63u) - 1u) & 63u];
    } else if (distance < (1u << 26)) {
        list = &g_upper[2][(((expiry >> 20) & 63u) - 1u) & 63u];
    } else {
        list = &g_upper[3][((expiry >> 26) - 1u) & 63u];
    }
    TimerListInsertBefore(list, &timer->link);
}

/* Re-places the timers of the upper level's current slot, keeping their
 * arming ticks, and goes one level up when that level's counter wraps. */
static void Cascade(u32 level)
{
    assert(WheelHeld());
    TimerLink pending;
    TimerListInit(&pending);
    ListSplice(&g_upper[level][g_cascade[level]], &pending);
    while (!TimerListEmpty(&pending)) {
        NtTimer *timer = (NtTimer *)pending.next;
        TimerListUnlink(&timer->link);
        Place(timer);
    }
    g_cascade[level] = (g_cascade[level] + 1u) & 63u;
    if (g_cascade[level] == 0 && level + 1 < UPPER_LEVELS) {
        Cascade(level + 1);
    }
}

static void ClearWheel(void)
{
    assert(WheelHeld());
    for (u32 i = 0; i < LEVEL1_SLOTS; i++) {
        TimerListInit(&g_level1[i]);
    }
    for (u32 l = 0; l < UPPER_LEVELS; l++) {
        for (u32 i = 0; i < LEVELN_SLOTS; i++) {
            TimerListInit(&g_upper[l][i]);
        }
        g_cascade[l] = 0;
    }
    g_curTick = 0;
    memset(g_records, 0, sizeof(g_records));
    memset(g_active, 0, sizeof(g_active));
    g_activeNum = 0;
    g_nextRecord = 0;
}

static void DeleteTimer(NtTimer *timer)
{
    assert(WheelHeld());
    TimerListUnlink(&timer->link);
    for (u32 i = 0; i < OS_TMR_MAX_NUM; i++) {
        if (g_active[i] == timer) {
            g_active[i] = NULL;
            g_activeNum--;
            break;
        }
    }
    memset(timer, 0, sizeof(*timer));
}

static void CloseWindow(u32 lengthUs)
{
    assert(WheelHeld());
    for (u32 i = 0; i < OS_TMR_MAX_NUM; i++) {
        NtTimer *timer = g_active[i];
        if (timer == NULL) {
            continue;
        }
        timer->stats.lastTime = timer->stats.winTime;
        timer->stats.lastCount = timer->stats.winCount;
        timer->stats.lastLen = lengthUs;
        timer->stats.winTime = 0;
        timer->stats.winCount = 0;
    }
    g_lastWindowUs = lengthUs;
}

static void AddHandOver(NtTimer *timer, u32 us)
{
    assert(WheelHeld());
    NtStats *s = &timer->stats;
    s->count++;
    s->totalUs += us;
    if (us > s->maxUs) {
        s->maxUs = us;
    }
    if (us >= OV1_US) {
        s->ov1++;
    }
    if (us >= OV10_US) {
        s->ov10++;
    }
    s->winTime += us;
    s->winCount++;
}

/* ---- Task ring ---- */

static int RingFull(void)
{
    assert(QueueHeld());
    return (g_writePos + 1u) % OS_TMR_QUEUE_SIZE == g_readPos;
}

static int WaitForRoom(void)
{
    u32 waitUs = __atomic_load_n(&g_waitUs, __ATOMIC_RELAXED);
    if (waitUs == OS_TMR_WAIT_FOREVER) {
        while (RingFull()) {
            QueueWait(&g_notFull, NULL);
        }
        NT_LOG(OS_TIMER_LOG_INFO, "Task queue is not full. Try to submit a new task\n");
        return 1;
    }
    u64 deadline = MonoUs() + waitUs;
    while (RingFull()) {
        u64 now = MonoUs();
        if (now >= deadline) {
            break;
        }
        u64 left = deadline - now;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        u64 ns = (u64)ts.tv_nsec + left * 1000u;
        ts.tv_sec += (time_t)(ns / 1000000000u);
        ts.tv_nsec = (long)(ns % 1000000000u);
        QueueWait(&g_notFull, &ts);
    }
    if (RingFull()) {
        NT_LOG(OS_TIMER_LOG_WARN, "Task queue is full for %u us so a task is thrown.\n", waitUs);
        return 0;
    }
    return 1;
}

/*
 * Queues one task. Called by the step with the wheel mutex held once; while
 * the ring is full the wheel mutex is released, and it is held again on
 * return. 1 when queued, 0 when dropped.
 */
static int PushTask(const NtTask *task, NtOwner owner)
{
    assert(WheelHeld() && g_wheelHolder.depth == 1);
    QueueLock();
    int released = 0;
    int room = 1;
    if (RingFull()) {
        NT_LOG(OS_TIMER_LOG_WARN, "Task queue is full. Cannot accept new tasks.\n");
        WheelUnlock();
        released = 1;
        room = WaitForRoom();
    }
    if (room) {
        g_ring[g_writePos] = *task;
        g_ringOwner[g_writePos] = owner;
        g_writePos = (g_writePos + 1u) % OS_TMR_QUEUE_SIZE;
        g_pushCount++;
        pthread_cond_signal(&g_notEmpty);
    }
    QueueUnlock();
    if (released) {
        WheelLock();
    }
    return room;
}

static void *ConsumerThread(void *unused)
{
    (void)unused;
    OsPthreadSetName("OS_TIMER_CONSUMER");
    NT_LOG(OS_TIMER_LOG_INFO, "Consumer Thread in");
    for (;;) {
        NtTask task;
        QueueLock();
        while (g_readPos == g_writePos) {
            QueueWait(&g_notEmpty, NULL);
        }
        if (memcpy_s(&task, sizeof(task), &g_ring[g_readPos], sizeof(g_ring[g_readPos])) != 0) {
            QueueUnlock();
            NT_LOG(OS_TIMER_LOG_ERROR, "TaskPop failed.");
            continue;
        }
        memset(&g_ring[g_readPos], 0, sizeof(g_ring[g_readPos]));
        NtOwner owner = g_ringOwner[g_readPos];
        g_ringOwner[g_readPos] = (NtOwner){ NULL, 0 };
        g_readPos = (g_readPos + 1u) % OS_TMR_QUEUE_SIZE;
        g_popCount++;
        pthread_cond_signal(&g_notFull);
        QueueUnlock();
        /* Taken: the timer's next expiry may wait in the ring again. */
        WheelLock();
        if (owner.timer != NULL && owner.timer->callback != NULL && owner.timer->serial == owner.serial) {
            owner.timer->queued = 0;
        }
        WheelUnlock();

        u64 begin = MonoUs();
        task.callback(&task.info);
        u32 tookMs = (u32)((MonoUs() - begin) / 1000u);
        if (tookMs > PeriodMs()) {
            NT_LOG(OS_TIMER_LOG_ERROR, "executeTask execution time is too long! takes time %d\n", (int)tookMs);
            NT_LOG(OS_TIMER_LOG_ERROR, "executeTask timer[%p] callback[%p] para[0]:%u\n", (void *)owner.timer,
                   (void *)(uintptr_t)task.callback, task.info.paraNum > 0 ? task.info.para[0] : 0u);
            __atomic_add_fetch(&g_timeOutCount, 1, __ATOMIC_RELAXED);
        }
        if (memset_s(&task, sizeof(task), 0, sizeof(task)) != 0) {
            NT_LOG(OS_TIMER_LOG_ERROR, "Clean executeTask failed.");
        }
    }
    return NULL;
}

static int TaskQueueInit(void)
{
    memset(g_ring, 0, sizeof(g_ring));
    g_readPos = 0;
    g_writePos = 0;
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) {
        return -1;
    }
    int rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (rc == 0) {
        rc = pthread_cond_init(&g_notEmpty, &attr);
    }
    if (rc == 0) {
        rc = pthread_cond_init(&g_notFull, &attr);
        if (rc != 0) {
            pthread_cond_destroy(&g_notEmpty);
        }
    }
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        return -1;
    }
    pthread_attr_t threadAttr;
    pthread_t thread;
    rc = OsPthreadAttrInit(&threadAttr);
    if (rc == 0) {
        (void)OsPthreadAttrSetdetachstate(&threadAttr, PTHREAD_CREATE_DETACHED);
        rc = OsPthreadCreate(&thread, &threadAttr, ConsumerThread, NULL);
        (void)OsPthreadAttrDestroy(&threadAttr);
    }
    if (rc != 0) {
        pthread_cond_destroy(&g_notEmpty);
        pthread_cond_destroy(&g_notFull);
        return -1;
    }
    return 0;
}

/* ---- Step and NewTime thread ---- */

/* Missed periods of timer, counted; written to the sink when they add up
 * to a slow callback's time. */
static void CountMissed(NtTimer *timer, u32 periods)
{
    assert(WheelHeld());
    timer->missed += periods;
    timer->behind += periods;
}

static void ReportBehind(NtTimer *timer)
{
    assert(WheelHeld());
    if ((u64)timer->behind * timer->period * PeriodMs() >= OS_TIMER_SLOW_CALLBACK_MS) {
        NT_LOG(OS_TIMER_LOG_WARN, "timer[%p] fell behind: %u periods missed, %u in all\n", (void *)timer,
               timer->behind, timer->missed);
    }
    timer->behind = 0;
}

/* One wheel step; owed is the number of steps the thread still runs after
 * this one to catch up with the clock. */
static void Step(u32 gen, u32 owed)
{
    __atomic_add_fetch(&g_stepCalls, 1, __ATOMIC_RELAXED);
    if (__atomic_load_n(&g_paused, __ATOMIC_ACQUIRE) || OsGetTId() != __atomic_load_n(&g_newTimeTid, __ATOMIC_ACQUIRE)) {
        return;
    }
    WheelLock();
    /* Checked again under the mutex, so no step slips past a pause. */
    if (__atomic_load_n(&g_paused, __ATOMIC_ACQUIRE) || __atomic_load_n(&g_threadGen, __ATOMIC_ACQUIRE) != gen) {
        WheelUnlock();
        return;
    }
    if (g_activeNum == 0) {
        __atomic_add_fetch(&g_threadGen, 1, __ATOMIC_ACQ_REL);
        __atomic_store_n(&g_newTimeTid, 0, __ATOMIC_RELEASE);
        g_threadRunning = 0;
        WheelUnlock();
        return;
    }
    g_curTick++;
    g_tickNs = g_nextStepNs;
    u32 index = g_curTick & 0xffu;
    if (index == 0) {
        Cascade(0);
    }
    TimerLink expired;
    TimerLink handed;
    TimerListInit(&expired);
    TimerListInit(&handed);
    ListSplice(&g_level1[index], &expired);
    int fired = 0;
    while (!TimerListEmpty(&expired)) {
        NtTimer *timer = (NtTimer *)expired.next;
        if (timer->callback == NULL) {
            NT_LOG(OS_TIMER_LOG_ERROR, "Fatal Error timer msgQid is 0");
            break;
        }
        TimerListUnlink(&timer->link);
        TimerListInsertBefore(&handed, &timer->link);
        if (timer->queued) {
            /* Its last expiry still waits for the consumer. */
            CountMissed(timer, 1);
            continue;
        }
        if (timer->behind != 0) {
            ReportBehind(timer);
        }
        timer->handing = 1;
        timer->queued = 1;
        NtOwner owner = { timer, timer->serial };
        NtTask task;
        memset(&task, 0, sizeof(task));
        task.callback = timer->callback;
        task.info.callback = timer->callback;
        task.info.paraNum = timer->paraNum;
        memcpy(task.info.para, timer->para, sizeof(u32) * timer->paraNum);
        u64 begin = MonoUs();
        int pushed = PushTask(&task, owner);
        u64 end = MonoUs();
        fired = 1;
        if (!timer->handing) {
            continue; /* deleted while the ring was full */
        }
        if (!pushed) {
            timer->queued = 0;
        }
        int oneShot = (timer->type == OS_TMR_ONESHOT);
        AddHandOver(timer, (u32)(end - begin));
        if (g_windowStartUs == 0) {
            g_windowStartUs = end;
        } else if (end - g_windowStartUs > WINDOW_US) {
            CloseWindow((u32)(end - g_windowStartUs));
            g_windowStartUs = end;
        }
        if (oneShot) {
            DeleteTimer(timer);
        }
    }
    u32 periodMs = PeriodMs();
    if (fired && ((u64)g_curTick * periodMs) % MINUTE_MS == periodMs) {
        u32 pushed;
        u32 popped;
        QueueLock();
        pushed = g_pushCount;
        popped = g_popCount;
        QueueUnlock();
        NT_LOG(OS_TIMER_LOG_INFO,
               "g_realTmrPeriodMs:%d, ulCurTime:%u, g_taskPushCount:%u, g_taskPopCount:%u, g_taskTimeOutCount:%u",
               (int)periodMs, g_curTick, pushed, popped, __atomic_load_n(&g_timeOutCount, __ATOMIC_RELAXED));
    }
    ListSplice(&expired, &handed);
    while (!TimerListEmpty(&handed)) {
        NtTimer *timer = (NtTimer *)handed.next;
        TimerListUnlink(&timer->link);
        timer->handing = 0;
        timer->armTick = g_curTick;
        if (owed >= timer->period) {
            /* It would expire again within the steps still owed: once is
             * enough, the next expiry is a period after the last of them. */
            CountMissed(timer, owed / timer->period);
            ReportBehind(timer);
            timer->armTick = g_curTick + owed;
        }
        Place(timer);
    }
    WheelUnlock();
}

static void AddNs(struct timespec *ts, u64 ns)
{
    u64 sum = (u64)ts->tv_nsec + ns;
    ts->tv_sec += (time_t)(sum / 1000000000u);
    ts->tv_nsec = (long)(sum % 1000000000u);
}

/* How far now lies past deadline, 0 when it does not. */
static u64 NsPast(const struct timespec *deadline, const struct timespec *now)
{
    i64 ns = ((i64)now->tv_sec - (i64)deadline->tv_sec) * 1000000000 + (now->tv_nsec - deadline->tv_nsec);
    return ns > 0 ? (u64)ns : 0;
}

static u64 TsNs(const struct timespec *ts)
{
    return (u64)ts->tv_sec * 1000000000u + (u64)ts->tv_nsec;
}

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

static u32 SleepKicks(void)
{
    pthread_mutex_lock(&g_sleepLock);
    u32 kicks = g_sleepKicks;
    pthread_mutex_unlock(&g_sleepLock);
    return kicks;
}

/* Wakes NewTime from its sleep. */
static void KickNewTime(void)
{
    pthread_mutex_lock(&g_sleepLock);
    g_sleepKicks++;
    if (g_sleepCondOk) {
        pthread_cond_signal(&g_sleepCond);
    }
    pthread_mutex_unlock(&g_sleepLock);
}

/* Sleeps until target, or until a kick after kicks was read. */
static void SleepUntil(const struct timespec *target, u32 kicks)
{
    if (!g_sleepCondOk) {
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, target, NULL) == EINTR) {
        }
        return;
    }
    pthread_mutex_lock(&g_sleepLock);
    while (g_sleepKicks == kicks && pthread_cond_timedwait(&g_sleepCond, &g_sleepLock, target) != ETIMEDOUT) {
    }
    pthread_mutex_unlock(&g_sleepLock);
}

/* Steps from the current one to the next expiry, 1 to NT_SLEEP_STEPS_MAX;
 * records where the sleep ends for PLOV_TmrCreate. */
static u32 StepsAhead(void)
{
    WheelLock();
    u32 ahead = NT_SLEEP_STEPS_MAX;
    if (g_activeNum == 0 || __atomic_load_n(&g_paused, __ATOMIC_ACQUIRE)) {
        ahead = 1; /* the next step ends the thread, or a pause is looked at every period */
    }
    for (u32 i = 0; i < OS_TMR_MAX_NUM && ahead > 1; i++) {
        const NtTimer *timer = g_active[i];
        if (timer != NULL && timer->callback != NULL) {
            i32 distance = (i32)(timer->armTick + timer->period - g_curTick);
            u32 steps = distance <= 1 ? 1u : (u32)distance;
            ahead = steps < ahead ? steps : ahead;
        }
    }
    g_wakeTick = g_curTick + ahead;
    WheelUnlock();
    return ahead;
}

/*
 * Steps on a grid of absolute monotonic deadlines one period apart, so the
 * period does not drift. It sleeps to the step of the next expiry; woken
 * there (or late, or by a new timer), it runs a step for each deadline
 * passed, so the wheel keeps the clock's time; a periodic timer fires once
 * in such a run (see Step).
 */
static void *NewTimeThread(void *arg)
{
    u32 gen = (u32)(uintptr_t)arg;
    OsPthreadSetName("NewTime");
    (void)pthread_once(&g_sleepOnce, MakeSleepCond);
    __atomic_store_n(&g_newTimeTid, OsGetTId(), __ATOMIC_RELEASE);
    const u64 periodNs = (u64)PeriodMs() * 1000000u;
    struct timespec deadline; /* when the last step run was due */
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    WheelLock();
    g_tickNs = TsNs(&deadline);
    WheelUnlock();
    while (__atomic_load_n(&g_threadGen, __ATOMIC_ACQUIRE) == gen) {
        /* Read before the plan: a timer made after it kicks past this count. */
        u32 kicks = SleepKicks();
        struct timespec target = deadline;
        AddNs(&target, (u64)StepsAhead() * periodNs);
        SleepUntil(&target, kicks);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        u64 due = NsPast(&deadline, &now) / periodNs;
        for (u64 i = 0; i < due && __atomic_load_n(&g_threadGen, __ATOMIC_ACQUIRE) == gen; i++) {
            AddNs(&deadline, periodNs);
            g_nextStepNs = TsNs(&deadline);
            u64 owed = due - 1 - i;
            Step(gen, owed > 0xffffffffu ? 0xffffffffu : (u32)owed);
        }
    }
    return NULL;
}

/* Under g_wheelLock. */
static int StartNewTime(void)
{
    assert(WheelHeld());
    pthread_attr_t attr;
    if (OsPthreadAttrInit(&attr) != 0) {
        NT_LOG(OS_TIMER_LOG_ERROR, "pthread_attr_init\n");
        NT_LOG(OS_TIMER_LOG_ERROR, "SetTmrThreadPriority\n");
        return -1;
    }
    (void)OsPthreadAttrSetdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (g_priority != 0) {
        const char *failed = NULL;
        int policy = 0;
        struct sched_param param;
        memset(&param, 0, sizeof(param));
        if (OsPthreadAttrSetSchedpolicy(&attr, SCHED_FIFO) != 0) {
            failed = "pthread_attr_setschedpolicy\n";
        } else if (OsPthreadAttrGetSchedpolicy(&attr, &policy) != 0) {
            failed = "pthread_attr_getschedpolicy\n";
        } else if (OsPthreadAttrGetSchedparam(&attr, &param) != 0) {
            failed = "pthread_attr_getschedparam\n";
        } else if ((i64)g_priority < OsSchedGetPriorityMin(policy) || (i64)g_priority > OsSchedGetPriorityMax(policy)) {
            failed = "prameter ulThreadPriority is invalid\n";
        } else {
            param.sched_priority = (int)g_priority;
            if (OsPthreadAttrSetSchedparam(&attr, &param) != 0) {
                failed = "pthread_attr_setschedparam\n";
            }
        }
        if (failed != NULL) {
            NT_LOG(OS_TIMER_LOG_ERROR, "%s", failed);
            NT_LOG(OS_TIMER_LOG_ERROR, "SetTmrThreadPriority\n");
            (void)OsPthreadAttrDestroy(&attr);
            return -1;
        }
    }
    NT_LOG(OS_TIMER_LOG_INFO, "CreateTmrThread in");
    /* The wheel's clock starts again now: a timer made before the new thread
     * has run counts from here, not from the step the last thread ran. */
    g_tickNs = MonoUs() * 1000u;
    u32 gen = __atomic_add_fetch(&g_threadGen, 1, __ATOMIC_ACQ_REL);
    __atomic_store_n(&g_newTimeTid, 0, __ATOMIC_RELEASE);
    pthread_t thread;
    int rc = OsPthreadCreate(&thread, &attr, NewTimeThread, (void *)(uintptr_t)gen);
    (void)OsPthreadAttrDestroy(&attr);
    if (rc != 0) {
        NT_LOG(OS_TIMER_LOG_ERROR, "PLOV_PthreadCreate [%s]\n", "NewTime");
        return -1;
    }
    g_threadRunning = 1;
    return 0;
}

/* ---- Interface ---- */

i32 PLOV_TmrManagerInit(u32 seconds, u32 microseconds, u32 priority)
{
    pthread_mutex_lock(&g_initGuard);
    if (__atomic_load_n(&g_initialised, __ATOMIC_ACQUIRE)) {
        pthread_mutex_unlock(&g_initGuard);
        return 0;
    }
    /* The ring and its consumer are made once; a manager that fell back to
     * uninitialised keeps them. */
    if (!g_queueReady) {
        if (TaskQueueInit() != 0) {
            NT_LOG(OS_TIMER_LOG_ERROR, "PLOV_TaskQueueInit\n");
            pthread_mutex_unlock(&g_initGuard);
            return -1;
        }
        g_queueReady = 1;
    }
    u64 periodMs = (u64)seconds * 1000u + microseconds / 1000u;
    if (periodMs == 0) {
        periodMs = OS_TMR_DEFAULT_PERIOD_MS;
    } else if (periodMs > 0x7fffffffu) {
        periodMs = 0x7fffffffu;
    }
    WheelLock();
    ClearWheel();
    g_windowStartUs = 0;
    g_lastWindowUs = 0;
    g_priority = priority;
    __atomic_store_n(&g_periodMs, (u32)periodMs, __ATOMIC_RELAXED);
    __atomic_store_n(&g_initialised, 1, __ATOMIC_RELEASE);
    WheelUnlock();
    pthread_mutex_unlock(&g_initGuard);
    NT_LOG(OS_TIMER_LOG_INFO, "PLOV_TmrManagerInit success, g_realTmrPeriodMs:%d\n", (int)periodMs);
    return 0;
}

i32 OsTmrManagerInit(u32 seconds, u32 microseconds, u32 priority)
{
    return PLOV_TmrManagerInit(seconds, microseconds, priority);
}

static int ParamCheck(OsTmrInfo *info, void **handleOut)
{
    if (info == NULL || handleOut == NULL) {
        NT_LOG(OS_TIMER_LOG_ERROR, "newtime:tmrInfo or newtime:ppvTimer is NULL");
        return -1;
    }
    if (info->interval10Ms == 0) {
        NT_LOG(OS_TIMER_LOG_WARN, "interval10Ms is 0\n");
        return -1;
    }
    if (info->paraNum > OS_TMR_MAX_PARA) {
        NT_LOG(OS_TIMER_LOG_WARN, "\nWARNING****[%s][%d] num=%u changed. \n", "PLOV_TmrCreateParamCheck", __LINE__,
               info->paraNum);
        info->paraNum = OS_TMR_MAX_PARA;
    }
    if (info->callback == NULL) {
        NT_LOG(OS_TIMER_LOG_ERROR, "newtime:tmrInfo callback null.");
        return -1;
    }
    return 0;
}

i32 PLOV_TmrCreate(OsTmrInfo *info, void **handleOut)
{
    if (ParamCheck(info, handleOut) != 0) {
        return -1;
    }
    WheelLock();
    if (!__atomic_load_n(&g_initialised, __ATOMIC_ACQUIRE)) {
        WheelUnlock();
        NT_LOG(OS_TIMER_LOG_ERROR, "Timer Manager is not initialized");
        return -1;
    }
    if (!g_threadRunning && StartNewTime() != 0) {
        __atomic_store_n(&g_initialised, 0, __ATOMIC_RELEASE);
        WheelUnlock();
        return -1;
    }
    NtTimer *timer = NULL;
    for (u32 i = 0; i < OS_TMR_MAX_NUM; i++) {
        u32 index = (g_nextRecord + i) % OS_TMR_MAX_NUM;
        if (g_records[index].callback == NULL) {
            timer = &g_records[index];
            g_nextRecord = (index + 1u) % OS_TMR_MAX_NUM;
            break;
        }
    }
    if (timer == NULL) {
        WheelUnlock();
        NT_LOG(OS_TIMER_LOG_WARN, "malloc TmrAttr");
        return -1;
    }
    memset(timer, 0, sizeof(*timer));
    timer->paraNum = info->paraNum;
    memcpy(timer->para, info->para, sizeof(u32) * info->paraNum);
    timer->period = info->interval10Ms;
    timer->type = info->tmrType;
    timer->callback = info->callback;
    if (++g_lastSerial == 0) {
        g_lastSerial = 1;
    }
    timer->serial = g_lastSerial;
    /* NewTime may sleep several steps ahead: the timer counts from the step
     * the clock has reached, not from the last one run. */
    u32 lag = 0;
    u64 nowNs = MonoUs() * 1000u;
    if (g_tickNs != 0 && nowNs > g_tickNs) {
        u64 steps = (nowNs - g_tickNs) / ((u64)PeriodMs() * 1000000u);
        lag = steps > NT_SLEEP_STEPS_MAX ? NT_SLEEP_STEPS_MAX : (u32)steps;
    }
    timer->armTick = g_curTick + lag;
    Place(timer);
    int kick = g_threadRunning && (i32)(timer->armTick + timer->period - g_wakeTick) < 0;
    *handleOut = timer;
    for (u32 i = 0; i < OS_TMR_MAX_NUM; i++) {
        if (g_active[i] == NULL) {
            g_active[i] = timer;
            g_activeNum++;
            break;
        }
    }
    u32 period = timer->period;
    u32 type = timer->type;
    WheelUnlock();
    if (kick) {
        KickNewTime();
    }
    /* A service starting makes its timers all at once: one line a second
     * with the count of the others. */
    OS_LOG_REPEATED(NT_LOG, OS_TIMER_LOG_INFO, "PLOV_TmrCreate success, Period:%u, TmrType:%u", period, type);
    return 0;
}

i32 OsTmrCreate(OsTmrInfo *info, void **handleOut)
{
    return PLOV_TmrCreate(info, handleOut);
}

i32 PLOV_TmrDelete(void *handle)
{
    if (handle == NULL) {
        NT_LOG(OS_TIMER_LOG_WARN, "pstTimer is NULL\n");
        return -1;
    }
    WheelLock();
    NtTimer *timer = NULL;
    for (u32 i = 0; i < OS_TMR_MAX_NUM; i++) {
        if (g_active[i] != NULL && g_active[i] == handle) {
            timer = g_active[i];
            break;
        }
    }
    if (timer != NULL) {
        DeleteTimer(timer);
    }
    WheelUnlock();
    if (timer == NULL) {
        NT_LOG(OS_TIMER_LOG_WARN, "Timer doesn't exist.\n");
        NT_LOG(OS_TIMER_LOG_ERROR, "Timer del error!\n");
    }
    return 0;
}

i32 OsTmrDelete(void *handle)
{
    return PLOV_TmrDelete(handle);
}

i32 BASTEL_NEWTIME_GetVersion(char *text, u32 size)
{
    if (size < OS_TMR_VERSION_SIZE) {
        return -1;
    }
    if (strcpy_s(text, size, OS_TMR_VERSION) != 0) {
        NT_LOG(OS_TIMER_LOG_ERROR, "secure func fail!\n");
        return -1;
    }
    return 0;
}

i32 OsNewTimeGetVersion(char *text, u32 size)
{
    return BASTEL_NEWTIME_GetVersion(text, size);
}

typedef struct {
    char *text;
    u32 size;
    u32 used;
    int failed;
} Report;

static void Append(Report *r, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void Append(Report *r, const char *format, ...)
{
    if (r->failed) {
        return;
    }
    va_list ap;
    va_start(ap, format);
    int n = vsprintf_s(r->text + r->used, r->size - r->used, format, ap);
    va_end(ap);
    if (n < 0) {
        r->failed = 1;
        return;
    }
    r->used += (u32)n;
}

i32 BASTEL_NEWTIME_GetInfo(char *text, u32 size)
{
    if (text == NULL || size == 0) {
        return 1;
    }
    text[0] = '\0';
    Report r = { text, size, 0, 0 };
    WheelLock();
    Append(&r, "NEWTIME Timer Infor: \n%5s %10s %5s %10s %10s %10s %10s %7s %7s %6s %4s %7s %6s %6s\n", "Num",
           "pstTmr", "Type", "MsgQid", "ParaNum", "PERIOD", "COUNT", "AvgTime", "MaxTime", "Ov1", "Ov10", "time/s",
           "cnt/s", "cpu/s");
    u32 number = 0;
    u64 windowSum = 0;
    for (u32 i = 0; i < OS_TMR_MAX_NUM; i++) {
        const NtTimer *timer = g_active[i];
        if (timer == NULL) {
            continue;
        }
        const NtStats *s = &timer->stats;
        double average = (s->count != 0) ? (double)(s->totalUs / s->count) : 0.0;
        u32 windowTime = (s->winTime != 0) ? s->winTime : s->lastTime;
        int cpu = (s->lastLen != 0) ? (int)((u64)s->lastTime * 100u / s->lastLen) : 0;
        windowSum += s->lastTime;
        Append(&r, "%5u -- %5d %10x %10u %10.0f %7.0f %7u %6d %4u %7u %6u %6d\n", ++number, (int)timer->type,
               timer->paraNum, timer->period * 10u, (double)s->count, average, s->maxUs, (int)s->ov1, s->ov10,
               windowTime, s->lastCount, cpu);
    }
    u32 share = (g_lastWindowUs != 0) ? (u32)(windowSum * 100u / g_lastWindowUs) : 0;
    u32 steps = __atomic_load_n(&g_stepCalls, __ATOMIC_RELAXED);
    Append(&r, "Summary:\n    g_pstLastTmr: 0x*** \n    g_pstCurTmr: 0x*** \n    g_lTimeOutCount: %u \n ", g_curTick);
    Append(&r, "   g_ulHandleTime: %8u \n    g_ulNewTimeCpuOcc: %u\n ", g_lastWindowUs, share);
    Append(&r, "   g_ulTimerMainRunCount: %u \n", steps);
    Append(&r, "NewTimer SigAlarm handle thread not match, threadID : %d, percent:%u/%u\r\n",
           (int)__atomic_load_n(&g_newTimeTid, __ATOMIC_ACQUIRE), 0u, steps);
    WheelUnlock();
    return r.failed ? 1 : 0;
}

i32 OsNewTimeGetInfo(char *text, u32 size)
{
    return BASTEL_NEWTIME_GetInfo(text, size);
}

void BASTEL_NEWTIME_ClearInfo(void)
{
    WheelLock();
    for (u32 i = 0; i < OS_TMR_MAX_NUM; i++) {
        if (g_active[i] != NULL) {
            memset(&g_active[i]->stats, 0, sizeof(g_active[i]->stats));
        }
    }
    WheelUnlock();
}

void BASTEL_NEWTIME_Pause(void)
{
    __atomic_store_n(&g_paused, 1, __ATOMIC_RELEASE);
}

void BASTEL_NEWTIME_Resume(void)
{
    __atomic_store_n(&g_paused, 0, __ATOMIC_RELEASE);
}

void PLOV_NewTimeSetWaitTime(u32 us)
{
    __atomic_store_n(&g_waitUs, us, __ATOMIC_RELAXED);
}
