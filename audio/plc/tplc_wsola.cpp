/*
 * WSOLA time-scale modification of one 20-ms step and the tools under it:
 * the best-match search (coarse on every other sample, then fine around
 * the coarse lag), the linear cross-fade and the energy VAD. The jitter
 * buffer's play-out compresses with it; the concealment FIFO stretches
 * and smooths with it.
 */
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

i16 Fine(const i16 *samples, i32 index)
{
    return TPLC_shr(samples[index], 4);
}

}  // namespace

i16 TPLC_FindBestMatch(const i16 *tmpl, const i16 *candidates, i16 length, i16 range, i32 *bestCorr)
{
    if (tmpl == nullptr || candidates == nullptr || length <= 1 || range < 0) {
        return 0;
    }
    const i32 half = length / 2;
    i32 energy = 0;
    i32 corr = 0;
    for (i32 i = 0; i < half; ++i) {
        energy = TPLC_L_mac(energy, Coarse(candidates, i), Coarse(candidates, i));
        corr = TPLC_L_mac(corr, Coarse(tmpl, i), Coarse(candidates, i));
    }
    if (energy <= 3) {
        return 0;
    }
    i32 best = Score(corr, energy);
    i32 coarseLag = 0;
    for (i32 j = 1; j <= range / 2; ++j) {
        const i16 leaving = Coarse(candidates, j - 1);
        const i16 entering = Coarse(candidates, j - 1 + half);
        energy = TPLC_L_mac(TPLC_L_msu(energy, leaving, leaving), entering, entering);
        corr = 0;
        for (i32 i = 0; i < half; ++i) {
            corr = TPLC_L_mac(corr, Coarse(tmpl, i), Coarse(candidates, j + i));
        }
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
    for (i32 lag = first; lag <= last; ++lag) {
        i32 e = 0;
        i32 c = 0;
        for (i32 i = 0; i < length; ++i) {
            const i16 x = Fine(candidates, lag + i);
            e = TPLC_L_mac(e, x, x);
            c = TPLC_L_mac(c, Fine(tmpl, i), x);
        }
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
