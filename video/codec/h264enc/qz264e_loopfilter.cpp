// Deblocking of the encoder's reconstructed picture (8.7), after all slices
// of a picture are coded, so that reference pictures equal a decoder's.
// Boundary strengths come from the per-macroblock arrays of the picture
// record; the sample filtering is done by the kernels of the DSP table.
// The slice-level controls are fixed at 0: every edge inside the picture is
// filtered, across slice edges, with both offsets 0. After each filtered
// macroblock row its borders are extended for the motion search of the
// pictures that reference it. With several slice threads each slice
// thread filters its own rows, a row after the one above it, while the
// samples it coded are still in its caches.
#include <assert.h>
#include <limits.h>
#include <linux/futex.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <new>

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

const int32_t kMaxMbWidth = 4096 / 16;  // the widest picture an instance takes

inline int32_t Clip51(int32_t v) { return v < 0 ? 0 : (v > 51 ? 51 : v); }

void ParamsOf(int32_t qPav, int32_t offA, int32_t offB, QZ264E_LF_THRESH *e) {
  e->iIndexA = Clip51(qPav + offA);
  e->aiAlphaBeta[0] = LOOPFILTER_ALPHA_TABLE[e->iIndexA];
  e->aiAlphaBeta[1] = LOOPFILTER_BETA_TABLE[Clip51(qPav + offB)];
}

bool Skipped(const uint8_t bS[4], const int32_t alphaBeta[2]) {
  return (bS[0] | bS[1] | bS[2] | bS[3]) == 0 || alphaBeta[0] == 0 || alphaBeta[1] == 0;
}

void FilterEdge(H264K_DEBLOCK_EQ4_FXN strong, H264K_DEBLOCK_LT4_FXN normal, bool chroma, uint8_t *pix,
                int32_t stride, const uint8_t bS[4], const int32_t alphaBeta[2], int32_t indexA) {
  if (Skipped(bS, alphaBeta)) return;
  if (bS[0] > 3) {
    strong(pix, stride, alphaBeta[0], alphaBeta[1]);
    return;
  }
  int8_t tc[4];
  for (int k = 0; k < 4; k++) {
    tc[k] = bS[k] == 0 ? -1 : static_cast<int8_t>(LOOPFILTER_TC0_TABLE[indexA][bS[k] - 1] + (chroma ? 1 : 0));
  }
  normal(pix, stride, alphaBeta[0], alphaBeta[1], tc);
}

// What the strengths of one macroblock read of it and of its neighbours.
struct MbView {
  int32_t type;
  int32_t qp;
  bool t8x8;
  uint8_t nnz[16];  // raster order; 8x8-transform macroblocks from their pattern
  int32_t ref;
  int16_t mv[4][2];  // 8x8 blocks

  bool Intra() const { return type <= QZ264E_MB_I16x16 + 1; }
  // Blocks 0, 1, 4, 5 from bit 1; 2, 3, 6, 7 from bit 2; 8, 9, 12, 13 from
  // bit 4; 10, 11, 14, 15 from bit 8.
  void NnzFromCbp(uint32_t cbp) {
    for (int b = 0; b < 16; b++) nnz[b] = (cbp >> (((b >> 3) << 1) | ((b & 3) >> 1))) & 1u;
  }
};

inline bool MvDiffer(const int16_t *a, const int16_t *b) {
  int32_t dx = a[0] - b[0], dy = a[1] - b[1];
  return dx >= 4 || dx <= -4 || dy >= 4 || dy <= -4;
}

