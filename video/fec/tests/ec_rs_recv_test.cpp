// The RS receive side over x264 clips packed by the RTP payload module and
// protected by the RS encoder: every group with no more data lost than
// check packets received comes out whole, in order and numbered as without
// loss, whatever else of the stream was lost around it; the stream's own
// SEI units keep their place in their group; packets behind the sequence
// (duplicates, late ones, replays) change nothing and count as no loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "ec_rs_code.h"
#include "fec_test_support.h"

using namespace fectest;

namespace {

bool IsRsCheck(const Bytes &p) { return p.size() > 14 && p[12] == 0x06 && p[13] == 0xAC; }

EcRsHeader HeaderOf(const Bytes &check)
{
    Bytes nal(check.begin() + 12, check.end());
    nal.resize(EcRsUnescape(nal.data(), nal.size()));
    EcRsHeader h{};
    EXPECT_EQ(0u, EcRsHeaderRead(nal.data() + nal.size() - 1 - EC_RS_HEAD_LEN, EC_RS_HEAD_LEN, &h));
    return h;
}

// A group on the wire: its k' data packets (the ones just before its first
// check packet) and its check packets by index. Packets sent unprotected
// (an H.264 STAP-A) belong to no group.
struct RsGroup {
    std::vector<size_t> data;
    std::map<u32, size_t> checks;
};

std::vector<RsGroup> RsGroups(const std::vector<Bytes> &wire)
{
    std::vector<RsGroup> groups;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (!IsRsCheck(wire[i])) {
            continue;
        }
        EcRsHeader h = HeaderOf(wire[i]);
        if (h.ucIdx == 0) {
            groups.emplace_back();
            for (size_t d = i - h.ucGroupPktNum; d < i; ++d) {
                EXPECT_FALSE(IsRsCheck(wire[d])) << "wire " << d;
                groups.back().data.push_back(d);
            }
        }
        EXPECT_FALSE(groups.empty());
        groups.back().checks[h.ucIdx] = i;
    }
    return groups;
}

// The group-end mark the encoder gives a group's last data packet when it
// knows it is the last: the R bit of an FU-A, else nal_ref_idc 1.
bool EndMarked(const Bytes &p)
{
    return (p[12] & 0x1F) == 28 ? (p[13] & 0x20) != 0 : (p[12] & 0x60) == 0x20;
}

// The header with the sequence number cleared, byte 0 of the payload only as
// reference or not (the group-end mark lives there), the marker optional.
Bytes Comparable(Bytes p, bool marker)
{
    p[2] = p[3] = 0;
    p[12] = RefOnly(Bytes{ p[12] })[0];
    if (!marker) {
        p[1] &= 0x7F;
    }
    return p;
}

struct Outcome {
    size_t whole = 0;    // groups that had to come out whole, and did
    size_t rebuilt = 0;  // data packets lost and handed on again
    std::vector<std::string> faults;
};

