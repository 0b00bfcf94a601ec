// Encoder scans and level statistics: the frame zigzag scans against the
// diagonal walk of 8.5.6 / 8.5.7, the decimation scores and the CAVLC block
// parameters against tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enc_support.h"

using namespace enc_test;

namespace {

// Raster positions of the frame zigzag of an n x n block: anti-diagonals in
// turn, even ones walked upwards (bottom-left to top-right), odd ones down.
std::vector<int> ZigzagWalk(int n)
{
    // d is x + y and k steps along the diagonal; the range test drops positions outside the block.
    // For n = 4, d = 1 gives positions 1, 4 and d = 2 gives 8, 5, 2. For d = 4, k = 0 means y = 4
    // and is skipped, leaving 13, 10, 7.
    std::vector<int> order;
    for (int d = 0; d < 2 * n - 1; ++d) {
        for (int k = 0; k < n; ++k) {
            const int y = (d % 2 == 0) ? d - k : k, x = d - y;
            if (x >= 0 && x < n && y >= 0 && y < n) {
                order.push_back(n * y + x);
            }
        }
    }
    return order;
}

// The value encodes the position, so a wrong level tells where it was read: 1009 came from
// position 9. No value equals the guard -7.
std::vector<int16_t> Numbered(int n)
{
    std::vector<int16_t> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        c[size_t(i)] = int16_t(1000 + i);
    }
    return c;
}

} // namespace

TEST(H264EncScan, ZigzagScansFollowTheFrameScanOrder)
{
    const std::vector<int> z4 = ZigzagWalk(4), z8 = ZigzagWalk(8);
    // The literal list confirms the walk for n = 4 before the same function serves as the
    // reference for the 8x8 scans.
    ASSERT_EQ(z4, (std::vector<int>{0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15}));
    const std::vector<int16_t> c16 = Numbered(16), c64 = Numbered(64);
    struct Case {
        const char *name;
        H264K_SCAN_FXN fxn;
        // The AC scan has first = 1, so its output index 0 holds scan position 1 and the DC is
        // left out.
        int first, count; // scan positions first .. first + count - 1
        const std::vector<int> *order;
        const std::vector<int16_t> *coef;
    };
    const Case cases[] = {
        {"Scan4", WelsZigzagScan4_c, 0, 16, &z4, &c16},
        {"Scan4 neon", WelsZigzagScan4_AArch64_neon_ext, 0, 16, &z4, &c16},
        {"Scan4Ac", WelsZigzagScan4Ac_c, 1, 15, &z4, &c16},
        {"Scan8", WelsZigzagScan8_c, 0, 64, &z8, &c64},
        {"Scan8 neon", WelsZigzagScan8_AArch64_neon_ext, 0, 64, &z8, &c64},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One extra element holds -7 as a guard behind the last level.
        std::vector<int16_t> levels(size_t(c.count) + 1, -7);
        c.fxn(levels.data(), c.coef->data());
        for (int k = 0; k < c.count; ++k) {
            // Output k must be the coefficient at raster position order[first + k]. For Scan4, k =
            // 3 is position 8, value 1008; for Scan4Ac, k = 0 is position 1, value 1001.
            ASSERT_EQ(levels[size_t(k)], (*c.coef)[size_t((*c.order)[size_t(c.first + k)])]) << "level " << k;
        }
        EXPECT_EQ(levels[size_t(c.count)], -7) << "wrote past its levels";
    }
    // The 2x2 DC scan keeps its input order, and the fifth output element is a guard.
    int16_t dc[4] = {5, -6, 7, -8}, out[5] = {0, 0, 0, 0, 99};
    WelsZigzagScan2Dc_c(out, dc);
    EXPECT_EQ(std::vector<int16_t>(out, out + 5), (std::vector<int16_t>{5, -6, 7, -8, 99}));
}

