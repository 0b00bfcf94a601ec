// Frame-level rate control: once per picture the QP from a blurred-complexity
// rate equation, bits-per-complexity predictors per slice type, a virtual
// buffer and a one-second ring of frame sizes; after the picture it learns
// from the bits produced. The macroblock level (qz264e_rc_mb.cpp) steers
// each slice context's copy of the record through the rows.
#include <assert.h>
#include <math.h>
#include <string.h>

#include "qz264e_internal.h"

namespace {

const double kCplxrScale = 32.140958497160376;  // 0.01 x 700000^0.6
const double kRceqPower = 0.4;
const double kIpRatio = 1.4;
const double kIpQpOffset = 2.9125609630214515;  // 6 x log2 1.4
const double kQpStepDown4 = 0.6299605249474366;  // 2^(-2/3)
const double kQpStepUp4 = 1.5874010519681994;    // 2^(2/3)
const double kAccumDecay = 0.95;
const float kHeadroom = 18.0f;
const double kPLeast = 0.2;          // P target range, in per-picture shares
const double kPMost = 2.0;
const double kMissedSeconds = 2.0;  // the buffer's error is paid back over this time
const double kIdrMostSeconds = 1.0;   // largest key-picture target, in seconds of rate
const double kSecondMost = 1.1;       // most bits of the second after an asked-for key picture
const double kIdrOtherSeconds = 0.3;  // the same off the key-interval schedule
const double kIdrFirstSeconds = 0.5;   // target of the first picture
const double kNewPageIntra = 0.5;      // intra ratio of a P picture that codes a new page
const double kKeySpreadSeconds = 4.0;  // a scheduled key picture is paid for this long before and after
const double kIdrSpreadSeconds = 1.5;  // largest target of a key picture paid for so

// Saturating truncation to 32 bits (products of the peak ratio can exceed
// the range; NaN gives 0).
int32_t TruncI32(double v) {
  if (!(v == v)) {
    return 0;
  }
  if (v >= 2147483647.0) {
    return INT32_MAX;
  }
  if (v <= -2147483648.0) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(v);
}

double Clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

int32_t RowEntries(const QZ264E_CONFIG *cfg) {
  const int32_t side = cfg->iMaxWidth > cfg->iMaxHeight ? cfg->iMaxWidth : cfg->iMaxHeight;
  return (side + 15) / 16;
}

bool RangeGiven(const QZ264E_CONFIG *cfg) { return cfg->stCtrl.iMinQP != 0 || cfg->stCtrl.iMaxQP != 0; }

double CbrDecay(const QZ264E_RC_CONTEXT *rc) {
  const double u = rc->dFrameRate * rc->dBufferRate / rc->dBitRate;
  const double s = u > 1.45 ? 0.05 : 1.5 - u;
  const double r = (rc->dBufferRate / rc->dBufferSize) * s;
  return r < 0.3 ? 0.85 : 1.0 - 0.5 * r;
}

void ResetFramePredictors(QZ264E_RC_CONTEXT *rc) {
  // The floor only keeps a predictor from collapsing after still pictures;
  // screen content takes a small fraction of a bit per cost unit and
  // qscale, so a floor near 1 would predict far more bits than a picture
  // takes and hold the QP up.
  static const double kCoeffMin[3] = {0.005, 0.005, 0.0075};
  for (int32_t t = 0; t < 3; t++) {
    QZ264E_RC_PREDICTOR *p = &rc->pstFramePred[t];
    p->dCoeff = 2.0;
    p->dCount = 1.0;
    p->dDecay = 0.5;
    p->dOffset = 0.0;
    p->dCoeffMin = kCoeffMin[t];
  }
}

void ResetRowPredictors(QZ264E_RC_CONTEXT *rc) {
  for (int32_t t = 0; t < 3; t++) {
    for (int32_t k = 0; k < 2; k++) {
      QZ264E_RC_PREDICTOR *p = &rc->astRowPred[t][k];
      p->dCoeff = 0.25;
      p->dCount = 1.0;
      p->dDecay = 0.5;
      p->dOffset = 0.0;
      p->dCoeffMin = 0.0625;
    }
  }
}

double Predict(const QZ264E_RC_PREDICTOR *p, double q, double c) { return (p->dOffset + p->dCoeff * c) / (q * p->dCount); }

const double kKeyPowerStart = 0.4;
const double kKeyPowerLeast = 0.3;
const double kKeyPowerMost = 1.0;

// A key picture of the key-interval schedule under RC type 0 with a key
// picture before it: its bits come from KeyBits, not from the predictor.
bool KeyModel(const QZ264E_RC_CONTEXT *rc) {
  return rc->eRcType == 0 && rc->iSliceType == QZ264E_SLICE_I && rc->bKeyScheduled && rc->llFrameNum > 0 &&
         rc->dKeyBits > 0 && rc->dKeyCost > 0 && rc->dKeyQScale > 0;
}

// Bits of a key picture of cost c at qscale q: the last key picture's bits
// per cost unit, moved along a power of the qscale learned from the key
// pictures. The predictors' bits in inverse proportion to the qscale hold
// near the scale they learned at, but key pictures are seconds apart: a
// page scrolling under fine P pictures was predicted from the first
// picture's coarse scale at twice the bits it took, and coded 14 dB below
// the P pictures before it.
double KeyBits(const QZ264E_RC_CONTEXT *rc, double c, double q) {
  return rc->dKeyBits * (c / rc->dKeyCost) * pow(rc->dKeyQScale / q, rc->dKeyPower);
}

double FrameBits(const QZ264E_RC_CONTEXT *rc, const QZ264E_RC_PREDICTOR *p, double q) {
  return KeyModel(rc) ? KeyBits(rc, rc->iFrameSatd, q) : Predict(p, q, rc->iFrameSatd);
}

// After a key picture: its bits and qscale become the anchor, and when its
// scale lies far enough from the last anchor, the power that joins them.
void LearnKeyBits(QZ264E_RC_CONTEXT *rc, double qs, double b, double c) {
  if (rc->dKeyBits > 0 && rc->dKeyCost > 0 && rc->dKeyQScale > 0 && qs > 0) {
    const double steps = log(rc->dKeyQScale / qs);
    if (fabs(steps) > log(1.4)) {
      const double power = log(b / (rc->dKeyBits * c / rc->dKeyCost)) / steps;
      rc->dKeyPower = Clip(power, kKeyPowerLeast, kKeyPowerMost);
    }
  }
  rc->dKeyBits = b;
  rc->dKeyCost = c;
  rc->dKeyQScale = qs;
}

// Frame target of a P picture with three temporal layers.
int32_t ThreeLayerTarget(int32_t mode, int32_t level, int32_t left, double fps, double rate) {
  int32_t num = 1;   // integer factor applied to left
  double scale = 1;  // then this
  double lo = 0.5, hi = 1.5;
  if (mode == 3) {
    if (level == 2) {
      num = 2, lo = 1, hi = 3;
    } else if (level == 0) {
      scale = 0.5, lo = 0.25, hi = 0.75;
    }
  } else if (mode == 2) {
    if (level == 2) {
      num = 8, scale = 0.2, lo = 0.8, hi = 2.4;
    } else if (level == 0) {
      num = 3, scale = 0.2, lo = 0.3, hi = 0.9;
    } else if (level == 1) {
      num = 6, scale = 0.2, lo = 0.6, hi = 1.8;
    }
  } else if (mode == 1) {
    if (level == 0) {
      num = 4, scale = 0.2, lo = 0.4, hi = 1.2;
    } else {
      num = 6, scale = 0.2, lo = 0.6, hi = 1.8;
    }
  }
  const double t = static_cast<double>(static_cast<int64_t>(num) * left) * scale / fps;
  if (t < lo * rate) {
    return TruncI32(lo * rate);
  }
  if (t > hi * rate) {
    return TruncI32(hi * rate);
  }
  return TruncI32(t);
}

// Frame bit cap with three temporal layers (P the peak, C the size cap).
int32_t ThreeLayerCap(int32_t mode, int32_t level, int32_t p, int32_t c) {
  if (c <= p) {
    return c;
  }
  const int64_t pp = p;
  if (mode == 3) {
    return level == 2 ? TruncI32(2.0 * pp) : level == 0 ? p / 2 : p;
  }
  if (mode == 2) {
    return TruncI32(static_cast<double>((level == 2 ? 8 : level == 1 ? 6 : 3) * pp / 5));
  }
  if (mode == 1) {
    return TruncI32(static_cast<double>((level == 0 ? 4 : 6) * pp / 5));
  }
  return p;
}

void RestartModel(QZ264E_RC_CONTEXT *rc) {
  rc->dCplxSum = 0;
  rc->dCplxCount = 0;
  rc->dCbrDecay = CbrDecay(rc);
  rc->dWantedBitsWindow = 0;
  rc->dWantedBitsWindowMax = 0;
  rc->dAccumPQp = 0.24;
  rc->dAccumPNorm = 0.01;
  rc->dCplxrSum = sqrt(static_cast<double>(rc->iMbCount)) * rc->dCbrDecay * kCplxrScale;
  ResetFramePredictors(rc);
  ResetRowPredictors(rc);
}

// A key picture of the key-interval schedule (or the first picture): the
// schedule counts from the last key picture, so a requested one moves it.
bool ScheduledKey(const QZ264E_RC_CONTEXT *rc) {
  return rc->llFrameNum == 0 || (rc->iKeyInterval > 0 && rc->iSinceKey + 1 >= rc->iKeyInterval);
}

// Pictures before and after a scheduled key picture that pay for it under
// RC type 0; 0 when the interval is too short to spread over.
int32_t KeySpread(const QZ264E_RC_CONTEXT *rc) {
  if (rc->eRcType != 0 || rc->iKeyInterval < 5) {
    return 0;
  }
  const int32_t most = TruncI32(kKeySpreadSeconds * rc->dFrameRate);
  const int32_t half = (rc->iKeyInterval - 1) / 2;
  return most < half ? most : half;
}

// Bits a P picture gives up for the scheduled key pictures around it: the
// first half of the next one's expected excess (the last one's) is saved
// over the pictures before it, the rest of what it took is paid back over
// those after it. Starved for the second after it instead, the P pictures
// of a scrolling page fell 8-10 dB below the second before.
double KeyCut(const QZ264E_RC_CONTEXT *rc, int32_t since, int32_t spread) {
  if (spread <= 0) {
    return 0;
  }
  double cut = 0;
  if (rc->bKeyScheduled && since <= spread) {
    cut += rc->dKeyRepay;
  }
  const int32_t toNext = rc->iKeyInterval - since;
  if (toNext >= 1 && toNext <= spread) {
    cut += rc->dKeyExcess / (2.0 * spread);
  }
  return cut;
}

// Bounds of a key picture's target: at least its peak share, at most what
// the P pictures around it can pay for (on a still slide or a page that
// scrolls under fine P pictures a key picture of one second's bits still
// came out 4-7 dB below them).
void KeyBounds(const QZ264E_RC_CONTEXT *rc, double peakRatio, bool scheduled, double *least, double *most) {
  *least = rc->dBufferRate * peakRatio;
  const double seconds = !scheduled ? kIdrOtherSeconds : KeySpread(rc) > 0 ? kIdrSpreadSeconds : kIdrMostSeconds;
  *most = rc->dBitRate * seconds > *least ? rc->dBitRate * seconds : *least;
}

// The qscale a key picture after P pictures codes at: a step finer than
// the P pictures coded so far.
double KeyQScale(const QZ264E_RC_CONTEXT *rc) { return QZ264E_RcQScale(rc->dAccumPQp / rc->dAccumPNorm) / kIpRatio; }

// What a key picture of cost c needs at the P pictures' scale. Key
// pictures are few and far apart: their predictor's offset holds the error
// of one picture, so only its coefficient is used. In inverse proportion to
// the scale it is the most a page can need (its bits grow more slowly
// towards fine scales); the scale that meets it comes from the key
// pictures' power (FrameBits).
double KeyWant(const QZ264E_RC_CONTEXT *rc, double c) {
  const QZ264E_RC_PREDICTOR *p = &rc->pstFramePred[QZ264E_SLICE_I];
  return p->dCoeff * c / (KeyQScale(rc) * p->dCount);
}

// What the next scheduled key picture is expected to take over its share:
// what the last one's cost needs, within its bounds.
double ExpectedKeyExcess(const QZ264E_RC_CONTEXT *rc, double peakRatio) {
  if (!(rc->dKeyCost > 0)) {
    return 0;
  }
  double least, most;
  KeyBounds(rc, peakRatio, true, &least, &most);
  const double want = Clip(KeyWant(rc, rc->dKeyCost), least, most);
  return want > rc->dBufferRate ? want - rc->dBufferRate : 0;
}

// Target of a key picture after P pictures: what its complexity takes a
// qscale step finer than the P pictures coded so far, at least its peak
// share and at most what the P pictures after it can pay back. The first
// picture, knowing nothing yet, takes half a second.
int32_t IdrTarget(const QZ264E_RC_CONTEXT *rc, double peakRatio) {
  // A key picture of the key-interval schedule may take up to a second (a
  // second and a half when the pictures around it pay for it): its P
  // pictures code little more than changes, and a coarse key picture would
  // cost every one of them its quality. Any other key picture (a request, a
  // change) keeps the second it starts near the target.
  double least, most;
  KeyBounds(rc, peakRatio, rc->bKeyScheduled != 0, &least, &most);
  double want = rc->dBitRate * kIdrFirstSeconds;
  if (rc->iLastSliceType != QZ264E_SLICE_I && rc->iFrameSatd > 0) {
    want = KeyWant(rc, rc->iFrameSatd);
    if (KeyModel(rc)) {
      const double along = KeyBits(rc, rc->iFrameSatd, KeyQScale(rc));
      want = along > want ? along : want;
    }
  }
  return TruncI32(Clip(want, least, most));
}

// Target of a P picture that codes a new page: what its cost takes a
// qscale step finer than the P pictures coded so far, at least its peak
// share and at most what the first picture may take (the window pays it
// back). Held to the 0.3 s of a requested key picture, a slide change came
// out 5 dB below the first picture of the same kind of page.
int32_t NewPageTarget(const QZ264E_RC_CONTEXT *rc, double peakRatio) {
  const double least = rc->dBufferRate * peakRatio;
  const double most = rc->dBitRate * kIdrFirstSeconds;
  return TruncI32(Clip(KeyWant(rc, rc->iFrameSatd), least, most > least ? most : least));
}

// In the second after a key picture off the key-interval schedule (a scene
// cut, a request), at most what keeps the second that ends with this
// picture within kSecondMost of the rate: the key picture is paid back
// there. Elsewhere the window alone decides; after a scheduled key picture
// its P pictures starved for a second would cost screen content 1-1.5 dB.
double SecondRoom(const QZ264E_RC_CONTEXT *rc, bool afterKey, double most) {
  if (!afterKey) {
    return most;
  }
  const double room = kSecondMost * rc->dBitRate - rc->dSecondBits;
  return room < most ? room : most;
}

// Share of the last second's budget not yet spent.
double UnspentShare(const QZ264E_RC_CONTEXT *rc) {
  return (0.2 * rc->dBufferSize - rc->dSecondBits) * 5.0 / rc->dBufferSize;
}

// Buffer checks of RC types 0 and 2 (q starts at q0).
double BufferCheck(const QZ264E_RC_CONTEXT *rc, const QZ264E_RC_PREDICTOR *pred, double q0, bool iAfterP) {
  const double fps = rc->dFrameRate;
  const double rate = rc->dBufferRate;
  double q = q0;
  if (!iAfterP && rc->dBufferAvail / rc->dBufferSize < 0.5) {
    q = q / Clip(2.0 * rc->dBufferAvail / rc->dBufferSize, 0.5, 1.0);
  }
  double bits = FrameBits(rc, pred, q);
  const double mff = 5.0 * rc->dBitRate / fps > rc->dBufferSize ? 1.0 : 2.0;
  const double minff = rc->bSingleFrameVbv ? 1.0 : 2.0;
  if (bits > rc->dBufferAvail / mff) {
    const double qf = Clip(rc->dBufferAvail / (mff * bits), 0.2, 1.0);
    q = q / qf;
    bits = bits * qf;
  }
  if (rate / minff > bits) {
    q = q * bits * minff / rate;
  }
  q = q > q0 ? q : q0;
  bits = FrameBits(rc, pred, q);
  const double cap = rc->iFrameBitCap;
  // The scale that brings the bits to the cap: in inverse proportion, or
  // along the key pictures' power.
  const double over = KeyModel(rc) ? 1.0 / rc->dKeyPower : 1.0;
  if (!rc->bFrameCtrl) {
    if (cap > 0 && bits > cap) {
      q = q * pow(bits / cap, over);
    }
  } else {
    if (cap > 0 && bits > cap) {
      q = q * 1.5 * pow(bits / cap, over);
      bits = FrameBits(rc, pred, q);
    }
    if (bits + rc->dSecondBits > rc->dBitRate) {
      q = q * 1.5 * (bits + rc->dSecondBits) / rc->dBitRate;
    }
  }
  return q > q0 ? q : q0;
}

// Buffer checks of RC type 1: the one-second peak window.
double WindowCheck(const QZ264E_RC_CONTEXT *rc, const QZ264E_RC_PREDICTOR *pred, double q0, bool iAfterP) {
  const double fps = rc->dFrameRate;
  const double rate = rc->dBufferRate;
  const double c = rc->iFrameSatd;
  const double w = rc->iFpsInt / fps * rc->dMaxBitRate;
  if (!(w > 0)) {
    return q0;
  }
  const double left = w - rc->iWindowBits;
  double q = q0;
  if (!iAfterP && rc->iWindowBits / w > 0.5) {
    q = q0 * Clip(2.0 * rc->iWindowBits / w, 1.0, 2.0);
  }
  double bits = Predict(pred, q, c);
  const double mff = w >= 5.0 * rc->dBitRate / fps ? 2.0 : 1.0;
  const double minff = rc->bSingleFrameVbv ? 1.0 : 2.0;
  if (bits > left / mff) {
    const double qf = Clip(left / (mff * bits), 0.2, 1.0);
    q = q / qf;
    bits = bits * qf;
  }
  if (rate / minff > bits) {
    q = q * minff * bits / rate;
  }
  q = q > q0 ? q : q0;
  bits = Predict(pred, q, c);
  if (rc->iFrameBitCap > 0 && bits > rc->iFrameBitCap) {
    q = q * bits / rc->iFrameBitCap;
  }
  return q > q0 ? q : q0;
}

void SliceBudgets(QZ264E_ENCODER *enc, QZ264E_RC_CONTEXT *rc, double q, bool ref) {
  const int32_t n = enc->cfg.iSliceThreads;
  const int32_t type = rc->iSliceType;
  for (int32_t i = 1; i < n; i++) {
    enc->apContexts[i]->rc = *rc;
  }
  for (int32_t i = 0; i < n; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    QZ264E_RC_CONTEXT *r = i == 0 ? rc : &ctx->rc;
    const int32_t *range = ref ? ctx->cfg.aiRowRangeRef : ctx->cfg.aiRowRangeNonRef;
    int64_t satd = 0;
    for (int32_t y = range[0]; y < range[1]; y++) {
      satd += r->stCurRows.piRowSatd[y];
    }
    r->iSliceSatd = TruncI32(static_cast<double>(satd));
    r->pstRowPred = r->astRowPred[type];
    if (r->eRcType == 0) {
      if (r->iFrameSatd > 0) {
        r->dSliceBudget = static_cast<float>(r->iSliceSatd) *
                          (static_cast<float>(r->iFrameTarget) / static_cast<float>(r->iFrameSatd));
      } else if (r->iMbHeight > 0) {
        // No cost to share the target by: each row takes an equal share.
        r->dSliceBudget = static_cast<double>(r->iFrameTarget) * (range[1] - range[0]) / r->iMbHeight;
      } else {
        r->dSliceBudget = 0;
      }
    } else {
      const QZ264E_RC_PREDICTOR *p = &r->pstFramePred[type];
      r->dSliceBudget = (p->dOffset / n + p->dCoeff * r->iSliceSatd) / (q * p->dCount);
    }
    r->dSliceStart = r->dSliceBudget;
  }
}

}  // namespace

