// Sequence buffers: ordering and the verdicts of each insertion, the index
// window of the receive and send buffers, the sequence-number wrap, recovery
// nodes, markers, reading, rounds with the stall reset, discarding and
// resetting, over the stack's buffer pool.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "os_queue.h"
#include "rtp_jitter_buffer.h"
#include "rtp_util.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"
#include "rtp_test_env.h"
#include "rtp_test_pool.h"

namespace {

const u32 kPoolBuffers = 4200;
const auto *g_env = ::testing::AddGlobalTestEnvironment(new rtp_test::LogEnvironment);

}  // namespace

namespace {

const u32 kNone = RTP_JB_NONE;

std::vector<std::string> *g_events = nullptr;

void Note(const char *what, u32 a, u32 b = kNone)
{
    char text[64];
    if (b == kNone) {
        snprintf(text, sizeof text, "%s %u", what, a);
    } else {
        snprintf(text, sizeof text, "%s %u %u", what, a, b);
    }
    g_events->push_back(text);
}

void OnSeqLost(RtpInstance *, RtpJitterBuffer *, u32 first, u32 count)
{
    Note("SeqLost", first, count);
}
void OnDisOrder(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *b)
{
    Note("DisOrder", RtpJbBufSeqIdx(b));
}
void OnConflict(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *b)
{
    Note("Conflict", RtpJbBufSeqIdx(b));
}
void OnNewData(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *b)
{
    Note("NewData", RtpJbBufSeqIdx(b));
}
void OnOutOfOrder(RtpInstance *, RtpJitterBuffer *, RTP_BUFFER *b)
{
    Note("OutOfOrder", RtpJbBufSeqIdx(b));
}

const RtpJbHandlers kRow = {OnSeqLost, OnDisOrder, OnConflict, OnNewData, OnOutOfOrder};

using Events = std::vector<std::string>;

class JitterBufferTest : public ::testing::Test {
protected:
    std::unique_ptr<rtp_test::Pool> pool;
    RtpBufferList data{};
    RtpBufferList recover{};
    RtpJitterBuffer *jb = nullptr;
    Events events;
    u32 freeAtStart = 0;

    void SetUp() override
    {
        pool = std::make_unique<rtp_test::Pool>(kPoolBuffers);
        ASSERT_TRUE(pool->ok());
        freeAtStart = pool->Free();
        g_events = &events;
        RtpBufferListInit(&data);
        RtpBufferListInit(&recover);
        Make(RTP_JB_RECV_RESERVE);
    }

    void TearDown() override
    {
        RtpFreeJitterBuffer(&jb);
        EXPECT_EQ(nullptr, jb);
        RtpClearBuffList(&data);
        RtpClearBuffList(&recover);
        // every packet and node went back to the pool
        EXPECT_EQ(freeAtStart, rtp_test::Pool::Free());
        pool.reset();
        g_events = nullptr;
    }

    void Make(u32 reserve, bool handlers = true)
    {
        RtpFreeJitterBuffer(&jb);
        ASSERT_EQ(0u, RtpCreateJitterBuffer(nullptr, &data, &recover, handlers ? &kRow : nullptr, reserve, &jb));
    }

    static RTP_BUFFER *Packet(u32 idx, u32 len = 100)
    {
        RTP_BUFFER *b = RtpAllocBufferType();
        EXPECT_NE(nullptr, b);
        RtpJbBufSetSeqIdx(b, idx);
        b->dataLen = len;
        return b;
    }

    // Inserts with handlers; a refused packet is freed as the caller would.
    u32 Add(u32 idx, u32 len = 100)
    {
        RTP_BUFFER *b = Packet(idx, len);
        u32 r = RtpAddData2SeqBuff(jb, b);
        if (r != 0) {
            RtpFreeBuffer(b);
        }
        return r;
    }

    u32 AddQuiet(u32 idx)
    {
        RTP_BUFFER *b = Packet(idx);
        u32 r = RtpAddData2SeqBuffWithoutCallback(jb, b);
        if (r != 0) {
            RtpFreeBuffer(b);
        }
        return r;
    }

