// Motion compensation of inter macroblocks and the reference samples it
// reads. A reference picture keeps its full-sample luma plane and three
// half-sample planes of the same layout (h right of, v below, hv diagonal
// to the full sample at the same offset); h and v samples are made block by
// block when a quarter-sample position needs them, never for whole
// pictures. The border extension replicates the edge samples of every
// reconstructed row into the margins, so that vectors may point up to 24
// samples outside the picture and read what clause 8.4.2.2's clamped sample
// positions give.
#include <assert.h>
#include <string.h>

#include "qz264e_internal.h"
#include "secbnd.h"

namespace {

enum { kFull = 0, kHalfH = 1, kHalfV = 2, kHalfHV = 3 };

// Plane of the first and of the second source by the quarter-sample
// fraction 4 * (my & 3) + (mx & 3) (8.4.2.2.1: a, c, d, n and e, g, p, r
// are averages of two full or half samples; b, h, j stand alone).
const uint8_t kFirstPlane[16] = {0, 1, 1, 1, 0, 1, 1, 1, 2, 3, 3, 3, 0, 1, 1, 1};
const uint8_t kSecondPlane[16] = {0, 0, 0, 0, 2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 3, 2};

struct QpelSources {
  int32_t plane0, plane1;
  int64_t off0, off1;  // from the partition position in the planes
  bool average;
};

QpelSources Sources(int32_t mx, int32_t my, int32_t stride) {
  QpelSources s;
  const int32_t idx = 4 * (my & 3) + (mx & 3);
  const int64_t base = (mx >> 2) + (int64_t)(my >> 2) * stride;
  s.plane0 = kFirstPlane[idx];
  s.off0 = base + ((my & 3) == 3 ? stride : 0);
  s.plane1 = kSecondPlane[idx];
  s.off1 = base + ((mx & 3) == 3 ? 1 : 0);
  s.average = ((mx | my) & 1) != 0;
  return s;
}

// Makes the half samples of one source area of the partition in place:
// h over (width + 1) x height, v over width x height, from the full plane.
void MakeHalfArea(const QZ264E_DSP_FXN *t, QZ264E_ME_CTX *me, int32_t plane, int64_t off) {
  const int32_t w = (int32_t)me->iWidth;
  const int32_t h = (int32_t)me->iHeight;
  if (plane == kHalfH) {
    t->pfMcHorVer20(me->apRefY[kFull] + off, me->iStrideY, me->apRefY[kHalfH] + off, me->iStrideY, w + 1, h);
  } else if (plane == kHalfV) {
    t->pfMcHorVer02(me->apRefY[kFull] + off, me->iStrideY, me->apRefY[kHalfV] + off, me->iStrideY, w, h);
  }
  // The full plane needs nothing; the centre plane is never read by the
  // vectors the analysis makes (full samples moved by one quarter at most).
  assert(plane != kHalfHV);
}

void RowCopy(const QZ264E_DSP_FXN *t, uint8_t *dst, const uint8_t *src, int32_t bytes) {
  if (t->pfRowCopy != nullptr) {
    t->pfRowCopy(dst, src, bytes);
  } else {
    memcpy_s(dst, (size_t)bytes, src, (size_t)bytes);
  }
}

// Left and right margins of interleaved chroma rows: the first and the last
// Cb/Cr pair repeated over margin bytes.
void PadPairEdges(uint8_t *rowStart, const QZ264E_PAD_PARAM *p) {
  for (int32_t r = 0; r < p->iRows; ++r) {
    uint8_t *row = rowStart + (int64_t)r * p->iStride;
    const uint8_t cb0 = row[0], cr0 = row[1];
    const uint8_t cbN = row[p->iWidth - 2], crN = row[p->iWidth - 1];
    for (int32_t k = 0; k < p->iMargin; k += 2) {
      row[-p->iMargin + k] = cb0;
      row[-p->iMargin + k + 1] = cr0;
      row[p->iWidth + k] = cbN;
      row[p->iWidth + k + 1] = crN;
    }
  }
}

struct Planes {
  uint8_t *y;   // picture origin
  uint8_t *uv;
  int32_t ys, cs;
  int32_t width, height;  // luma samples
};

bool PicturePlanes(QZ264E_SLICE_CONTEXT *ctx, Planes *p) {
  if (ctx == nullptr || ctx->fs.pCurPic == nullptr || ctx->fs.pCurPic->apY[0] == nullptr ||
      ctx->fs.pCurPic->pUV == nullptr) {
    return false;
  }
  const QZ264E_PICTURE *pic = ctx->fs.pCurPic;
  p->ys = ctx->cfg.iLumaStride;
  p->cs = ctx->cfg.iChromaStride;
  p->y = pic->apY[0] + (int64_t)QZ264E_PAD_Y * p->ys + QZ264E_PAD_Y;
  p->uv = pic->pUV + (int64_t)QZ264E_PAD_UV * p->cs + 2 * QZ264E_PAD_UV;
  p->width = ctx->cfg.iCodedWidth;
  p->height = ctx->cfg.iCodedHeight;
  return p->width > 0 && p->height > 0;
}

// Left and right margins of luma rows [first, end) and chroma rows
// [cfirst, cend).
void PadSides(const Planes &p, int32_t first, int32_t end, int32_t cfirst, int32_t cend) {
  if (end > first) {
    const QZ264E_PAD_PARAM y = {QZ264E_PAD_Y, p.width, end - first, p.ys};
    QZ264E_PadRowEdges(p.y + (int64_t)first * p.ys, &y);
  }
  if (cend > cfirst) {
    const QZ264E_PAD_PARAM c = {2 * QZ264E_PAD_UV, p.width, cend - cfirst, p.cs};
    PadPairEdges(p.uv + (int64_t)cfirst * p.cs, &c);
  }
}

void PadTopRows(const QZ264E_DSP_FXN *t, const Planes &p) {
  const uint8_t *rowY = p.y - QZ264E_PAD_Y;
  for (int32_t r = 1; r <= QZ264E_PAD_Y; ++r) RowCopy(t, (uint8_t *)rowY - (int64_t)r * p.ys, rowY, p.ys);
  const uint8_t *rowUV = p.uv - 2 * QZ264E_PAD_UV;
  for (int32_t r = 1; r <= QZ264E_PAD_UV; ++r) RowCopy(t, (uint8_t *)rowUV - (int64_t)r * p.cs, rowUV, p.cs);
}

void PadBottomRows(const QZ264E_DSP_FXN *t, const Planes &p) {
  const uint8_t *rowY = p.y - QZ264E_PAD_Y + (int64_t)(p.height - 1) * p.ys;
  for (int32_t r = 1; r <= QZ264E_PAD_Y; ++r) RowCopy(t, (uint8_t *)rowY + (int64_t)r * p.ys, rowY, p.ys);
  const uint8_t *rowUV = p.uv - 2 * QZ264E_PAD_UV + (int64_t)(p.height / 2 - 1) * p.cs;
  for (int32_t r = 1; r <= QZ264E_PAD_UV; ++r) RowCopy(t, (uint8_t *)rowUV + (int64_t)r * p.cs, rowUV, p.cs);
}

// Luma and chroma of one partition of the decided macroblock into the
// prediction buffers; (x, y) its luma offset in the macroblock.
void McPartition(QZ264E_SLICE_CONTEXT *ctx, const QZ264E_ME_CTX *me, int32_t x, int32_t y, int32_t cw, int32_t ch) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_McLuma(me, mb->pPredY + x + 32 * y);
  const int32_t c = x / 2 + 32 * (y / 2);
  ctx->dsp.pfMcChroma(mb->pPredCb + c, mb->pPredCr + c, 32, me->pRefUV, me->iStrideC, me->stMv[0], me->stMv[1], cw,
                      ch);
}

}  // namespace

