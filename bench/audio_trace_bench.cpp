// The engine's switched-off class trace beside a plain branch on a flag
// array, interleaved A B A B (bench_pair.h). Each side runs its calls with
// the class off; a logger counts the lines that reach it and the plain
// side counts its formatting, and both counts must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "aud_log.h"
#include "bench_cpu.h"
#include "bench_main.h"
#include "bench_pair.h"

namespace {

constexpr int kCallsPerRepetition = 10000000;  // 10 measured pairs: 10^8 calls a side

std::atomic<u32> g_lines{0};
std::atomic<u32> g_formatted{0};
std::atomic<u32> g_flags[AUD_TRACE_LEVELS] = {{0}, {0}, {0}};

void CountLine(const char *, i32, const char *, void *)
{
    g_lines.fetch_add(1, std::memory_order_relaxed);
}

__attribute__((noinline)) void PlainFormat(int i)
{
    char line[64];
    (void)snprintf(line, sizeof(line), "[%s]frame %d", __func__, i);
    g_formatted.fetch_add(1, std::memory_order_relaxed);
}

bool TraceSide(bench::Figures *figures, std::string *error)
{
    const double start = bench::CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kCallsPerRepetition; i++) {
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]frame %d", __func__, i);
    }
    const double seconds = bench::CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    (*figures)["ns_per_call"] = seconds * 1e9 / kCallsPerRepetition;
    if (g_lines.load() != 0) {
        *error = "a switched-off trace wrote a line";
        return false;
    }
    return true;
}

bool BranchSide(bench::Figures *figures, std::string *error)
{
    const double start = bench::CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kCallsPerRepetition; i++) {
        if (g_flags[AUD_TRACE_INFO].load(std::memory_order_relaxed) == 1) {
            PlainFormat(i);
        }
        benchmark::ClobberMemory();
    }
    const double seconds = bench::CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    (*figures)["ns_per_call"] = seconds * 1e9 / kCallsPerRepetition;
    if (g_formatted.load() != 0) {
        *error = "the plain side formatted";
        return false;
    }
    return true;
}

void BM_OffTraceVsFlagBranch(benchmark::State &state)
{
    (void)NAESetLogger(CountLine, nullptr);
    AudsSetTraceOn(AUD_TRACE_INFO, 0);
    g_lines.store(0);
    bench::Pair pair;
    pair.nameA = "trace";
    pair.a = TraceSide;
    pair.nameB = "branch";
    pair.b = BranchSide;
    pair.repetitions = 10;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["lines"] = static_cast<double>(g_lines.load());
    state.counters["formatted"] = static_cast<double>(g_formatted.load());
    (void)NAESetLogger(nullptr, nullptr);
}
BENCHMARK(BM_OffTraceVsFlagBranch)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
