/*
 * String files: formatted text and binary data appended either to a
 * growing memory buffer or to a file, through one set of functions.
 * Buffers and records come from the monitored allocator.
 */
#ifndef NUVI_STRFILE_H
#define NUVI_STRFILE_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define NUVI_STRFILE_KIND_MEMORY 0u
#define NUVI_STRFILE_KIND_FILE 1u
#define NUVI_STRFILE_DEFAULT_CAPACITY 1024u
#define NUVI_STRFILE_GROW_STEP 256u

typedef struct NuviStrFile NuviStrFile;

/* A memory string file of capacity bytes (1024 for 0); null when out of memory. */
NUVI_API NuviStrFile *NUVI_STRFILEOpen(u32 capacity);
/* A memory string file over text, which must come from the monitored
 * allocator (OsMemMalloc) and then belongs to the string file. */
NUVI_API NuviStrFile *NUVI_STRFILEOpenEx(char *text, u32 flag);
/* A file string file on path, opened "wb". */
NUVI_API NuviStrFile *NUVI_STRFILEFOpen(const char *path);
/* The characters appended; 0 for a null sf, a format error or no memory. */
NUVI_API i32 NUVI_STRFILEPrintf(NuviStrFile *sf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* 1 on success, 0 on failure; a memory file takes len only below its room. */
NUVI_API i32 NUVI_STRFILEWriteBin(NuviStrFile *sf, const void *data, u32 len);
/* Memory file: a new empty buffer of size bytes (1, or 0 leaving no buffer). */
NUVI_API i32 NUVI_STRFILEReSize(NuviStrFile *sf, u32 size);
NUVI_API u32 NUVI_STRFILETell(const NuviStrFile *sf);
/* The text of a memory file; null for a file string file. */
NUVI_API char *NUVI_STRFILEBuffer(const NuviStrFile *sf);
/* Memory file: the length goes back to 0; file: the stream is flushed. */
NUVI_API i32 NUVI_STRFILEFlush(NuviStrFile *sf);
/* Wipes and frees a memory buffer or closes the stream, then frees sf. */
NUVI_API void NUVI_STRFILEClose(NuviStrFile *sf);

NUVI_EXTERN_C_END

#endif /* NUVI_STRFILE_H */
