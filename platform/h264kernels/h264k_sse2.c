/* SSE2 forms of the hot kernels, exported under the vector names. Each gives
 * the portable form's results bit for bit: the same integer formulas, with
 * 32-bit intermediates wherever the portable form's values can leave the
 * 16-bit range (centre half sample, inverse transforms). */
#include "h264k_common.h"
#include "h264k_qpel.h"
#include "h264kernels.h"

#if H264K_SSE2
#include <emmintrin.h>

#include "h264k_sse2_common.h"
#include <string.h>

/* ---- luma interpolation ------------------------------------------------ */

static inline __m128i Load8(const uint8_t *p) { return _mm_loadl_epi64((const __m128i *)(const void *)p); }
static inline __m128i Load16(const uint8_t *p) { return _mm_loadu_si128((const __m128i *)(const void *)p); }
static inline void Store8(uint8_t *p, __m128i v) { _mm_storel_epi64((__m128i *)(void *)p, v); }
static inline void Store16(uint8_t *p, __m128i v) { _mm_storeu_si128((__m128i *)(void *)p, v); }
static inline __m128i Load4(const uint8_t *p) {
  int32_t w;
  memcpy(&w, p, 4);
  return _mm_cvtsi32_si128(w);
}

static inline void Store4(uint8_t *p, __m128i v) {
  const int32_t w = _mm_cvtsi128_si32(v);
  memcpy(p, &w, 4);
}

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

/* Two 8-byte rows out of one vector: the low half, then the high half. */
static inline void Store8x2(uint8_t *p, int32_t s, __m128i v) {
  Store8(p, v);
  Store8(p + s, _mm_unpackhi_epi64(v, v));
}

/* 8 wide: two rows share one rounding and packing. */
H264K_INLINE void HalfHSse2(uint8_t *out, int32_t os, const uint8_t *src, int32_t stride, int32_t w) {
  if (w == 16) {
    for (int32_t y = 0; y < w; ++y) {
      Store16(out, Round5(HTap8(src), HTap8(src + 8)));
      out += os;
      src += stride;
    }
    return;
  }
  for (int32_t y = 0; y < w; y += 2) {
    Store8x2(out, os, Round5(HTap8(src), HTap8(src + stride)));
    out += 2 * os;
    src += 2 * stride;
  }
}

H264K_INLINE void HalfVSse2(uint8_t *out, int32_t os, const uint8_t *src, int32_t stride, int32_t w) {
  if (w == 16) {
    for (int32_t y = 0; y < w; ++y) {
      Store16(out, Round5(VTap8(src, stride), VTap8(src + 8, stride)));
      out += os;
      src += stride;
    }
    return;
  }
  for (int32_t y = 0; y < w; y += 2) {
    Store8x2(out, os, Round5(VTap8(src, stride), VTap8(src + stride, stride)));
    out += 2 * os;
    src += 2 * stride;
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

H264K_INLINE void HalfHVSse2(uint8_t *out, int32_t os, const uint8_t *src, int32_t stride, int32_t w) {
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

H264K_INLINE void AvgSse2(uint8_t *dst, int32_t ds, const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb,
                    int32_t w) {
  if (w == 16) {
    for (int32_t y = 0; y < w; ++y) {
      Store16(dst, _mm_avg_epu8(Load16(a), Load16(b)));
      dst += ds;
      a += sa;
      b += sb;
    }
    return;
  }
  for (int32_t y = 0; y < w; y += 2) {
    const __m128i va = _mm_unpacklo_epi64(Load8(a), Load8(a + sa));
    const __m128i vb = _mm_unpacklo_epi64(Load8(b), Load8(b + sb));
    Store8x2(dst, ds, _mm_avg_epu8(va, vb));
    dst += 2 * ds;
    a += 2 * sa;
    b += 2 * sb;
  }
}

/* G itself is never asked for here (the copy's vector name is the portable copy). */
static const H264K_QPEL_OPS kQpelOpsSse2 = {{NULL, HalfHSse2, HalfVSse2, HalfHVSse2}, AvgSse2};

/* One row of a named sample other than j: 16 bytes, or for w = 8 two rows
 * (the row at p, then the next) in one vector. */
H264K_INLINE __m128i QpelRow(int32_t kind, const uint8_t *p, int32_t stride, int32_t w) {
  if (kind == H264K_QP_G) {
    return w == 16 ? Load16(p) : _mm_unpacklo_epi64(Load8(p), Load8(p + stride));
  }
  if (kind == H264K_QP_B) {
    return w == 16 ? Round5(HTap8(p), HTap8(p + 8)) : Round5(HTap8(p), HTap8(p + stride));
  }
  return w == 16 ? Round5(VTap8(p, stride), VTap8(p + 8, stride)) : Round5(VTap8(p, stride), VTap8(p + stride, stride));
}

/* Positions averaging two of G, b and h go row by row, with no
 * intermediate planes; those with j (or one term) take the planes. */
H264K_INLINE void QpelSse2(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t w, int32_t pos) {
  const H264K_QPEL_TERM a = kH264kQpelTerms[pos][0], b = kH264kQpelTerms[pos][1];
  if (b.kind == H264K_QP_NONE || a.kind == H264K_QP_J || b.kind == H264K_QP_J) {
    H264kQpel(&kQpelOpsSse2, dst, src, stride, w, pos);
    return;
  }
  const uint8_t *pa = src + a.ox + a.oy * stride, *pb = src + b.ox + b.oy * stride;
  const int32_t step = w == 16 ? 1 : 2;
  for (int32_t y = 0; y < w; y += step) {
    const __m128i v = _mm_avg_epu8(QpelRow(a.kind, pa, stride, w), QpelRow(b.kind, pb, stride, w));
    if (w == 16) {
      Store16(dst, v);
    } else {
      Store8x2(dst, stride, v);
    }
    dst += step * stride;
    pa += step * stride;
    pb += step * stride;
  }
}

#define H264K_DEFINE_QPEL_SSE2_ONE(W, DX, DY)                                                      \
  void McDec_qpel##W##_mc##DX##DY##_neon_ext(uint8_t *dst, const uint8_t *src, int32_t stride) { \
    QpelSse2(dst, src, stride, W, DY * 4 + DX);                                                    \
  }
/* The copy (mc00) gains nothing: its vector name is the portable form. */
#define H264K_DEFINE_QPEL_SSE2(W)                                                                             \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 0) H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 0) H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 0) \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 0, 1) H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 1) H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 1) \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 1) H264K_DEFINE_QPEL_SSE2_ONE(W, 0, 2) H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 2) \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 2) H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 2) H264K_DEFINE_QPEL_SSE2_ONE(W, 0, 3) \
  H264K_DEFINE_QPEL_SSE2_ONE(W, 1, 3) H264K_DEFINE_QPEL_SSE2_ONE(W, 2, 3) H264K_DEFINE_QPEL_SSE2_ONE(W, 3, 3)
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

/* (x + 32) >> 6 of two 4-lane halves of a row, saturated to 16 bits. */
static inline __m128i Round6(__m128i lo, __m128i hi) {
  const __m128i r = _mm_set1_epi32(32);
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, r), 6), _mm_srai_epi32(_mm_add_epi32(hi, r), 6));
}

