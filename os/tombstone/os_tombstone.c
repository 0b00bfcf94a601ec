/*
 * Crash tombstones and on-demand thread backtraces.
 *
 * The tombstone handler runs in the context of a crashing thread, so every
 * step it takes is async-signal-safe: texts are built by the small formatter
 * below into stack buffers and written with write(2); the date text comes
 * from the wall clock and the UTC offset taken at registration; the file path
 * is formed beforehand and published through an atomic slot index.
 *
 * On-demand backtraces: the requester sends SIGUSR2 to one thread of this
 * process (tgkill), whose handler records its own frames in g_threadStk under
 * g_thread_stk_mut and marks the buffer with its thread id. The requester
 * waits for that mark with a bound. Whoever holds g_thread_stk_mut outside
 * the handler blocks SIGUSR2 meanwhile, so the handler never waits on its
 * own thread.
 */
#define _GNU_SOURCE
#include "os_tombstone.h"

#include <dirent.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "os_file.h"
#include "os_lock.h"
#include "os_signal.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

#define DEFAULT_DATA_ROOT "/data"
/* A stored folder has at most OS_TOMBSTONE_PATH_MAX - 1 characters, and sizeof of the file name
   already counts its terminator, so "<folder>/<name>" fits with one byte to spare. */
#define FILE_PATH_SIZE (OS_TOMBSTONE_PATH_MAX + sizeof(OS_TOMBSTONE_FILE_NAME) + 1)
#define LINE_SIZE 512
/* Bound for one thread's answer. OsGetAllBacktrace can spend this long on every silent thread
   while it holds g_requestMutex. */
#define ANSWER_WAIT_MS 2000u
#define COMM_SIZE 64

/* Watched signals, in the order they are installed. */
static const int g_watchedSignals[] = { SIGABRT, SIGKILL, SIGSEGV, SIGBUS, SIGPIPE,
                                        SIGSYS, SIGILL, SIGQUIT, SIGCONT, SIGSTKFLT };

/* Guards the mutexes and the default folder. A public entry point has to call Init before it locks
   one of the mutexes. */
static pthread_once_t g_initOnce = PTHREAD_ONCE_INIT;
static pthread_once_t g_backtraceOnce = PTHREAD_ONCE_INIT;
static atomic_int g_signalRegistered;

/* Tombstone folder and the two slots of the file path; the handler reads the
 * slot g_fileSlot names (-1: no path). Writers hold g_pathMutex. */
static OsMutex g_pathMutex;
static char g_tombstoneFolder[OS_TOMBSTONE_PATH_MAX];
/* Writers fill the slot that is not published, so a signal arriving in the middle of formatting
   still finds a complete path in the other one. */
static char g_tombstoneFile[2][FILE_PATH_SIZE];
static atomic_int g_fileSlot = -1;
/* Seconds east of UTC for the date text, taken outside signal context. */
static atomic_long g_utcOffset;

/* Backtrace buffer, its lock, the owner mark and the scratch file that
 * backtrace_symbols_fd writes to. g_requestMutex keeps one request at a time. */
static char g_threadStk[OS_BACKTRACE_BUF_SIZE];
static OsMutex g_thread_stk_mut;
static OsMutex g_requestMutex;
/* 0 means no answer yet, which no thread id can equal. It is read and written under
   g_thread_stk_mut, together with the text it vouches for. */
static pid_t g_stkOwner;
/* Stays -1 until BacktraceInitOnce has run, or if creating the file failed; BacktraceInstalled
   then refuses requests. */
static int g_stkFd = -1;

/* ---- async-signal-safe text building ---- */

typedef struct {
    char *buf;
    size_t cap; /* bytes, terminator included */
    /* Characters in use. It stays below cap, and buf[len] is the terminator after every step. */
    size_t len;
} SafeText;

/* cap must be at least 1, because the terminator is written without a check. */
static void TextInit(SafeText *t, char *buf, size_t cap)
{
    t->buf = buf;
    t->cap = cap;
    t->len = 0;
    buf[0] = '\0';
}

static void TextPutChar(SafeText *t, char c)
{
    /* Text that does not fit is dropped silently: with cap 4 the fourth character fails 3 + 1 < 4,
       leaving three characters and the terminator. */
    if (t->len + 1 < t->cap) {
        t->buf[t->len++] = c;
        t->buf[t->len] = '\0';
    }
}

