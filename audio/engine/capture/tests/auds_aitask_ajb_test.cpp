// The capture task's jitter buffer with the real adaptive jitter buffer
// behind it: with the buffer's play-out asked to compress on every tick,
// every tick still hands out a frame and no check fails. (Fed one block a
// tick, the buffer hands each packet out at once, so its time-scale step
// moves whole queues and WSOLA is seldom reached here; the buffer's own
// tests drive the compression.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "acm_ajb.h"
#include "acm_resample.h"
#include "aud_msg_test_support.h"
#include "auds_aitask_info.h"
#include "auds_aitask_internal.h"
#include "auds_queue.h"
#include "capture_fixture.h"
#include "auds_sd_locn_data.h"
#include "jb_internal.h"


namespace {

using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

constexpr u32 kWork = AUD_AI_WORK_SAMPLES;

// A 10-ms stereo block of a 500-Hz tone (plane 1 inverted), from sample start.
std::vector<u8> ToneBlock(u32 start)
{
    std::vector<u8> block(2 * kWork * sizeof(i16));
    for (u32 i = 0; i < kWork; i++) {
        const i16 v = static_cast<i16>(8000.0 * std::sin(2.0 * M_PI * 500.0 * (start + i) / 48000.0));
        const i16 w = static_cast<i16>(-v);
        memcpy(block.data() + 2 * i, &v, 2);
        memcpy(block.data() + 2 * (kWork + i), &w, 2);
    }
    return block;
}

TEST(AudAiAjbRealTest, CompressRequestsSkipNoTick)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        AudAiAjbInfo ajb = {};
        u32 sample = 0;
        // 400 ms first, then one block a tick, each tick asked to compress.
        for (int b = 0; b < 40; b++, sample += kWork) {
            const std::vector<u8> block = ToneBlock(sample);
            AudAiAjbProDataIn(&ajb, block.data(), static_cast<u32>(block.size()));
        }
        ASSERT_NE(nullptr, ajb.handle);
        u32 skipped = 0;
        for (int tick = 0; tick < 1500; tick++, sample += kWork) {
            const std::vector<u8> block = ToneBlock(sample);
            AudAiAjbProDataIn(&ajb, block.data(), static_cast<u32>(block.size()));
            static_cast<JbInstance *>(static_cast<AcmAjbObj *>(ajb.handle)->pstAjbHandle)->usAJBMode =
                JB_AJB_MODE_COMPRESS;
            std::vector<i16> frame(AUD_AI_WORK_BUF_SAMPLES, 0x5555);
            AudAiAjbProDataOut(&ajb, frame.data(), static_cast<u32>(frame.size() * sizeof(i16)));
            skipped += frame[0] == 0x5555 && frame[1] == 0x5555 ? 1 : 0;
        }
        EXPECT_EQ(0u, skipped);
        EXPECT_TRUE(fixture.Log().Matching("JB Check Buf Status Failed").empty());
        EXPECT_TRUE(fixture.Log().Matching("Ajb get data failed").empty());
        AudAiDelAjb(&ajb);
    });
}

// Blocks of a tone fed one a tick come out as the tone: after the silent
// start-up blocks and the buffer's own depth, every frame of the last
// second carries both planes at the tone's level (the packets the capture
// task wraps must read in order to the buffer, or it conceals them all).
TEST(AudAiAjbRealTest, AToneFedATickComesOutAtItsLevel)
{
    InEngineProcess([] {
        CaptureFixture fixture;
        AudAiAjbInfo ajb = {};
        u32 sample = 0;
        u32 quiet = 0;
        for (int tick = 0; tick < 250; tick++, sample += kWork) {
            const std::vector<u8> block = ToneBlock(sample);
            AudAiAjbProDataIn(&ajb, block.data(), static_cast<u32>(block.size()));
            std::vector<i16> frame(AUD_AI_WORK_BUF_SAMPLES, 0);
            AudAiAjbProDataOut(&ajb, frame.data(), static_cast<u32>(frame.size() * sizeof(i16)));
            if (tick < 125) {
                continue;
            }
            i32 peak[2] = {0, 0};
            for (u32 c = 0; c < 2; c++) {
                for (u32 i = 0; i < kWork; i++) {
                    peak[c] = std::max(peak[c], std::abs(static_cast<i32>(frame[c * kWork + i])));
                }
            }
            quiet += peak[0] < 7000 || peak[1] < 7000 ? 1 : 0;
        }
        EXPECT_EQ(0u, quiet) << "frames of the last second below the tone's level";
        AudAiDelAjb(&ajb);
    });
}

}  // namespace
