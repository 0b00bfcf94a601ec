// Encoder transforms, quantisation and dequantisation against models
// written from clauses 8.5.10 to 8.5.13 (matrix products, the clauses'
// per-coefficient rules), against the decoder's inverse kernels, and by the
// round trip forward -> quantise -> dequantise -> inverse at every QP.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "enc_support.h"

using namespace enc_test;

namespace {

// Row i is the basis function of frequency i. The squared row lengths are 4, 10, 4, 10, so
// coefficients come out with position-dependent gains, which the multiplier rows of the quantiser
// even out.
const int kCf[4][4] = {{1, 1, 1, 1}, {2, 1, -1, -2}, {1, -1, -1, 1}, {1, -2, 2, -1}};
// The 8x8 basis of 8.5.13 times 8 (row k: frequency k).
const int kT8[8][8] = {{8, 8, 8, 8, 8, 8, 8, 8},         {12, 10, 6, 3, -3, -6, -10, -12},
                       {8, 4, -4, -8, -8, -4, 4, 8},     {10, -3, -12, -6, 6, 12, 3, -10},
                       {8, -8, -8, 8, 8, -8, -8, 8},     {6, -12, 3, 10, -10, -3, 12, -6},
                       {4, -8, 8, -4, -4, 8, -8, 4},     {3, -6, 10, -12, 12, -10, 6, -3}};

// Residual src - pred of an n x n block of two regions.
std::vector<int> Residual(const Region &src, const Region &pred, int n)
{
    // Both regions are read through At, so their strides may differ. The signed results lie
    // between -255 and 255.
    std::vector<int> r(size_t(n * n));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            r[size_t(n * y + x)] = src.At(x, y)[0] - pred.At(x, y)[0];
        }
    }
    return r;
}

// Cf X Cf^T of the 4x4 block at (x0, y0) of an n-wide residual.
std::vector<int> ModelForward4(const std::vector<int> &r, int n, int x0, int y0)
{
    // Computes the product as a direct sum, with i the vertical and j the horizontal frequency. No
    // scaling is applied: a constant residual of 255 gives 16 * 255 = 4080 at (0, 0) and 0
    // elsewhere.
    std::vector<int> out(16, 0);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            int s = 0;
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    s += kCf[i][a] * r[size_t(n * (y0 + a) + x0 + b)] * kCf[j][b];
                }
            }
            out[size_t(4 * i + j)] = s;
        }
    }
    return out;
}

// The clause's inverse 4x4 (8.5.12.2), rows then columns, on raster d.
std::vector<int> ModelInverse4(const int16_t *d)
{
    // The halvings drop a bit, so rows must come before columns to match bit for bit. The
    // arithmetic is 32-bit, which keeps large coefficients from wrapping in the model.
    int f[4][4], h[4][4];
    for (int i = 0; i < 4; ++i) {
        const int e0 = d[4 * i] + d[4 * i + 2], e1 = d[4 * i] - d[4 * i + 2];
        const int e2 = (d[4 * i + 1] >> 1) - d[4 * i + 3], e3 = d[4 * i + 1] + (d[4 * i + 3] >> 1);
        f[i][0] = e0 + e3, f[i][1] = e1 + e2, f[i][2] = e1 - e2, f[i][3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {
        const int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j];
        const int g2 = (f[1][j] >> 1) - f[3][j], g3 = f[1][j] + (f[3][j] >> 1);
        h[0][j] = g0 + g3, h[1][j] = g1 + g2, h[2][j] = g1 - g2, h[3][j] = g0 - g3;
    }
    std::vector<int> r(16);
    for (int i = 0; i < 16; ++i) {
        // Adding 32 before the shift rounds to nearest: a block with just d[0] = 64 has 64 in all
        // of h and yields (64 + 32) >> 6 = 1 per sample.
        r[size_t(i)] = (h[i / 4][i % 4] + 32) >> 6;
    }
    return r;
}

// About a third of the values are forced to 0, to mix empty and occupied positions. The range is
// symmetric and must not exceed 32767, so -32768 does not come from here; tests that want it store
// it themselves.
void RandomCoefs(Random &rnd, int16_t *c, int n, int range)
{
    for (int i = 0; i < n; ++i) {
        c[i] = int16_t(rnd.Int(0, 2) == 0 ? 0 : rnd.Int(-range, range));
    }
}

} // namespace

