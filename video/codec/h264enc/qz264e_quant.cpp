// Quantiser tables of an encoder context: forward multipliers and dead-zone
// rounding per (category, QP, position), the dequantisation factors of
// 8.5.9 with flat weights, and one motion-vector cost table per distinct
// lambda. Built once at create; the quantise kernels and the motion search
// read them by (category, QP) and by vector difference.
#include "qz264e_internal.h"

const int32_t QUANT_4_SCALEING_TABLE[6][3] = {
    {13107, 8066, 5243}, {11916, 7490, 4660}, {10082, 6554, 4194},
    {9362, 5825, 3647},  {8192, 5243, 3355},  {7282, 4559, 2893},
};
// normAdjust4x4 v(m, 0), v(m, 2), v(m, 1): both even, one odd, both odd.
const int32_t DEQUANT_4_SCALEING_TABLE[6][3] = {
    {10, 13, 16}, {11, 14, 18}, {13, 16, 20}, {14, 18, 23}, {16, 20, 25}, {18, 23, 29},
};
const int32_t QUANT_8_SCALEING_TABLE[6][6] = {
    {13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
    {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
    {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640},
};
// normAdjust8x8 v(m, 0..5).
const int32_t DEQUANT_8_SCALEING_TABLE[6][6] = {
    {20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
    {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43},
};
// 8x8 position class by (y mod 4) x 4 + (x mod 4).
const int32_t QUANT_4_SCAN_TABLE[16] = {0, 3, 4, 3, 3, 1, 5, 1, 4, 5, 2, 5, 3, 1, 5, 1};
// Dead zone of the six 4x4 categories; entries 0 and 1 serve the 8x8 ones.
const int32_t QZ264E_DEAD_ZONE[6] = {21, 11, 21, 11, 21, 11};

const int32_t QP_LAMBDA_TABLE[52] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4,
    5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 23, 25, 29, 32, 36, 40, 45, 51, 57, 64, 72, 81, 91,
};
// truncate(lambda x 0.718 + 0.5): the cost of a zero vector difference.
const uint16_t QP_LAMBDA_FLOAT_TABLE[52] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3,
    4, 4, 4, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 21, 23, 26, 29, 32, 37, 41, 46, 52, 58, 65,
};
// Cost table of a QP: QPs of equal lambda share one.
const int32_t QP_LAMBDA_TABLE_INDEX[52] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3,
    4, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
};
// floor(0.9 x 256 x 2^((q - 12) / 3)), capped at 2^27 - 1.
const uint32_t JVQ264_lambda2_tab[82] = {
    14,        18,        22,        28,        36,        45,        57,        72,        91,
    115,       145,       182,       230,       290,       365,       460,       580,       731,
    921,       1161,      1462,      1843,      2322,      2925,      3686,      4644,      5851,
    7372,      9289,      11703,     14745,     18578,     23407,     29491,     37156,     46814,
    58982,     74313,     93628,     117964,    148626,    187257,    235929,    297252,    374514,
    471859,    594505,    749029,    943718,    1189010,   1498059,   1887436,   2378021,   2996119,
    3774873,   4756042,   5992238,   7549747,   9512085,   11984476,  15099494,  19024170,  23968953,
    30198988,  38048341,  47937906,  60397977,  76096683,  95875813,  120795955, 134217727, 134217727,
    134217727, 134217727, 134217727, 134217727, 134217727, 134217727, 134217727, 134217727, 134217727,
    134217727,
};

namespace {
const int32_t kFlatWeight = 16;

// 4x4 position class: (x mod 2) + (y mod 2).
inline int32_t Class4(int32_t pos) { return (pos & 1) + ((pos >> 2) & 1); }
// 8x8 position class of a raster position.
inline int32_t Class8(int32_t pos) { return QUANT_4_SCAN_TABLE[((pos >> 3) & 3) * 4 + (pos & 3)]; }

inline uint16_t Rounding(int32_t zone, int32_t m) {
  int32_t a = (zone * 1024 + m / 2) / m;
  int32_t b = 32768 / m;
  return static_cast<uint16_t>(a < b ? a : b);
}
}  // namespace

