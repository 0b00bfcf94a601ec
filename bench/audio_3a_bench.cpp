// The echo-cancellation family's stages, one section each.
//
// Fast AGC: 48 kHz stereo speech-like noise bursts through FAGC with the 3A
// stand-in's three-band split, five 8 ms calls (four 10 ms blocks) an
// iteration; the time per 10 ms against its 30 us budget.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "apa_lib.h"
#include "auds_ctrl.h"
#include "bench_main.h"
#include "fagc.h"

namespace {

/* ---- fast AGC ---- */

void BM_FagcStereo10ms(benchmark::State &state)
{
    if (AudCtrlSetLibraryFolder(NUVI_BENCH_LIB_DIR) != 0 || ApaLibLoadSymbol("ThreeBandAnalysis") == nullptr) {
        state.SkipWithError("no 3A stand-in in " NUVI_BENCH_LIB_DIR);
        return;
    }
    FagcParams params = {1, FAGC_MODE_ON, 2, 6, 15, 1};
    u32 status = 0;
    FagcInstance *fagc = FAGCCreate(&params, &status);
    if (fagc == nullptr) {
        state.SkipWithError("FAGCCreate failed");
        return;
    }
    constexpr int kCalls = 5;  // 40 ms: four 10 ms blocks a channel
    constexpr int kRounds = 50;
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<int16_t> in(kRounds * kCalls * 2 * FAGC_CALL_SAMPLES);
    for (size_t i = 0; i < in.size(); i++) {
        const double t = static_cast<double>(i % (kCalls * 2 * FAGC_CALL_SAMPLES)) / 48000.0;
        const double burst = 0.5 + 0.5 * std::sin(2.0 * M_PI * 4.0 * (t + i / 96000.0));
        in[i] = static_cast<int16_t>(std::lrint(3000.0 * burst * noise(rng)));
    }
    std::vector<int16_t> out(2 * FAGC_CALL_SAMPLES);
    size_t round = 0;
    for (auto _ : state) {
        const int16_t *block = in.data() + (round++ % kRounds) * kCalls * 2 * FAGC_CALL_SAMPLES;
        for (int c = 0; c < kCalls; c++) {
            if (FAGCProcess(fagc, block + c * 2 * FAGC_CALL_SAMPLES, out.data(), FAGC_CALL_SAMPLES) != FAGC_OK) {
                state.SkipWithError("FAGCProcess failed");
                break;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["us_per_10ms"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 4.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["budget_us"] = 30;
    FAGCDel(fagc);
}
BENCHMARK(BM_FagcStereo10ms)->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
