// The RS code against ISA-L: generator polynomials, parities through
// ec_encode_data on every width the encoder step runs on, erasure recovery
// of every loss pattern a k' = 10, 2t = 4 group can take and of every loss
// count up to 2t on every width the solve runs on, and the SSSE3 paths
// against the table path.
#include <gtest/gtest.h>

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ec_rs_code.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Raises 2 to the power e by e multiplications with ISA-L's own gf_mul, so the expected values do
// not lean on the tables under test. Alpha(0) is 1 and Alpha(3) is 8.
uint8_t Alpha(int e) {
    uint8_t x = 1;
    for (int i = 0; i < e; ++i) {
        x = gf_mul(x, 2);
    }
    return x;
}

// (x + a)(x + a^2)..(x + a^n) by ISA-L's gf_mul, lowest degree first.
Bytes OracleGenPoly(int n) {
    // Starts from the constant 1 and multiplies in one root per round. For n = 2 the rounds give
    // {2, 1} and then {8, 6, 1}, which is x^2 + 6x + 8: the middle term is 2 ^ 4 because addition
    // in this field is XOR.
    Bytes g{1};
    for (int i = 1; i <= n; ++i) {
        Bytes next(g.size() + 1, 0);
        for (size_t d = 0; d < g.size(); ++d) {
            // Multiplying by (x + a^i) sends each coefficient to two places: scaled by a^i at its
            // own degree, and unchanged one degree up. The top coefficient therefore stays 1,
            // which the division in OracleMatrix depends on.
            next[d] ^= gf_mul(g[d], Alpha(i));
            next[d + 1] ^= g[d];
        }
        g = next;
    }
    return g;
}

// Entry (j, i): the x^(2t-1-j) coefficient of x^(k+2t-1-i) mod g(x).
Bytes OracleMatrix(int k, int twoT) {
    const Bytes g = OracleGenPoly(twoT);
    Bytes m(static_cast<size_t>(twoT * k));
    for (int i = 0; i < k; ++i) {
        Bytes r(static_cast<size_t>(k + twoT), 0);
        // Packet 0 sits at the highest power, x^(k+2t-1), and the last packet at x^2t; the 2t
        // powers below that belong to the checks.
        r[static_cast<size_t>(k + twoT - 1 - i)] = 1;
        // Long division from the top degree down. Each round XORs in g times c, shifted to end at
        // degree d, which clears r[d] because g's leading coefficient is 1. What is left below
        // degree 2t is the remainder.
        for (int d = k + twoT - 1; d >= twoT; --d) {
            // Held in a copy because the inner loop's last step turns r[d] into 0.
            const uint8_t c = r[static_cast<size_t>(d)];
            if (c == 0) {
                continue;
            }
            for (int e = 0; e <= twoT; ++e) {
                r[static_cast<size_t>(d - twoT + e)] ^= gf_mul(c, g[static_cast<size_t>(e)]);
            }
        }
        for (int j = 0; j < twoT; ++j) {
            // Reverses the order, so that check 0 takes the highest remainder power, x^(2t-1). For
            // k = 1 and 2t = 2, x^2 leaves 6x + 8, so the matrix is {6, 8}: check 0 is 6 times the
            // data and check 1 is 8 times it.
            m[static_cast<size_t>(j * k + i)] = r[static_cast<size_t>(twoT - 1 - j)];
        }
    }
    return m;
}

// Computes the expected parities in one pass from the full matrix, where the code under test works
// packet by packet. Packets may be shorter than len but must not be longer, since the resize would
// cut them. Whatever *parity held before is replaced.
void OracleEncode(int k, int twoT, size_t len, const std::vector<Bytes> &data, std::vector<Bytes> *parity) {
    const Bytes m = OracleMatrix(k, twoT);
    // ISA-L expands each matrix coefficient into 32 bytes of lookup tables, hence 32 * k * 2t.
    std::vector<uint8_t> tbls(static_cast<size_t>(32 * k * twoT));
    ec_init_tables(k, twoT, const_cast<uint8_t *>(m.data()), tbls.data());
    std::vector<uint8_t *> src, dst;
    // The packets are copied so that the short ones can be filled with zeros to len:
    // ec_encode_data reads len bytes from every source.
    std::vector<Bytes> padded(data);
    for (auto &d : padded) {
        d.resize(len, 0);
        src.push_back(d.data());
    }
    // The vectors get their final size before their addresses are taken, as a later resize could
    // move them and leave dst dangling.
    parity->assign(static_cast<size_t>(twoT), Bytes(len, 0));
    for (auto &p : *parity) {
        dst.push_back(p.data());
    }
    ec_encode_data(static_cast<int>(len), k, twoT, tbls.data(), src.data(), dst.data());
}

// Lowest byte first on any host: 1200 is 0x04B0 and becomes B0 04 00 00.
Bytes Le32(uint32_t v) {
    return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)};
}

// A group's three code words coded packet by packet, L raised as packets
// come, as the encoder does.
struct Coded {
    std::vector<Bytes> payload, length, marker;
};

