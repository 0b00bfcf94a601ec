// Macroblock reconstruction: intra prediction, motion compensation and the
// inverse transforms of the parsed residual, written straight into the
// current picture; the PCM sample reader; and the concealment of
// macroblocks that no slice delivered. All pixel work goes through the
// instance's kernel table.
#include <string.h>

#include "qz264d_internal.h"

namespace {

constexpr int32_t kMvBorder = 24;   // leftmost / topmost integer source sample
constexpr int32_t kMvOvershoot = 8; // past the right / bottom edge
constexpr int kPcmLumaRows = 16;
constexpr int kPcmChromaRows = 8;

// Intra 4x4 / 8x8 modes (8.3.1.1) and what each needs of its neighbours.
enum {
  kModeV = 0,
  kModeH = 1,
  kModeDc = 2,
  kModeDdl = 3,
  kModeDdr = 4,
  kModeVr = 5,
  kModeHd = 6,
  kModeVl = 7,
  kModeHu = 8,
};

uint8_t NeededNeighbours(int mode) {
  switch (mode) {
  case kModeV:
  case kModeDdl:
  case kModeVl:
    return QZ264D_AVAIL_B;
  case kModeH:
  case kModeHu:
    return QZ264D_AVAIL_A;
  case kModeDdr:
  case kModeVr:
  case kModeHd:
    return QZ264D_AVAIL_A | QZ264D_AVAIL_B | QZ264D_AVAIL_D;
  default:
    return 0;
  }
}

// A 4x4 / 8x8 mode other than DC is known and finds the neighbours it needs
// in the block's availability mask.
bool DirectionalModeOk(int mode, uint8_t mask) {
  const uint8_t needs = NeededNeighbours(mode);
  return mode >= 0 && mode <= kModeHu && (mask & needs) == needs;
}

// DC entry of the 16x16 and chroma tables by left (bit 0) and top (bit 1).
constexpr uint8_t kDcEntry16[4] = {7, 5, 4, 6};

struct McPlanes {
  uint8_t *y, *u, *v;
};

McPlanes MbPlanes(const QZ264D_DECODER *dec, const QZ264D_FRAME_STORE *fs, int32_t mbX, int32_t mbY) {
  const int32_t ls = dec->iLumaStride;
  const int32_t cs = dec->iChromaStride;
  McPlanes p;
  p.y = fs->pY + static_cast<ptrdiff_t>(16 * mbY) * ls + 16 * mbX;
  p.u = fs->pU + static_cast<ptrdiff_t>(8 * mbY) * cs + 8 * mbX;
  p.v = fs->pV + static_cast<ptrdiff_t>(8 * mbY) * cs + 8 * mbX;
  return p;
}

bool HasPlanes(const QZ264D_FRAME_STORE *fs) {
  return fs != nullptr && fs->pY != nullptr && fs->pU != nullptr && fs->pV != nullptr;
}

// Limits the integer source position pos + (mv >> 2) to lo .. hi; a clamped
// component becomes a whole-sample offset.
int32_t ClampMv(int32_t mv, int32_t pos, int32_t lo, int32_t hi) {
  const int32_t src = pos + (mv >> 2);
  if (src < lo) {
    return (lo - pos) * 4;
  }
  if (src > hi) {
    return (hi - pos) * 4;
  }
  return mv;
}

// Motion compensation of one partition (8.4.2.2) from `ref` into the
// current macroblock. Inlined, so that a constant geometry (the skip
// macroblock's) folds.
inline __attribute__((always_inline)) void PredictPartition(QZ264D_DECODER *dec, const McPlanes &dst, const QZ264D_PART_GEOM *g,
                      const QZ264D_FRAME_STORE *ref, const int16_t *mv) {
  const QZ264D_DSP_FXN &dsp = dec->dsp;
  const int32_t ls = dec->iLumaStride;
  const int32_t cs = dec->iChromaStride;
  const int32_t px = 16 * dec->mbCtx.iMbX + g->x;
  const int32_t py = 16 * dec->mbCtx.iMbY + g->y;
  const int32_t width = 16 * dec->iPicWidthInMbs;
  const int32_t height = 16 * dec->iPicHeightInMbs;
  const int32_t mvx = ClampMv(mv[0], px, -kMvBorder, width + kMvOvershoot);
  const int32_t mvy = ClampMv(mv[1], py, -kMvBorder, height + kMvOvershoot);

  const uint8_t *src = ref->pY + static_cast<ptrdiff_t>(py + (mvy >> 2)) * ls + (px + (mvx >> 2));
  uint8_t *out = dst.y + g->iLumaOffset;
  // 4:2:0 frames: the chroma vector is the luma vector in eighth samples.
  const int32_t cx = px / 2 + (mvx >> 3);
  const int32_t cy = py / 2 + (mvy >> 3);
  const ptrdiff_t srcOff = static_cast<ptrdiff_t>(cy) * cs + cx;
  if (g->width == 16 && g->height == 16 && ((mvx | mvy) & 7) == 0) {
    // whole samples in all three planes: a plain copy
    dsp.pfMcCopyMb(out, dst.u + g->iChromaOffset, dst.v + g->iChromaOffset, src, ref->pU + srcOff,
                   ref->pV + srcOff, ls);
    return;
  }
  const H264K_MC_LUMA_FXN luma = dsp.pfMcLuma[g->lumaGroup * 16 + (mvy & 3) * 4 + (mvx & 3)];
  luma(out, src, ls);
  if (g->width > g->height) {
    luma(out + g->height, src + g->height, ls);
  } else if (g->height > g->width) {
    luma(out + static_cast<ptrdiff_t>(g->width) * ls, src + static_cast<ptrdiff_t>(g->width) * ls, ls);
  }

  dsp.pfMcChromaPair[g->chromaKernel](dst.u + g->iChromaOffset, dst.v + g->iChromaOffset, ref->pU + srcOff,
                                      ref->pV + srcOff, cs, g->chromaHeight, mvx & 7, mvy & 7);
}

const QZ264D_FRAME_STORE *RefPicture(const QZ264D_DECODER *dec, int32_t refIdx) {
  if (refIdx < 0 || refIdx >= dec->iRefListLen) {
    return nullptr;
  }
  const QZ264D_FRAME_STORE *ref = dec->RefPicList0[refIdx];
  return HasPlanes(ref) ? ref : nullptr;
}

// Chroma blocks of bits 16-23 (Cb 0-3, then Cr 0-3), set bits only.
void AddChromaResidual(QZ264D_DECODER *dec, const McPlanes &p, uint32_t mask) {
  const int32_t cs = dec->iChromaStride;
  const int16_t *res = dec->mbCtx.pResidual;
  uint32_t bits = (mask >> 16) & 0xFFu;
  while (bits != 0) {
    const int k = __builtin_ctz(bits);
    bits &= bits - 1;
    const int blk = k & 3;
    const ptrdiff_t off = static_cast<ptrdiff_t>((blk >> 1) * 4) * cs + (blk & 1) * 4;
    dec->dsp.pfIdctResAddPred4x4((k < 4 ? p.u : p.v) + off, res + 256 + 16 * k, cs);
  }
}

// Luma 4x4 blocks of bits 0-15 (decoding order), set bits only.
void AddLuma4x4Residual(QZ264D_DECODER *dec, uint8_t *y, uint32_t mask) {
  const int32_t ls = dec->iLumaStride;
  const int16_t *res = dec->mbCtx.pResidual;
  uint32_t bits = mask & 0xFFFFu;
  while (bits != 0) {
    const int k = __builtin_ctz(bits);
    bits &= bits - 1;
    uint8_t *blk = y + static_cast<ptrdiff_t>(BLK_4x4_SCAN_XY[k][1]) * ls + BLK_4x4_SCAN_XY[k][0];
    dec->dsp.pfIdctResAddPred4x4(blk, res + 16 * k, ls);
  }
}

// Table entry of an Intra16x16 or chroma mode: DC by the left (bit 0) and
// top (bit 1) neighbours, any other mode only with the neighbours it needs;
// -1 when they are missing.
int WholeMbEntry(int mode, int dcMode, const uint8_t (&needs)[4], uint8_t avail) {
  if (mode == dcMode) {
    return kDcEntry16[avail & 3];
  }
  if (mode < 0 || mode > 3 || (avail & needs[mode]) != needs[mode]) {
    return -1;
  }
  return mode;
}

uint8_t *Block8x8(uint8_t *y, int32_t ls, int b) {
  return y + static_cast<ptrdiff_t>((b >> 1) * 8) * ls + (b & 1) * 8;
}

// A mode whose neighbours are missing is a stream error; the block is then
// DC-predicted from what is there, so that no sample of the macroblock is
// left unwritten.
uint32_t Intra16x16(QZ264D_DECODER *dec, uint8_t *y) {
  const QZ264D_MB_CTX &ctx = dec->mbCtx;
  static constexpr uint8_t kNeeds[4] = {QZ264D_AVAIL_B, QZ264D_AVAIL_A, 0,
                                        QZ264D_AVAIL_A | QZ264D_AVAIL_B | QZ264D_AVAIL_D};
  int entry = WholeMbEntry(ctx.uiI16x16PredMode, kModeDc, kNeeds, ctx.uiAvail);
  uint32_t st = QZ264D_OK;
  if (entry < 0) {
    st = QZ264D_MB_ERROR(dec, "IntraMbReconstrut : intra 16x16 predict mode error!");
    entry = kDcEntry16[ctx.uiAvail & 3];
  }
  dec->dsp.pfPred16x16[entry](y, dec->iLumaStride);
  AddLuma4x4Residual(dec, y, ctx.pCur->uiCodedMask);
  return st;
}

uint32_t Intra8x8(QZ264D_DECODER *dec, uint8_t *y) {
  const QZ264D_MB_CTX &ctx = dec->mbCtx;
  const int32_t ls = dec->iLumaStride;
  const uint32_t coded = ctx.pCur->uiCodedMask;
  uint32_t st = QZ264D_OK;
  for (int b = 0; b < 4; ++b) {
    const int mode = dec->nbCache.intraModes[BLOCK_8X8_SCAN[b]];
    const uint8_t mask = ctx.ui8x8Mask[b];
    const int32_t topLeft = (mask & QZ264D_AVAIL_D) != 0;
    const int32_t topRight = (mask & QZ264D_AVAIL_C) != 0;
    uint8_t *blk = Block8x8(y, ls, b);
    int entry = mode;
    if (mode == kModeDc || !DirectionalModeOk(mode, mask)) {
      if (mode != kModeDc && st == QZ264D_OK) {
        st = QZ264D_MB_ERROR(dec, "IntraMbReconstrut : intra 8x8 predict mode error!");
      }
      entry = 9 + (mask & 1) + 2 * ((mask >> 1) & 1);
    }
    dec->dsp.pfPred8x8[entry](blk, topLeft, topRight, ls);
    if ((coded >> (4 * b)) & 0xFu) {
      dec->dsp.pfIdctResAddPred8x8(blk, ctx.pResidual + 64 * b, ls);
    }
  }
  return st;
}

uint32_t Intra4x4(QZ264D_DECODER *dec, uint8_t *y) {
  const QZ264D_MB_CTX &ctx = dec->mbCtx;
  const int32_t ls = dec->iLumaStride;
  const uint32_t coded = ctx.pCur->uiCodedMask;
  uint32_t st = QZ264D_OK;
  for (int k = 0; k < 16; ++k) {
    const int mode = dec->nbCache.intraModes[BLOCK_4X4_SCAN[k]];
    const uint8_t mask = ctx.ui4x4Mask[k];
    uint8_t *blk = y + static_cast<ptrdiff_t>(BLK_4x4_SCAN_XY[k][1]) * ls + BLK_4x4_SCAN_XY[k][0];
    if (mode == kModeDc || !DirectionalModeOk(mode, mask)) {
      if (mode != kModeDc && st == QZ264D_OK) {
        QZ264D_LOG(dec, QZ264D_LOG_WARNING, "IntraMbReconstrut : intra 4x4 predict mode error!");
        st = QZ264D_WARN_CONCEALED;
      }
      dec->dsp.pfPred4x4Dc(blk, ls, mask);
    } else {
      dec->dsp.pfPred4x4[mode](blk, ls, (mask & QZ264D_AVAIL_C) != 0);
    }
    if (coded & (1u << k)) {
      dec->dsp.pfIdctResAddPred4x4(blk, ctx.pResidual + 16 * k, ls);
    }
  }
  return st;
}

uint32_t IntraChroma(QZ264D_DECODER *dec, const McPlanes &p) {
  const QZ264D_MB_CTX &ctx = dec->mbCtx;
  static constexpr uint8_t kNeeds[4] = {0, QZ264D_AVAIL_A, QZ264D_AVAIL_B,
                                        QZ264D_AVAIL_A | QZ264D_AVAIL_B | QZ264D_AVAIL_D};
  int entry = WholeMbEntry(ctx.uiChromaPredMode, 0, kNeeds, ctx.uiAvail);
  uint32_t st = QZ264D_OK;
  if (entry < 0) {
    st = QZ264D_MB_ERROR(dec, "IntraMbReconstrut : chroma predict mode error!");
    entry = kDcEntry16[ctx.uiAvail & 3];
  }
  dec->dsp.pfPredChroma[entry](p.u, p.v, dec->iChromaStride);
  AddChromaResidual(dec, p, ctx.pCur->uiCodedMask);
  return st;
}

void CopyBlock(uint8_t *dst, const uint8_t *src, int32_t stride, int size) {
  for (int r = 0; r < size; ++r) {
    memcpy(dst + static_cast<ptrdiff_t>(r) * stride, src + static_cast<ptrdiff_t>(r) * stride, static_cast<size_t>(size));
  }
}

void FillBlock(uint8_t *dst, int32_t stride, int size, uint8_t value) {
  for (int r = 0; r < size; ++r) {
    memset(dst + static_cast<ptrdiff_t>(r) * stride, value, static_cast<size_t>(size));
  }
}

// A finished picture of the current geometry other than the one being
// decoded: a picture every sample of which was written.
bool ConcealmentSource(const QZ264D_DECODER *dec, const QZ264D_FRAME_STORE *ref) {
  return HasPlanes(ref) && ref != dec->pCommon->pCurFs && ref->iWidth == dec->iLumaWidth &&
         ref->iHeight == dec->iLumaHeight;
}

// The record of a concealed macroblock, which the loop filter reads: a
// co-located copy is a skipped macroblock of the picture copied, a spatial
// fill an intra macroblock; neither has coefficients. QP and filter
// settings are the slice's in effect.
void RecordConcealed(QZ264D_DECODER *dec, int32_t iMbAddr, const QZ264D_FRAME_STORE *source) {
  if (dec->pMbStates == nullptr) {
    return;
  }
  QZ264D_MB_STATE *mb = &dec->pMbStates[iMbAddr];
  memset(mb, 0, sizeof(*mb));
  const bool temporal = source != nullptr;
  mb->mode = static_cast<int8_t>(temporal ? QZ264D_MB_PSKIP : QZ264D_MB_I16X16);
  mb->uiQp = static_cast<uint8_t>(dec->iSliceQp);
  mb->iQpCb = dec->iSliceQpCb;
  mb->iQpCr = dec->iSliceQpCr;
  const int8_t picture = temporal ? RefPictureOf(dec, source) : -1;
  for (int b = 0; b < 4; ++b) {
    mb->refIdx[b] = static_cast<int8_t>(temporal ? 0 : -1);
    mb->refPic[b] = picture;
  }
  memset(mb->intraModes, kModeDc, sizeof(mb->intraModes));
  mb->iDisableDeblock = static_cast<int32_t>(dec->sh.disable_deblocking_filter_idc);
  mb->iFilterOffsetA = 2 * dec->sh.slice_alpha_c0_offset_div2;
  mb->iFilterOffsetB = 2 * dec->sh.slice_beta_offset_div2;
}

} // namespace

