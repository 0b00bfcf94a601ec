// The capture path's pieces beside their peers in one run, each pair
// measured in alternation A B A B (bench_pair.h), one core. One section per
// measurement.
//
// Resampler: AcmSrc (the engine's converter per channel of a planar block)
// 48 -> 16 kHz and 44.1 -> 48 kHz in 10 ms blocks, beside speexdsp at
// quality 5 (target: at least half its throughput) and beside libsamplerate
// SRC_SINC_FASTEST. Throughput is seconds of one channel's audio converted
// per second of CPU; each side also gives the THD+N of a 1 kHz tone.
//
// Capture frame cycle: one 8 ms frame of 8 inputs (five microphones, TRS1,
// HDMI2, CAST) through the capture task: the HAL-in deliveries
// (AIAdaptPutFrame) and the task's frame (AudAIProAIData: the queues, gains,
// meters and the posts to the playback matrix and the mix), on one core,
// beside a plain loop doing the same sample work without queues or messages
// (copy, Q13 gain, level, copy out). Target: at most 1 ms of the 8 ms frame.
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <speex/speex_resampler.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acm_resample.h"
#include "aud_msg.h"
#include "auds_aitask_info.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "os_msg.h"
#include "bench_main.h"
#include "bench_pair.h"

namespace {

/* ---- resampler ---- */

constexpr double kRates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
constexpr int kSeconds = 4;  // audio per repetition

struct RatePair {
    u32 in, out;
    const char *name;
};
constexpr RatePair kRatePairs[] = {{5, 1, "48k_to_16k"}, {4, 5, "44k1_to_48k"}};

void *BenchMalloc(u32 size, const char *, u32)
{
    return std::malloc(size);
}
void BenchFree(void *p, const char *, u32)
{
    std::free(p);
}
void BenchTrace(const char *, ...) {}

u32 BlockOf(u32 rate)
{
    return static_cast<u32>(kRates[rate] / 100.0);  // 10 ms; 441 at 44.1 kHz
}

std::vector<i16> Tone1k(u32 rate)
{
    const size_t n = static_cast<size_t>(kRates[rate]) * kSeconds;
    std::vector<i16> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<i16>(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / kRates[rate])));
    }
    return x;
}

// THD+N in dB: what is left of the output after the best-fitting 1 kHz
// sine (and offset), against that sine, past the converter's first 50 ms.
double ThdN(const std::vector<double> &y, double rate)
{
    const size_t from = static_cast<size_t>(rate / 20.0);
    if (y.size() <= from + 1000) {
        return 0.0;
    }
    double ss = 0, cc = 0, sc = 0, sy = 0, cy = 0, s1 = 0, c1 = 0, y1 = 0;
    const double n = static_cast<double>(y.size() - from);
    for (size_t i = from; i < y.size(); ++i) {
        const double w = 2.0 * M_PI * 1000.0 * i / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        sy += s * y[i];
        cy += c * y[i];
        s1 += s;
        c1 += c;
        y1 += y[i];
    }
    // Offset is near zero for these sums; solve the 2x2 for sine and cosine.
    const double mean = y1 / n;
    const double det = ss * cc - sc * sc;
    const double a = ((sy - mean * s1) * cc - (cy - mean * c1) * sc) / det;
    const double b = ((cy - mean * c1) * ss - (sy - mean * s1) * sc) / det;
    double signal = 0, residue = 0;
    for (size_t i = from; i < y.size(); ++i) {
        const double w = 2.0 * M_PI * 1000.0 * i / rate;
        const double fit = a * std::sin(w) + b * std::cos(w) + mean;
        signal += (fit - mean) * (fit - mean);
        residue += (y[i] - fit) * (y[i] - fit);
    }
    return 10.0 * std::log10(residue / signal);
}

