// Motion search primitives on synthetic pictures the test renders (a soft
// moving square, lines of text): the start point of a candidate list, the
// diamond search, the quarter-sample round and the refinement find a known
// shift, with the costs (SAD plus the QP's vector cost around the
// predictor) and the tie and box rules; the candidate list and the vector
// predictor follow their neighbours.
#include "mc_test_support.h"

using mctest::LumaPred;
using mctest::McContext;
using mctest::RefImage;

namespace {

// Digits of a 3x5 font, one row of three bits per entry.
const uint8_t kFont[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
                              {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

RefImage Blank(int w, int h, uint8_t v) {
  RefImage img = McContext::RandomImage(w, h, 2);
  std::fill(img.y.begin(), img.y.end(), v);
  std::fill(img.cb.begin(), img.cb.end(), 128);
  std::fill(img.cr.begin(), img.cr.end(), 128);
  return img;
}

// Lines of digits drawn at twice their size, light on dark.
RefImage Text(int w, int h) {
  RefImage img = Blank(w, h, 30);
  int n = 0;
  for (int ty = 2; ty + 10 < h; ty += 13) {
    for (int tx = 1; tx + 6 < w; tx += 8, ++n) {
      const uint8_t *g = kFont[(n * 7 + ty) % 10];
      for (int r = 0; r < 10; ++r)
        for (int col = 0; col < 6; ++col)
          if ((g[r / 2] >> (2 - col / 2)) & 1) img.y[(size_t)(ty + r) * w + tx + col] = (uint8_t)(200 + (n % 5) * 10);
    }
  }
  return img;
}

// A square with soft edges centred at (cx, cy): the SAD falls off smoothly
// towards the match, which a gradient search can follow.
RefImage Square(int w, int h, int cx, int cy) {
  RefImage img = Blank(w, h, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int d = std::max(std::abs(x - cx), std::abs(y - cy));
      const int v = d < 8 ? 220 : (d < 20 ? 220 - (d - 7) * 14 : 40);
      img.y[(size_t)y * w + x] = (uint8_t)std::max(v, 40);
    }
  return img;
}

// The picture moved by (sx, sy): sample (x, y) of the result is sample
// (x + sx, y + sy) of the input, so the vector of the match is (4 sx, 4 sy).
RefImage Shifted(const RefImage &img, int sx, int sy) {
  RefImage out = img;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) out.y[(size_t)y * img.w + x] = img.Y(x + sx, y + sy);
  return out;
}

class MotionSearch : public ::testing::Test {
 protected:
  static const int kMbX = 2, kMbY = 2, kQp = 26;
  MotionSearch() : c_(5, 5) {}

  // Reference and source pictures; the macroblock (2, 2) and its 16x16
  // context with predictor (px, py).
  QZ264E_ME_CTX *Start(const RefImage &ref, const RefImage &src, int px = 0, int py = 0) {
    c_.SetReference(ref);
    c_.SetMacroblock(kMbX, kMbY, kQp);
    c_.SetSource(src);
    c_.mb().iSkipProbe = 0;
    c_.mb().iDiaIterations = 16;
    c_.mb().iQpelRounds = 1;
    QZ264E_ME_CTX *me = c_.Part(0);
    c_.SetPredictor(me, px, py);
    src_ = src;
    return me;
  }
  // Cost of a full-sample position from the pictures themselves.
  int FullCost(const QZ264E_ME_CTX *me, int x, int y) {
    int sad = 0;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i)
        sad += std::abs(src_.Y(16 * kMbX + i, 16 * kMbY + j) - c_.image().Y(16 * kMbX + i + x / 4, 16 * kMbY + j + y / 4));
    return sad + c_.MvCost(me, x, y);
  }
  int SubpelCost(const QZ264E_ME_CTX *me, int x, int y) {
    int sad = 0;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i)
        sad += std::abs(src_.Y(16 * kMbX + i, 16 * kMbY + j) - LumaPred(c_.image(), 16 * kMbX, 16 * kMbY, x, y, i, j));
    return sad + c_.MvCost(me, x, y);
  }
  std::string Mv(const QZ264E_ME_CTX *me) const {
    return "(" + std::to_string(me->stMv[0]) + "," + std::to_string(me->stMv[1]) + ")";
  }

  McContext c_;
  RefImage src_;
};

}  // namespace

