// Dequantisation tables: every entry against the scaling of clause 8.5.12
// computed here from LevelScale, and the choice of weights between flat,
// default, SPS and PPS lists.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "qz264d_internal.h"
#include "syntax_fixture.h"

namespace qz264d_syntax_test {
namespace {

// The v matrices of clause 8.5.9 as the standard lays them out.
// 4x4: column 0 for (even, even), 1 for (odd, odd), 2 otherwise.
const int kV4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
// The column order is the order of the cases in NormAdjust8x8, and the row is qp % 6.
const int kV8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                       {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

// Both position functions give the same value with i and j swapped, so a row and column mix-up
// would show only through the weights.
int NormAdjust4x4(int m, int i, int j) {
  if (i % 2 == 0 && j % 2 == 0) return kV4[m][0];
  if (i % 2 == 1 && j % 2 == 1) return kV4[m][1];
  return kV4[m][2];
}

int NormAdjust8x8(int m, int i, int j) {
  if (i % 4 == 0 && j % 4 == 0) return kV8[m][0];
  if (i % 2 == 1 && j % 2 == 1) return kV8[m][1];
  if (i % 4 == 2 && j % 4 == 2) return kV8[m][2];
  if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) return kV8[m][3];
  if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) return kV8[m][4];
  // What remains is one odd index with one that is 2 modulo 4, such as (1, 2).
  return kV8[m][5];
}

// Clause 8.5.12.1 for an AC coefficient of a 4x4 block, and the 8x8 form.
int64_t Scale4x4(int64_t c, int qp, int w, int i, int j) {
  int64_t ls = static_cast<int64_t>(w) * NormAdjust4x4(qp % 6, i, j);
  // Multiplying by a power of two keeps negative levels well defined, where shifting a negative
  // value left would not be before C++20.
  if (qp >= 24) return (c * ls) * (int64_t{1} << (qp / 6 - 4));
  // At qp 0, weight 16, position 0 and level 1, ls is 160 and (160 + 8) >> 4 gives 10. The branch
  // above keeps both shift counts from going negative: at qp 23 they are 0 and 1.
  return (c * ls + (int64_t{1} << (3 - qp / 6))) >> (4 - qp / 6);
}

int64_t Scale8x8(int64_t c, int qp, int w, int i, int j) {
  int64_t ls = static_cast<int64_t>(w) * NormAdjust8x8(qp % 6, i, j);
  // The 8x8 form changes over at qp 36 instead of 24, since its divisor is 64 at qp 0 where the
  // 4x4 one is 16.
  if (qp >= 36) return (c * ls) * (int64_t{1} << (qp / 6 - 6));
  return (c * ls + (int64_t{1} << (5 - qp / 6))) >> (6 - qp / 6);
}

// Small levels of both signs exercise the rounding. Large ones magnify a wrong entry: an error of
// 1 in the table moves the product by 2063, about 32 after the shift by 6, while at level 1 it can
// vanish.
const int64_t kLevels[] = {1, -1, 2, -3, 7, 100, -2047, 2063};

// Tests fill sps_ and pps_ by hand, let the decoder derive its weights and tables, then check in
// two steps: ExpectWeights compares the weights with known lists, and ExpectTablesFollowWeights
// compares the tables with those weights. The second step trusts the decoder's own weights, so it
// proves little without the first.
class DequantTest : public SyntaxDecoderTest {
 protected:
  void SetUp() override {
    SyntaxDecoderTest::SetUp();
    // Zeroing clears every present flag, so a test sets only the flags it is about.
    memset(&sps_, 0, sizeof sps_);
    memset(&pps_, 0, sizeof pps_);
    sps_.profile_idc = 100;
    // The decoder gets pointers to the fixture's own structures, so a test can edit them between
    // two AssignQuantParams calls without activating them again.
    dec_->pActiveSps = &sps_;
    dec_->pActivePps = &pps_;
  }
  // Every entry of every list against the weights the decoder chose, through
  // the scaling the residual decoding applies.
  void ExpectTablesFollowWeights(bool with8x8) {
    for (int list = 0; list < 6; ++list) {
      // The active pointer must lead to the list's own table, even when another list has equal
      // weights.
      ASSERT_EQ(dec_->pDequant4x4[list], dec_->dequant4x4[list]);
      for (int qp = 0; qp < 52; ++qp) {
        for (int pos = 0; pos < 16; ++pos) {
          uint32_t e = dec_->dequant4x4[list][qp][pos];
          for (int64_t c : kLevels) {
            // One rounding shift serves all qp values because a 4x4 entry carries the factor 2^(qp
            // / 6 + 2). For level -1 and entry 640, (-640 + 32) >> 6 is -10, as is (-160 + 8) >> 4
            // in Scale4x4. The 64-bit c keeps the product with the unsigned entry signed.
            int64_t got = (c * e + 32) >> 6;
            ASSERT_EQ(got, Scale4x4(c, qp, dec_->weights4x4[list][pos], pos / 4, pos % 4))
                << "list " << list << " qp " << qp << " pos " << pos << " c " << c;
          }
        }
      }
    }
    if (!with8x8) return;
    for (int list = 0; list < 2; ++list) {
      ASSERT_EQ(dec_->pDequant8x8[list], dec_->dequant8x8[list]);
      for (int qp = 0; qp < 52; ++qp) {
        for (int pos = 0; pos < 64; ++pos) {
          uint32_t e = dec_->dequant8x8[list][qp][pos];
          for (int64_t c : kLevels) {
            // Here the entry carries only 2^(qp / 6): weight 16 at qp 0 and position 0 gives 320,
            // and level 1 scales to (320 + 32) >> 6 = 5.
            int64_t got = (c * e + 32) >> 6;
            ASSERT_EQ(got, Scale8x8(c, qp, dec_->weights8x8[list][pos], pos / 8, pos % 8))
                << "list " << list << " qp " << qp << " pos " << pos << " c " << c;
          }
        }
      }
    }
  }
  // Lists use one numbering: 0 to 5 are the 4x4 lists, 6 and 7 the two 8x8 ones. A failed ASSERT
  // leaves only this helper, so the calling test goes on to its next check.
  void ExpectWeights(int list, const uint8_t *expect, const char *what) {
    SCOPED_TRACE(std::string("list ") + std::to_string(list) + ": " + what);
    int n = list < 6 ? 16 : 64;
    const uint8_t *w = list < 6 ? dec_->weights4x4[list] : dec_->weights8x8[list - 6];
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(w[k], expect[k]) << "position " << k;
    }
  }
  QZ264D_SPS sps_;
  QZ264D_PPS pps_;
};

