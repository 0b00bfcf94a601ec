// The output HAL's one state record.
#include "aud_hal_ao_state.h"

namespace {
// Keeps the single state record as a static object, so the pointers handed out stay valid while
// the program runs and the lookups only have to check the device id.
AudHalAOInfo g_halAOInfo;

// Indexed by device id, with "Unknown" last; a new device needs its name before it.
const char *const kAoPcmNames[AUD_AO_PCM_NAME_ROWS] = {
    "I2S1", "I2S2", "HDMI1", "HDMI2", "HDMI3", "UAC", "UsbSpk",
    "SOFT", "UVAC", "OPS", "DOVI", "SOFT_SPK", "MAIN_FAKE", "Unknown",
};
}  // namespace

AudHalAOInfo *AudGetHalAOInfoPtr(void)
{
    return &g_halAOInfo;
}

const AudAoCallbackFuncs *AudAoCallback(void)
{
    return &g_halAOInfo.callback;
}

AudPcmDevInfo *AudGetOutPcmDevInfoById(u32 pcmId)
{
    return pcmId < AUD_AO_PCM_NUM ? &g_halAOInfo.pcmDevs[pcmId] : nullptr;
}

AudPcmDevInfo *AudHalAoGetPcmDev(u32 pcmId)
{
    AudPcmDevInfo *dev = AudGetOutPcmDevInfoById(pcmId);
    if (dev == nullptr) {
        AudHalAdaptLog(1, __FILE__, __LINE__, "error device id: %d", (int)pcmId);
    }
    return dev;
}

AudAoDevExtra *AudGetOutPcmDevExtraById(u32 pcmId)
{
    return pcmId < AUD_AO_PCM_NUM ? &g_halAOInfo.devExtra[pcmId] : nullptr;
}

const char *AudGetAoPcmName(u32 pcmId)
{
    // Id 2 gives "HDMI1"; an id past the last device takes the final row.
    return kAoPcmNames[pcmId < AUD_AO_PCM_NUM ? pcmId : AUD_AO_PCM_NUM];
}
