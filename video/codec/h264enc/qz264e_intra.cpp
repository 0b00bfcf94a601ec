// Intra mode analysis: Intra16x16 (four modes), Intra4x4 (nine modes per
// block, with early termination against the 16x16 cost) and the chroma
// mode, each costed as SAD plus lambda times the mode bits. The 4x4 search
// reconstructs each block (QZ264E_EncodeI4x4) so that the next block
// predicts from reconstructed samples; QZ264E_EncodeIntra re-encodes the
// chosen modes afterwards.
#include <assert.h>
#include <limits.h>
#include <string.h>

#include "qz264e_internal.h"

namespace {

// Starting value of a best cost, and also the answer of a search that was cut off. As the largest
// int32_t it loses to any real cost, and as a limit it never cuts a search short.
const int32_t kNotCosted = INT32_MAX;
// Stride of the per-macroblock decoder records. Byte 0 holds the type, byte 2 the luma mode and
// byte 3 the chroma mode.
const int32_t kDecInfoBytes = 6;
const uint8_t kDecModeIntra16x16 = 1;

struct ModeList {
  int32_t n;
  int8_t modes[9];
};

// Candidate lists by the left / top / top-left bits (the top-right bit does
// not change them); top-left without left or top counts as neither.
int32_t ListIndex(uint32_t avail) {
  const bool l = (avail & QZ264E_AVAIL_LEFT) != 0;
  const bool t = (avail & QZ264E_AVAIL_TOP) != 0;
  if (!l && !t) return 0;
  if (l && !t) return 1;
  if (!l && t) return 2;
  return (avail & QZ264E_AVAIL_TOPLEFT) ? 4 : 3;
}

// Indexed by ListIndex. The numbers select prediction functions and are mapped through
// I16x16_PRED_MODE_TABLE before their bits are counted. Ties keep the earlier mode, so order
// matters. A list of three or more must begin with 0, 1, 2, because Search16x16 costs those in one
// call.
const ModeList k16x16Modes[5] = {{1, {6}}, {2, {1, 4}}, {2, {0, 5}}, {3, {0, 1, 2}}, {4, {0, 1, 2, 3}}};
const ModeList kChromaModes[5] = {{1, {6}}, {2, {4, 1}}, {2, {5, 2}}, {3, {0, 1, 2}}, {4, {0, 1, 2, 3}}};
// Lists of six or more must likewise begin with 0, 1, 2: Search4x4 takes these from the three-mode
// cost function and resumes at entry 3.
const ModeList k4x4Modes[5] = {
    {1, {11}}, {3, {9, 1, 8}}, {4, {10, 0, 3, 7}}, {6, {0, 1, 2, 3, 7, 8}}, {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}}};

// The table has 256 entries, so value must lie in 0..255.
inline int32_t UeBits(int32_t value) { return BS_SIZE_UE_LESS255[value]; }

// Returns null unless the record says Intra16x16, so the chroma search also ignores the decoder's
// mode for other types. The 64-bit product keeps the byte offset from overflowing.
const uint8_t *DecInfo(const QZ264E_MB_STATE *mb) {
  if (!mb->bUseDecInfo || mb->pDecInfo == nullptr) return nullptr;
  const uint8_t *info = mb->pDecInfo + (int64_t)mb->iMbIdx * kDecInfoBytes;
  return info[0] == kDecModeIntra16x16 ? info : nullptr;
}

