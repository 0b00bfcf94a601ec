// Macroblock analysis of P pictures: P_Skip, one-reference inter
// macroblocks with 16x16, 16x8, 8x16 or 8x8 partitions, or intra. The
// slice loop calls QZ264E_AnalyseMB once per macroblock after the neighbour
// cache is prepared (qz264e_neighbour.cpp); the decision, the vectors and
// their predictors are left in the macroblock state for the coder
// (qz264e_mb.cpp) and the writers. Searches are qz264e_me.cpp's, the
// compensation qz264e_mc.cpp's, the intra searches qz264e_intra.cpp's. The
// per-picture hints of the pre-analysis (pre-type flags, labels, vectors)
// let screen content skip most of the work.
#include <assert.h>
#include <string.h>

#include "qz264e_internal.h"

// Per quality level: diamond steps, the two sub-partition entries, sub-pel
// refinement, quarter-sample rounds, fast skip on static macroblocks; the
// remaining values are not read by the analysis.
const int32_t QZ264E_ANALYSIS_CFG[3][QZ264E_CFG_VALUES] = {
    {8, 1, 1, 0, 1, 0},
    {8, 0, 0, 1, 1, 1},
    {16, 1, 1, 1, 1, 0},
};

namespace {

const int32_t kMvRange = 128;
const int32_t kEarlySkipCost = 25;
// Bits an intra macroblock of a P picture takes beyond an inter one: its
// type code follows the five inter types, and it always codes its chroma
// mode and a luma DC block. Without them a flat area that has not changed
// costs intra DC no more than its zero vector, and whole pictures of
// unchanged macroblocks were coded intra every other picture.
const int32_t kIntraTypeBits = 2;
const int32_t kMaxCandidates = 10;

// Partition layout by context k: shape, cost size index, chroma size index,
// offset in the macroblock, size, cache cell.
struct PartLayout {
  uint32_t shape;
  int32_t size, csize;
  int32_t x, y, w, h;
  int32_t cell;
};
const PartLayout kLayout[9] = {
    {0, QZ264E_BLK_16x16, QZ264E_BLK_8x8, 0, 0, 16, 16, 5},
    {1, QZ264E_BLK_16x8, QZ264E_BLK_8x4, 0, 0, 16, 8, 5},
    {1, QZ264E_BLK_16x8, QZ264E_BLK_8x4, 0, 8, 16, 8, 9},
    {2, QZ264E_BLK_8x16, QZ264E_BLK_4x8, 0, 0, 8, 16, 5},
    {2, QZ264E_BLK_8x16, QZ264E_BLK_4x8, 8, 0, 8, 16, 6},
    {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 0, 0, 8, 8, 5},
    {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 8, 0, 8, 8, 6},
    {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 0, 8, 8, 8, 9},
    {3, QZ264E_BLK_8x8, QZ264E_BLK_4x4, 8, 8, 8, 8, 10},
};

// Reference-index entry of each vector cell: above-left, above, above-right,
// left, current, the constant not-available entry.
const int32_t kCellRef[12] = {0, 1, 1, 2, 3, 4, 4, 5, 3, 4, 4, 5};

// Sub-partition contexts in astSubPart.
enum { k16x8 = 0, k8x16 = 2, k8x8 = 4 };
enum { kCost16x16 = 0, kCost16x8 = 1, kCost8x16 = 2, kCost8x8 = 3 };

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline uint32_t Pack(const int16_t mv[2]) { return (uint32_t)(uint16_t)mv[0] | ((uint32_t)(uint16_t)mv[1] << 16); }

inline void CopyMv(int16_t dst[2], const int16_t src[2]) {
  dst[0] = src[0];
  dst[1] = src[1];
}

inline int32_t AddCost(int64_t a, int64_t b) {
  const int64_t s = a + b;
  return s >= QZ264E_COST_NONE ? QZ264E_COST_NONE : (int32_t)s;
}

QZ264E_ME_CTX *Context(QZ264E_MB_STATE *mb, int32_t k) { return k == 0 ? &mb->st16x16 : &mb->astSubPart[k - 1]; }

const QZ264E_PICTURE *RefPicture(const QZ264E_SLICE_CONTEXT *ctx, int32_t r) {
  const QZ264E_PICTURE *ref = ctx->fs.pRefPic;
  if (ref == nullptr || r < 0 || ref + r >= ctx->astPic + QZ264E_PICTURES) return nullptr;
  return ref + r;
}

// Number of references searched: the picture's active count, 1 or 2, and
// no more than the pool holds.
int32_t ActiveRefs(const QZ264E_SLICE_CONTEXT *ctx) {
  int32_t n = ctx->fs.iActiveRefs > 1 ? 2 : 1;
  while (n > 1 && RefPicture(ctx, n - 1) == nullptr) --n;
  return n;
}

// Reference planes of picture r at the partition of the current macroblock.
void SetRefPlanes(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, int32_t r) {
  const QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_PICTURE *pic = RefPicture(ctx, r);
  me->iRefIdx = r;
  if (pic == nullptr) return;
  const int64_t lumaOff =
      (int64_t)(mb->iMbY * 16 + QZ264E_PAD_Y) * ctx->cfg.iLumaStride + mb->iMbX * 16 + QZ264E_PAD_Y + me->iOffsetY;
  for (int32_t k = 0; k < 4; ++k) {
    uint8_t *plane = QZ264E_RefLumaPlane(ctx, pic, k);
    me->apRefY[k] = plane != nullptr ? plane + lumaOff : nullptr;
  }
  me->pRefUV = pic->pUV + (int64_t)(mb->iMbY * 8 + QZ264E_PAD_UV) * ctx->cfg.iChromaStride + mb->iMbX * 16 +
               2 * QZ264E_PAD_UV + me->iOffsetC;
}

// The vector-cost tables centred on the context's predictor.
void CentreCosts(const QZ264E_MB_STATE *mb, QZ264E_ME_CTX *me) {
  me->pusMvCostX = mb->pMvCost - me->stMvp[0];
  me->pusMvCostY = mb->pMvCost - me->stMvp[1];
}

uint32_t PreType(const QZ264E_SLICE_CONTEXT *ctx) {
  const uint32_t *map = ctx->stPre.puiPreType;
  return map != nullptr ? map[ctx->mb.iMbIdx] : 0;
}

uint8_t *Label(QZ264E_SLICE_CONTEXT *ctx) {
  uint8_t *map = ctx->stPre.pucLabel;
  return map != nullptr ? map + ctx->mb.iMbIdx : nullptr;
}

const uint8_t *DecInfo(const QZ264E_MB_STATE *mb) {
  if (!mb->bUseDecInfo || mb->pDecInfo == nullptr) return nullptr;
  return mb->pDecInfo + 6 * (int64_t)mb->iMbIdx;
}

// P_Skip vector of 8.4.1.1 from the neighbour cache.
void SkipVector(const QZ264E_MB_CACHE *c, int16_t out[2]) {
  const int32_t refA = c->acRef[3], refB = c->acRef[1];
  const int16_t *mvA = c->astMv[4], *mvB = c->astMv[1];
  const bool zeroA = refA == 0 && mvA[0] == 0 && mvA[1] == 0;
  const bool zeroB = refB == 0 && mvB[0] == 0 && mvB[1] == 0;
  if (refA == -2 || refB == -2 || zeroA || zeroB) {
    out[0] = out[1] = 0;
    return;
  }
  QZ264E_Get16x16MVP(c, 0, 0, out);
}

// The skip vector clamped into the macroblock's vector limits.
void ClampedSkip(const QZ264E_MB_STATE *mb, int16_t out[2]) {
  out[0] = (int16_t)Clamp(mb->stSkipMv[0], mb->iMvMinX, mb->iMvMaxX);
  out[1] = (int16_t)Clamp(mb->stSkipMv[1], mb->iMvMinY, mb->iMvMaxY);
}

// Records P_Skip with reference 0; the prediction is where the probe left it.
uint32_t DecideSkip(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  mb->stDec.iMbType = QZ264E_MB_PSKIP;
  mb->stDec.iPartition = QZ264E_PART_16x16;
  mb->stDec.uiTransform8x8 = 0;
  SetRefPlanes(ctx, &mb->st16x16, 0);
  ClampedSkip(mb, mb->st16x16.stMv);
  if (mb->piMbCost != nullptr) mb->piMbCost[mb->iMbIdx] = 0;
  return 1;
}

// Step 4: the probe the skip vector and the hints select.
uint32_t RunSkipProbe(QZ264E_SLICE_CONTEXT *ctx, const uint8_t *label, uint32_t preType) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const IQZ264E_CTRL_PARAM &p = ctx->cfg.stCtrl;
  int16_t skip[2];
  ClampedSkip(mb, skip);
  const bool zero = skip[0] == 0 && skip[1] == 0;
  const bool fastOk = p.eRcType != 0 && !ctx->fs.bDisableFastSkip;
  const uint8_t *info = DecInfo(mb);
  if (info != nullptr) {
    int16_t v[2];
    memcpy(v, info + 2, sizeof(v));
    if (fastOk && info[0] == 10 && v[0] == 0 && v[1] == 0) return QZ264E_FastProbeSkipMbP(ctx);
    return QZ264E_ProbeSkipMbP(ctx);
  }
  if (zero && label != nullptr && *label == QZ264E_LABEL_PURE_BGD) return QZ264E_CopySkipRecData(ctx);
  if (ctx->cfg.iSliceThreads > 1) {
    mb->bPreProcSkipFastOff = 1;
  } else if (p.bPreProcSkipFast && !mb->bPreProcSkipFastOff) {
    ctx->fs.bDisableFastSkip = 0;
  }
  if (p.eRcType == 0 || ctx->fs.bDisableFastSkip) return QZ264E_ProbeSkipMbP(ctx);
  if (mb->aiAnalysisCfg[QZ264E_CFG_STATIC_FAST_SKIP] && (preType & QZ264E_PRE_STATIC_ZERO) && zero) {
    return QZ264E_FastProbeSkipMbP(ctx);
  }
  return QZ264E_ProbeSkipMbP(ctx);
}

