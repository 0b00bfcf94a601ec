// The time-domain concealment FIFO: arguments, the 35-ms delay of good
// frames, pitch-repeated synthesis of erased frames with its fade, the
// smoothing of the first good frame after a loss, stretching below the
// depth, and the state's bounds at every accepted rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "jvq_tplc.h"
#include "nuvi_testing.h"

namespace {

// A voiced-like signal: 200 Hz with three harmonics.
i16 Voiced(u32 i, u32 rate)
{
    const double t = static_cast<double>(i) / rate;
    const double v = 5000.0 * std::sin(2 * M_PI * 200 * t) + 2500.0 * std::sin(2 * M_PI * 400 * t + 0.3) +
                     1200.0 * std::sin(2 * M_PI * 600 * t + 1.1) + 600.0 * std::sin(2 * M_PI * 800 * t + 2.0);
    return static_cast<i16>(v);
}

std::vector<i16> VoicedRun(u32 count, u32 rate)
{
    std::vector<i16> out(count);
    for (u32 i = 0; i < count; ++i) {
        out[i] = Voiced(i, rate);
    }
    return out;
}

i32 MaxStep(const std::vector<i16> &x, size_t from, size_t to)
{
    i32 worst = 0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < x.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<i32>(x[i]) - x[i - 1]));
    }
    return worst;
}

struct Fifo {
    explicit Fifo(i32 rate) : state(new TplcState) { EXPECT_EQ(TPLC_Initial(state.get(), rate), 0); }
    // Feeds a good frame; appends what comes out.
    i32 Good(const i16 *frame, i16 len, u16 smooth = 0)
    {
        i16 buf[2048];
        i16 n = 0;
        const i32 ret = TPLC_process(state.get(), frame, buf, len, &n, TPLC_MODE_GOOD, smooth);
        if (ret == 0) {
            out.insert(out.end(), buf, buf + n);
        }
        return ret;
    }
    i32 Erased(i16 len)
    {
        std::vector<i16> dummy(static_cast<size_t>(len), 0);
        i16 buf[2048];
        i16 n = 0;
        const i32 ret = TPLC_process(state.get(), dummy.data(), buf, len, &n, TPLC_MODE_ERASED, 0);
        if (ret == 0) {
            out.insert(out.end(), buf, buf + n);
            lastLen = n;
        }
        return ret;
    }
    u16 BufLen() const
    {
        u16 n = 0;
        EXPECT_EQ(TPLC_BufLenRead(state.get(), &n), 0);
        return n;
    }
    std::unique_ptr<TplcState> state;
    std::vector<i16> out;
    i16 lastLen = 0;
};

TEST(Tplc, InitialAndDepth)
{
    TplcState st;
    EXPECT_EQ(TPLC_Initial(nullptr, 16000), -1);
    EXPECT_EQ(TPLC_Initial(&st, 7999), -6);
    EXPECT_EQ(TPLC_Initial(&st, 48001), -6);
    const i32 rates[] = {8000, 16000, 32000, 44100, 48000};
    for (i32 rate : rates) {
        ASSERT_EQ(TPLC_Initial(&st, rate), 0) << rate;
        u16 depth = 0, len = 0;
        ASSERT_EQ(TPLC_DepthRead(&st, &depth), 0);
        ASSERT_EQ(TPLC_BufLenRead(&st, &len), 0);
        EXPECT_EQ(depth, rate / 1000 * 35) << rate;
        EXPECT_EQ(len, rate / 1000 * 35) << rate;
    }
    ASSERT_EQ(TPLC_Initial(&st, 8000), 0);
    EXPECT_EQ(TPLC_DepthSet(&st, 280), 0);
    EXPECT_EQ(TPLC_DepthSet(&st, 281), -5);
    u16 depth = 0;
    ASSERT_EQ(TPLC_DepthRead(&st, &depth), 0);
    EXPECT_EQ(depth, 280);
    EXPECT_EQ(TPLC_DepthSet(&st, 100), 0);
    ASSERT_EQ(TPLC_DepthRead(&st, &depth), 0);
    EXPECT_EQ(depth, 100);
    EXPECT_EQ(TPLC_DepthSet(nullptr, 100), -1);
    EXPECT_EQ(TPLC_DepthRead(&st, nullptr), -1);
    EXPECT_EQ(TPLC_BufLenRead(nullptr, &depth), -1);
    char version[32] = {};
    ASSERT_EQ(JVQ_TPLC_GetVersion(version), 0);
    EXPECT_STREQ(version, "JVQ TPLC version 1.0.0");
    EXPECT_EQ(JVQ_TPLC_GetVersion(nullptr), -1);
}