TEST(H264EncTransform, Forward4x4IsTheCoreTransformInEveryLayout)
{
    struct Case {
        const char *name;
        H264K_SUB_DCT_FXN fxn;
        int size; // 4, 8 or 16
    };
    const Case cases[] = {
        {"WelsSubDctT4_c", WelsSubDctT4_c, 4},
        {"WelsSubDctFourT4_c", WelsSubDctFourT4_c, 8},
        {"WelsSubDctFourFourT4_c", WelsSubDctFourFourT4_c, 16},
        {"WelsSubDctT4_AArch64_neon", WelsSubDctT4_AArch64_neon, 4},
        {"WelsSubDctFourT4_AArch64_neon", WelsSubDctFourT4_AArch64_neon, 8},
        {"WelsSubDctFourFourT4_AArch64_neon", WelsSubDctFourFourT4_AArch64_neon, 16},
    };
    Random rnd(11);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 50; ++iter) {
            // Source pitch 16, prediction pitch 32, as the encoder's buffers.
            Region src(c.size, c.size, 16), pred(c.size, c.size, 32);
            src.Fill(rnd);
            pred.Fill(rnd);
            // Overwrites the random fill instead of skipping it, so the random sequence of later
            // iterations stays the same. This block drives the DC coefficient to its maximum of
            // 4080.
            if (iter == 0) { // extreme residuals +-255
                std::fill(src.Data().begin(), src.Data().end(), 255);
                std::fill(pred.Data().begin(), pred.Data().end(), 0);
            }
            const std::vector<int> r = Residual(src, pred, c.size);
            std::vector<int16_t> coef(size_t(c.size * c.size));
            c.fxn(coef.data(), src.At(0, 0), 16, pred.At(0, 0), 32);
            const int blocks = (c.size / 4) * (c.size / 4);
            // Coefficients are stored as 16 consecutive values per block, so only the place of
            // block k in the residual depends on the layout. For size 16, block 5 lies at (12, 0),
            // where raster order would put it at (4, 4); for size 8, block 2 lies at (0, 4).
            for (int k = 0; k < blocks; ++k) {
                // Four: raster inside the 8x8; FourFour: block-number order.
                const int x0 = c.size == 16 ? BlockX(k) : 4 * (k & 1), y0 = c.size == 16 ? BlockY(k) : 4 * (k >> 1);
                const std::vector<int> want = ModelForward4(r, c.size, x0, y0);
                for (int i = 0; i < 16; ++i) {
                    ASSERT_EQ(coef[size_t(16 * k + i)], want[size_t(i)]) << "block " << k << " coefficient " << i;
                }
            }
        }
    }
}

TEST(H264EncTransform, Forward8x8IsTheInverseBasisDividedByEight)
{
    // The forward 8x8 is (T8 / 8) X (T8 / 8)^T, rounded to the nearest
    // integer (halves away from zero).
    struct Case {
        const char *name;
        H264K_SUB_DCT_FXN fxn;
        int size;
    };
    const Case cases[] = {
        {"WelsSubDct8x8K8_c", WelsSubDct8x8K8_c, 8},
        {"WelsSubDct16x16K8_c", WelsSubDct16x16K8_c, 16},
        {"WelsSubDct8x8K8_AArch64_neon", WelsSubDct8x8K8_AArch64_neon, 8},
        {"WelsSubDct16x16K8_AArch64_neon", WelsSubDct16x16K8_AArch64_neon, 16},
    };
    Random rnd(12);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 50; ++iter) {
            Region src(c.size, c.size, 16), pred(c.size, c.size, 32);
            src.Fill(rnd);
            pred.Fill(rnd);
            const std::vector<int> r = Residual(src, pred, c.size);
            std::vector<int16_t> coef(size_t(c.size * c.size));
            c.fxn(coef.data(), src.At(0, 0), 16, pred.At(0, 0), 32);
            for (int b = 0; b < (c.size / 8) * (c.size / 8); ++b) {
                const int x0 = 8 * (b & 1), y0 = 8 * (b >> 1);
                for (int i = 0; i < 8; ++i) {
                    for (int j = 0; j < 8; ++j) {
                        // The sum is kept as a double so that the one rounding happens at the end.
                        // Both factors carry the basis times 8, hence the division by 64: a
                        // constant residual of 1 sums to 4096 at (0, 0) and gives 64.
                        double s = 0;
                        for (int a = 0; a < 8; ++a) {
                            for (int k = 0; k < 8; ++k) {
                                s += kT8[i][a] * r[size_t(c.size * (y0 + a) + x0 + k)] * kT8[j][k];
                            }
                        }
                        const double exact = s / 64;
                        // The sign is split off because floor alone would round negative halves
                        // upwards: 2.5 becomes 3 and -2.5 becomes -3.
                        const double want = exact >= 0 ? std::floor(exact + 0.5) : -std::floor(0.5 - exact);
                        ASSERT_EQ(coef[size_t(64 * b + 8 * i + j)], want) << "block " << b << " (" << i << ", " << j << ")";
                    }
                }
            }
        }
    }
}

