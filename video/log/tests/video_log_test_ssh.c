/*
 * Recording ssh debug client for the video trace tests, built under the real
 * client's file name in a folder of its own; tests put it beside a copy of
 * libnuvi_video_log.so. Every call is kept as one line of text. The trace
 * switch is left out on purpose, so a missing export can be seen too.
 */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "nuvi_base.h"

#define CALLS_MAX 64
#define CALL_SIZE 4096

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_calls[CALLS_MAX][CALL_SIZE];
static u32 g_count;

static void Record(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void Record(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    pthread_mutex_lock(&g_lock);
    if (g_count < CALLS_MAX) {
        (void)vsnprintf(g_calls[g_count], CALL_SIZE, format, ap);
        g_count++;
    }
    pthread_mutex_unlock(&g_lock);
    va_end(ap);
}

NUVI_API u32 NuviOmSshInit(const char *name)
{
    Record("Init %s", name != NULL ? name : "(none)");
    return 7;
}

NUVI_API u32 NuviOmSshDeinit(void)
{
    Record("Deinit");
    return 0;
}

NUVI_API void NuviOmSshRegisterCmd(const void *table, const void *moduleRecord, u32 count, u32 flag)
{
    Record("RegisterCmd %p %p %u %#x", table, moduleRecord, count, flag);
}

NUVI_API void NuviOmSshSend(u32 session, u32 channel, const char *text, u32 length)
{
    Record("Send %u %u %u %.*s", session, channel, length, (int)length, text != NULL ? text : "");
}

NUVI_API u32 NuviOmSshRecv(void) { return 0; }
NUVI_API u32 NuviOmSshRecvPwd(void) { return 0; }

NUVI_API void NuviOmSshTracePrintf(const char *format, ...)
{
    char line[CALL_SIZE];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    Record("TracePrintf %s|%s", format, line);
}

/* ---- what the tests read ---- */

NUVI_API u32 TestSshCount(void)
{
    pthread_mutex_lock(&g_lock);
    u32 n = g_count;
    pthread_mutex_unlock(&g_lock);
    return n;
}

/* Copy of call i, "" past the last. */
NUVI_API void TestSshCall(u32 i, char *out, u32 size)
{
    pthread_mutex_lock(&g_lock);
    (void)snprintf(out, size, "%s", i < g_count ? g_calls[i] : "");
    pthread_mutex_unlock(&g_lock);
}

NUVI_API void TestSshReset(void)
{
    pthread_mutex_lock(&g_lock);
    g_count = 0;
    pthread_mutex_unlock(&g_lock);
}
