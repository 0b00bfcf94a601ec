// The voice fence: the two-call block pipeline around the (absent) fence
// model, the gain, the vote and its report to a real AUDMCTRL task,
// availability, the model set-up without the baffle, the post-processing
// steps on generated levels, the comfort-noise ring and the MCSE model. Each
// case runs in a fresh child (the fence's records live for the process),
// with the 3A stand-in in the engine's library folder or without it.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "ans.h"
#include "apa_lib.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_dev_cfg.h"
#include "aud_fence_internal.h"
#include "aud_msg_id.h"
#include "aud_msg_test_support.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"
#include "auds_automixertask.h"
#include "nuvi_testing.h"
#include "os_log.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// The offsets are in bytes, so the sum is divided by 4 to get a count of floats. The 16 extra
// floats leave a tail behind the last channel.
constexpr u32 kFrameFloats = (AUD_FENCE_CHN_DATA_OFFSET + AUD_FENCE_MAX_CHANNELS * AUD_FENCE_CHN_STRIDE) / 4 + 16;
// Compared with log lines in full, spacing and punctuation included. The repeat notice carries the
// same text with a suffix, so a search for this constant also finds that line.
constexpr const char *kNoModel = "[FenceMainProcess]Check pointer Failed ! modelProcess is NULL ~!";

// realpath allocates the result, which is copied before the free. A path that does not resolve
// comes back as it was given, so a missing folder shows up later as a failed library load and not
// as an empty path here.
std::string Real(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    free(real);
    return out;
}

// The empty folder stands for a system without the library. It is static so that the directory
// outlives this call, because the engine may look into the folder later, when it loads a symbol.
// The ASSERT leaves only this function, so a caller carries on after a failure.
void UseLibrary(bool withLibrary)
{
    static nuvi::testing::TempDir empty;
    const std::string folder = withLibrary ? nuvi::testing::BuildLibDir() : empty.path();
    ASSERT_EQ(0u, AudCtrlSetLibraryFolder(Real(folder).c_str()));
}

// A fresh child with the library folder set.
void Child(bool withLibrary, const std::function<void()> &fn)
{
    nuvi::testing::ExpectChildPasses([&] {
        UseLibrary(withLibrary);
        fn();
    });
}

// Start of channel c's samples within the frame. The layout constants are byte counts, so they are
// divided by 4 before they index floats.
float *Data(std::vector<float> &frame, u32 c)
{
    return frame.data() + (AUD_FENCE_CHN_DATA_OFFSET + AUD_FENCE_CHN_STRIDE * c) / 4;
}

// A pure function of its arguments, so a test can compute any sent sample again without keeping a
// copy. The phase runs on from call to call, the channel shifts it, and the band scales the peak:
// 1000 for band 0 and 4000 for the fourth block, which FillCall writes as band 3. An exchanged
// call, channel or band therefore gives another value.
float Sample(u32 call, u32 c, u32 b, u32 i)
{
    return static_cast<float>(1000.0 * sin(0.01 * (i + 256 * call) + c) * (b + 1));
}

// Fills this call's 256 samples of every band and the fourth block.
void FillCall(std::vector<float> &frame, u32 channels, u32 call)
{
    for (u32 c = 0; c < channels; c++) {
        float *d = Data(frame, c);
        for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
            for (u32 i = 0; i < AUD_FENCE_CALL_SAMPLES; i++) {
                d[b * AUD_FENCE_BAND_VALUES + i] = Sample(call, c, b, i);
            }
        }
        for (u32 i = 0; i < AUD_FENCE_CALL_SAMPLES; i++) {
            d[AUD_FENCE_FOURTH_OFFSET + i] = Sample(call, c, 3, i);
        }
    }
}

// Uniform noise on [-a, a) has an RMS of a / sqrt(3), hence the factor sqrt(3). For -40 dBFS the
// RMS is 327.68 and a is about 567.6. The shifted seed has 24 bits, so dividing by 2^23 and taking
// off 1 gives [-1, 1). Nothing clips: the level must stay below about -4.8 dBFS for the result to
// fit an i16. The same seed gives the same samples in each run.
std::vector<i16> Noise(u32 n, double rmsDbfs, unsigned seed)
{
    std::vector<i16> out(n);
    const double a = 32768.0 * pow(10.0, rmsDbfs / 20.0) * sqrt(3.0);
    for (u32 i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<i16>(lrint(a * ((seed >> 8) / 8388608.0 - 1.0)));
    }
    return out;
}

TEST(FenceProcessTest, NullFrameOrSevenChannelsTouchNothing)
{
    Child(true, [] {
        AudsFenceInit();
        std::vector<float> frame(kFrameFloats);
        // Small whole numbers are exact in float, so the whole frame can be compared for equality
        // afterwards.
        for (size_t i = 0; i < frame.size(); i++) {
            frame[i] = static_cast<float>(i % 97);
        }
        const std::vector<float> before = frame;
        EXPECT_EQ(0u, FenceProcess(nullptr, 1));
        EXPECT_EQ(0u, FenceProcess(frame.data(), 7));
        EXPECT_EQ(before, frame);
        // A refused call must not be counted, since the count's parity decides which half of a
        // block the next accepted call fills.
        EXPECT_EQ(0u, AudsGetApaChnManage()->fenceProCount);
        EXPECT_EQ(0, g_stFenceInfo.blockNum);
    });
}

