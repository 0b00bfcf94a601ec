// Video client request path: NuviVideoGetViCount round trips to the real
// main control "VCTL", booted on a thread of this process from staged video
// files as the client's tests boot it, beside a bare OsMsgSynSend echo to a
// task of the same process, each from 1 and 8 threads, with p50/p99
// latencies over all the threads' calls, interleaved repetition by
// repetition (bench_pair.h). The client speaks to the engine through one
// synchronous message, so the bare echo is the floor and the ratio is what
// the client and main control's dispatch, north record and handler add to
// it. Every answer is checked.
#include <benchmark/benchmark.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "bench_pair.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "video_client_engine_boot.h"

namespace {

const char kProc[] = NUVI_VIDEO_DEFAULT_PROC_NAME;
constexpr u32 kViCount = 3;  // the inputs the boot stages

struct Setup {
    Setup()
    {
        std::string error;
        if (!nuvi::testing::PrepareServiceRoots(tmp, kProc, nullptr, &error)) {
            std::fprintf(stderr, "service roots: %s\n", error.c_str());
            return;
        }
        if (!clientengine::Boot(tmp.path())) {  // the engine stays up while the cases run
            std::fprintf(stderr, "main control did not start\n");
            return;
        }
        if (NuviVideoInit() != 0) {
            std::fprintf(stderr, "video client init failed\n");
            return;
        }
        bench::StartEchoTask();
        std::atexit(clientengine::Stop);  // the engine's thread ends before the program's statics
        ready = true;
    }
    nuvi::testing::TempDir tmp;
    bool ready = false;
};

Setup &Env()
{
    static Setup *setup = new Setup();  // kept: the engine's thread outlives the cases
    return *setup;
}

constexpr int kCallsPerThread = 1000;

// One client call; false with *error set when it failed or its answer is wrong.
using Call = std::function<bool(std::string *error)>;

bool ViCountCall(std::string *error)
{
    u32 count = 0;
    if (NuviVideoGetViCount(&count) != 0) {
        *error = "vi count request failed";
        return false;
    }
    if (count != kViCount) {
        *error = "vi count answer is " + std::to_string(count);
        return false;
    }
    return true;
}

bool EchoCall(std::string *error)
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    strncpy(block.recvProcName, kProc, sizeof(block.recvProcName) - 1);
    strcpy(block.recvTaskName, bench::kEchoTask);
    block.msgId = 1;
    TagMsgBlock *response = nullptr;
    if (OsMsgSynSend(&block, &response, 3000) != 0) {
        *error = "echo failed";
        return false;
    }
    u32 value = 1;
    const bool whole = response->dataLen == sizeof(value) && response->data != nullptr;
    if (whole) {
        memcpy(&value, response->data, sizeof(value));
    }
    if (OsMsgSynRespFree(response) != 0) {
        *error = "echo answer not freed";
        return false;
    }
    if (!whole || value != 0) {
        *error = "echo answer is not the echo's";
        return false;
    }
    return true;
}

// kCallsPerThread calls on each of threads threads released together: p50
// and p99 over every call, calls per second of wall time.
bool CallRepetition(int threads, const Call &call, bench::Figures *figures, std::string *error)
{
    std::vector<std::vector<double>> us(static_cast<size_t>(threads));
    std::vector<std::string> errors(static_cast<size_t>(threads));
    const double wall = bench::RunThreads(threads, [&](int t) {
        std::vector<double> &mine = us[static_cast<size_t>(t)];
        mine.reserve(kCallsPerThread);
        for (int i = 0; i < kCallsPerThread; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!call(&errors[static_cast<size_t>(t)])) {
                return;
            }
            mine.push_back(bench::MicrosSince(start));
        }
    });
    std::vector<double> all;
    for (int t = 0; t < threads; ++t) {
        if (!errors[static_cast<size_t>(t)].empty()) {
            *error = errors[static_cast<size_t>(t)];
            return false;
        }
        all.insert(all.end(), us[static_cast<size_t>(t)].begin(), us[static_cast<size_t>(t)].end());
    }
    (*figures)["p50_us"] = bench::Quantile(all, 0.50);
    (*figures)["p99_us"] = bench::Quantile(all, 0.99);
    (*figures)["calls_per_s"] = wall > 0 ? static_cast<double>(all.size()) / wall : 0;
    return true;
}

// The video client's request beside the bare echo, interleaved, from
// state.range(0) threads at once.
void BM_ViCountVsEcho(benchmark::State &state)
{
    if (!Env().ready) {
        state.SkipWithError("main control not running");
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    bench::Pair pair;
    pair.nameA = "vi_count";
    pair.a = [threads](bench::Figures *figures, std::string *error) {
        return CallRepetition(threads, ViCountCall, figures, error);
    };
    pair.nameB = "echo";
    pair.b = [threads](bench::Figures *figures, std::string *error) {
        return CallRepetition(threads, EchoCall, figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_ViCountVsEcho)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