double QZ264E_RcQScale(double qp) { return RcConvertQp2QStepExt(qp); }

double QZ264E_RcQp(double qscale) { return RcConvertQStep2QpExt(qscale); }

void QZ264E_InitRc(QZ264E_ENCODER *enc) {
  QZ264E_RC_CONTEXT *rc = &enc->rc;
  const uint32_t entries = static_cast<uint32_t>(RowEntries(&enc->cfg));
  rc->pstFramePred =
      static_cast<QZ264E_RC_PREDICTOR *>(QZ264E_MmMalloc(&enc->stMM, 3 * sizeof(QZ264E_RC_PREDICTOR), 16));
  rc->stCurRows.piRowSatd = static_cast<int32_t *>(QZ264E_MmMalloc(&enc->stMM, entries * 4, 16));
  rc->stCurRows.piRowBits = static_cast<int32_t *>(QZ264E_MmMalloc(&enc->stMM, entries * 4, 16));
  rc->stCurRows.pfRowQp = static_cast<float *>(QZ264E_MmMalloc(&enc->stMM, entries * 4, 16));
  rc->stPrevRows.piRowSatd = static_cast<int32_t *>(QZ264E_MmMalloc(&enc->stMM, entries * 4, 16));
  rc->stPrevRows.piRowBits = static_cast<int32_t *>(QZ264E_MmMalloc(&enc->stMM, entries * 4, 16));
  rc->stPrevRows.pfRowQp = static_cast<float *>(QZ264E_MmMalloc(&enc->stMM, entries * 4, 16));
  rc->fQpSum = 12.0f;
}

