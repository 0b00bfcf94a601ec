// Neighbour cache of the current macroblock: availability, the neighbours'
// types, intra modes, non-zero counts, references and vectors, the intra
// neighbour samples, and the save of each finished macroblock into the row
// records and the picture. The slice loop (qz264e_encode.cpp) calls, per
// macroblock, QZ264E_MBUpdateInfo, the analysis, QZ264E_EncodeMB,
// QZ264E_WriteMb and QZ264E_MBSaveInfo; QZ264E_MBLineUpdate after each row and
// QZ264E_InvalidLeftMbInfo at each slice start.
#include <assert.h>
#include <string.h>

#include <initializer_list>

#include "qz264e_internal.h"
#include "secbnd.h"

namespace {

// Coded counts of a 4x4 block reach at most 16, so this mark cannot be confused with an available
// neighbour whose count is zero.
const uint8_t kNnzNone = 0x80;
// Rows are 32 bytes. Luma takes rows 2 to 17; Cb and Cr share rows 19 to 26, at columns 0 and 16.
// Rows 1 and 18 hold the samples above. Left samples sit at offset -1, which for luma and Cb is
// the last byte of the previous row.
const int32_t kPredBufBytes = 27 * 32;
// The macroblock's own 8x8 blocks in a vector grid four cells wide; cells 0 to 3 belong to the row
// above and cells 4 and 8 to the left neighbour.
const int32_t kMvCells[4] = {5, 6, 9, 10};

// Cache positions of the neighbours' entries.
const uint8_t kNnzUpLuma[2][4] = {{5, 6, 7, 8}, {14, 15, 16, 17}};      // second-last, last row
// Counts lie in a grid nine entries wide. Entry 22 = 2 * 9 + 4 is directly left of the first luma
// block, at 23.
const uint8_t kNnzLeftLuma[2][4] = {{21, 30, 39, 48}, {22, 31, 40, 49}};  // second-last, last column
const uint8_t kNnzUpChroma[2][2] = {{1, 2}, {28, 29}};                    // Cb, Cr
const uint8_t kNnzLeftChroma[2][2] = {{9, 18}, {36, 45}};
// Modes lie in a grid six entries wide whose own blocks start at entry 7, where
// QZ264E_UpdateIntraPreMode begins reading.
const uint8_t kModeUp[4] = {1, 2, 3, 4};
const uint8_t kModeLeft[4] = {6, 12, 18, 24};

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

// The clamp keeps the table index in 0 to 51 whatever offset the picture parameter set carries: QP
// 50 with offset 4 looks up entry 51, not 54.
int32_t ChromaQp(const QZ264E_SLICE_CONTEXT *ctx, int32_t qp) {
  return CHROMA_QP_TABLE[Clip3(0, 51, qp + ctx->stPps.chroma_qp_index_offset)];
}

// A neighbour counts only when it lies inside the picture and not before the slice's first
// macroblock. Comparing against the start is enough, because all four neighbours precede idx in
// raster order. With width 10 and first 5, macroblock 15 (x 5, y 1) has left 14, top 5 and
// top-right 6, but not top-left 4.
uint32_t Avail(const QZ264E_SLICE_CONTEXT *ctx, int32_t x, int32_t y, int32_t idx) {
  const int32_t w = ctx->cfg.iMbWidth;
  const int32_t first = ctx->mb.iSliceFirstMb;
  uint32_t a = 0;
  if (x > 0 && idx - 1 >= first) a |= QZ264E_AVAIL_LEFT;
  if (y > 0 && idx - w >= first) a |= QZ264E_AVAIL_TOP;
  if (y > 0 && x < w - 1 && idx - w + 1 >= first) a |= QZ264E_AVAIL_TOPRIGHT;
  if (y > 0 && x > 0 && idx - w - 1 >= first) a |= QZ264E_AVAIL_TOPLEFT;
  return a;
}

// Edge-dependent block availability bytes from the macroblock's byte.
void SetBlockAvail(QZ264E_MB_STATE *mb) {
  const uint32_t a = mb->uiAvail;
  const uint8_t l = (a & QZ264E_AVAIL_LEFT) ? QZ264E_AVAIL_LEFT : 0;
  const uint8_t t = (a & QZ264E_AVAIL_TOP) ? QZ264E_AVAIL_TOP : 0;
  // For blocks in the middle of the top edge, the three upper neighbours all lie in the one
  // macroblock above.
  const uint8_t tOnly = (a & QZ264E_AVAIL_TOP) ? (QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPRIGHT | QZ264E_AVAIL_TOPLEFT) : 0;
  const uint8_t tr = (a & QZ264E_AVAIL_TOPRIGHT) ? QZ264E_AVAIL_TOPRIGHT : 0;
  const uint8_t tl = (a & QZ264E_AVAIL_TOPLEFT) ? QZ264E_AVAIL_TOPLEFT : 0;
  // Block 0 finds its top-right samples in the macroblock above, not in the above-right one, so
  // they follow the top bit.
  const uint8_t b0 = (uint8_t)(l | t | (t ? QZ264E_AVAIL_TOPRIGHT : 0) | tl);
  const uint8_t b1 = (uint8_t)(QZ264E_AVAIL_LEFT | tOnly);
  // Block 5 is the top-right corner, the one 4x4 block whose top-right samples come from the
  // above-right macroblock.
  const uint8_t b5 = (uint8_t)(QZ264E_AVAIL_LEFT | t | tr | (t ? QZ264E_AVAIL_TOPLEFT : 0));
  // Blocks 2, 8 and 10 lie on the left edge below the first row. Their upper neighbours are inside
  // this macroblock, and their top-left one belongs to the left macroblock.
  const uint8_t b2 = (uint8_t)(l | QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPRIGHT | (l ? QZ264E_AVAIL_TOPLEFT : 0));
  mb->aucAvail4x4[0] = b0;
  mb->aucAvail4x4[1] = mb->aucAvail4x4[4] = b1;
  mb->aucAvail4x4[5] = b5;
  mb->aucAvail4x4[2] = mb->aucAvail4x4[8] = mb->aucAvail4x4[10] = b2;
  mb->aucAvail8x8[0] = b0;
  mb->aucAvail8x8[1] = b5;
  mb->aucAvail8x8[2] = b2;
}

// Writes the marks for a missing side. Mode -1 differs from the 2 that QZ264E_UpdateIntraPreMode
// stores for an available macroblock without 4x4 or 8x8 modes.
void SetNoNeighbourEntries(QZ264E_MB_CACHE *c, bool up, bool left) {
  if (up) {
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t k = 0; k < 4; ++k) c->aucNnz[kNnzUpLuma[r][k]] = kNnzNone;
    for (int32_t p = 0; p < 2; ++p)
      for (int32_t k = 0; k < 2; ++k) c->aucNnz[kNnzUpChroma[p][k]] = kNnzNone;
    for (int32_t k = 0; k < 4; ++k) c->acMode[kModeUp[k]] = -1;
  }
  if (left) {
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t k = 0; k < 4; ++k) c->aucNnz[kNnzLeftLuma[r][k]] = kNnzNone;
    for (int32_t p = 0; p < 2; ++p)
      for (int32_t k = 0; k < 2; ++k) c->aucNnz[kNnzLeftChroma[p][k]] = kNnzNone;
    for (int32_t k = 0; k < 4; ++k) c->acMode[kModeLeft[k]] = -1;
  }
}