    std::vector<u32> Held()
    {
        std::vector<u32> out;
        for (RTP_BUFFER *b = RtpGetDataHeader(jb); b != nullptr; b = OsShmMemGetNextBuffer(b)) {
            out.push_back(RtpJbBufSeqIdx(b));
        }
        return out;
    }

    Events Take()
    {
        Events out;
        out.swap(events);
        return out;
    }
};

TEST_F(JitterBufferTest, CreatedWithItsDefaults)
{
    EXPECT_EQ(60u, RtpJbLength(jb));
    EXPECT_EQ(kNone, jb->readPos);
    EXPECT_EQ(60000u, jb->appLimit);
    EXPECT_EQ(128u, jb->reserve);
    EXPECT_EQ(0u, RtpDataNumInJb(jb));
    EXPECT_EQ(nullptr, RtpReadNextData(jb, 0));
    RtpSetJbInterval(jb, 2000);
    EXPECT_EQ(2000u, RtpJbLength(jb));
}

TEST_F(JitterBufferTest, HoleFilledBetweenIsDisOrderAndAJumpReportsTheLostRange)
{
    ASSERT_EQ(0u, Add(5));
    ASSERT_EQ(0u, Add(9));
    EXPECT_EQ((Events{"NewData 5", "NewData 9", "SeqLost 6 3"}), Take());
    ASSERT_EQ(0u, Add(7));
    EXPECT_EQ((Events{"DisOrder 7"}), Take());
    EXPECT_EQ((std::vector<u32>{5, 7, 9}), Held());
    ASSERT_EQ(0u, Add(12));
    EXPECT_EQ((Events{"NewData 12", "SeqLost 10 2"}), Take());
    ASSERT_EQ(0u, Add(13));
    EXPECT_EQ((Events{"NewData 13"}), Take());
    EXPECT_EQ((std::vector<u32>{5, 7, 9, 12, 13}), Held());
    EXPECT_EQ(13u, RtpMaxSeqInJb(jb));
}

TEST_F(JitterBufferTest, DuplicateIsAConflictAndIsNotStored)
{
    ASSERT_EQ(0u, Add(5));
    ASSERT_EQ(0u, Add(6));
    Take();
    EXPECT_EQ(1u, Add(5));
    EXPECT_EQ(1u, Add(6));
    EXPECT_EQ((Events{"Conflict 5", "Conflict 6"}), Take());
    EXPECT_EQ(2u, RtpDataNumInJb(jb));
}

TEST_F(JitterBufferTest, IndexWindowOfReceiveAndSendBuffers)
{
    const struct {
        u32 reserve;
        u32 lastInside;
    } cases[] = {
        {RTP_JB_RECV_RESERVE, 3871},  // 3872 + 1 - 0 > 4000 - 128
        {0, 3999},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reserve);
        Make(c.reserve);
        for (u32 i = 0; i <= c.lastInside; i++) {
            ASSERT_EQ(0u, Add(i)) << i;
        }
        EXPECT_EQ(c.lastInside + 1, RtpDataNumInJb(jb));
        EXPECT_NE(nullptr, RtpPeekDataSeqBuff(jb, 0));
        Take();
        ASSERT_EQ(0u, Add(c.lastInside + 1));
        // the buffer started again from the packet, with no loss reported
        EXPECT_EQ((Events{"NewData " + std::to_string(c.lastInside + 1)}), Take());
        EXPECT_EQ((std::vector<u32>{c.lastInside + 1}), Held());
        EXPECT_EQ(nullptr, RtpPeekDataSeqBuff(jb, 0));
        RtpResetJitterBuffer(jb, nullptr);
    }
}

TEST_F(JitterBufferTest, WithoutHandlersAPacketBeyondTheWindowIsRefused)
{
    for (u32 i = 0; i < 3872; i += 3871) {
        ASSERT_EQ(0u, AddQuiet(i));
    }
    EXPECT_EQ(1u, AddQuiet(3872));
    EXPECT_EQ((std::vector<u32>{0, 3871}), Held());
    EXPECT_EQ(0u, AddQuiet(100));   // between: in front of the next held one
    EXPECT_EQ(1u, AddQuiet(100));   // held
    EXPECT_EQ(1u, AddQuiet(3900));
    EXPECT_TRUE(Take().empty());
}