void QZ264E_ResetRc(QZ264E_RC_CONTEXT *rc, const QZ264E_CONFIG *cfg) {
  const IQZ264E_CTRL_PARAM *p = &cfg->stCtrl;
  rc->iMbWidth = (p->iImgWidth + 15) / 16;
  rc->iMbHeight = (p->iImgHeight + 15) / 16;
  rc->iMbCount = rc->iMbWidth * rc->iMbHeight;
  rc->iLastSliceType = -1;
  rc->eRcType = static_cast<int32_t>(p->eRcType);
  rc->iKeyInterval = p->iKeyInterval;
  QZ264E_SetBitRate(rc, 1, cfg);
  rc->dAccumPNorm = 0.01;
  rc->dAccumPQp = 0.24;
  rc->dCplxrSum = sqrt(static_cast<double>(rc->iMbCount)) * kCplxrScale;
  if (rc->eRcType != 0) {
    rc->dWantedBitsWindow = rc->dBitRate / rc->dFrameRate;
    rc->dWantedBitsWindowMax = rc->dMaxBitRate / rc->dFrameRate;
  } else {
    rc->dWantedBitsWindow = 0;
    rc->dWantedBitsWindowMax = 0;
  }
  rc->dCplxSum = 0;
  rc->dCplxCount = 0;
  rc->iLastSliceType = QZ264E_SLICE_I;
  for (double &q : rc->adLastQScaleFor) {
    q = QZ264E_RcQScale(24.0);
  }
  ResetFramePredictors(rc);
  ResetRowPredictors(rc);
}

