// SoftwareCommon: allocation, release and log callbacks of the codec libraries.
#include "software_common.h"

#include <cstdarg>
#include <cstdio>

#include "os_mem.h"
#include "sw_log.h"

namespace {

// Gives the codec libraries monitored memory and printf-style logging. The Fxn variants only adapt
// the signature: frees end in SoftwareFree and log lines in ForwardCodecLine either way, and the
// channel argument has no influence on the result.
const char kSwSource[] = "SoftwareCommon";

/* Level 0 to the log client as an error, 1..3 to the trace as 2..4. */
void ForwardCodecLine(const char *function, u32 level, const char *format, va_list args)
{
    char text[256];
    // Longer lines are cut to 255 characters plus the terminator; a negative result is a
    // formatting error and drops the line.
    if (std::vsnprintf(text, sizeof(text), format, args) < 0) {
        return;
    }
    if (level == 0) {
        SW_LOG(SW_LOG_ERROR, "SoftwareCodecLog %s", text);
    } else if (level <= 3) {
        SwTrace(level + 1, function, static_cast<u32>(__LINE__), "SoftwareCodecLog %s", text);
    }
}

}  // namespace

extern "C" {

void *SoftwareMalloc(i32 size)
{
    if (size < 1) {
        return nullptr;
    }
    void *block = OSMemTypeMallocMon(static_cast<u32>(size), 0, 0, static_cast<u32>(__LINE__), kSwSource);
    if (block == nullptr) {
        SW_LOG(SW_LOG_INFO, "SoftwareMalloc faild");
    }
    return block;
}

i32 SoftwareFree(void *address)
{
    if (address == nullptr) {
        return -1;
    }
    return OSMemTypeFreeMon(address, 0, 0, static_cast<u32>(__LINE__), kSwSource);
}

void *SoftwareCodecMalloc(u32, u32 size)
{
    // A larger size would turn negative in the cast to i32. Zero passes here and is refused by
    // SoftwareMalloc, so both ends of the range return null.
    if (size > 0x7FFFFFFFu) {
        return nullptr;
    }
    return SoftwareMalloc(static_cast<i32>(size));
}

// Freeing null counts as success here, while SoftwareFree itself answers -1 for it.
i32 SoftwareCodecFree(u32, void *address) { return address != nullptr ? SoftwareFree(address) : 0; }

void SoftwareCodecLog(u32, u32 level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ForwardCodecLine("SoftwareCodecLog", level, format, args);
    va_end(args);
}

void SoftwareH265CodecLog(u32, u32 level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ForwardCodecLine("SoftwareH265CodecLog", level, format, args);
    va_end(args);
}

}  // extern "C"

void SoftwareCodecFreeFxn(u32 channel, void *address) { (void)SoftwareCodecFree(channel, address); }

void SoftwareCodecLogFxn(u32, i32 level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // A negative level wraps to a large unsigned one, -1 to 4294967295, which is above 3, so
    // ForwardCodecLine writes nothing.
    ForwardCodecLine("SoftwareCodecLog", static_cast<u32>(level), format, args);
    va_end(args);
}

void SoftwareH265CodecLogFxn(u32, i32 level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ForwardCodecLine("SoftwareH265CodecLog", static_cast<u32>(level), format, args);
    va_end(args);
}
