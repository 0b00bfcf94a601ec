// The screen path's capture cost: our X11 capturer (MIT-SHM grab, cursor
// drawn in, I420 conversion and scaling into its pool) for 400 frames into a
// null sink at its own pace (20 a second here), as CPU time of this process
// per frame, and the convert step alone in ns per frame. tools/screen-capture-
// speed runs it on an Xvfb of its own beside ffmpeg's x11grab and swscale.
// DISPLAY names the X server; without one the bench starts an Xvfb of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "bench_main.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video_vlink_capturer.h"

namespace {

constexpr u32 kFrames = 400;

double CpuSeconds()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long MaxRssKb()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void BM_Capture(benchmark::State &state)
{
    // Without a display, an Xvfb of the bench's own for the whole run.
    static nuvi::testing::Xvfb *own = nullptr;
    if (std::getenv("DISPLAY") == nullptr && own == nullptr) {
        own = new nuvi::testing::Xvfb("1920x1080");
        if (own->up()) {
            setenv("DISPLAY", own->display().c_str(), 1);
        }
    }
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY and no Xvfb came up");
        return;
    }
    const u32 w = static_cast<u32>(state.range(0));
    const u32 h = static_cast<u32>(state.range(1));
    for (auto _ : state) {
        X11ScreenCapturer cap(90);
        ViDevInfo info{};
        info.imgNo = 90;
        info.width = 1920;
        info.height = 1080;
        info.captureFps = info.outFps = 20;
        cap.SetCaptureParams(info);
        cap.SetEncodeResolution(w, h);
        std::mutex lock;
        std::condition_variable done;
        u32 frames = 0;
        u32 shortFrames = 0;
        std::vector<double> at;  // ms of each frame
        at.reserve(kFrames);
        cap.SetSendFrameCallback([&](OsvGraphicBuffer *b) {
            std::lock_guard<std::mutex> hold(lock);
            at.push_back(std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now().time_since_epoch()).count());
            shortFrames += (b->width != w || b->height != h) ? 1 : 0;
            if (++frames == kFrames) {
                done.notify_all();
            }
            return 0;
        });
        if (cap.Init() != 0) {
            state.SkipWithError("the capturer did not initialise");
            return;
        }
        const double cpu0 = CpuSeconds();
        const long rss0 = MaxRssKb();
        cap.StartCapture();
        {
            std::unique_lock<std::mutex> hold(lock);
            done.wait(hold, [&] { return frames >= kFrames; });
        }
        cap.StopCapture();
        const double cpu = CpuSeconds() - cpu0;
        state.counters["cpu_us_per_frame"] = cpu * 1e6 / kFrames;
        state.counters["short_frames"] = shortFrames;
        state.counters["rss_growth_kb"] = static_cast<double>(MaxRssKb() - rss0);
        // Pacing: frames in the first 5 s and the 99th percentile of |interval - 50 ms|.
        std::vector<double> off;
        u32 inFive = 0;
        for (size_t i = 0; i < at.size(); ++i) {
            inFive += at[i] - at[0] < 5000.0 ? 1 : 0;
            if (i > 0) {
                off.push_back(std::abs(at[i] - at[i - 1] - 50.0));
            }
        }
        std::sort(off.begin(), off.end());
        state.counters["frames_in_5s"] = inFive;
        state.counters["p99_interval_off_ms"] = off.empty() ? 0.0 : off[off.size() * 99 / 100];
        state.SetIterationTime(cpu);
    }
}
BENCHMARK(BM_Capture)->Args({1920, 1080})->Args({1280, 720})->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

/* The convert step of one picture: X11 pixels to I420, scaled when the sizes differ. */
void BM_Convert(benchmark::State &state)
{
    const u32 w = static_cast<u32>(state.range(0));
    const u32 h = static_cast<u32>(state.range(1));
    std::vector<u8> pixels(1920u * 1080u * 4u);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<u8>(i * 7 + i / 7681);
    }
    OsvGraphicBuffer wrap(pixels.data(), pixels.size(), 1920, 1080, 1920 * 4, OSV_BUFFER_FORMAT_ARGB);
    OsvGraphicBuffer source(1920, 1080, OSV_BUFFER_FORMAT_I420);
    OsvGraphicBuffer out(w, h, OSV_BUFFER_FORMAT_I420);
    for (auto _ : state) {
        if (w == 1920 && h == 1080) {
            benchmark::DoNotOptimize(ConvertToI420(&wrap, &out));
        } else {
            benchmark::DoNotOptimize(ConvertToI420(&wrap, &source));
            benchmark::DoNotOptimize(I420Scale(&source, &out));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Convert)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
