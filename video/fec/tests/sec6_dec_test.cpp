// The Sec6 receiver with hand-built packets: forwarding and renumbering,
// check packets, refusals, held packets (late, duplicate, flushed, cleared),
// group numbers, time stamps and the buffers it takes.
#include <gtest/gtest.h>

#include "sec6_dec_test_support.h"

using fectest::Bytes;
using sec6rx::CheckFields;
using sec6rx::CheckPkt;
using sec6rx::DataPkt;
using sec6rx::Rx;

namespace {

// The base stamp: MakeGroup counts 3000 per packet from number 100, so packet 100 carries 90000
// and packet 107 carries 111000.
constexpr u32 kTs = 90000;

// Group g of five data packets from first (stamps kTs + 3000 per packet)
// and its two check packets.
struct Group {
    // Kept apart so that a test can drop, delay or repeat single packets and still feed the rest
    // in wire order.
    std::vector<Bytes> data, checks;
};
// The check packets take the wire numbers right after the data, so 5 + 2 packets from 100 fill 100
// to 106 and the next group has to start at 107. pd and pc are the data and check counts of the
// group before this one: 0 and 0 for a first group, 5 and 2 for one that follows a default group.
Group MakeGroup(u16 first, u32 groupNo, u32 pd, u32 pc, u32 nData = 5, u32 nCheck = 2)
{
    Group g;
    for (u32 i = 0; i < nData; ++i) {
        g.data.push_back(DataPkt(static_cast<u16>(first + i), kTs + 3000 * (first + i - 100), i + 1 == nData));
    }
    for (u32 c = 0; c < nCheck; ++c) {
        CheckFields f;
        f.groupNo = groupNo;
        f.sendCheckNum = nCheck;
        f.groupCheckSeq = c;
        f.preGroupDataNum = pd;
        f.preGroupCheckNum = pc;
        f.sendDataNum = nData;
        // The 120 bytes are filler and are not computed from the data packets. A test that lets a
        // group decode must therefore feed all its data, because a lost packet could not come back
        // from these bytes.
        g.checks.push_back(CheckPkt(static_cast<u16>(first + nData + c), kTs, f, Bytes(120, 0x5A)));
    }
    return g;
}

u16 OutSeq(const Bytes &p) { return fectest::Seq(p); }

// Group 1 from 100 with 101 lost: 100 leaves, 102 and 103 are held.
Group HoldBehindAGap(Rx &rx)
{
    // The output numbering is seeded with the number of the first packet, so packet 100 leaves as
    // 100 and every later expectation counts from there.
    rx.dec->Sec6SetPreSendRealSeq(100);
    Group g = MakeGroup(100, 1, 0, 0);
    EXPECT_EQ(0u, rx.Feed(g.data[0]));
    EXPECT_EQ(0u, rx.Feed(g.data[2]));
    EXPECT_EQ(0u, rx.Feed(g.data[3]));
    EXPECT_EQ(1u, rx.out.size());
    EXPECT_EQ(2u, rx.Held());
    // The caller gets the whole group back, so it can still feed 101 late, or 104 and the check
    // packets.
    return g;
}

// The packet with another sequence number.
Bytes WithSeq(Bytes p, u16 seq)
{
    // Bytes 2 and 3 of an RTP header hold the sequence number, high byte first. The packet is
    // taken by value, so the caller's copy keeps its own number.
    p[2] = static_cast<u8>(seq >> 8);
    p[3] = static_cast<u8>(seq);
    return p;
}

} // namespace

