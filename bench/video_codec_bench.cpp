// Encoder picture path: 1080p testsrc2 pictures as 0x2042 through VCODEC's
// encoder control and the real H.264 plug-in to a recording VSPS, beside the
// same plug-in driven directly (NuviVideoEncOneImage to its output callback)
// on the same frames. Figure: milliseconds from hand-over to encoded frame,
// mean and p99 per path; the reference is the direct path (targets: mean at
// most 1.05 times, p99 at most 1 ms more). Pictures go one at a time, 70 ms
// apart, below the plug-in's own frame-rate limit.
#include "bench_main.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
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

using Clock = std::chrono::steady_clock;
constexpr u32 kW = 1920, kH = 1080, kFrames = 60;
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

void Report(benchmark::State &state, std::vector<double> ms)
{
    if (ms.empty()) {
        return;
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) {
        sum += v;
    }
    state.counters["mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// ---- the engine path ----

void BM_EnginePath(benchmark::State &state)
{
    if (!g_engine) {
        state.SkipWithError("engine not booted");
        return;
    }
    std::vector<double> ms;
    std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> pics;
    u32 i = 0;
    auto last = Clock::now();
    for (auto _ : state) {
        std::this_thread::sleep_until(last + kGap);
        const size_t before = enctest::Count("VSPS", JVQV_MSG_ENC_RAW_STM);
        pics.emplace_back(new NuviVideoCodecImgInfo{ g_frames[i++ % kFrames].get() });
        last = Clock::now();
        if (g_engine->SendPicture(118, 7, pics.back().get(), JVQV_CLK_getltime()) != 0 ||
            !enctest::WaitCount("VSPS", JVQV_MSG_ENC_RAW_STM, before + 1)) {
            state.SkipWithError("no encoded frame");
            return;
        }
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - last).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    Report(state, ms);
}

// ---- the plug-in driven directly ----

struct Direct {
    std::mutex lock;
    std::condition_variable changed;
    u32 outputs = 0;  // guarded by lock
};
Direct g_direct;

i32 DirectOut(u32, NuviVideoCodecEncStreamInfo *, u32)
{
    std::lock_guard<std::mutex> l(g_direct.lock);
    g_direct.outputs++;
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

void BM_DirectPath(benchmark::State &state)
{
    void *h = dlopen((nuvi::testing::BuildLibDir() + "/libnuvi_video_h264se.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        state.SkipWithError("no plug-in");
        return;
    }
    auto create = Sym<NuviVideoEncCallFn>(h, "NuviVideoCreateEncoder");
    auto update = Sym<NuviVideoEncCallFn>(h, "NuviVideoUpdateEncParam");
    auto encode = Sym<NuviVideoEncOneImageFn>(h, "NuviVideoEncOneImage");
    auto remove = Sym<NuviVideoEncCallFn>(h, "NuviVideoDeleteEncoder");
    NuviVideoEncAdaptInfo r;
    std::memset(&r, 0, sizeof(r));
    r.deviceId = 7;
    NuviVideoCodecEncParam &e = r.encParam;
    e.codecType = NUVI_VIDEO_CODEC_TYPE_H264_SW;
    e.channelId = 5;
    e.releaseInputBuffer = DirectRelease;
    e.encCallback.encDataOutProcess = DirectOut;
    e.encCallback.getClockTime = JVQV_CLK_getltime;
    /* The parameters the engine gives its encoder of the same configuration. */
    const JVQV_CODEC_ENC_INFO_S *engine = JVQV_CodecGetEncMgntByIdx(0);
    e.publicParam = engine->encParams.encParam.publicParam;
    e.h264Param = engine->encParams.encParam.h264Param;
    e.publicParam.runFlag = 1;
    if (create == nullptr || update == nullptr || encode == nullptr || create(&r) != 0 || update(&r) != 0) {
        state.SkipWithError("direct create failed");
        return;
    }
    std::vector<double> ms;
    std::vector<std::unique_ptr<NuviVideoCodecImgInfo>> pics;
    u32 i = 0;
    auto last = Clock::now();
    for (auto _ : state) {
        std::this_thread::sleep_until(last + kGap);
        u32 before;
        {
            std::lock_guard<std::mutex> l(g_direct.lock);
            before = g_direct.outputs;
        }
        pics.emplace_back(new NuviVideoCodecImgInfo{ g_frames[i++ % kFrames].get() });
        last = Clock::now();
        i32 rc = -1;
        (void)nuvi::testing::WaitFor([&] { return (rc = encode(&r, pics.back().get())) == 0; },
                                     std::chrono::seconds(5));
        std::unique_lock<std::mutex> l(g_direct.lock);
        if (rc != 0 || !g_direct.changed.wait_for(l, std::chrono::seconds(10), [&] { return g_direct.outputs > before; })) {
            state.SkipWithError("no encoded frame");
            break;
        }
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - last).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    (void)remove(&r);
    Report(state, ms);
}

BENCHMARK(BM_DirectPath)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePath)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    nuvi::testing::TempDir dir;
    if (!LoadFrames(dir)) {
        return 1;
    }
    g_engine.reset(new enctest::Booted(enctest::RealPluginXml()));
    enctest::Link(*g_engine, 118, 7);
    enctest::Create(*g_engine, enctest::Config(0, 118, 7, kW, kH));
    (void)g_engine->SendValue(MSG_APP_STMPROC_SET_ENC_START_FLAG, 0, 1, 0);
    if (!g_engine->SyncCodec() || enctest::Peek(enctest::Rec(0)->bIsActive) != 1) {
        return 1;
    }
    const int rc = bench::RunBenchmarks(argc, argv);
    g_engine.reset();
    return rc;
}
