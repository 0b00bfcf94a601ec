// Reconstruction of hand-made macroblocks in a 3 x 2 macroblock picture with
// margins, checked against a plain model of the clauses written here
// (prediction by clause 8.3 / 8.4.2.2 plus the inverse transform of
// 8.5.12); the vector clamp; PCM samples; concealment.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "mb_test_support.h"

namespace {

using mbtest::Picture;
using mbtest::Plane;
using mbtest::TestDecoder;

// With 3 columns, macroblock n sits at column n % 3, row n / 3. Address 4 is column 1, row 1, with
// a left, above, above-left and above-right neighbour inside the picture; address 5 is the last
// column and has no above-right one; 0 to 2 have nothing above.
constexpr int kW = 3;
constexpr int kH = 2;

int Clip1(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The picture interior replicated into the margins, as a finished
// reference picture has them.
void ReplicateEdges(Plane &p) {
  // The loop runs over the interior too. There the clamp changes nothing and a sample is written
  // onto itself, so the plane can be its own source while it is being written.
  for (int y = -p.margin; y < p.height + p.margin; ++y) {
    const int sy = Clamp(y, 0, p.height - 1);
    for (int x = -p.margin; x < p.width + p.margin; ++x) {
      *p.At(x, y) = p.Get(Clamp(x, 0, p.width - 1), sy);
    }
  }
}

// ---- model of the clauses --------------------------------------------

// 8.4.2.2.1 on a plane whose samples outside the picture are the edge's.
struct LumaModel {
  // Held by reference: the model reads the plane as it is at the time of the call and must not
  // outlive it.
  const Plane &p;
  // Each coordinate is clamped on its own, so a position any distance outside the picture reads
  // the nearest edge or corner sample and the margins are never touched.
  int R(int x, int y) const { return p.Get(Clamp(x, 0, p.width - 1), Clamp(y, 0, p.height - 1)); }
  // Six-tap filter with weights that sum to 32, so a flat area of value v gives 32 * v. The result
  // is neither rounded nor clipped and can be negative.
  int Tap(int a, int b, int c, int d, int e, int f) const { return a - 5 * b + 20 * c + 20 * d - 5 * e + f; }
  // Unrounded half sample between (x, y) and (x + 1, y); H1 is the same between (x, y) and (x, y +
  // 1). J needs these raw values, Bh and Hh the rounded ones.
  int B1(int x, int y) const { return Tap(R(x - 2, y), R(x - 1, y), R(x, y), R(x + 1, y), R(x + 2, y), R(x + 3, y)); }
  int H1(int x, int y) const { return Tap(R(x, y - 2), R(x, y - 1), R(x, y), R(x, y + 1), R(x, y + 2), R(x, y + 3)); }
  // Takes the filter gain of 32 out again: on a flat area of 100, (3200 + 16) >> 5 is 100. The
  // clip catches the overshoot that the negative taps cause at sharp edges.
  int Bh(int x, int y) const { return Clip1((B1(x, y) + 16) >> 5); }
  int Hh(int x, int y) const { return Clip1((H1(x, y) + 16) >> 5); }
  // Centre half sample, filtered in both directions. It runs over the raw B1 values, because
  // starting from Bh would round and clip twice. The gain is 32 * 32 = 1024, hence + 512 and >>
  // 10: a flat 100 gives 102400 and comes back as 100.
  int J(int x, int y) const {
    const int j1 = Tap(B1(x, y - 2), B1(x, y - 1), B1(x, y), B1(x, y + 1), B1(x, y + 2), B1(x, y + 3));
    return Clip1((j1 + 512) >> 10);
  }
  // (x, y) is the whole-sample position and dx, dy are the quarter fractions, both 0 to 3. s is
  // the half sample b one row down and m is h one column right; the quarter positions next to
  // those sides average with them.
  int Sample(int x, int y, int dx, int dy) const {
    const int G = R(x, y);
    const int b = Bh(x, y), h = Hh(x, y), s = Bh(x, y + 1), m = Hh(x + 1, y);
    // Whole and half positions are returned as they are; a quarter position is the rounded-up mean
    // of its two nearest whole or half samples. For dx 2, dy 1 the index is 6, the mean of b and
    // J. The default is reached for index 15 alone.
    switch (dy * 4 + dx) {
    case 0: return G;
    case 1: return (G + b + 1) >> 1;
    case 2: return b;
    case 3: return (R(x + 1, y) + b + 1) >> 1;
    case 4: return (G + h + 1) >> 1;
    case 5: return (b + h + 1) >> 1;
    case 6: return (b + J(x, y) + 1) >> 1;
    case 7: return (b + m + 1) >> 1;
    case 8: return h;
    case 9: return (h + J(x, y) + 1) >> 1;
    case 10: return J(x, y);
    case 11: return (J(x, y) + m + 1) >> 1;
    case 12: return (R(x, y + 1) + h + 1) >> 1;
    case 13: return (h + s + 1) >> 1;
    case 14: return (J(x, y) + s + 1) >> 1;
    default: return (m + s + 1) >> 1;
    }
  }
};

// 8.4.2.2.2
int ChromaSample(const Plane &p, int x, int y, int dx, int dy) {
  auto R = [&](int xx, int yy) { return p.Get(Clamp(xx, 0, p.width - 1), Clamp(yy, 0, p.height - 1)); };
  // Bilinear weights in eighths that sum to 64, so + 32 and >> 6 round to nearest. With dx 4, dy 0
  // it is (32 * A + 32 * B + 32) >> 6, the mean of two neighbours in a row. The result cannot
  // leave 0..255, so no clip is needed.
  return ((8 - dx) * (8 - dy) * R(x, y) + dx * (8 - dy) * R(x + 1, y) + (8 - dx) * dy * R(x, y + 1) +
          dx * dy * R(x + 1, y + 1) + 32) >> 6;
}

// 8.5.12.2 on a transposed block (c[row][col] at coef[n * col + row]).
std::vector<int> Idct4(const int16_t *coef) {
  int d[4][4], f[4][4];
  // Undoes the transposed storage: coef[1] becomes row 1, column 0. Skipping this would swap
  // horizontal and vertical detail in any block that is not symmetric.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) d[i][j] = coef[4 * j + i];
  // Rows first, then columns. The halvings drop a bit, so the other order could give a result that
  // differs by one, and the comparison with the decoder is exact.
  for (int i = 0; i < 4; ++i) {
    const int e0 = d[i][0] + d[i][2], e1 = d[i][0] - d[i][2];
    const int e2 = (d[i][1] >> 1) - d[i][3], e3 = d[i][1] + (d[i][3] >> 1);
    f[i][0] = e0 + e3; f[i][1] = e1 + e2; f[i][2] = e1 - e2; f[i][3] = e0 - e3;
  }
  std::vector<int> r(16);
  // The column pass also removes the scale of 64. A block with nothing but a first coefficient of
  // 64 keeps 64 through both passes, and each of its 16 samples becomes (64 + 32) >> 6 = 1.
  for (int j = 0; j < 4; ++j) {
    const int g0 = f[0][j] + f[2][j], g1 = f[0][j] - f[2][j];
    const int g2 = (f[1][j] >> 1) - f[3][j], g3 = f[1][j] + (f[3][j] >> 1);
    r[0 * 4 + j] = (g0 + g3 + 32) >> 6; r[1 * 4 + j] = (g1 + g2 + 32) >> 6;
    r[2 * 4 + j] = (g1 - g2 + 32) >> 6; r[3 * 4 + j] = (g0 - g3 + 32) >> 6;
  }
  return r;  // r[y * 4 + x]
}

// One 8-point pass, used for rows and then columns. It does no final rounding, so Idct8 can apply
// + 32 and >> 6 once after the second pass. With d[0] alone set, all eight outputs equal d[0].
void Idct8Line(const int *d, int *out) {
  const int e0 = d[0] + d[4], e1 = -d[3] + d[5] - d[7] - (d[7] >> 1), e2 = d[0] - d[4];
  const int e3 = d[1] + d[7] - d[3] - (d[3] >> 1), e4 = (d[2] >> 1) - d[6];
  const int e5 = -d[1] + d[7] + d[5] + (d[5] >> 1), e6 = d[2] + (d[6] >> 1);
  const int e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  const int f0 = e0 + e6, f1 = e1 + (e7 >> 2), f2 = e2 + e4, f3 = e3 + (e5 >> 2);
  const int f4 = e2 - e4, f5 = (e3 >> 2) - e5, f6 = e0 - e6, f7 = e7 - (e1 >> 2);
  out[0] = f0 + f7; out[1] = f2 + f5; out[2] = f4 + f3; out[3] = f6 + f1;
  out[4] = f6 - f1; out[5] = f4 - f3; out[6] = f2 - f5; out[7] = f0 - f7;
}

std::vector<int> Idct8(const int16_t *coef) {
  int d[8][8], f[8][8];
  // Same transposed layout as in Idct4, with eight coefficients to a column: coef[8] is row 0,
  // column 1.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) d[i][j] = coef[8 * j + i];
  for (int i = 0; i < 8; ++i) Idct8Line(d[i], f[i]);
  std::vector<int> r(64);
  // Idct8Line takes contiguous input, so each column is gathered into col before the pass and its
  // outputs are scattered back into r by row.
  for (int j = 0; j < 8; ++j) {
    int col[8], out[8];
    for (int i = 0; i < 8; ++i) col[i] = f[i][j];
    Idct8Line(col, out);
    for (int i = 0; i < 8; ++i) r[i * 8 + j] = (out[i] + 32) >> 6;
  }
  return r;
}

// Adds onto what the plane already holds, so the prediction must be in place first. r is row by
// row with n * n entries. The sum is clipped once, at the end: prediction 250 plus residual 10
// gives 255.
void AddResidual(Plane &p, int x0, int y0, const std::vector<int> &r, int n) {
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) *p.At(x0 + x, y0 + y) = static_cast<uint8_t>(Clip1(p.Get(x0 + x, y0 + y) + r[y * n + x]));
}

// Fixed start value, so a run can be repeated. It is not reset between tests: the numbers a test
// gets depend on how often Rand was called before it in the same process, and a test run alone
// sees other residuals than in a full run.
uint32_t g_seed = 12345;
int Rand(int lo, int hi) {
  g_seed = g_seed * 1103515245u + 12345u;
  // The lowest 8 bits are dropped because in a generator modulo 2^32 the low bits repeat after
  // short periods. Both ends are included: Rand(-300, 300) picks among 601 values. hi must not be
  // below lo.
  return lo + static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
}

::testing::AssertionResult SamePlanes(const Plane &a, const Plane &b) {
  // The margins are compared as well, so a write that runs over the edge of the picture is caught.
  // Both planes must have the same size and margin, since the bounds come from a alone.
  for (int y = -a.margin; y < a.height + a.margin; ++y) {
    for (int x = -a.margin; x < a.width + a.margin; ++x) {
      if (a.Get(x, y) != b.Get(x, y)) {
        // The casts make the samples print as numbers; a uint8_t would go to the stream as a
        // character.
        return ::testing::AssertionFailure() << "differs at (" << x << ", " << y << "): " << int(a.Get(x, y))
                                             << " vs " << int(b.Get(x, y));
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Common ground of the tests: a decoder with a current picture and two references. A test calls
// StartMb, fills in the record and context that parsing would leave, copies t.cur as the expected
// picture, applies a model to the copy, runs the decoder function and compares whole pictures.
class ReconTest : public ::testing::Test {
 protected:
  TestDecoder t{kW, kH};
  Picture ref[2];
  QZ264D_DECODER *dec() { return t.dec.get(); }
  // cur() and res() follow the context's pointers at each call instead of caching them, so they
  // stay right when MbUpdate moves on to another macroblock.
  QZ264D_MB_STATE &cur() { return *t.dec->mbCtx.pCur; }
  int16_t *res() { return t.dec->mbCtx.pResidual; }

  void SetUp() override {
    ASSERT_EQ(MbInit(dec()), QZ264D_OK);
    init_arch(dec(), 1);
    BlockInit(dec());
    t.cur.Fill(7);
    for (int i = 0; i < 2; ++i) {
      ref[i].Make(kW, kH);
      ref[i].Fill(100 + static_cast<uint32_t>(i));
      // Done after Fill, because it copies the filled interior outwards. With the edges
      // replicated, the clamped reads of the models and reads from the margin give the same
      // sample.
      ReplicateEdges(ref[i].y);
      ReplicateEdges(ref[i].u);
      ReplicateEdges(ref[i].v);
      // The list points into the fixture's own ref array, which lives as long as the test; nothing
      // has to be released.
      dec()->RefPicList0[i] = &ref[i].fs;
    }
    dec()->iRefListLen = 2;
    // Last, so that messages logged during set-up do not count in tests that expect an empty log.
    mbtest::ClearLog();
  }

  // Selects macroblock n of a slice that begins at firstMb. The first macroblock is stored before
  // MbUpdate, and tests read uiAvail after it. The record is zeroed last, so a test must set mode,
  // vectors and references after this call, not before.
  void StartMb(int n, uint32_t firstMb = 0) {
    dec()->uiFirstMb = firstMb;
    MbUpdate(dec(), n);
    // 384 coefficients: 256 luma, then 64 for each chroma plane.
    memset(res(), 0, 384 * sizeof(int16_t));
    cur() = QZ264D_MB_STATE{};
  }

  // Random residual in the blocks of `mask`, garbage everywhere else, so a
  // transform of an unmasked block shows.
  void RandomResidual(uint32_t mask, bool transform8x8) {
    // 30000 is far outside the range of the real coefficients, so a block that is transformed
    // although its mask bit is clear spoils the picture visibly.
    for (int i = 0; i < 384; ++i) res()[i] = 30000;
    for (int k = 0; k < 24; ++k) {
      // Blocks 0 to 15 are luma, 16 to 19 the u plane, 20 to 23 the v plane. With the 8x8
      // transform a group of four luma blocks follows the bit of its first one: block 6 looks at
      // bit 4. Chroma keeps one bit per 4x4 block.
      const bool on = transform8x8 && k < 16 ? (mask & (1u << (k & ~3))) != 0 : (mask & (1u << k)) != 0;
      if (on) {
        for (int i = 0; i < 16; ++i) res()[16 * k + i] = static_cast<int16_t>(Rand(-300, 300));
      }
    }
    cur().uiCodedMask = mask;
  }

  // The decoded picture equals the expected one in all three planes.
  void ExpectPicture(const Picture &want) {
    EXPECT_TRUE(SamePlanes(t.cur.y, want.y));
    EXPECT_TRUE(SamePlanes(t.cur.u, want.u));
    EXPECT_TRUE(SamePlanes(t.cur.v, want.v));
  }

  // Adds the modelled residual of the current macroblock at (mbX, mbY).
  void ModelResidual(Picture &want, int mbX, int mbY, uint32_t mask, bool transform8x8) {
    // Reads the coefficients from res(), so the tests call it before the decoder function runs,
    // and after the prediction is in the expected picture.
    if (transform8x8) {
      // 8x8 block b uses bit 4 * b and the 64 coefficients from 64 * b on. Block 3 is bit 12,
      // coefficients 192 to 255, at offset (8, 8).
      for (int b = 0; b < 4; ++b)
        if (mask & (1u << (4 * b)))
          AddResidual(want.y, 16 * mbX + (b & 1) * 8, 16 * mbY + (b >> 1) * 8, Idct8(res() + 64 * b), 8);
    } else {
      // Coefficients are stored in decoding order, not row by row, so the position of block k
      // comes from the scan table.
      for (int k = 0; k < 16; ++k)
        if (mask & (1u << k))
          AddResidual(want.y, 16 * mbX + BLK_4x4_SCAN_XY[k][0], 16 * mbY + BLK_4x4_SCAN_XY[k][1],
                      Idct4(res() + 16 * k), 4);
    }
    // Chroma blocks go row by row: k = 3 lies at (4, 4). Its u coefficients start at 256 + 48
    // under bit 19, its v coefficients at 320 + 48 under bit 23.
    for (int k = 0; k < 4; ++k) {
      const int x = 8 * mbX + (k & 1) * 4, y = 8 * mbY + (k >> 1) * 4;
      if (mask & (1u << (16 + k))) AddResidual(want.u, x, y, Idct4(res() + 256 + 16 * k), 4);
      if (mask & (1u << (20 + k))) AddResidual(want.v, x, y, Idct4(res() + 320 + 16 * k), 4);
    }
  }
};

// ---- inter ------------------------------------------------------------

struct InterPart {
  int x, y, w, h;  // luma samples inside the macroblock
  // Index into the reference list, which SetUp keeps in the same order as the ref array handed to
  // the model.
  int refIdx;
  // In quarter luma samples; the same number counts eighths of a chroma sample.
  int16_t mvx, mvy;
};

// The model: every luma sample from the vector of its 4x4 block and the
// reference of its 8x8 block.
void ModelInter(Picture &want, const Picture *refs, int mbX, int mbY, const std::vector<InterPart> &parts) {
  for (const InterPart &p : parts) {
    const LumaModel lm{refs[p.refIdx].y};
    for (int y = 0; y < p.h; ++y) {
      for (int x = 0; x < p.w; ++x) {
        // The shift by 2 rounds down and the mask gives a fraction that is never negative, so
        // negative vectors split correctly: -13 becomes -4 whole samples plus 3 quarters, that is
        // -3.25.
        const int px = 16 * mbX + p.x + x, py = 16 * mbY + p.y + y;
        *want.y.At(px, py) = static_cast<uint8_t>(lm.Sample(px + (p.mvx >> 2), py + (p.mvy >> 2), p.mvx & 3, p.mvy & 3));
      }
    }
    // Chroma has half the size both ways, so a 4x4 luma partition predicts 2x2 chroma samples.
    for (int y = 0; y < p.h / 2; ++y) {
      for (int x = 0; x < p.w / 2; ++x) {
        const int cx = 8 * mbX + p.x / 2 + x, cy = 8 * mbY + p.y / 2 + y;
        // The same split in eighths: -13 becomes -2 plus 3 eighths, that is -1.625 chroma samples,
        // half of the luma distance of -3.25.
        const int sx = cx + (p.mvx >> 3), sy = cy + (p.mvy >> 3);
        *want.u.At(cx, cy) = static_cast<uint8_t>(ChromaSample(refs[p.refIdx].u, sx, sy, p.mvx & 7, p.mvy & 7));
        *want.v.At(cx, cy) = static_cast<uint8_t>(ChromaSample(refs[p.refIdx].v, sx, sy, p.mvx & 7, p.mvy & 7));
      }
    }
  }
}

struct InterCase {
  const char *name;
  int mb;
  int8_t mode;
  int subType[4];  // P_8x8 only
  std::vector<InterPart> parts;
  // Bits 0 to 15 are the luma blocks in decoding order, 16 to 19 u, 20 to 23 v. 0x00A5F00F codes
  // luma blocks 0 to 3 and 12 to 15, u blocks 0 and 2 and v blocks 1 and 3.
  uint32_t mask;
  bool transform8x8;
};

class ReconInter : public ReconTest {
 protected:
  // Plays the part of the parser for one macroblock: it fills the record and the partition
  // geometry from the case, builds the expected picture from the models and compares it with what
  // InterMbReconstruct writes.
  void Run(const InterCase &c) {
    const int mbX = c.mb % kW, mbY = c.mb / kW;
    StartMb(c.mb);
    QZ264D_MB_CTX &ctx = dec()->mbCtx;
    const QZ264D_PART_TABLES &pt = ctx.partTables;
    cur().mode = c.mode;
    cur().uiTransform8x8 = c.transform8x8;
    for (const InterPart &p : c.parts) {
      // Vectors are stored per 4x4 block row by row, references per 8x8 block: the samples at x
      // 12, y 8 belong to mv[11] and refIdx[3]. Parts that share an 8x8 block must name the same
      // reference, because the last one written stays.
      for (int y = p.y; y < p.y + p.h; y += 4)
        for (int x = p.x; x < p.x + p.w; x += 4) {
          cur().refIdx[(y / 8) * 2 + x / 8] = static_cast<int8_t>(p.refIdx);
          cur().mv[(y / 4) * 4 + x / 4][0] = p.mvx;
          cur().mv[(y / 4) * 4 + x / 4][1] = p.mvy;
        }
    }
    // The 16x16, 16x8 and 8x16 shapes have no sub-partitions and keep this 1; the default branch
    // below overwrites it per 8x8 block.
    for (int b = 0; b < 4; ++b) ctx.uiSubPartNum[b] = 1;
    switch (c.mode) {
    case QZ264D_MB_P16X16: ctx.uiPartNum = 1; ctx.pPartGeom[0] = pt.p16x16; break;
    case QZ264D_MB_P16X8: ctx.uiPartNum = 2; ctx.pPartGeom[0] = pt.p16x8; break;
    case QZ264D_MB_P8X16: ctx.uiPartNum = 2; ctx.pPartGeom[0] = pt.p8x16; break;
    // Covers P_8x8 and P_8x8ref0 alike. Each 8x8 block gets its own geometry by sub-type, with the
    // number of its sub-partitions.
    default: {
      ctx.uiPartNum = 4;
      bool all8x8 = true;
      for (int b = 0; b < 4; ++b) {
        ctx.uiSubMbType[b] = static_cast<uint8_t>(c.subType[b]);
        ctx.uiSubPartNum[b] = SUBTYPE_PART_NUM_MAP[c.subType[b]];
        ctx.pPartGeom[b] = pt.sub[b][c.subType[b]];
        all8x8 = all8x8 && c.subType[b] == 0;
      }
      // Four plain 8x8 blocks replace the first geometry entry by the table for the whole
      // macroblock; a single other sub-type keeps the four separate entries.
      if (all8x8) {
        ctx.pPartGeom[0] = pt.p8x8;
      }
    }
    }
    RandomResidual(c.mask, c.transform8x8);
    // Copied before decoding, with neighbours and margins, so a write anywhere outside this
    // macroblock fails the comparison as well. The prediction is modelled before the residual
    // because the clip applies to their sum.
    Picture want = t.cur;
    ModelInter(want, ref, mbX, mbY, c.parts);
    ModelResidual(want, mbX, mbY, c.mask, c.transform8x8);
    InterMbReconstruct(dec());
    ExpectPicture(want);
  }
};

TEST_F(ReconInter, PartitionsAgainstTheModel) {
  // The vectors are chosen by their fractions. (8, -4) is whole in luma but half a sample
  // vertically in chroma; (16, -24) is whole in both; (10, 6) is 2.5 and 1.5 luma samples, the
  // centre position J; (7, -13) has fraction 3 both ways, the default case of Sample.
  const InterCase cases[] = {
      {"16x16 integer", 4, QZ264D_MB_P16X16, {}, {{0, 0, 16, 16, 0, 8, -4}}, 0, false},
      {"16x16 whole samples in chroma too, residual", 4, QZ264D_MB_P16X16, {}, {{0, 0, 16, 16, 1, 16, -24}},
       0x00A5F00Fu, false},
      {"16x16 whole chroma rows, half chroma column", 1, QZ264D_MB_P16X16, {}, {{0, 0, 16, 16, 0, -12, 8}}, 0, false},
      {"16x16 quarter fractions, residual", 4, QZ264D_MB_P16X16, {}, {{0, 0, 16, 16, 1, 7, -13}},
       0x00F0A5C3u, false},
      {"16x16 centre half sample", 1, QZ264D_MB_P16X16, {}, {{0, 0, 16, 16, 0, 10, 6}}, 0, false},
      {"16x8 two references", 3, QZ264D_MB_P16X8, {}, {{0, 0, 16, 8, 0, 5, 3}, {0, 8, 16, 8, 1, -9, 14}},
       0x00330000u, false},
      {"8x16", 5, QZ264D_MB_P8X16, {}, {{0, 0, 8, 16, 1, -2, -1}, {8, 0, 8, 16, 0, 11, 2}}, 0x0000FFFFu, false},
      {"8x8 all sub-types 8x8, 8x8 transform", 4, QZ264D_MB_P8X8, {0, 0, 0, 0},
       {{0, 0, 8, 8, 0, 1, 1}, {8, 0, 8, 8, 1, 2, 3}, {0, 8, 8, 8, 1, 3, 2}, {8, 8, 8, 8, 0, -7, -5}},
       0x00F0F00Fu, true},
      {"P_8x8 with 8x4, 4x8 and 4x4 sub-partitions", 4, QZ264D_MB_P8X8, {1, 2, 3, 0},
       {{0, 0, 8, 4, 0, 1, 0},
        {0, 4, 8, 4, 0, 6, 9},
        {8, 0, 4, 8, 1, -3, 5},
        {12, 0, 4, 8, 1, 14, -6},
        {0, 8, 4, 4, 0, 2, 2},
        {4, 8, 4, 4, 0, -1, 7},
        {0, 12, 4, 4, 0, 13, 1},
        {4, 12, 4, 4, 0, 3, -11},
        {8, 8, 8, 8, 1, 0, 4}},
       0x00800F0Fu, false},
      {"P_8x8ref0 4x4 everywhere", 2, QZ264D_MB_P8X8REF0, {3, 3, 3, 3},
       [] {
         std::vector<InterPart> v;
         // Sixteen different vectors, from (-20, 17) for the first block to (25, -58) for the
         // last, so a block that takes its neighbour's vector shows. The casts are needed because
         // braces do not allow narrowing from int.
         for (int k = 0; k < 16; ++k) v.push_back({(k & 3) * 4, (k >> 2) * 4, 4, 4, 0, int16_t(k * 3 - 20), int16_t(17 - k * 5)});
         return v;
       }(),
       0, false},
  };
  // The current picture is not refilled between cases; each starts from the output of the one
  // before, which is fine because Run copies it afresh.
  for (const InterCase &c : cases) {
    SCOPED_TRACE(c.name);
    Run(c);
  }
}

// In the first case (-2001, -1503) points about 500 samples left and 376 up. Every read of the
// model then clamps to the top-left corner sample, so the expected macroblock is flat in each
// plane. The second case does the same with the bottom-right corner.
TEST_F(ReconInter, VectorsFarOutsideThePictureStayInsideThePlane) {
  // The model reads the picture with the standard's edge clamp; the
  // decoder reads the replicated margins with its vector clamp.
  const InterCase cases[] = {
      {"far left and up", 0, QZ264D_MB_P16X16, {}, {{0, 0, 16, 16, 0, -2001, -1503}}, 0, false},
      {"far right and down", 5, QZ264D_MB_P16X16, {}, {{0, 0, 16, 16, 1, 3003, 2402}}, 0, false},
      {"just inside the limit", 0, QZ264D_MB_P8X16, {}, {{0, 0, 8, 16, 0, -95, -97}, {8, 0, 8, 16, 0, -127, 90}},
       0, false},
      {"4x4 at the right edge", 5, QZ264D_MB_P8X8, {3, 3, 3, 3},
       [] {
         std::vector<InterPart> v;
         // 200 to 215 quarter samples are 50 or more to the right. Macroblock 5 starts at column
         // 32 of 48, so all of its blocks point past the right edge, each with its own vector.
         for (int k = 0; k < 16; ++k) v.push_back({(k & 3) * 4, (k >> 2) * 4, 4, 4, 0, int16_t(200 + k), int16_t(150 - k)});
         return v;
       }(),
       0, false},
  };
  for (const InterCase &c : cases) {
    SCOPED_TRACE(c.name);
    Run(c);
  }
}

TEST_F(ReconTest, SkipInColumnZeroFarLeftReadsColumnMinus24) {
  // Margins that are not replicated show exactly which samples are read.
  ref[0].Fill(55);
  // These are -100, -100.25 and -100.75 samples. All three must end at column -24 with no fraction
  // left: a clamp that limits the whole part but keeps the quarter bits would pass for -400 and
  // fail for the other two.
  for (int16_t mvx : {int16_t(-400), int16_t(-401), int16_t(-403)}) {
    SCOPED_TRACE(mvx);
    StartMb(3);  // x 0, y 1
    cur().mode = QZ264D_MB_PSKIP;
    for (auto &mv : cur().mv) {
      mv[0] = mvx;
      mv[1] = 0;
    }
    McSkip(dec());
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(t.cur.y.Get(x, 16 + y), ref[0].y.Get(-24 + x, 16 + y)) << x << "," << y;
    // Chroma from the clamped vector -96: column -12, no fraction.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(t.cur.u.Get(x, 8 + y), ref[0].u.Get(-12 + x, 8 + y)) << x << "," << y;
        ASSERT_EQ(t.cur.v.Get(x, 8 + y), ref[0].v.Get(-12 + x, 8 + y)) << x << "," << y;
      }
  }
}

TEST_F(ReconTest, SkipPredictsFromTheFirstReference) {
  // fractions, whole samples in all planes, whole luma but half chroma samples
  const int16_t vectors[][2] = {{-6, 9}, {0, 0}, {-16, 24}, {4, 0}, {0, -12}};
  // (-6, 9) is -1.5 and 2.25 luma samples. (-16, 24) is whole in luma and in chroma, where it is
  // -2 and 3. (4, 0) is one luma sample but half a chroma sample.
  for (const auto &v : vectors) {
    SCOPED_TRACE(std::to_string(v[0]) + "," + std::to_string(v[1]));
    StartMb(4);
    cur().mode = QZ264D_MB_PSKIP;
    for (auto &mv : cur().mv) {
      mv[0] = v[0];
      mv[1] = v[1];
    }
    cur().uiCodedMask = 0xFFFFFF;  // never added for a skipped macroblock
    for (int i = 0; i < 384; ++i) res()[i] = 500;
    Picture want = t.cur;
    // A skipped macroblock is modelled as one 16x16 partition with reference 0. ModelResidual is
    // left out on purpose, although mask and coefficients are set.
    ModelInter(want, ref, 1, 1, {{0, 0, 16, 16, 0, v[0], v[1]}});
    McSkip(dec());
    ExpectPicture(want);
  }
}

TEST_F(ReconTest, ReferenceWithoutPictureIsNotRead) {
  // Index 1 is now beyond the list and its entry is null as well. The vectors are still zero from
  // StartMb, so the reference is the one thing wrong with this macroblock.
  dec()->iRefListLen = 1;
  dec()->RefPicList0[1] = nullptr;
  StartMb(4);
  cur().mode = QZ264D_MB_P16X16;
  cur().refIdx[0] = cur().refIdx[1] = cur().refIdx[2] = cur().refIdx[3] = 1;
  dec()->mbCtx.uiPartNum = 1;
  dec()->mbCtx.pPartGeom[0] = dec()->mbCtx.partTables.p16x16;
  for (int b = 0; b < 4; ++b) dec()->mbCtx.uiSubPartNum[b] = 1;
  const Picture before = t.cur;
  InterMbReconstruct(dec());
  ExpectPicture(before);
  // RefPicList0[0] still points to a picture here; with a length of 0 the skip path must go by the
  // length and leave the picture alone.
  dec()->iRefListLen = 0;
  McSkip(dec());
  ExpectPicture(before);
}

// ---- intra ------------------------------------------------------------

// Neighbour samples of a block in the picture being decoded.
struct Nb {
  // Reads the live plane, so blocks reconstructed earlier are seen as neighbours. T(i) may run
  // past the block's width to reach the top-right samples.
  const Plane &p;
  int x0, y0;
  int T(int i) const { return p.Get(x0 + i, y0 - 1); }
  int L(int i) const { return p.Get(x0 - 1, y0 + i); }
  int TL() const { return p.Get(x0 - 1, y0 - 1); }
};

void ModelIntra16x16(Plane &p, int x0, int y0, int mode, bool left, bool top) {
  const Nb n{p, x0, y0};
  int pred[16][16];
  int sumT = 0, sumL = 0;
  // The sums are formed even when a neighbour is missing. At the picture edge the reads fall into
  // the margin, and the mode switch below uses a sum only if its flag is set.
  for (int i = 0; i < 16; ++i) {
    sumT += n.T(i);
    sumL += n.L(i);
  }
  int H = 0, V = 0;
  // Weighted differences mirrored around the middle: i = 0 takes T(8) - T(6), i = 7 takes 8 *
  // (T(15) - corner). The corner is sample -1 of both the row and the column.
  for (int i = 0; i < 8; ++i) {
    H += (i + 1) * (n.T(8 + i) - (i == 7 ? n.TL() : n.T(6 - i)));
    V += (i + 1) * (n.L(8 + i) - (i == 7 ? n.TL() : n.L(6 - i)));
  }
  // With all neighbours equal to v both slopes are 0 and a is 32 * v, so the plane formula returns
  // v.
  const int a = 16 * (n.L(15) + n.T(15)), b = (5 * H + 32) >> 6, c = (5 * V + 32) >> 6;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      switch (mode) {
      case 0: pred[y][x] = n.T(x); break;
      case 1: pred[y][x] = n.L(y); break;
      case 2:
        // With both sides the mean is over 32 samples, with one side over 16, and with none it is
        // mid-grey 128.
        pred[y][x] = left && top ? (sumT + sumL + 16) >> 5 : left ? (sumL + 8) >> 4 : top ? (sumT + 8) >> 4 : 128;
        break;
      default: pred[y][x] = Clip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
      }
    }
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) *p.At(x0 + x, y0 + y) = static_cast<uint8_t>(pred[y][x]);
}

// The mode numbers differ from the 16x16 luma ones: here 0 is DC, 1 horizontal, 2 vertical and 3
// plane. DC is worked out separately for each 4x4 quarter.
void ModelChroma(Plane &p, int x0, int y0, int mode, bool left, bool top) {
  const Nb n{p, x0, y0};
  int pred[8][8];
  int H = 0, V = 0;
  for (int i = 0; i < 4; ++i) {
    H += (i + 1) * (n.T(4 + i) - (i == 3 ? n.TL() : n.T(2 - i)));
    V += (i + 1) * (n.L(4 + i) - (i == 3 ? n.TL() : n.L(2 - i)));
  }
  const int a = 16 * (n.L(7) + n.T(7)), b = (34 * H + 32) >> 6, c = (34 * V + 32) >> 6;
  for (int by = 0; by < 2; ++by)
    for (int bx = 0; bx < 2; ++bx) {
      int sT = 0, sL = 0;
      for (int i = 0; i < 4; ++i) {
        sT += n.T(bx * 4 + i);
        sL += n.L(by * 4 + i);
      }
      int dc;
      // Upper-left and lower-right quarters use both sides. With a top row of 100 and a left
      // column of 50 they become 75, the upper right takes 100 from the row and the lower left 50
      // from the column.
      if (bx == by) {
        dc = left && top ? (sT + sL + 4) >> 3 : left ? (sL + 2) >> 2 : top ? (sT + 2) >> 2 : 128;
      } else if (bx == 1) {  // upper right: the row above first
        dc = top ? (sT + 2) >> 2 : left ? (sL + 2) >> 2 : 128;
      } else {  // lower left: the left column first
        dc = left ? (sL + 2) >> 2 : top ? (sT + 2) >> 2 : 128;
      }
      for (int y = by * 4; y < by * 4 + 4; ++y)
        for (int x = bx * 4; x < bx * 4 + 4; ++x) {
          switch (mode) {
          case 0: pred[y][x] = dc; break;
          case 1: pred[y][x] = n.L(y); break;
          case 2: pred[y][x] = n.T(x); break;
          default: pred[y][x] = Clip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
          }
        }
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) *p.At(x0 + x, y0 + y) = static_cast<uint8_t>(pred[y][x]);
}

void ModelIntraChroma(Picture &want, int mbX, int mbY, int mode, bool left, bool top) {
  ModelChroma(want.u, 8 * mbX, 8 * mbY, mode, left, top);
  ModelChroma(want.v, 8 * mbX, 8 * mbY, mode, left, top);
}

// 4x4 modes V, H, DC, DDL, DDR, HU (8.3.1.2), with the top-right samples
// substituted when they are missing.
void ModelIntra4x4(Plane &p, int x0, int y0, int mode, bool left, bool top, bool topRight) {
  const Nb n{p, x0, y0};
  // Missing top-right samples repeat the last one above the block, so T(4) to T(7) all equal T(3)
  // and are not read from the plane.
  auto T = [&](int i) { return i < 4 || topRight ? n.T(i) : n.T(3); };
  // P(x, y) with x, y in -1..7 as in the clause.
  auto P = [&](int x, int y) { return y == -1 ? (x == -1 ? n.TL() : T(x)) : n.L(y); };
  int pred[4][4];
  int sT = 0, sL = 0;
  for (int i = 0; i < 4; ++i) {
    sT += n.T(i);
    sL += n.L(i);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int v = 0;
      switch (mode) {
      case 0: v = n.T(x); break;
      case 1: v = n.L(y); break;
      case 2: v = left && top ? (sT + sL + 4) >> 3 : left ? (sL + 2) >> 2 : top ? (sT + 2) >> 2 : 128; break;
      case 3:
        // The last sample would need T(8), which does not exist, so T(7) counts three times
        // instead.
        v = (x == 3 && y == 3) ? (T(6) + 3 * T(7) + 2) >> 2 : (T(x + y) + 2 * T(x + y + 1) + T(x + y + 2) + 2) >> 2;
        break;
      case 4:
        // The three-tap filter runs along the edge from the left column through the corner to the
        // row above. For x - y = 1 it takes the corner, twice T(0) and T(1).
        if (x > y) v = (P(x - y - 2, -1) + 2 * P(x - y - 1, -1) + P(x - y, -1) + 2) >> 2;
        else if (x < y) v = (P(-1, y - x - 2) + 2 * P(-1, y - x - 1) + P(-1, y - x) + 2) >> 2;
        else v = (P(0, -1) + 2 * P(-1, -1) + P(-1, 0) + 2) >> 2;
        break;
      // Reached in the tests with mode 8. Modes 5 to 7 would land here too and get the wrong
      // prediction, so cases must keep to 0 to 4 and 8.
      default: {  // HU
        // z counts half steps down the left column. At x 1, y 2 it is 5, where L(4) would be
        // needed and L(3) counts three times; beyond that the column has run out and L(3) is
        // repeated.
        const int z = x + 2 * y;
        if (z > 5) v = n.L(3);
        else if (z == 5) v = (n.L(2) + 3 * n.L(3) + 2) >> 2;
        else if (z & 1) v = (n.L(y + (x >> 1)) + 2 * n.L(y + (x >> 1) + 1) + n.L(y + (x >> 1) + 2) + 2) >> 2;
        else v = (n.L(y + (x >> 1)) + n.L(y + (x >> 1) + 1) + 1) >> 1;
      }
      }
      pred[y][x] = v;
    }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) *p.At(x0 + x, y0 + y) = static_cast<uint8_t>(pred[y][x]);
}

class ReconIntra : public ReconTest {
 protected:
  void SetIntraModesInCache(const int *modes4x4) {
    // The modes are given in decoding order; the scan table turns block k into its place in the
    // neighbour cache.
    for (int k = 0; k < 16; ++k) dec()->nbCache.intraModes[BLOCK_4X4_SCAN[k]] = static_cast<int8_t>(modes4x4[k]);
  }
};

TEST_F(ReconIntra, Intra16x16AndChromaAgainstTheModel) {
  struct Case {
    const char *name;
    int mb;
    uint32_t firstMb;
    int mode, chromaMode;
    uint32_t mask;
  };
  // The mask is spread so that some cases check the prediction alone. Starting the slice at
  // macroblock 4 itself takes all neighbours away in the middle of the picture, where the samples
  // exist but must not be used.
  const Case cases[] = {
      {"vertical, chroma DC inside", 4, 0, 0, 0, 0x00FFFFFFu},
      {"horizontal, chroma horizontal", 5, 0, 1, 1, 0x0000F0F0u},
      {"plane, chroma plane", 4, 0, 3, 3, 0x00A50001u},
      {"DC both", 4, 0, 2, 2, 0},
      {"DC left only (first row)", 1, 0, 2, 0, 0x00010000u},
      {"DC top only (first column)", 3, 0, 2, 0, 0x00100000u},
      {"DC none (slice start)", 4, 4, 2, 0, 0x0000000Fu},
      {"horizontal in the first row", 2, 0, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StartMb(c.mb, c.firstMb);
    const int mbX = c.mb % kW, mbY = c.mb / kW;
    // The model takes its flags from uiAvail as StartMb left it, so it predicts from the same
    // neighbours as the decoder.
    const bool left = dec()->mbCtx.uiAvail & QZ264D_AVAIL_A, top = dec()->mbCtx.uiAvail & QZ264D_AVAIL_B;
    cur().mode = QZ264D_MB_I16X16;
    dec()->mbCtx.uiI16x16PredMode = static_cast<uint8_t>(c.mode);
    dec()->mbCtx.uiChromaPredMode = static_cast<uint8_t>(c.chromaMode);
    RandomResidual(c.mask, false);
    Picture want = t.cur;
    ModelIntra16x16(want.y, 16 * mbX, 16 * mbY, c.mode, left, top);
    ModelIntraChroma(want, mbX, mbY, c.chromaMode, left, top);
    // For 16x16 the whole macroblock is predicted before any residual is added, unlike the 4x4
    // blocks, which depend on each other.
    ModelResidual(want, mbX, mbY, c.mask, false);
    EXPECT_EQ(IntraMbReconstrut(dec()), QZ264D_OK);
    ExpectPicture(want);
    // The log was last cleared in SetUp, so a message from any earlier case fails here too.
    EXPECT_TRUE(mbtest::LogLines().empty());
  }
}

// Availability of a 4x4 block worked out from positions: inside the
// macroblock by decoding order, outside by the macroblock flags.
void BlockAvail(int k, uint8_t mbFlags, bool *left, bool *top, bool *topRight) {
  const int bx = BLK_4x4_SCAN_XY[k][0], by = BLK_4x4_SCAN_XY[k][1];
  // True if the block at that offset comes earlier in decoding order than block k. The block at
  // (4, 4) is number 3 and its top-right is number 4, still to come; block 6 at (8, 4) has block 5
  // there and may use it.
  auto decodedBefore = [&](int x, int y) {
    for (int j = 0; j < k; ++j)
      if (BLK_4x4_SCAN_XY[j][0] == x && BLK_4x4_SCAN_XY[j][1] == y) return true;
    return false;
  };
  *left = bx > 0 || (mbFlags & QZ264D_AVAIL_A);
  *top = by > 0 || (mbFlags & QZ264D_AVAIL_B);
  // In the top row the samples belong to the macroblock above, except for the last column, where
  // they belong to the one above and to the right. Further down, the last column would need the
  // macroblock to the right, which is decoded later.
  if (by == 0) {
    *topRight = bx < 12 ? (mbFlags & QZ264D_AVAIL_B) != 0 : (mbFlags & QZ264D_AVAIL_C) != 0;
  } else {
    *topRight = bx + 4 < 16 && decodedBefore(bx + 4, by - 4);
  }
}

TEST_F(ReconIntra, Intra4x4BlocksInDecodingOrderAgainstTheModel) {
  struct Case {
    const char *name;
    int mb;
    uint32_t firstMb;
    int modes[16];
    uint32_t mask;
  };
  // A mode must have its neighbours, or the decoder would log a message and predict DC instead.
  // That is why the corner case begins with DC, uses horizontal along its top row and vertical or
  // DC down its left column.
  const Case cases[] = {
      // Right column, row 1: no C, so block 5 substitutes its top-right.
      {"top-right missing, DDL", 5, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 0x00FF5A5Au},
      {"inner, mixed modes", 4, 0, {4, 0, 1, 2, 3, 8, 4, 0, 2, 2, 8, 3, 1, 4, 0, 2}, 0x000FFFFFu},
      {"picture corner: DC and the inner modes", 0, 0, {2, 1, 0, 4, 1, 1, 3, 8, 0, 4, 0, 3, 2, 8, 4, 3}, 0},
      {"first row inner, no B", 1, 0, {1, 1, 3, 3, 1, 1, 3, 3, 2, 3, 4, 8, 3, 4, 8, 0}, 0x0000FFFFu},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StartMb(c.mb, c.firstMb);
    const int mbX = c.mb % kW, mbY = c.mb / kW;
    const uint8_t flags = dec()->mbCtx.uiAvail;
    cur().mode = QZ264D_MB_I_NXN;
    SetIntraModesInCache(c.modes);
    dec()->mbCtx.uiChromaPredMode = 0;
    RandomResidual(c.mask, false);
    Picture want = t.cur;
    // Prediction and residual alternate block by block, because a block predicts from the finished
    // samples of the ones before it. Predicting all sixteen first would give wrong neighbours
    // wherever the mask is set.
    for (int k = 0; k < 16; ++k) {
      bool left, top, topRight;
      BlockAvail(k, flags, &left, &top, &topRight);
      const int x = 16 * mbX + BLK_4x4_SCAN_XY[k][0], y = 16 * mbY + BLK_4x4_SCAN_XY[k][1];
      ModelIntra4x4(want.y, x, y, c.modes[k], left, top, topRight);
      if (c.mask & (1u << k)) AddResidual(want.y, x, y, Idct4(res() + 16 * k), 4);
    }
    // The literal 1 is passed as the left flag and 2 as the top flag, so they have to agree with
    // QZ264D_AVAIL_A and QZ264D_AVAIL_B.
    ModelIntraChroma(want, mbX, mbY, 0, flags & 1, flags & 2);
    // Luma bits are masked off because the loop above has already added those residuals; adding
    // them again would double them.
    ModelResidual(want, mbX, mbY, c.mask & 0xFF0000u, false);
    EXPECT_EQ(IntraMbReconstrut(dec()), QZ264D_OK);
    ExpectPicture(want);
  }
}

TEST_F(ReconIntra, Intra8x8CallsTheKernelWithTheBlockFlags) {
  // The 8x8 kernels do their own reference filtering; this checks which
  // kernel runs with which top-left / top-right flags and that the 8x8
  // residual lands on its block.
  struct Case {
    const char *name;
    int mb;
    int modes[4];
    bool topLeft[4], topRight[4];
    int dcEntry[4];  // for DC blocks
    uint32_t mask;
  };
  // The flags follow from position: block 3 never has a top-right, block 2 has block 1 there, and
  // block 1 depends on the macroblock above and to the right, which the last column lacks.
  const Case cases[] = {
      {"inner", 4, {4, 3, 2, 2}, {true, true, true, true}, {true, true, true, false}, {0, 0, 12, 12}, 0x0000F0F0u},
      {"right column: block 1 has no top-right", 5, {0, 7, 8, 5}, {true, true, true, true},
       {true, false, true, false}, {0, 0, 0, 0}, 0x0000FFFFu},
      {"first column DC", 3, {2, 2, 2, 2}, {false, true, false, true}, {true, true, true, false}, {11, 12, 11, 12}, 0},
      {"corner DC", 0, {2, 1, 0, 2}, {false, false, false, true}, {false, false, true, false}, {9, 0, 0, 12}, 0x0000000Fu},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StartMb(c.mb);
    const int mbX = c.mb % kW, mbY = c.mb / kW;
    cur().mode = QZ264D_MB_I_NXN;
    cur().uiTransform8x8 = 1;
    // An 8x8 block fills all four of its 4x4 cache entries with its mode: block 2 covers entries 8
    // to 11 in decoding order.
    for (int b = 0; b < 4; ++b)
      for (int j = 0; j < 4; ++j) dec()->nbCache.intraModes[BLOCK_4X4_SCAN[4 * b + j]] = static_cast<int8_t>(c.modes[b]);
    dec()->mbCtx.uiChromaPredMode = 0;
    RandomResidual(c.mask, true);
    // Expected: the same kernels run on a copy, one block after the other.
    Picture want = t.cur;
    const int32_t ls = want.y.stride;
    for (int b = 0; b < 4; ++b) {
      uint8_t *blk = want.y.At(16 * mbX + (b & 1) * 8, 16 * mbY + (b >> 1) * 8);
      // A mode other than DC is its own index into the kernel table. DC has several kernels by
      // neighbours: 12 for blocks with both sides, 11 for the first column, 9 for the corner of
      // the picture. The zeros in dcEntry belong to blocks of other modes.
      const int entry = c.modes[b] == 2 ? c.dcEntry[b] : c.modes[b];
      // The residual goes on before the next block is predicted, since that block reads these
      // samples.
      dec()->dsp.pfPred8x8[entry](blk, c.topLeft[b], c.topRight[b], ls);
      if (c.mask & (1u << (4 * b))) {
        AddResidual(want.y, 16 * mbX + (b & 1) * 8, 16 * mbY + (b >> 1) * 8, Idct8(res() + 64 * b), 8);
      }
    }
    const uint8_t flags = dec()->mbCtx.uiAvail;
    ModelIntraChroma(want, mbX, mbY, 0, flags & 1, flags & 2);
    EXPECT_EQ(IntraMbReconstrut(dec()), QZ264D_OK);
    ExpectPicture(want);
  }
}

TEST_F(ReconIntra, ModesWithoutTheirNeighboursAreStreamErrorsAndDcPredicted) {
  struct Case {
    const char *name;
    int mb;
    uint32_t firstMb;
    int8_t mode;
    int transform8x8;
    int lumaMode;  // 16x16 mode, or the mode of every 4x4 / 8x8 block
    int chromaMode;
    uint32_t freeze;
    const char *line;
    int32_t level;
    uint32_t status;
  };
  // With freeze set, a failing 16x16, 8x8 or chroma mode is logged as an error and returns
  // QZ264D_ERR_STREAM; without it, it is a warning and QZ264D_WARN_CONCEALED. A failing 4x4 mode
  // stays a warning even with freeze set.
  const Case cases[] = {
      {"16x16 vertical in the slice's top row", 4, 3, QZ264D_MB_I16X16, 0, 0, 0, 0,
       "IntraMbReconstrut : intra 16x16 predict mode error!\n", QZ264D_LOG_WARNING, QZ264D_WARN_CONCEALED},
      {"16x16 vertical, freeze", 1, 0, QZ264D_MB_I16X16, 0, 0, 0, 1,
       "IntraMbReconstrut : intra 16x16 predict mode error!\n", QZ264D_LOG_ERROR, QZ264D_ERR_STREAM},
      {"16x16 plane without D", 3, 0, QZ264D_MB_I16X16, 0, 3, 0, 0,
       "IntraMbReconstrut : intra 16x16 predict mode error!\n", QZ264D_LOG_WARNING, QZ264D_WARN_CONCEALED},
      {"8x8 horizontal in the first column", 3, 0, QZ264D_MB_I_NXN, 1, 1, 0, 1,
       "IntraMbReconstrut : intra 8x8 predict mode error!\n", QZ264D_LOG_ERROR, QZ264D_ERR_STREAM},
      {"4x4 vertical in the first row, freeze or not", 1, 0, QZ264D_MB_I_NXN, 0, 0, 0, 1,
       "IntraMbReconstrut : intra 4x4 predict mode error!\n", QZ264D_LOG_WARNING, QZ264D_WARN_CONCEALED},
      {"4x4 DDR in the first column", 3, 0, QZ264D_MB_I_NXN, 0, 4, 0, 0,
       "IntraMbReconstrut : intra 4x4 predict mode error!\n", QZ264D_LOG_WARNING, QZ264D_WARN_CONCEALED},
      {"chroma vertical in the first row", 2, 0, QZ264D_MB_I16X16, 0, 1, 2, 0,
       "IntraMbReconstrut : chroma predict mode error!\n", QZ264D_LOG_WARNING, QZ264D_WARN_CONCEALED},
      {"chroma plane without D, freeze", 3, 0, QZ264D_MB_I16X16, 0, 0, 3, 1,
       "IntraMbReconstrut : chroma predict mode error!\n", QZ264D_LOG_ERROR, QZ264D_ERR_STREAM},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dec()->ifFreeze = c.freeze;
    StartMb(c.mb, c.firstMb);
    cur().mode = c.mode;
    cur().uiTransform8x8 = static_cast<uint32_t>(c.transform8x8);
    dec()->mbCtx.uiI16x16PredMode = static_cast<uint8_t>(c.lumaMode);
    // The one mode goes into all sixteen entries, which serves the 4x4 and the 8x8 cases; the
    // 16x16 cases read uiI16x16PredMode.
    for (int k = 0; k < 16; ++k) dec()->nbCache.intraModes[BLOCK_4X4_SCAN[k]] = static_cast<int8_t>(c.lumaMode);
    dec()->mbCtx.uiChromaPredMode = static_cast<uint8_t>(c.chromaMode);
    // Whatever the macroblock's samples held before, it is written whole:
    // the failing blocks DC-predicted.
    const int mx = 16 * (c.mb % kW), my = 16 * (c.mb / kW);
    Picture result[2];
    // Decodes the same macroblock twice, over samples of 0 and of 255. Mask and coefficients stay
    // zero from StartMb, so the result is prediction alone.
    for (int fill = 0; fill < 2; ++fill) {
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) *t.cur.y.At(mx + x, my + y) = fill ? 0xFF : 0x00;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          *t.cur.u.At(mx / 2 + x, my / 2 + y) = fill ? 0xFF : 0x00;
          *t.cur.v.At(mx / 2 + x, my / 2 + y) = fill ? 0xFF : 0x00;
        }
      // Cleared for each pass, because exactly one line is expected from each.
      mbtest::ClearLog();
      EXPECT_EQ(IntraMbReconstrut(dec()), c.status);
      // One message per macroblock, even where several blocks fail: 4x4 vertical in the first row
      // fails for the four blocks at the top. ASSERT stops the test before the log is indexed.
      ASSERT_EQ(mbtest::LogLines().size(), 1u);
      EXPECT_EQ(mbtest::LogLines()[0], c.line);
      EXPECT_EQ(mbtest::LogLevels()[0], c.level);
      result[fill] = t.cur;
    }
    // Equal results from both fills mean that no sample kept its old value.
    EXPECT_TRUE(SamePlanes(result[0].y, result[1].y));
    EXPECT_TRUE(SamePlanes(result[0].u, result[1].u));
    EXPECT_TRUE(SamePlanes(result[0].v, result[1].v));
  }
}

