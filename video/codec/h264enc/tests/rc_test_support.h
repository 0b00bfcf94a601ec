// What the rate-control tests share: the picture size they run at and an
// encoder instance configured for a rate-control case.
#ifndef QZ264E_RC_TEST_SUPPORT_H
#define QZ264E_RC_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <math.h>

#include <memory>

#include "enc_flow_support.h"
#include "qz264e_internal.h"

namespace qz264e_rc_test {

using namespace qz264e_flow_test;

// Sets up an encoder for rate-control tests at 352x288, which is 22x18 = 396 macroblocks.
// RcInstance turns an RcSetup into init and control parameters, creates the encoder, then applies
// the control parameters, and gives access to its handle and rate-control state.
const int kW = 352;
const int kH = 288;
const int kMbW = 22;
const int kMbH = 18;
const int kMbs = kMbW * kMbH;

// Doubles every 6 QP steps: QP 12 gives 0.85, QP 18 gives 1.7 and QP 24 gives 3.4.
inline double QScale(double qp) { return 0.85 * pow(2.0, (qp - 12.0) / 6.0); }

struct RcSetup {
  IQZ264E_RC_TYPE type = IQZ264E_RC_TYPE_0;
  int kbps = 2000;
  int peakKbps = 2000;
  float fps = 30.0f;
  int minQp = 0, maxQp = 0;
  int w = kW, h = kH;
  int threads = 1;
};

// An instance configured for the rate-control case.
class RcInstance {
 public:
  explicit RcInstance(const RcSetup &s, uint32_t ch = 300) {
    IQZ264E_INIT_PARAM init = DefaultInit(ch, s.w, s.h);
    init.iSliceThreads = s.threads;
    e_ = std::make_unique<Encoder>(ch, init);
    // EXPECT because a constructor cannot use ASSERT; a failed creation is reported but the
    // constructor goes on.
    EXPECT_EQ(e_->Status(), QZ264E_OK);
    ctrl_ = DefaultCtrl(s.w, s.h, 100, 0);
    ctrl_.eRcType = s.type;
    ctrl_.iBitRate = s.kbps;
    ctrl_.iMaxBitRate = s.peakKbps;
    ctrl_.fFrameRate = s.fps;
    ctrl_.iMinQP = s.minQp;
    ctrl_.iMaxQP = s.maxQp;
    EXPECT_EQ(e_->Set(ctrl_), QZ264E_OK);
  }
  // Points into the encoder held by e_, so it must not outlive this object.
  QZ264E_ENCODER *enc() const { return static_cast<QZ264E_ENCODER *>(e_->Handle()); }
  QZ264E_RC_CONTEXT *rc() const { return &enc()->rc; }
  Encoder &encoder() { return *e_; }
  IQZ264E_CTRL_PARAM ctrl_;

 private:
  std::unique_ptr<Encoder> e_;
};

}  // namespace qz264e_rc_test

#endif
