// WSOLA of one 40-ms input, the best-match search, the cross-fade and the
// energy VAD.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "jvq_tplc.h"
#include "tplc_basic_op.h"

namespace {

// The cast drops the fraction, so each sample lies less than one step from the true sine. The
// default amplitude of 8000 is loud enough for the VAD to hear speech.
std::vector<i16> Tone(u32 count, double hz, u32 rate, double amplitude = 8000.0, u32 start = 0)
{
    std::vector<i16> out(count);
    for (u32 i = 0; i < count; ++i) {
        out[i] = static_cast<i16>(amplitude * std::sin(2.0 * M_PI * hz * (start + i) / rate));
    }
    return out;
}

// Both bounds are inclusive, so amplitude may go up to 32767. The same seed repeats the same
// samples, which keeps a failing case reproducible.
std::vector<i16> Noise(u32 count, u32 seed, int amplitude = 6000)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<i16> out(count);
    for (i16 &s : out) {
        s = static_cast<i16>(d(rng));
    }
    return out;
}

// One WSOLA call and the return code it must give.
struct WsolaCase {
    i32 rate;
    i16 inputLen;
    i16 shift;
    i32 want;
};

TEST(TplcWsola, ArgumentsAndResults)
{
    // A compression must be exactly 2.5 ms, a stretch 2.5 to 7.5 ms: at 16000 Hz that is -40, and
    // 40 to 120. At 44100 Hz a millisecond counts as 44 samples. The compression search then
    // starts at 880 + 110 = 990 and reads up to 990 + 440 + 330 = 1760, the input's end. The
    // stretch by 330 would start at 880 - (330 + 551) = -1, before the input.
    const WsolaCase cases[] = {
        {16000, 640, -40, 0},      {16000, 640, -41, -3},     {16000, 640, -39, -3},    {16000, 640, 40, 0},
        {16000, 640, 120, 0},      {16000, 640, 121, -3},     {16000, 640, 39, -3},     {16000, 640, 0, -3},
        {16000, 639, -40, -2},     {16000, 641, 40, -2},      {8000, 320, -20, 0},      {8000, 320, 60, 0},
        {48000, 1920, -120, 0},    {48000, 1920, 360, 0},     {48000, 1920, 60, -3},    {7999, 320, -20, -5},
        {48001, 1920, -120, -5},
        // At 44.1 kHz the compression's search just fits; the largest stretch leaves
        // negative room.
        {44100, 1760, -110, 0},   {44100, 1760, 330, -4},    {44100, 1760, 110, 0},
    };
    for (const WsolaCase &c : cases) {
        const std::vector<i16> in = Noise(2000, static_cast<u32>(c.rate + c.shift));
        std::vector<i16> out(2000, 0);
        // A value no successful call gives, so a write on a failing path shows up.
        u16 outLen = 0xffff;
        // High enough that the VAD still answers speech after one block of decay; a silent verdict
        // would skip the search on compressions.
        u16 vad = 2000;
        const i32 ret = JVQ_JbWsola_Process(in.data(), out.data(), c.inputLen, &outLen, c.shift, c.rate, &vad);
        EXPECT_EQ(ret, c.want) << c.rate << " " << c.inputLen << " " << c.shift;
        if (ret == 0) {
            const i32 k = c.rate / 1000;
            const double ms = static_cast<double>(outLen) / (c.rate / 1000.0);
            // The output runs from the chosen match to the input's end. Compressing at 16000 Hz
            // leaves 320 - 40 - lag samples with lag 0..160, so 280 down to 120, or 17.5 to 7.5
            // ms. A stretch adds the shift plus up to 12.5 ms, depending on the lag.
            if (c.shift < 0) {
                EXPECT_GE(ms, 7.5) << c.rate << " " << c.shift;
                EXPECT_LE(ms, 17.5) << c.rate << " " << c.shift;
            } else {
                EXPECT_GE(outLen, 20 * k + c.shift) << c.rate << " " << c.shift;
                EXPECT_LE(outLen, 20 * k + c.shift + static_cast<i32>(c.rate / 1000.0 * 12.5));
            }
        } else {
            EXPECT_EQ(outLen, 0xffff) << "output length set on failure";
        }
    }
    u16 outLen = 0, vad = 0;
    std::vector<i16> buf(640);
    EXPECT_EQ(JVQ_JbWsola_Process(nullptr, buf.data(), 640, &outLen, -40, 16000, &vad), -1);
    EXPECT_EQ(JVQ_JbWsola_Process(buf.data(), nullptr, 640, &outLen, -40, 16000, &vad), -1);
}