// Two full groups occupy wire numbers 100 to 113, but only their ten data packets leave, as 100 to
// 109. Check packets use up no output number, so wire packet 107 leaves as 105.
TEST(Sec6Receiver, InOrderGroupsAreForwardedAtOnceUnderContinuousNumbers)
{
    Rx rx;
    ASSERT_EQ(0u, rx.initRc);
    rx.dec->Sec6SetPreSendRealSeq(100);
    Group g1 = MakeGroup(100, 1, 0, 0);
    Group g2 = MakeGroup(107, 2, 5, 2);
    std::vector<Bytes> expect;
    for (const Group *g : { &g1, &g2 }) {
        for (const Bytes &d : g->data) {
            size_t before = rx.out.size();
            EXPECT_EQ(0u, rx.Feed(d));
            // The count is compared around a single Feed, because a packet released by a later
            // call would still give the right total at the end.
            EXPECT_EQ(before + 1, rx.out.size()) << "data packet " << fectest::Seq(d) << " was held";
            expect.push_back(d);
        }
        for (const Bytes &c : g->checks) {
            EXPECT_EQ(0u, rx.Feed(c));
        }
    }
    ASSERT_EQ(expect.size(), rx.out.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(static_cast<u16>(100 + i), OutSeq(rx.out[i])) << i;
        // Comparing whole packets shows that nothing but the sequence number was rewritten on the
        // way through.
        EXPECT_EQ(WithSeq(expect[i], static_cast<u16>(100 + i)), rx.out[i]) << i;
    }
    EXPECT_EQ(0u, rx.M().recoverFail);
    EXPECT_EQ(2u, rx.Held()) << "the last group's check packets wait for the group's end";
}

TEST(Sec6Receiver, FailedRecoveryDoesNotCountCheckPacketsAsLost)
{
    // Group 5 right after initialisation (group 0) cannot be decoded: the
    // flush returns its check packets, and the next data packet still
    // follows the group's last one in the numbering.
    Rx rx;
    rx.dec->Sec6SetPreSendRealSeq(100);
    // The group number jumps from 0 to 5, further than the window of groups the decoder can
    // bridge, so no window is decoded even though all five data packets arrived.
    Group g = MakeGroup(100, 5, 5, 2);
    for (const Bytes &d : g.data) {
        EXPECT_EQ(0u, rx.Feed(d));
    }
    for (const Bytes &c : g.checks) {
        EXPECT_EQ(0u, rx.Feed(c));
    }
    sec6rx::ClearTrace();
    // Wire numbers 100 to 106 belong to group 5, so 107 is the first packet beyond it and sets off
    // the decode attempt.
    EXPECT_EQ(0u, rx.Feed(DataPkt(107, kTs + 21000, false)));
    EXPECT_NE(std::string::npos, sec6rx::Trace().find("decNum is [0] preGN[0] thisGN[5]")) << sec6rx::Trace();
    EXPECT_EQ(1u, rx.M().recoverFail);
    ASSERT_EQ(6u, rx.out.size());
    // 107 less the two check packets is 105. Had those been counted as lost data, the number would
    // have jumped.
    EXPECT_EQ(105, OutSeq(rx.out.back()));
    EXPECT_EQ(0u, rx.Held());
}

TEST(Sec6Receiver, GroupWithMoreThan25ChecksDecodesWithTheFirst25)
{
    Rx rx;
    rx.dec->Sec6SetPreSendRealSeq(100);
    // Data takes 100 to 104 and the thirty checks take 105 to 134, which makes 135 the first
    // number of the next group.
    Group g = MakeGroup(100, 1, 0, 0, 5, 30);
    for (const Bytes &d : g.data) {
        EXPECT_EQ(0u, rx.Feed(d));
    }
    for (size_t c = 0; c < g.checks.size(); ++c) {
        // Check slots run from 0 to 24, so checks 25 to 29 are refused with 1 and none of them
        // stays held.
        EXPECT_EQ(c < 25 ? 0u : 1u, rx.Feed(g.checks[c])) << "check " << c;
    }
    EXPECT_EQ(25u, rx.Held());
    // The next group's first packet ends the group: it decodes, its 25 held
    // check packets go back, and the output skips all 30.
    EXPECT_EQ(0u, rx.Feed(DataPkt(135, kTs + 30000, false)));
    EXPECT_EQ(0u, rx.M().recoverFail);
    // 100 + 5 data + 30 checks gives 135: the refused checks still count towards where the group
    // ends.
    EXPECT_EQ(135u, rx.M().nextSendRealSeq);
    EXPECT_EQ(5u, rx.out.size());
    EXPECT_EQ(1u, rx.Held()) << "only the new group's packet";
}

