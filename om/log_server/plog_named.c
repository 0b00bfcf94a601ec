/*
 * Named logs of the log server: logs that a service creates by name, each
 * written to its own file in the "logout" folder of the log root and rotated
 * by size into read-only older files X_1.ext .. X_(N-1).ext. The records of
 * all named logs gather in one ring cache shared by them; a save drains the
 * ring in order, each entry into the file of its own log.
 *
 * Everything runs on the server's message thread; the write lock is still
 * taken for the whole of every operation, file writing included.
 */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log_server_internal.h"
#include "os_file.h"
#include "os_lock.h"
#include "secbnd.h"

/* Status codes of the named-log functions beyond the common ones. */
#define NAMED_CREATE_FILE_ERR 22u
#define NAMED_NOT_INIT 24u
#define NAMED_SIZE_ERR 25u
#define NAMED_NOT_FOUND 28u
#define NAMED_BAD_NAME 53u

/* A log's slot in g_namedTable is its id minus this value, so id 256 uses slot 0 and id 319 slot
   63. */
#define NAMED_FIRST_ID 256u
#define NAMED_LAST_ID (NAMED_FIRST_ID + PLOG_NAMED_LOG_MAX - 1u) /* 319 */
/* Starting value of g_namedLastId; adding one gives 256 for the first log. */
#define NAMED_ID_BEFORE_FIRST 255u
#define SLAVE_LOG_NAME "slave.log"
/* Lies outside 256..319, so this log has no table slot and uses up none of the numbered ids. */
#define SLAVE_LOG_ID 100u

#define NAMED_CACHE_CAPACITY 2279u
/* Fill level that starts a save: 1823 of 2279 entries is just below 0.8, 1824 is the first count
   to reach it. */
#define NAMED_SAVE_THRESHOLD 0.8f
/* Part of the waiting entries written by such a save: 1824 * 0.5 gives 912, and the other 912 stay
   in the ring. */
#define NAMED_SAVE_SHARE 0.5f
#define NAMED_SPARE_VALUE 262144u
#define NAMED_DIR_LEN 224u
#define NAMED_NAME_LEN 32u
#define NAMED_STEM_MAX 31u
#define NAMED_ROOT_LEN (PLOG_CFG_FULL_PATH_MAX + 1u)

/* Ranges of a named-log description. */
#define NAMED_RECORD_LEN_MIN 128u
#define NAMED_RECORD_LEN_MAX 512u
/* The number of files includes the current one, so 2 means X.ext and X_1.ext. */
#define NAMED_FILES_MIN 2u
#define NAMED_FILES_MAX 9u
#define NAMED_FILE_SIZE_MIN 524288u
#define NAMED_FILE_SIZE_MAX 10485760u

/* Header of the shared ring of entries. */
typedef struct {
    u32 saveNum;
    /* Entries waiting between read and write. The two pointers are equal when the ring is empty,
       so this count and not their distance tells how much there is to save. */
    u32 count;
    u32 capacity;
    /* Slot the next record goes into; it moves back to first on reaching end. */
    PlogNamedEntry *write;
    /* Oldest entry not yet saved; it follows write around the ring. */
    PlogNamedEntry *read;
    PlogNamedEntry *first;
    PlogNamedEntry *end; /* one past the last entry */
} NamedCache;

/* One log, owned by the list. Its cache and entries fields point into the shared ring and are not
   released with it. */
typedef struct NamedLog {
    struct NamedLog *next;
    PlogNamedEntry *entries;
    PlogNamedLogConfig config;
    float saveThreshold;
    float saveShare;
    u32 spare;
    char dir[NAMED_DIR_LEN];
    u16 id;
    /* Path of X.ext, built once at creation; rotation renames the old file away and creates a new
       one under this same path. */
    char filePath[PLOG_PATH_LEN];
    NamedCache *cache;
    /* Bytes in the current file. It is read from disk when the log is created and then kept up to
       date by WriteNamedLine, so no size query is needed per line. */
    u32 curFileSize;
    /* Used for messages only; how many files are kept is decided by config.fileNum. */
    u32 fileCount;
    /* Scratch space for the line being formatted, valid only while the write lock is held. */
    char lineBuf[PLOG_NAMED_LINE_LEN];
} NamedLog;

typedef struct {
    u32 count;
    NamedLog *head;
} NamedList;

/* The stream open during one save; it belongs to the log of the entry last written. */
typedef struct {
    FILE *fp;
} NamedWriter;

/* Non-NULL means initialised, and with it that g_namedLock may be used. */
static NamedList *g_namedList = NULL;
static NamedLog *g_namedTable[PLOG_NAMED_LOG_MAX];
static OsRwLock g_namedLock;
/* Allocated on the first log creation, not at init, and kept until CreateLogServerUninit even if
   all logs are deleted. */
