/*
 * The fixed-point basic operators of the time-domain tools. Right shifts
 * of negative values are written as ~(~x >> n) and left shifts as
 * products, so every result is defined without relying on the compiler.
 */
#include "tplc_basic_op.h"

// Provides saturating 16-bit and 32-bit fixed-point arithmetic, from single operations up to a
// split 32-bit product and an inverse square root. Results that pass through TPLC_sature set or
// clear this shared flag, while the 32-bit operators and left shifts only set it. An overflow in a
// chain of TPLC_L_mac calls therefore stays visible until the next 16-bit add, subtract or
// multiply, including those inside TPLC_Inv_sqrt.
i16 TPLC_Overflow = 0;

namespace {

// 32768 / sqrt(1 + i / 16), i = 0..48, the first one held at 32767.
const i16 kInvSqrtTable[49] = {32767, 31790, 30894, 30070, 29309, 28602, 27945, 27330, 26755, 26214,
                               25705, 25225, 24770, 24339, 23930, 23541, 23170, 22817, 22479, 22155,
                               21845, 21548, 21263, 20988, 20724, 20470, 20225, 19988, 19760, 19539,
                               19326, 19119, 18919, 18725, 18536, 18354, 18176, 18004, 17837, 17674,
                               17515, 17361, 17211, 17064, 16921, 16782, 16646, 16514, 16384};

// Rounds towards minus infinity: -5 by 1 becomes ~(4 >> 1) = -3. The count must stay within 0..31.
i32 ShrSigned(i32 value, int count)
{
    return value < 0 ? ~((~value) >> count) : value >> count;
}

}  // namespace

i16 TPLC_sature(i32 value)
{
    if (value > TPLC_MAX_16) {
        TPLC_Overflow = 1;
        return TPLC_MAX_16;
    }
    if (value < TPLC_MIN_16) {
        TPLC_Overflow = 1;
        return TPLC_MIN_16;
    }
    TPLC_Overflow = 0;
    return static_cast<i16>(value);
}

i16 TPLC_add(i16 a, i16 b)
{
    return TPLC_sature(static_cast<i32>(a) + b);
}

i16 TPLC_sub(i16 a, i16 b)
{
    return TPLC_sature(static_cast<i32>(a) - b);
}

i16 TPLC_mult(i16 a, i16 b)
{
    return TPLC_sature(ShrSigned(static_cast<i32>(a) * b, 15));
}

// Adding half a unit rounds to nearest: 3 x 16384 gives 2 here but 1 from TPLC_mult.
i16 TPLC_mult_r(i16 a, i16 b)
{
    return TPLC_sature(ShrSigned(static_cast<i32>(a) * b + 16384, 15));
}

i32 TPLC_L_mult(i16 a, i16 b)
{
    const i32 product = static_cast<i32>(a) * b;
    // Only -32768 x -32768 gives this product, and doubling it would pass the 32-bit maximum.
    if (product == 0x40000000) {
        TPLC_Overflow = 1;
        return TPLC_MAX_32;
    }
    return product * 2;
}

i32 TPLC_L_add(i32 a, i32 b)
{
    const i64 sum = static_cast<i64>(a) + b;
    if (sum > TPLC_MAX_32) {
        TPLC_Overflow = 1;
        return TPLC_MAX_32;
    }
    if (sum < TPLC_MIN_32) {
        TPLC_Overflow = 1;
        return TPLC_MIN_32;
    }
    return static_cast<i32>(sum);
}

i32 TPLC_L_sub(i32 a, i32 b)
{
    const i64 diff = static_cast<i64>(a) - b;
    if (diff > TPLC_MAX_32) {
        TPLC_Overflow = 1;
        return TPLC_MAX_32;
    }
    if (diff < TPLC_MIN_32) {
        TPLC_Overflow = 1;
        return TPLC_MIN_32;
    }
    return static_cast<i32>(diff);
}

i32 TPLC_L_mac(i32 acc, i16 a, i16 b)
{
    return TPLC_L_add(acc, TPLC_L_mult(a, b));
}

i32 TPLC_L_msu(i32 acc, i16 a, i16 b)
{
    return TPLC_L_sub(acc, TPLC_L_mult(a, b));
}

i16 TPLC_shl(i16 value, i16 count)
{
    if (count < 0) {
        // The negative of -32768 does not fit 16 bits, so 32767 stands in. The count passed on is
        // positive, so the two shifts cannot call each other endlessly.
        return TPLC_shr(value, count == TPLC_MIN_16 ? TPLC_MAX_16 : static_cast<i16>(-count));
    }
    if (value == 0) {
        return 0;
    }
    // Beyond 15 places any nonzero value overflows, so the shift, undefined for large counts, is
    // not evaluated.
    const i64 result = count > 15 ? 0x7fffffffLL * 4 : static_cast<i64>(value) * (1LL << count);
    if (count > 15 || result > TPLC_MAX_16 || result < TPLC_MIN_16) {
        TPLC_Overflow = 1;
        return value > 0 ? TPLC_MAX_16 : TPLC_MIN_16;
    }
    return static_cast<i16>(result);
}

