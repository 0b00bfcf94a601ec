// Macroblock coding: intra macroblocks must reconstruct exactly what a
// standard decoder makes of their levels (model in mb_test_support.h); the
// QP rule, the P_Skip conversion, decimation and CoeffDecimate.
#include <gtest/gtest.h>

#include "mb_test_support.h"

namespace {

using mbtest::EncContext;
using mbtest::ModelDecoder;

// The six macroblocks with x 1 to 3 and y 1 to 2 have left, top and top-left neighbours inside the
// picture, so they are the ones ForceDecision can change.
const int kW = 4, kH = 3;  // macroblocks

struct IntraCase {
  const char *name;
  int qp;            // -1: a different QP per macroblock
  int type;          // forced on interior macroblocks: -1 analysis, 0 Intra4x4, 2 Intra16x16
  int lumaMode;      // internal mode forced on every block
  int chromaMode;    // -1: analysis
  uint32_t decimate; // the simple-picture flag (intra is never decimated)
  // Raster index of the first macroblock of each slice; with kW 4, index 5 is x 1, y 1, in the
  // middle of a row.
  std::vector<int> sliceStarts;
};

std::vector<IntraCase> IntraCases() {
  std::vector<IntraCase> cases;
  static const char *const k16[4] = {"V", "H", "DC", "Plane"};
  static const char *const k4[9] = {"V", "H", "DC", "DDL", "DDR", "VR", "HD", "VL", "HU"};
  static const int kQps[3] = {0, 26, 51};
  static std::vector<std::string> names;
  // IntraCase keeps bare c_str pointers, so the strings must outlive this function and must not
  // move. One call adds 3 * (1 + 4 + 9) = 42 names; the reserve keeps push_back from reallocating
  // while they are added. More loops here have to fit in it.
  names.reserve(64);
  for (int qp : kQps) {
    names.push_back("analysis qp " + std::to_string(qp));
    cases.push_back({names.back().c_str(), qp, -1, 0, -1, 0, {0}});
    for (int m = 0; m < 4; ++m) {
      names.push_back(std::string("I16x16 ") + k16[m] + " chroma " + std::to_string(m) + " qp " + std::to_string(qp));
      cases.push_back({names.back().c_str(), qp, 2, m, m, 0, {0}});
    }
    for (int m = 0; m < 9; ++m) {
      names.push_back(std::string("I4x4 ") + k4[m] + " qp " + std::to_string(qp));
      // Nine luma modes cycle through the four chroma modes, so mode 7 (VL) runs with chroma mode
      // 3.
      cases.push_back({names.back().c_str(), qp, 0, m, m % 4, 0, {0}});
    }
  }
  cases.push_back({"analysis, QP per macroblock", -1, -1, 0, -1, 0, {0}});
  cases.push_back({"I4x4 VL, QP per macroblock", -1, 0, 7, 3, 0, {0}});
  cases.push_back({"analysis, slices starting mid-row", 20, -1, 0, -1, 0, {0, 5, 10}});
  cases.push_back({"I4x4 DDL, slice starting mid-row", 20, 0, 3, 2, 0, {0, 6}});
  cases.push_back({"analysis, decimation flag set", 26, -1, 0, -1, 1, {0}});
  return cases;
}

// The negative test comes first, because -1 would otherwise fall into the 55 - qp branch and ask
// for 56 dB. QP 0 asks for 55 dB, QP 20 for 35, QP 26 for 33 and QP 51 for 18.
double MinPsnr(const IntraCase &c) { return c.qp < 0 ? 24.0 : c.qp <= 20 ? 55.0 - c.qp : c.qp <= 26 ? 33.0 : 18.0; }

// Macroblocks 0 to 3 get QP 7, 26, 45 and 12. As 19 and 52 share no factor, the twelve macroblocks
// of the picture all differ, and the modulus keeps the result in 0 to 51.
int QpOf(const IntraCase &c, int idx) { return c.qp >= 0 ? c.qp : (idx * 19 + 7) % 52; }

// Forces the case's decision on macroblocks with every neighbour, through
// the same cache update the analysis uses.
void ForceDecision(const IntraCase &c, EncContext &ec, int x, int y) {
  QZ264E_MB_STATE &mb = ec.mb();
  // Top-right is left out of the mask although the DDL and VL modes use those samples: where they
  // are missing, the standard repeats the last top sample. Macroblocks in the last column are
  // therefore forced too.
  const uint32_t all = QZ264E_AVAIL_LEFT | QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPLEFT;
  // Modes such as H, V and Plane read neighbour samples, so forcing one where a neighbour lies
  // outside the picture or in another slice would not be a legal decision.
  if ((mb.uiAvail & all) != all || x == 0 || y == 0) return;
  if (c.chromaMode >= 0) mb.astIChroma[0].cBestMode = (int8_t)c.chromaMode;
  if (c.type == QZ264E_MB_I16x16) {
    mb.stI16x16.cBestMode = (int8_t)c.lumaMode;
    QZ264E_IMBSaveCache(ec.ctx(), QZ264E_MB_I16x16);
  } else if (c.type == QZ264E_MB_I4x4) {
    for (int i = 0; i < 16; ++i) mb.astI4x4[i].cBestMode = (int8_t)c.lumaMode;
    QZ264E_IMBSaveCache(ec.ctx(), QZ264E_MB_I4x4);
  } else if (c.chromaMode >= 0) {
    QZ264E_IMBSaveCache(ec.ctx(), mb.iIntraType);
  }
}

TEST(MbEncodeIntra, ReconstructionEqualsTheStandardDecodeOfTheLevels) {
  for (const IntraCase &c : IntraCases()) {
    SCOPED_TRACE(c.name);
    EncContext ec(kW, kH);
    ec.FillSource(7);
    ec.mb().bDecimate = c.decimate;
    ModelDecoder model(ec.width(), ec.height());
    int coded = 0;
    mbtest::EncodeIntraPicture(
        ec, model, c.sliceStarts, [&](int idx) { return QpOf(c, idx); },
        [&](EncContext &e, int x, int y) {
          ForceDecision(c, e, x, y);
          // Read after the forcing, so the count holds the forced Intra4x4 macroblocks and those
          // the analysis chose itself. That is why the check below is a lower bound, (4 - 1) * (3
          // - 1) = 6, and not an equality.
          coded += e.mb().iMbType == QZ264E_MB_I4x4 ? 1 : 0;
        });
    EXPECT_EQ(mbtest::CountMismatches(ec, model), 0);
    // consistent levels are not enough: the residual must also bring the
    // picture close to the source
    EXPECT_GE(mbtest::ReconPsnr(ec), MinPsnr(c));
    if (c.type == QZ264E_MB_I4x4) {
      EXPECT_GE(coded, (kW - 1) * (kH - 1));
    }
  }
}

TEST(MbEncodeIntra, DecimationFlagLeavesIntraMacroblocksAlone) {
  EncContext plain(kW, kH), flagged(kW, kH);
  plain.FillSource(3);
  flagged.FillSource(3);
  flagged.mb().bDecimate = 1;
  // EncodeIntraPicture needs a model to run, but this test compares the two reconstructions with
  // each other. Both contexts get the same source seed and QP 30, so the flag is the one
  // difference between them.
  ModelDecoder m1(plain.width(), plain.height()), m2(flagged.width(), flagged.height());
  mbtest::EncodeIntraPicture(plain, m1, {0}, [](int) { return 30; });
  mbtest::EncodeIntraPicture(flagged, m2, {0}, [](int) { return 30; });
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) ASSERT_EQ(plain.RecY(x, y), flagged.RecY(x, y)) << x << "," << y;
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < plain.height() / 2; ++y)
      for (int x = 0; x < plain.width() / 2; ++x) ASSERT_EQ(plain.RecC(p, x, y), flagged.RecC(p, x, y));
}