// Strengths bS[dir][edge][segment] of a macroblock; dir 0 vertical edges;
// a missing neighbour leaves its edge at 0.
void Strengths(const MbView &cur, const MbView *left, const MbView *top, uint8_t bS[2][4][4]) {
  memset(bS, 0, sizeof(uint8_t[2][4][4]));
  const MbView *nb[2] = {left, top};
  if (cur.Intra()) {
    for (int d = 0; d < 2; d++) {
      for (int s = 0; s < 4; s++) {
        bS[d][0][s] = nb[d] != nullptr ? 4 : 0;
        bS[d][1][s] = bS[d][2][s] = bS[d][3][s] = 3;
      }
    }
    return;
  }
  for (int d = 0; d < 2; d++) {
    const MbView *n = nb[d];
    if (n == nullptr) continue;
    if (n->Intra()) {
      for (int s = 0; s < 4; s++) bS[d][0][s] = 4;
      continue;
    }
    const bool refDiffer = cur.ref != n->ref;
    for (int s = 0; s < 4; s++) {
      // Block of this macroblock at the edge and its neighbour across it.
      const int c = d == 0 ? 4 * s : s;
      const int o = d == 0 ? 4 * s + 3 : 12 + s;
      if (cur.nnz[c] || n->nnz[o]) {
        bS[d][0][s] = 2;
        continue;
      }
      const int16_t *mvC = cur.mv[d == 0 ? (s < 2 ? 0 : 2) : (s < 2 ? 0 : 1)];
      const int16_t *mvN = n->mv[d == 0 ? (s < 2 ? 1 : 3) : (s < 2 ? 2 : 3)];
      bS[d][0][s] = (refDiffer || MvDiffer(mvC, mvN)) ? 1 : 0;
    }
  }
  if (cur.type == QZ264E_MB_PSKIP) return;
  for (int d = 0; d < 2; d++) {
    for (int e = 1; e < 4; e++) {
      for (int s = 0; s < 4; s++) {
        const int p = d == 0 ? 4 * s + e - 1 : 4 * (e - 1) + s;
        const int q = d == 0 ? 4 * s + e : 4 * e + s;
        if (cur.nnz[p] || cur.nnz[q]) {
          bS[d][e][s] = 2;
        } else if (e == 2) {
          const int16_t *mvA = cur.mv[d == 0 ? (s < 2 ? 0 : 2) : (s < 2 ? 0 : 1)];
          const int16_t *mvB = cur.mv[d == 0 ? (s < 2 ? 1 : 3) : (s < 2 ? 2 : 3)];
          bS[d][e][s] = MvDiffer(mvA, mvB) ? 1 : 0;
        }
      }
    }
  }
}

struct FilterControls {
  int32_t chromaOffset;
  int32_t offA, offB;
};

// Thresholds by QP pair, looked up once per pair and picture (most edges of
// a picture share a few pairs).
class ThresholdCache {
 public:
  explicit ThresholdCache(const FilterControls &fc) : fc_(fc) { memset(known_, 0, sizeof(known_)); }
  void Get(int32_t p, int32_t q, QZ264E_LF_THRESH *luma, QZ264E_LF_THRESH *chroma) {
    if (p < 0 || p > 51 || q < 0 || q > 51) {
      QZ264E_LoopFilterThresholds(p, q, fc_.chromaOffset, fc_.offA, fc_.offB, luma, chroma);
      return;
    }
    if (!known_[p][q]) {
      QZ264E_LoopFilterThresholds(p, q, fc_.chromaOffset, fc_.offA, fc_.offB, &luma_[p][q], &chroma_[p][q]);
      known_[p][q] = 1;
    }
    *luma = luma_[p][q];
    *chroma = chroma_[p][q];
  }

 private:
  const FilterControls fc_;
  uint8_t known_[52][52];
  QZ264E_LF_THRESH luma_[52][52];
  QZ264E_LF_THRESH chroma_[52][52];
};

inline bool AnyStrength(const uint8_t bS[4]) { return (bS[0] | bS[1] | bS[2] | bS[3]) != 0; }

}  // namespace

// What the filter of one macroblock needs of the macroblock records: its
// strengths and the QPs of its edges. Made from the records alone, so it
// can be made before the samples are ready.
struct QZ264E_LF_EDGES {
  uint8_t bS[2][4][4];
  int32_t qp, qpLeft, qpTop;  // the neighbours' QP, or -1 when there is none
  bool t8x8;
  bool skip;
  bool none;  // no edge of the macroblock is filtered
};

