// RS FEC encode and 2t-loss decode beside ISA-L in one run on one core,
// alternated A B A B (bench_pair.h): one repetition of a side codes a few
// thousand groups of 1200-byte packets, checks the bytes against the
// group's known parities (or lost packets) and gives MB/s of data; the case
// reports each side's median and the median of the per-repetition ratios
// ours / ISA-L (MBps_ratio). The decode runs whole (the solve of the loss
// pattern made, then applied) and as its multiply alone. Packets and check vectors sit as the encoder
// meets them: 2048-byte buffers of one pool block, payloads 12 bytes in.
// Then a 1080p30 4 Mbit/s x264 clip packed by the RTP payload module
// through a whole RS encoder channel and decoder channel (the latter once
// without loss, its output checked against the loss simulator's, and once
// under seeded 2 % loss): CPU milliseconds of the bench thread per frame.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_pair.h"
#include "ec_rs_code.h"
#include "fec_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
constexpr size_t kL = 1200;
constexpr size_t kRtpHead = 12;
constexpr int kRepetitions = 15;
// data bytes times 2t per repetition of a side: about 2 ms of either side
constexpr double kWorkPerRepetition = 2e8;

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

// Buffers of one block, 2048 bytes each, as an engine pool hands them out
// (all at one alignment).
class PoolBlock {
public:
    explicit PoolBlock(size_t n) : block_(static_cast<uint8_t *>(std::malloc(n * EC_RS_MAX_SYM_LEN))), n_(n) {}
    ~PoolBlock() { std::free(block_); }
    PoolBlock(const PoolBlock &) = delete;
    PoolBlock &operator=(const PoolBlock &) = delete;
    uint8_t *Buf(size_t i) const { return block_ + i * EC_RS_MAX_SYM_LEN; }
    bool Ok() const { return block_ != nullptr && n_ > 0; }

private:
    uint8_t *block_;
    size_t n_;
};

struct Group {
    int k, twoT;
    PoolBlock pool; // k RTP packets, then ours' and ISA-L's 2t check vectors
    std::vector<uint8_t *> dataPtr, oursPtr, isalPtr;
    std::vector<Bytes> parity; // the group's parities, in check order
    Bytes matrix, tbls;
    int16_t logs[EC_RS_MAX_CHK_NUM];
    int groups; // per repetition

    Group(int k_, int twoT_) : k(k_), twoT(twoT_), pool(static_cast<size_t>(k_ + 2 * twoT_)) {
        std::mt19937 rng(static_cast<unsigned>(k * 100 + twoT));
        for (int i = 0; i < k; ++i) {
            uint8_t *payload = pool.Buf(static_cast<size_t>(i)) + kRtpHead;
            for (size_t b = 0; b < kL; ++b) {
                payload[b] = static_cast<uint8_t>(rng());
            }
            dataPtr.push_back(payload);
        }
        for (int j = 0; j < twoT; ++j) {
            oursPtr.push_back(pool.Buf(static_cast<size_t>(k + j)));
            isalPtr.push_back(pool.Buf(static_cast<size_t>(k + twoT + j)));
        }
        EcRsGenPolyLogs(static_cast<uint32_t>(twoT), logs);
        matrix = FullMatrix(k, twoT);
        tbls.resize(static_cast<size_t>(32 * k * twoT));
        ec_init_tables(k, twoT, matrix.data() + k * k, tbls.data());
        EncodeIsal();
        for (uint8_t *p : isalPtr) {
            parity.emplace_back(p, p + kL);
        }
        groups = static_cast<int>(kWorkPerRepetition / (static_cast<double>(k) * kL * twoT)) + 1;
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
    void EncodeIsal() {
        ec_encode_data(static_cast<int>(kL), k, twoT, tbls.data(), dataPtr.data(), isalPtr.data());
    }
    // the step rotates the check pointers: compare in check order
    bool Same(const std::vector<uint8_t *> &got) const {
        for (int j = 0; j < twoT; ++j) {
            if (memcmp(got[static_cast<size_t>(j)], parity[static_cast<size_t>(j)].data(), kL) != 0) {
                return false;
            }
        }
        return true;
    }
};

// One repetition of a side: n codings of the group, then the check.
bool Repetition(const Group &g, int n, const std::function<void()> &code, const std::function<bool()> &same,
                bench::Figures *figures, std::string *error) {
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        code();
    }
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!same()) {
        *error = "the bytes differ from the group's";
        return false;
    }
    (*figures)["MBps"] = s > 0 ? static_cast<double>(n) * g.k * kL / s / 1e6 : 0;
    return true;
}

void BM_RsEncode(benchmark::State &state) {
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!g.pool.Ok()) {
        state.SkipWithError("no pool block");
        return;
    }
    bench::Pair pair;
    pair.nameA = "ours";
    pair.a = [&](bench::Figures *f, std::string *e) {
        return Repetition(g, g.groups, [&] { g.EncodeOurs(); }, [&] { return g.Same(g.oursPtr); }, f, e);
    };
    pair.nameB = "isal";
    pair.b = [&](bench::Figures *f, std::string *e) {
        for (auto *p : g.isalPtr) {
            memset(p, 0xEE, kL);
        }
        return Repetition(g, g.groups, [&] { g.EncodeIsal(); }, [&] { return g.Same(g.isalPtr); }, f, e);
    };
    pair.repetitions = kRepetitions;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