// ---- PCM --------------------------------------------------------------

TEST_F(ReconTest, PcmSamplesGoStraightIntoThePicture) {
  std::vector<uint8_t> bytes(384);
  // Runs through the values 1 to 250 before it repeats, so a shifted or swapped sample is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(1 + (i * 7) % 250);
  StartMb(5);
  QZ264D_BITSTREAM bs;
  std::vector<uint8_t> buf = bytes;
  BsInit(&bs, buf.data(), static_cast<int32_t>(buf.size()));
  EXPECT_EQ(DecodeIntraPcm(dec(), &bs), QZ264D_OK);
  // PCM luma is stored row by row over the whole macroblock, not in 4x4 block order. Macroblock 5
  // starts at luma (32, 16) and chroma (16, 8); u begins at byte 256 and v at byte 320.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(t.cur.y.Get(32 + x, 16 + y), bytes[static_cast<size_t>(16 * y + x)]);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(t.cur.u.Get(16 + x, 8 + y), bytes[static_cast<size_t>(256 + 8 * y + x)]);
      ASSERT_EQ(t.cur.v.Get(16 + x, 8 + y), bytes[static_cast<size_t>(320 + 8 * y + x)]);
    }
}

TEST_F(ReconTest, TruncatedPcmStopsAtTheEndOfTheData) {
  // The lengths stop in different planes: 0, 1 and 100 within luma, 256 right after it, 300 within
  // u, and 383 one byte before the end of v.
  for (int32_t len : {0, 1, 100, 256, 300, 383}) {
    SCOPED_TRACE(len);
    StartMb(0);
    std::vector<uint8_t> buf(static_cast<size_t>(len) + 1);  // never read past len
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = 0xAB;
    QZ264D_BITSTREAM bs;
    BsInit(&bs, buf.data(), len);
    const Picture before = t.cur;
    EXPECT_NE(DecodeIntraPcm(dec(), &bs), QZ264D_OK);
    // The Cr block is never complete, and nothing outside the macroblock
    // changes.
    int changed = 0;
    // Covers the 24 x 16 chroma plane and 16 samples of margin on each side.
    for (int y = -16; y < 16 + 16; ++y)
      for (int x = -16; x < 24 + 16; ++x) {
        if (x >= 0 && x < 8 && y >= 0 && y < 8) {
          changed += t.cur.v.Get(x, y) != before.v.Get(x, y);
        } else {
          ASSERT_EQ(t.cur.v.Get(x, y), before.v.Get(x, y));
        }
      }
    // A length of 383 leaves 63 bytes for v, so at least one of its 64 samples must keep its old
    // value.
    EXPECT_LT(changed, 64);
    // The bytes that did arrive are kept: with a length of 100, six full rows and four samples of
    // the seventh hold 0xAB and the rest is unchanged.
    EXPECT_TRUE(SamePlanes(t.cur.y, [&] {
      Picture p = before;
      for (int i = 0; i < len && i < 256; ++i) *p.y.At(i % 16, i / 16) = 0xAB;
      return p;
    }().y));
  }
}

