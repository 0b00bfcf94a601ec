// SEC6 window judgement: the window decision over its entries, the group of
// a sequence number, the window search and marking over a real jitter
// buffer (packets of the stack's pool sorted in by sequence index, each with
// the side information the receive path writes), the already-judged test,
// and the after-sort walk that carries a late packet's judgement through the
// windows of the next groups.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mp_stream_path.h"
#include "rtp_buffer.h"
#include "rtp_jitter_buffer.h"
#include "rtp_test_env.h"
#include "rtp_test_pool.h"
#include "vid_channel.h"

namespace {

// More than ten times the 36 packets the largest test here sorts in, so an allocation failure
// points at buffers not given back and not at a pool that is too small.
const u32 kPoolBuffers = 512;
// A group number is a u16 here, so this 32-bit value cannot collide with a real one.
const u32 kNoGroup = 0xFFFFFFFFu;
// Being a namespace-scope initialiser, this registers the environment before the tests run. The
// framework takes ownership of the object, so it must not be deleted here.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new rtp_test::LogEnvironment);

// One group as a sender describes it in its SEI tails.
struct Group {
    // Group numbers have 12 bits: 4095 is followed by 0.
    u16 num;
    // Data packets take first to first + pkt - 1 and the redundancy packets follow without a gap,
    // so group {7, 112, 4, 2, ...} has data 112-115 and redundancy 116-117.
    u16 first;
    u8 pkt;
    u8 chk;
    // Groups the window spans, counted back from this one and including it: 3 in group 7 means
    // groups 7, 6 and 5.
    u8 window;
    u8 lastPkt;   // sizes of the group before; 0 for a stream's first group
    u8 lastChk;
};

u16 LastOf(const Group &g)
{
    // The cast wraps the sum to 16 bits: the group of 4 + 2 packets that starts at 65532 ends at
    // 65537 - 65536 = 1.
    return static_cast<u16>(g.first + g.pkt + g.chk - 1);
}

VidRecvSecInfo DataInfo(u16 seq)
{
    // A data packet knows nothing of its group when it arrives. Its range and judgement stay zero
    // until the judgement code writes them, which the late-packet test relies on.
    VidRecvSecInfo info{};
    info.seq = seq;
    return info;
}

VidRecvSecInfo SecInfo(const Group &g, u32 index)
{
    // All redundancy packets of a group carry the same description and differ in seq alone, so one
    // that survives is enough to describe the group. Index counts from 0: for group 7 at 112 with
    // 4 data packets, index 1 gives seq 117.
    VidRecvSecInfo info{};
    info.seq = static_cast<u16>(g.first + g.pkt + index);
    info.isSec = 1;
    info.secPt = VID_SEI_PT_SEC6_H264;
    info.firstSN = g.first;
    info.lastSN = LastOf(g);
    info.pktNum = g.pkt;
    info.chkNum = g.chk;
    info.groupNum = g.num;
    info.windowSize = g.window;
    info.lastPktNum = g.lastPkt;
    info.lastChkNum = g.lastChk;
    return info;
}

// Every packet of the groups but the lost ones, oldest first.
std::vector<VidRecvSecInfo> Packets(const std::vector<Group> &groups, const std::set<u16> &lost = {})
{
    std::vector<VidRecvSecInfo> out;
    for (const Group &g : groups) {
        for (u32 i = 0; i < g.pkt; i++) {
            // Wraps like LastOf: the 4 + 2 group at 65532 yields data 65532 to 65535 and
            // redundancy 0 and 1.
            u16 seq = static_cast<u16>(g.first + i);
            if (lost.count(seq) == 0) {
                out.push_back(DataInfo(seq));
            }
        }
        for (u32 i = 0; i < g.chk; i++) {
            VidRecvSecInfo info = SecInfo(g, i);
            if (lost.count(info.seq) == 0) {
                out.push_back(info);
            }
        }
    }
    return out;
}

// A receive jitter buffer of real pool packets; each sorted-in packet gets
// its side information and, unless told otherwise, the after-sort judgement.
class Sec6Test : public ::testing::Test {
protected:
    // Must outlive the jitter buffer and both lists, whose packets come from it; TearDown
    // therefore resets it last.
    std::unique_ptr<rtp_test::Pool> pool;
    // The jitter buffer is created over this list and recover, so both are initialised before it
    // and cleared after it is freed.
    RtpBufferList data{};
    RtpBufferList recover{};
    RtpJitterBuffer *jb = nullptr;
    // Free buffers right after the pool is made; TearDown compares against it to catch a packet
    // that was not returned.
    u32 freeAtStart = 0;
    // False until the first Index call of a run. A test that rebuilds the fixture inside a loop
    // has to clear it too, or the next case would be indexed from the old base.
    bool haveBase = false;
    u16 base = 0;

