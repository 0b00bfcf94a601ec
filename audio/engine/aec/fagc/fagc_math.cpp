/*
 * The fast AGC's fixed-point helpers: divisions, the square root, the
 * half-rate decimator and the gain table (fagc_internal.h). Products that a
 * large table gain can push past 32 bits are taken in 64 bits and
 * saturated where they are stored, never wrapped.
 */
#include <limits.h>

#include "fagc_internal.h"

// entry k = round(256 * log2(1 + e^k)), Q8
extern "C" const u16 g_fagcGenerator[FAGC_GENERATOR_LEN] = {
    256,   485,   786,   1126,  1484,  1849,  2217,  2586,  2955,  3324,  3693,  4063,  4432,  4801,  5171,  5540,
    5909,  6279,  6648,  7017,  7387,  7756,  8125,  8495,  8864,  9233,  9603,  9972,  10341, 10711, 11080, 11449,
    11819, 12188, 12557, 12927, 13296, 13665, 14035, 14404, 14773, 15143, 15512, 15881, 16251, 16620, 16989, 17359,
    17728, 18097, 18466, 18836, 19205, 19574, 19944, 20313, 20682, 21052, 21421, 21790, 22160, 22529, 22898, 23268,
    23637, 24006, 24376, 24745, 25114, 25484, 25853, 26222, 26592, 26961, 27330, 27700, 28069, 28438, 28808, 29177,
    29546, 29916, 30285, 30654, 31024, 31393, 31762, 32132, 32501, 32870, 33240, 33609, 33978, 34348, 34717, 35086,
    35456, 35825, 36194, 36564, 36933, 37302, 37672, 38041, 38410, 38780, 39149, 39518, 39888, 40257, 40626, 40996,
    41365, 41734, 42104, 42473, 42842, 43212, 43581, 43950, 44320, 44689, 45058, 45428, 45797, 46166, 46536, 46905,
};

namespace {

// Leading zeros of a 32-bit word; 32 for 0.
int Lz(u32 x)
{
    return x == 0 ? 32 : __builtin_clz(x);
}

i32 Sat32(i64 v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<i32>(v));
}

i32 Sat16(i32 v)
{
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
}

// (d >> 16) * k + (((d & 0xFFFF) * k) >> 16)
i32 ScaledMul(i32 d, i32 k)
{
    return (d >> 16) * k + static_cast<i32>((static_cast<i64>(d & 0xFFFF) * k) >> 16);
}

constexpr i32 kLog2E = 23637;         // log2(e), Q14
constexpr i32 kLimiterSlope = 49321;  // 10 log10(2), Q14
constexpr i32 kLevelStep = 98642;     // 20 log10(2), Q14
constexpr i32 kLog2Of10 = 54426;      // log2(10), Q14

// round((num << 8) / den) as the normalised division of the table does it.
i32 TableRatio(i32 num, i32 den)
{
    int zeros = (den >> 8) < num ? Lz(static_cast<u32>(num)) - 1 : Lz(static_cast<u32>(den)) - 1 + 8;
    const __int128 n = static_cast<__int128>(num) * (static_cast<__int128>(1) << zeros);
    const i64 d = zeros < 8 ? (den >> (8 - zeros)) : (static_cast<i64>(den) << (zeros - 8));
    if (d == 0) {
        return 0;
    }
    const __int128 half = d >> 1;
    const __int128 y = n >= 0 ? (n + half) / d : (n - half) / d;
    return y > INT_MAX ? INT_MAX : (y < INT_MIN ? INT_MIN : static_cast<i32>(y));
}

}  // namespace

