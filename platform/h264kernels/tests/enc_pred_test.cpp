// Encoder intra predictors against the decoder's predictors (which the
// decoder tests check against clause 8.3) where the two mean the same, and
// against the clause's DC rules where only the encoder has the variant. Each
// kernel runs on a heap block holding exactly the block, the row above (with
// its above-right samples where the mode may read them) and the column left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enc_support.h"

using namespace enc_test;

namespace {

// A block with its neighbours: stride n + 1 + right, so that nothing beyond
// the neighbours exists.
Region Neighbourhood(Random &rnd, int n, int right)
{
    // The row above holds 1 + n + right samples, exactly one stride, so its last sample is
    // followed directly by the left neighbour of row 0. With n = 16 and right = 0 the stride is 17
    // and the heap block is 17 * 17 = 289 bytes, so a read before the corner or past the last
    // sample leaves the allocation.
    Region r(n, n, 1 + n + right, 1, 1, right);
    r.Fill(rnd);
    return r;
}

// An empty result means the n x n samples agree, so callers compare with "" and a mismatch prints
// its position and both values. Pass the block under test as a and the reference as b, or the
// message reads backwards. Neighbours are not compared.
std::string FirstDiff(const Region &a, const Region &b, int n)
{
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (a.At(x, y)[0] != b.At(x, y)[0]) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a.At(x, y)[0]) +
                       " instead of " + std::to_string(b.At(x, y)[0]);
            }
        }
    }
    return "";
}

// Neighbours of the steepest plane (largest |b| and |c|, clipping at both
// ends): 0 up to the middle and 255 after it, or the reverse.
void SteepestPlane(Region &r, int n, bool falling)
{
    // Starting at -1 puts the corner in the first half; both assignments write it with the same
    // value. For n = 16 and falling false, positions -1 to 7 become 0 and 8 to 15 become 255, so
    // the weighted differences of the plane rule sum to 36 * 255 = 9180, the largest that 8-bit
    // neighbours allow.
    for (int k = -1; k < n; ++k) {
        const uint8_t v = uint8_t((k < n / 2) != falling ? 0 : 255);
        r.At(k, -1)[0] = v;
        r.At(-1, k)[0] = v;
    }
}

// Gives the plain sum and leaves rounding to the caller, because the divisor depends on how many
// neighbours take part. The region must have been built with a row above.
int SumTop(const Region &r, int x0, int n)
{
    int s = 0;
    for (int x = x0; x < x0 + n; ++x) {
        s += r.At(x, -1)[0];
    }
    return s;
}

// Counterpart of SumTop for the column at x = -1; the region must have been built with a left
// column.
int SumLeft(const Region &r, int y0, int n)
{
    int s = 0;
    for (int y = y0; y < y0 + n; ++y) {
        s += r.At(-1, y)[0];
    }
    return s;
}

} // namespace

TEST(H264EncIntra16x16, EveryModeMatchesTheDecoderPredictor)
{
    struct Case {
        const char *name;
        H264K_ENC_PRED_FXN enc;
        H264K_PRED_FXN dec;
    };
    // Each NEON kernel is paired with the decoder's portable kernel rather than with the encoder's
    // C form, so both encoder forms are held to the same reference.
    const Case cases[] = {
        {"V", WelsI16x16PredV_c_ext, WelsI16x16LumaPredV_c_ext},
        {"H", WelsI16x16PredH_c_ext, WelsI16x16LumaPredH_c_ext},
        {"Dc", WelsI16x16PredDc_c_ext, WelsI16x16LumaPredDc_c_ext},
        {"Plane", WelsI16x16PredPlane_c_ext, WelsI16x16LumaPredPlane_c_ext},
        {"DcLeft", WelsI16x16PredDcLeft_c_ext, WelsI16x16LumaPredDcLeft_c_ext},
        {"DcTop", WelsI16x16PredDcTop_c_ext, WelsI16x16LumaPredDcTop_c_ext},
        {"Dc128", WelsI16x16PredDc128_c_ext, WelsI16x16LumaPredDcNA_c_ext},
        {"V neon", WelsI16x16PredV_AArch64_neon, WelsI16x16LumaPredV_c_ext},
        {"H neon", WelsI16x16PredH_AArch64_neon, WelsI16x16LumaPredH_c_ext},
        {"Dc neon", WelsI16x16PredDc_AArch64_neon, WelsI16x16LumaPredDc_c_ext},
        {"Plane neon", WelsI16x16PredPlane_AArch64_neon, WelsI16x16LumaPredPlane_c_ext},
        {"DcLeft neon", WelsI16x16PredDcLeft_AArch64_neon, WelsI16x16LumaPredDcLeft_c_ext},
        {"DcTop neon", WelsI16x16PredDcTop_AArch64_neon, WelsI16x16LumaPredDcTop_c_ext},
    };
    // The fixed seed makes a failing iteration repeatable. The generator runs on through the whole
    // table, so adding or moving a case changes the samples that later cases see.
    Random rnd(31);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 60; ++iter) {
            Region enc = Neighbourhood(rnd, 16, 0);
            // Random neighbours seldom reach the clipping ends of the plane mode, so the first two
            // iterations overwrite them with the rising and the falling extreme. The samples
            // inside the block stay random.
            if (iter < 2) {
                SteepestPlane(enc, 16, iter == 1);
            }
            // The copy has its own storage and must be taken before the encoder kernel runs. Taken
            // afterwards, it would already hold the encoder's prediction, and a sample the decoder
            // kernel failed to write would still compare equal.
            Region dec = enc;
            c.enc(enc.At(0, 0), enc.Stride());
            c.dec(dec.At(0, 0), dec.Stride());
            ASSERT_EQ(FirstDiff(enc, dec, 16), "") << "iteration " << iter;
        }
    }
}

