// Motion search of one partition context: the candidate list of a 16x16
// search, the full-sample start point, the small-diamond full-sample search
// and the quarter-sample refinement, plus the further exported searches
// (hexagon, eight-neighbour, half- and quarter-sample diamonds). The cost
// of a position is the block SAD against the reference plus the vector's
// cost from the QP's table, centred on the predictor (pusMvCostX/Y). The
// inter analysis fills the contexts and calls these per partition.
#include <assert.h>
#include <string.h>

#include "qz264e_internal.h"

namespace {

// The tables are indexed by the vector itself, since pusMvCostX and pusMvCostY already point
// predictor-many entries into the QP's table. With a horizontal predictor of 12, x = 8 reads entry
// -4 of that table, so negative indices are normal and both pointers must be rebased whenever
// stMvp changes.
inline int32_t MvCost(const QZ264E_ME_CTX *me, int32_t x, int32_t y) {
  return me->pusMvCostX[x] + me->pusMvCostY[y];
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Vectors are in quarter samples; the arithmetic shift floors, so -4 gives column -1 and any
// fraction is dropped. The result may lie in the picture's margins.
inline const uint8_t *FullPel(const QZ264E_ME_CTX *me, int32_t x, int32_t y) {
  return me->apRefY[0] + (x >> 2) + (int64_t)(y >> 2) * me->iStrideY;
}

inline int32_t FullCost(const QZ264E_ME_CTX *me, int32_t x, int32_t y) {
  return me->pfSad(me->pucSrcY, 16, FullPel(me, x, y), me->iStrideY) + MvCost(me, x, y);
}

// The casts through uint16_t keep the sign bits of a negative x out of the y half of the packed
// vector. An averaged prediction lands in the context's single pucPredY buffer, so it has to be
// scored before the next position is fetched.
inline int32_t SubpelCost(const QZ264E_ME_CTX *me, int32_t x, int32_t y) {
  int32_t stride = 0;
  const uint32_t packed = (uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16);
  const uint8_t *pred = QZ264E_GetRefQpel(me, packed, &stride);
  return me->pfSubpelCost(me->pucSrcY, 16, pred, stride) + MvCost(me, x, y);
}

// All four bounds are inclusive and in quarter samples, like the vector.
inline bool InFpelBox(const QZ264E_ME_CTX *me, int32_t x, int32_t y) {
  const int16_t *l = me->psMvLimit;
  return x >= l[QZ264E_MVLIM_FPEL_MIN_X] && x <= l[QZ264E_MVLIM_FPEL_MAX_X] && y >= l[QZ264E_MVLIM_FPEL_MIN_Y] &&
         y <= l[QZ264E_MVLIM_FPEL_MAX_Y];
}

// Leaves iCost alone; the caller stores the cost that belongs to the new vector.
inline void SetMv(QZ264E_ME_CTX *me, int32_t x, int32_t y) {
  me->stMv[0] = (int16_t)x;
  me->stMv[1] = (int16_t)y;
}

// QZ264_MB_INFO of the current macroblock: its mode is P 16x16 or P_Skip.
bool DecInfoInter(const QZ264E_SLICE_CONTEXT *ctx) {
  const QZ264E_MB_STATE *mb = &ctx->mb;
  if (!mb->bUseDecInfo || mb->pDecInfo == nullptr) return false;
  // Records are 6 bytes per macroblock: the mode in byte 0, and from byte 2 the vector that
  // GetCandidateMvs reads.
  const uint8_t mode = mb->pDecInfo[6 * mb->iMbIdx];
  return mode == 5 || mode == 10;
}

// Reference r of list 0: the records after the first reference.
const QZ264E_PICTURE *RefPicture(const QZ264E_SLICE_CONTEXT *ctx, int32_t r) {
  const QZ264E_PICTURE *ref = ctx->fs.pRefPic;
  // List 0 entries are consecutive records of astPic, so an index that would run past the array's
  // end yields null, as does a negative one.
  if (ref == nullptr || r < 0 || ref + r >= ctx->astPic + QZ264E_PICTURES) return nullptr;
  return ref + r;
}

// Cross neighbours up, down, left, right at distance d (quarter samples).
const int32_t kCross[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

// One eight-neighbour step around stMv (full samples): the cross and the
// upper-left neighbour in order, then the cheapest of lower-left,
// upper-right and lower-right.
void EightNeighbourStep(QZ264E_ME_CTX *me) {
  const int32_t x = me->stMv[0], y = me->stMv[1];
  // Offsets are in quarter samples, 4 being one full sample. They are grouped in fours because
  // pfSadM4 scores four positions per call.
  const int32_t pts[8][2] = {{0, -4}, {0, 4}, {-4, 0}, {4, 0}, {-4, -4}, {-4, 4}, {4, -4}, {4, 4}};
  int32_t sad[8];
  const uint8_t *c[4];
  for (int32_t g = 0; g < 2; ++g) {
    for (int32_t k = 0; k < 4; ++k) c[k] = FullPel(me, x + pts[4 * g + k][0], y + pts[4 * g + k][1]);
    me->pfSadM4(me->pucSrcY, 16, c, me->iStrideY, sad + 4 * g);
  }
  int32_t best = me->iCost, win = -1;
  // Strict comparisons let the centre keep ties, and after it the earlier point.
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t cost = sad[k] + MvCost(me, x + pts[k][0], y + pts[k][1]);
    if (cost < best) {
      best = cost;
      win = k;
    }
  }
  // The first pass always takes k = 5, so diagCost holds a real cost before it is compared with
  // best. An equal diagonal loses to the centre or a cross point.
  int32_t diag = -1, diagCost = 0;
  for (int32_t k = 5; k < 8; ++k) {
    const int32_t cost = sad[k] + MvCost(me, x + pts[k][0], y + pts[k][1]);
    if (diag < 0 || cost < diagCost) {
      diag = k;
      diagCost = cost;
    }
  }
  if (diagCost < best) {
    best = diagCost;
    win = diag;
  }
  if (win >= 0) {
    SetMv(me, x + pts[win][0], y + pts[win][1]);
    me->iCost = best;
  }
}

// One four-point quarter-sample round around stMv; the half samples must
// be in the planes.
void QpelFourPoints(QZ264E_ME_CTX *me) {
  const int32_t x = me->stMv[0], y = me->stMv[1];
  int32_t cost[4];
  // All four costs are taken around the same starting position before stMv moves, so this is one
  // round and never a walk.
  for (int32_t k = 0; k < 4; ++k) cost[k] = SubpelCost(me, x + kCross[k][0], y + kCross[k][1]);
  // Right, left, down, up; the current position keeps ties.
  static const int32_t kOrder[4] = {3, 2, 1, 0};
  int32_t best = me->iCost, win = -1;
  for (int32_t k : kOrder) {
    if (cost[k] < best) {
      best = cost[k];
      win = k;
    }
  }
  if (win >= 0) {
    SetMv(me, x + kCross[win][0], y + kCross[win][1]);
    me->iCost = best;
  }
}

}  // namespace

// Derives the H.264 motion vector predictor for reference ref from neighbours A, B and C into
// stMvp. The order of cases matters: the directional rule of 16x8 and 8x16 partitions first, then
// a sole matching neighbour, then A alone, and the median last.
void QZ264E_GetMVP(int32_t ref, QZ264E_ME_CTX *me) {
  int32_t refA = *me->pcRefA, refB = *me->pcRefB, refC = *me->pcRefC;
  const int16_t *mvA = me->psMvA, *mvB = me->psMvB, *mvC = me->psMvC;
  // -2 marks a neighbour that is not available; D then stands in for C, reference and vector
  // together.
  if (refC == -2) {
    refC = *me->pcRefD;
    mvC = me->psMvD;
  }
  static const int16_t kZero[2] = {0, 0};
  // A neighbour without a reference still takes part in the median, as a zero vector.
  if (refA < 0) mvA = kZero;
  if (refB < 0) mvB = kZero;
  if (refC < 0) mvC = kZero;
  const int16_t *pick = nullptr;
  if (me->iShape == 1) {  // 16x8: the top half from above, the bottom half from the left
    // Cell 5 is the first partition. If the favoured neighbour uses another reference, pick stays
    // null and the general rules below apply.
    if (me->iCacheCell == 5 && refB == ref) pick = mvB;
    if (me->iCacheCell != 5 && refA == ref) pick = mvA;
  } else if (me->iShape == 2) {  // 8x16: the left half from the left, the right half from above-right
    if (me->iCacheCell == 5 && refA == ref) pick = mvA;
    if (me->iCacheCell != 5 && refC == ref) pick = mvC;
  }
  if (pick == nullptr) {
    const int32_t matches = (refA == ref) + (refB == ref) + (refC == ref);
    if (matches == 1) {
      pick = refA == ref ? mvA : (refB == ref ? mvB : mvC);
    } else if (refB == -2 && refC == -2 && refA != -2) {
      pick = mvA;
    }
  }
  if (pick != nullptr) {
    me->stMvp[0] = pick[0];
    me->stMvp[1] = pick[1];
    return;
  }
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t a = mvA[k], b = mvB[k], c = mvC[k];
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    // Clamping c between the smaller and larger of a and b gives the median: for 4, -8 and 12, lo
    // is -8, hi is 4, and 12 clamps to 4.
    me->stMvp[k] = (int16_t)(c < lo ? lo : (c > hi ? hi : c));
  }
}

