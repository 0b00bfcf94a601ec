// Intra mode analysis: candidate lists by availability, the combined
// three-mode call, the Intra4x4 early termination and its tie rule, the
// decoder-information shortcut, the P-picture cut-off and the most probable
// mode. The predictors are the real kernels, wrapped to record which modes
// the search tries.
#include <gtest/gtest.h>

#include <limits.h>

#include "mb_test_support.h"

namespace {

using mbtest::EncContext;

// A recorded predictor call: kind 'L' 16x16, '4' 4x4, 'C' chroma (Cb only),
// 'M' the 16x16 three-mode cost, 'm' the 4x4 three-mode cost.
struct Call {
  char kind;
  int mode;
  const uint8_t *pred;
};
std::vector<Call> g_calls;
// Copied from the context before the recorders go in, and each recorder forwards to it. A copy
// taken afterwards would hold the recorders themselves, and the first prediction would recurse
// without end.
QZ264E_DSP_FXN g_real;
const uint8_t *g_cb;

// The table holds plain function pointers with no argument for the mode, so the mode is fixed as a
// template argument and each table slot gets its own instance.
template <int M>
void Rec16(uint8_t *p, int32_t s) {
  g_calls.push_back({'L', M, p});
  g_real.pfIntraPred16x16[M](p, s);
}
template <int M>
void Rec4(uint8_t *p, int32_t s) {
  g_calls.push_back({'4', M, p});
  g_real.pfIntraPred4x4[M](p, s);
}
template <int M>
void RecC(uint8_t *p, int32_t s) {
  // A call with another destination still runs but leaves no entry, so a mode tried on both chroma
  // planes is listed once.
  if (p == g_cb) g_calls.push_back({'C', M, p});
  g_real.pfIntraPredChroma[M](p, s);
}
void RecM3L(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  g_calls.push_back({'M', -1, pred});
  g_real.pfIntraCostM3[0](src, pred, cost);
}
void RecM34(const uint8_t *src, uint8_t *pred, uint32_t *cost) {
  g_calls.push_back({'m', -1, pred});
  g_real.pfIntraCostM3[3](src, pred, cost);
}

template <int... M>
struct Install;
template <>
struct Install<> {
  static void Run(QZ264E_DSP_FXN *) {}
};
// Peels one mode index off the list per step; the empty specialisation ends the recursion.
template <int M, int... R>
struct Install<M, R...> {
  static void Run(QZ264E_DSP_FXN *t) {
    // This is an ordinary if, so its body is compiled for M of 7 and above too. The inner
    // conditional then names mode 0, which avoids instantiating a recorder for a mode the 16x16
    // and chroma tables lack; the assignment is skipped at run time.
    if (M < 7) t->pfIntraPred16x16[M] = Rec16<(M < 7 ? M : 0)>;
    if (M < 7) t->pfIntraPredChroma[M] = RecC<(M < 7 ? M : 0)>;
    t->pfIntraPred4x4[M] = Rec4<M>;
    Install<R...>::Run(t);
  }
};

void Record(QZ264E_ENCODER *ctx) {
  g_real = ctx->dsp;
  g_cb = ctx->mb.pPredCb;
  Install<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11>::Run(&ctx->dsp);
  ctx->dsp.pfIntraCostM3[0] = RecM3L;
  ctx->dsp.pfIntraCostM3[3] = RecM34;
  g_calls.clear();
}

// The calls of one kind set on one block, as text ("M 3" etc.).
std::string Calls(const std::string &kinds, const uint8_t *pred) {
  // A null pred accepts every destination. The order of calls is kept: a three-mode cost followed
  // by 16x16 mode 3, asked for with "LM", gives "M 3".
  std::string s;
  for (const Call &c : g_calls) {
    if (kinds.find(c.kind) == std::string::npos || (pred != nullptr && c.pred != pred)) continue;
    if (!s.empty()) s += ' ';
    s += c.mode < 0 ? std::string(1, c.kind) : std::to_string(c.mode);
  }
  return s;
}

const uint32_t L = QZ264E_AVAIL_LEFT, T = QZ264E_AVAIL_TOP, TR = QZ264E_AVAIL_TOPRIGHT, TL = QZ264E_AVAIL_TOPLEFT;

// The centre macroblock of a 3x3 picture, every neighbour coded.
class IntraAnalysis : public ::testing::Test {
 protected:
  IntraAnalysis() : ec_(3, 3) {
    ec_.FillSource(11);
    mbtest::ModelDecoder model(ec_.width(), ec_.height());
    QZ264E_ENCODER *ctx = ec_.ctx();
    ctx->slice.iFirstMbIdx = 0;
    QZ264E_InvalidLeftMbInfo(ctx, 26);
    // Codes macroblocks (0,0), (1,0), (2,0) and (0,1), which are the top-left, top, top-right and
    // left neighbours of (1,1). Each goes through update, analyse, encode and save in that order,
    // and the line update follows column 2, so the centre one starts from real neighbour data.
    for (int idx = 0; idx < 4; ++idx) {
      QZ264E_MBUpdateInfo(ctx, idx % 3, idx / 3, 26);
      QZ264E_AnalyseIMB(ctx);
      QZ264E_EncodeMB(ctx);
      QZ264E_MBSaveInfo(ctx);
      if (idx % 3 == 2) QZ264E_MBLineUpdate(ctx);
    }
    QZ264E_MBUpdateInfo(ctx, 1, 1, 26);
    // Installed last, so that the neighbours' own predictions are not in the record.
    Record(ctx);
  }
  EncContext ec_;
};

TEST_F(IntraAnalysis, Intra16x16AndChromaCandidatesByAvailability) {
  struct Case {
    uint32_t avail;
    const char *luma;
    const char *chroma;
  };
  const Case cases[] = {
      {0, "6", "6"},
      {L, "1 4", "4 1"},
      {T, "0 5", "5 2"},
      {L | T, "M", "0 1 2"},
      {L | T | TR, "M", "0 1 2"},
      {L | T | TL, "M 3", "0 1 2 3"},
      {TL, "6", "6"},
      {L | TL, "1 4", "4 1"},
      {T | TL | TR, "0 5", "5 2"},
  };
  QZ264E_MB_STATE &mb = ec_.mb();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "availability " << c.avail);
    // Overrides the real availability. Every neighbour was in fact coded, so the expected lists
    // follow from these flags alone; top-left by itself, for example, still leaves just mode 6.
    mb.uiAvail = c.avail;
    g_calls.clear();
    const int32_t c16 = QZ264E_FastI16x16LumaAnalyse(ec_.ctx());
    EXPECT_EQ(Calls("LM", nullptr), c.luma);
    EXPECT_EQ(c16, mb.stI16x16.iBestCost);
    EXPECT_EQ(mb.iIntraType, QZ264E_MB_I16x16);
    const std::string luma = c.luma;
    const int best = mb.stI16x16.cBestMode;
    // "M" stands for modes 0 to 2 and names no single one, so any of these may win, and 3 may win
    // if it was tried. In the other lists the winner must be one of the digits.
    EXPECT_TRUE(luma[0] == 'M' ? best <= 2 || (best == 3 && luma.find('3') != std::string::npos)
                               : luma.find(std::to_string(best)) != std::string::npos)
        << best;
    g_calls.clear();
    const int32_t cc = QZ264E_FastIChromaAnalyse(ec_.ctx());
    EXPECT_EQ(Calls("C", nullptr), c.chroma);
    EXPECT_EQ(cc, mb.astIChroma[0].iBestCost);
    EXPECT_NE(std::string(c.chroma).find(std::to_string(mb.astIChroma[0].cBestMode)), std::string::npos);
  }
}

