// The AGC's fixed-point helpers, bit for bit, at the edges of their ranges.
#include <gtest/gtest.h>

#include <cstdint>

#include "agc_internal.h"

namespace {

// Checks the two-operand helpers through tables of operands and exact results, which expectTable
// runs row by row and reports by name and operands. The one-operand helpers have tables of their
// own, and the division is compared with a floating-point ratio because its result is approximate.
struct Case2 {
  int32_t a, b, want;
};

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

void expectTable(const char *name, int32_t (*fn)(int32_t, int32_t), std::initializer_list<Case2> cases) {
  for (const Case2 &c : cases)
    EXPECT_EQ(fn(c.a, c.b), c.want) << name << "(" << c.a << ", " << c.b << ")";
}

TEST(AgcFixed, SaturatingAddAndSubtract) {
  // The last row has operands of opposite sign, whose sum can't overflow and must not be clamped.
  expectTable("agc_add", agc_add, {{kMax, 1, kMax}, {kMin, -1, kMin}, {5, -7, -2}, {kMax, kMin, -1}});
  expectTable("agc_ssub", agc_ssub, {{kMin, 1, kMin}, {kMax, -1, kMax}, {3, 5, -2}, {0, kMin, kMax}});
}

TEST(AgcFixed, Abs) {
  const struct {
    int32_t a, want;
  } cases[] = {{kMin, 0x7FFFFFFF}, {kMin + 1, kMax}, {-5, 5}, {0, 0}, {kMax, kMax}};
  for (const auto &c : cases) EXPECT_EQ(agc_abs(c.a), c.want) << c.a;
}

TEST(AgcFixed, Multiplies) {
  // The product is divided by 32768 and cut towards zero: 16384 * -3 is -1.5 after scaling and
  // gives -1, not -2.
  expectTable("agc_mpylir", agc_mpylir,
              {{16384, 2, 1},
               {16384, -3, -1},
               {1, -1, 0},
               {32767, kMax, 0x7FFEFFFF},
               {-32768, kMax, -kMax},
               {-32768, kMin, kMin},  // 2^31 truncated to 32 bits
               {0, kMin, 0}});
  // Signed high half of a times unsigned low half of b, so 0xFFFF counts as 65535 and not as -1.
  expectTable("agc_mpyhslu", agc_mpyhslu,
              {{0x00030000, 0x0001FFFF, 3 * 0xFFFF}, {kMin, 0xFFFF, -32768 * 65535}, {-1, 5, -5}, {kMax, kMax, 32767 * 65535}});
  // High halves multiplied and doubled: 2 * 3 * 2 is 12. Only -32768 squared overflows when
  // doubled, hence the clamp to kMax.
  expectTable("agc_multiHS", agc_multiHS,
              {{kMin, kMin, kMax}, {0x00020000, 0x00030000, 12}, {0x00010000, -0x00010000, -2},
               {kMax, kMax, 32767 * 32767 * 2}, {0xFFFF, 0x7FFF0000, 0}});
}

// The result is how far a can shift left without changing sign or overflowing. Zero has no such
// limit and gives 31 by definition.
TEST(AgcFixed, NormL) {
  const struct {
    int32_t a, want;
  } cases[] = {{0, 31},          {1, 30},           {-1, 31},         {kMin, 0},         {kMax, 0},
               {0x40000000, 0},  {0x3FFFFFFF, 1},   {-0x40000000, 1}, {-0x40000001, 0},  {0x20000000, 1},
               {-2, 30},         {3, 29}};
  for (const auto &c : cases) EXPECT_EQ(agc_norm_l(c.a), c.want) << c.a;
}

TEST(AgcFixed, ShiftBothWays) {
  // A negative count shifts right and keeps the sign, so large counts end at -1 or 0. -1 shifted
  // by 31 is exactly kMin, while -2 has to saturate.
  expectTable("agc_sshvl", agc_sshvl,
              {{1, 40, kMax},
               {1, 31, kMax},
               {1, 30, 0x40000000},
               {-1, 31, kMin},
               {-2, 31, kMin},
               {0x10000, 16, kMax},
               {-0x10000, 16, kMin},
               {0x40000000, 1, kMax},
               {3, 1, 6},
               {-8, 0, -8},
               {-8, -2, -2},
               {-8, -40, -1},
               {8, -40, 0},
               {kMin, kMin, -1},
               {0, 100, 0}});
}

TEST(AgcFixed, ConditionalSubtract) {
  expectTable("agc_subc", agc_subc,
              {{5, 3, 5}, {2, 3, 4}, {3, 3, 1}, {0x40000000, 0x60000000, kMin}, {0x20000000, 0x30000000, 0x40000000},
               {0x40000000, 0x30000000, 0x20000001}});
}

// The quotient in Q15 against the true ratio, including ratios above one
// as the gain curve uses them.
TEST(AgcFixed, DivisionQ15) {
  const struct {
    int32_t num, den;
  } cases[] = {{1, 2}, {7000, 7001}, {3, 3}, {98301, 3}, {8000, 3501}, {6000, 1}, {1, 32768}, {20000, 30000}};
  for (const auto &c : cases) {
    const double want = 32768.0 * c.num / c.den;
    const double got = AGC_division_32_32(c.num, c.den);
    // The slack is one part in 8192 plus one unit, so 6000 / 1, which is 196608000, may be off by
    // about 24001.
    EXPECT_NEAR(got, want, want * 1.0 / 8192 + 1) << c.num << " / " << c.den;
  }
  EXPECT_EQ(AGC_division_32_32(0, 5), 0);
}

}  // namespace
