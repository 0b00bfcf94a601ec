/*
 * Engine debug log: a ring of 4000 lines that any task writes with
 * JVQV_DebugLog and that only the ssh command "logprint" reads back, newest
 * line first. The ring, its counters and its lock live for the process.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "jvqv_internal.h"

namespace {

struct Ring {
    JVQV_S_LOG_RECORD *lines = nullptr;
    u32 next = 0;     /* guarded by lock */
    u32 wrapped = 0;  /* guarded by lock */
    OsSem lock;
};

Ring g_vidLog;
Ring g_iqzLog;
u32 g_jvqvLogInitFlag = 0;  // written once at start-up, before the tasks run

void WriteLine(Ring *ring, const char *function, u32 line, const char *text)
{
    JVQV_sm_p(&ring->lock);
    if (ring->lines == nullptr) {
        JVQV_sm_v(&ring->lock);
        return;
    }
    u32 slot = ring->next;
    if (slot >= JVQV_LOG_LINES) {
        slot = 0;
        ring->wrapped = 1;
    }
    JVQV_S_LOG_RECORD &rec = ring->lines[slot];
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(rec.text, text, sizeof(rec.text));
    rec.text[sizeof(rec.text) - 1] = '\0';
    (void)std::snprintf(rec.function, sizeof(rec.function), "%s", function);
    (void)JVQV_GetSysTimeEx(&rec.time);
    rec.line = line;
    ring->next = slot + 1;
    if (ring->next >= JVQV_LOG_LINES) {
        ring->next = 0;
        ring->wrapped = 1;
    }
    JVQV_sm_v(&ring->lock);
}

}  // namespace

extern "C" {

void JVQV_InitialLogRecord(void)
{
    if (g_jvqvLogInitFlag == 1) {
        return;
    }
    if (JvqvSemCreate(&g_vidLog.lock, 0, 1) != 0) {
        return;
    }
    if (JvqvSemCreate(&g_iqzLog.lock, 0, 1) != 0) {
        JVQV_sm_delete(&g_vidLog.lock);
        return;
    }
    g_vidLog.lines = new (std::nothrow) JVQV_S_LOG_RECORD[JVQV_LOG_LINES]();
    g_iqzLog.lines = new (std::nothrow) JVQV_S_LOG_RECORD[JVQV_LOG_LINES]();
    if (g_vidLog.lines == nullptr || g_iqzLog.lines == nullptr) {
        delete[] g_vidLog.lines;
        delete[] g_iqzLog.lines;
        g_vidLog.lines = nullptr;
        g_iqzLog.lines = nullptr;
        JVQV_sm_delete(&g_vidLog.lock);
        JVQV_sm_delete(&g_iqzLog.lock);
        g_jvqvLogInitFlag = 0;
        return;
    }
    g_jvqvLogInitFlag = 1;
}

u32 JVQV_GetLogInitFlag(void)
{
    return g_jvqvLogInitFlag;
}

u32 JVQV_GetVidLogCount(void)
{
    if (g_jvqvLogInitFlag == 0) {
        return 0;
    }
    JVQV_sm_p(&g_vidLog.lock);
    const u32 next = g_vidLog.next;
    JVQV_sm_v(&g_vidLog.lock);
    return next;
}

u32 JVQV_IsVidLogFull(void)
{
    if (g_jvqvLogInitFlag == 0) {
        return 0;
    }
    JVQV_sm_p(&g_vidLog.lock);
    const u32 wrapped = g_vidLog.wrapped;
    JVQV_sm_v(&g_vidLog.lock);
    return wrapped;
}

u32 JVQV_GetVidLogLine(u32 slot, JVQV_S_LOG_RECORD *out)
{
    if (g_jvqvLogInitFlag == 0 || out == nullptr || slot >= JVQV_LOG_LINES) {
        return JVQV_ERR;
    }
    JVQV_sm_p(&g_vidLog.lock);
    *out = g_vidLog.lines[slot];
    JVQV_sm_v(&g_vidLog.lock);
    return JVQV_OK;
}

void JVQV_DebugLog(const char *function, u32 line, const char *format, ...)
{
    if (function == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFunction");
        return;
    }
    if (format == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszFmt");
        return;
    }
    if (g_jvqvLogInitFlag == 0) {
        return;
    }
    char text[256] = {};
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        JVQV_ERR_TRACE("vsnprintf_s failed!");
        char failed[256] = "vsnprintf_s failed!";
        WriteLine(&g_vidLog, __func__, static_cast<u32>(__LINE__), failed);
        return;
    }
    WriteLine(&g_vidLog, function, line, text);
}

}  // extern "C"