// ---- concealment -------------------------------------------------------

// A record as an earlier picture leaves it: intra, coefficients everywhere,
// vectors, another slice's filter settings.
QZ264D_MB_STATE StaleRecord() {
  // The values set here differ from those a concealed record must have, so a field that is not
  // reset shows. QP 45, 40 and 41 and the filter settings also differ from those of the slice in
  // ConcealTest.
  QZ264D_MB_STATE s{};
  s.mode = QZ264D_MB_I_NXN;
  s.uiSubPartFlag = 1;
  s.uiAvail = 3;
  s.uiQp = 45;
  s.iQpCb = 40;
  s.iQpCr = 41;
  memset(s.nnzLuma, 5, sizeof(s.nnzLuma));
  memset(s.nnzChroma, 3, sizeof(s.nnzChroma));
  for (int i = 0; i < 16; ++i) {
    s.mv[i][0] = static_cast<int16_t>(40 + i);
    s.mv[i][1] = -12;
  }
  s.uiCodedMask = 0xFFFFFFu;
  s.uiTransform8x8 = 1;
  s.iDisableDeblock = 2;
  s.iFilterOffsetA = 12;
  s.iFilterOffsetB = -12;
  return s;
}

// The record of a concealed macroblock: a skipped macroblock of the picture
// copied (refPic `picture`), or intra (picture -1) for a spatial fill; no
// coefficients, no vectors; QP and filter settings of the slice in effect.
::testing::AssertionResult IsConcealedRecord(const QZ264D_MB_STATE &s, const QZ264D_DECODER *d, int8_t picture) {
  const bool temporal = picture >= 0;
  if (s.mode != (temporal ? QZ264D_MB_PSKIP : QZ264D_MB_I16X16)) {
    return ::testing::AssertionFailure() << "mode " << int(s.mode);
  }
  for (int i = 0; i < 16; ++i) {
    if (s.nnzLuma[i] != 0 || s.mv[i][0] != 0 || s.mv[i][1] != 0) {
      return ::testing::AssertionFailure() << "block " << i << " keeps coefficients or a vector";
    }
  }
  // A temporal copy refers to list index 0 and to the frame store the samples came from; a spatial
  // fill carries -1 in both, as intra does.
  for (int b = 0; b < 4; ++b) {
    if (s.refPic[b] != picture || s.refIdx[b] != (temporal ? 0 : -1)) {
      return ::testing::AssertionFailure() << "8x8 block " << b << " refers to " << int(s.refPic[b]);
    }
  }
  if (s.uiCodedMask != 0 || s.uiTransform8x8 != 0 || s.uiSubPartFlag != 0 || s.uiAvail != 0) {
    return ::testing::AssertionFailure() << "coded mask, transform, partition or availability kept";
  }
  if (s.uiQp != d->iSliceQp || s.iQpCb != d->iSliceQpCb || s.iQpCr != d->iSliceQpCr) {
    return ::testing::AssertionFailure() << "QP " << int(s.uiQp);
  }
  // The slice header holds half of each filter offset and the record the full one: -2 and 3 in the
  // header become -4 and 6.
  if (s.iDisableDeblock != static_cast<int32_t>(d->sh.disable_deblocking_filter_idc) ||
      s.iFilterOffsetA != 2 * d->sh.slice_alpha_c0_offset_div2 ||
      s.iFilterOffsetB != 2 * d->sh.slice_beta_offset_div2) {
    return ::testing::AssertionFailure() << "filter settings of another slice";
  }
  return ::testing::AssertionSuccess();
}