TEST(H264EncIntraChroma, EveryModeMatchesTheDecoderPredictorInOnePlane)
{
    struct Case {
        const char *name;
        H264K_ENC_PRED_FXN enc;
        H264K_PRED_CHROMA_FXN dec;
    };
    const Case cases[] = {
        {"Dc", WelsIPredChromaDc_c_ext, WelsIChromaPredDc_c_ext},
        {"H", WelsIPredChromaH_c_ext, WelsIChromaPredH_c_ext},
        {"V", WelsIPredChromaV_c_ext, WelsIChromaPredV_c_ext},
        {"Plane", WelsIPredChromaPlane_c_ext, WelsIChromaPredPlane_c_ext},
        {"DcLeft", WelsIPredChromaDcLeft_c_ext, WelsIChromaPredDcLeft_c_ext},
        {"DcTop", WelsIPredChromaDcTop_c_ext, WelsIChromaPredDcTop_c_ext},
        {"Dc128", WelsIPredChromaDc128_c_ext, WelsIChromaPredDcNA_c_ext},
        {"Dc neon", WelsIPredChromaDc_AArch64_neon, WelsIChromaPredDc_c_ext},
        {"H neon", WelsIPredChromaH_AArch64_neon, WelsIChromaPredH_c_ext},
        {"V neon", WelsIPredChromaV_AArch64_neon, WelsIChromaPredV_c_ext},
        {"Plane neon", WelsIPredChromaPlane_AArch64_neon, WelsIChromaPredPlane_c_ext},
        {"DcLeft neon", WelsIPredChromaDcLeft_AArch64_neon, WelsIChromaPredDcLeft_c_ext},
        {"DcTop neon", WelsIPredChromaDcTop_AArch64_neon, WelsIChromaPredDcTop_c_ext},
    };
    Random rnd(32);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 60; ++iter) {
            Region enc = Neighbourhood(rnd, 8, 0);
            if (iter < 2) {
                SteepestPlane(enc, 8, iter == 1);
            }
            // The decoder kernel predicts both chroma planes in one call with one stride, while
            // the encoder kernel handles a single plane. cb gets the encoder's neighbours and is
            // compared; cr has different random neighbours, so a decoder result that mixed the
            // planes would show up in cb.
            Region cb = enc, cr = Neighbourhood(rnd, 8, 0);
            c.enc(enc.At(0, 0), enc.Stride());
            c.dec(cb.At(0, 0), cr.At(0, 0), cb.Stride());
            ASSERT_EQ(FirstDiff(enc, cb, 8), "") << "iteration " << iter;
        }
    }
}