// Motion search of one partition context; a search without result keeps the
// previous vector.
void Search(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, int32_t count, int16_t (*list)[2]) {
  int16_t kept[2];
  CopyMv(kept, me->stMv);
  QZ264E_MeSearch(ctx, me, count, list);
  if (me->iCost == QZ264E_COST_NONE) CopyMv(me->stMv, kept);
}

// Step 5: the 16x16 search over the references; the winner is left in the
// 16x16 context. Returns its cost with the reference cost.
int32_t Search16x16(QZ264E_SLICE_CONTEXT *ctx, const int16_t mvp0[2], int32_t nRef, int32_t refCost) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_ME_CTX *me = &mb->st16x16;
  const int32_t rowRefs = ctx->cfg.iRefNum > 0 ? ctx->cfg.iRefNum : 1;
  int16_t list[kMaxCandidates][2];
  int32_t best = QZ264E_COST_NONE, bestRef = 0;
  int16_t bestMv[2] = {0, 0}, bestMvp[2] = {0, 0};
  int32_t bestCost = QZ264E_COST_NONE, bestMvCost = 0;
  for (int32_t r = 0; r < nRef; ++r) {
    if (r == 0) {
      CopyMv(me->stMvp, mvp0);
    } else {
      QZ264E_Get16x16MVP(&mb->stCache, 0, r, me->stMvp);
    }
    SetRefPlanes(ctx, me, r);
    CentreCosts(mb, me);
    const int32_t n = GetCandidateMvs(ctx, Pack(me->stMvp), r, list);
    Search(ctx, me, n, list);
    const int32_t cost = AddCost(me->iCost, refCost);
    if (r < rowRefs) CopyMv(mb->apMvRow[0][mb->iMbX * rowRefs + r], me->stMv);
    CopyMv(mb->astRefMv[r][0], me->stMv);
    if (cost < best) {
      best = cost;
      bestRef = r;
      CopyMv(bestMv, me->stMv);
      CopyMv(bestMvp, me->stMvp);
      bestCost = me->iCost;
      bestMvCost = me->iMvCost;
    }
  }
  if (nRef > 1) {
    SetRefPlanes(ctx, me, bestRef);
    CopyMv(me->stMv, bestMv);
    CopyMv(me->stMvp, bestMvp);
    CentreCosts(mb, me);
    me->iCost = bestCost;
    me->iMvCost = bestMvCost;
  }
  return best;
}

