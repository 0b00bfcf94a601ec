// The neighbours' words the adapter reads: the capture record's beam
// channels, the localisation configuration's MCSE microphones, the audio
// capability record's slots.
#include "aud_apa_chn_internal.h"
#include "aud_audio_cap.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_state.h"

namespace apa {

u32 AudApaMcseCap()
{
    return Load(AudAMGetAudioCap()->slot[AUD_CAP_MCSE]);
}

void AudApaReportFenceCap(u32 limit)
{
    AudAudioCap *cap = AudAMGetAudioCap();
    Store(cap->slot[AUD_CAP_FENCE], limit);
    (void)AudAudioCapReport(cap);
}

u32 AudApaBeamEnable(u32 g)
{
    const AudAIProInfo *ai = AudAIGetAIProInfoPtr();
    return ai != nullptr && g < AUD_AI_CHN_NUM ? Load(ai->inPort[g].bEnable) : 0;
}

i32 AudApaBeamGainQ13(u32 g)
{
    const AudAIProInfo *ai = AudAIGetAIProInfoPtr();
    return ai != nullptr && g < AUD_AI_CHN_NUM ? Load(ai->inPort[g].GainVal) : 8192;
}

u32 AudApaMcseMicNum()
{
    AudSdlocnCfg sd = {};
    if (AudmGetSdlocnCfg(&sd) != 0) {
        return 0;
    }
    u32 n = 0;
    for (u8 m : sd.mcsemic) {
        n += m != 0 ? 1 : 0;
    }
    return n;
}

}  // namespace apa
