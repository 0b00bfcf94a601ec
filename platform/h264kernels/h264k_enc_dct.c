/* Encoder transforms and quantisation: residual and forward transforms,
 * the DC Hadamard transforms, quantisation with the multiplier / rounding
 * rows, dequantisation (8.5.12.1, 8.5.10, 8.5.11.2) and the inverse
 * transforms (8.5.12.2, 8.5.13) added to the prediction. Coefficients are
 * stored in raster order, c[row][col] at coef[n * row + col]. */
#include "h264k_common.h"
#include "h264k_enc_common.h"

/* Offsets (x, y) of 4x4 block i of a macroblock in block-number order. */
static inline int32_t BlockX(int32_t i) { return 8 * ((i >> 2) & 1) + 4 * (i & 1); }
/* Bit 3 of i picks the 8x8 row and bit 1 the 4x4 row inside it, so i = 11 lies at x = 4, y = 12. i
   must be 0..15, as i >> 3 is not masked. */
static inline int32_t BlockY(int32_t i) { return 8 * (i >> 3) + 4 * ((i >> 1) & 1); }

/* ---- forward --------------------------------------------------------------- */
/* One 1-D core transform Cf of d[0], d[s], d[2s], d[3s] into o (step os). */
static inline void Fdct4(int32_t *o, int32_t os, const int32_t *d, int32_t s) {
  /* Sums of mirrored inputs feed the even outputs and differences the odd ones. The input 1 0 0 0
     gives 1 2 1 1, the first column of Cf. */
  const int32_t s03 = d[0] + d[3 * s], d03 = d[0] - d[3 * s];
  const int32_t s12 = d[s] + d[2 * s], d12 = d[s] - d[2 * s];
  o[0] = s03 + s12;
  o[os] = 2 * d03 + d12;
  o[2 * os] = s03 - s12;
  o[3 * os] = d03 - 2 * d12;
}

/* The result is left unscaled, so a residual of 1 everywhere gives coef[0] = 16 and zeros
   elsewhere; the uneven gains of the positions are left to the quantiser rows. */
void WelsSubDctT4_c(int16_t *coef, const uint8_t *src, int32_t srcStride, const uint8_t *pred, int32_t predStride) {
  int32_t r[16], t[16], c[16];
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      r[4 * y + x] = src[y * srcStride + x] - pred[y * predStride + x];
    }
  }
  for (int32_t y = 0; y < 4; ++y) {
    Fdct4(t + 4 * y, 1, r + 4 * y, 1); /* rows: X Cf^T */
  }
  for (int32_t x = 0; x < 4; ++x) {
    Fdct4(c + x, 4, t + x, 4); /* columns: Cf (X Cf^T) */
  }
  for (int32_t i = 0; i < 16; ++i) {
    /* The cast loses nothing: a pass grows a value at most 6 times, and 255 * 36 = 9180 fits 16
       bits. */
    coef[i] = (int16_t)c[i];
  }
}

void WelsSubDctFourT4_c(int16_t *coef, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                        int32_t predStride) {
  for (int32_t k = 0; k < 4; ++k) {
    /* Blocks go in raster order within the 8x8 area: k = 2 is at x = 0, y = 4, with its
       coefficients from coef + 32. */
    const int32_t x = 4 * (k & 1), y = 4 * (k >> 1);
    WelsSubDctT4_c(coef + 16 * k, src + y * srcStride + x, srcStride, pred + y * predStride + x, predStride);
  }
}

void WelsSubDctFourFourT4_c(int16_t *coef, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                            int32_t predStride) {
  for (int32_t i = 0; i < 16; ++i) {
    /* Block-number order keeps the four blocks of an 8x8 area in 64 consecutive coefficients, the
       layout WelsQuantFour4x4Ex_c works on. Block 4 is at x = 8, y = 0 and starts at coef + 64. */
    const int32_t x = BlockX(i), y = BlockY(i);
    WelsSubDctT4_c(coef + 16 * i, src + y * srcStride + x, srcStride, pred + y * predStride + x, predStride);
  }
}

