// Pre-analysis of a picture at half resolution against the last reference
// picture: IDR decision (key interval or forced), picture cost, motion
// measure, intra ratio, per-macroblock pre-type flags, labels from the
// caller's rectangles, luma energy for adaptive QP; the same machinery runs
// the pre-processing pass of IQZ264E_PreProcEncode.
#include <math.h>
#include <string.h>

#include "qz264e_internal.h"
#include "secbnd.h"

namespace {

// Does double duty: it caps the lesser cost of a block, and it stands in for an inter or intra
// cost that was not computed, so that the other one wins the comparison.
const int32_t kCap = QZ264E_PRE_COST_CAP;
const int32_t kMargin = QZ264E_PRE_MARGIN;
const int32_t kSearchQp = 26;

// Clamps c between the smaller and the larger of a and b, which is the median: for 5, 1, 9 the 9
// is clamped to 5.
inline int32_t Median3(int32_t a, int32_t b, int32_t c) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

// An 8x8 block at half resolution covers one 16x16 macroblock of the picture, so block counts and
// indices here are also macroblock counts and indices.
inline int32_t BlocksWide(const QZ264E_PREANALYSIS *pre) { return static_cast<int32_t>(pre->uiWidth / 8); }
inline int32_t BlocksHigh(const QZ264E_PREANALYSIS *pre) { return static_cast<int32_t>(pre->uiHeight / 8); }

// Counts the margin rows above and below. The side margins have to fit into the part of the stride
// beyond the picture width.
uint32_t LowresPlaneBytes(uint32_t stride, uint32_t height) { return stride * (height + 2 * kMargin); }

// Compares position by position, so the same rectangles in another order count as a change. Two
// empty lists are equal.
bool SameRects(const QZ264E_RECT *a, const QZ264E_RECT *b, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height) {
      return false;
    }
  }
  return true;
}

// Labels the macroblocks of a pixel rectangle, clipped to the picture.
void LabelRect(QZ264E_PREANALYSIS *pre, const QZ264E_RECT &r, uint8_t label) {
  // Origin and size are each cut down to whole macroblocks: x = 20 with width 40 gives columns 1
  // and 2, and a width below 16 labels nothing. Where rectangles overlap, the label written last
  // stays.
  const int32_t bw = BlocksWide(pre);
  const int32_t bh = BlocksHigh(pre);
  int32_t x0 = r.x / 16;
  int32_t y0 = r.y / 16;
  int32_t x1 = x0 + r.width / 16;
  int32_t y1 = y0 + r.height / 16;
  x0 = x0 < 0 ? 0 : x0;
  y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > bw ? bw : x1;
  y1 = y1 > bh ? bh : y1;
  for (int32_t y = y0; y < y1; y++) {
    for (int32_t x = x0; x < x1; x++) {
      pre->pucLabel[x + bw * y] = label;
    }
  }
}

// Rounds as LabelRect does, so both agree on which blocks belong to a rectangle.
bool InsideRect(const QZ264E_RECT &r, int32_t x, int32_t y) {
  const int32_t x0 = r.x / 16;
  const int32_t y0 = r.y / 16;
  return x >= x0 && x < x0 + r.width / 16 && y >= y0 && y < y0 + r.height / 16;
}

// Sets the search context on block (x, y): source copy, reference block,
// vector limits (a block may lie 4 pixels outside the picture), costs
// around the predictor.
void SetupSearch(QZ264E_SLICE_CONTEXT *ctx, int32_t x, int32_t y, int32_t mvpX, int32_t mvpY) {
  // Must run for every block before its search, because the cost pointers, the limits and the
  // source copy all belong to one block and one predictor.
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  QZ264E_ME_CTX *me = &pre->stMe;
  const int32_t stride = static_cast<int32_t>(pre->uiStride);
  const int32_t off = pre->iOrigin + 8 * y * stride + 8 * x;
  const uint8_t *src = pre->stCur.pPlane + off;
  for (int32_t r = 0; r < 8; r++) {
    memcpy(pre->pucSrcBlock + 16 * r, src + r * stride, 8);
  }
  me->apRefY[0] = pre->stRef.pPlane + off;
  me->iStrideY = stride;
  int16_t *l = pre->asMvLimit;
  // Limits are in quarter samples. For x = 0 the minimum is -16, four samples left of the picture;
  // with a width of 960 the maximum is 4 * (960 - 8 + 4) = 3824. The plane margins supply the
  // samples outside the picture.
  l[QZ264E_MVLIM_FPEL_MIN_X] = static_cast<int16_t>(-4 * (8 * x + 4));
  l[QZ264E_MVLIM_FPEL_MAX_X] = static_cast<int16_t>(4 * (static_cast<int32_t>(pre->uiWidth) - 8 - 8 * x + 4));
  l[QZ264E_MVLIM_FPEL_MIN_Y] = static_cast<int16_t>(-4 * (8 * y + 4));
  l[QZ264E_MVLIM_FPEL_MAX_Y] = static_cast<int16_t>(4 * (static_cast<int32_t>(pre->uiHeight) - 8 - 8 * y + 4));
  // Every searched vector stays within the cost table around the predictor.
  const int32_t span = 8188;
  const int32_t box[4][2] = {{QZ264E_MVLIM_FPEL_MIN_X, mvpX - span}, {QZ264E_MVLIM_FPEL_MIN_Y, mvpY - span},
                             {QZ264E_MVLIM_FPEL_MAX_X, mvpX + span}, {QZ264E_MVLIM_FPEL_MAX_Y, mvpY + span}};
  // Each pass narrows one axis, its minimum by entry k and its maximum by entry k + 2. Without
  // this a vector far from the predictor would index outside the motion cost table.
  for (int32_t k = 0; k < 2; k++) {
    if (l[box[k][0]] < box[k][1]) l[box[k][0]] = static_cast<int16_t>(box[k][1]);
    if (l[box[k + 2][0]] > box[k + 2][1]) l[box[k + 2][0]] = static_cast<int16_t>(box[k + 2][1]);
  }
  l[QZ264E_MVLIM_MIN_X] = l[QZ264E_MVLIM_CLIP_MIN_X] = l[QZ264E_MVLIM_FPEL_MIN_X];
  l[QZ264E_MVLIM_MAX_X] = l[QZ264E_MVLIM_CLIP_MAX_X] = l[QZ264E_MVLIM_FPEL_MAX_X];
  l[QZ264E_MVLIM_MIN_Y] = l[QZ264E_MVLIM_CLIP_MIN_Y] = l[QZ264E_MVLIM_FPEL_MIN_Y];
  l[QZ264E_MVLIM_MAX_Y] = l[QZ264E_MVLIM_CLIP_MAX_Y] = l[QZ264E_MVLIM_FPEL_MAX_Y];
  me->psMvLimit = l;
  const uint16_t *centre = ctx->stQuant.apMvCost[kSearchQp];
  // Shifting the table centre by the predictor lets the search index with the vector itself and
  // still get the cost of its difference from the predictor. With predictor 12, entry 12 is the
  // centre, which is cost of difference 0.
  me->pusMvCostX = centre - mvpX;
  me->pusMvCostY = centre - mvpY;
  me->stMvp[0] = static_cast<int16_t>(mvpX);
  me->stMvp[1] = static_cast<int16_t>(mvpY);
}

// Predictor of block (x, y): median of left, top, top-right (top-left in
// the last column); nothing above the context's first row.
void Predictor(const QZ264E_PREANALYSIS *pre, int32_t x, int32_t y, int32_t *px, int32_t *py) {
  // Reads vectors already stored for the current picture, so blocks must be visited in raster
  // order and each vector stored before the next block. In a context's first row two of the three
  // inputs are zero, which makes the predictor zero whatever the left vector is.
  const int32_t bw = BlocksWide(pre);
  const int16_t(*mv)[2] = pre->stCur.pMv;
  int32_t a[2] = {0, 0}, b[2] = {0, 0}, c[2] = {0, 0};
  if (x > 0) {
    a[0] = mv[y * bw + x - 1][0];
    a[1] = mv[y * bw + x - 1][1];
  }
  // The rows above belong to another context that may be writing them at this moment. Reading them
  // would make the result depend on thread timing.
  if (y > pre->iFirstRow) {
    const int32_t top = (y - 1) * bw + x;
    b[0] = mv[top][0];
    b[1] = mv[top][1];
    const int32_t tr = x + 1 < bw ? top + 1 : (x > 0 ? top - 1 : top);
    c[0] = mv[tr][0];
    c[1] = mv[tr][1];
  }
  *px = Median3(a[0], b[0], c[0]);
  *py = Median3(a[1], b[1], c[1]);
}

