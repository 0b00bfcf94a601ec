// The engine's DSP families beside their peers in one run, each side
// measured in alternation A B A B (bench_pair.h), one core. One section per
// family.
//
// FFT: the forward real transform of N = 512, 1024, 16384 and 65536 points
// beside FFTW's single-precision r2c plan (FFTW_MEASURE), on the same white
// noise; each side checks its spectrum against the other's first result.
// AGC: 10 ms of 48 kHz stereo beside speexdsp's preprocessor with only its
// AGC on, one state per channel.
// Converters: ours, speexdsp quality 5 and libsamplerate SINC_FASTEST, one second
// of audio in 10 ms frames per case, so its time is the CPU per second of audio.
// Voice enhancement: one 8 ms frame of 48 kHz stereo full-scale noise with
// every stage on, against its 50 us budget (no peer).
// Noise suppression: seconds of 48 kHz stereo (tones, speech-like bursts and
// white noise) beside WebRTC's noise suppressor (high level, 10 ms frames)
// and beside speexdsp's preprocessor with only its denoiser on.
// Equaliser: one 768-sample stereo frame beside an FFTW overlap-add of the
// same length.
// Voice-activity detector: one 16 ms frame of 16 kHz audio through
// VadInterface, against its 300 us budget (no peer).
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <samplerate.h>
#include <speex/speex_preprocess.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <memory>

#include "agc.h"
#include "ans.h"
#include "aud_fft.h"
#include "aud_src.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "eq.h"
#include "om_cust_util.h"
#include "rnn_vad.h"
#include "ve_api.h"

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

// One AGC side: kAgcCalls timed calls of frame(err, &energy), which adds
// the magnitude of a sample it put out to energy; silent is the error when
// all it put out was silence.
template <typename Frame>
bool AgcSide(const Frame &frame, const char *silent, bench::Figures *figures, std::string *error)
{
    int64_t energy = 0;
    const bool ok = bench::TimedCalls(
        kAgcCalls, [&](std::string *err) { return frame(err, &energy); }, "us_per_call", figures, error);
    if (ok && energy == 0) {
        *error = silent;
        return false;
    }
    return ok;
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
        return AgcSide(
            [&](std::string *err, int64_t *energy) {
                const int16_t *in = &input[(agcFrame++ % frames) * kAgcFrame * kAgcChannels];
                if (AGC_Process(agc, in, kAgcFrame * kAgcChannels, out.data()) != AGC_OK) {
                    *err = "AGC_Process failed";
                    return false;
                }
                *energy += std::abs(out[kAgcFrame / 2]);
                return true;
            },
            "the AGC put out silence", figures, error);
    };
    pair.nameB = "speex";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return AgcSide(
            [&](std::string *, int64_t *energy) {
                const int16_t *in = &input[(speexFrame++ % frames) * kAgcFrame * kAgcChannels];
                std::copy(in, in + work.size(), work.begin());
                for (uint32_t c = 0; c < kAgcChannels; ++c) speex_preprocess_run(speex[c], &work[c * kAgcFrame]);
                *energy += std::abs(work[kAgcFrame / 2]);
                return true;
            },
            "speexdsp put out silence", figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    for (auto &s : speex) speex_preprocess_state_destroy(s);
    (void)AGC_Delete(agc);
}
BENCHMARK(BM_AgcStereo48kVsSpeexAgc)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- sample-rate converters ---- */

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

// The case's loop: convert(in, out) on every frame of x, out room for 8
// frames.
template <typename T, typename Convert>
void ConvertFrames(benchmark::State& state, const std::vector<T>& x, int frame, Convert convert) {
  std::vector<T> y(8 * frame);
  for (auto _ : state) {
    for (size_t i = 0; i + frame <= x.size(); i += frame) {
      convert(x.data() + i, &y);
      benchmark::DoNotOptimize(y.data());
    }
  }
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
  const int frame = SrcFrame(p.inCode);
  ConvertFrames(state, SrcInput(p.inCode), frame, [&](const int16_t* in, std::vector<int16_t>* y) {
    int32_t n = 0;
    SRC_Process(obj, in, frame, p.inCode, y->data(), &n, p.outCode);
  });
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
  const int frame = SrcFrame(p.inCode);
  ConvertFrames(state, SrcInput(p.inCode), frame, [&](const int16_t* x, std::vector<int16_t>* y) {
    spx_uint32_t in = frame, out = static_cast<spx_uint32_t>(y->size());
    speex_resampler_process_int(st, 0, x, &in, y->data(), &out);
  });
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
  ConvertFrames(state, x, frame, [&](const float* in, std::vector<float>* y) {
    SRC_DATA d{};
    d.data_in = in;
    d.input_frames = frame;
    d.data_out = y->data();
    d.output_frames = static_cast<long>(y->size());
    d.src_ratio = static_cast<double>(kSrcRates[p.outCode]) / kSrcRates[p.inCode];
    src_process(st, &d);
  });
  src_delete(st);
}