static void TextPut(SafeText *t, const char *s)
{
    while (s != NULL && *s != '\0') {
        TextPutChar(t, *s++);
    }
}

/* Decimal, right-aligned in width with fill. */
static void TextPutUnsigned(SafeText *t, unsigned long long v, int width, char fill)
{
    /* The largest 64-bit value has 20 decimal digits, so the array cannot run out. Digits are
       collected lowest first and printed backwards below. */
    char digits[24];
    int n = 0;
    /* The body runs at least once, so the value 0 gives "0" and not an empty text. */
    do {
        digits[n++] = (char)('0' + v % 10u);
        v /= 10u;
    } while (v != 0 && n < (int)sizeof(digits));
    for (int i = n; i < width; ++i) {
        TextPutChar(t, fill);
    }
    while (n > 0) {
        TextPutChar(t, digits[--n]);
    }
}

static void TextPutSigned(SafeText *t, long long v)
{
    if (v < 0) {
        TextPutChar(t, '-');
        /* Negating as unsigned also works for the smallest long long, whose positive counterpart
           does not fit the signed type. */
        TextPutUnsigned(t, 0ull - (unsigned long long)v, 0, ' ');
    } else {
        TextPutUnsigned(t, (unsigned long long)v, 0, ' ');
    }
}

static void WriteAll(int fd, const char *buf, size_t len)
{
    /* A short write advances buf and continues with the rest. An interrupted call is repeated; any
       other error, or a result of 0, ends the output silently, as a handler has nobody to report
       to. */
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        buf += n;
        len -= (size_t)n;
    }
}

/* Counterpart of Say for signal context: stdio may be locked by the very code the signal
   interrupted. */
static void SafeSay(const char *text) { WriteAll(STDOUT_FILENO, text, strlen(text)); }

/* Date text in the form "Wed Jun 30 21:49:08 1993\n" of local time. */
static void FormatDate(long long secs, char *date)
{
    static const char days[7][4] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char months[12][4] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    long long t = secs + atomic_load(&g_utcOffset);
    /* Rounds down for times before 1970 too: t = -1 gives day (-1 - 86399) / 86400 = -1 and rem =
       86399, which is 23:59:59 of the day before. */
    long long z = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long long rem = t - z * 86400;
    /* The remainder may be as low as -6; adding 11 makes it positive and sets day 0 to 4, "Thu".
       Day 8581 (30 June 1993) gives (6 + 11) % 7 = 3, "Wed". */
    int weekday = (int)(((z % 7) + 11) % 7); /* 1970-01-01 was a Thursday */

    /* Civil date from the day number. */
    z += 719468;
    /* After the shift, day 0 is 1 March of year 0. Starting years in March puts the leap day last,
       so month lengths follow one formula. An era is 400 years, or 146097 days; the negative
       branch rounds down. */
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    /* Year within the era, with the leap days taken out first. For 30 June 1993 the shifted day is
       728049, so era = 4, doe = 143661, yoe = 393 and doy = 121. */
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    /* Month counted from March as 0. With doy = 121, mp = 607 / 153 = 3, which is June, and day =
       121 - 92 + 1 = 30. */
    long long mp = (5 * doy + 2) / 153;
    long long day = doy - (153 * mp + 2) / 5 + 1;
    long long month = mp < 10 ? mp + 3 : mp - 9;
    /* January and February close a year that began in March, so they belong to the next calendar
       year. In the example 393 + 1600 gives 1993 with nothing added. */
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    SafeText text;
    /* The caller's buffer must hold OS_TOMBSTONE_DATE_SIZE bytes; the size is not passed in. */
    TextInit(&text, date, OS_TOMBSTONE_DATE_SIZE);
    TextPut(&text, days[weekday]);
    TextPutChar(&text, ' ');
    TextPut(&text, months[month - 1]);
    /* Width 3 also supplies the space after the month: day 5 becomes "  5" and day 30 becomes "
       30", as ctime prints them. */
    TextPutUnsigned(&text, (unsigned long long)day, 3, ' ');
    TextPutChar(&text, ' ');
    TextPutUnsigned(&text, (unsigned long long)(rem / 3600), 2, '0');
    TextPutChar(&text, ':');
    TextPutUnsigned(&text, (unsigned long long)(rem / 60 % 60), 2, '0');
    TextPutChar(&text, ':');
    TextPutUnsigned(&text, (unsigned long long)(rem % 60), 2, '0');
    TextPutChar(&text, ' ');
    TextPutSigned(&text, year);
    TextPutChar(&text, '\n');
}

