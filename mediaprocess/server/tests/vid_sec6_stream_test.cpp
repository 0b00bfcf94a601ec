// SEC6 windows judged in a real video receive stream: redundancy packets
// with their SEI tails from the video RTP fixture, sorted through the RTP
// stack's receive entry into the stream's jitter buffer, whose after-sort
// hook reads the tails and judges the windows. What the judgement decides
// shows in the packets' side information, in the NACK list and in the
// delivery past a gap.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "vid_rtp_fixture.h"

namespace {

using namespace vidfix;
using mppath::InUserChild;

constexpr u16 kLeadIn = 5;   // plain frames in front of the first group

// Plain frames, then the groups' packets, one frame per group.
std::vector<Packet> Stream(Codec codec, const std::vector<Group> &groups)
{
    // The cast keeps the start a 16-bit sequence number: a first group at 100 puts the plain
    // frames at 95 to 99, one at 65526 puts them at 65521 to 65525. groups must not be empty,
    // since front() is read here.
    std::vector<Packet> all = vidfix::PlainRun(codec, static_cast<u16>(groups.front().firstSN - kLeadIn), kLeadIn, kTs);
    // The first group is stamped kTs + 15000 and each later one 3000 higher.
    u32 ts = kTs + 3000 * kLeadIn;
    for (const Group &g : groups) {
        std::vector<Packet> p = vidfix::GroupPackets(codec, Sec::Sec6, g, ts);
        all.insert(all.end(), p.begin(), p.end());
        ts += 3000;
    }
    return all;
}

// Keeps the order of packets rather than sorting by number, so across a wrap the result runs
// 65535, 0, 1 and can be compared with the delivery order.
std::vector<u16> SeqsOf(const std::vector<Packet> &packets, const std::set<u16> &lost = {})
{
    std::vector<u16> out;
    for (const Packet &p : packets) {
        if (lost.count(p.seq) == 0) {
            out.push_back(p.seq);
        }
    }
    return out;
}

std::set<u16> Recoverable(VidRecvStream &rx)
{
    std::set<u16> out;
    for (u16 seq : rx.HeldSeqs()) {
        VidRecvSecInfo info{};
        // A packet without side information, or not judged, is left out instead of failing the
        // test. Comparing with an exact set therefore also catches a plain frame marked by
        // mistake.
        if (rx.Info(seq, &info) && info.judged != 0 && info.canRecover != 0) {
            out.insert(seq);
        }
    }
    return out;
}

std::vector<u32> Nack(VidRecvStream &rx)
{
    std::vector<u32> list(kNackCapacity, 0);
    const u32 n = rx.NackList(list.data(), kNackCapacity);
    EXPECT_NE(VID_NACK_STACK_CHOOSES, n);
    // EXPECT_NE does not leave the function, and 0xFFFFFFFF used as a length would run far past
    // the list, so that value becomes an empty result.
    return n == VID_NACK_STACK_CHOOSES ? std::vector<u32>{} : std::vector<u32>(list.begin(), list.begin() + n);
}

// The groups cover 100 to 105, 106 to 111 and 112 to 117, each with four data packets followed by
// two redundancy packets.
const std::vector<Group> kWindow765 = {G6(100, 4, 2, 5, 3, 4, 2), G6(106, 4, 2, 6, 3, 4, 2),
                                       G6(112, 4, 2, 7, 3, 4, 2)};

TEST(VidSec6Stream, WindowJudgementDecidesTheNackListAndTheDelivery)
{
    struct Case {
        const char *what;
        Codec codec;
        std::vector<Group> groups;
        std::set<u16> lost;
        bool recoverable;             // every group packet held is judged recoverable
        std::vector<u32> nack;
        std::vector<u16> delivered;   // empty: every packet held, in order
    };
    // Losing 107 and 108 leaves a gap no larger than group 6's two redundancy packets, so nothing
    // is requested and delivery passes it. Losing 106 as well makes three: all are requested and
    // delivery ends at 105.
    const std::vector<Case> cases = {
        {"H.264 window 7,6,5 with 2 data of 6 missing", Codec::H264, kWindow765, {107, 108}, true, {}, {}},
        {"H.265 the same", Codec::H265, kWindow765, {107, 108}, true, {}, {}},
        {"3 data of 6 missing: asked for, and the stream waits", Codec::H264, kWindow765, {106, 107, 108}, false,
         {106, 107, 108}, {95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105}},
    };
    InUserChild([&](u32 user) {
        u32 slot = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            VidRecvStream rx(user, slot++, VidChannelConfig{c.codec, VID_SEC_MODE_SEC6});
            ASSERT_TRUE(rx.ok());
            const std::vector<Packet> all = Stream(c.codec, c.groups);
            rx.Sort(vidfix::Arrivals(all, c.lost));
            std::set<u16> groupHeld;
            for (u16 seq : SeqsOf(all, c.lost)) {
                // A plain comparison is enough because these numbers do not wrap; it drops the
                // lead-in 95 to 99, which must not be judged recoverable.
                if (seq >= c.groups.front().firstSN) {
                    groupHeld.insert(seq);
                }
            }
            // In the unrecoverable case even the complete group 100 to 105 must stay unmarked.
            EXPECT_EQ(c.recoverable ? groupHeld : std::set<u16>{}, Recoverable(rx));
            if (c.recoverable) {
                VidRecvSecInfo info{};
                // 117 is the last packet of the newest group, which heads the window; 111 ends the
                // middle group and must not be a head.
                ASSERT_TRUE(rx.Info(117, &info));
                EXPECT_EQ(1u, info.windowHead);
                ASSERT_TRUE(rx.Info(111, &info));
                EXPECT_EQ(0u, info.windowHead);
            }
            EXPECT_EQ(c.nack, Nack(rx));
            EXPECT_EQ(c.delivered.empty() ? SeqsOf(all, c.lost) : c.delivered, rx.DeliverAll());
        }
    });
}

