// Rate control of the encoder: the frame level (reset, QP range, start QP,
// clamps, learning, buffer, window) and the macroblock level (macroblock
// QP, row steering, row prediction) on real instances with tables of
// inputs (the streams: ratecontrol_stream_test.cpp).
#include <gtest/gtest.h>
#include <math.h>

#include <cmath>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264e_internal.h"
#include "rc_test_support.h"

using namespace qz264e_flow_test;
using namespace qz264e_rc_test;

namespace {

QZ264E_RC_FRAME_INFO Info(bool idr, int32_t satd, int64_t frameNum, double intraRatio = 0) {
  QZ264E_RC_FRAME_INFO i;
  memset(&i, 0, sizeof(i));
  i.iFrameType = idr ? QZ264E_FRAME_IDR : QZ264E_FRAME_P;
  i.iFrameBitCap = 4 * kW * kH;
  i.iFrameSatd = satd;
  i.llFrameNum = frameNum;
  i.dQpCapRatio = intraRatio;
  i.iRefLevel = 2;
  i.iTemporalLayers = 1;
  return i;
}

void ExpectPredictor(const QZ264E_RC_PREDICTOR &p, double coeff, double count, double offset, double coeffMin) {
  EXPECT_NEAR(p.dCoeff, coeff, 1e-9);
  EXPECT_NEAR(p.dCount, count, 1e-9);
  EXPECT_NEAR(p.dDecay, 0.5, 1e-12);
  EXPECT_NEAR(p.dOffset, offset, 1e-6);
  EXPECT_NEAR(p.dCoeffMin, coeffMin, 1e-12);
}

// ---------------------------------------------------------------------------
// Reset and bit-rate setting

struct ResetCase {
  const char *name;
  IQZ264E_RC_TYPE type;
  int kbps, peakKbps;
  float fps;
  double bitRate, maxBitRate;
  int32_t windowLen, windowBudget, windowBits;
  double wanted, wantedMax;
  float minQp, maxQp;
};

TEST(RateControlReset, DerivedValuesByRcType) {
  const ResetCase cases[] = {
      {"type 0, 30 fps", IQZ264E_RC_TYPE_0, 2000, 3000, 30.0f, 2e6, 3e6, 30, 4000000, 2000000, 0, 0, 4, 48},
      {"type 0, 60 fps uses the whole ring", IQZ264E_RC_TYPE_0, 2000, 2000, 60.0f, 2e6, 2e6, 60, 4000000, 2000000, 0,
       0, 4, 48},
      {"type 1 at the rate itself", IQZ264E_RC_TYPE_1, 1000, 1000, 25.0f, 1e6, 1e6, 12, 1000000, 0, 40000, 40000, 0,
       51},
      {"type 2, peak limited to ten times the rate", IQZ264E_RC_TYPE_2, 500, 6000, 60.0f, 5e5, 5e6, 30, 500000, 0,
       5e5 / 60, 5e6 / 60, 16, 51},
  };
  for (const ResetCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = c.type;
    s.kbps = c.kbps;
    s.peakKbps = c.peakKbps;
    s.fps = c.fps;
    RcInstance in(s);
    const QZ264E_RC_CONTEXT *rc = in.rc();
    EXPECT_EQ(rc->iMbWidth, kMbW);
    EXPECT_EQ(rc->iMbHeight, kMbH);
    EXPECT_EQ(rc->iMbCount, kMbs);
    EXPECT_DOUBLE_EQ(rc->dBitRate, c.bitRate);
    EXPECT_DOUBLE_EQ(rc->dMaxBitRate, c.maxBitRate);
    EXPECT_DOUBLE_EQ(rc->dBufferSize, 5 * c.bitRate);
    EXPECT_DOUBLE_EQ(rc->dBufferRate, static_cast<double>(static_cast<float>(c.bitRate) / c.fps));
    EXPECT_EQ(rc->bSingleFrameVbv, 0);
    EXPECT_DOUBLE_EQ(rc->dCbrDecay, 0.85);
    EXPECT_EQ(rc->llBufferFill, static_cast<int64_t>(2.5 * c.bitRate));
    EXPECT_EQ(rc->iFpsInt, static_cast<int32_t>(c.fps));
    EXPECT_EQ(rc->iWindowLen, c.windowLen);
    EXPECT_EQ(rc->iWindowBudget, c.windowBudget);
    EXPECT_EQ(rc->iWindowBits, c.windowBits);
    EXPECT_NEAR(rc->dWantedBitsWindow, c.wanted, 1e-6);
    EXPECT_NEAR(rc->dWantedBitsWindowMax, c.wantedMax, 1e-6);
    EXPECT_NEAR(rc->dCplxrSum, sqrt(static_cast<double>(kMbs)) * 32.140958497160376, 1e-9);
    EXPECT_DOUBLE_EQ(rc->dAccumPQp, 0.24);
    EXPECT_DOUBLE_EQ(rc->dAccumPNorm, 0.01);
    EXPECT_EQ(rc->iLastSliceType, 2);
    for (double q : rc->adLastQScaleFor) {
      EXPECT_NEAR(q, 3.4, 1e-12);  // qscale(24)
    }
    ExpectPredictor(rc->pstFramePred[0], 2.0, 1.0, 0, 0.005);
    ExpectPredictor(rc->pstFramePred[2], 2.0, 1.0, 0, 0.0075);
    for (int t = 0; t < 3; t++) {
      for (int k = 0; k < 2; k++) {
        ExpectPredictor(rc->astRowPred[t][k], 0.25, 1.0, 0, 0.0625);
      }
    }
    EXPECT_FLOAT_EQ(rc->fMinQp, c.minQp);
    EXPECT_FLOAT_EQ(rc->fMaxQp, c.maxQp);
  }
}

// A frame-rate change keeps the buffer and the history; a size change
// starts again from half a buffer.
TEST(RateControlReset, RateChangeKeepsHistorySizeChangeResetsIt) {
  RcSetup s;
  RcInstance in(s, 301);
  Frame f = GradientFrame(kW, kH, kW, 1);
  IQZ264E_INARGS args = f.Args();
  IQZ264E_OUTARGS out;
  memset(&out, 0, sizeof(out));
  ASSERT_EQ(IQZ264E_Encode(in.encoder().Handle(), &args, &out), QZ264E_OK);
  const int64_t fill = in.rc()->llBufferFill;
  const double accum = in.rc()->dAccumPQp;
  ASSERT_NE(fill, 5000000);  // the picture moved the buffer

  IQZ264E_CTRL_PARAM c = in.ctrl_;
  c.fFrameRate = 25.0f;
  ASSERT_EQ(in.encoder().Set(c), QZ264E_OK);
  EXPECT_EQ(in.rc()->llBufferFill, fill);
  EXPECT_DOUBLE_EQ(in.rc()->dAccumPQp, accum);
  EXPECT_DOUBLE_EQ(in.rc()->dBufferRate, static_cast<double>(2e6f / 25.0f));

  c.iImgWidth = 176;
  c.iImgHeight = 144;
  c.iImgStride = 176;
  ASSERT_EQ(in.encoder().Set(c), QZ264E_OK);
  EXPECT_EQ(in.rc()->llBufferFill, 5000000);
  EXPECT_DOUBLE_EQ(in.rc()->dAccumPQp, 0.24);
  EXPECT_EQ(in.rc()->iMbCount, 99);

  // A new rate keeps the buffer as full for its size, so the scale does not
  // read the old rate's bits as an error to pay back.
  c.iBitRate = 1000;
  c.iMaxBitRate = 1000;
  ASSERT_EQ(in.encoder().Set(c), QZ264E_OK);
  EXPECT_EQ(in.rc()->llBufferFill, 2500000);
  EXPECT_DOUBLE_EQ(in.rc()->dBufferSize, 5e6);
}

// ---------------------------------------------------------------------------
// QP range per picture

struct ConfigCase {
  const char *name;
  int32_t type;
  double bitRate;
  int32_t keyInterval;
  int64_t sinceIdr;
  double intraRatio;
  int32_t cost, lastCost;
  int givenMin, givenMax;
  float startMin, startMax;
  float min, max;
};

TEST(RateControlConfig, QpRangeByRcType) {
  const ConfigCase cases[] = {
      {"type 2 first picture, no key interval, 2 Mbit/s", 2, 2e6, 0, 0, 0, 0, 0, 0, 0, 16, 51, 16, 36},
      {"type 2 first picture, no key interval, 4 Mbit/s", 2, 3.6e6, 0, 0, 0, 0, 0, 0, 0, 16, 51, 30, 35},
      {"type 2 first picture, short key interval", 2, 2e6, 60, 0, 0, 0, 0, 0, 0, 30, 35, 16, 51},
      {"type 2 intra-heavy picture, long key interval", 2, 2e6, 200, 5, 0.8, 0, 0, 0, 0, 16, 51, 16, 36},
      {"type 2 ordinary picture, given range", 2, 2e6, 200, 5, 0.5, 0, 0, 20, 30, 16, 36, 20, 30},
      {"type 0 first cost", 0, 2e6, 0, 0, 0, 100, 0, 0, 0, 4, 40, 4, 48},
      {"type 0 cost jump raises the top by 5", 0, 2e6, 0, 3, 0, 181, 100, 0, 0, 4, 40, 4, 45},
      {"type 0 cost jump from 46 opens the range", 0, 2e6, 0, 3, 0, 181, 100, 0, 0, 4, 46, 4, 51},
      {"type 0 cost of 1.8 times is no jump", 0, 2e6, 0, 3, 0, 180, 100, 0, 0, 4, 40, 4, 48},
      {"type 0 given range", 0, 2e6, 0, 3, 0, 120, 100, 20, 30, 20, 40, 20, 30},
      {"type 1 keeps its range", 1, 2e6, 0, 0, 0.9, 500, 100, 0, 0, 25, 39, 25, 39},
  };
  for (const ConfigCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcInstance in(RcSetup{});
    QZ264E_RC_CONTEXT *rc = in.rc();
    rc->eRcType = c.type;
    rc->dBitRate = c.bitRate;
    rc->iKeyInterval = c.keyInterval;
    rc->iLastPreCost = c.lastCost;
    rc->fMinQp = c.startMin;
    rc->fMaxQp = c.startMax;
    QZ264E_CONFIG cfg = in.enc()->cfg;
    cfg.stCtrl.iMinQP = c.givenMin;
    cfg.stCtrl.iMaxQP = c.givenMax;
    QZ264E_RcConfig(in.enc(), c.sinceIdr, c.intraRatio, c.cost, &cfg);
    EXPECT_FLOAT_EQ(rc->fMinQp, c.min);
    EXPECT_FLOAT_EQ(rc->fMaxQp, c.max);
    if (c.type == 0) {
      EXPECT_EQ(rc->iLastPreCost, c.cost);
    }
  }
}

struct FlowRangeCase {
  const char *name;
  IQZ264E_RC_TYPE type;
  int kbps;
  int minQp, maxQp;
  float reportedMax;
  int headroom;  // the picture QP may pass the top by this much
  int mbLo, mbHi;
};

// The frame flow adapts the range before the frame decision and reports
// its top; the picture and its macroblocks stay inside it. The picture QP
// is the decision of a twin instance for the cost, the cost map and the
// intra ratio the pre-analysis gave, with the range adapted first.
TEST(RateControlConfig, FlowAppliesTheRangeOfThePicture) {
  const FlowRangeCase cases[] = {
      {"type 0 default range", IQZ264E_RC_TYPE_0, 2000, 0, 0, 48, 18, 4, 48},
      {"type 0 given range", IQZ264E_RC_TYPE_0, 2000, 26, 30, 30, 0, 26, 30},
      {"type 2 IDR without key interval, 2 Mbit/s", IQZ264E_RC_TYPE_2, 2000, 0, 0, 36, 18, 16, 36},
      {"type 2 IDR without key interval, 4 Mbit/s", IQZ264E_RC_TYPE_2, 4000, 0, 0, 35, 18, 30, 35},
  };
  uint32_t ch = 340;
  for (const FlowRangeCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = c.type;
    s.kbps = c.kbps;
    s.peakKbps = c.kbps;
    s.minQp = c.minQp;
    s.maxQp = c.maxQp;
    RcInstance in(s, ch++);
    RcInstance twin(s, ch++);
    Frame f = GradientFrame(kW, kH, kW, 3);
    IQZ264E_INARGS args = f.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(IQZ264E_Encode(in.encoder().Handle(), &args, &out), QZ264E_OK);
    EXPECT_FLOAT_EQ(out.fMaxQp, c.reportedMax);

    const QZ264E_PREANALYSIS &pre = in.enc()->stPre;
    ASSERT_EQ(pre.llFramesSinceIdr, 0);
    ASSERT_GT(pre.iPicCost, kMbs) << "a real cost, not the floor of 1";
    // The map as the frame start summed it per row (the analysis rewrites
    // its entries afterwards); the twin takes each row's sum in the row's
    // first macroblock, which gives it the same row costs.
    std::vector<int32_t> costs(kMbs, 0);
    int64_t costSum = 0;
    for (int y = 0; y < kMbH; y++) {
      costs[static_cast<size_t>(y * kMbW)] = in.enc()->rc.stPrevRows.piRowSatd[y];
      costSum += in.enc()->rc.stPrevRows.piRowSatd[y];
    }
    EXPECT_EQ(costSum, pre.iPicCost) << "the map sums to the picture cost";
    QZ264E_ENCODER *t = twin.enc();
    QZ264E_RcConfig(t, 0, pre.dIntraRatio, pre.iPicCost, &t->cfg);
    EXPECT_FLOAT_EQ(t->rc.fMaxQp, c.reportedMax);
    QZ264E_RC_FRAME_INFO info = Info(true, pre.iPicCost, 0, pre.dIntraRatio);
    info.iHeaderBits = static_cast<int32_t>(in.enc()->fs.uiSpsPpsBits);
    info.dPredictRatio = in.enc()->fs.dMotion;
    info.iTemporalLayers = in.ctrl_.temporalLayerNum;
    t->rc.bFrameCtrl = 0;
    const int32_t frameQp = QZ264E_RcFrameStart(t, &t->rc, costs.data(), &info, 0);
    EXPECT_EQ(out.iFrameQp, frameQp);
    EXPECT_GE(out.iFrameQp, c.mbLo);
    EXPECT_LE(out.iFrameQp, c.mbHi + c.headroom);
    // The slice budget follows the row costs of the map.
    EXPECT_EQ(in.enc()->rc.iSliceSatd, pre.iPicCost);
    const uint8_t *qp = in.enc()->fs.pCurPic->pMbQp;
    const auto mm = std::minmax_element(qp, qp + kMbs);
    EXPECT_GE(*mm.first, c.mbLo);
    EXPECT_LE(*mm.second, c.mbHi);
  }
}

// Low-rate frame control raises the top of the range after the rate
// control has set it for the picture, and the frame QP may use it. The
// intra ratio R of the cap is the input's for a pending pre-processed
// picture, else the pre-analysis's: on an IDR picture every interior block
// prefers intra (its inter cost is the cap), so R is 1.
TEST(RateControlConfig, LowRateFrameControlCapWinsOverTheRange) {
  struct Case {
    const char *name;
    bool preproc;
    double intraRatio;  // R of the picture
    float maxQp;        // max(4 x R + 40, 30)
  };
  const Case cases[] = {
      {"pre-processed, the input's ratio 0.5", true, 0.5, 42},
      {"analysed by the encode call, the pre-analysis's ratio 1", false, 1.0, 44},
  };
  uint32_t ch = 350;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    RcSetup s;
    s.kbps = 200;
    s.peakKbps = 200;
    s.minQp = 20;
    s.maxQp = 30;
    RcInstance in(s, ch++);
    IQZ264E_CTRL_PARAM c = in.ctrl_;
    c.bFrameCtrl = 1;
    c.iRefDecisionMode = 1;
    ASSERT_EQ(in.encoder().Set(c), QZ264E_OK);
    Frame f = GradientFrame(kW, kH, kW, 4);
    IQZ264E_INARGS args = f.Args();
    args.dQpCapRatio = 0.5;
    if (k.preproc) {
      QZ264E_PREPROC_INARGS pin{};
      pin.uiSeqNum = 1;
      pin.pucY = args.pucY;
      pin.pucU = args.pucU;
      pin.pucV = args.pucV;
      QZ264E_PREPROC_OUTARGS pout{};
      ASSERT_EQ(IQZ264E_PreProcEncode(in.encoder().Handle(), &pin, &pout), QZ264E_OK);
    }
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(IQZ264E_Encode(in.encoder().Handle(), &args, &out), QZ264E_OK);
    EXPECT_DOUBLE_EQ(out.dQpCapRatio, k.intraRatio);
    EXPECT_FLOAT_EQ(out.fMaxQp, k.maxQp);
    EXPECT_FLOAT_EQ(in.rc()->fMaxQp, k.maxQp);
  }
}

