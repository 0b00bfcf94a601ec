// Inspection items run end to end: the server's task main runs "ominspect"
// in this process, an item is registered through the inspection client and
// requested synchronously until its 192-byte result comes back. The direct
// call of the item's handler runs beside it as the floor: a program that
// ran its check itself, without the service, pays only that call.
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "om_inspect_client.h"
#include "om_inspect_engine_client.h"
#include "om_inspect_server.h"

namespace {

u32 QuickHandler(const char *, u32, tagNuviOmInspectionResult *result)
{
    memcpy(result->state, "success", sizeof("success"));
    memcpy(result->text, "ok", sizeof("ok"));
    return 0;
}

bool StartServerOnce()
{
    static const bool started = [] {
        std::thread([] { NuviInspectTaskMain(nullptr); }).detach();
        for (int i = 0; i < 1000; ++i) {
            if (NuviOmInspectGetServerState("probe", 6) == 1u) {
                return NuviOmInspectClientInit("bench") == 0u;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }();
    return started;
}

NuviOmInspectItem QuickItem()
{
    NuviOmInspectItem item{};
    memcpy(item.name, "bench_item", sizeof("bench_item"));
    item.handler = QuickHandler;
    return item;
}

// Register, run and read the result of an item that answers at once.
void BM_InspectItemEndToEnd(benchmark::State &state)
{
    if (!StartServerOnce()) {
        state.SkipWithError("server did not start");
        return;
    }
    const NuviOmInspectItem item = QuickItem();
    static const char kText[] = "{\"name\":\"bench_item\"}";
    for (auto _ : state) {
        if (NuviOmInspectRegHandler(&item, 1) != 0u) {
            state.SkipWithError("register failed");
            return;
        }
        tagNuviOmInspectionRequestMsg request{};
        request.len = sizeof(kText);
        request.data = kText;
        tagNuviOmInspectionResult result{};
        const u32 ret = NuviOmInspectSyncRequest(&request, &result);
        if (ret != 0u || strcmp(result.state, "success") != 0) {
            result.state[sizeof(result.state) - 1] = '\0';
            result.text[sizeof(result.text) - 1] = '\0';
            const std::string why =
                "request failed: " + std::to_string(ret) + " " + result.state + " (" + result.text + ")";
            state.SkipWithError(why.c_str());
            return;
        }
        const char *names[1] = { item.name };
        (void)NuviOmInspectUnRegHandler(names, 1);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InspectItemEndToEnd)->UseRealTime();

// The handler alone, as the item's owner runs it.
void BM_InspectHandlerDirect(benchmark::State &state)
{
    const NuviOmInspectItem item = QuickItem();
    for (auto _ : state) {
        tagNuviOmInspectionResult result{};
        memcpy(result.name, item.name, sizeof(item.name));
        item.handler("{}", 3, &result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InspectHandlerDirect);

}  // namespace

NUVI_BENCH_MAIN();