// Fills list with start candidates in quarter samples and returns their number. Up to six entries
// are written, so list must have room for them. The predictor goes first, a place
// GetMeStartPointFPel relies on for its early exit. Duplicates and vectors outside the limits may
// occur; the start point functions deal with both.
int32_t GetCandidateMvs(QZ264E_SLICE_CONTEXT *ctx, uint32_t mvp, int32_t ref, int16_t (*list)[2]) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  if (DecInfoInter(ctx)) {
    const uint8_t *info = mb->pDecInfo + 6 * mb->iMbIdx;
    int16_t v[2];
    memcpy(v, info + 2, sizeof(v));
    // Rounds to the nearest full sample, halves upwards: 5 becomes 4, 6 becomes 8 and -6 becomes
    // -4. This one vector replaces the whole candidate list.
    list[0][0] = (int16_t)((v[0] + 2) & ~3);
    list[0][1] = (int16_t)((v[1] + 2) & ~3);
    return 1;
  }
  int32_t n = 0;
  auto add = [&](int32_t x, int32_t y) {
    list[n][0] = (int16_t)x;
    list[n][1] = (int16_t)y;
    ++n;
  };
  add((int16_t)(mvp & 0xFFFFu), (int16_t)(mvp >> 16));
  add(0, 0);
  if (mb->pPreMv != nullptr) {
    const int16_t *pre = mb->pPreMv[mb->iMbIdx];
    // The stored vector is doubled to reach quarter-sample units here: (3, -2) is added as (6,
    // -4). A zero vector is left out because (0, 0) is already listed.
    if (pre[0] != 0 || pre[1] != 0) add(2 * pre[0], 2 * pre[1]);
  }
  // Vector rows hold refs entries per macroblock, so the stride must be at least 1.
  const int32_t refs = ctx->cfg.iRefNum > 0 ? ctx->cfg.iRefNum : 1;
  if ((mb->uiAvail & QZ264E_AVAIL_LEFT) && mb->stCache.aiNbType[3] != QZ264E_MB_PSKIP) {
    const int16_t *v = mb->apMvRow[0][(mb->iMbX - 1) * refs + ref];
    add(v[0], v[1]);
  }
  if ((mb->uiAvail & QZ264E_AVAIL_TOP) && mb->stCache.aiNbType[1] != QZ264E_MB_PSKIP) {
    const int16_t *v = mb->apMvRow[1][mb->iMbX * refs + ref];
    add(v[0], v[1]);
  }
  const QZ264E_PICTURE *first = RefPicture(ctx, 0);
  const QZ264E_PICTURE *cur = RefPicture(ctx, ref);
  // Temporal candidate: the vector of the macroblock at the same index in the first reference,
  // scaled by picture order distance. It needs that picture to carry motion data, hence the IDR
  // and null tests.
  if (first != nullptr && cur != nullptr && first->iFrameType != QZ264E_FRAME_IDR && first->pRefIdx != nullptr) {
    const int32_t c = first->pRefIdx[mb->iMbIdx];
    if (c >= 0 && c < 2) {
      const int32_t tb = ctx->fs.iPoc - cur->iPoc;
      const int32_t td = first->iPoc - first->aiRefPoc[c];
      // An 8-bit fixed-point ratio. With tb = 2 and td = 4 the scale is 128, and a component of 10
      // becomes 5. Equal picture order counts give scale 0, thus a zero vector and no division by
      // zero.
      const int32_t scale = td != 0 ? 256 * tb / td : 0;
      const int16_t *m = first->pMv[4 * mb->iMbIdx];
      add((m[0] * scale) >> 8, (m[1] * scale) >> 8);
    }
  }
  return n;
}

