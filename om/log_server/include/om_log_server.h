/*
 * Log server of the OM services: the configuration read from log_config.xml
 * (per-type storage limits and the named logs services may create) and the
 * module list that maps registered module names to the ids carried in records.
 */
#ifndef OM_LOG_SERVER_H
#define OM_LOG_SERVER_H

#include <stddef.h>
#include <stdio.h>

#include "nuvi_base.h"
#include "om_log_client.h"
#include "os_msg.h"

NUVI_EXTERN_C_BEGIN

/* Status codes of the log server. */
#define PLOG_SERVER_OK 0u
#define PLOG_SERVER_ERR 1u
#define PLOG_SERVER_PARAM_ERR 2u
#define PLOG_SERVER_MAX_SIZE_ERR 25u
#define PLOG_SERVER_NO_ROOT 56u
#define PLOG_SERVER_NODE_ERR 57u

#define PLOG_LOG_TYPE_NUM 8u
#define PLOG_NAMED_LOG_MAX 64u
#define PLOG_PATH_LEN 256u
#define PLOG_CFG_FULL_PATH_MAX 1023u
#define PLOG_CFG_FILE_NAME "log_config.xml"
#define PLOG_LOG_ROOT_NAME "nuvilog"
#define PLOG_LOG_VERSION "4.1.0.1"
#define PLOG_FILE_VERSION "v102"

/* Fixed by the server, not read from the file. */
#define PLOG_MAX_LOG_LEN 512u
#define PLOG_SCRATCH_BUFFERS 128u

/* Module ids: 1..254 registered, 255 unknown, 0 none. */
#define PLOG_MODULE_ID_NONE 0u
#define PLOG_MODULE_ID_FIRST 1u
#define PLOG_MODULE_ID_UNKNOWN 255u
#define PLOG_MODULE_UNKNOWN_NAME "UNKNOW"

/* Storage of one log type. */
typedef struct {
    u32 ulCacheSize;
    u32 totalSize; /* ulFileSize * file count */
    u32 ulFileSize;
    char folderPath[PLOG_PATH_LEN];
} PlogTypeConfig;

/* Configuration built from log_config.xml. */
typedef struct {
    u32 ulMaxLogLen;
    u32 mode; /* 0: queue mode */
    float saveThreshold;
    float saveShare;
    float timerSaveShare;
    char logRootPath[PLOG_PATH_LEN];
    PlogTypeConfig types[PLOG_LOG_TYPE_NUM];
    u32 scratchBufferNum;
    PlogNamedLogConfig namedLogs[PLOG_NAMED_LOG_MAX];
} PlogLogConfig;

/* Reads the configuration file into record (wiped first, and again on any error); 0 or the first error. */
NUVI_API u32 GetLogCfgFromXml(PlogLogConfig *record);
/* Decimal digits only, at most 10, not above 4294967295; 0 or 1. */
NUVI_API u32 StrToUint32(const char *text, u32 *out);
/* Log root: forced log directory, '/', "nuvilog"; 0 or 1. */
NUVI_API u32 GetLogFilePath(char *buffer, u32 size);
/* Named-log directory: log root, '/', "logout"; 0 or 1. */
NUVI_API u32 GetLogFileFinalPath(char *buffer, u32 size);
NUVI_API extern const char LOGOUT_NAME[];

NUVI_API u32 ModuleListInit(void);
NUVI_API void ModuleListUnInit(void);
/* Registers name (length bytes, at most 32, NUL-terminated within them) or finds it; 0 or 1. */
NUVI_API u32 RegModuleName(const char *name, u32 length, u8 *id);
/* The id of a registered name, 0 when unknown. */
NUVI_API u8 FindModuleName(const char *name, u32 length);
/* The name of an id, "UNKNOW" for 255, null when not found. The text lives as long as the list. */
NUVI_API const char *ModuleIdToName(u8 id);
/* Fills a zeroed list with at most 64 names in registration order; 0, or 2 for a null list. */
NUVI_API u32 GetModulesList(PlogModuleList *list);

/* ---- cache slots ---- */

#define PLOG_SLOT_HEADER_SIZE 96u

/* Header of one type-cache slot; the text follows at byte 96 of the slot. */
typedef struct {
    u16 checksum;
    u8 saved;
    u8 moduleId;
    u32 seconds;
    u32 microseconds;
    u32 seq;
    u32 pid;
    u32 tid;
    u16 textLength;
    u8 level;
    u8 spare1;
    u16 type;
    u8 reserved1[16];
    u8 spare2[2];
    u32 reserved2;
    u8 reserved3[2];
    char fileName[32];
    u8 spare3[2];
    u32 line;
    u8 spare4[4];
} PlogSlotHeader;
NUVI_STATIC_ASSERT(sizeof(PlogSlotHeader) == PLOG_SLOT_HEADER_SIZE, "slot header is 96 bytes");

/* Text of a slot: always NUL-terminated inside the slot. */
static inline const char *PlogSlotText(const PlogSlotHeader *slot)
{
    return (const char *)slot + PLOG_SLOT_HEADER_SIZE;
}

/* One entry of the cache shared by the named logs, 460 bytes. */
typedef struct {
    u32 seconds;
    u32 microseconds;
    u8 level;
    u8 spare1;
    u16 logId;
    u8 moduleId;
    u8 spare2[3];
    u32 pid;
    u32 tid;
    char fileName[32];
    u32 line;
    char text[PLOG_TEXT_LEN];
} PlogNamedEntry;
NUVI_STATIC_ASSERT(sizeof(PlogNamedEntry) == 460, "named-log entry is 460 bytes");

/* ---- line format and parsers (plog_line.c) ---- */