BENCHMARK(BM_SrcOurs)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SrcSpeex)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SrcLibsamplerate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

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

/* ---- noise suppression: seconds of 48 kHz stereo ---- */

constexpr int kAnsRate = 48000;
constexpr int kAnsSeconds = 4;  // audio per repetition of a side

// Two channels, planar: two tones under a 3 Hz on/off envelope over white
// noise at -35 dBFS.
std::vector<int16_t> AnsInput()
{
    std::vector<int16_t> x(2 * kAnsSeconds * kAnsRate);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 400.0);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kAnsSeconds * kAnsRate; ++i) {
            const double t = static_cast<double>(i) / kAnsRate;
            const double env = std::sin(2 * M_PI * 3.0 * t) > 0.0 ? 1.0 : 0.0;
            const double v = env * (1600 * std::sin(2 * M_PI * 500 * t) + 1600 * std::sin(2 * M_PI * (3000 + c) * t));
            x[c * kAnsSeconds * kAnsRate + i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v + noise(gen))));
        }
    }
    return x;
}

// One side: run(err) processes kAnsSeconds of audio; the figure is the CPU
// time per second of stereo audio.
template <typename Run>
bool AnsSide(const Run &run, bench::Figures *figures, std::string *error)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!run(error)) return false;
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    (*figures)["us_per_audio_s"] = us / kAnsSeconds;
    return true;
}

struct AnsBench {
    AnsBench() : input(AnsInput()), out(2 * ANS_FRAME_LEN)
    {
        ANS_CREATE_PARAM_S p{};
        p.channels = 2;
        p.rateCode = ANS_RATE_32K;
        p.memMode = ANS_MEM_INSTANCE;
        uint32_t err = 0;
        ans = ANS_Create(&p, &err);
    }
    ~AnsBench()
    {
        if (ans) (void)ANS_Delete(ans);
    }
    AnsBench(const AnsBench &) = delete;
    AnsBench &operator=(const AnsBench &) = delete;

    bool Run(std::string *error)
    {
        constexpr size_t kLen = static_cast<size_t>(kAnsSeconds) * kAnsRate;
        std::vector<int16_t> frame(2 * ANS_FRAME_LEN);
        int64_t energy = 0;
        for (size_t f = 0; f + ANS_FRAME_LEN <= kLen; f += ANS_FRAME_LEN) {
            for (int c = 0; c < 2; ++c)
                std::copy_n(&input[c * kLen + f], ANS_FRAME_LEN, &frame[c * ANS_FRAME_LEN]);
            if (ANS_Process(ans, frame.data(), out.data(), ANS_FRAME_LEN, 1.0f) != ANS_OK) {
                *error = "ANS_Process failed";
                return false;
            }
            energy += std::abs(out[ANS_FRAME_LEN / 2]);
        }
        if (energy == 0) {
            *error = "the suppressor put out silence";
            return false;
        }
        return true;
    }

    std::vector<int16_t> input, out;
    void *ans = nullptr;
};

