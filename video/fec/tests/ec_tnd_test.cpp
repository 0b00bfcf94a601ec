// H.264 TND: the encoder's check packets and group choice, the decoder's
// placement by check bytes and recovery, refused check packets, and the loss
// simulator with the matrix chosen per group under seeded random loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "ec_rs_code.h"
#include "fec_test_support.h"

using namespace fectest;

namespace {

// One past the last matrix number, 8, in kRows. Passed as the matrix index it leaves the choice to
// the encoder, so tests must read the matrix actually used from the check packets, where 9 itself
// is refused.
constexpr u32 kChoosePerGroup = 9;

// Looks straight behind a 12-byte RTP header: a NAL unit header of 0x06, then 0xA9 as the byte
// after it. The size test keeps both reads inside the packet. A header with CSRC entries or an
// extension would shift these bytes and is not handled.
bool IsTndCheck(const Bytes &p) { return p.size() > 14 && p[12] == 0x06 && p[13] == 0xA9; }

// A check packet's fields, read from its unescaped NAL unit.
struct Check {
    // `pos` counts on from the data positions, so with matrix 2 (10 data columns) the checks are
    // 10 to 13. `escLen` is the unit's length as sent, escape bytes included, while the other
    // sizes refer to the unescaped unit. `lenSum` adds up the payload lengths of the packets the
    // row covers.
    u32 pos, mat, escLen, group, n, lenSum;
    Bytes parity, checkBytes;
    // `flag` wants bit 6 of the trailer word set and bits 7 to 11 clear. `letters` wants both the
    // TNDO mark and the closing 0x80.
    bool flag, letters;
};

Check ReadCheck(const Bytes &p)
{
    // Only for check packets the encoder made: the offsets below are taken from the end of the
    // unit with no length test, so a short or damaged unit would read outside the buffer.
    Bytes nal(p.begin() + 12, p.end());
    // Taken before the unescaping below shortens the buffer in place, because the length field
    // counts the escaped bytes.
    size_t esc = nal.size();
    nal.resize(EcRsUnescape(nal.data(), nal.size()));
    size_t len = nal.size();
    const u8 *t = nal.data() + len - 9;
    // The trailer's first four bytes form a little-endian word, unlike the big-endian length sum
    // in front of it. The cast on the top byte keeps the shift by 24 out of the sign bit.
    u32 lo = t[0] | t[1] << 8 | t[2] << 16 | static_cast<u32>(t[3]) << 24;
    Check c{};
    c.pos = lo & 0x3F;
    c.flag = (lo & 0x40) != 0 && (lo & 0xF80) == 0;
    c.mat = (lo >> 12) & 15;
    // The 12-bit length is split around the group number: the low 4 bits sit in bits 16-19, the
    // high 8 in bits 24-31. A length of 300 (0x12C) is stored as 0xC and 0x12.
    c.escLen = ((lo >> 16) & 15) | ((lo >> 24) & 0xFF) << 4;
    c.group = (lo >> 20) & 15;
    c.letters = std::memcmp(t + 4, "TNDO", 4) == 0 && nal[len - 1] == 0x80;
    c.n = nal[len - 10];
    // What is left for parity after the fixed parts: 10 bytes in front, then behind the parity the
    // n check bytes, 2 bytes of length sum, 1 byte of n and the 9-byte trailer. 10 + 2 + 1 + 9
    // gives the 22.
    size_t L = len - 22 - c.n;
    c.parity.assign(nal.begin() + 10, nal.begin() + 10 + L);
    c.checkBytes.assign(nal.begin() + 10 + L, nal.begin() + 10 + L + c.n);
    c.lenSum = nal[10 + L + c.n] << 8 | nal[11 + L + c.n];
    EXPECT_EQ(esc, c.escLen);
    return c;
}

// Indexed by matrix number, then by check row. A '1' in column i means the row's parity includes
// data packet i. The row length is the most data packets a group can hold; a shorter group uses
// just the first columns, so matrix 2 with 3 packets works as 011, 101, 011, 111.
const std::map<u32, std::vector<std::string>> kRows = {
    { 0, { "11" } },
    { 1, { "111111", "101110", "001101", "110100" } },
    { 2, { "0110011111", "1010110011", "0111100101", "1111111010" } },
    { 3, { "111111100111111", "001111111010110", "011000110110101", "001001010011011", "110010011010111" } },
    { 4, { "01111011110100111011", "11101011000011010111", "00111111000101001100", "01001001011110110100",
           "11001110111111001101" } },
    { 5, { "111111101111111111101111", "110000111111111111110001", "110101001111101000010010",
           "110011001001010101010100", "111110100000111000101000", "101111010011110110110000" } },
    { 6, { "01101111111101011011111111111", "11110101100111111110100011101", "01101001010001110100000111110",
           "11100010011101001100100101000", "00100101000110000111010101100", "10111010010111111111001100101" } },
    { 7, { "1111111000111010111111101110111110", "1101111110001001101110111011001001",
           "1010110000000011100100110011101111", "0000111101010001100011001010110011",
           "0000011100001111111101100101100000", "0110011111110111011101011011101011" } },
    { 8, { std::string(34, '1') } },
};

u32 DataNum(u32 mat) { return static_cast<u32>(kRows.at(mat)[0].size()); }

// Positions a receiver can rebuild by peeling with the received rows.
std::set<u32> Recoverable(u32 mat, u32 n, std::set<u32> lost, const std::set<u32> &heldRows)
{
    // A row with exactly one covered packet missing gives that packet back, which may leave
    // another row with a single gap, so passes repeat until one changes nothing. Matrix 2, n 3,
    // packets 0 and 1 lost: row 0 (011) returns 1, then row 1 (101) returns 0. `lost` is a copy
    // because found positions are erased from it.
    std::set<u32> got;
    for (bool progress = true; progress;) {
        progress = false;
        for (u32 j : heldRows) {
            std::vector<u32> miss;
            for (u32 i : lost) {
                if (i < n && kRows.at(mat)[j][i] == '1') {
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

// Groups on the wire: their checks, then their data packets; empty when a
// data packet comes before any check.
std::vector<WireGroup> Groups(const std::vector<Bytes> &wire)
{
    std::vector<WireGroup> groups;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (IsTndCheck(wire[i])) {
            // A check that follows data opens a new group, while checks in a row share one. This
            // relies on each group sending its checks first; data of an unprotected group would be
            // added to the group before it, so this fits only wires made without skipped groups.
            if (groups.empty() || !groups.back().data.empty()) {
                groups.emplace_back();
            }
            Check c = ReadCheck(wire[i]);
            groups.back().mat = c.mat;
            // Keyed by row, not by position: position 12 under matrix 2 is row 2, the index that
            // Recoverable uses in kRows.
            groups.back().checks[c.pos - DataNum(c.mat)] = i;
        } else if (groups.empty()) {
            ADD_FAILURE() << "data packet " << i << " before any check packet";
            return {};
        } else {
            groups.back().data.push_back(i);
        }
    }
    return groups;
}

size_t CheckCount(const std::vector<WireGroup> &groups)
{
    size_t n = 0;
    for (const WireGroup &g : groups) {
        n += g.checks.size();
    }
    return n;
}

u8 CheckByteOf(const Bytes &p)
{
    size_t n = p.size();
    // The sum of the last four bytes modulo 256, which is all a check packet tells about which
    // data packet holds which position. It stays the same when the RTP header is renumbered, as
    // long as the payload has four bytes or more.
    return static_cast<u8>(p[n - 1] + p[n - 2] + p[n - 3] + p[n - 4]);
}

tagEcEncInitParams TndParams(i32 mat, u32 skip = 0)
{
    tagEcEncInitParams p = EncParams(4, VID_EC_PTL_H264, VID_EC_MODE_TND);
    // Either a fixed matrix, 0 to 8, or kChoosePerGroup. `skip` is the number of groups left
    // unprotected before each protected one.
    p.eTndMatIdx = mat;
    p.udwTndSkipGroup = skip;
    return p;
}

// A frame of `n` single NAL unit packets of differing lengths.
std::vector<Bytes> Frame(u16 seq0, u32 ts, u32 n)
{
    std::vector<Bytes> f;
    for (u32 i = 0; i < n; ++i) {
        // Lengths go 90, 83, 76 and so on, so parity has to cope with unequal packets. `n` must
        // stay at 13 or below, since the unsigned length wraps at i = 13.
        Bytes pl(90 - i * 7, 0);
        pl[0] = 0x41;
        for (size_t b = 1; b < pl.size(); ++b) {
            // The pattern gives neighbours different check bytes: the last four bytes add up to 64
            // more (modulo 256) for each packet, so a frame starting at 300 has 122, 186, 250.
            // Packet 4 gets the value of packet 0 again, which matters if a test puts more than
            // four packets of a frame in one group.
            pl[b] = static_cast<u8>(seq0 * 5 + i * 29 + b * 11);
        }
        f.push_back(Rtp(static_cast<u16>(seq0 + i), ts, i + 1 == n, pl));
    }
    return f;
}

// Checks what the decoder handed on against the data packets `in`: those of
// [from, from + count) at the positions in `holes` are left lost, and each
// other is numbered its own number + shift(its index).
void ExpectDataOut(const std::vector<Bytes> &in, const std::vector<Sent> &out, u32 from, u32 count,
                   const std::set<u32> &holes, const std::function<u16(u32)> &shift, const char *name)
{
    // A fatal failure here leaves only this helper, not the calling test; it also keeps `k` below
    // from running past `out`.
    ASSERT_EQ(in.size() - holes.size(), out.size()) << name;
    size_t k = 0;
    for (u32 i = 0; i < in.size(); ++i) {
        if (i >= from && i < from + count && holes.count(i - from) != 0) {
            // A lost packet uses up no entry of `out`, so `k` stays put while `i` moves on. Its
            // number stays free as well, and the packets after it are not moved down to fill the
            // gap.
            continue;
        }
        EXPECT_EQ(static_cast<u16>(Seq(in[i]) + shift(i)), Seq(out[k].bytes)) << name << ": data " << i;
        EXPECT_EQ(Ts(in[i]), Ts(out[k].bytes)) << name << ": data " << i;
        EXPECT_EQ(Marker(in[i]), Marker(out[k].bytes)) << name << ": data " << i;
        EXPECT_EQ(Payload(in[i]), Payload(out[k].bytes)) << name << ": data " << i;
        ++k;
    }
}

} // namespace

TEST(EcTnd, ThreePacketFrameChoosesTenAndFourAndSendsChecksFirst)
{
    Pool pool(64);
    std::vector<Bytes> in = Frame(300, 4000, 3);
    std::vector<Bytes> wire = EncodeAll(TndParams(kChoosePerGroup), in, pool);
    ASSERT_EQ(7u, wire.size());
    const std::vector<std::string> &rows = kRows.at(2);
    for (u32 j = 0; j < 4; ++j) {
        ASSERT_TRUE(IsTndCheck(wire[j])) << j;
        // The checks take the numbers the frame had, 300 to 303, and the data packets move up
        // behind them to 304 to 306.
        EXPECT_EQ(300 + j, Seq(wire[j]));
        EXPECT_FALSE(Marker(wire[j]));
        EXPECT_EQ(Ts(in[2]), Ts(wire[j]));
        Check c = ReadCheck(wire[j]);
        EXPECT_TRUE(c.flag && c.letters) << j;
        EXPECT_EQ(10 + j, c.pos);
        EXPECT_EQ(2u, c.mat);
        EXPECT_EQ(0u, c.group);
        ASSERT_EQ(3u, c.n);
        Bytes parity;
        u32 sum = 0;
        for (u32 i = 0; i < 3; ++i) {
            // Check bytes are listed for all packets of the group, also those this row does not
            // cover, so any single check is enough to place every data packet.
            EXPECT_EQ(CheckByteOf(in[i]), c.checkBytes[i]);
            if (rows[j][i] != '1') {
                continue;
            }
            Bytes body = Payload(in[i]);
            // Shorter payloads count as padded with zeros, so the parity is as long as the longest
            // covered one. Row 1 (101) covers lengths 90 and 76: 90 parity bytes and a length sum
            // of 166. With packet 0 missing, 166 - 76 gives its length back.
            parity.resize(std::max(parity.size(), body.size()), 0);
            for (size_t b = 0; b < body.size(); ++b) {
                parity[b] ^= body[b];
            }
            sum += static_cast<u32>(body.size());
        }
        EXPECT_FALSE(parity.empty()) << "every row covers one of positions 0..2";
        EXPECT_EQ(parity, c.parity) << j;
        EXPECT_EQ(sum, c.lenSum) << j;
    }
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(Payload(in[i]), Payload(wire[4 + i]));
        EXPECT_EQ(304 + i, Seq(wire[4 + i]));
        EXPECT_EQ(i == 2, Marker(wire[4 + i]));
    }
    // All buffers are home again, so neither the encoder nor the test channel kept one.
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcTnd, SkipGroupsLeaveTwoOfEveryThreeUnprotected)
{
    Pool pool(64);
    std::vector<Bytes> in;
    for (u32 f = 0; f < 6; ++f) {
        std::vector<Bytes> fr = Frame(static_cast<u16>(10 + 2 * f), 3000 * f, 2);
        in.insert(in.end(), fr.begin(), fr.end());
    }
    std::vector<Bytes> wire = EncodeAll(TndParams(1, 2), in, pool);
    std::vector<u32> checksPerFrame(6, 0);
    size_t frame = 0;
    for (const Bytes &p : wire) {
        if (IsTndCheck(p)) {
            checksPerFrame[frame]++;
        } else if (Marker(p)) {
            // The marker ends a frame, and checks travel ahead of their data, so a check is
            // counted for the frame it protects.
            ++frame;
        }
    }
    // Four is the full row count of matrix 1: row 2 (001101) is sent too, though it covers neither
    // packet of a two-packet frame.
    EXPECT_EQ((std::vector<u32>{ 0, 0, 4, 0, 0, 4 }), checksPerFrame);
    // Two protected frames with four checks each add the 8.
    EXPECT_EQ(in.size() + 8, wire.size());
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcTnd, WorkedLossCases)
{
    Pool pool(128);
    // Frames of 3 packets, each its own TND_10_4 group (four checks, then
    // the data); the case is the second frame.
    std::vector<Bytes> in;
    for (u32 f = 0; f < 3; ++f) {
        std::vector<Bytes> fr = Frame(static_cast<u16>(300 + 3 * f), 4000 + 3000 * f, 3);
        in.insert(in.end(), fr.begin(), fr.end());
    }
    std::vector<Bytes> wire = EncodeAll(TndParams(kChoosePerGroup), in, pool);
    ASSERT_EQ(21u, wire.size());
    struct Case {
        const char *name;
        std::set<size_t> lost;  // of the second group: checks 0..3, data 4..6
        std::set<u32> holes;    // data positions left lost
    };
    // With three packets the rows are 011, 101, 011, 111. Losing all three leaves at least two
    // gaps in every row, so nothing can start the peeling. Rows 0 and 2 cover the same two
    // packets, so together they are worth no more than one of them when both packets are lost.
    const Case cases[] = {
        { "nothing lost", {}, {} },
        { "data 0 lost: row 1 rebuilds it", { 4 }, {} },
        { "data 0 and 1 lost: row 0 rebuilds 1, then row 1 rebuilds 0", { 4, 5 }, {} },
        { "last data lost: the marker comes back on it", { 6 }, {} },
        { "all three lost", { 4, 5, 6 }, { 0, 1, 2 } },
        { "data 1, 2 and rows 1, 3 lost: rows 0 and 2 cover both", { 1, 3, 6, 5 }, { 1, 2 } },
        { "checks only", { 0, 2, 3 }, {} },
    };
    for (const Case &c : cases) {
        std::set<size_t> lost;
        for (size_t i : c.lost) {
            // The first group fills wire 0 to 6, so the second starts at 7. The groups on both
            // sides arrive whole.
            lost.insert(7 + i);
        }
        std::vector<Sent> out = DecodeAll(DecParams(16, VID_EC_PTL_H264), wire, lost, pool);
        // A shift of zero means that the numbers of the checks are taken out again, even for lost
        // checks, as long as one check of the group arrived to tell how many there were.
        ExpectDataOut(in, out, 3, 3, c.holes, [](u32) { return u16{ 0 }; }, c.name);
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

TEST(EcTnd, PairsOfTwoAndOneRebuildEitherPacketOfAPair)
{
    Pool pool(128);
    // Frames of 5 packets: TND_2_1 sends each as groups of 2, 2 and 1, each
    // group's check first; the case is the second frame (wire 8..15).
    std::vector<Bytes> in;
    for (u32 f = 0; f < 3; ++f) {
        std::vector<Bytes> fr = Frame(static_cast<u16>(300 + 5 * f), 4000 + 3000 * f, 5);
        in.insert(in.end(), fr.begin(), fr.end());
    }
    std::vector<Bytes> wire = EncodeAll(TndParams(0), in, pool);
    ASSERT_EQ(24u, wire.size());
    const std::vector<bool> checkAt = { true, false, false, true, false, false, true, false };
    for (size_t i = 0; i < wire.size(); ++i) {
        ASSERT_EQ(checkAt[i % 8], IsTndCheck(wire[i])) << i;
    }
    struct Case {
        const char *name;
        std::set<size_t> lost;  // of the second frame: 0 check, 1-2 data, 3 check, 4-5 data, 6 check, 7 data;
                                // 8 is the third frame's first check
        std::set<u32> holes;    // data of the frame (0..4) left lost
    };
    // A lost check is the whole protection of its pair: the receiver takes it
    // for a lost data packet and leaves a hole in the numbering before the
    // pair (and every packet after it).
    const size_t checkOf[5] = { 0, 0, 3, 3, 6 };
    auto shift = [&](const Case &c, u32 i) {
        u16 n = 0;
        for (size_t q : { 0, 3, 6, 8 }) {
            // Counts the lost checks sent ahead of data packet i. With check 3 lost, packets 5 and
            // 6 keep their numbers, while 7 and all later ones move up by one. Packets of the
            // third frame (i from 10) come after every listed check; the test on i also keeps the
            // index into checkOf within 0 to 4.
            n = static_cast<u16>(n + (c.lost.count(q) != 0 && (i >= 10 || (i >= 5 && q <= checkOf[i - 5])) ? 1 : 0));
        }
        return n;
    };
    // Each check is the XOR of at most two packets, so one loss per pair comes back while the
    // check is there. Two losses, or one loss along with the check, leave holes.
    const Case cases[] = {
        { "nothing lost", {}, {} },
        { "first of the first pair", { 1 }, {} },
        { "second of the first pair", { 2 }, {} },
        { "first of the second pair", { 4 }, {} },
        { "second of the second pair", { 5 }, {} },
        { "the single last packet", { 7 }, {} },
        { "one of each pair and the single", { 1, 5, 7 }, {} },
        { "both of a pair", { 1, 2 }, { 0, 1 } },
        { "a check: its pair passes unprotected", { 3 }, {} },
        { "a check and the packet after it", { 3, 4 }, { 2 } },
        { "a check and the second of its pair", { 3, 5 }, { 3 } },
        { "the single packet and its check", { 6, 7 }, { 4 } },
        // The frame's group is closed by the next frame's data: the rebuilt packet takes its own number, and
        // only the lost check after it is a hole.
        { "the single packet, and the next frame's first check", { 7, 8 }, {} },
        { "every check", { 0, 3, 6 }, {} },
    };
    for (const Case &c : cases) {
        std::set<size_t> lost;
        for (size_t i : c.lost) {
            lost.insert(8 + i);
        }
        std::vector<Sent> out = DecodeAll(DecParams(16, VID_EC_PTL_H264), wire, lost, pool);
        ExpectDataOut(in, out, 5, 5, c.holes, [&](u32 i) { return shift(c, i); }, c.name);
        EXPECT_EQ(pool.Size(), pool.Free()) << c.name;
    }
}

TEST(EcTnd, PacketMatchingNoCheckByteLeavesUnprotectedAndResetsTheGroup)
{
    Pool pool(64);
    std::vector<Bytes> wire = EncodeAll(TndParams(kChoosePerGroup), Frame(300, 4000, 3), pool);
    ASSERT_EQ(7u, wire.size());
    Bytes stranger = wire[5];
    // Data packet 1 ends in 0x7F, which becomes 0x25, so its check byte falls from 186 to 96. The
    // group lists 122, 186 and 250, so no position fits.
    stranger.back() ^= 0x5A;  // a check byte no packet of the group has
    DecChan dec(pool, DecParams(16, VID_EC_PTL_H264));
    for (u32 i = 0; i < 5; ++i) {
        dec.Feed(wire[i]);
    }
    dec.Feed(stranger);
    dec.Feed(wire[6]);
    ASSERT_EQ(3u, dec.sent.size());
    EXPECT_EQ(Payload(wire[4]), Payload(dec.sent[0].bytes)) << "the group is handed on before the stranger";
    EXPECT_EQ(Payload(stranger), Payload(dec.sent[1].bytes));
    for (u32 i = 0; i < 3; ++i) {
        // The three arrive numbered 304 to 306. The four checks are still taken off after the
        // reset, giving 300 to 302.
        EXPECT_EQ(300 + i, Seq(dec.sent[i].bytes)) << "numbered without holes, " << i;
    }
    EXPECT_EQ(Payload(wire[6]), Payload(dec.sent[2].bytes)) << "after the reset the last one passes unprotected";
    EXPECT_EQ(4u, dec.returned) << "the check packets go back";
}

TEST(EcTnd, MalformedCheckPacketsAreGivenBackAndCounted)
{
    Pool pool(128);
    std::vector<Bytes> wire = EncodeAll(TndParams(kChoosePerGroup), Frame(300, 4000, 3), pool);
    ASSERT_EQ(7u, wire.size());
    Bytes nal(wire[0].begin() + 12, wire[0].end());
    nal.resize(EcRsUnescape(nal.data(), nal.size()));
    // Rewrites the unescaped unit with `edit` applied, its length field set
    // to the escaped length unless `keepLen`.
    auto remake = [&](const std::function<void(Bytes &)> &edit, bool keepLen) {
        Bytes n = nal;
        edit(n);
        Bytes esc(n.size() * 2 + 8);
        // Writing the length can create or remove a byte run that needs escaping, which changes
        // the length itself, so the unit is escaped again with the new value. A unit under 9 bytes
        // has no trailer to write to and stops after the first pass, as does one that must keep
        // its wrong length.
        for (int round = 0; round < 3; ++round) {
            // The buffer was cut to the escaped size in the round before and needs its full room
            // again.
            esc.resize(n.size() * 2 + 8);
            esc.resize(EcRsEscape(esc.data(), esc.size(), n.data(), n.size()));
            if (keepLen || n.size() < 9) {
                break;
            }
            u8 *t = n.data() + n.size() - 9;
            t[2] = static_cast<u8>((t[2] & 0xF0) | (esc.size() & 15));
            t[3] = static_cast<u8>(esc.size() >> 4);
        }
        Bytes b(wire[0].begin(), wire[0].begin() + 12);
        b.insert(b.end(), esc.begin(), esc.end());
        return b;
    };
    auto trailer = [](Bytes &n) { return n.data() + n.size() - 9; };
    struct Case {
        const char *name;
        Bytes pkt;
        u32 rc;
    };
    // Each edit spoils one rule so that the code returned belongs to it. Checks of matrix 2 may
    // use only positions 10 to 13, hence 3 and 14. In the last case 30 bytes remain, but 10 check
    // bytes need at least 22 + 10 = 32.
    const Case cases[] = {
        { "no TNDO letters", remake([&](Bytes &n) { trailer(n)[4] = 'X'; }, false), VID_ECDEC_ERR_HD_CHECK },
        { "no stop byte", remake([&](Bytes &n) { n.back() = 0x81; }, false), VID_ECDEC_ERR_HD_CHECK },
        { "shorter than a trailer", remake([&](Bytes &n) { n.erase(n.begin() + 2, n.end() - 5); }, false),
          VID_ECDEC_ERR_HD_CHECK },
        { "bits 8-11 set", remake([&](Bytes &n) { trailer(n)[1] |= 0x02; }, false), VID_ECDEC_ERR_HD_CHECK },
        { "length field one off", remake([&](Bytes &n) { trailer(n)[2] ^= 0x01; }, true), VID_ECDEC_ERR_RTP_LEN },
        { "matrix 9", remake([&](Bytes &n) { trailer(n)[1] = 0x90; }, false), VID_ECDEC_ERR_H263_TND_MAT },
        { "position of a data packet", remake([&](Bytes &n) { trailer(n)[0] = 0x40 | 3; }, false),
          VID_ECDEC_ERR_H263_TND_POS },
        { "position past the checks", remake([&](Bytes &n) { trailer(n)[0] = 0x40 | 14; }, false),
          VID_ECDEC_ERR_H263_TND_POS },
        { "36 data packets", remake([&](Bytes &n) { n[n.size() - 10] = 36; }, false), VID_ECDEC_ERR_TND_DATA_CNT },
        { "more data packets than the unit holds",
          remake([&](Bytes &n) { n[n.size() - 10] = 10; n.erase(n.begin() + 10, n.end() - 20); }, false),
          VID_ECDEC_ERR_TND_DATA_CNT },
    };
    for (const Case &c : cases) {
        // A new channel per case lets the returned and error counts start from zero, so 1 means
        // this packet alone.
        DecChan dec(pool, DecParams(16, VID_EC_PTL_H264));
        EXPECT_EQ(c.rc, dec.Feed(c.pkt)) << c.name;
        EXPECT_EQ(1u, dec.returned) << c.name;
        EXPECT_EQ(1u, dec.Status().audwEventCnt[VID_ECDEC_EVT_CHECK_PKT_ERR]) << c.name;
    }
    Bytes big = wire[0];
    // The filler leaves no valid trailer at the end, yet the expected code is the length error:
    // size is judged before the trailer.
    big.resize(1600, 0x11);
    {
        DecChan dec(pool, DecParams(16, VID_EC_PTL_H264));
        EXPECT_EQ(VID_ECDEC_ERR_RTP_LEN, dec.Feed(big));
        EXPECT_EQ(1u, dec.returned);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}

TEST(EcTnd, ReceiverCheckCountTableMatchesTheMatrices)
{
    // The receiver's estimate of the checks sent is the number of rows that
    // cover one of the first n positions; the table must agree with the rows.
    const u8 table[9][6] = { { 1, 1, 1, 1, 1, 1 }, { 3, 3, 4, 4, 4, 4 }, { 2, 4, 4, 4, 4, 4 },
                             { 2, 3, 5, 5, 5, 5 }, { 2, 4, 5, 5, 5, 5 }, { 6, 6, 6, 6, 6, 6 },
                             { 3, 5, 6, 6, 6, 6 }, { 3, 4, 4, 4, 5, 6 }, { 1, 1, 1, 1, 1, 1 } };
    for (u32 mat = 0; mat < 9; ++mat) {
        for (u32 n = 1; n <= 6; ++n) {
            u32 rows = 0;
            for (const std::string &r : kRows.at(mat)) {
                // For matrix 2 the first column reads 0, 1, 0, 1, so n = 1 gives 2 rows, and from
                // n = 2 all 4 count. `substr` stops at the end of the row, so matrix 0 with its
                // two columns still gives 1 for n up to 6.
                rows += r.substr(0, n).find('1') != std::string::npos ? 1 : 0;
            }
            EXPECT_EQ(table[mat][n - 1], rows) << "matrix " << mat << " n " << n;
        }
    }
}

TEST(EcTnd, LossSimulatorMatrixPerGroupUnderSeededLoss)
{
    std::vector<ClipUnit> clip = MakeClipUnits("1280x720", 1.0, "3M");
    ASSERT_FALSE(clip.empty());
    tagEcEncInitParams enc = TndParams(kChoosePerGroup);
    // The lossless run supplies the wire and the output that the lossy runs are measured against.
    // Drop tables are indexed by position on this wire, so the encoder must produce the same
    // packets on each run.
    SimResult ref = RunLossSim(clip, enc, DecParams(16, VID_EC_PTL_H264), [](size_t) { return false; });
    EXPECT_EQ(ref.poolSize, ref.poolFree);
    // Data packets travel unchanged: the receiver gives back the clip.
    std::vector<Bytes> units = NalUnits(ref.unpacked);
    ASSERT_EQ(clip.size(), units.size());
    for (size_t i = 0; i < clip.size(); ++i) {
        EXPECT_EQ(clip[i].nal, units[i]) << "unit " << i;
    }
    std::vector<WireGroup> groups = Groups(ref.wire);
    ASSERT_FALSE(groups.empty());
    std::set<u32> mats;
    for (const WireGroup &g : groups) {
        mats.insert(g.mat);
    }
    // The first group's choice stays for the following groups.
    EXPECT_EQ(1u, mats.size());
    // The receiver keeps back exactly the check packets, so the difference between wire and output
    // must equal the checks found by grouping.
    ASSERT_EQ(ref.wire.size() - ref.out.size(), CheckCount(groups));
    for (double rate : { 0.02, 0.05 }) {
        std::vector<bool> drop = SeededDrops(ref.wire.size(), rate, rate < 0.03 ? 4321 : 8765);
        drop[0] = false;  // the receiver takes its numbering from the first
        SimResult r = RunLossSim(clip, enc, DecParams(16, VID_EC_PTL_H264), [&](size_t i) { return drop[i]; });
        LossCount n = CheckLossRun(groups, drop, ref, r, Recoverable, false);
        // Guards against a drop table that happens to hit nothing that can be repaired, which
        // would let the run pass without any recovery.
        EXPECT_GT(n.rebuilt, 0u) << rate;
        std::printf("loss %.2f: %zu data lost, %zu rebuilt\n", rate, n.lost, n.rebuilt);
    }
}

TEST(EcTnd, EveryFixedMatrixRebuildsTheLossesItsRowsCover)
{
    std::vector<ClipUnit> clip = MakeClipUnits("1280x720", 1.0, "2M");
    ASSERT_FALSE(clip.empty());
    // Wire indexes to lose, from the lossless wire and its groups.
    using Pattern = std::function<std::set<size_t>(const std::vector<WireGroup> &, size_t)>;
    struct Case {
        const char *name;
        Pattern lose;
        bool allRebuilt;  // every lost data packet has a received row to itself
    };
    auto eachGroup = [](bool last) -> Pattern {
        // `last` is captured by value because the returned function is used after eachGroup has
        // ended.
        return [last](const std::vector<WireGroup> &gs, size_t) {
            std::set<size_t> l;
            for (const WireGroup &g : gs) {
                l.insert(last ? g.data.back() : g.data.front());
            }
            return l;
        };
    };
    // Losing one data packet per group with all its checks held needs just one row with a '1' in
    // that column, so full recovery is expected. The spread patterns can hit a group several times
    // or take its checks, so for them only some recovery is required.
    const Case cases[] = {
        { "every 25th",
          [](const std::vector<WireGroup> &, size_t n) {
              std::set<size_t> l;
              for (size_t i = 24; i < n; i += 25) {
                  l.insert(i);
              }
              return l;
          },
          false },
        { "each group's first data packet", eachGroup(false), true },
        { "each group's last data packet", eachGroup(true), true },
        { "seeded 5%",
          [](const std::vector<WireGroup> &, size_t n) {
              std::vector<bool> d = SeededDrops(n, 0.05, 2468);
              std::set<size_t> l;
              for (size_t i = 0; i < n; ++i) {
                  if (d[i]) {
                      l.insert(i);
                  }
              }
              return l;
          },
          false },
    };
    for (u32 mat = 0; mat < 9; ++mat) {
        SCOPED_TRACE(testing::Message() << "matrix " << mat);
        tagEcEncInitParams enc = TndParams(static_cast<i32>(mat));
        SimResult ref = RunLossSim(clip, enc, DecParams(16, VID_EC_PTL_H264), [](size_t) { return false; });
        std::vector<WireGroup> groups = Groups(ref.wire);
        ASSERT_FALSE(groups.empty());
        ASSERT_EQ(ref.wire.size() - ref.out.size(), CheckCount(groups));
        for (const WireGroup &g : groups) {
            ASSERT_EQ(mat, g.mat);
            // A group may be shorter than the matrix is wide, but never longer, or data would have
            // no column to cover it.
            ASSERT_LE(g.data.size(), DataNum(mat));
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            std::set<size_t> lost = c.lose(groups, ref.wire.size());
            // Groups returns nothing unless wire packet 0 is a check, so sparing it never removes
            // a data loss from the pattern.
            lost.erase(0);  // the receiver takes its numbering from the first
            std::vector<bool> drop(ref.wire.size(), false);
            for (size_t i : lost) {
                drop[i] = true;
            }
            SimResult r = RunLossSim(clip, enc, DecParams(16, VID_EC_PTL_H264), [&](size_t i) { return drop[i]; });
            LossCount n = CheckLossRun(groups, drop, ref, r, Recoverable, false, true);
            EXPECT_GT(n.rebuilt, 0u);
            if (c.allRebuilt) {
                EXPECT_EQ(n.lost, n.rebuilt);
            }
            std::vector<Bytes> units = NalUnits(r.unpacked);
            size_t whole = 0;
            for (const ClipUnit &u : clip) {
                // Counts clip units that came through byte for byte. The figure is only printed,
                // since how many survive depends on the matrix and the pattern.
                whole += std::find(units.begin(), units.end(), u.nal) != units.end() ? 1 : 0;
            }
            std::printf("matrix %u, %s: %zu wire lost, %zu data lost, %zu rebuilt, %zu of %zu units whole\n", mat, c.name,
                        lost.size(), n.lost, n.rebuilt, whole, clip.size());
        }
    }
}

TEST(EcTnd, ForwardingModeHandsOnTheGroupAsSentWithLostChecksRebuilt)
{
    Pool pool(128);
    std::vector<Bytes> in;
    for (u32 f = 0; f < 3; ++f) {
        std::vector<Bytes> fr = Frame(static_cast<u16>(300 + 3 * f), 4000 + 3000 * f, 3);
        in.insert(in.end(), fr.begin(), fr.end());
    }
    std::vector<Bytes> wire = EncodeAll(TndParams(kChoosePerGroup), in, pool);
    ASSERT_EQ(21u, wire.size());
    struct Case {
        const char *name;
        std::set<size_t> lost;
    };
    // The second group is wire 7 to 13, checks first: 8 is its check row 1 and 12 its data packet
    // 1, which row 0 (011) can rebuild from packet 2.
    const Case cases[] = {
        { "nothing lost", {} },
        { "a check packet lost", { 8 } },
        { "a data packet lost", { 12 } },
    };
    for (const Case &c : cases) {
        ExpectForwardedAsSent(DecParams(16, VID_EC_PTL_H264), wire, c.lost, pool, c.name);
    }
    EXPECT_EQ(pool.Size(), pool.Free());
}