namespace {

QZ264E_LF_EDGES EdgesOf(const MbView &cur, const MbView *left, const MbView *top) {
  QZ264E_LF_EDGES e;
  Strengths(cur, left, top, e.bS);
  e.qp = cur.qp;
  e.qpLeft = left != nullptr ? left->qp : -1;
  e.qpTop = top != nullptr ? top->qp : -1;
  e.t8x8 = cur.t8x8;
  e.skip = cur.type == QZ264E_MB_PSKIP;
  uint64_t w[4];
  static_assert(sizeof(w) == sizeof(e.bS), "the strengths are four words");
  memcpy(w, e.bS, sizeof(w));
  e.none = (w[0] | w[1] | w[2] | w[3]) == 0;
  return e;
}

// The edges of one macroblock in the order of the frame filter; pY and pUV
// are its luma and interleaved chroma origins. The thresholds of an edge
// are looked up only when one of its segments is filtered.
void FilterEdges(const QZ264E_DSP_FXN *t, uint8_t *pY, int32_t ys, uint8_t *pUV, int32_t cs, const QZ264E_LF_EDGES &e,
                 ThresholdCache *th) {
  if (e.none) return;
  const uint8_t (*bS)[4][4] = e.bS;
  QZ264E_LF_THRESH l, c;
  if (e.qpLeft >= 0 && AnyStrength(bS[0][0])) {
    th->Get(e.qp, e.qpLeft, &l, &c);
    QZ264E_FilterLumaVEdge(t, pY, ys, bS[0][0], l.aiAlphaBeta, l.iIndexA);
    QZ264E_FilterChromaVEdge(t, pUV, cs, bS[0][0], c.aiAlphaBeta, c.iIndexA);
  }
  const bool skip = e.skip;
  const bool t8 = e.t8x8;
  // The internal edges share the thresholds of (QP, QP).
  QZ264E_LF_THRESH il, ic;
  const bool inner = !skip && (AnyStrength(bS[0][1]) || AnyStrength(bS[0][2]) || AnyStrength(bS[0][3]) ||
                               AnyStrength(bS[1][1]) || AnyStrength(bS[1][2]) || AnyStrength(bS[1][3]));
  if (inner) {
    th->Get(e.qp, e.qp, &il, &ic);
    if (!t8) QZ264E_FilterLumaVEdge(t, pY + 4, ys, bS[0][1], il.aiAlphaBeta, il.iIndexA);
    QZ264E_FilterLumaVEdge(t, pY + 8, ys, bS[0][2], il.aiAlphaBeta, il.iIndexA);
    QZ264E_FilterChromaVEdge(t, pUV + 8, cs, bS[0][2], ic.aiAlphaBeta, ic.iIndexA);
    if (!t8) QZ264E_FilterLumaVEdge(t, pY + 12, ys, bS[0][3], il.aiAlphaBeta, il.iIndexA);
  }
  if (e.qpTop >= 0 && AnyStrength(bS[1][0])) {
    th->Get(e.qp, e.qpTop, &l, &c);
    QZ264E_FilterLumaHEdge(t, pY, ys, bS[1][0], l.aiAlphaBeta, l.iIndexA);
    QZ264E_FilterChromaHEdge(t, pUV, cs, bS[1][0], c.aiAlphaBeta, c.iIndexA);
  }
  if (inner) {
    l = il;
    c = ic;
    if (!t8) QZ264E_FilterLumaHEdge(t, pY + 4 * ys, ys, bS[1][1], l.aiAlphaBeta, l.iIndexA);
    QZ264E_FilterLumaHEdge(t, pY + 8 * ys, ys, bS[1][2], l.aiAlphaBeta, l.iIndexA);
    QZ264E_FilterChromaHEdge(t, pUV + 4 * cs, cs, bS[1][2], c.aiAlphaBeta, c.iIndexA);
    if (!t8) QZ264E_FilterLumaHEdge(t, pY + 12 * ys, ys, bS[1][3], l.aiAlphaBeta, l.iIndexA);
  }
}

void FilterMacroblock(const QZ264E_DSP_FXN *t, uint8_t *pY, int32_t ys, uint8_t *pUV, int32_t cs, const MbView &cur,
                      const MbView *left, const MbView *top, ThresholdCache *th) {
  FilterEdges(t, pY, ys, pUV, cs, EdgesOf(cur, left, top), th);
}

// Macroblock i of a picture record.
MbView PictureMb(const QZ264E_PICTURE *pic, int32_t i) {
  MbView v;
  v.type = static_cast<int8_t>(pic->pMbType[i]);
  v.qp = pic->pMbQp[i];
  v.t8x8 = pic->pMbT8x8 != nullptr && pic->pMbT8x8[i] != 0;
  if (v.t8x8) {
    v.NnzFromCbp(pic->pCbp[i]);
  } else {
    memcpy(v.nnz, pic->pNnz + 16 * i, 16);
  }
  v.ref = pic->pRefIdx[i];
  for (int k = 0; k < 4; k++) {
    v.mv[k][0] = pic->pMv[4 * i + k][0];
    v.mv[k][1] = pic->pMv[4 * i + k][1];
  }
  return v;
}

FilterControls ControlsOf(const QZ264E_SLICE_CONTEXT *ctx) {
  const QZ264E_SLICE_HEADER *h = &ctx->slice.stHeader;
  return FilterControls{ctx->stPps.chroma_qp_index_offset, 2 * h->slice_alpha_c0_offset_div2,
                        2 * h->slice_beta_offset_div2};
}

}  // namespace