// Ratio us_per_audio_s_ratio: ours over WebRTC's noise suppressor at its
// high level, both on 48 kHz stereo (target 1.5 at most).
void BM_AnsStereo48kVsWebrtcNs(benchmark::State &state)
{
    AnsBench ours;
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    if (ours.ans == nullptr || !apm) {
        state.SkipWithError("a suppressor could not be created");
        return;
    }
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->noise_suppression()->Enable(true);
    const webrtc::StreamConfig config(kAnsRate, 2);
    constexpr size_t kLen = static_cast<size_t>(kAnsSeconds) * kAnsRate;
    std::vector<float> in[2], outBuf[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kLen);
        outBuf[c].resize(kLen);
        for (size_t i = 0; i < kLen; ++i) in[c][i] = ours.input[c * kLen + i] / 32768.0f;
    }
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "ans";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        return AnsSide([&](std::string *err) { return ours.Run(err); }, figures, error);
    };
    pair.nameB = "webrtc";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return AnsSide(
            [&](std::string *err) {
                double energy = 0.0;
                for (size_t f = 0; f + 480 <= kLen; f += 480) {
                    const float *src[2] = {&in[0][f], &in[1][f]};
                    float *dst[2] = {&outBuf[0][f], &outBuf[1][f]};
                    if (apm->ProcessStream(src, config, config, dst) != 0) {
                        *err = "ProcessStream failed";
                        return false;
                    }
                    energy += std::fabs(dst[0][240]);
                }
                if (energy == 0.0) {
                    *err = "WebRTC put out silence";
                    return false;
                }
                return true;
            },
            figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
}
BENCHMARK(BM_AnsStereo48kVsWebrtcNs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Ratio us_per_audio_s_ratio: ours over speexdsp's preprocessor with only
// its denoiser on, 10 ms frames, one state per channel (target 2 at most).
void BM_AnsStereo48kVsSpeexDenoise(benchmark::State &state)
{
    AnsBench ours;
    SpeexPreprocessState *speex[2] = {};
    for (auto &s : speex) {
        s = speex_preprocess_state_init(480, kAnsRate);
        int on = 1, off = 0;
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    }
    if (ours.ans == nullptr || speex[0] == nullptr || speex[1] == nullptr) {
        state.SkipWithError("a suppressor could not be created");
        return;
    }
    constexpr size_t kLen = static_cast<size_t>(kAnsSeconds) * kAnsRate;
    std::vector<int16_t> work(480);
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "ans";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        return AnsSide([&](std::string *err) { return ours.Run(err); }, figures, error);
    };
    pair.nameB = "speex";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return AnsSide(
            [&](std::string *err) {
                int64_t energy = 0;
                for (size_t f = 0; f + 480 <= kLen; f += 480) {
                    for (int c = 0; c < 2; ++c) {
                        std::copy_n(&ours.input[c * kLen + f], 480, work.begin());
                        speex_preprocess_run(speex[c], work.data());
                        energy += std::abs(work[240]);
                    }
                }
                if (energy == 0) {
                    *err = "speexdsp put out silence";
                    return false;
                }
                return true;
            },
            figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
    for (auto &s : speex) speex_preprocess_state_destroy(s);
}
BENCHMARK(BM_AnsStereo48kVsSpeexDenoise)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);



/* ---- equaliser: one 768-sample stereo frame (two 384-sample hops) ---- */

// The equaliser beside the same overlap-add over FFTW's single-precision
// r2c and c2r plans (FFTW_MEASURE): history, 768-point window zero-padded
// to 1024, 512 gains, inverse, overlap-add, on the same band noise with
// command 0's curve. Each side checks its last frame against the frames
// the equaliser gave for that input beforehand.

constexpr int32_t kEqFrame = 768;
constexpr int32_t kEqHop = kEqFrame / 2;
constexpr int32_t kEqFrames = 64;  // the input ring
constexpr int kEqCalls = 4000;

// FFTW's side: one channel's history, window and overlap, the plans shared.
struct FftwEqChannel {
    std::vector<float> history = std::vector<float>(EQ_FFT_LEN, 0.0f);
    std::vector<float> overlap = std::vector<float>(kEqHop, 0.0f);
};

struct FftwEq {
    FftwEq(const float *window, const float *eqGains) : time(EQ_FFT_LEN), spectrum(EQ_FFT_LEN + 2)
    {
        std::copy(window, window + EQ_FFT_LEN, win.begin());
        // The inverse is unscaled here: 1/1024 goes into the gains.
        for (int k = 0; k < EQ_GAIN_BINS; k++) gains[k] = eqGains[k] / EQ_FFT_LEN;
        gains[EQ_GAIN_BINS] = 1.0f / EQ_FFT_LEN;
        auto *bins = reinterpret_cast<fftwf_complex *>(spectrum.data());
        forward = fftwf_plan_dft_r2c_1d(EQ_FFT_LEN, time.data(), bins, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d(EQ_FFT_LEN, bins, time.data(), FFTW_MEASURE);
    }
    ~FftwEq()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
    }
    bool Ok() const { return forward != nullptr && inverse != nullptr; }

