/*
 * Local logger of the OS layer. Callers format one line and queue it; a
 * writer thread ("osLogThread") appends the queued lines, one per wake-up,
 * to one plain text file per process, rotated at 2 MiB to ".0" and ".1".
 * The logger never reports failure to its callers; its own problems go to
 * standard error.
 */
#ifndef OS_LOG_H
#define OS_LOG_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef enum {
    OS_LOG_LEVEL_DEBUG = 0,
    OS_LOG_LEVEL_INFO = 1,
    OS_LOG_LEVEL_WARNING = 2,
    OS_LOG_LEVEL_ERROR = 3,
    OS_LOG_LEVEL_FATAL = 4,
    OS_LOG_LEVEL_BUTT = 5 /* end marker */
} OsLogLevel;

/* Queues one line when level is at or above the threshold (initially error). Always 0. */
NUVI_API int OsLogPrintf(int level, const char *tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
/* A level below OS_LOG_LEVEL_BUTT becomes the threshold (0); anything else is refused (1). */
NUVI_API u32 OsSetLogLevel(u32 level);
/*
 * Logging on (non-zero) or off (0). Off closes the file; lines printed while
 * off are discarded, lines already queued stay queued and are written once
 * logging is on again.
 */
NUVI_API void OsLogRecordSwitch(int on);
/*
 * Logs into <canonical folder>/os_log from the next opening of the file.
 * length must be 1..4096 and the folder must exist. 0, or 1 on failure.
 */
NUVI_API u32 OsSetLogPath(const char *path, u32 length);
/* Removes rotated left-overs and oversized files below the default log folder. */
NUVI_API void CleanOldLogFile(void);

/*
 * Repeated lines. One record per place that may log per packet or per
 * allocation, zero at start (a static of the call site): the first line
 * goes out, the lines that follow within a period are only counted, and the
 * first line after the period goes out with that count and starts the next
 * period. Any thread may pass through one record at once.
 */
#define OS_LOG_REPEAT_PERIOD_MS 1000u
typedef struct {
    u64 periodStart; /* ms of the clock + 1 when the last line went out; 0: none yet */
    u32 held;        /* lines held back since then */
    u32 rsv;
} OsLogRepeat;
/* 1 when the line goes out now, with *held the lines held back before it;
 * 0 when it is held back (and counted). */
NUVI_API u32 OsLogRepeatPass(OsLogRepeat *rep, u32 *held);
/*
 * The same with a period of the caller's (0 counts as 1 ms). Lines a place
 * writes at a steady rate (a status per timer tick, per packet burst, per
 * poll) take OS_LOG_STEADY_PERIOD_MS: one line a minute with the count.
 */
#define OS_LOG_STEADY_PERIOD_MS 60000u
NUVI_API u32 OsLogRepeatPassEvery(OsLogRepeat *rep, u32 periodMs, u32 *held);
/* The clock of the periods in ms (monotonic by default); null restores it. */
typedef u64 (*OsLogRepeatClock)(void);
NUVI_API void OsLogRepeatSetClock(OsLogRepeatClock clock);

/* The text a passed line carries after its own when lines were held back. */
#define OS_LOG_REPEAT_SUFFIX " (%u more like it held back)"
/*
 * Logs through out(level, fmt, ...) at most once a period for this call
 * site; a line after held-back ones carries their count. fmt is a literal,
 * level a name or a literal (a log macro may paste it to a scope).
 */
#define OS_LOG_REPEATED(out, level, fmt, ...) \
    OS_LOG_EVERY(out, OS_LOG_REPEAT_PERIOD_MS, level, fmt, ##__VA_ARGS__)
/* The same at most once per periodMs (OS_LOG_STEADY_PERIOD_MS for a line
 * written at a steady rate). */
#define OS_LOG_EVERY(out, periodMs, level, fmt, ...)                            \
    do {                                                                        \
        static OsLogRepeat osLogRepeat_;                                        \
        u32 osLogHeld_ = 0;                                                     \
        if (OsLogRepeatPassEvery(&osLogRepeat_, (periodMs), &osLogHeld_) != 0) { \
            if (osLogHeld_ == 0) {                                              \
                out(level, fmt, ##__VA_ARGS__);                                 \
            } else {                                                            \
                out(level, fmt OS_LOG_REPEAT_SUFFIX, ##__VA_ARGS__, osLogHeld_); \
            }                                                                   \
        }                                                                       \
    } while (0)

NUVI_EXTERN_C_END

#ifdef __cplusplus

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <list>
#include <string>

#include "os_lock.h"
#include "os_sem.h"

/*
 * The process-wide logger. At most one writer thread exists at a time: a
 * writer told to stop leaves at its next wake-up, and a restart either finds
 * it still there (it carries on) or joins it before starting the next one.
 * The semaphore counts the queued lines for the logger's whole life.
 */
class OsLocalLogger {
public:
    NUVI_API static OsLocalLogger *GetInstance();

    /* Formats the prefix, queues the line and wakes the writer; the line's length, or 0. */
    NUVI_API int OsLogPrintBuffer(int level, const char *tag, const char *text);
    /* Sets the threshold unchecked. */
    NUVI_API void SetOsLogLevel(OsLogLevel level);
    NUVI_API void LogRecordSwitch(int on);
    /* Marks the writer running and starts it unless it is still there: 0, or -1. */
    NUVI_API int Init();
    /* Starts the writer thread unless one exists: 0, or -1 when it can't be created. */
    NUVI_API int Start();
    /* Tells the writer to leave and closes the file. */
    NUVI_API void Uninit();
    /* Closes the log file if it is open. */
    NUVI_API void Stop();

    OsLocalLogger(const OsLocalLogger &) = delete;
    OsLocalLogger &operator=(const OsLocalLogger &) = delete;

private:
    /* Reads the threshold before formatting, so dropped lines cost no formatting. */
    friend int ::OsLogPrintf(int level, const char *tag, const char *format, ...);

    OsLocalLogger();
    ~OsLocalLogger();

    static void *OsLogLoopProcess(void *self);
    static void ForkPrepare();
    static void ForkParent();
    static void ForkChild();
    void RunWriter();
    bool WriterIsOurs();
    void ReapWriter();

    OsMutex mutex_; /* recursive; guards everything below */
    pthread_t writer_;
    std::atomic<int> level_;
    std::list<std::string> queue_;
    bool running_;
    bool recordOn_;
    OsSem sem_;
    bool writerAlive_;    /* the writer has not left its loop */
    bool writerJoinable_; /* a writer handle not joined yet */
    pid_t writerPid_;     /* process that started the writer */
};

#endif /* __cplusplus */

#endif /* OS_LOG_H */
