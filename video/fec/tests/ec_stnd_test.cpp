// STND: the encoder's groups and check packets, the decoder's peeling
// recovery (real and virtual rows), refused check and matrix packets, and the
// loss simulator under seeded random loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "ec_rs_code.h"
#include "fec_test_support.h"

using namespace fectest;

namespace {

bool IsStndCheck(const Bytes &p) { return p.size() > 14 && p[12] == 0x06 && p[13] == 0xAA; }

// The fields of a check packet's trailer.
struct Trailer {
    u32 group, mat, frameEnd, idx, last, mask, count;
};

Trailer ReadTrailer(const Bytes &p)
{
    Bytes nal(p.begin() + 12, p.end());
    nal.resize(EcRsUnescape(nal.data(), nal.size()));
    const u8 *t = nal.data() + nal.size() - 8;
    u32 word = t[0] | t[1] << 8;
    return Trailer{ word & 15, (word >> 4) & 15, (word >> 8) & 1, (word >> 11) & 15, (word >> 15) & 1,
                    static_cast<u32>(t[2] << 8 | t[3]), t[6] };
}

// Rows of the matrices the tests use, as the data sheet gives them.
const std::map<u32, std::vector<std::string>> kRows = {
    { 0, { "11110", "11101", "11011", "10111", "01111" } },
    { 4, { "0110011111", "1010110011", "0111100101", "1111111010" } },
};

// Data positions a receiver can rebuild by peeling with every combination of
// the received rows.
std::set<u32> Recoverable(u32 mat, u32 n, const std::set<u32> &lostData, const std::set<u32> &heldRows)
{
    const std::vector<std::string> &rows = kRows.at(mat);
    std::vector<std::vector<int>> use;
    u32 m = static_cast<u32>(rows.size());
    bool virt = rows[0].size() <= 7;
    for (u32 s = 1; s < (1u << m); ++s) {
        if (!virt && __builtin_popcount(s) > 1) {
            continue;
        }
        bool held = true;
        std::vector<int> row(n, 0);
        for (u32 j = 0; j < m; ++j) {
            if (s & (1u << j)) {
                held = held && heldRows.count(j) != 0;
                for (u32 i = 0; i < n; ++i) {
                    row[i] ^= rows[j][i] == '1';
                }
            }
        }
        if (held) {
            use.push_back(row);
        }
    }
    std::set<u32> lost = lostData, got;
    for (bool progress = true; progress;) {
        progress = false;
        for (const auto &row : use) {
            std::vector<u32> miss;
            for (u32 i : lost) {
                if (row[i]) {
                    miss.push_back(i);
                }
            }
            if (miss.size() == 1) {
                lost.erase(miss[0]);
                got.insert(miss[0]);
                progress = true;
            }
        }
    }
    return got;
}

std::vector<WireGroup> SplitGroups(const std::vector<Bytes> &wire)
{
    std::vector<WireGroup> groups(1);
    for (size_t i = 0; i < wire.size(); ++i) {
        if (IsStndCheck(wire[i])) {
            Trailer t = ReadTrailer(wire[i]);
            groups.back().checks[t.idx] = i;
            groups.back().mat = t.mat;
            EXPECT_EQ(groups.back().data.size(), t.count) << "wire " << i;
            if (t.last) {
                groups.emplace_back();
            }
        } else {
            if (!groups.back().checks.empty()) {
                groups.emplace_back();
            }
            groups.back().data.push_back(i);
        }
    }
    return groups;
}

tagEcEncInitParams StndParams(i32 mat)
{
    tagEcEncInitParams p = EncParams(3, VID_EC_PTL_H264, VID_EC_MODE_STND);
    p.ucStndMatIdx = mat;
    return p;
}

// A frame of `n` single NAL unit packets (non-IDR slices, nal_ref_idc 2).
std::vector<Bytes> Frame(u16 seq0, u32 ts, u32 n, size_t len = 100)
{
    std::vector<Bytes> f;
    for (u32 i = 0; i < n; ++i) {
        Bytes pl(len, 0);
        pl[0] = 0x41;
        for (size_t b = 1; b < len; ++b) {
            pl[b] = static_cast<u8>(seq0 * 7 + i * 31 + b * 13);
        }
        pl.resize(len - i * 3);  // lengths differ, so the length parity matters
        f.push_back(Rtp(static_cast<u16>(seq0 + i), ts, i + 1 == n, pl));
    }
    return f;
}

// STND_5_5 closing a group at every frame's end.
tagEcEncInitParams FiveFiveEachFrame()
{
    tagEcEncInitParams p = StndParams(0);
    p.uwMultiFrm = 1;
    return p;
}

// Three frames of five packets, numbered on from 100.
std::vector<Bytes> ThreeFrames()
{
    std::vector<Bytes> in;
    for (u32 f = 0; f < 3; ++f) {
        std::vector<Bytes> frame = Frame(static_cast<u16>(100 + 5 * f), 9000 + 3000 * f, 5);
        in.insert(in.end(), frame.begin(), frame.end());
    }
    return in;
}

} // namespace