static NamedCache *g_namedCache = NULL;
/* Last numbered id given out. Deleting a log doesn't lower it, so entries still waiting for a
   deleted numbered log can't end up in a newer one. */
static u16 g_namedLastId = NAMED_ID_BEFORE_FIRST;

/* ---- names and paths ---- */

/* A name is usable when it is NUL-terminated within its field, stays inside
   the folder and can be rotated (a '.' with a stem of 1..31 characters). */
static u32 CheckNamedLogName(const char name[NAMED_NAME_LEN])
{
    size_t len = strnlen(name, NAMED_NAME_LEN);
    /* A length equal to the field size means no NUL was found, so the longest usable name has 31
       characters. */
    if (len == 0 || len == NAMED_NAME_LEN) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log name length err:%u", (u32)len);
        return PLOG_SERVER_PARAM_ERR;
    }
    if (strchr(name, '/') != NULL || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log name not allowed:%s", name);
        return PLOG_SERVER_PARAM_ERR;
    }
    /* The last dot splits the name: "a.tar.gz" has the stem "a.tar" and rotates to "a.tar_1.gz". A
       name such as ".log" has no stem and is refused. */
    const char *dot = strrchr(name, '.');
    if (dot == NULL || dot == name || (size_t)(dot - name) > NAMED_STEM_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log name can't be rotated:%s", name);
        return PLOG_SERVER_PARAM_ERR;
    }
    return PLOG_SERVER_OK;
}

/* The bounds also protect other code: RotateNamedLog sizes its table by NAMED_FILES_MAX and
   subtracts one from fileNum, so the number must stay within 2..9. */
static u32 CheckNamedLogConfig(const PlogNamedLogConfig *config)
{
    if (config->maxRecordLength < NAMED_RECORD_LEN_MIN || config->maxRecordLength > NAMED_RECORD_LEN_MAX ||
        config->fileNum < NAMED_FILES_MIN || config->fileNum > NAMED_FILES_MAX ||
        config->fileSize < NAMED_FILE_SIZE_MIN || config->fileSize > NAMED_FILE_SIZE_MAX) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log config err, maxLen:%u, fileNum:%u, fileSize:%u", config->maxRecordLength,
                   config->fileNum, config->fileSize);
        return PLOG_SERVER_PARAM_ERR;
    }
    return CheckNamedLogName(config->logName);
}

/* Length of the stem X of a checked name X.ext; the extension starts there. */
static size_t NamedStemLen(const char *name)
{
    /* Needs a name that passed CheckNamedLogName; without a dot strrchr would return NULL and the
       subtraction would make no sense. */
    return (size_t)(strrchr(name, '.') - name);
}

/* 0 for X.ext, k for X_k.ext (k written without leading zeros), -1 for any other file. */
static int NamedFileNumber(const char *entry, const char *name)
{
    /* For the log "app.log", the entry "app_12.log" leaves "_12.log" after the stem. The digits
       give 12 and the rest equals ".log", so the result is 12. "app_01.log" and "app_1.log.bak"
       both give -1. */
    size_t stemLen = NamedStemLen(name);
    const char *ext = name + stemLen;
    if (strncmp(entry, name, stemLen) != 0) {
        return -1;
    }
    const char *p = entry + stemLen;
    if (strcmp(p, ext) == 0) {
        return 0;
    }
    /* Refusing a leading zero makes number and name match one to one, so NamedFilePath rebuilds
       exactly the name that was read from the folder. */
    if (*p != '_' || p[1] < '1' || p[1] > '9') {
        return -1;
    }
    int k = 0;
    for (p++; *p >= '0' && *p <= '9'; p++) {
        /* Checked before the multiplication, so at most six digits are taken: 99999 can still grow
           to 999999, while a seventh digit ends in -1. This keeps k far from int overflow. */
        if (k > 99999) {
            return -1;
        }
        k = k * 10 + (*p - '0');
    }
    return strcmp(p, ext) == 0 ? k : -1;
}

/* Full path of file number k of a log (k 0 is the current file); 0 or 1. */
static u32 NamedFilePath(const NamedLog *log, u32 k, char out[PLOG_PATH_LEN])
{
    const char *name = log->config.logName;
    size_t stemLen = NamedStemLen(name);
    int n;
    if (k == 0) {
        n = sprintf_s(out, PLOG_PATH_LEN, "%s/%s", log->dir, name);
    } else {
        /* The precision prints only the stem, then the number and the extension follow: "app.log"
           with k 2 becomes "app_2.log". */
        n = sprintf_s(out, PLOG_PATH_LEN, "%s/%.*s_%u%s", log->dir, (int)stemLen, name, k, name + stemLen);
    }
    if (n < 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "sprintf_s err");
        return PLOG_SERVER_ERR;
    }
    return PLOG_SERVER_OK;
}