// Counts and intra modes of the upper and left neighbours (or the
// not-available marks).
void LoadNnzAndModes(QZ264E_MB_CACHE *c, const QZ264E_MB_ROWINFO *up, const QZ264E_MB_ROWINFO *left) {
  // Each side is either marked here or filled below, so no entry of the previous macroblock
  // survives in the neighbour positions.
  SetNoNeighbourEntries(c, up == nullptr, left == nullptr);
  if (up != nullptr) {
    for (int32_t k = 0; k < 4; ++k) {
      // Records keep luma counts in raster order: 8 to 11 are the third row of blocks and 12 to 15
      // the bottom one.
      c->aucNnz[kNnzUpLuma[0][k]] = up->aucNnzY[8 + k];
      c->aucNnz[kNnzUpLuma[1][k]] = up->aucNnzY[12 + k];
      c->acMode[kModeUp[k]] = up->acI4x4Mode[12 + k];
    }
    // Each plane has four counts in raster order, so its bottom row is entries 2 and 3; for Cr
    // that is 6 and 7.
    for (int32_t p = 0; p < 2; ++p)
      for (int32_t k = 0; k < 2; ++k) c->aucNnz[kNnzUpChroma[p][k]] = up->aucNnzC[4 * p + 2 + k];
  }
  if (left != nullptr) {
    for (int32_t k = 0; k < 4; ++k) {
      c->aucNnz[kNnzLeftLuma[0][k]] = left->aucNnzY[4 * k + 2];
      c->aucNnz[kNnzLeftLuma[1][k]] = left->aucNnzY[4 * k + 3];
      c->acMode[kModeLeft[k]] = left->acI4x4Mode[4 * k + 3];
    }
    // The right column of a chroma plane is entries 1 and 3, or 5 and 7 for Cr.
    for (int32_t p = 0; p < 2; ++p)
      for (int32_t k = 0; k < 2; ++k) c->aucNnz[kNnzLeftChroma[p][k]] = left->aucNnzC[4 * p + 2 * k + 1];
  }
}

