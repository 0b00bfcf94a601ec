/* SSE2 forms of the hot kernels, exported under the vector names. Each gives
 * the portable form's results bit for bit: the same integer formulas, with
 * 32-bit intermediates wherever the portable form's values can leave the
 * 16-bit range (centre half sample, inverse transforms). */
#include "h264k_common.h"
#include "h264kernels.h"

#if H264K_SSE2
#include <emmintrin.h>
#include <string.h>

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

/* ---- inverse transforms ------------------------------------------------
 * A stored coefficient row (transposed storage) is a column of c, so the
 * first (row) pass is element-wise across stored rows; one transpose turns
 * the lanes for the column pass. All in 32-bit lanes. */

static inline __m128i Widen4(const int16_t *p) {
  const __m128i v = _mm_loadl_epi64((const __m128i *)(const void *)p);
  return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

static inline void Transpose4x4Epi32(__m128i *r0, __m128i *r1, __m128i *r2, __m128i *r3) {
  const __m128i t0 = _mm_unpacklo_epi32(*r0, *r1), t1 = _mm_unpackhi_epi32(*r0, *r1);
  const __m128i t2 = _mm_unpacklo_epi32(*r2, *r3), t3 = _mm_unpackhi_epi32(*r2, *r3);
  *r0 = _mm_unpacklo_epi64(t0, t2);
  *r1 = _mm_unpackhi_epi64(t0, t2);
  *r2 = _mm_unpacklo_epi64(t1, t3);
  *r3 = _mm_unpackhi_epi64(t1, t3);
}

static inline void Idct4Epi32(__m128i *v) {
  const __m128i e0 = _mm_add_epi32(v[0], v[2]), e1 = _mm_sub_epi32(v[0], v[2]);
  const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(v[1], 1), v[3]);
  const __m128i e3 = _mm_add_epi32(v[1], _mm_srai_epi32(v[3], 1));
  v[0] = _mm_add_epi32(e0, e3);
  v[1] = _mm_add_epi32(e1, e2);
  v[2] = _mm_sub_epi32(e1, e2);
  v[3] = _mm_sub_epi32(e0, e3);
}

/* Adds the rounded residual of n lanes (4 or 8) to a row of the prediction. */
static inline void AddRow(uint8_t *pred, __m128i lo, __m128i hi, int32_t n) {
  const __m128i r = _mm_set1_epi32(32), z = _mm_setzero_si128();
  lo = _mm_srai_epi32(_mm_add_epi32(lo, r), 6);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, r), 6);
  /* Saturating to 16 bits and adding saturated keeps the clip's result. */
  const __m128i res = _mm_packs_epi32(lo, hi);
  if (n == 8) {
    const __m128i p = _mm_unpacklo_epi8(Load8(pred), z);
    Store8(pred, _mm_packus_epi16(_mm_adds_epi16(p, res), z));
  } else {
    int32_t w;
    memcpy(&w, pred, 4);
    const __m128i p = _mm_unpacklo_epi8(_mm_cvtsi32_si128(w), z);
    w = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_adds_epi16(p, res), z));
    memcpy(pred, &w, 4);
  }
}

void IdctResAddPred_neon_ext(uint8_t *pred, const int16_t *coef, int32_t stride) {
  __m128i v[4] = {Widen4(coef), Widen4(coef + 4), Widen4(coef + 8), Widen4(coef + 12)};
  Idct4Epi32(v); /* rows of c, lanes = row */
  Transpose4x4Epi32(&v[0], &v[1], &v[2], &v[3]);
  Idct4Epi32(v); /* columns, lanes = column; v[i] is output row i */
  for (int32_t i = 0; i < 4; ++i) {
    AddRow(pred + i * stride, v[i], _mm_setzero_si128(), 4);
  }
}

/* 8-point transform on 8 vectors of 32-bit lanes. */
static inline void Idct8Epi32(__m128i *d) {
  const __m128i e0 = _mm_add_epi32(d[0], d[4]);
  const __m128i e1 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(d[5], d[3]), d[7]), _mm_srai_epi32(d[7], 1));
  const __m128i e2 = _mm_sub_epi32(d[0], d[4]);
  const __m128i e3 = _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(d[1], d[7]), d[3]), _mm_srai_epi32(d[3], 1));
  const __m128i e4 = _mm_sub_epi32(_mm_srai_epi32(d[2], 1), d[6]);
  const __m128i e5 = _mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(d[7], d[1]), d[5]), _mm_srai_epi32(d[5], 1));
  const __m128i e6 = _mm_add_epi32(d[2], _mm_srai_epi32(d[6], 1));
  const __m128i e7 = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(d[3], d[5]), d[1]), _mm_srai_epi32(d[1], 1));
  const __m128i f0 = _mm_add_epi32(e0, e6);
  const __m128i f1 = _mm_add_epi32(e1, _mm_srai_epi32(e7, 2));
  const __m128i f2 = _mm_add_epi32(e2, e4);
  const __m128i f3 = _mm_add_epi32(e3, _mm_srai_epi32(e5, 2));
  const __m128i f4 = _mm_sub_epi32(e2, e4);
  const __m128i f5 = _mm_sub_epi32(_mm_srai_epi32(e3, 2), e5);
  const __m128i f6 = _mm_sub_epi32(e0, e6);
  const __m128i f7 = _mm_sub_epi32(e7, _mm_srai_epi32(e1, 2));
  d[0] = _mm_add_epi32(f0, f7);
  d[1] = _mm_add_epi32(f2, f5);
  d[2] = _mm_add_epi32(f4, f3);
  d[3] = _mm_add_epi32(f6, f1);
  d[4] = _mm_sub_epi32(f6, f1);
  d[5] = _mm_sub_epi32(f4, f3);
  d[6] = _mm_sub_epi32(f2, f5);
  d[7] = _mm_sub_epi32(f0, f7);
}

void IdctResAddPred8x8_neon_ext(uint8_t *pred, const int16_t *coef, int32_t stride) {
  /* lo[j] / hi[j]: stored row j (column j of c), lanes = rows 0-3 / 4-7. */
  __m128i lo[8], hi[8];
  for (int32_t j = 0; j < 8; ++j) {
    lo[j] = Widen4(coef + 8 * j);
    hi[j] = Widen4(coef + 8 * j + 4);
  }
  Idct8Epi32(lo);
  Idct8Epi32(hi);
  /* lo[j] lane i = g[i][j] (i < 4); make a[i] / b[i]: row i, lanes j 0-3 / 4-7. */
  __m128i a[8], b[8];
  for (int32_t q = 0; q < 2; ++q) {
    __m128i *src = q ? hi : lo;
    __m128i t0 = src[0], t1 = src[1], t2 = src[2], t3 = src[3];
    __m128i u0 = src[4], u1 = src[5], u2 = src[6], u3 = src[7];
    Transpose4x4Epi32(&t0, &t1, &t2, &t3);
    Transpose4x4Epi32(&u0, &u1, &u2, &u3);
    a[4 * q + 0] = t0;
    a[4 * q + 1] = t1;
    a[4 * q + 2] = t2;
    a[4 * q + 3] = t3;
    b[4 * q + 0] = u0;
    b[4 * q + 1] = u1;
    b[4 * q + 2] = u2;
    b[4 * q + 3] = u3;
  }
  Idct8Epi32(a);
  Idct8Epi32(b);
  for (int32_t i = 0; i < 8; ++i) {
    AddRow(pred + i * stride, a[i], b[i], 8);
  }
}

#endif