TEST(Tplc, ProcessRefusesBadArguments)
{
    TplcState st;
    ASSERT_EQ(TPLC_Initial(&st, 16000), 0);
    i16 in[640] = {};
    i16 out[640];
    i16 n = 0;
    struct Case {
        i16 len;
        i32 mode;
        u16 smooth;
        i32 want;
    };
    const Case cases[] = {
        {320, 2, 0, -3}, {320, 0, 0, -3}, {240, TPLC_MODE_GOOD, 0, -2}, {0, TPLC_MODE_GOOD, 0, -2},
        {320, TPLC_MODE_GOOD, 2, -4}, {160, TPLC_MODE_GOOD, 1, 0}, {320, TPLC_MODE_GOOD, 0, 0},
        {240, TPLC_MODE_ERASED, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TPLC_process(&st, in, out, c.len, &n, c.mode, c.smooth), c.want)
            << c.len << " " << c.mode << " " << c.smooth;
    }
    EXPECT_EQ(TPLC_process(nullptr, in, out, 320, &n, TPLC_MODE_GOOD, 0), -1);
    EXPECT_EQ(TPLC_process(&st, nullptr, out, 320, &n, TPLC_MODE_GOOD, 0), -1);
    EXPECT_EQ(TPLC_process(&st, in, nullptr, 320, &n, TPLC_MODE_GOOD, 0), -1);
    EXPECT_EQ(TPLC_process(&st, in, out, 320, nullptr, TPLC_MODE_GOOD, 0), -1);
}

// Good frames come out exactly as they went in, 35 ms later.
TEST(Tplc, GoodFramesComeOutAfterTheDepth)
{
    const i32 rates[] = {8000, 16000, 48000};
    for (i32 rate : rates) {
        const i16 frames[] = {static_cast<i16>(rate / 1000 * 20), static_cast<i16>(rate / 1000 * 10)};
        for (i16 len : frames) {
            Fifo f(rate);
            std::mt19937 rng(static_cast<u32>(rate + len));
            std::uniform_int_distribution<int> d(-20000, 20000);
            std::vector<i16> in(static_cast<size_t>(len) * 20);
            for (i16 &s : in) {
                s = static_cast<i16>(d(rng));
            }
            for (size_t i = 0; i < in.size(); i += static_cast<size_t>(len)) {
                ASSERT_EQ(f.Good(in.data() + i, len), 0);
            }
            const size_t delay = static_cast<size_t>(rate / 1000 * 35);
            ASSERT_EQ(f.out.size(), in.size()) << rate << " " << len;
            for (size_t i = 0; i < delay; ++i) {
                ASSERT_EQ(f.out[i], 0) << rate << " " << len << " " << i;
            }
            for (size_t i = delay; i < in.size(); ++i) {
                ASSERT_EQ(f.out[i], in[i - delay]) << rate << " " << len << " " << i;
            }
            EXPECT_EQ(f.BufLen(), delay);
        }
    }
}

// A loss burst on a voiced signal: the buffered audio plays on, then the
// last pitch period repeats with a falling gain, without a click, down to
// silence; erased frames come out 5 ms at a time.
TEST(Tplc, ErasedFramesRepeatThePitchAndFadeToSilence)
{
    const i32 rates[] = {8000, 16000};
    for (i32 rate : rates) {
        const i16 len = static_cast<i16>(rate / 1000 * 20);
        const std::vector<i16> sig = VoicedRun(static_cast<u32>(len) * 40, static_cast<u32>(rate));
        Fifo f(rate);
        for (int i = 0; i < 12; ++i) {
            ASSERT_EQ(f.Good(sig.data() + i * len, len), 0);
        }
        const size_t lossStart = f.out.size();
        for (int i = 0; i < 80; ++i) {  // 400 ms
            ASSERT_EQ(f.Erased(len), 0);
            ASSERT_EQ(f.lastLen, rate / 1000 * 5) << rate;
        }
        const i32 sigStep = MaxStep(sig, 0, sig.size());
        EXPECT_LE(MaxStep(f.out, lossStart - 1, f.out.size()), sigStep + sigStep / 5) << rate;
        // The buffered 35 ms play out (the last 5 ms cross-faded into the
        // repeated period), then the synthesis, where the lost audio was.
        const size_t delay = static_cast<size_t>(rate / 1000 * 35);
        const size_t synth = lossStart + delay;
        for (size_t i = lossStart; i < synth - static_cast<size_t>(rate / 1000 * 5); ++i) {
            ASSERT_EQ(f.out[i], sig[i - delay]) << rate << " " << i;
        }
        // The first 20 ms of synthesis follow the signal's own continuation
        // far better than silence would.
        double err = 0, energy = 0;
        for (size_t i = synth; i < synth + static_cast<size_t>(len); ++i) {
            const double truth = Voiced(static_cast<u32>(i - delay), static_cast<u32>(rate));
            err += (f.out[i] - truth) * (f.out[i] - truth);
            energy += truth * truth;
        }
        EXPECT_LT(10 * std::log10(err / energy), -6.0) << rate;
        // The level falls window by window and ends in silence.
        const size_t win = static_cast<size_t>(rate / 1000 * 10);
        i32 previous = 1 << 20;
        size_t silentFrom = 0;
        for (size_t w = synth + win; w + win <= f.out.size(); w += win) {
            i32 peak = 0;
            for (size_t i = w; i < w + win; ++i) {
                peak = std::max(peak, std::abs(static_cast<i32>(f.out[i])));
            }
            EXPECT_LE(peak, previous) << rate << " " << w;
            previous = peak;
            if (peak == 0 && silentFrom == 0) {
                silentFrom = w;
            }
        }
        ASSERT_NE(silentFrom, 0u) << rate;
        EXPECT_LE(silentFrom - synth, static_cast<size_t>(rate / 1000 * 200)) << rate;
    }
}

