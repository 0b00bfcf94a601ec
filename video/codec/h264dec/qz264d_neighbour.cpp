// Macroblock neighbour state: one record per macroblock of the picture, the
// neighbour cache prepared before each macroblock, the residual buffer and
// the partition geometry used by motion compensation. The slice loop calls
// MbUpdate before and MbSave after each macroblock; the parsers fill the
// current macroblock's cells and record in between.
#include <string.h>

#include "qz264d_internal.h"

namespace {

constexpr int8_t kRefUnavailable = -2;
constexpr int8_t kRefIntra = -1;
constexpr int8_t kModeUnavailable = -1;
constexpr int8_t kIntraDc = 2;
constexpr int32_t kResidualCoefs = 384;

constexpr QZ264D_MB_STATE MakeTemplate(uint16_t cbp) {
  QZ264D_MB_STATE s{};
  s.mode = -1;
  s.uiQp = 0xFF;
  s.iQpCb = -1;
  s.iQpCr = -1;
  for (int i = 0; i < 4; ++i) {
    s.refIdx[i] = kRefUnavailable;
    s.refPic[i] = kRefUnavailable;
  }
  for (int i = 0; i < 16; ++i) {
    s.intraModes[i] = kModeUnavailable;
  }
  s.uiCbp = cbp;
  return s;
}

// Cells of the neighbour cache.
constexpr int kCellD = 7;
constexpr int kCellC = 12;
constexpr int kColA[4] = {23, 39, 55, 71};  // column 7, rows 1-4
constexpr int kRowB = 8;                    // row 0, columns 8-11
constexpr int kColRight[4] = {28, 44, 60, 76}; // column 12, rows 1-4
// Chroma count cells: left of Cb rows, left of Cr rows, above Cb, above Cr.
constexpr int kNnzCbLeft[2] = {19, 35};
constexpr int kNnzCrLeft[2] = {67, 83};
constexpr int kNnzCbTop[2] = {4, 5};
constexpr int kNnzCrTop[2] = {52, 53};

inline void ZeroMv(int16_t (*grid)[2], int cell) {
  grid[cell][0] = 0;
  grid[cell][1] = 0;
}

// A neighbour cell that stands for a missing block.
void MarkUnavailable(QZ264D_NB_CACHE *nb, int cell) {
  nb->intraModes[cell] = kModeUnavailable;
  nb->refIdx[cell] = kRefUnavailable;
  ZeroMv(nb->mv, cell);
  ZeroMv(nb->mvd, cell);
  nb->nnz[cell] = QZ264D_NNZ_UNAVAILABLE;
}

// Availability masks of the 8x8 and 4x4 blocks (decoding order) for one
// set of macroblock flags.
struct BlockMasks {
  uint8_t m8x8[4];
  uint8_t m4x4[16];
};

constexpr BlockMasks MakeMasks(uint8_t f) {
  const bool a = (f & QZ264D_AVAIL_A) != 0;
  const bool b = (f & QZ264D_AVAIL_B) != 0;
  const bool c = (f & QZ264D_AVAIL_C) != 0;
  const uint8_t first = static_cast<uint8_t>((f & 11) | (b ? 6 : 0));
  const uint8_t topRight = static_cast<uint8_t>((c ? 4 : 0) | 1 | (b ? 10 : 0));
  const uint8_t top = b ? 15 : 1;
  const uint8_t left = a ? 15 : 6;
  return BlockMasks{{first, topRight, left, 11},
                    {first, top, left, 11, top, topRight, 15, 11, left, 15, left, 11, 15, 11, 15, 11}};
}

// Masks for every combination of the four flags, so a macroblock copies its
// set instead of working it out.
struct MaskTable {
  BlockMasks byFlags[16];
  constexpr MaskTable() : byFlags() {
    for (int f = 0; f < 16; ++f) {
      byFlags[f] = MakeMasks(static_cast<uint8_t>(f));
    }
  }
};
constexpr MaskTable kMasks;

void ComputeMasks(QZ264D_MB_CTX *ctx) {
  const BlockMasks &m = kMasks.byFlags[ctx->uiAvail & 15];
  ctx->uiMbMask = ctx->uiAvail;
  memcpy(ctx->ui8x8Mask, m.m8x8, sizeof(ctx->ui8x8Mask));
  memcpy(ctx->ui4x4Mask, m.m4x4, sizeof(ctx->ui4x4Mask));
}

// Flags of macroblock n by position and slice membership.
uint8_t NeighbourFlags(const QZ264D_DECODER *dec, int32_t n, int32_t mbX) {
  const int32_t w = dec->iPicWidthInMbs;
  const int32_t first = static_cast<int32_t>(dec->uiFirstMb);
  uint8_t f = 0;
  if (mbX > 0 && n - 1 >= first) {
    f |= QZ264D_AVAIL_A;
  }
  if (n - w >= first) {
    f |= QZ264D_AVAIL_B;
  }
  if (mbX < w - 1 && n - w + 1 >= first) {
    f |= QZ264D_AVAIL_C;
  }
  if (mbX > 0 && n - w - 1 >= first) {
    f |= QZ264D_AVAIL_D;
  }
  return f;
}

void FillGeom(QZ264D_PART_GEOM *g, int x, int y, int w, int h, int lumaStride, int chromaStride) {
  g->x = static_cast<uint8_t>(x);
  g->y = static_cast<uint8_t>(y);
  g->blk8 = static_cast<uint8_t>((y / 8) * 2 + x / 8);
  g->blk4 = static_cast<uint8_t>((y / 4) * 4 + x / 4);
  g->iLumaOffset = x + y * lumaStride;
  g->iChromaOffset = x / 2 + (y / 2) * chromaStride;
  g->width = static_cast<uint8_t>(w);
  g->height = static_cast<uint8_t>(h);
  // The luma kernel is square with the partition's smaller side.
  const int side = w < h ? w : h;
  g->lumaGroup = static_cast<uint8_t>(side == 16 ? 0 : side == 8 ? 1 : side == 4 ? 2 : 3);
  const int cw = w / 2;
  g->chromaKernel = static_cast<uint8_t>(cw == 8 ? 0 : cw == 4 ? 1 : 2);
  g->chromaHeight = static_cast<uint8_t>(h / 2);
}

} // namespace

