/*
 * The debug log ring of the video OS layer (os_vid_debug.h). One semaphore
 * orders writers with each other and with readers, which copy the ring.
 */
#include "os_vid_debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_sem.h"
#include "os_time.h"
#include "os_vid_internal.h"

namespace {

OsvLogRecord *g_pOsvLog = nullptr;
std::atomic<u32> g_ulOsvLogCnt{0};  // written under g_logSem
std::atomic<u32> g_bOsvLogFull{0};  // written under g_logSem
std::atomic<u32> g_ulOsvLogInitFlag{0};
OsSem g_logSem;

u8 Part(i32 v)
{
    return v < 0 ? 0 : static_cast<u8>(v);
}

}  // namespace

extern "C" {

void OSV_InitialLogRecord(void)
{
    if (g_ulOsvLogInitFlag.load() != 0) {
        return;
    }
    if (OsSemInit(&g_logSem, 0, 1) != 0) {
        OSV_ERR_TRACE("PLOV SemInit failed!");
        return;
    }
    g_pOsvLog = static_cast<OsvLogRecord *>(std::calloc(OSV_LOG_NUM, sizeof(OsvLogRecord)));
    if (g_pOsvLog == nullptr) {
        OSV_ERR_TRACE("malloc failed!");
        return;
    }
    g_ulOsvLogCnt = 0;
    g_bOsvLogFull = 0;
    g_ulOsvLogInitFlag.store(1);
}

void OSV_DebugLog(const char *function, u32 line, const char *format, ...)
{
    if (function == nullptr || format == nullptr || g_ulOsvLogInitFlag.load() == 0) {
        return;
    }
    char text[OSV_LOG_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    OsTimeEx now = {};
    OsGetTimeEx(&now);
    OsSemWait(&g_logSem);
    if (g_ulOsvLogCnt >= OSV_LOG_NUM) {
        g_ulOsvLogCnt = 0;
        g_bOsvLogFull = 1;
    }
    OsvLogRecord &rec = g_pOsvLog[g_ulOsvLogCnt.load()];
    std::memcpy(rec.text, text, sizeof(rec.text));
    std::snprintf(rec.function, sizeof(rec.function), "%s", function);
    rec.year = static_cast<u16>(now.year < 0 ? 0 : now.year + 1900);
    rec.month = Part(now.month + 1);
    rec.day = Part(now.day);
    rec.hour = Part(now.hour);
    rec.minute = Part(now.minute);
    rec.second = Part(now.second);
    rec.millisecond = static_cast<u16>(now.millisecond < 0 ? 0 : now.millisecond);
    rec.line = line;
    g_ulOsvLogCnt++;
    if (g_ulOsvLogCnt >= OSV_LOG_NUM) {
        g_ulOsvLogCnt = 0;
        g_bOsvLogFull = 1;
    }
    OsSemPost(&g_logSem);
}

u32 OSV_GetLogCnt(void)
{
    return g_ulOsvLogCnt.load();
}

u32 OSV_IsLogFull(void)
{
    return g_bOsvLogFull.load();
}

u32 OSV_GetInitFlag(void)
{
    return g_ulOsvLogInitFlag.load();
}

const OsvLogRecord *OSV_GetVidLogPTR(void)
{
    return g_pOsvLog;
}

u32 OSV_CopyNewestLogs(u32 count, OsvLogRecord *out, u32 *total)
{
    if (out == nullptr || g_ulOsvLogInitFlag.load() == 0) {
        return 0;
    }
    OsSemWait(&g_logSem);
    u32 held = g_bOsvLogFull.load() != 0 ? OSV_LOG_NUM : g_ulOsvLogCnt.load();
    u32 want = count == 0 || count > held ? held : count;
    u32 at = g_ulOsvLogCnt.load();
    for (u32 i = 0; i < want; i++) {
        at = at == 0 ? held - 1 : at - 1;
        out[i] = g_pOsvLog[at];
    }
    OsSemPost(&g_logSem);
    if (total != nullptr) {
        *total = held;
    }
    return want;
}

}  // extern "C"