// Compacts the list in place, keeping first occurrences in order, so entry 0 never moves. A count
// below 2 reports 1, even for an empty list, which is why the callers also bound their loops by
// their own count.
void RmDupliMv(int32_t count, int16_t (*list)[2], int32_t *outCount) {
  if (count < 2) {
    *outCount = 1;
    return;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    bool seen = false;
    for (int32_t j = 0; j < kept && !seen; ++j) seen = list[j][0] == list[i][0] && list[j][1] == list[i][1];
    if (!seen) {
      list[kept][0] = list[i][0];
      list[kept][1] = list[i][1];
      ++kept;
    }
  }
  *outCount = kept;
}

// Scores every distinct candidate at full-sample precision and leaves the cheapest in stMv and
// iCost. With no candidates, iCost stays QZ264E_COST_NONE and stMv is untouched, which
// QZ264E_MeSearch tests for.
void GetMeStartPointQPel(QZ264E_ME_CTX *me, int32_t count, int16_t (*list)[2]) {
  const int16_t *l = me->psMvLimit;
  int16_t cand[10][2];
  const int32_t n = count < 10 ? count : 10;
  for (int32_t i = 0; i < n; ++i) {
    // The mask floors to a full sample before clamping: 7 becomes 4, -3 becomes -4. Duplicates are
    // removed afterwards, because rounding and clamping can make different candidates equal.
    cand[i][0] = (int16_t)Clamp(list[i][0] & ~3, l[QZ264E_MVLIM_FPEL_MIN_X], l[QZ264E_MVLIM_FPEL_MAX_X]);
    cand[i][1] = (int16_t)Clamp(list[i][1] & ~3, l[QZ264E_MVLIM_FPEL_MIN_Y], l[QZ264E_MVLIM_FPEL_MAX_Y]);
  }
  int32_t kept = 0;
  RmDupliMv(n, cand, &kept);
  me->iCost = QZ264E_COST_NONE;
  for (int32_t i = 0; i < kept && i < n; ++i) {
    const int32_t cost = FullCost(me, cand[i][0], cand[i][1]);
    // The earlier candidate keeps ties, which favours the predictor in lists from GetCandidateMvs.
    if (cost < me->iCost) {
      me->iCost = cost;
      SetMv(me, cand[i][0], cand[i][1]);
    }
  }
}

