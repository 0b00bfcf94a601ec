// Neighbour state: availability and block masks by position and slice
// start, the cache gathered from hand-filled neighbour records, constrained
// intra prediction, what MbSave records, the partition geometry and the
// templates.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "mb_test_support.h"

namespace {

using mbtest::TestDecoder;

// 4 x 3 macroblocks.
constexpr int kW = 4;
// Three rows give addresses 0 to 11. That leaves macroblocks 5 and 6 with all four neighbours
// inside the picture, and a full row below a slice that starts mid-row at 6.
constexpr int kH = 3;

// The flags and masks use one bit per neighbour: A 1, B 2, C 4, D 8. Thus 11 is everything but C,
// and 6 is B and C without A and D.
struct AvailCase {
  const char *name;
  int32_t mb;
  // A neighbour counts when it lies in the picture and its address is not below this one. For
  // macroblock 9 with a slice start at 6, A (8) and C (6) count while B (5) and D (4) do not,
  // giving 1 + 4 = 5.
  uint32_t firstMb;
  uint8_t flags;
  uint8_t mask8x8[4];
  // In decoding order, not raster order. Block 3 has 11 in each case because the block above and
  // to its right, block 6, is decoded after it; block 5 is the top right corner and depends on
  // neighbour C of the macroblock.
  uint8_t mask4x4[16];
};

// In the picture corner, 8x8 block 0 has nothing, block 1 has block 0 to its left (1), block 2 has
// blocks 0 and 1 above it (2 + 4 = 6), and block 3 has all but C (11).
const AvailCase kAvailCases[] = {
    {"picture corner", 0, 0, 0, {0, 1, 6, 11}, {0, 1, 6, 11, 1, 1, 15, 11, 6, 15, 6, 11, 15, 11, 15, 11}},
    {"inner", 5, 0, 15, {15, 15, 15, 11}, {15, 15, 15, 11, 15, 15, 15, 11, 15, 15, 15, 11, 15, 11, 15, 11}},
    {"last of a row: no C", 7, 0, 11, {15, 11, 15, 11}, {15, 15, 15, 11, 15, 11, 15, 11, 15, 15, 15, 11, 15, 11, 15, 11}},
    {"first column: no A, no D", 4, 0, 6, {6, 15, 6, 11}, {6, 15, 6, 11, 15, 15, 15, 11, 6, 15, 6, 11, 15, 11, 15, 11}},
    {"first row, slice at 0", 2, 0, 1, {1, 1, 15, 11}, {1, 1, 15, 11, 1, 1, 15, 11, 15, 15, 15, 11, 15, 11, 15, 11}},
    // A slice starting in the middle of row 1: its first macroblock sees
    // nothing, although the macroblock to its left exists.
    {"slice start mid-row", 6, 6, 0, {0, 1, 6, 11}, {0, 1, 6, 11, 1, 1, 15, 11, 6, 15, 6, 11, 15, 11, 15, 11}},
    {"row below a mid-row slice start: A and C", 9, 6, 5, {1, 5, 15, 11}, {1, 1, 15, 11, 1, 5, 15, 11, 15, 15, 15, 11, 15, 11, 15, 11}},
    {"B and C but not D", 10, 6, 7, {7, 15, 15, 11}, {7, 15, 15, 11, 15, 15, 15, 11, 15, 15, 15, 11, 15, 11, 15, 11}},
    {"a full row after the slice start", 11, 6, 11, {15, 11, 15, 11}, {15, 15, 15, 11, 15, 11, 15, 11, 15, 15, 15, 11, 15, 11, 15, 11}},
};

TEST(NeighbourAvailability, FlagsAndMasksByPositionAndSliceStart) {
  for (const AvailCase &c : kAvailCases) {
    SCOPED_TRACE(c.name);
    TestDecoder t(kW, kH);
    // MbUpdate decides availability from the slice start, so this must be set before the call.
    t.dec->uiFirstMb = c.firstMb;
    MbUpdate(t.dec.get(), c.mb);
    const QZ264D_MB_CTX &ctx = t.dec->mbCtx;
    EXPECT_EQ(ctx.iMbAddr, c.mb);
    EXPECT_EQ(ctx.iMbX, c.mb % kW);
    EXPECT_EQ(ctx.iMbY, c.mb / kW);
    EXPECT_EQ(ctx.uiAvail, c.flags);
    // The two fields agree after MbUpdate alone; ConstrainedIntraPredMbUpdate may reduce both
    // later.
    EXPECT_EQ(ctx.uiMbMask, c.flags);
    for (int b = 0; b < 4; ++b) {
      EXPECT_EQ(ctx.ui8x8Mask[b], c.mask8x8[b]) << "8x8 block " << b;
    }
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(ctx.ui4x4Mask[k], c.mask4x4[k]) << "4x4 block " << k;
    }
    // A missing neighbour is pointed at the shared template, not at null, so the pointer and the
    // flag have to change together.
    EXPECT_EQ(ctx.pA == GetInvalidIntraNeighbor(), (c.flags & QZ264D_AVAIL_A) == 0);
    EXPECT_EQ(ctx.pB == GetInvalidIntraNeighbor(), (c.flags & QZ264D_AVAIL_B) == 0);
    EXPECT_EQ(ctx.pC == GetInvalidIntraNeighbor(), (c.flags & QZ264D_AVAIL_C) == 0);
    EXPECT_EQ(ctx.pD == GetInvalidIntraNeighbor(), (c.flags & QZ264D_AVAIL_D) == 0);
    EXPECT_EQ(ctx.pCur, &t.states[static_cast<size_t>(c.mb)]);
  }
}