void QZ264E_SetBitRate(QZ264E_RC_CONTEXT *rc, uint32_t reset, const QZ264E_CONFIG *cfg) {
  const IQZ264E_CTRL_PARAM *p = &cfg->stCtrl;
  rc->dFrameRate = p->fFrameRate;
  rc->dBitRate = rc->iBitRate;
  rc->dMaxBitRate = rc->iMaxBitRate;
  const double oldBufferSize = rc->dBufferSize;
  rc->dBufferSize = 5.0 * rc->dBitRate;
  rc->dBufferRate = static_cast<float>(rc->dBitRate) / static_cast<float>(rc->dFrameRate);
  rc->bSingleFrameVbv = rc->dBufferSize < 1.1 * rc->dBufferRate;
  rc->dCbrDecay = CbrDecay(rc);
  rc->iFpsInt = static_cast<int32_t>(p->fFrameRate);
  if (rc->eRcType == 0) {
    rc->iWindowLen = rc->iFpsInt;
    rc->iWindowBudget = 2 * rc->iBitRate;
    rc->iWindowBits = rc->iBitRate;
    rc->llRingIndex = 0;
  } else {
    rc->iWindowLen = static_cast<int32_t>(p->fFrameRate * 0.5);
    rc->iWindowBudget = rc->iBitRate;
    rc->iWindowBits = 0;
  }
  memset(rc->aiFrameBitsRing, 0, sizeof(rc->aiFrameBitsRing));
  if (rc->eRcType == 0 && rc->iWindowLen > 0 && rc->iWindowLen <= QZ264E_RC_RING) {
    // The window starts as one second at the target, held in the slots that
    // the first iWindowLen frames push out: the starting bits leave as real
    // frames come in, so that the budget of two seconds keeps one second
    // for the frames to come (with the bits staying, P pictures would aim
    // at half the rate).
    const int32_t len = rc->iWindowLen;
    for (int32_t j = 0; j < len; j++) {
      rc->aiFrameBitsRing[QZ264E_RC_RING - len + j] = rc->iBitRate / len + (j < rc->iBitRate % len ? 1 : 0);
    }
  }
  rc->bSkipUpdate = 0;
  rc->iLastPreCost = 0;
  if (reset) {
    rc->dKeyBits = 0;
    rc->dKeyCost = 0;
    rc->dKeyQScale = 0;
    rc->dKeyPower = kKeyPowerStart;
  }
  rc->fMinQp = static_cast<float>(rc->dMinQp);
  rc->fMaxQp = static_cast<float>(rc->dMaxQp);
  if (reset) {
    rc->llBufferFill = static_cast<int64_t>(rc->dBufferSize * 0.5);
    rc->iSinceKey = 0;
    rc->bKeyScheduled = 1;
    rc->dKeyCut = rc->dKeyPlan = rc->dKeyExcess = rc->dKeyRepay = 0;
  } else if (oldBufferSize > 0 && oldBufferSize != rc->dBufferSize) {
    // A new rate keeps the buffer as full for its size as it was: held at
    // the old rate's bits it would read as a standing error the scale pays
    // back (a step down from 2500 to 1500 kbit/s ran 16 % over). What the
    // key pictures save and owe scales with it.
    const double k = rc->dBufferSize / oldBufferSize;
    rc->llBufferFill = static_cast<int64_t>(static_cast<double>(rc->llBufferFill) * k);
    rc->dKeyPlan *= k;
    rc->dKeyExcess *= k;
    rc->dKeyRepay *= k;
  }
}

