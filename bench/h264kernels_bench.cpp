// Nanoseconds per call of the hot H.264 pixel kernels, the portable form
// beside the vector form (SSE2 on x86-64) on the same random blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench_main.h"
#include "h264kernels.h"

namespace {

constexpr int kStride = 96;

// A 96 x 64 plane of random samples (fixed seed) and a block in its middle.
struct Planes {
    std::vector<uint8_t> a, b;
    Planes() : a(kStride * 64), b(kStride * 64)
    {
        std::mt19937 gen(58);
        for (auto &v : a) {
            v = uint8_t(gen());
        }
        for (auto &v : b) {
            v = uint8_t(gen());
        }
    }
    uint8_t *A() { return a.data() + 24 * kStride + 24; }
    uint8_t *B() { return b.data() + 24 * kStride + 27; }
};

void Metric(benchmark::State &state, H264K_METRIC_FXN fxn)
{
    Planes p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fxn(p.A(), kStride, p.B(), kStride));
    }
}

void Mc(benchmark::State &state, H264K_MC_LUMA_FXN fxn)
{
    Planes p;
    for (auto _ : state) {
        fxn(p.A(), p.B(), kStride);
        benchmark::ClobberMemory();
    }
}

// Smooth content so that the filters work on most lines.
void FillSmooth(Planes &p)
{
    std::mt19937 gen(58);
    for (size_t i = 0; i < p.a.size(); ++i) {
        p.a[i] = uint8_t(100 + (i % kStride) / 8 + gen() % 3);
    }
}

void Chroma(benchmark::State &state, H264K_MC_CHROMA_FXN fxn)
{
    Planes p;
    for (auto _ : state) {
        fxn(p.A(), p.B(), kStride, 8, 3, 5);
        benchmark::ClobberMemory();
    }
}

// Cb and Cr side by side in one plane, the same fraction as Chroma.
void ChromaPair(benchmark::State &state, H264K_MC_CHROMA_PAIR_FXN fxn)
{
    Planes p;
    for (auto _ : state) {
        fxn(p.A(), p.A() + 16, p.B(), p.B() + 16, kStride, 8, 3, 5);
        benchmark::ClobberMemory();
    }
}

// Luma rows kStride apart, the chroma rows of the same plane half as far.
void CopyMb(benchmark::State &state, H264K_MC_COPY_MB_FXN fxn)
{
    Planes p;
    for (auto _ : state) {
        fxn(p.A(), p.A() + 16, p.A() + 32, p.B(), p.B() + 16, p.B() + 32, kStride);
        benchmark::ClobberMemory();
    }
}

void DeblockLt4(benchmark::State &state, H264K_DEBLOCK_LT4_FXN fxn)
{
    Planes p;
    FillSmooth(p);
    const int8_t tc0[4] = {1, 2, 1, 3};
    for (auto _ : state) {
        fxn(p.A(), kStride, 40, 10, tc0);
        benchmark::ClobberMemory();
    }
}

void DeblockEq4(benchmark::State &state, H264K_DEBLOCK_EQ4_FXN fxn)
{
    Planes p;
    FillSmooth(p);
    for (auto _ : state) {
        fxn(p.A(), kStride, 40, 10);
        benchmark::ClobberMemory();
    }
}

// Cb and Cr edges of one call, the planes side by side.
void DeblockLt4Pair(benchmark::State &state, H264K_DEBLOCK_LT4_PAIR_FXN fxn)
{
    Planes p;
    FillSmooth(p);
    const int8_t tc[4] = {2, 3, 2, 4};
    for (auto _ : state) {
        fxn(p.A(), p.A() + 32, kStride, 40, 10, tc);
        benchmark::ClobberMemory();
    }
}

void PredChroma(benchmark::State &state, H264K_PRED_CHROMA_FXN fxn)
{
    Planes p;
    for (auto _ : state) {
        fxn(p.A(), p.A() + 32, kStride);
        benchmark::ClobberMemory();
    }
}

