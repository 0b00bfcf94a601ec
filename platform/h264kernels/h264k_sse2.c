/* SSE2 forms of the hot kernels, exported under the vector names. Each gives
 * the portable form's results bit for bit: the same integer formulas, with
 * 32-bit intermediates wherever the portable form's values can leave the
 * 16-bit range (centre half sample, inverse transforms). */
#include "h264k_common.h"
#include "h264kernels.h"

#if H264K_SSE2
#include <emmintrin.h>

/* ---- luma interpolation ------------------------------------------------ */

static inline __m128i Load8(const uint8_t *p) { return _mm_loadl_epi64((const __m128i *)(const void *)p); }
static inline __m128i Load16(const uint8_t *p) { return _mm_loadu_si128((const __m128i *)(const void *)p); }
static inline void Store8(uint8_t *p, __m128i v) { _mm_storel_epi64((__m128i *)(void *)p, v); }
static inline void Store16(uint8_t *p, __m128i v) { _mm_storeu_si128((__m128i *)(void *)p, v); }

/* (a + f) - 5 (b + e) + 20 (c + d) on 16-bit lanes. */
static inline __m128i Tap6Epi16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f) {
  const __m128i cd = _mm_add_epi16(c, d), be = _mm_add_epi16(b, e);
  const __m128i t = _mm_sub_epi16(_mm_slli_epi16(cd, 2), be); /* 4 cd - be */
  return _mm_add_epi16(_mm_add_epi16(a, f), _mm_add_epi16(t, _mm_slli_epi16(t, 2))); /* + 5 t */
}

/* Unclipped horizontal intermediates b1 of 8 samples at p (16-bit). */
static inline __m128i HTap8(const uint8_t *p) {
  const __m128i z = _mm_setzero_si128();
  return Tap6Epi16(_mm_unpacklo_epi8(Load8(p - 2), z), _mm_unpacklo_epi8(Load8(p - 1), z),
                   _mm_unpacklo_epi8(Load8(p), z), _mm_unpacklo_epi8(Load8(p + 1), z),
                   _mm_unpacklo_epi8(Load8(p + 2), z), _mm_unpacklo_epi8(Load8(p + 3), z));
}

/* Unclipped vertical intermediates h1 of 8 samples at p. */
static inline __m128i VTap8(const uint8_t *p, int32_t s) {
  const __m128i z = _mm_setzero_si128();
  return Tap6Epi16(_mm_unpacklo_epi8(Load8(p - 2 * s), z), _mm_unpacklo_epi8(Load8(p - s), z),
                   _mm_unpacklo_epi8(Load8(p), z), _mm_unpacklo_epi8(Load8(p + s), z),
                   _mm_unpacklo_epi8(Load8(p + 2 * s), z), _mm_unpacklo_epi8(Load8(p + 3 * s), z));
}

/* Clip1((x + 16) >> 5) of two 8-lane vectors into 16 bytes. */
static inline __m128i Round5(__m128i lo, __m128i hi) {
  const __m128i r = _mm_set1_epi16(16);
  return _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(lo, r), 5), _mm_srai_epi16(_mm_add_epi16(hi, r), 5));
}

static void HalfHSse2(uint8_t *out, int32_t os, const uint8_t *src, int32_t stride, int32_t w) {
  for (int32_t y = 0; y < w; ++y) {
    if (w == 16) {
      Store16(out, Round5(HTap8(src), HTap8(src + 8)));
    } else {
      Store8(out, Round5(HTap8(src), _mm_setzero_si128()));
    }
    out += os;
    src += stride;
  }
}

static void HalfVSse2(uint8_t *out, int32_t os, const uint8_t *src, int32_t stride, int32_t w) {
  for (int32_t y = 0; y < w; ++y) {
    if (w == 16) {
      Store16(out, Round5(VTap8(src, stride), VTap8(src + 8, stride)));
    } else {
      Store8(out, Round5(VTap8(src, stride), _mm_setzero_si128()));
    }
    out += os;
    src += stride;
  }
}

/* j1 = (a + f) - 5 (b + e) + 20 (c + d) of 16-bit b1 values, in 32 bits;
 * Clip1((j1 + 512) >> 10) of 8 lanes, as 16-bit lanes. */
static inline __m128i CentreTap(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f) {
  const __m128i k = _mm_set_epi16(-5, 20, -5, 20, -5, 20, -5, 20);
  const __m128i r = _mm_set1_epi32(512);
  const __m128i cd = _mm_add_epi16(c, d), be = _mm_add_epi16(b, e), af = _mm_add_epi16(a, f);
  /* cd, be, af each fit 16 bits; the weighted sum does not. */
  __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(cd, be), k);
  __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(cd, be), k);
  lo = _mm_add_epi32(lo, _mm_srai_epi32(_mm_unpacklo_epi16(af, af), 16));
  hi = _mm_add_epi32(hi, _mm_srai_epi32(_mm_unpackhi_epi16(af, af), 16));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, r), 10);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, r), 10);
  return _mm_packs_epi32(lo, hi);
}

