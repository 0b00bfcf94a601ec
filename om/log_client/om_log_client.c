/*
 * Interface layer of the log client: a registry of up to three backends and
 * the NuviOmLog functions that forward each call to every registered one, in
 * the order of their ids. The built-in PLog backend is in plog_backend.c.
 *
 * Any thread may write records while others init or uninit: the registry is
 * filled once and never written after, and the table in use is one pointer
 * published with release and read with acquire.
 */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>

#include "log_client_internal.h"
#include "os_mem.h"
#include "secbnd.h"

#define LOG_TEXT_BUF_LEN 512u
#define LOG_TEXT_MAX_CHARS 399u

typedef struct {
    u32 maxId;
    const LogFactory **factories;
} LogFactoryTable;

/* Written only by InitLogFactory, once per process (g_registryOnce). */
static const LogFactory *g_logFactory[LOG_FACTORY_MAX];
static LogFactoryTable g_logFactoryList = { 0, g_logFactory };
static pthread_once_t g_registryOnce = PTHREAD_ONCE_INIT;
/* The table in use: &g_logFactoryList from init to uninit, else NULL; atomic
 * (stored with release, loaded with acquire). */
static const LogFactoryTable *g_logFactoryInstance;

static const LogFactoryTable *CurrentTable(void)
{
    return __atomic_load_n(&g_logFactoryInstance, __ATOMIC_ACQUIRE);
}

static void RegLogFactory(const LogFactory *factory)
{
    if (factory == NULL || factory->id >= LOG_FACTORY_MAX) {
        return;
    }
    g_logFactory[factory->id] = factory;
    if (factory->id > g_logFactoryList.maxId) {
        g_logFactoryList.maxId = factory->id;
    }
}

static const LogFactoryTable *GetLogFactoryInstance(void)
{
    return &g_logFactoryList;
}

static void RegisterBuiltIn(void)
{
    RegLogFactory(&g_pLogFactory);
}

static void InitLogFactory(void)
{
    (void)pthread_once(&g_registryOnce, RegisterBuiltIn);
}

/* Formats the caller's text into buf; 0 on success. */
static int FormatText(char *buf, const char *format, va_list ap)
{
    if (vsnprintf_s(buf, LOG_TEXT_BUF_LEN, LOG_TEXT_MAX_CHARS, format, ap) == -1) {
        printf("vsnprintf_s failed\n");
        return -1;
    }
    return 0;
}

static int CheckRecordCall(const char *format)
{
    if (format == NULL) {
        printf("input format null !!!\n");
        return -1;
    }
    if (CurrentTable() == NULL) {
        printf("Log Factory is null !!!\n");
        return -1;
    }
    return 0;
}

/* Keeps the characters that are not control characters, in order. */
static void RemoveControlChars(char *text)
{
    u32 out = 0;
    for (u32 in = 0; in < LOG_TEXT_BUF_LEN && text[in] != '\0'; in++) {
        unsigned char c = (unsigned char)text[in];
        if (c < 0x20 || c == 0x7f) {
            continue;
        }
        if (out < LOG_TEXT_BUF_LEN - 1) {
            text[out++] = (char)c;
        }
    }
    text[out < LOG_TEXT_BUF_LEN ? out : LOG_TEXT_BUF_LEN - 1] = '\0';
}

enum RecordKind { RECORD_GENERAL, RECORD_STORM, RECORD_MODULE };

static void ForwardRecord(enum RecordKind kind, u8 level, u16 type, const char *file, u8 fileLength, u32 line,
                          const char *text)
{
    const LogFactoryTable *table = CurrentTable();
    if (table == NULL) {
        printf("Log Factory is null !!!\n");
        return;
    }
    for (u32 id = 0; id <= table->maxId && id < LOG_FACTORY_MAX; id++) {
        const LogFactory *f = table->factories[id];
        if (f == NULL) {
            continue;
        }
        LogRecordFunc fn = kind == RECORD_GENERAL ? f->GeneralLogRecord
                         : kind == RECORD_STORM   ? f->StormLogRecord
                                                  : f->ModuleLogRecord;
        if (fn != NULL) {
            fn(level, type, file, fileLength, line, "%s", text);
        }
    }
}

#define RECORD_BODY()                                          \
    char text[LOG_TEXT_BUF_LEN];                               \
    va_list ap;                                                \
    if (CheckRecordCall(format) != 0) {                        \
        return;                                                \
    }                                                          \
    va_start(ap, format);                                      \
    int rc = FormatText(text, format, ap);                     \
    va_end(ap);                                                \
    if (rc != 0) {                                             \
        return;                                                \
    }

void NuviOmLogGeneralLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    RECORD_BODY()
    ForwardRecord(RECORD_GENERAL, level, type, file, fileLength, line, text);
}

void NuviOmLogStormLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    RECORD_BODY()
    RemoveControlChars(text);
    ForwardRecord(RECORD_STORM, level, type, file, fileLength, line, text);
}

