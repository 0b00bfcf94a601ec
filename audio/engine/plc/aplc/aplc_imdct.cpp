/*
 * The transform-codec modes of APLC: the decoder hands over the output of
 * its inverse transform (2N time-aliased values, not yet windowed); APLC
 * windows it, overlap-adds it with the previous frame and converts it to
 * 16 bits, two frames late. Lost frames are concealed in the time domain
 * with the core, and the concealment is aliased back into the transform
 * memory so that the next good frame overlap-adds against it.
 *
 * Transform memory M (8N 32-bit values): a queue of windowed frames, the
 * current one in M[5N, 7N), the previous one in M[3N, 5N); it moves down by
 * 2N after every call. M[7N, 8N) takes the overlap-add result. Synthesis
 * slots: S0 = [0, N), S1 = [N, 2N), S2 = [2N, 3N), S3 = [3N, 6N); S0 and S1
 * mirror the last 2N history samples, S2 is the frame being made.
 */
#include <math.h>
#include <string.h>

#include "aplc_internal.h"

namespace {

constexpr i32 kFadeLimit = 20;
// The G.722.1C window's amplitude, by which its aliasing divides.
constexpr i64 kG7221CWinScale = 18096;

i16 Sat16(i64 x)
{
    return static_cast<i16>(x > 32767 ? 32767 : (x < -32768 ? -32768 : x));
}

i32 Sat32(i64 x)
{
    return static_cast<i32>(x > 0x7fffffffLL ? 0x7fffffffLL : (x < -0x80000000LL ? -0x80000000LL : x));
}

// 32-by-16-bit fractional multiply: high part x w x 2 plus (low part x w) >> 15.
i32 Mpy32x16(i32 x, i16 w)
{
    const i32 hi = x >> 16;
    const i32 lo = static_cast<i32>(static_cast<u32>(x) & 0xffffu) >> 1;
    return Sat32(2LL * hi * w + 2LL * ((static_cast<i64>(lo) * w) >> 15));
}

struct Tx {
    AplcObj *obj;
    u32 mode;
    i32 n;
    i32 *m;
    const i16 *w;
    i16 *s;       // synthesis slots
    i16 *fb;      // frame buffer, 2N
    i32 ms;       // samples per ms
};

Tx View(AplcObj *obj)
{
    Tx t;
    t.obj = obj;
    t.mode = obj->emMode;
    t.n = obj->uwFrameLen;
    t.m = static_cast<i32 *>(obj->pTransform);
    t.w = static_cast<const i16 *>(obj->pCodecTable);
    t.s = obj->pSynth;
    t.fb = obj->pFrame;
    t.ms = obj->pEpp->uwSamplesPerMs;
    return t;
}

i16 *S(const Tx &t, i32 slot)
{
    return t.s + slot * t.n;
}

// The window's value at i of the 2N values (the half window mirrored; the
// G.719 table holds all 2N).
i16 Win(const Tx &t, i32 i)
{
    if (t.mode == APLC_MODE_G719) {
        return t.w[i];
    }
    return i < t.n ? t.w[i] : t.w[2 * t.n - 1 - i];
}

void WindowInput(const Tx &t, const void *input)
{
    i32 *y = t.m + 5 * t.n;
    const i32 len = 2 * t.n;
    if (t.mode == APLC_MODE_G7221C) {
        const i16 *x = static_cast<const i16 *>(input);
        for (i32 i = 0; i < len; ++i) {
            y[i] = Sat32(2LL * x[i] * Win(t, i));
        }
        return;
    }
    const i32 *x = static_cast<const i32 *>(input);
    if (t.mode == APLC_MODE_G719) {
        for (i32 i = 0; i < len; ++i) {
            y[i] = Mpy32x16(x[i], Win(t, i));
        }
        return;
    }
    for (i32 i = 0; i < len; ++i) {
        y[i] = static_cast<i32>((static_cast<i64>(Win(t, i)) * x[i] + 16384) >> 15);
    }
}

i16 To16(const Tx &t, i32 x)
{
    switch (t.mode) {
    case APLC_MODE_G719: {
        const i32 v = Sat32(static_cast<i64>(x) * 128);
        return Sat16((static_cast<i64>(v) + 32768) >> 16);
    }
    case APLC_MODE_G7221C: {
        const i32 v = Sat32(static_cast<i64>(x) * 4);
        const i16 r = Sat16((static_cast<i64>(v) + 32768) >> 16);
        return static_cast<i16>(r & ~3);
    }
    default:
        return APLC_DownPrecision32Bit2Bit16(x);
    }
}

void Convert(const Tx &t, const i32 *x, i16 *out, i32 count)
{
    for (i32 i = 0; i < count; ++i) {
        out[i] = To16(t, x[i]);
    }
}

void Tdac16(const i16 *a, const i16 *b, i16 *out, i32 count)
{
    for (i32 i = 0; i < count; ++i) {
        out[i] = Sat16(static_cast<i32>(a[i]) + b[i]);
    }
}

// What the transform pair makes of the 2N samples x after windowing.
void Alias(const Tx &t, const i16 *x, i16 *y)
{
    const i32 n = t.n;
    for (i32 i = 0; i < n; ++i) {
        const i64 wa = t.w[i];
        const i64 wb = t.w[n - 1 - i];
        if (t.mode == APLC_MODE_G7221C) {
            const i64 lo = (x[i] * wa + x[n - 1 - i] * wb) / kG7221CWinScale;
            const i64 hi = (x[n + i] * wb - x[2 * n - 1 - i] * wa) / kG7221CWinScale;
            y[i] = Sat16(lo * wa / kG7221CWinScale);
            y[n + i] = Sat16(hi * wb / kG7221CWinScale);
        } else {
            const i64 lo = (x[i] * wa - x[n - 1 - i] * wb) >> 15;
            const i64 hi = (x[n + i] * wb + x[2 * n - 1 - i] * wa) >> 15;
            y[i] = Sat16((lo * wa) >> 15);
            y[n + i] = Sat16((hi * wb) >> 15);
        }
    }
}

APLC_BAND Band(const Tx &t)
{
    AplcObj *o = t.obj;
    APLC_BAND band = {o->pHist, o->udwHistLen, o->pPitchBuf, o->pSynth, &o->swPhase, &o->stMute};
    return band;
}

i16 *HistEnd(const Tx &t)
{
    return t.obj->pHist + t.obj->udwHistLen;
}

void CountLoss(const Tx &t, u16 by = 1)
{
    AplcObj *o = t.obj;
    if (o->uwLostCount < kFadeLimit) {
        o->uwLostCount = static_cast<u16>(o->uwLostCount + by);
    }
}

// Pitch, class and pitch buffer of the signal before the loss; a new fade.
void PreparePitchBuf(const Tx &t)
{
    AplcObj *o = t.obj;
    const APLC_EPP *epp = o->pEpp;
    o->swPitch = APlc_DoEstiPrevPitch(HistEnd(t), o->pDec, o->pCorr, epp);
    o->swCurrPitch = o->swPitch;
    o->udwClass = APlc_GetSignalClass(o->pDec, o->swPitch, epp->uwDecim);
    const APLC_BAND band = Band(t);
    APlc_BandStartLoss(&band, o->swPitch);
    APlc_ResetMuting(&o->stMute, o->udwClass, epp->uwDecim);
    o->uwLostCount = 0;
}

void SynthFade(const Tx &t, i16 *out, i32 count)
{
    AplcObj *o = t.obj;
    APlc_SynLostSig(o->pPitchBuf, o->swPitch, &o->swPhase, out, static_cast<u32>(count));
    APlc_MutingSignal(&o->stMute, out, static_cast<u32>(count), static_cast<u32>(o->uwLostCount) * t.n);
}

// S0 from the concealment in S0 S1: their aliased form replaces the
// windowed values of the frame they span, and its first half overlap-adds
// with the second half of the frame before.
void ReSynS0(const Tx &t)
{
    const i32 n = t.n;
    i16 *aliased = reinterpret_cast<i16 *>(t.m + 7 * n);  // scratch: M[7N..8N) holds 2N 16-bit values
    Alias(t, t.s, aliased);
    for (i32 i = 0; i < 2 * n; ++i) {
        t.m[n + i] = aliased[i];
    }
    i16 *overlap = S(t, 3);
    if ((t.obj->udwFrameHist & 8u) != 0) {
        Convert(t, t.m, overlap, n);
    } else {
        for (i32 i = 0; i < n; ++i) {
            overlap[i] = Sat16(t.m[i]);
        }
    }
    Tdac16(overlap, aliased, S(t, 0), n);
}

void WriteHist(const Tx &t, const i16 *x, i32 count, i32 back)
{
    memcpy(HistEnd(t) - back, x, static_cast<size_t>(count) * sizeof(i16));
}

void AppendAndHandOut(const Tx &t, const i16 *frame, i16 *output)
{
    const APLC_BAND band = Band(t);
    APlc_BandAppend(&band, static_cast<u32>(t.n), frame);
    memcpy(output, HistEnd(t) - t.obj->uwOutDelay - t.n, static_cast<size_t>(t.n) * sizeof(i16));
}

// S0 S1 (2N) aligned to a shift d: resampled (AAC-LD), or cross-faded into
// a copy moved by d.
void AlignSpan(const Tx &t, i32 d, i32 span)
{
    if (d == 0) {
        return;
    }
    i16 *s3 = S(t, 3);
    if (t.mode == APLC_MODE_AACLD) {
        memmove(s3, t.s, static_cast<size_t>(span + (d > 0 ? d : 0)) * sizeof(i16));
        APLC_Resample(s3, t.s, static_cast<u16>(span), static_cast<i16>(d));
        return;
    }
    if (d > 0) {
        memmove(s3, t.s + d, static_cast<size_t>(span) * sizeof(i16));
    } else {
        const i32 back = -d;
        // The samples before S0 are the history's, ahead of the 2N it mirrors.
        memmove(s3 + back, t.s, static_cast<size_t>(span - back) * sizeof(i16));
        memcpy(s3, HistEnd(t) - 2 * t.n - back, static_cast<size_t>(back) * sizeof(i16));
    }
    APlc_DoCrossFading(t.s, s3, t.s, static_cast<u32>(span));
}

// Half the alignment window around the centre of the previous frame.
i32 HalfWindow(const Tx &t)
{
    const i32 p = t.obj->swPitch;
    if (t.mode == APLC_MODE_AACLD) {
        const i32 lim = t.n - 2 * t.ms;
        return (p < lim ? p : lim) / 2;
    }
    const i32 a = t.n / 4 - t.ms;
    return a > p / 4 ? a : p / 4;
}

// A loss right after a single good frame: S0 is handed out directly.
void LossAfterSingleGood(const Tx &t, i16 *output)
{
    const i32 n = t.n;
    Convert(t, t.m + 3 * n, t.fb, 2 * n);
    for (i32 i = 0; i < n; ++i) {
        t.m[3 * n + i] = t.fb[i];
    }
    SynthFade(t, S(t, 2), n);
    CountLoss(t);
    const i32 m = HalfWindow(t);
    if (m > 0) {
        const i32 d = APlc_BestShift(t.fb + n - m, t.s + 2 * n - m, static_cast<u32>(2 * m), t.ms);
        AlignSpan(t, d, 2 * n);
    }
    ReSynS0(t);
    for (i32 i = 0; i < n; ++i) {
        S(t, 1)[i] = Sat16(static_cast<i32>(Sat16(t.m[2 * n + i])) + Sat16(t.m[3 * n + i]));
    }
    WriteHist(t, t.s, 2 * n, 2 * n);
    memcpy(output, t.s, static_cast<size_t>(n) * sizeof(i16));
}

// The second good frame after a loss.
void SecondGood(const Tx &t)
{
    AplcObj *o = t.obj;
    const i32 n = t.n;
    const i32 p = o->swPitch;
    i32 *ola = t.m + 7 * n;
    for (i32 i = 0; i < n; ++i) {
        ola[i] = Sat32(static_cast<i64>(t.m[4 * n + i]) + t.m[5 * n + i]);
    }
    Convert(t, ola, t.fb, n);
    if (o->udwClass != 1 && n >= o->pEpp->uwCurrRange + p + p / 4) {
        const i16 cp = APlc_DoEstiCurrPitch(t.fb, static_cast<u32>(n), o->swPitch, o->pEpp);
        o->swCurrPitch = cp;
        const i32 fade = cp / 4 < n - cp ? cp / 4 : n - cp;
        if (fade > 0) {
            APlc_DoCrossFading(t.fb + cp, t.fb, t.fb, static_cast<u32>(fade));
        }
        memcpy(o->pPitchBuf, t.fb, static_cast<size_t>(cp) * sizeof(i16));
        i16 phase = static_cast<i16>(-2 * n);
        APlc_SynLostSig(o->pPitchBuf, cp, &phase, S(t, 3), static_cast<u32>(2 * n));
        APlc_DoCrossFading(t.s, S(t, 3), t.s, static_cast<u32>(2 * n));
    } else {
        SynthFade(t, S(t, 2), n + t.ms);
        CountLoss(t);
        const i32 span = (p * 18022) >> 15;
        const i32 len = n < span ? n : span;
        if (len > 0) {
            const i32 d = APlc_BestShift(t.fb, S(t, 2), static_cast<u32>(len), t.ms);
            AlignSpan(t, d, 2 * n);
        }
    }
    memcpy(S(t, 2), t.fb, static_cast<size_t>(n) * sizeof(i16));
    ReSynS0(t);
    Convert(t, t.m + 3 * n, t.fb, n);
    for (i32 i = 0; i < n; ++i) {
        S(t, 1)[i] = Sat16(static_cast<i32>(Sat16(t.m[2 * n + i])) + t.fb[i]);
    }
    WriteHist(t, t.s, 2 * n, 2 * n);
}

// A good frame after two or more lost ones (all but AAC-LD): the
// concealment runs on over it and is aligned with the frame's centre.
void GoodAfterLosses(const Tx &t)
{
    AplcObj *o = t.obj;
    const i32 n = t.n;
    Convert(t, t.m + 5 * n, t.fb, 2 * n);
    SynthFade(t, S(t, 2), 2 * n);
    if (o->uwLostCount <= 19) {
        o->uwLostCount = static_cast<u16>(o->uwLostCount + 2);
    }
    const i32 m = HalfWindow(t);
    if (m > 0) {
        const i32 d = APlc_BestShift(t.fb + n - m, t.s + 3 * n - m, static_cast<u32>(2 * m), t.ms);
        if (d != 0) {
            i16 *s3 = S(t, 3);
            if (d > 0) {
                memmove(s3, t.s + d, static_cast<size_t>(3 * n) * sizeof(i16));
            } else {
                const i32 back = -d;
                memmove(s3 + back, t.s, static_cast<size_t>(3 * n - back) * sizeof(i16));
                memcpy(s3, HistEnd(t) - 2 * n - back, static_cast<size_t>(back) * sizeof(i16));
            }
            APlc_DoCrossFading(t.s, s3, t.s, static_cast<u32>(3 * n));
        }
    }
    ReSynS0(t);
    WriteHist(t, t.s, n, 2 * n);
}

}  // namespace

