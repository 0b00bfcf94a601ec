// Tests of the P-picture macroblock analysis: the decision for moved,
// unchanged and new content, the skip gates, the references, the
// sub-partitions by quality level, the vector limits, the forced intra
// refresh, the motion-vector predictors against a model of 8.4.1.3, and a P
// picture analysed, coded and written by the encoder that ffmpeg and our
// decoder reconstruct exactly as the encoder did.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "mc_test_support.h"
#include "qz264e_internal.h"

namespace {

using mctest::McContext;
using mctest::RefImage;

// A P picture of wMb x hMb macroblocks on one reference picture (record 1)
// with the analysis configured as the control path configures it.
class InterPicture {
 public:
  InterPicture(int wMb, int hMb) : c_(wMb, hMb), cost_((size_t)(wMb * hMb), -5), preMv_((size_t)(2 * wMb * hMb), 0) {
    QZ264E_ENCODER *e = c_.ctx();
    e->cfg.iSliceThreads = 1;
    e->fs.bDisableFastSkip = 1;
    e->fs.iActiveRefs = 1;
    e->fs.bRefFrame = 1;
    e->slice.stHeader.num_ref_idx_l0_active = 1;
    e->mb.piMbCost = cost_.data();
    e->mb.pPreMv = reinterpret_cast<const int16_t(*)[2]>(preMv_.data());
  }

  QZ264E_ENCODER *ctx() { return c_.ctx(); }
  QZ264E_MB_STATE &mb() { return c_.mb(); }
  McContext &mc() { return c_; }
  int wMb() { return c_.base().widthMbs(); }
  int hMb() { return c_.base().heightMbs(); }
  int32_t Cost(int x, int y) { return cost_[(size_t)(y * wMb() + x)]; }

  // Control parameters of the analysis, then its set-up.
  void Configure(int quality, int rcType = 0, int desktop = 0) {
    IQZ264E_CTRL_PARAM &p = ctx()->cfg.stCtrl;
    p.iQuality = quality;
    p.eRcType = (IQZ264E_RC_TYPE)rcType;
    p.iDesktopShare = desktop;
    p.iFMEThresh = 0;
    p.bSkipFmeSmallP = 0;
    QZ264E_InitAnalysis(ctx());
    QZ264E_InitInterBlock(ctx());
  }

  void SetPictures(const RefImage &ref, const RefImage &cur) {
    c_.SetReference(ref);
    mbtest::EncContext &b = c_.base();
    memcpy(b.srcY(), cur.y.data(), cur.y.size());
    memcpy(b.srcU(), cur.cb.data(), cur.cb.size());
    memcpy(b.srcV(), cur.cr.data(), cur.cr.size());
  }

  // Pre-analysis vector of a macroblock, in quarter samples of the picture
  // (stored halved, as the half-resolution search gives it).
  void SetPreMv(int x, int y, int mvx, int mvy) {
    preMv_[(size_t)(2 * (y * wMb() + x))] = (int16_t)(mvx / 2);
    preMv_[(size_t)(2 * (y * wMb() + x) + 1)] = (int16_t)(mvy / 2);
  }

  using Hook = std::function<void(int x, int y)>;

  // The slice loop over the picture (one slice at QP qp): neighbour cache,
  // analysis, coding, writing when bw is given, save. before runs between
  // the neighbour cache and the analysis, after between the analysis and
  // the coding.
  void Encode(int qp, const Hook &before = nullptr, const Hook &after = nullptr, QZ264E_BITWRITER *bw = nullptr) {
    QZ264E_ENCODER *e = ctx();
    e->slice.iFirstMbIdx = 0;
    e->slice.iFirstMbX = 0;
    e->slice.uiFirstMbY = 0;
    e->slice.iIntraMbCount = 0;
    e->slice.uiSkipRun = 0;
    QZ264E_InvalidLeftMbInfo(e, qp);
    if (bw != nullptr) e->stBw = *bw;
    for (int y = 0; y < hMb(); ++y) {
      for (int x = 0; x < wMb(); ++x) {
        QZ264E_MBUpdateInfo(e, x, y, qp);
        if (before) before(x, y);
        QZ264E_AnalyseMB(e);
        if (after) after(x, y);
        QZ264E_EncodeMB(e);
        if (bw != nullptr) QZ264E_WriteMb(e);
        QZ264E_MBSaveInfo(e);
        e->slice.uiSkipRun = e->mb.iMbType == QZ264E_MB_PSKIP ? e->slice.uiSkipRun + 1 : 0;
      }
      QZ264E_MBLineUpdate(e);
    }
    if (bw != nullptr) {
      if (e->slice.uiSkipRun > 0) QZ264E_WriteUe(&e->stBw, e->slice.uiSkipRun);
      *bw = e->stBw;
    }
  }