/* One 1-D pass of the 8.5.13 basis times 8: rows 8 8 8 8 ..., 12 10 6 3 ...,
 * 8 4 -4 -8 ..., 10 -3 -12 -6 ..., 8 -8 -8 8 ..., 6 -12 3 10 ...,
 * 4 -8 8 -4 ..., 3 -6 10 -12 ... (even rows symmetric, odd antisymmetric). */
static inline void Fdct8(int32_t *o, int32_t os, const int32_t *d, int32_t s) {
  /* A pass grows a value at most 64 times, so two passes reach 255 * 4096 = 1044480, well within
     32 bits. */
  const int32_t a0 = d[0] + d[7 * s], a1 = d[s] + d[6 * s], a2 = d[2 * s] + d[5 * s], a3 = d[3 * s] + d[4 * s];
  const int32_t a4 = d[0] - d[7 * s], a5 = d[s] - d[6 * s], a6 = d[2 * s] - d[5 * s], a7 = d[3 * s] - d[4 * s];
  o[0] = 8 * (a0 + a1 + a2 + a3);
  o[os] = 12 * a4 + 10 * a5 + 6 * a6 + 3 * a7;
  o[2 * os] = 8 * (a0 - a3) + 4 * (a1 - a2);
  o[3 * os] = 10 * a4 - 3 * a5 - 12 * a6 - 6 * a7;
  o[4 * os] = 8 * (a0 - a1 - a2 + a3);
  o[5 * os] = 6 * a4 - 12 * a5 + 3 * a6 + 10 * a7;
  o[6 * os] = 4 * (a0 - a3) - 8 * (a1 - a2);
  o[7 * os] = 3 * a4 - 6 * a5 + 10 * a6 - 12 * a7;
}

/* The forward 8x8 transform (T / 8) X (T / 8)^T, T the basis above: both
 * passes exact, the product divided by 64 and rounded half away from zero,
 * so that the 8x8 quantiser rows apply. */
void WelsSubDct8x8K8_c(int16_t *coef, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                       int32_t predStride) {
  int32_t r[64], t[64], c[64];
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      r[8 * y + x] = src[y * srcStride + x] - pred[y * predStride + x];
    }
  }
  for (int32_t y = 0; y < 8; ++y) {
    Fdct8(t + 8 * y, 1, r + 8 * y, 1);
  }
  for (int32_t x = 0; x < 8; ++x) {
    Fdct8(c + x, 8, t + x, 8);
  }
  for (int32_t i = 0; i < 64; ++i) {
    /* Negative values are negated before the shift to keep the rounding symmetric: 96 gives 2 and
       -96 gives -2, where (-96 + 32) >> 6 would give -1. The largest magnitude after division is
       16320, so the cast is exact. */
    coef[i] = (int16_t)(c[i] >= 0 ? (c[i] + 32) >> 6 : -((32 - c[i]) >> 6));
  }
}

void WelsSubDct16x16K8_c(int16_t *coef, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                         int32_t predStride) {
  for (int32_t b = 0; b < 4; ++b) {
    /* 8x8 blocks are in raster order, 64 coefficients each: b = 3 is at x = 8, y = 8 and starts at
       coef + 192. */
    const int32_t x = 8 * (b & 1), y = 8 * (b >> 1);
    WelsSubDct8x8K8_c(coef + 64 * b, src + y * srcStride + x, srcStride, pred + y * predStride + x, predStride);
  }
}

void WelsSub8x8Dct_Dc_c(int16_t *dc, const uint8_t *src, int32_t srcStride, const uint8_t *pred,
                        int32_t predStride) {
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t x0 = 4 * (k & 1), y0 = 4 * (k >> 1);
    /* The first row of Cf is all ones, so this plain sum equals coef[0] of WelsSubDctT4_c for the
       same block, without the other 15 coefficients. It is at most 16 * 255 = 4080. */
    int32_t s = 0;
    for (int32_t y = y0; y < y0 + 4; ++y) {
      for (int32_t x = x0; x < x0 + 4; ++x) {
        s += src[y * srcStride + x] - pred[y * predStride + x];
      }
    }
    dc[k] = (int16_t)s;
  }
}

