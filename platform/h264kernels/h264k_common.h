/* Helpers shared by the kernel sources. */
#ifndef H264K_COMMON_H
#define H264K_COMMON_H

#include <stdint.h>

/* SSE2 forms replace some vector names on x86-64 (bit-exact with _c). */
#if defined(__SSE2__) && !defined(H264K_NO_SIMD)
#define H264K_SSE2 1
#else
#define H264K_SSE2 0
#endif
/* Families that have SSE2 forms. */
#define H264K_SSE2_MC H264K_SSE2
#define H264K_SSE2_IDCT H264K_SSE2
#define H264K_SSE2_DEBLOCK H264K_SSE2
#define H264K_SSE2_SATD H264K_SSE2

/* Helpers specialised into each fixed-size kernel. */
#define H264K_INLINE static inline __attribute__((always_inline))

/* A vector name that is the portable function itself. */
#define H264K_ALIAS(name, target, ret, args) ret name args __attribute__((alias(#target)));

static inline uint8_t H264kClip1(int32_t v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v)); }
static inline int32_t H264kClip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }
static inline int32_t H264kAbs(int32_t v) { return v < 0 ? -v : v; }

/* One 1-D 8-point inverse transform (8.5.12.2, 8x8): out[k * o] from
 * d[k * s], k = 0..7. */
static inline void H264kIdct8(int32_t *out, int32_t o, const int32_t *d, int32_t s) {
  const int32_t d0 = d[0], d1 = d[s], d2 = d[2 * s], d3 = d[3 * s];
  const int32_t d4 = d[4 * s], d5 = d[5 * s], d6 = d[6 * s], d7 = d[7 * s];
  const int32_t e0 = d0 + d4;
  const int32_t e1 = -d3 + d5 - d7 - (d7 >> 1);
  const int32_t e2 = d0 - d4;
  const int32_t e3 = d1 + d7 - d3 - (d3 >> 1);
  const int32_t e4 = (d2 >> 1) - d6;
  const int32_t e5 = -d1 + d7 + d5 + (d5 >> 1);
  const int32_t e6 = d2 + (d6 >> 1);
  const int32_t e7 = d3 + d5 + d1 + (d1 >> 1);
  const int32_t f0 = e0 + e6;
  const int32_t f1 = e1 + (e7 >> 2);
  const int32_t f2 = e2 + e4;
  const int32_t f3 = e3 + (e5 >> 2);
  const int32_t f4 = e2 - e4;
  const int32_t f5 = (e3 >> 2) - e5;
  const int32_t f6 = e0 - e6;
  const int32_t f7 = e7 - (e1 >> 2);
  out[0] = f0 + f7;
  out[o] = f2 + f5;
  out[2 * o] = f4 + f3;
  out[3 * o] = f6 + f1;
  out[4 * o] = f6 - f1;
  out[5 * o] = f4 - f3;
  out[6 * o] = f2 - f5;
  out[7 * o] = f0 - f7;
}

/* The portable 8x8-Hadamard SATD (the library's only form of it). */
int32_t H264kSatd8Hadamard8x8(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb);

#endif
