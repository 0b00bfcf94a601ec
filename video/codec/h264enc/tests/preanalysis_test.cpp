// Pre-analysis: IQZ264E_PreProcEncode's checks, the low-resolution picture,
// frame costs and measures of synthetic pictures, the IDR decision, labels,
// region QP offsets and weights, the desktop QP range, and the pending
// result that the next IQZ264E_Encode codes.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264e_internal.h"

namespace qz264e_flow_test {
namespace {

QZ264E_ENCODER *Enc(const Encoder &e) { return static_cast<QZ264E_ENCODER *>(e.Handle()); }

Frame FlatFrame(int w, int h, uint8_t value) {
  Frame f;
  f.w = w;
  f.h = h;
  f.stride = w;
  f.y.assign(static_cast<size_t>(w) * h, value);
  f.u.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
  f.v.assign(f.u.size(), 128);
  return f;
}

// Smooth random texture (blurred noise), shifted right by dx pixels.
Frame TextureFrame(int w, int h, unsigned seed, int dx) {
  std::mt19937 rng(seed);
  const int gw = w + 64;
  std::vector<int> n(static_cast<size_t>(gw) * h);
  for (int &v : n) v = static_cast<int>(rng() % 256);
  Frame f = FlatFrame(w, h, 0);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      const int sx = c - dx + 32;
      int s = 0;
      for (int k = -2; k <= 2; k++) s += n[static_cast<size_t>(r) * gw + sx + k];
      f.y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(s / 5);
    }
  }
  return f;
}

QZ264E_PREPROC_INARGS PreIn(Frame &f, uint32_t seq) {
  QZ264E_PREPROC_INARGS in{};
  in.uiSeqNum = seq;
  in.pucY = f.y.data();
  in.pucU = f.u.data();
  in.pucV = f.v.data();
  return in;
}

uint32_t EncodeFrame(const Encoder &e, Frame &f, uint32_t force = 0, IQZ264E_OUTARGS *outArg = nullptr) {
  IQZ264E_INARGS in = f.Args();
  in.bForceIdr = force;
  IQZ264E_OUTARGS out{};
  const uint32_t ret = IQZ264E_Encode(e.Handle(), &in, &out);
  if (outArg != nullptr) *outArg = out;
  return ret;
}

// The low-resolution pixel of the picture at (x, y).
uint8_t HalfPixel(const Frame &f, int x, int y) {
  const uint8_t *s0 = f.y.data() + static_cast<size_t>(2 * y) * f.stride;
  const uint8_t *s1 = s0 + f.stride;
  const int a = s0[2 * x], b = s0[2 * x + 1], c = s1[2 * x], d = s1[2 * x + 1];
  return static_cast<uint8_t>((((a + c + 1) >> 1) + ((b + d + 1) >> 1) + 1) >> 1);
}

// ---------------------------------------------------------------------------

struct PreProcCase {
  const char *name;
  std::function<void(QZ264E_PREPROC_INARGS *)> edit;
  bool nullIn;
  uint32_t status;
  const char *line;
};

TEST(PreProcEncode, RefusedInputsChangeNoState) {
  Encoder e(60, 96, 64);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  Frame f = GradientFrame(96, 64, 96, 1);
  QZ264E_PREPROC_OUTARGS out{};
  {
    QZ264E_PREPROC_INARGS in = PreIn(f, 1);
    EXPECT_EQ(IQZ264E_PreProcEncode(nullptr, &in, &out), QZ264E_ERR_NULL_HANDLE);
    EXPECT_EQ(IQZ264E_PreProcEncode(e.Handle(), &in, &out), QZ264E_ERR_NOT_CONFIGURED);
  }
  ASSERT_EQ(e.Set(DefaultCtrl(96, 64)), QZ264E_OK);
  static uint8_t decInfo[6 * 24];
  const std::vector<PreProcCase> cases = {
      {"null input", nullptr, true, QZ264E_ERR_ARG, "IQZ264E_PreProcEncode : input/output args is NULL!"},
      {"sequence number", [](QZ264E_PREPROC_INARGS *in) { in->uiSeqNum = 0x7FFFFFF9u; }, false, QZ264E_ERR_ARG,
       "IQZ264E_PreProcEncode :SeqNum is invalid!"},
      {"null plane", [](QZ264E_PREPROC_INARGS *in) { in->pucV = nullptr; }, false, QZ264E_ERR_NULL_PLANE,
       "IQZ264E_PreProcEncode :Input YUV  buffer is NULL!"},
      {"force IDR 2", [](QZ264E_PREPROC_INARGS *in) { in->bForceIdr = 2; }, false, QZ264E_ERR_ARG,
       "IQZ264E_PreProcEncode :ForceIdr should be 0 or 1!"},
      {"decoder info 2", [](QZ264E_PREPROC_INARGS *in) { in->bUseDecInfo = 2; }, false, QZ264E_ERR_ARG,
       "IQZ264E_PreProcEncode :UseDecInfo should be 0 or 1!"},
      {"decoder size",
       [](QZ264E_PREPROC_INARGS *in) {
         in->bUseDecInfo = 1;
         in->iMBWidth = 6;
         in->iMBHeight = 5;
         in->pDecInfo = decInfo;
       },
       false, QZ264E_ERR_PREPROC_SIZE,
       "IQZ264E_PreProcEncode : bUseDecInfo is true, Decode YUV Res is not equal Encode YUV Res"},
      {"decoder info null",
       [](QZ264E_PREPROC_INARGS *in) {
         in->bUseDecInfo = 1;
         in->iMBWidth = 6;
         in->iMBHeight = 4;
       },
       false, QZ264E_ERR_PREPROC_DECINFO, "IQZ264E_PreProcEncode : bUseDecInfo is true, Decinfo PTR is invalid"},
  };
  QZ264E_ENCODER *enc = Enc(e);
  for (const PreProcCase &c : cases) {
    SCOPED_TRACE(c.name);
    e.Rec().log.clear();
    QZ264E_PREPROC_INARGS in = PreIn(f, 1);
    if (c.edit) c.edit(&in);
    const int64_t since = enc->stPre.llFramesSinceIdr;
    EXPECT_EQ(IQZ264E_PreProcEncode(e.Handle(), c.nullIn ? nullptr : &in, &out), c.status);
    EXPECT_TRUE(Logged(60, QZ264E_LOG_ERROR, c.line));
    EXPECT_EQ(enc->stPre.llFramesSinceIdr, since);
    EXPECT_EQ(enc->fs.bPendingPreproc, 0u);
    EXPECT_EQ(enc->uiPreprocSeqNum, 0u);
  }
  // Null output record.
  QZ264E_PREPROC_INARGS in = PreIn(f, 1);
  EXPECT_EQ(IQZ264E_PreProcEncode(e.Handle(), &in, nullptr), QZ264E_ERR_ARG);
  EXPECT_EQ(enc->fs.bPendingPreproc, 0u);
}