TEST(EcStnd, EncoderSendsDataThenChecksWithTheGroupEndMarked)
{
    Pool pool(64);
    tagEcEncInitParams p = FiveFiveEachFrame();
    std::vector<Bytes> in = Frame(100, 9000, 5);
    std::vector<Bytes> wire = EncodeAll(p, in, pool);
    ASSERT_EQ(10u, wire.size());
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(100 + i, Seq(wire[i]));
        EXPECT_EQ(i >= 5, IsStndCheck(wire[i])) << i;
        EXPECT_EQ(i == 9, Marker(wire[i])) << "the marker moves to the last check packet, " << i;
    }
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(Payload(in[i]), Payload(wire[i]));
    }
    EXPECT_EQ(0x21, wire[4][12]) << "the last data packet carries nal_ref_idc 1";
    for (u32 j = 0; j < 5; ++j) {
        Trailer t = ReadTrailer(wire[5 + j]);
        EXPECT_EQ(0u, t.group);
        EXPECT_EQ(0u, t.mat);
        EXPECT_EQ(1u, t.frameEnd);
        EXPECT_EQ(j, t.idx);
        EXPECT_EQ(j == 4 ? 1u : 0u, t.last);
        EXPECT_EQ(0x1Fu, t.mask);
        EXPECT_EQ(5u, t.count);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcStnd, WorkedLossCases)
{
    Pool pool(128);
    // Three groups: the receiver learns the mode from the first one's check
    // packets, the second is the case, the third's first packet closes the
    // second when its last check packet is lost.
    std::vector<Bytes> in = ThreeFrames();
    std::vector<Bytes> wire = EncodeAll(FiveFiveEachFrame(), in, pool);
    ASSERT_EQ(30u, wire.size());
    // What the receiver should give back: the first group as sent (it
    // passes before the mode is known), then the input, with nal_ref_idc 3
    // on each group's last packet (the sender's group-end mark overwrote it).
    std::vector<Bytes> want = in;
    std::copy(wire.begin(), wire.begin() + 5, want.begin());
    for (u32 f = 1; f < 3; ++f) {
        want[5 * f + 4][12] |= 0x60;
    }
    struct Case {
        const char *name;
        std::set<size_t> lost;  // of the second group: data 0..4, checks 5..9
        std::set<u32> holes;    // data positions left lost
    };
    const Case cases[] = {
        { "data 3 lost, check 0 alone rebuilds it", { 2, 6, 7, 8, 9 }, {} },
        { "data 1 and 2 lost, rows 3 and 4 rebuild them", { 0, 1, 5, 6, 7 }, {} },
        { "data 1 and 2 lost, rows 0 to 2 do not help", { 0, 1, 8, 9 }, { 0, 1 } },
        { "data 1 to 3 lost, only a virtual row starts the peeling", { 0, 1, 2 }, {} },
        { "last data packet lost: marker and length back from the checks", { 4 }, {} },
        { "data 1 to 4 and checks 0, 1 lost: rows 2 ^ 3 ^ 4 rebuild data 4 alone", { 0, 1, 2, 3, 5, 6 },
          { 0, 1, 2 } },
        { "only checks lost", { 5, 7, 9 }, {} },
    };
    for (const Case &c : cases) {
        std::set<size_t> lost;
        for (size_t i : c.lost) {
            lost.insert(10 + i);
        }
        std::vector<Sent> out = DecodeAll(DecParams(15, VID_EC_PTL_H264), wire, lost, pool);
        ASSERT_EQ(15u - c.holes.size(), out.size()) << c.name;
        size_t k = 0;
        for (u32 i = 0; i < 15; ++i) {
            if (i >= 5 && c.holes.count(i - 5) != 0) {
                continue;
            }
            EXPECT_EQ(Seq(want[i]), Seq(out[k].bytes)) << c.name << ": data " << i;
            EXPECT_EQ(Ts(want[i]), Ts(out[k].bytes)) << c.name << ": data " << i;
            EXPECT_EQ(Marker(want[i]), Marker(out[k].bytes)) << c.name << ": data " << i;
            EXPECT_EQ(Payload(want[i]), Payload(out[k].bytes)) << c.name << ": data " << i;
            ++k;
        }
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

TEST(EcStnd, MalformedCheckAndMatrixPacketsAreGivenBackAndCounted)
{
    Pool pool(128);
    tagEcEncInitParams p = FiveFiveEachFrame();
    std::vector<Bytes> wire = EncodeAll(p, Frame(100, 9000, 5), pool);
    ASSERT_EQ(10u, wire.size());
    const Bytes &chk = wire[5];
    auto withNal = [&](const Bytes &nal) {
        Bytes b(chk.begin(), chk.begin() + 12);
        Bytes esc(nal.size() * 2);
        esc.resize(EcRsEscape(esc.data(), esc.size(), nal.data(), nal.size()));
        b.insert(b.end(), esc.begin(), esc.end());
        return b;
    };
    Bytes nal(chk.begin() + 12, chk.end());
    nal.resize(EcRsUnescape(nal.data(), nal.size()));
    Bytes longer = nal;
    longer.insert(longer.end() - 1, 0x5A);  // one byte more than the size says
    Bytes mat14 = nal;
    mat14[mat14.size() - 8] = static_cast<u8>((mat14[mat14.size() - 8] & 0x0F) | 0xE0);
    Bytes row9 = nal;  // check index 9 of a five-row matrix
    row9[row9.size() - 7] = static_cast<u8>((row9[row9.size() - 7] & 0x87) | (9 << 3));
    Bytes count9 = nal;  // nine data packets in a five-column group
    count9[count9.size() - 2] = 9;
    struct Case {
        const char *name;
        Bytes pkt;
        u32 rc;
    };
    const Case cases[] = {
        { "size one byte short of the length", withNal(longer), VID_EC_ERR_CHECK_PKT },
        { "shorter than its trailer", withNal({ 0x06, 0xAA, 0x03, 1, 2, 3, 0x80 }), VID_EC_ERR_CHECK_PKT },
        { "size bytes run to the end", withNal({ 0x06, 0xAA, 0xFF, 0xFF }), VID_EC_ERR_CHECK_PKT },
        { "matrix 14 before any in-band matrix", withNal(mat14), VID_EC_ERR_STND_MAT },
        { "check index beyond the matrix", withNal(row9), VID_EC_ERR_STND_CHECK },
        { "data count beyond the matrix", withNal(count9), VID_EC_ERR_STND_CHECK },
        { "in-band matrix of 65 columns", withNal({ 0x06, 0xAB, 0x03, 65, 1, 0xFF, 0x80 }), VID_EC_ERR_STND_NEW_MAT },
        { "in-band matrix rows cut short", withNal({ 0x06, 0xAB, 0x04, 10, 2, 0xFF, 0xC0, 0x80 }),
          VID_EC_ERR_STND_NEW_MAT },
        { "in-band matrix without its sizes", withNal({ 0x06, 0xAB, 0x01 }), VID_EC_ERR_CHECK_PKT },
    };
    for (const Case &c : cases) {
        DecChan dec(pool, DecParams(15, VID_EC_PTL_H264));
        for (u32 i = 0; i < 5; ++i) {
            dec.Feed(wire[i]);
        }
        EXPECT_EQ(c.rc, dec.Feed(c.pkt)) << c.name;
        EXPECT_EQ(1u, dec.returned) << c.name << ": the packet goes back";
        EXPECT_EQ(1u, dec.Status().audwEventCnt[VID_ECDEC_EVT_CHECK_PKT_ERR]) << c.name;
        u32 reset = 0;
        EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
        EXPECT_EQ(5u, dec.sent.size()) << c.name << ": the data still leaves";
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcStnd, InBandMatrixProtectsGroupsThatNameIt)
{
    // A 3 + 2 matrix sent in band (rows 110 and 011), then a group whose
    // checks name matrix 13, built here as a sender would.
    // The receiver learns the mode from a first group of matrix 0.
    Pool pool(64);
    tagEcEncInitParams p = FiveFiveEachFrame();
    std::vector<Bytes> wire = EncodeAll(p, Frame(100, 9000, 5), pool);
    ASSERT_EQ(10u, wire.size());
    std::vector<Bytes> data = Frame(111, 12000, 3, 60);
    data[2][12] = 0x21;  // group end
    data[2][1] &= 0x7F;
    const char *rows[2] = { "110", "011" };
    Bytes mat = { 0x06, 0xAB, 0x04, 3, 2, 0xC0, 0x60, 0x80 };
    wire.push_back(Rtp(110, 12000, false, mat));
    wire.insert(wire.end(), data.begin(), data.end());
    for (u32 j = 0; j < 2; ++j) {
        Bytes parity;
        u32 lenPar = 0, markPar = 0;
        for (u32 i = 0; i < 3; ++i) {
            if (rows[j][i] != '1') {
                continue;
            }
            Bytes pl = Payload(data[i]);
            parity.resize(std::max(parity.size(), pl.size()), 0);
            for (size_t b = 0; b < pl.size(); ++b) {
                parity[b] ^= pl[b];
            }
            lenPar ^= static_cast<u32>(pl.size());
            markPar ^= i == 2 ? 1 : 0;
        }
        u32 word = 1 | 13 << 4 | 1 << 8 | markPar << 9 | j << 11 | (j == 1 ? 1u << 15 : 0);
        Bytes nal = { 0x06, 0xAA, static_cast<u8>(parity.size() + 7) };
        nal.insert(nal.end(), parity.begin(), parity.end());
        Bytes t = { static_cast<u8>(word), static_cast<u8>(word >> 8), 0, 3, static_cast<u8>(lenPar >> 8),
                    static_cast<u8>(lenPar), 3, 0x80 };
        nal.insert(nal.end(), t.begin(), t.end());
        Bytes esc(nal.size() * 2);
        esc.resize(EcRsEscape(esc.data(), esc.size(), nal.data(), nal.size()));
        wire.push_back(Rtp(static_cast<u16>(114 + j), 12000, j == 1, esc));
    }
    std::vector<Sent> out = DecodeAll(DecParams(15, VID_EC_PTL_H264), wire, { 12 }, pool);  // its data 1 lost
    ASSERT_EQ(8u, out.size());
    for (u32 i = 0; i < 3; ++i) {
        Bytes want = Payload(data[i]);
        if (i == 2) {
            want[0] = 0x61;
        }
        EXPECT_EQ(105 + i, Seq(out[5 + i].bytes)) << i;
        EXPECT_EQ(want, Payload(out[5 + i].bytes)) << i;
        EXPECT_EQ(i == 2, Marker(out[5 + i].bytes)) << i;
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcStnd, LossSimulatorTenAndFourUnderSeededLoss)
{
    std::vector<ClipUnit> clip = MakeClipUnits("1280x720", 1.0, "3M");
    ASSERT_FALSE(clip.empty());
    tagEcEncInitParams enc = StndParams(4);
    SimResult ref = RunLossSim(clip, enc, DecParams(15, VID_EC_PTL_H264), [](size_t) { return false; });
    EXPECT_EQ(ref.poolSize, ref.poolFree);
    // Without loss the receiver gives back the clip's NAL units but for
    // nal_ref_idc, which the cutter (10) and the group-end mark (01, back
    // as 11) do not carry through.
    std::vector<Bytes> units = NalUnits(ref.unpacked);
    ASSERT_EQ(clip.size(), units.size());
    for (size_t i = 0; i < clip.size(); ++i) {
        Bytes a = clip[i].nal, b = units[i];
        ASSERT_FALSE(a.empty() || b.empty());
        a[0] &= 0x9F;
        b[0] &= 0x9F;
        EXPECT_EQ(a, b) << "unit " << i;
    }
    std::vector<WireGroup> groups = SplitGroups(ref.wire);
    for (const WireGroup &g : groups) {
        // The last group's checks never leave: the stream ends before it.
        if (&g != &groups.back()) {
            EXPECT_EQ(4u, g.mat);
            EXPECT_FALSE(g.checks.empty());
        }
    }
    for (double rate : { 0.02, 0.05 }) {
        std::vector<bool> drop = SeededDrops(ref.wire.size(), rate, rate < 0.03 ? 1234 : 5678);
        // The receiver learns the mode from the first check packet: the
        // first group passes unprotected and loses nothing here.
        for (size_t i = 0; i < groups[0].data.size() + groups[0].checks.size(); ++i) {
            drop[i] = false;
        }
        SimResult r = RunLossSim(clip, enc, DecParams(15, VID_EC_PTL_H264), [&](size_t i) { return drop[i]; });
        // Without a check packet the frame's marker of a group's last packet
        // is not known.
        LossCount n = CheckLossRun(groups, drop, ref, r, Recoverable, true);
        EXPECT_GT(n.rebuilt, 0u) << rate;
        EXPECT_GE(n.lost, n.rebuilt) << rate;
        std::printf("loss %.2f: %zu data lost, %zu rebuilt\n", rate, n.lost, n.rebuilt);
    }
}

TEST(EcStnd, ForwardingModeHandsOnTheGroupAsSentWithLostChecksRebuilt)
{
    Pool pool(128);
    std::vector<Bytes> in = ThreeFrames();
    std::vector<Bytes> wire = EncodeAll(FiveFiveEachFrame(), in, pool);
    ASSERT_EQ(30u, wire.size());
    struct Case {
        const char *name;
        std::set<size_t> lost;
    };
    const Case cases[] = {
        { "nothing lost", {} },
        { "a check packet lost", { 17 } },
        { "the last check packet lost", { 19 } },
        { "a data packet lost", { 12 } },
    };
    for (const Case &c : cases) {
        ExpectForwardedAsSent(DecParams(15, VID_EC_PTL_H264), wire, c.lost, pool, c.name);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcStnd, LossStatisticsCountEachGroupBeforeAndAfterRecovery)
{
    Pool pool(128);
    std::vector<Bytes> in = ThreeFrames();
    std::vector<Bytes> wire = EncodeAll(FiveFiveEachFrame(), in, pool);
    ASSERT_EQ(30u, wire.size());
    // Second group: data 1 and 2 (a run of two) and check 4 lost; rows 3 and
    // 0 rebuild both data packets, the check stays lost.
    DecChan dec(pool, DecParams(15, VID_EC_PTL_H264));
    EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_PRE_RECV_LOST_SWITCH, nullptr));
    for (size_t i = 0; i < wire.size(); ++i) {
        if (i != 10 && i != 11 && i != 19) {
            dec.Feed(wire[i]);
        }
    }
    tagEcDecStatus st = dec.Status();
    std::vector<u32> pre(st.audwPreRecvLostStat, st.audwPreRecvLostStat + VID_ECDEC_LOST_STAT_CNT);
    std::vector<u32> post(st.audwLostStat, st.audwLostStat + VID_ECDEC_LOST_STAT_CNT);
    std::vector<u32> wantPre(VID_ECDEC_LOST_STAT_CNT, 0), wantPost(VID_ECDEC_LOST_STAT_CNT, 0);
    wantPre[18] = 1;  // one group with three lost
    wantPre[19] = 1;  // holding one run of two
    wantPost[0] = 1;  // after recovery one lost, the check packet
    EXPECT_EQ(wantPre, pre);
    EXPECT_EQ(wantPost, post);
    EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_LOST_INFO_CLR, nullptr));
    st = dec.Status();
    EXPECT_EQ(0u, st.audwLostStat[0]);
}
