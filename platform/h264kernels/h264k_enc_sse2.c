/* SSE2 forms of encoder vector names (x86-64), bit-exact with the portable
 * kernels for every input: SAD and SSD (integer sums in another order), the
 * 4x4 forward transforms (16-bit lanes hold every intermediate of 8-bit
 * residuals), the 4x4 inverse transforms (32-bit lanes, as the portable
 * form), the 4x4 / 8x8 quantisers, the 4x4-Hadamard SATD, the 8x8 DC sums
 * and the 8x8 chroma (de)interleaving copies (the Sat8d sizes use the
 * decoder half's 8x8 Hadamard SATD). Each load reads only the samples of
 * its row (4, 8 or 16 bytes). */
#include "h264k_enc_common.h"

#if H264KE_SSE2
#include <emmintrin.h>
#include <string.h>

#include "h264k_sse2_common.h"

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

/* n candidates (3 or 4) against one source block, each source row loaded
 * once. */
static inline void SadNSse2(const uint8_t *a, int32_t sa, const uint8_t *const *cand, int32_t sb, int32_t w,
                            int32_t h, int32_t n, int32_t *cost) {
  __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  for (int32_t y = 0; y < h; ++y) {
    const __m128i va = w == 16 ? Load16(a) : (w == 8 ? Load8(a) : Load4(a));
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t *b = cand[k] + y * sb;
      const __m128i vb = w == 16 ? Load16(b) : (w == 8 ? Load8(b) : Load4(b));
      acc[k] = _mm_add_epi64(acc[k], _mm_sad_epu8(va, vb));
    }
    a += sa;
  }
  for (int32_t k = 0; k < n; ++k) {
    cost[k] = _mm_cvtsi128_si32(acc[k]) + _mm_cvtsi128_si32(_mm_srli_si128(acc[k], 8));
  }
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
    SadNSse2(src, srcStride, cand, candStride, W, H, 3, cost);                                                 \
  }                                                                                                            \
  void WelsSampleSad##W##x##H##M4_AArch64_neon(const uint8_t *src, int32_t srcStride, const uint8_t *const *cand, \
                                               int32_t candStride, int32_t *cost) {                            \
    SadNSse2(src, srcStride, cand, candStride, W, H, 4, cost);                                                 \
  }
H264KE_DEFINE_SSE2(16, 16)
H264KE_DEFINE_SSE2(16, 8)
H264KE_DEFINE_SSE2(8, 16)
H264KE_DEFINE_SSE2(8, 8)
H264KE_DEFINE_SSE2(8, 4)
H264KE_DEFINE_SSE2(4, 8)
H264KE_DEFINE_SSE2(4, 4)

/* ---- forward 4x4 --------------------------------------------------------- */
/* Cf applied down the four registers, lane by lane. */
static inline void Fdct4Lanes(__m128i *r) {
  const __m128i s03 = _mm_add_epi16(r[0], r[3]), d03 = _mm_sub_epi16(r[0], r[3]);
  const __m128i s12 = _mm_add_epi16(r[1], r[2]), d12 = _mm_sub_epi16(r[1], r[2]);
  r[0] = _mm_add_epi16(s03, s12);
  r[1] = _mm_add_epi16(_mm_add_epi16(d03, d03), d12);
  r[2] = _mm_sub_epi16(s03, s12);
  r[3] = _mm_sub_epi16(d03, _mm_add_epi16(d12, d12));
}

/* Transposes two 4x4 blocks side by side (lanes 0-3 and 4-7). */
static inline void Transpose2x4x4(__m128i *r) {
  const __m128i a = _mm_unpacklo_epi16(r[0], r[1]), b = _mm_unpacklo_epi16(r[2], r[3]);
  const __m128i c = _mm_unpackhi_epi16(r[0], r[1]), d = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i e = _mm_unpacklo_epi32(a, b), f = _mm_unpackhi_epi32(a, b);
  const __m128i g = _mm_unpacklo_epi32(c, d), h = _mm_unpackhi_epi32(c, d);
  r[0] = _mm_unpacklo_epi64(e, g);
  r[1] = _mm_unpackhi_epi64(e, g);
  r[2] = _mm_unpacklo_epi64(f, h);
  r[3] = _mm_unpackhi_epi64(f, h);
}

