/*
 * WSOLA time-scale modification of one 20-ms step and the tools under it:
 * the best-match search (coarse on every other sample, then fine around
 * the coarse lag), the linear cross-fade and the energy VAD. The jitter
 * buffer's play-out compresses with it; the concealment FIFO stretches
 * and smooths with it.
 */
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jvq_tplc.h"
#include "tplc_basic_op.h"
#include "tplc_internal.h"

namespace {

i32 ShrSigned(i32 value, int count)
{
    return value < 0 ? ~((~value) >> count) : value >> count;
}

// The score of a window: correlation x 1 / sqrt(energy).
i32 Score(i32 corr, i32 energy)
{
    i16 corrHi = 0, corrLo = 0, invHi = 0, invLo = 0;
    TPLC_L_Extract(corr, &corrHi, &corrLo);
    TPLC_L_Extract(TPLC_Inv_sqrt(energy), &invHi, &invLo);
    return TPLC_Mpy_32(corrHi, corrLo, invHi, invLo);
}

i16 Coarse(const i16 *samples, i32 index)
{
    return TPLC_shr(samples[2 * index], 3);
}

// The L_mac sum of n products of samples taken every stride and shifted
// right. When the products' magnitudes cannot reach saturation in any
// order, the plain sum is the saturating one; otherwise it runs the
// operators one by one.
i32 Dot(const i16 *a, const i16 *b, i32 n, i32 stride, i32 shift)
{
    i64 sum = 0;
    i64 magnitude = 0;
    for (i32 i = 0; i < n; ++i) {
        const i32 p = (static_cast<i32>(a[i * stride]) >> shift) * (static_cast<i32>(b[i * stride]) >> shift);
        sum += p;
        magnitude += p < 0 ? -static_cast<i64>(p) : p;
    }
    if (2 * magnitude <= TPLC_MAX_32) {
        return static_cast<i32>(2 * sum);
    }
    i32 acc = 0;
    for (i32 i = 0; i < n; ++i) {
        acc = TPLC_L_mac(acc, TPLC_shr(a[i * stride], static_cast<i16>(shift)),
                         TPLC_shr(b[i * stride], static_cast<i16>(shift)));
    }
    return acc;
}

// The exact sum of squares of n shifted samples taken every stride.
i64 Energy(const i16 *a, i32 n, i32 stride, i32 shift)
{
    i64 sum = 0;
    for (i32 i = 0; i < n; ++i) {
        const i32 x = static_cast<i32>(a[i * stride]) >> shift;
        sum += x * x;
    }
    return sum;
}

// Dot where the Cauchy-Schwarz bound of the energies keeps every partial
// sum of the doubled products inside 32 bits: one plain 32-bit sum.
i32 BoundedDot(const i16 *a, const i16 *b, i32 n, i32 stride, i32 shift, i64 energyA, i64 energyB)
{
    if (2.0 * std::sqrt(static_cast<double>(energyA) * static_cast<double>(energyB)) >= 2147483000.0) {
        return Dot(a, b, n, stride, shift);
    }
    i32 sum = 0;
    for (i32 i = 0; i < n; ++i) {
        sum += (static_cast<i32>(a[i * stride]) >> shift) * (static_cast<i32>(b[i * stride]) >> shift);
    }
    return 2 * sum;
}

// The L_mac sum of squares of n contiguous samples >> 4: the terms are never
// negative, so it saturates exactly when the whole sum does.
i32 FineEnergy(const i16 *a, i32 n, i64 *exact)
{
    i64 sum = 0;
    for (i32 i = 0; i < n; ++i) {
        const i32 x = static_cast<i32>(a[i]) >> 4;
        sum += x * x;
    }
    *exact = sum;
    if (2 * sum > TPLC_MAX_32) {
        TPLC_Overflow = 1;
        return TPLC_MAX_32;
    }
    return static_cast<i32>(2 * sum);
}

// Dot of n contiguous samples >> 4 under the energies' bound.
i32 FineDot(const i16 *a, const i16 *b, i32 n, i64 energyA, i64 energyB)
{
    if (2.0 * std::sqrt(static_cast<double>(energyA) * static_cast<double>(energyB)) >= 2147483000.0) {
        return Dot(a, b, n, 1, 4);
    }
    i32 sum = 0;
    for (i32 i = 0; i < n; ++i) {
        sum += (static_cast<i32>(a[i]) >> 4) * (static_cast<i32>(b[i]) >> 4);
    }
    return 2 * sum;
}

// Contiguous decimated copies: sample 2i >> 3 at i (the shift of the basic
// operators on an even sample), zero for 16 samples beyond count.
constexpr i32 kCopy = 1024;
constexpr i32 kCopyPad = 16;

void CopyCoarse(const i16 *samples, i32 count, i16 *copy)
{
    for (i32 i = 0; i < count; ++i) {
        copy[i] = static_cast<i16>(ShrSigned(samples[2 * i], 3));
    }
    for (i32 i = count; i < count + kCopyPad; ++i) {
        copy[i] = 0;
    }
}

// Contiguous copies of samples >> 4, zero for 16 samples beyond count.
constexpr i32 kFineCopy = 1023;

void CopyShifted(const i16 *samples, i32 count, i16 *copy)
{
    for (i32 i = 0; i < count; ++i) {
        copy[i] = static_cast<i16>(ShrSigned(samples[i], 4));
    }
    for (i32 i = count; i < count + kCopyPad; ++i) {
        copy[i] = 0;
    }
}

// The 32-bit sum of a[i] x b[i] for i < n, wrapping. A pair of products of
// samples >> 3 or >> 4 is far from the limits of one 32-bit lane.
u32 WrappingDot(const i16 *a, const i16 *b, i32 n)
{
    u32 sum = 0;
    i32 i = 0;
#if defined(__SSE2__)
    __m128i acc0 = _mm_setzero_si128();
    __m128i acc1 = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i))));
        acc1 = _mm_add_epi32(acc1,
                             _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i + 8)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + 8))));
    }
    if (i + 8 <= n) {
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i))));
        i += 8;
    }
    acc0 = _mm_add_epi32(acc0, acc1);
    acc0 = _mm_add_epi32(acc0, _mm_shuffle_epi32(acc0, _MM_SHUFFLE(1, 0, 3, 2)));
    acc0 = _mm_add_epi32(acc0, _mm_shuffle_epi32(acc0, _MM_SHUFFLE(2, 3, 0, 1)));
    sum = static_cast<u32>(_mm_cvtsi128_si32(acc0));