// Neighbour records of the current macroblock (null: not available):
// above-left, above, above-right, left.
void NeighbourRecords(QZ264E_SLICE_CONTEXT *ctx, const QZ264E_MB_ROWINFO *nb[4]) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const int32_t x = mb->iMbX;
  const uint32_t a = mb->uiAvail;
  // apRowInfo[1] is the row above and apRowInfo[0] the current row, whose entry x - 1 was filled
  // when the left macroblock was saved. mb->uiAvail must be up to date, since it alone keeps x - 1
  // and x + 1 in range.
  nb[0] = (a & QZ264E_AVAIL_TOPLEFT) ? &mb->apRowInfo[1][x - 1] : nullptr;
  nb[1] = (a & QZ264E_AVAIL_TOP) ? &mb->apRowInfo[1][x] : nullptr;
  nb[2] = (a & QZ264E_AVAIL_TOPRIGHT) ? &mb->apRowInfo[1][x + 1] : nullptr;
  nb[3] = (a & QZ264E_AVAIL_LEFT) ? &mb->apRowInfo[0][x - 1] : nullptr;
}

void IntraSliceUpdateCache(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_CACHE *c = &ctx->mb.stCache;
  const QZ264E_MB_ROWINFO *nb[4];
  NeighbourRecords(ctx, nb);
  for (int32_t k = 0; k < 4; ++k) c->aiNbType[k] = nb[k] != nullptr ? nb[k]->iMbType : -1;
  LoadNnzAndModes(c, nb[1], nb[3]);
}

void SetMv(int16_t dst[2], const int16_t src[2]) {
  dst[0] = src[0];
  dst[1] = src[1];
}

// Above-left samples of the three planes from the picture (column 0: the
// sample straight above).
void QZ264E_updateLeftUpPixel(int32_t mbX, QZ264E_MB_STATE *mb, const uint8_t *upY, const uint8_t *upUV) {
  // Chroma is interleaved as Cb, Cr pairs, so one sample back is two bytes: Cb at -2 and Cr at -1,
  // or 0 and 1 in column 0.
  const int32_t back = mbX == 0 ? 0 : 1;
  mb->pPredY[-33] = upY[-back];
  mb->pPredCb[-33] = upUV[-2 * back];
  mb->pPredCr[-33] = upUV[1 - 2 * back];
}

}  // namespace

// Takes all per-macroblock storage from the context's memory manager, which zeroes it. On failure
// nothing is released here; blocks already obtained stay in the manager's table until
// QZ264E_DestroyMM.
uint32_t QZ264E_InitMB(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MM *mm = &ctx->stMM;
  const int32_t maxSide = ctx->cfg.iMaxWidth > ctx->cfg.iMaxHeight ? ctx->cfg.iMaxWidth : ctx->cfg.iMaxHeight;
  // Sized from the larger side plus one spare entry, so the above-right index x + 1 stays inside
  // the array in the last column. A maximum of 1920 by 1080 gives 120 + 1 = 121.
  const int32_t mbs = (maxSide + 15) / 16 + 1;
  const int32_t refs = ctx->cfg.iRefNum > 0 ? ctx->cfg.iRefNum : 1;
  mb->pSrcBlock = (uint8_t *)QZ264E_MmMalloc(mm, 24 * 16, 64);
  for (int32_t k = 0; k < 3; ++k) mb->apPredBuf[k] = (uint8_t *)QZ264E_MmMalloc(mm, kPredBufBytes, 64);
  mb->pCoef = (int16_t *)QZ264E_MmMalloc(mm, 256 * sizeof(int16_t), 64);
  mb->pDcCoef = (int16_t *)QZ264E_MmMalloc(mm, 16 * sizeof(int16_t), 64);
  mb->pLevels = (QZ264E_MB_LEVELS *)QZ264E_MmMalloc(mm, sizeof(QZ264E_MB_LEVELS), 64);
  mb->pI8x8Edge = (uint8_t *)QZ264E_MmMalloc(mm, 64, 64);
  for (int32_t k = 0; k < 2; ++k) {
    mb->apMvRow[k] = (int16_t(*)[2])QZ264E_MmMalloc(mm, (uint32_t)(mbs * refs) * 2 * sizeof(int16_t), 64);
    mb->apRowInfo[k] = (QZ264E_MB_ROWINFO *)QZ264E_MmMalloc(mm, (uint32_t)mbs * sizeof(QZ264E_MB_ROWINFO), 64);
  }
  // One test after all requests is enough: a failed request clears the manager's health flag, and
  // later ones then return null at once.
  if (mb->pSrcBlock == nullptr || mb->apPredBuf[0] == nullptr || mb->apPredBuf[1] == nullptr ||
      mb->apPredBuf[2] == nullptr || mb->pCoef == nullptr || mb->pDcCoef == nullptr || mb->pLevels == nullptr ||
      mb->pI8x8Edge == nullptr || mb->apMvRow[0] == nullptr || mb->apMvRow[1] == nullptr ||
      mb->apRowInfo[0] == nullptr || mb->apRowInfo[1] == nullptr) {
    return QZ264E_ERR_MEMORY;
  }
  // Starting two rows in leaves room for the row above and for the corner at offset -33, which for
  // luma is byte 31 of the buffer.
  mb->pPredY = mb->apPredBuf[0] + 2 * 32;
  mb->pPredCb = mb->apPredBuf[0] + 19 * 32;
  mb->pPredCr = mb->apPredBuf[0] + 19 * 32 + 16;
  return QZ264E_OK;
}

