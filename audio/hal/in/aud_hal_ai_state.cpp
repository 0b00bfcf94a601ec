// The input HAL's one state record.
#include "aud_hal_ai_state.h"

namespace {
AudHalAIInfo g_halAIInfo;
AudHalMicInfo g_halMicInfo;
}  // namespace

AudHalAIInfo *AudGetHalAIInfoPtr(void)
{
    return &g_halAIInfo;
}

AudHalMicInfo *AudGetHalMICInfoPtr(void)
{
    return &g_halMicInfo;
}

AudPcmDevInfo *AudGetInPcmDevInfoById(u32 pcmId)
{
    // The id is unsigned, so a caller's -1 arrives as 4294967295 and also yields null. Each caller
    // has to test the result, with or without the logging variant below.
    return pcmId < AUD_AI_PCM_NUM ? &g_halAIInfo.pcmDevs[pcmId] : nullptr;
}

AudPcmDevInfo *AudHalAiGetPcmDev(u32 pcmId)
{
    AudPcmDevInfo *dev = AudGetInPcmDevInfoById(pcmId);
    if (dev == nullptr) {
        AudHalAdaptLog(1, __FILE__, __LINE__, "AudInCap error device id: %d", (int)pcmId);
    }
    return dev;
}
