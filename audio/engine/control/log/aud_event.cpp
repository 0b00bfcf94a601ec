/*
 * The engine's event slot: the callback the audio server registers with
 * NAESubscribe, through which every engine task raises its events on its
 * own thread.
 */
#include <mutex>

#include "aud_log.h"

namespace {

std::mutex g_eventLock;
NAEEventFn g_eventCallback = nullptr;  // guarded by g_eventLock
void *g_eventContext = nullptr;        // guarded by g_eventLock

}  // namespace

extern "C" {

i32 NAESubscribe(NAEEventFn callback, void *context)
{
    {
        std::lock_guard<std::mutex> hold(g_eventLock);
        g_eventCallback = callback;
        g_eventContext = context;
    }
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]NAESubscribe enter", __func__);
    return 0;
}

void NAEOnEvent(const NAEEvent *event)
{
    if (event == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]NAEOnEvent null event", __func__);
        return;
    }
    NAEEventFn callback;
    void *context;
    {
        std::lock_guard<std::mutex> hold(g_eventLock);
        callback = g_eventCallback;
        context = g_eventContext;
    }
    if (callback == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]NAEOnEvent callback is null, event type: %d",
                            __func__, static_cast<i32>(event->type));
        return;
    }
    callback(event, context);
}

}  // extern "C"
