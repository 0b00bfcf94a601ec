// Video trace library (first cut: level and log slots; output comes later).
#include "jvqv_trace.h"

#include <atomic>
#include <cstdarg>

namespace {
std::atomic<u32> g_level{0};
u16 g_logIds[JVQV_LOG_SLOTS] = {};
}  // namespace

extern "C" {

void JVQV_Trace(u32, u32, const char *, const char *, u32, const char *, ...) {}
u32 JVQV_GetVideoTracLevel(void) { return g_level.load(std::memory_order_relaxed); }
void JVQV_SetVideoTracLevel(u32 level) { g_level.store(level, std::memory_order_relaxed); }
u32 JVQVSetTraceLevel(u32, char **, u32, u32) { return 0; }
void JVQV_GetLogTimeAndTid(char *buf, u32 len) { if (buf != nullptr && len > 0) buf[0] = '\0'; }
void JVQV_GetLogTime(char *buf, u32 len) { if (buf != nullptr && len > 0) buf[0] = '\0'; }
void JVQV_Print(const char *, const char *, ...) {}
void JVQV_AndroidLog(const char *, ...) {}
u32 JvqvLogInit(const char *) { return 0; }
u32 NuviVideoPrivateLogInit(const char *, u16) { return 1; }
u16 NuviVideoGetPrivateLogId(i32 index)
{
    return (index >= 0 && index < JVQV_LOG_SLOTS) ? g_logIds[index] : 0;
}
void NuviVideoLogInitSshFuns(void) {}
u32 NuviVideoLogSshInit(u32, u32) { return 0; }
u32 NuviVideoLogSshRegisterCmd(const char *, const char *, void *, u32) { return 0; }
void NuviVideoLogSshSend(u32, u32, const char *, i32) {}
void NuviVideoLogSshTracePrintf(const char *, ...) {}
u32 NuviVideoLogSshTraceSwitch(u32, u32) { return 0; }
void PrintNuviVideoInitTime(const char *) {}
void NuviVideoPrintfDot(const u32 *, u32) {}

}  // extern "C"
