// The EQ and VE adapters: the EQ's 8 ms / 10 ms framing and its errors, the
// playback and microphone VE set-up, and real frames through the VE kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "aud_engine_result.h"
#include "auds_eq_ve.h"
#include "auds_eq_ve_internal.h"
#include "dsp_test_log.h"
#include "ve_api.h"

namespace {

// Drives the EQ and VE adapters and judges them by returned codes, output samples and the lines a
// log recorder kept. The fixtures set the order: logging starts before an adapter is made and
// stops after it is deleted, so its lines from creation on are caught. EQ cases feed 384-sample
// frames and read the handle's two counters to follow the 480-sample blocks. VE cases read
// settings back from the kernel with VE_Control, or run tones and compare input and output levels.
constexpr u32 kFrame = AUD_EQ_FRAME_SAMPLES;
// Fill for output buffers. It is not zero, so a test can tell a buffer the adapter left alone from
// one it silenced.
constexpr i16 kUntouched = 0x5a5a;

// The phase follows start + i, so a caller that passes frame * samples as start gets one unbroken
// tone over many frames. The product is cut to i16 toward zero, so amplitude must stay within
// 32767.
std::vector<i16> Tone(u32 samples, double amplitude, double hz, u32 start = 0)
{
    std::vector<i16> out(samples);
    for (u32 i = 0; i < samples; i++) {
        out[i] = static_cast<i16>(amplitude * std::sin(2.0 * M_PI * hz * (start + i) / 48000.0));
    }
    return out;
}

// Works in double because squares of full-scale samples soon pass 32 bits. n must not be 0, since
// 0 / 0 gives NaN. Over a stereo buffer it gives one level for both channels together.
double Rms(const i16 *x, u32 n)
{
    double sum = 0;
    for (u32 i = 0; i < n; i++) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(sum / n);
}

class EqTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.Start();
        eq = AudEqCreate();
        ASSERT_NE(nullptr, eq);
    }
    void TearDown() override
    {
        AudEqDelete(eq);
        // The logger holds a pointer to the log member, so it must be taken off before the fixture
        // is destroyed.
        log.Stop();
    }
    dsptest::LogRecorder log;
    AudEqHandle *eq = nullptr;
};

// The adapter holds one 8 ms frame back and the EQ one 10 ms block (its
// hop): with flat gains the input comes back 384 + 480 samples late, within
// the window overlap sum's rounding (2 of 30000).
TEST_F(EqTest, FirstFramesAreSilentThenFlatInputComesBackAFrameAndABlockLate)
{
    const u32 calls = 12;
    // 384 + 480 = 864, so the first two calls are silent throughout and the input's first sample
    // appears at index 96 of the third (2 * 384 + 96).
    const u32 lag = kFrame + AUD_EQ_BLOCK_SAMPLES;
    std::vector<i16> in(calls * kFrame);
    for (u32 i = 0; i < in.size(); i++) {
        // A ramp from 1: no input sample is 0, and output that is k samples out of place is off by
        // k.
        in[i] = static_cast<i16>(i % 30000 + 1);
    }
    std::vector<i16> out(kFrame, kUntouched);
    for (u32 call = 1; call <= calls; call++) {
        log.Clear();
        ASSERT_EQ(AUD_ENG_OK, AudEqProcess(eq, in.data() + (call - 1) * kFrame, kFrame, out.data())) << call;
        if (call == 1) {
            EXPECT_EQ(std::vector<i16>(kFrame, 0), out);
            EXPECT_TRUE(log.Has("[AudEqProcess]No Enough Data For Process! ulInDataBufLen[384]"));
        }
        for (u32 i = 0; i < kFrame; i++) {
            const u32 t = (call - 1) * kFrame + i;
            const int expected = t < lag ? 0 : in[t - lag];
            ASSERT_NEAR(expected, out[i], 2) << "call " << call << " sample " << i;
        }
        // Five calls process four blocks; the sixth is served from the output alone.
        if (call == 6) {
            // Left in the input after each call: 384, 288, 192, 96, 0, then 384 again, as call 2
            // has 768 and spends 480. The output keeps 0, 96, 192, 288, 384 and then 0, because
            // each block adds 480 and each call takes 384.
            EXPECT_EQ(kFrame, eq->inCount);
            EXPECT_EQ(0u, eq->outCount);
        }
        EXPECT_LE(eq->inCount, AUD_EQ_BUF_SAMPLES);
        EXPECT_LE(eq->outCount, kFrame);
    }
}