// The first good frame after a loss is cross-faded in, whatever the smooth
// flag says, and the FIFO grows back to its depth by stretching.
TEST(Tplc, RecoveryIsSmoothAndRefillsTheDepth)
{
    const i32 rate = 16000;
    const i16 len = 320;
    const std::vector<i16> sig = VoicedRun(len * 60u, rate);
    Fifo f(rate);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(f.Good(sig.data() + i * len, len), 0);
    }
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(f.Erased(len), 0);
    }
    EXPECT_NE(f.state->ucEraseCnt, 0);
    EXPECT_NE(f.state->ulSynSteps, 0u);
    const u16 low = f.BufLen();
    ASSERT_LT(low, 35 * 16);
    const size_t join = f.out.size();
    for (int i = 10; i < 40; ++i) {
        ASSERT_EQ(f.Good(sig.data() + i * len, len), 0);
        if (i == 10) {
            EXPECT_EQ(f.state->ucEraseCnt, 0);
            EXPECT_EQ(f.state->ulSynSteps, 0u);
        }
    }
    const i32 sigStep = MaxStep(sig, 0, sig.size());
    EXPECT_LE(MaxStep(f.out, join, f.out.size()), sigStep + sigStep / 5);
    EXPECT_GE(f.BufLen(), 35 * 16);
    EXPECT_LE(f.BufLen(), 35 * 16 + 640);
}

// At 48 kHz the stretch shift does not fit WSOLA: a good frame below the
// depth still goes in whole instead of being dropped.
TEST(Tplc, FramesBelowTheDepthAreKeptWhereTheStretchCannotRun)
{
    const i32 rate = 48000;
    const i16 len = 960;
    const std::vector<i16> sig = VoicedRun(len * 30u, rate);
    Fifo f(rate);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(f.Good(sig.data() + i * len, len), 0);
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(f.Erased(len), 0);
    }
    ASSERT_EQ(f.Good(sig.data() + 5 * len, len), 0);  // smoothed in
    const u16 before = f.BufLen();
    ASSERT_LT(before, 35 * 48);
    ASSERT_LT(before, len);
    const size_t from = f.out.size();
    ASSERT_EQ(f.Good(sig.data() + 6 * len, len), 0);
    EXPECT_EQ(f.BufLen(), before);
    EXPECT_EQ(f.out.size() - from, static_cast<size_t>(len));
    // What comes out is the buffered audio, then frame 6.
    for (size_t i = 0; i < static_cast<size_t>(len) - before; ++i) {
        ASSERT_EQ(f.out[from + before + i], sig[6 * len + i]) << i;
    }
}