// Sets the blocks whose neighbours do not depend on the macroblock's position; SetBlockAvail fills
// the others per macroblock and leaves these alone, so one call per context suffices. Blocks 3 and
// 11 lack top-right because that block is coded later; 7, 13 and 15 would need the macroblock to
// the right or a later block.
void QZ264E_InitConstAvail(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const uint8_t noTopRight = QZ264E_AVAIL_LEFT | QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPLEFT;
  const uint8_t all = noTopRight | QZ264E_AVAIL_TOPRIGHT;
  for (int32_t i : {3, 7, 11, 13, 15}) mb->aucAvail4x4[i] = noTopRight;
  for (int32_t i : {6, 9, 12, 14}) mb->aucAvail4x4[i] = all;
  mb->aucAvail8x8[3] = noTopRight;
}

// Resets what one macroblock hands to the next, so that nothing crosses a slice boundary. The row
// records are not cleared; Avail hides those of earlier slices through iSliceFirstMb.
void QZ264E_InvalidLeftMbInfo(QZ264E_SLICE_CONTEXT *ctx, int32_t sliceQp) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MB_CACHE *c = &mb->stCache;
  mb->iSliceFirstMb = ctx->slice.iFirstMbIdx;
  // The next macroblock takes these as its previous type, QP and pattern.
  mb->iMbType = QZ264E_MB_P;
  mb->iPrevMbType = QZ264E_MB_P;
  mb->uiCbp = 0;
  mb->uiPrevCbp = 0;
  // The first macroblock's QP delta is therefore taken against the slice QP: slice QP 28 and
  // macroblock QP 30 give +2.
  mb->iPrevQp = sliceQp;
  mb->iQp = sliceQp;
  mb->iQpDelta = 0;
  mb->iChromaQp = ChromaQp(ctx, sliceQp);
  mb->uiAvail = 0;
  mb->iT8x8NbCount = 0;
  SetBlockAvail(mb);
  for (int32_t k = 0; k < 4; ++k) c->aiNbType[k] = -1;
  memset(c->aucNnz, kNnzNone, sizeof(c->aucNnz));
  memset(c->acMode, -1, sizeof(c->acMode));
  // -2 means not available, as opposed to the -1 that an available intra macroblock stores.
  for (int32_t k = 0; k < 6; ++k) c->acRef[k] = -2;
  memset(c->astMv, 0, sizeof(c->astMv));
  memset(c->astMvd, 0, sizeof(c->astMvd));
}

// Loads motion as well as counts and modes for the neighbours. Missing ones get reference -2 and
// zero vectors, so stale cells cannot enter vector prediction.
void InterSliceUpdateCache(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_MB_CACHE *c = &mb->stCache;
  const int32_t x = mb->iMbX;
  const int32_t y = mb->iMbY;
  const uint32_t a = Avail(ctx, x, y, mb->iMbIdx);
  mb->uiAvail = 0;
  c->acRef[5] = -2;
  // These cells lie to the right of the macroblock, which is not coded yet, so they are cleared
  // rather than loaded.
  for (int32_t cell : {7, 11}) c->astMv[cell][0] = c->astMv[cell][1] = 0;
  // cells of each neighbour and the 8x8 blocks they take: above-left,
  // above, above-right, left
  static const int32_t kCell[4][2] = {{0, -1}, {1, 2}, {3, -1}, {4, 8}};
  static const int32_t kBlk[4][2] = {{3, -1}, {2, 3}, {2, -1}, {1, 3}};
  static const uint32_t kBit[4] = {QZ264E_AVAIL_TOPLEFT, QZ264E_AVAIL_TOP, QZ264E_AVAIL_TOPRIGHT, QZ264E_AVAIL_LEFT};
  // Only addresses are formed here; a record is read when its availability bit is set. Clamping x
  // - 1 to 0 avoids an address before the array in column 0.
  const QZ264E_MB_ROWINFO *rec[4] = {&mb->apRowInfo[1][x - 1 < 0 ? 0 : x - 1], &mb->apRowInfo[1][x],
                                     &mb->apRowInfo[1][x + 1], &mb->apRowInfo[0][x - 1 < 0 ? 0 : x - 1]};
  for (int32_t n = 0; n < 4; ++n) {
    const bool on = (a & kBit[n]) != 0;
    c->aiNbType[n] = on ? rec[n]->iMbType : -1;
    c->acRef[n] = on ? rec[n]->cRefIdx : -2;
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t cell = kCell[n][k];
      if (cell < 0) continue;
      if (on) {
        // The 8x8 blocks touching this macroblock are taken: blocks 2 and 3 of the one above, 1
        // and 3 of the left one, 3 of the above-left and 2 of the above-right.
        SetMv(c->astMv[cell], rec[n]->astMv[kBlk[n][k]]);
        SetMv(c->astMvd[cell], rec[n]->astMvd[kBlk[n][k]]);
      } else {
        c->astMv[cell][0] = c->astMv[cell][1] = 0;
        c->astMvd[cell][0] = c->astMvd[cell][1] = 0;
      }
    }
    if (on) mb->uiAvail |= kBit[n];
  }
  LoadNnzAndModes(c, (a & QZ264E_AVAIL_TOP) ? rec[1] : nullptr, (a & QZ264E_AVAIL_LEFT) ? rec[3] : nullptr);
}

