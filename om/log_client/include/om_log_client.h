/*
 * Log client of the OM services. Every NuviOmLog call is forwarded to the
 * registered log backends; the built-in backend (id 1) turns records into the
 * 544-byte PlogRecord of the log protocol and sends them to the log server,
 * process "omlog". Named-log records are cached and sent in batches; debug
 * records written through the storm path pass the storm filter first.
 */
#ifndef OM_LOG_CLIENT_H
#define OM_LOG_CLIENT_H

#include <stddef.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Levels of log records. */
#define NUVI_OM_LOG_LEVEL_CRITICAL 0
#define NUVI_OM_LOG_LEVEL_ERROR 1
#define NUVI_OM_LOG_LEVEL_WARNING 2
#define NUVI_OM_LOG_LEVEL_INFO 3
#define NUVI_OM_LOG_LEVEL_DEBUG 4

/* Record types; 256 and above are named-log ids. */
#define NUVI_OM_LOG_TYPE_OPERATION 0
#define NUVI_OM_LOG_TYPE_SYSTEM 1
#define NUVI_OM_LOG_TYPE_SECURITY 2
#define NUVI_OM_LOG_TYPE_DEBUG 3
#define NUVI_OM_LOG_NAMED_LOG_MIN_ID 256

/* Status codes. */
#define NUVI_OM_LOG_OK 0u
#define NUVI_OM_LOG_ERR 1u
#define NUVI_OM_LOG_NULL_PTR 2u
#define NUVI_OM_LOG_INVALID_LOG_LEVEL 4u
#define NUVI_OM_LOG_INVALID_TYPE 5u
#define NUVI_OM_LOG_INVALID_NAME 6u
#define NUVI_OM_LOG_INVALID_FILE 11u
#define NUVI_OM_LOG_INVALID_STORM_PARA 13u
#define NUVI_OM_LOG_SAVE_FAIL 17u
#define NUVI_OM_LOG_DUMP_ERR 21u
#define NUVI_OM_LOG_VERSION_ERR 23u
#define NUVI_OM_LOG_INVALID_CREATE_PARA 25u
#define NUVI_OM_LOG_INVALID_LOG_ID 27u
#define NUVI_OM_LOG_SEND_FAIL 29u
#define NUVI_OM_LOG_ANSWER_SHORT 30u
#define NUVI_OM_LOG_NOT_SUPPORT 33u

/* Log protocol: process, tasks, message ids. */
#define PLOG_SERVER_PROC_NAME "omlog"
#define PLOG_SERVER_TASK_NAME "omLogTask"
#define PLOG_SERVER_INIT_TASK_NAME "omLogInitTask"
#define PLOG_SYN_TIMEOUT_MS 10000u

#define PLOG_MSG_REG_MODULE_NAME 0x11101u
#define PLOG_MSG_RECORD_OPER 0x11102u /* + type 0..3 */
#define PLOG_MSG_RECORD_SYSTEM 0x11103u
#define PLOG_MSG_RECORD_SECURITY 0x11104u
#define PLOG_MSG_RECORD_DEBUG 0x11105u
#define PLOG_MSG_QUERY_RECORD 0x11106u
#define PLOG_MSG_SAVE_LOG 0x11107u
#define PLOG_MSG_GET_DUMP 0x11108u
#define PLOG_MSG_GET_VERSION 0x11109u
#define PLOG_MSG_CREATE_LOG 0x1110au
#define PLOG_MSG_RECORD_MODULE_LOG 0x1110bu
#define PLOG_MSG_SAVE_BY_ID 0x1110cu
#define PLOG_MSG_SET_TEST_OUTPUT 0x1110eu
#define PLOG_MSG_TIMER_SAVE 0x1110fu
#define PLOG_MSG_TIMER_DEL_OLD 0x11110u
#define PLOG_MSG_SLAVE_LOG 0x11111u
#define PLOG_MSG_GET_MODULES 0x11112u

#define PLOG_RECORD_SIZE 544u
#define PLOG_FILE_NAME_LEN 32u
#define PLOG_TEXT_LEN 400u
#define PLOG_BATCH_RECORDS 400u
#define PLOG_BATCH_SIZE 217604u
#define PLOG_NAMED_LOG_CONFIG_SIZE 44u
#define PLOG_MODULE_NAME_LEN 32u
#define PLOG_MODULE_LIST_MAX 64u

/* One log record, 544 bytes. */
typedef struct {
    u8 moduleId;
    u8 reserved1[32];
    u8 level;
    u8 reserved2[2];
    u32 seconds;
    u32 microseconds;
    u8 reserved3[32];
    u32 pid;
    u32 tid;
    u16 textLength;
    u16 type;
    u8 reserved4[20];
    char fileName[PLOG_FILE_NAME_LEN];
    u32 line;
    char text[PLOG_TEXT_LEN];
} PlogRecord;
NUVI_STATIC_ASSERT(sizeof(PlogRecord) == PLOG_RECORD_SIZE, "PlogRecord is 544 bytes");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, level) == 33, "level at 33");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, seconds) == 36, "seconds at 36");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, microseconds) == 40, "microseconds at 40");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, pid) == 76, "pid at 76");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, tid) == 80, "tid at 80");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, textLength) == 84, "textLength at 84");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, type) == 86, "type at 86");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, fileName) == 108, "fileName at 108");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, line) == 140, "line at 140");
NUVI_STATIC_ASSERT(offsetof(PlogRecord, text) == 144, "text at 144");

