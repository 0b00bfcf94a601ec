// An x264 clip packed by the RTP payload module, through the Sec6 sender
// (window 3, 14 data and 10 check packets per group), a drop table and the
// Sec6 receiver: what leaves the receiver is the sender's data packets byte
// for byte, numbered by their place among the data packets, and unpacks to
// the clip's NAL units.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "rfc3984.h"
#include "sec6_dec_test_support.h"
#include "sec6_enc_test_support.h"
#include "stmproc_test_support.h"

namespace {

using fectest::Bytes;

struct WireRun {
    std::vector<Bytes> packed;                 // the clip's RTP packets
    std::vector<Bytes> wire;                   // what the sender sent
    std::vector<sec6test::WireGroup> groups;   // of the wire
    std::vector<size_t> dataIndex;             // wire index -> data index (or SIZE_MAX)
};

const std::vector<fectest::ClipUnit> &Clip()
{
    static const auto clip = fectest::MakeCodecClipUnits(
        "1280x720", 8, false, { "libx264", "-preset", "veryfast", "-bf", "0", "-b:v", "3M", "-g", "60" });
    return clip;
}

const WireRun &Sent()
{
    static const WireRun run = [] {
        WireRun r;
        r.packed = fectest::PackClip(Clip());
        sec6test::Sender s(0, SEC6_ENC_PROTO_H264, 3, 256);
        EXPECT_EQ(0u, s.initRc);
        EXPECT_EQ(0u, s.Set(1, 14, 10));
        for (const Bytes &p : r.packed) {
            EXPECT_EQ(0u, s.Feed(p));
        }
        s.enc->DeleteSec6Enc();
        r.wire = s.wire;
        r.groups = sec6test::SplitGroups(r.wire, false);
        r.dataIndex.assign(r.wire.size(), SIZE_MAX);
        size_t n = 0;
        for (const auto &g : r.groups) {
            for (size_t d : g.data) {
                r.dataIndex[d] = n++;
            }
        }
        EXPECT_EQ(r.packed.size(), n);
        return r;
    }();
    return run;
}

Bytes NoSeq(Bytes p)
{
    p[2] = p[3] = 0;
    return p;
}

// Whether group g's first check packet starts the sender's numbering again
// (the first group after an IDR flush).
bool Restarts(const WireRun &r, size_t g)
{
    sec6test::Check c;
    if (g >= r.groups.size() || r.groups[g].checks.empty() ||
        !sec6test::ReadCheck(r.wire[r.groups[g].checks[0]], false, &c)) {
        return false;
    }
    return c.preData == 0 && c.preChk == 0;
}

// A group inside a GOP (its neighbours are whole groups with checks, none
// starts the sender's numbering again): the k-th such group.
size_t MidGroup(const WireRun &r, size_t k)
{
    size_t seen = 0;
    for (size_t g = 2; g + 2 < r.groups.size(); ++g) {
        const bool restart = Restarts(r, g) || Restarts(r, g + 1) || Restarts(r, g + 2);
        if (r.groups[g].data.size() == 14 && !restart && seen++ == k) {
            return g;
        }
    }
    ADD_FAILURE() << "no group inside a GOP";
    return 2;
}

// The packets through a Sec6 sender (window 3) of dataNum data and chkNum
// check packets a group: what it sent, in order.
std::vector<Bytes> SendAll(const std::vector<Bytes> &packed, u32 chn, u32 dataNum, u32 chkNum, size_t poolSize)
{
    sec6test::Sender s(chn, SEC6_ENC_PROTO_H264, 3, poolSize);
    EXPECT_EQ(0u, s.initRc);
    EXPECT_EQ(0u, s.Set(1, dataNum, chkNum));
    for (const Bytes &p : packed) {
        EXPECT_EQ(0u, s.Feed(p));
    }
    s.enc->DeleteSec6Enc();
    return s.wire;
}

// What leaves the receiver unpacks to the clip's NAL units.
void ExpectUnpacksTo(const std::vector<fectest::ClipUnit> &clip, const std::vector<Bytes> &out)
{
    sptest::Owner owner;
    sptest::SetOwner(&owner);
    Rfc3984Handle *unpack = sptest::MakeHandle(sptest::UnpackParam(RFC3984_PROTO_H264));
    ASSERT_NE(nullptr, unpack);
    for (const Bytes &p : out) {
        Rfc3984Process(unpack, sptest::Give(owner, p), static_cast<i32>(p.size()), 0, 0, 0);
    }
    EXPECT_EQ(0u, Rfc3984FreeHandle(unpack));
    const auto nals = fectest::NalUnits(owner.sent);
    ASSERT_EQ(clip.size(), nals.size());
    for (size_t i = 0; i < nals.size(); ++i) {
        ASSERT_EQ(clip[i].nal, nals[i]) << "NAL unit " << i;
    }
}

} // namespace

