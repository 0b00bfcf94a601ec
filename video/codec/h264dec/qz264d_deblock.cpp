// Loop filter of a decoded picture (clause 8.7): boundary strengths from the
// macroblock records, thresholds from Tables 8-16 and 8-17, the sample
// filtering by the kernels of the DSP table; then the picture's margins are
// filled for motion compensation of later pictures.
#include <string.h>

#include "qz264d_internal.h"

namespace {

// Table 8-16, by indexA and indexB.
const uint8_t ALPHA_TABLE[52] = {0,  0,  0,  0,  0,  0,  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  4,  4,
                                 5,  6,  7,  8,  9,  10, 12,  13,  15,  17,  20,  22,  25,  28,  32,  36, 40, 45,
                                 50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255};
const uint8_t BETA_TABLE[52] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 2,  2,
                                2,  3,  3,  3,  3,  4,  4,  4,  6,  6,  7,  7,  8,  8,  9,  9, 10, 10,
                                11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};

// Table 8-17 by indexA and bS; bS 0 is -1 (not filtered), bS 4 repeats bS 3.
const int8_t TC0_TABLE[52][5] = {
    {-1, 0, 0, 0, 0},     {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0},     {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0},     {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},    {-1, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0},     {-1, 0, 0, 0, 0},    {-1, 0, 0, 1, 1},    {-1, 0, 0, 1, 1},    {-1, 0, 0, 1, 1},
    {-1, 0, 0, 1, 1},     {-1, 0, 1, 1, 1},    {-1, 0, 1, 1, 1},    {-1, 1, 1, 1, 1},    {-1, 1, 1, 1, 1},
    {-1, 1, 1, 1, 1},     {-1, 1, 1, 1, 1},    {-1, 1, 1, 2, 2},    {-1, 1, 1, 2, 2},    {-1, 1, 1, 2, 2},
    {-1, 1, 1, 2, 2},     {-1, 1, 2, 3, 3},    {-1, 1, 2, 3, 3},    {-1, 2, 2, 3, 3},    {-1, 2, 2, 4, 4},
    {-1, 2, 3, 4, 4},     {-1, 2, 3, 4, 4},    {-1, 3, 3, 5, 5},    {-1, 3, 4, 6, 6},    {-1, 3, 4, 6, 6},
    {-1, 4, 5, 7, 7},     {-1, 4, 5, 8, 8},    {-1, 4, 6, 9, 9},    {-1, 5, 7, 10, 10},  {-1, 6, 8, 11, 11},
    {-1, 6, 8, 13, 13},   {-1, 7, 10, 14, 14}, {-1, 8, 11, 16, 16}, {-1, 9, 12, 18, 18}, {-1, 10, 13, 20, 20},
    {-1, 11, 15, 23, 23}, {-1, 13, 17, 25, 25}};

const int32_t kLumaMargin = 32;
const int32_t kChromaMargin = 16;
const int32_t kLumaRowDelay = 8;  // rows the next macroblock row may still change, rounded up
const int32_t kChromaRowDelay = 4;

inline int32_t Clip51(int32_t x) { return x < 0 ? 0 : (x > 51 ? 51 : x); }

inline bool IsIntra(const QZ264D_MB_STATE *mb) { return mb->mode < QZ264D_MB_P16X16; }

inline bool MvDiffer(const int16_t *a, const int16_t *b) {
  int32_t dx = a[0] - b[0];
  int32_t dy = a[1] - b[1];
  return dx >= 4 || dx <= -4 || dy >= 4 || dy <= -4;
}

// bS of the edge between the 4x4 blocks p and q (raster indices) of two
// inter macroblocks (8.7.2.1, frames).
uint8_t InterStrength(const QZ264D_MB_STATE *p, int32_t blkP, const QZ264D_MB_STATE *q, int32_t blkQ) {
  if (p->nnzLuma[blkP] != 0 || q->nnzLuma[blkQ] != 0) {
    return 2;
  }
  int32_t b8P = (blkP >> 3) * 2 + ((blkP & 3) >> 1);
  int32_t b8Q = (blkQ >> 3) * 2 + ((blkQ & 3) >> 1);
  if (p->refIdx[b8P] != q->refIdx[b8Q] || MvDiffer(p->mv[blkP], q->mv[blkQ])) {
    return 1;
  }
  return 0;
}

