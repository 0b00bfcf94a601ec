/*
 * GF(2^8) arithmetic, the generator polynomials, the shift-register encoder and
 * the erasure solve of the RS mode. The log/antilog tables are the reference
 * path; constant x vector multiply-adds also have an SSSE3 path (two 16-entry
 * product tables per constant, indexed by the low and high nibble; the
 * encoder step also runs them 32 bytes wide with AVX2 and 64 bytes wide with
 * AVX-512BW, the widest the processor has; the erasure solve builds every
 * lost row in one 32-byte pass with AVX2, or 64 bytes wide with GFNI's affine
 * products), which the tests hold to the table path byte for byte.
 */
#include "ec_rs_code.h"

#include <array>
#include <cstddef>
#include <cassert>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define EC_RS_X86 1
#endif

namespace {

struct Tables {
    uint8_t exp[512];
    uint8_t log[256];
    Tables() {
        unsigned x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = static_cast<uint8_t>(x);
            log[x] = static_cast<uint8_t>(i);
            x <<= 1;
            if (x & 0x100) {
                x ^= 0x11D;
            }
        }
        for (int i = 255; i < 512; ++i) {
            exp[i] = exp[i - 255];
        }
        log[0] = 0; /* never read: zero is tested first */
    }
};

const Tables &T() {
    static const Tables t;
    return t;
}

/* Products of c with every low nibble and every high nibble. */
struct NibbleTables {
    alignas(16) uint8_t lo[16];
    alignas(16) uint8_t hi[16];
};

/* c times each bit by doubling, then every nibble by linearity. */
void MakeNibbles(uint8_t c, NibbleTables *n) {
    uint8_t bit[8];
    unsigned v = c;
    for (int i = 0; i < 8; ++i) {
        bit[i] = static_cast<uint8_t>(v);
        v <<= 1;
        if (v & 0x100) {
            v ^= 0x11D;
        }
    }
    n->lo[0] = 0;
    n->hi[0] = 0;
    for (unsigned x = 1; x < 16; ++x) {
        const unsigned low = static_cast<unsigned>(__builtin_ctz(x));
        n->lo[x] = static_cast<uint8_t>(n->lo[x & (x - 1)] ^ bit[low]);
        n->hi[x] = static_cast<uint8_t>(n->hi[x & (x - 1)] ^ bit[low + 4]);
    }
}

/* The same tables repeated in every 16-byte lane of a 64-byte vector, so
 * the wide kernels load them whole. */
struct WideNibbles {
    alignas(64) uint8_t lo[64];
    alignas(64) uint8_t hi[64];
};

void MakeWide(const NibbleTables &n, WideNibbles *w) {
    for (unsigned lane = 0; lane < sizeof(w->lo); lane += sizeof(n.lo)) {
        memcpy(w->lo + lane, n.lo, sizeof(n.lo));
        memcpy(w->hi + lane, n.hi, sizeof(n.hi));
    }
}

#ifdef EC_RS_X86
__attribute__((target("ssse3"))) inline __m128i MulVec(__m128i v, __m128i lo, __m128i hi, __m128i mask) {
    const __m128i l = _mm_and_si128(v, mask);
    const __m128i h = _mm_and_si128(_mm_srli_epi64(v, 4), mask);
    return _mm_xor_si128(_mm_shuffle_epi8(lo, l), _mm_shuffle_epi8(hi, h));
}

__attribute__((target("ssse3"))) size_t MulAddSsse3(uint8_t *dst, const uint8_t *src, const NibbleTables &n,
                                                    size_t len) {
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i *>(n.lo));
    const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i *>(n.hi));
    size_t i = 0;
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

/* The encoder step over 16-byte columns: f is loaded once per column and
 * folded into every check vector. */
__attribute__((target("ssse3"))) size_t EncodeColumnsSsse3(uint8_t *const *checks, uint32_t twoT,
                                                           const NibbleTables *g, const uint8_t *data,
                                                           uint32_t dataLen, size_t len) {
    const __m128i mask = _mm_set1_epi8(0x0F);
    /* a copy the stores cannot alias, so the pointers stay in registers */
    uint8_t *chk[EC_RS_MAX_CHK_NUM];
    memcpy(chk, checks, twoT * sizeof(*chk));
    size_t b = 0;
    for (; b + 16 <= len; b += 16) {
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chk[0] + b));
        if (b + 16 <= dataLen) {
            f = _mm_xor_si128(f, _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + b)));
        } else if (b < dataLen) {
            alignas(16) uint8_t tail[16] = {};
            memcpy(tail, data + b, dataLen - b);
            f = _mm_xor_si128(f, _mm_load_si128(reinterpret_cast<const __m128i *>(tail)));
        }
        for (uint32_t j = 0; j + 1 < twoT; ++j) {
            const NibbleTables &n = g[twoT - 1 - j];
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chk[j + 1] + b));
            c = _mm_xor_si128(c, MulVec(f, _mm_load_si128(reinterpret_cast<const __m128i *>(n.lo)),
                                        _mm_load_si128(reinterpret_cast<const __m128i *>(n.hi)), mask));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(chk[j + 1] + b), c);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(chk[0] + b),
                         MulVec(f, _mm_load_si128(reinterpret_cast<const __m128i *>(g[0].lo)),
                                _mm_load_si128(reinterpret_cast<const __m128i *>(g[0].hi)), mask));
    }
    return b;
}