TEST(Sec6Receiver, PacketLengthsOutside13To1500AreRefused)
{
    struct Case {
        size_t len;
        u32 rc;
    };
    // Twelve bytes are a bare RTP header, so 13 is the shortest packet with any payload. Both
    // limits are tested from each side, with a new receiver for each length.
    for (const Case &c : { Case{ 12, 1 }, Case{ 13, 0 }, Case{ 1500, 0 }, Case{ 1501, 1 } }) {
        Rx rx;
        rx.dec->Sec6SetPreSendRealSeq(100);
        Bytes p = DataPkt(100, kTs, true, 1, 0);
        // The packet is built without a body and then cut or padded to the exact length, so the
        // length is the only thing that differs between rows.
        p.resize(c.len, 0x22);
        EXPECT_EQ(c.rc, rx.Feed(p)) << c.len;
        EXPECT_EQ(c.rc == 0 ? 1u : 0u, rx.out.size()) << c.len;
        // An accepted packet is due at once and a refused one is not kept, so nothing is held in
        // either case.
        EXPECT_EQ(0u, rx.Held()) << c.len;
    }
}

TEST(Sec6Receiver, CheckPacketsAreTakenOnlyWithTheirSeiTypesAndInRange)
{
    struct Case {
        const char *name;
        u32 protocol;
        CheckFields f;
        size_t cut;  // bytes kept, 0 for all
        u32 rc;
        const char *trace;
        u32 recoverFail;
    };
    CheckFields h264;
    CheckFields h265;
    h265.h265 = true;
    // Takes the fields by value and returns the changed copy, so each row differs from its base
    // only in what its lambda sets.
    auto with = [](CheckFields f, auto set) {
        set(f);
        return f;
    };
    // The return code and the failure count are independent. Window size 5 and the 19-byte packet
    // are taken and held, yet count a failure, while groupCheckSeq 25 is refused without counting
    // one. Type 174 is both refused and counted.
    const Case cases[] = {
        { "175 in H.264", 2, h264, 0, 0, "", 0 },
        { "176 in H.264", 2, with(h264, [](CheckFields &f) { f.seiType = 176; }), 0, 0, "", 0 },
        { "175 in H.265", 3, h265, 0, 0, "", 0 },
        { "176 in H.265", 3, with(h265, [](CheckFields &f) { f.seiType = 176; }), 0, 0, "", 0 },
        { "174 undefined", 2, with(h264, [](CheckFields &f) { f.seiType = 174; }), 0, 1, "undefined SEI pkt", 1 },
        { "174 in H.265", 3, with(h265, [](CheckFields &f) { f.seiType = 174; }), 0, 1, "undefined SEI pkt", 1 },
        { "window size 5", 2, with(h264, [](CheckFields &f) { f.windowSize = 5; }), 0, 0,
          "invalid rtp sec6 window size:5", 1 },
        { "groupCheckSeq 25", 2, with(h264, [](CheckFields &f) {
              // The check count is raised to 30 so that 25 is a valid place within the group,
              // which leaves the slot limit as the only reason to refuse it.
              f.groupCheckSeq = 25;
              f.sendCheckNum = 30;
          }), 0, 1, "groupCheckSeq[25]", 0 },
        { "groupCheckSeq 24", 2, with(h264, [](CheckFields &f) {
              f.groupCheckSeq = 24;
              f.sendCheckNum = 30;
          }), 0, 0, "", 0 },
        { "19 bytes", 2, h264, 19, 0, "getRtpRsExt fail", 1 },
    };
    std::vector<Bytes> seed = { DataPkt(100, kTs, false) };
    for (const Case &c : cases) {
        Rx rx(c.protocol);
        rx.dec->Sec6SetPreSendRealSeq(100);
        // Number 105 leaves room for five data packets after the starting number 100.
        Bytes p = CheckPkt(105, kTs, c.f, Bytes(40, 0x5A));
        if (c.cut != 0) {
            p.resize(c.cut);
        }
        // The seed is a single H.264 stream, so packets built for protocol 3 stay out of it.
        if (c.protocol == 2) {
            seed.push_back(p);
        }
        sec6rx::ClearTrace();
        EXPECT_EQ(c.rc, rx.Feed(p)) << c.name;
        EXPECT_NE(std::string::npos, sec6rx::Trace().find(c.trace)) << c.name << ": " << sec6rx::Trace();
        EXPECT_EQ(c.recoverFail, rx.M().recoverFail) << c.name;
        EXPECT_TRUE(rx.out.empty()) << c.name << ": a check packet was forwarded";
        EXPECT_EQ(c.rc == 0 ? 1u : 0u, rx.Held()) << c.name;
    }
    // Escape bytes packed into the last 20 bytes, as many as they fit.
    Bytes escapes = CheckPkt(106, kTs, CheckFields{}, Bytes(8, 0));
    // Triples of 0, 0, 3 start at offsets 0 to 15 of the 20-byte tail. Six of them fill 18 bytes
    // and the last two bytes keep their values.
    for (size_t i = escapes.size() - 20; i + 2 < escapes.size(); i += 3) {
        escapes[i] = escapes[i + 1] = 0;
        escapes[i + 2] = 3;
    }
    seed.push_back(escapes);
    seed.push_back(DataPkt(107, kTs, true));
    fectest::WriteFuzzSeed("sec6_dec_fuzz", "refusals", 0, seed);
}

