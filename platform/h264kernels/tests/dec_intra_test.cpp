// The intra prediction kernels against the prediction formulas of clauses
// 8.3.1.2, 8.3.2.2, 8.3.3 and 8.3.4, every mode with and without its
// neighbours, portable and vector names alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dec_support.h"
#include "h264kernels.h"

namespace {

using namespace dec_test;

// ---- intra prediction ------------------------------------------------------

// Neighbour samples of a block at (x0, y0) of a plane: p(x, -1) and p(-1, y).
struct Neighbours {
    // Held by reference, so the plane must outlive this view. The tests point it at the untouched
    // noise plane and write predictions into copies, so every neighbour read here is an original
    // sample.
    const Plane &pl;
    int x0, y0;
    // Coordinates are relative to the block, so -1 reaches the row above or the column to the
    // left. Nothing is range-checked here: the block has to sit far enough inside the plane for
    // every neighbour its mode reads.
    int P(int x, int y) const { return *pl.At(x0 + x, y0 + y); }
};

// 8.3.1.2, with the top-right substitution when topRight is 0.
int Ref4x4(const Neighbours &nb, int mode, bool topRight, int x, int y)
{
    // Substitution touches only the row above from x = 4 on, where p(3, -1) is repeated.
    // Left-column and corner reads pass straight through, so the formulas below need no
    // availability tests of their own.
    auto p = [&](int px, int py) {
        if (py == -1 && px >= 4 && !topRight) {
            return nb.P(3, -1);
        }
        return nb.P(px, py);
    };
    // In each formula the weights add up to the divisor (1+2+1 or 1+3 over 4, 1+1 over 2), so
    // results stay within 0..255 and the caller's cast to uint8_t loses nothing.
    switch (mode) {
    case 0:
        return p(x, -1);
    case 1:
        return p(-1, y);
    case 3:
        // The general formula would ask for p(8, -1) here, one past the eight samples above. The
        // last sample takes that weight too, giving 1:3.
        if (x == 3 && y == 3) {
            return (p(6, -1) + 3 * p(7, -1) + 2) >> 2;
        }
        return (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2;
    case 4:
        // The prediction is constant along each down-right diagonal. With x - y = 1 the first term
        // is p(-1, -1), so the corner joins the top row without a case of its own; the x < y
        // branch does the same down the left column.
        if (x > y) {
            return (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
        }
        if (x < y) {
            return (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
        }
        return (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
    case 5: {
        // z sorts the pixels by where their direction meets the neighbours: even and non-negative
        // is a two-sample average, odd and positive a three-sample filter, -1 the corner, lower
        // values the left column. For x = 3, y = 2, z is 4 and the result averages p(1, -1) and
        // p(2, -1).
        const int z = 2 * x - y;
        if (z >= 0 && z % 2 == 0) {
            return (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1;
        }
        if (z >= 0) {
            return (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 2) >> 2;
        }
        if (z == -1) {
            return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
        }
        // z below -1 happens only at x = 0 with y = 2 or 3 in a 4x4 block, so x can be left out.
        // The 8x8 version reaches this case with larger x and has to carry the 2 * x term.
        return (p(-1, y - 1) + 2 * p(-1, y - 2) + p(-1, y - 3) + 2) >> 2;
    }
    case 6: {
        // Mode 5 with the roles of x and y, and of top row and left column, exchanged.
        const int z = 2 * y - x;
        if (z >= 0 && z % 2 == 0) {
            return (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1;
        }
        if (z >= 0) {
            return (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 2) >> 2;
        }
        if (z == -1) {
            return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
        }
        return (p(x - 1, -1) + 2 * p(x - 2, -1) + p(x - 3, -1) + 2) >> 2;
    }
    case 7:
        // Even rows average two samples, odd rows filter three, and the start moves one sample
        // right every two rows. The furthest read is p(6, -1), at x = 3, y = 3.
        if (y == 0 || y == 2) {
            return (p(x + (y >> 1), -1) + p(x + (y >> 1) + 1, -1) + 1) >> 1;
        }
        return (p(x + (y >> 1), -1) + 2 * p(x + (y >> 1) + 1, -1) + p(x + (y >> 1) + 2, -1) + 2) >> 2;
    default: {
        // z measures how far the pixel runs down the left column. There are no samples below p(-1,
        // 3), so z = 5 weights that one by 3 and anything higher just repeats it.
        const int z = x + 2 * y;
        if (z > 5) {
            return p(-1, 3);
        }
        if (z == 5) {
            return (p(-1, 2) + 3 * p(-1, 3) + 2) >> 2;
        }
        if (z % 2 == 0) {
            return (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1;
        }
        return (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) + p(-1, y + (x >> 1) + 2) + 2) >> 2;
    }
    }
}

struct Pred4x4Case {
    const char *name;
    int mode;
    H264K_PRED4x4_FXN fxn;
};

// Mode 2 has no row here and Ref4x4 has no case for it: a row with that number would fall into the
// default and be compared with the mode 8 formula.
const Pred4x4Case kPred4x4[] = {
    {"V", 0, WelsI4x4LumaPredV_c_ext},     {"H", 1, WelsI4x4LumaPredH_c_ext},     {"DDL", 3, WelsI4x4LumaPredDDL_c_ext},
    {"DDR", 4, WelsI4x4LumaPredDDR_c_ext}, {"VR", 5, WelsI4x4LumaPredVR_c_ext},   {"HD", 6, WelsI4x4LumaPredHD_c_ext},
    {"VL", 7, WelsI4x4LumaPredVL_c_ext},   {"HU", 8, WelsI4x4LumaPredHU_c_ext},
};

TEST(H264KernelsIntra4x4, EveryModeMatchesTheClauseWithAndWithoutTopRight)
{
    Random rnd(8);
    for (const auto &c : kPred4x4) {
        // Modes that never read beyond p(3, -1) run with both flag values as well, and must then
        // give the same prediction either way.
        for (int topRight = 0; topRight < 2; ++topRight) {
            SCOPED_TRACE(std::string(c.name) + (topRight ? " top-right" : " no top-right"));
            for (int iter = 0; iter < 500; ++iter) {
                // The block at (4, 4) needs columns 3 to 11 of the row above, which leaves spare
                // samples on all sides. The width 16 is repeated as the stride in the kernel call,
                // so the two must change together.
                Plane pl(16, 12);
                rnd.Fill(pl);
                // Starting from a full copy keeps the noise around the block in the expected
                // plane, so a kernel that changes samples outside its block no longer matches it.
                Plane want = pl;
                const Neighbours nb{pl, 4, 4};
                for (int y = 0; y < 4; ++y) {
                    for (int x = 0; x < 4; ++x) {
                        *want.At(4 + x, 4 + y) = uint8_t(Ref4x4(nb, c.mode, topRight != 0, x, y));
                    }
                }
                Plane got = pl;
                c.fxn(got.At(4, 4), 16, topRight);
                ASSERT_EQ("", Diff(got, want)) << "iteration " << iter;
            }
        }
    }
}

// 8.3.2.2.1 reference filtering with the availability of top (p[0..7,-1]),
// top-right (p[8..15,-1]), left and top-left; then the mode's formula.
struct Filtered8 {
    int top[16];  // p'[x,-1]
    int left[8];  // p'[-1,y]
    int corner;   // p'[-1,-1]
};

// Turns raw neighbours into the smoothed ones that Ref8x8 predicts from. Entries of an absent
// neighbour stay 0 and carry no mark, so the caller must pass true for whatever its mode reads.
Filtered8 Filter8(const Neighbours &nb, bool hasTop, bool hasTopRight, bool hasLeft, bool hasCorner)
{
    // Zeroing matters: Ref8x8 adds up both arrays for every mode, including those that were not
    // filled in.
    Filtered8 r{};
    // Substitution comes before filtering. Without top-right, samples 8 to 15 all equal p(7, -1),
    // and since (4 * p + 2) >> 2 is p, top[8] to top[15] come out as exactly that value.
    auto p = [&](int x, int y) {
        if (y == -1 && x > 7 && !hasTopRight) {
            return nb.P(7, -1);
        }
        return nb.P(x, y);
    };
    if (hasTop) {
        // With no corner to the left of sample 0, its weight moves onto the sample itself. For
        // p(0, -1) = 10 and p(1, -1) = 20 the result is (30 + 20 + 2) >> 2 = 13.
        r.top[0] = hasCorner ? (p(-1, -1) + 2 * p(0, -1) + p(1, -1) + 2) >> 2 : (3 * p(0, -1) + p(1, -1) + 2) >> 2;
        for (int x = 1; x <= 14; ++x) {
            r.top[x] = (p(x - 1, -1) + 2 * p(x, -1) + p(x + 1, -1) + 2) >> 2;
        }
        r.top[15] = (p(14, -1) + 3 * p(15, -1) + 2) >> 2;
    }
    // The corner is smoothed with whichever of its two neighbours exist, and stays unfiltered when
    // neither does. If it is absent it remains 0, which is harmless because the modes that read it
    // set needCorner in the table.
    if (hasCorner) {
        if (!hasTop || !hasLeft) {
            if (hasTop) {
                r.corner = (3 * p(-1, -1) + p(0, -1) + 2) >> 2;
            } else if (hasLeft) {
                r.corner = (3 * p(-1, -1) + p(-1, 0) + 2) >> 2;
            } else {
                r.corner = p(-1, -1);
            }
        } else {
            r.corner = (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
        }
    }
    if (hasLeft) {
        r.left[0] = hasCorner ? (p(-1, -1) + 2 * p(-1, 0) + p(-1, 1) + 2) >> 2 : (3 * p(-1, 0) + p(-1, 1) + 2) >> 2;
        for (int y = 1; y <= 6; ++y) {
            r.left[y] = (p(-1, y - 1) + 2 * p(-1, y) + p(-1, y + 1) + 2) >> 2;
        }
        // The left column ends at y = 7 with no counterpart to top-right, so the last sample is
        // always filtered one-sided.
        r.left[7] = (p(-1, 6) + 3 * p(-1, 7) + 2) >> 2;
    }
    return r;
}

// Modes 0..8 as 8.3.2.2.2 to 8.3.2.2.10; 9..12 the DC variants (none, left,
// top, both).
int Ref8x8(const Filtered8 &f, int mode, int x, int y)
{
    // Index -1 means the corner in both directions, which lets the diagonal formulas run across
    // it. No formula asks for anything lower.
    auto T = [&](int i) { return i < 0 ? f.corner : f.top[i]; };
    auto L = [&](int i) { return i < 0 ? f.corner : f.left[i]; };
    int sumT = 0, sumL = 0;
    for (int i = 0; i < 8; ++i) {
        sumT += f.top[i];
        sumL += f.left[i];
    }
    switch (mode) {
    case 0:
        return T(x);
    case 1:
        return L(y);
    case 3:
        // T(16) does not exist, so the last pixel repeats T(15).
        if (x == 7 && y == 7) {
            return (T(14) + 3 * T(15) + 2) >> 2;
        }
        return (T(x + y) + 2 * T(x + y + 1) + T(x + y + 2) + 2) >> 2;
    case 4:
        if (x > y) {
            return (T(x - y - 2) + 2 * T(x - y - 1) + T(x - y) + 2) >> 2;
        }
        if (x < y) {
            return (L(y - x - 2) + 2 * L(y - x - 1) + L(y - x) + 2) >> 2;
        }
        return (T(0) + 2 * f.corner + L(0) + 2) >> 2;
    case 5: {
        const int z = 2 * x - y;
        if (z >= 0 && z % 2 == 0) {
            return (T(x - (y >> 1) - 1) + T(x - (y >> 1)) + 1) >> 1;
        }
        if (z >= 0) {
            return (T(x - (y >> 1) - 2) + 2 * T(x - (y >> 1) - 1) + T(x - (y >> 1)) + 2) >> 2;
        }
        if (z == -1) {
            return (L(0) + 2 * f.corner + T(0) + 2) >> 2;
        }
        // Steps two rows up the left column for each pixel to the right. At x = 1, y = 5 it reads
        // L(2), L(1) and L(0).
        return (L(y - 2 * x - 1) + 2 * L(y - 2 * x - 2) + L(y - 2 * x - 3) + 2) >> 2;
    }
    case 6: {
        const int z = 2 * y - x;
        if (z >= 0 && z % 2 == 0) {
            return (L(y - (x >> 1) - 1) + L(y - (x >> 1)) + 1) >> 1;
        }
        if (z >= 0) {
            return (L(y - (x >> 1) - 2) + 2 * L(y - (x >> 1) - 1) + L(y - (x >> 1)) + 2) >> 2;
        }
        if (z == -1) {
            return (L(0) + 2 * f.corner + T(0) + 2) >> 2;
        }
        return (T(x - 2 * y - 1) + 2 * T(x - 2 * y - 2) + T(x - 2 * y - 3) + 2) >> 2;
    }
    case 7:
        if (y % 2 == 0) {
            return (T(x + (y >> 1)) + T(x + (y >> 1) + 1) + 1) >> 1;
        }
        return (T(x + (y >> 1)) + 2 * T(x + (y >> 1) + 1) + T(x + (y >> 1) + 2) + 2) >> 2;
    case 8: {
        const int z = x + 2 * y;
        // z = 13 is where the three-sample filter would first need L(8), for example at x = 7, y =
        // 3. From there on only L(6) and L(7), then L(7) alone, are used.
        if (z > 13) {
            return L(7);
        }
        if (z == 13) {
            return (L(6) + 3 * L(7) + 2) >> 2;
        }
        if (z % 2 == 0) {
            return (L(y + (x >> 1)) + L(y + (x >> 1) + 1) + 1) >> 1;
        }
        return (L(y + (x >> 1)) + 2 * L(y + (x >> 1) + 1) + L(y + (x >> 1) + 2) + 2) >> 2;
    }
    case 9:
        return 128;
    case 10:
        // The DC modes average the filtered samples, not the raw ones, so corner and top-right
        // availability can change their result too.
        return (sumL + 4) >> 3;
    case 11:
        return (sumT + 4) >> 3;
    default:
        return (sumT + sumL + 8) >> 4;
    }
}

struct Pred8x8Case {
    const char *name;
    int mode;
    // Neighbours the mode's formula reads; the test forces these to be present and varies the
    // others.
    bool needTop, needLeft, needCorner;
    H264K_PRED8x8_FXN fxn;
};

const Pred8x8Case kPred8x8[] = {
    {"V", 0, true, false, false, WelsI8x8LumaPredV_c_ext},
    {"H", 1, false, true, false, WelsI8x8LumaPredH_c_ext},
    {"DDL", 3, true, false, false, WelsI8x8LumaPredDDL_c_ext},
    {"DDR", 4, true, true, true, WelsI8x8LumaPredDDR_c_ext},
    {"VR", 5, true, true, true, WelsI8x8LumaPredVR_c_ext},
    {"HD", 6, true, true, true, WelsI8x8LumaPredHD_c_ext},
    {"VL", 7, true, false, false, WelsI8x8LumaPredVL_c_ext},
    {"HU", 8, false, true, false, WelsI8x8LumaPredHU_c_ext},
    {"DcNA", 9, false, false, false, WelsI8x8LumaPredDcNA_c_ext},
    {"DcLeft", 10, false, true, false, WelsI8x8LumaPredDcLeft_c_ext},
    {"DcTop", 11, true, false, false, WelsI8x8LumaPredDcTop_c_ext},
    {"Dc", 12, true, true, false, WelsI8x8LumaPredDc_c_ext},
};

TEST(H264KernelsIntra8x8, EveryModeMatchesTheClauseWithItsReferenceFiltering)
{
    Random rnd(9);
    for (const auto &c : kPred8x8) {
        // Every combination of the neighbours the mode does not need, and of
        // top-left / top-right; a needed neighbour is present.
        for (int avail = 0; avail < 16; ++avail) {
            // Bits for needed neighbours are overridden, so some masks repeat a combination with
            // fresh noise: DDR has only top-right left to vary and meets each value eight times.
            const bool hasTop = c.needTop || (avail & 1), hasLeft = c.needLeft || (avail & 2);
            // Top-right is only offered together with top, since Filter8 uses it solely while
            // filtering the top row.
            const bool hasCorner = c.needCorner || (avail & 4), hasTopRight = hasTop && (avail & 8);
            // DC variants fix the top / left availability by their name.
            if (c.mode >= 9 && (hasTop != c.needTop || hasLeft != c.needLeft)) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + " top " + std::to_string(hasTop) + " left " + std::to_string(hasLeft) +
                         " top-left " + std::to_string(hasCorner) + " top-right " + std::to_string(hasTopRight));
            for (int iter = 0; iter < 200; ++iter) {
                Plane pl(32, 20);
                rnd.Fill(pl);
                Plane want = pl;
                const Neighbours nb{pl, 4, 4};
                const Filtered8 f = Filter8(nb, hasTop, hasTopRight, hasLeft, hasCorner);
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        *want.At(4 + x, 4 + y) = uint8_t(Ref8x8(f, c.mode, x, y));
                    }
                }
                Plane got = pl;
                // The kernel is told about the corner and top-right only. For the other modes,
                // varying an unneeded top or left must therefore leave the expected block
                // unchanged.
                c.fxn(got.At(4, 4), hasCorner, hasTopRight, 32);
                ASSERT_EQ("", Diff(got, want)) << "iteration " << iter;
            }
        }
    }
}

// 8.3.3: modes 0 V, 1 H, 3 plane; DC as 9 none, 10 left, 11 top, 12 both.
int Ref16x16(const Neighbours &nb, int mode, int x, int y)
{
    // Summed for every mode, which is fine because the test plane has real samples on both sides;
    // only the DC cases use the sums.
    int sumT = 0, sumL = 0;
    for (int i = 0; i < 16; ++i) {
        sumT += nb.P(i, -1);
        sumL += nb.P(-1, i);
    }
    switch (mode) {
    case 0:
        return nb.P(x, -1);
    case 1:
        return nb.P(-1, y);
    case 3: {
        int H = 0, V = 0;
        // Weighted differences mirrored around sample 7. The last step, i = 7, reads index -1, so
        // both gradients include the corner sample.
        for (int i = 0; i <= 7; ++i) {
            H += (i + 1) * (nb.P(8 + i, -1) - nb.P(6 - i, -1));
            V += (i + 1) * (nb.P(-1, 8 + i) - nb.P(-1, 6 - i));
        }
        const int a = 16 * (nb.P(-1, 15) + nb.P(15, -1)), b = (5 * H + 32) >> 6, c = (5 * V + 32) >> 6;
        // The ramp can overshoot. With 0 in the left column, corner and top samples 0 to 7, and
        // 255 in samples 8 to 15, H is 9180, b is 717 and the value at x = 15 is 307 before
        // clipping; a bare cast to uint8_t would wrap it to 51.
        return Clip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
    }
    case 9:
        return 128;
    case 10:
        return (sumL + 8) >> 4;
    case 11:
        return (sumT + 8) >> 4;
    default:
        return (sumT + sumL + 16) >> 5;
    }
}

struct Pred16x16Case {
    const char *name;
    int mode;
    H264K_PRED_FXN portable;
    H264K_PRED_FXN vector;  // nullptr: no vector name
};

// Rows with nullptr are checked through their portable function alone.
const Pred16x16Case kPred16x16[] = {
    {"V", 0, WelsI16x16LumaPredV_c_ext, WelsDecoderI16x16LumaPredV_AArch64_neon_ext},
    {"H", 1, WelsI16x16LumaPredH_c_ext, WelsDecoderI16x16LumaPredH_AArch64_neon_ext},
    {"Plane", 3, WelsI16x16LumaPredPlane_c_ext, nullptr},
    {"DcNA", 9, WelsI16x16LumaPredDcNA_c_ext, WelsDecoderI16x16LumaPredDcNA_AArch64_neon_ext},
    {"DcLeft", 10, WelsI16x16LumaPredDcLeft_c_ext, WelsDecoderI16x16LumaPredDcLeft_AArch64_neon_ext},
    {"DcTop", 11, WelsI16x16LumaPredDcTop_c_ext, WelsDecoderI16x16LumaPredDcTop_AArch64_neon_ext},
    {"Dc", 12, WelsI16x16LumaPredDc_c_ext, nullptr},
};

TEST(H264KernelsIntra16x16, EveryModeMatchesTheClause)
{
    Random rnd(10);
    for (const auto &c : kPred16x16) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 500; ++iter) {
            Plane pl(24, 20);
            rnd.Fill(pl);
            Plane want = pl;
            const Neighbours nb{pl, 2, 2};
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    *want.At(2 + x, 2 + y) = uint8_t(Ref16x16(nb, c.mode, x, y));
                }
            }
            Plane got = pl;
            c.portable(got.At(2, 2), 24);
            ASSERT_EQ("", Diff(got, want)) << "iteration " << iter;
            if (c.vector != nullptr) {
                // The vector function gets its own copy of the noise rather than the portable
                // result, otherwise one that wrote nothing would still match.
                Plane gotVec = pl;
                c.vector(gotVec.At(2, 2), 24);
                ASSERT_EQ("", Diff(gotVec, want)) << "vector form, iteration " << iter;
            }
        }
    }
}

// 8.3.4 for one 8x8 chroma block (4:2:0); modes 0 DC, 1 H, 2 V, 3 plane.
int RefChroma(const Neighbours &nb, int mode, bool hasTop, bool hasLeft, int x, int y)
{
    switch (mode) {
    case 1:
        return nb.P(-1, y);
    case 2:
        return nb.P(x, -1);
    case 3: {
        int H = 0, V = 0;
        for (int i = 0; i <= 3; ++i) {
            H += (i + 1) * (nb.P(4 + i, -1) - nb.P(2 - i, -1));
            V += (i + 1) * (nb.P(-1, 4 + i) - nb.P(-1, 2 - i));
        }
        // Same scheme as the 16x16 plane, with four steps per gradient and the ramp centred on 3.
        // Flat neighbours of 100 give H = V = 0 and a = 3200, so each pixel is (3200 + 16) >> 5 =
        // 100.
        const int a = 16 * (nb.P(-1, 7) + nb.P(7, -1)), b = (34 * H + 32) >> 6, c = (34 * V + 32) >> 6;
        return Clip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
    }
    default: {
        // DC is computed per 4x4 quadrant, and masking with 4 gives the quadrant's origin. The
        // pixel (5, 2) lies in the one at (4, 0), so it sums top columns 4 to 7 and left rows 0 to
        // 3.
        const int xO = x & 4, yO = y & 4;
        int sumT = 0, sumL = 0;
        for (int i = 0; i < 4; ++i) {
            sumT += nb.P(i + xO, -1);
            sumL += nb.P(-1, i + yO);
        }
        // The top-left and bottom-right quadrants use both edges when they can, and otherwise
        // whichever one is there.
        if ((xO == 0 && yO == 0) || (xO > 0 && yO > 0)) {
            if (hasTop && hasLeft) {
                return (sumT + sumL + 4) >> 3;
            }
            if (hasLeft) {
                return (sumL + 2) >> 2;
            }
            if (hasTop) {
                return (sumT + 2) >> 2;
            }
            return 128;
        }
        // The top-right quadrant takes the top edge alone even when left is available, and falls
        // back to left only without top. The bottom-left quadrant below has the opposite
        // preference.
        if (xO > 0) {
            return hasTop ? (sumT + 2) >> 2 : (hasLeft ? (sumL + 2) >> 2 : 128);
        }
        return hasLeft ? (sumL + 2) >> 2 : (hasTop ? (sumT + 2) >> 2 : 128);
    }
    }
}

struct PredChromaCase {
    const char *name;
    int mode;
    // Passed to RefChroma only. The kernels take no availability argument, so the flags of a DC
    // row must agree with the function it names.
    bool hasTop, hasLeft;
    H264K_PRED_CHROMA_FXN fxn;
};

const PredChromaCase kPredChroma[] = {
    {"H", 1, false, true, WelsIChromaPredH_c_ext},       {"V", 2, true, false, WelsIChromaPredV_c_ext},
    {"Plane", 3, true, true, WelsIChromaPredPlane_c_ext}, {"Dc", 0, true, true, WelsIChromaPredDc_c_ext},
    {"DcTop", 0, true, false, WelsIChromaPredDcTop_c_ext}, {"DcLeft", 0, false, true, WelsIChromaPredDcLeft_c_ext},
    {"DcNA", 0, false, false, WelsIChromaPredDcNA_c_ext},
};

TEST(H264KernelsIntraChroma, EveryModeMatchesTheClauseInBothPlanes)
{
    Random rnd(11);
    for (const auto &c : kPredChroma) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 500; ++iter) {
            // Cb at (2, 2), Cr at (14, 2) of one plane.
            Plane pl(24, 12);
            rnd.Fill(pl);
            Plane want = pl;
            // One kernel call predicts both blocks, so both are written into the expected plane
            // before the single comparison. The Cr left neighbours are in column 13, clear of the
            // Cb block, which ends at column 9.
            for (int plane = 0; plane < 2; ++plane) {
                const Neighbours nb{pl, 2 + 12 * plane, 2};
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        *want.At(nb.x0 + x, 2 + y) = uint8_t(RefChroma(nb, c.mode, c.hasTop, c.hasLeft, x, y));
                    }
                }
            }
            Plane got = pl;
            c.fxn(got.At(2, 2), got.At(14, 2), 24);
            ASSERT_EQ("", Diff(got, want)) << "iteration " << iter;
        }
    }
}


}  // namespace