void QZ264E_LoopFilterThresholds(int32_t p, int32_t q, int32_t chromaOffset, int32_t offA, int32_t offB,
                                 QZ264E_LF_THRESH *luma, QZ264E_LF_THRESH *chroma) {
  ParamsOf((Clip51(p) + Clip51(q) + 1) >> 1, offA, offB, luma);
  const int32_t cp = CHROMA_QP_TABLE[Clip51(p + chromaOffset)];
  const int32_t cq = CHROMA_QP_TABLE[Clip51(q + chromaOffset)];
  ParamsOf((cp + cq + 1) >> 1, offA, offB, chroma);
}

void QZ264E_FilterLumaVEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                            const int32_t alphaBeta[2], int32_t indexA) {
  FilterEdge(t->pfDeblockLumaEq4H, t->pfDeblockLumaLt4H, false, pix, stride, bS, alphaBeta, indexA);
}

void QZ264E_FilterLumaHEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                            const int32_t alphaBeta[2], int32_t indexA) {
  FilterEdge(t->pfDeblockLumaEq4V, t->pfDeblockLumaLt4V, false, pix, stride, bS, alphaBeta, indexA);
}

void QZ264E_FilterChromaVEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                              const int32_t alphaBeta[2], int32_t indexA) {
  FilterEdge(t->pfDeblockChromaEq4H, t->pfDeblockChromaLt4H, true, pix, stride, bS, alphaBeta, indexA);
}

void QZ264E_FilterChromaHEdge(const QZ264E_DSP_FXN *t, uint8_t *pix, int32_t stride, const uint8_t bS[4],
                              const int32_t alphaBeta[2], int32_t indexA) {
  FilterEdge(t->pfDeblockChromaEq4V, t->pfDeblockChromaLt4V, true, pix, stride, bS, alphaBeta, indexA);
}

uint32_t QZ264E_InitLoopFilter(QZ264E_SLICE_CONTEXT *ctx) {
  ctx->slice.stHeader.disable_deblocking_filter_idc = 0;
  ctx->slice.stHeader.slice_alpha_c0_offset_div2 = 0;
  ctx->slice.stHeader.slice_beta_offset_div2 = 0;
  return QZ264E_OK;
}

// Row progress of the picture filter with several slice threads. Each
// slice context filters the rows it coded, in order, each row once the
// whole row above is filtered (its edges read and write the three sample
// rows above it, which the row above's edges write), so the samples equal
// those of the filter in raster order. A row is filtered once it and the
// row below are coded: the row below predicts from the unfiltered samples
// (a slice never predicts from another, so the row below being coded is
// enough at a slice's last row too). Between its rows a slice loop filters
// what it can without waiting; once its rows are coded it filters the
// rest, waiting for the slice above it.
struct QZ264E_LF_ROWS {
  struct Frame {  // the filter's view of one picture
    const QZ264E_DSP_FXN *t;
    const QZ264E_PICTURE *pic;
    uint8_t *originY;
    uint8_t *originUV;
    int32_t strideY;
    int32_t strideUV;
    int32_t mbW;
    int32_t mbH;
  };
  // One cache line per row: its counters are written by one thread and
  // read by others.
  struct alignas(64) Row {
    std::atomic<int32_t> iDone;     // macroblocks filtered
    std::atomic<int32_t> iCoded;    // 1 once the slice loop has coded the row
    // Threads asleep (or about to sleep) on iDone, on iCoded.
    std::atomic<int32_t> iDoneSleepers;
    std::atomic<int32_t> iCodedSleepers;
    int32_t bPlanned;               // its edges are made (by the row's slice context only)
  };
  int32_t iRows;                    // capacity
  // Set by the calling thread before the picture's jobs are queued, read
  // by them after they take their job.
  int32_t bActive;
  Frame stFrame;
  int32_t aiControls[3];            // chroma QP offset, offsets A and B
  // Per slice context: its rows [iFirst, iEnd) and the next one to filter,
  // written by that context's thread only.
  struct alignas(64) Own {
    int32_t iFirst;
    int32_t iEnd;
    int32_t iNext;
  };
  Own astOwn[QZ264E_MAX_THREADS];
  Row *pRows;
  QZ264E_LF_EDGES *pEdges;          // per macroblock, rows of iEdgeWidth
  int32_t iEdgeWidth;
};

