// The video engine base's hot paths, each beside its peer in one run:
// a round trip between two engine tasks through JVQV_SendMsg beside an
// eventfd-plus-mutex queue; the memory pool from 8 threads beside glibc
// malloc; typed buffer get and return from 8 threads beside a
// mutex-guarded free list.
#include <benchmark/benchmark.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_msg_echo.h"
#include "jvqv_base.h"
#include "os_msg.h"
#include "os_timer.h"

namespace {

constexpr int kRoundTrips = 100000;

/* ---- round trip between two engine tasks ---- */

std::mutex g_echoLock;
std::condition_variable g_echoCond;
u64 g_echoes = 0;  /* guarded by g_echoLock */

u32 VioEcho(TagMsgBlock *block)
{
    JVQV_S_MESSAGE msg{};
    (void)ParseSimpleMsg(block, &msg);
    TagJvqvSmsg back{};
    back.routeWord = JVQV_ROUTE_PLAIN;
    back.usMsgID = msg.usMsgID;
    back.ulParam1 = msg.ulParam1;
    return JVQV_SendMsg(1, TASKIDX_VIO, 1, TASKIDX_VCTL, &back);
}

u32 VctlGot(TagMsgBlock *)
{
    std::lock_guard<std::mutex> lock(g_echoLock);
    g_echoes++;
    g_echoCond.notify_one();
    return 0;
}

bool StartEngineTasks()
{
    static bool started = false;
    if (started) {
        return true;
    }
    if (OsMsgInit(JVQV_PROC_NAME) != 0 || OsMsgRegTask("VIO", 0, VioEcho) != 0 ||
        OsMsgRegTask("VCTL", 0, VctlGot) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("VIO"); }).detach();
    std::thread([] { (void)OsMsgTaskRoutineByName("VCTL"); }).detach();
    started = true;
    return true;
}

void BM_EngineTaskRoundTrip(benchmark::State &state)
{
    if (!StartEngineTasks()) {
        state.SkipWithError("message system");
        return;
    }
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; i++) {
            const auto start = std::chrono::steady_clock::now();
            u64 before = 0;
            {
                std::lock_guard<std::mutex> lock(g_echoLock);
                before = g_echoes;
            }
            TagJvqvSmsg msg{};
            msg.routeWord = JVQV_ROUTE_PLAIN;
            msg.usMsgID = 0x4005;
            msg.ulParam1 = static_cast<u64>(i);
            if (JVQV_SendMsg(1, TASKIDX_VCTL, 1, TASKIDX_VIO, &msg) != 0) {
                state.SkipWithError("send failed");
                return;
            }
            std::unique_lock<std::mutex> lock(g_echoLock);
            if (!g_echoCond.wait_for(lock, std::chrono::seconds(3), [&] { return g_echoes > before; })) {
                state.SkipWithError("no echo");
                return;
            }
            us.push_back(bench::MicrosSince(start));
        }
    }
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_EngineTaskRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peer: two threads ping-pong 24-byte records through mutex-guarded
// queues, each woken by an eventfd.
struct EventQueue {
    int fd = eventfd(0, 0);
    std::mutex lock;
    std::deque<JVQV_S_MESSAGE> items;
    void Push(const JVQV_S_MESSAGE &m)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            items.push_back(m);
        }
        const u64 one = 1;
        (void)!write(fd, &one, sizeof(one));
    }
    JVQV_S_MESSAGE Pop()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock);
                if (!items.empty()) {
                    JVQV_S_MESSAGE m = items.front();
                    items.pop_front();
                    return m;
                }
            }
            u64 n = 0;
            (void)!read(fd, &n, sizeof(n));
        }
    }
};

void BM_EventfdQueueRoundTrip(benchmark::State &state)
{
    EventQueue toPeer;
    EventQueue back;
    std::thread peer([&] {
        for (;;) {
            JVQV_S_MESSAGE m = toPeer.Pop();
            if (m.usMsgID == 0xFFFF) {
                return;
            }
            back.Push(m);
        }
    });
    std::vector<double> us;
    us.reserve(kRoundTrips);
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; i++) {
            const auto start = std::chrono::steady_clock::now();
            JVQV_S_MESSAGE m{};
            m.usMsgID = 0x4005;
            m.ulParam1 = static_cast<u64>(i);
            toPeer.Push(m);
            (void)back.Pop();
            us.push_back(bench::MicrosSince(start));
        }
    }
    JVQV_S_MESSAGE stop{};
    stop.usMsgID = 0xFFFF;
    toPeer.Push(stop);
    peer.join();
    close(toPeer.fd);
    close(back.fd);
    bench::ReportPercentiles(state, us);
}
BENCHMARK(BM_EventfdQueueRoundTrip)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/* ---- memory pool from 8 threads ---- */