    void Hop(FftwEqChannel &c, const int32_t *in, int32_t *out)
    {
        std::copy(c.history.begin() + kEqHop, c.history.begin() + kEqFrame, c.history.begin());
        for (int32_t i = 0; i < kEqHop; i++) c.history[kEqHop + i] = static_cast<float>(in[i]);
        for (int32_t i = 0; i < EQ_FFT_LEN; i++) time[i] = c.history[i] * win[i];
        fftwf_execute(forward);
        for (int k = 0; k <= EQ_GAIN_BINS; k++) {
            spectrum[2 * k] *= gains[k];
            spectrum[2 * k + 1] *= gains[k];
        }
        fftwf_execute(inverse);
        for (int32_t i = 0; i < kEqHop; i++) {
            const float y = c.overlap[i] + time[i];
            out[i] = y >= 2147483648.0f ? INT32_MAX : (y < -2147483648.0f ? INT32_MIN : static_cast<int32_t>(y));
        }
        std::copy(time.begin() + kEqHop, time.begin() + 2 * kEqHop, c.overlap.begin());
    }

    // One interleaved stereo frame.
    void Frame(const int32_t *in, int32_t *out)
    {
        for (int32_t i = 0; i < kEqHop; i++) {
            split[i] = in[2 * i];
            split[kEqHop + i] = in[2 * i + 1];
        }
        Hop(left, split, joined);
        Hop(right, split + kEqHop, joined + kEqHop);
        for (int32_t i = 0; i < kEqHop; i++) {
            out[2 * i] = joined[i];
            out[2 * i + 1] = joined[kEqHop + i];
        }
    }

    std::array<float, EQ_FFT_LEN> win{};
    std::array<float, EQ_GAIN_BINS + 1> gains{};
    std::vector<float> time, spectrum;
    FftwEqChannel left, right;
    int32_t split[kEqFrame], joined[kEqFrame];
    fftwf_plan forward = nullptr, inverse = nullptr;
};

// Largest difference between a side's frame and the equaliser's reference.
int64_t EqFrameDistance(const int32_t *a, const int32_t *b)
{
    int64_t worst = 0;
    for (int32_t i = 0; i < kEqFrame; i++) worst = std::max<int64_t>(worst, std::llabs(int64_t{a[i]} - b[i]));
    return worst;
}

// Ratio us_per_call_ratio: the equaliser over the FFTW overlap-add (target
// 1.5 at most).
void BM_EqStereoFrameVsFftwOverlapAdd(benchmark::State &state)
{
    // Band noise with a slow envelope, 16-bit values in 32-bit samples.
    std::vector<int32_t> input(kEqFrames * kEqFrame);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 4000.0);
    for (size_t i = 0; i < input.size(); i++) {
        const double env = 0.7 + 0.3 * std::sin(2 * M_PI * 3.0 * (i / 2) / 48000.0);
        input[i] = static_cast<int32_t>(std::clamp(env * noise(gen), -32768.0, 32767.0));
    }
    std::vector<uint8_t> block(EQ_STATE_BYTES, 0);
    auto *eq = reinterpret_cast<EqState *>(block.data());
    m_abEQTraceSwitch[2] = 0;  // no "EQ Init Success!" among the figures
    if (EQ_Init(EQ_RATE_CODE_48K, 2, kEqFrame, eq) == nullptr || EQ_GainCtrol(eq, 0, nullptr) != EQ_OK) {
        state.SkipWithError("EQ_Init failed");
        return;
    }
    // Reference frames: the ring twice over, the second pass kept.
    std::vector<int32_t> reference(input.size());
    uint32_t count = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t f = 0; f < kEqFrames; f++) {
            (void)EQ_Process(eq, kEqFrame, &input[f * kEqFrame], &reference[f * kEqFrame], &count);
        }
    }
    FftwEq peer(eq->chn[0].window, eq->gains);
    if (!peer.Ok()) {
        state.SkipWithError("no FFTW plan");
        return;
    }
    std::vector<int32_t> ours(kEqFrame), theirs(kEqFrame);
    size_t oursFrame = 0, theirsFrame = 0;  // the next ring index of each side
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "eq";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        const bool ok = bench::TimedCalls(
            kEqCalls,
            [&](std::string *err) {
                const size_t f = oursFrame++ % kEqFrames;
                if (EQ_Process(eq, kEqFrame, &input[f * kEqFrame], ours.data(), &count) != EQ_OK) {
                    *err = "EQ_Process failed";
                    return false;
                }
                return true;
            },
            "us_per_call", figures, error);
        if (ok && EqFrameDistance(ours.data(), &reference[((oursFrame - 1) % kEqFrames) * kEqFrame]) > 0) {
            *error = "the equaliser's frame differs from its reference";
            return false;
        }
        return ok;
    };
    pair.nameB = "fftw";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        const bool ok = bench::TimedCalls(
            kEqCalls,
            [&](std::string *) {
                const size_t f = theirsFrame++ % kEqFrames;
                peer.Frame(&input[f * kEqFrame], theirs.data());
                return true;
            },
            "us_per_call", figures, error);
        if (ok && EqFrameDistance(theirs.data(), &reference[((theirsFrame - 1) % kEqFrames) * kEqFrame]) > 2) {
            *error = "the FFTW overlap-add's frame differs from the equaliser's";
            return false;
        }
        return ok;
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
}
BENCHMARK(BM_EqStereoFrameVsFftwOverlapAdd)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- voice-activity detector: one 16 ms frame at 16 kHz ---- */

