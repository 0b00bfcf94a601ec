// Encoder picture path: 1080p testsrc2 pictures as 0x2042 through VCODEC's
// encoder control and the real H.264 plug-in to a recording VSPS, beside the
// same plug-in driven directly (NuviVideoEncOneImage to its output callback)
// on the same frames. Figure: milliseconds from hand-over to encoded frame,
// mean and p99 per path; the reference is the direct path (targets: mean at
// most 1.05 times, p99 at most 1 ms more). Pictures go one at a time, 70 ms
// apart, below the plug-in's own frame-rate limit. BM_Interleaved runs the
// two paths in turn (A B A B ...) and reports the median of the per-round
// ratios, so drift in the machine's load falls on both (with 60 frames a
// round, its p99 is the round's slowest frame). BM_FixtureEngineCpu boots an
// engine over the fixture plug-in, which answers at once, and gives the
// engine's CPU time per picture (target: at most 0.2 ms).
#include "bench_main.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "codec_enc_booted.h"
#include "nuvi_testing.h"
#include "osv_graphic_buffer.h"

namespace {

// The encoder node's frame record around one graphic buffer.
NuviVideoCodecImgInfo *Picture(OsvGraphicBuffer *frame)
{
    auto *img = new NuviVideoCodecImgInfo{};
    img->videoFrame = frame;
    return img;
}

using Clock = std::chrono::steady_clock;
constexpr u32 kW = 1920, kH = 1080, kFrames = 60;
constexpr u32 kRounds = 7, kFixturePictures = 2000;
constexpr auto kGap = std::chrono::milliseconds(70);

std::vector<std::unique_ptr<OsvGraphicBuffer>> g_frames;
std::unique_ptr<enctest::Booted> g_engine;

bool LoadFrames(const nuvi::testing::TempDir &dir)
{
    const std::string path = dir.file("src.yuv");
    if (!nuvi::testing::RunProgram({ "ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                     "testsrc2=size=1920x1080:rate=30", "-frames:v", std::to_string(kFrames),
                                     "-pix_fmt", "yuv420p", "-f", "rawvideo", "-y", path })) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    for (u32 i = 0; i < kFrames && in.good(); i++) {
        g_frames.emplace_back(new OsvGraphicBuffer(kW, kH, kH, NUVI_VIDEO_VLINK_FORMAT_I420));
        u8 *p[3];
        if (g_frames.back()->GetImageAddr(p) != 0) {
            return false;
        }
        in.read(reinterpret_cast<char *>(p[0]), kW * kH);
        in.read(reinterpret_cast<char *>(p[1]), kW * kH / 4);
        in.read(reinterpret_cast<char *>(p[2]), kW * kH / 4);
    }
    return g_frames.size() == kFrames;
}

double Mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double x : v) {
        sum += x;
    }
    return sum / static_cast<double>(v.size());
}

double P99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

void Report(benchmark::State &state, const std::vector<double> &ms)
{
    if (!ms.empty()) {
        state.counters["mean_ms"] = Mean(ms);
        state.counters["p99_ms"] = P99(ms);
    }
}

// Links and creates encoder 0 (1080p, image type 118) and starts encoding;
// true when it is active.
bool StartEncoder(enctest::Booted &engine)
{
    enctest::Link(engine, 118, 7);
    enctest::Create(engine, enctest::Config(0, 118, 7, kW, kH));
    (void)engine.SendValue(MSG_APP_STMPROC_SET_ENC_START_FLAG, 0, 1, 0);
    return engine.SyncCodec() && enctest::Peek(enctest::Rec(0)->bIsActive) == 1;
}

// ---- the engine path ----

// One picture from 0x2042 to its 0x6020, in milliseconds; negative when no
// frame came.
double EngineFrame(u32 i, std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> &pics, Clock::time_point &last)
{
    std::this_thread::sleep_until(last + kGap);
    const size_t before = enctest::Count("VSPS", JVQV_MSG_ENC_RAW_STM);
    pics.emplace_back(Picture(g_frames[i % kFrames].get()));
    last = Clock::now();
    if (g_engine->SendPicture(118, 7, pics.back().get(), JVQV_CLK_getltime()) != 0 ||
        !enctest::WaitCount("VSPS", JVQV_MSG_ENC_RAW_STM, before + 1)) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - last).count();
}

// ---- the plug-in driven directly ----

struct Direct {
    std::mutex lock;
    std::condition_variable changed;
    u32 outputs = 0;  // guarded by lock
    u64 bytes = 0;    // guarded by lock
    NuviVideoEncAdaptInfo rec;
    NuviVideoEncOneImageFn encode = nullptr;
    NuviVideoEncCallFn remove = nullptr;
};
Direct g_direct;