/* Adds two 8-sample rows of residual to the prediction rows at pred and
 * pred + stride; saturating to 16 bits and adding saturated keeps the clip's
 * result. */
static inline void AddRows8(uint8_t *pred, int32_t stride, __m128i res0, __m128i res1) {
  const __m128i z = _mm_setzero_si128();
  const __m128i s0 = _mm_adds_epi16(_mm_unpacklo_epi8(Load8(pred), z), res0);
  const __m128i s1 = _mm_adds_epi16(_mm_unpacklo_epi8(Load8(pred + stride), z), res1);
  Store8x2(pred, stride, _mm_packus_epi16(s0, s1));
}

/* Adds a rounded 4-sample row of residual (32-bit lanes) to the prediction. */
static inline void AddRow4(uint8_t *pred, __m128i v) {
  const __m128i r = _mm_set1_epi32(32), z = _mm_setzero_si128();
  const __m128i res = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(v, r), 6), z);
  Store4(pred, _mm_packus_epi16(_mm_adds_epi16(_mm_unpacklo_epi8(Load4(pred), z), res), z));
}

void IdctResAddPred_neon_ext(uint8_t *pred, const int16_t *coef, int32_t stride) {
  const __m128i c0 = _mm_loadu_si128((const __m128i *)(const void *)coef);
  const __m128i c1 = _mm_loadu_si128((const __m128i *)(const void *)(coef + 8));
  const __m128i ac = _mm_or_si128(_mm_srli_si128(c0, 2), c1);
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(ac, _mm_setzero_si128())) == 0xFFFF) {
    /* DC only: every residual sample is (c00 + 32) >> 6. */
    const __m128i r = _mm_set1_epi16((int16_t)((coef[0] + 32) >> 6)), z = _mm_setzero_si128();
    for (int32_t i = 0; i < 4; ++i) {
      const __m128i p = _mm_unpacklo_epi8(Load4(pred + i * stride), z);
      Store4(pred + i * stride, _mm_packus_epi16(_mm_adds_epi16(p, r), z));
    }
    return;
  }
  __m128i v[4] = {Widen4(coef), Widen4(coef + 4), Widen4(coef + 8), Widen4(coef + 12)};
  Idct4Epi32(v); /* rows of c, lanes = row */
  Transpose4x4Epi32(&v[0], &v[1], &v[2], &v[3]);
  Idct4Epi32(v); /* columns, lanes = column; v[i] is output row i */
  for (int32_t i = 0; i < 4; ++i) {
    AddRow4(pred + i * stride, v[i]);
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
  for (int32_t i = 0; i < 8; i += 2) {
    AddRows8(pred + i * stride, stride, Round6(a[i], b[i]), Round6(a[i + 1], b[i + 1]));
  }
}

/* ---- luma deblocking ---------------------------------------------------
 * The filters run on 16 lines at once in two 8-lane 16-bit halves; lane l
 * is line l of the edge (segment l / 4). An H edge is transposed in and
 * out. alpha and beta are limited to 0..256, which changes no result. */

static inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }
static inline __m128i Sel(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
static inline __m128i Lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
static inline __m128i Hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

/* |p0 - q0| < alpha && |p1 - p0| < beta && |q1 - q0| < beta */
static inline __m128i EdgeMask(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i alpha, __m128i beta) {
  return _mm_and_si128(_mm_cmpgt_epi16(alpha, Abs16(_mm_sub_epi16(p0, q0))),
                       _mm_and_si128(_mm_cmpgt_epi16(beta, Abs16(_mm_sub_epi16(p1, p0))),
                                     _mm_cmpgt_epi16(beta, Abs16(_mm_sub_epi16(q1, q0)))));
}

/* bS = 4 on one half: v[0..7] = p3, p2, p1, p0, q0, q1, q2, q3; 0 when no
 * line of the half is filtered. */
H264K_INLINE int32_t Eq4Half(__m128i *v, __m128i alpha, __m128i beta) {
  const __m128i p3 = v[0], p2 = v[1], p1 = v[2], p0 = v[3], q0 = v[4], q1 = v[5], q2 = v[6], q3 = v[7];
  const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
  const __m128i mask = EdgeMask(p1, p0, q0, q1, alpha, beta);
  if (_mm_movemask_epi8(mask) == 0) {
    return 0;
  }
  const __m128i small =
      _mm_cmpgt_epi16(_mm_add_epi16(_mm_srai_epi16(alpha, 2), two), Abs16(_mm_sub_epi16(p0, q0)));
  const __m128i ps = _mm_and_si128(small, _mm_cmpgt_epi16(beta, Abs16(_mm_sub_epi16(p2, p0))));
  const __m128i qs = _mm_and_si128(small, _mm_cmpgt_epi16(beta, Abs16(_mm_sub_epi16(q2, q0))));
  const __m128i pq0 = _mm_add_epi16(p0, q0);
  /* strong: p0 = (p2 + 2 p1 + 2 p0 + 2 q0 + q1 + 4) >> 3, p1 = (p2 + p1 + p0 + q0 + 2) >> 2,
   * p2 = (2 p3 + 3 p2 + p1 + p0 + q0 + 4) >> 3; weak: p0 = (2 p1 + p0 + q1 + 2) >> 2. */
  const __m128i sp1 = _mm_add_epi16(_mm_add_epi16(p2, p1), pq0);
  const __m128i sq1 = _mm_add_epi16(_mm_add_epi16(q2, q1), pq0);
  const __m128i p0s =
      _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(p1, pq0), 1), p2), q1),
                                   four), 3);
  const __m128i q0s =
      _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(q1, pq0), 1), q2), p1),
                                   four), 3);
  const __m128i p1s = _mm_srai_epi16(_mm_add_epi16(sp1, two), 2);
  const __m128i q1s = _mm_srai_epi16(_mm_add_epi16(sq1, two), 2);
  const __m128i p2s = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(p3, p2), 1), sp1), four), 3);
  const __m128i q2s = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(q3, q2), 1), sq1), four), 3);
  const __m128i p0w =
      _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), _mm_add_epi16(p0, q1)), two), 2);
  const __m128i q0w =
      _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), _mm_add_epi16(q0, p1)), two), 2);
  const __m128i mps = _mm_and_si128(mask, ps), mqs = _mm_and_si128(mask, qs);
  v[1] = Sel(mps, p2s, p2);
  v[2] = Sel(mps, p1s, p1);
  v[3] = Sel(mps, p0s, Sel(mask, p0w, p0));
  v[4] = Sel(mqs, q0s, Sel(mask, q0w, q0));
  v[5] = Sel(mqs, q1s, q1);
  v[6] = Sel(mqs, q2s, q2);
  return 1;
}

static inline __m128i Limit256(int32_t v) { return _mm_set1_epi16((int16_t)(v < 0 ? 0 : (v > 256 ? 256 : v))); }

