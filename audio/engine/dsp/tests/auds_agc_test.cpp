// The AGC adapter: the conference set and its tuning, the choice of instance
// by channel count and rate, the FAGC switch, the errors, and real frames
// through the AGC kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "agc.h"
#include "aud_engine_result.h"
#include "aud_xml_cfg.h"
#include "auds_agc.h"
#include "dsp_test_log.h"
#include "fagc.h"

namespace {

// Drives the AGC adapter through its public calls and checks return codes, log messages and the
// fields of the shared AudAgcInfo. The fixture clears the FAGC configuration and starts the log
// before each test, and deletes the instances afterwards, because the adapter's state outlives a
// single test. Most tests call Init, select a work channel count and then process frames, which
// must match both that count and the rate. The FAGC tests write the configuration before
// initialisation, since that is when the FAGC instances are created.
constexpr u32 kRate48k = AUD_AGC_RATE_IDX_48K;
constexpr u32 kRate16k = AUD_AGC_RATE_IDX_16K;
constexpr u32 kFrame = AUD_AGC_FRAME_48K;

// The start index lets consecutive frames continue one sine without a phase jump. Values are cut
// toward zero, so the amplitude must stay within the 16-bit range.
std::vector<i16> Tone(u32 samples, double amplitude, double hz, double rate, u32 start = 0)
{
    std::vector<i16> out(samples);
    for (u32 i = 0; i < samples; i++) {
        out[i] = static_cast<i16>(amplitude * std::sin(2.0 * M_PI * hz * (start + i) / rate));
    }
    return out;
}

// Sums in double, so squares of full-scale samples cannot overflow. The input must not be empty,
// because the sum is divided by its size.
double Rms(const std::vector<i16> &x)
{
    double sum = 0;
    for (i16 v : x) {
        sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / x.size());
}

// A failed read is reported here but still returns the zeroed status, so the caller's comparisons
// go on with zeros.
AgcStatus Status(AgcInstance *agc)
{
    AgcStatus status = {};
    EXPECT_EQ(AGC_OK, AGC_Control(agc, AGC_CMD_GET_STATUS, &status));
    return status;
}

class AgcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.Start();
        *AudmGetFagcXml() = AudFagcCfg{};
        // The pointer is taken before Init and read after it, so the tests see the adapter's own
        // record change instead of a copy.
        info = AudGetAgcInfoPtr();
    }
    void TearDown() override
    {
        // Also runs after tests that never initialised the set or have already deleted it, so
        // AudAgcDel is called with nothing left to delete.
        AudAgcDel();
        *AudmGetFagcXml() = AudFagcCfg{};
        log.Stop();
    }
    // The assertion ends this helper only. After a failed initialisation the test body still
    // carries on with its next line.
    void Init() { ASSERT_EQ(AUD_ENG_OK, AudAgcInit()); }
    dsptest::LogRecorder log;
    AudAgcInfo *info = nullptr;
};

TEST_F(AgcTest, InitMakesTheTunedConferenceSet)
{
    Init();
    EXPECT_EQ(1u, info->bEnableAgc);
    EXPECT_EQ(AUD_AGC_CHN_MONO, info->enWorkChnNum);
    EXPECT_EQ(0u, info->fagcCfg);
    EXPECT_EQ(0u, info->bFagcOn);
    EXPECT_TRUE(log.Has("[AudAgcCreateConfAgc]Create Conf Agc Sussess."));
    EXPECT_TRUE(log.Has("[AudAgcInit]Create AGC Success! Enable=1 Chn=1"));

    // A fresh instance shows the kernel's own smooth factor.
    void *memory = nullptr;
    // This instance comes straight from AudAgcCreate without the conference tuning, which makes it
    // the baseline for the smooth factor.
    AgcInstance *fresh = AudAgcCreate(1, kRate48k, kFrame, &memory);
    ASSERT_NE(nullptr, fresh);
    const u16 freshUp = Status(fresh).upRate;
    AudAgcDelete(fresh, memory);

    // Pairs each instance with the memory, channel count and rate it should have, so one loop can
    // check the tuning common to all three.
    const struct {
        AgcInstance *agc;
        void *memory;
        u32 channels;
        u32 rate;
    } sets[] = {{info->monoAgc, info->monoMem, 1, kRate48k},
                {info->mono16kAgc, info->mono16kMem, 1, kRate16k},
                {info->stereoAgc, info->stereoMem, 2, kRate48k}};
    for (const auto &set : sets) {
        ASSERT_NE(nullptr, set.agc);
        EXPECT_NE(nullptr, set.memory);
        const AgcStatus s = Status(set.agc);
        EXPECT_EQ(set.channels, s.channels);
        EXPECT_EQ(set.rate, s.rateIndex);
        EXPECT_EQ(16000, s.highThreshold);
        EXPECT_EQ(12000, s.lowThreshold);
        EXPECT_EQ(14000, s.targetLevel);
        EXPECT_EQ(3u, s.maxGainIndex);
        if (set.rate == kRate48k) {
            // The tuning doubles the factor. Masking to 15 bits first keeps the result within 16
            // bits: 0x7FFF becomes 0xFFFE.
            EXPECT_EQ(static_cast<u16>((freshUp & 0x7FFF) << 1), s.upRate);
        }
    }
    EXPECT_FALSE(log.Has("Failed"));
}