  // The decision of one macroblock after its analysis.
  struct Decision {
    int type = -1, part = -1, ref = -1;
    int16_t mv[4][2] = {};
    int32_t modeCost[4] = {};
    uint32_t hint = 0;
  };
  Decision Analyse(int qp, int tx, int ty, const Hook &before = nullptr) {
    Decision d;
    Encode(
        qp,
        [&](int x, int y) {
          if (x == tx && y == ty && before) before(x, y);
        },
        [&](int x, int y) {
          if (x != tx || y != ty) return;
          const QZ264E_MB_STATE &m = mb();
          d.type = m.iMbType;
          d.part = m.iPartition;
          d.ref = m.stCache.acRef[4];
          d.hint = m.bFastIntraHint;
          static const int kCells[4] = {5, 6, 9, 10};
          for (int k = 0; k < 4; ++k) {
            d.mv[k][0] = m.stCache.astMv[kCells[k]][0];
            d.mv[k][1] = m.stCache.astMv[kCells[k]][1];
          }
          memcpy(d.modeCost, m.aiModeCost, sizeof(d.modeCost));
        });
    return d;
  }

 private:
  McContext c_;
  std::vector<int32_t> cost_;
  std::vector<int16_t> preMv_;
};

RefImage Random(int w, int h, uint32_t seed) { return McContext::RandomImage(w, h, seed); }

// cur(x, y) = ref at the quarter-sample vector (mx, my) (8.4.2.2), chroma
// copied.
RefImage Moved(const RefImage &ref, int mx, int my) {
  RefImage cur = ref;
  for (int y = 0; y < ref.h; ++y)
    for (int x = 0; x < ref.w; ++x) cur.y[(size_t)y * ref.w + x] = (uint8_t)mctest::LumaPred(ref, x, y, mx, my, 0, 0);
  return cur;
}

RefImage Flat(int w, int h, uint8_t v) {
  RefImage img;
  img.w = w;
  img.h = h;
  img.y.assign((size_t)w * h, v);
  img.cb.assign((size_t)w * h / 4, 128);
  img.cr.assign((size_t)w * h / 4, 128);
  return img;
}

// ---------------------------------------------------------------------------
// Moved content: the known vector, in full samples or refined.

struct MoveCase {
  const char *name;
  int quality, rcType, desktop;
  int mx, my;      // true vector, quarter samples
  int wantX, wantY;
};

class MovedBlock : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MovedBlock, TakesTheVectorOfTheMotion) {
  const MoveCase &tc = GetParam();
  InterPicture p(3, 3);
  p.Configure(tc.quality, tc.rcType, tc.desktop);
  const RefImage ref = Random(48, 48, 11);
  p.SetPictures(ref, Moved(ref, tc.mx, tc.my));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) p.SetPreMv(x, y, tc.mx & ~3, tc.my & ~3);
  const InterPicture::Decision d = p.Analyse(26, 1, 1);
  EXPECT_EQ(d.type, QZ264E_MB_P);
  EXPECT_EQ(d.part, QZ264E_PART_16x16);
  EXPECT_EQ(d.ref, 0);
  EXPECT_EQ(d.mv[0][0], tc.wantX);
  EXPECT_EQ(d.mv[0][1], tc.wantY);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovedBlock,
    ::testing::Values(MoveCase{"full_sample_q1", 1, 0, 0, -12, 8, -12, 8},
                      MoveCase{"quarter_right_q1", 1, 0, 0, 9, -4, 9, -4},
                      MoveCase{"quarter_down_q2", 2, 0, 0, -8, 13, -8, 13},
                      MoveCase{"quarter_q0_stays_full", 0, 0, 0, 9, -4, 8, -4},
                      MoveCase{"quarter_desktop_rc1_stays_full", 1, 1, 1, 9, -4, 8, -4},
                      MoveCase{"quarter_desktop_rc1_q2_stays_full", 2, 1, 1, -8, 13, -8, 12},
                      MoveCase{"quarter_rc1_without_desktop_refines", 1, 1, 0, 9, -4, 9, -4}),
    [](const ::testing::TestParamInfo<MoveCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Unchanged content: P_Skip once a neighbour is P_Skip, cost map 0.

TEST(InterSkip, UnchangedMacroblocksBecomeSkipWithCostZero) {
  struct Case {
    const char *name;
    uint32_t disableFastSkip;
    bool searched;  // the 16x16 search ran before the skip decision
  };
  const Case cases[] = {{"early_skip_at_the_probe", 0, false}, {"skip_after_the_16x16_search", 1, true}};
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.name);
    InterPicture p(3, 2);
    p.Configure(1);
    const RefImage ref = Random(48, 32, 3);
    p.SetPictures(ref, ref);
    p.ctx()->fs.bDisableFastSkip = tc.disableFastSkip;
    // The first macroblock has no P_Skip neighbour: no probe, a zero 16x16
    // vector, which the coder turns into P_Skip; the next one probes.
    InterPicture::Decision first = p.Analyse(26, 0, 0);
    EXPECT_EQ(first.type, QZ264E_MB_P);
    EXPECT_EQ(first.mv[0][0], 0);
    EXPECT_EQ(first.mv[0][1], 0);
    InterPicture::Decision d = p.Analyse(26, 1, 0);
    EXPECT_EQ(d.type, QZ264E_MB_PSKIP);
    EXPECT_EQ(d.ref, 0);
    EXPECT_EQ(d.modeCost[0] != QZ264E_COST_NONE, tc.searched);
    EXPECT_EQ(p.Cost(1, 0), 0);
    EXPECT_EQ(p.Cost(2, 1), 0);
  }
}

