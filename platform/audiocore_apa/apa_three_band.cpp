// Three-band analysis filter bank: a cosine-modulated bank of three
// 48-tap filters derived from one Hamming-windowed low-pass prototype,
// each band decimated by three.
#include "audiocore_apa.h"

#include <math.h>
#include <string.h>

namespace {

constexpr u32 kBands = 3;
constexpr u32 kTaps = 48;
constexpr u32 kHistory = kTaps - 1;

// The 47 floats hold the samples that came just before the next block, oldest first. They take 188
// bytes, and spare fills the record up to the 192 the caller allots.
struct State {
    float history[kHistory];
    float spare;
};
static_assert(sizeof(State) == APA_THREE_BAND_STATE_BYTES, "the caller's state is 192 bytes");

struct Bank {
    float taps[kBands][kTaps];

    Bank()
    {
        const double pi = 3.14159265358979323846;
        const double cutoff = 1.0 / (4.0 * kBands);  // cycles per sample
        const double mid = (kTaps - 1) / 2.0;
        for (u32 n = 0; n < kTaps; n++) {
            // With 48 taps mid is 23.5, so t runs over half-integers from -23.5 to 23.5 and never
            // hits zero. The sinc's limit of 1 is needed only if kTaps becomes odd.
            const double t = n - mid;
            const double x = 2.0 * cutoff * t;
            const double sinc = fabs(x) < 1e-12 ? 1.0 : sin(pi * x) / (pi * x);
            const double window = 0.54 - 0.46 * cos(2.0 * pi * n / (kTaps - 1));
            const double proto = 2.0 * cutoff * sinc * window;
            for (u32 k = 0; k < kBands; k++) {
                const double phase = (k % 2 == 0 ? 1.0 : -1.0) * pi / 4.0;
                // The cosine moves the low-pass to the band's centre, (2k + 1) * 4 kHz at 48 kHz:
                // 4, 12 and 20 kHz.
                taps[k][n] = static_cast<float>(2.0 * proto * cos((2.0 * k + 1.0) * pi / (2.0 * kBands) * t - phase));
            }
        }
    }
};

const Bank &TheBank()
{
    static const Bank bank;
    return bank;
}

}  // namespace

extern "C" void ThreeBandAnalysis(const float *in, float *out, void *state, u32 count)
{
    if (in == nullptr || out == nullptr || state == nullptr || count != APA_THREE_BAND_IN) {
        return;
    }
    const Bank &bank = TheBank();
    State *st = static_cast<State *>(state);
    // 47 + 480 = 527 floats: output 0 reaches from x[49] back to x[2], output 159 starts at the
    // last one, x[526]. The input is copied before any output is written, so out may overlap in.
    float x[kHistory + APA_THREE_BAND_IN];
    memcpy(x, st->history, sizeof(st->history));
    memcpy(x + kHistory, in, APA_THREE_BAND_IN * sizeof(float));
    for (u32 m = 0; m < APA_THREE_BAND_OUT; m++) {
        // The newest sample of this output is x[kHistory + 3m + 2].
        const float *newest = x + kHistory + kBands * m + (kBands - 1);
        for (u32 k = 0; k < kBands; k++) {
            float acc = 0.0f;
            for (u32 n = 0; n < kTaps; n++) {
                acc += bank.taps[k][n] * newest[-static_cast<i32>(n)];
            }
            out[k * APA_THREE_BAND_OUT + m] = acc;
        }
    }
    memcpy(st->history, x + APA_THREE_BAND_IN, sizeof(st->history));
}