// Decoder information that cannot be used is switched off with a warning,
// and the call succeeds.
TEST(PreProcEncode, UnusableDecoderInformationIsDropped) {
  Encoder e(61, 96, 64);
  ASSERT_EQ(e.Set(DefaultCtrl(96, 64)), QZ264E_OK);
  Frame f = GradientFrame(96, 64, 96, 1);
  static uint8_t decInfo[6 * 24];
  QZ264E_PREPROC_OUTARGS out{};
  QZ264E_PREPROC_INARGS in = PreIn(f, 5);
  in.bUseDecInfo = 1;
  in.iMBWidth = 6;
  in.iMBHeight = 4;
  in.pDecInfo = decInfo;
  ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &in, &out), QZ264E_OK);
  EXPECT_EQ(in.bUseDecInfo, 0u);
  EXPECT_TRUE(Logged(61, QZ264E_LOG_WARNING,
                     "IQZ264E_PreProcEncode : uiSeqNum 5  pre frame seqnum 0!\n, disable bUseDecInfo"));
  EXPECT_EQ(out.uiSeqNum, 5u);
  EXPECT_EQ(out.uiMbWidth, 6u);
  EXPECT_EQ(out.uiMbHeight, 4u);
  EXPECT_EQ(out.pstPreProcMBInfo, Enc(e)->stPre.pstResults);

  in = PreIn(f, 6);
  in.bUseDecInfo = 1;
  in.iMBWidth = 6;
  in.iMBHeight = 4;
  in.pDecInfo = decInfo;
  in.eDecFrameType = 3;
  ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &in, &out), QZ264E_OK);
  EXPECT_EQ(in.bUseDecInfo, 0u);
  EXPECT_TRUE(Logged(61, QZ264E_LOG_WARNING, "IQZ264E_PreProcEncode : Decode Frame is I Frame 3, disable bUseDecInfo"));
}

// The half-resolution picture follows the averaging formula everywhere
// (kernel part and the directly computed last columns and row), and its
// margins repeat the edge pixels.
TEST(PreAnalysis, LowResolutionPictureAndMargins) {
  const int w = 112, h = 64;
  Encoder e(62, w, h);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  Frame f = TextureFrame(w, h, 7, 0);
  for (size_t i = 0; i < f.y.size(); i++) f.y[i] = static_cast<uint8_t>(f.y[i] ^ (i * 37));
  ASSERT_EQ(EncodeFrame(e, f), QZ264E_OK);
  const QZ264E_PREANALYSIS &pre = Enc(e)->stPre;
  ASSERT_EQ(pre.uiWidth, 56u);
  ASSERT_EQ(pre.uiHeight, 32u);
  EXPECT_EQ(pre.uiStride, (16u + 63u + 56u) & ~15u);
  EXPECT_EQ(pre.iOrigin, static_cast<int32_t>(pre.uiStride + 1) * 32);
  const uint8_t *o = pre.stCur.pPlane + pre.iOrigin;
  const int s = static_cast<int>(pre.uiStride);
  for (int y = -32; y < 32 + 32; y++) {
    for (int x = -32; x < 56 + 32; x++) {
      const int cx = std::min(std::max(x, 0), 55);
      const int cy = std::min(std::max(y, 0), 31);
      ASSERT_EQ(o[y * s + x], HalfPixel(f, cx, cy)) << "x " << x << " y " << y;
    }
  }
}

struct CostRecord {
  int64_t since;
  int32_t cost;
  double motion;
  double intra;
  float high;
};

CostRecord Costs(const Encoder &e) {
  const QZ264E_PREANALYSIS &p = Enc(e)->stPre;
  return {p.llFramesSinceIdr, p.iPicCost, p.dMotion, p.dIntraRatio, p.fHighCostRatio};
}

// The row sums of the last picture's cost map as rate control took them at
// the picture's start (the analysis of each macroblock rewrites its entry
// afterwards).
std::vector<int32_t> RowCosts(const Encoder &e, int mbRows) {
  const int32_t *rows = Enc(e)->rc.stPrevRows.piRowSatd;
  return std::vector<int32_t>(rows, rows + mbRows);
}

