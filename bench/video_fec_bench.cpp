// RS FEC encode and 2t-loss decode beside ISA-L, interleaved in one run on one
// core: each iteration codes the same group both ways, times each, and the
// case fails when the two give different bytes. Counters: MB/s of data for
// ours and ISA-L's ec_encode_data, and their ratio. Then a 1080p30 4 Mbit/s
// x264 clip packed by the RTP payload module through a whole RS encoder
// channel and decoder channel (the latter once without loss, its output
// checked against the loss simulator's, and once under seeded 2 % loss):
// CPU milliseconds of the bench thread per frame.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "bench_main.h"
#include "ec_rs_code.h"
#include "fec_test_support.h"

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

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void BM_RsClip1080p(benchmark::State &state) {
    constexpr double kSeconds = 4.0;
    const std::vector<fectest::ClipUnit> clip = fectest::MakeClipUnits("1920x1080", kSeconds, "4M");
    if (clip.empty()) {
        state.SkipWithError("ffmpeg or x264 did not make the clip");
        return;
    }
    const double frames = static_cast<double>(clip.back().au + 1);
    const tagEcEncInitParams enc = fectest::EncParams(2, 2, VID_EC_MODE_RS);
    const tagEcDecInitParams dec = fectest::DecParams(14, 2);
    const fectest::SimResult ref = fectest::RunLossSim(clip, enc, dec, [](size_t) { return false; });
    std::set<size_t> lost;
    const std::vector<bool> drops = fectest::SeededDrops(ref.wire.size(), 0.02, 7);
    for (size_t i = 0; i < drops.size(); ++i) {
        if (drops[i]) {
            lost.insert(i);
        }
    }
    double encS = 0, decS = 0, lossyS = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        fectest::Pool pool(512);
        double t0 = ThreadCpuSeconds();
        std::vector<Bytes> wire;
        bool fed = true;
        {
            // An aggregation packet leaves unprotected, with the RS coder's own code.
            fectest::EncChan chan(pool, enc);
            for (const Bytes &b : ref.packed) {
                const u32 rc = chan.Feed(b);
                fed = fed && (rc == 0 || rc == VID_EC_ERR_RS_PACKET);
            }
            wire = chan.sent;
        }
        double t1 = ThreadCpuSeconds();
        const std::vector<fectest::Sent> out = fectest::DecodeAll(dec, wire, {}, pool);
        double t2 = ThreadCpuSeconds();
        const std::vector<fectest::Sent> lossy = fectest::DecodeAll(dec, wire, lost, pool);
        double t3 = ThreadCpuSeconds();
        if (!fed || wire != ref.wire || out.size() != ref.out.size()) {
            state.SkipWithError("the channels did not give the loss simulator's packets");
            return;
        }
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i].bytes != ref.out[i].bytes) {
                state.SkipWithError("a decoded packet differs from the loss simulator's");
                return;
            }
        }
        if (lossy.size() + lost.size() < out.size()) {
            state.SkipWithError("the lossy decode handed on fewer packets than arrived");
            return;
        }
        encS += t1 - t0;
        decS += t2 - t1;
        lossyS += t3 - t2;
        rounds++;
    }
    const double perFrame = 1e3 / (frames * static_cast<double>(rounds));
    state.counters["encode_cpu_ms_per_frame"] = encS * perFrame;
    state.counters["decode_cpu_ms_per_frame"] = decS * perFrame;
    state.counters["decode_2pct_loss_cpu_ms_per_frame"] = lossyS * perFrame;
    state.counters["wire_packets"] = static_cast<double>(ref.wire.size());
}

BENCHMARK(BM_RsEncode)->Args({10, 4})->Args({40, 12})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RsDecode)->Args({10, 4})->Args({40, 12})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RsClip1080p)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

NUVI_BENCH_MAIN();