/* One lost vector from all received ones, a 16-byte column at a time. */
__attribute__((target("ssse3"))) size_t SolveColumnsSsse3(uint8_t *out, uint8_t *const *symbols,
                                                          const uint8_t *recv, uint32_t recvNum,
                                                          const NibbleTables *coef, size_t len) {
    const __m128i mask = _mm_set1_epi8(0x0F);
    size_t b = 0;
    for (; b + 16 <= len; b += 16) {
        __m128i acc = _mm_setzero_si128();
        for (uint32_t r = 0; r < recvNum; ++r) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(symbols[recv[r]] + b));
            acc = _mm_xor_si128(acc, MulVec(s, _mm_load_si128(reinterpret_cast<const __m128i *>(coef[r].lo)),
                                            _mm_load_si128(reinterpret_cast<const __m128i *>(coef[r].hi)), mask));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + b), acc);
    }
    return b;
}

/*
 * The encoder step 32 bytes wide (AVX2) and 64 bytes wide (AVX-512BW), the
 * nibble tables repeated in every 16-byte lane. 2t is a template argument
 * so the tables stay in registers. Every check vector is read and written
 * once per step, so the step first runs up to the next vector boundary when
 * the check buffers share one misalignment (buffers of one pool do): the
 * rest of their loads and stores then never split a cache line. The
 * 64-byte column loads every check before it stores one: buffers of one
 * pool lie 2048 bytes apart, and a load 4 KiB from an earlier store of the
 * column waits on it as if they overlapped (the AVX2 column has too few
 * registers to hold them). Columns wholly inside the data run plain; the
 * others (the head, data ending inside a column or before it, a short last
 * column) take a zero-padded copy (AVX2) or masked loads and stores
 * (AVX-512), so every length runs on the same kernel.
 */
template <size_t Width>
size_t HeadToAlign(uint8_t *const *c, uint32_t twoT, size_t len) {
    const uintptr_t mis = reinterpret_cast<uintptr_t>(c[0]) & (Width - 1);
    for (uint32_t j = 1; j < twoT; ++j) {
        if ((reinterpret_cast<uintptr_t>(c[j]) & (Width - 1)) != mis) {
            return 0;
        }
    }
    const size_t head = mis == 0 ? 0 : Width - mis;
    return head < len ? head : len;
}

template <uint32_t TwoT>
__attribute__((target("avx2"), always_inline)) inline void ColumnAvx2(uint8_t *const *c, size_t b, __m256i f,
                                                                     const __m256i *lo, const __m256i *hi,
                                                                     __m256i mask) {
    const __m256i l = _mm256_and_si256(f, mask);
    const __m256i h = _mm256_and_si256(_mm256_srli_epi64(f, 4), mask);
#pragma GCC unroll 12
    for (uint32_t j = 0; j + 1 < TwoT; ++j) {
        const uint32_t gi = TwoT - 1 - j;
        __m256i *d = reinterpret_cast<__m256i *>(c[j + 1] + b);
        const __m256i p = _mm256_xor_si256(_mm256_shuffle_epi8(lo[gi], l), _mm256_shuffle_epi8(hi[gi], h));
        _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), p));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(c[0] + b),
                        _mm256_xor_si256(_mm256_shuffle_epi8(lo[0], l), _mm256_shuffle_epi8(hi[0], h)));
}

/* n bytes at b (the head, the column the data ends in, a short last
 * column) through zero-padded copies. */
template <uint32_t TwoT>
__attribute__((target("avx2"))) void PaddedColumnAvx2(uint8_t *const *c, size_t b, size_t n, const uint8_t *data,
                                                      size_t dataLen, const __m256i *lo, const __m256i *hi,
                                                      __m256i mask) {
    alignas(32) uint8_t pad[TwoT + 1][32] = {};
    uint8_t *p[TwoT];
    for (uint32_t j = 0; j < TwoT; ++j) {
        memcpy(pad[j], c[j] + b, n);
        p[j] = pad[j];
    }
    if (b < dataLen) {
        memcpy(pad[TwoT], data + b, dataLen - b < n ? dataLen - b : n);
    }
    const __m256i f = _mm256_xor_si256(_mm256_load_si256(reinterpret_cast<const __m256i *>(pad[0])),
                                       _mm256_load_si256(reinterpret_cast<const __m256i *>(pad[TwoT])));
    ColumnAvx2<TwoT>(p, 0, f, lo, hi, mask);
    for (uint32_t j = 0; j < TwoT; ++j) {
        memcpy(c[j] + b, pad[j], n);
    }
}

template <uint32_t TwoT>
__attribute__((target("avx2"))) void EncodeAvx2(uint8_t *const *chk, const WideNibbles *g, const uint8_t *data,
                                                size_t dataLen, size_t len) {
    constexpr size_t kW = 32;
    const __m256i mask = _mm256_set1_epi8(0x0F);
    __m256i lo[TwoT], hi[TwoT];
    /* a copy the stores cannot alias, so the pointers stay in registers */
    uint8_t *c[TwoT];
    for (uint32_t i = 0; i < TwoT; ++i) {
        c[i] = chk[i];
        lo[i] = _mm256_load_si256(reinterpret_cast<const __m256i *>(g[i].lo));
        hi[i] = _mm256_load_si256(reinterpret_cast<const __m256i *>(g[i].hi));
    }
    const size_t dataEnd = dataLen < len ? dataLen : len;
    size_t b = HeadToAlign<kW>(c, TwoT, len);
    if (b != 0) {
        PaddedColumnAvx2<TwoT>(c, 0, b, data, dataLen, lo, hi, mask);
    }
    for (; b + kW <= dataEnd; b += kW) {
        const __m256i f = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(c[0] + b)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + b)));
        ColumnAvx2<TwoT>(c, b, f, lo, hi, mask);
    }
    while (b < len) {
        const size_t n = len - b < kW ? len - b : kW;
        if (n == kW && b >= dataLen) {
            ColumnAvx2<TwoT>(c, b, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c[0] + b)), lo, hi, mask);
        } else {
            PaddedColumnAvx2<TwoT>(c, b, n, data, dataLen, lo, hi, mask);
        }
        b += n;
    }
}