#endif
    for (; i < n; ++i) {
        sum += static_cast<u32>(static_cast<i32>(a[i]) * b[i]);
    }
    return sum;
}

// WrappingDot of a, zero for 8 samples after its n, against b + 0, 1, 2 and
// 3 at once.
void WrappingDot4(const i16 *a, const i16 *b, i32 n, u32 *sums)
{
#if defined(__SSE2__)
    const i32 rounded = (n + 7) / 8 * 8;
    __m128i acc0 = _mm_setzero_si128();
    __m128i acc1 = _mm_setzero_si128();
    __m128i acc2 = _mm_setzero_si128();
    __m128i acc3 = _mm_setzero_si128();
    for (i32 i = 0; i < rounded; i += 8) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(t, _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i))));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(t, _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + 1))));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(t, _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + 2))));
        acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(t, _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + 3))));
    }
    // Transpose-add: lane k of the result is the sum of acc k.
    const __m128i lo01 = _mm_unpacklo_epi32(acc0, acc1);
    const __m128i hi01 = _mm_unpackhi_epi32(acc0, acc1);
    const __m128i lo23 = _mm_unpacklo_epi32(acc2, acc3);
    const __m128i hi23 = _mm_unpackhi_epi32(acc2, acc3);
    const __m128i s01 = _mm_add_epi32(lo01, hi01);
    const __m128i s23 = _mm_add_epi32(lo23, hi23);
    const __m128i total = _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(sums), total);
#else
    for (i32 k = 0; k < 4; ++k) {
        sums[k] = WrappingDot(a, b + k, n);
    }
