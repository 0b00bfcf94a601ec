// Macroblock coding: residual, transform, quantisation and reconstruction in
// place of the analysed macroblock, the decimation of small inter residuals
// and of chroma AC at the top QPs of P pictures (there also chroma planes
// the skip probe would pass, and P_Skip weighed against a coded macroblock
// without luma levels), the coded block pattern and the QP rule for
// macroblocks without levels.
// The analysis (qz264e_intra.cpp) has left the decision in the macroblock
// state; the writers read the level store and the non-zero-count cache that
// this file fills; qz264e_neighbour.cpp saves the reconstruction afterwards.
// All pixel and coefficient work goes through the context's kernel table.
#include <assert.h>
#include <string.h>

#include "qz264e_internal.h"
#include "secbnd.h"

namespace {

const uint32_t kCabacLumaDcBit = 1u << 8;
const uint32_t kCabacCbDcBit = 1u << 9;
const uint32_t kCabacCrDcBit = 1u << 10;

// From this luma QP on, macroblocks of a P picture code chroma DC only. The
// chroma QP stops following the luma QP past 39 (clause 8.5.8), so at the
// top of the range chroma steps are three times finer than luma's and its
// AC levels take the rate the top QP was meant to cut.
const int32_t kChromaDcOnlyQp = 46;
// Largest vector difference (quarter samples) a coded macroblock at the top
// QPs may give up for P_Skip.
const int32_t kNearSkip = 4;

// How far the picture's QP lies above a macroblock held at the top QP
// (0..18: the rate wants the picture coarser than the range allows).
int32_t QpOver(const QZ264E_SLICE_CONTEXT *ctx) {
  const int32_t qp = ctx->mb.iQp;
  int32_t over = 0;
  if (qp >= static_cast<int32_t>(ctx->rc.fMaxQp)) {
    over = static_cast<int32_t>(ctx->rc.fFrameQp + 0.5f) - qp;
    over = over < 0 ? 0 : (over > 18 ? 18 : over);
  }
  return over;
}

// SSD below which a chroma plane of an inter macroblock is not worth a
// level: the skip probe's test. A macroblock held at the top QP takes the
// threshold of the picture's QP (the table runs 18 past 51).
int32_t ChromaSsdThreshold(const QZ264E_SLICE_CONTEXT *ctx) {
  return static_cast<int32_t>((JVQ264_lambda2_tab[ctx->mb.iChromaQp + QpOver(ctx)] + 32) >> 6);
}

inline int32_t SeBits(int32_t v) {
  const uint32_t code = v > 0 ? 2u * static_cast<uint32_t>(v) - 1u : 2u * static_cast<uint32_t>(-v);
  if (code < 255) return BS_SIZE_UE_LESS255[code];
  int32_t n = 1;
  for (uint32_t c = code + 1; c > 1; c >>= 1) n += 2;
  return n;
}

// Bits a 16x16 inter macroblock without luma levels takes beyond P_Skip:
// its type, the vector difference, the pattern, and for chroma DC the QP
// delta and the DC blocks (a token and about three bits a level).
int32_t CodedInterBits(const QZ264E_MB_STATE *mb) {
  int32_t bits = 1 + SeBits(mb->stCache.astMvd[5][0]) + SeBits(mb->stCache.astMvd[5][1]) +
                 BS_SIZE_UE_LESS255[INTER_CBP_TO_GOLOMB_TABLE[mb->uiChromaCbp << 4]];
  if (mb->uiChromaCbp != 0) {
    bits += 1;
    for (int32_t p = 0; p < 2; ++p) {
      const int16_t *dc = mb->pLevels->aLevels + (p == 0 ? QZ264E_LV_CB_DC : QZ264E_LV_CR_DC);
      bits += 1;
      for (int32_t k = 0; k < 4; ++k) bits += dc[k] != 0 ? 3 : 0;
    }
  }
  return bits;
}

inline const uint16_t *Mf4(const QZ264E_SLICE_CONTEXT *ctx, int32_t cat, int32_t qp) {
  return ctx->stQuant.mf4[cat][qp];
}
inline const uint16_t *Rnd4(const QZ264E_SLICE_CONTEXT *ctx, int32_t cat, int32_t qp) {
  return ctx->stQuant.rnd4[cat][qp];
}
inline const int32_t *Dq4(const QZ264E_SLICE_CONTEXT *ctx, int32_t cat) { return &ctx->stQuant.dq4[cat][0][0]; }
inline const int32_t *Dq8(const QZ264E_SLICE_CONTEXT *ctx, int32_t cat) { return &ctx->stQuant.dq8[cat][0][0]; }
// DC quantisation takes entry 0 of the block's rows.
inline int32_t DcMf(const QZ264E_SLICE_CONTEXT *ctx, int32_t cat, int32_t qp) {
  return ctx->stQuant.mf4[cat][qp][0] / 2;
}
inline int32_t DcRnd(const QZ264E_SLICE_CONTEXT *ctx, int32_t cat, int32_t qp) {
  return (ctx->stQuant.rnd4[cat][qp][0] & 0x7FFF) * 2;
}

inline int16_t *LumaLevels(QZ264E_MB_STATE *mb, int32_t block) {
  return mb->pLevels->aLevels + QZ264E_LV_LUMA + 16 * block;
}
inline int16_t *Luma8x8Levels(QZ264E_MB_STATE *mb, int32_t block8x8) {
  return mb->pLevels->aLevels + QZ264E_LV_LUMA8x8 + 64 * block8x8;
}
inline int16_t *ChromaAcLevels(QZ264E_MB_STATE *mb, int32_t plane, int32_t k) {
  return mb->pLevels->aLevels + QZ264E_LV_CHROMA_AC + 16 * (4 * plane + k);
}

void ClearLevels16(int16_t *levels) { memset_s(levels, 16 * sizeof(int16_t), 0, 16 * sizeof(int16_t)); }

void SetLuma8x8Counts(QZ264E_MB_STATE *mb, int32_t b, uint8_t value) {
  for (int32_t k = 0; k < 4; ++k) mb->stCache.aucNnz[SCAN[4 * b + k]] = value;
}

void ClearLumaCounts(QZ264E_MB_STATE *mb) {
  for (int32_t i = 0; i < 16; ++i) mb->stCache.aucNnz[SCAN[i]] = 0;
}

// Reconstruction address of luma 4x4 block i in the prediction buffer.
inline uint8_t *LumaPred4x4(QZ264E_MB_STATE *mb, int32_t i) {
  const int32_t pos = BLK4x4_IDX_MAP[i];
  return mb->pPredY + 4 * (pos & 3) + 32 * 4 * (pos >> 2);
}
inline uint8_t *LumaPred8x8(QZ264E_MB_STATE *mb, int32_t b) {
  return mb->pPredY + 8 * (b & 1) + 32 * 8 * (b >> 1);
}

// Quantises the sixteen luma 4x4 blocks of an inter macroblock (category 1)
// into the level store; masks[b] gets the non-zero mask of 8x8 block b and
// scores[b] its decimation score when scored is set.
void QuantInterLuma4x4(QZ264E_SLICE_CONTEXT *ctx, uint32_t masks[4], int32_t scores[4], bool scored) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const int32_t qp = mb->iQp;
  int16_t *coef = mb->pCoef;
  t->pfSubDctFourFourT4(coef, mb->pSrcBlock, 16, mb->pPredY, 32);
  for (int32_t b = 0; b < 4; ++b) {
    masks[b] = (uint32_t)t->pfQuantFour4x4(coef + 64 * b, Mf4(ctx, QZ264E_Q_INTER_Y, qp),
                                           Rnd4(ctx, QZ264E_Q_INTER_Y, qp));
    scores[b] = 0;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t i = 4 * b + k;
      int16_t *levels = LumaLevels(mb, i);
      if (masks[b] & (1u << k)) {
        t->pfZigzagScan4(levels, coef + 16 * i);
        if (scored) scores[b] += t->pfDecimateScore16(levels);
        mb->stCache.aucNnz[SCAN[i]] = QZ264E_GetNonZeroCount(levels, 16);
      } else {
        ClearLevels16(levels);
        mb->stCache.aucNnz[SCAN[i]] = 0;
      }
    }
  }
}

