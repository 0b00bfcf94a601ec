/* Luma quarter-sample (8.4.2.2.1) and chroma eighth-sample (8.4.2.2.2)
 * interpolation, portable forms. */
#include <string.h>

#include "h264k_common.h"
#include "h264k_qpel.h"
#include "h264kernels.h"

/* 6-tap filter (1, -5, 20, 20, -5, 1) over p[-2 * step .. 3 * step]. */
static inline int32_t Tap6(const uint8_t *p, int32_t step) {
  /* The weights sum to 32, so a flat area of value v returns 32 * v. For 8-bit samples the result
     lies in -2550..10710, which is why callers must shift and clip it. */
  return p[-2 * step] - 5 * p[-step] + 20 * p[0] + 20 * p[step] - 5 * p[2 * step] + p[3 * step];
}

/* Half sample b (between x and x + 1) of a w x w block. */
H264K_INLINE void HalfH(uint8_t *out, int32_t outStride, const uint8_t *src, int32_t stride, int32_t w) {
  /* Reads two columns to the left of the block and three to the right, so those samples must exist
     in the source. */
  for (int32_t y = 0; y < w; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      /* Divides by the filter gain of 32 with rounding. An edge 0, 0, 0, 255, 255, 255 gives 16 *
         255 = 4080, and (4080 + 16) >> 5 = 128. */
      out[x] = H264kClip1((Tap6(src + x, 1) + 16) >> 5);
    }
    out += outStride;
    src += stride;
  }
}

/* Half sample h (between y and y + 1) of a w x w block. */
H264K_INLINE void HalfV(uint8_t *out, int32_t outStride, const uint8_t *src, int32_t stride, int32_t w) {
  /* Reads two rows above the block and three below it; stepping the tap by stride turns the same
     filter vertical. */
  for (int32_t y = 0; y < w; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      out[x] = H264kClip1((Tap6(src + x, stride) + 16) >> 5);
    }
    out += outStride;
    src += stride;
  }
}

/* Centre sample j from the unclipped horizontal intermediates b1. */
H264K_INLINE void HalfHV(uint8_t *out, int32_t outStride, const uint8_t *src, int32_t stride, int32_t w) {
  const int32_t h = w;
  /* Sized for w up to 16: the vertical pass needs five more rows than the block has. A larger w
     would overrun it. */
  int32_t b1[(16 + 5) * 16];
  /* Starts two rows above the block, so intermediate row y + 2 belongs to source row y. */
  const uint8_t *row = src - 2 * stride;
  for (int32_t y = 0; y < h + 5; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      b1[y * w + x] = Tap6(row + x, 1);
    }
    row += stride;
  }
  for (int32_t y = 0; y < h; ++y) {
    const int32_t *c = b1 + (y + 2) * w;
    for (int32_t x = 0; x < w; ++x) {
      /* Filtering the unrounded intermediates keeps full precision; using HalfH output instead
         would round and clip twice and change samples. The magnitude stays below 2^19, well within
         32 bits. */
      const int32_t j1 = c[x - 2 * w] - 5 * c[x - w] + 20 * c[x] + 20 * c[x + w] - 5 * c[x + 2 * w] + c[x + 3 * w];
      /* Both passes together have a gain of 32 * 32 = 1024, hence the shift by 10 and the rounding
         term 512. */
      out[x] = H264kClip1((j1 + 512) >> 10);
    }
    out += outStride;
  }
}

/* Copies a square of w by w samples. Source and destination rows must not overlap, since memcpy
   does not allow it. */
H264K_INLINE void Copy(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t stride, int32_t w) {
  for (int32_t y = 0; y < w; ++y) {
    memcpy(dst, src, (size_t)w);
    dst += dstStride;
    src += stride;
  }
}

H264K_INLINE void Avg(uint8_t *dst, int32_t dstStride, const uint8_t *a, int32_t strideA, const uint8_t *b,
                int32_t strideB, int32_t w) {
  for (int32_t y = 0; y < w; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      /* Rounds halves up: 1 and 2 average to 2. */
      dst[x] = (uint8_t)((a[x] + b[x] + 1) >> 1);
    }
    dst += dstStride;
    a += strideA;
    b += strideB;
  }
}

/* The four block functions share one signature and are told apart by position alone, so swapping
   two would still compile but give wrong samples. */
