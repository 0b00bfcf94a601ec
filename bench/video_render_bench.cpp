// The display road's cost: 600 1920x1080 I420 pictures (30 distinct ones,
// cycled) through the decoder bridge, the preview channel and the render
// adapter of the video link into the device manager's picture drawer
// (libyuv conversion and scaling, MIT-SHM put, a round trip to the finished
// put), into a 1280x720 window, one picture at a time as a decoder hands them
// in: CPU time of this process per picture, the p99 of the time from
// NuviVideoReceiveVDecFrame to the picture's return to the decoder (after
// the finished put), and heap calls per picture after the first ten, by who
// asked (the drawer, libyuv, xcb, the video link's nodes and pool). The
// drawer alone on the same pictures shows its share. The reference:
// GStreamer's rawvideoparse ! videoconvert ! videoscale ! ximagesink
// sync=false on the same pictures (a raw file this bench writes, read 20 times
// by multifilesrc), scaled to 1280x720 by a caps filter, as the CPU time of
// the gst-launch process. Rounds alternate, three each; the ratio is the
// road's CPU per picture to GStreamer's over all rounds (road_to_peer_cpu,
// printed at the end, target at most 1.2). Only the CPU per picture is
// compared with GStreamer; the drawer alone is compared with the whole road
// (its share of it), and the p99 to the put and the heap calls stand
// against no peer (printed only).
// DISPLAY names the X server; without one the bench starts an Xvfb of its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_heap_calls.h"
#include "bench_main.h"
#include "nuvi_testing.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video_vdm_render.h"
#include "osv_graphic_buffer.h"
#include "vdm_display_road.h"

namespace {

// Heap calls of every thread while counting is on, by the first library
// outside the C and C++ runtimes on the stack.
enum Asker { kDrawer, kLibyuv, kXcb, kLink, kAskers };

int AskerOf(const char *name)
{
    if (std::strncmp(name, "libxcb", 6) == 0) {
        return kXcb;
    }
    if (std::strncmp(name, "libyuv", 6) == 0) {
        return kLibyuv;
    }
    return std::strncmp(name, "libnuvi_video_vdm", 17) == 0 ? kDrawer : kLink;
}

}  // namespace