void QZ264E_RcConfig(QZ264E_ENCODER *enc, int64_t framesSinceIdr, double intraRatio, int32_t frameCost,
                     const QZ264E_CONFIG *cfg) {
  QZ264E_RC_CONTEXT *rc = &enc->rc;
  const IQZ264E_CTRL_PARAM *p = &cfg->stCtrl;
  const bool given = RangeGiven(cfg);
  if (rc->eRcType == 2) {
    if ((framesSinceIdr == 0 || intraRatio > 0.7) && (rc->iKeyInterval > 120 || rc->iKeyInterval == 0)) {
      const bool high = rc->dBitRate > 3000000.0;
      rc->fMinQp = high ? 30.0f : 16.0f;
      rc->fMaxQp = high ? 35.0f : 36.0f;
    } else if (given) {
      rc->fMinQp = static_cast<float>(p->iMinQP);
      rc->fMaxQp = static_cast<float>(p->iMaxQP);
    } else {
      rc->fMinQp = 16.0f;
      rc->fMaxQp = 51.0f;
    }
  } else if (rc->eRcType == 0) {
    if (rc->iLastPreCost != 0 && frameCost > 1.8 * rc->iLastPreCost) {
      rc->fMaxQp = rc->fMaxQp >= 46.0f ? 51.0f : rc->fMaxQp + 5.0f;
    } else {
      rc->fMaxQp = given ? static_cast<float>(p->iMaxQP) : 48.0f;
    }
    rc->iLastPreCost = frameCost;
  }
}