constexpr size_t kAvx512 = 64;

__attribute__((target("avx512f,avx512bw"), always_inline)) inline __mmask64 FirstBytes(size_t n) {
    return n >= kAvx512 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

template <uint32_t TwoT, bool Masked>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void ColumnAvx512(uint8_t *const *c, size_t b,
                                                                                  __m512i f, const __m512i *lo,
                                                                                  const __m512i *hi, __m512i mask,
                                                                                  __mmask64 m) {
    const __m512i l = _mm512_and_si512(f, mask);
    /* the zero-masked form with every lane on: the plain one reads an
     * undefined vector that GCC 12 warns about */
    const __m512i h = _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, f, 4), mask);
    __m512i olds[TwoT];
#pragma GCC unroll 12
    for (uint32_t j = 0; j + 1 < TwoT; ++j) {
        uint8_t *d = c[j + 1] + b;
        olds[j] = Masked ? _mm512_maskz_loadu_epi8(m, d) : _mm512_loadu_si512(d);
    }
#pragma GCC unroll 12
    for (uint32_t j = 0; j + 1 < TwoT; ++j) {
        const uint32_t gi = TwoT - 1 - j;
        uint8_t *d = c[j + 1] + b;
        const __m512i old = olds[j];
        /* 0x96: old ^ low product ^ high product */
        const __m512i v =
            _mm512_ternarylogic_epi64(old, _mm512_shuffle_epi8(lo[gi], l), _mm512_shuffle_epi8(hi[gi], h), 0x96);
        if (Masked) {
            _mm512_mask_storeu_epi8(d, m, v);
        } else {
            _mm512_storeu_si512(d, v);
        }
    }
    const __m512i v = _mm512_xor_si512(_mm512_shuffle_epi8(lo[0], l), _mm512_shuffle_epi8(hi[0], h));
    if (Masked) {
        _mm512_mask_storeu_epi8(c[0] + b, m, v);
    } else {
        _mm512_storeu_si512(c[0] + b, v);
    }
}

/* n bytes at b under a mask, data past dataLen read as zero. The vectors
 * start shift bytes before b, so that a head of n = 64 - shift bytes up to
 * the vector boundary touches one cache line (the masked-off bytes are
 * never read or written). */
template <uint32_t TwoT>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void MaskedColumnAvx512(
    uint8_t *const *c, size_t b, size_t n, size_t shift, const uint8_t *data, size_t dataLen, const __m512i *lo,
    const __m512i *hi, __m512i mask) {
    uint8_t *p[TwoT];
    for (uint32_t j = 0; j < TwoT; ++j) {
        p[j] = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(c[j] + b) - shift);
    }
    const __mmask64 m = FirstBytes(n) << shift;
    __m512i f = _mm512_maskz_loadu_epi8(m, p[0]);
    if (b < dataLen) {
        const size_t dn = dataLen - b < n ? dataLen - b : n;
        const auto *d = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(data + b) - shift);
        f = _mm512_xor_si512(f, _mm512_maskz_loadu_epi8(FirstBytes(dn) << shift, d));
    }
    ColumnAvx512<TwoT, true>(p, 0, f, lo, hi, mask, m);
}

template <uint32_t TwoT>
__attribute__((target("avx512f,avx512bw"))) void EncodeAvx512(uint8_t *const *chk, const WideNibbles *g,
                                                              const uint8_t *data, size_t dataLen, size_t len) {
    const __m512i mask = _mm512_set1_epi8(0x0F);
    __m512i lo[TwoT], hi[TwoT];
    uint8_t *c[TwoT];
    for (uint32_t i = 0; i < TwoT; ++i) {
        c[i] = chk[i];
        lo[i] = _mm512_load_si512(g[i].lo);
        hi[i] = _mm512_load_si512(g[i].hi);
    }
    const size_t dataEnd = dataLen < len ? dataLen : len;
    size_t b = HeadToAlign<kAvx512>(c, TwoT, len);
    if (b != 0) {
        MaskedColumnAvx512<TwoT>(c, 0, b, reinterpret_cast<uintptr_t>(c[0]) & (kAvx512 - 1), data, dataLen, lo, hi,
                                 mask);
    }
    for (; b + kAvx512 <= dataEnd; b += kAvx512) {
        const __m512i f = _mm512_xor_si512(_mm512_loadu_si512(c[0] + b), _mm512_loadu_si512(data + b));
        ColumnAvx512<TwoT, false>(c, b, f, lo, hi, mask, 0);
    }
    for (; b < len; b += kAvx512) {
        MaskedColumnAvx512<TwoT>(c, b, len - b < kAvx512 ? len - b : kAvx512, 0, data, dataLen, lo, hi, mask);
    }
}