/* Blocks at src / pred (w = 4: one block, 8: two side by side) into
 * coefA (and coefB). Cf X gives the columns' transform; transposed and
 * again Cf, then transposed back: Cf X Cf^T. */
static inline void SubDct4Pair(int16_t *coefA, int16_t *coefB, const uint8_t *src, int32_t ss, const uint8_t *pred,
                               int32_t ps, int32_t w) {
  const __m128i zero = _mm_setzero_si128();
  __m128i r[4];
  for (int32_t y = 0; y < 4; ++y) {
    const __m128i a = w == 8 ? Load8(src + y * ss) : Load4(src + y * ss);
    const __m128i b = w == 8 ? Load8(pred + y * ps) : Load4(pred + y * ps);
    r[y] = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  }
  Fdct4Lanes(r);
  Transpose2x4x4(r);
  Fdct4Lanes(r);
  Transpose2x4x4(r);
  /* Two rows to a 16-byte store: the quantisers' 16-byte loads of the
   * block then come straight from the stores. */
  _mm_storeu_si128((__m128i *)(void *)coefA, _mm_unpacklo_epi64(r[0], r[1]));
  _mm_storeu_si128((__m128i *)(void *)(coefA + 8), _mm_unpacklo_epi64(r[2], r[3]));
  if (w == 8) {
    _mm_storeu_si128((__m128i *)(void *)coefB, _mm_unpackhi_epi64(r[0], r[1]));
    _mm_storeu_si128((__m128i *)(void *)(coefB + 8), _mm_unpackhi_epi64(r[2], r[3]));
  }
}

void WelsSubDctT4_AArch64_neon(int16_t *coef, const uint8_t *src, int32_t ss, const uint8_t *pred, int32_t ps) {
  SubDct4Pair(coef, NULL, src, ss, pred, ps, 4);
}

void WelsSubDctFourT4_AArch64_neon(int16_t *coef, const uint8_t *src, int32_t ss, const uint8_t *pred,
                                   int32_t ps) {
  SubDct4Pair(coef, coef + 16, src, ss, pred, ps, 8);
  SubDct4Pair(coef + 32, coef + 48, src + 4 * ss, ss, pred + 4 * ps, ps, 8);
}

void WelsSubDctFourFourT4_AArch64_neon(int16_t *coef, const uint8_t *src, int32_t ss, const uint8_t *pred,
                                       int32_t ps) {
  for (int32_t q = 0; q < 4; ++q) {
    const int32_t x = 8 * (q & 1), y = 8 * (q >> 1);
    WelsSubDctFourT4_AArch64_neon(coef + 64 * q, src + y * ss + x, ss, pred + y * ps + x, ps);
  }
}

/* ---- inverse 4x4 added to the prediction ---------------------------------- */
static inline void Transpose4x4Epi32(__m128i *r) {
  const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpacklo_epi32(r[2], r[3]);
  const __m128i c = _mm_unpackhi_epi32(r[0], r[1]), d = _mm_unpackhi_epi32(r[2], r[3]);
  r[0] = _mm_unpacklo_epi64(a, b);
  r[1] = _mm_unpackhi_epi64(a, b);
  r[2] = _mm_unpacklo_epi64(c, d);
  r[3] = _mm_unpackhi_epi64(c, d);
}

/* The 1-D inverse of 8.5.12.2 down the four registers, lane by lane. */
static inline void Idct4Lanes(__m128i *d) {
  const __m128i e0 = _mm_add_epi32(d[0], d[2]), e1 = _mm_sub_epi32(d[0], d[2]);
  const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(d[1], 1), d[3]);
  const __m128i e3 = _mm_add_epi32(d[1], _mm_srai_epi32(d[3], 1));
  d[0] = _mm_add_epi32(e0, e3);
  d[1] = _mm_add_epi32(e1, e2);
  d[2] = _mm_sub_epi32(e1, e2);
  d[3] = _mm_sub_epi32(e0, e3);
}