const uint8_t *QZ264E_GetRefQpel(const QZ264E_ME_CTX *me, uint32_t mv, int32_t *stride) {
  const int32_t mx = (int16_t)(mv & 0xFFFFu);
  const int32_t my = (int16_t)(mv >> 16);
  const QpelSources s = Sources(mx, my, me->iStrideY);
  const uint8_t *first = me->apRefY[s.plane0] + s.off0;
  if (!s.average) {
    *stride = me->iStrideY;
    return first;
  }
  me->pfAvg(me->pucPredY, 32, first, me->iStrideY, me->apRefY[s.plane1] + s.off1, me->iStrideY, 32);
  *stride = 32;
  return me->pucPredY;
}

void QZ264E_McLuma(const QZ264E_ME_CTX *me, uint8_t *dst) {
  const QpelSources s = Sources(me->stMv[0], me->stMv[1], me->iStrideY);
  const uint8_t *first = me->apRefY[s.plane0] + s.off0;
  if (!s.average) {
    me->pfCopy(dst, 32, first, me->iStrideY, (int32_t)me->iHeight);
  } else {
    me->pfAvg(dst, 32, first, me->iStrideY, me->apRefY[s.plane1] + s.off1, me->iStrideY, 32);
  }
}

void QZ264E_McLuma_FQMC(QZ264E_SLICE_CONTEXT *ctx, QZ264E_ME_CTX *me, uint8_t *dst) {
  const int32_t mx = me->stMv[0];
  const int32_t my = me->stMv[1];
  if (((mx | my) & 3) != 0) {
    const QpelSources s = Sources(mx, my, me->iStrideY);
    MakeHalfArea(&ctx->dsp, me, s.plane0, s.off0);
    if (s.average) MakeHalfArea(&ctx->dsp, me, s.plane1, s.off1);
  }
  QZ264E_McLuma(me, dst);
}