// Unlike GetMeStartPointQPel, this rounds to the nearest full sample (6 becomes 8) and stops at
// the first candidate if that is cheap enough. An empty list changes nothing in the context, iCost
// included.
void GetMeStartPointFPel(QZ264E_ME_CTX *me, int32_t count, int16_t (*list)[2]) {
  const int16_t *l = me->psMvLimit;
  int16_t cand[10][2];
  const int32_t n = count < 10 ? count : 10;
  if (n < 1) return;
  for (int32_t i = 0; i < n; ++i) {
    cand[i][0] = (int16_t)(Clamp(list[i][0] + 2, l[QZ264E_MVLIM_FPEL_MIN_X], l[QZ264E_MVLIM_FPEL_MAX_X]) & ~3);
    cand[i][1] = (int16_t)(Clamp(list[i][1] + 2, l[QZ264E_MVLIM_FPEL_MIN_Y], l[QZ264E_MVLIM_FPEL_MAX_Y]) & ~3);
  }
  me->iCost = FullCost(me, cand[0][0], cand[0][1]);
  SetMv(me, cand[0][0], cand[0][1]);
  // A cost of 149 or less ends the search here and saves the SADs of the other candidates.
  if (me->iCost <= 149) return;
  int32_t kept = 0;
  RmDupliMv(n, cand, &kept);
  // Entry 0 was scored above and RmDupliMv leaves it in place, so the loop starts at 1.
  for (int32_t i = 1; i < kept && i < n; ++i) {
    const int32_t cost = FullCost(me, cand[i][0], cand[i][1]);
    if (cost < me->iCost) {
      me->iCost = cost;
      SetMv(me, cand[i][0], cand[i][1]);
    }
  }
}

