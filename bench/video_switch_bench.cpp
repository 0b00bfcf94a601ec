// The video switch's send road: a writer thread takes video-to-switch
// buffers (the data channel's allocate function), fills 1200-byte packets
// and posts each as 0x8000 to the switch task SWHV over the engine's message
// queues; the switch sends it through SwhvProcSendOnePacket to a write
// callback that counts it (callback mode, buffers given back through the
// free callback). Reported: CPU time of the process per packet (both
// threads; run the program under taskset on one core) and the p99 of
// post-to-write latency. Beside it, the floor: a bare single-producer,
// single-consumer ring hand-off of the same buffers with the same copy.
// And the forwarding path between sites: a source channel's packets
// forwarded to one destination on the same stream and write callback,
// beside SwhvProcSendOnePacket of that destination in the same run (CPU of
// the calling thread per packet, and their ratio).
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

double ThreadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The forward's source: remote receive stream 3, bound as the source of the
// remote send channel of stream 96 with its I-frame wait over.
bool SetUpForward(u32 &src, u32 &dst)
{
    if (!switchroad::SetUpSwitch() || (SwhGetSecBufPoolHandle() == 0 && SwhInitSECBufPool() != 0)) {
        return false;
    }
    SWHV_ADD_ROUTER r{};
    r.isLocOrRem = 1;
    r.RcvStrmNo = 3;
    r.SndStrmNo = 0xFF;
    r.ucProtocol = 2;
    r.usBand = 1280;
    r.shareQHandle = 2;
    if (SWHV_GetSwhvChanNoByStrmNo(1, 3) == JVQV_INVALID_U32 && SWHV_AddRemVideoChanl(&r) != 0) {
        return false;
    }
    src = SWHV_GetSwhvChanNoByStrmNo(1, 3);
    dst = SWHV_GetSwhvChanNoByStrmNo(1, switchroad::kStream);
    SWHV_CHAN_INFO_S *d = dst < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(dst) : nullptr;
    if (src >= SWHV_CHAN_NUM || d == nullptr) {
        return false;
    }
    d->stSrcChan.udwSrcSwhvChanNo = src;
    d->udwTime = SWHV_IFRAME_WAIT_DONE;
    return true;
}

// Both rows run here on this thread while the switch task idles: the
// network side is the same counting write callback.
void BM_ForwardBesideSendOne(benchmark::State &state)
{
    u32 src = 0, dst = 0;
    if (!SetUpForward(src, dst)) {
        state.SkipWithError("switch set-up failed");
        return;
    }
    const u64 n = static_cast<u64>(state.range(0));
    const u64 pool = SwhGetSecBufPoolHandle();
    // The source's packets wait in the FEC packet pool's buffers, as a decoder releases them.
    std::vector<void *> bufs;
    for (void *b; (b = SwhGetEmptyBufFromBufPool(pool)) != nullptr;) {
        std::memset(b, 0x41, kPacket);
        static_cast<u8 *>(b)[0] = 0x80;
        static_cast<u8 *>(b)[1] = 96;
        bufs.push_back(b);
    }
    for (void *b : bufs) {
        (void)SwhReturnBufToBufPool(pool, b);
    }
    std::vector<u8> pkt(bufs.empty() ? 0 : kPacket);
    if (!bufs.empty()) {
        std::memcpy(pkt.data(), bufs[0], kPacket);
    }
    for (auto _ : state) {
        switchroad::g_net.latency.clear();
        switchroad::g_net.latency.reserve(3 * n);
        const u64 w0 = switchroad::g_net.written.load();
        // Blocks of each in turn, so a load change on the machine falls on both.
        constexpr u64 kBlock = 5000;
        double oneNs = 0, entryNs = 0, fwdNs = 0;
        for (u64 done = 0; done < n; done += kBlock) {
            const u64 m = std::min(kBlock, n - done);
            const double c0 = ThreadCpuNs();
            for (u64 i = 0; i < m; ++i) {
                if (SwhvProcSendOnePacket(dst, pkt.data(), kPacket) != 0) {
                    state.SkipWithError("SwhvProcSendOnePacket failed");
                    return;
                }
            }
            const double c1 = ThreadCpuNs();
            for (u64 i = 0; i < m; ++i) {
                void *b = SwhGetEmptyBufFromBufPool(pool);
                if (b == nullptr || SWHV_SendFullRtpBufNoSECCap(src, static_cast<u8 *>(b), kPacket, 0) != 0) {
                    state.SkipWithError("forwarding failed");
                    return;
                }
            }
            const double c2 = ThreadCpuNs();
            for (u64 i = 0; i < m; ++i) {
                if (SWHV_SendRTPPacketToRMSite(src, pkt.data(), kPacket, 0, SWHV_H263_VARIANT_NONE) != 0) {
                    state.SkipWithError("forwarding failed");
                    return;
                }
            }
            const double c3 = ThreadCpuNs();
            oneNs += c1 - c0;
            entryNs += c2 - c1;
            fwdNs += c3 - c2;
        }
        if (switchroad::g_net.written.load() - w0 != 3 * n) {
            state.SkipWithError("not every packet was written");
            return;
        }
        const double one = oneNs / static_cast<double>(n);
        const double fwd = fwdNs / static_cast<double>(n);
        state.counters["send_one_cpu_ns_per_pkt"] = one;
        state.counters["forward_cpu_ns_per_pkt"] = fwd;
        state.counters["forward_over_send_one"] = fwd / one;
        state.counters["entry_cpu_ns_per_pkt"] = entryNs / static_cast<double>(n);
        state.counters["entry_over_send_one"] = entryNs / static_cast<double>(n) / one;
    }
    state.SetItemsProcessed(static_cast<int64_t>(3 * n) * state.iterations());
}
BENCHMARK(BM_ForwardBesideSendOne)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
