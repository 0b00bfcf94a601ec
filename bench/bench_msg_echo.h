// Shared pieces of the message-path benchmarks: per-call latency counters and
// the bare OsMsgSynSend echo that the media-control figures are set beside.
#ifndef BENCH_MSG_ECHO_H
#define BENCH_MSG_ECHO_H

#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "os_msg.h"

namespace bench {

constexpr char kEchoTask[] = "EchoTask";

inline double MicrosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// calls/s over the wall time spent in the calls, p50 and p99 in microseconds.
inline void ReportPercentiles(benchmark::State &state, std::vector<double> &us)
{
    if (us.empty()) {
        return;
    }
    double total = 0;
    for (double v : us) {
        total += v;
    }
    state.counters["calls_per_s"] = total > 0 ? static_cast<double>(us.size()) * 1e6 / total : 0;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

inline u32 EchoHandler(TagMsgBlock *block)
{
    u32 ok = 0;
    return OsMsgSynSendResp(block, &ok, sizeof(ok));
}

// Registers "EchoTask" in the calling process and serves it on its own thread.
inline void StartEchoTask()
{
    OsMsgRegTask(kEchoTask, 0, EchoHandler);
    std::thread([] { OsMsgTaskRoutineByName(kEchoTask); }).detach();
}

// Synchronous round trips to "EchoTask" of process procName.
inline void RunBareEcho(benchmark::State &state, const char *procName)
{
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TagMsgBlock block;
        memset(&block, 0, sizeof(block));
        strncpy(block.recvProcName, procName, sizeof(block.recvProcName) - 1);
        strcpy(block.recvTaskName, kEchoTask);
        block.msgId = 1;
        TagMsgBlock *response = nullptr;
        if (OsMsgSynSend(&block, &response, 3000) != 0) {
            state.SkipWithError("echo failed");
            return;
        }
        OsMsgSynRespFree(response);
        us.push_back(MicrosSince(start));
    }
    ReportPercentiles(state, us);
}

}  // namespace bench

#endif  // BENCH_MSG_ECHO_H