/* A folder that already exists counts as success, so this can run before every log creation. */
static u32 MakeDir(const char *path)
{
    int ret = OsMkDir(path, PLOG_DIR_MODE);
    if (ret == 0 || (ret == -1 && errno == EEXIST)) {
        return PLOG_SERVER_OK;
    }
    if (ret == -1) {
        PLOG_PRINT(PLOG_PRINT_ERR, "mkdir fail retDir:%d, errno:%d", ret, errno);
    } else {
        PLOG_PRINT(PLOG_PRINT_ERR, "fail value retDir:%d, errno:%d", ret, errno);
    }
    return PLOG_SERVER_PARAM_ERR;
}

/* Creates an empty current file; an existing file is never opened, so a file
   holding lines can't be emptied. 0 or the errno of the failure. */
static int CreateCurrentFile(const char *path)
{
    int fd = OsOpen(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PLOG_FILE_MODE);
    if (fd < 0) {
        /* An errno of 0 is replaced by EIO, because the caller would read 0 as success. */
        return errno != 0 ? errno : EIO;
    }
    (void)OsClose(fd);
    return 0;
}

/* Removes every file of a log from its folder. */
static void RemoveNamedLogFiles(const NamedLog *log)
{
    char path[PLOG_PATH_LEN];
    u32 removed = 0;
    DIR *dir = OsOpenDir(log->dir);
    if (dir == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "opendir fail");
        return;
    }
    struct dirent *e;
    while ((e = OsReadDir(dir)) != NULL) {
        int k = NamedFileNumber(e->d_name, log->config.logName);
        /* Tested before the cast: -1 marks a file that isn't part of this log and must stay. */
        if (k < 0 || NamedFilePath(log, (u32)k, path) != PLOG_SERVER_OK) {
            continue;
        }
        if (OsRemove(path) == 0) {
            removed++;
        } else {
            PLOG_PRINT(PLOG_PRINT_ERR, "remove file failed:%s", path);
        }
    }
    (void)OsCloseDir(dir);
    PLOG_PRINT(PLOG_PRINT_INFO, "del log name:%s,file num:%u", log->config.logName, removed);
}

/* ---- lookup (write lock held) ---- */

static NamedLog *FindLogByName(const char *name)
{
    if (name == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "name null");
        return NULL;
    }
    if (g_namedList == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log not init");
        return NULL;
    }
    PLOG_PRINT(PLOG_PRINT_DEBUG, "find log by name:%s", name);
    for (NamedLog *log = g_namedList->head; log != NULL; log = log->next) {
        if (strcmp(log->config.logName, name) == 0) {
            return log;
        }
    }
    PLOG_PRINT(PLOG_PRINT_DEBUG, "Didn't find log:%s", name);
    return NULL;
}

/* Ids 256..319 through the table; "slave.log" (id 100) is kept out of it and found in the list. */
static NamedLog *FindLogById(u32 id)
{
    if (g_namedList == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log not init");
        return NULL;
    }
    if (id == SLAVE_LOG_ID) {
        for (NamedLog *log = g_namedList->head; log != NULL; log = log->next) {
            if (log->id == SLAVE_LOG_ID) {
                return log;
            }
        }
        PLOG_PRINT(PLOG_PRINT_DEBUG, "Didn't find log:%u", id);
        return NULL;
    }
    /* This check has to come before the table access, since ids arrive from records and callers
       and may be any number. */
    if (id < NAMED_FIRST_ID || id > NAMED_LAST_ID) {
        PLOG_PRINT(PLOG_PRINT_ERR, "logId ill");
        return NULL;
    }
    NamedLog *log = g_namedTable[id - NAMED_FIRST_ID];
    if (log == NULL) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "Didn't find log:%u", id);
    }
    return log;
}

/* ---- shared cache ---- */

static void EnsureSharedCache(void)
{
    if (g_namedCache != NULL) {
        return;
    }
    NamedCache *cache = (NamedCache *)PLOG_MALLOC(sizeof(NamedCache));
    PlogNamedEntry *entries = (PlogNamedEntry *)PLOG_MALLOC(NAMED_CACHE_CAPACITY * sizeof(PlogNamedEntry));
    if (cache == NULL || entries == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Module log share cache malloc failed");
        PLOG_FREE(cache);
        PLOG_FREE(entries);
        return;
    }
    if (memset_s(entries, NAMED_CACHE_CAPACITY * sizeof(PlogNamedEntry), 0,
                 NAMED_CACHE_CAPACITY * sizeof(PlogNamedEntry)) != 0 ||
        memset_s(cache, sizeof(*cache), 0, sizeof(*cache)) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Module log share cache init faild!");
        PLOG_FREE(cache);
        PLOG_FREE(entries);
        return;
    }
    cache->capacity = NAMED_CACHE_CAPACITY;
    cache->first = entries;
    cache->end = entries + NAMED_CACHE_CAPACITY;
    cache->write = entries;
    cache->read = entries;
    /* Set only when the ring is complete, so a non-NULL pointer can be used without further
       checks. */
    g_namedCache = cache;
}