// Record of macroblock `tag` with every field derived from the tag and the
// block index, so a value in the cache tells where it came from.
void FillRecord(QZ264D_MB_STATE *s, int tag) {
  s->mode = QZ264D_MB_P8X8;
  for (int i = 0; i < 16; ++i) {
    // The factors keep the values of different macroblocks apart and within their types: with tags
    // up to 11 the largest luma count is 11 * 16 + 15 = 191, which still fits in 8 bits.
    s->nnzLuma[i] = static_cast<uint8_t>(tag * 16 + i);
    // Modulo 9 keeps the value among the 4x4 intra modes 0 to 8, so unlike the other fields it can
    // repeat between macroblocks.
    s->intraModes[i] = static_cast<int8_t>((tag + i) % 9);
    s->mv[i][0] = static_cast<int16_t>(tag * 100 + i);
    // The opposite sign of x, so that swapped components would show.
    s->mv[i][1] = static_cast<int16_t>(-(tag * 100 + i));
    s->mvd[i][0] = static_cast<int16_t>(tag * 1000 + i);
    s->mvd[i][1] = static_cast<int16_t>(tag * 1000 + 500 + i);
  }
  for (int i = 0; i < 8; ++i) {
    s->nnzChroma[i] = static_cast<uint8_t>(tag * 10 + i);
  }
  for (int i = 0; i < 4; ++i) {
    s->refIdx[i] = static_cast<int8_t>(tag * 4 + i);
  }
}

// Each test gets a new fixture, hence a new decoder and new records. Every macroblock's record is
// filled with its own address as the tag, so an expected value below can be worked out from the
// neighbour's address and block.
class NeighbourCache : public ::testing::Test {
 protected:
  TestDecoder t{kW, kH};
  void SetUp() override {
    t.pps.entropy_coding_mode_flag = 1;  // the differences are gathered for CABAC
    for (int n = 0; n < kW * kH; ++n) {
      FillRecord(&t.states[static_cast<size_t>(n)], n);
    }
  }
  const QZ264D_NB_CACHE &nb() const { return t.dec->nbCache; }
};

TEST_F(NeighbourCache, GathersTheEdgesOfAllFourNeighbours) {
  // Macroblock 5 (x 1, y 1): A = 4, B = 1, C = 2, D = 0.
  MbUpdate(t.dec.get(), 5);
  // The column left of the current macroblock, one grid row (16 cells) apart.
  const int colA[4] = {23, 39, 55, 71};
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    // Records are indexed in raster order, so A's right column is blocks 3, 7, 11 and 15.
    const int blk = 4 * r + 3;
    EXPECT_EQ(nb().intraModes[colA[r]], (4 + blk) % 9);
    // References are kept per 8x8 block: the upper two rows touch A's block 1 and the lower two
    // its block 3, giving 17 and 19 for tag 4.
    EXPECT_EQ(nb().refIdx[colA[r]], 4 * 4 + (r < 2 ? 1 : 3));
    EXPECT_EQ(nb().mv[colA[r]][0], 400 + blk);
    EXPECT_EQ(nb().mv[colA[r]][1], -(400 + blk));
    EXPECT_EQ(nb().mvd[colA[r]][0], 4000 + blk);
    EXPECT_EQ(nb().mvd[colA[r]][1], 4500 + blk);
    EXPECT_EQ(nb().nnz[colA[r]], 4 * 16 + blk);
  }
  for (int x = 0; x < 4; ++x) {
    SCOPED_TRACE(x);
    const int cell = 8 + x;
    // B's bottom row in raster order. For x = 2 this is block 14, with vector x 114 and, by its
    // 8x8 block 3, reference 7.
    const int blk = 12 + x;
    EXPECT_EQ(nb().intraModes[cell], (1 + blk) % 9);
    EXPECT_EQ(nb().refIdx[cell], 4 + (x < 2 ? 2 : 3));
    EXPECT_EQ(nb().mv[cell][0], 100 + blk);
    EXPECT_EQ(nb().mvd[cell][1], 1500 + blk);
    EXPECT_EQ(nb().nnz[cell], 16 + blk);
  }
  // D: its 8x8 block 3 and 4x4 block 15; C: its 8x8 block 2 and block 12.
  EXPECT_EQ(nb().refIdx[7], 3);
  EXPECT_EQ(nb().mv[7][0], 15);
  EXPECT_EQ(nb().refIdx[12], 2 * 4 + 2);
  EXPECT_EQ(nb().mv[12][0], 212);
  EXPECT_EQ(nb().mv[12][1], -212);
  // Chroma counts: left of Cb (19, 35) and Cr (67, 83) from A's right
  // column, above Cb (4, 5) and Cr (52, 53) from B's bottom row.
  EXPECT_EQ(nb().nnz[19], 41);
  EXPECT_EQ(nb().nnz[35], 43);
  EXPECT_EQ(nb().nnz[67], 45);
  EXPECT_EQ(nb().nnz[83], 47);
  EXPECT_EQ(nb().nnz[4], 12);
  EXPECT_EQ(nb().nnz[5], 13);
  EXPECT_EQ(nb().nnz[52], 16);
  EXPECT_EQ(nb().nnz[53], 17);
  // Column 12 of the current rows is never available.
  for (int cell : {28, 44, 60, 76}) {
    EXPECT_EQ(nb().refIdx[cell], -2) << cell;
    EXPECT_EQ(nb().mv[cell][0], 0) << cell;
    EXPECT_EQ(nb().mv[cell][1], 0) << cell;
  }
  EXPECT_EQ(t.dec->mbCtx.pA, &t.states[4]);
  EXPECT_EQ(t.dec->mbCtx.pB, &t.states[1]);
  EXPECT_EQ(t.dec->mbCtx.pC, &t.states[2]);
  EXPECT_EQ(t.dec->mbCtx.pD, &t.states[0]);
}

