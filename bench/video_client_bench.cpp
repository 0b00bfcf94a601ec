// Video client request path: NuviVideoGetViCount round trips to the engine
// stand-in's task "VCTL" beside a bare OsMsgSynSend echo to a task of the same
// process, each from 1 and 8 threads, with p50/p99 latencies over all the
// threads' calls. The client speaks to the engine through one synchronous
// message, so the bare echo is the floor and the ratio is what the client
// (and the stand-in's table and request record) adds to it.
#include <benchmark/benchmark.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "nuvi_video.h"
#include "os_msg.h"
#include "video_engine_standin.h"

namespace {

const char kProc[] = "MediaCtlSrvPro";
constexpr u32 kViCount = 6;
constexpr int kIterations = 20000;

struct Setup {
    Setup()
    {
        if (OsMsgInit(kProc) != 0) {
            std::fprintf(stderr, "message system set-up failed\n");
            return;
        }
        engine = new nuvi::video::VideoEngineStandin();  // kept: its task outlives the cases
        if (!engine->Running()) {
            return;
        }
        bench::StartEchoTask();
        ready = true;
    }
    nuvi::video::VideoEngineStandin *engine = nullptr;
    bool ready = false;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

// The calls of every thread of one run, reported once by the last thread to
// finish (counters are summed over the threads, the others add nothing).
struct Samples {
    std::mutex lock;
    std::vector<double> us;
    int done = 0;

    void Add(benchmark::State &state, const std::vector<double> &mine)
    {
        std::lock_guard<std::mutex> guard(lock);
        us.insert(us.end(), mine.begin(), mine.end());
        if (++done == state.threads()) {
            bench::ReportPercentiles(state, us);
            us.clear();
            done = 0;
        }
    }
};

Samples g_viCount;
Samples g_echo;

void ViCountAnswer()
{
    nuvi::video::EngineAnswer answer;
    answer.reply.resize(sizeof(kViCount));
    memcpy(answer.reply.data(), &kViCount, sizeof(kViCount));
    Env().engine->SetAnswer(NUVI_VIDEO_MSG_GET_VI_COUNT, answer);
}

void BM_VideoGetViCount(benchmark::State &state)
{
    if (!Env().ready) {
        state.SkipWithError("engine stand-in not running");
        return;
    }
    if (state.thread_index() == 0) {
        Env().engine->Reset();  // the request record starts empty
        ViCountAnswer();
    }
    std::vector<double> us;
    us.reserve(kIterations);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        u32 count = 0;
        if (NuviVideoGetViCount(&count) != 0 || count != kViCount) {
            state.SkipWithError("vi count request failed");
            break;
        }
        us.push_back(bench::MicrosSince(start));
    }
    g_viCount.Add(state, us);
}
BENCHMARK(BM_VideoGetViCount)->Iterations(kIterations)->Threads(1)->Threads(8)->UseRealTime();

void BM_BareSynSendEcho(benchmark::State &state)
{
    if (!Env().ready) {
        state.SkipWithError("message system not running");
        return;
    }
    std::vector<double> us;
    us.reserve(kIterations);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TagMsgBlock block;
        memset(&block, 0, sizeof(block));
        strncpy(block.recvProcName, kProc, sizeof(block.recvProcName) - 1);
        strcpy(block.recvTaskName, bench::kEchoTask);
        block.msgId = 1;
        TagMsgBlock *response = nullptr;
        if (OsMsgSynSend(&block, &response, 3000) != 0) {
            state.SkipWithError("echo failed");
            break;
        }
        OsMsgSynRespFree(response);
        us.push_back(bench::MicrosSince(start));
    }
    g_echo.Add(state, us);
}
BENCHMARK(BM_BareSynSendEcho)->Iterations(kIterations)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