TEST(H264EncTransform, Sub8x8DcGivesTheResidualSumOfEachBlock)
{
    Random rnd(13);
    for (auto fxn : {WelsSub8x8Dct_Dc_c, WelsSub8x8DCT_Dc_AArch64_neon}) {
        for (int iter = 0; iter < 20; ++iter) {
            Region src(8, 8, 16), pred(8, 8, 32);
            src.Fill(rnd);
            pred.Fill(rnd);
            int16_t dc[4];
            fxn(dc, src.At(0, 0), 16, pred.At(0, 0), 32);
            for (int k = 0; k < 4; ++k) {
                // The kernel must deliver the same value as coefficient (0, 0) of the forward 4x4,
                // the unscaled sum of 16 differences, at most 4080 in magnitude. Blocks are
                // numbered in raster order, so k = 2 is the lower left one.
                int s = 0;
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        s += src.At(4 * (k & 1) + x, 4 * (k >> 1) + y)[0] - pred.At(4 * (k & 1) + x, 4 * (k >> 1) + y)[0];
                    }
                }
                ASSERT_EQ(dc[k], s) << "block " << k;
            }
        }
    }
}

TEST(H264EncTransform, Inverse4x4MatchesTheClauseAndTheDecoderKernel)
{
    struct Case {
        const char *name;
        H264K_ADD_IDCT_FXN fxn;
        int size;     // region: 4, 8 or 16
        bool k8order; // 16x16: block-number order
    };
    const Case cases[] = {
        {"WelsAddIDct4x4K4_c", WelsAddIDct4x4K4_c, 4, false},
        {"WelsAddIDct8x8K4_c", WelsAddIDct8x8K4_c, 8, false},
        {"WelsAddIDct16x16K4_c", WelsAddIDct16x16K4_c, 16, true},
        {"WelsAddIDct4x4K4_AArch64_neon", WelsAddIDct4x4K4_AArch64_neon, 4, false},
        {"WelsAddIDct8x8K4_AArch64_neon", WelsAddIDct8x8K4_AArch64_neon, 8, false},
        {"WelsAddIDct16x16K4_AArch64_neon", WelsAddIDct16x16K4_AArch64_neon, 16, true},
    };
    Random rnd(14);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 40; ++iter) {
            Region pred(c.size, c.size, 32);
            pred.Fill(rnd);
            // The kernel adds into the prediction in place, so the original is kept for the model
            // and for the decoder kernel.
            const Region before = pred;
            const int blocks = (c.size / 4) * (c.size / 4);
            std::vector<int16_t> coef(size_t(16 * blocks));
            // Three amplitude bands: moderate values, values that often clip, and the last four
            // iterations over nearly the full 16-bit range. There a sum such as d[0] + d[2] can
            // reach 65534, so a kernel must not wrap its intermediates at 16 bits if it is to
            // agree with the model.
            RandomCoefs(rnd, coef.data(), int(coef.size()), iter < 20 ? 300 : (iter < 36 ? 4000 : 32767));
            // The kernel must leave its input as it was. The loop below also relies on that, since
            // it feeds the same coefficients to the model and to the decoder kernel.
            const std::vector<int16_t> kept = coef;
            c.fxn(pred.At(0, 0), 32, coef.data());
            EXPECT_EQ(coef, kept) << "coefficients changed";
            for (int k = 0; k < blocks; ++k) {
                const int x0 = c.k8order ? BlockX(k) : 4 * (k & 1), y0 = c.k8order ? BlockY(k) : 4 * (k >> 1);
                const std::vector<int> r = ModelInverse4(&coef[size_t(16 * k)]);
                // The decoder kernel reads the same block transposed.
                Region dec = before;
                // Position i moves to row i % 4, column i / 4: coefficient 1 goes to t[4]. Using a
                // scratch block also keeps the decoder kernel away from coef.
                int16_t t[16];
                for (int i = 0; i < 16; ++i) {
                    t[4 * (i % 4) + i / 4] = coef[size_t(16 * k + i)];
                }
                // dec starts from the untouched prediction for each k, so it holds this one
                // block's result and just the block's 16 samples are compared. The decoder kernel
                // takes the stride last, unlike the encoder kernels.
                IdctResAddPred_c_ext(dec.At(x0, y0), t, 32);
                for (int i = 0; i < 16; ++i) {
                    const int x = x0 + i % 4, y = y0 + i / 4;
                    const int got = pred.At(x, y)[0];
                    // The residual is added first and the sum is clipped: 250 + 20 gives 255.
                    ASSERT_EQ(got, Clip1(before.At(x, y)[0] + r[size_t(i)])) << "block " << k << " sample " << i;
                    ASSERT_EQ(got, dec.At(x, y)[0]) << "decoder, block " << k << " sample " << i;
                }
            }
        }
    }
}