extern "C" {

i32 FAGCDivW32W16(i32 a, i16 b)
{
    if (b == 0) {
        return INT_MAX;
    }
    if (b == -1) {
        return Sat32(-static_cast<i64>(a));
    }
    return a / b;
}

i16 FAGCDivW32W16ResW16(i32 a, i16 b)
{
    if (b == 0) {
        return 32767;
    }
    if (b == -1) {
        return static_cast<i16>(-static_cast<i64>(a));
    }
    return static_cast<i16>(a / b);
}

i32 FAGCSqrtLocal(i32 a)
{
    const i32 b = a >> 1;
    const i16 x = static_cast<i16>((b - 0x40000000) >> 16);
    const i32 x2 = x * x;
    const i32 m = -2 * x2;
    i32 r = b + 0x40000000 + (m >> 1);
    const i16 t = static_cast<i16>(((m >> 16) * (m >> 16)) >> 15);
    r -= 40960 * t;
    r += 57344 * static_cast<i16>((x * t) >> 15);
    r += x * static_cast<i16>(x2 >> 15);
    return r + 32768;
}

i32 FAGCSqrt(i32 x)
{
    // The deviations can come in slightly negative through rounding.
    if (x <= 0) {
        return 0;
    }
    const int s = Lz(static_cast<u32>(x)) - 1;
    const i32 a = x << s;
    const i32 an = a >= 0x7FFF8000 ? 0x7FFF0000 : static_cast<i32>((static_cast<u32>(a) + 0x8000u) & 0xFFFF0000u);
    const i32 y = FAGCSqrtLocal(an);
    u32 r;
    if ((s & 1) == 0) {
        r = static_cast<u32>((((y >> 16) * 46340) + 0x8000) >> 15) & 0xFFFEu;
    } else {
        r = static_cast<u32>(y) >> 16;
    }
    return static_cast<i32>(r >> (s >> 1));
}

void FAGCDownsampleBy2(const i16 *in, u32 len, i16 *out, i32 s[8])
{
    for (u32 i = 0; i + 1 < len; i += 2) {
        i32 u = static_cast<i32>(in[i]) * (1 << 10);
        i32 t1 = s[0] + ScaledMul(u - s[1], 12199);
        s[0] = u;
        i32 t2 = s[1] + ScaledMul(t1 - s[2], 37471);
        s[1] = t1;
        s[3] = s[2] + ScaledMul(t2 - s[3], 60255);
        s[2] = t2;

        u = static_cast<i32>(in[i + 1]) * (1 << 10);
        t1 = s[4] + ScaledMul(u - s[5], 3284);
        s[4] = u;
        t2 = s[5] + ScaledMul(t1 - s[6], 24441);
        s[5] = t1;
        s[7] = s[6] + ScaledMul(t2 - s[7], 49528);
        s[6] = t2;

        out[i / 2] = static_cast<i16>(Sat16((s[3] + s[7] + 1024) >> 11));
    }
}

void FAGCCalcTable(i32 table[FAGC_TABLE_LEN], i16 target, i16 tableGain, u8 limiter)
{
    const i32 t = target;
    const i32 g = tableGain;
    i32 diffGain = FAGCDivW32W16ResW16(2 * g + 1, 3);
    diffGain = diffGain < 0 ? 0 : (diffGain > 127 ? 127 : diffGain);
    const i64 c = g_fagcGenerator[diffGain];
    const i64 base = static_cast<i64>(g - t) * c * 64;
    const i32 den = static_cast<i32>(20 * c);
    const i32 limiterIdx = 2 + FAGCDivW32W16ResW16(g * 8192, 24660);

    for (i32 i = 0; i < static_cast<i32>(FAGC_TABLE_LEN); i++) {
        const i32 inLevel = diffGain * 16384 - FAGCDivW32W16(kLevelStep * i - (kLevelStep - 1), 3);
        const u32 a = static_cast<u32>(inLevel < 0 ? -inLevel : inLevel);
        u32 ip = a >> 14;
        ip = ip > 126 ? 126 : ip;
        u32 approx = g_fagcGenerator[ip] * 16384u + (g_fagcGenerator[ip + 1] - g_fagcGenerator[ip]) * (a & 0x3FFFu);
        u32 logApprox;
        if (inLevel >= 0) {
            logApprox = approx >> 8;
        } else {
            const int z = Lz(a);
            int s = 0;
            u32 tt;
            if (z > 14) {
                tt = (a * static_cast<u32>(kLog2E)) >> 6;
            } else {
                tt = (a >> (15 - z)) * static_cast<u32>(kLog2E);
                if (z > 8) {
                    tt >>= z - 9;
                } else {
                    s = 9 - z;
                    approx >>= s;
                }
            }
            logApprox = approx > tt ? (approx - tt) >> (8 - s) : 0;
        }
        const i32 num = Sat32(base - static_cast<i64>(logApprox) * diffGain);
        i64 y = TableRatio(num, den);
        if (limiter != 0 && i < limiterIdx) {
            y = FAGCDivW32W16(Sat32(static_cast<i64>(i - 1) * kLimiterSlope - static_cast<i64>(t) * 16384 + 10), 20);
        }
        i64 p = y > 39000 ? (((y >> 1) * kLog2Of10 + 4096) >> 13) : ((y * kLog2Of10 + 8192) >> 14);
        p += 262144;
        if (p < 0) {
            table[i] = 0;
            continue;
        }
        const i64 e = p >> 14;
        const i64 f = p & 0x3FFF;
        const i64 fp = (f & 0x2000) != 0 ? 16384 - (((16384 - f) * 9951) >> 13) : (f * 6433) >> 13;
        if (e > 30) {
            table[i] = INT_MAX;
            continue;
        }
        const i64 v = (static_cast<i64>(1) << e) + (e < 14 ? fp >> (14 - e) : fp << (e - 14));
        table[i] = Sat32(v);
    }
}

}  // extern "C"