/* ---- set-up outside signal context ---- */

static void Say(const char *text)
{
    fputs(text, stdout);
    /* Flushed at once, since text left in the stdio buffer is lost if a signal ends the process. */
    fflush(stdout);
}

/* Time zone conversion may take locks and allocate, so it is done here and the handler merely adds
   the stored number. If the conversion fails, the previous offset stays; at the start that is 0,
   which means UTC. */
static void CaptureUtcOffset(void)
{
    time_t now = time(NULL);
    struct tm local;
    if (OsLocalTimeS(&local, &now) != NULL) {
        atomic_store(&g_utcOffset, (long)local.tm_gmtoff);
    }
}

/* Forms "<folder>/tombstones_signal.txt" in the free slot and publishes it.
 * The caller holds g_pathMutex. */
static int PublishFilePath(const char *folder)
{
    /* The first path goes to slot 0 (from -1), and later ones alternate between 1 and 0. */
    int slot = atomic_load(&g_fileSlot) == 0 ? 1 : 0;
    if (sprintf_s(g_tombstoneFile[slot], sizeof(g_tombstoneFile[slot]), "%s/%s", folder,
                  OS_TOMBSTONE_FILE_NAME) < 0) {
        Say("sprintf_s fail.");
        return -1;
    }
    /* Published after the text is complete. When formatting fails this store is skipped, so the
       handler keeps using the previous path. */
    atomic_store(&g_fileSlot, slot);
    return 0;
}

static int StoreFolder(const char *folder)
{
    OsMutexLock(&g_pathMutex);
    int ret = -1;
    /* The handler reads the slots and not g_tombstoneFolder, so a copy that fails here leaves the
       published path as it was. */
    if (strncpy_s(g_tombstoneFolder, sizeof(g_tombstoneFolder), folder, strlen(folder)) != EOK) {
        Say("strncpy_s failed.");
    } else {
        ret = PublishFilePath(g_tombstoneFolder);
    }
    OsMutexUnLock(&g_pathMutex);
    return ret;
}

static void InitOnce(void)
{
    /* The mutexes come first because StoreFolder below already locks g_pathMutex. */
    OsMutexInit(&g_pathMutex, NULL);
    OsMutexInit(&g_thread_stk_mut, NULL);
    OsMutexInit(&g_requestMutex, NULL);
    CaptureUtcOffset();
    const char *root = getenv("NUVI_DATA_ROOT");
    /* An empty variable counts as unset. If storing fails, g_fileSlot stays -1 and
       OpenTombstoneFile reports that there is no path. */
    StoreFolder(root != NULL && root[0] != '\0' ? root : DEFAULT_DATA_ROOT);
}

static void Init(void) { pthread_once(&g_initOnce, InitOnce); }

/* Loads the unwinder now: its first use may allocate, which a handler must not. */
static void WarmUpBacktrace(void)
{
    void *frames[2];
    (void)backtrace(frames, 2);
}

/* ---- tombstone handler ---- */

/* Broken pipe and continue are recorded but not fatal: they keep the handler. */
static int KeepsHandler(int sig) { return sig == SIGPIPE || sig == SIGCONT; }

/* Collects what a report needs and, for a fatal signal, gives the signal back its default action.
   Each output pointer may be NULL; date and name need OS_TOMBSTONE_DATE_SIZE and
   OS_TOMBSTONE_NAME_SIZE bytes. */
