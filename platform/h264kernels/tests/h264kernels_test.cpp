// The pixel kernels against naive references written from the H.264
// clauses (per-sample formulas, matrix products), on random blocks with
// fixed seeds, and every vector name against its portable form.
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


// ---- luma interpolation, 8.4.2.2.1 ---------------------------------------

// The named samples of one position (G at the integer sample).
int LumaSample(const uint8_t *ref, int stride, int dx, int dy)
{
    // Coordinates are relative to the integer sample and may be negative. Every named sample is
    // computed whatever dx and dy are, so a caller must provide x and y from -2 to 3 around ref
    // even for position (0, 0).
    auto G = [&](int x, int y) { return int(ref[y * stride + x]); };
    // The taps sum to 32, so one pass is normalised by >> 5 and two passes by >> 10. On a flat
    // area of 100 one pass gives 3200, and (3200 + 16) >> 5 is 100 again.
    auto tap = [](int e, int f, int g, int h, int i, int j) { return e - 5 * f + 20 * g + 20 * h - 5 * i + j; };
    // b1 and h1 stay unrounded and unclipped because j is built from them; only the one-pass half
    // samples below are rounded and clipped.
    auto b1 = [&](int y) { return tap(G(-2, y), G(-1, y), G(0, y), G(1, y), G(2, y), G(3, y)); };
    auto h1 = [&](int x) { return tap(G(x, -2), G(x, -1), G(x, 0), G(x, 1), G(x, 2), G(x, 3)); };
    const int b = Clip1((b1(0) + 16) >> 5);
    const int h = Clip1((h1(0) + 16) >> 5);
    const int s = Clip1((b1(1) + 16) >> 5);
    const int m = Clip1((h1(1) + 16) >> 5);
    // j from the vertical intermediates cc, dd, h1, m1, ee, ff.
    const int j1 = tap(h1(-2), h1(-1), h1(0), h1(1), h1(2), h1(3));
    // Rounding happens once, after both passes. Filtering the already clipped h values instead
    // would give other results near 0 and 255. A flat 100 gives j1 = 102400 and (102400 + 512) >>
    // 10 = 100.
    const int j = Clip1((j1 + 512) >> 10);
    auto avg = [](int u, int v) { return (u + v + 1) >> 1; };
    // Quarter samples are rounded-up means of two finished samples, for example avg(10, 13) = 12,
    // so they need no clipping of their own.
    const int a = avg(G(0, 0), b), c = avg(b, G(1, 0)), d = avg(G(0, 0), h), n = avg(G(0, 1), h);
    const int f = avg(b, j), i = avg(h, j), k = avg(j, m), q = avg(j, s);
    const int e = avg(b, h), g = avg(b, m), p = avg(h, s), r = avg(m, s);
    // Table 8-12, xFracL across, yFracL down.
    const int table[4][4] = {{G(0, 0), d, h, n}, {a, e, i, p}, {b, f, j, q}, {c, g, k, r}};
    // The first index is dx, so each inner brace of the initialiser holds one column of the
    // clause's table. dx = 1, dy = 2 picks i, the mean of h and j.
    return table[dx][dy];
}

// Lists the four dx variants for one dy. The arguments are pasted into names, so DY must be a
// literal digit: QPEL_ROW(16, 1) yields the mc01, mc11, mc21 and mc31 functions, in that order.
#define QPEL_ROW(W, DY)                                                                                       \
    McDec_qpel##W##_mc0##DY##_c_ext, McDec_qpel##W##_mc1##DY##_c_ext, McDec_qpel##W##_mc2##DY##_c_ext,        \
        McDec_qpel##W##_mc3##DY##_c_ext
// The row order is what makes an entry's index equal dy * 4 + dx: entry 6 is mc21, that is dx 2
// and dy 1. Swapping rows would pair kernels with the wrong reference position.
#define QPEL_ALL(W) {QPEL_ROW(W, 0), QPEL_ROW(W, 1), QPEL_ROW(W, 2), QPEL_ROW(W, 3)}
#define QPEL_NEON_ROW(W, DY)                                                                                  \
    McDec_qpel##W##_mc0##DY##_neon_ext, McDec_qpel##W##_mc1##DY##_neon_ext, McDec_qpel##W##_mc2##DY##_neon_ext, \
        McDec_qpel##W##_mc3##DY##_neon_ext
#define QPEL_NEON_ALL(W) {QPEL_NEON_ROW(W, 0), QPEL_NEON_ROW(W, 1), QPEL_NEON_ROW(W, 2), QPEL_NEON_ROW(W, 3)}

// Index dy * 4 + dx, as the decoder's table.
const H264K_MC_LUMA_FXN kQpel16[16] = QPEL_ALL(16);
const H264K_MC_LUMA_FXN kQpel8[16] = QPEL_ALL(8);
const H264K_MC_LUMA_FXN kQpel4[16] = QPEL_ALL(4);
const H264K_MC_LUMA_FXN kQpel2[16] = QPEL_ALL(2);
// Vector tables are built for widths 16 and 8; the tables for widths 4 and 2 hold portable
// functions only.
const H264K_MC_LUMA_FXN kQpel16Neon[16] = QPEL_NEON_ALL(16);
const H264K_MC_LUMA_FXN kQpel8Neon[16] = QPEL_NEON_ALL(8);

// Blocks are square, so width also serves as the height in the loops that use a group.
struct QpelGroup {
    const char *name;
    int width;
    // Points at a table of 16 functions; the length is not stored, and callers loop over exactly
    // 16 positions.
    const H264K_MC_LUMA_FXN *fxn;
};

const QpelGroup kQpelGroups[] = {
    {"qpel16", 16, kQpel16}, {"qpel8", 8, kQpel8}, {"qpel4", 4, kQpel4}, {"qpel2", 2, kQpel2}};

TEST(H264KernelsLumaMc, EveryPositionMatchesTheNamedSamplesOfTheClause)
{
    // The seed is fixed and the generator is shared by all groups, so adding or reordering draws
    // changes the blocks that later positions see.
    Random rnd(1);
    for (const auto &group : kQpelGroups) {
        for (int pos = 0; pos < 16; ++pos) {
            // Undoes the table index: pos 6 gives dx 2 and dy 1, which the trace prints as mc21.
            const int dx = pos & 3, dy = pos >> 2;
            SCOPED_TRACE(std::string(group.name) + "_mc" + std::to_string(dx) + std::to_string(dy));
            for (int iter = 0; iter < 40; ++iter) {
                // The stride changes from one iteration to the next so that a kernel cannot pass
                // by assuming a fixed row distance.
                const int stride = 48 + rnd.Int(0, 16);
                Plane ref(stride, 48), got(stride, 48), want(stride, 48);
                rnd.Fill(ref);
                rnd.Fill(got);
                // want begins with the same random content as got, and the comparison covers the
                // whole plane. A write outside the block therefore shows up as a difference too.
                want = got;
                // The filter reaches 2 samples before and 3 after the block. The last column read
                // is at most x0 + width - 1 + 3 = stride - 2, so both the kernel and LumaSample
                // stay inside the plane.
                const int x0 = rnd.Int(3, stride - group.width - 4), y0 = rnd.Int(3, 48 - group.width - 4);
                for (int y = 0; y < group.width; ++y) {
                    for (int x = 0; x < group.width; ++x) {
                        *want.At(x0 + x, y0 + y) = uint8_t(LumaSample(ref.At(x0 + x, y0 + y), stride, dx, dy));
                    }
                }
                // Destination and source share the stride: same offsets in two planes.
                group.fxn[pos](got.At(x0, y0), ref.At(x0, y0), stride);
                // Diff gives an empty string for equal planes. The assertion ends the whole test
                // at the first mismatch, and the trace and iteration tell which block it was.
                ASSERT_EQ("", Diff(got, want)) << "iteration " << iter;
            }
        }
    }
}

// ---- chroma interpolation, 8.4.2.2.2 -------------------------------------

struct ChromaMcCase {
    // Appears only in the failure trace, together with the height and the fraction.
    const char *name;
    int width;
    // Both forms have the same signature and are compared with the same expected plane, so each is
    // checked against the formula and not just against the other.
    H264K_MC_CHROMA_FXN portable;
    H264K_MC_CHROMA_FXN vector;
};

const ChromaMcCase kChromaMc[] = {{"mc8", 8, McDec_chroma_mc8_c, McDec_chroma_mc8_neon},
                                  {"mc4", 4, McDec_chroma_mc4_c, McDec_chroma_mc4_neon},
                                  {"mc2", 2, McDec_chroma_mc2_c, McDec_chroma_mc2_neon}};

