/* Encoder intra predictors (clause 8.3), in place: the block at pred, its
 * neighbours p[x,-1], p[-1,y] and p[-1,-1] read at pred[y * stride + x]
 * with x or y = -1. The 8x8 predictors read the filtered samples of
 * WelsI8x8PredFilter_c_ext instead. Each mode reads only the samples it
 * uses. */
#include <string.h>

#include "h264k_enc_common.h"

#if H264KE_SSE2
#include <emmintrin.h>
#endif

/* Uses the caller's variables named pred and stride, so a function must have both in scope under
   those names. Coordinates of -1 reach the row above and the column left, which is why stride must
   be signed. */
#define P(x, y) pred[(y) * stride + (x)]

static void Fill(uint8_t *pred, int32_t stride, int32_t n, uint8_t v) {
  for (int32_t y = 0; y < n; ++y) {
    memset(pred + y * stride, v, (size_t)n);
  }
}

/* x0 lets the chroma code sum either half of the 8-sample row above; the whole-block modes pass 0.
   SumLeft does the same down the left column. */
static int32_t SumTop(const uint8_t *pred, int32_t stride, int32_t x0, int32_t n) {
  int32_t s = 0;
  for (int32_t x = x0; x < x0 + n; ++x) {
    s += P(x, -1);
  }
  return s;
}

static int32_t SumLeft(const uint8_t *pred, int32_t stride, int32_t y0, int32_t n) {
  int32_t s = 0;
  for (int32_t y = y0; y < y0 + n; ++y) {
    s += P(-1, y);
  }
  return s;
}

static void PredV(uint8_t *pred, int32_t stride, int32_t n) {
  for (int32_t y = 0; y < n; ++y) {
    /* The source is always the row above the block, which is never written, so working in place is
       fine for every row. */
    memcpy(pred + y * stride, pred - stride, (size_t)n);
  }
}

static void PredH(uint8_t *pred, int32_t stride, int32_t n) {
  for (int32_t y = 0; y < n; ++y) {
    /* P(-1, y) is read before the row is filled, and the fill starts at x = 0, so the left column
       survives. */
    memset(pred + y * stride, P(-1, y), (size_t)n);
  }
}

/* ---- 16x16 (8.3.3) ---------------------------------------------------- */
void WelsI16x16PredV_c_ext(uint8_t *pred, int32_t stride) { PredV(pred, stride, 16); }
void WelsI16x16PredH_c_ext(uint8_t *pred, int32_t stride) { PredH(pred, stride, 16); }

/* 32 neighbours are averaged, hence + 16 and >> 5. With 100 along the top and 50 down the left, s
   is 2400 and the block becomes 75. */
void WelsI16x16PredDc_c_ext(uint8_t *pred, int32_t stride) {
  const int32_t s = SumTop(pred, stride, 0, 16) + SumLeft(pred, stride, 0, 16);
  Fill(pred, stride, 16, (uint8_t)((s + 16) >> 5));
}

/* Just 16 samples are summed when one side is used, so the shift drops to 4 and the rounding term
   to 8. The row above isn't read, as it may not be available. */
void WelsI16x16PredDcLeft_c_ext(uint8_t *pred, int32_t stride) {
  Fill(pred, stride, 16, (uint8_t)((SumLeft(pred, stride, 0, 16) + 8) >> 4));
}

void WelsI16x16PredDcTop_c_ext(uint8_t *pred, int32_t stride) {
  Fill(pred, stride, 16, (uint8_t)((SumTop(pred, stride, 0, 16) + 8) >> 4));
}

void WelsI16x16PredDc128_c_ext(uint8_t *pred, int32_t stride) { Fill(pred, stride, 16, 128); }

/* Plane prediction of an n x n block (8.3.3.4 for 16, 8.3.4.4 for 8):
 * sample (x, y) = Clip1((a + b (x - n/2 + 1) + c (y - n/2 + 1) + 16) >> 5). */