// The time that the log's repeat filter sees. It lives at file scope because LogClock is a plain
// function and cannot capture a variable of the test.
std::atomic<u64> g_logMs{0};
u64 LogClock()
{
    return g_logMs.load();
}

// Without a model every second call is a block whose main step stops at its
// check; the halves land in the model input by the count's parity, the
// first call gives the zeroed carry, the output bands stay silent, and the
// other channels pass untouched (gain 1). The missing model is said at the
// first block and then once a minute with the count of the blocks between.
TEST(FenceProcessTest, BlocksAlternateAroundTheAbsentModel)
{
    for (bool withLibrary : {true, false}) {
        Child(withLibrary, [] {
            OsLogRepeatSetClock(LogClock);
            // The clock stands still through the first six calls, so the repeat period cannot run
            // out in a slow run and let a second line through.
            g_logMs = 500000;
            LogRecorder log;
            AudsFenceInit();
            constexpr u32 kChannels = 2;
            for (u32 call = 0; call < 6; call++) {
                // Built anew for each call because FenceProcess writes its output over the input
                // bands in the same frame.
                std::vector<float> frame(kFrameFloats, 0.0f);
                FillCall(frame, kChannels, call);
                const std::vector<float> sent = frame;
                ASSERT_EQ(1u, FenceProcess(frame.data(), kChannels));
                EXPECT_EQ(call + 1, AudsGetApaChnManage()->fenceProCount);
                // Even calls fill the first half of the model's block and odd calls the second.
                // Call 3, for example, lands at AUD_FENCE_CALL_SAMPLES and completes the second
                // block.
                const u32 half = call % 2 == 0 ? 0 : AUD_FENCE_CALL_SAMPLES;
                for (u32 c = 0; c < kChannels; c++) {
                    for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
                        for (u32 i = 0; i < AUD_FENCE_CALL_SAMPLES; i += 37) {
                            // Exact comparison is right here: with a gain of 1 the samples are
                            // only copied. The step of 37 checks a spread of positions instead of
                            // every sample.
                            ASSERT_EQ(Sample(call, c, b, i), g_stFenceModelIn.bands[c][b][half + i]) << call;
                        }
                    }
                    ASSERT_EQ(Sample(call, c, 3, 5), g_stFenceModelIn.fourth[c][half + 5]);
                }
                // Each output sample is checked, on the first call too, where no block has been
                // completed and the zeroed carry is what comes out.
                for (u32 b = 0; b < AUD_FENCE_BANDS; b++) {
                    for (u32 i = 0; i < AUD_FENCE_CALL_SAMPLES; i++) {
                        ASSERT_EQ(0.0f, Data(frame, 0)[b * AUD_FENCE_BAND_VALUES + i]) << call << " " << b << " " << i;
                    }
                }
                // Channel 1 must match what was sent bit for bit. The length is the stride less
                // the data offset, which keeps the comparison inside this channel's part of the
                // frame. The const_cast only serves Data's signature; nothing is written.
                EXPECT_EQ(0, memcmp(Data(frame, 1), Data(const_cast<std::vector<float> &>(sent), 1),
                                    AUD_FENCE_CHN_STRIDE - AUD_FENCE_CHN_DATA_OFFSET))
                    << call;
                // Call 1 completes the first block and logs once. Calls 3 and 5 complete two more
                // blocks, whose lines are suppressed, so the count stays at 1.
                EXPECT_EQ(call >= 1 ? 1u : 0u, log.Matching(kNoModel).size()) << call;
            }
            // blocks 2 and 3 were held back; the block after the minute says so
            g_logMs += OS_LOG_STEADY_PERIOD_MS;
            // Two calls are needed, because only the second of a pair completes a block and
            // reaches the check that logs.
            for (u32 call = 6; call < 8; call++) {
                std::vector<float> frame(kFrameFloats, 0.0f);
                FillCall(frame, kChannels, call);
                ASSERT_EQ(1u, FenceProcess(frame.data(), kChannels));
            }
            EXPECT_EQ(2u, log.Matching(kNoModel).size());
            EXPECT_EQ(1u, log.Matching(std::string(kNoModel) + " (2 more like it held back)").size());
            // Takes the test's clock out of the logger again before the case ends.
            OsLogRepeatSetClock(nullptr);
        });
    }
}

