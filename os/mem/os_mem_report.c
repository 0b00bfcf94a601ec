/*
 * Reports of the monitored allocator: statistics, record listings, guard
 * scans, the dump file and the out-of-memory file. Records are copied under
 * the records mutex and formatted after it, except for the dump, which is
 * written while the tables are held so that it shows one moment.
 */
#define _GNU_SOURCE
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "os_mem_internal.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

#define REC_HEADER "\r\nRecID\tAddress\t\tLength\tLine \t\tFile\t\t\tType\tStatus\tThread\t\tTime\r\n"
#define REC_LINE "%-7u  %-13s %-10u %-5u %-31s %s    %-9s %d    %u\r\n"
#define REC_HIDDEN_ADDRESS "***********"
#define REC_TOTAL "\r\nTotal malloc mem: %u\r\nThis User malloc mem : %u (Bytes)\r\n"
#define LINE_MAX_LEN 384
#define PAGE_BUF_LEN (sizeof(REC_HEADER) + OS_MEM_REC_PAGE * LINE_MAX_LEN)
#define PROC_NAME_LEN 64
#define DEFAULT_DATA_ROOT "/data"
#define MEM_DIR_MODE 0740

static const char *const s_typeNames[] = { "Dyn", "Fixed", "Cache", "Aln", "SD", "IS" };
/* Indexed by the status values, so the order has to follow the OS_MEM_STATUS_ constants. A record
   whose status lies beyond the end is left out of the listings by Printable. */
static const char *const s_statusNames[] = {
    "Good", "Down", "Up", "Updown", "Nofound", "Fix", "Invaid", "Length", "NoMem", "Realloc", "Realloc", "InvaidMem",
};
#define TYPE_NAME_COUNT (sizeof(s_typeNames) / sizeof(s_typeNames[0]))
#define STATUS_NAME_COUNT (sizeof(s_statusNames) / sizeof(s_statusNames[0]))

static int Printable(const OsMemRecord *rec)
{
    return rec->type < TYPE_NAME_COUNT && rec->status < STATUS_NAME_COUNT;
}

/* One listing line; a line cut short still ends the row. */
static int FormatLine(char *buf, size_t size, const OsMemRecord *rec)
{
    int n = snprintf_s(buf, size, size - 1, REC_LINE, rec->indexPos, REC_HIDDEN_ADDRESS, rec->reqLen, rec->line,
                       rec->file != NULL ? rec->file : "", s_typeNames[rec->type], s_statusNames[rec->status],
                       (int)rec->threadId, rec->time);
    if (n < 0) {
        return -1;
    }
    /* The result equals size - 1 when the text fills the buffer, so the last two characters are
       replaced by the line end; a line that fits exactly already ends with them and isn't changed. */
    if ((size_t)n == size - 1) {
        buf[n - 2] = '\r';
        buf[n - 1] = '\n';
    }
    return n;
}

/* Lists recs in pages of OS_MEM_REC_PAGE, each page one call of out with the
 * header; an empty list is one page with the header alone. */
static int ListRecords(const OsMemRecord *recs, u32 n, OsMemOutputFunc out, u32 *listed, u32 *bytes)
{
    /* Plain malloc, so a report adds no record to the tables it is listing. */
    char *page = malloc(PAGE_BUF_LEN);
    if (page == NULL) {
        return -1;
    }
    u32 i = 0;
    /* The body runs once even for n = 0, which gives the page with the header alone; 50 records
       give pages of 24, 24 and 2. The counters listed and bytes are added to, never reset, so the
       caller sets them to 0 and can sum several lists. */
    do {
        size_t len = sizeof(REC_HEADER) - 1;
        (void)memcpy_s(page, PAGE_BUF_LEN, REC_HEADER, len + 1);
        for (u32 k = 0; k < OS_MEM_REC_PAGE && i < n; ++k, ++i) {
            if (!Printable(&recs[i])) {
                continue;
            }
            int w = FormatLine(page + len, PAGE_BUF_LEN - len, &recs[i]);
            if (w < 0) {
                continue;
            }
            len += (size_t)w;
            *listed += 1;
            *bytes += recs[i].roundLen;
        }
        out(page, (u32)len);
    } while (i < n);
    free(page);
    return 0;
}

