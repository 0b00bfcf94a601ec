/* Intra prediction in place (8.3.1.2, 8.3.2.2, 8.3.3, 8.3.4), portable
 * forms. Neighbours: row above at block - stride, column left at block - 1. */
#include <string.h>

#include "h264k_common.h"
#include "h264kernels.h"

/* Intra predictors for 4x4, 8x8 and 16x16 luma and 8x8 chroma build a block from already decoded
   neighbours and write the result over the block itself. The directional 4x4 and 8x8 modes first
   gather their neighbours in a local edge structure, 8x8 smoothing them on the way, and then
   compute each sample from a position index. The 16x16 and chroma modes read the picture directly.
   Apart from the top-left and top-right flags, no predictor tests whether a neighbour exists, so
   the caller must choose a mode whose neighbours are present. No state is kept between calls. */
static void Fill(uint8_t *block, int32_t stride, int32_t w, int32_t h, uint8_t v) {
  for (int32_t y = 0; y < h; ++y) {
    memset(block + y * stride, v, (size_t)w);
  }
}

/* ---- 4x4 ---------------------------------------------------------------
 * One edge array runs from the bottom-left sample to the top-right one:
 * e[3 - y] = p[-1, y] (y = -1..3) and e[5 + x] = p[x, -1] (x = -1..7), the
 * corner p[-1,-1] at e[4]. */
typedef struct {
  /* Four left samples, the corner and eight top samples make 13. Because they form one run, a
     filter can slide round the corner by index alone: centred on 4 it mixes p[-1,0], the corner
     and p[0,-1]. */
  int32_t e[13];
} EDGE4;
/* T4 and L4 at -1 name the same cell, e[4]. */
#define T4(E, x) ((E)->e[5 + (x)])  /* p[x, -1], x = -1..7 */
#define L4(E, y) ((E)->e[3 - (y)])  /* p[-1, y], y = -1..3 */

/* Each use flag guards its own reads, so a mode touches only the neighbours it asks for. The flags
   must cover every cell the mode's formulas read. */
static void Edge4(EDGE4 *E, const uint8_t *block, int32_t stride, int32_t topRight, int32_t useTop,
                  int32_t useLeft, int32_t useCorner) {
  /* Sides that were not requested stay zero instead of indeterminate. */
  memset(E, 0, sizeof(*E));
  const uint8_t *top = block - stride;
  if (useTop) {
    for (int32_t x = 0; x < 4; ++x) {
      T4(E, x) = top[x];
    }
    /* Without a top-right neighbour the last top sample is repeated: a top row ending in 40 gives
       40 for x = 4..7, and top[4..7] is not read. */
    for (int32_t x = 4; x < 8; ++x) {
      T4(E, x) = topRight ? top[x] : top[3];
    }
  }
  if (useLeft) {
    for (int32_t y = 0; y < 4; ++y) {
      L4(E, y) = block[y * stride - 1];
    }
  }
  if (useCorner) {
    T4(E, -1) = top[-1];
  }
}

/* The source row lies above the block, so the copies never overwrite it. */
void WelsI4x4LumaPredV_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  (void)topRight;
  const uint8_t *top = block - stride;
  for (int32_t y = 0; y < 4; ++y) {
    memcpy(block + y * stride, top, 4);
  }
}

/* Each row repeats its own left neighbour, which lies outside the four bytes written. */
void WelsI4x4LumaPredH_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  (void)topRight;
  for (int32_t y = 0; y < 4; ++y) {
    memset(block + y * stride, block[y * stride - 1], 4);
  }
}

void WelsI4x4LumaPredDDL_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  EDGE4 E;
  Edge4(&E, block, stride, topRight, 1, 0, 0);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* The last sample would need p[8,-1], one past the array, so p[7,-1] is counted three times
         instead. With top 10, 20, 30, 40 and no top-right, sample (0,0) is (10 + 40 + 30 + 2) >> 2
         = 20 and sample (3,3) is (40 + 120 + 2) >> 2 = 40. */
      const int32_t v = (x == 3 && y == 3) ? (T4(&E, 6) + 3 * T4(&E, 7) + 2) >> 2
                                           : (T4(&E, x + y) + 2 * T4(&E, x + y + 1) + T4(&E, x + y + 2) + 2) >> 2;
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

