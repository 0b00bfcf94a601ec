// The screen path's capture cost: our X11 capturer (MIT-SHM grab, cursor
// drawn in, I420 conversion and scaling into its pool) for 400 frames into a
// null sink at its own pace (20 a second here, 60 asked), as CPU time of this process
// per frame and heap allocations per frame on the capture thread by who
// asked (our code, libyuv, Xlib), and the convert
// step alone in ns per frame, interleaved with swscale doing the same
// conversion (ffmpeg's default bicubic flags). tools/screen-capture-speed
// runs it on an Xvfb of its own beside ffmpeg's x11grab.
// DISPLAY names the X server; without one the bench starts an Xvfb of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "bench_heap_calls.h"
#include "bench_main.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video_vlink_capturer.h"

namespace {

/* Who asked: Xlib (with xcb and the extensions' libraries), libyuv, or our
 * code (the capturer, the adaptation library, and the standard library on
 * their behalf). */
enum Asker { kXlib, kLibyuv, kOurs, kAskers };

int AskerOf(const char *name)
{
    if (std::strncmp(name, "libX", 4) == 0 || std::strncmp(name, "libxcb", 6) == 0) {
        return kXlib;
    }
    return std::strncmp(name, "libyuv", 6) == 0 ? kLibyuv : kOurs;
}

unsigned long Allocs(Asker a) { return nuvi::bench::HeapCalls(a); }

}  // namespace

namespace {

constexpr u32 kFrames = 400;
constexpr u32 kWarmFrames = 10;  // allocations are counted after these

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
    nuvi::bench::SetHeapAskers(AskerOf);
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
        info.captureFps = info.outFps = 60;  // asked for 60: this processor paces at 20
        cap.SetCaptureParams(info);
        cap.SetEncodeResolution(w, h);
        std::mutex lock;
        std::condition_variable done;
        u32 frames = 0;
        u32 shortFrames = 0;
        unsigned long atWarm[kAskers] = {}, atEnd[kAskers] = {};
        std::vector<double> at;  // ms of each frame
        at.reserve(kFrames);
        cap.SetSendFrameCallback([&](OsvGraphicBuffer *b) {
            std::lock_guard<std::mutex> hold(lock);
            at.push_back(std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now().time_since_epoch()).count());
            shortFrames += (b->width != w || b->height != h) ? 1 : 0;
            ++frames;
            if (frames == kWarmFrames) {
                nuvi::bench::CountHeapCallsOnThisThread(true);  // the capture thread from here on
                for (int a = 0; a < kAskers; ++a) {
                    atWarm[a] = Allocs(static_cast<Asker>(a));
                }
            }
            if (frames == kFrames) {
                nuvi::bench::CountHeapCallsOnThisThread(false);
                for (int a = 0; a < kAskers; ++a) {
                    atEnd[a] = Allocs(static_cast<Asker>(a));
                }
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
        const char *names[kAskers] = {"xlib_allocs_per_frame", "libyuv_allocs_per_frame", "our_allocs_per_frame"};
        for (int a = 0; a < kAskers; ++a) {
            state.counters[names[a]] = static_cast<double>(atEnd[a] - atWarm[a]) / (kFrames - kWarmFrames);
        }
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

/* The convert step of one picture, X11 pixels to I420 (scaled when the
 * sizes differ), ours and swscale's in turns on the same picture. */
void BM_Convert(benchmark::State &state)
{
    const u32 w = static_cast<u32>(state.range(0));
    const u32 h = static_cast<u32>(state.range(1));
    const u32 sw = 1920, sh = 1080;
    std::vector<u8> pixels(static_cast<size_t>(sw) * sh * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<u8>(i * 7 + i / 7681);
    }
    OsvGraphicBuffer wrap(pixels.data(), pixels.size(), sw, sh, sw * 4, OSV_BUFFER_FORMAT_ARGB);
    OsvGraphicBuffer source(sw, sh, OSV_BUFFER_FORMAT_I420);
    OsvGraphicBuffer out(w, h, OSV_BUFFER_FORMAT_I420);
    SwsContext *sws = sws_getContext(static_cast<int>(sw), static_cast<int>(sh), AV_PIX_FMT_BGR0,
                                     static_cast<int>(w), static_cast<int>(h), AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr);
    if (sws == nullptr) {
        state.SkipWithError("swscale gave no context");
        return;
    }
    std::vector<u8> ref(static_cast<size_t>(w) * h * 3 / 2);
    u8 *refPlanes[3] = {ref.data(), ref.data() + static_cast<size_t>(w) * h,
                        ref.data() + static_cast<size_t>(w) * h * 5 / 4};
    const int refStrides[3] = {static_cast<int>(w), static_cast<int>(w / 2), static_cast<int>(w / 2)};
    const u8 *srcPlanes[1] = {pixels.data()};
    const int srcStrides[1] = {static_cast<int>(sw * 4)};
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, swsNs = 0;
    u64 rounds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (w == sw && h == sh) {
            benchmark::DoNotOptimize(ConvertToI420(&wrap, &out));
        } else {
            benchmark::DoNotOptimize(ConvertToI420(&wrap, &source));
            benchmark::DoNotOptimize(I420Scale(&source, &out));
        }
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(sws_scale(sws, srcPlanes, srcStrides, 0, static_cast<int>(sh), refPlanes, refStrides));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        swsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++rounds;
    }
    sws_freeContext(sws);
    state.counters["ours_ns_per_frame"] = oursNs / static_cast<double>(rounds);
    state.counters["swscale_ns_per_frame"] = swsNs / static_cast<double>(rounds);
    state.counters["ratio"] = oursNs / swsNs;
}
BENCHMARK(BM_Convert)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace

NUVI_BENCH_MAIN();
