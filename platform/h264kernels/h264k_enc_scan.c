/* Encoder scans and level statistics: the frame zigzag scans (8.5.6,
 * 8.5.7), the decimation scores and the CAVLC block parameters. */
#include "h264k_enc_common.h"

/* Raster position of scan index k. */
static const uint8_t kZigzag4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
/* Each entry is 8 * row + column, so entry 2, value 8, is row 1, column 0. */
static const uint8_t kZigzag8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/* The two buffers must not overlap: levels[2] is written at k = 2, while coef[2] is not read until
   k = 5. */
void WelsZigzagScan4_c(int16_t *levels, const int16_t *coef) {
  for (int32_t k = 0; k < 16; ++k) {
    levels[k] = coef[kZigzag4[k]];
  }
}

/* Leaves out the DC at coef[0] and moves the rest down one place, so levels[0] is coef[1]. It
   writes 15 levels and leaves levels[15] untouched. */
void WelsZigzagScan4Ac_c(int16_t *levels, const int16_t *coef) {
  for (int32_t k = 1; k < 16; ++k) {
    levels[k - 1] = coef[kZigzag4[k]];
  }
}

void WelsZigzagScan8_c(int16_t *levels, const int16_t *coef) {
  for (int32_t k = 0; k < 64; ++k) {
    levels[k] = coef[kZigzag8[k]];
  }
}

/* For a 2x2 block the scan order equals raster order, so a plain copy is enough. */
void WelsZigzagScan2Dc_c(int16_t *levels, const int16_t *coef) {
  for (int32_t k = 0; k < 4; ++k) {
    levels[k] = coef[k];
  }
}

H264KE_ALIAS(WelsZigzagScan4_AArch64_neon_ext, WelsZigzagScan4_c, void, (int16_t *, const int16_t *))
H264KE_ALIAS(WelsZigzagScan8_AArch64_neon_ext, WelsZigzagScan8_c, void, (int16_t *, const int16_t *))

/* Score per number of zeros before a +-1 level. */
static const uint8_t kDecimate4[16] = {3, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
static const uint8_t kDecimate8[64] = {3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                       1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

/* Index of the last non-zero level at or below i, -1 when there is none. */
static inline int32_t PrevNonZero(const int16_t *levels, int32_t i) {
  while (i >= 0 && levels[i] == 0) {
    --i;
  }
  return i;
}

/* Walks from the last non-zero level down, adding a table score for the zero run below each +-1;
   trailing zeros cost nothing. Levels 1, 0, 0, -1 score table[2] + table[0] = 2 + 3 = 5 with
   kDecimate4. An all-zero block scores 0. */
static int32_t DecimateScore(const int16_t *levels, int32_t n, const uint8_t *table) {
  int32_t score = 0;
  int32_t i = PrevNonZero(levels, n - 1);
  while (i >= 0) {
    if (levels[i] > 1 || levels[i] < -1) {
      /* One larger level settles the result, whatever was summed so far. 9 is not an upper bound:
         sixteen +-1 levels score 48. */
      return 9;
    }
    const int32_t j = PrevNonZero(levels, i - 1);
    score += table[i - j - 1];
    i = j;
  }
  return score;
}

int32_t WelsDecimateScore15Ex_c(const int16_t *levels) { return DecimateScore(levels, 15, kDecimate4); }
int32_t WelsDecimateScore16Ex_c(const int16_t *levels) { return DecimateScore(levels, 16, kDecimate4); }
int32_t WelsDecimateScore64Ex_c(const int16_t *levels) { return DecimateScore(levels, 64, kDecimate8); }

/* Lists the non-zero levels from highest index to lowest, each with the zeros directly below it.
   Levels 3, 0, 0, -1 give levelsOut -1, 3, runs 2, 0, a total of 2, and return 2. */
int32_t CavlcParamCal_c(const int16_t *levels, uint8_t *runs, int16_t *levelsOut, int32_t *totalCoeff,
                        int32_t lastIndex) {
  int32_t count = 0;
  const int32_t highest = PrevNonZero(levels, lastIndex);
  int32_t i = highest;
  while (i >= 0) {
    const int32_t j = PrevNonZero(levels, i - 1);
    levelsOut[count] = levels[i];
    runs[count] = (uint8_t)(i - j - 1);
    ++count;
    i = j;
  }
  *totalCoeff = count;
  /* Counts the zeros below the highest non-zero level. With no such level this is -1 + 1 - 0 = 0,
     and runs and levelsOut stay unwritten. */
  return highest + 1 - count;
}