/* Two- and three-tap filters along the edge array. */
static inline int32_t F3(const EDGE4 *E, int32_t i) { return (E->e[i - 1] + 2 * E->e[i] + E->e[i + 1] + 2) >> 2; }
/* Here i is the lower cell of the pair, while F3 is centred on i. F3 therefore needs i in 1..11
   and F2 needs i in 0..11. */
static inline int32_t F2(const EDGE4 *E, int32_t i) { return (E->e[i] + E->e[i + 1] + 1) >> 1; }

void WelsI4x4LumaPredDDR_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  EDGE4 E;
  /* The highest cell read below is 4 + 3 + 1 = 8, which is p[3,-1], so topRight has no effect on
     the result. */
  Edge4(&E, block, stride, topRight, 1, 1, 1);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* x > y: centre p[x-y-1,-1]; x < y: centre p[-1,y-x-1]; x == y: p[-1,-1]. */
      block[y * stride + x] = (uint8_t)F3(&E, 4 + x - y);
    }
  }
}

void WelsI4x4LumaPredVR_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  EDGE4 E;
  Edge4(&E, block, stride, topRight, 1, 1, 1);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* z selects the filter: even values average two top samples, odd positive ones take three
         taps, -1 is centred on the corner, and lower values run down the left column. The pattern
         moves right one column every two rows: (0,0) and (1,2) both have z = 0 and both use F2 at
         cell 4. */
      const int32_t z = 2 * x - y;
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = F2(&E, 5 + x - (y >> 1) - 1); /* p[x-(y>>1)-1,-1] + p[x-(y>>1),-1] */
      } else if (z >= 0) {
        v = F3(&E, 5 + x - (y >> 1) - 1);
      } else if (z == -1) {
        v = F3(&E, 4);
      } else {
        /* Reached only for x = 0 with y = 2 or 3, giving centres e[3] and e[2]. */
        v = F3(&E, 3 - (y - 2)); /* p[-1,y-1] + 2 p[-1,y-2] + p[-1,y-3] */
      }
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI4x4LumaPredHD_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  EDGE4 E;
  Edge4(&E, block, stride, topRight, 1, 1, 1);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* The vertical-right scheme with x and y exchanged, so the pattern moves down one row every
         two columns: (0,0) and (2,1) both average p[-1,0] with the corner. */
      const int32_t z = 2 * y - x;
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = F2(&E, 3 - (y - (x >> 1))); /* p[-1,y-(x>>1)] + p[-1,y-(x>>1)-1] */
      } else if (z >= 0) {
        v = F3(&E, 3 - (y - (x >> 1) - 1));
      } else if (z == -1) {
        v = F3(&E, 4);
      } else {
        /* Only row 0 with x = 2 or 3 gets here, centred on p[0,-1] or p[1,-1]. */
        v = F3(&E, 5 + x - 2); /* p[x-1,-1] + 2 p[x-2,-1] + p[x-3,-1] */
      }
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI4x4LumaPredVL_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  EDGE4 E;
  Edge4(&E, block, stride, topRight, 1, 0, 0);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* Even rows take the two-tap average and odd rows the three-tap one, and i advances once per
         two rows. The furthest read is T4 at 3 + 1 + 2 = 6, so p[7,-1] is never used. */
      const int32_t i = x + (y >> 1);
      const int32_t v = (y & 1) ? (T4(&E, i) + 2 * T4(&E, i + 1) + T4(&E, i + 2) + 2) >> 2
                                : (T4(&E, i) + T4(&E, i + 1) + 1) >> 1;
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI4x4LumaPredHU_c_ext(uint8_t *block, int32_t stride, int32_t topRight) {
  int32_t l[4];
  (void)topRight;
  for (int32_t y = 0; y < 4; ++y) {
    l[y] = block[y * stride - 1];
  }
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* z grows down and to the right until the left column runs out. The z == 5 and z > 5 cases
         must be tested before the general ones, whose l[i + 2] or l[i + 1] would pass l[3]. With l
         = 10, 20, 30, 40, z = 5 gives (30 + 120 + 2) >> 2 = 38 and larger z gives 40. */
      const int32_t z = x + 2 * y, i = y + (x >> 1);
      int32_t v;
      if (z > 5) {
        v = l[3];
      } else if (z == 5) {
        v = (l[2] + 3 * l[3] + 2) >> 2;
      } else if (z & 1) {
        v = (l[i] + 2 * l[i + 1] + l[i + 2] + 2) >> 2;
      } else {
        v = (l[i] + l[i + 1] + 1) >> 1;
      }
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

/* ---- 8x8 ---------------------------------------------------------------
 * Filtered references p' of 8.3.2.2.1: t[1 + x] = p'[x,-1] (x = -1..15),
 * l[y] = p'[-1,y]. */
typedef struct {
  /* t[0], the filtered corner, is set only by FilterCorner8. After FilterTop8 alone it is
     indeterminate and must not be read. */
  int32_t t[17];
  int32_t l[8];
} EDGE8;

/* Smooths the row above with a 1-2-1 filter. The raw samples are copied to p first, with top[7]
   standing in for x = 8..15 when there is no top-right block. */
static void FilterTop8(EDGE8 *E, const uint8_t *block, int32_t stride, int32_t topLeft, int32_t topRight) {
  const uint8_t *top = block - stride;
  int32_t p[16];
  for (int32_t x = 0; x < 16; ++x) {
    p[x] = (x < 8 || topRight) ? top[x] : top[7];
  }
  /* Without a corner, p[0] takes its weight as well. For p[0] = 100 and p[1] = 104 the result is
     101; with a corner of 80 it is (80 + 200 + 104 + 2) >> 2 = 96. */
  E->t[1] = topLeft ? (top[-1] + 2 * p[0] + p[1] + 2) >> 2 : (3 * p[0] + p[1] + 2) >> 2;
  for (int32_t x = 1; x < 15; ++x) {
    E->t[1 + x] = (p[x - 1] + 2 * p[x] + p[x + 1] + 2) >> 2;
  }
  /* There is no sample after p[15], so its weight is folded back onto p[15]. */
  E->t[16] = (p[14] + 3 * p[15] + 2) >> 2;
}

/* The same smoothing down the left column. Both ends fold the missing weight back, though l[0]
   uses the corner when topLeft is set. */
static void FilterLeft8(EDGE8 *E, const uint8_t *block, int32_t stride, int32_t topLeft) {
  int32_t p[8];
  for (int32_t y = 0; y < 8; ++y) {
    p[y] = block[y * stride - 1];
  }
  E->l[0] = topLeft ? (block[-stride - 1] + 2 * p[0] + p[1] + 2) >> 2 : (3 * p[0] + p[1] + 2) >> 2;
  for (int32_t y = 1; y < 7; ++y) {
    E->l[y] = (p[y - 1] + 2 * p[y] + p[y + 1] + 2) >> 2;
  }
  E->l[7] = (p[6] + 3 * p[7] + 2) >> 2;
}

/* p'[-1,-1] with top, left and top-left all present. */
static void FilterCorner8(EDGE8 *E, const uint8_t *block, int32_t stride) {
  /* Uses the raw picture samples, not the filtered ones in t and l. */
  E->t[0] = (block[-stride] + 2 * block[-stride - 1] + block[-1] + 2) >> 2;
}

/* Both macros expect a local EDGE8 named E. LP maps a negative index to the corner, so left-column
   formulas may step to -1 without a separate case. */
#define TP(x) (E.t[1 + (x)])
#define LP(y) ((y) < 0 ? E.t[0] : E.l[y])

/* The 8x8 functions take stride last, whereas the 4x4 ones take it second; all these parameters
   are int32_t, so a swapped call still compiles. The filtered row is copied here, not the raw one,
   and p'[7,-1] includes p[8,-1], so topRight affects even this mode. */
void WelsI8x8LumaPredV_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  FilterTop8(&E, block, stride, topLeft, topRight);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      block[y * stride + x] = (uint8_t)TP(x);
    }
  }
}