TEST_F(IntraAnalysis, Intra4x4CandidatesByBlockAvailability) {
  struct Case {
    uint8_t avail;
    const char *modes;
  };
  const Case cases[] = {
      {0, "11"},
      {L, "9 1 8"},
      {T, "10 0 3 7"},
      {T | TR, "10 0 3 7"},
      {L | T, "m 3 7 8"},
      {L | T | TR, "m 3 7 8"},
      {L | T | TL, "m 3 4 5 6 7 8"},
      {TL, "11"},
  };
  QZ264E_MB_STATE &mb = ec_.mb();
  const uint8_t *block0 = mb.astI4x4[0].pucPred;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "availability " << (int)c.avail);
    QZ264E_MBUpdateInfo(ec_.ctx(), 1, 1, 26);
    // Set after the update so that the analysis sees this value. Only block 0 is changed, which is
    // why the calls are filtered by its prediction buffer.
    mb.aucAvail4x4[0] = c.avail;
    g_calls.clear();
    QZ264E_FastILumaAnalyse(ec_.ctx(), INT_MAX);
    // the search, then the prediction with the chosen mode
    std::string calls = Calls("4m", block0);
    // With left only and mode 8 chosen, the record is "9 1 8 8": the tail " 8" is the final
    // prediction and "9 1 8" the search. The leading space stops mode 1 from matching the end of
    // "11".
    const std::string chosen = " " + std::to_string(mb.astI4x4[0].cBestMode);
    // Must stop the test here, because the unsigned subtraction below would wrap if the record
    // were shorter.
    ASSERT_GE(calls.size(), chosen.size());
    EXPECT_EQ(calls.substr(calls.size() - chosen.size()), chosen);
    EXPECT_EQ(calls.substr(0, calls.size() - chosen.size()), c.modes);
  }
}

