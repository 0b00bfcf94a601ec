/*
 * The stream data callbacks a host may register (the audio server of this
 * system registers neither), and the report to the diagnostics service,
 * which this system does not have. Any engine task calls the callbacks on
 * its own thread.
 */
#include <mutex>

#include "nae_internal.h"

namespace {

std::mutex g_streamLock;
NAEStreamWriteFn g_writeCallback = nullptr;  // guarded by g_streamLock
void *g_writeContext = nullptr;              // guarded by g_streamLock
NAEStreamReadFn g_readCallback = nullptr;    // guarded by g_streamLock
void *g_readContext = nullptr;               // guarded by g_streamLock

}  // namespace

extern "C" {

i32 NAESetStreamWriteCallback(NAEStreamWriteFn callback, void *context)
{
    {
        std::lock_guard<std::mutex> hold(g_streamLock);
        g_writeCallback = callback;
        g_writeContext = context;
    }
    NAE_LOG_INFO("Set StramWrite Callback");
    return 0;
}

i32 NAESetStreamReadCallback(NAEStreamReadFn callback, void *context)
{
    {
        std::lock_guard<std::mutex> hold(g_streamLock);
        g_readCallback = callback;
        g_readContext = context;
    }
    NAE_LOG_INFO("Set StramRead Callback");
    return 0;
}

void NAEOnStramWriteCallback(void)
{
    NAEStreamWriteFn callback;
    void *context;
    {
        std::lock_guard<std::mutex> hold(g_streamLock);
        callback = g_writeCallback;
        context = g_writeContext;
    }
    if (callback != nullptr) {
        callback(context);
    }
}

i32 NAEOnStramReadCallback(u32 type, u32 streamIndex, const void *data, u32 length)
{
    NAEStreamReadFn callback;
    void *context;
    {
        std::lock_guard<std::mutex> hold(g_streamLock);
        callback = g_readCallback;
        context = g_readContext;
    }
    if (callback == nullptr) {
        return -1;
    }
    (void)callback(context, type, streamIndex, data, length);
    return 0;
}

i32 AudReportErrorToGavlet(void)
{
    return -1;
}

}  // extern "C"