// marks needs one entry per packet, and maxLen must be at least the longest packet, because the
// check buffers are that long and do not grow.
Coded EncodeGroup(const std::vector<Bytes> &data, const std::vector<uint8_t> &marks, uint32_t twoT, size_t maxLen,
                  bool tableOnly) {
    int16_t logs[EC_RS_MAX_CHK_NUM];
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
    // returns one.
    EXPECT_EQ(0u, EcRsGenPolyLogs(twoT, logs));
    Coded c;
    c.payload.assign(twoT, Bytes(maxLen, 0));
    c.length.assign(twoT, Bytes(EC_RS_LEN_WORD, 0));
    c.marker.assign(twoT, Bytes(EC_RS_LEN_WORD, 0));
    // The steps work through these pointer arrays and reorder them. The three words have separate
    // arrays, so each one's rotation follows its own steps.
    std::vector<uint8_t *> p, l, m;
    for (uint32_t j = 0; j < twoT; ++j) {
        p.push_back(c.payload[j].data());
        l.push_back(c.length[j].data());
        m.push_back(c.marker[j].data());
    }
    // Both functions take the same arguments, so the two paths can be run on identical input and
    // their results compared.
    auto step = tableOnly ? EcRsEncodeStepTable : EcRsEncodeStep;
    uint32_t runL = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        // The running maximum must include the current packet before the step. With sizes 300,
        // 1200 and 500 the steps see 300, 1200 and 1200; check bytes past the running length are
        // still the zeros they were created with.
        runL = std::max<uint32_t>(runL, static_cast<uint32_t>(data[i].size()));
        step(p.data(), twoT, logs, data[i].data(), static_cast<uint32_t>(data[i].size()), runL);
        const Bytes len = Le32(static_cast<uint32_t>(data[i].size()));
        const Bytes mark = Le32(marks[i]);
        // Length and marker words have a fixed size, so their symbol length does not grow as the
        // payload's does.
        step(l.data(), twoT, logs, len.data(), EC_RS_LEN_WORD, EC_RS_LEN_WORD);
        step(m.data(), twoT, logs, mark.data(), EC_RS_LEN_WORD, EC_RS_LEN_WORD);
    }
    // the pointers rotated: read the vectors back in check order
    Coded out;
    for (uint32_t j = 0; j < twoT; ++j) {
        out.payload.emplace_back(p[j], p[j] + maxLen);
        out.length.emplace_back(l[j], l[j] + EC_RS_LEN_WORD);
        out.marker.emplace_back(m[j], m[j] + EC_RS_LEN_WORD);
    }
    return out;
}

// Makes k packets of 1 to maxLen random bytes. The caller's generator is advanced, so the order of
// calls decides the data, and a fixed seed repeats it.
std::vector<Bytes> RandomPackets(std::mt19937 &rng, int k, size_t maxLen) {
    std::vector<Bytes> data;
    for (int i = 0; i < k; ++i) {
        // One packet, the middle one, always has the full length, so the group's longest packet is
        // exactly maxLen; with k = 1 that is packet 0. Having it in the middle also makes L rise
        // partway through the group.
        size_t len = i == k / 2 ? maxLen : 1 + rng() % maxLen;
        Bytes d(len);
        for (auto &b : d) {
            b = static_cast<uint8_t>(rng());
        }
        data.push_back(d);
    }
    return data;
}

// The table rows hold exponents of 2, not field elements, so EcRsPow converts them before the
// comparison with the oracle. The leading coefficient 1 is not compared.
TEST(EcRsCode, GeneratorPolynomialRowsAreTheProductOfTheirRoots) {
    for (int n = 2; n <= 12; ++n) {
        // An odd row must hold the polynomial of the next even number: n = 3 is checked against 2t
        // = 4, and n = 11 against 2t = 12.
        const int even = n + (n & 1);
        const Bytes g = OracleGenPoly(even);
        for (int i = 0; i < even; ++i) {
            EXPECT_EQ(g[static_cast<size_t>(i)], EcRsPow(swGenPoly[n][i])) << "n " << n << " coefficient " << i;
        }
        int16_t logs[EC_RS_MAX_CHK_NUM];
        ASSERT_EQ(0u, EcRsGenPolyLogs(static_cast<uint32_t>(even), logs));
        // The computed exponents are compared with the table directly, as both are in the same
        // form.
        for (int i = 0; i < even; ++i) {
            EXPECT_EQ(swGenPoly[even][i], logs[i]) << "computed, 2t " << even << " coefficient " << i;
        }
    }
    // Fixed values worked by hand: (x + 2)(x + 4) is x^2 + 6x + 8, where 8 is 2^3 and 6 is 2^26 in
    // this field.
    EXPECT_EQ(3, swGenPoly[2][0]);
    EXPECT_EQ(26, swGenPoly[2][1]);
    int16_t logs[EC_RS_MAX_CHK_NUM];
    // Though the table has a row for 3, the function takes 2t itself and refuses an odd one; 13
    // and 14 lie past the largest 2t of 12.
    for (uint32_t refused : {3u, 13u, 14u}) {
        EXPECT_EQ(1u, EcRsGenPolyLogs(refused, logs)) << refused;
    }
}

// Payload, length and marker are three separate code words over the same positions, so the oracle
// is run once for each. The k values include 40, which with 2t = 12 fills the longest word of 52.
TEST(EcRsCode, ParitiesEqualIsalsEncodeMatrix) {
    std::mt19937 rng(105);
    for (int k : {1, 10, 40}) {
        for (uint32_t twoT : {2u, 4u, 12u}) {
            for (size_t maxLen : {size_t{1}, size_t{1200}, size_t{1456}}) {
                SCOPED_TRACE(testing::Message() << "k " << k << " 2t " << twoT << " L " << maxLen);
                const std::vector<Bytes> data = RandomPackets(rng, k, maxLen);
                std::vector<uint8_t> marks;
                std::vector<Bytes> lens, markWords;
                for (int i = 0; i < k; ++i) {
                    marks.push_back(static_cast<uint8_t>(rng() & 1));
                    lens.push_back(Le32(static_cast<uint32_t>(data[static_cast<size_t>(i)].size())));
                    markWords.push_back(Le32(marks.back()));
                }
                const Coded c = EncodeGroup(data, marks, twoT, maxLen, false);
                std::vector<Bytes> wantP, wantL, wantM;
                // The oracle gets the unequal packets and pads them itself, so a match also shows
                // that the step treats the missing tail of a short packet as zeros.
                OracleEncode(k, static_cast<int>(twoT), maxLen, data, &wantP);
                OracleEncode(k, static_cast<int>(twoT), EC_RS_LEN_WORD, lens, &wantL);
                OracleEncode(k, static_cast<int>(twoT), EC_RS_LEN_WORD, markWords, &wantM);
                EXPECT_EQ(wantP, c.payload);
                EXPECT_EQ(wantL, c.length);
                EXPECT_EQ(wantM, c.marker);
            }
        }
    }
}

