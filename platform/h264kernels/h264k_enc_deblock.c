/* Deblocking of the encoder's interleaved chroma plane (Cb Cr pairs),
 * clauses 8.7.2.3 (bS < 4) and 8.7.2.4 (bS = 4) for chroma: only p0 and q0
 * change. xstep walks across the edge between samples of one component
 * (2 for a vertical edge, the stride for a horizontal one), ystep along it
 * from pair to pair. */
#include "h264k_enc_common.h"

static inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

/* Both components of one pair position; tc <= 0 with lt4 leaves it alone. */
static inline void ChromaPair(uint8_t *pix, int32_t xstep, int32_t alpha, int32_t beta, int32_t lt4, int32_t tc) {
  for (int32_t c = 0; c < 2; ++c) {
    uint8_t *q = pix + c;
    const int32_t p0 = q[-xstep], p1 = q[-2 * xstep], q0 = q[0], q1 = q[xstep];
    if (H264keAbs(p0 - q0) >= alpha || H264keAbs(p1 - p0) >= beta || H264keAbs(q1 - q0) >= beta) {
      continue;
    }
    if (lt4) {
      const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
      q[-xstep] = H264keClip1(p0 + delta);
      q[0] = H264keClip1(q0 - delta);
    } else {
      q[-xstep] = (uint8_t)((2 * p1 + p0 + q1 + 2) >> 2);
      q[0] = (uint8_t)((2 * q1 + q0 + p1 + 2) >> 2);
    }
  }
}

static void ChromaEdge(uint8_t *pix, int32_t xstep, int32_t ystep, int32_t alpha, int32_t beta, const int8_t *tc) {
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t t = tc != NULL ? tc[i >> 1] : 0;
    if (tc != NULL && t <= 0) {
      continue;
    }
    ChromaPair(pix + i * ystep, xstep, alpha, beta, tc != NULL, t);
  }
}

void DeblockChromaLt4HEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  ChromaEdge(pix, 2, stride, alpha, beta, tc);
}

void DeblockChromaLt4VEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  ChromaEdge(pix, stride, 2, alpha, beta, tc);
}

void DeblockChromaEq4HEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaEdge(pix, 2, stride, alpha, beta, NULL);
}

void DeblockChromaEq4VEx_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaEdge(pix, stride, 2, alpha, beta, NULL);
}

#if H264KE_SSE2
/* ---- SSE2 forms -------------------------------------------------------------
 * Sixteen samples at once in 16-bit lanes: the 8 pairs of a horizontal edge
 * (lanes 2k, 2k + 1 of pair k), or for a vertical edge Cb and Cr of the 8
 * rows after a transpose. tc holds each lane's tc (lt4) or is NULL (bS 4). */
#include <emmintrin.h>

#include "h264k_sse2_common.h"

static inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

/* One half (8 lanes) of p1, p0, q0, q1; writes the new p0, q0. */
static inline void FilterLanes(__m128i p1, __m128i *p0, __m128i *q0, __m128i q1, __m128i alpha, __m128i beta,
                               const __m128i *tc) {
  const __m128i mask = _mm_and_si128(
      _mm_cmplt_epi16(Abs16(_mm_sub_epi16(*p0, *q0)), alpha),
      _mm_and_si128(_mm_cmplt_epi16(Abs16(_mm_sub_epi16(p1, *p0)), beta),
                    _mm_cmplt_epi16(Abs16(_mm_sub_epi16(q1, *q0)), beta)));
  __m128i np0, nq0;
  if (tc != NULL) {
    const __m128i four = _mm_set1_epi16(4);
    __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(*q0, *p0), 2), _mm_sub_epi16(p1, q1));
    d = _mm_srai_epi16(_mm_add_epi16(d, four), 3);
    d = _mm_min_epi16(_mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), *tc)), *tc);
    np0 = _mm_add_epi16(*p0, d); /* clipped by the final pack */
    nq0 = _mm_sub_epi16(*q0, d);
  } else {
    const __m128i two = _mm_set1_epi16(2);
    np0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), *p0), _mm_add_epi16(q1, two)), 2);
    nq0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), *q0), _mm_add_epi16(p1, two)), 2);
  }
  *p0 = _mm_or_si128(_mm_and_si128(mask, np0), _mm_andnot_si128(mask, *p0));
  *q0 = _mm_or_si128(_mm_and_si128(mask, nq0), _mm_andnot_si128(mask, *q0));
}

static inline __m128i Lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
static inline __m128i Hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

/* Lane tc of a segment pattern: lanes per segment (4: horizontal edge,
 * 2: rows of a vertical edge), a segment with tc <= 0 gets alpha 0. */