i16 APLC_DownPrecision32Bit2Bit16(i32 x)
{
    const i64 v = x >= 0 ? (static_cast<i64>(x) + 8192) >> 14 : -((8192 - static_cast<i64>(x)) >> 14);
    return Sat16(v);
}

void APLC_Resample(const i16 *in, i16 *out, u16 n, i16 d)
{
    if (n == 0) {
        return;
    }
    const i32 last = static_cast<i32>(n) + d - 1;
    if (n == 1 || last <= 0) {
        out[0] = in[0];
        for (u32 i = 1; i < n; ++i) {
            out[i] = in[last > 0 ? last : 0];
        }
        return;
    }
    const i64 step = static_cast<i64>(last) * 32767 / (n - 1);
    out[0] = in[0];
    for (u32 i = 1; i + 1 < n; ++i) {
        const i64 pos = static_cast<i64>(i) * step;
        const i32 idx = static_cast<i32>(pos >> 15);
        const i32 frac = static_cast<i32>(pos & 0x7fff);
        const i32 a = in[idx];
        const i32 b = idx + 1 <= last ? in[idx + 1] : a;
        out[i] = Sat16(a + ((static_cast<i64>(b - a) * frac + 16384) >> 15));
    }
    out[n - 1] = in[last];
}

void APlc_BuildSineWindow(i16 *w, u32 n)
{
    const double pi = 3.14159265358979323846;
    for (u32 i = 0; i < n; ++i) {
        w[i] = static_cast<i16>(lround(32767.0 * sin(pi * (i + 0.5) / (2.0 * n))));
    }
}

