// RS FEC encode and 2t-loss decode beside ISA-L, interleaved in one run on one
// core: each iteration codes the same group both ways, times each, and the
// case fails when the two give different bytes. Counters: MB/s of data for
// ours and ISA-L's ec_encode_data, and their ratio.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench_main.h"
#include "ec_rs_code.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
constexpr size_t kL = 1200;

// The systematic code as ISA-L's matrix: rows 0..k-1 identity, row k + j the
// x^(2t-1-j) coefficients of x^(k+2t-1-i) mod g(x).
Bytes FullMatrix(int k, int twoT) {
    int16_t logs[EC_RS_MAX_CHK_NUM];
    EcRsGenPolyLogs(static_cast<uint32_t>(twoT), logs);
    Bytes g(static_cast<size_t>(twoT + 1), 1);
    for (int i = 0; i < twoT; ++i) {
        g[static_cast<size_t>(i)] = EcRsPow(logs[i]);
    }
    Bytes m(static_cast<size_t>((k + twoT) * k), 0);
    for (int i = 0; i < k; ++i) {
        m[static_cast<size_t>(i * k + i)] = 1;
        Bytes r(static_cast<size_t>(k + twoT), 0);
        r[static_cast<size_t>(k + twoT - 1 - i)] = 1;
        for (int d = k + twoT - 1; d >= twoT; --d) {
            const uint8_t c = r[static_cast<size_t>(d)];
            for (int e = 0; c != 0 && e <= twoT; ++e) {
                r[static_cast<size_t>(d - twoT + e)] ^= gf_mul(c, g[static_cast<size_t>(e)]);
            }
        }
        for (int j = 0; j < twoT; ++j) {
            m[static_cast<size_t>((k + j) * k + i)] = r[static_cast<size_t>(twoT - 1 - j)];
        }
    }
    return m;
}

struct Group {
    int k, twoT;
    std::vector<Bytes> data, ours, isal;
    std::vector<uint8_t *> dataPtr, oursPtr, isalPtr;
    Bytes matrix, tbls;
    int16_t logs[EC_RS_MAX_CHK_NUM];

    Group(int k_, int twoT_) : k(k_), twoT(twoT_) {
        std::mt19937 rng(static_cast<unsigned>(k * 100 + twoT));
        data.assign(static_cast<size_t>(k), Bytes(kL));
        for (auto &d : data) {
            for (auto &b : d) {
                b = static_cast<uint8_t>(rng());
            }
            dataPtr.push_back(d.data());
        }
        ours.assign(static_cast<size_t>(twoT), Bytes(kL));
        isal.assign(static_cast<size_t>(twoT), Bytes(kL));
        for (int j = 0; j < twoT; ++j) {
            oursPtr.push_back(ours[static_cast<size_t>(j)].data());
            isalPtr.push_back(isal[static_cast<size_t>(j)].data());
        }
        EcRsGenPolyLogs(static_cast<uint32_t>(twoT), logs);
        matrix = FullMatrix(k, twoT);
        tbls.resize(static_cast<size_t>(32 * k * twoT));
        ec_init_tables(k, twoT, matrix.data() + k * k, tbls.data());
    }

    void EncodeOurs() {
        for (auto *p : oursPtr) {
            memset(p, 0, kL);
        }
        for (int i = 0; i < k; ++i) {
            EcRsEncodeStep(oursPtr.data(), static_cast<uint32_t>(twoT), logs, dataPtr[static_cast<size_t>(i)],
                           kL, kL);
        }
    }
    // the step rotates the check pointers: compare in check order
    bool Same() const {
        for (int j = 0; j < twoT; ++j) {
            if (memcmp(oursPtr[static_cast<size_t>(j)], isalPtr[static_cast<size_t>(j)], kL) != 0) {
                return false;
            }
        }
        return true;
    }
    void EncodeIsal() {
        ec_encode_data(static_cast<int>(kL), k, twoT, tbls.data(), dataPtr.data(), isalPtr.data());
    }
};

double MBps(double bytes, double seconds) {
    return seconds > 0 ? bytes / seconds / 1e6 : 0;
}