// Frame costs of synthetic pictures: a flat picture (intra cost 5 a block,
// then static: inter 1 a block with flags 8, 16, 32), a texture shifted by
// one low-resolution pixel (vectors of one pixel, motion, cheap inter), and
// a scene cut to a smooth picture (intra preferred, dearer blocks).
TEST(PreAnalysis, FrameCostsOfSyntheticPictures) {
  const int w = 160, h = 96;
  const int blocks = (w / 16) * (h / 16);
  const int interior = (w / 16 - 2) * (h / 16 - 2);
  Encoder e(63, w, h);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  QZ264E_ENCODER *enc = Enc(e);

  Frame flat = FlatFrame(w, h, 90);
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  CostRecord c = Costs(e);
  EXPECT_EQ(c.since, 0);
  EXPECT_EQ(c.cost, 5 * blocks);
  EXPECT_EQ(c.intra, 1.0);
  EXPECT_EQ(RowCosts(e, h / 16), std::vector<int32_t>(h / 16, 5 * (w / 16)));

  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  c = Costs(e);
  EXPECT_EQ(c.since, 1);
  EXPECT_EQ(c.cost, blocks);
  EXPECT_EQ(c.intra, 0.0);
  EXPECT_EQ(c.motion, 0.0);
  EXPECT_EQ(c.high, 0.0f);
  EXPECT_EQ(enc->stPre.bDecimate, 1u);
  for (int i = 0; i < blocks; i++) {
    EXPECT_EQ(enc->stPre.puiPreType[i], 8u | 16u | 32u) << i;
  }
  EXPECT_EQ(RowCosts(e, h / 16), std::vector<int32_t>(h / 16, w / 16));

  Frame tex = TextureFrame(w, h, 3, 0);
  ASSERT_EQ(EncodeFrame(e, tex), QZ264E_OK);  // against the flat picture
  const CostRecord cut1 = Costs(e);
  Frame shifted = TextureFrame(w, h, 3, 2);
  ASSERT_EQ(EncodeFrame(e, shifted), QZ264E_OK);
  c = Costs(e);
  EXPECT_GT(c.motion, 0.0);
  EXPECT_LT(c.cost, cut1.cost);
  EXPECT_LE(c.intra, 0.1);
  // The content moved right by one low-resolution pixel: interior blocks
  // find it one pixel (4 quarter pixels) to the left.
  int moved = 0;
  for (int y = 1; y < h / 16 - 1; y++) {
    for (int x = 1; x < w / 16 - 1; x++) {
      const int16_t *mv = enc->stPre.stCur.pMv[x + (w / 16) * y];
      moved += mv[0] == -4 && mv[1] == 0;
    }
  }
  EXPECT_GE(moved, interior * 3 / 4);

  // Scene cut from texture to a smooth gradient: intra wins.
  Frame smooth = GradientFrame(w, h, w, 0);
  for (int r = 0; r < h; r++)
    for (int col = 0; col < w; col++) smooth.y[static_cast<size_t>(r) * w + col] = static_cast<uint8_t>(r + col);
  ASSERT_EQ(EncodeFrame(e, smooth), QZ264E_OK);
  const CostRecord cut = Costs(e);
  EXPECT_GT(cut.intra, 0.9);
  EXPECT_GT(cut.cost, c.cost);
  EXPECT_GT(cut.high, c.high);
  EXPECT_EQ(enc->stPre.bDecimate, cut.cost / interior <= 42 ? 1u : 0u);
  // Without a key interval the pictures after the first are P pictures.
  EXPECT_EQ(enc->fs.uiFrameType, static_cast<uint32_t>(QZ264E_FRAME_P));
}

// Sharp texture (noise averaged over 3 x 3 pixels, as the strokes of small
// text), moved right by dx and down by dy pixels.
Frame SharpFrame(int w, int h, unsigned seed, int dx, int dy) {
  std::mt19937 rng(seed);
  const int gw = w + 64;
  const int gh = h + 64;
  std::vector<int> n(static_cast<size_t>(gw) * gh);
  for (int &v : n) v = rng() % 2 != 0 ? 230 : 20;
  Frame f = FlatFrame(w, h, 0);
  for (int r = 0; r < h; r++) {
    for (int c = 0; c < w; c++) {
      int s = 0;
      for (int j = -1; j <= 1; j++) {
        for (int k = -1; k <= 1; k++) s += n[static_cast<size_t>(r - dy + 32 + j) * gw + c - dx + 32 + k];
      }
      f.y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(s / 9);
    }
  }
  return f;
}

struct OddStepCase {
  const char *name;
  int dx, dy;  // the odd step
  int ex, ey;  // an even step the same way, no shorter
};

// The cost of the second of two pictures, the second moved by (dx, dy).
int32_t StepCost(int w, int h, int dx, int dy, std::vector<int16_t> *mvs) {
  Encoder e(63, w, h);
  EXPECT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  Frame first = SharpFrame(w, h, 5, 0, 0);
  EXPECT_EQ(EncodeFrame(e, first), QZ264E_OK);
  Frame moved = SharpFrame(w, h, 5, dx, dy);
  EXPECT_EQ(EncodeFrame(e, moved), QZ264E_OK);
  const int16_t(*mv)[2] = Enc(e)->stPre.stCur.pMv;
  mvs->assign(&mv[0][0], &mv[0][0] + 2 * (w / 16) * (h / 16));
  return Costs(e).cost;
}