// Concealment in a picture whose slice is QP 30 with its own filter
// settings; the two reference pictures are frame stores 2 and 0 of the DPB.
class ConcealTest : public ReconTest {
 protected:
  QZ264D_DPB dpb{};
  void SetUp() override {
    // The base set-up runs first, because it prepares the decoder and the reference pictures that
    // the lines below refer to.
    ReconTest::SetUp();
    dpb.uiSize = 3;
    // The stores are in another order than the reference list: list entry 0 is store 2 and entry 1
    // is store 0. A record that holds a list index instead of the store number therefore fails.
    dpb.fs[0] = &ref[1].fs;
    dpb.fs[1] = &t.cur.fs;
    dpb.fs[2] = &ref[0].fs;
    t.common.pDpb = &dpb;
    dec()->iSliceQp = 30;
    dec()->iSliceQpCb = 29;
    dec()->iSliceQpCr = 28;
    dec()->sh.disable_deblocking_filter_idc = 0;
    dec()->sh.slice_alpha_c0_offset_div2 = -2;
    dec()->sh.slice_beta_offset_div2 = 3;
  }
};

TEST_F(ConcealTest, ConcealmentTemporalOrSpatial) {
  struct Case {
    const char *name;
    uint32_t picCount;
    uint32_t nalType;
    int mb;
    enum { kTemporal, kAbove, kGrey } kind;
  };
  // A temporal copy needs a picture decoded before and a slice that is not IDR, which is NAL unit
  // type 5. The second case shows that it is preferred in the top row as well; grey is left for a
  // top row without either source.
  const Case cases[] = {
      {"P slice after a picture: co-located copy", 1, 1, 4, Case::kTemporal},
      {"first row, temporal", 3, 1, 2, Case::kTemporal},
      {"no picture yet: the macroblock above", 0, 1, 4, Case::kAbove},
      {"arriving IDR slice: the macroblock above", 5, 5, 3, Case::kAbove},
      {"top row without a picture above: grey", 0, 5, 1, Case::kGrey},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    t.cur.Fill(static_cast<uint32_t>(c.mb) + 1);
    dec()->uiPicCount = c.picCount;
    t.common.nal_unit_type = c.nalType;
    const Picture before = t.cur;
    t.states[c.mb] = StaleRecord();
    EXPECT_EQ(MbErrReconstruct(dec(), c.mb), QZ264D_OK);
    // Store 2 is ref[0], the first list entry, from which the samples are copied.
    EXPECT_TRUE(IsConcealedRecord(t.states[c.mb], dec(), c.kind == Case::kTemporal ? 2 : -1));
    const int mbX = c.mb % kW, mbY = c.mb / kW;
    Picture want = before;
    // The fill from above reads the copy taken before the call, 16 rows up in luma and 8 in
    // chroma.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int px = 16 * mbX + x, py = 16 * mbY + y;
        *want.y.At(px, py) = c.kind == Case::kTemporal ? ref[0].y.Get(px, py)
                             : c.kind == Case::kAbove  ? before.y.Get(px, py - 16)
                                                       : 128;
      }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int px = 8 * mbX + x, py = 8 * mbY + y;
        *want.u.At(px, py) = c.kind == Case::kTemporal ? ref[0].u.Get(px, py)
                             : c.kind == Case::kAbove  ? before.u.Get(px, py - 8)
                                                       : 128;
        *want.v.At(px, py) = c.kind == Case::kTemporal ? ref[0].v.Get(px, py)
                             : c.kind == Case::kAbove  ? before.v.Get(px, py - 8)
                                                       : 128;
      }
    ExpectPicture(want);
  }
}