static const H264K_QPEL_OPS kQpelOps = {{Copy, HalfH, HalfV, HalfHV}, Avg};

/* The name carries the horizontal quarter offset first, then the vertical one, and both fold into
   one index: mc31 is DX = 3, DY = 1, index 1 * 4 + 3 = 7. Source and destination share a single
   stride. */
#define H264K_DEFINE_QPEL_ONE(W, DX, DY)                                                        \
  void McDec_qpel##W##_mc##DX##DY##_c_ext(uint8_t *dst, const uint8_t *src, int32_t stride) { \
    H264kQpel(&kQpelOps, dst, src, stride, W, DY * 4 + DX);                                     \
  }
#define H264K_DEFINE_QPEL(W)                                                                    \
  H264K_DEFINE_QPEL_ONE(W, 0, 0) H264K_DEFINE_QPEL_ONE(W, 1, 0) H264K_DEFINE_QPEL_ONE(W, 2, 0)  \
  H264K_DEFINE_QPEL_ONE(W, 3, 0) H264K_DEFINE_QPEL_ONE(W, 0, 1) H264K_DEFINE_QPEL_ONE(W, 1, 1)  \
  H264K_DEFINE_QPEL_ONE(W, 2, 1) H264K_DEFINE_QPEL_ONE(W, 3, 1) H264K_DEFINE_QPEL_ONE(W, 0, 2)  \
  H264K_DEFINE_QPEL_ONE(W, 1, 2) H264K_DEFINE_QPEL_ONE(W, 2, 2) H264K_DEFINE_QPEL_ONE(W, 3, 2)  \
  H264K_DEFINE_QPEL_ONE(W, 0, 3) H264K_DEFINE_QPEL_ONE(W, 1, 3) H264K_DEFINE_QPEL_ONE(W, 2, 3)  \
  H264K_DEFINE_QPEL_ONE(W, 3, 3)
/* Each size expands to all 16 quarter positions, and the literal width reaches the block functions
   as w. */
H264K_DEFINE_QPEL(16)
H264K_DEFINE_QPEL(8)
H264K_DEFINE_QPEL(4)
H264K_DEFINE_QPEL(2)

/* Chroma: ((8 - dx)(8 - dy) A + dx (8 - dy) B + (8 - dx) dy C + dx dy D + 32) >> 6. */
static void McChroma(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t w, int32_t height, int32_t dx,
                     int32_t dy) {
  /* The weights always sum to 64. For dx = 3, dy = 2 they are 30, 18, 10 and 6. The rounded result
     therefore cannot exceed 255 and needs no clip. */
  const int32_t wa = (8 - dx) * (8 - dy), wb = dx * (8 - dy), wc = (8 - dx) * dy, wd = dx * dy;
  for (int32_t y = 0; y < height; ++y) {
    /* The row below is read even when dy is 0, and column w even when dx is 0, though their
       weights are then zero. The source must hold (w + 1) x (height + 1) readable samples. */
    const uint8_t *s0 = src + y * stride, *s1 = s0 + stride;
    for (int32_t x = 0; x < w; ++x) {
      dst[x] = (uint8_t)((wa * s0[x] + wb * s0[x + 1] + wc * s1[x] + wd * s1[x + 1] + 32) >> 6);
    }
    dst += stride;
  }
}

/* Keeps the low three bits of each vector component as the eighth-sample fraction, so 11 acts as
   3. The caller must already have applied the whole-sample part to src. */
void McDec_chroma_mc8_c(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t height, int32_t dx, int32_t dy) {
  McChroma(dst, src, stride, 8, height, dx & 7, dy & 7);
}
void McDec_chroma_mc4_c(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t height, int32_t dx, int32_t dy) {
  McChroma(dst, src, stride, 4, height, dx & 7, dy & 7);
}
void McDec_chroma_mc2_c(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t height, int32_t dx, int32_t dy) {
  McChroma(dst, src, stride, 2, height, dx & 7, dy & 7);
}
/* Predicts Cb and Cr with one stride, height and vector, one plane after the other. */
#define H264K_DEFINE_CHROMA_PAIR_C(W)                                                                       \
  void McDec_chroma2_mc##W##_c_ext(uint8_t *dstCb, uint8_t *dstCr, const uint8_t *srcCb, const uint8_t *srcCr, \
                                   int32_t stride, int32_t height, int32_t dx, int32_t dy) {                  \
    McChroma(dstCb, srcCb, stride, W, height, dx & 7, dy & 7);                                                \
    McChroma(dstCr, srcCr, stride, W, height, dx & 7, dy & 7);                                                \
  }
