// The FEC channel control on one thread, over the booted stream processing:
// the 1080p30 4 Mbit/s x264 clip's frames as encoded frame records through
// the send path VSPS runs for them (JVQVStmProcReceiveEncRawStm: the packer,
// its dynamic group step, the channel's FEC path, VLCM), on send channels
// that VSPC created with EC mode 3 (RS, High profile, dynamic groups) or 5
// (Sec6); then the protected packets of the first round into a receive
// channel of the same EC mode (JVQVStmSecRtpDecProcess, as VSPR calls it)
// with every 25th packet lost (about one per group), its frames to VDECSTM.
//
// Figures: CPU milliseconds of the bench thread per frame, each side
// (send_cpu_ms_per_frame, recv_cpu_ms_per_frame). The reference: in the
// same repetition, ISA-L's ec_encode_data computes the parity of the clip's
// packets (as a channel without FEC sends them) in groups of 14 data and 10
// check packets (isal_floor_ms_per_frame), the floor of what any RS sender
// pays; send_vs_floor is the median of the per-repetition ratios of the
// send side to that floor. It is a floor, not a peer doing the same work
// (no packing, no channel, no receive side), so no target ratio is set;
// the receive side and allocs_per_packet stand against no peer.
//
// Each case fails when: fewer packets leave than went in; the receive
// channel's frames differ from a plain channel's (count and bytes; RS may
// hand a nal_ref_idc on as another non-zero one, Sec6 drops SEI units); the
// bench thread allocates on the packet path after the first repetition (a
// receive channel, new in every repetition, after its first 200 packets); the
// send channel counts an over-time encode (SecOverTimeCnt).
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_cpu.h"
#include "bench_fec_clip.h"
#include "bench_heap_calls.h"
#include "bench_main.h"
#include "jvqv_secctrl_dec.h"
#include "jvqv_secctrl_enc.h"
#include "jvqv_stmproc.h"
#include "jvqv_stmproc_internal.h"
#include "nuvi_testing.h"
#include "stmproc_booted.h"
#include "stmproc_test_support.h"

namespace {

using Bytes = std::vector<u8>;
using nuvi::bench::CountHeapCallsOnThisThread;
using nuvi::bench::HeapCalls;
using nuvi::bench::ResetHeapCalls;

constexpr u32 kBufLen = 2048;
constexpr u32 kBitRate = 4000000;
constexpr size_t kLossEvery = 25;
constexpr size_t kLowSendBufs = 64;
constexpr u32 kGroupData = 14;
constexpr u32 kGroupChecks = 10;
constexpr u16 kVlcmSync = 0x7e01;
// A new receive channel's coder grows its scratch rows over its first groups.
constexpr size_t kRecvWarmUp = 200;  // an id VLCM's fake only records

// ---- the clip, made before the engine boots ----

// The clip is made in a child (the FEC tests' clip support forks ffmpeg and
// x264, which a booted engine's threads should not see): its NAL units with
// their frame index, read back from a file.
struct Clip {
    std::vector<fectest::ClipUnit> units;
    size_t frames = 0;
};

Clip MakeClip(const std::string &path)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const auto units = bench::FecClip1080p30();
        FILE *f = std::fopen(path.c_str(), "wb");
        bool ok = f != nullptr && !units.empty();
        for (const fectest::ClipUnit &u : units) {
            const u32 head[2] = {static_cast<u32>(u.au), static_cast<u32>(u.nal.size())};
            ok = ok && std::fwrite(head, sizeof(head), 1, f) == 1 &&
                 std::fwrite(u.nal.data(), 1, u.nal.size(), f) == u.nal.size();
        }
        ok = f != nullptr && std::fclose(f) == 0 && ok;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    Clip clip;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return clip;
    }
    const std::string in = nuvi::testing::ReadFile(path);
    size_t at = 0;
    while (at + 8 <= in.size()) {
        u32 head[2] = {};
        std::memcpy(head, in.data() + at, sizeof(head));
        at += sizeof(head);
        if (head[1] > in.size() - at) {
            return Clip{};
        }
        clip.units.push_back({Bytes(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + head[1])),
                              head[0]});
        at += head[1];
    }
    clip.frames = clip.units.empty() ? 0 : clip.units.back().au + 1;
    return clip;
}