TEST_F(NeighbourCache, UnavailableNeighboursGetTheMarkers) {
  // Fill the cache with the values of an inner macroblock first, so stale
  // cells would show.
  MbUpdate(t.dec.get(), 5);
  // Makes macroblock 6 the first of its slice. Its neighbours 5, 2, 3 and 1 all exist in the
  // picture but come before the slice, so each of them must read as missing.
  t.dec->uiFirstMb = 6;
  MbUpdate(t.dec.get(), 6);
  for (int cell : {23, 39, 55, 71, 8, 9, 10, 11, 7, 12}) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(nb().refIdx[cell], -2);
    EXPECT_EQ(nb().mv[cell][0], 0);
    EXPECT_EQ(nb().mv[cell][1], 0);
  }
  // Cells 7 and 12 are left out here: D and C serve vector prediction, while H.264 takes intra
  // modes, coefficient counts and vector differences from A and B.
  for (int cell : {23, 39, 55, 71, 8, 9, 10, 11}) {
    SCOPED_TRACE(cell);
    EXPECT_EQ(nb().intraModes[cell], -1);
    EXPECT_EQ(nb().mvd[cell][0], 0);
    EXPECT_EQ(nb().mvd[cell][1], 0);
    EXPECT_EQ(nb().nnz[cell], QZ264D_NNZ_UNAVAILABLE);
  }
  for (int cell : {19, 35, 67, 83, 4, 5, 52, 53}) {
    EXPECT_EQ(nb().nnz[cell], QZ264D_NNZ_UNAVAILABLE) << cell;
  }
}

// MbUpdate may write the border cells but must not clear the sixteen luma blocks' cells or the
// chroma ones; resetting the whole cache for each macroblock would lose the 9 and 7 planted here.
TEST_F(NeighbourCache, CurrentCellsAreLeftToTheParser) {
  t.dec->nbCache.refIdx[BLOCK_4X4_SCAN[5]] = 9;
  t.dec->nbCache.nnz[BLOCK_4X4_SCAN_EX[18]] = 7;
  MbUpdate(t.dec.get(), 5);
  EXPECT_EQ(nb().refIdx[BLOCK_4X4_SCAN[5]], 9);
  EXPECT_EQ(nb().nnz[BLOCK_4X4_SCAN_EX[18]], 7);
}

