// Encoder motion-compensation helpers: the half-sample planes against the
// decoder's b / h / j interpolators, chroma prediction from the interleaved
// plane against the decoder's planar chroma kernel, the copies, the
// (de)interleaving and the downsample against their definitions, and the
// rate-control helpers against their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "enc_support.h"

using namespace enc_test;

// One filter call writes all three half-sample planes, and each plane is then compared with the
// decoder kernel that produces that plane alone. The portable and the vector filter run the same
// cases, so both answer to one reference.
TEST(H264EncMc, HalfSamplePlanesMatchTheDecoderInterpolators)
{
    struct Case {
        int w, h;
        H264K_MC_LUMA_FXN b, hh, j; // decoder mc20, mc02, mc22 of width w
    };
    const Case cases[] = {
        {16, 16, McDec_qpel16_mc20_c_ext, McDec_qpel16_mc02_c_ext, McDec_qpel16_mc22_c_ext},
        {8, 8, McDec_qpel8_mc20_c_ext, McDec_qpel8_mc02_c_ext, McDec_qpel8_mc22_c_ext},
        {4, 4, McDec_qpel4_mc20_c_ext, McDec_qpel4_mc02_c_ext, McDec_qpel4_mc22_c_ext},
    };
    Random rnd(51);
    for (auto fxn : {McHPelFilter, McHPelFilter_AArch64_neon}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
            for (int iter = 0; iter < 20; ++iter) {
                // Source: exactly rows -2 .. h + 2 and columns -2 .. w + 2.
                const int stride = c.w + 8;
                // The six-tap filter reaches two samples before a position and three after it, so
                // a 16-wide block needs 2 + 16 + 3 = 21 columns, and rows likewise.
                Region src(c.w + 5, c.h + 5, stride);
                src.Fill(rnd);
                // Sample (0, 0) of the block sits at (2, 2), which leaves the two leading rows and
                // columns inside the region for the filter to read.
                const uint8_t *origin = src.At(2, 2);
                Region h(c.w, c.h, stride), v(c.w, c.h, stride), hv(c.w, c.h, stride);
                // The filter takes a single stride for its source and its three outputs, so the
                // regions it touches must share the same one.
                fxn(h.At(0, 0), v.At(0, 0), hv.At(0, 0), origin, stride, c.w, c.h);
                Region want(c.w, c.h, stride);
                // The pairing fixes which decoder kernel judges which output. The index printed on
                // failure follows this order: 0 is h, 1 is v, 2 is hv.
                const std::pair<Region *, H264K_MC_LUMA_FXN> planes[3] = {{&h, c.b}, {&v, c.hh}, {&hv, c.j}};
                for (int p = 0; p < 3; ++p) {
                    // The decoder kernels take no size because each is tied to its block width.
                    // Each pass overwrites the whole block in want, so one region serves all three
                    // planes.
                    planes[p].second(want.At(0, 0), origin, stride);
                    for (int y = 0; y < c.h; ++y) {
                        for (int x = 0; x < c.w; ++x) {
                            ASSERT_EQ(planes[p].first->At(x, y)[0], want.At(x, y)[0])
                                << "plane " << p << " (" << x << ", " << y << ")";
                        }
                    }
                }
            }
        }
    }
    // An empty region writes nothing.
    Region src(8, 8, 8), out(1, 1, 8);
    out.At(0, 0)[0] = 77;
    // Width 0 with height 4 must end before the first store. All three outputs point at the same
    // byte, so a stray write to any plane would replace the 77.
    McHPelFilter(out.At(0, 0), out.At(0, 0), out.At(0, 0), src.At(2, 2), 8, 0, 4);
    EXPECT_EQ(out.At(0, 0)[0], 77);
}

