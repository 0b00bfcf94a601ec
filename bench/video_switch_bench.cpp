// The video switch's send road: a writer thread takes video-to-switch
// buffers (the data channel's allocate function), fills 1200-byte packets
// and posts each as 0x8000 to the switch task SWHV over the engine's message
// queues; the switch sends it through SwhvProcSendOnePacket to a write
// callback that counts it (callback mode, buffers given back through the
// free callback). Reported: CPU time of the process per packet (both
// threads; run the program under taskset on one core) and the p99 of
// post-to-write latency. Beside it, the floor: a bare single-producer,
// single-consumer ring hand-off of the same buffers with the same copy.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "swhv.h"

namespace {

constexpr u32 kPacket = 1200;
constexpr u32 kStream = 96;

u64 NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

double CpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The network side: a small pool of queue buffers and a write that counts.
struct Net {
    std::vector<std::vector<u8>> data;
    std::vector<OsShmBuffer> bufs;
    std::vector<OsShmBuffer *> free;
    std::atomic<u64> written{ 0 };
    std::vector<u64> latency;
} g_net;

QueueBuffer *NetAlloc(u32)
{
    if (g_net.free.empty()) {
        return nullptr;
    }
    OsShmBuffer *b = g_net.free.back();
    g_net.free.pop_back();
    b->dataLen = 2048;
    return b;
}
u32 NetFree(QueueBuffer *b)
{
    g_net.free.push_back(b);
    return 0;
}
u32 NetWrite(u32, QueueBuffer **bufs, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        u64 t = 0;
        std::memcpy(&t, bufs[i]->pData + 12, sizeof(t));
        g_net.latency.push_back(NowNs() - t);
    }
    g_net.written.fetch_add(n, std::memory_order_release);
    return 0;
}
u32 NetRead(u32, QueueBuffer **, u32) { return 0; }

bool g_ready;

bool SetUpSwitch()
{
    if (g_ready) {
        return true;
    }
    g_net.data.assign(64, std::vector<u8>(2048));
    g_net.bufs.resize(64);
    for (size_t i = 0; i < 64; ++i) {
        g_net.bufs[i].pData = g_net.data[i].data();
        g_net.free.push_back(&g_net.bufs[i]);
    }
    if (OsMsgInit(JVQV_PROC_NAME) != 0) {
        return false;
    }
    SWHV_InitialLogRecord();
    SWHV_ModuleInit();
    if (SwhInitSwhToVidBufPool() != 0 || SwhInitVidToSwhBufPool() != 0 || SWHV_CreateAllVidToSwhvDataChan() != 0 ||
        SWHV_CreateAllSwhvToVidDataChan() != 0 || SwhvInitStmNoToShareQHandle() != 0) {
        return false;
    }
    const SWHV_CALLBACK_S cb = { nullptr, NetRead, NetWrite, NetAlloc, NetFree };
    SWHV_ADD_ROUTER loc{};
    loc.Dir = 1;
    loc.RcvStrmNo = 0xFF;
    loc.SndStrmNo = kStream;
    loc.ucProtocol = 2;
    loc.usBand = 16000;
    SWHV_ADD_ROUTER rem = loc;
    rem.isLocOrRem = 1;
    rem.shareQHandle = 1;
    if (SwhvSetCallback(&cb) != 0 || SWHV_AddLocVideoChanl(&loc) != 0 || SWHV_AddRemVideoChanl(&rem) != 0) {
        return false;
    }
    if (OsMsgRegTask("SWHV", 0, JVQV_SWHVHandler) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("SWHV"); }).detach();
    JvqvSetMsgQueInitOk();
    g_ready = true;
    return true;
}