TEST(TplcWsola, CompressingSilenceCopiesFifteenMilliseconds)
{
    std::vector<i16> in(320);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<i16>(i % 7) - 3;  // quiet, below the VAD threshold
    }
    // Filled with 99 so that the check after the loop can tell where writing stopped.
    std::vector<i16> out(320, 99);
    u16 outLen = 0, vad = 0;
    ASSERT_EQ(JVQ_JbWsola_Process(in.data(), out.data(), 320, &outLen, -20, 8000, &vad), 0);
    // Silence takes no search: 20 ms less twice the shift is 160 - 2 * 20 = 120 samples, taken
    // from the middle of the input at sample 160. The last 5 ms are dropped.
    EXPECT_EQ(outLen, 120);
    for (u32 i = 0; i < 120; ++i) {
        ASSERT_EQ(out[i], in[160 + i]) << i;
    }
    EXPECT_EQ(out[120], 99);
}

// A compressed tone continues the tone: each output sample lies on the same
// sine, only its phase moved by whole periods.
TEST(TplcWsola, CompressionOfAToneKeepsItsWaveform)
{
    const u32 rates[] = {8000, 16000, 48000};
    for (u32 rate : rates) {
        const u32 k = rate / 1000;
        // 500 Hz has a whole number of samples per period at each of these rates: 16, 32 and 96.
        const std::vector<i16> in = Tone(40 * k, 500.0, rate);
        std::vector<i16> out(40 * k);
        // The high starting state rules out the silent shortcut, so the match search really runs.
        u16 outLen = 0, vad = 5000;
        ASSERT_EQ(JVQ_JbWsola_Process(in.data(), out.data(), static_cast<i16>(40 * k), &outLen,
                                      static_cast<i16>(-(static_cast<i32>(k) * 5 / 2)), static_cast<i32>(rate), &vad),
                  0);
        ASSERT_LT(outLen, 20 * k);
        // The output starts like the new 20 ms and then runs on whole periods later.
        i32 worstStep = 0;
        // The tone's own largest sample-to-sample jump is the yardstick: a bad join would show as
        // a clearly larger jump in the output.
        i32 toneStep = 0;
        for (u32 i = 1; i < outLen; ++i) {
            worstStep = std::max(worstStep, std::abs(out[i] - out[i - 1]));
        }
        for (u32 i = 1; i < 40 * k; ++i) {
            toneStep = std::max(toneStep, std::abs(in[i] - in[i - 1]));
        }
        EXPECT_LE(worstStep, toneStep + toneStep / 10) << rate;
        // The fade starts wholly on the new 20 ms, but with weight 32767 rather than 32768, which
        // can cost one unit.
        EXPECT_NEAR(out[0], in[20 * k], 1) << rate;
        // Removed: a whole number of 500-Hz periods (2 ms), within a sample.
        const double removedPeriods = (20.0 * k - outLen) / (rate / 500.0);
        // Lags are whole samples, so the removed length may miss a period by a fraction. The
        // 1.5-sample allowance is turned into periods: at 8000 Hz it is 1.5 / 16.
        EXPECT_NEAR(removedPeriods, std::round(removedPeriods), 1.5 / (rate / 500.0)) << rate << " " << outLen;
    }
}

TEST(TplcBestMatch, FindsAKnownLag)
{
    // Low-passed noise: the coarse stage sees every other sample only.
    const std::vector<i16> white = Noise(408, 3);
    std::vector<i16> cand(400);
    for (size_t i = 0; i < cand.size(); ++i) {
        i32 sum = 0;
        // Summing eight neighbours makes adjacent samples alike, so an odd lag still scores well
        // on the even lags beside it. Eight samples of at most 6000 divided by 4 stay within
        // 12000.
        for (size_t j = 0; j < 8; ++j) {
            sum += white[i + j];
        }
        cand[i] = static_cast<i16>(sum / 4);
    }
    struct Case {
        i16 lag;
        i16 length;
        i16 range;
    };
    // Both ends of the range are covered. The coarse stage tries even lags, so 1, 37, 79 and 5 can
    // be reached only through the fine stage.
    const Case cases[] = {{0, 120, 80}, {1, 120, 80}, {37, 120, 80}, {80, 120, 80}, {79, 120, 80}, {5, 40, 80}};
    for (const Case &c : cases) {
        i32 corr = -1;
        // The template is cut out of the candidates at the wanted lag, so it matches there sample
        // for sample.
        EXPECT_EQ(TPLC_FindBestMatch(cand.data() + c.lag, cand.data(), c.length, c.range, &corr), c.lag) << c.lag;
        EXPECT_GT(corr, 0) << c.lag;
    }
}

