// Deblocking of a decoded picture: boundary strengths of macroblock pairs,
// whole pictures against a per-sample model of clause 8.7, and the margins
// filled afterwards.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ffmpeg_match.h"
#include "qz264d_internal.h"

namespace {

// Adapters giving the decoder's memory manager plain malloc and free; the first argument of both
// callbacks is ignored.
void *PlainMalloc(uint32_t, uint32_t size) { return malloc(size); }
void PlainFree(uint32_t, void *p) { free(p); }

int Clip3(int lo, int hi, int x) { return x < lo ? lo : (x > hi ? hi : x); }

// Tables 8-16 and 8-17 of the model.
const int kAlpha[52] = {0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  4,  4,
                        5,  6,  7,  8,  9,  10, 12,  13,  15,  17,  20,  22,  25,  28,  32,  36, 40, 45,
                        50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
const int kBeta[52] = {0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,
                       6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
// Rows are indexed by indexA and columns by bS - 1; bS 4 has no column because the strong filter
// does not clip with tc0.
const int kTc0[52][3] = {
    {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 0},  {0, 0, 0},
    {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {0, 0, 0},  {0, 0, 1},
    {0, 0, 1},  {0, 0, 1},   {0, 0, 1},   {0, 1, 1},   {0, 1, 1},    {1, 1, 1},    {1, 1, 1},   {1, 1, 1},  {1, 1, 1},
    {1, 1, 2},  {1, 1, 2},   {1, 1, 2},   {1, 1, 2},   {1, 2, 3},    {1, 2, 3},    {2, 2, 3},   {2, 2, 4},  {2, 3, 4},
    {2, 3, 4},  {3, 3, 5},   {3, 4, 6},   {3, 4, 6},   {4, 5, 7},    {4, 5, 8},    {4, 6, 9},   {5, 7, 10}, {6, 8, 11},
    {6, 8, 13}, {7, 10, 14}, {8, 11, 16}, {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

// What the model knows of a macroblock, beside the record under test.
struct MbTruth {
  // Slice number, compared between neighbours when idc 2 stops filtering at slice edges.
  int slice = 0;
  // Kept apart from nnzLuma because Fill() may overwrite those counts with one shared value per
  // 8x8 block, as the decoder would see them under CABAC.
  bool coef[16] = {};  // 4x4 block (raster) has coefficients
  bool coef8[4] = {};  // 8x8 block has coefficients (8x8 transform)
};

struct Picture {
  int w = 0, h = 0;  // macroblocks
  std::vector<uint8_t> y, u, v;
};

// Clause 8.7 sample by sample on planes without margins.
class ModelFilter {
 public:
  // Holds references to the records and filters the picture in place, so mbs and truth must
  // outlive the model and the caller must copy the planes first if it needs the input.
  ModelFilter(Picture *pic, const std::vector<QZ264D_MB_STATE> &mbs, const std::vector<MbTruth> &truth, int cbOffset,
              int crOffset)
      : pic_(pic), mbs_(mbs), truth_(truth), cbOffset_(cbOffset), crOffset_(crOffset) {}

  // Raster order matters: each macroblock starts from samples that its left and top neighbours may
  // already have changed.
  void Run() {
    for (int n = 0; n < pic_->w * pic_->h; n++) {
      FilterMb(n);
    }
  }

 private:
  // Relies on the mode constants being ordered with the intra modes below QZ264D_MB_P16X16.
  bool Intra(int n) const { return mbs_[n].mode < QZ264D_MB_P16X16; }

  // With the 8x8 transform, a coefficient anywhere in the 8x8 block counts for all four of its 4x4
  // blocks. Block bx = 3, by = 1 looks at coef8[0 * 2 + 1], the upper right one.
  bool HasCoef(int n, int bx, int by) const {
    if (mbs_[n].uiTransform8x8) {
      return truth_[n].coef8[(by / 2) * 2 + bx / 2];
    }
    return truth_[n].coef[by * 4 + bx];
  }

  // bS for luma samples p0 at (px, py) and q0 at (qx, qy), picture coordinates.
  int Strength(int px, int py, int qx, int qy, bool mbEdge) const {
    // Sample coordinates give the macroblock address: in a picture 4 macroblocks wide, sample (15,
    // 20) lies in macroblock 1 * 4 + 0 = 4.
    int np = (py / 16) * pic_->w + px / 16;
    int nq = (qy / 16) * pic_->w + qx / 16;
    // The tests run from the strongest condition down and the first that holds decides. Intra
    // comes first, so the coefficients and references of an intra macroblock are not consulted.
    if (mbEdge && (Intra(np) || Intra(nq))) {
      return 4;
    }
    if (Intra(np) || Intra(nq)) {
      return 3;
    }
    int pbx = (px % 16) / 4, pby = (py % 16) / 4, qbx = (qx % 16) / 4, qby = (qy % 16) / 4;
    if (HasCoef(np, pbx, pby) || HasCoef(nq, qbx, qby)) {
      return 2;
    }
    const QZ264D_MB_STATE &p = mbs_[np];
    const QZ264D_MB_STATE &q = mbs_[nq];
    // the pictures referenced, whatever their list indices (8.7.2.1)
    if (p.refPic[(pby / 2) * 2 + pbx / 2] != q.refPic[(qby / 2) * 2 + qbx / 2]) {
      return 1;
    }
    // Vectors are in quarter samples, so a difference of 4 in either component is one whole luma
    // sample. One vector per block is enough because only P macroblocks reach this point.
    const int16_t *mp = p.mv[pby * 4 + pbx];
    const int16_t *mq = q.mv[qby * 4 + qbx];
    if (abs(mp[0] - mq[0]) >= 4 || abs(mp[1] - mq[1]) >= 4) {
      return 1;
    }
    return 0;
  }

  // Maps luma QP plus the plane's offset to chroma QP, clamping the sum to the table's 0..51. Each
  // side of an edge is mapped on its own and FilterLine averages the results; averaging first
  // could give another value.
  static int Qpc(int qp, int offset) { return QP_TO_QPC_MAP[Clip3(0, 51, qp + offset)]; }

  // One line of samples across an edge: s(i) for i = -4..3 (p3..q3).
  void FilterLine(const std::function<uint8_t &(int)> &s, int bS, int qpP, int qpQ, const QZ264D_MB_STATE &q,
                  bool chroma) const {
    // The average rounds up, and both filter offsets come from q, the macroblock being filtered,
    // even when p belongs to another slice.
    int qPav = (qpP + qpQ + 1) >> 1;
    int indexA = Clip3(0, 51, qPav + q.iFilterOffsetA);
    int indexB = Clip3(0, 51, qPav + q.iFilterOffsetB);
    int alpha = kAlpha[indexA], beta = kBeta[indexB];
    // The samples are copied before anything is written, so every formula below works on
    // unfiltered values, although s(-1) and s(0) are stored before p1 and q1 are adjusted.
    int p0 = s(-1), p1 = s(-2), q0 = s(0), q1 = s(1);
    // All three comparisons must be strictly below their threshold for filtering. A zero alpha or
    // beta, as at indices below 16, therefore switches the edge off.
    if (bS == 0 || abs(p0 - q0) >= alpha || abs(p1 - p0) >= beta || abs(q1 - q0) >= beta) {
      return;
    }
    // Chroma filtering uses two samples on each side. The zeros are only placeholders, since each
    // later use of ap and aq is skipped for chroma.
    int p2 = chroma ? 0 : s(-3), q2 = chroma ? 0 : s(2);
    int ap = abs(p2 - p0), aq = abs(q2 - q0);
    if (bS < 4) {
      int tc0 = kTc0[indexA][bS - 1];
      // A flat side, where the third sample is within beta of the edge sample, raises the luma
      // limit by one. With indexA 30, bS 2 and both sides flat, tc0 is 1 and tc is 3.
      int tc = chroma ? tc0 + 1 : tc0 + (ap < beta) + (aq < beta);
      // For flat sides of 100 and 110 at those values, delta is (40 - 10 + 4) >> 3 = 4, clipped to
      // 3, so the edge samples become 103 and 107.
      int delta = Clip3(-tc, tc, (((q0 - p0) * 4) + (p1 - q1) + 4) >> 3);
      s(-1) = static_cast<uint8_t>(Clip3(0, 255, p0 + delta));
      s(0) = static_cast<uint8_t>(Clip3(0, 255, q0 - delta));
      if (!chroma && ap < beta) {
        // The second sample is limited by tc0, not tc. In the same example it moves by (100 + 105
        // - 200) >> 1 = 2, clipped to 1, giving 101.
        s(-2) = static_cast<uint8_t>(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 * 2)) >> 1));
      }
      if (!chroma && aq < beta) {
        s(1) = static_cast<uint8_t>(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 * 2)) >> 1));
      }
      return;
    }
    // Only a small step gets the long filter. With alpha 25 the limit is 6 + 2 = 8, so a step of
    // 10 takes the short filter and p0 = 100, q0 = 110 on flat sides give p0 = (200 + 100 + 110 +
    // 2) >> 2 = 103.
    bool strong = abs(p0 - q0) < ((alpha >> 2) + 2);
    if (!chroma && ap < beta && strong) {
      int p3 = s(-4);
      s(-1) = static_cast<uint8_t>((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
      s(-2) = static_cast<uint8_t>((p2 + p1 + p0 + q0 + 2) >> 2);
      s(-3) = static_cast<uint8_t>((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
      s(-1) = static_cast<uint8_t>((2 * p1 + p0 + q1 + 2) >> 2);
    }
    // The q side is decided separately from the p side, so one can get the long filter while the
    // other gets the short one.
    if (!chroma && aq < beta && strong) {
      int q3 = s(3);
      s(0) = static_cast<uint8_t>((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
      s(1) = static_cast<uint8_t>((p0 + q0 + q1 + q2 + 2) >> 2);
      s(2) = static_cast<uint8_t>((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
      s(0) = static_cast<uint8_t>((2 * q1 + q0 + p1 + 2) >> 2);
    }
  }

  void FilterMb(int n) {
    const QZ264D_MB_STATE &cur = mbs_[n];
    // Only the current macroblock's setting is checked. A macroblock with idc 1 can still have
    // samples changed when its right or lower neighbour filters the edge they share.
    if (cur.iDisableDeblock == 1) {
      return;
    }
    const int w = pic_->w;
    const int mx = n % w, my = n / w;
    // A macroblock owns its left and top edges. With idc 0 they are filtered wherever a neighbour
    // exists in the picture, even across slices.
    bool left = mx > 0, top = my > 0;
    if (cur.iDisableDeblock == 2) {
      // Testing left and top first keeps n - 1 and n - w from reaching outside the picture.
      left = left && truth_[n - 1].slice == truth_[n].slice;
      top = top && truth_[n - w].slice == truth_[n].slice;
    }
    const int lw = 16 * w, cw = 8 * w;
    // The order is part of the result: horizontal edges read samples that the vertical edges of
    // the same macroblock have already modified.
    for (int dir = 0; dir < 2; dir++) {  // vertical edges, then horizontal edges
      const bool vert = dir == 0;
      const int nb = vert ? n - 1 : n - w;
      for (int e = 0; e < 16; e += 4) {
        // The 8x8 transform has no block boundary at samples 4 and 12, so only edges 0 and 8
        // remain.
        if ((e == 0 && !(vert ? left : top)) || (cur.uiTransform8x8 && (e == 4 || e == 12))) {
          continue;
        }
        const int qpP = e == 0 ? mbs_[nb].uiQp : cur.uiQp;
        for (int k = 0; k < 16; k++) {
          int qx = 16 * mx + (vert ? e : k), qy = 16 * my + (vert ? k : e);
          // Strength is worked out anew for each of the 16 lines. That is slow, but it needs no
          // grouping into segments that could hide the same mistake as the decoder's.
          int bS = Strength(qx - (vert ? 1 : 0), qy - (vert ? 0 : 1), qx, qy, e == 0);
          // The reference points at q0. Negative indices step left by one sample or up by one row,
          // into the neighbouring macroblock when e is 0.
          uint8_t *base = &pic_->y[qy * lw + qx];
          FilterLine([&](int i) -> uint8_t & { return vert ? base[i] : base[i * lw]; }, bS, qpP, cur.uiQp, cur, false);
        }
      }
      // Chroma edges 0 and 4 stand beside luma edges 0 and 8, both of which exist with the 8x8
      // transform too, so there is no skip for it here.
      for (int e = 0; e < 8; e += 4) {
        if (e == 0 && !(vert ? left : top)) {
          continue;
        }
        const QZ264D_MB_STATE &p = e == 0 ? mbs_[nb] : cur;
        for (int plane = 0; plane < 2; plane++) {
          const int offset = plane == 0 ? cbOffset_ : crOffset_;
          std::vector<uint8_t> &c = plane == 0 ? pic_->u : pic_->v;
          for (int k = 0; k < 8; k++) {
            int qx = 8 * mx + (vert ? e : k), qy = 8 * my + (vert ? k : e);
            int lqx = 2 * qx, lqy = 2 * qy;  // the luma sample the chroma sample stands beside
            int bS = Strength(lqx - (vert ? 1 : 0), lqy - (vert ? 0 : 1), lqx, lqy, e == 0);
            uint8_t *base = &c[qy * cw + qx];
            FilterLine([&](int i) -> uint8_t & { return vert ? base[i] : base[i * cw]; }, bS, Qpc(p.uiQp, offset),
                       Qpc(cur.uiQp, offset), cur, true);
          }
        }
      }
    }
  }

  Picture *pic_;
  const std::vector<QZ264D_MB_STATE> &mbs_;
  const std::vector<MbTruth> &truth_;
  int cbOffset_, crOffset_;
};

class DeblockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The decoder structures are plain C and start zeroed, hence calloc here and free() in the
    // deleter.
    dec_.reset(static_cast<QZ264D_DECODER *>(calloc(1, sizeof(QZ264D_DECODER))));
    common_.reset(static_cast<QZ264D_COMMON *>(calloc(1, sizeof(QZ264D_COMMON))));
    dpb_.reset(static_cast<QZ264D_DPB *>(calloc(1, sizeof(QZ264D_DPB))));
    dec_->pCommon = common_.get();
    common_->pDpb = dpb_.get();
    InitMm(&dec_->mm, 1, PlainMalloc, PlainFree);
    // The C filters are installed by hand, so these tests check them together with the strength
    // logic, whichever processor they run on.
    QZ264D_DSP_FXN &d = dec_->dsp;
    d.pfDeblockLumaLt4H = DeblockLumaLt4H_c;
    d.pfDeblockLumaLt4V = DeblockLumaLt4V_c;
    d.pfDeblockLumaEq4H = DeblockLumaEq4H_c;
    d.pfDeblockLumaEq4V = DeblockLumaEq4V_c;
    d.pfDeblockChromaLt4H = DeblockChromaLt4H_c_ext;
    d.pfDeblockChromaLt4V = DeblockChromaLt4V_c_ext;
    d.pfDeblockChromaEq4H = DeblockChromaEq4H_c_ext;
    d.pfDeblockChromaEq4V = DeblockChromaEq4V_c_ext;
    d.pfDeblockChromaLt4H2 = DeblockChromaLt4H2_c_ext;
    d.pfDeblockChromaLt4V2 = DeblockChromaLt4V2_c_ext;
    d.pfDeblockChromaEq4H2 = DeblockChromaEq4H2_c_ext;
    d.pfDeblockChromaEq4V2 = DeblockChromaEq4V2_c_ext;
    memset(&pps_, 0, sizeof(pps_));
    dec_->pActivePps = &pps_;
  }

  // Runs before the unique_ptr members are destroyed, while dec_ and its memory manager still
  // exist.
  void TearDown() override { MmDestroy(&dec_->mm); }

  // A picture of w x h macroblocks in a frame store, every record inter
  // 16x16 without coefficients.
  void MakePicture(int w, int h) {
    dec_->iPicWidthInMbs = w;
    dec_->iPicHeightInMbs = h;
    dec_->iPicSizeInMbs = w * h;
    dec_->iLumaWidth = 16 * w;
    dec_->iLumaHeight = 16 * h;
    // The extra 64 samples leave room for a 32-sample margin on each side of a row, which
    // CheckMargins() reads later.
    dec_->iLumaStride = 16 * w + 64;
    dec_->uiNumRefFrames = 1;
    ASSERT_EQ(ConfigureSequence(dec_.get(), common_.get(), 1), QZ264D_OK);
    ASSERT_EQ(DpbInitBuffer(common_.get()), QZ264D_OK);
    ASSERT_EQ(DpbInitBufferRealloc(dec_.get(), common_.get()), QZ264D_OK);
    DpbInitPic(dec_.get(), 0);
    // Fresh records for each call keep one case from leaking into the next when a test loops over
    // several pictures.
    mbs_.assign(w * h, QZ264D_MB_STATE());
    for (QZ264D_MB_STATE &mb : mbs_) {
      mb.mode = QZ264D_MB_P16X16;
      // QP 30 without offsets gives alpha 25 and beta 8, so small steps pass the thresholds.
      mb.uiQp = 30;
    }
    truth_.assign(w * h, MbTruth());
    // The decoder keeps a pointer into the vector, so it is set after assign(), and mbs_ must not
    // be resized until the next MakePicture().
    dec_->pMbStates = mbs_.data();
  }

  // Null until MakePicture() has set up a picture.
  QZ264D_FRAME_STORE *Fs() { return common_->pCurFs; }

  struct FreeDeleter {
    void operator()(void *p) const { free(p); }
  };
  std::unique_ptr<QZ264D_DECODER, FreeDeleter> dec_;
  std::unique_ptr<QZ264D_COMMON, FreeDeleter> common_;
  std::unique_ptr<QZ264D_DPB, FreeDeleter> dpb_;
  QZ264D_PPS pps_;
  std::vector<QZ264D_MB_STATE> mbs_;
  std::vector<MbTruth> truth_;
};

// In setup, p is the neighbour and q the current macroblock. Row 0 of bS is the edge between them
// and rows 1 to 3 are the inner edges of q.
struct PairCase {
  const char *name;
  std::function<void(QZ264D_MB_STATE &p, QZ264D_MB_STATE &q)> setup;
  uint8_t bS[4][4];  // [edge][segment]
};

// The same pair rules for the left (vertical edges) and the top
// neighbour (horizontal edges): the setups are written for the vertical
// edge, and transposed for the horizontal one.
TEST_F(DeblockTest, BoundaryStrengthOfMacroblockPairs) {
  auto nnzRow = [](QZ264D_MB_STATE &m, int row, int col) { m.nnzLuma[row * 4 + col] = 1; };
  const PairCase cases[] = {
      {"intra current",
       [](QZ264D_MB_STATE &, QZ264D_MB_STATE &q) { q.mode = QZ264D_MB_I_NXN; },
       {{4, 4, 4, 4}, {3, 3, 3, 3}, {3, 3, 3, 3}, {3, 3, 3, 3}}},
      {"intra neighbour",
       [](QZ264D_MB_STATE &p, QZ264D_MB_STATE &) { p.mode = QZ264D_MB_I16X16; },
       {{4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"I_PCM neighbour",
       [](QZ264D_MB_STATE &p, QZ264D_MB_STATE &) { p.mode = QZ264D_MB_I_PCM; },
       {{4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"coefficients beside the edge",
       [&](QZ264D_MB_STATE &p, QZ264D_MB_STATE &q) {
         // Block row 1, column 3 of p touches the shared edge, giving segment 1 of edge 0 strength
         // 2.
         nnzRow(p, 1, 3);
         // A block in column 0 of q borders both edge 0 and edge 1, so segment 3 is 2 on both.
         nnzRow(q, 3, 0);
         // A block in column 2 lies between edges 2 and 3 and marks segment 0 of each.
         nnzRow(q, 0, 2);
       },
       {{0, 2, 0, 2}, {0, 0, 0, 2}, {2, 0, 0, 0}, {2, 0, 0, 0}}},
      {"coefficients away from the edge do not count",
       [&](QZ264D_MB_STATE &p, QZ264D_MB_STATE &) { nnzRow(p, 0, 2); },
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"reference pictures differ",
       [](QZ264D_MB_STATE &p, QZ264D_MB_STATE &q) {
         // Index 3 is the lower right 8x8 block of p and index 0 the upper left of q. The upper
         // half of edge 0 compares picture 0 with 4 and the lower half 4 with 0, so all four
         // segments are 1. Inside q only the upper half of edge 2 separates different pictures.
         p.refIdx[3] = 1;
         p.refPic[3] = 4;
         q.refIdx[0] = 1;
         q.refPic[0] = 4;
         q.mode = QZ264D_MB_P8X8;
       },
       {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}}},
      {"one picture under two indices (a list naming it twice)",
       [](QZ264D_MB_STATE &p, QZ264D_MB_STATE &q) {
         // Only the indices change and refPic stays equal, so a strength of 1 here would mean that
         // indices were compared instead of pictures.
         p.refIdx[1] = p.refIdx[3] = 1;
         q.refIdx[0] = 1;
         q.mode = QZ264D_MB_P8X8;
       },
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"two pictures under one index (slices ordering their lists differently)",
       [](QZ264D_MB_STATE &p, QZ264D_MB_STATE &) { p.refPic[1] = p.refPic[3] = 2; },
       {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"vectors differ by 4 in x or y, not by 3",
       [](QZ264D_MB_STATE &p, QZ264D_MB_STATE &q) {
         p.mv[3][0] = 4;    // row 0
         p.mv[7][1] = -3;   // row 1
         p.mv[11][1] = -4;  // row 2
         q.mv[12][0] = -1;  // row 3 against p's 0
         // Against -1 in the block to its left the difference is 4, which gives edge 1 strength 1.
         // Against 0 on its right it is 3, so edge 2 stays 0.
         q.mv[13][0] = 3;   // inside: edge 1 row 3
         q.mode = QZ264D_MB_P8X8;
         // Marks q as having 4x4 vectors, as Fill() does for sub-partitions, since the vectors
         // differ within one 8x8 block.
         q.uiSubPartFlag = 1;
       },
       {{1, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"P_Skip inside",
       [](QZ264D_MB_STATE &, QZ264D_MB_STATE &q) { q.mode = QZ264D_MB_PSKIP; },
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"P16x16 inside: coefficients only",
       [&](QZ264D_MB_STATE &, QZ264D_MB_STATE &q) { nnzRow(q, 2, 1); },
       {{0, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 2, 0}, {0, 0, 0, 0}}},
  };
  for (int horizontal = 0; horizontal < 2; horizontal++) {
    for (const PairCase &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (horizontal ? ", top neighbour" : ", left neighbour"));
      // In a 2x2 picture macroblock 0 is the left neighbour of 1 and the top neighbour of 2, so p
      // stays in place for both directions.
      MakePicture(2, 2);
      QZ264D_MB_STATE p = mbs_[0], q = mbs_[0];
      c.setup(p, q);
      if (horizontal) {
        // transpose the 4x4 grids and the 8x8 blocks
        for (QZ264D_MB_STATE *m : {&p, &q}) {
          // Reading from a copy is needed because the transposed writes would otherwise overwrite
          // entries that are still to be read.
          QZ264D_MB_STATE t = *m;
          for (int r = 0; r < 4; r++) {
            for (int col = 0; col < 4; col++) {
              m->nnzLuma[col * 4 + r] = t.nnzLuma[r * 4 + col];
              // The components are swapped along with the block positions, so a horizontal
              // difference in the written case becomes a vertical one.
              m->mv[col * 4 + r][0] = t.mv[r * 4 + col][1];
              m->mv[col * 4 + r][1] = t.mv[r * 4 + col][0];
            }
          }
          // Of the four 8x8 blocks only 1 and 2 change places; 0 and 3 lie on the diagonal.
          m->refIdx[1] = t.refIdx[2];
          m->refIdx[2] = t.refIdx[1];
          m->refPic[1] = t.refPic[2];
          m->refPic[2] = t.refPic[1];
        }
      }
      const int qIdx = horizontal ? 2 : 1;
      mbs_[0] = p;
      mbs_[qIdx] = q;
      uint8_t bS[4][4];
      // A filler that is no valid strength exposes any entry the function leaves unwritten, which
      // might otherwise pass as 0.
      memset(bS, 0xEE, sizeof(bS));
      if (horizontal) {
        get_horz_edge_strength(dec_.get(), 1, qIdx, bS);
      } else {
        get_vert_edge_strength(dec_.get(), 1, qIdx, bS);
      }
      for (int e = 0; e < 4; e++) {
        for (int k = 0; k < 4; k++) {
          EXPECT_EQ(bS[e][k], c.bS[e][k]) << "edge " << e << " segment " << k;
        }
      }
    }
  }
}

TEST_F(DeblockTest, NoNeighbourGivesNoMacroblockEdge) {
  MakePicture(2, 2);
  mbs_[1].mode = QZ264D_MB_I_NXN;
  uint8_t bS[4][4];
  // Macroblock 1 does have a neighbour at its left, but the 0 passed here says not to use it. Edge
  // 0 must then be 0 although the macroblock is intra, while the inner edges keep strength 3.
  get_vert_edge_strength(dec_.get(), 0, 1, bS);
  // The OR is zero only when all four segments are zero.
  EXPECT_EQ(bS[0][0] | bS[0][1] | bS[0][2] | bS[0][3], 0);
  EXPECT_EQ(bS[1][0], 3);
}

// Random pictures: smooth content with small steps so that the filters act,
// random records; compared sample by sample with the model.
struct PictureCase {
  const char *name;
  int w, h;
  // Ascending and starting at 0. The per-slice vectors below need one entry for each start, as
  // Fill() indexes them by slice number.
  std::vector<int> sliceStarts;       // first macroblock of each slice
  std::vector<int> idc;               // per slice
  std::vector<int> offsetA, offsetB;  // FilterOffsetA/B per slice
  int cbOffset, crOffset;
  bool cavlc8x8;  // CAVLC: 8x8-transform counts per 4x4 part; CABAC: all four alike
  unsigned seed;
};

class DeblockPictureTest : public DeblockTest {
 protected:
  // Needs MakePicture() with the same size first. It draws the records, then the planes, from one
  // generator, so adding or reordering a draw changes the content of each seeded picture.
  void Fill(const PictureCase &c, std::mt19937 *rng) {
    auto rnd = [rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*rng); };
    pps_.chroma_qp_index_offset = c.cbOffset;
    pps_.second_chroma_qp_index_offset = c.crOffset;
    pps_.transform_8x8_mode_flag = 1;
    pps_.entropy_coding_mode_flag = c.cavlc8x8 ? 0 : 1;
    const int n = c.w * c.h;
    int slice = 0;
    for (int i = 0; i < n; i++) {
      // The slice number advances when the next start is reached: with starts 0, 5 and 11,
      // macroblocks 5 to 10 get slice 1.
      while (slice + 1 < static_cast<int>(c.sliceStarts.size()) && c.sliceStarts[slice + 1] <= i) {
        slice++;
      }
      truth_[i].slice = slice;
    }
    // P16x16 and P8x8 are listed twice, so each is drawn two times in ten and the other modes
    // once.
    const int modes[] = {QZ264D_MB_I_NXN, QZ264D_MB_I16X16, QZ264D_MB_I_PCM, QZ264D_MB_P16X16, QZ264D_MB_P16X8,
                         QZ264D_MB_P8X16, QZ264D_MB_P8X8,   QZ264D_MB_PSKIP, QZ264D_MB_P16X16, QZ264D_MB_P8X8};
    for (int i = 0; i < n; i++) {
      QZ264D_MB_STATE &mb = mbs_[i];
      MbTruth &t = truth_[i];
      mb = QZ264D_MB_STATE();
      mb.mode = static_cast<int8_t>(modes[rnd(0, 9)]);
      // Before offsets, 24 and up lie well above index 16, where alpha and beta become nonzero, so
      // many edges are really filtered. I_PCM counts as QP 0.
      mb.uiQp = static_cast<uint8_t>(mb.mode == QZ264D_MB_I_PCM ? 0 : rnd(24, 48));
      // The decoder reads the chroma QP from the record, while the model derives it from uiQp. The
      // two must agree for the planes to match.
      mb.iQpCb = QP_TO_QPC_MAP[Clip3(0, 51, mb.uiQp + c.cbOffset)];
      mb.iQpCr = QP_TO_QPC_MAP[Clip3(0, 51, mb.uiQp + c.crOffset)];
      mb.iDisableDeblock = c.idc[t.slice];
      mb.iFilterOffsetA = c.offsetA[t.slice];
      mb.iFilterOffsetB = c.offsetB[t.slice];
      const int x = i % c.w, y = i / c.w;
      // Only neighbours in the same slice are flagged, though with idc 0 the edge to another slice
      // is filtered as well. The decoder thus cannot pass by treating these flags as the only sign
      // of a neighbour.
      mb.uiAvail = static_cast<uint8_t>((x > 0 && truth_[i - 1].slice == t.slice ? QZ264D_AVAIL_A : 0) |
                                        (y > 0 && truth_[i - c.w].slice == t.slice ? QZ264D_AVAIL_B : 0));
      const bool intra = mb.mode < QZ264D_MB_P16X16;
      if (intra) {
        // An intra macroblock refers to no picture. Its coefficients can stay zero, because an
        // edge that touches it gets 3 or 4 before they matter.
        for (int b = 0; b < 4; b++) mb.refIdx[b] = mb.refPic[b] = -1;
        mb.uiTransform8x8 = mb.mode == QZ264D_MB_I_NXN && rnd(0, 1);
        continue;
      }
      // motion: one vector and reference per partition
      // P_8x8 with 4x4 sub-partitions (16 vectors) or whole 8x8 blocks (4)
      const bool sub = mb.mode == QZ264D_MB_P8X8 && rnd(0, 1);
      // Number of separate vectors: 16 or 4 for P8x8, 1 for P16x16 and P_Skip, 2 for the two
      // halves of P16x8 and P8x16.
      int parts = mb.mode == QZ264D_MB_P8X8 ? (sub ? 16 : 4)
                                            : (mb.mode == QZ264D_MB_P16X16 || mb.mode == QZ264D_MB_PSKIP ? 1 : 2);
      int16_t mv[16][2];
      int8_t ref[16];
      for (int k = 0; k < parts; k++) {
        mv[k][0] = static_cast<int16_t>(rnd(-6, 6));
        mv[k][1] = static_cast<int16_t>(rnd(-6, 6));
        ref[k] = static_cast<int8_t>(mb.mode == QZ264D_MB_PSKIP ? 0 : rnd(0, 1));
      }
      for (int b = 0; b < 16; b++) {
        int bx = b % 4, by = b / 4;
        // Finds the partition that covers raster block b. Block 9 is in row 2, column 1, so it
        // belongs to part 1 of a P16x8 macroblock but part 0 of a P8x16 one.
        int part = parts == 1    ? 0
                   : parts == 16 ? b
                   : parts == 4  ? (by / 2) * 2 + bx / 2
                                 : (mb.mode == QZ264D_MB_P16X8 ? by / 2 : bx / 2);
        mb.mv[b][0] = mv[part][0];
        mb.mv[b][1] = mv[part][1];
        int b8 = (by / 2) * 2 + bx / 2;
        // P_8x8: one reference per 8x8 block, that of its first 4x4 block
        int refPart = parts == 16 ? (by / 2) * 8 + (bx / 2) * 2 : part;
        mb.refIdx[b8] = ref[refPart];
        // slices order their lists differently, one names a picture twice
        static const int8_t kLists[3][2] = {{3, 5}, {5, 3}, {3, 3}};
        // Index 1 in slice 0 and index 0 in slice 1 both mean picture 5, and in slice 2 both
        // indices mean picture 3. Comparing indices instead of pictures would give wrong strengths
        // here.
        mb.refPic[b8] = kLists[t.slice % 3][ref[refPart]];
      }
      mb.uiSubPartFlag = sub;
      // P_Skip carries no residual, so its coefficient flags and counts stay zero.
      if (mb.mode == QZ264D_MB_PSKIP) {
        continue;
      }
      mb.uiTransform8x8 = mb.mode != QZ264D_MB_P8X8 && rnd(0, 1);
      for (int b = 0; b < 16; b++) {
        // About one block in four is coded, which leaves enough uncoded edges for the reference
        // and vector rules to decide.
        t.coef[b] = rnd(0, 3) == 0;
        mb.nnzLuma[b] = static_cast<uint8_t>(t.coef[b] ? rnd(1, 16) : 0);
      }
      for (int b8 = 0; b8 < 4; b8++) {
        // Raster index of the upper left 4x4 block: for b8 = 3 it is 8 + 2 = 10, and the cells are
        // 10, 11, 14 and 15.
        int base = (b8 / 2) * 8 + (b8 % 2) * 2;
        const int cells[4] = {base, base + 1, base + 4, base + 5};
        bool any = false;
        for (int cell : cells) any = any || t.coef[cell];
        // Recorded whatever the transform is; HasCoef() reads it only for the 8x8 transform.
        t.coef8[b8] = any;
        if (mb.uiTransform8x8) {
          for (int k = 0; k < 4; k++) {
            // decoding order of the 8x8 block's parts equals raster order inside it
            if (t.coef[cells[k]]) mb.uiCodedMask |= 1u << (4 * b8 + k);
            // For CABAC the four parts share one nonzero count when any is coded. For CAVLC they
            // keep their own counts, some of them zero, and the decoder has to combine them to
            // reach the strength the model gets from coef8.
            if (!c.cavlc8x8) mb.nnzLuma[cells[k]] = static_cast<uint8_t>(any ? 5 : 0);
          }
        }
      }
    }
    // content: a gentle slope with per-block steps and noise
    Picture &pic = model_;
    pic.w = c.w;
    pic.h = c.h;
    auto fillPlane = [&](std::vector<uint8_t> &v, int width, int height, int block) {
      v.resize(width * height);
      // One entry more than needed in each direction keeps the lookup in range even if the size
      // were not a multiple of the block.
      std::vector<int> step((width / block + 1) * (height / block + 1));
      for (int &s : step) s = rnd(-5, 5);
      for (int yy = 0; yy < height; yy++) {
        for (int xx = 0; xx < width; xx++) {
          // The slope is gentle and the steps between blocks mostly small, so the differences fall
          // on both sides of the thresholds at the QPs drawn.
          int val = 100 + xx / 3 + yy / 4 + step[(yy / block) * (width / block + 1) + xx / block] + rnd(-1, 1);
          v[yy * width + xx] = static_cast<uint8_t>(Clip3(0, 255, val));
        }
      }
    };
    fillPlane(pic.y, 16 * c.w, 16 * c.h, 4);
    fillPlane(pic.u, 8 * c.w, 8 * c.h, 4);
    fillPlane(pic.v, 8 * c.w, 8 * c.h, 4);
    // Has to come before the model runs, because ModelFilter changes model_ in place and the
    // decoder must start from the same unfiltered samples.
    LoadModel();
  }

  // The model's planes into the frame store.
  void LoadModel() {
    QZ264D_FRAME_STORE *fs = Fs();
    const int w = model_.w, h = model_.h;
    for (int yy = 0; yy < 16 * h; yy++) {
      // Rows are copied one at a time because the frame store's stride includes the margins, while
      // the model's planes are packed.
      memcpy(fs->pY + yy * fs->iStride, &model_.y[yy * 16 * w], 16 * w);
    }
    for (int yy = 0; yy < 8 * h; yy++) {
      memcpy(fs->pU + yy * (fs->iStride / 2), &model_.u[yy * 8 * w], 8 * w);
      memcpy(fs->pV + yy * (fs->iStride / 2), &model_.v[yy * 8 * w], 8 * w);
    }
  }

  // First sample where the frame store and the model differ, or "".
  std::string Compare(const PictureCase &c) {
    QZ264D_FRAME_STORE *fs = Fs();
    char where[128];
    for (int yy = 0; yy < 16 * c.h; yy++) {
      for (int xx = 0; xx < 16 * c.w; xx++) {
        // Samples are visited in raster order, luma first, so the one reported is the first on the
        // screen, which need not be in the first macroblock the filter got wrong.
        if (fs->pY[yy * fs->iStride + xx] != model_.y[yy * 16 * c.w + xx]) {
          snprintf(where, sizeof(where), "luma (%d, %d) of macroblock %d: %d, model %d", xx, yy,
                   (yy / 16) * c.w + xx / 16, fs->pY[yy * fs->iStride + xx], model_.y[yy * 16 * c.w + xx]);
          return where;
        }
      }
    }
    for (int plane = 0; plane < 2; plane++) {
      const uint8_t *p = plane == 0 ? fs->pU : fs->pV;
      const std::vector<uint8_t> &m = plane == 0 ? model_.u : model_.v;
      for (int yy = 0; yy < 8 * c.h; yy++) {
        for (int xx = 0; xx < 8 * c.w; xx++) {
          if (p[yy * (fs->iStride / 2) + xx] != m[yy * 8 * c.w + xx]) {
            snprintf(where, sizeof(where), "%s (%d, %d) of macroblock %d: %d, model %d", plane ? "Cr" : "Cb", xx, yy,
                     (yy / 8) * c.w + xx / 8, p[yy * (fs->iStride / 2) + xx], m[yy * 8 * c.w + xx]);
            return where;
          }
        }
      }
    }
    return "";
  }

  // Every margin sample equals the nearest picture sample.
  std::string CheckMargins(int margin, const uint8_t *plane, int stride, int width, int height) {
    // The plane pointer must address picture sample (0, 0) with the margin allocated around it, as
    // the loops read at negative offsets.
    char where[96];
    for (int yy = -margin; yy < height + margin; yy++) {
      for (int xx = -margin; xx < width + margin; xx++) {
        // Clamping both coordinates covers the corners too: (-5, -5) must equal sample (0, 0).
        // Inside the picture a sample is compared with itself.
        int sy = Clip3(0, height - 1, yy), sx = Clip3(0, width - 1, xx);
        if (plane[yy * stride + xx] != plane[sy * stride + sx]) {
          snprintf(where, sizeof(where), "(%d, %d): %d, nearest picture sample %d", xx, yy, plane[yy * stride + xx],
                   plane[sy * stride + sx]);
          return where;
        }
      }
    }
    return "";
  }

  Picture model_;
};

TEST_F(DeblockPictureTest, PicturesMatchTheModelAndTheirMarginsCopyTheResult) {
  // Starts such as 0, 5, 11 in a picture 4 wide fall in the middle of a row, so slice borders run
  // along both vertical and horizontal edges. In that case the idc 1 slice leaves its own edges
  // alone, but the slice after it still filters the ones they share.
  const PictureCase cases[] = {
      {"one slice", 4, 3, {0}, {0}, {0}, {0}, 0, 0, true, 1},
      {"one slice, other content", 5, 4, {0}, {0}, {0}, {0}, 0, 0, true, 2},
      {"filter offsets", 4, 3, {0}, {0}, {12}, {-6}, 0, 0, true, 3},
      {"negative offsets", 4, 3, {0}, {0}, {-12}, {12}, 0, 0, false, 4},
      {"a slice with idc 1 between slices with idc 0",
       4,
       4,
       {0, 5, 11},
       {0, 1, 0},
       {0, 0, 0},
       {0, 0, 0},
       0,
       0,
       true,
       5},
      {"idc 2 keeps slice edges unfiltered", 4, 4, {0, 6}, {2, 2}, {4, 4}, {2, 2}, 0, 0, true, 6},
      {"idc 2 and idc 0 slices", 4, 4, {0, 3, 9}, {0, 2, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0, true, 7},
      {"equal chroma offsets", 4, 3, {0}, {0}, {0}, {0}, 5, 5, true, 8},
      {"different chroma offsets", 4, 3, {0}, {0}, {0}, {0}, -4, 6, true, 9},
      {"8x8 counts alike in all four parts", 4, 3, {0}, {0}, {0}, {0}, 0, 0, false, 10},
      {"one macroblock", 1, 1, {0}, {0}, {0}, {0}, 0, 0, true, 11},
      {"one row", 5, 1, {0}, {0}, {0}, {0}, 0, 0, true, 12},
      {"one column", 1, 5, {0}, {0}, {0}, {0}, 0, 0, true, 13},
  };
  for (const PictureCase &c : cases) {
    for (unsigned round = 0; round < 8; round++) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      MakePicture(c.w, c.h);
      // Each case and round has its own seed, 100 to 107 for the first case, so a failure named by
      // the trace can be repeated alone.
      std::mt19937 rng(c.seed * 100 + round);
      Fill(c, &rng);
      ModelFilter model(&model_, mbs_, truth_, c.cbOffset, c.crOffset);
      model.Run();
      // The model and the decoder work on separate buffers, so neither sees the other's output.
      EXPECT_EQ(DeblockPictrure(dec_.get()), QZ264D_OK);
      std::string diff = Compare(c);
      ASSERT_EQ(diff, "");
      QZ264D_FRAME_STORE *fs = Fs();
      // Checked after filtering, so margins copied from samples that were filtered later would
      // show up here. The chroma margins are half as wide.
      ASSERT_EQ(CheckMargins(32, fs->pY, fs->iStride, 16 * c.w, 16 * c.h), "");
      ASSERT_EQ(CheckMargins(16, fs->pU, fs->iStride / 2, 8 * c.w, 8 * c.h), "");
      ASSERT_EQ(CheckMargins(16, fs->pV, fs->iStride / 2, 8 * c.w, 8 * c.h), "");
    }
  }
}

// A skipped macroblock beside a neighbour with one vector still filters the
// edge segment where the neighbour's border block has coefficients, for
// each border block of the left and of the top neighbour.
TEST_F(DeblockPictureTest, SkippedMacroblockBesideOneCodedBorderBlock) {
  for (int top = 0; top < 2; top++) {
    for (int k = 0; k < 4; k++) {
      // Blocks 3, 7, 11 and 15 form the right column beside a left neighbour, and 12 to 15 the
      // bottom row above the current macroblock.
      const int blk = top ? 12 + k : 4 * k + 3;
      SCOPED_TRACE(std::string(top ? "top" : "left") + " neighbour, block " + std::to_string(blk));
      const int w = top ? 1 : 2, h = top ? 2 : 1;
      MakePicture(w, h);
      for (QZ264D_MB_STATE &mb : mbs_) {
        // The chroma planes are flat, so filtering cannot change them and this value has no effect
        // on the comparison.
        mb.iQpCb = mb.iQpCr = 30;
      }
      mbs_[1].mode = QZ264D_MB_PSKIP;
      // The record and the truth must be changed together, since the decoder reads the count and
      // the model reads the flag.
      mbs_[0].nnzLuma[blk] = 3;
      truth_[0].coef[blk] = true;
      model_.w = w;
      model_.h = h;
      model_.y.assign(256 * w * h, 0);
      model_.u.assign(64 * w * h, 100);
      model_.v.assign(64 * w * h, 100);
      // a gentle slope with a step of 3 across the macroblock edge
      for (int yy = 0; yy < 16 * h; yy++) {
        for (int xx = 0; xx < 16 * w; xx++) {
          // Across the edge the samples go from 100 + 3 = 103 to 100 + 4 + 3 = 107. At strength 2
          // and QP 30, delta is (16 - 4 + 4) >> 3 = 2, so both edge samples become 105.
          model_.y[yy * 16 * w + xx] =
              static_cast<uint8_t>(100 + (top ? yy : xx) / 4 + ((top ? yy : xx) >= 16 ? 3 : 0));
        }
      }
      LoadModel();
      const std::vector<uint8_t> before = model_.y;
      ModelFilter model(&model_, mbs_, truth_, 0, 0);
      model.Run();
      // Guards the test itself: if the model changed nothing, a decoder that skipped the edge
      // would match too.
      ASSERT_NE(model_.y, before) << "the coded segment is filtered";
      EXPECT_EQ(DeblockPictrure(dec_.get()), QZ264D_OK);
      // Compare() uses only the width and height of the case.
      PictureCase c = {"", w, h, {0}, {0}, {0}, {0}, 0, 0, true, 0};
      EXPECT_EQ(Compare(c), "");
    }
  }
}

TEST_F(DeblockPictureTest, PcmMacroblockContributesQpZero) {
  // QP 0 beside QP 40 averages to 20: alpha of index 20 is 7, so a step of 8
  // across the edge stays, a step of 6 is filtered
  for (int step : {6, 8}) {
    SCOPED_TRACE(step);
    MakePicture(2, 1);
    mbs_[0].mode = QZ264D_MB_I_PCM;
    mbs_[0].uiQp = 0;
    mbs_[1].uiQp = 40;
    // Chroma is flat in this test, so only luma decides the outcome.
    mbs_[1].iQpCb = mbs_[1].iQpCr = 40;
    QZ264D_FRAME_STORE *fs = Fs();
    for (int yy = 0; yy < 16; yy++) {
      memset(fs->pY + yy * fs->iStride, 100, 16);
      memset(fs->pY + yy * fs->iStride + 16, 100 + step, 16);
    }
    for (int yy = 0; yy < 8; yy++) {
      memset(fs->pU + yy * fs->iStride / 2, 100, 16);
      memset(fs->pV + yy * fs->iStride / 2, 100, 16);
    }
    ASSERT_EQ(DeblockPictrure(dec_.get()), QZ264D_OK);
    // Flat sides meet the beta test, and the intra edge has strength 4. A step of 6 is not below
    // (7 >> 2) + 2 = 3, so the short filter makes q0 = (212 + 106 + 100 + 2) >> 2 = 105.
    EXPECT_EQ(fs->pY[16] != 100 + step, step == 6) << "q0 " << int(fs->pY[16]);
  }
}

TEST_F(DeblockPictureTest, DisabledPictureOnlyGetsItsMargins) {
  MakePicture(3, 2);
  std::mt19937 rng(99);
  // The model filter is not run here, so model_ still holds the input from Fill() and Compare()
  // proves that idc 1 left the picture untouched.
  PictureCase c = {"", 3, 2, {0}, {1}, {0}, {0}, 0, 0, true, 0};
  Fill(c, &rng);
  EXPECT_EQ(DeblockPictrure(dec_.get()), QZ264D_OK);
  EXPECT_EQ(Compare(c), "") << "unfiltered";
  QZ264D_FRAME_STORE *fs = Fs();
  // 3x2 macroblocks are 48x32 luma and 24x16 chroma samples; the margins must be filled even
  // though no edge was filtered.
  EXPECT_EQ(CheckMargins(32, fs->pY, fs->iStride, 48, 32), "");
  EXPECT_EQ(CheckMargins(16, fs->pU, fs->iStride / 2, 24, 16), "");
  EXPECT_EQ(CheckMargins(16, fs->pV, fs->iStride / 2, 24, 16), "");
}

TEST(DeblockStreamTest, LoopFilterSettingsMatchFfmpeg) {
  QZ264D_ASSERT_PEERS();
  // A key interval of 6 puts a second IDR picture within the 8 frames of each case.
  const std::vector<std::string> common = {"--bframes", "0", "--weightp", "0", "--keyint", "6"};
  // The numbers are width, height and frame count. x264 takes the deblock offsets in halves, so
  // 6:6 reaches FilterOffsetA and FilterOffsetB of 12, the end of their range. The 200x120 case is
  // a multiple of 16 in neither direction, so it is coded as 208x128 and cropped.
  const std::vector<qz264d_test::StreamCase> cases = {
      {"strongest offsets", 176, 144, 8, {"--deblock", "6:6"}},
      {"weakest offsets", 176, 144, 8, {"--deblock", "-6:-6"}},
      {"CAVLC 8x8 transform, mixed offsets",
       176,
       144,
       8,
       {"--profile", "high", "--no-cabac", "--8x8dct", "--deblock", "3:-3"}},
      {"CAVLC 8x8 transform, slices", 176, 144, 8, {"--profile", "high", "--no-cabac", "--8x8dct", "--slices", "4"}},
      {"filter off: margins only", 176, 144, 8, {"--no-deblock", "--ref", "2"}},
      {"CAVLC, every partition size", 176, 144, 8, {"--partitions", "all", "--ref", "3", "--no-cabac"}},
      {"cropped size, high QP", 200, 120, 8, {"--qp", "45", "--deblock", "2:2"}},
  };
  qz264d_test::ExpectStreamsMatchFfmpeg(common, cases);
}

}  // namespace
