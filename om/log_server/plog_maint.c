/*
 * Operations on the stored logs as a whole: the version and dump texts, the
 * record query over caches and files, wiping the type directories and the
 * shutdown of the log store.
 */
#include <stdarg.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "log_server_internal.h"
#include "os_file.h"
#include "secbnd.h"

#define PLOG_QUERY_FILE_MAX 5999999u
#define PLOG_QUERY_LINE_MAX 1023u

static const char *const g_dumpLabel[PLOG_LOG_TYPE_NUM] = { "operation", "system",   "security", "debug",
                                                            "running",   "secufunc", "except",   "critical" };

u32 LogServiceGetVersion(char *buffer, u32 size)
{
    if (buffer == NULL || size < 8u) {
        return PLOG_SERVER_PARAM_ERR;
    }
    return strcpy_s(buffer, size, PLOG_LOG_VERSION) == 0 ? PLOG_SERVER_OK : PLOG_SERVER_ERR;
}

/* ---- dump ---- */

typedef struct {
    char *buf;
    u32 size;
    u32 len;
} DumpText;

static u32 DumpAppend(DumpText *d, const char *format, ...) __attribute__((format(printf, 2, 3)));

static u32 DumpAppend(DumpText *d, const char *format, ...)
{
    if (d->len + 1u >= d->size) {
        PLOG_PRINT(PLOG_PRINT_ERR, "buf is full!");
        return 39u;
    }
    va_list ap;
    va_start(ap, format);
    u32 room = d->size - d->len;
    int n = vsnprintf_s(d->buf + d->len, room, room - 1u, format, ap);
    va_end(ap);
    if (n < 0) {
        return 39u;
    }
    d->len += (u32)n;
    return PLOG_SERVER_OK;
}

typedef struct {
    char *line;
    u32 size;
    u32 found;
} LastLine;

static int KeepLastLine(const char *line, long offset, FILE *fp, void *ctx)
{
    (void)offset;
    (void)fp;
    LastLine *last = (LastLine *)ctx;
    if (line[0] != '\0' && strcpy_s(last->line, last->size, line) == 0) {
        last->found = 1;
    }
    return 0;
}

/* The last line of a file, read line by line to its end; 0 when there is one. */
static u32 LastFileLine(const char *path, char *line, u32 size, u32 maxChars)
{
    LastLine last = { line, size, 0 };
    u32 ret = PlogForEachLine(path, "r", maxChars, KeepLastLine, &last);
    return ret != PLOG_SERVER_OK ? ret : (last.found ? PLOG_SERVER_OK : PLOG_SERVER_ERR);
}

static u32 NewestLine(const PlogStore *store, u32 type, char *line, u32 size)
{
    const PlogCacheDesc *cache = &store->caches[type];
    if (cache->count != 0) {
        u32 index = (cache->writeIndex + cache->capacity - 1u) % cache->capacity;
        const PlogSlotHeader *slot =
            (const PlogSlotHeader *)(store->area + cache->offset + (size_t)index * store->ulMaxLogLen);
        u32 length = 0;
        return StringParseLog(slot, line, size, &length);
    }
    const PlogDirDesc *dir = &store->dirs[type];
    if (dir->acPreFName[0] == '\0') {
        return PLOG_SERVER_ERR;
    }
    return LastFileLine(dir->acPreFName, line, size, store->ulMaxLogLen + PLOG_READ_EXTRA);
}