TEST(TplcBestMatch, SilentCandidatesAndShortTemplatesAnswerLagZeroWithoutACorrelation)
{
    const std::vector<i16> tmpl = Noise(120, 4);
    const std::vector<i16> silent(400, 0);
    // A marker: when the search gives up early it must leave the caller's correlation alone.
    i32 corr = 12345;
    EXPECT_EQ(TPLC_FindBestMatch(tmpl.data(), silent.data(), 120, 80, &corr), 0);
    EXPECT_EQ(corr, 12345);
    // Values that shift to nothing are silence too.
    const std::vector<i16> tiny(400, 7);
    EXPECT_EQ(TPLC_FindBestMatch(tmpl.data(), tiny.data(), 120, 80, &corr), 0);
    EXPECT_EQ(corr, 12345);
    EXPECT_EQ(TPLC_FindBestMatch(tmpl.data(), tmpl.data(), 1, 80, &corr), 0);
    EXPECT_EQ(corr, 12345);
}

// The search written plainly with the operators, one product at a time.
i16 PlainBestMatch(const i16 *t, const i16 *c, i16 n, i16 r, i32 *best)
{
    // Correlation over the root of the candidate's energy, so that loud stretches do not win by
    // loudness alone. With 1/sqrt in Q30 and the product divided by 2^31, the score is about corr
    // / (2 * sqrt(energy)): 20000 and 10000 give about 100. The template's energy is the same for
    // every lag and is left out.
    auto score = [](i32 corr, i32 energy) {
        i16 ch, cl, ih, il;
        TPLC_L_Extract(corr, &ch, &cl);
        TPLC_L_Extract(TPLC_Inv_sqrt(energy), &ih, &il);
        return TPLC_Mpy_32(ch, cl, ih, il);
    };
    // One sample would leave the coarse stage no products, as n / 2 is 0. `best` stays unwritten
    // here and on the silent return below.
    if (n <= 1) {
        return 0;
    }
    // The coarse stage uses every second sample; for n = 5 it reads samples 0 and 2.
    const i32 h = n / 2;
    i32 e = 0, x = 0;
    for (i32 i = 0; i < h; ++i) {
        // The shift by 3 leaves headroom: a sample of -32768 becomes -4096 and adds 2^25, so 63
        // such terms fit and the 64th clamps.
        e = TPLC_L_mac(e, TPLC_shr(c[2 * i], 3), TPLC_shr(c[2 * i], 3));
        x = TPLC_L_mac(x, TPLC_shr(t[2 * i], 3), TPLC_shr(c[2 * i], 3));
    }
    // Each product counts twice, so sums are even: this rejects 0 and 2, which means at most one
    // sample of magnitude 1 after the shift.
    if (e <= 3) {
        return 0;
    }
    i32 top = score(x, e), coarse = 0;
    for (i32 j = 1; j <= r / 2; ++j) {
        const i16 out = TPLC_shr(c[2 * (j - 1)], 3), in = TPLC_shr(c[2 * (j - 1 + h)], 3);
        // The energy slides along: the sample that leaves is subtracted before the new one is
        // added. Near the clamp the two orders give different sums, so the order is part of the
        // expected result.
        e = TPLC_L_mac(TPLC_L_msu(e, out, out), in, in);
        x = 0;
        for (i32 i = 0; i < h; ++i) {
            x = TPLC_L_mac(x, TPLC_shr(t[2 * i], 3), TPLC_shr(c[2 * (j + i)], 3));
        }
        // The sliding energy can fall to zero, or below it after clamping. The floor of 4 keeps
        // the inverse root to values that mean something.
        const i32 sc = score(x, e < 4 ? 4 : e);
        // On a tie the later lag wins here, whereas the fine stage keeps the earlier one. For
        // constant candidates and r = 3, the coarse stage ends on 2, the fine stage tries 1, 2 and
        // 3, and the answer is 1.
        if (sc >= top) {
            top = sc;
            coarse = 2 * j;
        }
    }
    i32 lag = -1, fine = 0;
    // Checks the coarse winner and its odd neighbours, clipped to 0..r: a coarse lag of 80 with r
    // = 80 tries 79 and 80.
    for (i32 l = std::max(coarse - 1, 0); l <= std::min<i32>(coarse + 1, r); ++l) {
        i32 fe = 0, fx = 0;
        for (i32 i = 0; i < n; ++i) {
            // Every sample counts now, so the shift grows to 4: a sample of -32768 adds 2^23, and
            // 256 of them reach the clamp.
            fe = TPLC_L_mac(fe, TPLC_shr(c[l + i], 4), TPLC_shr(c[l + i], 4));
            fx = TPLC_L_mac(fx, TPLC_shr(t[i], 4), TPLC_shr(c[l + i], 4));
        }
        const i32 sc = score(fx, fe < 1 ? 1 : fe);
        // lag < 0 admits the first candidate whatever its score; without it a set of negative
        // scores would leave no lag at all.
        if (lag < 0 || sc > fine) {
            fine = sc;
            lag = l;
        }
    }
    *best = fine;
    return static_cast<i16>(lag);
}