static void PlaneParams(const uint8_t *pred, int32_t stride, int32_t n, int32_t *a, int32_t *b, int32_t *c) {
  const int32_t h2 = n / 2;
  int32_t hs = 0, vs = 0;
  for (int32_t k = 0; k < h2; ++k) {
    /* Differences are taken symmetrically about sample n/2 - 1 and weighted by distance. On the
       last step h2 - 2 - k is -1, so both gradients read the corner p[-1,-1], which must be
       available along with the full top row and left column. The two scale factors give b in 1/32
       units for either size: a top row rising by 2 per sample gives hs = 816 for n = 16 and 120
       for n = 8, and b = 64 for both. */
    hs += (k + 1) * (P(h2 + k, -1) - P(h2 - 2 - k, -1));
    vs += (k + 1) * (P(-1, h2 + k) - P(-1, h2 - 2 - k));
  }
  *a = 16 * (P(-1, n - 1) + P(n - 1, -1));
  *b = n == 16 ? (5 * hs + 32) >> 6 : (34 * hs + 32) >> 6;
  *c = n == 16 ? (5 * vs + 32) >> 6 : (34 * vs + 32) >> 6;
}

static void PredPlane(uint8_t *pred, int32_t stride, int32_t n) {
  int32_t a, b, c;
  PlaneParams(pred, stride, n, &a, &b, &c);
  const int32_t h2 = n / 2;
  for (int32_t y = 0; y < n; ++y) {
    int32_t v = a + b * (1 - h2) + c * (y - (h2 - 1)) + 16; /* x = 0, then + b per sample */
    for (int32_t x = 0; x < n; ++x, v += b) {
      /* v is kept unclipped across the row; clipping the accumulator instead of the output would
         bend the plane after the first saturated sample. v can be negative, and the signed shift
         followed by the clip turns that into 0. */
      P(x, y) = H264keClip1(v >> 5);
    }
  }
}

#if H264KE_SSE2
/* The same in 16-bit lanes, x = 0..7 (and 8..15) of a row: for 8-bit
 * neighbours every sum fits (|a| <= 8160, |b|, |c| <= 1355, at most 8 steps
 * each side); packus clips to 0..255. */
static void PredPlaneSse2(uint8_t *pred, int32_t stride, int32_t n) {
  int32_t a, b, c;
  PlaneParams(pred, stride, n, &a, &b, &c);
  const int32_t h2 = n / 2;
  /* Holds 0, b, 2b, ... 7b. It is the same for every row, so each row needs just its own starting
     value added. */
  const __m128i ramp = _mm_mullo_epi16(_mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0), _mm_set1_epi16((int16_t)b));
  const __m128i step8 = _mm_set1_epi16((int16_t)(8 * b));
  for (int32_t y = 0; y < n; ++y) {
    /* The scalar value at x = 0, as in PredPlane, is computed in 32 bits and then narrowed to fill
       all eight lanes. */
    const __m128i lo = _mm_add_epi16(_mm_set1_epi16((int16_t)(a + b * (1 - h2) + c * (y - (h2 - 1)) + 16)), ramp);
    const __m128i v0 = _mm_srai_epi16(lo, 5);
    if (n == 16) {
      /* Samples 8 to 15 are the first eight plus 8 * b. The addition is made to lo, before the
         shift, so that no fraction bits are lost. */
      const __m128i v1 = _mm_srai_epi16(_mm_add_epi16(lo, step8), 5);
      _mm_storeu_si128((__m128i *)(void *)(pred + y * stride), _mm_packus_epi16(v0, v1));
    } else {
      /* Stores the low 8 bytes alone, so for an 8-wide block the samples to its right aren't
         overwritten. */
      _mm_storel_epi64((__m128i *)(void *)(pred + y * stride), _mm_packus_epi16(v0, v0));
    }
  }
}

/* With H264KE_SSE2 set, these two vector names are real functions. The matching aliases at the end
   are compiled only without it, so each name has one definition. */
void WelsI16x16PredPlane_AArch64_neon(uint8_t *pred, int32_t stride) { PredPlaneSse2(pred, stride, 16); }
void WelsIPredChromaPlane_AArch64_neon(uint8_t *pred, int32_t stride) { PredPlaneSse2(pred, stride, 8); }
#endif

void WelsI16x16PredPlane_c_ext(uint8_t *pred, int32_t stride) { PredPlane(pred, stride, 16); }

/* ---- 4x4 (8.3.1.2) ------------------------------------------------------ */
void WelsI4x4PredV_c_ext(uint8_t *pred, int32_t stride) { PredV(pred, stride, 4); }
void WelsI4x4PredH_c_ext(uint8_t *pred, int32_t stride) { PredH(pred, stride, 4); }