// The two-step gathering of the slice loop: MbUpdateMotion alone gathers
// every reference and vector cell a P_Skip prediction reads, and with
// MbUpdateCoded (once the macroblock is coded) the cache and context are
// those of MbUpdate.
TEST(NeighbourTwoStep, GathersWhatMbUpdateGathers) {
  struct Case {
    const char *name;
    int32_t mb;
    uint32_t firstMb;
    // The value of entropy_coding_mode_flag: 1 for CABAC, 0 for CAVLC. Both are tried because the
    // vector differences are gathered for CABAC.
    int entropy;
  };
  const Case cases[] = {
      {"inner, CABAC", 5, 0, 1},
      {"inner, CAVLC", 5, 0, 0},
      {"first column", 4, 0, 1},
      {"last of a row", 7, 0, 1},
      {"slice start mid-row", 6, 6, 1},
      {"below a mid-row slice start", 9, 6, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestDecoder one(kW, kH);
    TestDecoder two(kW, kH);
    // Both decoders start from identical records and the same byte pattern in the cache. The
    // whole-cache memcmp further down depends on this, since cells or padding that neither path
    // writes must still be equal.
    for (TestDecoder *t : {&one, &two}) {
      t->pps.entropy_coding_mode_flag = c.entropy;
      t->dec->uiFirstMb = c.firstMb;
      for (int n = 0; n < kW * kH; ++n) {
        FillRecord(&t->states[static_cast<size_t>(n)], n);
      }
      // stale cells from an earlier macroblock
      memset(&t->dec->nbCache, 0x5A, sizeof(t->dec->nbCache));
    }
    MbUpdate(one.dec.get(), c.mb);
    MbUpdateMotion(two.dec.get(), c.mb);
    // The flag marks the state between the two steps: motion cells are in place, the edges needed
    // by a coded macroblock are not. MbUpdateCoded clears it, and the one-step MbUpdate never
    // leaves it set.
    EXPECT_EQ(two.dec->mbCtx.bCodedEdgesPending, 1);
    EXPECT_EQ(memcmp(one.dec->nbCache.refIdx, two.dec->nbCache.refIdx, sizeof(one.dec->nbCache.refIdx)), 0);
    EXPECT_EQ(memcmp(one.dec->nbCache.mv, two.dec->nbCache.mv, sizeof(one.dec->nbCache.mv)), 0);
    MbUpdateCoded(two.dec.get());
    EXPECT_EQ(two.dec->mbCtx.bCodedEdgesPending, 0);
    EXPECT_EQ(one.dec->mbCtx.bCodedEdgesPending, 0);
    EXPECT_EQ(memcmp(&one.dec->nbCache, &two.dec->nbCache, sizeof(QZ264D_NB_CACHE)), 0);
    const QZ264D_MB_CTX &a = one.dec->mbCtx;
    const QZ264D_MB_CTX &b = two.dec->mbCtx;
    EXPECT_EQ(b.iMbX, a.iMbX);
    EXPECT_EQ(b.iMbY, a.iMbY);
    EXPECT_EQ(b.uiAvail, a.uiAvail);
    EXPECT_EQ(memcmp(b.ui4x4Mask, a.ui4x4Mask, sizeof(a.ui4x4Mask)), 0);
    EXPECT_EQ(memcmp(b.ui8x8Mask, a.ui8x8Mask, sizeof(a.ui8x8Mask)), 0);
    // The two decoders own separate record arrays, so equal neighbours have different addresses
    // and are compared by their offset from the start of each array.
    const QZ264D_MB_STATE *base[2] = {one.states.data(), two.states.data()};
    const QZ264D_MB_STATE *pa[2][4] = {{a.pA, a.pB, a.pC, a.pD}, {b.pA, b.pB, b.pC, b.pD}};
    for (int k = 0; k < 4; ++k) {
      // the same neighbour record, or the same template
      const bool tplA = pa[0][k] == GetInvalidIntraNeighbor();
      EXPECT_EQ(pa[1][k] == GetInvalidIntraNeighbor(), tplA) << k;
      // The template lies outside both arrays, so an offset would mean nothing for it; it has been
      // compared by identity above.
      if (!tplA) {
        EXPECT_EQ(pa[1][k] - base[1], pa[0][k] - base[0]) << k;
      }
    }
  }
}

// The position follows the address through consecutive macroblocks, row
// ends, a jump to a new slice start and a picture restart.
TEST(NeighbourPosition, FollowsTheAddress) {
  TestDecoder t(kW, kH);
  std::vector<int32_t> order;
  for (int32_t n = 0; n < kW * kH; ++n) {
    order.push_back(n);
  }
  order.push_back(6);  // a later slice of a new picture, mid-row
  order.push_back(7);
  order.push_back(8);
  order.push_back(3);  // again, after a loss
  for (int32_t n : order) {
    SCOPED_TRACE(n);
    // Keeps the slice start at or below the address. The step from 7 to 8 crosses a row end, (3,
    // 1) to (0, 2), and the step from 8 to 3 goes backwards, where counting on from the last
    // position would fail.
    t.dec->uiFirstMb = static_cast<uint32_t>(n < 6 ? 0 : 6);
    MbUpdate(t.dec.get(), n);
    EXPECT_EQ(t.dec->mbCtx.iMbX, n % kW);
    EXPECT_EQ(t.dec->mbCtx.iMbY, n / kW);
  }
  // Resetting drops the current address, so the following update of macroblock 0 cannot be taken
  // as a continuation of macroblock 3.
  MbReset(t.dec.get());
  t.dec->uiFirstMb = 0;
  MbUpdate(t.dec.get(), 0);
  EXPECT_EQ(t.dec->mbCtx.iMbX, 0);
  EXPECT_EQ(t.dec->mbCtx.iMbY, 0);
  // a context whose address no longer matches its position is not trusted
  t.dec->mbCtx.iMbX = 3;
  // Address 1 directly follows address 0, so this looks like a plain step to the right. Counting
  // on from the altered x of 3 would miss the expected 1, so x and y must be checked against the
  // address before they are reused.
  MbUpdate(t.dec.get(), 1);
  EXPECT_EQ(t.dec->mbCtx.iMbX, 1);
  EXPECT_EQ(t.dec->mbCtx.iMbY, 0);
}

TEST(NeighbourQp, PredictionRestartsAtTheSliceAndFollowsTheRunningQp) {
  TestDecoder t(kW, kH);
  QZ264D_MB_CTX &ctx = t.dec->mbCtx;
  // Macroblock 2 is thereby the first of the slice, where the prediction comes from the slice QP
  // and the leftover 12 and 10 must be dropped.
  t.dec->uiFirstMb = 2;
  t.dec->iSliceQp = 30;
  t.dec->iSliceQpCb = 29;
  t.dec->iSliceQpCr = 28;
  ctx.iQp = 12;  // left from an earlier slice
  ctx.iQpPred = 10;
  MbUpdate(t.dec.get(), 2);
  EXPECT_EQ(ctx.iQpPred, 30);
  EXPECT_EQ(ctx.iPrevQpDelta, 0);
  EXPECT_EQ(ctx.iQp, 30);
  EXPECT_EQ(ctx.iQpCb, 29);
  EXPECT_EQ(ctx.iQpCr, 28);
  ctx.iQp = 33;  // mb_qp_delta +3
  MbUpdate(t.dec.get(), 3);
  EXPECT_EQ(ctx.iQpPred, 33);
  // The delta is worked out in the next update as the running QP less its prediction, 33 - 30 = 3.
  // CABAC needs it to choose the context of the next mb_qp_delta.
  EXPECT_EQ(ctx.iPrevQpDelta, 3);
  MbUpdate(t.dec.get(), 4);  // no change in macroblock 3
  EXPECT_EQ(ctx.iQpPred, 33);
  EXPECT_EQ(ctx.iPrevQpDelta, 0);
}

TEST(NeighbourConstrainedIntra, InterNeighboursAreRemoved) {
  TestDecoder t(kW, kH);
  // Macroblock 5: A (4) P_16x16, B (1) I_NxN with mode 0 everywhere, C (2)
  // P_Skip, D (0) Intra16x16.
  t.states[4].mode = QZ264D_MB_P16X16;
  t.states[1].mode = QZ264D_MB_I_NXN;
  memset(t.states[1].intraModes, 0, 16);
  t.states[2].mode = QZ264D_MB_PSKIP;
  t.states[0].mode = QZ264D_MB_I16X16;
  MbUpdate(t.dec.get(), 5);
  // Works on the result of MbUpdate, so it has to come after it. A and C are inter and drop out of
  // 15, which leaves B and D: 2 + 8 = 10.
  ConstrainedIntraPredMbUpdate(t.dec.get());
  const QZ264D_MB_CTX &ctx = t.dec->mbCtx;
  EXPECT_EQ(ctx.uiAvail, QZ264D_AVAIL_B | QZ264D_AVAIL_D);
  EXPECT_EQ(ctx.uiMbMask, QZ264D_AVAIL_B | QZ264D_AVAIL_D);
  EXPECT_EQ(ctx.pC, GetInvalidIntraNeighbor());
  EXPECT_EQ(ctx.pD, &t.states[0]);
  EXPECT_EQ(ctx.pA, &t.states[4]);  // counts and CABAC contexts still read A
  for (int cell : {23, 39, 55, 71}) {
    // Without the constraint an inter neighbour offers mode 2, which MbSave records for it; here
    // it has to look unavailable instead.
    EXPECT_EQ(t.dec->nbCache.intraModes[cell], -1) << cell;
  }
  for (int cell : {8, 9, 10, 11}) {
    EXPECT_EQ(t.dec->nbCache.intraModes[cell], 0) << cell;
  }
  // The blocks on the left edge lose A; block 5 loses C.
  EXPECT_EQ(ctx.ui4x4Mask[0], 2 | 8 | 4);
  // Blocks 2, 8 and 10 lie on the left edge below the top row, so both their A and their D belong
  // to macroblock 4. They lose 1 and 8 and keep 6, while block 0 has its D in macroblock 0 and
  // loses just A.
  EXPECT_EQ(ctx.ui4x4Mask[2], 6);
  EXPECT_EQ(ctx.ui4x4Mask[8], 6);
  EXPECT_EQ(ctx.ui4x4Mask[10], 6);
  EXPECT_EQ(ctx.ui4x4Mask[5], 1 | 10);
  EXPECT_EQ(ctx.ui8x8Mask[0], 2 | 8 | 4);
  EXPECT_EQ(ctx.ui8x8Mask[1], 1 | 10);
  EXPECT_EQ(ctx.ui8x8Mask[2], 6);

  // The parsers may run it again once the transform size is known.
  QZ264D_MB_CTX once;
  // Copied byte by byte, so that padding is equal too and the memcmp below compares nothing but
  // the effect of the second call.
  memcpy(&once, &ctx, sizeof(once));
  ConstrainedIntraPredMbUpdate(t.dec.get());
  EXPECT_EQ(memcmp(&once, &ctx, sizeof(once)), 0);

  // What MbSave records is the slice's availability, which the deblocking
  // filter reads, not the reduced set.
  t.states[5].mode = QZ264D_MB_I_NXN;
  MbSave(t.dec.get());
  EXPECT_EQ(t.states[5].uiAvail, 15);
}

// I_PCM counts as intra, so with four such neighbours nothing may be removed.
TEST(NeighbourConstrainedIntra, IntraNeighboursStay) {
  TestDecoder t(kW, kH);
  for (int n : {0, 1, 2, 4}) {
    t.states[static_cast<size_t>(n)].mode = QZ264D_MB_I_PCM;
  }
  MbUpdate(t.dec.get(), 5);
  ConstrainedIntraPredMbUpdate(t.dec.get());
  EXPECT_EQ(t.dec->mbCtx.uiAvail, 15);
  EXPECT_EQ(t.dec->mbCtx.ui4x4Mask[0], 15);
}

// The tests play the parser: Update makes macroblock 5 current, the test writes its mode and
// motion into the record and the rest into mbCtx, and MbSave completes the record that later
// macroblocks read.
class NeighbourSave : public ::testing::Test {
 protected:
  TestDecoder t{kW, kH};
  QZ264D_MB_STATE &rec() { return t.states[5]; }
  void Update() {
    t.dec->sh.disable_deblocking_filter_idc = 2;
    // The slice header carries these offsets halved; MbSave records them doubled, so -3 becomes -6
    // and 2 becomes 4.
    t.dec->sh.slice_alpha_c0_offset_div2 = -3;
    t.dec->sh.slice_beta_offset_div2 = 2;
    MbUpdate(t.dec.get(), 5);
  }
};

TEST_F(NeighbourSave, InterMacroblock) {
  Update();
  rec().mode = QZ264D_MB_P8X8;
  rec().refIdx[2] = 1;
  rec().mv[3][0] = 7;
  rec().mvd[15][1] = 5;
  t.dec->mbCtx.uiSubPartNum[0] = 1;
  t.dec->mbCtx.uiSubPartNum[1] = 1;
  t.dec->mbCtx.uiSubPartNum[2] = 2;  // one 8x4 sub-partition
  t.dec->mbCtx.uiSubPartNum[3] = 1;
  // Above 255 on purpose of the check: a record field of 8 bits would lose the top bit and give
  // 0xA5.
  t.dec->mbCtx.uiCbp = 0x1A5;
  t.dec->mbCtx.iQp = 31;
  t.dec->mbCtx.iQpCb = 30;
  t.dec->mbCtx.iQpCr = 29;
  t.pps.entropy_coding_mode_flag = 1;
  MbSave(t.dec.get());
  // Set because one 8x8 block has more than one sub-partition; a single such block is enough.
  EXPECT_EQ(rec().uiSubPartFlag, 1);
  EXPECT_EQ(rec().uiAvail, 15);
  EXPECT_EQ(rec().uiCbp, 0x1A5);
  EXPECT_EQ(rec().uiQp, 31);
  EXPECT_EQ(rec().iQpCb, 30);
  EXPECT_EQ(rec().iQpCr, 29);
  EXPECT_EQ(rec().refIdx[2], 1);
  EXPECT_EQ(rec().mv[3][0], 7);
  EXPECT_EQ(rec().mvd[15][1], 5);  // kept for an inter macroblock
  EXPECT_EQ(rec().uiChromaPredMode, 0);
  for (int i = 0; i < 16; ++i) {
    // An inter macroblock records mode 2 (DC) for every block, the value H.264 lets an intra
    // neighbour use when it predicts its own mode from this one.
    EXPECT_EQ(rec().intraModes[i], 2) << i;
  }
  EXPECT_EQ(rec().iDisableDeblock, 2);
  EXPECT_EQ(rec().iFilterOffsetA, -6);
  EXPECT_EQ(rec().iFilterOffsetB, 4);

  // The same sub-partition counts do not count for a P_16x8 macroblock.
  Update();
  rec().mode = QZ264D_MB_P16X8;
  MbSave(t.dec.get());
  EXPECT_EQ(rec().uiSubPartFlag, 0);
}

// A skipped macroblock has no vector differences in the stream, so the values planted in blocks 3
// and 15 must not reach the CABAC contexts of its neighbours. Both blocks lie on the right edge,
// which the next macroblock reads as its A.
TEST_F(NeighbourSave, SkipClearsTheKeptDifferencesUnderCabac) {
  Update();
  rec().mode = QZ264D_MB_PSKIP;
  rec().mvd[15][0] = 9;
  rec().mvd[3][1] = 9;
  t.pps.entropy_coding_mode_flag = 1;
  MbSave(t.dec.get());
  EXPECT_EQ(rec().mvd[15][0], 0);
  EXPECT_EQ(rec().mvd[3][1], 0);
}

TEST_F(NeighbourSave, IntraNxNTakesItsModesFromTheCache) {
  Update();
  rec().mode = QZ264D_MB_I_NXN;
  rec().refIdx[0] = 3;
  rec().mv[9][1] = 4;
  rec().mvd[15][0] = 2;
  for (int k = 0; k < 16; ++k) {
    // The cache is addressed through the decoding order of the blocks, while the record is in
    // raster order, so MbSave has to reorder: decoding block 4, the top left of the second 8x8
    // block, lands in raster entry 2.
    t.dec->nbCache.intraModes[BLOCK_4X4_SCAN[k]] = static_cast<int8_t>(k % 9);
  }
  t.dec->mbCtx.uiChromaPredMode = 3;
  t.pps.entropy_coding_mode_flag = 1;
  MbSave(t.dec.get());
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(rec().intraModes[BLOCK_DEC_TO_RASTER[k]], k % 9) << k;
  }
  for (int b = 0; b < 4; ++b) {
    // -1 stands for intra, present but without a reference; -2 is kept for neighbours that are
    // missing. The vectors are zeroed along with it, since an intra neighbour enters the median as
    // a zero vector.
    EXPECT_EQ(rec().refIdx[b], -1);
  }
  EXPECT_EQ(rec().mv[9][1], 0);
  EXPECT_EQ(rec().mvd[15][0], 0);
  EXPECT_EQ(rec().uiChromaPredMode, 3);
}

