// Frame-rate control (drop decisions), the next-picture size estimate and
// slice balancing, from tables of inputs worked out by hand from the
// rules; the balanced row ranges then coded and decoded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "enc_flow_support.h"
#include "qz264e_internal.h"

namespace {

using qz264e_flow_test::ByteVec;
using qz264e_flow_test::Encoder;
using qz264e_flow_test::Frame;
using qz264e_flow_test::PackedFrame;

// An instance at 300 kbit/s and 30 pictures/s: a budget of 10000 bits per
// picture, so B bytes give the size ratio B / 10000.
class FrameControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(e_.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(320, 240);
    p.iBitRate = 300;
    p.iMaxBitRate = 300;
    ASSERT_EQ(e_.Set(p), QZ264E_OK);
    memset(&fc_, 0, sizeof(fc_));
  }
  uint32_t Decide(uint32_t bytes) {
    IQZ264E_OUTARGS out;
    memset(&out, 0, sizeof(out));
    out.uiFrameBytes = bytes;
    return IQZ264E_FrameControl(e_.Handle(), &out, &fc_);
  }
  // A step: the previous picture's bytes, the decision, and the run state
  // after it.
  struct Step {
    uint32_t bytes;
    uint32_t drop;
    uint8_t dropping;
    uint8_t count;
  };
  void Run(const std::vector<Step> &steps) {
    for (size_t i = 0; i < steps.size(); i++) {
      SCOPED_TRACE("call " + std::to_string(i + 1) + ", " + std::to_string(steps[i].bytes) + " bytes");
      EXPECT_EQ(Decide(steps[i].bytes), steps[i].drop);
      EXPECT_EQ(fc_.bDropping, steps[i].dropping);
      EXPECT_EQ(fc_.ucDropCount, steps[i].count);
    }
  }
  static std::vector<Step> Drops(uint8_t from, uint8_t to) {
    std::vector<Step> s;
    for (int c = from; c <= to; c++) s.push_back({1, 1, 1, static_cast<uint8_t>(c)});
    return s;
  }
  Encoder e_{90, 320, 240};
  IQZ264E_FC_INFO fc_;
};

TEST_F(FrameControl, NoDecisionWithoutSizeOrAtOnePicturePerSecond) {
  fc_.fSizeRatio = 2.5f;
  fc_.ucDropCount = 3;
  fc_.bDropping = 1;
  const IQZ264E_FC_INFO before = fc_;
  EXPECT_EQ(Decide(0), 0u);
  EXPECT_EQ(memcmp(&fc_, &before, sizeof(fc_)), 0) << "a size of 0 changes nothing";
  for (float fps : {1.0f, 1.4f}) {
    SCOPED_TRACE(fps);
    IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(320, 240);
    p.iBitRate = 300;
    p.iMaxBitRate = 300;
    p.fFrameRate = fps;
    ASSERT_EQ(e_.Set(p), QZ264E_OK);
    EXPECT_EQ(Decide(50000), 0u);
    EXPECT_EQ(memcmp(&fc_, &before, sizeof(fc_)), 0);
  }
  EXPECT_EQ(IQZ264E_FrameControl(nullptr, nullptr, &fc_), 0u);
  // An instance that was never configured has no frame rate yet.
  Encoder fresh(96, 320, 240);
  ASSERT_EQ(fresh.Status(), QZ264E_OK);
  IQZ264E_OUTARGS out;
  memset(&out, 0, sizeof(out));
  out.uiFrameBytes = 50000;
  EXPECT_EQ(IQZ264E_FrameControl(fresh.Handle(), &out, &fc_), 0u);
  EXPECT_EQ(memcmp(&fc_, &before, sizeof(fc_)), 0);
}

// Level 1 (ratio 1) allows min(30 x 30 / 100, 29) = 9 drops; dropped
// pictures report 1 byte and keep the ratio; the tenth call ends the run.
TEST_F(FrameControl, LevelOneRunEndsAfterNineDrops) {
  std::vector<Step> steps = {{10000, 1, 1, 1}};
  for (const Step &s : Drops(2, 9)) steps.push_back(s);
  steps.push_back({1, 0, 0, 0});
  Run(steps);
  EXPECT_FLOAT_EQ(fc_.fSizeRatio, 1.0f);
  EXPECT_FLOAT_EQ(fc_.fFrameRate, 30.0f);
}

