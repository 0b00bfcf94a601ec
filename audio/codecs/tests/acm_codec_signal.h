// Test signals and their measures for the codec library tests: tones,
// the tone frequency a signal carries, its level, and the signal-to-noise
// ratio of a decoded signal against its source once the codec's delay is
// taken out.
#ifndef ACM_CODEC_SIGNAL_H
#define ACM_CODEC_SIGNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace acmtest {

using Samples = std::vector<int16_t>;

// n samples of a sine of freq Hz at rate, peak amplitude dBFS below full
// scale, starting at phase (radians).
Samples Tone(double freq, unsigned rate, double dBFS, size_t n, double phase = 0.0);

// The frequency (0.05 Hz steps within [low, high]) whose sinusoid carries
// most of the power of x[from, from + count).
double ToneFrequency(const Samples &x, unsigned rate, size_t from, size_t count, double low, double high);

// RMS level of x[from, from + count) in dB relative to full scale.
double LevelDb(const Samples &x, size_t from, size_t count);

// The delay (0..maxDelay samples) at which decoded matches source best, and
// the SNR in dB of decoded against source at that delay over
// source[from, from + count).
struct Aligned {
    size_t delay;
    double snrDb;
};
Aligned AlignedSnr(const Samples &source, const Samples &decoded, size_t maxDelay, size_t from, size_t count);

// Raw little-endian 16-bit samples to bytes and back.
std::string ToBytes(const Samples &x);
Samples FromBytes(const std::string &bytes);

}  // namespace acmtest

#endif  // ACM_CODEC_SIGNAL_H