// Strengths of the four edges of one direction; bVertical selects the
// vertical edges (columns), else the horizontal edges (rows). pNb is the
// left or top macroblock, null when that edge is not filtered.
void EdgeStrength(const QZ264D_MB_STATE *cur, const QZ264D_MB_STATE *pNb, bool bVertical, uint8_t bS[4][4]) {
  // block of segment k on the q side of edge e, and its p-side neighbour
  auto qBlk = [bVertical](int32_t e, int32_t k) { return bVertical ? 4 * k + e : 4 * e + k; };
  auto pBlkInside = [bVertical](int32_t e, int32_t k) { return bVertical ? 4 * k + e - 1 : 4 * (e - 1) + k; };
  auto pBlkNb = [bVertical](int32_t k) { return bVertical ? 4 * k + 3 : 12 + k; };

  if (IsIntra(cur)) {
    for (int32_t k = 0; k < 4; k++) {
      bS[0][k] = pNb != nullptr ? 4 : 0;
      bS[1][k] = bS[2][k] = bS[3][k] = 3;
    }
    return;
  }
  for (int32_t k = 0; k < 4; k++) {
    if (pNb == nullptr) {
      bS[0][k] = 0;
    } else if (IsIntra(pNb)) {
      bS[0][k] = 4;
    } else {
      bS[0][k] = InterStrength(pNb, pBlkNb(k), cur, qBlk(0, k));
    }
  }
  for (int32_t e = 1; e < 4; e++) {
    for (int32_t k = 0; k < 4; k++) {
      bS[e][k] = cur->mode == QZ264D_MB_PSKIP ? 0 : InterStrength(cur, pBlkInside(e, k), cur, qBlk(e, k));
    }
  }
}

struct EdgeThresholds {
  int32_t alpha;
  int32_t beta;
  int32_t indexA;
};

EdgeThresholds Thresholds(int32_t qpP, int32_t qpQ, const QZ264D_MB_STATE *q) {
  int32_t qPav = (qpP + qpQ + 1) >> 1;
  EdgeThresholds t;
  t.indexA = Clip51(qPav + q->iFilterOffsetA);
  t.alpha = ALPHA_TABLE[t.indexA];
  t.beta = BETA_TABLE[Clip51(qPav + q->iFilterOffsetB)];
  return t;
}

bool AnyStrength(const uint8_t *bS) { return (bS[0] | bS[1] | bS[2] | bS[3]) != 0; }

void FilterLumaEdge(const QZ264D_DSP_FXN *dsp, uint8_t *pix, int32_t stride, bool bVertical, const uint8_t *bS,
                    const EdgeThresholds &t) {
  if (t.alpha == 0 || t.beta == 0 || !AnyStrength(bS)) {
    return;
  }
  if (bS[0] == 4) {
    (bVertical ? dsp->pfDeblockLumaEq4H : dsp->pfDeblockLumaEq4V)(pix, stride, t.alpha, t.beta);
    return;
  }
  int8_t tc0[4];
  for (int32_t k = 0; k < 4; k++) {
    tc0[k] = TC0_TABLE[t.indexA][bS[k]];
  }
  (bVertical ? dsp->pfDeblockLumaLt4H : dsp->pfDeblockLumaLt4V)(pix, stride, t.alpha, t.beta, tc0);
}

void FilterChromaEdge(const QZ264D_DSP_FXN *dsp, uint8_t *pix, int32_t stride, bool bVertical, const uint8_t *bS,
                      const EdgeThresholds &t) {
  if (t.alpha == 0 || t.beta == 0 || !AnyStrength(bS)) {
    return;
  }
  if (bS[0] == 4) {
    (bVertical ? dsp->pfDeblockChromaEq4H : dsp->pfDeblockChromaEq4V)(pix, stride, t.alpha, t.beta);
    return;
  }
  // chroma line pair k lies beside luma segment k (4:2:0)
  int8_t tc[4];
  for (int32_t k = 0; k < 4; k++) {
    tc[k] = static_cast<int8_t>(TC0_TABLE[t.indexA][bS[k]] + 1);
  }
  (bVertical ? dsp->pfDeblockChromaLt4H : dsp->pfDeblockChromaLt4V)(pix, stride, t.alpha, t.beta, tc);
}

