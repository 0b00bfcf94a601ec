/*
 * Allocation with origin. Unmonitored, each call maps to the system
 * allocator (or, for type 1, the special memory library). Monitored, each
 * block sits at the end of its own page-aligned area, with its record number
 * and a guard word in front, a guard word right after the requested bytes and
 * a read-only guard page right after the rounded area; a record per live
 * block keeps its origin. The reports live in os_mem_report.c.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "os_mem_internal.h"
#include "os_thread.h"
#include "os_time.h"
#include "secbnd.h"

#define MEM_BSP_LIBRARY "libnuvi_bsp_mmz.so"
/* Record number and front guard in front of the caller's pointer. */
#define MEM_HEAD_LEN 8

OsMemMonitorTable g_memMonitorRecord;
/* Sizes both tables and bounds every record number, so it must not change once monitoring is on;
   OsMemSetMaxRec leaves it alone from then on. */
u32 g_memmaxrec = OS_MEM_MAX_REC_DEFAULT;

/* Start-up switches, set before the threads that allocate start. */
static int s_monitorOn;
static int s_allocDone;
static int s_limitSet;
static int s_initTried;
static OsMutex s_setupMutex = OS_MUTEX_INITIALIZER;

/* ---- special memory library ---- */

typedef int (*BspMallocFn)(size_t size, void **out);
typedef void (*BspFreeFn)(void *address);

static pthread_once_t s_bspOnce = PTHREAD_ONCE_INIT;
/* Either both pointers are set or neither: LoadBsp stores them only after both symbols are found,
   and a failed load isn't tried again. */
static BspMallocFn s_bspMalloc;
static BspFreeFn s_bspFree;

/* Loads the library from this library's own folder, never via the search path. */
static void LoadBsp(void)
{
    Dl_info info;
    char self[PATH_MAX];
    char path[PATH_MAX];
    if (dladdr((void *)&LoadBsp, &info) == 0 || info.dli_fname == NULL ||
        realpath(info.dli_fname, self) == NULL) {
        return;
    }
    char *slash = strrchr(self, '/');
    if (slash == NULL) {
        return;
    }
    *slash = '\0';
    if (sprintf_s(path, sizeof(path), "%s/%s", self, MEM_BSP_LIBRARY) < 0) {
        return;
    }
    void *handle = dlopen(path, RTLD_LAZY);
    if (handle == NULL) {
        return;
    }
    BspMallocFn m = (BspMallocFn)dlsym(handle, "BspMscMalloc");
    BspFreeFn f = (BspFreeFn)dlsym(handle, "BspMscFree");
    if (m == NULL || f == NULL) {
        dlclose(handle);
        return;
    }
    s_bspMalloc = m;
    s_bspFree = f;
}

static void *BspAlloc(size_t size)
{
    pthread_once(&s_bspOnce, LoadBsp);
    void *out = NULL;
    if (s_bspMalloc == NULL || s_bspMalloc(size, &out) < 1) {
        return NULL;
    }
    return out;
}

static void BspRelease(void *block)
{
    pthread_once(&s_bspOnce, LoadBsp);
    if (s_bspFree != NULL) {
        s_bspFree(block);
    }
}

/* ---- helpers ---- */

static size_t PageSize(void)
{
    long v = sysconf(_SC_PAGESIZE);
    return v > 0 ? (size_t)v : 4096;
}

static size_t RoundUp(size_t v, size_t to)
{
    /* For v = 100 and to = 16, 115 / 16 is 7 and the result 112; an exact multiple stays as it is. */
    return (v + to - 1) / to * to;
}

/* memset_s bounds one call; large blocks are filled in pieces. */
static void FillBytes(void *dest, int value, size_t len)
{
    u8 *p = dest;
    while (len > 0) {
        size_t n = len > SECBND_MAX_LEN ? SECBND_MAX_LEN : len;
        (void)memset_s(p, n, value, n);
        p += n;
        len -= n;
    }
}

/* The result points into the caller's text, and the records and the error ring keep that pointer,
   so the text has to outlive them, as a __FILE__ literal does. A path that ends in a separator
   gives an empty name. */
