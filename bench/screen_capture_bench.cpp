// The screen path's capture cost: our X11 capturer (MIT-SHM grab, cursor
// drawn in, I420 conversion and scaling into its pool) for 400 frames into a
// null sink at its own pace (20 a second here, 60 asked), as CPU time of this process
// per frame and heap allocations per frame on the capture thread by who
// asked (our code, libyuv, Xlib), and the convert
// step alone in ns per frame, interleaved with swscale doing the same
// conversion (ffmpeg's default bicubic flags). tools/screen-capture-speed
// runs it on an Xvfb of its own beside ffmpeg's x11grab.
// The waits of the screen input, each beside the bare X11 work it waits for,
// in alternation (bench_pair.h): a snapshot of a monitor when no capture
// runs (ms per snapshot, beside XOpenDisplay, XGetImage, the same scale and
// XCloseDisplay by hand), and the independent cursor's sampling thread at
// 30 records a second (its wake-ups per record, counted by the kernel, the
// p99 of |record interval - 33.3 ms| and the time StopCapture takes, beside
// a thread that waits for the same deadlines on a condition variable and
// asks the server the same two questions).
// DISPLAY names the X server; without one the bench starts an Xvfb of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_heap_calls.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "nuvi_testing.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video_vlink_capturer.h"
#include "os_queue.h"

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

/* Without a display, an Xvfb of the bench's own for the whole run; false
 * when there is none. */
bool HaveDisplay()
{
    static nuvi::testing::Xvfb *own = nullptr;
    if (std::getenv("DISPLAY") == nullptr && own == nullptr) {
        own = new nuvi::testing::Xvfb("1920x1080");
        if (own->up()) {
            setenv("DISPLAY", own->display().c_str(), 1);
        }
    }
    return std::getenv("DISPLAY") != nullptr;
}