void BM_SwitchSendRoad(benchmark::State &state)
{
    if (!SetUpSwitch()) {
        state.SkipWithError("switch set-up failed");
        return;
    }
    const u64 n = static_cast<u64>(state.range(0));
    SwhvV2SAllocFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(0);
    const u32 cpu = JVQV_GetLocalCpuId();
    for (auto _ : state) {
        g_net.latency.clear();
        g_net.latency.reserve(n);
        const u64 base = g_net.written.load();
        const double c0 = CpuNs();
        for (u64 i = 0; i < n; ++i) {
            u8 *b = nullptr;
            while ((b = static_cast<u8 *>(alloc(2048))) == nullptr) {
                std::this_thread::yield();  // the switch has not given one back yet
            }
            b[0] = 0x80;
            b[2] = static_cast<u8>(i >> 8);
            b[3] = static_cast<u8>(i);
            const u64 t = NowNs();
            std::memcpy(b + 12, &t, sizeof(t));
            TagJvqvSmsg m{};
            m.routeWord = 24;
            m.usMsgID = SWHV_MSG_H323_PACKET;
            m.usSubMsgID = static_cast<u16>(kStream << 8);
            m.ulParam1 = reinterpret_cast<u64>(b);
            m.ulParam2 = kPacket + 12;
            while (JVQV_SendMsg(cpu, TASKIDX_VLCM, cpu, TASKIDX_SWHV, &m) != 0) {
                std::this_thread::yield();
            }
        }
        while (g_net.written.load(std::memory_order_acquire) - base < n) {
            std::this_thread::yield();
        }
        const double c1 = CpuNs();
        std::sort(g_net.latency.begin(), g_net.latency.end());
        state.counters["cpu_ns_per_pkt"] = (c1 - c0) / static_cast<double>(n);
        state.counters["p99_ns"] = static_cast<double>(g_net.latency[g_net.latency.size() * 99 / 100]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}
BENCHMARK(BM_SwitchSendRoad)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor: the same buffers handed over a bare SPSC ring, copied once into a queue buffer.
void BM_SpscFloor(benchmark::State &state)
{
    const u64 n = static_cast<u64>(state.range(0));
    constexpr size_t kRing = 1024;
    std::vector<std::vector<u8>> bufs(kRing, std::vector<u8>(2048));
    std::vector<u8> out(2048);
    std::vector<std::atomic<u8 *>> ring(kRing);
    std::vector<std::atomic<u8 *>> freeRing(kRing);
    for (size_t i = 0; i < kRing; ++i) {
        freeRing[i].store(bufs[i].data());
        ring[i].store(nullptr);
    }
    for (auto _ : state) {
        std::vector<u64> lat;
        lat.reserve(n);
        const double c0 = CpuNs();
        std::thread consumer([&] {
            size_t head = 0;
            for (u64 i = 0; i < n; ++i) {
                u8 *b;
                while ((b = ring[head].load(std::memory_order_acquire)) == nullptr) {
                    std::this_thread::yield();
                }
                ring[head].store(nullptr, std::memory_order_relaxed);
                std::memcpy(out.data(), b, kPacket);
                u64 t = 0;
                std::memcpy(&t, out.data() + 12, sizeof(t));
                lat.push_back(NowNs() - t);
                freeRing[head].store(b, std::memory_order_release);
                head = (head + 1) % kRing;
            }
        });
        size_t tail = 0;
        for (u64 i = 0; i < n; ++i) {
            u8 *b;
            while ((b = freeRing[tail].load(std::memory_order_acquire)) == nullptr) {
                std::this_thread::yield();
            }
            freeRing[tail].store(nullptr, std::memory_order_relaxed);
            b[0] = 0x80;
            const u64 t = NowNs();
            std::memcpy(b + 12, &t, sizeof(t));
            ring[tail].store(b, std::memory_order_release);
            tail = (tail + 1) % kRing;
        }
        consumer.join();
        const double c1 = CpuNs();
        std::sort(lat.begin(), lat.end());
        state.counters["cpu_ns_per_pkt"] = (c1 - c0) / static_cast<double>(n);
        state.counters["p99_ns"] = static_cast<double>(lat[lat.size() * 99 / 100]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}
BENCHMARK(BM_SpscFloor)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