void QZ264E_MbMcP(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const int32_t part = mb->iMbType == QZ264E_MB_PSKIP ? QZ264E_PART_16x16 : mb->iPartition;
  if (part == QZ264E_PART_16x16) {
    // A P_Skip or 16x16 vector need not come from a refinement that made
    // its half samples: they are made here.
    QZ264E_ME_CTX *me = &mb->st16x16;
    QZ264E_McLuma_FQMC(ctx, me, mb->pPredY);
    if (me->stMv[0] == 0 && me->stMv[1] == 0) {
      ctx->dsp.pfLoadDeinterleaveChromaDec(mb->pPredCb, mb->pPredCr, 32, me->pRefUV, me->iStrideC);
    } else {
      ctx->dsp.pfMcChroma(mb->pPredCb, mb->pPredCr, 32, me->pRefUV, me->iStrideC, me->stMv[0], me->stMv[1], 8, 8);
    }
  } else if (part == QZ264E_PART_16x8) {
    McPartition(ctx, &mb->astPart[0], 0, 0, 8, 4);
    McPartition(ctx, &mb->astPart[1], 0, 8, 8, 4);
  } else if (part == QZ264E_PART_8x16) {
    McPartition(ctx, &mb->astPart[0], 0, 0, 4, 8);
    McPartition(ctx, &mb->astPart[1], 8, 0, 4, 8);
  } else {
    for (int32_t b = 0; b < 4; ++b) McPartition(ctx, &mb->astPart[b], 8 * (b & 1), 8 * (b >> 1), 4, 4);
  }
}

void QZ264E_PadRowEdges(uint8_t *rowStart, const QZ264E_PAD_PARAM *p) {
  if (rowStart == nullptr || p == nullptr || p->iWidth < 1) return;
  for (int32_t r = 0; r < p->iRows; ++r) {
    uint8_t *row = rowStart + (int64_t)r * p->iStride;
    memset(row - p->iMargin, row[0], (size_t)p->iMargin);
    memset(row + p->iWidth, row[p->iWidth - 1], (size_t)p->iMargin);
  }
}

void QZ264E_FilterHPelRawForTop(QZ264E_SLICE_CONTEXT *ctx) {
  Planes p;
  if (!PicturePlanes(ctx, &p)) return;
  PadSides(p, 0, 12 < p.height ? 12 : p.height, 0, 6 < p.height / 2 ? 6 : p.height / 2);
  PadTopRows(&ctx->dsp, p);
}

void QZ264E_FilterHPelRawForMiddle(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow) {
  Planes p;
  if (!PicturePlanes(ctx, &p)) return;
  PadSides(p, 16 * mbRow - 4, 16 * mbRow + 12, 8 * mbRow - 2, 8 * mbRow + 6);
}

void QZ264E_FilterHPelRawForBottom(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow) {
  Planes p;
  if (!PicturePlanes(ctx, &p)) return;
  // A picture of one macroblock row has had its rows 0..11 extended by the
  // top step already.
  const int32_t first = mbRow > 0 ? 16 * mbRow - 4 : 12;
  const int32_t cfirst = mbRow > 0 ? 8 * mbRow - 2 : 6;
  PadSides(p, first, 16 * mbRow + 16, cfirst, 8 * mbRow + 8);
  PadBottomRows(&ctx->dsp, p);
}

void QZ264E_FilterHPelRaw(QZ264E_SLICE_CONTEXT *ctx, int32_t mbRow) {
  if (ctx == nullptr) return;
  const int32_t rows = ctx->cfg.iMbHeight;
  if (mbRow < 0 || mbRow >= rows) return;
  if (mbRow == 0) QZ264E_FilterHPelRawForTop(ctx);
  if (mbRow == rows - 1) {
    QZ264E_FilterHPelRawForBottom(ctx, mbRow);
  } else if (mbRow > 0) {
    QZ264E_FilterHPelRawForMiddle(ctx, mbRow);
  }
}
