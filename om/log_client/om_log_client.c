/*
 * Interface layer of the log client. Records go to the registered log
 * backends; the backend registry and the built-in backend to the log server
 * are not part of this library yet, so every record is dropped with the
 * console line of a client that has no backend table.
 */
#include "om_log_client.h"

#include <stdio.h>

static void Drop(const char *format)
{
    if (format == NULL) {
        printf("input format null !!!\n");
        return;
    }
    printf("Log Factory is null !!!\n");
}

void NuviOmLogGeneralLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    (void)level, (void)type, (void)file, (void)fileLength, (void)line;
    Drop(format);
}

void NuviOmLogStormLogRecord(u8 level, u16 type, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    (void)level, (void)type, (void)file, (void)fileLength, (void)line;
    Drop(format);
}

void NuviOmLogModuleLogRecord(u8 level, u16 logId, const char *file, u8 fileLength, u32 line, const char *format, ...)
{
    (void)level, (void)logId, (void)file, (void)fileLength, (void)line;
    Drop(format);
}