/* Eight neighbours, four from each side, so the rounding is + 4 and >> 3. The one-sided forms
   below average four, with + 2 and >> 2. */
void WelsI4x4PredDc_c_ext(uint8_t *pred, int32_t stride) {
  const int32_t s = SumTop(pred, stride, 0, 4) + SumLeft(pred, stride, 0, 4);
  Fill(pred, stride, 4, (uint8_t)((s + 4) >> 3));
}

void WelsI4x4PredDcLeft_c_ext(uint8_t *pred, int32_t stride) {
  Fill(pred, stride, 4, (uint8_t)((SumLeft(pred, stride, 0, 4) + 2) >> 2));
}

void WelsI4x4PredDcTop_c_ext(uint8_t *pred, int32_t stride) {
  Fill(pred, stride, 4, (uint8_t)((SumTop(pred, stride, 0, 4) + 2) >> 2));
}

void WelsI4x4PredDc128_c_ext(uint8_t *pred, int32_t stride) { Fill(pred, stride, 4, 128); }

/* Weighted 1, 2, 1 with rounding: 10, 20, 40 gives (90 + 2) >> 2 = 23. For 8-bit inputs the result
   never exceeds 255, so the cast loses nothing. */
static inline uint8_t Avg3(int32_t a, int32_t b, int32_t c) { return (uint8_t)((a + 2 * b + c + 2) >> 2); }
static inline uint8_t Avg2(int32_t a, int32_t b) { return (uint8_t)((a + b + 1) >> 1); }

/* Reads eight samples above, x = 0..7. The caller must therefore have valid samples in the four
   positions above and to the right, since there is no substitution here. */
void WelsI4x4PredDDL_c_ext(uint8_t *pred, int32_t stride) {
  uint8_t t[8];
  for (int32_t i = 0; i < 8; ++i) {
    t[i] = P(i, -1);
  }
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* Samples with equal x + y share a value, which forms the down-left diagonals. At the last
         corner x + y is 6 and the filter would need t[8], so t[7] is counted three times instead. */
      P(x, y) = (x == 3 && y == 3) ? (uint8_t)((t[6] + 3 * t[7] + 2) >> 2) : Avg3(t[x + y], t[x + y + 1], t[x + y + 2]);
    }
  }
}

/* The samples of the DDR / VR / HD modes along the border: e[5 + i] =
 * p[i,-1] for i = -1..3 and e[3 - j] = p[-1,j] for j = 0..3, so e[3] is
 * p[-1,0], e[4] p[-1,-1], e[5] p[0,-1]. */
static void Border4(const uint8_t *pred, int32_t stride, int32_t *e) {
  /* Laying the left column, corner and top row out as one line from bottom-left to top-right lets
     the diagonal filters cross the corner without special cases. */
  for (int32_t i = -1; i < 4; ++i) {
    e[5 + i] = P(i, -1);
  }
  for (int32_t j = 0; j < 4; ++j) {
    e[3 - j] = P(-1, j);
  }
}

void WelsI4x4PredDDR_c_ext(uint8_t *pred, int32_t stride) {
  int32_t e[9];
  Border4(pred, stride, e);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* k runs from 1 to 7, so e[k - 1] and e[k + 1] stay inside the nine entries. At x = 0, y =
         3, k is 1 and the filter covers the left samples of rows 3, 2 and 1. */
      const int32_t k = 4 + x - y; /* e[k] is p[x - y - 1,-1] or p[-1, y - x - 1] */
      P(x, y) = Avg3(e[k - 1], e[k], e[k + 1]);
    }
  }
}

void WelsI4x4PredVR_c_ext(uint8_t *pred, int32_t stride) {
  int32_t e[9];
  Border4(pred, stride, e);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* z selects the filter: even and not negative takes a two-sample average, odd and positive a
         three-sample one, -1 is centred on the corner, and anything lower runs down the left
         column. For x = 1, y = 1, z is 1 and k is 6, which filters the corner, p[0,-1] and
         p[1,-1]. */
      const int32_t z = 2 * x - y;
      const int32_t k = 5 + x - (y >> 1); /* e[k] is p[x - (y >> 1), -1] */
      if (z >= 0 && (z & 1) == 0) {
        P(x, y) = Avg2(e[k - 1], e[k]);
      } else if (z > 0) {
        P(x, y) = Avg3(e[k - 2], e[k - 1], e[k]);
      } else if (z == -1) {
        P(x, y) = Avg3(e[3], e[4], e[5]);
      } else {
        /* Reached only at x = 0 with y = 2 or 3. For y = 2, j is 2 and the filter covers p[-1,1],
           p[-1,0] and the corner. */
        const int32_t j = 3 - (y - 2 * x - 1); /* e[j] is p[-1, y - 2x - 1] */
        P(x, y) = Avg3(e[j], e[j + 1], e[j + 2]);
      }
    }
  }
}