// Step 1 of the luma search: the best Intra16x16 mode. *fromDecInfo is set
// when the decoder's mode stood for the search.
int32_t Search16x16(QZ264E_SLICE_CONTEXT *ctx, bool *fromDecInfo) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  QZ264E_INTRA_BLOCK *blk = &mb->stI16x16;
  const ModeList &list = k16x16Modes[ListIndex(mb->uiAvail)];
  const int32_t lambda = mb->iLambda;
  int32_t best = kNotCosted;
  int32_t bestMode = list.modes[0];
  auto costOne = [&](int32_t mode) {
    // Each candidate overwrites the same prediction buffer, so after several trials it need not
    // hold the winner.
    t->pfIntraPred16x16[mode](blk->pucPred, 32);
    const int32_t cost =
        blk->pfCost(blk->pucSrc, 16, blk->pucPred, 32) + lambda * UeBits(I16x16_PRED_MODE_TABLE[mode]);
    if (cost < best) {
      best = cost;
      bestMode = mode;
    }
  };
  *fromDecInfo = false;
  // The decoder's mode is accepted only when left, top and top-left all exist, since only then can
  // each of modes 0 to 3 be predicted.
  const uint8_t *info = list.n == 4 ? DecInfo(mb) : nullptr;
  const int32_t decMode = info != nullptr ? ConvertLumaDecIntraMode2Enc(info[2]) : -1;
  if (decMode >= 0) {
    costOne(decMode);
    *fromDecInfo = true;
  } else if (list.n <= 2) {
    for (int32_t k = 0; k < list.n; ++k) costOne(list.modes[k]);
  } else {
    uint32_t cost[3];
    t->pfIntraCostM3[0](blk->pucSrc, blk->pucPred, cost);
    for (int32_t m = 0; m < 3; ++m) {
      const int32_t c = (int32_t)cost[m] + lambda * UeBits(I16x16_PRED_MODE_TABLE[m]);
      if (c < best) {
        best = c;
        bestMode = m;
      }
    }
    // Mode 3 is outside the three-mode call and needs the top-left sample, which only the
    // four-entry list guarantees.
    if (list.n == 4) costOne(3);
  }
  blk->iBestCost = best;
  blk->cBestMode = (int8_t)bestMode;
  return best;
}

// The Intra4x4 search against the limit; kNotCosted when cut off.
int32_t Search4x4(QZ264E_SLICE_CONTEXT *ctx, int32_t limit) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const int32_t lambda = mb->iLambda;
  // Intra4x4 starts with a fixed charge: with lambda 5 the sum is 120 before the first block. 64
  // bits keep the additions from overflowing when the limit is INT32_MAX.
  int64_t sum = 24 * (int64_t)lambda;
  for (int32_t i = 0; i < 16; ++i) {
    QZ264E_INTRA_BLOCK *blk = &mb->astI4x4[i];
    // Depends on the modes stored for earlier blocks, so the blocks must be searched in index
    // order.
    const int32_t pred = QZ264E_GetPredPredModeI4x4(mb->stCache.acMode, i);
    const uint8_t avail = mb->aucAvail4x4[i];
    if ((avail & (QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPRIGHT)) == QZ264E_AVAIL_TOP) {
      // 8.3.1.2: missing above-right samples repeat p[3, -1].
      memset(blk->pucPred - 32 + 4, blk->pucPred[-32 + 3], 4);
    }
    const ModeList &list = k4x4Modes[ListIndex(avail)];
    int32_t best = kNotCosted;
    int32_t bestMode = list.modes[0];
    // The predicted mode costs one bit and any other four: with lambda 5, 5 against 20. The table
    // lookup is needed because pred is in mapped numbering while mode is an internal index.
    auto bits = [&](int32_t mode) { return lambda * (I4x4_PRED_MODE_TABLE[mode] == pred ? 1 : 4); };
    int32_t first = 0;
    if (list.n >= 6) {
      uint32_t cost[3];
      t->pfIntraCostM3[3](blk->pucSrc, blk->pucPred, cost);
      for (int32_t m = 0; m < 3; ++m) {
        const int32_t c = (int32_t)cost[m] + bits(m);
        if (c < best) {
          best = c;
          bestMode = m;
        }
      }
      first = 3;
    }
    for (int32_t k = first; k < list.n; ++k) {
      const int32_t mode = list.modes[k];
      t->pfIntraPred4x4[mode](blk->pucPred, 32);
      const int32_t c = blk->pfCost(blk->pucSrc, 16, blk->pucPred, 32) + bits(mode);
      if (c < best) {
        best = c;
        bestMode = mode;
      }
    }
    blk->iBestCost = best;
    blk->cBestMode = (int8_t)bestMode;
    sum += best;
    // Only a sum above the limit stops the search; an equal one goes on, and the caller lets it
    // win. A stop leaves acMode and the prediction buffer partly updated.
    if (sum > limit) return kNotCosted;
    // No later block predicts from block 15, so it is not reconstructed here and its mode stays
    // only in cBestMode.
    if (i == 15) break;
    mb->stCache.acMode[blk->ucLumaScanPos] = (int8_t)bestMode;
    // The buffer may hold a losing candidate, so the winner is predicted again before it is
    // encoded.
    t->pfIntraPred4x4[bestMode](blk->pucPred, 32);
    QZ264E_EncodeI4x4(ctx, i, mb->iQp);
  }
  return (int32_t)sum;
}