// A page moved by an odd number of pixels lies between the samples of the
// half-size reference: under RC type 0 its blocks find the half-sample
// vector, and the picture costs about what an even step costs (the full-sample search read
// such a picture as 30 times dearer, and rate control coded it at a far
// higher QP than its neighbours).
TEST(PreAnalysis, OddStepCostsAsAnEvenStep) {
  const int w = 160, h = 96;
  const int interior = (w / 16 - 2) * (h / 16 - 2);
  const OddStepCase cases[] = {
      {"1 px right", 1, 0, 2, 0}, {"3 px right", 3, 0, 4, 0},           {"1 px down", 0, 1, 0, 2},
      {"3 px up", 0, -3, 0, -4},  {"1 px right and down", 1, 1, 2, 2},
  };
  for (const OddStepCase &t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<int16_t> mvs;
    const int32_t even = StepCost(w, h, t.ex, t.ey, &mvs);
    const int32_t odd = StepCost(w, h, t.dx, t.dy, &mvs);
    printf("[ cost     ] %s: %d, an even step %d\n", t.name, odd, even);
    EXPECT_LE(odd, 2 * even);
    int found = 0;
    for (int y = 1; y < h / 16 - 1; y++) {
      for (int x = 1; x < w / 16 - 1; x++) {
        const size_t i = 2 * static_cast<size_t>(x + (w / 16) * y);
        found += mvs[i] == -2 * t.dx && mvs[i + 1] == -2 * t.dy;
      }
    }
    EXPECT_GE(found, interior * 3 / 4);
  }
}

// A picture of two macroblock rows has no interior blocks: mean cost 0,
// decimation on, intra ratio kept. (The interface takes no picture below 64
// rows: the measures of such a picture are finished directly.)
TEST(PreAnalysis, TwoMacroblockRows) {
  Encoder e(64, 128, 64);
  ASSERT_EQ(e.Set(DefaultCtrl(128, 64)), QZ264E_OK);
  QZ264E_ENCODER *enc = Enc(e);
  enc->stPre.uiHeight = 16;
  enc->stPre.llFramesSinceIdr = 1;
  enc->stPre.dIntraRatio = 0.375;
  enc->stPre.iPicCost = 1000;
  QZ264E_FrameCostTotals(enc, 3, 500, 1000, 0);
  EXPECT_EQ(enc->stPre.dIntraRatio, 0.375);
  EXPECT_EQ(enc->stPre.iPicCost, 1000);
  QZ264E_PreAnalyse_SubFunc(enc);
  EXPECT_EQ(enc->stPre.bDecimate, 1u);
  // Four rows with two interior ones: 1000 / 12 = 83 per block, above 42.
  enc->stPre.uiHeight = 32;
  QZ264E_FrameCostTotals(enc, 3, 500, 1000, 0);
  EXPECT_EQ(enc->stPre.dIntraRatio, 3.0 / 12.0);
  QZ264E_PreAnalyse_SubFunc(enc);
  EXPECT_EQ(enc->stPre.bDecimate, 0u);
}

// Frames since the IDR picture: key interval, forced IDR, reconfiguration.
TEST(PreAnalysis, IdrDecision) {
  struct Case {
    const char *name;
    int32_t keyInterval;
    std::vector<uint32_t> force;
    std::vector<int64_t> since;
  };
  const std::vector<Case> cases = {
      {"key interval 3", 3, {0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0}},
      {"key interval 3, forced", 3, {0, 0, 1, 0, 0, 0}, {0, 1, 0, 1, 2, 0}},
      {"key interval 0", 0, {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}},
      {"key interval 0, forced", 0, {0, 0, 0, 1, 0}, {0, 1, 2, 0, 1}},
  };
  Frame f = GradientFrame(96, 64, 96, 2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e(65, 96, 64);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(96, 64);
    p.iKeyInterval = c.keyInterval;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    for (size_t i = 0; i < c.force.size(); i++) {
      IQZ264E_OUTARGS out{};
      ASSERT_EQ(EncodeFrame(e, f, c.force[i], &out), QZ264E_OK);
      EXPECT_EQ(Enc(e)->fs.iFramesSinceIdr, c.since[i]) << "picture " << i;
      EXPECT_EQ(out.eFrameType, c.since[i] == 0 ? 3u : 0u) << "picture " << i;
    }
    // A full reconfiguration starts again with an IDR picture.
    p.iImgWidth = p.iImgStride = 80;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    EXPECT_EQ(Enc(e)->stPre.llFramesSinceIdr, -1);
    Frame g = GradientFrame(80, 64, 80, 2);
    ASSERT_EQ(EncodeFrame(e, g), QZ264E_OK);
    EXPECT_EQ(Enc(e)->fs.iFramesSinceIdr, 0);
  }
}

