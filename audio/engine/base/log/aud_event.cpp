/*
 * The engine's event slot: the callback the audio server registers with
 * NAESubscribe, through which every engine task raises its events on its
 * own thread, and the master's notifications over it.
 */
#include "aud_callback_slot.h"
#include "aud_log.h"

namespace {

AudCallbackSlot<NAEEventFn> g_event;

}  // namespace

extern "C" {

i32 NAESubscribe(NAEEventFn callback, void *context)
{
    g_event.Set(callback, context);
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]NAESubscribe enter", __func__);
    return 0;
}

void NAEOnEvent(const NAEEvent *event)
{
    if (event == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]NAEOnEvent null event", __func__);
        return;
    }
    const auto [callback, context] = g_event.Get();
    if (callback == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]NAEOnEvent callback is null, event type: %d",
                            __func__, static_cast<i32>(event->type));
        return;
    }
    callback(event, context);
}

void AudmCtrlNotifyEvent(u32 kind, const void *data, i32 length)
{
    NAEEvent event = {AUDM_EVENT_TYPE_MASTER, kind, 0, const_cast<void *>(data), length};
    NAEOnEvent(&event);
}

void AudmCtrlNotifyNAEEvent(u32 type, const void *data, i32 length)
{
    NAEEvent event = {type, 0, 0, const_cast<void *>(data), length};
    NAEOnEvent(&event);
}

}  // extern "C"