TEST(VidSec6Stream, GroupNumbersAndSequenceNumbersWrapTogether)
{
    // The middle group runs from 65532 over 65535 to 1, and the group number after 4095 is 0, as
    // VID_SEC6_GROUPS is 4096.
    const std::vector<Group> groups = {G6(65526, 4, 2, 4094, 2, 4, 2), G6(65532, 4, 2, 4095, 2, 4, 2),
                                       G6(2, 4, 2, 0, 2, 4, 2)};
    const std::set<u16> lost = {65533, 3};
    InUserChild([&](u32 user) {
        VidRecvStream rx(user, 0, VidChannelConfig{Codec::H264, VID_SEC_MODE_SEC6});
        ASSERT_TRUE(rx.ok());
        const std::vector<Packet> all = Stream(Codec::H264, groups);
        rx.Sort(vidfix::Arrivals(all, lost));
        // {4095, 4094} and {0, 4095} are recoverable windows
        std::set<u16> groupHeld;
        for (u16 seq : SeqsOf(all, lost)) {
            // The groups lie on both sides of the wrap, hence "or": 65526 to 65535 and 0 to 7
            // count, the lead-in 65521 to 65525 does not.
            if (seq >= 65526 || seq <= 7) {
                groupHeld.insert(seq);
            }
        }
        EXPECT_EQ(groupHeld, Recoverable(rx));
        VidRecvSecInfo info{};
        ASSERT_TRUE(rx.Info(7, &info));
        EXPECT_EQ(1u, info.windowHead);
        ASSERT_TRUE(rx.Info(65531, &info));
        EXPECT_EQ(0u, info.windowHead);
        EXPECT_EQ(SeqsOf(all, lost), rx.DeliverAll());
    });
}

TEST(VidSec6Stream, RetransmittedPacketCompletesItsWindowThenTheNextOnes)
{
    // window 2, groups of 4 data and 1 redundancy; no window is recoverable until 105 comes again
    const std::vector<Group> groups = {G6(100, 4, 1, 1, 2, 4, 1), G6(105, 4, 1, 2, 2, 4, 1), G6(110, 4, 1, 3, 2, 4, 1),
                                       G6(115, 4, 1, 4, 2, 4, 1)};
    InUserChild([&](u32 user) {
        VidRecvStream rx(user, 0, VidChannelConfig{Codec::H264, VID_SEC_MODE_SEC6});
        ASSERT_TRUE(rx.ok());
        const std::vector<Packet> all = Stream(Codec::H264, groups);
        // Group 2 (105 to 109) lacks two packets with one redundancy packet to cover them; groups
        // 3 and 4 lack one each.
        rx.Sort(vidfix::Arrivals(all, {105, 106, 110, 116}));
        EXPECT_EQ(std::set<u16>{}, Recoverable(rx));
        EXPECT_EQ((std::vector<u32>{105, 106, 110, 116}), Nack(rx));

        for (const Packet &p : all) {
            if (p.seq == 105) {
                EXPECT_EQ(0u, rx.Sort(p.bytes));
            }
        }
        std::set<u16> groupHeld;
        // 105 is no longer in the lost set, so it must be held and marked too.
        for (u16 seq : SeqsOf(all, {106, 110, 116})) {
            if (seq >= 100) {
                groupHeld.insert(seq);
            }
        }
        // Nothing newer than 105 arrives after it, so this one sort must also update the windows
        // of groups 3 and 4, whose packets were already held.
        EXPECT_EQ(groupHeld, Recoverable(rx));
        EXPECT_EQ(std::vector<u32>{}, Nack(rx));
        EXPECT_EQ(SeqsOf(all, {106, 110, 116}), rx.DeliverAll());
    });
}

}  // namespace