// Moves one full sample per step to the cheapest cross neighbour until the centre wins, the box is
// left or maxSteps is used up. stMv and iCost must already hold a scored start.
void DiamondSearch(QZ264E_ME_CTX *me, int32_t maxSteps) {
  if (me->iCost == QZ264E_COST_NONE) return;
  for (int32_t step = 0; step < maxSteps; ++step) {
    const int32_t x = me->stMv[0], y = me->stMv[1];
    const uint8_t *c[4];
    int32_t sad[4];
    for (int32_t k = 0; k < 4; ++k) c[k] = FullPel(me, x + 4 * kCross[k][0], y + 4 * kCross[k][1]);
    me->pfSadM4(me->pucSrcY, 16, c, me->iStrideY, sad);
    // 8 x cost + direction: one comparison chain gives the minimum and its
    // direction, ties going to the centre, then up, down, left, right.
    uint32_t best = 8u * (uint32_t)me->iCost;
    for (int32_t k = 0; k < 4; ++k) {
      // For a centre cost of 100, best starts at 800. An upper neighbour of equal cost gives 801
      // and loses; a left one of cost 99 gives 795, which unpacks to direction 3 and cost 99.
      // Directions 0 to 4 fit the three low bits.
      const uint32_t v = 8u * (uint32_t)(sad[k] + MvCost(me, x + 4 * kCross[k][0], y + 4 * kCross[k][1])) +
                         (uint32_t)(k + 1);
      if (v < best) best = v;
    }
    const int32_t d = (int32_t)(best & 7u);
    if (d == 0) return;
    const int32_t nx = x + 4 * kCross[d - 1][0], ny = y + 4 * kCross[d - 1][1];
    SetMv(me, nx, ny);
    me->iCost = (int32_t)(best / 8u);
    // The test follows the move, so the final vector can lie one full sample outside the box; no
    // neighbours are read from there.
    if (!InFpelBox(me, nx, ny)) return;
  }
}

void QZ264E_MeSearch(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, int32_t count, int16_t (*list)[2]) {
  GetMeStartPointQPel(me, count, list);
  // A skip probe, or a vector supplied by the decoder information, keeps the start point as found.
  if (ctx->mb.iSkipProbe == 0 && !DecInfoInter(ctx) && me->iCost != QZ264E_COST_NONE) {
    DiamondSearch(me, ctx->mb.iDiaIterations);
  }
  // The vector's share of iCost is kept apart so that QZ264E_SubPelRefine can exchange it when the
  // predictor changes.
  me->iMvCost = MvCost(me, me->stMv[0], me->stMv[1]);
}

// Runs after QZ264E_MeSearch and needs its iCost, iMvCost and stMv. The predictor is derived
// afresh, the cost moved over to it, the vector refined, and finally clipped to the limits.
void QZ264E_SubPelRefine(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const int16_t *l = me->psMvLimit;
  QZ264E_GetMVP(me->iRefIdx, me);
  me->pusMvCostX = mb->pMvCost - me->stMvp[0];
  me->pusMvCostY = mb->pMvCost - me->stMvp[1];
  const int32_t mvCost = MvCost(me, me->stMv[0], me->stMv[1]);
  // Swaps the vector cost without a new SAD: a cost of 500 that includes 40 becomes 488 if the new
  // predictor makes the vector cost 28.
  me->iCost = me->iCost - me->iMvCost + mvCost;
  me->iMvCost = mvCost;
  if (mb->iQpelRounds >= 1) {
    QPelD4PointSearch_FQMC(me, ctx);
    if (me->stMv[1] > l[QZ264E_MVLIM_CLIP_MAX_Y]) me->stMv[1] = l[QZ264E_MVLIM_CLIP_MAX_Y];
  } else {
    // Here the clip comes before the measurement, so the cost belongs to the clipped vector.
    if (me->stMv[1] > l[QZ264E_MVLIM_CLIP_MAX_Y]) me->stMv[1] = l[QZ264E_MVLIM_CLIP_MAX_Y];
    me->iCost = SubpelCost(me, me->stMv[0], me->stMv[1]);
  }
  me->stMv[0] = (int16_t)Clamp(me->stMv[0], l[QZ264E_MVLIM_MIN_X], l[QZ264E_MVLIM_MAX_X]);
  me->stMv[1] = (int16_t)Clamp(me->stMv[1], l[QZ264E_MVLIM_MIN_Y], l[QZ264E_MVLIM_MAX_Y]);
  me->iMvCost = MvCost(me, me->stMv[0], me->stMv[1]);
}