TEST(H264KernelsChromaMc, EveryFractionAndHeightMatchesTheBilinearFormula)
{
    Random rnd(2);
    for (const auto &c : kChromaMc) {
        for (int height : {2, 4, 8}) {
            // The low three bits are dx and the high three dy, covering all 64 eighth-sample
            // positions: frac 29 is dx 5, dy 3.
            for (int frac = 0; frac < 64; ++frac) {
                const int dx = frac & 7, dy = frac >> 3;
                SCOPED_TRACE(std::string(c.name) + " height " + std::to_string(height) + " dx " + std::to_string(dx) +
                             " dy " + std::to_string(dy));
                for (int iter = 0; iter < 8; ++iter) {
                    Plane ref(24, 16), want(24, 16);
                    rnd.Fill(ref);
                    rnd.Fill(want);
                    // These copies must be taken before want is overwritten below; they give both
                    // kernels the same untouched surroundings.
                    Plane got = want, gotVec = want;
                    // The formula reads one column to the right and one row below the block. With
                    // width 8 the origin is at most x0 = 15, so the furthest column read is 23,
                    // the last of the plane.
                    const int x0 = rnd.Int(0, 24 - c.width - 1), y0 = rnd.Int(0, 16 - height - 1);
                    for (int y = 0; y < height; ++y) {
                        for (int x = 0; x < c.width; ++x) {
                            const int A = *ref.At(x0 + x, y0 + y), B = *ref.At(x0 + x + 1, y0 + y);
                            const int C = *ref.At(x0 + x, y0 + y + 1), D = *ref.At(x0 + x + 1, y0 + y + 1);
                            // The four weights sum to 64. For dx 2 and dy 4 they are 24, 8, 24 and
                            // 8. The weighted mean never exceeds 255, (255 * 64 + 32) >> 6 being
                            // 255, so no clip is needed.
                            const int v = (8 - dx) * (8 - dy) * A + dx * (8 - dy) * B + (8 - dx) * dy * C + dx * dy * D;
                            *want.At(x0 + x, y0 + y) = uint8_t((v + 32) >> 6);
                        }
                    }
                    c.portable(got.At(x0, y0), ref.At(x0, y0), 24, height, dx, dy);
                    // Runs on its own destination copy, so nothing the portable form wrote can
                    // hide a sample the vector form missed.
                    c.vector(gotVec.At(x0, y0), ref.At(x0, y0), 24, height, dx, dy);
                    ASSERT_EQ("", Diff(got, want));
                    ASSERT_EQ("", Diff(gotVec, want));
                }
            }
        }
    }
}

// The reference is the portable one-plane kernel, which the bilinear test checks against the
// formula; the pair forms are thus tied to the clause through it.
struct ChromaPairCase {
    const char *name;
    int width;
    // Called once for Cb and once for Cr to build the two expected planes.
    H264K_MC_CHROMA_FXN one;
    H264K_MC_CHROMA_PAIR_FXN portable;
    H264K_MC_CHROMA_PAIR_FXN vector;
};

const ChromaPairCase kChromaPair[] = {
    {"mc8", 8, McDec_chroma_mc8_c, McDec_chroma2_mc8_c_ext, McDec_chroma2_mc8_neon_ext},
    {"mc4", 4, McDec_chroma_mc4_c, McDec_chroma2_mc4_c_ext, McDec_chroma2_mc4_neon_ext},
    {"mc2", 2, McDec_chroma_mc2_c, McDec_chroma2_mc2_c_ext, McDec_chroma2_mc2_neon_ext}};

// Cb and Cr in separate planes with different content: each plane gets what
// the one-plane kernel gives it, and nothing else changes.
TEST(H264KernelsChromaMc, PairFormsEqualTheOnePlaneKernelOnEachPlane)
{
    Random rnd(22);
    for (const auto &c : kChromaPair) {
        for (int height : {2, 4, 8}) {
            for (int frac = 0; frac < 64; ++frac) {
                const int dx = frac & 7, dy = frac >> 3;
                SCOPED_TRACE(std::string(c.name) + " height " + std::to_string(height) + " dx " + std::to_string(dx) +
                             " dy " + std::to_string(dy));
                for (int iter = 0; iter < 4; ++iter) {
                    Plane refCb(24, 16), refCr(24, 16), cb(24, 16), cr(24, 16);
                    // The destinations are filled as well as the sources, so samples a kernel
                    // should leave alone have a known random value to compare with.
                    for (Plane *pl : {&refCb, &refCr, &cb, &cr}) {
                        rnd.Fill(*pl);
                    }
                    // Copied from the destinations before any kernel runs; cb and cr themselves
                    // stay unmodified and serve as the starting point for both forms.
                    Plane wantCb = cb, wantCr = cr;
                    const int x0 = rnd.Int(0, 24 - c.width - 1), y0 = rnd.Int(0, 16 - height - 1);
                    c.one(wantCb.At(x0, y0), refCb.At(x0, y0), 24, height, dx, dy);
                    c.one(wantCr.At(x0, y0), refCr.At(x0, y0), 24, height, dx, dy);
                    for (H264K_MC_CHROMA_PAIR_FXN f : {c.portable, c.vector}) {
                        Plane gotCb = cb, gotCr = cr;
                        // Both destinations come first, then both sources, and one stride serves
                        // all four planes. Swapping Cb and Cr anywhere shows, because the planes
                        // differ in content.
                        f(gotCb.At(x0, y0), gotCr.At(x0, y0), refCb.At(x0, y0), refCr.At(x0, y0), 24, height, dx, dy);
                        // The message finds the form by comparing function pointers, so portable
                        // and vector must be different functions for it to name the right one.
                        ASSERT_EQ("", Diff(gotCb, wantCb)) << (f == c.vector ? "vector" : "portable");
                        ASSERT_EQ("", Diff(gotCr, wantCr)) << (f == c.vector ? "vector" : "portable");
                    }
                }
            }
        }
    }
}

// ---- whole-macroblock copy -------------------------------------------------

// Each plane is a heap block of exactly the rows the macroblock covers, so a
// sanitizer build stops at any access outside them; the samples between the
// rows stay as they were.
TEST(H264KernelsCopyMb, CopiesTheThreeBlocksAndNothingElse)
{
    Random rnd(21);
    const struct {
        const char *name;
        H264K_MC_COPY_MB_FXN fxn;
    } forms[] = {{"portable", McDec_copy_mb_c_ext}, {"vector", McDec_copy_mb_neon_ext}};
    for (const auto &f : forms) {
        // At stride 32 the chroma rows are 16 apart and at 1984 they are 992 apart, so tight and
        // wide row distances are both exercised.
        for (int stride : {32, 48, 1984}) {
            SCOPED_TRACE(std::string(f.name) + " stride " + std::to_string(stride));
            const int cs = stride / 2;
            Plane srcY(stride, 16), dstY(stride, 16);
            // Seven full row distances plus the 8 samples of the last row: stride 32 gives cs = 16
            // and 7 * 16 + 8 = 120 bytes. Nothing lies after the last sample that belongs to the
            // block.
            std::vector<uint8_t> srcU(size_t(7 * cs + 8)), srcV(srcU.size()), dstU(srcU.size()), dstV(srcU.size());
            rnd.Fill(srcY);
            rnd.Fill(dstY);
            for (auto *v : {&srcU, &srcV, &dstU, &dstV}) {
                for (auto &x : *v) {
                    x = rnd.Sample();
                }
            }
            Plane wantY = dstY;
            // Snapshots of the destinations before the copy; the loops below overwrite only the 8
            // samples per row that should change, leaving the gaps at their old values.
            std::vector<uint8_t> wantU = dstU, wantV = dstV;
            for (int y = 0; y < 16; ++y) {
                memcpy(wantY.At(0, y), srcY.At(0, y), 16);
            }
            for (int y = 0; y < 8; ++y) {
                memcpy(&wantU[size_t(y * cs)], &srcU[size_t(y * cs)], 8);
                memcpy(&wantV[size_t(y * cs)], &srcV[size_t(y * cs)], 8);
            }
            // the luma block ends with the last row's 16 samples
            std::vector<uint8_t> lumaSrc(srcY.Data().begin(), srcY.Data().begin() + 15 * stride + 16);
            // For stride 32 this keeps 15 * 32 + 16 = 496 of the 512 bytes, so the unused tail of
            // the last row is not part of the heap block.
            std::vector<uint8_t> lumaDst(dstY.Data().begin(), dstY.Data().begin() + 15 * stride + 16);
            // Only the luma stride is passed. The expected chroma planes assume rows stride / 2
            // apart, so the kernel has to derive that distance itself.
            f.fxn(lumaDst.data(), dstU.data(), dstV.data(), lumaSrc.data(), srcU.data(), srcV.data(), stride);
            // Put back into the plane so that Diff can compare it. The tail that was cut off keeps
            // its original samples, which wantY also holds.
            std::copy(lumaDst.begin(), lumaDst.end(), dstY.Data().begin());
            ASSERT_EQ("", Diff(dstY, wantY));
            // Whole vectors are compared, so a write into the gaps between chroma rows fails here
            // as well.
            EXPECT_EQ(wantU, dstU);
            EXPECT_EQ(wantV, dstV);
        }
    }
}