/* ---- DC transforms ------------------------------------------------------- */
void WelsDct2x2Dc_c(int16_t *dc) {
  /* The inputs are copied first because dc is overwritten in place. Nothing is scaled: applying
     the transform twice gives 4 times the input, as long as the values fit 16 bits. */
  const int32_t a = dc[0], b = dc[1], c = dc[2], d = dc[3];
  dc[0] = (int16_t)(a + b + c + d);
  dc[1] = (int16_t)(a - b + c - d);
  dc[2] = (int16_t)(a + b - c - d);
  dc[3] = (int16_t)(a - b - c + d);
}

/* One 1-D 4-point Hadamard (the matrix of 8.5.10, rows 1 1 1 1 / 1 1 -1 -1
 * / 1 -1 -1 1 / 1 -1 1 -1). */
static inline void Hadamard4(int32_t *o, int32_t os, const int32_t *d, int32_t s) {
  /* The matrix is symmetric, so the same pass serves the forward and the inverse DC transform. */
  const int32_t s01 = d[0] + d[s], d01 = d[0] - d[s], s23 = d[2 * s] + d[3 * s], d23 = d[2 * s] - d[3 * s];
  o[0] = s01 + s23;
  o[os] = s01 - s23;
  o[2 * os] = d01 - d23;
  o[3 * os] = d01 + d23;
}

static void Hadamard4x4(int32_t *out, const int16_t *dc) {
  int32_t in[16], t[16];
  for (int32_t i = 0; i < 16; ++i) {
    /* Widened to 32 bits because an output adds up 16 inputs and can exceed 16 bits before the
       callers store it. */
    in[i] = dc[i];
  }
  for (int32_t y = 0; y < 4; ++y) {
    Hadamard4(t + 4 * y, 1, in + 4 * y, 1);
  }
  for (int32_t x = 0; x < 4; ++x) {
    Hadamard4(out + x, 4, t + x, 4);
  }
}

void WelsDct4x4Dc_c(int16_t *dc) {
  int32_t f[16];
  Hadamard4x4(f, dc);
  for (int32_t i = 0; i < 16; ++i) {
    /* Halves with rounding away from zero, 3 to 2 and -3 to -2. The halving also keeps the result
       in 16 bits: sixteen DCs of 4080 sum to 65280, stored as 32640. */
    dc[i] = (int16_t)(f[i] >= 0 ? (f[i] + 1) >> 1 : -((1 - f[i]) >> 1));
  }
}

void WelsIDct4x4Dc_c(int16_t *dc) {
  int32_t f[16];
  Hadamard4x4(f, dc);
  for (int32_t i = 0; i < 16; ++i) {
    /* Unlike the forward form this does not halve, so forward then inverse gives about 8 times the
       input; the stored value is the low 16 bits. */
    dc[i] = (int16_t)f[i];
  }
}

/* ---- inverse transforms added to the prediction ------------------------- */
static inline void Idct4(int32_t *o, int32_t os, const int32_t *d, int32_t s) {
  const int32_t e0 = d[0] + d[2 * s], e1 = d[0] - d[2 * s];
  /* The odd inputs are halved with a shift that rounds down, so the order of passes affects the
     result and rows must come before columns. The input 0 3 0 0 gives 3 1 -1 -3. */
  const int32_t e2 = (d[s] >> 1) - d[3 * s], e3 = d[s] + (d[3 * s] >> 1);
  o[0] = e0 + e3;
  o[os] = e1 + e2;
  o[2 * os] = e1 - e2;
  o[3 * os] = e0 - e3;
}

void WelsAddIDct4x4K4_c(uint8_t *pred, int32_t stride, const int16_t *coef) {
  int32_t d[16], f[16], h[16];
  for (int32_t i = 0; i < 16; ++i) {
    d[i] = coef[i];
  }
  for (int32_t y = 0; y < 4; ++y) {
    Idct4(f + 4 * y, 1, d + 4 * y, 1); /* every row first */
  }
  for (int32_t x = 0; x < 4; ++x) {
    Idct4(h + x, 4, f + x, 4); /* then every column */
  }
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      /* pred is both prediction and output, so it holds the reconstruction afterwards. The 32
         rounds the division by 64: a lone coef[0] of 64 makes every h 64 and adds 1 to each
         sample. */
      pred[y * stride + x] = H264keClip1(pred[y * stride + x] + ((h[4 * y + x] + 32) >> 6));
    }
  }
}

