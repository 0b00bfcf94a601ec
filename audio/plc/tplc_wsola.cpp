/*
 * WSOLA time-scale modification of one 20-ms step and the tools under it:
 * the best-match search (coarse on every other sample, then fine around
 * the coarse lag), the linear cross-fade and the energy VAD. The jitter
 * buffer's play-out compresses with it; the concealment FIFO stretches
 * and smooths with it.
 */
#include <cmath>

#include "jvq_tplc.h"
#include "tplc_basic_op.h"
#include "tplc_internal.h"

namespace {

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

// BoundedDot of contiguous unshifted samples, the coarse stage's inner loop.
i32 BoundedDotCopies(const i16 *a, const i16 *b, i32 n, i64 energyA, i64 energyB)
{
    if (2.0 * std::sqrt(static_cast<double>(energyA) * static_cast<double>(energyB)) >= 2147483000.0) {
        return Dot(a, b, n, 1, 0);
    }
    i32 sum = 0;
    for (i32 i = 0; i < n; ++i) {
        sum += static_cast<i32>(a[i]) * b[i];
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

}  // namespace

i16 TPLC_FindBestMatch(const i16 *tmpl, const i16 *candidates, i16 length, i16 range, i32 *bestCorr)
{
    if (tmpl == nullptr || candidates == nullptr || length <= 1 || range < 0) {
        return 0;
    }
    const i32 half = length / 2;
    // Contiguous decimated copies (samples >> 3 are the samples of the
    // shifted even ones, so the sums are the same) where they fit.
    constexpr i32 kCopy = 1024;
    i16 tmplCopy[kCopy];
    i16 candCopy[kCopy];
    const i32 candCount = half + range / 2;
    const bool copied = candCount <= kCopy;
    if (copied) {
        for (i32 i = 0; i < half; ++i) {
            tmplCopy[i] = Coarse(tmpl, i);
        }
        for (i32 i = 0; i < candCount; ++i) {
            candCopy[i] = Coarse(candidates, i);
        }
    }
    i32 energy = Dot(candidates, candidates, half, 2, 3);
    i32 corr = Dot(tmpl, candidates, half, 2, 3);
    const i64 tmplEnergy = Energy(tmpl, half, 2, 3);
    i64 exactEnergy = Energy(candidates, half, 2, 3);
    if (energy <= 3) {
        return 0;
    }
    i32 best = Score(corr, energy);
    i32 coarseLag = 0;
    for (i32 j = 1; j <= range / 2; ++j) {
        const i16 leaving = Coarse(candidates, j - 1);
        const i16 entering = Coarse(candidates, j - 1 + half);
        energy = TPLC_L_mac(TPLC_L_msu(energy, leaving, leaving), entering, entering);
        exactEnergy += static_cast<i64>(entering) * entering - static_cast<i64>(leaving) * leaving;
        corr = copied ? BoundedDotCopies(tmplCopy, candCopy + j, half, tmplEnergy, exactEnergy)
                      : BoundedDot(tmpl, candidates + 2 * j, half, 2, 3, tmplEnergy, exactEnergy);
        const i32 score = Score(corr, energy < 4 ? 4 : energy);
        if (score >= best) {
            best = score;
            coarseLag = 2 * j;
        }
    }

    const i32 first = coarseLag - 1 > 0 ? coarseLag - 1 : 0;
    const i32 last = coarseLag + 1 < range ? coarseLag + 1 : range;
    i32 bestLag = first;
    i32 bestFine = 0;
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
    const i16 step = length >= 11 ? static_cast<i16>(32767 / length) : 3277;
    i16 wOut = 32767;
    i16 wIn = 0;
    for (i32 i = 0; i < length; ++i) {
        const i32 mixed = TPLC_L_add(TPLC_L_mult(fadeOut[i], wOut), TPLC_L_mult(fadeIn[i], wIn));
        output[i] = TPLC_extract_h(mixed);
        wOut = TPLC_sub(wOut, step);
        wIn = TPLC_add(wIn, step);
    }
}

u16 AUD_VAD(const i16 *samples, u32 count, u16 *state)
{
    if (state == nullptr) {
        return 0;
    }
    u64 sum = 0;
    if (samples != nullptr) {
        for (u32 i = 0; i < count; ++i) {
            sum += static_cast<u64>(samples[i] < 0 ? -static_cast<i32>(samples[i]) : samples[i]);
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