TEST_F(IntraAnalysis, DecoderInformationStandsForTheSearch) {
  struct Case {
    const char *name;
    // Byte 0 is 1 for an Intra16x16 record, byte 2 carries the luma mode and byte 3 the chroma
    // mode. In the second case both 4 and 7 lie outside 0 to 3, so luma and chroma each fall back
    // to the full search.
    uint8_t info[6];
    uint32_t avail;
    const char *luma;   // 16x16 calls
    bool search4x4;
    const char *chroma;
  };
  const Case cases[] = {
      {"Intra16x16 plane and chroma H", {1, 0, 3, 1, 0, 0}, L | T | TL, "3", false, "1"},
      {"luma mode 4 is no decoder mode", {1, 0, 4, 7, 0, 0}, L | T | TL, "M 3", true, "0 1 2 3"},
      {"not an Intra16x16 record", {5, 0, 1, 1, 0, 0}, L | T | TL, "M 3", true, "0 1 2 3"},
      {"fewer than four candidates", {1, 0, 1, 2, 0, 0}, L, "1 4", true, "4 1"},
  };
  QZ264E_MB_STATE &mb = ec_.mb();
  std::vector<uint8_t> info(9 * 6, 0);
  mb.pDecInfo = info.data();
  mb.bUseDecInfo = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The centre macroblock has index 1 * 3 + 1 = 4, and a record takes 6 bytes.
    memcpy(&info[4 * 6], c.info, 6);
    QZ264E_MBUpdateInfo(ec_.ctx(), 1, 1, 26);
    mb.uiAvail = c.avail;
    g_calls.clear();
    QZ264E_FastILumaAnalyse(ec_.ctx(), INT_MAX);
    EXPECT_EQ(Calls("LM", nullptr), c.luma);
    EXPECT_EQ(!Calls("4m", nullptr).empty(), c.search4x4);
    // INT_MAX in iC4 marks an Intra4x4 search that gave no result.
    EXPECT_EQ(mb.iC4 != INT_MAX, c.search4x4);
    g_calls.clear();
    QZ264E_FastIChromaAnalyse(ec_.ctx());
    EXPECT_EQ(Calls("C", nullptr), c.chroma);
  }
  // The vector dies at the end of this body, before the fixture's context does, so the pointer is
  // dropped here.
  mb.bUseDecInfo = 0;
  mb.pDecInfo = nullptr;
}