void WelsI8x8LumaPredH_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  (void)topRight;
  FilterLeft8(&E, block, stride, topLeft);
  for (int32_t y = 0; y < 8; ++y) {
    memset(block + y * stride, E.l[y], 8);
  }
}

void WelsI8x8LumaPredDDL_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  FilterTop8(&E, block, stride, topLeft, topRight);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* As in the 4x4 form, the last sample repeats the end of the edge, since TP(16) does not
         exist. */
      const int32_t v = (x == 7 && y == 7) ? (TP(14) + 3 * TP(15) + 2) >> 2
                                           : (TP(x + y) + 2 * TP(x + y + 1) + TP(x + y + 2) + 2) >> 2;
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

/* Modes that need top, left and top-left. */
static void Edge8All(EDGE8 *E, const uint8_t *block, int32_t stride, int32_t topLeft, int32_t topRight) {
  /* FilterCorner8 reads the corner whatever topLeft says; the flag only alters t[1] and l[0]. */
  FilterTop8(E, block, stride, topLeft, topRight);
  FilterLeft8(E, block, stride, topLeft);
  FilterCorner8(E, block, stride);
}

void WelsI8x8LumaPredDDR_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  Edge8All(&E, block, stride, topLeft, topRight);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      int32_t v;
      if (x > y) {
        /* The index x - y - 2 is never below -1, the corner, as x exceeds y here. The left branch
           relies on LP in the same way. */
        v = (TP(x - y - 2) + 2 * TP(x - y - 1) + TP(x - y) + 2) >> 2;
      } else if (x < y) {
        v = (LP(y - x - 2) + 2 * LP(y - x - 1) + LP(y - x) + 2) >> 2;
      } else {
        v = (TP(0) + 2 * TP(-1) + LP(0) + 2) >> 2;
      }
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI8x8LumaPredVR_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  Edge8All(&E, block, stride, topLeft, topRight);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* Same case split as the 4x4 mode, on filtered samples. At (1,1), z = 1 and i = 1, so the
         taps are TP(-1), TP(0) and TP(1). */
      const int32_t z = 2 * x - y, i = x - (y >> 1);
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = (TP(i - 1) + TP(i) + 1) >> 1;
      } else if (z >= 0) {
        v = (TP(i - 2) + 2 * TP(i - 1) + TP(i) + 2) >> 2;
      } else if (z == -1) {
        v = (LP(0) + 2 * TP(-1) + TP(0) + 2) >> 2;
      } else {
        /* y - 2x is at least 2 here, so the lowest index is -1. For (0,2) the taps are LP(1),
           LP(0) and the corner. */
        v = (LP(y - 2 * x - 1) + 2 * LP(y - 2 * x - 2) + LP(y - 2 * x - 3) + 2) >> 2;
      }
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI8x8LumaPredHD_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  Edge8All(&E, block, stride, topLeft, topRight);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* Vertical-right with the axes exchanged: z >= 0 reads the left column through LP, and z <
         -1 reads the top row. */
      const int32_t z = 2 * y - x, i = y - (x >> 1);
      int32_t v;
      if (z >= 0 && (z & 1) == 0) {
        v = (LP(i - 1) + LP(i) + 1) >> 1;
      } else if (z >= 0) {
        v = (LP(i - 2) + 2 * LP(i - 1) + LP(i) + 2) >> 2;
      } else if (z == -1) {
        v = (LP(0) + 2 * TP(-1) + TP(0) + 2) >> 2;
      } else {
        v = (TP(x - 2 * y - 1) + 2 * TP(x - 2 * y - 2) + TP(x - 2 * y - 3) + 2) >> 2;
      }
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI8x8LumaPredVL_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  FilterTop8(&E, block, stride, topLeft, topRight);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* The furthest read is TP(7 + 3 + 2) = TP(12). */
      const int32_t i = x + (y >> 1);
      const int32_t v = (y & 1) ? (TP(i) + 2 * TP(i + 1) + TP(i + 2) + 2) >> 2 : (TP(i) + TP(i + 1) + 1) >> 1;
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI8x8LumaPredHU_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  (void)topRight;
  FilterLeft8(&E, block, stride, topLeft);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      /* z = 13 is the last position that still blends l[6] with l[7]; beyond it every sample
         equals l[7]. These two cases come first to keep l[i + 1] and l[i + 2] within the eight
         entries. */
      const int32_t z = x + 2 * y, i = y + (x >> 1);
      int32_t v;
      if (z > 13) {
        v = E.l[7];
      } else if (z == 13) {
        v = (E.l[6] + 3 * E.l[7] + 2) >> 2;
      } else if (z & 1) {
        v = (E.l[i] + 2 * E.l[i + 1] + E.l[i + 2] + 2) >> 2;
      } else {
        v = (E.l[i] + E.l[i + 1] + 1) >> 1;
      }
      block[y * stride + x] = (uint8_t)v;
    }
  }
}