// The clip's frames as encoded frame records of encoder encNo.
std::vector<Bytes> FrameRecords(const Clip &clip, u32 encNo)
{
    std::vector<Bytes> out;
    size_t next = 0;
    while (next < clip.units.size()) {
        const size_t au = clip.units[next].au;
        std::vector<Bytes> frame;
        for (; next < clip.units.size() && clip.units[next].au == au; ++next) {
            frame.push_back(clip.units[next].nal);
        }
        out.push_back(sptest::EncFrame(encNo, static_cast<u32>(au * 3000), frame));
    }
    return out;
}

// The frame without its SEI units: the Sec6 receiver refuses every SEI unit that
// is not one of its check packets, x264's own of the first frame too.
Bytes WithoutSei(const Bytes &f)
{
    std::vector<size_t> starts;
    for (size_t i = 4; i + 3 < f.size(); ++i) {
        if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1) {
            starts.push_back(i);
        }
    }
    starts.push_back(f.size());
    Bytes out(f.begin(), f.begin() + static_cast<long>(std::min(starts.front(), f.size())));
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        if ((f[starts[k] + 3] & 0x1F) != 6) {
            out.insert(out.end(), f.begin() + static_cast<long>(starts[k]), f.begin() + static_cast<long>(starts[k + 1]));
        }
    }
    return out;
}

// ---- the engine ----

struct Engine {
    sptest::Booted e;
    sptest::FrameSink sink;
    u32 nextDec = 8;
    std::vector<Bytes> plainPackets;  // the clip as a channel without FEC sends it
    std::vector<Bytes> plainFrames;   // and those packets through a receive channel without FEC
};

Clip g_clip;
Engine *g_engine = nullptr;

JVQV_STMPROC_SEND_CHN_S *SendChannel(u32 encNo, u32 cap)
{
    tagJVQV_STMPROC_ENC_CONFIG_S c = g_engine->e.Config(encNo);
    c.udwImgWidth = 1920;
    c.udwImgHeight = 1080;
    c.udwEncBitRate = kBitRate;
    c.udwCallBitRate = kBitRate;
    c.EncOrigBitRate = kBitRate;
    c.udwH264EncProfile = JVQV_SEC_H264_HIGH;
    c.udwSecCap = cap;
    c.udwSecEnable = 1;
    c.udwLostRate = 600;  // level 2 in both modes: FEC opens
    if (g_engine->e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_ENC, &c, sizeof(c), 1) != 0 ||
        !g_engine->e.SyncVspc()) {
        return nullptr;
    }
    JVQV_STMPROC_SEND_CHN_S *chn = JVQVStmProcGetOneSendChnMgnt(encNo);
    const bool open = cap == 0 || (chn != nullptr && chn->SecCtrlEncMng.EncInitFlg == 1 && chn->SecCtrlEncMng.SecOpenFlag == 1);
    return open ? chn : nullptr;
    return chn != nullptr && chn->SecCtrlEncMng.EncInitFlg == 1 && chn->SecCtrlEncMng.SecOpenFlag == 1 ? chn
                                                                                                        : nullptr;
}

JVQV_STMPROC_RECV_CHN_S *RecvChannel(u32 cap)
{
    const u32 decNo = g_engine->nextDec++;
    tagJVQV_STMPROC_DEC_CONFIG_S c = g_engine->e.DecConfig(decNo);
    c.udwSecCap = cap;
    c.udwOutputMode = 2;
    if (g_engine->e.Send(TASKIDX_VCTL, TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, &c, sizeof(c),
                         JVQV_STMPROC_BUF_MSG) != 0 ||
        !g_engine->e.SyncVspc()) {
        return nullptr;
    }
    return JVQVStmProcGetOneRecvChnMgnt(decNo);
}

// The protected packets VLCM got for encNo from the index from on, trailers off.
std::vector<Bytes> SentBy(u32 encNo, size_t from)
{
    std::vector<Bytes> out;
    const auto got = sptest::Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP);
    for (size_t i = from; i < got.size(); ++i) {
        const Bytes &p = got[i].payload;
        u32 enc = 0;
        if (p.size() > 12u + JVQV_STMPROC_TRAILER_LEN) {
            std::memcpy(&enc, p.data() + p.size() - JVQV_STMPROC_TRAILER_LEN, 4);
        }
        if (enc == encNo) {
            out.emplace_back(p.begin(), p.end() - JVQV_STMPROC_TRAILER_LEN);
        }
    }
    return out;
}

bool Marker(const Bytes &p)
{
    return p.size() > 1 && (p[1] & 0x80) != 0;
}

