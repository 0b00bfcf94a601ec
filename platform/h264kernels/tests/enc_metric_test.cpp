// Encoder block metrics against their definitions: SSD, the 8x8-Hadamard
// SATD (a Sylvester Hadamard matrix product), the three- and four-candidate
// forms against one call per candidate, the variance sums, and the vector
// names against the portable forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "enc_support.h"

using namespace enc_test;

namespace {

struct Size {
    int w, h;
};
// This order is the index shared by all the function tables below. Moving or adding a size means
// changing every table in the same way, or a kernel would run on a block of another size.
const Size kSizes[7] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}, {8, 4}, {4, 8}, {4, 4}};

const H264K_METRIC_FXN kSsd[7] = {WelsSampleSsd16x16_c, WelsSampleSsd16x8_c, WelsSampleSsd8x16_c, WelsSampleSsd8x8_c,
                                  WelsSampleSsd8x4_c,   WelsSampleSsd4x8_c,  WelsSampleSsd4x4_c};
// The vector tables repeat the order of the portable ones, so the same index k picks two kernels
// that must return the same value.
const H264K_METRIC_FXN kSsdNeon[7] = {WelsSampleSsd16x16_AArch64_neon, WelsSampleSsd16x8_AArch64_neon,
                                      WelsSampleSsd8x16_AArch64_neon,  WelsSampleSsd8x8_AArch64_neon,
                                      WelsSampleSsd8x4_AArch64_neon,   WelsSampleSsd4x8_AArch64_neon,
                                      WelsSampleSsd4x4_AArch64_neon};
const H264K_METRIC_FXN kSad[7] = {WelsSampleSad16x16_c, WelsSampleSad16x8_c, WelsSampleSad8x16_c, WelsSampleSad8x8_c,
                                  WelsSampleSad8x4_c,   WelsSampleSad4x8_c,  WelsSampleSad4x4_c};
const H264K_METRIC_FXN kSadNeon[7] = {WelsSampleSad16x16_AArch64_neon, WelsSampleSad16x8_AArch64_neon,
                                      WelsSampleSad8x16_AArch64_neon,  WelsSampleSad8x8_AArch64_neon,
                                      WelsSampleSad8x4_AArch64_neon,   WelsSampleSad4x8_AArch64_neon,
                                      WelsSampleSad4x4_AArch64_neon};
const H264K_METRIC_FXN kSatd[7] = {WelsSampleSatd16x16_c, WelsSampleSatd16x8_c, WelsSampleSatd8x16_c,
                                   WelsSampleSatd8x8_c,   WelsSampleSatd8x4_c,  WelsSampleSatd4x8_c,
                                   WelsSampleSatd4x4_c};
// No vector SATD for 8x4 and 4x8.
const H264K_METRIC_FXN kSatdNeon[7] = {WelsSampleSatd16x16_AArch64_neon,
                                       WelsSampleSatd16x8_AArch64_neon,
                                       WelsSampleSatd8x16_AArch64_neon,
                                       WelsSampleSatd8x8_AArch64_neon,
                                       nullptr,
                                       nullptr,
                                       WelsSampleSatd4x4_AArch64_neon};
// A multi-candidate kernel scores several reference blocks against one source block in a single
// call and writes one cost per candidate. M3 forms handle three, M4 forms four.
const H264K_METRIC_MULTI_FXN kSadM3[7] = {WelsSampleSad16x16M3_c, WelsSampleSad16x8M3_c, WelsSampleSad8x16M3_c,
                                          WelsSampleSad8x8M3_c,   WelsSampleSad8x4M3_c,  WelsSampleSad4x8M3_c,
                                          WelsSampleSad4x4M3_c};
const H264K_METRIC_MULTI_FXN kSadM4[7] = {WelsSampleSad16x16M4_c, WelsSampleSad16x8M4_c, WelsSampleSad8x16M4_c,
                                          WelsSampleSad8x8M4_c,   WelsSampleSad8x4M4_c,  WelsSampleSad4x8M4_c,
                                          WelsSampleSad4x4M4_c};
const H264K_METRIC_MULTI_FXN kSatdM3[7] = {WelsSampleSatd16x16M3_c, WelsSampleSatd16x8M3_c, WelsSampleSatd8x16M3_c,
                                           WelsSampleSatd8x8M3_c,   WelsSampleSatd8x4M3_c,  WelsSampleSatd4x8M3_c,
                                           WelsSampleSatd4x4M3_c};