u32 APlc_QZ_apply_imdct(AplcObj *obj, u32 flag, const void *input, u16 inputLen, i16 *output, u16 *outputLen)
{
    if (flag == APLC_FRAME_GOOD) {
        if (input == nullptr) {
            return APLC_ERR_NULL;
        }
        if (inputLen != 2 * obj->uwFrameLen) {
            return APLC_ERR_LENGTH;
        }
    }
    const Tx t = View(obj);
    const i32 n = t.n;
    memset(output, 0, static_cast<size_t>(n) * sizeof(i16));
    // After a loss right after a single good frame: the concealment goes on
    // into S1 and the history catches up by one frame.
    if ((obj->udwFrameHist & 7u) == 2u) {
        PreparePitchBuf(t);
        memcpy(S(t, 0), S(t, 1), static_cast<size_t>(n) * sizeof(i16));
        SynthFade(t, S(t, 1), n);
        CountLoss(t);
        AppendAndHandOut(t, S(t, 1), output);
    }
    const u32 h = ((obj->udwFrameHist & 7u) << 1) | flag;
    obj->udwFrameHist = h;
    if (flag == APLC_FRAME_GOOD) {
        WindowInput(t, input);
    }
    bool direct = false;
    switch (h) {
    case 7:
    case 15: {
        i32 *ola = t.m + 7 * n;
        for (i32 i = 0; i < n; ++i) {
            ola[i] = Sat32(static_cast<i64>(t.m[4 * n + i]) + t.m[5 * n + i]);
        }
        Convert(t, ola, S(t, 2), n);
        obj->uwLostCount = 0;
        break;
    }
    case 6:
    case 14:
        PreparePitchBuf(t);
        SynthFade(t, S(t, 2), n);
        CountLoss(t);
        break;
    case 4:
    case 5:
    case 12:
    case 13:
        SynthFade(t, S(t, 2), n);
        CountLoss(t);
        break;
    case 1:
    case 9:
        if (t.mode != APLC_MODE_AACLD) {
            GoodAfterLosses(t);
            break;
        }
        /* fall through */
    case 0:
    case 8:
        SynthFade(t, S(t, 2), n);
        CountLoss(t);
        ReSynS0(t);
        WriteHist(t, t.s, n, 2 * n);
        break;
    case 2:
    case 10:
        LossAfterSingleGood(t, output);
        direct = true;
        break;
    default:  // 3, 11
        SecondGood(t);
        break;
    }
    if (!direct) {
        AppendAndHandOut(t, S(t, 2), output);
        memmove(t.s, t.s + n, static_cast<size_t>(2 * n) * sizeof(i16));
        memset(S(t, 2), 0, static_cast<size_t>(n) * sizeof(i16));
    }
    memmove(t.m, t.m + 2 * n, static_cast<size_t>(5 * n) * sizeof(i32));
    memset(t.m + 5 * n, 0, static_cast<size_t>(2 * n) * sizeof(i32));
    *outputLen = static_cast<u16>(n);
    return APLC_OK;
}