void PrepareInfo(int sig, u64 *timeMs, char *date, char *name)
{
    u64 ms = OsGetSystemTime();
    if (timeMs != NULL) {
        *timeMs = ms;
    }
    if (date != NULL) {
        FormatDate((long long)(ms / 1000u), date);
    }
    /* With the default action back, a faulting instruction that runs again after the handler
       returns ends the process with the original signal. With the handler still in place it would
       fault and report forever. */
    if (!KeepsHandler(sig)) {
        struct sigaction dfl;
        memset_s(&dfl, sizeof(dfl), 0, sizeof(dfl));
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        (void)sigaction(sig, &dfl, NULL);
    }
    if (name != NULL) {
        name[0] = '\0';
        if (prctl(PR_GET_NAME, (unsigned long)name, 0, 0, 0) != 0) {
            name[0] = '\0';
        }
        name[OS_TOMBSTONE_NAME_SIZE - 1] = '\0';
    }
}

/* Writes two lines with the same prefix, each built whole before it is written. The date carries
   its own newline, so a line reads "[<date>\n][<ms>] ...". date and name must be terminated; a
   line beyond LINE_SIZE - 1 characters is cut. */
void RecordBasicInfo(int fd, int sig, const siginfo_t *info, u64 timeMs, const char *date,
                     const char *name)
{
    char line[LINE_SIZE];
    SafeText text;

    TextInit(&text, line, sizeof(line));
    TextPut(&text, "\r\n[");
    TextPut(&text, date);
    TextPut(&text, "][");
    TextPutUnsigned(&text, timeMs, 5, ' ');
    TextPut(&text, "] Received signal ");
    TextPutSigned(&text, sig);
    TextPut(&text, " \r\n");
    WriteAll(fd, text.buf, text.len);

    TextInit(&text, line, sizeof(line));
    TextPut(&text, "\r\n[");
    TextPut(&text, date);
    TextPut(&text, "][");
    TextPutUnsigned(&text, timeMs, 5, ' ');
    TextPut(&text, "] Signal originates from process ");
    /* Without signal information the sender is printed as 0. */
    TextPutUnsigned(&text, info != NULL ? (unsigned long)info->si_pid : 0ul, 0, ' ');
    TextPut(&text, "  current process = ");
    /* The number comes from OsGetTId, so it names the thread that runs the handler. */
    TextPutSigned(&text, (long)OsGetTId());
    TextPut(&text, " name = ");
    TextPut(&text, name);
    TextPut(&text, " \r\n");
    WriteAll(fd, text.buf, text.len);
}

/* The symbols go straight to fd without allocating memory. The first frames are those of the
   handler itself, and a stack deeper than OS_TOMBSTONE_FRAMES is cut at its outer end. */
void RecordBacktraceInfo(int fd)
{
    void *frames[OS_TOMBSTONE_FRAMES];
    int count = backtrace(frames, OS_TOMBSTONE_FRAMES);
    if (count > 0) {
        backtrace_symbols_fd(frames, count, fd);
    }
}