// A configuration root of its own holding the detector's weight file.
class VadBenchRoot {
public:
    VadBenchRoot()
    {
        char name[] = "/tmp/vad_bench_XXXXXX";
        if (mkdtemp(name) == nullptr) return;
        m_root = name;
        m_model = m_root + "/audio/nuvi_vad_model.bin";
        std::ifstream in(NUVI_VAD_MODEL, std::ios::binary);
        if (mkdir((m_root + "/audio").c_str(), 0755) != 0 || !in) return;
        std::ofstream out(m_model, std::ios::binary);
        out << in.rdbuf();
        m_ok = out.good() && NuviOmCustUtilSetCfgPath(m_root.c_str(), m_root.size()) == NUVI_OM_CUST_OK;
    }
    ~VadBenchRoot()
    {
        if (m_root.empty()) return;
        unlink(m_model.c_str());
        rmdir((m_root + "/audio").c_str());
        rmdir(m_root.c_str());
    }
    bool Ok() const { return m_ok; }

private:
    std::string m_root, m_model;
    bool m_ok = false;
};

// Noise under a 4 Hz envelope, two seconds; every output is checked to lie
// in 0..1. The budget is 300 us a frame.
void BM_VadFrame16k(benchmark::State &state)
{
    VadBenchRoot root;
    VadHandle *vad = nullptr;
    if (!root.Ok() || VadInit(&vad) != VAD_OK) {
        state.SkipWithError("VadInit failed");
        return;
    }
    constexpr int kFrames = 125;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<int16_t> in(kFrames * VAD_FRAME_LEN);
    for (size_t n = 0; n < in.size(); n++) {
        const float envelope = 0.5f + 0.5f * std::sin(2.0f * 3.14159265f * 4.0f * n / 16000.0f);
        in[n] = static_cast<int16_t>(8000.0f * envelope * d(rng));
    }
    bool bounded = true;
    size_t i = 0;
    for (auto _ : state) {
        float out[VAD_OUTPUTS];
        if (VadInterface(in.data() + (i++ % kFrames) * VAD_FRAME_LEN, VAD_FRAME_LEN, vad, out) != VAD_FRAME_OK) {
            state.SkipWithError("VadInterface failed");
            break;
        }
        benchmark::DoNotOptimize(out);
        for (float v : out) bounded = bounded && v >= 0.0f && v <= 1.0f;
    }
    if (!bounded) state.SkipWithError("an output outside 0..1");
    state.counters["us_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    state.counters["budget_us"] = 300;
    VadDelete(vad);
}
BENCHMARK(BM_VadFrame16k)->Unit(benchmark::kMicrosecond);
/* ---- end of the voice-activity detector ---- */
}  // namespace

NUVI_BENCH_MAIN();
