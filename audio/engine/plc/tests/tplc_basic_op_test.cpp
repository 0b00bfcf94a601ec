// The fixed-point basic operators: saturation, the overflow flag, shifts
// with negative and large counts, normalisation and the 1/sqrt table.
#include <gtest/gtest.h>

#include <cmath>

#include "tplc_basic_op.h"

namespace {

// One call and its expected answer. When `overflow` is true the test demands a raised flag; when
// it is false the flag is left unchecked.
struct Op16Case {
    const char *name;
    i16 (*op)(i16, i16);
    i16 a, b;
    i16 want;
    bool overflow;
};

TEST(TplcBasicOp, SixteenBitOperatorsSaturateAndFlag)
{
    // Products are Q15 and shift down towards minus infinity, so mult(-1, 1) is -1, while mult_r
    // adds half a unit first and gives 0. A negative count shifts the other way: shr(16384, -2) is
    // a left shift by 2, and 65536 clamps to 32767.
    const Op16Case cases[] = {
        {"add", TPLC_add, 32767, 1, 32767, true},
        {"add", TPLC_add, -32768, -1, -32768, true},
        {"add", TPLC_add, 1000, -3000, -2000, false},
        {"sub", TPLC_sub, -32768, 1, -32768, true},
        {"sub", TPLC_sub, 5, 7, -2, false},
        {"mult", TPLC_mult, -32768, -32768, 32767, true},
        {"mult", TPLC_mult, 16384, 16384, 8192, false},
        {"mult", TPLC_mult, -1, 1, -1, false},
        {"mult_r", TPLC_mult_r, 16384, 16385, 8193, false},
        {"mult_r", TPLC_mult_r, -1, 1, 0, false},
        {"shl", TPLC_shl, 1, 15, 32767, true},
        {"shl", TPLC_shl, -1, 15, -32768, false},
        {"shl", TPLC_shl, 3, 40, 32767, true},
        {"shl", TPLC_shl, 20, -2, 5, false},
        {"shr", TPLC_shr, -1, 20, -1, false},
        {"shr", TPLC_shr, 32767, 15, 0, false},
        {"shr", TPLC_shr, -7, 1, -4, false},
        {"shr", TPLC_shr, 5, -2, 20, false},
        {"shr", TPLC_shr, 16384, -2, 32767, true},
    };
    for (const Op16Case &c : cases) {
        // Cleared before each case, so a flag raised by an earlier row cannot satisfy this one.
        TPLC_Overflow = 0;
        EXPECT_EQ(c.op(c.a, c.b), c.want) << c.name << "(" << c.a << ", " << c.b << ")";
        if (c.overflow) {
            EXPECT_EQ(TPLC_Overflow, 1) << c.name << "(" << c.a << ", " << c.b << ")";
        }
    }
}

TEST(TplcBasicOp, SatureClearsTheFlagWhenTheValueFits)
{
    (void)TPLC_add(32767, 1);
    // Without a raised flag here, the check for clearing below would prove nothing.
    ASSERT_EQ(TPLC_Overflow, 1);
    EXPECT_EQ(TPLC_sature(-32768), -32768);
    EXPECT_EQ(TPLC_Overflow, 0);
    EXPECT_EQ(TPLC_sature(40000), 32767);
    EXPECT_EQ(TPLC_Overflow, 1);
}

TEST(TplcBasicOp, ThirtyTwoBitOperators)
{
    TPLC_Overflow = 0;
    // L_mult doubles the product. Here that is 2^31, one more than an i32 holds, and no other pair
    // of inputs reaches it.
    EXPECT_EQ(TPLC_L_mult(-32768, -32768), TPLC_MAX_32);
    EXPECT_EQ(TPLC_Overflow, 1);
    EXPECT_EQ(TPLC_L_mult(-32768, 32767), -2147418112);
    EXPECT_EQ(TPLC_L_add(TPLC_MAX_32, 1), TPLC_MAX_32);
    EXPECT_EQ(TPLC_L_add(TPLC_MIN_32, -1), TPLC_MIN_32);
    EXPECT_EQ(TPLC_L_sub(TPLC_MIN_32, 1), TPLC_MIN_32);
    EXPECT_EQ(TPLC_L_sub(TPLC_MAX_32, -1), TPLC_MAX_32);
    // The doubling applies inside mac and msu too: 10 + 2 * 3 * 4 = 34, and 10 - 24 = -14.
    EXPECT_EQ(TPLC_L_mac(10, 3, 4), 34);
    EXPECT_EQ(TPLC_L_msu(10, 3, 4), -14);
    EXPECT_EQ(TPLC_L_shl(0x40000000, 1), TPLC_MAX_32);
    EXPECT_EQ(TPLC_L_shl(-0x40000001, 1), TPLC_MIN_32);
    EXPECT_EQ(TPLC_L_shl(-3, 2), -12);
    EXPECT_EQ(TPLC_L_shl(64, -3), 8);
    // A right shift past the word width leaves just the sign, so a negative value ends at -1, not
    // 0.
    EXPECT_EQ(TPLC_L_shr(-5, 40), -1);
    EXPECT_EQ(TPLC_L_shr(TPLC_MAX_32, 31), 0);
    EXPECT_EQ(TPLC_L_shr(-5, 1), -3);
    EXPECT_EQ(TPLC_norm_l(0), 0);
    // The count is the left shift that brings a value to full scale without changing its sign: -1
    // can move 31 places, 1 only 30. Zero has no such shift and answers 0.
    EXPECT_EQ(TPLC_norm_l(-1), 31);
    EXPECT_EQ(TPLC_norm_l(1), 30);
    EXPECT_EQ(TPLC_norm_l(0x40000000), 0);
    EXPECT_EQ(TPLC_norm_l(TPLC_MIN_32), 0);
    EXPECT_EQ(TPLC_extract_h(0x12345678), 0x1234);
    EXPECT_EQ(TPLC_extract_h(-1), -1);
    EXPECT_EQ(TPLC_extract_l(0x12348765), static_cast<i16>(0x8765));
    EXPECT_EQ(TPLC_L_deposit_h(-1), static_cast<i32>(0xffff0000u));
}

TEST(TplcBasicOp, DoublePrecisionPairRebuildsTheValueAndMultiplies)
{
    // All even, because the pair has no place for bit 0. For -2 the split is hi = -1, lo = 32767:
    // -65536 + 65534.
    const i32 values[] = {0, 2, -2, 123456788, -987654320, TPLC_MAX_32 - 1, TPLC_MIN_32};
    for (i32 v : values) {
        i16 hi = 0, lo = 0;
        TPLC_L_Extract(v, &hi, &lo);
        EXPECT_GE(lo, 0) << v;
        EXPECT_EQ(static_cast<i64>(hi) * 65536 + static_cast<i64>(lo) * 2, v) << v;
    }
    const i32 a = 1500000000, b = -700000000;
    i16 ah = 0, al = 0, bh = 0, bl = 0;
    TPLC_L_Extract(a, &ah, &al);
    TPLC_L_Extract(b, &bh, &bl);
    // Each high half is its value / 65536 and L_mult doubles, so the product is scaled to a * b /
    // 2^31, here about -488.9 million.
    const double want = static_cast<double>(a) * b / 2147483648.0;
    EXPECT_NEAR(TPLC_Mpy_32(ah, al, bh, bl), want, std::fabs(want) * 1e-4);
}

TEST(TplcBasicOp, InverseSquareRootFollowsOneOverRoot)
{
    EXPECT_EQ(TPLC_Inv_sqrt(0), 1073741823);
    EXPECT_EQ(TPLC_Inv_sqrt(-5), 1073741823);
    const i32 values[] = {1, 2, 3, 17, 1000, 65536, 1 << 30, 1234567891, TPLC_MAX_32};
    for (i32 v : values) {
        // Q30 scaling: 65536 has root 256, so about 2^30 / 256 = 4194304 is wanted, within 0.2
        // percent.
        const double want = 1073741824.0 / std::sqrt(static_cast<double>(v));
        EXPECT_NEAR(TPLC_Inv_sqrt(v), want, want * 2e-3) << v;
    }
}

}  // namespace
