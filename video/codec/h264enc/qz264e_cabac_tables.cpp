// Constant tables of the CABAC writer: the LPS ranges and state transitions
// of the arithmetic coder in the writer's state-byte layout, the
// renormalisation shifts, the context start values (shared with the
// decoder) and the residual context offsets.
#include "qz264e_internal.h"

namespace {

// rangeTabLPS of Table 9-44 by pStateIdx.
const uint8_t kRangeTabLps[64][4] = {
#include "h264_cabac_range_lps.inc"
};

// transIdxLPS of Table 9-45 by pStateIdx.
const uint8_t kTransIdxLps[64] = {
#include "h264_cabac_trans_lps.inc"
};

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
