/*
 * The server's own log: the module "om_inspect" of the log client and the
 * named log "inspect.log" that every module record of the server goes to.
 */
#include <stdarg.h>
#include <string.h>

#include "inspect_server_internal.h"
#include "om_log_client.h"
#include "secbnd.h"

namespace {

std::atomic<u16> g_inspectLogId{ 0 };
std::atomic<InspectLogObserver> g_logObserver{ nullptr };

/* Formats into buf (at most 399 characters); a text that cannot be
   formatted is replaced by a fixed one. */
void FormatText(char *buf, size_t size, const char *format, va_list ap)
{
    if (vsnprintf_s(buf, size, INSPECT_LOG_TEXT_MAX, format, ap) < 0) {
        (void)strcpy_s(buf, size, "vsnprintf_s failed");
    }
}

}  // namespace

u32 InspectLogInit(const char *module)
{
    if (module == nullptr) {
        return INSPECT_LOG_ERR;
    }
    if (NuviOmLogClientInit(module, (u32)strlen(module)) != NUVI_OM_LOG_OK) {
        return INSPECT_LOG_ERR;
    }
    PlogNamedLogConfig config;
    (void)memset_s(&config, sizeof(config), 0, sizeof(config));
    config.maxRecordLength = INSPECT_LOG_MAX_RECORD;
    config.fileNum = INSPECT_LOG_FILE_NUM;
    config.fileSize = INSPECT_LOG_FILE_SIZE;
    (void)strcpy_s(config.logName, sizeof(config.logName), INSPECT_LOG_FILE_NAME);
    u16 id = 0;
    if (NuviOmLogCreateLog(&config, &id) != NUVI_OM_LOG_OK) {
        return INSPECT_LOG_ERR;
    }
    g_inspectLogId.store(id);
    return INSPECT_OK;
}

void InspectSetLogObserverForTest(InspectLogObserver fn)
{
    g_logObserver.store(fn);
}

void InspectLogUninit(void)
{
    NuviOmLogClientUnInit();
}

void InspectModuleLog(u8 level, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    char text[INSPECT_LOG_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    FormatText(text, sizeof(text), format, ap);
    va_end(ap);
    NuviOmLogModuleLogRecord(level, g_inspectLogId.load(), file, fileLength, line, "%s", text);
    InspectLogObserver observer = g_logObserver.load();
    if (observer != nullptr) {
        std::string src = file == nullptr ? std::string() : std::string(file, strnlen(file, fileLength));
        observer(level, src.c_str(), text);
    }
}

void InspectLog(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    char text[INSPECT_LOG_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    FormatText(text, sizeof(text), format, ap);
    va_end(ap);
    NuviOmLogGeneralLogRecord(level, type, file, fileLength, line, "%s", text);
}