static const char *ShortName(const char *file)
{
    if (file == NULL) {
        return "";
    }
    const char *name = file;
    for (const char *p = file; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

/* Type 6 and unknown types are kept as type 0 in the records. */
static u32 RecordType(u32 type)
{
    return type <= OS_MEM_TYPE_IS ? type : OS_MEM_TYPE_DYN;
}

static void MarkAllocation(void)
{
    __atomic_store_n(&s_allocDone, 1, __ATOMIC_RELAXED);
}

int MemMonitorIsOn(void)
{
    /* Pairs with the release store at the end of OsMemInitMemMange: a thread that sees 1 here also
       sees the finished tables and mutexes. */
    return __atomic_load_n(&s_monitorOn, __ATOMIC_ACQUIRE);
}

static u32 ReadWord(const u8 *p)
{
    /* Copied rather than read through a u32 pointer, because the end guard directly follows the
       requested bytes and can be unaligned, for instance at ptr + 10 for a 10-byte request. */
    u32 v;
    (void)memcpy_s(&v, sizeof(v), p, sizeof(v));
    return v;
}

static void WriteWord(u8 *p, u32 v)
{
    (void)memcpy_s(p, sizeof(v), &v, sizeof(v));
}

/* Logs a failed call: a refused allocation of size bytes, or a free of block. */
static void LogCallError(u32 status, void *block, u32 size, u32 type, u32 line, const char *file)
{
    OsMemRecord err = {
        .block = block,
        .reqLen = size,
        .threadId = (u32)OsGetTId(),
        .status = status,
        .type = RecordType(type),
        .time = (u32)OsGetSysRunTimeSec(),
        .line = line,
        .file = ShortName(file),
    };
    MemErrLogAdd(&err);
}

static void LogAllocError(u32 size, u32 type, u32 line, const char *file)
{
    LogCallError(OS_MEM_STATUS_NOMEM, NULL, size, type, line, file);
}

/* ---- error log ---- */

void MemErrLogAdd(const OsMemRecord *rec)
{
    OsMemErrLog *log = &g_memMonitorRecord.errLog;
    OsMutexLock(&log->mutex);
    log->entries[log->next] = *rec;
    log->next = (log->next + 1) % OS_MEM_ERR_LOG_SIZE;
    if (log->count < OS_MEM_ERR_LOG_SIZE) {
        log->count++;
    } else {
        /* In a full ring the new entry has replaced the oldest one, so the oldest is now the slot
           to be overwritten next. With 600 entries held and next at 0, another error goes to slot
           0, and next and oldest both become 1. */
        log->oldest = log->next;
    }
    OsMutexUnLock(&log->mutex);
}

/* ---- checks ---- */

u32 MemGuardStatus(const OsMemRecord *rec)
{
    const u8 *ptr = MemRecordPointer(rec);
    if (ReadWord(ptr + rec->reqLen) != MEM_GUARD_WORD) {
        return OS_MEM_STATUS_DOWN;
    }
    if (ReadWord(ptr - 4) != MEM_GUARD_WORD) {
        return OS_MEM_STATUS_UP;
    }
    return OS_MEM_STATUS_GOOD;
}

int MemCheckBlockLocked(const void *ptr, u32 *recNo, u32 *status)
{
    OsMemMonitorTable *t = &g_memMonitorRecord;
    /* The word in front of ptr is only a claim. It must be below the limit, and the record it
       names must be in use, lead back to exactly this pointer and lie in the live part of the
       index. A pointer into the middle of a block fails at the latest on the pointer comparison. */
    u32 no = ReadWord((const u8 *)ptr - MEM_HEAD_LEN);
    if (no >= g_memmaxrec) {
        return 0;
    }
    OsMemRecord *rec = &t->records[no];
    if (rec->block == NULL || MemRecordPointer(rec) != (const u8 *)ptr || rec->indexPos >= t->recCount) {
        return 0;
    }
    *recNo = no;
    *status = MemGuardStatus(rec);
    return 1;
}

/* ---- monitored allocation and free ---- */

/* Page-aligned area of len bytes. The special library's memory is aligned
 * here when it comes back unaligned; *block is what goes back on free. */
static u8 *AreaAlloc(size_t len, u32 type, void **block)
{
    size_t page = PageSize();
    if (type != OS_MEM_TYPE_FIXED) {
        void *p = NULL;
        if (posix_memalign(&p, page, len) != 0) {
            return NULL;
        }
        *block = p;
        return p;
    }
    void *p = BspAlloc(len);
    if (p == NULL) {
        return NULL;
    }
    /* The mask test needs a page size that is a power of two. The second request is a page larger,
       so that rounding its start up still leaves len bytes: with 4096-byte pages, a block that
       starts 16 bytes into a page gives an area 4080 bytes further on. */
    if (((uintptr_t)p & (page - 1)) != 0) {
        BspRelease(p);
        p = BspAlloc(len + page);
        if (p == NULL) {
            return NULL;
        }
    }
    *block = p;
    return (u8 *)RoundUp((uintptr_t)p, page);
}

static void AreaFree(void *block, u32 type, u32 flag)
{
    if (type != OS_MEM_TYPE_FIXED) {
        free(block);
    } else if (flag == OS_MEM_FIXED_FREE_FLAG) {
        BspRelease(block);
    }
}

static void *MonAlloc(u32 size, u32 align, u32 type, u32 line, const char *file)
{
    OsMemMonitorTable *t = &g_memMonitorRecord;
    size_t page = PageSize();
    size_t round = RoundUp(size, align);
    u32 recType = RecordType(type);
    /* Rounding can pass 32 bits although size fits: 4294967295 with alignment 16 becomes
       4294967296, which roundLen could not hold. */
    if (round > UINT32_MAX) {
        LogAllocError(size, type, line, file);
        return NULL;
    }
    /* A 100-byte request with alignment 16 and 4096-byte pages gives round 112 and areaLen 4096,
       so ptr becomes area + 3984. The end guard then lies at area + 4084 and the guard page begins
       at area + 4096, directly behind the 112 bytes. */
    size_t areaLen = RoundUp(round + MEM_HEAD_LEN, page);
    void *block = NULL;
    u8 *area = AreaAlloc(areaLen + page, recType, &block);
    if (area == NULL) {
        LogAllocError(size, type, line, file);
        return NULL;
    }
    u8 *ptr = area + areaLen - round;

    OsMutexLock(&t->recMutex);
    if (t->recCount >= g_memmaxrec) {
        OsMutexUnLock(&t->recMutex);
        /* The area was taken before the lock, so it must be given back here; the flag makes
           AreaFree return a type-1 area to the special library too. */
        AreaFree(block, recType, OS_MEM_FIXED_FREE_FLAG);
        LogAllocError(size, type, line, file);
        return NULL;
    }
    u32 no = t->index[t->recCount];
    OsMemRecord *rec = &t->records[no];
    rec->block = block;
    rec->roundLen = (u32)round;
    rec->reqLen = size;
    rec->offset = (u32)(ptr - (u8 *)block);
    rec->threadId = (u32)OsGetTId();
    rec->indexPos = t->recCount;
    rec->status = OS_MEM_STATUS_GOOD;
    rec->type = recType;
    rec->time = (u32)OsGetSysRunTimeSec();
    rec->line = line;
    rec->file = ShortName(file);
    WriteWord(ptr - MEM_HEAD_LEN, no);
    WriteWord(ptr - 4, MEM_GUARD_WORD);
    /* When size is already a multiple of the alignment, this word falls into the first four bytes
       of the guard page, so it has to be written before mprotect makes that page read-only. */
    WriteWord(ptr + size, MEM_GUARD_WORD);
    t->recCount++;
    if (t->recCount > t->maxRecCount) {
        t->maxRecCount = t->recCount;
    }
    t->liveBytes += (u32)round;
    OsMutexUnLock(&t->recMutex);

    (void)mprotect(area + areaLen, page, PROT_READ);
    return ptr;
}

static void MonFree(void *ptr, u32 type, u32 flag, u32 line, const char *file)
{
    OsMemMonitorTable *t = &g_memMonitorRecord;
    u32 no = 0;
    u32 status = 0;

    OsMutexLock(&t->recMutex);
    if (!MemCheckBlockLocked(ptr, &no, &status)) {
        OsMutexUnLock(&t->recMutex);
        LogCallError(OS_MEM_STATUS_NOFOUND, ptr, 0, type, line, file);
        return;
    }
    OsMemRecord *rec = &t->records[no];
    u32 last = t->recCount - 1;
    u32 lastNo = t->index[last];
    /* The live part of the index stays dense: the last live record moves into the gap and the
       freed number goes to the first unused position. With index 5, 2, 7 and record 5 freed, the
       index becomes 7, 2, 5, record 7 gets position 0 and recCount drops to 2. */
    t->index[rec->indexPos] = lastNo;
    t->records[lastNo].indexPos = rec->indexPos;
    t->index[last] = no;
    rec->indexPos = last;
    t->recCount--;
    t->liveBytes -= rec->roundLen;
    rec->status = status;
    /* Taken while block is still set and used after the unlock, since another thread may reuse the
       record as soon as the mutex is free. */
    OsMemRecord copy = *rec;
    rec->block = NULL;
    OsMutexUnLock(&t->recMutex);

    if (status != OS_MEM_STATUS_GOOD) {
        /* A corrupted block is kept, its guard page still read-only. */
        MemErrLogAdd(&copy);
        return;
    }
    (void)mprotect((u8 *)ptr + copy.roundLen, PageSize(), PROT_READ | PROT_WRITE);
    /* Done only after the guard page was made writable again, because the allocator may hand that
       page to its next user. The type comes from the record, so a wrong type argument can't send
       the block to the other allocator. */
    AreaFree(copy.block, copy.type, flag);
}

/* ---- unmonitored ---- */

static void *PlainAlloc(size_t size, u32 type)
{
    if (type == OS_MEM_TYPE_FIXED) {
        return BspAlloc(size);
    }
    if (type == OS_MEM_TYPE_ALN) {
        void *p = NULL;
        return posix_memalign(&p, OS_MEM_ALIGN_BLOCK, size) == 0 ? p : NULL;
    }
    return malloc(size);
}

/* ---- API ---- */

void *OSMemTypeMallocMon(u32 size, u32 type, u32 flag, u32 line, const char *file)
{
    (void)flag;
    if (size == 0 || file == NULL) {
        return NULL;
    }
    MarkAllocation();
    if (!MemMonitorIsOn()) {
        return PlainAlloc(size, type);
    }
    void *p = MonAlloc(size, type == OS_MEM_TYPE_ALN ? OS_MEM_ALIGN_BLOCK : OS_MEM_ALIGN_PLAIN, type, line, file);
    /* MonAlloc has released the records mutex by now, which matters because the report takes it
       again to write the tables. */
    if (p == NULL) {
        MemReportOutOfMemory();
    }
    return p;
}

void *OsMemMallocSetCharMon(u32 size, u32 type, u32 flag, u8 value, u32 line, const char *file)
{
    (void)flag;
    if (size == 0 || file == NULL) {
        return NULL;
    }
    MarkAllocation();
    void *p;
    if (!MemMonitorIsOn()) {
        if (value == 0 && type != OS_MEM_TYPE_FIXED && type != OS_MEM_TYPE_ALN) {
            /* Large blocks come zeroed from the kernel: no page is touched before use. */
            return calloc(1, size);
        }
        p = PlainAlloc(size, type);
    } else {
        p = MonAlloc(size, type == OS_MEM_TYPE_ALN ? OS_MEM_ALIGN_BLOCK : OS_MEM_ALIGN_PLAIN, type, line, file);
    }
    if (p != NULL) {
        FillBytes(p, value, size);
    }
    return p;
}

void *OSMemCallocMon(i32 count, i32 size, u32 type, u32 flag, u32 line, const char *file)
{
    (void)flag;
    /* Negative values are ruled out before the casts. The 64-bit product then can't wrap and shows
       the overflow of 65536 x 65536, for example, which would be 0 in 32 bits. */
    if (count < 0 || size < 0 || (u64)count * (u64)size > UINT32_MAX) {
        return NULL;
    }
    u32 total = (u32)count * (u32)size;
    MarkAllocation();
    if (!MemMonitorIsOn()) {
        if (type != OS_MEM_TYPE_FIXED) {
            return calloc((size_t)count, (size_t)size);
        }
        void *p = BspAlloc(total);
        if (p != NULL) {
            FillBytes(p, 0, total);
        }
        return p;
    }
    if (count == 0 || size == 0) {
        return NULL;
    }
    void *p = MonAlloc(total, type == OS_MEM_TYPE_ALN ? OS_MEM_ALIGN_BLOCK : OS_MEM_ALIGN_PLAIN, type, line, file);
    if (p != NULL) {
        FillBytes(p, 0, total);
    }
    return p;
}

void *OSMemAlignMon(u32 alignment, u32 size, u32 type, u32 flag, u32 line, const char *file)
{
    (void)flag;
    if (MemMonitorIsOn()) {
        return MonAlloc(size, OS_MEM_ALIGN_BLOCK, type, line, file);
    }
    if (type == OS_MEM_TYPE_FIXED) {
        return BspAlloc(size);
    }
    size_t align = OS_MEM_ALIGN_BLOCK;
    if (alignment != 0 && (alignment & (alignment - 1)) == 0) {
        /* posix_memalign needs at least a pointer's alignment. */
        align = alignment < sizeof(void *) ? sizeof(void *) : alignment;
    }
    void *p = NULL;
    return posix_memalign(&p, align, size) == 0 ? p : NULL;
}

i32 OSMemTypeFreeMon(void *block, u32 type, u32 flag, u32 line, const char *file)
{
    if (block == NULL) {
        return -1;
    }
    if (MemMonitorIsOn()) {
        /* The return value doesn't tell whether the free succeeded: an unknown address or a
           damaged guard also gives 0 and is noted in the error ring. */
        MonFree(block, type, flag, line, file);
        return 0;
    }
    if (type == OS_MEM_TYPE_FIXED) {
        if (flag == OS_MEM_FIXED_FREE_FLAG) {
            BspRelease(block);
        }
    } else {
        free(block);
    }
    return 0;
}

i32 OsMemInitMemMange(void)
{
    OsMemMonitorTable *t = &g_memMonitorRecord;
    i32 ret = 0;
    OsMutexLock(&s_setupMutex);
    if (MemMonitorIsOn() || s_initTried) {
        goto out;
    }
    /* Set before the checks, so a try that comes too late or fails also uses up the only attempt;
       later calls return 0 at once. */
    s_initTried = 1;
    /* Blocks handed out before monitoring have no record number or guard in front, so MonFree
       could not match them to a record. */
    if (__atomic_load_n(&s_allocDone, __ATOMIC_RELAXED)) {
        goto out;
    }
    t->index = calloc(g_memmaxrec, sizeof(*t->index));
    t->records = calloc(g_memmaxrec, sizeof(*t->records));
    if (t->index == NULL || t->records == NULL ||
        OsMutexInit(&t->recMutex, NULL) != 0) {
        free(t->index);
        free(t->records);
        t->index = NULL;
        t->records = NULL;
        ret = -1;
        goto out;
    }
    if (OsMutexInit(&t->errLog.mutex, NULL) != 0) {
        OsMutexDestroy(&t->recMutex);
        free(t->index);
        free(t->records);
        t->index = NULL;
        t->records = NULL;
        ret = -1;
        goto out;
    }
    for (u32 i = 0; i < g_memmaxrec; ++i) {
        t->index[i] = i;
    }
    __atomic_store_n(&s_monitorOn, 1, __ATOMIC_RELEASE);
out:
    OsMutexUnLock(&s_setupMutex);
    return ret;
}

u32 OsMemSetMaxRec(u32 max)
{
    u32 ret;
    OsMutexLock(&s_setupMutex);
    if (MemMonitorIsOn() || __atomic_load_n(&s_allocDone, __ATOMIC_RELAXED)) {
        ret = 0;
    } else if (s_limitSet) {
        ret = g_memmaxrec;
    } else {
        /* For example, 500 is raised to 1000 and 50000 is cut to 40000. */
        if (max < OS_MEM_MAX_REC_MIN) {
            max = OS_MEM_MAX_REC_MIN;
        } else if (max > OS_MEM_MAX_REC_MAX) {
            max = OS_MEM_MAX_REC_MAX;
        }
        g_memmaxrec = max;
        s_limitSet = 1;
        ret = max;
    }
    OsMutexUnLock(&s_setupMutex);
    return ret;
}
