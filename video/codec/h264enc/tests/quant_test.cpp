// Quantiser tables: forward multipliers and dead-zone rounding, the
// dequantisation factors of 8.5.9, the lambda tables and the addressing of
// the motion-vector cost tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "nal_support.h"

using nal_test::TestContext;

namespace {

// Calls of the cost-fill entry, in order.
struct FillCall {
  // Points at the entry for a zero difference, not at the start of the table, so a fill can index
  // it on both sides.
  uint16_t *centre;
  // Copied at call time, so a centre written only after the call would show up as a mismatch.
  uint16_t centreValue;
  int32_t lambda;
  float lambdaLog;
};
// Global because the hook is a plain function pointer with no context argument. Clear it before
// each initialisation, or calls from an earlier test are counted too.
std::vector<FillCall> g_fills;
// Records the call and writes nothing to the table; it reads centre[0], so the pointer must
// already be valid.
void RecordFill(uint16_t *centre, int32_t lambda, float lambdaLog) {
  g_fills.push_back(FillCall{centre, centre[0], lambda, lambdaLog});
}

struct QuantFixture {
  QuantFixture() {
    t.InitMM();
    // The hook has to be in place before QZ264E_InitQuantizer, which calls it while building the
    // cost tables.
    t.enc->dsp.pfFloatLog2 = &RecordFill;
    g_fills.clear();
    QZ264E_InitQuantizer(t.enc);
  }
  TestContext t;
  const QZ264E_QUANT_TABLES &q() const { return t.enc->stQuant; }
};

// normAdjust4x4 (8.5.9) by position: v0 both even, v1 both odd, v2 else.
int32_t NormAdjust4(int32_t m, int32_t x, int32_t y) {
  // The row is QP % 6. For example, m = 0 at x = 1, y = 1 gives 16.
  static const int32_t v[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16}, {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
  if (x % 2 == 0 && y % 2 == 0) return v[m][0];
  if (x % 2 == 1 && y % 2 == 1) return v[m][1];
  return v[m][2];
}
// normAdjust8x8 (8.5.9) by position.
int32_t NormAdjust8(int32_t m, int32_t x, int32_t y) {
  static const int32_t v[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                                  {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
  // The classes are disjoint, so the order of the tests doesn't matter. What falls through to the
  // last column is one coordinate at 2 mod 4 with the other odd: m = 0, x = 2, y = 1 gives 24.
  if (x % 4 == 0 && y % 4 == 0) return v[m][0];
  if (x % 2 == 1 && y % 2 == 1) return v[m][1];
  if (x % 4 == 2 && y % 4 == 2) return v[m][2];
  if ((x % 4 == 0 && y % 2 == 1) || (x % 2 == 1 && y % 4 == 0)) return v[m][3];
  if ((x % 4 == 0 && y % 4 == 2) || (x % 4 == 2 && y % 4 == 0)) return v[m][4];
  return v[m][5];
}

}  // namespace

TEST(Quantiser, MultiplierAndRoundingEdgeValues) {
  QuantFixture f;
  // An ASSERT, so that the test stops here instead of indexing a null table below.
  ASSERT_NE(f.q().mf4, nullptr);
  const struct {
    const char *name;
    int cat, qp, pos;
    uint16_t m, r;
  } cases[] = {
      {"inter luma QP 0 DC", QZ264E_Q_INTER_Y, 0, 0, 26214, 0},
      {"intra luma QP 28 DC", QZ264E_Q_INTRA_Y, 28, 0, 1024, 21},
      {"inter luma QP 28 DC", QZ264E_Q_INTER_Y, 28, 0, 1024, 11},
      {"intra Cr QP 6 both odd", QZ264E_Q_INTRA_CR, 6, 5, 5243, 4},
      // m = 3, s = 8: (3647 + 64) >> 7 = 28; min((21504 + 14) / 28, 32768 / 28) = 768
      {"intra luma QP 51 both odd", QZ264E_Q_INTRA_Y, 51, 15, 28, 768},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.q().mf4[c.cat][c.qp][c.pos], c.m);
    EXPECT_EQ(f.q().rnd4[c.cat][c.qp][c.pos], c.r);
  }
  EXPECT_EQ(f.t.enc->stQuant.bScalingMatrix, 0u);
}

// The rows quantise as the standard's forward quantiser with step 2^(QP/6):
// M ~ MF x 2^(1 - QP/6), and the rounding R x M stays below half a step
// (2^15) and near the dead zone (z / 64 of a step).
TEST(Quantiser, RowsFollowTheForwardScaleAndDeadZone) {
  QuantFixture f;
  ASSERT_NE(f.q().mf8, nullptr);
  for (int cat = 0; cat < 6; cat++) {
    // Even categories are intra and use 21/64 of a step, odd ones are inter and use 11/64. At QP
    // 28, where M is 1024, that gives roundings of 21 and 11.
    const int zone = cat % 2 == 0 ? 21 : 11;
    for (int qp = 0; qp < 52; qp++) {
      for (int pos = 0; pos < 16; pos++) {
        SCOPED_TRACE(testing::Message() << "4x4 cat " << cat << " QP " << qp << " pos " << pos);
        const int x = pos % 4, y = pos / 4;
        // Counts the odd coordinates: 0 both even, 1 mixed, 2 both odd. This column order differs
        // from NormAdjust4, where both odd is column 1.
        const int cls = (x % 2) + (y % 2);
        const double mf = QUANT_4_SCALEING_TABLE[qp % 6][cls];
        const uint32_t m = f.q().mf4[cat][qp][pos];
        const uint32_t r = f.q().rnd4[cat][qp][pos];
        // qp / 6 is an integer division on purpose, so the scale halves once every six QPs. The
        // tolerance of 0.5 allows rounding to nearest, and 1e-9 absorbs floating-point error on
        // exact halves.
        ASSERT_NEAR(m, mf * std::pow(2.0, 1 - qp / 6), 0.5 + 1e-9);
        ASSERT_LE(r * m, 32768u);
        // Rounding zone * 1024 / M to nearest can lose at most half of M, hence the m / 2. The
        // second alternative accepts an R that was capped at 32768 / M.
        ASSERT_TRUE(r * m + m / 2 >= static_cast<uint32_t>(zone * 1024) || r == 32768u / m);
      }
    }
  }
  for (int cat = 0; cat < 2; cat++) {
    const int zone = cat == 0 ? 21 : 11;
    for (int qp = 0; qp < 52; qp++) {
      for (int pos = 0; pos < 64; pos++) {
        SCOPED_TRACE(testing::Message() << "8x8 cat " << cat << " QP " << qp << " pos " << pos);
        const int x = pos % 8, y = pos / 8;
        // the forward scale is inversely proportional to normAdjust8x8
        int cls = 0;
        // Finds the column by value: the six factors for m = 0 are all different, so at most one
        // matches. With no match cls stays 0.
        for (int k = 0; k < 6; k++) {
          if (DEQUANT_8_SCALEING_TABLE[0][k] == NormAdjust8(0, x, y)) cls = k;
        }
        const double mf = QUANT_8_SCALEING_TABLE[qp % 6][cls];
        const uint32_t m = f.q().mf8[cat][qp][pos];
        const uint32_t r = f.q().rnd8[cat][qp][pos];
        // There is no extra factor of two here, unlike the 4x4 rows.
        ASSERT_NEAR(m, mf * std::pow(2.0, -(qp / 6)), 0.5 + 1e-9);
        ASSERT_LE(r * m, 32768u);
        ASSERT_TRUE(r * m + m / 2 >= static_cast<uint32_t>(zone * 1024) || r == 32768u / m);
      }
    }
  }
}

TEST(Quantiser, DequantisationIsSixteenTimesNormAdjust) {
  QuantFixture f;
  ASSERT_NE(f.q().dq4, nullptr);
  for (int m = 0; m < 6; m++) {
    for (int pos = 0; pos < 64; pos++) {
      SCOPED_TRACE(testing::Message() << "m " << m << " pos " << pos);
      // One loop serves both sizes; a 4x4 table has only the first 16 positions.
      if (pos < 16) {
        for (int cat = 0; cat < 6; cat++) {
          ASSERT_EQ(f.q().dq4[cat][m][pos], 16 * NormAdjust4(m, pos % 4, pos / 4));
        }
      }
      for (int cat = 0; cat < 2; cat++) ASSERT_EQ(f.q().dq8[cat][m][pos], 16 * NormAdjust8(m, pos % 8, pos / 8));
    }
  }
}

TEST(Quantiser, LambdaTables) {
  std::set<int32_t> tables;
  for (int qp = 0; qp < 52; qp++) {
    SCOPED_TRACE(qp);
    // QP 0 gives 0.25, which rounds to 0 and is raised to 1; QP 51 gives about 90.5, which becomes
    // 91.
    const int32_t lambda = std::max(1, static_cast<int32_t>(std::lround(std::pow(2.0, (qp - 12) / 6.0))));
    EXPECT_EQ(QP_LAMBDA_TABLE[qp], lambda);
    EXPECT_EQ(QP_LAMBDA_FLOAT_TABLE[qp], static_cast<uint16_t>(lambda * 0.718 + 0.5));
    // equal lambdas share a table; a new lambda takes the next one
    if (qp > 0) {
      EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[qp] - QP_LAMBDA_TABLE_INDEX[qp - 1],
                QP_LAMBDA_TABLE[qp] == QP_LAMBDA_TABLE[qp - 1] ? 0 : 1);
    }
    tables.insert(QP_LAMBDA_TABLE_INDEX[qp]);
  }
  EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[0], 0);
  // QP 15 gives 1.41 and still rounds to 1, while QP 16 gives 1.59, rounds to 2 and starts table
  // 1.
  EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[15], 0);
  EXPECT_EQ(QP_LAMBDA_TABLE_INDEX[51], 28);
  EXPECT_EQ(tables.size(), 29u);
  EXPECT_EQ(QP_LAMBDA_FLOAT_TABLE[19], 1);
  EXPECT_EQ(QP_LAMBDA_FLOAT_TABLE[51], 65);
  for (int q = 0; q < 82; q++) {
    SCOPED_TRACE(q);
    // The cap is 2^27 - 1. Entry 69 is the last one below it, and from entry 70 on the cap
    // applies.
    const double v = std::floor(0.9 * 256 * std::pow(2.0, (q - 12) / 3.0));
    EXPECT_EQ(JVQ264_lambda2_tab[q], static_cast<uint32_t>(std::min(v, 134217727.0)));
  }
  EXPECT_EQ(JVQ264_lambda2_tab[69], 120795955u);
  EXPECT_EQ(JVQ264_lambda2_tab[70], 134217727u);
}