TEST_F(JitterBufferTest, PacketBelowTheFirstGoesInFrontUntilFiveAreHeld)
{
    for (u32 i = 10; i < 14; i++) {
        ASSERT_EQ(0u, Add(i));
    }
    Take();
    ASSERT_EQ(0u, Add(8));  // four held: becomes the first
    EXPECT_EQ((Events{"NewData 8"}), Take());
    EXPECT_EQ((std::vector<u32>{8, 10, 11, 12, 13}), Held());
    EXPECT_EQ(1u, Add(7, 321));  // five held: too old
    EXPECT_EQ((Events{"OutOfOrder 7"}), Take());
    EXPECT_EQ(1u, jb->discardPackets);
    EXPECT_EQ(321u, jb->discardBytes);
    EXPECT_EQ(5u, RtpDataNumInJb(jb));
}

TEST_F(JitterBufferTest, PacketBelowTheFirstIsRefusedWhenTheSpanWouldLeaveTheWindow)
{
    ASSERT_EQ(0u, Add(40000));
    ASSERT_EQ(0u, Add(40100));
    Take();
    EXPECT_EQ(0u, Add(40100 + 1 - 3872));  // the span just fits
    EXPECT_EQ(1u, Add(40100 - 3872));
    EXPECT_EQ(1u, Add(0));
    EXPECT_EQ((Events{"NewData 36229", "OutOfOrder 36228", "OutOfOrder 0"}), Take());
    EXPECT_EQ((std::vector<u32>{36229, 40000, 40100}), Held());
    EXPECT_EQ(2u, jb->discardPackets);
}

TEST_F(JitterBufferTest, SequenceNumberWrapKeepsOrderAndReportsTheLostRange)
{
    u32 last = 65533;
    std::vector<u32> idx;
    for (u16 seq : {u16(65534), u16(65535), u16(2), u16(0)}) {
        last = RtpUtilSeq2Idx(last, seq);
        idx.push_back(last);
    }
    ASSERT_EQ((std::vector<u32>{65534, 65535, 65538, 65536}), idx);
    for (u32 i : idx) {
        ASSERT_EQ(0u, Add(i));
    }
    EXPECT_EQ((Events{"NewData 65534", "NewData 65535", "NewData 65538", "SeqLost 65536 2", "DisOrder 65536"}),
              Take());
    EXPECT_EQ((std::vector<u32>{65534, 65535, 65536, 65538}), Held());
    // indexes 4000 apart share a status slot; only the held one is found
    EXPECT_EQ(nullptr, RtpGetBufferBySeqNum(jb, 65536 + 4000));
    EXPECT_NE(nullptr, RtpGetBufferBySeqNum(jb, 65536));
}