i16 TPLC_shr(i16 value, i16 count)
{
    if (count < 0) {
        return TPLC_shl(value, count == TPLC_MIN_16 ? TPLC_MAX_16 : static_cast<i16>(-count));
    }
    if (count >= 15) {
        return value < 0 ? -1 : 0;
    }
    return static_cast<i16>(ShrSigned(value, count));
}

i32 TPLC_L_shl(i32 value, i16 count)
{
    if (count <= 0) {
        return TPLC_L_shr(value, count == TPLC_MIN_16 ? TPLC_MAX_16 : static_cast<i16>(-count));
    }
    for (; count > 0; --count) {
        // Tested before doubling, because signed overflow is undefined. -0x40000000 may still
        // double, to exactly the minimum.
        if (value > 0x3fffffff) {
            TPLC_Overflow = 1;
            return TPLC_MAX_32;
        }
        if (value < -0x40000000) {
            TPLC_Overflow = 1;
            return TPLC_MIN_32;
        }
        value *= 2;
    }
    return value;
}

i32 TPLC_L_shr(i32 value, i16 count)
{
    if (count < 0) {
        return TPLC_L_shl(value, count == TPLC_MIN_16 ? TPLC_MAX_16 : static_cast<i16>(-count));
    }
    if (count >= 31) {
        return value < 0 ? -1 : 0;
    }
    return ShrSigned(value, count);
}

// 0 and -1 are handled first because the count of leading zeros is undefined for 0. A value of 1
// gives 30, which shifts it to 0x40000000.
i16 TPLC_norm_l(i32 value)
{
    if (value == 0) {
        return 0;
    }
    if (value == -1) {
        return 31;
    }
    // The left shifts that bring the value to 0x40000000..0x7fffffff (or its negative).
    const u32 v = static_cast<u32>(value < 0 ? ~value : value);
    return static_cast<i16>(__builtin_clz(v) - 1);
}

i16 TPLC_extract_h(i32 value)
{
    return static_cast<i16>(ShrSigned(value, 16));
}

i16 TPLC_extract_l(i32 value)
{
    return static_cast<i16>(value);
}

i32 TPLC_L_deposit_h(i16 value)
{
    return static_cast<i32>(static_cast<u32>(static_cast<i32>(value)) << 16);
}

// Splits value into hi x 65536 + lo x 2 with lo in 0..32767, losing the lowest bit: 0x12345678
// gives 0x1234 and 0x2B3C.
void TPLC_L_Extract(i32 value, i16 *hi, i16 *lo)
{
    *hi = TPLC_extract_h(value);
    *lo = TPLC_extract_l(TPLC_L_msu(TPLC_L_shr(value, 1), *hi, 16384));
}

// Yields about the product / 2^31 from halves made by TPLC_L_Extract. The product of the two low
// halves is left out as too small to matter.
i32 TPLC_Mpy_32(i16 hi1, i16 lo1, i16 hi2, i16 lo2)
{
    i32 product = TPLC_L_mult(hi1, hi2);
    product = TPLC_L_mac(product, TPLC_mult(hi1, lo2), 1);
    return TPLC_L_mac(product, TPLC_mult(lo1, hi2), 1);
}

// Approximates 2^30 / sqrt(value): 4 gives 0x1fffc000, just under 2^29.
i32 TPLC_Inv_sqrt(i32 value)
{
    if (value <= 0) {
        return 0x3fffffff;
    }
    i16 exp = TPLC_norm_l(value);
    value = TPLC_L_shl(value, exp);
    exp = TPLC_sub(30, exp);
    // Halving the exponent needs a fixed parity, so the value is halved in the even case. The
    // table index then runs from 0 to 47, which keeps the i + 1 read inside the 49 entries.
    if ((exp & 1) == 0) {
        value = TPLC_L_shr(value, 1);
    }
    exp = TPLC_add(TPLC_shr(exp, 1), 1);
    value = TPLC_L_shr(value, 9);
    const i16 i = TPLC_sub(TPLC_extract_h(value), 16);
    value = TPLC_L_shr(value, 1);
    const i16 a = static_cast<i16>(TPLC_extract_l(value) & 0x7fff);
    i32 y = TPLC_L_deposit_h(kInvSqrtTable[i]);
    const i16 step = TPLC_sub(kInvSqrtTable[i], kInvSqrtTable[i + 1]);
    // The 15 bits below the index interpolate linearly between two entries; the table falls, so
    // the step is subtracted.
    y = TPLC_L_msu(y, step, a);
    return TPLC_L_shr(y, exp);
}
