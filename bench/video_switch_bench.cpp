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
#include "video_switch_road.h"

namespace {

using switchroad::CpuNs;
using switchroad::kPacket;
using switchroad::NowNs;

void BM_SwitchSendRoad(benchmark::State &state) { switchroad::RunSwitchRoad(state); }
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
