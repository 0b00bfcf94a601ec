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

// The refinement gate: no refinement when the best cost is below
// (QP + 10) x iFMEThresh, nor in non-reference (small) pictures under
// bSkipFmeSmallP; reference pictures refine under it.
TEST(InterRefineGate, ThresholdAndSmallPictureSwitch) {
  struct Case {
    const char *name;
    int fmeThresh, skipFmeSmallP;
    uint32_t refFrame;
    int wantX;
  };
  const Case cases[] = {
      {"no_threshold_refines", 0, 0, 1, 9},
      {"cost_below_threshold_keeps_full", 50, 0, 1, 8},
      {"small_p_switch_in_a_reference_picture_refines", 0, 1, 1, 9},
      {"small_p_switch_in_a_non_reference_picture_keeps_full", 0, 1, 0, 8},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.name);
    InterPicture p(3, 3);
    p.Configure(1);
    QZ264E_ENCODER *e = p.ctx();
    e->cfg.stCtrl.iFMEThresh = tc.fmeThresh;
    e->cfg.stCtrl.bSkipFmeSmallP = tc.skipFmeSmallP;
    e->fs.bRefFrame = tc.refFrame;
    // Smooth content: the quarter-sample difference costs little.
    const RefImage ref = Smooth(48, 48, 17);
    p.SetPictures(ref, Moved(ref, 9, -4));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) p.SetPreMv(x, y, 8, -4);
    const InterPicture::Decision d = p.Analyse(26, 1, 1);
    if (tc.fmeThresh > 0) {
      ASSERT_LT(d.modeCost[0], (26 + 10) * tc.fmeThresh);
    }
    EXPECT_EQ(d.type, QZ264E_MB_P);
    EXPECT_EQ(d.mv[0][0], tc.wantX);
    EXPECT_EQ(d.mv[0][1], -4);
  }
}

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

// Which skip probe runs: the fast one (SATD against the QP's thresholds)
// accepts a luma offset of 6 that the full one (quantised residual)
// refuses. Fast: RC type not 0, fast skip allowed, and either a static
// zero-vector macroblock at a quality with static fast skip, or decoder
// information saying P_Skip with a zero vector.
TEST(InterSkip, FastOrFullProbe) {
  struct Case {
    const char *name;
    int quality, rcType;
    uint32_t disableFastSkip, preType;
    int decMode;  // -1 no decoder information
    bool wantSkip;
  };
  const Case cases[] = {
      {"static_quality1_rc1_fast", 1, 1, 0, QZ264E_PRE_STATIC_ZERO, -1, true},
      {"not_static_full", 1, 1, 0, 0, -1, false},
      {"quality2_has_no_static_fast_skip", 2, 1, 0, QZ264E_PRE_STATIC_ZERO, -1, false},
      {"rc0_full", 1, 0, 0, QZ264E_PRE_STATIC_ZERO, -1, false},
      {"fast_skip_disabled_full", 1, 1, 1, QZ264E_PRE_STATIC_ZERO, -1, false},
      {"decoder_skip_fast", 2, 1, 0, 0, 10, true},
      {"decoder_16x16_full", 2, 1, 0, 0, 5, false},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.name);
    InterPicture p(2, 1);
    p.Configure(tc.quality, tc.rcType);
    QZ264E_ENCODER *e = p.ctx();
    const RefImage ref = Random(32, 16, 19);
    RefImage cur = ref;
    for (int y = 0; y < 16; ++y)
      for (int x = 16; x < 32; ++x) {
        uint8_t &v = cur.y[(size_t)y * 32 + x];
        v = (uint8_t)std::min(255, v + 6);
      }
    p.SetPictures(ref, cur);
    std::vector<uint32_t> pre(2, tc.preType);
    e->stPre.puiPreType = pre.data();
    std::vector<uint8_t> info(12, 0);
    if (tc.decMode >= 0) {
      info[0] = info[6] = (uint8_t)tc.decMode;
      e->mb.pDecInfo = info.data();
      e->mb.bUseDecInfo = 1;
    }
    const InterPicture::Decision d = p.Analyse(26, 1, 0, [&](int, int) { e->fs.bDisableFastSkip = tc.disableFastSkip; });
    EXPECT_EQ(p.ctx()->astPic[0].pMbType[0], QZ264E_MB_PSKIP);  // the unchanged neighbour
    EXPECT_EQ(d.type == QZ264E_MB_PSKIP, tc.wantSkip) << d.type;
  }
}

