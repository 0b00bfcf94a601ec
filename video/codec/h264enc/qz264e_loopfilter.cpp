// Deblocking of the encoder's reconstructed picture (8.7), after all slices
// of a picture are coded, so that reference pictures equal a decoder's.
// Boundary strengths come from the per-macroblock arrays of the picture
// record; the sample filtering is done by the kernels of the DSP table.
// The slice-level controls are fixed at 0: every edge inside the picture is
// filtered, across slice edges, with both offsets 0.
#include <string.h>

#include "qz264e_internal.h"

// Tables 8-16 and 8-17.
static const uint8_t LOOPFILTER_ALPHA_TABLE[52] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   4,   4,  5,  6,  7,  8,  9,  10, 12, 13,
    15, 17, 20, 22, 25, 28, 32, 36, 40, 45, 50,  56,  63,  71,  80,  90,  101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
static const uint8_t LOOPFILTER_BETA_TABLE[52] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4,
    6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
static const int8_t LOOPFILTER_TC0_TABLE[52][3] = {
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0},
    {0, 0, 0},   {0, 0, 1},   {0, 0, 1},   {0, 0, 1},   {0, 0, 1},    {0, 1, 1},    {0, 1, 1},    {1, 1, 1},
    {1, 1, 1},   {1, 1, 1},   {1, 1, 1},   {1, 1, 2},   {1, 1, 2},    {1, 1, 2},    {1, 1, 2},    {1, 2, 3},
    {1, 2, 3},   {2, 2, 3},   {2, 2, 4},   {2, 3, 4},   {2, 3, 4},    {3, 3, 5},    {3, 4, 6},    {3, 4, 6},
    {4, 5, 7},   {4, 5, 8},   {4, 6, 9},   {5, 7, 10},  {6, 8, 11},   {6, 8, 13},   {7, 10, 14},  {8, 11, 16},
    {9, 12, 18}, {10, 13, 20}, {11, 15, 23}, {13, 17, 25}};

namespace {

struct EdgeParams {
  int32_t alpha;
  int32_t beta;
  int32_t indexA;
};

inline int32_t Clip51(int32_t v) { return v < 0 ? 0 : (v > 51 ? 51 : v); }

EdgeParams ParamsOf(int32_t qPav, int32_t offA, int32_t offB) {
  EdgeParams e;
  e.indexA = Clip51(qPav + offA);
  e.alpha = LOOPFILTER_ALPHA_TABLE[e.indexA];
  e.beta = LOOPFILTER_BETA_TABLE[Clip51(qPav + offB)];
  return e;
}

// Luma and chroma parameters of an edge between macroblocks of QP p and q.
void LoopFilterThresholds(int32_t p, int32_t q, int32_t offset, int32_t offA, int32_t offB, EdgeParams *luma,
                          EdgeParams *chroma) {
  *luma = ParamsOf((p + q + 1) >> 1, offA, offB);
  const int32_t cp = CHROMA_QP_TABLE[Clip51(p + offset)];
  const int32_t cq = CHROMA_QP_TABLE[Clip51(q + offset)];
  *chroma = ParamsOf((cp + cq + 1) >> 1, offA, offB);
}

bool Skipped(const uint8_t bS[4], const EdgeParams &e) {
  return (bS[0] | bS[1] | bS[2] | bS[3]) == 0 || e.alpha == 0 || e.beta == 0;
}

void FilterEdge(H264K_DEBLOCK_EQ4_FXN strong, H264K_DEBLOCK_LT4_FXN normal, bool chroma, uint8_t *pix,
                int32_t stride, const uint8_t bS[4], const EdgeParams &e) {
  if (Skipped(bS, e)) return;
  if (bS[0] > 3) {
    strong(pix, stride, e.alpha, e.beta);
    return;
  }
  int8_t tc[4];
  for (int k = 0; k < 4; k++) {
    tc[k] = bS[k] == 0 ? -1 : static_cast<int8_t>(LOOPFILTER_TC0_TABLE[e.indexA][bS[k] - 1] + (chroma ? 1 : 0));
  }
  normal(pix, stride, e.alpha, e.beta, tc);
}

// The per-macroblock arrays of one picture record.
struct MbArrays {
  const QZ264E_PICTURE *pic;
  int32_t mbWidth;