i32 DirectOut(u32, NuviVideoCodecEncStreamInfo *info, u32)
{
    std::lock_guard<std::mutex> l(g_direct.lock);
    g_direct.outputs++;
    g_direct.bytes += info != nullptr ? info->stmBuffSize : 0;
    g_direct.changed.notify_all();
    return 0;
}

void DirectRelease(u32, NuviVideoCodecImgInfo *) {}

template <typename F>
F Sym(void *h, const char *name)
{
    F f = nullptr;
    void *a = dlsym(h, name);
    std::memcpy(&f, &a, sizeof(a));
    return f;
}

// A second channel of the real plug-in with the parameters the engine gives
// its encoder of the same configuration.
bool DirectCreate()
{
    void *h = dlopen((nuvi::testing::BuildLibDir() + "/libnuvi_video_h264se.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        return false;
    }
    auto create = Sym<NuviVideoEncCallFn>(h, "NuviVideoCreateEncoder");
    auto update = Sym<NuviVideoEncCallFn>(h, "NuviVideoUpdateEncParam");
    g_direct.encode = Sym<NuviVideoEncOneImageFn>(h, "NuviVideoEncOneImage");
    g_direct.remove = Sym<NuviVideoEncCallFn>(h, "NuviVideoDeleteEncoder");
    NuviVideoEncAdaptInfo &r = g_direct.rec;
    std::memset(&r, 0, sizeof(r));
    r.deviceId = 7;
    NuviVideoCodecEncParam &e = r.encParam;
    e.codecType = NUVI_VIDEO_CODEC_TYPE_H264_SW;
    e.channelId = 5;
    e.releaseInputBuffer = DirectRelease;
    e.encCallback.encDataOutProcess = DirectOut;
    e.encCallback.getClockTime = JVQV_CLK_getltime;
    const JVQV_CODEC_ENC_INFO_S *engine = JVQV_CodecGetEncMgntByIdx(0);
    e.publicParam = engine->encParams.encParam.publicParam;
    e.h264Param = engine->encParams.encParam.h264Param;
    e.publicParam.runFlag = 1;
    return create != nullptr && update != nullptr && g_direct.encode != nullptr && g_direct.remove != nullptr &&
           create(&r) == 0 && update(&r) == 0;
}

// One picture from NuviVideoEncOneImage to its output callback, as
// EngineFrame.
double DirectFrame(u32 i, std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> &pics, Clock::time_point &last)
{
    std::this_thread::sleep_until(last + kGap);
    u32 before;
    {
        std::lock_guard<std::mutex> l(g_direct.lock);
        before = g_direct.outputs;
    }
    pics.emplace_back(Picture(g_frames[i % kFrames].get()));
    last = Clock::now();
    i32 rc = -1;
    (void)nuvi::testing::WaitFor([&] { return (rc = g_direct.encode(&g_direct.rec, pics.back().get())) == 0; },
                                 std::chrono::seconds(5));
    std::unique_lock<std::mutex> l(g_direct.lock);
    if (rc != 0 ||
        !g_direct.changed.wait_for(l, std::chrono::seconds(10), [&] { return g_direct.outputs > before; })) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - last).count();
}

using FrameFn = double (*)(u32, std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> &, Clock::time_point &);

// n pictures down one path; empty when a frame did not come.
std::vector<double> Run(FrameFn frame, u32 n)
{
    std::vector<double> ms;
    std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> pics;
    auto last = Clock::now();
    for (u32 i = 0; i < n; i++) {
        const double t = frame(i, pics, last);
        if (t < 0) {
            return {};
        }
        ms.push_back(t);
    }
    return ms;
}

// Boots the engine over the real plug-in and the direct channel beside it,
// once; false when either failed.
bool RealPlugin()
{
    static bool ready = false;
    if (!g_engine) {
        g_engine.reset(new enctest::Booted(enctest::RealPluginXml()));
        ready = StartEncoder(*g_engine) && DirectCreate();
    }
    return ready;
}