const H264K_METRIC_MULTI_FXN kSatdM4[7] = {WelsSampleSatd16x16M4_c, WelsSampleSatd16x8M4_c, WelsSampleSatd8x16M4_c,
                                           WelsSampleSatd8x8M4_c,   WelsSampleSatd8x4M4_c,  WelsSampleSatd4x8M4_c,
                                           WelsSampleSatd4x4M4_c};
const H264K_METRIC_MULTI_FXN kSadM3Neon[7] = {
    WelsSampleSad16x16M3_AArch64_neon, WelsSampleSad16x8M3_AArch64_neon, WelsSampleSad8x16M3_AArch64_neon,
    WelsSampleSad8x8M3_AArch64_neon,   WelsSampleSad8x4M3_AArch64_neon,  WelsSampleSad4x8M3_AArch64_neon,
    WelsSampleSad4x4M3_AArch64_neon};
const H264K_METRIC_MULTI_FXN kSadM4Neon[7] = {
    WelsSampleSad16x16M4_AArch64_neon, WelsSampleSad16x8M4_AArch64_neon, WelsSampleSad8x16M4_AArch64_neon,
    WelsSampleSad8x8M4_AArch64_neon,   WelsSampleSad8x4M4_AArch64_neon,  WelsSampleSad4x8M4_AArch64_neon,
    WelsSampleSad4x4M4_AArch64_neon};

// Gives the trace text for table index k, for instance "16x8" for k = 1, so that a failure names
// the block size.
std::string SizeName(int k) { return std::to_string(kSizes[k].w) + "x" + std::to_string(kSizes[k].h); }

// Sum over the 8x8 sub-blocks of |H8 D H8^T| / 4, rounded, H8 Sylvester.
int ModelSat8d(const Region &a, const Region &b, int w, int h)
{
    // The sign of an entry is the parity of the bits that i and j share. For i = 3, j = 5 they
    // share one bit, giving -1; for i = 3, j = 7 they share two, giving 1. Row 0 is all ones.
    int h8[8][8];
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            h8[i][j] = (__builtin_popcount(unsigned(i & j)) & 1) ? -1 : 1;
        }
    }
    int total = 0;
    // The block is cut into 8x8 tiles that are transformed independently. Both sizes must be
    // multiples of 8, otherwise the last tile would read beyond the block.
    for (int y0 = 0; y0 < h; y0 += 8) {
        for (int x0 = 0; x0 < w; x0 += 8) {
            int s = 0;
            for (int u = 0; u < 8; ++u) {
                for (int v = 0; v < 8; ++v) {
                    // One transform coefficient, computed straight from the matrix product: each
                    // difference is weighted by row u vertically and row v horizontally. This is
                    // slow but has no intermediate stages that could share a mistake with a fast
                    // transform.
                    int t = 0;
                    for (int y = 0; y < 8; ++y) {
                        for (int x = 0; x < 8; ++x) {
                            t += h8[u][y] * (a.At(x0 + x, y0 + y)[0] - b.At(x0 + x, y0 + y)[0]) * h8[v][x];
                        }
                    }
                    s += std::abs(t);
                }
            }
            // Rounding happens once per tile, before the sum. A 16x16 result is therefore four
            // rounded values added up, not one rounding of the grand total.
            total += (s + 2) >> 2;
        }
    }
    return total;
}

} // namespace

// The portable and vector kernels are each checked against the plain sum, not against each other,
// so an error common to both would still show.
TEST(H264EncMetrics, SsdOfEverySizeIsTheSumOfSquaredDifferences)
{
    Random rnd(41);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(SizeName(k));
        const int w = kSizes[k].w, h = kSizes[k].h;
        for (int iter = 0; iter < 30; ++iter) {
            // The two blocks use different strides, 16 and 32, so a kernel that swapped them or
            // used one for both would read the wrong rows.
            Region a(w, h, 16), b(w, h, 32);
            a.Fill(rnd);
            b.Fill(rnd);
            // For 16x16 the sum becomes 256 * 255 * 255 = 16646400, far beyond 16 bits, so
            // accumulators that are too narrow fail here even if random blocks would let them
            // pass.
            if (iter == 0) { // largest value: every difference 255
                std::fill(a.Data().begin(), a.Data().end(), 255);
                std::fill(b.Data().begin(), b.Data().end(), 0);
            }
            int want = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int d = a.At(x, y)[0] - b.At(x, y)[0];
                    want += d * d;
                }
            }
            EXPECT_EQ(kSsd[k](a.At(0, 0), 16, b.At(0, 0), 32), want);
            EXPECT_EQ(kSsdNeon[k](a.At(0, 0), 16, b.At(0, 0), 32), want);
        }
    }
}

