// The ultrasonic beacon finder beside its transforms done with FFTW, one
// core, measured in alternation A B A B (bench_pair.h): one ultraProcess on
// a 40940-sample window that holds a beacon (the code is checked), against
// the same three 65536-point and eleven 16384-point real transforms with
// FFTW's single-precision r2c plans (FFTW_MEASURE). The targets:
// ultra_ms_per_call at most 20 and ms_per_call_ratio at most 2.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "auds_ultra_beacon.h"
#include "bench_main.h"
#include "bench_pair.h"

namespace {

constexpr int kWindow = 40940;
constexpr int kCorr = 65536;
constexpr int kSlot = 16384;
constexpr int kCorrCalls = 3;
constexpr int kSlotCalls = 11;
constexpr int kCalls = 20;
const char kCode[] = "QWERTYUI";

struct FftwRig {
    FftwRig() : corrIn(kCorr), corrOut(kCorr / 2 + 1), slotIn(kSlot), slotOut(kSlot / 2 + 1)
    {
        corr = fftwf_plan_dft_r2c_1d(kCorr, corrIn.data(), corrOut.data(), FFTW_MEASURE);
        slot = fftwf_plan_dft_r2c_1d(kSlot, slotIn.data(), slotOut.data(), FFTW_MEASURE);
        std::mt19937 gen(13);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (float &v : corrIn) {
            v = dist(gen);
        }
        for (float &v : slotIn) {
            v = dist(gen);
        }
    }
    ~FftwRig()
    {
        if (corr != nullptr) {
            fftwf_destroy_plan(corr);
        }
        if (slot != nullptr) {
            fftwf_destroy_plan(slot);
        }
    }
    FftwRig(const FftwRig &) = delete;
    FftwRig &operator=(const FftwRig &) = delete;

    void Run()
    {
        for (int i = 0; i < kCorrCalls; i++) {
            fftwf_execute(corr);
        }
        for (int i = 0; i < kSlotCalls; i++) {
            fftwf_execute(slot);
        }
    }

    std::vector<float> corrIn;
    std::vector<fftwf_complex> corrOut;
    std::vector<float> slotIn;
    std::vector<fftwf_complex> slotOut;
    fftwf_plan corr = nullptr;
    fftwf_plan slot = nullptr;
};

// Ratio ms_per_call_ratio: one finder call over its transforms in FFTW.
void BM_UltraProcessVsFftw(benchmark::State &state)
{
    init_UltraSound();
    generateHead();
    std::vector<short> beacon(kWindow), window(kWindow);
    if (generateUltra(kCode, 9, beacon.data(), kWindow) != 0) {
        state.SkipWithError("no beacon");
        return;
    }
    // The beacon starts 12345 samples into the window, wrapping its payload.
    for (int i = 0; i < kWindow; i++) {
        window[(12345 + i) % kWindow] = beacon[i];
    }
    FftwRig rig;
    if (rig.corr == nullptr || rig.slot == nullptr) {
        state.SkipWithError("no FFTW plan");
        return;
    }
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "ultra";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kCalls,
            [&](std::string *why) {
                char code[9] = {};
                if (ultraProcess(window.data(), kWindow, code, 9) != 0 || strcmp(code, kCode) != 0) {
                    *why = "the finder missed the code";
                    return false;
                }
                return true;
            },
            "us_per_call", figures, error);
    };
    pair.nameB = "fftw";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kCalls,
            [&](std::string *) {
                rig.Run();
                return true;
            },
            "us_per_call", figures, error);
    };
    pair.warmups = 2;  // the engine's transform states are made on first use
    for (auto _ : state) {
        if (bench::RunPair(state, pair)) {
            state.counters["ultra_ms_per_call"] = state.counters["ultra_us_per_call"] / 1000.0;
            state.counters["fftw_ms_per_call"] = state.counters["fftw_us_per_call"] / 1000.0;
        }
    }
    bench::RestoreCpus(old);
}
BENCHMARK(BM_UltraProcessVsFftw)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