// Inverse quantisation and transform of the 4x4 blocks of 8x8 block b whose
// mask bits are set.
void ReconInterLuma4x4(QZ264E_SLICE_CONTEXT *ctx, int32_t b, uint32_t mask) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  for (int32_t k = 0; k < 4; ++k) {
    if (!(mask & (1u << k))) continue;
    const int32_t i = 4 * b + k;
    int16_t *coef = mb->pCoef + 16 * i;
    t->pfDequant4x4(coef, Dq4(ctx, QZ264E_Q_INTER_Y), mb->iQp);
    t->pfAddIDct4x4K4(LumaPred4x4(mb, i), 32, coef);
  }
}

// Quantises the four luma 8x8 blocks of an inter macroblock; flags[b] is set
// when block b has levels (and, when scored, a score above 3).
int32_t QuantInterLuma8x8(QZ264E_SLICE_CONTEXT *ctx, uint32_t flags[4], bool scored) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const int32_t qp = mb->iQp;
  int32_t total = 0;
  t->pfSubDct16x16K8(mb->pCoef, mb->pSrcBlock, 16, mb->pPredY, 32);
  for (int32_t b = 0; b < 4; ++b) {
    int16_t *coef = mb->pCoef + 64 * b;
    int16_t *levels = Luma8x8Levels(mb, b);
    flags[b] = t->pfQuant8x8(coef, ctx->stQuant.mf8[1][qp], ctx->stQuant.rnd8[1][qp]) != 0;
    if (flags[b]) {
      t->pfZigzagScan8(levels, coef);
      if (scored) {
        const int32_t score = t->pfDecimateScore64(levels);
        total += score;
        flags[b] = score > 3;
      }
    } else {
      QZ264E_MemZeroAlignExec(t, levels, 128, 128);
    }
  }
  return total;
}

}  // namespace

uint8_t QZ264E_GetNonZeroCount(const int16_t *levels, int32_t n) {
  uint8_t count = 0;
  for (int32_t i = 0; i < n; ++i) count += levels[i] != 0;
  return count;
}

uint32_t CoeffDecimate(const int16_t *levels, int32_t n) {
  const uint8_t *table = n == 64 ? s_DsTable8 : s_DsTable4;
  int32_t i = n - 1;
  while (i >= 0 && levels[i] == 0) --i;
  uint32_t score = 0;
  while (i >= 0) {
    if (levels[i] > 1 || levels[i] < -1) return 9;
    int32_t zeros = 0;
    --i;
    while (i >= 0 && levels[i] == 0) {
      --i;
      ++zeros;
    }
    score += table[zeros];
  }
  return score;
}

void QZ264E_MemZeroAlignExec(const QZ264E_DSP_FXN *t, void *dst, uint32_t size, uint32_t count) {
  if (t->pfMemZero != nullptr && count <= size) {
    t->pfMemZero(dst, (int32_t)count);
    return;
  }
  memset_s(dst, size, 0, count);
}