// Places the reconstructed samples bordering the macroblock around the prediction blocks in
// apPredBuf[0]. Left columns come from the picture; the row above comes from the picture or the
// row records, depending on where QZ264E_MBSaveInfo put it.
void QZ264E_MBUpdateInfoUpLeftEdge(QZ264E_SLICE_CONTEXT *ctx, int32_t mbX) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const int32_t ys = ctx->cfg.iLumaStride;
  const int32_t cs = ctx->cfg.iChromaStride;
  const bool lastColumn = mbX == ctx->cfg.iMbWidth - 1;
  const uint8_t *recY = mb->pRecY;
  const uint8_t *recUV = mb->pRecUV;
  for (int32_t r = 0; r < 16; ++r) mb->pPredY[32 * r - 1] = recY[(int64_t)r * ys - 1];
  for (int32_t r = 0; r < 8; ++r) {
    mb->pPredCb[32 * r - 1] = recUV[(int64_t)r * cs - 2];
    mb->pPredCr[32 * r - 1] = recUV[(int64_t)r * cs - 1];
  }
  // Beyond the macroblock's own width, 8 luma and 4 chroma samples of the above-right neighbour
  // are taken, except in the last column, which has none.
  const int32_t lumaAbove = lastColumn ? 16 : 24;
  const int32_t chromaAbove = lastColumn ? 8 : 12;
  // This condition must match the one in QZ264E_MBSaveInfo: without a full reconstruction the
  // picture receives only right columns, and the row above would hold no valid samples.
  if (ctx->fs.bRefFrame || ctx->cfg.stCtrl.bCompleteRec) {
    // The row above a slice's first row may belong to another slice thread
    // still writing it; it is not read when no upper neighbour is
    // available.
    if ((mb->uiAvail & (QZ264E_AVAIL_TOP | QZ264E_AVAIL_TOPLEFT | QZ264E_AVAIL_TOPRIGHT)) == 0) return;
    memcpy(mb->pPredY - 32, recY - ys, (size_t)lumaAbove);
    for (int32_t k = 0; k < chromaAbove; ++k) {
      mb->pPredCb[-32 + k] = recUV[-cs + 2 * k];
      mb->pPredCr[-32 + k] = recUV[-cs + 2 * k + 1];
    }
    QZ264E_updateLeftUpPixel(mbX, mb, recY - ys, recUV - cs);
    return;
  }
  // The records belong to this context alone, so they are copied without an availability test; for
  // a missing neighbour the samples are stale and uiAvail must be consulted before using them.
  const QZ264E_MB_ROWINFO *up = &mb->apRowInfo[1][mbX];
  memcpy(mb->pPredY - 32, up->aucLastRowY, 16);
  memcpy(mb->pPredCb - 32, up->aucLastRowCb, 8);
  memcpy(mb->pPredCr - 32, up->aucLastRowCr, 8);
  if (!lastColumn) {
    const QZ264E_MB_ROWINFO *upRight = &mb->apRowInfo[1][mbX + 1];
    memcpy(mb->pPredY - 32 + 16, upRight->aucLastRowY, 8);
    memcpy(mb->pPredCb - 32 + 8, upRight->aucLastRowCb, 4);
    memcpy(mb->pPredCr - 32 + 8, upRight->aucLastRowCr, 4);
  }
  if (mbX == 0) {
    mb->pPredY[-33] = up->aucLastRowY[0];
    mb->pPredCb[-33] = up->aucLastRowCb[0];
    mb->pPredCr[-33] = up->aucLastRowCr[0];
  } else {
    const QZ264E_MB_ROWINFO *upLeft = &mb->apRowInfo[1][mbX - 1];
    mb->pPredY[-33] = upLeft->aucLastRowY[15];
    mb->pPredCb[-33] = upLeft->aucLastRowCb[7];
    mb->pPredCr[-33] = upLeft->aucLastRowCr[7];
  }
}