// Filters the edges of one direction of one macroblock.
void FilterDirection(QZ264D_DECODER *dec, const QZ264D_MB_STATE *cur, const QZ264D_MB_STATE *pNb, bool bVertical,
                     bool bDiffChromaQp, uint8_t *pY, uint8_t *pU, uint8_t *pV) {
  const QZ264D_DSP_FXN *dsp = &dec->dsp;
  const int32_t stride = dec->pCommon->pCurFs->iStride;
  const int32_t cstride = stride / 2;
  const int32_t lumaStep = bVertical ? 4 : 4 * stride;
  const int32_t chromaStep = bVertical ? 4 : 4 * cstride;
  uint8_t bS[4][4];
  EdgeStrength(cur, pNb, bVertical, bS);

  if (pNb != nullptr) {
    EdgeThresholds tl = Thresholds(pNb->uiQp, cur->uiQp, cur);
    FilterLumaEdge(dsp, pY, stride, bVertical, bS[0], tl);
    EdgeThresholds tcb = Thresholds(pNb->iQpCb, cur->iQpCb, cur);
    EdgeThresholds tcr = bDiffChromaQp ? Thresholds(pNb->iQpCr, cur->iQpCr, cur) : tcb;
    FilterChromaEdge(dsp, pU, cstride, bVertical, bS[0], tcb);
    FilterChromaEdge(dsp, pV, cstride, bVertical, bS[0], tcr);
  }
  EdgeThresholds tl = Thresholds(cur->uiQp, cur->uiQp, cur);
  for (int32_t e = 1; e < 4; e++) {
    if (cur->uiTransform8x8 && (e & 1)) {
      continue;
    }
    FilterLumaEdge(dsp, pY + e * lumaStep, stride, bVertical, bS[e], tl);
  }
  EdgeThresholds tcb = Thresholds(cur->iQpCb, cur->iQpCb, cur);
  EdgeThresholds tcr = bDiffChromaQp ? Thresholds(cur->iQpCr, cur->iQpCr, cur) : tcb;
  FilterChromaEdge(dsp, pU + chromaStep, cstride, bVertical, bS[2], tcb);
  FilterChromaEdge(dsp, pV + chromaStep, cstride, bVertical, bS[2], tcr);
}

void FilterMb(QZ264D_DECODER *dec, int32_t iMbX, int32_t iMbY, uint8_t *pY, uint8_t *pU, uint8_t *pV,
              bool bDiffChromaQp) {
  const int32_t width = dec->iPicWidthInMbs;
  const int32_t mbIdx = iMbY * width + iMbX;
  const QZ264D_MB_STATE *cur = &dec->pMbStates[mbIdx];
  if (cur->iDisableDeblock == 1) {
    return;
  }
  bool left = iMbX > 0;
  bool top = iMbY > 0;
  if (cur->iDisableDeblock == 2) {
    left = left && (cur->uiAvail & QZ264D_AVAIL_A) != 0;
    top = top && (cur->uiAvail & QZ264D_AVAIL_B) != 0;
  }
  FilterDirection(dec, cur, left ? cur - 1 : nullptr, true, bDiffChromaQp, pY, pU, pV);
  FilterDirection(dec, cur, top ? cur - width : nullptr, false, bDiffChromaQp, pY, pU, pV);
}

// Replicates the first and last sample of rows [from, to) into the margins.
void ExtendRows(uint8_t *plane, int32_t stride, int32_t width, int32_t margin, int32_t from, int32_t to) {
  for (int32_t y = from; y < to; y++) {
    uint8_t *row = plane + static_cast<ptrdiff_t>(y) * stride;
    uint8_t first = row[0];
    uint8_t last = row[width - 1];
    for (int32_t i = 1; i <= margin; i++) {
      row[-i] = first;
      row[width - 1 + i] = last;
    }
  }
}

// Copies row src (with its margins) into count rows starting at dst.
void CopyRow(uint8_t *plane, int32_t stride, int32_t margin, int32_t src, int32_t dst, int32_t count) {
  const uint8_t *from = plane + static_cast<ptrdiff_t>(src) * stride - margin;
  for (int32_t i = 0; i < count; i++) {
    uint8_t *to = plane + static_cast<ptrdiff_t>(dst + i) * stride - margin;
    memcpy(to, from, static_cast<size_t>(stride));
  }
}

struct PlaneExtend {
  uint8_t *plane;
  int32_t stride;
  int32_t width;
  int32_t height;
  int32_t margin;
  int32_t rowsPerMbRow;
  int32_t delay;
  int32_t done;  // rows already extended
};

// Extends what macroblock row mbY has made final.
void ExtendAfterRow(PlaneExtend *pe, int32_t mbY, bool bLast) {
  int32_t to = bLast ? pe->height : (mbY + 1) * pe->rowsPerMbRow - pe->delay;
  ExtendRows(pe->plane, pe->stride, pe->width, pe->margin, pe->done, to);
  pe->done = to;
  if (mbY == 0) {
    CopyRow(pe->plane, pe->stride, pe->margin, 0, -pe->margin, pe->margin);
  }
  if (bLast) {
    CopyRow(pe->plane, pe->stride, pe->margin, pe->height - 1, pe->height, pe->margin);
  }
}

