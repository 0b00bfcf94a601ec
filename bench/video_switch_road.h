// The video switch's send road for the benchmarks (video_switch_bench,
// video_adapter_bench): the switch set up in callback mode with send stream
// 96 routed to a write callback that counts and times each packet, and the
// switch-only forward (a writer posting 0x8000 in video-to-switch buffers).
#ifndef VIDEO_SWITCH_ROAD_H
#define VIDEO_SWITCH_ROAD_H

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "jvqv_m_adapter.h"
#include "swhv.h"

namespace switchroad {

inline constexpr u32 kPacket = 1200;
inline constexpr u32 kStream = 96;

inline u64 NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000000ull + static_cast<u64>(ts.tv_nsec);
}

inline double CpuNs()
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
};
inline Net g_net;

inline QueueBuffer *NetAlloc(u32)
{
    if (g_net.free.empty()) {
        return nullptr;
    }
    OsShmBuffer *b = g_net.free.back();
    g_net.free.pop_back();
    b->dataLen = 2048;
    return b;
}
inline u32 NetFree(QueueBuffer *b)
{
    g_net.free.push_back(b);
    return 0;
}
inline u32 NetWrite(u32, QueueBuffer **bufs, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        u64 t = 0;
        std::memcpy(&t, bufs[i]->pData + 12, sizeof(t));
        g_net.latency.push_back(NowNs() - t);
    }
    g_net.written.fetch_add(n, std::memory_order_release);
    return 0;
}
inline u32 NetRead(u32, QueueBuffer **, u32) { return 0; }

inline bool g_ready;

inline bool SetUpSwitch()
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
    // The adapter's lists the data channels register in (main control makes them at its start).
    if (JvqvInitCommAdp() != 0) {
        return false;
    }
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

// The switch-only forward of n packets, reported as CPU per packet and p99 latency.
// Waits until the network side has written all n packets of the round
// begun at base and c0, then reports CPU per packet and the p99 latency.
inline void FinishRound(benchmark::State &state, u64 base, u64 n, double c0)
{
    while (g_net.written.load(std::memory_order_acquire) - base < n) {
        std::this_thread::yield();
    }
    const double c1 = CpuNs();
    std::sort(g_net.latency.begin(), g_net.latency.end());
    state.counters["cpu_ns_per_pkt"] = (c1 - c0) / static_cast<double>(n);
    state.counters["p99_ns"] = static_cast<double>(g_net.latency[g_net.latency.size() * 99 / 100]);
}

inline void RunSwitchRoad(benchmark::State &state)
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
        FinishRound(state, base, n, c0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}

}  // namespace switchroad

#endif  // VIDEO_SWITCH_ROAD_H
