// Deblocking of the reconstructed picture against a model of clause 8.7
// written here: picture records with blocky samples, QPs per macroblock,
// intra and inter macroblocks, the kernels of the kernel library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "nal_support.h"

using nal_test::Bytes;
using nal_test::TestContext;

namespace {

// ---------------------------------------------------------------------------
// Model of 8.7 on planar pictures

const int kAlpha[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   4,   4,
                        5,  6,  7,  8,  9,  10, 12, 13, 15, 17, 20, 22, 25,  28,  32,  36,  40,  45,
                        50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
// Indexed like kAlpha by a value from 0 to 51. Both tables hold 0 up to index 15, and since the
// sample conditions use a strict less-than, nothing is filtered there.
const int kBeta[52] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
                       6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
// The row is the index also used for kAlpha, the column is bS - 1. There is no column for bS 4,
// which takes the strong filter and needs no tc0.
const int kTc0[52][3] = {
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
    {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1},
    {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 1}, {0, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
    {1, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 2, 3}, {1, 2, 3}, {2, 2, 3}, {2, 2, 4}, {2, 3, 4},
    {2, 3, 4}, {3, 3, 5}, {3, 4, 6}, {3, 4, 6}, {4, 5, 7}, {4, 5, 8}, {4, 6, 9}, {5, 7, 10}, {6, 8, 11},
    {6, 8, 13}, {7, 10, 14}, {8, 11, 16}, {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

int Clip3(int lo, int hi, int v) { return v < lo ? lo : (v > hi ? hi : v); }
int Clip1(int v) { return Clip3(0, 255, v); }

// QPc of Table 8-15.
int ChromaQp(int qp, int offset) {
  static const int above29[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                  36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
  // The offset can push the value outside 0 to 51, and the clip keeps the table index below 22.
  // Values under 30 pass unchanged: QP 35 with offset 2 gives 37 and reads above29[7] = 34.
  const int qpi = Clip3(0, 51, qp + offset);
  return qpi < 30 ? qpi : above29[qpi - 30];
}

// One component without margins, in raster order. Samples are ints so that filter sums and
// differences do not wrap.
struct Plane {
  int w, h;
  std::vector<int> s;
  // Returns a reference, through which the filter changes the plane in place. The position is not
  // checked.
  int &At(int x, int y) { return s[y * w + x]; }
};

// One macroblock as the model sees it. The counts in nnz follow the 4x4 blocks in raster order,
// the low four bits of cbp stand for the 8x8 blocks, and mv holds one vector per 8x8 block.
struct MbInfo {
  int type;  // encoder type codes
  int qp;
  bool t8x8;
  uint16_t cbp;
  uint8_t nnz[16];
  int ref;
  int16_t mv[4][2];
};

// Codes up to 3 count as intra. The fixture's initial type 0 is among them, so a test that sets no
// types filters an intra picture.
bool IsIntra(const MbInfo &m) { return m.type <= 3; }
bool Coded(const MbInfo &m, int blk) {
  // With the 8x8 transform the cbp bit of the enclosing 8x8 block decides: block 6 lies in row 1,
  // column 2 and uses bit 1, block 13 uses bit 2. Otherwise the block's own count decides.
  return m.t8x8 ? ((m.cbp >> (((blk / 8) * 2) + ((blk % 4) / 2))) & 1) != 0 : m.nnz[blk] != 0;
}
// Same mapping from 4x4 to 8x8 block as above. Neighbouring blocks inside one 8x8 block share a
// vector, so without coefficients their common edge gets strength 0.
const int16_t *MvOf(const MbInfo &m, int blk) { return m.mv[(blk / 8) * 2 + (blk % 4) / 2]; }

// bS of 8.7.2.1 for frame macroblocks between luma 4x4 blocks.
int Strength(const MbInfo &p, int blkP, const MbInfo &q, int blkQ, bool mbEdge) {
  // The tests run from strong to weak and the first match wins, so coefficients or vectors do not
  // matter once either side is intra.
  if (IsIntra(p) || IsIntra(q)) return mbEdge ? 4 : 3;
  if (Coded(p, blkP) || Coded(q, blkQ)) return 2;
  // A macroblock has a single reference index here, so the indices can differ only across a
  // macroblock edge.
  if (mbEdge && p.ref != q.ref) return 1;
  const int16_t *a = MvOf(p, blkP), *b = MvOf(q, blkQ);
  // Vectors are in quarter samples: a difference of 4, one whole sample, in either component is
  // enough.
  return (std::abs(a[0] - b[0]) >= 4 || std::abs(a[1] - b[1]) >= 4) ? 1 : 0;
}

// One line across an edge: pk = s[-k - 1] steps, qk = s[k] steps.
void FilterLine(Plane &pl, int x, int y, int dx, int dy, int bS, int indexA, int alpha, int beta, bool chroma) {
  // Negative k addresses the P side and k from 0 on the Q side. Assignments through the reference
  // write to the plane.
  auto S = [&](int k) -> int & { return pl.At(x + k * dx, y + k * dy); };
  // The inputs are copied before anything is written, so the results for p1, p2, q1 and q2 are
  // computed from unfiltered samples.
  int p0 = S(-1), p1 = S(-2), q0 = S(0), q1 = S(1);
  if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
  // Chroma uses only two samples per side, so the third is not read; ap and aq then have no effect
  // on the chroma results.
  int p2 = chroma ? 0 : S(-3), q2 = chroma ? 0 : S(2);
  int ap = std::abs(p2 - p0), aq = std::abs(q2 - q0);
  if (bS < 4) {
    const int tc0 = kTc0[indexA][bS - 1];
    // At index 30 and bS 3, tc0 is 2. Luma that is smooth on both sides then allows a change of 4,
    // chroma a change of 3.
    const int tc = chroma ? tc0 + 1 : tc0 + (ap < beta) + (aq < beta);
    // With 100 100 | 108 108 around the edge this is (32 - 8 + 4) >> 3 = 3, so p0 becomes 103 and
    // q0 becomes 105.
    const int delta = Clip3(-tc, tc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
    S(-1) = Clip1(p0 + delta);
    S(0) = Clip1(q0 - delta);
    if (!chroma) {
      // The second sample is limited by tc0 and not by tc. Continuing the example with p2 = 100:
      // (100 + 104 - 200) >> 1 = 2, so p1 becomes 102, and likewise q1 becomes 106.
      if (ap < beta) S(-2) = p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1);
      if (aq < beta) S(1) = q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1);
    }
    return;
  }
  if (chroma) {
    S(-1) = (2 * p1 + p0 + q1 + 2) >> 2;
    S(0) = (2 * q1 + q0 + p1 + 2) >> 2;
    return;
  }
  const int p3 = S(-4), q3 = S(3);
  // Limits the long filters to small steps. With alpha 25 the bound is 6 + 2 = 8: a step of 7 is
  // smoothed over three samples per side, a step of 8 changes p0 and q0 alone.
  const bool small = std::abs(p0 - q0) < ((alpha >> 2) + 2);
  // Each side decides by its own smoothness, so one side can get the long filter while the other
  // gets the short one.
  if (ap < beta && small) {
    S(-1) = (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3;
    S(-2) = (p2 + p1 + p0 + q0 + 2) >> 2;
    S(-3) = (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3;
  } else {
    S(-1) = (2 * p1 + p0 + q1 + 2) >> 2;
  }
  if (aq < beta && small) {
    S(0) = (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3;
    S(1) = (p0 + q0 + q1 + q2 + 2) >> 2;
    S(2) = (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3;
  } else {
    S(0) = (2 * q1 + q0 + p1 + 2) >> 2;
  }
}

// The whole picture, macroblocks in raster order (8.7), offsets 0.
void ModelDeblock(Plane &y, Plane &cb, Plane &cr, const std::vector<MbInfo> &mbs, int mbW, int mbH, int offset) {
  for (int my = 0; my < mbH; my++) {
    for (int mx = 0; mx < mbW; mx++) {
      const MbInfo &q = mbs[my * mbW + mx];
      // Both the order of the directions and that of the macroblocks affect the result: horizontal
      // edges work on samples already changed by the vertical ones, and left and upper neighbours
      // have been filtered before.
      for (int dir = 0; dir < 2; dir++) {  // 0: vertical edges
        for (int e = 0; e < 4; e++) {
          // Edges on the picture border have no P side.
          if (e == 0 && (dir == 0 ? mx == 0 : my == 0)) continue;
          // With the 8x8 transform only edges 0 and 2 lie between transform blocks. The current
          // macroblock alone decides this, also for the edge shared with a neighbour.
          if (q.t8x8 && (e & 1)) continue;
          const MbInfo &p = e == 0 ? mbs[(dir == 0 ? my * mbW + mx - 1 : (my - 1) * mbW + mx)] : q;
          const int qPav = (p.qp + q.qp + 1) >> 1;
          // Each QP is mapped to chroma before averaging. For QPs 26 and 40 with offset 0 that is
          // (26 + 36 + 1) >> 1 = 31, whereas mapping the luma average 33 would give 32.
          const int cPav = (ChromaQp(p.qp, offset) + ChromaQp(q.qp, offset) + 1) >> 1;
          for (int k = 0; k < 16; k++) {
            // 4x4 blocks on both sides of line k
            const int blkQ = dir == 0 ? (k / 4) * 4 + e : e * 4 + k / 4;
            const int blkP = e == 0 ? (dir == 0 ? (k / 4) * 4 + 3 : 12 + k / 4) : (dir == 0 ? blkQ - 1 : blkQ - 4);
            const int bS = Strength(p, blkP, q, blkQ, e == 0);
            if (bS == 0) continue;
            const int ia = Clip3(0, 51, qPav);
            const int x = mx * 16 + (dir == 0 ? 4 * e : k), yy = my * 16 + (dir == 0 ? k : 4 * e);
            FilterLine(y, x, yy, dir == 0 ? 1 : 0, dir == 0 ? 0 : 1, bS, ia, kAlpha[ia], kBeta[ia], false);
            // chroma edges 0 and 2 (sample 4), each chroma line k / 2 once
            if ((e == 0 || e == 2) && k % 2 == 0) {
              const int ca = Clip3(0, 51, cPav);
              // Chroma line k / 2 takes the strength of luma line k, so each strength covers two
              // chroma lines. Edge 2 falls on chroma sample 4.
              const int cx = mx * 8 + (dir == 0 ? 2 * e : k / 2), cy = my * 8 + (dir == 0 ? k / 2 : 2 * e);
              for (Plane *c : {&cb, &cr}) {
                FilterLine(*c, cx, cy, dir == 0 ? 1 : 0, dir == 0 ? 0 : 1, bS, ca, kAlpha[ca], kBeta[ca], true);
              }
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A picture record in the encoder's layout

struct PictureFixture {
  // Builds a one-picture encoder state over the fixture's own vectors. Width and height have to be
  // multiples of 16, because the macroblock counts come from a plain division.
  PictureFixture(int w, int h) : w(w), h(h), mbW(w / 16), mbH(h / 16) {
    QZ264E_ENCODER *e = t.enc;
    // Rounds w + 64 up to a multiple of 16, leaving 32 bytes left and right of the picture: width
    // 48 gives 127 & ~15 = 112.
    stride = (16 + 63 + w) & ~15;
    e->cfg.iLumaStride = stride;
    e->cfg.iChromaStride = stride;
    e->cfg.iMbWidth = mbW;
    e->cfg.iMbHeight = mbH;
    e->cfg.iMbCount = mbW * mbH;
    luma.assign(static_cast<size_t>(stride) * (h + 64), 0);
    chroma.assign(static_cast<size_t>(stride) * (h / 2 + 32), 0);
    const int n = mbW * mbH;
    type.assign(n, 0);
    qp.assign(n, 26);
    t8.assign(n, 0);
    nnz.assign(16 * n, 0);
    ref.assign(n, 0);
    mv.assign(4 * n, {0, 0});
    cbp.assign(n, 0);
    QZ264E_PICTURE &pic = e->astPic[0];
    // The picture record gets bare addresses. The tests may change elements of the vectors but
    // must not resize them, or the encoder would use freed memory.
    pic.apY[0] = luma.data();
    pic.pUV = chroma.data();
    pic.pMbType = type.data();
    pic.pMbQp = qp.data();
    pic.pMbT8x8 = t8.data();
    pic.pNnz = nnz.data();
    pic.pRefIdx = ref.data();
    pic.pMv = reinterpret_cast<int16_t(*)[2]>(mv.data());
    pic.pCbp = cbp.data();
    e->fs.pCurPic = &pic;
    // A reference IDR picture is one of the kinds that get filtered. Tests about other pictures
    // overwrite these fields after construction.
    e->fs.uiFrameType = QZ264E_FRAME_IDR;
    e->fs.bRefFrame = 1;
    EXPECT_EQ(QZ264E_InitLoopFilter(e), QZ264E_OK);
    // Set after the init call, so these portable kernels replace whatever the table held by then.
    e->dsp.pfDeblockLumaLt4H = DeblockLumaLt4H_c;
    e->dsp.pfDeblockLumaLt4V = DeblockLumaLt4V_c;
    e->dsp.pfDeblockLumaEq4H = DeblockLumaEq4H_c;
    e->dsp.pfDeblockLumaEq4V = DeblockLumaEq4V_c;
    e->dsp.pfDeblockChromaLt4H = DeblockChromaLt4HEx_c;
    e->dsp.pfDeblockChromaLt4V = DeblockChromaLt4VEx_c;
    e->dsp.pfDeblockChromaEq4H = DeblockChromaEq4HEx_c;
    e->dsp.pfDeblockChromaEq4V = DeblockChromaEq4VEx_c;
  }
  // Coordinates are relative to the picture; values down to -32 reach the margins.
  uint8_t *Y(int x, int y) { return luma.data() + (32 + y) * stride + 32 + x; }
  // Both chroma components share one row, so x advances by two bytes and c picks the component.
  // The 32-byte left margin is therefore 16 samples wide.
  uint8_t *UV(int x, int y, int c) { return chroma.data() + (16 + y) * stride + 32 + 2 * x + c; }

  // Blocky samples: a level per 4x4 block (2x2 in chroma) plus small noise,
  // so that most edges meet the alpha / beta conditions.
  void FillBlocky(uint32_t seed, int step) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < luma.size(); i++) luma[i] = static_cast<uint8_t>(rng());  // margins too
    for (size_t i = 0; i < chroma.size(); i++) chroma[i] = static_cast<uint8_t>(rng());
    std::vector<int> level((w / 4) * (h / 4));
    // Levels spread evenly over 128 - step to 128 + step, so step controls how large the jumps
    // across block edges get.
    for (int &l : level) l = 128 + static_cast<int>(rng() % (2 * step + 1)) - step;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) *Y(x, y) = static_cast<uint8_t>(Clip1(level[(y / 4) * (w / 4) + x / 4] + static_cast<int>(rng() % 5) - 2));
    }
    // The second component is raised by 7 against the first, which makes a mix-up of the two
    // visible.
    for (int c = 0; c < 2; c++) {
      for (int y = 0; y < h / 2; y++) {
        for (int x = 0; x < w / 2; x++) {
          *UV(x, y, c) = static_cast<uint8_t>(Clip1(level[(y / 2) * (w / 4) + x / 2] + 7 * c + static_cast<int>(rng() % 3) - 1));
        }
      }
    }
  }
  std::vector<MbInfo> Infos() const {
    std::vector<MbInfo> v(mbW * mbH);
    for (int i = 0; i < mbW * mbH; i++) {
      // The array stores types as unsigned bytes; going through int8_t restores a negative code.
      v[i].type = static_cast<int8_t>(type[i]);
      v[i].qp = qp[i];
      v[i].t8x8 = t8[i] != 0;
      v[i].cbp = cbp[i];
      memcpy(v[i].nnz, &nnz[16 * i], 16);
      v[i].ref = ref[i];
      for (int k = 0; k < 4; k++) {
        v[i].mv[k][0] = mv[4 * i + k][0];
        v[i].mv[k][1] = mv[4 * i + k][1];
      }
    }
    return v;
  }
  // Luma and interleaved chroma planes, margins included, after the model.
  void Expected(Bytes *outY, Bytes *outUV, int offset) {
    // Must run before the encoder's filter, since it reads the samples as they are now. The
    // outputs start as copies of the buffers and receive only the picture area from the model, so
    // the margins are expected to stay unchanged.
    Plane py{w, h, std::vector<int>(w * h)}, pc[2] = {{w / 2, h / 2, std::vector<int>(w * h / 4)},
                                                      {w / 2, h / 2, std::vector<int>(w * h / 4)}};
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) py.At(x, y) = *Y(x, y);
    }
    for (int c = 0; c < 2; c++) {
      for (int y = 0; y < h / 2; y++) {
        for (int x = 0; x < w / 2; x++) pc[c].At(x, y) = *UV(x, y, c);
      }
    }
    ModelDeblock(py, pc[0], pc[1], Infos(), mbW, mbH, offset);
    *outY = luma;
    *outUV = chroma;
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) (*outY)[(32 + y) * stride + 32 + x] = static_cast<uint8_t>(py.At(x, y));
    }
    for (int c = 0; c < 2; c++) {
      for (int y = 0; y < h / 2; y++) {
        for (int x = 0; x < w / 2; x++) {
          (*outUV)[(16 + y) * stride + 32 + 2 * x + c] = static_cast<uint8_t>(pc[c].At(x, y));
        }
      }
    }
  }

  TestContext t;
  int w, h, mbW, mbH, stride;
  Bytes luma, chroma;
  // One entry per macroblock, except nnz with 16 per macroblock in raster order of the 4x4 blocks.
  std::vector<uint8_t> type, qp, t8, nnz;
  std::vector<int8_t> ref;
  std::vector<std::array<int16_t, 2>> mv;
  std::vector<uint16_t> cbp;
};

// First differing sample of two planes as "(x, y)" relative to the origin.
std::string FirstDiff(const Bytes &a, const Bytes &b, int stride, int rowOrigin, int colOrigin) {
  // Assumes buffers of equal size. A negative position lies in the left or upper margin. For
  // chroma the first number counts bytes, so even values belong to the first component.
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i] != b[i]) {
      return testing::PrintToString(static_cast<int>(i % stride) - colOrigin) + ", " +
             testing::PrintToString(static_cast<int>(i / stride) - rowOrigin) + ": " +
             testing::PrintToString(static_cast<int>(a[i])) + " vs " + testing::PrintToString(static_cast<int>(b[i]));
    }
  }
  return "none";
}

void ExpectMatchesModel(PictureFixture &f, int offset) {
  Bytes wantY, wantUV;
  // The encoder filters in place, so the model has to take its input first.
  f.Expected(&wantY, &wantUV, offset);
  QZ264E_LoopFilterFrame(f.t.enc);
  EXPECT_TRUE(f.luma == wantY) << "luma, first difference at " << FirstDiff(f.luma, wantY, f.stride, 32, 32);
  EXPECT_TRUE(f.chroma == wantUV) << "chroma, first difference at byte "
                                  << FirstDiff(f.chroma, wantUV, f.stride, 16, 32);
}

}  // namespace

TEST(LoopFilter, IntraPicturesMatchTheModel) {
  const struct {
    const char *name;
    int w, h;
    // Edges whose averaged QP stays under 16 are left alone by both sides; the case starting at QP
    // 0 mixes those with filtered ones.
    int minQp, maxQp;
    bool t8x8;
    int offset;
    int step;
  } cases[] = {
      {"4x4 transform, QP 16..51", 96, 64, 16, 51, false, 0, 6},
      {"4x4 transform, low QPs", 64, 48, 0, 30, false, 0, 3},
      {"mixed 8x8 transform, chroma offset 4", 80, 64, 20, 51, true, 4, 8},
      {"mixed 8x8 transform, chroma offset 2, large steps", 64, 64, 30, 51, true, 2, 30},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t seed = 1; seed <= 4; seed++) {
      SCOPED_TRACE(seed);
      PictureFixture f(c.w, c.h);
      std::mt19937 rng(seed * 31);
      f.FillBlocky(seed, c.step);
      for (int i = 0; i < f.mbW * f.mbH; i++) {
        f.qp[i] = static_cast<uint8_t>(c.minQp + rng() % (c.maxQp - c.minQp + 1));
        f.t8[i] = c.t8x8 ? rng() % 2 : 0;
        // The type has to agree with the transform flag: the 8x8 type goes with t8 and the two
        // others without it.
        f.type[i] = f.t8[i] ? QZ264E_MB_I8x8 : (rng() % 2 ? QZ264E_MB_I4x4 : QZ264E_MB_I16x16);
      }
      // The encoder reads the offset from its parameter set and the model gets it as an argument;
      // both must be the same number.
      f.t.enc->stPps.chroma_qp_index_offset = static_cast<int8_t>(c.offset);
      ExpectMatchesModel(f, c.offset);
    }
  }
}

TEST(LoopFilter, InterMacroblocksMatchTheModel) {
  for (uint32_t seed = 1; seed <= 6; seed++) {
    SCOPED_TRACE(seed);
    PictureFixture f(96, 80);
    std::mt19937 rng(seed * 7);
    f.FillBlocky(seed + 100, 8);
    for (int i = 0; i < f.mbW * f.mbH; i++) {
      const int kind = rng() % 4;  // intra, P, P_Skip, P with the 8x8 transform
      f.qp[i] = static_cast<uint8_t>(22 + rng() % 25);
      // Two reference indices, so that a part of the macroblock edges gets strength 1 from the
      // reference alone.
      f.ref[i] = static_cast<int8_t>(rng() % 2);
      if (kind == 0) {
        f.type[i] = QZ264E_MB_I4x4;
        // Leaves vectors and counts at zero; with an intra side neither is looked at.
        continue;
      }
      f.type[i] = kind == 2 ? QZ264E_MB_PSKIP : QZ264E_MB_P;
      const int16_t base[2] = {static_cast<int16_t>(rng() % 9), static_cast<int16_t>(rng() % 9)};
      for (int k = 0; k < 4; k++) {
        // vectors near each other: differences of 0..5 quarter samples
        f.mv[4 * i + k][0] = kind == 2 ? base[0] : static_cast<int16_t>(base[0] + rng() % 6);
        f.mv[4 * i + k][1] = kind == 2 ? base[1] : static_cast<int16_t>(base[1] + rng() % 6);
      }
      if (kind == 1) {
        for (int b = 0; b < 16; b++) f.nnz[16 * i + b] = rng() % 4 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
      } else if (kind == 3) {
        f.t8[i] = 1;
        // The counts stay zero here while cbp varies, so a filter that looked at the counts of an
        // 8x8-transform macroblock would miss strength 2.
        f.cbp[i] = static_cast<uint16_t>(rng() % 16);
      }
    }
    ExpectMatchesModel(f, 0);
  }
}

TEST(LoopFilter, VectorDifferenceOfFourQuarterSamplesFiltersTheEdge) {
  const struct {
    int16_t dx;
    bool filtered;
  } cases[] = {{3, false}, {4, true}, {-4, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dx);
    PictureFixture f(32, 16);
    f.FillBlocky(9, 6);
    for (int i = 0; i < 2; i++) f.type[i] = QZ264E_MB_PSKIP;
    // Entries 4 to 7 belong to the second macroblock. The first keeps zero vectors, and references
    // and coefficients are equal, so the horizontal difference alone sets the strength of the
    // shared edge.
    for (int k = 0; k < 4; k++) f.mv[4 + k][0] = c.dx;
    const Bytes before = f.luma;
    ExpectMatchesModel(f, 0);
    bool changed = false;
    // Column 15 is the last one of the left macroblock, the p0 sample of the shared edge.
    for (int y = 0; y < 16; y++) changed |= f.luma[(32 + y) * f.stride + 32 + 15] != before[(32 + y) * f.stride + 32 + 15];
    EXPECT_EQ(changed, c.filtered);
  }
}

TEST(LoopFilter, WhenThePictureIsLeftUnfiltered) {
  const struct {
    const char *name;
    uint32_t frameType, ref;
    int32_t completeRec;
    int qp;
    bool filtered;
  } cases[] = {
      {"IDR picture", QZ264E_FRAME_IDR, 1, 0, 30, true},
      {"non-reference P picture", QZ264E_FRAME_P, 0, 0, 30, false},
      {"non-reference P picture, complete reconstruction", QZ264E_FRAME_P, 0, 1, 30, true},
      {"reference P picture", QZ264E_FRAME_P, 1, 0, 30, true},
      {"QP 15: alpha 0", QZ264E_FRAME_IDR, 1, 0, 15, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PictureFixture f(48, 32);
    f.FillBlocky(3, 6);
    // At QP 15 the averages are 15 too and alpha is 0, so no step is small enough, even though the
    // types are intra and the strengths 3 and 4.
    std::fill(f.qp.begin(), f.qp.end(), static_cast<uint8_t>(c.qp));
    f.t.enc->fs.uiFrameType = c.frameType;
    f.t.enc->fs.bRefFrame = c.ref;
    f.t.enc->cfg.stCtrl.bCompleteRec = c.completeRec;
    const Bytes y = f.luma, uv = f.chroma;
    QZ264E_LoopFilterFrame(f.t.enc);
    // Asks only whether any sample changed; the values are compared with the model in the tests
    // above.
    EXPECT_EQ(f.luma != y || f.chroma != uv, c.filtered);
  }
}

namespace {

// Calls of the strong luma kernels, forwarded to the kernel library's.
int g_strongLumaCalls = 0;
// The kernel table holds plain function pointers, so the count lives in a global that the test
// resets for each case.
void CountingLumaEq4H(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  g_strongLumaCalls++;
  DeblockLumaEq4H_c(pix, stride, alpha, beta);
}
// Adds to the same counter, so the total does not tell the direction of the edge.
void CountingLumaEq4V(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  g_strongLumaCalls++;
  DeblockLumaEq4V_c(pix, stride, alpha, beta);
}

}  // namespace

// An intra macroblock beside or above a P_Skip macroblock: the shared edge
// has bS 4 on every segment and goes through the strong kernel, whichever
// side the intra macroblock is on.
TEST(LoopFilter, IntraNextToPSkipUsesTheStrongFilter) {
  const struct {
    const char *name;
    int w, h;
    uint8_t first, second;
  } cases[] = {
      {"intra left of P_Skip", 32, 16, QZ264E_MB_I16x16, QZ264E_MB_PSKIP},
      {"P_Skip left of intra", 32, 16, QZ264E_MB_PSKIP, QZ264E_MB_I4x4},
      {"intra above P_Skip", 16, 32, QZ264E_MB_I16x16, QZ264E_MB_PSKIP},
      {"P_Skip above intra", 16, 32, QZ264E_MB_PSKIP, QZ264E_MB_I16x16},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PictureFixture f(c.w, c.h);
    f.FillBlocky(21, 5);
    f.type[0] = c.first;
    // Macroblock 1 is the right neighbour in the 32x16 pictures and the lower one in the 16x32
    // pictures.
    f.type[1] = c.second;
    f.t.enc->fs.uiFrameType = QZ264E_FRAME_P;
    f.t.enc->dsp.pfDeblockLumaEq4H = CountingLumaEq4H;
    f.t.enc->dsp.pfDeblockLumaEq4V = CountingLumaEq4V;
    g_strongLumaCalls = 0;
    ExpectMatchesModel(f, 0);
    // The intra macroblock's internal edges are bS 3: only the shared edge
    // is strong.
    EXPECT_EQ(g_strongLumaCalls, 1);
  }
}

// The exported macroblock filter reads the current macroblock and its left
// and upper neighbours from the neighbour cache and the row records; run
// on each macroblock in raster order it filters the picture as the frame
// filter does.
TEST(LoopFilter, MacroblockFilterFromTheNeighbourCacheMatchesTheFrameFilter) {
  for (uint32_t seed = 1; seed <= 4; seed++) {
    SCOPED_TRACE(seed);
    PictureFixture f(64, 48);
    std::mt19937 rng(seed * 13);
    f.FillBlocky(seed + 200, 8);
    for (int i = 0; i < f.mbW * f.mbH; i++) {
      const int kind = rng() % 4;
      f.qp[i] = static_cast<uint8_t>(24 + rng() % 22);
      f.ref[i] = static_cast<int8_t>(kind == 0 ? -1 : rng() % 2);
      if (kind == 0) {
        f.type[i] = QZ264E_MB_I4x4;
        continue;
      }
      f.type[i] = kind == 2 ? QZ264E_MB_PSKIP : QZ264E_MB_P;
      // A P_Skip macroblock has one vector.
      const int16_t one[2] = {static_cast<int16_t>(rng() % 9), static_cast<int16_t>(rng() % 9)};
      for (int k = 0; k < 4; k++) {
        f.mv[4 * i + k][0] = kind == 2 ? one[0] : static_cast<int16_t>(rng() % 9);
        f.mv[4 * i + k][1] = kind == 2 ? one[1] : static_cast<int16_t>(rng() % 9);
      }
      if (kind == 1) {
        for (int b = 0; b < 16; b++) f.nnz[16 * i + b] = rng() % 4 == 0 ? 1 : 0;
      } else if (kind == 3) {
        f.t8[i] = 1;
        f.cbp[i] = static_cast<uint16_t>(rng() % 16);
      }
    }
    Bytes wantY, wantUV;
    // Taken before the loop, because the macroblock filter changes the same buffers step by step.
    f.Expected(&wantY, &wantUV, 0);

    QZ264E_ENCODER *e = f.t.enc;
    QZ264E_MB_STATE *mb = &e->mb;
    QZ264E_MB_CACHE *c = &mb->stCache;
    // Two rows of records: index 0 for the current macroblock row, index 1 for the row above.
    std::vector<QZ264E_MB_ROWINFO> rows[2] = {std::vector<QZ264E_MB_ROWINFO>(f.mbW),
                                              std::vector<QZ264E_MB_ROWINFO>(f.mbW)};
    for (int y = 0; y < f.mbH; y++) {
      for (int x = 0; x < f.mbW; x++) {
        const int i = y * f.mbW + x;
        // The records of the left (current row) and upper (previous row)
        // macroblocks.
        auto record = [&](QZ264E_MB_ROWINFO &r, int n) {
          r.ucQp = f.qp[n];
          r.ucTransform8x8 = f.t8[n];
          r.usCbp = f.cbp[n];
        };
        if (x > 0) record(rows[0][x - 1], i - 1);
        if (y > 0) record(rows[1][x], i - f.mbW);
        mb->apRowInfo[0] = rows[0].data();
        mb->apRowInfo[1] = rows[1].data();
        mb->iMbX = x;
        mb->iMbY = y;
        mb->iMbType = static_cast<int8_t>(f.type[i]);
        mb->iQp = f.qp[i];
        mb->uiTransform8x8 = f.t8[i];
        mb->uiLumaCbp = f.cbp[i] & 15u;
        // Cleared for each macroblock, so that nothing from the previous one remains in cells that
        // are not filled below.
        memset(c, 0, sizeof(*c));
        memset(c->aucNnz, 0x80, sizeof(c->aucNnz));
        // Type -1 stands for a missing neighbour and is overwritten further down where one exists,
        // so macroblocks on the left and upper border keep it.
        for (int k = 0; k < 4; k++) c->aiNbType[k] = -1;
        // Reference -2 marks cells without a macroblock and differs from the -1 that intra
        // macroblocks get in this test.
        for (int k = 0; k < 6; k++) c->acRef[k] = -2;
        for (int b = 0; b < 16; b++) {
          // The cache is walked by b through SCAN, while the fixture stores counts in raster
          // order; r converts between the two.
          const int r = BLK4x4_IDX_MAP[b];
          c->aucNnz[SCAN[b]] = f.nnz[16 * i + r];
          // For blocks in the left column the cell before holds the neighbour's block in the same
          // row at its right side: r = 8 takes block 11.
          if ((r & 3) == 0 && x > 0) c->aucNnz[SCAN[b] - 1] = f.nnz[16 * (i - 1) + r + 3];
          // For the top row the cell nine places back holds the upper neighbour's bottom block: r
          // = 2 takes block 14.
          if (r < 4 && y > 0) c->aucNnz[SCAN[b] - 9] = f.nnz[16 * (i - f.mbW) + r + 12];
        }
        // The vector cells form a grid four wide: the macroblock's own 8x8 blocks in 5, 6, 9 and
        // 10, the left neighbour's in 4 and 8, the upper one's in 1 and 2.
        static const int kOwn[4] = {5, 6, 9, 10};
        c->acRef[4] = f.ref[i];
        for (int k = 0; k < 4; k++) {
          c->astMv[kOwn[k]][0] = f.mv[4 * i + k][0];
          c->astMv[kOwn[k]][1] = f.mv[4 * i + k][1];
        }
        if (x > 0) {
          c->aiNbType[3] = static_cast<int8_t>(f.type[i - 1]);
          c->acRef[3] = f.ref[i - 1];
          // cells 4 and 8: the left macroblock's right-hand 8x8 blocks
          for (int k = 0; k < 2; k++) {
            c->astMv[4 + 4 * k][0] = f.mv[4 * (i - 1) + 1 + 2 * k][0];
            c->astMv[4 + 4 * k][1] = f.mv[4 * (i - 1) + 1 + 2 * k][1];
          }
        }
        if (y > 0) {
          c->aiNbType[1] = static_cast<int8_t>(f.type[i - f.mbW]);
          c->acRef[1] = f.ref[i - f.mbW];
          // cells 1 and 2: the upper macroblock's lower 8x8 blocks
          for (int k = 0; k < 2; k++) {
            c->astMv[1 + k][0] = f.mv[4 * (i - f.mbW) + 2 + k][0];
            c->astMv[1 + k][1] = f.mv[4 * (i - f.mbW) + 2 + k][1];
          }
        }
        mb->pRecY = f.Y(16 * x, 16 * y);
        mb->pRecUV = f.UV(8 * x, 8 * y, 0);
        // Has to run in raster order: the call also changes samples of the left and upper
        // macroblocks, and the expected picture was computed with that order.
        QZ264E_LoopFilterMB(e);
      }
    }
    EXPECT_TRUE(f.luma == wantY) << "luma, first difference at " << FirstDiff(f.luma, wantY, f.stride, 32, 32);
    EXPECT_TRUE(f.chroma == wantUV) << "chroma, first difference at " << FirstDiff(f.chroma, wantUV, f.stride, 16, 32);
  }
}

// After the frame filter every margin sample repeats the filtered edge
// sample next to it, so that vectors reaching outside the picture read
// what the clamped sample positions of 8.4.2.2 give.
TEST(LoopFilter, BordersOfTheFilteredPictureAreExtended) {
  PictureFixture f(48, 48);
  f.FillBlocky(5, 9);
  QZ264E_ENCODER *e = f.t.enc;
  // The fixture leaves the coded size alone, and the comparisons with the model expect untouched
  // margins. This test sets it before filtering and expects the margins to be written.
  e->cfg.iCodedWidth = f.w;
  e->cfg.iCodedHeight = f.h;
  for (size_t i = 0; i < f.type.size(); i++) f.type[i] = i % 2 ? QZ264E_MB_I4x4 : QZ264E_MB_I16x16;
  QZ264E_LoopFilterFrame(e);
  // Moves a position outside the picture to the nearest edge sample: for n = 48, -5 becomes 0 and
  // 50 becomes 47. Clamping both coordinates gives the corner sample in the corner areas.
  auto clamp = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
  int wrongY = 0, wrongUV = 0;
  // Covers the full 32-sample luma margin on each side; the chroma loop covers 16 samples.
  // Mismatches are counted, so a failure reports one number for the plane.
  for (int y = -32; y < f.h + 32; y++) {
    for (int x = -32; x < f.w + 32; x++) {
      wrongY += *f.Y(x, y) != *f.Y(clamp(x, f.w), clamp(y, f.h));
    }
  }
  for (int y = -16; y < f.h / 2 + 16; y++) {
    for (int x = -16; x < f.w / 2 + 16; x++) {
      for (int p = 0; p < 2; p++) wrongUV += *f.UV(x, y, p) != *f.UV(clamp(x, f.w / 2), clamp(y, f.h / 2), p);
    }
  }
  EXPECT_EQ(wrongY, 0);
  EXPECT_EQ(wrongUV, 0);
}