TEST(H264EncIntraChroma, DcOfEachBlockUsesTheNeighboursTheClausePicks)
{
    // Top row 10 20 (per 4x4 block), left column 30 40: the four 4x4 DC
    // values of 8.3.4.1-8.3.4.3 for each availability.
    struct Case {
        const char *name;
        H264K_ENC_PRED_FXN fxn;
        int want[4]; // blocks (0,0), (1,0), (0,1), (1,1)
    };
    // With both edges, block (0,0) averages them: (4 * 10 + 4 * 30 + 4) >> 3 = 20, and block (1,1)
    // gives (4 * 20 + 4 * 40 + 4) >> 3 = 30. Block (1,0) takes the row above alone, 20, and block
    // (0,1) the left column alone, 40. The edge values differ, so picking the wrong edge changes
    // the result.
    const Case cases[] = {
        {"both", WelsIPredChromaDc_c_ext, {20, 20, 40, 30}},
        {"left only", WelsIPredChromaDcLeft_c_ext, {30, 30, 40, 40}},
        {"top only", WelsIPredChromaDcTop_c_ext, {10, 20, 10, 20}},
        {"none", WelsIPredChromaDc128_c_ext, {128, 128, 128, 128}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The region starts out zeroed and no expected value is 0, so a sample that the kernel
        // leaves unwritten fails the comparison.
        Region r(8, 8, 32, 1, 1);
        for (int k = 0; k < 8; ++k) {
            r.At(k, -1)[0] = uint8_t(k < 4 ? 10 : 20);
            r.At(-1, k)[0] = uint8_t(k < 4 ? 30 : 40);
        }
        c.fxn(r.At(0, 0), 32);
        for (int b = 0; b < 4; ++b) {
            // The low bit of b selects the column and the high bit the row: b = 2 is the block at
            // (0, 4).
            const int x0 = 4 * (b & 1), y0 = 4 * (b >> 1);
            for (int y = y0; y < y0 + 4; ++y) {
                for (int x = x0; x < x0 + 4; ++x) {
                    ASSERT_EQ(r.At(x, y)[0], c.want[b]) << "block " << b;
                }
            }
        }
    }
}

TEST(H264EncIntra4x4, DirectionalModesMatchTheDecoderWithAndWithoutAboveRight)
{
    struct Case {
        const char *name;
        H264K_ENC_PRED_FXN enc;
        H264K_PRED4x4_FXN dec;
    };
    const Case cases[] = {
        {"V", WelsI4x4PredV_c_ext, WelsI4x4LumaPredV_c_ext},
        {"H", WelsI4x4PredH_c_ext, WelsI4x4LumaPredH_c_ext},
        {"DDL", WelsI4x4PredDDL_c_ext, WelsI4x4LumaPredDDL_c_ext},
        {"DDR", WelsI4x4PredDDR_c_ext, WelsI4x4LumaPredDDR_c_ext},
        {"VR", WelsI4x4PredVR_c_ext, WelsI4x4LumaPredVR_c_ext},
        {"HD", WelsI4x4PredHD_c_ext, WelsI4x4LumaPredHD_c_ext},
        {"VL", WelsI4x4PredVL_c_ext, WelsI4x4LumaPredVL_c_ext},
        {"HU", WelsI4x4PredHU_c_ext, WelsI4x4LumaPredHU_c_ext},
        {"V neon", WelsI4x4PredV_AArch64_neon, WelsI4x4LumaPredV_c_ext},
        {"H neon", WelsI4x4PredH_AArch64_neon, WelsI4x4LumaPredH_c_ext},
        {"DDL neon", WelsI4x4PredDDL_AArch64_neon, WelsI4x4LumaPredDDL_c_ext},
        {"DDR neon", WelsI4x4PredDDR_AArch64_neon, WelsI4x4LumaPredDDR_c_ext},
    };
    Random rnd(33);
    for (const auto &c : cases) {
        // The encoder kernels take no availability flag and may read p[4..7,-1] in either case, so
        // the region holds those four samples even when they count as missing. The decoder kernels
        // are told through topRight instead.
        for (int topRight : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (topRight ? " with above-right" : " above-right replicated"));
            for (int iter = 0; iter < 60; ++iter) {
                Region enc = Neighbourhood(rnd, 4, 4);
                if (!topRight) { // the caller's replication of p[3,-1] (8.3.1.2)
                    for (int x = 4; x < 8; ++x) {
                        enc.At(x, -1)[0] = enc.At(3, -1)[0];
                    }
                }
                // Copied after the replication, so both kernels see the same row above, whichever
                // samples the decoder reads when topRight is 0.
                Region dec = enc;
                c.enc(enc.At(0, 0), enc.Stride());
                c.dec(dec.At(0, 0), dec.Stride(), topRight);
                ASSERT_EQ(FirstDiff(enc, dec, 4), "") << "iteration " << iter;
            }
        }
    }
}