// Labels: a changed list clears the labels of that picture; the same list
// again labels its macroblocks (pure background 1, region of interest 3).
TEST(PreAnalysis, LabelsAndListChanges) {
  const int w = 128, h = 96;
  Encoder e(66, w, h);
  // IDR pictures: the labels as the pre-analysis leaves them (the inter
  // analysis of a P picture clears pure-background labels it does not use).
  IQZ264E_CTRL_PARAM ctrl = DefaultCtrl(w, h);
  ctrl.iKeyInterval = 1;
  ASSERT_EQ(e.Set(ctrl), QZ264E_OK);
  QZ264E_ENCODER *enc = Enc(e);
  Frame f = GradientFrame(w, h, w, 4);
  IQZ264E_INARGS in = f.Args();
  in.uiROINum = 1;
  in.stROI[0] = {32, 16, 32, 32};
  in.uiPureBgdROINum = 1;
  in.stPureBgdROI[0] = {0, 64, 128, 32};
  IQZ264E_OUTARGS out{};
  struct Step {
    const char *name;
    std::function<void(IQZ264E_INARGS *)> edit;
    uint32_t changed;
  };
  const std::vector<Step> steps = {
      {"first list", nullptr, 1},
      {"same list", nullptr, 0},
      {"ROI moved", [](IQZ264E_INARGS *a) { a->stROI[0].x = 48; }, 1},
      {"same again", nullptr, 0},
      // An empty background list is not compared: the saved list stays, so
      // the same list coming back is no change either.
      {"background emptied", [](IQZ264E_INARGS *a) { a->uiPureBgdROINum = 0; }, 0},
      {"background back", [](IQZ264E_INARGS *a) { a->uiPureBgdROINum = 1; }, 0},
      {"background moved", [](IQZ264E_INARGS *a) { a->stPureBgdROI[0].y = 48; }, 1},
      {"steady", nullptr, 0},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    if (s.edit) s.edit(&in);
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    EXPECT_EQ(enc->stPre.bListChanged, s.changed);
    for (int y = 0; y < h / 16; y++) {
      for (int x = 0; x < w / 16; x++) {
        uint8_t want = 0;
        if (!s.changed) {
          const QZ264E_RECT &b = in.stPureBgdROI[0];
          if (in.uiPureBgdROINum == 1 && y >= b.y / 16 && y < (b.y + b.height) / 16) want = 1;
          const QZ264E_RECT &r = in.stROI[0];
          if (x >= r.x / 16 && x < (r.x + r.width) / 16 && y >= r.y / 16 && y < (r.y + r.height) / 16) want = 3;
        }
        EXPECT_EQ(enc->stPre.pucLabel[x + (w / 16) * y], want) << x << "," << y;
      }
    }
  }
}

// Region QP: the weight of an offset is 2^(-offset / 6) in 8.8 fixed point;
// AdaptQPFaceDet on a flat picture gives every macroblock the same offset,
// 6 lower inside the ROI (rewritten into macroblock units, ends included).
TEST(PreAnalysis, RegionQpOffsetsAndWeights) {
  const struct {
    float offset;
    uint16_t weight;
  } weights[] = {{0.0f, 256}, {-6.0f, 512}, {6.0f, 128}, {-12.0f, 1024}, {12.0f, 64}, {3.0f, 181},
                 {-100.0f, 0xFFFF}, {100.0f, 0}};
  for (const auto &c : weights) {
    EXPECT_EQ(QZ264E_QpOffsetWeight(c.offset), c.weight) << c.offset;
  }
  for (int k = 0; k < 64; k++) {
    EXPECT_EQ(EXP2_LUT[k], static_cast<uint8_t>(lround((pow(2.0, k / 64.0) - 1.0) * 256.0))) << k;
  }

  const int w = 96, h = 64;
  Encoder e(67, w, h);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  QZ264E_ENCODER *enc = Enc(e);
  EXPECT_EQ(enc->stPre.pusWeight[0], 256u);
  EXPECT_EQ(enc->stPre.pfQpOffset[0], 0.0f);
  Frame f = FlatFrame(w, h, 100);
  ASSERT_EQ(EncodeFrame(e, f), QZ264E_OK);
  enc->fs.stIn.uiROINum = 1;
  enc->fs.stIn.stROI[0] = {16, 16, 20, 16};
  AdaptQPFaceDet(enc);
  const QZ264E_RECT &r = enc->fs.stIn.stROI[0];
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 1);
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 1);
  // a = 1 everywhere: mean 1 + (14 - 1) / 2 = 7.5, strength 1.3.
  const float base = static_cast<float>(1.3 * (1.0 - 7.5));
  for (int y = 0; y < h / 16; y++) {
    for (int x = 0; x < w / 16; x++) {
      const bool inRoi = x >= 1 && x <= 3 && y >= 1 && y <= 2;
      const float want = inRoi ? base - 6.0f : base;
      const int idx = x + (w / 16) * y;
      EXPECT_NEAR(enc->stPre.pfQpOffset[idx], want, 1e-4) << x << "," << y;
      EXPECT_EQ(enc->stPre.pusWeight[idx], QZ264E_QpOffsetWeight(enc->stPre.pfQpOffset[idx]));
    }
  }
}

// Desktop sharing with RC type 1 and no QP limits: a static screen gets
// [25, 39] with a maximum 0.5 lower on each further static picture (2 with
// the share board), never below 25; a busy picture resets the decrement.
TEST(PreAnalysis, DesktopQpRangeOfStaticScreen) {
  for (int board = 0; board < 2; board++) {
    SCOPED_TRACE(board ? "share board" : "desktop");
    const int w = 128, h = 96;
    Encoder e(68, w, h);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(w, h, 100, 0);
    p.eRcType = IQZ264E_RC_TYPE_1;
    p.iDesktopShare = 1;
    p.bIsShareBoard = board;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    QZ264E_ENCODER *enc = Enc(e);
    Frame flat = FlatFrame(w, h, 60);
    ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
    // The first picture is all intra: [26, 38].
    EXPECT_EQ(enc->rc.dMinQp, 26.0);
    EXPECT_EQ(enc->rc.dMaxQp, 38.0);
    const double step = board ? 2.0 : 0.5;
    for (int k = 1; k <= 10; k++) {
      ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
      EXPECT_EQ(enc->rc.dMinQp, 25.0) << k;
      EXPECT_EQ(enc->rc.dMaxQp, std::max(25.0, 39.0 - step * k)) << k;
    }
    Frame busy = TextureFrame(w, h, 11, 0);
    ASSERT_EQ(EncodeFrame(e, busy), QZ264E_OK);
    EXPECT_EQ(enc->stPre.fQpCapDec, 0.0f);
    EXPECT_EQ(enc->rc.dMaxQp, enc->stPre.dIntraRatio > 0.95 ? 38.0 : (enc->stPre.bActive ? 45.0 : 39.0));
  }
}