void WelsI4x4PredHD_c_ext(uint8_t *pred, int32_t stride) {
  int32_t e[9];
  Border4(pred, stride, e);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* The VR mode with x and y exchanged: the roles of the top row and left column swap, so
         indices into e run the other way. For x = 1, y = 1, k is 2 and the filter covers the
         corner, p[-1,0] and p[-1,1]. */
      const int32_t z = 2 * y - x;
      const int32_t k = 3 - (y - (x >> 1)); /* e[k] is p[-1, y - (x >> 1)] */
      if (z >= 0 && (z & 1) == 0) {
        P(x, y) = Avg2(e[k + 1], e[k]);
      } else if (z > 0) {
        P(x, y) = Avg3(e[k + 2], e[k + 1], e[k]);
      } else if (z == -1) {
        P(x, y) = Avg3(e[3], e[4], e[5]);
      } else {
        /* Reached only in row 0 at x = 2 and 3. For x = 3, j is 7 and the filter covers p[2,-1],
           p[1,-1] and p[0,-1]. */
        const int32_t j = 5 + (x - 2 * y - 1); /* e[j] is p[x - 2y - 1, -1] */
        P(x, y) = Avg3(e[j], e[j - 1], e[j - 2]);
      }
    }
  }
}

void WelsI4x4PredVL_c_ext(uint8_t *pred, int32_t stride) {
  uint8_t t[7];
  for (int32_t i = 0; i < 7; ++i) {
    t[i] = P(i, -1);
  }
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* The source moves right by one sample every two rows; even rows average two samples, odd
         rows filter three. i is at most 4, so t[6] is the last sample used and seven are enough,
         three of them above and to the right of the block. */
      const int32_t i = x + (y >> 1);
      P(x, y) = (y & 1) == 0 ? Avg2(t[i], t[i + 1]) : Avg3(t[i], t[i + 1], t[i + 2]);
    }
  }
}

void WelsI4x4PredHU_c_ext(uint8_t *pred, int32_t stride) {
  uint8_t l[4];
  for (int32_t j = 0; j < 4; ++j) {
    l[j] = P(-1, j);
  }
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* z measures progress down the left column in half samples. At z = 3 (x = 1, y = 1) j is 1,
         and l[1] to l[3] are filtered. From z = 5 on the filter would run past l[3], so that
         sample is repeated, and beyond 5 it fills the rest alone. */
      const int32_t z = x + 2 * y, j = y + (x >> 1);
      if (z > 5) {
        P(x, y) = l[3];
      } else if (z == 5) {
        P(x, y) = (uint8_t)((l[2] + 3 * l[3] + 2) >> 2);
      } else if ((z & 1) == 0) {
        P(x, y) = Avg2(l[j], l[j + 1]);
      } else {
        P(x, y) = Avg3(l[j], l[j + 1], l[j + 2]);
      }
    }
  }
}

/* ---- chroma, one 8x8 plane (8.3.4) ------------------------------------- */
/* DC of the 4x4 chroma block at (4 * bx, 4 * by) from the row above, the
 * column left or both, as 8.3.4.1-8.3.4.3 pick by the block's position. */
static uint8_t ChromaDcBlock(const uint8_t *pred, int32_t stride, int32_t bx, int32_t by, int32_t top,
                             int32_t left) {
  /* A side that isn't available is never read, since its samples may lie outside the picture or
     belong to another slice. */
  const int32_t st = top ? SumTop(pred, stride, 4 * bx, 4) : 0;
  const int32_t sl = left ? SumLeft(pred, stride, 4 * by, 4) : 0;
  if (bx == by && top && left) {
    return (uint8_t)((st + sl + 4) >> 3);
  }
  /* The two diagonal blocks average both sides when they can. The top-right block prefers the row
     above and the bottom-left one the column left, each falling back to the other side if its own
     is missing. So with left alone, the top-right block uses the left sum. */
  const int32_t topFirst = bx > 0 && by == 0;
  if (topFirst ? top : !left && top) {
    return (uint8_t)((st + 2) >> 2);
  }
  if (left) {
    return (uint8_t)((sl + 2) >> 2);
  }
  return 128;
}