void QZ264E_EncodeI4x4(QZ264E_SLICE_CONTEXT *ctx, int32_t block, int32_t qp) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const QZ264E_INTRA_BLOCK *blk = &mb->astI4x4[block];
  int16_t *coef = mb->pCoef + 16 * block;
  int16_t *levels = LumaLevels(mb, block);
  t->pfSubDctT4(coef, blk->pucSrc, 16, blk->pucPred, 32);
  if (t->pfQuant4x4(coef, Mf4(ctx, QZ264E_Q_INTRA_Y, qp), Rnd4(ctx, QZ264E_Q_INTRA_Y, qp))) {
    t->pfZigzagScan4(levels, coef);
    t->pfDequant4x4(coef, Dq4(ctx, QZ264E_Q_INTRA_Y), qp);
    t->pfAddIDct4x4K4(blk->pucPred, 32, coef);
    const uint8_t count = QZ264E_GetNonZeroCount(levels, 16);
    mb->stCache.aucNnz[SCAN[block]] = count;
    if (count != 0) mb->uiLumaCbp |= 1u << (block / 4);
  } else {
    ClearLevels16(levels);
    mb->stCache.aucNnz[SCAN[block]] = 0;
  }
}

void QZ264E_EncodeI8x8(QZ264E_SLICE_CONTEXT *ctx, int32_t block8x8, int32_t qp) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const QZ264E_INTRA_BLOCK *blk = &mb->astI8x8[block8x8];
  int16_t *coef = mb->pCoef + 64 * block8x8;
  int16_t *levels = Luma8x8Levels(mb, block8x8);
  t->pfSubDct8x8K8(coef, blk->pucSrc, 16, blk->pucPred, 32);
  if (!t->pfQuant8x8(coef, ctx->stQuant.mf8[0][qp], ctx->stQuant.rnd8[0][qp])) {
    QZ264E_MemZeroAlignExec(t, levels, 128, 128);
    SetLuma8x8Counts(mb, block8x8, 0);
    return;
  }
  t->pfZigzagScan8(levels, coef);
  t->pfDequant8x8(coef, Dq8(ctx, 0), qp);
  t->pfAddIDct8x8K8(blk->pucPred, 32, coef);
  SetLuma8x8Counts(mb, block8x8, QZ264E_GetNonZeroCount(levels, 64) != 0 ? 1 : 0);
  mb->uiLumaCbp |= 1u << block8x8;
}

void QZ264E_EncodeChroma(QZ264E_SLICE_CONTEXT *ctx, uint32_t inter) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const bool dcOnly = ctx->slice.uiSliceType == QZ264E_SLICE_P && mb->iQp >= kChromaDcOnlyQp;
  const bool decimate = !dcOnly && inter == 1 && mb->bDecimate == 1;
  const int32_t qp = mb->iChromaQp;
  // At the top of the range an inter plane whose residual the skip probe
  // would pass codes nothing, not even DC: its levels were most of what a
  // coded macroblock there cost.
  const int32_t skipSsd = dcOnly && inter == 1 && mb->bDecimate == 1 ? ChromaSsdThreshold(ctx) : -1;
  uint32_t keptAc = 0;
  uint32_t dcFlags[2] = {0, 0};
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t cat = (p == 0 ? QZ264E_Q_INTRA_CB : QZ264E_Q_INTRA_CR) + (int32_t)inter;
    const uint8_t *src = mb->pSrcBlock + 256 + 8 * p;
    uint8_t *pred = p == 0 ? mb->pPredCb : mb->pPredCr;
    int16_t *coef = mb->pCoef + 64 * p;
    int16_t *dc = mb->pDcCoef + 4 * p;
    if (skipSsd >= 0 && t->pfSsd[QZ264E_BLK_8x8](pred, 32, src, 16) < skipSsd) {
      for (int32_t k = 0; k < 4; ++k) mb->stCache.aucNnz[SCAN[16 + 4 * p + k]] = 0;
      QZ264E_MemZeroAlignExec(t, ChromaAcLevels(mb, p, 0), 128, 128);
      memset_s(mb->pLevels->aLevels + (p == 0 ? QZ264E_LV_CB_DC : QZ264E_LV_CR_DC), 4 * sizeof(int16_t), 0,
               4 * sizeof(int16_t));
      continue;
    }
    t->pfSubDctFourT4(coef, src, 16, pred, 32);
    for (int32_t k = 0; k < 4; ++k) {
      dc[k] = coef[16 * k];
      coef[16 * k] = 0;
    }
    const uint32_t mask = (uint32_t)t->pfQuantFour4x4(coef, Mf4(ctx, cat, qp), Rnd4(ctx, cat, qp));
    uint32_t score = 0;
    for (int32_t k = 0; k < 4; ++k) {
      int16_t *levels = ChromaAcLevels(mb, p, k);
      uint8_t count = 0;
      if (mask & (1u << k)) {
        t->pfZigzagScan4Ac(levels, coef + 16 * k);
        if (decimate) score += CoeffDecimate(levels, 15);
        count = QZ264E_GetNonZeroCount(levels, 15);
      } else {
        ClearLevels16(levels);
      }
      mb->stCache.aucNnz[SCAN[16 + 4 * p + k]] = count;
    }
    t->pfDct2x2Dc(dc);
    dcFlags[p] = t->pfQuant2x2Dc(dc, DcMf(ctx, cat, qp), DcRnd(ctx, cat, qp)) != 0;
    t->pfZigzagScan2Dc(mb->pLevels->aLevels + (p == 0 ? QZ264E_LV_CB_DC : QZ264E_LV_CR_DC), dc);
    t->pfDct2x2Dc(dc);
    t->pfDequant2x2Dc(dc, Dq4(ctx, cat), qp);
    const bool keep = !dcOnly && (!decimate || score > 6);
    if (keep) {
      keptAc |= mask;
      for (int32_t k = 0; k < 4; ++k) {
        if (mask & (1u << k)) t->pfDequant4x4(coef + 16 * k, Dq4(ctx, cat), qp);
      }
    } else {
      for (int32_t k = 0; k < 4; ++k) mb->stCache.aucNnz[SCAN[16 + 4 * p + k]] = 0;
      QZ264E_MemZeroAlignExec(t, ChromaAcLevels(mb, p, 0), 128, 128);
      if (dcFlags[p]) memset_s(coef, 64 * sizeof(int16_t), 0, 64 * sizeof(int16_t));
    }
    if ((keep && mask != 0) || dcFlags[p]) {
      for (int32_t k = 0; k < 4; ++k) coef[16 * k] = dc[k];
      t->pfAddIDct8x8K4(pred, 32, coef);
    }
  }
  mb->uiCbDcFlag = dcFlags[0];
  mb->uiCrDcFlag = dcFlags[1];
  mb->uiChromaCbp = keptAc != 0 ? 2 : (dcFlags[0] || dcFlags[1]) ? 1 : 0;
}