    void SetUp() override
    {
        pool = std::make_unique<rtp_test::Pool>(kPoolBuffers);
        ASSERT_TRUE(pool->ok());
        freeAtStart = rtp_test::Pool::Free();
        RtpBufferListInit(&data);
        RtpBufferListInit(&recover);
        ASSERT_EQ(0u, RtpCreateJitterBuffer(nullptr, &data, &recover, nullptr, RTP_JB_RECV_RESERVE, &jb));
    }

    void TearDown() override
    {
        // The order matters: the jitter buffer goes first, then the lists it was built over, and
        // the free count is read once all packets are back but while the pool still exists.
        RtpFreeJitterBuffer(&jb);
        RtpClearBuffList(&data);
        RtpClearBuffList(&recover);
        EXPECT_EQ(freeAtStart, rtp_test::Pool::Free());
        pool.reset();
    }

    // Sequence index of seq: ascending across the 16-bit wrap from the first packet.
    u32 Index(u16 seq)
    {
        if (!haveBase) {
            haveBase = true;
            base = seq;
        }
        // With base 65526, sequence number 2 is 12 further on and gets index 10012. Ordered by its
        // raw number it would land in front of 65526.
        return static_cast<u32>(10000 + VidBaseSystemU16Diff(seq, base));
    }

    // Builds a minimal H.264 packet, gives it index and side information, and inserts it. The
    // returned buffer is the one held in the list, so a test can change it in place afterwards.
    // With judge false nothing is marked, and the test calls the search or the judgement itself.
    RTP_BUFFER *Sort(const VidRecvSecInfo &info, bool judge = true)
    {
        RTP_BUFFER *b = RtpAllocBufferType();
        EXPECT_NE(nullptr, b);
        if (b == nullptr) {
            return nullptr;
        }
        u8 *p = RtpApiGetBufferData(b);
        // Both lengths leave payload behind the 12-byte RTP header. The test with unreadable
        // lengths restores 24 by hand, so a change here must be made there too.
        const u8 len = info.isSec != 0 ? 40 : 24;
        memset(p, 0, len);
        // RTP version 2 without padding, extension or CSRC entries, so the payload starts at byte
        // 12.
        p[0] = 0x80;
        p[1] = 96;
        // The sequence number goes in network byte order, high byte first, and matches the one in
        // the side information.
        p[2] = static_cast<u8>(info.seq >> 8);
        p[3] = static_cast<u8>(info.seq);
        p[8] = 0x11;
        p[9] = 0x22;
        p[10] = 0x33;
        p[11] = 0x44;
        // 0x06 is an H.264 SEI unit and 0x41 a non-IDR slice (type 1 in the low five bits).
        p[12] = info.isSec != 0 ? 0x06 : 0x41;
        p[13] = info.isSec != 0 ? static_cast<u8>(VID_SEI_PT_SEC6_H264) : 0x9a;
        b->dataLen = len;
        // The index has to be set before the insertion, which places the packet by it.
        RtpJbBufSetSeqIdx(b, Index(info.seq));
        // Written before the judgement runs, because that reads the group description from here
        // and not from the payload, whose tail stays zero.
        EXPECT_EQ(0u, VidWriteSecInfo(b, &info));
        EXPECT_EQ(0u, RtpAddData2SeqBuffWithoutCallback(jb, b)) << info.seq;
        if (judge) {
            VidUpdateSec6InfoAfterSortPacket(b);
        }
        return b;
    }

    void SortAll(const std::vector<VidRecvSecInfo> &packets, bool judge = true)
    {
        // Vector order is arrival order. With judge true each packet is judged against what is
        // held at that moment, so a window can turn recoverable partway through the run.
        for (const VidRecvSecInfo &info : packets) {
            Sort(info, judge);
        }
    }

    RTP_BUFFER *Find(u16 seq)
    {
        // Matches on the side information and not on the RTP header, so a packet whose side
        // information cannot be read is not found even though it is held. Gives null when nothing
        // matches.
        for (RTP_BUFFER *b = RtpGetDataHeader(jb); b != nullptr; b = StreamGetNextBuffer(b)) {
            VidRecvSecInfo info;
            if (VidReadSecInfo(b, &info) && info.seq == seq) {
                return b;
            }
        }
        return nullptr;
    }

    VidRecvSecInfo Info(u16 seq)
    {
        // A copy: to change a held packet's judgement, edit it and store it back with
        // VidWriteSecInfo, as the mark lambda further down does.
        VidRecvSecInfo info{};
        EXPECT_TRUE(VidReadSecInfo(Find(seq), &info)) << seq;
        return info;
    }