// One macroblock at the picture's top-left corner with a chosen source.
class SingleMb : public ::testing::Test {
 protected:
  // With a picture of one macroblock, no left or top macroblock exists, and neighbours are found
  // only between the 4x4 blocks inside it.
  SingleMb() : ec_(1, 1) {}
  void Fill(const std::function<uint8_t(int, int)> &luma, uint8_t chroma) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ec_.srcY()[y * 16 + x] = luma(x, y);
    memset(ec_.srcU(), chroma, 64);
    memset(ec_.srcV(), chroma, 64);
  }
  // sliceQp becomes the previous QP that the macroblock sees, and qp is the one it asks for. After
  // Start(30, 20), a macroblock that keeps its QP ends at 20, and one that falls back to the
  // previous QP ends at 30.
  void Start(int sliceQp, int qp) {
    QZ264E_InvalidLeftMbInfo(ec_.ctx(), sliceQp);
    QZ264E_MBUpdateInfo(ec_.ctx(), 0, 0, qp);
  }
  EncContext ec_;
};

// A decoder learns a new QP only when the macroblock carries a QP delta. Intra16x16 always carries
// one, so it keeps 20 even with pattern 0; Intra4x4 without levels carries none, so the encoder
// has to return to 30 to stay in step with the decoder.
TEST_F(SingleMb, QpRuleForMacroblocksWithoutLevels) {
  struct Case {
    const char *name;
    int type;
    bool blockSteps;  // each 4x4 block a different constant: DC levels only
    int expectQp;
    uint32_t expectLuma;
    bool expectDc;
  };
  const Case cases[] = {
      {"I16x16 flat keeps its QP", QZ264E_MB_I16x16, false, 20, 0, false},
      {"I16x16 with DC levels only: pattern 0, QP kept", QZ264E_MB_I16x16, true, 20, 0, true},
      {"I4x4 without levels takes the previous QP", QZ264E_MB_I4x4, false, 30, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Block column 3, row 0 is 164, column 0, row 3 is 92, and the diagonal stays at 128. Each 4x4
    // block is flat, so its AC is zero and only the separate Intra16x16 DC block can hold levels.
    Fill([&](int x, int y) { return (uint8_t)(c.blockSteps ? 128 + 12 * ((x / 4) - (y / 4)) : 128); }, 128);
    Start(30, 20);
    QZ264E_MB_STATE &mb = ec_.mb();
    mb.astIChroma[0].cBestMode = 6;
    mb.stI16x16.cBestMode = 6;
    for (int i = 0; i < 16; ++i) {
      // the DC form of each block's neighbours
      const uint8_t a = mb.aucAvail4x4[i] & (QZ264E_AVAIL_LEFT | QZ264E_AVAIL_TOP);
      // Block 0 has neither neighbour and takes 11, the other blocks of the top row have only a
      // left one and take 9, those of the left column only a top one and take 10, and the rest
      // take 2.
      mb.astI4x4[i].cBestMode = (int8_t)(a == 3 ? 2 : a == QZ264E_AVAIL_LEFT ? 9 : a == QZ264E_AVAIL_TOP ? 10 : 11);
    }
    QZ264E_IMBSaveCache(ec_.ctx(), c.type);
    QZ264E_EncodeMB(ec_.ctx());
    EXPECT_EQ(mb.iQp, c.expectQp);
    EXPECT_EQ(mb.uiLumaCbp, c.expectLuma);
    EXPECT_EQ(mb.uiChromaCbp, 0u);
    // The coded block pattern does not tell of Intra16x16 DC levels, so it is 0 in the blockSteps
    // case as well; the scan of the DC levels below is what tells the two I16x16 cases apart.
    EXPECT_EQ(mb.uiCbp, 0u);
    bool dc = false;
    for (int k = 0; k < 16; ++k) dc = dc || mb.pLevels->aLevels[QZ264E_LV_LUMA_DC + k] != 0;
    if (c.type == QZ264E_MB_I16x16) {
      EXPECT_EQ(dc, c.expectDc);
      // With pattern 0 the DC levels still change the picture, so the model decode shows that the
      // reconstruction used them.
      ModelDecoder model(16, 16);
      model.DecodeMb(ec_.ctx(), 0);
      QZ264E_MBSaveInfo(ec_.ctx());
      EXPECT_EQ(mbtest::CountMismatches(ec_, model), 0);
    }
  }
}

// Each level of magnitude 1 adds a value that depends on the zeros just before it: with n 15 or
// 16, no zeros give 3, three give 1 and fourteen give 0. A larger magnitude makes the whole score
// 9 instead of adding to it, so {0, 1}, {9, 2} is 9 and not 12. In the 8x8 case the runs are 0, 9
// and 29 zeros, giving 3 + 2 + 0.
TEST(CoeffDecimate, ScoresOfLevelRuns) {
  struct Case {
    const char *name;
    int n;
    std::vector<std::pair<int, int>> levels;  // position, value
    uint32_t score;
  };
  const Case cases[] = {
      {"all zero", 15, {}, 0},
      {"single 1 at position 0", 15, {{0, 1}}, 3},
      {"single -1 at position 14", 15, {{14, -1}}, 0},
      {"1 at positions 0 and 1", 15, {{0, 1}, {1, 1}}, 6},
      {"single 1 at position 3", 16, {{3, 1}}, 1},
      {"magnitude 2 anywhere", 16, {{0, 1}, {9, 2}}, 9},
      {"magnitude -3 at the end", 15, {{14, -3}}, 9},
      {"8x8: 1 at 0, -1 at 10, 1 at 40", 64, {{0, 1}, {10, -1}, {40, 1}}, 3 + 2 + 0},
      {"8x8: 1 at 24 (24 zeros before)", 64, {{24, 1}}, 0},
      {"8x8: 1 at 12 (12 zeros before)", 64, {{12, 1}}, 1},
      {"8x8: 1 at 11 (11 zeros before)", 64, {{11, 1}}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int16_t lv[64] = {};
    for (auto &p : c.levels) lv[p.first] = (int16_t)p.second;
    EXPECT_EQ(CoeffDecimate(lv, c.n), c.score);
  }
}

// The non-zero levels sit at positions 1, 3 and 15. A count of 15, the length of an AC block,
// leaves out the last one, and a zero or negative count gives 0.
TEST(MbCounts, GetNonZeroCountCountsOnlyTheFirstN) {
  const int16_t lv[16] = {0, 3, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  EXPECT_EQ(QZ264E_GetNonZeroCount(lv, 16), 3);
  EXPECT_EQ(QZ264E_GetNonZeroCount(lv, 15), 2);
  EXPECT_EQ(QZ264E_GetNonZeroCount(lv, 0), 0);
  EXPECT_EQ(QZ264E_GetNonZeroCount(lv, -4), 0);
}

// An inter macroblock whose prediction is the motion compensation of a
// reference made by the test: constant along each row, so that every
// horizontal vector the cases use (full or quarter samples) predicts the
// same block and the residual is the source offsets.
class InterMb : public ::testing::Test {
 protected:
  static const int kQp = 30;
  static const int kRefStride = 64;
  // Two by two macroblocks let Setup use the one at (1, 1), which has left, top and top-left
  // neighbours. The luma reference is 64 rows of 64 samples; the chroma one is 32 rows of 32
  // interleaved Cb and Cr pairs.
  InterMb() : ec_(2, 2), refY_(kRefStride * 64), refUV_(kRefStride * 32) {
    ec_.ctx()->fs.uiFrameType = QZ264E_FRAME_P;
    ec_.ctx()->slice.uiSliceType = QZ264E_SLICE_P;
    // The ramps stay within a byte: luma ends at 166, Cb at 121 and Cr at 172.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < kRefStride; ++x) refY_[(size_t)y * kRefStride + x] = (uint8_t)(40 + 2 * y);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < kRefStride / 2; ++x) {
        refUV_[(size_t)y * kRefStride + 2 * x] = (uint8_t)(90 + y);
        refUV_[(size_t)y * kRefStride + 2 * x + 1] = (uint8_t)(110 + 2 * y);
      }
  }
  // Level of a constant residual d over a 4x4 block (only the DC
  // coefficient 16 d is non-zero), as the quantiser formula gives it.
  int DcLevel(int d) const {
    // The rounding term is added before the multiplication, and the shift then cuts the fraction
    // off. This holds for positive d; a negative residual would need its sign handled apart.
    const QZ264E_QUANT_TABLES &q = ec_.ctx()->stQuant;
    const int m = q.mf4[QZ264E_Q_INTER_Y][kQp][0], r = q.rnd4[QZ264E_Q_INTER_Y][kQp][0];
    return ((16 * d + r) * m) >> 16;
  }
  int OffsetForLevel(int level) const {
    // The level never falls as d grows, so the first match is the smallest offset that gives the
    // level. The tables are read at kQp, so the offset is only valid for a Setup at that QP. If
    // nothing matches, the test is marked failed but runs on with offset 0.
    for (int d = 1; d < 100; ++d)
      if (DcLevel(d) == level) return d;
    ADD_FAILURE() << "no offset gives level " << level;
    return 0;
  }
  // The 16x16 partition on the test's reference (all four luma planes are
  // the same samples, which a row-constant reference has at every
  // horizontal half position).
  void SetPartition() {
    QZ264E_ME_CTX &me = ec_.mb().st16x16;
    const QZ264E_DSP_FXN &t = ec_.ctx()->dsp;
    // The block starts at row 24, column 24, which leaves a margin on every side for the vectors.
    // Chroma starts at row 12 and byte 24, which is pair 12, the same place at half size.
    for (int k = 0; k < 4; ++k) me.apRefY[k] = refY_.data() + 24 * kRefStride + 24;
    me.pRefUV = refUV_.data() + 12 * kRefStride + 24;
    me.iWidth = 16;
    me.iHeight = 16;
    me.iStrideY = kRefStride;
    me.iStrideC = kRefStride;
    me.pfCopy = t.pfCopy16;
    me.pfAvg = t.pfPixelAvg[QZ264E_BLK_16x16];
  }
  // Prediction: the compensation of the reference at the vector (4, -8);
  // source: the prediction plus offsets[i] on luma 4x4 block i and
  // chromaOffset on Cb.
  void Setup(const int offsets[16], int chromaOffset, int qp = kQp) {
    QZ264E_ENCODER *ctx = ec_.ctx();
    ctx->slice.iFirstMbIdx = 0;
    // 24 is the previous QP, chosen different from kQp so that the tests can tell a macroblock
    // that kept its QP from one that fell back.
    QZ264E_InvalidLeftMbInfo(ctx, 24);
    QZ264E_MBUpdateInfo(ctx, 1, 1, qp);
    QZ264E_MB_STATE &mb = ec_.mb();
    mb.iMbType = QZ264E_MB_P;
    mb.iPartition = QZ264E_PART_16x16;
    mb.uiTransform8x8 = 0;
    mb.st16x16.iRefIdx = 0;
    mb.st16x16.stMv[0] = 4;
    // Vectors count quarter samples, so -8 is two whole luma rows up and one whole chroma row up.
    // Prediction starts at luma row 22 with 40 + 44 = 84 and at Cb row 11 with 101. Keep the
    // vertical part on whole rows: four equal luma planes would be wrong for a vertical half
    // sample.
    mb.st16x16.stMv[1] = -8;
    // The skip vector equals the partition's vector, so a macroblock without levels can become
    // P_Skip unless a test changes the vector after Setup.
    mb.stSkipMv[0] = 4;
    mb.stSkipMv[1] = -8;
    SetPartition();
    // The partition's pointers, sizes and functions must be in place first. The source below is
    // built from this prediction, which makes the residual exactly the offsets.
    QZ264E_MbMcP(ctx);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int pos = 4 * (y / 4) + x / 4;
        int blk = 0;
        while (BLK4x4_IDX_MAP[blk] != pos) ++blk;
        // The loop above finds the block whose raster position is pos, as offsets are in coding
        // order. Sample (9, 2) is at raster position 2, which is block 4. Source rows are 16 bytes
        // apart and prediction rows 32.
        mb.pSrcBlock[16 * y + x] = (uint8_t)(mb.pPredY[32 * y + x] + offsets[blk]);
      }
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The chroma source follows the 256 luma bytes, in rows of 16 with Cb in the first eight
        // bytes and Cr in the last eight.
        mb.pSrcBlock[256 + 16 * y + x] = (uint8_t)(mb.pPredCb[32 * y + x] + chromaOffset);
        mb.pSrcBlock[256 + 16 * y + 8 + x] = mb.pPredCr[32 * y + x];
      }
    // Encoding leaves the reconstruction in the prediction buffers, so the model needs a copy of
    // the prediction taken before that.
    for (int y = 0; y < 16; ++y) memcpy(predY_ + 32 * y, mb.pPredY + 32 * y, 16);
    for (int y = 0; y < 8; ++y) {
      memcpy(predCb_ + 32 * y, mb.pPredCb + 32 * y, 8);
      memcpy(predCr_ + 32 * y, mb.pPredCr + 32 * y, 8);
    }
    // These four cells start at a value other than 0, so that the P_Skip test can see the encoder
    // clear them.
    for (int cell : {5, 6, 9, 10}) mb.stCache.astMvd[cell][0] = mb.stCache.astMvd[cell][1] = 3;
  }
  // The reconstruction left in the prediction buffers against the model
  // decode of the levels on the same prediction.
  void ExpectReconstructionMatchesModel() {
    // The model's picture is 32x32 as in ec_, and macroblock (1, 1) starts at luma (16, 16) and
    // chroma (8, 8).
    ModelDecoder model(32, 32);
    model.DecodeInterMb(ec_.ctx(), predY_, predCb_, predCr_, 32);
    const QZ264E_MB_STATE &mb = ec_.mb();
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(mb.pPredY[32 * y + x], model.Y(16 + x, 16 + y)) << x << "," << y;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(mb.pPredCb[32 * y + x], model.C(0, 8 + x, 8 + y));
        ASSERT_EQ(mb.pPredCr[32 * y + x], model.C(1, 8 + x, 8 + y));
      }
  }
  EncContext ec_;
  std::vector<uint8_t> refY_, refUV_;
  uint8_t predY_[16 * 32] = {};
  uint8_t predCb_[8 * 32] = {};
  uint8_t predCr_[8 * 32] = {};
};