static void HorizontalEdgeSse2(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  const __m128i p1 = _mm_loadu_si128((const __m128i *)(const void *)(pix - 2 * stride));
  const __m128i p0 = _mm_loadu_si128((const __m128i *)(const void *)(pix - stride));
  const __m128i q0 = _mm_loadu_si128((const __m128i *)(const void *)pix);
  const __m128i q1 = _mm_loadu_si128((const __m128i *)(const void *)(pix + stride));
  __m128i a[2], t[2];
  const __m128i b = _mm_set1_epi16((int16_t)beta);
  for (int32_t h = 0; h < 2; ++h) {
    const int32_t t0 = tc != NULL ? tc[2 * h] : 1, t1 = tc != NULL ? tc[2 * h + 1] : 1;
    t[h] = _mm_set_epi16((int16_t)t1, (int16_t)t1, (int16_t)t1, (int16_t)t1, (int16_t)t0, (int16_t)t0, (int16_t)t0,
                         (int16_t)t0);
    const int16_t a0 = (int16_t)(t0 > 0 ? alpha : 0), a1 = (int16_t)(t1 > 0 ? alpha : 0);
    a[h] = _mm_set_epi16(a1, a1, a1, a1, a0, a0, a0, a0);
  }
  __m128i p0l = Lo16(p0), q0l = Lo16(q0), p0h = Hi16(p0), q0h = Hi16(q0);
  FilterLanes(Lo16(p1), &p0l, &q0l, Lo16(q1), a[0], b, tc != NULL ? &t[0] : NULL);
  FilterLanes(Hi16(p1), &p0h, &q0h, Hi16(q1), a[1], b, tc != NULL ? &t[1] : NULL);
  _mm_storeu_si128((__m128i *)(void *)(pix - stride), _mm_packus_epi16(p0l, p0h));
  _mm_storeu_si128((__m128i *)(void *)pix, _mm_packus_epi16(q0l, q0h));
}


/* Vertical edge: rows of p1 p1' p0 p0' q0 q0' q1 q1' (Cb, Cr bytes) from
 * pix - 4, transposed so that register k holds byte k of the 8 rows. */
static void VerticalEdgeSse2(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  __m128i r[8];
  for (int32_t y = 0; y < 8; ++y) {
    r[y] = Lo16(_mm_loadl_epi64((const __m128i *)(const void *)(pix - 4 + y * stride)));
  }
  H264kTranspose8x8Epi16(r);
  const int16_t t0 = (int16_t)(tc != NULL ? tc[0] : 1), t1 = (int16_t)(tc != NULL ? tc[1] : 1);
  const int16_t t2 = (int16_t)(tc != NULL ? tc[2] : 1), t3 = (int16_t)(tc != NULL ? tc[3] : 1);
  const __m128i t = _mm_set_epi16(t3, t3, t2, t2, t1, t1, t0, t0);
  const int16_t a0 = (int16_t)(t0 > 0 ? alpha : 0), a1 = (int16_t)(t1 > 0 ? alpha : 0);
  const int16_t a2 = (int16_t)(t2 > 0 ? alpha : 0), a3 = (int16_t)(t3 > 0 ? alpha : 0);
  const __m128i a = _mm_set_epi16(a3, a3, a2, a2, a1, a1, a0, a0), b = _mm_set1_epi16((int16_t)beta);
  for (int32_t c = 0; c < 2; ++c) { /* Cb, then Cr */
    FilterLanes(r[c], &r[2 + c], &r[4 + c], r[6 + c], a, b, tc != NULL ? &t : NULL);
    r[2 + c] = _mm_packus_epi16(r[2 + c], r[2 + c]); /* clip, then back to 16 bits */
    r[2 + c] = Lo16(r[2 + c]);
    r[4 + c] = Lo16(_mm_packus_epi16(r[4 + c], r[4 + c]));
  }
  H264kTranspose8x8Epi16(r);
  for (int32_t y = 0; y < 8; ++y) {
    _mm_storel_epi64((__m128i *)(void *)(pix - 4 + y * stride), _mm_packus_epi16(r[y], r[y]));
  }
}

void DeblockChromaLt4HEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  VerticalEdgeSse2(pix, stride, alpha, beta, tc);
}

void DeblockChromaLt4VEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  HorizontalEdgeSse2(pix, stride, alpha, beta, tc);
}

void DeblockChromaEq4HEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  VerticalEdgeSse2(pix, stride, alpha, beta, NULL);
}

void DeblockChromaEq4VEx_AArch64_neon(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  HorizontalEdgeSse2(pix, stride, alpha, beta, NULL);
}
#else
H264KE_ALIAS(DeblockChromaLt4HEx_AArch64_neon, DeblockChromaLt4HEx_c, void,
             (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264KE_ALIAS(DeblockChromaLt4VEx_AArch64_neon, DeblockChromaLt4VEx_c, void,
             (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264KE_ALIAS(DeblockChromaEq4HEx_AArch64_neon, DeblockChromaEq4HEx_c, void, (uint8_t *, int32_t, int32_t, int32_t))
H264KE_ALIAS(DeblockChromaEq4VEx_AArch64_neon, DeblockChromaEq4VEx_c, void, (uint8_t *, int32_t, int32_t, int32_t))
#endif