// Level 2 allows 25 drops; at 3 x 25 / 5 = 15 a run in progress pauses for
// one picture, then drops go on.
TEST_F(FrameControl, LevelTwoRunPausesAtThreeFifths) {
  std::vector<Step> steps = {{20000, 1, 1, 1}};
  for (const Step &s : Drops(2, 15)) steps.push_back(s);
  steps.push_back({1, 0, 0, 15});
  steps.push_back({1, 1, 1, 16});
  Run(steps);
}

TEST_F(FrameControl, LevelsFromTheSizeRatio) {
  struct Case {
    const char *name;
    uint32_t bytes;
    uint32_t drop;
    float ratio;
  };
  const std::vector<Case> cases = {
      {"ratio 0.3: level 0", 3000, 0, 0.3f},
      {"ratio 0.49: level 0", 4900, 0, 0.49f},
      {"ratio 0.5: level 1", 5000, 1, 0.5f},
      {"ratio 10: level 4 (capped)", 100000, 1, 10.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    memset(&fc_, 0, sizeof(fc_));
    EXPECT_EQ(Decide(c.bytes), c.drop);
    EXPECT_FLOAT_EQ(fc_.fSizeRatio, c.ratio);
    EXPECT_FLOAT_EQ(fc_.fPrevRatio, c.ratio);
  }
}

// A rising level restarts the count of the run.
TEST_F(FrameControl, RisingLevelRestartsTheCount) {
  Run({{10000, 1, 1, 1}, {1, 1, 1, 2}, {1, 1, 1, 3}, {30000, 1, 1, 1}, {1, 1, 1, 2}});
}

TEST_F(FrameControl, DropTimeAndAClockGoneBackwards) {
  const uint64_t before = OS_Microseconds();
  EXPECT_EQ(Decide(10000), 1u);
  const uint64_t after = OS_Microseconds();
  EXPECT_GE(fc_.ullLastDropTime, before) << "the first drop takes the clock";
  EXPECT_LE(fc_.ullLastDropTime, after);

  memset(&fc_, 0, sizeof(fc_));
  fc_.ullLastDropTime = OS_Microseconds() + 1000000000u;  // a drop in the future
  const IQZ264E_FC_INFO future = fc_;
  EXPECT_EQ(Decide(10000), 0u);
  EXPECT_EQ(fc_.bDropping, 0);
  EXPECT_EQ(fc_.ucDropCount, 0);
  EXPECT_EQ(fc_.ullLastDropTime, future.ullLastDropTime);
}

TEST(PredictNextBit, EstimatesByRateAndQp) {
  struct Case {
    const char *name;
    uint32_t bits;
    int32_t qp;
    double motion;
    double target;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"motion 0.1: no estimate", 120000, 30, 0.1, 500000, 0xFFFFFFFFu},
      {"motion 0: no estimate", 120000, 30, 0.0, 500000, 0xFFFFFFFFu},
      {"mid rate, QP 30: (0.8 - 0.5) x 120", 120000, 30, 0.5, 500000, 36},
      {"mid rate, QP 40: 0.8 x 120", 120999, 40, 0.5, 500000, 96},
      {"mid rate, QP 41: 0.8 x 120", 120000, 41, 0.5, 500000, 96},
      {"mid rate, QP 24: 0.0 x 120", 120000, 24, 0.5, 500000, 0},
      {"mid rate, QP 10: a negative estimate is 0", 120000, 10, 0.5, 500000, 0},
      {"rate 768000 is mid rate", 120000, 30, 0.5, 768000, 36},
      {"high rate, QP 49: 0.8 x 120", 120000, 49, 0.5, 768001, 96},
      {"high rate, QP 48: 0.6 x 120", 120000, 48, 0.5, 2000000, 72},
      {"high rate, QP 36: 0.6 x 120", 120000, 36, 0.5, 2000000, 72},
      {"high rate, QP 35: 0.3 x 120", 120000, 35, 0.5, 2000000, 36},
      {"rate 256000 is low rate: 0.3 x 120", 120000, 45, 0.5, 256000, 36},
      {"low rate: 0.3 x 1", 1999, 30, 0.2, 100000, 0},
      {"low rate: 0.3 x 10", 10000, 30, 0.2, 100000, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PredictNextBit(c.bits, c.qp, c.motion, c.target), c.expected);
  }
}