TEST(Quantiser, MotionVectorCostTablesPerLambda) {
  QuantFixture f;
  ASSERT_NE(f.q().pMvCostTables, nullptr);
  for (int qp = 0; qp < 52; qp++) {
    SCOPED_TRACE(qp);
    // The offset of 8192 moves the pointer to the centre, so index -8192 is the first entry of
    // that table.
    EXPECT_EQ(f.q().apMvCost[qp], f.q().pMvCostTables + QP_LAMBDA_TABLE_INDEX[qp] * QZ264E_MV_COST_SPAN + 8192);
    EXPECT_EQ(f.q().apMvCost[qp][0], QP_LAMBDA_FLOAT_TABLE[qp]);
  }
  EXPECT_EQ(f.q().apMvCost[0], f.q().apMvCost[15]);
  EXPECT_NE(f.q().apMvCost[15], f.q().apMvCost[16]);
  // one fill per QP, from QP 51 down, with the centre set before the call
  ASSERT_EQ(g_fills.size(), 52u);
  // QPs with equal lambdas share a table, so the 52 calls cover only 29 tables and a shared one is
  // passed again with the same arguments.
  for (int i = 0; i < 52; i++) {
    const int qp = 51 - i;
    SCOPED_TRACE(qp);
    EXPECT_EQ(g_fills[i].centre, f.q().apMvCost[qp]);
    EXPECT_EQ(g_fills[i].centreValue, QP_LAMBDA_FLOAT_TABLE[qp]);
    EXPECT_EQ(g_fills[i].lambda, QP_LAMBDA_TABLE[qp]);
    EXPECT_FLOAT_EQ(g_fills[i].lambdaLog, QP_LAMBDA_TABLE[qp] * 1.718f + 0.5f);
  }
}