/*
 * The solve 32 bytes wide, every lost row in one pass: each received vector
 * is loaded once per column and folded into the accumulators of all lost
 * rows (their number is a template argument, so they stay in registers),
 * and each lost vector is stored once per column. coef holds the nibble
 * tables received-major: coef[r * Lost + l]. A last column shorter than 32
 * bytes runs on the 32 bytes that end at len: a lost vector is only written,
 * from received ones, so the bytes it shares with the column before come
 * out the same again. len >= 32.
 */
static_assert(sizeof(NibbleTables) == 32 && offsetof(NibbleTables, hi) == 16, "one 32-byte vector, low then high");

/* MakeNibbles as one vector: the low lane holds c, the high lane c * 16,
 * each doubled three times; lane byte x takes the XOR of the powers its
 * bits select. */
__attribute__((target("avx2"))) inline void MakeNibblesAvx2(uint8_t c, NibbleTables *n) {
    const __m256i x = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
                                       8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i poly = _mm256_set1_epi8(0x1D);
    unsigned c16 = c;
    for (int i = 0; i < 4; ++i) {
        c16 = (c16 << 1) ^ ((c16 & 0x80) != 0 ? 0x11Du : 0u);
    }
    __m256i v = _mm256_set_m128i(_mm_set1_epi8(static_cast<char>(c16)), _mm_set1_epi8(static_cast<char>(c)));
    __m256i t = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        const __m256i bit = _mm256_set1_epi8(static_cast<char>(1 << i));
        t = _mm256_xor_si256(t, _mm256_and_si256(v, _mm256_cmpeq_epi8(_mm256_and_si256(x, bit), bit)));
        v = _mm256_xor_si256(_mm256_add_epi8(v, v),
                             _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_setzero_si256(), v), poly));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(n), t);
}

template <uint32_t Lost>
__attribute__((target("avx2"))) void SolveAvx2(uint8_t *const *out, const uint8_t *const *src, uint32_t recvNum,
                                               const NibbleTables *coef, size_t len) {
    assert(len >= 32);
    const __m256i mask = _mm256_set1_epi8(0x0F);
    size_t b = 0;
    for (;;) {
        if (b + 32 > len) {
            b = len - 32;
        }
        __m256i acc[Lost];
#pragma GCC unroll 12
        for (uint32_t l = 0; l < Lost; ++l) {
            acc[l] = _mm256_setzero_si256();
        }
        for (uint32_t r = 0; r < recvNum; ++r) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[r] + b));
            const __m256i lo = _mm256_and_si256(s, mask);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
            const NibbleTables *c = coef + static_cast<size_t>(r) * Lost;
#pragma GCC unroll 12
            for (uint32_t l = 0; l < Lost; ++l) {
                const __m256i tl = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(c[l].lo)));
                const __m256i th = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(c[l].hi)));
                acc[l] = _mm256_xor_si256(acc[l],
                                          _mm256_xor_si256(_mm256_shuffle_epi8(tl, lo), _mm256_shuffle_epi8(th, hi)));
            }
        }
#pragma GCC unroll 12
        for (uint32_t l = 0; l < Lost; ++l) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out[l] + b), acc[l]);
        }
        if (b + 32 >= len) {
            return;
        }
        b += 32;
    }
}

/*
 * The solve 64 bytes wide with GFNI: a product by a constant is linear over
 * GF(2), so it is one affine transform of each byte by the constant's 8x8
 * bit matrix (AffineOf). The pass is SolveAvx2's: each received vector is
 * loaded once per column and folded into every lost row's accumulator, and a
 * last column shorter than 64 bytes runs on the 64 bytes that end at len.
 * coef holds the matrices received-major: coef[r * Lost + l]. len >= 64.
 */
template <uint32_t Lost>
__attribute__((target("avx512f,avx512bw,gfni"))) void SolveGfni(uint8_t *const *out, const uint8_t *const *src,
                                                               uint32_t recvNum, const uint64_t *coef, size_t len) {
    assert(len >= kAvx512);
    size_t b = 0;
    for (;;) {
        if (b + kAvx512 > len) {
            b = len - kAvx512;
        }
        __m512i acc[Lost];
#pragma GCC unroll 12
        for (uint32_t l = 0; l < Lost; ++l) {
            acc[l] = _mm512_setzero_si512();
        }
        for (uint32_t r = 0; r < recvNum; ++r) {
            const __m512i s = _mm512_loadu_si512(src[r] + b);
            const uint64_t *c = coef + static_cast<size_t>(r) * Lost;
#pragma GCC unroll 12
            for (uint32_t l = 0; l < Lost; ++l) {
                const __m512i m = _mm512_set1_epi64(static_cast<long long>(c[l]));
                acc[l] = _mm512_xor_si512(acc[l], _mm512_gf2p8affine_epi64_epi8(s, m, 0));
            }
        }
#pragma GCC unroll 12
        for (uint32_t l = 0; l < Lost; ++l) {
            _mm512_storeu_si512(out[l] + b, acc[l]);
        }
        if (b + kAvx512 >= len) {
            return;
        }
        b += kAvx512;
    }
}

/* The matrix of a product by c: byte 7 - i selects the input bits whose
 * products by c have bit i set (GF2P8AFFINEQB takes output bit i from the
 * parity of byte 7 - i and the input). */