// The summary's estimate: only with frame control on, then the estimate
// when asked for, and 0 above a motion measure of 0.3. The input's motion
// measure reaches the summary through a pending pre-processed picture; a
// picture analysed by IQZ264E_Encode takes the pre-analysis's measure
// instead, which an IDR picture keeps at its old value (0 here, as every
// picture is an IDR one), so no estimate is made.
TEST(PredictNextBit, SummaryOfThePicture) {
  struct Case {
    const char *name;
    int32_t frameCtrl;
    uint32_t predict;
    double motion;
    int kind;  // -1: -1, 0: 0, 1: the estimate
    bool preproc;  // pre-processed ahead of IQZ264E_Encode
  };
  const std::vector<Case> cases = {
      {"frame control off", 0, 1, 0.2, -1, true},
      {"not asked for", 1, 0, 0.2, -1, true},
      {"asked for", 1, 1, 0.2, 1, true},
      {"asked for, no estimate at motion 0.05", 1, 1, 0.05, 1, true},
      {"motion 0.31", 1, 1, 0.31, 0, true},
      {"motion 0.31, not asked for", 1, 0, 0.31, 0, true},
      {"motion 0.3 keeps the estimate", 1, 1, 0.3, 1, true},
      {"analysed by the encode call: the pre-analysis's measure 0", 1, 1, 0.2, -1, false},
      {"analysed by the encode call: input motion 0.31 is not read", 1, 1, 0.31, -1, false},
  };
  Encoder e(91, 320, 240);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  Frame f = qz264e_flow_test::GradientFrame(320, 240, 320, 1);
  uint32_t seq = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(320, 240);
    p.bFrameCtrl = c.frameCtrl;
    p.iKeyInterval = 1;  // IDR pictures of a known size
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    IQZ264E_INARGS in = f.Args();
    in.bPredictNextBit = c.predict;
    in.dPredictRatio = c.motion;
    if (c.preproc) {
      ASSERT_EQ(e.PreProcess(in, seq++), QZ264E_OK);
    }
    IQZ264E_OUTARGS out;
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    ASSERT_GT(out.uiFrameBytes, 1000u);
    const double motion = static_cast<QZ264E_ENCODER *>(e.Handle())->fs.dMotion;
    EXPECT_DOUBLE_EQ(motion, c.preproc ? c.motion : 0.0);
    int32_t expected = c.kind;
    if (c.kind == 1) {
      expected = static_cast<int32_t>(PredictNextBit(out.uiFrameBytes * 8, out.iFrameQp, c.motion, 2000000));
    }
    EXPECT_EQ(out.iNextBitPredict, expected);
  }
}

// Row ranges of each kind after balancing, [first, end) per context.
using Ranges = std::vector<std::pair<int32_t, int32_t>>;

Ranges RangesOf(QZ264E_ENCODER *enc, bool ref) {
  Ranges r;
  for (int32_t i = 0; i < enc->cfg.iSliceThreads; i++) {
    const int32_t *range = ref ? enc->apContexts[i]->cfg.aiRowRangeRef : enc->apContexts[i]->cfg.aiRowRangeNonRef;
    r.emplace_back(range[0], range[1]);
  }
  return r;
}

Ranges EvenRanges(int threads, int rows) {
  Ranges r;
  for (int i = 0; i < threads; i++) {
    r.emplace_back(i * (rows / threads), i == threads - 1 ? rows : (i + 1) * (rows / threads));
  }
  return r;
}

struct BalanceCase {
  const char *name;
  int threads;
  uint32_t ref;                 // kind of the picture
  std::vector<int64_t> times;   // microseconds, of that kind
  Ranges expected;              // of that kind; the other kind stays even
};

