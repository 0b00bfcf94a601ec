// Loop filter of a decoded picture (clause 8.7): boundary strengths from the
// macroblock records, thresholds from Tables 8-16 and 8-17, the sample
// filtering by the kernels of the DSP table; then the picture's margins are
// filled for motion compensation of later pictures.
#include <string.h>

#include "qz264d_internal.h"

namespace {

// The per-edge helpers are inlined into the filter of one direction, where
// the direction is a constant.
#define QZ264D_DEBLOCK_INLINE inline __attribute__((always_inline))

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

constexpr int32_t kLumaMargin = 32;
constexpr int32_t kChromaMargin = 16;
const int32_t kLumaRowDelay = 8;  // rows the next macroblock row may still change, rounded up
const int32_t kChromaRowDelay = 4;
// Macroblock records requested ahead of the filter.
const int32_t kStateAhead = 8;

inline int32_t Clip51(int32_t x) { return x < 0 ? 0 : (x > 51 ? 51 : x); }

inline bool IsIntra(const QZ264D_MB_STATE *mb) { return mb->mode < QZ264D_MB_P16X16; }

// Bit i set when 4x4 block i (raster) has coefficients.
inline uint32_t CodedMask(const uint8_t nnz[16]) {
  uint32_t mask = 0;
  for (int32_t half = 0; half < 2; half++) {
    uint64_t w;
    memcpy(&w, nnz + 8 * half, 8);
    // high bit of each byte set when the byte is not 0, then gathered
    uint64_t t = (((w & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | w) >> 7 & 0x0101010101010101ull;
    mask |= static_cast<uint32_t>((t * 0x0102040810204080ull) >> 56) << (8 * half);
  }
  return mask;
}

inline bool SingleMotion(const QZ264D_MB_STATE *mb) {
  return mb->mode == QZ264D_MB_P16X16 || mb->mode == QZ264D_MB_PSKIP;
}

inline uint32_t MvWord(const int16_t *mv) {
  uint32_t w;
  memcpy(&w, mv, 4);
  return w;
}

// 1 when the two blocks (raster) use different reference pictures or
// vectors 4 or more quarter samples apart (8.7.2.1, frames). The pictures
// are compared, not the list indices: two slices may order their lists
// differently, and one list may name a picture twice.
inline uint8_t MotionStrength(const QZ264D_MB_STATE *p, int32_t blkP, const QZ264D_MB_STATE *q, int32_t blkQ) {
  const int32_t b8P = (blkP >> 3) * 2 + ((blkP & 3) >> 1);
  const int32_t b8Q = (blkQ >> 3) * 2 + ((blkQ & 3) >> 1);
  if (p->refPic[b8P] != q->refPic[b8Q]) {
    return 1;
  }
  if (MvWord(p->mv[blkP]) == MvWord(q->mv[blkQ])) {
    return 0;
  }
  const int32_t dx = p->mv[blkP][0] - q->mv[blkQ][0];
  const int32_t dy = p->mv[blkP][1] - q->mv[blkQ][1];
  return (dx >= 4 || dx <= -4 || dy >= 4 || dy <= -4) ? 1 : 0;
}

// Strengths of the four edges of one direction; bVertical selects the
// vertical edges (columns), else the horizontal edges (rows). pNb is the
// left or top macroblock, null when that edge is not filtered.
// The four segment bits of an edge out of a raster mask: bits 0, 4, 8, 12
// (vertical edges) or bits 0-3 (horizontal edges).
inline uint32_t SegmentBits(uint32_t mask, bool bVertical) {
  return bVertical ? (((mask & 0x1111u) * 0x1248u) >> 12) & 0xFu : mask & 0xFu;
}

// bS bytes of an edge: 2 where a segment has coefficients, else the
// segment's byte of motion (0 or 1).
inline void PutEdge(uint8_t *bS, uint32_t codedBits, uint32_t motion) {
  // byte k = bit k of the index
  static const uint32_t kExpand[16] = {0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001,
                                       0x00010100, 0x00010101, 0x01000000, 0x01000001, 0x01000100, 0x01000101,
                                       0x01010000, 0x01010001, 0x01010100, 0x01010101};
  const uint32_t e = kExpand[codedBits];
  const uint32_t w = (e << 1) | (motion & ~(e * 0xFFu));
  memcpy(bS, &w, 4);
}

inline uint32_t PackMotion(uint8_t m0, uint8_t m1, uint8_t m2, uint8_t m3) {
  const uint8_t b[4] = {m0, m1, m2, m3};
  uint32_t w;
  memcpy(&w, b, 4);
  return w;
}

QZ264D_DEBLOCK_INLINE void EdgeStrength(const QZ264D_MB_STATE *cur, const QZ264D_MB_STATE *pNb, bool bVertical, uint8_t bS[4][4]) {
  if (IsIntra(cur)) {
    memset(bS[0], pNb != nullptr ? 4 : 0, 4);
    memset(bS[1], 3, 12);
    return;
  }
  // raster block of segment k on the q side of edge e; the p side is one
  // block left (vertical) or up (horizontal)
  const int32_t segStep = bVertical ? 4 : 1;
  const int32_t edgeStep = bVertical ? 1 : 4;
  const uint32_t codedQ = CodedMask(cur->nnzLuma);

  if (pNb == nullptr) {
    memset(bS[0], 0, 4);
  } else if (IsIntra(pNb)) {
    memset(bS[0], 4, 4);
  } else {
    const int32_t pOffset = bVertical ? 3 : 12;  // the neighbour's block across the edge
    const uint32_t coded = SegmentBits(codedQ, bVertical) | SegmentBits(CodedMask(pNb->nnzLuma) >> pOffset, bVertical);
    uint32_t motion = 0;
    if (coded != 0xFu) {
      if (SingleMotion(pNb) && SingleMotion(cur)) {
        // one vector each: one comparison serves the whole edge
        motion = MotionStrength(pNb, pOffset, cur, 0) * 0x01010101u;
      } else {
        motion = PackMotion(MotionStrength(pNb, pOffset, cur, 0), MotionStrength(pNb, pOffset + segStep, cur, segStep),
                            MotionStrength(pNb, pOffset + 2 * segStep, cur, 2 * segStep),
                            MotionStrength(pNb, pOffset + 3 * segStep, cur, 3 * segStep));
      }
    }
    PutEdge(bS[0], coded, motion);
  }
  if (cur->mode == QZ264D_MB_PSKIP) {
    memset(bS[1], 0, 12);
    return;
  }
  // motion part of the internal edges; partitions spare most comparisons
  uint32_t motion[4] = {0, 0, 0, 0};
  const int32_t mode = cur->mode;
  if (mode == QZ264D_MB_P16X8 || mode == QZ264D_MB_P8X16) {
    // only the middle edge across the two partitions
    if (bVertical == (mode == QZ264D_MB_P8X16)) {
      motion[2] = (bVertical ? MotionStrength(cur, 1, cur, 2) : MotionStrength(cur, 4, cur, 8)) * 0x01010101u;
    }
  } else if ((mode == QZ264D_MB_P8X8 || mode == QZ264D_MB_P8X8REF0) && !cur->uiSubPartFlag) {
    // the middle edge, between two pairs of 8x8 blocks
    const uint8_t a = bVertical ? MotionStrength(cur, 1, cur, 2) : MotionStrength(cur, 4, cur, 8);
    const uint8_t b = bVertical ? MotionStrength(cur, 9, cur, 10) : MotionStrength(cur, 6, cur, 10);
    motion[2] = PackMotion(a, a, b, b);
  } else if (mode != QZ264D_MB_P16X16) {
    for (int32_t e = 1; e < 4; e++) {
      const int32_t q = e * edgeStep;
      motion[e] = PackMotion(MotionStrength(cur, q - edgeStep, cur, q),
                             MotionStrength(cur, q + segStep - edgeStep, cur, q + segStep),
                             MotionStrength(cur, q + 2 * segStep - edgeStep, cur, q + 2 * segStep),
                             MotionStrength(cur, q + 3 * segStep - edgeStep, cur, q + 3 * segStep));
    }
  }
  const uint32_t across = codedQ | (codedQ >> edgeStep);  // bit b: block b or the block after it
  for (int32_t e = 1; e < 4; e++) {
    PutEdge(bS[e], SegmentBits(across >> ((e - 1) * edgeStep), bVertical), motion[e]);
  }
}

struct EdgeThresholds {
  int32_t alpha;
  int32_t beta;
  int32_t indexA;
};

QZ264D_DEBLOCK_INLINE EdgeThresholds Thresholds(int32_t qpP, int32_t qpQ, const QZ264D_MB_STATE *q) {
  int32_t qPav = (qpP + qpQ + 1) >> 1;
  EdgeThresholds t;
  t.indexA = Clip51(qPav + q->iFilterOffsetA);
  t.alpha = ALPHA_TABLE[t.indexA];
  t.beta = BETA_TABLE[Clip51(qPav + q->iFilterOffsetB)];
  return t;
}

inline bool AnyStrength(const uint8_t *bS) {
  uint32_t w;
  memcpy(&w, bS, 4);
  return w != 0;
}

// Callers have checked that some segment has a non-zero bS.
QZ264D_DEBLOCK_INLINE void FilterLumaEdge(const QZ264D_DSP_FXN *dsp, uint8_t *pix, int32_t stride, bool bVertical, const uint8_t *bS,
                    const EdgeThresholds &t) {
  if (t.alpha == 0 || t.beta == 0) {
    return;
  }
  if (bS[0] == 4) {
    (bVertical ? dsp->pfDeblockLumaEq4H : dsp->pfDeblockLumaEq4V)(pix, stride, t.alpha, t.beta);
    return;
  }
  const int8_t *row = TC0_TABLE[t.indexA];
  const int8_t tc0[4] = {row[bS[0]], row[bS[1]], row[bS[2]], row[bS[3]]};
  (bVertical ? dsp->pfDeblockLumaLt4H : dsp->pfDeblockLumaLt4V)(pix, stride, t.alpha, t.beta, tc0);
}

QZ264D_DEBLOCK_INLINE void FilterChromaEdge(const QZ264D_DSP_FXN *dsp, uint8_t *pix, int32_t stride, bool bVertical, const uint8_t *bS,
                      const EdgeThresholds &t) {
  if (t.alpha == 0 || t.beta == 0) {
    return;
  }
  if (bS[0] == 4) {
    (bVertical ? dsp->pfDeblockChromaEq4H : dsp->pfDeblockChromaEq4V)(pix, stride, t.alpha, t.beta);
    return;
  }
  // chroma line pair k lies beside luma segment k (4:2:0)
  const int8_t *row = TC0_TABLE[t.indexA];
  const int8_t tc[4] = {static_cast<int8_t>(row[bS[0]] + 1), static_cast<int8_t>(row[bS[1]] + 1),
                        static_cast<int8_t>(row[bS[2]] + 1), static_cast<int8_t>(row[bS[3]] + 1)};
  (bVertical ? dsp->pfDeblockChromaLt4H : dsp->pfDeblockChromaLt4V)(pix, stride, t.alpha, t.beta, tc);
}

// Both chroma planes of an edge with the same thresholds.
QZ264D_DEBLOCK_INLINE void FilterChromaPair(const QZ264D_DSP_FXN *dsp, uint8_t *pU, uint8_t *pV, int32_t stride, bool bVertical,
                      const uint8_t *bS, const EdgeThresholds &t) {
  if (t.alpha == 0 || t.beta == 0) {
    return;
  }
  if (bS[0] == 4) {
    (bVertical ? dsp->pfDeblockChromaEq4H2 : dsp->pfDeblockChromaEq4V2)(pU, pV, stride, t.alpha, t.beta);
    return;
  }
  const int8_t *row = TC0_TABLE[t.indexA];
  const int8_t tc[4] = {static_cast<int8_t>(row[bS[0]] + 1), static_cast<int8_t>(row[bS[1]] + 1),
                        static_cast<int8_t>(row[bS[2]] + 1), static_cast<int8_t>(row[bS[3]] + 1)};
  (bVertical ? dsp->pfDeblockChromaLt4H2 : dsp->pfDeblockChromaLt4V2)(pU, pV, stride, t.alpha, t.beta, tc);
}

inline bool SameThresholds(const EdgeThresholds &a, const EdgeThresholds &b) {
  return a.alpha == b.alpha && a.beta == b.beta && a.indexA == b.indexA;
}

// Thresholds of the three planes for one edge.
struct PlaneThresholds {
  EdgeThresholds luma, cb, cr;
};

QZ264D_DEBLOCK_INLINE PlaneThresholds EdgeThresholdsOf(const QZ264D_MB_STATE *p, const QZ264D_MB_STATE *q, bool bDiffChromaQp) {
  PlaneThresholds t;
  t.luma = Thresholds(p->uiQp, q->uiQp, q);
  t.cb = Thresholds(p->iQpCb, q->iQpCb, q);
  t.cr = bDiffChromaQp ? Thresholds(p->iQpCr, q->iQpCr, q) : t.cb;
  return t;
}

QZ264D_DEBLOCK_INLINE void FilterEdge(const QZ264D_DSP_FXN *dsp, const PlaneThresholds &t, bool bVertical, bool bLuma, bool bChroma,
                const uint8_t *bS, uint8_t *pY, uint8_t *pU, uint8_t *pV, int32_t stride) {
  if (bLuma) {
    FilterLumaEdge(dsp, pY, stride, bVertical, bS, t.luma);
  }
  if (bChroma) {
    if (SameThresholds(t.cb, t.cr)) {
      FilterChromaPair(dsp, pU, pV, stride / 2, bVertical, bS, t.cb);
    } else {
      FilterChromaEdge(dsp, pU, stride / 2, bVertical, bS, t.cb);
      FilterChromaEdge(dsp, pV, stride / 2, bVertical, bS, t.cr);
    }
  }
}

// Filters the edges of one direction of one macroblock; the internal
// thresholds are computed once per macroblock, when an edge needs them.
QZ264D_DEBLOCK_INLINE void FilterDirection(const QZ264D_DSP_FXN *dsp, const QZ264D_MB_STATE *cur, const QZ264D_MB_STATE *pNb, bool bVertical,
                     bool bDiffChromaQp, const uint8_t bS[4][4], PlaneThresholds *inner, bool *innerReady, uint8_t *pY,
                     uint8_t *pU, uint8_t *pV, int32_t stride) {
  const int32_t lumaStep = bVertical ? 4 : 4 * stride;
  const int32_t chromaStep = bVertical ? 4 : 2 * stride;
  if (pNb != nullptr && AnyStrength(bS[0])) {
    FilterEdge(dsp, EdgeThresholdsOf(pNb, cur, bDiffChromaQp), bVertical, true, true, bS[0], pY, pU, pV, stride);
  }
  for (int32_t e = 1; e < 4; e++) {
    const bool luma = !(cur->uiTransform8x8 && (e & 1));
    const bool chroma = e == 2;
    if ((luma || chroma) && AnyStrength(bS[e])) {
      if (!*innerReady) {
        *inner = EdgeThresholdsOf(cur, cur, bDiffChromaQp);
        *innerReady = true;
      }
      FilterEdge(dsp, *inner, bVertical, luma, chroma, bS[e], pY + e * lumaStep, pU + chromaStep, pV + chromaStep,
                 stride);
    }
  }
}

// The counts as two words: blocks 0-7 and 8-15, block i in byte i % 8.
inline void CountWords(const QZ264D_MB_STATE *mb, uint64_t *lo, uint64_t *hi) {
  memcpy(lo, mb->nnzLuma, 8);
  memcpy(hi, mb->nnzLuma + 8, 8);
}

// True when every bS of the macroblock is 0: one vector and no coefficients
// in it, and the same of its neighbours (on their side of the edge) with a
// vector and reference that do not differ. Screen content is mostly such
// skipped areas.
QZ264D_DEBLOCK_INLINE bool QuietMb(const QZ264D_MB_STATE *cur, const QZ264D_MB_STATE *a, const QZ264D_MB_STATE *b) {
  uint64_t lo, hi;
  CountWords(cur, &lo, &hi);
  if (!SingleMotion(cur) || (lo | hi) != 0) {
    return false;
  }
  if (a != nullptr) {
    CountWords(a, &lo, &hi);
    // its right column: blocks 3, 7, 11, 15
    if (!SingleMotion(a) || ((lo | hi) & 0xFF000000FF000000ull) != 0 || MotionStrength(a, 3, cur, 0)) {
      return false;
    }
  }
  if (b != nullptr) {
    CountWords(b, &lo, &hi);
    // its bottom row: blocks 12-15
    if (!SingleMotion(b) || (hi & 0xFFFFFFFF00000000ull) != 0 || MotionStrength(b, 12, cur, 0)) {
      return false;
    }
  }
  return true;
}

// The edges of a macroblock that has some bS above 0; kept out of line so
// that the quiet macroblocks' path stays small.
__attribute__((noinline)) void FilterMbEdges(QZ264D_DECODER *dec, const QZ264D_MB_STATE *cur,
                                             const QZ264D_MB_STATE *a, const QZ264D_MB_STATE *b, uint8_t *pY,
                                             uint8_t *pU, uint8_t *pV, bool bDiffChromaQp) {
  uint8_t bsV[4][4];
  uint8_t bsH[4][4];
  EdgeStrength(cur, a, true, bsV);
  EdgeStrength(cur, b, false, bsH);
  const int32_t stride = dec->pCommon->pCurFs->iStride;
  PlaneThresholds inner;
  bool innerReady = false;
  // all vertical edges before the horizontal ones (8.7)
  FilterDirection(&dec->dsp, cur, a, true, bDiffChromaQp, bsV, &inner, &innerReady, pY, pU, pV, stride);
  FilterDirection(&dec->dsp, cur, b, false, bDiffChromaQp, bsH, &inner, &innerReady, pY, pU, pV, stride);
}

inline void FilterMb(QZ264D_DECODER *dec, int32_t iMbX, int32_t iMbY, uint8_t *pY, uint8_t *pU, uint8_t *pV,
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
  const QZ264D_MB_STATE *a = left ? cur - 1 : nullptr;
  const QZ264D_MB_STATE *b = top ? cur - width : nullptr;
  if (!QuietMb(cur, a, b)) {
    FilterMbEdges(dec, cur, a, b, pY, pU, pV, bDiffChromaQp);
  }
}

// Replicates the first and last sample of rows [from, to) into margins of
// kMargin samples (a constant, so each fill is a few wide stores).
template <int32_t kMargin>
void ExtendRowsOf(uint8_t *plane, int32_t stride, int32_t width, int32_t from, int32_t to) {
  for (int32_t y = from; y < to; y++) {
    uint8_t *row = plane + static_cast<ptrdiff_t>(y) * stride;
    memset(row - kMargin, row[0], kMargin);
    memset(row + width, row[width - 1], kMargin);
  }
}

void ExtendRows(uint8_t *plane, int32_t stride, int32_t width, int32_t margin, int32_t from, int32_t to) {
  if (margin == kLumaMargin) {
    ExtendRowsOf<kLumaMargin>(plane, stride, width, from, to);
  } else if (margin == kChromaMargin) {
    ExtendRowsOf<kChromaMargin>(plane, stride, width, from, to);
  } else {
    for (int32_t y = from; y < to; y++) {
      uint8_t *row = plane + static_cast<ptrdiff_t>(y) * stride;
      memset(row - margin, row[0], static_cast<size_t>(margin));
      memset(row + width, row[width - 1], static_cast<size_t>(margin));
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
  // CABAC gives every 4x4 part of an 8x8 block the block's count already
  if (pps != nullptr && pps->transform_8x8_mode_flag && !pps->entropy_coding_mode_flag) {
    MergeTransform8x8Counts(dec);
  }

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
    // DeblockMbWithDiffChromaQp or DeblockMb, called directly
    const int32_t picSize = width * height;
    for (int32_t x = 0; x < width; x++) {
      // The records of the macroblocks a few places on were written while
      // the picture was decoded, long out of the cache by now.
      const int32_t ahead = y * width + x + kStateAhead;
      if (ahead < picSize) {
        const char *rec = reinterpret_cast<const char *>(dec->pMbStates + ahead);
        for (size_t off = 0; off < sizeof(QZ264D_MB_STATE); off += 64) {
          __builtin_prefetch(rec + off);
        }
      }
      // The rows were written a whole picture's decoding ago: request the
      // next 64-byte line of each (four macroblocks of luma, eight of
      // chroma) while this one is filtered. Past the last column the lines
      // lie in the margin.
      if ((x & 3) == 0) {
        for (int32_t r = 0; r < 16; r++) {
          __builtin_prefetch(pY + static_cast<ptrdiff_t>(r) * stride + 16 * x + 64, 1);
        }
        if ((x & 7) == 0) {
          for (int32_t r = 0; r < 8; r++) {
            __builtin_prefetch(pU + static_cast<ptrdiff_t>(r) * cstride + 8 * x + 64, 1);
            __builtin_prefetch(pV + static_cast<ptrdiff_t>(r) * cstride + 8 * x + 64, 1);
          }
        }
      }
      FilterMb(dec, x, y, pY + 16 * x, pU + 8 * x, pV + 8 * x, diffChromaQp);
    }
    const bool last = y == height - 1;
    ExtendAfterRow(&luma, y, last);
    ExtendAfterRow(&cb, y, last);
    ExtendAfterRow(&cr, y, last);
  }
  return QZ264D_OK;
}
