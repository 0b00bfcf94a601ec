// The PCM device layer and its backends, against a PulseAudio daemon of the
// test's own.
#include <gtest/gtest.h>

#include <cstring>

#include "aud_hal_pcm_internal.h"

namespace {

IAudioConfig StreamConfig(u32 direction, u32 rate, u32 channels, const char *name)
{
    IAudioConfig cfg;
    memset(&cfg, 0, sizeof(cfg));
    cfg.direction = direction;
    cfg.rate = rate;
    cfg.channels = channels;
    strncpy(cfg.name, name, sizeof(cfg.name) - 1);
    return cfg;
}

TEST(AudPcmPulseBufferAttr, FollowsDirectionAndMonitor)
{
    const u32 unset = 0xFFFFFFFFu;
    struct Case {
        u32 direction;
        u32 rate;
        u32 channels;
        const char *name;
        u32 maxlength, tlength, prebuf, minreq, fragsize;
    } cases[] = {
        {AUD_PCM_DIR_OUT, 48000, 2, "test_spk", 7680, 7680, 6144, 1536, 1536},
        {AUD_PCM_DIR_IN, 48000, 2, "test_spk.monitor", 15360, 15360, 15360, 7680, 3840},
        {AUD_PCM_DIR_OUT, 48000, 2, "test_spk.monitor", 15360, 15360, 15360, 7680, 3840},
        {AUD_PCM_DIR_IN, 48000, 2, "mic", 6144, unset, unset, unset, 6144},
        {AUD_PCM_DIR_IN, 16000, 1, "", 1024, unset, unset, unset, 1024},
        {AUD_PCM_DIR_STREAM_CAPTURE, 48000, 1, "x", 3840, 3840, 3072, 768, 768},
        {AUD_PCM_DIR_OUT, 44100, 2, "", 7040, 7040, 5632, 1408, 1408},
    };
    for (const Case &c : cases) {
        IAudioConfig cfg = StreamConfig(c.direction, c.rate, c.channels, c.name);
        pa_buffer_attr a = IAudioPulseBufferAttr(&cfg);
        SCOPED_TRACE(std::string(c.name) + " dir " + std::to_string(c.direction));
        EXPECT_EQ(a.maxlength, c.maxlength);
        EXPECT_EQ(a.tlength, c.tlength);
        EXPECT_EQ(a.prebuf, c.prebuf);
        EXPECT_EQ(a.minreq, c.minreq);
        EXPECT_EQ(a.fragsize, c.fragsize);
    }
}

}  // namespace