// A sub-partition search on reference ref after its predictor is computed.
void PrepareSub(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, int32_t ref) {
  SetRefPlanes(ctx, me, ref);
  QZ264E_GetMVP(ref, me);
  CentreCosts(&ctx->mb, me);
}

void SetCells(QZ264E_MB_CACHE *c, int32_t a, int32_t b, const int16_t mv[2]) {
  CopyMv(c->astMv[a], mv);
  CopyMv(c->astMv[b], mv);
}

// Step 10: 8x8, then 16x8 and 8x16 when 8x8 comes close. Returns the best
// cost of 16x16 and the searched modes.
int32_t SearchSubPartitions(QZ264E_SLICE_CONTEXT *ctx, int32_t ref, int32_t refCost, int32_t cost16) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MB_CACHE *c = &mb->stCache;
  const int32_t lambda = mb->iLambda;
  int16_t list[kMaxCandidates][2];
  int64_t sum = 0;
  for (int32_t i = 0; i < 4; ++i) {
    QZ264E_ME_CTX *me = &mb->astSubPart[k8x8 + i];
    PrepareSub(ctx, me, ref);
    CopyMv(list[0], me->stMvp);
    CopyMv(list[1], mb->astRefMv[ref][0]);
    for (int32_t j = 0; j < i; ++j) CopyMv(list[2 + j], mb->astRefMv[ref][1 + j]);
    Search(ctx, me, i + 2, list);
    sum += (int64_t)me->iCost + refCost + lambda;
    CopyMv(c->astMv[me->iCacheCell], me->stMv);
    CopyMv(mb->astRefMv[ref][1 + i], me->stMv);
  }
  const int32_t cost8x8 = AddCost(sum, -refCost);
  mb->aiModeCost[kCost8x8] = cost8x8;
  int32_t best = cost16 < cost8x8 ? cost16 : cost8x8;
  const int64_t gate = (int64_t)cost16 + mb->astSubPart[k8x8 + 1].iMvCost + mb->astSubPart[k8x8 + 2].iMvCost;
  if (cost8x8 >= gate) return best;

  // 16x8, then 8x16: one candidate list for both halves of a mode; half i
  // also tries the vector of 8x8 block block8x8[i] and leaves its own in its
  // two cache cells.
  auto searchHalves = [&](int32_t first, const int32_t (&block8x8)[2], const int32_t (&cells)[2][2]) {
    int32_t n = 0;
    int64_t total = 0;
    for (int32_t i = 0; i < 2; ++i) {
      QZ264E_ME_CTX *me = &mb->astSubPart[first + i];
      PrepareSub(ctx, me, ref);
      CopyMv(list[n++], me->stMvp);
      CopyMv(list[n++], mb->astRefMv[ref][0]);
      CopyMv(list[n++], mb->astRefMv[ref][1 + block8x8[i]]);
      Search(ctx, me, n, list);
      total += (int64_t)me->iCost + refCost;
      SetCells(c, cells[i][0], cells[i][1], me->stMv);
    }
    return AddCost(total, 0);
  };
  const int32_t cost16x8 = searchHalves(k16x8, {0, 2}, {{5, 6}, {9, 10}});
  mb->aiModeCost[kCost16x8] = cost16x8;
  const int32_t cost8x16 = searchHalves(k8x16, {0, 1}, {{5, 9}, {6, 10}});
  mb->aiModeCost[kCost8x16] = cost8x16;
  const int32_t halves = cost16x8 < cost8x16 ? cost16x8 : cost8x16;
  return halves < best ? halves : best;
}