TEST(H264EncMetrics, Sat8dIsTheEightByEightHadamardSum)
{
    struct Case {
        const char *name;
        H264K_METRIC_FXN fxn;
        int w, h;
    };
    // The vector name covers 8x8 alone, while the portable kernels span the four sizes built from
    // 8x8 tiles. All are measured against the same model.
    const Case cases[] = {
        {"16x16", WelsSampleSat8d_16x16_c, 16, 16}, {"16x8", WelsSampleSat8d_16x8_c, 16, 8},
        {"8x16", WelsSampleSat8d_8x16_c, 8, 16},    {"8x8", WelsSampleSat8d_8x8_c, 8, 8},
        {"8x8 vector name", WelsSampleSatd8_8x8_AArch64_neon, 8, 8},
    };
    Random rnd(42);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 20; ++iter) {
            Region a(c.w, c.h, 16), b(c.w, c.h, 32);
            a.Fill(rnd);
            b.Fill(rnd);
            EXPECT_EQ(c.fxn(a.At(0, 0), 16, b.At(0, 0), 32), ModelSat8d(a, b, c.w, c.h));
        }
    }
}

// Residuals of +-255 laid out as one Hadamard basis pattern put the whole
// energy into one coefficient (64 x 255), the largest a 16-bit pass meets.
TEST(H264EncMetrics, Sat8dOfExtremeResiduals)
{
    const H264K_METRIC_FXN sizes[4] = {WelsSampleSat8d_16x16_c, WelsSampleSat8d_16x8_c, WelsSampleSat8d_8x16_c,
                                       WelsSampleSat8d_8x8_c};
    const int dims[4][2] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}};
    // The steps select u from 0, 3, 6 and v from 0, 5, which makes six patterns, including the
    // flat one at 0, 0 where every difference is +255.
    for (int u = 0; u < 8; u += 3) {
        for (int v = 0; v < 8; v += 5) {
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE("pattern " + std::to_string(u) + "," + std::to_string(v) + " size " +
                             std::to_string(dims[k][0]) + "x" + std::to_string(dims[k][1]));
                const int w = dims[k][0], h = dims[k][1];
                Region a(w, h, 16), b(w, h, 32);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        // Computes the sign of basis pattern (u, v) as the product of two matrix
                        // entries, again by bit parity. Taking x and y modulo 8 repeats the
                        // pattern in each tile, so every tile has one non-zero coefficient.
                        const bool plus = ((__builtin_popcount(unsigned(u & (y % 8))) +
                                            __builtin_popcount(unsigned(v & (x % 8)))) & 1) == 0;
                        // Setting one block to 255 and the other to 0 gives differences of +255 or
                        // -255, the extremes that 8-bit samples allow.
                        a.At(x, y)[0] = plus ? 255 : 0;
                        b.At(x, y)[0] = plus ? 0 : 255;
                    }
                }
                EXPECT_EQ(sizes[k](a.At(0, 0), 16, b.At(0, 0), 32), ModelSat8d(a, b, w, h));
                // The closed form does not depend on the model, so it checks the model too. Each
                // tile gives (16320 + 2) >> 2 = 4080, and a 16x16 block with four tiles gives
                // 16320.
                EXPECT_EQ(sizes[k](a.At(0, 0), 16, b.At(0, 0), 32), (w / 8) * (h / 8) * ((64 * 255 + 2) >> 2));
            }
        }
    }
}

