// CABAC writer: the binary arithmetic coder of clause 9.3.4 with byte output
// and carry counting, the per-QP context sets of clause 9.3.1.1, and the
// binarisation and context selection (clauses 9.3.2, 9.3.3) of every
// macroblock-layer element the encoder produces. The slice header starts the
// coder (qz264e_slice.cpp), the macroblock write step calls it per macroblock
// (qz264e_neighbour.cpp), the slice end flushes it. All coder state is in the
// 512-byte QZ264E_CABAC record, so the slice loop can undo a macroblock by
// copying the record back.
#include <assert.h>
#include <string.h>

#include "qz264e_internal.h"

uint8_t g_qz264CabacContexts[4][52][1024];

namespace {

const int32_t kCtxMbSkip = 11;
const int32_t kCtxMbTypeI = 3;
const int32_t kCtxMbTypeP = 14;
const int32_t kCtxSubMbTypeP = 21;
const int32_t kCtxMvdX = 40;
const int32_t kCtxMvdY = 47;
const int32_t kCtxRefIdx = 54;
const int32_t kCtxQpDelta = 60;
const int32_t kCtxChromaPred = 64;
const int32_t kCtxPrevIntraPred = 68;
const int32_t kCtxRemIntraPred = 69;
const int32_t kCtxCbpLuma = 73;
const int32_t kCtxCbpChroma = 77;
const int32_t kCtxCodedBlockFlag = 85;
const int32_t kCtxTransform8x8 = 399;
const uint8_t kNnzNone = 0x80;  // neighbour cache entry of a missing block

// ---------------------------------------------------------------------------
// Byte output

void PutByteChecked(QZ264E_CABAC *cb, uint32_t byte) {
  if (cb->pPos < cb->pEnd) {
    *cb->pPos++ = static_cast<uint8_t>(byte);
    cb->ucLastByte = static_cast<uint8_t>(byte);
  }
}

// The last written byte is taken from the state, not from the buffer: a
// macroblock that was coded and then undone may have carried into it.
inline void RestoreLastByte(QZ264E_CABAC *cb, uint32_t carry) {
  if (cb->pPos > cb->pStart) {
    cb->ucLastByte = static_cast<uint8_t>(cb->ucLastByte + carry);
    cb->pPos[-1] = cb->ucLastByte;
  }
}

// Moves the top 8 queued bits out once 8 or more are queued. A byte of 0xFF
// is held back until the next byte shows whether a carry reaches it.
inline void ByteOut(QZ264E_CABAC *cb) {
  if (cb->iQueue < 0) return;
  const int32_t shift = cb->iQueue + 10;
  const uint32_t out = cb->uiLow >> shift;
  cb->uiLow &= (1u << shift) - 1u;
  cb->iQueue -= 8;
  if ((out & 0xFFu) == 0xFFu) {
    // a byte that took a carry is never 0xFF
    assert(out == 0xFFu);
    cb->uiOutstanding++;
    return;
  }
  const uint32_t carry = out >> 8;
  // The coder's first bit never takes a carry (its interval starts below
  // 510), so a carry always has a byte before it.
  RestoreLastByte(cb, carry);
  for (; cb->uiOutstanding > 0; cb->uiOutstanding--) PutByteChecked(cb, (carry - 1u) & 0xFFu);
  PutByteChecked(cb, out & 0xFFu);
}

inline void Decision(QZ264E_CABAC *cb, int32_t ctxIdx, uint32_t bin) {
  QZ264CabacEncodeDecisionC(cb, ctxIdx, bin);
}
inline void Bypass(QZ264E_CABAC *cb, uint32_t bin) { QZ264CabacEncodeBypassC(cb, bin ? -1 : 0); }

inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// ---------------------------------------------------------------------------
// Neighbours

const QZ264E_MB_ROWINFO *LeftRecord(const QZ264E_MB_STATE *mb) {
  return (mb->uiAvail & QZ264E_AVAIL_LEFT) ? &mb->apRowInfo[0][mb->iMbX - 1] : nullptr;
}
const QZ264E_MB_ROWINFO *UpRecord(const QZ264E_MB_STATE *mb) {
  return (mb->uiAvail & QZ264E_AVAIL_TOP) ? &mb->apRowInfo[1][mb->iMbX] : nullptr;
}

inline bool IsIntra(int32_t type) { return type >= 0 && type < QZ264E_MB_P; }

// coded_block_flag condTermFlagN from a non-zero-count cache entry.
inline int32_t CountTerm(uint8_t entry, bool intra) {
  if (entry == kNnzNone) return intra ? 1 : 0;
  return entry != 0 ? 1 : 0;
}

// coded_block_flag condTermFlagN of a DC block from the neighbour's pattern
// word bit.
inline int32_t DcTerm(const QZ264E_MB_ROWINFO *nb, bool intra, uint32_t bit, bool needI16x16) {
  if (nb == nullptr) return intra ? 1 : 0;
  if (needI16x16 && nb->iMbType != QZ264E_MB_I16x16) return 0;
  return (nb->usCbp >> bit) & 1u;
}

// ctxIdxInc of coded_block_flag (9.3.3.1.1.9).
int32_t CodedBlockFlagInc(const QZ264E_MB_STATE *mb, int32_t cat, int32_t idx) {
  const bool intra = IsIntra(mb->iMbType);
  const uint8_t *nnz = mb->stCache.aucNnz;
  int32_t a = 0;
  int32_t b = 0;
  switch (cat) {
    case 0:
      a = DcTerm(LeftRecord(mb), intra, 8, true);
      b = DcTerm(UpRecord(mb), intra, 8, true);
      break;
    case 3:
      a = DcTerm(LeftRecord(mb), intra, 9u + static_cast<uint32_t>(idx), false);
      b = DcTerm(UpRecord(mb), intra, 9u + static_cast<uint32_t>(idx), false);
      break;
    default: {
      const int32_t pos = cat == 4 ? SCAN[16 + idx] : SCAN[idx];
      a = CountTerm(nnz[pos - 1], intra);
      b = CountTerm(nnz[pos - 9], intra);
      break;
    }
  }
  return a + 2 * b;
}

// ref_idx, unary: the first bin at 54 + ctxInc, the second at 58, the rest
// at 59.
void WriteRefIdx(QZ264E_CABAC *cb, int32_t ref, int32_t ctxInc) {
  int32_t ctx = kCtxRefIdx + ctxInc;
  for (int32_t i = 0; i < ref; ++i) {
    Decision(cb, ctx, 1);
    ctx = i == 0 ? kCtxRefIdx + 4 : kCtxRefIdx + 5;
  }
  Decision(cb, ctx, 0);
}

// ref_idx condTermFlag of partition cell c's left or upper neighbour: inside
// the macroblock the current reference, else the neighbour's.
int32_t RefTerm(const QZ264E_MB_CACHE *c, bool inside, int32_t nb) {
  const int32_t ref = inside ? c->acRef[4] : c->acRef[nb];
  return ref > 0 ? 1 : 0;
}

void WriteRefIdxOfCell(const QZ264E_MB_CACHE *c, QZ264E_CABAC *cb, int32_t cell) {
  const bool leftInside = cell == 6 || cell == 10;
  const bool upInside = cell == 9 || cell == 10;
  const int32_t inc = RefTerm(c, leftInside, 3) + 2 * RefTerm(c, upInside, 1);
  WriteRefIdx(cb, c->acRef[4], inc);
}

void WriteLumaResidual(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb) {
  const int16_t *lv = mb->pLevels->aLevels;
  for (int32_t b8 = 0; b8 < 4; ++b8) {
    if (!(mb->uiLumaCbp & (1u << b8))) continue;
    if (mb->uiTransform8x8) {
      QZ264E_CabacWriteResidualBlock(mb, cb, lv + QZ264E_LV_LUMA8x8 + 64 * b8, 5, b8, 64);
    } else {
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t block = 4 * b8 + k;
        QZ264E_CabacWriteResidualBlock(mb, cb, lv + QZ264E_LV_LUMA + 16 * block, 2, block, 16);
      }
    }
  }
}

