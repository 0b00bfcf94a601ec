// Constant tables of the CABAC writer: the LPS ranges and state transitions
// of the arithmetic coder in the writer's state-byte layout, the
// renormalisation shifts, the context start values (shared with the
// decoder) and the residual context offsets.
#include "qz264e_internal.h"

namespace {

// rangeTabLPS of Table 9-44 by pStateIdx.
const uint8_t kRangeTabLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};

// transIdxLPS of Table 9-45 by pStateIdx.
const uint8_t kTransIdxLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                  13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                  24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                  33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

constexpr uint8_t StateByte(int32_t pStateIdx, int32_t valMps) {
  return static_cast<uint8_t>(((63 - pStateIdx) << 1) | valMps);
}

struct RangeRows {
  uint8_t v[64][4];
};
constexpr RangeRows MakeRangeRows() {
  RangeRows r{};
  for (int32_t s = 0; s < 64; ++s)
    for (int32_t q = 0; q < 4; ++q) r.v[s][q] = kRangeTabLps[63 - s][q];
  return r;
}

struct Transitions {
  uint8_t v[128][2];
};
constexpr Transitions MakeTransitions() {
  Transitions t{};
  for (int32_t st = 0; st < 128; ++st) {
    const int32_t p = 63 - (st >> 1);
    const int32_t mps = st & 1;
    for (int32_t bin = 0; bin < 2; ++bin) {
      if (p == 63) {
        t.v[st][bin] = static_cast<uint8_t>(st);  // the non-adapting state
      } else if (bin == mps) {
        t.v[st][bin] = StateByte(p < 62 ? p + 1 : 62, mps);
      } else {
        t.v[st][bin] = StateByte(kTransIdxLps[p], p == 0 ? 1 - mps : mps);
      }
    }
  }
  return t;
}

constexpr RangeRows kRangeRows = MakeRangeRows();
constexpr Transitions kTransitions = MakeTransitions();

}  // namespace

const uint8_t QZ264_cabac_range_lps[64][4] = {
#define R(s) {kRangeRows.v[s][0], kRangeRows.v[s][1], kRangeRows.v[s][2], kRangeRows.v[s][3]}
#define R8(s) R(s), R(s + 1), R(s + 2), R(s + 3), R(s + 4), R(s + 5), R(s + 6), R(s + 7)
    R8(0), R8(8), R8(16), R8(24), R8(32), R8(40), R8(48), R8(56)
#undef R8
#undef R
};

const uint8_t QZ264_cabac_transition[128][2] = {
#define T(s) {kTransitions.v[s][0], kTransitions.v[s][1]}
#define T8(s) T(s), T(s + 1), T(s + 2), T(s + 3), T(s + 4), T(s + 5), T(s + 6), T(s + 7)
    T8(0),  T8(8),  T8(16), T8(24), T8(32), T8(40),  T8(48),  T8(56),
    T8(64), T8(72), T8(80), T8(88), T8(96), T8(104), T8(112), T8(120)
#undef T8
#undef T
};

// By range >> 3: the doublings that bring the range to 256 or more.
const uint8_t QZ264_cabac_renorm_shift[64] = {6, 5, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

const int8_t CABAC_CONTEXT_INIT_I_TABLE[QZ264E_CABAC_CTX][2] = {
#include "h264_cabac_init_i.inc"
};

const int8_t CABAC_CONTEXT_INIT_PB_TABLE[3][QZ264E_CABAC_CTX][2] = {
#include "h264_cabac_init_pb.inc"
};

// ctxIdxOffset + ctxBlockCatOffset per ctxBlockCat 0..5 (frame coded).
const int32_t SIGNIFICANT_COEFF_FLAG_OFFSET_TABLE[6] = {105, 120, 134, 149, 152, 402};
const int32_t LAST_COEFF_FLAG_OFFSET_TABLE[6] = {166, 181, 195, 210, 213, 417};
const int32_t COEFF_ABS_LEVEL_M1_OFFSET_TABLE[6] = {227, 237, 247, 257, 266, 426};

// Table 9-43, frame coded: ctxIdxInc by scan position of an 8x8 block.
const int32_t SIGNIFICANT_COEFF_FLAG_OFFSET_8x8_TABLE[63] = {
    0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,  4,  4,  4,  4,  3,
    3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,  7,  6,  11, 12, 13, 11, 6,  7,  8,  9,
    14, 10, 9,  8,  6,  11, 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
const int32_t LAST_COEFF_FLAG_OFFSET_8x8_TABLE[63] = {
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};