TEST_F(MotionSearch, DiamondSearchFindsTheShiftOfAMovingSquare) {
  const struct {
    int sx, sy;
  } shifts[] = {{3, -2}, {-5, 4}, {6, 0}, {0, -7}, {-4, -4}};
  for (const auto &s : shifts) {
    SCOPED_TRACE(std::to_string(s.sx) + "," + std::to_string(s.sy));
    const RefImage ref = Square(80, 80, 40, 40);
    QZ264E_ME_CTX *me = Start(ref, Shifted(ref, s.sx, s.sy));
    int16_t list[2][2] = {{0, 0}, {0, 0}};
    QZ264E_MeSearch(c_.ctx(), me, 2, list);
    EXPECT_EQ(me->stMv[0], 4 * s.sx) << Mv(me);
    EXPECT_EQ(me->stMv[1], 4 * s.sy) << Mv(me);
    EXPECT_EQ(me->iCost, FullCost(me, me->stMv[0], me->stMv[1]));
    EXPECT_EQ(me->iMvCost, c_.MvCost(me, me->stMv[0], me->stMv[1]));
  }
}

// Start point over a candidate list on text: each candidate is truncated
// to full samples and clamped into the box; the cheapest wins, ties keep
// the earlier one. With a skippable probe no diamond step follows.
TEST_F(MotionSearch, StartPointTakesTheCheapestCandidate) {
  const RefImage ref = Text(80, 80);
  const RefImage src = Shifted(ref, 7, -5);
  const struct {
    const char *name;
    std::vector<std::pair<int, int>> list;
    int wantX, wantY;
  } cases[] = {
      {"the shift a quarter sample off truncates onto it", {{0, 0}, {29, -18}, {-8, 4}}, 28, -20},
      {"candidates beyond the box are clamped into it", {{-4000, 4000}, {0, 0}}, -1, -1},
      {"equal candidates keep the first", {{8, 8}, {11, 9}, {0, 0}}, -1, -1},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    QZ264E_ME_CTX *me = Start(ref, src);
    int16_t list[10][2];
    for (size_t i = 0; i < k.list.size(); ++i) {
      list[i][0] = (int16_t)k.list[i].first;
      list[i][1] = (int16_t)k.list[i].second;
    }
    const int16_t *l = c_.mb().asMvLimit;
    int bestX = 0, bestY = 0, best = QZ264E_COST_NONE;
    for (auto v : k.list) {
      const int x = mctest::ClampInt(v.first & ~3, l[QZ264E_MVLIM_FPEL_MIN_X], l[QZ264E_MVLIM_FPEL_MAX_X]);
      const int y = mctest::ClampInt(v.second & ~3, l[QZ264E_MVLIM_FPEL_MIN_Y], l[QZ264E_MVLIM_FPEL_MAX_Y]);
      const int cost = FullCost(me, x, y);
      if (cost < best) {
        best = cost;
        bestX = x;
        bestY = y;
      }
    }
    if (k.wantX != -1) {
      EXPECT_EQ(bestX, k.wantX);
      EXPECT_EQ(bestY, k.wantY);
    }
    c_.mb().iSkipProbe = 1;
    QZ264E_MeSearch(c_.ctx(), me, (int)k.list.size(), list);
    EXPECT_EQ(me->stMv[0], bestX) << Mv(me);
    EXPECT_EQ(me->stMv[1], bestY) << Mv(me);
    EXPECT_EQ(me->iCost, best);
  }
}

// (5, -3) and (7, -1) truncate to (4, -4) for the search's start point; the
// pre-analysis start rounds them to (4, -4) and (8, 0) and stops after the
// first candidate when it costs 149 or less.
TEST_F(MotionSearch, StartPointsTruncateOrRoundTheirCandidates) {
  const RefImage ref = Text(80, 80);
  const RefImage src = Shifted(ref, 2, 0);  // the match is (8, 0)
  QZ264E_ME_CTX *me = Start(ref, src);
  int16_t list[2][2] = {{5, -3}, {7, -1}};
  GetMeStartPointQPel(me, 2, list);
  EXPECT_EQ(me->stMv[0], 4);
  EXPECT_EQ(me->stMv[1], -4);
  EXPECT_EQ(me->iCost, FullCost(me, 4, -4));
  EXPECT_EQ(list[1][0], 7);  // the caller's list is left as it was
  GetMeStartPointFPel(me, 2, list);
  EXPECT_EQ(me->stMv[0], 8);
  EXPECT_EQ(me->stMv[1], 0);
  EXPECT_EQ(me->iCost, FullCost(me, 8, 0));

  // On a flat picture the first candidate costs its vector bits only: the
  // start stops there although the second costs less.
  const RefImage flat = Blank(80, 80, 90);
  me = Start(flat, flat, 8, 0);
  int16_t two[2][2] = {{0, 0}, {8, 0}};
  ASSERT_LE(FullCost(me, 0, 0), 149);
  ASSERT_LT(FullCost(me, 8, 0), FullCost(me, 0, 0));
  GetMeStartPointFPel(me, 2, two);
  EXPECT_EQ(me->stMv[0], 0);
  GetMeStartPointQPel(me, 2, two);
  EXPECT_EQ(me->stMv[0], 8);
}

