// APLC's PCM mode on tones and on espeak-ng speech: lost frames are filled
// without clicks, and closer to the original than silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aplc.h"
#include "nuvi_testing.h"

namespace {

// Runs x through a PCM instance frame by frame, losing the frames marked in
// lost; returns the output advanced by the instance's one frame of delay.
std::vector<i16> Conceal(const std::vector<i16> &x, u32 rate, u16 frame, const std::vector<bool> &lost)
{
    APLC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.udwSize = sizeof(p);
    p.udwWorkingRate = rate;
    p.uwFrameLen = frame;
    p.uwSubFrames = 1;
    p.emCodecPT = APLC_MODE_PCM;
    p.emAllocMemMode = APLC_MEM_BY_APLC;
    u32 status = 1;
    void *h = APLC_Create(&p, &status);
    EXPECT_EQ(APLC_OK, status);
    if (h == nullptr) {
        return {};
    }
    const size_t frames = x.size() / frame;
    std::vector<i16> out((frames + 1) * frame);
    for (size_t n = 0; n <= frames; ++n) {
        u16 len = 0;
        const bool good = n < frames && !lost[n];
        const u32 ret = APLC_Apply(h, good ? APLC_FRAME_GOOD : APLC_FRAME_LOST, good ? &x[n * frame] : nullptr,
                                   good ? frame : 0, &out[n * frame], &len);
        EXPECT_EQ(APLC_OK, ret);
        EXPECT_EQ(frame, len);
    }
    EXPECT_EQ(APLC_OK, APLC_Delete(h));
    return std::vector<i16>(out.begin() + frame, out.end());
}

std::vector<bool> LoseEvery(size_t frames, size_t every, size_t first)
{
    std::vector<bool> lost(frames, false);
    for (size_t n = first; n < frames; n += every) {
        lost[n] = true;
    }
    return lost;
}

TEST(AplcQuality, TonesWithoutClicks)
{
    struct Case {
        u32 rate;
        u16 frame;
        double hz;
    } cases[] = {
        {8000, 80, 100.0},    // pitch above the frame: continuation branch
        {16000, 160, 120.0},  // continuation branch
        {16000, 160, 200.0},  // backward-synthesis branch
        {48000, 480, 523.0},
        {48000, 960, 523.0},
        {32000, 320, 300.0},
    };
    for (const Case &c : cases) {
        const size_t frames = 100;
        const double amp = 10000.0;
        std::vector<i16> x(frames * c.frame);
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<i16>(amp * sin(2.0 * M_PI * c.hz * static_cast<double>(i) / c.rate));
        }
        const std::vector<bool> lost = LoseEvery(frames, 9, 20);
        const std::vector<i16> y = Conceal(x, c.rate, c.frame, lost);
        ASSERT_EQ(x.size(), y.size());
        // The steepest step of the tone itself, and twice that as the bound.
        const double slope = 2.0 * M_PI * c.hz * amp / c.rate;
        double worst = 0;
        size_t at = 0;
        for (size_t i = 1; i < y.size(); ++i) {
            const double step = std::fabs(static_cast<double>(y[i]) - y[i - 1]);
            if (step > worst) {
                worst = step;
                at = i;
            }
        }
        EXPECT_LE(worst, 2.0 * slope + 20.0) << c.rate << "/" << c.frame << " " << c.hz << " Hz at " << at;
        // Concealed frames still carry the tone.
        for (size_t n = 0; n < frames; ++n) {
            if (!lost[n]) {
                continue;
            }
            double e = 0;
            for (size_t i = 0; i < c.frame; ++i) {
                e += static_cast<double>(y[n * c.frame + i]) * y[n * c.frame + i];
            }
            EXPECT_GT(std::sqrt(e / c.frame), 0.5 * amp / std::sqrt(2.0)) << c.rate << " frame " << n;
        }
    }
}

// A voice-like wave of steady pitch (19 harmonics falling as 1/h, so a
// sharp edge once a period) whose period is not a whole number of samples.
std::vector<i16> SteadyVoice(size_t count, u32 rate, double hz)
{
    std::vector<i16> x(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        for (int h = 1; h < 20; ++h) {
            v += 3000.0 / h * sin(2.0 * M_PI * hz * h * t + 0.7 * h);
        }
        x[i] = static_cast<i16>(v);
    }
    return x;
}

