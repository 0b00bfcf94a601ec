/*
 * The test's double of the playback task's device-event entry, which the
 * device-monitor task calls; this test links no playback task.
 */
#include "aud_log.h"
#include "auds_dev_monitor_task.h"

extern "C" {

void AudsAoCmdMonitEvent(const void *info)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]no playback task in this test: event %s",
                        "AudsAoCmdMonitEvent", info != nullptr ? "dropped" : "null");
}

}  // extern "C"