  int32_t Type(int32_t i) const { return static_cast<int8_t>(pic->pMbType[i]); }
  bool Intra(int32_t i) const { return Type(i) <= QZ264E_MB_I16x16 + 1; }
  bool T8x8(int32_t i) const { return pic->pMbT8x8 != nullptr && pic->pMbT8x8[i] != 0; }
  // Non-zero flags in raster order; 8x8-transform macroblocks take them
  // from the coded-block pattern.
  void Nnz(int32_t i, uint8_t out[16]) const {
    if (T8x8(i)) {
      const uint32_t cbp = pic->pCbp[i];
      for (int b = 0; b < 16; b++) {
        const int blk8 = ((b >> 3) << 1) | ((b & 3) >> 1);
        out[b] = (cbp >> blk8) & 1u;
      }
    } else {
      memcpy(out, pic->pNnz + 16 * i, 16);
    }
  }
  const int16_t *Mv(int32_t i, int32_t blk8) const { return pic->pMv[4 * i + blk8]; }
  int32_t Ref(int32_t i) const { return pic->pRefIdx[i]; }
};

inline bool MvDiffer(const int16_t *a, const int16_t *b) {
  int32_t dx = a[0] - b[0], dy = a[1] - b[1];
  return dx >= 4 || dx <= -4 || dy >= 4 || dy <= -4;
}

// Strengths bS[dir][edge][segment] of macroblock i; dir 0 vertical edges.
void Strengths(const MbArrays &a, int32_t i, bool left, bool top, uint8_t bS[2][4][4]) {
  memset(bS, 0, sizeof(uint8_t[2][4][4]));
  if (a.Intra(i)) {
    for (int d = 0; d < 2; d++) {
      for (int s = 0; s < 4; s++) {
        bS[d][0][s] = 4;
        bS[d][1][s] = bS[d][2][s] = bS[d][3][s] = 3;
      }
    }
    return;
  }
  uint8_t nnz[16];
  a.Nnz(i, nnz);
  const int32_t nb[2] = {left ? i - 1 : -1, top ? i - a.mbWidth : -1};
  for (int d = 0; d < 2; d++) {
    const int32_t n = nb[d];
    if (n < 0) continue;
    if (a.Intra(n)) {
      for (int s = 0; s < 4; s++) bS[d][0][s] = 4;
      continue;
    }
    uint8_t nnzN[16];
    a.Nnz(n, nnzN);
    const bool refDiffer = a.Ref(i) != a.Ref(n);
    for (int s = 0; s < 4; s++) {
      // Block of this macroblock at the edge and its neighbour across it.
      const int cur = d == 0 ? 4 * s : s;
      const int other = d == 0 ? 4 * s + 3 : 12 + s;
      if (nnz[cur] || nnzN[other]) {
        bS[d][0][s] = 2;
        continue;
      }
      const int16_t *mvC = a.Mv(i, d == 0 ? (s < 2 ? 0 : 2) : (s < 2 ? 0 : 1));
      const int16_t *mvN = a.Mv(n, d == 0 ? (s < 2 ? 1 : 3) : (s < 2 ? 2 : 3));
      bS[d][0][s] = (refDiffer || MvDiffer(mvC, mvN)) ? 1 : 0;
    }
  }
  if (a.Type(i) == QZ264E_MB_PSKIP) return;
  for (int d = 0; d < 2; d++) {
    for (int e = 1; e < 4; e++) {
      for (int s = 0; s < 4; s++) {
        const int p = d == 0 ? 4 * s + e - 1 : 4 * (e - 1) + s;
        const int q = d == 0 ? 4 * s + e : 4 * e + s;
        if (nnz[p] || nnz[q]) {
          bS[d][e][s] = 2;
        } else if (e == 2) {
          const int16_t *mvA = a.Mv(i, d == 0 ? (s < 2 ? 0 : 2) : (s < 2 ? 0 : 1));
          const int16_t *mvB = a.Mv(i, d == 0 ? (s < 2 ? 1 : 3) : (s < 2 ? 2 : 3));
          bS[d][e][s] = MvDiffer(mvA, mvB) ? 1 : 0;
        }
      }
    }
  }
}

}  // namespace

uint32_t QZ264E_InitLoopFilter(QZ264E_SLICE_CONTEXT *ctx) {
  ctx->slice.stHeader.disable_deblocking_filter_idc = 0;
  ctx->slice.stHeader.slice_alpha_c0_offset_div2 = 0;
  ctx->slice.stHeader.slice_beta_offset_div2 = 0;
  return QZ264E_OK;
}

