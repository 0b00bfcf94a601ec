// The timer engines: CPU of the tick thread ("OS_TIMER_TASK") with idle
// timers beside a plain thread that only sleeps on the same 10 ms period,
// the same for the timer manager's "NewTime" thread, and the caller's cost
// of creating, starting, stopping and freeing timers. A thread that sleeps
// on a fixed period is what a developer writes for a tick without a timer
// engine, so its CPU is the floor the engines are held to.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "os_timer.h"

namespace {

constexpr auto kMeasure = std::chrono::seconds(3);

double MonoSec()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double ThreadCpuSec(pthread_t thread)
{
    clockid_t clock;
    timespec ts;
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &ts) != 0) {
        return -1;
    }
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// CPU seconds of a thread of this process, by kernel thread id.
double TaskCpuSec(const std::string &tid)
{
    std::ifstream stat("/proc/self/task/" + tid + "/schedstat");
    unsigned long long ns = 0;
    if (!(stat >> ns)) {
        return -1;
    }
    return static_cast<double>(ns) / 1e9;
}

std::string TaskNamed(const std::string &name)
{
    std::string found;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name) {
                found = entry->d_name;
            }
        }
        closedir(dir);
    }
    return found;
}

// Started before any benchmark, so the thread is known.
const pthread_t g_tickThread = [] {
    pthread_t thread{};
    OsStartTimerTask(&thread, nullptr);
    return thread;
}();

void NoOp(void *) {}
void NoOpInfo(OsTmrInfo *) {}

template <typename CpuOf>
void ReportCpu(benchmark::State &state, CpuOf cpu)
{
    for (auto _ : state) {
        double cpu0 = cpu();
        double wall0 = MonoSec();
        std::this_thread::sleep_for(kMeasure);
        double used = cpu() - cpu0;
        double wall = MonoSec() - wall0;
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = used / wall * 100.0;
        state.counters["cpu_us_per_s"] = used / wall * 1e6;
    }
}

// Tick thread with N started timers that never come due (an hour away and
// more, spread over every bucket).
void BM_TickThreadCpu(benchmark::State &state)
{
    std::vector<OsRelTimer> timers;
    for (int i = 0; i < state.range(0); i++) {
        OsRelTimer h = OsCreateRelTimerM(NoOp, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
        if (h == nullptr || OsStartRelTimer(h, 3600000u + static_cast<u32>(i) * 10u, nullptr) != 0) {
            state.SkipWithError("create or start failed");
            return;
        }
        timers.push_back(h);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReportCpu(state, [] { return ThreadCpuSec(g_tickThread); });
    for (OsRelTimer h : timers) {
        OsFreeRelTimer(h);
    }
}
BENCHMARK(BM_TickThreadCpu)->Arg(0)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Reference: a thread that does nothing but sleep 10 ms at a time.
void BM_ReferenceSleeperCpu(benchmark::State &state)
{
    std::atomic<bool> stop{false};
    std::thread sleeper([&] {
        while (!stop.load()) {
            timespec ts{0, 10 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
    });
    pthread_t handle = sleeper.native_handle();
    ReportCpu(state, [&] { return ThreadCpuSec(handle); });
    stop = true;
    sleeper.join();
}
BENCHMARK(BM_ReferenceSleeperCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The manager's NewTime thread with N idle timers (256 is the most).
void BM_NewTimeThreadCpu(benchmark::State &state)
{
    OsTmrManagerInit(0, 10000, 0);
    std::vector<void *> timers;
    for (int i = 0; i < state.range(0); i++) {
        OsTmrInfo info{};
        info.interval10Ms = 1000000u + static_cast<u32>(i);
        info.tmrType = OS_TMR_PERIODIC;
        info.callback = NoOpInfo;
        void *h = nullptr;
        if (OsTmrCreate(&info, &h) != 0) {
            state.SkipWithError("create failed");
            return;
        }
        timers.push_back(h);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string tid = TaskNamed("NewTime");
    if (tid.empty()) {
        state.SkipWithError("no NewTime thread");
        return;
    }
    ReportCpu(state, [&] { return TaskCpuSec(tid); });
    for (void *h : timers) {
        OsTmrDelete(h);
    }
}
BENCHMARK(BM_NewTimeThreadCpu)->Arg(1)->Arg(256)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RelTimerCreateFree(benchmark::State &state)
{
    for (auto _ : state) {
        OsRelTimer h = OsCreateRelTimerM(NoOp, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
        benchmark::DoNotOptimize(h);
        OsFreeRelTimer(h);
    }
}
BENCHMARK(BM_RelTimerCreateFree);

void BM_RelTimerStartStop(benchmark::State &state)
{
    OsRelTimer h = OsCreateRelTimerM(NoOp, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
    for (auto _ : state) {
        OsStartRelTimer(h, 1000000, nullptr);
        OsStopRelTimerSafe(h, nullptr, nullptr);
    }
    OsFreeRelTimer(h);
}
BENCHMARK(BM_RelTimerStartStop);

void BM_TmrCreateDelete(benchmark::State &state)
{
    OsTmrManagerInit(0, 10000, 0);
    OsTmrInfo info{};
    info.interval10Ms = 1000000;
    info.tmrType = OS_TMR_PERIODIC;
    info.callback = NoOpInfo;
    void *keeper = nullptr;  // keeps the NewTime thread alive between pairs
    OsTmrCreate(&info, &keeper);
    for (auto _ : state) {
        void *h = nullptr;
        OsTmrCreate(&info, &h);
        OsTmrDelete(h);
    }
    OsTmrDelete(keeper);
}
BENCHMARK(BM_TmrCreateDelete);

}  // namespace

NUVI_BENCH_MAIN();