uint64_t MakeAffine(uint8_t c) {
    uint8_t bit[8];
    unsigned v = c;
    for (int j = 0; j < 8; ++j) {
        bit[j] = static_cast<uint8_t>(v);
        v = (v << 1) ^ ((v & 0x80) != 0 ? 0x11Du : 0u);
    }
    uint64_t m = 0;
    for (int i = 0; i < 8; ++i) {
        unsigned row = 0;
        for (int j = 0; j < 8; ++j) {
            row |= ((bit[j] >> i) & 1u) << j;
        }
        m |= static_cast<uint64_t>(row) << (8 * (7 - i));
    }
    return m;
}

/* Every constant's matrix, made once. */
struct AffineTable {
    uint64_t m[256];
    AffineTable() {
        for (unsigned c = 0; c < 256; ++c) {
            m[c] = MakeAffine(static_cast<uint8_t>(c));
        }
    }
};

uint64_t AffineOf(uint8_t c) {
    static const AffineTable t;
    return t.m[c];
}

using SolveWide = void (*)(uint8_t *const *, const uint8_t *const *, uint32_t, const NibbleTables *, size_t);

using SolveGfniWide = void (*)(uint8_t *const *, const uint8_t *const *, uint32_t, const uint64_t *, size_t);

using EncodeWide = void (*)(uint8_t *const *, const WideNibbles *, const uint8_t *, size_t, size_t);

/* The kernels by 2t, 1 .. 12. */
template <size_t... I>
constexpr std::array<EncodeWide, sizeof...(I)> Avx2ByTwoT(std::index_sequence<I...>) {
    return {{&EncodeAvx2<I + 1>...}};
}
template <size_t... I>
constexpr std::array<EncodeWide, sizeof...(I)> Avx512ByTwoT(std::index_sequence<I...>) {
    return {{&EncodeAvx512<I + 1>...}};
}
template <size_t... I>
constexpr std::array<SolveWide, sizeof...(I)> SolveAvx2ByLost(std::index_sequence<I...>) {
    return {{&SolveAvx2<I + 1>...}};
}
template <size_t... I>
constexpr std::array<SolveGfniWide, sizeof...(I)> SolveGfniByLost(std::index_sequence<I...>) {
    return {{&SolveGfni<I + 1>...}};
}
constexpr std::array<EncodeWide, EC_RS_MAX_CHK_NUM> kAvx2Kernels =
    Avx2ByTwoT(std::make_index_sequence<EC_RS_MAX_CHK_NUM>());
constexpr std::array<EncodeWide, EC_RS_MAX_CHK_NUM> kAvx512Kernels =
    Avx512ByTwoT(std::make_index_sequence<EC_RS_MAX_CHK_NUM>());
/* The solve kernels by the number of lost rows, 1 .. 12. */
constexpr std::array<SolveWide, EC_RS_MAX_CHK_NUM> kSolveAvx2Kernels =
    SolveAvx2ByLost(std::make_index_sequence<EC_RS_MAX_CHK_NUM>());
constexpr std::array<SolveGfniWide, EC_RS_MAX_CHK_NUM> kSolveGfniKernels =
    SolveGfniByLost(std::make_index_sequence<EC_RS_MAX_CHK_NUM>());

bool CpuAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

bool CpuSsse3() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

bool CpuAvx512() {
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return have;
}

bool CpuGfni() {
    static const bool have = __builtin_cpu_supports("gfni");
    return have;
}
#endif

/* The scalar step at offsets [from, len). */
void EncodeColumnsTable(uint8_t **chk, uint32_t twoT, const uint8_t *gen, const uint8_t *data, uint32_t dataLen,
                        size_t from, size_t len) {
    for (size_t b = from; b < len; ++b) {
        const uint8_t f = static_cast<uint8_t>(chk[0][b] ^ (b < dataLen ? data[b] : 0));
        for (uint32_t j = 0; j + 1 < twoT; ++j) {
            chk[j + 1][b] ^= EcRsMul(f, gen[twoT - 1 - j]);
        }
        chk[0][b] = EcRsMul(f, gen[0]);
    }
}

void Rotate(uint8_t **chk, uint32_t twoT) {
    uint8_t *first = chk[0];
    for (uint32_t j = 0; j + 1 < twoT; ++j) {
        chk[j] = chk[j + 1];
    }
    chk[twoT - 1] = first;
}

void GenValues(const int16_t *genLogs, uint32_t twoT, uint8_t *gen) {
    for (uint32_t i = 0; i < twoT; ++i) {
        gen[i] = EcRsPow(genLogs[i]);
    }
}

/* The table rows' values and nibble tables, made once: a step with one of
 * them (every step of the encoder) skips building its own. */
struct GenCache {
    uint8_t val[13][EC_RS_MAX_CHK_NUM];
    NibbleTables nib[13][EC_RS_MAX_CHK_NUM];
    WideNibbles wide[13][EC_RS_MAX_CHK_NUM];
    GenCache() {
        for (uint32_t n = 2; n <= EC_RS_MAX_CHK_NUM; n += 2) {
            GenValues(swGenPoly[n], n, val[n]);
            for (uint32_t i = 0; i < n; ++i) {
                MakeNibbles(val[n][i], &nib[n][i]);
                MakeWide(nib[n][i], &wide[n][i]);
            }
        }
    }
};

const GenCache &Gen() {
    static const GenCache c;
    return c;
}

