// The Sec6 sender on one thread: a 1080p30 4 Mbit/s x264 clip packed by the
// RTP payload module through a sender (window 3, 14 data and 10 check
// packets per group) into a counting send callback, CPU milliseconds of the
// bench thread per frame. Then the parity step timed apart: the sec7 matrix
// encoder's data code over a window of three full 14-block sections beside
// ISA-L's ec_encode_data computing the same ten rows from the same 72
// information rows, interleaved in one run; the case fails when the two
// give different bytes. Counters: MB/s of information rows for both and
// their ratio.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_cpu.h"
#include "bench_fec_clip.h"
#include "bench_main.h"
#include "fec_test_support.h"
#include "jvq_rers_encoder.h"
#include "jvqv_sec6_enc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Check buffers come from a free list over one block; data buffers stay
// the bench's.
constexpr size_t kCheckBufs = 64, kBufLen = 2048;
struct Sink {
    std::unique_ptr<uint8_t[]> block;
    std::vector<uint8_t *> free;
    size_t sent = 0;
    bool isCheck(const uint8_t *b) const { return b >= block.get() && b < block.get() + kCheckBufs * kBufLen; }
};
Sink g_sink;

u32 SinkGet(u32, void **buf, int *len)
{
    if (g_sink.free.empty()) {
        *buf = nullptr;
        return 1;
    }
    *buf = g_sink.free.back();
    g_sink.free.pop_back();
    *len = static_cast<int>(kBufLen);
    return 0;
}

u32 SinkSend(u32, void *buf, int len)
{
    uint8_t *b = static_cast<uint8_t *>(buf);
    if (len > 0) {
        g_sink.sent++;
    }
    if (g_sink.isCheck(b)) {
        g_sink.free.push_back(b);
    }
    return 0;
}

void SinkTrace(const char *, ...) {}

void BM_Sec6SenderClip1080p(benchmark::State &state)
{
    const auto clip = bench::FecClip1080p30();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg or x264 did not make the clip");
        return;
    }
    const std::vector<Bytes> packed = fectest::PackClip(clip);
    const double frames = static_cast<double>(clip.back().au + 1);
    g_sink = Sink{};
    g_sink.block.reset(new uint8_t[kCheckBufs * kBufLen]());
    for (size_t i = 0; i < kCheckBufs; ++i) {
        g_sink.free.push_back(g_sink.block.get() + i * kBufLen);
    }
    std::vector<std::unique_ptr<uint8_t[]>> data;
    for (size_t i = 0; i < packed.size(); ++i) {
        data.emplace_back(new uint8_t[kBufLen]());
    }
    JvqvSec6EncAdapt enc;
    TagSec6EncInitialParam init{ 0, 3, SEC6_ENC_PROTO_H264, SinkTrace };
    TagSec6EncControlParam ctl{};
    if (enc.InitSec6Enc(&init) != 0 || enc.SetRtpBufFunc(SinkGet, SinkSend) != 0) {
        state.SkipWithError("the sender did not initialise");
        return;
    }
    enc.GetSec6Param(&ctl);
    ctl.isOpenFlag = 1;
    for (u32 t = 0; t < SEC6_ENC_PARAM_SETS; ++t) {
        ctl.dataNum[t] = 14;
        ctl.chkNum[t] = 10;
        ctl.cutLen[t] = 1200;
    }
    enc.SetSec6Param(&ctl);
    double cpu = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        // The packets' own bytes, as the packer leaves them.
        for (size_t i = 0; i < packed.size(); ++i) {
            memcpy(data[i].get(), packed[i].data(), packed[i].size());
        }
        const size_t before = g_sink.sent;
        const double t0 = bench::ThreadCpuSeconds();
        for (size_t i = 0; i < packed.size(); ++i) {
            if (enc.DoSec6Enc(data[i].get(), static_cast<int>(packed[i].size()), SEC6_FRM_REF_DEFAULT) != 0) {
                state.SkipWithError("a packet was refused");
                return;
            }
        }
        cpu += bench::ThreadCpuSeconds() - t0;
        rounds++;
        if (g_sink.sent - before < packed.size()) {
            state.SkipWithError("fewer packets left than went in");
            return;
        }
    }
    enc.DeleteSec6Enc();
    state.counters["cpu_ms_per_frame"] = rounds > 0 ? cpu * 1000.0 / (frames * static_cast<double>(rounds)) : 0;
    state.counters["packets_per_round"] = static_cast<double>(packed.size());
}

