/*
 * Debug output of the timer engines. Both engines write only here; the text
 * goes to one sink function that the user registers. Until then an internal
 * sink formats the text and drops it.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "secbnd.h"
#include "timer_internal.h"

/* Passes formatted log text to one replaceable function pointer, g_sink. Registering swaps the
   pointer atomically; TimerDebugLog and PlovTimerDebug load it once per message, build the text in
   a stack buffer and call the sink on the logging thread. No lock is held here around that call,
   so the sink can run on several threads at once. */
static void DiscardText(const char *text)
{
    char line[OS_TIMER_DEBUG_LOG_MAX];
    if (sprintf_s(line, sizeof(line), "[nuvi_os_timer]:%s", text) < 0) {
        puts("[nuvi_os_timer]: sprintf_s fail!");
    }
}

static OsTimerDebugFunc g_sink = DiscardText;

static OsTimerDebugFunc CurrentSink(void)
{
    /* Pairs with the release store on registering, so what that thread wrote before the swap is
       visible to the sink. */
    return __atomic_load_n(&g_sink, __ATOMIC_ACQUIRE);
}

void PLOV_TimerRegDebugTrace(OsTimerDebugFunc fn)
{
    /* NULL is accepted and turns output off: both log functions return early on it. */
    __atomic_store_n(&g_sink, fn, __ATOMIC_RELEASE);
}

void OsTimerRegDebugTrace(OsTimerDebugFunc fn)
{
    PLOV_TimerRegDebugTrace(fn);
}

static const char *const kLevelNames[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

void TimerDebugLog(const char *file, u32 line, u32 level, const char *format, ...)
{
    OsTimerDebugFunc sink = CurrentSink();
    if (sink == NULL || level < OS_TIMER_LOG_INFO || level > OS_TIMER_LOG_FATAL || format == NULL) {
        return;
    }
    const char *name = (file != NULL) ? file : "";
    /* Keeps what follows the last slash, so "os/timer/rel_timer.c" is logged as "rel_timer.c". */
    const char *slash = strrchr(name, '/');
    if (slash != NULL) {
        name = slash + 1;
    }
    char text[OS_TIMER_DEBUG_LOG_MAX];
    int prefix = sprintf_s(text, sizeof(text), "<FILE: %s LINE:%4u> <%s> ", name, line, kLevelNames[level]);
    if (prefix < 0) {
        sink("OsDebugLog sprintf_s func return fail!");
        return;
    }
    va_list ap;
    va_start(ap, format);
    int body = vsprintf_s(text + prefix, sizeof(text) - (size_t)prefix, format, ap);
    va_end(ap);
    if (body < 0) {
        sink("OsDebugLog vsprintf_s func return fail!");
    }
    sink(text);
}

void PlovTimerDebug(const char *format, ...)
{
    OsTimerDebugFunc sink = CurrentSink();
    if (sink == NULL || format == NULL) {
        return;
    }
    char text[OS_TIMER_DEBUG_MAX];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, ap);
    va_end(ap);
    /* Drops the message silently, where TimerDebugLog reports a formatting failure through the
       sink. */
    if (n < 0) {
        return;
    }
    sink(text);
}