// A macroblock inside a pure-background rectangle (label 1) is taken as
// P_Skip without a check when one slice thread keeps bBlackBorderFast on;
// otherwise its label is dropped while bDisableFastSkip is set. More than
// one slice thread switches bBlackBorderFast off for good.
TEST(InterSkip, PureBackgroundLabel) {
  struct Case {
    const char *name;
    int threads;
    int blackBorderFast;
    uint32_t disableFastSkip;
    bool wantSkip;
    uint8_t wantLabel;
  };
  const Case cases[] = {
      {"one_thread_fast", 1, 1, 1, true, 1},
      {"two_threads", 2, 1, 1, false, 0},
      {"fast_off_fast_skip_disabled", 1, 0, 1, false, 0},
      {"fast_off_fast_skip_allowed", 1, 0, 0, true, 1},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.name);
    InterPicture p(3, 3);
    p.Configure(1);
    QZ264E_ENCODER *e = p.ctx();
    e->cfg.iSliceThreads = tc.threads;
    e->cfg.stCtrl.bBlackBorderFast = tc.blackBorderFast;
    const RefImage ref = Random(48, 48, 13);
    RefImage cur = ref;
    const RefImage other = Random(48, 48, 14);
    for (int y = 16; y < 32; ++y)
      for (int x = 16; x < 32; ++x) cur.y[(size_t)y * 48 + x] = other.y[(size_t)y * 48 + x];
    p.SetPictures(ref, cur);
    std::vector<uint8_t> labels(9, 0);
    labels[4] = QZ264E_LABEL_PURE_BGD;
    e->stPre.pucLabel = labels.data();
    const InterPicture::Decision d = p.Analyse(26, 1, 1, [&](int, int) { e->fs.bDisableFastSkip = tc.disableFastSkip; });
    EXPECT_EQ(d.type == QZ264E_MB_PSKIP, tc.wantSkip) << d.type;
    EXPECT_EQ(labels[4], tc.wantLabel);
    EXPECT_EQ(p.mb().bBlackBorderFastOff, tc.threads > 1 ? 1u : 0u);
    if (tc.threads > 1) {
      // Back to one thread: the switch stays off.
      e->cfg.iSliceThreads = 1;
      labels[4] = QZ264E_LABEL_PURE_BGD;
      EXPECT_NE(p.Analyse(26, 1, 1, [&](int, int) { e->fs.bDisableFastSkip = 1; }).type, QZ264E_MB_PSKIP);
    }
  }
}

// bPreProcSkipFast with one slice thread clears bDisableFastSkip for the
// rest of the picture once a skip probe runs; more than one slice thread
// switches it off for good.
TEST(InterSkip, PreProcSkipFastClearsTheFastSkipBar) {
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    InterPicture p(3, 1);
    p.Configure(1);
    QZ264E_ENCODER *e = p.ctx();
    e->cfg.iSliceThreads = threads;
    e->cfg.stCtrl.bPreProcSkipFast = 1;
    const RefImage ref = Random(48, 16, 15);
    p.SetPictures(ref, ref);
    p.Encode(26);
    EXPECT_EQ(e->fs.bDisableFastSkip, threads == 1 ? 0u : 1u);
    EXPECT_EQ(p.mb().bPreProcSkipFastOff, threads == 1 ? 0u : 1u);
  }
}

// ---------------------------------------------------------------------------
// New content: intra, compared on the luma cost only (plus the longer
// macroblock type of intra).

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
  // Intra4x4: its inner blocks predict from the flat blocks before them.
  EXPECT_EQ(d.type, QZ264E_MB_I4x4);
  EXPECT_EQ(d.ref, -1);
  // Unchanged neighbours stay inter.
  EXPECT_GE(p.Analyse(26, 0, 1).type, QZ264E_MB_P);
}

// An unchanged flat area: Intra16x16 predicts it as well as the zero
// vector, so only intra's longer macroblock type keeps it inter, at every
// QP (without it, whole pictures of unchanged macroblocks went intra).
TEST(InterIntra, UnchangedFlatAreaStaysInter) {
  for (int qp : {20, 36, 48, 51}) {
    SCOPED_TRACE(qp);
    InterPicture p(3, 3);
    p.Configure(1);
    const RefImage ref = Flat(48, 48, 90);
    p.SetPictures(ref, ref);
    EXPECT_GE(p.Analyse(qp, 1, 1).type, QZ264E_MB_P);
  }
}

// The pre-analysis's intra flag (measured at half resolution, where a
// scroll of a few pixels is lost) does not decide: at every quality level
// an unchanged macroblock stays inter.
TEST(InterIntra, PreAnalysisIntraFlagDoesNotDecide) {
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
    EXPECT_GE(d.type, QZ264E_MB_P);
  }
}

// ---------------------------------------------------------------------------
// Sub-partitions: searched at the quality levels that enable them, on
// content whose halves move apart; the neighbour cache carries the vectors
// that the partitions' predictors pick up.

struct SplitCase {
  const char *name;
  int quality;
  uint32_t preType;
  bool columns;  // left and right halves (else upper and lower) move apart
  int wantPart;
};

