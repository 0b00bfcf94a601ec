// Rate-control stand-in: the least the frame flow needs for intra pictures.
// A fixed QP when the QP range is one value; otherwise one initial QP from
// the bits per pixel of the target, clamped to the range; every macroblock
// takes the frame QP. The model of the next issue replaces this file.
#include <math.h>

#include "qz264e_internal.h"

namespace {

// QP at which an intra picture of this many bits per pixel is expected.
const double kRefBitsPerPixel = 0.3;
const double kRefQp = 26.0;

int32_t InitialQp(const QZ264E_SLICE_CONTEXT *ctx) {
  const QZ264E_RC_CONTEXT *rc = &ctx->rc;
  if (rc->dMinQp == rc->dMaxQp) {
    return static_cast<int32_t>(rc->dMinQp);
  }
  const double pixels = static_cast<double>(ctx->cfg.iCodedWidth) * ctx->cfg.iCodedHeight;
  const double bpp = rc->iBitRate / (static_cast<double>(ctx->cfg.stCtrl.fFrameRate) * pixels);
  double qp = kRefQp - 6.0 * log2(bpp / kRefBitsPerPixel);
  if (!(qp >= rc->dMinQp)) {
    qp = rc->dMinQp;
  }
  if (qp > rc->dMaxQp) {
    qp = rc->dMaxQp;
  }
  return static_cast<int32_t>(lround(qp));
}

}  // namespace

void QZ264E_RcInit(QZ264E_SLICE_CONTEXT *ctx) {
  ctx->rc.iFrameQp = 0;
  ctx->rc.iMbQp = 0;
  ctx->rc.ullQpSum = 0;
}

void QZ264E_RcReset(QZ264E_SLICE_CONTEXT *ctx) {
  ctx->rc.fMaxQp = static_cast<float>(ctx->rc.dMaxQp);
  ctx->rc.bSkipUpdate = 0;
  ctx->rc.bNoMbQpUpdate = 0;
  ctx->rc.ullQpSum = 0;
}

void QZ264E_RcSetBitRate(QZ264E_SLICE_CONTEXT *ctx) { ctx->rc.fMaxQp = static_cast<float>(ctx->rc.dMaxQp); }

int32_t QZ264E_RcFrameStart(QZ264E_SLICE_CONTEXT *ctx) {
  ctx->rc.iFrameQp = InitialQp(ctx);
  ctx->rc.iMbQp = ctx->rc.iFrameQp;
  ctx->rc.ullQpSum = 0;
  return ctx->rc.iFrameQp;
}

int32_t QZ264E_RcMbQp(QZ264E_SLICE_CONTEXT *ctx, int32_t mbIndex) {
  (void)mbIndex;
  return ctx->rc.iFrameQp;
}

void QZ264E_RcMbEnd(QZ264E_SLICE_CONTEXT *ctx, int32_t mbIndex, uint32_t bits) {
  (void)mbIndex;
  (void)bits;
  ctx->rc.ullQpSum += static_cast<uint64_t>(ctx->rc.iMbQp);
}

void QZ264E_RcFrameEnd(QZ264E_SLICE_CONTEXT *ctx, uint32_t frameBits) {
  (void)ctx;
  (void)frameBits;
}