u32 GetServerDumpInfo(char *buffer, u32 size)
{
    PlogStore *store = g_plogMemBuff;
    u32 ret = CheckLogBuf(store);
    if (ret != PLOG_SERVER_OK || buffer == NULL || size == 0) {
        return ret != PLOG_SERVER_OK ? ret : PLOG_SERVER_PARAM_ERR;
    }
    DumpText d = { buffer, size, (u32)strnlen(buffer, size - 1u) };
    ret = DumpAppend(&d, "\nLOG Server Configure Info:\nLOG Version:%s\nLOG FileVersion:%s\n\nLogMaxLen   NextLogSeqNo\n",
                     PLOG_LOG_VERSION, PLOG_FILE_VERSION);
    ret = ret ? ret : DumpAppend(&d, "%-10u  %-12u\n", store->ulMaxLogLen, store->nextSeq);
    ret = ret ? ret
              : DumpAppend(&d, "\nLOG File Info: \nDirConfigTotalSize(b)  LogFileConfigSize(b)  MaxTotalFile  "
                               "CurrentFile  LogPath\n");
    for (u32 t = 0; ret == PLOG_SERVER_OK && t < PLOG_LOG_TYPE_NUM; ++t) {
        const PlogDirDesc *dir = &store->dirs[t];
        u32 std = 0;
        if (PLOG_StdFileNum(dir, &std) != PLOG_SERVER_OK) {
            ret = DumpAppend(&d, "Get File Number err!\n");
            continue;
        }
        ret = DumpAppend(&d, "%-21u  %-20u  %-12u  %-11u  %-128s\n", dir->totalLimit, dir->ulFileSize, std,
                         dir->ulPreFileNum, dir->dirPath);
    }
    ret = ret ? ret : DumpAppend(&d, "\nLOG Newest File Info: \nFileSize    FileSeq  FileName\n");
    for (u32 t = 0; ret == PLOG_SERVER_OK && t < PLOG_LOG_TYPE_NUM; ++t) {
        const PlogDirDesc *dir = &store->dirs[t];
        if (dir->acPreFName[0] != '\0') {
            ret = DumpAppend(&d, "%-8u    %-7u  %-64s  \n", dir->ulPreFSize, store->fileNo[t], dir->acPreFName);
        }
    }
    ret = ret ? ret : DumpAppend(&d, "\nOutput Newest LOG \n");
    u32 lineSize = store->ulMaxLogLen + PLOG_LINE_EXTRA;
    char *line = ret == PLOG_SERVER_OK ? (char *)PLOG_MALLOC(lineSize) : NULL;
    u32 shown = 0;
    for (u32 t = 0; line != NULL && ret == PLOG_SERVER_OK && t < PLOG_LOG_TYPE_NUM; ++t) {
        line[0] = '\0';
        if (NewestLine(store, t, line, lineSize) != PLOG_SERVER_OK || line[0] == '\0') {
            continue;
        }
        ret = DumpAppend(&d, "%u) <%s> Newest Log:\n", shown++, g_dumpLabel[t]);
        ret = ret ? ret : DumpAppend(&d, "%s", line);
    }
    PLOG_FREE(line);
    return ret;
}

/* ---- query ---- */

static int QueryMatches(const PlogQueryRecord *query, u32 type, u32 level, u32 seconds, const char *module)
{
    if (type >= PLOG_LOG_TYPE_NUM || (query->typeMask & (1u << type)) == 0) {
        return 0;
    }
    u32 wanted = query->level[type];
    if (query->levelMode == 0 ? level > wanted : level != wanted) {
        return 0;
    }
    if (query->module[0] != '\0' && strncmp(query->module, module, PLOG_MODULE_NAME_LEN) != 0) {
        return 0;
    }
    return seconds >= query->timeFrom && seconds <= query->timeTo;
}

static u32 AddCut(char *line)
{
    u32 seq = 0;
    (void)LogParseSeqAndCutString(line, &seq);
    return LogQueryAdd(seq, line);
}

static u32 QueryCaches(const PlogStore *store, const PlogQueryRecord *query, u32 *found)
{
    u32 lineSize = store->ulMaxLogLen + PLOG_LINE_EXTRA;
    char *line = (char *)PLOG_MALLOC(lineSize);
    if (line == NULL) {
        return PLOG_ERR_NO_BUFFER;
    }
    u32 ret = PLOG_SERVER_OK;
    for (u32 t = 0; ret == PLOG_SERVER_OK && t < PLOG_LOG_TYPE_NUM; ++t) {
        const PlogCacheDesc *cache = &store->caches[t];
        if ((query->typeMask & (1u << t)) == 0) {
            continue;
        }
        for (u32 i = 0; ret == PLOG_SERVER_OK && i < cache->count; ++i) {
            u32 index = (cache->readIndex + i) % cache->capacity;
            const PlogSlotHeader *slot =
                (const PlogSlotHeader *)(store->area + cache->offset + (size_t)index * store->ulMaxLogLen);
            if (!QueryMatches(query, slot->type, slot->level, slot->seconds, PlogModuleName(slot->moduleId))) {
                continue;
            }
            u32 length = 0;
            ret = StringParseLog(slot, line, lineSize, &length);
            ret = ret ? ret : AddCut(line);
            (*found)++;
        }
    }
    PLOG_FREE(line);
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "logQueryRecordInCaches err!");
    }
    return ret;
}

