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

u32 APLC_GetWorkingMemSize(u32 type, u32 frameLength, u32 subFrames, u32 rateHz, u16 *baseSizeOut,
                           u32 *imdctSizeOut)
{
    (void)type;
    (void)subFrames;
    (void)rateHz;
    if (baseSizeOut == nullptr || imdctSizeOut == nullptr || frameLength == 0 || frameLength > 0xFFFFu) {
        return APLC_ERR_PARAM;
    }
    *baseSizeOut = static_cast<u16>(sizeof(u32));
    *imdctSizeOut = 0;
    return 0;
}

// The instance is the frame length, kept in the caller's base memory.
void *APLC_Create(const APLC_PARAMS *params, u32 *errOut)
{
    if (params == nullptr || params->baseMem == nullptr || params->baseMemSize < sizeof(u32) ||
        params->frameLength == 0) {
        if (errOut != nullptr) {
            *errOut = APLC_ERR_PARAM;
        }
        return nullptr;
    }
    const u32 frame = params->frameLength;
    memcpy(params->baseMem, &frame, sizeof(frame));
    if (errOut != nullptr) {
        *errOut = 0;
    }
    return params->baseMem;
}

u32 APLC_Delete(void *instance)
{
    return instance == nullptr ? APLC_ERR_PARAM : 0;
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
