// Local voice detection in a forked "AUDIO_MAIN" with a recording AUDMCTRL:
// the decision window's counting rules on rated blocks, and frames through
// the real resampler and the real neural VAD (its shipped weights).
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "acm_resample.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "auds_ctrl.h"
#include "auds_local_vad.h"
#include "auds_queue.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

struct Notices {
    u32 voice = 0;
    u32 noVoice = 0;
};

// Takes what the recording AUDMCTRL has received and sorts the voice reports by sdwParam1: 1
// counts as voice, other values as no voice. Messages with another id are passed over, so
// unrelated traffic does not disturb the counts.
Notices Count(EngineTask &mctrl)
{
    Notices n;
    for (const audmsgtest::Got &g : mctrl.Drain()) {
        if (g.msg.msgId == AUDM_E_MSG_LOCAL_VAD) {
            EXPECT_EQ(0u, g.msg.sdwParam2);
            (g.msg.sdwParam1 == 1 ? n.voice : n.noVoice)++;
        }
    }
    return n;
}

// A run of decisions: count blocks of probability p; reset clears the window
// first (the switch turned off and on).
struct Decisions {
    u32 count;
    float p;
    bool reset;
};

struct WindowCase {
    const char *what;
    std::vector<Decisions> runs;
    u32 voice;
    u32 noVoice;
};

// Each voiced block is followed by gap unvoiced ones. Spread(50, 3) makes 200 decisions: the 50th
// voiced block is decision 197, so all 50 are still inside the window, and the 150 unvoiced blocks
// give three reports of their own.
std::vector<Decisions> Spread(u32 voiced, u32 gap)
{
    std::vector<Decisions> runs;
    for (u32 k = 0; k < voiced; k++) {
        runs.push_back({1, 0.9f, false});
        runs.push_back({gap, 0.1f, false});
    }
    return runs;
}

TEST(AudLocalVadTest, DecisionWindow)
{
    // A run of 100 voiced blocks reports at 50 and at 100, so after a report the next one needs 50
    // more. Unvoiced blocks report once per 50 and need not be adjacent: 25, then 10 voiced, then
    // 25 more give one report.
    const WindowCase cases[] = {
        {"49 voiced blocks", {{49, 0.9f, false}}, 0, 0},
        {"50 voiced blocks", {{50, 0.9f, false}}, 1, 0},
        {"the 51st does not report again", {{51, 0.9f, false}}, 1, 0},
        {"100 voiced blocks report twice", {{100, 0.9f, false}}, 2, 0},
        {"50 voiced within 200 decisions", Spread(50, 3), 1, 3},
        {"49 voiced, then they leave the ring", {{49, 0.9f, false}, {250, 0.1f, false}, {1, 0.9f, false}}, 0, 5},
        {"0.7 is not voice", {{50, 0.7f, false}}, 0, 1},
        {"50 unvoiced blocks", {{50, 0.1f, false}}, 0, 1},
        {"voiced blocks do not restart the unvoiced count",
         {{25, 0.1f, false}, {10, 0.9f, false}, {25, 0.1f, false}},
         0,
         1},
        {"the switch empties the window", {{30, 0.9f, false}, {30, 0.9f, true}}, 0, 0},
        {"... and counts again after", {{30, 0.9f, false}, {30, 0.9f, true}, {20, 0.9f, false}}, 1, 0},
        // Entries counted before a report leave the ring later; the count
        // stays a true count, so unvoiced blocks never report voice.
        {"entries of a report leave the ring", {{50, 0.9f, false}, {250, 0.5f, false}}, 1, 5},
        {"and 49 fresh ones do not report", {{50, 0.9f, false}, {200, 0.5f, false}, {49, 0.9f, false}}, 1, 4},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A process per case: the window and the report counters are module state, and a case must
        // not start with the blocks of the one before.
        InEngineProcess([&] {
            ASSERT_EQ(0u, AudsInitSysQue());
            EngineTask mctrl("AUDMCTRL");
            AudVadInit();
            for (const Decisions &r : c.runs) {
                if (r.reset) {
                    // The reset comes before the run's own blocks. 30 voiced, reset, 30 voiced
                    // leaves 30 in the window and no report; without the reset the count would
                    // reach 50 at the 20th block of the second run.
                    AudResetVadStatus();
                }
                for (u32 k = 0; k < r.count; k++) {
                    AudVadVoiceResultPro(r.p);
                }
            }
            const Notices n = Count(mctrl);
            EXPECT_EQ(c.voice, n.voice);
            EXPECT_EQ(c.noVoice, n.noVoice);
            EXPECT_EQ(c.voice, AudAMGetVadStatusInfo()->vadReportCount);
            EXPECT_EQ(c.noVoice, AudAMGetVadStatusInfo()->vadReportNoiceCount);
            AudVadDel();
            EXPECT_EQ(0u, AudsUnInitSysQue());
        });
    }
}

// A configuration root with the shipped weight file, or without one.
class VadRoot {
public:
    // The directory must exist before the weights are written into it. The path is set in both
    // variants, so without the model the load looks into a real but empty folder. The object has
    // to outlive the detector's first frames, because the load is tried from the detect call and
    // not from AudVadInit.
    explicit VadRoot(bool withModel)
    {
        EXPECT_EQ(0, mkdir(root_.file("audio").c_str(), 0755));
        if (withModel) {
            nuvi::testing::WriteFile(root_.file("audio/nuvi_vad_model.bin"),
                                     nuvi::testing::ReadFile(std::string(NUVI_VAD_DIR) + "/nuvi_vad_model.bin"));
        }
        EXPECT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(root_.path().c_str(), root_.path().size()));
    }