// The encoder kernel takes the whole vector and fills Cb and Cr in one call. The planar kernel
// takes an already displaced pointer and the fractions, so the test splits the vector itself and
// runs that kernel once per component.
TEST(H264EncMc, ChromaFromTheInterleavedPlaneMatchesThePlanarKernel)
{
    struct Case {
        int w, h;
        H264K_MC_CHROMA_FXN dec;
    };
    const Case cases[] = {{8, 8, McDec_chroma_mc8_c}, {8, 4, McDec_chroma_mc8_c}, {4, 8, McDec_chroma_mc4_c},
                          {4, 4, McDec_chroma_mc4_c}, {2, 2, McDec_chroma_mc2_c}};
    Random rnd(52);
    // The sixth sample is for interpolation, which also reads the right and lower neighbours. At
    // mv 40 an 8-wide block starts at column 6 + 5 = 11 and its neighbour column is 19, the last
    // of the 20.
    const int margin = 6; // |mv| <= 40 quarter luma samples = 5 chroma samples
    for (auto fxn : {McChroma_ext_c, McChromaTwoDst_AArch64_neon}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
            for (int iter = 0; iter < 40; ++iter) {
                const int pw = c.w + 2 * margin, ph = c.h + 2 * margin;
                Region cb(pw, ph, pw), cr(pw, ph, pw), uv(2 * pw, ph, 2 * pw);
                cb.Fill(rnd);
                cr.Fill(rnd);
                McInterleave_c(uv.At(0, 0), 2 * pw, cb.At(0, 0), cr.At(0, 0), pw, pw, ph);
                // The first round uses the zero vector, so the plain copy case is certain to run
                // whatever the random numbers give.
                const int mvx = iter == 0 ? 0 : rnd.Int(-40, 40), mvy = iter == 0 ? 0 : rnd.Int(-40, 40);
                SCOPED_TRACE("mv (" + std::to_string(mvx) + ", " + std::to_string(mvy) + ")");
                Region outCb(c.w, c.h, 32), outCr(c.w, c.h, 32);
                // The pointer is the undisplaced block, because the kernel applies the vector. Its
                // column offset is doubled since each chroma position takes two bytes, Cb then Cr.
                fxn(outCb.At(0, 0), outCr.At(0, 0), 32, uv.At(2 * margin, margin), 2 * pw, mvx, mvy, c.w, c.h);
                // The shift rounds down, which matches the non-negative fraction from & 7: mv -39
                // gives -5 whole samples and fraction 1, and -5 * 8 + 1 = -39. Division would give
                // -4 and point at the wrong sample.
                const int ix = margin + (mvx >> 3), iy = margin + (mvy >> 3);
                for (int plane = 0; plane < 2; ++plane) {
                    Region &ref = plane == 0 ? cb : cr;
                    // The planar kernel reads and writes with one stride.
                    std::vector<uint8_t> dst(size_t(pw * c.h));
                    c.dec(dst.data(), ref.At(ix, iy), pw, c.h, mvx & 7, mvy & 7);
                    const Region &got = plane == 0 ? outCb : outCr;
                    for (int y = 0; y < c.h; ++y) {
                        for (int x = 0; x < c.w; ++x) {
                            ASSERT_EQ(got.At(x, y)[0], dst[size_t(y * pw + x)])
                                << "plane " << plane << " (" << x << ", " << y << ")";
                        }
                    }
                }
            }
        }
    }
}

// With the whole part of the vector at zero, the kernel must stay within the block and its one
// extra pair and row. The expected value comes from the bilinear formula here, not from another
// kernel.
TEST(H264EncMc, ChromaReadsOnlyOnePairAndOneRowBeyondTheBlock)
{
    // Fractions only: the block and its support, (w + 1) pairs by h + 1
    // rows, is all the plane holds.
    Random rnd(55);
    for (const auto &wh : {std::pair<int, int>{8, 8}, {4, 8}, {8, 4}, {4, 4}, {2, 2}}) {
        const int w = wh.first, h = wh.second;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        for (int mv = 0; mv < 64; ++mv) {
            // The counter packs both fractions, so 64 rounds cover every pair: mv 19 gives dx 3
            // and dy 2.
            const int dx = mv & 7, dy = mv >> 3;
            Region uv(2 * (w + 1), h + 1, 2 * (w + 1));
            uv.Fill(rnd);
            Region cb(w, h, 32), cr(w, h, 32);
            McChroma_ext_c(cb.At(0, 0), cr.At(0, 0), 32, uv.At(0, 0), 2 * (w + 1), dx, dy, w, h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    for (int c = 0; c < 2; ++c) {
                        // Reads component c of a pair: offset 0 is Cb, 1 is Cr. At x = w - 1 the
                        // formula asks for pair w, the last one the region holds.
                        auto s = [&](int xx, int yy) { return int(uv.At(2 * xx + c, yy)[0]); };
                        // The four weights add up to 64, so + 32 and >> 6 round to nearest. For dx
                        // 3, dy 2 they are 30, 18, 10 and 6.
                        const int want = ((8 - dx) * (8 - dy) * s(x, y) + dx * (8 - dy) * s(x + 1, y) +
                                          (8 - dx) * dy * s(x, y + 1) + dx * dy * s(x + 1, y + 1) + 32) >>
                                         6;
                        ASSERT_EQ((c == 0 ? cb : cr).At(x, y)[0], want) << "(" << x << ", " << y << ") mv " << mv;
                    }
                }
            }
        }
    }
}

