/*
 * GF(2^8) arithmetic of the matrix recovery code (polynomial 0x11D): the
 * exp/log tables, the 64 KiB product and quotient tables and the whole-packet
 * kernels. The product table is the reference path; where the processor has
 * SSSE3 (AVX2 for the many-source sum) the split-nibble kernels give the
 * same bytes from 32-byte tables derived from it (the single-source kernel
 * is the RS code's, over the same field).
 */
#include "matrix_fr_codec.h"

#include "ec_rs_code.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MATRIX_FR_X86 1
#endif

namespace {

constexpr u32 kFieldSize = 256;
// The nonzero elements form one cycle of 255 powers of x, so exponents wrap modulo 255, not 256.
constexpr u32 kFieldOrder = 255;
/* x^0 .. x^8 of x^8 + x^4 + x^3 + x^2 + 1. */
constexpr u8 kPolyBits[9] = { 1, 0, 1, 1, 1, 0, 0, 0, 1 };

#ifdef MATRIX_FR_X86
bool CpuAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

/* dst[d] ^= sum over t of c(d, t) x src[t] over 64-byte columns, D outputs
 * per pass so that every source is read once for D outputs. tab holds per
 * (d, t) the 16 products c x 0..15 twice, then c x 16·0..15 twice (64
 * bytes, the split-nibble tables in both lanes). Bytes done. */
template <u32 D>
__attribute__((target("avx2"))) u32 DotRowsAvx2(u8 *const *dst, const u8 *tab, const u8 *const *src, u32 count,
                                                u32 len)
{
    const __m256i mask = _mm256_set1_epi8(0x0F);
    u32 i = 0;
    // Stops at the last whole 64-byte column: a len of 100 returns 64, and the caller must deal
    // with the other 36 bytes.
    for (; i + 64 <= len; i += 64) {
        __m256i a0[D];
        __m256i a1[D];
#pragma GCC unroll 4
        for (u32 d = 0; d < D; ++d) {
            a0[d] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst[d] + i));
            a1[d] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst[d] + i + 32));
        }
        const u8 *t0 = tab;
        for (u32 t = 0; t < count; ++t) {
            const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[t] + i));
            const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[t] + i + 32));
            const __m256i l0 = _mm256_and_si256(s0, mask);
            // The 64-bit shift drags bits of the neighbouring byte into each upper nibble; the
            // mask removes them and leaves a shuffle index of 0 to 15.
            const __m256i h0 = _mm256_and_si256(_mm256_srli_epi64(s0, 4), mask);
            const __m256i l1 = _mm256_and_si256(s1, mask);
            const __m256i h1 = _mm256_and_si256(_mm256_srli_epi64(s1, 4), mask);
    #pragma GCC unroll 4
        for (u32 d = 0; d < D; ++d) {
                // Tables lie output by output: with count 3, output 2 and source 1 start at 2 x 3
                // x 64 + 64 = 448. The loads below are aligned ones and fault unless tab sits on a
                // 32-byte boundary.
                const u8 *e = t0 + (size_t)d * count * 64u;
                const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i *>(e));
                const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i *>(e + 32));
                // Multiplication distributes over XOR, so c x s is the product of the low nibble
                // XORed with the product of the high nibble, one shuffle each.
                a0[d] = _mm256_xor_si256(a0[d], _mm256_xor_si256(_mm256_shuffle_epi8(lo, l0), _mm256_shuffle_epi8(hi, h0)));
                a1[d] = _mm256_xor_si256(a1[d], _mm256_xor_si256(_mm256_shuffle_epi8(lo, l1), _mm256_shuffle_epi8(hi, h1)));
            }
            t0 += 64;
        }
#pragma GCC unroll 4
        for (u32 d = 0; d < D; ++d) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst[d] + i), a0[d]);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst[d] + i + 32), a1[d]);
        }
    }
    return i;
}

/* DotRowsAvx2 for a group of 1 to 4 outputs. */
u32 DotRowsGroup(u32 g, u8 *const *dst, const u8 *tab, const u8 *const *src, u32 count, u32 len)
{
    switch (g) {
    case 4:
        return DotRowsAvx2<4>(dst, tab, src, count, len);
    case 3:
        return DotRowsAvx2<3>(dst, tab, src, count, len);
    case 2:
        return DotRowsAvx2<2>(dst, tab, src, count, len);
    default:
        return DotRowsAvx2<1>(dst, tab, src, count, len);
    }
}
#endif

} // namespace