TEST(Sec6Receiver, CheckFieldsAreReadAfterTheTailIsUnescaped)
{
    // preGroupDataNum and preGroupCheckNum 0 and a length parity of 0 put
    // emulation-prevention bytes into the last 20 bytes.
    struct Case {
        u32 groupNo, gcs, scn, sdn, lenParity;
    };
    for (const Case &c : { Case{ 7, 1, 2, 2, 0 }, Case{ 4095, 0, 3, 1, 0x0003 }, Case{ 0, 2, 4, 24, 0x0100 } }) {
        Rx rx;
        CheckFields f;
        f.groupNo = c.groupNo;
        f.groupCheckSeq = c.gcs;
        f.sendCheckNum = c.scn;
        f.sendDataNum = c.sdn;
        f.lenParity = c.lenParity;
        const u16 seq = 1000;
        Bytes p = CheckPkt(seq, kTs, f, Bytes(30, 0));
        ASSERT_EQ(0u, rx.Feed(p));
        // A check packet is stored under its own place in the group, so groupCheckSeq is also the
        // slot index.
        const TagJvqvSec6DecPkgItem &s = rx.M().checkSlot[c.gcs];
        EXPECT_EQ(c.groupNo, s.groupNo);
        EXPECT_EQ(3u, s.windowSize);
        EXPECT_EQ(c.scn, s.sendCheckNum);
        EXPECT_EQ(c.gcs, s.groupCheckSeq);
        EXPECT_EQ(0u, s.preGroupDataNum);
        EXPECT_EQ(0u, s.preGroupCheckNum);
        EXPECT_EQ(c.sdn, s.sendDataNum);
        // The group's range is worked out from one check packet. With number 1000, place 1, 2
        // checks and 2 data packets, the first number is 1000 - 1 - 2 = 997 and the last is 1000 -
        // 1 + 2 - 1 = 1000. The mask keeps the result in 16 bits.
        EXPECT_EQ((seq - c.gcs - c.sdn) & 0xFFFFu, s.windowFirstSN);
        EXPECT_EQ((seq - c.gcs + c.scn - 1) & 0xFFFFu, s.windowLastSN);
    }
}

