/* Console print of the log server: "[om log server][file:line]text", filtered by the print level. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "log_server_internal.h"
#include "secbnd.h"

#define PLOG_PRINT_TEXT_SIZE 512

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
