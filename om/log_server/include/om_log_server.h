/*
 * Log server of the OM services: the configuration read from log_config.xml
 * (per-type storage limits and the named logs services may create) and the
 * module list that maps registered module names to the ids carried in records.
 */
#ifndef OM_LOG_SERVER_H
#define OM_LOG_SERVER_H

#include <stddef.h>

#include "nuvi_base.h"
#include "om_log_client.h"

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

NUVI_EXTERN_C_END

#endif /* OM_LOG_SERVER_H */