TEST(Sec6Receiver, LatePacketIsStoredInItsOwnSlotAndHeldPacketsStay)
{
    Rx rx;
    Group g = HoldBehindAGap(rx);
    // 101 comes late: it is due, and 102 and 103 stay held.
    EXPECT_EQ(0u, rx.Feed(g.data[1]));
    EXPECT_EQ(2u, rx.out.size());
    EXPECT_EQ(2u, rx.Held()) << "held packets were released by a late one";
    // 100 again: the output passed it, it goes back to the pool.
    EXPECT_EQ(0u, rx.Feed(g.data[0]));
    EXPECT_EQ(2u, rx.Held());
    EXPECT_EQ(2u, rx.out.size());
    // 104 has to queue behind 102 and 103, which are still held although the gap before them is
    // closed. Sending it at once would break the order.
    EXPECT_EQ(0u, rx.Feed(g.data[4]));
    EXPECT_EQ(3u, rx.Held());
    for (const Bytes &c : g.checks) {
        EXPECT_EQ(0u, rx.Feed(c));
    }
    Group next = MakeGroup(107, 2, 5, 2);
    // 107 ends the group: 102, 103 and 104 leave first, then 107 itself as 105, which brings the
    // two packets already sent to six.
    EXPECT_EQ(0u, rx.Feed(next.data[0]));
    ASSERT_EQ(6u, rx.out.size());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(WithSeq(g.data[i], static_cast<u16>(100 + i)), rx.out[i]) << i;
    }
    EXPECT_EQ(105, OutSeq(rx.out[5]));
    EXPECT_EQ(0u, rx.M().recoverFail);
    EXPECT_EQ(0u, rx.Held()) << "held buffers went back after the group was output";
}

TEST(Sec6Receiver, HeldPacketsLeaveByFlushCloseAndClears)
{
    // Three ways to empty the receiver that treat held packets differently: closing forwards the
    // data, while the other two discard it.
    enum class Act { Close, ProtoChange, IFrame };
    struct Case {
        const char *name;
        Act act;
        std::vector<u16> outSeqs;  // output numbers after the action
        size_t held;
    };
    const Case cases[] = {
        // 101 lost: 102 and 103 go out in ring order, the numbers jump by 2.
        { "close", Act::Close, { 100, 102, 103 }, 0 },
        // Held packets go back to the pool unforwarded.
        { "protocol change", Act::ProtoChange, { 100 }, 0 },
        // An SPS with packets held clears them and is stored itself.
        { "I-frame", Act::IFrame, { 100 }, 1 },
    };
    for (const Case &c : cases) {
        Rx rx;
        Group g = HoldBehindAGap(rx);
        // A check packet is held as well, so each action must also get rid of one that may never
        // be forwarded. The three held are 102, 103 and this one.
        EXPECT_EQ(0u, rx.Feed(g.checks[0]));
        EXPECT_EQ(3u, rx.Held()) << c.name;
        switch (c.act) {
        case Act::Close:
            rx.dec->Sec6DecSetOpenFlag(0);
            break;
        case Act::ProtoChange:
            rx.dec->Sec6DecProtoChangeProc(3);
            // A protocol change starts the numbering state over but leaves the receiver open, now
            // with the new protocol.
            EXPECT_EQ(1u, rx.M().nextSendRealSeq);
            EXPECT_EQ(0u, rx.M().preSendSeq);
            EXPECT_EQ(1u, rx.M().decCtrl.isOpenFlag);
            EXPECT_EQ(3u, rx.M().decCtrl.protocol);
            break;
        case Act::IFrame:
            // The SPS is NAL type 7. After the clear it is the only packet held, since 101 is
            // still missing in front of it.
            EXPECT_EQ(0u, rx.Feed(DataPkt(104, kTs + 9000, false, 7, 20)));
            // -1 stands for no earlier group, so the next group may have any number and still
            // decode one window.
            EXPECT_EQ(-1, rx.M().preDecGroupNo);
            break;
        }
        std::vector<u16> seqs;
        for (const Bytes &o : rx.out) {
            seqs.push_back(OutSeq(o));
        }
        EXPECT_EQ(c.outSeqs, seqs) << c.name;
        EXPECT_EQ(c.held, rx.Held()) << c.name;
    }
}