/* Four rows of 8: four of v0, then four of v1. */
static inline void ChromaDcRows(uint8_t *pred, int32_t stride, uint32_t v0, uint32_t v1) {
  /* Multiplying by 0x01010101 copies a value into four bytes; v0 and v1 must be at most 255, or
     the copies would carry into each other. */
  const uint64_t row = (uint64_t)(v0 * 0x01010101u) | ((uint64_t)(v1 * 0x01010101u) << 32);
  uint8_t bytes[8];
  for (int32_t i = 0; i < 8; ++i) {
    /* Bytes are taken out by shifting, not by copying the integer's memory, so v0 lands on the
       left whatever the byte order of the machine. */
    bytes[i] = (uint8_t)(row >> (8 * i));
  }
  for (int32_t y = 0; y < 4; ++y) {
    memcpy(pred + y * stride, bytes, sizeof bytes);
  }
}

static void ChromaDc(uint8_t *pred, int32_t stride, int32_t top, int32_t left) {
  for (int32_t by = 0; by < 2; ++by) {
    const uint8_t v0 = ChromaDcBlock(pred, stride, 0, by, top, left);
    const uint8_t v1 = ChromaDcBlock(pred, stride, 1, by, top, left);
    /* Each pass fills the upper or lower four rows. The sums use only neighbours outside the 8x8
       block, so filling the upper half doesn't affect the lower one. */
    ChromaDcRows(pred + 4 * by * stride, stride, v0, v1);
  }
}

/* Both neighbours: the sums of each half of the row above and of the
 * column left, taken once (the blocks of ChromaDcBlock with top and left). */
static void ChromaDcBoth(uint8_t *pred, int32_t stride) {
  const int32_t t0 = SumTop(pred, stride, 0, 4), t1 = SumTop(pred, stride, 4, 4);
  const int32_t l0 = SumLeft(pred, stride, 0, 4), l1 = SumLeft(pred, stride, 4, 4);
  /* v10 is the top-right block and v01 the bottom-left, each using a single side. With t0 = 400,
     l0 = 200 and t1 = 80, v00 is 75 and v10 is 20. */
  const uint32_t v00 = (uint32_t)((t0 + l0 + 4) >> 3), v10 = (uint32_t)((t1 + 2) >> 2);
  const uint32_t v01 = (uint32_t)((l1 + 2) >> 2), v11 = (uint32_t)((t1 + l1 + 4) >> 3);
  ChromaDcRows(pred, stride, v00, v10);
  ChromaDcRows(pred + 4 * stride, stride, v01, v11);
}

void WelsIPredChromaDc_c_ext(uint8_t *pred, int32_t stride) { ChromaDcBoth(pred, stride); }
void WelsIPredChromaDcLeft_c_ext(uint8_t *pred, int32_t stride) { ChromaDc(pred, stride, 0, 1); }
void WelsIPredChromaDcTop_c_ext(uint8_t *pred, int32_t stride) { ChromaDc(pred, stride, 1, 0); }
/* Filled directly, without going through ChromaDcBlock, so no neighbour is read. */
void WelsIPredChromaDc128_c_ext(uint8_t *pred, int32_t stride) { Fill(pred, stride, 8, 128); }
void WelsIPredChromaH_c_ext(uint8_t *pred, int32_t stride) { PredH(pred, stride, 8); }
void WelsIPredChromaV_c_ext(uint8_t *pred, int32_t stride) { PredV(pred, stride, 8); }
void WelsIPredChromaPlane_c_ext(uint8_t *pred, int32_t stride) { PredPlane(pred, stride, 8); }

#undef P

/* ---- 8x8 (8.3.2) -------------------------------------------------------- */
/* Filtered samples: T(x) = p'[x,-1] for x = -1..15, L(y) = p'[-1,y] for
 * y = -1..7 (T(-1) = L(-1) = p'[-1,-1]). */