namespace {

using FrameFilter = QZ264E_LF_ROWS::Frame;

bool FrameFilterOf(QZ264E_ENCODER *enc, FrameFilter *f) {
  const QZ264E_FRAME_STATE *fs = &enc->fs;
  const QZ264E_PICTURE *pic = fs->pCurPic;
  if (pic == nullptr) return false;
  const bool reference = fs->bRefFrame != 0 || fs->uiFrameType == QZ264E_FRAME_IDR;
  if (!reference && enc->cfg.stCtrl.bCompleteRec != 1) return false;
  f->t = &enc->dsp;
  f->pic = pic;
  f->strideY = enc->cfg.iLumaStride;
  f->strideUV = enc->cfg.iChromaStride;
  f->originY = pic->apY[0] + QZ264E_PAD_Y * f->strideY + QZ264E_PAD_Y;
  f->originUV = pic->pUV + QZ264E_PAD_UV * f->strideUV + 2 * QZ264E_PAD_UV;
  f->mbW = enc->cfg.iMbWidth;
  f->mbH = enc->cfg.iMbHeight;
  assert(f->mbW <= kMaxMbWidth);
  return true;
}

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Pauses a waiter spins before it sleeps: the next macroblock of the row
// above comes within a few spins, a row still being coded takes longer
// than a sleep's wake-up.
const int32_t kSpinPauses = 1024;

// Waits until counter c (whose sleepers are counted in sleepers) is at
// least n; *seen is the count last read of it, so that its line is
// read again only when the count known is not enough. After a short spin
// the waiter sleeps instead of spinning on: a thread that shares its core
// with the one it waits for then gives it the core. The sleeper is counted
// before it reads c, and Publish stores c before it reads the count, so
// that either the waiter sees the new value or Publish sees the waiter.
void WaitAtLeast(const std::atomic<int32_t> &c, std::atomic<int32_t> &sleepers, int32_t n, int32_t *seen) {
  for (int32_t spins = 0; *seen < n; spins++) {
    *seen = c.load(std::memory_order_acquire);
    if (*seen >= n) return;
    if (spins < kSpinPauses) {
      Pause();
      continue;
    }
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    *seen = c.load(std::memory_order_seq_cst);
    if (*seen < n) {
      // Returns at once when c is no longer *seen; a wake-up without a
      // change only loops.
      syscall(SYS_futex, reinterpret_cast<const int32_t *>(&c), FUTEX_WAIT_PRIVATE, *seen, nullptr, nullptr, 0);
    }
    sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
}

// Stores v into counter c and wakes the threads asleep on it.
void Publish(std::atomic<int32_t> &c, std::atomic<int32_t> &sleepers, int32_t v) {
  c.store(v, std::memory_order_seq_cst);
  if (sleepers.load(std::memory_order_seq_cst) > 0) {
    syscall(SYS_futex, reinterpret_cast<int32_t *>(&c), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  }
}

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t), "a row counter is a futex word");

// Makes the edges of row y from the records of it and of the row above.
void PlanRow(QZ264E_LF_ROWS *rows, int32_t y) {
  const FrameFilter &f = rows->stFrame;
  QZ264E_LF_EDGES *edges = rows->pEdges + static_cast<ptrdiff_t>(y) * rows->iEdgeWidth;
  MbView left;
  for (int32_t x = 0; x < f.mbW; x++) {
    const int32_t i = y * f.mbW + x;
    MbView top;
    if (y > 0) top = PictureMb(f.pic, i - f.mbW);
    const MbView cur = PictureMb(f.pic, i);
    edges[x] = EdgesOf(cur, x > 0 ? &left : nullptr, y > 0 ? &top : nullptr);
    left = cur;
  }
  rows->pRows[y].bPlanned = 1;
}

// Filters row y (the whole row above is filtered) and extends its borders.
void FilterRow(QZ264E_ENCODER *enc, QZ264E_LF_ROWS *rows, int32_t y, ThresholdCache *th) {
  const FrameFilter &f = rows->stFrame;
  if (!rows->pRows[y].bPlanned) PlanRow(rows, y);
  const QZ264E_LF_EDGES *edges = rows->pEdges + static_cast<ptrdiff_t>(y) * rows->iEdgeWidth;
  for (int32_t x = 0; x < f.mbW; x++) {
    FilterEdges(f.t, f.originY + 16 * y * f.strideY + 16 * x, f.strideY, f.originUV + 8 * y * f.strideUV + 16 * x,
                f.strideUV, edges[x], th);
  }
  QZ264E_FilterHPelRaw(enc, y);
}

// Filters the rows of slice context k that are ready, in order: row y once
// the row above is filtered and the row below coded. coded is the context's
// last coded row. With wait set it waits for the other contexts' rows and
// filters all its rows; otherwise it stops at the first row not ready.
void FilterOwnRows(QZ264E_ENCODER *enc, QZ264E_LF_ROWS *rows, int32_t k, int32_t coded, bool wait) {
  QZ264E_LF_ROWS::Own &own = rows->astOwn[k];
  const FrameFilter &f = rows->stFrame;
  if (own.iNext >= own.iEnd) return;
  ThresholdCache th(FilterControls{rows->aiControls[0], rows->aiControls[1], rows->aiControls[2]});
  for (; own.iNext < own.iEnd; own.iNext++) {
    const int32_t y = own.iNext;
    if (y + 1 < own.iEnd ? y + 1 > coded : y > coded) return;
    // The row above is another context's at the context's first row only.
    if (y == own.iFirst && y > 0) {
      QZ264E_LF_ROWS::Row &above = rows->pRows[y - 1];
      int32_t seen = above.iDone.load(std::memory_order_acquire);
      if (seen < f.mbW && !wait) return;
      WaitAtLeast(above.iDone, above.iDoneSleepers, f.mbW, &seen);
    }
    // The row below is another context's at the context's last row only.
    if (y + 1 == own.iEnd && y + 1 < f.mbH) {
      QZ264E_LF_ROWS::Row &below = rows->pRows[y + 1];
      int32_t seen = below.iCoded.load(std::memory_order_acquire);
      if (seen < 1 && !wait) return;
      WaitAtLeast(below.iCoded, below.iCodedSleepers, 1, &seen);
    }
    FilterRow(enc, rows, y, &th);
    Publish(rows->pRows[y].iDone, rows->pRows[y].iDoneSleepers, f.mbW);
  }
}

// Picture record of the filter, for the slice threads; null when the
// picture is filtered on the calling thread alone.
QZ264E_LF_ROWS *SharedRows(QZ264E_ENCODER *enc) {
  QZ264E_LF_ROWS *rows = enc->pLfRows;
  if (rows == nullptr || enc->pThreadPool == nullptr || enc->cfg.iSliceThreads < 2 ||
      enc->cfg.iMbHeight > rows->iRows || enc->cfg.iMbWidth > rows->iEdgeWidth) {
    return nullptr;
  }
  return rows;
}

}  // namespace

