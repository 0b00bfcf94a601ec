// The codec manager's hot paths beside plain peers in one run, each side
// measured in alternation A B A B (bench_pair.h), one core. One section per
// function.
//
// Matrix: one frame of the playback matrix's shape, 158 inputs into 78
// outputs (about 12 inputs per output, every fourth input at -6 dB), the
// inputs handed over in place, beside a plain multiply-accumulate loop over
// the same map into 32-bit accumulators. Both sides produce the same
// frames, which each side checks against the other's.
// Ratio us_per_frame_ratio: the matrix over the loop (target 1.25 at most,
// i.e. at least 0.8 times the loop's speed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "acm_matrix.h"
#include "bench_main.h"
#include "bench_pair.h"

namespace {

/* ---- mixing matrix: one 158 x 78 frame ---- */

constexpr u32 kMtxIn = 158;
constexpr u32 kMtxOut = 78;
constexpr u32 kMtxLen = ACM_MATRIX_FRAME_LEN;

void *BenchMalloc(u32 size)
{
    return std::malloc(size);
}
void BenchFree(void *p)
{
    std::free(p);
}
void BenchTrace(const char *, ...) {}
void NoRelease(u32, u32, void *, u32, void *) {}

struct MatrixRig {
    MatrixRig() : frames(kMtxIn * kMtxLen), gains(kMtxIn, ACM_MATRIX_UNITY_GAIN), routes(kMtxOut),
                  ours(kMtxOut * kMtxLen), peer(kMtxOut * kMtxLen)
    {
        current = this;
        std::mt19937 gen(3);
        std::uniform_int_distribution<int> dist(-2000, 2000);
        for (auto &s : frames) {
            s = static_cast<i16>(dist(gen));
        }
        for (u32 o = 0; o < kMtxOut; o++) {
            for (u32 k = 0; k < kMtxIn; k++) {
                if ((k * 7 + o * 11) % 13 == 0) {
                    routes[o].push_back(k);
                }
            }
        }
        static const u32 reg = AcmMatrixRegCallback(BenchMalloc, BenchFree, BenchTrace);
        (void)reg;
        auto param = std::make_unique<ACM_S_MATRIX_PARAM>();
        std::memset(param.get(), 0, sizeof(*param));
        param->enSampleRate = ACM_MATRIX_SAMPLE_RATE;
        param->ulFrameLen = kMtxLen;
        param->ulInPortNum = kMtxIn;
        for (u32 k = 0; k < kMtxIn; k++) {
            param->astInPort[k] = {k, ACM_MATRIX_PORT_IN, 1, 0, 0, (k % 4 == 0) ? -6.0f : 0.0f, {0, 0},
                                   nullptr, nullptr, "IN"};
        }
        param->ulOutPortNum = kMtxOut;
        for (u32 o = 0; o < kMtxOut; o++) {
            param->astOutPort[o] = {o, ACM_MATRIX_PORT_OUT, 1, 0, 0, 0.0f, {0, 0}, GetBuf, Send, "OUT"};
        }
        if (AcmMatrixCreate(&matrix, param.get()) != ACM_MATRIX_OK) {
            return;
        }
        std::vector<ACM_S_MATRIX_PORT_CFG> inCfg(kMtxIn), outCfg(kMtxOut);
        for (u32 k = 0; k < kMtxIn; k++) {
            inCfg[k] = {ACM_MATRIX_PORT_IN, k, 1, 0, 0, 0};
        }
        for (u32 o = 0; o < kMtxOut; o++) {
            outCfg[o] = {ACM_MATRIX_PORT_OUT, o, 1, 0, 0, 0};
        }
        ACM_S_MATRIX_CFG cfg = {kMtxIn, kMtxOut, inCfg.data(), outCfg.data()};
        std::vector<ACM_S_MATRIX_OUTMAP_ENTRY> entries(kMtxOut);
        for (u32 o = 0; o < kMtxOut; o++) {
            entries[o].ulOutPortIndex = o;
            entries[o].ulInPortNum = static_cast<u32>(routes[o].size());
            for (size_t r = 0; r < routes[o].size(); r++) {
                entries[o].astPair[r] = {routes[o][r], ACM_MATRIX_MAP_ON};
            }
        }
        ACM_S_MATRIX_OUTMAP map = {kMtxOut, entries.data()};
        if (AcmMatrixControl(matrix, ACM_MATRIX_CMD_CONFIG_PORT, &cfg) != ACM_MATRIX_OK ||
            AcmMatrixControl(matrix, ACM_MATRIX_CMD_SET_MAP_TABLE, &map) != ACM_MATRIX_OK) {
            return;
        }
        for (u32 k = 0; k < kMtxIn; k++) {
            ACM_S_MATRIX_INPORT_STATUS st = {};
            st.ulInPortIndex = k;
            if (AcmMatrixControl(matrix, ACM_MATRIX_CMD_GET_INPORT_STATUS, &st) != ACM_MATRIX_OK) {
                return;
            }
            gains[k] = st.lGainVal;
        }
        fill = std::make_unique<ACM_S_MATRIX_INDATA>();
        std::memset(fill.get(), 0, sizeof(*fill));
        fill->ulInportNum = kMtxIn;
        for (u32 k = 0; k < kMtxIn; k++) {
            fill->astInData[k] = {k, frames.data() + k * kMtxLen, kMtxLen, 1, NoRelease, nullptr};
        }
        ready = true;
    }
    ~MatrixRig()
    {
        if (matrix != nullptr) {
            AcmMatrixDelete(matrix);
        }
        current = nullptr;
    }
    MatrixRig(const MatrixRig &) = delete;
    MatrixRig &operator=(const MatrixRig &) = delete;

