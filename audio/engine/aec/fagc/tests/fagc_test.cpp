// The fast AGC: creation and control, the framing and its lag, the
// fixed-point helpers and the gain table, the detector's silence and the
// cross-fade, the limiter, and generated speech through the stand-in's
// three-band split (and without the library).
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "auds_ctrl.h"
#include "fagc.h"
#include "apa_lib.h"
#include "fagc_internal.h"
#include "nuvi_testing.h"

namespace {

// Drives the AGC both through its public calls and through internal steps such as CalcAndApplyGain
// and FAGCCalcTable, reading the channel state directly. Test signals come from Speech, which
// gives peak-1 doubles, and Scaled, which turns them into 16-bit samples at a chosen peak. RunMono
// feeds them in 384-sample calls and shifts the result back by one call, so input and output share
// indices. Tests that depend on the band split run inside WithSplit, whose library folder setting
// ends with its child process.
constexpr u32 kCall = FAGC_CALL_SAMPLES;
constexpr double kRate = 48000.0;

std::string Real(const std::string &path)
{
    // With a null buffer realpath allocates the result, so it is freed here. A path that cannot be
    // resolved is passed on unchanged, and free then gets a null pointer, which it accepts.
    char *real = realpath(path.c_str(), nullptr);
    std::string out = real != nullptr ? real : path;
    free(real);
    return out;
}

// Runs fn in a child whose engine library folder holds the 3A stand-in
// (withLibrary) or nothing.
void WithSplit(bool withLibrary, const std::function<void()> &fn)
{
    nuvi::testing::ExpectChildPasses([&] {
        // Created inside the child so that the empty folder lives until fn has returned.
        nuvi::testing::TempDir empty;
        const std::string folder = withLibrary ? nuvi::testing::BuildLibDir() : empty.path();
        // A failing ASSERT leaves the lambda at once, so fn does not run against the wrong folder.
        ASSERT_EQ(0u, AudCtrlSetLibraryFolder(Real(folder).c_str()));
        fn();
    });
}

// The instance comes out enabled and in mode 2, the one mode that processes; tests that need
// another mode or a disabled instance change the fields afterwards. Ranges are not checked here,
// so rejected values can be built too.
FagcParams Params(u32 channels, u16 target, u16 compress, u8 limiter)
{
    FagcParams p = {};
    p.enable = 1;
    p.mode = FAGC_MODE_ON;
    p.channels = channels;
    p.targetLevel = target;
    p.compressGain = compress;
    p.limiterEnable = limiter;
    return p;
}

// Speech-like: a voiced harmonic series with a gliding pitch, shaped by
// syllables of about 200 ms with short pauses; peak amplitude 1.
std::vector<double> Speech(size_t samples)
{
    std::vector<double> out(samples);
    double phase = 0.0;
    // A fixed seed makes the noise, and so the whole signal, the same on every run.
    unsigned seed = 12345;
    for (size_t n = 0; n < samples; n++) {
        const double t = n / kRate;
        const double f0 = 210.0 + 30.0 * sin(2.0 * M_PI * 0.7 * t);
        // The phase is accumulated rather than computed as f0 times t, so the pitch can glide
        // between 180 and 240 Hz without jumps in the waveform.
        phase += 2.0 * M_PI * f0 / kRate;
        double v = 0.0;
        for (int h = 1; h <= 12; h++) {
            const double formant =
                exp(-pow((h * f0 - 800.0) / 400.0, 2)) + 0.7 * exp(-pow((h * f0 - 1800.0) / 500.0, 2));
            v += formant * sin(h * phase);
        }
        seed = seed * 1103515245u + 12345u;
        // The upper half of the seed, 0..65535, maps to -1 up to just under 1, so the noise stays
        // within 0.02 before the envelope.
        v += 0.02 * ((seed >> 16) / 32768.0 - 1.0);
        const double syllable = fmod(t, 0.25);
        // A syllable lasts 200 ms and is followed by 50 ms of exact zeros, noise included, since
        // the envelope multiplies the whole sum. The period is 12000 samples, the window length
        // SpeechSettlesAtTheTarget measures with.
        const double env = syllable < 0.2 ? sin(M_PI * syllable / 0.2) : 0.0;
        out[n] = v * env;
    }
    double peak = 0.0;
    for (double v : out) {
        peak = fabs(v) > peak ? fabs(v) : peak;
    }
    // Dividing by the largest magnitude makes the peak exactly 1, so the level given to Scaled is
    // the true peak level of the signal.
    for (double &v : out) {
        v /= peak;
    }
    return out;
}

// Turns a peak-1 signal into samples peaking at peakDbfs: -20 gives an amplitude of about 3277,
// -40 about 328. Values are rounded, and those beyond the 16-bit range are clamped instead of
// wrapping.
std::vector<i16> Scaled(const std::vector<double> &x, double peakDbfs)
{
    const double a = 32767.0 * pow(10.0, peakDbfs / 20.0);
    std::vector<i16> out(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        const long v = lrint(x[i] * a);
        out[i] = static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return out;
}

// Mono through an instance, call by call; the output aligned with the input
// (the one-call lag removed).
std::vector<i16> RunMono(FagcInstance *fagc, const std::vector<i16> &in)
{
    std::vector<i16> out(in.size(), 0);
    std::vector<i16> buf(kCall);
    // A tail shorter than one call is not fed. The last 384 samples of the result also stay zero,
    // because no further call fetches them.
    for (size_t at = 0; at + kCall <= in.size(); at += kCall) {
        EXPECT_EQ(FAGC_OK, FAGCProcess(fagc, in.data() + at, buf.data(), kCall));
        // The first call writes nothing, so there is no block to store. The call at sample 768
        // returns the samples that went in at 384, hence the shift by one call.
        if (at >= kCall) {
            memcpy(out.data() + at - kCall, buf.data(), kCall * sizeof(i16));
        }
    }
    return out;
}

// Peak level over the half-open range from..to, cut at the end of the signal.
double PeakDbfs(const std::vector<i16> &x, size_t from, size_t to)
{
    // The tiny start value keeps the logarithm finite when the range holds only zeros; the result
    // is then about -270 dB.
    double peak = 1e-9;
    for (size_t i = from; i < to && i < x.size(); i++) {
        peak = fabs(static_cast<double>(x[i])) > peak ? fabs(static_cast<double>(x[i])) : peak;
    }
    return 20.0 * log10(peak / 32768.0);
}

TEST(FagcCreateTest, ParametersVersionAndStatus)
{
    struct Case {
        const char *name;
        FagcParams params;
        u32 status;
    };
    // Params sets mode 2 itself, so the out-of-range mode has to be put in afterwards.
    FagcParams badMode = Params(1, 3, 9, 1);
    badMode.mode = 3;
    const std::vector<Case> cases = {
        {"mono", Params(1, 3, 9, 1), FAGC_OK},
        {"stereo", Params(2, 0, 0, 0), FAGC_OK},
        {"highest target and gain", Params(1, 15, 25, 1), FAGC_OK},
        {"target 16", Params(1, 16, 9, 1), FAGC_ERR_PARAM},
        {"compression 26", Params(1, 3, 26, 1), FAGC_ERR_PARAM},
        {"no channel", Params(0, 3, 9, 1), FAGC_ERR_PARAM},
        {"three channels", Params(3, 3, 9, 1), FAGC_ERR_PARAM},
        {"mode 3", badMode, FAGC_ERR_PARAM},
    };
    for (const Case &c : cases) {
        // 77 is none of the status codes, so a status that creation failed to write would show up.
        u32 status = 77;
        FagcInstance *fagc = FAGCCreate(&c.params, &status);
        EXPECT_EQ(c.status, status) << c.name;
        EXPECT_EQ(c.status == FAGC_OK, fagc != nullptr) << c.name;
        if (fagc != nullptr) {
            FagcStatus st = {};
            ASSERT_EQ(FAGC_OK, FAGCControl(fagc, FAGC_CMD_GET_STATUS, &st));
            EXPECT_EQ(1, st.enable);
            EXPECT_EQ(1, st.inited);
            EXPECT_EQ(0u, st.counter);
            EXPECT_EQ(c.params.channels, st.channels);
            EXPECT_EQ(c.params.targetLevel, st.targetLevel);
            EXPECT_EQ(c.params.compressGain, st.compressGain);
            EXPECT_EQ(c.params.limiterEnable, st.limiterEnable);
            EXPECT_EQ(c.params.channels == 2, fagc->chn2 != nullptr) << c.name;
            // Gains are fixed point with 65536 as 1.0, so a new channel starts at unity gain.
            EXPECT_EQ(65536, fagc->chn1->gain);
            EXPECT_EQ(15360, fagc->chn1->vad.meanLongTerm);
            EXPECT_EQ(3, fagc->chn1->vad.counter);
        }
        // The rejected cases reach this with a null instance, which must be accepted as well.
        FAGCDel(fagc);
    }
    u32 status = 77;
    EXPECT_EQ(nullptr, FAGCCreate(nullptr, &status));
    EXPECT_EQ(FAGC_ERR_PARAM, status);
    FAGCDel(nullptr);

    const char *version = nullptr;
    EXPECT_EQ(FAGC_ERR_VERSION, FAGCGetVersion(nullptr));
    EXPECT_EQ(FAGC_OK, FAGCGetVersion(&version));
    EXPECT_STREQ("FAGC 1.0.0", version);
}

TEST(FagcControlTest, CommandsAndErrors)
{
    FagcParams p = Params(2, 3, 9, 1);
    FagcInstance *fagc = FAGCCreate(&p, nullptr);
    ASSERT_NE(nullptr, fagc);
    FagcStatus st = {};
    EXPECT_EQ(FAGC_ERR_PARAM, FAGCControl(nullptr, FAGC_CMD_GET_STATUS, &st));
    EXPECT_EQ(FAGC_ERR_PARAM, FAGCControl(fagc, FAGC_CMD_GET_STATUS, nullptr));
    // Command 3 is the first value past the three defined ones.
    EXPECT_EQ(FAGC_ERR_PARAM, FAGCControl(fagc, 3, &st));

    st.enable = 0;
    EXPECT_EQ(FAGC_OK, FAGCControl(fagc, FAGC_CMD_ENABLE, &st));
    EXPECT_EQ(0, fagc->enable);

    // A new configuration rebuilds both channels' tables and keeps the gain.
    fagc->chn1->gain = 123456;
    // The record is cleared first, so the new configuration carries just the three fields set
    // below.
    st = {};
    st.targetLevel = 9;
    st.compressGain = 20;
    st.limiterEnable = 0;
    EXPECT_EQ(FAGC_OK, FAGCControl(fagc, FAGC_CMD_SET_CONFIG, &st));
    i32 expected[FAGC_TABLE_LEN];
    // The table gain is the target plus the compression, here 9 + 20 = 29. Comparing with a table
    // built from those numbers shows that both channels were rebuilt and not only their fields
    // changed.
    FAGCCalcTable(expected, 9, 29, 0);
    for (FagcChannel *chn : {fagc->chn1, fagc->chn2}) {
        EXPECT_EQ(9, chn->targetLevel);
        EXPECT_EQ(29, chn->tableGain);
        EXPECT_EQ(0, chn->limiterEnable);
        EXPECT_EQ(0, memcmp(expected, chn->gainTable, sizeof(expected)));
    }
    EXPECT_EQ(123456, fagc->chn1->gain);
    FagcStatus got = {};
    EXPECT_EQ(FAGC_OK, FAGCControl(fagc, FAGC_CMD_GET_STATUS, &got));
    // Still 0 from the enable command above.
    EXPECT_EQ(0, got.enable);
    EXPECT_EQ(9, got.targetLevel);
    EXPECT_EQ(20, got.compressGain);
    FAGCDel(fagc);
}

TEST(FagcMathTest, DivisionsAndSquareRoot)
{
    struct Div {
        i32 a;
        i16 b;
        i32 full;
        i16 half;
    };
    // Quotients truncate towards zero. A zero divisor gives the largest value of the result type
    // whatever the sign of the dividend. INT_MIN / -1 does not fit 32 bits and saturates in the
    // full version, while the 16-bit version yields 0, the low half of 2147483648. Likewise 50000
    // keeps its low 16 bits and becomes -15536.
    const std::vector<Div> divs = {
        {7, 2, 3, 3},
        {-7, 2, -3, -3},
        {5, 0, INT_MAX, 32767},
        {-5, 0, INT_MAX, 32767},
        {9, -1, -9, -9},
        {INT_MIN, -1, INT_MAX, 0},
        {100000, 2, 50000, static_cast<i16>(50000)},
    };
    for (const Div &d : divs) {
        EXPECT_EQ(d.full, FAGCDivW32W16(d.a, d.b)) << d.a << "/" << d.b;
        EXPECT_EQ(d.half, FAGCDivW32W16ResW16(d.a, d.b)) << d.a << "/" << d.b;
    }
    // Negative arguments (rounding of the deviations) give 0.
    for (i32 x : {0, -1, -5000, INT_MIN}) {
        EXPECT_EQ(0, FAGCSqrt(x)) << x;
    }
    for (i32 x : {1, 2, 3, 4, 10, 99, 100, 1000, 65535, 65536, 1 << 20, 123456789, 1 << 30, INT_MAX}) {
        const double want = sqrt(static_cast<double>(x));
        // The allowance is one step plus 0.1 %: about 1.1 for an argument of 10000 and about 47
        // for INT_MAX, whose root is near 46341.
        EXPECT_NEAR(want, FAGCSqrt(x), 1.0 + want * 1e-3) << x;
    }
}

TEST(FagcMathTest, GainTableRisesTowardsLowLevels)
{
    struct Case {
        i16 target;
        i16 gain;
        u8 limiter;
    };
    // The last rows set through command 1, far outside the creation range:
    // the table must neither wrap nor fall.
    const std::vector<Case> cases = {{3, 12, 1}, {0, 0, 0},   {15, 40, 1},  {3, 12, 0},
                                     {9, 29, 0}, {3, 200, 1}, {0, 1000, 0}, {100, 32000, 1}};
    for (const Case &c : cases) {
        i32 table[FAGC_TABLE_LEN];
        FAGCCalcTable(table, c.target, c.gain, c.limiter);
        // Higher indices stand for quieter input, so the gain may not drop along the table. The
        // tolerated dip is a thousandth of the previous entry, 65 steps at unity; below 1000 the
        // integer division makes it 0 and no dip is allowed.
        for (u32 i = 1; i < FAGC_TABLE_LEN; i++) {
            // The flat top wobbles by a few steps of its approximation.
            EXPECT_GE(table[i], table[i - 1] - table[i - 1] / 1000) << c.target << "/" << c.gain << " at " << i;
            EXPECT_GE(table[i], 0) << c.target << "/" << c.gain << " at " << i;
        }
    }
    // No compression, no limiter: unity everywhere.
    i32 unity[FAGC_TABLE_LEN];
    FAGCCalcTable(unity, 0, 0, 0);
    for (i32 v : unity) {
        EXPECT_EQ(65536, v);
    }
    // The quietest level gets about target + compression gain... at most.
    i32 table[FAGC_TABLE_LEN];
    FAGCCalcTable(table, 3, 12, 1);
    // The last entry belongs to the quietest level. The table gain of 12 dB would be a factor of
    // about 3.98, or roughly 260900 in the table; the upper bound leaves half a dB above that.
    const double top = 20.0 * log10(table[FAGC_TABLE_LEN - 1] / 65536.0);
    EXPECT_GT(top, 6.0);
    EXPECT_LT(top, 12.5);
}

// Unity tables (target 0, no compression, no limiter): the output is the
// input one call late, bit-exact, with the split and without.
TEST(FagcProcessTest, FramingLagsOneCall)
{
    for (bool withLibrary : {true, false}) {
        WithSplit(withLibrary, [] {
            FagcParams p = Params(2, 0, 0, 0);
            FagcInstance *fagc = FAGCCreate(&p, nullptr);
            ASSERT_NE(nullptr, fagc);
            const std::vector<i16> left = Scaled(Speech(kCall * 12), -6.0);
            std::vector<i16> right(left.size());
            for (size_t i = 0; i < right.size(); i++) {
                // The right channel has the opposite sign and half the level, so swapped or mixed
                // channels could not pass the comparisons below.
                right[i] = static_cast<i16>(-left[i] / 2);
            }
            for (u32 call = 0; call < 12; call++) {
                std::vector<i16> in(2 * kCall);
                memcpy(in.data(), left.data() + call * kCall, kCall * sizeof(i16));
                memcpy(in.data() + kCall, right.data() + call * kCall, kCall * sizeof(i16));
                // The filler 555 makes it visible whether a call wrote its output; the first one
                // must leave it in place.
                std::vector<i16> out(2 * kCall, 555);
                ASSERT_EQ(FAGC_OK, FAGCProcess(fagc, in.data(), out.data(), kCall));
                EXPECT_EQ(call + 1, fagc->counter);
                // Blocks of 480 against calls of 384 leave a remainder that changes from call to
                // call: 768 samples after the second call give one block and leave 288, then 192,
                // 96 and 0 remain. The pattern repeats every five calls, or four blocks, and 768
                // is the most either FIFO has to hold.
                EXPECT_LE(fagc->chn1->inCount, 768);
                EXPECT_LE(fagc->chn1->outCount, 768);
                if (call == 0) {
                    EXPECT_EQ(std::vector<i16>(2 * kCall, 555), out);
                    continue;
                }
                // Equality to the bit holds because unity gain leaves the full-band samples as
                // they are; the three bands only steer the gain and are not joined again into the
                // output.
                EXPECT_EQ(0, memcmp(out.data(), left.data() + (call - 1) * kCall, kCall * sizeof(i16))) << call;
                EXPECT_EQ(0, memcmp(out.data() + kCall, right.data() + (call - 1) * kCall, kCall * sizeof(i16)))
                    << call;
            }
            FAGCDel(fagc);
        });
    }
}

TEST(FagcProcessTest, DisabledOrNotInModeTwoLeavesTheOutput)
{
    std::vector<i16> in(kCall, 1000);
    struct Case {
        const char *name;
        u8 enable;
        u32 mode;
    };
    const std::vector<Case> cases = {{"disabled", 0, FAGC_MODE_ON}, {"mode 0", 1, 0}, {"mode 1", 1, 1}};
    for (const Case &c : cases) {
        FagcParams p = Params(1, 3, 9, 1);
        p.enable = c.enable;
        p.mode = c.mode;
        FagcInstance *fagc = FAGCCreate(&p, nullptr);
        ASSERT_NE(nullptr, fagc) << c.name;
        // Five calls are enough for several 480-sample blocks, so output would appear here if the
        // instance were processing.
        for (int call = 0; call < 5; call++) {
            std::vector<i16> out(kCall, -7);
            EXPECT_EQ(FAGC_OK, FAGCProcess(fagc, in.data(), out.data(), kCall)) << c.name;
            EXPECT_EQ(std::vector<i16>(kCall, -7), out) << c.name;
        }
        // Calls that return early are not counted.
        EXPECT_EQ(0u, fagc->counter) << c.name;
        std::vector<i16> out(kCall);
        EXPECT_EQ(FAGC_ERR_NULL, FAGCProcess(nullptr, in.data(), out.data(), kCall));
        // The instance is disabled or in a non-processing mode here, yet the null pointer is still
        // reported, so that check has to come before the quiet FAGC_OK return.
        EXPECT_EQ(FAGC_ERR_NULL, FAGCProcess(fagc, nullptr, out.data(), kCall));
        EXPECT_EQ(FAGC_ERR_NULL, FAGCProcess(fagc, in.data(), nullptr, kCall));
        FAGCDel(fagc);
    }
    // Blocks shorter than a call's 384 samples are refused, not read past.
    for (u32 channels : {1u, 2u}) {
        FagcParams p = Params(channels, 3, 9, 1);
        FagcInstance *fagc = FAGCCreate(&p, nullptr);
        ASSERT_NE(nullptr, fagc);
        // Room for two channel blocks of 100 samples, far less than the 384 a channel that a call
        // reads. The instance is enabled and in mode 2, so the refusal can only come from
        // frameLen.
        std::vector<i16> shortIn(2 * 100, 1000);
        std::vector<i16> out(2 * 100, -7);
        EXPECT_EQ(FAGC_ERR_PARAM, FAGCProcess(fagc, shortIn.data(), out.data(), 100)) << channels;
        EXPECT_EQ(std::vector<i16>(2 * 100, -7), out);
        EXPECT_EQ(0u, fagc->counter);
        FAGCDel(fagc);
    }
}

// Speech 10 dB below and above the target settles within 2 dB of it (the
// mean of the syllable peaks over the last two seconds).
TEST(FagcProcessTest, SpeechSettlesAtTheTarget)
{
    WithSplit(true, [] {
        const std::vector<double> speech = Speech(48000 * 6);
        for (int target : {6, 12}) {
            for (int offset : {-10, 10}) {
                // Target 6 with offset 10 would need a peak of +4 dBFS and clip in Scaled. The
                // combinations left feed peaks of -16, -22 and -2 dBFS.
                if (offset - target > 0) {
                    continue;
                }
                FagcParams p = Params(1, target, 15, 1);
                FagcInstance *fagc = FAGCCreate(&p, nullptr);
                ASSERT_NE(nullptr, fagc);
                const std::vector<i16> out = RunMono(fagc, Scaled(speech, -target + offset));
                double sum = 0.0;
                int syllables = 0;
                // Measuring starts after four seconds, when the gain has had time to settle. Each
                // window is one 12000-sample syllable period, and the upper bound drops the period
                // that reaches into the zero tail RunMono leaves, so seven peaks are averaged.
                for (size_t at = 48000 * 4; at + 12000 <= 48000 * 6 - 2 * kCall; at += 12000, syllables++) {
                    sum += PeakDbfs(out, at, at + 12000);
                }
                const double settled = sum / syllables;
                EXPECT_NEAR(-target, settled, 2.0) << "target " << target << " offset " << offset;
                FAGCDel(fagc);
            }
        }
    });
}

// Quiet speech raises the gain; a full-scale block then clips whole groups
// of three samples in its first millisecond only, the limiter having taken
// the gain down for the rest.
TEST(FagcProcessTest, FullScaleClipsOnlyTheFirstMillisecond)
{
    WithSplit(true, [] {
        FagcParams p = Params(1, 3, 20, 1);
        FagcInstance *fagc = FAGCCreate(&p, nullptr);
        ASSERT_NE(nullptr, fagc);
        const std::vector<i16> quiet = Scaled(Speech(48000), -40.0);
        (void)RunMono(fagc, quiet);
        FagcChannel *chn = fagc->chn1;
        // More than four times unity, about 12 dB, ensures that samples of 30000 overflow in the
        // first millisecond.
        ASSERT_GT(chn->gain, 4 * 65536);
        // Drive CalcAndApplyGain directly with a block whose low band is full scale.
        std::vector<i16> block(FAGC_BLOCK_SAMPLES);
        std::vector<i16> low(FAGC_BAND_SAMPLES);
        for (u32 i = 0; i < FAGC_BLOCK_SAMPLES; i++) {
            // Half periods of 24 samples at 48 kHz and of 8 samples at 16 kHz are both a 1 kHz
            // square wave, so the low band changes sign together with the full band.
            block[i] = static_cast<i16>((i / 24) % 2 == 0 ? 30000 : -30000);
        }
        for (u32 i = 0; i < FAGC_BAND_SAMPLES; i++) {
            low[i] = static_cast<i16>((i / 8) % 2 == 0 ? 32000 : -32000);
        }
        // Both flags are cleared by hand so that the gain acts on the block at once; a pending
        // cross-fade would mix in unprocessed samples and spoil the expected clipping.
        chn->silence = 0;
        chn->crossFadePending = 0;
        CalcAndApplyGain(chn, low.data(), block.data());
        for (u32 n = 0; n < FAGC_SUBBLOCK_LOW; n++) {
            // Low-band sample n covers full-band samples 3n to 3n + 2, which therefore clip
            // together and to the same side.
            const i16 want = (n / 8) % 2 == 0 ? 32767 : -32768;
            for (u32 j = 0; j < 3; j++) {
                EXPECT_EQ(want, block[3 * n + j]) << n;
            }
        }
        for (u32 i = 3 * FAGC_SUBBLOCK_LOW; i < FAGC_BLOCK_SAMPLES; i++) {
            // Staying under the input's 30000 means that the gain has fallen below unity.
            EXPECT_LT(abs(block[i]), 30000) << i;
        }
        FAGCDel(fagc);
    });
}

// Digital silence sets the silence flag and passes the block unchanged;
// the first block after it fades linearly from the unprocessed to the
// processed samples.
TEST(FagcProcessTest, SilenceThenSpeechCrossFades)
{
    WithSplit(true, [] {
        FagcParams p = Params(1, 6, 15, 1);
        FagcInstance *fagc = FAGCCreate(&p, nullptr);
        ASSERT_NE(nullptr, fagc);
        (void)RunMono(fagc, std::vector<i16>(48000 * 2, 0));
        FagcChannel *chn = fagc->chn1;
        EXPECT_EQ(1, chn->silence);
        EXPECT_EQ(1, chn->crossFadePending);

        std::vector<i16> block = Scaled(Speech(FAGC_BLOCK_SAMPLES * 20), -20.0);
        // The syllable starts from zero, so the first 1000 samples, about 21 ms, are dropped to
        // get a block with clear signal in it.
        block.erase(block.begin(), block.begin() + 1000);
        block.resize(FAGC_BLOCK_SAMPLES);
        std::vector<i16> low(FAGC_BAND_SAMPLES);
        for (u32 i = 0; i < FAGC_BAND_SAMPLES; i++) {
            low[i] = block[3 * i];
        }
        // Both runs start from the same detector, level and gain state, the pending flag being the
        // one difference. The copy has to be taken before either run changes the channel.
        FagcChannel plain = *chn;
        plain.crossFadePending = 0;
        std::vector<i16> lowPlain = low;
        std::vector<i16> processed = block;
        std::vector<i16> faded = block;
        CalcAndApplyGain(&plain, lowPlain.data(), processed.data());
        CalcAndApplyGain(chn, low.data(), faded.data());
        ASSERT_EQ(0, plain.silence);
        // If the gain left the block unchanged, the fade would be invisible and the loop below
        // would prove nothing.
        ASSERT_NE(processed, block);
        for (u32 i = 0; i < FAGC_BLOCK_SAMPLES; i++) {
            // The processed weight grows from 0 at the first sample to 479/480 at the last. With
            // 100 unprocessed and 400 processed, sample 120 becomes (400 * 120 + 100 * 360) / 480
            // = 175.
            const i32 want =
                (processed[i] * static_cast<i32>(i) + block[i] * static_cast<i32>(FAGC_BLOCK_SAMPLES - i)) /
                static_cast<i32>(FAGC_BLOCK_SAMPLES);
            EXPECT_EQ(want, faded[i]) << i;
        }
        EXPECT_EQ(0, chn->crossFadePending);
        FAGCDel(fagc);
    });
}

// Without the library the low band stays zero: the gain follows silence and
// processing still succeeds call by call.
TEST(FagcProcessTest, WithoutTheLibraryTheGainFollowsSilence)
{
    WithSplit(false, [] {
        FagcParams p = Params(1, 3, 9, 1);
        FagcInstance *fagc = FAGCCreate(&p, nullptr);
        ASSERT_NE(nullptr, fagc);
        const std::vector<i16> out = RunMono(fagc, Scaled(Speech(48000), -30.0));
        // The input is speech at -30 dBFS, yet the gain ends exactly at the table's entry for the
        // quietest level, since the level is measured on the zero low band.
        EXPECT_EQ(fagc->chn1->gainTable[FAGC_TABLE_LEN - 1], fagc->chn1->gain);
        EXPECT_EQ(std::vector<i16>(FAGC_BAND_SAMPLES, 0),
                  std::vector<i16>(fagc->chn1->bands, fagc->chn1->bands + FAGC_BAND_SAMPLES));
        FAGCDel(fagc);
    });
}

}  // namespace
