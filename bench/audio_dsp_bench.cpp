// The engine's DSP families beside their peers, each side measured in
// alternation (bench_pair.h). One section per family.
#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "agc.h"
#include "bench_main.h"
#include "bench_pair.h"

namespace {

/* ---- automatic gain control: 10 ms of 48 kHz stereo ---- */

constexpr uint32_t kAgcFrame = 480;
constexpr uint32_t kAgcChannels = 2;
constexpr int kAgcCalls = 2000;

// Band noise under a 4 Hz envelope, one second, the channels one after the
// other per frame.
std::vector<int16_t> AgcInput()
{
    std::vector<int16_t> x(48000 * kAgcChannels);
    uint32_t seed = 1;
    for (size_t f = 0; f < 100; ++f) {
        for (uint32_t c = 0; c < kAgcChannels; ++c) {
            for (uint32_t i = 0; i < kAgcFrame; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const double t = (f * kAgcFrame + i) / 48000.0;
                const double noise = static_cast<int32_t>(seed >> 16) - 32768;
                const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 4.0 * t);
                x[(f * kAgcChannels + c) * kAgcFrame + i] = static_cast<int16_t>(0.1 * env * noise);
            }
        }
    }
    return x;
}

// Ratio us_per_call_ratio: the AGC over speexdsp's preprocessor with only
// its AGC on, one state per channel (target 1.0 at most).
void BM_AgcStereo48kVsSpeexAgc(benchmark::State &state)
{
    const std::vector<int16_t> input = AgcInput();
    const size_t frames = input.size() / (kAgcFrame * kAgcChannels);

    AgcParams params{};
    params.frameLength = kAgcFrame;
    params.channels = kAgcChannels;
    params.rateIndex = AGC_RATE_48K;
    params.memMode = AGC_MEM_MODULE;
    uint32_t status = 0;
    AgcInstance *agc = AGC_Create(&params, &status);
    SpeexPreprocessState *speex[kAgcChannels] = {};
    for (auto &s : speex) {
        s = speex_preprocess_state_init(kAgcFrame, 48000);
        int off = 0, on = 1;
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DENOISE, &off);
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DEREVERB, &off);
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_AGC, &on);
    }
    if (agc == nullptr || speex[0] == nullptr || speex[1] == nullptr) {
        state.SkipWithError("an AGC could not be created");
        return;
    }
    std::vector<int16_t> out(kAgcFrame * kAgcChannels);
    std::vector<int16_t> work(kAgcFrame * kAgcChannels);
    size_t agcFrame = 0, speexFrame = 0;

    bench::Pair pair;
    pair.nameA = "agc";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        int64_t energy = 0;
        const bool ok = bench::TimedCalls(
            kAgcCalls,
            [&](std::string *err) {
                const int16_t *in = &input[(agcFrame++ % frames) * kAgcFrame * kAgcChannels];
                if (AGC_Process(agc, in, kAgcFrame * kAgcChannels, out.data()) != AGC_OK) {
                    *err = "AGC_Process failed";
                    return false;
                }
                energy += std::abs(out[kAgcFrame / 2]);
                return true;
            },
            "us_per_call", figures, error);
        if (ok && energy == 0) {
            *error = "the AGC put out silence";
            return false;
        }
        return ok;
    };
    pair.nameB = "speex";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        int64_t energy = 0;
        const bool ok = bench::TimedCalls(
            kAgcCalls,
            [&](std::string *) {
                const int16_t *in = &input[(speexFrame++ % frames) * kAgcFrame * kAgcChannels];
                std::copy(in, in + work.size(), work.begin());
                for (uint32_t c = 0; c < kAgcChannels; ++c) speex_preprocess_run(speex[c], &work[c * kAgcFrame]);
                energy += std::abs(work[kAgcFrame / 2]);
                return true;
            },
            "us_per_call", figures, error);
        if (ok && energy == 0) {
            *error = "speexdsp put out silence";
            return false;
        }
        return ok;
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    for (auto &s : speex) speex_preprocess_state_destroy(s);
    (void)AGC_Delete(agc);
}
BENCHMARK(BM_AgcStereo48kVsSpeexAgc)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