TEST(Sec6Receiver, ClosedReceiverForwardsEverythingRenumbered)
{
    Rx rx;
    rx.dec->Sec6SetPreSendRealSeq(100);
    EXPECT_EQ(0u, rx.Feed(DataPkt(100, kTs, false)));
    rx.dec->Sec6DecSetOpenFlag(0);
    CheckFields f;
    EXPECT_EQ(0u, rx.Feed(DataPkt(101, kTs, false)));
    // A closed receiver does not tell check packets from data, so this one is forwarded and uses
    // up an output number.
    EXPECT_EQ(0u, rx.Feed(CheckPkt(102, kTs, f, Bytes(20, 1))));
    // 103 and 104 never came, and the output keeps that gap: 102 is followed by 105.
    EXPECT_EQ(0u, rx.Feed(DataPkt(105, kTs, false)));
    EXPECT_EQ(1u, rx.Feed(Bytes(5, 0))) << "shorter than an RTP header";
    std::vector<u16> seqs;
    for (const Bytes &o : rx.out) {
        seqs.push_back(OutSeq(o));
    }
    EXPECT_EQ((std::vector<u16>{ 100, 101, 102, 105 }), seqs);
    EXPECT_EQ(0u, rx.Held());
    // Open again: the decoder is reset, the numbering stays.
    rx.dec->Sec6DecSetOpenFlag(1);
    // The last number sent survives closing and reopening, so 106 continues the stream without a
    // jump.
    EXPECT_EQ(105u, rx.M().preSendRealSeq);
    EXPECT_EQ(0u, rx.Feed(DataPkt(106, kTs, false)));
    EXPECT_EQ(106, OutSeq(rx.out.back()));
}

TEST(Sec6Receiver, DuplicateOfAHeldPacketGivesTheOldBufferBack)
{
    Rx rx;
    rx.dec->Sec6SetPreSendRealSeq(100);
    Group g = MakeGroup(100, 1, 0, 0);
    EXPECT_EQ(0u, rx.Feed(g.data[0]));
    EXPECT_EQ(0u, rx.Feed(g.data[2]));
    // The second copy lands in the same slot as the first, so only one of the two buffers may stay
    // held.
    EXPECT_EQ(0u, rx.Feed(g.data[2]));
    EXPECT_EQ(0u, rx.Feed(g.checks[0]));
    EXPECT_EQ(0u, rx.Feed(g.checks[0]));
    // One data and one check packet. If both copies were kept, the count would be 4.
    EXPECT_EQ(2u, rx.Held());
}

TEST(Sec6Receiver, MoreThanFiftyPendingSlotsAreForcedOut)
{
    Rx rx;
    rx.dec->Sec6SetPreSendRealSeq(100);
    EXPECT_EQ(0u, rx.Feed(DataPkt(100, kTs, false)));
    // 101 is lost; 102..150 fill 50 slots after the last forwarded one.
    for (u16 s = 102; s <= 150; ++s) {
        EXPECT_EQ(0u, rx.Feed(DataPkt(s, kTs, false)));
    }
    EXPECT_EQ(1u, rx.out.size()) << "50 slots pending stay held";
    EXPECT_EQ(49u, rx.Held());
    // The 51st pending slot goes over the limit and forces out all fifty held packets, this one
    // included, without waiting for a check packet or a new group.
    EXPECT_EQ(0u, rx.Feed(DataPkt(151, kTs, false)));
    ASSERT_EQ(51u, rx.out.size());
    EXPECT_EQ(102, OutSeq(rx.out[1])) << "the first held one jumps the lost one";
    for (size_t i = 1; i < rx.out.size(); ++i) {
        EXPECT_EQ(static_cast<u16>(101 + i), OutSeq(rx.out[i]));
    }
    EXPECT_EQ(0u, rx.Held());
}