void SetCostMap(QZ264E_MB_STATE *mb, int32_t cost) {
  if (mb->piMbCost != nullptr) mb->piMbCost[mb->iMbIdx] = cost;
}

}  // namespace

// Must run before the searches, which take their pointers and cost functions from these blocks.
// Source rows are 16 bytes apart and prediction rows 32. Chroma source follows the 256 luma bytes,
// with Cb and Cr side by side in each row.
void QZ264E_InitIntraBlock(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_DSP_FXN *t = &ctx->dsp;
  for (int32_t k = 0; k < 4; ++k) t->pfIntraCostM3[k] = t->pfIntraSadM3[k];
  auto set = [](QZ264E_INTRA_BLOCK *b, uint32_t sizeIdx, const uint8_t *src, uint8_t *pred, uint32_t size,
                uint8_t lumaPos, uint8_t scanPos, H264K_METRIC_FXN cost) {
    b->iSizeIdx = sizeIdx;
    b->pucSrc = src;
    b->pucPred = pred;
    b->iWidth = size;
    b->iHeight = size;
    b->ucLumaScanPos = lumaPos;
    b->ucScanPos = scanPos;
    b->pfCost = cost;
    b->iBestCost = kNotCosted;
    b->cBestMode = 0;
  };
  set(&mb->stI16x16, QZ264E_BLK_16x16, mb->pSrcBlock, mb->pPredY, 16, LUMA_SCAN[0], SCAN[0],
      t->pfSad[QZ264E_BLK_16x16]);
  for (int32_t b = 0; b < 4; ++b) {
    // Block 3 gives x = 8, y = 8, hence source offset 136 and prediction offset 264.
    const int32_t x = 8 * (b & 1), y = 8 * (b >> 1);
    set(&mb->astI8x8[b], QZ264E_BLK_8x8, mb->pSrcBlock + x + 16 * y, mb->pPredY + x + 32 * y, 8,
        LUMA_SCAN[4 * b], SCAN[4 * b], t->pfSad[QZ264E_BLK_8x8]);
  }
  for (int32_t i = 0; i < 16; ++i) {
    const int32_t x = 4 * (BLK4x4_IDX_MAP[i] & 3), y = 4 * (BLK4x4_IDX_MAP[i] >> 2);
    set(&mb->astI4x4[i], QZ264E_BLK_4x4, mb->pSrcBlock + x + 16 * y, mb->pPredY + x + 32 * y, 4, LUMA_SCAN[i],
        SCAN[i], t->pfSad[QZ264E_BLK_4x4]);
  }
  set(&mb->astIChroma[0], QZ264E_BLK_8x8, mb->pSrcBlock + 256, mb->pPredCb, 8, 0, SCAN[16],
      t->pfSad[QZ264E_BLK_8x8]);
  set(&mb->astIChroma[1], QZ264E_BLK_8x8, mb->pSrcBlock + 256 + 8, mb->pPredCr, 8, 0, SCAN[20],
      t->pfSad[QZ264E_BLK_8x8]);
}

// Returns -1 when the block uses the predicted mode, otherwise the mode number with the predicted
// one left out. With pred 2, mode 1 stays 1 and mode 5 becomes 4. The block's own mode and its
// neighbours' must already be in acMode.
int32_t QZ264E_IntraNxNRemMode(const QZ264E_MB_STATE *mb, int32_t block) {
  const int32_t pred = QZ264E_GetPredPredModeI4x4(mb->stCache.acMode, block);
  const int32_t internal = mb->stCache.acMode[LUMA_SCAN[block]];
  assert(internal >= 0 && internal < 12);
  const int32_t mode = I4x4_PRED_MODE_TABLE[internal];
  if (mode == pred) return -1;
  return pred < mode ? mode - 1 : mode;
}

// The grid is six cells wide, so pos - 6 is the block above. The result is the smaller mapped
// neighbour mode, or 2 (DC) if either neighbour lies outside 0..11.
int32_t QZ264E_GetPredPredModeI4x4(const int8_t *modeGrid, int32_t block) {
  const int32_t pos = LUMA_SCAN[block];
  const int32_t left = modeGrid[pos - 1];
  const int32_t up = modeGrid[pos - 6];
  if (left < 0 || up < 0 || left > 11 || up > 11) return 2;
  const int32_t a = I4x4_PRED_MODE_TABLE[left];
  const int32_t b = I4x4_PRED_MODE_TABLE[up];
  const int32_t p = a < b ? a : b;
  return p < 0 ? 2 : p;
}

