// The SCO output's down-converter: FIR low-pass and decimation.
#include "aud_ao_src.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "aud_hal_pcm.h"

namespace {

// An odd count puts the centre tap at index 31, so the coefficients are symmetric and the filter
// needs no reversal when it is applied.
constexpr u32 kTaps = 63;
constexpr u32 kMaxBlock = 48 * 64; /* 64 ms at 48 kHz */
constexpr double kPi = 3.14159265358979323846;

}  // namespace

struct AudAoSrc {
    u32 factor;
    u32 proTimeMs;
    float coef[kTaps];
    // The first 62 entries carry the tail of the previous block; the new samples follow from index
    // 62.
    float history[kTaps - 1 + kMaxBlock];
    i16 out[kMaxBlock];
};

AudAoSrc *AudAoSrcCreate(u32 inRateIndex, u32 outRateIndex, u32 proTimeMs)
{
    if (inRateIndex != AUD_AO_SRC_RATE_48K || (outRateIndex != AUD_AO_SRC_RATE_8K && outRateIndex != AUD_AO_SRC_RATE_16K) ||
        proTimeMs == 0 || proTimeMs > 64) {
        return nullptr;
    }
    AudAoSrc *src = new (std::nothrow) AudAoSrc;
    if (src == nullptr) {
        return nullptr;
    }
    // Zeroed history makes the first block filter as if silence came before it.
    memset(src, 0, sizeof(*src));
    src->factor = outRateIndex == AUD_AO_SRC_RATE_16K ? 3u : 6u;
    src->proTimeMs = proTimeMs;
    /* Cut-off at 0.9 of the output's Nyquist frequency, Hamming window, unity DC gain. */
    const double cutoff = 0.45 / src->factor; /* of the input rate */
    double sum = 0;
    for (u32 i = 0; i < kTaps; i++) {
        double m = (double)i - (kTaps - 1) / 2.0;
        // At the centre tap the quotient would be 0 / 0, so its limit is used.
        double sinc = m == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * m) / (kPi * m);
        double window = 0.54 - 0.46 * std::cos(2 * kPi * i / (kTaps - 1));
        src->coef[i] = (float)(sinc * window);
        sum += src->coef[i];
    }
    for (u32 i = 0; i < kTaps; i++) {
        src->coef[i] = (float)(src->coef[i] / sum);
    }
    return src;
}

void AudAoSrcDelete(AudAoSrc *src)
{
    delete src;
}

u32 AudAoSrcProcess(AudAoSrc *src, const i16 *in, u32 samples, u32 inRateIndex, i16 **out, u32 *outCount)
{
    if (src == nullptr || in == nullptr || out == nullptr || outCount == nullptr) {
        return AUD_AO_SRC_ERR_NULL;
    }
    // No decimation phase is stored between calls, so a block must be a whole multiple of the
    // factor.
    if (inRateIndex != AUD_AO_SRC_RATE_48K || samples == 0 || samples > kMaxBlock || samples % src->factor != 0) {
        return AUD_AO_SRC_ERR_PARAM;
    }
    u32 inMs = samples / 48;
    if (inMs > src->proTimeMs) {
        AudHalAdaptLog(3, __FILE__, __LINE__, "Pro Time Out Of Range, Src Proc Failed! InDataTimsMs[%d] SrcProTimeMs[%d]",
                       (int)inMs, (int)src->proTimeMs);
        return AUD_AO_SRC_ERR_PARAM;
    }
    float *h = src->history;
    for (u32 i = 0; i < samples; i++) {
        h[kTaps - 1 + i] = (float)in[i];
    }
    u32 n = 0;
    // With factor 3 and 480 samples, i runs 2, 5, ... 479 and gives 160 outputs; h[i + kTaps - 1]
    // is in[i], the newest sample used.
    for (u32 i = src->factor - 1; i < samples; i += src->factor) {
        float acc = 0;
        for (u32 k = 0; k < kTaps; k++) {
            acc += src->coef[k] * h[i + k];
        }
        long v = std::lround(acc);
        // Filter overshoot can pass full scale; without the clamp 32770 would wrap to -32766.
        src->out[n++] = (i16)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    // The ranges overlap when a block is shorter than 62 samples, hence memmove.
    memmove(h, h + samples, (kTaps - 1) * sizeof(float));
    *out = src->out;
    *outCount = n;
    return AUD_AO_SRC_OK;
}