/* Lines of one file, newest first; each ends where ']' is followed by a carriage return. */
static u32 QueryOneFile(const char *path, const PlogQueryRecord *query, u32 *found)
{
    OsFileStat st;
    if (OsGetStat(path, &st) != 0 || !S_ISREG(st.mode) || st.size < 1 || st.size > (i64)PLOG_QUERY_FILE_MAX) {
        return PLOG_SERVER_OK;
    }
    u32 size = (u32)st.size;
    char *data = (char *)PLOG_MALLOC(size + 1u);
    char *line = (char *)PLOG_MALLOC(PLOG_QUERY_LINE_MAX + 1u);
    FILE *fp = OsFopen(path, "r");
    u32 ret = PLOG_SERVER_OK;
    size_t got = 0;
    if (data == NULL || line == NULL || fp == NULL || (got = OsFread(data, 1, size, fp)) == 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "logQueryRecordInStringFiles error");
        got = 0;
    }
    if (fp != NULL) {
        (void)OsFclose(fp);
    }
    size_t end = got;
    while (end > 0 && ret == PLOG_SERVER_OK) {
        /* end is one past the '\n' of the current line, or the file's end */
        size_t start = end - 1u;
        while (start > 0 && data[start - 1u] != '\n') {
            start--;
        }
        size_t stop = end;
        while (stop > start && (data[stop - 1u] == '\n' || data[stop - 1u] == '\r')) {
            stop--;
        }
        int ended = stop > start && data[stop - 1u] == ']' && stop < end && data[stop] == '\r';
        if (ended) {
            u32 n = 0;
            for (size_t i = start; i < stop && n < PLOG_QUERY_LINE_MAX - 2u; ++i) {
                if (data[i] != '\0') {
                    line[n++] = data[i];
                }
            }
            /* results end their lines as the files and the cached lines do */
            line[n++] = '\r';
            line[n++] = '\n';
            line[n] = '\0';
            u32 level = 0;
            u32 type = 0;
            u32 seconds = 0;
            char module[PLOG_MODULE_NAME_LEN];
            if (LogParseString(line, &level, &type, &seconds, module) == 0 &&
                QueryMatches(query, type, level, seconds, module)) {
                ret = AddCut(line);
                (*found)++;
            }
        }
        end = start;
    }
    PLOG_FREE(data);
    PLOG_FREE(line);
    return ret;
}

static int NotDot(const struct dirent *entry)
{
    return strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0;
}

static u32 QueryFiles(const PlogStore *store, const PlogQueryRecord *query, u32 *found)
{
    u32 ret = PLOG_SERVER_OK;
    for (u32 t = 0; ret == PLOG_SERVER_OK && t < PLOG_LOG_TYPE_NUM; ++t) {
        if ((query->typeMask & (1u << t)) == 0) {
            continue;
        }
        struct dirent **names = NULL;
        int n = OsScanDir(store->dirs[t].dirPath, &names, NotDot, OsAlphasort);
        for (int i = n - 1; i >= 0 && ret == PLOG_SERVER_OK; --i) {
            char path[PLOG_PATH_LEN];
            if (sprintf_s(path, sizeof(path), "%s/%s", store->dirs[t].dirPath, names[i]->d_name) >= 0) {
                ret = QueryOneFile(path, query, found);
            }
        }
        if (n > 0) {
            OsDestoryNameList(names, n);
        }
    }
    if (ret != PLOG_SERVER_OK) {
        PLOG_PRINT(PLOG_PRINT_ERR, "logQueryRecordInFiles err! ret = %u", ret);
    }
    return ret;
}