    // The held packets whose judgement says recoverable / window head.
    std::set<u16> Recoverable()
    {
        // Packets not judged yet and packets judged unrecoverable are both left out, so an empty
        // set does not tell the two apart.
        std::set<u16> out;
        for (RTP_BUFFER *b = RtpGetDataHeader(jb); b != nullptr; b = StreamGetNextBuffer(b)) {
            VidRecvSecInfo info;
            if (VidReadSecInfo(b, &info) && info.judged != 0 && info.canRecover != 0) {
                out.insert(info.seq);
            }
        }
        return out;
    }
    std::set<u16> Heads()
    {
        std::set<u16> out;
        for (RTP_BUFFER *b = RtpGetDataHeader(jb); b != nullptr; b = StreamGetNextBuffer(b)) {
            VidRecvSecInfo info;
            if (VidReadSecInfo(b, &info) && info.windowHead != 0) {
                out.insert(info.seq);
            }
        }
        return out;
    }

    std::set<u16> SeqsOf(const std::vector<VidRecvSecInfo> &packets)
    {
        std::set<u16> out;
        for (const VidRecvSecInfo &info : packets) {
            out.insert(info.seq);
        }
        return out;
    }
};

// ---- the window decision ----

tagSHWV_RECV_RECOVER_INFO_STRU Entry(u16 num, u8 pkt, u8 chk, u8 recvPkt, u8 recvChk, u8 lastPkt = 4, u8 lastChk = 2)
{
    // The default previous sizes of 4 and 2 make this a group with a predecessor. Passing 0 and 0
    // turns it into a stream's first group, which ends the sum.
    tagSHWV_RECV_RECOVER_INFO_STRU e{};
    e.groupNum = num;
    e.pktNum = pkt;
    e.chkNum = chk;
    e.recvPktNum = recvPkt;
    e.recvChkNum = recvChk;
    e.lastPktNum = lastPkt;
    e.lastChkNum = lastChk;
    return e;
}

struct DecisionCase {
    const char *name;
    u32 windowSize;
    // Newest group first, the order in which the window search fills its entries.
    std::vector<tagSHWV_RECV_RECOVER_INFO_STRU> entries;
    bool recoverable;
    // How many groups the decision added up; 0 when the window is not recoverable.
    u32 summed;
};

TEST(Sec6Decision, ReceivedPacketsAgainstTheWindowsDataPackets)
{
    // The rule: data received in all summed groups plus the newest group's redundancy must reach
    // the sum of their pktNum. Groups 2 and 1 under window 3 give 3 + 4 data and 2 redundancy, 9
    // against 8, and pass with two groups because group 1 has none before it. In the full-window
    // case entry 2 is itself a first group: 4 of 4 is enough and the two empty entries behind it
    // are not asked for.
    const DecisionCase cases[] = {
        {"one group, data plus redundancy reach pktNum", 1, {Entry(1, 4, 2, 2, 2)}, true, 1},
        {"one group, one short", 1, {Entry(1, 4, 2, 2, 1)}, false, 0},
        // only the newest group's redundancy counts: entry 1's redundancy is not summed
        {"7,6,5 with 2 data of 6 missing: 12 of 12", 3,
         {Entry(7, 4, 2, 4, 2), Entry(6, 4, 2, 2, 2), Entry(5, 4, 2, 4, 2)}, true, 3},
        {"7,6,5 with 3 data of 6 missing: 11 of 12", 3,
         {Entry(7, 4, 2, 4, 2), Entry(6, 4, 2, 1, 2), Entry(5, 4, 2, 4, 2)}, false, 0},
        {"fewer groups than the window, none a first group", 3, {Entry(7, 4, 2, 4, 2), Entry(6, 4, 2, 4, 2)}, false, 0},
        {"a stream's first groups 2 and 1 under window 3", 3,
         {Entry(2, 4, 2, 3, 2), Entry(1, 4, 2, 4, 0, 0, 0)}, true, 2},
        {"a first group ends the sum even in a full window", 3,
         {Entry(2, 4, 2, 4, 0, 0, 0), Entry(1, 4, 2, 0, 0), Entry(0, 4, 2, 0, 0)}, true, 1},
        {"no groups", 3, {}, false, 0},
    };
    for (const DecisionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Full size and zeroed, so entries past the case's own count hold no stale groups.
        tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {};
        for (size_t i = 0; i < c.entries.size(); i++) {
            entries[i] = c.entries[i];
        }
        // A value no case expects, which shows that the decision writes the count even when it
        // answers false.
        u32 summed = 77;
        EXPECT_EQ(c.recoverable, VidSec6IsWindowCanRecoverForFlag(c.windowSize, static_cast<u32>(c.entries.size()), 0,
                                                                 entries, &summed));
        EXPECT_EQ(c.summed, summed);
    }
}

TEST(Sec6Decision, ExtraNeededAndCountsBeyondTheWindowAreRefused)
{
    // 2 data and 2 redundancy of 4 data is an exact fit, recoverable with nothing extra required.
    // Asking for one more packet must therefore turn it down.
    tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {Entry(1, 4, 2, 2, 2)};
    u32 summed = 0;
    EXPECT_FALSE(VidSec6IsWindowCanRecoverForFlag(1, 1, 1, entries, &summed));
    // One past the array's size, for the window as well as for the count. The refusal has to come
    // before any entry is read, since the array has no such element.
    const u32 tooMany = VID_SEC6_WINDOW_MAX + 1;
    EXPECT_FALSE(VidSec6IsWindowCanRecoverForFlag(tooMany, tooMany, 0, entries, &summed));
    EXPECT_FALSE(VidSec6IsWindowCanRecoverForFlag(1, 1, 0, nullptr, &summed));
}

// ---- the group of a sequence number ----

TEST(Sec6GroupOfSeq, OwnGroupThePreviousOneOrNone)
{
    // Group 7 spans 112 to 117. Its tail gives the previous group 4 + 2 packets, hence 106 to 111,
    // so 106 belongs to group 6 and 105 to none. For group 0 at 2 the same step back gives 65532
    // to 1, which contains 65534. Previous sizes of 0 and 0 leave an empty range, so 99 has no
    // group.
    struct Case {
        const char *name;
        Group g;
        u16 seq;
        u32 group;
    } cases[] = {
        {"inside", {7, 112, 4, 2, 3, 4, 2}, 114, 7},
        {"first of the group", {7, 112, 4, 2, 3, 4, 2}, 112, 7},
        {"in the group before", {7, 112, 4, 2, 3, 4, 2}, 106, 6},
        {"just before the group before", {7, 112, 4, 2, 3, 4, 2}, 105, kNoGroup},
        {"after the group", {7, 112, 4, 2, 3, 4, 2}, 118, kNoGroup},
        {"the group before group 0 is 4095", {0, 2, 4, 2, 2, 4, 2}, 65534, 4095},
        {"a first group has none before", {1, 100, 4, 2, 3, 0, 0}, 99, kNoGroup},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Redundancy packet 0 will do, as each one of the group describes it in full.
        VidRecvSecInfo info = SecInfo(c.g, 0);
        EXPECT_EQ(c.group, VidSec6FinGroupNumOfPkt(&info, c.seq));
    }
    EXPECT_EQ(kNoGroup, VidSec6FinGroupNumOfPkt(nullptr, 1));
}

// ---- windows judged over the jitter buffer ----

struct WindowCase {
    const char *name;
    // Oldest first, because the packets are sorted in this order.
    std::vector<Group> groups;
    std::set<u16> lost;
    bool recoverable;          // every present packet is judged recoverable
    std::set<u16> heads;       // packets marked as their window's newest group
};

TEST_F(Sec6Test, WindowsJudgedAsTheirPacketsArrive)
{
    // Heads cover the data and the redundancy packets of a window's newest group. In the wrap case
    // {4095, 4094} has 3 + 4 data and 2 redundancy, 9 of 8, and {0, 4095} has 3 + 3 and 2, 8 of 8,
    // so groups 4095 and 0 are both heads. Group 4094 is not one: its window of 2 would need the
    // group before it, which is not there.
    const WindowCase cases[] = {
        {"window 1: 2 data and 2 redundancy of 4 data", {{1, 100, 4, 2, 1, 4, 2}}, {101, 102}, true,
         {100, 103, 104, 105}},
        {"window 1: 1 data and 2 redundancy of 4 data", {{1, 100, 4, 2, 1, 4, 2}}, {101, 102, 103}, false, {}},
        {"window 7,6,5 with 2 data of 6 missing",
         {{5, 100, 4, 2, 3, 4, 2}, {6, 106, 4, 2, 3, 4, 2}, {7, 112, 4, 2, 3, 4, 2}}, {107, 108}, true,
         {112, 113, 114, 115, 116, 117}},
        {"window 7,6,5 with 3 data of 6 missing",
         {{5, 100, 4, 2, 3, 4, 2}, {6, 106, 4, 2, 3, 4, 2}, {7, 112, 4, 2, 3, 4, 2}}, {106, 107, 108}, false, {}},
        {"first groups 1 and 2 under window 3",
         {{1, 100, 4, 2, 3, 0, 0}, {2, 106, 4, 2, 3, 4, 2}}, {107}, true, {100, 101, 102, 103, 104, 105, 106, 108,
                                                                          109, 110, 111}},
        {"groups 4095 and 0 across the sequence wrap",
         {{4094, 65526, 4, 2, 2, 4, 2}, {4095, 65532, 4, 2, 2, 4, 2}, {0, 2, 4, 2, 2, 4, 2}}, {65533, 3}, true,
         {65532, 65534, 65535, 0, 1, 2, 4, 5, 6, 7}},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each case first takes down the old buffer
        // and then builds its own; the framework's final TearDown handles the last. Without this,
        // packets and marks of one case would count in the next.
        TearDown();
        haveBase = false;
        SetUp();
        std::vector<VidRecvSecInfo> packets = Packets(c.groups, c.lost);
        SortAll(packets);
        // All or nothing: a recoverable window marks each packet held, older groups included, and
        // a short one marks none.
        EXPECT_EQ(c.recoverable ? SeqsOf(packets) : std::set<u16>{}, Recoverable());
        EXPECT_EQ(c.heads, Heads());
    }
}

TEST_F(Sec6Test, WindowOfThreeGroupsIsFoundNewestFirst)
{
    const std::vector<Group> groups = {{5, 100, 4, 2, 3, 4, 2}, {6, 106, 4, 2, 3, 4, 2}, {7, 112, 4, 2, 3, 4, 2}};
    // Sorted without judgement, so the entries come from counting held packets and not from
    // earlier marks.
    SortAll(Packets(groups, {107, 108}), false);

    tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {};
    u32 w = 0;
    u32 n = 0;
    // Started from a data packet, which has no group description itself; the search has to reach
    // it through a redundancy packet. 0 means found.
    ASSERT_EQ(0u, VidSec6FindWindowGroups(Find(112), &w, entries, &n));
    EXPECT_EQ(3u, w);
    ASSERT_EQ(3u, n);
    const u16 nums[] = {7, 6, 5};
    // Group 6 lost 107 and 108, so 2 of its 4 data packets are counted.
    const u8 recvPkt[] = {4, 2, 4};
    const u16 firsts[] = {112, 106, 100};
    for (u32 i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nums[i], entries[i].groupNum);
        EXPECT_EQ(firsts[i], entries[i].firstSN);
        EXPECT_EQ(recvPkt[i], entries[i].recvPktNum);
        EXPECT_EQ(2u, entries[i].recvChkNum);
    }
    // the edges are the oldest and newest packets of each group held
    EXPECT_EQ(Find(112), entries[0].firstBuf);
    EXPECT_EQ(Find(117), entries[0].lastBuf);
    EXPECT_EQ(Find(106), entries[1].firstBuf);
    EXPECT_EQ(Find(111), entries[1].lastBuf);
    u32 summed = 0;
    // 4 + 2 + 4 data and the 2 redundancy packets of group 7 make 12 of 12.
    EXPECT_TRUE(VidSec6IsWindowCanRecoverForFlag(w, n, 0, entries, &summed));
    EXPECT_EQ(3u, summed);
}

