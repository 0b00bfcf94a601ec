// Inspection items run end to end: the server's task main runs "ominspect"
// in this process, an item is registered through the inspection client and
// requested synchronously until its 192-byte result comes back. The direct
// call of the item's handler runs beside it as the floor: a program that
// ran its check itself, without the service, pays only that call. The two
// are interleaved repetition by repetition (bench_pair.h), and every result
// is checked on both sides: state "success" and text "ok".
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "bench_pair.h"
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

constexpr int kRequestsPerRepetition = 200;
constexpr int kDirectCallsPerRepetition = 100000;

// The item's answer: "success" and "ok".
bool ResultChecks(tagNuviOmInspectionResult &result, std::string *error)
{
    result.state[sizeof(result.state) - 1] = '\0';
    result.text[sizeof(result.text) - 1] = '\0';
    if (strcmp(result.state, "success") != 0 || strcmp(result.text, "ok") != 0) {
        *error = std::string("the result is ") + result.state + " (" + result.text + ")";
        return false;
    }
    return true;
}

// Register, run and read the result of an item that answers at once (A),
// against the handler alone, as the item's owner runs it (B).
void BM_InspectItemEndToEndVsDirect(benchmark::State &state)
{
    if (!StartServerOnce()) {
        state.SkipWithError("server did not start");
        return;
    }
    const NuviOmInspectItem item = QuickItem();
    static const char kText[] = "{\"name\":\"bench_item\"}";
    bench::Pair pair;
    pair.nameA = "service";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kRequestsPerRepetition,
            [&](std::string *why) {
                if (NuviOmInspectRegHandler(&item, 1) != 0u) {
                    *why = "register failed";
                    return false;
                }
                tagNuviOmInspectionRequestMsg request{};
                request.len = sizeof(kText);
                request.data = kText;
                tagNuviOmInspectionResult result{};
                const u32 ret = NuviOmInspectSyncRequest(&request, &result);
                const char *names[1] = { item.name };
                (void)NuviOmInspectUnRegHandler(names, 1);
                if (ret != 0u) {
                    *why = "request failed: " + std::to_string(ret);
                    return false;
                }
                return ResultChecks(result, why);
            },
            "ns_per_call", figures, error, true);
    };
    pair.nameB = "direct";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            kDirectCallsPerRepetition,
            [&](std::string *why) {
                tagNuviOmInspectionResult result{};
                memcpy(result.name, item.name, sizeof(item.name));
                if (item.handler("{}", 3, &result) != 0) {
                    *why = "the handler failed";
                    return false;
                }
                benchmark::DoNotOptimize(result);
                return ResultChecks(result, why);
            },
            "ns_per_call", figures, error, true);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_InspectItemEndToEndVsDirect)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The server's task main never returns: the process ends as the program
// does, without running static destructors under its threads.
int main(int argc, char **argv)
{
    const int rc = bench::RunBenchmarks(argc, argv);
    std::fflush(nullptr);
    _exit(rc);
}