TEST_F(JitterBufferTest, RecoveryNodeTakesThePacketThatArrivesForIt)
{
    ASSERT_EQ(0u, Add(9));
    ASSERT_EQ(0u, Add(12));
    Take();
    RTP_BUFFER *node = RtpAddRecover2SeqBuff(jb, 10, 77);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(77u, RtpJbRecoverOf(node)->stamp);
    EXPECT_EQ(nullptr, RtpAddRecover2SeqBuff(jb, 10, 1));  // held already
    EXPECT_EQ(nullptr, RtpAddRecover2SeqBuff(jb, 12, 1));
    ASSERT_NE(nullptr, RtpAddRecover2SeqBuff(jb, 11, 78));
    EXPECT_EQ(nullptr, RtpPeekDataSeqBuff(jb, 10));
    EXPECT_EQ(node, RtpPeekNextRecvery(jb, RtpGetDataHeader(jb)));

    ASSERT_EQ(0u, Add(10));
    EXPECT_EQ((Events{"DisOrder 10"}), Take());
    RTP_BUFFER *pkt = RtpPeekDataSeqBuff(jb, 10);
    ASSERT_NE(nullptr, pkt);
    EXPECT_NE(node, pkt);
    EXPECT_EQ(pkt, RtpJbRecoverOf(node)->data);
    EXPECT_EQ(node, RtpPeekRecvrySeqBuff(jb, 10));
    EXPECT_EQ(nullptr, RtpPeekRecvrySeqBuff(jb, 9));
    EXPECT_EQ((std::vector<u32>{9, 10, 12}), Held());
    EXPECT_EQ(1u, Add(10));  // the node has its packet: a duplicate now
    EXPECT_EQ((Events{"Conflict 10"}), Take());
    EXPECT_EQ(RtpPeekRecvrySeqBuff(jb, 11), RtpPeekNextRecvery(jb, RtpGetDataHeader(jb)));

    // taking the packet out for a retransmission leaves the node
    RTP_BUFFER *out = RtpGetDataSeqBuff(jb, 10);
    EXPECT_EQ(pkt, out);
    EXPECT_EQ(nullptr, RtpJbRecoverOf(node)->data);
    EXPECT_EQ(node, RtpPeekRecvrySeqBuff(jb, 10));
    RtpFreeBuffer(out);
    out = RtpGetDataSeqBuff(jb, 12);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(nullptr, RtpGetBufferBySeqNum(jb, 12));
    RtpFreeBuffer(out);
    EXPECT_EQ((std::vector<u32>{9}), Held());
}

TEST_F(JitterBufferTest, FreeingBelowAnIndexTakesNodesWithTheirPackets)
{
    ASSERT_EQ(0u, Add(1));
    ASSERT_EQ(0u, Add(5));
    RTP_BUFFER *node = RtpAddRecover2SeqBuff(jb, 3, 0);
    ASSERT_NE(nullptr, node);
    ASSERT_NE(nullptr, RtpAddRecover2SeqBuff(jb, 4, 0));
    ASSERT_EQ(0u, Add(3));
    RtpSetSeqBuffMarker(jb, 3, 1);
    RtpSetSeqBuffMarker(jb, 4, 1);
    EXPECT_EQ(2u, jb->markerCount[0]);
    RtpFreeSpecifcByIdx(jb, 3);  // the node and its packet
    EXPECT_EQ(nullptr, RtpGetBufferBySeqNum(jb, 3));
    EXPECT_EQ((std::vector<u32>{1, 5}), Held());
    EXPECT_EQ(1u, jb->markerCount[0]);
    EXPECT_EQ(1u, recover.count);
    ASSERT_EQ(0u, Add(4));
    RtpFreeSpecifcByIdx(jb, 4);
    EXPECT_EQ(0u, jb->markerCount[0]);
    EXPECT_EQ(0u, recover.count);
}

TEST_F(JitterBufferTest, MarkersAreCountedOncePerChange)
{
    ASSERT_EQ(0u, Add(1));
    ASSERT_EQ(0u, Add(2));
    const struct {
        u32 idx, marker;
        u32 count1, count2;
    } steps[] = {
        {1, 1, 1, 0}, {1, 1, 1, 0}, {2, 1, 2, 0}, {2, 2, 1, 1}, {1, 3, 1, 1},  // 3 is never set
        {7, 1, 1, 1},  // not held
        {1, 0, 0, 1},
    };
    for (const auto &s : steps) {
        RtpSetSeqBuffMarker(jb, s.idx, s.marker);
        EXPECT_EQ(s.count1, jb->markerCount[0]) << s.idx << " " << s.marker;
        EXPECT_EQ(s.count2, jb->markerCount[1]) << s.idx << " " << s.marker;
    }
    EXPECT_EQ(2u, jb->status[2] >> RTP_JB_MARKER_SHIFT);
}