/* |a - b| of 16 samples. */
static inline __m128i AbsDiffU8(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

/* x < t of 16 samples, t - 1 given in every byte (t in 1..256). */
static inline __m128i LessU8(__m128i x, __m128i tMinus1) {
  return _mm_cmpeq_epi8(_mm_subs_epu8(x, tMinus1), _mm_setzero_si128());
}

/* floor((a + b) / 2) of 16 samples. */
static inline __m128i FloorAvgU8(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

/* p0 + delta and q0 - delta of one 8-line half in 16-bit lanes, delta the
 * clause's Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3); the caller
 * packs (Clip1). */
static inline void Lt4DeltaHalf(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i tc, __m128i *np0,
                                __m128i *nq0) {
  __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
  d = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3);
  d = _mm_max_epi16(_mm_sub_epi16(_mm_setzero_si128(), tc), _mm_min_epi16(tc, d));
  *np0 = _mm_add_epi16(p0, d);
  *nq0 = _mm_sub_epi16(q0, d);
}

/* bS < 4 on 16 lines, r[0..5] = p2 .. q2 as 16 bytes each (line l in byte
 * l, segment l / 4); 0 when nothing changed. The masks and the p1 / q1
 * filter work on bytes: with avg = (p0 + q0 + 1) >> 1, the clause's
 * p1 + Clip3(-tc0, tc0, (p2 + avg - 2 p1) >> 1) is floor((p2 + avg) / 2)
 * limited to p1 - tc0 .. p1 + tc0. Only the p0 / q0 delta needs 16 bits. */
H264K_INLINE int32_t Lt4Rows(__m128i *r, int32_t alpha, int32_t beta, const int8_t *tc0) {
  if (alpha <= 0 || beta <= 0) {
    return 0;
  }
  const __m128i am1 = _mm_set1_epi8((char)((alpha > 256 ? 256 : alpha) - 1));
  const __m128i bm1 = _mm_set1_epi8((char)((beta > 256 ? 256 : beta) - 1));
  const __m128i p2 = r[0], p1 = r[1], p0 = r[2], q0 = r[3], q1 = r[4], q2 = r[5];
  int32_t w;
  memcpy(&w, tc0, 4);
  __m128i t0 = _mm_cvtsi32_si128(w);
  t0 = _mm_unpacklo_epi8(t0, t0);
  t0 = _mm_unpacklo_epi16(t0, t0); /* tc0 of segment l / 4 in byte l */
  const __m128i mask =
      _mm_and_si128(_mm_and_si128(LessU8(AbsDiffU8(p0, q0), am1), _mm_cmpgt_epi8(t0, _mm_set1_epi8(-1))),
                    _mm_and_si128(LessU8(AbsDiffU8(p1, p0), bm1), LessU8(AbsDiffU8(q1, q0), bm1)));
  if (_mm_movemask_epi8(mask) == 0) {
    return 0;
  }
  const __m128i ap = _mm_and_si128(mask, LessU8(AbsDiffU8(p2, p0), bm1));
  const __m128i aq = _mm_and_si128(mask, LessU8(AbsDiffU8(q2, q0), bm1));
  const __m128i avg = _mm_avg_epu8(p0, q0);
  const __m128i np1 = _mm_min_epu8(_mm_max_epu8(FloorAvgU8(p2, avg), _mm_subs_epu8(p1, t0)), _mm_adds_epu8(p1, t0));
  const __m128i nq1 = _mm_min_epu8(_mm_max_epu8(FloorAvgU8(q2, avg), _mm_subs_epu8(q1, t0)), _mm_adds_epu8(q1, t0));
  /* tc = tc0 + ap + aq (the masks are -1); lines with tc0 -1 are masked */
  const __m128i tc = _mm_sub_epi8(_mm_sub_epi8(t0, ap), aq);
  __m128i p0l, q0l, p0h, q0h;
  Lt4DeltaHalf(Lo16(p1), Lo16(p0), Lo16(q0), Lo16(q1), Lo16(tc), &p0l, &q0l);
  Lt4DeltaHalf(Hi16(p1), Hi16(p0), Hi16(q0), Hi16(q1), Hi16(tc), &p0h, &q0h);
  r[1] = Sel(ap, np1, p1);
  r[2] = Sel(mask, _mm_packus_epi16(p0l, p0h), p0);
  r[3] = Sel(mask, _mm_packus_epi16(q0l, q0h), q0);
  r[4] = Sel(aq, nq1, q1);
  return 1;
}

/* r[0..7] = p3 .. q3; 0 when nothing changed. */
H264K_INLINE int32_t Eq4Rows(__m128i *r, int32_t alpha, int32_t beta) {
  const __m128i a = Limit256(alpha), b = Limit256(beta);
  __m128i lo[8], hi[8];
  for (int32_t i = 0; i < 8; ++i) {
    lo[i] = Lo16(r[i]);
    hi[i] = Hi16(r[i]);
  }
  const int32_t any = Eq4Half(lo, a, b) | Eq4Half(hi, a, b);
  for (int32_t i = 0; any && i < 8; ++i) {
    r[i] = _mm_packus_epi16(lo[i], hi[i]);
  }
  return any;
}

/* 16 rows of 8 bytes at p - 4 (p3 .. q3) into 8 vectors of 16 lines. */
H264K_INLINE void LoadTransposed(__m128i *c, const uint8_t *p, int32_t stride) {
  __m128i a[8], b[8];
  for (int32_t i = 0; i < 8; ++i) {
    a[i] = _mm_unpacklo_epi8(Load8(p - 4 + 2 * i * stride), Load8(p - 4 + (2 * i + 1) * stride));
  }
  for (int32_t i = 0; i < 4; ++i) {
    b[2 * i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);     /* rows 4i..4i+3, columns 0-3 */
    b[2 * i + 1] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]); /* columns 4-7 */
  }
  for (int32_t h = 0; h < 2; ++h) { /* h: columns 0-3 / 4-7 */
    const __m128i c0 = _mm_unpacklo_epi32(b[h], b[2 + h]), c1 = _mm_unpackhi_epi32(b[h], b[2 + h]);
    const __m128i d0 = _mm_unpacklo_epi32(b[4 + h], b[6 + h]), d1 = _mm_unpackhi_epi32(b[4 + h], b[6 + h]);
    c[4 * h + 0] = _mm_unpacklo_epi64(c0, d0);
    c[4 * h + 1] = _mm_unpackhi_epi64(c0, d0);
    c[4 * h + 2] = _mm_unpacklo_epi64(c1, d1);
    c[4 * h + 3] = _mm_unpackhi_epi64(c1, d1);
  }
}

H264K_INLINE void StoreTransposed(uint8_t *p, int32_t stride, const __m128i *c) {
  __m128i e[8], f[8];
  for (int32_t i = 0; i < 4; ++i) {
    e[i] = _mm_unpacklo_epi8(c[2 * i], c[2 * i + 1]);     /* lines 0-7, columns 2i, 2i+1 */
    e[4 + i] = _mm_unpackhi_epi8(c[2 * i], c[2 * i + 1]); /* lines 8-15 */
  }
  for (int32_t h = 0; h < 2; ++h) {
    f[4 * h + 0] = _mm_unpacklo_epi16(e[4 * h], e[4 * h + 1]); /* lines 0-3, columns 0-3 */
    f[4 * h + 1] = _mm_unpackhi_epi16(e[4 * h], e[4 * h + 1]); /* lines 4-7 */
    f[4 * h + 2] = _mm_unpacklo_epi16(e[4 * h + 2], e[4 * h + 3]); /* lines 0-3, columns 4-7 */
    f[4 * h + 3] = _mm_unpackhi_epi16(e[4 * h + 2], e[4 * h + 3]);
  }
  for (int32_t h = 0; h < 2; ++h) {
    for (int32_t q = 0; q < 2; ++q) {
      const __m128i lo = _mm_unpacklo_epi32(f[4 * h + q], f[4 * h + 2 + q]);
      const __m128i hi = _mm_unpackhi_epi32(f[4 * h + q], f[4 * h + 2 + q]);
      uint8_t *row = p - 4 + (8 * h + 4 * q) * stride;
      Store8(row, lo);
      Store8(row + stride, _mm_unpackhi_epi64(lo, lo));
      Store8(row + 2 * stride, hi);
      Store8(row + 3 * stride, _mm_unpackhi_epi64(hi, hi));
    }
  }
}

/* The four middle columns p1 p0 q0 q1 (c[0..3], 16 lines each) back into
 * the 16 rows at p - 2; the bS < 4 filter changes no other column. */