#define T(x) edge[1 + (x)]
/* edge holds 25 bytes: the corner at 0, the 16 top samples at 1 to 16 and the 8 left samples at 17
   to 24. The test on y makes L(-1) the corner, though it sits apart from the left samples. y is
   evaluated twice, so arguments must have no side effects. */
#define L(y) ((y) < 0 ? edge[0] : edge[17 + (y)])

/* Fills only those parts of edge that are both requested in need and present in avail; the others
   keep their old contents. A predictor must therefore be chosen so that every part it reads was
   filled. The samples are taken from outside block, so this must run before those neighbours are
   changed. */
void WelsI8x8PredFilter_c_ext(const uint8_t *block, int32_t stride, uint8_t *edge, int32_t avail, int32_t need) {
  /* avail bits are 1 for left, 2 for top, 4 for top-right and 8 for the corner. The results are
     bit values such as 8, not 0 or 1, so they serve only as conditions. */
  const int32_t hasLeft = avail & 1, hasTop = avail & 2, hasTopRight = avail & 4, hasTopLeft = avail & 8;
  const uint8_t *above = block - stride;
  /* The 0 is a placeholder that keeps an unavailable corner from being read; the uses of tl below
     are all guarded by hasTopLeft. */
  const int32_t tl = hasTopLeft ? above[-1] : 0;
  /* Either bit 2 or bit 4 of need produces all 16 top samples, not just one half. */
  if ((need & 6) && hasTop) {
    int32_t p[16];
    for (int32_t x = 0; x < 8; ++x) {
      p[x] = above[x];
    }
    for (int32_t x = 8; x < 16; ++x) {
      /* Without a top-right neighbour the last top sample is repeated eight times, so the modes
         that reach to the right still have 16 inputs. */
      p[x] = hasTopRight ? above[x] : p[7];
    }
    /* With no corner, the first sample stands in for it, giving it weight 3. With p[0] = 40 and
       p[1] = 80 and no corner, the result is (120 + 80 + 2) >> 2 = 50. */
    T(0) = (uint8_t)(hasTopLeft ? (tl + 2 * p[0] + p[1] + 2) >> 2 : (3 * p[0] + p[1] + 2) >> 2);
    for (int32_t x = 1; x < 15; ++x) {
      T(x) = Avg3(p[x - 1], p[x], p[x + 1]);
    }
    /* The far end has no neighbour beyond it, so p[15] takes weight 3. */
    T(15) = (uint8_t)((p[14] + 3 * p[15] + 2) >> 2);
  }
  if ((need & 1) && hasLeft) {
    int32_t q[8];
    for (int32_t y = 0; y < 8; ++y) {
      q[y] = block[y * stride - 1];
    }
    /* The left column gets the same treatment as the top row. It is indexed through edge directly,
       with 17 as L(0) and 24 as L(7). */
    edge[17] = (uint8_t)(hasTopLeft ? (tl + 2 * q[0] + q[1] + 2) >> 2 : (3 * q[0] + q[1] + 2) >> 2);
    for (int32_t y = 1; y < 7; ++y) {
      edge[17 + y] = Avg3(q[y - 1], q[y], q[y + 1]);
    }
    edge[24] = (uint8_t)((q[6] + 3 * q[7] + 2) >> 2);
  }
  if ((need & 8) && hasTopLeft) {
    /* The corner is filtered with its unfiltered neighbours p[0,-1] and p[-1,0], not with the
       filtered values stored above. A missing side is replaced by the corner itself, and with
       neither side the corner is kept as it is. */
    if (hasTop && hasLeft) {
      edge[0] = Avg3(above[0], tl, block[-1]);
    } else if (hasTop) {
      edge[0] = (uint8_t)((3 * tl + above[0] + 2) >> 2);
    } else if (hasLeft) {
      edge[0] = (uint8_t)((3 * tl + block[-1] + 2) >> 2);
    } else {
      edge[0] = (uint8_t)tl;
    }
  }
}

/* Same access as P, but used only for output: the 8x8 modes take their inputs from edge. */
#define Q(x, y) pred[(y) * stride + (x)]

static void Fill8(uint8_t *pred, int32_t stride, uint8_t v) { Fill(pred, stride, 8, v); }

void WelsI8x8PredV_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      Q(x, y) = T(x);
    }
  }
}

void WelsI8x8PredH_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      Q(x, y) = L(y);
    }
  }
}