TEST_F(JitterBufferTest, ReadingWalksTheDataListAndPeekingStaysPut)
{
    EXPECT_EQ(nullptr, RtpGetReadPointer(jb));
    for (u32 i : {3u, 4u, 6u}) {
        ASSERT_EQ(0u, Add(i));
    }
    EXPECT_EQ(3u, RtpJbBufSeqIdx(RtpReadNextData(jb, 1)));
    EXPECT_EQ(kNone, jb->readPos);
    for (u32 want : {3u, 4u, 6u}) {
        RTP_BUFFER *b = RtpReadNextData(jb, 0);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(want, RtpJbBufSeqIdx(b));
        EXPECT_EQ(b, RtpGetReadPointer(jb));
    }
    EXPECT_EQ(nullptr, RtpReadNextData(jb, 0));
    EXPECT_EQ(6u, jb->readPos);
    ASSERT_EQ(0u, Add(7));
    EXPECT_EQ(7u, RtpJbBufSeqIdx(RtpReadNextData(jb, 0)));
    // the read packet gone: reading starts from the front again
    RtpFreeSpecifcByIdx(jb, 7);
    EXPECT_EQ(3u, RtpJbBufSeqIdx(RtpReadNextData(jb, 1)));
}

TEST_F(JitterBufferTest, RoundsMeasureTheWindowAndTheAverages)
{
    RtpSetJbInterval(jb, 10);  // 10000 us
    EXPECT_EQ(0u, RtpUpdateRound(jb, 1000));  // nothing kept: no round
    ASSERT_EQ(0u, Add(0));
    EXPECT_EQ(kNone, RtpMinSeqInJb(jb));
    for (u32 i = 1; i <= 4; i++) {
        EXPECT_EQ(0u, RtpUpdateRound(jb, 2000));  // one packet per 2 ms
        ASSERT_EQ(0u, Add(i));
    }
    EXPECT_EQ(0u, RtpMinSeqInJb(jb));
    EXPECT_EQ(4u, RtpMaxSeqInJb(jb));
    EXPECT_EQ(8000u, jb->keptDuration);
    EXPECT_EQ(8000u / 5, RtpPktAvgDelay(jb));  // five packets over 8 ms
    EXPECT_EQ(8000u / 5, RtpUserPktAvgDelay(jb));
    // the limit is 10000 + 2 x the average of the newest round with packets:
    // the oldest rounds leave past it, and rounds without packets do not
    // stretch it
    ASSERT_EQ(0u, Add(5));
    EXPECT_EQ(8000u / 6, RtpPktAvgDelay(jb));
    EXPECT_EQ(0u, RtpUpdateRound(jb, 3000));  // 11000 <= 10000 + 2 x 1333
    EXPECT_EQ(11000u / 6, RtpPktAvgDelay(jb));
    EXPECT_EQ(1u, RtpUpdateRound(jb, 5000));  // 16000 > 10000 + 2 x 1333
    EXPECT_LE(jb->keptDuration, 10000u + 2 * (8000u / 6));
    EXPECT_GT(RtpMinSeqInJb(jb), 0u);
    // a smaller application window drops its oldest rounds
    RtpSetUserPktDelayCalcInterval(jb, 7000);
    EXPECT_LE(jb->appDuration, 7000u);
    EXPECT_EQ(7000u, jb->appLimit);
}

TEST_F(JitterBufferTest, FullRingDropsItsOldestRound)
{
    RtpSetJbInterval(jb, 100000);  // the time limit is never reached
    ASSERT_EQ(0u, Add(1));
    for (u32 i = 0; i < RTP_JB_ROUND_NUM; i++) {
        ASSERT_EQ(0u, RtpUpdateRound(jb, 10)) << i;
    }
    EXPECT_EQ(RTP_JB_ROUND_NUM, jb->roundsKept);
    EXPECT_EQ(1u, RtpUpdateRound(jb, 10));
    EXPECT_EQ(RTP_JB_ROUND_NUM, jb->roundsKept);
    EXPECT_EQ(10u * RTP_JB_ROUND_NUM, jb->keptDuration);
    EXPECT_EQ(10u * RTP_JB_ROUND_NUM, jb->totalDuration);  // the overwritten entry left the totals
}

