// Test signals and measures (acm_codec_signal.h).
#include "acm_codec_signal.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace acmtest {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kFullScale = 32768.0;
}  // namespace

// The peak is 32768 * 10^(dBFS/20), so -20 dBFS gives 3276.8. Values are rounded to the nearest
// integer, not truncated, which keeps the rounding error within half a step.
Samples Tone(double freq, unsigned rate, double dBFS, size_t n, double phase)
{
    const double amplitude = kFullScale * std::pow(10.0, dBFS / 20.0);
    Samples x(n);
    for (size_t i = 0; i < n; i++) {
        x[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * kPi * freq * i / rate + phase)));
    }
    return x;
}

// Correlates the window with a cosine and a sine at each candidate frequency and keeps the
// strongest. Using both makes the result independent of the tone's phase, and on equal power the
// lower frequency stays.
double ToneFrequency(const Samples &x, unsigned rate, size_t from, size_t count, double low, double high)
{
    double best = low;
    double bestPower = -1.0;
    const size_t end = std::min(x.size(), from + count);
    // The 1e-9 margin keeps high itself in the scan although repeated additions of 0.05 pick up
    // rounding error.
    for (double f = low; f <= high + 1e-9; f += 0.05) {
        const double w = 2.0 * kPi * f / rate;
        double re = 0.0;
        double im = 0.0;
        for (size_t i = from; i < end; i++) {
            re += x[i] * std::cos(w * i);
            im += x[i] * std::sin(w * i);
        }
        const double power = re * re + im * im;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

double LevelDb(const Samples &x, size_t from, size_t count)
{
    const size_t end = std::min(x.size(), from + count);
    double sum = 0.0;
    for (size_t i = from; i < end; i++) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    const double n = end > from ? static_cast<double>(end - from) : 1.0;
    // The 1e-20 term keeps the logarithm finite: silence or an empty window reads -200 dB. The
    // reference is a constant full-scale value, so a full-scale sine reads about -3 dB.
    return 10.0 * std::log10(sum / n / (kFullScale * kFullScale) + 1e-20);
}

Aligned AlignedSnr(const Samples &source, const Samples &decoded, size_t maxDelay, size_t from, size_t count)
{
    Aligned best{0, -std::numeric_limits<double>::infinity()};
    for (size_t d = 0; d <= maxDelay; d++) {
        // A larger delay only needs more decoded samples, so the search ends here. If not even
        // delay 0 fits, the result is delay 0 with minus infinity.
        if (from + count > source.size() || from + count + d > decoded.size()) {
            break;
        }
        double signal = 0.0;
        double noise = 0.0;
        for (size_t i = from; i < from + count; i++) {
            const double s = source[i];
            const double e = decoded[i + d] - s;
            signal += s * s;
            noise += e * e;
        }
        const double snr = 10.0 * std::log10(signal / (noise + 1e-9));
        if (snr > best.snrDb) {
            best = {d, snr};
        }
    }
    return best;
}

std::string ToBytes(const Samples &x)
{
    std::string bytes(x.size() * 2, '\0');
    for (size_t i = 0; i < x.size(); i++) {
        const uint16_t v = static_cast<uint16_t>(x[i]);
        bytes[2 * i] = static_cast<char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return bytes;
}

Samples FromBytes(const std::string &bytes)
{
    Samples x(bytes.size() / 2);
    for (size_t i = 0; i < x.size(); i++) {
        // The uint8_t casts stop a negative char from spreading its sign into the high byte: FE FF
        // becomes 0xFFFE, which is -2. An odd last byte is dropped.
        const uint16_t v =
            static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        x[i] = static_cast<int16_t>(v);
    }
    return x;
}

}  // namespace acmtest