// With bEarlySkip clear, a skippable probe and a 16x16 cost of 24 give
// P_Skip before the intra check; at 25 the intra check runs first and a
// cheaper intra macroblock wins.
TEST(InterSkip, SixteenBySixteenCostBelowTwentyFiveSkipsBeforeIntra) {
  struct Case {
    int cost;
    int wantType;
  };
  for (const Case &tc : {Case{24, QZ264E_MB_PSKIP}, Case{25, QZ264E_MB_I16x16}}) {
    SCOPED_TRACE(tc.cost);
    InterPicture p(2, 2);
    p.Configure(1);
    QZ264E_ENCODER *e = p.ctx();
    e->rc.bSkipUpdate = 1;  // the override accepts the skip candidate
    const int qp = 20;
    const int mvCost0 = 2 * e->stQuant.apMvCost[qp][0];
    const int intraCost = 3 * QP_LAMBDA_TABLE[qp];  // DC of 128 on flat 128, ue(2)
    ASSERT_LT(intraCost, 24);
    RefImage ref = Flat(32, 32, 128);
    const int sad = tc.cost - mvCost0;
    ASSERT_GT(sad, 0);
    for (int k = 0; k < sad; ++k) ref.y[(size_t)(k / 8) * 32 + 2 * (k % 8)] = 129;
    p.SetPictures(ref, Flat(32, 32, 128));
    const InterPicture::Decision d = p.Analyse(qp, 0, 0);
    EXPECT_EQ(d.modeCost[0], tc.cost);
    EXPECT_EQ(d.type, tc.wantType);
  }
}

// ---------------------------------------------------------------------------
// New content: intra, compared on the luma cost only.

