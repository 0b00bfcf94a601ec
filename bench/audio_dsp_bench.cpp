// The engine's DSP families, one section each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_main.h"
#include "ve_api.h"

namespace {

/* ---- voice enhancement: one 8 ms stereo frame at 48 kHz, every stage on ---- */

// Full-scale noise through all four stages; the budget is 50 us a frame.
// Every output frame is checked against the compressor's +-0.999 bound.
void BM_VoiceEnhancementStereoFrame(benchmark::State &state)
{
    VE_CREATE_S rec{nullptr, 0, 2, VE_RATE_48K, 0};
    uint32_t err = 0;
    void *ve = VE_Create(&rec, &err);
    if (!ve) {
        state.SkipWithError("VE_Create failed");
        return;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-32768, 32767);
    constexpr int kFrames = 64;
    std::vector<int16_t> in(kFrames * 2 * VE_FRAME_LEN), out(2 * VE_FRAME_LEN);
    for (auto &s : in) s = static_cast<int16_t>(d(rng));
    const int limit = static_cast<int>(0.999 * 32768);
    int peak = 0;
    size_t i = 0;
    for (auto _ : state) {
        const int16_t *frame = in.data() + (i++ % kFrames) * 2 * VE_FRAME_LEN;
        if (VE_Process(ve, frame, out.data()) != VE_OK) {
            state.SkipWithError("VE_Process failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    if (peak > limit) state.SkipWithError("a sample beyond the compressor's bound");
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    state.counters["budget_us"] = 50;
    VE_Delete(ve);
}
BENCHMARK(BM_VoiceEnhancementStereoFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