TEST_F(IntraAnalysis, FastIntraHintCutsOffAboveTwiceTheThreshold) {
  QZ264E_MB_STATE &mb = ec_.mb();
  // Filled with -5 so that the check on entry 4 shows the analysis really stored its cost there.
  std::vector<int32_t> costs(9, -5);
  mb.piMbCost = costs.data();
  const int32_t c16 = QZ264E_FastI16x16LumaAnalyse(ec_.ctx());
  EXPECT_EQ(costs[4], c16);
  struct Case {
    const char *name;
    uint32_t sliceType;
    int32_t threshold;
    bool cut;
  };
  // The thresholds derive from the measured cost. For c16 = 101, T = 50 gives 2T = 100 and a cut
  // in both of the first two cases. For c16 = 100, T = 49 cuts (98 < 100), but T = 50 meets the
  // cost exactly and does not; hence the odd test.
  const Case cases[] = {
      {"P, c16 above 2T", QZ264E_SLICE_P, (c16 - 1) / 2, true},
      {"P, c16 equal to 2T", QZ264E_SLICE_P, c16 / 2, c16 % 2 != 0},
      {"P, far below", QZ264E_SLICE_P, c16, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QZ264E_MBUpdateInfo(ec_.ctx(), 1, 1, 26);
    ec_.ctx()->slice.uiSliceType = c.sliceType;
    mb.bFastIntraHint = 1;
    g_calls.clear();
    const int32_t r = QZ264E_FastILumaAnalyse(ec_.ctx(), c.threshold);
    if (c.cut) {
      EXPECT_EQ(r, INT_MAX);
      EXPECT_EQ(costs[4], INT_MAX);
      EXPECT_EQ(mb.iIntraType, -1);
      // Cut off before the Intra4x4 search.
      EXPECT_EQ(Calls("4m", nullptr), "");
    } else {
      // P slices search Intra4x4 too, within min(c16, T).
      EXPECT_NE(Calls("4m", nullptr), "");
      // A tie goes to Intra4x4. If that search gave up, iC4 is INT_MAX and the 16x16 cost wins.
      const int32_t best = mb.iC4 <= c16 ? mb.iC4 : c16;
      EXPECT_EQ(r, best);
      EXPECT_EQ(costs[4], best);
      EXPECT_EQ(mb.iIntraType, mb.iC4 <= c16 ? QZ264E_MB_I4x4 : QZ264E_MB_I16x16);
    }
  }
  ec_.ctx()->slice.uiSliceType = QZ264E_SLICE_I;
  mb.bFastIntraHint = 0;
  mb.piMbCost = nullptr;
}

// A single macroblock at the picture corner.
class IntraCorner : public ::testing::Test {
 protected:
  IntraCorner() : ec_(1, 1) {}
  // Call this first in each test: the constructor does not prepare the macroblock. Chroma is flat
  // at 128.
  void Start(int qp, const std::function<uint8_t(int, int)> &luma) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ec_.srcY()[16 * y + x] = luma(x, y);
    memset(ec_.srcU(), 128, 64);
    memset(ec_.srcV(), 128, 64);
    ec_.ctx()->slice.iFirstMbIdx = 0;
    QZ264E_InvalidLeftMbInfo(ec_.ctx(), qp);
    QZ264E_MBUpdateInfo(ec_.ctx(), 0, 0, qp);
  }
  EncContext ec_;
};