void WelsI8x8LumaPredDcNA_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  (void)topLeft;
  (void)topRight;
  /* With no neighbours to average, the block gets 128, the middle of the 8-bit range. */
  Fill(block, stride, 8, 8, 128);
}

void WelsI8x8LumaPredDcLeft_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  (void)topRight;
  /* The average is taken over filtered samples, so topLeft can change it through l[0]. */
  FilterLeft8(&E, block, stride, topLeft);
  int32_t s = 0;
  for (int32_t y = 0; y < 8; ++y) {
    s += E.l[y];
  }
  Fill(block, stride, 8, 8, (uint8_t)((s + 4) >> 3));
}

void WelsI8x8LumaPredDcTop_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  FilterTop8(&E, block, stride, topLeft, topRight);
  int32_t s = 0;
  for (int32_t x = 0; x < 8; ++x) {
    s += TP(x);
  }
  Fill(block, stride, 8, 8, (uint8_t)((s + 4) >> 3));
}

void WelsI8x8LumaPredDc_c_ext(uint8_t *block, int32_t topLeft, int32_t topRight, int32_t stride) {
  EDGE8 E;
  FilterTop8(&E, block, stride, topLeft, topRight);
  FilterLeft8(&E, block, stride, topLeft);
  int32_t s = 0;
  for (int32_t i = 0; i < 8; ++i) {
    s += TP(i) + E.l[i];
  }
  /* Sixteen samples are summed, hence the rounding term 8 and the shift by 4; the one-sided forms
     sum eight and use 4 and 3. */
  Fill(block, stride, 8, 8, (uint8_t)((s + 8) >> 4));
}