// One low-resolution sample from a 2 x 2 block: the columns' rounded means,
// then theirs (the downsample kernel's rounding).
inline uint8_t Average2x2(int32_t topLeft, int32_t topRight, int32_t bottomLeft, int32_t bottomRight) {
  // Rounding twice is not the same as rounding the exact mean: 0, 0, 0, 1 gives column means 0 and
  // 1 and a result of 1, where (sum + 2) >> 2 gives 0.
  return static_cast<uint8_t>((((topLeft + bottomLeft + 1) >> 1) + ((topRight + bottomRight + 1) >> 1) + 1) >> 1);
}

// Half-sample vectors around the found one. Halving the picture halves
// every motion: a page moved by an odd number of pixels lies between the
// samples of the reference, and a sharp page's full-sample cost is then many
// times what the picture costs to code. The block is made again from the
// picture one pixel to the right, below, or both (the same 2 x 2 average),
// which the reference holds at full samples when the motion is odd; a match
// there at vector v is a match of the block at v minus half a sample.
void HalfSampleRefine(QZ264E_SLICE_CONTEXT *ctx, int32_t bx, int32_t by) {
  // Starts from the vector and cost that the full-sample search left in stMe and replaces them if
  // a half-sample position is cheaper. It needs the full-size luma planes of context 0, not the
  // low-resolution picture.
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  QZ264E_ME_CTX *me = &pre->stMe;
  const QZ264E_FRAME_STATE *fs = &ctx->apContexts[0]->fs;
  const uint8_t *luma = fs->apSrc[0];
  const int32_t ls = fs->aiSrcStride[0];
  const int16_t *l = pre->asMvLimit;
  const int32_t cx = me->stMv[0];
  const int32_t cy = me->stMv[1];
  // The last column and row of the picture stand in for those beyond it,
  // as in the margins of the low-resolution planes.
  const int32_t maxX = 2 * static_cast<int32_t>(pre->uiWidth) - 1;
  const int32_t maxY = 2 * static_cast<int32_t>(pre->uiHeight) - 1;
  uint8_t *blk = pre->pucPredBlock;
  int32_t best = me->iCost;
  int32_t mx = cx;
  int32_t my = cy;
  for (int32_t phase = 1; phase <= 3; phase++) {
    // Phase 1 is the shift to the right, 2 the shift down, 3 both.
    const int32_t hx = phase & 1;
    const int32_t hy = phase >> 1;
    for (int32_t r = 0; r < 8; r++) {
      const int32_t y0 = 16 * by + hy + 2 * r;
      const uint8_t *p = luma + static_cast<ptrdiff_t>(y0) * ls;
      // With a height in whole blocks, y0 itself stays inside the picture, so only the second row
      // needs the clamp; the second column is treated the same way.
      const uint8_t *q = luma + static_cast<ptrdiff_t>(y0 + 1 < maxY ? y0 + 1 : maxY) * ls;
      for (int32_t c = 0; c < 8; c++) {
        const int32_t x0 = 16 * bx + hx + 2 * c;
        const int32_t x1 = x0 + 1 < maxX ? x0 + 1 : maxX;
        const int32_t a = p[x0], b = p[x1], d = q[x0], e = q[x1];
        blk[16 * r + c] = Average2x2(a, b, d, e);
      }
    }
    // Matched at the full samples cx and cx + 4 (quarter samples) of the
    // reference, the block itself lies at cx - 2 and cx + 2.
    for (int32_t oy = 0; oy <= hy; oy++) {
      for (int32_t ox = 0; ox <= hx; ox++) {
        const int32_t rx = cx + 4 * ox;
        const int32_t ry = cy + 4 * oy;
        // Example with cx = 8 and hx = 1: the reference is read at 8 and 12, and the vectors are 6
        // and 10, that is 1.5 and 2.5 samples around the starting 2.
        const int32_t vx = rx - 2 * hx;
        const int32_t vy = ry - 2 * hy;
        // Since v is never greater than r, checking r against the maxima and v against the minima
        // keeps both the samples read and the vector stored within the limits.
        if (rx > l[QZ264E_MVLIM_FPEL_MAX_X] || ry > l[QZ264E_MVLIM_FPEL_MAX_Y] || vx < l[QZ264E_MVLIM_FPEL_MIN_X] ||
            vy < l[QZ264E_MVLIM_FPEL_MIN_Y]) {
          continue;
        }
        const uint8_t *ref = me->apRefY[0] + (rx >> 2) + static_cast<int64_t>(ry >> 2) * me->iStrideY;
        const int32_t cost = me->pfSad(blk, 16, ref, me->iStrideY) + me->pusMvCostX[vx] + me->pusMvCostY[vy];
        // The strict comparison keeps the full-sample vector, or the earlier phase, when costs are
        // equal.
        if (cost < best) {
          best = cost;
          mx = vx;
          my = vy;
        }
      }
    }
  }
  me->iCost = best;
  me->stMv[0] = static_cast<int16_t>(mx);
  me->stMv[1] = static_cast<int16_t>(my);
}

// Full-sample low-resolution search of block (x, y) from the candidates;
// returns the biased inter cost (at least 1), the vector in mv.
int32_t SearchBlock(QZ264E_SLICE_CONTEXT *ctx, int32_t x, int32_t y, int16_t (*cand)[2], int32_t count,
                    bool diamond, int16_t mv[2]) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  QZ264E_ME_CTX *me = &pre->stMe;
  int32_t px = 0, py = 0;
  Predictor(pre, x, y, &px, &py);
  SetupSearch(ctx, x, y, px, py);
  // Rates the candidates and leaves the best one in stMe, which the refinement steps then improve
  // in place.
  GetMeStartPointFPel(me, count, cand);
  // A cost of 149 or less is good enough to end the search at the best candidate; this is where
  // most of the time is saved on still content.
  if (diamond && me->iCost > 149) {
    DiamondSearch(me, static_cast<int32_t>(pre->uiSearchRange / 2));
    // Under RC type 1 and 2 the rows' guard reads the rows' part of the
    // picture cost as its progress, and is kept on the full-sample costs.
    if (me->iCost > 149 && ctx->cfg.stCtrl.eRcType == IQZ264E_RC_TYPE_0) {
      HalfSampleRefine(ctx, x, y);
    }
  }
  const int32_t best = me->iCost;
  int64_t cost;
  // The result is the match cost without the vector's rate, plus a bias: 2 less for the zero
  // vector, 3 more for any other. A best cost of 100 with a vector rate of 20 becomes 83 for a
  // moving block. The bias leans later decisions towards standing still.
  if (me->stMv[0] == 0 && me->stMv[1] == 0) {
    cost = static_cast<int64_t>(best) - 2;
  } else {
    cost = static_cast<int64_t>(best) - 2 < 2147483647 - 5 ? static_cast<int64_t>(best) + 3 : best;
  }
  cost -= me->pusMvCostX[me->stMv[0]] + me->pusMvCostY[me->stMv[1]];
  mv[0] = me->stMv[0];
  mv[1] = me->stMv[1];
  // The floor of 1 keeps a searched block apart from the pure background blocks that FrameCost
  // sets to 0 without a search.
  return cost < 1 ? 1 : static_cast<int32_t>(cost > 2147483647 ? 2147483647 : cost);
}

// The usual search: the predictor and the zero vector as candidates, followed by the diamond
// steps.
void SearchWithPredictor(QZ264E_SLICE_CONTEXT *ctx, int32_t x, int32_t y, int32_t *inter, int16_t mv[2]) {
  int32_t px = 0, py = 0;
  Predictor(&ctx->stPre, x, y, &px, &py);
  int16_t cand[2][2] = {{static_cast<int16_t>(px), static_cast<int16_t>(py)}, {0, 0}};
  *inter = SearchBlock(ctx, x, y, cand, 2, true, mv);
}

// Turns block coordinates into an offset from the start of the plane, as QZ264E_LowresIntraCost
// expects. For blocks at the picture edge the margins must already be filled.
int32_t IntraAt(QZ264E_SLICE_CONTEXT *ctx, int32_t x, int32_t y) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  const int32_t off = pre->iOrigin + 8 * y * static_cast<int32_t>(pre->uiStride) + 8 * x;
  return QZ264E_LowresIntraCost(pre, &ctx->dsp, off);
}

// Weights have 8 fractional bits, so 256 leaves a cost as it is; weight 128 turns 101 into 51,
// rounded to nearest.
inline int32_t Weighted(uint32_t w, int32_t cost) {
  return static_cast<int32_t>((static_cast<int64_t>(w) * cost + 128) >> 8);
}

