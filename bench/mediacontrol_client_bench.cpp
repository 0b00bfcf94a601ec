// Media-control client message path: NuvzOrizaGetVersion and
// NuvzOrizaGetStreamState round trips to a server task beside a bare
// OsMsgSynSend echo to a task of the same process, with p50/p99 latencies,
// and the delivery of a broadcast event to a client callback. The client
// speaks to its server through the message system, so a caller who did
// without the client would send the same synchronous message himself: the
// bare echo is that floor, and the ratio is what the client adds to it.
#include <benchmark/benchmark.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "media_client.h"
#include "media_client_stream.h"
#include "os_msg.h"

namespace {

const char kVersion[] = "V1.0.0";
std::atomic<u64> g_events{ 0 };

u32 ServerHandler(TagMsgBlock *block)
{
    if (block->msgId == MEDIA_MSG_INITIALIZE) {
        u32 ok = 0;
        return OsMsgSynSendResp(block, &ok, sizeof(ok));
    }
    if (block->msgId == MEDIA_MSG_STREAM_GET_STATE) {
        u32 state = NUVZ_STREAM_STATE_RUNNING;
        return OsMsgSynSendResp(block, &state, sizeof(state));
    }
    return OsMsgSynSendResp(block, kVersion, sizeof(kVersion));
}


void OnEvent(NuvzOrizaEvent, void *)
{
    g_events.fetch_add(1, std::memory_order_release);
}

struct Setup {
    Setup()
    {
        OsMsgInit(MEDIA_CLI_SRV_PROC_NAME);
        OsMsgRegTask(MEDIA_CLI_SRV_TASK_NAME, 0, ServerHandler);
        std::thread([] { OsMsgTaskRoutineByName(MEDIA_CLI_SRV_TASK_NAME); }).detach();
        bench::StartEchoTask();
        initialized = NuvzOrizaInitialize(OnEvent) == NUVZ_ORIZA_INIT_OK;
    }
    bool initialized = false;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}


void BM_ClientGetVersion(benchmark::State &state)
{
    if (!Env().initialized) {
        state.SkipWithError("client not initialised");
        return;
    }
    std::vector<double> us;
    us.reserve(10000);
    char buffer[64];
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (NuvzOrizaGetVersion(buffer, sizeof(buffer)) != 0) {
            state.SkipWithError("version query failed");
            return;
        }
        us.push_back(bench::MicrosSince(start));
    }
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_ClientGetVersion)->Iterations(10000);

// A stream request: 4-byte payload, 4-byte reply.
void BM_ClientGetStreamState(benchmark::State &state)
{
    if (!Env().initialized) {
        state.SkipWithError("client not initialised");
        return;
    }
    std::vector<double> us;
    us.reserve(10000);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (NuvzOrizaGetStreamState(0x14240001) != NUVZ_STREAM_STATE_RUNNING) {
            state.SkipWithError("state query failed");
            return;
        }
        us.push_back(bench::MicrosSince(start));
    }
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_ClientGetStreamState)->Iterations(10000);

void BM_BareSynSendEcho(benchmark::State &state)
{
    Env();
    bench::RunBareEcho(state, MEDIA_CLI_SRV_PROC_NAME);
}
BENCHMARK(BM_BareSynSendEcho)->Iterations(10000);

// One broadcast event, from the server's task name to the client callback.
void BM_EventDelivery(benchmark::State &state)
{
    if (!Env().initialized) {
        state.SkipWithError("client not initialised");
        return;
    }
    const char text[] = "{\"status\": 1}";
    char data[8 + sizeof(text)];
    u32 head[2] = { STREAM_RUN_STATUS, sizeof(text) };
    memcpy(data, head, sizeof(head));
    memcpy(data + 8, text, sizeof(text));
    OsMsgEventRecord record;
    memset(&record, 0, sizeof(record));
    strcpy(record.taskName, MEDIA_CLI_SRV_TASK_NAME);
    record.eventId = MEDIA_CLI_EVENT_MEDIA;
    record.data = data;
    record.dataLen = sizeof(data);
    for (auto _ : state) {
        u64 before = g_events.load(std::memory_order_acquire);
        OsMsgBroadcastEvent(&record, 1);
        while (g_events.load(std::memory_order_acquire) == before) {
            std::this_thread::yield();
        }
    }
}
BENCHMARK(BM_EventDelivery)->Iterations(10000);

}  // namespace

NUVI_BENCH_MAIN();
