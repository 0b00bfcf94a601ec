// Dequantisation tables of an instance: LevelScale4x4 / LevelScale8x8 of
// clause 8.5.9 for every QP, pre-shifted so that a coefficient c scales as
// (c * entry + 32) >> 6. Built flat at create and rebuilt per slice from the
// scaling matrices of the active SPS and PPS (fall-back rules of Table 7-2).
#include <string.h>

#include "qz264d_internal.h"

namespace {

// normAdjust4x4: (even, even), otherwise, (odd, odd)
constexpr uint8_t kNormAdjust4x4[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                      {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
// normAdjust8x8 by the six position classes of clause 8.5.9
constexpr uint8_t kNormAdjust8x8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                                      {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                                      {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

// Tables 7-3 and 7-4, raster order.
const uint8_t kDefault4x4Intra[16] = {6, 13, 20, 28, 13, 20, 28, 32, 20, 28, 32, 37, 28, 32, 37, 42};
const uint8_t kDefault4x4Inter[16] = {10, 14, 20, 24, 14, 20, 24, 27, 20, 24, 27, 30, 24, 27, 30, 34};
const uint8_t kDefault8x8Intra[64] = {
    6,  10, 13, 16, 18, 23, 25, 27, 10, 11, 16, 18, 23, 25, 27, 29, 13, 16, 18, 23, 25, 27,
    29, 31, 16, 18, 23, 25, 27, 29, 31, 33, 18, 23, 25, 27, 29, 31, 33, 36, 23, 25, 27, 29,
    31, 33, 36, 38, 25, 27, 29, 31, 33, 36, 38, 40, 27, 29, 31, 33, 36, 38, 40, 42};
const uint8_t kDefault8x8Inter[64] = {
    9,  13, 15, 17, 19, 21, 22, 24, 13, 13, 17, 19, 21, 22, 24, 25, 15, 17, 19, 21, 22, 24,
    25, 27, 17, 19, 21, 22, 24, 25, 27, 28, 19, 21, 22, 24, 25, 27, 28, 30, 21, 22, 24, 25,
    27, 28, 30, 32, 22, 24, 25, 27, 28, 30, 32, 33, 24, 25, 27, 28, 30, 32, 33, 35};

constexpr int Class4x4(int row, int col) {
  return ((row & 1) == 0 && (col & 1) == 0) ? 0 : ((row & 1) == 1 && (col & 1) == 1) ? 2 : 1;
}

constexpr int Class8x8(int i, int j) {
  if (i % 4 == 0 && j % 4 == 0) return 0;
  if (i % 2 == 1 && j % 2 == 1) return 1;
  if (i % 4 == 2 && j % 4 == 2) return 2;
  if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) return 3;
  if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) return 4;
  return 5;
}

// normAdjust by m and raster position, built at compile time.
struct NormTables {
  uint32_t v4[6][16];
  uint32_t v8[6][64];
};

constexpr NormTables BuildNormTables() {
  NormTables t{};
  for (int m = 0; m < 6; ++m) {
    for (int pos = 0; pos < 16; ++pos) {
      t.v4[m][pos] = kNormAdjust4x4[m][Class4x4(pos >> 2, pos & 3)];
    }
    for (int pos = 0; pos < 64; ++pos) {
      t.v8[m][pos] = kNormAdjust8x8[m][Class8x8(pos >> 3, pos & 7)];
    }
  }
  return t;
}

constexpr NormTables kNorm = BuildNormTables();

// Default list of a list index 0..7.
const uint8_t *DefaultList(int i) {
  if (i < 3) return kDefault4x4Intra;
  if (i < 6) return kDefault4x4Inter;
  return i == 6 ? kDefault8x8Intra : kDefault8x8Inter;
}

uint8_t *Weights(QZ264D_DECODER *dec, int i) { return i < 6 ? dec->weights4x4[i] : dec->weights8x8[i - 6]; }

size_t ListSize(int i) { return i < 6 ? 16 : 64; }

void SetPointers(QZ264D_DECODER *dec) {
  for (int i = 0; i < 6; ++i) {
    dec->pDequant4x4[i] = dec->dequant4x4[i];
  }
  for (int i = 0; i < 2; ++i) {
    dec->pDequant8x8[i] = dec->dequant8x8[i];
  }
}

// Fall-back rule A over the SPS lists.
void SpsWeights(QZ264D_DECODER *dec, const QZ264D_SPS *sps) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t *src;
    if (sps->seq_scaling_list_present_flag[i]) {
      if (sps->UseDefaultScalingMatrixFlag[i]) {
        src = DefaultList(i);
      } else {
        src = i < 6 ? sps->ScalingList4x4[i] : sps->ScalingList8x8[i - 6];
      }
    } else if (i == 0 || i == 3 || i >= 6) {
      src = DefaultList(i);
    } else {
      src = Weights(dec, i - 1);
    }
    memmove(Weights(dec, i), src, ListSize(i));
  }
}

// The PPS lists over the SPS-level weights: rule B when the SPS has
// matrices, rule A when it has none.
void PpsWeights(QZ264D_DECODER *dec, const QZ264D_PPS *pps, bool spsHasMatrices) {
  int lists = 6 + 2 * (pps->transform_8x8_mode_flag ? 1 : 0);
  for (int i = 0; i < lists; ++i) {
    const uint8_t *src;
    if (pps->pic_scaling_list_present_flag[i]) {
      if (pps->UseDefaultScalingMatrixFlag[i]) {
        src = DefaultList(i);
      } else {
        src = i < 6 ? pps->ScalingList4x4[i] : pps->ScalingList8x8[i - 6];
      }
    } else if (i == 0 || i == 3 || i >= 6) {
      if (spsHasMatrices) {
        continue;  // keeps the SPS-level list
      }
      src = DefaultList(i);
    } else {
      src = Weights(dec, i - 1);
    }
    memmove(Weights(dec, i), src, ListSize(i));
  }
}

}  // namespace

