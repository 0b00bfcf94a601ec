/*
 * Defaults of the calls of aud_standin.h for unit tests that link a task
 * without the auto-mixer, the APA adapter or the device monitor library.
 * The engine library links the real parts and not this file.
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
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]no echo canceller in this program", __func__);
}

u32 AudioBspCheckSideTypecSupport(void)
{
    return 0;
}

}  // extern "C"
