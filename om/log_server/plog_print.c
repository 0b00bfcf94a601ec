/* Console print of the log server ("[om log server][file:line]text", filtered by
   the print level), its output sinks and its monitored allocation. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "log_server_internal.h"
#include "os_mem.h"
#include "secbnd.h"

#define PLOG_PRINT_TEXT_SIZE 512
#define PLOG_PRINT_LEVEL_MAX 5u

static volatile u32 g_printLevel = 1;

void PlogPrintf(u32 level, const char *file, u32 line, const char *format, ...)
{
    char text[PLOG_PRINT_TEXT_SIZE];
    const char *base;
    va_list args;

    if (level > g_printLevel || format == NULL) {
        return;
    }
    va_start(args, format);
    int n = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, args);
    va_end(args);
    if (n < 0) {
        printf("PlogPrintf vsprintf_s func return fail!\n");
        return;
    }
    base = (file != NULL) ? strrchr(file, '/') : NULL;
    base = (base != NULL) ? base + 1 : (file != NULL ? file : "");
    printf("[om log server][%s:%u]%s\n", base, line, text);
}

u32 SetServerTestLogOutput(u32 level)
{
    g_printLevel = level > PLOG_PRINT_LEVEL_MAX ? PLOG_PRINT_LEVEL_MAX : level;
    return g_printLevel;
}

void PlogTestMsgLogPrintf(u32 level, const char *text)
{
    (void)level;
    if (text != NULL) {
        printf("%s\n", text);
    }
}

void PlogRegDebugPrintf(u32 level, const char *text)
{
    PlogTestMsgLogPrintf(level, text);
}

/* ---- allocation ---- */

void *PlogMallocAt(u32 size, const char *file, u32 line)
{
    return OSMemTypeMallocMon(size, 0, 0, line, file);
}

void PlogFreeAt(void *ptr, const char *file, u32 line)
{
    if (ptr != NULL) {
        (void)OSMemTypeFreeMon(ptr, 0, 0, line, file);
    }
}

void *PlogMalloc(u32 size)
{
    return PlogMallocAt(size, __FILE__, __LINE__);
}

void PlogFree(void *ptr)
{
    PlogFreeAt(ptr, __FILE__, __LINE__);
}