TEST_F(Sec6Test, LostGroupIsFilledInFromTheNewerGroupsTail)
{
    // group 6 had 5 data and 1 redundancy; group 7 repeats that in its tail
    const std::vector<Group> groups = {{5, 100, 4, 2, 3, 4, 2}, {6, 106, 5, 1, 3, 4, 2}, {7, 112, 2, 4, 3, 5, 1}};
    std::set<u16> lost;
    for (u16 s = 106; s <= 111; s++) {
        lost.insert(s);
    }
    SortAll(Packets(groups, lost), false);

    tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {};
    u32 w = 0;
    u32 n = 0;
    ASSERT_EQ(0u, VidSec6FindWindowGroups(Find(114), &w, entries, &n));
    ASSERT_EQ(3u, n);
    const tagSHWV_RECV_RECOVER_INFO_STRU &filled = entries[1];
    EXPECT_EQ(6u, filled.groupNum);
    EXPECT_EQ(3u, filled.windowSize);
    EXPECT_EQ(106u, filled.firstSN);
    EXPECT_EQ(111u, filled.lastSN);
    EXPECT_EQ(5u, filled.pktNum);
    EXPECT_EQ(1u, filled.chkNum);
    EXPECT_EQ(0u, filled.recvPktNum);
    EXPECT_EQ(0u, filled.recvChkNum);
    // What group 6 said of its own predecessor is lost with it. The filled-in value is 255 and not
    // 0, since zero sizes denote a stream's first group and would end the sum here.
    EXPECT_EQ(255u, filled.lastPktNum);
    EXPECT_EQ(255u, filled.lastChkNum);
    // The search goes on past the gap: group 5 is still found and counted.
    EXPECT_EQ(5u, entries[2].groupNum);
    EXPECT_EQ(4u, entries[2].recvPktNum);

    // 2 + 4 + 0 + 4 received against 2 + 5 + 4 data packets
    u32 summed = 0;
    EXPECT_FALSE(VidSec6IsWindowCanRecoverForFlag(w, n, 0, entries, &summed));
    VidUpdateSec6InfoAfterSortPacket(Find(117));
    EXPECT_EQ(std::set<u16>{}, Recoverable());
}