int32_t QZ264E_RcFrameStart(QZ264E_ENCODER *enc, QZ264E_RC_CONTEXT *rc, const int32_t *mbCost,
                            const QZ264E_RC_FRAME_INFO *info, double secondBits) {
  const IQZ264E_CTRL_PARAM *ctrl = &enc->cfg.stCtrl;
  const double fps = rc->dFrameRate;
  const double rate = rc->dBufferRate;
  const double peakRatio = ctrl->fPeakRatio;
  const bool threeLayers = info->iTemporalLayers == 3;

  // 1. The picture.
  rc->iFrameSatd = info->iFrameSatd;
  rc->llFrameNum = info->llFrameNum;
  rc->iSliceType = info->iFrameType != 0 ? QZ264E_SLICE_I : QZ264E_SLICE_P;
  rc->stCurRows.iSliceType = rc->iSliceType;
  rc->dPredictRatio = info->dPredictRatio;
  rc->dQpCapRatio = info->dQpCapRatio;
  rc->dSecondBits = secondBits;
  rc->iSliceSatd = 0;
  const int32_t type = rc->iSliceType;
  const int32_t peak = TruncI32((rc->dBitRate / fps) * peakRatio);
  const int32_t since = enc->fs.iFramesSinceIdr;
  if (type == QZ264E_SLICE_I) {
    rc->bKeyScheduled = ScheduledKey(rc);
  }
  const bool afterKey = !rc->bKeyScheduled && since <= rc->iFpsInt;
  rc->iSinceKey = since;
  const int32_t spread = type == QZ264E_SLICE_P && !threeLayers ? KeySpread(rc) : 0;
  if (spread > 0 && rc->iKeyInterval - since == spread) {
    // The pictures before the next key picture start saving for it.
    rc->dKeyExcess = ExpectedKeyExcess(rc, peakRatio);
  }
  rc->dKeyCut = KeyCut(rc, since, spread);
  // A P picture most of whose blocks prefer intra (a slide change, a new
  // window over the screen) codes the picture again: it is budgeted as a
  // key picture (NewPageTarget), its bits come from the key pictures'
  // predictor, and its cost and bits stay out of the P pictures' complexity
  // and predictor. As a P picture it took one share at many times the P
  // pictures' QP, and the pictures after it coded the page again from there.
  const bool newPage = rc->eRcType == 0 && type == QZ264E_SLICE_P && !threeLayers && rc->llFrameNum > 0 &&
                       rc->iKeyInterval != 1 && rc->dQpCapRatio > kNewPageIntra;
  rc->bNewPage = newPage ? 1 : 0;

  // 2. Re-learning after a big change.
  if (rc->bFrameCtrl) {
    if (rc->dQpCapRatio > 0.25) {
      rc->iChangeCount = 1;
      rc->bLowQpSeen = 0;
    } else if (rc->iChangeCount < INT32_MAX) {
      rc->iChangeCount++;
    }
    if (rc->iChangeCount <= 2) {
      RestartModel(rc);
    }
  }

  // 3. Window target.
  if (rc->eRcType == 0) {
    if (type == QZ264E_SLICE_I && rc->iKeyInterval != 1) {
      rc->iFrameTarget = IdrTarget(rc, peakRatio);
    } else if (newPage) {
      rc->iFrameTarget = NewPageTarget(rc, peakRatio);
    } else {
      const int32_t left = rc->iWindowBudget - rc->iWindowBits;
      if (!threeLayers) {
        // P pictures take what the window leaves, within a fifth and twice
        // their share (the window pays a key picture off the schedule back
        // within a second; the cuts pay for those of the schedule).
        // The buffer's distance from half full is what the window has
        // missed before; a share of it goes into each target. What is saved
        // for or owed by a scheduled key picture is not missed: the cut pays it.
        const double missed = static_cast<double>(rc->llBufferFill) - 0.5 * rc->dBufferSize - rc->dKeyPlan;
        const int32_t t = TruncI32(left / fps + missed / (kMissedSeconds * fps) - rc->dKeyCut);
        const int32_t least = TruncI32(rate * kPLeast);
        const int32_t room = TruncI32(SecondRoom(rc, afterKey, rate * kPMost));
        const int32_t most = room > least ? room : least;
        rc->iFrameTarget = t < least ? least : (t < most ? t : most);
      } else {
        rc->iFrameTarget = ThreeLayerTarget(ctrl->i3PpDiffRatioMode, info->iRefLevel, left, fps, rate);
      }
    }
    rc->dWantedBitsWindow = (rc->dWantedBitsWindow + rc->iFrameTarget) * rc->dCbrDecay;
  }

  // 4. Row costs.
  assert(rc->iMbHeight <= RowEntries(&enc->cfg));
  for (int32_t y = 0; y < rc->iMbHeight; y++) {
    rc->stCurRows.piRowBits[y] = 0;
    int64_t sum = 0;
    if (mbCost != nullptr) {
      const int32_t *row = mbCost + static_cast<int64_t>(y) * rc->iMbWidth;
      for (int32_t x = 0; x < rc->iMbWidth; x++) {
        sum += row[x];
      }
    }
    rc->stCurRows.piRowSatd[y] = TruncI32(static_cast<double>(sum));
  }

  // 5. Buffer room.
  const double fill = static_cast<double>(rc->llBufferFill);
  rc->dBufferAvail = (fill < rc->dBufferSize ? fill : rc->dBufferSize) - info->iHeaderBits;

  // 6. Bit cap and complexity blur.
  if (rc->eRcType == 0) {
    rc->iFrameBitCap =
        threeLayers ? ThreeLayerCap(ctrl->i3PpDiffRatioMode, info->iRefLevel, peak, info->iFrameBitCap)
                    : rc->iFrameTarget;
    if (rc->bFrameCtrl && rc->iChangeCount <= 2) {
      rc->dCplxSum = rc->iFrameSatd;
      rc->dCplxCount = 1;
    } else if (!newPage) {
      rc->dCplxSum = 0.5 * rc->dCplxSum + rc->iFrameSatd;
      rc->dCplxCount = 0.5 * rc->dCplxCount + 1;
    }
  } else {
    // A key picture held to the peak share comes out near the top QP, and
    // the P pictures after it code the picture again at many times their
    // share: it is budgeted as under type 0.
    const int32_t cap = type == QZ264E_SLICE_I && rc->iKeyInterval != 1
                            ? IdrTarget(rc, peakRatio)
                            : TruncI32(SecondRoom(rc, afterKey, peak) > rate * kPLeast ? SecondRoom(rc, afterKey, peak)
                                                                                : rate * kPLeast);
    rc->iFrameBitCap = info->iFrameBitCap < cap ? info->iFrameBitCap : cap;
    rc->dCplxSum = 0.5 * rc->dCplxSum + fps * 0.04 * rc->iFrameSatd;
    rc->dCplxCount = 0.5 * rc->dCplxCount + 1;
  }
  const double rf1 = rc->dCplxrSum > 0 ? rc->dWantedBitsWindow / rc->dCplxrSum : 0;
  const double rf2 = rc->dCplxrSum > 0 ? rc->dWantedBitsWindowMax / rc->dCplxrSum : 0;

  // 7. Rate equation.
  double q0;
  if (type == QZ264E_SLICE_I && rc->iLastSliceType != QZ264E_SLICE_I && rc->iKeyInterval != 1) {
    q0 = QZ264E_RcQScale(rc->dAccumPQp / rc->dAccumPNorm) / kIpRatio;
  } else if (newPage) {
    q0 = rc->adLastQScaleFor[QZ264E_SLICE_P];
  } else {
    double qa, qb;
    if (rc->iFrameSatd != 0) {
      const double e = pow(rc->dCplxSum / rc->dCplxCount, kRceqPower);
      rc->dLastRceq = e;
      qa = rf1 != 0 ? e / rf1 : e;
      qb = rf2 != 0 ? e / rf2 : e;
    } else {
      qa = qb = rc->adLastQScaleFor[type];
    }
    if (rc->eRcType == 1) {
      const double m = rc->dPredictRatio < 8 ? rc->dPredictRatio : 8;
      q0 = (m * qb + (8 - m) * qa) / 8;
    } else {
      q0 = qa;
    }
    if (rc->eRcType != 0 && rc->llFrameNum != 0) {
      // The rate equation forgets within a few pictures, so a content whose
      // bits follow the scale loosely (screen content) stays off the rate.
      // The buffer's distance from half full is that standing error: the
      // scale moves by its share of kMissedSeconds of the rate.
      const double missed = static_cast<double>(rc->llBufferFill) - 0.5 * rc->dBufferSize;
      q0 *= Clip(1.0 - missed / (kMissedSeconds * rc->dBitRate), 0.5, 2.0);
    }
    if (rc->llFrameNum != 0) {
      const double last = rc->adLastQScaleFor[type];
      if (rc->eRcType == 0) {
        q0 = Clip(q0, 0.5 * last, 2.0 * last);
        // The first P picture after a key picture codes no finer than it:
        // finer, it would code the whole picture again.
        if (type == QZ264E_SLICE_P && rc->iLastSliceType == QZ264E_SLICE_I) {
          q0 = q0 > rc->adLastQScaleFor[QZ264E_SLICE_I] ? q0 : rc->adLastQScaleFor[QZ264E_SLICE_I];
        }
      } else {
        q0 = Clip(q0, kQpStepDown4 * last, kQpStepUp4 * last);
        if (type == QZ264E_SLICE_P && rc->iLastSliceType == QZ264E_SLICE_I) {
          q0 = q0 > rc->adLastQScaleFor[QZ264E_SLICE_I] ? q0 : rc->adLastQScaleFor[QZ264E_SLICE_I];
        }
      }
    } else if (rc->eRcType != 0 && rc->iFrameSatd > 0 && rc->iFrameBitCap > 0) {
      // The first picture: the equation knows nothing yet and starts near
      // the top QP; the predictor's scale for its budget is the better guess.
      const QZ264E_RC_PREDICTOR *p = &rc->pstFramePred[type];
      const double qt = (p->dOffset + p->dCoeff * rc->iFrameSatd) / (p->dCount * rc->iFrameBitCap);
      q0 = qt < q0 ? qt : q0;
    }
  }

  // 8, 9. Buffer checks.
  double q = q0;
  if (rc->iFrameSatd > 0) {
    const bool iAfterP = !(type == QZ264E_SLICE_P || rc->iLastSliceType == QZ264E_SLICE_I);
    const QZ264E_RC_PREDICTOR *pred = &rc->pstFramePred[newPage ? QZ264E_SLICE_I : type];
    q = rc->eRcType == 1 ? WindowCheck(rc, pred, q0, iAfterP) : BufferCheck(rc, pred, q0, iAfterP);
  }

  // 10. Range of the scale.
  const double lmin = QZ264E_RcQScale(rc->fMinQp);
  const double lmax = QZ264E_RcQScale(rc->fMaxQp + kHeadroom);
  q = q < lmin ? lmin : (q < lmax ? q : lmax);
  rc->adLastQScaleFor[type] = q;
  if (rc->llFrameNum == 0 || (rc->bFrameCtrl && type == QZ264E_SLICE_P && rc->dQpCapRatio > 0.25)) {
    rc->adLastQScaleFor[QZ264E_SLICE_P] = kIpRatio * q;
  }

  // 11. QP of the picture.
  const double qp = QZ264E_RcQp(q);
  rc->iQpHeadroom = RangeGiven(&enc->cfg) ? 0 : 18;
  const double h = rc->iQpHeadroom;
  const double minQp = rc->fMinQp;
  const double maxQpRoom = rc->fMaxQp + kHeadroom;
  double f = minQp > qp ? minQp : (maxQpRoom < qp ? maxQpRoom : qp);
  rc->fQpSum = 0;
  // The key picture's estimate follows the QP the macroblocks take: past
  // the top QP (the headroom) it read a QP they never had, and a key picture
  // after P pictures held at the top came out coarser than they (QP 51
  // after P pictures at 48).
  const double taken = f < rc->fMaxQp ? f : rc->fMaxQp;
  rc->dAccumPQp = kAccumDecay * rc->dAccumPQp + taken + (type == QZ264E_SLICE_I ? kIpQpOffset : 0);
  rc->dAccumPNorm = kAccumDecay * rc->dAccumPNorm + 1;
  rc->iLastSliceType = type;
  double g = Clip(f + 0.5, minQp, maxQpRoom);
  int32_t n = TruncI32(g);
  if (rc->bFrameCtrl) {
    if (n > 39 && !rc->bLowQpSeen) {
      double cap = 51;
      if (rc->iChangeCount != 1) {
        const double x = UnspentShare(rc);
        cap = rc->dBitRate >= 250000.0 ? 51 - 15 * x : 51 - 12 * x;
      }
      f = f < cap ? f : cap;
      g = g < cap ? g : cap;
      n = TruncI32(n < cap ? n : cap);
    } else if (n <= 39) {
      rc->bLowQpSeen = 1;
    }
  }
  const double hi = rc->fMaxQp + h;
  rc->fFrameQp = static_cast<float>(Clip(f, minQp, hi));
  const int32_t nLo = TruncI32(minQp);
  const int32_t nHi = TruncI32(hi);
  rc->iRowBaseQp = n < nLo ? nLo : (n > nHi ? nHi : n);
  const int32_t frameQp = TruncI32(Clip(g, minQp, hi));

  // 12. Slice budgets and the copies.
  SliceBudgets(enc, rc, q, info->iRefLevel != 0);
  return frameQp;
}

