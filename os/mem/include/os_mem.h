/*
 * Allocation with origin for the OS layer and the services. Every call
 * names a memory type and the caller's source line and file.
 *
 * Unmonitored (the default), the calls map to the system allocator, and
 * type 1 to the special memory library libnuvi_bsp_mmz.so found beside this
 * library. When OsMemInitMemMange runs before the first allocation, every
 * block gets guard words, a read-only guard page right after its rounded
 * area and a record of its origin; frees are checked, errors are kept in a
 * ring of the last OS_MEM_ERR_LOG_SIZE, and the report functions work.
 */
#ifndef OS_MEM_H
#define OS_MEM_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Memory types. */
#define OS_MEM_TYPE_DYN 0   /* "Dyn": malloc */
#define OS_MEM_TYPE_FIXED 1 /* "Fixed": the special memory library */
#define OS_MEM_TYPE_CACHE 2 /* "Cache": malloc */
#define OS_MEM_TYPE_ALN 3   /* "Aln": aligned to OS_MEM_ALIGN_BLOCK */
#define OS_MEM_TYPE_SD 4    /* "SD": malloc */
#define OS_MEM_TYPE_IS 5    /* "IS": malloc */
#define OS_MEM_TYPE_PLAIN 6 /* plain malloc and free; recorded as type 0 */

/* Flag of a type-1 free that hands the block back to the special library. */
#define OS_MEM_FIXED_FREE_FLAG 1

/* Block statuses, as the reports name them. */
#define OS_MEM_STATUS_GOOD 0           /* "Good" */
#define OS_MEM_STATUS_DOWN 1           /* "Down": end guard overwritten */
#define OS_MEM_STATUS_UP 2             /* "Up": front guard overwritten */
#define OS_MEM_STATUS_UPDOWN 3         /* "Updown" */
#define OS_MEM_STATUS_NOFOUND 4        /* "Nofound": free of an unknown address */
#define OS_MEM_STATUS_FIX 5            /* "Fix" */
#define OS_MEM_STATUS_INVALID 6        /* "Invaid" */
#define OS_MEM_STATUS_LENGTH 7         /* "Length" */
#define OS_MEM_STATUS_NOMEM 8          /* "NoMem": allocation failed or record limit reached */
#define OS_MEM_STATUS_REALLOC 9        /* "Realloc" */
#define OS_MEM_STATUS_REALLOC_OLD 10   /* "Realloc" */
#define OS_MEM_STATUS_INVALID_MEM 11   /* "InvaidMem": inconsistent record found by the self-check */

/* Record limit. */
#define OS_MEM_MAX_REC_DEFAULT 10000
#define OS_MEM_MAX_REC_MIN 1000
#define OS_MEM_MAX_REC_MAX 40000

/* Entries of the error ring; also the most bad blocks one scan lists. */
#define OS_MEM_ERR_LOG_SIZE 600

/* Alignment of monitored plain, zeroed and set blocks, and of aligned blocks and type 3. */
#define OS_MEM_ALIGN_PLAIN 16
#define OS_MEM_ALIGN_BLOCK 128

/* Records per page of a listing. */
#define OS_MEM_REC_PAGE 24

/* Receives a report text and its length; the text is valid only during the call. */
typedef void (*OsMemOutputFunc)(const char *text, u32 length);

/* Null for size 0 or a null file. */
NUVI_API void *OSMemTypeMallocMon(u32 size, u32 type, u32 flag, u32 line, const char *file);
/* The same, with every byte set to value. */
NUVI_API void *OsMemMallocSetCharMon(u32 size, u32 type, u32 flag, u8 value, u32 line, const char *file);
/* A zeroed block of count x size bytes (type 1 too); null for a negative count or
 * size or a product above 32 bits, and, monitored, also when either is 0. */
NUVI_API void *OSMemCallocMon(i32 count, i32 size, u32 type, u32 flag, u32 line, const char *file);
/* Monitored: aligned to OS_MEM_ALIGN_BLOCK whatever is asked. Unmonitored: the asked
 * alignment when it is a power of two (at least a pointer's), else OS_MEM_ALIGN_BLOCK;
 * type 1 comes from the special library. */
NUVI_API void *OSMemAlignMon(u32 alignment, u32 size, u32 type, u32 flag, u32 line, const char *file);
/* -1 for a null block, else 0. A type-1 block goes back to the special library
 * only when flag is OS_MEM_FIXED_FREE_FLAG. */
NUVI_API i32 OSMemTypeFreeMon(void *block, u32 type, u32 flag, u32 line, const char *file);

/* Switches monitoring on when no allocation has happened yet; one attempt per
 * process. 0 (also when too late: monitoring then stays off), -1 when the
 * tables can't be allocated. */
NUVI_API i32 OsMemInitMemMange(void);
/* Before monitoring and any allocation, once: sets the limit clamped to
 * OS_MEM_MAX_REC_MIN..OS_MEM_MAX_REC_MAX and returns it. A later call returns the
 * limit set first; too late gives 0. */
NUVI_API u32 OsMemSetMaxRec(u32 max);

/* Report functions: -1 while monitoring is off or for a null out, else 0. */
NUVI_API i32 OsMemGetMemStatus(OsMemOutputFunc out);
/* mode 0 all records, 1 those whose file contains filter (any case; all for an
 * empty or null filter); sortBy 0 by address, 1 by requested length, else index order. */
NUVI_API i32 OsMemGetMemRec(i32 mode, i32 sortBy, const char *filter, OsMemOutputFunc out);
NUVI_API i32 OsMemGetMemScan(OsMemOutputFunc out);
/* Writes the dump file under <data root>/nuvi_memory/mem_record and reports
 * its path; 1 when a folder or the file can't be made. */
NUVI_API i32 OsMemGetMemoryUseMonitor(OsMemOutputFunc out);

/* Caller shorthands of the plain type. */
#define OsMemMalloc(size) OSMemTypeMallocMon((size), 0, 0, __LINE__, __FILE__)
#define OsMemMallocSetNull(size) OsMemMallocSetCharMon((size), 0, 0, 0, __LINE__, __FILE__)
#define OsMemFree(p) OSMemTypeFreeMon((p), 0, 0, __LINE__, __FILE__)

NUVI_EXTERN_C_END

#endif /* OS_MEM_H */