// Every frame record through the send path on this thread, as VSPS's handler of
// encoded frames runs it (nothing else uses the channel meanwhile); the packets
// VLCM got for encNo. cpu and allocs add up the frames' share; false on a failure.
bool SendFrames(u32 encNo, const std::vector<Bytes> &records, double *cpu, unsigned long *allocs,
                std::vector<Bytes> *sent)
{
    static u32 syncs = 0;
    const size_t before = sptest::Of("VLCM", JVQV_STMPROC_MSG_SEND_RTP).size();
    const u32 sendFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP);
    for (const Bytes &rec : records) {
        // VLCM gives the send buffers back on its own thread.
        if (sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP) < kLowSendBufs &&
            !nuvi::testing::WaitFor([&] { return sptest::FreeBuffers(JVQV_STMPROC_BUF_SEND_RTP) >= sendFree / 2; })) {
            std::fprintf(stderr, "VLCM kept the send buffers\n");
            return false;
        }
        const double t0 = bench::ThreadCpuSeconds();
        ResetHeapCalls();
        CountHeapCallsOnThisThread(true);
        void *buf = JVQV_GetBuffer(JVQV_STMPROC_BUF_ENC_FRAME, static_cast<u32>(rec.size()));
        u32 ret = JVQV_ERR;
        if (buf != nullptr) {
            std::memcpy(buf, rec.data(), rec.size());
            JVQV_STMPROC_MSG_S msg{};
            msg.usMsgID = JVQV_STMPROC_MSG_ENC_RAW;
            msg.udwBufId = JVQV_STMPROC_BUF_ENC_FRAME;
            msg.udwHasBuf = 1;
            msg.ulParam1 = reinterpret_cast<u64>(buf);
            msg.ulParam2 = rec.size();
            ret = JVQVStmProcReceiveEncRawStm(&msg);
            JVQVStmProcAdaptRtnBuf(buf, static_cast<u32>(rec.size()), JVQV_STMPROC_BUF_ENC_FRAME);
        }
        CountHeapCallsOnThisThread(false);
        *allocs += HeapCalls(0);
        *cpu += bench::ThreadCpuSeconds() - t0;
        if (ret != 0) {
            std::fprintf(stderr, "encoder %u: a frame of %zu bytes was refused (%u)\n", encNo, rec.size(), ret);
            return false;
        }
        // VLCM takes its queue in order: once this arrived, so did every packet before it,
        // and its queue has room for the next frame's.
        if (g_engine->e.SendValue(TASKIDX_VSPS, TASKIDX_VLCM, kVlcmSync, 0) != 0 ||
            !sptest::WaitCount("VLCM", kVlcmSync, ++syncs)) {
            std::fprintf(stderr, "VLCM did not take its packets\n");
            return false;
        }
    }
    *sent = SentBy(encNo, before);
    return true;
}

// Feeds pkts (without every lossEvery-th) into chn's FEC receive path on this thread; the
// frames the channel gave VDECSTM. cpu and allocs add up the packet path's share.
std::vector<Bytes> Receive(JVQV_STMPROC_RECV_CHN_S *chn, const std::vector<Bytes> &pkts, size_t lossEvery,
                           double *cpu, unsigned long *allocs)
{
    const u32 framesFree = sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME);
    auto framesHome = [&] {
        return nuvi::testing::WaitFor([&] {
            const u32 held = chn->stRawStmInfo.pucRawStmBuf != nullptr ? 1u : 0u;
            return sptest::FreeBuffers(JVQV_STMPROC_BUF_RAW_FRAME) + held == framesFree;
        });
    };
    (void)sptest::TakeFrames();
    // What VSPR does ahead of a Sec6 channel's first packet.
    if (!pkts.empty() && pkts[0].size() >= 4 && JVQVSecDecKind(chn) == JVQV_SEC_DEC_KIND_SEC6) {
        JVQVStmSec6SetFirstRtpSeqNum(chn->stChnPublic.udwChnID, static_cast<u16>(pkts[0][2] << 8 | pkts[0][3]));
    }
    for (size_t i = 0; i < pkts.size(); ++i) {
        if (lossEvery != 0 && (i + 1) % lossEvery == 0) {
            continue;
        }
        const double t0 = bench::ThreadCpuSeconds();
        ResetHeapCalls();
        CountHeapCallsOnThisThread(true);
        auto *buf = static_cast<u8 *>(JVQV_GetBuffer(JVQV_STMPROC_BUF_RECV_RTP, kBufLen));
        if (buf != nullptr) {
            std::memcpy(buf, pkts[i].data(), pkts[i].size());
            (void)JVQVStmSecRtpDecProcess(chn, buf, static_cast<u32>(pkts[i].size()));
        }
        CountHeapCallsOnThisThread(false);
        *allocs += i >= kRecvWarmUp ? HeapCalls(0) : 0;
        *cpu += bench::ThreadCpuSeconds() - t0;
        // A frame's end waits for the sink, so the frame pool never runs dry.
        if (Marker(pkts[i]) && !framesHome()) {
            return {};
        }
    }
    (void)framesHome();
    return sptest::TakeFrames();
}