TEST_F(JitterBufferTest, FlushFreesWhatLeftTheWindowAndKeepsTheReserveBehindTheReader)
{
    RtpSetJbInterval(jb, 10);
    for (u32 i = 0; i < 300; i++) {
        ASSERT_EQ(0u, Add(i));
        RtpFlushJitterBuffer(jb, 1500);
    }
    u32 low = RtpMinSeqInJb(jb);
    ASSERT_NE(kNone, low);
    ASSERT_GT(low, 0u);
    // nothing read: everything below the window's lowest index is gone
    EXPECT_EQ(low, RtpJbBufSeqIdx(RtpGetDataHeader(jb)));

    // a reader at 199: the reserve of 128 stays behind it
    RtpResetJitterBuffer(jb, nullptr);
    for (u32 i = 0; i < 300; i++) {
        ASSERT_EQ(0u, Add(i));
        if (i < 200) {
            ASSERT_NE(nullptr, RtpReadNextData(jb, 0));
        }
        RtpFlushJitterBuffer(jb, 1500);
    }
    ASSERT_EQ(199u, jb->readPos);
    ASSERT_GT(RtpMinSeqInJb(jb), 199u - 128);
    EXPECT_EQ(199u - 128, RtpJbBufSeqIdx(RtpGetDataHeader(jb)));
}

TEST_F(JitterBufferTest, BufferResetsAboutOneWindowAfterPacketsStop)
{
    RtpSetJbInterval(jb, 60);
    for (u32 i = 0; i < 50; i++) {
        ASSERT_EQ(0u, Add(i));
        RtpFlushJitterBuffer(jb, 10000);
    }
    // the window holds the packets of its last 60 ms and more
    ASSERT_GE(RtpDataNumInJb(jb), 7u);
    ASSERT_EQ(49u, RtpMaxSeqInJb(jb));
    RtpReadNextData(jb, 0);
    // limit: 60000 + 2 x about 10000 us; ticks of 10 ms after the last
    // packet's own tick: the reset comes 60 to 80 ms after it
    u32 ticks = 0;
    while (RtpDataNumInJb(jb) != 0 && ticks < 100) {
        RtpFlushJitterBuffer(jb, 10000);
        ticks++;
    }
    EXPECT_EQ(0u, RtpDataNumInJb(jb));  // unread packets went too
    EXPECT_GE(ticks, 5u);
    EXPECT_LE(ticks, 8u);
    EXPECT_EQ(kNone, jb->readPos);
    EXPECT_EQ(0u, jb->roundsKept);
    // a long outage on: the idle ticks keep nothing
    for (u32 i = 0; i < 1000; i++) {
        RtpFlushJitterBuffer(jb, 10000);
    }
    EXPECT_EQ(0u, jb->roundsKept);
    EXPECT_EQ(0u, jb->keptDuration);
    EXPECT_EQ(freeAtStart, rtp_test::Pool::Free());
    // and starts again empty: the jump over the outage is no loss (SeqLost
    // would make a recovery node, and a NACK, for every number of it)
    (void)Take();
    ASSERT_EQ(0u, Add(1000));
    EXPECT_EQ((std::vector<u32>{1000}), Held());
    EXPECT_EQ((Events{"NewData 1000"}), Take());
}

// However few packets came before it, an outage resets the buffer about one
// window (the interval plus twice the packets' spacing) after the last packet.
TEST_F(JitterBufferTest, OutageAfterFewPacketsResetsTheBuffer)
{
    const struct {
        u32 packets;
        u32 spacingTicks;  // ticks of 10 ms between the packets
        u32 maxTicks;      // after the last packet, until the reset
    } cases[] = {{1, 0, 9}, {2, 5, 16}, {3, 20, 50}};
    RtpSetJbInterval(jb, 60);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packets);
        RtpResetJitterBuffer(jb, nullptr);
        for (u32 i = 0; i < c.packets; i++) {
            ASSERT_EQ(0u, Add(100 + i));
            for (u32 t = 0; i + 1 < c.packets && t < c.spacingTicks; t++) {
                RtpFlushJitterBuffer(jb, 10000);
            }
        }
        u32 ticks = 0;
        while (RtpDataNumInJb(jb) != 0 && ticks < 2 * RTP_JB_ROUND_NUM) {
            RtpFlushJitterBuffer(jb, 10000);
            ticks++;
        }
        EXPECT_EQ(0u, RtpDataNumInJb(jb));
        EXPECT_LE(ticks, c.maxTicks);
        EXPECT_EQ(0u, jb->roundsKept);
    }
    EXPECT_EQ(freeAtStart, rtp_test::Pool::Free());
}