void WelsAddIDct8x8K4_c(uint8_t *pred, int32_t stride, const int16_t *coef) {
  for (int32_t k = 0; k < 4; ++k) {
    /* k runs in raster order, matching WelsSubDctFourT4_c. */
    WelsAddIDct4x4K4_c(pred + 4 * (k >> 1) * stride + 4 * (k & 1), stride, coef + 16 * k);
  }
}

void WelsAddIDct16x16K4_c(uint8_t *pred, int32_t stride, const int16_t *coef) {
  for (int32_t i = 0; i < 16; ++i) {
    /* Coefficients are taken in block-number order, as WelsSubDctFourFourT4_c stores them. */
    WelsAddIDct4x4K4_c(pred + BlockY(i) * stride + BlockX(i), stride, coef + 16 * i);
  }
}


void WelsAddIDct8x8K8_c(uint8_t *pred, int32_t stride, const int16_t *coef) {
  int32_t d[64], f[64], h[64];
  for (int32_t i = 0; i < 64; ++i) {
    d[i] = coef[i];
  }
  for (int32_t y = 0; y < 8; ++y) {
    /* Rows before columns, as in the 4x4 form, with the same final rounding by 64. */
    H264kIdct8(f + 8 * y, 1, d + 8 * y, 1);
  }
  for (int32_t x = 0; x < 8; ++x) {
    H264kIdct8(h + x, 8, f + x, 8);
  }
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      pred[y * stride + x] = H264keClip1(pred[y * stride + x] + ((h[8 * y + x] + 32) >> 6));
    }
  }
}

void WelsAddIDct16x16K8_c(uint8_t *pred, int32_t stride, const int16_t *coef) {
  for (int32_t b = 0; b < 4; ++b) {
    WelsAddIDct8x8K8_c(pred + 8 * (b >> 1) * stride + 8 * (b & 1), stride, coef + 64 * b);
  }
}

void WelsAddIDct16x16DC_AArch64_neon(uint8_t *pred, int32_t stride, const int16_t *dc) {
  for (int32_t i = 0; i < 16; ++i) {
    uint8_t *p = pred + BlockY(i) * stride + BlockX(i);
    /* With only the DC set, both passes of Idct4 carry it unchanged to all 16 positions, so one
       offset per block equals the full inverse transform. dc is in block-number order; dc[i] = 100
       adds 132 >> 6 = 2. The portable body carries the vector name itself, so it has no alias
       below. */
    const int32_t r = (dc[i] + 32) >> 6;
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        p[y * stride + x] = H264keClip1(p[y * stride + x] + r);
      }
    }
  }
}

/* ---- quantisation -------------------------------------------------------- */
static inline int16_t QuantOne(int32_t c, uint32_t mf, uint32_t rounding) {
  /* Works on the magnitude and restores the sign, so c and -c give opposite levels. Rounding is
     added before the multiplication: c = -100, rounding = 20, mf = 8192 gives 120 * 8192 >> 16 =
     15, hence -15. With a 16-bit mf the product fits 32 bits while the magnitude plus rounding is
     at most 65537. */
  const uint32_t level = (((uint32_t)H264keAbs(c) + rounding) * mf) >> 16;
  return (int16_t)(c < 0 ? -(int32_t)level : (int32_t)level);
}

static int32_t QuantBlock(int16_t *coef, int32_t n, const uint16_t *mf, const uint16_t *rounding) {
  int32_t nz = 0;
  for (int32_t i = 0; i < n; ++i) {
    coef[i] = QuantOne(coef[i], mf[i], rounding[i]);
    /* Collects the bits of the levels, so nz stays 0 only if every level is 0. */
    nz |= coef[i];
  }
  return nz != 0;
}

int32_t WelsQuant4x4Ex_c(int16_t *coef, const uint16_t *mf, const uint16_t *rounding) {
  return QuantBlock(coef, 16, mf, rounding);
}

