// Fast single-precision approximations of the elementary functions; the
// transform computes its twiddles with the sine and cosine.
#include "aud_fft.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTiny = 2.220446e-16f;

uint32_t Bits(float x)
{
    // Copying the bytes avoids the aliasing rules that a pointer cast between float and integer
    // would break.
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

float FromBits(uint32_t u)
{
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// 1/y: seed 24/17 - 8/17 m on the mantissa m in [1, 2), exponent restored, then
// `steps` Newton steps.
float Reciprocal(float y, int steps)
{
    uint32_t u = Bits(y);
    uint32_t sign = u & 0x80000000u;
    int32_t e = static_cast<int32_t>((u >> 23) & 0xFF) - 127;
    float m = FromBits((u & 0x007FFFFFu) | 0x3F800000u);
    // Over [1, 2) the seed is within 1/17 of 1/m, and each Newton step squares that relative
    // error: 1/289 after one, about 1.2e-5 after two. For y = 8 the seed 16/17 becomes 0.1176 once
    // the exponent is restored, and one step gives 0.1246.
    float r = 24.0f / 17.0f - 8.0f / 17.0f * m;
    // r * 2^-e, sign of y.
    uint32_t ru = Bits(r);
    int32_t re = static_cast<int32_t>((ru >> 23) & 0xFF) - e;
    // For a very large y the field drops below 1; unclamped, a negative value would spill into the
    // sign bit.
    if (re < 1)
        re = 1;
    if (re > 254)
        re = 254;
    r = FromBits(sign | (static_cast<uint32_t>(re) << 23) | (ru & 0x007FFFFFu));
    for (int i = 0; i < steps; i++)
        r = r * (2.0f - r * y);
    return r;
}

// Needs x > 0. Halving the bit pattern roughly halves the logarithm, which gives the first guess
// for the two Newton steps.
float InvSqrt(float x)
{
    float y = FromBits(1597463007u - (Bits(x) >> 1));
    for (int i = 0; i < 2; i++)
        y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

float AsinPoly(float t)
{
    float t2 = t * t;
    return t * (0.9999548f + t2 * (0.16930342f + t2 * (0.051599987f + t2 * 0.10531246f)));
}

float AtanPoly(float t)
{
    float t2 = t * t;
    return t * (0.99978787f + t2 * (-0.3258084f + t2 * (0.15557866f + t2 * -0.044326555f)));
}

// x = m * 2^e with m in [1, 2).
float LogForm(float x, float ln2, const float *c)
{
    uint32_t u = Bits(x);
    int32_t e = static_cast<int32_t>((u >> 23) & 0xFF) - 127;
    float m = FromBits((u & 0x007FFFFFu) | 0x3F800000u);
    float p = c[7];
    for (int i = 6; i >= 0; i--)
        p = p * m + c[i];
    // `ln2` is the logarithm of 2 in the caller's base, so the log10 form passes 0.30103. For x =
    // 10, m = 1.25 and e = 3, giving 3 * 0.6931 + 0.2231 = 2.3026.
    return static_cast<float>(e) * ln2 + p;
}

}  // namespace

float ArmFftFabsfC(float x)
{
    return FromBits(Bits(x) & 0x7FFFFFFFu);
}

float ArmFftSinfC(float x)
{
    float ax = ArmFftFabsfC(x);
    int32_t q = static_cast<int32_t>(ax * 0.63661975f);
    int32_t b = q & 1;
    float r = ax - static_cast<float>(q) * kHalfPi;
    r = r - static_cast<float>(b) * kHalfPi;
    // An odd quadrant is measured back from its far end, which keeps r within a quarter turn of
    // zero and flips the sign. For x = 2, q = 1 and r = 2 - 3.1416 = -1.1416; the flip makes it
    // 1.1416, whose sine is 0.909.
    int32_t neg = b ^ (q >> 1) ^ (x < 0.0f ? 1 : 0);
    if (neg & 1)
        r = -r;
    float r2 = r * r;
    return r * (0.9999966f + r2 * (-0.16664831f + r2 * (0.00830636f + r2 * -0.00018365f)));
}

float ArmFftCosfC(float x)
{
    return ArmFftSinfC(static_cast<float>(static_cast<double>(x) + 1.5707963267948966));
}

float ArmFftAsinfC(float x)
{
    float ax = ArmFftFabsfC(x);
    float y;
    if (ax <= 0.5f) {
        y = AsinPoly(ax);
    } else {
        // Uses asin(x) = pi/2 - 2 asin(sqrt((1 - x) / 2)), so the polynomial never sees more than
        // 0.5. At |x| = 1, h is 0 and skips InvSqrt, which needs a positive argument.
        float h = (1.0f - ax) * 0.5f;
        float s = h > 0.0f ? Reciprocal(InvSqrt(h), 2) : 0.0f;
        y = kHalfPi - 2.0f * AsinPoly(s);
    }
    return x < 0.0f ? -y : y;
}

float ArmFftAcosfC(float x)
{
    return static_cast<float>(1.5707963267948966 - static_cast<double>(ArmFftAsinfC(x)));
}

float ArmFftAtan2fC(float y, float x)
{
    float ax = ArmFftFabsfC(x);
    float ay = ArmFftFabsfC(y);
    if (ay < kTiny || ax < kTiny) {
        if (ay < kTiny && x < -kTiny)
            return kPi;
        if (ax < kTiny && y > kTiny)
            return kHalfPi;
        // This axis reports 3/2 pi, whereas the general path below returns -pi/2 for directions
        // next to it.
        if (ax < kTiny && y < -kTiny)
            return 4.712389f;
        return 0.0f;
    }
    float a;
    if (ax < 1e-6f) {
        a = kHalfPi;
    } else {
        float t = ay * Reciprocal(ax, 2);
        // Above 1 the identity atan(t) = pi/2 - atan(1/t) keeps the polynomial argument within [0,
        // 1].
        a = t > 1.0f ? kHalfPi - AtanPoly(Reciprocal(t, 2)) : AtanPoly(t);
        if (x < 0.0f)
            a = kPi - a;
    }
    return y < 0.0f ? -a : a;
}

float ArmFftLogfC(float x)
{
    static const float c[8] = {-2.295615f,  5.1759124f, -5.686926f,   4.584459f,
                               -2.4707117f, 0.844007f,  -0.16525355f, 0.014127822f};
    return LogForm(x, 0.6931472f, c);
}

float ArmFftLog10fC(float x)
{
    static const float c[8] = {-0.99697286f, 2.2478702f,  -2.4698007f, 1.9910052f,
                               -1.0730164f,  0.36654758f, -0.0717687f, 0.006135635f};
    return LogForm(x, 0.30103f, c);
}

float ArmFftFloorfC(float x)
{
    float y = static_cast<float>(static_cast<int32_t>(x));
    // The cast truncates toward zero, so -2.5 becomes -2 and needs one less. x must fit in
    // int32_t.
    return x < y ? y - 1.0f : y;
}

float ArmFftFmodfC(float x, float y)
{
    // The quotient is truncated toward zero, so the result follows the sign of x: -7.3 and 2.5
    // give -2 and then -2.3. x / y must fit in int32_t.
    float r = Reciprocal(y, 4);
    return x - static_cast<float>(static_cast<int32_t>(x * r)) * y;
}