// Bass, mid and treble through the real EQ: a tone in each range comes out
// with that range's gain.
TEST_F(EqTest, BassMidTrebleGainsShapeTonesInTheirRanges)
{
    const i16 gains[AUD_EQ_BASS_MID_TREBLE] = {6, 0, -6};
    ASSERT_EQ(AUD_ENG_OK, AudEqSetGain(eq, gains));
    const struct {
        double hz;
        double dB;
    } cases[] = {{300.0, 6.0}, {2000.0, 0.0}, {15000.0, -6.0}};
    for (const auto &c : cases) {
        const u32 calls = 60;
        const std::vector<i16> in = Tone(calls * kFrame, 4000.0, c.hz);
        std::vector<i16> out(calls * kFrame);
        for (u32 call = 0; call < calls; call++) {
            ASSERT_EQ(AUD_ENG_OK, AudEqProcess(eq, in.data() + call * kFrame, kFrame, out.data() + call * kFrame));
        }
        // Skips 20 frames (160 ms) so that the 864-sample delay and the filters' start are not
        // measured. The 40 frames left hold whole periods of each tone, 96 at 300 Hz, so the delay
        // does not alter the RMS.
        const u32 from = 20 * kFrame;
        const double gain = 20.0 * std::log10(Rms(out.data() + from, calls * kFrame - from) /
                                              Rms(in.data() + from, calls * kFrame - from));
        EXPECT_NEAR(c.dB, gain, 0.5) << c.hz << " Hz";
    }
}

TEST_F(EqTest, InputThatWouldPassTheBufferIsRefusedWhole)
{
    const std::vector<i16> in(1200, 100);
    std::vector<i16> out(kFrame, kUntouched);
    ASSERT_EQ(AUD_ENG_OK, AudEqProcess(eq, in.data(), 1200, out.data()));
    const u32 waiting = eq->inCount;
    // One call runs one block at most: two would fit in 1200 samples, yet 720 stay.
    EXPECT_EQ(1200u - 480u, waiting);
    std::fill(out.begin(), out.end(), kUntouched);
    // 720 + 1200 = 1920 would pass the buffer. None of the new samples may be taken, or the stream
    // would go on from a partial input.
    EXPECT_EQ(AUD_ENG_ERR_PROCESS, AudEqProcess(eq, in.data(), 1200, out.data()));
    EXPECT_TRUE(log.Has("[AudEqProcess]Eq In Data Buf Is Full, Fill In Data Failed!! ulInDataBufLen[720]"));
    EXPECT_EQ(waiting, eq->inCount);
    EXPECT_EQ(std::vector<i16>(kFrame, kUntouched), out);
}

TEST_F(EqTest, MissingArgumentsAreRefused)
{
    i16 samples[kFrame] = {};
    const i16 gains[AUD_EQ_BASS_MID_TREBLE] = {};
    struct Case {
        AudEqHandle *handle;
        const i16 *in;
        i16 *out;
        const char *name;
    } cases[] = {
        {nullptr, samples, samples, "pstEqHandle"},
        {eq, nullptr, samples, "pwInData"},
        {eq, samples, nullptr, "pwOutData"},
    };
    for (const Case &c : cases) {
        log.Clear();
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudEqProcess(c.handle, c.in, kFrame, c.out)) << c.name;
        EXPECT_TRUE(log.Has(std::string("[AudEqProcess]Check pointer Failed ! ") + c.name + " is NULL ~!"));
    }
    EXPECT_EQ(0u, eq->inCount);
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudEqSetGain(nullptr, gains));
    EXPECT_TRUE(log.Has("[AudEqSetGain]Check pointer Failed ! pstEqHandle is NULL ~!"));
    EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudEqSetGain(eq, nullptr));
    EXPECT_TRUE(log.Has("[AudEqSetGain]Check pointer Failed ! pstEqGain is NULL ~!"));
    AudEqDelete(nullptr);
}

