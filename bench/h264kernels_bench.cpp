// Nanoseconds per call of the hot H.264 pixel kernels, the portable form
// beside the vector form (SSE2 on x86-64) on the same random blocks,
// interleaved repetition by repetition (bench_pair.h). A repetition runs one
// form kCalls times on fresh planes; what the calls leave (the planes, the
// coefficient buffer and every return value) must be what the portable
// form leaves, run once beforehand off the clock. Kernels with one form
// only are timed alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
#include "h264kernels.h"
#include "h264kernels_enc.h"

namespace {

constexpr int kStride = 96;
constexpr int kCalls = 100000;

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

// Smooth content so that the filters work on most lines.
void FillSmooth(Planes &p)
{
    std::mt19937 gen(58);
    for (size_t i = 0; i < p.a.size(); ++i) {
        p.a[i] = uint8_t(100 + (i % kStride) / 8 + gen() % 3);
    }
}

// What a kernel works on: the planes, a coefficient buffer, and a running
// mix of the values the calls returned.
struct Work {
    Planes p;
    alignas(32) int16_t coef[256] = {};
    uint64_t returned = 0;

    explicit Work(bool smooth, bool randomCoef)
    {
        if (smooth) {
            FillSmooth(p);
        }
        if (randomCoef) {
            std::mt19937 gen(58);
            for (int16_t &c : coef) {
                c = int16_t(int(gen() % 512) - 256);
            }
        }
    }
    bool operator==(const Work &o) const
    {
        return p.a == o.p.a && p.b == o.p.b && memcmp(coef, o.coef, sizeof coef) == 0 && returned == o.returned;
    }
};

// How a family of kernels is set up and called.
struct Family {
    bool smooth = false;
    bool randomCoef = false;
};

template <class Call>
Work RunCalls(const Family &family, Call call, double *ns)
{
    Work w(family.smooth, family.randomCoef);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        call(w);
        benchmark::ClobberMemory();
    }
    if (ns != nullptr) {
        *ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kCalls;
    }
    return w;
}