static void OutFormat(OsMemOutputFunc out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void OutFormat(OsMemOutputFunc out, const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (n >= 0) {
        out(buf, (u32)n);
    }
}

static int ContainsNoCase(const char *text, const char *part)
{
    size_t plen = strlen(part);
    for (; *text != '\0'; ++text) {
        size_t k = 0;
        /* The test for the end of text stops the comparison when part is longer than what is left,
           and the casts keep tolower defined for bytes above 127. */
        while (k < plen && text[k] != '\0' &&
               tolower((unsigned char)text[k]) == tolower((unsigned char)part[k])) {
            ++k;
        }
        if (k == plen) {
            return 1;
        }
    }
    return plen == 0;
}

static int ByAddress(const void *a, const void *b)
{
    uintptr_t x = (uintptr_t)((const OsMemRecord *)a)->block;
    uintptr_t y = (uintptr_t)((const OsMemRecord *)b)->block;
    return (x > y) - (x < y);
}

static int ByLength(const void *a, const void *b)
{
    u32 x = ((const OsMemRecord *)a)->reqLen;
    u32 y = ((const OsMemRecord *)b)->reqLen;
    /* Gives -1, 0 or 1 without a subtraction whose result might not fit an int, such as 3000000000
       - 1. */
    return (x > y) - (x < y);
}

/* Copies the error log, oldest first (error-log mutex taken here). */
static u32 CopyErrLog(OsMemRecord *dst)
{
    OsMemErrLog *log = &g_memMonitorRecord.errLog;
    OsMutexLock(&log->mutex);
    u32 n = log->count;
    for (u32 i = 0; i < n; ++i) {
        /* dst needs room for OS_MEM_ERR_LOG_SIZE entries. oldest is 0 until the ring is full; with
           oldest at 1 the order is 1 to 599, then 0. */
        dst[i] = log->entries[(log->oldest + i) % OS_MEM_ERR_LOG_SIZE];
    }
    OsMutexUnLock(&log->mutex);
    return n;
}

i32 OsMemGetMemStatus(OsMemOutputFunc out)
{
    if (!MemMonitorIsOn() || out == NULL) {
        return -1;
    }
    OsMemMonitorTable *t = &g_memMonitorRecord;
    OsMutexLock(&t->recMutex);
    u32 count = t->recCount;
    u32 maxCount = t->maxRecCount;
    u32 bytes = t->liveBytes;
    OsMutexUnLock(&t->recMutex);
    OutFormat(out,
              "Current mem record cnt: %u\n\rMax mem record cnt: %u\n\rMax mem record limit : %u\n\r"
              "User malloc mem:   %u (Bytes)\n\r",
              count, maxCount, g_memmaxrec, bytes);
    return 0;
}

i32 OsMemGetMemRec(i32 mode, i32 sortBy, const char *filter, OsMemOutputFunc out)
{
    if (!MemMonitorIsOn() || out == NULL) {
        return -1;
    }
    if (mode != 0 && mode != 1) {
        OutFormat(out, REC_TOTAL, 0U, 0U);
        return 0;
    }
    OsMemMonitorTable *t = &g_memMonitorRecord;
    /* Sized for the limit because recCount can still grow until the mutex is taken; it never
       exceeds g_memmaxrec, so the copy fits. */
    OsMemRecord *copy = malloc((size_t)g_memmaxrec * sizeof(*copy));
    if (copy == NULL) {
        return -1;
    }
    const char *part = (mode == 1 && filter != NULL) ? filter : "";
    u32 n = 0;
    OsMutexLock(&t->recMutex);
    for (u32 i = 0; i < t->recCount; ++i) {
        const OsMemRecord *rec = &t->records[t->index[i]];
        if (part[0] == '\0' || ContainsNoCase(rec->file, part)) {
            copy[n++] = *rec;
        }
    }
    OsMutexUnLock(&t->recMutex);

    /* Other values of sortBy leave the index order, which needn't be the order of allocation once
       a free has moved the last record into a gap. */
    if (sortBy == 0) {
        qsort(copy, n, sizeof(*copy), ByAddress);
    } else if (sortBy == 1) {
        qsort(copy, n, sizeof(*copy), ByLength);
    }
    u32 listed = 0;
    u32 bytes = 0;
    int ret = ListRecords(copy, n, out, &listed, &bytes);
    free(copy);
    if (ret != 0) {
        return -1;
    }
    /* The second figure sums rounded lengths, while the rows show the requested ones: a row of 100
       bytes counts as 112 with alignment 16. */
    OutFormat(out, REC_TOTAL, listed, bytes);
    return 0;
}

i32 OsMemGetMemScan(OsMemOutputFunc out)
{
    if (!MemMonitorIsOn() || out == NULL) {
        return -1;
    }
    OsMemMonitorTable *t = &g_memMonitorRecord;
    /* One buffer for two lists: the first half takes the bad blocks, the second the copied error
       ring. */
    OsMemRecord *bad = malloc(2 * OS_MEM_ERR_LOG_SIZE * sizeof(*bad));
    if (bad == NULL) {
        return -1;
    }
    OsMemRecord *errs = bad + OS_MEM_ERR_LOG_SIZE;
    u32 nBad = 0;
    OsMutexLock(&t->recMutex);
    for (u32 i = 0; i < t->recCount; ++i) {
        OsMemRecord *rec = &t->records[t->index[i]];
        /* Stored in the record itself, so the out-of-memory file can show the result later. Blocks
           beyond the 600 that fit the list are still checked and marked. */
        rec->status = MemGuardStatus(rec);
        if (rec->status != OS_MEM_STATUS_GOOD && nBad < OS_MEM_ERR_LOG_SIZE) {
            bad[nBad++] = *rec;
        }
    }
    OsMutexUnLock(&t->recMutex);
    u32 nErr = CopyErrLog(errs);

    u32 listed = 0;
    u32 bytes = 0;
    int ret = ListRecords(bad, nBad, out, &listed, &bytes);
    if (ret == 0) {
        ret = ListRecords(errs, nErr, out, &listed, &bytes);
    }
    free(bad);
    if (ret != 0) {
        return -1;
    }
    OutFormat(out,
              "\n\rCurrent mem exception record cnt:       %u\n\rError info ID introduction:\n\r"
              "1: down overflow 2: up overflow 3: down/up overflow 4: release mem addr not from malloc\n\r"
              "5: release local mem addr 6: release err mem of mem space 7: malloc erro size mem\n\r"
              "8: malloc mem fail 9: realloc err params 10: search ReAlloc old buffer fail\n\r",
              nBad + nErr);
    return 0;
}

/* ---- files ---- */

static const char *DataRoot(void)
{
    const char *root = getenv("NUVI_DATA_ROOT");
    return (root != NULL && root[0] != '\0') ? root : DEFAULT_DATA_ROOT;
}

static int MakeDir(const char *path)
{
    struct stat st;
    if (mkdir(path, MEM_DIR_MODE) == 0) {
        return 0;
    }
    /* A folder that already exists is accepted, but not a plain file of that name. mkdir makes
       just the last path component, so the data root itself must exist. */
    return (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

/* Memory folder and one sub-folder under the data root; 0 on success. */
static int MakeMemDirs(const char *sub, char *dir, size_t size)
{
    char base[PATH_MAX];
    if (sprintf_s(base, sizeof(base), "%s/nuvi_memory", DataRoot()) < 0 || MakeDir(base) != 0 ||
        sprintf_s(dir, size, "%s/%s", base, sub) < 0 || MakeDir(dir) != 0) {
        return -1;
    }
    return 0;
}

/* The second word of the first line of /proc/self/status. */
static void ProcessName(char *name, size_t size)
{
    char line[256];
    name[0] = '\0';
    FILE *f = fopen("/proc/self/status", "re");
    if (f == NULL) {
        return;
    }
    /* The first conversion skips the label and the second takes one word, so a process called "my
       app" gives "my". The width 63 plus the terminator matches PROC_NAME_LEN, so the two have to
       change together. */
    if (fgets(line, sizeof(line), f) != NULL && sscanf_s(line, "%*s %63s", name, size) != 1) {
        name[0] = '\0';
    }
    fclose(f);
}

static void WriteLine(FILE *f, const OsMemRecord *rec)
{
    char line[LINE_MAX_LEN];
    if (Printable(rec) && FormatLine(line, sizeof(line), rec) >= 0) {
        fputs(line, f);
    }
}

/* Writes a dump file, replacing an existing one; 0 on success. */
static int WriteDump(const char *path)
{
    OsMemMonitorTable *t = &g_memMonitorRecord;
    char line[LINE_MAX_LEN];
    (void)unlink(path);
    /* O_EXCL makes open succeed only if it creates the file itself, which is why the old file is
       removed first; a link under that name isn't followed. */
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
    if (fd < 0) {
        return -1;
    }
    FILE *f = fdopen(fd, "w");
    if (f == NULL) {
        close(fd);
        return -1;
    }

    /* The records mutex and the error-log mutex are held one after the other, never nested.
       Threads that allocate or free monitored blocks wait while the records are written. */
    OsMutexLock(&t->recMutex);
    if (sprintf_s(line, sizeof(line), "\r\n-------MemInfo %u----\r\n", t->recCount) >= 0) {
        fputs(line, f);
    }
    fputs(REC_HEADER, f);
    /* Bad blocks first, then the good ones. */
    for (int wantBad = 1; wantBad >= 0; --wantBad) {
        for (u32 i = 0; i < t->recCount; ++i) {
            const OsMemRecord *rec = &t->records[t->index[i]];
            /* The statuses are the ones stored last. No guard is checked here, so a caller that
               wants the current state has to refresh them first, as OsMemGetMemoryUseMonitor does. */
            if ((rec->status != OS_MEM_STATUS_GOOD) == (wantBad != 0)) {
                WriteLine(f, rec);
            }
        }
    }
    OsMutexUnLock(&t->recMutex);

    OsMemErrLog *log = &t->errLog;
    OsMutexLock(&log->mutex);
    if (sprintf_s(line, sizeof(line), "\r\n-------ErrMem %u----\r\n", log->count) >= 0) {
        fputs(line, f);
    }
    fputs(REC_HEADER, f);
    for (u32 i = 0; i < log->count; ++i) {
        WriteLine(f, &log->entries[(log->oldest + i) % OS_MEM_ERR_LOG_SIZE]);
    }
    OsMutexUnLock(&log->mutex);
    return fclose(f) == 0 ? 0 : -1;
}

void MemReportOutOfMemory(void)
{
    static int reported;
    /* The exchange lets one thread through and also counts an attempt that fails further down, so
       no second file is tried. A reached record limit leads here as well as a real lack of memory. */
    if (__atomic_exchange_n(&reported, 1, __ATOMIC_RELAXED)) {
        return;
    }
    char dir[PATH_MAX];
    char path[PATH_MAX];
    char name[PROC_NAME_LEN];
    struct tm now;
    time_t secs = time(NULL);
    if (MakeMemDirs("out_of_memory", dir, sizeof(dir)) != 0 || OsLocalTimeS(&now, &secs) == NULL) {
        return;
    }
    ProcessName(name, sizeof(name));
    if (sprintf_s(path, sizeof(path), "%s/out_of_memory_%s_%d-%d%02d%02d%02d%02d%02d.txt", dir, name,
                  (int)OsGetPId(), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min,
                  now.tm_sec) < 0) {
        return;
    }
    (void)WriteDump(path);
}

i32 OsMemGetMemoryUseMonitor(OsMemOutputFunc out)
{
    if (!MemMonitorIsOn() || out == NULL) {
        return -1;
    }
    OsMemMonitorTable *t = &g_memMonitorRecord;
    OsMutexLock(&t->recMutex);
    for (u32 i = 0; i < t->recCount; ++i) {
        OsMemRecord *rec = &t->records[t->index[i]];
        u32 no = 0;
        u32 status = 0;
        /* Index and record must point at each other, and the number stored in front of the block
           must lead back to the same record. Overwriting only the 4 bytes before the block damages
           the guard and gives Up; reaching further back changes the record number too, and a
           number that no longer fits gives InvaidMem. */
        if (rec->indexPos == i && MemCheckBlockLocked(MemRecordPointer(rec), &no, &status) &&
            no == t->index[i]) {
            rec->status = status;
        } else {
            rec->status = OS_MEM_STATUS_INVALID_MEM;
        }
    }
    /* Released here because WriteDump locks the same mutex again; blocks allocated in between are
       dumped with the status Good they start with. */
    OsMutexUnLock(&t->recMutex);

    char dir[PATH_MAX];
    char path[PATH_MAX];
    char name[PROC_NAME_LEN];
    if (MakeMemDirs("mem_record", dir, sizeof(dir)) != 0) {
        return 1;
    }
    ProcessName(name, sizeof(name));
    /* The name holds the process number but no time, so a later call in the same process replaces
       the earlier dump. */
    if (sprintf_s(path, sizeof(path), "%s/mem_record_%s_%d.txt", dir, name, (int)OsGetPId()) < 0 ||
        WriteDump(path) != 0) {
        return 1;
    }
    OutFormat(out, "Save to %s", path);
    return 0;
}
