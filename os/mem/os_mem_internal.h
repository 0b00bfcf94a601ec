/*
 * State shared by the allocator (os_mem.c) and the reports (os_mem_report.c)
 * of the monitored allocator. Nothing here leaves the library.
 */
#ifndef OS_MEM_INTERNAL_H
#define OS_MEM_INTERNAL_H

#include "os_lock.h"
#include "os_mem.h"

/* Guard word in front of and right after every monitored block. */
#define MEM_GUARD_WORD 0xabbadeedU

/* One live block, or one logged error. */
typedef struct {
    void *block;      /* start of the whole allocation; null = record free */
    u32 roundLen;     /* R */
    u32 reqLen;       /* S */
    u32 offset;       /* of the caller's pointer in the block */
    u32 threadId;
    u32 indexPos;
    u32 status;
    u32 type;
    u32 time;         /* seconds of run time */
    u32 line;
    const char *file; /* the caller's text after its last separator */
} OsMemRecord;

typedef struct {
    OsMemRecord entries[OS_MEM_ERR_LOG_SIZE];
    u32 count;
    u32 oldest;
    u32 next;
    OsMutex mutex;
} OsMemErrLog;

typedef struct {
    OsMemErrLog errLog;
    u32 recCount;
    u32 maxRecCount;
    u32 liveBytes;     /* sum of R of the live blocks */
    OsMutex recMutex;  /* records, index and counters */
    u32 *index;        /* record numbers; live ones in [0, recCount) */
    OsMemRecord *records;
} OsMemMonitorTable;

extern OsMemMonitorTable g_memMonitorRecord;
extern u32 g_memmaxrec;

int MemMonitorIsOn(void);

/* The caller's pointer of a record. */
static inline u8 *MemRecordPointer(const OsMemRecord *rec)
{
    return (u8 *)rec->block + rec->offset;
}

/* Checks that ptr is a live block (records mutex held). On success stores the
 * record number and the guard status (0, 1 or 2) and returns 1; else 0. */
int MemCheckBlockLocked(const void *ptr, u32 *recNo, u32 *status);

/* Status of the guard words of a live record. */
u32 MemGuardStatus(const OsMemRecord *rec);

/* Adds an error to the ring (takes the error-log mutex). */
void MemErrLogAdd(const OsMemRecord *rec);

/* Writes the out-of-memory file, once per process. */
void MemReportOutOfMemory(void);

#endif /* OS_MEM_INTERNAL_H */