// gainDB 6 scales every channel's three bands and the first channel's
// fourth block through the library's ApaFloatMulA: with a library that
// exports it; with the stand-in (which does not) or no library nothing
// scales.
TEST(FenceProcessTest, FenceGainScalesThroughTheLibrary)
{
    // scales tells whether the folder's library offers ApaFloatMulA, the one thing that decides if
    // the gain has an effect.
    struct Case {
        const char *name;
        std::string folder;  // empty: none
        bool scales;
    };
    const std::vector<Case> cases = {
        {"ApaFloatMulA alone", nuvi::testing::BuildLibDir() + "/fence_mul", true},
        {"stand-in", nuvi::testing::BuildLibDir(), false},
        {"no library", "", false},
    };
    for (const Case &c : cases) {
        nuvi::testing::ExpectChildPasses([&c] {
            nuvi::testing::TempDir empty;
            ASSERT_EQ(0u, AudCtrlSetLibraryFolder(Real(c.folder.empty() ? empty.path() : c.folder).c_str()));
            // Checks the set-up first: without this, a library that failed to load would look like
            // a fence that does not scale.
            EXPECT_EQ(c.scales, ApaLibLoadSymbol("ApaFloatMulA") != nullptr) << c.name;
            // Must be set before AudsFenceInit, which turns the decibels into the linear factor
            // checked below: 10^(6/20), about 1.995.
            AudmGetFenceCfg()->gainDB = 6.0f;
            AudsFenceInit();
            const float gain = c.scales ? powf(10.0f, 6.0f / 20.0f) : 1.0f;
            // The factor is computed in all three cases, also where no library can apply it.
            EXPECT_FLOAT_EQ(powf(10.0f, 0.3f), g_stFenceInfo.gain);
            std::vector<float> frame(kFrameFloats, 0.0f);
            FillCall(frame, 2, 0);
            // One call completes no block, so the scaled values seen in the model input were
            // scaled before they were copied there.
            ASSERT_EQ(1u, FenceProcess(frame.data(), 2));
            for (u32 i = 0; i < AUD_FENCE_CALL_SAMPLES; i += 17) {
                // Channel 1 is checked in the frame itself. Channel 0 is checked through the model
                // input, because its bands in the frame have already been replaced by the output.
                EXPECT_NEAR(Sample(0, 1, 2, i) * gain, Data(frame, 1)[2 * AUD_FENCE_BAND_VALUES + i], 1e-2f) << c.name;
                EXPECT_NEAR(Sample(0, 0, 1, i) * gain, g_stFenceModelIn.bands[0][1][i], 1e-2f) << c.name;
                EXPECT_NEAR(Sample(0, 0, 3, i) * gain, g_stFenceModelIn.fourth[0][i], 1e-2f) << c.name;
                // Only the first channel's fourth block is scaled.
                EXPECT_EQ(Sample(0, 1, 3, i), g_stFenceModelIn.fourth[1][i]) << c.name;
            }
        });
    }
}

// Appends the value of each fence report the task has received and returns the vector's size, so
// the count is right only when the caller passes an empty vector.
u32 Reports(EngineTask &master, std::vector<u64> *values)
{
    for (const Got &got : master.All()) {
        if (got.msg.msgId == MSG_FENCE_VAD) {
            values->push_back(got.msg.sdwParam1);
        }
    }
    return static_cast<u32>(values->size());
}

TEST(FenceVoteTest, ThirtyBlocksMakeOneReport)
{
    // report is the value sent in the message, while lastStatus is what reportStatus holds
    // afterwards. They are separate because a muted microphone makes them differ.
    struct Case {
        const char *name;
        std::vector<std::pair<i16, i16>> blocks;  // status A, status B
        u32 micMute;
        u32 report;
        u32 lastStatus;
    };
    // Expands runs into single blocks: {19, {1, 1}} becomes 19 equal pairs. The runs of each case
    // add up to 30, the length of one vote.
    auto blocks = [](std::initializer_list<std::pair<u32, std::pair<i16, i16>>> runs) {
        std::vector<std::pair<i16, i16>> out;
        for (const auto &run : runs) {
            out.insert(out.end(), run.first, run.second);
        }
        return out;
    };
    // The first two rows pin the limit: 19 of 30 equal blocks decide the vote and 18 do not. In
    // the fourth row 10 blocks of A = 2 and 10 of A = 1 with B = 0 count together as 20 silent
    // ones, so 2 is reported. An even split reports 0, and a muted microphone reports 2 although
    // each block says speech.
    const std::vector<Case> cases = {
        {"19 speech blocks", blocks({{19, {1, 1}}, {11, {3, 0}}}), 0, 1, 1},
        {"18 speech blocks", blocks({{18, {1, 1}}, {12, {3, 0}}}), 0, 0, 0},
        {"19 blocks of A = 2", blocks({{19, {2, 0}}, {11, {0, 0}}}), 0, 2, 2},
        {"silent by A = 1, B = 0", blocks({{10, {2, 0}}, {10, {1, 0}}, {10, {3, 1}}}), 0, 2, 2},
        {"15 speech, 15 silent", blocks({{15, {1, 1}}, {15, {2, 0}}}), 0, 0, 0},
        {"microphone muted", blocks({{30, {1, 1}}}), 1, 2, 7},
    };
    for (const Case &c : cases) {
        InEngineProcess([&c] {
            EngineTask master("AUDMCTRL");
            AudsFenceInit();
            // 7 is a marker that none of the votes here produces. It is overwritten in the unmuted
            // cases, and its survival in the muted one shows that a forced report leaves the last
            // status alone.
            g_stFenceInfo.reportStatus = 7;
            __atomic_store_n(&g_stAutoMixerInfo.micMute, c.micMute, __ATOMIC_RELAXED);
            for (const auto &block : c.blocks) {
                // The statuses are set by hand and blockNum is advanced by hand, so the vote runs
                // without FenceProcess and each block's input is known exactly.
                g_stFencePostInfo.statusA = block.first;
                g_stFencePostInfo.statusB = block.second;
                g_stFenceInfo.blockNum++;
                FenceReportStatusStrategy();
            }
            // The report is delivered to another task, so the test waits for one message before it
            // reads what arrived.
            ASSERT_TRUE(master.WaitCount(1)) << c.name;
            std::vector<u64> values;
            EXPECT_EQ(1u, Reports(master, &values)) << c.name;
            EXPECT_EQ(c.report, values.at(0)) << c.name;
            EXPECT_EQ(c.lastStatus, g_stFenceInfo.reportStatus) << c.name;
            EXPECT_EQ(1u, g_stFenceInfo.reportCount) << c.name;
            // The block count starts again from 0 after the report, which opens the next vote.
            EXPECT_EQ(0, g_stFenceInfo.blockNum) << c.name;
        });
    }
}