// A result of -1 sends the caller back to the full search.
int32_t ConvertLumaDecIntraMode2Enc(int32_t mode) { return mode >= 0 && mode <= 3 ? mode : -1; }

int32_t ConvertChromaDecIntraMode2Enc(int32_t mode) { return mode >= 0 && mode <= 3 ? mode : -1; }

int32_t QZ264E_FastILumaAnalyse(QZ264E_SLICE_CONTEXT *ctx, int32_t threshold) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  mb->iC4 = kNotCosted;
  mb->iIntraType = -1;
  bool fromDecInfo = false;
  const int32_t c16 = Search16x16(ctx, &fromDecInfo);
  mb->iC16 = c16;
  int32_t best = c16;
  // Unsigned arithmetic keeps the doubling from overflowing: INT32_MAX becomes 4294967294, which
  // no cost exceeds. On this exit iIntraType stays -1, though iC16 is already set.
  if (mb->bFastIntraHint && (uint32_t)c16 > 2u * (uint32_t)threshold) {
    SetCostMap(mb, kNotCosted);
    return kNotCosted;
  }
  mb->iIntraType = QZ264E_MB_I16x16;
  // P pictures try Intra4x4 too: the moving edges that the vector search
  // misses are what Intra16x16 codes worst.
  if (!fromDecInfo) {
    // The smaller bound wins: with c16 900 and threshold 700, a 4x4 total of 800 is cut off and
    // 900 is returned.
    const int32_t c4 = Search4x4(ctx, c16 < threshold ? c16 : threshold);
    mb->iC4 = c4;
    // A tie goes to Intra4x4.
    if (c4 <= best) {
      mb->iIntraType = QZ264E_MB_I4x4;
      best = c4;
    }
  }
  SetCostMap(mb, best);
  return best;
}

int32_t QZ264E_FastIChromaAnalyse(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  QZ264E_INTRA_BLOCK *cb = &mb->astIChroma[0];
  QZ264E_INTRA_BLOCK *cr = &mb->astIChroma[1];
  const ModeList &list = kChromaModes[ListIndex(mb->uiAvail)];
  int32_t best = kNotCosted;
  int32_t bestMode = list.modes[0];
  auto costOne = [&](int32_t mode) {
    t->pfIntraPredChroma[mode](cb->pucPred, 32);
    t->pfIntraPredChroma[mode](cr->pucPred, 32);
    const int32_t cost = cb->pfCost(cb->pucSrc, 16, cb->pucPred, 32) + cr->pfCost(cr->pucSrc, 16, cr->pucPred, 32) +
                         mb->iLambda * UeBits(CHROMA_PRED_MODE_TABLE[mode]);
    if (cost < best) {
      best = cost;
      bestMode = mode;
    }
  };
  const uint8_t *info = list.n == 4 ? DecInfo(mb) : nullptr;
  const int32_t decMode = info != nullptr ? ConvertChromaDecIntraMode2Enc(info[3]) : -1;
  if (decMode >= 0) {
    costOne(decMode);
  } else {
    for (int32_t k = 0; k < list.n; ++k) costOne(list.modes[k]);
  }
  // One mode serves both planes, so the joint cost and mode are stored in the Cb block only.
  cb->iBestCost = best;
  cb->cBestMode = (int8_t)bestMode;
  return best;
}

void QZ264E_AnalyseIMB(QZ264E_SLICE_CONTEXT *ctx) {
  // With this threshold the early exit cannot trigger, so iIntraType is valid when
  // QZ264E_IMBSaveCache receives it.
  QZ264E_FastILumaAnalyse(ctx, kNotCosted);
  QZ264E_FastIChromaAnalyse(ctx);
  QZ264E_IMBSaveCache(ctx, ctx->mb.iIntraType);
}

// Skips the 4x4 search and leaves iC4 as it was.
int32_t QZ264E_FastI16x16LumaAnalyse(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  bool fromDecInfo = false;
  const int32_t c16 = Search16x16(ctx, &fromDecInfo);
  mb->iC16 = c16;
  mb->iIntraType = QZ264E_MB_I16x16;
  SetCostMap(mb, c16);
  return c16;
}