TEST(H264EncTransform, Inverse8x8MatchesTheDecoderKernel)
{
    struct Case {
        const char *name;
        H264K_ADD_IDCT_FXN fxn;
        int size;
    };
    const Case cases[] = {
        {"WelsAddIDct8x8K8_c", WelsAddIDct8x8K8_c, 8},
        {"WelsAddIDct16x16K8_c", WelsAddIDct16x16K8_c, 16},
        {"WelsAddIDct8x8K8_AArch64_neon", WelsAddIDct8x8K8_AArch64_neon, 8},
    };
    Random rnd(15);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 40; ++iter) {
            Region pred(c.size, c.size, 32);
            pred.Fill(rnd);
            const Region before = pred;
            const int blocks = (c.size / 8) * (c.size / 8);
            std::vector<int16_t> coef(size_t(64 * blocks));
            // Here the decoder kernel is the sole reference, and the amplitude stays within 4000
            // in the later iterations.
            RandomCoefs(rnd, coef.data(), int(coef.size()), iter < 20 ? 300 : 4000);
            c.fxn(pred.At(0, 0), 32, coef.data());
            for (int b = 0; b < blocks; ++b) {
                const int x0 = 8 * (b & 1), y0 = 8 * (b >> 1);
                Region dec = before;
                int16_t t[64];
                for (int i = 0; i < 64; ++i) {
                    // Same transposition as for 4x4, with eight columns: coefficient 1 goes to
                    // t[8].
                    t[8 * (i % 8) + i / 8] = coef[size_t(64 * b + i)];
                }
                IdctResAddPred8x8_c_ext(dec.At(x0, y0), t, 32);
                for (int i = 0; i < 64; ++i) {
                    const int x = x0 + i % 8, y = y0 + i / 8;
                    ASSERT_EQ(pred.At(x, y)[0], dec.At(x, y)[0]) << "block " << b << " sample " << i;
                }
            }
        }
    }
}

TEST(H264EncTransform, DcOnlyAddOfSixteenBlocksEqualsTheFullInverse)
{
    Random rnd(16);
    for (int iter = 0; iter < 20; ++iter) {
        Region a(16, 16, 32);
        a.Fill(rnd);
        Region b = a;
        int16_t dc[16];
        std::vector<int16_t> coef(256, 0);
        for (int i = 0; i < 16; ++i) {
            dc[i] = int16_t(rnd.Int(-5000, 5000));
            // The DC kernel takes one value per block, and the full inverse expects it as the
            // first of the block's 16 coefficients. Both use the same block order, so index i
            // needs no remapping. A DC of 640 adds (640 + 32) >> 6 = 10 to the 16 samples of its
            // block.
            coef[size_t(16 * i)] = dc[i];
        }
        WelsAddIDct16x16DC_AArch64_neon(a.At(0, 0), 32, dc);
        WelsAddIDct16x16K4_c(b.At(0, 0), 32, coef.data());
        // Compares the whole allocation, including the 16 unused samples between rows of the
        // 32-wide stride, so a write beside the block is caught as well.
        ASSERT_EQ(a.Data(), b.Data());
    }
}

TEST(H264EncTransform, DcHadamardTransforms)
{
    Random rnd(17);
    // The matrix is symmetric, so the product below can use h on both sides without a transpose.
    const int h[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    for (int iter = 0; iter < 50; ++iter) {
        int16_t in[16];
        // 4080 = 16 * 255 is the largest DC that the forward 4x4 produces.
        RandomCoefs(rnd, in, 16, 4080);
        int full[16];
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                int s = 0;
                for (int a = 0; a < 4; ++a) {
                    for (int b = 0; b < 4; ++b) {
                        s += h[i][a] * in[4 * a + b] * h[b][j];
                    }
                }
                full[4 * i + j] = s;
            }
        }
        for (auto fxn : {WelsIDct4x4Dc_c, WelsIDct4x4Dc_AArch64_neon}) {
            int16_t v[16];
            // The kernels overwrite their argument, so each one starts from a fresh copy of in.
            std::memcpy(v, in, sizeof v);
            fxn(v);
            for (int i = 0; i < 16; ++i) {
                ASSERT_EQ(v[i], full[i]) << "inverse, entry " << i;
            }
        }
        for (auto fxn : {WelsDct4x4Dc_c, WelsDct4x4Dc_AArch64_neon}) {
            int16_t v[16];
            std::memcpy(v, in, sizeof v);
            fxn(v);
            for (int i = 0; i < 16; ++i) {
                // Halved, rounding the magnitude half up.
                const int want = full[i] >= 0 ? (full[i] + 1) / 2 : -((1 - full[i]) / 2);
                ASSERT_EQ(v[i], want) << "forward, entry " << i;
            }
        }
        int16_t c[4] = {in[0], in[1], in[2], in[3]};
        WelsDct2x2Dc_c(c);
        EXPECT_EQ(c[0], in[0] + in[1] + in[2] + in[3]);
        EXPECT_EQ(c[1], in[0] - in[1] + in[2] - in[3]);
        EXPECT_EQ(c[2], in[0] + in[1] - in[2] - in[3]);
        EXPECT_EQ(c[3], in[0] - in[1] - in[2] + in[3]);
        // Must follow the four checks above, since it overwrites the first result. The factor 4
        // still fits the storage: 4 * 4080 = 16320.
        WelsDct2x2Dc_c(c); // its own inverse up to the factor 4
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c[k], 4 * in[k]);
        }
    }
}