// Steps 6 to 10 of a block: sums, flags, cost map.
void FinishBlock(QZ264E_SLICE_CONTEXT *ctx, int32_t x, int32_t y, int32_t inter, int32_t intra, bool pureBgd,
                 int32_t staticThreshold, bool idr) {
  // Takes the two costs of a finished block into the sums and the per-macroblock maps. The block's
  // vector must already be in stCur.pMv, since SetPreMBype reads it.
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  const int32_t bw = BlocksWide(pre);
  const int32_t bh = BlocksHigh(pre);
  const int32_t idx = x + bw * y;
  int32_t lesser = intra < inter ? intra : inter;
  lesser = lesser > kCap ? kCap : lesser;
  // Counts interior blocks only, to match the (bw - 2) * (bh - 2) that QZ264E_FrameCostTotals
  // divides by.
  if (x >= 1 && x <= bw - 2 && y >= 1 && y <= bh - 2 && intra < inter) {
    pre->iIntraCount++;
  }
  // A skipped pure background block keeps the flags at the 0 that StartRows wrote.
  if (!pureBgd) {
    SetPreMBype(pre, idx, inter, intra, staticThreshold);
  }
  SetPreMBypeAndMbIntraFlag(pre, idx, inter, intra);
  const uint32_t w = pre->pusWeight[idx];
  const int32_t wl = Weighted(w, lesser);
  const int32_t wi = Weighted(w, intra);
  pre->llLesserSum += wl;
  pre->llIntraSum += wi;
  // An IDR picture has no inter coding, so its map holds the intra cost even where the capped
  // lesser cost is smaller.
  pre->puiCost[idx] = static_cast<uint32_t>(idr ? wi : wl);
  if (inter > 140) {
    pre->iHighCount++;
  }
}

// Clears this context's sums, and in the shared maps only its own rows, because other contexts may
// already be filling theirs. SetPreMBype ORs into the flags and so relies on the clearing.
void StartRows(QZ264E_PREANALYSIS *pre) {
  pre->llLesserSum = pre->llIntraSum = pre->llMvSum = 0;
  pre->iIntraCount = pre->iHighCount = 0;
  const int32_t bw = BlocksWide(pre);
  for (int32_t y = pre->iFirstRow; y <= pre->iLastRow; y++) {
    for (int32_t x = 0; x < bw; x++) {
      pre->puiPreType[x + bw * y] = 0;
      pre->stCur.pMv[x + bw * y][0] = 0;
      pre->stCur.pMv[x + bw * y][1] = 0;
    }
  }
}

void EndRows(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  const int32_t n = BlocksWide(pre) * BlocksHigh(pre);
  // Divides by the blocks of the whole picture and not by the context's own rows, so that
  // RunContexts can simply add the ratios of the contexts.
  pre->fHighCostRatio = n > 0 ? static_cast<float>(pre->iHighCount) / static_cast<float>(n) : 0.0f;
  QZ264E_FrameCostTotals(ctx, pre->iIntraCount, pre->llIntraSum, pre->llLesserSum, pre->llMvSum);
}

// Context 0's record into a further context, which keeps its own search
// context and block scratch: the contexts analyse at the same time.
void TakeRecord(QZ264E_SLICE_CONTEXT *ctx, const QZ264E_ENCODER *enc) {
  // The assignment copies pointers too, so afterwards every context writes into the maps of
  // context 0. Search state and scratch blocks are saved first because sharing them would let
  // threads overwrite each other's samples.
  const QZ264E_ME_CTX me = ctx->stPre.stMe;
  uint8_t *src = ctx->stPre.pucSrcBlock;
  uint8_t *pred = ctx->stPre.pucPredBlock;
  ctx->stPre = enc->stPre;
  ctx->stPre.stMe = me;
  ctx->stPre.pucSrcBlock = src;
  ctx->stPre.pucPredBlock = pred;
}

// Fits a row analysis to the pool's job signature. F is a template argument, so the job needs no
// more than the context pointer.
template <void (*F)(QZ264E_SLICE_CONTEXT *)>
int64_t FrameCostJob(void *arg) {
  F(static_cast<QZ264E_SLICE_CONTEXT *>(arg));
  return 0;
}

// Row split of step 9: the further contexts take context 0's record (their
// own search context kept) and analyse their rows as pool jobs beside
// context 0 on this thread; then their measures go into context 0's. Each
// writes only its own blocks' map entries, and no predictor looks above a
// context's first row.
template <void (*F)(QZ264E_SLICE_CONTEXT *)>
void RunContexts(QZ264E_ENCODER *enc) {
  const int32_t t = enc->cfg.iSliceThreads < 1 ? 1 : enc->cfg.iSliceThreads;
  const int32_t bh = BlocksHigh(&enc->stPre);
  // Read before the analysis, together with the motion measure, which an IDR picture has to hand
  // on unchanged to the next picture.
  const bool idr = enc->stPre.llFramesSinceIdr == 0;
  const double keptMotion = enc->stPre.dMotion;
  for (int32_t i = 0; i < t; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    if (i > 0) {
      TakeRecord(ctx, enc);
      // FrameCost reads the input arguments from its own context's frame state, which is not part
      // of the record just copied.
      ctx->fs.stIn = enc->fs.stIn;
    }
    // Rows are split evenly and the last context takes the remainder: 68 rows on 3 contexts give
    // 0-21, 22-43 and 44-67. With fewer rows than contexts the earlier ones get an empty range and
    // the last one does the whole picture.
    ctx->stPre.iFirstRow = i * (bh / t);
    ctx->stPre.iLastRow = i == t - 1 ? bh - 1 : (i + 1) * (bh / t) - 1;
  }
  bool queued[QZ264E_MAX_THREADS] = {};
  for (int32_t i = 1; i < t; i++) {
    // A job that the pool does not accept is remembered as not queued, and the loop after F(enc)
    // runs it on this thread.
    queued[i] = enc->pThreadPool != nullptr &&
                QZ264ThreadpoolRun(enc->pThreadPool, FrameCostJob<F>, enc->apContexts[i]) == 0;
  }
  F(enc);
  // Every context has to be finished before its measures are added below; reading them earlier
  // would race with the jobs.
  for (int32_t i = 1; i < t; i++) {
    if (queued[i]) {
      QZ264ThreadpoolWait(enc->pThreadPool, enc->apContexts[i]);
    } else {
      F(enc->apContexts[i]);  // no pool record free: this thread does it
    }
  }
  for (int32_t i = 1; i < t; i++) {
    const QZ264E_PREANALYSIS *p = &enc->apContexts[i]->stPre;
    // Cost and ratios can be summed because each context measured its own rows against
    // whole-picture denominators.
    enc->stPre.iPicCost += p->iPicCost;
    // An IDR picture keeps its motion measure: the copies add nothing.
    enc->stPre.dMotion += idr ? 0.0 : p->dMotion;
    enc->stPre.dIntraRatio += p->dIntraRatio;
    enc->stPre.fHighCostRatio += p->fHighCostRatio;
  }
  if (idr) {
    enc->stPre.dMotion = keptMotion;
  }
}

// Context 0's record into the further contexts (their own search context
// and rows kept), for the slice loops of the picture.
void ShareRecord(QZ264E_ENCODER *enc) {
  // Runs after the measures are merged and the decisions made, so that the slice loops see the
  // final record. Each context's row range is put back, since the copy brings in that of context
  // 0.
  for (int32_t i = 1; i < enc->cfg.iSliceThreads; i++) {
    QZ264E_SLICE_CONTEXT *ctx = enc->apContexts[i];
    const int32_t first = ctx->stPre.iFirstRow;
    const int32_t last = ctx->stPre.iLastRow;
    TakeRecord(ctx, enc);
    ctx->stPre.iFirstRow = first;
    ctx->stPre.iLastRow = last;
  }
}

// Exchanges the descriptors, with their plane and vector pointers and sequence numbers; no samples
// are copied.
void SwapLowres(QZ264E_PREANALYSIS *pre) {
  const QZ264E_LOWRES_PICTURE t = pre->stCur;
  pre->stCur = pre->stRef;
  pre->stRef = t;
}