static constexpr QZ264D_MB_STATE g_invalidIntraNeighbor = MakeTemplate(0x1CF);
static constexpr QZ264D_MB_STATE g_invalidInterNeighbor = MakeTemplate(0);

const QZ264D_MB_STATE *GetInvalidIntraNeighbor(void) {
  return &g_invalidIntraNeighbor;
}

const QZ264D_MB_STATE *GetInvalidInterNeighbor(void) {
  return &g_invalidInterNeighbor;
}

uint32_t MbInit(QZ264D_DECODER *dec) {
  dec->mbCtx.pResidual = static_cast<int16_t *>(MmMalloc(&dec->mm, kResidualCoefs * sizeof(int16_t), QZ264D_ALIGN));
  if (dec->mbCtx.pResidual == nullptr) {
    QZ264D_LOG(dec, QZ264D_LOG_ERROR, "MbInit : p_residual malloc failed!");
    return QZ264D_ERR_MEMORY;
  }
  dec->mbCtx.iMbAddr = -1;
  return QZ264D_OK;
}

void MbReset(QZ264D_DECODER *dec) {
  dec->mbCtx.iMbAddr = -1;
}

void BlockInit(QZ264D_DECODER *dec) {
  const int ls = dec->iLumaStride;
  const int cs = dec->iChromaStride;
  QZ264D_PART_TABLES *t = &dec->mbCtx.partTables;
  memset(t, 0, sizeof(*t));

  FillGeom(&t->p16x16[0], 0, 0, 16, 16, ls, cs);
  FillGeom(&t->p16x8[0], 0, 0, 16, 8, ls, cs);
  FillGeom(&t->p16x8[1], 0, 8, 16, 8, ls, cs);
  FillGeom(&t->p8x16[0], 0, 0, 8, 16, ls, cs);
  FillGeom(&t->p8x16[1], 8, 0, 8, 16, ls, cs);
  for (int b = 0; b < 4; ++b) {
    const int bx = (b & 1) * 8;
    const int by = (b >> 1) * 8;
    FillGeom(&t->p8x8[b], bx, by, 8, 8, ls, cs);
    FillGeom(&t->sub[b][0][0], bx, by, 8, 8, ls, cs);
    FillGeom(&t->sub[b][1][0], bx, by, 8, 4, ls, cs);
    FillGeom(&t->sub[b][1][1], bx, by + 4, 8, 4, ls, cs);
    FillGeom(&t->sub[b][2][0], bx, by, 4, 8, ls, cs);
    FillGeom(&t->sub[b][2][1], bx + 4, by, 4, 8, ls, cs);
    for (int j = 0; j < 4; ++j) {
      FillGeom(&t->sub[b][3][j], bx + (j & 1) * 4, by + (j >> 1) * 4, 4, 4, ls, cs);
    }
  }
}