// 60 calls without a model: 30 blocks, statuses 0, one report of 0.
TEST(FenceVoteTest, SixtyCallsReportOnceThroughTheMessageSystem)
{
    InEngineProcess([] {
        UseLibrary(false);
        EngineTask master("AUDMCTRL");
        AudsFenceInit();
        std::vector<float> frame(kFrameFloats, 0.0f);
        for (u32 call = 0; call < 60; call++) {
            FillCall(frame, 1, call);
            ASSERT_EQ(1u, FenceProcess(frame.data(), 1));
            // Call 58 is the 59th call, so only 29 blocks are complete and no report may exist
            // yet. Call 59 completes the 30th.
            if (call == 58) {
                EXPECT_EQ(0u, g_stFenceInfo.reportCount);
            }
        }
        ASSERT_TRUE(master.WaitCount(1));
        std::vector<u64> values;
        EXPECT_EQ(1u, Reports(master, &values));
        EXPECT_EQ(u64{AUD_FENCE_REPORT_UNSURE}, values.at(0));
        EXPECT_EQ(1u, g_stFenceInfo.reportCount);
    });
}

TEST(FenceCapTest, AvailabilityRules)
{
    // change is applied to a state in which everything allows the fence, so each row tests the one
    // condition it names.
    struct Case {
        const char *name;
        std::function<void()> change;
        u32 limit;
    };
    // The last rows show that stereo and encoding block the fence only together: either one alone
    // leaves the limit at 1.
    const std::vector<Case> cases = {
        {"everything allows", [] {}, 1},
        {"no device capability", [] { g_stFenceInfo.deviceFenceCap = 0; }, 0},
        {"a microphone array", [] { AudsGetApaInfo()->MicArrNum = 1; }, 0},
        {"a USB microphone", [] { AudsGetApaInfo()->usbMicNum = 1; }, 0},
        {"line-in through the 3A", [] { AudsGetApaInfo()->LineIn3A = 1; }, 0},
        {"capability not granted", [] { g_stFenceInfo.switchFenceEnable = 0; }, 0},
        {"stereo while encoding",
         [] {
             AudsGetApaInfo()->WorkMode = STEREO_WORK_MODE;
             AudsGetApaInfo()->isEncoding = 1;
         },
         0},
        {"stereo, not encoding", [] { AudsGetApaInfo()->WorkMode = STEREO_WORK_MODE; }, 1},
        {"mono while encoding",
         [] {
             AudsGetApaInfo()->WorkMode = MONO_WORK_MODE;
             AudsGetApaInfo()->isEncoding = 1;
         },
         1},
    };
    for (const Case &c : cases) {
        Child(false, [&c] {
            // Set before AudsFenceInit. The first row, which changes nothing and expects 1, shows
            // that this baseline really grants the fence.
            AudmGetFenceCfg()->enable = 1;
            AudsFenceInit();
            g_stFenceInfo.switchFenceEnable = 1;
            AudApaInfo *apa = AudsGetApaInfo();
            // Every other condition is put in its allowing state explicitly, so the result does
            // not rest on what the records held before.
            apa->MicArrNum = 0;
            apa->usbMicNum = 0;
            apa->LineIn3A = 0;
            apa->isEncoding = 0;
            apa->WorkMode = MONO_WORK_MODE;
            c.change();
            EXPECT_EQ(c.limit, AudsGetFenceCapOfLimit()) << c.name;
            // The user's switch comes on top of the limit: off gives 0 in each case, and on gives
            // exactly the limit.
            AudsGetApaChnManage()->fenceSwitch = 0;
            EXPECT_EQ(0u, AudsGetFenceCap()) << c.name;
            AudsGetApaChnManage()->fenceSwitch = 1;
            EXPECT_EQ(c.limit, AudsGetFenceCap()) << c.name;
        });
    }
}

TEST(FenceModelTest, WithoutTheBaffleEveryInitFails)
{
    for (u32 enable : {1u, 0u}) {
        Child(true, [enable] {
            LogRecorder log;
            AudmGetFenceCfg()->enable = enable;
            AudsFenceInit();
            AudsFenceModelInit();
            AudsFenceModelInit();
            // Both calls must try and fail, so an enabled fence logs each line twice, and a
            // disabled one logs neither. A failed attempt leaves modelInited at 0, which is why
            // the second call tries again.
            EXPECT_EQ(enable * 2, log.Matching("Fence Model Path Fail").size());
            EXPECT_EQ(enable * 2, log.Matching("Fence Model Init Fail").size());
            EXPECT_TRUE(log.Matching("Fence Model Init Success!").empty());
            EXPECT_EQ(0u, g_stFenceInfo.modelInited);
            EXPECT_EQ(nullptr, g_stFenceInfo.modelHandle);
        });
    }
}

