/* Inverse transforms (8.5.10 to 8.5.12), portable forms. Coefficients are
 * stored transposed: c[row][col] at coef[N * col + row]. */
#include "h264k_common.h"
#include "h264kernels.h"

/* One 1-D 4-point inverse transform of d[0..3] (step apart) into out. */
static inline void Idct4(int32_t *out, int32_t o, const int32_t *d, int32_t s) {
  const int32_t e0 = d[0] + d[2 * s], e1 = d[0] - d[2 * s];
  /* The halvings round towards minus infinity, so a row pass and a column pass cannot be swapped
     without changing some results. */
  const int32_t e2 = (d[s] >> 1) - d[3 * s], e3 = d[s] + (d[3 * s] >> 1);
  out[0] = e0 + e3;
  out[o] = e1 + e2;
  out[2 * o] = e1 - e2;
  out[3 * o] = e0 - e3;
}

/* Undoes the transposed storage, transforms in 32-bit integers and adds the residual to pred in
   place. The coefficients are left as they were, not cleared. */
void IdctResAddPred_c_ext(uint8_t *pred, const int16_t *coef, int32_t stride) {
  int32_t c[16], f[16], h[16];
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      c[4 * i + j] = coef[4 * j + i]; /* c[i][j], row-major */
    }
  }
  for (int32_t i = 0; i < 4; ++i) {
    Idct4(f + 4 * i, 1, c + 4 * i, 1); /* rows */
  }
  for (int32_t j = 0; j < 4; ++j) {
    Idct4(h + j, 4, f + j, 4); /* columns */
  }
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      /* The two passes leave the residual scaled by 64, and 32 rounds it. A lone DC of 64 becomes
         64 at every position, and (64 + 32) >> 6 adds 1 to each sample. */
      pred[i * stride + j] = H264kClip1(pred[i * stride + j] + ((h[4 * i + j] + 32) >> 6));
    }
  }
}

/* Same steps as the 4x4 form, rows before columns, with the 8-point transform and the same final
   scaling by 64. */
void IdctResAddPred8x8_c_ext(uint8_t *pred, const int16_t *coef, int32_t stride) {
  int32_t c[64], g[64], m[64];
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      c[8 * i + j] = coef[8 * j + i];
    }
  }
  for (int32_t i = 0; i < 8; ++i) {
    H264kIdct8(g + 8 * i, 1, c + 8 * i, 1);
  }
  for (int32_t j = 0; j < 8; ++j) {
    H264kIdct8(m + j, 8, g + j, 8);
  }
  for (int32_t i = 0; i < 8; ++i) {
    for (int32_t j = 0; j < 8; ++j) {
      pred[i * stride + j] = H264kClip1(pred[i * stride + j] + ((m[8 * i + j] + 32) >> 6));
    }
  }
}

static inline int16_t SatInt16(int64_t v) {
  return (int16_t)(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}

/* Decoding-order index of the luma 4x4 block at (x, y). */
static inline int32_t LumaBlockIndex(int32_t x, int32_t y) {
  /* The 8x8 quadrant counts first, then the block inside it: (2, 1) gives 4 * 1 + 2 + 0 = 6. */
  return 4 * ((y >> 1) * 2 + (x >> 1)) + (y & 1) * 2 + (x & 1);
}

/* Works in place on the first coefficient of each of 16 blocks, spaced 16 apart. All are gathered
   into c before any is written back; the AC coefficients are untouched. */
void WelsLumaDcDequantIdct_ext(int16_t *coef, int32_t scale) {
  int32_t c[16], t[16];
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      c[4 * y + x] = coef[16 * LumaBlockIndex(x, y)];
    }
  }
  /* f = H c H with H = [1 1 1 1; 1 1 -1 -1; 1 -1 -1 1; 1 -1 1 -1]. */
  for (int32_t y = 0; y < 4; ++y) {
    const int32_t *r = c + 4 * y;
    const int32_t s01 = r[0] + r[1], d01 = r[0] - r[1], s23 = r[2] + r[3], d23 = r[2] - r[3];
    t[4 * y + 0] = s01 + s23;
    t[4 * y + 1] = s01 - s23;
    t[4 * y + 2] = d01 - d23;
    t[4 * y + 3] = d01 + d23;
  }
  for (int32_t x = 0; x < 4; ++x) {
    const int32_t s01 = t[x] + t[4 + x], d01 = t[x] - t[4 + x];
    const int32_t s23 = t[8 + x] + t[12 + x], d23 = t[8 + x] - t[12 + x];
    const int32_t f[4] = {s01 + s23, s01 - s23, d01 - d23, d01 + d23};
    for (int32_t y = 0; y < 4; ++y) {
      /* The product is formed in 64 bits and then saturated, so a large scale cannot wrap. A scale
         of 256 is unity: f = 3 gives (768 + 128) >> 8 = 3. */
      coef[16 * LumaBlockIndex(x, y)] = SatInt16(((int64_t)f[y] * scale + 128) >> 8);
    }
  }
}

void WelsChromaDcIdct_ext(int16_t *coef, int32_t scale) {
  const int32_t c0 = coef[0], c1 = coef[16], c2 = coef[32], c3 = coef[48];
  const int32_t f[4] = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3, c0 + c1 - c2 - c3, c0 - c1 - c2 + c3};
  for (int32_t k = 0; k < 4; ++k) {
    /* No rounding term here, so the shift floors: f = 1 with scale 64 gives 0, f = -1 gives -1. */
    coef[16 * k] = SatInt16(((int64_t)f[k] * scale) >> 7);
  }
}

#if !H264K_SSE2_IDCT
H264K_ALIAS(IdctResAddPred_neon_ext, IdctResAddPred_c_ext, void, (uint8_t *, const int16_t *, int32_t))
H264K_ALIAS(IdctResAddPred8x8_neon_ext, IdctResAddPred8x8_c_ext, void, (uint8_t *, const int16_t *, int32_t))
#endif