// Moves the state to a new macroblock. It must run once per macroblock, after the previous one is
// saved, because the previous values are taken from the fields it overwrites.
void QZ264E_MBUpdateInfo(QZ264E_SLICE_CONTEXT *ctx, int32_t mbX, int32_t mbY, int32_t qp) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  assert(qp >= 0 && qp <= 51);
  mb->iMbX = mbX;
  mb->iMbY = mbY;
  mb->iMbIdx = mbY * ctx->cfg.iMbWidth + mbX;
  mb->iMb8x8Idx = mb->iMbIdx * 4;
  mb->iMb4x4Idx = mb->iMbIdx * 16;
  // After QZ264E_InvalidLeftMbInfo these are type 4, the slice QP and 0.
  mb->iPrevMbType = mb->iMbType;
  // Must precede the assignment of the new QP below, or every delta would be zero.
  mb->iPrevQp = mb->iQp;
  mb->uiPrevCbp = mb->uiCbp;
  mb->iQp = qp;
  mb->iQpDelta = qp - mb->iPrevQp;
  mb->iChromaQp = ChromaQp(ctx, qp);
  mb->iLambda = QP_LAMBDA_TABLE[qp];
  mb->pMvCost = ctx->stQuant.apMvCost[qp];

  const QZ264E_PICTURE *pic = ctx->fs.pCurPic;
  // The horizontal border equals the vertical one, QZ264E_PAD_Y, and is added after the row
  // offset.
  mb->pRecY = pic->apY[0] + (int64_t)(mbY * 16 + QZ264E_PAD_Y) * ctx->cfg.iLumaStride + mbX * 16 + QZ264E_PAD_Y;
  // Eight interleaved Cb, Cr pairs make a macroblock 16 bytes wide here, while the separate source
  // planes below advance by 8.
  mb->pRecUV = pic->pUV + (int64_t)(mbY * 8 + QZ264E_PAD_UV) * ctx->cfg.iChromaStride + mbX * 16 + 32;
  mb->pSrcY = ctx->fs.apSrc[0] + (int64_t)mbY * 16 * ctx->fs.aiSrcStride[0] + mbX * 16;
  mb->pSrcU = ctx->fs.apSrc[1] + (int64_t)mbY * 8 * ctx->fs.aiSrcStride[1] + mbX * 8;
  mb->pSrcV = ctx->fs.apSrc[2] + (int64_t)mbY * 8 * ctx->fs.aiSrcStride[2] + mbX * 8;

  // Both branches set mb->uiAvail, which NeighbourRecords, SetBlockAvail and the edge loading
  // below depend on.
  if (ctx->slice.uiSliceType == QZ264E_SLICE_I) {
    mb->uiAvail = Avail(ctx, mbX, mbY, mb->iMbIdx);
    IntraSliceUpdateCache(ctx);
  } else {
    InterSliceUpdateCache(ctx);
  }
  const QZ264E_MB_ROWINFO *nb[4];
  NeighbourRecords(ctx, nb);
  // Ranges from 0 to 2: how many of the above and left macroblocks use the 8x8 transform.
  mb->iT8x8NbCount = (nb[1] != nullptr && nb[1]->ucTransform8x8) + (nb[3] != nullptr && nb[3]->ucTransform8x8);
  SetBlockAvail(mb);

  if (ctx->fs.uiFrameType == QZ264E_FRAME_IDR) QZ264E_MBUpdateInfoUpLeftEdge(ctx, mbX);

  // The source block has a stride of 16: 256 luma bytes, then eight rows with Cb in the left half
  // and Cr in the right, 384 bytes in total.
  t->pfCopy16(mb->pSrcBlock, 16, mb->pSrcY, ctx->fs.aiSrcStride[0], 16);
  t->pfCopy8(mb->pSrcBlock + 256, 16, mb->pSrcU, ctx->fs.aiSrcStride[1], 8);
  t->pfCopy8(mb->pSrcBlock + 256 + 8, 16, mb->pSrcV, ctx->fs.aiSrcStride[2], 8);
  // Assumes that a skipped macroblock's samples are in apPredBuf[1]; code that leaves them in
  // apPredBuf[0] must clear this before QZ264E_MBSaveInfo.
  mb->bSkipCopy = 1;
}

void QZ264E_UpdateIntraPreMode(int32_t mbType, QZ264E_MB_ROWINFO *row, const QZ264E_MB_CACHE *cache) {
  if (mbType == QZ264E_MB_I4x4 || mbType == QZ264E_MB_I8x8) {
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t k = 0; k < 4; ++k) row->acI4x4Mode[4 * r + k] = cache->acMode[6 * (r + 1) + 1 + k];
  } else {
    // Mode 2 is DC, which H.264 assumes for an available neighbour coded without 4x4 or 8x8 intra
    // modes.
    memset(row->acI4x4Mode, 2, sizeof(row->acI4x4Mode));
  }
}