/* A batch of named-log records, 217604 bytes. */
typedef struct {
    PlogRecord records[PLOG_BATCH_RECORDS];
    u32 count;
} PlogRecordBatch;
NUVI_STATIC_ASSERT(sizeof(PlogRecordBatch) == PLOG_BATCH_SIZE, "PlogRecordBatch is 217604 bytes");
NUVI_STATIC_ASSERT(offsetof(PlogRecordBatch, count) == 217600, "count at 217600");

/* Description of a named log, 44 bytes. */
typedef struct {
    u32 maxRecordLength;
    u32 fileNum;
    u32 fileSize;
    char logName[32];
} PlogNamedLogConfig;
NUVI_STATIC_ASSERT(sizeof(PlogNamedLogConfig) == PLOG_NAMED_LOG_CONFIG_SIZE, "PlogNamedLogConfig is 44 bytes");
NUVI_STATIC_ASSERT(offsetof(PlogNamedLogConfig, logName) == 12, "logName at 12");

/* The same record under the name the OM clients use. */
typedef PlogNamedLogConfig NuviOmLogCreateRecord;

/* Registered module names, 2052 bytes. */
typedef struct {
    u32 count;
    char names[PLOG_MODULE_LIST_MAX][PLOG_MODULE_NAME_LEN];
} PlogModuleList;
NUVI_STATIC_ASSERT(sizeof(PlogModuleList) == 2052, "PlogModuleList is 2052 bytes");

/* ---- interface layer ---- */
NUVI_API u32 NuviOmLogClientInit(const char *moduleName, u32 nameLength);
NUVI_API void NuviOmLogClientUnInit(void);
NUVI_API void NuviOmLogGeneralLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line,
                                        const char *format, ...) __attribute__((format(printf, 6, 7)));
NUVI_API void NuviOmLogStormLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line,
                                      const char *format, ...) __attribute__((format(printf, 6, 7)));
NUVI_API void NuviOmLogModuleLogRecord(u8 level, u16 logId, const char *file, u8 fileLength, u32 line,
                                       const char *format, ...) __attribute__((format(printf, 6, 7)));
/* On 0 the named-log id is stored through logId; on failure it is left unchanged. */
NUVI_API u32 NuviOmLogCreateLog(const PlogNamedLogConfig *config, u16 *logId);
NUVI_API u32 NuviOmLogSaveCreateLog(u16 logId);
NUVI_API u32 NuviOmLogCacheToFile(void);
NUVI_API u32 NuviOmLogGetVersion(char *buffer, u32 size);
NUVI_API u32 NuviOmLogQuery(void);
NUVI_API u32 NuviOmLogGetDump(char *buffer, u32 size);
NUVI_API u32 NuviOmLogSetSysLogLevel(u32 level);
NUVI_API u32 NuviOmLogSetOperLogLevel(u32 level);
NUVI_API u32 NuviOmLogSetDebugLogLevel(u32 level);
NUVI_API u32 NuviOmLogSetPrintfLevel(u32 level);
NUVI_API u32 NuviOmLogGetSupportModulesList(PlogModuleList *list);
NUVI_API u32 NuviOmLogDelAllLog(void);
NUVI_API u32 NuviOmLogDelCreateLog(void);
/* Frees memory the library allocated for the caller; null is ignored. */
NUVI_API void NuviOmLogFree(void *ptr);
/* inhibition ms 600000..3600000, monitor ms 1000..5000, repeat 3..10, entries 256..1024. */
NUVI_API u32 NuviOmLogSetStormLogPara(u32 inhibitionTime, u32 monitorTime, u32 repeatNum, u32 maxStormLog);

/* ---- support functions of the built-in backend ---- */
NUVI_API u32 CheckLogParam(u8 level, u16 type, const char *file, u8 fileLength);
NUVI_API u32 CheckModuleLogParam(u8 level, u16 logId, const char *file, u8 fileLength);
/* Base name of file; *length is the caller's length on entry, the name's on return. */
NUVI_API const char *GetFileName(const char *file, u32 *length);
NUVI_API u32 AddLogBaseInfo(PlogRecord *record, u8 level, u16 type, const char *file, u8 fileLength, u32 line);
/* 0 for a type that has no message. */
NUVI_API u32 GetRecordLogMsgId(u16 type);
NUVI_API u32 SendLogInfoToServer(const PlogRecord *record);
NUVI_API u32 SendLogToCaChe(const PlogRecord *record);
NUVI_API u32 GetLogNodeCount(void);
NUVI_API void FillSendMsgInfo(void *header, u32 msgId, void *payload, u32 length);
NUVI_API u32 CheckCreateLogPara(const PlogNamedLogConfig *config);
NUVI_API u32 SetSysLogLevel(u32 level);
NUVI_API u32 SetOperLogLevel(u32 level);
NUVI_API u32 SetDebugLogLevel(u32 level);
NUVI_API u32 GetSysLogLevel(void);
NUVI_API u32 GetOperLogLevel(void);
NUVI_API u32 GetDebugLogLevel(void);
NUVI_API u32 GetModuleLogLevel(void);
NUVI_API void SetModuleID(u8 id);
NUVI_API u8 GetModuleID(void);
NUVI_API void SetPrintfLevel(u32 level);
NUVI_API void PlogClientPrintf(u32 level, const char *file, u32 line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

NUVI_EXTERN_C_END

#endif /* OM_LOG_CLIENT_H */
