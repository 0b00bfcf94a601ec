// The adapter's send road: a writer posts 1200-byte packets with their
// stream-processing trailer as 0x6021 in engine buffers of type 3 to VLCM,
// which hands each to the switch (a copy into a video-to-switch buffer and a
// 0x8000 post, or a ready ring while the switch has no buffer); the switch
// sends it to the counting write callback. Reported: CPU time of the
// process per packet and the p99 of post-to-write latency, beside the
// switch-only forward of the switch bench in the same run. The writer keeps at
// most 128 packets in flight, fewer than the switch's buffers of the stream, so
// the road is the direct hand-over (a ready ring holds 1600; more are dropped).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench_main.h"
#include "jvqv_m_later_parts.h"
#include "video_switch_road.h"

namespace {

using switchroad::CpuNs;
using switchroad::g_net;
using switchroad::kPacket;
using switchroad::NowNs;

void Copy(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

bool g_adapterReady;
constexpr u64 kInFlight = 128;

// The engine's buffer queues from the shipped files, the adapter's tables, VLCM and its send timer.
bool SetUpAdapter()
{
    if (g_adapterReady) {
        return true;
    }
    if (!switchroad::SetUpSwitch()) {
        return false;
    }
    char dir[] = "/tmp/adapter_bench_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return false;
    }
    for (const char *f : { "nuvi_video_terminal_info.xml", "nuvi_video_memory_queue.xml" }) {
        Copy(std::string(NUVI_SOURCE_DIR "/config/video/") + f, std::string(dir) + "/" + f);
    }
    const std::string queues = std::string(dir) + "/nuvi_video_memory_queue.xml";
    if (InitVideoConfigPath(dir) != 0 || NuviVideoInitTerminalInfo() != 0 ||
        NuviVideoInitMemQueue(queues.c_str(), static_cast<u32>(queues.size() + 1)) != 0 || JVQV_CreateQueue() != 0 ||
        NuviVideoInitTimer() != 0 || JvqvInitStm() != 0) {
        return false;
    }
    if (JvqvSendLcStm(0, switchroad::kStream, switchroad::kStream) != 0 ||
        OsMsgRegTask("VLCM", 0, JVQV_ProcLcStmHandler) != 0) {
        return false;
    }
    std::thread([] { (void)OsMsgTaskRoutineByName("VLCM"); }).detach();
    if (JVQV_Conf_Initial() != 0) {
        return false;
    }
    g_adapterReady = true;
    return true;
}

void BM_SwitchSendRoad(benchmark::State &state) { switchroad::RunSwitchRoad(state); }
BENCHMARK(BM_SwitchSendRoad)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AdapterSendRoad(benchmark::State &state)
{
    if (!SetUpAdapter()) {
        state.SkipWithError("adapter set-up failed");
        return;
    }
    const u64 n = static_cast<u64>(state.range(0));
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 trailer[3] = { 0, 0, 0xFFFFFFFFu };
    for (auto _ : state) {
        g_net.latency.clear();
        g_net.latency.reserve(n);
        const u64 base = g_net.written.load();
        const double c0 = CpuNs();
        for (u64 i = 0; i < n; ++i) {
            // A stream's pace: at most kInFlight packets between stream processing and the network.
            while (base + i - g_net.written.load(std::memory_order_acquire) >= kInFlight) {
                std::this_thread::yield();
            }
            u8 *b = nullptr;
            while ((b = static_cast<u8 *>(JVQV_GetBuffer(JVQV_RTP_LOCAL_BUF_TYPE, kPacket + 12))) == nullptr) {
                std::this_thread::yield();  // VLCM has not given one back yet
            }
            b[0] = 0x80;
            b[1] = 96;
            b[2] = static_cast<u8>(i >> 8);
            b[3] = static_cast<u8>(i);
            const u64 t = NowNs();
            std::memcpy(b + 12, &t, sizeof(t));
            std::memcpy(b + kPacket, trailer, sizeof(trailer));
            TagJvqvSmsg m{};
            m.kind = 1;
            m.routeWord = JVQV_RTP_LOCAL_BUF_TYPE;
            m.usMsgID = 0x6021;
            m.ulParam1 = reinterpret_cast<u64>(b);
            m.ulParam2 = kPacket + 12;
            while (JVQV_SendMsg(cpu, TASKIDX_VSPS, cpu, TASKIDX_VLCM, &m) != 0) {
                std::this_thread::yield();
            }
        }
        switchroad::FinishRound(state, base, n, c0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
}
BENCHMARK(BM_AdapterSendRoad)->Arg(1000000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
