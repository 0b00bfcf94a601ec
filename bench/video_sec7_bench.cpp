// The matrix recovery code beside ISA-L, interleaved in one run on one core
// (k 24, r 10, WS 3, BS 6, 1500-byte cells): each iteration codes the same
// group both ways, times each, and the case fails when the two give
// different bytes.
// - encode: the codec's parity rows of one frame against ec_encode_data over
//   the window's 3k data rows with the same Cauchy rows;
// - decode with 2..10 of the newest frame's data packets lost and its 10
//   parities received: the codec's decode (parity reduction, system, solve)
//   against ISA-L's recipe, the survivors' 3k x 3k matrix inverted with
//   gf_invert_matrix and the lost rows times the received blocks through
//   ec_encode_data (ratio), and beside that multiplication alone (ratio_mul).
// - the Sec6 receiver on a 1080p30 4 Mbit/s x264 clip through the Sec6
//   sender (window 3, 14 + 10), one data packet of every group lost: CPU
//   per frame of the receiver's intake, recovery and output.
// Counters: MB/s of window data for ours and ISA-L, and their ratios. ISA-L's
// encode tables of the three sections are made once, outside the timing.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_main.h"
#include "matrix_fr_codec.h"
#ifdef NUVI_SEC7_BENCH_RECEIVER
#include "bench_cpu.h"
#include "bench_fec_clip.h"
#include "sec6_dec_test_support.h"
#include "sec6_enc_test_support.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<u8>;
constexpr u32 kK = 24;
constexpr u32 kR = 10;
constexpr u32 kWs = 3;
constexpr u32 kBs = 6;
constexpr u32 kCell = 1500;
constexpr u32 kCols = kWs * kK;

TCodecParamMap Map()
{
    return { { "GaloisFieldExtensionDegree", "8" }, { "InfoPacketsPerFrame", std::to_string(kK) },
             { "ParityPacketsPerFrame", std::to_string(kR) }, { "WindowSize", std::to_string(kWs) },
             { "BackwardSteps", std::to_string(kBs) }, { "CodecType", "matrix_fr" } };
}

// Codec and buffer of one end, in the frame cycle.
struct End {
    std::unique_ptr<TCodec> codec;
    TCircleVoidBuffer3D buffer;
    bool ok = false;
    End()
    {
        int st = -1;
        int bst = -1;
        codec = std::make_unique<TCodec>(Map(), &st);
        buffer.init(kWs + kBs, kK + kR, kCell, &bst);
        ok = st == 0 && bst == 0;
    }
    void Tick()
    {
        buffer.tickCol();
        codec->tickSect();
    }
};

// The last WS frames' data, newest first, as ISA-L's 3k source rows.
struct Window {
    std::vector<std::vector<Bytes>> frames; // [age][i]
    std::mt19937 rng{ 77 };
    Window() : frames(kWs, std::vector<Bytes>(kK, Bytes(kCell, 0))) {}
    const std::vector<Bytes> &Next()
    {
        frames.pop_back();
        std::vector<Bytes> f(kK, Bytes(kCell));
        for (auto &b : f) {
            for (auto &x : b) {
                x = (u8)rng();
            }
        }
        frames.insert(frames.begin(), f);
        return frames.front();
    }
    u8 *Src(u32 x) { return frames[x / kK][x % kK].data(); }
};

u8 Coef(u32 section, u32 j, u32 x) { return (u8)MatrixFRCauchyCoef(section * kR + j, x); }