// ---- deblocking, 8.7.2.3 and 8.7.2.4 --------------------------------------

// The clause's filter of one line of samples p[0..3] (p0 first) and q[0..3].
void FilterLine(int *p, int *q, int bS, bool chroma, int alpha, int beta, int tc0)
{
    // The comparisons are strict, so an alpha or beta of 0 can never be met and switches the line
    // off.
    const bool filterSamplesFlag =
        bS != 0 && std::abs(p[0] - q[0]) < alpha && std::abs(p[1] - p[0]) < beta && std::abs(q[1] - q[0]) < beta;
    if (!filterSamplesFlag) {
        return;
    }
    const int ap = std::abs(p[2] - p[0]), aq = std::abs(q[2] - q[0]);
    // Results go into copies because each formula must see the unfiltered samples. Writing p[0]
    // back early would change the terms used for p[1] and for the whole q side.
    int pf[3] = {p[0], p[1], p[2]}, qf[3] = {q[0], q[1], q[2]};
    if (bS < 4) {
        // Luma widens the limit by one for each smooth side, chroma always by one. With tc0 = 2,
        // ap below beta and aq not, luma gets tc = 3.
        const int tc = chroma ? tc0 + 1 : tc0 + (ap < beta ? 1 : 0) + (aq < beta ? 1 : 0);
        // With p0 = p1 = 100, q0 = q1 = 110 and tc = 3, the raw value is (40 - 10 + 4) >> 3 = 4,
        // clipped to 3. The edge becomes 103 and 107.
        const int delta = Clip3(-tc, tc, (((q[0] - p[0]) * 4) + (p[1] - q[1]) + 4) >> 3);
        pf[0] = Clip1(p[0] + delta);
        qf[0] = Clip1(q[0] - delta);
        // The second sample is corrected on smooth luma sides only, and its limit is tc0, not the
        // widened tc. The result lies between p[1] and the mean it is pulled towards, so Clip1 is
        // not needed.
        if (!chroma && ap < beta) {
            pf[1] = p[1] + Clip3(-tc0, tc0, (p[2] + ((p[0] + q[0] + 1) >> 1) - (p[1] * 2)) >> 1);
        }
        if (!chroma && aq < beta) {
            qf[1] = q[1] + Clip3(-tc0, tc0, (q[2] + ((p[0] + q[0] + 1) >> 1) - (q[1] * 2)) >> 1);
        }
    } else {
        // The long filter is kept for small steps. With alpha = 40 the step must be below 12; a
        // larger one may still pass the alpha test but gets the short filter.
        const bool small = std::abs(p[0] - q[0]) < ((alpha >> 2) + 2);
        if (!chroma && ap < beta && small) {
            // For a clean step from 100 to 106 these three lines give 102, 102 and 101, spreading
            // the step over three samples on this side.
            pf[0] = (p[2] + 2 * p[1] + 2 * p[0] + 2 * q[0] + q[1] + 4) >> 3;
            pf[1] = (p[2] + p[1] + p[0] + q[0] + 2) >> 2;
            pf[2] = (2 * p[3] + 3 * p[2] + p[1] + p[0] + q[0] + 4) >> 3;
        } else {
            // Taken by chroma in every case, and by luma when the side is uneven or the step too
            // large. Only the sample next to the edge changes.
            pf[0] = (2 * p[1] + p[0] + q[1] + 2) >> 2;
        }
        // The q side is decided separately, so one side can get the long filter while the other
        // gets the short one.
        if (!chroma && aq < beta && small) {
            qf[0] = (p[1] + 2 * p[0] + 2 * q[0] + 2 * q[1] + q[2] + 4) >> 3;
            qf[1] = (p[0] + q[0] + q[1] + q[2] + 2) >> 2;
            qf[2] = (2 * q[3] + 3 * q[2] + q[1] + q[0] + p[0] + 4) >> 3;
        } else {
            qf[0] = (2 * q[1] + q[0] + p[1] + 2) >> 2;
        }
    }
    // Index 3 is read by the strong filter but never changed, so three samples per side are
    // written back.
    for (int i = 0; i < 3; ++i) {
        p[i] = pf[i];
        q[i] = qf[i];
    }
}

// Apply the reference to an edge of `lines` lines; vertical: across a
// horizontal edge (p above).
void ReferenceEdge(Plane &pl, int x0, int y0, bool vertical, int lines, int bS, bool chroma, int alpha, int beta,
                   const int8_t *tc)
{
    // Each tc entry covers a quarter of the edge: 4 lines for luma's 16, 2 for chroma's 8. lines
    // must be at least 4, otherwise this is zero and the division below fails.
    const int segment = lines / 4;
    for (int l = 0; l < lines; ++l) {
        const int k = l / segment;
        int t = 0;
        // Strengths 1 to 3 are passed as 1, because FilterLine only tells apart 0, below 4, and 4.
        // For bS 4 the tc array is not read at all.
        int segBS = bS;
        if (bS < 4) {
            // luma tc0 -1 and chroma tc 0 mark unfiltered segments.
            segBS = chroma ? (tc[k] > 0 ? 1 : 0) : (tc[k] >= 0 ? 1 : 0);
            // Chroma arrays hold tc0 + 1, while FilterLine takes tc0 and adds the one itself: an
            // entry of 3 becomes t = 2 and then tc = 3. An entry of 0 gives -1, which is never
            // used because segBS is 0.
            t = chroma ? tc[k] - 1 : tc[k];
        }
        int p[4], q[4];
        auto at = [&](int i) -> uint8_t * {  // i < 0: p side
            return vertical ? pl.At(x0 + l, y0 + i) : pl.At(x0 + i, y0 + l);
        };
        // Index 0 is the sample touching the edge on either side, so the p side counts backwards:
        // p[0] is at offset -1 and p[3] at -4.
        for (int i = 0; i < 4; ++i) {
            p[i] = *at(-1 - i);
            q[i] = *at(i);
        }
        FilterLine(p, q, segBS, chroma, alpha, beta, t);
        for (int i = 0; i < 4; ++i) {
            *at(-1 - i) = uint8_t(p[i]);
            *at(i) = uint8_t(q[i]);
        }
    }
}

// Samples along an edge: p side and q side around a level with a step,
// small noise, so that every branch of the filters is taken.
void FillEdge(Random &rnd, Plane &pl, int x0, int y0, bool vertical, int lines, int alpha)
{
    // Random samples fill the whole plane first, so anything outside the eight samples across the
    // edge is arbitrary and a stray write is likely to be noticed.
    rnd.Fill(pl);
    for (int l = 0; l < lines; ++l) {
        // The step can exceed alpha by up to 4 in both directions, so the alpha test is hit from
        // either side of its limit.
        const int base = rnd.Int(0, 255), step = rnd.Int(-alpha - 4, alpha + 4);
        // The large noise breaks the beta conditions on some lines, since beta is at most 18 in
        // these tests; the small noise lets most differences pass a moderate beta.
        const int noise = rnd.Int(0, 3) == 0 ? 40 : 4;
        for (int i = -4; i < 4; ++i) {
            const int v = Clip1(base + (i >= 0 ? step : 0) + rnd.Int(-noise, noise));
            *(vertical ? pl.At(x0 + l, y0 + i) : pl.At(x0 + i, y0 + l)) = uint8_t(v);
        }
    }
}