TEST_F(InterMb, LumaDecimationDropsSmallResiduals) {
  // A DC of +-1 scores 3 and bit i of luma stands for 8x8 block i. Blocks 0 and 1 share 8x8 0,
  // which scores 6 and stays; blocks 0 and 4 lie in different 8x8s, which score 3 each and both
  // go. A kept 8x8 does not save another one: with blocks 0, 3 and 12, only bit 0 is left.
  struct Case {
    const char *name;
    uint32_t decimate;
    std::vector<std::pair<int, int>> blocks;  // block, level of its DC
    uint32_t luma;
  };
  const Case cases[] = {
      {"one +-1 DC: total 3, dropped", 1, {{0, 1}}, 0},
      {"two in one 8x8: total 6, that 8x8 kept", 1, {{0, 1}, {1, 1}}, 1},
      {"one in each of two 8x8s: total 6, each 3, both dropped", 1, {{0, 1}, {4, 1}}, 0},
      {"two in 8x8 0, one in 8x8 3: 8x8 3 dropped", 1, {{0, 1}, {3, 1}, {12, 1}}, 1},
      {"a level of 2 scores 9", 1, {{5, 2}}, 2},
      {"no decimation keeps a single +-1", 0, {{9, 1}}, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int offsets[16] = {};
    for (auto &b : c.blocks) offsets[b.first] = OffsetForLevel(b.second);
    Setup(offsets, 0);
    QZ264E_MB_STATE &mb = ec_.mb();
    mb.bDecimate = c.decimate;
    // Every row of the reference is constant, so the prediction made at x 4 is also right for x 0.
    mb.st16x16.stMv[0] = 0;  // not the skip vector: no conversion
    QZ264E_EncodeMB(ec_.ctx());
    EXPECT_EQ(mb.uiLumaCbp, c.luma);
    EXPECT_EQ(mb.iMbType, QZ264E_MB_P);
    // Chroma has no residual here, so when all luma is dropped the macroblock has no levels, sends
    // no QP delta and must take the previous QP, 24.
    EXPECT_EQ(mb.iQp, c.luma != 0 ? kQp : 24);
    for (int i = 0; i < 16; ++i) {
      if (!((c.luma >> (i / 4)) & 1)) {
        // The pattern and the counts must agree: a dropped 8x8 with a count left over would give
        // its neighbours a wrong CAVLC context.
        EXPECT_EQ(mb.stCache.aucNnz[SCAN[i]], 0) << "block " << i;
      }
    }
    ExpectReconstructionMatchesModel();
  }
}

// P_Skip sends neither a reference nor a vector, so the decoder assumes reference 0 and the skip
// vector. A macroblock may be converted only if it has exactly these and no luma or chroma levels.
// The last three cases each break one of the conditions.
TEST_F(InterMb, PSkipConversion) {
  struct Case {
    const char *name;
    int refIdx;
    int mvx;
    int chromaOffset;
    int expectType;
    int expectQp;
  };
  const Case cases[] = {
      {"no levels, reference 0, skip vector: P_Skip", 0, 4, 0, QZ264E_MB_PSKIP, 24},
      {"reference 1 stays P_L0 with the previous QP", 1, 4, 0, QZ264E_MB_P, 24},
      {"vector a quarter sample off stays P_L0", 0, 5, 0, QZ264E_MB_P, 24},
      {"chroma levels only: not converted, QP kept", 0, 4, 20, QZ264E_MB_P, kQp},
  };
  const int none[16] = {};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Setup(none, c.chromaOffset);
    QZ264E_MB_STATE &mb = ec_.mb();
    mb.bDecimate = 1;
    // Changed after Setup, so the prediction and the source stay as they were and the residual is
    // the same in each case.
    mb.st16x16.iRefIdx = c.refIdx;
    mb.st16x16.stMv[0] = (int16_t)c.mvx;
    QZ264E_EncodeMB(ec_.ctx());
    EXPECT_EQ(mb.iMbType, c.expectType);
    EXPECT_EQ(mb.iQp, c.expectQp);
    EXPECT_EQ(mb.uiLumaCbp, 0u);
    if (c.expectType == QZ264E_MB_PSKIP) {
      EXPECT_EQ(mb.bSkipCopy, 0u);
      // Setup left 3 in these cells. A P_Skip macroblock has no vector difference, so later
      // macroblocks must read 0 here.
      for (int cell : {5, 6, 9, 10}) {
        EXPECT_EQ(mb.stCache.astMvd[cell][0], 0);
        EXPECT_EQ(mb.stCache.astMvd[cell][1], 0);
      }
    } else {
      EXPECT_EQ(mb.bSkipCopy, 1u);
    }
    if (c.chromaOffset != 0) {
      EXPECT_GE(mb.uiChromaCbp, 1u);
    }
    ExpectReconstructionMatchesModel();
  }
}

