/* Encoder motion-compensation helpers: the half-sample planes (8.4.2.2.1),
 * chroma prediction from the interleaved plane (8.4.2.2.2), copies,
 * (de)interleaving, the 2:1 downsample, and the rate-control helpers. */
#include <math.h>

#include "h264k_enc_common.h"

/* The 6-tap filter (1, -5, 20, 20, -5, 1) over p[0], p[s], ... p[5s]. */
static inline int32_t Tap6(const uint8_t *p, int32_t s) {
  /* The weights sum to 32, so a flat area of value v gives 32 * v. The result is neither rounded
     nor clipped and ranges from -2550 to 10710, so callers must round and clip it themselves. */
  return p[0] - 5 * p[s] + 20 * p[2 * s] + 20 * p[3 * s] - 5 * p[4 * s] + p[5 * s];
}

/* Writes three planes at once: h lies half a sample right of src, v half a sample below, and hv
   half a sample in both directions. All four planes share one stride. Each sample reads two
   columns and rows before it and three after it, so src needs that much readable border around the
   width x height area. The outputs must not overlap src, since later samples still read the rows
   above. */
void McHPelFilter(uint8_t *h, uint8_t *v, uint8_t *hv, const uint8_t *src, int32_t stride, int32_t width,
                  int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t *p = src + y * stride + x;
      /* Starting at p - 2 puts the two weights of 20 on p[0] and p[1], the samples either side of
         the half position. */
      h[y * stride + x] = H264keClip1((Tap6(p - 2, 1) + 16) >> 5);
      v[y * stride + x] = H264keClip1((Tap6(p - 2 * stride, stride) + 16) >> 5);
      int32_t col[6];
      for (int32_t k = 0; k < 6; ++k) {
        col[k] = Tap6(p - 2 * stride + k - 2, stride); /* unrounded vertical sums */
      }
      /* The horizontal filter runs over the unrounded vertical sums, so the total gain is 32 * 32
         = 1024 and rounding happens once, in the shift by 10. For a flat 100 each col is 3200, j1
         is 102400 and (102400 + 512) >> 10 is 100. Filtering the already rounded v plane instead
         would give different values. j1 can reach 475320, which needs more than 16 bits. */
      const int32_t j1 = col[0] - 5 * col[1] + 20 * col[2] + 20 * col[3] - 5 * col[4] + col[5];
      hv[y * stride + x] = H264keClip1((j1 + 512) >> 10);
    }
  }
}

H264KE_ALIAS(McHPelFilter_AArch64_neon, McHPelFilter, void,
             (uint8_t *, uint8_t *, uint8_t *, const uint8_t *, int32_t, int32_t, int32_t))

void McChroma_ext_c(uint8_t *dstCb, uint8_t *dstCr, int32_t dstStride, const uint8_t *srcUV, int32_t srcStride,
                    int32_t mvx, int32_t mvy, int32_t width, int32_t height) {
  /* The vector is in eighths of a chroma sample: the low three bits are the fraction, the rest the
     whole offset. This also holds for negative vectors: mvx = -3 gives dx = 5 and mvx >> 3 = -1,
     that is -1 + 5/8 = -3/8. */
  const int32_t dx = mvx & 7, dy = mvy & 7;
  /* The four weights always sum to 64, which matches the + 32 and >> 6 below. With dx = 2 and dy =
     4 they are 24, 8, 24 and 8. */
  const int32_t wa = (8 - dx) * (8 - dy), wb = dx * (8 - dy), wc = (8 - dx) * dy, wd = dx * dy;
  /* The horizontal offset is doubled because each chroma position holds two interleaved bytes. */
  const uint8_t *base = srcUV + (mvy >> 3) * srcStride + 2 * (mvx >> 3);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *r0 = base + y * srcStride, *r1 = r0 + srcStride;
    for (int32_t x = 0; x < width; ++x) {
      for (int32_t c = 0; c < 2; ++c) {
        const int32_t i = 2 * x + c;
        /* The right neighbour of the same component is two bytes on, hence i + 2. One extra column
           and one extra row are read even where their weight is zero, so width + 1 by height + 1
           sample pairs must be readable. */
        const uint8_t out = (uint8_t)((wa * r0[i] + wb * r0[i + 2] + wc * r1[i] + wd * r1[i + 2] + 32) >> 6);
        (c == 0 ? dstCb : dstCr)[y * dstStride + x] = out;
      }
    }
  }
}

H264KE_ALIAS(McChromaTwoDst_AArch64_neon, McChroma_ext_c, void,
             (uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t, int32_t, int32_t))

void McCopyWidthEq4_Ex_AArch64_neon(uint8_t *dst, int64_t dstStride, const uint8_t *src, int64_t srcStride,
                                    int32_t height) {
  /* Exactly four bytes per row are written, so whatever lies beside the block in dst is kept. A
     height of zero copies nothing. */
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      dst[x] = src[x];
    }
    dst += dstStride;
    src += srcStride;
  }
}