class SplitBlock : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitBlock, ChoosesThePartitionOfTheMotion) {
  const SplitCase &tc = GetParam();
  InterPicture p(3, 3);
  p.Configure(tc.quality);
  const RefImage ref = Random(48, 48, 31);
  RefImage cur = ref;
  const int16_t u[2] = {-12, 0}, v[2] = {12, 0};
  // Macroblock (1, 1): left 8 columns by u and right 8 by v, or upper 7 rows
  // by u and lower 9 by v (so that v is the better 16x16 vector).
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 32; ++x) {
      const bool second = tc.columns ? x >= 24 : y >= 23;
      const int16_t *m = second ? v : u;
      cur.y[(size_t)y * 48 + x] = (uint8_t)mctest::LumaPred(ref, x, y, m[0], m[1], 0, 0);
    }
  p.SetPictures(ref, cur);
  std::vector<uint32_t> pre(9, 0);
  pre[4] = tc.preType;
  p.ctx()->stPre.puiPreType = pre.data();
  const InterPicture::Decision d = p.Analyse(26, 1, 1, [&](int x, int) {
    QZ264E_MB_CACHE *c = &p.mb().stCache;
    const int16_t *cells[9];
    // above-left, above (two), above-right, left (two)
    const int16_t *colCase[9] = {u, v, u, v, u, nullptr, nullptr, nullptr, u};
    const int16_t *rowCase[9] = {u, u, u, u, u, nullptr, nullptr, nullptr, v};
    memcpy(cells, tc.columns ? colCase : rowCase, sizeof(cells));
    for (int k : {0, 1, 2, 3, 4, 8}) {
      c->astMv[k][0] = cells[k][0];
      c->astMv[k][1] = cells[k][1];
    }
    for (int n = 0; n < 4; ++n) {
      c->acRef[n] = 0;
      c->aiNbType[n] = QZ264E_MB_P;
    }
    const int16_t *left = tc.columns ? u : v;
    p.mb().apMvRow[0][x - 1][0] = left[0];
    p.mb().apMvRow[0][x - 1][1] = left[1];
    p.mb().apMvRow[1][x][0] = u[0];
    p.mb().apMvRow[1][x][1] = u[1];
  });
  EXPECT_EQ(d.part, tc.wantPart);
  EXPECT_EQ(d.type, tc.wantPart == QZ264E_PART_8x8 ? QZ264E_MB_P8x8 : QZ264E_MB_P);
  const bool searched = tc.quality != 1 && !(tc.preType & QZ264E_PRE_INTER_CHEAP);
  EXPECT_EQ(d.modeCost[3] != QZ264E_COST_NONE, searched);
  if (tc.wantPart == QZ264E_PART_8x16) {
    EXPECT_EQ(d.mv[0][0], u[0]);  // left half
    EXPECT_EQ(d.mv[1][0], v[0]);  // right half
    EXPECT_EQ(d.mv[2][0], u[0]);
    EXPECT_EQ(d.mv[3][0], v[0]);
  } else if (tc.wantPart == QZ264E_PART_16x8) {
    EXPECT_EQ(d.mv[2][0], v[0]);  // lower half
    EXPECT_EQ(d.mv[3][0], v[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitBlock,
    ::testing::Values(SplitCase{"columns_q0", 0, 0, true, QZ264E_PART_8x16},
                      SplitCase{"columns_q2", 2, 0, true, QZ264E_PART_8x16},
                      SplitCase{"rows_q0", 0, 0, false, QZ264E_PART_16x8},
                      SplitCase{"rows_q2", 2, 0, false, QZ264E_PART_16x8},
                      SplitCase{"columns_q1_has_no_sub_partitions", 1, 0, true, QZ264E_PART_16x16},
                      SplitCase{"rows_q1_has_no_sub_partitions", 1, 0, false, QZ264E_PART_16x16},
                      SplitCase{"cheap_inter_flag_skips_them", 2, QZ264E_PRE_INTER_CHEAP, true, QZ264E_PART_16x16}),
    [](const ::testing::TestParamInfo<SplitCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Two active references: the reference cost on every search, the lower
// index on equal costs.

TEST(InterRefs, TwoReferencesCostOneBitAndTieToTheLowerIndex) {
  struct Case {
    const char *name;
    bool sameContent;  // reference 0 holds the current content too
    int wantRef;
  };
  for (const Case &tc : {Case{"equal_costs_keep_reference_0", true, 0}, Case{"better_reference_1", false, 1}}) {
    SCOPED_TRACE(tc.name);
    InterPicture p(2, 2);
    p.Configure(1);
    QZ264E_ENCODER *e = p.ctx();
    const RefImage cur = Random(32, 32, 41);
    // Reference 1 (record 2) holds the current content.
    const int ys = e->cfg.iLumaStride, cs = e->cfg.iChromaStride;
    std::vector<uint8_t> planes[4], uv((size_t)cs * (32 / 2 + 32), 0);
    for (auto &pl : planes) pl.assign((size_t)ys * (32 + 64), 0);
    std::vector<int8_t> refIdx(4, -1);
    std::vector<int16_t> mvs(32, 0);
    QZ264E_PICTURE *r1 = &e->astPic[2];
    for (int k = 0; k < 4; ++k) r1->apY[k] = planes[k].data();
    r1->pUV = uv.data();
    r1->pRefIdx = refIdx.data();
    r1->pMv = reinterpret_cast<int16_t(*)[2]>(mvs.data());
    r1->iFrameType = QZ264E_FRAME_IDR;
    for (int y = 0; y < 32; ++y) {
      memcpy(planes[0].data() + (size_t)(y + 32) * ys + 32, &cur.y[(size_t)y * 32], 32);
      for (int x = 0; x < 16 && y < 16; ++x) {
        uv[(size_t)(y + 16) * cs + 32 + 2 * x] = cur.cb[(size_t)y * 16 + x];
        uv[(size_t)(y + 16) * cs + 33 + 2 * x] = cur.cr[(size_t)y * 16 + x];
      }
    }
    QZ264E_PICTURE *keep = e->fs.pCurPic;
    e->fs.pCurPic = r1;
    for (int row = 0; row < 2; ++row) QZ264E_FilterHPelRaw(e, row);
    e->fs.pCurPic = keep;
    p.SetPictures(tc.sameContent ? cur : Random(32, 32, 42), cur);
    e->fs.iActiveRefs = 2;
    e->slice.stHeader.num_ref_idx_l0_active = 2;
    const InterPicture::Decision d = p.Analyse(26, 0, 0);
    EXPECT_EQ(d.type, QZ264E_MB_P);
    EXPECT_EQ(d.ref, tc.wantRef);
    // A perfect match at the zero vector: its vector cost and one bit.
    EXPECT_EQ(d.modeCost[0], 2 * e->stQuant.apMvCost[26][0] + QP_LAMBDA_TABLE[26]);
  }
}

// ---------------------------------------------------------------------------
// Vector limits, forced intra refresh, the fast-intra hint.

TEST(InterLimits, VectorLimitsOfEveryMacroblock) {
  struct Case {
    int wMb, hMb;
  };
  for (const Case &tc : {Case{3, 2}, Case{40, 2}, Case{2, 20}}) {
    SCOPED_TRACE(std::to_string(tc.wMb) + "x" + std::to_string(tc.hMb));
    InterPicture p(tc.wMb, tc.hMb);
    p.Configure(1);
    const RefImage ref = Random(16 * tc.wMb, 16 * tc.hMb, 2);
    p.SetPictures(ref, ref);
    p.Encode(26, nullptr, [&](int x, int y) {
      const int16_t *l = p.mb().asMvLimit;
      auto expect = [](const int16_t *got, int pos, int count) {
        const int lo = 4 * (-16 * pos - 24), hi = 4 * (16 * (count - pos) + 8);
        const int clo = std::max(lo, -512), chi = std::min(hi, 512);
        const int want[6] = {lo, hi, clo, chi, clo + 20, chi - 20};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], want[k]) << "value " << k << " at " << pos;
      };
      expect(l + QZ264E_MVLIM_MIN_X, x, tc.wMb);
      expect(l + QZ264E_MVLIM_MIN_Y, y, tc.hMb);
      EXPECT_EQ(p.mb().iMvMinX, l[QZ264E_MVLIM_MIN_X]);
      EXPECT_EQ(p.mb().iMvMaxY, l[QZ264E_MVLIM_MAX_Y]);
      if (x == 0) {
        EXPECT_EQ(l[QZ264E_MVLIM_MIN_X], -96);
      }
    });
  }
}

// Motion far beyond the picture edges: every decided vector stays inside
// its macroblock's limits.
TEST(InterLimits, VectorsStayInsideTheLimits) {
  struct Case {
    int quality, mx, my;
  };
  for (const Case &tc : {Case{0, -160, 140}, Case{1, 161, -150}, Case{2, -163, -161}}) {
    SCOPED_TRACE(std::to_string(tc.quality) + ": " + std::to_string(tc.mx) + "," + std::to_string(tc.my));
    InterPicture p(4, 3);
    p.Configure(tc.quality);
    const RefImage ref = Smooth(64, 48, 23);
    p.SetPictures(ref, Moved(ref, tc.mx, tc.my));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) p.SetPreMv(x, y, tc.mx & ~3, tc.my & ~3);
    int inter = 0;
    p.Encode(26, nullptr, [&](int x, int y) {
      const QZ264E_MB_STATE &m = p.mb();
      if (m.iMbType < QZ264E_MB_P) return;
      ++inter;
      for (int c : {5, 6, 9, 10}) {
        EXPECT_GE(m.stCache.astMv[c][0], m.iMvMinX) << x << "," << y;
        EXPECT_LE(m.stCache.astMv[c][0], m.iMvMaxX) << x << "," << y;
        EXPECT_GE(m.stCache.astMv[c][1], m.iMvMinY) << x << "," << y;
        EXPECT_LE(m.stCache.astMv[c][1], m.iMvMaxY) << x << "," << y;
      }
    });
    EXPECT_GT(inter, 0);
  }
}

TEST(InterRefresh, MacroblocksOfTheRefreshPhaseAreIntra) {
  struct Case {
    const char *name;
    int period;
    uint32_t phase;
  };
  for (const Case &tc : {Case{"period_3_phase_1", 3, 1}, Case{"period_5_phase_0", 5, 0}, Case{"off", 0, 0}}) {
    SCOPED_TRACE(tc.name);
    InterPicture p(4, 3);
    p.Configure(1);
    p.ctx()->cfg.stCtrl.iMIR = tc.period;
    p.ctx()->cfg.uiMirCounter = tc.phase;
    const RefImage ref = Random(64, 48, 8);
    p.SetPictures(ref, ref);
    int intra = 0;
    p.Encode(26, nullptr, [&](int x, int y) {
      const int idx = y * 4 + x;
      const bool forced = tc.period > 0 && idx % tc.period == (int)tc.phase;
      EXPECT_EQ(p.mb().iMbType < QZ264E_MB_P, forced) << "macroblock " << idx;
      intra += forced;
      EXPECT_EQ(p.ctx()->slice.iIntraMbCount, intra);
    });
  }
}

// Neighbours that are not available count as inter: in the first row the
// hint needs more than four macroblocks of the slice before it, an inter
// left neighbour and an inter co-located macroblock.
TEST(InterHint, FastIntraHintFromNeighboursAndTheColocatedMacroblock) {
  struct Case {
    const char *name;
    uint8_t colocated;
    int firstHinted;  // -1 none
  };
  for (const Case &tc : {Case{"colocated_inter", QZ264E_MB_P, 5}, Case{"colocated_intra", QZ264E_MB_I16x16, -1}}) {
    SCOPED_TRACE(tc.name);
    InterPicture p(8, 1);
    p.Configure(1);
    const RefImage ref = Random(128, 16, 6);
    p.SetPictures(ref, ref);
    std::vector<uint8_t> types(8, tc.colocated);
    p.ctx()->astPic[1].pMbType = types.data();
    p.Encode(26, nullptr, [&](int x, int) {
      const bool want = tc.firstHinted >= 0 && x >= tc.firstHinted;
      EXPECT_EQ(p.mb().bFastIntraHint != 0, want) << "macroblock " << x;
    });
  }
}

// ---------------------------------------------------------------------------
// Motion-vector predictors and the P_Skip vector against a model of 8.4.1.3
// and 8.4.1.1 that finds each neighbour from its sample position.

struct NbMb {
  bool avail = false;
  int ref = -1;          // -1 intra
  int16_t mv[4][2] = {};  // 8x8 blocks in raster order
};

struct MvLayout {
  NbMb nb[4];            // above-left, above, above-right, left
  int curRef = 0;
  int16_t cur[4][2] = {};  // the current macroblock's 8x8 blocks found so far
};

struct ModelNb {
  bool avail;
  int ref;
  int mv[2];
};

// Partitions by context k of the analysis: position, size, 8x8 blocks.
struct ModelPart {
  int x, y, w, h;
  int blocks[4];
  int nBlocks;
};
const ModelPart kModelParts[9] = {
    {0, 0, 16, 16, {0, 1, 2, 3}, 4}, {0, 0, 16, 8, {0, 1}, 2}, {0, 8, 16, 8, {2, 3}, 2},
    {0, 0, 8, 16, {0, 2}, 2},        {8, 0, 8, 16, {1, 3}, 2}, {0, 0, 8, 8, {0}, 1},
    {8, 0, 8, 8, {1}, 1},            {0, 8, 8, 8, {2}, 1},     {8, 8, 8, 8, {3}, 1},
};

// The neighbour covering luma sample (px, py) of the macroblock's frame for
// partition k (6.4.11.7): inside the current macroblock only the blocks of
// earlier partitions are available.
ModelNb Neighbour(const MvLayout &l, int k, int px, int py) {
  ModelNb n = {false, -1, {0, 0}};
  const int bx = ((px + 16) % 16) / 8, by = ((py + 16) % 16) / 8, blk = 2 * by + bx;
  const NbMb *mb = nullptr;
  if (py < 0) {
    mb = px < 0 ? &l.nb[0] : (px >= 16 ? &l.nb[2] : &l.nb[1]);
  } else if (px < 0) {
    mb = &l.nb[3];
  } else if (px >= 16) {
    return n;  // the macroblock to the right is not coded yet
  } else {
    const ModelPart &part = kModelParts[k];
    for (int i = 0; i < part.nBlocks; ++i)
      if (part.blocks[i] == blk) return n;  // the partition itself
    // Earlier partitions of the same shape precede it in coding order.
    const bool earlier = k == 0 ? false : (k <= 2 ? blk < 2 && k == 2 : k <= 4 ? (blk % 2 == 0 && k == 4) : blk < k - 5);
    if (!earlier) return n;
    n.avail = true;
    n.ref = l.curRef;
    n.mv[0] = l.cur[blk][0];
    n.mv[1] = l.cur[blk][1];
    return n;
  }
  if (!mb->avail) return n;
  n.avail = true;
  n.ref = mb->ref;
  if (mb->ref >= 0) {
    n.mv[0] = mb->mv[blk][0];
    n.mv[1] = mb->mv[blk][1];
  }
  return n;
}

// 8.4.1.3 for partition k and reference ref.
void ModelMvp(const MvLayout &l, int k, int ref, int out[2]) {
  const ModelPart &p = kModelParts[k];
  ModelNb a = Neighbour(l, k, p.x - 1, p.y), b = Neighbour(l, k, p.x, p.y - 1);
  ModelNb c = Neighbour(l, k, p.x + p.w, p.y - 1);
  if (!c.avail) c = Neighbour(l, k, p.x - 1, p.y - 1);
  const bool top16x8 = k == 1, bottom16x8 = k == 2, left8x16 = k == 3, right8x16 = k == 4;
  const ModelNb *pick = nullptr;
  if (top16x8 && b.ref == ref) pick = &b;
  if (bottom16x8 && a.ref == ref) pick = &a;
  if (left8x16 && a.ref == ref) pick = &a;
  if (right8x16 && c.ref == ref) pick = &c;
  if (pick == nullptr) {
    if (!b.avail && !c.avail && a.avail) b = c = a;
    const int matches = (a.ref == ref) + (b.ref == ref) + (c.ref == ref);
    if (matches == 1) pick = a.ref == ref ? &a : (b.ref == ref ? &b : &c);
  }
  for (int i = 0; i < 2; ++i) {
    out[i] = pick != nullptr ? pick->mv[i]
                             : std::max(std::min(a.mv[i], b.mv[i]), std::min(std::max(a.mv[i], b.mv[i]), c.mv[i]));
  }
}

// 8.4.1.1: the P_Skip vector.
void ModelSkip(const MvLayout &l, int out[2]) {
  const ModelNb a = Neighbour(l, 0, -1, 0), b = Neighbour(l, 0, 0, -1);
  out[0] = out[1] = 0;
  if (!a.avail || !b.avail) return;
  if (a.ref == 0 && a.mv[0] == 0 && a.mv[1] == 0) return;
  if (b.ref == 0 && b.mv[0] == 0 && b.mv[1] == 0) return;
  ModelMvp(l, 0, 0, out);
}

// The layout in the neighbour cache, as the cache and the analysis leave it.
void FillCache(QZ264E_MB_CACHE *c, const MvLayout &l) {
  memset(c->astMv, 0, sizeof(c->astMv));
  for (int n = 0; n < 4; ++n) {
    c->acRef[n] = (int8_t)(l.nb[n].avail ? l.nb[n].ref : -2);
    c->aiNbType[n] = !l.nb[n].avail ? -1 : (l.nb[n].ref < 0 ? QZ264E_MB_I16x16 : QZ264E_MB_P);
  }
  c->acRef[4] = (int8_t)l.curRef;
  c->acRef[5] = -2;
  auto put = [&](int cell, const NbMb &mb, int blk) {
    const bool inter = mb.avail && mb.ref >= 0;
    c->astMv[cell][0] = inter ? mb.mv[blk][0] : 0;
    c->astMv[cell][1] = inter ? mb.mv[blk][1] : 0;
  };
  put(0, l.nb[0], 3);
  put(1, l.nb[1], 2);
  put(2, l.nb[1], 3);
  put(3, l.nb[2], 2);
  put(4, l.nb[3], 1);
  put(8, l.nb[3], 3);
  static const int kCells[4] = {5, 6, 9, 10};
  for (int k = 0; k < 4; ++k) {
    c->astMv[kCells[k]][0] = l.cur[k][0];
    c->astMv[kCells[k]][1] = l.cur[k][1];
  }
}

MvLayout RandomLayout(std::mt19937 &rnd) {
  MvLayout l;
  auto v = [&]() { return (int16_t)((int)(rnd() % 7) - 3); };
  for (NbMb &n : l.nb) {
    n.avail = rnd() % 5 != 0;
    n.ref = (int)(rnd() % 3) - 1;
    for (auto &m : n.mv) {
      m[0] = v();
      m[1] = v();
    }
  }
  l.curRef = (int)(rnd() % 2);
  for (auto &m : l.cur) {
    m[0] = v();
    m[1] = v();
  }
  return l;
}

class InterMvp : public ::testing::Test {
 protected:
  InterMvp() : p_(2, 2) { p_.Configure(2); }
  QZ264E_MB_STATE &mb() { return p_.mb(); }
  QZ264E_ME_CTX *Part(int k) { return k == 0 ? &mb().st16x16 : &mb().astSubPart[k - 1]; }
  InterPicture p_;
};

TEST_F(InterMvp, EveryPartitionPredictsAsTheStandard) {
  std::mt19937 rnd(60);
  for (int n = 0; n < 400; ++n) {
    const MvLayout l = RandomLayout(rnd);
    FillCache(&mb().stCache, l);
    for (int ref = 0; ref < 2; ++ref) {
      for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE("layout " + std::to_string(n) + " partition " + std::to_string(k) + " ref " +
                     std::to_string(ref));
        int want[2];
        ModelMvp(l, k, ref, want);
        QZ264E_GetMVP(ref, Part(k));
        EXPECT_EQ(Part(k)->stMvp[0], want[0]);
        EXPECT_EQ(Part(k)->stMvp[1], want[1]);
        if (k == 0) {
          int16_t mvp[2] = {99, 99};
          QZ264E_Get16x16MVP(&mb().stCache, 0, ref, mvp);
          EXPECT_EQ(mvp[0], want[0]);
          EXPECT_EQ(mvp[1], want[1]);
        }
      }
    }
    if (HasFailure()) break;
  }
}

