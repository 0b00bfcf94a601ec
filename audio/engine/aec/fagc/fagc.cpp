/*
 * The fast AGC (fagc.h): instances, the voice detector, the gain of a block
 * and the 384-to-480 sample framing. Products that a large table gain can
 * push past 32 bits are taken in 64 bits and saturated where they are
 * stored, never wrapped.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "apa_lib.h"
#include "fagc_internal.h"

namespace {

constexpr i32 kGainUnity = 65536;  // Q16
constexpr i16 kVadCounterStart = 3;
constexpr i16 kVadCounterMax = 250;
constexpr i16 kVadMeanStart = 15360;
constexpr i32 kVadVarianceStart = 128000;
constexpr i16 kLogRatioLimit = 2048;
constexpr i32 kFastDecay = -1000;
constexpr i32 kSlowAttack = 500;
constexpr i32 kLimiterThreshold = 47453133;
constexpr u32 kCounterWrap = 0x7FFFFFFEu;

int Lz(u32 x)
{
    return x == 0 ? 32 : __builtin_clz(x);
}

i32 Sat32(i64 v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<i32>(v));
}

i16 Sat16(i64 v)
{
    return static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

i32 ScaledMul(i32 d, i32 k)
{
    return (d >> 16) * k + static_cast<i32>((static_cast<i64>(d & 0xFFFF) * k) >> 16);
}

// One step of a sample's gain: (s * (g >> 4)) >> 16.
i16 ApplySrcDataGain(i16 s, i64 g)
{
    return Sat16((static_cast<i64>(s) * (g >> 4)) >> 16);
}

void ApplySrcDataLimit(i16 *low, i16 *three, i16 value)
{
    *low = value;
    three[0] = value;
    three[1] = value;
    three[2] = value;
}

bool CheckCreateParams(const FagcParams *params)
{
    return (params->channels == 1 || params->channels == 2) && params->targetLevel < FAGC_TARGET_LIMIT &&
           params->compressGain < FAGC_COMPRESS_LIMIT && params->mode <= FAGC_MODE_MAX;
}

void FAGCDelProc(FagcInstance *instance)
{
    free(instance->chn1);
    free(instance->chn2);
    instance->chn1 = nullptr;
    instance->chn2 = nullptr;
}

// One channel state per channel; both or none.
bool FAGCCreateProc(u32 channels, FagcChannel **chn1, FagcChannel **chn2)
{
    *chn1 = static_cast<FagcChannel *>(calloc(1, sizeof(FagcChannel)));
    *chn2 = nullptr;
    if (*chn1 == nullptr) {
        return false;
    }
    if (channels == 2) {
        *chn2 = static_cast<FagcChannel *>(calloc(1, sizeof(FagcChannel)));
        if (*chn2 == nullptr) {
            free(*chn1);
            *chn1 = nullptr;
            return false;
        }
    }
    return true;
}

void FAGCInit(FagcInstance *instance, const FagcParams *params, FagcChannel *chn1, FagcChannel *chn2)
{
    const i16 target = static_cast<i16>(params->targetLevel);
    const i16 compress = static_cast<i16>(params->compressGain);
    FAGCInitProc(chn1, target, compress, params->limiterEnable);
    if (chn2 != nullptr) {
        FAGCInitProc(chn2, target, compress, params->limiterEnable);
    }
    memset(instance, 0, sizeof(*instance));
    instance->enable = params->enable;
    instance->inited = 1;
    instance->counter = 0;
    instance->mode = params->mode;
    instance->channels = params->channels;
    instance->targetLevel = params->targetLevel;
    instance->compressGain = params->compressGain;
    instance->limiterEnable = params->limiterEnable;
    instance->chn1 = chn1;
    instance->chn2 = chn2;
}

void SetChannelConfig(FagcChannel *chn, i16 target, i16 compress, u8 limiter)
{
    chn->targetLevel = target;
    chn->tableGain = static_cast<i16>(target + compress);
    chn->limiterEnable = limiter;
    FAGCCalcTable(chn->gainTable, chn->targetLevel, chn->tableGain, chn->limiterEnable);
}

void FAGCSetConfig(FagcInstance *instance, const FagcStatus *record)
{
    instance->targetLevel = record->targetLevel;
    instance->compressGain = record->compressGain;
    instance->limiterEnable = record->limiterEnable;
    const i16 target = static_cast<i16>(record->targetLevel);
    const i16 compress = static_cast<i16>(record->compressGain);
    SetChannelConfig(instance->chn1, target, compress, record->limiterEnable);
    if (instance->channels == 2 && instance->chn2 != nullptr) {
        SetChannelConfig(instance->chn2, target, compress, record->limiterEnable);
    }
}

// The leading-zero position of a level with 12 bits of fraction.
void LevelPosition(i32 level, int *z, i32 *frac)
{
    *z = level == 0 ? 31 : Lz(static_cast<u32>(level));
    *frac = static_cast<i32>(((static_cast<u32>(level) << (*z & 31)) >> 19) & 0xFFFu);
}

}  // namespace

extern "C" {

void FAGCInitProc(FagcChannel *chn, i16 target, i16 compress, u8 limiter)
{
    memset(chn, 0, sizeof(*chn));
    chn->gain = kGainUnity;
    chn->vad.counter = kVadCounterStart;
    chn->vad.meanLongTerm = kVadMeanStart;
    chn->vad.varianceLongTerm = kVadVarianceStart;
    chn->vad.meanShortTerm = kVadMeanStart;
    chn->vad.varianceShortTerm = kVadVarianceStart;
    SetChannelConfig(chn, target, compress, limiter);
}

i16 ProcessVad(FagcVad *vad, const i16 *low, u8 *silence)
{
    i64 energy = 0;
    for (u32 b = 0; b < FAGC_SUBBLOCKS; b++) {
        const i16 *x = low + b * FAGC_SUBBLOCK_LOW;
        i16 pairs[8];
        for (u32 k = 0; k < 8; k++) {
            pairs[k] = static_cast<i16>((static_cast<i32>(x[2 * k]) + x[2 * k + 1]) >> 1);
        }
        i16 quarter[4];
        FAGCDownsampleBy2(pairs, 8, quarter, vad->downState);
        for (u32 k = 0; k < 4; k++) {
            const i32 v = quarter[k];
            const i32 out = v + vad->hpState;
            energy += (static_cast<i64>(out) * out) >> 6;
            vad->hpState = static_cast<i16>(((out * 600) >> 10) - v);
        }
    }
    const i32 nrg = Sat32(energy);
    const int zeros = nrg == 0 ? 31 : Lz(static_cast<u32>(nrg)) - 1;
    const i16 dB = static_cast<i16>((15 - zeros) * 2048);

    if (vad->counter < kVadCounterMax) {
        vad->counter++;
    }

    const i32 dB2 = (static_cast<i32>(dB) * dB) >> 12;
    vad->meanShortTerm = static_cast<i16>((dB + 15 * static_cast<i32>(vad->meanShortTerm)) >> 4);
    vad->varianceShortTerm = (dB2 + 15 * vad->varianceShortTerm) >> 4;
    vad->stdShortTerm = static_cast<i16>(FAGCSqrt(Sat32(static_cast<i64>(vad->varianceShortTerm) * 4096 -
                                                        static_cast<i64>(vad->meanShortTerm) * vad->meanShortTerm)));

    const i32 c1 = vad->counter + 1 > 32767 ? 32767 : vad->counter + 1;
    vad->meanLongTerm =
        FAGCDivW32W16ResW16(dB + static_cast<i32>(vad->meanLongTerm) * vad->counter, static_cast<i16>(c1));
    vad->varianceLongTerm =
        FAGCDivW32W16(Sat32(dB2 + static_cast<i64>(vad->varianceLongTerm) * vad->counter), static_cast<i16>(c1));
    vad->stdLongTerm = static_cast<i16>(FAGCSqrt(Sat32(static_cast<i64>(vad->varianceLongTerm) * 4096 -
                                                       static_cast<i64>(vad->meanLongTerm) * vad->meanLongTerm)));

    const i32 r = FAGCDivW32W16(3 * 4096 * static_cast<i16>(dB - vad->meanLongTerm), vad->stdLongTerm);
    i64 ratio = (static_cast<i64>(r) + ((static_cast<i32>(vad->logRatio) * 53248) >> 10)) >> 6;
    ratio = ratio > kLogRatioLimit ? kLogRatioLimit : (ratio < -kLogRatioLimit ? -kLogRatioLimit : ratio);
    vad->logRatio = static_cast<i16>(ratio);

    *silence = (nrg < 3001 && vad->meanShortTerm < -14999 && vad->meanLongTerm < -24999) ? 1 : 0;
    return vad->logRatio;
}

void CalcAndApplyGain(FagcChannel *chn, i16 *low, i16 *block)
{
    i32 lr = ProcessVad(&chn->vad, low, &chn->silence);
    if (chn->vad.counter > 10) {
        lr = (3 * lr - chn->vad.logRatio) >> 2;
    }
    i32 decay;
    if (lr > 1024) {
        decay = -65;
    } else if (lr < 0) {
        decay = 0;
    } else {
        decay = (-lr * 65) >> 10;
    }

    i32 env[FAGC_SUBBLOCKS];
    for (u32 k = 0; k < FAGC_SUBBLOCKS; k++) {
        i32 peak = 0;
        for (u32 n = 0; n < FAGC_SUBBLOCK_LOW; n++) {
            const i32 v = low[k * FAGC_SUBBLOCK_LOW + n];
            peak = v * v > peak ? v * v : peak;
        }
        env[k] = peak;
    }

    const i32 *table = chn->gainTable;
    i32 gains[FAGC_SUBBLOCKS + 1];
    gains[0] = chn->gain;
    int z = 31;
    i32 frac = 0;
    for (u32 k = 0; k < FAGC_SUBBLOCKS; k++) {
        const i32 decayed = chn->fastLevel + ScaledMul(chn->fastLevel, kFastDecay);
        chn->fastLevel = decayed > env[k] ? decayed : env[k];
        if (env[k] > chn->slowLevel) {
            chn->slowLevel += ScaledMul(env[k] - chn->slowLevel, kSlowAttack);
        } else {
            chn->slowLevel += ScaledMul(chn->slowLevel, decay);
        }
        const i32 level = chn->slowLevel > chn->fastLevel ? chn->slowLevel : chn->fastLevel;
        LevelPosition(level, &z, &frac);
        const int zi = z < 1 ? 1 : z;
        gains[k + 1] = Sat32(table[zi] + ((static_cast<i64>(table[zi - 1]) - table[zi]) * frac >> 12));
    }

    // Gate: less gain while the fast level stays close to the slow one.
    const i32 zl = (z << 9) - (frac >> 3);
    i32 zf;
    if (chn->fastLevel == 0) {
        zf = 31 << 9;
    } else {
        const int lzf = Lz(static_cast<u32>(chn->fastLevel));
        zf = (lzf << 9) - static_cast<i32>(((static_cast<u32>(chn->fastLevel) << lzf) >> 22) & 0x1FFu);
    }
    const i16 gate = static_cast<i16>(1000 + zf - zl - chn->vad.stdShortTerm);
    if (gate < 0) {
        chn->gateState = 0;
    } else {
        const i32 s = gate + 7 * static_cast<i32>(chn->gateState);
        chn->gateState = static_cast<i16>(s >> 3);
        if (s > 7) {
            const i64 adj = chn->gateState < 2500 ? ((2500 - chn->gateState) >> 5) + 178 : 178;
            for (u32 k = 1; k <= FAGC_SUBBLOCKS; k++) {
                const i64 d = static_cast<i64>(gains[k]) - table[0];
                gains[k] = Sat32(table[0] + (d > 0x800000 ? (d >> 8) * adj : (d * adj) >> 8));
            }
        }
    }

    // Limiter against overload: -0.1 dB steps until the peak fits.
    for (u32 k = 1; k <= FAGC_SUBBLOCKS; k++) {
        const int zs = gains[k] >= kLimiterThreshold ? 16 - (Lz(static_cast<u32>(gains[k])) - 1) : 10;
        const i64 peak = (env[k - 1] >> 12) + 1;
        const i64 limit = 11 - zs >= 0 ? static_cast<i64>(32767) << (2 * (11 - zs)) : 32767 >> (2 * (zs - 11));
        for (;;) {
            const i64 g = (static_cast<i64>(gains[k]) >> zs) + 1;
            const i64 q = g * g;
            if ((q >> 13) * peak + (((q & 0x1FFF) * peak) >> 13) <= limit || gains[k] <= 0) {
                break;
            }
            gains[k] = gains[k] > 0x7FFFFF ? (gains[k] >> 8) * 253 : (gains[k] * 253) >> 8;
        }
    }
    for (u32 k = 1; k < FAGC_SUBBLOCKS; k++) {
        gains[k] = gains[k] < gains[k + 1] ? gains[k] : gains[k + 1];
    }
    chn->gain = gains[FAGC_SUBBLOCKS];

    if (chn->silence != 0) {
        chn->crossFadePending = 1;
        return;
    }
    i16 copy[FAGC_BLOCK_SAMPLES];
    const bool fade = chn->crossFadePending != 0;
    if (fade) {
        memcpy(copy, block, sizeof(copy));
    }
    i64 g = static_cast<i64>(gains[0]) * 16;
    i64 step = static_cast<i64>(gains[1]) - gains[0];
    for (u32 n = 0; n < FAGC_SUBBLOCK_LOW; n++) {
        i16 *three = block + 3 * n;
        const i64 t = (((g + 127) >> 7) * low[n]) >> 16;
        if (t > 4095) {
            ApplySrcDataLimit(&low[n], three, 32767);
        } else if (t < -4096) {
            ApplySrcDataLimit(&low[n], three, -32768);
        } else {
            low[n] = ApplySrcDataGain(low[n], g);
            for (u32 j = 0; j < 3; j++) {
                three[j] = ApplySrcDataGain(three[j], g);
            }
        }
        g += step;
    }
    for (u32 k = 1; k < FAGC_SUBBLOCKS; k++) {
        g = static_cast<i64>(gains[k]) * 16;
        step = static_cast<i64>(gains[k + 1]) - gains[k];
        for (u32 n = 0; n < FAGC_SUBBLOCK_LOW; n++) {
            i16 *three = block + 3 * (k * FAGC_SUBBLOCK_LOW + n);
            for (u32 j = 0; j < 3; j++) {
                three[j] = ApplySrcDataGain(three[j], g);
            }
            g += step;
        }
    }
    if (fade) {
        for (u32 i = 0; i < FAGC_BLOCK_SAMPLES; i++) {
            block[i] = static_cast<i16>((static_cast<i32>(block[i]) * static_cast<i32>(i) +
                                         static_cast<i32>(copy[i]) * static_cast<i32>(FAGC_BLOCK_SAMPLES - i)) /
                                        static_cast<i32>(FAGC_BLOCK_SAMPLES));
        }
        chn->crossFadePending = 0;
    }
}

void FAGCProcGain(FagcChannel *chn, const i16 *in, i16 *out)
{
    memcpy(chn->inFifo + chn->inCount, in, FAGC_CALL_SAMPLES * sizeof(i16));
    chn->inCount = static_cast<i16>(chn->inCount + FAGC_CALL_SAMPLES);
    if (chn->inCount >= static_cast<i16>(FAGC_BLOCK_SAMPLES)) {
        for (u32 i = 0; i < FAGC_BLOCK_SAMPLES; i++) {
            chn->splitIn[i] = static_cast<float>(chn->inFifo[i]);
        }
        ThreeBandAnalysis(chn->splitIn, chn->splitOut, chn->splitState, FAGC_BLOCK_SAMPLES);
        for (u32 i = 0; i < FAGC_BLOCK_SAMPLES; i++) {
            const float v = chn->splitOut[i];
            const i32 whole = v >= 2147483520.0f ? INT_MAX : (v <= -2147483648.0f ? INT_MIN : static_cast<i32>(v));
            chn->bands[i] = static_cast<i16>(static_cast<u16>(static_cast<u32>(whole)));
        }
        CalcAndApplyGain(chn, chn->bands, chn->inFifo);
        memcpy(chn->outFifo + chn->outCount, chn->inFifo, FAGC_BLOCK_SAMPLES * sizeof(i16));
        chn->outCount = static_cast<i16>(chn->outCount + FAGC_BLOCK_SAMPLES);
        chn->inCount = static_cast<i16>(chn->inCount - FAGC_BLOCK_SAMPLES);
        memmove(chn->inFifo, chn->inFifo + FAGC_BLOCK_SAMPLES, static_cast<size_t>(chn->inCount) * sizeof(i16));
    }
    if (chn->outCount >= static_cast<i16>(FAGC_CALL_SAMPLES)) {
        memcpy(out, chn->outFifo, FAGC_CALL_SAMPLES * sizeof(i16));
        chn->outCount = static_cast<i16>(chn->outCount - FAGC_CALL_SAMPLES);
        memmove(chn->outFifo, chn->outFifo + FAGC_CALL_SAMPLES, static_cast<size_t>(chn->outCount) * sizeof(i16));
    }
}

u32 FAGCGetVersion(const char **version)
{
    if (version == nullptr) {
        return FAGC_ERR_VERSION;
    }
    *version = FAGC_VERSION;
    return FAGC_OK;
}

FagcInstance *FAGCCreate(const FagcParams *params, u32 *status)
{
    u32 ignored = 0;
    u32 *result = status != nullptr ? status : &ignored;
    if (params == nullptr || !CheckCreateParams(params)) {
        *result = FAGC_ERR_PARAM;
        return nullptr;
    }
    FagcChannel *chn1 = nullptr;
    FagcChannel *chn2 = nullptr;
    if (!FAGCCreateProc(params->channels, &chn1, &chn2)) {
        *result = FAGC_ERR_MEMORY;
        return nullptr;
    }
    auto *instance = static_cast<FagcInstance *>(calloc(1, sizeof(FagcInstance)));
    if (instance == nullptr) {
        free(chn1);
        free(chn2);
        *result = FAGC_ERR_MEMORY;
        return nullptr;
    }
    FAGCInit(instance, params, chn1, chn2);
    *result = FAGC_OK;
    return instance;
}

void FAGCDel(FagcInstance *instance)
{
    if (instance == nullptr) {
        return;
    }
    FAGCDelProc(instance);
    free(instance);
}

u32 FAGCControl(FagcInstance *instance, u32 command, FagcStatus *record)
{
    if (instance == nullptr || record == nullptr || command > FAGC_CMD_GET_STATUS) {
        return FAGC_ERR_PARAM;
    }
    switch (command) {
        case FAGC_CMD_ENABLE:
            instance->enable = record->enable;
            break;
        case FAGC_CMD_SET_CONFIG:
            FAGCSetConfig(instance, record);
            break;
        default:
            record->enable = instance->enable;
            record->inited = instance->inited;
            record->counter = instance->counter;
            record->mode = instance->mode;
            record->channels = instance->channels;
            record->targetLevel = instance->targetLevel;
            record->compressGain = instance->compressGain;
            record->limiterEnable = instance->limiterEnable;
            break;
    }
    return FAGC_OK;
}

u32 FAGCProcess(FagcInstance *instance, const i16 *in, i16 *out, u32 frameLen)
{
    if (instance == nullptr || in == nullptr || out == nullptr) {
        return FAGC_ERR_NULL;
    }
    if (instance->enable == 0 || instance->mode != FAGC_MODE_ON ||
        (instance->channels != 1 && instance->channels != 2)) {
        return FAGC_OK;
    }
    // Each channel takes 384 samples: a shorter block would be read past.
    if (frameLen < FAGC_CALL_SAMPLES) {
        return FAGC_ERR_PARAM;
    }
    instance->counter = instance->counter >= kCounterWrap ? 1 : instance->counter + 1;
    FAGCProcGain(instance->chn1, in, out);
    if (instance->channels == 2) {
        FAGCProcGain(instance->chn2, in + frameLen, out + frameLen);
    }
    return FAGC_OK;
}

}  // extern "C"
