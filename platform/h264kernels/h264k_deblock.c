/* Deblocking of one edge, clauses 8.7.2.3 (bS < 4) and 8.7.2.4 (bS = 4),
 * portable forms. xstep walks across the edge (p0 at pix - xstep), ystep
 * along it. */
#include "h264k_common.h"
#include "h264kernels.h"

/* Smooths the samples on both sides of one block edge in place, where the steps across it are
   small enough to count as coding artefacts. The exported V forms pass the stride as xstep and so
   filter a horizontal edge; the H forms pass 1 and filter a vertical one. A loop then walks 16
   luma or 8 chroma lines along the edge and hands each to a line filter, which loads its samples
   before writing. No state is kept, but filtered samples feed later edges, so the caller's edge
   order affects the result. */
static inline void LumaLt4Line(uint8_t *pix, int32_t xstep, int32_t alpha, int32_t beta, int32_t tc0) {
  const int32_t p0 = pix[-xstep], p1 = pix[-2 * xstep], p2 = pix[-3 * xstep];
  const int32_t q0 = pix[0], q1 = pix[xstep], q2 = pix[2 * xstep];
  /* The comparisons are strict, so alpha 0 or beta 0 switches the filter off: an absolute
     difference is never below 0. */
  if (H264kAbs(p0 - q0) >= alpha || H264kAbs(p1 - p0) >= beta || H264kAbs(q1 - q0) >= beta) {
    return;
  }
  /* ap and aq are 0 or 1, serving both as flags and as increments: tc0 = 2 with two smooth sides
     gives tc = 4. */
  const int32_t ap = H264kAbs(p2 - p0) < beta, aq = H264kAbs(q2 - q0) < beta;
  const int32_t tc = tc0 + ap + aq;
  /* With p2 = p1 = p0 = 60, q0 = q1 = q2 = 68 and tc0 = 1, tc is 3 and the raw value (32 - 8 + 4)
     >> 3 = 3, so p0 becomes 63 and q0 65. */
  const int32_t delta = H264kClip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  pix[-xstep] = H264kClip1(p0 + delta);
  pix[0] = H264kClip1(q0 - delta);
  if (ap) {
    /* The bound here is tc0, not tc, so tc0 = 0 leaves p1 alone even when p0 moves. The cast needs
       no clip: the result lies between p1 and the mean of p2 and the edge average. */
    pix[-2 * xstep] = (uint8_t)(p1 + H264kClip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
  }
  if (aq) {
    pix[xstep] = (uint8_t)(q1 + H264kClip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
  }
}

static inline void LumaEq4Line(uint8_t *pix, int32_t xstep, int32_t alpha, int32_t beta) {
  const int32_t p0 = pix[-xstep], p1 = pix[-2 * xstep], p2 = pix[-3 * xstep], p3 = pix[-4 * xstep];
  const int32_t q0 = pix[0], q1 = pix[xstep], q2 = pix[2 * xstep], q3 = pix[3 * xstep];
  const int32_t d = H264kAbs(p0 - q0);
  if (d >= alpha || H264kAbs(p1 - p0) >= beta || H264kAbs(q1 - q0) >= beta) {
    return;
  }
  /* Shared by both sides, while each side adds its own smoothness test below, so one may get the
     long filter and the other the short. For alpha = 40 the limit is 12. */
  const int32_t strong = d < ((alpha >> 2) + 2);
  if (strong && H264kAbs(p2 - p0) < beta) {
    /* The weights of each formula sum to its divisor (1 + 2 + 2 + 2 + 1 = 8), so the results stay
       in 0..255 without a clip. */
    pix[-xstep] = (uint8_t)((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    pix[-2 * xstep] = (uint8_t)((p2 + p1 + p0 + q0 + 2) >> 2);
    pix[-3 * xstep] = (uint8_t)((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    pix[-xstep] = (uint8_t)((2 * p1 + p0 + q1 + 2) >> 2);
  }
  if (strong && H264kAbs(q2 - q0) < beta) {
    pix[0] = (uint8_t)((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
    pix[xstep] = (uint8_t)((p0 + q0 + q1 + q2 + 2) >> 2);
    pix[2 * xstep] = (uint8_t)((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  } else {
    pix[0] = (uint8_t)((2 * q1 + q0 + p1 + 2) >> 2);
  }
}

static inline void ChromaLt4Line(uint8_t *pix, int32_t xstep, int32_t alpha, int32_t beta, int32_t tc) {
  const int32_t p0 = pix[-xstep], p1 = pix[-2 * xstep], q0 = pix[0], q1 = pix[xstep];
  if (H264kAbs(p0 - q0) >= alpha || H264kAbs(p1 - p0) >= beta || H264kAbs(q1 - q0) >= beta) {
    return;
  }
  /* Chroma takes tc as given, with no smoothness increments. For p1 = p0 = 70, q0 = q1 = 60 and tc
     = 2, the raw value -26 >> 3 = -4 is clipped to -2, giving 68 and 62. */
  const int32_t delta = H264kClip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  pix[-xstep] = H264kClip1(p0 + delta);
  pix[0] = H264kClip1(q0 - delta);
}

static inline void ChromaEq4Line(uint8_t *pix, int32_t xstep, int32_t alpha, int32_t beta) {
  const int32_t p0 = pix[-xstep], p1 = pix[-2 * xstep], q0 = pix[0], q1 = pix[xstep];
  if (H264kAbs(p0 - q0) >= alpha || H264kAbs(p1 - p0) >= beta || H264kAbs(q1 - q0) >= beta) {
    return;
  }
  pix[-xstep] = (uint8_t)((2 * p1 + p0 + q1 + 2) >> 2);
  pix[0] = (uint8_t)((2 * q1 + q0 + p1 + 2) >> 2);
}

static void LumaLt4(uint8_t *pix, int32_t xstep, int32_t ystep, int32_t alpha, int32_t beta, const int8_t *tc0) {
  for (int32_t k = 0; k < 4; ++k) {
    /* One tc0 entry covers four lines, and a negative one skips them. Zero must still be filtered,
       since ap and aq can raise tc to 2. */
    if (tc0[k] >= 0) {
      for (int32_t i = 0; i < 4; ++i) {
        LumaLt4Line(pix + (4 * k + i) * ystep, xstep, alpha, beta, tc0[k]);
      }
    }
  }
}

static void LumaEq4(uint8_t *pix, int32_t xstep, int32_t ystep, int32_t alpha, int32_t beta) {
  for (int32_t i = 0; i < 16; ++i) {
    LumaEq4Line(pix + i * ystep, xstep, alpha, beta);
  }
}

static void ChromaLt4(uint8_t *pix, int32_t xstep, int32_t ystep, int32_t alpha, int32_t beta, const int8_t *tc) {
  for (int32_t k = 0; k < 4; ++k) {
    if (tc[k] > 0) {
      ChromaLt4Line(pix + 2 * k * ystep, xstep, alpha, beta, tc[k]);
      ChromaLt4Line(pix + (2 * k + 1) * ystep, xstep, alpha, beta, tc[k]);
    }
  }
}

static void ChromaEq4(uint8_t *pix, int32_t xstep, int32_t ystep, int32_t alpha, int32_t beta) {
  for (int32_t i = 0; i < 8; ++i) {
    ChromaEq4Line(pix + i * ystep, xstep, alpha, beta);
  }
}

void DeblockLumaLt4V_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc0) {
  LumaLt4(pix, stride, 1, alpha, beta, tc0);
}
void DeblockLumaLt4H_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc0) {
  LumaLt4(pix, 1, stride, alpha, beta, tc0);
}
/* pix is the first sample below the edge; rows pix - 4 * stride to pix + 3 * stride must be
   readable, and up to three on each side are rewritten. */
void DeblockLumaEq4V_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  LumaEq4(pix, stride, 1, alpha, beta);
}
void DeblockLumaEq4H_c(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  LumaEq4(pix, 1, stride, alpha, beta);
}
void DeblockChromaLt4V_c_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  ChromaLt4(pix, stride, 1, alpha, beta, tc);
}
void DeblockChromaLt4H_c_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t *tc) {
  ChromaLt4(pix, 1, stride, alpha, beta, tc);
}
void DeblockChromaEq4V_c_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaEq4(pix, stride, 1, alpha, beta);
}
void DeblockChromaEq4H_c_ext(uint8_t *pix, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaEq4(pix, 1, stride, alpha, beta);
}

/* Both planes share one stride and one set of tc entries. */
void DeblockChromaLt4V2_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta,
                              const int8_t *tc) {
  ChromaLt4(cb, stride, 1, alpha, beta, tc);
  ChromaLt4(cr, stride, 1, alpha, beta, tc);
}
void DeblockChromaLt4H2_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta,
                              const int8_t *tc) {
  ChromaLt4(cb, 1, stride, alpha, beta, tc);
  ChromaLt4(cr, 1, stride, alpha, beta, tc);
}
void DeblockChromaEq4V2_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaEq4(cb, stride, 1, alpha, beta);
  ChromaEq4(cr, stride, 1, alpha, beta);
}
void DeblockChromaEq4H2_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride, int32_t alpha, int32_t beta) {
  ChromaEq4(cb, 1, stride, alpha, beta);
  ChromaEq4(cr, 1, stride, alpha, beta);
}

