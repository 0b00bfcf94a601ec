/*
 * GF(2^8) arithmetic of the matrix recovery code (polynomial 0x11D): the
 * exp/log tables, the 64 KiB product and quotient tables and the whole-packet
 * kernels. The product table is the reference path; where the processor has
 * SSSE3 (AVX2 for the many-source sum) the split-nibble kernels give the
 * same bytes from 32-byte tables derived from it.
 */
#include "matrix_fr_codec.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MATRIX_FR_X86 1
#endif

namespace {

constexpr u32 kFieldSize = 256;
constexpr u32 kFieldOrder = 255;
/* x^0 .. x^8 of x^8 + x^4 + x^3 + x^2 + 1. */
constexpr u8 kPolyBits[9] = { 1, 0, 1, 1, 1, 0, 0, 0, 1 };

/* lo[x] = c * x, hi[x] = c * (x << 4), x < 16. */
struct alignas(16) Nibbles {
    u8 lo[16];
    u8 hi[16];
};

void MakeNibbles(const u8 *mulRow, Nibbles *n)
{
    for (u32 x = 0; x < 16; ++x) {
        n->lo[x] = mulRow[x];
        n->hi[x] = mulRow[x << 4];
    }
}

#ifdef MATRIX_FR_X86
bool CpuSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

bool CpuAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

__attribute__((target("ssse3"))) inline __m128i MulVec(__m128i v, __m128i lo, __m128i hi, __m128i mask)
{
    const __m128i l = _mm_and_si128(v, mask);
    const __m128i h = _mm_and_si128(_mm_srli_epi64(v, 4), mask);
    return _mm_xor_si128(_mm_shuffle_epi8(lo, l), _mm_shuffle_epi8(hi, h));
}

/* Bytes done (a multiple of 16). */
__attribute__((target("ssse3"))) u32 MulAddSsse3(u8 *dst, const u8 *src, const Nibbles &n, u32 len)
{
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i *>(n.lo));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i *>(n.hi));
    u32 i = 0;
    for (; i + 32 <= len; i += 32) {
        __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 16));
        __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
        __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i + 16));
        d0 = _mm_xor_si128(d0, MulVec(s0, lo, hi, mask));
        d1 = _mm_xor_si128(d1, MulVec(s1, lo, hi, mask));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), d0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i + 16), d1);
    }
    for (; i + 16 <= len; i += 16) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm_xor_si128(d, MulVec(s, lo, hi, mask)));
    }
    return i;
}

/* dst ^= sum of n.t x src[t] over 32-byte columns; bytes done. */
__attribute__((target("avx2"))) u32 DotAddAvx2(u8 *dst, const Nibbles *n, const u8 *const *src, u32 count,
                                               u32 len)
{
    const __m256i mask = _mm256_set1_epi8(0x0F);
    u32 i = 0;
    for (; i + 64 <= len; i += 64) {
        __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i));
        __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i + 32));
        for (u32 t = 0; t < count; ++t) {
            const __m256i lo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(n[t].lo)));
            const __m256i hi = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(n[t].hi)));
            const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[t] + i));
            const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[t] + i + 32));
            const __m256i l0 = _mm256_and_si256(s0, mask);
            const __m256i h0 = _mm256_and_si256(_mm256_srli_epi64(s0, 4), mask);
            const __m256i l1 = _mm256_and_si256(s1, mask);
            const __m256i h1 = _mm256_and_si256(_mm256_srli_epi64(s1, 4), mask);
            a0 = _mm256_xor_si256(a0, _mm256_xor_si256(_mm256_shuffle_epi8(lo, l0), _mm256_shuffle_epi8(hi, h0)));
            a1 = _mm256_xor_si256(a1, _mm256_xor_si256(_mm256_shuffle_epi8(lo, l1), _mm256_shuffle_epi8(hi, h1)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), a0);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i + 32), a1);
    }
    for (; i + 32 <= len; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i));
        for (u32 t = 0; t < count; ++t) {
            const __m256i lo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(n[t].lo)));
            const __m256i hi = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(n[t].hi)));
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[t] + i));
            const __m256i h = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
            a = _mm256_xor_si256(a, _mm256_xor_si256(_mm256_shuffle_epi8(lo, _mm256_and_si256(s, mask)),
                                                     _mm256_shuffle_epi8(hi, h)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), a);
    }
    return i;
}
#endif

} // namespace

