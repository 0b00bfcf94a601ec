// The projection client's named log and its parameters.
#include "pc_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "om_log_client.h"
#include "secbnd.h"

namespace {

constexpr u32 kMaxRecordLength = 512;
constexpr u32 kDefaultFileNum = 6;
constexpr u32 kDefaultFileSize = 3145728;  // 3 MiB
constexpr u32 kSetFileNum = 9;
constexpr u32 kSetFileSize = 1048576;      // 1 MiB
constexpr u32 kDebugFileSize = 5242880;    // 5 MiB at level 4
constexpr u32 kLogPathLen = 226;
constexpr size_t kLineLen = 1024;

PlogNamedLogConfig g_logConfig;
// Written by each log creation, read by every thread that logs.
std::atomic<u16> g_logId{0};

}  // namespace

u32 ProjectionClientLogInit(void)
{
    // The log client takes the name's length without its NUL; with the NUL it
    // refuses the registration, and the client's records would wait in the
    // cache with no flush thread to send them.
    u32 ret = NuviOmLogClientInit(PC_LOG_MODULE_NAME, static_cast<u32>(sizeof(PC_LOG_MODULE_NAME) - 1));
    if (ret != 0) {
        std::printf("NuviOmLogClientInit failed [%#x]\n", ret);
    }
    g_logConfig.maxRecordLength = kMaxRecordLength;
    if (g_logConfig.fileNum == 0) {
        g_logConfig.fileNum = kDefaultFileNum;
    }
    if (g_logConfig.fileSize == 0) {
        g_logConfig.fileSize = kDefaultFileSize;
    }
    (void)strcpy_s(g_logConfig.logName, sizeof(g_logConfig.logName), PC_LOG_FILE_NAME);
    u16 id = 0;
    if (NuviOmLogCreateLog(&g_logConfig, &id) != 0) {
        std::printf("NuviOmLogCreateLog failed\n");
        return 1;
    }
    g_logId.store(id, std::memory_order_relaxed);
    return 0;
}

void ProjectionClientLogPrint(u32 level, const char *sourceFile, u32 line, const char *format, ...)
{
    if (level > PC_LOG_DEBUG || format == nullptr) {
        return;
    }
    char text[kLineLen];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    const char *file = sourceFile != nullptr ? sourceFile : "";
    const char *slash = std::strrchr(file, '/');
    if (slash != nullptr) {
        file = slash + 1;
    }
    size_t fileLen = std::strlen(file);
    NuviOmLogModuleLogRecord(static_cast<u8>(level), g_logId.load(std::memory_order_relaxed), file, static_cast<u8>(fileLen > 255 ? 255 : fileLen),
                             line, "%s", text);
}

u32 ProjectionClientSetLogParam(const NuviLogInfo *info)
{
    if (info == nullptr || info->logLevel > PC_LOG_DEBUG) {
        std::printf("ProjectionClientSetLogParam PROJECTION_E_ERROR_PARAM_ERROR\n");
        return PROJECTION_E_ERROR_PARAM_ERROR;
    }
    if (info->enable == 0) {
        std::printf("ProjectionClientSetLogParam !logInfo.enable\n");
        return 0;
    }
    char path[kLogPathLen] = {0};
    size_t pathLen = strnlen(info->logPath, sizeof(info->logPath));
    if (pathLen >= sizeof(path) || strncpy_s(path, sizeof(path), info->logPath, pathLen) != 0) {
        std::printf("secure func return fail!ret = %d\n", 1);
        path[0] = '\0';
    }
    g_logConfig.fileNum = kSetFileNum;
    g_logConfig.fileSize = info->logLevel == PC_LOG_DEBUG ? kDebugFileSize : kSetFileSize;

    int ret = 0;
    size_t len = std::strlen(path);
    if (len == 0 || len > kLogPathLen) {
        std::printf("SetProjectionClientLog path Len error.\n");
    } else if ((ret = setenv(PC_LOG_ENV_PATH, path, 1)) == 0) {
        std::printf("Environment variable set log path success.\n");
    } else {
        std::printf("Failed to set log path.\n");
    }
    std::printf("ProjectionClientSetLogParam Ret=%d\n", ret);
    return 0;
}

// The named-log request the next log creation makes (file count and size).
const PlogNamedLogConfig *ProjectionClientGetLogConfig(void)
{
    return &g_logConfig;
}