// One side: converts the tone in 10 ms blocks with convert(block, n, out)
// appending to out; figures "x_realtime" and "thdn_db".
using Convert = std::function<bool(const i16 *in, u32 n, std::vector<double> *out)>;
bool ConvertSide(const RatePair &p, const std::vector<i16> &x, const Convert &convert, bench::Figures *figures,
                 std::string *error)
{
    std::vector<double> y;
    y.reserve(static_cast<size_t>(kRates[p.out]) * kSeconds + 1024);
    const u32 block = BlockOf(p.in);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i + block <= x.size(); i += block) {
        if (!convert(x.data() + i, block, &y)) {
            *error = "conversion failed";
            return false;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double expected = kRates[p.out] * kSeconds;
    if (std::fabs(static_cast<double>(y.size()) - expected) > expected * 0.01) {
        *error = "wrong output length " + std::to_string(y.size());
        return false;
    }
    (*figures)["x_realtime"] = kSeconds / seconds;
    (*figures)["thdn_db"] = ThdN(y, kRates[p.out]);
    return true;
}

struct AcmSide {
    explicit AcmSide(const RatePair &p) : pair(p), src(AcmSrc_Create(1, p.in, p.out, 10, 2)) {}
    ~AcmSide() { AcmSrc_Del(src); }
    bool operator()(const i16 *in, u32 n, std::vector<double> *out)
    {
        i16 *y = nullptr;
        u32 count = 0;
        if (AcmSrc_Process(src, in, n, 1, pair.in, &y, &count, pair.out) != ACM_SRC_OK) {
            return false;
        }
        for (u32 i = 0; i < count; ++i) {
            out->push_back(y[i]);
        }
        return true;
    }
    RatePair pair;
    void *src;
};

struct SpeexSide {
    explicit SpeexSide(const RatePair &p)
    {
        int err = 0;
        st = speex_resampler_init(1, static_cast<spx_uint32_t>(kRates[p.in]), static_cast<spx_uint32_t>(kRates[p.out]),
                                  5, &err);
    }
    ~SpeexSide()
    {
        if (st != nullptr) {
            speex_resampler_destroy(st);
        }
    }
    bool operator()(const i16 *in, u32 n, std::vector<double> *out)
    {
        spx_uint32_t inLen = n, outLen = static_cast<spx_uint32_t>(sizeof(y) / sizeof(y[0]));
        if (speex_resampler_process_int(st, 0, in, &inLen, y, &outLen) != RESAMPLER_ERR_SUCCESS) {
            return false;
        }
        for (spx_uint32_t i = 0; i < outLen; ++i) {
            out->push_back(y[i]);
        }
        return true;
    }
    SpeexResamplerState *st = nullptr;
    i16 y[4096];
};

struct SincSide {
    explicit SincSide(const RatePair &p) : ratio(kRates[p.out] / kRates[p.in])
    {
        int err = 0;
        st = src_new(SRC_SINC_FASTEST, 1, &err);
    }
    ~SincSide()
    {
        if (st != nullptr) {
            src_delete(st);
        }
    }
    bool operator()(const i16 *in, u32 n, std::vector<double> *out)
    {
        src_short_to_float_array(in, x, static_cast<int>(n));
        SRC_DATA d{};
        d.data_in = x;
        d.input_frames = n;
        d.data_out = y;
        d.output_frames = static_cast<long>(sizeof(y) / sizeof(y[0]));
        d.src_ratio = ratio;
        if (src_process(st, &d) != 0) {
            return false;
        }
        for (long i = 0; i < d.output_frames_gen; ++i) {
            out->push_back(y[i] * 32768.0);
        }
        return true;
    }
    double ratio;
    SRC_STATE *st = nullptr;
    float x[1024];
    float y[4096];
};

// AcmSrc (side A) beside Other (side B, nameB; initFailed when it cannot
// be made) on the tone of the case's rate pair, one core.
template <typename Other>
void RunBesideAcmSrc(benchmark::State &state, const char *nameB, const char *initFailed, int repetitions)
{
    const RatePair p = kRatePairs[state.range(0)];
    state.SetLabel(p.name);
    (void)AcmSrc_RegMemFunc(BenchMalloc, BenchFree, BenchTrace);
    const std::vector<i16> x = Tone1k(p.in);
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "acmsrc";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        AcmSide side(p);
        if (side.src == nullptr) {
            *error = "AcmSrc_Create failed";
            return false;
        }
        return ConvertSide(p, x, std::ref(side), figures, error);
    };
    pair.nameB = nameB;
    pair.b = [&](bench::Figures *figures, std::string *error) {
        Other side(p);
        if (side.st == nullptr) {
            *error = initFailed;
            return false;
        }
        return ConvertSide(p, x, std::ref(side), figures, error);
    };
    pair.repetitions = repetitions;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
}