// 1080p: 68 macroblock rows.
TEST(SliceBalance, MovesRowsByTheLastTimes) {
  const std::vector<BalanceCase> cases = {
      {"equal times", 2, 1, {20000, 20000}, {{0, 34}, {34, 68}}},
      {"30 ms and 10 ms over 34 + 34 rows", 2, 1, {30000, 10000}, {{0, 17}, {17, 68}}},
      {"the same for a non-reference picture", 2, 0, {30000, 10000}, {{0, 17}, {17, 68}}},
      {"a context left without rows: unchanged", 2, 1, {100, 0}, {{0, 34}, {34, 68}}},
      {"no time yet: unchanged", 2, 1, {0, 0}, {{0, 34}, {34, 68}}},
      {"three, the rest to the largest change", 3, 1, {10, 20, 30}, {{0, 33}, {33, 55}, {55, 68}}},
      {"three, the rest to the smallest change", 3, 1, {30, 20, 10}, {{0, 11}, {11, 33}, {33, 68}}},
      {"four, one slow context", 4, 1, {10, 10, 10, 30}, {{0, 22}, {22, 44}, {44, 66}, {66, 68}}},
  };
  for (const BalanceCase &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(92, 1920, 1080);
    init.iSliceThreads = c.threads;
    Encoder e(92, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(1920, 1080);
    p.bSliceBalance = 1;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    enc->fs.bRefFrame = c.ref;
    enc->fs.uiFrameType = QZ264E_FRAME_P;
    for (int i = 0; i < c.threads; i++) {
      enc->apContexts[i]->allTimingUs[c.ref ? 0 : 1] = c.times[i];
      enc->apContexts[i]->allTimingUs[c.ref ? 1 : 0] = 5000 * (i + 1);  // the other kind's times are not read
    }
    IQZ264E_SliceBalance(enc);
    EXPECT_EQ(RangesOf(enc, c.ref != 0), c.expected);
    EXPECT_EQ(RangesOf(enc, c.ref == 0), EvenRanges(c.threads, 68)) << "the other kind's ranges stay";
  }
}

TEST(SliceBalance, FrameTypeTwoResetsBothKindsAndOneThreadNothing) {
  IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(93, 1920, 1080);
  init.iSliceThreads = 3;
  Encoder e(93, init);
  ASSERT_EQ(e.Set(qz264e_flow_test::DefaultCtrl(1920, 1080)), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  for (int i = 0; i < 3; i++) {
    QZ264E_CONFIG *cfg = &enc->apContexts[i]->cfg;
    cfg->aiRowRangeRef[0] = cfg->aiRowRangeNonRef[0] = i == 0 ? 0 : 10 + i;
    cfg->aiRowRangeRef[1] = cfg->aiRowRangeNonRef[1] = i == 2 ? 68 : 11 + i;
    enc->apContexts[i]->allTimingUs[0] = 1000 * (i + 1);
  }
  enc->fs.uiFrameType = 2;
  enc->fs.bRefFrame = 1;
  IQZ264E_SliceBalance(enc);
  EXPECT_EQ(RangesOf(enc, true), EvenRanges(3, 68));
  EXPECT_EQ(RangesOf(enc, false), EvenRanges(3, 68));

  Encoder one(94, 1920, 1080);
  ASSERT_EQ(one.Set(qz264e_flow_test::DefaultCtrl(1920, 1080)), QZ264E_OK);
  auto *single = static_cast<QZ264E_ENCODER *>(one.Handle());
  single->allTimingUs[0] = 5000;
  IQZ264E_SliceBalance(single);
  EXPECT_EQ(RangesOf(single, true), Ranges({{0, 68}}));
  IQZ264E_SliceBalance(nullptr);
}

struct WorkCase {
  const char *name;
  int threads;
  uint32_t ref;
  std::vector<int32_t> work;  // per row, 68 rows; the times say otherwise
  Ranges expected;
};

// Once rows have recorded work, the split gives each context an equal part
// of it and the times are not read.
TEST(SliceBalance, SplitsTheRecordedRowWork) {
  std::vector<int32_t> bottomHeavy(68, 1);
  for (int y = 51; y < 68; y++) bottomHeavy[y] = 3;
  std::vector<int32_t> firstRow(68, 1);
  firstRow[0] = 1000;
  std::vector<int32_t> band(68, 10);
  for (int y = 40; y < 44; y++) band[y] = 400;
  const std::vector<WorkCase> cases = {
      {"even work, four", 4, 1, std::vector<int32_t>(68, 5), EvenRanges(4, 68)},
      {"the bottom quarter three times the rest", 2, 1, bottomHeavy, {{0, 51}, {51, 68}}},
      {"a non-reference picture", 2, 0, bottomHeavy, {{0, 51}, {51, 68}}},
      {"one row carries most: one row each for the first three", 4, 1, firstRow,
       {{0, 1}, {1, 2}, {2, 3}, {3, 68}}},
      // 2240 in all: the busy band's rows split at the nearest boundaries
      {"a busy band, three", 3, 1, band, {{0, 41}, {41, 43}, {43, 68}}},
  };
  for (const WorkCase &c : cases) {
    SCOPED_TRACE(c.name);
    IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(96, 1920, 1080);
    init.iSliceThreads = c.threads;
    Encoder e(96, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(1920, 1080);
    p.bSliceBalance = 1;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    ASSERT_NE(enc->piRowWork, nullptr);
    ASSERT_GE(enc->iRowWorkRows, 68);
    for (int y = 0; y < 68; y++) enc->piRowWork[y] = c.work[static_cast<size_t>(y)];
    enc->fs.bRefFrame = c.ref;
    enc->fs.uiFrameType = QZ264E_FRAME_P;
    for (int i = 0; i < c.threads; i++) {
      enc->apContexts[i]->allTimingUs[0] = enc->apContexts[i]->allTimingUs[1] = 1000 * (i + 1);
    }
    IQZ264E_SliceBalance(enc);
    EXPECT_EQ(RangesOf(enc, c.ref != 0), c.expected);
    EXPECT_EQ(RangesOf(enc, c.ref == 0), EvenRanges(c.threads, 68)) << "the other kind's ranges stay";
    // A new setting starts again from an even split and no recorded work.
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    IQZ264E_SliceBalance(enc);
    EXPECT_EQ(RangesOf(enc, c.ref != 0), EvenRanges(c.threads, 68)) << "after a new setting";
  }
}

// In the flow: with balancing on, the work the rows of a picture took moves
// the rows of the next one (the times are not read then); the moved slices
// start where the ranges say and the stream decodes as reconstructed.
TEST(SliceBalance, BalancedPicturesDecodeAsReconstructed) {
  NUVI_ASSERT_PEER("ffmpeg");
  nuvi::testing::TempDir tmp;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(qz264e_flow_test::MakeClip(clip, "testsrc2", 1920, 1080, 2));
  const ByteVec yuv = qz264e_flow_test::ReadBytes(clip);
  IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(95, 1920, 1080);
  init.iSliceThreads = 2;
  Encoder e(95, init);
  ASSERT_EQ(e.Status(), QZ264E_OK);
  IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(1920, 1080);
  p.bSliceBalance = 1;
  ASSERT_EQ(e.Set(p), QZ264E_OK);
  auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
  const size_t pic = 1920u * 1080u * 3 / 2;
  std::vector<ByteVec> recon;
  std::vector<int32_t> work;
  for (int f = 0; f < 2; f++) {
    SCOPED_TRACE("picture " + std::to_string(f));
    Frame fr = PackedFrame(yuv.data() + static_cast<size_t>(f) * pic, 1920, 1080);
    IQZ264E_INARGS in = fr.Args();
    IQZ264E_OUTARGS out;
    ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
    recon.push_back(qz264e_flow_test::ReconI420(out, 1920, 1080));
    for (int i = 0; i < 2; i++) {
      EXPECT_GT(enc->apContexts[i]->allTimingUs[0], 0) << "context " << i << " recorded its time";
    }
    // Times that would give the next picture 17 and 51 rows.
    enc->apContexts[0]->allTimingUs[0] = 30000;
    enc->apContexts[1]->allTimingUs[0] = 10000;
    if (f == 0) {
      work.assign(enc->piRowWork, enc->piRowWork + 68);
    }
  }
  // The IDR picture's rows: no other boundary halves their work more evenly.
  int64_t total = 0;
  for (int32_t w : work) {
    ASSERT_GT(w, 0);
    total += w;
  }
  const int32_t cut = RangesOf(enc, true)[0].second;
  auto imbalance = [&](int32_t c) {
    int64_t before = 0;
    for (int32_t y = 0; y < c; y++) before += work[static_cast<size_t>(y)];
    return std::llabs(2 * before - total);
  };
  for (int32_t c = 1; c < 68; c++) {
    EXPECT_LE(imbalance(cut), imbalance(c)) << "cut " << cut << " against " << c;
  }
  EXPECT_EQ(RangesOf(enc, true), Ranges({{0, cut}, {cut, 68}}));
  const std::string s = tmp.file("b.264");
  qz264e_flow_test::WriteBytes(s, qz264e_flow_test::Concat(e.Rec().nals));
  const auto fields = qz264e_flow_test::TraceHeaders(s);
  ASSERT_EQ(fields.count("first_mb_in_slice"), 1u);
  EXPECT_EQ(fields.at("first_mb_in_slice"), std::vector<long>({0, 34 * 120, 0, cut * 120L}));
  // the balanced picture is a P picture: its slices predict from the IDR picture
  ASSERT_EQ(fields.count("slice_type"), 1u);
  const std::vector<long> &types = fields.at("slice_type");
  ASSERT_EQ(types.size(), 4u);
  EXPECT_EQ(types[0] % 5, 2);
  EXPECT_EQ(types[2] % 5, 0);
  EXPECT_EQ(types[3] % 5, 0);
  const std::string d = tmp.file("b.yuv");
  ASSERT_TRUE(qz264e_flow_test::FfmpegDecode(s, d));
  const ByteVec ff = qz264e_flow_test::ReadBytes(d);
  ASSERT_EQ(ff.size(), 2 * pic);
  std::string error;
  const std::vector<ByteVec> ours = qz264e_flow_test::OurDecode(e.Rec().nals, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(ours.size(), 2u);
  for (int f = 0; f < 2; f++) {
    SCOPED_TRACE("picture " + std::to_string(f));
    const ByteVec ffPic(ff.begin() + static_cast<std::ptrdiff_t>(f * pic), ff.begin() + static_cast<std::ptrdiff_t>((f + 1) * pic));
    EXPECT_EQ(qz264e_flow_test::FirstDiff(ffPic, recon[f], 1920, 1080), "") << "ffmpeg";
    EXPECT_EQ(qz264e_flow_test::FirstDiff(ours[f], recon[f], 1920, 1080), "") << "our decoder";
  }
}

// The split follows the content, not the clock: two encoders fed the same
// pictures, one of them with its contexts' times scrambled once a picture
// was coded, give the same stream, and the rows did move.
TEST(SliceBalance, TheSameInputGivesTheSameStream) {
  NUVI_ASSERT_PEER("ffmpeg");
  nuvi::testing::TempDir tmp;
  const std::string clip = tmp.file("src.yuv");
  ASSERT_TRUE(qz264e_flow_test::MakeClip(clip, "testsrc2", 1280, 720, 6));
  const ByteVec yuv = qz264e_flow_test::ReadBytes(clip);
  const size_t pic = 1280u * 720u * 3 / 2;
  ByteVec streams[2];
  bool moved = false;
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    IQZ264E_INIT_PARAM init = qz264e_flow_test::DefaultInit(97 + run, 1280, 720);
    init.iSliceThreads = 4;
    Encoder e(97 + run, init);
    ASSERT_EQ(e.Status(), QZ264E_OK);
    IQZ264E_CTRL_PARAM p = qz264e_flow_test::DefaultCtrl(1280, 720);
    p.bSliceBalance = 1;
    ASSERT_EQ(e.Set(p), QZ264E_OK);
    auto *enc = static_cast<QZ264E_ENCODER *>(e.Handle());
    for (int f = 0; f < 6; f++) {
      if (run == 1 && f > 0) {
        for (int i = 0; i < 4; i++) {
          enc->apContexts[i]->allTimingUs[0] = enc->apContexts[i]->allTimingUs[1] = 1000 * ((f + i) % 4 + 1);
        }
      }
      Frame fr = PackedFrame(yuv.data() + static_cast<size_t>(f) * pic, 1280, 720);
      IQZ264E_INARGS in = fr.Args();
      IQZ264E_OUTARGS out;
      ASSERT_EQ(IQZ264E_Encode(e.Handle(), &in, &out), QZ264E_OK);
      moved = moved || RangesOf(enc, true) != EvenRanges(4, 45);
    }
    streams[run] = qz264e_flow_test::Concat(e.Rec().nals);
  }
  EXPECT_TRUE(moved) << "the rows never left the even split";
  EXPECT_EQ(streams[0], streams[1]);
}

}  // namespace