CauchyRS::CauchyRS(u32 degree)
{
    if (degree > 255) {
        return;
    }
    u8 mask = 1;
    exp_[8] = 0;
    for (u32 i = 0; i < 8; ++i, mask = (u8)(mask << 1)) {
        exp_[i] = mask;
        log_[exp_[i]] = (u8)i;
        if (kPolyBits[i] != 0) {
            exp_[8] ^= mask;
        }
    }
    log_[exp_[8]] = 8;
    for (u32 i = 9; i < kFieldOrder; ++i) {
        if (exp_[i - 1] & 0x80u) {
            exp_[i] = (u8)(exp_[8] ^ (u8)((exp_[i - 1] ^ 0x80u) << 1));
        } else {
            exp_[i] = (u8)(exp_[i - 1] << 1);
        }
        log_[exp_[i]] = (u8)i;
    }
    exp_[kFieldOrder] = 1;
    log_[0] = 0;
    static_assert(sizeof(kPolyBits) == 9, "x^0 .. x^8");
    mul_.assign((size_t)kFieldSize * kFieldSize, 0);
    div_.assign((size_t)kFieldSize * kFieldSize, 0);
    for (u32 a = 0; a < kFieldSize; ++a) {
        for (u32 b = 0; b < kFieldSize; ++b) {
            mul_[a * kFieldSize + b] = mul((u8)a, (u8)b);
            div_[a * kFieldSize + b] = div((u8)a, (u8)b);
        }
    }
    built_ = true;
}

u8 CauchyRS::mul(u8 a, u8 b) const
{
    if (a == 0 || b == 0) {
        return 0;
    }
    return exp_[((u32)log_[a] + log_[b]) % kFieldOrder];
}

u8 CauchyRS::div(u8 a, u8 b) const
{
    if (a == 0 || b == 0) {
        return 0;
    }
    int d = (int)log_[a] - (int)log_[b];
    if (d < 0) {
        d += (int)kFieldOrder;
    }
    return exp_[d];
}

void CauchyRS::matrix_add_list(u8 *dst, const u8 *src, u32 len) const
{
    u32 i = 0;
    for (; i + 8 <= len; i += 8) {
        u64 d;
        u64 s;
        memcpy(&d, dst + i, 8);
        memcpy(&s, src + i, 8);
        d ^= s;
        memcpy(dst + i, &d, 8);
    }
    for (; i < len; ++i) {
        dst[i] ^= src[i];
    }
}

void CauchyRS::matrix_multiply_add_list_table(u8 *dst, u8 c, const u8 *src, u32 len) const
{
    if (c == 0) {
        return;
    }
    if (c == 1) {
        matrix_add_list(dst, src, len);
        return;
    }
    const u8 *row = &mul_[(size_t)c * kFieldSize];
    u32 i = 0;
    for (; i + 4 <= len; i += 4) {
        dst[i] ^= row[src[i]];
        dst[i + 1] ^= row[src[i + 1]];
        dst[i + 2] ^= row[src[i + 2]];
        dst[i + 3] ^= row[src[i + 3]];
    }
    for (; i < len; ++i) {
        dst[i] ^= row[src[i]];
    }
}

void CauchyRS::matrix_multiply_add_list_nibble(u8 *dst, u8 c, const u8 *src, u32 len) const
{
    if (c == 0) {
        return;
    }
    if (c == 1) {
        matrix_add_list(dst, src, len);
        return;
    }
    u32 done = 0;
#ifdef MATRIX_FR_X86
    if (len >= 16 && CpuSsse3()) {
        Nibbles n;
        MakeNibbles(&mul_[(size_t)c * kFieldSize], &n);
        done = MulAddSsse3(dst, src, n, len);
    }
#endif
    matrix_multiply_add_list_table(dst + done, c, src + done, len - done);
}

void CauchyRS::matrix_multiply_add_list(u8 *dst, u8 c, const u8 *src, u32 len) const
{
    matrix_multiply_add_list_nibble(dst, c, src, len);
}

bool CauchyRS::HaveSplitNibble()
{
#ifdef MATRIX_FR_X86
    return CpuSsse3();
#else
    return false;
#endif
}

void CauchyRS::matrix_dot_add_list_table(u8 *dst, const u8 *coefs, const u8 *const *srcs, u32 count, u32 len) const
{
    for (u32 t = 0; t < count; ++t) {
        matrix_multiply_add_list_table(dst, coefs[t], srcs[t], len);
    }
}

void CauchyRS::matrix_dot_add_list(u8 *dst, const u8 *coefs, const u8 *const *srcs, u32 count, u32 len) const
{
#ifdef MATRIX_FR_X86
    if (len >= 32 && count > 1 && CpuAvx2()) {
        constexpr u32 kBatch = 32;
        Nibbles n[kBatch];
        const u8 *src[kBatch];
        u32 t = 0;
        while (t < count) {
            u32 used = 0;
            for (; t < count && used < kBatch; ++t) {
                if (coefs[t] == 0) {
                    continue;
                }
                MakeNibbles(&mul_[(size_t)coefs[t] * kFieldSize], &n[used]);
                src[used++] = srcs[t];
            }
            const u32 done = DotAddAvx2(dst, n, src, used, len);
            for (u32 u = 0; u < used; ++u) {
                /* lo[1] is the coefficient itself. */
                matrix_multiply_add_list_table(dst + done, n[u].lo[1], src[u] + done, len - done);
            }
        }
        return;
    }
#endif
    for (u32 t = 0; t < count; ++t) {
        matrix_multiply_add_list(dst, coefs[t], srcs[t], len);
    }
}