// Layouts named by what they show, with the literal answers of 8.4.1.3.
TEST_F(InterMvp, NamedLayouts) {
  struct Case {
    const char *name;
    int k;
    std::function<void(MvLayout &)> make;
    int want[2];
  };
  auto inter = [](NbMb &n, int ref, int x, int y) {
    n.avail = true;
    n.ref = ref;
    for (auto &m : n.mv) {
      m[0] = (int16_t)x;
      m[1] = (int16_t)y;
    }
  };
  const Case cases[] = {
      {"no_neighbours_zero", 0, [](MvLayout &) {}, {0, 0}},
      {"left_only_takes_left", 0, [&](MvLayout &l) { inter(l.nb[3], 0, 7, -5); }, {7, -5}},
      {"above_right_missing_takes_above_left", 0,
       [&](MvLayout &l) {
         inter(l.nb[3], 0, 1, 1);
         inter(l.nb[1], 0, 9, 9);
         inter(l.nb[0], 0, 4, 6);
       },
       {4, 6}},
      {"one_matching_reference_wins_over_median", 0,
       [&](MvLayout &l) {
         inter(l.nb[3], 1, 1, 1);
         inter(l.nb[1], 0, 9, 9);
         inter(l.nb[2], 1, 2, 2);
       },
       {9, 9}},
      {"top_16x8_takes_above", 1,
       [&](MvLayout &l) {
         inter(l.nb[3], 0, 1, 1);
         inter(l.nb[1], 0, 20, -8);
         inter(l.nb[2], 0, 2, 2);
       },
       {20, -8}},
      {"bottom_16x8_takes_left", 2,
       [&](MvLayout &l) {
         inter(l.nb[3], 0, -6, 3);
         l.cur[0][0] = l.cur[1][0] = 40;
       },
       {-6, 3}},
      {"bottom_16x8_with_left_on_another_reference_takes_the_one_match", 2,
       [&](MvLayout &l) {
         inter(l.nb[3], 1, -6, 3);
         l.curRef = 0;
         l.cur[0][0] = l.cur[1][0] = 40;
       },
       {40, 0}},
      {"right_8x16_takes_above_right", 4,
       [&](MvLayout &l) {
         inter(l.nb[1], 0, 1, 1);
         inter(l.nb[2], 0, -12, 16);
       },
       {-12, 16}},
      {"block_3_never_sees_its_above_right", 8,
       [&](MvLayout &l) {
         for (int b = 0; b < 3; ++b) {
           l.cur[b][0] = (int16_t)(10 * b);
           l.cur[b][1] = 0;
         }
       },
       {10, 0}},
  };
  for (const Case &tc : cases) {
    SCOPED_TRACE(tc.name);
    MvLayout l;
    tc.make(l);
    int model[2];
    ModelMvp(l, tc.k, 0, model);
    EXPECT_EQ(model[0], tc.want[0]);
    EXPECT_EQ(model[1], tc.want[1]);
    FillCache(&mb().stCache, l);
    QZ264E_GetMVP(0, Part(tc.k));
    EXPECT_EQ(Part(tc.k)->stMvp[0], tc.want[0]);
    EXPECT_EQ(Part(tc.k)->stMvp[1], tc.want[1]);
  }
}