TEST(InterIntra, NewContentBecomesIntraOnItsLumaCost) {
  InterPicture p(3, 3);
  p.Configure(2);
  const RefImage ref = Random(48, 48, 5);
  RefImage cur = ref;
  // Macroblock (1, 1): flat luma that Intra16x16 predicts well, random
  // chroma that the reference matches and intra chroma does not.
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 32; ++x) cur.y[(size_t)y * 48 + x] = 90;
  p.SetPictures(ref, cur);
  const InterPicture::Decision d = p.Analyse(26, 1, 1);
  EXPECT_EQ(d.type, QZ264E_MB_I16x16);
  EXPECT_EQ(d.ref, -1);
  // Unchanged neighbours stay inter.
  EXPECT_GE(p.Analyse(26, 0, 1).type, QZ264E_MB_P);
}

// At quality 0 and 1 the pre-analysis's intra flag makes the macroblock
// intra without an inter search; at quality 2 the search runs.
TEST(InterIntra, PreAnalysisIntraFlagShortcutsQualityZeroAndOne) {
  for (int q = 0; q < 3; ++q) {
    SCOPED_TRACE(q);
    InterPicture p(2, 2);
    p.Configure(q);
    const RefImage ref = Random(32, 32, 9);
    p.SetPictures(ref, ref);
    std::vector<uint32_t> pre(4, 0);
    pre[3] = QZ264E_PRE_INTRA;
    p.ctx()->stPre.puiPreType = pre.data();
    const InterPicture::Decision d = p.Analyse(26, 1, 1);
    if (q < 2) EXPECT_LT(d.type, QZ264E_MB_P);
    else EXPECT_GE(d.type, QZ264E_MB_P);
  }
}

// ---------------------------------------------------------------------------
// A P picture analysed, coded and written by the encoder: ffmpeg and our
// decoder reconstruct what the encoder reconstructed (deblocking off).

using ByteVec = std::vector<uint8_t>;

// Bit writer of the test's own parameter sets and slice headers (7.2).
class Bits {
 public:
  void U(int n, uint32_t v) {
    for (int i = n - 1; i >= 0; --i) Bit((v >> i) & 1u);
  }
  void Ue(uint32_t v) {
    const uint32_t x = v + 1;
    int len = 0;
    while ((x >> len) > 1) ++len;
    U(len, 0);
    U(len + 1, x);
  }
  void Se(int32_t v) { Ue(v > 0 ? (uint32_t)(2 * v - 1) : (uint32_t)(-2 * v)); }
  void Align() {
    while (n_ != 0) Bit(0);
  }
  void Trailing() {
    Bit(1);
    Align();
  }
  ByteVec Nal(int refIdc, int type) const {
    ByteVec out = {0, 0, 0, 1, (uint8_t)((refIdc << 5) | type)};
    int zeros = 0;
    for (uint8_t b : bytes_) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  void Bit(uint32_t b) {
    cur_ = (uint8_t)((cur_ << 1) | b);
    if (++n_ == 8) {
      bytes_.push_back(cur_);
      cur_ = 0;
      n_ = 0;
    }
  }
  ByteVec bytes_;
  uint8_t cur_ = 0;
  int n_ = 0;
};

// SPS, PPS and an I_PCM IDR picture of img (deblocking off).
std::vector<ByteVec> IdrStream(const RefImage &img, int wMb, int hMb) {
  Bits sps;
  sps.U(8, 66);
  sps.U(8, 0);
  sps.U(8, 30);
  sps.Ue(0);
  sps.Ue(0);  // log2_max_frame_num_minus4
  sps.Ue(0);  // pic_order_cnt_type
  sps.Ue(0);  // log2_max_pic_order_cnt_lsb_minus4
  sps.Ue(1);  // max_num_ref_frames
  sps.U(1, 0);
  sps.Ue(wMb - 1);
  sps.Ue(hMb - 1);
  sps.U(1, 1);
  sps.U(1, 1);
  sps.U(1, 0);
  sps.U(1, 0);
  sps.Trailing();
  Bits pps;
  pps.Ue(0);
  pps.Ue(0);
  pps.U(1, 0);
  pps.U(1, 0);
  pps.Ue(0);
  pps.Ue(0);
  pps.Ue(0);
  pps.U(1, 0);
  pps.U(2, 0);
  pps.Se(0);
  pps.Se(0);
  pps.Se(0);
  pps.U(1, 1);  // deblocking_filter_control_present_flag
  pps.U(1, 0);
  pps.U(1, 0);
  pps.Trailing();
  Bits idr;
  idr.Ue(0);
  idr.Ue(7);
  idr.Ue(0);
  idr.U(4, 0);
  idr.Ue(0);
  idr.U(4, 0);
  idr.U(1, 0);
  idr.U(1, 0);
  idr.Se(0);
  idr.Ue(1);  // disable_deblocking_filter_idc
  for (int mby = 0; mby < hMb; ++mby)
    for (int mbx = 0; mbx < wMb; ++mbx) {
      idr.Ue(25);  // I_PCM
      idr.Align();
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) idr.U(8, img.Y(16 * mbx + x, 16 * mby + y));
      for (int p = 0; p < 2; ++p)
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) idr.U(8, img.C(p, 8 * mbx + x, 8 * mby + y));
    }
  idr.Trailing();
  return {sps.Nal(3, 7), pps.Nal(3, 8), idr.Nal(3, 5)};
}