TEST_F(EqTest, BassMidTrebleSpreadOverTheEightBands)
{
    // Three gains become eight: bass goes to bands 0 to 2, mid to 3 to 5 and treble to 6 and 7.
    const i16 gains[AUD_EQ_BASS_MID_TREBLE] = {3, 0, -3};
    ASSERT_EQ(AUD_ENG_OK, AudEqSetGain(eq, gains));
    EXPECT_TRUE(log.Has("[AudEqSetGain]GAIN: Bass[3] Mid[0] Treble[-3] "));
    EXPECT_TRUE(log.Has("[AudEqSetGain]BAND GAIN: B0[3] B1[3] B2[3] B3[0] B4[0] B5[0] B6[-3] B7[-3] ."));
}

// Reads one VE setting back from the kernel.
VE_CTRL_S Read(void *ve, u32 command, float *array = nullptr)
{
    VE_CTRL_S ctrl = {};
    ctrl.array = array;
    EXPECT_EQ(VE_OK, VE_Control(ve, command, &ctrl)) << command;
    return ctrl;
}

void ExpectCurve(void *ve, const std::vector<float> &curve)
{
    std::vector<float> got(9, 99.0f);
    Read(ve, VE_CMD_GET_DIRECT_EQ_CURVE, got.data());
    EXPECT_EQ(curve, got);
}

class VeTest : public ::testing::Test {
protected:
    void SetUp() override { log.Start(); }
    void TearDown() override { log.Stop(); }
    dsptest::LogRecorder log;
};

TEST_F(VeTest, PlaybackVeIsStereoWithItsSettings)
{
    void *ve = AudVeCreate();
    ASSERT_NE(nullptr, ve);
    // The kernel starts with all four switches on, target level -9, boost 2, scale 0.66 and a flat
    // curve, so the values below show that AudVeCreate's own settings took effect.
    const VE_CTRL_S status = Read(ve, VE_CMD_GET_STATUS);
    EXPECT_EQ(2u, status.channels);
    EXPECT_EQ(VE_RATE_48K, status.rateCode);
    EXPECT_EQ(0u, status.tsSwitch);
    EXPECT_EQ(1u, status.eqSwitch);
    EXPECT_EQ(0u, status.vbSwitch);
    EXPECT_EQ(0u, status.drcSwitch);
    EXPECT_FLOAT_EQ(-15.0f, Read(ve, VE_CMD_GET_DRC_TARGET_LEVEL).drcTargetLevel);
    EXPECT_FLOAT_EQ(1.0f, Read(ve, VE_CMD_GET_VB_BOOST).vbBoost);
    EXPECT_FLOAT_EQ(0.0f, Read(ve, VE_CMD_GET_ADAPTIVE_EQ_GAIN).eqScale);
    ExpectCurve(ve, {1.0f, 1.0f, 2.0f, 2.0f, 3.0f, -3.0f, -1.0f, 0.0f, 3.0f});
    // Every setting, the virtual-bass filters too, was taken.
    EXPECT_FALSE(log.Has("Failed"));
    AudVeDel(ve);
    AudVeDel(nullptr);
}

TEST_F(VeTest, PlaybackFrameErrorsLeaveTheOutputUntouched)
{
    void *ve = AudVeCreate();
    ASSERT_NE(nullptr, ve);
    std::vector<i16> in(2 * 480, 1000);
    std::vector<i16> out(2 * 480, kUntouched);
    float gain = 0;
    struct Case {
        void *ve;
        const i16 *in;
        u32 n;
        i16 *out;
        float *gain;
        const char *log;
    } cases[] = {
        {nullptr, in.data(), kFrame, out.data(), &gain, "Check pointer Failed ! pstVeHandle is NULL ~!"},
        {ve, nullptr, kFrame, out.data(), &gain, "Check pointer Failed ! pwInData is NULL ~!"},
        {ve, in.data(), kFrame, nullptr, &gain, "Check pointer Failed ! pwOutData is NULL ~!"},
        {ve, in.data(), kFrame, out.data(), nullptr, "Check pointer Failed ! pfAvgGain is NULL ~!"},
        {ve, in.data(), 480, out.data(), &gain, "[AudVeProcess]Must be 8ms Sample Num"},
    };
    for (const Case &c : cases) {
        log.Clear();
        // A wrong sample count returns the same code as a missing pointer, so the log line is what
        // tells the rows apart.
        EXPECT_EQ(AUD_ENG_ERR_NULL_PTR, AudVeProcess(c.ve, c.in, c.n, c.out, c.gain)) << c.log;
        EXPECT_TRUE(log.Has(c.log)) << c.log;
    }
    EXPECT_EQ(std::vector<i16>(2 * 480, kUntouched), out);
    AudVeDel(ve);
}