TEST_F(AgcTest, TheInstanceFollowsChannelsAndRate)
{
    Init();
    // An unsupported count is told apart from a mismatch: 3 channels give AUD_ENG_ERR_STEP_2,
    // while 2 channels with a work count of 1 give AUD_ENG_ERR_BAD_VALUE. The frame has to fit the
    // rate too: 128 samples at 16 kHz and 384 at 48 kHz are both 8 ms.
    struct Case {
        u32 workChn;
        u32 chn;
        u32 rate;
        u32 samples;
        u32 result;
    } cases[] = {
        {1, 1, kRate16k, AUD_AGC_FRAME_16K, AUD_ENG_OK},     // the 128-sample instance
        {1, 1, kRate16k, kFrame, AUD_ENG_ERR_STEP_3},
        {1, 1, kRate48k, kFrame, AUD_ENG_OK},                // the 384-sample one
        {1, 1, kRate48k, AUD_AGC_FRAME_16K, AUD_ENG_ERR_STEP_3},
        {2, 2, kRate48k, kFrame, AUD_ENG_OK},
        {1, 2, kRate48k, kFrame, AUD_ENG_ERR_BAD_VALUE},     // not the work count
        {2, 1, kRate48k, kFrame, AUD_ENG_ERR_BAD_VALUE},
        {1, 3, kRate48k, kFrame, AUD_ENG_ERR_STEP_2},
        {0, 0, kRate48k, kFrame, AUD_ENG_ERR_BAD_VALUE},     // no instance for 0 channels
    };
    for (const Case &c : cases) {
        ASSERT_EQ(AUD_ENG_OK, AudAgcSetWorkChnNum(c.workChn));
        // Sized for the row with three channels, the largest count tried.
        const std::vector<i16> in(3 * kFrame, 1000);
        std::vector<i16> out(3 * kFrame, 0);
        EXPECT_EQ(c.result, AudAgcProcess(c.chn, in.data(), c.rate, c.samples, out.data()))
            << c.workChn << " " << c.chn << " " << c.rate << " " << c.samples;
    }
    EXPECT_TRUE(log.Has("[AudAgcProcess]Invalid ChnNum,AGC Process Failed! enWorkChnNum=1 chnNum=2"));
    EXPECT_TRUE(log.Has("[AudAgcProcess]No Support ChnNum Agc, chnNum=3"));
    EXPECT_TRUE(log.Has("[AudAgcProcess]Get AGC Handle Failed! enWorkChnNum=0 chnNum=0, AGC Process Failed!"));

    const i16 sample[kFrame] = {};
    i16 out[kFrame];
    // The work count is still 0 from the last row, which gave AUD_ENG_ERR_BAD_VALUE with valid
    // buffers, so this status shows that the pointers are checked first.
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudAgcProcess(0, nullptr, kRate48k, kFrame, out));
    EXPECT_TRUE(log.Has("[AudAgcProcess]Check pointer Failed ! inBuf is NULL ~!"));
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudAgcProcess(0, sample, kRate48k, kFrame, nullptr));
    EXPECT_TRUE(log.Has("[AudAgcProcess]Check pointer Failed ! outBuf is NULL ~!"));
}