// Step 13: quarter-sample refinement of the chosen mode, partitions in
// order, each refined vector in the cache before the next predictor.
void Refine(QZ264E_SLICE_CONTEXT *ctx, int32_t part) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MB_CACHE *c = &mb->stCache;
  if (part == QZ264E_PART_16x16) {
    QZ264E_SubPelRefine(ctx, &mb->st16x16);
  } else if (part == QZ264E_PART_16x8) {
    QZ264E_SubPelRefine(ctx, &mb->astSubPart[k16x8]);
    SetCells(c, 5, 6, mb->astSubPart[k16x8].stMv);
    QZ264E_SubPelRefine(ctx, &mb->astSubPart[k16x8 + 1]);
  } else if (part == QZ264E_PART_8x16) {
    QZ264E_SubPelRefine(ctx, &mb->astSubPart[k8x16]);
    SetCells(c, 5, 9, mb->astSubPart[k8x16].stMv);
    QZ264E_SubPelRefine(ctx, &mb->astSubPart[k8x16 + 1]);
  } else {
    for (int32_t i = 0; i < 4; ++i) {
      QZ264E_ME_CTX *me = &mb->astSubPart[k8x8 + i];
      QZ264E_SubPelRefine(ctx, me);
      if (i < 3) CopyMv(c->astMv[me->iCacheCell], me->stMv);
    }
  }
}