TEST_F(InterMb, ChromaAcIsDroppedAtAScoreOfSixOrLess) {
  // Random chroma residuals, coded without and with decimation: with it, a
  // plane whose AC scores 6 or less loses its AC (its DC stays), a plane
  // above 6 is coded as without.
  const int none[16] = {};
  // Index 0 notes a plane whose AC was dropped, index 1 one that was kept. The search stops as
  // soon as both have been seen.
  bool seen[2] = {false, false};
  std::vector<int> scores;
  for (uint32_t seed = 1; seed < 400 && !(seen[0] && seen[1]); ++seed) {
    SCOPED_TRACE(seed);
    int16_t levels[2][8][16];
    int score[2] = {0, 0};
    uint32_t chromaNoDecimate = 0;
    // The pass without decimation runs first and stores the levels and scores that the second pass
    // is checked against.
    for (uint32_t decimate = 0; decimate < 2; ++decimate) {
      // Encoding has overwritten the prediction, so each pass sets it up again. The generator also
      // restarts from the same seed, which gives both passes the same residual.
      Setup(none, 0);
      QZ264E_MB_STATE &mb = ec_.mb();
      uint32_t h = seed * 2654435761u;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
          h = h * 1103515245u + 12345u;
          // The seed sets the noise to between +-2 and +-17, so that both low and high scores turn
          // up. The extra 2 on Cb makes a DC level likely there. The sums stay well inside a byte.
          const int amp = 2 + (int)(seed % 16);
          mb.pSrcBlock[256 + 16 * y + x] =
              (uint8_t)(mb.pSrcBlock[256 + 16 * y + x] + (int)((h >> 16) % (2 * amp + 1)) - amp + (x < 8 ? 2 : 0));
        }
      mb.bDecimate = decimate;
      mb.st16x16.stMv[0] = 0;
      QZ264E_EncodeMB(ec_.ctx());
      ExpectReconstructionMatchesModel();
      if (decimate == 0) {
        chromaNoDecimate = mb.uiChromaCbp;
        for (int p = 0; p < 2; ++p)
          for (int k = 0; k < 4; ++k) {
            // Blocks are 16 entries apart, four per plane, but an AC block holds 15 levels; this
            // is why the comparisons use 15.
            const int16_t *lv = mb.pLevels->aLevels + QZ264E_LV_CHROMA_AC + 16 * (4 * p + k);
            memcpy(levels[p][k], lv, sizeof(levels[p][k]));
            if (QZ264E_GetNonZeroCount(lv, 15) != 0) score[p] += ec_.ctx()->dsp.pfDecimateScore15(lv);
          }
        continue;
      }
      for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(testing::Message() << "plane " << p << " score " << score[p]);
        const bool kept = score[p] > 6;
        // A plane with score 0 had no AC to drop, so it does not count as a dropped one.
        seen[kept] = seen[kept] || score[p] > 0;
        for (int k = 0; k < 4; ++k) {
          const int16_t *lv = mb.pLevels->aLevels + QZ264E_LV_CHROMA_AC + 16 * (4 * p + k);
          const uint8_t count = mb.stCache.aucNnz[SCAN[16 + 4 * p + k]];
          if (kept) {
            EXPECT_EQ(memcmp(lv, levels[p][k], 15 * sizeof(int16_t)), 0);
            EXPECT_EQ(count, QZ264E_GetNonZeroCount(levels[p][k], 15));
          } else {
            EXPECT_EQ(QZ264E_GetNonZeroCount(lv, 15), 0);
            EXPECT_EQ(count, 0);
          }
        }
      }
      // The chroma pattern is shared by both planes: one plane with AC is enough for 2, even when
      // the other lost its own. If both are dropped, the pattern is 1 with a DC level in either
      // plane and 0 with none.
      const bool anyKept = score[0] > 6 || score[1] > 6;
      if (anyKept) {
        EXPECT_EQ(mb.uiChromaCbp, chromaNoDecimate);
      } else {
        EXPECT_LE(mb.uiChromaCbp, 1u);
        EXPECT_EQ(mb.uiChromaCbp, (mb.uiCbDcFlag || mb.uiCrDcFlag) ? 1u : 0u);
      }
    }
  }
  EXPECT_TRUE(seen[0]) << "no plane was dropped";
  EXPECT_TRUE(seen[1]) << "no plane was kept";
}