// A k' = 10 group with 2t = 4: payload, length and marker words as one word
// of 14 positions each, recovered after every pattern of losses.
struct Group {
    static constexpr int kData = 10;
    static constexpr uint32_t kTwoT = 4;
    static constexpr size_t kL = 1200;
    std::vector<Bytes> payload, length, marker; // 14 each, data first

    // Codes the group once from a fixed seed, with the marker set on the last packet only.
    // Positions 0 to 9 are data and 10 to 13 are checks, the numbering that the lost lists use.
    Group() {
        std::mt19937 rng(7);
        std::vector<Bytes> data = RandomPackets(rng, kData, kL);
        std::vector<uint8_t> marks(kData, 0);
        marks[kData - 1] = 1;
        const Coded c = EncodeGroup(data, marks, kTwoT, kL, false);
        for (int i = 0; i < kData; ++i) {
            Bytes d = data[static_cast<size_t>(i)];
            // The solve works on vectors of one length, so short packets are stored with the zero
            // tail they were coded with.
            d.resize(kL, 0);
            payload.push_back(d);
            length.push_back(Le32(static_cast<uint32_t>(data[static_cast<size_t>(i)].size())));
            marker.push_back(Le32(marks[static_cast<size_t>(i)]));
        }
        payload.insert(payload.end(), c.payload.begin(), c.payload.end());
        length.insert(length.end(), c.length.begin(), c.length.end());
        marker.insert(marker.end(), c.marker.begin(), c.marker.end());
    }
};

// Rebuilds the lost positions of one word in place. The solve depends on which positions are lost
// and not on their content, so one build serves payload, length and marker alike.
void Recover(const EcRsSolve &s, std::vector<Bytes> *word, size_t len) {
    std::vector<uint8_t *> ptr;
    for (auto &w : *word) {
        ptr.push_back(w.data());
    }
    EcRsSolveApply(&s, ptr.data(), len);
}

TEST(EcRsCode, EveryPatternOfUpToFourLossesInFourteenIsRecovered) {
    const Group g;
    const int n = Group::kData + static_cast<int>(Group::kTwoT);
    int patterns = 0;
    // Each mask is one loss pattern, with bit i set when position i is lost; bits 10 to 13 are
    // checks. Mask 0 is kept, so the case without a loss is applied too.
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        if (__builtin_popcount(mask) > 4) {
            continue;
        }
        ++patterns;
        std::vector<int32_t> lost;
        std::vector<Bytes> p = g.payload, l = g.length, m = g.marker;
        for (int i = 0; i < n; ++i) {
            if (mask & (1u << i)) {
                lost.push_back(i);
                // The lost vectors are overwritten, so that the right bytes can only come back
                // through the solve.
                std::fill(p[static_cast<size_t>(i)].begin(), p[static_cast<size_t>(i)].end(), 0xA5);
                std::fill(l[static_cast<size_t>(i)].begin(), l[static_cast<size_t>(i)].end(), 0xA5);
                std::fill(m[static_cast<size_t>(i)].begin(), m[static_cast<size_t>(i)].end(), 0xA5);
            }
        }
        EcRsSolve s;
        ASSERT_EQ(0u, EcRsSolveBuild(&s, static_cast<uint32_t>(n), Group::kTwoT, lost.data(),
                                     static_cast<uint32_t>(lost.size())));
        Recover(s, &p, Group::kL);
        Recover(s, &l, EC_RS_LEN_WORD);
        Recover(s, &m, EC_RS_LEN_WORD);
        // The whole word is compared, so the surviving vectors must also be unchanged and the lost
        // checks rebuilt along with the data.
        ASSERT_EQ(g.payload, p) << "loss mask 0x" << std::hex << mask;
        ASSERT_EQ(g.length, l) << "loss mask 0x" << std::hex << mask;
        ASSERT_EQ(g.marker, m) << "loss mask 0x" << std::hex << mask;
    }
    // Ways to lose 0 to 4 of 14: 1 + 14 + 91 + 364 + 1001 = 1471. The count catches a loop that
    // skips patterns.
    EXPECT_EQ(1471, patterns);
}