static void HalfHVSse2(uint8_t *out, int32_t os, const uint8_t *src, int32_t stride, int32_t w) {
  __m128i b1[21][2];
  const uint8_t *row = src - 2 * stride;
  for (int32_t y = 0; y < w + 5; ++y) {
    b1[y][0] = HTap8(row);
    b1[y][1] = w == 16 ? HTap8(row + 8) : _mm_setzero_si128();
    row += stride;
  }
  for (int32_t y = 0; y < w; ++y) {
    const __m128i lo = CentreTap(b1[y][0], b1[y + 1][0], b1[y + 2][0], b1[y + 3][0], b1[y + 4][0], b1[y + 5][0]);
    if (w == 16) {
      const __m128i hi =
          CentreTap(b1[y][1], b1[y + 1][1], b1[y + 2][1], b1[y + 3][1], b1[y + 4][1], b1[y + 5][1]);
      Store16(out, _mm_packus_epi16(lo, hi));
    } else {
      Store8(out, _mm_packus_epi16(lo, lo));
    }
    out += os;
  }
}

static void AvgSse2(uint8_t *dst, int32_t ds, const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb,
                    int32_t w) {
  for (int32_t y = 0; y < w; ++y) {
    if (w == 16) {
      Store16(dst, _mm_avg_epu8(Load16(a), Load16(b)));
    } else {
      Store8(dst, _mm_avg_epu8(Load8(a), Load8(b)));
    }
    dst += ds;
    a += sa;
    b += sb;
  }
}

static void McLumaSse2(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t w, int32_t dx, int32_t dy) {
  enum { P = 16 };
  uint8_t b[P * P], hv[P * P], j[P * P];
  switch (dy * 4 + dx) {
  case 0:
    for (int32_t y = 0; y < w; ++y) {
      if (w == 16) {
        Store16(dst + y * stride, Load16(src + y * stride));
      } else {
        Store8(dst + y * stride, Load8(src + y * stride));
      }
    }
    break;
  case 1:
    HalfHSse2(b, P, src, stride, w);
    AvgSse2(dst, stride, src, stride, b, P, w);
    break;
  case 2:
    HalfHSse2(dst, stride, src, stride, w);
    break;
  case 3:
    HalfHSse2(b, P, src, stride, w);
    AvgSse2(dst, stride, src + 1, stride, b, P, w);
    break;
  case 4:
    HalfVSse2(hv, P, src, stride, w);
    AvgSse2(dst, stride, src, stride, hv, P, w);
    break;
  case 8:
    HalfVSse2(dst, stride, src, stride, w);
    break;
  case 12:
    HalfVSse2(hv, P, src, stride, w);
    AvgSse2(dst, stride, src + stride, stride, hv, P, w);
    break;
  case 10:
    HalfHVSse2(dst, stride, src, stride, w);
    break;
  case 5:
  case 7:
  case 13:
  case 15:
    HalfHSse2(b, P, src + (dy == 3 ? stride : 0), stride, w);
    HalfVSse2(hv, P, src + (dx == 3 ? 1 : 0), stride, w);
    AvgSse2(dst, stride, b, P, hv, P, w);
    break;
  case 6:
  case 14:
    HalfHSse2(b, P, src + (dy == 3 ? stride : 0), stride, w);
    HalfHVSse2(j, P, src, stride, w);
    AvgSse2(dst, stride, b, P, j, P, w);
    break;
  case 9:
  case 11:
    HalfVSse2(hv, P, src + (dx == 3 ? 1 : 0), stride, w);
    HalfHVSse2(j, P, src, stride, w);
    AvgSse2(dst, stride, hv, P, j, P, w);
    break;
  default:
    break;
  }
}

#define H264K_DEFINE_QPEL_SSE2_ONE(W, DX, DY)                                                      \
  void McDec_qpel##W##_mc##DX##DY##_neon_ext(uint8_t *dst, const uint8_t *src, int32_t stride) { \
    McLumaSse2(dst, src, stride, W, DX, DY);                                                       \
  }
#define H264K_DEFINE_QPEL_SSE2(W)                                                                               \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 0, 0) H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 0) H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 0)   \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 0) H264K_DEFINE_QPEL_SSE2_ONE(W, 0, 1) H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 1)   \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 1) H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 1) H264K_DEFINE_QPEL_SSE2_ONE(W, 0, 2)   \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 2) H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 2) H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 2)   \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 0, 3) H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 3) H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 3)   \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 3)
H264K_DEFINE_QPEL_SSE2(16)
H264K_DEFINE_QPEL_SSE2(8)

#endif