int32_t WelsQuant8x8Ex_c(int16_t *coef, const uint16_t *mf, const uint16_t *rounding) {
  return QuantBlock(coef, 64, mf, rounding);
}

int32_t WelsQuantFour4x4Ex_c(int16_t *coef, const uint16_t *mf, const uint16_t *rounding) {
  int32_t mask = 0;
  for (int32_t k = 0; k < 4; ++k) {
    /* Relies on QuantBlock returning exactly 0 or 1, so that block k sets bit k alone: blocks 0
       and 2 non-zero give 5. The four blocks share one set of 16 multipliers and roundings. */
    mask |= QuantBlock(coef + 16 * k, 16, mf, rounding) << k;
  }
  return mask;
}

static int32_t QuantDc(int16_t *dc, int32_t n, int32_t mf, int32_t rounding) {
  int32_t nz = 0;
  for (int32_t i = 0; i < n; ++i) {
    /* One multiplier and rounding serve the whole DC block. Both are cast to unsigned, so they
       must not be negative. */
    dc[i] = QuantOne(dc[i], (uint32_t)mf, (uint32_t)rounding);
    nz |= dc[i];
  }
  return nz != 0;
}

int32_t WelsQuant4x4DcEx_c(int16_t *dc, int32_t mf, int32_t rounding) { return QuantDc(dc, 16, mf, rounding); }
int32_t WelsQuant2x2DcEx_c(int16_t *dc, int32_t mf, int32_t rounding) { return QuantDc(dc, 4, mf, rounding); }

/* ---- dequantisation ------------------------------------------------------ *
 * Products are formed in 64 bits. The clauses' two cases for a product v and
 * k = QP / 6 - n: v << k (a multiplication, so negative v stays defined)
 * when k >= 0, else (v + 2^(-k - 1)) >> -k; the result is stored to 16 bits. */
static inline int16_t Scale(int64_t v, int32_t k) {
  if (k >= 0) {
    return (int16_t)(v * ((int64_t)1 << k));
  }
  return (int16_t)((v + ((int64_t)1 << (-k - 1))) >> -k);
}

void WelsDequant4x4Ex_c(int16_t *coef, const int32_t *dqSet, int32_t qp) {
  /* dqSet holds six rows of 16 factors, picked by qp % 6, while every further 6 in qp doubles the
     scale. qp must not be negative. */
  const int32_t *dq = dqSet + 16 * (qp % 6);
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 16; ++i) {
    const int64_t v = (int64_t)coef[i] * dq[i];
    /* Below qp 24 this is a rounded right shift, from there on a multiplication: qp = 22 gives s =
       3 and (v + 1) >> 1, qp = 28 gives v itself. */
    coef[i] = Scale(v, s - 4);
  }
}

void WelsDequant8x8Ex_c(int16_t *coef, const int32_t *dqSet, int32_t qp) {
  const int32_t *dq = dqSet + 64 * (qp % 6);
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 64; ++i) {
    const int64_t v = (int64_t)coef[i] * dq[i];
    /* Rows hold 64 factors here, and the change from right shift to multiplication comes at qp 36;
       qp = 30 gives (v + 1) >> 1. */
    coef[i] = Scale(v, s - 6);
  }
}

void WelsDequant4x4DcEx_c(int16_t *dc, const int32_t *dqSet, int32_t qp) {
  /* Only the first factor of the row is used, the one for position (0, 0), since all 16 values are
     DCs. */
  const int32_t scale = dqSet[16 * (qp % 6)];
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 16; ++i) {
    const int64_t v = (int64_t)dc[i] * scale;
    dc[i] = Scale(v, s - 6);
  }
}

void WelsDequant2x2DcEx_c(int16_t *dc, const int32_t *dqSet, int32_t qp) {
  const int32_t scale = dqSet[16 * (qp % 6)];
  const int32_t s = qp / 6;
  for (int32_t i = 0; i < 4; ++i) {
    /* Multiplies by 2^s first and then shifts right by 5 without a rounding term, so no case split
       on qp is needed and negative products round down. dc = 3, scale = 160, qp = 12 gives 1920 >>
       5 = 60. */
    dc[i] = (int16_t)(((int64_t)dc[i] * scale * ((int64_t)1 << s)) >> 5);
  }
}