TEST(H264EncQuant, LevelsFollowTheMultiplierAndRoundingRows)
{
    Random rnd(18);
    for (int qp = 0; qp < 52; ++qp) {
        SCOPED_TRACE("qp " + std::to_string(qp));
        // The second argument sets the rounding in 64ths of a level: rounding times multiplier is
        // about z * 1024 out of 65536, so 21 adds roughly a third of a level and 11 roughly a
        // sixth.
        const QuantRows r4 = Rows4(qp, 21), r8 = Rows8(qp, 11);
        // Works on the magnitude and restores the sign, so levels are symmetric about zero. At QP
        // 4, position 0 has multiplier 16384 and rounding 1: 3 becomes (4 * 16384) >> 16 = 1, and
        // 2 becomes (3 * 16384) >> 16 = 0.
        auto want = [](int c, int mf, int rd) {
            const int l = int(((unsigned(std::abs(c)) + unsigned(rd)) * unsigned(mf)) >> 16);
            return c < 0 ? -l : l;
        };
        int16_t c16[64], orig[64];
        RandomCoefs(rnd, orig, 64, qp < 12 ? 2000 : 16000);
        // The magnitude of -32768 does not fit a signed 16-bit value, so a kernel has to treat it
        // as 32768.
        orig[0] = 32767, orig[1] = -32768; // extremes of the storage
        for (auto fxn : {WelsQuant4x4Ex_c, WelsQuant4x4Ex_AArch64_neon}) {
            std::memcpy(c16, orig, sizeof c16);
            const int nz = fxn(c16, r4.mf.data(), r4.rnd.data());
            bool any = false;
            for (int i = 0; i < 16; ++i) {
                ASSERT_EQ(c16[i], want(orig[i], r4.mf[size_t(i)], r4.rnd[size_t(i)])) << "4x4 position " << i;
                any |= c16[i] != 0;
            }
            // The return value is tested just for being nonzero, not for a particular count.
            EXPECT_EQ(nz != 0, any);
        }
        for (auto fxn : {WelsQuant8x8Ex_c, WelsQuant8x8Ex_AArch64_neon}) {
            std::memcpy(c16, orig, sizeof c16);
            const int nz = fxn(c16, r8.mf.data(), r8.rnd.data());
            bool any = false;
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(c16[i], want(orig[i], r8.mf[size_t(i)], r8.rnd[size_t(i)])) << "8x8 position " << i;
                any |= c16[i] != 0;
            }
            EXPECT_EQ(nz != 0, any);
        }
        for (auto fxn : {WelsQuantFour4x4Ex_c, WelsQuantFour4x4Ex_AArch64_neon}) {
            std::memcpy(c16, orig, sizeof c16);
            std::memset(c16 + 16, 0, 32); // block 1 all zero
            // The mask has to be computed before the call, because the kernel replaces the
            // coefficients by levels. Bit k is set when block k keeps a nonzero level, and the
            // four blocks share one set of rows.
            int wantMask = 0;
            for (int k = 0; k < 4; ++k) {
                for (int i = 0; i < 16; ++i) {
                    wantMask |= (want(c16[16 * k + i], r4.mf[size_t(i)], r4.rnd[size_t(i)]) != 0) << k;
                }
            }
            EXPECT_EQ(fxn(c16, r4.mf.data(), r4.rnd.data()), wantMask);
            // A zero coefficient must stay zero despite the rounding. The rows guarantee it by
            // capping the rounding at 32768 / mf, so rounding times multiplier stays below 65536.
            EXPECT_EQ(wantMask & 2, 0);
        }
        // Halving the multiplier doubles the step for the DC values, and doubling the rounding
        // keeps its share of a level about the same. The mask ensures that the doubled value still
        // fits 16 bits.
        const int mfDc = r4.mf[0] / 2, rdDc = (r4.rnd[0] & 0x7FFF) * 2;
        for (auto fxn : {WelsQuant4x4DcEx_c, WelsQuant4x4DcEx_AArch64_neon}) {
            std::memcpy(c16, orig, sizeof c16);
            fxn(c16, mfDc, rdDc);
            for (int i = 0; i < 16; ++i) {
                ASSERT_EQ(c16[i], want(orig[i], mfDc, rdDc)) << "DC " << i;
            }
        }
        for (auto fxn : {WelsQuant2x2DcEx_c, WelsQuant2x2DcEx_AArch64_neon}) {
            std::memcpy(c16, orig, sizeof c16);
            const int nz = fxn(c16, mfDc, rdDc);
            bool any = false;
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(c16[i], want(orig[i], mfDc, rdDc)) << "chroma DC " << i;
                any |= c16[i] != 0;
            }
            // c16[4] still holds the input if the kernel stops after four values.
            EXPECT_EQ(c16[4], orig[4]) << "2x2 wrote past its four values";
            EXPECT_EQ(nz != 0, any);
        }
    }
    // All-zero blocks report zero.
    const QuantRows r = Rows4(30, 21);
    int16_t zero[64] = {};
    EXPECT_EQ(WelsQuant4x4Ex_c(zero, r.mf.data(), r.rnd.data()), 0);
    EXPECT_EQ(WelsQuantFour4x4Ex_c(zero, r.mf.data(), r.rnd.data()), 0);
}