// Makes the half samples the four quarter-sample neighbours need, then scores them in one round.
// stMv must be a full-sample vector, since its fraction is dropped when the areas are placed.
void QPelD4PointSearch_FQMC(QZ264E_ME_CTX *me, QZ264E_SLICE_CONTEXT *ctx) {
  const int32_t x = me->stMv[0] >> 2, y = me->stMv[1] >> 2;
  const int32_t w = (int32_t)me->iWidth, h = (int32_t)me->iHeight, s = me->iStrideY;
  // Starting one column to the left with width w + 1 serves both sides. From x = 8 (vector 32),
  // the left neighbour 31 averages h at column 7 with the full sample at 8, and the right
  // neighbour 33 averages h and full at 8.
  const int64_t left = (x - 1) + (int64_t)y * s;
  ctx->dsp.pfMcHorVer20(me->apRefY[0] + left, s, me->apRefY[1] + left, s, w + 1, h);
  // Likewise one row more, from y - 1, covers the neighbours above and below.
  const int64_t above = x + (int64_t)(y - 1) * s;
  ctx->dsp.pfMcHorVer02(me->apRefY[0] + above, s, me->apRefY[2] + above, s, w, h + 1);
  QpelFourPoints(me);
}

// Same round without making any half samples; the caller must have filled the h and v areas around
// stMv.
void QPelD4PointSearch(QZ264E_ME_CTX *me) { QpelFourPoints(me); }

// Walks in quarter-sample steps. From a full-sample start, several steps can reach fractions such
// as (2, 1), which read the hv plane, so the half-sample planes must be filled as far as maxSteps
// can lead.
void QPelDiamondSearch(QZ264E_ME_CTX *me, int32_t maxSteps) {
  int32_t back = -1;  // direction leading back to the previous position
  for (int32_t step = 0; step < maxSteps; ++step) {
    const int32_t x = me->stMv[0], y = me->stMv[1];
    int32_t best = me->iCost, win = -1;
    for (int32_t k = 0; k < 4; ++k) {
      // The previous position was strictly dearer than the current one, so scoring it again could
      // not win.
      if (k == back) continue;
      const int32_t cost = SubpelCost(me, x + kCross[k][0], y + kCross[k][1]);
      if (cost < best) {
        best = cost;
        win = k;
      }
    }
    if (win < 0) return;
    SetMv(me, x + kCross[win][0], y + kCross[win][1]);
    me->iCost = best;
    back = win ^ 1;  // up <-> down, left <-> right
  }
}

// Walks in half-sample steps. Both components of the start vector must be even; steps of 2 keep
// them so, and the plane choice depends on it.
void HPelDiamondSearch(QZ264E_ME_CTX *me, int32_t maxSteps) {
  for (int32_t step = 0; step < maxSteps; ++step) {
    const int32_t x = me->stMv[0], y = me->stMv[1];
    const uint8_t *c[4];
    int32_t sad[4];
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t cx = x + 2 * kCross[k][0], cy = y + 2 * kCross[k][1];
      // Even positions map directly to planes: (2, 0) gives 1 (h), (0, 2) gives 2 (v), (2, 2)
      // gives 3 (hv). For (6, -2) it is plane 3 at column 1, row -1.
      const int32_t plane = (cy & 3) + ((cx >> 1) & 1);
      c[k] = me->apRefY[plane] + (cx >> 2) + (int64_t)(cy >> 2) * me->iStrideY +
             ((cy & 3) == 3 ? me->iStrideY : 0);
    }
    // The candidates may come from different planes; one call can score them because the planes
    // share a stride.
    me->pfSadM4(me->pucSrcY, 16, c, me->iStrideY, sad);
    int32_t best = me->iCost, win = -1;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t cost = sad[k] + MvCost(me, x + 2 * kCross[k][0], y + 2 * kCross[k][1]);
      if (cost < best) {
        best = cost;
        win = k;
      }
    }
    if (win < 0) return;
    SetMv(me, x + 2 * kCross[win][0], y + 2 * kCross[win][1]);
    me->iCost = best;
  }
}