void WelsAddIDct4x4K4_AArch64_neon(uint8_t *pred, int32_t stride, const int16_t *coef) {
  const __m128i zero = _mm_setzero_si128();
  __m128i r[4];
  for (int32_t y = 0; y < 4; ++y) { /* raster rows, sign-extended to 32 bits */
    const __m128i v = _mm_loadl_epi64((const __m128i *)(const void *)(coef + 4 * y));
    r[y] = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  }
  Transpose4x4Epi32(r); /* register k: element k of every row */
  Idct4Lanes(r);        /* every row first */
  Transpose4x4Epi32(r); /* back to rows */
  Idct4Lanes(r);        /* then every column */
  const __m128i round = _mm_set1_epi32(32);
  for (int32_t y = 0; y < 4; ++y) {
    const __m128i res = _mm_srai_epi32(_mm_add_epi32(r[y], round), 6);
    const __m128i p = _mm_unpacklo_epi16(_mm_unpacklo_epi8(Load4(pred + y * stride), zero), zero);
    const __m128i sum = _mm_add_epi32(p, res);
    /* Clip to 0..255: saturating packs to 16 then to 8 bits. */
    const __m128i out = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
    const int32_t v = _mm_cvtsi128_si32(out);
    memcpy(pred + y * stride, &v, sizeof v);
  }
}

/* The 1-D inverse in 16-bit lanes. */
static inline void Idct4Lanes16(__m128i *d) {
  const __m128i e0 = _mm_add_epi16(d[0], d[2]), e1 = _mm_sub_epi16(d[0], d[2]);
  const __m128i e2 = _mm_sub_epi16(_mm_srai_epi16(d[1], 1), d[3]);
  const __m128i e3 = _mm_add_epi16(d[1], _mm_srai_epi16(d[3], 1));
  d[0] = _mm_add_epi16(e0, e3);
  d[1] = _mm_add_epi16(e1, e2);
  d[2] = _mm_sub_epi16(e1, e2);
  d[3] = _mm_sub_epi16(e0, e3);
}

/* Two 4x4 blocks side by side (coefA left of coefB) added to the 8x4
 * prediction, in 16-bit lanes: with every coefficient within -2048..2047
 * no sum of either pass (at most 3.5 times its inputs) nor the rounded
 * result leaves 16 bits, so the samples equal those of 32-bit lanes.
 * Returns 0, touching nothing, when a coefficient is out of that range. */
static inline int32_t AddIDct4x4PairSmall(uint8_t *pred, int32_t stride, const int16_t *coefA,
                                          const int16_t *coefB) {
  const __m128i hi = _mm_set1_epi16(2047), lo = _mm_set1_epi16(-2048);
  __m128i r[4];
  __m128i out = _mm_setzero_si128();
  for (int32_t y = 0; y < 4; ++y) {
    r[y] = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)(const void *)(coefA + 4 * y)),
                              _mm_loadl_epi64((const __m128i *)(const void *)(coefB + 4 * y)));
    out = _mm_or_si128(out, _mm_or_si128(_mm_cmpgt_epi16(r[y], hi), _mm_cmplt_epi16(r[y], lo)));
  }
  if (_mm_movemask_epi8(out) != 0) {
    return 0;
  }
  Transpose2x4x4(r); /* register k: element k of every row of both blocks */
  Idct4Lanes16(r);   /* every row first */
  Transpose2x4x4(r); /* back to rows */
  Idct4Lanes16(r);   /* then every column */
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(32);
  for (int32_t y = 0; y < 4; ++y) {
    const __m128i res = _mm_srai_epi16(_mm_add_epi16(r[y], round), 6);
    const __m128i p = _mm_unpacklo_epi8(Load8(pred + y * stride), zero);
    _mm_storel_epi64((__m128i *)(void *)(pred + y * stride), _mm_packus_epi16(_mm_add_epi16(p, res), zero));
  }
  return 1;
}

void WelsAddIDct8x8K4_AArch64_neon(uint8_t *pred, int32_t stride, const int16_t *coef) {
  for (int32_t half = 0; half < 2; ++half) {
    uint8_t *p = pred + 4 * half * stride;
    const int16_t *c = coef + 32 * half;
    if (!AddIDct4x4PairSmall(p, stride, c, c + 16)) {
      WelsAddIDct4x4K4_AArch64_neon(p, stride, c);
      WelsAddIDct4x4K4_AArch64_neon(p + 4, stride, c + 16);
    }
  }
}

void WelsAddIDct16x16K4_AArch64_neon(uint8_t *pred, int32_t stride, const int16_t *coef) {
  for (int32_t q = 0; q < 4; ++q) {
    WelsAddIDct8x8K4_AArch64_neon(pred + 8 * (q >> 1) * stride + 8 * (q & 1), stride, coef + 64 * q);
  }
}