/* The logs hold pointers into this memory, so they have to be gone or unused by now. */
static void FreeSharedCache(void)
{
    if (g_namedCache != NULL) {
        PLOG_FREE(g_namedCache->first);
        PLOG_FREE(g_namedCache);
        g_namedCache = NULL;
    }
}

static void ClearSharedCache(NamedCache *cache)
{
    size_t bytes = (size_t)cache->capacity * sizeof(PlogNamedEntry);
    (void)memset_s(cache->first, bytes, 0, bytes);
    cache->count = 0;
    cache->saveNum = 0;
    cache->write = cache->first;
    cache->read = cache->first;
}

/* ---- writing ---- */

static void CloseWriter(NamedWriter *writer)
{
    if (writer->fp != NULL) {
        (void)OsFclose(writer->fp);
        writer->fp = NULL;
    }
}

/* Moves X_k.ext to X_(k+1).ext from the highest k down, after deleting X_(N-1).ext.
   A move that fails stops the moves below it, so no file is moved onto one that stayed. */
static void RotateNamedLog(NamedLog *log)
{
    const u32 n = log->config.fileNum;
    /* Indexed by file number. Only numbers up to fileNum - 2 are marked, at most 7, so the 9 slots
       suffice. */
    u8 planned[NAMED_FILES_MAX] = {0};
    char from[PLOG_PATH_LEN];
    char to[PLOG_PATH_LEN];

    DIR *dir = OsOpenDir(log->dir);
    if (dir == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "opendir fail");
        return;
    }
    struct dirent *e;
    while ((e = OsReadDir(dir)) != NULL) {
        int k = NamedFileNumber(e->d_name, log->config.logName);
        if (k < 0) {
            continue;
        }
        /* With fileNum 4 this is X_3.ext, the oldest file, which makes room for X_2.ext. Numbers
           of 4 and above match neither branch and are left alone. */
        if ((u32)k + 1u == n) {
            if (NamedFilePath(log, (u32)k, from) == PLOG_SERVER_OK) {
                PLOG_PRINT(PLOG_PRINT_INFO, "log name:%s", from);
                if (OsRemove(from) == 0) {
                    log->fileCount = log->fileCount > 0 ? log->fileCount - 1u : 0u;
                } else {
                    PLOG_PRINT(PLOG_PRINT_ERR, "remove file failed:%s, errno:%d", from, errno);
                }
            }
        } else if ((u32)k + 1u < n) {
            planned[k] = 1;
        }
    }
    (void)OsCloseDir(dir);

    /* The test decrements k before the body runs: with fileNum 4 the body sees 2, 1, 0, so X_2
       becomes X_3, X_1 becomes X_2 and X.ext becomes X_1. Going upwards would move each file onto
       one that hasn't been moved yet. */
    for (u32 k = n - 1u; k-- > 0;) {
        /* Numbers without a file are skipped, so a gap in the sequence isn't taken for a failed
           rename. */
        if (!planned[k]) {
            continue;
        }
        if (NamedFilePath(log, k, from) != PLOG_SERVER_OK || NamedFilePath(log, k + 1u, to) != PLOG_SERVER_OK) {
            return;
        }
        PLOG_PRINT(PLOG_PRINT_DEBUG, "logFirstName:%s, fileNum:%u, logBuf:%s", from, k + 1u, to);
        if (OsRename(from, to) != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "rename err=[%d], %s", errno, from);
            /* X.ext then stays in place, CreateCurrentFile finds it and fails, and WriteNamedLine
               drops the line without emptying the file. */
            return;
        }
        /* Files that are no longer written get the mode for closed files. A failure is only
           reported, as the move itself is done. */
        if (chmod(to, PLOG_CLOSED_MODE) != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "chmod err[%d]", errno);
        }
    }
}

/* Appends one line to the current file of a log, rotating first when it would not fit.
   A line that can't be written is lost. */