struct DeblockCase {
    const char *name;
    // Names the direction of filtering, not of the edge: true means the samples are taken down a
    // column, across a horizontal edge.
    bool vertical;
    bool chroma;
    bool strong;
    // Only the two members that match strong are set and the others are null, so code using a case
    // must branch on strong before calling.
    H264K_DEBLOCK_LT4_FXN lt4;
    H264K_DEBLOCK_EQ4_FXN eq4;
    H264K_DEBLOCK_LT4_FXN lt4Vec;
    H264K_DEBLOCK_EQ4_FXN eq4Vec;
};

const DeblockCase kDeblock[] = {
    {"LumaLt4V", true, false, false, DeblockLumaLt4V_c, nullptr, DeblockLumaLt4V_AArch64_neon, nullptr},
    {"LumaLt4H", false, false, false, DeblockLumaLt4H_c, nullptr, DeblockLumaLt4H_AArch64_neon, nullptr},
    {"LumaEq4V", true, false, true, nullptr, DeblockLumaEq4V_c, nullptr, DeblockLumaEq4V_AArch64_neon},
    {"LumaEq4H", false, false, true, nullptr, DeblockLumaEq4H_c, nullptr, DeblockLumaEq4H_AArch64_neon},
    {"ChromaLt4V", true, true, false, DeblockChromaLt4V_c_ext, nullptr, DeblockChromaLt4V_AArch64_neon_ext, nullptr},
    {"ChromaLt4H", false, true, false, DeblockChromaLt4H_c_ext, nullptr, DeblockChromaLt4H_AArch64_neon_ext, nullptr},
    {"ChromaEq4V", true, true, true, nullptr, DeblockChromaEq4V_c_ext, nullptr, DeblockChromaEq4V_AArch64_neon_ext},
    {"ChromaEq4H", false, true, true, nullptr, DeblockChromaEq4H_c_ext, nullptr, DeblockChromaEq4H_AArch64_neon_ext},
};

TEST(H264KernelsDeblock, RandomEdgesMatchTheClauseFilters)
{
    Random rnd(3);
    for (const auto &c : kDeblock) {
        SCOPED_TRACE(c.name);
        // The length of one edge in samples; ReferenceEdge and the kernels both split it into four
        // tc segments.
        const int lines = c.chroma ? 8 : 16;
        for (int iter = 0; iter < 3000; ++iter) {
            // Table 8-16 ranges, with 0 (no filtering) now and then.
            const int alpha = rnd.Int(0, 20) == 0 ? 0 : rnd.Int(1, 255);
            const int beta = rnd.Int(0, 20) == 0 ? 0 : rnd.Int(1, 18);
            int8_t tc[4];
            for (auto &t : tc) {
                // The two ranges describe the same strengths in different encodings: luma passes
                // tc0 with -1 for unfiltered, chroma passes tc0 + 1 with 0 for unfiltered.
                t = int8_t(c.chroma ? rnd.Int(0, 26) : rnd.Int(-1, 25));
            }
            // The edge starts at (12, 12) and is at most 16 long, ending at 27. That leaves 12
            // samples of surroundings past its end for catching stray writes.
            Plane pl(40, 40);
            const int x0 = 12, y0 = 12;
            FillEdge(rnd, pl, x0, y0, c.vertical, lines, alpha);
            Plane want = pl, got = pl, gotVec = pl;
            // The tc array is passed for strong cases too, where bS = 4 makes ReferenceEdge ignore
            // it.
            ReferenceEdge(want, x0, y0, c.vertical, lines, c.strong ? 4 : 1, c.chroma, alpha, beta, tc);
            if (c.strong) {
                c.eq4(got.At(x0, y0), 40, alpha, beta);
                c.eq4Vec(gotVec.At(x0, y0), 40, alpha, beta);
            } else {
                c.lt4(got.At(x0, y0), 40, alpha, beta, tc);
                c.lt4Vec(gotVec.At(x0, y0), 40, alpha, beta, tc);
            }
            ASSERT_EQ("", Diff(got, want)) << "iteration " << iter << " alpha " << alpha << " beta " << beta;
            ASSERT_EQ("", Diff(gotVec, want)) << "vector form, iteration " << iter;
        }
    }
}

TEST(H264KernelsDeblock, UnfilteredSegmentsAndZeroThresholdsChangeNothing)
{
    Random rnd(4);
    // Two arrays are needed because the mark for an unfiltered segment differs: -1 for luma, 0 for
    // chroma. A luma entry of 0 would still allow filtering.
    const int8_t none[4] = {-1, -1, -1, -1};
    const int8_t noneChroma[4] = {0, 0, 0, 0};
    for (const auto &c : kDeblock) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 50; ++iter) {
            Plane pl(40, 40);
            FillEdge(rnd, pl, 12, 12, c.vertical, c.chroma ? 8 : 16, 20);
            for (int form = 0; form < 2; ++form) {
                SCOPED_TRACE(form ? "vector" : "portable");
                // For each case one of these two pointers is null, and the branch on strong below
                // picks the one that is set.
                const auto eq4 = form ? c.eq4Vec : c.eq4;
                const auto lt4 = form ? c.lt4Vec : c.lt4;
                // Enables every segment at a high strength, so that in the calls using it only the
                // zero threshold can prevent filtering.
                const int8_t all[4] = {25, 25, 25, 25};
                // The calls below run one after another on the same copy. Each has to be a no-op,
                // so a single comparison at the end covers them all.
                Plane got = pl;
                if (c.strong) {
                    eq4(got.At(12, 12), 40, 0, 18);
                    eq4(got.At(12, 12), 40, 255, 0);
                } else {
                    // Here the thresholds are wide open and only the marks in the tc array keep
                    // the samples unchanged; the next two calls test alpha 0 and beta 0 alone.
                    lt4(got.At(12, 12), 40, 255, 18, c.chroma ? noneChroma : none);
                    lt4(got.At(12, 12), 40, 0, 18, all);
                    lt4(got.At(12, 12), 40, 255, 0, all);
                }
                ASSERT_EQ("", Diff(got, pl));
            }
        }
    }
}

struct DeblockPairCase {
    const char *name;
    bool vertical;
    bool strong;
    H264K_DEBLOCK_LT4_FXN lt4;  // the one-plane form it must equal
    H264K_DEBLOCK_EQ4_FXN eq4;
    // The index is the loop variable form, which also selects the name printed on failure, so the
    // order must stay portable first.
    H264K_DEBLOCK_LT4_PAIR_FXN lt4Pair[2];  // portable, vector
    H264K_DEBLOCK_EQ4_PAIR_FXN eq4Pair[2];
};

const DeblockPairCase kDeblockPair[] = {
    {"ChromaLt4V2", true, false, DeblockChromaLt4V_c_ext, nullptr,
     {DeblockChromaLt4V2_c_ext, DeblockChromaLt4V2_AArch64_neon_ext}, {nullptr, nullptr}},
    {"ChromaLt4H2", false, false, DeblockChromaLt4H_c_ext, nullptr,
     {DeblockChromaLt4H2_c_ext, DeblockChromaLt4H2_AArch64_neon_ext}, {nullptr, nullptr}},
    {"ChromaEq4V2", true, true, nullptr, DeblockChromaEq4V_c_ext, {nullptr, nullptr},
     {DeblockChromaEq4V2_c_ext, DeblockChromaEq4V2_AArch64_neon_ext}},
    {"ChromaEq4H2", false, true, nullptr, DeblockChromaEq4H_c_ext, {nullptr, nullptr},
     {DeblockChromaEq4H2_c_ext, DeblockChromaEq4H2_AArch64_neon_ext}},
};