// Stores what later macroblocks need from this one. It must run before QZ264E_MBUpdateInfo moves
// on, since the right neighbour reads apRowInfo[0] and the next row reads it after the swap in
// QZ264E_MBLineUpdate.
void QZ264E_MBSaveInfo(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  const QZ264E_MB_CACHE *c = &mb->stCache;
  QZ264E_MB_ROWINFO *row = &mb->apRowInfo[0][mb->iMbX];
  const bool intra = mb->iMbType < QZ264E_MB_P;
  const bool cabac = ctx->cfg.stCtrl.bCabac != 0;

  row->iMbType = mb->iMbType;
  row->usCbp = (uint16_t)mb->uiCbp;
  row->ucQp = (uint8_t)mb->iQp;
  if (ctx->slice.uiSliceType == QZ264E_SLICE_I) {
    row->ucTransform8x8 = (uint8_t)mb->uiTransform8x8;
  } else {
    const bool nxn = mb->iMbType == QZ264E_MB_I4x4 || mb->iMbType == QZ264E_MB_I8x8;
    row->ucTransform8x8 = (uint8_t)(((nxn && mb->uiTransform8x8) || (mb->uiLumaCbp & 15)) ? mb->uiTransform8x8 : 0);
  }
  QZ264E_UpdateIntraPreMode(mb->iMbType, row, c);
  // Converts from cache positions to the raster order that LoadNnzAndModes expects.
  for (int32_t i = 0; i < 16; ++i) row->aucNnzY[BLK4x4_IDX_MAP[i]] = c->aucNnz[SCAN[i]];
  for (int32_t k = 0; k < 8; ++k) row->aucNnzC[k] = c->aucNnz[SCAN[16 + k]];
  if (intra) {
    row->cRefIdx = -1;
    memset(row->astMv, 0, sizeof(row->astMv));
    memset(row->astMvd, 0, sizeof(row->astMvd));
    row->ucChromaMode = (uint8_t)(cabac ? CHROMA_PRED_MODE_TABLE[mb->iChromaMode] : 0);
    row->ucSkip = 0;
  } else {
    const bool skip = mb->iMbType == QZ264E_MB_PSKIP;
    row->cRefIdx = c->acRef[4];
    for (int32_t k = 0; k < 4; ++k) {
      SetMv(row->astMv[k], c->astMv[kMvCells[k]]);
      // A skipped macroblock codes no vector difference, so zero is stored whatever the cache
      // holds.
      row->astMvd[k][0] = skip ? 0 : c->astMvd[kMvCells[k]][0];
      row->astMvd[k][1] = skip ? 0 : c->astMvd[kMvCells[k]][1];
    }
    row->ucChromaMode = 0;
    row->ucSkip = (uint8_t)(cabac && skip);
  }

  // The reconstruction: the skip prediction when the skip test left it there.
  const uint8_t *buf = mb->apPredBuf[0];
  if (mb->iMbType == QZ264E_MB_PSKIP && mb->bSkipCopy) buf = mb->apPredBuf[1];
  // Both buffers share one layout, so the plane offsets within apPredBuf[0] (64, 608 and 624 as
  // set by QZ264E_InitMB) apply to either.
  const uint8_t *recY = buf + (mb->pPredY - mb->apPredBuf[0]);
  const uint8_t *recCb = buf + (mb->pPredCb - mb->apPredBuf[0]);
  const uint8_t *recCr = buf + (mb->pPredCr - mb->apPredBuf[0]);
  const int32_t ys = ctx->cfg.iLumaStride;
  const int32_t cs = ctx->cfg.iChromaStride;
  const bool whole = ctx->fs.bRefFrame || ctx->cfg.stCtrl.bCompleteRec;
  if (whole) {
    t->pfCopy16(mb->pRecY, ys, recY, 32, 16);
    t->pfStoreInterleaveChroma(mb->pRecUV, cs, recCb, recCr, 32);
  } else {
    // Only the right column goes to the picture, since QZ264E_MBUpdateInfoUpLeftEdge reads the
    // left samples of the next macroblock there.
    for (int32_t r = 0; r < 16; ++r) mb->pRecY[(int64_t)r * ys + 15] = recY[32 * r + 15];
    for (int32_t r = 0; r < 8; ++r) {
      mb->pRecUV[(int64_t)r * cs + 14] = recCb[32 * r + 7];
      mb->pRecUV[(int64_t)r * cs + 15] = recCr[32 * r + 7];
    }
    // The bottom rows stand in for the unwritten picture rows when the macroblocks below are
    // predicted.
    memcpy(row->aucLastRowY, recY + 15 * 32, 16);
    memcpy(row->aucLastRowCb, recCb + 7 * 32, 8);
    memcpy(row->aucLastRowCr, recCr + 7 * 32, 8);
  }

  if (whole) {
    QZ264E_PICTURE *pic = ctx->fs.pCurPic;
    const int32_t idx = mb->iMbIdx;
    pic->pMbType[idx] = (uint8_t)mb->iMbType;
    pic->pMbQp[idx] = (uint8_t)mb->iQp;
    pic->pMbT8x8[idx] = (uint8_t)mb->uiTransform8x8;
    pic->pMbAvail[idx] = (uint8_t)mb->uiAvail;
    pic->pRefIdx[idx] = row->cRefIdx;
    for (int32_t k = 0; k < 4; ++k) SetMv(pic->pMv[4 * idx + k], row->astMv[k]);
    memcpy(pic->pNnz + 16 * idx, row->aucNnzY, 16);
    if (ctx->cfg.stCtrl.bDct8x8) pic->pCbp[idx] = (uint16_t)mb->uiCbp;
  }
}