TEST(EcRsCode, TheSolveRefusesWhatItCannotRecover) {
    // Each case breaks one rule: at most 2t losses, no position twice, positions from 0 to n - 1
    // (so 14 is the first one past a word of 14), and at most 52 positions in a word.
    struct Case {
        const char *what;
        uint32_t n, twoT;
        std::vector<int32_t> lost;
    } cases[] = {
        {"five lost, 2t 4", 14, 4, {0, 3, 5, 9, 12}},
        {"five data lost, 2t 4", 14, 4, {0, 1, 2, 3, 4}},
        {"position repeated", 14, 4, {2, 2}},
        {"position past the word", 14, 4, {14}},
        {"negative position", 14, 4, {-1}},
        {"word above 52", 53, 12, {0}},
        {"13 lost, 2t 12", 52, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case &c : cases) {
        EcRsSolve s;
        EXPECT_EQ(1u, EcRsSolveBuild(&s, c.n, c.twoT, c.lost.data(), static_cast<uint32_t>(c.lost.size())))
            << c.what;
    }
    // no loss: a solve with nothing to write
    EcRsSolve s;
    // With a count of 0 the list may be null.
    ASSERT_EQ(0u, EcRsSolveBuild(&s, 14, 4, nullptr, 0));
    EXPECT_EQ(0u, s.udwLostNum);
}

// Compares the paths with each other and not with ISA-L, first for the single multiply-and-add,
// then for the encoder step and the solve built as one loop each.
TEST(EcRsCode, Ssse3PathsGiveTheTablePathsBytes) {
    ASSERT_TRUE(EcRsHaveSsse3()) << "this machine's processor has SSSE3; without it the fast path is not tested";
    std::mt19937 rng(3);
    // The destination is random and not zero, so a path that overwrites it where it should XOR
    // into it gives different bytes.
    Bytes src(2100), dst(2100);
    for (auto &b : src) {
        b = static_cast<uint8_t>(rng());
    }
    for (auto &b : dst) {
        b = static_cast<uint8_t>(rng());
    }
    // The lengths sit on both sides of the 16-byte SSSE3 vector: 15 is all tail, 16 is one vector
    // with no tail, 17 is one vector and one byte.
    for (size_t len : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{33},
                       size_t{1200}, size_t{2048}}) {
        for (size_t off : {size_t{0}, size_t{3}}) {
            for (unsigned c = 0; c < 256; ++c) {
                // Both copies are compared over all 2100 bytes, so a write before the offset or
                // past len shows up as well. The largest case ends at 3 + 2048 = 2051, inside the
                // buffer.
                Bytes a = dst, b = dst;
                EcRsMulAddTable(a.data() + off, src.data() + off, static_cast<uint8_t>(c), len);
                EcRsMulAddSsse3(b.data() + off, src.data() + off, static_cast<uint8_t>(c), len);
                ASSERT_EQ(a, b) << "c " << c << " len " << len << " offset " << off;
            }
        }
    }
    // the fused encoder step, data shorter than the symbol and ragged tails
    for (uint32_t twoT : {2u, 4u, 12u}) {
        for (size_t maxLen : {size_t{17}, size_t{1200}, size_t{1456}}) {
            const std::vector<Bytes> data = RandomPackets(rng, 12, maxLen);
            const std::vector<uint8_t> marks(12, 0);
            const Coded fast = EncodeGroup(data, marks, twoT, maxLen, false);
            const Coded table = EncodeGroup(data, marks, twoT, maxLen, true);
            EXPECT_EQ(table.payload, fast.payload) << "2t " << twoT << " L " << maxLen;
        }
    }
    // the fused solve
    const Group g;
    // Three data positions and one check, the full four losses that 2t = 4 allows.
    const int32_t lost[] = {1, 4, 9, 12};
    EcRsSolve s;
    ASSERT_EQ(0u, EcRsSolveBuild(&s, 14, 4, lost, 4));
    for (size_t len : {size_t{5}, size_t{16}, size_t{1199}}) {
        // Each path gets its own copy of the word because the solve writes in place. With len 1199
        // the last byte of each vector lies past the length and has to match too.
        std::vector<Bytes> a = g.payload, b = g.payload;
        std::vector<uint8_t *> pa, pb;
        for (size_t i = 0; i < a.size(); ++i) {
            pa.push_back(a[i].data());
            pb.push_back(b[i].data());
        }
        EcRsSolveApplyTable(&s, pa.data(), len);
        EcRsSolveApply(&s, pb.data(), len);
        EXPECT_EQ(a, b) << "len " << len;
    }
}

// Check vectors as a pool hands them out: 2048-byte slots of one block, so
// all share one misalignment (mis bytes past a 64-byte boundary), or each
// its own; guard bytes around every slot that no width may touch.
struct CheckSlots {
    static constexpr size_t kSlot = 4096, kGuard = 0xA5;
    Bytes block;
    std::vector<uint8_t *> ptr;
    size_t len;

    // Every slot starts with at least 64 guard bytes, and a vector of 2048 bytes at the largest
    // misalignment of 63 ends at 64 + 63 + 2048 = 2175, well within the slot. ptr points into this
    // object's block, so a copied CheckSlots would still point at the first one.
    CheckSlots(uint32_t n, size_t len_, size_t mis, bool eachOwn) : block(n * kSlot + 64, kGuard), len(len_) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(block.data());
        // Rounds up to a 64-byte boundary: an address with remainder 16 moves on by 48, and the
        // outer % 64 keeps an aligned one in place. The 64 extra bytes in block pay for the move.
        uint8_t *base = block.data() + ((64 - at % 64) % 64);
        for (uint32_t j = 0; j < n; ++j) {
            // With eachOwn and mis = 5 the vectors start 5, 18, 31, 44, 57 and then 6 bytes past a
            // boundary, as 70 wraps round.
            uint8_t *p = base + j * kSlot + 64 + (eachOwn ? (mis + 13 * j) % 64 : mis);
            memset(p, 0, len);
            ptr.push_back(p);
        }
    }
    // the vectors in check order (the step turns the pointers round)
    std::vector<Bytes> Vectors() const {
        std::vector<Bytes> out;
        for (uint8_t *p : ptr) {
            out.emplace_back(p, p + len);
        }
        return out;
    }
    // Counts the bytes outside all vectors that no longer hold the guard value. A byte is tested
    // against every vector, so the rotated order of ptr does not matter.
    size_t Touched() const {
        size_t n = 0;
        for (size_t i = 0; i < block.size(); ++i) {
            bool inside = false;
            for (uint8_t *p : ptr) {
                inside = inside || (block.data() + i >= p && block.data() + i < p + len);
            }
            n += !inside && block[i] != kGuard ? 1 : 0;
        }
        return n;
    }
};