void Report(benchmark::State &state, double bytes, double oursS, double isalS) {
    const double o = MBps(bytes, oursS), i = MBps(bytes, isalS);
    state.counters["ours_MBps"] = o;
    state.counters["isal_MBps"] = i;
    state.counters["ratio"] = i > 0 ? o / i : 0;
}

void BM_RsEncode(benchmark::State &state) {
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double oursS = 0, isalS = 0, bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        g.EncodeOurs();
        auto t1 = Clock::now();
        g.EncodeIsal();
        auto t2 = Clock::now();
        oursS += std::chrono::duration<double>(t1 - t0).count();
        isalS += std::chrono::duration<double>(t2 - t1).count();
        bytes += static_cast<double>(g.k) * kL;
        if (!g.Same()) {
            state.SkipWithError("parities differ from ec_encode_data");
            return;
        }
    }
    Report(state, bytes, oursS, isalS);
}

// The first 2t data packets lost, the worst case for both.
void BM_RsDecode(benchmark::State &state) {
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int k = g.k, twoT = g.twoT, n = k + twoT;
    g.EncodeOurs();
    std::vector<Bytes> word(g.data);
    for (auto *p : g.oursPtr) {
        word.emplace_back(p, p + kL);
    }
    std::vector<int32_t> lost;
    for (int i = 0; i < twoT; ++i) {
        lost.push_back(i);
    }
    std::vector<Bytes> oursWord(word), isalOut(static_cast<size_t>(twoT), Bytes(kL));
    std::vector<uint8_t *> oursPtr, isalSrc, isalDst;
    for (auto &w : oursWord) {
        oursPtr.push_back(w.data());
    }
    for (int i = twoT; i < n; ++i) {
        isalSrc.push_back(word[static_cast<size_t>(i)].data());
    }
    for (auto &o : isalOut) {
        isalDst.push_back(o.data());
    }
    Bytes sub(static_cast<size_t>(k * k)), inv(static_cast<size_t>(k * k)), dec(static_cast<size_t>(twoT * k));
    Bytes tbls(static_cast<size_t>(32 * k * twoT));
    double oursS = 0, isalS = 0, bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < twoT; ++i) {
            memset(oursPtr[static_cast<size_t>(i)], 0, kL);
        }
        auto t0 = Clock::now();
        EcRsSolve s;
        EcRsSolveBuild(&s, static_cast<uint32_t>(n), static_cast<uint32_t>(twoT), lost.data(),
                       static_cast<uint32_t>(lost.size()));
        EcRsSolveApply(&s, oursPtr.data(), kL);
        auto t1 = Clock::now();
        // ISA-L: invert the surviving rows, keep the lost ones' rows
        for (int r = 0; r < k; ++r) {
            memcpy(&sub[static_cast<size_t>(r * k)], &g.matrix[static_cast<size_t>((r + twoT) * k)],
                   static_cast<size_t>(k));
        }
        gf_invert_matrix(sub.data(), inv.data(), k);
        memcpy(dec.data(), inv.data(), static_cast<size_t>(twoT * k));
        ec_init_tables(k, twoT, dec.data(), tbls.data());
        ec_encode_data(static_cast<int>(kL), k, twoT, tbls.data(), isalSrc.data(), isalDst.data());
        auto t2 = Clock::now();
        oursS += std::chrono::duration<double>(t1 - t0).count();
        isalS += std::chrono::duration<double>(t2 - t1).count();
        bytes += static_cast<double>(k) * kL;
        for (int i = 0; i < twoT; ++i) {
            if (oursWord[static_cast<size_t>(i)] != word[static_cast<size_t>(i)] ||
                isalOut[static_cast<size_t>(i)] != word[static_cast<size_t>(i)]) {
                state.SkipWithError("recovered bytes differ");
                return;
            }
        }
    }
    Report(state, bytes, oursS, isalS);
}

BENCHMARK(BM_RsEncode)->Args({10, 4})->Args({40, 12})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RsDecode)->Args({10, 4})->Args({40, 12})->Unit(benchmark::kMicrosecond);

} // namespace

NUVI_BENCH_MAIN();