// The signals the searches are checked on: noise of several loudness
// levels, clipped noise (whose sums saturate), tones and glides (whose
// scores lie close together), square waves and constants (exact ties).
std::vector<i16> Signal(int kind, u32 count, u32 seed)
{
    std::mt19937 rng(seed);
    // Between 20 and 419 samples, so half a period is at least 10 and the square wave below never
    // divides by zero.
    const double period = 20.0 + static_cast<double>(rng() % 400);
    const double level = kind % 2 == 0 ? 30000.0 : 3000.0;
    std::vector<i16> out(count);
    // Wraps around, so callers can pass a plain round number. Since 8 is even, the level chosen
    // above stays tied to the kind.
    switch (kind % 8) {
    case 0:
        return Noise(count, seed, 500);
    case 1:
        return Noise(count, seed, 12000);
    case 2: {
        out = Noise(count, seed, 32767);
        for (i16 &s : out) {
            // Each sample goes to one of the two extremes, zero to the lower one.
            s = s > 0 ? 32767 : -32768;
        }
        return out;
    }
    case 3:
    case 4:
        for (u32 i = 0; i < count; ++i) {
            const double t = static_cast<double>(i);
            out[i] = static_cast<i16>(level * (0.6 * std::sin(2 * M_PI * t / period) +
                                               0.3 * std::sin(4 * M_PI * t / period + 0.5)));
        }
        return out;
    case 5:
        for (u32 i = 0; i < count; ++i) {
            const double t = static_cast<double>(i);
            // The pitch rises along the signal and has doubled by sample 2000, so no single period
            // fits throughout.
            out[i] = static_cast<i16>(level * std::sin(2 * M_PI * t / period * (1.0 + t / 4000.0)));
        }
        return out;
    case 6:
        for (u32 i = 0; i < count; ++i) {
            out[i] = (i / static_cast<u32>(period / 2)) % 2 == 0 ? 32767 : -32768;
        }
        return out;
    default:
        return std::vector<i16>(count, static_cast<i16>(level));
    }
}