void MbUpdateMotion(QZ264D_DECODER *dec, int32_t iMbAddr) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  const int32_t w = dec->iPicWidthInMbs;
  const int32_t n = iMbAddr;

  // The next macroblock of a row needs no division.
  if (n == ctx->iMbAddr + 1 && ctx->iMbY * w + ctx->iMbX == ctx->iMbAddr && ctx->iMbX + 1 < w) {
    ctx->iMbX++;
  } else {
    ctx->iMbY = n / w;
    ctx->iMbX = n % w;
  }
  if (n == static_cast<int32_t>(dec->uiFirstMb)) {
    ctx->iQpPred = dec->iSliceQp;
    ctx->iPrevQpDelta = 0;
    ctx->iQp = dec->iSliceQp;
    ctx->iQpCb = dec->iSliceQpCb;
    ctx->iQpCr = dec->iSliceQpCr;
  } else {
    ctx->iPrevQpDelta = ctx->iQp - ctx->iQpPred;
    ctx->iQpPred = ctx->iQp;
  }
  ctx->iMbAddr = n;

  QZ264D_MB_STATE *cur = &dec->pMbStates[n];
  // The next record was last touched a picture ago: fetch it while this
  // macroblock decodes.
  if (n + 1 < dec->iPicSizeInMbs) {
    const char *next = reinterpret_cast<const char *>(cur + 1);
    for (size_t off = 0; off < sizeof(QZ264D_MB_STATE); off += 64) {
      __builtin_prefetch(next + off, 1);
    }
  }
  // the record above; read only when B, C or D is available (then n >= w)
  const QZ264D_MB_STATE *above = n >= w ? cur - w : cur;
  ctx->pCur = cur;
  cur->uiTransform8x8 = 0;
  const uint8_t flags = NeighbourFlags(dec, n, ctx->iMbX);
  ctx->uiAvail = flags;
  // The slice's availability is what the record keeps (MbSave leaves it);
  // constrained intra prediction reduces only the context's copy.
  cur->uiAvail = flags;
  nb->refIdx[kColRight[0]] = kRefUnavailable;
  nb->refIdx[kColRight[1]] = kRefUnavailable;
  nb->refIdx[kColRight[2]] = kRefUnavailable;
  nb->refIdx[kColRight[3]] = kRefUnavailable;
  ZeroMv(nb->mv, kColRight[0]);
  ZeroMv(nb->mv, kColRight[1]);
  ZeroMv(nb->mv, kColRight[2]);
  ZeroMv(nb->mv, kColRight[3]);

  // A: the right column of the left macroblock.
  if (flags & QZ264D_AVAIL_A) {
    const QZ264D_MB_STATE *a = cur - 1;
    ctx->pA = a;
    nb->refIdx[23] = nb->refIdx[39] = a->refIdx[1];
    nb->refIdx[55] = nb->refIdx[71] = a->refIdx[3];
    memcpy(nb->mv[23], a->mv[3], sizeof(nb->mv[0]));
    memcpy(nb->mv[39], a->mv[7], sizeof(nb->mv[0]));
    memcpy(nb->mv[55], a->mv[11], sizeof(nb->mv[0]));
    memcpy(nb->mv[71], a->mv[15], sizeof(nb->mv[0]));
  } else {
    ctx->pA = &g_invalidIntraNeighbor;
    for (int cell : kColA) {
      nb->refIdx[cell] = kRefUnavailable;
      ZeroMv(nb->mv, cell);
    }
  }

  // D: the bottom-right block of the top-left macroblock.
  if (flags & QZ264D_AVAIL_D) {
    const QZ264D_MB_STATE *d = above - 1;
    ctx->pD = d;
    nb->refIdx[kCellD] = d->refIdx[3];
    memcpy(nb->mv[kCellD], d->mv[15], sizeof(nb->mv[0]));
  } else {
    ctx->pD = &g_invalidIntraNeighbor;
    MarkUnavailable(nb, kCellD);
  }

  // C: the bottom-left block of the top-right macroblock.
  if (flags & QZ264D_AVAIL_C) {
    const QZ264D_MB_STATE *c = above + 1;
    ctx->pC = c;
    nb->refIdx[kCellC] = c->refIdx[2];
    memcpy(nb->mv[kCellC], c->mv[12], sizeof(nb->mv[0]));
  } else {
    ctx->pC = &g_invalidIntraNeighbor;
    MarkUnavailable(nb, kCellC);
  }

  // B: the bottom row of the top macroblock.
  if (flags & QZ264D_AVAIL_B) {
    const QZ264D_MB_STATE *b = above;
    ctx->pB = b;
    nb->refIdx[8] = nb->refIdx[9] = b->refIdx[2];
    nb->refIdx[10] = nb->refIdx[11] = b->refIdx[3];
    memcpy(nb->mv[kRowB], b->mv[12], 4 * sizeof(nb->mv[0]));
  } else {
    ctx->pB = &g_invalidIntraNeighbor;
    memset(&nb->refIdx[kRowB], kRefUnavailable, 4);
    memset(nb->mv[kRowB], 0, 4 * sizeof(nb->mv[0]));
  }

  ComputeMasks(ctx);
  ctx->bCodedEdgesPending = 1;
}

