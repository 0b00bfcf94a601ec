// Shared by the audio benchmarks: reproducible noise in the speech band's
// level range.
#ifndef BENCH_AUDIO_SIGNAL_H
#define BENCH_AUDIO_SIGNAL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

// n samples of low-passed Gaussian noise from seed.
inline std::vector<int16_t> SpeechNoise(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist(0.0, 3000.0);
    std::vector<int16_t> x(n);
    double lp = 0.0;
    for (auto &v : x) {
        lp = 0.7 * lp + 0.3 * dist(gen);
        v = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, lp * 2.0)));
    }
    return x;
}

}  // namespace bench

#endif  // BENCH_AUDIO_SIGNAL_H