// ---------------------------------------------------------------------------
// Start QP of a picture and its clamps

struct StartCase {
  const char *name;
  IQZ264E_RC_TYPE type;
  int minQp, maxQp;  // given range (0, 0: the type's default)
  bool idr;
  int32_t satd;
  int64_t frameNum;
  int32_t lastType;
  int32_t keyInterval;
  double lastQp;      // QP of adLastQScaleFor[type] before the picture
  double cplxrSum;    // 0: as reset
  int32_t qp;         // result
  double frameQp;     // fFrameQp after
  int32_t rowBase;
};

TEST(RateControlFrameStart, StartQpAndClamps) {
  const double ipOffset = 2.9125609630214515;
  const StartCase cases[] = {
      {"first picture without cost takes QP 24", IQZ264E_RC_TYPE_0, 0, 0, true, 0, 0, 2, 30, 24, 0, 24, 24, 24},
      {"no cost: last scale up to the headroom", IQZ264E_RC_TYPE_0, 0, 0, true, 0, 5, 2, 30, 70, 0, 66, 66, 66},
      {"no cost: given range has no headroom", IQZ264E_RC_TYPE_0, 20, 30, true, 0, 5, 2, 30, 70, 0, 30, 30, 30},
      {"no cost: last scale below the range", IQZ264E_RC_TYPE_0, 0, 0, true, 0, 5, 2, 30, 1, 0, 4, 4, 4},
      {"IDR after P: average past QP / 1.4", IQZ264E_RC_TYPE_0, 0, 0, true, 0, 5, 0, 30, 40, 0, 27, 30 - ipOffset, 27},
      {"IDR after P with key interval 1: rate equation", IQZ264E_RC_TYPE_0, 0, 0, true, 0, 5, 0, 1, 33, 0, 33, 33, 33},
      {"type 0: at most 6 QP finer than the last", IQZ264E_RC_TYPE_0, 0, 0, false, 1000, 10, 0, 30, 30, 1e-30, 24, 24,
       24},
      {"type 0: at most 6 QP coarser than the last", IQZ264E_RC_TYPE_0, 0, 0, false, 1000, 10, 0, 30, 30, 1e30, 36, 36,
       36},
      {"type 1: at most 4 QP finer", IQZ264E_RC_TYPE_1, 0, 0, false, 1000, 10, 0, 30, 30, 1e-30, 26, 26, 26},
      {"type 2: at most 4 QP finer", IQZ264E_RC_TYPE_2, 0, 0, false, 1000, 10, 0, 30, 30, 1e-30, 26, 26, 26},
      {"type 2: at most 4 QP coarser", IQZ264E_RC_TYPE_2, 0, 0, false, 1000, 10, 0, 30, 30, 1e30, 34, 34, 34},
  };
  for (const StartCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = c.type;
    s.minQp = c.minQp;
    s.maxQp = c.maxQp;
    RcInstance in(s);
    QZ264E_RC_CONTEXT *rc = in.rc();
    const int type = c.idr ? 2 : 0;
    rc->iLastSliceType = c.lastType;
    rc->iKeyInterval = c.keyInterval;
    rc->adLastQScaleFor[type] = QScale(c.lastQp);
    rc->dAccumPQp = 3.0;  // average 30
    rc->dAccumPNorm = 0.1;
    if (c.cplxrSum != 0) {
      rc->dCplxrSum = c.cplxrSum;
    }
    std::vector<int32_t> cost(kMbs, c.satd / kMbs);
    const QZ264E_RC_FRAME_INFO info = Info(c.idr, c.satd, c.frameNum);
    EXPECT_EQ(QZ264E_RcFrameStart(in.enc(), rc, cost.data(), &info, 0), c.qp);
    EXPECT_NEAR(rc->fFrameQp, c.frameQp, 1e-4);
    EXPECT_EQ(rc->iRowBaseQp, c.rowBase);
    EXPECT_EQ(rc->iQpHeadroom, c.minQp != 0 || c.maxQp != 0 ? 0 : 18);
    EXPECT_FLOAT_EQ(rc->fQpSum, 0);
    // Whatever the picture QP, no macroblock QP leaves the range.
    int32_t mbQp = -1;
    QZ264E_RcMBStart(rc, &mbQp, 1, QZ264E_RC_ACTIVITY_NEUTRAL);
    EXPECT_GE(mbQp, static_cast<int32_t>(rc->fMinQp));
    EXPECT_LE(mbQp, static_cast<int32_t>(rc->fMaxQp));
    if (c.frameNum == 0) {
      EXPECT_NEAR(rc->adLastQScaleFor[0], 1.4 * rc->adLastQScaleFor[2], 1e-9);
    }
  }
}