// Random texture smoothed by box filters: a search that follows the cost
// downhill finds its motion, intra prediction does not predict it.
RefImage Smooth(int w, int h, uint32_t seed) {
  RefImage img = Random(w, h, seed);
  std::vector<int> a(img.y.begin(), img.y.end()), t(a.size());
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int s = 0;
        for (int k = -2; k <= 2; ++k) s += a[(size_t)y * w + std::min(std::max(x + k, 0), w - 1)];
        t[(size_t)y * w + x] = s;
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int s = 0;
        for (int k = -2; k <= 2; ++k) s += t[(size_t)std::min(std::max(y + k, 0), h - 1) * w + x];
        a[(size_t)y * w + x] = s / 25;
      }
  }
  const auto mm = std::minmax_element(a.begin(), a.end());
  for (size_t i = 0; i < a.size(); ++i) img.y[i] = (uint8_t)(255 * (a[i] - *mm.first) / (*mm.second - *mm.first + 1));
  return img;
}

// A picture with every kind of change: moved by quarter samples, left and
// right or upper and lower halves and quadrants moved apart, new content
// (a ramp), unchanged areas.
RefImage MixedChange(const RefImage &ref, uint32_t seed) {
  RefImage cur = ref;
  std::mt19937 rnd(seed);
  const int wMb = ref.w / 16, hMb = ref.h / 16;
  for (int mby = 0; mby < hMb; ++mby)
    for (int mbx = 0; mbx < wMb; ++mbx) {
      const int kind = (int)(rnd() % 6);
      int v[4][2];
      for (auto &q : v) {
        q[0] = (int)(rnd() % 25) - 12;
        q[1] = (int)(rnd() % 25) - 12;
      }
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const int px = 16 * mbx + x, py = 16 * mby + y;
          uint8_t &s = cur.y[(size_t)py * ref.w + px];
          const int q = kind == 2 ? (x >= 8) : kind == 5 ? (y >= 8) : kind == 3 ? 2 * (y >= 8) + (x >= 8) : 0;
          if (kind == 0) continue;
          if (kind == 4) {
            s = (uint8_t)(60 + 4 * y);
            continue;
          }
          s = (uint8_t)mctest::LumaPred(ref, px, py, v[q][0], v[q][1], 0, 0);
        }
    }
  return cur;
}

struct StreamCase {
  const char *name;
  int quality;
  int qp;
};

class AnalysedPicture : public ::testing::TestWithParam<StreamCase> {};