/* ---- quantisation --------------------------------------------------------- *
 * level = sign(c) * (((|c| + R) * M) >> 16) with |c| + R up to 17 bits:
 * the carry out of the 16-bit sum adds M to the high product. Results wrap
 * to 16 bits as the portable form's int16 store does. */
static inline __m128i Quant8Lanes(__m128i c, __m128i mf, __m128i rnd) {
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(-1);
  const __m128i sign = _mm_cmplt_epi16(c, zero);
  const __m128i mag = _mm_sub_epi16(_mm_xor_si128(c, sign), sign); /* |c|, 32768 as 0x8000 */
  const __m128i sum = _mm_add_epi16(mag, rnd);
  const __m128i carry = _mm_andnot_si128(_mm_cmpeq_epi16(sum, ones), _mm_cmpeq_epi16(_mm_adds_epu16(mag, rnd), ones));
  const __m128i level = _mm_add_epi16(_mm_mulhi_epu16(sum, mf), _mm_and_si128(carry, mf));
  return _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
}

/* n coefficients (a multiple of 8) in place; non-zero when a level is. */
static inline int32_t QuantLanes(int16_t *coef, int32_t n, const uint16_t *mf, const uint16_t *rnd) {
  __m128i any = _mm_setzero_si128();
  for (int32_t i = 0; i < n; i += 8) {
    const __m128i c = _mm_loadu_si128((const __m128i *)(const void *)(coef + i));
    const __m128i m = _mm_loadu_si128((const __m128i *)(const void *)(mf + i));
    const __m128i r = _mm_loadu_si128((const __m128i *)(const void *)(rnd + i));
    const __m128i l = Quant8Lanes(c, m, r);
    _mm_storeu_si128((__m128i *)(void *)(coef + i), l);
    any = _mm_or_si128(any, l);
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF;
}

int32_t WelsQuant4x4Ex_AArch64_neon(int16_t *coef, const uint16_t *mf, const uint16_t *rounding) {
  return QuantLanes(coef, 16, mf, rounding);
}

int32_t WelsQuant8x8Ex_AArch64_neon(int16_t *coef, const uint16_t *mf, const uint16_t *rounding) {
  return QuantLanes(coef, 64, mf, rounding);
}

int32_t WelsQuantFour4x4Ex_AArch64_neon(int16_t *coef, const uint16_t *mf, const uint16_t *rounding) {
  int32_t mask = 0;
  for (int32_t k = 0; k < 4; ++k) {
    mask |= QuantLanes(coef + 16 * k, 16, mf, rounding) << k;
  }
  return mask;
}

/* 8x8 Cb and Cr blocks to and from the interleaved chroma plane: one
 * 16-byte row of pairs per 8-byte row of each plane. */
void McStoreInterleaveChroma_AArch64_neon(uint8_t *dstUV, int32_t dstStride, const uint8_t *cb, const uint8_t *cr,
                                          int32_t srcStride) {
  for (int32_t y = 0; y < 8; ++y) {
    const __m128i uv = _mm_unpacklo_epi8(Load8(cb + y * srcStride), Load8(cr + y * srcStride));
    _mm_storeu_si128((__m128i *)(void *)(dstUV + y * dstStride), uv);
  }
}

static inline void Deinterleave8x8(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV,
                                   int32_t srcStride) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  for (int32_t y = 0; y < 8; ++y) {
    const __m128i uv = Load16(srcUV + y * srcStride);
    _mm_storel_epi64((__m128i *)(void *)(cb + y * dstStride), _mm_packus_epi16(_mm_and_si128(uv, low), zero));
    _mm_storel_epi64((__m128i *)(void *)(cr + y * dstStride), _mm_packus_epi16(_mm_srli_epi16(uv, 8), zero));
  }
}

void McLoadDeinterleaveChromaEnc_AArch64_neon(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV,
                                              int32_t srcStride) {
  Deinterleave8x8(cb, cr, dstStride, srcUV, srcStride);
}

void McLoadDeinterleaveChromaDec_AArch64_neon(uint8_t *cb, uint8_t *cr, int32_t dstStride, const uint8_t *srcUV,
                                              int32_t srcStride) {
  Deinterleave8x8(cb, cr, dstStride, srcUV, srcStride);
}