// An IQZ264E_Encode after IQZ264E_PreProcEncode codes the pre-processed
// picture, not its own input, and skips the pre-analysis; a forced IDR
// analyses again but still codes the pre-processed picture.
TEST(PreProcEncode, NextEncodeCodesThePreprocessedPicture) {
  const int w = 96, h = 64;
  Frame a = TextureFrame(w, h, 21, 0);
  Frame b = GradientFrame(w, h, w, 9);
  ByteVec reconA;
  {
    Encoder ref(69, w, h);
    ASSERT_EQ(ref.Set(DefaultCtrl(w, h)), QZ264E_OK);
    IQZ264E_OUTARGS out{};
    ASSERT_EQ(EncodeFrame(ref, a, 0, &out), QZ264E_OK);
    reconA = ReconI420(out, w, h);
  }
  for (uint32_t force = 0; force < 2; force++) {
    SCOPED_TRACE(force ? "forced IDR" : "pending result");
    Encoder e(70, w, h);
    ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
    QZ264E_ENCODER *enc = Enc(e);
    QZ264E_PREPROC_INARGS pin = PreIn(a, 1);
    QZ264E_PREPROC_OUTARGS pout{};
    ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
    EXPECT_EQ(enc->fs.bPendingPreproc, 1u);
    EXPECT_EQ(enc->fs.iFramesSinceIdr, 0);
    const int32_t cost = enc->stPre.iPicCost;
    e.Rec().log.clear();
    IQZ264E_OUTARGS out{};
    ASSERT_EQ(EncodeFrame(e, b, force, &out), QZ264E_OK);
    EXPECT_EQ(ReconI420(out, w, h), reconA);
    EXPECT_EQ(Logged(70, QZ264E_LOG_DEBUG, "Debug log : QZ264E_PreAnalyse skip!"), force == 0);
    EXPECT_EQ(Logged(70, QZ264E_LOG_DEBUG, "Debug log : QZ264E_PreAnalyse go!"), force == 1);
    EXPECT_EQ(enc->fs.bPendingPreproc, 0u);
    if (force == 0) {
      EXPECT_EQ(enc->fs.dPicCost, cost);
    }
    // The next call analyses its own input again.
    e.Rec().log.clear();
    ASSERT_EQ(EncodeFrame(e, b, 0, &out), QZ264E_OK);
    EXPECT_TRUE(Logged(70, QZ264E_LOG_DEBUG, "Debug log : QZ264E_PreAnalyse go!"));
  }
}

// The pre-processing results of a static picture pair, and an encoding
// call that uses them for the labelled area: the pre-processed costs are
// taken over, not searched again.
TEST(PreProcEncode, ResultsOfThePass) {
  const int w = 96, h = 64;
  const int blocks = (w / 16) * (h / 16);
  Encoder e(71, w, h);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  QZ264E_ENCODER *enc = Enc(e);
  Frame flat = FlatFrame(w, h, 77);
  QZ264E_PREPROC_OUTARGS pout{};
  QZ264E_PREPROC_INARGS pin = PreIn(flat, 1);
  ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
  const QZ264E_PREANALYSIS_MB *res = static_cast<const QZ264E_PREANALYSIS_MB *>(pout.pstPreProcMBInfo);
  for (int i = 0; i < blocks; i++) {
    EXPECT_EQ(res[i].iInterCost, QZ264E_PRE_COST_CAP) << i;
    EXPECT_EQ(res[i].iIntraCost, 5) << i;
  }
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  pin = PreIn(flat, 2);
  ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
  EXPECT_EQ(enc->fs.iFramesSinceIdr, 1);
  for (int i = 0; i < blocks; i++) {
    EXPECT_EQ(res[i].iInterCost, 1) << i;
    EXPECT_EQ(res[i].iIntraCost, QZ264E_PRE_COST_CAP) << i;
    EXPECT_EQ(res[i].stMv[0], 0);
    EXPECT_EQ(res[i].stMv[1], 0);
    EXPECT_EQ(enc->stPre.puiPreType[i], 8u | 16u | 32u) << i;
  }
  // Encoding the pending picture, then the next one with bUsePreproc over
  // a planted result: the labelled blocks take the record's inter cost.
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  std::vector<QZ264E_PREANALYSIS_MB> planted(4, QZ264E_PREANALYSIS_MB{120, 900, {0, 0}});
  IQZ264E_INARGS in = flat.Args();
  in.bUsePreproc = 1;
  in.uiSeqNum = 3;
  in.stCoordinate = {16, 16, 32, 32};
  in.pstPreProcMBInfo = planted.data();
  IQZ264E_OUTARGS out{};
  // The ROI list is unchanged (empty), so the labels stand.
  ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
  EXPECT_EQ(in.bUsePreproc, 1u);
  std::vector<int32_t> rows(h / 16, 0);
  for (int y = 0; y < h / 16; y++) {
    for (int x = 0; x < w / 16; x++) {
      const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      EXPECT_EQ(enc->stPre.pucLabel[x + 6 * y], inside ? 2 : 0);
      rows[static_cast<size_t>(y)] += inside ? 120 : 1;
    }
  }
  EXPECT_EQ(RowCosts(e, h / 16), rows);
  // A picture analysed in between (sequence number 0) breaks the chain: the
  // next call's results are not used, although its number follows the last
  // pre-processed one.
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  pin = PreIn(flat, 4);
  ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  in.uiSeqNum = 5;
  in.bUsePreproc = 1;
  ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
  EXPECT_EQ(in.bUsePreproc, 0u);
  // The area is labelled before the check; its blocks are searched (inter
  // cost 1 each, as everywhere in the static picture).
  EXPECT_EQ(enc->stPre.pucLabel[1 + 6], 2);
  EXPECT_EQ(RowCosts(e, h / 16), std::vector<int32_t>(h / 16, w / 16));
}

