// Audio network protection, one core, packets of 200 bytes, each path
// beside copying the same packets in the same run; heap calls counted.
//
// RED: the send role packs each packet with depth 2 (history full) and the
// receive role parses the RED packet into its arrival buffer and takes the
// packet out again; beside it the same packets copied the way a path
// without protection copies them (into the send buffer and out of the
// receive buffer), and the RED packets of depth 2 copied the same way.
// XOR parity FEC: encode and decode with one media packet in 20 lost,
// beside copying the same packets (bench_pair.h, A B A B).
// Targets: at least 1 M packets/s, at most 4 times the copy, no heap call
// per packet.
// ZovEVE's receiver, per media packet, one in ten lost on the way: FEC3
// (the sender's FR packets into the receiver, which rebuilds what it can)
// and redundant audio of depth 2 (the RED packets into the receiver), each
// with the packet taken out of the receiver, beside copying the packets
// (A B A B). Figures only: the receiver is the decode site's, whose target
// the decode bench gives.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_cpu.h"
#include "bench_heap_calls.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "jvq_red.h"
#include "bench_zoveve.h"
#include "jvq_zoveve.h"
#include "xor_fec.h"

namespace {
namespace red {

constexpr u32 kPacketBytes = 200;
constexpr u32 kPackets = 20000;
constexpr u8 kPt = 111;

using Clock = std::chrono::steady_clock;

u32 g_now = 0;
u32 Now()
{
    return g_now;
}

}  // namespace red

// Packet i of a test stream: bytes in all, frame samples per packet, the
// SSRC's first byte and the payload's step from packet to packet.
std::vector<u8> StreamPacket(u32 i, u32 bytes, u8 pt, u32 frame, u8 ssrc, u32 step)
{
    std::vector<u8> p(bytes);
    const u16 sn = static_cast<u16>(i);
    const u32 ts = i * frame;
    p[0] = 0x80;
    p[1] = pt;
    p[2] = static_cast<u8>(sn >> 8);
    p[3] = static_cast<u8>(sn);
    p[4] = static_cast<u8>(ts >> 24);
    p[5] = static_cast<u8>(ts >> 16);
    p[6] = static_cast<u8>(ts >> 8);
    p[7] = static_cast<u8>(ts);
    p[8] = ssrc;
    for (u32 k = 12; k < bytes; ++k) {
        p[k] = static_cast<u8>(i * step + k);
    }
    return p;
}

namespace red {

std::vector<u8> MakePacket(u32 i)
{
    return StreamPacket(i, kPacketBytes, kPt, 320, 0x12, 7);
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

}  // namespace red

namespace xorfec {

using Clock = std::chrono::steady_clock;

int AllAskers(const char *)
{
    return 0;
}

// ---- XOR parity FEC ----

constexpr u32 kXorPackets = 20000;  // per repetition
constexpr u32 kXorPayload = 188;    // packets of 200 bytes
constexpr u16 kXorL = 1280;
constexpr u32 kXorFecPt = 120;
constexpr u32 kXorMediaPt = 96;
constexpr u32 kXorLossEvery = 20;  // one media packet in 20 never reaches the decoder

struct XorFecRun {
    const u8 *fec = nullptr;  // the encoder's latest FEC packet (its build buffer)
    u16 fecLen = 0;
    u64 delivered = 0;
    u64 rebuilt = 0;
    u64 sum = 0;
};
XorFecRun g_xorRun;

i32 XorFecEncOut(const u8 *packet, u16 length, u16)
{
    g_xorRun.fec = packet;
    g_xorRun.fecLen = length;
    return 0;
}

i32 XorFecDecOut(const u8 *packet, u16 length, u16, u32 flag)
{
    g_xorRun.delivered++;
    g_xorRun.rebuilt += flag;
    g_xorRun.sum += packet[length - 1];
    return 0;
}

// The media packets of one repetition, 200 bytes each, in one block.
std::vector<u8> XorFecMedia()
{
    std::vector<u8> block(kXorPackets * (12 + kXorPayload));
    for (u32 i = 0; i < kXorPackets; ++i) {
        u8 *p = &block[i * (12 + kXorPayload)];
        const u16 seq = static_cast<u16>(i);
        const u32 ts = i * 160u;
        const u32 ssrc = 0x1234ABCDu;
        p[0] = 0x80;
        p[1] = kXorMediaPt;
        memcpy(p + 2, &seq, 2);
        memcpy(p + 4, &ts, 4);
        memcpy(p + 8, &ssrc, 4);
        for (u32 b = 0; b < kXorPayload; ++b) {
            p[12 + b] = static_cast<u8>(i * 13u + b);
        }
    }
    return block;
}

u64 XorFecSum(const std::vector<u8> &media)
{
    u64 sum = 0;
    for (u32 i = 0; i < kXorPackets; ++i) {
        sum += media[i * (12 + kXorPayload) + 11 + kXorPayload];
    }
    return sum;
}

class XorFecChannels {
public:
    XorFecChannels()
    {
        FECENC_ChannelRecord e = {};
        e.size = sizeof e;
        e.maxPktLen = kXorL;
        e.fecPt = kXorFecPt;
        e.mediaPt = kXorMediaPt;
        e.cacheDepth = 4;
        e.enable = 1;
        e.makeMode = 0;
        e.output = XorFecEncOut;
        e.memMode = FEC_MEM_CALLER;
        e.memLen = FEC_GetEncChannelLength(&e);
        encBlock_.resize(e.memLen / 8 + 1);
        e.memory = encBlock_.data();
        FECDEC_ChannelRecord d = {};
        d.size = sizeof d;
        d.maxPktLen = kXorL;
        d.fecPt = kXorFecPt;
        d.mediaPt = kXorMediaPt;
        d.mediaSlots = 4;
        d.fecSlots = 3;
        d.output = XorFecDecOut;
        d.enable = 1;
        d.memMode = FEC_MEM_CALLER;
        d.memLen = FEC_GetDecChannelLength(&d);
        decBlock_.resize(d.memLen / 8 + 1);
        d.memory = decBlock_.data();
        u32 err = 0;
        enc_ = FECENC_Create(&e, &err);
        dec_ = FECDEC_Create(&d, &err);
    }
    ~XorFecChannels()
    {
        if (enc_ != nullptr) {
            (void)FECENC_Delete(enc_);
        }
        if (dec_ != nullptr) {
            (void)FECDEC_Delete(dec_);
        }
    }
    XorFecChannels(const XorFecChannels &) = delete;
    XorFecChannels &operator=(const XorFecChannels &) = delete;
    bool Ready() const { return enc_ != nullptr && dec_ != nullptr; }