// Indexed by the width's number, so the names must stay in the order of the EC_RS_SIMD_ values; a
// number past the list gives "?".
const char *WidthName(uint32_t simd) {
    static const char *const names[] = {"table", "SSSE3", "AVX2", "AVX-512", "AVX-512 with GFNI"};
    return simd < 5 ? names[simd] : "?";
}

// The flags the kernel reports for this processor.
std::vector<std::string> CpuFlags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    // Stops at the first line that begins with "flags" and splits what follows the colon at white
    // space. Without such a line the result is empty, which the test below reports as a failure.
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        }
    }
    return {};
}

TEST(EcRsCode, TheStepRunsOnTheWidestWidthTheProcessorHas) {
    const std::vector<std::string> flags = CpuFlags();
    ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
    // Compares whole words, so looking for "avx512f" is not satisfied by a longer flag that merely
    // contains it.
    auto has = [&](const char *f) { return std::find(flags.begin(), flags.end(), f) != flags.end(); };
    // The AVX-512 paths count as available only with all three flags.
    const bool avx512 = has("avx512f") && has("avx512bw") && has("avx2");
    // Tried from widest to narrowest. GFNI counts only together with AVX-512: a processor with
    // avx2 and gfni but no avx512f is expected to report AVX2.
    const uint32_t want = avx512 && has("gfni") ? EC_RS_SIMD_GFNI
                          : avx512              ? EC_RS_SIMD_AVX512
                          : has("avx2")         ? EC_RS_SIMD_AVX2
                          : has("ssse3")        ? EC_RS_SIMD_SSSE3
                                                : EC_RS_SIMD_TABLE;
    EXPECT_EQ(want, EcRsSimdBest()) << "widest width " << WidthName(EcRsSimdBest()) << ", flags give "
                                    << WidthName(want);
}

// Every width this processor runs (the table path too, the fallback of a
// processor without SSSE3 or AVX2), against ISA-L's parities: symbol
// lengths on both sides of every vector width, k and 2t at their limits,
// packets shorter than the symbol and L raised as they come, check vectors
// at a shared or at their own misalignment and data at odd offsets. No
// width writes outside the check vectors.
TEST(EcRsCode, EveryWidthGivesIsalsParities) {
    struct Case {
        int k;
        uint32_t twoT;
        size_t maxLen;
    } cases[] = {
        {1, 2, 1},      {1, 12, 2048},   {40, 2, 63},     {40, 12, 2048},  {40, 12, 1201}, {10, 4, 15},
        {10, 4, 16},    {10, 4, 17},     {10, 4, 31},     {10, 4, 32},     {10, 4, 33},    {10, 4, 64},
        {10, 4, 65},    {10, 4, 127},    {10, 4, 1199},   {10, 4, 1200},   {10, 6, 1456},  {10, 8, 2047},
        {10, 10, 100},  {3, 12, 96},     {40, 4, 1200},   {20, 12, 130},
    };
    // checkMis and eachOwn place the check vectors, dataOff the packets. The last layout is the
    // one where the check vectors differ among themselves in alignment.
    struct Layout {
        size_t checkMis;
        bool eachOwn;
        size_t dataOff;
    } layouts[] = {{0, false, 0}, {12, false, 12}, {48, false, 1}, {63, false, 33}, {5, true, 12}};
    std::mt19937 rng(2048);
    for (const Case &c : cases) {
        const std::vector<Bytes> data = RandomPackets(rng, c.k, c.maxLen);
        std::vector<Bytes> want;
        // The expected bytes do not depend on layout or width, so they are computed once per case.
        OracleEncode(c.k, static_cast<int>(c.twoT), c.maxLen, data, &want);
        int16_t logs[EC_RS_MAX_CHK_NUM];
        ASSERT_EQ(0u, EcRsGenPolyLogs(c.twoT, logs));
        for (const Layout &lay : layouts) {
            // the packets in buffers of their own, at the layout's offset
            std::vector<Bytes> held;
            for (const Bytes &d : data) {
                Bytes b(lay.dataOff + d.size() + 1);
                memcpy(b.data() + lay.dataOff, d.data(), d.size());
                held.push_back(b);
            }
            // The widths are numbered from narrow to wide, so counting up to the best one covers
            // every path this processor can run.
            for (uint32_t simd = EC_RS_SIMD_TABLE; simd <= EcRsSimdBest(); ++simd) {
                SCOPED_TRACE(testing::Message() << WidthName(simd) << " k " << c.k << " 2t " << c.twoT << " L "
                                                << c.maxLen << " checks at +" << lay.checkMis
                                                << (lay.eachOwn ? " each its own" : "") << " data at +"
                                                << lay.dataOff);
                // Made anew for each width, because the step adds into the check bytes and turns
                // the pointers; a second width must start from zeros.
                CheckSlots chk(c.twoT, c.maxLen, lay.checkMis, lay.eachOwn);
                uint32_t runL = 0;
                for (size_t i = 0; i < data.size(); ++i) {
                    const uint32_t len = static_cast<uint32_t>(data[i].size());
                    runL = std::max(runL, len);
                    // Names the width explicitly, where EcRsEncodeStep leaves the choice to the
                    // library.
                    EcRsEncodeStepOn(simd, chk.ptr.data(), c.twoT, logs, held[i].data() + lay.dataOff, len, runL);
                }
                EXPECT_EQ(want, chk.Vectors());
                // Checked after the whole group, so a stray write by any of the k steps is seen.
                EXPECT_EQ(0u, chk.Touched());
            }
        }
    }
}

