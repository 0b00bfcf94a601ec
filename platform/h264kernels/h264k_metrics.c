/* Block metrics: SAD, SATD (4x4 Hadamard) and the 8x8-Hadamard SATD. */
#include "h264k_common.h"
#include "h264kernels.h"

static int32_t Sad(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t w, int32_t h) {
  int32_t s = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      s += H264kAbs(a[x] - b[x]);
    }
    a += sa;
    b += sb;
  }
  return s;
}

/* Sum of the absolute values of the 4x4 Hadamard transform of a - b. */
static int32_t Hadamard4Sum(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) {
  int32_t t[16];
  for (int32_t y = 0; y < 4; ++y) {
    const int32_t d0 = a[y * sa] - b[y * sb], d1 = a[y * sa + 1] - b[y * sb + 1];
    const int32_t d2 = a[y * sa + 2] - b[y * sb + 2], d3 = a[y * sa + 3] - b[y * sb + 3];
    const int32_t s01 = d0 + d1, m01 = d0 - d1, s23 = d2 + d3, m23 = d2 - d3;
    t[4 * y + 0] = s01 + s23;
    t[4 * y + 1] = s01 - s23;
    t[4 * y + 2] = m01 - m23;
    t[4 * y + 3] = m01 + m23;
  }
  int32_t s = 0;
  for (int32_t x = 0; x < 4; ++x) {
    const int32_t s01 = t[x] + t[4 + x], m01 = t[x] - t[4 + x];
    const int32_t s23 = t[8 + x] + t[12 + x], m23 = t[8 + x] - t[12 + x];
    s += H264kAbs(s01 + s23) + H264kAbs(s01 - s23) + H264kAbs(m01 - m23) + H264kAbs(m01 + m23);
  }
  return s;
}

/* The sum over all 4x4 sub-blocks, halved once: (sum + 1) >> 1. */
static int32_t Satd(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t w, int32_t h) {
  int32_t s = 0;
  for (int32_t y = 0; y < h; y += 4) {
    for (int32_t x = 0; x < w; x += 4) {
      s += Hadamard4Sum(a + y * sa + x, sa, b + y * sb + x, sb);
    }
  }
  return (s + 1) >> 1;
}

#define H264K_DEFINE_METRIC(W, H)                                                                   \
  int32_t WelsSampleSad##W##x##H##_c(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) {  \
    return Sad(a, sa, b, sb, W, H);                                                                 \
  }                                                                                                 \
  int32_t WelsSampleSatd##W##x##H##_c(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) { \
    return Satd(a, sa, b, sb, W, H);                                                                \
  }
H264K_DEFINE_METRIC(16, 16)
H264K_DEFINE_METRIC(16, 8)
H264K_DEFINE_METRIC(8, 16)
H264K_DEFINE_METRIC(8, 8)
H264K_DEFINE_METRIC(8, 4)
H264K_DEFINE_METRIC(4, 8)
H264K_DEFINE_METRIC(4, 4)

/* 8x8 Hadamard SATD: the sum of the absolute values of the 8x8 Hadamard
 * transform (rows, then columns, unnormalised) of a - b, divided by four
 * with rounding ((sum + 2) >> 2), close to the 4x4 form's scale. */
/* In-place 8-point Hadamard butterflies of d[0], d[step], ... d[7 * step]. */
static void Hadamard8(int32_t *d, int32_t step) {
  for (int32_t len = 1; len < 8; len <<= 1) {
    for (int32_t i = 0; i < 8; i += 2 * len) {
      for (int32_t k = i; k < i + len; ++k) {
        const int32_t u = d[k * step], v = d[(k + len) * step];
        d[k * step] = u + v;
        d[(k + len) * step] = u - v;
      }
    }
  }
}

int32_t H264kSatd8Hadamard8x8(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) {
  int32_t t[64];
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      t[8 * y + x] = a[y * sa + x] - b[y * sb + x];
    }
    Hadamard8(t + 8 * y, 1);
  }
  int32_t s = 0;
  for (int32_t x = 0; x < 8; ++x) {
    Hadamard8(t + x, 8);
    for (int32_t y = 0; y < 8; ++y) {
      s += H264kAbs(t[8 * y + x]);
    }
  }
  return (s + 2) >> 2;
}

#if !H264K_SSE2_SATD
H264K_ALIAS(WelsSampleSatd8_8x8_AArch64_neon, H264kSatd8Hadamard8x8, int32_t,
            (const uint8_t *, int32_t, const uint8_t *, int32_t))
#endif