// 20-ms losses in 10-ms frames end in the continuation branch: the last
// concealed frame is moved to line up with the frame that returns. On a
// steady pitch that leaves its end on the signal, not a few samples off.
TEST(AplcQuality, ConcealmentEndsAlignedWithTheReturningSignal)
{
    struct Case {
        u32 rate;
        u16 frame;
        double hz;
    } cases[] = {
        {16000, 160, 118.0},
        {16000, 160, 103.0},
        {16000, 160, 131.0},
        {8000, 80, 109.0},
    };
    for (const Case &c : cases) {
        const size_t frames = 300;
        const std::vector<i16> x = SteadyVoice(frames * c.frame, c.rate, c.hz);
        std::vector<bool> lost(frames, false);
        for (size_t n = 20; n + 1 < frames; n += 20) {
            lost[n] = lost[n + 1] = true;
        }
        const std::vector<i16> y = Conceal(x, c.rate, c.frame, lost);
        ASSERT_EQ(x.size(), y.size());
        // The last 5 ms of each loss.
        const size_t tail = c.rate / 200;
        double err = 0, sil = 0;
        for (size_t n = 21; n < frames; n += 20) {
            for (size_t i = (n + 1) * c.frame - tail; i < (n + 1) * c.frame; ++i) {
                const double d = static_cast<double>(y[i]) - x[i];
                err += d * d;
                sil += static_cast<double>(x[i]) * x[i];
            }
        }
        const double gainDb = 10.0 * std::log10(sil / std::max(err, 1.0));
        EXPECT_GE(gainDb, 12.0) << c.rate << "/" << c.frame << " " << c.hz << " Hz";
    }
}

std::vector<i16> ReadRaw(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<i16> x(bytes.size() / 2);
    memcpy(x.data(), bytes.data(), x.size() * 2);
    return x;
}

// Whether the 20 ms before sample end repeat at a pitch lag of 50..400 Hz
// (16 kHz).
bool Voiced20ms(const std::vector<i16> &x, size_t end)
{
    const size_t n = 320;
    if (end < n + 320) {
        return false;
    }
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

TEST(AplcQuality, SpeechLossesBeatSilence)
{
    NUVI_ASSERT_PEER("espeak-ng");
    NUVI_ASSERT_PEER("sox");
    nuvi::testing::TempDir dir;
    const std::string wav = dir.file("speech.wav"), raw = dir.file("speech.raw");
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"espeak-ng", "-w", wav, "Where were you a year ago? We were away in Rome, all alone in our home."}));
    ASSERT_TRUE(nuvi::testing::RunProgram(
        {"sox", "-D", wav, "-r", "16000", "-b", "16", "-e", "signed-integer", "-t", "raw", raw}));
    const std::vector<i16> x = ReadRaw(raw);
    ASSERT_GT(x.size(), 16000u);
    // Single 20-ms losses in 5 % of the frames (two 10-ms frames per loss at
    // 160 samples), the losses put at every offset in turn so that each part
    // of the phrase is lost once. Counted over every lost frame and over the
    // losses that follow 20 ms of voiced audio. Even the best single period,
    // chosen knowing the lost audio, is only about 4 dB better than silence on
    // this phrase: its pitch glides and word edges are the limit.
    struct Case {
        u16 frame;
        double all;
        double voiced;
    } cases[] = {{160, 1.0, 2.0}, {320, 2.0, 3.0}};
    for (const Case &c : cases) {
        const u16 frame = c.frame;
        const size_t frames = x.size() / frame;
        const size_t per = 320 / frame;
        double err[2] = {0, 0}, sil[2] = {0, 0};
        for (size_t offset = 0; offset < 20 * per; offset += per) {
            std::vector<bool> lost(frames, false);
            for (size_t n = offset; n + per <= frames; n += 20 * per) {
                for (size_t j = 0; j < per; ++j) {
                    lost[n + j] = true;
                }
            }
            const std::vector<i16> y = Conceal(x, 16000, frame, lost);
            ASSERT_EQ(frames * frame, y.size());
            for (size_t n = offset; n + per <= frames; n += 20 * per) {
                const bool voiced = Voiced20ms(x, n * frame);
                for (size_t i = n * frame; i < (n + per) * frame; ++i) {
                    const double d = static_cast<double>(y[i]) - x[i];
                    for (int k = 0; k < (voiced ? 2 : 1); ++k) {
                        err[k] += d * d;
                        sil[k] += static_cast<double>(x[i]) * x[i];
                    }
                }
            }
        }
        ASSERT_GT(sil[1], 0.0);
        const double allDb = 10.0 * std::log10(sil[0] / std::max(err[0], 1.0));
        const double voicedDb = 10.0 * std::log10(sil[1] / std::max(err[1], 1.0));
        std::printf("frame %u: concealment error %.1f dB below silence, %.1f dB after voiced audio\n", frame, allDb,
                    voicedDb);
        EXPECT_GE(allDb, c.all) << "frame " << frame;
        EXPECT_GE(voicedDb, c.voiced) << "frame " << frame;
    }
}

}  // namespace