// An IDR picture's accumulator gains the I/P offset; the first picture
// targets half a second's bits.
TEST(RateControlFrameStart, IdrAccumulatesAndTargetsTheFirstShare) {
  RcInstance in(RcSetup{});
  QZ264E_RC_CONTEXT *rc = in.rc();
  const QZ264E_RC_FRAME_INFO info = Info(true, 0, 0);
  ASSERT_EQ(QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0), 24);
  EXPECT_NEAR(rc->dAccumPQp, 0.95 * 0.24 + 24 + 2.9125609630214515, 1e-9);
  EXPECT_NEAR(rc->dAccumPNorm, 0.95 * 0.01 + 1, 1e-12);
  EXPECT_EQ(rc->iFrameTarget, 1000000);  // 2 Mbit/s x 0.5
  EXPECT_EQ(rc->iFrameBitCap, rc->iFrameTarget);
  EXPECT_NEAR(rc->dWantedBitsWindow, rc->iFrameTarget * 0.85, 1e-6);
  EXPECT_EQ(rc->iSliceType, 2);
  EXPECT_EQ(rc->stCurRows.iSliceType, 2);

  // A peak ratio at the top of its range saturates the target instead of
  // overflowing it.
  in.enc()->cfg.stCtrl.fPeakRatio = 2147483640.0f;
  QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0);
  EXPECT_EQ(rc->iFrameTarget, INT32_MAX);
}

struct IdrTargetCase {
  const char *name;
  int32_t satd;
  int32_t keyInterval;
  int32_t sinceKey;  // P pictures since the last key picture
  int64_t frame;     // this picture
  int32_t target;
};

// A key picture after P pictures (picture 100 here, or 130) is budgeted by
// its complexity at the I qscale (the P pictures' average QP, one I/P step
// finer), whatever the predictor's offset holds: at least its peak share,
// at most a second and a half's bits on the key-interval schedule (RC type
// 0 spreads them over the P pictures around it) and 0.3 s off it.
// The schedule counts from the last key picture, so one that a request
// moved stays on it.
TEST(RateControlFrameStart, IdrAfterPPicturesTargetsItsComplexity) {
  // P pictures at QP 30: I qscale = qscale(30) / 1.4 = 6.8 / 1.4; the I
  // coefficient 2 per cost unit; rate 66666.66 bits, peak ratio 1.5.
  const IdrTargetCase cases[] = {
      {"simple picture: the peak share", 10000, 50, 49, 100, 99999},
      {"its complexity", 400000, 50, 49, 100, 164705},
      {"complex picture on the schedule: 1.5 s", 40000000, 50, 49, 100, 3000000},
      {"complex picture off the schedule: 0.3 s", 40000000, 30, 9, 100, 600000},
      {"complex picture, no schedule: 0.3 s", 40000000, 0, 99, 100, 600000},
      {"complex picture on a schedule a request moved: 1.5 s", 40000000, 50, 49, 130, 3000000},
  };
  for (const IdrTargetCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcInstance in(RcSetup{});
    QZ264E_RC_CONTEXT *rc = in.rc();
    rc->iLastSliceType = QZ264E_SLICE_P;
    rc->dAccumPQp = 30.0;
    rc->dAccumPNorm = 1.0;
    rc->pstFramePred[2].dOffset = 5e6;
    rc->iKeyInterval = c.keyInterval;
    rc->iSinceKey = c.sinceKey;
    QZ264E_RC_FRAME_INFO info = Info(true, c.satd, c.frame);
    QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0);
    EXPECT_EQ(rc->iFrameTarget, c.target);
  }
}

