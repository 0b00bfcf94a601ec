/* SSE2 helpers shared by the vector forms (included after <emmintrin.h>). */
#ifndef H264K_SSE2_COMMON_H
#define H264K_SSE2_COMMON_H

#include <emmintrin.h>

/* Transposes eight rows of eight 16-bit lanes in place. */
static inline void H264kTranspose8x8Epi16(__m128i *r) {
  /* Interleaving row pairs puts columns 0 to 3 in the even-numbered a registers and 4 to 7 in the
     odd: a0 holds r0[0], r1[0], r0[1], r1[1] and so on. */
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  /* Pairs now merge into runs of four: b0 holds column 0 then column 1 of rows 0 to 3, and b4 the
     same columns of rows 4 to 7. */
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  /* Overwriting r is possible from here because every input row has already been read into the
     temporaries. */
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

#endif