void QZ264E_EncodeIntra(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const int32_t qp = mb->iQp;
  int8_t *modes = mb->stCache.acMode;
  mb->uiLumaCbp = 0;
  mb->uiLumaDcFlag = 0;
  if (mb->iMbType == QZ264E_MB_I16x16) {
    mb->uiTransform8x8 = 0;
    int16_t *coef = mb->pCoef;
    int16_t *dc = mb->pDcCoef;
    assert(modes[LUMA_SCAN[0]] >= 0 && modes[LUMA_SCAN[0]] < 7);
    t->pfIntraPred16x16[modes[LUMA_SCAN[0]]](mb->pPredY, 32);
    t->pfSubDctFourFourT4(coef, mb->pSrcBlock, 16, mb->pPredY, 32);
    for (int32_t i = 0; i < 16; ++i) {
      dc[BLK4x4_IDX_MAP[i]] = coef[16 * i];
      coef[16 * i] = 0;
    }
    // The AC blocks four at a time: bit k of masks[q] for block 4q + k.
    uint32_t masks[4];
    for (int32_t q = 0; q < 4; ++q) {
      masks[q] = static_cast<uint32_t>(
          t->pfQuantFour4x4(coef + 64 * q, Mf4(ctx, QZ264E_Q_INTRA_Y, qp), Rnd4(ctx, QZ264E_Q_INTRA_Y, qp)));
    }
    for (int32_t i = 0; i < 16; ++i) {
      int16_t *blk = coef + 16 * i;
      int16_t *levels = LumaLevels(mb, i);
      uint8_t count = 0;
      if (masks[i >> 2] & (1u << (i & 3))) {
        t->pfZigzagScan4Ac(levels, blk);
        t->pfDequant4x4(blk, Dq4(ctx, QZ264E_Q_INTRA_Y), qp);
        mb->uiLumaCbp = 15;
        count = QZ264E_GetNonZeroCount(levels, 15);
      } else {
        ClearLevels16(levels);
      }
      mb->stCache.aucNnz[SCAN[i]] = count;
    }
    t->pfDct4x4Dc(dc);
    mb->uiLumaDcFlag =
        t->pfQuant4x4Dc(dc, DcMf(ctx, QZ264E_Q_INTRA_Y, qp), DcRnd(ctx, QZ264E_Q_INTRA_Y, qp)) != 0;
    t->pfZigzagScan4(mb->pLevels->aLevels + QZ264E_LV_LUMA_DC, dc);
    t->pfIDct4x4Dc(dc);
    t->pfDequant4x4Dc(dc, Dq4(ctx, QZ264E_Q_INTRA_Y), qp);
    if ((masks[0] | masks[1] | masks[2] | masks[3]) == 0 && t->pfAddIDct16x16Dc != nullptr) {
      // No AC level: each block's inverse is its DC alone.
      int16_t blockDc[16];
      for (int32_t k = 0; k < 16; ++k) blockDc[k] = dc[BLK4x4_IDX_MAP[k]];
      t->pfAddIDct16x16Dc(mb->pPredY, 32, blockDc);
    } else {
      for (int32_t k = 0; k < 16; ++k) coef[16 * k] = dc[BLK4x4_IDX_MAP[k]];
      t->pfAddIDct16x16K4(mb->pPredY, 32, coef);
    }
  } else if (mb->iMbType == QZ264E_MB_I8x8) {
    mb->uiTransform8x8 = 1;
    for (int32_t b = 0; b < 4; ++b) {
      const int32_t mode = modes[LUMA_SCAN[4 * b]];
      assert(mode >= 0 && mode < 12);
      uint8_t *pred = mb->astI8x8[b].pucPred;
      t->pfIntraPred8x8Filter(pred, 32, mb->pI8x8Edge, mb->aucAvail8x8[b], QZ264E_PredI8x8Neighbors[mode]);
      t->pfIntraPred8x8[mode](pred, 32, mb->pI8x8Edge);
      QZ264E_EncodeI8x8(ctx, b, qp);
    }
  } else {
    mb->uiTransform8x8 = 0;
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t mode = modes[LUMA_SCAN[i]];
      assert(mode >= 0 && mode < 12);
      uint8_t *pred = mb->astI4x4[i].pucPred;
      if ((mb->aucAvail4x4[i] & (QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPRIGHT)) == QZ264E_AVAIL_TOP) {
        // 8.3.1.2: missing above-right samples repeat p[3, -1].
        memset(pred - 32 + 4, pred[-32 + 3], 4);
      }
      t->pfIntraPred4x4[mode](pred, 32);
      QZ264E_EncodeI4x4(ctx, i, qp);
    }
  }
  assert(mb->iChromaMode >= 0 && mb->iChromaMode < 7);
  t->pfIntraPredChroma[mb->iChromaMode](mb->pPredCb, 32);
  t->pfIntraPredChroma[mb->iChromaMode](mb->pPredCr, 32);
  QZ264E_EncodeChroma(ctx, 0);
  mb->uiCbp = mb->uiLumaCbp | (mb->uiChromaCbp << 4);
  if (ctx->cfg.stCtrl.bCabac) {
    if (mb->iMbType == QZ264E_MB_I16x16 && mb->uiLumaDcFlag) mb->uiCbp |= kCabacLumaDcBit;
    if (mb->uiCbDcFlag) mb->uiCbp |= kCabacCbDcBit;
    if (mb->uiCrDcFlag) mb->uiCbp |= kCabacCrDcBit;
  }
}

