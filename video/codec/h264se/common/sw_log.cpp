// Formats one line and hands it to the log client and the video trace.
#include "sw_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "jvqv_trace.h"
#include "om_log_client.h"

// Formats into a fixed stack buffer, then passes the finished text as the argument of "%s", so
// percent signs inside it are not expanded again. SwLog applies no level filter of its own;
// SwTrace does.
void SwLog(u32 level, const char *source, u32 line, const char *format, ...)
{
    char text[400];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    const size_t length = std::strlen(source);
    // The length travels in one byte, so a source name of 300 characters is announced as 255
    // instead of wrapping to 44.
    JVQV_SlotLogRecord(0, static_cast<u8>(level), source, static_cast<u8>(length > 255 ? 255 : length), line, "%s",
                       text);
}

void SwTrace(u32 level, const char *function, u32 line, const char *format, ...)
{
    const u32 current = JVQV_GetVideoTracLevel();
    // A dropped line costs no formatting. With a current level of 2, level 3 is dropped, but 5
    // passes at every setting.
    if (level > current && level != 5) {
        return;
    }
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    JVQV_Trace(current, level, "JVQV", function, line, "%s", text);
}