TEST_F(MotionSearch, DiamondStepsLeaveTheBoxOnceAndKeepTiesInOrder) {
  // The match lies six samples right; the box ends two samples right: the
  // search stops at its first position outside.
  const RefImage ref = Square(80, 80, 40, 40);
  QZ264E_ME_CTX *me = Start(ref, Shifted(ref, 6, 0));
  c_.mb().asMvLimit[QZ264E_MVLIM_FPEL_MAX_X] = 8;
  me->stMv[0] = me->stMv[1] = 0;
  me->iCost = FullCost(me, 0, 0);
  DiamondSearch(me, 16);
  EXPECT_EQ(me->stMv[0], 12) << Mv(me);
  EXPECT_EQ(me->stMv[1], 0);
  EXPECT_EQ(me->iCost, FullCost(me, 12, 0));

  // Rows alternating in two values, the source one row off: up and down both
  // match, the centre does not. With free vectors the tie goes up, and from
  // there the centre wins.
  RefImage rows = Blank(80, 80, 0);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) rows.y[(size_t)y * 80 + x] = (uint8_t)((y & 1) ? 200 : 50);
  me = Start(rows, Shifted(rows, 0, 1));
  static const uint16_t kFree[16385] = {};
  me->pusMvCostX = me->pusMvCostY = kFree + 8192;
  me->stMv[0] = me->stMv[1] = 0;
  me->iCost = FullCost(me, 0, 0);
  DiamondSearch(me, 8);
  EXPECT_EQ(me->stMv[0], 0) << Mv(me);
  EXPECT_EQ(me->stMv[1], -4) << Mv(me);
  EXPECT_EQ(me->iCost, 0);
}

// The source is the reference's prediction at a quarter position next to a
// full-sample start: one four-point round finds it, with half samples made
// on demand (the planes hold stale values before).
TEST_F(MotionSearch, QuarterRoundFindsTheNeighbouringQuarterPosition) {
  const RefImage ref = Square(80, 80, 37, 43);
  const struct {
    int dx, dy;
  } dirs[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}};
  for (const auto &d : dirs) {
    SCOPED_TRACE(std::to_string(d.dx) + "," + std::to_string(d.dy));
    const int fx = 12, fy = -8, tx = fx + d.dx, ty = fy + d.dy;
    RefImage src = ref;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i)
        src.y[(size_t)(32 + j) * 80 + 32 + i] = (uint8_t)LumaPred(ref, 32, 32, tx, ty, i, j);
    QZ264E_ME_CTX *me = Start(ref, src, tx, ty);
    me->stMv[0] = (int16_t)fx;
    me->stMv[1] = (int16_t)fy;
    me->iCost = FullCost(me, fx, fy);
    QPelD4PointSearch_FQMC(me, c_.ctx());
    EXPECT_EQ(me->stMv[0], tx) << Mv(me);
    EXPECT_EQ(me->stMv[1], ty) << Mv(me);
    EXPECT_EQ(me->iCost, SubpelCost(me, tx, ty));
  }
}