TEST(Quantiser, FailedAllocatorLeavesTheTablesUnfilled) {
  TestContext t;
  t.InitMM();
  // Makes the third allocation fail, so it must be set before the initialisation runs.
  t.failAt = 3;
  t.enc->dsp.pfFloatLog2 = &RecordFill;
  g_fills.clear();
  QZ264E_InitQuantizer(t.enc);
  EXPECT_EQ(t.enc->stMM.uiHealth, 0u);
  EXPECT_EQ(t.enc->stQuant.dq4, nullptr);
  EXPECT_EQ(t.enc->stQuant.pMvCostTables, nullptr);
  // The fill must not run without a table, since it would work on an invalid centre.
  EXPECT_TRUE(g_fills.empty());
  EXPECT_EQ(t.allocations, 3) << "the failed manager is asked, the callback is not";
}

// With the kernel library's cost fill: each used table is symmetric around
// its centre, grows with the difference, reaches both ends, and the two
// spare tables stay empty.
TEST(Quantiser, MotionVectorCostsWithTheKernelFill) {
  TestContext t;
  t.InitMM();
  t.enc->dsp.pfFloatLog2 = &WelsFloatLog2fEx_c;
  QZ264E_InitQuantizer(t.enc);
  const QZ264E_QUANT_TABLES &q = t.enc->stQuant;
  ASSERT_NE(q.pMvCostTables, nullptr);
  // Steps of 3 still include both ends, QP 0 and QP 51.
  for (int qp = 0; qp < 52; qp += 3) {
    SCOPED_TRACE(qp);
    const uint16_t *c = q.apMvCost[qp];
    EXPECT_EQ(c[0], QP_LAMBDA_FLOAT_TABLE[qp]);
    for (int d = 1; d <= 8192; d++) {
      ASSERT_EQ(c[d], c[-d]) << d;
      ASSERT_GE(c[d], c[d - 1]) << d;
    }
    // The loop above would also accept a flat table; this strict comparison rules that out.
    EXPECT_GT(c[8192], c[1]);
  }
  // QP 51 uses index 28, the highest, so the spare tables start at 29.
  for (int k = 29; k < QZ264E_MV_COST_TABLES; k++) {
    const uint16_t *table = q.pMvCostTables + k * QZ264E_MV_COST_SPAN;
    EXPECT_TRUE(std::all_of(table, table + QZ264E_MV_COST_SPAN, [](uint16_t v) { return v == 0; })) << k;
  }
}