static int OpenForAppend(const char *path)
{
    return open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

/* Returns a descriptor the caller must close, or -1 after a message on stdout. */
int OpenTombstoneFile(void)
{
    int slot = atomic_load(&g_fileSlot);
    if (slot < 0) {
        SafeSay("sprintf_s fail.");
        return -1;
    }
    const char *path = g_tombstoneFile[slot];
    int fd = OpenForAppend(path);
    if (fd < 0) {
        SafeSay("open tombstone file fail.");
        return -1;
    }
    struct stat st;
    /* The size is checked before the new entry is written, and a file of exactly the limit is
       still appended to, so a file may exceed the limit by its last entry. If fstat fails the file
       is used as it is. */
    if (fstat(fd, &st) == 0 && st.st_size > OS_TOMBSTONE_FILE_LIMIT) {
        close(fd);
        /* Unlinking and opening again starts an empty file. If unlinking fails, the second open
           finds the old file and the entry is appended there. */
        if (unlink(path) != 0) {
            SafeSay("remove history tombstone file fail.");
        }
        fd = OpenForAppend(path);
        if (fd < 0) {
            SafeSay("open tombstone file fail.");
            return -1;
        }
    }
    return fd;
}

void SignalHandler(int sig, const siginfo_t *info)
{
    u64 timeMs = 0;
    char date[OS_TOMBSTONE_DATE_SIZE];
    char name[OS_TOMBSTONE_NAME_SIZE];

    PrepareInfo(sig, &timeMs, date, name);
    int fd = OpenTombstoneFile();
    /* With no file the process still reports on its standard streams, because SigHandlerSave calls
       SignalSaveReg regardless. */
    if (fd < 0) {
        return;
    }
    RecordBasicInfo(fd, sig, info, timeMs, date, name);
    RecordBacktraceInfo(fd);
    close(fd);
}

/* Repeats the report on the standard streams: the two lines on stderr, the frames on stdout. It
   takes the time anew, so its milliseconds can differ from those in the file. */
void SignalSaveReg(int sig, const siginfo_t *info)
{
    u64 timeMs = 0;
    char date[OS_TOMBSTONE_DATE_SIZE];
    char name[OS_TOMBSTONE_NAME_SIZE];

    PrepareInfo(sig, &timeMs, date, name);
    RecordBasicInfo(STDERR_FILENO, sig, info, timeMs, date, name);
    RecordBacktraceInfo(STDOUT_FILENO);
}

void SigHandlerSave(int sig, siginfo_t *info, void *context)
{
    (void)context;
    /* After SIGPIPE or SIGCONT the interrupted code carries on and may be about to read errno,
       which the calls below can change. */
    int savedErrno = errno;
    SignalHandler(sig, info);
    SignalSaveReg(sig, info);
    errno = savedErrno;
}

void OsRegisterSignalHandle(void)
{
    /* The exchange lets one caller through, even when several threads arrive together. Later calls
       change neither the handlers nor the signal mask. */
    if (atomic_exchange(&g_signalRegistered, 1) != 0) {
        return;
    }
    Init();

    sigset_t set;
    /* Blocks SIGCHLD in the calling thread; threads it creates afterwards inherit the mask. A
       failure is printed and the handlers are installed all the same. */
    int ret = OsSigEmptySet(&set);
    if (ret != 0) {
        printf("OsSigEmptySet ret[%d] \n", ret);
    } else if ((ret = OsSigAddSet(&set, SIGCHLD)) != 0) {
        printf("OsSigAddSet fail ret[%d] \n", ret);
    } else if ((ret = OsPthreadSigmask(SIG_BLOCK, &set, NULL)) != 0) {
        printf("OsPthreadSigmask fail ret[%d] \n", ret);
    }

    /* Init may have run long before, through OsSetTombstonePath for example, so the offset is
       taken again. */
    CaptureUtcOffset();
    /* Has to come before the first sigaction, as a signal may arrive as soon as a handler is in
       place. */
    WarmUpBacktrace();

    struct sigaction act;
    memset_s(&act, sizeof(act), 0, sizeof(act));
    act.sa_sigaction = SigHandlerSave;
    /* SA_SIGINFO supplies the sender for the report; SA_RESTART lets restartable system calls
       resume after a signal the process survives. */
    act.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&act.sa_mask);
    for (size_t i = 0; i < sizeof(g_watchedSignals) / sizeof(g_watchedSignals[0]); ++i) {
        int sig = g_watchedSignals[i];
        /* The platform refuses a handler for SIGKILL; it keeps its default. */
        if (sigaction(sig, &act, NULL) != 0 && sig != SIGKILL) {
            printf("register tombstone signal %d failed!\n", sig);
        }
    }
    printf("register tombstone signal handler success!\n");
    fflush(stdout);
}

/* Sets the folder for later tombstones. length counts the terminator. On failure it returns -1 and
   the folder in use stays; on success the text has been copied, so the caller keeps ownership of
   path. */
int OsSetTombstonePath(const char *path, u32 length)
{
    Init();
    if (path == NULL) {
        Say("Invalid path.");
        return -1;
    }
    /* The terminator must lie within length bytes: "/data" passes with length 6 and fails with 5.
       The range checks come first, so strnlen reads at most OS_TOMBSTONE_PATH_MAX bytes. */
    if (length > OS_TOMBSTONE_PATH_MAX || length == 0 || strnlen(path, length) >= length) {
        Say("Invalid pathLen.");
        return -1;
    }
    if (OsAccess(path, F_OK) != 0) {
        Say("File not exist.");
        return -1;
    }
    char canonical[OS_TOMBSTONE_PATH_MAX];
    if (OsRelPath(path, canonical, (int)sizeof(canonical)) != 0) {
        Say("Invalid path.");
        return -1;
    }
    return StoreFolder(canonical);
}

/* ---- on-demand backtraces ---- */