// Refinement: the predictor is recomputed from the neighbour cache (here
// the left neighbour alone), the costs re-centred, one quarter round, the
// clamps; without rounds only the cost is recomputed.
TEST_F(MotionSearch, RefinementRecentresCostsAndClampsTheVector) {
  const RefImage ref = Square(80, 80, 37, 43);
  const int tx = 13, ty = -8;
  RefImage src = ref;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) src.y[(size_t)(32 + j) * 80 + 32 + i] = (uint8_t)LumaPred(ref, 32, 32, tx, ty, i, j);
  for (int rounds = 0; rounds < 2; ++rounds) {
    SCOPED_TRACE(rounds ? "one round" : "no rounds");
    QZ264E_ME_CTX *me = Start(ref, src, 0, 0);
    QZ264E_MB_CACHE &cache = c_.mb().stCache;
    for (int k = 0; k < 6; ++k) cache.acRef[k] = -2;
    cache.acRef[3] = 0;  // left neighbour, reference 0
    cache.astMv[4][0] = (int16_t)tx;
    cache.astMv[4][1] = (int16_t)ty;
    c_.mb().iQpelRounds = rounds;
    me->stMv[0] = 12;
    me->stMv[1] = -8;
    me->iMvCost = c_.MvCost(me, 12, -8);
    me->iCost = FullCost(me, 12, -8);
    QZ264E_SubPelRefine(c_.ctx(), me);
    EXPECT_EQ(me->stMvp[0], tx);
    EXPECT_EQ(me->stMvp[1], ty);
    const int wantX = rounds ? tx : 12;
    EXPECT_EQ(me->stMv[0], wantX) << Mv(me);
    EXPECT_EQ(me->stMv[1], ty) << Mv(me);
    EXPECT_EQ(me->iMvCost, c_.MvCost(me, wantX, ty));
    EXPECT_EQ(me->iCost, rounds ? SubpelCost(me, tx, ty) : SubpelCost(me, 12, -8));
  }
  // A vector below the vertical clip limit is pulled up to it.
  QZ264E_ME_CTX *me = Start(ref, src, 0, 0);
  c_.mb().iQpelRounds = 0;
  const int16_t clip = c_.mb().asMvLimit[QZ264E_MVLIM_CLIP_MAX_Y];
  c_.mb().asMvLimit[QZ264E_MVLIM_CLIP_MAX_Y] = 4;
  me->stMv[0] = 0;
  me->stMv[1] = 16;
  me->iMvCost = 0;
  me->iCost = 0;
  QZ264E_SubPelRefine(c_.ctx(), me);
  EXPECT_EQ(me->stMv[1], 4);
  c_.mb().asMvLimit[QZ264E_MVLIM_CLIP_MAX_Y] = clip;
}