// From luma QP 46 on, where the chroma QP has stopped following (39 at most),
// a P picture's macroblocks code chroma DC only; an I slice keeps its AC.
TEST_F(InterMb, ChromaIsDcOnlyAtTheTopQps) {
  struct Case {
    const char *name;
    int qp;
    uint32_t sliceType;
    bool ac;  // chroma AC coded
  };
  const Case cases[] = {
      {"QP 45 codes chroma AC", 45, QZ264E_SLICE_P, true},
      {"QP 46: DC only", 46, QZ264E_SLICE_P, false},
      {"QP 51: DC only", 51, QZ264E_SLICE_P, false},
      {"an I slice at QP 51 keeps its AC", 51, QZ264E_SLICE_I, true},
  };
  const int none[16] = {};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Setup(none, 0, c.qp);
    QZ264E_MB_STATE &mb = ec_.mb();
    // Strong chroma edges inside each 4x4 block, and a DC on each plane.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // Each 4x4 block is half at 70 and half at 10, so its mean is 40 and its AC swings by 30.
        // Cb has the edge between columns, Cr between rows and with the opposite sign. The
        // predictions lie far enough from 0 and 255 that nothing wraps.
        mb.pSrcBlock[256 + 16 * y + x] = (uint8_t)(mb.pPredCb[32 * y + x] + (x % 4 < 2 ? 70 : 10));
        mb.pSrcBlock[256 + 16 * y + 8 + x] = (uint8_t)(mb.pPredCr[32 * y + x] - (y % 4 < 2 ? 70 : 10));
      }
    // Without decimation, a missing AC can only come from the QP rule.
    mb.bDecimate = 0;
    mb.st16x16.stMv[0] = 0;
    // The type is switched for the encoding alone and put back, since the cases share ec_ and
    // Setup does not set it.
    ec_.ctx()->slice.uiSliceType = c.sliceType;
    QZ264E_EncodeMB(ec_.ctx());
    ec_.ctx()->slice.uiSliceType = QZ264E_SLICE_P;
    // A pattern of 2 means that DC and AC are coded, 1 that only DC is.
    EXPECT_EQ(mb.uiChromaCbp, c.ac ? 2u : 1u);
    int acCounts = 0;
    for (int k = 0; k < 8; ++k) acCounts += mb.stCache.aucNnz[SCAN[16 + k]];
    EXPECT_EQ(acCounts > 0, c.ac);
    EXPECT_TRUE(mb.uiCbDcFlag != 0 && mb.uiCrDcFlag != 0) << "the DC of both planes is coded";
    ExpectReconstructionMatchesModel();
  }
}

