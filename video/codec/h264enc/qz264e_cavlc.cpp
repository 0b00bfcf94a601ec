// CAVLC writer of the macroblock layer (ITU-T H.264 7.3.5, 9.2): mb_type,
// intra modes or partition references and vector differences,
// coded_block_pattern, transform_size_8x8_flag, mb_qp_delta and the
// coefficient blocks. It reads the current macroblock (QZ264E_MB_STATE, its
// neighbour cache and level store) and writes into a slice context's bit
// writer; mb_skip_run is QZ264E_WriteMb's.
#include <assert.h>

#include "qz264e_internal.h"

// ---------------------------------------------------------------------------
// Code tables: (value, length) pairs, the value right-aligned.

// coeff_token (Table 9-5), entry trailing_ones + 4 x total_coeff; sub-tables
// 0 <= nC < 2, 2 <= nC < 4, 4 <= nC < 8, 8 <= nC, nC = -1.
const QZ264E_VLC COEFF_TOKEN_TABLE[5][68] = {
    {
        {1, 1}, {0, 0}, {0, 0}, {0, 0},
        {5, 6}, {1, 2}, {0, 0}, {0, 0},
        {7, 8}, {4, 6}, {1, 3}, {0, 0},
        {7, 9}, {6, 8}, {5, 7}, {3, 5},
        {7, 10}, {6, 9}, {5, 8}, {3, 6},
        {7, 11}, {6, 10}, {5, 9}, {4, 7},
        {15, 13}, {6, 11}, {5, 10}, {4, 8},
        {11, 13}, {14, 13}, {5, 11}, {4, 9},
        {8, 13}, {10, 13}, {13, 13}, {4, 10},
        {15, 14}, {14, 14}, {9, 13}, {4, 11},
        {11, 14}, {10, 14}, {13, 14}, {12, 13},
        {15, 15}, {14, 15}, {9, 14}, {12, 14},
        {11, 15}, {10, 15}, {13, 15}, {8, 14},
        {15, 16}, {1, 15}, {9, 15}, {12, 15},
        {11, 16}, {14, 16}, {13, 16}, {8, 15},
        {7, 16}, {10, 16}, {9, 16}, {12, 16},
        {4, 16}, {6, 16}, {5, 16}, {8, 16},
    },
    {
        {3, 2}, {0, 0}, {0, 0}, {0, 0},
        {11, 6}, {2, 2}, {0, 0}, {0, 0},
        {7, 6}, {7, 5}, {3, 3}, {0, 0},
        {7, 7}, {10, 6}, {9, 6}, {5, 4},
        {7, 8}, {6, 6}, {5, 6}, {4, 4},
        {4, 8}, {6, 7}, {5, 7}, {6, 5},
        {7, 9}, {6, 8}, {5, 8}, {8, 6},
        {15, 11}, {6, 9}, {5, 9}, {4, 6},
        {11, 11}, {14, 11}, {13, 11}, {4, 7},
        {15, 12}, {10, 11}, {9, 11}, {4, 9},
        {11, 12}, {14, 12}, {13, 12}, {12, 11},
        {8, 12}, {10, 12}, {9, 12}, {8, 11},
        {15, 13}, {14, 13}, {13, 13}, {12, 12},
        {11, 13}, {10, 13}, {9, 13}, {12, 13},
        {7, 13}, {11, 14}, {6, 13}, {8, 13},
        {9, 14}, {8, 14}, {10, 14}, {1, 13},
        {7, 14}, {6, 14}, {5, 14}, {4, 14},
    },
    {
        {15, 4}, {0, 0}, {0, 0}, {0, 0},
        {15, 6}, {14, 4}, {0, 0}, {0, 0},
        {11, 6}, {15, 5}, {13, 4}, {0, 0},
        {8, 6}, {12, 5}, {14, 5}, {12, 4},
        {15, 7}, {10, 5}, {11, 5}, {11, 4},
        {11, 7}, {8, 5}, {9, 5}, {10, 4},
        {9, 7}, {14, 6}, {13, 6}, {9, 4},
        {8, 7}, {10, 6}, {9, 6}, {8, 4},
        {15, 8}, {14, 7}, {13, 7}, {13, 5},
        {11, 8}, {14, 8}, {10, 7}, {12, 6},
        {15, 9}, {10, 8}, {13, 8}, {12, 7},
        {11, 9}, {14, 9}, {9, 8}, {12, 8},
        {8, 9}, {10, 9}, {13, 9}, {8, 8},
        {13, 10}, {7, 9}, {9, 9}, {12, 9},
        {9, 10}, {12, 10}, {11, 10}, {10, 10},
        {5, 10}, {8, 10}, {7, 10}, {6, 10},
        {1, 10}, {4, 10}, {3, 10}, {2, 10},
    },
    {
        {3, 6}, {0, 0}, {0, 0}, {0, 0},
        {0, 6}, {1, 6}, {0, 0}, {0, 0},
        {4, 6}, {5, 6}, {6, 6}, {0, 0},
        {8, 6}, {9, 6}, {10, 6}, {11, 6},
        {12, 6}, {13, 6}, {14, 6}, {15, 6},
        {16, 6}, {17, 6}, {18, 6}, {19, 6},
        {20, 6}, {21, 6}, {22, 6}, {23, 6},
        {24, 6}, {25, 6}, {26, 6}, {27, 6},
        {28, 6}, {29, 6}, {30, 6}, {31, 6},
        {32, 6}, {33, 6}, {34, 6}, {35, 6},
        {36, 6}, {37, 6}, {38, 6}, {39, 6},
        {40, 6}, {41, 6}, {42, 6}, {43, 6},
        {44, 6}, {45, 6}, {46, 6}, {47, 6},
        {48, 6}, {49, 6}, {50, 6}, {51, 6},
        {52, 6}, {53, 6}, {54, 6}, {55, 6},
        {56, 6}, {57, 6}, {58, 6}, {59, 6},
        {60, 6}, {61, 6}, {62, 6}, {63, 6},
    },
    {
        {1, 2}, {0, 0}, {0, 0}, {0, 0},
        {7, 6}, {1, 1}, {0, 0}, {0, 0},
        {4, 6}, {6, 6}, {1, 3}, {0, 0},
        {3, 6}, {3, 7}, {2, 7}, {5, 6},
        {2, 6}, {3, 8}, {2, 8}, {0, 7},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {0, 0}, {0, 0}, {0, 0},
    },
};