// The chosen partitions into the records the coder and the writers read.
void KeepPartitions(QZ264E_MB_STATE *mb, int32_t part) {
  if (part == QZ264E_PART_16x8) {
    mb->astPart[0] = mb->astSubPart[k16x8];
    mb->astPart[1] = mb->astSubPart[k16x8 + 1];
  } else if (part == QZ264E_PART_8x16) {
    mb->astPart[0] = mb->astSubPart[k8x16];
    mb->astPart[1] = mb->astSubPart[k8x16 + 1];
  } else if (part == QZ264E_PART_8x8) {
    for (int32_t i = 0; i < 4; ++i) mb->astPart[i] = mb->astSubPart[k8x8 + i];
  }
}

// Step 2 of QZ264E_AnalyseMB: the vector limits of the macroblock.
void SetMvLimits(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const int32_t r4 = 4 * mb->iMvRange;
  auto limits = [r4](int32_t pos, int32_t count, int16_t *out) {
    const int32_t lo = 4 * (-16 * pos - 24), hi = 4 * (16 * (count - pos) + 8);
    out[0] = (int16_t)lo;
    out[1] = (int16_t)hi;
    out[2] = (int16_t)Clamp(lo, -r4, r4);
    out[3] = (int16_t)Clamp(hi, -r4, r4);
    out[4] = (int16_t)(out[2] + 20);
    out[5] = (int16_t)(out[3] - 20);
  };
  limits(mb->iMbX, ctx->cfg.iMbWidth, mb->asMvLimit + QZ264E_MVLIM_MIN_X);
  if (mb->iMbX == 0) limits(mb->iMbY, ctx->cfg.iMbHeight, mb->asMvLimit + QZ264E_MVLIM_MIN_Y);
  mb->iMvMinX = mb->asMvLimit[QZ264E_MVLIM_MIN_X];
  mb->iMvMaxX = mb->asMvLimit[QZ264E_MVLIM_MAX_X];
  mb->iMvMinY = mb->asMvLimit[QZ264E_MVLIM_MIN_Y];
  mb->iMvMaxY = mb->asMvLimit[QZ264E_MVLIM_MAX_Y];
}

bool ForcedIntra(const QZ264E_SLICE_CONTEXT *ctx) {
  const int32_t period = ctx->cfg.stCtrl.iMIR;
  if (period < 1) return false;
  return (uint32_t)(ctx->mb.iMbIdx % period) == ctx->cfg.uiMirCounter;
}

// Step 5 of QZ264E_AnalyseMB: the fast-intra hint. Neighbours that are not
// available (type -1) count as inter.
uint32_t FastIntraHint(const QZ264E_SLICE_CONTEXT *ctx) {
  const QZ264E_MB_STATE *mb = &ctx->mb;
  const int32_t k = mb->iMbIdx - ctx->slice.iFirstMbIdx;
  if (k <= 4 || k <= 3 * ctx->slice.iIntraMbCount) return 0;
  for (int32_t n = 0; n < 4; ++n) {
    if ((uint32_t)mb->stCache.aiNbType[n] < 3u) return 0;
  }
  const QZ264E_PICTURE *ref = RefPicture(ctx, 0);
  if (ref == nullptr || ref->pMbType == nullptr) return 0;
  return ref->pMbType[mb->iMbIdx] >= 3 ? 1u : 0u;
}

}  // namespace

void QZ264E_InitAnalysis(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_DSP_FXN *t = &ctx->dsp;
  const IQZ264E_CTRL_PARAM &p = ctx->cfg.stCtrl;
  const int32_t q = Clamp(p.iQuality, 0, 2);
  memcpy(mb->aiAnalysisCfg, QZ264E_ANALYSIS_CFG[q], sizeof(mb->aiAnalysisCfg));
  mb->iDiaIterations = mb->aiAnalysisCfg[QZ264E_CFG_DIA_ITERATIONS];
  mb->iQpelRounds = mb->aiAnalysisCfg[QZ264E_CFG_QPEL_ROUNDS];
  // Desktop sharing under RC type 1 keeps full-sample vectors.
  if (p.eRcType == IQZ264E_RC_TYPE_1 && p.iDesktopShare == 1) mb->iQpelRounds = 0;
  mb->iMvRange = kMvRange;
  for (int32_t k = 0; k < QZ264E_BLK_SIZES; ++k) {
    t->pfMeCostM3[k] = t->pfSadM3[k];
    t->pfMeCostM4[k] = t->pfSadM4[k];
  }
  for (int32_t k = 0; k < 4; ++k) t->pfIntraCostM3[k] = t->pfIntraSadM3[k];
}

