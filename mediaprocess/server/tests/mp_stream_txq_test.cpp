// Transmit-queue control: the level search on its own, and the control of a
// send channel whose RTP instance queues packets on a real transport of
// 127.0.0.1; the stack's transport tick samples the queue, as the send loop
// does, and each period's request (event 5) reaches the session's callback.
#include <string.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "mp_stream_pace_support.h"

namespace {

using mppace::PaceTest;
using mppace::SendSession;

// Rates of event 5 as the callback saw them, by stream number.
struct Request {
    u32 strmNo;
    u32 rate;
};
std::mutex g_requestsMutex;
std::vector<Request> g_requests;

void RequestCallback(u32 event, u32 strmNo, u64 data)
{
    if (event != STREAM_NOTIFY_REDUCE_BITRATE) {
        return;
    }
    const u32 *rate = reinterpret_cast<const u32 *>(static_cast<uintptr_t>(data));
    std::lock_guard<std::mutex> lock(g_requestsMutex);
    g_requests.push_back(Request{strmNo, rate != nullptr ? *rate : 0xFFFFFFFFu});
}

std::vector<Request> Requests()
{
    std::lock_guard<std::mutex> lock(g_requestsMutex);
    return g_requests;
}

// A record with its own marks, for the search alone.
struct Levels {
    u32 marks[STRM_TXQ_LEVEL_NUM] = {};
    StrmStrgyTxQCtrl ctrl{};
    Levels(u32 level, std::initializer_list<u32> marked)
    {
        ctrl.marks = marks;
        ctrl.levelCount = STRM_TXQ_LEVEL_NUM;
        ctrl.level = level;
        for (u32 m : marked) {
            marks[m] = m;
        }
    }
};

TEST(TxQueueLevels, StepsHalveTheWayToRecentLevels)
{
    struct Case {
        const char *what;
        u32 start;
        std::initializer_list<u32> marked;
        std::vector<i32> steps;
        std::vector<u32> levels;
    };
    const Case cases[] = {
        {"nothing marked: up by 2", 0, {}, {2, 2, 2}, {2, 4, 6}},
        {"halfway to a marked level above", 10, {20}, {2, 2, 2, 2, 2}, {15, 17, 18, 19, 20}},
        {"halfway to a marked level below", 10, {4}, {-2, -2, -2, -2}, {7, 5, 4, 2}},
        {"never above 79", 76, {}, {2, 2, 2, 2}, {78, 79, 79, 79}},
        {"a mark at 79 is met", 77, {79}, {2, 2, 2}, {78, 79, 79}},
        {"never below 0", 3, {}, {-2, -2, -2}, {1, 0, 0}},
        {"below 2 no mark is looked for", 1, {}, {-2, 2}, {0, 2}},
        {"the next mark up, not the farthest", 30, {40, 60}, {2, 2}, {35, 37}},
    };
    for (const Case &c : cases) {
        Levels l(c.start, c.marked);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            StrgyTxQStepLevel(&l.ctrl, c.steps[i]);
            EXPECT_EQ(c.levels[i], l.ctrl.level) << c.what << ", step " << i;
            EXPECT_LT(l.ctrl.level, 80u);
        }
    }
}

// After eight moves only those eight levels stay marked.
TEST(TxQueueLevels, EightMovesRebuildTheMarks)
{
    Levels l(0, {50});
    const std::vector<u32> expected = {25, 37, 43, 46, 48, 49, 50, 52};
    for (u32 e : expected) {
        StrgyTxQStepLevel(&l.ctrl, STRM_TXQ_STEP);
        ASSERT_EQ(e, l.ctrl.level);
    }
    EXPECT_EQ(0, l.ctrl.historyCount);
    for (u32 i = 1; i < STRM_TXQ_LEVEL_NUM; ++i) {
        const bool inHistory = std::find(expected.begin(), expected.end(), i) != expected.end();
        EXPECT_EQ(inHistory ? i : 0u, l.marks[i]) << i;
    }
    StrgyTxQStepLevel(&l.ctrl, -STRM_TXQ_STEP);
    EXPECT_EQ(51u, l.ctrl.level) << "halfway to 50";
}

TEST(TxQueueLevels, TheTrendNeedsThreeSamples)
{
    struct Case {
        std::vector<u32> samples;
        std::vector<i32> trends;
    };
    const Case cases[] = {
        {{1, 2, 3}, {-1, -1, 1}},
        {{3, 2, 1}, {-1, -1, 0}},
        {{1, 1, 2}, {-1, -1, 0}},
        {{1, 2, 3, 4, 4, 5, 6}, {-1, -1, 1, 1, 0, 0, 1}},
        {{0, 0, 0, 0}, {-1, -1, 0, 0}},
    };
    for (const Case &c : cases) {
        StrmStrgyTxQCtrl ctrl{};
        for (size_t i = 0; i < c.samples.size(); ++i) {
            EXPECT_EQ(c.trends[i], StrgyTxQTrend(&ctrl, c.samples[i])) << "sample " << i;
        }
    }
}

// The channel's queue as the send loop sees it: sampled at every transport
// tick, read once a period by the control.
struct QueuedChannel {
    StrmChannel *channel;
    SendSession send;
    QueuedChannel(StrmUser *user, u32 strmNo, u32 bandwidth)
        : channel(StrmCheckChannelByStrmNo(strmNo)), send(user, MP_STRM_TYPE(strmNo))
    {
        channel->rtp = send.rtp;
        channel->bandwidth = bandwidth;
    }
    ~QueuedChannel() { channel->rtp = 0; }
    // Queues n more packets and lets the transports sample the queue.
    void Grow(u32 n)
    {
        send.Write(n, 200);
        StrmTransportTicks(10000);
    }
    void Drain()
    {
        (void)TransportSendData2Network(send.trans, 0, MP_STRM_TYPE(channel->strmNo));
        StrmTransportTicks(10000);
    }
    void Period() { StrgyTxQCtrlTimer(reinterpret_cast<uintptr_t>(&channel->txQueue), nullptr, 0); }
};

