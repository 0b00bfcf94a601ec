/*
 * The AI concealment binding is not built yet. Until it is, this file
 * stands for its wrappers: they answer as without the library (-1), so
 * the jitter buffer conceals with the decoder. Each call traces that
 * once. This file goes when the binding lands.
 */
#include <atomic>

#include "aiplc_binding.h"
#include "aud_log.h"

namespace {

constexpr i32 kNotBuilt = -1;

enum SeamCall { kAiCreate, kAiInit, kAiApply, kAiDestroy, kAiLog, kCalls };
std::atomic<bool> g_traced[kCalls];

i32 NotBuilt(SeamCall call, const char *func)
{
    if (!g_traced[call].exchange(true)) {
        AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]AI concealment binding not built", func);
    }
    return kNotBuilt;
}

}  // namespace

i32 AudioAiPlcCreate(void **handle, void *)
{
    if (handle != nullptr) {
        *handle = nullptr;
    }
    return NotBuilt(kAiCreate, __func__);
}

i32 AudioAiPlcAsyncInit(void *, u16)
{
    return NotBuilt(kAiInit, __func__);
}

i32 AudioAiPlcApply(void *, void *, u16)
{
    return NotBuilt(kAiApply, __func__);
}

i32 AudioAiPlcAsyncDestroy(void *)
{
    return NotBuilt(kAiDestroy, __func__);
}

i32 AudioAiplcRegLog(AiPlcLogFn)
{
    return NotBuilt(kAiLog, __func__);
}
