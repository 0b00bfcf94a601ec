// Motion vector prediction on hand-built neighbour caches: the directional
// rules of 16x8 and 8x16 partitions, the single matching reference, the
// left-only rule, the median, D standing in for C, and the P_Skip rules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz264d_internal.h"

namespace {

// Each case writes its neighbours as a sparse list of these cells; FillCache spreads the list over
// a full cache, GetMvp or GetPSkipMv predicts from it, and MvX and MvY split the packed result for
// comparison with the table. The cache is a grid 16 cells wide, so from a partition's first cell A
// is 1 back, B 16 back and D 17 back. A ref of -2 means unavailable and -1 means available but
// intra, a difference several cases depend on.
struct Cell {
  int cell;
  int ref;
  int mvx;
  int mvy;
};

// One call of GetMvp and the vector it must return. C is not given directly: it lies at cell - 16
// + width4x4, so cell 24 with width 4 reads cell 12 and with width 2 reads cell 10.
struct MvpCase {
  const char *name;
  std::vector<Cell> cells; // every other cell is unavailable
  // Compared with the neighbours' refs to count matches: exactly one match takes that neighbour's
  // vector, anything else goes to the median unless a directional or left-only rule applies first.
  int ref;
  int width4x4;
  int cell;
  // 6 is used for both halves of 16x8 and 7 for both halves of 8x16; which half it is follows from
  // cell (24 or 56, 24 or 26). 0 turns the directional rules off.
  int shape;
  int expX;
  int expY;
};

// Marks the whole cache unavailable before laying the case's cells over it, so a cell left out of
// the list is missing rather than zero. The cell number indexes the arrays directly and must be
// below QZ264D_NB_CELLS.
void FillCache(QZ264D_NB_CACHE *cache, const std::vector<Cell> &cells) {
  for (int i = 0; i < QZ264D_NB_CELLS; ++i) {
    cache->refIdx[i] = -2;
    // As a number this is 21845. In "B unavailable but D available", reading it for B would make
    // the x median of 4, 21845 and 9 come out as 9 instead of the expected 4, where B counts as 0.
    cache->mv[i][0] = 0x5555; // stale values must never be used
    cache->mv[i][1] = 0x5555;
  }
  for (const Cell &c : cells) {
    cache->refIdx[c.cell] = (int8_t)c.ref;
    cache->mv[c.cell][0] = (int16_t)c.mvx;
    cache->mv[c.cell][1] = (int16_t)c.mvy;
  }
}

// The low half holds x and the high half y. Narrowing to int16_t brings the sign back: (-7, -2) is
// packed as 0xFFFEFFF9, and 0xFFF9 reads as -7.
int MvX(int32_t packed) { return (int16_t)(packed & 0xFFFF); }
// The unsigned cast makes the shift bring in zeros, and the narrowing then restores the sign:
// 0xFFFE becomes -2 rather than 65534.
int MvY(int32_t packed) { return (int16_t)((uint32_t)packed >> 16); }

// Cells around the macroblock: A of cell 24 is 23, B is 8, C 12, D 7.
const MvpCase kMvpCases[] = {
    {"median of three", {{23, 0, 4, -8}, {8, 0, 10, 2}, {12, 0, -6, 20}}, 0, 4, 24, 0, 4, 2},
    {"median with negative components", {{23, 1, -4, -1}, {8, 1, -10, -3}, {12, 1, -7, -2}}, 1, 4, 24, 0, -7, -2},
    {"single match takes A", {{23, 1, 3, 3}, {8, 0, 10, 10}, {12, 2, 20, 20}}, 1, 4, 24, 0, 3, 3},
    {"single match takes B", {{23, 0, 3, 3}, {8, 1, 10, 11}, {12, 2, 20, 20}}, 1, 4, 24, 0, 10, 11},
    {"single match takes C", {{23, 0, 3, 3}, {8, 2, 10, 10}, {12, 1, 20, 21}}, 1, 4, 24, 0, 20, 21},
    {"two matches use the median", {{23, 1, 3, 30}, {8, 1, 10, 1}, {12, 0, 20, 5}}, 1, 4, 24, 0, 10, 5},
    {"no match uses the median", {{23, 2, 3, 30}, {8, 3, 10, 1}, {12, 4, 20, 5}}, 0, 4, 24, 0, 10, 5},
    {"intra neighbours count as zero vectors", {{23, -1, 0, 0}, {8, -1, 0, 0}, {12, 0, 9, 9}}, 0, 4, 24, 0, 9, 9},
    {"only A available takes A", {{23, 3, 7, -9}}, 0, 4, 24, 0, 7, -9},
    {"only A available though intra", {{23, -1, 0, 0}}, 0, 4, 24, 0, 0, 0},
    {"nothing available gives zero", {}, 0, 4, 24, 0, 0, 0},
    {"A and B unavailable, C alone matches", {{12, 0, 5, 6}}, 0, 4, 24, 0, 5, 6},
    {"C unavailable: D replaces it", {{23, 0, 1, 1}, {8, 0, 2, 2}, {7, 0, 30, 30}}, 0, 4, 24, 0, 2, 2},
    {"C unavailable: D single match", {{23, 1, 1, 1}, {8, 1, 2, 2}, {7, 0, 30, 31}}, 0, 4, 24, 0, 30, 31},
    {"A and C unavailable, B without match: median with zeros", {{8, 1, 6, -6}}, 0, 4, 24, 0, 0, 0},
    {"B unavailable but D available: median", {{23, 1, 4, 4}, {7, 1, 9, 1}}, 0, 4, 24, 0, 4, 1},
    // 16x8: the upper partition looks at B, the lower at A.
    {"16x8 upper takes B on a match", {{23, 0, 1, 1}, {8, 1, 7, 8}, {12, 1, 3, 3}}, 1, 4, 24, 6, 7, 8},
    {"16x8 upper without B match: median", {{23, 1, 1, 1}, {8, 0, 7, 8}, {12, 1, 3, 3}}, 1, 4, 24, 6, 3, 3},
    {"16x8 lower takes A on a match", {{55, 2, -5, 6}, {40, 2, 1, 1}, {39, 2, 9, 9}}, 2, 4, 56, 6, -5, 6},
    {"16x8 lower without A match: single match B", {{55, 0, -5, 6}, {40, 2, 1, 1}, {39, 3, 9, 9}}, 2, 4, 56, 6, 1, 1},
    // 8x16: the left partition looks at A, the right at C.
    {"8x16 left takes A on a match", {{23, 1, 11, 12}, {8, 1, 2, 2}, {10, 1, 3, 3}}, 1, 2, 24, 7, 11, 12},
    {"8x16 left without A match: median", {{23, 0, 11, 12}, {8, 1, 2, 2}, {10, 1, 3, 3}}, 1, 2, 24, 7, 3, 3},
    {"8x16 right takes C on a match", {{25, 0, 1, 1}, {10, 0, 2, 2}, {12, 0, 13, 14}}, 0, 2, 26, 7, 13, 14},
    {"8x16 right, C unavailable, D matches", {{25, 1, 1, 1}, {10, 1, 2, 2}, {9, 0, 15, 16}}, 0, 2, 26, 7, 15, 16},
    {"8x16 right without a directional match: A alone", {{25, 0, 1, 1}, {10, 1, 2, 2}, {12, 1, 3, 3}}, 0, 2, 26, 7,
     1, 1},
    // Shapes without directional rule ignore those rules.
    {"8x8 block 3 uses D (block 0) for C", {{57, 0, 1, 1}, {42, 0, 2, 2}, {41, 0, 3, 3}}, 0, 2, 58, 0, 2, 2},
    {"4x4 block 3: C not decoded yet, D used", {{40, 0, 1, 1}, {25, 0, 2, 2}, {24, 0, 9, 9}}, 0, 1, 41, 0, 2, 2},
    {"components wrap in 16 bits", {{23, 0, -32768, 32767}}, 0, 4, 24, 0, -32768, 32767},
};

class MvpTable : public ::testing::TestWithParam<MvpCase> {};

TEST_P(MvpTable, PredictsTheStandardVector) {
  const MvpCase &c = GetParam();
  SCOPED_TRACE(c.name);
  QZ264D_NB_CACHE cache = {};
  FillCache(&cache, c.cells);
  const int32_t mvp = GetMvp(cache.refIdx, cache.mv, c.ref, c.width4x4, c.cell, c.shape);
  EXPECT_EQ(MvX(mvp), c.expX);
  EXPECT_EQ(MvY(mvp), c.expY);
  // Get16x16Mvp takes no cell, width or shape, so it can be compared just for whole-macroblock
  // cases. The shape test matters: "16x8 upper takes B on a match" has the same cell and width but
  // expects (7, 8), while the median of its neighbours is (3, 3).
  if (c.cell == 24 && c.width4x4 == 4 && c.shape == 0) {
    const int32_t mvp16 = Get16x16Mvp(&cache, c.ref);
    EXPECT_EQ(mvp16, mvp);
  }
}

// Each table row becomes a test of its own, numbered by its position in the table; the
// SCOPED_TRACE in the body is what puts the case name into a failure.
INSTANTIATE_TEST_SUITE_P(Neighbours, MvpTable, ::testing::ValuesIn(kMvpCases));

// P_Skip covers the whole macroblock with reference 0, so a case needs no ref, width, cell or
// shape.
struct SkipCase {
  const char *name;
  std::vector<Cell> cells;
  int expX;
  int expY;
};

// The vectors are chosen so that the rules give different answers. With A unavailable and B and C
// both (8, 8), a median would give (8, 8), so the expected zero can come just from the skip rule.
// In "A zero vector with ref 1 predicts", B alone matches reference 0 and gives (4, 4), where a
// median would give (4, 2).
const SkipCase kSkipCases[] = {
    {"A unavailable gives zero though B moves", {{8, 0, 8, 8}, {12, 0, 8, 8}}, 0, 0},
    {"B unavailable gives zero though A moves", {{23, 0, 8, 8}, {7, 0, 8, 8}}, 0, 0},
    {"A with ref 0 and zero vector gives zero", {{23, 0, 0, 0}, {8, 0, 8, 8}, {12, 0, 8, 8}}, 0, 0},
    {"B with ref 0 and zero vector gives zero", {{23, 0, 8, 8}, {8, 0, 0, 0}, {12, 0, 8, 8}}, 0, 0},
    {"A zero vector with ref 1 predicts", {{23, 1, 0, 0}, {8, 0, 4, 4}, {12, 2, 6, 2}}, 4, 4},
    {"intra A predicts", {{23, -1, 0, 0}, {8, 0, 4, 4}, {12, 0, 6, 2}}, 4, 2},
    {"moving neighbours predict by median", {{23, 0, 1, -1}, {8, 0, 4, 4}, {12, 0, 6, 2}}, 4, 2},
    {"C unavailable uses D", {{23, 0, 1, -1}, {8, 0, 4, 4}, {7, 0, 6, 2}}, 4, 2},
};

class PSkipTable : public ::testing::TestWithParam<SkipCase> {};

TEST_P(PSkipTable, FollowsTheSkipRules) {
  const SkipCase &c = GetParam();
  SCOPED_TRACE(c.name);
  auto dec = std::make_unique<QZ264D_DECODER>();
  // The cells go straight into the decoder's own cache, without MbUpdate, because GetPSkipMv takes
  // no argument but the decoder.
  FillCache(&dec->nbCache, c.cells);
  const int32_t mv = GetPSkipMv(dec.get());
  EXPECT_EQ(MvX(mv), c.expX);
  EXPECT_EQ(MvY(mv), c.expY);
}

INSTANTIATE_TEST_SUITE_P(Neighbours, PSkipTable, ::testing::ValuesIn(kSkipCases));

} // namespace