void WriteIntraNxNModes(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb, bool t8x8) {
  const int32_t step = t8x8 ? 4 : 1;
  for (int32_t block = 0; block < 16; block += step) {
    const int32_t rem = QZ264E_IntraNxNRemMode(mb, block);
    Decision(cb, kCtxPrevIntraPred, rem < 0);
    if (rem < 0) continue;
    for (int32_t k = 0; k < 3; ++k) Decision(cb, kCtxRemIntraPred, (static_cast<uint32_t>(rem) >> k) & 1u);
  }
}

// The residual of a macroblock with a coded mb_qp_delta.
void WriteQpDeltaAndResidual(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb) {
  QZ264E_CabacWriteQpDelta(mb, cb);
  WriteLumaResidual(mb, cb);
  QZ264E_CabacWriteChromaResidual(mb, cb);
}

void FillContexts() {
  for (int32_t set = 0; set < 4; ++set) {
    const int8_t(*tab)[2] = set == 0 ? CABAC_CONTEXT_INIT_I_TABLE : CABAC_CONTEXT_INIT_PB_TABLE[set - 1];
    for (int32_t qp = 0; qp < 52; ++qp) {
      uint8_t *dst = g_qz264CabacContexts[set][qp];
      for (int32_t i = 0; i < QZ264E_CABAC_CTX; ++i) {
        int32_t pre = ((tab[i][0] * qp) >> 4) + tab[i][1];
        pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
        dst[i] = static_cast<uint8_t>((Min(pre, 127 - pre) << 1) | (pre >> 6));
      }
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Coder

void QZ264CabacEncodeInit(QZ264E_CABAC *cb, uint8_t *start, uint8_t *end) {
  cb->uiLow = 0;
  cb->uiRange = 510;
  cb->iQueue = -9;
  cb->uiOutstanding = 0;
  cb->pStart = start;
  cb->pPos = start;
  cb->pEnd = end;
  cb->ucPrevQpDelta = 0;
  cb->ucLastByte = 0;
}

void QZ264CabacEncodeDecisionC(QZ264E_CABAC *cb, int32_t ctxIdx, uint32_t bin) {
  assert(ctxIdx >= 0 && ctxIdx < QZ264E_CABAC_CTX);
  assert(cb->uiRange >= 256 && cb->uiRange <= 510);
  const uint32_t st = cb->aucCtx[ctxIdx];
  const uint32_t lps = QZ264_cabac_range_lps[st >> 1][(cb->uiRange >> 6) - 4];
  bin = bin ? 1u : 0u;
  cb->uiRange -= lps;
  if (bin != (st & 1u)) {
    cb->uiLow += cb->uiRange;
    cb->uiRange = lps;
  }
  const uint32_t shift = QZ264_cabac_renorm_shift[cb->uiRange >> 3];
  cb->aucCtx[ctxIdx] = QZ264_cabac_transition[st][bin];
  cb->uiLow <<= shift;
  cb->uiRange <<= shift;
  cb->iQueue += static_cast<int32_t>(shift);
  ByteOut(cb);
}

void QZ264CabacEncodeBypassC(QZ264E_CABAC *cb, int32_t binMask) {
  cb->uiLow = (cb->uiLow << 1) + (cb->uiRange & static_cast<uint32_t>(binMask));
  cb->iQueue += 1;
  ByteOut(cb);
}

void QZ264_cabac_encode_ue_bypass(QZ264E_CABAC *cb, int32_t k, uint32_t value) {
  // UEGk suffix: a one per completed power of two from 2^k, a zero, then
  // the k remaining bits. Levels and vector differences stay far below
  // 2^30, whose suffix of 61 bins still fits the word.
  assert(value < (1u << 30) && k >= 0 && k <= 3);
  uint64_t bins = 0;
  int32_t n = 0;
  uint64_t v = value;
  while (v >= (uint64_t{1} << k)) {
    bins = (bins << 1) | 1u;
    ++n;
    v -= uint64_t{1} << k;
    ++k;
  }
  bins <<= 1;
  ++n;
  bins = (bins << k) | v;
  n += k;
  while (n > 0) {
    const int32_t step = n < 8 ? n : 8;
    n -= step;
    const uint32_t chunk = static_cast<uint32_t>(bins >> n) & ((1u << step) - 1u);
    cb->uiLow = (cb->uiLow << step) + chunk * cb->uiRange;
    cb->iQueue += step;
    ByteOut(cb);
  }
}

void QZ264CabacEncodeTerminalC(QZ264E_CABAC *cb) {
  cb->uiRange -= 2;
  const uint32_t shift = QZ264_cabac_renorm_shift[cb->uiRange >> 3];
  cb->uiLow <<= shift;
  cb->uiRange <<= shift;
  cb->iQueue += static_cast<int32_t>(shift);
  ByteOut(cb);
}

void QZ264E_CabacEncodeTerminal(QZ264E_CABAC *cb) { QZ264CabacEncodeTerminalC(cb); }

void QZ264CabacEncodeFlush(QZ264E_CABAC *cb) {
  // Terminating bin 1 (9.3.4.5): the ten window bits of low + range - 2 go
  // out with the last one replaced by the rbsp_stop_one_bit.
  RestoreLastByte(cb, 0);
  cb->uiRange -= 2;
  cb->uiLow += cb->uiRange;
  cb->uiLow = (cb->uiLow | 1u) << 10;
  cb->iQueue += 10;
  ByteOut(cb);
  ByteOut(cb);
  if (cb->iQueue > -8) {
    // zero bits to the byte boundary
    cb->uiLow <<= -cb->iQueue;
    cb->iQueue = 0;
    ByteOut(cb);
  }
  for (; cb->uiOutstanding > 0; cb->uiOutstanding--) PutByteChecked(cb, 0xFF);
  cb->uiLow = 0;
  cb->iQueue = -8;
}

void QZ264E_CabacEncodeFlush(QZ264E_CABAC *cb) {
  QZ264CabacEncodeFlush(cb);
}

int32_t QZ264E_CabacPos(const QZ264E_CABAC *cb) {
  return cb->iQueue + 8 * static_cast<int32_t>(cb->pPos - cb->pStart + cb->uiOutstanding);
}

void QZ264CabacInit(void) {
  // Filled once for every instance; a thread-safe local initialisation.
  static const bool filled = (FillContexts(), true);
  (void)filled;
}

const uint8_t *CabacGetContexts(int32_t set, int32_t qp) {
  QZ264CabacInit();
  assert(set >= 0 && set < 4 && qp >= 0 && qp < 52);
  set = set < 0 ? 0 : (set > 3 ? 3 : set);
  qp = qp < 0 ? 0 : (qp > 51 ? 51 : qp);
  return g_qz264CabacContexts[set][qp];
}

// ---------------------------------------------------------------------------
// Macroblock layer

void QZ264E_CabacWriteMbSkip(QZ264E_SLICE_CONTEXT *ctx, uint32_t skip) {
  const QZ264E_MB_CACHE *c = &ctx->mb.stCache;
  const int32_t left = c->aiNbType[3];
  const int32_t up = c->aiNbType[1];
  const int32_t inc = (left >= 0 && left != QZ264E_MB_PSKIP) + (up >= 0 && up != QZ264E_MB_PSKIP);
  Decision(&ctx->stCabac, kCtxMbSkip + inc, skip);
  if (skip) ctx->stCabac.ucPrevQpDelta = 0;
}

void QZ264E_CabacWriteIntraMbType(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb, int32_t type, const int32_t ctxIdx[6]) {
  if (type != QZ264E_MB_I16x16) {
    Decision(cb, ctxIdx[0], 0);
    return;
  }
  Decision(cb, ctxIdx[0], 1);
  QZ264CabacEncodeTerminalC(cb);
  Decision(cb, ctxIdx[1], mb->uiLumaCbp != 0);
  if (mb->uiChromaCbp == 0) {
    Decision(cb, ctxIdx[2], 0);
  } else {
    Decision(cb, ctxIdx[2], 1);
    Decision(cb, ctxIdx[3], mb->uiChromaCbp == 2);
  }
  const int32_t internal = mb->stCache.acMode[LUMA_SCAN[0]];
  assert(internal >= 0 && internal < 7);
  const int32_t mode = I16x16_PRED_MODE_TABLE[internal];
  Decision(cb, ctxIdx[4], mode >= 2);
  Decision(cb, ctxIdx[5], mode & 1);
}

void QZ264E_CabacWriteChromaPredMode(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb) {
  assert(mb->iChromaMode >= 0 && mb->iChromaMode < 7);
  const int32_t mode = CHROMA_PRED_MODE_TABLE[mb->iChromaMode];
  const QZ264E_MB_ROWINFO *left = LeftRecord(mb);
  const QZ264E_MB_ROWINFO *up = UpRecord(mb);
  // The rows keep 0 for inter macroblocks.
  const int32_t inc = (left != nullptr && left->ucChromaMode != 0) + (up != nullptr && up->ucChromaMode != 0);
  Decision(cb, kCtxChromaPred + inc, mode > 0);
  if (mode > 0) {
    Decision(cb, kCtxChromaPred + 3, mode > 1);
    if (mode > 1) Decision(cb, kCtxChromaPred + 3, mode > 2);
  }
}

void QZ264E_CabacWriteCbpLuma(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb) {
  const QZ264E_MB_ROWINFO *left = LeftRecord(mb);
  const QZ264E_MB_ROWINFO *up = UpRecord(mb);
  const uint32_t cbp = mb->uiLumaCbp;
  for (int32_t b8 = 0; b8 < 4; ++b8) {
    int32_t a = 0;
    int32_t b = 0;
    if (b8 & 1) {
      a = ((cbp >> (b8 - 1)) & 1u) == 0;
    } else if (left != nullptr) {
      a = ((left->usCbp >> (b8 + 1)) & 1u) == 0;
    }
    if (b8 & 2) {
      b = ((cbp >> (b8 - 2)) & 1u) == 0;
    } else if (up != nullptr) {
      b = ((up->usCbp >> (b8 + 2)) & 1u) == 0;
    }
    Decision(cb, kCtxCbpLuma + a + 2 * b, (cbp >> b8) & 1u);
  }
}

void QZ264E_CabacWriteCbpChroma(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb) {
  const QZ264E_MB_ROWINFO *left = LeftRecord(mb);
  const QZ264E_MB_ROWINFO *up = UpRecord(mb);
  const uint32_t l = left != nullptr ? (left->usCbp >> 4) & 3u : 0u;
  const uint32_t u = up != nullptr ? (up->usCbp >> 4) & 3u : 0u;
  const uint32_t c = mb->uiChromaCbp;
  Decision(cb, kCtxCbpChroma + (l != 0) + 2 * (u != 0), c != 0);
  if (c != 0) Decision(cb, kCtxCbpChroma + 4 + (l == 2) + 2 * (u == 2), c == 2);
}

void QZ264E_CabacWriteQpDelta(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb) {
  // The delta is taken modulo 52 into -26..25 (7.4.5).
  int32_t d = mb->iQp - mb->iPrevQp;
  if (d < -26) d += 52;
  if (d > 25) d -= 52;
  const int32_t first = kCtxQpDelta + cb->ucPrevQpDelta;
  cb->ucPrevQpDelta = d != 0;
  if (d == 0) {
    Decision(cb, first, 0);
    return;
  }
  const int32_t ones = d > 0 ? 2 * d - 1 : -2 * d;
  Decision(cb, first, 1);
  for (int32_t i = 1; i < ones; ++i) Decision(cb, i == 1 ? kCtxQpDelta + 2 : kCtxQpDelta + 3, 1);
  Decision(cb, ones == 1 ? kCtxQpDelta + 2 : kCtxQpDelta + 3, 0);
}

void QZ264E_CabacWriteMvd(const QZ264E_MB_CACHE *cache, QZ264E_CABAC *cb, int32_t cell) {
  assert(cell >= 5 && cell <= 10);
  for (int32_t comp = 0; comp < 2; ++comp) {
    const int32_t base = comp == 0 ? kCtxMvdX : kCtxMvdY;
    const int32_t sum = Abs(cache->astMvd[cell - 1][comp]) + Abs(cache->astMvd[cell - 4][comp]);
    const int32_t inc = sum < 3 ? 0 : (sum > 32 ? 2 : 1);
    const int32_t v = cache->astMvd[cell][comp];
    const int32_t a = Abs(v);
    if (a == 0) {
      Decision(cb, base + inc, 0);
      continue;
    }
    Decision(cb, base + inc, 1);
    const int32_t prefix = Min(a, 9);
    for (int32_t i = 1; i < prefix; ++i) Decision(cb, base + (i < 4 ? i + 2 : 6), 1);
    if (a < 9) {
      Decision(cb, base + (a < 4 ? a + 2 : 6), 0);
    } else {
      QZ264_cabac_encode_ue_bypass(cb, 3, static_cast<uint32_t>(a - 9));
    }
    Bypass(cb, v < 0);
  }
}

void CabacNoneZeroCoeffStat_neon(const int16_t *levels, int32_t (*pairs)[2], int32_t count, int32_t *nonZero,
                                 int32_t *last) {
  int32_t n = 0;
  int32_t pos = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = levels[i];
    if (v == 0) continue;
    pairs[n][0] = v < 0 ? -1 : 0;
    pairs[n][1] = Abs(v) - 1;
    ++n;
    pos = i;
  }
  *nonZero = n;
  *last = pos;
}

void QZ264E_CabacWriteResidualBlock(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb, const int16_t *levels, int32_t cat,
                                    int32_t blockIdx, int32_t count) {
  assert(cat >= 0 && cat <= 5 && count >= 1 && count <= 64);
  int32_t pairs[64][2];
  int32_t nonZero = 0;
  int32_t last = -1;
  CabacNoneZeroCoeffStat_neon(levels, pairs, count, &nonZero, &last);
  if (cat != 5) {
    Decision(cb, kCtxCodedBlockFlag + 4 * cat + CodedBlockFlagInc(mb, cat, blockIdx), nonZero != 0);
    if (nonZero == 0) return;
  }
  // An 8x8 block is written only when its pattern bit says it has levels.
  assert(nonZero > 0);
  if (nonZero == 0) return;

  const int32_t sigBase = SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[cat];
  const int32_t lastBase = LAST_COEFF_FLAG_OFFSET_TABLE[cat];
  for (int32_t i = 0; i < count - 1; ++i) {
    const uint32_t sig = levels[i] != 0;
    Decision(cb, sigBase + (cat == 5 ? SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[i] : i), sig);
    if (!sig) continue;
    Decision(cb, lastBase + (cat == 5 ? LAST_COEFF_FLAG_OFFSET_8x8_TABLE[i] : i), i == last);
    if (i == last) break;
  }

  const int32_t base = COEFF_ABS_LEVEL_M1_OFFSET_TABLE[cat];
  const int32_t gt1Cap = cat == 3 ? 3 : 4;
  int32_t numEq1 = 0;
  int32_t numGt1 = 0;
  for (int32_t k = nonZero - 1; k >= 0; --k) {
    const int32_t m1 = pairs[k][1];
    const int32_t first = base + (numGt1 != 0 ? 0 : Min(4, 1 + numEq1));
    if (m1 == 0) {
      Decision(cb, first, 0);
      ++numEq1;
    } else {
      Decision(cb, first, 1);
      const int32_t ctx = base + 5 + Min(gt1Cap, numGt1);
      const int32_t ones = Min(m1, 14);
      for (int32_t j = 1; j < ones; ++j) Decision(cb, ctx, 1);
      if (m1 < 14) {
        Decision(cb, ctx, 0);
      } else {
        QZ264_cabac_encode_ue_bypass(cb, 0, static_cast<uint32_t>(m1 - 14));
      }
      ++numGt1;
    }
    QZ264CabacEncodeBypassC(cb, pairs[k][0]);
  }
}

void QZ264E_CabacWriteChromaResidual(const QZ264E_MB_STATE *mb, QZ264E_CABAC *cb) {
  if (mb->uiChromaCbp == 0) return;
  const int16_t *lv = mb->pLevels->aLevels;
  QZ264E_CabacWriteResidualBlock(mb, cb, lv + QZ264E_LV_CB_DC, 3, 0, 4);
  QZ264E_CabacWriteResidualBlock(mb, cb, lv + QZ264E_LV_CR_DC, 3, 1, 4);
  if (mb->uiChromaCbp != 2) return;
  for (int32_t k = 0; k < 8; ++k) {
    QZ264E_CabacWriteResidualBlock(mb, cb, lv + QZ264E_LV_CHROMA_AC + 16 * k, 4, k, 15);
  }
}

void QZ264E_CabacWriteMB(QZ264E_SLICE_CONTEXT *ctx, QZ264E_CABAC *cb) {
  const QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_MB_CACHE *c = &mb->stCache;
  const bool pSlice = ctx->slice.uiSliceType == QZ264E_SLICE_P;
  const bool t8x8Mode = ctx->stPps.transform_8x8_mode_flag != 0;
  const int32_t type = mb->iMbType;
  assert(type != QZ264E_MB_I8x8 && type != QZ264E_MB_PSKIP);
  assert(mb->uiLumaCbp < 16 && mb->uiChromaCbp < 3);

  if (IsIntra(type)) {
    if (pSlice) {
      static const int32_t kSuffix[6] = {17, 18, 19, 19, 20, 20};
      Decision(cb, kCtxMbTypeP, 1);
      QZ264E_CabacWriteIntraMbType(mb, cb, type, kSuffix);
    } else {
      const int32_t inc = (c->aiNbType[3] > 0) + (c->aiNbType[1] > 0);
      const int32_t ctxIdx[6] = {kCtxMbTypeI + inc, 6, 7, 8, 9, 10};
      QZ264E_CabacWriteIntraMbType(mb, cb, type, ctxIdx);
    }
    const int16_t *lv = mb->pLevels->aLevels;
    if (type == QZ264E_MB_I16x16) {
      QZ264E_CabacWriteChromaPredMode(mb, cb);
      QZ264E_CabacWriteQpDelta(mb, cb);
      QZ264E_CabacWriteResidualBlock(mb, cb, lv + QZ264E_LV_LUMA_DC, 0, 0, 16);
      if (mb->uiLumaCbp != 0) {
        for (int32_t block = 0; block < 16; ++block) {
          QZ264E_CabacWriteResidualBlock(mb, cb, lv + QZ264E_LV_LUMA + 16 * block, 1, block, 15);
        }
      }
      QZ264E_CabacWriteChromaResidual(mb, cb);
      return;
    }
    const bool t8x8 = t8x8Mode && mb->uiTransform8x8;
    if (t8x8Mode) Decision(cb, kCtxTransform8x8 + mb->iT8x8NbCount, t8x8);
    WriteIntraNxNModes(mb, cb, t8x8);
    QZ264E_CabacWriteChromaPredMode(mb, cb);
  } else {
    if (type == QZ264E_MB_P8x8) {
      Decision(cb, kCtxMbTypeP, 0);
      Decision(cb, kCtxMbTypeP + 1, 0);
      Decision(cb, kCtxMbTypeP + 2, 1);
      for (int32_t k = 0; k < 4; ++k) Decision(cb, kCtxSubMbTypeP, 1);
    } else if (mb->iPartition == QZ264E_PART_16x8) {
      Decision(cb, kCtxMbTypeP, 0);
      Decision(cb, kCtxMbTypeP + 1, 1);
      Decision(cb, kCtxMbTypeP + 3, 1);
    } else if (mb->iPartition == QZ264E_PART_8x16) {
      Decision(cb, kCtxMbTypeP, 0);
      Decision(cb, kCtxMbTypeP + 1, 1);
      Decision(cb, kCtxMbTypeP + 3, 0);
    } else {
      Decision(cb, kCtxMbTypeP, 0);
      Decision(cb, kCtxMbTypeP + 1, 0);
      Decision(cb, kCtxMbTypeP + 2, 0);
    }
    static const int32_t kCells8x8[4] = {5, 6, 9, 10};
    static const int32_t kCells16x8[2] = {5, 9};
    static const int32_t kCells8x16[2] = {5, 6};
    static const int32_t kCells16x16[1] = {5};
    const int32_t *cells = kCells16x16;
    int32_t parts = 1;
    if (type == QZ264E_MB_P8x8) {
      cells = kCells8x8;
      parts = 4;
    } else if (mb->iPartition == QZ264E_PART_16x8) {
      cells = kCells16x8;
      parts = 2;
    } else if (mb->iPartition == QZ264E_PART_8x16) {
      cells = kCells8x16;
      parts = 2;
    }
    if (ctx->slice.stHeader.num_ref_idx_l0_active > 1) {
      for (int32_t p = 0; p < parts; ++p) WriteRefIdxOfCell(c, cb, cells[p]);
    }
    for (int32_t p = 0; p < parts; ++p) QZ264E_CabacWriteMvd(c, cb, cells[p]);
  }

  QZ264E_CabacWriteCbpLuma(mb, cb);
  QZ264E_CabacWriteCbpChroma(mb, cb);
  if (!IsIntra(type) && t8x8Mode && mb->uiLumaCbp != 0) {
    Decision(cb, kCtxTransform8x8 + mb->iT8x8NbCount, mb->uiTransform8x8 != 0);
  }
  if (mb->uiLumaCbp == 0 && mb->uiChromaCbp == 0) {
    cb->ucPrevQpDelta = 0;
    return;
  }
  WriteQpDeltaAndResidual(mb, cb);
}
