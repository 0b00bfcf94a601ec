/* SSE2 forms of the encoder's SAD and SSD vector names (x86-64), bit-exact
 * with the portable kernels: integer sums in another order. Each load reads
 * only the samples of its row (4, 8 or 16 bytes). */
#include "h264k_enc_common.h"

#if H264KE_SSE2
#include <emmintrin.h>
#include <string.h>

static inline __m128i Load4(const uint8_t *p) {
  int32_t v;
  memcpy(&v, p, sizeof v);
  return _mm_cvtsi32_si128(v);
}
static inline __m128i Load8(const uint8_t *p) { return _mm_loadl_epi64((const __m128i *)(const void *)p); }
static inline __m128i Load16(const uint8_t *p) { return _mm_loadu_si128((const __m128i *)(const void *)p); }

/* Rows of w bytes (4, 8 or 16), two 64-bit partial sums. */
static inline int32_t SadSse2(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t w, int32_t h) {
  __m128i acc = _mm_setzero_si128();
  for (int32_t y = 0; y < h; ++y) {
    const __m128i va = w == 16 ? Load16(a) : (w == 8 ? Load8(a) : Load4(a));
    const __m128i vb = w == 16 ? Load16(b) : (w == 8 ? Load8(b) : Load4(b));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
    a += sa;
    b += sb;
  }
  return _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_srli_si128(acc, 8));
}

static inline int32_t SsdSse2(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t w, int32_t h) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = _mm_setzero_si128();
  for (int32_t y = 0; y < h; ++y) {
    const __m128i va = w == 16 ? Load16(a) : (w == 8 ? Load8(a) : Load4(a));
    const __m128i vb = w == 16 ? Load16(b) : (w == 8 ? Load8(b) : Load4(b));
    const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(dlo, dlo));
    if (w == 16) {
      const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(dhi, dhi));
    }
    a += sa;
    b += sb;
  }
  acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 8));
  acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
  return _mm_cvtsi128_si32(acc);
}

#define H264KE_DEFINE_SSE2(W, H)                                                                               \
  int32_t WelsSampleSad##W##x##H##_AArch64_neon(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) {  \
    return SadSse2(a, sa, b, sb, W, H);                                                                        \
  }                                                                                                            \
  int32_t WelsSampleSsd##W##x##H##_AArch64_neon(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) {  \
    return SsdSse2(a, sa, b, sb, W, H);                                                                        \
  }                                                                                                            \
  void WelsSampleSad##W##x##H##M3_AArch64_neon(const uint8_t *src, int32_t srcStride, const uint8_t *const *cand, \
                                               int32_t candStride, int32_t *cost) {                            \
    for (int32_t k = 0; k < 3; ++k) {                                                                          \
      cost[k] = SadSse2(src, srcStride, cand[k], candStride, W, H);                                            \
    }                                                                                                          \
  }                                                                                                            \
  void WelsSampleSad##W##x##H##M4_AArch64_neon(const uint8_t *src, int32_t srcStride, const uint8_t *const *cand, \
                                               int32_t candStride, int32_t *cost) {                            \
    for (int32_t k = 0; k < 4; ++k) {                                                                          \
      cost[k] = SadSse2(src, srcStride, cand[k], candStride, W, H);                                            \
    }                                                                                                          \
  }
H264KE_DEFINE_SSE2(16, 16)
H264KE_DEFINE_SSE2(16, 8)
H264KE_DEFINE_SSE2(8, 16)
H264KE_DEFINE_SSE2(8, 8)
H264KE_DEFINE_SSE2(8, 4)
H264KE_DEFINE_SSE2(4, 8)
H264KE_DEFINE_SSE2(4, 4)
#endif