/* 4-point Hadamard butterflies of r[0..3] lane by lane. */
static inline void Hadamard4Lanes(__m128i *r) {
  const __m128i s01 = _mm_add_epi16(r[0], r[1]), m01 = _mm_sub_epi16(r[0], r[1]);
  const __m128i s23 = _mm_add_epi16(r[2], r[3]), m23 = _mm_sub_epi16(r[2], r[3]);
  r[0] = _mm_add_epi16(s01, s23);
  r[1] = _mm_sub_epi16(s01, s23);
  r[2] = _mm_sub_epi16(m01, m23);
  r[3] = _mm_add_epi16(m01, m23);
}

/* Sum of |4x4 Hadamard coefficients| of the four 4x4 blocks of eight rows
 * of eight residuals (at most 16 x 255 each, 16-bit lanes). */
static inline int32_t Hadamard4Sum8x8(__m128i *r) {
  Hadamard4Lanes(r);
  Hadamard4Lanes(r + 4);
  H264kTranspose8x8Epi16(r);
  Hadamard4Lanes(r);
  Hadamard4Lanes(r + 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc = zero;
  for (int32_t y = 0; y < 8; ++y) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_max_epi16(r[y], _mm_sub_epi16(zero, r[y])), ones));
  }
  acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 8));
  acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
  return _mm_cvtsi128_si32(acc);
}

/* SATD of the portable form: the 4x4 Hadamard sums of all sub-blocks,
 * (sum + 1) >> 1; w and h are multiples of 8, or both 4. */
static inline int32_t SatdSse2(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb, int32_t w, int32_t h) {
  const __m128i zero = _mm_setzero_si128();
  int32_t s = 0;
  __m128i r[8];
  if (w == 4) {
    for (int32_t y = 0; y < 4; ++y) {
      r[y] = _mm_sub_epi16(_mm_unpacklo_epi8(Load4(a + y * sa), zero), _mm_unpacklo_epi8(Load4(b + y * sb), zero));
      r[y + 4] = zero;
    }
    s = Hadamard4Sum8x8(r);
  } else {
    for (int32_t y0 = 0; y0 < h; y0 += 8) {
      for (int32_t x0 = 0; x0 < w; x0 += 8) {
        for (int32_t y = 0; y < 8; ++y) {
          const uint8_t *pa = a + (y0 + y) * sa + x0;
          const uint8_t *pb = b + (y0 + y) * sb + x0;
          r[y] = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(pa), zero), _mm_unpacklo_epi8(Load8(pb), zero));
        }
        s += Hadamard4Sum8x8(r);
      }
    }
  }
  return (s + 1) >> 1;
}

#define H264KE_SATD_SSE2(W, H)                                                                              \
  int32_t WelsSampleSatd##W##x##H##_AArch64_neon(const uint8_t *a, int32_t sa, const uint8_t *b, int32_t sb) { \
    return SatdSse2(a, sa, b, sb, W, H);                                                                    \
  }
H264KE_SATD_SSE2(16, 16)
H264KE_SATD_SSE2(16, 8)
H264KE_SATD_SSE2(8, 16)
H264KE_SATD_SSE2(8, 8)
H264KE_SATD_SSE2(4, 4)

/* The four 4x4 DC sums of an 8x8 residual (rows of 8 in 16-bit lanes,
 * lane pairs summed by madd). */
void WelsSub8x8DCT_Dc_AArch64_neon(int16_t *dc, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                                   int32_t predStride) {
  const __m128i zero = _mm_setzero_si128();
  __m128i half[2] = {zero, zero};
  for (int32_t y = 0; y < 8; ++y) {
    const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(src + y * srcStride), zero),
                                    _mm_unpacklo_epi8(Load8(pred + y * predStride), zero));
    half[y >> 2] = _mm_add_epi16(half[y >> 2], d);
  }
  const __m128i ones = _mm_set1_epi16(1);
  for (int32_t k = 0; k < 2; ++k) {
    int32_t p[4];
    _mm_storeu_si128((__m128i *)(void *)p, _mm_madd_epi16(half[k], ones));
    dc[2 * k] = (int16_t)(p[0] + p[1]);
    dc[2 * k + 1] = (int16_t)(p[2] + p[3]);
  }
}
#endif
