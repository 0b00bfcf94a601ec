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

H264KE_ALIAS(DeblockChromaLt4HEx_AArch64_neon, DeblockChromaLt4HEx_c, void,
             (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264KE_ALIAS(DeblockChromaLt4VEx_AArch64_neon, DeblockChromaLt4VEx_c, void,
             (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264KE_ALIAS(DeblockChromaEq4HEx_AArch64_neon, DeblockChromaEq4HEx_c, void, (uint8_t *, int32_t, int32_t, int32_t))
H264KE_ALIAS(DeblockChromaEq4VEx_AArch64_neon, DeblockChromaEq4VEx_c, void, (uint8_t *, int32_t, int32_t, int32_t))