void QZ264E_EncodePBLumaDct4x4(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  uint32_t masks[4];
  int32_t scores[4];
  QuantInterLuma4x4(ctx, masks, scores, true);
  mb->uiLumaCbp = 0;
  if (scores[0] + scores[1] + scores[2] + scores[3] <= 5) {
    ClearLumaCounts(mb);
    return;
  }
  for (int32_t b = 0; b < 4; ++b) {
    if (scores[b] <= 3) {
      SetLuma8x8Counts(mb, b, 0);
      continue;
    }
    ReconInterLuma4x4(ctx, b, masks[b]);
    mb->uiLumaCbp |= 1u << b;
  }
}

void QZ264E_EncodePBLumaDct4x4NoDecimate(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  uint32_t masks[4];
  int32_t scores[4];
  QuantInterLuma4x4(ctx, masks, scores, false);
  mb->uiLumaCbp = 0;
  for (int32_t b = 0; b < 4; ++b) {
    if (masks[b] == 0) {
      SetLuma8x8Counts(mb, b, 0);
      continue;
    }
    ReconInterLuma4x4(ctx, b, masks[b]);
    mb->uiLumaCbp |= 1u << b;
  }
}

void QZ264E_EncodePBLumaDct8x8(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  uint32_t flags[4];
  const int32_t total = QuantInterLuma8x8(ctx, flags, true);
  mb->uiLumaCbp = 0;
  if (total <= 5) {
    ClearLumaCounts(mb);
    return;
  }
  QZ264E_ReconLuma8x8(ctx, flags, mb->pCoef, Dq8(ctx, 1));
}

void QZ264E_EncodePBLumaDct8x8NoDecimate(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  uint32_t flags[4];
  QuantInterLuma8x8(ctx, flags, false);
  mb->uiLumaCbp = 0;
  QZ264E_ReconLuma8x8(ctx, flags, mb->pCoef, Dq8(ctx, 1));
}

namespace {
void SkipLuma(QZ264E_SLICE_CONTEXT *ctx);
inline uint8_t *SkipBuf(QZ264E_MB_STATE *mb, const uint8_t *inFirst);

// At the top of the range a coded 16x16 macroblock without luma levels is
// weighed against P_Skip by SSD plus lambda times bits (the macroblock
// QP's lambda; the picture's, past 51, lost 1.5 dB for 3 % of the rate):
// its vector and chroma DC are most of what a P picture costs there. True
// when P_Skip wins; the skip prediction is then in the skip buffers.
bool SkipBeatsCoded(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const int64_t coded = static_cast<int64_t>(t->pfSsd[QZ264E_BLK_16x16](mb->pPredY, 32, mb->pSrcBlock, 16)) +
                        t->pfSsd[QZ264E_BLK_8x8](mb->pPredCb, 32, mb->pSrcBlock + 256, 16) +
                        t->pfSsd[QZ264E_BLK_8x8](mb->pPredCr, 32, mb->pSrcBlock + 264, 16);
  const int16_t mv[2] = {mb->st16x16.stMv[0], mb->st16x16.stMv[1]};
  uint8_t *refY[4];
  memcpy(refY, mb->st16x16.apRefY, sizeof(refY));
  const uint8_t *refUV = mb->st16x16.pRefUV;
  SkipLuma(ctx);
  GetMcChroma(&mb->st16x16, t, ctx);
  const int64_t skip = static_cast<int64_t>(t->pfSsd[QZ264E_BLK_16x16](SkipBuf(mb, mb->pPredY), 32, mb->pSrcBlock, 16)) +
                       t->pfSsd[QZ264E_BLK_8x8](SkipBuf(mb, mb->pPredCb), 32, mb->pSrcBlock + 256, 16) +
                       t->pfSsd[QZ264E_BLK_8x8](SkipBuf(mb, mb->pPredCr), 32, mb->pSrcBlock + 264, 16);
  const int64_t lambda2 = JVQ264_lambda2_tab[mb->iQp];
  if ((skip - coded) * 256 < lambda2 * CodedInterBits(mb)) return true;
  mb->st16x16.stMv[0] = mv[0];
  mb->st16x16.stMv[1] = mv[1];
  memcpy(mb->st16x16.apRefY, refY, sizeof(refY));
  mb->st16x16.pRefUV = refUV;
  return false;
}

// The macroblock becomes P_Skip with the skip prediction of the skip
// buffers as its reconstruction.
void RecodeAsSkip(QZ264E_MB_STATE *mb) {
  mb->iMbType = QZ264E_MB_PSKIP;
  mb->bSkipCopy = 1;
  mb->iQp = mb->iPrevQp;
  mb->uiLumaCbp = 0;
  mb->uiChromaCbp = 0;
  mb->uiCbp = 0;
  mb->uiCbDcFlag = 0;
  mb->uiCrDcFlag = 0;
  for (int32_t i = 0; i < 24; ++i) mb->stCache.aucNnz[SCAN[i]] = 0;
  static const int32_t kCells[4] = {5, 6, 9, 10};
  mb->stCache.acRef[4] = 0;
  for (int32_t c : kCells) {
    mb->stCache.astMv[c][0] = mb->st16x16.stMv[0];
    mb->stCache.astMv[c][1] = mb->st16x16.stMv[1];
    mb->stCache.astMvd[c][0] = 0;
    mb->stCache.astMvd[c][1] = 0;
  }
}
}  // namespace