// Per list: LevelScale(m, pos) = w * normAdjust once per m, then each QP
// of that m is it shifted by QP / 6 (+ 2 for 4x4).
void CalculateQuant4x4Param(QZ264D_DECODER *dec) {
  for (int list = 0; list < 6; ++list) {
    const uint8_t *w = dec->weights4x4[list];
    for (int m = 0; m < 6; ++m) {
      uint32_t scale[16];
      for (int pos = 0; pos < 16; ++pos) {
        scale[pos] = static_cast<uint32_t>(w[pos]) * kNorm.v4[m][pos];
      }
      for (int qp = m, shift = 2; qp < 52; qp += 6, ++shift) {
        uint32_t *out = dec->dequant4x4[list][qp];
        for (int pos = 0; pos < 16; ++pos) {
          out[pos] = scale[pos] << shift;
        }
      }
    }
  }
  SetPointers(dec);
}

void CalculateQuant8x8Param(QZ264D_DECODER *dec) {
  for (int list = 0; list < 2; ++list) {
    const uint8_t *w = dec->weights8x8[list];
    for (int m = 0; m < 6; ++m) {
      uint32_t scale[64];
      for (int pos = 0; pos < 64; ++pos) {
        scale[pos] = static_cast<uint32_t>(w[pos]) * kNorm.v8[m][pos];
      }
      for (int qp = m, shift = 0; qp < 52; qp += 6, ++shift) {
        uint32_t *out = dec->dequant8x8[list][qp];
        for (int pos = 0; pos < 64; ++pos) {
          out[pos] = scale[pos] << shift;
        }
      }
    }
  }
  SetPointers(dec);
}

void InitDequantTables(QZ264D_DECODER *dec) {
  memset(dec->weights4x4, 16, sizeof dec->weights4x4);
  memset(dec->weights8x8, 16, sizeof dec->weights8x8);
  CalculateQuant4x4Param(dec);
  CalculateQuant8x8Param(dec);
}

void AssignQuantParams(QZ264D_DECODER *dec) {
  const QZ264D_SPS *sps = dec->pActiveSps;
  const QZ264D_PPS *pps = dec->pActivePps;
  bool spsMatrices = sps != nullptr && sps->seq_scaling_matrix_present_flag != 0;
  bool ppsMatrices = pps != nullptr && pps->pic_scaling_matrix_present_flag != 0;
  if (!spsMatrices && !ppsMatrices) {
    InitDequantTables(dec);
    return;
  }
  if (spsMatrices) {
    SpsWeights(dec, sps);
  }
  if (ppsMatrices) {
    PpsWeights(dec, pps, spsMatrices);
  }
  CalculateQuant4x4Param(dec);
  if (pps != nullptr && pps->transform_8x8_mode_flag) {
    CalculateQuant8x8Param(dec);
  }
}