void QZ264E_InitMeBlock(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, int32_t k) {
  assert(k >= 0 && k < 9);
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MB_CACHE *c = &mb->stCache;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const PartLayout &l = kLayout[k];
  memset(me, 0, sizeof(*me));
  me->iShape = l.shape;
  me->pucSrcY = mb->pSrcBlock + l.x + 16 * l.y;
  me->pucSrcU = mb->pSrcBlock + 256 + l.x / 2 + 16 * (l.y / 2);
  me->pucSrcV = me->pucSrcU + 8;
  me->pucPredY = mb->pPredY + l.x + 32 * l.y;
  me->pucPredU = mb->pPredCb + l.x / 2 + 32 * (l.y / 2);
  me->pucPredV = mb->pPredCr + l.x / 2 + 32 * (l.y / 2);
  me->iWidth = (uint32_t)l.w;
  me->iHeight = (uint32_t)l.h;
  me->iStrideY = ctx->cfg.iLumaStride;
  me->iStrideC = ctx->cfg.iChromaStride;
  me->iOffsetY = l.x + me->iStrideY * l.y;
  me->iOffsetC = l.x + me->iStrideC * (l.y / 2);
  me->psMvLimit = mb->asMvLimit;
  me->iCacheCell = l.cell;
  // Left, above, above-left and above-right of the partition's first cell.
  const int32_t a = l.cell - 1, b = l.cell - 4, d = l.cell - 5, cc = l.cell - 4 + l.w / 8;
  me->pcRefA = &c->acRef[kCellRef[a]];
  me->pcRefB = &c->acRef[kCellRef[b]];
  me->pcRefD = &c->acRef[kCellRef[d]];
  me->pcRefC = &c->acRef[kCellRef[cc]];
  me->psMvA = c->astMv[a];
  me->psMvB = c->astMv[b];
  me->psMvD = c->astMv[d];
  me->psMvC = c->astMv[cc];
  me->pfSad = t->pfSad[l.size];
  me->pfSadM3 = t->pfSadM3[l.size];
  me->pfSadM4 = t->pfSadM4[l.size];
  me->pfMeCostM4 = t->pfMeCostM4[l.size];
  me->pfSatd = t->pfSatd[l.size];
  me->pfSatdC = t->pfSatd[l.csize];
  me->pfSubpelCost = t->pfSad[l.size];
  me->pfAvg = t->pfPixelAvg[l.size];
  me->pfAvgC = t->pfPixelAvg[l.csize];
  me->pfMcChroma = t->pfMcChroma;
  me->pfCopy = l.w == 16 ? t->pfCopy16 : (l.w == 8 ? t->pfCopy8 : t->pfCopy4);
  me->iCost = QZ264E_COST_NONE;
  for (int32_t set = 1; set < 3; ++set) {
    uint8_t *base = mb->apPredBuf[set];
    uint8_t **y = set == 1 ? &me->pucSkipPredY : &me->pucAuxPredY;
    uint8_t **u = set == 1 ? &me->pucSkipPredU : &me->pucAuxPredU;
    uint8_t **v = set == 1 ? &me->pucSkipPredV : &me->pucAuxPredV;
    *y = base + (me->pucPredY - mb->apPredBuf[0]);
    *u = base + (me->pucPredU - mb->apPredBuf[0]);
    *v = base + (me->pucPredV - mb->apPredBuf[0]);
  }
}

void QZ264E_InitInterBlock(QZ264E_SLICE_CONTEXT *ctx) {
  for (int32_t k = 0; k < 9; ++k) QZ264E_InitMeBlock(ctx, Context(&ctx->mb, k), k);
}

