// The recovery side information, the SEC3 judgement, the delivery past a
// covered gap, the after-sort hook and the NACK lists of a video receive
// channel: packets from the video RTP fixture sorted into the real receive
// jitter buffer of a real stream, and lists of pool buffers whose side
// information a case writes itself where the judgement cannot make it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "vid_rtp_fixture.h"
#include "vid_sec_list.h"

namespace {

using namespace vidfix;
using mppath::InPathChild;
using mppath::InUserChild;

// A pool buffer holding bytes; the caller frees it.
RTP_BUFFER *Buf(const std::vector<u8> &bytes)
{
    // A failed allocation is reported and returned as null, so the callers assert on the result
    // before they use it.
    RTP_BUFFER *b = RtpAllocBufferType();
    EXPECT_NE(nullptr, b);
    if (b != nullptr) {
        memcpy(b->pData, bytes.data(), bytes.size());
        b->dataLen = static_cast<u32>(bytes.size());
    }
    return b;
}

// Prints the fields in the order in which the cases' brace lists give them, so an expected row can
// be read against the output.
std::string Text(const VidRecvSecInfo &i)
{
    char t[256];
    snprintf(t, sizeof(t),
             "seq %u isSec %u secPt %u judged %u head %u rec %u [%u, %u] pkt %u chk %u recv %u/%u gn %u ws %u last %u/%u",
             i.seq, i.isSec, i.secPt, i.judged, i.windowHead, i.canRecover, i.firstSN, i.lastSN, i.pktNum, i.chkNum,
             i.recvPktNum, i.recvChkNum, i.groupNum, i.windowSize, i.lastPktNum, i.lastChkNum);
    return t;
}

// Comparing the printed text leaves padding bytes out of the decision. A field that Text does not
// print is not compared either.
bool Same(const VidRecvSecInfo &a, const VidRecvSecInfo &b)
{
    return Text(a) == Text(b);
}

// Side information of a packet of seq with group [first, last], judged recoverable or not.
VidRecvSecInfo Info(u16 seq, bool recoverable, u16 first = 0, u16 last = 0, u8 isSec = 0)
{
    // Starts from all zeros; a group of 0 .. 0 is how a packet without a group looks. judged and
    // canRecover are set together because a packet counts as recoverable only with both.
    VidRecvSecInfo i{};
    i.seq = seq;
    i.isSec = isSec;
    i.secPt = isSec != 0 ? VID_SEI_PT_SEC3_H264 : 0;
    i.judged = recoverable ? 1 : 0;
    i.canRecover = recoverable ? 1 : 0;
    i.firstSN = first;
    i.lastSN = last;
    return i;
}

// The jitter buffer's data list as the walks see it, of H.264 P-slice
// packets with the side information a case gives them.
class CraftedList : public SecInfoList {
public:
    // Appends a packet of info.seq; withInfo false leaves it without side information.
    RTP_BUFFER *Add(const VidRecvSecInfo &info, bool withInfo = true)
    {
        // The packet's sequence number comes from info.seq, so header and side information agree.
        // A null pointer leaves the packet without side information, which is different from
        // having it filled with zeros.
        RTP_BUFFER *b = SecInfoList::Add(DataPacket(Codec::H264, info.seq, Unit::PSlice, false, kTs).bytes,
                                         withInfo ? &info : nullptr);
        EXPECT_NE(nullptr, b) << info.seq;
        return b;
    }
};

// A video channel without a stream, configured for codec and mode.
void ChannelOnly(u32 strmNo, u32 proto, i32 antiloss)
{
    // A failing ASSERT in here leaves this helper only; the calling test goes on.
    ASSERT_EQ(0u, VidProcCreateChannel(strmNo));
    VidStreamParam p{};
    p.proto = proto;
    p.antiloss = antiloss;
    ASSERT_EQ(0u, VidSetStreamParam(strmNo, &p));
}

// Slot 200 stays clear of the slots that the tables count up from 0. The stream number after it is
// used as one without a channel.
constexpr u32 kLoneStrm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 200);

// What VidGetActualSeqArray makes of a list from start on.
struct ActualArray {
    // Left unset on purpose of no value: count tells how many entries Read filled, and List copies
    // just those.
    u16 seqs[VID_NACK_SEQ_MAX];
    u16 count = 0;
    u16 low = 0;
    u32 packets = 0;

    // Returns 0 when the array was built and 1 when it was not.
    u32 Read(RTP_BUFFER *start) { return VidGetActualSeqArray(start, seqs, &count, &low, &packets); }
    std::vector<u16> List() const { return std::vector<u16>(seqs, seqs + count); }
};

// Both ends are included. The counter is wider than u16, so to = 65535 still ends the loop; a
// range across the wrap gives an empty list and has to be joined from two.
std::vector<u16> Seqs(u16 from, u16 to)
{
    std::vector<u16> v;
    for (u32 s = from; s <= to; s++) {
        v.push_back(static_cast<u16>(s));
    }
    return v;
}