static void WriteNamedLine(NamedLog *log, NamedWriter *writer, const char *line, u32 length)
{
    /* The sum is formed in 64 bits so it can't wrap. With a fileSize of 524288 and 524200 bytes
       used, a line of 88 bytes still fits exactly, while one of 100 bytes rotates first. */
    if ((u64)log->curFileSize + length > log->config.fileSize) {
        /* An open stream follows its file through a rename, so without this close the next line
           would land in X_1.ext. */
        CloseWriter(writer);
        RotateNamedLog(log);
        int err = CreateCurrentFile(log->filePath);
        if (err != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "createfile.err=%d", err);
            /* curFileSize is left unchanged, so the next line that doesn't fit tries the rotation
               again. */
            return;
        }
        log->curFileSize = 0;
        log->fileCount++;
        PLOG_PRINT(PLOG_PRINT_INFO, "the log num:%u", log->fileCount);
    }
    if (writer->fp == NULL) {
        /* O_CREAT brings back a current file that has disappeared since the log was created. */
        int fd = OsOpen(log->filePath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, PLOG_FILE_MODE);
        FILE *fp = (fd >= 0) ? fdopen(fd, "a") : NULL;
        if (fp == NULL) {
            /* When fdopen fails the descriptor still belongs to this function and has to be closed
               here. */
            if (fd >= 0) {
                (void)OsClose(fd);
            }
            PLOG_PRINT(PLOG_PRINT_ERR, "open file fail");
            return;
        }
        writer->fp = fp;
    }
    if (OsFseek(writer->fp, 0, SEEK_END) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "file seek to end failed.");
        CloseWriter(writer);
        return;
    }
    if (OsFwrite(line, 1, length, writer->fp) != length) {
        PLOG_PRINT(PLOG_PRINT_ERR, "save log to file ret %x", (u32)errno);
        /* Closing the stream makes the next line start with a freshly opened file instead of one
           in an error state. */
        CloseWriter(writer);
        return;
    }
    /* Reached only after a complete write, so lines that were lost don't bring the next rotation
       closer. */
    log->curFileSize += length;
}

/* Writes the oldest n entries of the shared cache to their logs and consumes them
   (written, lost or of an unknown log alike). Write lock held. */
static void SaveSharedEntries(u32 n)
{
    NamedCache *cache = g_namedCache;
    /* Lives for one save only; it is closed before the function returns, so no log file stays open
       between saves. */
    NamedWriter writer = {NULL};
    NamedLog *previous = NULL;

    if (cache == NULL) {
        return;
    }
    PLOG_PRINT(PLOG_PRINT_DEBUG, "SaveOneTypeLog, saveNum: %u", n);
    for (u32 i = 0; i < n; i++) {
        if (cache->count == 0) {
            PLOG_PRINT(PLOG_PRINT_DEBUG, "%s cur log num is 0", previous != NULL ? previous->config.logName : "");
            ClearSharedCache(cache);
            break;
        }
        const PlogNamedEntry *entry = cache->read;
        NamedLog *log = FindLogById(entry->logId);
        /* Happens for entries whose log was deleted after they were queued. They are skipped but
           still consumed, otherwise they would block the ring. */
        if (log == NULL) {
            PLOG_PRINT(PLOG_PRINT_ERR, "SaveOneTypeLog, findLogById(%u) not find. Skip this log record.",
                       (u32)entry->logId);
        } else {
            /* Consecutive entries of one log share a stream. For logs in the order A A B A the
               file is opened three times: once for the first two entries, then once for B and once
               more for A. */
            if (log != previous) {
                CloseWriter(&writer);
                previous = log;
            }
            u32 length = 0;
            /* A line that can't be formatted, or is empty, is dropped and the entry is consumed
               below like any other. */
            if (PlogNamedLogLine(entry, log->lineBuf, sizeof(log->lineBuf), &length) == PLOG_SERVER_OK &&
                length > 0) {
                WriteNamedLine(log, &writer, log->lineBuf, length);
            }
        }
        /* After the last slot, index 2278, reading goes on at index 0. */
        cache->read = (cache->read + 1 == cache->end) ? cache->first : cache->read + 1;
        cache->count--;
    }
    CloseWriter(&writer);
}

/* ---- list ---- */

static void FreeAllLogs(void)
{
    NamedLog *log = g_namedList->head;
    while (log != NULL) {
        NamedLog *next = log->next;
        /* Must run before the free, because it takes folder and name from the log. */
        RemoveNamedLogFiles(log);
        PLOG_FREE(log);
        log = next;
    }
    g_namedList->head = NULL;
    g_namedList->count = 0;
    (void)memset_s(g_namedTable, sizeof(g_namedTable), 0, sizeof(g_namedTable));
}

/* A repeated call succeeds and changes nothing. After CreateLogServerUninit it starts afresh, and
   numbered ids begin at 256 again. */