// Every data group of 14 packets with 10 check packets, as ISA-L computes them.
struct IsalFloor {
    IsalFloor() : tables(32u * kGroupData * kGroupChecks), matrix((kGroupData + kGroupChecks) * kGroupData)
    {
        gf_gen_cauchy1_matrix(matrix.data(), static_cast<int>(kGroupData + kGroupChecks), static_cast<int>(kGroupData));
        ec_init_tables(static_cast<int>(kGroupData), static_cast<int>(kGroupChecks),
                       matrix.data() + kGroupData * kGroupData, tables.data());
        for (auto &c : checks) {
            c.assign(kBufLen, 0);
        }
    }
    // CPU seconds of the parity of every group of the data buffers.
    double Run(const std::vector<std::unique_ptr<u8[]>> &data, const std::vector<Bytes> &packed)
    {
        u8 *src[kGroupData];
        u8 *dst[kGroupChecks];
        for (u32 j = 0; j < kGroupChecks; ++j) {
            dst[j] = checks[j].data();
        }
        const double t0 = bench::ThreadCpuSeconds();
        for (size_t g = 0; g + kGroupData <= data.size(); g += kGroupData) {
            size_t len = 0;
            for (u32 i = 0; i < kGroupData; ++i) {
                src[i] = data[g + i].get();
                len = std::max(len, packed[g + i].size());
            }
            ec_encode_data(static_cast<int>(len), static_cast<int>(kGroupData), static_cast<int>(kGroupChecks),
                           tables.data(), src, dst);
        }
        return bench::ThreadCpuSeconds() - t0;
    }
    std::vector<u8> tables, matrix;
    Bytes checks[kGroupChecks];
};