TEST_F(AgcTest, LoudSpeechIsBroughtDownTowardTheTarget)
{
    Init();
    struct Case {
        u32 chn;
        u32 rate;
        u32 samples;
        double hz;
        double rateHz;
    } cases[] = {{1, kRate48k, kFrame, 1000.0, 48000.0},
                 {1, kRate16k, AUD_AGC_FRAME_16K, 500.0, 16000.0},
                 {2, kRate48k, kFrame, 1000.0, 48000.0}};
    for (const Case &c : cases) {
        ASSERT_EQ(AUD_ENG_OK, AudAgcSetWorkChnNum(c.chn));
        // For stereo the single sine runs across the interleaved samples, so each channel gets
        // every second one and carries a tone of twice the frequency.
        const u32 n = c.chn * c.samples;
        std::vector<i16> out(n);
        double lastIn = 0;
        double lastOut = 0;
        // 400 frames of 8 ms are 3.2 seconds, which gives the gain time to settle. The levels kept
        // after the loop are those of the last frame.
        for (u32 frame = 0; frame < 400; frame++) {
            const std::vector<i16> in = Tone(n, 32000.0, c.hz, c.rateHz, frame * n);
            ASSERT_EQ(AUD_ENG_OK, AudAgcProcess(c.chn, in.data(), c.rate, c.samples, out.data()));
            lastIn = Rms(in);
            lastOut = Rms(out);
        }
        EXPECT_LT(lastOut, lastIn * 0.8) << c.chn << " " << c.rate;
        EXPECT_GT(lastOut, 0.0) << c.chn << " " << c.rate;
        // Starts far above unity, so a gain that was not written fails the check below.
        u32 gain = 0xFFFFFFFFu;
        ASSERT_EQ(AUD_ENG_OK, AudAgcGetAvgGain(&gain, c.rate));
        EXPECT_LT(gain, 32768u) << c.chn << " " << c.rate;  // below unity, Q15
    }
}

TEST_F(AgcTest, AverageGainErrors)
{
    // Runs before Init: the null pointer is refused without any instance having been created, and
    // with AUD_ENG_ERR_BAD_VALUE rather than the null pointer status.
    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudAgcGetAvgGain(nullptr, kRate48k));
    EXPECT_TRUE(log.Has("[AudAgcGetAvgGain]Check pointer Failed ! avgGainPtr is NULL ~!"));
    Init();
    // The setter accepts a count of 3, but the gain query has no instance for it, so it fails and
    // sets the gain to 0.
    ASSERT_EQ(AUD_ENG_OK, AudAgcSetWorkChnNum(3));
    u32 gain = 5;
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudAgcGetAvgGain(&gain, kRate48k));
    EXPECT_EQ(0u, gain);
    ASSERT_EQ(AUD_ENG_OK, AudAgcSetWorkChnNum(1));
    // Removes the instances and leaves the work count at 1, so the query gets past the mode check
    // and fails on the missing handle.
    AudAgcDelConfAgc();
    EXPECT_EQ(AUD_ENG_ERR_STEP_3, AudAgcGetAvgGain(&gain, kRate48k));
    EXPECT_TRUE(log.Has("[AudAgcGetAvgGain]Invalid AGC Handle, Get Avg Gain Failed! enWorkChnNum[0x1]"));
}

TEST_F(AgcTest, AfterDelEverythingFails)
{
    Init();
    AudAgcDel();
    EXPECT_TRUE(log.Has("[AudAgcDel]Del All AGC"));
    EXPECT_EQ(0u, info->bEnableAgc);
    EXPECT_EQ(AUD_AGC_CHN_DELETED, info->enWorkChnNum);
    EXPECT_EQ(nullptr, info->monoAgc);
    u32 gain = 5;
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudAgcGetAvgGain(&gain, kRate48k));
    EXPECT_EQ(0u, gain);
    EXPECT_TRUE(log.Has("[AudAgcGetAvgGain]Invalid AGC Work Mode[0x7], Get AVG GAIN Failed!"));
    const std::vector<i16> in(2 * kFrame, 1000);
    std::vector<i16> out(2 * kFrame);
    // Deletion leaves a work count that matches none of these, so even 0 channels are refused.
    for (u32 chn : {0u, 1u, 2u}) {
        EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudAgcProcess(chn, in.data(), kRate48k, kFrame, out.data())) << chn;
    }
}