    bool Ours()
    {
        return AcmMatrixFillData(matrix, fill.get()) == ACM_MATRIX_OK && AcmMatrix_Process(matrix) == ACM_MATRIX_OK;
    }

    // The plain loop: every routed input times its Q13 gain into 32-bit
    // accumulators, clamped once at the end.
    void Peer()
    {
        int32_t acc[kMtxLen];
        for (u32 o = 0; o < kMtxOut; o++) {
            std::fill(acc, acc + kMtxLen, 0);
            for (u32 k : routes[o]) {
                const i16 *x = frames.data() + k * kMtxLen;
                const int32_t g = gains[k];
                for (u32 i = 0; i < kMtxLen; i++) {
                    acc[i] += x[i] * g / 8192;
                }
            }
            i16 *out = peer.data() + o * kMtxLen;
            for (u32 i = 0; i < kMtxLen; i++) {
                out[i] = static_cast<i16>(std::clamp<int32_t>(acc[i], -32768, 32767));
            }
        }
    }

    static u32 GetBuf(u32 out, i16 **buffer, u32 samples)
    {
        if (out >= kMtxOut || samples != kMtxLen) {
            return 1;
        }
        *buffer = current->ours.data() + out * kMtxLen;
        return 0;
    }
    static u32 Send(u32, i16 *, u32)
    {
        return 0;
    }

    static MatrixRig *current;
    bool ready = false;
    void *matrix = nullptr;
    std::vector<i16> frames;
    std::vector<int32_t> gains;
    std::vector<std::vector<u32>> routes;
    std::unique_ptr<ACM_S_MATRIX_INDATA> fill;
    std::vector<i16> ours, peer;
};

MatrixRig *MatrixRig::current = nullptr;

void BM_MatrixFrameVsMacLoop(benchmark::State &state)
{
    MatrixRig rig;
    if (!rig.ready) {
        state.SkipWithError("matrix set-up failed");
        return;
    }
    const int calls = 500;
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "matrix";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        bool ok = bench::TimedCalls(
            calls,
            [&](std::string *e) {
                if (!rig.Ours()) {
                    *e = "fill or process failed";
                    return false;
                }
                benchmark::DoNotOptimize(rig.ours.data());
                return true;
            },
            "us_per_frame", figures, error);
        rig.Peer();
        if (ok && rig.ours != rig.peer) {
            *error = "mixed frames differ from the loop's";
            return false;
        }
        return ok;
    };
    pair.nameB = "mac";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            calls,
            [&](std::string *) {
                rig.Peer();
                benchmark::DoNotOptimize(rig.peer.data());
                return true;
            },
            "us_per_frame", figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
}
BENCHMARK(BM_MatrixFrameVsMacLoop)->Name("one 158 x 78 matrix frame")->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
