// Configuration string reads through the client against a server task in
// this program that answers every read with a fixed value. A bare
// synchronous round trip of the same 1160-byte request runs beside it as the
// floor that the message system sets.
#include <string.h>

#include <thread>

#include <benchmark/benchmark.h>

#include "nuvi_om_config.h"

namespace {

const char kValue[] = "1920x1080";

u32 ServerHandler(TagMsgBlock *b)
{
    if (b->kind == OS_MSG_KIND_SYN_REQ) {
        u32 st = 0;
        ResMsg(b, const_cast<char *>(kValue), sizeof(kValue), &st);
    }
    return 0;
}

bool StartServerOnce()
{
    static const bool started = [] {
        if (OsMsgInit(NUVI_OM_CONFIG_SERVER_PROC) != 0 ||
            OsMsgRegTask(NUVI_OM_CONFIG_SERVER_TASK, 0, ServerHandler) != 0) {
            return false;
        }
        std::thread([] { OsMsgTaskRoutineByName(NUVI_OM_CONFIG_SERVER_TASK); }).detach();
        return true;
    }();
    return started;
}

void BM_ConfigStringGet(benchmark::State &state)
{
    if (!StartServerOnce()) {
        state.SkipWithError("server did not start");
        return;
    }
    NuviOmConfigItem item{};
    NuviOmConfigcopyStr2Key(&item.key, "VIDEO.OUTPUT_RESOLUTION");
    for (auto _ : state) {
        if (NuviOmConfigStringGet(&item) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(item.value.length);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfigStringGet)->UseRealTime();

void BM_BareSynRoundTrip(benchmark::State &state)
{
    if (!StartServerOnce()) {
        state.SkipWithError("server did not start");
        return;
    }
    NuviOmConfigItem item{};
    NuviOmConfigcopyStr2Key(&item.key, "VIDEO.OUTPUT_RESOLUTION");
    for (auto _ : state) {
        TagMsgBlock msg{};
        msg.msgId = NUVI_OM_CONFIG_STRINGGET;
        strcpy(msg.recvProcName, NUVI_OM_CONFIG_SERVER_PROC);
        strcpy(msg.recvTaskName, NUVI_OM_CONFIG_SERVER_TASK);
        msg.data = &item;
        msg.dataLen = sizeof(item);
        TagMsgBlock *resp = nullptr;
        if (OsMsgSynSend(&msg, &resp, NUVI_OM_CONFIG_TIMEOUT_MS) != 0) {
            state.SkipWithError("send failed");
            return;
        }
        benchmark::DoNotOptimize(resp->dataLen);
        OsMsgSynRespFree(resp);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSynRoundTrip)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