bool IsTableRow(const int16_t *genLogs, uint32_t twoT) {
    if ((twoT & 1u) != 0) {
        return false;
    }
    for (uint32_t i = 0; i < twoT; ++i) {
        if (genLogs[i] != swGenPoly[twoT][i]) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" const int16_t swGenPoly[13][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {10, 81, 251, 76, 0, 0, 0, 0, 0, 0, 0, 0},
    {10, 81, 251, 76, 0, 0, 0, 0, 0, 0, 0, 0},
    {21, 181, 9, 137, 2, 167, 0, 0, 0, 0, 0, 0},
    {21, 181, 9, 137, 2, 167, 0, 0, 0, 0, 0, 0},
    {36, 203, 3, 220, 253, 211, 240, 176, 0, 0, 0, 0},
    {36, 203, 3, 220, 253, 211, 240, 176, 0, 0, 0, 0},
    {55, 41, 102, 71, 76, 123, 65, 49, 69, 252, 0, 0},
    {55, 41, 102, 71, 76, 123, 65, 49, 69, 252, 0, 0},
    {78, 168, 97, 140, 151, 205, 119, 192, 125, 101, 45, 103},
    {78, 168, 97, 140, 151, 205, 119, 192, 125, 101, 45, 103},
};

uint8_t EcRsMul(uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) {
        return 0;
    }
    const Tables &t = T();
    return t.exp[t.log[a] + t.log[b]];
}

uint8_t EcRsDiv(uint8_t a, uint8_t b) {
    assert(b != 0);
    if (a == 0) {
        return 0;
    }
    const Tables &t = T();
    return t.exp[t.log[a] + 255 - t.log[b]];
}

uint8_t EcRsPow(int e) {
    assert(e >= 0);
    return T().exp[e % 255];
}

extern "C" void EcDecH264RsConv(uint8_t *a, const uint8_t *b, uint32_t lenA, uint32_t lenB) {
    if (lenA == 0 || lenB == 0) {
        return;
    }
    uint8_t out[2 * EC_RS_MAX_SYM_NUM] = {};
    assert(lenA + lenB - 1 <= sizeof(out));
    for (uint32_t i = 0; i < lenA; ++i) {
        for (uint32_t j = 0; j < lenB; ++j) {
            out[i + j] ^= EcRsMul(a[i], b[j]);
        }
    }
    memcpy(a, out, lenA + lenB - 1);
}

uint32_t EcRsGenPolyLogs(uint32_t twoT, int16_t *logs) {
    if (twoT > EC_RS_MAX_CHK_NUM || (twoT & 1u) != 0) {
        return 1;
    }
    uint8_t g[EC_RS_MAX_CHK_NUM + 1] = {1};
    uint32_t len = 1;
    for (uint32_t i = 1; i <= twoT; ++i) {
        const uint8_t factor[2] = {EcRsPow(static_cast<int>(i)), 1};
        EcDecH264RsConv(g, factor, len, 2);
        ++len;
    }
    const Tables &t = T();
    for (uint32_t i = 0; i < twoT; ++i) {
        assert(g[i] != 0);
        logs[i] = t.log[g[i]];
    }
    return 0;
}

void EcRsMulAddTable(uint8_t *dst, const uint8_t *src, uint8_t c, size_t len) {
    if (c == 0) {
        return;
    }
    const Tables &t = T();
    const unsigned lc = t.log[c];
    for (size_t i = 0; i < len; ++i) {
        if (src[i] != 0) {
            dst[i] ^= t.exp[t.log[src[i]] + lc];
        }
    }
}

void EcRsMulAddSsse3(uint8_t *dst, const uint8_t *src, uint8_t c, size_t len) {
    size_t done = 0;
#ifdef EC_RS_X86
    if (c != 0 && CpuSsse3()) {
        NibbleTables n;
        MakeNibbles(c, &n);
        done = MulAddSsse3(dst, src, n, len);
    }
#endif
    EcRsMulAddTable(dst + done, src + done, c, len - done);
}

void EcRsMulAdd(uint8_t *dst, const uint8_t *src, uint8_t c, size_t len) {
    EcRsMulAddSsse3(dst, src, c, len);
}

bool EcRsHaveSsse3() {
#ifdef EC_RS_X86
    return CpuSsse3();
#else
    return false;
#endif
}