void QZ264E_Get16x16MVP(const QZ264E_MB_CACHE *cache, int32_t unused, int32_t ref, int16_t mvp[2]) {
  (void)unused;
  static const int16_t kZero[2] = {0, 0};
  int32_t refA = cache->acRef[3], refB = cache->acRef[1], refC = cache->acRef[2];
  const int16_t *mvA = cache->astMv[4], *mvB = cache->astMv[1], *mvC = cache->astMv[3];
  if (refC == -2) {  // above-right not available: above-left stands in
    refC = cache->acRef[0];
    mvC = cache->astMv[0];
  }
  if (refA < 0) mvA = kZero;
  if (refB < 0) mvB = kZero;
  if (refC < 0) mvC = kZero;
  const int32_t matches = (refA == ref) + (refB == ref) + (refC == ref);
  const int16_t *pick = nullptr;
  if (matches == 1) {
    pick = refA == ref ? mvA : (refB == ref ? mvB : mvC);
  } else if (refB == -2 && refC == -2 && refA != -2) {
    pick = mvA;
  }
  if (pick != nullptr) {
    CopyMv(mvp, pick);
    return;
  }
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t x = mvA[k], y = mvB[k], z = mvC[k];
    const int32_t lo = x < y ? x : y, hi = x < y ? y : x;
    mvp[k] = (int16_t)Clamp(z, lo, hi);
  }
}

uint32_t AnalyseInterP16x16Skip(QZ264E_SLICE_CONTEXT *ctx, int32_t probe) {
  return probe == 1 && ctx->mb.aiModeCost[kCost16x16] < kEarlySkipCost ? 1u : 0u;
}

uint32_t QZ264E_SetSkipMB(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  SkipVector(&mb->stCache, mb->stSkipMv);
  mb->stDec.iMbType = QZ264E_MB_PSKIP;
  mb->stDec.iPartition = QZ264E_PART_16x16;
  mb->stDec.uiTransform8x8 = 0;
  SetRefPlanes(ctx, &mb->st16x16, 0);
  CopyMv(mb->st16x16.stMv, mb->stSkipMv);
  return Pack(mb->stSkipMv);
}