uint32_t QZ264E_InitLoopFilterRows(QZ264E_ENCODER *enc) {
  enc->pLfRows = nullptr;
  if (enc->cfg.iSliceThreads < 2) return QZ264E_OK;
  const int32_t n = (enc->cfg.iMaxHeight + 15) / 16;
  const int32_t w = (enc->cfg.iMaxWidth + 15) / 16;
  void *rec = QZ264E_MmMalloc(&enc->stMM, sizeof(QZ264E_LF_ROWS), 64);
  void *done = QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(n * sizeof(QZ264E_LF_ROWS::Row)), 64);
  void *edges = QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(n * w * sizeof(QZ264E_LF_EDGES)), 64);
  if (rec == nullptr || done == nullptr || edges == nullptr) return QZ264E_ERR_MEMORY;
  auto *rows = new (rec) QZ264E_LF_ROWS;
  rows->iRows = n;
  rows->bActive = 0;
  rows->pRows = static_cast<QZ264E_LF_ROWS::Row *>(done);
  for (int32_t y = 0; y < n; y++) new (&rows->pRows[y]) QZ264E_LF_ROWS::Row{{0}, {0}, {0}, {0}, 0};
  rows->pEdges = static_cast<QZ264E_LF_EDGES *>(edges);
  rows->iEdgeWidth = w;
  enc->pLfRows = rows;
  return QZ264E_OK;
}