// Goes through memcpy because the field may lie at an odd address. The value is read in the byte
// order of the machine.
inline int16_t ReadS16(const uint8_t *p) {
  int16_t v;
  memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

// Fractional steps for QZ264E_QpOffsetWeight, stored without the leading 256 that it adds back.
const uint8_t EXP2_LUT[64] = {
    0, 3, 6, 8, 11, 14, 17, 20, 23, 26, 29, 32, 36, 39, 42, 45,
    48, 52, 55, 58, 62, 65, 69, 72, 76, 80, 83, 87, 91, 94, 98, 102,
    106, 110, 114, 118, 122, 126, 130, 135, 139, 143, 147, 152, 156, 161, 165, 170,
    175, 179, 184, 189, 194, 198, 203, 208, 214, 219, 224, 229, 234, 240, 245, 250,
};

// Turns a QP offset into a cost weight with 256 as 1.0, halving it for every 6 steps up. Offset 0
// gives i = 512 and weight 256, offset +6 gives i = 448 and 128, offset -6 gives i = 576 and 512.
// Very large positive offsets end at 0, very large negative ones at 0xFFFF.
uint16_t QZ264E_QpOffsetWeight(float offset) {
  const int32_t i = static_cast<int32_t>(offset * (-64.0f / 6.0f) + 512.5f);
  if (i < 0) {
    return 0;
  }
  if (i > 1023) {
    return 0xFFFF;
  }
  // The low 6 bits of i select the fraction and the rest the power of two. Offset -3 gives i =
  // 544: entry 32 is 106, so (106 + 256) << 8 >> 8 = 362, about 1.41 times 256.
  const uint64_t w = (static_cast<uint64_t>(EXP2_LUT[i & 63]) + 256) << (i >> 6);
  const uint64_t v = w >> 8;
  return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v);
}

// Scratch that each context needs for itself, taken from its own allocator. The source block has a
// pitch of 16; the prediction buffer has a pitch of 32, with room for a row above and a column to
// the left of the block.
void QZ264E_InitPreProcScratch(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  QZ264E_MM *mm = &ctx->stMM;
  pre->pucSrcBlock = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, 16 * 8, 16));
  pre->pucPredBlock = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, 32 * 10, 16));
  pre->stMe.pucPredY = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, 32 * 16, 16));
}

// Allocates for the aligned size, while QZ264E_SetPreProc lays out the planes for the coded size.
// The coded size must therefore not exceed the aligned one, or the maps and planes are too small.
void QZ264E_InitPreProc(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  QZ264E_MM *mm = &ctx->stMM;
  const uint32_t a = ctx->cfg.uiAlign;
  const uint32_t w = static_cast<uint32_t>(ctx->cfg.iAlignedWidth) / 2;
  const uint32_t h = static_cast<uint32_t>(ctx->cfg.iAlignedHeight) / 2;
  // Rounds width + 64 up to a multiple of the alignment, which must be a power of two. Width 960
  // with alignment 64 gives 1024.
  const uint32_t stride = (a + 63 + w) & ~(a - 1);
  const uint32_t mbs = static_cast<uint32_t>(ctx->cfg.iAlignedWidth / 16) * static_cast<uint32_t>(ctx->cfg.iAlignedHeight / 16);
  QZ264E_LOWRES_PICTURE *pics[2] = {&pre->stCur, &pre->stRef};
  for (QZ264E_LOWRES_PICTURE *p : pics) {
    p->pPlane = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, LowresPlaneBytes(stride, h), a));
    // Four bytes a macroblock: two 16-bit vector components.
    p->pMv = static_cast<int16_t(*)[2]>(QZ264E_MmMalloc(mm, mbs * 4, 16));
  }
  pre->puiPreType = static_cast<uint32_t *>(QZ264E_MmMalloc(mm, mbs * 4, a));
  pre->puiEnergy = static_cast<uint32_t *>(QZ264E_MmMalloc(mm, mbs * 4, 64));  // 32-aligned at least
  pre->pfQpOffset = static_cast<float *>(QZ264E_MmMalloc(mm, mbs * 4, 16));
  pre->pusWeight = static_cast<uint16_t *>(QZ264E_MmMalloc(mm, mbs * 2, 16));
  pre->puiCost = static_cast<uint32_t *>(QZ264E_MmMalloc(mm, mbs * 4, 16));
  pre->puiIntraCand = static_cast<uint32_t *>(QZ264E_MmMalloc(mm, mbs * 4, 16));
  pre->pucLabel = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs, 16));
  pre->pstResults =
      static_cast<QZ264E_PREANALYSIS_MB *>(QZ264E_MmMalloc(mm, mbs * sizeof(QZ264E_PREANALYSIS_MB), 16));
  QZ264E_InitPreProcScratch(ctx);
  // A pre-processing instance has no picture buffers: the padded luma of
  // an input whose size is not a multiple of 16 is made here.
  if (ctx->cfg.bPreprocFlag != 0 && ctx->stPadPic.apY[0] == nullptr) {
    ctx->stPadPic.apY[0] = static_cast<uint8_t *>(QZ264E_MmMalloc(mm, mbs * 256, 16));
  }
  ctx->uiPreprocSeqNum = 0;
}

// Sets layout and search state for the current configuration and resets the per-macroblock
// weights. The buffers must exist already, as it writes the maps and takes the address of the
// scratch block.
void QZ264E_SetPreProc(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  const uint32_t a = ctx->cfg.uiAlign;
  // A quality outside 0 to 2 is treated as 1, which keeps the table index in range.
  const int32_t q = ctx->cfg.stCtrl.iQuality >= 0 && ctx->cfg.stCtrl.iQuality <= 2 ? ctx->cfg.stCtrl.iQuality : 1;
  pre->iBlockSize = 8;
  pre->uiWidth = static_cast<uint32_t>(ctx->cfg.iCodedWidth) / 2;
  pre->uiHeight = static_cast<uint32_t>(ctx->cfg.iCodedHeight) / 2;
  pre->uiStride = (a + 63 + pre->uiWidth) & ~(a - 1);
  // Offset of the first picture sample: kMargin rows down and kMargin samples to the right.
  pre->iOrigin = static_cast<int32_t>(pre->uiStride + 1) * kMargin;
  // diamond steps and fast skip of the quality level, as the analysis has them
  pre->uiSearchRange = static_cast<uint32_t>(QZ264E_ANALYSIS_CFG[q][QZ264E_CFG_DIA_ITERATIONS]);
  pre->bFastSkip = static_cast<uint32_t>(QZ264E_ANALYSIS_CFG[q][QZ264E_CFG_STATIC_FAST_SKIP]);
  // Starts at -1 so that the increment in QZ264E_PreAnalyse makes the first picture number 0, an
  // IDR picture.
  pre->llFramesSinceIdr = -1;
  pre->bPending = 0;
  QZ264E_ME_CTX *me = &pre->stMe;
  me->iShape = 3;
  me->iWidth = 8;
  me->iHeight = 8;
  // The search reads its source from the scratch block that SetupSearch fills, so this pointer
  // must follow the context's own scratch. TakeRecord keeps the two together.
  me->pucSrcY = pre->pucSrcBlock;
  me->pfSad = ctx->dsp.pfSad[QZ264E_BLK_8x8];
  me->pfSadM4 = ctx->dsp.pfSadM4[QZ264E_BLK_8x8];
  me->pfSadM3 = ctx->dsp.pfSadM3[QZ264E_BLK_8x8];
  me->iRefIdx = 0;
  const int32_t mbs = ctx->cfg.iMbCount;
  for (int32_t i = 0; i < mbs; i++) {
    // The neutral weight: costs pass through Weighted unchanged until AdaptQPFaceDet writes other
    // values.
    pre->pusWeight[i] = 256;
    pre->pfQpOffset[i] = 0.0f;
  }
}