void QZ264E_RcFrameEnd(QZ264E_RC_CONTEXT *rc, int32_t bits, double secondBits) {
  if (rc->bSkipUpdate) {
    return;
  }
  const double b = bits;
  const double fps = rc->dFrameRate;
  rc->dSecondBits = secondBits;
  rc->fQpSum = rc->iMbCount > 0 ? rc->fQpSum / static_cast<float>(rc->iMbCount) : rc->fQpSum;
  const double a = rc->fQpSum;
  const double qs = QZ264E_RcQScale(a);

  // Ratio sum of the rate equation (nothing to learn before the equation
  // has run once).
  rc->dPrevCplxrSum = rc->dCplxrSum;
  if (rc->dLastRceq > 0 && !rc->bNewPage) {
    rc->dCplxrSum = (b * qs / rc->dLastRceq + rc->dCplxrSum) * rc->dCbrDecay;
  }
  if (rc->bFrameCtrl && rc->dPrevCplxrSum / rc->dCplxrSum > 1) {
    const double x = UnspentShare(rc);
    const double e = pow(2.0, (a - 12.0) / 6.0);
    const double oldSum = rc->dPrevCplxrSum;
    const double mean = 0.5 * (oldSum + rc->dCplxrSum);
    if (rc->dBitRate < 250000.0) {
      if (x <= 0.1) {
        rc->dCplxrSum = oldSum;
      } else if (x <= 0.25) {
        rc->dCplxrSum = e < 4.705882352941177 ? oldSum : mean;
      } else if (x <= 0.5) {
        rc->dCplxrSum = e < 3.5294117647058822 ? oldSum : mean;
      }
    } else {
      if (x <= 0.1) {
        rc->dCplxrSum = oldSum;
      } else if (x <= 0.25) {
        rc->dCplxrSum = mean;
      }
    }
  }
  rc->dWantedBitsWindowMax = (rc->dMaxBitRate / fps + rc->dWantedBitsWindowMax) * rc->dCbrDecay;

  // Window ring; the entry that leaves is read before the new one is
  // written (with a 60-frame window it is the same slot).
  int32_t i;
  if (rc->eRcType == 0) {
    i = static_cast<int32_t>(rc->llRingIndex % QZ264E_RC_RING);
    rc->llRingIndex++;
  } else {
    rc->dWantedBitsWindow = (rc->dBitRate / fps + rc->dWantedBitsWindow) * rc->dCbrDecay;
    i = static_cast<int32_t>(rc->llFrameNum % QZ264E_RC_RING);
  }
  const int32_t out = ((i - rc->iWindowLen) % QZ264E_RC_RING + QZ264E_RC_RING) % QZ264E_RC_RING;
  const int32_t leaving = rc->aiFrameBitsRing[out];
  // The window sees the pictures around a scheduled key picture at what
  // they would have taken and the key picture at its share: their cuts pay
  // its excess, which the window would otherwise take back within a second.
  double kept = b;
  if (rc->eRcType == 0 && rc->iSliceType == QZ264E_SLICE_P) {
    kept += rc->dKeyCut;
    rc->dKeyPlan += rc->dKeyCut;
  } else if (rc->iSliceType == QZ264E_SLICE_I && rc->bKeyScheduled && KeySpread(rc) > 0) {
    const double excess = b > rc->dBufferRate ? b - rc->dBufferRate : 0;
    kept = b - excess;
    rc->dKeyPlan -= excess;
    rc->dKeyRepay = -rc->dKeyPlan / KeySpread(rc);
  }
  rc->aiFrameBitsRing[i] = TruncI32(kept);
  rc->iWindowBits = TruncI32(static_cast<double>(rc->iWindowBits) + rc->aiFrameBitsRing[i] - leaving);

  // Frame predictor.
  const int32_t c = rc->iFrameSatd;
  // A new page learns neither: its bits follow neither the P pictures' cost
  // nor the key pictures' (some of its blocks are inter).
  if ((rc->eRcType == 0 || c >= rc->iMbCount) && c >= 10 && !rc->bNewPage) {
    QZ264E_RcUpdatePredictor(&rc->pstFramePred[rc->iSliceType], qs, b, c, rc->eRcType == 0);
  }
  if (rc->iSliceType == QZ264E_SLICE_I && c >= 10 && b > 0) {
    LearnKeyBits(rc, qs, b, c);
  }

  // Buffer.
  const double floorQp = rc->fMinQp;
  if (a > floorQp) {
    int64_t fill = rc->llBufferFill - static_cast<int64_t>(bits);
    fill = fill > 0 ? fill : 0;
    fill += static_cast<int64_t>(rc->dBufferRate);
    const int64_t size = static_cast<int64_t>(rc->dBufferSize);
    rc->llBufferFill = fill < size ? fill : size;
  }

  const QZ264E_RC_ROW_STATS t = rc->stCurRows;
  rc->stCurRows = rc->stPrevRows;
  rc->stPrevRows = t;
}

void QZ264E_RcUpdatePredictor(QZ264E_RC_PREDICTOR *p, double qs, double bits, double cost, int32_t floored) {
  const double y = bits * qs;
  double v = y / cost;
  if (floored) {
    v = (y - p->dOffset / p->dCount) / cost;
    v = v > p->dCoeffMin ? v : p->dCoeffMin;
  }
  const double old = p->dCoeff / p->dCount;
  double vc = Clip(v, old * 0.6666666666666666, old * 1.5);
  double off = y - vc * cost;
  if (off < 0) {
    off = 0;
    vc = v;
  }
  p->dCount = p->dCount * p->dDecay + 1;
  p->dCoeff = vc + p->dDecay * p->dCoeff;
  p->dOffset = off + p->dDecay * p->dOffset;
}