// The two-plane kernels equal the one-plane kernel run on Cb and on Cr, and
// touch nothing else of the plane (Cr's edge lies beside or below Cb's, so a
// lane mix-up shows as a difference).
TEST(H264KernelsDeblock, PairFormsEqualTheOnePlaneKernelOnEachPlane)
{
    Random rnd(5);
    for (const auto &c : kDeblockPair) {
        SCOPED_TRACE(c.name);
        // Cb at (x0, y0), Cr 16 samples further along the edge's normal or
        // along the edge itself.
        const int x0 = 12, y0 = 12;
        for (int iter = 0; iter < 2000; ++iter) {
            const int alpha = rnd.Int(0, 20) == 0 ? 0 : rnd.Int(1, 255);
            const int beta = rnd.Int(0, 20) == 0 ? 0 : rnd.Int(1, 18);
            int8_t tc[4];
            for (auto &t : tc) {
                // Zero entries are drawn more often than a plain 0 to 26 range would give, so
                // edges mixing filtered and unfiltered segments are common.
                t = int8_t(rnd.Int(0, 3) == 0 ? 0 : rnd.Int(1, 26));
            }
            const bool crAlong = rnd.Int(0, 1) == 1;
            // The equality picks the axis of the shift. A vertical case with Cr along the edge
            // moves 16 to the right, otherwise 16 down; a horizontal case is the reverse. The two
            // 8 x 8 areas never overlap.
            const int crX = c.vertical == crAlong ? x0 + 16 : x0, crY = c.vertical == crAlong ? y0 : y0 + 16;
            Plane pl(40, 40);
            FillEdge(rnd, pl, x0, y0, c.vertical, 8, alpha);
            // A second plane is needed because FillEdge refills everything it is given; calling it
            // again on pl would wipe out the Cb edge.
            Plane cr(40, 40);
            FillEdge(rnd, cr, crX, crY, c.vertical, 8, alpha);
            // Cr's edge samples copied into the Cb plane's picture.
            for (int l = 0; l < 8; ++l) {
                // Four samples on each side of the edge are copied, the full depth that FillEdge
                // shapes; the rest of pl keeps its own noise.
                for (int i = -4; i < 4; ++i) {
                    const int x = c.vertical ? crX + l : crX + i, y = c.vertical ? crY + i : crY + l;
                    *pl.At(x, y) = *cr.At(x, y);
                }
            }
            // The expected picture comes from two one-plane calls sharing alpha, beta and tc, just
            // as the pair kernel receives a single set for both edges.
            Plane want = pl;
            if (c.strong) {
                c.eq4(want.At(x0, y0), 40, alpha, beta);
                c.eq4(want.At(crX, crY), 40, alpha, beta);
            } else {
                c.lt4(want.At(x0, y0), 40, alpha, beta, tc);
                c.lt4(want.At(crX, crY), 40, alpha, beta, tc);
            }
            for (int form = 0; form < 2; ++form) {
                // Starts again from pl for each form; filtering an already filtered edge would
                // give something else.
                Plane got = pl;
                if (c.strong) {
                    c.eq4Pair[form](got.At(x0, y0), got.At(crX, crY), 40, alpha, beta);
                } else {
                    c.lt4Pair[form](got.At(x0, y0), got.At(crX, crY), 40, alpha, beta, tc);
                }
                ASSERT_EQ("", Diff(got, want)) << (form ? "vector" : "portable") << " form, iteration " << iter
                                               << " alpha " << alpha << " beta " << beta;
            }
        }
    }
}

// ---- inverse transforms, 8.5.12 -------------------------------------------

// 1-D 4-point transform as the matrix over (d0, d1, d2, d3, d1 >> 1, d3 >> 1).
void Ref1D4(const int in[4], int out[4])
{
    // The halved inputs have their own columns because the shift drops a bit before adding and
    // cannot be folded into a factor. Input (0, 64, 0, 0) gives 64, 32, -32, -64.
    static const int M[4][6] = {
        {1, 1, 1, 0, 0, 1}, {1, 0, -1, -1, 1, 0}, {1, 0, -1, 1, -1, 0}, {1, -1, 1, 0, 0, -1}};
    const int v[6] = {in[0], in[1], in[2], in[3], in[1] >> 1, in[3] >> 1};
    for (int k = 0; k < 4; ++k) {
        out[k] = 0;
        for (int i = 0; i < 6; ++i) {
            out[k] += M[k][i] * v[i];
        }
    }
}

// 1-D 8-point transform, the clause's equations.
void Ref1D8(const int d[8], int out[8])
{
    // e and f are the two butterfly stages. Each shift rounds down separately, so the terms must
    // not be merged or reordered. With only d[0] = 64, all eight outputs are 64.
    int e[8], f[8];
    e[0] = d[0] + d[4];
    e[1] = -d[3] + d[5] - d[7] - (d[7] >> 1);
    e[2] = d[0] - d[4];
    e[3] = d[1] + d[7] - d[3] - (d[3] >> 1);
    e[4] = (d[2] >> 1) - d[6];
    e[5] = -d[1] + d[7] + d[5] + (d[5] >> 1);
    e[6] = d[2] + (d[6] >> 1);
    e[7] = d[3] + d[5] + d[1] + (d[1] >> 1);
    f[0] = e[0] + e[6];
    f[1] = e[1] + (e[7] >> 2);
    f[2] = e[2] + e[4];
    f[3] = e[3] + (e[5] >> 2);
    f[4] = e[2] - e[4];
    f[5] = (e[3] >> 2) - e[5];
    f[6] = e[0] - e[6];
    f[7] = e[7] - (e[1] >> 2);
    const int g[8] = {f[0] + f[7], f[2] + f[5], f[4] + f[3], f[6] + f[1],
                      f[6] - f[1], f[4] - f[3], f[2] - f[5], f[0] - f[7]};
    // Outputs are gathered in g first and copied at the end, after the last read of the input.
    std::copy(g, g + 8, out);
}

// Residual of an N x N block: rows first, then columns, (x + 32) >> 6;
// c is row-major.
template <int N>
void RefResidual(const int *c, int *r)
{
    // Row results are kept at full precision; rounding after this pass as well would differ from
    // the clause.
    int rows[N * N];
    for (int i = 0; i < N; ++i) {
        int in[N], out[N];
        for (int j = 0; j < N; ++j) {
            in[j] = c[i * N + j];
        }
        // N is a constant, so the choice is fixed per instantiation, yet both calls must compile
        // for either size.
        N == 4 ? Ref1D4(in, out) : Ref1D8(in, out);
        for (int j = 0; j < N; ++j) {
            rows[i * N + j] = out[j];
        }
    }
    for (int j = 0; j < N; ++j) {
        int in[N], out[N];
        for (int i = 0; i < N; ++i) {
            in[i] = rows[i * N + j];
        }
        N == 4 ? Ref1D4(in, out) : Ref1D8(in, out);
        for (int i = 0; i < N; ++i) {
            // The only rounding step of both passes. A lone DC of 64 stays 64 through rows and
            // columns and ends as (64 + 32) >> 6 = 1 in every sample.
            r[i * N + j] = (out[i] + 32) >> 6;
        }
    }
}

struct IdctCase {
    const char *name;
    // Selects the CheckIdct instantiation and must agree with the block size that the two kernels
    // of the entry handle.
    int n;
    H264K_IDCT_FXN portable;
    H264K_IDCT_FXN vector;
};

const IdctCase kIdct[] = {{"4x4", 4, IdctResAddPred_c_ext, IdctResAddPred_neon_ext},
                          {"8x8", 8, IdctResAddPred8x8_c_ext, IdctResAddPred8x8_neon_ext}};

template <int N>
void CheckIdct(const IdctCase &c, Random &rnd)
{
    for (int iter = 0; iter < 4000; ++iter) {
        // Sparse and dense blocks, DC-only blocks; now and then the
        // coefficient range's ends.
        const int range = iter % 4 == 0 ? 32767 : (iter % 4 == 1 ? 4095 : 300);
        // The number of coefficients, on average, that are non-zero: 0 leaves just the DC, which
        // is drawn in any case, and N * N fills the block.
        const int density = iter % 5 == 4 ? 0 : rnd.Int(1, N * N);
        int cRow[N * N];
        int16_t coef[N * N];
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                int v = (rnd.Int(0, N * N - 1) < density || (i == 0 && j == 0)) ? rnd.Int(-range, range) : 0;
                // Applied regardless of density, so in the widest range even a block meant to be
                // DC-only can receive extreme AC values.
                if (range == 32767 && rnd.Int(0, 7) == 0) {
                    v = rnd.Int(0, 1) ? 32767 : -32768;
                }
                cRow[i * N + j] = v;
                coef[N * j + i] = int16_t(v);  // transposed storage
            }
        }
        // The kernels must leave the coefficients alone. The check after the portable call also
        // matters for the vector call, which reads the same array.
        int16_t before[N * N];
        std::memcpy(before, coef, sizeof(coef));
        int r[N * N];
        RefResidual<N>(cRow, r);
        // The block sits at (4, 4) with a border of four samples on all sides, so writes beyond it
        // are compared too.
        Plane got(N + 8, N + 8);
        rnd.Fill(got);
        Plane want = got, gotVec = got;
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j) {
                *want.At(4 + j, 4 + i) = uint8_t(Clip1(*want.At(4 + j, 4 + i) + r[i * N + j]));
            }
        }
        c.portable(got.At(4, 4), coef, N + 8);
        ASSERT_EQ(0, std::memcmp(before, coef, sizeof(coef))) << "coefficients changed";
        c.vector(gotVec.At(4, 4), coef, N + 8);
        ASSERT_EQ(0, std::memcmp(before, coef, sizeof(coef))) << "coefficients changed by the vector form";
        ASSERT_EQ("", Diff(got, want)) << "iteration " << iter;
        ASSERT_EQ("", Diff(gotVec, want)) << "vector form, iteration " << iter;
    }
}

