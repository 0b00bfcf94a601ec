/*
 * Stand-in for the USB HID link to the projection key until it is built:
 * it keeps the callbacks it is given and refuses every message, since there
 * is no link to carry it.
 */
#include "standin_stream_deps.h"

/* Weak, so the real definition wins once its source is in the library. */
#define NUVI_WEAK __attribute__((weak))

namespace {

StrmHidEventNotifyFn g_notify;
StrmHidSwitchStatusFn g_switchStatus;

}  // namespace

NUVI_WEAK void HidSetNotifyCallback(StrmHidEventNotifyFn callback)
{
    g_notify = callback;
}

NUVI_WEAK void SetHidSwitchStatusNotifyCallback(StrmHidSwitchStatusFn callback)
{
    g_switchStatus = callback;
}

NUVI_WEAK u32 HidSetStreamTaskResult(void)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 HidDispatchMsg(const u8 *, u32)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK u32 HidSwitchStatusMsg(const u8 *)
{
    return MP_RESULT_FAIL;
}

NUVI_WEAK void HidStopHidStreamRecv(u32)
{
}