#if !H264K_SSE2_DEBLOCK
/* Without the SSE2 forms, the vector names are bound to the portable functions above. The
   parameter lists are repeated here, so a changed signature must be changed in both places. */
H264K_ALIAS(DeblockChromaLt4V2_AArch64_neon_ext, DeblockChromaLt4V2_c_ext, void,
            (uint8_t *, uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264K_ALIAS(DeblockChromaLt4H2_AArch64_neon_ext, DeblockChromaLt4H2_c_ext, void,
            (uint8_t *, uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264K_ALIAS(DeblockChromaEq4V2_AArch64_neon_ext, DeblockChromaEq4V2_c_ext, void,
            (uint8_t *, uint8_t *, int32_t, int32_t, int32_t))
H264K_ALIAS(DeblockChromaEq4H2_AArch64_neon_ext, DeblockChromaEq4H2_c_ext, void,
            (uint8_t *, uint8_t *, int32_t, int32_t, int32_t))
H264K_ALIAS(DeblockChromaLt4V_AArch64_neon_ext, DeblockChromaLt4V_c_ext, void,
            (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264K_ALIAS(DeblockChromaLt4H_AArch64_neon_ext, DeblockChromaLt4H_c_ext, void,
            (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264K_ALIAS(DeblockChromaEq4V_AArch64_neon_ext, DeblockChromaEq4V_c_ext, void, (uint8_t *, int32_t, int32_t, int32_t))
H264K_ALIAS(DeblockChromaEq4H_AArch64_neon_ext, DeblockChromaEq4H_c_ext, void, (uint8_t *, int32_t, int32_t, int32_t))
H264K_ALIAS(DeblockLumaLt4V_AArch64_neon, DeblockLumaLt4V_c, void,
            (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264K_ALIAS(DeblockLumaLt4H_AArch64_neon, DeblockLumaLt4H_c, void,
            (uint8_t *, int32_t, int32_t, int32_t, const int8_t *))
H264K_ALIAS(DeblockLumaEq4V_AArch64_neon, DeblockLumaEq4V_c, void, (uint8_t *, int32_t, int32_t, int32_t))
H264K_ALIAS(DeblockLumaEq4H_AArch64_neon, DeblockLumaEq4H_c, void, (uint8_t *, int32_t, int32_t, int32_t))
#endif