// Every kind of signal, short and long searches (on both sides of the
// copies' sizes): the same lag, correlation and overflow flag as the plain
// operators give.
TEST(TplcBestMatch, AgreesWithThePlainOperators)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 1200; ++round) {
        const bool large = round % 50 == 0;
        const i16 n = static_cast<i16>(2 + rng() % (large ? 2400 : 400));
        const i16 r = static_cast<i16>(rng() % (large ? 2000 : 900));
        // Lag r reads up to sample r + n - 1, so this holds the farthest window with one sample to
        // spare.
        const std::vector<i16> c = Signal(round, static_cast<u32>(n + r + 1), static_cast<u32>(round));
        const i32 lag = static_cast<i32>(rng() % static_cast<u32>(r + 1));
        std::vector<i16> t(c.begin() + lag, c.begin() + lag + n);
        // Every seventh round takes an unrelated template, so the searches must also agree where
        // no lag fits exactly.
        if (round % 7 == 0) {
            t = Signal(round + 1, static_cast<u32>(n), static_cast<u32>(round + 1000));
        }
        // Equal markers: if just one of the two searches gave up without writing its correlation,
        // the values would differ.
        i32 want = -7, got = -7;
        // Alternates the flag on entry, so the comparison also covers what the search does with a
        // flag that was already raised.
        TPLC_Overflow = static_cast<i16>(round % 2);
        const i16 wantLag = PlainBestMatch(t.data(), c.data(), n, r, &want);
        const i16 wantFlag = TPLC_Overflow;
        TPLC_Overflow = static_cast<i16>(round % 2);
        EXPECT_EQ(TPLC_FindBestMatch(t.data(), c.data(), n, r, &got), wantLag) << round;
        EXPECT_EQ(got, want) << round;
        EXPECT_EQ(TPLC_Overflow, wantFlag) << round;
    }
}

// Full-scale constants at the lengths and ranges where the search changes
// how it sums (the largest sums, exact ties on every lag).
TEST(TplcBestMatch, FullScaleAtTheSizeEdgesAgreesWithThePlainOperators)
{
    const i16 lengths[] = {2, 3, 510, 511, 512, 513, 1022, 1023, 1024, 1025, 2047, 2048};
    const i16 ranges[] = {0, 1, 2, 3, 1000, 1001, 1100};
    const i16 levels[] = {-32768, 32767};
    for (i16 n : lengths) {
        for (i16 r : ranges) {
            for (i16 level : levels) {
                const std::vector<i16> c(static_cast<size_t>(n + r + 1), level);
                std::vector<i16> t(static_cast<size_t>(n), level);
                // Takes one product out of the correlation but not out of the energy, so the two
                // sums reach the clamp at different terms.
                t[0] = 0;
                i32 want = -7, got = -7;
                TPLC_Overflow = 0;
                const i16 wantLag = PlainBestMatch(t.data(), c.data(), n, r, &want);
                const i16 wantFlag = TPLC_Overflow;
                TPLC_Overflow = 0;
                EXPECT_EQ(TPLC_FindBestMatch(t.data(), c.data(), n, r, &got), wantLag) << n << " " << r << " " << level;
                EXPECT_EQ(got, want) << n << " " << r << " " << level;
                EXPECT_EQ(TPLC_Overflow, wantFlag) << n << " " << r << " " << level;
            }
        }
    }
}

// The cross-fade with the operators one at a time.
void PlainCrossFade(const i16 *in, const i16 *out, i16 *result, i16 length)
{
    // From 11 samples on, the step is shared out over the length. Ten steps of 3277 make 32770, so
    // at length 10 the last update clamps the fade-in weight and raises the flag.
    const i16 step = length >= 11 ? static_cast<i16>(32767 / length) : 3277;
    i16 wOut = 32767, wIn = 0;
    for (i32 i = 0; i < length; ++i) {
        // The two weights add up to 32767 for every sample. L_mult doubles the Q15 product, which
        // puts the result in the high half.
        result[i] = TPLC_extract_h(TPLC_L_add(TPLC_L_mult(out[i], wOut), TPLC_L_mult(in[i], wIn)));
        wOut = TPLC_sub(wOut, step);
        wIn = TPLC_add(wIn, step);
    }
}

TEST(TplcCrossFade, AgreesWithThePlainOperators)
{
    // Goes through lengths 1 to 40 one by one, across the change of step at 11, then jumps by 37
    // up to 780.
    for (int length = 1; length <= 800; length += length < 40 ? 1 : 37) {
        for (int kind = 0; kind < 8; ++kind) {
            const std::vector<i16> in = Signal(kind, static_cast<u32>(length), static_cast<u32>(length));
            const std::vector<i16> out = Signal(kind + 1, static_cast<u32>(length), static_cast<u32>(length + 1));
            std::vector<i16> want(static_cast<size_t>(length)), got(static_cast<size_t>(length));
            TPLC_Overflow = 0;
            PlainCrossFade(in.data(), out.data(), want.data(), static_cast<i16>(length));
            const i16 wantFlag = TPLC_Overflow;
            // Starts from the opposite flag to the plain version, so equal flags at the end show
            // that the entry value does not leak through.
            TPLC_Overflow = 1;
            TPLC_CrossFade(in.data(), out.data(), got.data(), static_cast<i16>(length));
            EXPECT_EQ(got, want) << length << " " << kind;
            EXPECT_EQ(TPLC_Overflow, wantFlag) << length << " " << kind;
        }
    }
}