// The P_Skip vector: zero when the left or the upper neighbour is missing
// or has reference 0 and a zero vector, else the 16x16 predictor.
TEST_F(InterMvp, SkipVectorAsTheStandard) {
  std::mt19937 rnd(61);
  for (int n = 0; n < 400; ++n) {
    MvLayout l = RandomLayout(rnd);
    if (n % 4 == 0) l.nb[3].mv[1][0] = l.nb[3].mv[1][1] = 0;  // zero vectors more often
    if (n % 4 == 1) l.nb[1].mv[2][0] = l.nb[1].mv[2][1] = 0;
    SCOPED_TRACE("layout " + std::to_string(n));
    FillCache(&mb().stCache, l);
    int want[2];
    ModelSkip(l, want);
    const uint32_t packed = QZ264E_SetSkipMB(p_.ctx());
    EXPECT_EQ((int16_t)(packed & 0xFFFF), want[0]);
    EXPECT_EQ((int16_t)(packed >> 16), want[1]);
    EXPECT_EQ(mb().stSkipMv[0], want[0]);
    EXPECT_EQ(mb().stSkipMv[1], want[1]);
    EXPECT_EQ(mb().stDec.iMbType, QZ264E_MB_PSKIP);
    EXPECT_EQ(mb().stDec.iPartition, QZ264E_PART_16x16);
    EXPECT_EQ(mb().st16x16.iRefIdx, 0);
    EXPECT_EQ(mb().st16x16.stMv[0], want[0]);
    if (HasFailure()) break;
  }
}