u32 QueryRecord(const PlogQueryRecord *query, u32 where, char **text, u32 *length, u32 *count)
{
    PlogStore *store = g_plogMemBuff;
    u32 ret = CheckLogBuf(store);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    if (query == NULL || text == NULL || length == NULL || count == NULL || where > 2u ||
        query->firstIndex >= query->maxNum) {
        return PLOG_SERVER_PARAM_ERR;
    }
    *text = NULL;
    *length = 0;
    *count = 0;
    struct timespec begin;
    (void)clock_gettime(CLOCK_MONOTONIC, &begin);
    ret = LogQueryStart(query->maxNum);
    u32 found = 0;
    if (ret == PLOG_SERVER_OK && where != 0) {
        PLOG_PRINT(PLOG_PRINT_INFO, "query in cache");
        ret = QueryCaches(store, query, &found);
    }
    if (ret == PLOG_SERVER_OK && where != 1) {
        PLOG_PRINT(PLOG_PRINT_INFO, "query in files");
        ret = QueryFiles(store, query, &found);
    }
    ret = ret ? ret : LogQueryStop();
    ret = ret ? ret : LogQueryGetBuf(text, length, query->firstIndex);
    LogQueryClear();
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    struct timespec end;
    (void)clock_gettime(CLOCK_MONOTONIC, &end);
    long ms = (long)((end.tv_sec - begin.tv_sec) * 1000 + (end.tv_nsec - begin.tv_nsec) / 1000000);
    PLOG_PRINT(PLOG_PRINT_INFO, "total query log num:%u time:%lu", found, (unsigned long)ms);
    *count = found;
    return PLOG_SERVER_OK;
}

/* ---- wiping and shutdown ---- */

u32 CleanupAllLogFiles(u32 removeAll)
{
    PlogStore *store = g_plogMemBuff;
    u32 ret = CheckLogBuf(store);
    if (ret != PLOG_SERVER_OK) {
        return ret;
    }
    store->nextSeq = 1;
    for (u32 t = 0; t < PLOG_LOG_TYPE_NUM; ++t) {
        PlogCacheDesc *cache = &store->caches[t];
        size_t areaSize = (size_t)cache->capacity * store->ulMaxLogLen;
        (void)memset_s(store->area + cache->offset, areaSize, 0, areaSize);
        cache->writeIndex = 0;
        cache->readIndex = 0;
        cache->count = 0;
        cache->outCounter = 0;
        PlogDirDesc *desc = &store->dirs[t];
        DIR *dir = OsOpenDir(desc->dirPath);
        if (dir == NULL) {
            PLOG_PRINT(PLOG_PRINT_ERR, "opendir err!");
            ret = PLOG_ERR_OPEN_DIR;
            continue;
        }
        struct dirent *entry;
        while ((entry = OsReadDir(dir)) != NULL) {
            char path[PLOG_PATH_LEN];
            if (!NotDot(entry) || sprintf_s(path, sizeof(path), "%s/%s", desc->dirPath, entry->d_name) < 0) {
                continue;
            }
            if (!removeAll && strnlen(entry->d_name, 7) == 7 && strncmp(entry->d_name + 3, PLOG_FILE_VERSION, 4) == 0) {
                continue;
            }
            (void)OsRemove(path);
        }
        (void)OsCloseDir(dir);
        desc->acPreFName[0] = '\0';
        desc->ulPreFSize = 0;
        desc->totalSize = 0;
        desc->ulPreFileNum = 0;
        store->fileNo[t] = 0;
    }
    return ret;
}

u32 LOG_UnInit(void)
{
    ModuleListUnInit();
    CreateLogServerUninit();
    PlogStore *store = g_plogMemBuff;
    g_plogMemBuff = NULL;
    PLOG_FREE(store);
    return PLOG_SERVER_OK;
}