u32 CreateLogServerInit(void)
{
    if (g_namedList != NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "has already inited!");
        return PLOG_SERVER_OK;
    }
    if (OsRwLockInit(&g_namedLock, NULL) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Mutex init error!");
        return PLOG_SERVER_ERR;
    }
    NamedList *list = (NamedList *)PLOG_MALLOC(sizeof(NamedList));
    if (list == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Init Faild!");
        (void)OsRwLockDestroy(&g_namedLock);
        return PLOG_SERVER_ERR;
    }
    list->count = 0;
    list->head = NULL;
    (void)memset_s(g_namedTable, sizeof(g_namedTable), 0, sizeof(g_namedTable));
    g_namedLastId = NAMED_ID_BEFORE_FIRST;
    /* Assigned after lock, table and last id are ready, since other functions test only this
       pointer before they take the lock. */
    g_namedList = list;
    PLOG_PRINT(PLOG_PRINT_INFO, "create init success");
    return PLOG_SERVER_OK;
}

/* Entries still waiting in the ring are dropped, not written, and the files of every log are
   removed. No other call may be running or waiting, because the lock itself is destroyed at the
   end. */
void CreateLogServerUninit(void)
{
    if (g_namedList == NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "not init!");
        return;
    }
    (void)OsRwLockWrLock(&g_namedLock);
    FreeAllLogs();
    FreeSharedCache();
    PLOG_FREE(g_namedList);
    g_namedList = NULL;
    (void)OsRwLockUnLock(&g_namedLock);
    (void)OsRwLockDestroy(&g_namedLock);
    PLOG_PRINT(PLOG_PRINT_INFO, "Uninit Success!");
}

/* Builds and links a new log; write lock held, the name already checked and unknown. */
static u32 AddNamedLog(const PlogNamedLogConfig *config, const char *dir, u16 *id)
{
    const int isSlave = strcmp(config->logName, SLAVE_LOG_NAME) == 0;
    u16 newId;
    char longest[PLOG_PATH_LEN];

    PLOG_PRINT(PLOG_PRINT_INFO, "CreateLog logname=%s", config->logName);
    /* The fixed id is used whatever g_namedLastId is, so this log can be created even when the
       numbered ids are used up. */
    if (isSlave) {
        newId = SLAVE_LOG_ID;
    } else if (g_namedLastId >= NAMED_LAST_ID) {
        /* Ids of deleted logs are not given out again, so the limit counts creations since init
           and not the logs that exist now. */
        PLOG_PRINT(PLOG_PRINT_ERR, "no log id left for %s", config->logName);
        return PLOG_SERVER_ERR;
    } else {
        newId = (u16)(g_namedLastId + 1u);
    }
    NamedLog *log = (NamedLog *)PLOG_MALLOC(sizeof(NamedLog));
    if (log == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Malloc failed");
        return PLOG_SERVER_ERR;
    }
    (void)memset_s(log, sizeof(*log), 0, sizeof(*log));
    log->config = *config;
    log->saveThreshold = NAMED_SAVE_THRESHOLD;
    log->saveShare = NAMED_SAVE_SHARE;
    log->spare = NAMED_SPARE_VALUE;
    log->id = newId;
    u32 ret = PLOG_SERVER_OK;
    /* Building the path with the highest number, fileNum - 1, tests in advance that all rotated
       names fit. A folder that is too long thus fails at creation and not in the middle of a
       rotation. */
    if (strcpy_s(log->dir, sizeof(log->dir), dir) != 0 || NamedFilePath(log, 0, log->filePath) != PLOG_SERVER_OK ||
        NamedFilePath(log, config->fileNum - 1u, longest) != PLOG_SERVER_OK) {
        ret = PLOG_SERVER_ERR;
        goto fail;
    }
    PLOG_PRINT(PLOG_PRINT_DEBUG, "new file name:%s", log->filePath);
    if (g_namedCache == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "Malloc failed");
        ret = PLOG_SERVER_ERR;
        goto fail;
    }
    /* An existing file is kept and continued. One that exists but can't be read and written also
       gets here, and the exclusive create then fails with NAMED_CREATE_FILE_ERR. */
    if (OsAccess(log->filePath, R_OK | W_OK) != 0) {
        int err = CreateCurrentFile(log->filePath);
        if (err != 0) {
            PLOG_PRINT(PLOG_PRINT_ERR, "createfile err=%d", err);
            ret = NAMED_CREATE_FILE_ERR;
            goto fail;
        }
    }
    /* A continued file starts with its real size, so lines from an earlier run count towards the
       rotation limit. */
    if (OsGetFileSize(log->filePath, &log->curFileSize) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "get file size err:%s", log->filePath);
        ret = NAMED_SIZE_ERR;
        goto fail;
    }
    log->fileCount = 1;
    log->cache = g_namedCache;
    log->entries = g_namedCache->first;

    /* Walks the links instead of the nodes, so an empty list needs no special case: the loop ends
       on the head pointer itself. */
    NamedLog **tail = &g_namedList->head;
    while (*tail != NULL) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "had reg log name:%s", (*tail)->config.logName);
        tail = &(*tail)->next;
    }
    *tail = log;
    PLOG_PRINT(PLOG_PRINT_DEBUG, "last reg log name:%s", log->config.logName);
    if (newId >= NAMED_FIRST_ID && newId <= NAMED_LAST_ID) {
        g_namedTable[newId - NAMED_FIRST_ID] = log;
    }
    if (!isSlave) {
        /* The id is recorded only once the log is linked; a creation that fails earlier leaves it
           for the next log. */
        g_namedLastId = newId;
    }
    g_namedList->count++;
    PLOG_PRINT(PLOG_PRINT_INFO, "Reg Log num = %u", g_namedList->count);
    *id = newId;
    return PLOG_SERVER_OK;