/* The size is that of the destination; 2 * dstWidth by 2 * dstHeight source samples are read. */
void BilinearDownsampler_c_ext(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                               int32_t dstWidth, int32_t dstHeight) {
  for (int32_t y = 0; y < dstHeight; ++y) {
    const uint8_t *r0 = src + 2 * y * srcStride, *r1 = r0 + srcStride;
    for (int32_t x = 0; x < dstWidth; ++x) {
      /* Each 2x2 group is averaged down the columns first and then across, rounding up at both
         stages. This isn't the same as one rounded mean: for 1, 0 over 0, 0, left is 1, right is 0
         and the output is 1, while (1 + 2) >> 2 would be 0. Any other implementation must keep
         these two stages to match. */
      const int32_t left = (r0[2 * x] + r1[2 * x] + 1) >> 1;
      const int32_t right = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
      dst[y * dstStride + x] = (uint8_t)((left + right + 1) >> 1);
    }
  }
}

H264KE_ALIAS(BilinearDownsampler_AArch64_neon_ext, BilinearDownsampler_c_ext, void,
             (uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t))

void McInterleave_c(uint8_t *dstUV, int32_t dstStride, const uint8_t *cb, const uint8_t *cr, int32_t srcStride,
                    int32_t width, int32_t height) {
  /* width counts samples per component, so each output row takes 2 * width bytes. cb and cr share
     one stride. */
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      dstUV[y * dstStride + 2 * x] = cb[y * srcStride + x];
      dstUV[y * dstStride + 2 * x + 1] = cr[y * srcStride + x];
    }
  }
}

void McDeinterleave_c(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV, int32_t srcStride,
                      int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      cb[y * dstStride + x] = srcUV[y * srcStride + 2 * x];
      cr[y * dstStride + x] = srcUV[y * srcStride + 2 * x + 1];
    }
  }
}

void McStoreInterleaveCbCr_c(uint8_t *dstUV, int32_t dstStride, const uint8_t *cb, const uint8_t *cr,
                             int32_t srcStride) {
  McInterleave_c(dstUV, dstStride, cb, cr, srcStride, 8, 8);
}

void McEncCopyAndDeinterleave8x8x2_c(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV,
                                     int32_t srcStride) {
  /* The encoder and decoder entry points run the same fixed 8x8 split; each row reads 16
     interleaved bytes. */
  McDeinterleave_c(cb, cr, dstStride, srcUV, srcStride, 8, 8);
}

void McDecCopyAndDeinterleave8x8x2_c(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV,
                                     int32_t srcStride) {
  McDeinterleave_c(cb, cr, dstStride, srcUV, srcStride, 8, 8);
}

/* SSE2 forms on x86-64: h264k_enc_sse2.c. */
#if !H264KE_SSE2
H264KE_ALIAS(McStoreInterleaveChroma_AArch64_neon, McStoreInterleaveCbCr_c, void,
             (uint8_t *, int32_t, const uint8_t *, const uint8_t *, int32_t))
H264KE_ALIAS(McLoadDeinterleaveChromaEnc_AArch64_neon, McEncCopyAndDeinterleave8x8x2_c, void,
             (uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t))
H264KE_ALIAS(McLoadDeinterleaveChromaDec_AArch64_neon, McDecCopyAndDeinterleave8x8x2_c, void,
             (uint8_t *, uint8_t *, int32_t, const uint8_t *, int32_t))
#endif

/* ---- rate control helpers ------------------------------------------------ */
void WelsFloatLog2fEx_c(uint16_t *centre, int32_t lambda, float lambdaLog) {
  /* centre points at the middle of the table, which must have 8192 entries on each side. The cost
     depends only on the distance, so both signs get the same value. The loop starts at 1 and
     leaves centre[0] as it was. */
  for (int32_t d = 1; d <= 8192; ++d) {
    /* With lambda = 4, d = 1 costs 8 + lambdaLog and d = 3 costs 16 + lambdaLog. */
    const float cost = (float)(2 * lambda) * log2f((float)(d + 1)) + lambdaLog;
    /* Large costs saturate at 65535 rather than wrapping to a small value in 16 bits; smaller ones
       lose their fraction. */
    const uint16_t v = cost >= 65535.0f ? (uint16_t)65535 : (uint16_t)(int32_t)cost;
    centre[d] = v;
    centre[-d] = v;
  }
}

/* The step doubles for every 6 QP: QP 12 gives 0.85 and QP 18 gives 1.7. The result isn't rounded
   or clamped. */
double RcConvertQp2QStepExt(double qp) { return 0.85 * pow(2.0, (qp - 12.0) / 6.0); }

/* Exact inverse of the formula above, apart from floating-point rounding. qstep must be greater
   than zero for the logarithm to give a finite QP. */
double RcConvertQStep2QpExt(double qstep) { return 12.0 + 6.0 * log2(qstep / 0.85); }