H264K_INLINE void StoreTransposed4(uint8_t *p, int32_t stride, const __m128i *c) {
  const __m128i e0 = _mm_unpacklo_epi8(c[0], c[1]), e1 = _mm_unpackhi_epi8(c[0], c[1]);
  const __m128i f0 = _mm_unpacklo_epi8(c[2], c[3]), f1 = _mm_unpackhi_epi8(c[2], c[3]);
  const __m128i g[4] = {_mm_unpacklo_epi16(e0, f0), _mm_unpackhi_epi16(e0, f0), _mm_unpacklo_epi16(e1, f1),
                        _mm_unpackhi_epi16(e1, f1)};
  for (int32_t h = 0; h < 4; ++h) { /* lines 4h .. 4h + 3 */
    uint8_t *row = p - 2 + 4 * h * stride;
    Store4(row, g[h]);
    Store4(row + stride, _mm_srli_si128(g[h], 4));
    Store4(row + 2 * stride, _mm_srli_si128(g[h], 8));
    Store4(row + 3 * stride, _mm_srli_si128(g[h], 12));
  }
}

void DeblockLumaLt4V_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc0) {
  __m128i r[6];
  for (int32_t i = 0; i < 6; ++i) {
    r[i] = Load16(pix + (i - 3) * stride);
  }
  if (!Lt4Rows(r, alpha, beta, tc0)) {
    return;
  }
  for (int32_t i = 1; i < 5; ++i) {
    Store16(pix + (i - 3) * stride, r[i]);
  }
}

void DeblockLumaLt4H_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc0) {
  __m128i c[8];
  LoadTransposed(c, pix, stride);
  if (Lt4Rows(c + 1, alpha, beta, tc0)) {
    StoreTransposed4(pix, stride, c + 2);
  }
}

void DeblockLumaEq4V_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  __m128i r[8];
  for (int32_t i = 0; i < 8; ++i) {
    r[i] = Load16(pix + (i - 4) * stride);
  }
  if (!Eq4Rows(r, alpha, beta)) {
    return;
  }
  for (int32_t i = 1; i < 7; ++i) {
    Store16(pix + (i - 4) * stride, r[i]);
  }
}

void DeblockLumaEq4H_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  __m128i c[8];
  LoadTransposed(c, pix, stride);
  if (Eq4Rows(c, alpha, beta)) {
    StoreTransposed(pix, stride, c);
  }
}

/* ---- 8x8 Hadamard SATD -------------------------------------------------
 * Columns first, then rows: the absolute sum of an exact integer transform
 * does not depend on the order. Values stay within 16 bits (8 x 8 x 255). */

static inline void Hadamard8Epi16(__m128i *d) {
  for (int32_t len = 1; len < 8; len <<= 1) {
    for (int32_t i = 0; i < 8; i += 2 * len) {
      for (int32_t k = i; k < i + len; ++k) {
        const __m128i u = d[k], v = d[k + len];
        d[k] = _mm_add_epi16(u, v);
        d[k + len] = _mm_sub_epi16(u, v);
      }
    }
  }
}


int32_t WelsSampleSatd8_8x8_AArch64_neon(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) {
  __m128i d[8];
  for (int32_t y = 0; y < 8; ++y) {
    d[y] = _mm_sub_epi16(Lo16(Load8(a + y * sa)), Lo16(Load8(b + y * sb)));
  }
  Hadamard8Epi16(d);
  H264kTranspose8x8Epi16(d);
  Hadamard8Epi16(d);
  __m128i acc = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  for (int32_t i = 0; i < 8; ++i) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(Abs16(d[i]), one));
  }
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
  return (_mm_cvtsi128_si32(acc) + 2) >> 2;
}

/* ---- chroma interpolation ----------------------------------------------
 * (wa A + wb B + wc C + wd D + 32) >> 6 in 16-bit lanes (at most 64 x 255). */

H264K_INLINE __m128i ChromaRow(const uint8_t *p, int32_t w) { return Lo16(w == 8 ? Load8(p) : Load4(p)); }

/* (v + 32) >> 6 stored as w bytes. */
H264K_INLINE void ChromaStore(uint8_t *dst, __m128i v, int32_t w) {
  v = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(32)), 6), _mm_setzero_si128());
  if (w == 8) {
    Store8(dst, v);
  } else {
    Store4(dst, v);
  }
}

/* Terms of weight 0 are left out (they add nothing), and each source row is
 * read once. */
H264K_INLINE void McChromaSse2(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t w, int32_t height,
                               int32_t dx, int32_t dy) {
  dx &= 7;
  dy &= 7;
  const __m128i wa = _mm_set1_epi16((int16_t)((8 - dx) * (8 - dy))), wb = _mm_set1_epi16((int16_t)(dx * (8 - dy)));
  const __m128i wc = _mm_set1_epi16((int16_t)((8 - dx) * dy)), wd = _mm_set1_epi16((int16_t)(dx * dy));
  if (dx == 0 && dy == 0) {
    for (int32_t y = 0; y < height; ++y) {
      if (w == 8) {
        Store8(dst + y * stride, Load8(src + y * stride));
      } else {
        Store4(dst + y * stride, Load4(src + y * stride));
      }
    }
  } else if (dy == 0) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t *s0 = src + y * stride;
      ChromaStore(dst + y * stride,
                  _mm_add_epi16(_mm_mullo_epi16(ChromaRow(s0, w), wa), _mm_mullo_epi16(ChromaRow(s0 + 1, w), wb)), w);
    }
  } else if (dx == 0) {
    __m128i A = ChromaRow(src, w);
    for (int32_t y = 0; y < height; ++y) {
      const __m128i C = ChromaRow(src + (y + 1) * stride, w);
      ChromaStore(dst + y * stride, _mm_add_epi16(_mm_mullo_epi16(A, wa), _mm_mullo_epi16(C, wc)), w);
      A = C;
    }
  } else {
    __m128i A = ChromaRow(src, w), B = ChromaRow(src + 1, w);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t *s1 = src + (y + 1) * stride;
      const __m128i C = ChromaRow(s1, w), D = ChromaRow(s1 + 1, w);
      const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(A, wa), _mm_mullo_epi16(B, wb)),
                                      _mm_add_epi16(_mm_mullo_epi16(C, wc), _mm_mullo_epi16(D, wd)));
      ChromaStore(dst + y * stride, v, w);
      A = C;
      B = D;
    }
  }
}