// ---------------------------------------------------------------------------
// A P picture analysed, coded and written by the encoder: ffmpeg and our
// decoder reconstruct what the encoder reconstructed (deblocking off).

using mctest::Bits;
using mctest::ByteVec;
using mctest::IdrStream;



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
  bool dct8x8;
  int mir;  // intra refresh period (phase 1)
};

class AnalysedPicture : public ::testing::TestWithParam<StreamCase> {};

TEST_P(AnalysedPicture, DecodersReconstructWhatTheEncoderReconstructed) {
  const StreamCase &tc = GetParam();
  const int wMb = 8, hMb = 6, w = 16 * wMb, h = 16 * hMb;
  InterPicture p(wMb, hMb);
  p.ctx()->cfg.stCtrl.bDct8x8 = tc.dct8x8;
  p.ctx()->stPps.transform_8x8_mode_flag = tc.dct8x8;
  p.ctx()->cfg.stCtrl.iMIR = tc.mir;
  p.ctx()->cfg.uiMirCounter = 1;
  p.Configure(tc.quality);
  const RefImage ref = Smooth(w, h, 21);
  p.SetPictures(ref, MixedChange(ref, 7));

  std::vector<uint8_t> buf(1 << 16, 0);
  QZ264E_BITWRITER bw = {buf.data(), buf.data(), buf.data() + buf.size(), 0, 8};
  int counts[7] = {};
  int parts[17] = {}, t8x8 = 0;
  p.Encode(
      tc.qp, nullptr,
      [&](int, int) {
        counts[p.mb().iMbType]++;
        if (p.mb().iMbType == QZ264E_MB_P || p.mb().iMbType == QZ264E_MB_P8x8) parts[p.mb().iPartition]++;
        t8x8 += p.mb().uiTransform8x8 != 0;
      },
      &bw);
  EXPECT_EQ(t8x8 > 0, tc.dct8x8);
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
  std::vector<ByteVec> nals = IdrStream(ref, wMb, hMb, tc.dct8x8);
  nals.push_back(slice.Nal(2, 1));

  ByteVec want((size_t)w * h * 3 / 2);
  mbtest::EncContext &b = p.mc().base();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) want[(size_t)y * w + x] = b.RecY(x, y);
  for (int pl = 0; pl < 2; ++pl)
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) want[(size_t)w * h * (4 + pl) / 4 + (size_t)y * (w / 2) + x] = b.RecC(pl, x, y);

  qz264e_flow_test::ExpectSecondPictureDecodes(nals, want, w, h);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalysedPicture,
                         ::testing::Values(StreamCase{"quality0", 0, 26, false, 0}, StreamCase{"quality1", 1, 30, false, 0},
                                           StreamCase{"quality2", 2, 22, false, 0},
                                           StreamCase{"quality0_transform8x8", 0, 24, true, 0},
                                           StreamCase{"quality2_transform8x8", 2, 28, true, 0},
                                           StreamCase{"quality1_intra_refresh", 1, 26, false, 5}),
                         [](const ::testing::TestParamInfo<StreamCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Through the encoder's interface: P pictures of every quality level, with
// one and two references, decode to the reconstruction.

struct FlowCase {
  const char *name;
  int quality, refNum, profile;
};

class AnalysedSequence : public ::testing::TestWithParam<FlowCase> {};

TEST_P(AnalysedSequence, DecodesToTheReconstruction) {
  const FlowCase &tc = GetParam();
  NUVI_ASSERT_PEER("ffmpeg");
  using namespace qz264e_flow_test;
  const int w = 176, h = 144, n = 12;
  nuvi::testing::TempDir tmp;
  ASSERT_TRUE(MakeClip(tmp.file("src.yuv"), "testsrc2", w, h, n));
  const ByteVec clip = ReadBytes(tmp.file("src.yuv"));
  const size_t picSize = (size_t)w * h * 3 / 2;
  ASSERT_EQ(clip.size(), picSize * n);
  const uint32_t ch = 7100 + (uint32_t)(10 * tc.quality + tc.refNum);
  IQZ264E_INIT_PARAM init = DefaultInit(ch, w, h);
  init.iRefNum = tc.refNum;
  Encoder e(ch, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  IQZ264E_CTRL_PARAM p = DefaultCtrl(w, h, tc.profile, 28);
  p.iQuality = tc.quality;
  p.bCabac = tc.profile == 100;
  p.bDct8x8 = tc.profile == 100;
  p.bCompleteRec = 1;
  p.bSkipFmeSmallP = 0;
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  std::vector<ByteVec> recon;
  int pPictures = 0;
  for (int t = 0; t < n; ++t) {
    Frame f = PackedFrame(clip.data() + (size_t)t * picSize, w, h);
    IQZ264E_INARGS in = f.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK) << "picture " << t;
    recon.push_back(ReconI420(out, w, h));
    pPictures += out.eFrameType == 0;
  }
  EXPECT_EQ(pPictures, n - 1);
  const ByteVec stream = Concat(e.Rec().nals);
  WriteBytes(tmp.file("s.264"), stream);
  ASSERT_TRUE(FfmpegDecode(tmp.file("s.264"), tmp.file("d.yuv")));
  const ByteVec ff = ReadBytes(tmp.file("d.yuv"));
  ASSERT_EQ(ff.size(), picSize * n);
  std::string error;
  const std::vector<ByteVec> ours = OurDecode(e.Rec().nals, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(ours.size(), (size_t)n);
  for (int t = 0; t < n; ++t) {
    SCOPED_TRACE("picture " + std::to_string(t));
    const ByteVec f(ff.begin() + (std::ptrdiff_t)(t * picSize), ff.begin() + (std::ptrdiff_t)((t + 1) * picSize));
    ASSERT_EQ(FirstDiff(f, recon[t], w, h), "") << "ffmpeg";
    ASSERT_EQ(FirstDiff(ours[t], recon[t], w, h), "") << "our decoder";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalysedSequence,
                         ::testing::Values(FlowCase{"quality0", 0, 1, 66}, FlowCase{"quality1", 1, 1, 66},
                                           FlowCase{"quality2", 2, 1, 66}, FlowCase{"quality2_two_refs", 2, 2, 66},
                                           FlowCase{"quality0_two_refs_cabac", 0, 2, 100}),
                         [](const ::testing::TestParamInfo<FlowCase> &i) { return std::string(i.param.name); });

}  // namespace