TEST(H264EncScan, DecimationScoreCountsIsolatedOnes)
{
    struct Case {
        const char *name;
        int n;                               // 15, 16 or 64
        std::vector<std::pair<int, int>> nz; // (position, level)
        int want;
    };
    // A level of magnitude 1 scores by the zeros directly before it, and the scores add up: in the
    // 16-level case, ones at 0 and 3 have runs 0 and 2 and give 3 + 2 = 5. A larger magnitude
    // gives 9 for the block, not 9 on top of the rest. The 64-level form has longer run limits:
    // three zeros still score 3, where two already score 2 in the short forms.
    const Case cases[] = {
        {"15: all zero", 15, {}, 0},
        {"15: one at 0", 15, {{0, 1}}, 3},
        {"15: minus one at 14", 15, {{14, -1}}, 0},
        {"15: ones at 0 and 1", 15, {{0, 1}, {1, 1}}, 6},
        {"15: two zeros before", 15, {{2, -1}}, 2},
        {"15: five zeros before", 15, {{5, 1}}, 1},
        {"15: magnitude 2", 15, {{0, 1}, {9, 2}}, 9},
        {"16: position 15 counts", 16, {{15, 1}, {14, 1}}, 3},
        {"16: ones at 0 and 3", 16, {{0, 1}, {3, -1}}, 5},
        {"64: one at 0", 64, {{0, 1}}, 3},
        {"64: three zeros before", 64, {{3, 1}}, 3},
        {"64: four zeros before", 64, {{4, 1}}, 2},
        {"64: twelve zeros before", 64, {{12, -1}}, 1},
        {"64: twenty-four zeros before", 64, {{24, 1}}, 0},
        {"64: last position and magnitude 3", 64, {{63, -3}}, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> levels(size_t(c.n), 0);
        for (const auto &p : c.nz) {
            levels[size_t(p.first)] = int16_t(p.second);
        }
        const int got = c.n == 15   ? WelsDecimateScore15Ex_c(levels.data())
                        : c.n == 16 ? WelsDecimateScore16Ex_c(levels.data())
                                    : WelsDecimateScore64Ex_c(levels.data());
        EXPECT_EQ(got, c.want);
    }
    // The 15-level form looks at 15 levels only.
    std::vector<int16_t> sixteen(16, 0);
    // A magnitude above 1 would turn the score into 9 if it were read, so 0 shows that index 15 is
    // left alone.
    sixteen[15] = 5;
    EXPECT_EQ(WelsDecimateScore15Ex_c(sixteen.data()), 0);
}

TEST(H264EncScan, CavlcParametersListLevelsAndRunsFromTheTop)
{
    struct Case {
        const char *name;
        std::vector<int16_t> levels;
        int lastIndex;
        std::vector<int16_t> wantLevels;
        std::vector<int> wantRuns;
        int wantZeros;
    };
    // Levels and runs start at the highest nonzero position. In the clause example that is index
    // 4: the levels are 1, -1, 3, the zeros directly below them 1, 0, 1, and the total of zeros 2.
    // The chroma DC vector has four elements, so its lastIndex of 3 also bounds what may be read.
    const Case cases[] = {
        {"empty", std::vector<int16_t>(16, 0), 15, {}, {}, 0},
        {"clause example", {0, 3, -1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 15, {1, -1, 3}, {1, 0, 1}, 2},
        {"full block", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 15,
         {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, std::vector<int>(16, 0), 0},
        {"only the last position", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2}, 15, {-2}, {15}, 15},
        {"only position 0", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 15, {7}, {0}, 0},
        {"levels above lastIndex ignored", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9}, 13, {1}, {1}, 1},
        {"chroma DC size", {0, -1, 0, 1}, 3, {1, -1}, {1, 1}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t runs[16];
        int16_t out[16];
        // The impossible start value exposes a kernel that does not store the count, the empty
        // block included.
        int32_t total = -1;
        const int zeros = CavlcParamCal_c(c.levels.data(), runs, out, &total, c.lastIndex);
        // Fatal on mismatch, because total bounds the loop that indexes the expected vectors.
        ASSERT_EQ(total, int(c.wantLevels.size()));
        EXPECT_EQ(zeros, c.wantZeros);
        for (int k = 0; k < total; ++k) {
            EXPECT_EQ(out[k], c.wantLevels[size_t(k)]) << "level " << k;
            EXPECT_EQ(runs[k], c.wantRuns[size_t(k)]) << "run " << k;
        }
    }
}