TEST_F(IntraCorner, EqualCostsChooseIntra4x4) {
  Start(26, [](int, int) { return (uint8_t)128; });
  // Set after Start, which prepares the macroblock for the QP. With no neighbours the prediction
  // is 128 and matches the source exactly, so the distortion is 0, and a zero lambda removes the
  // mode bits as well.
  ec_.mb().iLambda = 0;  // both searches cost 0
  QZ264E_AnalyseIMB(ec_.ctx());
  EXPECT_EQ(ec_.mb().iC16, 0);
  EXPECT_EQ(ec_.mb().iC4, 0);
  EXPECT_EQ(ec_.mb().iIntraType, QZ264E_MB_I4x4);
  EXPECT_EQ(ec_.mb().iMbType, QZ264E_MB_I4x4);
  EXPECT_EQ(ec_.mb().stI16x16.cBestMode, 6);     // DC of 128, the only 16x16 candidate
  EXPECT_EQ(ec_.mb().astIChroma[0].cBestMode, 6);
  EXPECT_EQ(ec_.mb().astI4x4[0].cBestMode, 11);
}

TEST_F(IntraCorner, Intra4x4StopsWhenItsSumPassesIntra16x16AtBlock7) {
  // Flat except block 7 (raster column 3, row 1): a +-10 checkerboard that no
  // predictor follows; lambda 1 at QP 10.
  Start(10, [](int x, int y) {
    const bool in7 = x >= 12 && y >= 4 && y < 8;
    return (uint8_t)(in7 ? ((x + y) % 2 ? 138 : 118) : 128);
  });
  QZ264E_MB_STATE &mb = ec_.mb();
  ASSERT_EQ(mb.iLambda, 1);
  const int32_t best = QZ264E_FastILumaAnalyse(ec_.ctx(), INT_MAX);
  // 16 samples, each 10 away from the prediction of 128, give 160; the mode costs 3 bits at lambda
  // 1. In the Intra4x4 search the flat blocks add mode bits alone, then block 7 adds its own 160
  // and takes the sum past 163.
  EXPECT_EQ(mb.iC16, 160 + 3);  // SAD of the checkerboard + ue(2) bits
  // The partial sum is not kept.
  EXPECT_EQ(mb.iC4, INT_MAX);
  EXPECT_EQ(mb.iIntraType, QZ264E_MB_I16x16);
  EXPECT_EQ(best, mb.iC16);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(testing::Message() << "block " << i);
    // blocks 0..6 were decided and written into the grid, 7.. were not
    if (i < 7) {
      EXPECT_NE(mb.stCache.acMode[LUMA_SCAN[i]], -1);
    } else {
      EXPECT_EQ(mb.stCache.acMode[LUMA_SCAN[i]], -1);
    }
  }
}

TEST(IntraPredMode, MostProbableModeFromTheLeftAndUpperEntries) {
  struct Case {
    const char *name;
    int block;
    int left, up;
    int expect;
  };
  const Case cases[] = {
      {"left not available", 0, -1, 3, 2},
      {"upper not available", 0, 5, -1, 2},
      {"smaller of the two", 0, 5, 3, 3},
      {"DC-left counts as DC", 0, 9, 7, 2},
      {"DC-128 counts as DC", 3, 11, 0, 0},
      {"both horizontal-up", 3, 8, 8, 8},
      {"inside the macroblock", 6, 4, 6, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int8_t grid[30];
    // The filler is a valid mode, so a lookup at a wrong position would read 2 and miss the cases
    // that expect another value.
    memset(grid, 2, sizeof(grid));
    grid[LUMA_SCAN[c.block] - 1] = (int8_t)c.left;
    // Grid rows are 6 entries wide, so the upper neighbour is 6 back and the left one 1 back.
    // Modes 9 and 11 count as 2 before the smaller is taken: left 9 with upper 7 gives 2, not 7.
    // An entry of -1 forces 2 whatever the other holds.
    grid[LUMA_SCAN[c.block] - 6] = (int8_t)c.up;
    EXPECT_EQ(QZ264E_GetPredPredModeI4x4(grid, c.block), c.expect);
  }
}

}  // namespace
