// The fixed jitter buffer: packets sorted in through its own nodes and
// handed out in sequence order, gaps reported once, refusals back in the
// free list, the level corrected after 200 requests.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acm_fjb.h"

namespace {

// The payload type every fixture buffer is created with; a packet carrying another type is refused
// with AUDIOJITBUF_ERR_PT.
constexpr u32 kPt = 8;

// An RTP packet of payload type pt, sequence seq, with payload bytes of
// value fill.
std::vector<u8> Packet(u16 seq, u32 pt = kPt, size_t payload = 160, u8 fill = 0x55)
{
    // Twelve header bytes come before the payload. The fill value first covers all of them, so
    // each header byte has to be overwritten below.
    std::vector<u8> p(12 + payload, fill);
    p[0] = 0x80;
    p[1] = static_cast<u8>(pt);
    p[2] = static_cast<u8>(seq >> 8);
    p[3] = static_cast<u8>(seq);
    // The timestamp follows from the sequence alone, 160 per step, so packets may be built in any
    // order. Sequence 65535 gives 10485600 and sequence 0 gives 0, so it falls back at the wrap
    // together with the sequence.
    const u32 ts = seq * 160u;
    p[4] = static_cast<u8>(ts >> 24);
    p[5] = static_cast<u8>(ts >> 16);
    p[6] = static_cast<u8>(ts >> 8);
    p[7] = static_cast<u8>(ts);
    memset(&p[8], 0, 4);
    return p;
}

// Holds one buffer per test. The helpers act on jb_, so Create has to come before them.
class FjbTest : public ::testing::Test {
protected:
    // The ASSERTs leave only this helper, not the calling test.
    void Create(u32 jitter, u32 maxSort = 75)
    {
        // The fields go in as payload type, sort limit, jitter, whereas Create takes the jitter
        // first.
        const AudioJitBufParams params = {kPt, maxSort, jitter};
        u32 err = 0;
        jb_ = AudioJitBufCreat(&params, &err);
        ASSERT_NE(nullptr, jb_);
        ASSERT_EQ(AUDIOJITBUF_OK, err);
    }
    void TearDown() override
    {
        // A test that deletes its buffer itself must set jb_ to null, or it would be deleted a
        // second time here.
        if (jb_ != nullptr) {
            EXPECT_EQ(0u, AudioJitBufDelete(jb_));
        }
    }
    // Sorts in one packet through a free node; the sort's result.
    u32 Put(const std::vector<u8> &packet)
    {
        u32 err = 0;
        RtpDataNode *node = AudioJitBufGetEmptyBuffer(jb_, &err);
        if (node == nullptr) {
            return err;
        }
        // The copy comes before the length check made by the sort, so the packet must fit the
        // node's data area.
        memcpy(node->pData, packet.data(), packet.size());
        node->udwDataLen = static_cast<u32>(packet.size());
        // The node belongs to the buffer again whatever the result: it is either held in order or
        // put back among the free ones, so nothing is released here.
        return AudioJitBufSortPacket(jb_, node);
    }
    u32 PutSeq(u16 seq) { return Put(Packet(seq)); }
    // One request: its result, and the sequence handed out (-1 for none).
    struct Got {
        u32 ret;
        int seq;
    };
    Got Get()
    {
        u8 out[AUDIOJITBUF_NODE_BYTES];
        u32 length = 0;
        const u32 ret = AudioJitBufGetPacket(jb_, out, &length);
        if (ret != 0) {
            return {ret, -1};
        }
        EXPECT_GE(length, 12u);
        // The sequence is read back from header bytes 2 and 3, high byte first: 0xFF and 0xFE give
        // 65534. As an int it cannot collide with the -1 for no packet.
        return {ret, (out[2] << 8) | out[3]};
    }
    AudioJitBufStatus Status()
    {
        AudioJitBufStatus s;
        EXPECT_EQ(0u, AudioJitBufGetStatus(jb_, &s));
        return s;
    }
    AudioJitBuf *jb_ = nullptr;
};

TEST_F(FjbTest, CreateChecksItsParameters)
{
    // The rows sit on both sides of each limit: a jitter of 0, a sort limit of 86 and a jitter
    // above the sort limit are refused, while 85 and a jitter equal to the sort limit pass.
    const struct {
        u32 maxSort;
        u32 jitter;
        u32 error;
    } cases[] = {
        {75, 0, AUDIOJITBUF_ERR_PARAM_RANGE},
        {86, 3, AUDIOJITBUF_ERR_PARAM_RANGE},
        {2, 3, AUDIOJITBUF_ERR_PARAM_RANGE},
        {85, 85, AUDIOJITBUF_OK},
        {3, 3, AUDIOJITBUF_OK},
    };
    for (const auto &c : cases) {
        const AudioJitBufParams params = {kPt, c.maxSort, c.jitter};
        u32 err = 0;
        AudioJitBuf *jb = AudioJitBufCreat(&params, &err);
        EXPECT_EQ(c.error, err) << c.maxSort << "/" << c.jitter;
        EXPECT_EQ(c.error == AUDIOJITBUF_OK, jb != nullptr);
        if (jb != nullptr) {
            EXPECT_EQ(0u, AudioJitBufDelete(jb));
        }
    }
    u32 err = 0;
    EXPECT_EQ(nullptr, AudioJitBufCreat(nullptr, &err));
    EXPECT_EQ(AUDIOJITBUF_ERR_NULL_PARAM, err);
    EXPECT_EQ(AUDIOJITBUF_ERR_NULL_HANDLE, AudioJitBufDelete(nullptr));
}

// Sequences sorted in, then requests; what each request gives.
TEST_F(FjbTest, HandsOutInSequenceOrder)
{
    struct Step {
        std::vector<u16> put;
        std::vector<int> got;  // sequence, or -code for a failure
    };
    // Codes are negated so that they share a list with sequences, which run from 0 to 65535 and
    // are never negative.
    const int notFilled = -static_cast<int>(AUDIOJITBUF_ERR_NOT_FILLED);
    const int lost = -static_cast<int>(AUDIOJITBUF_ERR_LOST);
    // The fill level matters only at the start: with J = 1 the buffer begins at two packets, yet
    // 5, 6 and 7 all come out, the last when it is the only one held. Order is by distance across
    // the wrap, so 65535 precedes 0 even when it arrives second. For 10, 12, 13 the absent 11
    // costs exactly one request.
    const struct {
        const char *name;
        u32 jitter;
        std::vector<Step> steps;
    } cases[] = {
        // J = 3: nothing until more than three are held, then the first.
        {"J3 starts after the fourth", 3, {{{100, 101, 102}, {notFilled}}, {{103}, {100, 101}}}},
        {"reordered within the window", 1, {{{7, 5, 6}, {5, 6, 7}}}},
        {"65535 then 0", 1, {{{65534, 65535, 0, 1}, {65534, 65535, 0, 1}}}},
        {"0 before 65535", 1, {{{0, 65535}, {65535, 0}}}},
        {"missing sequence reported once", 1, {{{10, 12, 13}, {10, lost, 12, 13}}}},
        {"missing across the wrap", 1, {{{65534, 0, 1}, {65534, lost, 0, 1}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Create(c.jitter);
        for (const Step &step : c.steps) {
            for (u16 seq : step.put) {
                EXPECT_EQ(0u, PutSeq(seq)) << seq;
            }
            for (int want : step.got) {
                const Got got = Get();
                if (want < 0) {
                    EXPECT_EQ(static_cast<u32>(-want), got.ret);
                } else {
                    EXPECT_EQ(0u, got.ret);
                    EXPECT_EQ(want, got.seq);
                }
            }
        }
        // Each case needs a fresh buffer, as the sequence position and the fill state carry over
        // between requests. Clearing jb_ keeps TearDown from deleting it again.
        EXPECT_EQ(0u, AudioJitBufDelete(jb_));
        jb_ = nullptr;
    }
}

TEST_F(FjbTest, RefusedPacketsAreCountedAndTheirNodesFreed)
{
    Create(2);
    ASSERT_EQ(0u, PutSeq(40));
    const struct {
        const char *name;
        std::vector<u8> packet;
        u32 ret;
    } cases[] = {
        {"duplicate", Packet(40), AUDIOJITBUF_ERR_DISCARD},
        {"other payload type", Packet(41, 0), AUDIOJITBUF_ERR_PT},
        {"shorter than an RTP header", std::vector<u8>(11, 0), AUDIOJITBUF_ERR_DISCARD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The drop counter runs on through the cases, so each one is checked as a difference from
        // its own starting point.
        const AudioJitBufStatus before = Status();
        EXPECT_EQ(c.ret, Put(c.packet));
        const AudioJitBufStatus after = Status();
        EXPECT_EQ(before.udwDropPacket + 1, after.udwDropPacket);
        // Put took a free node for the packet, so an unchanged count shows that the refusal gave
        // it back.
        EXPECT_EQ(before.udwEmptyBuf, after.udwEmptyBuf);
        EXPECT_EQ(1u, after.udwInSortLink);
    }
    // A length beyond the node's area is refused before anything is read.
    u32 err = 0;
    // Put would set the true length, so the node is filled by hand. Its packet is otherwise
    // acceptable, with the next sequence and the right payload type, which leaves the length as
    // the only ground for refusal.
    RtpDataNode *node = AudioJitBufGetEmptyBuffer(jb_, &err);
    ASSERT_NE(nullptr, node);
    const std::vector<u8> p = Packet(41);
    memcpy(node->pData, p.data(), p.size());
    node->udwDataLen = AUDIOJITBUF_NODE_BYTES + 1;
    EXPECT_EQ(AUDIOJITBUF_ERR_DISCARD, AudioJitBufSortPacket(jb_, node));
    EXPECT_EQ(1u, Status().udwInSortLink);
}

TEST_F(FjbTest, AFullBufferRefusesAndKeepsWhatItHolds)
{
    Create(1, 85);
    // With 84 of the 85 nodes in use one is still free, but it is not handed out: the next request
    // for a node fails while the status shows one empty.
    for (u16 seq = 0; seq < 84; seq++) {
        ASSERT_EQ(0u, PutSeq(seq)) << seq;
    }
    u32 err = 0;
    EXPECT_EQ(nullptr, AudioJitBufGetEmptyBuffer(jb_, &err));
    EXPECT_EQ(AUDIOJITBUF_ERR_NO_FREE_NODE, err);
    EXPECT_EQ(84u, Status().udwInSortLink);
    EXPECT_EQ(1u, Status().udwEmptyBuf);
    // The held packets come out in order, the oldest first.
    const Got first = Get();
    EXPECT_EQ(0u, first.ret);
    EXPECT_EQ(0, first.seq);
}

TEST_F(FjbTest, OutOfWindowWhileFillingFlushes)
{
    // Two packets are fewer than the four needed to start at J = 3, so the buffer is still filling
    // when the jump arrives, 299 past the last sequence.
    Create(3);
    ASSERT_EQ(0u, PutSeq(1000));
    ASSERT_EQ(0u, PutSeq(1001));
    // Far ahead (more than 2 x 75, less than 60000): discarded, and the
    // buffer still filling starts over.
    EXPECT_EQ(AUDIOJITBUF_ERR_DISCARD, PutSeq(1300));
    EXPECT_EQ(0u, Status().udwInSortLink);
    // All 85 nodes are free again: the two that were held and the one that carried the refused
    // packet.
    EXPECT_EQ(85u, Status().udwEmptyBuf);
}

TEST_F(FjbTest, LevelAboveTargetIsCutOnThe200thRequest)
{
    Create(3);
    u16 next = 0;
    // J + 3 = 6 held at every request: one out, one in.
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(0u, PutSeq(next++));
    }
    // The refill after each request brings the level back to six, so the excess of three over the
    // target is present throughout, yet nothing is cut up to request 199.
    for (int request = 1; request <= 199; request++) {
        ASSERT_EQ(0u, Get().ret) << request;
        ASSERT_EQ(0u, PutSeq(next++));
    }
    EXPECT_EQ(0u, Status().udwAdjDropPkt);
    EXPECT_EQ(0u, Get().ret);
    EXPECT_EQ(3u, Status().udwAdjDropPkt);
    // Six held, less three dropped and one handed out, leaves two.
    EXPECT_EQ(2u, Status().udwInSortLink);
}

TEST_F(FjbTest, ControlAndStatus)
{
    Create(2);
    AudioJitBufCtrlParams p = {};
    p.udwMaxCanSort = 86;
    EXPECT_EQ(AUDIOJITBUF_ERR_PARAM_RANGE, AudioJitBufControl(jb_, AUDIOJITBUF_CMD_SET_MAX_SORT, &p));
    // 76 is above the sort limit of 75 set by Create. The refused 86 stays in p, and the jitter
    // command that succeeds below is not troubled by it.
    p.udwJitterNum = 76;
    EXPECT_EQ(AUDIOJITBUF_ERR_PARAM_RANGE, AudioJitBufControl(jb_, AUDIOJITBUF_CMD_SET_JITTER, &p));
    p.udwJitterNum = 4;
    EXPECT_EQ(0u, AudioJitBufControl(jb_, AUDIOJITBUF_CMD_SET_JITTER, &p));
    EXPECT_EQ(4u, Status().udwJitNum);
    EXPECT_EQ(AUDIOJITBUF_ERR_CMD, AudioJitBufControl(jb_, 9, &p));
    EXPECT_EQ(AUDIOJITBUF_ERR_NULL_PARAM, AudioJitBufControl(jb_, 0, nullptr));
    EXPECT_EQ(AUDIOJITBUF_ERR_NULL_STATUS, AudioJitBufGetStatus(jb_, nullptr));
    const AudioJitBufStatus s = Status();
    EXPECT_EQ(kPt, s.udwPtVal);
    EXPECT_EQ(1u, s.udwEnable);
    // No packet has been sorted in yet, so the sync count still reads all ones and every node is
    // free.
    EXPECT_EQ(0xFFFFFFFFu, s.udwSyncCount);
    EXPECT_EQ(85u, s.udwEmptyBuf);
    u8 out[AUDIOJITBUF_NODE_BYTES];
    EXPECT_EQ(AUDIOJITBUF_ERR_NULL_PARAM, AudioJitBufGetPacket(jb_, out, nullptr));
    u32 length = 0;
    EXPECT_EQ(AUDIOJITBUF_ERR_NULL_HANDLE, AudioJitBufGetPacket(nullptr, out, &length));
}

TEST_F(FjbTest, JitterEstimateFollowsOnlyWhenSwitchedOn)
{
    Create(2);
    ASSERT_EQ(0u, PutSeq(1));
    // The largest signed 32-bit value stands for no estimate yet; any real one lies below it.
    EXPECT_EQ(0x7FFFFFFFu, Status().udwMinJitValue) << "no estimate without the dynamic setting";
    AudioJitBufCtrlParams p = {};
    p.udwJitterNum = 2;
    p.udwMaxDynJitNum = 4;
    p.udwDynJitFactor = 10;
    p.udwSampleNumms = 8;
    ASSERT_EQ(0u, AudioJitBufControl(jb_, AUDIOJITBUF_CMD_SET_JITTER, &p));
    EXPECT_EQ(40u, Status().udwDynJitTime);
    for (u16 seq = 2; seq < 6; seq++) {
        ASSERT_EQ(0u, PutSeq(seq));
    }
    const AudioJitBufStatus s = Status();
    // The step that Packet puts between the timestamps of consecutive sequences.
    EXPECT_EQ(160u, s.udwTimeStampDif);
    // The estimates are signed values kept in unsigned fields. Compared unsigned, a negative
    // minimum would rank above a positive maximum.
    EXPECT_LE(static_cast<i32>(s.udwMinJitValue), static_cast<i32>(s.udwMaxJitValue));
    EXPECT_NE(0x7FFFFFFFu, s.udwMinJitValue);
}

}  // namespace