void QZ264E_InitQuantizer(QZ264E_SLICE_CONTEXT *ctx) {
  QZ264E_QUANT_TABLES *q = &ctx->stQuant;
  QZ264E_MM *mm = &ctx->stMM;
  q->bScalingMatrix = 0;
  q->mf4 = static_cast<uint16_t(*)[52][16]>(QZ264E_MmMalloc(mm, sizeof(uint16_t[6][52][16]), 16));
  q->rnd4 = static_cast<uint16_t(*)[52][16]>(QZ264E_MmMalloc(mm, sizeof(uint16_t[6][52][16]), 16));
  q->dq4 = static_cast<int32_t(*)[6][16]>(QZ264E_MmMalloc(mm, sizeof(int32_t[6][6][16]), 16));
  q->mf8 = static_cast<uint16_t(*)[52][64]>(QZ264E_MmMalloc(mm, sizeof(uint16_t[2][52][64]), 16));
  q->rnd8 = static_cast<uint16_t(*)[52][64]>(QZ264E_MmMalloc(mm, sizeof(uint16_t[2][52][64]), 16));
  q->dq8 = static_cast<int32_t(*)[6][64]>(QZ264E_MmMalloc(mm, sizeof(int32_t[2][6][64]), 16));
  q->pMvCostTables = static_cast<uint16_t *>(
      QZ264E_MmMalloc(mm, sizeof(uint16_t) * QZ264E_MV_COST_TABLES * QZ264E_MV_COST_SPAN, 16));
  if (mm->uiHealth == 0 || q->mf4 == nullptr || q->rnd4 == nullptr || q->dq4 == nullptr || q->mf8 == nullptr ||
      q->rnd8 == nullptr || q->dq8 == nullptr || q->pMvCostTables == nullptr) {
    return;
  }

  for (int32_t k = 0; k < 6; k++) {
    const int32_t zone = QZ264E_DEAD_ZONE[k];
    int32_t f[6][16];
    for (int32_t m = 0; m < 6; m++) {
      for (int32_t pos = 0; pos < 16; pos++) {
        const int32_t cls = Class4(pos);
        q->dq4[k][m][pos] = DEQUANT_4_SCALEING_TABLE[m][cls] * kFlatWeight;
        f[m][pos] = (QUANT_4_SCALEING_TABLE[m][cls] * 16 + kFlatWeight / 2) / kFlatWeight;
      }
    }
    for (int32_t qp = 51; qp >= 0; qp--) {
      const int32_t m = qp % 6, s = qp / 6;
      for (int32_t pos = 0; pos < 16; pos++) {
        int32_t mul = s == 0 ? f[m][pos] * 2 : s == 1 ? f[m][pos] : (f[m][pos] + (1 << (s - 2))) >> (s - 1);
        q->mf4[k][qp][pos] = static_cast<uint16_t>(mul);
        q->rnd4[k][qp][pos] = Rounding(zone, mul);
      }
    }
  }

  for (int32_t k = 0; k < 2; k++) {
    const int32_t zone = QZ264E_DEAD_ZONE[k];
    int32_t f[6][64];
    for (int32_t m = 0; m < 6; m++) {
      for (int32_t pos = 0; pos < 64; pos++) {
        const int32_t cls = Class8(pos);
        q->dq8[k][m][pos] = DEQUANT_8_SCALEING_TABLE[m][cls] * kFlatWeight;
        f[m][pos] = (QUANT_8_SCALEING_TABLE[m][cls] * 16 + kFlatWeight / 2) / kFlatWeight;
      }
    }
    for (int32_t qp = 51; qp >= 0; qp--) {
      const int32_t m = qp % 6, s = qp / 6;
      for (int32_t pos = 0; pos < 64; pos++) {
        int32_t mul = s == 0 ? f[m][pos] : (f[m][pos] + (1 << (s - 1))) >> s;
        q->mf8[k][qp][pos] = static_cast<uint16_t>(mul);
        q->rnd8[k][qp][pos] = Rounding(zone, mul);
      }
    }
  }

  for (int32_t qp = 0; qp < 52; qp++) {
    q->apMvCost[qp] =
        q->pMvCostTables + static_cast<ptrdiff_t>(QP_LAMBDA_TABLE_INDEX[qp]) * QZ264E_MV_COST_SPAN + 8192;
  }
  for (int32_t qp = 51; qp >= 0; qp--) {
    uint16_t *centre = q->apMvCost[qp];
    const int32_t lambda = QP_LAMBDA_TABLE[qp];
    centre[0] = QP_LAMBDA_FLOAT_TABLE[qp];
    ctx->dsp.pfFloatLog2(centre, lambda, static_cast<float>(lambda) * 1.718f + 0.5f);
  }
}