// Two slice contexts split the block rows: their normalised measures add
// up to the whole picture's, and an IDR picture keeps the motion measure of
// the picture before it (the further context adds none).
TEST(PreAnalysis, TwoContextsShareTheRows) {
  const int w = 1280, h = 720;  // two contexts need 720p
  const int blocks = (w / 16) * (h / 16);
  IQZ264E_INIT_PARAM init = DefaultInit(72, w, h);
  init.iSliceThreads = 2;
  Encoder e(72, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  QZ264E_ENCODER *enc = Enc(e);
  Frame flat = FlatFrame(w, h, 50);
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  EXPECT_EQ(enc->stPre.dIntraRatio, 1.0);
  EXPECT_EQ(enc->stPre.iPicCost, 5 * blocks);
  EXPECT_EQ(enc->apContexts[1]->stPre.iFirstRow, 22);
  EXPECT_EQ(enc->apContexts[1]->stPre.iLastRow, 44);
  EXPECT_EQ(enc->stPre.iLastRow, 21);
  ASSERT_EQ(EncodeFrame(e, flat), QZ264E_OK);
  EXPECT_EQ(enc->stPre.iPicCost, blocks);
  EXPECT_EQ(enc->stPre.dIntraRatio, 0.0);

  Frame tex = TextureFrame(w, h, 5, 0);
  Frame shifted = TextureFrame(w, h, 5, 2);
  ASSERT_EQ(EncodeFrame(e, tex), QZ264E_OK);
  ASSERT_EQ(EncodeFrame(e, shifted), QZ264E_OK);
  const double motion = enc->stPre.dMotion;
  EXPECT_GT(motion, 0.0);
  ASSERT_EQ(EncodeFrame(e, shifted, 1), QZ264E_OK);
  EXPECT_EQ(enc->stPre.llFramesSinceIdr, 0);
  EXPECT_EQ(enc->stPre.dMotion, motion);
  EXPECT_EQ(enc->stPre.dIntraRatio, 1.0);
}

// The decoder-assisted pass: a skipped zero-vector block of consecutive
// pictures is static, an intra block is costed intra only, a P 16x16 block
// starts (and stays) at the decoder's vector in low-resolution pixels.
TEST(PreProcEncode, DecoderInformationSteersTheSearch) {
  const int w = 160, h = 96;
  const int mbw = w / 16, mbh = h / 16;
  Encoder e(73, w, h);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  QZ264E_ENCODER *enc = Enc(e);
  Frame tex = TextureFrame(w, h, 8, 0);
  Frame shifted = TextureFrame(w, h, 8, 2);
  QZ264E_PREPROC_OUTARGS pout{};
  QZ264E_PREPROC_INARGS pin = PreIn(tex, 1);
  ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
  ASSERT_EQ(EncodeFrame(e, tex), QZ264E_OK);

  std::vector<uint8_t> info(6 * static_cast<size_t>(mbw) * mbh, 0);
  auto setMb = [&](int idx, uint8_t mode, int16_t mx, int16_t my) {
    info[6 * idx] = mode;
    memcpy(&info[6 * idx + 2], &mx, 2);
    memcpy(&info[6 * idx + 4], &my, 2);
  };
  for (int i = 0; i < mbw * mbh; i++) setMb(i, 5, -8, 0);  // 2 pixels left
  const int skipIdx = 1 + mbw * 1, intraIdx = 2 + mbw * 2, farIdx = 3 + mbw * 3;
  setMb(skipIdx, 10, 0, 0);
  setMb(intraIdx, 1, 0, 0);
  setMb(farIdx, 5, 32, 16);  // 8 and 4 pixels: 4 and 2 low-resolution pixels
  pin = PreIn(shifted, 2);
  pin.bUseDecInfo = 1;
  pin.iMBWidth = mbw;
  pin.iMBHeight = mbh;
  pin.pDecInfo = info.data();
  ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
  ASSERT_EQ(pin.bUseDecInfo, 1u);
  const auto *res = static_cast<const QZ264E_PREANALYSIS_MB *>(pout.pstPreProcMBInfo);
  EXPECT_EQ(res[skipIdx].iInterCost, 1);
  EXPECT_EQ(res[skipIdx].iIntraCost, QZ264E_PRE_COST_CAP);
  EXPECT_EQ(res[intraIdx].iInterCost, 0x7FFFFFFF);
  EXPECT_LT(res[intraIdx].iIntraCost, QZ264E_PRE_COST_CAP);
  EXPECT_EQ(res[farIdx].stMv[0], 16);
  EXPECT_EQ(res[farIdx].stMv[1], 8);
  int atDecoderVector = 0;
  for (int i = 0; i < mbw * mbh; i++) {
    if (i == skipIdx || i == intraIdx || i == farIdx) continue;
    atDecoderVector += res[i].stMv[0] == -4 && res[i].stMv[1] == 0;
  }
  EXPECT_EQ(atDecoderVector, mbw * mbh - 3);
  EXPECT_EQ(enc->stPre.puiPreType[skipIdx], 8u | 16u | 32u);
}

// A pre-processing instance analyses a picture whose width is no multiple
// of 16 from its own padded copy: nothing is read past the caller's planes
// (exactly sized here), and the low-resolution picture is that of the
// edge-replicated picture.
TEST(PreProcEncode, PreprocessingInstancePadsItsInput) {
  const int w = 104, h = 64;
  IQZ264E_INIT_PARAM init = DefaultInit(74, 112, 64);
  init.bPreprocFlag = 1;
  Encoder e(74, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
  Frame f = TextureFrame(w, h, 13, 0);
  for (uint32_t seq = 1; seq <= 2; seq++) {
    SCOPED_TRACE("picture " + std::to_string(seq));
    QZ264E_PREPROC_INARGS pin = PreIn(f, seq);
    QZ264E_PREPROC_OUTARGS pout{};
    ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
    EXPECT_EQ(pout.uiMbWidth, 7u);
    EXPECT_EQ(pout.uiMbHeight, 4u);
  }
  const QZ264E_PREANALYSIS &pre = Enc(e)->stPre;
  // The second picture repeats the first: static against it.
  EXPECT_EQ(pre.llFramesSinceIdr, 1);
  EXPECT_EQ(pre.iPicCost, 7 * 4);
  Frame padded = FlatFrame(112, h, 0);
  for (int r = 0; r < h; r++)
    for (int c = 0; c < 112; c++)
      padded.y[static_cast<size_t>(r) * 112 + c] = f.y[static_cast<size_t>(r) * w + std::min(c, w - 1)];
  const uint8_t *o = pre.stCur.pPlane + pre.iOrigin;
  for (int y = 0; y < h / 2; y++)
    for (int x = 0; x < 56; x++)
      ASSERT_EQ(o[y * static_cast<int>(pre.uiStride) + x], HalfPixel(padded, x, y)) << x << "," << y;
}

// Fast skip (quality 1 only): the encoding pass allows it on every other
// analysed picture; the pre-processing gate the same without decoder
// information (limit 0), and for eleven pictures in twelve with it (limit 10).
TEST(PreAnalysis, FastSkipToggleAndGate) {
  const int w = 96, h = 64;
  Frame f = FlatFrame(w, h, 40);
  {
    SCOPED_TRACE("encoding pass");
    Encoder e(75, w, h);
    ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
    for (int i = 0; i < 6; i++) {
      ASSERT_EQ(EncodeFrame(e, f), QZ264E_OK);
      EXPECT_EQ(Enc(e)->stPre.bDisableFastSkip, i % 2 == 1 ? 1u : 0u) << i;
    }
  }
  {
    SCOPED_TRACE("quality 2: no fast skip");
    Encoder e(76, w, h);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(w, h);
    p.iQuality = 2;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(EncodeFrame(e, f), QZ264E_OK);
      EXPECT_EQ(Enc(e)->stPre.bDisableFastSkip, 0u) << i;
      EXPECT_EQ(Enc(e)->stPre.uiSearchRange, 16u);
    }
  }
  for (int dec = 0; dec < 2; dec++) {
    SCOPED_TRACE(dec ? "pre-processing, decoder information" : "pre-processing");
    Encoder e(77, w, h);
    ASSERT_EQ(e.Set(DefaultCtrl(w, h)), QZ264E_OK);
    std::vector<uint8_t> info(6 * 24, 10);
    std::vector<uint32_t> disabled;
    for (uint32_t seq = 1; seq <= 13; seq++) {
      QZ264E_PREPROC_INARGS pin = PreIn(f, seq);
      pin.bUseDecInfo = static_cast<uint32_t>(dec);
      pin.iMBWidth = 6;
      pin.iMBHeight = 4;
      pin.pDecInfo = info.data();
      QZ264E_PREPROC_OUTARGS pout{};
      ASSERT_EQ(IQZ264E_PreProcEncode(e.Handle(), &pin, &pout), QZ264E_OK);
      disabled.push_back(Enc(e)->fs.bDisableFastSkip);
    }
    const std::vector<uint32_t> want = dec ? std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}
                                           : std::vector<uint32_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    EXPECT_EQ(disabled, want);
  }
}