TEST_F(NeighbourSave, PcmRecordsQpZeroAndKeepsTheRunningQp) {
  struct Case {
    int32_t cbOffset, crOffset;
    int32_t cbQp, crQp;
  };
  // With a luma QP of 0 the chroma QP is the offset itself, limited below at 0: 5 stays 5, 12
  // stays 12 and -4 becomes 0.
  const Case cases[] = {{0, 0, 0, 0}, {5, 3, 5, 3}, {-4, 12, 0, 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cbOffset << "/" << c.crOffset);
    t.pps.chroma_qp_index_offset = c.cbOffset;
    t.pps.second_chroma_qp_index_offset = c.crOffset;
    Update();
    rec().mode = QZ264D_MB_I_PCM;
    t.dec->mbCtx.iQp = 27;
    t.dec->mbCtx.uiCbp = 0x1EF;
    MbSave(t.dec.get());
    EXPECT_EQ(rec().uiQp, 0);
    EXPECT_EQ(rec().iQpCb, c.cbQp);
    EXPECT_EQ(rec().iQpCr, c.crQp);
    EXPECT_EQ(rec().uiCbp, 0x1EF);
    // The record says 0 while the running QP stays 27, so the next macroblock's QP is predicted
    // from 27 and not from the PCM macroblock.
    EXPECT_EQ(t.dec->mbCtx.iQp, 27);
  }
}