void NuviOmLogModuleLogRecord(u8 level, u16 logId, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    RECORD_BODY()
    ForwardRecord(RECORD_MODULE, level, logId, file, fileLength, line, text);
}

u32 NuviOmLogClientInit(const char *moduleName, u32 nameLength)
{
    u32 result = NUVI_OM_LOG_OK;
    InitLogFactory();
    const LogFactoryTable *table = GetLogFactoryInstance();
    __atomic_store_n(&g_logFactoryInstance, table, __ATOMIC_RELEASE);
    for (u32 id = 0; id <= table->maxId && id < LOG_FACTORY_MAX; id++) {
        const LogFactory *f = table->factories[id];
        if (f == NULL || f->ClientInit == NULL) {
            continue;
        }
        u32 rc = f->ClientInit(moduleName, nameLength);
        if (rc != 0) {
            printf("NuviOmLogClientInit fail, factory id = %d, ret = %d \n", (int)id, (int)rc);
            return rc;
        }
    }
    printf("NuviOmLogClientInit Success\n");
    return result;
}

void NuviOmLogClientUnInit(void)
{
    const LogFactoryTable *table = CurrentTable();
    if (table == NULL) {
        printf("Log Factory is null !!!\n");
        return;
    }
    for (u32 id = 0; id <= table->maxId && id < LOG_FACTORY_MAX; id++) {
        if (table->factories[id] != NULL && table->factories[id]->ClientUnInit != NULL) {
            table->factories[id]->ClientUnInit();
        }
    }
    __atomic_store_n(&g_logFactoryInstance, NULL, __ATOMIC_RELEASE);
}

/* Calls one operation of every backend; stops at the first non-zero code. */
#define FORWARD(name, op, ...)                                                                        \
    do {                                                                                              \
        const LogFactoryTable *table = CurrentTable();                                                \
        if (table == NULL) {                                                                          \
            printf("Log Factory is null !!!\n");                                                      \
            return NUVI_OM_LOG_ERR;                                                                   \
        }                                                                                             \
        for (u32 id = 0; id <= table->maxId && id < LOG_FACTORY_MAX; id++) {                          \
            const LogFactory *f = table->factories[id];                                               \
            if (f == NULL || f->op == NULL) {                                                         \
                continue;                                                                             \
            }                                                                                         \
            u32 rc = f->op(__VA_ARGS__);                                                              \
            if (rc != 0) {                                                                            \
                printf("%s fail, factory id = %d, ret = %d \n", name, (int)id, (int)rc);              \
                return rc;                                                                            \
            }                                                                                         \
        }                                                                                             \
        return NUVI_OM_LOG_OK;                                                                        \
    } while (0)

u32 NuviOmLogCreateLog(const PlogNamedLogConfig *config, u16 *logId)
{
    FORWARD("NuviOmLogCreateLog", CreateLog, config, logId);
}

u32 NuviOmLogSaveCreateLog(u16 logId)
{
    FORWARD("NuviOmLogSaveCreateLog", SaveCreateLog, logId);
}

u32 NuviOmLogCacheToFile(void)
{
    FORWARD("NuviOmLogCacheToFile", CacheToFile);
}

u32 NuviOmLogGetVersion(char *buffer, u32 size)
{
    FORWARD("NuviOmLogGetVersion", GetVersion, buffer, size);
}

u32 NuviOmLogQuery(void)
{
    FORWARD("NuviOmLogQuery", Query);
}

u32 NuviOmLogGetDump(char *buffer, u32 size)
{
    FORWARD("NuviOmLogGetDump", GetDump, buffer, size);
}

u32 NuviOmLogSetSysLogLevel(u32 level)
{
    FORWARD("NuviOmLogSetSysLogLevel", SetSysLogLevel, level);
}

u32 NuviOmLogSetOperLogLevel(u32 level)
{
    FORWARD("NuviOmLogSetOperLogLevel", SetOperLogLevel, level);
}

u32 NuviOmLogSetDebugLogLevel(u32 level)
{
    FORWARD("NuviOmLogSetDebugLogLevel", SetDebugLogLevel, level);
}

u32 NuviOmLogSetPrintfLevel(u32 level)
{
    FORWARD("NuviOmLogSetPrintfLevel", SetPrintfLevel, level);
}

u32 NuviOmLogGetSupportModulesList(PlogModuleList *list)
{
    FORWARD("NuviOmLogGetSupportModulesList", GetSupportModulesList, list);
}

u32 NuviOmLogDelAllLog(void)
{
    return NUVI_OM_LOG_NOT_SUPPORT;
}

u32 NuviOmLogDelCreateLog(void)
{
    return NUVI_OM_LOG_NOT_SUPPORT;
}

void NuviOmLogFree(void *ptr)
{
    if (ptr != NULL) {
        OsMemFree(ptr);
    }
}