// total_zeros of 4x4 and AC blocks by total_coeff - 1 (Tables 9-7, 9-8).
const QZ264E_VLC TOTAL_ZEROS_TABLE[15][16] = {
    {{1, 1}, {3, 3}, {2, 3}, {3, 4}, {2, 4}, {3, 5}, {2, 5}, {3, 6}, {2, 6}, {3, 7}, {2, 7}, {3, 8}, {2, 8}, {3, 9}, {2, 9}, {1, 9}},
    {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}, {5, 4}, {4, 4}, {3, 4}, {2, 4}, {3, 5}, {2, 5}, {3, 6}, {2, 6}, {1, 6}, {0, 6}, {0, 0}},
    {{5, 4}, {7, 3}, {6, 3}, {5, 3}, {4, 4}, {3, 4}, {4, 3}, {3, 3}, {2, 4}, {3, 5}, {2, 5}, {1, 6}, {1, 5}, {0, 6}, {0, 0}, {0, 0}},
    {{3, 5}, {7, 3}, {5, 4}, {4, 4}, {6, 3}, {5, 3}, {4, 3}, {3, 4}, {3, 3}, {2, 4}, {2, 5}, {1, 5}, {0, 5}, {0, 0}, {0, 0}, {0, 0}},
    {{5, 4}, {4, 4}, {3, 4}, {7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 4}, {1, 5}, {1, 4}, {0, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{1, 6}, {1, 5}, {7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 3}, {1, 4}, {1, 3}, {0, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{1, 6}, {1, 5}, {5, 3}, {4, 3}, {3, 3}, {3, 2}, {2, 3}, {1, 4}, {1, 3}, {0, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{1, 6}, {1, 4}, {1, 5}, {3, 3}, {3, 2}, {2, 2}, {2, 3}, {1, 3}, {0, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{1, 6}, {0, 6}, {1, 4}, {3, 2}, {2, 2}, {1, 3}, {1, 2}, {1, 5}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{1, 5}, {0, 5}, {1, 3}, {3, 2}, {2, 2}, {1, 2}, {1, 4}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 4}, {1, 4}, {1, 3}, {2, 3}, {1, 1}, {3, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 4}, {1, 4}, {1, 2}, {1, 1}, {1, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 3}, {1, 3}, {1, 1}, {1, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 2}, {1, 2}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 1}, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
};

// total_zeros of chroma DC by total_coeff - 1 (Table 9-9).
const QZ264E_VLC TOTAL_ZEROS_DC_TABLE[3][4] = {
    {{1, 1}, {1, 2}, {1, 3}, {0, 3}},
    {{1, 1}, {1, 2}, {0, 2}, {0, 0}},
    {{1, 1}, {0, 1}, {0, 0}, {0, 0}},
};

// run_before by min(zerosLeft, 7) - 1 (Table 9-10).
const QZ264E_VLC RUN_BEFORE_TABLE[7][15] = {
    {{1, 1}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{1, 1}, {1, 2}, {0, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{3, 2}, {2, 2}, {1, 2}, {1, 3}, {0, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{3, 2}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{3, 2}, {0, 3}, {1, 3}, {3, 3}, {2, 3}, {5, 3}, {4, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{7, 3}, {6, 3}, {5, 3}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}},
};

// level_prefix k: k zeros, then a one.
const QZ264E_VLC LEVEL_PREFIX_TABLE[32] = {
    {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},  {1, 6},  {1, 7},  {1, 8},  {1, 9},  {1, 10}, {1, 11},
    {1, 12}, {1, 13}, {1, 14}, {1, 15}, {1, 16}, {1, 17}, {1, 18}, {1, 19}, {1, 20}, {1, 21}, {1, 22},
    {1, 23}, {1, 24}, {1, 25}, {1, 26}, {1, 27}, {1, 28}, {1, 29}, {1, 30}, {1, 31}, {1, 32},
};

// codeNum of coded_block_pattern (luma | chroma << 4), Table 9-4.
const uint8_t INTRA4x4_CBP_TO_GOLOMB_TABLE[48] = {
    3,  29, 30, 17, 31, 18, 37, 8,  32, 38, 19, 9,  20, 10, 11, 2,  16, 33, 34, 21, 35, 22, 39, 4,
    36, 40, 23, 5,  24, 6,  7,  1,  41, 42, 43, 25, 44, 26, 46, 12, 45, 47, 27, 13, 28, 14, 15, 0,
};
const uint8_t INTER_CBP_TO_GOLOMB_TABLE[48] = {
    0,  2,  3,  7,  4,  8,  17, 13, 5,  18, 9,  14, 10, 15, 16, 11, 1,  32, 33, 36, 34, 37, 44, 40,
    35, 45, 38, 41, 39, 42, 43, 19, 6,  24, 25, 20, 26, 21, 46, 28, 27, 47, 22, 29, 23, 30, 31, 12,
};

// sub_mb_type by sub-partition code; entry 3 (8x8) is P_L0_8x8.
const uint8_t SUB_MB_TPYE_P_TO_GOLOMB_TABLE[4] = {3, 1, 2, 0};

// Internal intra modes to the coded ones: the DC variants (left only, top
// only, 128) are DC.
const int32_t I4x4_PRED_MODE_TABLE[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 2};
const int32_t I16x16_PRED_MODE_TABLE[7] = {0, 1, 2, 3, 2, 2, 2};
const int32_t CHROMA_PRED_MODE_TABLE[7] = {0, 1, 2, 3, 0, 0, 0};

// ue(v) length of v.
const uint8_t BS_SIZE_UE_LESS255[256] = {
     1,  3,  3,  5,  5,  5,  5,  7,  7,  7,  7,  7,  7,  7,  7,  9,  9,  9,  9,  9,  9,  9,  9,  9,
     9,  9,  9,  9,  9,  9,  9, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17,
};

namespace {

// coeff_token sub-table of nC 0..16.
const int32_t kNcClass[17] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};

constexpr int32_t kChromaDcTable = 4;
constexpr uint8_t kNnzUnavailable = 0x80;
constexpr int32_t kNnzAbove = 9;  // cache row length

inline void PutCode(QZ264E_BITWRITER *bw, const QZ264E_VLC &code) {
  assert(code.uiLength > 0);
  QZ264E_BsWriteBits(bw, code.uiLength, code.uiValue);
}

int32_t CoeffTokenTable(const uint8_t *nnzCache, int32_t block) {
  const int32_t pos = SCAN[block];
  const uint32_t nA = nnzCache[pos - 1];
  const uint32_t nB = nnzCache[pos - kNnzAbove];
  uint32_t nC;
  if (nA != kNnzUnavailable && nB != kNnzUnavailable) {
    nC = (nA + nB + 1) >> 1;
  } else if (nA != kNnzUnavailable) {
    nC = nA;
  } else if (nB != kNnzUnavailable) {
    nC = nB;
  } else {
    nC = 0;
  }
  return kNcClass[nC > 16 ? 16 : nC];
}

// Trailing ones of a level list (highest position first): at most three
// leading entries of magnitude 1.
int32_t TrailingOnes(const int16_t *levels, int32_t totalCoeff) {
  int32_t t1 = 0;
  while (t1 < totalCoeff && t1 < 3 && (levels[t1] == 1 || levels[t1] == -1)) {
    ++t1;
  }
  return t1;
}

// coeff_token, trailing-one signs, levels, total_zeros and run_before of a
// block whose scratch (levels, runs) is already built.
void WriteResidual(QZ264E_BITWRITER *bw, int32_t table, const int16_t *levels, const uint8_t *runs,
                   int32_t totalCoeff, int32_t totalZeros, int32_t maxCoeff) {
  const int32_t t1 = TrailingOnes(levels, totalCoeff);
  PutCode(bw, COEFF_TOKEN_TABLE[table][t1 + 4 * totalCoeff]);
  if (totalCoeff == 0) {
    return;
  }
  if (t1 > 0) {
    uint32_t signs = 0;
    for (int32_t i = 0; i < t1; ++i) {
      signs = (signs << 1) | (levels[i] < 0 ? 1u : 0u);
    }
    QZ264E_BsWriteBits(bw, static_cast<uint32_t>(t1), signs);
  }
  const int32_t suffixLength = (totalCoeff > 10 && t1 < 3) ? 1 : 0;
  QZ264E_CavlcWriteLevels(bw, totalCoeff, t1, suffixLength, levels);
  if (totalCoeff < maxCoeff) {
    if (table == kChromaDcTable) {
      PutCode(bw, TOTAL_ZEROS_DC_TABLE[totalCoeff - 1][totalZeros]);
    } else {
      PutCode(bw, TOTAL_ZEROS_TABLE[totalCoeff - 1][totalZeros]);
    }
  }
  int32_t zerosLeft = totalZeros;
  for (int32_t i = 0; i < totalCoeff - 1 && zerosLeft > 0; ++i) {
    const int32_t run = runs[i];
    PutCode(bw, RUN_BEFORE_TABLE[(zerosLeft > 7 ? 7 : zerosLeft) - 1][run]);
    zerosLeft -= run;
  }
}

void WriteQpDelta(QZ264E_BITWRITER *bw, const QZ264E_MB_STATE *mb) {
  int32_t d = mb->iQp - mb->iPrevQp;
  if (d < -26) {
    d += 52;
  } else if (d > 25) {
    d -= 52;
  }
  QZ264E_WriteSe(bw, d);
}

void WriteChromaResidual(const QZ264E_DSP_FXN *t, QZ264E_MB_STATE *mb, QZ264E_BITWRITER *bw) {
  if (mb->uiChromaCbp == 0) {
    return;
  }
  int16_t *lv = mb->pLevels->aLevels;
  uint8_t *nnz = mb->stCache.aucNnz;
  QZ264E_CavlcWriteChromaDc(nnz, bw, lv + QZ264E_LV_CB_DC);
  QZ264E_CavlcWriteChromaDc(nnz, bw, lv + QZ264E_LV_CR_DC);
  if (mb->uiChromaCbp == 2) {
    for (int32_t k = 0; k < 8; ++k) {
      int16_t *ac = lv + QZ264E_LV_CHROMA_AC + 16 * k;
      ac[15] = 0;
      QZ264E_CavlcWriteBlock(t, nnz, bw, ac, 16 + k, 15, nnz[SCAN[16 + k]]);
    }
  }
}

// ref_idx of one partition: te(v) with range num_ref_idx_l0_active - 1.
void WriteRefIdx(QZ264E_BITWRITER *bw, uint32_t activeRefs, int32_t ref) {
  if (activeRefs == 2) {
    QZ264E_BsWriteBits(bw, 1, static_cast<uint32_t>(1 - ref));
  } else if (activeRefs > 2) {
    QZ264E_WriteUe(bw, static_cast<uint32_t>(ref));
  }
}

void WriteMvd(QZ264E_BITWRITER *bw, const QZ264E_MB_CACHE *cache, int32_t cell) {
  QZ264E_WriteSe(bw, cache->astMvd[cell][0]);
  QZ264E_WriteSe(bw, cache->astMvd[cell][1]);
}

constexpr int32_t kCurRef = 4;  // acRef entry of the current macroblock

void WriteIntraNxN(QZ264E_SLICE_CONTEXT *ctx, QZ264E_BITWRITER *bw, uint32_t pSlice) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  QZ264E_WriteUe(bw, pSlice ? 5u : 0u);
  const uint32_t t8x8 = ctx->stPps.transform_8x8_mode_flag && mb->uiTransform8x8;
  if (ctx->stPps.transform_8x8_mode_flag) {
    QZ264E_BsWriteBits(bw, 1, t8x8);
  }
  const int32_t step = t8x8 ? 4 : 1;
  for (int32_t block = 0; block < 16; block += step) {
    const int32_t rem = QZ264E_IntraNxNRemMode(mb, block);
    QZ264E_BsWriteBits(bw, 1, rem < 0);
    if (rem >= 0) {
      QZ264E_BsWriteBits(bw, 3, static_cast<uint32_t>(rem));
    }
  }
  assert(mb->iChromaMode >= 0 && mb->iChromaMode < 7);
  assert(mb->uiLumaCbp < 16 && mb->uiChromaCbp < 3);
  QZ264E_WriteUe(bw, static_cast<uint32_t>(CHROMA_PRED_MODE_TABLE[mb->iChromaMode]));
  QZ264E_WriteUe(bw, INTRA4x4_CBP_TO_GOLOMB_TABLE[mb->uiLumaCbp | (mb->uiChromaCbp << 4)]);
  if (mb->uiLumaCbp == 0 && mb->uiChromaCbp == 0) {
    return;
  }
  WriteQpDelta(bw, mb);
  QZ264E_CavlcWriteLumaResidual(&ctx->dsp, mb, bw);
  WriteChromaResidual(&ctx->dsp, mb, bw);
}

void WriteIntra16x16(QZ264E_SLICE_CONTEXT *ctx, QZ264E_BITWRITER *bw, uint32_t pSlice) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const int32_t internal = mb->stCache.acMode[LUMA_SCAN[0]];
  assert(internal >= 0 && internal < 7);
  assert(mb->iChromaMode >= 0 && mb->iChromaMode < 7);
  assert(mb->uiChromaCbp < 3);
  const int32_t mode16 = I16x16_PRED_MODE_TABLE[internal];
  const uint32_t mbType = (pSlice ? 6u : 1u) + static_cast<uint32_t>(mode16) + 4u * mb->uiChromaCbp +
                          (mb->uiLumaCbp != 0 ? 12u : 0u);
  QZ264E_WriteUe(bw, mbType);
  QZ264E_WriteUe(bw, static_cast<uint32_t>(CHROMA_PRED_MODE_TABLE[mb->iChromaMode]));
  WriteQpDelta(bw, mb);
  int16_t *lv = mb->pLevels->aLevels;
  uint8_t *nnz = mb->stCache.aucNnz;
  // The DC block takes nC from block 0's neighbours; a count of 16 only
  // says "look at the levels".
  QZ264E_CavlcWriteBlock(&ctx->dsp, nnz, bw, lv + QZ264E_LV_LUMA_DC, 0, 16, 16);
  if (mb->uiLumaCbp != 0) {
    for (int32_t block = 0; block < 16; ++block) {
      int16_t *ac = lv + QZ264E_LV_LUMA + 16 * block;
      ac[15] = 0;
      QZ264E_CavlcWriteBlock(&ctx->dsp, nnz, bw, ac, block, 15, nnz[SCAN[block]]);
    }
  }
  WriteChromaResidual(&ctx->dsp, mb, bw);
}

void WriteInter(QZ264E_SLICE_CONTEXT *ctx, QZ264E_BITWRITER *bw) {
  QZ264E_MB_STATE *mb = &ctx->mb;
  const QZ264E_MB_CACHE *cache = &mb->stCache;
  const uint32_t refs = ctx->slice.stHeader.num_ref_idx_l0_active;
  const int32_t ref = cache->acRef[kCurRef];
  if (mb->iMbType == QZ264E_MB_P8x8) {
    const bool ref0 = ref == 0;
    QZ264E_WriteUe(bw, ref0 ? 4u : 3u);
    for (int32_t i = 0; i < 4; ++i) {
      QZ264E_WriteUe(bw, SUB_MB_TPYE_P_TO_GOLOMB_TABLE[3]);
    }
    if (!ref0) {
      for (int32_t i = 0; i < 4; ++i) {
        WriteRefIdx(bw, refs, ref);
      }
    }
    WriteMvd(bw, cache, 5);
    WriteMvd(bw, cache, 6);
    WriteMvd(bw, cache, 9);
    WriteMvd(bw, cache, 10);
  } else if (mb->iPartition == QZ264E_PART_16x8) {
    QZ264E_WriteUe(bw, 1);
    WriteRefIdx(bw, refs, ref);
    WriteRefIdx(bw, refs, ref);
    WriteMvd(bw, cache, 5);
    WriteMvd(bw, cache, 9);
  } else if (mb->iPartition == QZ264E_PART_8x16) {
    QZ264E_WriteUe(bw, 2);
    WriteRefIdx(bw, refs, ref);
    WriteRefIdx(bw, refs, ref);
    WriteMvd(bw, cache, 5);
    WriteMvd(bw, cache, 6);
  } else {
    QZ264E_WriteUe(bw, 0);
    WriteRefIdx(bw, refs, ref);
    WriteMvd(bw, cache, 5);
  }
  assert(mb->uiLumaCbp < 16 && mb->uiChromaCbp < 3);
  QZ264E_WriteUe(bw, INTER_CBP_TO_GOLOMB_TABLE[mb->uiLumaCbp | (mb->uiChromaCbp << 4)]);
  if (ctx->stPps.transform_8x8_mode_flag && mb->uiLumaCbp != 0) {
    QZ264E_BsWriteBits(bw, 1, mb->uiTransform8x8 ? 1u : 0u);
  }
  if (mb->uiLumaCbp == 0 && mb->uiChromaCbp == 0) {
    return;
  }
  WriteQpDelta(bw, mb);
  if (mb->uiLumaCbp != 0) {
    QZ264E_CavlcWriteLumaResidual(&ctx->dsp, mb, bw);
  }
  WriteChromaResidual(&ctx->dsp, mb, bw);
}

}  // namespace

void QZ264E_CavlcWriteLevels(QZ264E_BITWRITER *bw, int32_t totalCoeff, int32_t first, int32_t suffixLength,
                             const int16_t *levels) {
  for (int32_t i = first; i < totalCoeff; ++i) {
    const int32_t level = levels[i];
    const int32_t magnitude = level < 0 ? -level : level;
    int32_t levelCode = level > 0 ? 2 * (level - 1) : -2 * level - 1;
    if (i == first && first < 3) {
      levelCode -= 2;
    }
    const int32_t prefix = levelCode >> suffixLength;
    if (prefix <= 13) {
      PutCode(bw, LEVEL_PREFIX_TABLE[prefix]);
      if (suffixLength > 0) {
        QZ264E_BsWriteBits(bw, static_cast<uint32_t>(suffixLength),
                           static_cast<uint32_t>(levelCode) & ((1u << suffixLength) - 1u));
      }
    } else if (suffixLength == 0 && levelCode < 30) {
      PutCode(bw, LEVEL_PREFIX_TABLE[14]);
      QZ264E_BsWriteBits(bw, 4, static_cast<uint32_t>(levelCode - 14));
    } else if (suffixLength > 0 && prefix == 14) {
      PutCode(bw, LEVEL_PREFIX_TABLE[14]);
      QZ264E_BsWriteBits(bw, static_cast<uint32_t>(suffixLength),
                         static_cast<uint32_t>(levelCode) & ((1u << suffixLength) - 1u));
    } else {
      int32_t e = levelCode - (15 << suffixLength) - (suffixLength == 0 ? 15 : 0);
      if (e < 4096) {
        PutCode(bw, LEVEL_PREFIX_TABLE[15]);
        QZ264E_BsWriteBits(bw, 12, static_cast<uint32_t>(e));
      } else {
        // level_prefix p >= 16 carries p - 3 suffix bits and covers
        // e in [2^(p-3) - 4096, 2^(p-2) - 4096).
        int32_t p = 16;
        while (p < 31 && e >= (1 << (p - 2)) - 4096) {
          ++p;
        }
        PutCode(bw, LEVEL_PREFIX_TABLE[p]);
        QZ264E_BsWriteBits(bw, static_cast<uint32_t>(p - 3), static_cast<uint32_t>(e + 4096 - (1 << (p - 3))));
      }
    }
    if (suffixLength == 0) {
      suffixLength = 1;
    }
    if (magnitude > (3 << (suffixLength - 1)) && suffixLength < 6) {
      ++suffixLength;
    }
  }
}

void QZ264E_CavlcWriteBlock(const QZ264E_DSP_FXN *t, uint8_t *nnzCache, QZ264E_BITWRITER *bw, int16_t *levels,
                            int32_t block, int32_t maxCoeff, uint8_t cachedCount) {
  const int32_t table = CoeffTokenTable(nnzCache, block);
  if (cachedCount == 0) {
    PutCode(bw, COEFF_TOKEN_TABLE[table][0]);
    return;
  }
  int16_t list[16];
  uint8_t runs[16];
  int32_t totalCoeff = 0;
  const int32_t totalZeros = t->pfCavlcParamCal(levels, runs, list, &totalCoeff, maxCoeff - 1);
  WriteResidual(bw, table, list, runs, totalCoeff, totalZeros, maxCoeff);
}

void QZ264E_CavlcWriteChromaDc(uint8_t *nnzCache, QZ264E_BITWRITER *bw, const int16_t *dc) {
  (void)nnzCache;  // nC is -1 for chroma DC
  int16_t list[4];
  uint8_t runs[4];
  int32_t totalCoeff = 0;
  int32_t totalZeros = 0;
  int32_t last = -1;
  for (int32_t i = 3; i >= 0; --i) {
    if (dc[i] == 0) {
      continue;
    }
    if (last < 0) {
      totalZeros = i;
    } else {
      runs[totalCoeff - 1] = static_cast<uint8_t>(last - i - 1);
    }
    list[totalCoeff++] = dc[i];
    last = i;
  }
  if (totalCoeff > 0) {
    runs[totalCoeff - 1] = static_cast<uint8_t>(last);
    totalZeros -= totalCoeff - 1;
  }
  WriteResidual(bw, kChromaDcTable, list, runs, totalCoeff, totalZeros, 4);
}

void QZ264E_CavlcWriteLumaResidual(const QZ264E_DSP_FXN *t, QZ264E_MB_STATE *mb, QZ264E_BITWRITER *bw) {
  int16_t *lv = mb->pLevels->aLevels;
  uint8_t *nnz = mb->stCache.aucNnz;
  if (mb->uiTransform8x8) {
    // CAVLC codes an 8x8 block as four interleaved 4x4 blocks (7.4.5.3.2).
    for (int32_t b = 0; b < 4; ++b) {
      if (!(mb->uiLumaCbp & (1u << b))) {
        continue;
      }
      const int16_t *l8 = lv + QZ264E_LV_LUMA8x8 + 64 * b;
      for (int32_t i = 0; i < 4; ++i) {
        int16_t *slot = lv + QZ264E_LV_LUMA + 16 * (4 * b + i);
        uint8_t count = 0;
        for (int32_t k = 0; k < 16; ++k) {
          slot[k] = l8[i + 4 * k];
          count = static_cast<uint8_t>(count + (slot[k] != 0));
        }
        nnz[SCAN[4 * b + i]] = count;
      }
    }
  }
  for (int32_t b = 0; b < 4; ++b) {
    if (!(mb->uiLumaCbp & (1u << b))) {
      continue;
    }
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t block = 4 * b + i;
      QZ264E_CavlcWriteBlock(t, nnz, bw, lv + QZ264E_LV_LUMA + 16 * block, block, 16, nnz[SCAN[block]]);
    }
  }
}

void QZ264E_CavlcWriteMb(QZ264E_SLICE_CONTEXT *ctx, QZ264E_BITWRITER *bw) {
  const uint32_t pSlice = ctx->slice.uiSliceType == QZ264E_SLICE_P;
  switch (ctx->mb.iMbType) {
    case QZ264E_MB_I4x4:
    case QZ264E_MB_I8x8:
      WriteIntraNxN(ctx, bw, pSlice);
      break;
    case QZ264E_MB_I16x16:
      WriteIntra16x16(ctx, bw, pSlice);
      break;
    case QZ264E_MB_P:
    case QZ264E_MB_P8x8:
      WriteInter(ctx, bw);
      break;
    default:
      assert(!"macroblock type without a CAVLC layer");
      break;
  }
}