// WSOLA from the plain search and cross-fade.
i32 PlainWsola(const i16 *input, i16 *output, i32 rate, i16 shift, u16 *outLen, u16 *vad)
{
    const i32 k = rate / 1000;
    // Fractional lengths use the true rate, whole milliseconds the truncated k: at 44100 Hz k is
    // 44, but 12.5 ms is 551 samples, not 550.
    const i32 ms7_5 = static_cast<i32>(rate / 1000.0 * 7.5);
    const i32 ms12_5 = static_cast<i32>(rate / 1000.0 * 12.5);
    const i32 s = std::abs(shift);
    const i16 *segment = input + 20 * k;
    // Compression looks for its match after the new 20 ms begin, which skips audio; a stretch
    // looks before them, which replays some.
    const i16 *start = shift < 0 ? segment + s : segment - (s + ms12_5);
    const i32 span = shift < 0 ? 10 * k : ms12_5;
    // Run for stretches too, though its answer is used only for compressions, because the smoothed
    // state must move on with every block.
    const u16 speech = AUD_VAD(input, static_cast<u32>(40 * k), vad);
    if (shift < 0 && speech == 0) {
        std::copy(segment, segment + 20 * k - 2 * s, output);
        *outLen = static_cast<u16>(20 * k - 2 * s);
        return 0;
    }
    i32 c1 = 0, c2 = 0;
    // The range is searched in two parts that share lag 5 * k. At 16000 Hz these are 0..80 and
    // 80..160 for a compression, 0..80 and 80..200 for a stretch. The correlations start at 0,
    // since a silent search writes none.
    const i32 l1 = PlainBestMatch(segment, start, static_cast<i16>(ms7_5), static_cast<i16>(5 * k), &c1);
    const i32 l2 = 5 * k + PlainBestMatch(segment, start + 5 * k, static_cast<i16>(ms7_5),
                                          static_cast<i16>(span - 5 * k), &c2);
    // Prefers the match that changes the length least, unless it scores over 15 percent below the
    // other. That is the first part when compressing and the second when stretching. With c1 = 90
    // and c2 = 100 a compression keeps the first, as 90 >= 85.
    const bool first = shift < 0 ? c1 >= 0.85 * c2 : !(c2 >= 0.85 * c1);
    const i16 *source = start + (first ? l1 : l2);
    // Everything from the match to the input's end: compressing at 8000 Hz with lag 30, the source
    // is sample 160 + 20 + 30 = 210 and 110 samples remain.
    const i32 n = 40 * k - static_cast<i32>(source - input);
    std::copy(source, source + n, output);
    // Must follow the copy, which would otherwise overwrite the fade. It leads from the start of
    // the new 20 ms into the match over 7.5 ms.
    PlainCrossFade(source, segment, output, static_cast<i16>(ms7_5));
    *outLen = static_cast<u16>(n);
    return 0;
}