// Checks a lossy run against the lossless one: each data packet of a group
// that lost no more data than it kept check packets leaves with the bytes
// it has without loss and the number it has without loss plus the holes
// before it. Holes are the data packets lost for good and the check packets
// of a group none of whose checks came when the receiver cannot tell them
// from data: its last data packet did not arrive with the group-end mark,
// or no check packet of the next group came to place it.
Outcome Judge(const SimResult &ref, const SimResult &run, const std::vector<bool> &drop)
{
    Outcome o;
    EXPECT_EQ(ref.wire, run.wire);
    EXPECT_EQ(run.poolSize, run.poolFree) << "the pool ends full";
    std::vector<size_t> outOf(ref.wire.size(), SIZE_MAX);
    size_t d = 0;
    for (size_t i = 0; i < ref.wire.size(); ++i) {
        if (!IsRsCheck(ref.wire[i])) {
            outOf[i] = d++;
        }
    }
    EXPECT_EQ(d, ref.out.size());
    const u16 seq0 = Seq(ref.out.at(0).bytes);
    for (size_t i = 0; i < ref.out.size(); ++i) {
        EXPECT_EQ(static_cast<u16>(seq0 + i), Seq(ref.out[i].bytes)) << "lossless numbering";
    }
    std::map<u16, const Sent *> bySeq;
    for (const Sent &s : run.out) {
        EXPECT_TRUE(bySeq.emplace(Seq(s.bytes), &s).second) << "number " << Seq(s.bytes) << " handed on twice";
    }
    const std::vector<RsGroup> groups = RsGroups(ref.wire);
    std::vector<u16> holesAfter(groups.size(), 0);
    for (size_t g = 0; g + 1 < groups.size(); ++g) {
        auto held = [&](const RsGroup &x) {
            return std::any_of(x.checks.begin(), x.checks.end(), [&](const auto &c) { return !drop[c.second]; });
        };
        const size_t last = groups[g].data.back();
        const bool placed = !drop[last] && EndMarked(ref.wire[last]) && held(groups[g + 1]);
        if (!held(groups[g]) && !placed) {
            holesAfter[g] = static_cast<u16>(groups[g].checks.size());
        }
    }
    u16 holes = 0;
    size_t g = 0;
    for (size_t i = 0; i < ref.wire.size(); ++i) {
        while (g < groups.size() && groups[g].checks.rbegin()->second < i) {
            holes = static_cast<u16>(holes + holesAfter[g++]);
        }
        if (IsRsCheck(ref.wire[i]) || g >= groups.size() || i < groups[g].data.front()) {
            continue;
        }
        const RsGroup &gr = groups[g];
        size_t lost = 0, held = 0;
        for (size_t x : gr.data) {
            lost += drop[x] ? 1 : 0;
        }
        for (const auto &c : gr.checks) {
            held += drop[c.second] ? 0 : 1;
        }
        if (lost > held || i != gr.data.front()) {
            continue;
        }
        bool whole = true;
        for (size_t x : gr.data) {
            const Bytes &want = ref.out[outOf[x]].bytes;
            auto it = bySeq.find(static_cast<u16>(seq0 + outOf[x] + holes));
            // Without a check packet the group's last data packet keeps its
            // group-end mark and the frame's marker it gave to the checks.
            const bool exact = held != 0 || x != gr.data.back();
            if (it == bySeq.end() || Comparable(it->second->bytes, exact) != Comparable(want, exact) ||
                (exact && it->second->bytes[12] != want[12])) {
                whole = false;
            }
            o.rebuilt += drop[x] ? 1 : 0;
        }
        if (whole) {
            ++o.whole;
        } else {
            o.faults.push_back("group at wire " + std::to_string(gr.data.front()) + ": " + std::to_string(lost) +
                               " data lost, " + std::to_string(held) + " of " + std::to_string(gr.checks.size()) +
                               " checks kept");
        }
    }
    return o;
}

// 720p at 3 Mbit/s with an I frame every 15 frames: the key frames close
// groups early (fewer checks) and their parameter sets leave unprotected.
const std::vector<ClipUnit> &KeyFrameClip()
{
    static const std::vector<ClipUnit> clip = MakeCodecClipUnits(
        "1280x720", 4.0, false, { "libx264", "-preset", "veryfast", "-bf", "0", "-g", "15", "-b:v", "3M" });
    return clip;
}

// The same stream with x264's buffering-period and picture-timing SEI units
// in every frame, inside the groups.
const std::vector<ClipUnit> &SeiClip()
{
    static const std::vector<ClipUnit> clip =
        MakeCodecClipUnits("640x360", 4.0, false,
                           { "libx264", "-preset", "veryfast", "-bf", "0", "-g", "10", "-b:v", "1M", "-maxrate", "1M",
                             "-bufsize", "1M", "-x264-params", "nal-hrd=vbr" });
    return clip;
}

// k = 10, 2t = 4, cut at 1200 bytes (the sender's defaults).
tagEcEncInitParams Enc() { return EncParams(2, VID_EC_PTL_H264, VID_EC_MODE_RS); }

// Wire index of the first data packet of the first group (after the first)
// that `pick` chooses, or SIZE_MAX.
size_t FindGroup(const std::vector<RsGroup> &groups, const std::function<bool(size_t)> &pick)
{
    for (size_t g = 1; g < groups.size(); ++g) {
        if (pick(g)) {
            return g;
        }
    }
    return SIZE_MAX;
}

} // namespace

TEST(EcRsRecv, TheStreamsSeiUnitsKeepTheirPlace)
{
    const std::vector<ClipUnit> &clip = SeiClip();
    ASSERT_FALSE(clip.empty());
    size_t seis = std::count_if(clip.begin(), clip.end(), [](const ClipUnit &u) { return (u.nal[0] & 0x1F) == 6; });
    ASSERT_GT(seis, clip.size() / 4) << "SEI units in the frames";
    SimResult r = RunLossSim(clip, Enc(), DecParams(14, VID_EC_PTL_H264), [](size_t) { return false; });
    EXPECT_EQ(r.poolSize, r.poolFree);
    std::vector<Bytes> units = NalUnits(r.unpacked);
    ASSERT_EQ(clip.size(), units.size());
    for (size_t i = 0; i < clip.size(); ++i) {
        ASSERT_EQ(RefOnly(clip[i].nal), RefOnly(units[i])) << "unit " << i << " in its place";
    }
}