// The key picture's estimate takes the QP the P pictures' macroblocks had:
// past the top QP (48, the picture QP running into the headroom) that is
// the top, so the key picture after them is one I/P step finer than they
// were, not coarser.
TEST(RateControlFrameStart, IdrAfterPPicturesAtTheTopIsFinerThanThey) {
  struct Case {
    const char *name;
    double lastPQp;  // the P pictures' scale before the picture
    double accum;    // what the P picture adds to the estimate
  };
  const Case cases[] = {
      {"P pictures within the range", 30, 30},
      {"P pictures past the top QP", 62, 48},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RcInstance in(RcSetup{});
    QZ264E_RC_CONTEXT *rc = in.rc();
    ASSERT_FLOAT_EQ(rc->fMaxQp, 48.0f);
    rc->iLastSliceType = QZ264E_SLICE_P;
    rc->dAccumPQp = 0;
    rc->dAccumPNorm = 0;
    // A rate equation far coarser than the last P picture: the picture
    // takes twice its scale (6 QP up), and the predictor gives it 50000
    // bits there (above half its share, below its target).
    rc->adLastQScaleFor[QZ264E_SLICE_P] = QZ264E_RcQScale(c.lastPQp - 6);
    rc->dCplxrSum = 1e30;
    rc->pstFramePred[QZ264E_SLICE_P].dCoeff = 50000 * QZ264E_RcQScale(c.lastPQp) / 100000;
    QZ264E_RC_FRAME_INFO info = Info(false, 100000, 100);
    const int32_t pQp = QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0);
    EXPECT_NEAR(pQp, c.lastPQp, 1);
    EXPECT_NEAR(rc->dAccumPQp, c.accum, 0.6);
    info = Info(true, 100000, 101);
    const int32_t iQp = QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0);
    EXPECT_LE(iQp, (c.accum < 48 ? c.accum : 48) - 2);
  }
}

struct TargetCase {
  const char *name;
  int layers, mode, level;
  int32_t left;
  int32_t target;
};

TEST(RateControlFrameStart, WindowTargetOfPPictures) {
  // rate = 2e6 / 30 in single precision = 66666.6640625
  const TargetCase cases[] = {
      {"one layer: left share", 1, 0, 2, 1800000, 60000},
      {"one layer: 1.5 x rate", 1, 0, 2, 3000000, 100000},
      {"one layer: at most 2 x rate", 1, 0, 2, 6000000, 133333},
      {"one layer: 0.45 x rate", 1, 0, 2, 900000, 30000},
      {"one layer: overspent window, at least 0.2 x rate", 1, 0, 2, -500000, 13333},
      {"three layers, mode 3, base layer", 3, 3, 2, 1800000, 120000},
      {"three layers, mode 3, base layer, at least rate", 3, 3, 2, 600000, 66666},
      {"three layers, mode 3, top layer", 3, 3, 0, 1800000, 30000},
      {"three layers, mode 2, base layer, at most 2.4 x rate", 3, 2, 2, 3000000, 159999},
      {"three layers, mode 2, middle layer", 3, 2, 1, 1500000, 60000},
      {"three layers, mode 1, top layer, at least 0.4 x rate", 3, 1, 0, 300000, 26666},
      {"three layers, other mode", 3, 0, 1, 1800000, 60000},
  };
  for (const TargetCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcInstance in(RcSetup{});
    QZ264E_RC_CONTEXT *rc = in.rc();
    in.enc()->cfg.stCtrl.i3PpDiffRatioMode = c.mode;
    rc->iWindowBits = rc->iWindowBudget - c.left;
    QZ264E_RC_FRAME_INFO info = Info(false, 0, 3);
    info.iTemporalLayers = c.layers;
    info.iRefLevel = c.level;
    QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0);
    EXPECT_EQ(rc->iFrameTarget, c.target);
  }
}

struct SecondCase {
  const char *name;
  IQZ264E_RC_TYPE type;
  uint64_t idrFrame;  // the last key picture; this picture is number 110
  double secondBits;  // of the last 29 pictures
  int32_t most;       // target (type 0) or bit cap (types 1, 2)
};

// In the second after a key picture off the schedule (no key interval here)
// a P picture gets at most what keeps its second within 1.1 s of the rate,
// and at least 0.2 of its share; elsewhere the second does not limit it.
TEST(RateControlFrameStart, PPicturesPayBackAnAskedForKeyPicture) {
  // rate 2 Mbit/s at 30 fps: share 66666.66; type 0 asks for 2 shares, types
  // 1 and 2 cap at the peak share (peak ratio 1.5).
  const SecondCase cases[] = {
      {"type 0, a quiet second: twice the share", IQZ264E_RC_TYPE_0, 100, 1000000, 133333},
      {"type 0, the key picture in the second: the room left", IQZ264E_RC_TYPE_0, 100, 2150000, 50000},
      {"type 0, the second spent: the least", IQZ264E_RC_TYPE_0, 100, 2400000, 13333},
      {"type 0, the key picture a second back: the window alone", IQZ264E_RC_TYPE_0, 60, 2400000, 133333},
      {"type 0, only the first picture: the window alone", IQZ264E_RC_TYPE_0, 0, 2400000, 133333},
      {"type 1, a quiet second: the peak share", IQZ264E_RC_TYPE_1, 100, 1000000, 100000},
      {"type 1, the key picture in the second: the room left", IQZ264E_RC_TYPE_1, 100, 2150000, 50000},
      {"type 2, the second spent: the least", IQZ264E_RC_TYPE_2, 100, 2400000, 13333},
      {"type 2, the key picture a second back: the peak share", IQZ264E_RC_TYPE_2, 60, 2400000, 100000},
  };
  for (const SecondCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = c.type;
    RcInstance in(s);
    QZ264E_RC_CONTEXT *rc = in.rc();
    rc->iWindowBits = rc->iWindowBudget - 6000000;
    in.enc()->fs.iFramesSinceIdr = static_cast<int32_t>(110 - c.idrFrame);
    rc->bKeyScheduled = c.idrFrame == 0 ? 1 : 0;
    QZ264E_RC_FRAME_INFO info = Info(false, 1000, 110);
    QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, c.secondBits);
    EXPECT_EQ(c.type == IQZ264E_RC_TYPE_0 ? rc->iFrameTarget : rc->iFrameBitCap, c.most);
  }
}

struct MissedCase {
  const char *name;
  int64_t fill;  // of 10 000 000 bits
  int32_t target;
};

// What the window missed before, held as the buffer's distance from half
// full, is paid back over two seconds: a share of it joins each P target.
TEST(RateControlFrameStart, WindowTargetPaysBackTheBuffer) {
  const MissedCase cases[] = {
      {"half full: the window's share", 5000000, 30000},
      {"full: bits left over from before", 10000000, 113333},
      {"empty: bits spent before", 0, 13333},
  };
  for (const MissedCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcInstance in(RcSetup{});
    QZ264E_RC_CONTEXT *rc = in.rc();
    rc->iWindowBits = rc->iWindowBudget - 900000;
    rc->llBufferFill = c.fill;
    QZ264E_RC_FRAME_INFO info = Info(false, 0, 3);
    QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0);
    EXPECT_EQ(rc->iFrameTarget, c.target);
  }
}

// ---------------------------------------------------------------------------
// Learning after a picture

struct BufferCase {
  const char *name;
  int64_t fill;
  int32_t bits;
  float avgQp;
  int64_t after;
};

TEST(RateControlFrameEnd, VirtualBuffer) {
  // 2 Mbit/s at 30 fps: size 10 000 000 bits, 66 666 bits per frame.
  const BufferCase cases[] = {
      {"drains by the picture, fills by a frame", 5000000, 1000000, 30, 4066666},
      {"never below empty", 500000, 1000000, 30, 66666},
      {"never above the size", 9990000, 0, 30, 10000000},
      {"unchanged at the lowest QP", 5000000, 1000000, 4, 5000000},
  };
  for (const BufferCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcInstance in(RcSetup{});
    QZ264E_RC_CONTEXT *rc = in.rc();
    rc->llBufferFill = c.fill;
    rc->iSliceType = 2;
    rc->fQpSum = c.avgQp * kMbs;
    QZ264E_RcFrameEnd(rc, c.bits, 0);
    EXPECT_EQ(rc->llBufferFill, c.after);
    EXPECT_FLOAT_EQ(rc->fQpSum, c.avgQp);
  }
}