TEST(H264KernelsIdct, ResidualAddedToThePredictionMatchesTheClause)
{
    Random rnd(5);
    for (const auto &c : kIdct) {
        SCOPED_TRACE(c.name);
        // Turns the run-time size into a template argument, since the arrays in CheckIdct need a
        // constant length.
        c.n == 4 ? CheckIdct<4>(c, rnd) : CheckIdct<8>(c, rnd);
    }
}

// Blocks whose coefficients all sit at the ends of a range, in random sign
// patterns: the largest intermediates of the transform, around the ranges
// where 16-bit intermediates would overflow (12.25 x 2672 + 32 < 2^15).
TEST(H264KernelsIdct, ExtremeBlocksOfTheVectorFormMatchThePortableForm)
{
    Random rnd(6);
    // The pairs lie on both sides of the suspected switching points. The gain is 3.5 per pass,
    // 12.25 in all: 12.25 x 2672 + 32 = 32764 still fits 16 bits, while 2673 would give more than
    // 32767.
    const int kLimits[][2] = {{-2048, 2047}, {-2049, 2047}, {-2048, 2048}, {-2672, 2672}, {-3000, 3000}, {-4096, 4095}, {-32768, 32767}};
    for (const auto &lim : kLimits) {
        SCOPED_TRACE(std::to_string(lim[0]) + ".." + std::to_string(lim[1]));
        for (int iter = 0; iter < 2000; ++iter) {
            int16_t coef[16];
            for (auto &v : coef) {
                v = int16_t(rnd.Int(0, 1) ? lim[1] : lim[0]);
            }
            Plane got(12, 12);
            rnd.Fill(got);
            Plane gotVec = got;
            // The portable form serves as the reference here; its agreement with the clause is
            // established by the residual test.
            IdctResAddPred_c_ext(got.At(4, 4), coef, 12);
            IdctResAddPred_neon_ext(gotVec.At(4, 4), coef, 12);
            ASSERT_EQ("", Diff(gotVec, got)) << "iteration " << iter;
        }
    }
}

TEST(H264KernelsIdct, CoefficientsAreReadTransposed)
{
    // c[0][1] alone (first row, second column) changes samples along the row:
    // the rows of the residual differ from column to column, not from row to row.
    int16_t coef[16] = {};
    // Index 4 is row 0, column 1 in transposed storage. The row pass makes 256, 128, -128, -256
    // and the rounding 4, 2, -2, -4, so each row reads 132, 130, 126, 124. Reading untransposed
    // would vary down the columns.
    coef[4 * 1 + 0] = 64 * 4;
    Plane got(4, 4);
    std::fill(got.Data().begin(), got.Data().end(), 128);
    IdctResAddPred_c_ext(got.At(0, 0), coef, 4);
    for (int y = 1; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(*got.At(x, 0), *got.At(x, y));
        }
    }
    EXPECT_NE(*got.At(0, 0), *got.At(3, 0));
}

// ---- DC transforms, 8.5.10 and 8.5.11 ------------------------------------

// normAdjust4x4(m, 0, 0) with flat weights 16.
int LevelScaleDc(int qp)
{
    static const int v0[6] = {10, 11, 13, 14, 16, 18};
    // Depends on qp % 6 only; callers apply the power of two for qp / 6. For qp 28 this is 16 * 16
    // = 256.
    return 16 * v0[qp % 6];
}

// The reference is worked out in 64 bits and can leave the 16-bit range, where the kernels are
// expected to saturate and not wrap: 40000 becomes 32767.
int16_t Sat16(int64_t v) { return int16_t(std::max<int64_t>(-32768, std::min<int64_t>(32767, v))); }

TEST(H264KernelsDc, LumaDcHadamardAndScalingMatchTheClauseForEveryQp)
{
    Random rnd(6);
    // The matrix is symmetric, so the same table serves on both sides of the product without a
    // transpose.
    static const int H[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    for (int qp = 0; qp <= 51; ++qp) {
        SCOPED_TRACE("qp " + std::to_string(qp));
        const int ls = LevelScaleDc(qp);
        for (int iter = 0; iter < 200; ++iter) {
            const int range = iter % 3 == 0 ? 32767 : (iter % 3 == 1 ? 2000 : 30);
            int c[4][4];
            // Sixteen blocks of 16 coefficients; the DC of block k sits at 16 * k and the other 15
            // entries must survive the call.
            int16_t coef[256];
            for (auto &v : coef) {
                v = int16_t(rnd.Int(-999, 999));  // AC slots: left alone
            }
            int16_t before[256];
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    c[y][x] = rnd.Int(-range, range);
                    // block at 4x4 position (x, y), decoding order 8x8-major
                    const int k = 8 * (y / 2) + 4 * (x / 2) + 2 * (y % 2) + (x % 2);
                    coef[16 * k] = int16_t(c[y][x]);
                }
            }
            std::memcpy(before, coef, sizeof(coef));
            int64_t f[4][4] = {};
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    for (int a = 0; a < 4; ++a) {
                        for (int b = 0; b < 4; ++b) {
                            f[i][j] += int64_t(H[i][a]) * c[a][b] * H[b][j];
                        }
                    }
                }
            }
            // The scale carries qp / 6 and a factor of 4 already. For qp 28 it is 256 << 6 =
            // 16384, and qp 51 gives 224 << 10 = 229376, so it needs more than 16 bits.
            WelsLumaDcDequantIdct_ext(coef, ls << (qp / 6 + 2));
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    int64_t dc;
                    // From qp 36 on the result is only scaled up; below that it is shifted down
                    // with rounding. At qp 28 this is (f * 256 + 2) >> 2.
                    if (qp >= 36) {
                        // Multiplies by a power of two in place of a left shift because the
                        // transformed value can be negative.
                        dc = (f[y][x] * ls) * (int64_t(1) << (qp / 6 - 6));
                    } else {
                        dc = (f[y][x] * ls + (int64_t(1) << (5 - qp / 6))) >> (6 - qp / 6);
                    }
                    const int k = 8 * (y / 2) + 4 * (x / 2) + 2 * (y % 2) + (x % 2);
                    ASSERT_EQ(Sat16(dc), coef[16 * k]) << "block (" << x << ", " << y << ")";
                    // Accepts the verified DC into the snapshot, so the memcmp afterwards can
                    // compare all 256 entries and still detect a changed AC.
                    before[16 * k] = coef[16 * k];
                }
            }
            ASSERT_EQ(0, std::memcmp(before, coef, sizeof(coef))) << "an AC coefficient changed";
        }
    }
}

TEST(H264KernelsDc, ChromaDcTransformAndScalingMatchTheClauseForEveryQp)
{
    Random rnd(7);
    for (int qp = 0; qp <= 51; ++qp) {
        SCOPED_TRACE("qp " + std::to_string(qp));
        const int ls = LevelScaleDc(qp);
        for (int iter = 0; iter < 200; ++iter) {
            const int range = iter % 3 == 0 ? 32767 : (iter % 3 == 1 ? 2000 : 30);
            int16_t coef[64];
            for (auto &v : coef) {
                v = int16_t(rnd.Int(-999, 999));
            }
            int c[2][2];
            for (int k = 0; k < 4; ++k) {
                c[k / 2][k % 2] = rnd.Int(-range, range);
                // The four chroma blocks are in plain raster order, so k / 2 is the row and k % 2
                // the column of the DC matrix.
                coef[16 * k] = int16_t(c[k / 2][k % 2]);
            }
            int16_t before[64];
            std::memcpy(before, coef, sizeof(coef));
            // f = [1 1; 1 -1] c [1 1; 1 -1]
            int64_t f[2][2];
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    f[i][j] = 0;
                    for (int a = 0; a < 2; ++a) {
                        for (int b = 0; b < 2; ++b) {
                            // The sign is negative only where both indices are 1, which is the 2 x
                            // 2 matrix written out for the left and the right factor.
                            f[i][j] += int64_t(a == 1 && i == 1 ? -1 : 1) * c[a][b] * (b == 1 && j == 1 ? -1 : 1);
                        }
                    }
                }
            }
            WelsChromaDcIdct_ext(coef, ls << (qp / 6 + 2));
            for (int k = 0; k < 4; ++k) {
                // Unlike luma there is no rounding term: the shift by 5 just rounds down. For qp
                // 28 and f = 10 this is (10 * 256 * 16) >> 5 = 1280.
                const int64_t dc = ((f[k / 2][k % 2] * ls) * (int64_t(1) << (qp / 6))) >> 5;
                ASSERT_EQ(Sat16(dc), coef[16 * k]) << "block " << k;
                before[16 * k] = coef[16 * k];
            }
            ASSERT_EQ(0, std::memcmp(before, coef, sizeof(coef))) << "an AC coefficient changed";
        }
    }
}