static void BacktraceInitOnce(void)
{
    /* The handler needs the symbols as text, but backtrace_symbols allocates memory. It therefore
       lets backtrace_symbols_fd write to this in-memory file and reads the text back. */
    g_stkFd = memfd_create("nuvi_backtrace", MFD_CLOEXEC);
    WarmUpBacktrace();
}

/* Runs in the thread whose frames are wanted. Text and owner mark change under one lock, so a
   requester sees either no answer or a complete one. */
void SignalHandlerSave(int sig)
{
    (void)sig;
    int savedErrno = errno;
    /* Can wait for another thread but not for its own, since LockBuffer keeps SIGUSR2 blocked for
       as long as a requester holds the lock. */
    OsMutexLock(&g_thread_stk_mut);
    int ret = memset_s(g_threadStk, sizeof(g_threadStk), 0, sizeof(g_threadStk));
    if (ret != EOK) {
        SafeText text;
        char line[64];
        TextInit(&text, line, sizeof(line));
        TextPut(&text, "memset error: ");
        TextPutSigned(&text, ret);
        TextPut(&text, "\n");
        SafeSay(line);
    } else if (g_stkFd >= 0) {
        void *frames[OS_TOMBSTONE_FRAMES];
        int count = backtrace(frames, OS_TOMBSTONE_FRAMES);
        /* Rewinds and empties the file first, otherwise the tail of a longer earlier trace would
           follow the new text. */
        if (lseek(g_stkFd, 0, SEEK_SET) == 0 && ftruncate(g_stkFd, 0) == 0 && count > 0) {
            backtrace_symbols_fd(frames, count, g_stkFd);
            /* The file was empty, so the position after writing is the length of the text. */
            off_t total = lseek(g_stkFd, 0, SEEK_CUR);
            size_t room = sizeof(g_threadStk) - 1;
            size_t len = 0;
            if (total > 0 && lseek(g_stkFd, 0, SEEK_SET) == 0) {
                /* One byte of the buffer is kept for the terminator. */
                size_t want = (size_t)total < room ? (size_t)total : room;
                while (len < want) {
                    ssize_t n = read(g_stkFd, g_threadStk + len, want - len);
                    if (n < 0 && errno == EINTR) {
                        continue;
                    }
                    if (n <= 0) {
                        break;
                    }
                    len += (size_t)n;
                }
                if ((size_t)total > room) {
                    /* Keep whole frames only. */
                    while (len > 0 && g_threadStk[len - 1] != '\n') {
                        --len;
                    }
                    SafeSay("strcat backtrace error!");
                }
            }
            g_threadStk[len] = '\0';
        }
    }
    /* Set even when no text was obtained, so the requester gets an empty trace at once and does
       not wait for the time limit. */
    g_stkOwner = OsGetTId();
    OsMutexUnLock(&g_thread_stk_mut);
    errno = savedErrno;
}

int RegisterSignalHandlerForBacktrace(int sig)
{
    struct sigaction act;
    memset_s(&act, sizeof(act), 0, sizeof(act));
    act.sa_handler = SignalHandlerSave;
    /* SA_SIGINFO is left out on purpose: BacktraceInstalled looks for this plain form of the
       handler. */
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    return sigaction(sig, &act, NULL) == 0 ? 0 : -1;
}

void OsRegisterBacktrace(void)
{
    Init();
    pthread_once(&g_backtraceOnce, BacktraceInitOnce);
    /* Without the scratch file the handler could record nothing, so it is not installed and
       requests are refused. */
    if (g_stkFd >= 0 && RegisterSignalHandlerForBacktrace(OS_BACKTRACE_SIGNAL) == 0) {
        printf("register signal %d!\n", OS_BACKTRACE_SIGNAL);
    } else {
        printf("register signal %d failed!\n", OS_BACKTRACE_SIGNAL);
    }
    fflush(stdout);
}

/* A request may only signal threads when our handler answers SIGUSR2;
 * otherwise the signal's default action would end the process. */
static int BacktraceInstalled(void)
{
    struct sigaction cur;
    if (g_stkFd < 0 || sigaction(OS_BACKTRACE_SIGNAL, NULL, &cur) != 0) {
        return 0;
    }
    /* sa_handler and sa_sigaction may share storage, so sa_handler is meaningful just when
       SA_SIGINFO is clear. */
    return (cur.sa_flags & SA_SIGINFO) == 0 && cur.sa_handler == SignalHandlerSave;
}

