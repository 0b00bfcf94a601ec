/*
 * Stand-in for the USB HID link to the projection key until it is built:
 * it keeps the callbacks it is given and refuses every message, since there
 * is no link to carry it.
 */
#include "standin_stream_deps.h"

namespace {

StrmHidEventNotifyFn g_notify;
StrmHidSwitchStatusFn g_switchStatus;

}  // namespace

void HidSetNotifyCallback(StrmHidEventNotifyFn callback)
{
    g_notify = callback;
}

void SetHidSwitchStatusNotifyCallback(StrmHidSwitchStatusFn callback)
{
    g_switchStatus = callback;
}

u32 HidSetStreamTaskResult(void)
{
    return MP_RESULT_FAIL;
}

u32 HidDispatchMsg(const u8 *, u32)
{
    return MP_RESULT_FAIL;
}

u32 HidSwitchStatusMsg(const u8 *)
{
    return MP_RESULT_FAIL;
}

void HidStopHidStreamRecv(u32)
{
}
