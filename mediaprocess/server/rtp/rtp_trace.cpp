/*
 * The RTP stack's trace switches and output: four modules, four levels, a
 * replaceable output function. The prints of its instances are in
 * rtp_print.cpp.
 */
#include "rtp_trace.h"

#include <stdarg.h>
#include <stdio.h>

#include "rtp_instance.h"

namespace {

// Filters trace messages by module and level and hands those switched on to a replaceable output
// function. RtpSetDbgLevel and RtpSetDbgTrace change the switches and the output while other
// threads may be tracing, so both are accessed with atomic operations instead of a lock.
u8 g_switch[RTP_DBG_MODULE_NUM][RTP_DBG_LEVEL_NUM]; /* read without a lock: on/off flags */
void StdoutTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void StdoutTrace(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    (void)vprintf(format, ap);
    va_end(ap);
}

RtpDbgTraceFn g_trace = StdoutTrace;

u8 SwitchOf(u32 module, u32 level)
{
    return __atomic_load_n(&g_switch[module][level], __ATOMIC_RELAXED);
}

void SetSwitch(u32 module, u32 level, u8 on)
{
    __atomic_store_n(&g_switch[module][level], on, __ATOMIC_RELAXED);
}

RtpDbgTraceFn TraceOut()
{
    // Pairs with the release store in RtpSetDbgTrace, so what the setting thread wrote before it
    // is visible here.
    return __atomic_load_n(&g_trace, __ATOMIC_ACQUIRE);
}

}  // namespace

void RtpDbgTrace(u32 module, u32 level, const char *format, ...)
{
    if (module >= RTP_DBG_MODULE_NUM || level >= RTP_DBG_LEVEL_NUM || format == nullptr ||
        SwitchOf(module, level) == 0) {
        return;
    }
    // Longer messages are cut at RTP_DBG_TEXT_MAX characters; the stack buffer avoids allocating
    // and lets threads trace side by side.
    char text[RTP_DBG_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    RtpDbgTraceFn out = TraceOut();
    if (n <= 0 || text[0] == '\0' || out == nullptr) {
        return;
    }
    out("[%s][%s]%s\r\n", RtpKindName(module), RtpLevelName(level), text);
}

void RtpSetDbgLevel(u32 module, u32 level, u8 on)
{
    if (module >= RTP_DBG_MODULE_NUM || level > RTP_DBG_LEVEL_ALL) {
        return;
    }
    if (level == RTP_DBG_LEVEL_ALL) {
        for (u32 l = 0; l < RTP_DBG_LEVEL_NUM; l++) {
            SetSwitch(module, l, on);
        }
        return;
    }
    SetSwitch(module, level, on);
}

void RtpSetDbgTrace(RtpDbgTraceFn trace)
{
    // Null is ignored and keeps the current output.
    if (trace != nullptr) {
        __atomic_store_n(&g_trace, trace, __ATOMIC_RELEASE);
    }
}
