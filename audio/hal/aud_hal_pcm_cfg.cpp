// The "config" element of the HAL files: one reader for the output and the
// input capability items, so both libraries take PCM parameters alike.
#include "aud_hal_pcm_cfg.h"

#include "aud_common.h"

namespace {

u32 IntAttr(const AudXmlNode *node, const char *name, i32 defaultValue)
{
    return (u32)AudioStrToInt(AudioGetNodeAttr(node, name), defaultValue);
}

}  // namespace

void AudHalReadPcmConfig(const AudXmlNode *node, AudPcmConfig *config)
{
    if (node == nullptr || config == nullptr) {
        return;
    }
    config->channels = IntAttr(node, "channels", 0);
    config->rate = IntAttr(node, "rate", 0);
    config->periodSize = IntAttr(node, "period_size", 0);
    config->periodCount = IntAttr(node, "period_count", 0);
    config->format = IntAttr(node, "format", -1);
    config->start = IntAttr(node, "start", 0);
    const char *stop = AudioGetNodeAttr(node, "stop");
    config->stop = stop != nullptr ? AudHexStrToInt32(stop) : AUD_PCM_CFG_STOP_NONE;
    config->silence = IntAttr(node, "silence", 0);
    config->silenceSize = IntAttr(node, "silence_size", 0);
    config->availMin = IntAttr(node, "avail_min", 0);
    config->mode = IntAttr(node, "mode", 0);
}