// ---- block metrics -------------------------------------------------------

struct MetricCase {
    const char *name;
    int w, h;
    H264K_METRIC_FXN sad;
    H264K_METRIC_FXN satd;
};

const MetricCase kMetrics[] = {
    {"16x16", 16, 16, WelsSampleSad16x16_c, WelsSampleSatd16x16_c},
    {"16x8", 16, 8, WelsSampleSad16x8_c, WelsSampleSatd16x8_c},
    {"8x16", 8, 16, WelsSampleSad8x16_c, WelsSampleSatd8x16_c},
    {"8x8", 8, 8, WelsSampleSad8x8_c, WelsSampleSatd8x8_c},
    {"8x4", 8, 4, WelsSampleSad8x4_c, WelsSampleSatd8x4_c},
    {"4x8", 4, 8, WelsSampleSad4x8_c, WelsSampleSatd4x8_c},
    {"4x4", 4, 4, WelsSampleSad4x4_c, WelsSampleSatd4x4_c},
};

// Sum of |M D M^T| over an n x n difference block, M the Hadamard matrix.
int64_t HadamardAbsSum(const std::vector<int> &d, int n)
{
    // n must be a power of two. The row order differs from the DC transform's table, but a sum of
    // absolute values does not depend on it.
    std::vector<int> M(size_t(n) * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Sylvester: sign by the parity of the common bits of i and j.
            M[size_t(i) * n + j] = __builtin_popcount(unsigned(i & j)) % 2 ? -1 : 1;
        }
    }
    int64_t s = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            int64_t v = 0;
            for (int a = 0; a < n; ++a) {
                for (int b = 0; b < n; ++b) {
                    // The matrix is symmetric, so M[j][b] stands for the transposed factor. A flat
                    // 4 x 4 difference of 255 leaves one non-zero term, 16 * 255 = 4080.
                    v += int64_t(M[size_t(i) * n + a]) * d[size_t(a) * n + b] * M[size_t(j) * n + b];
                }
            }
            s += v < 0 ? -v : v;
        }
    }
    return s;
}

TEST(H264KernelsMetrics, SadAndSatdOfEverySizeMatchTheirDefinitions)
{
    Random rnd(12);
    for (const auto &c : kMetrics) {
        SCOPED_TRACE(c.name);
        for (int iter = 0; iter < 300; ++iter) {
            // The two planes have different strides, so a kernel that mixes them up reads the
            // wrong rows.
            Plane a(40, 20), b(36, 20);
            rnd.Fill(a);
            rnd.Fill(b);
            // For 16x16 this gives a SAD of 256 * 255 = 65280, beyond a signed 16-bit sum, and a
            // SATD of 32640.
            if (iter == 0) {  // the largest differences
                std::fill(a.Data().begin(), a.Data().end(), 255);
                std::fill(b.Data().begin(), b.Data().end(), 0);
            }
            const int xa = rnd.Int(0, 40 - c.w), ya = rnd.Int(0, 20 - c.h);
            const int xb = rnd.Int(0, 36 - c.w), yb = rnd.Int(0, 20 - c.h);
            int sad = 0;
            int64_t hsum = 0;
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    sad += std::abs(*a.At(xa + x, ya + y) - *b.At(xb + x, yb + y));
                }
            }
            // Larger sizes are the sum over their 4 x 4 tiles; no 8 x 8 transform is involved
            // here.
            for (int by = 0; by < c.h; by += 4) {
                for (int bx = 0; bx < c.w; bx += 4) {
                    std::vector<int> d(16);
                    for (int y = 0; y < 4; ++y) {
                        for (int x = 0; x < 4; ++x) {
                            d[size_t(y) * 4 + x] = *a.At(xa + bx + x, ya + by + y) - *b.At(xb + bx + x, yb + by + y);
                        }
                    }
                    hsum += HadamardAbsSum(d, 4);
                }
            }
            ASSERT_EQ(sad, c.sad(a.At(xa, ya), 40, b.At(xb, yb), 36));
            // Halved once over all tiles. The 16 terms of a tile share one parity, so each tile's
            // sum is even and halving per tile would give the same number.
            ASSERT_EQ(int32_t((hsum + 1) >> 1), c.satd(a.At(xa, ya), 40, b.At(xb, yb), 36));
        }
    }
}

TEST(H264KernelsMetrics, Satd8x8HadamardMatchesItsDefinition)
{
    Random rnd(13);
    for (int iter = 0; iter < 500; ++iter) {
        Plane a(24, 12), b(20, 12);
        rnd.Fill(a);
        rnd.Fill(b);
        // The extreme block has the single non-zero term 64 * 255 = 16320, so the expected value
        // is (16320 + 2) >> 2 = 4080.
        if (iter == 0) {
            std::fill(a.Data().begin(), a.Data().end(), 255);
            std::fill(b.Data().begin(), b.Data().end(), 0);
        }
        const int xa = rnd.Int(0, 16), ya = rnd.Int(0, 4), xb = rnd.Int(0, 12), yb = rnd.Int(0, 4);
        std::vector<int> d(64);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                d[size_t(y) * 8 + x] = *a.At(xa + x, ya + y) - *b.At(xb + x, yb + y);
            }
        }
        // Unnormalised 8x8 Hadamard, the absolute sum divided by four, rounded.
        ASSERT_EQ(int32_t((HadamardAbsSum(d, 8) + 2) >> 2),
                  WelsSampleSatd8_8x8_AArch64_neon(a.At(xa, ya), 24, b.At(xb, yb), 20))
            << "iteration " << iter;
    }
}

// ---- averages and zero fill ---------------------------------------------

struct AvgCase {
    // Used for the trace only; w and h below drive the reference loops and must match the size of
    // fxn.
    const char *name;
    int w, h;
    H264K_PIXEL_AVG_FXN fxn;
};

const AvgCase kAvg[] = {
    {"16x16", 16, 16, WelsPixelAvg16x16_Ex_AArch64_neon}, {"16x8", 16, 8, WelsPixelAvg16x8_Ex_AArch64_neon},
    {"8x16", 8, 16, WelsPixelAvg8x16_Ex_AArch64_neon},    {"8x8", 8, 8, WelsPixelAvg8x8_Ex_AArch64_neon},
    {"8x4", 8, 4, WelsPixelAvg8x4_Ex_AArch64_neon},       {"4x8", 4, 8, WelsPixelAvg4x8_Ex_AArch64_neon},
    {"4x4", 4, 4, WelsPixelAvg4x4_Ex_AArch64_neon},
};

TEST(H264KernelsAverage, WeightedAverageOfEverySize)
{
    Random rnd(14);
    for (const auto &c : kAvg) {
        // 32 is the plain mean, 0 takes b alone, 64 takes a alone, and 21 is an uneven mix: a =
        // 100 and b = 200 give (2100 + 8600 + 32) >> 6 = 167.
        for (int weight : {32, 0, 64, 21}) {
            SCOPED_TRACE(std::string(c.name) + " weight " + std::to_string(weight));
            for (int iter = 0; iter < 50; ++iter) {
                // Three different strides and three different origins, so a swapped stride or
                // pointer changes the result.
                Plane a(20, 20), b(24, 20), got(28, 20);
                rnd.Fill(a);
                rnd.Fill(b);
                rnd.Fill(got);
                Plane want = got;
                for (int y = 0; y < c.h; ++y) {
                    for (int x = 0; x < c.w; ++x) {
                        *want.At(2 + x, 1 + y) =
                            uint8_t((*a.At(1 + x, 2 + y) * weight + *b.At(3 + x, y) * (64 - weight) + 32) >> 6);
                    }
                }
                c.fxn(got.At(2, 1), 28, a.At(1, 2), 20, b.At(3, 0), 24, weight);
                ASSERT_EQ("", Diff(got, want));
            }
        }
    }
}