void QZ264E_EncodeMB(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  if (mb->iMbType < QZ264E_MB_P) {
    QZ264E_EncodeIntra(ctx);
  } else if (mb->iMbType == QZ264E_MB_PSKIP) {
    int16_t x = mb->stSkipMv[0];
    int16_t y = mb->stSkipMv[1];
    x = x < mb->iMvMinX ? mb->iMvMinX : (x > mb->iMvMaxX ? mb->iMvMaxX : x);
    y = y < mb->iMvMinY ? mb->iMvMinY : (y > mb->iMvMaxY ? mb->iMvMaxY : y);
    mb->st16x16.stMv[0] = x;
    mb->st16x16.stMv[1] = y;
    // Otherwise the skip test or QZ264E_CopySkipRecData left the prediction
    // in the skip buffers. Under the override the probes made at most the
    // luma there, so the prediction buffers hold the reconstruction.
    if (ctx->rc.bSkipUpdate) {
      GetMvRefFrmBlk(ctx);  // P_Skip predicts from the first reference (8.4.1.1)
      QZ264E_MbMcP(ctx);
      mb->bSkipCopy = 0;
    }
    mb->iQp = mb->iPrevQp;
    mb->uiLumaCbp = 0;
    mb->uiChromaCbp = 0;
    mb->uiCbp = 0;
    for (int32_t i = 0; i < 24; ++i) mb->stCache.aucNnz[SCAN[i]] = 0;
    return;
  } else if (mb->iMbType == QZ264E_MB_P || mb->iMbType == QZ264E_MB_P8x8) {
    QZ264E_MbMcP(ctx);
    if (mb->bDecimate) {
      if (mb->uiTransform8x8) QZ264E_EncodePBLumaDct8x8(ctx);
      else QZ264E_EncodePBLumaDct4x4(ctx);
    } else {
      if (mb->uiTransform8x8) QZ264E_EncodePBLumaDct8x8NoDecimate(ctx);
      else QZ264E_EncodePBLumaDct4x4NoDecimate(ctx);
    }
    QZ264E_EncodeChroma(ctx, 1);
    mb->uiCbp = mb->uiLumaCbp | (mb->uiChromaCbp << 4);
    if (ctx->cfg.stCtrl.bCabac) {
      if (mb->uiCbDcFlag) mb->uiCbp |= kCabacCbDcBit;
      if (mb->uiCrDcFlag) mb->uiCbp |= kCabacCrDcBit;
    }
    if (mb->iMbType == QZ264E_MB_P && mb->iPartition == QZ264E_PART_16x16) {
      const bool top = mb->iQp >= kChromaDcOnlyQp && mb->uiLumaCbp == 0 && mb->st16x16.iRefIdx == 0 &&
                       !ctx->rc.bSkipUpdate && ctx->fs.pRefPic != nullptr;
      // Only where the skip vector is within a sample of the coded one: a
      // moving macroblock turned P_Skip hands its neighbours the wrong
      // vector, and on scrolling text with slice threads the skips that
      // followed cost 1.3 dB at 500 kbit/s.
      const bool same = mb->st16x16.stMv[0] == mb->stSkipMv[0] && mb->st16x16.stMv[1] == mb->stSkipMv[1];
      const int32_t dx = mb->st16x16.stMv[0] - mb->stSkipMv[0], dy = mb->st16x16.stMv[1] - mb->stSkipMv[1];
      const bool near = dx >= -kNearSkip && dx <= kNearSkip && dy >= -kNearSkip && dy <= kNearSkip;
      if (top && (same ? mb->uiChromaCbp != 0 : near) && SkipBeatsCoded(ctx)) {
        RecodeAsSkip(mb);
        return;
      }
      if (mb->uiLumaCbp != 0 || mb->uiChromaCbp != 0) return;
      if (mb->st16x16.iRefIdx == 0 && mb->st16x16.stMv[0] == mb->stSkipMv[0] &&
          mb->st16x16.stMv[1] == mb->stSkipMv[1]) {
        mb->iMbType = QZ264E_MB_PSKIP;
        mb->bSkipCopy = 0;
        static const int32_t kCells[4] = {5, 6, 9, 10};
        for (int32_t c : kCells) {
          mb->stCache.astMvd[c][0] = 0;
          mb->stCache.astMvd[c][1] = 0;
        }
      } else {
        mb->iQp = mb->iPrevQp;
        return;
      }
    }
  }
  if (mb->iMbType != QZ264E_MB_I16x16 && mb->uiLumaCbp == 0 && mb->uiChromaCbp == 0) mb->iQp = mb->iPrevQp;
}

