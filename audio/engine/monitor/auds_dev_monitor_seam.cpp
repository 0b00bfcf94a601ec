/*
 * Weak forms of what the device-monitor task calls of parts built
 * elsewhere: the ultrasound task's find flags and the playback task's
 * device-event entry. The real parts replace them.
 */
#include "aud_log.h"
#include "auds_aitask.h"
#include "auds_dev_monitor_internal.h"
#include "auds_dev_monitor_task.h"

namespace {

// Until the ultrasound task keeps its own find state.
u8 g_restartPending;
i16 g_decodedOnce;

}  // namespace

extern "C" {

__attribute__((weak)) void AudsUltraFindRestart(void)
{
    __atomic_store_n(&g_restartPending, 1, __ATOMIC_RELEASE);
}

__attribute__((weak)) void AudsUltraFindSetActive(u8 on)
{
    __atomic_store_n(&g_decodedOnce, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&g_stAIProInfo.ultra.detectEnable, static_cast<u8>(on != 0 ? 1 : 0), __ATOMIC_RELEASE);
}

__attribute__((weak)) void AudsUltraFindSetHighFreqCheck(u8 on)
{
    __atomic_store_n(&g_stAIProInfo.ultra.highFreqCheck, static_cast<u8>(on != 0 ? 1 : 0), __ATOMIC_RELEASE);
}

__attribute__((weak)) u8 AudsUltraFindMicWanted(void)
{
    return __atomic_load_n(&g_stAIProInfo.ultra.detectEnable, __ATOMIC_ACQUIRE) != 0 ||
                   __atomic_load_n(&g_stAIProInfo.ultra.highFreqCheck, __ATOMIC_ACQUIRE) != 0
               ? 1
               : 0;
}

__attribute__((weak)) void AudsAoCmdMonitEvent(const void *info)
{
    if (info == nullptr) {
        MONIT_NULL_TRACE("AudsAoCmdMonitEvent", "devInfo");
        return;
    }
    MONIT_TRACE(AUD_TRACE_WARNING, "[%s]playback task not built: output device event dropped", "AudsAoCmdMonitEvent");
}

}  // extern "C"