H264K_DEFINE_CHROMA_PAIR_C(8)
H264K_DEFINE_CHROMA_PAIR_C(4)
H264K_DEFINE_CHROMA_PAIR_C(2)
#undef H264K_DEFINE_CHROMA_PAIR_C

void McDec_copy_mb_c_ext(uint8_t *dstY, uint8_t *dstU, uint8_t *dstV, const uint8_t *srcY, const uint8_t *srcU,
                         const uint8_t *srcV, int32_t stride) {
  /* The chroma planes are taken to have half the luma stride, for source and destination alike; a
     caller with another layout cannot use this copy. */
  const int32_t cs = stride / 2;
  Copy(dstY, stride, srcY, stride, 16);
  Copy(dstU, cs, srcU, cs, 8);
  Copy(dstV, cs, srcV, cs, 8);
}
/* The parentheses keep the commas of the type list inside one macro argument. */
#define H264K_CHROMA_PAIR_ARGS \
  (uint8_t *, uint8_t *, const uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t)
/* Placed outside the H264K_SSE2_MC condition, so the width-2 pair uses the portable form in either
   configuration. */
H264K_ALIAS(McDec_chroma2_mc2_neon_ext, McDec_chroma2_mc2_c_ext, void, H264K_CHROMA_PAIR_ARGS)
#if !H264K_SSE2_MC
H264K_ALIAS(McDec_chroma2_mc8_neon_ext, McDec_chroma2_mc8_c_ext, void, H264K_CHROMA_PAIR_ARGS)
H264K_ALIAS(McDec_chroma2_mc4_neon_ext, McDec_chroma2_mc4_c_ext, void, H264K_CHROMA_PAIR_ARGS)
H264K_ALIAS(McDec_copy_mb_neon_ext, McDec_copy_mb_c_ext, void,
            (uint8_t *, uint8_t *, uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t))
H264K_ALIAS(McDec_chroma_mc8_neon, McDec_chroma_mc8_c, void,
            (uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t))
H264K_ALIAS(McDec_chroma_mc4_neon, McDec_chroma_mc4_c, void,
            (uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t))
#endif
H264K_ALIAS(McDec_chroma_mc2_neon, McDec_chroma_mc2_c, void,
            (uint8_t *, const uint8_t *, int32_t, int32_t, int32_t, int32_t))

#define H264K_QPEL_ALIAS_ONE(W, XY)                                                             \
  H264K_ALIAS(McDec_qpel##W##_mc##XY##_neon_ext, McDec_qpel##W##_mc##XY##_c_ext, void,          \
              (uint8_t *, const uint8_t *, int32_t))
H264K_QPEL_ALIAS_ONE(16, 00)
H264K_QPEL_ALIAS_ONE(8, 00)
#if !H264K_SSE2_MC
#define H264K_QPEL_ALIAS(W)                                                                     \
  H264K_QPEL_ALIAS_ONE(W, 10) H264K_QPEL_ALIAS_ONE(W, 20) H264K_QPEL_ALIAS_ONE(W, 30)           \
  H264K_QPEL_ALIAS_ONE(W, 01) H264K_QPEL_ALIAS_ONE(W, 11) H264K_QPEL_ALIAS_ONE(W, 21)           \
  H264K_QPEL_ALIAS_ONE(W, 31) H264K_QPEL_ALIAS_ONE(W, 02) H264K_QPEL_ALIAS_ONE(W, 12)           \
  H264K_QPEL_ALIAS_ONE(W, 22) H264K_QPEL_ALIAS_ONE(W, 32) H264K_QPEL_ALIAS_ONE(W, 03)           \
  H264K_QPEL_ALIAS_ONE(W, 13) H264K_QPEL_ALIAS_ONE(W, 23) H264K_QPEL_ALIAS_ONE(W, 33)
H264K_QPEL_ALIAS(16)
H264K_QPEL_ALIAS(8)
#endif