void MbUpdateCoded(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  // Differences are read only by the CABAC parser.
  const bool cabac = dec->pActivePps != nullptr && dec->pActivePps->entropy_coding_mode_flag != 0;
  ctx->bCodedEdgesPending = 0;

  // The slice's flags: constrained intra prediction reduces ctx->uiAvail
  // only after this.
  const uint8_t flags = ctx->pCur->uiAvail;
  if (flags & QZ264D_AVAIL_A) {
    const QZ264D_MB_STATE *a = ctx->pA;
    nb->intraModes[23] = a->intraModes[3];
    nb->intraModes[39] = a->intraModes[7];
    nb->intraModes[55] = a->intraModes[11];
    nb->intraModes[71] = a->intraModes[15];
    if (cabac) {
      memcpy(nb->mvd[23], a->mvd[3], sizeof(nb->mvd[0]));
      memcpy(nb->mvd[39], a->mvd[7], sizeof(nb->mvd[0]));
      memcpy(nb->mvd[55], a->mvd[11], sizeof(nb->mvd[0]));
      memcpy(nb->mvd[71], a->mvd[15], sizeof(nb->mvd[0]));
    }
    nb->nnz[23] = a->nnzLuma[3];
    nb->nnz[39] = a->nnzLuma[7];
    nb->nnz[55] = a->nnzLuma[11];
    nb->nnz[71] = a->nnzLuma[15];
    nb->nnz[kNnzCbLeft[0]] = a->nnzChroma[1];
    nb->nnz[kNnzCbLeft[1]] = a->nnzChroma[3];
    nb->nnz[kNnzCrLeft[0]] = a->nnzChroma[5];
    nb->nnz[kNnzCrLeft[1]] = a->nnzChroma[7];
  } else {
    for (int cell : kColA) {
      nb->intraModes[cell] = kModeUnavailable;
      ZeroMv(nb->mvd, cell);
      nb->nnz[cell] = QZ264D_NNZ_UNAVAILABLE;
    }
    nb->nnz[kNnzCbLeft[0]] = nb->nnz[kNnzCbLeft[1]] = QZ264D_NNZ_UNAVAILABLE;
    nb->nnz[kNnzCrLeft[0]] = nb->nnz[kNnzCrLeft[1]] = QZ264D_NNZ_UNAVAILABLE;
  }

  if (flags & QZ264D_AVAIL_B) {
    const QZ264D_MB_STATE *b = ctx->pB;
    memcpy(&nb->intraModes[kRowB], &b->intraModes[12], 4);
    if (cabac) {
      memcpy(nb->mvd[kRowB], b->mvd[12], 4 * sizeof(nb->mvd[0]));
    }
    memcpy(&nb->nnz[kRowB], &b->nnzLuma[12], 4);
    memcpy(&nb->nnz[kNnzCbTop[0]], &b->nnzChroma[2], 2);
    memcpy(&nb->nnz[kNnzCrTop[0]], &b->nnzChroma[6], 2);
  } else {
    memset(&nb->intraModes[kRowB], kModeUnavailable, 4);
    memset(nb->mvd[kRowB], 0, 4 * sizeof(nb->mvd[0]));
    memset(&nb->nnz[kRowB], QZ264D_NNZ_UNAVAILABLE, 4);
    memset(&nb->nnz[kNnzCbTop[0]], QZ264D_NNZ_UNAVAILABLE, 2);
    memset(&nb->nnz[kNnzCrTop[0]], QZ264D_NNZ_UNAVAILABLE, 2);
  }
}

void MbUpdate(QZ264D_DECODER *dec, int32_t iMbAddr) {
  MbUpdateMotion(dec, iMbAddr);
  MbUpdateCoded(dec);
}

