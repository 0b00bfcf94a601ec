/*
 * Audio common utilities: 16-bit sample sums, Q13 digital gains, dB gains,
 * the G.711 decoder and the sample-rate, frame-length and sample-size tables.
 * These run per frame on audio threads: in place or into the caller's
 * buffers, never allocating.
 */
#include "aud_common.h"

#include <math.h>

namespace {

const i32 kSampleMax = 32767;
const i32 kSampleMin = -32768;
/* Products of a sample and a Q13 gain beyond these saturate. */
const i64 kGainProductMax = 268435455;
const i64 kGainProductMin = -268443647;

i16 SaturateSample(i32 v)
{
    return (i16)(v > kSampleMax ? kSampleMax : (v < kSampleMin ? kSampleMin : v));
}

i16 ScaleQ13(i64 product)
{
    if (product > kGainProductMax) {
        return (i16)kSampleMax;
    }
    if (product < kGainProductMin) {
        return (i16)kSampleMin;
    }
    return (i16)(product / AUD_GAIN_Q13_UNITY);
}

/* ITU-T G.711 A-law: even bits inverted, sign bit set for positive. */
i16 ALawToLinear(u8 code)
{
    u8 a = code ^ 0x55;
    i32 t = (a & 0x0F) << 4;
    i32 seg = (a & 0x70) >> 4;
    if (seg == 0) {
        t += 8;
    } else {
        t = (t + 0x108) << (seg - 1);
    }
    return (i16)((a & 0x80) != 0 ? t : -t);
}

/* ITU-T G.711 mu-law: all bits inverted, biased by 0x84. */
i16 MuLawToLinear(u8 code)
{
    u8 u = (u8)~code;
    i32 t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return (i16)((u & 0x80) != 0 ? 0x84 - t : t - 0x84);
}

const u32 kSampleRates[AUD_SAMPLE_RATE_NUM] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
const u32 kSampleRatesStereo[AUD_SAMPLE_RATE_NUM] = {16000, 32000, 44100, 64000, 88200, 96000, 192000, 384000};
const u32 kFrameLenMs[AUD_FRAME_LEN_NUM] = {8, 10, 60};
const u32 kSampleSize[AUD_SAMPLE_FORMAT_NUM] = {2, 4, 2, 0};
/* Sample size of formats beyond the table. */
const u32 kSampleSizeDefault = 2;
const u32 kMsPerSecond = 1000;

}  // namespace