TEST(H264EncQuant, VectorQuantisersMatchThePortableFormsOnAnyRows)
{
    // Rows and coefficients over their whole ranges, so that |c| + R may
    // pass 16 bits and levels wrap as the portable form stores them.
    Random rnd(21);
    struct Case {
        const char *name;
        H264K_QUANT_FXN c, v;
        int n;
    };
    const Case cases[] = {
        {"4x4", WelsQuant4x4Ex_c, WelsQuant4x4Ex_AArch64_neon, 16},
        {"8x8", WelsQuant8x8Ex_c, WelsQuant8x8Ex_AArch64_neon, 64},
        {"Four", WelsQuantFour4x4Ex_c, WelsQuantFour4x4Ex_AArch64_neon, 64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 200; ++iter) {
            uint16_t mf[64], rd[64];
            int16_t a[64], b[64];
            for (int i = 0; i < 64; ++i) {
                mf[i] = uint16_t(rnd.Int(0, 65535));
                // Even iterations use small roundings and odd ones the whole 16-bit range, so sums
                // with and without a carry past 16 bits both occur.
                rd[i] = uint16_t(iter % 2 ? rnd.Int(0, 65535) : rnd.Int(0, 1500));
                a[i] = b[i] = int16_t(rnd.Int(0, 3) == 0 ? 0 : rnd.Int(-32768, 32767));
            }
            // Plants the one magnitude that needs 16 unsigned bits, instead of leaving it to
            // chance.
            a[0] = b[0] = -32768;
            const int rc = c.c(a, mf, rd), rv = c.v(b, mf, rd);
            // Stricter than the row test: the two forms must return the same value, not merely
            // agree on zero or nonzero.
            ASSERT_EQ(rc, rv);
            // The rows and buffers have 64 entries in each case, but a 4x4 kernel works on 16, so
            // the comparison stops at c.n.
            for (int i = 0; i < c.n; ++i) {
                ASSERT_EQ(a[i], b[i]) << "position " << i;
            }
        }
    }
}