struct LearnCase {
  const char *name;
  int32_t type;
  int32_t satd;
  int32_t bits;  // at average QP 18 (qscale 1.7)
  double coeff, count, offset;
};

TEST(RateControlFrameEnd, FramePredictorLearning) {
  // The I predictor from its reset state: coefficient 2, count 1, offset 0,
  // floor 0.0075 (type 0 only); the new coefficient is held within 1.5 times
  // the old one unless the offset would turn negative.
  const LearnCase cases[] = {
      {"type 0 within the step", 0, 1000, 1000, 2.7, 1.5, 0},
      {"type 0 limited step, rest into the offset", 0, 1000, 4000, 4.0, 1.5, 3800},
      {"type 0 small coefficient", 0, 1000, 200, 1.34, 1.5, 0},
      {"type 0 floor of the coefficient", 0, 1000, 2, 1.0075, 1.5, 0},
      {"type 1 without floor", 1, 1000, 200, 1.34, 1.5, 0},
      {"cost below 10 learns nothing", 0, 9, 1000, 2.0, 1.0, 0},
      {"type 1 cost below the macroblock count learns nothing", 1, kMbs - 1, 1000, 2.0, 1.0, 0},
  };
  for (const LearnCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = static_cast<IQZ264E_RC_TYPE>(c.type);
    RcInstance in(s);
    QZ264E_RC_CONTEXT *rc = in.rc();
    rc->iSliceType = 2;
    rc->iFrameSatd = c.satd;
    rc->fQpSum = 18.0f * kMbs;
    rc->dLastRceq = 1.0;
    QZ264E_RcFrameEnd(rc, c.bits, 0);
    const QZ264E_RC_PREDICTOR &p = rc->pstFramePred[2];
    EXPECT_NEAR(p.dCoeff, c.coeff, 1e-9);
    EXPECT_NEAR(p.dCount, c.count, 1e-12);
    EXPECT_NEAR(p.dOffset, c.offset, 1e-6);
    ExpectPredictor(rc->pstFramePred[0], 2.0, 1.0, 0, 0.005);  // the other type stays
  }
}

TEST(RateControlFrameEnd, RatioSumOfTheRateEquation) {
  RcInstance in(RcSetup{});
  QZ264E_RC_CONTEXT *rc = in.rc();
  const double start = rc->dCplxrSum;
  rc->fQpSum = 18.0f * kMbs;
  // Before the rate equation has run there is no value to divide by.
  QZ264E_RcFrameEnd(rc, 50000, 0);
  EXPECT_DOUBLE_EQ(rc->dCplxrSum, start);
  EXPECT_TRUE(std::isfinite(rc->dCplxrSum));
  rc->dLastRceq = 2.0;
  rc->fQpSum = 18.0f * kMbs;
  QZ264E_RcFrameEnd(rc, 50000, 0);
  EXPECT_NEAR(rc->dCplxrSum, (50000 * 1.7 / 2.0 + start) * 0.85, 1e-6);
  EXPECT_DOUBLE_EQ(rc->dPrevCplxrSum, start);
}

struct WindowCase {
  const char *name;
  IQZ264E_RC_TYPE type;
  float fps;
  int32_t window;
};

// The window holds the bits of the last iWindowLen frames (type 0 on top of
// one second at the bit rate), also when the window is the whole ring.
TEST(RateControlFrameEnd, SlidingWindowOfFrameSizes) {
  const WindowCase cases[] = {
      {"type 0, 30 fps", IQZ264E_RC_TYPE_0, 30.0f, 30},
      {"type 0, 60 fps", IQZ264E_RC_TYPE_0, 60.0f, 60},
      {"type 1, 30 fps: half a second", IQZ264E_RC_TYPE_1, 30.0f, 15},
  };
  for (const WindowCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = c.type;
    s.fps = c.fps;
    RcInstance in(s);
    QZ264E_RC_CONTEXT *rc = in.rc();
    // Type 0 starts with one second at the target, in parts that the first
    // frames of the window push out one by one.
    int64_t base = c.type == IQZ264E_RC_TYPE_0 ? rc->iBitRate : 0;
    const int32_t rate = rc->iBitRate;
    std::vector<int32_t> sizes;
    for (int k = 0; k < 150; k++) {
      const int32_t bits = 1000 + 37 * (k % 11) + k;
      rc->llFrameNum = k;
      rc->fQpSum = 30.0f * kMbs;
      QZ264E_RcFrameEnd(rc, bits, 0);
      sizes.push_back(bits);
      int64_t sum = 0;
      for (int j = std::max(0, k + 1 - c.window); j <= k; j++) {
        sum += sizes[static_cast<size_t>(j)];
      }
      if (c.type == IQZ264E_RC_TYPE_0 && k < c.window) base -= rate / c.window + (k < rate % c.window ? 1 : 0);
      ASSERT_EQ(rc->iWindowBits, base + sum) << "after frame " << k;
    }
  }
}

TEST(RateControlFrameEnd, SkipUpdateLearnsNothing) {
  RcInstance in(RcSetup{});
  QZ264E_RC_CONTEXT *rc = in.rc();
  rc->bSkipUpdate = 1;
  rc->fQpSum = 30.0f * kMbs;
  const int64_t fill = rc->llBufferFill;
  const QZ264E_RC_ROW_STATS cur = rc->stCurRows;
  QZ264E_RcFrameEnd(rc, 100000, 0);
  EXPECT_EQ(rc->llBufferFill, fill);
  EXPECT_EQ(rc->iWindowBits, rc->iBitRate);
  EXPECT_EQ(rc->stCurRows.piRowBits, cur.piRowBits);
}

TEST(RateControlFrameEnd, RowStatisticsSwap) {
  RcInstance in(RcSetup{});
  QZ264E_RC_CONTEXT *rc = in.rc();
  const QZ264E_RC_ROW_STATS cur = rc->stCurRows;
  const QZ264E_RC_ROW_STATS prev = rc->stPrevRows;
  rc->fQpSum = 30.0f * kMbs;
  QZ264E_RcFrameEnd(rc, 1000, 0);
  EXPECT_EQ(rc->stPrevRows.piRowSatd, cur.piRowSatd);
  EXPECT_EQ(rc->stPrevRows.pfRowQp, cur.pfRowQp);
  EXPECT_EQ(rc->stCurRows.piRowBits, prev.piRowBits);
}

// ---------------------------------------------------------------------------
// Frame control: model restart after a big change and the QP cap

struct FrameCtrlCase {
  const char *name;
  int kbps;
  int32_t secondQp;  // QP of the picture after the change
  int32_t thirdQp;
};