/* Takes the buffer lock with SIGUSR2 blocked in the calling thread. */
static void LockBuffer(sigset_t *old)
{
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, OS_BACKTRACE_SIGNAL);
    /* Blocking must come before locking. A request for the caller's own trace could otherwise
       interrupt it while it holds the lock, and the handler would wait for it forever. */
    pthread_sigmask(SIG_BLOCK, &usr2, old);
    OsMutexLock(&g_thread_stk_mut);
}

static void UnlockBuffer(const sigset_t *old)
{
    /* Unlock first: restoring the mask may deliver a pending SIGUSR2 at once, and its handler
       takes this lock. */
    OsMutexUnLock(&g_thread_stk_mut);
    pthread_sigmask(SIG_SETMASK, old, NULL);
}

/* Has thread tid record its frames and copies them into out.
 * The caller holds g_requestMutex. 0, or -1 when tid is gone or silent. */
static int CollectBacktrace(pid_t tid, char *out, size_t size)
{
    sigset_t old;
    LockBuffer(&old);
    int ret = memset_s(g_threadStk, sizeof(g_threadStk), 0, sizeof(g_threadStk));
    /* Clears the mark of an earlier request; for the same thread it would pass for the new answer
       and return an empty text. */
    g_stkOwner = 0;
    UnlockBuffer(&old);
    if (ret != EOK) {
        printf("memset error: %d\n", ret);
        return -1;
    }
    /* Naming the process as well as the thread makes the call fail for an id that belongs to
       another process. It also fails for id 0. */
    if (syscall(SYS_tgkill, OsGetPId(), tid, OS_BACKTRACE_SIGNAL) != 0) {
        return -1;
    }
    u32 start = OsGetSysRunTime();
    for (;;) {
        LockBuffer(&old);
        /* A late answer from a thread that was given up on carries another id, so the loop goes on
           waiting for tid. */
        int answered = g_stkOwner == tid;
        if (answered) {
            ret = strcpy_s(out, size, g_threadStk);
        }
        UnlockBuffer(&old);
        if (answered) {
            if (ret != EOK) {
                Say("strcpy error!");
                return -1;
            }
            return 0;
        }
        /* The unsigned difference survives a wrap of the counter: from 0xfffffff0 to 0x10 it is
           32. */
        if ((u32)(OsGetSysRunTime() - start) >= ANSWER_WAIT_MS) {
            return -1;
        }
        /* Sleeps with the lock released, so that the handler can take it. */
        OsSleepMs(1);
    }
}