uint32_t IntraMbReconstrut(QZ264D_DECODER *dec) {
  const QZ264D_MB_CTX &ctx = dec->mbCtx;
  const QZ264D_MB_STATE *cur = ctx.pCur;
  const QZ264D_FRAME_STORE *fs = dec->pCommon->pCurFs;
  if (!HasPlanes(fs)) {
    return QZ264D_ERR_STREAM;
  }
  const McPlanes p = MbPlanes(dec, fs, ctx.iMbX, ctx.iMbY);
  uint32_t st;
  if (cur->mode == QZ264D_MB_I16X16) {
    st = Intra16x16(dec, p.y);
  } else if (cur->mode == QZ264D_MB_I_NXN) {
    st = cur->uiTransform8x8 ? Intra8x8(dec, p.y) : Intra4x4(dec, p.y);
  } else {
    return QZ264D_OK; // I_PCM samples are already in place
  }
  // chroma is predicted after a luma error too: the first error is reported
  const uint32_t chroma = IntraChroma(dec, p);
  return st != QZ264D_OK ? st : chroma;
}

void InterMbReconstruct(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX &ctx = dec->mbCtx;
  const QZ264D_MB_STATE *cur = ctx.pCur;
  const QZ264D_FRAME_STORE *fs = dec->pCommon->pCurFs;
  if (!HasPlanes(fs)) {
    return;
  }
  const McPlanes p = MbPlanes(dec, fs, ctx.iMbX, ctx.iMbY);

  bool single = true;
  if (cur->mode == QZ264D_MB_P8X8 || cur->mode == QZ264D_MB_P8X8REF0) {
    for (int b = 0; b < 4; ++b) {
      single = single && ctx.uiSubPartNum[b] == 1;
    }
  }
  // A partition whose reference has no picture is left unpredicted; the
  // parsers reject such reference indices before this point.
  if (single) {
    const QZ264D_PART_GEOM *geom = ctx.pPartGeom[0];
    for (int i = 0; i < ctx.uiPartNum && geom != nullptr; ++i) {
      const QZ264D_PART_GEOM *g = &geom[i];
      const QZ264D_FRAME_STORE *ref = RefPicture(dec, cur->refIdx[g->blk8]);
      if (ref != nullptr) {
        PredictPartition(dec, p, g, ref, cur->mv[g->blk4]);
      }
    }
  } else {
    for (int b = 0; b < 4; ++b) {
      const QZ264D_PART_GEOM *geom = ctx.pPartGeom[b];
      const QZ264D_FRAME_STORE *ref = RefPicture(dec, cur->refIdx[b]);
      if (geom == nullptr || ref == nullptr) {
        continue;
      }
      for (int j = 0; j < ctx.uiSubPartNum[b] && j < 4; ++j) {
        PredictPartition(dec, p, &geom[j], ref, cur->mv[geom[j].blk4]);
      }
    }
  }

  const uint32_t coded = cur->uiCodedMask;
  if (cur->uiTransform8x8) {
    for (int b = 0; b < 4; ++b) {
      if (coded & (1u << (4 * b))) {
        dec->dsp.pfIdctResAddPred8x8(Block8x8(p.y, dec->iLumaStride, b), ctx.pResidual + 64 * b, dec->iLumaStride);
      }
    }
  } else {
    AddLuma4x4Residual(dec, p.y, coded);
  }
  AddChromaResidual(dec, p, coded);
}