/* ---- 16x16 ------------------------------------------------------------ */
static int32_t SumTop(const uint8_t *block, int32_t stride, int32_t n) {
  /* The total is left unrounded so that callers can add both sides before a single rounding step. */
  int32_t s = 0;
  for (int32_t x = 0; x < n; ++x) {
    s += block[x - stride];
  }
  return s;
}

static int32_t SumLeft(const uint8_t *block, int32_t stride, int32_t n) {
  int32_t s = 0;
  for (int32_t y = 0; y < n; ++y) {
    s += block[y * stride - 1];
  }
  return s;
}

void WelsI16x16LumaPredV_c_ext(uint8_t *block, int32_t stride) {
  for (int32_t y = 0; y < 16; ++y) {
    memcpy(block + y * stride, block - stride, 16);
  }
}

void WelsI16x16LumaPredH_c_ext(uint8_t *block, int32_t stride) {
  for (int32_t y = 0; y < 16; ++y) {
    memset(block + y * stride, block[y * stride - 1], 16);
  }
}

/* Fits a sloping plane to the raw neighbours. Top row, left column and corner must all be present. */
void WelsI16x16LumaPredPlane_c_ext(uint8_t *block, int32_t stride) {
  const uint8_t *top = block - stride;
  int32_t H = 0, V = 0;
  for (int32_t i = 0; i < 8; ++i) {
    /* Differences are taken symmetrically about top[7] with weights 1 to 8. At i = 7 the index 6 -
       i is -1, so the corner enters both sums. */
    H += (i + 1) * (top[8 + i] - top[6 - i]);
    V += (i + 1) * (block[(8 + i) * stride - 1] - block[(6 - i) * stride - 1]);
  }
  const int32_t a = 16 * (block[15 * stride - 1] + top[15]);
  /* b and c are slopes in 1/32 sample steps. A top row rising by 2 per sample from a corner of 8
     gives H = 816 and b = 4112 >> 6 = 64; with a flat left column of 8, c = 0, a = 768 and column
     7 becomes 784 >> 5 = 24, equal to top[7]. */
  const int32_t b = (5 * H + 32) >> 6, c = (5 * V + 32) >> 6;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      /* The plane is extrapolated, so its values can leave 0..255 and need the clip. */
      block[y * stride + x] = H264kClip1((a + b * (x - 7) + c * (y - 7) + 16) >> 5);
    }
  }
}