// Ratio x_realtime_ratio: AcmSrc's throughput per channel over speexdsp
// quality 5's (target 0.5 at least); thdn_db of both sides.
void BM_AcmSrcVsSpeexQuality5(benchmark::State &state)
{
    RunBesideAcmSrc<SpeexSide>(state, "speex", "speex_resampler_init failed", bench::Pair().repetitions);
    state.counters["target_x_realtime_ratio_min"] = 0.5;
}
BENCHMARK(BM_AcmSrcVsSpeexQuality5)->DenseRange(0, 1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reported beside libsamplerate SRC_SINC_FASTEST (no target): the same
// figures and their ratio.
void BM_AcmSrcVsLibsamplerateSincFastest(benchmark::State &state)
{
    RunBesideAcmSrc<SincSide>(state, "sinc_fastest", "src_new failed", 5);
}
BENCHMARK(BM_AcmSrcVsLibsamplerateSincFastest)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/* ---- capture frame cycle ---- */

constexpr u32 kCycles = 2000;  // frames per repetition
constexpr u32 kWork = AUD_AI_WORK_SAMPLES;

struct CycleInput {
    u32 id;
    u32 chn;
    u32 outQueue;  // the queue the frame reaches, drained after each frame
    bool toAo;
};
constexpr CycleInput kCycleInputs[] = {
    {AUDIO_INPORT_MIC1, 1, Q_MIC01_AO_MATRIX_F, true},     {AUDIO_INPORT_MIC1 + 1, 1, Q_MIC02_AO_MATRIX_F, true},
    {AUDIO_INPORT_MIC1 + 2, 1, Q_MIC03_AO_MATRIX_F, true}, {AUDIO_INPORT_MIC1 + 3, 1, Q_MIC04_AO_MATRIX_F, true},
    {AUDIO_INPORT_MIC1 + 4, 1, Q_MIC05_AO_MATRIX_F, true}, {AUDIO_INPORT_TRS1, 2, Q_TRS_AI_MIX_F, false},
    {AUDIO_INPORT_HDMI2, 2, Q_HDMI2_AI_MIX_F, false},      {AUDIO_INPORT_CAST, 2, Q_CAST_AI_MIX_F, false},
};

u32 DiscardMsg(TagMsgBlock *)
{
    return 0;
}

// The engine's pieces the frame uses, once per process: the message system
// of "AUDIO_MAIN" with the FMQ task the frame drives, the node queues, the
// cpu's roles and the capture record with its inputs switched on.
bool CaptureReady(std::string *error)
{
    static const std::string failure = [] {
        if (OsMsgInit(AUD_MSG_PROC_NAME) != 0) {
            return std::string("OsMsgInit failed");
        }
        if (OsMsgRegTask("AUDFMQDOWN", 0, DiscardMsg) != 0) {
            return std::string("the FMQ task did not register");
        }
        std::thread([] { (void)OsMsgTaskRoutineByName("AUDFMQDOWN"); }).detach();
        if (AudsInitSysQue() != 0) {
            return std::string("AudsInitSysQue failed");
        }
        AudsCtrlTaskInfo ctrl = *AudsGetCtrlTaskInfo();
        ctrl.isCodecCpu = 1;
        ctrl.is3ACpu = 1;
        (void)AudSetCtrlTaskInfo(&ctrl, sizeof(ctrl));
        (void)AudAIInit();
        for (const CycleInput &in : kCycleInputs) {
            (void)AIAdaptAIMapConctrl(in.id, 0, 1);
            (void)AIAdaptAIMapConctrl(in.id, in.toAo ? 2 : 1, 1);
        }
        return std::string();
    }();
    *error = failure;
    return failure.empty();
}

// The HAL's planes of every input: a 1 kHz tone at -12 dBFS.
std::vector<i16> CycleSlots()
{
    std::vector<i16> slots(AUD_AI_HAL_PLANE_STRIDE * 2);
    for (u32 k = 0; k < 2; k++) {
        for (u32 i = 0; i < kWork; i++) {
            slots[k * AUD_AI_HAL_PLANE_STRIDE + i] =
                static_cast<i16>(std::lround(8192.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0)));
        }
    }
    return slots;
}

