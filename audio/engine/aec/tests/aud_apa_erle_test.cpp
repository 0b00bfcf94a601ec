// Echo of far-end speech through the running task: espeak-ng speech as the
// far end, convolved with a synthetic room (direct path -6 dB after 20 ms,
// exponential tail of RT60 300 ms) plus near-end noise at -55 dBFS, fed as
// capture frames (2808 from a test AUDAI) with the reference through
// Q_REF_DATA_3A_F; the same aligned frames also go through the stand-in
// called directly. A 600 Hz near-end tone joins during the last seconds of
// far-end speech.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "apa_types.h"
#include "aud_apa_test_support.h"

namespace {

using apatest::ApaTask;
using audmsgtest::InEngineProcess;

constexpr u32 kRate = 48000;
constexpr u32 kN = AUD_APA_SAMPLE_NUM;
constexpr double kToneHz = 600.0;
constexpr double kToneAmp = 8000.0;  // -12 dBFS, above the echo in its band
constexpr u32 kToneFrom = 10 * kRate;
constexpr u32 kLag = APA_LATENCY_SAMPLES;
constexpr double kActiveDb = -45.0;

std::vector<i16> FarSpeech(const std::string &dir)
{
    const std::string wav = dir + "/far.wav", raw = dir + "/far.raw";
    EXPECT_TRUE(nuvi::testing::RunProgram(
        {"espeak-ng", "-w", wav,
         "The quick brown fox jumps over the lazy dog. Echo cancellation removes the far end talker from the "
         "microphone signal, so that the people on the other side do not hear themselves. This sentence keeps "
         "going for a while so that the test has enough speech to measure."}))
        << nuvi::testing::MissingPeer("espeak-ng");
    EXPECT_TRUE(
        nuvi::testing::RunProgram({"sox", wav, "-r", "48000", "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw}))
        << nuvi::testing::MissingPeer("sox");
    const std::string bytes = nuvi::testing::ReadFile(raw);
    std::vector<i16> s(bytes.size() / 2);
    memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

struct Scene {
    std::vector<i16> far;   // reference
    std::vector<i16> mic;   // echo + noise (+ tone at the end)
    std::vector<i16> echo;  // echo + noise alone
};

Scene MakeScene(const std::vector<i16> &speech)
{
    Scene sc;
    const size_t n = (speech.size() / kN) * kN;
    sc.far.assign(speech.begin(), speech.begin() + static_cast<long>(n));
    std::mt19937 rng(11);
    std::normal_distribution<double> g(0.0, 1.0);
    // Direct path -6 dB at 20 ms, then reflections every 1 to 3 ms under an
    // envelope falling 60 dB in 300 ms.
    struct Tap {
        size_t delay;
        double gain;
    };
    std::vector<Tap> taps = {{960, 0.5}};
    std::uniform_int_distribution<int> step(48, 144);
    for (size_t d = 960 + 96; d < 960 + 14400; d += static_cast<size_t>(step(rng))) {
        const double t = (d - 960) / static_cast<double>(kRate);
        taps.push_back({d, 0.25 * std::pow(10.0, -3.0 * t / 0.3) * g(rng)});
    }
    const double noise = 32768.0 * std::pow(10.0, -55.0 / 20.0);
    sc.mic.resize(n);
    sc.echo.resize(n);
    for (size_t i = 0; i < n; i++) {
        double acc = noise * g(rng);
        for (const Tap &t : taps) {
            if (t.delay <= i) {
                acc += t.gain * sc.far[i - t.delay];
            }
        }
        sc.echo[i] = static_cast<i16>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, acc))));
        double withTone = acc;
        if (i >= kToneFrom) {
            withTone += kToneAmp * std::sin(2.0 * M_PI * kToneHz * i / kRate);
        }
        sc.mic[i] = static_cast<i16>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, withTone))));
    }
    return sc;
}

double Energy(const i16 *s, size_t n)
{
    double e = 0.0;
    for (size_t i = 0; i < n; i++) {
        e += static_cast<double>(s[i]) * s[i];
    }
    return e;
}

// Mean ERLE in dB over the 1 s windows from 5 s to the tone where the far
// end talks.
double Erle(const Scene &sc, const std::vector<i16> &out)
{
    double sum = 0.0;
    int windows = 0;
    for (size_t w = 5 * kRate; w + kRate <= kToneFrom; w += kRate) {
        const double far = 10.0 * std::log10(Energy(&sc.far[w], kRate) / kRate / (32768.0 * 32768.0) + 1e-12);
        if (far < kActiveDb) {
            continue;
        }
        sum += 10.0 * std::log10(Energy(&sc.mic[w], kRate) / (Energy(&out[w + kLag], kRate) + 1.0));
        windows++;
    }
    EXPECT_GE(windows, 3);
    return windows > 0 ? sum / windows : 0.0;
}