TEST(H264KernelsAverage, WeightHalfIsTheRoundedMean)
{
    // The first values are pairs one apart or at the ends of the range, where rounding and carry
    // matter: 0 and 1 give 1, 255 and 0 give 128.
    const uint8_t a[16] = {0, 1, 254, 255, 3, 100, 0, 255, 7, 8, 9, 10, 11, 12, 13, 14};
    const uint8_t b[16] = {1, 1, 255, 255, 4, 101, 255, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    uint8_t got[16 * 4] = {};
    WelsPixelAvg4x4_Ex_AArch64_neon(got, 16, a, 4, b, 4, 32);
    for (int i = 0; i < 16; ++i) {
        // Sources are packed 4 per row while the destination rows are 16 apart, so sample 6 is
        // found at 1 * 16 + 2 = 18.
        EXPECT_EQ((a[i] + b[i] + 1) / 2, got[(i / 4) * 16 + i % 4]) << i;
    }
}

TEST(H264KernelsMemory, SetMemZeroClearsExactlyTheSize)
{
    // The alignment together with the offset of 16 gives the kernel a 16-byte aligned address, and
    // the size is a multiple of 16. Other alignments and sizes are not exercised.
    alignas(16) uint8_t buf[96];
    // A non-zero pattern before and after the cleared part makes both too short and too long a
    // fill visible.
    std::memset(buf, 0xA5, sizeof(buf));
    WelsSetMemZero_AArch64_neon(buf + 16, 48);
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(i >= 16 && i < 64 ? 0 : 0xA5, buf[i]) << i;
    }
}

// ---- vector names against portable forms ---------------------------------

TEST(H264KernelsVector, LumaMcVectorNamesGiveThePortableResults)
{
    Random rnd(15);
    const struct {
        const char *name;
        int width;
        const H264K_MC_LUMA_FXN *portable;
        const H264K_MC_LUMA_FXN *vector;
    } groups[] = {{"qpel16", 16, kQpel16, kQpel16Neon}, {"qpel8", 8, kQpel8, kQpel8Neon}};
    for (const auto &g : groups) {
        for (int pos = 0; pos < 16; ++pos) {
            SCOPED_TRACE(std::string(g.name) + "_mc" + std::to_string(pos & 3) + std::to_string(pos >> 2));
            for (int iter = 0; iter < 200; ++iter) {
                const int stride = 48 + rnd.Int(0, 20);
                Plane ref(stride, 48), want(stride, 48);
                rnd.Fill(ref);
                rnd.Fill(want);
                // Copied before the portable kernel writes into want, so both forms start from the
                // same destination.
                Plane got = want;
                const int x0 = rnd.Int(3, stride - g.width - 4), y0 = rnd.Int(3, 48 - g.width - 4);
                g.portable[pos](want.At(x0, y0), ref.At(x0, y0), stride);
                g.vector[pos](got.At(x0, y0), ref.At(x0, y0), stride);
                ASSERT_EQ("", Diff(got, want)) << "iteration " << iter;
            }
        }
    }
}

// ---- reads and writes stay in the region the header names ---------------
// Each kernel gets a heap block of exactly its region, so that a sanitizer
// build stops at any access outside it (and the results still match).

TEST(H264KernelsRegion, InterpolationReadsOnlyTheFilterSupport)
{
    Random rnd(16);
    const struct {
        int width;
        const H264K_MC_LUMA_FXN *fxn;
    } groups[] = {{16, kQpel16}, {8, kQpel8}, {4, kQpel4}, {2, kQpel2}, {16, kQpel16Neon}, {8, kQpel8Neon}};
    for (const auto &g : groups) {
        for (int pos = 0; pos < 16; ++pos) {
            SCOPED_TRACE("width " + std::to_string(g.width) + " position " + std::to_string(pos));
            const int side = g.width + 5;  // src[-2 .. W + 2] both ways
            // The destination has the full source size only because both share one stride; the
            // result itself occupies the inner width x width samples.
            std::vector<uint8_t> src(size_t(side) * side), dst(size_t(side) * side);
            for (auto &v : src) {
                v = rnd.Sample();
            }
            g.fxn[pos](dst.data() + 2 * side + 2, src.data() + 2 * side + 2, side);
            for (int y = 0; y < g.width; ++y) {
                for (int x = 0; x < g.width; ++x) {
                    // The reference keeps to the same block: for the last sample its furthest read
                    // is x + 2 + 3 = width + 4 = side - 1.
                    ASSERT_EQ(LumaSample(src.data() + (y + 2) * side + x + 2, side, pos & 3, pos >> 2),
                              dst[size_t(y + 2) * side + x + 2]);
                }
            }
        }
    }
    for (const auto &c : kChromaMc) {
        for (H264K_MC_CHROMA_FXN f : {c.portable, c.vector}) {
            // One extra column and row is all that bilinear interpolation needs. The fraction (7,
            // 7) gives all four neighbours a non-zero weight.
            const int w = c.width + 1, h = 8 + 1;
            // Both buffers are zero and the output is not compared; the calls matter for the
            // addresses they touch.
            std::vector<uint8_t> src(size_t(w) * h), dst(size_t(w) * h);
            f(dst.data(), src.data(), w, 8, 7, 7);
        }
    }
    for (const auto &c : kChromaPair) {
        for (H264K_MC_CHROMA_PAIR_FXN f : {c.portable, c.vector}) {
            const int w = c.width + 1, h = 8 + 1;
            // Separate heap blocks for each plane, so running past the end of Cb cannot land
            // unnoticed in Cr.
            std::vector<uint8_t> srcCb(size_t(w) * h), srcCr(size_t(w) * h), cb(size_t(w) * h), cr(size_t(w) * h);
            f(cb.data(), cr.data(), srcCb.data(), srcCr.data(), w, 8, 7, 7);
        }
    }
}

TEST(H264KernelsRegion, TransformsTouchOnlyTheirBlock)
{
    for (const auto &c : kIdct) {
        for (H264K_IDCT_FXN f : {c.portable, c.vector}) {
            SCOPED_TRACE(c.name);
            // The stride equals the block size, so coefficients and samples both fill their
            // buffers exactly and have no margin.
            std::vector<int16_t> coef(size_t(c.n) * c.n, 64);
            std::vector<uint8_t> pred(size_t(c.n) * c.n, 100);
            f(pred.data(), coef.data(), c.n);
            // Proves that the kernel did some work. For 4x4 the first sample gains (3.5 * 3.5 * 64
            // + 32) >> 6 = 12 and becomes 112.
            EXPECT_NE(100, pred[0]);
        }
    }
}

TEST(H264KernelsRegion, DeblockingTouchesOnlyFourSamplesEachSide)
{
    const int8_t tc0[4] = {2, 2, 2, 2};
    // The same strength as tc0 in the chroma encoding, which is one higher.
    const int8_t tc[4] = {3, 3, 3, 3};
    for (const auto &c : kDeblock) {
        SCOPED_TRACE(c.name);
        const int lines = c.chroma ? 8 : 16;
        // V: 8 rows of `lines` samples; H: `lines` rows of 8 samples.
        const int w = c.vertical ? lines : 8, h = c.vertical ? 8 : lines;
        for (int form = 0; form < 2; ++form) {
            std::vector<uint8_t> pl(size_t(w) * h);
            for (size_t i = 0; i < pl.size(); ++i) {
                // Builds a clean step from 100 on the p side to 106 on the q side. Horizontal
                // cases use i % 8 because their rows are 8 samples wide.
                pl[i] = uint8_t(100 + (c.vertical ? (i / size_t(w) >= 4 ? 6 : 0) : (i % 8 >= 4 ? 6 : 0)));
            }
            // Kernels take the address of the first q sample, so four rows or four columns lie
            // before it.
            uint8_t *pix = c.vertical ? pl.data() + 4 * w : pl.data() + 4;
            if (c.strong) {
                (form ? c.eq4Vec : c.eq4)(pix, w, 40, 10);
            } else {
                (form ? c.lt4Vec : c.lt4)(pix, w, 40, 10, c.chroma ? tc : tc0);
            }
            // The step of 6 is within alpha 40 and beta 10, so filtering must happen. Each filter
            // in the table turns the nearest p sample from 100 into 102, as in (200 + 100 + 106 +
            // 2) >> 2 for strong chroma.
            EXPECT_NE(100, pix[c.vertical ? -w : -1]) << "the edge was filtered";
        }
    }
}

}  // namespace