// Any mix of calls at any accepted rate stays inside the state (the state
// is allocated to its exact size, so ASan sees a write past it).
TEST(Tplc, RandomCallsStayInsideTheState)
{
    const i32 rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    for (i32 rate : rates) {
        std::mt19937 rng(static_cast<u32>(rate));
        Fifo f(rate);
        const i16 k = static_cast<i16>(rate / 1000);
        const std::vector<i16> sig = VoicedRun(static_cast<u32>(k) * 20, static_cast<u32>(rate));
        for (int call = 0; call < 3000; ++call) {
            const u32 what = rng() % 10;
            if (what < 5) {
                ASSERT_EQ(f.Good(sig.data(), what < 3 ? static_cast<i16>(20 * k) : static_cast<i16>(10 * k),
                                 static_cast<u16>(rng() % 2)),
                          0);
            } else if (what < 9) {
                ASSERT_EQ(f.Erased(static_cast<i16>(20 * k)), 0);
            } else {
                ASSERT_EQ(TPLC_DepthSet(f.state.get(), static_cast<i16>(rng() % (35u * k + 1))), 0);
            }
            ASSERT_GE(f.BufLen(), 0);
            ASSERT_LE(f.state->psWrite, f.state->asSamples + TPLC_SAMPLE_AREA) << rate;
            ASSERT_EQ(f.state->psRead, f.state->asSamples + static_cast<i32>(rate / 1000.0 * 32.5)) << rate;
        }
        f.out.clear();
    }
}

// Whether the 20 ms before sample end repeat at a pitch lag of 50..400 Hz.
bool Voiced20ms(const std::vector<i16> &x, size_t end)
{
    const size_t n = 320;
    double best = 0;
    for (size_t lag = 40; lag <= 320; ++lag) {
        double c = 0, e0 = 0, e1 = 0;
        for (size_t i = end - n; i < end; ++i) {
            c += static_cast<double>(x[i]) * x[i - lag];
            e0 += static_cast<double>(x[i]) * x[i];
            e1 += static_cast<double>(x[i - lag]) * x[i - lag];
        }
        if (e0 > 0 && e1 > 0) {
            best = std::max(best, c / std::sqrt(e0 * e1));
        }
    }
    return best > 0.8;
}

// Single 20-ms losses of recorded voiced speech: the made audio is closer to
// what was lost than silence, over every lost frame and more so where the
// loss follows voiced audio.
TEST(Tplc, SpeechLossesBeatSilence)
{
    nuvi::testing::TempDir dir;
    const std::string wav = dir.file("speech.wav"), raw = dir.file("speech.raw");
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"espeak-ng", "-w", wav, "Where were you a year ago? We were away in Rome, all alone in our home."}));
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"sox", "-D", wav, "-r", "16000", "-b", "16", "-e", "signed-integer", "-t", "raw", raw}));
    const std::string bytes = nuvi::testing::ReadFile(raw);
    std::vector<i16> speech(bytes.size() / 2);
    std::memcpy(speech.data(), bytes.data(), speech.size() * 2);
    const i16 len = 320;
    const size_t frames = speech.size() / len;
    ASSERT_GT(frames, 60u);
    const size_t delay = 35 * 16;
    // [0] every lost frame, [1] those after 20 ms of voiced audio.
    double err[2] = {0, 0}, energy[2] = {0, 0};
    int losses[2] = {0, 0};
    // 5 % losses, every 20th frame, with the losses moved along the phrase
    // so that each frame is lost once; the FIFO plays the 200 ms before each.
    for (size_t lost = 10; lost < frames; ++lost) {
        Fifo f(16000);
        for (size_t i = lost - 10; i < lost; ++i) {
            ASSERT_EQ(f.Good(speech.data() + i * len, len), 0);
        }
        const size_t synth = f.out.size() + delay;
        for (int i = 0; i < 11; ++i) {
            ASSERT_EQ(f.Erased(len), 0);
        }
        const size_t first = (lost - 10) * len;
        double e = 0, s = 0;
        for (size_t i = synth; i < synth + len; ++i) {
            const double truth = speech[first + i - delay];
            e += (f.out[i] - truth) * (f.out[i] - truth);
            s += truth * truth;
        }
        for (int k = 0; k < 2; ++k) {
            if (k == 1 && !Voiced20ms(speech, lost * len)) {
                continue;
            }
            err[k] += e;
            energy[k] += s;
            ++losses[k];
        }
    }
    // Pitch repetition follows the first milliseconds closely; over whole
    // frames the phrase's pitch glides and word edges pull it down (even the
    // best single period, chosen knowing the lost frame, is only about 4 dB
    // better than silence on this phrase).
    const double bound[2] = {1.0, 2.0};
    for (int k = 0; k < 2; ++k) {
        ASSERT_GT(energy[k], 0.0);
        const double gainDb = 10 * std::log10(energy[k] / std::max(err[k], 1.0));
        RecordProperty(k == 0 ? "gainDb" : "voicedGainDb", std::to_string(gainDb));
        EXPECT_GE(gainDb, bound[k]) << losses[k] << " losses" << (k == 1 ? " after voiced audio" : "");
    }
}

}  // namespace