TEST(H264EncMc, CopiesAndInterleavingMoveExactlyTheirSamples)
{
    Random rnd(53);
    // Width-4 copy of height rows.
    for (int height : {1, 4, 8, 16}) {
        // Source and destination strides differ, so a copy that mixed them up would fail from the
        // second row on.
        Region src(4, height, 20), dst(4, height, 24);
        src.Fill(rnd);
        McCopyWidthEq4_Ex_AArch64_neon(dst.At(0, 0), 24, src.At(0, 0), 20, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 4; ++x) {
                ASSERT_EQ(dst.At(x, y)[0], src.At(x, y)[0]) << "height " << height;
            }
        }
    }
    // Whole planes and the 8x8 forms.
    struct Case {
        const char *name;
        int w, h;
    };
    // 13x5 is no multiple of a vector width, so it exercises leftover samples at the end of a row;
    // 1x1 consists of nothing else.
    for (const Case c : {Case{"8x8", 8, 8}, Case{"13x5", 13, 5}, Case{"1x1", 1, 1}}) {
        SCOPED_TRACE(c.name);
        Region cb(c.w, c.h, 40), cr(c.w, c.h, 40), uv(2 * c.w, c.h, 64);
        cb.Fill(rnd);
        cr.Fill(rnd);
        McInterleave_c(uv.At(0, 0), 64, cb.At(0, 0), cr.At(0, 0), 40, c.w, c.h);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                ASSERT_EQ(uv.At(2 * x, y)[0], cb.At(x, y)[0]);
                ASSERT_EQ(uv.At(2 * x + 1, y)[0], cr.At(x, y)[0]);
            }
        }
        Region cb2(c.w, c.h, 40), cr2(c.w, c.h, 40);
        // The interleaved plane was checked sample by sample just above, so a mismatch after this
        // round trip points to the deinterleaving.
        McDeinterleave_c(cb2.At(0, 0), cr2.At(0, 0), 40, uv.At(0, 0), 64, c.w, c.h);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                ASSERT_EQ(cb2.At(x, y)[0], cb.At(x, y)[0]);
                ASSERT_EQ(cr2.At(x, y)[0], cr.At(x, y)[0]);
            }
        }
    }
    using Store = H264K_STORE_INTERLEAVE_FXN;
    using Load = H264K_LOAD_DEINTERLEAVE_FXN;
    // Each store form is read back by all four load forms, so portable and vector versions must
    // agree on the byte order. These kernels take no size: the block is fixed at 8x8 per
    // component.
    for (Store store : {McStoreInterleaveCbCr_c, McStoreInterleaveChroma_AArch64_neon}) {
        Region cb(8, 8, 32), cr(8, 8, 32), uv(16, 8, 48);
        cb.Fill(rnd);
        cr.Fill(rnd);
        store(uv.At(0, 0), 48, cb.At(0, 0), cr.At(0, 0), 32);
        for (Load load : {McEncCopyAndDeinterleave8x8x2_c, McDecCopyAndDeinterleave8x8x2_c,
                          McLoadDeinterleaveChromaEnc_AArch64_neon, McLoadDeinterleaveChromaDec_AArch64_neon}) {
            Region cb2(8, 8, 32), cr2(8, 8, 32);
            load(cb2.At(0, 0), cr2.At(0, 0), 32, uv.At(0, 0), 48);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    ASSERT_EQ(cb2.At(x, y)[0], cb.At(x, y)[0]);
                    ASSERT_EQ(cr2.At(x, y)[0], cr.At(x, y)[0]);
                }
            }
        }
    }
}

