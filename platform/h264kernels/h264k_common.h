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

/* The portable 8x8-Hadamard SATD (the library's only form of it). */
int32_t H264kSatd8Hadamard8x8(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb);

#endif
