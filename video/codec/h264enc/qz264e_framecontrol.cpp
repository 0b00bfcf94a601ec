// Decisions beside the frame flow: whether the caller drops the coming
// picture (IQZ264E_FrameControl), the size estimate of the next picture
// (PredictNextBit, read by the frame flow's summary) and the move of
// macroblock rows between slice threads (IQZ264E_SliceBalance, called by
// the frame flow before the slices): by the work each row took in the last
// picture, or by the contexts' last times before any row was coded.
#include <math.h>
#include <stdint.h>

#include "qz264e_internal.h"

namespace {

const int32_t kDropLevels = 5;

// Per drop level: a rate column (not read here) and the percentage of a
// second's pictures that may be dropped.
const int32_t g_dropTable[kDropLevels][2] = {{1000, 0}, {30, 30}, {30, 85}, {20, 90}, {15, 99}};

const uint32_t kNoPrediction = 0xFFFFFFFFu;
const int32_t kFrameTypeReset = 2;

int32_t Rounded(double v) { return static_cast<int32_t>(v + 0.5); }

int32_t Level(float ratio) {
  const int32_t l = Rounded(ratio);
  return l < kDropLevels - 1 ? l : kDropLevels - 1;
}

// Integer part of a non-negative estimate; a negative one is 0.
uint32_t Estimate(double v) { return v > 0 ? static_cast<uint32_t>(v) : 0; }

void EvenSplit(QZ264E_ENCODER *enc, int32_t threads, int32_t rows) {
  const int32_t share = rows / threads;
  for (int32_t i = 0; i < threads; i++) {
    QZ264E_CONFIG *cfg = &enc->apContexts[i]->cfg;
    const int32_t first = i * share;
    const int32_t end = i == threads - 1 ? rows : first + share;
    cfg->aiRowRangeRef[0] = cfg->aiRowRangeNonRef[0] = first;
    cfg->aiRowRangeRef[1] = cfg->aiRowRangeNonRef[1] = end;
  }
}

int32_t *RowRange(QZ264E_SLICE_CONTEXT *ctx, uint32_t ref) {
  return ref ? ctx->cfg.aiRowRangeRef : ctx->cfg.aiRowRangeNonRef;
}

// Splits the rows so that each context gets an equal part of the work the
// rows took in the last picture: the same input gives the same split, where
// the times would differ run to run. False when no work is recorded yet.
bool SplitByRowWork(QZ264E_ENCODER *enc, int32_t threads, int32_t rows, uint32_t ref) {
  const int32_t *work = enc->piRowWork;
  if (work == nullptr || rows > enc->iRowWorkRows || rows < threads) {
    return false;
  }
  int64_t total = 0;
  for (int32_t y = 0; y < rows; y++) {
    total += work[y];
  }
  if (total <= 0) {
    return false;
  }
  int32_t cut[QZ264E_MAX_THREADS + 1];
  cut[0] = 0;
  cut[threads] = rows;
  int64_t sum = 0;
  int32_t y = 0;
  for (int32_t i = 1; i < threads; i++) {
    // The row boundary whose work before it is nearest to i / T of the total.
    const int64_t goal = total * i / threads;
    while (y < rows && sum + work[y] <= goal) {
      sum += work[y++];
    }
    int32_t c = y;
    if (y < rows && goal - sum > sum + work[y] - goal) {
      c = y + 1;
    }
    // Each context keeps at least one row.
    const int32_t lo = cut[i - 1] + 1;
    const int32_t hi = rows - (threads - i);
    cut[i] = c < lo ? lo : (c > hi ? hi : c);
  }
  for (int32_t i = 0; i < threads; i++) {
    int32_t *r = RowRange(enc->apContexts[i], ref);
    r[0] = cut[i];
    r[1] = cut[i + 1];
  }
  return true;
}

}  // namespace

