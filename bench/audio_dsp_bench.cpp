// The engine's DSP families beside their peers in one run, interleaved
// A B A B (bench_pair.h), one core.
//
// FFT: the forward real transform of N = 512, 1024, 16384 and 65536 points
// beside FFTW's single-precision r2c plan (FFTW_MEASURE), on the same white
// noise; each side checks its spectrum against the other's first result.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "aud_fft.h"
#include "bench_main.h"
#include "bench_pair.h"

namespace {

/* ---- FFT ---- */

struct FftRig {
    explicit FftRig(int32_t n) : n(n), in(n + 2), ours(n + 2), peer(n + 2)
    {
        std::mt19937 gen(11);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        std::vector<float> x(n);
        for (auto &v : x)
            v = dist(gen);
        plan = fftwf_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftwf_complex *>(peer.data()), FFTW_MEASURE);
        std::copy(x.begin(), x.end(), in.begin());
        if (plan)
            fftwf_execute(plan);
    }
    ~FftRig() { fftwf_destroy_plan(plan); }

    // Relative RMS distance of our spectrum from FFTW's.
    double Distance() const
    {
        double err = 0.0, pow = 0.0;
        for (int32_t i = 0; i < n + 2; i++) {
            err += (static_cast<double>(ours[i]) - peer[i]) * (static_cast<double>(ours[i]) - peer[i]);
            pow += static_cast<double>(peer[i]) * peer[i];
        }
        return std::sqrt(err / pow);
    }

    int32_t n;
    std::vector<float> in, ours, peer;
    fftwf_plan plan;
};

// Ratio us_per_call_ratio: our transform over FFTW's (target 2 at most).
void BM_FftVsFftw(benchmark::State &state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    FftRig rig(n);
    if (!rig.plan) {
        state.SkipWithError("no FFTW plan");
        return;
    }
    const int calls = std::max(20, static_cast<int>(20000000 / n));
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "aud";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        bool ok = bench::TimedCalls(
            calls,
            [&](std::string *) {
                AudFFtLen(rig.in.data(), rig.ours.data(), n);
                return true;
            },
            "us_per_call", figures, error);
        if (ok && rig.Distance() > 2e-5) {
            *error = "spectrum differs from FFTW's";
            return false;
        }
        return ok;
    };
    pair.nameB = "fftw";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            calls,
            [&](std::string *) {
                fftwf_execute(rig.plan);
                return true;
            },
            "us_per_call", figures, error);
    };
    pair.warmups = 2;  // the first call of a length plans it
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
}
BENCHMARK(BM_FftVsFftw)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(16384)
    ->Arg(65536)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
