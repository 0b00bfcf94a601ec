/*
 * Crash tombstones and on-demand thread backtraces.
 *
 * OsRegisterSignalHandle installs a handler for the fatal signals that appends
 * a short report (time, signal, sender, thread, backtrace) to
 * "tombstones_signal.txt" in the tombstone folder and writes the same to the
 * standard streams. OsRegisterBacktrace installs the SIGUSR2 handler through
 * which OsGetBacktrace and OsGetAllBacktrace make a thread record its own stack.
 * All messages go to standard output; nothing here uses the OS logger.
 */
#ifndef OS_TOMBSTONE_H
#define OS_TOMBSTONE_H

#include <signal.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define OS_TOMBSTONE_PATH_MAX 256u            /* folder, terminator included */
#define OS_TOMBSTONE_FILE_NAME "tombstones_signal.txt"
#define OS_TOMBSTONE_FILE_LIMIT 1048576       /* larger files are started afresh */
#define OS_TOMBSTONE_FRAMES 20
#define OS_BACKTRACE_SIGNAL 12                /* SIGUSR2 */
#define OS_BACKTRACE_BUF_SIZE 8192u
#define OS_THREAD_LIST_SIZE 4096u
#define OS_ALL_BACKTRACE_SIZE 81920u
#define OS_TOMBSTONE_DATE_SIZE 26             /* "Wed Jun 30 21:49:08 1993\n" and its terminator */
#define OS_TOMBSTONE_NAME_SIZE 16             /* thread name with its terminator */

/* Installs the tombstone handler once per process; later calls do nothing. */
NUVI_API void OsRegisterSignalHandle(void);

/* Sets the tombstone folder. length counts the terminator and must be at most
 * 256; the folder must exist. 0, or -1 with a message on standard output. */
NUVI_API int OsSetTombstonePath(const char *path, u32 length);

/* Creates the backtrace buffer lock and installs the SIGUSR2 handler. */
NUVI_API void OsRegisterBacktrace(void);

/* Lines "<thread id> <thread name>\n" for every thread of the process.
 * size must be at least 4096. 0 or -1. */
NUVI_API int OsListThread(char *text, u32 size);

/* Backtrace of one thread of the process, one symbolised frame per line.
 * size must be at least 8192. 0, or -1 when the thread is not listed or
 * does not answer. */
NUVI_API int OsGetBacktrace(u32 threadId, char *text, u32 size);

/* "\n<list line>\n<backtrace>\n" for every listed thread. size must be at
 * least 81920. 0, or -1 on the first failure. */
NUVI_API int OsGetAllBacktrace(char *text, u32 size);

/* Steps of the handlers, exported for the platform's crash tooling.
 * All of them are async-signal-safe. */

/* The installed tombstone handler: SignalHandler, then SignalSaveReg. */
NUVI_API void SigHandlerSave(int sig, siginfo_t *info, void *context);
/* Writes one entry to the tombstone file. */
NUVI_API void SignalHandler(int sig, const siginfo_t *info);
/* Writes the entry's lines to standard error and its frames to standard output. */
NUVI_API void SignalSaveReg(int sig, const siginfo_t *info);
/* Takes the wall-clock time (the local date text into date, which holds
 * OS_TOMBSTONE_DATE_SIZE bytes; milliseconds into timeMs), puts a fatal
 * signal back to its default action and reads the thread name into name (at
 * least 16 bytes). Signals 13 and 18 keep their handler. */
NUVI_API void PrepareInfo(int sig, u64 *timeMs, char *date, char *name);
/* Writes the two text lines of an entry to fd. */
NUVI_API void RecordBasicInfo(int fd, int sig, const siginfo_t *info, u64 timeMs, const char *date,
                              const char *name);
/* Writes up to 20 symbolised frames of the calling thread to fd. */
NUVI_API void RecordBacktraceInfo(int fd);
/* Opens the tombstone file for appending, starting it afresh when it is over
 * 1 MiB. A descriptor, or -1. */
NUVI_API int OpenTombstoneFile(void);
/* The SIGUSR2 handler: records the calling thread's frames in the backtrace buffer. */
NUVI_API void SignalHandlerSave(int sig);
/* Installs SignalHandlerSave for sig. 0 or -1. */
NUVI_API int RegisterSignalHandlerForBacktrace(int sig);

NUVI_EXTERN_C_END

#endif /* OS_TOMBSTONE_H */