struct GeomCase {
  const char *name;
  // Picks the entry out of the tables of the decoder under test, which do not exist yet when the
  // case table is built.
  const QZ264D_PART_GEOM *(*pick)(const QZ264D_PART_TABLES &);
  QZ264D_PART_GEOM want;  // offsets are given as (x, y) below
  int x, y;
};

// blk4 is the raster index of the first 4x4 block: the lower 8x4 of block 2 starts at (0, 12), so
// 12 / 4 * 4 + 0 = 12. In these rows lumaGroup goes by the shorter side (16, 8, 4 give 0, 1, 2),
// chromaKernel by the width, and chromaHeight is half the height.
const GeomCase kGeomCases[] = {
    {"16x16", [](const QZ264D_PART_TABLES &p) { return &p.p16x16[0]; }, {0, 0, 0, 0, 0, 0, 16, 16, 0, 0, 8}, 0, 0},
    {"16x8 lower", [](const QZ264D_PART_TABLES &p) { return &p.p16x8[1]; }, {0, 8, 2, 8, 0, 0, 16, 8, 1, 0, 4}, 0, 8},
    {"8x16 right", [](const QZ264D_PART_TABLES &p) { return &p.p8x16[1]; }, {8, 0, 1, 2, 0, 0, 8, 16, 1, 1, 8}, 8, 0},
    {"8x8 block 3", [](const QZ264D_PART_TABLES &p) { return &p.p8x8[3]; }, {8, 8, 3, 10, 0, 0, 8, 8, 1, 1, 4}, 8, 8},
    {"8x4 of block 2, lower", [](const QZ264D_PART_TABLES &p) { return &p.sub[2][1][1]; },
     {0, 12, 2, 12, 0, 0, 8, 4, 2, 1, 2}, 0, 12},
    {"4x8 of block 1, right", [](const QZ264D_PART_TABLES &p) { return &p.sub[1][2][1]; },
     {12, 0, 1, 3, 0, 0, 4, 8, 2, 2, 4}, 12, 0},
    {"4x4 of block 3, last", [](const QZ264D_PART_TABLES &p) { return &p.sub[3][3][3]; },
     {12, 12, 3, 15, 0, 0, 4, 4, 2, 2, 2}, 12, 12},
    {"8x8 sub-type of block 2", [](const QZ264D_PART_TABLES &p) { return &p.sub[2][0][0]; },
     {0, 8, 2, 8, 0, 0, 8, 8, 1, 1, 4}, 0, 8},
};