TEST_F(MotionSearch, CandidateListFollowsNeighboursHintsAndTheCoLocatedVector) {
  const RefImage ref = Text(80, 80);
  Start(ref, ref);
  QZ264E_ENCODER *e = c_.ctx();
  QZ264E_MB_STATE &mb = c_.mb();
  const int idx = mb.iMbIdx;
  int16_t pre[25][2] = {};
  uint8_t info[25 * 6] = {};
  QZ264E_PICTURE *first = e->fs.pRefPic;
  auto reset = [&]() {
    mb.pPreMv = nullptr;
    mb.bUseDecInfo = 0;
    mb.pDecInfo = info;
    mb.uiAvail = 0;
    for (int k = 0; k < 4; ++k) mb.stCache.aiNbType[k] = -1;
    first->iFrameType = QZ264E_FRAME_IDR;
    first->pRefIdx[idx] = -1;
    e->fs.iPoc = 8;
    first->iPoc = 6;
    first->aiRefPoc[0] = 4;
    first->pMv[4 * idx][0] = 12;
    first->pMv[4 * idx][1] = -20;
    mb.apMvRow[0][(kMbX - 1) * 1][0] = 5;
    mb.apMvRow[0][(kMbX - 1) * 1][1] = 6;
    mb.apMvRow[1][kMbX * 1][0] = -7;
    mb.apMvRow[1][kMbX * 1][1] = 8;
  };
  const uint32_t mvp = (uint32_t)(uint16_t)3 | ((uint32_t)(uint16_t)-2 << 16);
  const struct {
    const char *name;
    std::function<void()> set;
    std::vector<std::pair<int, int>> want;
  } cases[] = {
      {"predictor and zero", [] {}, {{3, -2}, {0, 0}}},
      {"decoder information of a P 16x16 macroblock: its vector rounded",
       [&] {
         mb.bUseDecInfo = 1;
         info[6 * idx] = 5;
         const int16_t v[2] = {5, -7};
         memcpy(info + 6 * idx + 2, v, 4);
       },
       {{4, -8}}},
      {"decoder information of an intra macroblock: the ordinary list",
       [&] {
         mb.bUseDecInfo = 1;
         info[6 * idx] = 1;
       },
       {{3, -2}, {0, 0}}},
      {"the pre-analysis vector doubled",
       [&] {
         pre[idx][0] = 3;
         pre[idx][1] = -1;
         mb.pPreMv = pre;
       },
       {{3, -2}, {0, 0}, {6, -2}}},
      {"left and upper neighbours' row vectors",
       [&] {
         mb.uiAvail = QZ264E_AVAIL_LEFT | QZ264E_AVAIL_TOP;
         mb.stCache.aiNbType[3] = QZ264E_MB_P;
         mb.stCache.aiNbType[1] = QZ264E_MB_P8x8;
       },
       {{3, -2}, {0, 0}, {5, 6}, {-7, 8}}},
      {"P_Skip neighbours give none",
       [&] {
         mb.uiAvail = QZ264E_AVAIL_LEFT | QZ264E_AVAIL_TOP;
         mb.stCache.aiNbType[3] = QZ264E_MB_PSKIP;
         mb.stCache.aiNbType[1] = QZ264E_MB_PSKIP;
       },
       {{3, -2}, {0, 0}}},
      {"co-located vector, equal distances: unchanged",
       [&] {
         first->iFrameType = QZ264E_FRAME_P;
         first->pRefIdx[idx] = 0;
       },
       {{3, -2}, {0, 0}, {12, -20}}},
      {"co-located vector, distance 2 over 4: halved",
       [&] {
         first->iFrameType = QZ264E_FRAME_P;
         first->pRefIdx[idx] = 0;
         first->aiRefPoc[0] = 2;
       },
       {{3, -2}, {0, 0}, {6, -10}}},
      {"co-located distance 0: the zero vector",
       [&] {
         first->iFrameType = QZ264E_FRAME_P;
         first->pRefIdx[idx] = 0;
         first->aiRefPoc[0] = 6;
       },
       {{3, -2}, {0, 0}, {0, 0}}},
      {"co-located intra macroblock: none",
       [&] { first->iFrameType = QZ264E_FRAME_P; },
       {{3, -2}, {0, 0}}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    reset();
    k.set();
    int16_t list[10][2];
    const int n = GetCandidateMvs(e, mvp, 0, list);
    ASSERT_EQ(n, (int)k.want.size());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(list[i][0], k.want[(size_t)i].first) << "candidate " << i;
      EXPECT_EQ(list[i][1], k.want[(size_t)i].second) << "candidate " << i;
    }
  }
  // Repetitions are removed in place, order kept.
  int16_t list[5][2] = {{1, 1}, {0, 0}, {1, 1}, {2, 0}, {0, 0}};
  int kept = 0;
  RmDupliMv(5, list, &kept);
  ASSERT_EQ(kept, 3);
  EXPECT_EQ(list[1][0], 0);
  EXPECT_EQ(list[2][0], 2);
  RmDupliMv(0, list, &kept);
  EXPECT_EQ(kept, 1);
}

// 8.4.1.3 on the neighbour cache: the median, a single neighbour with the
// reference, above-right replaced by above-left, and the directional rules
// of the 16x8 and 8x16 halves.
TEST_F(MotionSearch, PredictorFollowsTheNeighbourRules) {
  const RefImage ref = Blank(80, 80, 90);
  Start(ref, ref);
  QZ264E_MB_CACHE &c = c_.mb().stCache;
  auto set = [&c](int cell, int x, int y) {
    c.astMv[cell][0] = (int16_t)x;
    c.astMv[cell][1] = (int16_t)y;
  };
  // Cache cells: A (left) 4, B (above) 1, C (above-right) 3, D (above-left) 0.
  const struct {
    const char *name;
    int part;            // layout index
    int refA, refB, refC, refD;
    int wantX, wantY;
  } cases[] = {
      {"median of three", 0, 0, 0, 0, 0, 4, 8},
      {"only B has the reference", 0, 1, 0, 1, 1, 2, 9},
      {"B and C unavailable: A", 0, 1, -2, -2, -2, 4, 4},
      {"C unavailable: D stands in", 0, 0, 0, -2, 0, 4, 4},
      {"16x8 top: B", 1, 0, 0, 0, 0, 2, 9},
      {"16x8 top without B's reference: median", 1, 0, 1, 0, 0, 4, 8},
      {"8x16 left: A", 3, 0, 0, 0, 0, 4, 4},
      {"8x16 right: C", 4, 0, 0, 0, 0, 9, 1},
      {"an intra neighbour counts as a zero vector", 0, -1, 1, 1, 1, 2, 8},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    for (int i = 0; i < 6; ++i) c.acRef[i] = -2;
    c.acRef[3] = (int8_t)k.refA;
    c.acRef[1] = (int8_t)k.refB;
    c.acRef[2] = (int8_t)k.refC;
    c.acRef[0] = (int8_t)k.refD;
    c.acRef[4] = 0;
    for (int cell = 0; cell < 12; ++cell) set(cell, 0, 0);
    set(4, 4, 4);
    set(8, 4, 4);
    set(1, 2, 9);
    set(2, 2, 9);
    set(3, 7, 8);
    set(0, 4, 4);
    QZ264E_ME_CTX *me = c_.Part(k.part);
    c_.SetPartition(k.part, me, 0);
    if (k.part == 4) {
      // The right half's above-right neighbour is the above-right
      // macroblock's cell 3.
      c.acRef[2] = 0;
      set(3, 9, 1);
    }
    QZ264E_GetMVP(0, me);
    EXPECT_EQ(me->stMvp[0], k.wantX);
    EXPECT_EQ(me->stMvp[1], k.wantY);
  }
}