// A polynomial that is not a table row (any 2t up to 12, odd ones too)
// makes its own tables: every width gives the table path's bytes.
// Every width the solve runs on rebuilds a word coded by ISA-L: every count
// of losses from 1 to 2t, lost data and lost checks mixed, at k and 2t up to
// their limits and lengths on both sides of the 16-, 32- and 64-byte columns;
// each vector sits at its own misalignment between guard bytes, and no
// width writes outside the lost vectors.
TEST(EcRsCode, EveryWidthRebuildsEveryLossCountUpTo2t) {
    struct Case {
        int k;
        uint32_t twoT;
        size_t len;
    } cases[] = {
        {40, 12, 1200}, {40, 12, 2048}, {40, 12, 33}, {10, 4, 1200}, {10, 4, 31}, {10, 4, 32},
        {10, 4, 47},    {10, 4, 16},    {10, 4, 5},   {1, 2, 64},    {3, 12, 96}, {20, 6, 1199},
        {10, 4, 63},    {10, 4, 65},    {10, 4, 127}, {40, 12, 129},
    };
    // A vector starts 32 to 72 bytes into its slot, so the longest ends at 72 + 2048 = 2120 and
    // leaves 56 guard bytes behind it.
    constexpr size_t kSlot = 2176; // 2048 bytes, up to 72 in, guards after
    constexpr uint8_t kGuard = 0xA5;
    std::mt19937 rng(11);
    for (const Case &c : cases) {
        const int n = c.k + static_cast<int>(c.twoT);
        std::vector<Bytes> data(static_cast<size_t>(c.k), Bytes(c.len));
        for (auto &d : data) {
            for (auto &b : d) {
                b = static_cast<uint8_t>(rng());
            }
        }
        std::vector<Bytes> parity;
        OracleEncode(c.k, static_cast<int>(c.twoT), c.len, data, &parity);
        std::vector<Bytes> word = data;
        word.insert(word.end(), parity.begin(), parity.end());
        // Goes up to the full 2t, where no spare check is left for the solve.
        for (uint32_t lostNum = 1; lostNum <= c.twoT; ++lostNum) {
            // losses among the data only, among the checks only where they
            // hold them, and spread over both
            std::vector<std::vector<int32_t>> patterns(3);
            std::vector<int32_t> all(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                all[static_cast<size_t>(i)] = i;
            }
            // With fewer packets than losses this pattern stops at k: for k = 3 and lostNum = 5 it
            // is {0, 1, 2}.
            for (uint32_t l = 0; l < lostNum && l < static_cast<uint32_t>(c.k); ++l) {
                patterns[0].push_back(static_cast<int32_t>(l));
            }
            // Counts back from the last position. As lostNum is at most 2t, it stays within the
            // checks.
            for (uint32_t l = 0; l < lostNum; ++l) {
                patterns[1].push_back(static_cast<int32_t>(n - 1 - l));
            }
            // The first lostNum entries of a shuffled list of all positions are distinct, which
            // the solve requires. The shuffle continues from the previous order, so each round
            // gives a new mix.
            std::shuffle(all.begin(), all.end(), rng);
            patterns[2].assign(all.begin(), all.begin() + lostNum);
            for (const std::vector<int32_t> &lost : patterns) {
                EcRsSolve s;
                // Built once per pattern and then applied on every width, so the widths differ
                // only in how they run the same solve.
                ASSERT_EQ(0u, EcRsSolveBuild(&s, static_cast<uint32_t>(n), c.twoT, lost.data(),
                                             static_cast<uint32_t>(lost.size())));
                for (uint32_t simd = EC_RS_SIMD_TABLE; simd <= EcRsSimdBest(); ++simd) {
                    Bytes block(static_cast<size_t>(n) * kSlot, kGuard);
                    std::vector<uint8_t *> ptr;
                    for (int i = 0; i < n; ++i) {
                        // Position 1 starts at 39 and position 6 at 33, since 42 % 41 is 1, so
                        // vectors of one word are unevenly aligned to each other.
                        uint8_t *p = block.data() + static_cast<size_t>(i) * kSlot + 32 + (7 * i) % 41;
                        const bool isLost = std::find(lost.begin(), lost.end(), i) != lost.end();
                        if (isLost) {
                            // A filler different from the guard value, so lost content and
                            // untouched guards cannot be confused.
                            memset(p, 0x5A, c.len);
                        } else {
                            memcpy(p, word[static_cast<size_t>(i)].data(), c.len);
                        }
                        ptr.push_back(p);
                    }
                    EcRsSolveApplyOn(simd, &s, ptr.data(), c.len);
                    size_t outside = 0;
                    for (int i = 0; i < n; ++i) {
                        const uint8_t *slot = block.data() + static_cast<size_t>(i) * kSlot;
                        const uint8_t *p = ptr[static_cast<size_t>(i)];
                        // Every position is compared, the surviving ones too, so a solve that
                        // alters its input fails here.
                        ASSERT_EQ(word[static_cast<size_t>(i)], Bytes(p, p + c.len))
                            << WidthName(simd) << " k " << c.k << " 2t " << c.twoT << " len " << c.len << " lost "
                            << lostNum << " position " << i;
                        for (const uint8_t *q = slot; q < slot + kSlot; ++q) {
                            outside += (q < p || q >= p + c.len) && *q != kGuard ? 1 : 0;
                        }
                    }
                    EXPECT_EQ(0u, outside) << WidthName(simd) << " k " << c.k << " 2t " << c.twoT << " len "
                                           << c.len << " lost " << lostNum;
                }
            }
        }
    }
}