// The first 2t data packets lost, the worst case for both: ours builds the
// solve of the loss pattern and applies it; ISA-L inverts the survivors'
// rows (gf_invert_matrix), makes its tables and multiplies (ec_encode_data).
struct Lost {
    const Group &g;
    int n;
    std::vector<uint8_t *> word; // ours: k data then 2t checks, the lost ones written
    std::vector<uint8_t *> isalSrc, isalDst;
    std::vector<int32_t> lost;
    Bytes sub, inv, dec, tbls;
    EcRsSolve solve{};
    PoolBlock out; // ours' and ISA-L's rebuilt packets
    int decodes;   // per repetition: a decode costs several encodes

    explicit Lost(const Group &group)
        : g(group), n(group.k + group.twoT), out(static_cast<size_t>(2 * group.twoT)), decodes(group.groups / 8 + 1) {
        const int k = g.k, twoT = g.twoT;
        for (int i = 0; i < twoT; ++i) {
            lost.push_back(i);
            isalDst.push_back(out.Buf(static_cast<size_t>(twoT + i)));
        }
        for (int i = 0; i < k; ++i) {
            word.push_back(i < twoT ? out.Buf(static_cast<size_t>(i)) : g.dataPtr[static_cast<size_t>(i)]);
        }
        for (int j = 0; j < twoT; ++j) {
            word.push_back(g.isalPtr[static_cast<size_t>(j)]); // the group's parities
        }
        for (int i = twoT; i < n; ++i) {
            isalSrc.push_back(word[static_cast<size_t>(i)]);
        }
        sub.resize(static_cast<size_t>(k * k));
        inv.resize(static_cast<size_t>(k * k));
        dec.resize(static_cast<size_t>(twoT * k));
        tbls.resize(static_cast<size_t>(32 * k * twoT));
    }
    void Ours() {
        EcRsSolveBuild(&solve, static_cast<uint32_t>(n), static_cast<uint32_t>(g.twoT), lost.data(),
                       static_cast<uint32_t>(lost.size()));
        OursApply();
    }
    void Isal() {
        const int k = g.k;
        for (int r = 0; r < k; ++r) {
            memcpy(&sub[static_cast<size_t>(r * k)], &g.matrix[static_cast<size_t>((r + g.twoT) * k)],
                   static_cast<size_t>(k));
        }
        gf_invert_matrix(sub.data(), inv.data(), k);
        memcpy(dec.data(), inv.data(), static_cast<size_t>(g.twoT * k));
        ec_init_tables(k, g.twoT, dec.data(), tbls.data());
        IsalApply();
    }
    // the multiply alone, with the solve or the tables of the last decode
    void OursApply() { EcRsSolveApply(&solve, word.data(), kL); }
    void IsalApply() {
        ec_encode_data(static_cast<int>(kL), g.k, g.twoT, tbls.data(), isalSrc.data(), isalDst.data());
    }
    bool Rebuilt(const std::vector<uint8_t *> &got) const {
        for (int i = 0; i < g.twoT; ++i) {
            if (memcmp(got[static_cast<size_t>(i)], g.dataPtr[static_cast<size_t>(i)], kL) != 0) {
                return false;
            }
        }
        return true;
    }
    void Spoil() {
        for (int i = 0; i < 2 * g.twoT; ++i) {
            memset(out.Buf(static_cast<size_t>(i)), 0xA5, kL);
        }
    }
};

// The decode beside ISA-L's; multiplyOnly makes both sides' solve once,
// before the pair runs, and times the multiply alone.
void RunDecodePair(benchmark::State &state, bool multiplyOnly) {
    Group g(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!g.pool.Ok()) {
        state.SkipWithError("no pool block");
        return;
    }
    Lost l(g);
    if (!l.out.Ok()) {
        state.SkipWithError("no pool block");
        return;
    }
    int n = l.decodes;
    std::function<void()> ours = [&] { l.Ours(); }, isal = [&] { l.Isal(); };
    if (multiplyOnly) {
        l.Ours();
        l.Isal();
        n = g.groups / 2 + 1;
        ours = [&] { l.OursApply(); };
        isal = [&] { l.IsalApply(); };
    }
    bench::Pair pair;
    pair.nameA = "ours";
    pair.a = [&](bench::Figures *f, std::string *e) {
        l.Spoil();
        return Repetition(g, n, ours, [&] { return l.Rebuilt(l.word); }, f, e);
    };
    pair.nameB = "isal";
    pair.b = [&](bench::Figures *f, std::string *e) {
        l.Spoil();
        return Repetition(g, n, isal, [&] { return l.Rebuilt(l.isalDst); }, f, e);
    };
    pair.repetitions = kRepetitions;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

void BM_RsDecode(benchmark::State &state) {
    RunDecodePair(state, false);
}

void BM_RsDecodeApply(benchmark::State &state) {
    RunDecodePair(state, true);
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

BENCHMARK(BM_RsEncode)->Args({10, 4})->Args({40, 12})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsDecode)->Args({10, 4})->Args({40, 12})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsDecodeApply)->Args({10, 4})->Args({40, 12})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsClip1080p)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

NUVI_BENCH_MAIN();