TEST(RateControlFrameCtrl, RestartAndCapAfterABigChange) {
  const FrameCtrlCase cases[] = {
      {"below 250 kbit/s: cap 39 with the second's budget unspent", 200, 39, 39},
      {"at 1 Mbit/s: cap 36", 1000, 36, 36},
  };
  for (const FrameCtrlCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.kbps = c.kbps;
    s.peakKbps = c.kbps;
    RcInstance in(s);
    QZ264E_RC_CONTEXT *rc = in.rc();
    rc->bFrameCtrl = 1;
    rc->adLastQScaleFor[0] = QScale(50);
    rc->pstFramePred[0].dCoeff = 9.0;
    rc->astRowPred[0][1].dCoeff = 9.0;
    // The change picture: model restarted, its QP is only capped at 51.
    QZ264E_RC_FRAME_INFO info = Info(false, 0, 5, 0.3);
    EXPECT_EQ(QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0), 50);
    EXPECT_EQ(rc->iChangeCount, 1);
    EXPECT_EQ(rc->bLowQpSeen, 0);
    EXPECT_DOUBLE_EQ(rc->pstFramePred[0].dCoeff, 2.0);
    EXPECT_DOUBLE_EQ(rc->astRowPred[0][1].dCoeff, 0.25);
    // The next P picture starts 1.4 times coarser (QP 52.9) and is capped.
    EXPECT_NEAR(rc->adLastQScaleFor[0], 1.4 * QScale(50), 1e-9);
    info = Info(false, 0, 6, 0);
    rc->pstFramePred[0].dCoeff = 9.0;
    EXPECT_EQ(QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0), c.secondQp);
    EXPECT_EQ(rc->iChangeCount, 2);
    EXPECT_DOUBLE_EQ(rc->pstFramePred[0].dCoeff, 2.0);  // restarted again
    EXPECT_FLOAT_EQ(rc->fFrameQp, static_cast<float>(c.secondQp));
    info = Info(false, 0, 7, 0);
    rc->pstFramePred[0].dCoeff = 9.0;
    EXPECT_EQ(QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0), c.thirdQp);
    EXPECT_EQ(rc->iChangeCount, 3);
    EXPECT_DOUBLE_EQ(rc->pstFramePred[0].dCoeff, 9.0);  // learning kept
    EXPECT_EQ(rc->bLowQpSeen, 0);
    // Once a QP of 39 or lower occurred the cap is off.
    rc->adLastQScaleFor[0] = QScale(38);
    info = Info(false, 0, 8, 0);
    EXPECT_EQ(QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0), 38);
    EXPECT_EQ(rc->bLowQpSeen, 1);
    rc->adLastQScaleFor[0] = QScale(45);
    info = Info(false, 0, 9, 0);
    EXPECT_EQ(QZ264E_RcFrameStart(in.enc(), rc, nullptr, &info, 0), 45);
  }
}

// ---------------------------------------------------------------------------
// Slice budgets

