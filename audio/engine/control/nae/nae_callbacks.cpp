/*
 * The stream data callbacks a host may register (the audio server registers
 * the read callback, through which its send stream tasks take every packet
 * at once), and the report to the diagnostics service, which this system
 * does not have. Any engine task calls the callbacks on its own thread.
 */
#include <atomic>

#include "aud_callback_slot.h"
#include "nae_internal.h"

namespace {

AudCallbackSlot<NAEStreamWriteFn> g_write;
AudCallbackSlot<NAEStreamReadFn> g_read;
// Whether g_write holds a callback: read by the capture task every frame.
std::atomic<u32> g_writeSet{0};
// Whether g_read holds a callback: read for every packet a send stream gets.
std::atomic<u32> g_readSet{0};
std::atomic<NAEStreamOpenHook> g_openHook{nullptr};

// The error codes of the master's error traces go to the diagnostics report.
i32 ReportErrorCode(u32 errCode)
{
    (void)errCode;
    return AudReportErrorToGavlet();
}
[[maybe_unused]] const bool g_errorReportSet = (AudmSetErrorReport(ReportErrorCode), true);

}  // namespace

extern "C" {

i32 NAESetStreamWriteCallback(NAEStreamWriteFn callback, void *context)
{
    g_write.Set(callback, context);
    g_writeSet.store(callback != nullptr ? 1u : 0u, std::memory_order_release);
    if (callback != nullptr) {
        NAECallStreamOpenHook();
    }
    NAE_LOG_INFO("Set StramWrite Callback");
    return 0;
}

NUVI_API i32 NAESetStreamReadCallback(NAEStreamReadFn callback, void *context)
{
    g_read.Set(callback, context);
    g_readSet.store(callback != nullptr ? 1u : 0u, std::memory_order_release);
    NAE_LOG_INFO("Set StramRead Callback");
    return 0;
}

void NAEOnStramWriteCallback(void)
{
    const auto [callback, context] = g_write.Get();
    if (callback != nullptr) {
        callback(context);
    }
}

i32 NAEOnStramReadCallback(u32 type, u32 streamIndex, const void *data, u32 length)
{
    const auto [callback, context] = g_read.Get();
    if (callback == nullptr) {
        return -1;
    }
    (void)callback(context, type, streamIndex, data, length);
    return 0;
}

u32 NAEStreamWriteCallbackSet(void)
{
    return g_writeSet.load(std::memory_order_acquire);
}

void NAESetStreamOpenHook(NAEStreamOpenHook hook)
{
    g_openHook.store(hook, std::memory_order_release);
}

void NAECallStreamOpenHook(void)
{
    const NAEStreamOpenHook hook = g_openHook.load(std::memory_order_acquire);
    if (hook != nullptr) {
        hook();
    }
}

u32 NAEStreamReadCallbackSet(void)
{
    return g_readSet.load(std::memory_order_acquire);
}

i32 AudReportErrorToGavlet(void)
{
    return -1;
}

}  // extern "C"