TEST_F(AgcTest, Switches)
{
    Init();
    // Drops the messages of the initialisation, so those checked below come from the switches.
    log.Clear();
    // Setting the value already in place succeeds and leaves just a log entry; the same holds for
    // the work channel count further down.
    EXPECT_EQ(AUD_ENG_OK, AudAgcEnable(1));
    EXPECT_TRUE(log.Has("[AudAgcEnable]Cur AGC Enable Status is 1, don't Set!"));
    EXPECT_EQ(AUD_ENG_OK, AudAgcEnable(0));
    EXPECT_TRUE(log.Has("AGC Status Is Change, bEnableAgc=0"));
    EXPECT_EQ(0u, info->bEnableAgc);

    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudAgcSetWorkChnNum(4));
    EXPECT_TRUE(log.Has("[AudAgcSetWorkChnNum]Bad ChnNum[4], Set AGC ChnNum Failed!"));
    // The message still shows a count of 1, so the refused 4 did not change it.
    EXPECT_EQ(AUD_ENG_OK, AudAgcSetWorkChnNum(1));
    EXPECT_TRUE(log.Has("[AudAgcSetWorkChnNum]Cur AGC enWorkChnNum[0x1], don't Set!"));
    EXPECT_EQ(AUD_ENG_OK, AudAgcSetWorkChnNum(2));
    EXPECT_TRUE(log.Has("[AudAgcSetWorkChnNum]AGC ChnNum Status Is Change, chnNum=2"));
    EXPECT_EQ(AUD_AGC_CHN_STEREO, info->enWorkChnNum);
}

TEST_F(AgcTest, SingleInstanceCreationErrorsHandOutNoMemory)
{
    EXPECT_EQ(nullptr, AudAgcCreate(1, kRate48k, kFrame, nullptr));
    EXPECT_TRUE(log.Has("[AudAgcCreate]Check pointer Failed ! ppvManualBase is NULL ~!"));
    // The rows fail at different stages. A count of 4 is stopped by the adapter's own channel
    // check, a count of 0 and rate index 2 fail with an algorithm status, and a frame of 100 fails
    // at creation.
    struct Case {
        u32 chn;
        u32 rate;
        u32 frame;
        const char *log;
    } cases[] = {
        {4, kRate48k, kFrame, "[AudAgcCreate]Invalid ChnNum Num, Don't Support! chnNum = 4"},
        {0, kRate48k, kFrame, "[AudAgcCreate]Alg Process Failed! ret=0xc009000a"},
        {1, 2, kFrame, "[AudAgcCreate]Alg Process Failed! ret=0xc0090003"},
        {1, kRate48k, 100, "[AudAgcCreate]Create AGC Failed! Alg Process enErrorCode=0xc009000e"},
    };
    for (const Case &c : cases) {
        // Starts as a non-null dummy, so finding null afterwards proves that the failed call
        // cleared it.
        void *memory = reinterpret_cast<void *>(1);
        EXPECT_EQ(nullptr, AudAgcCreate(c.chn, c.rate, c.frame, &memory)) << c.log;
        EXPECT_EQ(nullptr, memory) << c.log;
        EXPECT_TRUE(log.Has(c.log)) << c.log;
    }
    // The playback path's own stereo instance.
    void *memory = nullptr;
    AgcInstance *agc = AudAgcCreate(2, kRate48k, kFrame, &memory);
    ASSERT_NE(nullptr, agc);
    EXPECT_NE(nullptr, memory);
    EXPECT_TRUE(log.Has("[AudAgcCreate]Create AGC Success! chnNum = 2"));
    // A delete with either argument missing is refused with a log message, so the instance and its
    // memory are released by the complete call at the end.
    AudAgcDelete(nullptr, memory);
    EXPECT_TRUE(log.Has("[AudAgcDelete]Check pointer Failed ! handle is NULL ~!"));
    AudAgcDelete(agc, nullptr);
    EXPECT_TRUE(log.Has("[AudAgcDelete]Check pointer Failed ! pvManualBase is NULL ~!"));
    AudAgcDelete(agc, memory);
}