constexpr int kHeld = 16;

template <typename Alloc, typename Free> void AllocLoop(benchmark::State &state, Alloc alloc, Free release)
{
    u32 seed = static_cast<u32>(state.thread_index() + 1) * 2654435761u;
    void *held[kHeld] = {};
    for (auto _ : state) {
        for (int i = 0; i < kHeld; i++) {
            seed = seed * 1664525u + 1013904223u;
            const u32 len = 1024 + (seed >> 8) % (63 * 1024);  // 1..64 KiB
            held[i] = alloc(len);
            benchmark::DoNotOptimize(held[i]);
            static_cast<u8 *>(held[i])[0] = 1;
        }
        for (int i = 0; i < kHeld; i++) {
            release(held[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kHeld);
}

void BM_PoolAllocFree(benchmark::State &state)
{
    AllocLoop(state, [](u32 len) { return AllocMem(len); }, [](void *p) { (void)FreeMem(p); });
}
BENCHMARK(BM_PoolAllocFree)->Threads(8)->UseRealTime();

void BM_MallocFree(benchmark::State &state)
{
    AllocLoop(state, [](u32 len) { return std::malloc(len); }, [](void *p) { std::free(p); });
}
BENCHMARK(BM_MallocFree)->Threads(8)->UseRealTime();

/* ---- typed buffers from 8 threads ---- */

constexpr u32 kTypedType = 5;
constexpr u32 kTypedCount = 256;
constexpr u32 kTypedSize = 4096;

bool SetUpTypedQueue()
{
    static bool done = false;
    if (done) {
        return true;
    }
    char dir[] = "/tmp/video_engine_bench.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return false;
    }
    const std::string base(dir);
    auto write = [](const std::string &path, const std::string &text) {
        FILE *f = std::fopen(path.c_str(), "w");
        if (f == nullptr) {
            return false;
        }
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return true;
    };
    const std::string mq = base + "/nuvi_video_memory_queue.xml";
    const bool ok =
        write(base + "/nuvi_video_terminal_info.xml", "<t terminal=\"10\"><c isMaster=\"true\">1</c></t>") &&
        write(mq, "<video_memmory_queue terminal=\"10\"><platform chip=\"1\"><item name=\"QIDE\"><a>1</a><b>5</b><c>" +
                      std::to_string(kTypedCount) + "</c><d>" + std::to_string(kTypedSize) +
                      "</d><e>0</e></item></platform></video_memmory_queue>") &&
        InitVideoConfigPath(base.c_str()) == 0 && NuviVideoInitTerminalInfo() == 0 &&
        NuviVideoInitMemQueue(mq.c_str(), static_cast<u32>(mq.size() + 1)) == 0 && JVQV_CreateQueue() == 0;
    std::remove((base + "/nuvi_video_terminal_info.xml").c_str());
    std::remove(mq.c_str());
    rmdir(dir);
    done = ok;
    return ok;
}

void BM_TypedBufferGetReturn(benchmark::State &state)
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = SetUpTypedQueue(); });
    if (!ready) {
        state.SkipWithError("queue set-up");
    }
    for (auto _ : state) {
        void *b = JVQV_GetBuffer(kTypedType, kTypedSize);
        if (b == nullptr) {
            state.SkipWithError("queue empty");
            break;
        }
        benchmark::DoNotOptimize(b);
        (void)JVQV_ReturnBuffer(b, kTypedSize, kTypedType);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypedBufferGetReturn)->Threads(8)->UseRealTime();

struct FreeList {
    std::mutex lock;
    std::vector<void *> items;
    FreeList()
    {
        for (u32 i = 0; i < kTypedCount; i++) {
            items.push_back(std::malloc(kTypedSize));
        }
    }
};

FreeList &Peer()
{
    static FreeList list;
    return list;
}

void BM_MutexFreeListGetReturn(benchmark::State &state)
{
    FreeList &list = Peer();
    for (auto _ : state) {
        void *b = nullptr;
        {
            std::lock_guard<std::mutex> g(list.lock);
            b = list.items.back();
            list.items.pop_back();
        }
        benchmark::DoNotOptimize(b);
        std::lock_guard<std::mutex> g(list.lock);
        list.items.push_back(b);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexFreeListGetReturn)->Threads(8)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
