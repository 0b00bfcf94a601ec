// Pre-analysis stand-in: every picture is an IDR picture of cost 0 until the
// pre-analysis of the next issue (low-resolution pictures, frame costs,
// adaptive QP) replaces this file.
#include "qz264e_internal.h"

void QZ264E_InitPreProc(QZ264E_SLICE_CONTEXT *ctx) { (void)ctx; }

int32_t QZ264E_PreAnalyse(QZ264E_ENCODER *enc, uint32_t forceIdr) {
  (void)forceIdr;
  enc->fs.dPicCost = 0;
  enc->fs.iFramesSinceIdr = 0;
  return 0;
}
