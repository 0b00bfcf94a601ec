/* Rounded averages and the zero fill. */
#include <string.h>

#include "h264kernels.h"

/* Blends two pixel blocks by a weight in 64ths, and clears memory. One static loop does the
   blending for the fixed-size functions that the macro generates, each passing its own width and
   height. */
static void PixelAvg(uint8_t *dst, int32_t dstStride, const uint8_t *a, int32_t strideA, const uint8_t *b,
                     int32_t strideB, int32_t weight, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      /* Adding 32 rounds to nearest: 10 and 13 at weight 32 give 768 >> 6 = 12. Weights 0 to 64
         keep the result within a byte. */
      dst[x] = (uint8_t)((a[x] * weight + b[x] * (64 - weight) + 32) >> 6);
    }
    dst += dstStride;
    a += strideA;
    b += strideB;
  }
}

#define H264K_DEFINE_AVG(W, H)                                                                          \
  void WelsPixelAvg##W##x##H##_Ex_AArch64_neon(uint8_t *dst, int32_t dstStride, const uint8_t *a,        \
                                               int32_t strideA, const uint8_t *b, int32_t strideB,       \
                                               int32_t weight) {                                         \
    PixelAvg(dst, dstStride, a, strideA, b, strideB, weight, W, H);                                      \
  }
H264K_DEFINE_AVG(16, 16)
H264K_DEFINE_AVG(16, 8)
H264K_DEFINE_AVG(8, 16)
H264K_DEFINE_AVG(8, 8)
H264K_DEFINE_AVG(8, 4)
H264K_DEFINE_AVG(4, 8)
H264K_DEFINE_AVG(4, 4)

void WelsSetMemZero_AArch64_neon(void *dst, int32_t size) {
  /* A negative size would become huge once cast to size_t. */
  if (dst != NULL && size > 0) {
    memset(dst, 0, (size_t)size);
  }
}