void McDec_chroma_mc8_neon(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t height, int32_t dx,
                           int32_t dy) {
  McChromaSse2(dst, src, stride, 8, height, dx, dy);
}

void McDec_chroma_mc4_neon(uint8_t *dst, const uint8_t *src, int32_t stride, int32_t height, int32_t dx,
                           int32_t dy) {
  McChromaSse2(dst, src, stride, 4, height, dx, dy);
}

/* Cb and Cr with the same weights in one pass: for w = 4 one vector holds
 * both planes' row (Cb in lanes 0-3, Cr in 4-7), for w = 8 two vectors. */
H264K_INLINE __m128i PairRow4(const uint8_t *cb, const uint8_t *cr) {
  return Lo16(_mm_unpacklo_epi32(Load4(cb), Load4(cr)));
}

/* (v + 32) >> 6 of both planes' rows (lo: Cb or both, hi: Cr for w = 8). */
H264K_INLINE void PairStore(uint8_t *dcb, uint8_t *dcr, __m128i lo, __m128i hi, int32_t w) {
  const __m128i r = _mm_set1_epi16(32);
  const __m128i v = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, r), 6), _mm_srli_epi16(_mm_add_epi16(hi, r), 6));
  if (w == 8) {
    Store8(dcb, v);
    Store8(dcr, _mm_unpackhi_epi64(v, v));
  } else {
    Store4(dcb, v);
    Store4(dcr, _mm_srli_si128(v, 4));
  }
}

H264K_INLINE __m128i Bilinear(__m128i a, __m128i b, __m128i c, __m128i d, __m128i wa, __m128i wb, __m128i wc,
                              __m128i wd) {
  return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)),
                       _mm_add_epi16(_mm_mullo_epi16(c, wc), _mm_mullo_epi16(d, wd)));
}

H264K_INLINE void McChromaPairSse2(uint8_t *dcb, uint8_t *dcr, const uint8_t *scb, const uint8_t *scr, int32_t stride,
                                   int32_t w, int32_t height, int32_t dx, int32_t dy) {
  dx &= 7;
  dy &= 7;
  if (dx == 0 && dy == 0) {
    for (int32_t y = 0; y < height; ++y) {
      const int32_t o = y * stride;
      if (w == 8) {
        Store8(dcb + o, Load8(scb + o));
        Store8(dcr + o, Load8(scr + o));
      } else {
        Store4(dcb + o, Load4(scb + o));
        Store4(dcr + o, Load4(scr + o));
      }
    }
    return;
  }
  const __m128i wa = _mm_set1_epi16((int16_t)((8 - dx) * (8 - dy))), wb = _mm_set1_epi16((int16_t)(dx * (8 - dy)));
  const __m128i wc = _mm_set1_epi16((int16_t)((8 - dx) * dy)), wd = _mm_set1_epi16((int16_t)(dx * dy));
  if (dx == 0 || dy == 0) {
    /* two terms: the sample and its right (dy 0) or lower (dx 0) neighbour */
    const int32_t step = dy == 0 ? 1 : stride;
    const __m128i w2 = dy == 0 ? wb : wc;
    for (int32_t y = 0; y < height; ++y) {
      const int32_t o = y * stride;
      if (w == 8) {
        const __m128i v0 = _mm_add_epi16(_mm_mullo_epi16(Lo16(Load8(scb + o)), wa),
                                         _mm_mullo_epi16(Lo16(Load8(scb + o + step)), w2));
        const __m128i v1 = _mm_add_epi16(_mm_mullo_epi16(Lo16(Load8(scr + o)), wa),
                                         _mm_mullo_epi16(Lo16(Load8(scr + o + step)), w2));
        PairStore(dcb + o, dcr + o, v0, v1, 8);
      } else {
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(PairRow4(scb + o, scr + o), wa),
                                        _mm_mullo_epi16(PairRow4(scb + o + step, scr + o + step), w2));
        PairStore(dcb + o, dcr + o, v, _mm_setzero_si128(), 4);
      }
    }
    return;
  }
  if (w == 8) {
    __m128i a0 = Lo16(Load8(scb)), b0 = Lo16(Load8(scb + 1)), a1 = Lo16(Load8(scr)), b1 = Lo16(Load8(scr + 1));
    for (int32_t y = 0; y < height; ++y) {
      const int32_t o = (y + 1) * stride;
      const __m128i c0 = Lo16(Load8(scb + o)), d0 = Lo16(Load8(scb + o + 1));
      const __m128i c1 = Lo16(Load8(scr + o)), d1 = Lo16(Load8(scr + o + 1));
      PairStore(dcb + y * stride, dcr + y * stride, Bilinear(a0, b0, c0, d0, wa, wb, wc, wd),
                Bilinear(a1, b1, c1, d1, wa, wb, wc, wd), 8);
      a0 = c0;
      b0 = d0;
      a1 = c1;
      b1 = d1;
    }
    return;
  }
  __m128i a = PairRow4(scb, scr), b = PairRow4(scb + 1, scr + 1);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t o = (y + 1) * stride;
    const __m128i c = PairRow4(scb + o, scr + o), d = PairRow4(scb + o + 1, scr + o + 1);
    PairStore(dcb + y * stride, dcr + y * stride, Bilinear(a, b, c, d, wa, wb, wc, wd), _mm_setzero_si128(), 4);
    a = c;
    b = d;
  }
}