void PreProc_HexagonSearch(QZ264E_ME_CTX *me) { EightNeighbourStep(me); }

// Large-step search: scores a full hexagon, then three new points per move, and finishes with the
// eight direct neighbours, which the hexagon's spacing skips. stMv and iCost must hold a scored
// start.
void HexagonSearch(QZ264E_ME_CTX *me, int32_t maxSteps) {
  // Hexagon points in full samples by direction d = 1..6 (index d - 1).
  static const int32_t kHex[6][2] = {{-2, 0}, {-1, 2}, {1, 2}, {2, 0}, {1, -2}, {-1, -2}};
  auto costPoints = [me](const int32_t *dirs, int32_t *cost) {
    const uint8_t *c[3];
    int32_t sad[3];
    const int32_t x = me->stMv[0], y = me->stMv[1];
    for (int32_t k = 0; k < 3; ++k) c[k] = FullPel(me, x + 4 * kHex[dirs[k] - 1][0], y + 4 * kHex[dirs[k] - 1][1]);
    me->pfSadM3(me->pucSrcY, 16, c, me->iStrideY, sad);
    for (int32_t k = 0; k < 3; ++k) {
      cost[k] = sad[k] + MvCost(me, x + 4 * kHex[dirs[k] - 1][0], y + 4 * kHex[dirs[k] - 1][1]);
    }
  };
  // Packed 8 x cost + d; the centre (d 0) keeps ties.
  auto pick = [me](const int32_t *dirs, const int32_t *cost, int32_t n) {
    // After the centre, ties go to the lowest d and not to the first listed: at equal cost d 1
    // beats d 6 although the ring lists 6 first.
    uint32_t best = 8u * (uint32_t)me->iCost;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t v = 8u * (uint32_t)cost[k] + (uint32_t)dirs[k];
      if (v < best) best = v;
    }
    return best;
  };
  // Must not be called with d = 0, which would index before kHex; the callers test the low bits
  // first.
  auto move = [me](uint32_t best) {
    const int32_t d = (int32_t)(best & 7u);
    SetMv(me, me->stMv[0] + 4 * kHex[d - 1][0], me->stMv[1] + 4 * kHex[d - 1][1]);
    me->iCost = (int32_t)(best / 8u);
    return d;
  };
  // Listed order (-1,-2), (-2,0), (-1,2), (1,2), (2,0), (1,-2).
  const int32_t ring[6] = {6, 1, 2, 3, 4, 5};
  int32_t cost[6];
  costPoints(ring, cost);
  costPoints(ring + 3, cost + 3);
  uint32_t best = pick(ring, cost, 6);
  if ((best & 7u) != 0 && InFpelBox(me, me->stMv[0], me->stMv[1])) {
    int32_t d = move(best);
    // maxSteps is halved, less the ring already searched: 16 allows seven further moves, and 2 or
    // 3 allow none.
    for (int32_t step = 0; step < maxSteps / 2 - 1; ++step) {
      if (!InFpelBox(me, me->stMv[0], me->stMv[1])) break;
      // The hexagon's other points were scored around the previous centre or are that centre. For
      // d = 1 this gives 6, 1, 2 and for d = 6 it gives 5, 6, 1.
      const int32_t dirs[3] = {(d + 4) % 6 + 1, d, d % 6 + 1};  // d - 1, d, d + 1 cyclically
      costPoints(dirs, cost);
      best = pick(dirs, cost, 3);
      if ((best & 7u) == 0) break;
      d = move(best);
    }
  }
  // Runs even if the hexagon never moved. After a move of two samples out of the box it can read
  // up to three samples beyond it.
  EightNeighbourStep(me);
}