namespace {

// Rows [first, end) of the low-resolution picture: the kernel takes every
// row but the last up to the last 16 columns, the rest is done here.
void LowresRows(const QZ264E_DSP_FXN *t, const uint8_t *luma, int32_t stride, QZ264E_PREANALYSIS *pre,
                int32_t first, int32_t end) {
  const int32_t w = static_cast<int32_t>(pre->uiWidth);
  const int32_t h = static_cast<int32_t>(pre->uiHeight);
  const int32_t ds = static_cast<int32_t>(pre->uiStride);
  uint8_t *dst = pre->stCur.pPlane + pre->iOrigin;
  // For a width of 960 the kernel is given 944 columns. A picture 16 samples wide or less is done
  // entirely by the loop below.
  const int32_t kw = w > 16 ? w - 16 : 0;
  const int32_t kernelEnd = end < h - 1 ? end : h - 1;
  if (kw > 0 && kernelEnd > first) {
    t->pfDownsample(dst + static_cast<ptrdiff_t>(first) * ds, ds, luma + static_cast<ptrdiff_t>(2 * first) * stride,
                    stride, kw, kernelEnd - first);
  }
  // Completes the rows: the last columns of most, and the whole of the picture's final row.
  // Average2x2 must round just as the kernel does, or a seam would appear where the two meet.
  for (int32_t y = first; y < end; y++) {
    const int32_t x0 = y < h - 1 ? kw : 0;
    const uint8_t *s0 = luma + static_cast<ptrdiff_t>(2 * y) * stride;
    const uint8_t *s1 = s0 + stride;
    for (int32_t x = x0; x < w; x++) {
      const int32_t a = s0[2 * x], b = s0[2 * x + 1], c = s1[2 * x], d = s1[2 * x + 1];
      dst[static_cast<ptrdiff_t>(y) * ds + x] = Average2x2(a, b, c, d);
    }
  }
}

// A band of the current picture's low-resolution rows, on a slice context.
void LowresBand(QZ264E_SLICE_CONTEXT *ctx, int32_t first, int32_t end) {
  // Source and target belong to context 0, whichever context runs the band. Bands write separate
  // rows and so need no locking.
  QZ264E_ENCODER *enc = ctx->apContexts[0];
  LowresRows(&enc->dsp, enc->fs.apSrc[0], enc->fs.aiSrcStride[0], &enc->stPre, first, end);
}

// GetLowreFrame of the current source planes, its rows in bands on the
// slice contexts.
void LowresFrame(QZ264E_ENCODER *enc) {
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  QZ264E_RunRowBands(enc, static_cast<int32_t>(pre->uiHeight), 1, LowresBand);
  // The borders repeat the edge samples, so they can only be made once all the bands have been
  // written.
  PlaneBorderExpand(pre->stCur.pPlane + pre->iOrigin, static_cast<int32_t>(pre->uiStride),
                    static_cast<int32_t>(pre->uiWidth), static_cast<int32_t>(pre->uiHeight));
}

}  // namespace

// The same result on the calling thread alone, from a plane the caller names instead of the
// encoder's source.
void GetLowreFrame(const QZ264E_DSP_FXN *t, const uint8_t *luma, int32_t stride, QZ264E_PREANALYSIS *pre) {
  LowresRows(t, luma, stride, pre, 0, static_cast<int32_t>(pre->uiHeight));
  PlaneBorderExpand(pre->stCur.pPlane + pre->iOrigin, static_cast<int32_t>(pre->uiStride),
                    static_cast<int32_t>(pre->uiWidth), static_cast<int32_t>(pre->uiHeight));
}

// Repeats the edge samples into a margin of kMargin on each side, so that searches and intra
// prediction may read outside the picture. Width and height must be at least 1.
void PlaneBorderExpand(uint8_t *origin, int32_t stride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; y++) {
    uint8_t *row = origin + static_cast<ptrdiff_t>(y) * stride;
    memset(row - kMargin, row[0], kMargin);
    memset(row + width, row[width - 1], kMargin);
  }
  const size_t bytes = static_cast<size_t>(width + 2 * kMargin);
  const uint8_t *first = origin - kMargin;
  const uint8_t *last = origin + static_cast<ptrdiff_t>(height - 1) * stride - kMargin;
  // Copies whole rows including the side margins made above, which also fills the corners. The
  // side loop therefore has to come first.
  for (int32_t k = 1; k <= kMargin; k++) {
    memcpy(origin - kMargin - static_cast<ptrdiff_t>(k) * stride, first, bytes);
    memcpy(origin + static_cast<ptrdiff_t>(height - 1 + k) * stride - kMargin, last, bytes);
  }
}

// Estimates intra cost as the cheapest of three predictions plus a fixed 5. The neighbours come
// from the source picture and not from coded samples, so a block does not depend on its neighbours
// having been coded.
int32_t QZ264E_LowresIntraCost(QZ264E_PREANALYSIS *pre, const QZ264E_DSP_FXN *t, int32_t blockOffset) {
  const int32_t stride = static_cast<int32_t>(pre->uiStride);
  const uint8_t *blk = pre->stCur.pPlane + blockOffset;
  for (int32_t r = 0; r < 8; r++) {
    memcpy(pre->pucSrcBlock + 16 * r, blk + r * stride, 8);
  }
  // Prediction block at row 1, column 16 of a pitch-32 buffer: the row
  // above holds the top-left pixel and the 16 above, column 15 the left.
  uint8_t *pred = pre->pucPredBlock + 32 + 16;
  // 17 bytes from the row above: the top-left sample, 8 above the block and 8 above and to the
  // right of it.
  memcpy(pred - 33, blk - stride - 1, 17);
  for (int32_t r = 0; r < 8; r++) {
    pred[32 * r - 1] = blk[r * stride - 1];
  }
  uint32_t cost[3] = {0, 0, 0};
  t->pfIntraSadM3[2](pre->pucSrcBlock, pred, cost);
  uint32_t best = cost[0] < cost[1] ? cost[0] : cost[1];
  best = cost[2] < best ? cost[2] : best;
  return static_cast<int32_t>(best) + 5;
}

// Adds the flags that the costs imply. Equal costs count as intra. The static flag also needs a
// zero vector, read from stCur.pMv, so the vector must be stored before the call.
void SetPreMBype(QZ264E_PREANALYSIS *pre, int32_t idx, int32_t inter, int32_t intra, int32_t staticThreshold) {
  uint32_t f = 0;
  if (intra <= inter) {
    f |= QZ264E_PRE_INTRA;
  } else {
    f |= QZ264E_PRE_INTER;
    if (inter > 300) {
      f |= QZ264E_PRE_INTER_DEAR;
    }
    if (inter < staticThreshold && pre->stCur.pMv[idx][0] == 0 && pre->stCur.pMv[idx][1] == 0) {
      f |= QZ264E_PRE_STATIC_ZERO;
    }
  }
  // Tested apart from the choice above: inter must not exceed the smaller of intra and 120. With
  // both costs at 100 a block gets the intra flag and this one as well.
  if (inter <= (intra < 120 ? intra : 120)) {
    f |= QZ264E_PRE_INTER_CHEAP;
  }
  pre->puiPreType[idx] |= f;
}

void SetPreMBypeAndMbIntraFlag(QZ264E_PREANALYSIS *pre, int32_t idx, int32_t inter, int32_t intra) {
  // Intra stays a candidate while it costs less than three times inter: for inter 100, an intra
  // cost of 299 sets the mark and 300 does not. The product needs 64 bits, because inter can be
  // 0x7FFFFFFF.
  pre->puiIntraCand[idx] = static_cast<int64_t>(intra) < 3 * static_cast<int64_t>(inter) ? 1u : 0u;
}

// Turns a context's sums into picture measures. A non-IDR picture costs its lesser sum and gets a
// new motion measure; an IDR picture costs its intra sum and leaves dMotion as it was.
void QZ264E_FrameCostTotals(QZ264E_SLICE_CONTEXT *ctx, int32_t intraCount, int64_t intraSum, int64_t lesserSum,
                            int64_t mvSum) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  const int64_t bw = BlocksWide(pre);
  const int64_t bh = BlocksHigh(pre);
  int64_t cost;
  if (pre->llFramesSinceIdr != 0) {
    cost = lesserSum;
    if (bw != 0 && bh != 0) {
      const double area = static_cast<double>(pre->uiWidth) * pre->uiHeight;
      // Mean vector length per block in low-resolution samples (vectors are in quarters), divided
      // by a factor that grows with the picture's side, so that the same relative motion gives a
      // similar value at different sizes. For 960 x 544 the factor is about 4.54.
      pre->dMotion = static_cast<double>(mvSum / 4) / (static_cast<double>(bw * bh) * sqrt(4.0 * area / 101376.0));
    }
  } else {
    cost = intraSum;
  }
  cost = cost < 1 ? 1 : (cost > 2147483647 ? 2147483647 : cost);
  pre->iPicCost = static_cast<int32_t>(cost);
  const int64_t interior = (bw - 2) * (bh - 2);
  // A picture without interior blocks keeps its earlier ratio, which avoids a division by zero.
  if (bw > 2 && bh > 2 && interior != 0) {
    pre->dIntraRatio = static_cast<double>(intraCount) / static_cast<double>(interior);
  }
}