// The groups a loss pattern leaves within their checks come out whole.
TEST(EcRsRecv, GroupsWithinTheirChecksComeOutWhole)
{
    struct Case {
        const char *name;
        const std::vector<ClipUnit> &clip;
        // The drop table for the lossless wire and its groups.
        std::function<std::vector<bool>(const std::vector<Bytes> &, const std::vector<RsGroup> &)> drops;
        size_t minWhole;  // groups that must have come out whole, at least
        u32 packMode = 0; // 5: parameter sets as packets of their own, inside the groups
    };
    auto one = [](std::vector<bool> d, size_t i) {
        d.at(i) = true;
        return d;
    };
    const Case cases[] = {
        { "a data packet of a group with SEI units", SeiClip(),
          [&](const std::vector<Bytes> &w, const std::vector<RsGroup> &gs) {
              size_t g = FindGroup(gs, [&](size_t x) {
                  return std::any_of(gs[x].data.begin(), gs[x].data.end(), [&](size_t i) { return (w[i][12] & 0x1F) == 6; });
              });
              EXPECT_NE(SIZE_MAX, g);
              return one(std::vector<bool>(w.size()), gs.at(g).data.back() - 1);
          },
          1 },
        // The minimal case: the group before loses all its check packets.
        { "all checks of the group before and a data packet", KeyFrameClip(),
          [&](const std::vector<Bytes> &w, const std::vector<RsGroup> &gs) {
              size_t g = FindGroup(gs, [&](size_t x) {
                  return x + 1 < gs.size() && gs[x].checks.size() == 2 && gs[x + 1].checks.size() == 4 &&
                         gs[x + 1].data.size() > 4 && gs[x + 1].data.front() == gs[x].checks.rbegin()->second + 1;
              });
              EXPECT_NE(SIZE_MAX, g);
              std::vector<bool> d(w.size());
              for (const auto &c : gs.at(g).checks) {
                  d[c.second] = true;
              }
              return one(d, gs.at(g + 1).data.at(4));
          },
          1, 5 },
        { "a data packet after a STAP-A sent unprotected", KeyFrameClip(),
          [&](const std::vector<Bytes> &w, const std::vector<RsGroup> &gs) {
              size_t g = FindGroup(gs, [&](size_t x) { return (w[gs[x].data.front() - 1][12] & 0x1F) == 24; });
              EXPECT_NE(SIZE_MAX, g);
              return one(std::vector<bool>(w.size()), gs.at(g).data.at(1));
          },
          1 },
        { "10 % at random", KeyFrameClip(),
          [](const std::vector<Bytes> &w, const std::vector<RsGroup> &) { return SeededDrops(w.size(), 0.10, 2357); },
          250 },
        { "10 % at random, SEI units", SeiClip(),
          [](const std::vector<Bytes> &w, const std::vector<RsGroup> &) { return SeededDrops(w.size(), 0.10, 130); },
          120 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.clip.empty());
        SimResult ref = RunLossSim(c.clip, Enc(), DecParams(14, VID_EC_PTL_H264), [](size_t) { return false; }, false,
                                   c.packMode);
        std::vector<RsGroup> groups = RsGroups(ref.wire);
        ASSERT_GT(groups.size(), 10u);
        std::vector<bool> drop = c.drops(ref.wire, groups);
        // The receiver learns RS at the first check packet: the first group
        // passes unprotected.
        for (size_t i = 0; i <= groups[0].checks.rbegin()->second; ++i) {
            drop[i] = false;
        }
        // The last group closes only at the reset, which hands an open group
        // on as it is: it loses nothing.
        for (size_t i = groups.back().data.front(); i < drop.size(); ++i) {
            drop[i] = false;
        }
        SimResult run = RunLossSim(c.clip, Enc(), DecParams(14, VID_EC_PTL_H264), [&](size_t i) { return drop[i]; },
                                   false, c.packMode);
        Outcome o = Judge(ref, run, drop);
        EXPECT_TRUE(o.faults.empty()) << o.faults.size() << " groups not whole, the first: " << o.faults.front();
        EXPECT_GE(o.whole, c.minWhole);
        EXPECT_GT(o.rebuilt, 0u);
    }
}