#endif
}

// The L_mac sum of a[i] x b[i] over contiguous samples, taken as the plain
// sum when the energies bound every partial sum inside 32 bits.
i32 BoundedCopyDot(const i16 *a, const i16 *b, i32 n, i64 energyA, i64 energyB, u32 wrapped)
{
    if (4.0 * static_cast<double>(energyA) * static_cast<double>(energyB) < 2147483000.0 * 2147483000.0) {
        return static_cast<i32>(2u * wrapped);
    }
    return Dot(a, b, n, 1, 0);
}

// The energy update of the coarse stage, L_mac(L_msu(e, out, out), in, in),
// in one step.
i32 SlideEnergy(i32 energy, i16 leaving, i16 entering)
{
    i64 e = static_cast<i64>(energy) - 2 * static_cast<i64>(leaving) * leaving;
    if (e > TPLC_MAX_32 || e < TPLC_MIN_32) {
        TPLC_Overflow = 1;
        e = e > TPLC_MAX_32 ? TPLC_MAX_32 : TPLC_MIN_32;
    }
    e += 2 * static_cast<i64>(entering) * entering;
    if (e > TPLC_MAX_32) {
        TPLC_Overflow = 1;
        e = TPLC_MAX_32;
    }
    return static_cast<i32>(e);
}

// Bounds of Score(corr, energy) without the inverse square root: over every
// positive 32-bit energy, TPLC_Inv_sqrt(e) x sqrt(e) lies within
// 1073674755..1074102565, and the split product is within 9 of the true
// product / 2^31. A window whose upper bound is below another's lower bound
// cannot be the best one.
constexpr double kInvSqrtLow = 1073674000.0;
constexpr double kInvSqrtHigh = 1074103000.0;
constexpr double kScoreSlack = 16.0;

// The bounds of n windows; the quotient carries the correlation's sign, so
// the smaller product is the lower bound.
void ScoreBounds(const i32 *corrs, const i32 *energies, i32 n, double *lows, double *highs)
{
    i32 i = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd(2147483648.0);
    const __m128d invLow = _mm_set1_pd(kInvSqrtLow);
    const __m128d invHigh = _mm_set1_pd(kInvSqrtHigh);
    const __m128d slack = _mm_set1_pd(kScoreSlack);
    for (; i + 2 <= n; i += 2) {
        const __m128d c = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(corrs + i)));
        const __m128d e = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(energies + i)));
        const __m128d q = _mm_div_pd(c, _mm_mul_pd(_mm_sqrt_pd(e), scale));
        const __m128d a = _mm_mul_pd(q, invLow);
        const __m128d b = _mm_mul_pd(q, invHigh);
        _mm_storeu_pd(lows + i, _mm_sub_pd(_mm_min_pd(a, b), slack));
        _mm_storeu_pd(highs + i, _mm_add_pd(_mm_max_pd(a, b), slack));
    }
#endif
    for (; i < n; ++i) {
        const double q = static_cast<double>(corrs[i]) / (std::sqrt(static_cast<double>(energies[i])) * 2147483648.0);
        const double a = q * kInvSqrtLow;
        const double b = q * kInvSqrtHigh;
        lows[i] = std::min(a, b) - kScoreSlack;
        highs[i] = std::max(a, b) + kScoreSlack;
    }
}