/* ---- vector names ------------------------------------------------------------ */
/* The SSE2 file holds the vector forms of the 4x4 forward transforms,
 * the 8x8 DC sums, the 4x4 inverse transforms and the 4x4 / 8x8
 * quantisers. */
#define H264KE_SUB_ALIAS(V, C) H264KE_ALIAS(V, C, void, (int16_t *, const uint8_t *, int32_t, const uint8_t *, int32_t))
#if !H264KE_SSE2
/* Names that the SSE2 file defines are aliased only when it is off, or they would be defined
   twice; a new SSE2 form needs its alias moved under the same guard. An alias target must be
   defined in the same source file, which is why these stand here. */
H264KE_SUB_ALIAS(WelsSubDctT4_AArch64_neon, WelsSubDctT4_c)
H264KE_SUB_ALIAS(WelsSubDctFourT4_AArch64_neon, WelsSubDctFourT4_c)
H264KE_SUB_ALIAS(WelsSubDctFourFourT4_AArch64_neon, WelsSubDctFourFourT4_c)
#endif
H264KE_SUB_ALIAS(WelsSubDct8x8K8_AArch64_neon, WelsSubDct8x8K8_c)
H264KE_SUB_ALIAS(WelsSubDct16x16K8_AArch64_neon, WelsSubDct16x16K8_c)
#if !H264KE_SSE2
H264KE_SUB_ALIAS(WelsSub8x8DCT_Dc_AArch64_neon, WelsSub8x8Dct_Dc_c)
#endif
H264KE_ALIAS(WelsDct4x4Dc_AArch64_neon, WelsDct4x4Dc_c, void, (int16_t *))
H264KE_ALIAS(WelsIDct4x4Dc_AArch64_neon, WelsIDct4x4Dc_c, void, (int16_t *))
#define H264KE_ADD_ALIAS(V, C) H264KE_ALIAS(V, C, void, (uint8_t *, int32_t, const int16_t *))
#if !H264KE_SSE2
H264KE_ADD_ALIAS(WelsAddIDct4x4K4_AArch64_neon, WelsAddIDct4x4K4_c)
H264KE_ADD_ALIAS(WelsAddIDct8x8K4_AArch64_neon, WelsAddIDct8x8K4_c)
H264KE_ADD_ALIAS(WelsAddIDct16x16K4_AArch64_neon, WelsAddIDct16x16K4_c)
#endif
H264KE_ADD_ALIAS(WelsAddIDct8x8K8_AArch64_neon, WelsAddIDct8x8K8_c)
#define H264KE_QUANT_ALIAS(V, C) H264KE_ALIAS(V, C, int32_t, (int16_t *, const uint16_t *, const uint16_t *))
#if !H264KE_SSE2
H264KE_QUANT_ALIAS(WelsQuant4x4Ex_AArch64_neon, WelsQuant4x4Ex_c)
H264KE_QUANT_ALIAS(WelsQuant8x8Ex_AArch64_neon, WelsQuant8x8Ex_c)
H264KE_QUANT_ALIAS(WelsQuantFour4x4Ex_AArch64_neon, WelsQuantFour4x4Ex_c)
#endif
H264KE_ALIAS(WelsQuant4x4DcEx_AArch64_neon, WelsQuant4x4DcEx_c, int32_t, (int16_t *, int32_t, int32_t))
H264KE_ALIAS(WelsQuant2x2DcEx_AArch64_neon, WelsQuant2x2DcEx_c, int32_t, (int16_t *, int32_t, int32_t))
#define H264KE_DEQUANT_ALIAS(V, C) H264KE_ALIAS(V, C, void, (int16_t *, const int32_t *, int32_t))
H264KE_DEQUANT_ALIAS(WelsDequant4x4Ex_AArch64_neon, WelsDequant4x4Ex_c)
H264KE_DEQUANT_ALIAS(WelsDequant8x8Ex_AArch64_neon, WelsDequant8x8Ex_c)
H264KE_DEQUANT_ALIAS(WelsDequant4x4DcEx_AArch64_neon, WelsDequant4x4DcEx_c)