// Takes every node of queue back to its pool; how many there were.
u32 DrainQueue(u32 queue)
{
    u32 count = 0;
    for (;;) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return count;
        }
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        count++;
    }
}

// A side's figures of its frame times (us): median and p99.
void ReportCycles(const std::vector<double> &us, bench::Figures *figures)
{
    (*figures)["cycle_us"] = bench::Median(us);
    (*figures)["cycle_p99_us"] = bench::Quantile(us, 0.99);
}

bool EngineCycleSide(const std::vector<i16> &slots, bench::Figures *figures, std::string *error)
{
    if (!CaptureReady(error)) {
        return false;
    }
    std::vector<double> us;
    us.reserve(kCycles);
    for (u32 c = 0; c < kCycles; c++) {
        const auto start = std::chrono::steady_clock::now();
        for (const CycleInput &in : kCycleInputs) {
            const AudAiPutFrameInfo frame = {in.id, 0, 5, in.chn, 2, slots.data(), 0};
            if (AIAdaptPutFrame(&frame) != AUD_AI_HAL_OK) {
                *error = "a frame was refused";
                return false;
            }
        }
        (void)AudAIProAIData();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        for (const CycleInput &in : kCycleInputs) {
            if (DrainQueue(in.outQueue) != 1) {
                *error = "input " + std::to_string(in.id) + " did not reach its queue once";
                return false;
            }
        }
    }
    ReportCycles(us, figures);
    return true;
}

// The same sample work as a plain loop: copy in, Q13 gain with saturation,
// the level's sum of squares, copy out.
bool PlainCycleSide(const std::vector<i16> &slots, bench::Figures *figures, std::string *error)
{
    static i16 work[8][2 * kWork];
    static i16 out[8][2 * kWork];
    std::vector<double> us;
    us.reserve(kCycles);
    double level = 0;
    for (u32 c = 0; c < kCycles; c++) {
        const auto start = std::chrono::steady_clock::now();
        for (u32 n = 0; n < 8; n++) {
            const u32 chn = kCycleInputs[n].chn;
            for (u32 k = 0; k < chn; k++) {
                std::memcpy(work[n] + k * kWork, slots.data() + k * AUD_AI_HAL_PLANE_STRIDE, kWork * sizeof(i16));
            }
            u64 sum = 0;
            for (u32 i = 0; i < chn * kWork; i++) {
                i32 v = (static_cast<i32>(work[n][i]) * 8192) >> 13;
                v = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
                work[n][i] = static_cast<i16>(v);
                sum += static_cast<u64>(static_cast<i64>(v) * v);
            }
            level += std::sqrt(static_cast<double>(sum) / (chn * kWork));
            std::memcpy(out[n], work[n], chn * kWork * sizeof(i16));
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (level <= 0 || out[7][1] != slots[1]) {
        *error = "the plain loop lost the tone";
        return false;
    }
    ReportCycles(us, figures);
    return true;
}

// cycle_us: one frame of 8 inputs (median, and its p99) through the
// capture task beside the plain loop; the target is 1000 us of the 8 ms.
void BM_CaptureFrameCycle8Inputs(benchmark::State &state)
{
    const std::vector<i16> slots = CycleSlots();
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "capture";
    pair.a = [&](bench::Figures *figures, std::string *error) { return EngineCycleSide(slots, figures, error); };
    pair.nameB = "plain";
    pair.b = [&](bench::Figures *figures, std::string *error) { return PlainCycleSide(slots, figures, error); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_cycle_us_max"] = 1000.0;
    bench::RestoreCpus(old);
}
BENCHMARK(BM_CaptureFrameCycle8Inputs)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