// The coarse stage over the contiguous copies: the best of lag 0 (score
// best) and the even lags 2..range, the later lag on ties. Correlations and
// bounds go a block of lags at a time; only windows that may still win get
// their exact score.
i32 CoarseOverCopies(const i16 *tmplCopy, const i16 *candCopy, i32 half, i32 range, i32 energy, i64 tmplEnergy,
                     i64 exactEnergy, i32 best)
{
    constexpr i32 kBlock = 128;
    u32 wrapped[kBlock + 3];
    i32 corrs[kBlock];
    i32 energies[kBlock];
    double lows[kBlock];
    double highs[kBlock];
    i32 coarseLag = 0;
    double floorScore = static_cast<double>(best);
    const i32 lags = range / 2;
    for (i32 start = 1; start <= lags; start += kBlock) {
        const i32 count = lags - start + 1 < kBlock ? lags - start + 1 : kBlock;
        for (i32 n = 0; n < count; n += 4) {
            WrappingDot4(tmplCopy, candCopy + start + n, half, wrapped + n);
        }
        for (i32 n = 0; n < count; ++n) {
            const i32 j = start + n;
            const i16 leaving = candCopy[j - 1];
            const i16 entering = candCopy[j - 1 + half];
            energy = SlideEnergy(energy, leaving, entering);
            exactEnergy += static_cast<i64>(entering) * entering - static_cast<i64>(leaving) * leaving;
            corrs[n] = BoundedCopyDot(tmplCopy, candCopy + j, half, tmplEnergy, exactEnergy, wrapped[n]);
            energies[n] = energy < 4 ? 4 : energy;
        }
        ScoreBounds(corrs, energies, count, lows, highs);
        for (i32 n = 0; n < count; ++n) {
            floorScore = lows[n] > floorScore ? lows[n] : floorScore;
        }
        for (i32 n = 0; n < count; ++n) {
            if (highs[n] < floorScore) {
                continue;
            }
            const i32 score = Score(corrs[n], energies[n]);
            if (score >= best) {
                best = score;
                coarseLag = 2 * (start + n);
                floorScore = static_cast<double>(best) > floorScore ? static_cast<double>(best) : floorScore;
            }
        }
    }
    return coarseLag;
}

}  // namespace

i16 TPLC_FindBestMatch(const i16 *tmpl, const i16 *candidates, i16 length, i16 range, i32 *bestCorr)
{
    if (tmpl == nullptr || candidates == nullptr || length <= 1 || range < 0) {
        return 0;
    }
    const i32 half = length / 2;
    const i32 candCount = half + range / 2;
    i32 coarseLag = 0;
    if (candCount <= kCopy) {
        i16 tmplCopy[kCopy + kCopyPad];
        i16 candCopy[kCopy + kCopyPad];
        CopyCoarse(tmpl, half, tmplCopy);
        CopyCoarse(candidates, candCount, candCopy);
        // Below 256 squares of samples >> 3 add up within 32 bits without a sign.
        const i64 tmplEnergy = half < 256 ? WrappingDot(tmplCopy, tmplCopy, half) : Energy(tmplCopy, half, 1, 0);
        const i64 candEnergy = half < 256 ? WrappingDot(candCopy, candCopy, half) : Energy(candCopy, half, 1, 0);
        // Squares only add up: the L_mac sum saturates exactly when the whole does.
        i32 energy = static_cast<i32>(2 * candEnergy);
        if (2 * candEnergy > TPLC_MAX_32) {
            TPLC_Overflow = 1;
            energy = TPLC_MAX_32;
        }
        const i32 corr = BoundedCopyDot(tmplCopy, candCopy, half, tmplEnergy, candEnergy,
                                        WrappingDot(tmplCopy, candCopy, half));
        if (energy <= 3) {
            return 0;
        }
        coarseLag = CoarseOverCopies(tmplCopy, candCopy, half, range, energy, tmplEnergy, candEnergy,
                                     Score(corr, energy));
    } else {
        i32 energy = Dot(candidates, candidates, half, 2, 3);
        i32 corr = Dot(tmpl, candidates, half, 2, 3);
        const i64 tmplEnergy = Energy(tmpl, half, 2, 3);
        i64 exactEnergy = Energy(candidates, half, 2, 3);
        if (energy <= 3) {
            return 0;
        }
        i32 best = Score(corr, energy);
        for (i32 j = 1; j <= range / 2; ++j) {
            const i16 leaving = Coarse(candidates, j - 1);
            const i16 entering = Coarse(candidates, j - 1 + half);
            energy = SlideEnergy(energy, leaving, entering);
            exactEnergy += static_cast<i64>(entering) * entering - static_cast<i64>(leaving) * leaving;
            corr = BoundedDot(tmpl, candidates + 2 * j, half, 2, 3, tmplEnergy, exactEnergy);
            const i32 score = Score(corr, energy < 4 ? 4 : energy);
            if (score >= best) {
                best = score;
                coarseLag = 2 * j;
            }
        }
    }

    const i32 first = coarseLag - 1 > 0 ? coarseLag - 1 : 0;
    const i32 last = coarseLag + 1 < range ? coarseLag + 1 : range;
    i32 bestLag = first;
    i32 bestFine = 0;
    if (length <= kFineCopy) {
        // Copies of the samples >> 4: below 1024 squares of them add up
        // within 32 bits without a sign.
        i16 tmplFineCopy[kFineCopy + kCopyPad];
        i16 candFineCopy[kFineCopy + 2 + kCopyPad];
        CopyShifted(tmpl, length, tmplFineCopy);
        CopyShifted(candidates + first, length + (last - first), candFineCopy);
        const i64 tmplFine = WrappingDot(tmplFineCopy, tmplFineCopy, length);
        for (i32 lag = first; lag <= last; ++lag) {
            const i16 *cand = candFineCopy + (lag - first);
            const i64 candFine = WrappingDot(cand, cand, length);
            i32 e = static_cast<i32>(2 * candFine);
            if (2 * candFine > TPLC_MAX_32) {
                TPLC_Overflow = 1;
                e = TPLC_MAX_32;
            }
            const i32 c = BoundedCopyDot(tmplFineCopy, cand, length, tmplFine, candFine,
                                         WrappingDot(tmplFineCopy, cand, length));
            const i32 score = Score(c, e < 1 ? 1 : e);
            if (lag == first || score > bestFine) {
                bestFine = score;
                bestLag = lag;
            }
        }
    } else {
        const i64 tmplFine = Energy(tmpl, length, 1, 4);
        for (i32 lag = first; lag <= last; ++lag) {
            i64 candFine = 0;
            const i32 e = FineEnergy(candidates + lag, length, &candFine);
            const i32 c = FineDot(tmpl, candidates + lag, length, tmplFine, candFine);
            const i32 score = Score(c, e < 1 ? 1 : e);
            if (lag == first || score > bestFine) {
                bestFine = score;
                bestLag = lag;
            }
        }
    }
    if (bestCorr != nullptr) {
        *bestCorr = bestFine;
    }
    return static_cast<i16>(bestLag);
}