// Three sections of 14 random blocks of 1188 bytes each (a 1200-byte
// packet's block), then per iteration one more section: ours through the
// encoder, ISA-L's the same ten rows of the section's coefficients.
void BM_Sec6ParityVsIsal(benchmark::State &state)
{
    constexpr unsigned kWs = 3, kK = 24, kR = 24, kData = 14, kChk = 10, kLen = 1500;
    JvqRersEncoder enc;
    const Jvq_v_sec7_encoder_params_t init = { kWs, 8, 0, 0, kR, kK, 0 };
    if (enc.Jvq_v_sec7_encoder_init(init) != 0) {
        state.SkipWithError("the encoder did not initialise");
        return;
    }
    std::mt19937 rng(3);
    // window[d][i]: information row i of the section d back (zero beyond kData).
    std::vector<std::vector<Bytes>> window;
    std::vector<Bytes> ours(kChk, Bytes(kLen)), isal(kChk, Bytes(kLen));
    std::vector<uint8_t *> oursPtr, isalPtr;
    for (unsigned j = 0; j < kChk; ++j) {
        oursPtr.push_back(ours[j].data());
        isalPtr.push_back(isal[j].data());
    }
    std::vector<Bytes> tbls(kWs, Bytes(32u * kWs * kK * kChk));
    for (unsigned s = 0; s < kWs; ++s) {
        Bytes coefs(kWs * kK * kChk);
        for (unsigned j = 0; j < kChk; ++j) {
            for (unsigned x = 0; x < kWs * kK; ++x) {
                coefs[j * kWs * kK + x] = gf_inv(static_cast<unsigned char>((s * kR + j) ^ (120u + x)));
            }
        }
        ec_init_tables(static_cast<int>(kWs * kK), static_cast<int>(kChk), coefs.data(), tbls[s].data());
    }
    unsigned section = 0;
    double oursS = 0, isalS = 0, bytes = 0;
    for (auto _ : state) {
        std::vector<Bytes> rows(kK, Bytes(kLen, 0));
        std::vector<JvqvSec7Block> blocks;
        for (unsigned i = 0; i < kData; ++i) {
            for (unsigned b = 0; b < 1188; ++b) {
                rows[i][b] = static_cast<uint8_t>(rng());
            }
            blocks.push_back(JvqvSec7Block{ rows[i].data(), 0, {} });
        }
        window.insert(window.begin(), rows);
        if (window.size() > kWs) {
            window.pop_back();
        }
        std::vector<uint8_t *> src;
        static const Bytes zeros(kLen, 0);
        for (unsigned d = 0; d < kWs; ++d) {
            for (unsigned i = 0; i < kK; ++i) {
                src.push_back(d < window.size() ? window[d][i].data() : const_cast<uint8_t *>(zeros.data()));
            }
        }
        Jvq_v_sec7_encoder_params_t p = { kWs, 0, kData, kChk, kR, kK, 1188 };
        const auto t0 = Clock::now();
        const int rc = enc.Jvq_v_sec7_encode_data(p, blocks.data(), oursPtr.data(), 256, 256);
        const auto t1 = Clock::now();
        ec_encode_data(static_cast<int>(kLen), static_cast<int>(kWs * kK), static_cast<int>(kChk),
                       tbls[section].data(), src.data(), isalPtr.data());
        const auto t2 = Clock::now();
        if (rc != 0) {
            state.SkipWithError("the encoder refused the section");
            return;
        }
        if (ours != isal) {
            state.SkipWithError("parity rows differ from ec_encode_data");
            return;
        }
        oursS += std::chrono::duration<double>(t1 - t0).count();
        isalS += std::chrono::duration<double>(t2 - t1).count();
        bytes += static_cast<double>(kWs * kK) * kLen;
        section = (section + 1) % kWs;
    }
    const double o = oursS > 0 ? bytes / oursS / 1e6 : 0, i = isalS > 0 ? bytes / isalS / 1e6 : 0;
    state.counters["ours_MBps"] = o;
    state.counters["isal_MBps"] = i;
    state.counters["ratio"] = i > 0 ? o / i : 0;
}

} // namespace

BENCHMARK(BM_Sec6SenderClip1080p)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sec6ParityVsIsal)->Unit(benchmark::kMicrosecond);

NUVI_BENCH_MAIN();