TEST_F(Sec6Test, LostGroupCoveredByEnoughRedundancyMarksThePresentGroups)
{
    // As in the test before, but with 8 redundancy packets in group 7. The window needs 2 + 5 + 4
    // = 11 and has 2 + 0 + 4 data, so the fifth redundancy packet, 118, completes it. The three
    // after it must be marked as well when they arrive.
    const std::vector<Group> groups = {{5, 100, 4, 2, 3, 4, 2}, {6, 106, 5, 1, 3, 4, 2}, {7, 112, 2, 8, 3, 5, 1}};
    std::set<u16> lost;
    for (u16 s = 106; s <= 111; s++) {
        lost.insert(s);
    }
    std::vector<VidRecvSecInfo> packets = Packets(groups, lost);
    SortAll(packets);
    EXPECT_EQ(SeqsOf(packets), Recoverable());
}

TEST_F(Sec6Test, NewestRedundancyMoreThan60NumbersAwayIsNotFound)
{
    struct Case {
        u16 last;
        bool found;
    } cases[] = {{160, true}, {161, false}};
    // Both cases start at packet 100: 160 is exactly 60 away and still found, 161 is one too far.
    // The limit is a distance in sequence numbers, as just two packets are held.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.last);
        TearDown();
        haveBase = false;
        SetUp();
        // a group of 59 data and 1 redundancy ending at c.last
        Group g{3, static_cast<u16>(c.last - 59), 59, 1, 1, 4, 2};
        Sort(DataInfo(100), false);
        Sort(SecInfo(g, 0), false);
        VidRecvSecInfo info{};
        EXPECT_EQ(c.found ? Find(c.last) : nullptr, VidGetNearestSecPkgInRtpList(Find(100), &info));
        // When nothing is found the caller's info stays zero.
        EXPECT_EQ(c.found ? c.last : 0u, info.seq);
        tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {};
        u32 w = 0;
        u32 n = 0;
        EXPECT_EQ(c.found ? 0u : 1u, VidSec6FindWindowGroups(Find(100), &w, entries, &n));
    }
}