void ConstrainedIntraPredMbUpdate(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_NB_CACHE *nb = &dec->nbCache;
  if ((ctx->uiAvail & QZ264D_AVAIL_D) && ctx->pD->mode > 3) {
    ctx->uiAvail &= static_cast<uint8_t>(~QZ264D_AVAIL_D);
    ctx->pD = &g_invalidIntraNeighbor;
  }
  if ((ctx->uiAvail & QZ264D_AVAIL_A) && ctx->pA->mode > 3) {
    ctx->uiAvail &= static_cast<uint8_t>(~QZ264D_AVAIL_A);
    for (int r = 0; r < 4; ++r) {
      nb->intraModes[kColA[r]] = kModeUnavailable;
    }
  }
  if ((ctx->uiAvail & QZ264D_AVAIL_C) && ctx->pC->mode > 3) {
    ctx->uiAvail &= static_cast<uint8_t>(~QZ264D_AVAIL_C);
    ctx->pC = &g_invalidIntraNeighbor;
  }
  if ((ctx->uiAvail & QZ264D_AVAIL_B) && ctx->pB->mode > 3) {
    ctx->uiAvail &= static_cast<uint8_t>(~QZ264D_AVAIL_B);
    memset(&nb->intraModes[kRowB], kModeUnavailable, 4);
  }
  // Recomputing every mask gives the blocks that do not touch a neighbour
  // the same constant values as before.
  ComputeMasks(ctx);
}

void MbSave(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX *ctx = &dec->mbCtx;
  QZ264D_MB_STATE *cur = ctx->pCur;
  const QZ264D_NB_CACHE *nb = &dec->nbCache;
  const int8_t mode = cur->mode;
  const bool intra = mode >= 0 && mode < 4;

  uint8_t subPart = 0;
  if (mode == QZ264D_MB_P8X8 || mode == QZ264D_MB_P8X8REF0) {
    for (int b = 0; b < 4; ++b) {
      if (ctx->uiSubPartNum[b] > 1) {
        subPart = 1;
      }
    }
  }
  cur->uiSubPartFlag = subPart;
  cur->uiCbp = static_cast<uint16_t>(ctx->uiCbp);
  if (mode == QZ264D_MB_I_PCM) {
    const QZ264D_PPS *pps = dec->pActivePps;
    int32_t cb = pps != nullptr ? pps->chroma_qp_index_offset : 0;
    int32_t cr = pps != nullptr ? pps->second_chroma_qp_index_offset : 0;
    cb = cb < 0 ? 0 : (cb > 51 ? 51 : cb);
    cr = cr < 0 ? 0 : (cr > 51 ? 51 : cr);
    cur->uiQp = 0;
    cur->iQpCb = QP_TO_QPC_MAP[cb];
    cur->iQpCr = QP_TO_QPC_MAP[cr];
  } else {
    cur->uiQp = static_cast<uint8_t>(ctx->iQp);
    cur->iQpCb = ctx->iQpCb;
    cur->iQpCr = ctx->iQpCr;
  }

  if (mode == QZ264D_MB_I_NXN) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        cur->intraModes[y * 4 + x] = nb->intraModes[24 + 16 * y + x];
      }
    }
  } else {
    memset(cur->intraModes, kIntraDc, sizeof(cur->intraModes));
  }

  if (intra) {
    memset(cur->refIdx, kRefIntra, sizeof(cur->refIdx));
    memset(cur->refPic, kRefIntra, sizeof(cur->refPic));
    memset(cur->mv, 0, sizeof(cur->mv));
  } else {
    // the pictures behind the indices, for the loop filter (the parsers
    // have kept the indices inside the list, at most 15)
    const int8_t *pictures = dec->refPicOfIdx;
    for (int b = 0; b < 4; ++b) {
      cur->refPic[b] = pictures[static_cast<uint8_t>(cur->refIdx[b]) & 31u];
    }
  }

  if (dec->pActivePps != nullptr && dec->pActivePps->entropy_coding_mode_flag) {
    cur->uiChromaPredMode = intra ? ctx->uiChromaPredMode : 0;
    if (intra || mode == QZ264D_MB_PSKIP) {
      memset(cur->mvd, 0, sizeof(cur->mvd));
    }
  }

  cur->iDisableDeblock = static_cast<int32_t>(dec->sh.disable_deblocking_filter_idc);
  cur->iFilterOffsetA = 2 * dec->sh.slice_alpha_c0_offset_div2;
  cur->iFilterOffsetB = 2 * dec->sh.slice_beta_offset_div2;
}
