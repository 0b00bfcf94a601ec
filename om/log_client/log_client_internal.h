/*
 * Shared between the files of the log client only: the backend table type,
 * the console print macro and the storm filter entry points.
 */
#ifndef LOG_CLIENT_INTERNAL_H
#define LOG_CLIENT_INTERNAL_H

#include "om_log_client.h"

#define PLOG_PRINT(level, ...) PlogClientPrintf((level), __FILE__, __LINE__, __VA_ARGS__)

/* Console print levels of the library's own diagnostics. */
#define PLOG_PRINT_ALERT 0u
#define PLOG_PRINT_ERR 1u
#define PLOG_PRINT_WARN 2u
#define PLOG_PRINT_INFO 3u
#define PLOG_PRINT_DEBUG 4u

#define LOG_FACTORY_MAX 3u
#define PLOG_FACTORY_ID 1u

typedef void (*LogRecordFunc)(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format, ...);

/* One backend: its id and 20 operations. */
typedef struct {
    u32 id;
    u32 (*ClientInit)(const char *name, u32 length);
    void (*ClientUnInit)(void);
    u32 (*GetVersion)(char *buffer, u32 size);
    LogRecordFunc GeneralLogRecord;
    LogRecordFunc StormLogRecord;
    LogRecordFunc ModuleLogRecord;
    u32 (*CreateLog)(const PlogNamedLogConfig *config, u16 *logId);
    u32 (*Query)(void);
    u32 (*SetSysLogLevel)(u32 level);
    u32 (*SetOperLogLevel)(u32 level);
    u32 (*SetDebugLogLevel)(u32 level);
    u32 (*CacheToFile)(void);
    u32 (*GetDump)(char *buffer, u32 size);
    u32 (*DelAllLog)(void);
    u32 (*SaveCreateLog)(u16 logId);
    u32 (*DelCreateLog)(void);
    u32 (*SetPrintfLevel)(u32 level);
    u32 (*SetSwitch)(u32 value);
    u32 (*GetSwitch)(u32 *value);
    u32 (*GetSupportModulesList)(PlogModuleList *list);
} LogFactory;

extern const LogFactory g_pLogFactory;

/* Storm filter (om_log_storm.c). */
u32 StormLogInit(void);
u32 StormLogUninit(void);
u32 StormLogOutputf(const PlogRecord *record);
void *StormLogCheckThread(void *arg);

#endif /* LOG_CLIENT_INTERNAL_H */