TEST_P(AnalysedPicture, DecodersReconstructWhatTheEncoderReconstructed) {
  const StreamCase &tc = GetParam();
  const int wMb = 8, hMb = 6, w = 16 * wMb, h = 16 * hMb;
  InterPicture p(wMb, hMb);
  p.Configure(tc.quality);
  const RefImage ref = Smooth(w, h, 21);
  p.SetPictures(ref, MixedChange(ref, 7));

  std::vector<uint8_t> buf(1 << 16, 0);
  QZ264E_BITWRITER bw = {buf.data(), buf.data(), buf.data() + buf.size(), 0, 8};
  int counts[7] = {};
  int parts[17] = {};
  p.Encode(
      tc.qp, nullptr,
      [&](int, int) {
        counts[p.mb().iMbType]++;
        if (p.mb().iMbType == QZ264E_MB_P || p.mb().iMbType == QZ264E_MB_P8x8) parts[p.mb().iPartition]++;
      },
      &bw);
  const uint32_t bits = QZ264E_BsBitCount(&bw);
  QZ264E_BsRbspTrailingBits(&bw);
  EXPECT_GT(counts[QZ264E_MB_I16x16], 0);
  const uint8_t *coded = p.ctx()->astPic[0].pMbType;
  EXPECT_GT(std::count(coded, coded + wMb * hMb, (uint8_t)QZ264E_MB_PSKIP), 0);
  EXPECT_GT(parts[QZ264E_PART_16x16], 0);
  if (tc.quality != 1) {
    EXPECT_GT(parts[QZ264E_PART_16x8], 0);
    EXPECT_GT(parts[QZ264E_PART_8x16], 0);
    EXPECT_GT(parts[QZ264E_PART_8x8], 0);
  }

  Bits slice;
  slice.Ue(0);
  slice.Ue(5);
  slice.Ue(0);
  slice.U(4, 1);  // frame_num
  slice.U(4, 2);  // pic_order_cnt_lsb
  slice.U(1, 0);  // num_ref_idx_active_override_flag
  slice.U(1, 0);  // ref_pic_list_modification_flag_l0
  slice.U(1, 0);  // adaptive_ref_pic_marking_mode_flag
  slice.Se(tc.qp - 26);
  slice.Ue(1);
  for (uint32_t i = 0; i < bits; ++i) slice.U(1, (buf[i / 8] >> (7 - i % 8)) & 1u);
  slice.Trailing();
  std::vector<ByteVec> nals = IdrStream(ref, wMb, hMb);
  nals.push_back(slice.Nal(2, 1));

  ByteVec want((size_t)w * h * 3 / 2);
  mbtest::EncContext &b = p.mc().base();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) want[(size_t)y * w + x] = b.RecY(x, y);
  for (int pl = 0; pl < 2; ++pl)
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) want[(size_t)w * h * (4 + pl) / 4 + (size_t)y * (w / 2) + x] = b.RecC(pl, x, y);

  std::string error;
  const std::vector<ByteVec> ours = qz264e_flow_test::OurDecode(nals, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(ours.size(), 2u);
  EXPECT_EQ(qz264e_flow_test::FirstDiff(ours[1], want, w, h), "") << "our decoder";

  if (!qz264e_flow_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  nuvi::testing::TempDir tmp;
  ByteVec stream;
  for (const ByteVec &n : nals) stream.insert(stream.end(), n.begin(), n.end());
  qz264e_flow_test::WriteBytes(tmp.file("p.264"), stream);
  ASSERT_TRUE(qz264e_flow_test::FfmpegDecode(tmp.file("p.264"), tmp.file("p.yuv")));
  const ByteVec dec = qz264e_flow_test::ReadBytes(tmp.file("p.yuv"));
  ASSERT_EQ(dec.size(), 2 * want.size());
  const ByteVec second(dec.begin() + (std::ptrdiff_t)want.size(), dec.end());
  EXPECT_EQ(qz264e_flow_test::FirstDiff(second, want, w, h), "") << "ffmpeg";
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalysedPicture,
                         ::testing::Values(StreamCase{"quality0", 0, 26}, StreamCase{"quality1", 1, 30},
                                           StreamCase{"quality2", 2, 22}),
                         [](const ::testing::TestParamInfo<StreamCase> &i) { return std::string(i.param.name); });

}  // namespace