// These stubs only provide non-null pointers, so each row below has exactly one required callback
// missing.
u32 NoGet(u32, u8 **, u32 *) { return 1; }
u32 NoRet(u32, u8 *, u32) { return 1; }
u32 NoSend(u32, u8 *, u32, u32) { return 1; }

TEST(Sec6Receiver, ControlRefusals)
{
    Rx rx;
    struct Cb {
        TagSec6DecCallBackFuncs cb;
        const char *trace;
    };
    // The rows carry no trace callback either, yet the missing function is what gets reported, and
    // through the trace the receiver already had.
    const Cb cbs[] = {
        { { nullptr, NoRet, NoSend, nullptr }, "callBackFuncs->getDecRtpBuf is null" },
        { { NoGet, nullptr, NoSend, nullptr }, "callBackFuncs->retDecRtpBuf is null" },
        { { NoGet, NoRet, nullptr, nullptr }, "callBackFuncs->sendRtpPkg is null" },
    };
    sec6rx::ClearTrace();
    EXPECT_EQ(1u, rx.dec->Sec6SetRtpBufFunc(nullptr));
    EXPECT_NE(std::string::npos, sec6rx::Trace().find("callBackFuncs is null"));
    for (const Cb &c : cbs) {
        sec6rx::ClearTrace();
        EXPECT_EQ(1u, rx.dec->Sec6SetRtpBufFunc(&c.cb)) << c.trace;
        EXPECT_NE(std::string::npos, sec6rx::Trace().find(c.trace)) << sec6rx::Trace();
    }
    // Nothing was stored: the receiver still forwards through its own sink.
    rx.dec->Sec6SetPreSendRealSeq(100);
    EXPECT_EQ(0u, rx.Feed(DataPkt(100, kTs, false)));
    EXPECT_EQ(1u, rx.out.size());
    JvqvSec6DecAdapt fresh;
    const TagSec6DecCallBackFuncs noTrace{ NoGet, NoRet, NoSend, nullptr };
    // With the three required callbacks present, a missing trace callback is reported by its own
    // code.
    EXPECT_EQ(SEC6_DEC_ERR_TRACE, fresh.Sec6SetRtpBufFunc(&noTrace));

    struct Reset {
        u32 ws, rc;
    };
    // The range given in the trace is exclusive: 4 is the largest window size accepted, and 0 is
    // accepted too.
    for (const Reset &c : { Reset{ 4, 0 }, Reset{ 5, 1 }, Reset{ 0, 0 } }) {
        sec6rx::ClearTrace();
        EXPECT_EQ(c.rc, rx.dec->Sec6DecReset(c.ws)) << c.ws;
        if (c.rc != 0) {
            EXPECT_NE(std::string::npos, sec6rx::Trace().find("windowSize[5] is over range[5]"));
        }
    }
    struct Init {
        const char *name;
        u8 ws, rs, maxoc, maxrc;
    };
    // Each row departs from 3, 8, 24, 24 in a single value, so the refusal can be put down to that
    // value.
    for (const Init &c : { Init{ "ten frames do not fit the output rows", 3, 9, 24, 24 },
                           Init{ "more than 24 information blocks", 3, 8, 30, 24 },
                           Init{ "more than 24 parity blocks", 3, 8, 24, 25 },
                           Init{ "window size 5", 5, 8, 24, 24 } }) {
        JvqvSec6DecAdaptParams p{};
        p.decParams.WS = c.ws;
        p.decParams.RS = c.rs;
        p.decParams.MAXOC = c.maxoc;
        p.decParams.MAXRC = c.maxrc;
        EXPECT_EQ(1u, fresh.Sec6DecChannelInit(&p)) << c.name;
        // The same object is used for every row, so a refused init must leave it uninitialised for
        // the next one.
        EXPECT_EQ(0u, fresh.isInitialed) << c.name;
    }
    EXPECT_EQ(1u, fresh.Sec6DecChannelInit(nullptr));
    EXPECT_EQ(1u, fresh.Sec6DecChannelDelete()) << "no decoder";
}