double MBps(double bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

void Report(benchmark::State &state, double bytes, double oursS, double isalS)
{
    const double o = MBps(bytes, oursS);
    const double i = MBps(bytes, isalS);
    state.counters["ours_MBps"] = o;
    state.counters["isal_MBps"] = i;
    state.counters["ratio"] = i > 0 ? o / i : 0;
}

void BM_Sec7Encode(benchmark::State &state)
{
    End tx;
    if (!tx.ok) {
        state.SkipWithError("codec did not build");
        return;
    }
    Window win;
    std::vector<Bytes> isal(kR, Bytes(kCell));
    std::vector<u8 *> isalPtr;
    for (auto &b : isal) {
        isalPtr.push_back(b.data());
    }
    // ISA-L's tables of the three sections, made once.
    std::vector<Bytes> tables(kWs, Bytes(32u * kCols * kR));
    for (u32 s = 0; s < kWs; ++s) {
        Bytes a(kR * kCols);
        for (u32 j = 0; j < kR; ++j) {
            for (u32 x = 0; x < kCols; ++x) {
                a[j * kCols + x] = Coef(s, j, x);
            }
        }
        ec_init_tables((int)kCols, (int)kR, a.data(), tables[s].data());
    }
    std::vector<u8 *> src(kCols);
    double oursS = 0, isalS = 0, bytes = 0;
    u32 section = 0;
    for (auto _ : state) {
        const std::vector<Bytes> &f = win.Next();
        for (u32 i = 0; i < kK; ++i) {
            memcpy(tx.buffer.cell(0, i), f[i].data(), kCell);
        }
        for (u32 x = 0; x < kCols; ++x) {
            src[x] = win.Src(x);
        }
        auto t0 = Clock::now();
        tx.codec->encode(&tx.buffer, kCell, kR);
        auto t1 = Clock::now();
        ec_encode_data((int)kCell, (int)kCols, (int)kR, tables[section].data(), src.data(), isalPtr.data());
        auto t2 = Clock::now();
        oursS += std::chrono::duration<double>(t1 - t0).count();
        isalS += std::chrono::duration<double>(t2 - t1).count();
        bytes += (double)kCols * kCell;
        for (u32 j = 0; j < kR; ++j) {
            if (memcmp(tx.buffer.cell(0, kK + j), isal[j].data(), kCell) != 0) {
                state.SkipWithError("parities differ from ec_encode_data");
                return;
            }
        }
        tx.Tick();
        section = (section + 1) % kWs;
    }
    Report(state, bytes, oursS, isalS);
}

void BM_Sec7Decode(benchmark::State &state)
{
    const u32 losses = (u32)state.range(0);
    End tx;
    End rx;
    if (!tx.ok || !rx.ok) {
        state.SkipWithError("codec did not build");
        return;
    }
    Window win;
    std::vector<Bytes> isalOut(losses, Bytes(kCell));
    std::vector<u8 *> isalDst;
    for (auto &b : isalOut) {
        isalDst.push_back(b.data());
    }
    Bytes m(kCols * kCols), inv(kCols * kCols), rows(losses * kCols), tables(32u * kCols * losses);
    std::vector<u8 *> survivors(kCols);
    double oursS = 0, isalS = 0, isalMulS = 0, bytes = 0;
    u32 section = 0;
    bool first = true;
    for (auto _ : state) {
        const std::vector<Bytes> &f = win.Next();
        for (u32 i = 0; i < kK; ++i) {
            memcpy(tx.buffer.cell(0, i), f[i].data(), kCell);
        }
        tx.codec->encode(&tx.buffer, kCell, kR);
        if (!first) {
            rx.Tick();
        }
        first = false;
        // The receiver gets the frame without data rows 0..losses-1.
        for (u32 i = 0; i < kK; ++i) {
            if (i < losses) {
                rx.buffer.erasure(0, i) = 1;
            } else {
                memcpy(rx.buffer.cell(0, i), f[i].data(), kCell);
            }
        }
        rx.buffer.ersPerCol(0) = losses;
        for (u32 j = 0; j < kR; ++j) {
            memcpy(rx.buffer.cell(0, kK + j), tx.buffer.cell(0, kK + j), kCell);
        }
        rx.buffer.parityCount(0) = kR;
        // ISA-L's survivors: the window's data rows but the lost ones, then
        // the first `losses` parities.
        u32 row = 0;
        memset(m.data(), 0, m.size());
        for (u32 x = 0; x < kCols; ++x) {
            if (x < losses) {
                continue;
            }
            m[row * kCols + x] = 1;
            survivors[row++] = win.Src(x);
        }
        for (u32 j = 0; j < losses; ++j, ++row) {
            for (u32 x = 0; x < kCols; ++x) {
                m[row * kCols + x] = Coef(section, j, x);
            }
            survivors[row] = tx.buffer.cell(0, kK + j);
        }

        auto t0 = Clock::now();
        const int st = rx.codec->decode(&rx.buffer, kCell);
        auto t1 = Clock::now();
        gf_invert_matrix(m.data(), inv.data(), (int)kCols);
        for (u32 l = 0; l < losses; ++l) {
            memcpy(&rows[l * kCols], &inv[l * kCols], kCols);
        }
        ec_init_tables((int)kCols, (int)losses, rows.data(), tables.data());
        auto t2 = Clock::now();
        ec_encode_data((int)kCell, (int)kCols, (int)losses, tables.data(), survivors.data(), isalDst.data());
        auto t3 = Clock::now();
        oursS += std::chrono::duration<double>(t1 - t0).count();
        isalS += std::chrono::duration<double>(t3 - t1).count();
        isalMulS += std::chrono::duration<double>(t3 - t2).count();
        bytes += (double)kCols * kCell;
        for (u32 l = 0; l < losses; ++l) {
            if (st != 0 || memcmp(rx.buffer.cell(0, l), f[l].data(), kCell) != 0 || isalOut[l] != f[l]) {
                state.SkipWithError("recovered bytes differ");
                return;
            }
        }
        tx.Tick();
        section = (section + 1) % kWs;
    }
    Report(state, bytes, oursS, isalS);
    // Beside ISA-L's multiplication alone (rows already inverted).
    state.counters["isal_mul_MBps"] = MBps(bytes, isalMulS);
    state.counters["ratio_mul"] = isalMulS > 0 && oursS > 0 ? isalMulS / oursS : 0;
}

#ifdef NUVI_SEC7_BENCH_RECEIVER
void BM_Sec6ReceiverClip1080p(benchmark::State &state)
{
    const auto clip = bench::FecClip1080p30();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg or x264 did not make the clip");
        return;
    }
    const std::vector<Bytes> packed = fectest::PackClip(clip);
    const double frames = static_cast<double>(clip.back().au + 1);
    std::vector<Bytes> wire;
    {
        sec6test::Sender s(0, SEC6_ENC_PROTO_H264, kWs, 256);
        if (s.initRc != 0 || s.Set(1, 14, 10) != 0) {
            state.SkipWithError("the sender did not initialise");
            return;
        }
        for (const Bytes &p : packed) {
            s.Feed(p);
        }
        s.enc->DeleteSec6Enc();
        wire = s.wire;
    }
    // One data packet of every group with check packets is lost.
    std::vector<bool> lost(wire.size(), false);
    for (const auto &g : sec6test::SplitGroups(wire, false)) {
        if (!g.checks.empty() && g.data.size() > 6) {
            lost[g.data[6]] = true;
        }
    }
    double cpu = 0;
    size_t rounds = 0, out = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rx = std::make_unique<sec6rx::Rx>(2, 12, 400);
        rx->dec->Sec6SetPreSendRealSeq(fectest::Seq(wire[0]));
        state.ResumeTiming();
        const double t0 = bench::ThreadCpuSeconds();
        for (size_t i = 0; i < wire.size(); ++i) {
            if (!lost[i]) {
                rx->Feed(wire[i]);
            }
        }
        cpu += bench::ThreadCpuSeconds() - t0;
        rounds++;
        state.PauseTiming();
        rx->dec->Sec6DecChannelDelete();
        out = rx->out.size();
        rx.reset();
        state.ResumeTiming();
    }
    if (out + 20 < packed.size()) {
        state.SkipWithError("data packets were not repaired");
        return;
    }
    state.counters["cpu_ms_per_frame"] = rounds > 0 ? cpu * 1000.0 / (frames * static_cast<double>(rounds)) : 0;
    state.counters["packets_out"] = static_cast<double>(out);
}
BENCHMARK(BM_Sec6ReceiverClip1080p)->Iterations(5)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Sec7Encode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sec7Decode)->DenseRange(2, 10, 2)->Unit(benchmark::kMicrosecond);

} // namespace

NUVI_BENCH_MAIN();