TEST(Sec6RoundTrip, DropPatternsLeaveTheSourcePacketsInOrder)
{
    const WireRun &r = Sent();
    ASSERT_GT(r.groups.size(), 40u);
    const size_t g5 = MidGroup(r, 5), g9 = MidGroup(r, 9);
    const size_t runStart = r.groups[MidGroup(r, 12)].data[3];
    struct Case {
        const char *name;
        std::set<size_t> drops;  // wire indexes
        bool repaired;           // every data packet leaves
    };
    // An I-frame start clears what is held behind a gap (the group an IDR
    // flush closes), so the one-per-group losses stay out of those groups;
    // and out of the last one, whose decode waits for a packet that never
    // comes (which group is last depends on how the clip was encoded).
    std::set<size_t> onePerGroup, fourInOne, checksAndOne, run40;
    size_t restarts = 0;
    for (size_t g = 0; g < r.groups.size(); ++g) {
        restarts += Restarts(r, g) ? 1 : 0;
        if (!r.groups[g].checks.empty() && r.groups[g].data.size() > 4 && !Restarts(r, g + 1) &&
            g + 1 < r.groups.size()) {
            onePerGroup.insert(r.groups[g].data[4]);
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        fourInOne.insert(r.groups[g5].data[2 + 3 * i]);
    }
    checksAndOne.insert(r.groups[g9].checks.begin(), r.groups[g9].checks.end());
    checksAndOne.insert(r.groups[g9].data[6]);
    for (size_t i = 0; i < 40; ++i) {
        run40.insert(runStart + i);
    }
    const Case cases[] = {
        { "no loss", {}, true },
        { "one data packet per group", onePerGroup, true },
        { "four in one group", fourInOne, true },
        { "all checks and one data packet of a group", checksAndOne, true },
        { "a run of 40", run40, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sec6rx::Rx rx(2, 12, 400);
        size_t prevIdx = 0;
        ASSERT_EQ(0u, rx.initRc);
        rx.dec->Sec6SetPreSendRealSeq(fectest::Seq(r.wire[0]));
        sec6rx::ClearTrace();
        for (size_t i = 0; i < r.wire.size(); ++i) {
            if (c.drops.count(i) == 0) {
                ASSERT_EQ(0u, rx.Feed(r.wire[i])) << "wire packet " << i;
            }
        }
        rx.dec->Sec6DecChannelDelete();
        // A block released with an impossible length was rebuilt wrongly.
        EXPECT_EQ(std::string::npos, sec6rx::Trace().find("is error!"));
        sec6rx::ClearTrace();
        EXPECT_EQ(rx.pool.Size(), rx.pool.Free()) << "buffers the receiver kept";
        ASSERT_FALSE(rx.out.empty());
        std::set<size_t> lostData;
        for (size_t i : c.drops) {
            if (r.dataIndex[i] != SIZE_MAX) {
                lostData.insert(r.dataIndex[i]);
            }
        }
        // Each output packet is the next source packet that arrived, byte
        // for byte but its number; its number jumps by at least the data
        // lost before it, plus 1 (exactly, where nothing was lost).
        size_t next = 0;
        for (size_t i = 0; i < rx.out.size(); ++i) {
            while (next < r.packed.size() && lostData.count(next) != 0 &&
                   NoSeq(r.packed[next]) != NoSeq(rx.out[i])) {
                ++next;
            }
            ASSERT_LT(next, r.packed.size()) << "output " << i << " is no source packet left";
            ASSERT_EQ(NoSeq(r.packed[next]), NoSeq(rx.out[i])) << "output " << i << ": data packet " << next
                                                                << " arrived but did not leave next";
            if (i > 0) {
                const u16 jump = static_cast<u16>(fectest::Seq(rx.out[i]) - fectest::Seq(rx.out[i - 1]));
                const size_t missing = next - prevIdx - 1;
                if (missing == 0) {
                    EXPECT_EQ(1u, jump) << "output " << i;
                } else {
                    EXPECT_GE(jump, missing + 1) << "output " << i;
                }
            }
            prevIdx = next++;
        }
        if (c.repaired) {
            EXPECT_EQ(r.packed.size(), rx.out.size());
            // The group an I-frame start splits is not decoded.
            EXPECT_LE(rx.M().recoverFail, restarts);
            ExpectUnpacksTo(Clip(), rx.out);
        } else {
            EXPECT_EQ(r.packed.size(), rx.out.size() + lostData.size()) << "more than the run was lost";
        }
    }
}

// Packets that come again after the receiver had them (replayed, with or
// without a header extension, or duplicated) are given back and move
// nothing: every group after them that loses one data packet is rebuilt.
TEST(Sec6RoundTrip, PacketsAgainChangeNothing)
{
    const WireRun &r = Sent();
    const size_t start = r.groups[MidGroup(r, 3)].data.front();
    ASSERT_GT(start, 50u);
    std::set<size_t> onePerGroup;
    size_t restarts = 0;
    for (size_t g = 0; g + 1 < r.groups.size(); ++g) {
        restarts += Restarts(r, g) ? 1 : 0;
        if (r.groups[g].data.front() > start && !r.groups[g].checks.empty() && r.groups[g].data.size() > 4 &&
            !Restarts(r, g + 1)) {
            onePerGroup.insert(r.groups[g].data[4]);
        }
    }
    ASSERT_GT(onePerGroup.size(), 150u);
    auto withExtension = [](Bytes p) {
        const Bytes ext = { 0xBE, 0xDE, 0, 1, 0x10, 0x22, 0x33, 0x44 };
        p[0] |= 0x10;
        p.insert(p.begin() + 12, ext.begin(), ext.end());
        return p;
    };
    struct Case {
        const char *name;
        std::function<void(sec6rx::Rx &)> again;  // fed after the packets before start
    };
    const Case cases[] = {
        { "the 50 packets before, with a header extension",
          [&](sec6rx::Rx &rx) {
              for (size_t i = start - 50; i < start; ++i) {
                  rx.Feed(withExtension(r.wire[i]));
              }
          } },
        { "the 50 packets before, as sent",
          [&](sec6rx::Rx &rx) {
              for (size_t i = start - 50; i < start; ++i) {
                  rx.Feed(r.wire[i]);
              }
          } },
        { "the last packet, 50 times",
          [&](sec6rx::Rx &rx) {
              for (size_t i = 0; i < 50; ++i) {
                  rx.Feed(r.wire[start - 1]);
              }
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sec6rx::Rx rx(2, 16, 400);
        ASSERT_EQ(0u, rx.initRc);
        rx.dec->Sec6SetPreSendRealSeq(fectest::Seq(r.wire[0]));
        for (size_t i = 0; i < start; ++i) {
            ASSERT_EQ(0u, rx.Feed(r.wire[i])) << "wire packet " << i;
        }
        const size_t out = rx.out.size();
        c.again(rx);
        EXPECT_EQ(out, rx.out.size()) << "nothing leaves for them";
        for (size_t i = start; i < r.wire.size(); ++i) {
            if (onePerGroup.count(i) == 0) {
                ASSERT_EQ(0u, rx.Feed(r.wire[i])) << "wire packet " << i;
            }
        }
        rx.dec->Sec6DecChannelDelete();
        EXPECT_EQ(rx.pool.Size(), rx.pool.Free()) << "buffers the receiver kept";
        EXPECT_LE(rx.M().recoverFail, restarts);
        ASSERT_EQ(r.packed.size(), rx.out.size()) << "every group rebuilt";
        for (size_t i = 0; i < r.packed.size(); ++i) {
            ASSERT_EQ(NoSeq(r.packed[i]), NoSeq(rx.out[i])) << "output " << i;
        }
    }
}

TEST(Sec6RoundTrip, FuzzSeedsOfTheSendersWire)
{
    // With NUVI_FEC_FUZZ_SEEDS set, the receiver fuzz target's seeds: the
    // first groups of the wire, whole and with losses.
    const WireRun &r = Sent();
    const size_t n = std::min<size_t>(r.wire.size(), 60);
    struct Seed {
        const char *name;
        std::function<bool(size_t)> drop;
    };
    const size_t g2 = 2;
    const Seed seeds[] = {
        { "no-loss", [](size_t) { return false; } },
        { "one-per-group", [&](size_t i) { return r.dataIndex[i] != SIZE_MAX && r.dataIndex[i] % 14 == 6; } },
        { "checks-and-one", [&](size_t i) {
              const auto &g = r.groups[g2];
              return std::count(g.checks.begin(), g.checks.end(), i) != 0 || i == g.data[3];
          } },
        { "run-of-30", [](size_t i) { return i >= 15 && i < 45; } },
    };
    for (const Seed &s : seeds) {
        std::vector<Bytes> pkts;
        for (size_t i = 0; i < n; ++i) {
            if (!s.drop(i)) {
                pkts.push_back(r.wire[i]);
            }
        }
        ASSERT_FALSE(pkts.empty());
        fectest::WriteFuzzSeed("sec6_dec_fuzz", s.name, 0, pkts);
    }
}

TEST(Sec6RoundTrip, BuffersComeBackThroughDuplicatesClearsCloseAndProtocolChange)
{
    const WireRun &r = Sent();
    sec6rx::Rx rx(2, 13, 400);
    ASSERT_EQ(0u, rx.initRc);
    rx.dec->Sec6SetPreSendRealSeq(fectest::Seq(r.wire[0]));
    const size_t n = r.wire.size();
    for (size_t i = 0; i < n; ++i) {
        if (i % 17 == 5) {
            continue;  // drops
        }
        rx.Feed(r.wire[i]);
        if (i % 23 == 0) {
            rx.Feed(r.wire[i]);  // a duplicate
        }
        if (i == n / 4) {
            rx.dec->Sec6DecSetOpenFlag(0);
        }
        if (i == n / 4 + 30) {
            rx.dec->Sec6DecSetOpenFlag(1);
        }
        if (i == n / 2) {
            rx.dec->Sec6DecProtoChangeProc(2);
        }
        EXPECT_LE(rx.Held(), 100u + 25u) << "wire packet " << i;
    }
    rx.dec->Sec6DecChannelDelete();
    EXPECT_EQ(rx.pool.Size(), rx.pool.Free());
}

TEST(Sec6RoundTrip, NothingIsRebuiltFromGroupsAnIFrameClearThrewAway)
{
    // P slices in groups of 5 + 4 (window 3) with an SPS in the fourth
    // group, which clears the receiver (its decoder too) while the sender's
    // window goes on; that group's lost packet cannot be rebuilt from what
    // the receiver still has, and whatever leaves is a source packet.
    struct Case {
        unsigned sizeSeed;
        size_t lostInGroup;
    };
    for (const Case &c : { Case{ 1, 1 }, Case{ 1, 3 }, Case{ 2, 2 }, Case{ 3, 4 }, Case{ 4, 1 }, Case{ 5, 2 },
                           Case{ 6, 3 }, Case{ 7, 4 } }) {
        SCOPED_TRACE(testing::Message() << "seed " << c.sizeSeed << ", lost " << c.lostInGroup);
        std::vector<Bytes> packed;
        for (size_t i = 0; i < 40; ++i) {
            const size_t size = 200 + (i * 37 * c.sizeSeed + 11 * c.sizeSeed) % 1100;
            packed.push_back(sec6test::H264Packet(static_cast<u16>(500 + i), static_cast<u32>(i / 5 * 3000),
                                                  i % 5 == 4, i == 15 ? 7 : 1, size));
        }
        const std::vector<Bytes> wire = SendAll(packed, 3, 5, 4, 128);
        const auto groups = sec6test::SplitGroups(wire, false);
        ASSERT_GE(groups.size(), 5u);
        const size_t lost = groups[3].data.at(c.lostInGroup);
        sec6rx::Rx rx(2, 14, 200);
        rx.dec->Sec6SetPreSendRealSeq(fectest::Seq(wire[0]));
        sec6rx::ClearTrace();
        for (size_t i = 0; i < wire.size(); ++i) {
            if (i != lost) {
                ASSERT_EQ(0u, rx.Feed(wire[i])) << "wire packet " << i;
            }
        }
        rx.dec->Sec6DecChannelDelete();
        // A block released with an impossible length was rebuilt wrongly.
        EXPECT_EQ(std::string::npos, sec6rx::Trace().find("is error!")) << sec6rx::Trace();
        std::set<Bytes> sources;
        for (const Bytes &p : packed) {
            sources.insert(NoSeq(p));
        }
        for (size_t i = 0; i < rx.out.size(); ++i) {
            EXPECT_EQ(1u, sources.count(NoSeq(rx.out[i]))) << "output " << i << " is no source packet";
        }
        EXPECT_EQ(rx.pool.Size(), rx.pool.Free());
    }
}


TEST(Sec6RoundTrip, AnIFrameInMidStreamCountsNoFailureAndLosesNoPacket)
{
    // An I frame every 10 frames (x264's own SEI unit left out: the receiver
    // refuses it), SPS and PPS aggregated in one STAP-A. The receiver clears
    // at that STAP-A, the sender closes its group only at the IDR slice after
    // it, so one group per I frame reaches the receiver split by its clear,
    // with every data packet of it already out.
    auto clip = fectest::MakeCodecClipUnits(
        "640x360", 2.0, false, { "libx264", "-preset", "veryfast", "-bf", "0", "-g", "10", "-b:v", "2M" });
    clip.erase(std::remove_if(clip.begin(), clip.end(),
                              [](const fectest::ClipUnit &u) { return !u.nal.empty() && (u.nal[0] & 0x1F) == 6; }),
               clip.end());
    const std::vector<Bytes> packed = fectest::PackClip(clip);
    const std::vector<Bytes> wire = SendAll(packed, 0, 10, 4, 600);
    const auto groups = sec6test::SplitGroups(wire, false);
    size_t splitGroups = 0;
    std::set<size_t> lastOfEachGroup;
    for (size_t g = 0; g + 1 < groups.size(); ++g) {
        ASSERT_FALSE(groups[g].data.empty());
        lastOfEachGroup.insert(groups[g].data.back());
        for (size_t d : groups[g].data) {
            const Bytes &p = wire[d];
            splitGroups += (d != groups[g].data.front() && (p[12] & 0x1F) == 24 && (p[15] & 0x1F) == 7) ? 1 : 0;
        }
    }
    ASSERT_GE(splitGroups, 3u) << "groups the receiver's I-frame clear splits";
    struct Case {
        const char *name;
        std::set<size_t> drops;  // wire indexes
    };
    const Case cases[] = {
        { "no loss", {} },
        { "the last data packet of every group", lastOfEachGroup },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sec6rx::Rx rx(2, 15, 400);
        ASSERT_EQ(0u, rx.initRc);
        rx.dec->Sec6SetPreSendRealSeq(fectest::Seq(wire[0]));
        for (size_t i = 0; i < wire.size(); ++i) {
            if (c.drops.count(i) == 0) {
                ASSERT_EQ(0u, rx.Feed(wire[i])) << "wire packet " << i;
            }
            ASSERT_EQ(0u, rx.M().recoverFail) << "wire packet " << i;
        }
        rx.dec->Sec6DecChannelDelete();
        EXPECT_EQ(0u, rx.M().recoverFail);
        EXPECT_EQ(rx.pool.Size(), rx.pool.Free()) << "buffers the receiver kept";
        ASSERT_EQ(packed.size(), rx.out.size());
        for (size_t i = 0; i < packed.size(); ++i) {
            ASSERT_EQ(NoSeq(packed[i]), NoSeq(rx.out[i])) << "output " << i;
            if (i > 0) {
                EXPECT_EQ(1, static_cast<u16>(fectest::Seq(rx.out[i]) - fectest::Seq(rx.out[i - 1]))) << "output " << i;
            }
        }
        ExpectUnpacksTo(clip, rx.out);
    }
}
