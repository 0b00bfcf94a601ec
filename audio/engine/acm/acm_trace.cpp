/*
 * The codec-manager modules' trace line (acm_trace.h).
 */
#include "acm_trace.h"

#include <stdio.h>
#include <string.h>

namespace {

const char *const kLevelName[ACM_TRACE_LEVELS] = {"ERR ", "WARN", "INFO"};

const char *BaseName(const char *file)
{
    const char *slash = strrchr(file, '/');
    return slash ? slash + 1 : file;
}

}  // namespace

void AcmTraceVEmit(AcmTraceFn trace, const u32 *switches, const char *tag, u32 level, const char *file, u32 line,
                   const char *format, va_list args)
{
    if (trace == nullptr || switches == nullptr || level >= ACM_TRACE_LEVELS || switches[level] == 0 ||
        format == nullptr) {
        return;
    }
    char text[ACM_TRACE_LINE_MAX + 1];
    int head = snprintf(text, sizeof(text), "[%s][%s:%u]<%s>", kLevelName[level],
                        file ? BaseName(file) : "", line, tag);
    if (head < 0) {
        return;
    }
    if (static_cast<size_t>(head) < sizeof(text)) {
        vsnprintf(text + head, sizeof(text) - static_cast<size_t>(head), format, args);
    }
    trace("%s", text);
}
