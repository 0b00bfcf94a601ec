// Audio network protection, one core, packets of 200 bytes.
//
// RED: the send role packs each packet with depth 2 (history full) and the
// receive role parses the RED packet into its arrival buffer and takes the
// packet out again; beside it, in the same run, the same packets copied
// the way a path without protection copies them (into the send buffer and
// out of the receive buffer), and the RED packets of depth 2 copied the
// same way. Targets: at least 1 M packets/s and at most 4 times the copy;
// no heap call per packet (the run counts them).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_heap_calls.h"
#include "bench_main.h"
#include "jvq_red.h"

namespace {

constexpr u32 kPacketBytes = 200;
constexpr u32 kPackets = 20000;
constexpr u8 kPt = 111;

using Clock = std::chrono::steady_clock;

u32 g_now = 0;
u32 Now()
{
    return g_now;
}

std::vector<u8> MakePacket(u32 i)
{
    std::vector<u8> p(kPacketBytes);
    const u16 sn = static_cast<u16>(i);
    const u32 ts = i * 320u;
    p[0] = 0x80;
    p[1] = kPt;
    p[2] = static_cast<u8>(sn >> 8);
    p[3] = static_cast<u8>(sn);
    p[4] = static_cast<u8>(ts >> 24);
    p[5] = static_cast<u8>(ts >> 16);
    p[6] = static_cast<u8>(ts >> 8);
    p[7] = static_cast<u8>(ts);
    p[8] = 0x12;
    for (u32 k = 12; k < kPacketBytes; ++k) {
        p[k] = static_cast<u8>(i * 7u + k);
    }
    return p;
}

void Parse(u8 *data, u32 len, JvqRtpPacket *rec)
{
    memset(rec, 0, sizeof(*rec));
    rec->pucData = data;
    rec->ulLength = len;
    rec->ucPayloadType = static_cast<u8>(data[1] & 0x7Fu);
    rec->usSequence = static_cast<u16>((data[2] << 8) | data[3]);
    rec->ulTimestamp = (static_cast<u32>(data[4]) << 24) | (data[5] << 16) | (data[6] << 8) | data[7];
    rec->ulHeaderLength = 12;
    rec->pucPayload = data + 12;
    rec->ulPayloadLength = len - 12;
}

void BM_RedPackAndParse(benchmark::State &state)
{
    std::vector<std::vector<u8>> packets;
    for (u32 i = 0; i < kPackets; ++i) {
        packets.push_back(MakePacket(i));
    }
    auto sender = std::make_unique<JvqRedState>();
    auto receiver = std::make_unique<JvqRedState>();
    static u8 work[JVQ_RED_PKT_MAX];
    static u8 out[JVQ_RED_PKT_MAX];
    static u8 sendBuf[JVQ_RED_PKT_MAX];
    std::string error;
    double redNs = 0;
    double copyNs = 0;
    double redCopyNs = 0;
    constexpr u32 kPayloadBytes = kPacketBytes - 12;
    constexpr u32 kRedBytes = kPacketBytes + 2 * 4 + 1 + 2 * kPayloadBytes;
    std::vector<u8> redCopy(4 * kRedBytes, 0x5A);
    double floorNs = 0;
    std::vector<u8> floorHistory(12 * kPacketBytes, 0x3C);
    std::vector<u8> floorArrival(2 * kPacketBytes, 0);
    u64 done = 0;
    u64 heap = 0;
    nuvi::bench::SetHeapAskers([](const char *) { return 0; });
    for (auto _ : state) {
        if (JVQ_RED_Pack_Init(sender.get()) != JVQ_RED_OK || JVQ_RED_Parse_Init(receiver.get(), Now) != JVQ_RED_OK ||
            JVQ_RED_SetREDParams(sender.get(), 2, 0) != JVQ_RED_OK) {
            state.SkipWithError("RED init failed");
            return;
        }
        JVQ_ZovEVE_DA_SetRedPktNum(&receiver->stArrival, 0, 0);
        u32 wrong = 0;
        nuvi::bench::ResetHeapCalls();
        nuvi::bench::CountHeapCallsOnThisThread(true);
        const Clock::time_point t0 = Clock::now();
        for (u32 i = 0; i < kPackets; ++i) {
            memcpy(work, packets[i].data(), kPacketBytes);
            JvqRtpPacket rec;
            Parse(work, kPacketBytes, &rec);
            i32 len = static_cast<i32>(kPacketBytes);
            (void)JVQ_ZovEVE_RED_RedundancyPack(sender.get(), &rec, &len);
            Parse(work, static_cast<u32>(len), &rec);
            u32 blocks = 0;
            u8 delay = 0;
            (void)JVQ_ZovEVE_RED_RFC2198Parse(receiver.get(), 16000, &rec, len, &blocks, &delay, nullptr);
            i32 outLen = 0;
            u32 got = 0;
            (void)JVQ_ZovEVE_RED_GetPkt(receiver.get(), out, &outLen, &got);
            wrong += (got == 0 || outLen != static_cast<i32>(kPacketBytes) || out[3] != packets[i][3]) ? 1u : 0u;
        }
        const Clock::time_point t1 = Clock::now();
        nuvi::bench::CountHeapCallsOnThisThread(false);
        heap += nuvi::bench::HeapCalls(0);
        // The same packets copied into a send buffer and out of a receive buffer.
        u32 check = 0;
        const Clock::time_point c0 = Clock::now();
        for (u32 i = 0; i < kPackets; ++i) {
            memcpy(sendBuf, packets[i].data(), kPacketBytes);
            benchmark::DoNotOptimize(sendBuf);
            memcpy(out, sendBuf, kPacketBytes);
            benchmark::DoNotOptimize(out);
            check += out[3];
        }
        const Clock::time_point c1 = Clock::now();
        // The RED packets themselves (depth 2: three payloads and the headers) copied the same way.
        const Clock::time_point r0 = Clock::now();
        for (u32 i = 0; i < kPackets; ++i) {
            memcpy(sendBuf, redCopy.data() + (i % 4) * kRedBytes, kRedBytes);
            benchmark::DoNotOptimize(sendBuf);
            memcpy(out, sendBuf, kRedBytes);
            benchmark::DoNotOptimize(out);
            check += out[3];
        }
        const Clock::time_point r1 = Clock::now();
        // Only the copies pack + parse at depth 2 cannot leave out: the packet
        // into the send buffer, into the history, its payload behind the RED
        // headers, the two older payloads, the primary into an arrival entry
        // and out of it again.
        const Clock::time_point f0 = Clock::now();
        for (u32 i = 0; i < kPackets; ++i) {
            u8 *hist = floorHistory.data() + (i % 12) * kPacketBytes;
            memcpy(sendBuf, packets[i].data(), kPacketBytes);
            memcpy(hist, sendBuf, kPacketBytes);
            benchmark::DoNotOptimize(hist);
            memmove(sendBuf + 12 + 9 + 2 * kPayloadBytes, sendBuf + 12, kPayloadBytes);
            memcpy(sendBuf + 21, floorHistory.data() + ((i + 10) % 12) * kPacketBytes + 12, kPayloadBytes);
            memcpy(sendBuf + 21 + kPayloadBytes, floorHistory.data() + ((i + 11) % 12) * kPacketBytes + 12,
                   kPayloadBytes);
            benchmark::DoNotOptimize(sendBuf);
            u8 *entry = floorArrival.data() + (i % 2) * kPacketBytes;
            memcpy(entry, sendBuf, 12);
            memcpy(entry + 12, sendBuf + 12 + 9 + 2 * kPayloadBytes, kPayloadBytes);
            benchmark::DoNotOptimize(entry);
            memcpy(out, entry, kPacketBytes);
            benchmark::DoNotOptimize(out);
            check += out[3];
        }
        const Clock::time_point f1 = Clock::now();
        benchmark::DoNotOptimize(check);
        redCopyNs += std::chrono::duration<double, std::nano>(r1 - r0).count();
        floorNs += std::chrono::duration<double, std::nano>(f1 - f0).count();
        if (wrong != 0) {
            state.SkipWithError((std::to_string(wrong) + " packets did not come out of the arrival buffer in order").c_str());
            return;
        }
        redNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        copyNs += std::chrono::duration<double, std::nano>(c1 - c0).count();
        done += kPackets;
    }
    state.counters["packets_per_s"] = done / (redNs * 1e-9);
    state.counters["ns_per_packet"] = redNs / static_cast<double>(done);
    state.counters["copy_ns_per_packet"] = copyNs / static_cast<double>(done);
    state.counters["ratio_to_copy"] = redNs / copyNs;
    state.counters["ratio_to_red_copy"] = redNs / redCopyNs;
    state.counters["floor_ns_per_packet"] = floorNs / static_cast<double>(done);
    state.counters["floor_ratio_to_copy"] = floorNs / copyNs;
    state.counters["ratio_to_floor"] = redNs / floorNs;
    state.counters["target_ratio"] = 4;
    state.counters["heap_calls"] = static_cast<double>(heap);
    if (heap != 0) {
        state.SkipWithError("RED pack and parse called the heap");
    }
}
BENCHMARK(BM_RedPackAndParse)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
