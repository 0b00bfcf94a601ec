/*
 * Stand-in calls of the parts not built yet (aud_standin.h).
 */
#include <string.h>

#include "aud_log.h"
#include "aud_standin.h"

extern "C" {

__attribute__((weak)) u32 AudGetMicSwitchOutVol(void)
{
    return 0;
}

__attribute__((weak)) i32 AudGetMicSwitchOutdbuVol(void)
{
    return -61;
}

__attribute__((weak)) u32 AudsGetApaWorkStatus(void)
{
    return 0;
}

__attribute__((weak)) void AudSaveFirParams(void)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]echo canceller not built", __func__);
}

u32 AudioBspCheckSideTypecSupport(void)
{
    return 0;
}

}  // extern "C"