/* Covers T(0) to T(7) only; the top-right half of the filtered row plays no part in DC prediction. */
static int32_t SumT8(const uint8_t *edge) {
  int32_t s = 0;
  for (int32_t x = 0; x < 8; ++x) {
    s += T(x);
  }
  return s;
}

static int32_t SumL8(const uint8_t *edge) {
  int32_t s = 0;
  for (int32_t y = 0; y < 8; ++y) {
    s += L(y);
  }
  return s;
}

/* Sixteen filtered samples are averaged, hence + 8 and >> 4. The one-sided forms use eight, with +
   4 and >> 3. */
void WelsI8x8PredDc_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  Fill8(pred, stride, (uint8_t)((SumT8(edge) + SumL8(edge) + 8) >> 4));
}

void WelsI8x8PredDcLeft_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  Fill8(pred, stride, (uint8_t)((SumL8(edge) + 4) >> 3));
}

void WelsI8x8PredDcTop_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  Fill8(pred, stride, (uint8_t)((SumT8(edge) + 4) >> 3));
}

/* Takes edge just to share the signature of the other 8x8 modes; it is never read, so no filtering
   is needed first. */
void WelsI8x8PredDc128_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  (void)edge;
  Fill8(pred, stride, 128);
}

void WelsI8x8PredDDL_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* x + y reaches 14 at the last corner, where the filter would need T(16); T(15) is weighted
         3 instead. All 16 top samples are used by this mode. */
      Q(x, y) = (x == 7 && y == 7) ? (uint8_t)((T(14) + 3 * T(15) + 2) >> 2)
                                   : Avg3(T(x + y), T(x + y + 1), T(x + y + 2));
    }
  }
}

void WelsI8x8PredDDR_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* The two sides are handled apart because edge isn't laid out as one continuous line like e
         in the 4x4 version. At x = y + 1 the first term is T(-1), and at y = x + 1 it is L(-1);
         both are the corner. */
      if (x > y) {
        Q(x, y) = Avg3(T(x - y - 2), T(x - y - 1), T(x - y));
      } else if (x < y) {
        Q(x, y) = Avg3(L(y - x - 2), L(y - x - 1), L(y - x));
      } else {
        Q(x, y) = Avg3(T(0), edge[0], L(0));
      }
    }
  }
}

void WelsI8x8PredVR_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* Same choice by z as the 4x4 mode, with i as the top position. For x = 0, y = 0 the average
         is of T(-1), the corner, and T(0). */
      const int32_t z = 2 * x - y, i = x - (y >> 1);
      if (z >= 0 && (z & 1) == 0) {
        Q(x, y) = Avg2(T(i - 1), T(i));
      } else if (z > 0) {
        Q(x, y) = Avg3(T(i - 2), T(i - 1), T(i));
      } else if (z == -1) {
        Q(x, y) = Avg3(L(0), edge[0], T(0));
      } else {
        /* For x = 0, y = 5 this filters L(4), L(3) and L(2). At z = -2 the last term is L(-1), so
           the corner joins in without a separate case. */
        Q(x, y) = Avg3(L(y - 2 * x - 1), L(y - 2 * x - 2), L(y - 2 * x - 3));
      }
    }
  }
}

void WelsI8x8PredHD_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* The VR mode with the axes exchanged, so j walks down the left column and the last branch
         runs along the top row. For x = 5, y = 1, z is -3 and that branch filters T(2), T(1) and
         T(0). */
      const int32_t z = 2 * y - x, j = y - (x >> 1);
      if (z >= 0 && (z & 1) == 0) {
        Q(x, y) = Avg2(L(j - 1), L(j));
      } else if (z > 0) {
        Q(x, y) = Avg3(L(j - 2), L(j - 1), L(j));
      } else if (z == -1) {
        Q(x, y) = Avg3(L(0), edge[0], T(0));
      } else {
        Q(x, y) = Avg3(T(x - 2 * y - 1), T(x - 2 * y - 2), T(x - 2 * y - 3));
      }
    }
  }
}

void WelsI8x8PredVL_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* i is at most 10, so T(12) is the furthest sample read, and the top-right part of edge must
         have been filled. */
      const int32_t i = x + (y >> 1);
      Q(x, y) = (y & 1) == 0 ? Avg2(T(i), T(i + 1)) : Avg3(T(i), T(i + 1), T(i + 2));
    }
  }
}