void BM_Path(benchmark::State &state, FrameFn frame)
{
    if (!RealPlugin()) {
        state.SkipWithError("engine over the real plug-in not ready");
        return;
    }
    std::vector<double> ms;
    std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> pics;
    u32 i = 0;
    auto last = Clock::now();
    for (auto _ : state) {
        const double t = frame(i++, pics, last);
        if (t < 0) {
            state.SkipWithError("no encoded frame");
            return;
        }
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    Report(state, ms);
}

void BM_DirectPath(benchmark::State &state) { BM_Path(state, DirectFrame); }
void BM_EnginePath(benchmark::State &state) { BM_Path(state, EngineFrame); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

u64 DirectBytes()
{
    std::lock_guard<std::mutex> l(g_direct.lock);
    return g_direct.bytes;
}

// Stream bytes VSPS has received so far (each record less its head).
u64 EngineBytes()
{
    u64 sum = 0;
    for (const enctest::Got &g : enctest::Of("VSPS", JVQV_MSG_ENC_RAW_STM)) {
        sum += g.payload.size() - std::min<size_t>(g.payload.size(), JVQV_CODEC_ENC_RAW_HEAD_LEN);
    }
    return sum;
}

// Rounds of the direct path (A) then the engine path (B) on the same frames;
// the figures are medians over the rounds, with the bytes per frame of each
// path beside them (both paths are asked for the same rate).
void BM_Interleaved(benchmark::State &state)
{
    if (!RealPlugin()) {
        state.SkipWithError("engine over the real plug-in not ready");
        return;
    }
    std::vector<double> meanRatio, p99Diff, directMean, directP99;
    u64 directBytes = 0, engineBytes = 0;
    for (auto _ : state) {
        for (u32 round = 0; round < kRounds; round++) {
            const u64 d0 = DirectBytes();
            const std::vector<double> a = Run(DirectFrame, kFrames);
            const u64 e0 = EngineBytes();
            directBytes += DirectBytes() - d0;
            const std::vector<double> b = Run(EngineFrame, kFrames);
            engineBytes += EngineBytes() - e0;
            if (a.empty() || b.empty()) {
                state.SkipWithError("no encoded frame");
                return;
            }
            meanRatio.push_back(Mean(b) / Mean(a));
            p99Diff.push_back(P99(b) - P99(a));
            directMean.push_back(Mean(a));
            directP99.push_back(P99(a));
        }
    }
    state.counters["mean_ratio"] = Median(meanRatio);
    state.counters["p99_over_direct_ms"] = Median(p99Diff);
    state.counters["direct_mean_ms"] = Median(directMean);
    state.counters["direct_p99_ms"] = Median(directP99);
    state.counters["direct_bytes_per_frame"] = static_cast<double>(directBytes) / (kRounds * kFrames);
    state.counters["engine_bytes_per_frame"] = static_cast<double>(engineBytes) / (kRounds * kFrames);
}

double CpuMs(clockid_t clock)
{
    timespec t{};
    (void)clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The engine's CPU per picture over the fixture plug-in: the process's CPU
// time less this thread's (which sends and waits), so it also holds the
// fakes' and the timers' share, an upper bound. Negative when it failed.
double FixtureEngineCpu()
{
    enctest::Booted engine(enctest::kFixtureXml);
    const bool started = StartEncoder(engine);
    void *h = dlopen((nuvi::testing::BuildLibDir() + "/libnuvi_test_codec_enc.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto calls = h != nullptr ? Sym<const char *(*)(int)>(h, "FixtureCalls") : nullptr;
    if (!started || calls == nullptr) {
        return -1;
    }
    std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> pics;
    for (u32 i = 0; i < kFixturePictures; i++) {
        pics.emplace_back(Picture(g_frames[i % kFrames].get()));
    }
    (void)calls(1);
    const double proc0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID), self0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    for (u32 i = 0; i < kFixturePictures; i++) {
        /* Each picture goes once the previous one reached the plug-in. */
        if (engine.SendPicture(118, 7, pics[i].get(), JVQV_CLK_getltime()) != 0 ||
            !nuvi::testing::WaitFor([&] { return std::strstr(calls(1), "encImage") != nullptr; })) {
            return -1;
        }
    }
    const double used = (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - proc0) - (CpuMs(CLOCK_THREAD_CPUTIME_ID) - self0);
    return used / kFixturePictures;
}

// The engine boots once per process, so the fixture engine runs in a child,
// before this process boots its own over the real plug-in.
void BM_FixtureEngineCpu(benchmark::State &state)
{
    if (g_engine) {
        state.SkipWithError("run before the real plug-in's engine boots");
        return;
    }
    double perPicture = -1;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const int status = nuvi::testing::RunInChild([&] {
            const double v = FixtureEngineCpu();
            (void)!write(fds[1], &v, sizeof(v));
        });
        (void)close(fds[1]);
        if (status != 0 || read(fds[0], &perPicture, sizeof(perPicture)) != sizeof(perPicture) || perPicture < 0) {
            (void)close(fds[0]);
            state.SkipWithError("fixture engine failed");
            return;
        }
        (void)close(fds[0]);
    }
    state.counters["engine_cpu_ms_per_picture"] = perPicture;
}

BENCHMARK(BM_FixtureEngineCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPath)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePath)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    nuvi::testing::TempDir dir;
    if (!LoadFrames(dir)) {
        return 1;
    }
    const int rc = bench::RunBenchmarks(argc, argv);
    if (g_direct.remove != nullptr) {
        (void)g_direct.remove(&g_direct.rec);
    }
    g_engine.reset();
    return rc;
}