// The encoding pass over a context's rows. Each block gets its costs from one of four sources:
// intra alone for an IDR picture, nothing for skipped background, the caller's pre-processing
// results, or a search. FinishBlock then records them.
void FrameCost(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  const int32_t bw = BlocksWide(pre);
  const bool idr = pre->llFramesSinceIdr == 0;
  const IQZ264E_INARGS *in = &ctx->fs.stIn;
  const bool blackFast = ctx->cfg.stCtrl.bBlackBorderFast != 0;
  StartRows(pre);
  for (int32_t y = pre->iFirstRow; y <= pre->iLastRow; y++) {
    for (int32_t x = 0; x < bw; x++) {
      const int32_t idx = x + bw * y;
      bool b = false;
      if (blackFast) {
        // The shortcut looks at the first two background rectangles only, and by their
        // coordinates, because QZ264E_PreAnalyse may have cleared the labels.
        for (uint32_t k = 0; k < 2 && k < in->uiPureBgdROINum; k++) {
          b = b || InsideRect(in->stPureBgdROI[k], x, y);
        }
      }
      const uint8_t label = pre->pucLabel[idx];
      const bool fromPreproc = pre->bUsePreproc == 1 && label == QZ264E_LABEL_PREPROC && pre->pPreProcMb != nullptr;
      const QZ264E_PREANALYSIS_MB *res = nullptr;
      if (fromPreproc) {
        const int32_t cw = pre->stCoordinate.iWidth / 16;
        // The result array covers just the pre-processed rectangle, row by row. With its origin at
        // (64, 32) and a width of 320, block (6, 3) is entry (6 - 4) + (3 - 2) * 20 = 22.
        res = &pre->pPreProcMb[(x - pre->stCoordinate.x / 16) + (y - pre->stCoordinate.y / 16) * cw];
      }
      int32_t inter = kCap;
      int32_t intra = kCap;
      int16_t mv[2] = {0, 0};
      if (idr) {
        intra = res != nullptr ? res->iIntraCost : IntraAt(ctx, x, y);
      } else if (b) {
        inter = intra = 0;
        pre->pucLabel[idx] = QZ264E_LABEL_PURE_BGD;
      } else if (res != nullptr) {
        mv[0] = res->stMv[0];
        mv[1] = res->stMv[1];
        inter = res->iInterCost;
        // Below 150 intra stays at kCap, so inter is chosen, the same threshold at which a
        // searched block goes without an intra estimate.
        if (inter >= 150) {
          intra = res->iIntraCost;
        }
      } else {
        SearchWithPredictor(ctx, x, y, &inter, mv);
        if (label == QZ264E_LABEL_PURE_BGD) {
          if (inter >= 2) {
            inter = kCap;
            intra = IntraAt(ctx, x, y);
          }
        } else if (inter > 149) {
          intra = IntraAt(ctx, x, y);
        }
        // Only searched blocks add motion, as the sum of absolute components in quarter samples.
        // Vectors taken from pre-processing results are stored but not counted.
        pre->llMvSum += (mv[0] < 0 ? -mv[0] : mv[0]) + (mv[1] < 0 ? -mv[1] : mv[1]);
      }
      // Stored before FinishBlock, which reads it for the static flag, and before the next block,
      // whose predictor uses it.
      pre->stCur.pMv[idx][0] = mv[0];
      pre->stCur.pMv[idx][1] = mv[1];
      FinishBlock(ctx, x, y, inter, intra, b, 50, idr);
    }
  }
  EndRows(ctx);
}

// The pre-processing pass over a context's rows. It also fills pstResults, and in fast mode uses
// decoder information to avoid searches. Without such information it works like the slow mode.
void QZ264E_FrameCost_SubFunc(QZ264E_SLICE_CONTEXT *ctx, uint32_t fast) {
  QZ264E_PREANALYSIS *pre = &ctx->stPre;
  const int32_t bw = BlocksWide(pre);
  const bool idr = pre->llFramesSinceIdr == 0;
  const uint8_t *dec = fast ? pre->stCur.pDecInfo : nullptr;
  const uint32_t curSeq = pre->stCur.uiSeqNum;
  const uint32_t refSeq = pre->stRef.uiSeqNum;
  StartRows(pre);
  for (int32_t y = pre->iFirstRow; y <= pre->iLastRow; y++) {
    for (int32_t x = 0; x < bw; x++) {
      const int32_t idx = x + bw * y;
      // Each macroblock has 6 bytes: the mode in byte 0 and the two 16-bit vector components at
      // bytes 2 and 4. A mode of -1 marks that there is no information.
      const uint8_t *info = dec != nullptr ? dec + 6 * idx : nullptr;
      const int32_t mode = info != nullptr ? info[0] : -1;
      int32_t inter = kCap;
      int32_t intra = kCap;
      int16_t mv[2] = {0, 0};
      if (idr) {
        // Modes 4 to 10 skip the intra estimate and keep the cap as their intra cost.
        if (!(mode >= 4 && mode <= 10)) {
          intra = IntraAt(ctx, x, y);
        }
      } else {
        const int16_t dmx = info != nullptr ? ReadS16(info + 2) : 0;
        const int16_t dmy = info != nullptr ? ReadS16(info + 4) : 0;
        // Static means the same picture as the reference, or the one directly after it with mode
        // 10 and a zero vector. Across a larger gap the decoder's vector says nothing about the
        // motion since the reference.
        const bool isStatic = info != nullptr && (curSeq == refSeq || (curSeq == refSeq + 1 && mode == 10 &&
                                                                       dmx == 0 && dmy == 0));
        if (isStatic) {
          inter = 1;
        } else if (info != nullptr && mode < 4) {
          // The largest cost makes intra win every comparison for modes below 4, and no search is
          // made.
          inter = 0x7FFFFFFF;
          intra = IntraAt(ctx, x, y);
        } else {
          if (info != nullptr && (mode == 5 || mode == 10)) {
            // Divides by 8 to reach whole low-resolution samples, then multiplies by 4 for the
            // search's quarter units: 20 becomes 2 samples, stored as 8. This single candidate is
            // rated without diamond steps.
            int16_t cand[1][2] = {{static_cast<int16_t>((dmx >> 3) * 4), static_cast<int16_t>((dmy >> 3) * 4)}};
            inter = SearchBlock(ctx, x, y, cand, 1, false, mv);
          } else {
            SearchWithPredictor(ctx, x, y, &inter, mv);
          }
          if (inter > 149) {
            intra = IntraAt(ctx, x, y);
          }
          pre->llMvSum += (mv[0] < 0 ? -mv[0] : mv[0]) + (mv[1] < 0 ? -mv[1] : mv[1]);
        }
      }
      pre->stCur.pMv[idx][0] = mv[0];
      pre->stCur.pMv[idx][1] = mv[1];
      FinishBlock(ctx, x, y, inter, intra, false, 100, idr);
      QZ264E_PREANALYSIS_MB *r = &pre->pstResults[idx];
      r->iInterCost = inter;
      // The intra cost is stored with the block's weight applied, the inter cost without it.
      // Whoever reads the results must keep the two apart.
      r->iIntraCost = Weighted(pre->pusWeight[idx], intra);
      r->stMv[0] = mv[0];
      r->stMv[1] = mv[1];
    }
  }
  EndRows(ctx);
}

// This and the next function fix the mode, because RunContexts takes a function with the context
// as its only argument.
void FrameCostFast(QZ264E_SLICE_CONTEXT *ctx) { QZ264E_FrameCost_SubFunc(ctx, 1); }

void FrameCostSlow(QZ264E_SLICE_CONTEXT *ctx) { QZ264E_FrameCost_SubFunc(ctx, 0); }

// Labels up to four background rectangles and compares them with those of the last call. A
// difference sets bListChanged, on which QZ264E_PreAnalyse drops the labels of this picture.
void SetMbTypeForPureBackgroud(QZ264E_ENCODER *enc) {
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  const IQZ264E_INARGS *in = &enc->fs.stIn;
  const uint32_t n = in->uiPureBgdROINum > 4 ? 4 : in->uiPureBgdROINum;
  if (n != pre->uiSavedBgdNum || !SameRects(in->stPureBgdROI, pre->astSavedBgd, n)) {
    pre->bListChanged = 1;
  }
  pre->uiSavedBgdNum = n;
  memcpy(pre->astSavedBgd, in->stPureBgdROI, sizeof(QZ264E_RECT) * n);
  for (uint32_t i = 0; i < n; i++) {
    LabelRect(pre, in->stPureBgdROI[i], QZ264E_LABEL_PURE_BGD);
  }
}

// Labels the area for which the caller supplies pre-processing results. FrameCost uses a result
// only where this label is still in place.
void SetMbTypeForPreproc(QZ264E_ENCODER *enc) {
  const QZ264E_COORDINATE &c = enc->fs.stIn.stCoordinate;
  const QZ264E_RECT r = {c.x, c.y, c.iWidth, c.iHeigth};
  LabelRect(&enc->stPre, r, QZ264E_LABEL_PREPROC);
}