// Level in dB of the 600 Hz component over [from, from + n).
double ToneDb(const i16 *s, size_t n)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; i++) {
        const double ph = 2.0 * M_PI * kToneHz * static_cast<double>(i) / kRate;
        re += s[i] * std::cos(ph);
        im += s[i] * std::sin(ph);
    }
    return 20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / n + 1e-9);
}

void Frame(std::vector<float> &work, const i16 *mic, const i16 *ref)
{
    for (u32 i = 0; i < kN; i++) {
        work[i] = mic[i];
        work[kN + i] = ref[i];
    }
}

// The stand-in called directly, by its own handle.
std::vector<i16> Direct(const Scene &sc)
{
    const std::string path = nuvi::testing::BuildLibDir() + "/libnuvi_audiocore_APA_D.so";
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, lib) << dlerror();
    if (lib == nullptr) {
        return {};
    }
    using Create = void *(*)(u32, u32, ApaOutputFn);
    using Process = u32 (*)(void *, const float *, u32, i16 *);
    using Del = u32 (*)(void *);
    auto create = reinterpret_cast<Create>(dlsym(lib, "ApaPreCreate"));
    auto process = reinterpret_cast<Process>(dlsym(lib, "ApaPreProcess"));
    auto del = reinterpret_cast<Del>(dlsym(lib, "ApaPreDel"));
    void *ch = create(1, 1, nullptr);
    std::vector<float> work(APA_MAX_TRACKS * APA_BLOCK_FLOATS, 0.0f);
    std::vector<i16> out(sc.mic.size());
    for (size_t f = 0; f * kN < sc.mic.size(); f++) {
        Frame(work, &sc.mic[f * kN], &sc.far[f * kN]);
        EXPECT_EQ(0u, process(ch, work.data(), APA_MAX_TRACKS, &out[f * kN]));
    }
    (void)del(ch);
    dlclose(lib);
    return out;
}

TEST(AudApaErleTest, FarEndSpeechIsCancelledAndTheNearEndKept)
{
    nuvi::testing::TempDir dir;
    const Scene sc = MakeScene(FarSpeech(dir.path()));
    ASSERT_GT(sc.mic.size(), 13u * kRate) << "the speech runs past the tone's start";
    const std::vector<i16> direct = Direct(sc);
    InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        size_t driven = 0;
        std::vector<i16> out(sc.mic.size());
        for (size_t f = 0; f * kN < sc.mic.size(); f++) {
            const std::vector<i16> o = apatest::RunFrame(task, &sc.mic[f * kN], &sc.far[f * kN], driven);
            ASSERT_EQ(kN, o.size()) << f;
            memcpy(&out[f * kN], o.data(), kN * sizeof(i16));
        }
        const double viaTask = Erle(sc, out);
        const double called = Erle(sc, direct);
        printf("ERLE through the task %.1f dB, stand-in called directly %.1f dB\n", viaTask, called);
        EXPECT_GE(viaTask, 15.0);
        EXPECT_NEAR(called, viaTask, 3.0);
        // The tone over its last 2 s against the tone itself.
        const size_t from = sc.mic.size() - 2 * kRate - kLag;
        const double kept = ToneDb(&out[from + kLag], 2 * kRate);
        const double sent = 20.0 * std::log10(kToneAmp);
        printf("near-end tone %.1f dB of %.1f dB\n", kept, sent);
        EXPECT_NEAR(sent, kept, 3.0);
    });
}

// With the reference cut (no reference node, so the adapter feeds the 3A a
// silent reference) the echo stays: the cancellation above comes from the
// reference reaching the 3A in time.
TEST(AudApaErleTest, WithoutTheReferenceTheEchoStays)
{
    nuvi::testing::TempDir dir;
    const Scene sc = MakeScene(FarSpeech(dir.path()));
    InEngineProcess([&] {
        ApaTask task(nuvi::testing::BuildLibDir());
        task.OpenChannel();
        size_t driven = 0;
        std::vector<i16> out(sc.mic.size());
        for (size_t f = 0; f * kN < sc.mic.size(); f++) {
            const std::vector<i16> o = apatest::RunFrame(task, &sc.mic[f * kN], nullptr, driven);
            ASSERT_EQ(kN, o.size()) << f;
            memcpy(&out[f * kN], o.data(), kN * sizeof(i16));
        }
        const double cut = Erle(sc, out);
        printf("ERLE with the reference cut %.1f dB\n", cut);
        EXPECT_LE(cut, 6.0);
        EXPECT_EQ(static_cast<u32>(sc.mic.size() / kN), AudsGetApaInfo()->GetRefDataFailed);
    });
}

}  // namespace