TEST(MemZeroAlignExec, ZeroesCountBytesWithoutTheVectorEntry) {
  // The table has no entries set, which leaves the plain code path. The last 64 bytes of the
  // buffer are a guard that shows any write past the count.
  QZ264E_DSP_FXN t = {};
  alignas(64) uint8_t buf[192];
  memset(buf, 0xAB, sizeof(buf));
  QZ264E_MemZeroAlignExec(&t, buf, 128, 128);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(buf[i], 0) << i;
  for (int i = 128; i < 192; ++i) ASSERT_EQ(buf[i], 0xAB) << i;
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole IDR pictures through the CAVLC writer, the slice header and the NAL
// packing, decoded by our decoder and by ffmpeg. The slices switch the loop
// filter off, so the decodes must equal the reconstruction byte for byte.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "nuvi_testing.h"
#include "qz264d_api.h"

extern char **environ;

namespace {

std::vector<std::vector<uint8_t>> g_nals;
// The bytes are copied, so the entries do not depend on the encoder's buffer after the callback
// returns. One call adds one entry, and the test counts them.
void CollectNal(uint32_t, uint32_t, IQZ264E_NAL *n) { g_nals.emplace_back(n->pucNalData, n->pucNalData + n->NalSize); }
void *DecMalloc(uint32_t, uint32_t size) { return malloc(size); }
void DecFree(uint32_t, void *p) { free(p); }
void DecLog(uint32_t, int32_t, const char *, ...) {}

struct StreamCase {
  std::string name;
  int qp;  // -1: a different QP per macroblock
  int chromaQpOffset;
  std::vector<int> sliceStarts;
  int profile;
  int i8x8Mode;  // >= 0: Intra 8x8 with this mode on interior macroblocks (8x8 transform on)
};

// Codes the picture of ec as one IDR access unit into g_nals.
void EncodeIdrStream(EncContext &ec, const StreamCase &c) {
  QZ264E_ENCODER *ctx = ec.ctx();
  IQZ264E_CTRL_PARAM &p = ctx->cfg.stCtrl;
  p.eProfile = c.profile;
  // The 8x8 transform belongs to the High profile (100); a Baseline stream (66) must not signal
  // it.
  p.bDct8x8 = c.profile == 100 ? 1 : 0;
  p.iImgWidth = ec.width();
  p.iImgHeight = ec.height();
  p.iImgStride = ec.width();
  p.fFrameRate = 30;
  p.iBitRate = 1000;
  p.iMaxBitRate = 1000;
  // The offset must be in the configuration before the PPS is generated, because the decoders
  // learn it from there.
  p.iChromaQpOffset = c.chromaQpOffset;
  ctx->cfg.iSliceThreads = 1;
  ctx->cfg.streamFxn = CollectNal;
  QZ264E_GenerateSPS(ctx);
  QZ264E_GeneratePPS(ctx);
  ASSERT_EQ(QZ264E_InitNal(ctx), QZ264E_OK);
  ctx->fs.uiNalRefIdc = 3;
  // The list is shared by all the cases, so what the last one left has to go before the first NAL
  // is written.
  g_nals.clear();
  uint32_t bits = 0;
  // NAL types 7 and 8 are the SPS and the PPS. They have to come before the slices, which a
  // decoder cannot parse without them.
  QZ264E_StartNal(ctx, 7, 3);
  QZ264E_WriteSPS(&ctx->stBw, &ctx->stSps);
  QZ264E_EndNal(ctx, 0, &bits);
  QZ264E_StartNal(ctx, 8, 3);
  QZ264E_WritePPS(&ctx->stBw, &ctx->stPps);
  QZ264E_EndNal(ctx, 0, &bits);

  const int w = ec.widthMbs(), n = ec.widthMbs() * ec.heightMbs();
  // The first macroblocks get QP 5, 28, 51 and 22. The step from 51 to 22 is -29, below the -26
  // that mb_qp_delta can hold, so it has to be sent modulo 52, as +23.
  auto qpOf = [&](int idx) { return c.qp >= 0 ? c.qp : (idx * 23 + 5) % 52; };
  int sliceNum = 0;
  for (int idx = 0; idx < n; ++idx) {
    const int x = idx % w, y = idx / w;
    for (int s : c.sliceStarts) {
      if (s != idx) continue;
      // An open slice is closed before the next header is written; the last one is closed after
      // the loop.
      if (idx != 0) QZ264E_EndSlice(ctx);
      ctx->slice.stHeader.disable_deblocking_filter_idc = 1;
      QZ264E_WriteSliceHeader(ctx, x, y, (uint32_t)sliceNum++, qpOf(idx));
      // The previous QP is reset to the one in the slice header, because that is the value from
      // which the decoder counts the first QP delta of a slice.
      QZ264E_InvalidLeftMbInfo(ctx, qpOf(idx));
    }
    QZ264E_MBUpdateInfo(ctx, x, y, qpOf(idx));
    QZ264E_AnalyseIMB(ctx);
    const uint32_t all = QZ264E_AVAIL_LEFT | QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPLEFT;
    if (c.i8x8Mode >= 0 && (ctx->mb.uiAvail & all) == all) {
      for (int b = 0; b < 4; ++b) ctx->mb.astI8x8[b].cBestMode = (int8_t)c.i8x8Mode;
      QZ264E_IMBSaveCache(ctx, QZ264E_MB_I8x8);
    }
    QZ264E_EncodeMB(ctx);
    // Writing comes after encoding, which may still change the QP and the pattern, and before the
    // macroblock's data is saved for its neighbours. The line update follows the last macroblock
    // of each row.
    QZ264E_WriteMb(ctx);
    QZ264E_MBSaveInfo(ctx);
    if (x == w - 1) QZ264E_MBLineUpdate(ctx);
  }
  QZ264E_EndSlice(ctx);
}

// I420 of the encoder's reconstruction.
std::vector<uint8_t> ReconI420(const EncContext &ec) {
  // Planes are in the order Y, Cb, Cr without padding, the same layout that both decode helpers
  // return.
  std::vector<uint8_t> out;
  for (int y = 0; y < ec.height(); ++y)
    for (int x = 0; x < ec.width(); ++x) out.push_back(ec.RecY(x, y));
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < ec.height() / 2; ++y)
      for (int x = 0; x < ec.width() / 2; ++x) out.push_back(ec.RecC(p, x, y));
  return out;
}

std::vector<uint8_t> DecodeWithOurs(int width, int height) {
  IQZ264D_HANDLE h = nullptr;
  IQZ264D_INIT_PARAM init = {1, 30, 0, DecMalloc, DecFree, DecLog};
  EXPECT_EQ(IQZ264D_Create(&h, &init), QZ264D_OK);
  std::vector<uint8_t> pic;
  for (auto &nal : g_nals) {
    IQZ264D_INARGS in = {nal.data(), (int32_t)nal.size(), 1};
    IQZ264D_OUTARGS out = {};
    EXPECT_EQ(IQZ264D_Decode(h, &in, &out), QZ264D_OK);
    if (out.bFrameOut) {
      EXPECT_EQ((int)out.uiWidth, width);
      EXPECT_EQ((int)out.uiHeight, height);
      // If more than one picture came out, the last would be kept; if none does, the result is
      // empty and the size check in FirstDifference reports it.
      pic.clear();
      for (int y = 0; y < height; ++y) pic.insert(pic.end(), out.pY + y * out.uiStride, out.pY + y * out.uiStride + width);
      // Rows are copied one by one because the decoder's stride may exceed the width; the chroma
      // stride is half the luma one. All copying is done before the decoder is deleted.
      for (const uint8_t *plane : {out.pU, out.pV})
        for (int y = 0; y < height / 2; ++y)
          pic.insert(pic.end(), plane + y * (out.uiStride / 2), plane + y * (out.uiStride / 2) + width / 2);
    }
  }
  IQZ264D_Delete(h);
  return pic;
}

// ffmpeg -xerror decode of the stream in a folder of its own; empty when
// ffmpeg fails.
std::vector<uint8_t> DecodeWithFfmpeg() {
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
  // characters.
  char dir[] = "/tmp/qz264e_mb_test_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/s.264", out = std::string(dir) + "/out.yuv";
  {
    // The inner block closes the file, so all bytes are on disk before ffmpeg starts.
    std::ofstream f(in, std::ios::binary);
    // The NALs are joined with nothing in between, so each must already bring its start code.
    for (auto &nal : g_nals) f.write(reinterpret_cast<const char *>(nal.data()), (std::streamsize)nal.size());
  }
  const char *argv[] = {"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", in.c_str(), "-f", "rawvideo",
                        "-pix_fmt", "yuv420p", "-y", out.c_str(), nullptr};
  pid_t pid = 0;
  std::vector<uint8_t> yuv;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, const_cast<char *const *>(argv), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Output is read only after a normal exit with code 0. With -xerror, a decoding error makes
    // ffmpeg fail, so a damaged stream gives an empty result and not a concealed picture.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      std::ifstream f(out, std::ios::binary);
      yuv.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
  }
  unlink(in.c_str());
  unlink(out.c_str());
  // rmdir removes only an empty folder, so both files have to go first.
  rmdir(dir);
  return yuv;
}