TEST_F(AgcTest, FagcReplacesTheConferenceAgcWhenConfigured)
{
    *AudmGetFagcXml() = AudFagcCfg{1, 1, 3, 9};
    Init();
    EXPECT_EQ(1u, info->fagcCfg);
    EXPECT_EQ(1u, info->bFagcOn);
    ASSERT_NE(nullptr, info->fagcMono);
    ASSERT_NE(nullptr, info->fagcStereo);
    EXPECT_EQ(3u, info->fagcMono->targetLevel);
    EXPECT_EQ(9u, info->fagcMono->compressGain);
    EXPECT_EQ(1u, info->fagcMono->limiterEnable);
    EXPECT_EQ(2u, info->fagcStereo->channels);

    // A loud tone: while bFagcOn is set the frames go through the FAGC pair
    // (the same as reference instances of the same settings give), else
    // through the conference AGC; switching moves between them.
    const FagcParams params[2] = {{1, FAGC_MODE_ON, 1, 3, 9, 1}, {1, FAGC_MODE_ON, 2, 3, 9, 1}};
    // The reference instances get the same settings as the adapter's pair, one mono and one
    // stereo, so equal input must give equal output, sample for sample.
    FagcInstance *reference[2] = {FAGCCreate(&params[0], nullptr), FAGCCreate(&params[1], nullptr)};
    ASSERT_NE(nullptr, reference[0]);
    ASSERT_NE(nullptr, reference[1]);
    const struct {
        u32 fagcOn;
        bool likeFagc;
    } steps[] = {{1, true}, {0, false}, {1, true}};
    // FAGC is switched on, off and on again, to show that its instances continue where they
    // stopped.
    for (const auto &step : steps) {
        __atomic_store_n(&info->bFagcOn, step.fagcOn, __ATOMIC_RELAXED);
        for (u32 chn : {1u, 2u}) {
            ASSERT_EQ(AUD_ENG_OK, AudAgcSetWorkChnNum(chn));
            bool same = true;
            for (u32 frame = 0; frame < 200; frame++) {
                // A frame of 384 samples holds exactly 8 periods of 1 kHz at 48 kHz, so each frame
                // starts at phase zero and the stereo input has no jump either.
                const std::vector<i16> in = Tone(chn * kFrame, 32000.0, 1000.0, 48000.0, frame * kFrame);
                std::vector<i16> out(chn * kFrame, 0);
                std::vector<i16> want(chn * kFrame, 0);
                ASSERT_EQ(AUD_ENG_OK, AudAgcProcess(chn, in.data(), kRate48k, kFrame, out.data()));
                // The reference advances only in the steps that use FAGC. Running it in the other
                // step would move its history ahead of the adapter's instance and break the
                // comparison in the third step.
                if (step.likeFagc) {
                    ASSERT_EQ(FAGC_OK, FAGCProcess(reference[chn - 1], in.data(), want.data(), kFrame));
                }
                same = same && out == want;
            }
            // Without FAGC the expected buffer stays at zero, and the conference AGC's output has
            // to differ from it.
            EXPECT_EQ(step.likeFagc, same) << step.fagcOn << " " << chn;
        }
    }
    FAGCDel(reference[0]);
    FAGCDel(reference[1]);
    // The conference AGC is read even while FAGC is on.
    u32 gain = 0;
    EXPECT_EQ(AUD_ENG_OK, AudAgcGetAvgGain(&gain, kRate48k));
}

TEST_F(AgcTest, FagcWithoutInstancesFailsItsFrames)
{
    Init();
    // Initialisation with an empty configuration creates no FAGC instances, so setting the flag by
    // hand sends frames to handles that do not exist.
    __atomic_store_n(&info->bFagcOn, 1u, __ATOMIC_RELAXED);
    const std::vector<i16> in(kFrame, 1000);
    std::vector<i16> out(kFrame);
    // The status of the FAGC call is passed on unchanged, which is why a plain 4 is expected
    // instead of one of the adapter's codes.
    EXPECT_EQ(4u, AudAgcProcess(1, in.data(), kRate48k, kFrame, out.data()));
    EXPECT_TRUE(log.Has("[AudAgcProcess]FAGCProcess failed. ret[4]"));
    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudFagcProcess(info, 3, in.data(), out.data(), kFrame));
    EXPECT_EQ(AUD_ENG_ERR_BAD_VALUE, AudFagcProcess(nullptr, 1, in.data(), out.data(), kFrame));
}

TEST_F(AgcTest, FagcSettingsTheKernelRefusesFailTheInit)
{
    *AudmGetFagcXml() = AudFagcCfg{1, 0, 16, 9};
    // Calls AudAgcInit directly because the Init helper asserts success. The target level of 16 is
    // refused, so no mono instance is kept and the flag stays off.
    EXPECT_EQ(AUD_ENG_ERR_STEP_3, AudAgcInit());
    EXPECT_TRUE(log.Has("Create AGC-mono failed[3]"));
    EXPECT_TRUE(log.Has("Create AGC failed"));
    EXPECT_EQ(nullptr, info->fagcMono);
    EXPECT_EQ(0u, info->bFagcOn);
}

}  // namespace