TEST(H264EncIntra4x4, DcVariantsAverageTheirNeighbours)
{
    struct Case {
        const char *name;
        H264K_ENC_PRED_FXN fxn;
        int mode; // 0 both, 1 left, 2 top, 3 none
    };
    const Case cases[] = {
        {"Dc", WelsI4x4PredDc_c_ext, 0},          {"DcLeft", WelsI4x4PredDcLeft_c_ext, 1},
        {"DcTop", WelsI4x4PredDcTop_c_ext, 2},    {"Dc128", WelsI4x4PredDc128_c_ext, 3},
        {"Dc neon", WelsI4x4PredDc_AArch64_neon, 0}, {"DcTop neon", WelsI4x4PredDcTop_AArch64_neon, 2},
    };
    Random rnd(34);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 40; ++iter) {
            // Only the neighbours the variant uses exist: DcTop has no left
            // column, DcLeft no row above, Dc128 neither.
            const bool top = c.mode == 0 || c.mode == 2, left = c.mode == 0 || c.mode == 1;
            // A stride of 5 leaves room for one left sample per row. With neither neighbour the
            // allocation starts at the block's first sample and is 3 * 5 + 4 = 19 bytes long.
            Region r(4, 4, 5, top ? 1 : 0, left ? 1 : 0);
            r.Fill(rnd);
            // The conditions are needed because summing an edge that was not allocated would
            // itself read outside the region.
            const int st = top ? SumTop(r, 0, 4) : 0, sl = left ? SumLeft(r, 0, 4) : 0;
            // Halves round up: sums of 40 above and 52 left give (92 + 4) >> 3 = 12 for a mean of
            // 11.5, and a left sum of 50 alone gives (50 + 2) >> 2 = 13.
            const int want = c.mode == 0 ? (st + sl + 4) >> 3
                                         : (c.mode == 1 ? (sl + 2) >> 2 : (c.mode == 2 ? (st + 2) >> 2 : 128));
            c.fxn(r.At(0, 0), r.Stride());
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    ASSERT_EQ(r.At(x, y)[0], want);
                }
            }
        }
    }
}

namespace {

// Neighbour bits of the 8x8 modes (1 left, 2 above, 4 above-right, 8
// above-left) as the encoder passes them: V, H, DC, DDL, DDR, VR, HD, VL,
// HU, DC-left, DC-top, DC-128.
const int kNeed8[12] = {2, 1, 3, 6, 11, 11, 11, 6, 1, 1, 2, 0};

} // namespace

TEST(H264EncIntra8x8, FilteredEdgeAndEveryModeMatchTheDecoderPredictor)
{
    struct Case {
        const char *name;
        int mode;
        H264K_ENC_PRED8x8_FXN enc;
        H264K_PRED8x8_FXN dec;
    };
    const Case cases[] = {
        {"V", 0, WelsI8x8PredV_c_ext, WelsI8x8LumaPredV_c_ext},
        {"H", 1, WelsI8x8PredH_c_ext, WelsI8x8LumaPredH_c_ext},
        {"Dc", 2, WelsI8x8PredDc_c_ext, WelsI8x8LumaPredDc_c_ext},
        {"DDL", 3, WelsI8x8PredDDL_c_ext, WelsI8x8LumaPredDDL_c_ext},
        {"DDR", 4, WelsI8x8PredDDR_c_ext, WelsI8x8LumaPredDDR_c_ext},
        {"VR", 5, WelsI8x8PredVR_c_ext, WelsI8x8LumaPredVR_c_ext},
        {"HD", 6, WelsI8x8PredHD_c_ext, WelsI8x8LumaPredHD_c_ext},
        {"VL", 7, WelsI8x8PredVL_c_ext, WelsI8x8LumaPredVL_c_ext},
        {"HU", 8, WelsI8x8PredHU_c_ext, WelsI8x8LumaPredHU_c_ext},
        {"DcLeft", 9, WelsI8x8PredDcLeft_c_ext, WelsI8x8LumaPredDcLeft_c_ext},
        {"DcTop", 10, WelsI8x8PredDcTop_c_ext, WelsI8x8LumaPredDcTop_c_ext},
        {"Dc128", 11, WelsI8x8PredDc128_c_ext, WelsI8x8LumaPredDcNA_c_ext},
        {"V neon", 0, WelsI8x8PredV_AArch64_neon, WelsI8x8LumaPredV_c_ext},
        {"H neon", 1, WelsI8x8PredH_AArch64_neon, WelsI8x8LumaPredH_c_ext},
        {"Dc neon", 2, WelsI8x8PredDc_AArch64_neon, WelsI8x8LumaPredDc_c_ext},
        {"DDL neon", 3, WelsI8x8PredDDL_AArch64_neon, WelsI8x8LumaPredDDL_c_ext},
        {"DDR neon", 4, WelsI8x8PredDDR_AArch64_neon, WelsI8x8LumaPredDDR_c_ext},
        {"VR neon", 5, WelsI8x8PredVR_AArch64_neon, WelsI8x8LumaPredVR_c_ext},
        {"HD neon", 6, WelsI8x8PredHD_AArch64_neon, WelsI8x8LumaPredHD_c_ext},
        {"VL neon", 7, WelsI8x8PredVL_AArch64_neon, WelsI8x8LumaPredVL_c_ext},
        {"HU neon", 8, WelsI8x8PredHU_AArch64_neon, WelsI8x8LumaPredHU_c_ext},
    };
    Random rnd(35);
    for (const auto &c : cases) {
        // The mask decides what is offered below. A mode that needs the corner gets it whatever
        // topLeft says, so DDR (11) runs with 11 or 15. DDL (6) with topRight 0 gets just 2, which
        // exercises the replacement of missing above-right samples. HU (1) is not offered
        // above-right, since it does not use the row above.
        const int need = kNeed8[c.mode];
        for (int topLeft : {0, 1}) {
            for (int topRight : {0, 1}) {
                SCOPED_TRACE(std::string(c.name) + " above-left " + std::to_string(topLeft) + " above-right " +
                             std::to_string(topRight));
                // The neighbours that exist: those the mode uses, and the
                // above-left / above-right samples the case grants.
                const int avail = (need & 3) | ((need & 8) || topLeft ? 8 : 0) | ((need & 2) && topRight ? 4 : 0);
                for (int iter = 0; iter < 30; ++iter) {
                    const int right = (avail & 4) ? 8 : 0;
                    // The stride is one more than the row of neighbours needs, 10 or 18, and the
                    // above-right samples are allocated just when avail grants them.
                    Region enc(8, 8, 1 + 8 + right + 1, 1, 1, right);
                    enc.Fill(rnd);
                    Region dec = enc;
                    // Left uninitialised on purpose of the flow: the filter has to fill the
                    // entries that the mode reads before the predictor is called.
                    uint8_t edge[64];
                    WelsI8x8PredFilter_c_ext(enc.At(0, 0), enc.Stride(), edge, avail, need);
                    c.enc(enc.At(0, 0), enc.Stride(), edge);
                    // The flags come from avail and not from the loop variables, because avail may
                    // include the corner while topLeft is 0; the decoder has to see the same
                    // neighbours as the encoder's filter.
                    c.dec(dec.At(0, 0), (avail & 8) ? 1 : 0, (avail & 4) ? 1 : 0, dec.Stride());
                    ASSERT_EQ(FirstDiff(enc, dec, 8), "") << "iteration " << iter;
                }
            }
        }
    }
}