fail:
    /* All jumps here happen before the log is linked or entered in the table, so freeing it leaves
       no pointer behind. */
    PLOG_FREE(log);
    return ret;
}

/* Creating a log whose name exists returns the old id with PLOG_SERVER_OK; the new sizes and
   numbers are checked but not applied. */
u32 CreateLogStart(const PlogNamedLogConfig *config, u16 *id)
{
    PlogNamedLogConfig cfg;
    char dir[NAMED_DIR_LEN];
    char root[NAMED_ROOT_LEN];
    u32 ret;

    if (config == NULL || id == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    /* Everything below works on this copy, so the values that were checked are the ones that get
       stored. */
    cfg = *config;
    ret = CheckNamedLogConfig(&cfg);
    if (ret != PLOG_SERVER_OK) {
        goto out;
    }
    if (GetLogFileFinalPath(dir, sizeof(dir)) != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "GetLogFileFinalPath fail");
        ret = PLOG_SERVER_ERR;
        goto out;
    }
    if (GetLogFilePath(root, sizeof(root)) != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "GetLogFilePath fail");
        ret = PLOG_SERVER_ERR;
        goto out;
    }
    /* The root comes first because the log folder lies inside it and mkdir creates a single level. */
    if ((ret = MakeDir(root)) != PLOG_SERVER_OK || (ret = MakeDir(dir)) != PLOG_SERVER_OK) {
        goto out;
    }
    if (g_namedList == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "didn't Init");
        ret = NAMED_NOT_INIT;
        goto out;
    }
    (void)OsRwLockWrLock(&g_namedLock);
    /* Done under the write lock and before AddNamedLog, which needs the ring to exist. */
    EnsureSharedCache();
    NamedLog *existing = FindLogByName(cfg.logName);
    if (existing != NULL) {
        PLOG_PRINT(PLOG_PRINT_INFO, "%s exist,id:%u", cfg.logName, (u32)existing->id);
        *id = existing->id;
        ret = PLOG_SERVER_OK;
    } else {
        ret = AddNamedLog(&cfg, dir, id);
    }
    (void)OsRwLockUnLock(&g_namedLock);

out:
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "SysLogConfig: failed in test JQW_LOG_Config");
    }
    return ret;
}

/* Copies at most max - 1 characters of a field that may lack its NUL. */
static errno_t CopyField(char *dest, size_t destMax, const char *src, size_t max)
{
    /* Stopping at max - 1 leaves room for the NUL in a destination of the same size; an
       unterminated 8-byte field gives 7 characters. */
    return strncpy_s(dest, destMax, src, strnlen(src, max - 1u));
}

/* Only queues the record, with its type field taken as the log id. The files are touched when the
   ring reaches the threshold or SaveToFileById is called. */