TEST(FencePostTest, Levels)
{
    // k multiplies the power and not the amplitude: k = 4 raises the level by 10 log10(4) = 6.02
    // dB.
    struct Case {
        const char *name;
        std::vector<i16> x;
        float k;
        float want;
        float tolerance;
    };
    std::vector<i16> sine(512);
    // A period of 32 samples fits 16 whole times into 512, so the RMS is that of an ideal sine, 1
    // / sqrt(2) of the peak, or -3.0103 dB.
    for (u32 i = 0; i < 512; i++) {
        sine[i] = static_cast<i16>(lrint(32767.0 * sin(2.0 * M_PI * i / 32.0)));
    }
    // Silence has a floor instead of minus infinity: -130.309 dB is 20 log10(0.01 / 32768), the
    // same 0.01 that the linear level returns below. One LSB is 20 log10(1 / 32768) = -90.309 dB.
    // The k = 4 row ends above 0 dB, so the level is not capped at full scale. Noise gets a wide
    // tolerance because 512 random samples only approach their nominal RMS.
    const std::vector<Case> cases = {
        {"silence", std::vector<i16>(512, 0), 1.0f, -130.309f, 0.001f},
        {"full-scale sine", sine, 1.0f, -3.0103f, 0.01f},
        {"k = 4 is 6 dB up", sine, 4.0f, 3.0103f, 0.01f},
        {"noise at -40 dB", Noise(512, -40.0, 3), 1.0f, -40.0f, 0.6f},
        {"one LSB", std::vector<i16>(512, 1), 1.0f, -90.309f, 0.001f},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(c.want, FenceLevel(c.x.data(), 512, c.k), c.tolerance) << c.name;
    }
    EXPECT_FLOAT_EQ(0.01f, FenceLinearLevel(std::vector<i16>(512, 0).data(), 512));
    // The linear level is an RMS, so a constant -1000 gives +1000.
    EXPECT_NEAR(1000.0f, FenceLinearLevel(std::vector<i16>(512, -1000).data(), 512), 0.01f);
}

// Each call returns the same record, cleared and with the three status fields set to 2. A pointer
// kept from an earlier call therefore sees the reset as well.
FencePostInfo *FreshPost()
{
    static FencePostInfo *post = static_cast<FencePostInfo *>(calloc(1, sizeof(FencePostInfo)));
    memset(post, 0, sizeof(*post));
    post->statusA = 2;
    post->prevStatus = 2;
    post->secondStatus = 2;
    return post;
}

// LR is set 6.0206 dB under LR4, the same distance FenceLevel gives between k = 1 and k = 4, so
// the two stay consistent. Fields that are not passed are 0.
FenceLevels Lv(float lr4, float lb, float lg, float n = 1000.0f)
{
    FenceLevels lv = {};
    lv.LR4 = lr4;
    lv.LR = lr4 - 6.0206f;
    lv.LB = lb;
    lv.LG = lg;
    lv.N = n;
    return lv;
}

TEST(FencePostTest, ClassAndItsDebounce)
{
    // The record carries the debounce from call to call, so the steps below depend on their order,
    // and a new start needs FreshPost.
    FencePostInfo *post = FreshPost();
    // A reference whose level stays below -66.1 dB keeps class 1, whatever D.
    const std::vector<i16> ref = Noise(512, -70.0, 9);
    // The noise is at about -70 dB, so k = 4 puts LR4 near -64, under the limit checked next. LB
    // is 50 dB over LG, which would otherwise ask for class 2.
    FenceLevels quiet = Lv(FenceLevel(ref.data(), 512, 4.0f), -10.0f, -60.0f);
    ASSERT_LE(quiet.LR4, -60.0f);
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(1u, FenceClassify(post, &quiet)) << i;
    }
    // D > 12 dB: class 2, at once while class 1 lasted at most 50 blocks.
    post = FreshPost();
    // LB lies 20 dB over LG here, and 10 dB under it in the next set of levels, so the two are far
    // from the 12 dB limit on either side.
    const FenceLevels two = Lv(-20.0f, -10.0f, -30.0f);
    const FenceLevels three = Lv(-20.0f, -30.0f, -20.0f, 500.0f);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(2u, FenceClassify(post, &two));
    }
    // Held for 100 blocks: one block of class 3 does not leave it, three do.
    EXPECT_EQ(2u, FenceClassify(post, &three));
    // This single block of class 2 breaks the run, so the first block of class 3 does not count
    // towards the three in a row that follow.
    EXPECT_EQ(2u, FenceClassify(post, &two));
    EXPECT_EQ(2u, FenceClassify(post, &three));
    EXPECT_EQ(2u, FenceClassify(post, &three));
    EXPECT_EQ(3u, FenceClassify(post, &three));
    // The count stands one below the blocks the change took: 2 after three blocks here, and 7
    // after the eight blocks further down.
    EXPECT_EQ(2, post->holdCount);
    // Class 3 held past 50 blocks: entering class 2 takes 8 in a row.
    for (int i = 0; i < 60; i++) {
        ASSERT_EQ(3u, FenceClassify(post, &three));
    }
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(3u, FenceClassify(post, &two)) << i;
    }
    EXPECT_EQ(2u, FenceClassify(post, &two));
    EXPECT_EQ(7, post->holdCount);
    // Confirmed 2 keeps asking for 2 while D > 9 dB after 5 blocks, or N <= 200.
    const FenceLevels nine = Lv(-20.0f, -19.0f, -29.5f, 500.0f);
    EXPECT_EQ(2u, FenceClassify(post, &nine));
    // curClass is checked beside the returned class, because the debounce can go on returning 2
    // while the block itself asks for another class.
    EXPECT_EQ(2u, post->curClass);
    const FenceLevels lowN = Lv(-20.0f, -30.0f, -20.0f, 150.0f);
    EXPECT_EQ(2u, FenceClassify(post, &lowN));
    EXPECT_EQ(2u, post->curClass);
}