void Idct(benchmark::State &state, H264K_IDCT_FXN fxn)
{
    Planes p;
    std::vector<int16_t> coef(64);
    std::mt19937 gen(58);
    for (auto &c : coef) {
        c = int16_t(int(gen() % 512) - 256);
    }
    for (auto _ : state) {
        fxn(p.A(), coef.data(), kStride);
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(Metric, Sad16x16_c, WelsSampleSad16x16_c);
BENCHMARK_CAPTURE(Metric, Satd8x8_c, WelsSampleSatd8x8_c);
BENCHMARK_CAPTURE(Metric, Satd8_8x8_vector, WelsSampleSatd8_8x8_AArch64_neon);
BENCHMARK_CAPTURE(Mc, qpel16_mc00_c, McDec_qpel16_mc00_c_ext);
BENCHMARK_CAPTURE(Mc, qpel16_mc00_vector, McDec_qpel16_mc00_neon_ext);
BENCHMARK_CAPTURE(Mc, qpel16_mc11_c, McDec_qpel16_mc11_c_ext);
BENCHMARK_CAPTURE(Mc, qpel16_mc11_vector, McDec_qpel16_mc11_neon_ext);
BENCHMARK_CAPTURE(Mc, qpel16_mc22_c, McDec_qpel16_mc22_c_ext);
BENCHMARK_CAPTURE(Mc, qpel16_mc22_vector, McDec_qpel16_mc22_neon_ext);
BENCHMARK_CAPTURE(Mc, qpel8_mc22_c, McDec_qpel8_mc22_c_ext);
BENCHMARK_CAPTURE(Mc, qpel8_mc22_vector, McDec_qpel8_mc22_neon_ext);
BENCHMARK_CAPTURE(Chroma, chroma_mc8_c, McDec_chroma_mc8_c);
BENCHMARK_CAPTURE(Chroma, chroma_mc8_vector, McDec_chroma_mc8_neon);
BENCHMARK_CAPTURE(ChromaPair, chroma2_mc8_c, McDec_chroma2_mc8_c_ext);
BENCHMARK_CAPTURE(ChromaPair, chroma2_mc8_vector, McDec_chroma2_mc8_neon_ext);
BENCHMARK_CAPTURE(ChromaPair, chroma2_mc4_vector, McDec_chroma2_mc4_neon_ext);
BENCHMARK_CAPTURE(CopyMb, copy_mb_c, McDec_copy_mb_c_ext);
BENCHMARK_CAPTURE(CopyMb, copy_mb_vector, McDec_copy_mb_neon_ext);
BENCHMARK_CAPTURE(DeblockLt4, LumaLt4V_c, DeblockLumaLt4V_c);
BENCHMARK_CAPTURE(DeblockLt4, LumaLt4V_vector, DeblockLumaLt4V_AArch64_neon);
BENCHMARK_CAPTURE(DeblockLt4, LumaLt4H_c, DeblockLumaLt4H_c);
BENCHMARK_CAPTURE(DeblockLt4, LumaLt4H_vector, DeblockLumaLt4H_AArch64_neon);
BENCHMARK_CAPTURE(DeblockEq4, LumaEq4V_c, DeblockLumaEq4V_c);
BENCHMARK_CAPTURE(DeblockEq4, LumaEq4V_vector, DeblockLumaEq4V_AArch64_neon);
BENCHMARK_CAPTURE(DeblockEq4, LumaEq4H_c, DeblockLumaEq4H_c);
BENCHMARK_CAPTURE(DeblockEq4, LumaEq4H_vector, DeblockLumaEq4H_AArch64_neon);
BENCHMARK_CAPTURE(DeblockLt4, ChromaLt4H_c, DeblockChromaLt4H_c_ext);
BENCHMARK_CAPTURE(DeblockLt4, ChromaLt4H_vector, DeblockChromaLt4H_AArch64_neon_ext);
BENCHMARK_CAPTURE(DeblockLt4Pair, ChromaLt4H2_c, DeblockChromaLt4H2_c_ext);
BENCHMARK_CAPTURE(DeblockLt4Pair, ChromaLt4H2_vector, DeblockChromaLt4H2_AArch64_neon_ext);
BENCHMARK_CAPTURE(DeblockLt4Pair, ChromaLt4V2_vector, DeblockChromaLt4V2_AArch64_neon_ext);
BENCHMARK_CAPTURE(PredChroma, ChromaPredDc_c, WelsIChromaPredDc_c_ext);
BENCHMARK_CAPTURE(Idct, Idct4x4_c, IdctResAddPred_c_ext);
BENCHMARK_CAPTURE(Idct, Idct4x4_vector, IdctResAddPred_neon_ext);
BENCHMARK_CAPTURE(Idct, Idct8x8_c, IdctResAddPred8x8_c_ext);
BENCHMARK_CAPTURE(Idct, Idct8x8_vector, IdctResAddPred8x8_neon_ext);

}  // namespace

NUVI_BENCH_MAIN();

// ---- encoder kernels: portable beside vector form -------------------------
#include "h264kernels_enc.h"

namespace {

void EncSad(benchmark::State &state, H264K_METRIC_FXN fxn)
{
    Planes p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fxn(p.A(), kStride, p.B(), kStride));
    }
}

void EncSubDct(benchmark::State &state, H264K_SUB_DCT_FXN fxn)
{
    Planes p;
    alignas(32) int16_t coef[256];
    for (auto _ : state) {
        fxn(coef, p.A(), kStride, p.B(), kStride);
        benchmark::DoNotOptimize(coef);
    }
}

void EncQuant(benchmark::State &state, H264K_QUANT_FXN fxn)
{
    uint16_t mf[16], rnd[16];
    int16_t coef[16];
    for (int i = 0; i < 16; ++i) {
        mf[i] = uint16_t(1000 + 37 * i), rnd[i] = uint16_t(21 + i);
    }
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            coef[i] = int16_t((i * 97) % 301 - 150);
        }
        benchmark::DoNotOptimize(fxn(coef, mf, rnd));
    }
}

void EncAddIDct(benchmark::State &state, H264K_ADD_IDCT_FXN fxn)
{
    Planes p;
    int16_t coef[256];
    for (int i = 0; i < 256; ++i) {
        coef[i] = int16_t((i * 53) % 129 - 64);
    }
    for (auto _ : state) {
        fxn(p.A(), kStride, coef);
        benchmark::DoNotOptimize(p.a.data());
    }
}

BENCHMARK_CAPTURE(EncSad, Sad16x16_c, WelsSampleSad16x16_c);
BENCHMARK_CAPTURE(EncSad, Sad16x16_vector, WelsSampleSad16x16_AArch64_neon);
BENCHMARK_CAPTURE(EncSubDct, SubDctFourFourT4_c, WelsSubDctFourFourT4_c);
BENCHMARK_CAPTURE(EncSubDct, SubDctFourFourT4_vector, WelsSubDctFourFourT4_AArch64_neon);
BENCHMARK_CAPTURE(EncQuant, Quant4x4_c, WelsQuant4x4Ex_c);
BENCHMARK_CAPTURE(EncQuant, Quant4x4_vector, WelsQuant4x4Ex_AArch64_neon);
BENCHMARK_CAPTURE(EncAddIDct, AddIDct16x16K4_c, WelsAddIDct16x16K4_c);
BENCHMARK_CAPTURE(EncAddIDct, AddIDct16x16K4_vector, WelsAddIDct16x16K4_AArch64_neon);

}  // namespace
