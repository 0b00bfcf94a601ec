// DSP families of the audio engine against their peers, one core. Each case
// converts one second of audio in 10 ms frames, so its time is the CPU per
// second of audio.

// --- Sample-rate converters: ours, speexdsp quality 5, libsamplerate SINC_FASTEST.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "aud_src.h"
#include "bench_main.h"

namespace {

struct SrcPair {
  uint32_t inCode, outCode;
};
constexpr SrcPair kSrcPairs[] = {{5, 1}, {1, 5}, {4, 5}};  // 48->16, 16->48, 44.1->48 kHz

int SrcFrame(uint32_t code) { return kSrcRates[code] == 44100 ? 441 : static_cast<int>(kSrcRates[code] / 100); }

std::vector<int16_t> SrcInput(uint32_t code) {
  std::vector<int16_t> x(kSrcRates[code]);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(12000 * std::sin(0.05 * i));
  return x;
}

void BM_SrcOurs(benchmark::State& state) {
  const SrcPair p = kSrcPairs[state.range(0)];
  SRC_Params params{0, nullptr, 0, p.inCode, p.outCode, 0};
  uint32_t err = 0;
  SRC_Obj* obj = SRC_Create(&g_SrcFxns, &params, &err);
  if (!obj) {
    state.SkipWithError("SRC_Create failed");
    return;
  }
  const auto x = SrcInput(p.inCode);
  const int frame = SrcFrame(p.inCode);
  std::vector<int16_t> y(8 * frame);
  for (auto _ : state) {
    for (size_t i = 0; i + frame <= x.size(); i += frame) {
      int32_t n = 0;
      SRC_Process(obj, x.data() + i, frame, p.inCode, y.data(), &n, p.outCode);
      benchmark::DoNotOptimize(y.data());
    }
  }
  SRC_Delete(obj);
}

void BM_SrcSpeex(benchmark::State& state) {
  const SrcPair p = kSrcPairs[state.range(0)];
  int err = 0;
  SpeexResamplerState* st = speex_resampler_init(1, kSrcRates[p.inCode], kSrcRates[p.outCode], 5, &err);
  if (!st) {
    state.SkipWithError("speex_resampler_init failed");
    return;
  }
  const auto x = SrcInput(p.inCode);
  const int frame = SrcFrame(p.inCode);
  std::vector<int16_t> y(8 * frame);
  for (auto _ : state) {
    for (size_t i = 0; i + frame <= x.size(); i += frame) {
      spx_uint32_t in = frame, out = static_cast<spx_uint32_t>(y.size());
      speex_resampler_process_int(st, 0, x.data() + i, &in, y.data(), &out);
      benchmark::DoNotOptimize(y.data());
    }
  }
  speex_resampler_destroy(st);
}

void BM_SrcLibsamplerate(benchmark::State& state) {
  const SrcPair p = kSrcPairs[state.range(0)];
  int err = 0;
  SRC_STATE* st = src_new(SRC_SINC_FASTEST, 1, &err);
  if (!st) {
    state.SkipWithError("src_new failed");
    return;
  }
  const auto x16 = SrcInput(p.inCode);
  std::vector<float> x(x16.size());
  src_short_to_float_array(x16.data(), x.data(), static_cast<int>(x.size()));
  const int frame = SrcFrame(p.inCode);
  std::vector<float> y(8 * frame);
  for (auto _ : state) {
    for (size_t i = 0; i + frame <= x.size(); i += frame) {
      SRC_DATA d{};
      d.data_in = x.data() + i;
      d.input_frames = frame;
      d.data_out = y.data();
      d.output_frames = static_cast<long>(y.size());
      d.src_ratio = static_cast<double>(kSrcRates[p.outCode]) / kSrcRates[p.inCode];
      src_process(st, &d);
      benchmark::DoNotOptimize(y.data());
    }
  }
  src_delete(st);
}

BENCHMARK(BM_SrcOurs)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SrcSpeex)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SrcLibsamplerate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