private:
    nuvi::testing::TempDir root_;
};

// 8 ms frames of a vowel-like signal: a 160 Hz pulse train through two
// formant resonators, gated on and off.
std::vector<i16> Frame(u32 index)
{
    std::vector<i16> f(AUD_VAD_FRAME_SAMPLES);
    for (u32 n = 0; n < f.size(); n++) {
        // Time runs on from frame to frame, so the sines do not jump at a frame border: frame 1
        // starts at 384 / 48000 = 8 ms. The gate is full for the first 0.6 s of each second and
        // 0.02 for the rest.
        const double t = (index * AUD_VAD_FRAME_SAMPLES + n) / 48000.0;
        const double gate = fmod(t, 1.0) < 0.6 ? 1.0 : 0.02;
        const double v = sin(2 * M_PI * 160 * t) + 0.6 * sin(2 * M_PI * 700 * t) + 0.3 * sin(2 * M_PI * 1200 * t);
        // The sines add up to at most 1.9, so the peak stays within 8000 * 1.9 = 15200 and fits an
        // i16 without clipping.
        f[n] = static_cast<i16>(8000.0 * gate * v);
    }
    return f;
}

// The probabilities of each decision over frames.
std::vector<float> Rate(u32 frames)
{
    // A new resampler for each run, so no samples of an earlier run are left in its state and two
    // runs can be compared exactly.
    void *src = AcmSrc_Create(1, 5, 1, 8, sizeof(i16));
    EXPECT_NE(nullptr, src);
    AudVadInit();
    std::vector<float> out;
    u32 decisions = 0;
    for (u32 k = 0; k < frames; k++) {
        const std::vector<i16> f = Frame(k);
        AudVadVoiceDetect(f.data(), src);
        const AudVadStatusInfo *v = AudAMGetVadStatusInfo();
        // ringPos moves when a block is decided, which tells a new probability from the last one
        // still standing in vadResults. Here that is at every second frame.
        if (v->ringPos != decisions) {
            decisions = v->ringPos;
            out.push_back(v->vadResults);
        }
    }
    AudVadDel();
    AcmSrc_Del(src);
    return out;
}

TEST(AudLocalVadTest, FramesThroughTheDetector)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
        VadRoot root(true);
        EngineTask mctrl("AUDMCTRL");
        void *src = AcmSrc_Create(1, 5, 1, 8, sizeof(i16));
        ASSERT_NE(nullptr, src);
        AudVadInit();
        const AudVadStatusInfo *v = AudAMGetVadStatusInfo();
        // The first frame only fills half a block; the second decides.
        std::vector<i16> f = Frame(0);
        AudVadVoiceDetect(f.data(), src);
        EXPECT_EQ(1u, v->inited);
        EXPECT_EQ(AUD_VAD_HALF_SAMPLES, v->waitSamples);
        EXPECT_EQ(0u, v->ringPos);
        f = Frame(1);
        AudVadVoiceDetect(f.data(), src);
        EXPECT_EQ(0u, v->waitSamples);
        EXPECT_EQ(1u, v->ringPos);
        EXPECT_GE(v->vadResults, 0.0f);
        EXPECT_LE(v->vadResults, 1.0f);
        AudVadDel();
        AcmSrc_Del(src);

        // The same frames rate the same, decision by decision.
        const std::vector<float> a = Rate(250);
        const std::vector<float> b = Rate(250);
        // 250 frames make 125 decisions, two frames each. The size is asserted first because two
        // empty results would compare equal.
        ASSERT_EQ(125u, a.size());
        EXPECT_EQ(a, b);
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

TEST(AudLocalVadTest, MissingPartsAndAFailingInit)
{
    InEngineProcess([] {
        ASSERT_EQ(0u, AudsInitSysQue());
        (void)AcmSrc_RegMemFunc(AudMallocEx, AudFreeEx, AudsTracePrintf);
        LogRecorder log;
        VadRoot root(false);
        void *src = AcmSrc_Create(1, 5, 1, 8, sizeof(i16));
        ASSERT_NE(nullptr, src);
        AudVadInit();
        const std::vector<i16> f = Frame(0);
        // A null argument is logged and the call ends before the load is tried: these two calls
        // are not among the eight that initCnt shows below.
        AudVadVoiceDetect(nullptr, src);
        AudVadVoiceDetect(f.data(), nullptr);
        EXPECT_EQ(1u, log.Matching("Check pointer Failed ! pwInData is NULL").size());
        EXPECT_EQ(1u, log.Matching("Check pointer Failed ! acmSrcHandle is NULL").size());
        // No weights: five tries, then only the count goes on.
        for (u32 k = 0; k < 8; k++) {
            AudVadVoiceDetect(f.data(), src);
        }
        EXPECT_EQ(5u, log.Matching("[VAD] init result = ").size());
        EXPECT_EQ(8u, AudAMGetVadStatusInfo()->initCnt);
        EXPECT_EQ(0u, AudAMGetVadStatusInfo()->inited);
        EXPECT_EQ(0u, AudAMGetVadStatusInfo()->ringPos);
        EXPECT_EQ(1u, log.Matching("[VAD] init failed VadHandle is null ptr").size()) << "rate-limited";
        AudVadDel();
        AcmSrc_Del(src);
        EXPECT_EQ(0u, AudsUnInitSysQue());
    });
}

}  // namespace