void WelsI16x16LumaPredDc_c_ext(uint8_t *block, int32_t stride) {
  /* 32 samples give the shift by 5. Both sums are complete before Fill writes anything. */
  Fill(block, stride, 16, 16, (uint8_t)((SumTop(block, stride, 16) + SumLeft(block, stride, 16) + 16) >> 5));
}

void WelsI16x16LumaPredDcTop_c_ext(uint8_t *block, int32_t stride) {
  Fill(block, stride, 16, 16, (uint8_t)((SumTop(block, stride, 16) + 8) >> 4));
}

void WelsI16x16LumaPredDcLeft_c_ext(uint8_t *block, int32_t stride) {
  Fill(block, stride, 16, 16, (uint8_t)((SumLeft(block, stride, 16) + 8) >> 4));
}

void WelsI16x16LumaPredDcNA_c_ext(uint8_t *block, int32_t stride) { Fill(block, stride, 16, 16, 128); }

/* Each alias line repeats the function's return and parameter types, so a signature change above
   must be made here too. */
H264K_ALIAS(WelsDecoderI16x16LumaPredV_AArch64_neon_ext, WelsI16x16LumaPredV_c_ext, void, (uint8_t *, int32_t))
H264K_ALIAS(WelsDecoderI16x16LumaPredH_AArch64_neon_ext, WelsI16x16LumaPredH_c_ext, void, (uint8_t *, int32_t))
H264K_ALIAS(WelsDecoderI16x16LumaPredDcTop_AArch64_neon_ext, WelsI16x16LumaPredDcTop_c_ext, void, (uint8_t *, int32_t))
H264K_ALIAS(WelsDecoderI16x16LumaPredDcLeft_AArch64_neon_ext, WelsI16x16LumaPredDcLeft_c_ext, void,
            (uint8_t *, int32_t))
H264K_ALIAS(WelsDecoderI16x16LumaPredDcNA_AArch64_neon_ext, WelsI16x16LumaPredDcNA_c_ext, void, (uint8_t *, int32_t))

/* ---- chroma 8x8, both planes ------------------------------------------ */
enum { CDC_BOTH, CDC_TOP, CDC_LEFT, CDC_NONE };

/* Rows of 8 samples: the left 4x4 block's value, then the right one's. */
static void FillChromaRows(uint8_t *row, int32_t stride, int32_t left, int32_t right) {
  uint8_t b[8];
  memset(b, left, 4);
  memset(b + 4, right, 4);
  for (int32_t y = 0; y < 4; ++y) {
    memcpy(row + y * stride, b, 8);
  }
}

/* DC of each 4x4 chroma block by its position (8.3.4.1 to 8.3.4.3): the
 * corner blocks (0,0) and (4,4) use both sides, (4,0) prefers the top and
 * (0,4) the left. */