void QZ264E_IMBSaveCache(QZ264E_SLICE_CONTEXT *ctx, int32_t intraType) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  int8_t *modes = mb->stCache.acMode;
  mb->iMbType = intraType;
  mb->iChromaMode = mb->astIChroma[0].cBestMode;
  if (intraType == QZ264E_MB_I16x16) {
    for (int32_t i = 0; i < 16; ++i) modes[LUMA_SCAN[i]] = mb->stI16x16.cBestMode;
  } else if (intraType == QZ264E_MB_I8x8) {
    for (int32_t i = 0; i < 16; ++i) modes[LUMA_SCAN[i]] = mb->astI8x8[i / 4].cBestMode;
  } else {
    for (int32_t i = 0; i < 16; ++i) modes[LUMA_SCAN[i]] = mb->astI4x4[i].cBestMode;
  }
}

void QZ264E_PMBSaveCache(QZ264E_SLICE_CONTEXT *ctx, uint32_t inter) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MB_CACHE *c = &mb->stCache;
  static const int32_t kCells[4] = {5, 6, 9, 10};
  auto setCell = [c](int32_t cell, const int16_t mv[2], const int16_t mvp[2]) {
    c->astMv[cell][0] = mv[0];
    c->astMv[cell][1] = mv[1];
    c->astMvd[cell][0] = (int16_t)(mv[0] - mvp[0]);
    c->astMvd[cell][1] = (int16_t)(mv[1] - mvp[1]);
  };
  if (inter != 1) {
    c->acRef[4] = -1;
    for (int32_t cell : kCells) c->astMvd[cell][0] = c->astMvd[cell][1] = 0;
    QZ264E_IMBSaveCache(ctx, mb->iIntraType);
    return;
  }
  mb->iMbType = mb->stDec.iMbType;
  mb->iPartition = mb->stDec.iPartition;
  mb->uiTransform8x8 = mb->stDec.uiTransform8x8;
  for (int32_t i = 0; i < 16; ++i) c->acMode[LUMA_SCAN[i]] = 2;
  if (mb->iMbType == QZ264E_MB_PSKIP) {
    c->acRef[4] = 0;
    for (int32_t cell : kCells) {
      c->astMv[cell][0] = mb->st16x16.stMv[0];
      c->astMv[cell][1] = mb->st16x16.stMv[1];
      c->astMvd[cell][0] = c->astMvd[cell][1] = 0;
    }
  } else if (mb->iMbType == QZ264E_MB_P) {
    c->acRef[4] = (int8_t)mb->st16x16.iRefIdx;
    if (mb->iPartition == QZ264E_PART_16x8) {
      setCell(5, mb->astPart[0].stMv, mb->astPart[0].stMvp);
      setCell(6, mb->astPart[0].stMv, mb->astPart[0].stMvp);
      setCell(9, mb->astPart[1].stMv, mb->astPart[1].stMvp);
      setCell(10, mb->astPart[1].stMv, mb->astPart[1].stMvp);
    } else if (mb->iPartition == QZ264E_PART_8x16) {
      setCell(5, mb->astPart[0].stMv, mb->astPart[0].stMvp);
      setCell(9, mb->astPart[0].stMv, mb->astPart[0].stMvp);
      setCell(6, mb->astPart[1].stMv, mb->astPart[1].stMvp);
      setCell(10, mb->astPart[1].stMv, mb->astPart[1].stMvp);
    } else {
      for (int32_t cell : kCells) setCell(cell, mb->st16x16.stMv, mb->st16x16.stMvp);
    }
  } else if (mb->iMbType == QZ264E_MB_P8x8) {
    for (int32_t k = 0; k < 4; ++k) setCell(kCells[k], mb->astPart[k].stMv, mb->astPart[k].stMvp);
  }
}

void GetMvRefFrmBlk(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  int16_t x = mb->stSkipMv[0];
  int16_t y = mb->stSkipMv[1];
  x = x < mb->iMvMinX ? mb->iMvMinX : (x > mb->iMvMaxX ? mb->iMvMaxX : x);
  y = y < mb->iMvMinY ? mb->iMvMinY : (y > mb->iMvMaxY ? mb->iMvMaxY : y);
  mb->st16x16.stMv[0] = x;
  mb->st16x16.stMv[1] = y;
  const QZ264E_PICTURE *ref = ctx->fs.pRefPic;
  if (ref == nullptr) return;
  const int32_t ys = ctx->cfg.iLumaStride;
  const int64_t lumaOff = (int64_t)(mb->iMbY * 16 + QZ264E_PAD_Y) * ys + mb->iMbX * 16 + QZ264E_PAD_Y;
  for (int32_t k = 0; k < 4; ++k) mb->st16x16.apRefY[k] = QZ264E_RefLumaPlane(ctx, ref, k) + lumaOff;
  mb->st16x16.pRefUV =
      ref->pUV + (int64_t)(mb->iMbY * 8 + QZ264E_PAD_UV) * ctx->cfg.iChromaStride + mb->iMbX * 16 + 32;
}

void GetMcChroma(QZ264E_ME_CTX *me, const QZ264E_DSP_FXN *t, QZ264E_SLICE_CONTEXT *ctx) {
  // The skip prediction buffer (apPredBuf[1]) has the layout of the first.
  uint8_t *cb = ctx->mb.apPredBuf[1] + (ctx->mb.pPredCb - ctx->mb.apPredBuf[0]);
  uint8_t *cr = ctx->mb.apPredBuf[1] + (ctx->mb.pPredCr - ctx->mb.apPredBuf[0]);
  if (me->stMv[0] == 0 && me->stMv[1] == 0) {
    t->pfLoadDeinterleaveChromaDec(cb, cr, 32, me->pRefUV, ctx->cfg.iChromaStride);
  } else {
    t->pfMcChroma(cb, cr, 32, me->pRefUV, ctx->cfg.iChromaStride, me->stMv[0], me->stMv[1], 8, 8);
  }
}

