/*
 * The facade's dispatch tables: notify id to dispatch function, error code
 * to failure function. Both are constant, built when the library loads, and
 * read by ShareServiceController::NotifyCallback on the notify thread.
 */
#ifndef SHARE_EVENT_DISPATCH_H
#define SHARE_EVENT_DISPATCH_H

#include <cstddef>
#include <cstdint>

#include "ishare_event_handler.h"
#include "nuvi_base.h"
#include "share_app_types.h"

namespace CallBackNamespace {

using DispatchFunction = void (*)(unsigned msgid, unsigned param1, unsigned param2, const void *data,
                                  device::nuvi::IShareEventHandler &handler);
using FailureFunction = void (*)(device::nuvi::ShareAppErr code, const void *data,
                                 device::nuvi::IShareEventHandler &handler);

struct CallBackEventEntry {
    uint32_t msgid;
    DispatchFunction dispatch;
};

struct OnErrorEventEntry {
    device::nuvi::ShareAppErr code;
    FailureFunction failure;
};

constexpr size_t kCallBackEventRows = 40;
constexpr size_t kOnErrorEventRows = 73;

NUVI_API extern const CallBackEventEntry g_CallBackEvent[kCallBackEventRows];
NUVI_API extern const OnErrorEventEntry g_OnErrorEventHandle[kOnErrorEventRows];

/* Dispatch functions no table row uses. */
NUVI_API void OnSetTLSFailed(unsigned msgid, unsigned param1, unsigned param2, const void *data,
                             device::nuvi::IShareEventHandler &handler);
NUVI_API void OnSetMouseShapeResult(unsigned msgid, unsigned param1, unsigned param2, const void *data,
                                    device::nuvi::IShareEventHandler &handler);
NUVI_API void OnSetNetWorkModeResult(unsigned msgid, unsigned param1, unsigned param2, const void *data,
                                     device::nuvi::IShareEventHandler &handler);
NUVI_API void OnEnableServicesResult(unsigned msgid, unsigned param1, unsigned param2, const void *data,
                                     device::nuvi::IShareEventHandler &handler);

}  // namespace CallBackNamespace

#endif /* SHARE_EVENT_DISPATCH_H */