namespace {

uint32_t ReadBest() {
#ifdef EC_RS_X86
    __builtin_cpu_init(); /* this may run before libgcc's own constructor */
    return CpuAvx512() && CpuAvx2() && CpuGfni() ? EC_RS_SIMD_GFNI
           : CpuAvx512() && CpuAvx2()            ? EC_RS_SIMD_AVX512
           : CpuAvx2()                           ? EC_RS_SIMD_AVX2
           : CpuSsse3()             ? EC_RS_SIMD_SSSE3
                                                 : EC_RS_SIMD_TABLE;
#else
    return EC_RS_SIMD_TABLE;
#endif
}

/* Read at load; a step that runs before (from another library's static
 * initialiser) finds 0 and takes the table path, which gives the same
 * bytes. */
const uint32_t g_best = ReadBest();

inline uint32_t Best() {
    return g_best;
}

/* The step's columns from done on, by table. */
void StepRest(uint8_t **chk, uint32_t twoT, const uint8_t *gen, const uint8_t *data, uint32_t dataLen,
              size_t done, uint32_t symLen) {
    EncodeColumnsTable(chk, twoT, gen, data, dataLen, done, symLen);
    Rotate(chk, twoT);
}

/* A polynomial outside the table rows: its tables made for this step. */
__attribute__((noinline)) void StepOwnTables(uint32_t simd, uint8_t **chk, uint32_t twoT, const int16_t *genLogs,
                                             const uint8_t *data, uint32_t dataLen, uint32_t symLen) {
    uint8_t gen[EC_RS_MAX_CHK_NUM] = {};
    GenValues(genLogs, twoT, gen);
    size_t done = 0;
#ifdef EC_RS_X86
    if (simd != EC_RS_SIMD_TABLE) {
        NibbleTables nib[EC_RS_MAX_CHK_NUM];
        WideNibbles wide[EC_RS_MAX_CHK_NUM];
        for (uint32_t i = 0; i < twoT; ++i) {
            MakeNibbles(gen[i], &nib[i]);
            MakeWide(nib[i], &wide[i]);
        }
        if (simd >= EC_RS_SIMD_AVX512) {
            kAvx512Kernels[twoT - 1](chk, wide, data, dataLen, symLen);
            done = symLen;
        } else if (simd == EC_RS_SIMD_AVX2) {
            kAvx2Kernels[twoT - 1](chk, wide, data, dataLen, symLen);
            done = symLen;
        } else {
            done = EncodeColumnsSsse3(chk, twoT, nib, data, dataLen, symLen);
        }
    }
#endif
    StepRest(chk, twoT, gen, data, dataLen, done, symLen);
}

void Step(uint32_t simd, uint8_t **chk, uint32_t twoT, const int16_t *genLogs, const uint8_t *data,
          uint32_t dataLen, uint32_t symLen) {
    if (twoT == 0) {
        return;
    }
    assert(twoT <= EC_RS_MAX_CHK_NUM && dataLen <= symLen);
    const uint32_t best = Best();
    if (simd > best) {
        simd = best;
    }
    if (!IsTableRow(genLogs, twoT)) {
        StepOwnTables(simd, chk, twoT, genLogs, data, dataLen, symLen);
        return;
    }
    const GenCache &cache = Gen();
    size_t done = 0;
#ifdef EC_RS_X86
    /* the encoder has no GFNI step: that width runs the AVX-512 one */
    if (simd >= EC_RS_SIMD_AVX512) {
        kAvx512Kernels[twoT - 1](chk, cache.wide[twoT], data, dataLen, symLen);
        Rotate(chk, twoT);
        return;
    }
    if (simd == EC_RS_SIMD_AVX2) {
        kAvx2Kernels[twoT - 1](chk, cache.wide[twoT], data, dataLen, symLen);
        Rotate(chk, twoT);
        return;
    }
    if (simd == EC_RS_SIMD_SSSE3) {
        done = EncodeColumnsSsse3(chk, twoT, cache.nib[twoT], data, dataLen, symLen);
    }
#endif
    StepRest(chk, twoT, cache.val[twoT], data, dataLen, done, symLen);
}

} // namespace

uint32_t EcRsSimdBest() {
    return Best();
}

void EcRsEncodeStepOn(uint32_t simd, uint8_t **chk, uint32_t twoT, const int16_t *genLogs, const uint8_t *data,
                      uint32_t dataLen, uint32_t symLen) {
    Step(simd, chk, twoT, genLogs, data, dataLen, symLen);
}

void EcRsEncodeStepTable(uint8_t **chk, uint32_t twoT, const int16_t *genLogs, const uint8_t *data,
                         uint32_t dataLen, uint32_t symLen) {
    Step(EC_RS_SIMD_TABLE, chk, twoT, genLogs, data, dataLen, symLen);
}

void EcRsEncodeStep(uint8_t **chk, uint32_t twoT, const int16_t *genLogs, const uint8_t *data, uint32_t dataLen,
                    uint32_t symLen) {
    Step(Best(), chk, twoT, genLogs, data, dataLen, symLen);
}

/*
 * Erasures only: with X = alpha^e for each position's exponent e and
 * P(x) = prod over lost m of (x + X_m), the lost value at l is
 *   sum over received i of r_i * X_i P(X_i) / (X_l (X_i + X_l) P'(X_l)),
 * which is Forney's formula with the syndromes written out per received
 * symbol, so the coefficients depend only on the lost positions.
 */
uint32_t EcRsSolveBuild(EcRsSolve *solve, uint32_t n, uint32_t twoT, const int32_t *lostPos, uint32_t lostNum) {
    if (n > EC_RS_MAX_SYM_NUM || lostNum > twoT || lostNum > EC_RS_MAX_CHK_NUM || twoT >= n) {
        return 1;
    }
    bool lost[EC_RS_MAX_SYM_NUM] = {};
    for (uint32_t l = 0; l < lostNum; ++l) {
        if (lostPos[l] < 0 || static_cast<uint32_t>(lostPos[l]) >= n || lost[lostPos[l]]) {
            return 1;
        }
        lost[lostPos[l]] = true;
    }
    memset(solve, 0, sizeof(*solve));
    solve->udwLostNum = lostNum;
    uint8_t xl[EC_RS_MAX_CHK_NUM];
    for (uint32_t l = 0; l < lostNum; ++l) {
        solve->aucLost[l] = static_cast<uint8_t>(lostPos[l]);
        xl[l] = EcRsPow(static_cast<int>(n - 1 - lostPos[l]));
    }
    /* denominators X_l * prod over m != l of (X_l + X_m) */
    uint8_t den[EC_RS_MAX_CHK_NUM];
    for (uint32_t l = 0; l < lostNum; ++l) {
        uint8_t d = xl[l];
        for (uint32_t m = 0; m < lostNum; ++m) {
            if (m != l) {
                d = EcRsMul(d, static_cast<uint8_t>(xl[l] ^ xl[m]));
            }
        }
        den[l] = d;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (lost[i]) {
            continue;
        }
        const uint32_t r = solve->udwRecvNum++;
        solve->aucRecv[r] = static_cast<uint8_t>(i);
        const uint8_t xi = EcRsPow(static_cast<int>(n - 1 - i));
        uint8_t p = xi;
        for (uint32_t m = 0; m < lostNum; ++m) {
            p = EcRsMul(p, static_cast<uint8_t>(xi ^ xl[m]));
        }
        for (uint32_t l = 0; l < lostNum; ++l) {
            solve->aucCoef[l][r] = EcRsDiv(p, EcRsMul(static_cast<uint8_t>(xi ^ xl[l]), den[l]));
        }
    }
    return 0;
}