TEST(H264EncQuant, DequantisationFollowsTheClausesAtEveryQp)
{
    Random rnd(19);
    for (int qp = 0; qp < 52; ++qp) {
        SCOPED_TRACE("qp " + std::to_string(qp));
        const int m = qp % 6, s = qp / 6;
        const QuantRows r4 = Rows4(qp, 21), r8 = Rows8(qp, 21);
        // Levels whose dequantised values fit the 16-bit storage.
        int16_t orig[64], orig8[64], c[64];
        // 29 is the largest entry of kNorm4 and 58 the largest of kNorm8. A 4x4 level grows by
        // norm << s, so at QP 51 the limit is 32000 / 7424 = 4 and the result at most 29696. The
        // 8x8 rule scales by a quarter of that, hence the factor 4 in the next line.
        RandomCoefs(rnd, orig, 64, std::max(1, 32000 / (29 << s)));
        RandomCoefs(rnd, orig8, 64, std::max(1, 4 * 32000 / (58 << s)));
        int16_t origDc[16];
        RandomCoefs(rnd, origDc, 16, std::max(1, 200 >> s));
        for (auto fxn : {WelsDequant4x4Ex_c, WelsDequant4x4Ex_AArch64_neon}) {
            std::memcpy(c, orig, sizeof c);
            // The kernel gets the whole six-row table and the QP, and has to pick the row for qp %
            // 6 itself.
            fxn(c, r4.dq.data(), qp);
            for (int i = 0; i < 16; ++i) {
                const int ls = 16 * kNorm4[m][Class4(i % 4, i / 4)];
                // Multiplies by a power of two because the product may be negative. At QP 28,
                // position 0 has ls = 256, so level 3 gives 768 * 1 = 768; at QP 4 it gives (768 +
                // 8) >> 4 = 48.
                const int want = qp >= 24 ? (orig[i] * ls) * (1 << (s - 4))
                                          : (orig[i] * ls + (1 << (3 - s))) >> (4 - s); // 8.5.12.1
                ASSERT_EQ(c[i], want) << "4x4 position " << i;
            }
        }
        for (auto fxn : {WelsDequant8x8Ex_c, WelsDequant8x8Ex_AArch64_neon}) {
            std::memcpy(c, orig8, sizeof c);
            fxn(c, r8.dq.data(), qp);
            for (int i = 0; i < 64; ++i) {
                const int ls = 16 * kNorm8[m][Class8(i % 8, i / 8)];
                // The shift is two larger than for 4x4, so the switch comes at QP 36 and the
                // rounding term matters: at QP 0, level 1 at position 1 has ls = 304 and gives
                // (304 + 32) >> 6 = 5.
                const int want =
                    qp >= 36 ? (orig8[i] * ls) * (1 << (s - 6)) : (orig8[i] * ls + (1 << (5 - s))) >> (6 - s);
                ASSERT_EQ(c[i], want) << "8x8 position " << i;
            }
        }
        // Luma DC: inverse Hadamard then 8.5.10, as the decoder's kernel.
        const int ls0 = 16 * kNorm4[m][0];
        for (auto dequant : {WelsDequant4x4DcEx_c, WelsDequant4x4DcEx_AArch64_neon}) {
            std::memcpy(c, origDc, sizeof origDc);
            // The transform must precede the scaling, because below QP 36 the scaling rounds, and
            // rounding before the sums would give other results.
            WelsIDct4x4Dc_c(c);
            dequant(c, r4.dq.data(), qp);
            // Decoder layout: DC of the block at (x = col, y = row) in decoding order.
            int16_t dec[256] = {};
            for (int k = 0; k < 16; ++k) {
                const int x = BlockX(k) / 4, y = BlockY(k) / 4;
                // The encoder keeps the 16 DC values in raster order of the blocks, the decoder at
                // the start of each block in block-number order. Block 5 is at column 3, row 0, so
                // dec[80] takes origDc[3].
                dec[16 * k] = origDc[4 * y + x];
            }
            // The decoder kernel does transform and scaling in one call and takes the QP as a
            // single multiplier: at QP 28 that is 256 << 6 = 16384.
            WelsLumaDcDequantIdct_ext(dec, ls0 << (s + 2));
            for (int k = 0; k < 16; ++k) {
                const int x = BlockX(k) / 4, y = BlockY(k) / 4;
                ASSERT_EQ(c[4 * y + x], dec[16 * k]) << "luma DC of block " << k;
            }
        }
        // Chroma DC: 2x2 transform then 8.5.11.2, as the decoder's kernel.
        std::memcpy(c, origDc, sizeof origDc);
        WelsDct2x2Dc_c(c);
        WelsDequant2x2DcEx_c(c, r4.dq.data(), qp);
        int16_t dec[64] = {};
        // The four chroma blocks are numbered in raster order, so k needs no remapping here.
        for (int k = 0; k < 4; ++k) {
            dec[16 * k] = origDc[k];
        }
        WelsChromaDcIdct_ext(dec, ls0 << (s + 2));
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(c[k], dec[16 * k]) << "chroma DC " << k;
        }
    }
}