TEST(NeighbourBlockInit, PartitionGeometryForTheStrides) {
  TestDecoder t(5, 2);
  // The offsets are built from the strides, which the TestDecoder constructor has set: 16 * 5 + 64
  // = 144 for luma and 72 for chroma. The last 4x4 block at (12, 12) thus gets 12 + 12 * 144 =
  // 1740 and 6 + 6 * 72 = 438.
  BlockInit(t.dec.get());
  const int ls = t.dec->iLumaStride;
  const int cs = t.dec->iChromaStride;
  for (const GeomCase &c : kGeomCases) {
    SCOPED_TRACE(c.name);
    const QZ264D_PART_GEOM *g = c.pick(t.dec->mbCtx.partTables);
    EXPECT_EQ(g->x, c.want.x);
    EXPECT_EQ(g->y, c.want.y);
    EXPECT_EQ(g->blk8, c.want.blk8);
    EXPECT_EQ(g->blk4, c.want.blk4);
    EXPECT_EQ(g->iLumaOffset, c.x + c.y * ls);
    EXPECT_EQ(g->iChromaOffset, c.x / 2 + c.y / 2 * cs);
    EXPECT_EQ(g->width, c.want.width);
    EXPECT_EQ(g->height, c.want.height);
    EXPECT_EQ(g->lumaGroup, c.want.lumaGroup);
    EXPECT_EQ(g->chromaKernel, c.want.chromaKernel);
    EXPECT_EQ(g->chromaHeight, c.want.chromaHeight);
  }
}