double Median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// state.range(0): EC mode 3 or 5.
void BM_FecCtrlClip1080p(benchmark::State &state)
{
    if (g_engine == nullptr || g_engine->plainFrames.empty()) {
        state.SkipWithError("ffmpeg or x264 did not make the clip, or the engine did not boot");
        return;
    }
    const u32 cap = static_cast<u32>(state.range(0));
    const u32 encNo = cap == JVQV_SEC_CAP_SEC6 ? 41 : 40;
    JVQV_STMPROC_SEND_CHN_S *chn = SendChannel(encNo, cap);
    if (chn == nullptr) {
        state.SkipWithError("VSPC did not create a send channel with FEC open");
        return;
    }
    const std::vector<Bytes> records = FrameRecords(g_clip, encNo);
    const std::vector<Bytes> &plain = g_engine->plainPackets;
    const double frames = static_cast<double>(g_clip.frames);
    std::vector<std::unique_ptr<u8[]>> isalData;
    for (const Bytes &p : plain) {
        isalData.emplace_back(new u8[kBufLen]());
        std::memcpy(isalData.back().get(), p.data(), p.size());
    }
    IsalFloor isal;
    double sendCpu = 0, isalCpu = 0, recvCpu = 0;
    unsigned long sendAllocs = 0, recvAllocs = 0;
    std::vector<double> ratios;
    std::vector<Bytes> wire;
    size_t rounds = 0;
    for (auto _ : state) {
        double cpu = 0;
        unsigned long allocs = 0;
        std::vector<Bytes> sent;
        if (!SendFrames(encNo, records, &cpu, &allocs, &sent)) {
            state.SkipWithError("a frame was not sent");
            return;
        }
        const double floor = isal.Run(isalData, plain);
        ratios.push_back(floor > 0 ? cpu / floor : 0);
        if (sent.size() < plain.size()) {
            state.SkipWithError("fewer packets left than went in");
            return;
        }
        if (rounds == 0) {
            wire = sent;  // the protected packets of a fresh channel
        } else {
            sendCpu += cpu;
            isalCpu += floor;
            sendAllocs += allocs;
        }
        // The receive side, every repetition on a new channel.
        JVQV_STMPROC_RECV_CHN_S *rx = RecvChannel(cap);
        if (rx == nullptr) {
            state.SkipWithError("VSPC did not create a receive channel");
            return;
        }
        double rcpu = 0;
        unsigned long rallocs = 0;
        const std::vector<Bytes> got = Receive(rx, wire, kLossEvery, &rcpu, &rallocs);
        (void)JVQVStmSecDeleteDec(rx);
        const std::vector<Bytes> &want = g_engine->plainFrames;
        // Either channel may still hold the clip's last frame.
        const size_t n = std::min(want.size(), got.size());
        if (n + 1 < static_cast<size_t>(frames) || std::max(want.size(), got.size()) - n > 1) {
            std::fprintf(stderr, "frames: %zu in, %zu through the plain channel, %zu received of %zu packets\n",
                         g_clip.frames, want.size(), got.size(), wire.size());
            state.SkipWithError("the receive channel gave fewer frames than went in");
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            const bool same = cap == JVQV_SEC_CAP_SEC6 ? WithoutSei(want[i]) == WithoutSei(got[i])
                                                       : sptest::RefOnlyFrame(want[i]) == sptest::RefOnlyFrame(got[i]);
            if (!same) {
                std::fprintf(stderr, "frame %zu: %zu bytes through the plain channel, %zu received\n", i,
                             want[i].size(), got[i].size());
                state.SkipWithError("a received frame differs from the clip's");
                return;
            }
        }
        if (rounds > 0) {
            recvCpu += rcpu;
            recvAllocs += rallocs;
        }
        ++rounds;
    }
    const double counted = rounds > 1 ? static_cast<double>(rounds - 1) : 0;
    const u32 overTime = chn->SecCtrlEncMng.secOverTimeCnt;
    tagJVQV_STMPROC_ENC_PARAM_S del{};
    del.udwEncNo = encNo;
    (void)g_engine->e.Send(TASKIDX_VCODEC, TASKIDX_VSPC, MSG_APP_STMPROC_M3_DELETE_ENC, &del, sizeof(del), 1);
    (void)g_engine->e.SyncVspc();
    if (counted == 0) {
        state.SkipWithError("at least two repetitions: the first warms up");
        return;
    }
    if (sendAllocs != 0 || recvAllocs != 0) {
        std::fprintf(stderr, "allocations on the packet path: send %lu, receive %lu\n", sendAllocs, recvAllocs);
        state.SkipWithError("the packet path allocated");
        return;
    }
    if (overTime != 0) {
        state.SkipWithError("SecOverTimeCnt is not 0");
        return;
    }
    ratios.erase(ratios.begin());
    state.counters["send_cpu_ms_per_frame"] = sendCpu * 1000.0 / (frames * counted);
    state.counters["recv_cpu_ms_per_frame"] = recvCpu * 1000.0 / (frames * counted);
    state.counters["isal_floor_ms_per_frame"] = isalCpu * 1000.0 / (frames * counted);
    state.counters["send_vs_floor"] = Median(ratios);
    state.counters["allocs_per_packet"] = static_cast<double>(sendAllocs + recvAllocs) /
                                          (static_cast<double>(plain.size()) * counted * 2);
    state.counters["packets_per_round"] = static_cast<double>(plain.size());
    state.counters["protected_per_round"] = static_cast<double>(wire.size());
}

int HeapAskerNone(const char *)
{
    return 0;
}

}  // namespace

BENCHMARK(BM_FecCtrlClip1080p)->Arg(JVQV_SEC_CAP_RS)->Arg(JVQV_SEC_CAP_SEC6)->Iterations(6)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    nuvi::testing::TempDir tmp;
    g_clip = MakeClip(tmp.file("clip"));
    nuvi::bench::SetHeapAskers(HeapAskerNone);
    int rc = 1;
    {
        Engine engine;
        g_engine = &engine;
        // The clip through channels without FEC: what the floor codes and the receive side must give.
        constexpr u32 kPlainEnc = 39;
        double cpu = 0;
        unsigned long allocs = 0;
        JVQV_STMPROC_SEND_CHN_S *tx = g_clip.units.empty() ? nullptr : SendChannel(kPlainEnc, 0);
        JVQV_STMPROC_RECV_CHN_S *rx = tx == nullptr ? nullptr : RecvChannel(0);
        if (rx != nullptr && SendFrames(kPlainEnc, FrameRecords(g_clip, kPlainEnc), &cpu, &allocs, &engine.plainPackets)) {
            engine.plainFrames = Receive(rx, engine.plainPackets, 0, &cpu, &allocs);
        }
        std::fprintf(stderr, "clip: %zu frames, %zu units; without FEC %zu packets, %zu frames\n", g_clip.frames,
                     g_clip.units.size(), engine.plainPackets.size(), engine.plainFrames.size());
        rc = bench::RunBenchmarks(argc, argv);
        g_engine = nullptr;
    }
    return rc;
}
