// The timer engines: CPU of the tick thread ("OS_TIMER_TASK") with idle
// timers beside a plain thread that only sleeps on the same 10 ms period,
// the same for the timer manager's "NewTime" thread, and the caller's cost
// of creating, starting, stopping and freeing timers. A thread that sleeps
// on a fixed period is what a developer writes for a tick without a timer
// engine, so its CPU is the floor the engines are held to: each engine is
// interleaved with such a sleeper repetition by repetition (bench_pair.h).
// A repetition fails when a thread's CPU clock cannot be read (the thread
// is gone), the sleeper's did not move or it did not wake on its period;
// an engine thread with nothing due sleeps up to a second at a time, so its
// clock may stand still through a repetition (0 CPU). The timer calls fail
// their case on an error return.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
#include "os_timer.h"

namespace {

constexpr auto kMeasure = std::chrono::milliseconds(500);  // per repetition
constexpr int kRepetitions = 5;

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

// One repetition: the CPU of a thread over kMeasure, from cpu(), in
// percent of the wall time and microseconds per second; none at all is an
// error unless the thread may sleep through the whole repetition (mayIdle).
bool MeasureCpu(const std::function<double()> &cpu, bool mayIdle, bench::Figures *figures, std::string *error)
{
    const double cpu0 = cpu();
    const double wall0 = MonoSec();
    std::this_thread::sleep_for(kMeasure);
    const double cpu1 = cpu();
    const double wall = MonoSec() - wall0;
    if (cpu0 < 0 || cpu1 < 0) {
        *error = "the thread's CPU clock cannot be read";
        return false;
    }
    if (cpu1 < cpu0 || (cpu1 == cpu0 && !mayIdle)) {
        *error = "the thread used no CPU: it does not run";
        return false;
    }
    (*figures)["cpu_pct"] = (cpu1 - cpu0) / wall * 100.0;
    (*figures)["cpu_us_per_s"] = (cpu1 - cpu0) / wall * 1e6;
    return true;
}

// The reference: a thread that does nothing but sleep 10 ms at a time,
// started for the repetition; it must have woken about once a period.
bool SleeperRepetition(bench::Figures *figures, std::string *error)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wakes{0};
    std::thread sleeper([&] {
        while (!stop.load()) {
            timespec ts{0, 10 * 1000 * 1000};
            nanosleep(&ts, nullptr);
            wakes.fetch_add(1);
        }
    });
    const pthread_t handle = sleeper.native_handle();
    const bool ok = MeasureCpu([&] { return ThreadCpuSec(handle); }, false, figures, error);
    stop = true;
    sleeper.join();
    const int periods = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kMeasure).count() / 10);
    if (ok && wakes.load() < periods / 4) {
        *error = "the sleeper woke " + std::to_string(wakes.load()) + " times in " + std::to_string(periods) +
                 " periods";
        return false;
    }
    return ok;
}

// engine's thread (A) against the sleeper (B).
void AgainstSleeper(benchmark::State &state, const std::function<double()> &engineCpu)
{
    bench::Pair pair;
    pair.nameA = "engine";
    pair.a = [&](bench::Figures *figures, std::string *error) { return MeasureCpu(engineCpu, true, figures, error); };
    pair.nameB = "sleeper";
    pair.b = SleeperRepetition;
    pair.repetitions = kRepetitions;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

// Tick thread with N started timers that never come due (an hour away and
// more, spread over every bucket).
void BM_TickThreadCpuVsSleeper(benchmark::State &state)
{
    std::vector<OsRelTimer> timers;
    bool ok = true;
    for (int i = 0; i < state.range(0) && ok; i++) {
        OsRelTimer h = OsCreateRelTimerM(NoOp, OS_REL_TIMER_PERIODIC, __LINE__, __FILE__);
        if (h != nullptr) {
            timers.push_back(h);
        }
        ok = h != nullptr && OsStartRelTimer(h, 3600000u + static_cast<u32>(i) * 10u, nullptr) == 0;
    }
    if (!ok) {
        state.SkipWithError("create or start failed");
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        AgainstSleeper(state, [] { return ThreadCpuSec(g_tickThread); });
    }
    for (OsRelTimer h : timers) {
        OsFreeRelTimer(h);
    }
}
BENCHMARK(BM_TickThreadCpuVsSleeper)->Arg(0)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The manager's NewTime thread with N idle timers (256 is the most).
void BM_NewTimeThreadCpuVsSleeper(benchmark::State &state)
{
    OsTmrManagerInit(0, 10000, 0);
    std::vector<void *> timers;
    bool ok = true;
    for (int i = 0; i < state.range(0) && ok; i++) {
        OsTmrInfo info{};
        info.interval10Ms = 1000000u + static_cast<u32>(i);
        info.tmrType = OS_TMR_PERIODIC;
        info.callback = NoOpInfo;
        void *h = nullptr;
        ok = OsTmrCreate(&info, &h) == 0;
        if (ok) {
            timers.push_back(h);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string tid = TaskNamed("NewTime");
    if (!ok) {
        state.SkipWithError("create failed");
    } else if (tid.empty()) {
        state.SkipWithError("no NewTime thread");
    } else {
        AgainstSleeper(state, [&] { return TaskCpuSec(tid); });
    }
    for (void *h : timers) {
        OsTmrDelete(h);
    }
}
BENCHMARK(BM_NewTimeThreadCpuVsSleeper)->Arg(1)->Arg(256)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RelTimerCreateFree(benchmark::State &state)
{
    for (auto _ : state) {
        OsRelTimer h = OsCreateRelTimerM(NoOp, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
        if (h == nullptr) {
            state.SkipWithError("create failed");
            break;
        }
        OsFreeRelTimer(h);
    }
}
BENCHMARK(BM_RelTimerCreateFree);

void BM_RelTimerStartStop(benchmark::State &state)
{
    OsRelTimer h = OsCreateRelTimerM(NoOp, OS_REL_TIMER_ONESHOT, __LINE__, __FILE__);
    if (h == nullptr) {
        state.SkipWithError("create failed");
        return;
    }
    for (auto _ : state) {
        if (OsStartRelTimer(h, 1000000, nullptr) != 0) {
            state.SkipWithError("start failed");
            break;
        }
        if (OsStopRelTimerSafe(h, nullptr, nullptr) != 0) {
            state.SkipWithError("stop failed");
            break;
        }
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
    if (OsTmrCreate(&info, &keeper) != 0) {
        state.SkipWithError("create failed");
        return;
    }
    for (auto _ : state) {
        void *h = nullptr;
        if (OsTmrCreate(&info, &h) != 0) {
            state.SkipWithError("create failed");
            break;
        }
        OsTmrDelete(h);
    }
    OsTmrDelete(keeper);
}
BENCHMARK(BM_TmrCreateDelete);

}  // namespace

NUVI_BENCH_MAIN();