// Handles up to ten regions like the background list. It is called last, so its label replaces the
// others; a region inside the pre-processed area is therefore searched again and not taken from
// the results.
void SetMbTypeForAddLabel(QZ264E_ENCODER *enc) {
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  const IQZ264E_INARGS *in = &enc->fs.stIn;
  const uint32_t n = in->uiROINum > 10 ? 10 : in->uiROINum;
  if (n != pre->uiSavedRoiNum || !SameRects(in->stROI, pre->astSavedRoi, n)) {
    pre->bListChanged = 1;
  }
  pre->uiSavedRoiNum = n;
  memcpy(pre->astSavedRoi, in->stROI, sizeof(QZ264E_RECT) * n);
  for (uint32_t i = 0; i < n; i++) {
    LabelRect(pre, in->stROI[i], QZ264E_LABEL_ROI);
  }
}

namespace {

// The energy of the macroblock rows [first, end), for one band of
// AdaptQP_Energy.
void EnergyRows(QZ264E_SLICE_CONTEXT *ctx, int32_t first, int32_t end) {
  const QZ264E_ENCODER *enc = ctx->apContexts[0];
  const uint8_t *luma = enc->fs.apSrc[0];
  const int32_t stride = enc->fs.aiSrcStride[0];
  const H264K_METRIC_FXN sad = enc->dsp.pfSadDup[QZ264E_BLK_16x16];
  alignas(16) uint8_t flat[16];
  memset(flat, 0, sizeof(flat));
  for (int32_t y = first; y < end; y++) {
    for (int32_t x = 0; x < enc->cfg.iMbWidth; x++) {
      const uint8_t *blk = luma + static_cast<ptrdiff_t>(16 * y) * stride + 16 * x;
      memset(flat, 0, sizeof(flat));
      // With a stride of 0 the one flat row is compared with all 16 rows. Against zeros the SAD is
      // the sum of the samples, which gives the mean; against the mean it gives the average
      // deviation. Half 100 and half 120 give mean 110 and energy 10.
      const int32_t s = sad(blk, stride, flat, 0);
      const int32_t m = (s + 128) >> 8;
      memset(flat, m > 255 ? 255 : m, sizeof(flat));
      const int32_t e = sad(blk, stride, flat, 0);
      enc->stPre.puiEnergy[x + enc->cfg.iMbWidth * y] = static_cast<uint32_t>((e + 128) >> 8);
    }
  }
}

// Energy and low-resolution rows of the macroblock rows [first, end): both
// read the source planes only, so one band does both.
void EnergyAndLowresRows(QZ264E_SLICE_CONTEXT *ctx, int32_t first, int32_t end) {
  const QZ264E_ENCODER *enc = ctx->apContexts[0];
  // Energy is worked out for rate control type 0 only; the low-resolution rows are always needed.
  if (enc->cfg.stCtrl.eRcType == IQZ264E_RC_TYPE_0) {
    EnergyRows(ctx, first, end);
  }
  // One macroblock row is 8 low-resolution rows, which is why EnergyAndLowres checks that relation
  // first.
  LowresBand(ctx, 8 * first, 8 * end);
}

// AdaptQP_Energy and LowresFrame in one pass of bands over the slice
// contexts, where the low-resolution rows are 8 a macroblock row.
void EnergyAndLowres(QZ264E_ENCODER *enc) {
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  // If the heights do not correspond, bands of macroblock rows would miss or overrun
  // low-resolution rows, so the two steps run separately.
  if (static_cast<int64_t>(pre->uiHeight) != int64_t{8} * enc->cfg.iMbHeight) {
    AdaptQP_Energy(enc);
    LowresFrame(enc);
    return;
  }
  QZ264E_RunRowBands(enc, enc->cfg.iMbHeight, 1, EnergyAndLowresRows);
  PlaneBorderExpand(pre->stCur.pPlane + pre->iOrigin, static_cast<int32_t>(pre->uiStride),
                    static_cast<int32_t>(pre->uiWidth), static_cast<int32_t>(pre->uiHeight));
}

}  // namespace

void AdaptQP_Energy(QZ264E_ENCODER *enc) {
  if (enc->cfg.stCtrl.eRcType != IQZ264E_RC_TYPE_0) {
    return;
  }
  // Each macroblock's energy stands alone: the rows are shared out among
  // the slice contexts.
  QZ264E_RunRowBands(enc, enc->cfg.iMbHeight, 1, EnergyRows);
}

void QZ264E_PreAnalyse_SubFunc(QZ264E_ENCODER *enc) {
  // Derives the picture's decisions from the merged measures. It must run once a picture, since it
  // moves the history on, and before QZ264E_RcConfig, which follows the QP bounds set here.
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  const int64_t bw = BlocksWide(pre);
  const int64_t bh = BlocksHigh(pre);
  const int64_t interior = bw > 2 && bh > 2 ? (bw - 2) * (bh - 2) : 0;
  const int64_t mean = interior != 0 ? pre->iPicCost / interior : 0;
  pre->bDecimate = mean <= 42 ? 1u : 0u;

  // A running sum over the latest four pictures: the new value comes in and entry 3 goes out.
  // Entry 3 has to be read before the shift below moves it.
  pre->dIntraSum += pre->dIntraRatio - pre->adIntraHist[3];
  pre->dMotionSum += pre->dMotion - pre->adMotionHist[3];
  for (int32_t i = 4; i > 0; i--) {
    pre->adIntraHist[i] = pre->adIntraHist[i - 1];
    pre->adMotionHist[i] = pre->adMotionHist[i - 1];
  }
  pre->adIntraHist[0] = pre->dIntraRatio;
  pre->adMotionHist[0] = pre->dMotion;
  // Over four pictures these limits mean an average motion above 7.5 or an average intra ratio
  // above 0.75.
  pre->bActive = pre->dMotionSum > 30.0 || pre->dIntraSum > 3.0 ? 1u : 0u;

  const IQZ264E_CTRL_PARAM *p = &enc->cfg.stCtrl;
  if (p->eRcType != IQZ264E_RC_TYPE_1) {
    return;
  }
  // A caller who set either bound keeps control of both; the defaults below are then not applied.
  const bool explicitQp = p->iMinQP != 0 || p->iMaxQP != 0;
  QZ264E_RC_CONTEXT *rc = &enc->rc;
  if (p->iDesktopShare == 0) {
    if (!explicitQp) {
      rc->dMinQp = pre->dIntraRatio <= 0.95 ? 26 : 22;
      rc->dMaxQp = pre->dIntraRatio <= 0.95 ? 45 : 44;
    }
  } else if (p->iDesktopShare == 1) {
    if (!explicitQp) {
      if (pre->dIntraRatio > 0.95) {
        rc->dMinQp = 26;
        rc->dMaxQp = 38;
      } else if (pre->bActive) {
        rc->dMinQp = 26;
        rc->dMaxQp = 45;
      } else {
        rc->dMinQp = 25;
        rc->dMaxQp = 39;
      }
    }
    // While a shared screen stands still, the upper QP bound falls a little further with each
    // picture, so quality builds up. From 39 in steps of 0.5, ten still pictures bring it to 34.
    // The first picture with real cost starts the count again.
    if (pre->iPicCost < 1.5 * enc->cfg.iMbCount) {
      pre->fQpCapDec += p->bIsShareBoard ? 2.0f : 0.5f;
      rc->dMaxQp -= pre->fQpCapDec;
    } else {
      pre->fQpCapDec = 0.0f;
    }
    // The falling bound stops at the lower one, as a maximum below the minimum would leave no
    // valid QP.
    if (rc->dMaxQp < rc->dMinQp) {
      rc->dMaxQp = rc->dMinQp;
    }
  }
}