TEST_F(VeTest, PlaybackFramesThroughTheKernelStayBounded)
{
    void *ve = AudVeCreate();
    ASSERT_NE(nullptr, ve);
    std::vector<i16> out(2 * kFrame);
    double inRms = 0;
    double outRms = 0;
    for (u32 frame = 0; frame < 100; frame++) {
        std::vector<i16> in = Tone(kFrame, 30000.0, 1000.0, frame * kFrame);
        const std::vector<i16> right = Tone(kFrame, 20000.0, 300.0, frame * kFrame);
        // The frame is not interleaved: 384 left samples come first, then 384 right ones.
        in.insert(in.end(), right.begin(), right.end());
        // Starts below 0, so the check for a positive gain fails if the call leaves it unwritten.
        float gain = -1.0f;
        ASSERT_EQ(AUD_ENG_OK, AudVeProcess(ve, in.data(), kFrame, out.data(), &gain)) << frame;
        EXPECT_TRUE(std::isfinite(gain));
        EXPECT_GT(gain, 0.0f);
        if (frame >= 50) {
            inRms += Rms(in.data(), 2 * kFrame);
            outRms += Rms(out.data(), 2 * kFrame);
        }
    }
    // The EQ curve shapes the level, within a few dB of the input.
    EXPECT_GT(outRms, inRms / 4);
    EXPECT_LT(outRms, inRms * 4);
    AudVeDel(ve);
}

// Adds the microphone VE, which lives in a shared record instead of behind a handle: AudAmVeInit
// fills it, AudGetAmVeInfoPtr gives its address and AudAmVeDel empties it.
class AmVeTest : public VeTest {
protected:
    void SetUp() override
    {
        VeTest::SetUp();
        ASSERT_EQ(AUD_ENG_OK, AudAmVeInit());
        info = AudGetAmVeInfoPtr();
    }
    void TearDown() override
    {
        AudAmVeDel();
        VeTest::TearDown();
    }
    void Enable(u32 on) { __atomic_store_n(&info->enableAmVE, on, __ATOMIC_RELAXED); }
    AudAmVeInfo *info = nullptr;
};

TEST_F(AmVeTest, InitMakesAMonoAndAStereoVeSwitchedOff)
{
    EXPECT_EQ(0u, info->enableAmVE);
    EXPECT_EQ(8192, info->amVeDigitGain);
    ASSERT_NE(nullptr, info->monoVe);
    ASSERT_NE(nullptr, info->stereoVe);
    const struct {
        void *ve;
        u32 channels;
    } ves[] = {{info->monoVe, 1}, {info->stereoVe, 2}};
    for (const auto &v : ves) {
        EXPECT_EQ(v.channels, Read(v.ve, VE_CMD_GET_STATUS).channels);
        EXPECT_FLOAT_EQ(0.3f, Read(v.ve, VE_CMD_GET_ADAPTIVE_EQ_GAIN).eqScale);
        ExpectCurve(v.ve, {0.0f, -1.0f, -1.0f, 0.0f, 0.0f, -2.0f, -2.0f, 0.0f, 0.0f});
    }
    // The record stays readable after deletion, with both pointers cleared. TearDown then deletes
    // a second time, which must do no harm.
    AudAmVeDel();
    EXPECT_EQ(nullptr, info->monoVe);
    EXPECT_EQ(nullptr, info->stereoVe);
    EXPECT_EQ(0u, info->enableAmVE);
}