// Without a first reference (an I slice's empty list, a store without a
// picture) the last finished picture is copied, and without that the
// macroblock above: never samples that were not written.
TEST_F(ConcealTest, ConcealmentWithoutAReferenceCopiesWhatExists) {
  QZ264D_FRAME_STORE empty{};
  struct Case {
    const char *name;
    QZ264D_FRAME_STORE *first;
    QZ264D_FRAME_STORE *prev;
    bool fromPrev;  // else the macroblock above
  } cases[] = {
      {"no first entry: the last finished picture", nullptr, &ref[1].fs, true},
      {"first entry without planes: the last finished picture", &empty, &ref[1].fs, true},
      {"first entry is the picture itself", &t.cur.fs, &ref[1].fs, true},
      {"nothing finished: the macroblock above", nullptr, nullptr, false},
      {"the last finished picture is of another size", &empty, &ref[0].fs, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the last finished picture 64 samples wide against 48, so it cannot be copied sample
    // for sample. Its planes are untouched, and the width is put back at the end of the loop.
    if (c.prev == &ref[0].fs) {
      ref[0].fs.iWidth = 16 * (kW + 1);
    }
    t.cur.Fill(9);
    dec()->uiPicCount = 1;
    t.common.nal_unit_type = 1;
    dec()->RefPicList0[0] = c.first;
    t.common.pPrevFs = c.prev;
    const Picture before = t.cur;
    t.states[4] = StaleRecord();
    ASSERT_EQ(MbErrReconstruct(dec(), 4), QZ264D_OK);
    // ref[1] is store 0 of the DPB, so a copy from it must be recorded as picture 0.
    EXPECT_TRUE(IsConcealedRecord(t.states[4], dec(), c.fromPrev ? 0 : -1));
    Picture want = before;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        *want.y.At(16 + x, 16 + y) = c.fromPrev ? ref[1].y.Get(16 + x, 16 + y) : before.y.Get(16 + x, y);
      }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        *want.u.At(8 + x, 8 + y) = c.fromPrev ? ref[1].u.Get(8 + x, 8 + y) : before.u.Get(8 + x, y);
        *want.v.At(8 + x, 8 + y) = c.fromPrev ? ref[1].v.Get(8 + x, 8 + y) : before.v.Get(8 + x, y);
      }
    ExpectPicture(want);
    ref[0].fs.iWidth = t.cur.fs.iWidth;
  }
}

TEST_F(ReconTest, ConcealmentWithoutACurrentPictureFails) {
  t.common.pCurFs = nullptr;
  EXPECT_EQ(MbErrReconstruct(dec(), 4), QZ264D_ERR_STREAM);
  t.common.pCurFs = &t.cur.fs;
  // Valid addresses are 0 to 5, so 6 and -1 are the first ones outside at either end. The last
  // call succeeds at address 4, which shows that the first failure came from the missing picture.
  EXPECT_EQ(MbErrReconstruct(dec(), kW * kH), QZ264D_ERR_STREAM);
  EXPECT_EQ(MbErrReconstruct(dec(), -1), QZ264D_ERR_STREAM);
  EXPECT_EQ(MbErrReconstruct(dec(), 4), QZ264D_OK);
}

} // namespace