// The further exported searches reach a known shift of the soft square.
TEST_F(MotionSearch, ExportedSearchesReachAKnownShift) {
  const RefImage ref = Square(80, 80, 40, 40);
  {
    SCOPED_TRACE("hexagon");
    QZ264E_ME_CTX *me = Start(ref, Shifted(ref, 5, -3));
    me->stMv[0] = me->stMv[1] = 0;
    me->iCost = FullCost(me, 0, 0);
    HexagonSearch(me, 16);
    EXPECT_EQ(me->stMv[0], 20) << Mv(me);
    EXPECT_EQ(me->stMv[1], -12) << Mv(me);
    EXPECT_EQ(me->iCost, FullCost(me, 20, -12));
  }
  {
    SCOPED_TRACE("eight neighbours");
    QZ264E_ME_CTX *me = Start(ref, Shifted(ref, -1, 1));
    me->stMv[0] = me->stMv[1] = 0;
    me->iCost = FullCost(me, 0, 0);
    PreProc_HexagonSearch(me);
    EXPECT_EQ(me->stMv[0], -4) << Mv(me);
    EXPECT_EQ(me->stMv[1], 4) << Mv(me);
  }
  {
    SCOPED_TRACE("quarter-sample diamond and four points on complete planes");
    RefImage src = ref;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) src.y[(size_t)(32 + j) * 80 + 32 + i] = (uint8_t)LumaPred(ref, 32, 32, 6, -3, i, j);
    QZ264E_ME_CTX *me = Start(ref, src, 6, -3);
    c_.CompleteHalfPlanes();
    me->stMv[0] = 4;
    me->stMv[1] = -4;
    me->iCost = FullCost(me, 4, -4);
    QPelDiamondSearch(me, 8);
    EXPECT_EQ(me->stMv[0], 6) << Mv(me);
    EXPECT_EQ(me->stMv[1], -3) << Mv(me);
    EXPECT_EQ(me->iCost, SubpelCost(me, 6, -3));
    me->stMv[0] = 4;
    me->stMv[1] = -4;
    me->iCost = FullCost(me, 4, -4);
    QPelD4PointSearch(me);
    EXPECT_EQ(me->iCost, std::min({FullCost(me, 4, -4), SubpelCost(me, 5, -4), SubpelCost(me, 3, -4),
                                   SubpelCost(me, 4, -3), SubpelCost(me, 4, -5)}));
  }
  {
    SCOPED_TRACE("half-sample diamond");
    RefImage src = ref;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) src.y[(size_t)(32 + j) * 80 + 32 + i] = (uint8_t)LumaPred(ref, 32, 32, 6, -2, i, j);
    QZ264E_ME_CTX *me = Start(ref, src, 6, -2);
    c_.CompleteHalfPlanes();
    me->stMv[0] = 4;
    me->stMv[1] = -4;
    me->iCost = FullCost(me, 4, -4);
    HPelDiamondSearch(me, 8);
    EXPECT_EQ(me->stMv[0], 6) << Mv(me);
    EXPECT_EQ(me->stMv[1], -2) << Mv(me);
    EXPECT_EQ(me->iCost, SubpelCost(me, 6, -2));
  }
}