CauchyRS::CauchyRS(u32 degree)
{
    // A degree above 255 returns before the tables are filled and before built_ is set.
    if (degree > 255) {
        return;
    }
    u8 mask = 1;
    exp_[8] = 0;
    // exp_[0] to exp_[7] are the single bits 1 to 0x80. exp_[8] collects the polynomial terms
    // below x^8, 1 + 4 + 8 + 16 = 0x1D, which is what x^8 reduces to.
    for (u32 i = 0; i < 8; ++i, mask = (u8)(mask << 1)) {
        exp_[i] = mask;
        log_[exp_[i]] = (u8)i;
        if (kPolyBits[i] != 0) {
            exp_[8] ^= mask;
        }
    }
    log_[exp_[8]] = 8;
    for (u32 i = 9; i < kFieldOrder; ++i) {
        // Multiplying by x shifts left, and a bit leaving at the top is folded back as 0x1D: 0x74
        // gives 0xE8, and 0xE8 gives (0x68 << 1) ^ 0x1D = 0xCD.
        if (exp_[i - 1] & 0x80u) {
            exp_[i] = (u8)(exp_[8] ^ (u8)((exp_[i - 1] ^ 0x80u) << 1));
        } else {
            exp_[i] = (u8)(exp_[i - 1] << 1);
        }
        log_[exp_[i]] = (u8)i;
    }
    exp_[kFieldOrder] = 1;
    // Zero has no logarithm. This entry is a filler, which is why mul and div test for zero before
    // looking anything up.
    log_[0] = 0;
    static_assert(sizeof(kPolyBits) == 9, "x^0 .. x^8");
    // mul and div read the exp and log tables, so those must be complete before this fill.
    mul_.assign((size_t)kFieldSize * kFieldSize, 0);
    div_.assign((size_t)kFieldSize * kFieldSize, 0);
    for (u32 a = 0; a < kFieldSize; ++a) {
        for (u32 b = 0; b < kFieldSize; ++b) {
            mul_[a * kFieldSize + b] = mul((u8)a, (u8)b);
            div_[a * kFieldSize + b] = div((u8)a, (u8)b);
        }
    }
    // Entry c * 16 + 3 holds c x 0x30. The low nibble needs no such table, because its products
    // are the first 16 entries of c's row in mul_.
    hiTab_.assign((size_t)kFieldSize * 16, 0);
    for (u32 c = 0; c < kFieldSize; ++c) {
        for (u32 x = 0; x < 16; ++x) {
            hiTab_[c * 16 + x] = mul_[c * kFieldSize + (x << 4)];
        }
    }
    built_ = true;
}

u8 CauchyRS::mul(u8 a, u8 b) const
{
    if (a == 0 || b == 0) {
        return 0;
    }
    // 2 x 0x80 gives logs 1 + 7 = 8, and exp_[8] is 0x1D. The sum can reach 508, hence the
    // widening and the modulo.
    return exp_[((u32)log_[a] + log_[b]) % kFieldOrder];
}

u8 CauchyRS::div(u8 a, u8 b) const
{
    if (a == 0 || b == 0) {
        return 0;
    }
    int d = (int)log_[a] - (int)log_[b];
    // 1 / 2 gives 0 - 1 = -1, wrapped to 254, and exp_[254] is 0x8E, the inverse of 2.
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
        // Copying through memcpy allows unaligned pointers, and XOR gives the same bytes in either
        // byte order.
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
    /* The RS code's split-nibble kernel: the same field, so the same bytes. */
    EcRsMulAddSsse3(dst, src, c, len);
}

void CauchyRS::matrix_multiply_add_list(u8 *dst, u8 c, const u8 *src, u32 len) const
{
    matrix_multiply_add_list_nibble(dst, c, src, len);
}

bool CauchyRS::HaveSplitNibble()
{
    return EcRsHaveSsse3();
}