// "" when equal, else where the decode first differs.
std::string FirstDifference(const std::vector<uint8_t> &decoded, const std::vector<uint8_t> &rec) {
  // Equal sizes make the index valid in both vectors. For the 80x64 picture of the test, bytes 0
  // to 5119 are luma, Cb starts at 5120 and Cr at 6400, which helps to place a reported byte.
  if (decoded.size() != rec.size()) return "decoded " + std::to_string(decoded.size()) + " bytes";
  for (size_t i = 0; i < rec.size(); ++i)
    if (decoded[i] != rec[i])
      return "byte " + std::to_string(i) + ": " + std::to_string(decoded[i]) + " vs " + std::to_string(rec[i]);
  return "";
}

TEST(MbBitstream, IdrPictureDecodesToTheReconstruction) {
  NUVI_ASSERT_PEER("ffmpeg");
  std::vector<StreamCase> cases = {
      {"QP 0", 0, 0, {0}, 66, -1},
      {"QP 26", 26, 0, {0}, 66, -1},
      {"QP 51", 51, 0, {0}, 66, -1},
      {"QP per macroblock", -1, 0, {0}, 66, -1},
      {"chroma QP offset -4, QP 34", 34, -4, {0}, 66, -1},
      {"chroma QP offset 6, QP per macroblock", -1, 6, {0}, 66, -1},
      {"slices starting mid-row", 22, 0, {0, 7, 13}, 66, -1},
      {"high profile, 8x8 transform allowed", 26, 0, {0}, 100, -1},
  };
  // Slice start 8 is x 3, y 1 in a picture five macroblocks wide, so the second slice begins in
  // the middle of a row. Mode 4 is the one that also changes QP per macroblock.
  for (int m = 0; m < 9; ++m) cases.push_back({"Intra 8x8 mode " + std::to_string(m), m == 4 ? -1 : 30, 0, {0, 8}, 100, m});
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.name);
    EncContext ec(5, 4);
    ec.FillSource(21);
    EncodeIdrStream(ec, c);
    // SPS and PPS make two NALs and each slice adds one, so three slices give five.
    ASSERT_EQ(g_nals.size(), 2 + c.sliceStarts.size());
    const std::vector<uint8_t> rec = ReconI420(ec);
    EXPECT_EQ(FirstDifference(DecodeWithOurs(ec.width(), ec.height()), rec), "") << "our decoder";
    // A misreading of the standard shared by our encoder and decoder would pass the check above;
    // ffmpeg is the independent witness.
    EXPECT_EQ(FirstDifference(DecodeWithFfmpeg(), rec), "") << "ffmpeg";
  }
}

}  // namespace