namespace {

constexpr u32 kWidth = 1920;
constexpr u32 kHeight = 1080;
constexpr u32 kWinWidth = 1280;
constexpr u32 kWinHeight = 720;
constexpr u32 kDistinct = 30;
constexpr u32 kFrames = 600;
constexpr u32 kWarmFrames = 10;
constexpr size_t kFrameBytes = static_cast<size_t>(kWidth) * kHeight * 3 / 2;

struct Setup {
    std::vector<u8> frames;  // kDistinct I420 pictures after each other
    std::string rawFile;
    xcb_connection_t *conn = nullptr;
    u32 window = 0;
    vdm_road::DisplayRoad *road = nullptr;  // its pictures hold the kDistinct frames
    double roadCpu = 0;  // seconds, all rounds so far
    double peerCpu = 0;
    u32 roadFrames = 0;
    u32 peerFrames = 0;
};
Setup *g_setup = nullptr;

double CpuSeconds(const struct rusage &ru)
{
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double SelfCpu()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return CpuSeconds(ru);
}

// Moving diagonal bands, so that no two pictures are alike.
void MakeFrames(Setup &s)
{
    s.frames.resize(kFrameBytes * kDistinct);
    for (u32 i = 0; i < kDistinct; ++i) {
        u8 *y = s.frames.data() + kFrameBytes * i;
        u8 *u = y + static_cast<size_t>(kWidth) * kHeight;
        u8 *v = u + static_cast<size_t>(kWidth / 2) * (kHeight / 2);
        for (u32 r = 0; r < kHeight; ++r) {
            for (u32 c = 0; c < kWidth; ++c) {
                y[static_cast<size_t>(r) * kWidth + c] = static_cast<u8>(16 + (c + r + 8 * i) % 220);
            }
        }
        for (u32 r = 0; r < kHeight / 2; ++r) {
            for (u32 c = 0; c < kWidth / 2; ++c) {
                u[static_cast<size_t>(r) * (kWidth / 2) + c] = static_cast<u8>(64 + (c + 4 * i) % 128);
                v[static_cast<size_t>(r) * (kWidth / 2) + c] = static_cast<u8>(64 + (r + 4 * i) % 128);
            }
        }
    }
    std::ofstream(s.rawFile, std::ios::binary).write(reinterpret_cast<const char *>(s.frames.data()),
                                                     static_cast<std::streamsize>(s.frames.size()));
}

bool MakeWindow(Setup &s)
{
    s.conn = xcb_connect(nullptr, nullptr);
    if (s.conn == nullptr || xcb_connection_has_error(s.conn) != 0) {
        return false;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(s.conn)).data;
    s.window = xcb_generate_id(s.conn);
    xcb_create_window(s.conn, XCB_COPY_FROM_PARENT, s.window, screen->root, 0, 0, kWinWidth, kWinHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(s.conn, s.window);
    std::free(xcb_get_input_focus_reply(s.conn, xcb_get_input_focus(s.conn), nullptr));
    return true;
}

void Header(NuviVideoRenderOutImgHeader &h, u8 *picture)
{
    h = NuviVideoRenderOutImgHeader{NUVI_VIDEO_RENDER_HEADER_SIZE, kWidth, kHeight, kWidth, kWidth / 2,
                                    NUVI_VIDEO_RENDER_LAYOUT_YUV, 1, 1, static_cast<u32>(kFrameBytes), picture};
}

// Runs kFrames pictures through draw(i) (0 when drawn and back); fills the
// counters; false when a picture was refused. cpu gets the seconds.
template <typename Draw>
bool Measure(benchmark::State &state, Draw draw, double &cpu)
{
    std::vector<double> latencies;
    latencies.reserve(kFrames);
    nuvi::bench::SetHeapAskers(AskerOf);
    nuvi::bench::ResetHeapCalls();
    const double cpu0 = SelfCpu();
    for (u32 i = 0; i < kFrames; ++i) {
        nuvi::bench::CountHeapCallsEverywhere(i >= kWarmFrames);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = draw(i);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            nuvi::bench::CountHeapCallsEverywhere(false);
            return false;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    nuvi::bench::CountHeapCallsEverywhere(false);
    cpu = SelfCpu() - cpu0;
    std::sort(latencies.begin(), latencies.end());
    const double counted = kFrames - kWarmFrames;
    state.counters["cpu_ms_per_frame"] = cpu * 1e3 / kFrames;
    state.counters["p99_us_to_put"] = latencies[latencies.size() * 99 / 100];
    state.counters["allocs_drawer_per_frame"] = nuvi::bench::HeapCalls(kDrawer) / counted;
    state.counters["allocs_libyuv_per_frame"] = nuvi::bench::HeapCalls(kLibyuv) / counted;
    state.counters["allocs_xcb_per_frame"] = nuvi::bench::HeapCalls(kXcb) / counted;
    state.counters["allocs_link_per_frame"] = nuvi::bench::HeapCalls(kLink) / counted;
    return true;
}

// Decoder bridge, preview channel, render adapter and drawer, as the engine
// hands a decoded picture in and the decoder gets it back.
void BM_Road(benchmark::State &state)
{
    Setup &s = *g_setup;
    for (auto _ : state) {
        double cpu = 0;
        const bool ok = Measure(
            state, [&](u32 i) { return s.road->Send(i % kDistinct) == 0 && s.road->WaitReturned(); }, cpu);
        if (!ok) {
            state.SkipWithError("the road refused or kept a picture");
            return;
        }
        s.roadCpu += cpu;
        s.roadFrames += kFrames;
    }
}

// The drawer alone on the same pictures.
void BM_DrawerAlone(benchmark::State &state)
{
    Setup &s = *g_setup;
    NuviVideoRenderOutImgHeader header{};
    for (auto _ : state) {
        double cpu = 0;
        const bool ok = Measure(
            state,
            [&](u32 i) {
                Header(header, s.frames.data() + kFrameBytes * (i % kDistinct));
                return VdmRenderDrawPicture(s.window, &header) == 0;
            },
            cpu);
        if (!ok) {
            state.SkipWithError("the drawer refused pictures");
            return;
        }
    }
}

// gst-launch-1.0 with fixed arguments; its CPU seconds, or -1.
double RunPeer(const std::string &raw)
{
    const std::string location = "location=" + raw;
    const std::string buffers = "num-buffers=" + std::to_string(kFrames / kDistinct);
    const std::string caps = "video/x-raw,width=" + std::to_string(kWinWidth) + ",height=" + std::to_string(kWinHeight);
    const std::string width = "width=" + std::to_string(kWidth);
    const std::string height = "height=" + std::to_string(kHeight);
    std::vector<std::string> args = {"gst-launch-1.0", "-q", "multifilesrc", location, "loop=true", buffers, "!",
                                     "rawvideoparse", width, height, "format=i420", "framerate=30/1", "!",
                                     "videoconvert", "!", "videoscale", "!", caps, "!", "ximagesink",
                                     "sync=false"};
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return CpuSeconds(ru);
}

void BM_GstPeer(benchmark::State &state)
{
    Setup &s = *g_setup;
    for (auto _ : state) {
        const double cpu = RunPeer(s.rawFile);
        if (cpu < 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
        s.peerCpu += cpu;
        s.peerFrames += kFrames;
        state.counters["cpu_ms_per_frame"] = cpu * 1e3 / kFrames;
        if (s.roadFrames != 0) {
            state.counters["road_to_peer_cpu"] = (s.roadCpu / s.roadFrames) / (s.peerCpu / s.peerFrames);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    nuvi::testing::Xvfb *own = nullptr;
    if (std::getenv("DISPLAY") == nullptr) {
        own = new nuvi::testing::Xvfb("1920x1080");
        if (!own->up()) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb came up\n");
            return 1;
        }
        setenv("DISPLAY", own->display().c_str(), 1);
    }
    nuvi::testing::TempDir dir;
    Setup setup;
    setup.rawFile = dir.file("frames.i420");
    MakeFrames(setup);
    if (!MakeWindow(setup)) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    vdm_road::DisplayRoad road;
    if (!road.Open(setup.window) || !road.MakePictures(kDistinct, kWidth, kHeight)) {
        std::fprintf(stderr, "no display road\n");
        return 1;
    }
    for (u32 i = 0; i < kDistinct; ++i) {
        std::memcpy(road.Buffer(i)->GetBufHandle(), setup.frames.data() + kFrameBytes * i, kFrameBytes);
    }
    setup.road = &road;
    g_setup = &setup;
    for (int round = 0; round < 3; ++round) {
        const std::string r = "/round:" + std::to_string(round);
        benchmark::RegisterBenchmark(("BM_Road" + r).c_str(), BM_Road)->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_GstPeer" + r).c_str(), BM_GstPeer)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_DrawerAlone" + r).c_str(), BM_DrawerAlone)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    const int rc = bench::RunBenchmarks(argc, argv);
    if (setup.peerFrames != 0 && setup.roadFrames != 0) {
        std::printf("road %.3f ms CPU a picture, GStreamer %.3f: ratio %.2f (target <= 1.2)\n",
                    setup.roadCpu * 1e3 / setup.roadFrames, setup.peerCpu * 1e3 / setup.peerFrames,
                    (setup.roadCpu / setup.roadFrames) / (setup.peerCpu / setup.peerFrames));
    }
    road.Close();
    xcb_disconnect(setup.conn);
    delete own;
    return rc;
}