void BM_Capture(benchmark::State &state)
{
    nuvi::bench::SetHeapAskers(AskerOf);
    if (!HaveDisplay()) {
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

double MsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

constexpr u32 kSnapW = 480, kSnapH = 270;
constexpr int kSnapshots = 10;

/* A queue service of the bench's own with one queue for the snapshots. */
class SnapshotQueue {
public:
    SnapshotQueue() : m_base(nuvi::testing::UniqueName("snapb"))
    {
        if (OsShmAdvancedQueueServerInit(m_base.c_str()) == nullptr) {
            return;
        }
        m_served = true;
        OsShmQueAttr attr{};
        std::snprintf(attr.name, sizeof(attr.name), "%s", m_base.c_str());
        attr.sizeType = 13;  // room for 480 x 270 x 4 behind the header
        attr.buffNum = 1;
        m_ok = OsShmAdvancedBuffCreateQueue(&attr, &m_id) == 0 && OsShmAdvancedActivateQueue(m_id, 1) == 0;
    }
    ~SnapshotQueue()
    {
        if (m_served) {
            (void)OsShmAdvancedQueueDeinit("snapshot bench");
        }
    }
    bool ok() const { return m_ok; }
    u32 id() const { return m_id; }
    /* The length of the one record on the queue, its buffer given back; 0 when none. */
    u32 Take()
    {
        OsShmBuffer *read[2] = {};
        if (OsShmAdvancedReadBulkQueue(m_id, 0, read, 2) != 1) {
            return 0;
        }
        const u32 length = read[0]->dataLen;
        (void)OsShmAdvancedMemFreeBuffer(read[0]);
        return length;
    }

private:
    std::string m_base;
    bool m_served = false;
    bool m_ok = false;
    u32 m_id = 0;
};

/* One snapshot of a monitor while no capture runs: our capturer, which
 * opens and releases X11 for it, beside the same X11 work and scale by
 * hand. */
void BM_Snapshot(benchmark::State &state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("no DISPLAY and no Xvfb came up");
        return;
    }
    SnapshotQueue queue;
    if (!queue.ok()) {
        state.SkipWithError("no snapshot queue");
        return;
    }
    std::vector<u8> picture(static_cast<size_t>(kSnapW) * kSnapH * 4);
    bench::Pair pair;
    pair.nameA = "ours";
    pair.a = [&](bench::Figures *f, std::string *error) {
        std::vector<double> ms;
        for (int i = 0; i < kSnapshots; ++i) {
            X11ScreenCapturer cap(90);
            TagNuviVideoSnapshotStorage req;
            std::memset(&req, 0, sizeof(req));
            req.width = kSnapW;
            req.height = kSnapH;
            req.bulk.queueId = queue.id();
            req.format = 3;
            const auto t0 = std::chrono::steady_clock::now();
            const int r = cap.CapturePictureImp(req);
            ms.push_back(MsSince(t0));
            if (r != 0 || queue.Take() != kSnapW * kSnapH * 4 + sizeof(VlinkSnapshotHeader)) {
                *error = "the snapshot did not reach its queue";
                return false;
            }
        }
        (*f)["ms_per_snapshot"] = bench::Median(ms);
        return true;
    };
    pair.nameB = "xlib";
    pair.b = [&](bench::Figures *f, std::string *error) {
        std::vector<double> ms;
        for (int i = 0; i < kSnapshots; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            Display *d = XOpenDisplay(nullptr);
            if (d == nullptr) {
                *error = "XOpenDisplay failed";
                return false;
            }
            XImage *img = XGetImage(d, DefaultRootWindow(d), 0, 0, 1920, 1080, AllPlanes, ZPixmap);
            const bool ok = img != nullptr &&
                            ARGBScale(reinterpret_cast<const u8 *>(img->data), 1920, 1080,
                                      static_cast<u32>(img->bytes_per_line), picture.data(), kSnapW, kSnapH,
                                      kSnapW, 0) == 0;
            if (img != nullptr) {
                XDestroyImage(img);
            }
            XCloseDisplay(d);
            ms.push_back(MsSince(t0));
            if (!ok) {
                *error = "XGetImage or the scale failed";
                return false;
            }
        }
        (*f)["ms_per_snapshot"] = bench::Median(ms);
        return true;
    };
    for (auto _ : state) {
        bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_Snapshot)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr u32 kCursorRate = 30;
constexpr size_t kCursorRecords = 31;

/* Wake-ups per record, p99 of |interval - 1/rate| in ms, from the times of
 * the records and the thread's voluntary switches over them. */
void PaceFigures(const std::vector<double> &at, long switches, bench::Figures *f)
{
    std::vector<double> off;
    for (size_t i = 1; i < at.size(); ++i) {
        off.push_back(std::abs(at[i] - at[i - 1] - 1000.0 / kCursorRate));
    }
    (*f)["wakeups_per_record"] = static_cast<double>(switches) / static_cast<double>(at.size() - 1);
    (*f)["p99_interval_off_ms"] = bench::Quantile(off, 0.99);
}

/* The times (ms) of the records a sampler sent, and when it was told to stop. */
struct Records {
    std::mutex lock;
    std::condition_variable more;
    std::vector<double> at;
    void Add()
    {
        std::lock_guard<std::mutex> hold(lock);
        at.push_back(std::chrono::duration<double, std::milli>(
                         std::chrono::steady_clock::now().time_since_epoch()).count());
        more.notify_all();
    }
    /* Waits for n records (bounded); their times. */
    bool Wait(size_t n, std::vector<double> *out)
    {
        std::unique_lock<std::mutex> hold(lock);
        const bool got = more.wait_for(hold, std::chrono::seconds(10), [&] { return at.size() >= n; });
        *out = std::vector<double>(at.begin(), at.begin() + static_cast<long>(std::min(n, at.size())));
        return got;
    }
};

/* The independent cursor's thread beside a bare sampler: a thread that waits
 * on a condition variable for each deadline and asks the server for the
 * pointer and the cursor image, as one sample does. */
void BM_CursorPace(benchmark::State &state)
{
    if (!HaveDisplay()) {
        state.SkipWithError("no DISPLAY and no Xvfb came up");
        return;
    }
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        state.SkipWithError("XOpenDisplay failed");
        return;
    }
    const Window root = DefaultRootWindow(d);
    bench::Pair pair;
    pair.repetitions = 5;
    pair.nameA = "ours";
    pair.a = [&](bench::Figures *f, std::string *error) {
        Records records;
        CursorCapturer cursor;
        VlinkCursorParams p;
        p.independent = 1;
        p.frameRate = kCursorRate;
        p.shapeId = 1;
        p.send = [&records](const void *, u32, u32) {
            records.Add();
            return 0;
        };
        cursor.SetCaptureParams(p);
        cursor.SetX11ScreenInfo({d, root, 1920, 1080, 0, 0});
        cursor.SetEncodeResolution(1920, 1080);
        cursor.StartCapture();
        std::vector<double> first;
        int tid = -1;
        if (!records.Wait(1, &first) || (tid = nuvi::testing::ThreadNamed("CursorCapture")) < 0) {
            *error = "the cursor thread sent nothing";
            cursor.StopCapture();
            return false;
        }
        const long s0 = nuvi::testing::VoluntarySwitches(tid);
        std::vector<double> at;
        const bool got = records.Wait(kCursorRecords, &at);
        const long s1 = nuvi::testing::VoluntarySwitches(tid);
        const auto t0 = std::chrono::steady_clock::now();
        cursor.StopCapture();
        (*f)["stop_ms"] = MsSince(t0);
        if (!got) {
            *error = "the cursor thread stopped sending";
            return false;
        }
        PaceFigures(at, s1 - s0, f);
        return true;
    };
    pair.nameB = "bare";
    pair.b = [&](bench::Figures *f, std::string *error) {
        Records records;
        std::mutex lock;
        std::condition_variable wake;
        bool stop = false;
        std::atomic<int> tid{-1};
        std::thread sampler([&] {
            tid = static_cast<int>(syscall(SYS_gettid));
            const auto interval = std::chrono::nanoseconds(1000000000 / kCursorRate);
            auto deadline = std::chrono::steady_clock::now();
            std::unique_lock<std::mutex> hold(lock);
            while (!wake.wait_until(hold, deadline, [&] { return stop; })) {
                Window r, c;
                int rx, ry, wx, wy;
                unsigned int mask;
                XQueryPointer(d, root, &r, &c, &rx, &ry, &wx, &wy, &mask);
                XFixesCursorImage *image = XFixesGetCursorImage(d);
                if (image != nullptr) {
                    XFree(image);
                }
                records.Add();
                deadline += interval;
            }
        });
        std::vector<double> first;
        if (!records.Wait(1, &first)) {
            *error = "the bare sampler sent nothing";
        }
        const long s0 = nuvi::testing::VoluntarySwitches(tid);
        std::vector<double> at;
        const bool got = error->empty() && records.Wait(kCursorRecords, &at);
        const long s1 = nuvi::testing::VoluntarySwitches(tid);
        const auto t0 = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        wake.notify_all();
        sampler.join();
        (*f)["stop_ms"] = MsSince(t0);
        if (!got) {
            if (error->empty()) {
                *error = "the bare sampler stopped sending";
            }
            return false;
        }
        PaceFigures(at, s1 - s0, f);
        return true;
    };
    for (auto _ : state) {
        bench::RunPair(state, pair);
    }
    XCloseDisplay(d);
}
BENCHMARK(BM_CursorPace)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