void TPLC_CrossFade(const i16 *fadeIn, const i16 *fadeOut, i16 *output, i16 length)
{
    if (fadeIn == nullptr || fadeOut == nullptr || output == nullptr || length < 1) {
        return;
    }
    // The weights stay within 0..32767 and add up to 32767 on every sample
    // (the fade-in weight reaches 32767 only after the last one), so
    // L_mult, L_add and extract_h never saturate and come to one product
    // sum >> 15. Of the flag only the last add's saturation remains.
    const i32 step = length >= 11 ? 32767 / length : 3277;
    i32 i = 0;
#if defined(__SSE2__)
    // Pairs (fade-out, fade-in) against (32767 - w, w): one multiply-add each.
    const __m128i full = _mm_set1_epi16(32767);
    const __m128i eight = _mm_set1_epi16(static_cast<i16>(8 * step));
    __m128i wIn = _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<i16>(step)));
    for (; i + 8 <= length; i += 8) {
        const __m128i out = _mm_loadu_si128(reinterpret_cast<const __m128i *>(fadeOut + i));
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(fadeIn + i));
        const __m128i wOut = _mm_sub_epi16(full, wIn);
        const __m128i lo = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpacklo_epi16(out, in), _mm_unpacklo_epi16(wOut, wIn)), 15);
        const __m128i hi = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpackhi_epi16(out, in), _mm_unpackhi_epi16(wOut, wIn)), 15);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(output + i), _mm_packs_epi32(lo, hi));
        wIn = _mm_add_epi16(wIn, eight);
    }
#endif
    for (; i < length; ++i) {
        const i32 w = i * step;
        output[i] = static_cast<i16>(ShrSigned(fadeOut[i] * (32767 - w) + fadeIn[i] * w, 15));
    }
    TPLC_Overflow = static_cast<i32>(length) * step > TPLC_MAX_16 ? 1 : 0;
}