TEST(H264EncIntra8x8, FilterWritesTheLayoutOfItsEdgeArray)
{
    // Flat neighbours filter to themselves: above 10, above-right 20, left
    // 30, above-left 40; a missing above-right repeats p[7,-1].
    for (int topRight : {1, 0}) {
        SCOPED_TRACE(topRight ? "above-right" : "no above-right");
        // The above-right samples are allocated and set to 20 in both passes. Without bit 4 the
        // expected entries are 10, so a filter that read them despite the mask would be caught.
        Region r(8, 8, 32, 1, 1, 8);
        for (int x = -1; x < 16; ++x) {
            r.At(x, -1)[0] = uint8_t(x < 0 ? 40 : (x < 8 ? 10 : 20));
        }
        for (int y = 0; y < 8; ++y) {
            r.At(-1, y)[0] = 30;
        }
        uint8_t edge[64] = {};
        // A need mask of 15 requests the whole edge, so one call can be checked from the corner to
        // the last left sample.
        WelsI8x8PredFilter_c_ext(r.At(0, 0), 32, edge, 1 | 2 | 8 | (topRight ? 4 : 0), 15);
        // The entries run corner at 0, above at 1 to 16, left at 17 to 24. The corner is weighted
        // twice between its two neighbours: (10 + 80 + 30 + 2) >> 2 = 30.
        EXPECT_EQ(edge[0], (10 + 2 * 40 + 30 + 2) >> 2);
        EXPECT_EQ(edge[1], (40 + 2 * 10 + 10 + 2) >> 2);
        EXPECT_EQ(edge[7], 10);
        // Entry 8 is p[7,-1], whose right neighbour is the first above-right sample: (10 + 20 + 20
        // + 2) >> 2 = 13, against 10 when p[7,-1] is repeated.
        EXPECT_EQ(edge[8], topRight ? (10 + 2 * 10 + 20 + 2) >> 2 : 10);
        EXPECT_EQ(edge[9], topRight ? (10 + 2 * 20 + 20 + 2) >> 2 : 10);
        EXPECT_EQ(edge[16], topRight ? 20 : 10);
        EXPECT_EQ(edge[17], (40 + 2 * 30 + 30 + 2) >> 2);
        EXPECT_EQ(edge[24], 30);
    }
}