TEST_F(AmVeTest, FramesPassUnchangedWhileOffOrRefused)
{
    const std::vector<i16> tone = Tone(2 * kFrame, 12000.0, 700.0);
    struct Case {
        u32 enable;
        u32 mode;
        // Here n counts the samples of all channels, 768 for stereo, unlike AudVeProcess, which
        // takes the count for one channel.
        u32 n;
        const char *log;
    } cases[] = {
        {0, AUD_AM_VE_MODE_MONO, kFrame, nullptr},
        {0, AUD_AM_VE_MODE_STEREO, 2 * kFrame, nullptr},
        {1, 2, kFrame, "[AudAmVeProcess]AM VE INVALID PARAM, enAMWorkMode [2]"},
        {1, AUD_AM_VE_MODE_MONO, AUD_AM_VE_WORK_BYTES / 2 + 1, "[AudAmVeProcess]Secure Function Check Failed"},
    };
    for (const Case &c : cases) {
        log.Clear();
        Enable(c.enable);
        // Holds one sample more than the work area, so the row with the too large n still
        // describes real memory.
        std::vector<i16> buf(AUD_AM_VE_WORK_BYTES / 2 + 1, 0);
        std::copy(tone.begin(), tone.end(), buf.begin());
        const std::vector<i16> before = buf;
        AudAmVeProcess(c.mode, buf.data(), c.n);
        EXPECT_EQ(before, buf) << c.mode << " " << c.n;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Has(c.log)) << c.log;
        }
    }
    AudAmVeProcess(AUD_AM_VE_MODE_MONO, nullptr, kFrame);
    EXPECT_TRUE(log.Has("[AudAmVeProcess]Check pointer Failed ! pwData is NULL ~!"));
}

TEST_F(AmVeTest, DigitalGainComesBeforeTheVeOnEveryChannel)
{
    Enable(1);
    // With gain 0 the kernel gets silence and returns silence, so a nonzero sample marks a part of
    // the buffer that missed the gain.
    info->amVeDigitGain = 0;
    struct Case {
        u32 mode;
        u32 n;
    } cases[] = {{AUD_AM_VE_MODE_MONO, kFrame}, {AUD_AM_VE_MODE_STEREO, 2 * kFrame}};
    for (const Case &c : cases) {
        std::vector<i16> buf = Tone(c.n, 20000.0, 1000.0);
        AudAmVeProcess(c.mode, buf.data(), c.n);
        EXPECT_EQ(std::vector<i16>(c.n, 0), buf) << c.mode;
    }
}

TEST_F(AmVeTest, MicrophoneFramesThroughTheKernelStayBounded)
{
    Enable(1);
    struct Case {
        u32 mode;
        u32 n;
    } cases[] = {{AUD_AM_VE_MODE_MONO, kFrame}, {AUD_AM_VE_MODE_STEREO, 2 * kFrame}};
    for (const Case &c : cases) {
        double inRms = 0;
        double outRms = 0;
        bool changed = false;
        for (u32 frame = 0; frame < 60; frame++) {
            // 500 Hz has 96 samples a period and 384 samples hold four, so both halves of a stereo
            // buffer start at phase 0 and neither jumps between frames.
            const std::vector<i16> in = Tone(c.n, 16000.0, 500.0, frame * c.n);
            std::vector<i16> buf = in;
            AudAmVeProcess(c.mode, buf.data(), c.n);
            // The level bounds would also hold for a buffer that was never touched; this shows
            // that processing took place.
            changed = changed || buf != in;
            if (frame >= 30) {
                inRms += Rms(in.data(), c.n);
                outRms += Rms(buf.data(), c.n);
            }
        }
        EXPECT_TRUE(changed) << c.mode;
        EXPECT_GT(outRms, inRms / 4) << c.mode;
        EXPECT_LT(outRms, inRms * 4) << c.mode;
    }
    // The log was not cleared in the loop, so this covers each frame of both modes.
    EXPECT_FALSE(log.Has("Ve Pro Failed"));
}

}  // namespace