uint32_t IQZ264E_FrameControl(IQZ264E_HANDLE hEnc, const IQZ264E_OUTARGS *pstOut, IQZ264E_FC_INFO *pstFcInfo) {
  const auto *enc = static_cast<const QZ264E_ENCODER *>(hEnc);
  if (enc == nullptr || pstOut == nullptr || pstFcInfo == nullptr) {
    return 0;
  }
  IQZ264E_FC_INFO *fc = pstFcInfo;
  const uint32_t bytes = pstOut->uiFrameBytes;
  if (bytes == 0) {
    return 0;
  }
  const float fps = enc->cfg.stCtrl.fFrameRate;
  const int32_t fpsRounded = Rounded(fps);
  if (fpsRounded < 2) {
    return 0;
  }
  // A dropped picture reports 1 byte and keeps the ratio of the one before.
  if (bytes > 1) {
    fc->fSizeRatio = static_cast<float>(bytes / (enc->rc.iBitRate / static_cast<double>(fps)));
  }
  fc->fFrameRate = fps;
  const uint64_t now = OS_Microseconds();

  const int32_t newLevel = Level(fc->fSizeRatio);
  const int32_t prevLevel = Level(fc->fPrevRatio);
  fc->fPrevRatio = fc->fSizeRatio;
  int32_t allowed = static_cast<int32_t>(g_dropTable[newLevel][1] * fps * 0.01);
  if (allowed > fpsRounded - 1) {
    allowed = fpsRounded - 1;
  }
  int32_t level = prevLevel;
  if (newLevel > prevLevel) {
    fc->ucDropCount = 0;
    level = newLevel;
  }
  if (fc->ucDropCount == (3 * allowed) / 5 && fc->bDropping && level >= 2) {
    fc->bDropping = 0;
    return 0;
  }
  if (level == 0) {
    fc->bDropping = 0;
    return 0;
  }
  if (allowed <= fc->ucDropCount) {
    fc->bDropping = 0;
    fc->ucDropCount = 0;
    return 0;
  }
  const int32_t gap = static_cast<int32_t>(static_cast<int32_t>(1000 / fps) * 2.0 / 3.0);
  const uint64_t g = static_cast<uint64_t>(gap);
  if (now - fc->ullLastDropTime <= g || now > fc->ullLastDropTime + g) {
    if (now > fc->ullLastDropTime + g) {
      fc->ullLastDropTime = now;
    }
    fc->ucDropCount++;
    fc->bDropping = 1;
    return 1;
  }
  // The clock went backwards.
  fc->bDropping = 0;
  fc->ucDropCount = 0;
  return 0;
}

uint32_t PredictNextBit(uint32_t frameBits, int32_t frameQp, double motion, double targetBitRate) {
  if (motion <= 0.1) {
    return kNoPrediction;
  }
  const uint32_t k = frameBits / 1000;
  const uint32_t base = Estimate(k * 0.3);
  if (targetBitRate > 768000) {
    if (frameQp > 48) {
      return Estimate(k * 0.8);
    }
    if (frameQp >= 36) {
      return Estimate(k * 0.6);
    }
    return base;
  }
  if (targetBitRate > 256000) {
    if (frameQp < 41) {
      return Estimate((0.8 - (40 - frameQp) * 0.05) * k);
    }
    return Estimate(k * 0.8);
  }
  return base;
}

void IQZ264E_SliceBalance(IQZ264E_HANDLE hEnc) {
  auto *enc = static_cast<QZ264E_ENCODER *>(hEnc);
  if (enc == nullptr) {
    return;
  }
  const int32_t threads = enc->cfg.iSliceThreads;
  const int32_t rows = enc->cfg.iMbHeight;
  if (threads <= 1) {
    return;
  }
  if (enc->fs.uiFrameType == kFrameTypeReset) {
    EvenSplit(enc, threads, rows);
    return;
  }
  const uint32_t ref = enc->fs.bRefFrame;
  if (SplitByRowWork(enc, threads, rows, ref)) {
    return;
  }
  const int32_t kind = ref ? 0 : 1;
  int64_t sum = 0;
  for (int32_t i = 0; i < threads; i++) {
    sum += enc->apContexts[i]->allTimingUs[kind];
  }
  const int64_t avg = sum / threads;
  if (avg == 0) {
    return;
  }
  int32_t d[QZ264E_MAX_THREADS];
  int32_t n[QZ264E_MAX_THREADS];
  int32_t total = 0;
  for (int32_t i = 0; i < threads; i++) {
    const int32_t *r = RowRange(enc->apContexts[i], ref);
    n[i] = r[1] - r[0];
    const int64_t t = enc->apContexts[i]->allTimingUs[kind];
    d[i] = static_cast<int32_t>(ceil(static_cast<double>(n[i]) * static_cast<double>(t - avg) / static_cast<double>(avg)));
    total += d[i];
  }
  // The changes must sum to 0: the largest (or smallest) one takes the rest.
  if (total > 0) {
    int32_t pick = 0;
    int32_t best = d[0] > 0 ? d[0] : 0;
    for (int32_t i = 1; i < threads; i++) {
      if (d[i] > best) {
        best = d[i];
        pick = i;
      }
    }
    d[pick] -= total;
  } else if (total < 0) {
    int32_t pick = 0;
    int32_t best = d[0] < 255 ? d[0] : 255;
    for (int32_t i = 1; i < threads; i++) {
      if (d[i] < best) {
        best = d[i];
        pick = i;
      }
    }
    d[pick] -= total;
  }
  int32_t m[QZ264E_MAX_THREADS];
  for (int32_t i = 0; i < threads; i++) {
    m[i] = n[i] - d[i];
    if (m[i] <= 0 || m[i] >= rows) {
      return;
    }
  }
  int32_t start = 0;
  for (int32_t i = 0; i < threads; i++) {
    int32_t *r = RowRange(enc->apContexts[i], ref);
    r[0] = start;
    r[1] = start + m[i];
    start = r[1];
  }
}