TEST(FencePostTest, StatusB)
{
    struct Case {
        i32 statusA;
        float LR, LS, LB, LA;
        i32 want;
    };
    // In the first row LS and LB would fail the 10 dB test, yet LR at -45 decides alone. The next
    // two rows show that this needs status A = 1. In the fourth row LS - LB is exactly 10 dB and
    // still passes, while 9 dB in the fifth does not.
    const std::vector<Case> cases = {
        {1, -45.0f, -80.0f, 0.0f, -90.0f, 1},  // far end quiet: 1 whatever the rest
        {0, -45.0f, -20.0f, -40.0f, -10.0f, 0}, {2, -45.0f, -20.0f, -40.0f, -10.0f, 0},
        {1, -30.0f, -20.0f, -30.0f, -20.0f, 1}, {1, -30.0f, -20.0f, -29.0f, -20.0f, 0},  // LS - LB below 10 dB
        {1, -30.0f, -20.0f, -30.0f, -31.0f, 0},                                          // LA at -31 dB
    };
    for (const Case &c : cases) {
        FenceLevels lv = {};
        lv.LR = c.LR;
        lv.LS = c.LS;
        lv.LB = c.LB;
        lv.LA = c.LA;
        EXPECT_EQ(c.want, FenceStatusB(c.statusA, &lv)) << c.statusA << " " << c.LR;
    }
}

TEST(FencePostTest, ResidualStatusA)
{
    Child(false, [] {
        ASSERT_EQ(0u, AudsFencePostInfoInit());
        FencePostInfo *post = &g_stFencePostInfo;
        // Static arrays start zeroed and keep three whole blocks off the stack. The function takes
        // the bands as writable pointers.
        static float bands[AUD_FENCE_BANDS][AUD_FENCE_BLOCK_SAMPLES];
        float *const out[AUD_FENCE_BANDS] = {bands[0], bands[1], bands[2]};
        // Below the noise average: 2 when LS is 20 dB over LG, else 0.
        post->avgNoiseLevel = -50.0;
        // LS starts 25 dB over LG, which gives 2. Lowering it to -55 leaves 15 dB, under the 20 dB
        // needed, and gives 0.
        FenceLevels lv = {};
        lv.LG = -70.0f;
        lv.LA = -60.0f;
        lv.LS = -45.0f;
        FenceResNoFarEndPro(post, &lv, out, 1.0f);
        EXPECT_EQ(2, post->statusA);
        lv.LS = -55.0f;
        FenceResNoFarEndPro(post, &lv, out, 1.0f);
        EXPECT_EQ(0, post->statusA);
        // Above it: A well over G with LS 20 dB over G in the window: 1, and
        // 3 while the window has not reached 17 dB.
        post->avgNoiseLevel = -100.0;
        lv = {};
        lv.LG = -50.0f;
        lv.LA = -30.0f;
        lv.LS = -30.0f;
        lv.LB = -40.0f;
        lv.LC = -40.0f;
        FenceResNoFarEndPro(post, &lv, out, 1.0f);
        EXPECT_EQ(3, post->statusA);  // m1 = 20 / 18
        // The window averages 18 values. One block of 20 dB yields 20 / 18 = 1.1 dB, so the status
        // is 3 at first. These 17 further blocks fill the window, the average becomes 20 dB and
        // passes 17.
        for (int i = 0; i < 17; i++) {
            FenceResNoFarEndPro(post, &lv, out, 1.0f);
        }
        EXPECT_EQ(1, post->statusA);
        // G well over A: 0.
        lv.LA = -70.0f;
        FenceResNoFarEndPro(post, &lv, out, 1.0f);
        EXPECT_EQ(0, post->statusA);
    });
}