void McSkip(QZ264D_DECODER *dec) {
  QZ264D_MB_CTX &ctx = dec->mbCtx;
  const QZ264D_FRAME_STORE *fs = dec->pCommon->pCurFs;
  const QZ264D_FRAME_STORE *ref = RefPicture(dec, 0);
  if (!HasPlanes(fs) || ref == nullptr) {
    return;
  }
  const McPlanes p = MbPlanes(dec, fs, ctx.iMbX, ctx.iMbY);
  // the whole macroblock: one 16-wide luma block, 8x8 chroma blocks
  static constexpr QZ264D_PART_GEOM kWhole = {0, 0, 0, 0, 0, 0, 16, 16, 0, 0, 8};
  PredictPartition(dec, p, &kWhole, ref, ctx.pCur->mv[0]);
}

uint32_t DecodeIntraPcm(QZ264D_DECODER *dec, QZ264D_BITSTREAM *bs) {
  const QZ264D_MB_CTX &ctx = dec->mbCtx;
  const QZ264D_FRAME_STORE *fs = dec->pCommon->pCurFs;
  if (!HasPlanes(fs)) {
    return QZ264D_ERR_STREAM;
  }
  const McPlanes p = MbPlanes(dec, fs, ctx.iMbX, ctx.iMbY);
  struct Area {
    uint8_t *base;
    int32_t stride;
    int size;
  };
  const Area areas[3] = {{p.y, dec->iLumaStride, kPcmLumaRows},
                         {p.u, dec->iChromaStride, kPcmChromaRows},
                         {p.v, dec->iChromaStride, kPcmChromaRows}};
  for (const Area &a : areas) {
    for (int r = 0; r < a.size; ++r) {
      uint8_t *row = a.base + static_cast<ptrdiff_t>(r) * a.stride;
      for (int x = 0; x < a.size; ++x) {
        uint32_t v = 0;
        const uint32_t st = BsReadNbits(bs, 8, &v);
        if (st != QZ264D_OK) {
          return st;
        }
        row[x] = static_cast<uint8_t>(v);
      }
    }
  }
  return QZ264D_OK;
}

