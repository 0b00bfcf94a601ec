/*
 * The codec-manager modules' trace line (acm_trace.h).
 */
#include "acm_trace.h"

#include <stdio.h>

#include "aud_common.h"

namespace {
// Builds a trace line in a stack buffer, prefix first and message after it, and passes it to the
// caller's output; this table is indexed by level, so its order must follow the level numbers.
const char *const kLevelNames[ACM_TRACE_LEVELS] = {"ERR ", "WARN", "INFO"};
}

void AcmTraceLine(AcmTraceFn trace, u32 level, const char *tag, const char *file, u32 line, const char *format,
                  va_list args)
{
    if (trace == nullptr || level >= ACM_TRACE_LEVELS || format == nullptr) {
        return;
    }
    char text[ACM_TRACE_LINE_MAX + 1];
    const char *base = file != nullptr ? AudioGetFileName(file) : nullptr;
    const int head = snprintf(text, sizeof(text), "[%s][%s:%d]<%s>", kLevelNames[level], base != nullptr ? base : "",
                              static_cast<int>(line), tag);
    if (head < 0) {
        return;
    }
    // snprintf returns the length it wanted, so a cut prefix is clamped to leave room for the
    // terminator.
    const size_t used = static_cast<size_t>(head) < sizeof(text) ? static_cast<size_t>(head) : sizeof(text) - 1;
    if (vsnprintf(text + used, sizeof(text) - used, format, args) < 0) {
        return;
    }
    trace("%s", text);
}