void QZ264E_LoopFilterBegin(QZ264E_ENCODER *enc) {
  QZ264E_LF_ROWS *rows = SharedRows(enc);
  if (rows == nullptr) return;
  rows->bActive = FrameFilterOf(enc, &rows->stFrame) ? 1 : 0;
  if (!rows->bActive) return;
  const FilterControls fc = ControlsOf(enc);
  rows->aiControls[0] = fc.chromaOffset;
  rows->aiControls[1] = fc.offA;
  rows->aiControls[2] = fc.offB;
  for (int32_t y = 0; y < rows->stFrame.mbH; y++) {
    rows->pRows[y].iDone.store(0, std::memory_order_relaxed);
    rows->pRows[y].iCoded.store(0, std::memory_order_relaxed);
    rows->pRows[y].iDoneSleepers.store(0, std::memory_order_relaxed);
    rows->pRows[y].iCodedSleepers.store(0, std::memory_order_relaxed);
    rows->pRows[y].bPlanned = 0;
  }
  // The contexts' rows as their slice loops take them. Ranges that do not
  // follow each other down the picture leave the filter to the calling
  // thread after the slices.
  const bool ref = enc->fs.bRefFrame != 0;
  int32_t next = 0;
  for (int32_t k = 0; k < QZ264E_MAX_THREADS; k++) {
    QZ264E_LF_ROWS::Own &own = rows->astOwn[k];
    own.iFirst = own.iEnd = own.iNext = next;
    if (k >= enc->cfg.iSliceThreads) continue;
    const QZ264E_CONFIG *cfg = &enc->apContexts[k]->cfg;
    const int32_t *range = ref ? cfg->aiRowRangeRef : cfg->aiRowRangeNonRef;
    if (range[0] != next || range[1] < range[0]) break;
    own.iFirst = own.iNext = range[0];
    own.iEnd = range[1];
    next = range[1];
  }
  if (next != rows->stFrame.mbH) rows->bActive = 0;
}

void QZ264E_LoopFilterRowCoded(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow) {
  QZ264E_LF_ROWS *rows = ctx->apContexts[0] != nullptr ? ctx->apContexts[0]->pLfRows : nullptr;
  if (rows == nullptr || !rows->bActive || mbRow < 0 || mbRow >= rows->iRows) return;
  Publish(rows->pRows[mbRow].iCoded, rows->pRows[mbRow].iCodedSleepers, 1);
  // The edges of the row while its records are in this thread's caches; at
  // the context's first row they need the row above coded by another.
  const QZ264E_LF_ROWS::Own &own = rows->astOwn[ctx->iContextIdx];
  if (mbRow >= own.iFirst && mbRow < own.iEnd &&
      (mbRow > own.iFirst || mbRow == 0 || rows->pRows[mbRow - 1].iCoded.load(std::memory_order_acquire) >= 1)) {
    PlanRow(rows, mbRow);
  }
  FilterOwnRows(ctx->apContexts[0], rows, ctx->iContextIdx, mbRow, false);
}

void QZ264E_LoopFilterJoin(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_ENCODER *enc = ctx->apContexts[0];
  QZ264E_LF_ROWS *rows = enc != nullptr ? enc->pLfRows : nullptr;
  if (rows == nullptr || !rows->bActive) return;
  const QZ264E_LF_ROWS::Own &own = rows->astOwn[ctx->iContextIdx];
  FilterOwnRows(enc, rows, ctx->iContextIdx, own.iEnd - 1, true);
}

