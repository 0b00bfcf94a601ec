/*
 * Log lines of the socket layer: "[tid][file:line]message", handed to the
 * output function that the user registered; without one nothing is written.
 */
#define _GNU_SOURCE

#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include "secbnd.h"
#include "tsocket_internal.h"

/* Filters, formats and delivers the lines that TSOCKET_LOG produces. A line first passes the level
   check, then its file name and message are formatted in buffers on the stack, and the result goes
   to the function held in s_output. The level and both function pointers are shared between
   threads through atomic loads and stores, so no lock is needed. The tsocket_set, get and register
   variants only forward to the functions above them. */
#define FILELINE_SIZE 56
#define MESSAGE_SIZE 1024
#define LINE_SIZE 1056

const char *const tsocket_log_level[6] = { "T", "D", "I", "W", "E", "P" };

/* Starts at 0; levels are unsigned, so none lies below the threshold until one is set. */
static u32 s_level;
static tsocket_log_func s_output;
static tsocket_log_func s_caasOutput;

void tsocket_log_set_level(u32 level)
{
    __atomic_store_n(&s_level, level > TSOCKET_LOG_OFF ? TSOCKET_LOG_OFF : level, __ATOMIC_RELAXED);
}

u32 tsocket_log_get_level(void)
{
    return __atomic_load_n(&s_level, __ATOMIC_RELAXED);
}

void tsocket_log_register_func(tsocket_log_func fn)
{
    /* NULL is ignored, so a registered function can be replaced but not removed. */
    if (fn != NULL) {
        /* The release store pairs with the acquire load in the getter: a thread that sees fn also
           sees what was written before it was registered. */
        __atomic_store_n(&s_output, fn, __ATOMIC_RELEASE);
    }
}

tsocket_log_func tsocket_get_log_register_func(void)
{
    return __atomic_load_n(&s_output, __ATOMIC_ACQUIRE);
}

void tsocket_caas_log_register_func(tsocket_log_func fn)
{
    if (fn != NULL) {
        __atomic_store_n(&s_caasOutput, fn, __ATOMIC_RELEASE);
    }
}

tsocket_log_func tsocket_get_caas_log_register_func(void)
{
    return __atomic_load_n(&s_caasOutput, __ATOMIC_ACQUIRE);
}

void tsocket_set_log_level(u32 level)
{
    tsocket_log_set_level(level);
}

u32 tsocket_get_log_level(void)
{
    return tsocket_log_get_level();
}

void tsocket_register_log_output(tsocket_log_func fn)
{
    tsocket_log_register_func(fn);
}

tsocket_log_func tsocket_get_register_log_output(void)
{
    return tsocket_get_log_register_func();
}

void tsocket_register_caas_log_output(tsocket_log_func fn)
{
    tsocket_caas_log_register_func(fn);
}

tsocket_log_func tsocket_get_register_caas_log_output(void)
{
    return tsocket_get_caas_log_register_func();
}

void tsocket_log_output(u32 level, int line, const char *file, const char *fmt, ...)
{
    u32 threshold = tsocket_log_get_level();
    if (file == NULL || fmt == NULL || level < threshold || threshold >= TSOCKET_LOG_OFF) {
        return;
    }
    const char *base = strrchr(file, '/');
    base = base != NULL ? base + 1 : file;

    char fileLine[FILELINE_SIZE];
    if (snprintf_s(fileLine, sizeof(fileLine), sizeof(fileLine) - 1, "%s:%d", base, line) < 0) {
        (void)strcpy_s(fileLine, sizeof(fileLine), "ERR_FILELINE");
    }
    char message[MESSAGE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(message, sizeof(message), sizeof(message) - 1, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    char text[LINE_SIZE];
    if (snprintf_s(text, sizeof(text), sizeof(text) - 1, "[%d][%s]%s", (int)gettid(), fileLine, message) < 0) {
        return;
    }
    tsocket_log_func out = tsocket_get_log_register_func();
    if (out != NULL) {
        /* text lives in this stack frame, so an output function that wants to keep it has to copy
           it. */
        out(level, text);
    }
}