namespace {

// Quantiser step of QP for the round trip bound.
double Qstep(int qp)
{
    static const double base[6] = {0.625, 0.6875, 0.8125, 0.875, 1.0, 1.125};
    // The step doubles every six QPs: QP 4 gives 1, QP 28 gives 16 and QP 51 gives 0.875 * 256 =
    // 224.
    return base[qp % 6] * double(1 << (qp / 6));
}

// Holds sums over a single block; the caller adds up several blocks and divides by the number of
// samples.
struct RoundTrip {
    double sumSq = 0; // squared reconstruction error
    int maxErr = 0;
};

// src = 128 + residual, prediction 128: forward, quantise, dequantise,
// inverse; the error of the reconstruction against the source.
RoundTrip RunRoundTrip(int n, int qp, const std::vector<int> &residual)
{
    // Residuals must lie between -128 and 127, otherwise the conversion to 8 bits wraps and the
    // source no longer matches the residual.
    Region src(n, n, 16), pred(n, n, 32);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            src.At(x, y)[0] = uint8_t(128 + residual[size_t(n * y + x)]);
            pred.At(x, y)[0] = 128;
        }
    }
    int16_t coef[64];
    if (n == 4) {
        // The stages run in place on coef, so their order is fixed, and the last one adds the
        // decoded residual to pred. Multipliers, roundings and dequantisation rows must come from
        // the same QP.
        const QuantRows r = Rows4(qp, 21);
        WelsSubDctT4_c(coef, src.At(0, 0), 16, pred.At(0, 0), 32);
        WelsQuant4x4Ex_c(coef, r.mf.data(), r.rnd.data());
        WelsDequant4x4Ex_c(coef, r.dq.data(), qp);
        WelsAddIDct4x4K4_c(pred.At(0, 0), 32, coef);
    } else {
        const QuantRows r = Rows8(qp, 21);
        WelsSubDct8x8K8_c(coef, src.At(0, 0), 16, pred.At(0, 0), 32);
        WelsQuant8x8Ex_c(coef, r.mf.data(), r.rnd.data());
        WelsDequant8x8Ex_c(coef, r.dq.data(), qp);
        WelsAddIDct8x8K8_c(pred.At(0, 0), 32, coef);
    }
    RoundTrip rt;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // By now pred holds the reconstruction, not the flat 128.
            const int e = pred.At(x, y)[0] - src.At(x, y)[0];
            rt.sumSq += e * e;
            rt.maxErr = std::max(rt.maxErr, std::abs(e));
        }
    }
    return rt;
}

} // namespace

TEST(H264EncRoundTrip, ReconstructionErrorIsBoundedByTheStepAtEveryQp)
{
    Random rnd(20);
    for (int n : {4, 8}) {
        for (int qp = 0; qp < 52; ++qp) {
            SCOPED_TRACE("size " + std::to_string(n) + " qp " + std::to_string(qp));
            const double step = Qstep(qp);
            double sumSq = 0;
            const int blocks = 40;
            for (int iter = 0; iter < blocks; ++iter) {
                std::vector<int> r(size_t(n * n));
                for (auto &v : r) {
                    // Staying within 100 of the prediction keeps the source clear of 0 and 255.
                    v = rnd.Int(-100, 100);
                }
                sumSq += RunRoundTrip(n, qp, r).sumSq;
            }
            // Mean squared error per sample: the dead-zone quantiser keeps
            // each coefficient within 2/3 of a step; plus integer rounding.
            const double mse = sumSq / (blocks * n * n);
            // The factor 0.5 covers the squared dead zone, (2/3)^2 = 0.44, and the constant covers
            // integer rounding, which dominates at low QPs. The limit is about 0.7 at QP 0, 1 at
            // QP 4 and 25088.5 at QP 51.
            EXPECT_LE(mse, 0.5 * step * step + 0.5) << "step " << step;
        }
    }
}

TEST(H264EncRoundTrip, BasisMultiplesReconstructExactlyAtUnitStep)
{
    // QP 4 has step 1: a constant residual and every single 4x4 basis
    // function of the core transform (scaled to a whole level) come back
    // exactly.
    for (int n : {4, 8}) {
        // 127 is the largest residual the source can hold on top of 128. For a 4x4 residual of 1
        // the forward DC is 16, the level (17 * 16384) >> 16 = 4, the dequantised value 64, and
        // the inverse gives (64 + 32) >> 6 = 1.
        for (int v : {-100, -1, 1, 37, 127}) {
            SCOPED_TRACE("size " + std::to_string(n) + " residual " + std::to_string(v));
            const RoundTrip rt = RunRoundTrip(n, 4, std::vector<int>(size_t(n * n), v));
            EXPECT_EQ(rt.maxErr, 0);
        }
    }
    // 4x4: the residual Cf^T E Cf of coefficient (i, j) has the forward value
    // |row i|^2 |row j|^2 = 16, 40 or 100 there and nothing else; scaled by
    // 4, 5 or 25 it quantises to a whole level that dequantises back to it.
    const int gain[4] = {4, 10, 4, 10};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE("basis (" + std::to_string(i) + ", " + std::to_string(j) + ")");
            const int g = gain[i] * gain[j];
            // For gain 100 the forward value is 2500, the level 256, the dequantised value 256 *
            // 25 = 6400, and 6400 / 64 = 100 is the peak residual again. For gain 40 it is 200,
            // level 32, and 32 * 20 = 640.
            const int scale = g == 16 ? 4 : (g == 40 ? 5 : 25);
            std::vector<int> r(16);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    // i is the vertical and j the horizontal frequency. The peak is 25 * 2 * 2 =
                    // 100, so 128 plus or minus the residual stays within 8 bits.
                    r[size_t(4 * y + x)] = scale * kCf[i][y] * kCf[j][x];
                }
            }
            EXPECT_EQ(RunRoundTrip(4, 4, r).maxErr, 0);
        }
    }
}