TEST(H264EncMetrics, MultiCandidateFormsEqualOneCallPerCandidate)
{
    struct Family {
        const char *name;
        // The two tables are read with the same size index, so multi[k] and single[k] must cover
        // the same block size; n says how many candidates multi scores.
        const H264K_METRIC_MULTI_FXN *multi;
        const H264K_METRIC_FXN *single;
        int n;
    };
    // Vector SAD forms are compared with the portable single-candidate SAD, so their result must
    // equal the portable one and not merely agree with other vector code.
    const Family families[] = {
        {"SadM3", kSadM3, kSad, 3},         {"SadM4", kSadM4, kSad, 4},   {"SatdM3", kSatdM3, kSatd, 3},
        {"SatdM4", kSatdM4, kSatd, 4},      {"SadM3 neon", kSadM3Neon, kSad, 3}, {"SadM4 neon", kSadM4Neon, kSad, 4},
    };
    Random rnd(43);
    for (const auto &f : families) {
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(std::string(f.name) + " " + SizeName(k));
            const int w = kSizes[k].w, h = kSizes[k].h;
            Region src(w, h, 16);
            src.Fill(rnd);
            // Candidates: four blocks of one plane, one sample apart.
            Region plane(w + 3, h, 48);
            plane.Fill(rnd);
            // The last candidate starts at column 3 and ends at column w + 2, which is why the
            // plane is w + 3 wide. Neighbouring start addresses also mean that most candidates are
            // unaligned. M3 forms receive the same four pointers.
            const uint8_t *cand[4] = {plane.At(0, 0), plane.At(1, 0), plane.At(2, 0), plane.At(3, 0)};
            // Costs are sums of absolute values and cannot be negative, so -1 marks an untouched
            // slot. The fifth slot gives an M4 form that writes one cost too many a place where it
            // is noticed.
            int32_t cost[5] = {-1, -1, -1, -1, -1};
            f.multi[k](src.At(0, 0), 16, cand, 48, cost);
            for (int i = 0; i < f.n; ++i) {
                EXPECT_EQ(cost[i], f.single[k](src.At(0, 0), 16, cand[i], 48)) << "candidate " << i;
            }
            // For an M3 form this checks slots 3 and 4, for an M4 form slot 4. A caller that
            // provides room for exactly n costs relies on this.
            for (int i = f.n; i < 5; ++i) {
                EXPECT_EQ(cost[i], -1) << "wrote a cost past candidate " << f.n - 1;
            }
        }
    }
}

// The portable result is the reference here, so the vector kernels may be swapped in without
// changing any encoder decision that rests on these costs.
TEST(H264EncMetrics, VectorSadAndSatdNamesGiveThePortableResults)
{
    Random rnd(44);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(SizeName(k));
        const int w = kSizes[k].w, h = kSizes[k].h;
        for (int iter = 0; iter < 10; ++iter) {
            Region a(w, h, 16), b(w, h, 32);
            a.Fill(rnd);
            b.Fill(rnd);
            EXPECT_EQ(kSadNeon[k](a.At(0, 0), 16, b.At(0, 0), 32), kSad[k](a.At(0, 0), 16, b.At(0, 0), 32));
            // Sizes 8x4 and 4x8 have a null entry in the vector SATD table, and calling through it
            // would crash. Their SAD is still compared above.
            if (kSatdNeon[k] != nullptr) {
                EXPECT_EQ(kSatdNeon[k](a.At(0, 0), 16, b.At(0, 0), 32), kSatd[k](a.At(0, 0), 16, b.At(0, 0), 32));
            }
        }
    }
}

TEST(H264EncMetrics, VarianceSumsOfSamplesAndSquares)
{
    struct Case {
        const char *name;
        // The kernels return two raw sums rather than a variance: the samples' sum and the sum of
        // their squares, from which a caller can derive it.
        void (*fxn)(const uint8_t *, int32_t, uint32_t *, uint32_t *);
        int n;
    };
    const Case cases[] = {
        {"16x16", WelsCalVarBlk16x16, 16},
        {"8x8", WelsCalVarBlk8x8, 8},
        {"16x16 neon", WelsCalVarBlk16x16_AArch64_neon, 16},
        {"8x8 neon", WelsCalVarBlk8x8_AArch64_neon, 8},
    };
    Random rnd(45);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 10; ++iter) {
            Region r(c.n, c.n, 40);
            r.Fill(rnd);
            // All samples at 255 give the largest sums. For 16x16 that is 65280, which still fits
            // 16 bits, and 16646400 for the squares, which needs 32.
            if (iter == 0) {
                std::fill(r.Data().begin(), r.Data().end(), 255);
            }
            uint32_t sum = 0, sq = 0, wantSum = 0, wantSq = 0;
            for (int y = 0; y < c.n; ++y) {
                for (int x = 0; x < c.n; ++x) {
                    wantSum += r.At(x, y)[0];
                    wantSq += uint32_t(r.At(x, y)[0]) * r.At(x, y)[0];
                }
            }
            c.fxn(r.At(0, 0), 40, &sum, &sq);
            EXPECT_EQ(sum, wantSum);
            EXPECT_EQ(sq, wantSq);
        }
    }
}