u32 OutPutLog(const PlogRecord *record)
{
    if (record == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "logCommon null");
        return PLOG_SERVER_ERR;
    }
    if (g_namedList == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log not init");
        return PLOG_SERVER_ERR;
    }
    (void)OsRwLockWrLock(&g_namedLock);
    NamedLog *log = FindLogById(record->type);
    NamedCache *cache = g_namedCache;
    /* Records of unknown logs are refused here, before they take up a slot in the ring. */
    if (log == NULL || cache == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "%u not exist", (u32)record->type);
        (void)OsRwLockUnLock(&g_namedLock);
        return PLOG_SERVER_ERR;
    }
    PlogNamedEntry *entry = cache->write;
    (void)memset_s(entry, sizeof(*entry), 0, sizeof(*entry));
    entry->seconds = record->seconds;
    entry->microseconds = record->microseconds;
    entry->level = record->level;
    entry->logId = record->type;
    entry->moduleId = record->moduleId;
    entry->pid = record->pid;
    entry->tid = record->tid;
    entry->line = record->line;
    errno_t secRet = CopyField(entry->fileName, sizeof(entry->fileName), record->fileName, sizeof(record->fileName));
    if (secRet == 0) {
        secRet = CopyField(entry->text, sizeof(entry->text), record->text, sizeof(record->text));
    }
    /* A failed copy is only reported; the entry stays queued with whatever text it has. */
    if (secRet != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "OutPutLog strncpy_s err, secRet = %d, [%s:%s]", secRet, entry->fileName,
                   log->config.logName);
    }
    cache->write = (cache->write + 1 == cache->end) ? cache->first : cache->write + 1;
    /* Each save at the threshold brings the count from 1824 down to 912, so it stays well below
       the capacity and write doesn't overtake read. */
    cache->count = (cache->count + 1u) % cache->capacity;
    /* Checked after each queued record, so the save runs inside this call and the caller waits for
       the file writing. */
    if ((float)cache->count / (float)cache->capacity >= log->saveThreshold) {
        u32 n = (u32)((float)cache->count * log->saveShare);
        PLOG_PRINT(PLOG_PRINT_INFO, "Module log share cache usage percent more than 0.8. Try to save, saveNum %u ", n);
        cache->saveNum = n;
        SaveSharedEntries(n);
        PLOG_PRINT(PLOG_PRINT_INFO, "Module log share cache usage percent more than 0.8. Write logs over.");
    }
    (void)OsRwLockUnLock(&g_namedLock);
    return PLOG_SERVER_OK;
}

/* The id is only checked for existence: the ring is shared, so saving one log writes the waiting
   entries of all logs. Id 0 skips the check. */
u32 SaveToFileById(u16 id)
{
    u32 ret = PLOG_SERVER_OK;

    PLOG_PRINT(PLOG_PRINT_DEBUG, "save log id:%u", (u32)id);
    if (g_namedList == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "log not init");
        return PLOG_SERVER_ERR;
    }
    (void)OsRwLockWrLock(&g_namedLock);
    if (id == 0) {
        /* The first pass already empties the ring, so the passes for further logs find a count of
           0 and write nothing. */
        for (NamedLog *log = g_namedList->head; log != NULL && g_namedCache != NULL; log = log->next) {
            g_namedCache->saveNum = g_namedCache->count;
            SaveSharedEntries(g_namedCache->saveNum);
        }
    } else if (FindLogById(id) == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "SaveToFileById:%u not exist", (u32)id);
        ret = PLOG_SERVER_ERR;
    } else if (g_namedCache != NULL) {
        g_namedCache->saveNum = g_namedCache->count;
        SaveSharedEntries(g_namedCache->saveNum);
    }
    (void)OsRwLockUnLock(&g_namedLock);
    return ret;
}

/* Removes the log and all its files. Its entries still in the ring are not saved first. */
u32 DelLogByName(const char *name, u32 length)
{
    /* One byte longer than the field, so that 32 characters without a NUL still fit with a
       terminator. Such a key simply matches nothing, as stored names have at most 31. */
    char key[NAMED_NAME_LEN + 1];
    u32 ret = PLOG_SERVER_OK;

    if (name == NULL || length == 0 || length > NAMED_NAME_LEN) {
        PLOG_PRINT(PLOG_PRINT_ERR, "del log name err");
        return NAMED_BAD_NAME;
    }
    size_t len = strnlen(name, length);
    if (len == 0 || strncpy_s(key, sizeof(key), name, len) != 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "del log name err");
        return NAMED_BAD_NAME;
    }
    if (g_namedList == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "didn't Init create server");
        return NAMED_NOT_INIT;
    }
    (void)OsRwLockWrLock(&g_namedLock);
    /* Keeps the address of the link that leads to the log, so unlinking the head works the same
       way as unlinking a later node. */
    NamedLog **link = &g_namedList->head;
    while (*link != NULL && strcmp((*link)->config.logName, key) != 0) {
        link = &(*link)->next;
    }
    if (g_namedList->head == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "no log to delete");
        ret = NAMED_NOT_FOUND;
    } else if (*link == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "del log:%s not find", key);
        ret = NAMED_NOT_FOUND;
    } else {
        NamedLog *log = *link;
        RemoveNamedLogFiles(log);
        /* "slave.log" has id 100 and no slot; without this test the index would fall outside the
           table. */
        if (log->id >= NAMED_FIRST_ID && log->id <= NAMED_LAST_ID) {
            /* Cleared before the free, so FindLogById returns NULL for this id instead of a
               pointer to released memory. */
            g_namedTable[log->id - NAMED_FIRST_ID] = NULL;
        }
        *link = log->next;
        g_namedList->count--;
        PLOG_PRINT(PLOG_PRINT_INFO, "del log:%s success", key);
        PLOG_FREE(log);
    }
    (void)OsRwLockUnLock(&g_namedLock);
    return ret;
}
