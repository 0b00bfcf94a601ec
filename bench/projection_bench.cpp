// The projection client's hot paths, each beside a reference:
//  - projection-code decoding, calls per second: the letter and the digit
//    form of an eight-character code, and the local decode into the
//    client's code-match manager;
//  - the latency from a discover request to its discover notification
//    through the client's tasks ("process", then "notify", then the
//    application's callback), with p50 and p99 as counters, beside a bare
//    message-system round trip of the same shape in the same program: a
//    post to one task whose handler posts the answer to a second task,
//    which wakes the waiting thread.
// The decoders are the client's own code, timed as they are. The message
// system round trip is the peer of the discover latency: it is what the
// client's two hops cost at the least, so the ratio shows what the client
// adds on top of the transport it is built on.
// The client runs once in this program, started as the projection tests
// start it (pc_test_support): the log server and the media-control service
// in-process, the input agent's folder and device in a temporary folder.
// The cases wait for the client's start-up to finish before they run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "os_msg.h"
#include "pc_code.h"
#include "pc_msg.h"
#include "pontivar_client.h"
#include "tests/pc_test_support.h"

namespace {

constexpr auto kWaitBound = std::chrono::seconds(5);
constexpr auto kStartBound = std::chrono::seconds(20);
const char kLetterCode[] = "BAAAAAAA";
const char kDigitCode[] = "16909060";

// The client's two hops carry a discover request (header and
// PontivarDiscoverInfo) and a discover notification body.
constexpr u32 kRequestLen = PC_MSG_HEAD_LEN + sizeof(PontivarDiscoverInfo) + PC_MSG_TAIL_LEN;
constexpr u32 kAnswerLen = sizeof(PontivarDiscoverResult);
const char kRefFirst[] = "benchRefProc";
const char kRefSecond[] = "benchRefNotify";
constexpr u32 kRefRequestId = 1;
constexpr u32 kRefAnswerId = 2;

// Counts arrivals and wakes the one thread that waits for the next.
struct Arrivals {
    std::mutex m;
    std::condition_variable cv;
    u64 count = 0;  // guarded by m
    u64 other = 0;  // guarded by m: arrivals of anything else

    void Add(bool wanted)
    {
        {
            std::lock_guard<std::mutex> lock(m);
            (wanted ? count : other)++;
        }
        cv.notify_one();
    }
    u64 Count()
    {
        std::lock_guard<std::mutex> lock(m);
        return count;
    }
    // True when the count passed before within the bound.
    bool WaitPast(u64 before)
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, kWaitBound, [&] { return count > before; });
    }
};

// Never destroyed: the client's threads may still call back while the program ends.
Arrivals &Discovered()
{
    static Arrivals *a = new Arrivals;
    return *a;
}

Arrivals &RefAnswered()
{
    static Arrivals *a = new Arrivals;
    return *a;
}

Arrivals &InitFinished()
{
    static Arrivals *a = new Arrivals;
    return *a;
}

void NotifyCallback(u32 msgid, u32, u32, const void *)
{
    if (msgid == PONTIVAR_ON_DISCOVER_RESULT || msgid == PONTIVAR_ON_ERROR_NOTIFY) {
        Discovered().Add(msgid == PONTIVAR_ON_DISCOVER_RESULT);
    } else if (msgid == PONTIVAR_ON_INIT_FINISH) {
        InitFinished().Add(true);
    }
}

void FillName(char *field, const char *name)
{
    std::memset(field, 0, OS_MSG_NAME_LEN);
    std::strncpy(field, name, OS_MSG_NAME_LEN - 1);
}

char g_procName[OS_MSG_NAME_LEN];

u32 PostTo(const char *task, u32 msgId, const void *data, u32 len)
{
    TagMsgBlock block;
    std::memset(&block, 0, sizeof(block));
    std::memcpy(block.recvProcName, g_procName, OS_MSG_NAME_LEN);
    FillName(block.recvTaskName, task);
    block.msgId = msgId;
    block.data = const_cast<void *>(data);
    block.dataLen = len;
    return OsMsgAsynSend(&block);
}

u32 RefFirstHandler(TagMsgBlock *block)
{
    static const std::vector<char> answer(kAnswerLen, 'a');
    if (block->msgId == kRefRequestId && PostTo(kRefSecond, kRefAnswerId, answer.data(), kAnswerLen) != 0) {
        RefAnswered().Add(false);
    }
    return 0;
}

u32 RefSecondHandler(TagMsgBlock *block)
{
    RefAnswered().Add(block->msgId == kRefAnswerId);
    return 0;
}