// Of the fields checked here the two templates differ just in uiCbp, so the choice between them
// matters to whoever reads the coded block pattern of a missing neighbour.
TEST(NeighbourTemplates, StandForAMissingNeighbour) {
  for (const QZ264D_MB_STATE *s : {GetInvalidIntraNeighbor(), GetInvalidInterNeighbor()}) {
    EXPECT_EQ(s->mode, -1);
    EXPECT_EQ(s->uiQp, 0xFF);
    EXPECT_EQ(s->iQpCb, -1);
    EXPECT_EQ(s->iQpCr, -1);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(s->nnzLuma[i], 0);
      EXPECT_EQ(s->intraModes[i], -1);
      // The OR is zero just when all four components are zero, whatever their signs.
      EXPECT_EQ(s->mv[i][0] | s->mv[i][1] | s->mvd[i][0] | s->mvd[i][1], 0);
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s->refIdx[i], -2);
    }
    EXPECT_EQ(s->uiTransform8x8, 0u);
  }
  EXPECT_EQ(GetInvalidIntraNeighbor()->uiCbp, 0x1CF);
  EXPECT_EQ(GetInvalidInterNeighbor()->uiCbp, 0);
}

TEST(NeighbourInit, ResidualBufferAndItsFailure) {
  {
    TestDecoder t(1, 1);
    ASSERT_EQ(MbInit(t.dec.get()), QZ264D_OK);
    ASSERT_NE(t.dec->mbCtx.pResidual, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t.dec->mbCtx.pResidual) % QZ264D_ALIGN, 0u);
    // 384 coefficients are one 4:2:0 macroblock, 256 luma and twice 64 chroma. TestMalloc does not
    // clear its memory, so the zeros have to come from the decoder's side.
    for (int i = 0; i < 384; ++i) {
      ASSERT_EQ(t.dec->mbCtx.pResidual[i], 0) << i;
    }
    MbUpdate(t.dec.get(), 0);
    MbReset(t.dec.get());
    // -1 is no valid address, so the next MbUpdate cannot match it as the previous macroblock,
    // except for address 0, which starts the picture anyway.
    EXPECT_EQ(t.dec->mbCtx.iMbAddr, -1);
  }
  {
    TestDecoder t(1, 1);
    // Replaces the working allocator that the constructor installed, so it has to come before
    // MbInit.
    InitMm(&t.dec->mm, 0, mbtest::FailingMalloc, mbtest::TestFree);
    // The captured log is shared by the whole test program, and lines from earlier tests would
    // spoil the count of one below.
    mbtest::ClearLog();
    EXPECT_EQ(MbInit(t.dec.get()), QZ264D_ERR_MEMORY);
    ASSERT_EQ(mbtest::LogLines().size(), 1u);
    EXPECT_EQ(mbtest::LogLines()[0], "MbInit : p_residual malloc failed!\n");
    EXPECT_EQ(mbtest::LogLevels()[0], QZ264D_LOG_ERROR);
  }
}

} // namespace