// The portable form (A) against the vector form (B), both checked against
// the portable form's result.
template <class Call>
void KernelPair(benchmark::State &state, const Family &family, Call portable, Call vector)
{
    const Work expected = RunCalls(family, portable, nullptr);
    const auto side = [&](const Call &call) {
        return [&family, &expected, call](bench::Figures *figures, std::string *error) {
            double ns = 0;
            if (!(RunCalls(family, call, &ns) == expected)) {
                *error = "the result differs from the portable form's";
                return false;
            }
            (*figures)["ns_per_call"] = ns;
            return true;
        };
    };
    bench::Pair pair;
    pair.nameA = "c";
    pair.a = side(portable);
    pair.nameB = "vector";
    pair.b = side(vector);
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

// One form alone.
template <class Call>
void KernelAlone(benchmark::State &state, const Family &family, Call call)
{
    Work w(family.smooth, family.randomCoef);
    for (auto _ : state) {
        call(w);
        benchmark::ClobberMemory();
    }
}

// The calls of each family on a Work.
struct MetricCall {
    H264K_METRIC_FXN fxn;
    void operator()(Work &w) const { w.returned = w.returned * 31 + uint32_t(fxn(w.p.A(), kStride, w.p.B(), kStride)); }
};
struct McCall {
    H264K_MC_LUMA_FXN fxn;
    void operator()(Work &w) const { fxn(w.p.A(), w.p.B(), kStride); }
};
struct ChromaCall {
    H264K_MC_CHROMA_FXN fxn;
    void operator()(Work &w) const { fxn(w.p.A(), w.p.B(), kStride, 8, 3, 5); }
};
// Cb and Cr side by side in one plane, the same fraction as ChromaCall.
struct ChromaPairCall {
    H264K_MC_CHROMA_PAIR_FXN fxn;
    void operator()(Work &w) const { fxn(w.p.A(), w.p.A() + 16, w.p.B(), w.p.B() + 16, kStride, 8, 3, 5); }
};
// Luma rows kStride apart, the chroma rows of the same plane half as far.
struct CopyMbCall {
    H264K_MC_COPY_MB_FXN fxn;
    void operator()(Work &w) const
    {
        fxn(w.p.A(), w.p.A() + 16, w.p.A() + 32, w.p.B(), w.p.B() + 16, w.p.B() + 32, kStride);
    }
};
struct DeblockLt4Call {
    H264K_DEBLOCK_LT4_FXN fxn;
    void operator()(Work &w) const
    {
        static const int8_t tc0[4] = {1, 2, 1, 3};
        fxn(w.p.A(), kStride, 40, 10, tc0);
    }
};
struct DeblockEq4Call {
    H264K_DEBLOCK_EQ4_FXN fxn;
    void operator()(Work &w) const { fxn(w.p.A(), kStride, 40, 10); }
};
// Cb and Cr edges of one call, the planes side by side.
struct DeblockLt4PairCall {
    H264K_DEBLOCK_LT4_PAIR_FXN fxn;
    void operator()(Work &w) const
    {
        static const int8_t tc[4] = {2, 3, 2, 4};
        fxn(w.p.A(), w.p.A() + 32, kStride, 40, 10, tc);
    }
};
struct PredChromaCall {
    H264K_PRED_CHROMA_FXN fxn;
    void operator()(Work &w) const { fxn(w.p.A(), w.p.A() + 32, kStride); }
};
struct IdctCall {
    H264K_IDCT_FXN fxn;
    void operator()(Work &w) const { fxn(w.p.A(), w.coef, kStride); }
};
struct SubDctCall {
    H264K_SUB_DCT_FXN fxn;
    void operator()(Work &w) const { fxn(w.coef, w.p.A(), kStride, w.p.B(), kStride); }
};
struct QuantCall {
    H264K_QUANT_FXN fxn;
    void operator()(Work &w) const
    {
        static const struct Tables {
            uint16_t mf[16], rnd[16];
            Tables()
            {
                for (int i = 0; i < 16; ++i) {
                    mf[i] = uint16_t(1000 + 37 * i), rnd[i] = uint16_t(21 + i);
                }
            }
        } t;
        for (int i = 0; i < 16; ++i) {
            w.coef[i] = int16_t((i * 97) % 301 - 150);
        }
        w.returned = w.returned * 31 + uint32_t(fxn(w.coef, t.mf, t.rnd));
    }
};
const Family kPlain{};
const Family kSmooth{true, false};
const Family kCoef{false, true};

// The add-IDCT pair on the encoder's coefficients, set once per run.
struct AddIDctCoefCall {
    H264K_ADD_IDCT_FXN fxn;
    void operator()(Work &w) const
    {
        if (w.returned == 0) {
            for (int i = 0; i < 256; ++i) {
                w.coef[i] = int16_t((i * 53) % 129 - 64);
            }
            w.returned = 1;
        }
        fxn(w.p.A(), kStride, w.coef);
    }
};

template <class Call>
void RegisterPair(const char *name, const Family &family, Call portable, Call vector)
{
    benchmark::RegisterBenchmark(name, [&family, portable, vector](benchmark::State &state) {
        KernelPair(state, family, portable, vector);
    })->Iterations(1)->UseRealTime();
}

template <class Call>
void RegisterAlone(const char *name, const Family &family, Call call)
{
    benchmark::RegisterBenchmark(name, [&family, call](benchmark::State &state) { KernelAlone(state, family, call); });
}

const bool g_registered = [] {
    RegisterPair("Sad16x16", kPlain, MetricCall{WelsSampleSad16x16_c}, MetricCall{WelsSampleSad16x16_AArch64_neon});
    RegisterAlone("Satd8x8_c", kPlain, MetricCall{WelsSampleSatd8x8_c});
    RegisterAlone("Satd8_8x8_vector", kPlain, MetricCall{WelsSampleSatd8_8x8_AArch64_neon});
    RegisterPair("qpel16_mc00", kPlain, McCall{McDec_qpel16_mc00_c_ext}, McCall{McDec_qpel16_mc00_neon_ext});
    RegisterPair("qpel16_mc11", kPlain, McCall{McDec_qpel16_mc11_c_ext}, McCall{McDec_qpel16_mc11_neon_ext});
    RegisterPair("qpel16_mc22", kPlain, McCall{McDec_qpel16_mc22_c_ext}, McCall{McDec_qpel16_mc22_neon_ext});
    RegisterPair("qpel8_mc22", kPlain, McCall{McDec_qpel8_mc22_c_ext}, McCall{McDec_qpel8_mc22_neon_ext});
    RegisterPair("chroma_mc8", kPlain, ChromaCall{McDec_chroma_mc8_c}, ChromaCall{McDec_chroma_mc8_neon});
    RegisterPair("chroma2_mc8", kPlain, ChromaPairCall{McDec_chroma2_mc8_c_ext},
                 ChromaPairCall{McDec_chroma2_mc8_neon_ext});
    RegisterAlone("chroma2_mc4_vector", kPlain, ChromaPairCall{McDec_chroma2_mc4_neon_ext});
    RegisterPair("copy_mb", kPlain, CopyMbCall{McDec_copy_mb_c_ext}, CopyMbCall{McDec_copy_mb_neon_ext});
    RegisterPair("LumaLt4V", kSmooth, DeblockLt4Call{DeblockLumaLt4V_c}, DeblockLt4Call{DeblockLumaLt4V_AArch64_neon});
    RegisterPair("LumaLt4H", kSmooth, DeblockLt4Call{DeblockLumaLt4H_c}, DeblockLt4Call{DeblockLumaLt4H_AArch64_neon});
    RegisterPair("LumaEq4V", kSmooth, DeblockEq4Call{DeblockLumaEq4V_c}, DeblockEq4Call{DeblockLumaEq4V_AArch64_neon});
    RegisterPair("LumaEq4H", kSmooth, DeblockEq4Call{DeblockLumaEq4H_c}, DeblockEq4Call{DeblockLumaEq4H_AArch64_neon});
    RegisterPair("ChromaLt4H", kSmooth, DeblockLt4Call{DeblockChromaLt4H_c_ext},
                 DeblockLt4Call{DeblockChromaLt4H_AArch64_neon_ext});
    RegisterPair("ChromaLt4H2", kSmooth, DeblockLt4PairCall{DeblockChromaLt4H2_c_ext},
                 DeblockLt4PairCall{DeblockChromaLt4H2_AArch64_neon_ext});
    RegisterAlone("ChromaLt4V2_vector", kSmooth, DeblockLt4PairCall{DeblockChromaLt4V2_AArch64_neon_ext});
    RegisterAlone("ChromaPredDc_c", kPlain, PredChromaCall{WelsIChromaPredDc_c_ext});
    RegisterPair("Idct4x4", kCoef, IdctCall{IdctResAddPred_c_ext}, IdctCall{IdctResAddPred_neon_ext});
    RegisterPair("Idct8x8", kCoef, IdctCall{IdctResAddPred8x8_c_ext}, IdctCall{IdctResAddPred8x8_neon_ext});
    RegisterPair("SubDctFourFourT4", kPlain, SubDctCall{WelsSubDctFourFourT4_c},
                 SubDctCall{WelsSubDctFourFourT4_AArch64_neon});
    RegisterPair("Quant4x4", kPlain, QuantCall{WelsQuant4x4Ex_c}, QuantCall{WelsQuant4x4Ex_AArch64_neon});
    RegisterPair("AddIDct16x16K4", kPlain, AddIDctCoefCall{WelsAddIDct16x16K4_c},
                 AddIDctCoefCall{WelsAddIDct16x16K4_AArch64_neon});
    return true;
}();

}  // namespace

NUVI_BENCH_MAIN();