TEST_F(Sec6Test, WindowLargerThanTheNineEntriesIsRefused)
{
    std::vector<Group> groups;
    for (u16 i = 0; i < 12; i++) {
        // Group i + 1 starts at 100 + 3 * i, so 133 is the first packet of group 12. No packet is
        // lost, which leaves the window size of 12 as the reason for the refusal.
        groups.push_back({static_cast<u16>(i + 1), static_cast<u16>(100 + 3 * i), 2, 1, 12, 2, 1});
    }
    SortAll(Packets(groups));
    tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {};
    u32 w = 7;
    // Preset so that the 0 expected below proves the count is cleared on refusal.
    u32 n = 7;
    EXPECT_EQ(1u, VidSec6FindWindowGroups(Find(133), &w, entries, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ(std::set<u16>{}, Recoverable());
}

TEST_F(Sec6Test, NoWindowWithoutAWindowSizeOrPastAnUnreadablePacket)
{
    struct Case {
        const char *what;
        u8 window;
        u32 badLen;   // length of data packet 102; 0 leaves it as built
    } cases[] = {
        {"window size 0", 0, 0},
        {"length past the block", 1, RTP_BUFFER_BLOCK_SIZE + 1},
        {"shorter than an RTP header", 1, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        haveBase = false;
        SetUp();
        // Complete and, with window 1, recoverable on its own; what stops the judgement in each
        // case is the one changed value.
        const Group g{1, 100, 4, 2, c.window, 4, 2};
        RTP_BUFFER *bad = nullptr;
        for (const VidRecvSecInfo &info : Packets({g})) {
            RTP_BUFFER *b = Sort(info, false);
            if (info.seq == 102) {
                bad = b;
            }
        }
        ASSERT_NE(nullptr, bad);
        if (c.badLen != 0) {
            // Changed after the insertion, so that the packet sits in the list between 101 and the
            // redundancy packets and the walk has to meet it.
            bad->dataLen = c.badLen;
        }
        VidRecvSecInfo info{};
        // With window size 0 the redundancy packet 104 is still found and the window search
        // refuses later. Behind a bad length the walk stops before it reaches 104.
        EXPECT_EQ(c.badLen != 0 ? nullptr : Find(104), VidGetNearestSecPkgInRtpList(Find(101), &info));
        tagSHWV_RECV_RECOVER_INFO_STRU entries[VID_SEC6_WINDOW_MAX] = {};
        u32 w = 0;
        u32 n = 0;
        EXPECT_EQ(1u, VidSec6FindWindowGroups(Find(101), &w, entries, &n));
        for (u16 seq = 100; seq <= 105; seq++) {
            VidUpdateSec6InfoAfterSortPacket(Find(seq));
        }
        EXPECT_EQ(std::set<u16>{}, Recoverable());
        bad->dataLen = 24;   // back to its length, so the pool takes it back whole
    }
}

TEST_F(Sec6Test, PacketWithoutSideInformationIsPassedOverAndLeftUnmarked)
{
    const Group g{1, 100, 4, 2, 1, 4, 2};
    std::vector<VidRecvSecInfo> packets = Packets({g});
    for (size_t i = 0; i < packets.size(); i++) {
        RTP_BUFFER *b = Sort(packets[i], false);
        if (packets[i].seq == 101) {
            // Replaces the side information Sort wrote with nothing. From here on Find(101) gives
            // null, while the packet stays in the list.
            ASSERT_EQ(0u, RtpBufferWriteExtra(b, nullptr, 0));   // no side information
        }
    }
    VidUpdateSec6InfoAfterSortPacket(Find(105));
    // 3 data and 2 redundancy counted, 101 neither counted nor marked
    EXPECT_EQ((std::set<u16>{100, 102, 103, 104, 105}), Recoverable());
}

// ---- already judged ----

TEST_F(Sec6Test, AlreadyJudgedThroughTheGroupsRedundancyOrItsNeighbours)
{
    // Three redundancy packets, so that 105 has a neighbour of its own group on either side.
    // Unjudged sorting leaves all marks to the lambda below.
    const Group g{1, 100, 4, 3, 1, 4, 2};   // data 100-103, redundancy 104-106
    SortAll(Packets({g}), false);
    auto mark = [&](u16 seq) {
        VidRecvSecInfo info = Info(seq);
        info.judged = info.canRecover = 1;
        ASSERT_EQ(0u, VidWriteSecInfo(Find(seq), &info));
    };
    // Taken before any mark and not refreshed. When 105 is marked later and the check turns true,
    // the answer has to come from the held packet and not from this copy.
    VidRecvSecInfo sec = Info(105);
    // Starts true so that the first check must actively write false.
    bool already = true;

    // nothing judged yet
    EXPECT_EQ(0u, VidSec6CheckCanrecoverInfo(Find(101), Find(105), &sec, &already));
    EXPECT_FALSE(already);
    EXPECT_EQ(0u, VidSec6CheckCanrecoverInfo(Find(105), Find(105), &sec, &already));
    EXPECT_FALSE(already);

    // the newer redundancy neighbour of the same group is judged
    mark(106);
    EXPECT_EQ(0u, VidSec6CheckCanrecoverInfo(Find(105), Find(105), &sec, &already));
    EXPECT_TRUE(already);
    // a data packet asks its group's redundancy packet itself
    EXPECT_EQ(0u, VidSec6CheckCanrecoverInfo(Find(101), Find(105), &sec, &already));
    EXPECT_FALSE(already);
    mark(105);
    EXPECT_EQ(0u, VidSec6CheckCanrecoverInfo(Find(101), Find(105), &sec, &already));
    EXPECT_TRUE(already);

    // a missing argument, or a redundancy packet with no older neighbour
    EXPECT_EQ(1u, VidSec6CheckCanrecoverInfo(nullptr, Find(105), &sec, &already));
    EXPECT_EQ(1u, VidSec6CheckCanrecoverInfo(Find(105), Find(105), nullptr, &already));
    EXPECT_EQ(1u, VidSec6CheckCanrecoverInfo(Find(104), Find(100), &sec, &already));
}

TEST_F(Sec6Test, RedundancyNeighbourOfAnotherGroupDoesNotCount)
{
    // Losing 103 and 104 makes 102 the direct older neighbour of 105, so the differing group
    // number is what keeps its mark from counting.
    const Group g1{1, 100, 2, 1, 1, 4, 2};   // 100, 101, redundancy 102
    const Group g2{2, 103, 2, 1, 1, 2, 1};   // 103, 104, redundancy 105
    SortAll(Packets({g1, g2}, {103, 104}), false);
    VidRecvSecInfo info = Info(102);
    info.judged = info.canRecover = 1;
    ASSERT_EQ(0u, VidWriteSecInfo(Find(102), &info));
    // the older neighbour of 105 is group 1's judged redundancy packet
    VidRecvSecInfo sec = Info(105);
    bool already = true;
    EXPECT_EQ(0u, VidSec6CheckCanrecoverInfo(Find(105), Find(105), &sec, &already));
    EXPECT_FALSE(already);
}

TEST_F(Sec6Test, LatePacketOfAJudgedGroupTakesTheGroupsRange)
{
    const std::vector<Group> groups = {{5, 100, 4, 2, 3, 4, 2}, {6, 106, 4, 2, 3, 4, 2}, {7, 112, 4, 2, 3, 4, 2}};
    // Exactly 12 of 12, so the window is judged recoverable before 107 arrives.
    SortAll(Packets(groups, {107, 108}));
    ASSERT_TRUE(Info(109).canRecover);
    // It arrives with nothing but its sequence number. Judgement and range 106 to 111 must come
    // from its group, which was already judged.
    Sort(DataInfo(107));
    VidRecvSecInfo late = Info(107);
    EXPECT_EQ(1u, late.judged);
    EXPECT_EQ(1u, late.canRecover);
    EXPECT_EQ(106u, late.firstSN);
    EXPECT_EQ(111u, late.lastSN);
}

// ---- the after-sort walk ----

TEST_F(Sec6Test, LatePacketCompletesItsWindowThenTheNextOnes)
{
    // window 2, groups of 4 data and 1 redundancy; 1 is complete, 2, 3, 4 miss data
    const std::vector<Group> groups = {
        {1, 100, 4, 1, 2, 4, 1}, {2, 105, 4, 1, 2, 4, 1}, {3, 110, 4, 1, 2, 4, 1}, {4, 115, 4, 1, 2, 4, 1}};
    std::vector<VidRecvSecInfo> packets = Packets(groups, {105, 106, 110, 116});
    SortAll(packets);
    // {2,1}: 3 + 4 of 8; {3,2}: 4 + 2 of 8; {4,3}: 4 + 3 of 8
    EXPECT_EQ(std::set<u16>{}, Recoverable());

    // Window {2,1} now has 3 + 4 data and 1 redundancy, 8 of 8. By received packets {3,2} would
    // still be short with 3 + 3 + 1 = 7, so the recoverable group 2 has to count with all its 4
    // data packets: 3 + 4 + 1 = 8. Group 3 then counts in full for {4,3} in the same way. This is
    // why the walk must go from older windows to newer ones.
    Sort(DataInfo(105));   // retransmitted
    std::set<u16> all = SeqsOf(packets);
    // 106, 110 and 116 stay out of the expected set: they are recoverable but not held, so there
    // is no packet to mark.
    all.insert(105);
    EXPECT_EQ(all, Recoverable());
    // each window's newest group
    EXPECT_EQ(Info(109).windowHead, 1u);
    EXPECT_EQ(Info(114).windowHead, 1u);
    EXPECT_EQ(Info(119).windowHead, 1u);
    // Group 1 is complete, yet it was marked as the older group of {2,1} and not as the head of a
    // window of its own.
    EXPECT_EQ(Info(104).windowHead, 0u);
}

TEST_F(Sec6Test, JudgedNewerGroupDoesNotMarkAPacketOutsideItsWindow)
{
    // window 1: group 2 is recoverable on its own, group 1 stays short of data
    const std::vector<Group> groups = {{1, 100, 4, 1, 1, 4, 1}, {2, 105, 4, 1, 1, 4, 1}};
    // Group 1 keeps 1 data and 1 redundancy packet, 2 of 4, while group 2 is complete. With window
    // 1 neither may help the other.
    std::vector<VidRecvSecInfo> packets = Packets(groups, {101, 102, 103});
    SortAll(packets);
    EXPECT_EQ((std::set<u16>{105, 106, 107, 108, 109}), Recoverable());

    Sort(DataInfo(101));   // 2 data and 1 redundancy of 4 data: still not recoverable
    EXPECT_EQ(0u, Info(101).canRecover);
    EXPECT_EQ(0u, Info(100).canRecover);
    EXPECT_EQ((std::set<u16>{105, 106, 107, 108, 109}), Recoverable());
}

}  // namespace