H264K_INLINE void ChromaDc(uint8_t *block, int32_t stride, int32_t avail) {
  const int32_t hasTop = avail == CDC_BOTH || avail == CDC_TOP;
  const int32_t hasLeft = avail == CDC_BOTH || avail == CDC_LEFT;
  /* Sums are taken only for sides that are available, so a missing row or column is never read. t1
     covers columns 4..7 and l1 rows 4..7. */
  const int32_t t0 = hasTop ? SumTop(block, stride, 4) : 0, t1 = hasTop ? SumTop(block + 4, stride, 4) : 0;
  const int32_t l0 = hasLeft ? SumLeft(block, stride, 4) : 0;
  const int32_t l1 = hasLeft ? SumLeft(block + 4 * stride, stride, 4) : 0;
  /* The first digit is the block's column and the second its row, so v10 is top right and v01
     bottom left. All keep 128 when neither side is available. */
  int32_t v00 = 128, v10 = 128, v01 = 128, v11 = 128;
  if (hasTop && hasLeft) {
    /* Eight samples are averaged where both sides are used: four top samples of 100 and four left
       ones of 60 give (400 + 240 + 4) >> 3 = 80. */
    v00 = (t0 + l0 + 4) >> 3;
    v11 = (t1 + l1 + 4) >> 3;
    v10 = (t1 + 2) >> 2;
    v01 = (l1 + 2) >> 2;
  } else if (hasTop) {
    v00 = v01 = (t0 + 2) >> 2;
    v10 = v11 = (t1 + 2) >> 2;
  } else if (hasLeft) {
    v00 = v10 = (l0 + 2) >> 2;
    v01 = v11 = (l1 + 2) >> 2;
  }
  FillChromaRows(block, stride, v00, v10);
  FillChromaRows(block + 4 * stride, stride, v01, v11);
}

static void ChromaPlane(uint8_t *block, int32_t stride) {
  const uint8_t *top = block - stride;
  int32_t H = 0, V = 0;
  for (int32_t i = 0; i < 4; ++i) {
    /* The 16x16 plane at half the size: weights 1 to 4 about top[3], with the corner reached at i
       = 3. */
    H += (i + 1) * (top[4 + i] - top[2 - i]);
    V += (i + 1) * (block[(4 + i) * stride - 1] - block[(2 - i) * stride - 1]);
  }
  const int32_t a = 16 * (block[7 * stride - 1] + top[7]);
  /* The factor 34 suits the shorter edge: a rise of 2 per sample gives H = 120 and again b = 4112
     >> 6 = 64. */
  const int32_t b = (34 * H + 32) >> 6, c = (34 * V + 32) >> 6;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      block[y * stride + x] = H264kClip1((a + b * (x - 3) + c * (y - 3) + 16) >> 5);
    }
  }
}

/* The two planes are predicted independently but share one stride. */
void WelsIChromaPredH_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride) {
  for (int32_t y = 0; y < 8; ++y) {
    memset(cb + y * stride, cb[y * stride - 1], 8);
    memset(cr + y * stride, cr[y * stride - 1], 8);
  }
}

void WelsIChromaPredV_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride) {
  for (int32_t y = 0; y < 8; ++y) {
    memcpy(cb + y * stride, cb - stride, 8);
    memcpy(cr + y * stride, cr - stride, 8);
  }
}

void WelsIChromaPredPlane_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride) {
  ChromaPlane(cb, stride);
  ChromaPlane(cr, stride);
}

void WelsIChromaPredDc_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride) {
  /* Availability is a constant in each of the four DC entry points, so the caller picks the
     function that matches the neighbours present. */
  ChromaDc(cb, stride, CDC_BOTH);
  ChromaDc(cr, stride, CDC_BOTH);
}

void WelsIChromaPredDcTop_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride) {
  ChromaDc(cb, stride, CDC_TOP);
  ChromaDc(cr, stride, CDC_TOP);
}

void WelsIChromaPredDcLeft_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride) {
  ChromaDc(cb, stride, CDC_LEFT);
  ChromaDc(cr, stride, CDC_LEFT);
}

void WelsIChromaPredDcNA_c_ext(uint8_t *cb, uint8_t *cr, int32_t stride) {
  ChromaDc(cb, stride, CDC_NONE);
  ChromaDc(cr, stride, CDC_NONE);
}
