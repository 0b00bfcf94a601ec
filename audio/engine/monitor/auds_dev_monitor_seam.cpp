/*
 * Weak form of what the device-monitor task calls of a part built
 * elsewhere: the playback task's device-event entry. The real part
 * replaces it.
 */
#include "aud_log.h"
#include "auds_aitask.h"
#include "auds_dev_monitor_internal.h"
#include "auds_dev_monitor_task.h"

extern "C" {

__attribute__((weak)) void AudsAoCmdMonitEvent(const void *info)
{
    if (info == nullptr) {
        MONIT_NULL_TRACE("AudsAoCmdMonitEvent", "devInfo");
        return;
    }
    MONIT_TRACE(AUD_TRACE_WARNING, "[%s]playback task not built: output device event dropped", "AudsAoCmdMonitEvent");
}

}  // extern "C"