TEST(FencePostTest, ComfortNoiseRingFillsIn25Buffers)
{
    Child(false, [] {
        ASSERT_EQ(0u, AudsFencePostInfoInit());
        FencePostInfo *post = &g_stFencePostInfo;
        static float bands[AUD_FENCE_BANDS][AUD_FENCE_BLOCK_SAMPLES];
        float *const out[AUD_FENCE_BANDS] = {bands[0], bands[1], bands[2]};
        std::vector<i16> half(AUD_FENCE_NOISE_HALF);
        const u32 halves = FENCE_RING_SAMPLES / AUD_FENCE_NOISE_HALF;
        for (u32 h = 0; h < halves; h++) {
            for (u32 i = 0; i < AUD_FENCE_NOISE_HALF; i++) {
                // Each sample holds its own ring position modulo 1000, so a value read back later
                // tells where it came from: position 1234 holds 234.
                half[i] = static_cast<i16>((h * AUD_FENCE_NOISE_HALF + i) % 1000);
            }
            FenceStageNoise(post, half.data());
            // The ring counts as ready with its last half and not earlier, so noise is never
            // played from a part that has not been written.
            EXPECT_EQ(h + 1 == halves ? 1u : 0u, post->ringReady) << h;
            if (h + 1 < halves) {
                // Not ready: comfort noise is silence.
                FenceComfortNoiseOut(post, out);
                ASSERT_EQ(0.0f, post->cnFull[0]);
            }
        }
        // The write position has wrapped to the start, ready for the oldest samples to be
        // replaced.
        EXPECT_EQ(0u, post->ringWrite);
        // The seam at 6144 is smoothed with its neighbours; truncated averages.
        const i16 *r = post->ring;
        // The first place where two stages meet. On this even ramp smoothing keeps the values:
        // r[6144] is (145 + 143) / 2 = 144.
        const u32 p = FENCE_STAGE_SAMPLES;
        EXPECT_EQ(static_cast<i16>((static_cast<i32>(p + 1) % 1000 + r[p - 1]) / 2), r[p]);
        EXPECT_EQ(static_cast<i16>((static_cast<i32>(p + 2) % 1000 + r[p]) / 2), r[p + 1]);
        EXPECT_EQ(static_cast<i16>((static_cast<i32>(p - 2) % 1000 + r[p]) / 2), r[p - 1]);
        EXPECT_EQ(static_cast<i16>(1234 % 1000), r[1234]);
        // Ready: the read position walks the ring 1536 at a time and wraps.
        const u32 start = post->ringRead;
        FenceComfortNoiseOut(post, out);
        EXPECT_EQ(static_cast<float>(r[start + 700]), post->cnFull[700]);
        // With the call above, these reads make exactly one lap of the ring, so the read position
        // must be back at start.
        for (u32 i = 0; i < FENCE_RING_SAMPLES / AUD_FENCE_FULL_BAND_SAMPLES - 1; i++) {
            FenceComfortNoiseOut(post, out);
        }
        EXPECT_EQ(start, post->ringRead);
    });
}

// The capture keeps a 100-half history of the noise halves' levels; a half
// more than 3 dB above its average is not staged, one closer is; halves the
// suppressor does not flag are neither counted nor staged.
TEST(FencePostTest, CapturedNoiseLouderThanTheAverageIsNotAdded)
{
    Child(false, [] {
        ASSERT_EQ(0u, AudsFencePostInfoInit());
        FencePostInfo *post = &g_stFencePostInfo;
        // Sets both inputs of a capture: the noise whose level is judged and the 48 kHz samples
        // that are staged. The fixed seed keeps the waveform the same and changes only its level.
        // The second holds multiples of 6, so the later division by 6 leaves no remainder.
        auto setSource = [post](double dbfs) {
            const std::vector<i16> src = Noise(AUD_FENCE_BLOCK_SAMPLES, dbfs, 21);
            memcpy(post->noiseSrc, src.data(), sizeof(post->noiseSrc));
            for (u32 i = 0; i < AUD_FENCE_FULL_BAND_SAMPLES; i++) {
                post->noiseSynth[i] = static_cast<i16>(6 * (i % 50));
            }
        };
        setSource(-60.0);
        u32 half = 0;
        // One half more than the history holds, after which the average rests on a full history.
        // The parity alternates the two halves of the block, and half runs on through the whole
        // test so that the alternation never breaks.
        for (; half < 101; half++) {
            FenceNoiseHalf(post, half % 2, 1);
        }
        EXPECT_EQ(1u, post->historyFull);
        // Kept as a constant, so that the cases below are placed against the same average even
        // while the history moves.
        const double avg = post->avgNoiseLevel;
        EXPECT_NEAR(-60.0, avg, 0.7);
        const u32 staged = post->stageFill + FENCE_STAGE_SAMPLES * (post->ringWrite / FENCE_STAGE_SAMPLES);

        struct Case {
            const char *name;
            double above;
            u32 flag;
            bool added;
        };
        const std::vector<Case> cases = {
            {"3.5 dB above", 3.5, 1, false},
            {"2 dB above", 2.0, 1, true},
            {"not flagged", 0.0, 0, false},
        };
        // Counts staged samples across a full stage: those still in the stage plus the whole
        // stages already moved to the ring. stageFill alone would fall back when a stage is moved.
        auto stagedNow = [post] {
            return post->stageFill + FENCE_STAGE_SAMPLES * (post->ringWrite / FENCE_STAGE_SAMPLES);
        };
        EXPECT_GT(staged, 0u);
        for (const Case &c : cases) {
            // A half is judged one call after it was captured, so each case needs two calls: one
            // to take in the new level and one whose effect is measured.
            setSource(avg + c.above);
            FenceNoiseHalf(post, half++ % 2, 1);  // captures the new source
            const u32 before = stagedNow();
            const i16 counter = post->frameCounter;
            FenceNoiseHalf(post, half++ % 2, c.flag);  // decides on it
            EXPECT_EQ(c.added ? AUD_FENCE_NOISE_HALF : 0u, stagedNow() - before) << c.name;
            // The counter follows the flag alone: a half that is too loud is still counted,
            // although it is not staged.
            EXPECT_EQ(c.flag == 1 ? counter + 1 : counter, post->frameCounter) << c.name;
            EXPECT_EQ(c.added ? 1u : 0u, post->addFlag) << c.name;
            setSource(avg);
            // 100 halves at the average push the case's level out of the history, so that the next
            // case starts from an unchanged average.
            for (int i = 0; i < 100; i++) {
                FenceNoiseHalf(post, half++ % 2, 1);
            }
        }
        // Staged halves are the captured 48 kHz samples divided by 6.
        EXPECT_EQ(static_cast<i16>(6 * 7 / 6), post->stage[7]);
    });
}