void EcRsSolveApplyTable(const EcRsSolve *solve, uint8_t *const *symbols, size_t len) {
    for (uint32_t l = 0; l < solve->udwLostNum; ++l) {
        uint8_t *out = symbols[solve->aucLost[l]];
        memset(out, 0, len);
        for (uint32_t r = 0; r < solve->udwRecvNum; ++r) {
            EcRsMulAddTable(out, symbols[solve->aucRecv[r]], solve->aucCoef[l][r], len);
        }
    }
}

namespace {

#ifdef EC_RS_X86
void AffineInto(uint8_t c, uint64_t *m) {
    *m = AffineOf(c);
}

/* Every lost row in one pass over the received vectors: the coefficients in
 * the kernel's form (Make), received-major, then the kernel by loss count. */
template <typename Coef, void (*Make)(uint8_t, Coef *), typename Kernels>
__attribute__((target("avx2"))) void SolveAllLost(const EcRsSolve *solve, uint8_t *const *symbols, size_t len,
                                               const Kernels &kernels) {
    const uint32_t lostNum = solve->udwLostNum, recvNum = solve->udwRecvNum;
    Coef coef[EC_RS_MAX_SYM_NUM * EC_RS_MAX_CHK_NUM];
    const uint8_t *src[EC_RS_MAX_SYM_NUM];
    uint8_t *out[EC_RS_MAX_CHK_NUM];
    for (uint32_t r = 0; r < recvNum; ++r) {
        src[r] = symbols[solve->aucRecv[r]];
        for (uint32_t l = 0; l < lostNum; ++l) {
            Make(solve->aucCoef[l][r], &coef[r * lostNum + l]);
        }
    }
    for (uint32_t l = 0; l < lostNum; ++l) {
        out[l] = symbols[solve->aucLost[l]];
    }
    kernels[lostNum - 1](out, src, recvNum, coef, len);
}

/* One lost row at a time, 16 bytes a column, the rest by table. */
void SolveRowsSsse3(const EcRsSolve *solve, uint8_t *const *symbols, size_t len) {
    NibbleTables coef[EC_RS_MAX_SYM_NUM];
    for (uint32_t l = 0; l < solve->udwLostNum; ++l) {
        for (uint32_t r = 0; r < solve->udwRecvNum; ++r) {
            MakeNibbles(solve->aucCoef[l][r], &coef[r]);
        }
        uint8_t *out = symbols[solve->aucLost[l]];
        const size_t done = SolveColumnsSsse3(out, symbols, solve->aucRecv, solve->udwRecvNum, coef, len);
        memset(out + done, 0, len - done);
        for (uint32_t r = 0; r < solve->udwRecvNum; ++r) {
            EcRsMulAddTable(out + done, symbols[solve->aucRecv[r]] + done, solve->aucCoef[l][r], len - done);
        }
    }
}
#endif

} // namespace

void EcRsSolveApplyOn(uint32_t simd, const EcRsSolve *solve, uint8_t *const *symbols, size_t len) {
    assert(solve->udwLostNum <= EC_RS_MAX_CHK_NUM && solve->udwRecvNum <= EC_RS_MAX_SYM_NUM);
    if (solve->udwLostNum == 0) {
        return;
    }
    const uint32_t best = Best();
    if (simd > best) {
        simd = best;
    }
#ifdef EC_RS_X86
    if (simd >= EC_RS_SIMD_GFNI && len >= kAvx512) {
        SolveAllLost<uint64_t, AffineInto>(solve, symbols, len, kSolveGfniKernels); /* len >= 64 */
        return;
    }
    /* AVX-512 without GFNI, and a short vector, run the 32-byte solve */
    if (simd >= EC_RS_SIMD_AVX2 && len >= 32) {
        SolveAllLost<NibbleTables, MakeNibblesAvx2>(solve, symbols, len, kSolveAvx2Kernels); /* len >= 32 */
        return;
    }
    if (simd >= EC_RS_SIMD_SSSE3 && len >= 16) {
        SolveRowsSsse3(solve, symbols, len);
        return;
    }
#endif
    EcRsSolveApplyTable(solve, symbols, len);
}

void EcRsSolveApply(const EcRsSolve *solve, uint8_t *const *symbols, size_t len) {
    EcRsSolveApplyOn(Best(), solve, symbols, len);
}