// Smallest queue lengths 1, 2, 3 raise the level to 2 on the third period
// (98 % of the bandwidth); a queue that empties brings it back down.
TEST_F(PaceTest, ARisingQueueLowersTheRequestAndAnEmptyOneRaisesIt)
{
    WithLayer(
        [] {
            const u32 id = mpstream::InitUser(MP_USER_CONF);
            const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
            ASSERT_EQ(0u, StreamAddStrmToUser(id, strmNo));
            StrmUser *user = StrmCheckUserById(id);
            ASSERT_TRUE(StrmLockUser(user));
            {
                QueuedChannel q(user, strmNo, 2000);
                q.Grow(1);
                StrmStrgyInitTxQCtrl(&q.channel->txQueue, q.channel, 1000);  // the first period at once
                q.Grow(1);
                q.Period();
                q.Grow(1);
                q.Period();
                EXPECT_EQ(2u, q.channel->txQueue.level);
                q.Grow(1);
                q.Period();
                EXPECT_EQ(4u, q.channel->txQueue.level);
                q.Drain();
                q.Period();
                EXPECT_EQ(3u, q.channel->txQueue.level) << "halfway to 2, tried before";
                q.Grow(0);
                q.Period();
                EXPECT_EQ(2u, q.channel->txQueue.level);
                q.Grow(0);
                q.Period();
                EXPECT_EQ(0u, q.channel->txQueue.level) << "down by 2: no mark below";
                StrmStrgyDeinitTxQCtrl(&q.channel->txQueue);
            }
            StrmUnlockUser(user);
            std::vector<u32> rates;
            for (const Request &r : Requests()) {
                EXPECT_EQ(strmNo, r.strmNo);
                rates.push_back(r.rate);
            }
            const std::vector<u32> expected = {2000, 2000, 1960, 1920, 1940, 1960, 2000};
            EXPECT_EQ(expected, rates) << "one request a period, also when nothing changed";
        },
        RequestCallback);
}

// A queue that keeps growing takes the level to 79 and no further: the
// request never drops below 21 % of the bandwidth.
TEST_F(PaceTest, TheRequestNeverDropsBelow21Percent)
{
    WithLayer(
        [] {
            const u32 id = mpstream::InitUser(MP_USER_CONF);
            const u32 strmNo = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 2);
            ASSERT_EQ(0u, StreamAddStrmToUser(id, strmNo));
            StrmUser *user = StrmCheckUserById(id);
            ASSERT_TRUE(StrmLockUser(user));
            {
                QueuedChannel q(user, strmNo, 1000);
                StrmStrgyInitTxQCtrl(&q.channel->txQueue, q.channel, 1000);
                for (int period = 0; period < 60; ++period) {
                    q.Grow(1);
                    q.Period();
                    EXPECT_LE(q.channel->txQueue.level, 79u);
                }
                EXPECT_EQ(79u, q.channel->txQueue.level);
                StrmStrgyDeinitTxQCtrl(&q.channel->txQueue);
            }
            StrmUnlockUser(user);
            const std::vector<Request> requests = Requests();
            ASSERT_EQ(61u, requests.size());
            for (const Request &r : requests) {
                EXPECT_GE(r.rate, 210u);
            }
            EXPECT_EQ(210u, requests.back().rate);
        },
        RequestCallback);
}

// Enabling a video or aux send channel starts the control with a request
// at once and one a second after; disabling stops it and frees its record.
// Audio and receive channels have none.
TEST_F(PaceTest, EnablingASendChannelStartsTheControl)
{
    WithLayer(
        [] {
            const u32 id = mpstream::InitUser(MP_USER_CONF);
            const u32 video = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
            const u32 others[] = {MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 1),
                                  MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1)};
            ASSERT_EQ(0u, StreamAddStrmToUser(id, video));
            for (u32 strmNo : others) {
                ASSERT_EQ(0u, StreamAddStrmToUser(id, strmNo));
                ASSERT_EQ(0u, StreamEnableStrm(strmNo));
                EXPECT_EQ(nullptr, StrmCheckChannelByStrmNo(strmNo)->txQueue.channel) << std::hex << strmNo;
            }
            StrmChannel *channel = StrmCheckChannelByStrmNo(video);
            channel->bandwidth = 768;
            ASSERT_EQ(0u, StreamEnableStrm(video));
            EXPECT_EQ(channel, channel->txQueue.channel);
            EXPECT_NE(0u, channel->txQueue.timer);
            EXPECT_EQ(80, channel->txQueue.levelCount);
            ASSERT_EQ(1u, Requests().size()) << "the first request at once";
            EXPECT_EQ(768u, Requests()[0].rate);
            EXPECT_TRUE(nuvi::testing::WaitFor([] { return Requests().size() >= 2; }))
                << "the next a period later";
            ASSERT_EQ(0u, StreamDisableStrm(video, 0));
            StrmStrgyTxQCtrl cleared;
            memset(&cleared, 0, sizeof cleared);
            EXPECT_EQ(0, memcmp(&cleared, &channel->txQueue, sizeof cleared));
            for (const Request &r : Requests()) {
                EXPECT_EQ(video, r.strmNo);
            }
        },
        RequestCallback);
}

}  // namespace