    // Every media packet encoded, and with its FEC packet decoded unless it
    // is one of the lost; every one comes out of the decoder.
    bool Repetition(const std::vector<u8> &media, u64 sum, bench::Figures *figures, std::string *error)
    {
        g_xorRun = XorFecRun();
        nuvi::bench::ResetHeapCalls();
        nuvi::bench::CountHeapCallsOnThisThread(true);
        const Clock::time_point t0 = Clock::now();
        u32 err = 0;
        for (u32 i = 0; i < kXorPackets; ++i) {
            const u8 *p = &media[i * (12 + kXorPayload)];
            g_xorRun.fecLen = 0;
            if (FEC_Encode(enc_, p, 12 + kXorPayload, &err) != 0) {
                break;
            }
            if (i % kXorLossEvery != 7) {
                (void)FEC_Decode(dec_, p, 12 + kXorPayload, &err);
            }
            if (g_xorRun.fecLen != 0) {
                (void)FEC_Decode(dec_, g_xorRun.fec, g_xorRun.fecLen, &err);
            }
        }
        const Clock::time_point t1 = Clock::now();
        nuvi::bench::CountHeapCallsOnThisThread(false);
        if (g_xorRun.delivered != kXorPackets || g_xorRun.sum != sum ||
            g_xorRun.rebuilt != kXorPackets / kXorLossEvery) {
            *error = "the decoder did not give back every packet once";
            return false;
        }
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / kXorPackets;
        (*figures)["ns_per_packet"] = ns;
        (*figures)["packets_per_s"] = 1e9 / ns;
        (*figures)["heap_calls"] = static_cast<double>(nuvi::bench::HeapCalls(0));
        return true;
    }

private:
    std::vector<u64> encBlock_;
    std::vector<u64> decBlock_;
    FEC_Obj *enc_ = nullptr;
    FEC_Obj *dec_ = nullptr;
};

// The same packets copied once each into a receive buffer and summed as
// the decoder's output is.
bool XorFecCopyRepetition(const std::vector<u8> &media, u64 sum, bench::Figures *figures, std::string *error)
{
    static u8 received[12 + kXorPayload];
    u64 got = 0;
    const Clock::time_point t0 = Clock::now();
    for (u32 i = 0; i < kXorPackets; ++i) {
        memcpy(received, &media[i * (12 + kXorPayload)], sizeof received);
        benchmark::DoNotOptimize(received);
        got += received[11 + kXorPayload];
    }
    const Clock::time_point t1 = Clock::now();
    if (got != sum) {
        *error = "the copies differ";
        return false;
    }
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / kXorPackets;
    (*figures)["ns_per_packet"] = ns;
    (*figures)["packets_per_s"] = 1e9 / ns;
    return true;
}

// Ratio ns_per_packet_ratio: XOR FEC encode + decode (make mode 0, one
// packet in 20 lost and rebuilt) over copying the same packets (target 4 at
// most); xorfec_packets_per_s at least 1 M; xorfec_heap_calls 0.
void BM_XorFecEncodeDecodeVsCopy(benchmark::State &state)
{
    nuvi::bench::SetHeapAskers(AllAskers);
    XorFecChannels channels;
    if (!channels.Ready()) {
        state.SkipWithError("the XOR FEC encoder or decoder could not be created");
        return;
    }
    const std::vector<u8> media = XorFecMedia();
    const u64 sum = XorFecSum(media);
    const cpu_set_t cpus = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "xorfec";
    pair.a = [&](bench::Figures *f, std::string *e) { return channels.Repetition(media, sum, f, e); };
    pair.nameB = "copy";
    pair.b = [&](bench::Figures *f, std::string *e) { return XorFecCopyRepetition(media, sum, f, e); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(cpus);
}
BENCHMARK(BM_XorFecEncodeDecodeVsCopy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace xorfec

namespace zov {

constexpr u32 kPackets = 3000;  // 60 s of 20 ms packets
constexpr u32 kPayload = 160;

u32 g_now = 0;
u32 Now()
{
    return g_now;
}

std::vector<u8> Media(u32 i)
{
    return StreamPacket(i + 1, 12 + kPayload, 111, 960, 0x34, 5);
}

// A sender and a receiver of one kind in blocks of their own.
struct Pair {
    explicit Pair(bool fec3) : sendMem(JVQ_ZOVEVE_MEM_BYTES), recvMem(JVQ_ZOVEVE_MEM_BYTES), fec3(fec3)
    {
        ZovEVEInitParam p{};
        p.pfGetCodec = bench::OpusCodec48k;
        p.pfSetCodec = bench::OpusCodecKept;
        p.pfGetTime = Now;
        p.ucFec3 = fec3 ? 1 : 0;
        p.pvMem = sendMem.data();
        ok = JVQ_ZovEVE_Send_Init(&send, &p) == 0;
        p.pvMem = recvMem.data();
        ok = ok && JVQ_ZovEVE_Recv_Init(&recv, &p) == 0;
        i32 words[JVQ_ZOVEVE_PARAM_WORDS] = {0, 64000, 7000, 120000, 960, 960, 0, 10, 950, 50};
        ok = ok && JVQ_ZovEVE_SetParams(send, words) == 0 && JVQ_ZovEVE_SetRedPt(send, 127) == 0 &&
             JVQ_ZovEVE_SetRedPt(recv, 127) == 0;
        ok = ok && (fec3 ? JVQ_ZovEVE_CreateFec3EncodeHandle(send) == 0 && JVQ_ZovEVE_CreateFec3DecodeHandle(recv) == 0
                         : JVQ_ZovEVE_SetRedDepth(send, 2, 0) == 0);
    }
    ~Pair()
    {
        if (fec3 && send != nullptr) {
            (void)JVQ_ZovEVE_DeleteFec3EncodeHandle(send);
            (void)JVQ_ZovEVE_DeleteFec3DecodeHandle(recv);
        }
    }
    std::vector<u8> sendMem;
    std::vector<u8> recvMem;
    ZovEVEInstance *send = nullptr;
    ZovEVEInstance *recv = nullptr;
    bool fec3;
    bool ok = false;
};

// What the sender puts on the wire for every media packet, made once.
std::vector<std::vector<std::vector<u8>>> Wire(Pair *pair, const std::vector<std::vector<u8>> &media)
{
    std::vector<std::vector<std::vector<u8>>> wire(media.size());
    std::vector<Fec3FrPacket> frs(32);
    std::vector<u8> buf(JVQ_ZOVEVE_MAX_PKT);
    for (size_t i = 0; i < media.size(); ++i) {
        g_now = static_cast<u32>(i * 20);
        if (pair->fec3) {
            (void)JVQ_FEC3_Send_PackRTP(pair->send, media[i].data(), static_cast<i32>(media[i].size()));
            const i32 n = JVQ_ZovEVE_GetFec3EncodeOutToSend(pair->send, frs.data(), 32);
            for (i32 k = 0; k < n; ++k) {
                wire[i].emplace_back(frs[k].aucData, frs[k].aucData + frs[k].iLength);
            }
        } else {
            memcpy(buf.data(), media[i].data(), media[i].size());
            i32 len = static_cast<i32>(media[i].size());
            (void)JVQ_ZovEVE_Send_PackRTP(pair->send, buf.data(), &len, 1);
            wire[i].emplace_back(buf.begin(), buf.begin() + len);
        }
    }
    return wire;
}

// One repetition: the wire (one packet in ten lost) into a fresh receiver,
// every packet it gives taken out as the decode site takes them.
bool Receive(bool fec3, const std::vector<std::vector<std::vector<u8>>> &wire, bench::Figures *figures,
             std::string *error)
{
    Pair pair(fec3);
    if (!pair.ok) {
        *error = "the ZovEVE pair did not set up";
        return false;
    }
    static u8 out[JVQ_ZOVEVE_MAX_PKT];
    std::vector<u8> seen(65536, 0);
    u32 lostOnWire = 0;
    u32 taken = 0;
    u32 twice = 0;
    u32 sent = 0;
    const double start = bench::ThreadCpuSeconds();
    for (size_t i = 0; i < wire.size(); ++i) {
        g_now = 100000u + static_cast<u32>(i * 20);
        for (const std::vector<u8> &pkt : wire[i]) {
            if (++sent % 10 == 0) {
                lostOnWire++;
                continue;
            }
            u32 consumed = 0;
            (void)JVQ_ZovEVE_Recv_PutRTP(pair.recv, pkt.data(), static_cast<i32>(pkt.size()), g_now, 1, &consumed);
        }
        for (;;) {
            i32 len = static_cast<i32>(sizeof(out));
            u32 got = 0;
            if (JVQ_ZovEVE_Recv_GetRTP(pair.recv, out, &len, &got) != 0 || got != 1) {
                break;
            }
            benchmark::DoNotOptimize(out);
            const u16 sn = static_cast<u16>(out[2] << 8 | out[3]);
            twice += seen[sn] != 0 ? 1u : 0u;
            seen[sn] = 1;
            taken++;
        }
    }
    const double cpu = bench::ThreadCpuSeconds() - start;
    const u32 distinct = taken - twice;
    if (distinct < wire.size() * 8 / 10) {
        *error = "the receiver gave " + std::to_string(distinct) + " of " + std::to_string(wire.size()) + " packets";
        return false;
    }
    (*figures)["ns_per_packet"] = cpu * 1e9 / static_cast<double>(wire.size());
    // Media packets given (each once) per hundred sent, with a tenth of the
    // wire lost; and those given again.
    (*figures)["given_per_100"] = 100.0 * distinct / static_cast<double>(wire.size());
    (*figures)["given_twice"] = twice;
    (*figures)["wire_lost"] = lostOnWire;
    return true;
}

bool Copy(const std::vector<std::vector<std::vector<u8>>> &wire, bench::Figures *figures)
{
    static u8 in[JVQ_ZOVEVE_MAX_PKT];
    static u8 out[JVQ_ZOVEVE_MAX_PKT];
    const double start = bench::ThreadCpuSeconds();
    for (const auto &step : wire) {
        for (const std::vector<u8> &pkt : step) {
            memcpy(in, pkt.data(), pkt.size());
            benchmark::DoNotOptimize(in);
            memcpy(out, in, pkt.size());
            benchmark::DoNotOptimize(out);
        }
    }
    (*figures)["ns_per_packet"] = (bench::ThreadCpuSeconds() - start) * 1e9 / static_cast<double>(wire.size());
    return true;
}

void Run(benchmark::State &state, bool fec3)
{
    std::vector<std::vector<u8>> media;
    for (u32 i = 0; i < kPackets; ++i) {
        media.push_back(Media(i));
    }
    Pair maker(fec3);
    if (!maker.ok) {
        state.SkipWithError("the ZovEVE sender did not set up");
        return;
    }
    const std::vector<std::vector<std::vector<u8>>> wire = Wire(&maker, media);
    const cpu_set_t cpus = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = fec3 ? "fec3_receiver" : "red_receiver";
    pair.a = [&](bench::Figures *f, std::string *e) { return Receive(fec3, wire, f, e); };
    pair.nameB = "copy";
    pair.b = [&](bench::Figures *f, std::string *) { return Copy(wire, f); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(cpus);
}

void BM_ZovEveFec3ReceiverVsCopy(benchmark::State &state)
{
    Run(state, true);
}
BENCHMARK(BM_ZovEveFec3ReceiverVsCopy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ZovEveRedReceiverVsCopy(benchmark::State &state)
{
    Run(state, false);
}
BENCHMARK(BM_ZovEveRedReceiverVsCopy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace zov
}  // namespace

NUVI_BENCH_MAIN();