// With arbitrary coefficients the result is no longer a code that ISA-L's matrix describes, so the
// table path serves as the reference.
TEST(EcRsCode, EveryWidthCodesAnyPolynomialLikeTheTablePath) {
    std::mt19937 rng(255);
    for (uint32_t twoT = 1; twoT <= EC_RS_MAX_CHK_NUM; ++twoT) {
        int16_t logs[EC_RS_MAX_CHK_NUM];
        for (uint32_t i = 0; i < twoT; ++i) {
            // Exponents 0 to 254 reach each of the 255 nonzero field elements once; zero has no
            // exponent and so does not occur as a coefficient.
            logs[i] = static_cast<int16_t>(rng() % 255);
        }
        // Ties the length to 2t so that the tail changes from round to round: 167 bytes for 2t =
        // 1, 264 for 2 and 1234 for 12.
        const size_t maxLen = 70 + 97 * twoT;
        const std::vector<Bytes> data = RandomPackets(rng, 6, maxLen);
        std::vector<std::vector<Bytes>> byWidth;
        for (uint32_t simd = EC_RS_SIMD_TABLE; simd <= EcRsSimdBest(); ++simd) {
            CheckSlots chk(twoT, maxLen, 7, false);
            uint32_t runL = 0;
            for (const Bytes &d : data) {
                runL = std::max(runL, static_cast<uint32_t>(d.size()));
                EcRsEncodeStepOn(simd, chk.ptr.data(), twoT, logs, d.data(), static_cast<uint32_t>(d.size()), runL);
            }
            byWidth.push_back(chk.Vectors());
            EXPECT_EQ(0u, chk.Touched()) << WidthName(simd) << " 2t " << twoT;
        }
        // Entry 0 is the table path because the loop above starts there, and the index is also the
        // width's number.
        for (size_t w = 1; w < byWidth.size(); ++w) {
            EXPECT_EQ(byWidth[0], byWidth[w]) << WidthName(static_cast<uint32_t>(w)) << " 2t " << twoT;
        }
    }
}

// A group's length and marker words, coded side by side: the parities the
// check headers carry are ISA-L's.
TEST(EcRsCode, GroupLengthAndMarkerParitiesEqualIsals) {
    std::mt19937 rng(40);
    for (uint32_t twoT : {2u, 4u, 12u}) {
        for (int k : {1, 10, 40}) {
            const std::vector<Bytes> data = RandomPackets(rng, k, 1400);
            std::vector<Bytes> lens, marks;
            for (int i = 0; i < k; ++i) {
                lens.push_back(Le32(static_cast<uint32_t>(data[static_cast<size_t>(i)].size())));
                marks.push_back(Le32(rng() & 1));
            }
            std::vector<Bytes> wantP, wantL, wantM;
            OracleEncode(k, static_cast<int>(twoT), 1400, data, &wantP);
            OracleEncode(k, static_cast<int>(twoT), EC_RS_LEN_WORD, lens, &wantL);
            OracleEncode(k, static_cast<int>(twoT), EC_RS_LEN_WORD, marks, &wantM);
            // Filled with 0xEE and not zeros, so the parities come out right only if the group
            // clears what the caller's buffers held.
            std::vector<Bytes> chk(twoT, Bytes(EC_RS_MAX_SYM_LEN, 0xEE));
            std::vector<uint8_t *> chkPtr;
            for (auto &b : chk) {
                chkPtr.push_back(b.data());
            }
            EcRsEncGroup g;
            // The group works in the caller's buffers, so chk has to outlive g and must not be
            // resized while g is in use.
            ASSERT_EQ(0u, EcRsEncGroupStart(&g, twoT, chkPtr.data()));
            for (int i = 0; i < k; ++i) {
                const Bytes &d = data[static_cast<size_t>(i)];
                EcRsEncGroupAdd(&g, d.data(), static_cast<uint32_t>(d.size()), marks[static_cast<size_t>(i)][0]);
            }
            // The middle packet is always 1400 bytes, so the group's own maximum must end there
            // whatever the other sizes are.
            ASSERT_EQ(1400u, g.udwMaxLen);
            for (uint32_t j = 0; j < twoT; ++j) {
                SCOPED_TRACE(testing::Message() << "2t " << twoT << " k " << k << " check " << j);
                uint16_t lenParity = 0;
                uint8_t markParity = 0;
                const uint8_t *p = EcRsEncGroupParity(&g, j, &lenParity, &markParity);
                EXPECT_EQ(wantP[j], Bytes(p, p + 1400));
                // Two bytes carry the whole length parity: every length is at most 1400, so the
                // upper two bytes of each length word are 0, and so is any sum of their multiples.
                // The marker words are 0 or 1, so one byte is enough there.
                EXPECT_EQ(wantL[j][0] | wantL[j][1] << 8, lenParity);
                EXPECT_EQ(wantM[j][0], markParity);
            }
        }
    }
}

} // namespace

