/*
 * The time-domain core of APLC: pitch of the past signal and of a new
 * frame, signal class, cross-fade, pitch-period synthesis, muting, the
 * delay line, and the PCM mode built from them.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "aplc_internal.h"

namespace {

// One row per sample rate, looked up by APlc_EppRow. The pitch limits are fixed times scaled to
// the rate: 20 and 120 samples at 8 kHz are 2.5 and 15 ms, as are 120 and 720 samples at 48 kHz.
const APLC_EPP kEppList[] = {
    {120, 20, 3, 3, 8, 1},
    {240, 40, 6, 7, 16, 2},
    {480, 80, 12, 15, 32, 4},
    {720, 120, 18, 23, 48, 6},
};

// Per class: (decrement per 8-kHz sample, stage end in 8-kHz samples) x 3.
const u16 kMuting[4][3][2] = {
    {{24, 80}, {36, 160}, {87, 480}},
    {{72, 80}, {72, 160}, {66, 480}},
    {{12, 80}, {24, 160}, {93, 480}},
    {{12, 80}, {24, 160}, {93, 480}},
};

// Floor for the energy in Score, so that a silent window gives a finite quotient instead of a
// division by zero.
constexpr i64 kMinEnergy = 250;
// 0.85 in Q15: the share of the best score that a shorter lag must reach to replace it.
constexpr i64 kSubMultipleQ15 = 27852;

// Correlation over the root of the candidate window's energy. The energy of the fixed signal is
// left out because it is the same for all candidates of a search and cannot change their ranking;
// scores from different searches are therefore not comparable.
i64 Score(i64 corr, i64 energy)
{
    const double root = sqrt(static_cast<double>(energy > kMinEnergy ? energy : kMinEnergy));
    return static_cast<i64>(static_cast<double>(corr) / root);
}

// Sum of absolute differences of a[0..n) and b[0..n).
i64 Sad(const i16 *a, const i16 *b, i32 n)
{
    // A difference is below 2^16 and a run below 2^15 samples: i32 holds it.
    i32 sum = 0;
    for (i32 i = 0; i < n; ++i) {
        const i32 d = static_cast<i32>(a[i]) - b[i];
        sum += d < 0 ? -d : d;
    }
    return sum;
}

// The shift in -range..range with the smallest difference between ref[0..n)
// and other[s..s+n) (first found on ties).
i32 BestSadShift(const i16 *ref, const i16 *other, i32 n, i32 range)
{
    i32 best = -range;
    i64 bestSum = -1;
    // Reads other[-range..n + range), so the caller must have that margin on both sides. With n <=
    // 0 all sums are 0 and -range is returned.
    for (i32 s = -range; s <= range; ++s) {
        const i64 sum = Sad(ref, other + s, n);
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = s;
        }
    }
    return best;
}

i16 ClampPitch(i32 p, const APLC_EPP *epp)
{
    if (p < epp->uwMinPitch) {
        p = epp->uwMinPitch;
    }
    if (p > epp->uwMaxPitch) {
        p = epp->uwMaxPitch;
    }
    return static_cast<i16>(p);
}

// Correlation score of dec[pos..pos+160) against the template dec[120..280),
// every sample (step 1) or the even ones (step 2).
i64 TemplateScore(const i16 *dec, i32 pos, i32 step)
{
    i64 c = 0;
    i64 e = 0;
    for (i32 i = 0; i < 160; i += step) {
        c += static_cast<i64>(dec[pos + i]) * dec[120 + i];
        e += static_cast<i64>(dec[pos + i]) * dec[pos + i];
    }
    return Score(c, e);
}

}  // namespace

const APLC_EPP *APlc_EppRow(u32 rate)
{
    for (const APLC_EPP &row : kEppList) {
        if (static_cast<u32>(row.uwSamplesPerMs) * 1000u == rate) {
            return &row;
        }
    }
    return nullptr;
}

// The weights run from step to n * step and reach neither 0 nor 32767: n = 3 gives 8191, 16382 and
// 24573. Input i is read before output i is written, so out may be the same buffer as either
// input, which the callers rely on.
void APlc_DoCrossFading(const i16 *fadeOut, const i16 *fadeIn, i16 *out, u32 n)
{
    const i32 step = 32767 / static_cast<i32>(n + 1);
    for (u32 i = 0; i < n; ++i) {
        const i32 w = static_cast<i32>(i + 1) * step;
        out[i] = static_cast<i16>((static_cast<i32>(fadeOut[i]) * (32767 - w) + static_cast<i32>(fadeIn[i]) * w) >> 15);
    }
}

// Repeats pitchBuf[0..pitch) from *phase on and stores where it stopped, so that the next call
// continues without a jump.
void APlc_SynLostSig(const i16 *pitchBuf, i16 pitch, i16 *phase, i16 *out, u32 n)
{
    if (pitch <= 0) {
        memset(out, 0, n * sizeof(i16));
        return;
    }
    // The remainder keeps the sign of *phase, hence the correction: phase -160 with pitch 60 gives
    // -40, then 20. Writing 160 samples from there ends exactly on a period boundary, which is how
    // APlc_BandRecover uses a negative phase.
    i32 ph = *phase % pitch;
    if (ph < 0) {
        ph += pitch;
    }
    u32 done = 0;
    while (done < n) {
        u32 run = static_cast<u32>(pitch - ph);
        run = run < n - done ? run : n - done;
        memcpy(out + done, pitchBuf + ph, run * sizeof(i16));
        done += run;
        ph += static_cast<i32>(run);
        if (ph == pitch) {
            ph = 0;
        }
    }
    *phase = static_cast<i16>(ph);
}

// Restarts the fade at full gain. Dividing the decrement and multiplying the stage end by decim
// keeps the fade's duration at higher rates: class 1 at 16 kHz gets decrements 36, 36, 33 and ends
// 160, 320, 960, so the last stage still ends after 60 ms. A class above 3 is treated as class 1.
void APlc_ResetMuting(APLC_MUTING *mute, u32 signalClass, u16 decim)
{
    const u32 c = signalClass < 4 ? signalClass : 1;
    mute->uwGain = 32767;
    for (u32 s = 0; s < 3; ++s) {
        mute->auwDec[s] = static_cast<u16>(kMuting[c][s][0] / decim);
        mute->auwEnd[s] = static_cast<u16>(kMuting[c][s][1] * decim);
    }
}

// position counts samples since the loss began and selects the stage, while the gain is carried
// over in mute; calls must therefore follow the signal without gaps. For class 1 at 8 kHz, a
// second 80-sample frame starts in stage two with gain 32767 - 80 * 72 = 27007.
void APlc_MutingSignal(APLC_MUTING *mute, i16 *samples, u32 n, u32 position)
{
    u32 i = 0;
    for (u32 s = 0; s < 3 && i < n; ++s) {
        if (position >= mute->auwEnd[s]) {
            continue;
        }
        // The samples of this stage, one gain step each.
        u32 run = mute->auwEnd[s] - position;
        run = run < n - i ? run : n - i;
        const i32 dec = mute->auwDec[s];
        i32 gain = mute->uwGain;
        for (u32 j = 0; j < run; ++j) {
            gain = gain > dec ? gain - dec : 0;
            samples[i + j] = static_cast<i16>((static_cast<i32>(samples[i + j]) * gain) >> 15);
        }
        mute->uwGain = static_cast<u16>(gain);
        i += run;
        position += run;
    }
    // Past the last stage: silence.
    for (; i < n; ++i) {
        samples[i] = 0;
    }
}

// Averages groups of k samples down to 8 kHz, then searches there, where position p in dec stands
// for a lag of 120 - p. It also fills dec, which APlc_GetSignalClass reads afterwards.
i16 APlc_DoEstiPrevPitch(const i16 *histEnd, i16 *dec, i64 *corr, const APLC_EPP *epp)
{
    const i32 k = epp->uwDecim;
    const i16 *src = histEnd - APLC_DEC_LEN * k;
    for (i32 i = 0; i < APLC_DEC_LEN; ++i) {
        i32 sum = 0;
        for (i32 j = 0; j < k; ++j) {
            sum += src[i * k + j];
        }
        dec[i] = static_cast<i16>(sum / k);
    }

    // Coarse search over the even positions.
    i64 c0 = 0;
    // Energy of the window under test, slid along by two positions per step: the sample that
    // leaves is subtracted and the new one added, instead of summing 80 squares again.
    i64 e = 0;
    for (i32 i = 0; i < 160; i += 2) {
        e += static_cast<i64>(dec[i]) * dec[i];
    }
    i32 best = 0;
    for (i32 j = 0; j < APLC_CORR_LEN; ++j) {
        c0 = 0;
        for (i32 i = 0; i < 160; i += 2) {
            c0 += static_cast<i64>(dec[2 * j + i]) * dec[120 + i];
        }
        if (j > 0) {
            e -= static_cast<i64>(dec[2 * j - 2]) * dec[2 * j - 2];
            e += static_cast<i64>(dec[2 * j + 158]) * dec[2 * j + 158];
        }
        corr[j] = Score(c0, e);
        // On equal scores the later position wins, which is the shorter lag.
        if (corr[j] >= corr[best]) {
            best = j;
        }
    }
    // Sub-multiples of the coarse lag.
    const i32 coarse = best;
    // A periodic signal also matches at multiples of its period, so the coarse lag may be too long
    // by a whole factor. Lag 80 (coarse = 20) is tested at 40 (indices 38 to 42), then 26 and so
    // on, until the lag is too short for corr. The divisor applies to the original lag, but the
    // threshold to the candidate accepted last.
    for (i32 m = 2;; ++m) {
        const i32 lag = (120 - 2 * coarse) / m;
        const i32 idx = (120 - lag) / 2;
        if (idx >= APLC_CORR_LEN) {
            break;
        }
        i32 cand = idx - 2 < 0 ? 0 : idx - 2;
        const i32 last = idx + 2 > APLC_CORR_LEN - 1 ? APLC_CORR_LEN - 1 : idx + 2;
        for (i32 j = cand + 1; j <= last; ++j) {
            if (corr[j] > corr[cand]) {
                cand = j;
            }
        }
        if (corr[cand] * 32768 >= corr[best] * kSubMultipleQ15) {
            best = cand;
        }
    }
    // Fine search over every sample around the best position.
    i32 bestPos = 2 * best;
    i64 bestScore = TemplateScore(dec, bestPos, 1);
    for (i32 pos = 2 * best - 1; pos <= 2 * best + 1; pos += 2) {
        if (pos < 0 || pos > 2 * (APLC_CORR_LEN - 1)) {
            continue;
        }
        const i64 sc = TemplateScore(dec, pos, 1);
        if (sc > bestScore) {
            bestScore = sc;
            bestPos = pos;
        }
    }
    i32 pitch = (120 - bestPos) * k;

    // Phase refinement on the full-rate history.
    const i32 r = epp->uwPrevRange;
    // 0.55 of a period is compared, 43 samples for pitch 80. This recovers the precision lost to
    // decimation. The older segment moves forward with a positive shift, which shortens the lag,
    // hence pitch - shift below.
    const i32 n = (pitch * 18022) >> 15;
    const i32 shift = BestSadShift(histEnd - n, histEnd - n - pitch, n, r);
    return ClampPitch(pitch - shift, epp);
}

i16 APlc_DoEstiCurrPitch(const i16 *frame, u32 frameLen, i16 pitch, const APLC_EPP *epp)
{
    const i32 r = epp->uwCurrRange;
    const i32 f = static_cast<i32>(frameLen);
    // Subtracting r keeps the furthest read, pitch + r + n, within the frame. With f = 160, pitch
    // = 60 and r = 3, n is 15 - 3 = 12. If nothing is left to compare, the old pitch stands.
    i32 n = pitch / 4 < f - pitch ? pitch / 4 : f - pitch;
    n -= r;
    if (n <= 0 || pitch - r < 0) {
        return pitch;
    }
    const i32 shift = BestSadShift(frame, frame + pitch, n, r);
    return ClampPitch(pitch + shift, epp);
}

u32 APlc_GetSignalClass(const i16 *dec, i16 pitch, u16 decim)
{
    const i32 n = pitch / decim;
    if (n <= 0) {
        return 1;
    }
    const i16 *last = dec + APLC_DEC_LEN - n;
    const i16 *before = last - n;
    i32 crossings = 0;
    i64 energy = 0;
    for (i32 i = 0; i < n; ++i) {
        if (i > 0 && ((last[i] >= 0) != (last[i - 1] >= 0))) {
            ++crossings;
        }
        energy += static_cast<i64>(last[i]) * last[i];
    }
    // Noise-like or quiet: sign changes in at least half of the samples, or an RMS below 250. Past
    // this test energy is positive, so the division by maxE is defined.
    if (2 * crossings >= n || energy < 62500LL * n) {
        return 1;
    }
    i64 c = 0;
    i64 e2 = 0;
    for (i32 i = 0; i < n; ++i) {
        c += static_cast<i64>(last[i]) * before[i];
        e2 += static_cast<i64>(before[i]) * before[i];
    }
    const i64 maxE = energy > e2 ? energy : e2;
    // The last two periods agree to more than 0.75 of the larger energy.
    if (c * 32767 / maxE > 24575) {
        return 3;
    }
    for (i32 i = 0; i < n; ++i) {
        i32 around = 0;
        for (i32 j = -2; j <= 2; ++j) {
            const i32 at = APLC_DEC_LEN - 2 * n + i + j;
            if (at >= 0 && at < APLC_DEC_LEN) {
                const i32 mag = abs(static_cast<i32>(dec[at]));
                around = mag > around ? mag : around;
            }
        }
        // An onset: a sample over eight times as large as its surroundings one period earlier.
        // With around = 100, a magnitude of 808 qualifies and 807 does not.
        if (abs(static_cast<i32>(last[i])) / 8 > around) {
            return 0;
        }
    }
    return 2;
}

i32 APlc_BestShift(const i16 *a, const i16 *b, u32 n, i32 range)
{
    // Normalised by the energy of the shifted window: the raw sum favours
    // the shifts where b is loudest, not where it lines up with a.
    i32 best = -range;
    i64 bestScore = 0;
    for (i32 d = -range; d <= range; ++d) {
        i64 c = 0;
        i64 e = 0;
        for (u32 i = 0; i < n; ++i) {
            const i16 y = b[d + static_cast<i32>(i)];
            c += static_cast<i64>(a[i]) * y;
            e += static_cast<i64>(y) * y;
        }
        const i64 score = Score(c, e);
        // The first shift is taken unconditionally because all scores may be negative.
        if (d == -range || score > bestScore) {
            bestScore = score;
            best = d;
        }
    }
    return best;
}

void APlc_BandAppend(const APLC_BAND *band, u32 n, const i16 *samples)
{
    memmove(band->hist, band->hist + n, (band->histLen - n) * sizeof(i16));
    memcpy(band->hist + band->histLen - n, samples, n * sizeof(i16));
}

void APlc_BandStartLoss(const APLC_BAND *band, i16 pitch)
{
    const u32 len = band->histLen;
    const u32 p = static_cast<u32>(pitch);
    const u32 q = p / 4;
    // Fades the end of the history into the samples one period earlier. The last period then ends
    // the way the signal did just before that period began, so repeating it has no step at the
    // seam. This must precede the copy to pitchBuf.
    APlc_DoCrossFading(band->hist + len - q, band->hist + len - q - p, band->hist + len - q, q);
    memcpy(band->pitchBuf, band->hist + len - p, p * sizeof(i16));
    *band->phase = 0;
}

void APlc_BandConceal(const APLC_BAND *band, i16 pitch, u32 f, u32 position)
{
    APlc_SynLostSig(band->pitchBuf, pitch, band->phase, band->synth, f);
    APlc_MutingSignal(band->mute, band->synth, f, position);
}

void APlc_BandRecover(const APLC_BAND *band, i16 *fb, u32 frameLen, i16 pitch, u32 signalClass, i16 *currPitch,
                      bool estimate, u32 position, const APLC_EPP *epp)
{
    const i32 f = static_cast<i32>(frameLen);
    const i32 p = pitch;
    const i32 ms = epp->uwSamplesPerMs;
    i16 *lastFrame = band->hist + band->histLen - f;
    // ext[-(f + ms)..0): the end of the history, ext[0..f + ms): the continuation.
    const i32 pre = f + ms;
    i16 *ext = band->synth + pre;
    i16 *moved = ext + pre;
    // Without a usable period in the new frame, the old concealment is run on and aligned with it.
    // At 8 kHz with f = 80, pitch 62 still needs just 80 samples and goes the other way; pitch 64
    // needs 83 and comes here.
    if (signalClass == 1 || f < epp->uwCurrRange + p + p / 4) {
        memcpy(band->synth, band->hist + band->histLen - pre, static_cast<size_t>(pre) * sizeof(i16));
        APlc_SynLostSig(band->pitchBuf, pitch, band->phase, ext, static_cast<u32>(f + ms));
        APlc_MutingSignal(band->mute, ext, static_cast<u32>(f + ms), position);
        const i32 span = (p * 18022) >> 15;
        const u32 alignLen = static_cast<u32>(f < span ? f : span);
        const i32 d = APlc_BestShift(fb, ext, alignLen, ms);
        const u32 fadeLen = static_cast<u32>(f < p / 4 ? f : p / 4);
        APlc_DoCrossFading(ext + d, fb, fb, fadeLen);
        if (d != 0) {
            for (i32 i = 0; i < f; ++i) {
                if (d > 0) {
                    moved[i] = ext[i - f + d];
                } else {
                    const i32 back = -d;
                    moved[i] = i >= back ? lastFrame[i - back] : lastFrame[f - back + i];
                }
            }
            APlc_DoCrossFading(lastFrame, moved, lastFrame, static_cast<u32>(f));
        }
        return;
    }
    if (estimate) {
        *currPitch = APlc_DoEstiCurrPitch(fb, frameLen, pitch, epp);
    }
    const i16 cp = *currPitch;
    const u32 fadeLen = static_cast<u32>(f - cp < cp / 4 ? f - cp : cp / 4);
    // The frame's start is blended with what follows its first period, so that fb[0..cp) repeats
    // smoothly and can be extended backwards over the concealed frame.
    APlc_DoCrossFading(fb + cp, fb, fb, fadeLen);
    memcpy(band->pitchBuf, fb, static_cast<size_t>(cp) * sizeof(i16));
    // Starts the synthesis so that it ends on a period boundary, right where fb begins.
    i16 phase = static_cast<i16>(-f);
    APlc_SynLostSig(band->pitchBuf, cp, &phase, band->synth, frameLen);
    APlc_DoCrossFading(lastFrame, band->synth, lastFrame, frameLen);
}

APLC_BAND APlc_CoreBand(AplcObj *obj)
{
    APLC_BAND band = {obj->pHist, obj->udwHistLen, obj->pPitchBuf, obj->pSynth, &obj->swPhase, &obj->stMute};
    return band;
}

// Leaves udwPrevGood to the caller, since the G.722 upper band must see the same transition
// afterwards.
void APlc_CoreBandStep(AplcObj *obj, u32 flag, const i16 *input)
{
    const u32 f = obj->uwFrameLen;
    const APLC_EPP *epp = obj->pEpp;
    const APLC_BAND band = APlc_CoreBand(obj);
    if (flag == APLC_FRAME_GOOD) {
        memcpy(obj->pFrame, input, f * sizeof(i16));
        if (obj->udwPrevGood == 0) {
            APlc_BandRecover(&band, obj->pFrame, f, obj->swPitch, obj->udwClass, &obj->swCurrPitch, true,
                             static_cast<u32>(obj->uwLostCount) * f, epp);
        }
        APlc_BandAppend(&band, f, obj->pFrame);
        obj->uwLostCount = 0;
        return;
    }
    if (obj->udwPrevGood != 0) {
        memset(obj->pFrame, 0, obj->udwFrameBufLen * sizeof(i16));
        // The estimate comes first: it fills pDec for the class, and APlc_BandStartLoss then
        // alters the history it reads.
        obj->swPitch = APlc_DoEstiPrevPitch(obj->pHist + obj->udwHistLen, obj->pDec, obj->pCorr, epp);
        obj->swCurrPitch = obj->swPitch;
        obj->udwClass = APlc_GetSignalClass(obj->pDec, obj->swPitch, epp->uwDecim);
        APlc_ResetMuting(&obj->stMute, obj->udwClass, epp->uwDecim);
        APlc_BandStartLoss(&band, obj->swPitch);
        obj->uwLostCount = 0;
    }
    APlc_BandConceal(&band, obj->swPitch, f, static_cast<u32>(obj->uwLostCount) * f);
    APlc_BandAppend(&band, f, obj->pSynth);
    if (obj->uwLostCount < 20) {
        ++obj->uwLostCount;
    }
}

u32 APlc_QZ_apply_pcm(AplcObj *obj, u32 flag, const void *input, u16 inputLen, i16 *output, u16 *outputLen)
{
    const u32 f = obj->uwFrameLen;
    if (flag == APLC_FRAME_GOOD) {
        if (input == nullptr) {
            return APLC_ERR_NULL;
        }
        if (inputLen != f) {
            return APLC_ERR_LENGTH;
        }
    }
    APlc_CoreBandStep(obj, flag, static_cast<const i16 *>(input));
    // The newest uwOutDelay samples are held back, so a recovery can still rework them.
    memcpy(output, obj->pHist + obj->udwHistLen - obj->uwOutDelay - f, f * sizeof(i16));
    obj->udwPrevGood = flag;
    *outputLen = static_cast<u16>(f);
    return APLC_OK;
}
