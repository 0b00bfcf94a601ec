// Macroblock-level rate control: the QP of each macroblock from the running
// picture QP, and at each row end a new running QP for the rows still to
// come from the bits the slice has produced against its budget. Works on the
// slice context's own copy of the record that the frame start filled.
#include <assert.h>
#include <math.h>
#include <stdlib.h>

#include "qz264e_internal.h"

const uint8_t cu_qp_delta_thresh[16] = {1, 1, 2, 2, 3, 3, 5, 5, 8, 8, 8, 15, 20, 20, 25, 25};

namespace {

const double kNonRefOffset = 4.5;  // non-reference pictures are coded 5 QP coarser
// Part of the cap the first rows may spend before the guard acts (0.15 let
// text lines entering the bottom rows take a P picture past 2.5 shares).
const double kGuardSlack = 0.05;
// Part of its starting budget a slice of a picture of several slices may
// spend past that budget before its rows may go more than 4 above the
// picture's QP: its budget is a share of the picture's, and the other
// slices may be under theirs (a slice beside text entering the bottom row,
// which costs four times its bits, ran out and its last rows came out 10-12
// coarser while the picture stayed within its target).
const double kSliceOverSlack = 0.5;

// QP offset of a macroblock of activity level a (RC type 0): flat
// macroblocks are coded finer. Busy ones keep the picture's QP: on screen
// content they are the text and its edges, which a coarser QP blurs.
int32_t ActivityOffset(int32_t a) {
  int32_t d = 0;
  if (a < 6) {
    for (int32_t i = 0; i < 8; i++) {
      d -= cu_qp_delta_thresh[i] > a;
    }
  }
  return d;
}

// The clip of the macroblock QP: fMinQp below it, else at most fMaxQp.
int32_t ClipQp(const QZ264E_RC_CONTEXT *rc, double v) {
  const double c = v < rc->fMinQp ? rc->fMinQp : (v < rc->fMaxQp ? v : rc->fMaxQp);
  const int32_t qp = static_cast<int32_t>(c);
  assert(qp >= 0 && qp <= 51);
  return qp;
}

double Clip(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

const int32_t *RowRange(const QZ264E_SLICE_CONTEXT *ctx, int32_t ref) {
  return ref ? ctx->cfg.aiRowRangeRef : ctx->cfg.aiRowRangeNonRef;
}

// Row guard of RC types 1 and 2: their picture QP comes from a prediction,
// and a picture the prediction got wrong (a scroll, a new window) would run
// to many times its share. When the slice's rows so far have spent more
// than their part of the slice's share of the picture's bit cap, the
// running QP rises by what the excess says, up to 3 a row and 12 above the
// picture's. The rows' part starts at kGuardSlack of the cap, so that a
// picture whose bits sit in its first rows is not cut short. Returns whether
// the QP moved.
bool GuardRows(const QZ264E_SLICE_CONTEXT *ctx, QZ264E_RC_CONTEXT *rc, int32_t mbY, int32_t ref) {
  const int32_t *range = RowRange(ctx, ref);
  if (rc->iFrameBitCap <= 0 || range[1] <= range[0]) {
    return false;
  }
  const QZ264E_RC_ROW_STATS *cur = &rc->stCurRows;
  double bits = 0;
  double cost = 0;
  for (int32_t y = range[0]; y <= mbY; y++) {
    bits += cur->piRowBits[y];
    cost += cur->piRowSatd[y];
  }
  double done;  // part of the slice coded so far
  if (rc->iSliceSatd > 0) {
    done = cost / rc->iSliceSatd;
  } else {
    done = static_cast<double>(mbY + 1 - range[0]) / (range[1] - range[0]);
  }
  const double share = rc->iFrameSatd > 0 && rc->iSliceSatd > 0
                           ? static_cast<double>(rc->iSliceSatd) / rc->iFrameSatd
                           : static_cast<double>(range[1] - range[0]) / rc->iMbHeight;
  const double pace = rc->iFrameBitCap * share * (kGuardSlack + (1 - kGuardSlack) * (done > 0.05 ? done : 0.05));
  if (bits <= pace) {
    return false;
  }
  // Past the whole slice's share of the cap the rows left get what the
  // range allows.
  const bool spent = bits > rc->iFrameBitCap * share;
  const double over = 6.0 * log2(bits / pace);
  const double most = spent ? 6.0 : 3.0;
  const double step = over < 0.7 ? 0.7 : (over > most ? most : over);
  const double top = spent ? rc->fMaxQp : rc->iRowBaseQp + 12.0;
  const double v = rc->fFrameQp + step < top ? rc->fFrameQp + step : top;
  if (v <= rc->fFrameQp) {
    return false;
  }
  rc->fFrameQp = static_cast<float>(v);
  return true;
}

}  // namespace

int32_t QZ264E_RcMBStart(QZ264E_RC_CONTEXT *rc, int32_t *qp, int32_t ref, int32_t activity) {
  double v;
  if (rc->eRcType == 0) {
    v = rc->fFrameQp + 0.5 + ActivityOffset(activity);
  } else {
    v = rc->fFrameQp + 0.5 + (ref ? 0.0 : kNonRefOffset);
  }
  *qp = ClipQp(rc, v);
  return *qp;
}

void QZ264E_RcMBEnd(QZ264E_SLICE_CONTEXT *ctx, QZ264E_RC_CONTEXT *rc, int32_t *qpSlot0, int32_t *qpSlot1, int32_t bits,
                    int32_t mbX, int32_t mbY, int32_t ref) {
  if (rc->bSkipUpdate) {
    return;
  }
  QZ264E_RC_ROW_STATS *cur = &rc->stCurRows;
  cur->piRowBits[mbY] += bits;
  rc->fQpSum += rc->fFrameQp;
  if (mbX != rc->iMbWidth - 1) {
    return;
  }
  const int32_t *range = RowRange(ctx, ref);
  const bool lastRow = mbY == range[1] - 1;
  const int32_t rowBits = cur->piRowBits[mbY];
  const int32_t rowSatd = cur->piRowSatd[mbY];
  const int32_t base = rc->iRowBaseQp;
  int32_t qp;
  if (rc->eRcType != 0) {
    if (mbY % 2 == 0 || !(rc->bRowReplan && rc->eRcType == 2)) {
      if (!lastRow && GuardRows(ctx, rc, mbY, ref)) {
        qp = ClipQp(rc, rc->fFrameQp + (ref ? 0.0 : kNonRefOffset) + 0.5);
        *qpSlot0 = qp;
        *qpSlot1 = qp;
      }
      return;
    }
    cur->pfRowQp[mbY] = rc->fFrameQp;
    const double qs = QZ264E_RcQScale(rc->fFrameQp);
    if (rowSatd >= 10) {
      QZ264E_RcUpdatePredictor(&rc->pstRowPred[0], qs, rowBits, rowSatd, 0);
      if (rc->iSliceType == QZ264E_SLICE_P && rc->fFrameQp < rc->stPrevRows.pfRowQp[mbY]) {
        QZ264E_RcUpdatePredictor(&rc->pstRowPred[1], qs, rowBits, rowSatd, 0);
      }
    }
    if (!lastRow) {
      const double hi = base + 3 < rc->fMaxQp ? base + 3 : rc->fMaxQp;
      const double lo = base - 3 > rc->fMinQp ? base - 3 : rc->fMinQp;
      double t = base;
      double pred = QZ264E_PredictRowBits(ctx, rc, mbY, t);
      while (t < hi && pred > rc->dSliceBudget) {
        t += 1;
        pred = QZ264E_PredictRowBits(ctx, rc, mbY, t);
      }
      while (t > lo && pred < rc->dSliceBudget) {
        t -= 1;
        pred = QZ264E_PredictRowBits(ctx, rc, mbY, t);
      }
      rc->fFrameQp = static_cast<float>(t);
      GuardRows(ctx, rc, mbY, ref);
    }
    qp = ClipQp(rc, rc->fFrameQp + (ref ? 0.0 : kNonRefOffset) + 0.5);
  } else {
    cur->pfRowQp[mbY] = rc->fFrameQp;
    const double r = rc->dSliceBudget > 0 ? rc->dSliceBudget / (range[1] - mbY) : 0;
    if (!rc->bFrameCtrl) {
      if (!lastRow) {
        // A row far over its share (or past the budget) moves the QP by
        // up to 3 at once and up to 12 above the picture's, so that a
        // picture whose prediction failed stays near its budget.
        const double slack = ctx->cfg.iSliceThreads > 1 ? kSliceOverSlack * rc->dSliceStart : 0;
        if (rowBits < 0.8 * r) {
          rc->fFrameQp = static_cast<float>(Clip(rc->fFrameQp - 0.7, base - 2.5, rc->fFrameQp));
        } else if (rowBits > 1.1 * r) {
          const double over = r > 0 ? 6.0 * log2(rowBits / r) : 3.0;
          const double step = over < 0.7 ? 0.7 : (over > 3.0 ? 3.0 : over);
          const double top = rc->dSliceBudget - rowBits + slack > 0 ? base + 4 : base + 12;
          rc->fFrameQp = static_cast<float>(Clip(rc->fFrameQp + step, rc->fFrameQp, top > rc->fFrameQp ? top : rc->fFrameQp));
        }
        rc->dSliceBudget -= rowBits;
      }
    } else {
      QZ264E_RC_PREDICTOR *p = &rc->pstRowPred[0];
      if (rowSatd >= 10) {
        const double qs = 0.85 * pow(2.0, (rc->fFrameQp - 12.0) / 6.0);
        QZ264E_RcUpdatePredictor(p, qs, rowBits, rowSatd, 1);
      }
      if (!lastRow) {
        double q = (p->dOffset + p->dCoeff * cur->piRowSatd[mbY + 1]) / ((r + 1) * p->dCount);
        q = q > 0.225 ? q : 0.225;
        const double want = 12 + 8.656170245333785 * log(q * 1.1764705882352942);
        const double top = want < base + 8 ? want : base + 8;
        const double floorQp = r <= 0 ? base : base - 3;
        const double v = top > floorQp ? top : floorQp;
        rc->fFrameQp = static_cast<float>(Clip(v, rc->fMinQp, rc->fMaxQp + rc->iQpHeadroom));
        rc->dSliceBudget -= rowBits;
      }
    }
    qp = ClipQp(rc, rc->fFrameQp + 0.5);
  }
  *qpSlot0 = qp;
  *qpSlot1 = qp;
}

double QZ264E_PredictRowBits(QZ264E_SLICE_CONTEXT *ctx, QZ264E_RC_CONTEXT *rc, int32_t row, double qp) {
  const int32_t *range = RowRange(ctx, ctx->fs.bRefFrame);
  const QZ264E_RC_ROW_STATS *cur = &rc->stCurRows;
  const QZ264E_RC_ROW_STATS *prev = &rc->stPrevRows;
  double sum = 0;
  for (int32_t r = range[0]; r <= row; r++) {
    sum += cur->piRowBits[r];
  }
  const QZ264E_RC_PREDICTOR *p0 = &rc->pstRowPred[0];
  const QZ264E_RC_PREDICTOR *p1 = &rc->pstRowPred[1];
  const double q = QZ264E_RcQScale(qp);
  for (int32_t r = row + 1; r < range[1]; r++) {
    const int32_t c = cur->piRowSatd[r];
    double ps = (p0->dOffset + p0->dCoeff * c) / (q * p0->dCount);
    if (rc->iSliceType == QZ264E_SLICE_I) {
      sum += ps;
      continue;
    }
    const double rq = prev->pfRowQp[r];
    if (rq <= qp) {
      const int32_t cp = prev->piRowSatd[r];
      if (rc->iSliceType == QZ264E_SLICE_P && prev->iSliceType == rc->iSliceType && cp > 0 && abs(cp - c) < c / 2) {
        // 64-bit product: row bits times row cost overflows 32 bits.
        const double pt = static_cast<double>(static_cast<int64_t>(prev->piRowBits[r]) * c / cp) *
                          QZ264E_RcQScale(rq) / q;
        if (pt != 0) {
          ps = (ps + pt) / 2;
        }
      }
      sum += ps;
    } else {
      sum += ps + (p1->dOffset + p1->dCoeff * c) / (q * p1->dCount);
    }
  }
  return sum;
}

int32_t QZ264E_SetRoiParam(void) { return 0; }