TEST(H264EncMc, DownsampleAveragesEachTwoByTwoGroup)
{
    Random rnd(54);
    for (auto fxn : {BilinearDownsampler_c_ext, BilinearDownsampler_AArch64_neon_ext}) {
        for (const auto &wh : {std::pair<int, int>{8, 8}, {5, 3}, {1, 1}}) {
            const int w = wh.first, h = wh.second;
            Region src(2 * w, 2 * h, 2 * w + 4), dst(w, h, w + 2);
            src.Fill(rnd);
            // The size passed is that of the destination; the source holds twice as many samples
            // each way. Both strides exceed the row length, so rows are not contiguous.
            fxn(dst.At(0, 0), w + 2, src.At(0, 0), 2 * w + 4, w, h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int a = src.At(2 * x, 2 * y)[0], b = src.At(2 * x + 1, 2 * y)[0];
                    const int c = src.At(2 * x, 2 * y + 1)[0], d = src.At(2 * x + 1, 2 * y + 1)[0];
                    // Columns are averaged first, then the two results. The order matters because
                    // each stage rounds up: 1, 3 over 0, 0 gives 1 and 2, then 2, while averaging
                    // rows first gives 2 and 0, then 1.
                    ASSERT_EQ(dst.At(x, y)[0], (((a + c + 1) >> 1) + ((b + d + 1) >> 1) + 1) >> 1);
                }
            }
        }
    }
    // Two rounding stages: 0, 1 over 0, 0 gives 1 where a single
    // (a + b + c + d + 2) >> 2 would give 0.
    uint8_t src[4] = {0, 1, 0, 0}, dst[1] = {9};
    // The left column gives 0, the right (1 + 0 + 1) >> 1 = 1, and the last stage (0 + 1 + 1) >> 1
    // = 1. The 9 in dst shows up if nothing is written.
    BilinearDownsampler_c_ext(dst, 1, src, 2, 1, 1);
    EXPECT_EQ(dst[0], 1);
}

TEST(H264EncRc, VectorCostTableIsFilledSymmetricallyAndCapped)
{
    for (const int lambda : {1, 25, 91, 5000}) {
        SCOPED_TRACE("lambda " + std::to_string(lambda));
        // The table covers differences -8192 to 8192, hence 2 * 8192 + 1 entries, and the function
        // is handed a pointer to the middle so that negative indexes stay inside.
        std::vector<uint16_t> table(16385, 0);
        uint16_t *centre = table.data() + 8192;
        centre[0] = 4321;
        const float lambdaLog = float(lambda) * 1.718f + 0.5f;
        WelsFloatLog2fEx_c(centre, lambda, lambdaLog);
        EXPECT_EQ(centre[0], 4321) << "the centre is the caller's";
        for (int d = 1; d <= 8192; ++d) {
            const double cost = 2.0 * lambda * std::log2(double(d + 1)) + lambdaLog;
            // The cost is cut to an integer and capped to fit 16 bits. With lambda 5000 the cap is
            // reached from d = 51 on. The comparison allows a difference of one, as float and
            // double can fall on either side of an integer.
            const int want = std::min(65535, int(cost));
            ASSERT_NEAR(centre[d], want, 1) << "d " << d;
            ASSERT_EQ(centre[-d], centre[d]) << "d " << d;
            // The comparison starts at d = 2 because entry 0 holds the marker 4321, not a cost,
            // and would exceed the small costs next to it.
            if (d > 1) {
                ASSERT_GE(centre[d], centre[d - 1]) << "d " << d;
            }
        }
        if (lambda == 5000) {
            EXPECT_EQ(centre[8192], 65535);
        }
        if (lambda == 1) {
            EXPECT_EQ(centre[1], 4); // 2 * log2(2) + 2.218
        }
    }
}

// The fixed values follow 0.85 * 2^((qp - 12) / 6): six steps of QP double the scale, so 18 gives
// 1.7 and 6 gives 0.425. Going back, 3.4 is four times 0.85, hence 12 + 12 = 24.
TEST(H264EncRc, QpAndQuantiserScaleConvertBothWays)
{
    EXPECT_DOUBLE_EQ(RcConvertQp2QStepExt(12.0), 0.85);
    EXPECT_DOUBLE_EQ(RcConvertQp2QStepExt(18.0), 1.7);
    EXPECT_DOUBLE_EQ(RcConvertQp2QStepExt(6.0), 0.425);
    EXPECT_DOUBLE_EQ(RcConvertQStep2QpExt(0.85), 12.0);
    EXPECT_DOUBLE_EQ(RcConvertQStep2QpExt(3.4), 24.0);
    // A step of 0.5 is exact in binary, so the loop does reach 51. The small tolerance covers
    // rounding in the power and logarithm.
    for (double qp = 0; qp <= 51; qp += 0.5) {
        EXPECT_NEAR(RcConvertQStep2QpExt(RcConvertQp2QStepExt(qp)), qp, 1e-9);
    }
}
