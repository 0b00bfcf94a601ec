/* Shared by the sources of the log server only. */
#ifndef LOG_SERVER_INTERNAL_H
#define LOG_SERVER_INTERNAL_H

#include <stdio.h>

#include "nuvi_base.h"
#include "om_log_server.h"

NUVI_EXTERN_C_BEGIN

/* Console print levels of the server's own diagnostics. */
#define PLOG_PRINT_ALERT 0u
#define PLOG_PRINT_ERR 1u
#define PLOG_PRINT_WARN 2u
#define PLOG_PRINT_INFO 3u
#define PLOG_PRINT_DEBUG 4u

void PlogPrintf(u32 level, const char *file, u32 line, const char *format, ...) __attribute__((format(printf, 4, 5)));
#define PLOG_PRINT(level, ...) PlogPrintf((level), __FILE__, __LINE__, __VA_ARGS__)

/* ---- time text of lines (plog_line.c) ---- */

#define PLOG_TIME_TEXT_LEN 32u
#define PLOG_MS_TEXT_LEN 8u

/* Local "%Y-%m-%d %H:%M:%S" of seconds and "%03u" of the milliseconds; 0, or 1 with
   the time text empty when the local time cannot be computed ("get localtime failed!"). */
u32 PlogFormatTime(u32 seconds, u32 microseconds, char timeText[PLOG_TIME_TEXT_LEN], char msText[PLOG_MS_TEXT_LEN]);

/* ---- allocation ---- */

void *PlogMallocAt(u32 size, const char *file, u32 line);
void PlogFreeAt(void *ptr, const char *file, u32 line);
#define PLOG_MALLOC(size) PlogMallocAt((size), __FILE__, __LINE__)
#define PLOG_FREE(ptr) PlogFreeAt((ptr), __FILE__, __LINE__)

/* ---- log store ---- */

#define PLOG_FILE_MODE 0600
#define PLOG_CLOSED_MODE 0400
#define PLOG_DIR_MODE 0750
#define PLOG_FILE_NO_MAX 9999u

/* Status codes of the store and the files. */
#define PLOG_ERR_LINE_TOO_LONG 3u
#define PLOG_ERR_DIV 4u
#define PLOG_ERR_OPEN 11u
#define PLOG_ERR_CLOSE 12u
#define PLOG_ERR_WRITE 14u
#define PLOG_ERR_SEEK 15u
#define PLOG_ERR_OPEN_DIR 20u
#define PLOG_ERR_NO_OLD_FILE 21u
#define PLOG_ERR_CREATE 22u
#define PLOG_ERR_PATH_LONG 23u
#define PLOG_ERR_STAT 25u
#define PLOG_ERR_REMOVE 27u
#define PLOG_ERR_NO_STORE 43u
#define PLOG_ERR_NOT_INIT 44u
#define PLOG_ERR_TYPE 45u
#define PLOG_ERR_NO_BUFFER 47u
#define PLOG_ERR_NULL_MSG 49u
#define PLOG_ERR_SHORT 50u
#define PLOG_ERR_LINE_ZERO 51u

/* Ring cache of one type. */
typedef struct {
    u32 writeIndex;
    u32 outCounter;
    u32 readIndex;
    u32 count;
    u32 capacity;
    u32 offset; /* of the cache area inside the store's area */
} PlogCacheDesc;

/* Directory of one type. */
typedef struct {
    u32 ulFileSize;
    u32 totalLimit;
    u32 totalSize; /* "dir presize" */
    u32 ulPreFileNum;
    u32 ulPreFSize;
    char acPreFName[PLOG_PATH_LEN];
    char dirPath[PLOG_PATH_LEN];
} PlogDirDesc;

typedef struct {
    u16 inUse;
    char *data;
} PlogScratch;

typedef struct {
    u32 configured;
    u32 started;
    u32 mode; /* 0 queue, 1 overwrite */
    u32 nextSeq;
    u32 ulMaxLogLen;
    float saveThreshold;
    float saveShare;
    float timerSaveShare;
    PlogCacheDesc caches[PLOG_LOG_TYPE_NUM];
    PlogDirDesc dirs[PLOG_LOG_TYPE_NUM];
    PlogNamedLogConfig namedLogs[PLOG_NAMED_LOG_MAX];
    char logRoot[PLOG_PATH_LEN];
    u32 fileNo[PLOG_LOG_TYPE_NUM];
    u8 *area; /* cache areas of the eight types, contiguous */
    u32 scratchNum;
    PlogScratch *scratch;
    char *scratchData;
} PlogStore;

extern PlogStore *g_plogMemBuff;

/* An open stream of one save and what it wrote since it was opened. */
typedef struct {
    FILE *fp;
    u32 startSize;    /* size of the file when the stream was opened */
    u32 pendingLines; /* written through the stream, not yet known to be on disk */
    u32 pendingBytes;
    u32 lostLines;    /* set when a close failed: lines taken back */
} PlogWriter;

/* files (plog_files.c) */
/* Called per line with the offset where it starts; non-zero stops the walk. */
typedef int (*PlogLineFn)(const char *line, long offset, FILE *fp, void *ctx);
/* Opens path with mode and hands each line (as PlogReadLine reads it) to fn; 0 or the open status. */
u32 PlogForEachLine(const char *path, const char *mode, u32 maxChars, PlogLineFn fn, void *ctx);
u32 CreateDirRecursive(const char *path);
u32 CreateLogPath(char *buffer, u32 size, u32 retry);
u32 PLOG_PrepareTypeDirs(const PlogLogConfig *config);
u32 LOG_GetLogFileIndexLabel(const char *name, u32 *label);
u32 LOG_InitDirData(PlogStore *store);
u32 LOG_DelDirSize(PlogStore *store, u32 type, u32 bytes);
u32 DelAllTypeOldFile(PlogStore *store);
/* Appends one line to the files of type; on a failed close the writer's lostLines says how many
   earlier lines were taken back. */
u32 PLOG_WriteLine(PlogStore *store, u32 type, PlogWriter *writer, const char *line, u32 length);
/* Closes the writer's stream; on failure the lines since it was opened are taken back (lostLines). */
u32 PLOG_CloseWriter(PlogDirDesc *dir, PlogWriter *writer);
/* Standard file number: total limit / file size, rounded up; 4 for a file size of 0. */
u32 PLOG_StdFileNum(const PlogDirDesc *dir, u32 *num);
/* Non-zero when the file name carries its record count. */
int PLOG_IsClosedName(const PlogDirDesc *dir, const char *path);

/* store (plog_store.c) */
u32 CheckLogBuf(const PlogStore *store);
u32 JQW_LOG_Config(const PlogLogConfig *config);
u32 LogBaseInit(u32 scan);
u32 RecordLog(const PlogRecord *record);
u32 PlogTimerSave(void);
u32 JQW_LOG_Flush(void);
PlogStore *GetLogBuffer(void);

NUVI_EXTERN_C_END

#endif
