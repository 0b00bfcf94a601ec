/*
 * Stand-in for the media-process server's logs until the server task's log
 * file lands: the stream layer's lines go to the log ids it is given, and
 * nowhere while they are 0.
 */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "media_process_log.h"
#include "om_log_client.h"

u16 g_mediaLogID;
u16 g_mediaStreamLogID;
u16 g_mediaCallBackLogID;

namespace {

void Write(u32 level, u16 logId, const char *sourceFile, u32 line, const char *format, va_list ap)
{
    if (logId == 0 || sourceFile == nullptr || format == nullptr) {
        return;
    }
    char text[MP_LOG_TEXT_SIZE];
    if (vsnprintf(text, sizeof(text), format, ap) < 0) {
        return;
    }
    NuviOmLogModuleLogRecord((u8)level, logId, sourceFile, (u8)strlen(sourceFile), line, "%s", text);
}

}  // namespace

void MediaProLog(u32 level, const char *, const char *sourceFile, u32 line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Write(level, g_mediaLogID, sourceFile, line, format, ap);
    va_end(ap);
}

void MediaProStreamLog(u32 level, const char *, const char *sourceFile, u32 line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Write(level, g_mediaStreamLogID, sourceFile, line, format, ap);
    va_end(ap);
}

void MediaProCallBackLog(u32 level, const char *, const char *sourceFile, u32 line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Write(level, g_mediaCallBackLogID, sourceFile, line, format, ap);
    va_end(ap);
}

void GetLocalString(char *buffer, u32 size)
{
    if (buffer != nullptr && size > 0) {
        buffer[0] = '\0';
    }
}