TEST(RateControlFrameStart, SliceBudgetsAndCopies) {
  const int w = 1280, h = 720, mbW = 80, mbH = 45;
  struct Case {
    const char *name;
    IQZ264E_RC_TYPE type;
    bool withCost;
  } cases[] = {
      {"type 0 by cost", IQZ264E_RC_TYPE_0, true},
      {"type 0 without cost: by rows", IQZ264E_RC_TYPE_0, false},
      {"type 2 by the frame predictor", IQZ264E_RC_TYPE_2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = c.type;
    s.w = w;
    s.h = h;
    s.threads = 2;
    RcInstance in(s, 310);
    QZ264E_ENCODER *enc = in.enc();
    std::vector<int32_t> cost(static_cast<size_t>(mbW * mbH));
    int64_t total = 0;
    for (int y = 0; y < mbH; y++) {
      for (int x = 0; x < mbW; x++) {
        cost[static_cast<size_t>(y * mbW + x)] = c.withCost ? y + 1 : 0;
        total += c.withCost ? y + 1 : 0;
      }
    }
    QZ264E_RC_FRAME_INFO info = Info(true, static_cast<int32_t>(total), 0);
    info.iFrameBitCap = 4 * w * h;
    QZ264E_RcFrameStart(enc, &enc->rc, cost.data(), &info, 0);
    for (int i = 0; i < 2; i++) {
      SCOPED_TRACE("context " + std::to_string(i));
      QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
      const QZ264E_RC_CONTEXT *rc = &ctx->rc;
      const int32_t first = ctx->cfg.aiRowRangeRef[0], end = ctx->cfg.aiRowRangeRef[1];
      int64_t sliceSatd = 0;
      for (int y = first; y < end; y++) {
        sliceSatd += c.withCost ? static_cast<int64_t>(y + 1) * mbW : 0;
        EXPECT_EQ(rc->stCurRows.piRowSatd[y], c.withCost ? (y + 1) * mbW : 0);
      }
      EXPECT_EQ(rc->iSliceSatd, sliceSatd);
      EXPECT_EQ(rc->pstRowPred, rc->astRowPred[2]);  // its own pair, I picture
      EXPECT_FLOAT_EQ(rc->fFrameQp, enc->rc.fFrameQp);
      double want;
      if (c.type == IQZ264E_RC_TYPE_0) {
        want = c.withCost ? sliceSatd * (static_cast<float>(rc->iFrameTarget) / static_cast<float>(total))
                          : static_cast<double>(rc->iFrameTarget) * (end - first) / mbH;
      } else {
        want = 2.0 * sliceSatd / rc->adLastQScaleFor[2];  // coefficient 2, count 1, offset 0
      }
      EXPECT_NEAR(rc->dSliceBudget, want, std::max(1e-6, want * 1e-6));
    }
    EXPECT_EQ(enc->apContexts[1]->rc.stCurRows.piRowBits, enc->rc.stCurRows.piRowBits);  // shared rows
  }
}

// ---------------------------------------------------------------------------
// Macroblock QP

struct MbStartCase {
  const char *name;
  int32_t type;
  float frameQp, minQp, maxQp;
  int32_t ref, activity;
  int32_t qp;
};

TEST(RateControlMb, MacroblockQp) {
  const MbStartCase cases[] = {
      {"type 0 activity 0: 8 finer", 0, 30.2f, 4, 48, 1, 0, 22},
      {"type 0 activity 1", 0, 30.2f, 4, 48, 1, 1, 24},
      {"type 0 activity 5: none", 0, 30.2f, 4, 48, 1, 5, 30},
      {"type 0 activity 6", 0, 30.2f, 4, 48, 1, 6, 30},
      {"type 0 activity 8", 0, 30.2f, 4, 48, 1, 8, 30},
      {"type 0 activity 9: busy keeps the picture's QP", 0, 30.2f, 4, 48, 1, 9, 30},
      {"type 0 activity 26: the busiest too", 0, 30.2f, 4, 48, 1, 26, 30},
      {"type 0 activity ignores the reference flag", 0, 30.2f, 4, 48, 0, 7, 30},
      {"type 0 capped at fMaxQp, not the headroom", 0, 60.0f, 4, 48, 1, 7, 48},
      {"type 0 raised to fMinQp", 0, 5.0f, 4, 48, 1, 0, 4},
      {"type 2 non-reference picture: 5 coarser", 2, 30.6f, 16, 51, 0, 0, 35},
      {"type 2 reference picture", 2, 30.6f, 16, 51, 1, 0, 31},
      {"type 1 non-reference at the top", 1, 50.0f, 0, 51, 0, 0, 51},
  };
  for (const MbStartCase &c : cases) {
    SCOPED_TRACE(c.name);
    QZ264E_RC_CONTEXT rc;
    memset(&rc, 0, sizeof(rc));
    rc.eRcType = c.type;
    rc.fFrameQp = c.frameQp;
    rc.fMinQp = c.minQp;
    rc.fMaxQp = c.maxQp;
    int32_t qp = -1;
    EXPECT_EQ(QZ264E_RcMBStart(&rc, &qp, c.ref, c.activity), c.qp);
    EXPECT_EQ(qp, c.qp);
  }
}

// Activity offset of the macroblock QP under RC type 0 for an activity
// level a (the rule of the thresholds 1 1 2 2 3 3 5 5 | 8 8 8 15 20 20 25 25).
int32_t ActivityOffset(int32_t a) {
  static const int32_t kThresh[16] = {1, 1, 2, 2, 3, 3, 5, 5, 8, 8, 8, 15, 20, 20, 25, 25};
  int32_t d = 0;
  for (int i = 0; i < 8; i++) d -= a < 6 && kThresh[i] > a;
  return d;
}

// Energy of a 16x16 luma block: the rounded mean absolute deviation.
int32_t BlockEnergy(const uint8_t *p, int stride) {
  int32_t s = 0;
  for (int r = 0; r < 16; r++) {
    for (int c = 0; c < 16; c++) s += p[r * stride + c];
  }
  const int32_t m = (s + 128) >> 8;
  int32_t e = 0;
  for (int r = 0; r < 16; r++) {
    for (int c = 0; c < 16; c++) e += abs(p[r * stride + c] - m);
  }
  return (e + 128) >> 8;
}

struct ActivityCase {
  const char *name;
  IQZ264E_RC_TYPE type;
  int threads;
  int w, h;
  int kbps;
};

// The slice loop gives every macroblock the activity level of the
// pre-analysis's energy map: in the first row of each slice context
// (before any row step moves the running QP) a macroblock that keeps its
// QP carries the frame QP moved by the offset of its luma energy, flat
// columns 8 finer than the frame QP, noise columns at the frame QP. RC types 1
// and 2 take no activity.
TEST(RateControlMb, SliceLoopTakesTheEnergyMap) {
  const ActivityCase cases[] = {
      {"type 0", IQZ264E_RC_TYPE_0, 1, kW, kH, 25},
      {"type 0, two slice threads", IQZ264E_RC_TYPE_0, 2, 1280, 720, 100},
      {"type 2 takes none", IQZ264E_RC_TYPE_2, 1, kW, kH, 100},
  };
  uint32_t ch = 390;
  for (const ActivityCase &c : cases) {
    SCOPED_TRACE(c.name);
    RcSetup s;
    s.type = c.type;
    s.w = c.w;
    s.h = c.h;
    s.threads = c.threads;
    s.kbps = c.kbps;
    s.peakKbps = c.kbps;
    RcInstance in(s, ch++);
    QZ264E_ENCODER *enc = in.enc();
    // Mid-grey, with noise in the odd macroblock columns of the first row
    // of each slice context.
    Frame f = GradientFrame(c.w, c.h, c.w, 0);
    std::fill(f.y.begin(), f.y.end(), 128);
    uint32_t lcg = 12345;
    for (int t = 0; t < c.threads; t++) {
      const int row = enc->apContexts[t]->cfg.aiRowRangeRef[0];
      for (int r = 16 * row; r < 16 * row + 16; r++) {
        for (int x = 0; x < c.w; x++) {
          lcg = lcg * 1103515245u + 12345u;
          if ((x / 16) % 2) f.y[static_cast<size_t>(r) * c.w + x] = static_cast<uint8_t>(lcg >> 24);
        }
      }
    }
    std::fill(f.u.begin(), f.u.end(), 128);
    std::fill(f.v.begin(), f.v.end(), 128);
    IQZ264E_INARGS args = f.Args();
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(IQZ264E_Encode(in.encoder().Handle(), &args, &out), QZ264E_OK);
    const QZ264E_PICTURE *pic = enc->fs.pCurPic;
    const int mbW = c.w / 16;
    const int32_t lo = static_cast<int32_t>(enc->rc.fMinQp);
    const int32_t hi = static_cast<int32_t>(enc->rc.fMaxQp);
    if (c.type == IQZ264E_RC_TYPE_0) {
      ASSERT_GT(out.iFrameQp, lo + 8) << "a frame QP that leaves room for the offsets";
      ASSERT_LT(out.iFrameQp, hi - 8);
    }
    int checked[2] = {0, 0};
    for (int t = 0; t < c.threads; t++) {
      const int row = enc->apContexts[t]->cfg.aiRowRangeRef[0];
      for (int x = 0; x < mbW; x++) {
        const int mb = row * mbW + x;
        // A macroblock without levels (other than Intra16x16) takes the
        // QP of the one before it (the chroma here is flat).
        const uint8_t *nnz = pic->pNnz + 16 * mb;
        if (pic->pMbType[mb] != QZ264E_MB_I16x16 && std::all_of(nnz, nnz + 16, [](uint8_t n) { return n == 0; })) {
          continue;
        }
        const int32_t energy = BlockEnergy(&f.y[static_cast<size_t>(row) * 16 * c.w + 16 * x], c.w);
        const int32_t d = c.type == IQZ264E_RC_TYPE_0 ? ActivityOffset(energy) : 0;
        const int32_t want = std::min(std::max(out.iFrameQp + d, lo), hi);
        EXPECT_EQ(pic->pMbQp[mb], want) << "context " << t << " macroblock " << x << " energy " << energy;
        checked[x % 2]++;
      }
    }
    EXPECT_GT(checked[0], 0) << "no flat macroblock checked";
    EXPECT_GT(checked[1], 0) << "no noise macroblock checked";
  }
}

// A slice context at 352x288 with its rows [0, 18) prepared as the frame
// start leaves them.
class RowFixture : public ::testing::Test {
 protected:
  RowFixture() : in_(RcSetup{}) {
    ctx_ = in_.enc();
    rc_ = &ctx_->rc;
    ctx_->fs.bRefFrame = 1;
    rc_->eRcType = 0;
    rc_->fFrameQp = 30;
    rc_->iRowBaseQp = 30;
    rc_->fMinQp = 4;
    rc_->fMaxQp = 48;
    rc_->iQpHeadroom = 18;
    rc_->iSliceType = 2;
    rc_->stCurRows.iSliceType = 2;
    rc_->pstRowPred = rc_->astRowPred[2];
    for (int y = 0; y < kMbH; y++) {
      rc_->stCurRows.piRowBits[y] = 0;
      rc_->stCurRows.piRowSatd[y] = 1000;
    }
  }
  // Ends row y with every macroblock of mbBits; the QP slots at the end.
  std::pair<int32_t, int32_t> EndRow(int y, int32_t mbBits) {
    int32_t s0 = -1, s1 = -1;
    for (int x = 0; x < kMbW; x++) {
      QZ264E_RcMBEnd(ctx_, rc_, &s0, &s1, mbBits, x, y, 1);
      if (x < kMbW - 1) {
        EXPECT_EQ(s0, -1) << "a slot written inside the row";
      }
    }
    return {s0, s1};
  }
  RcInstance in_;
  QZ264E_SLICE_CONTEXT *ctx_;
  QZ264E_RC_CONTEXT *rc_;
};

TEST_F(RowFixture, TypeZeroStepsByRowBudget) {
  struct Case {
    const char *name;
    double budget;
    int32_t mbBits;
    std::vector<float> qps;  // fFrameQp after rows 0, 1, ...
    int32_t threads = 1;
    double start = 18 * 2200;  // the budget the slice started the picture with
  } cases[] = {
      {"budget used up: +3 per row up to base + 12", 0, 100, {33.0f, 36.0f, 39.0f, 42.0f, 42.0f}},
      {"a fifth over the row share: 6 x log2 of it per row up to base + 4", 18 * 2200 / 1.2, 100,
       {31.5782f, 33.2589f, 34.0f, 34.0f}},
      {"far under budget: -0.7 per row down to base - 2.5", 1e9, 100, {29.3f, 28.6f, 27.9f, 27.5f, 27.5f}},
      {"on budget: unchanged", 18 * 2200, 100, {30, 30, 30, 30}},
      // The slice's budget is a share of the picture's; the other slices
      // may be under theirs.
      {"one of 4 slices, budget used up but under half its start past it: up to base + 4", 0, 100,
       {33.0f, 34.0f, 34.0f, 34.0f, 34.0f}, 4},
      {"one of 4 slices past half its start over its budget: up to base + 12", 0, 100,
       {33.0f, 36.0f, 39.0f, 42.0f, 42.0f}, 4, 4 * 2200},
  };
  const int32_t threads = ctx_->cfg.iSliceThreads;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ctx_->cfg.iSliceThreads = c.threads;
    rc_->fFrameQp = 30;
    rc_->dSliceBudget = c.budget;
    rc_->dSliceStart = c.start;
    for (int y = 0; y < kMbH; y++) {
      rc_->stCurRows.piRowBits[y] = 0;
    }
    for (size_t y = 0; y < c.qps.size(); y++) {
      const auto slots = EndRow(static_cast<int>(y), c.mbBits);
      EXPECT_NEAR(rc_->fFrameQp, c.qps[y], 1e-4) << "row " << y;
      EXPECT_EQ(slots.first, static_cast<int32_t>(c.qps[y] + 0.5f));
      EXPECT_EQ(slots.second, slots.first);
      EXPECT_EQ(rc_->stCurRows.piRowBits[y], 100 * kMbW);
    }
    if (c.budget > 0 && c.budget < 1e9) {
      EXPECT_NEAR(rc_->dSliceBudget, c.budget - 2200.0 * c.qps.size(), 1e-6);
    }
  }
  ctx_->cfg.iSliceThreads = threads;
}

TEST_F(RowFixture, LastRowNeverMovesTheQp) {
  rc_->dSliceBudget = 0;
  for (int y = 0; y < kMbH - 1; y++) {
    EndRow(y, 100);
  }
  const float before = rc_->fFrameQp;
  EXPECT_FLOAT_EQ(before, 42.0f);
  rc_->fFrameQp = 31.2f;
  const auto slots = EndRow(kMbH - 1, 5000);
  EXPECT_FLOAT_EQ(rc_->fFrameQp, 31.2f);
  EXPECT_EQ(slots.first, 31);
}