// Takes a by value, so the caller's list is unchanged.
template <typename T>
std::vector<T> Cat(std::vector<T> a, const std::vector<T> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- side information ----

TEST(VidSecInfo, GroupTailsAreReadIntoTheSideInformation)
{
    struct Case {
        const char *what;
        Codec codec;
        std::vector<u8> packet;
        VidRecvSecInfo want;
    };
    // Redundancy packets are numbered on from the group's data: group 100 with 4 data packets
    // gives 104 for index 0. The cast carries a group across the wrap, 65533 + 4 = 65537 becoming
    // 1.
    auto red = [](Codec c, Sec s, const Group &g, u8 index) {
        const std::vector<u8> payload = vidfix::RedundancyPayload(c, s, g, index);
        EXPECT_FALSE(payload.empty());
        return vidfix::RtpPacket(static_cast<u16>(g.firstSN + g.pktNum + index), kTs, false, payload);
    };
    Group escaped3 = G3(300, 4, 2);
    escaped3.body = {0xA5, 0xA5, 0x00, 0x00};   // the extension's first byte 0 follows two zero bytes
    const Group first6 = G6(10, 4, 2, 1, 3, 0, 0);   // the stream's first group: index, lastPktNum, lastChkNum 0
    // The payload type is present but the payload is too short to hold the group tail. The reader
    // must keep the type and leave the group fields at zero.
    const std::vector<u8> shortSei3 = vidfix::RtpPacket(50, kTs, false, {0x06, 0xAC, 0x02, 0x04, 0x80});
    const std::vector<u8> shortSei6 = vidfix::RtpPacket(51, kTs, false, {0x06, 0xAF, 0x02, 0x04, 0x80});
    // A group is taken while lastSN - firstSN is at most 60: 1000 .. 1060 passes. At 1000 .. 1061
    // isSec stays 0, though the numbers read remain in the fields. An accepted H.265 group gets
    // the H.264 payload type 172, so later steps need not tell the codecs apart; a refused one
    // keeps 173. With no packets at all the last number is 1000 - 1 = 999, below the first.
    const std::vector<Case> cases = {
        {"H.264 SEC3", Codec::H264, red(Codec::H264, Sec::Sec3, G3(100, 4, 2), 0),
         {104, 1, 172, 0, 0, 0, 100, 105, 4, 2, 0, 0, 0, 0, 0, 0}},
        {"H.265 SEC3 gets 172, not 173", Codec::H265, red(Codec::H265, Sec::Sec3, G3(100, 4, 2), 1),
         {105, 1, 172, 0, 0, 0, 100, 105, 4, 2, 0, 0, 0, 0, 0, 0}},
        {"H.264 SEC6", Codec::H264, red(Codec::H264, Sec::Sec6, G6(200, 4, 2, 7, 3, 4, 2), 1),
         {205, 1, 175, 0, 0, 0, 200, 205, 4, 2, 0, 0, 7, 3, 4, 2}},
        {"H.265 SEC6, group number 4095", Codec::H265, red(Codec::H265, Sec::Sec6, G6(200, 5, 3, 4095, 2, 5, 3), 2),
         {207, 1, 175, 0, 0, 0, 200, 207, 5, 3, 0, 0, 4095, 2, 5, 3}},
        {"SEC3 tail with an emulation-prevention byte", Codec::H264, red(Codec::H264, Sec::Sec3, escaped3, 0),
         {304, 1, 172, 0, 0, 0, 300, 305, 4, 2, 0, 0, 0, 0, 0, 0}},
        {"SEC6 first group: its zero bytes are escaped", Codec::H264, red(Codec::H264, Sec::Sec6, first6, 0),
         {14, 1, 175, 0, 0, 0, 10, 15, 4, 2, 0, 0, 1, 3, 0, 0}},
        {"group across the wrap", Codec::H264, red(Codec::H264, Sec::Sec3, G3(65533, 4, 2), 0),
         {1, 1, 172, 0, 0, 0, 65533, 2, 4, 2, 0, 0, 0, 0, 0, 0}},
        {"span of 60 is taken", Codec::H264, red(Codec::H264, Sec::Sec3, G3(1000, 59, 2), 0),
         {1059, 1, 172, 0, 0, 0, 1000, 1060, 59, 2, 0, 0, 0, 0, 0, 0}},
        {"span of 61 is a plain SEI", Codec::H264, red(Codec::H264, Sec::Sec3, G3(1000, 60, 2), 0),
         {1060, 0, 172, 0, 0, 0, 1000, 1061, 60, 2, 0, 0, 0, 0, 0, 0}},
        {"H.265 span of 61 keeps its own payload type", Codec::H265, red(Codec::H265, Sec::Sec3, G3(1000, 60, 2), 0),
         {1060, 0, 173, 0, 0, 0, 1000, 1061, 60, 2, 0, 0, 0, 0, 0, 0}},
        {"firstSN above lastSN", Codec::H264,
         vidfix::RtpPacket(1000, kTs, false, vidfix::RedundancyPayload(Codec::H264, Sec::Sec3, G3(1000, 0, 0), 0)),
         {1000, 0, 172, 0, 0, 0, 1000, 999, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"P slice", Codec::H264, vidfix::DataPacket(Codec::H264, 7, Unit::PSlice, true, kTs).bytes,
         {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"IDR fragment", Codec::H265, vidfix::DataPacket(Codec::H265, 8, Unit::IdrFuStart, false, kTs).bytes,
         {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"plain SEI", Codec::H264, vidfix::DataPacket(Codec::H264, 9, Unit::PlainSei, false, kTs).bytes,
         {9, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"H.265 plain SEI", Codec::H265, vidfix::DataPacket(Codec::H265, 10, Unit::PlainSei, false, kTs).bytes,
         {10, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"SEC3 SEI too short for its tail", Codec::H264, shortSei3, {50, 0, 172, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"SEC6 SEI too short for its tail", Codec::H264, shortSei6, {51, 0, 175, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    InPathChild([&](mp_test::LogFixture *) {
        for (const Case &c : cases) {
            RTP_BUFFER *b = Buf(c.packet);
            ASSERT_NE(nullptr, b);
            // Cleared for each packet, so a field the reader does not set shows as 0 and not as
            // the previous case's value.
            VidRecvSecInfo got{};
            if (c.codec == Codec::H264) {
                VidGetRtpPacketSecInfoForH264(b, &got);
            } else {
                VidGetRtpPacketSecInfoForH265(b, &got);
            }
            EXPECT_TRUE(Same(c.want, got)) << c.what << "\n want " << Text(c.want) << "\n got  " << Text(got);
            RtpFreeBuffer(b);
        }
    });
}

// The mode follows the antiloss value: 3 gives SEC3, 5 gives SEC6, 2 plain and a negative value
// none. A missing channel has its own answer, apart from a channel without a mode.
TEST(VidSecInfo, RecoveryModeOfAChannel)
{
    struct Case {
        const char *what;
        bool create;
        // Where this is false the antiloss value of the row is never set; the second case carries
        // a 3 to show that creating the channel alone does not turn SEC3 on.
        bool configure;
        i32 antiloss;
        u32 mode;
    };
    const std::vector<Case> cases = {
        {"no video channel", false, false, 0, VID_SEC_MODE_NO_CHANNEL},
        {"created, not configured", true, false, 3, VID_SEC_MODE_NONE},
        {"SEC3", true, true, 3, VID_SEC_MODE_SEC3},
        {"SEC6", true, true, 5, VID_SEC_MODE_SEC6},
        {"plain", true, true, 2, VID_SEC_MODE_PLAIN},
        {"negative", true, true, -1, VID_SEC_MODE_NONE},
    };
    InPathChild([&](mp_test::LogFixture *) {
        u32 slot = 0;
        for (const Case &c : cases) {
            // Each case takes a new slot, so a channel made by an earlier one cannot answer for
            // it.
            const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, slot++);
            if (c.create) {
                ASSERT_EQ(0u, VidProcCreateChannel(strmNo));
            }
            if (c.configure) {
                VidStreamParam p{};
                p.antiloss = c.antiloss;
                ASSERT_EQ(0u, VidSetStreamParam(strmNo, &p));
            }
            EXPECT_EQ(c.mode, VidGetSecType(strmNo)) << c.what;
            EXPECT_EQ(c.mode == VID_SEC_MODE_SEC3, VidIsSec3Supported(strmNo)) << c.what;
            EXPECT_EQ(c.mode == VID_SEC_MODE_SEC6, VidIsSec6Supported(strmNo)) << c.what;
        }
    });
}

// The same H.265 redundancy packet goes to each channel, and the channel's codec decides how it is
// read. An H.265 prefix SEI starts with 0x4E, which H.264 reads as type 0x4E & 0x1F = 14 and not
// 6. That channel still writes side information, but with the sequence number and no payload type.
TEST(VidSecInfo, WrittenAsTheChannelsCodecReadsIt)
{
    struct Case {
        const char *what;
        bool channel;
        u32 proto;
        u32 extraLen;
        u32 secPt;
    };
    const std::vector<Case> cases = {
        {"H.265 channel", true, VID_PROTO_H265, VID_SEC_INFO_LEN, VID_SEI_PT_SEC3_H264},
        {"H.264 channel: no SEI to H.264", true, VID_PROTO_H264, VID_SEC_INFO_LEN, 0},
        {"other codec: nothing written", true, 0, 0, 0},
        {"no video channel: nothing written", false, VID_PROTO_H265, 0, 0},
    };
    const std::vector<u8> packet =
        vidfix::RtpPacket(104, kTs, false, vidfix::RedundancyPayload(Codec::H265, Sec::Sec3, G3(100, 4, 2), 0));
    InPathChild([&](mp_test::LogFixture *) {
        u32 slot = 0;
        for (const Case &c : cases) {
            const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, slot++);
            if (c.channel) {
                ChannelOnly(strmNo, c.proto, VID_SEC_MODE_SEC3);
            }
            RTP_BUFFER *b = Buf(packet);
            ASSERT_NE(nullptr, b);
            VidRtpHandleRtpPacketSecInfo(strmNo, b);
            // With a null pointer the call gives just the length, and 0 means that no side
            // information was attached.
            EXPECT_EQ(c.extraLen, RtpBufferGetExtra(b, nullptr)) << c.what;
            VidRecvSecInfo info{};
            if (c.extraLen != 0 && VidReadSecInfo(b, &info)) {
                EXPECT_EQ(104u, info.seq) << c.what;
                EXPECT_EQ(c.secPt, info.secPt) << c.what;
            }
            RtpFreeBuffer(b);
        }
    });
}

// ---- group tests ----

TEST(VidGroupTests, RedundancyRecoverableAndAdjoiningGroups)
{
    InPathChild([](mp_test::LogFixture *) {
        CraftedList l;
        RTP_BUFFER *plain = l.Add(Info(10, false));
        // Redundancy is told by isSec alone, so this packet counts as such although its group was
        // not judged.
        RTP_BUFFER *red = l.Add(Info(11, false, 6, 12, 1));
        RTP_BUFFER *judged = l.Add(Info(12, true, 6, 12));
        RTP_BUFFER *bare = l.Add(Info(13, false), false);
        // Its own number 14 lies outside 0 .. 5. The group comparison goes by the group's limits
        // and not by the packet's number.
        RTP_BUFFER *wrapped = l.Add(Info(14, true, 0, 5));
        // redundancy: a missing packet counts as one, one without information as data
        EXPECT_TRUE(VidJudgeIsSecPkg(nullptr));
        EXPECT_FALSE(VidJudgeIsSecPkg(bare));
        EXPECT_FALSE(VidJudgeIsSecPkg(plain));
        EXPECT_TRUE(VidJudgeIsSecPkg(red));
        // recoverable: judged and canRecover
        EXPECT_FALSE(VidCanSecRecovery(bare));
        EXPECT_FALSE(VidCanSecRecovery(red));
        EXPECT_TRUE(VidCanSecRecovery(judged));
        struct Case {
            u16 first;
            u16 last;
            RTP_BUFFER *buf;
            bool want;
        };
        // Two groups fit together when they are the same or when the first one's last number plus
        // one is the other's first. 0 .. 5 meets 6, and 65535 + 1 wraps to 0; 0 .. 4 would need 5.
        // Overlap is not enough, as 7 .. 12 against 6 .. 12 shows.
        const std::vector<Case> intersect = {
            {6, 12, judged, true},       // the same group
            {0, 4, judged, false},       // an earlier group, not adjoining
            {0, 5, judged, true},        // the group right before
            {7, 12, judged, false},      // overlapping, not the same
            {60000, 65535, wrapped, true},  // starts right after, across the wrap
            {65530, 65534, wrapped, false},
            {6, 12, bare, false},        // no side information
        };
        for (const Case &c : intersect) {
            EXPECT_EQ(c.want, VidIsArrayIntersect(c.first, c.last, c.buf)) << c.first << ".." << c.last;
        }
    });
}

// The group must satisfy every condition at once: SEC6 mode, group number 1, no data packets in a
// previous group, a first number right after the packet before, and that packet in no group. Each
// failing case breaks just one of them.
TEST(VidGroupTests, FirstSec6GroupOfAStream)
{
    struct Case {
        const char *what;
        u32 mode;
        u16 groupNum;
        u8 lastPktNum;
        u16 firstSN;
        u16 beforeFirst;
        u16 beforeLast;
        bool want;
    };
    const std::vector<Case> cases = {
        {"first group right after a packet of no group", VID_SEC_MODE_SEC6, 1, 0, 21, 0, 0, true},
        {"SEC3 mode", VID_SEC_MODE_SEC3, 1, 0, 21, 0, 0, false},
        {"second group", VID_SEC_MODE_SEC6, 2, 0, 21, 0, 0, false},
        {"a previous group existed", VID_SEC_MODE_SEC6, 1, 4, 21, 0, 0, false},
        {"not right after", VID_SEC_MODE_SEC6, 1, 0, 22, 0, 0, false},
        {"the packet before has a group", VID_SEC_MODE_SEC6, 1, 0, 21, 14, 20, false},
    };
    InPathChild([&](mp_test::LogFixture *) {
        for (const Case &c : cases) {
            CraftedList l;
            // The packet itself is 23, inside the group from 21 on. What must follow the packet
            // before is the group's firstSN, 20 + 1 = 21, not this number.
            VidRecvSecInfo mine = Info(23, false, c.firstSN, static_cast<u16>(c.firstSN + 5), 1);
            mine.groupNum = c.groupNum;
            mine.lastPktNum = c.lastPktNum;
            RTP_BUFFER *p = l.Add(mine);
            const VidRecvSecInfo before = Info(20, false, c.beforeFirst, c.beforeLast);
            EXPECT_EQ(c.want, IsSec6FirstGroup(c.mode, &before, p)) << c.what;
        }
    });
}

// ---- SEC3 judgement and delivery through the jitter buffer ----

// Five one-packet frames (95 .. 99), so that the stream is past its
// first-packet hold-back, then the SEC3 group 100 .. 105 of 4 data and 2
// redundancy packets.
std::vector<Packet> LeadInAndGroup(Codec codec)
{
    // The group's data are 100 .. 103 and its redundancy packets 104 and 105. Its timestamps start
    // after those of the lead-in.
    return Cat(vidfix::PlainRun(codec, 95, 5, kTs), vidfix::GroupPackets(codec, Sec::Sec3, G3(100, 4, 2), kTs + 20000));
}

// A group can be recovered once as many of its packets have come as it has data packets, whichever
// they are. Here four are needed: 100, 101, 103 and 104 are enough to pass the gap at 102, while
// 100, 101 and 104 are three, and the stream stops after 101.
TEST(VidSec3, CoveredGapIsPassedAndUncoveredGapWaits)
{
    struct Case {
        const char *what;
        Codec codec;
        std::set<u16> lost;
        // Left empty where the packets come in the order of their numbers.
        std::vector<u16> order;
        std::vector<u16> delivered;
        std::vector<u16> recoverable;   // the group's packets judged recoverable
    };
    const std::vector<u16> before = Seqs(95, 101);
    // In the third case 104 finds 100 and 101, three packets with itself, so nothing is judged
    // yet. 103 brings the fourth, and the judgement has to reach back to 104 and the others
    // although a data packet triggered it.
    const std::vector<Case> cases = {
        {"102 lost, 104 after 100, 101, 103", Codec::H264, {102, 105}, {}, Cat(before, {103, 104}),
         {100, 101, 103, 104}},
        {"H.265: the same", Codec::H265, {102, 105}, {}, Cat(before, {103, 104}), {100, 101, 103, 104}},
        {"104 before 103: judged when 103 comes", Codec::H264, {102, 105}, Cat(Seqs(95, 101), {104, 103}),
         Cat(before, {103, 104}), {100, 101, 103, 104}},
        {"102 and 103 lost, both redundancy packets", Codec::H264, {102, 103}, {}, Cat(before, {104, 105}),
         {100, 101, 104, 105}},
        {"102 and 103 lost, only 104: the stream waits", Codec::H264, {102, 103, 105}, {}, before, {}},
    };
    InUserChild([&](u32 user) {
        u32 slot = 0;
        for (const Case &c : cases) {
            VidRecvStream rx(user, slot++, VidChannelConfig{c.codec});
            ASSERT_TRUE(rx.ok()) << c.what;
            std::vector<Packet> all = LeadInAndGroup(c.codec);
            rx.Sort(vidfix::Arrivals(all, c.lost, c.order));
            for (u16 seq = 100; seq <= 105; seq++) {
                VidRecvSecInfo info{};
                if (!rx.Info(seq, &info)) {
                    // A lost packet has no entry to check; the loop still covers the whole group
                    // so that those present are each compared.
                    continue;   // lost
                }
                // Both flags are needed: judged alone says that the group was looked at, not that
                // it can be recovered.
                const bool want = std::count(c.recoverable.begin(), c.recoverable.end(), seq) != 0;
                EXPECT_EQ(want, info.judged != 0 && info.canRecover != 0) << c.what << ": " << Text(info);
                if (want) {
                    EXPECT_EQ(100u, info.firstSN) << c.what << ": " << seq;
                    EXPECT_EQ(105u, info.lastSN) << c.what << ": " << seq;
                    const RTP_BUFFER *b = rx.Held(seq);
                    // The packets have no CSRC words or extension, so the first NAL byte follows
                    // the fixed header, and its top bit is the forbidden bit that
                    // VidSetForbiddenBit sets.
                    EXPECT_EQ(0x80u, b->pData[RTP_HDR_LEN] & 0x80u) << c.what << ": damage mark of " << seq;
                }
            }
            EXPECT_EQ(c.delivered, rx.ReadAll()) << c.what;
        }
    });
}

// With 102 and 105 lost, the counts on 104 are three data packets, 100, 101 and 103, and one
// redundancy packet, 104 itself. Together they reach the four that the group needs.
TEST(VidSec3, RedundancyPacketCountsItsGroup)
{
    InUserChild([](u32 user) {
        VidRecvStream rx(user, 0);
        ASSERT_TRUE(rx.ok());
        rx.Sort(vidfix::Arrivals(LeadInAndGroup(Codec::H264), {102, 105}));
        VidRecvSecInfo info{};
        ASSERT_TRUE(rx.Info(104, &info));
        EXPECT_EQ(3u, info.recvPktNum) << Text(info);
        EXPECT_EQ(1u, info.recvChkNum) << Text(info);
        // the lead-in belongs to no group and is left alone
        ASSERT_TRUE(rx.Info(99, &info));
        EXPECT_TRUE(Same(Info(99, false), info)) << Text(info);
    });
}

// With 103 .. 105 lost no redundancy packet came, so nothing can declare the gap covered. An SPS
// or VPS behind it is delivered all the same, and counter 13 records that the gap was passed for
// this reason.
TEST(VidSec3, ParameterSetAfterAnUnjudgedGapIsDeliveredAtOnce)
{
    struct Case {
        const char *what;
        Codec codec;
        Unit unit;
    };
    const std::vector<Case> cases = {
        {"H.264 SPS", Codec::H264, Unit::Sps},
        {"H.265 VPS", Codec::H265, Unit::Vps},
    };
    InUserChild([&](u32 user) {
        u32 slot = 0;
        for (const Case &c : cases) {
            VidRecvStream rx(user, slot++, VidChannelConfig{c.codec});
            ASSERT_TRUE(rx.ok());
            std::vector<Packet> all = LeadInAndGroup(c.codec);
            all.push_back(vidfix::DataPacket(c.codec, 106, c.unit, false, kTs + 30000));
            rx.Sort(vidfix::Arrivals(all, {103, 104, 105}));
            // Read after sorting, so the difference belongs to the delivery alone.
            const u32 forced = VidGetTestCounter(13);
            EXPECT_EQ(Cat(Seqs(95, 102), {106}), rx.DeliverAll()) << c.what;
            EXPECT_EQ(forced + 1, VidGetTestCounter(13)) << c.what;
        }
    });
}

// In the SEC3 and SEC6 modes an SPS or VPS that is sorted in empties the list in front of it.
// Decoding can start afresh from there, so the packets waiting behind older gaps are given up. A
// PPS does not do this, and plain mode does not do it at all.
TEST(VidSec3, ParameterSetDropsWhatLiesInFrontOfIt)
{
    struct Case {
        const char *what;
        Codec codec;
        Unit unit;
        u32 antiloss;
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"SEC3 H.264 SPS", Codec::H264, Unit::Sps, VID_SEC_MODE_SEC3, true},
        {"SEC6 H.265 VPS", Codec::H265, Unit::Vps, VID_SEC_MODE_SEC6, true},
        {"SEC3 H.264 PPS: no parameter set that clears", Codec::H264, Unit::Pps, VID_SEC_MODE_SEC3, false},
        {"plain mode keeps everything", Codec::H264, Unit::Sps, VID_SEC_MODE_PLAIN, false},
    };
    InUserChild([&](u32 user) {
        u32 slot = 0;
        for (const Case &c : cases) {
            VidRecvStream rx(user, slot++, VidChannelConfig{c.codec, c.antiloss});
            ASSERT_TRUE(rx.ok());
            std::vector<Packet> all = LeadInAndGroup(c.codec);
            const std::vector<Packet> first = vidfix::Arrivals(all, {102, 103, 104, 105});
            rx.Sort(first);
            // Delivery does not take the packets out of the list: the cases that clear nothing
            // still find 95 .. 101 in it afterwards.
            ASSERT_EQ(Seqs(95, 101), rx.DeliverAll()) << c.what;
            // 104 waits behind the gap of 102 and 103. Its group has 100, 101 and 104, three of
            // the four packets needed, so it cannot be delivered before the parameter set arrives.
            rx.Sort(vidfix::Arrivals(all, {95, 96, 97, 98, 99, 100, 101, 102, 103, 105}));   // 104
            rx.Sort(std::vector<Packet>{vidfix::DataPacket(c.codec, 106, c.unit, false, kTs + 30000)});
            const std::vector<u16> held = rx.HeldSeqs();
            if (c.cleared) {
                EXPECT_EQ(std::vector<u16>{106}, held) << c.what;
                RTP_BUFFER *next = nullptr;
                // After the clearing, receiving in order yields 106 although 102, 103 and 105
                // never came. The buffer then belongs to the caller, who frees it below.
                rx.Locked([&] { ASSERT_EQ(0u, StreamRecvBuffer(rx.strmNo(), &next, RTP_RECV_IN_ORDER)); });
                ASSERT_NE(nullptr, next);
                // The sequence number is in bytes 2 and 3 of the RTP header, high byte first.
                EXPECT_EQ(106u, static_cast<u32>((next->pData[2] << 8) | next->pData[3])) << c.what;
                RtpFreeBuffer(next);
            } else {
                EXPECT_EQ(Cat(Seqs(95, 101), {104, 106}), held) << c.what;
            }
        }
    });
}

// The walks' bounds, on side information written by the case.
TEST(VidSec3, DataPacketLooksAtMost100NumbersAheadForItsGroup)
{
    // A parsed group spans at most 60 numbers, so distances such as 100 and 101 can be reached
    // only with side information written by hand.
    const std::vector<std::pair<u16, bool>> cases = {{60, true}, {100, true}, {101, false}, {120, false}};
    InPathChild([&](mp_test::LogFixture *) {
        for (const auto &[ahead, marked] : cases) {
            CraftedList l;
            RTP_BUFFER *d = l.Add(Info(1000, false));
            // The packets in between are plain and not judged, so the mark can come only from the
            // redundancy packet at the end.
            for (u16 s = 1001; s < 1000 + ahead; s++) {
                l.Add(Info(s, false));
            }
            l.Add(Info(static_cast<u16>(1000 + ahead), true, 1000, static_cast<u16>(1000 + ahead), 1));
            // The data packet takes over the judgement and the limits of the group it finds ahead;
            // with 60 ahead its lastSN becomes 1060.
            VidRtpHandleGroupPacketNoSec(d);
            VidRecvSecInfo got{};
            ASSERT_TRUE(VidReadSecInfo(d, &got));
            EXPECT_EQ(marked, got.judged != 0 && got.canRecover != 0) << "redundancy " << ahead << " ahead";
            if (marked) {
                EXPECT_EQ(1000 + ahead, got.lastSN);
            }
        }
    });
}

// A gap is passed when the packet behind it is recoverable and a packet before it belongs to the
// same or the adjoining group. The search for that packet goes back 59 steps and no further.
TEST(VidSec3, DeliveryLooksAtMost59PacketsBackForTheCoveringGroup)
{
    // Q covers P (P's group starts right after Q's); steps from P back to Q.
    const std::vector<std::pair<u32, bool>> cases = {{1, true}, {59, true}, {60, false}};
    InUserChild([&](u32 user) {
        u32 slot = 0;
        for (const auto &[steps, delivered] : cases) {
            VidRecvStream rx(user, slot++);
            ASSERT_TRUE(rx.ok());
            // five lead-in packets, Q at 1000, steps - 1 packets after it, a gap of one, P
            const u16 q = 1000;
            // For 59 steps the run is 995 .. 1058, 1059 is missing and P is 1060. Going back from
            // P, 1058 is the first step and Q at 1000 the 59th. For 60 steps P is 1061 and Q is
            // out of reach.
            const u16 p = static_cast<u16>(q + steps + 1);
            rx.Sort(vidfix::PlainRun(Codec::H264, q - 5, 5 + steps, kTs));
            rx.Sort(std::vector<Packet>{vidfix::DataPacket(Codec::H264, p, Unit::PSlice, true, kTs + 900000)});
            // Shows that P is held back by the gap first, so its later delivery can come only from
            // the side information written below.
            ASSERT_EQ(Seqs(q - 5, static_cast<u16>(q + steps - 1)), rx.DeliverAll());
            // Q's group ends at 1000 and P's starts at 1001, so the two adjoin. Both are written
            // after sorting, because sorting writes side information of its own.
            const VidRecvSecInfo covering = Info(q, true, 990, q);
            const VidRecvSecInfo covered = Info(p, true, q + 1, p);
            rx.Locked([&] {
                EXPECT_EQ(0u, VidWriteSecInfo(rx.Held(q), &covering));
                EXPECT_EQ(0u, VidWriteSecInfo(rx.Held(p), &covered));
            });
            EXPECT_EQ(delivered ? std::vector<u16>{p} : std::vector<u16>{}, rx.DeliverAll()) << steps << " steps";
        }
    });
}

// ---- NACK lists ----

TEST(VidNackList, MissingNumbersThatNoGroupCovers)
{
    struct Case {
        const char *what;
        u32 antiloss;
        std::vector<Packet> arrivals;
        u32 capacity;
        u32 result;
        std::vector<u32> list;
    };
    // 1000, 1003 and the two redundancy packets make four, so the group covers 1001 and 1002. 1006
    // and 1007 lie between the group and 1008 and belong to none.
    std::vector<Packet> covered = vidfix::GroupPackets(Codec::H264, Sec::Sec3, G3(1000, 4, 2), kTs);
    covered.push_back(vidfix::DataPacket(Codec::H264, 1008, Unit::PSlice, true, kTs + 3000));
    auto two = [](u16 a, u16 b) {
        return std::vector<Packet>{vidfix::DataPacket(Codec::H264, a, Unit::PSlice, true, kTs),
                                   vidfix::DataPacket(Codec::H264, b, Unit::PSlice, true, kTs + 3000)};
    };
    // A list that is too small is filled from the oldest number on and the rest is left out: of
    // 1001 .. 1005, capacity 2 keeps 1001 and 1002. This differs from VID_NACK_STACK_CHOOSES,
    // which gives no list at all, and from 0, which says that nothing is missing.
    const std::vector<Case> cases = {
        {"1001, 1002 missing", VID_SEC_MODE_SEC3, two(1000, 1003), kNackCapacity, 2, {1001, 1002}},
        {"FEC covers 1001, 1002", VID_SEC_MODE_SEC3, vidfix::Arrivals(covered, {1001, 1002}), kNackCapacity, 2,
         {1006, 1007}},
        {"SEC6 mode", VID_SEC_MODE_SEC6, two(1000, 1003), kNackCapacity, 2, {1001, 1002}},
        {"capacity 2 of 5", VID_SEC_MODE_SEC3, two(1000, 1006), 2, 2, {1001, 1002}},
        {"nothing missing", VID_SEC_MODE_SEC3, two(1000, 1001), kNackCapacity, 0, {}},
        // past the array's bound of 2047, short of a jump the receive path holds back (3000)
        {"span of 2999", VID_SEC_MODE_SEC3, two(1000, 3999), kNackCapacity, VID_NACK_STACK_CHOOSES, {}},
        {"plain mode", VID_SEC_MODE_PLAIN, two(1000, 1003), kNackCapacity, VID_NACK_STACK_CHOOSES, {}},
    };
    InUserChild([&](u32 user) {
        u32 slot = 0;
        for (const Case &c : cases) {
            VidChannelConfig cfg;
            cfg.antiloss = c.antiloss;
            cfg.cache = RTP_CACHE_SORT;   // no recovery node per missing number: a gap of 3000 would drain the pool
            VidRecvStream rx(user, slot++, cfg);
            ASSERT_TRUE(rx.ok());
            rx.Sort(c.arrivals);
            // A fill value that is none of the expected numbers shows whether anything was written
            // past the returned count.
            std::vector<u32> list(kNackCapacity, 0xDEADu);
            const u32 n = rx.NackList(list.data(), c.capacity);
            EXPECT_EQ(c.result, n) << c.what;
            if (n != VID_NACK_STACK_CHOOSES) {
                EXPECT_EQ(c.list, std::vector<u32>(list.begin(), list.begin() + n)) << c.what;
                EXPECT_EQ(0xDEADu, list[n]) << c.what << ": past the entries";
            }
        }
    });
}

TEST(VidNackList, StackAsksOnlyForWhatNoGroupCovers)
{
    InUserChild([](u32 user) {
        VidRecvStream rx(user, 0);   // recovery nodes for every gap, the stack's requests on its tick
        ASSERT_TRUE(rx.ok());
        std::vector<Packet> all = vidfix::GroupPackets(Codec::H264, Sec::Sec3, G3(1000, 4, 2), kTs);
        all.push_back(vidfix::DataPacket(Codec::H264, 1008, Unit::PSlice, true, kTs + 3000));
        // At once: a tick between the group's data and its check packets
        // would rightly ask for what the group could not yet cover.
        rx.SortAtOnce(vidfix::Arrivals(all, {1001, 1002}));
        // Waiting for the uncovered numbers comes first: once these were asked for, the stack has
        // handled the gaps, and a count of 0 for 1001 and 1002 means something.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return rx.RequestCount(1006) > 0 && rx.RequestCount(1007) > 0; }));
        EXPECT_EQ(0, rx.RequestCount(1001));   // covered by the group
        EXPECT_EQ(0, rx.RequestCount(1002));
    });
}

// The hook runs the header check and looks for the channel before it writes. A packet that fails
// either stays in its buffer without side information.
TEST(VidAfterSort, RefusedPacketsGetNoSideInformation)
{
    struct Case {
        const char *what;
        bool channel;
        std::vector<u8> packet;
        bool written;
    };
    std::vector<u8> badProfile = vidfix::DataPacket(Codec::H264, 7, Unit::PSlice, true, kTs).bytes;
    badProfile[0] |= 0x10;   // an extension of profile 0x6140: refused
    const std::vector<Case> cases = {
        {"plain packet", true, vidfix::DataPacket(Codec::H264, 7, Unit::PSlice, true, kTs).bytes, true},
        {"failed header check", true, badProfile, false},
        {"no video channel", false, vidfix::DataPacket(Codec::H264, 7, Unit::PSlice, true, kTs).bytes, false},
    };
    InPathChild([&](mp_test::LogFixture *) {
        VidRtpUpdateSecInfoAfterSortPacket(kLoneStrm, nullptr);   // logged, nothing else
        u32 slot = 0;
        for (const Case &c : cases) {
            const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, slot++);
            if (c.channel) {
                ChannelOnly(strmNo, VID_PROTO_H264, VID_SEC_MODE_SEC3);
            }
            RTP_BUFFER *b = Buf(c.packet);
            ASSERT_NE(nullptr, b);
            VidRtpUpdateSecInfoAfterSortPacket(strmNo, b);
            EXPECT_EQ(c.written ? VID_SEC_INFO_LEN : 0u, RtpBufferGetExtra(b, nullptr)) << c.what;
            RtpFreeBuffer(b);
        }
        // The result 1 says that nothing was cleared.
        EXPECT_EQ(1u, VidRtpClearJbForIframe(kLoneStrm + 1, nullptr));   // no channel
    });
}

// Without a start packet, an output list or a channel there is no list to give, and the answer
// must not be mistaken for a count of missing numbers.
TEST(VidNackList, MissingArgumentsLeaveTheChoiceToTheStack)
{
    InPathChild([](mp_test::LogFixture *) {
        ChannelOnly(kLoneStrm, VID_PROTO_H264, VID_SEC_MODE_SEC3);
        CraftedList l;
        l.Add(Info(5, false));
        u32 list[4] = {};
        EXPECT_EQ(VID_NACK_STACK_CHOOSES, VidRtpCreateNackList(kLoneStrm, nullptr, list, 4));
        EXPECT_EQ(VID_NACK_STACK_CHOOSES, VidRtpCreateNackList(kLoneStrm, l.First(), nullptr, 4));
        EXPECT_EQ(VID_NACK_STACK_CHOOSES, VidRtpCreateNackList(kLoneStrm + 1, l.First(), list, 4));   // no channel
        ActualArray a;
        EXPECT_EQ(1u, a.Read(nullptr));
        EXPECT_EQ(1u, VidGetActualSeqArray(l.First(), nullptr, &a.count, &a.low, &a.packets));
        EXPECT_EQ(1u, VidGetActualSeqArray(l.First(), a.seqs, &a.count, &a.low, nullptr));
        // A single plain packet is the smallest list that works: one number, which is also the
        // lowest.
        EXPECT_EQ(0u, a.Read(l.First()));
        EXPECT_EQ(1u, a.count);
        EXPECT_EQ(5u, a.low);
    });
}

// The array lists what need not be asked for: the numbers of packets present and, for a
// recoverable packet, its whole group. Several packets of one group add its numbers once, so 13
// and 14 of 11 .. 14 give 11, 12, 13, 14.
TEST(VidNackList, ActualArrayHoldsPresentAndCoveredNumbers)
{
    struct Case {
        const char *what;
        std::vector<std::pair<VidRecvSecInfo, bool>> packets;   // side information, written or not
        u32 result;
        std::vector<u16> actual;
    };
    // Number 0 is followed by 36 groups of 61 numbers each, 2197 in all and more than the array
    // holds. The 34th group starts at 2014 and fills the last 34 places, and the walk stops there
    // with success before later packets could exceed the allowed distance.
    std::vector<std::pair<VidRecvSecInfo, bool>> full = {{Info(0, false), true}};
    for (u16 s = 1; s < 36 * 61; s += 61) {
        full.push_back({Info(s, true, s, static_cast<u16>(s + 60)), true});
    }
    const std::vector<Case> cases = {
        {"plain packets", {{Info(10, false), true}, {Info(12, false), true}, {Info(15, false), true}}, 0, {10, 12, 15}},
        {"a recoverable packet brings its group",
         {{Info(10, false), true}, {Info(13, true, 11, 14), true}, {Info(14, true, 11, 14), true},
          {Info(16, false), true}},
         0, {10, 11, 12, 13, 14, 16}},
        {"a group across the wrap",
         {{Info(65530, false), true}, {Info(65534, true, 65533, 2), true}, {Info(1, true, 65533, 2), true},
          {Info(4, false), true}},
         0, {65530, 65533, 65534, 65535, 0, 1, 2, 4}},
        {"a packet without side information is passed over",
         {{Info(10, false), true}, {Info(11, false), false}, {Info(12, false), true}}, 0, {10, 12}},
        {"2046 after the start is taken", {{Info(10, false), true}, {Info(2056, false), true}}, 0, {10, 2056}},
        {"2047 after the start fails", {{Info(10, false), true}, {Info(2057, false), true}}, 1, {}},
    };
    InPathChild([&](mp_test::LogFixture *) {
        for (const Case &c : cases) {
            CraftedList l;
            for (const auto &[info, written] : c.packets) {
                l.Add(info, written);
            }
            ActualArray a;
            EXPECT_EQ(c.result, a.Read(l.First())) << c.what;
            if (c.result == 0) {
                EXPECT_EQ(c.actual, a.List()) << c.what;
                // The packet count includes those without side information, although their numbers
                // are not in the array: 10, 11, 12 gives a count of 3 and the array 10, 12.
                EXPECT_EQ(c.packets.size(), a.packets) << c.what;
                EXPECT_EQ(c.packets.front().first.seq, a.low) << c.what;
            }
        }
        // groups fill the array: it stops at 2048 numbers
        CraftedList l;
        for (const auto &[info, written] : full) {
            l.Add(info, written);
        }
        ActualArray a;
        EXPECT_EQ(0u, a.Read(l.First()));
        EXPECT_EQ(VID_NACK_SEQ_MAX, a.count);
        EXPECT_EQ(VID_NACK_SEQ_MAX - 1, a.seqs[VID_NACK_SEQ_MAX - 1]);   // 0, then 1 .. 2047 from the groups
    });
}

// The list as the plain search builds it: every expected number looked for
// in the whole array.
u32 ReferenceNackList(RTP_BUFFER *start, u32 *list, u32 capacity)
{
    // Serves as the yardstick for VidRtpCreateNackList. It shares the array with it but finds the
    // holes by brute force, so an error in the linear walk does not repeat here.
    ActualArray a;
    if (a.Read(start) != 0 || a.count == 0) {
        return VID_NACK_STACK_CHOOSES;
    }
    const u16 *actual = a.seqs;
    const u16 low = a.low;
    u32 kept = a.count;
    // The group of a recoverable packet can reach beyond the last number the array may span. Such
    // entries are dropped from the end, and one entry is kept in any case.
    while (kept > 1 && VidBaseSystemU16Diff(actual[kept - 1], low) >= static_cast<i32>(VID_NACK_SEQ_MAX)) {
        kept--;
    }
    // A last number below low would give a negative span; it is taken as 0, so at least low itself
    // is looked for.
    i32 span = std::max(0, VidBaseSystemU16Diff(actual[kept - 1], low));
    // Both ends count, so 10 .. 15 are 5 + 1 = 6 expected numbers.
    const u32 expected = std::min<u32>(static_cast<u32>(span) + 1, VID_NACK_SEQ_MAX);
    u32 listed = 0;
    for (u32 i = 0; i < expected; i++) {
        const u16 seq = static_cast<u16>(low + i);
        bool found = false;
        for (u32 j = 0; j < kept && !found; j++) {
            found = actual[j] == seq;
        }
        // When the list is full the remaining numbers are skipped, so the result never exceeds the
        // capacity and is 0 for a capacity of 0.
        if (!found && listed < capacity) {
            list[listed++] = seq;
        }
    }
    return listed;
}

TEST(VidNackList, LinearListEqualsThePlainSearch)
{
    InPathChild([](mp_test::LogFixture *) {
        ChannelOnly(kLoneStrm, VID_PROTO_H264, VID_SEC_MODE_SEC3);
        const u32 capacities[] = {0, 1, 2, 7, 512};
        u32 aborted = 0;
        for (u32 seed = 1; seed <= 150; seed++) {
            // The seed fixes the whole list, and taking the engine's output modulo n avoids the
            // library's own distributions, so a seed named in a failure builds the same list
            // again.
            std::mt19937 rng(seed);
            auto roll = [&](u32 n) { return static_cast<u32>(rng() % n); };
            CraftedList l;
            // near the wrap for a third of the seeds
            u16 seq = static_cast<u16>(seed % 3 == 0 ? 65535 - roll(400) : roll(60000));
            // Steps average 2.5 numbers with the usual maxStep of 4. Up to 300 packets mostly stay
            // within the span, while up to 1500 can run far past it and reach the refusal.
            const u32 packets = 1 + roll(seed % 5 == 0 ? 1500 : 300);
            const u32 maxStep = seed % 7 == 0 ? 12 : 4;
            for (u32 i = 0; i < packets; i++) {
                const bool recoverable = roll(5) == 0;
                // first and last are drawn for unrecoverable packets too, and then not used. The
                // groups may overlap and disagree, which a real sender's would not, so the walk
                // also meets untidy input.
                const u16 first = static_cast<u16>(seq - roll(30));
                const u16 last = static_cast<u16>(seq + roll(30));
                // About one packet in 40 gets no side information and must be passed over by both
                // searches.
                l.Add(Info(seq, recoverable, recoverable ? first : 0, recoverable ? last : 0), roll(40) != 0);
                seq = static_cast<u16>(seq + 1 + roll(maxStep));
            }
            for (u32 capacity : capacities) {
                std::vector<u32> want(kNackCapacity, 0);
                std::vector<u32> got(kNackCapacity, 0);
                const u32 r = ReferenceNackList(l.First(), want.data(), capacity);
                const u32 n = VidRtpCreateNackList(kLoneStrm, l.First(), got.data(), capacity);
                ASSERT_EQ(r, n) << "seed " << seed << " capacity " << capacity;
                aborted += r == VID_NACK_STACK_CHOOSES ? 1 : 0;
                if (r != VID_NACK_STACK_CHOOSES) {
                    // The whole vectors are compared, not just the first n entries, so a write
                    // past the result would show against the zeros.
                    ASSERT_EQ(want, got) << "seed " << seed << " capacity " << capacity;
                }
            }
        }
        // Makes sure that the random lists reach the refusal at all; otherwise that branch could
        // go untested without notice.
        EXPECT_GT(aborted, 0u);   // some lists ran past the span
    });
}

// This variant looks at two neighbours at a time and lists the hole between them, less what their
// groups cover. With groups 5 .. 11 and 14 .. 20 the packets 10 and 16 leave 12 and 13; if the
// second group starts at 12, nothing is left.
TEST(VidNackList, AlternativeListFromTheHolesBetweenNeighbours)
{
    struct Case {
        const char *what;
        VidRecvSecInfo a;
        VidRecvSecInfo b;
        u32 capacity;
        u32 result;
        std::vector<u32> list;
    };
    // Nine numbers are missing between 10 and 20. With room for four this variant hands the choice
    // to the stack, where VidRtpCreateNackList would return the first four.
    const std::vector<Case> cases = {
        {"neither recoverable", Info(10, false), Info(13, false), 8, 2, {11, 12}},
        {"both, groups apart", Info(10, true, 5, 11), Info(16, true, 14, 20), 8, 2, {12, 13}},
        {"both, adjoining groups", Info(10, true, 5, 11), Info(16, true, 12, 20), 8, 0, {}},
        {"both, the same group", Info(10, true, 5, 20), Info(16, true, 5, 20), 8, 0, {}},
        {"only the older, the newer outside its group", Info(10, true, 5, 11), Info(14, false), 8, 2, {12, 13}},
        {"only the older, the newer inside its group", Info(10, true, 5, 16), Info(14, false), 8, 0, {}},
        {"only the newer", Info(10, false), Info(14, true, 12, 20), 8, 0, {}},
        {"no hole", Info(10, false), Info(11, false), 8, 0, {}},
        {"across the wrap", Info(65534, false), Info(1, false), 8, 2, {65535, 0}},
        {"more than the capacity", Info(10, false), Info(20, false), 4, VID_NACK_STACK_CHOOSES, {}},
    };
    InPathChild([&](mp_test::LogFixture *) {
        ChannelOnly(kLoneStrm, VID_PROTO_H264, VID_SEC_MODE_SEC3);
        for (const Case &c : cases) {
            CraftedList l;
            l.Add(c.a);
            l.Add(c.b);
            std::vector<u32> list(16, 0);
            const u32 n = VidRtpCreateNackListNew(kLoneStrm, l.First(), list.data(), c.capacity);
            EXPECT_EQ(c.result, n) << c.what;
            if (n != VID_NACK_STACK_CHOOSES) {
                EXPECT_EQ(c.list, std::vector<u32>(list.begin(), list.begin() + n)) << c.what;
            }
        }
        // a packet without side information: 1
        CraftedList l;
        l.Add(Info(10, false));
        l.Add(Info(13, false), false);
        u32 list[8] = {};
        EXPECT_EQ(1u, VidRtpCreateNackListNew(kLoneStrm, l.First(), list, 8));
        EXPECT_EQ(VID_NACK_STACK_CHOOSES, VidRtpCreateNackListNew(kLoneStrm + 1, l.First(), list, 8));
    });
}

}  // namespace