namespace {

// Check packets as they travel: a configured check number of 3 codes 2t = 4
// and sends j = 0, 1, 2 (the header's byte 1 is 0x43); each is written as a
// check NAL unit, read back, and any 3 lost of the 13 sent are recovered with
// the unsent check counted as lost. The length parity travels as its two low
// bytes, the marker parity as its low byte.
TEST(EcRsCode, CheckNalUnitsOfAnOddCheckNumberRecoverAnyThreeOfThirteen) {
    constexpr int kData = 10;
    constexpr uint32_t kTwoT = 4, kSent = 3;
    std::mt19937 rng(34);
    std::vector<Bytes> data = RandomPackets(rng, kData, 1200);
    std::vector<uint8_t> marks(kData, 0);
    marks[kData - 1] = 1;
    size_t maxLen = 0;
    for (const Bytes &d : data) {
        maxLen = std::max(maxLen, d.size());
    }
    // All four checks are computed, although only the first three are written out below: the code
    // itself knows nothing of an unsent one.
    const Coded c = EncodeGroup(data, marks, kTwoT, maxLen, false);
    std::vector<Bytes> wire;
    for (uint32_t j = 0; j < kSent; ++j) {
        EcRsHeader h{};
        h.ucMarkParity = c.marker[j][0];
        h.ucSentNum = kSent;
        h.ucChkNum = kTwoT;
        h.ucIdx = static_cast<uint8_t>(j);
        h.bLast = j + 1 == kSent;
        h.ucGroupNo = 5;
        h.usLenParity = static_cast<uint16_t>(c.length[j][1] << 8 | c.length[j][0]);
        h.ucGroupPktNum = kData;
        // The buffer starts larger than needed and is cut to the length the writer returns, so a
        // return of 0 leaves it empty and the assertion below fails.
        Bytes nal(2 * EC_RS_MAX_SYM_LEN);
        nal.resize(EcRsChkNalWrite(nal.data(), nal.size(), false, c.payload[j].data(),
                                   static_cast<uint32_t>(maxLen), h));
        ASSERT_FALSE(nal.empty());
        if (j == 0) {
            uint8_t head[EC_RS_HEAD_LEN];
            EcRsHeaderWrite(head, h);
            EXPECT_EQ(0x43, head[1]);
        }
        wire.push_back(nal);
    }
    const int sent = kData + static_cast<int>(kSent);
    int patterns = 0;
    // The mask runs over the 13 positions that were sent: 0 to 9 are data, 10 to 12 are checks.
    // Position 13 is added to every pattern further down.
    for (unsigned mask = 0; mask < (1u << sent); ++mask) {
        if (__builtin_popcount(mask) > 3) {
            continue;
        }
        ++patterns;
        std::vector<Bytes> p, l, m;
        std::vector<int32_t> lost;
        for (int i = 0; i < kData; ++i) {
            Bytes d = data[static_cast<size_t>(i)];
            d.resize(maxLen, 0);
            p.push_back(d);
            l.push_back(Le32(static_cast<uint32_t>(data[static_cast<size_t>(i)].size())));
            m.push_back(Le32(marks[static_cast<size_t>(i)]));
        }
        // All four check positions get a zeroed vector, as the solve expects a full word of 14;
        // for j = 3 there is nothing to read.
        for (uint32_t j = 0; j < kTwoT; ++j) {
            p.emplace_back(maxLen, 0);
            l.emplace_back(EC_RS_LEN_WORD, 0);
            m.emplace_back(EC_RS_LEN_WORD, 0);
            if (j >= kSent) {
                continue;
            }
            // Each pattern reads a fresh copy, since the reader takes writable data and its length
            // by address, and wire must stay as written for the next pattern.
            Bytes nal = wire[j];
            uint32_t len = static_cast<uint32_t>(nal.size());
            const uint8_t *parity = nullptr;
            uint32_t parityLen = 0;
            EcRsHeader h{};
            ASSERT_EQ(0u, EcRsChkNalRead(nal.data(), &len, false, &parity, &parityLen, &h));
            ASSERT_EQ(maxLen, parityLen);
            // Copied out at once, because nal ends with this loop round and parity must not be
            // used after that.
            memcpy(p.back().data(), parity, parityLen);
            // Puts the two bytes back in Le32 order; the upper two stay 0, which is what the
            // encoder had there for lengths this small.
            l.back()[0] = static_cast<uint8_t>(h.usLenParity);
            l.back()[1] = static_cast<uint8_t>(h.usLenParity >> 8);
            m.back()[0] = h.ucMarkParity;
        }
        for (int i = 0; i < sent; ++i) {
            if (mask & (1u << i)) {
                lost.push_back(i);
                std::fill(p[static_cast<size_t>(i)].begin(), p[static_cast<size_t>(i)].end(), 0x5A);
                std::fill(l[static_cast<size_t>(i)].begin(), l[static_cast<size_t>(i)].end(), 0x5A);
                std::fill(m[static_cast<size_t>(i)].begin(), m[static_cast<size_t>(i)].end(), 0x5A);
            }
        }
        // Uses up one of the four losses that 2t = 4 can repair, which is why the masks stop at
        // three.
        lost.push_back(kData + static_cast<int>(kSent)); // the check that was never sent
        EcRsSolve s;
        ASSERT_EQ(0u, EcRsSolveBuild(&s, kData + kTwoT, kTwoT, lost.data(), static_cast<uint32_t>(lost.size())));
        Recover(s, &p, maxLen);
        Recover(s, &l, EC_RS_LEN_WORD);
        Recover(s, &m, EC_RS_LEN_WORD);
        // Only the data positions are compared, as that is what a receiver needs back.
        for (int i = 0; i < kData; ++i) {
            const Bytes &want = data[static_cast<size_t>(i)];
            ASSERT_EQ(Le32(static_cast<uint32_t>(want.size())), l[static_cast<size_t>(i)]) << "mask " << mask;
            ASSERT_EQ(Le32(marks[static_cast<size_t>(i)]), m[static_cast<size_t>(i)]) << "mask " << mask;
            // Compares just the packet's own bytes, leaving out the zero padding up to maxLen; the
            // true length was recovered separately and is checked first.
            ASSERT_EQ(want, Bytes(p[static_cast<size_t>(i)].begin(),
                                  p[static_cast<size_t>(i)].begin() + static_cast<std::ptrdiff_t>(want.size())))
                << "mask " << mask << " packet " << i;
        }
    }
    // The ways to lose 0, 1, 2 or 3 of 13, which makes 378 patterns.
    EXPECT_EQ(1 + 13 + 78 + 286, patterns);
}

} // namespace