// A tick held up past the window (its thread got no processor) keeps the
// packets that came during the wait for half a window, unread; what came
// before the wait leaves but for its last packet (the window's lower edge),
// and a wait with nothing new still resets.
TEST_F(JitterBufferTest, ATickHeldUpPastTheWindowKeepsThePacketsThatCameDuringIt)
{
    const struct {
        u32 stallUs;
        bool arrive;  // packets came during the stall
    } cases[] = {{70000, true}, {500000, true}, {10000000, true}, {500000, false}};
    RtpSetJbInterval(jb, 60);  // limit 60000 + 2 x 10000 us
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.stallUs) + (c.arrive ? " with packets" : " without"));
        RtpResetJitterBuffer(jb, nullptr);
        for (u32 i = 0; i < 20; i++) {
            ASSERT_EQ(0u, Add(i));
            RtpFlushJitterBuffer(jb, 10000);
        }
        if (!c.arrive) {
            RtpFlushJitterBuffer(jb, c.stallUs);
            EXPECT_EQ(0u, RtpDataNumInJb(jb));
            EXPECT_EQ(0u, jb->roundsKept);
            continue;
        }
        for (u32 i = 20; i < 23; i++) {
            ASSERT_EQ(0u, Add(i));
        }
        RtpFlushJitterBuffer(jb, c.stallUs);
        EXPECT_EQ((std::vector<u32>{19, 20, 21, 22}), Held());
        // nothing read: they leave once ticks of half a window follow
        u32 ticks = 0;
        while (RtpDataNumInJb(jb) != 0 && ticks < 100) {
            RtpFlushJitterBuffer(jb, 10000);
            ticks++;
        }
        EXPECT_GE(ticks, 3u);
        EXPECT_LE(ticks, 6u);
    }
    (void)Take();
}

TEST_F(JitterBufferTest, DiscardFreesUpToTheLimit)
{
    RtpDiscardJitterBuffer(jb, 0, kNone);  // empty ring: nothing happens
    for (u32 i = 0; i < 10; i++) {
        ASSERT_EQ(0u, Add(i));
    }
    RtpReadNextData(jb, 0);
    RtpDiscardJitterBuffer(jb, 0, kNone);  // up to the highest index
    EXPECT_EQ((std::vector<u32>{9}), Held());
    EXPECT_EQ(kNone, jb->readPos);
    ASSERT_EQ(0u, Add(10));
    RtpDiscardJitterBuffer(jb, 0, 10);
    EXPECT_EQ((std::vector<u32>{10}), Held());
}

TEST_F(JitterBufferTest, ResetKeepsOnlyUnreadPacketsInTheGivenList)
{
    for (u32 i = 0; i < 6; i++) {
        ASSERT_EQ(0u, Add(i));
    }
    ASSERT_NE(nullptr, RtpAddRecover2SeqBuff(jb, 8, 0));
    RtpSetSeqBuffMarker(jb, 8, 1);
    RtpReadNextData(jb, 0);
    RtpReadNextData(jb, 0);  // read up to 1
    jb->discardPackets = 3;
    RtpBufferList keep;
    RtpBufferListInit(&keep);
    RtpResetJitterBuffer(jb, &keep);
    EXPECT_EQ(0u, RtpDataNumInJb(jb));
    EXPECT_EQ(0u, recover.count);
    EXPECT_EQ(4u, keep.count);
    EXPECT_EQ(nullptr, RtpGetBufferBySeqNum(jb, 2));
    EXPECT_EQ(kNone, jb->readPos);
    EXPECT_EQ(0u, jb->discardPackets);
    EXPECT_EQ(0u, jb->markerCount[0]);
    EXPECT_EQ(60u, RtpJbLength(jb));
    RtpClearBuffList(&keep);
    EXPECT_EQ(0u, keep.count);
}

}  // namespace