void WelsI8x8PredHU_c_ext(uint8_t *pred, int32_t stride, const uint8_t *edge) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t z = x + 2 * y, j = y + (x >> 1);
      /* With eight left samples the column runs out at z = 13, where L(7) is repeated in the
         filter. Past that point L(7) alone fills the rest, as no samples below the block are used. */
      if (z > 13) {
        Q(x, y) = L(7);
      } else if (z == 13) {
        Q(x, y) = (uint8_t)((L(6) + 3 * L(7) + 2) >> 2);
      } else if ((z & 1) == 0) {
        Q(x, y) = Avg2(L(j), L(j + 1));
      } else {
        Q(x, y) = Avg3(L(j), L(j + 1), L(j + 2));
      }
    }
  }
}

#undef Q
#undef T
#undef L

/* ---- vector names --------------------------------------------------------- */
#define H264KE_PRED_ALIAS(V, C) H264KE_ALIAS(V, C, void, (uint8_t *, int32_t))
/* The 8x8 modes need their own alias form because they take edge as a third argument. */
#define H264KE_PRED8_ALIAS(V, C) H264KE_ALIAS(V, C, void, (uint8_t *, int32_t, const uint8_t *))
H264KE_PRED_ALIAS(WelsI16x16PredV_AArch64_neon, WelsI16x16PredV_c_ext)
H264KE_PRED_ALIAS(WelsI16x16PredH_AArch64_neon, WelsI16x16PredH_c_ext)
H264KE_PRED_ALIAS(WelsI16x16PredDc_AArch64_neon, WelsI16x16PredDc_c_ext)
#if !H264KE_SSE2
H264KE_PRED_ALIAS(WelsI16x16PredPlane_AArch64_neon, WelsI16x16PredPlane_c_ext)
H264KE_PRED_ALIAS(WelsIPredChromaPlane_AArch64_neon, WelsIPredChromaPlane_c_ext)
#endif
H264KE_PRED_ALIAS(WelsI16x16PredDcLeft_AArch64_neon, WelsI16x16PredDcLeft_c_ext)
H264KE_PRED_ALIAS(WelsI16x16PredDcTop_AArch64_neon, WelsI16x16PredDcTop_c_ext)
H264KE_PRED_ALIAS(WelsI4x4PredV_AArch64_neon, WelsI4x4PredV_c_ext)
H264KE_PRED_ALIAS(WelsI4x4PredH_AArch64_neon, WelsI4x4PredH_c_ext)
H264KE_PRED_ALIAS(WelsI4x4PredDc_AArch64_neon, WelsI4x4PredDc_c_ext)
H264KE_PRED_ALIAS(WelsI4x4PredDDL_AArch64_neon, WelsI4x4PredDDL_c_ext)
H264KE_PRED_ALIAS(WelsI4x4PredDDR_AArch64_neon, WelsI4x4PredDDR_c_ext)
H264KE_PRED_ALIAS(WelsI4x4PredDcTop_AArch64_neon, WelsI4x4PredDcTop_c_ext)
H264KE_PRED_ALIAS(WelsIPredChromaDc_AArch64_neon, WelsIPredChromaDc_c_ext)
H264KE_PRED_ALIAS(WelsIPredChromaH_AArch64_neon, WelsIPredChromaH_c_ext)
H264KE_PRED_ALIAS(WelsIPredChromaV_AArch64_neon, WelsIPredChromaV_c_ext)
H264KE_PRED_ALIAS(WelsIPredChromaDcLeft_AArch64_neon, WelsIPredChromaDcLeft_c_ext)
H264KE_PRED_ALIAS(WelsIPredChromaDcTop_AArch64_neon, WelsIPredChromaDcTop_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredV_AArch64_neon, WelsI8x8PredV_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredH_AArch64_neon, WelsI8x8PredH_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredDc_AArch64_neon, WelsI8x8PredDc_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredDDL_AArch64_neon, WelsI8x8PredDDL_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredDDR_AArch64_neon, WelsI8x8PredDDR_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredVR_AArch64_neon, WelsI8x8PredVR_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredHD_AArch64_neon, WelsI8x8PredHD_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredVL_AArch64_neon, WelsI8x8PredVL_c_ext)
H264KE_PRED8_ALIAS(WelsI8x8PredHU_AArch64_neon, WelsI8x8PredHU_c_ext)
