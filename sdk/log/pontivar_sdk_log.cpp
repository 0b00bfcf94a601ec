/*
 * SDK log module: registers "PontivarSdk" with the log client and writes the
 * facade's lines into "PontivarSdk.log". The module id is written once by
 * PontivarLogStart, before other threads use the facade; printing keeps no
 * other state, so it may run on any thread.
 */
#include "pontivar_sdk_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "om_log_client.h"

static std::atomic<unsigned short> g_sdkLogModuleId{0};

void PontivarLogStart(void)
{
    static const char kModule[] = PONTIVAR_SDK_LOG_MODULE_NAME;
    u32 ret = NuviOmLogClientInit(kModule, (u32)(sizeof(kModule) - 1));
    if (ret != 0) {
        printf("NuviOmLogClientInit failed [%#x]\n", ret);
        return;
    }
    NuviOmLogCreateRecord record;
    memset(&record, 0, sizeof(record));
    record.maxRecordLength = PONTIVAR_SDK_LOG_MAX_RECORD;
    record.fileNum = PONTIVAR_SDK_LOG_FILE_NUM;
    record.fileSize = PONTIVAR_SDK_LOG_FILE_SIZE;
    static_assert(sizeof(PONTIVAR_SDK_LOG_FILE_NAME) <= sizeof(record.logName), "log name fits");
    memcpy(record.logName, PONTIVAR_SDK_LOG_FILE_NAME, sizeof(PONTIVAR_SDK_LOG_FILE_NAME));
    u16 id = 0;
    ret = NuviOmLogCreateLog(&record, &id);
    if (ret != 0) {
        printf("NuviOmLogCreateLog fail, ret[%u]\n", ret);
        return;
    }
    g_sdkLogModuleId.store(id, std::memory_order_release);
}

void PontivarDebugPrintf(unsigned level, char *file, unsigned line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[PONTIVAR_SDK_LOG_TEXT_SIZE];
    memset(text, 0, sizeof(text));
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    /* A formatting error or a text that did not fit drops the line. */
    if (n < 0 || (size_t)n >= sizeof(text)) {
        return;
    }
    const char *name = (file != nullptr) ? file : "";
    const char *slash = strrchr(name, '/');
    if (slash != nullptr) {
        name = slash + 1;
    }
    size_t nameLength = strlen(name);
    if (nameLength > 255) {
        nameLength = 255;
    }
    NuviOmLogModuleLogRecord((u8)level, g_sdkLogModuleId.load(std::memory_order_acquire), name, (u8)nameLength,
                             line, "%s", text);
}

void PontivarLogStop(void)
{
    NuviOmLogClientUnInit();
}

unsigned short PontivarLogModuleId(void)
{
    return g_sdkLogModuleId.load(std::memory_order_acquire);
}