TEST(Sec6Receiver, GroupNumbersDecideHowManyWindowsDecode)
{
    struct Case {
        i32 pre;
        u32 groupNo;
        u32 pd;
        i32 decNum;
        u32 resetFlag;
    };
    // Group numbers run from 0 to 4095 and wrap, so 4094 to 0 is two steps and decodes two
    // windows, while 0 to 3 is too far and decodes none. Going back from 100 to 1 is a restart
    // when no data came before it, and sets the reset flag when some did. From 4060 to 1 is 37
    // steps forward over the wrap, so the flag stays clear. Without a usable previous count
    // (0xFFFFFFFF) one step still decodes, but two do not.
    const Case cases[] = {
        { 4094, 0, 5, 2, 0 }, { 4095, 0, 5, 1, 0 }, { 100, 1, 0, 1, 0 }, { 100, 1, 3, 0, 1 },
        { 4060, 1, 3, 0, 0 }, { -1, 77, 5, 1, 0 },  { 0, 1, 0, 1, 0 },   { 0, 2, 5, 2, 0 },
        { 0, 3, 5, 0, 0 },    { 10, 11, 0xFFFFFFFFu, 1, 0 }, { 10, 12, 0xFFFFFFFFu, 0, 0 },
    };
    for (const Case &c : cases) {
        // The call may set groupResetFlag, so each case needs a receiver of its own.
        Rx rx;
        rx.M().preDecGroupNo = c.pre;
        TagJvqvSec6DecPkgItem r{};
        r.groupNo = c.groupNo;
        r.preGroupDataNum = c.pd;
        EXPECT_EQ(c.decNum, JvqvSec6DecAdaptTestPeer::NumToDec(*rx.dec, r)) << c.pre << " -> " << c.groupNo;
        EXPECT_EQ(c.resetFlag, rx.M().groupResetFlag) << c.pre << " -> " << c.groupNo;
    }
}

TEST(Sec6Receiver, TimeStampsOfRebuiltPacketsWrapAroundTheBase)
{
    struct Case {
        u32 base, diff, ts;
    };
    // The first four rows step across the 32-bit wrap from a base 15 below the largest stamp, and
    // the last is a plain sum without a wrap.
    for (const Case &c : { Case{ 0xFFFFFFF0u, 14, 0xFFFFFFFEu }, Case{ 0xFFFFFFF0u, 15, 0 }, Case{ 0xFFFFFFF0u, 16, 0 },
                           Case{ 0xFFFFFFF0u, 17, 1 }, Case{ 1000, 500, 1500 } }) {
        EXPECT_EQ(c.ts, Sec6TimeFromDiffUits(c.base, c.diff)) << c.base << " + " << c.diff;
    }
    struct Diff {
        u32 ts, base, diff;
    };
    for (const Diff &c : { Diff{ 1500, 1000, 500 }, Diff{ 5, 10, 0xFFFFFFFAu }, Diff{ 7, 7, 0 },
                           Diff{ 0, 0xFFFFFFFFu, 0 } }) {
        EXPECT_EQ(c.diff, Sec6DiffUits(c.ts, c.base)) << c.ts << " - " << c.base;
    }
}