void QZ264E_LoopFilterFrame(QZ264E_ENCODER *enc) {
  QZ264E_LF_ROWS *rows = SharedRows(enc);
  if (rows != nullptr && rows->bActive) {
    // The slice threads filtered the picture: each filtered its rows before
    // its job ended.
    rows->bActive = 0;
    return;
  }
  FrameFilter f;
  if (!FrameFilterOf(enc, &f)) return;
  ThresholdCache th(ControlsOf(enc));
  // Each macroblock's view is read once: the row above is kept for the
  // top edges, the macroblock before in the row for the left edge.
  MbView above[kMaxMbWidth];
  for (int32_t y = 0; y < f.mbH; y++) {
    MbView left;
    for (int32_t x = 0; x < f.mbW; x++) {
      const int32_t i = y * f.mbW + x;
      const MbView cur = PictureMb(f.pic, i);
      FilterMacroblock(f.t, f.originY + 16 * y * f.strideY + 16 * x, f.strideY, f.originUV + 8 * y * f.strideUV + 16 * x,
                       f.strideUV, cur, x > 0 ? &left : nullptr, y > 0 ? &above[x] : nullptr, &th);
      if (x > 0) above[x - 1] = left;
      left = cur;
    }
    above[f.mbW - 1] = left;
    QZ264E_FilterHPelRaw(enc, y);
  }
}

void QZ264E_LoopFilterMB(QZ264E_SLICE_CONTEXT *ctx) {
  if (ctx == nullptr || ctx->fs.pCurPic == nullptr) return;
  const QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_MB_CACHE *c = &mb->stCache;
  static const int32_t kMvCells[4] = {5, 6, 9, 10};
  MbView cur;
  cur.type = mb->iMbType;
  cur.qp = mb->iQp;
  cur.t8x8 = mb->uiTransform8x8 != 0;
  if (cur.t8x8) {
    cur.NnzFromCbp(mb->uiLumaCbp);
  } else {
    for (int i = 0; i < 16; i++) cur.nnz[BLK4x4_IDX_MAP[i]] = c->aucNnz[SCAN[i]];
  }
  cur.ref = c->acRef[4];
  for (int k = 0; k < 4; k++) {
    cur.mv[k][0] = c->astMv[kMvCells[k]][0];
    cur.mv[k][1] = c->astMv[kMvCells[k]][1];
  }
  // Neighbours: the type, reference and vectors from the cache, the QP,
  // transform size and pattern from the macroblock records; the non-zero
  // flags next to the edge from the cache (grid rows of 9).
  MbView nb[2];
  bool have[2] = {false, false};
  const QZ264E_MB_ROWINFO *rec[2] = {mb->iMbX > 0 ? &mb->apRowInfo[0][mb->iMbX - 1] : nullptr,
                                     mb->iMbY > 0 ? &mb->apRowInfo[1][mb->iMbX] : nullptr};
  const int32_t typeEntry[2] = {3, 1};
  const int32_t refEntry[2] = {3, 1};
  const int32_t mvCells[2][4] = {{-1, 4, -1, 8}, {-1, -1, 1, 2}};  // by the neighbour's 8x8 block
  const int32_t gridStep[2] = {1, 9};
  for (int d = 0; d < 2; d++) {
    if (rec[d] == nullptr || c->aiNbType[typeEntry[d]] < 0) continue;
    MbView &v = nb[d];
    v.type = c->aiNbType[typeEntry[d]];
    v.qp = rec[d]->ucQp;
    v.t8x8 = rec[d]->ucTransform8x8 != 0;
    memset(v.nnz, 0, sizeof(v.nnz));
    if (v.t8x8) {
      v.NnzFromCbp(rec[d]->usCbp & 15u);
    } else {
      for (int i = 0; i < 16; i++) {
        const int32_t r = BLK4x4_IDX_MAP[i];
        const bool edge = d == 0 ? (r & 3) == 0 : r < 4;
        if (!edge) continue;
        const uint8_t n = c->aucNnz[SCAN[i] - gridStep[d]];
        // The neighbour's block across the edge: its last column or row.
        v.nnz[d == 0 ? r + 3 : r + 12] = n == 0x80 ? 0 : n;
      }
    }
    v.ref = c->acRef[refEntry[d]];
    memset(v.mv, 0, sizeof(v.mv));
    for (int k = 0; k < 4; k++) {
      if (mvCells[d][k] < 0) continue;
      v.mv[k][0] = c->astMv[mvCells[d][k]][0];
      v.mv[k][1] = c->astMv[mvCells[d][k]][1];
    }
    have[d] = true;
  }
  ThresholdCache th(ControlsOf(ctx));
  FilterMacroblock(&ctx->dsp, mb->pRecY, ctx->cfg.iLumaStride, mb->pRecUV, ctx->cfg.iChromaStride, cur,
                   have[0] ? &nb[0] : nullptr, have[1] ? &nb[1] : nullptr, &th);
}
