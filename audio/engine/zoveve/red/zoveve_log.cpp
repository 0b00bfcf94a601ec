/*
 * The ZovEVE log: one process-wide print hook and level, set by the first
 * instance init, and LOG_TRACE formatting into a 1024-byte text.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "jvq_zoveve_base.h"

JvqZovEvePrintFn m_pPrintf = nullptr;
u32 g_mZovEveLogFlag = 0;

/* One text per thread: instances of several tasks log at once. */
static thread_local char s_logText[JVQ_ZOVEVE_LOG_TEXT_LEN];

void JvqZovEveLogTrace(u32 enable, u32 level, const char *format, ...)
{
    if (enable == 0) {
        return;
    }
    memset(s_logText, 0, sizeof(s_logText));
    if (g_mZovEveLogFlag == 0 || g_mZovEveLogFlag < level) {
        return;
    }
    va_list args;
    va_start(args, format);
    (void)vsnprintf(s_logText, sizeof(s_logText), format, args);
    va_end(args);
    JvqZovEvePrintFn print = m_pPrintf;
    if (print != nullptr) {
        (void)print(level, s_logText);
    }
}