void McDec_chroma2_mc8_neon_ext(uint8_t *dstCb, uint8_t *dstCr, const uint8_t *srcCb, const uint8_t *srcCr,
                                int32_t stride, int32_t height, int32_t dx, int32_t dy) {
  McChromaPairSse2(dstCb, dstCr, srcCb, srcCr, stride, 8, height, dx, dy);
}

void McDec_chroma2_mc4_neon_ext(uint8_t *dstCb, uint8_t *dstCr, const uint8_t *srcCb, const uint8_t *srcCr,
                                int32_t stride, int32_t height, int32_t dx, int32_t dy) {
  McChromaPairSse2(dstCb, dstCr, srcCb, srcCr, stride, 4, height, dx, dy);
}

/* ---- whole-macroblock copy ----------------------------------------------
 * 16-byte luma rows, 8-byte chroma rows, the three planes in one call. The
 * copy is memory bound: the source and the destination rows of the
 * macroblocks four places to the right are requested while this one is
 * copied (the destination picture was last written pictures ago, so its
 * rows would otherwise miss on every store; a prefetch never faults, so the
 * rows past the plane's end are harmless). */
#define H264K_COPY_AHEAD_LUMA 64
#define H264K_COPY_AHEAD_CHROMA 32

void McDec_copy_mb_neon_ext(uint8_t *dstY, uint8_t *dstU, uint8_t *dstV, const uint8_t *srcY, const uint8_t *srcU,
                            const uint8_t *srcV, int32_t stride) {
  const int32_t cs = stride / 2;
  for (int32_t y = 0; y < 16; ++y) {
    _mm_prefetch((const char *)(srcY + y * stride + H264K_COPY_AHEAD_LUMA), _MM_HINT_T0);
    _mm_prefetch((const char *)(dstY + y * stride + H264K_COPY_AHEAD_LUMA), _MM_HINT_T0);
    Store16(dstY + y * stride, Load16(srcY + y * stride));
  }
  for (int32_t y = 0; y < 8; ++y) {
    _mm_prefetch((const char *)(srcU + y * cs + H264K_COPY_AHEAD_CHROMA), _MM_HINT_T0);
    _mm_prefetch((const char *)(srcV + y * cs + H264K_COPY_AHEAD_CHROMA), _MM_HINT_T0);
    _mm_prefetch((const char *)(dstU + y * cs + H264K_COPY_AHEAD_CHROMA), _MM_HINT_T0);
    _mm_prefetch((const char *)(dstV + y * cs + H264K_COPY_AHEAD_CHROMA), _MM_HINT_T0);
    Store8(dstU + y * cs, Load8(srcU + y * cs));
    Store8(dstV + y * cs, Load8(srcV + y * cs));
  }
}

/* ---- chroma deblocking ---------------------------------------------------
 * One plane's edge of 8 lines in one 8-lane 16-bit vector per sample row,
 * v[0..3] = p1, p0, q0, q1; the pair forms put Cr's lines beside Cb's. */

/* The chroma filters on the bytes of v[0..3] = p1, p0, q0, q1, one line per
 * byte (the pair forms: Cb's 8 lines in bytes 0-7, Cr's in 8-15, with the
 * same thresholds; the one-plane forms use bytes 0-7); 0 when no line is
 * filtered. bS < 4 takes the p0 / q0 delta in 16-bit lanes; bS 4's
 * (2 p1 + p0 + q1 + 2) >> 2 is the rounded average of p1 and
 * floor((p0 + q1) / 2), exact in bytes. */
H264K_INLINE int32_t ChromaFilterBytes(__m128i *v, int32_t alpha, int32_t beta, const int8_t *tc, int32_t strong) {
  if (alpha <= 0 || beta <= 0) {
    return 0;
  }
  const __m128i am1 = _mm_set1_epi8((char)((alpha > 256 ? 256 : alpha) - 1));
  const __m128i bm1 = _mm_set1_epi8((char)((beta > 256 ? 256 : beta) - 1));
  const __m128i p1 = v[0], p0 = v[1], q0 = v[2], q1 = v[3], z = _mm_setzero_si128();
  __m128i mask = _mm_and_si128(LessU8(AbsDiffU8(p0, q0), am1),
                               _mm_and_si128(LessU8(AbsDiffU8(p1, p0), bm1), LessU8(AbsDiffU8(q1, q0), bm1)));
  __m128i t = z;
  if (!strong) {
    int32_t w;
    memcpy(&w, tc, 4);
    t = _mm_cvtsi32_si128(w);
    t = _mm_unpacklo_epi8(t, t);
    t = _mm_unpacklo_epi64(t, t); /* tc of segment (l % 8) / 2 in byte l */
    mask = _mm_and_si128(mask, _mm_cmpgt_epi8(t, z));
  }
  if (_mm_movemask_epi8(mask) == 0) {
    return 0;
  }
  __m128i np0, nq0;
  if (strong) {
    np0 = _mm_avg_epu8(p1, FloorAvgU8(p0, q1));
    nq0 = _mm_avg_epu8(q1, FloorAvgU8(q0, p1));
  } else {
    __m128i p0l, q0l, p0h, q0h;
    Lt4DeltaHalf(Lo16(p1), Lo16(p0), Lo16(q0), Lo16(q1), Lo16(t), &p0l, &q0l);
    Lt4DeltaHalf(Hi16(p1), Hi16(p0), Hi16(q0), Hi16(q1), Hi16(t), &p0h, &q0h);
    np0 = _mm_packus_epi16(p0l, p0h);
    nq0 = _mm_packus_epi16(q0l, q0h);
  }
  v[1] = Sel(mask, np0, p0);
  v[2] = Sel(mask, nq0, q0);
  return 1;
}