// The client started once, with its services, up to its start-up's end;
// the reference tasks beside it in the same message system.
struct ClientWorld {
    bool up = false;
    ClientWorld()
    {
        if (!pc_test::StartLogServer()) {
            std::fprintf(stderr, "log server did not start\n");
            return;
        }
        NuviAppInfo app{};
        std::strcpy(app.appName, "projection bench");
        if (PontivarInitialize(&app, NotifyCallback) != 0) {
            std::fprintf(stderr, "client start-up failed\n");
            return;
        }
        std::unique_lock<std::mutex> lock(InitFinished().m);
        if (!InitFinished().cv.wait_for(lock, kStartBound, [] { return InitFinished().count > 0; })) {
            std::fprintf(stderr, "client start-up did not finish\n");
            return;
        }
        lock.unlock();
        if (OsMsgGetProcName(g_procName, sizeof(g_procName)) != 0 ||
            OsMsgRegTask(kRefFirst, 0, RefFirstHandler) != 0 || OsMsgRegTask(kRefSecond, 0, RefSecondHandler) != 0) {
            std::fprintf(stderr, "reference tasks not registered\n");
            return;
        }
        std::thread([] { OsMsgTaskRoutineByName(kRefFirst); }).detach();
        std::thread([] { OsMsgTaskRoutineByName(kRefSecond); }).detach();
        up = true;
    }
};

ClientWorld &World()
{
    static ClientWorld *world = new ClientWorld;
    return *world;
}

// Percentiles of the samples in microseconds.
void ReportLatency(benchmark::State &state, std::vector<double> &samples)
{
    if (samples.empty()) {
        return;
    }
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples.back();
}

double MicrosSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// The decoders log through the client's log: the world starts first.
void BM_DecodeEightLetterCode(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("client did not start");
        return;
    }
    PontivarDiscoverResult result;
    for (auto _ : state) {
        u32 ret = ParseLocalEightProjectionCode(kLetterCode, 8, &result);
        benchmark::DoNotOptimize(ret);
        benchmark::DoNotOptimize(result.addrs[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeEightLetterCode);

// Lists the computer's addresses on every call, as the decoder must.
void BM_DecodeEightDigitCode(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("client did not start");
        return;
    }
    PontivarDiscoverResult result;
    for (auto _ : state) {
        u32 ret = ParseLocalEightProjectionCode(kDigitCode, 8, &result);
        benchmark::DoNotOptimize(ret);
        benchmark::DoNotOptimize(result.addrs[0][0]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeEightDigitCode);

// Into the code-match manager, which exists once the client runs.
void BM_DecodeLocalCodeIntoManager(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("client did not start");
        return;
    }
    for (auto _ : state) {
        u32 ret = ParseLocalProjectionCode(kLetterCode);
        benchmark::DoNotOptimize(ret);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeLocalCodeIntoManager);

void BM_DiscoverToNotify(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("client did not start");
        return;
    }
    Arrivals &arrivals = Discovered();
    std::vector<double> samples;
    samples.reserve(1 << 16);
    for (auto _ : state) {
        u64 before = arrivals.Count();
        auto start = std::chrono::steady_clock::now();
        if (PontivarDiscover(kLetterCode, "", 0) != 0) {
            state.SkipWithError("discover was not posted");
            break;
        }
        if (!arrivals.WaitPast(before)) {
            state.SkipWithError("no discover notification within the bound");
            break;
        }
        samples.push_back(MicrosSince(start));
    }
    state.SetItemsProcessed(state.iterations());
    ReportLatency(state, samples);
    std::lock_guard<std::mutex> lock(arrivals.m);
    state.counters["other_notifies"] = static_cast<double>(arrivals.other);
}
BENCHMARK(BM_DiscoverToNotify)->UseRealTime();

void BM_MsgTwoTaskRoundTrip(benchmark::State &state)
{
    if (!World().up) {
        state.SkipWithError("message system did not start");
        return;
    }
    Arrivals &arrivals = RefAnswered();
    static const std::vector<char> request(kRequestLen, 'r');
    std::vector<double> samples;
    samples.reserve(1 << 16);
    for (auto _ : state) {
        u64 before = arrivals.Count();
        auto start = std::chrono::steady_clock::now();
        if (PostTo(kRefFirst, kRefRequestId, request.data(), kRequestLen) != 0) {
            state.SkipWithError("post failed");
            break;
        }
        if (!arrivals.WaitPast(before)) {
            state.SkipWithError("no answer within the bound");
            break;
        }
        samples.push_back(MicrosSince(start));
    }
    state.SetItemsProcessed(state.iterations());
    ReportLatency(state, samples);
}
BENCHMARK(BM_MsgTwoTaskRoundTrip)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
