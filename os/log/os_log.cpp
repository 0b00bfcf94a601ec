/*
 * The OS layer's own logger. Producers format a line into the shared line
 * buffer under the logger's lock and queue it; the writer thread takes one
 * line per semaphore post and appends it to the log file, which it opens,
 * rotates and closes under the file lock (taken inside the logger's lock).
 * The file lock also guards the log file path.
 */
#include "os_log.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "os_file.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

namespace {

constexpr size_t kLineSize = 512;
constexpr size_t kPathSize = 4097; /* 4096 characters and the terminator */
constexpr size_t kNameSize = 256;
constexpr size_t kLinkSize = 512;
constexpr u32 kMaxPathLength = 4096;
constexpr long long kFileLimit = 2097152;  /* rotation threshold */
constexpr long long kCleanLimit = 2101248; /* 2 MiB + 4 KiB */
constexpr mode_t kFileMode = 0640;
constexpr const char *kThreadName = "osLogThread";
constexpr const char *kFileName = "os_log";
constexpr const char *kDefaultFolder = "nuviui_os_dectect_log";
constexpr const char *kDefaultDataRoot = "/data";
constexpr const char *kHeader =
    "==========================================================\n"
    "===>>> Log begin:\n";
constexpr const char *kPrefixFormat =
    "%04d/%02d/%02d-%02d:%02d:%02d.%03lu %06lu.%03lu [g_logCount:%llu] [%s][%s][pid:%d][tid:%d] ";

const char *const kLevelNames[] = {"debug", "info", "warning", "error", "fatal", "butt"};

char g_logPath[kPathSize];
char g_processName[kNameSize];
int g_logFd = -1;
OsMutex g_fileMutex;
u64 g_logCount;
char g_lineBuf[kLineSize];

/* Sets the file lock up while the library loads, before any thread can use it. */
struct FileMutexSetUp {
    FileMutexSetUp() { (void)OsMutexInit(&g_fileMutex, nullptr); }
} g_fileMutexSetUp;

const char *LevelName(int level)
{
    return (level >= 0 && level <= OS_LOG_LEVEL_BUTT) ? kLevelNames[level] : kLevelNames[OS_LOG_LEVEL_BUTT];
}

const char *DataRoot()
{
    const char *root = getenv("NUVI_DATA_ROOT");
    return (root != nullptr && root[0] != '\0') ? root : kDefaultDataRoot;
}

int WriteAll(int fd, const char *data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = OsWrite(fd, data + done, static_cast<u32>(length - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

long long OpenFileSize(int fd)
{
    OsFileStat st;
    return OsFStat(fd, &st) == 0 ? st.size : 0;
}

/* Under the file lock, while the path is empty. */
void SetUpDefaultPath()
{
    if (g_processName[0] == '\0') {
        char link[64];
        char target[kLinkSize];
        ssize_t n = -1;
        if (sprintf_s(link, sizeof(link), "/proc/%u/exe", static_cast<unsigned>(OsGetPId())) > 0) {
            n = readlink(link, target, sizeof(target));
        }
        if (n < 0 || static_cast<size_t>(n) >= sizeof(target)) {
            fprintf(stderr, "error: getProcessPath failed\n");
            return;
        }
        target[n] = '\0';
        const char *slash = strrchr(target, '/');
        if (slash == nullptr || slash[1] == '\0') {
            fprintf(stderr, "error: strrchr\n");
            return;
        }
        if (memcpy_s(g_processName, sizeof(g_processName), slash + 1, strlen(slash + 1) + 1) != 0) {
            fprintf(stderr, "error: memcpy_s failed\n");
            return;
        }
        fprintf(stderr, "OsLog ProcessName: [%s]\n", g_processName);
    }
    if (sprintf_s(g_logPath, sizeof(g_logPath), "%s/%s/%s", DataRoot(), kDefaultFolder, g_processName) < 0) {
        fprintf(stderr, "error: merge dfxlogpath failed\n");
        g_logPath[0] = '\0';
    }
}

/* The path to open: its canonical form, or the path itself while the file does not exist. */
int ResolveForOpen(char *resolved, size_t size)
{
    if (OsRelPath(g_logPath, resolved, static_cast<int>(size)) == 0) {
        return 0;
    }
    if (strncpy_s(resolved, size, g_logPath, strlen(g_logPath)) != 0) {
        fprintf(stderr, "error: strncpy_s failed\n");
        return -1;
    }
    return 0;
}

int OpenForAppend()
{
    char resolved[kPathSize];
    if (ResolveForOpen(resolved, sizeof(resolved)) != 0) {
        return -1;
    }
    int fd = OsOpen(resolved, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return -1;
    }
    (void)fchmod(fd, kFileMode);
    if (OpenFileSize(fd) > 0) {
        (void)WriteAll(fd, "\n\n", 2);
    }
    (void)WriteAll(fd, kHeader, strlen(kHeader));
    g_logFd = fd;
    return 0;
}

/* Closes the file, shifts path.0 to path.1 and path to path.0, and starts path with line. */
void RotateAndWrite(const std::string &line)
{
    (void)OsClose(g_logFd);
    g_logFd = -1;
    char resolved[kPathSize];
    char oldPath[kPathSize];
    char newPath[kPathSize];
    if (OsRelPath(g_logPath, resolved, static_cast<int>(sizeof(resolved))) != 0) {
        fprintf(stderr, "error: dfxlog open %s failed\n", g_logPath);
        return;
    }
    if (sprintf_s(oldPath, sizeof(oldPath), "%s.%d", resolved, 0) < 0) {
        fprintf(stderr, "error: make oldpath failed\n");
        return;
    }
    if (sprintf_s(newPath, sizeof(newPath), "%s.%d", resolved, 1) < 0) {
        fprintf(stderr, "error: make newpath failed\n");
        return;
    }
    (void)OsRename(oldPath, newPath); /* there is no .0 before the first rotation */
    if (sprintf_s(newPath, sizeof(newPath), "%s.0", resolved) < 0) {
        fprintf(stderr, "error: make newpath failed\n");
        return;
    }
    /* Truncate only what was moved away; a file that stayed keeps its lines. */
    int keep = OsRename(resolved, newPath) == 0 ? O_TRUNC : O_APPEND;
    int fd = OsOpen(resolved, O_WRONLY | O_CREAT | O_CLOEXEC | keep, kFileMode);
    if (fd < 0) {
        fprintf(stderr, "error: dfxlog open new file %s failed\n", resolved);
        return;
    }
    (void)fchmod(fd, kFileMode);
    (void)WriteAll(fd, line.data(), line.size());
    g_logFd = fd;
}

/* Under the logger's lock: writes one line, or drops it when it can't be written. */
void WriteLine(const std::string &line)
{
    OsMutexLock(&g_fileMutex);
    if (g_logPath[0] == '\0') {
        fprintf(stderr, "error: dfxlog open %s empty\n", g_logPath);
    } else if (g_logFd >= 0 || OpenForAppend() == 0) {
        if (OpenFileSize(g_logFd) + static_cast<long long>(line.size()) > kFileLimit) {
            RotateAndWrite(line);
        } else {
            (void)WriteAll(g_logFd, line.data(), line.size());
        }
    }
    OsMutexUnLock(&g_fileMutex);
}

/* Formats the prefix and text into g_lineBuf; the line's length, or 0. */
size_t FormatLine(int level, const char *tag, const char *text)
{
    u64 nowMs = OsGetSystemTime();
    time_t seconds = static_cast<time_t>(nowMs / 1000u);
    struct tm local {};
    (void)OsLocalTimeS(&local, &seconds);
    struct timespec mono {};
    (void)clock_gettime(CLOCK_MONOTONIC, &mono);

    int n = snprintf_s(g_lineBuf, sizeof(g_lineBuf), sizeof(g_lineBuf) - 1, kPrefixFormat,
                       local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                       local.tm_sec, static_cast<unsigned long>(nowMs % 1000u),
                       static_cast<unsigned long>(mono.tv_sec), static_cast<unsigned long>(mono.tv_nsec / 1000000),
                       static_cast<unsigned long long>(g_logCount), LevelName(level), tag != nullptr ? tag : "",
                       static_cast<int>(OsGetPId()), static_cast<int>(OsGetTId()));
    g_logCount++;
    if (n < 0) {
        return 0;
    }
    size_t length = static_cast<size_t>(n);
    size_t room = sizeof(g_lineBuf) - 1 - length;
    size_t textLength = strnlen(text, kLineSize);
    if (room > 0 && strncat_s(g_lineBuf, sizeof(g_lineBuf), text, textLength < room ? textLength : room) == 0) {
        length = strlen(g_lineBuf);
    }
    /* Every record ends with one line break, within the 511 characters. */
    if (length > 0 && g_lineBuf[length - 1] != '\n') {
        if (length < sizeof(g_lineBuf) - 1) {
            g_lineBuf[length++] = '\n';
            g_lineBuf[length] = '\0';
        } else {
            g_lineBuf[length - 1] = '\n';
        }
    }
    return length;
}

void CleanFolder(const char *folder)
{
    DIR *dir = OsOpenDir(folder);
    if (dir == nullptr) {
        return;
    }
    char *path = static_cast<char *>(malloc(kPathSize));
    while (path != nullptr) {
        struct dirent *entry = OsReadDir(dir);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;
        }
        int rc = sprintf_s(path, kPathSize, "%s/%s", folder, entry->d_name);
        if (rc < 0) {
            printf("snprintf_s error: %d \n", rc);
            continue;
        }
        /* Links are not followed: only what lies inside the folder is cleaned. */
        struct stat st;
        if (lstat(path, &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            CleanFolder(path);
            continue;
        }
        size_t pathLength = strlen(path);
        bool isText = pathLength >= 4 && strcmp(path + pathLength - 4, ".txt") == 0;
        char last = path[pathLength - 1];
        if (!isText && ((last >= '2' && last <= '9') || static_cast<long long>(st.st_size) > kCleanLimit)) {
            (void)OsRemove(path);
        }
    }
    free(path);
    (void)OsCloseDir(dir);
}

}  // namespace

OsLocalLogger::OsLocalLogger()
    : writer_(), level_(OS_LOG_LEVEL_ERROR), running_(false), recordOn_(true), writerAlive_(false),
      writerJoinable_(false), writerPid_(0)
{
    (void)OsMutexInitRecursive(&mutex_);
    (void)OsSemInit(&sem_, 0, 0);
    (void)pthread_atfork(ForkPrepare, ForkParent, ForkChild);
}

/* A fork while the writer holds the locks would leave them held for good in
 * the child, whose only thread is the forking one: fork holds them instead. */
void OsLocalLogger::ForkPrepare()
{
    OsLocalLogger *self = GetInstance();
    OsMutexLock(&self->mutex_);
    OsMutexLock(&g_fileMutex);
}

void OsLocalLogger::ForkParent()
{
    OsLocalLogger *self = GetInstance();
    OsMutexUnLock(&g_fileMutex);
    OsMutexUnLock(&self->mutex_);
}

/* The file lock is released as usual. The recursive lock still names the
 * parent's thread as its owner, so the child's thread (a new id) can't
 * release it and makes it afresh; the release is still tried first so that
 * a race checker that follows the locks sees it released. */
void OsLocalLogger::ForkChild()
{
    OsLocalLogger *self = GetInstance();
    (void)OsMutexUnLock(&g_fileMutex);
    if (OsMutexUnLock(&self->mutex_) != 0) {
        (void)OsMutexInitRecursive(&self->mutex_);
    }
}

OsLocalLogger::~OsLocalLogger()
{
    OsMutexLock(&mutex_);
    recordOn_ = false; /* late callers during exit return at once */
    running_ = false;
    if (writerAlive_ && WriterIsOurs()) {
        (void)OsSemPost(&sem_);
    }
    bool join = writerJoinable_ && WriterIsOurs();
    writerJoinable_ = false;
    OsMutexUnLock(&mutex_);
    if (join) {
        (void)OsPthreadJoin(writer_, nullptr);
    }
    Stop();
    OsMutexLock(&mutex_);
    queue_.clear();
    (void)OsSemDestroy(&sem_);
    OsMutexUnLock(&mutex_);
    /* The mutex stays usable for callers that still arrive during exit. */
}

OsLocalLogger *OsLocalLogger::GetInstance()
{
    static OsLocalLogger instance;
    return &instance;
}

namespace {
/* The logger is made while the library loads: a child forked while another
 * thread was still making it would wait for that thread for good. */
struct LoggerSetUp {
    LoggerSetUp() { (void)OsLocalLogger::GetInstance(); }
} g_loggerSetUp;
}  // namespace

/* A forked child inherits the records of a writer that runs only in its parent. */
bool OsLocalLogger::WriterIsOurs()
{
    if (writerPid_ != OsGetPId()) {
        writerAlive_ = false;
        writerJoinable_ = false;
    }
    return writerPid_ == OsGetPId();
}

/* Joins a writer that has left its loop; it no longer needs the lock. */
void OsLocalLogger::ReapWriter()
{
    if (writerJoinable_ && !writerAlive_ && WriterIsOurs()) {
        (void)OsPthreadJoin(writer_, nullptr);
        writerJoinable_ = false;
    }
}

int OsLocalLogger::OsLogPrintBuffer(int level, const char *tag, const char *text)
{
    if (level < level_.load(std::memory_order_relaxed) || text == nullptr) {
        return 0;
    }
    OsMutexLock(&mutex_);
    if (!recordOn_) {
        OsMutexUnLock(&mutex_);
        return 0;
    }
    if (!running_) {
        (void)Init();
    }
    OsMutexLock(&g_fileMutex);
    if (g_logPath[0] == '\0') {
        SetUpDefaultPath();
    }
    OsMutexUnLock(&g_fileMutex);

    size_t length = FormatLine(level, tag, text);
    if (length > 0) {
        queue_.emplace_back(g_lineBuf, length);
        (void)OsSemPost(&sem_);
    }
    OsMutexUnLock(&mutex_);
    return static_cast<int>(length);
}

void OsLocalLogger::SetOsLogLevel(OsLogLevel level) { level_.store(level, std::memory_order_relaxed); }

void OsLocalLogger::LogRecordSwitch(int on)
{
    OsMutexLock(&mutex_);
    recordOn_ = on != 0;
    if (!recordOn_) {
        Uninit();
    }
    OsMutexUnLock(&mutex_);
}

int OsLocalLogger::Init()
{
    OsMutexLock(&mutex_);
    running_ = true;
    int rc = Start();
    if (rc != 0) {
        running_ = false; /* the next line tries again */
    }
    OsMutexUnLock(&mutex_);
    return rc;
}

int OsLocalLogger::Start()
{
    OsMutexLock(&mutex_);
    int rc = 0;
    if (!(writerAlive_ && WriterIsOurs())) {
        ReapWriter();
        int err = OsPthreadCreate(&writer_, nullptr, OsLogLoopProcess, this);
        if (err != 0) {
            printf("<OsLocalLogger::OsLogLoopProcess> THREAD-EXCEPTION %s\n", strerror(err));
            rc = -1;
        } else {
            writerAlive_ = true;
            writerJoinable_ = true;
            writerPid_ = OsGetPId();
        }
    }
    OsMutexUnLock(&mutex_);
    return rc;
}

void OsLocalLogger::Uninit()
{
    OsMutexLock(&mutex_);
    running_ = false;
    if (writerAlive_ && WriterIsOurs()) {
        (void)OsSemPost(&sem_); /* wakes the writer so that it leaves */
    }
    OsMutexUnLock(&mutex_);
    Stop();
}

void OsLocalLogger::Stop()
{
    OsMutexLock(&g_fileMutex);
    if (g_logFd >= 0) {
        (void)OsClose(g_logFd);
        g_logFd = -1;
    }
    OsMutexUnLock(&g_fileMutex);
}

void *OsLocalLogger::OsLogLoopProcess(void *self)
{
    (void)OsPthreadSetName(kThreadName);
    static_cast<OsLocalLogger *>(self)->RunWriter();
    return nullptr;
}

void OsLocalLogger::RunWriter()
{
    for (;;) {
        if (OsSemWait(&sem_) != 0 && errno == EINTR) {
            continue;
        }
        OsMutexLock(&mutex_);
        if (!running_) {
            /* Queued lines stay for the next writer. A writer that leaves
             * while nobody waits to join it lets its thread go by itself. */
            writerAlive_ = false;
            if (writerJoinable_ && WriterIsOurs()) {
                writerJoinable_ = false;
                (void)OsPthreadDetach(OsPthreadSelf());
            }
            OsMutexUnLock(&mutex_);
            return;
        }
        if (!queue_.empty()) {
            std::string line = std::move(queue_.front());
            queue_.pop_front();
            WriteLine(line);
        }
        OsMutexUnLock(&mutex_);
    }
}

int OsLogPrintf(int level, const char *tag, const char *format, ...)
{
    if (format == nullptr) {
        return 0;
    }
    static OsLocalLogger *const logger = OsLocalLogger::GetInstance();
    if (level < logger->level_.load(std::memory_order_relaxed)) {
        return 0;
    }
    char text[kLineSize];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, ap);
    va_end(ap);
    if (n > 0) {
        (void)logger->OsLogPrintBuffer(level, tag, text);
    }
    return 0;
}

u32 OsSetLogLevel(u32 level)
{
    if (level >= OS_LOG_LEVEL_BUTT) {
        return 1;
    }
    OsLocalLogger::GetInstance()->SetOsLogLevel(static_cast<OsLogLevel>(level));
    return 0;
}

void OsLogRecordSwitch(int on) { OsLocalLogger::GetInstance()->LogRecordSwitch(on); }

u32 OsSetLogPath(const char *path, u32 length)
{
    if (path == nullptr || length == 0 || length > kMaxPathLength) {
        return 1;
    }
    char canonical[kPathSize];
    if (OsRelPath(path, canonical, static_cast<int>(sizeof(canonical))) != 0) {
        return 1;
    }
    u32 rc = 1;
    OsMutexLock(&g_fileMutex);
    if (strcpy_s(g_logPath, sizeof(g_logPath), canonical) == 0) {
        char joined[kPathSize];
        /* On failure the bare folder stays as the path. */
        if (sprintf_s(joined, sizeof(joined), "%s/%s", canonical, kFileName) > 0 &&
            strcpy_s(g_logPath, sizeof(g_logPath), joined) == 0) {
            rc = 0;
        }
    }
    OsMutexUnLock(&g_fileMutex);
    return rc;
}

void CleanOldLogFile(void)
{
    char folder[kPathSize];
    if (sprintf_s(folder, sizeof(folder), "%s/%s", DataRoot(), kDefaultFolder) < 0) {
        return;
    }
    CleanFolder(folder);
}

/* ---- repeated lines ---- */

namespace {

std::atomic<OsLogRepeatClock> g_repeatClock{nullptr};

u64 MonotonicMs()
{
    struct timespec ts;
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000u + static_cast<u64>(ts.tv_nsec) / 1000000u;
}

}  // namespace

u32 OsLogRepeatPass(OsLogRepeat *rep, u32 *held)
{
    return OsLogRepeatPassEvery(rep, OS_LOG_REPEAT_PERIOD_MS, held);
}

u32 OsLogRepeatPassEvery(OsLogRepeat *rep, u32 periodMs, u32 *held)
{
    if (held != nullptr) {
        *held = 0;
    }
    if (rep == nullptr) {
        return 1;
    }
    const OsLogRepeatClock clock = g_repeatClock.load(std::memory_order_acquire);
    const u64 now = (clock != nullptr ? clock() : MonotonicMs()) + 1;   /* 0 stays "none yet" */
    u64 start = __atomic_load_n(&rep->periodStart, __ATOMIC_RELAXED);
    /* A clock that went back (now below start) also ends the period. */
    const u64 period = periodMs != 0 ? periodMs : 1u;
    while (start == 0 || now - start >= period) {
        if (__atomic_compare_exchange_n(&rep->periodStart, &start, now, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_RELAXED)) {
            const u32 before = __atomic_exchange_n(&rep->held, 0u, __ATOMIC_ACQ_REL);
            if (held != nullptr) {
                *held = before;
            }
            return 1;
        }
    }
    (void)__atomic_fetch_add(&rep->held, 1u, __ATOMIC_RELAXED);
    return 0;
}

void OsLogRepeatSetClock(OsLogRepeatClock clock)
{
    g_repeatClock.store(clock, std::memory_order_release);
}