u16 AUD_VAD(const i16 *samples, u32 count, u16 *state)
{
    if (state == nullptr) {
        return 0;
    }
    u64 sum = 0;
    if (samples != nullptr) {
        // 65536 magnitudes fit a 32-bit sum.
        for (u32 start = 0; start < count; start += 65536) {
            const u32 end = count - start > 65536 ? start + 65536 : count;
            u32 part = 0;
            for (u32 i = start; i < end; ++i) {
                part += static_cast<u32>(samples[i] < 0 ? -static_cast<i32>(samples[i]) : samples[i]);
            }
            sum += part;
        }
    }
    const u32 mean = samples != nullptr && count != 0 ? static_cast<u32>(sum / count) : 0;
    *state = static_cast<u16>((static_cast<u32>(*state) * 17768u + mean * 15000u) >> 15);
    return *state > kTplcVadSpeech ? 1 : 0;
}

i32 JVQ_JbWsola_Process(const i16 *input, i16 *output, i16 inputLen, u16 *outputLen, i16 shift, i32 rate,
                        u16 *vadState)
{
    if (input == nullptr || output == nullptr || outputLen == nullptr || vadState == nullptr) {
        return TPLC_WSOLA_ERR_NULL;
    }
    if (rate < kTplcMinRate || rate > kTplcMaxRate) {
        return TPLC_WSOLA_ERR_RATE;
    }
    const i32 k = rate / 1000;
    if (inputLen != 40 * k) {
        return TPLC_WSOLA_ERR_LENGTH;
    }
    const i32 ms2_5 = TplcMs(rate, 2.5);
    const i32 ms7_5 = TplcMs(rate, 7.5);
    const i32 ms12_5 = TplcMs(rate, 12.5);
    const bool compress = shift < 0;
    if (compress ? shift != -ms2_5 : (shift < ms2_5 || shift > ms7_5)) {
        return TPLC_WSOLA_ERR_SHIFT;
    }
    const i32 s = compress ? -shift : shift;
    const i16 *segment = input + 20 * k;
    const i16 *searchStart = compress ? segment + s : segment - (s + ms12_5);
    const i32 span = compress ? 10 * k : ms12_5;
    const i32 room = 20 * k - s - span;
    if (!compress && room < 0) {
        return TPLC_WSOLA_ERR_SEARCH;
    }
    if (room >= ms7_5) {
        const u16 speech = AUD_VAD(input, static_cast<u32>(inputLen), vadState);
        if (compress && speech == 0) {
            const i32 n = 20 * k - 2 * s;
            for (i32 i = 0; i < n; ++i) {
                output[i] = segment[i];
            }
            *outputLen = static_cast<u16>(n);
            return TPLC_OK;
        }
    } else if (compress) {
        return TPLC_WSOLA_ERR_SEARCH;
    } else {
        (void)AUD_VAD(input, static_cast<u32>(inputLen), vadState);
    }

    const i32 region = 5 * k;
    i32 c1 = 0, c2 = 0;
    const i32 l1 = TPLC_FindBestMatch(segment, searchStart, static_cast<i16>(ms7_5), static_cast<i16>(region), &c1);
    const i32 l2 = region + TPLC_FindBestMatch(segment, searchStart + region, static_cast<i16>(ms7_5),
                                               static_cast<i16>(span - region), &c2);
    bool first;
    if (compress) {
        first = static_cast<double>(c1) >= 0.85 * static_cast<double>(c2);
    } else {
        first = !(static_cast<double>(c2) >= 0.85 * static_cast<double>(c1));
    }
    const i16 *source = searchStart + (first ? l1 : l2);
    const i32 n = 40 * k - static_cast<i32>(source - input);
    for (i32 i = 0; i < n; ++i) {
        output[i] = source[i];
    }
    TPLC_CrossFade(source, segment, output, static_cast<i16>(ms7_5));
    *outputLen = static_cast<u16>(n);
    return TPLC_OK;
}