// Compressions and stretches of every kind of signal at every rate: the
// same samples, length, VAD state and overflow flag as the plain version.
TEST(TplcWsola, AgreesWithThePlainOperators)
{
    struct Case {
        i32 rate;
        i16 shift;
    };
    // Each shift lies within 2.5 to 7.5 ms. The 44100 Hz stretch by 200 begins its search at 880 -
    // (200 + 551) = 129, inside the input.
    const Case cases[] = {{8000, -20}, {8000, 20}, {8000, 60}, {16000, -40}, {16000, 60}, {16000, 120},
                          {32000, -80}, {32000, 80}, {48000, -120}, {48000, 120}, {44100, -110}, {44100, 200}};
    for (const Case &c : cases) {
        const i32 k = c.rate / 1000;
        for (int round = 0; round < 40; ++round) {
            const std::vector<i16> in = Signal(round, static_cast<u32>(40 * k), static_cast<u32>(round * 31 + k));
            std::vector<i16> want(static_cast<size_t>(40 * k), 0), got(static_cast<size_t>(40 * k), 0);
            // Both versions start from the same VAD history, which goes from 0 to 1950 over the
            // rounds.
            u16 wantLen = 0, gotLen = 0, wantVad = static_cast<u16>(round * 50), gotVad = wantVad;
            TPLC_Overflow = 0;
            ASSERT_EQ(PlainWsola(in.data(), want.data(), c.rate, c.shift, &wantLen, &wantVad), 0);
            const i16 wantFlag = TPLC_Overflow;
            TPLC_Overflow = 0;
            ASSERT_EQ(JVQ_JbWsola_Process(in.data(), got.data(), static_cast<i16>(40 * k), &gotLen, c.shift, c.rate,
                                          &gotVad),
                      0)
                << c.rate << " " << c.shift;
            EXPECT_EQ(gotLen, wantLen) << c.rate << " " << c.shift << " " << round;
            EXPECT_EQ(got, want) << c.rate << " " << c.shift << " " << round;
            EXPECT_EQ(gotVad, wantVad) << c.rate << " " << c.shift << " " << round;
            EXPECT_EQ(TPLC_Overflow, wantFlag) << c.rate << " " << c.shift << " " << round;
        }
    }
}

TEST(TplcCrossFade, StepsAndEnds)
{
    const std::vector<i16> in(40, 0);
    const std::vector<i16> out10k(40, 10000);
    std::vector<i16> result(40, -1);
    // Below 11 samples the step is 3277.
    TPLC_CrossFade(in.data(), out10k.data(), result.data(), 5);
    // 32767 less 3277 per sample. Five samples are too few to reach zero, so the fade ends at
    // 19659.
    const i16 weights[5] = {32767, 29490, 26213, 22936, 19659};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(result[i], static_cast<i16>((10000 * 2 * static_cast<i32>(weights[i])) >> 16)) << i;
    }
    // The marker after the fifth sample must survive.
    EXPECT_EQ(result[5], -1);
    // From 11 on the step is 32767 / L.
    TPLC_CrossFade(out10k.data(), in.data(), result.data(), 20);
    EXPECT_EQ(result[0], 0);
    // The fade-in weight stops at 19 * 1638 = 31122, short of full scale, so the last sample is
    // 9497 rather than 10000.
    EXPECT_EQ(result[19], static_cast<i16>((10000 * 2 * (19 * (32767 / 20))) >> 16));
    std::vector<i16> untouched(4, 5);
    TPLC_CrossFade(in.data(), out10k.data(), untouched.data(), 0);
    EXPECT_EQ(untouched[0], 5);
    // Full-scale input saturates instead of wrapping.
    const std::vector<i16> loud(20, -32768);
    TPLC_CrossFade(loud.data(), loud.data(), result.data(), 20);
    for (int i = 0; i < 20; ++i) {
        // With both sides equal the result stays near -32767; a wrapped sum would come out
        // positive.
        EXPECT_LE(result[i], -32000) << i;
    }
}

TEST(TplcVad, SmoothedMeanAgainstThreshold)
{
    struct Case {
        u16 state;
        i16 value;
        u32 count;
        u16 wantState;
        u16 speech;
    };
    // About 0.54 of the old state plus 0.46 of the block's mean magnitude, so 1000 and -1000 both
    // give 457. New states of 216 and 325 fall on opposite sides of the threshold; the 600 row
    // shows past loudness carrying a silent block over it. A count of 0 must not divide and just
    // lets the state decay, and -32768 must count as 32768.
    const Case cases[] = {
        {0, 1000, 160, 457, 1},
        {0, -1000, 160, 457, 1},
        {0, 100, 160, 45, 0},
        {400, 0, 0, 216, 0},
        {600, 0, 160, 325, 1},
        {65535, -32768, 10, 50535, 1},
    };
    for (const Case &c : cases) {
        // Holds one sample even for a count of 0, so the pointer passed is valid.
        const std::vector<i16> block(c.count == 0 ? 1 : c.count, c.value);
        u16 state = c.state;
        EXPECT_EQ(AUD_VAD(block.data(), c.count, &state), c.speech) << c.state << " " << c.value;
        EXPECT_EQ(state, c.wantState) << c.state << " " << c.value;
    }
}

}  // namespace