/* Reads one thread's name from /proc/self/task/<tid>/comm. */
static int ReadThreadName(const char *tid, char *name, size_t size)
{
    char path[64];
    if (sprintf_s(path, sizeof(path), "/proc/self/task/%s/comm", tid) < 0) {
        return -1;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    ssize_t n;
    do {
        n = read(fd, name, size - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) {
        return -1;
    }
    /* The read left one byte free for this terminator. The kernel ends the name with a newline,
       which is cut because the list adds its own. */
    name[n] = '\0';
    char *nl = strchr(name, '\n');
    if (nl != NULL) {
        *nl = '\0';
    }
    return 0;
}

static int IsNumber(const char *s)
{
    if (*s == '\0') {
        return 0;
    }
    /* Digits alone pass, which filters out "." and ".." from the directory listing. */
    for (; *s != '\0'; ++s) {
        if (*s < '0' || *s > '9') {
            return 0;
        }
    }
    return 1;
}

/* Lines "<tid> <name>\n" for the threads of this process, at most 4096 bytes. */
static int GetPthreadList(char *text, size_t size)
{
    /* Built locally, so the caller's buffer is written after the whole list has succeeded and
       stays untouched if reading or appending fails. */
    char list[OS_THREAD_LIST_SIZE];
    list[0] = '\0';
    DIR *dir = opendir("/proc/self/task");
    if (dir == NULL) {
        printf("read thread list failed, err: %s\n", strerror(errno));
        fflush(stdout);
        return -1;
    }
    int ret = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        char name[COMM_SIZE];
        if (ReadThreadName(entry->d_name, name, sizeof(name)) != 0) {
            continue; /* ended meanwhile */
        }
        /* A name has at most 63 characters; with the space, newline and terminator that leaves 30
           bytes for the id. */
        char line[COMM_SIZE + 32];
        if (sprintf_s(line, sizeof(line), "%s %s\n", entry->d_name, name) < 0) {
            Say("sprintf_s resVec error!");
            ret = -1;
            break;
        }
        if (strcat_s(list, sizeof(list), line) != EOK) {
            Say("strcat resVec error!");
            ret = -1;
            break;
        }
    }
    closedir(dir);
    if (ret == 0 && strcpy_s(text, size, list) != EOK) {
        Say("strcpy error!");
        ret = -1;
    }
    return ret;
}

/* Thread id at the start of a list line, or 0. */
static unsigned long LineThreadId(const char *line)
{
    char *end = NULL;
    unsigned long id = strtoul(line, &end, 10);
    /* "1234 main" gives 1234. A line without a number, or without a space right after it, gives 0. */
    return end != line && *end == ' ' ? id : 0ul;
}

static int ListHasThread(const char *list, u32 threadId)
{
    for (const char *line = list; *line != '\0';) {
        /* 0 is LineThreadId's failure value and must not match. Comparing numbers at line starts
           keeps 12 from matching 123, or digits inside a thread name. */
        if (threadId != 0 && LineThreadId(line) == threadId) {
            return 1;
        }
        const char *nl = strchr(line, '\n');
        if (nl == NULL) {
            break;
        }
        line = nl + 1;
    }
    return 0;
}

int OsListThread(char *text, u32 size)
{
    if (text == NULL || size < OS_THREAD_LIST_SIZE) {
        return -1;
    }
    return GetPthreadList(text, size);
}

int OsGetBacktrace(u32 threadId, char *text, u32 size)
{
    if (text == NULL || size < OS_BACKTRACE_BUF_SIZE) {
        return -1;
    }
    Init();
    if (!BacktraceInstalled()) {
        Say("backtrace signal not registered!");
        return -1;
    }
    char list[OS_THREAD_LIST_SIZE];
    /* Signals go just to ids found in this process's own list. A thread that ends after this check
       is caught by tgkill or by the time limit. */
    if (GetPthreadList(list, sizeof(list)) != 0 || !ListHasThread(list, threadId)) {
        return -1;
    }
    OsMutexLock(&g_requestMutex);
    int ret = CollectBacktrace((pid_t)threadId, text, size);
    OsMutexUnLock(&g_requestMutex);
    return ret;
}

int OsGetAllBacktrace(char *text, u32 size)
{
    if (text == NULL || size < OS_ALL_BACKTRACE_SIZE) {
        return -1;
    }
    /* From here on a failure leaves text empty or holding the entries finished so far, not the
       caller's old content. */
    if (memset_s(text, size, 0, OS_ALL_BACKTRACE_SIZE) != EOK) {
        return -1;
    }
    Init();
    if (!BacktraceInstalled()) {
        Say("backtrace signal not registered!");
        return -1;
    }
    char list[OS_THREAD_LIST_SIZE];
    if (GetPthreadList(list, sizeof(list)) != 0) {
        return -1;
    }
    static char frames[OS_BACKTRACE_BUF_SIZE]; /* used under g_requestMutex */
    int ret = 0;
    size_t len = 0;
    char *context = NULL;
    OsMutexLock(&g_requestMutex);
    /* Cuts the list in place; line keeps "<tid> <name>" and serves both as the source of the id
       and as the heading. */
    for (char *line = strtok_s(list, "\n", &context); line != NULL; line = strtok_s(NULL, "\n", &context)) {
        /* A thread that ended or does not answer gets an empty backtrace. */
        if (CollectBacktrace((pid_t)LineThreadId(line), frames, sizeof(frames)) != 0) {
            frames[0] = '\0';
        }
        int n = sprintf_s(text + len, size - len, "\n%s\n%s\n", line, frames);
        /* The buffer is full: the entries before this one stay in text, but the call returns -1. */
        if (n < 0) {
            Say("strcat resVec error!");
            ret = -1;
            break;
        }
        len += (size_t)n;
    }
    OsMutexUnLock(&g_requestMutex);
    return ret;
}
