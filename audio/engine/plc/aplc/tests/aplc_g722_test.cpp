// APLC's G.722 mode with a recording decoder: creation refusals, the frame
// of delay into the band synthesis, the lost-frame update's counts, the
// upper band's DC removal and its silence during a loss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aplc.h"
#include "aplc_internal.h"

namespace {

// What the decoder's two functions were handed.
struct Decoder {
    // One entry per synthesis call, so the index is also the number of the APLC_Apply call that
    // caused it.
    std::vector<std::vector<i16>> low, high;
    std::vector<u32> lostCounts;
    std::vector<i16> newestLow;
};

// Copies both bands before returning, so the tests can compare them after later calls. The output
// interleaves lower and upper samples, which is why a frame of 160 per band reports 320.
i32 Synth(const i16 *lowBand, const i16 *highBand, u16 frame, i16 *output, u16 *outputLen, void *state)
{
    Decoder *d = static_cast<Decoder *>(state);
    d->low.emplace_back(lowBand, lowBand + frame);
    d->high.emplace_back(highBand, highBand + frame);
    for (u16 i = 0; i < frame; ++i) {
        output[2 * i] = lowBand[i];
        output[2 * i + 1] = highBand[i];
    }
    *outputLen = static_cast<u16>(2 * frame);
    return 0;
}

// Records the count and the one sample newestLowBand points at. The upper band area is left as it
// was handed over, so an upper band seen later owes nothing to this function.
i32 Lost(const i16 *newestLowBand, i16 *highBandArea, u32 concealedSamples, void *state)
{
    Decoder *d = static_cast<Decoder *>(state);
    d->lostCounts.push_back(concealedSamples);
    d->newestLow.push_back(*newestLowBand);
    (void)highBandArea;
    return 0;
}

// The defaults describe a valid instance; a test changes one value to provoke one refusal. The
// frame counts both bands together, so 320 means 160 samples per band. The instance keeps d as
// decoder state, so d must outlive it.
APLC_PARAMS G722Params(Decoder *d, u32 rate = 16000, u16 frame = 320)
{
    APLC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.udwSize = sizeof(p);
    p.udwWorkingRate = rate;
    p.uwFrameLen = frame;
    p.uwSubFrames = 1;
    p.emCodecPT = APLC_MODE_G722;
    p.emAllocMemMode = APLC_MEM_BY_APLC;
    p.apvCodecRef[0] = d;
    p.apvCodecRef[1] = reinterpret_cast<void *>(&Synth);
    p.apvCodecRef[2] = reinterpret_cast<void *>(&Lost);
    return p;
}

// Owns one instance and its recording decoder. The destructor body deletes the handle before dec
// is destroyed, so the state pointer stays valid for the instance's whole life.
struct G722 {
    Decoder dec;
    void *h = nullptr;
    // Samples per band, half the frame length: 320 gives 160.
    u16 f;
    explicit G722(u16 frame = 320) : f(static_cast<u16>(frame / 2))
    {
        const APLC_PARAMS p = G722Params(&dec, 16000, frame);
        u32 status = 1;
        h = APLC_Create(&p, &status);
        EXPECT_EQ(APLC_OK, status);
    }
    ~G722() { EXPECT_EQ(APLC_OK, APLC_Delete(h)); }
    std::vector<i16> Apply(const std::vector<i16> *bands)
    {
        std::vector<i16> out(2 * f, 0x5555);
        // An odd start value can't equal the even 2 * f, so the length check passes only if the
        // call wrote it.
        u16 len = 99;
        const u32 ret = bands != nullptr ? APLC_Apply(h, APLC_FRAME_GOOD, bands->data(),
                                                      static_cast<u16>(bands->size()), out.data(), &len)
                                         : APLC_Apply(h, APLC_FRAME_LOST, nullptr, 0, out.data(), &len);
        EXPECT_EQ(APLC_OK, ret);
        EXPECT_EQ(2u * f, len);
        return out;
    }
};

// F lower-band samples of a tone, then F upper-band samples of value high.
std::vector<i16> Bands(u32 f, u32 call, i16 high)
{
    std::vector<i16> x(2 * f, high);
    for (u32 i = 0; i < f; ++i) {
        // The phase runs on from call to call: with f = 160, call 1 starts at sample 160. Skipping
        // a call number therefore leaves a gap in the tone just as a lost frame does.
        x[i] = static_cast<i16>(8000 * sin(2.0 * M_PI * 180.0 * (call * f + i) / 8000.0));
    }
    return x;
}

TEST(AplcG722, CreationRefusals)
{
    Decoder d;
    struct Case {
        const char *what;
        APLC_PARAMS p;
        u32 status;
    } cases[] = {
        {"48000 Hz", G722Params(&d, 48000, 320), APLC_ERR_RATE},
        {"frame 482", G722Params(&d, 16000, 482), APLC_ERR_LENGTH},
        {"no lost-frame update", G722Params(&d), APLC_ERR_NULL},
        {"no band synthesis", G722Params(&d), APLC_ERR_NULL},
        {"no decoder state", G722Params(&d), APLC_ERR_NULL},
    };
    // Cases 2 to 4 each lose a single reference, so every one of the three is shown to be
    // required.
    cases[2].p.apvCodecRef[2] = nullptr;
    cases[3].p.apvCodecRef[1] = nullptr;
    cases[4].p.apvCodecRef[0] = nullptr;
    for (const Case &c : cases) {
        // Starts as APLC_OK, so a refusal has to write its code to pass.
        u32 status = 0;
        EXPECT_EQ(nullptr, APLC_Create(&c.p, &status)) << c.what;
        EXPECT_EQ(c.status, status) << c.what;
    }
    u16 size = 0;
    u32 transform = 0;
    EXPECT_EQ(APLC_ERR_LENGTH, APLC_GetWorkingMemSize(APLC_MODE_G722, 482, 1, 16000, &size, &transform));
    EXPECT_EQ(APLC_OK, APLC_GetWorkingMemSize(APLC_MODE_G722, 480, 1, 16000, &size, &transform));
}

TEST(AplcG722, ApplyRefusals)
{
    G722 g;
    std::vector<i16> in(2 * g.f, 1), out(2 * g.f);
    u16 len = 0;
    // g.f covers only one band; the mode takes both, 2 * g.f samples.
    EXPECT_EQ(APLC_ERR_LENGTH, APLC_Apply(g.h, APLC_FRAME_GOOD, in.data(), g.f, out.data(), &len));
    EXPECT_EQ(APLC_ERR_NULL, APLC_Apply(g.h, APLC_FRAME_GOOD, nullptr, 2 * g.f, out.data(), &len));
    EXPECT_TRUE(g.dec.low.empty()) << "a refused call reaches no decoder function";
    APLC_CONTROL rec{};
    ASSERT_EQ(APLC_OK, APLC_Control(g.h, APLC_CTRL_GET_PARAMS, &rec));
    EXPECT_EQ(16000u, rec.udwWorkingRate);
    EXPECT_EQ(320u, rec.uwFrameLen);
    EXPECT_EQ(APLC_MODE_G722, rec.emCodecPT);
}

TEST(AplcG722, BandsReachTheSynthesisOneCallLate)
{
    for (u16 frame : {320, 160, 40}) {
        G722 g(frame);
        // Before any input the delayed frame is silence, so the first call must hand over zeros.
        std::vector<i16> prevLow(g.f, 0);
        for (u32 n = 0; n < 5; ++n) {
            const std::vector<i16> in = Bands(g.f, n, 0);
            g.Apply(&in);
            ASSERT_EQ(n + 1, g.dec.low.size());
            EXPECT_EQ(prevLow, g.dec.low[n]) << frame << " call " << n;
            prevLow.assign(in.begin(), in.begin() + g.f);
        }
        EXPECT_EQ(std::vector<i16>(g.f, 0), g.dec.high[0]) << "the first call's bands are zeros";
        EXPECT_TRUE(g.dec.lostCounts.empty()) << "no update for good frames";
    }
}

TEST(AplcG722, LostFramesUpdateTheDecoderWithTheirCounts)
{
    G722 g;
    for (u32 n = 0; n < 6; ++n) {
        const std::vector<i16> in = Bands(g.f, n, 500);
        g.Apply(&in);
    }
    for (u32 n = 0; n < 3; ++n) {
        g.Apply(nullptr);
    }
    // The count is the length of the loss so far in samples per band, not the frame's own: 160,
    // 320, 480.
    EXPECT_EQ((std::vector<u32>{g.f, 2u * g.f, 3u * g.f}), g.dec.lostCounts);
    // The lower band is concealed; the upper band of a loss is silence, of
    // which only the DC removal's decay from the last good level shows.
    double lowEnergy = 0;
    i32 prev = 32767;
    // Six good calls fill entries 0 to 5. Entry 6, from the first lost call, still carries the
    // last good frame because of the delay, so concealment starts at 7.
    for (size_t n = 7; n < g.dec.low.size(); ++n) {
        for (i16 v : g.dec.low[n]) {
            lowEnergy += static_cast<double>(v) * v;
        }
        for (i16 v : g.dec.high[n]) {
            // prev carries over from one call to the next, so the magnitude may not rise at the
            // frame boundary either.
            EXPECT_LE(std::abs(static_cast<i32>(v)), prev) << "call " << n;
            prev = std::abs(static_cast<i32>(v));
        }
    }
    // Entries 7 and 8 hold 2 * g.f samples, making this their RMS. The undamped tone would give
    // about 5657.
    EXPECT_GT(std::sqrt(lowEnergy / (2.0 * g.f)), 3000.0);
    // Call number 9 follows six good and three lost frames, so the tone resumes where it would
    // have been.
    const std::vector<i16> in = Bands(g.f, 9, 500);
    g.Apply(&in);
    g.Apply(&in);
    EXPECT_EQ(3u, g.dec.lostCounts.size()) << "good frames after the loss make no update";
}

// A constant level must decay towards zero. After the first sample each value is about 0.98 of the
// one before, cut towards zero: 970 * 0.98 = 950.6 gives 950. The negative case shows the same cut
// for both signs.
TEST(AplcG722, UpperBandDcRemoval)
{
    struct Case {
        i16 level;
        std::vector<i16> head;
    } cases[] = {
        {1000, {990, 970, 950, 931, 912}},
        {-1000, {-990, -970, -950, -931, -912}},
    };
    for (const Case &c : cases) {
        G722 g(20);  // ten samples per band
        std::vector<i16> in(2 * g.f, 0);
        std::fill(in.begin() + g.f, in.end(), c.level);
        g.Apply(&in);
        // The first call hands over only the initial zeros; the second brings out the first frame,
        // so high[1] shows the step from silence to the level.
        g.Apply(&in);
        ASSERT_EQ(2u, g.dec.high.size());
        const std::vector<i16> head(g.dec.high[1].begin(), g.dec.high[1].begin() + 5);
        EXPECT_EQ(c.head, head) << c.level;
    }
}

}  // namespace
