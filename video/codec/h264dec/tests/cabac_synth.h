// Macroblocks made bin by bin for the CABAC tests: the bins (with their
// context indices, clause 9.3.3.1) of one-macroblock P slices whose residual
// is chosen coefficient by coefficient, so that a test can reach every
// residual context of a block category at a chosen slice QP. The bins go
// through RewriteSlice in place of a recorded slice's own.
#ifndef QZ264D_TESTS_CABAC_SYNTH_H
#define QZ264D_TESTS_CABAC_SYNTH_H

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "cabac_rewrite.h"

namespace qz264d_test {

using Bins = std::vector<CabacBin>;

inline void AddDecision(Bins *b, int ctx, int bin) {
  b->push_back({kBinDecision, static_cast<uint8_t>(bin), static_cast<int16_t>(ctx)});
}
inline void AddBypass(Bins *b, int bin) { b->push_back({kBinBypass, static_cast<uint8_t>(bin), 0}); }
inline void AddTerminate(Bins *b, int bin) { b->push_back({kBinTerminate, static_cast<uint8_t>(bin), 0}); }

struct Coef {
  int pos;  // scanning position
  int level;
};

// Context offsets of one block category: significant_coeff_flag,
// last_significant_coeff_flag and coeff_abs_level_minus1 (frame coding).
struct BlockContexts {
  int maxNumCoeff;
  int sig, last, abs;
  const uint8_t *sigInc;   // per position, null for the position itself
  const uint8_t *lastInc;  // likewise
  int greaterCap = 4;      // cap of the greater-than-one count in the level contexts
};

inline const BlockContexts kIntra16x16Dc = {16, 105, 166, 227, nullptr, nullptr};
inline const BlockContexts kIntra16x16Ac = {15, 120, 181, 237, nullptr, nullptr};
inline const BlockContexts kLuma4x4 = {16, 134, 195, 247, nullptr, nullptr};
inline const BlockContexts kLuma8x8 = {64, 402, 417, 426, g_sig8x8FrameInc, g_last8x8Inc};
inline const BlockContexts kChromaDc = {4, 149, 210, 257, nullptr, nullptr, 3};
inline const BlockContexts kChromaAc = {15, 152, 213, 266, nullptr, nullptr};

// residual_block_cabac() after its coded_block_flag (clause 7.3.5.3.3): the
// significance map, then the levels in reverse scanning order with their
// UEG0 suffixes and signs.
inline void AddResidual(const BlockContexts &k, const std::vector<Coef> &cs, Bins *b) {
  int levels[64] = {};
  int lastPos = -1;
  for (const Coef &c : cs) {
    levels[c.pos] = c.level;
    lastPos = std::max(lastPos, c.pos);
  }
  for (int i = 0; i < k.maxNumCoeff - 1 && i <= lastPos; i++) {
    const int sig = levels[i] != 0;
    AddDecision(b, k.sig + (k.sigInc != nullptr ? k.sigInc[i] : i), sig);
    if (sig) {
      AddDecision(b, k.last + (k.lastInc != nullptr ? k.lastInc[i] : i), i == lastPos);
      if (i == lastPos) {
        break;
      }
    }
  }
  int eq1 = 0;
  int gt1 = 0;
  for (int i = lastPos; i >= 0; i--) {
    if (levels[i] == 0) {
      continue;
    }
    const int absMinus1 = abs(levels[i]) - 1;
    const int prefix = std::min(absMinus1, 14);
    AddDecision(b, k.abs + (gt1 != 0 ? 0 : std::min(4, 1 + eq1)), prefix > 0);
    const int later = k.abs + 5 + std::min(k.greaterCap, gt1);
    for (int j = 1; j < prefix; j++) {
      AddDecision(b, later, 1);
    }
    if (prefix > 0 && prefix < 14) {
      AddDecision(b, later, 0);
    }
    if (absMinus1 >= 14) {
      int v = absMinus1 - 14;
      int n = 0;
      while (v >= (1 << n)) {
        AddBypass(b, 1);
        v -= 1 << n;
        n++;
      }
      AddBypass(b, 0);
      while (n-- > 0) {
        AddBypass(b, (v >> n) & 1);
      }
    }
    AddBypass(b, levels[i] < 0);
    if (absMinus1 == 0) {
      eq1++;
    } else {
      gt1++;
    }
  }
}

// mb_qp_delta (first macroblock of its slice).
inline void AddQpDelta(Bins *b, int dq) {
  if (dq == 0) {
    AddDecision(b, 60, 0);
    return;
  }
  const int u = dq > 0 ? 2 * dq - 1 : -2 * dq;
  AddDecision(b, 60, 1);
  for (int j = 1; j < u; j++) {
    AddDecision(b, j == 1 ? 62 : 63, 1);
  }
  AddDecision(b, u == 1 ? 62 : 63, 0);
}

// P_L0_16x16 with mvd (mvx, 0), one reference, coded_block_pattern luma 1
// chroma 0, the 8x8 transform and the 8x8 block cs; the slice's only
// macroblock (its neighbours unavailable).
inline Bins PMacroblock8x8(const std::vector<Coef> &cs, int mvx) {
  Bins b;
  AddDecision(&b, 11, 0);  // mb_skip_flag
  AddDecision(&b, 14, 0);  // mb_type P_L0_16x16: 0 0 0
  AddDecision(&b, 15, 0);
  AddDecision(&b, 16, 0);
  AddDecision(&b, 40, mvx != 0);
  if (mvx != 0) {
    AddDecision(&b, 43, 0);
    AddBypass(&b, mvx < 0);
  }
  AddDecision(&b, 47, 0);
  AddDecision(&b, 73, 1);  // coded_block_pattern: block 0 coded
  AddDecision(&b, 73, 0);
  AddDecision(&b, 73, 0);
  AddDecision(&b, 76, 0);
  AddDecision(&b, 77, 0);
  AddDecision(&b, 399, 1);  // transform_size_8x8_flag
  AddDecision(&b, 60, 0);
  AddResidual(kLuma8x8, cs, &b);
  AddTerminate(&b, 1);
  return b;
}

// I_16x16 in a P slice (DC prediction for luma and chroma, no chroma
// residual), the slice's only macroblock, mb_qp_delta dq. With ac false the
// DC block is cs; with ac true the DC block is empty and the first AC block
// is cs (the other AC blocks empty).
inline Bins IMacroblock16x16(const std::vector<Coef> &cs, bool ac, int dq) {
  Bins b;
  AddDecision(&b, 11, 0);
  AddDecision(&b, 14, 1);  // intra mb_type prefix
  AddDecision(&b, 17, 1);  // not I_NxN
  AddTerminate(&b, 0);     // not I_PCM
  AddDecision(&b, 18, ac);
  AddDecision(&b, 19, 0);  // chroma pattern 0
  AddDecision(&b, 20, 1);  // prediction mode 2 (DC)
  AddDecision(&b, 20, 0);
  AddDecision(&b, 64, 0);  // intra_chroma_pred_mode DC
  AddQpDelta(&b, dq);
  // coded_block_flag of the DC block: both neighbours unavailable, intra.
  AddDecision(&b, 88, !ac && !cs.empty());
  if (!ac) {
    if (!cs.empty()) {
      AddResidual(kIntra16x16Dc, cs, &b);
    }
  } else {
    int coded[4][4] = {};
    for (int blk = 0; blk < 16; blk++) {
      const int x = (blk & 1) | ((blk >> 1) & 2);
      const int y = ((blk >> 1) & 1) | ((blk >> 2) & 2);
      const int a = x == 0 ? 1 : coded[y][x - 1];
      const int t = y == 0 ? 1 : coded[y - 1][x];
      const int flag = blk == 0 && !cs.empty();
      AddDecision(&b, 89 + a + 2 * t, flag);
      coded[y][x] = flag;
      if (flag) {
        AddResidual(kIntra16x16Ac, cs, &b);
      }
    }
  }
  AddTerminate(&b, 1);
  return b;
}

// I_NxN with 4x4 blocks in a P slice (every block DC-predicted, no chroma
// residual), the slice's only macroblock, mb_qp_delta dq: coded_block_pattern
// luma 1, block 0 coded with cs, blocks 1-3 of the first 8x8 block empty.
inline Bins IMacroblock4x4(const std::vector<Coef> &cs, int dq) {
  Bins b;
  AddDecision(&b, 11, 0);
  AddDecision(&b, 14, 1);
  AddDecision(&b, 17, 0);   // I_NxN
  AddDecision(&b, 399, 0);  // transform_size_8x8_flag
  for (int blk = 0; blk < 16; blk++) {
    AddDecision(&b, 68, 1);  // prev_intra4x4_pred_mode_flag: the predicted DC
  }
  AddDecision(&b, 64, 0);
  AddDecision(&b, 73, 1);
  AddDecision(&b, 73, 0);
  AddDecision(&b, 73, 0);
  AddDecision(&b, 76, 0);
  AddDecision(&b, 77, 0);
  AddQpDelta(&b, dq);
  // coded_block_flag contexts: unavailable neighbours of an intra
  // macroblock count as coded.
  AddDecision(&b, 96, 1);
  AddResidual(kLuma4x4, cs, &b);
  AddDecision(&b, 96, 0);
  AddDecision(&b, 96, 0);
  AddDecision(&b, 93, 0);
  AddTerminate(&b, 1);
  return b;
}

// Chroma residual of a macroblock: the DC and the four AC blocks of Cb and
// Cr; coded_block_pattern chroma is 2 with withAc, else 1.
struct ChromaResidual {
  std::vector<Coef> dc[2];
  std::vector<Coef> ac[2][4];
  bool withAc = false;
};

// P_L0_16x16 (zero mvd) or I_16x16 (DC prediction) without luma residual,
// with chroma residual c and mb_qp_delta dq; the slice's only macroblock.
// coded_block_flag contexts of unavailable neighbours: 1 for intra, 0 for
// inter macroblocks.
inline Bins ChromaMacroblock(bool inter, const ChromaResidual &c, int dq) {
  Bins b;
  AddDecision(&b, 11, 0);
  if (inter) {
    AddDecision(&b, 14, 0);  // P_L0_16x16
    AddDecision(&b, 15, 0);
    AddDecision(&b, 16, 0);
    AddDecision(&b, 40, 0);  // mvd (0, 0)
    AddDecision(&b, 47, 0);
    for (int ctx : {73, 74, 75, 76}) {
      AddDecision(&b, ctx, 0);  // no luma block coded
    }
    AddDecision(&b, 77, 1);
    AddDecision(&b, 81, c.withAc);
  } else {
    AddDecision(&b, 14, 1);
    AddDecision(&b, 17, 1);
    AddTerminate(&b, 0);
    AddDecision(&b, 18, 0);
    AddDecision(&b, 19, 1);
    AddDecision(&b, 19, c.withAc);
    AddDecision(&b, 20, 1);  // prediction mode 2 (DC)
    AddDecision(&b, 20, 0);
    AddDecision(&b, 64, 0);
  }
  AddQpDelta(&b, dq);
  const int edge = inter ? 0 : 1;
  if (!inter) {
    AddDecision(&b, 88, 0);  // empty luma DC block
  }
  for (int p = 0; p < 2; p++) {
    AddDecision(&b, 97 + 3 * edge, !c.dc[p].empty());
    if (!c.dc[p].empty()) {
      AddResidual(kChromaDc, c.dc[p], &b);
    }
  }
  if (c.withAc) {
    for (int p = 0; p < 2; p++) {
      for (int k = 0; k < 4; k++) {
        const int left = (k & 1) != 0 ? !c.ac[p][k - 1].empty() : edge;
        const int top = k >= 2 ? !c.ac[p][k - 2].empty() : edge;
        AddDecision(&b, 101 + left + 2 * top, !c.ac[p][k].empty());
        if (!c.ac[p][k].empty()) {
          AddResidual(kChromaAc, c.ac[p][k], &b);
        }
      }
    }
  }
  AddTerminate(&b, 1);
  return b;
}

}  // namespace qz264d_test

#endif