namespace {

// The skip prediction buffers (apPredBuf[1]) have the layout of the first.
inline uint8_t *SkipBuf(QZ264E_MB_STATE *mb, const uint8_t *inFirst) {
  return mb->apPredBuf[1] + (inFirst - mb->apPredBuf[0]);
}

inline const uint8_t *SrcCb(const QZ264E_MB_STATE *mb) { return mb->pSrcBlock + 16 * 16; }
inline const uint8_t *SrcCr(const QZ264E_MB_STATE *mb) { return mb->pSrcBlock + 16 * 16 + 8; }

// The skip candidate's luma into the skip buffer.
void SkipLuma(QZ264E_SLICE_CONTEXT *ctx) {
  GetMvRefFrmBlk(ctx);
  QZ264E_McLuma_FQMC(ctx, &ctx->mb.st16x16, SkipBuf(&ctx->mb, ctx->mb.pPredY));
}

}  // namespace

uint32_t QZ264E_CopySkipRecData(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const int16_t kept[2] = {mb->st16x16.stMv[0], mb->st16x16.stMv[1]};
  SkipLuma(ctx);
  GetMcChroma(&mb->st16x16, &ctx->dsp, ctx);
  mb->st16x16.stMv[0] = kept[0];
  mb->st16x16.stMv[1] = kept[1];
  return 1;
}

uint32_t QZ264E_FastProbeSkipMbP(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  SkipLuma(ctx);
  if (ctx->rc.bSkipUpdate) return 1;
  const int32_t qp = mb->iQp;
  if (t->pfSatd[QZ264E_BLK_16x16](mb->pSrcBlock, 16, SkipBuf(mb, mb->pPredY), 32) > szYSatdSkipThreshold[qp]) {
    return 0;
  }
  GetMcChroma(&mb->st16x16, t, ctx);
  if ((double)t->pfSatd[QZ264E_BLK_8x8](SrcCb(mb), 16, SkipBuf(mb, mb->pPredCb), 32) > szUSatdSkipThreshold[qp]) {
    return 0;
  }
  if ((double)t->pfSatd[QZ264E_BLK_8x8](SrcCr(mb), 16, SkipBuf(mb, mb->pPredCr), 32) > szVSatdSkipThreshold[qp]) {
    return 0;
  }
  return 1;
}

uint32_t QZ264E_ProbeSkipMbP(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const int16_t kept[2] = {mb->st16x16.stMv[0], mb->st16x16.stMv[1]};
  auto refuse = [mb, &kept]() {
    mb->st16x16.stMv[0] = kept[0];
    mb->st16x16.stMv[1] = kept[1];
    return 0u;
  };
  SkipLuma(ctx);
  if (ctx->rc.bSkipUpdate) return 1;
  int16_t *coef = mb->pCoef;
  alignas(16) int16_t levels[16];
  const uint8_t *predY = SkipBuf(mb, mb->pPredY);
  const int32_t qp = mb->iQp;
  int32_t score = 0;
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t x = 8 * (b & 1), y = 8 * (b >> 1);
    t->pfSubDctFourT4(coef, mb->pSrcBlock + x + 16 * y, 16, predY + x + 32 * y, 32);
    const int32_t mask = t->pfQuantFour4x4(coef, Mf4(ctx, QZ264E_Q_INTER_Y, qp), Rnd4(ctx, QZ264E_Q_INTER_Y, qp));
    for (int32_t k = 0; k < 4; ++k) {
      if ((mask & (1 << k)) == 0) continue;
      t->pfZigzagScan4(levels, coef + 16 * k);
      score += t->pfDecimateScore16(levels);
      if (score > 5) return refuse();
    }
  }
  GetMcChroma(&mb->st16x16, t, ctx);
  const int32_t cqp = mb->iChromaQp;
  const int32_t thresh = ChromaSsdThreshold(ctx);
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t cat = p == 0 ? QZ264E_Q_INTER_CB : QZ264E_Q_INTER_CR;
    const uint8_t *src = p == 0 ? SrcCb(mb) : SrcCr(mb);
    const uint8_t *pred = SkipBuf(mb, p == 0 ? mb->pPredCb : mb->pPredCr);
    const int32_t ssd = t->pfSsd[QZ264E_BLK_8x8](pred, 32, src, 16);
    if (ssd < thresh) continue;
    alignas(16) int16_t dc[4];
    t->pfSub8x8DctDc(dc, src, 16, pred, 32);
    if (t->pfQuant2x2Dc(dc, DcMf(ctx, cat, cqp), DcRnd(ctx, cat, cqp)) != 0) return refuse();
    if (ssd < 4 * thresh) continue;
    t->pfSubDctFourT4(coef, src, 16, pred, 32);
    for (int32_t k = 0; k < 4; ++k) coef[16 * k] = 0;
    const int32_t mask = t->pfQuantFour4x4(coef, Mf4(ctx, cat, cqp), Rnd4(ctx, cat, cqp));
    int32_t planeScore = 0;
    for (int32_t k = 0; k < 4; ++k) {
      if ((mask & (1 << k)) == 0) continue;
      t->pfZigzagScan4(levels, coef + 16 * k);
      // The 15 AC levels follow the zeroed DC.
      planeScore += t->pfDecimateScore15(levels + 1);
    }
    if (planeScore > 6) return refuse();
  }
  refuse();
  return 1;
}