// Swaps pointers instead of copying, so the finished row becomes the row above. The new current
// row still holds older records, each overwritten by QZ264E_MBSaveInfo before its right neighbour
// reads it.
void QZ264E_MBLineUpdate(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  int16_t(*mv)[2] = mb->apMvRow[0];
  mb->apMvRow[0] = mb->apMvRow[1];
  mb->apMvRow[1] = mv;
  QZ264E_MB_ROWINFO *rows = mb->apRowInfo[0];
  mb->apRowInfo[0] = mb->apRowInfo[1];
  mb->apRowInfo[1] = rows;
}

void QZ264E_WriteMb(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_BITWRITER *bw = &ctx->stBw;
  // H.264 codes both types as one macroblock type and tells them apart by the transform flag, so
  // from here on, including in the saved record, uiTransform8x8 carries the difference.
  if (mb->iMbType == QZ264E_MB_I8x8) mb->iMbType = QZ264E_MB_I4x4;
  if (ctx->stPps.entropy_coding_mode_flag) {
    QZ264E_CABAC *cb = &ctx->stCabac;
    // The flag written here closes the previous macroblock, which is why the first one of a slice
    // writes none.
    if (mb->iMbIdx != ctx->slice.iFirstMbIdx) QZ264E_CabacEncodeTerminal(cb);  // end_of_slice_flag 0
    const bool skip = mb->iMbType == QZ264E_MB_PSKIP;
    if (ctx->slice.uiSliceType == QZ264E_SLICE_P) QZ264E_CabacWriteMbSkip(ctx, skip ? 1u : 0u);
    if (!skip) QZ264E_CabacWriteMB(ctx, cb);
    // The slice loop measures the slice by the bit writer's position.
    bw->pPos = cb->pPos;
    return;
  }
  // With CAVLC a skipped macroblock writes nothing itself; it is represented by the run count
  // before the next coded one.
  if (mb->iMbType == QZ264E_MB_PSKIP) return;
  if (ctx->slice.uiSliceType == QZ264E_SLICE_P) {
    const uint32_t run = ctx->slice.uiSkipRun;
    // A P slice needs a run before each coded macroblock, even an empty one. Zero codes as the
    // single bit 1; a run of 3 codes as 00100.
    if (run == 0) {
      QZ264E_BsWriteBits(bw, 1, 1);
    } else if (bw->pEnd - bw->pPos > 4) {
      QZ264E_WriteUe(bw, run);
    }
  }
  QZ264E_CavlcWriteMb(ctx, bw);
}

// Turns the prediction at pPredY into the reconstruction in place, one 8x8 block at a time.
// Pattern bits are only added to uiLumaCbp, so it must hold the right starting value on entry.
void QZ264E_ReconLuma8x8(QZ264E_SLICE_CONTEXT *ctx, const uint32_t flags[4], int16_t *levels, const int32_t *dqSet) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_DSP_FXN *t = &ctx->dsp;
  for (int32_t b = 0; b < 4; ++b) {
    uint8_t count = 0;
    if (flags[b]) {
      int16_t *coef = levels + 64 * b;
      t->pfDequant8x8(coef, dqSet, mb->iQp);
      // Block 3 lands at 8 + 256 = 264, which is row 8, column 8 of the 32-byte-wide buffer.
      t->pfAddIDct8x8K8(mb->pPredY + 8 * (b & 1) + 32 * 8 * (b >> 1), 32, coef);
      count = 1;
      mb->uiLumaCbp |= 1u << b;
    }
    // All four 4x4 entries of the block get 1 or 0, a coded mark rather than a real count; writing
    // zero also clears entries left by earlier work.
    for (int32_t k = 0; k < 4; ++k) mb->stCache.aucNnz[SCAN[4 * b + k]] = count;
  }
}