uint32_t QZ264E_AnalysePMB(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MB_CACHE *c = &mb->stCache;
  const IQZ264E_CTRL_PARAM &p = ctx->cfg.stCtrl;
  const uint32_t preType = PreType(ctx);
  uint8_t *label = Label(ctx);

  // The pre-analysis's intra flag does not decide: measured at half
  // resolution it misses scrolls of a few pixels. The intra check after
  // the 16x16 search weighs intra against the found vector.

  // 2. P_Skip vector.
  for (int32_t k = 0; k < 4; ++k) mb->aiModeCost[k] = QZ264E_COST_NONE;
  int16_t mvp0[2];
  QZ264E_Get16x16MVP(c, 0, 0, mvp0);
  SkipVector(c, mb->stSkipMv);

  // 3. Skip gates.
  const int32_t *nb = c->aiNbType;  // above-left, above, above-right, left
  mb->bAnySkipNeighbour = (nb[0] == QZ264E_MB_PSKIP || nb[1] == QZ264E_MB_PSKIP || nb[2] == QZ264E_MB_PSKIP ||
                           nb[3] == QZ264E_MB_PSKIP)
                              ? 1u
                              : 0u;
  mb->bEarlySkip =
      ((nb[3] == QZ264E_MB_PSKIP && nb[1] == QZ264E_MB_PSKIP && nb[2] == QZ264E_MB_PSKIP) || !ctx->fs.bDisableFastSkip)
          ? 1u
          : 0u;
  if (label != nullptr && *label == QZ264E_LABEL_PURE_BGD) {
    mb->bEarlySkip = 1;
    if (ctx->cfg.iSliceThreads > 1) mb->bBlackBorderFastOff = 1;
    if (ctx->cfg.iSliceThreads == 1 && p.bBlackBorderFast && !mb->bBlackBorderFastOff) {
      mb->bAnySkipNeighbour = 1;
    } else if (ctx->fs.bDisableFastSkip) {
      *label = QZ264E_LABEL_NONE;
    }
  }

  // 4. Skip probe.
  mb->iSkipProbe = 0;
  if (mb->bAnySkipNeighbour || ctx->rc.bSkipUpdate) mb->iSkipProbe = (int32_t)RunSkipProbe(ctx, label, preType);
  if (mb->iSkipProbe == 1 && mb->bEarlySkip) return DecideSkip(ctx);

  // 5. 16x16 over the references.
  const int32_t nRef = ActiveRefs(ctx);
  const int32_t refCost = nRef == 2 ? mb->iLambda : 0;
  const int32_t cost16 = Search16x16(ctx, mvp0, nRef, refCost);
  mb->aiModeCost[kCost16x16] = cost16;

  // 6. Early skip after 16x16.
  if (AnalyseInterP16x16Skip(ctx, mb->iSkipProbe)) return DecideSkip(ctx);

  // 7. The winner's reference for the sub-partition predictors.
  const int32_t ref = mb->st16x16.iRefIdx;
  c->acRef[4] = (int8_t)ref;

  // 8. Intra against the 16x16 cost (luma only); intra pays its longer
  // macroblock type.
  QZ264E_MBUpdateInfoUpLeftEdge(ctx, mb->iMbX);
  const int32_t intra = QZ264E_FastILumaAnalyse(ctx, cost16);
  if (intra != QZ264E_COST_NONE && static_cast<int64_t>(intra) + kIntraTypeBits * mb->iLambda < cost16) {
    QZ264E_FastIChromaAnalyse(ctx);
    mb->stDec.iMbType = mb->iIntraType;
    return 0;
  }

  // 9. Late skip.
  if (mb->iSkipProbe != 0) return DecideSkip(ctx);

  // 10. Sub-partitions on the winner's reference.
  int32_t best = cost16;
  if (mb->aiAnalysisCfg[QZ264E_CFG_SUB_PARTITIONS] && mb->aiAnalysisCfg[QZ264E_CFG_SUB_PARTITIONS2] &&
      !(preType & QZ264E_PRE_INTER_CHEAP)) {
    best = SearchSubPartitions(ctx, ref, refCost, cost16);
  }

  // 11. Sub-sample gate.
  mb->bSubpelRefine = mb->aiAnalysisCfg[QZ264E_CFG_SUBPEL_REFINE] ? 1u : 0u;
  if ((int64_t)best < (int64_t)(mb->iQp + 10) * p.iFMEThresh) mb->bSubpelRefine = 0;
  // Small P pictures are the non-reference ones: a reference picture's
  // vectors carry into every picture that predicts from it.
  if (p.bSkipFmeSmallP && !ctx->fs.bRefFrame) mb->bSubpelRefine = 0;

  // 12. Mode, first match wins.
  int32_t type = QZ264E_MB_P, part;
  if (best == cost16) {
    part = QZ264E_PART_16x16;
  } else if (best == mb->aiModeCost[kCost8x16]) {
    part = QZ264E_PART_8x16;
  } else if (best == mb->aiModeCost[kCost16x8]) {
    part = QZ264E_PART_16x8;
  } else {
    type = QZ264E_MB_P8x8;
    part = QZ264E_PART_8x8;
  }

  // 13. Refinement of the chosen mode.
  if (mb->bSubpelRefine) Refine(ctx, part);
  KeepPartitions(mb, part);
  mb->stDec.iMbType = type;
  mb->stDec.iPartition = part;
  mb->stDec.uiTransform8x8 = 0;

  // 14. Transform size from the prediction.
  if (p.bDct8x8) {
    mb->iMbType = type;
    mb->iPartition = part;
    QZ264E_MbMcP(ctx);
    const QZ264E_DSP_FXN *t = &ctx->dsp;
    const int32_t sa8d = t->pfSa8d[0](mb->pSrcBlock, 16, mb->pPredY, 32);
    const int32_t satd = t->pfSatd[QZ264E_BLK_16x16](mb->pSrcBlock, 16, mb->pPredY, 32);
    mb->stDec.uiTransform8x8 = sa8d < satd ? 1u : 0u;
  }
  return 1;
}

void QZ264E_AnalyseMB(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  mb->iLambda = QP_LAMBDA_TABLE[mb->iQp];
  mb->uiTransform8x8 = 0;
  mb->stDec.uiTransform8x8 = 0;
  mb->bSkipCopy = 1;
  if (ctx->fs.uiFrameType == QZ264E_FRAME_P) SetMvLimits(ctx);
  const bool forced = ForcedIntra(ctx);
  if (ctx->slice.uiSliceType != QZ264E_SLICE_P) {
    QZ264E_AnalyseIMB(ctx);
  } else {
    mb->bFastIntraHint = FastIntraHint(ctx);
    if (forced) {
      mb->bFastIntraHint = 0;
      // P pictures leave the intra neighbours to the analysis.
      QZ264E_MBUpdateInfoUpLeftEdge(ctx, mb->iMbX);
      QZ264E_AnalyseIMB(ctx);
      mb->stCache.acRef[4] = -1;
    } else {
      QZ264E_PMBSaveCache(ctx, QZ264E_AnalysePMB(ctx));
    }
  }
  if (mb->iMbType < 3) ctx->slice.iIntraMbCount++;
}