H264K_INLINE int32_t ChromaFilter(__m128i *v, int32_t alpha, int32_t beta, const int8_t *tc, int32_t strong) {
  return ChromaFilterBytes(v, alpha, beta, tc, strong);
}

H264K_INLINE int32_t ChromaFilterPair(__m128i *v, int32_t alpha, int32_t beta, const int8_t *tc, int32_t strong) {
  return ChromaFilterBytes(v, alpha, beta, tc, strong);
}

H264K_INLINE void ChromaV(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc, int32_t strong) {
  __m128i v[4];
  for (int32_t i = 0; i < 4; ++i) {
    v[i] = Load8(pix + (i - 2) * stride);
  }
  if (!ChromaFilter(v, alpha, beta, tc, strong)) {
    return;
  }
  Store8(pix - stride, v[1]);
  Store8(pix, v[2]);
}

H264K_INLINE void ChromaV2(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc,
                     int32_t strong) {
  __m128i v[4];
  for (int32_t i = 0; i < 4; ++i) {
    v[i] = _mm_unpacklo_epi64(Load8(cb + (i - 2) * stride), Load8(cr + (i - 2) * stride));
  }
  if (!ChromaFilterPair(v, alpha, beta, tc, strong)) {
    return;
  }
  Store8(cb - stride, v[1]);
  Store8(cb, v[2]);
  Store8(cr - stride, _mm_srli_si128(v[1], 8));
  Store8(cr, _mm_srli_si128(v[2], 8));
}

/* 8 rows of p1 p0 q0 q1 at pix - 2 as c01 (p1 of the 8 lines, then p0) and
 * c23 (q0, then q1). */
static inline void ChromaLoadH(const uint8_t *pix, int32_t stride, __m128i *c01, __m128i *c23) {
  __m128i a[4];
  for (int32_t i = 0; i < 4; ++i) {
    a[i] = _mm_unpacklo_epi8(Load4(pix - 2 + 2 * i * stride), Load4(pix - 2 + (2 * i + 1) * stride));
  }
  const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]), b1 = _mm_unpacklo_epi16(a[2], a[3]);
  *c01 = _mm_unpacklo_epi32(b0, b1);
  *c23 = _mm_unpackhi_epi32(b0, b1);
}

/* The low 8 bytes of v[0..3] (p1, p0, q0, q1 of 8 lines) back into rows. */
static inline void ChromaStoreH(uint8_t *pix, int32_t stride, const __m128i *v) {
  const __m128i e01 = _mm_unpacklo_epi8(v[0], v[1]), e23 = _mm_unpacklo_epi8(v[2], v[3]);
  const __m128i rows[2] = {_mm_unpacklo_epi16(e01, e23), _mm_unpackhi_epi16(e01, e23)};
  for (int32_t h = 0; h < 2; ++h) {
    uint8_t *row = pix - 2 + 4 * h * stride;
    Store4(row, rows[h]);
    Store4(row + stride, _mm_srli_si128(rows[h], 4));
    Store4(row + 2 * stride, _mm_srli_si128(rows[h], 8));
    Store4(row + 3 * stride, _mm_srli_si128(rows[h], 12));
  }
}

/* Transposed in and out. */
H264K_INLINE void ChromaH(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc, int32_t strong) {
  __m128i c01, c23;
  ChromaLoadH(pix, stride, &c01, &c23);
  __m128i v[4] = {c01, _mm_unpackhi_epi64(c01, c01), c23, _mm_unpackhi_epi64(c23, c23)};
  if (ChromaFilter(v, alpha, beta, tc, strong)) {
    ChromaStoreH(pix, stride, v);
  }
}

H264K_INLINE void ChromaH2(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc,
                     int32_t strong) {
  __m128i b01, b23, r01, r23;
  ChromaLoadH(cb, stride, &b01, &b23);
  ChromaLoadH(cr, stride, &r01, &r23);
  __m128i v[4] = {_mm_unpacklo_epi64(b01, r01), _mm_unpackhi_epi64(b01, r01), _mm_unpacklo_epi64(b23, r23),
                  _mm_unpackhi_epi64(b23, r23)};
  if (!ChromaFilterPair(v, alpha, beta, tc, strong)) {
    return;
  }
  ChromaStoreH(cb, stride, v);
  const __m128i w[4] = {_mm_srli_si128(v[0], 8), _mm_srli_si128(v[1], 8), _mm_srli_si128(v[2], 8),
                        _mm_srli_si128(v[3], 8)};
  ChromaStoreH(cr, stride, w);
}

void DeblockChromaLt4V2_AArch64_neon_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta,
                                         const int8_t *tc) {
  ChromaV2(cb, cr, stride, alpha, beta, tc, 0);
}
void DeblockChromaLt4H2_AArch64_neon_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta,
                                         const int8_t *tc) {
  ChromaH2(cb, cr, stride, alpha, beta, tc, 0);
}
void DeblockChromaEq4V2_AArch64_neon_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaV2(cb, cr, stride, alpha, beta, NULL, 1);
}
void DeblockChromaEq4H2_AArch64_neon_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaH2(cb, cr, stride, alpha, beta, NULL, 1);
}

void DeblockChromaLt4V_AArch64_neon_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta,
                                        const int8_t *tc) {
  ChromaV(pix, stride, alpha, beta, tc, 0);
}
void DeblockChromaLt4H_AArch64_neon_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta,
                                        const int8_t *tc) {
  ChromaH(pix, stride, alpha, beta, tc, 0);
}
void DeblockChromaEq4V_AArch64_neon_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaV(pix, stride, alpha, beta, NULL, 1);
}
void DeblockChromaEq4H_AArch64_neon_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaH(pix, stride, alpha, beta, NULL, 1);
}

#endif