uint32_t MbErrReconstruct(QZ264D_DECODER *dec, int32_t iMbAddr) {
  const QZ264D_FRAME_STORE *fs = dec->pCommon->pCurFs;
  if (!HasPlanes(fs) || iMbAddr < 0 || iMbAddr >= dec->iPicSizeInMbs) {
    return QZ264D_ERR_STREAM;
  }
  const int32_t mbX = iMbAddr % dec->iPicWidthInMbs;
  const int32_t mbY = iMbAddr / dec->iPicWidthInMbs;
  const int32_t ls = dec->iLumaStride;
  const int32_t cs = dec->iChromaStride;
  const McPlanes dst = MbPlanes(dec, fs, mbX, mbY);

  if (dec->uiPicCount != 0 && dec->pCommon->nal_unit_type != 5) {
    // From the first reference; without one (an I slice's empty list, a
    // lost reference) from the last finished picture; without that too the
    // macroblock is filled spatially below.
    const QZ264D_FRAME_STORE *ref = dec->RefPicList0[0];
    if (!ConcealmentSource(dec, ref)) {
      ref = dec->pCommon->pPrevFs;
    }
    if (ConcealmentSource(dec, ref)) {
      const McPlanes src = MbPlanes(dec, ref, mbX, mbY);
      CopyBlock(dst.y, src.y, ls, 16);
      CopyBlock(dst.u, src.u, cs, 8);
      CopyBlock(dst.v, src.v, cs, 8);
      RecordConcealed(dec, iMbAddr, ref);
      return QZ264D_OK;
    }
  }
  RecordConcealed(dec, iMbAddr, nullptr);

  // Spatial: the macroblock above; in the top row the border above is not
  // defined yet, so mid-grey stands in.
  if (mbY == 0) {
    FillBlock(dst.y, ls, 16, 128);
    FillBlock(dst.u, cs, 8, 128);
    FillBlock(dst.v, cs, 8, 128);
    return QZ264D_OK;
  }
  CopyBlock(dst.y, dst.y - static_cast<ptrdiff_t>(16) * ls, ls, 16);
  CopyBlock(dst.u, dst.u - static_cast<ptrdiff_t>(8) * cs, cs, 8);
  CopyBlock(dst.v, dst.v - static_cast<ptrdiff_t>(8) * cs, cs, 8);
  return QZ264D_OK;
}