void QZ264E_LoopFilterFrame(QZ264E_ENCODER *enc) {
  const QZ264E_FRAME_STATE *fs = &enc->fs;
  const QZ264E_PICTURE *pic = fs->pCurPic;
  if (pic == nullptr) return;
  const bool reference = fs->bRefFrame != 0 || fs->uiFrameType == QZ264E_FRAME_IDR;
  if (!reference && enc->cfg.stCtrl.bCompleteRec != 1) return;

  const QZ264E_DSP_FXN *t = &enc->dsp;
  const QZ264E_SLICE_HEADER *h = &enc->slice.stHeader;
  const int32_t offA = 2 * h->slice_alpha_c0_offset_div2;
  const int32_t offB = 2 * h->slice_beta_offset_div2;
  const int32_t offset = enc->stPps.chroma_qp_index_offset;
  const int32_t strideY = enc->cfg.iLumaStride;
  const int32_t strideUV = enc->cfg.iChromaStride;
  uint8_t *originY = pic->apY[0] + QZ264E_PAD_Y * strideY + QZ264E_PAD_Y;
  uint8_t *originUV = pic->pUV + QZ264E_PAD_UV * strideUV + 2 * QZ264E_PAD_UV;
  const MbArrays a{pic, enc->cfg.iMbWidth};

  for (int32_t y = 0; y < enc->cfg.iMbHeight; y++) {
    for (int32_t x = 0; x < enc->cfg.iMbWidth; x++) {
      const int32_t i = y * enc->cfg.iMbWidth + x;
      const bool left = x > 0, top = y > 0;
      uint8_t bS[2][4][4];
      Strengths(a, i, left, top, bS);
      uint8_t *pY = originY + 16 * y * strideY + 16 * x;
      uint8_t *pUV = originUV + 8 * y * strideUV + 16 * x;
      const int32_t qp = pic->pMbQp[i];
      const bool t8 = a.T8x8(i);
      EdgeParams l, c;
      if (left) {
        LoopFilterThresholds(qp, pic->pMbQp[i - 1], offset, offA, offB, &l, &c);
        FilterEdge(t->pfDeblockLumaEq4H, t->pfDeblockLumaLt4H, false, pY, strideY, bS[0][0], l);
        FilterEdge(t->pfDeblockChromaEq4H, t->pfDeblockChromaLt4H, true, pUV, strideUV, bS[0][0], c);
      }
      const bool skip = a.Type(i) == QZ264E_MB_PSKIP;
      if (!skip) {
        LoopFilterThresholds(qp, qp, offset, offA, offB, &l, &c);
        if (!t8) FilterEdge(t->pfDeblockLumaEq4H, t->pfDeblockLumaLt4H, false, pY + 4, strideY, bS[0][1], l);
        FilterEdge(t->pfDeblockLumaEq4H, t->pfDeblockLumaLt4H, false, pY + 8, strideY, bS[0][2], l);
        FilterEdge(t->pfDeblockChromaEq4H, t->pfDeblockChromaLt4H, true, pUV + 8, strideUV, bS[0][2], c);
        if (!t8) FilterEdge(t->pfDeblockLumaEq4H, t->pfDeblockLumaLt4H, false, pY + 12, strideY, bS[0][3], l);
      }
      if (top) {
        LoopFilterThresholds(qp, pic->pMbQp[i - enc->cfg.iMbWidth], offset, offA, offB, &l, &c);
        FilterEdge(t->pfDeblockLumaEq4V, t->pfDeblockLumaLt4V, false, pY, strideY, bS[1][0], l);
        FilterEdge(t->pfDeblockChromaEq4V, t->pfDeblockChromaLt4V, true, pUV, strideUV, bS[1][0], c);
      }
      if (!skip) {
        LoopFilterThresholds(qp, qp, offset, offA, offB, &l, &c);
        if (!t8) FilterEdge(t->pfDeblockLumaEq4V, t->pfDeblockLumaLt4V, false, pY + 4 * strideY, strideY, bS[1][1], l);
        FilterEdge(t->pfDeblockLumaEq4V, t->pfDeblockLumaLt4V, false, pY + 8 * strideY, strideY, bS[1][2], l);
        FilterEdge(t->pfDeblockChromaEq4V, t->pfDeblockChromaLt4V, true, pUV + 4 * strideUV, strideUV, bS[1][2], c);
        if (!t8) {
          FilterEdge(t->pfDeblockLumaEq4V, t->pfDeblockLumaLt4V, false, pY + 12 * strideY, strideY, bS[1][3], l);
        }
      }
    }
  }
}