TEST(FenceMcseTest, WithoutTheLibraryTheModelIsNotCreated)
{
    Child(false, [] {
        AudApaCfgInfo *cfg = AudmGetApaCfgInfo();
        // The expected factor is 10^(6/20) = 1.9953. It is set although the init returns 1, so the
        // settings are taken over even when no model can be created.
        cfg->mcseGainDb = 6.0f;
        cfg->splitCount = 3;
        // Each table gets different values, so a copy into the wrong one would show. All
        // AUD_APA_SPLIT_NUM entries are compared, not just the three that splitCount announces.
        for (u32 i = 0; i < AUD_APA_SPLIT_NUM; i++) {
            cfg->splitPoints[i] = static_cast<i32>(100 * i);
            cfg->splitMasks[i] = static_cast<i32>(i % 2);
            cfg->splitGains[i] = 0.5f * i;
        }
        EXPECT_EQ(1u, AudsMcseModelInit());
        EXPECT_NEAR(1.9953f, AudsGetApaChnManage()->mcseGain, 1e-3f);
        const AudMcseStatus *st = GetMcseStatus();
        EXPECT_EQ(3u, st->maskBands);
        EXPECT_EQ(0, memcmp(st->maskSplit, cfg->splitPoints, sizeof(st->maskSplit)));
        EXPECT_EQ(0, memcmp(st->maskMode, cfg->splitMasks, sizeof(st->maskMode)));
        EXPECT_EQ(0, memcmp(st->mask, cfg->splitGains, sizeof(st->mask)));
        int data = 0;
        // Without a model the callback fails for valid data just as it does for a null pointer.
        EXPECT_EQ(1u, McseCallBack(nullptr, 4));
        EXPECT_EQ(1u, McseCallBack(&data, 4));
        EXPECT_EQ(1u, SetMcseMask());
    });
}

// The fence's own suppressor: one channel in two 16-byte aligned blocks of
// the fence's, its equaliser off; steady noise halves are flagged as noise.
TEST(FenceAnsTest, SuppressorInTheFencesBlocksFlagsSteadyNoise)
{
    // A local record instead of g_stFenceInfo. It is cleared first, so the handle and block
    // pointers start as null.
    AudFenceInfo info;
    memset(&info, 0, sizeof(info));
    ASSERT_EQ(0u, FenceAnsInit(&info));
    ASSERT_NE(nullptr, info.ans);
    for (void *m : info.ansMem) {
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m) % 16);
    }
    ASSERT_EQ(0u, FenceAnsClearEq(&info));
    ANS_CTRL_PARAM_S status = {};
    ASSERT_EQ(ANS_OK, ANS_Control(info.ans, ANS_CMD_GET_STATUS, &status));
    EXPECT_EQ(0u, status.directEqSwitch);
    u32 flag = 0;
    // Each half has its own seed, so the noise never repeats while its level stays the same. The
    // flag is read after each half, but only its last value counts, since the suppressor first has
    // to learn the noise.
    for (u32 half = 0; half < 200; half++) {
        const std::vector<i16> in = Noise(AUD_FENCE_NOISE_HALF, -40.0, half + 1);
        ASSERT_EQ(0u, FenceAnsProcess(&info, in.data(), info.ansOut));
        ASSERT_EQ(0u, FenceAnsNoiseFlag(&info, &flag));
    }
    EXPECT_EQ(1u, flag) << "steady noise is noise";
    (void)ANS_Delete(info.ans);
    // The suppressor lives in these blocks, so they may be freed only after ANS_Delete.
    for (void *m : info.ansMem) {
        free(m);
    }

    AudFenceInfo none;
    memset(&none, 0, sizeof(none));
    EXPECT_NE(0u, FenceAnsClearEq(&none));
    EXPECT_NE(0u, FenceAnsProcess(&none, info.ansIn, info.ansOut));
    EXPECT_NE(0u, FenceAnsNoiseFlag(&none, &flag));
    // flag still held 1 from the steady noise, so this shows that a failed query clears its output
    // instead of leaving the old answer.
    EXPECT_EQ(0u, flag);
}

}  // namespace