// RC type 1 without desktop sharing: the intra ratio picks [22, 44] (all
// intra) or [26, 45]; explicit limits are kept; other RC types set nothing.
TEST(PreAnalysis, QpRangeWithoutDesktopSharing) {
  struct Case {
    const char *name;
    IQZ264E_RC_TYPE rc;
    int32_t minQp, maxQp;
    double first[2], second[2];
  };
  const std::vector<Case> cases = {
      {"RC type 1", IQZ264E_RC_TYPE_1, 0, 0, {22, 44}, {26, 45}},
      {"RC type 1, explicit", IQZ264E_RC_TYPE_1, 20, 40, {20, 40}, {20, 40}},
      {"RC type 0", IQZ264E_RC_TYPE_0, 0, 0, {4, 48}, {4, 48}},
  };
  const int w = 96, h = 64;
  Frame f = FlatFrame(w, h, 33);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e(78, w, h);
    IQZ264E_CTRL_PARAM p = DefaultCtrl(w, h, 100, 0);
    p.eRcType = c.rc;
    p.iMinQP = c.minQp;
    p.iMaxQP = c.maxQp;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    const QZ264E_RC_CONTEXT &rc = Enc(e)->rc;
    ASSERT_EQ(EncodeFrame(e, f), QZ264E_OK);
    EXPECT_EQ(rc.dMinQp, c.first[0]);
    EXPECT_EQ(rc.dMaxQp, c.first[1]);
    ASSERT_EQ(EncodeFrame(e, f), QZ264E_OK);
    EXPECT_EQ(rc.dMinQp, c.second[0]);
    EXPECT_EQ(rc.dMaxQp, c.second[1]);
  }
}

}  // namespace
}  // namespace qz264e_flow_test