// Analyses the next picture and returns its distance from the last IDR picture, 0 if it is one
// itself. The order matters: reference swap, IDR decision, labels, low-resolution picture, block
// costs, then rate control.
int32_t QZ264E_PreAnalyse(QZ264E_ENCODER *enc, uint32_t forceIdr) {
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  QZ264E_FRAME_STATE *fs = &enc->fs;
  // If the previous picture was a reference, its low-resolution version becomes the one to search.
  // Otherwise the old reference stays and the previous picture is overwritten.
  if (fs->bRefPrev) {
    SwapLowres(pre);
  }
  if (pre->bFastSkip) {
    // The toggle allows fast skip on one picture and disables it on the next, so skipped areas are
    // examined again at least every second picture.
    if (pre->iFastSkipToggle <= 0) {
      pre->iFastSkipToggle++;
      pre->bDisableFastSkip = 0;
    } else {
      pre->iFastSkipToggle = 0;
      pre->bDisableFastSkip = 1;
    }
    fs->bDisableFastSkip = pre->bDisableFastSkip;
  }
  pre->llFramesSinceIdr++;
  // With an interval of 30 the counter goes from 29 to 30 and is set back to 0. An interval of 0
  // leaves only the first picture and forced ones as IDR.
  if ((enc->cfg.stCtrl.iKeyInterval > 0 && pre->llFramesSinceIdr == enc->cfg.stCtrl.iKeyInterval) || forceIdr == 1) {
    pre->llFramesSinceIdr = 0;
  }
  pre->bListChanged = 0;
  const int32_t mbs = BlocksWide(pre) * BlocksHigh(pre);
  memset(pre->pucLabel, 0, static_cast<size_t>(mbs));
  // Later calls overwrite earlier labels where areas overlap, which makes the order background,
  // pre-processing, region.
  if (fs->stIn.uiPureBgdROINum > 0) {
    SetMbTypeForPureBackgroud(enc);
  }
  if (fs->stIn.bUsePreproc == 1) {
    SetMbTypeForPreproc(enc);
  }
  SetMbTypeForAddLabel(enc);
  // When a list has changed, this picture is analysed without labels, so no block relies on an
  // area that has just moved.
  if (pre->bListChanged) {
    memset(pre->pucLabel, 0, static_cast<size_t>(mbs));
  }
  EnergyAndLowres(enc);
  pre->stCur.uiSeqNum = fs->stIn.uiSeqNum;
  // Pre-processing results are measured against the directly preceding picture. If the reference
  // is another one, their vectors and costs do not apply and the blocks are searched.
  if (fs->stIn.bUsePreproc == 1 && fs->stIn.uiSeqNum != pre->stRef.uiSeqNum + 1) {
    fs->stIn.bUsePreproc = 0;
  }
  // These fields must be set before RunContexts, which copies the record into the other contexts.
  pre->bUsePreproc = fs->stIn.bUsePreproc;
  pre->stCoordinate = fs->stIn.stCoordinate;
  pre->pPreProcMb = static_cast<const QZ264E_PREANALYSIS_MB *>(fs->stIn.pstPreProcMBInfo);
  pre->uiSeqNum = fs->stIn.uiSeqNum;
  RunContexts<FrameCost>(enc);
  QZ264E_PreAnalyse_SubFunc(enc);
  QZ264E_RcConfig(enc, pre->llFramesSinceIdr, pre->dIntraRatio, pre->iPicCost, &enc->cfg);
  ShareRecord(enc);
  fs->dPicCost = pre->iPicCost;
  fs->dMotion = pre->dMotion;
  fs->dIntraRatio = pre->dIntraRatio;
  fs->iFramesSinceIdr = static_cast<int32_t>(pre->llFramesSinceIdr);
  return static_cast<int32_t>(pre->llFramesSinceIdr);
}

// The pre-processing counterpart of QZ264E_PreAnalyse. It does not swap references, count pictures
// or set labels and sequence numbers, so llFramesSinceIdr and both low-resolution records must be
// right on entry.
void QZ264E_PreProcAnalyse(QZ264E_ENCODER *enc, uint32_t fast) {
  QZ264E_PREANALYSIS *pre = &enc->stPre;
  EnergyAndLowres(enc);
  if (fast) {
    RunContexts<FrameCostFast>(enc);
  } else {
    RunContexts<FrameCostSlow>(enc);
  }
  QZ264E_PreAnalyse_SubFunc(enc);
  QZ264E_RcConfig(enc, pre->llFramesSinceIdr, pre->dIntraRatio, pre->iPicCost, &enc->cfg);
  ShareRecord(enc);
  enc->fs.dPicCost = pre->iPicCost;
  enc->fs.dMotion = pre->dMotion;
  enc->fs.dIntraRatio = pre->dIntraRatio;
}

// Sets a QP offset and a cost weight for each macroblock: detailed blocks get a higher QP, flat
// ones and those in the caller's regions a lower one.
void AdaptQPFaceDet(QZ264E_ENCODER *enc) {
  IQZ264E_INARGS *in = &enc->fs.stIn;
  const uint32_t n = in->uiROINum > 10 ? 10 : in->uiROINum;
  for (uint32_t i = 0; i < n; i++) {
    QZ264E_RECT &r = in->stROI[i];
    const int32_t x = r.x >> 4;
    const int32_t y = r.y >> 4;
    // Converts the regions to macroblock units in place, rounding outwards: x = 20 with width 40
    // becomes x = 1, width 3. The input is changed, so a second run on the same arguments would
    // convert it twice.
    r.width = ((r.x + r.width + 15) >> 4) - x;
    r.height = ((r.y + r.height + 15) >> 4) - y;
    r.x = x;
    r.y = y;
  }
  const int32_t mbw = enc->cfg.iMbWidth;
  const int32_t mbh = enc->cfg.iMbHeight;
  const int32_t count = mbw * mbh;
  if (count <= 0) {
    return;
  }
  const uint8_t *const *src = enc->fs.apSrc;
  const int32_t *st = enc->fs.aiSrcStride;
  double sum = 0.0, sq = 0.0;
  // The a values go through the QP-offset map before the offsets replace them.
  float *aMap = enc->stPre.pfQpOffset;
  for (int32_t my = 0; my < mbh; my++) {
    for (int32_t mx = 0; mx < mbw; mx++) {
      uint32_t sy = 0, qy = 0, su = 0, qu = 0, sv = 0, qv = 0;
      enc->dsp.pfVar16x16(src[0] + static_cast<ptrdiff_t>(16 * my) * st[0] + 16 * mx, st[0], &sy, &qy);
      enc->dsp.pfVar8x8(src[1] + static_cast<ptrdiff_t>(8 * my) * st[1] + 8 * mx, st[1], &su, &qu);
      enc->dsp.pfVar8x8(src[2] + static_cast<ptrdiff_t>(8 * my) * st[2] + 8 * mx, st[2], &sv, &qv);
      // Sum of squares minus squared sum over sample count, for luma and both chroma blocks. The
      // added 1 keeps a flat block at 1 rather than 0.
      const int64_t e = static_cast<int64_t>(qy) - static_cast<int64_t>(sy) * sy / 256 + qu -
                        static_cast<int64_t>(su) * su / 64 + qv - static_cast<int64_t>(sv) * sv / 64 + 1;
      // Three square roots make the eighth root, which compresses the wide range of energies: 256
      // becomes 2.
      const double a = sqrt(sqrt(sqrt(static_cast<double>(e < 0 ? 0 : e))));
      aMap[mx + mbw * my] = static_cast<float>(a);
      sum += a;
      sq += a * a;
    }
  }
  double mean = sum / count;
  // Taken from the plain mean, before the correction below changes it.
  const double strength = 1.3 * mean;
  if (mean != 0.0) {
    // Moves the neutral point by how far the mean square is from 14. If each block has a = 2, the
    // mean becomes 2 + (14 - 4) * 0.5 / 2 = 4.5 and each offset 2.6 * (2 - 4.5) = -6.5.
    mean = mean + (14.0 - sq / count) * 0.5 / mean;
  }
  const double roiOffset = enc->cfg.stCtrl.eRcType == IQZ264E_RC_TYPE_2 ? 8.0 : 6.0;
  for (int32_t my = 0; my < mbh; my++) {
    for (int32_t mx = 0; mx < mbw; mx++) {
      const int32_t idx = mx + mbw * my;
      double off = strength * (aMap[idx] - mean);
      for (uint32_t i = 0; i < n; i++) {
        const QZ264E_RECT &r = in->stROI[i];
        // Both ends are inclusive, so x = 1 with width 3 takes in columns 1 to 4. The break
        // applies the reduction once, even where regions overlap.
        if (mx >= r.x && mx <= r.x + r.width && my >= r.y && my <= r.y + r.height) {
          off -= roiOffset;
          break;
        }
      }
      // Replaces the block's own a value, which is not needed again; the mean was completed in the
      // first pass.
      aMap[idx] = static_cast<float>(off);
      // The weight rises as the offset falls, so favoured blocks count for more in the picture
      // cost that FinishBlock sums.
      enc->stPre.pusWeight[idx] = QZ264E_QpOffsetWeight(static_cast<float>(off));
    }
  }
}