void CauchyRS::matrix_dot_add_rows_table(u8 *const *dsts, u32 nDst, const u8 *coefs, u32 stride,
                                         const u8 *const *srcs, u32 count, u32 len) const
{
    // Products are XORed into what dsts already holds, so a caller who wants the bare sum must
    // zero them first. Row d of the coefficients starts at d * stride.
    for (u32 d = 0; d < nDst; ++d) {
        for (u32 t = 0; t < count; ++t) {
            matrix_multiply_add_list_table(dsts[d], coefs[(size_t)d * stride + t], srcs[t], len);
        }
    }
}

void CauchyRS::matrix_dot_add_rows(u8 *const *dsts, u32 nDst, const u8 *coefs, u32 stride, const u8 *const *srcs,
                                   u32 count, u32 len) const
{
    u32 done = 0;
#ifdef MATRIX_FR_X86
    if (len >= 64 && count > 0 && CpuAvx2()) {
        constexpr u32 kGroup = 4;
        /* Split-nibble tables of one group of outputs, 64 bytes each. */
        std::vector<u8> &tab = dotTables_;
        // The scratch buffers are members, so one object can serve one call at a time. The 32
        // spare bytes leave room for the alignment below.
        tab.resize((size_t)kGroup * count * 64u + 32u);
        // An address ending in 0x10 moves up by 16 bytes, an aligned one by 0, and the largest
        // move is 31.
        u8 *base = tab.data() + ((32u - ((uintptr_t)tab.data() & 31u)) & 31u);
        /* The last len % 64 bytes of every source, zero-padded to a whole
         * 64-byte column, so that the tail takes the same kernel. */
        const u32 whole = len & ~63u;
        const u32 rest = len - whole;
        // The padded source tails serve every group of outputs, so they are built once, ahead of
        // the group loop.
        if (rest > 0) {
            dotTail_.assign((size_t)count * 64u, 0);
            dotTailSrc_.resize(count);
            for (u32 t = 0; t < count; ++t) {
                memcpy(&dotTail_[(size_t)t * 64u], srcs[t] + whole, rest);
                dotTailSrc_[t] = &dotTail_[(size_t)t * 64u];
            }
        }
        for (u32 d = 0; d < nDst; d += kGroup) {
            const u32 g = std::min(kGroup, nDst - d);
            for (u32 e = 0; e < g; ++e) {
                for (u32 t = 0; t < count; ++t) {
                    const u32 c = coefs[(size_t)(d + e) * stride + t];
                    u8 *p = base + ((size_t)e * count + t) * 64u;
                    // The byte shuffle looks up within each 128-bit lane, so each 16-byte table is
                    // stored twice. The order must match the offsets DotRowsAvx2 reads from.
                    memcpy(p, &mul_[(size_t)c * kFieldSize], 16);
                    memcpy(p + 16, &mul_[(size_t)c * kFieldSize], 16);
                    memcpy(p + 32, &hiTab_[(size_t)c * 16], 16);
                    memcpy(p + 48, &hiTab_[(size_t)c * 16], 16);
                }
            }
            done = DotRowsGroup(g, dsts + d, base, srcs, count, len);
            if (rest > 0) {
                // The kernel writes 64 bytes, which would run past the end of the output, so it
                // works on a local copy and just rest bytes go back.
                u8 tailDst[kGroup][64];
                u8 *tailPtr[kGroup];
                for (u32 e = 0; e < g; ++e) {
                    memcpy(tailDst[e], dsts[d + e] + whole, rest);
                    tailPtr[e] = tailDst[e];
                }
                DotRowsGroup(g, tailPtr, base, dotTailSrc_.data(), count, 64);
                for (u32 e = 0; e < g; ++e) {
                    memcpy(dsts[d + e] + whole, tailDst[e], rest);
                }
                done = len;
            }
        }
    }
#endif
    // The vector path ends here, since either len is a multiple of 64 or the padded tail has
    // finished it. Otherwise done is 0 and the rows are summed source by source.
    if (done == len) {
        return;
    }
    for (u32 d = 0; d < nDst; ++d) {
        for (u32 t = 0; t < count; ++t) {
            if (done == 0) {
                matrix_multiply_add_list(dsts[d], coefs[(size_t)d * stride + t], srcs[t], len);
            } else {
                matrix_multiply_add_list_table(dsts[d] + done, coefs[(size_t)d * stride + t], srcs[t] + done,
                                               len - done);
            }
        }
    }
}