TEST_F(RowFixture, QpSumAndSkipUpdate) {
  rc_->fQpSum = 0;
  rc_->fFrameQp = 30.5f;
  rc_->dSliceBudget = 18 * 2200;
  EndRow(0, 100);
  EXPECT_FLOAT_EQ(rc_->fQpSum, 30.5f * kMbW);

  rc_->bSkipUpdate = 1;
  const float sum = rc_->fQpSum;
  int32_t s0 = 7, s1 = 9;
  for (int x = 0; x < kMbW; x++) {
    QZ264E_RcMBEnd(ctx_, rc_, &s0, &s1, 100, x, 1, 1);
  }
  EXPECT_EQ(s0, 7);
  EXPECT_EQ(s1, 9);
  EXPECT_EQ(rc_->stCurRows.piRowBits[1], 0);
  EXPECT_FLOAT_EQ(rc_->fQpSum, sum);
}

TEST_F(RowFixture, TypeZeroFrameCtrlPlansTheNextRow) {
  struct Case {
    const char *name;
    int32_t rowSatd, nextSatd;
    double budget;
    double qp;     // fFrameQp after row 0
    int32_t slot;
    double coeff, offset;  // row predictor after row 0
  } cases[] = {
      // qs(30) = 6.8: 2200 bits of cost 1000 give 14.96, held at 0.375.
      {"next row cheap: not below base - 3", 1000, 1000, 18 * 2200, 27, 27, 0.5, 14585},
      {"next row costly", 1000, 20000, 18 * 2200, 30.78630034639373, 31, 0.5, 14585},
      {"no budget left: up to base + 8", 1000, 1000, 0, 38, 38, 0.5, 14585},
      {"row cost below 10 keeps the predictor", 9, 1000, 18 * 2200, 27, 27, 0.25, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rc_->bFrameCtrl = 1;
    rc_->fFrameQp = 30;
    rc_->dSliceBudget = c.budget;
    rc_->astRowPred[2][0] = QZ264E_RC_PREDICTOR{0.25, 1.0, 0.5, 0, 0.0625};
    rc_->stCurRows.piRowBits[0] = 0;
    rc_->stCurRows.piRowSatd[0] = c.rowSatd;
    rc_->stCurRows.piRowSatd[1] = c.nextSatd;
    const auto slots = EndRow(0, 100);
    EXPECT_NEAR(rc_->pstRowPred[0].dCoeff, c.coeff, 1e-9);
    EXPECT_NEAR(rc_->pstRowPred[0].dOffset, c.offset, 1e-6);
    if (c.rowSatd >= 10) {
      EXPECT_NEAR(rc_->fFrameQp, c.qp, 1e-4);
      EXPECT_EQ(slots.first, c.slot);
    }
    EXPECT_NEAR(rc_->dSliceBudget, c.budget - 2200, 1e-6);
  }
}

TEST_F(RowFixture, TypeTwoReplansOddRows) {
  // Rows 0 and 1 cost 5 (no learning); rows 2..17 cost 10000 each, so the
  // rest of the slice predicts 16 x 2500 / qscale(t) bits.
  for (int y = 0; y < kMbH; y++) {
    rc_->stCurRows.piRowSatd[y] = y < 2 ? 5 : 10000;
    rc_->stPrevRows.pfRowQp[y] = 0;
  }
  rc_->eRcType = 2;
  rc_->bRowReplan = 1;
  rc_->iSliceType = 0;
  rc_->stCurRows.iSliceType = 0;
  rc_->stPrevRows.iSliceType = 2;
  rc_->pstRowPred = rc_->astRowPred[0];
  auto predicted = [](double qp) { return 2 * 2200 + 16 * 2500 / QScale(qp); };
  struct Case {
    const char *name;
    double budget;
    int32_t ref;
    double qp;
    int32_t slot;
  } cases[] = {
      {"over budget: up to base + 3", 1, 1, 33, 33},
      {"over budget, non-reference picture", 1, 0, 33, 38},
      {"far under budget: down to base - 3", 1e9, 1, 27, 27},
      // Up to 31 where the prediction is under budget, then down to 30 where
      // it reaches the budget again.
      {"between 30 and 31", (predicted(30) + predicted(31)) / 2, 1, 30, 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rc_->fFrameQp = 30;
    rc_->dSliceBudget = c.budget;
    rc_->stCurRows.piRowBits[0] = 0;
    rc_->stCurRows.piRowBits[1] = 0;
    int32_t s0 = -1, s1 = -1;
    for (int x = 0; x < kMbW; x++) {
      QZ264E_RcMBEnd(ctx_, rc_, &s0, &s1, 100, x, 0, c.ref);
    }
    EXPECT_EQ(s0, -1) << "even rows are not replanned";
    EXPECT_FLOAT_EQ(rc_->fFrameQp, 30);
    for (int x = 0; x < kMbW; x++) {
      QZ264E_RcMBEnd(ctx_, rc_, &s0, &s1, 100, x, 1, c.ref);
    }
    EXPECT_NEAR(rc_->fFrameQp, c.qp, 1e-6);
    EXPECT_EQ(s0, c.slot);
    EXPECT_EQ(s1, c.slot);
    EXPECT_FLOAT_EQ(rc_->stCurRows.pfRowQp[1], 30);
  }
  // Without the replanning switch odd rows keep the QP too.
  rc_->bRowReplan = 0;
  rc_->fFrameQp = 30;
  rc_->dSliceBudget = 1;
  int32_t s0 = -1, s1 = -1;
  for (int x = 0; x < kMbW; x++) {
    QZ264E_RcMBEnd(ctx_, rc_, &s0, &s1, 100, x, 3, 1);
  }
  EXPECT_EQ(s0, -1);
  EXPECT_FLOAT_EQ(rc_->fFrameQp, 30);
}

TEST_F(RowFixture, PredictRowBits) {
  for (int y = 0; y < kMbH; y++) {
    rc_->stCurRows.piRowBits[y] = y < 3 ? 1000 : 0;
    rc_->stCurRows.piRowSatd[y] = 1000;
    rc_->stPrevRows.piRowSatd[y] = 1100;
    rc_->stPrevRows.piRowBits[y] = 3000000;  // bits x cost exceeds 32 bits
    rc_->stPrevRows.pfRowQp[y] = 30;
  }
  rc_->astRowPred[0][0] = QZ264E_RC_PREDICTOR{2.0, 1.0, 0.5, 100, 0.0625};
  rc_->astRowPred[0][1] = QZ264E_RC_PREDICTOR{1.0, 2.0, 0.5, 0, 0.0625};
  rc_->astRowPred[2][0] = rc_->astRowPred[0][0];
  const double produced = 3000;
  const double ps30 = (100 + 2.0 * 1000) / QScale(30);
  {
    SCOPED_TRACE("I picture: produced plus the row predictor");
    rc_->iSliceType = 2;
    rc_->pstRowPred = rc_->astRowPred[2];
    EXPECT_NEAR(QZ264E_PredictRowBits(ctx_, rc_, 2, 30), produced + 15 * ps30, 1e-6);
  }
  rc_->iSliceType = 0;
  rc_->stCurRows.iSliceType = 0;
  rc_->pstRowPred = rc_->astRowPred[0];
  {
    SCOPED_TRACE("P picture after a P picture of similar rows: mean with the previous bits");
    rc_->stPrevRows.iSliceType = 0;
    const double pt = static_cast<double>(3000000LL * 1000 / 1100) * QScale(30) / QScale(30);
    EXPECT_NEAR(QZ264E_PredictRowBits(ctx_, rc_, 2, 30), produced + 15 * (ps30 + pt) / 2, 1e-3);
  }
  {
    SCOPED_TRACE("previous picture of another type: predictor only");
    rc_->stPrevRows.iSliceType = 2;
    EXPECT_NEAR(QZ264E_PredictRowBits(ctx_, rc_, 2, 30), produced + 15 * ps30, 1e-6);
  }
  {
    SCOPED_TRACE("finer than the previous picture: the second predictor adds");
    const double q = QScale(26);
    const double ps = (100 + 2.0 * 1000) / q + (0 + 1.0 * 1000) / (q * 2.0);
    EXPECT_NEAR(QZ264E_PredictRowBits(ctx_, rc_, 2, 26), produced + 15 * ps, 1e-6);
  }
}

}  // namespace