// Table 7-3 / 7-4 in raster order, as the test reads the standard's zig-zag
// lists through the frame scan.
struct Defaults {
  uint8_t intra4[16], inter4[16], intra8[64], inter8[64];
  Defaults() {
    // Entry k is the raster position of the k-th scanned coefficient: k = 2 maps to 4, which is
    // row 1, column 0.
    static const uint8_t zz4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
    static const uint8_t i4[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
    static const uint8_t p4[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
    static const uint8_t i8[64] = {6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23,
                                   23, 23, 23, 23, 23, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27,
                                   27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31, 31, 31, 31, 31,
                                   31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
    static const uint8_t p8[64] = {9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21,
                                   21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 24, 24, 24, 24,
                                   24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27,
                                   27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};
    for (int k = 0; k < 16; ++k) {
      intra4[zz4[k]] = i4[k];
      inter4[zz4[k]] = p4[k];
    }
    // k counts scan positions across all diagonals and must not restart for each one.
    int k = 0;
    for (int d = 0; d < 15; ++d) {
      // lo and hi bound the rows of diagonal d, where row + column = d. For d = 9 they are 2 and
      // 7, giving six entries.
      int lo = d > 7 ? d - 7 : 0;
      int hi = d < 7 ? d : 7;
      for (int n = 0; n <= hi - lo; ++n, ++k) {
        // Odd diagonals run downwards and even ones upwards: d = 1 visits raster positions 1 and
        // 8, then d = 2 starts at 16.
        int row = (d % 2) ? lo + n : hi - n;
        intra8[row * 8 + d - row] = i8[k];
        inter8[row * 8 + d - row] = p8[k];
      }
    }
  }
};

TEST_F(DequantTest, FlatTables) {
  InitDequantTables(dec_);
  EXPECT_EQ(dec_->dequant4x4[QZ264D_DQ_INTRA_Y][0][0], 640u);
  // The product is taken before the shift: 51 % 6 selects 14, and the shift of 10 is 51 / 6 = 8
  // plus the fixed 2 of the 4x4 entries.
  EXPECT_EQ(dec_->dequant4x4[QZ264D_DQ_INTRA_Y][51][0], 16u * 14u << 10);
  uint8_t flat[64];
  memset(flat, 16, sizeof flat);
  for (int i = 0; i < 8; ++i) ExpectWeights(i, flat, "flat");
  ExpectTablesFollowWeights(true);
}

TEST_F(DequantTest, NoMatricesGivesFlat) {
  InitDequantTables(dec_);
  memset(dec_->weights4x4, 1, sizeof dec_->weights4x4);  // stale weights are replaced
  AssignQuantParams(dec_);
  uint8_t flat[64];
  memset(flat, 16, sizeof flat);
  for (int i = 0; i < 8; ++i) ExpectWeights(i, flat, "flat");
  ExpectTablesFollowWeights(true);
}

TEST_F(DequantTest, PpsMatrixWithoutListsGivesDefaults) {
  Defaults d;
  pps_.pic_scaling_matrix_present_flag = 1;
  // Needed for the 8x8 checks below, since without this flag the 8x8 tables are left as they were.
  pps_.transform_8x8_mode_flag = 1;
  AssignQuantParams(dec_);
  for (int i = 0; i < 3; ++i) ExpectWeights(i, d.intra4, "default intra");
  for (int i = 3; i < 6; ++i) ExpectWeights(i, d.inter4, "default inter");
  ExpectWeights(6, d.intra8, "default intra 8x8");
  ExpectWeights(7, d.inter8, "default inter 8x8");
  ExpectTablesFollowWeights(true);
}

// Rule A on the SPS: transmitted lists, use-default flags, and absent lists
// taking the default or the list before them.
TEST_F(DequantTest, SpsFallBackRuleA) {
  Defaults d;
  sps_.seq_scaling_matrix_present_flag = 1;
  uint8_t custom0[16], custom4[16], custom7[64];
  for (int k = 0; k < 16; ++k) {
    custom0[k] = static_cast<uint8_t>(4 + k);
    custom4[k] = static_cast<uint8_t>(255 - k);
  }
  for (int k = 0; k < 64; ++k) custom7[k] = static_cast<uint8_t>(1 + 3 * k);
  sps_.seq_scaling_list_present_flag[0] = 1;
  // The bytes are expected back in the same positions, so ScalingList4x4 holds raster order, not
  // scan order.
  memcpy(sps_.ScalingList4x4[0], custom0, 16);
  sps_.seq_scaling_list_present_flag[2] = 1;
  // The list itself stays zero, so reading it instead of obeying the flag would give weights of 0.
  sps_.UseDefaultScalingMatrixFlag[2] = 1;
  sps_.seq_scaling_list_present_flag[4] = 1;
  memcpy(sps_.ScalingList4x4[4], custom4, 16);
  sps_.seq_scaling_list_present_flag[7] = 1;
  // The present flags count all eight lists, while ScalingList8x8 starts again at 0, so list 7 is
  // entry 1.
  memcpy(sps_.ScalingList8x8[1], custom7, 64);
  pps_.transform_8x8_mode_flag = 1;
  AssignQuantParams(dec_);
  ExpectWeights(0, custom0, "transmitted");
  ExpectWeights(1, custom0, "absent: list 0");
  ExpectWeights(2, d.intra4, "use default");
  // The chain of copies restarts at list 3: it does not take list 2, which holds intra weights.
  ExpectWeights(3, d.inter4, "absent: default inter");
  ExpectWeights(4, custom4, "transmitted");
  ExpectWeights(5, custom4, "absent: list 4");
  ExpectWeights(6, d.intra8, "absent: default 8x8 intra");
  ExpectWeights(7, custom7, "transmitted");
  ExpectTablesFollowWeights(true);
}

// Rule B on the PPS over SPS matrices; rule A for the same PPS over an SPS
// without matrices.
TEST_F(DequantTest, PpsFallBackRules) {
  Defaults d;
  uint8_t sps0[16], sps3[16], sps6[64], pps1[16], pps7[64];
  // Each list starts at a different value, so a weight taken from the wrong source fails at
  // position 0.
  for (int k = 0; k < 16; ++k) {
    sps0[k] = static_cast<uint8_t>(30 + k);
    sps3[k] = static_cast<uint8_t>(60 + k);
    pps1[k] = static_cast<uint8_t>(90 + k);
  }
  for (int k = 0; k < 64; ++k) {
    sps6[k] = static_cast<uint8_t>(100 + k);
    pps7[k] = static_cast<uint8_t>(2 + k);
  }
  sps_.seq_scaling_matrix_present_flag = 1;
  sps_.seq_scaling_list_present_flag[0] = 1;
  memcpy(sps_.ScalingList4x4[0], sps0, 16);
  sps_.seq_scaling_list_present_flag[3] = 1;
  memcpy(sps_.ScalingList4x4[3], sps3, 16);
  sps_.seq_scaling_list_present_flag[6] = 1;
  memcpy(sps_.ScalingList8x8[0], sps6, 64);
  pps_.pic_scaling_matrix_present_flag = 1;
  pps_.transform_8x8_mode_flag = 1;
  pps_.pic_scaling_list_present_flag[1] = 1;
  memcpy(pps_.ScalingList4x4[1], pps1, 16);
  pps_.pic_scaling_list_present_flag[3] = 1;
  // The SPS also sends list 3, with 60 to 75. The default must win over it, and lists 4 and 5 then
  // inherit the default.
  pps_.UseDefaultScalingMatrixFlag[3] = 1;
  pps_.pic_scaling_list_present_flag[7] = 1;
  memcpy(pps_.ScalingList8x8[1], pps7, 64);
  {
    SCOPED_TRACE("rule B");
    AssignQuantParams(dec_);
    ExpectWeights(0, sps0, "absent: SPS list 0");
    ExpectWeights(1, pps1, "transmitted");
    // Only lists 0, 3, 6 and 7 fall back to the SPS or a default; the others copy the list before
    // them in the picture set.
    ExpectWeights(2, pps1, "absent: picture list 1");
    ExpectWeights(3, d.inter4, "use default");
    ExpectWeights(4, d.inter4, "absent: picture list 3");
    ExpectWeights(5, d.inter4, "absent: picture list 4");
    ExpectWeights(6, sps6, "absent: SPS list 6");
    ExpectWeights(7, pps7, "transmitted");
    ExpectTablesFollowWeights(true);
  }
  {
    SCOPED_TRACE("rule A");
    // Only the matrix flag is cleared. The SPS lists and their own flags stay set, so list 0 would
    // show 30 to 45 if they were still consulted.
    sps_.seq_scaling_matrix_present_flag = 0;
    AssignQuantParams(dec_);
    ExpectWeights(0, d.intra4, "absent: default");
    ExpectWeights(1, pps1, "transmitted");
    ExpectWeights(2, pps1, "absent: picture list 1");
    ExpectWeights(3, d.inter4, "use default");
    ExpectWeights(6, d.intra8, "absent: default");
    ExpectWeights(7, pps7, "transmitted");
    ExpectTablesFollowWeights(true);
  }
}

TEST_F(DequantTest, Without8x8TransformThe8x8TablesStay) {
  InitDequantTables(dec_);
  // Static storage keeps this copy of 26624 bytes off the stack.
  static uint32_t before[2][52][64];
  memcpy(before, dec_->dequant8x8, sizeof before);
  pps_.pic_scaling_matrix_present_flag = 1;  // defaults for the 4x4 lists
  pps_.transform_8x8_mode_flag = 0;
  AssignQuantParams(dec_);
  EXPECT_EQ(memcmp(before, dec_->dequant8x8, sizeof before), 0);
  Defaults d;
  ExpectWeights(0, d.intra4, "default");
  // The 8x8 part is skipped because those tables were deliberately not rebuilt.
  ExpectTablesFollowWeights(false);
}

// Matrices read from an x264 stream (--cqm jvt: a PPS matrix without lists)
// end as the default lists.
TEST_F(DequantTest, X264JvtMatrices) {
  nuvi::testing::TempDir tmp;
  X264Stream s = MakeX264Stream(tmp, "64x64", 1, {"--profile", "high", "--bframes", "0", "--cqm", "jvt", "--weightp", "0"});
  ASSERT_TRUE(s.ok);
  for (Nal &n : SplitAnnexB(s.data)) {
    uint32_t id = 0;
    if (n.type() == 7) {
      ASSERT_EQ(DecodeSpsNal(dec_, n.bytes.data(), static_cast<int32_t>(n.bytes.size()), &id), 0u) << AllLogs();
    }
    if (n.type() == 8) {
      ASSERT_EQ(DecodePpsNal(dec_, n.bytes.data(), static_cast<int32_t>(n.bytes.size())), 0u) << AllLogs();
    }
  }
  // This replaces the pointer to the hand-filled sps_ with the parameter set decoded from the
  // stream, which is expected in slot 0.
  dec_->pActiveSps = dec_->spsList[0];
  ASSERT_NE(dec_->pActiveSps, nullptr);
  ASSERT_NE(dec_->pActivePps, nullptr);
  AssignQuantParams(dec_);
  Defaults d;
  ExpectWeights(0, d.intra4, "default");
  // List 5 ends the inter chain, so its weights have passed through lists 3 and 4.
  ExpectWeights(5, d.inter4, "default");
  ExpectWeights(6, d.intra8, "default");
  ExpectWeights(7, d.inter8, "default");
  ExpectTablesFollowWeights(true);
}

}  // namespace
}  // namespace qz264d_syntax_test