// 8.7.2.1: an 8x8-transform block counts as a whole; its four 4x4 counts
// become 1 when any part of it has coefficients.
void MergeTransform8x8Counts(QZ264D_DECODER *dec) {
  for (int32_t n = 0; n < dec->iPicSizeInMbs; n++) {
    QZ264D_MB_STATE *mb = &dec->pMbStates[n];
    if (!mb->uiTransform8x8 || IsIntra(mb)) {
      continue;
    }
    for (int32_t b = 0; b < 4; b++) {
      const int32_t base = (b >> 1) * 8 + (b & 1) * 2;  // raster index of its top-left 4x4 block
      const int32_t cells[4] = {base, base + 1, base + 4, base + 5};
      bool coded = ((mb->uiCodedMask >> (4 * b)) & 0xFu) != 0;
      for (int32_t c : cells) {
        coded = coded || mb->nnzLuma[c] != 0;
      }
      for (int32_t c : cells) {
        mb->nnzLuma[c] = coded ? 1 : 0;
      }
    }
  }
}

}  // namespace

void get_vert_edge_strength(QZ264D_DECODER *dec, int32_t bLeftAvail, int32_t iMbIdx, uint8_t bS[4][4]) {
  const QZ264D_MB_STATE *cur = &dec->pMbStates[iMbIdx];
  EdgeStrength(cur, bLeftAvail ? cur - 1 : nullptr, true, bS);
}

void get_horz_edge_strength(QZ264D_DECODER *dec, int32_t bTopAvail, int32_t iMbIdx, uint8_t bS[4][4]) {
  const QZ264D_MB_STATE *cur = &dec->pMbStates[iMbIdx];
  EdgeStrength(cur, bTopAvail ? cur - dec->iPicWidthInMbs : nullptr, false, bS);
}

void DeblockMb(QZ264D_DECODER *dec, int32_t iMbX, int32_t iMbY, uint8_t *pY, uint8_t *pU, uint8_t *pV) {
  FilterMb(dec, iMbX, iMbY, pY, pU, pV, false);
}

void DeblockMbWithDiffChromaQp(QZ264D_DECODER *dec, int32_t iMbX, int32_t iMbY, uint8_t *pY, uint8_t *pU, uint8_t *pV) {
  FilterMb(dec, iMbX, iMbY, pY, pU, pV, true);
}

uint32_t DeblockPictrure(QZ264D_DECODER *dec) {
  QZ264D_COMMON *common = dec->pCommon;
  QZ264D_FRAME_STORE *fs = common != nullptr ? common->pCurFs : nullptr;
  if (fs == nullptr || fs->pY == nullptr || dec->pMbStates == nullptr || dec->iPicWidthInMbs <= 0 ||
      dec->iPicHeightInMbs <= 0 || fs->iMbWidth != dec->iPicWidthInMbs || fs->iMbHeight != dec->iPicHeightInMbs) {
    return QZ264D_OK;
  }
  const QZ264D_PPS *pps = dec->pActivePps;
  const bool diffChromaQp = pps != nullptr && pps->chroma_qp_index_offset != pps->second_chroma_qp_index_offset;
  void (*filter)(QZ264D_DECODER *, int32_t, int32_t, uint8_t *, uint8_t *, uint8_t *) =
      diffChromaQp ? DeblockMbWithDiffChromaQp : DeblockMb;
  MergeTransform8x8Counts(dec);

  const int32_t stride = fs->iStride;
  const int32_t cstride = stride / 2;
  const int32_t width = dec->iPicWidthInMbs;
  const int32_t height = dec->iPicHeightInMbs;
  PlaneExtend luma = {fs->pY, stride, 16 * width, 16 * height, kLumaMargin, 16, kLumaRowDelay, 0};
  PlaneExtend cb = {fs->pU, cstride, 8 * width, 8 * height, kChromaMargin, 8, kChromaRowDelay, 0};
  PlaneExtend cr = {fs->pV, cstride, 8 * width, 8 * height, kChromaMargin, 8, kChromaRowDelay, 0};
  for (int32_t y = 0; y < height; y++) {
    uint8_t *pY = fs->pY + static_cast<ptrdiff_t>(16 * y) * stride;
    uint8_t *pU = fs->pU + static_cast<ptrdiff_t>(8 * y) * cstride;
    uint8_t *pV = fs->pV + static_cast<ptrdiff_t>(8 * y) * cstride;
    for (int32_t x = 0; x < width; x++) {
      filter(dec, x, y, pY + 16 * x, pU + 8 * x, pV + 8 * x);
    }
    const bool last = y == height - 1;
    ExtendAfterRow(&luma, y, last);
    ExtendAfterRow(&cb, y, last);
    ExtendAfterRow(&cr, y, last);
  }
  return QZ264D_OK;
}