#define PLOG_LINE_EXTRA 224u   /* scratch line = ulMaxLogLen + 224 */
#define PLOG_READ_EXTRA 127u   /* a line read back = ulMaxLogLen + 127 */
#define PLOG_NAMED_LINE_LEN 512u
#define PLOG_SEQ_MAX_DIGITS 10u

/* Module name of an id as written in lines; never null. */
NUVI_API const char *PlogModuleName(u8 id);
/* Line of a type record into out (size bytes); 0, or 3 when it does not fit. */
NUVI_API u32 StringParseLog(const PlogSlotHeader *slot, char *out, u32 size, u32 *length);
/* Line of a named-log entry into out (size bytes); 0 or 1 (out left empty). */
NUVI_API u32 PlogNamedLogLine(const PlogNamedEntry *entry, char *out, u32 size, u32 *length);
/* Reads one line of at most maxChars characters (line feed included, then dropped). Null at the end. */
NUVI_API char *PlogReadLine(FILE *fp, char *buffer, u32 size, u32 maxChars);

NUVI_API u32 LogParseStringEx(const char *line, u32 *level, u32 *type, u32 *seconds, char module[PLOG_MODULE_NAME_LEN],
                     u32 *number, u32 *length);
NUVI_API u32 LogInitSeqLogParseStringEx(const char *line, u32 *level, u32 *type, u32 *seconds,
                               char module[PLOG_MODULE_NAME_LEN], u32 *sequence, u32 *length);
NUVI_API u32 LogParseString(const char *line, u32 *level, u32 *type, u32 *seconds, char module[PLOG_MODULE_NAME_LEN]);
/* Cuts the sequence number out of line in place; 0 with *sequence set, else 1 (line unchanged). */
NUVI_API u32 LogParseSeqAndCutString(char *line, u32 *sequence);

/* ---- query collector (plog_query.c) ---- */

NUVI_API u32 LogQueryStart(u32 maximum);
NUVI_API u32 LogQueryAdd(u32 sequence, const char *line);
NUVI_API u32 LogQueryStop(void);
/* Concatenation of the lines from index first on, newly allocated (freed with PlogFree). */
NUVI_API u32 LogQueryGetBuf(char **text, u32 *length, u32 first);
NUVI_API void LogQueryClear(void);

/* ---- named logs (plog_named.c) ---- */

NUVI_API u32 CreateLogServerInit(void);
NUVI_API void CreateLogServerUninit(void);
NUVI_API u32 CreateLogStart(const PlogNamedLogConfig *config, u16 *id);
NUVI_API u32 OutPutLog(const PlogRecord *record);
NUVI_API u32 SaveToFileById(u16 id);
NUVI_API u32 DelLogByName(const char *name, u32 length);

/* ---- query, dump and maintenance ---- */

/* Query of stored records. */
typedef struct {
    char module[PLOG_MODULE_NAME_LEN]; /* empty: every module */
    u8 level[PLOG_LOG_TYPE_NUM];       /* per type */
    u32 typeMask;                      /* bit t selects type t */
    u32 timeFrom;                      /* seconds, inclusive */
    u32 timeTo;                        /* seconds, inclusive */
    u32 firstIndex;
    u32 maxNum;
    u8 spare[8];
    u8 levelMode; /* 0: level at most the type's level; else equal */
} PlogQueryRecord;

#define PLOG_QUERY_IN_FILES 0u
#define PLOG_QUERY_IN_CACHES 1u
#define PLOG_QUERY_IN_BOTH 2u

/* "4.1.0.1"; 2 for a missing buffer or a size below 8, 1 when the copy fails. */
NUVI_API u32 LogServiceGetVersion(char *buffer, u32 size);
/* Appends the dump text to the NUL-terminated text in buffer. */
NUVI_API u32 GetServerDumpInfo(char *buffer, u32 size);
/* Matching lines from the query's first index on, largest sequence numbers first; *text is freed with PlogFree. */
NUVI_API u32 QueryRecord(const PlogQueryRecord *query, u32 where, char **text, u32 *length, u32 *count);
/* Empties every type cache and type directory; without removeAll the type files stay. */
NUVI_API u32 CleanupAllLogFiles(u32 removeAll);
/* Frees the module list, the named logs and the log store. */
NUVI_API u32 LOG_UnInit(void);

/* ---- server task ---- */

/* Task main named in the boot file (called with the boot's task description); returns null always. */
NUVI_API void *NuviLogTaskMain(void *arg);
/* Starts the log store, the named logs and the module list; 0, or 1 on failure. */
NUVI_API u32 PlogTaskMain(void);
NUVI_API u32 PlogMsgProc(TagMsgBlock *msg);
NUVI_API u32 PlogInitMsgProc(TagMsgBlock *msg);

/* ---- allocation: monitored blocks of the server ---- */

NUVI_API void *PlogMalloc(u32 size);
/* Null is ignored. */
NUVI_API void PlogFree(void *ptr);

/* ---- console print ---- */

/* Stores min(level, 5) as the console print level and returns it. */
NUVI_API u32 SetServerTestLogOutput(u32 level);
/* Text and a line feed to standard output: sinks of the message system and service control. */
NUVI_API void PlogTestMsgLogPrintf(u32 level, const char *text);
NUVI_API void PlogRegDebugPrintf(u32 level, const char *text);

/* ---- names of levels and types ---- */

NUVI_API extern const char *const g_logStrLevel[5];
NUVI_API extern const char *const g_logStrType[8];
/* "Invalid level" / "Invalid type" outside the tables. */
NUVI_API const char *LogLevelToStr(u32 level);
NUVI_API const char *LogTypeToStr(u32 type);

NUVI_EXTERN_C_END

#endif /* OM_LOG_SERVER_H */