// Packets the receiver had already (replayed, with a header extension or
// not, or duplicated) are given back and change nothing: every group after
// them that loses one data packet is rebuilt, the output is the one without
// loss, and the loss counter counts the packets lost. A sender that begins
// again far behind is followed after the group it broke off.
TEST(EcRsRecv, PacketsAgainChangeNothing)
{
    const std::vector<ClipUnit> &clip = KeyFrameClip();
    ASSERT_FALSE(clip.empty());
    std::vector<Bytes> wire;
    {
        Pool pool(2048);
        EncChan enc(pool, Enc());
        for (const Bytes &p : PackClip(clip)) {
            (void)enc.Feed(p);  // a STAP-A leaves unprotected
        }
        wire = enc.sent;
    }
    const std::vector<RsGroup> groups = RsGroups(wire);
    constexpr size_t kFirst = 20, kGroups = 154;
    ASSERT_GT(groups.size(), kFirst + kGroups);
    const size_t start = groups[kFirst].data.front();
    std::set<size_t> lost;
    for (size_t g = kFirst; g < kFirst + kGroups; ++g) {
        lost.insert(groups[g].data[groups[g].data.size() / 2]);
    }
    const size_t end = groups[kFirst + kGroups].data.front();
    Pool refPool(2048);
    std::vector<Sent> ref = DecodeAll(DecParams(14, VID_EC_PTL_H264), std::vector<Bytes>(wire.begin(), wire.begin() + end),
                                      {}, refPool);
    auto withExtension = [](Bytes p) {
        const Bytes ext = { 0xBE, 0xDE, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
        p[0] |= 0x10;
        p.insert(p.begin() + 12, ext.begin(), ext.end());
        return p;
    };
    auto shifted = [](Bytes p) {
        const u16 seq = static_cast<u16>(Seq(p) - 30000);
        p[2] = static_cast<u8>(seq >> 8);
        p[3] = static_cast<u8>(seq);
        return p;
    };
    struct Case {
        const char *name;
        std::vector<Bytes> again;                      // fed before the packet at start
        std::function<Bytes(const Bytes &)> afterwards; // what becomes of the packets from start on
        u32 stale;                                     // packets given back as behind
    };
    std::vector<Bytes> replayExt, replay, last50;
    for (size_t i = start - 50; i < start; ++i) {
        replayExt.push_back(withExtension(wire[i]));
        replay.push_back(wire[i]);
        last50.push_back(wire[start - 1]);
    }
    const auto same = [](const Bytes &p) { return p; };
    const Case cases[] = {
        { "the 50 packets before, with a header extension", replayExt, same, 50 },
        { "the 50 packets before, as sent", replay, same, 50 },
        { "the last packet, 50 times", last50, same, 50 },
        { "the sender begins again 30000 behind", {}, shifted, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pool pool(2048);
        std::vector<Sent> out;
        tagEcDecStatus st{};
        {
            DecChan dec(pool, DecParams(14, VID_EC_PTL_H264));
            for (size_t i = 0; i < start; ++i) {
                dec.Feed(wire[i]);
            }
            for (const Bytes &p : c.again) {
                EXPECT_EQ(0u, dec.Feed(p));
            }
            for (size_t i = start; i < end; ++i) {
                if (lost.count(i) == 0) {
                    dec.Feed(c.afterwards(wire[i]));
                }
            }
            u32 reset = 0;
            EXPECT_EQ(0u, g_ecDecIntfcFxns.EcDecControl(dec.h, ECDEC_SET_RESET, &reset));
            st = dec.Status();
            out = dec.sent;
        }
        EXPECT_EQ(pool.Size(), pool.Free());
        EXPECT_EQ(c.stale, st.audwEventCnt[VID_ECDEC_EVT_STALE]);
        if (c.stale == 1) {
            // The first packet of the new sequence is taken for a late one;
            // the group it began cannot be placed, every later one is rebuilt.
            EXPECT_EQ(1u, st.audwEventCnt[VID_ECDEC_EVT_SEQ_RESTART]);
            EXPECT_EQ(kGroups, st.udwLstPktNum) << "the packets lost, and no more";
            std::multiset<Bytes> got;
            for (const Sent &s : out) {
                got.insert(Comparable(s.bytes, true));
            }
            const size_t later = groups[kFirst + 1].data.front();
            for (size_t k = 0, d = 0; k < end; ++k) {
                if (IsRsCheck(wire[k])) {
                    continue;
                }
                if (k >= later) {
                    EXPECT_EQ(1u, got.count(Comparable(ref.at(d).bytes, true))) << "wire " << k << " leaves once";
                }
                ++d;
            }
            continue;
        }
        EXPECT_EQ(kGroups, st.udwLstPktNum) << "the packets lost, and no more";
        ASSERT_EQ(ref.size(), out.size());
        for (size_t i = 0; i < ref.size(); ++i) {
            ASSERT_EQ(ref[i].bytes, out[i].bytes) << "output " << i;
        }
    }
}