extern "C" {

void AudSum(i16 *out, const i16 *a, const i16 *b, u32 n)
{
    if (out == nullptr || a == nullptr || b == nullptr) {
        return;
    }
    for (u32 i = 0; i < n; i++) {
        out[i] = SaturateSample((i32)a[i] + (i32)b[i]);
    }
}

void AudSum16(i16 *out, const i16 *a, const i16 *b, u32 n)
{
    if (out == nullptr || a == nullptr || b == nullptr) {
        return;
    }
    for (u32 i = 0; i < n; i++) {
        out[i] = (i16)(u16)((u16)a[i] + (u16)b[i]);
    }
}

void AudSum32(i32 *out, const i32 *a, const i32 *b, u32 n)
{
    if (out == nullptr || a == nullptr || b == nullptr) {
        return;
    }
    for (u32 i = 0; i < n; i++) {
        out[i] = (i32)((u32)a[i] + (u32)b[i]);
    }
}

void AudDigitGain(i16 *samples, u32 n, i32 gain)
{
    if (samples == nullptr || gain == AUD_GAIN_Q13_UNITY || n == 0) {
        return;
    }
    for (u32 i = 0; i < n; i++) {
        samples[i] = ScaleQ13((i64)samples[i] * gain);
    }
}

void AudDigitGain32(i32 *samples, u32 n, i32 gain)
{
    if (samples == nullptr || gain == AUD_GAIN_Q13_UNITY || n == 0) {
        return;
    }
    for (u32 i = 0; i < n; i++) {
        samples[i] = (i32)((i64)samples[i] * gain / AUD_GAIN_Q13_UNITY);
    }
}

void AudDigitGain32Val(i32 *samples, u32 n)
{
    if (samples == nullptr) {
        return;
    }
    /* 2^31 as a float: the first value beyond the 32-bit range. */
    const float limit = 2147483648.0f;
    for (u32 i = 0; i < n; i++) {
        float v = (float)samples[i] * 2.0f;
        if (v >= limit) {
            samples[i] = INT32_MAX;
        } else if (v <= -limit) {
            samples[i] = INT32_MIN;
        } else {
            samples[i] = (i32)v;
        }
    }
}

void AudMixAndGain(i16 *out, const i16 *a, const i16 *b, u32 n, i32 gain)
{
    if (out == nullptr || a == nullptr || b == nullptr || n == 0) {
        return;
    }
    for (u32 i = 0; i < n; i++) {
        out[i] = ScaleQ13(((i64)a[i] + (i64)b[i]) * gain);
    }
}

i16 AudIclipi(i32 value, i32 limit)
{
    i64 low = -(i64)limit - 1;
    i64 v = value;
    if (v > limit) {
        v = limit;
    } else if (v < low) {
        v = low;
    }
    return (i16)v;
}

i32 AudioGetGainValQ13(float dB)
{
    return (i32)(pow(10.0, (double)dB / 20.0) * AUD_GAIN_Q13_UNITY);
}

i32 AudioGetGainVal(float dB)
{
    return (i32)pow(10.0, (double)dB / 20.0);
}

void AudConvertG711WavToPCM(const u8 *in, u32 n, u32 aLaw, i16 *out)
{
    if (in == nullptr || out == nullptr) {
        return;
    }
    for (u32 i = 0; i < n; i++) {
        out[i] = aLaw != 0 ? ALawToLinear(in[i]) : MuLawToLinear(in[i]);
    }
}

u32 AudioGetSampleRateByIdx(u32 index)
{
    return index < AUD_SAMPLE_RATE_NUM ? kSampleRates[index] : 0;
}

u32 AudioGetIdxBySampleRate(u32 rate)
{
    for (u32 i = 0; i < AUD_SAMPLE_RATE_NUM; i++) {
        if (kSampleRates[i] == rate) {
            return i;
        }
    }
    return AUD_SAMPLE_RATE_NUM;
}

u32 AudGetSampleRate(u32 rate)
{
    switch (rate) {
    case 8000:
        return 0;
    case 16000:
        return 1;
    case 32000:
        return 3;
    case 44100:
        return 4;
    case 48000:
        return 5;
    default:
        return AUD_SAMPLE_RATE_NUM;
    }
}

u32 AudioGetFrameLenMsByIdx(u32 index)
{
    return index < AUD_FRAME_LEN_NUM ? kFrameLenMs[index] : 0;
}

u32 AudioCalcSampleNumPerSecond(u32 rateIndex, u32 channels)
{
    if (rateIndex >= AUD_SAMPLE_RATE_NUM || channels == 0 || channels > AUD_MAX_CHANNELS) {
        return 0;
    }
    if (channels == 2) {
        return kSampleRatesStereo[rateIndex];
    }
    return kSampleRates[rateIndex] * channels;
}

u32 AudioCalcSampleNum(u32 rateIndex, u32 channels, u32 frameIndex)
{
    if (frameIndex >= AUD_FRAME_LEN_NUM) {
        return 0;
    }
    return AudioCalcSampleNumPerSecond(rateIndex, channels) * kFrameLenMs[frameIndex] / kMsPerSecond;
}

u32 AudGetSampleSize(u32 format)
{
    return format < AUD_SAMPLE_FORMAT_NUM ? kSampleSize[format] : kSampleSizeDefault;
}

}  // extern "C"
