// Processor time of the video device manager's two monitors, the camera
// monitor ("CAMERA_MONITOR_LINUX") and the screen monitor ("SCREEN_MONITOR"),
// over 60 s of an idle desktop: an Xvfb of the bench's own split by xrandr into
// two monitors, and whatever V4L2 nodes this machine has. Each monitor polls
// every 300 ms; nothing changes during the window, so every pass finds what
// the last one found. Reported: the per-thread figures as percent of one core
// and the whole program's, whose other threads only sleep. No peer runs beside
// it: the figure stands against the fixed budget of 1 % of one core.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "bench_main.h"
#include "client_bench_env.h"
#include "nuvi_video_msg.h"
#include "nuvi_video_vdm.h"

namespace {

constexpr auto kWindow = std::chrono::seconds(60);
constexpr u32 kFirstScreenPort = 90;

std::atomic<u64> g_reports{0};
std::atomic<u64> g_screenPlugs{0};

// The engine's side: every report is counted and its payload freed.
int OnConfigSet(const char *, u32) { return 0; }

int OnMsgSend(const void *head)
{
    JVQV_S_MESSAGE msg;
    memcpy(&msg, head, sizeof(msg));
    g_reports.fetch_add(1, std::memory_order_relaxed);
    if (msg.usMsgID == VDM_MSG_VI_PLUG && msg.usSubMsgID == kFirstScreenPort) {
        g_screenPlugs.fetch_add(1, std::memory_order_release);
    }
    if (msg.ulSenderPid == VDM_SEND_MODE_BUFFER && msg.ulParam1 != 0) {
        free(reinterpret_cast<void *>(static_cast<uintptr_t>(msg.ulParam1)));
    }
    return 0;
}

void *OnMsgMalloc(u32 size) { return calloc(1, size); }

void OnMsgFree(void *buffer, u32) { free(buffer); }

// Nanoseconds each thread of this process has run, by thread name.
std::map<std::string, u64> ThreadTimes()
{
    std::map<std::string, u64> out;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return out;
    }
    for (dirent *e = readdir(dir); e != nullptr; e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::string name;
        u64 ns = 0;
        std::ifstream comm(base + "/comm");
        std::ifstream sched(base + "/schedstat");
        if (std::getline(comm, name) && (sched >> ns)) {
            out[name] += ns;
        }
    }
    closedir(dir);
    return out;
}

u64 ThreadTime(const std::map<std::string, u64> &times, const std::string &prefix)
{
    u64 sum = 0;
    for (const auto &t : times) {
        if (t.first.compare(0, prefix.size(), prefix) == 0) {
            sum += t.second;
        }
    }
    return sum;
}

bool HasThread(const std::map<std::string, u64> &times, const std::string &prefix)
{
    for (const auto &t : times) {
        if (t.first.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

u64 ProcessNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

// Kept to the program's end: the screen monitor holds a connection to it.
client_bench::XServer *g_x = nullptr;

bool StartDesktop(std::string *why)
{
    g_x = new client_bench::XServer();
    if (!g_x->Start(std::string())) {
        *why = "no Xvfb came up";
        return false;
    }
    const client_bench::Env env = {{"DISPLAY", g_x->Name()}};
    const auto bound = std::chrono::seconds(10);
    if (!client_bench::RunTool({"xrandr", "--setmonitor", "L", "960/254x1080/286+0+0", "none"}, env, bound) ||
        !client_bench::RunTool({"xrandr", "--setmonitor", "R", "960/254x1080/286+960+0", "none"}, env, bound)) {
        *why = "xrandr --setmonitor failed";
        return false;
    }
    setenv("DISPLAY", g_x->Name().c_str(), 1);
    return true;
}

void BM_VdmMonitorsIdle(benchmark::State &state)
{
    std::string why;
    if (!StartDesktop(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    if (VideoDeviceInit(OnConfigSet, OnMsgSend, OnMsgMalloc, OnMsgFree) != 0 || VideoDeviceFeatureInit() != 0) {
        state.SkipWithError("device manager did not start");
        return;
    }
    // Both monitors up and the screens told once, before the window opens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_screenPlugs.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (g_screenPlugs.load() == 0) {
        state.SkipWithError("the screen monitor reported no screen");
        return;
    }
    std::map<std::string, u64> before = ThreadTimes();
    for (const char *thread : {"CAMERA_MONITOR", "SCREEN_MONITOR"}) {
        if (!HasThread(before, thread)) {
            state.SkipWithError((std::string("no thread ") + thread + " (or no /proc schedstat)").c_str());
            return;
        }
    }
    for (auto _ : state) {
        const u64 reports0 = g_reports.load();
        const u64 process0 = ProcessNs();
        before = ThreadTimes();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kWindow);
        const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        const std::map<std::string, u64> after = ThreadTimes();
        const double camera = static_cast<double>(ThreadTime(after, "CAMERA_MONITOR") -
                                                  ThreadTime(before, "CAMERA_MONITOR"));
        const double screen = static_cast<double>(ThreadTime(after, "SCREEN_MONITOR") -
                                                  ThreadTime(before, "SCREEN_MONITOR"));
        state.counters["camera_cpu_pct"] = 100.0 * camera / wallNs;
        state.counters["screen_cpu_pct"] = 100.0 * screen / wallNs;
        state.counters["monitors_cpu_pct"] = 100.0 * (camera + screen) / wallNs;
        state.counters["process_cpu_pct"] = 100.0 * static_cast<double>(ProcessNs() - process0) / wallNs;
        state.counters["reports"] = static_cast<double>(g_reports.load() - reports0);
    }
}
BENCHMARK(BM_VdmMonitorsIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
