// The bandwidth detection's estimators and cycle, fed tables of periods
// (loss, delay, jitter inputs -> decisions) on a detection record whose
// media entries point at a small fixture of sessions and channels; and the
// feedback, statistics and detection switch of the stream layer, run in a
// forked child with the layer started (mp_stream_fixture.h).
#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mp_server_calls.h"
#include "mp_stream_bd.h"
#include "mp_stream_feedback.h"
#include "mp_stream_bw_support.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_recv.h"
#include "rtp_util.h"

namespace {

using namespace mpbw;

// A user with a video session whose first receive channel has an RTP
// handle, an audio session and an (unused) aux session; a detection record
// of that user.
class BandDetect : public ::testing::Test {
protected:
    // Owns the sessions and channels that the record's media entries come to point at. TearDown
    // runs before the fixture's members are destroyed, so the record is freed while this user
    // still exists.
    std::unique_ptr<StrmUser> user{new StrmUser()};
    // Raw because the alloc and free calls take its address. The free call sets it back to null,
    // which TearDown checks.
    StrmStrgyBdDetect *bd = nullptr;
    StrmChannel *mainChannel = nullptr;

    void SetUp() override
    {
        // The stream layer's configuration is one global object shared by the whole process.
        // Resetting it first keeps a mode or switch set by an earlier test from changing the
        // decisions checked here.
        g_strm.sockCfg = StrmSocketConfig{};
        g_strm.sockCfg.dbgTrace = TraceHook;
        g_strm.sockCfg.traceSwitch[kTraceInfo] = 1;
        g_strm.sockCfg.traceSwitch[0] = 1;
        // Also global. 60 ms is the buffer length that the short-buffer test reaches exactly with
        // a jitter of 40 ms and a round trip of 20 ms.
        g_ulVideoJitterBufferLen = 60;
        RtpUtilSetProduct(STRM_PRODUCT_DEFAULT);
        {
            // The inner scope ends the lock before the calls below. TraceHook takes the same
            // non-recursive mutex, so a trace line written while it was still held would block
            // this thread on itself.
            std::lock_guard<std::mutex> lock(g_traceMutex);
            g_traces.clear();
        }
        {
            std::lock_guard<std::mutex> lock(g_eventMutex);
            g_events.clear();
        }
        user->id = 1;
        user->inUse = 1;
        // Index and media type agree for each session, so a lookup by either one finds the same
        // session.
        for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
            user->sessions[s].mediaType = s;
        }
        StrmSession *video = &user->sessions[MP_SESSION_VIDEO];
        video->owner = user.get();
        video->notify = EventCallback;
        mainChannel = &video->channels[0];
        mainChannel->owner = video;
        // Bit-rate events are expected to carry exactly this number, which is how a test tells
        // that the request went out for the main channel.
        mainChannel->strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 3);
        // Any non-zero value serves here. With 0 the channel no longer counts as a main channel,
        // which a later test relies on.
        mainChannel->rtp = 0x1234;
        mainChannel->enabled = 1;
        user->sessions[MP_SESSION_AUDIO].owner = user.get();
        // Comes after the user is filled in. The ASSERT ends the test early if no record is
        // returned, since each test body dereferences bd straight away.
        StrmStrgyAllocBdDetect(user.get(), &bd);
        ASSERT_NE(nullptr, bd);
    }
    void TearDown() override
    {
        // The global configuration and the jitter buffer length are put back as well, because a
        // test that changes them would otherwise hand its values on to the next.
        StrmStrgyFreeBdDetect(&bd);
        EXPECT_EQ(nullptr, bd);
        g_strm.sockCfg = StrmSocketConfig{};
        g_ulVideoJitterBufferLen = 60;
    }

    // Switches the mode on the remote side only. Tests that loop over both modes call it for each
    // row, since the setting stays in the global configuration until TearDown.
    static void Stg(bool on) { g_strm.sockCfg.remoteSockMode = on ? STRM_SOCK_MODE_STG : 0; }

    // One period through the detection's entry.
    void Period(u32 packets, u32 lost, u32 bytes, u32 callKbps = 2048)
    {
        // Value-initialised, so what is not set below is 0: no aux video traffic and no send-time
        // extension. The period therefore takes its delays from external reports, not from single
        // packets.
        StrmStrgyBdInput in{};
        in.callKbps = callKbps;
        in.audioKbps = 64;
        in.mainKbps = 1920;
        in.mainPackets = packets;
        in.mainLost = lost;
        in.mainBytes = bytes;
        // Milliseconds. The short-buffer test adds this value to its jitter of 40 to reach the 60
        // ms buffer.
        in.mainRtt = 20;
        StrmStrgyBdDetectAdjust(bd, &in);
    }
};

// ---- receive history and period analysis ----

TEST_F(BandDetect, RecvHistoryKeepsTwelvePeriodsRatioTopAndHoldsAZeroPeriodTwice)
{
    // Fills the whole history with one value, so the newer and the older half are equal and the
    // ratio is 0.
    for (int i = 0; i < 12; ++i) {
        RTP_UpdateRecvBytesHistory(bd, 1000);
    }
    EXPECT_EQ(0, bd->RecvChRatio);
    for (int i = 0; i < 6; ++i) {
        // Pushes the first values into the older half: (2000 - 1000) * 100 / 1000 gives 100
        // percent. The top band is the largest period still in the history in bits, 8 * 2000.
        RTP_UpdateRecvBytesHistory(bd, 2000);
    }
    EXPECT_EQ(100, bd->RecvChRatio) << "newest six average 2000 over the older six's 1000";
    EXPECT_EQ(8u * 2000, bd->ulCurrentTopBand);
    for (int i = 0; i < 12; ++i) {
        RTP_UpdateRecvBytesHistory(bd, 500);
    }
    EXPECT_EQ(0, bd->RecvChRatio);
    EXPECT_EQ(8u * 500, bd->ulCurrentTopBand) << "the 2000s fell out";
    // One period of 0 bytes ends up in two entries: after 0 and then 700 the newest four read 700,
    // 0, 0, 500.
    RTP_UpdateRecvBytesHistory(bd, 0);
    RTP_UpdateRecvBytesHistory(bd, 700);
    const u32 want[4] = {700, 0, 0, 500};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(want[i], bd->RecvBytes[i]) << i;
    }
    // Old entries at or below 5 bytes leave the ratio as it was.
    std::unique_ptr<StrmUser> other(new StrmUser());
    StrmStrgyBdDetect *fresh = nullptr;
    StrmStrgyAllocBdDetect(other.get(), &fresh);
    ASSERT_NE(nullptr, fresh);
    // A marker value. The fresh history holds zeros in its older half, too small a base for a
    // ratio, so the update must leave 42 untouched even though 9000 bytes arrive.
    fresh->RecvChRatio = 42;
    RTP_UpdateRecvBytesHistory(fresh, 9000);
    EXPECT_EQ(42, fresh->RecvChRatio);
    StrmStrgyFreeBdDetect(&fresh);
}

// Both modes clear the loss status and rate, but only outside STG mode does the empty period count
// as a hold. In STG mode it counts as good and the earlier network type stays.
TEST_F(BandDetect, PeriodWithoutPacketsHoldsAndSkipsTheLossEstimation)
{
    const struct {
        const char *name;
        bool stg;
        u32 netStatus;
        u32 netType;
    } cases[] = {{"outside STG", false, STRM_NET_HOLD, STRM_NET_TYPE_ABNORMAL},
                 {"STG", true, STRM_NET_GOOD, STRM_NET_TYPE_LOST}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stg(c.stg);
        // Seeds values that differ from the expected ones, so that the reset of status and rate is
        // seen to happen and is not just the state the record started in.
        bd->netType = STRM_NET_TYPE_LOST;
        bd->LostStatus = STRM_NET_DROP_25;
        bd->ATELostRate = 300;
        Period(0, 0, 0);
        EXPECT_EQ(STRM_NET_GOOD, bd->LostStatus);
        EXPECT_EQ(0, bd->ATELostRate);
        EXPECT_EQ(c.netStatus, bd->NetStatus);
        EXPECT_EQ(c.netType, bd->netType);
        EXPECT_EQ(0, bd->LostRate[0]) << "the period's rate is still recorded, as 0";
    }
    // The record is shared by both rows and the counter is not reset between them, so each row
    // adds one period and one trace line.
    EXPECT_EQ(2u, bd->noPacketPeriods);
    EXPECT_EQ(2u, TracesWith("Didn't recv package!"));
}

// The rate is lost * 1000 / (lost + received), rounded down: 100 of 1000 gives 100, 1 of 4 gives
// 250, and 2 of 3 gives 666.
TEST_F(BandDetect, PeriodLossRateIsPerMilleOfLostAndReceived)
{
    // The third period's rise holds and the fourth's two bursts (250, 666)
    // drop the bandwidth to the ceiling; both start the largest bytes per
    // period over.
    const struct {
        u32 packets;
        u32 lost;
        i32 rate;
        u32 netStatus;
    } cases[] = {{1000, 0, 0, STRM_NET_GOOD},
                 {900, 100, 100, STRM_NET_GOOD},
                 {3, 1, 250, STRM_NET_HOLD},
                 {1, 2, 666, STRM_NET_DROP_CEILING}};
    // Bytes of a period: both videos plus the audio's configured rate / 8.
    const u32 bytes = 100000u + 64000u / 8;
    // The rows build on each other, because one record keeps its history throughout. Reordering
    // them, or running one alone, changes the status a row leads to.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.packets) + "/" + std::to_string(c.lost));
        Period(c.packets, c.lost, 100000);
        EXPECT_EQ(c.rate, bd->ATELostRate);
        EXPECT_EQ(c.rate, bd->LostRate[0]);
        EXPECT_EQ(bytes, bd->RecvBytes[0]);
        EXPECT_EQ(c.netStatus, bd->NetStatus);
        EXPECT_EQ(c.netStatus == STRM_NET_GOOD ? bytes : 0u, bd->maxRecvBytes);
    }
}

TEST_F(BandDetect, ZeroCallBandwidthOrNoMainChannelChangesNothing)
{
    Period(1000, 0, 100000);
    // A copy taken after one good period, so the comparisons below run against real values and not
    // against a record that is still all zeros.
    StrmStrgyBdDetect before = *bd;
    // The loss of 500 in 1000 would show in the history if the period were analysed. A call
    // bandwidth of 0 ends it before that, with one trace line.
    Period(500, 500, 5000, 0);
    EXPECT_EQ(1u, TracesWith("ulCallBandWidth=0, no need to adjust bandwith!"));
    EXPECT_EQ(before.TimerCount, bd->TimerCount);
    EXPECT_EQ(before.NetStatus, bd->NetStatus);
    EXPECT_EQ(0, memcmp(before.LostRate, bd->LostRate, sizeof(bd->LostRate)));
    EXPECT_EQ(0, memcmp(before.RecvBytes, bd->RecvBytes, sizeof(bd->RecvBytes)));
    EXPECT_EQ(before.udwCurBandWidth, bd->udwCurBandWidth);

    // The media entry stays linked to its session, but its channel becomes null. With no main
    // channel the period again leaves the timer and the loss history as they were.
    mainChannel->rtp = 0;  // a channel without RTP instance is no main channel
    Period(500, 500, 5000);
    EXPECT_EQ(nullptr, bd->apstVideoSess[STRM_BD_MEDIA_MAIN]->channel);
    EXPECT_EQ(before.TimerCount, bd->TimerCount);
    EXPECT_EQ(0, memcmp(before.LostRate, bd->LostRate, sizeof(bd->LostRate)));
}

// Goes down as well as up, so following is not just keeping the largest value. The record holds
// bit/s with a factor of 1000: 2048 kbit/s becomes 2048000.
TEST_F(BandDetect, BeforeTheFirstDropTheCurrentBandwidthFollowsTheCallBandwidth)
{
    const u32 calls[] = {2048, 1024, 4096};
    for (u32 call : calls) {
        Period(1000, 0, 100000, call);
        EXPECT_EQ(call * 1000, bd->udwCurBandWidth);
        EXPECT_EQ(call * 1000, StrmStrgyEffectiveRate(bd));
    }
    // Marks that a drop has taken place. The call bandwidth of 512 in the next period no longer
    // applies, and the 4096000 from the loop stays.
    bd->HaveFlowCtrl = 1;
    Period(1000, 0, 100000, 512);
    EXPECT_EQ(4096u * 1000, bd->udwCurBandWidth) << "after a drop only the drop and rise rules move it";
    EXPECT_EQ(0u, StrmStrgyEffectiveRate(nullptr));
}

// The fifth consecutive good period after a drop asks for a rise (the
// seventh in STG mode); a hold period starts the count again.
TEST_F(BandDetect, RiseIsAskedForAtTheFifthGoodPeriodAndTheSeventhInStg)
{
    const struct {
        const char *name;
        bool stg;
        u32 periods;
    } cases[] = {{"outside STG", false, 5}, {"STG", true, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stg(c.stg);
        // Puts the record in the state just after a drop. Without this flag the bandwidth would
        // simply follow the call bandwidth. The counters restart too, because the second row
        // reuses the record the first has just raised.
        bd->HaveFlowCtrl = 1;
        bd->RisePeriodCnt = 1;
        bd->NetGoodCnt = 0;
        bd->TimerCount = 0;
        {
            // The trace check below expects exactly one rise line, so the line of the previous row
            // has to go first.
            std::lock_guard<std::mutex> lock(g_traceMutex);
            g_traces.clear();
        }
        // Runs one period fewer than needed, 4 or 6, and checks after each one that no rise was
        // asked for. The single period after the loop must bring it.
        for (u32 p = 1; p < c.periods; ++p) {
            Period(1000, 0, 100000);
            ASSERT_EQ(STRM_NET_GOOD, bd->NetStatus) << p;
            EXPECT_EQ(0u, TracesWith(" Rise, NetGoodCnt")) << "period " << p;
        }
        Period(1000, 0, 100000);
        EXPECT_EQ(c.periods, bd->NetGoodCnt);
        EXPECT_EQ(1u, TracesWith(" Rise, NetGoodCnt[" + std::to_string(c.periods) + "] RisePeriodCnt[1]"));
    }
    // A period without packets (outside STG) holds: the count restarts.
    Stg(false);
    // STG mode had to be switched off first, since an empty period there counts as good and would
    // not restart the count. The hold also starts the largest bytes per period over.
    Period(0, 0, 0);
    EXPECT_EQ(STRM_NET_HOLD, bd->NetStatus);
    EXPECT_EQ(0u, bd->NetGoodCnt);
    EXPECT_EQ(0u, bd->maxRecvBytes);
}

// A delay status counts only while DelayUsed is 0. With a good loss status, a delay status of
// DROP_20 gives DROP_20 when unused and GOOD when already used. The type names the side that
// decided, such as LOST when DROP_25 meets a delay of DROP_20.
TEST_F(BandDetect, StatusDecisionTakesTheWorseOfLossAndAnUnusedDelayStatus)
{
    const struct {
        u32 lost;
        u32 delay;
        u32 delayUsed;
        u32 net;
        u32 type;
    } cases[] = {
        {STRM_NET_GOOD, STRM_NET_GOOD, 0, STRM_NET_GOOD, STRM_NET_TYPE_ABNORMAL},
        {STRM_NET_HOLD, STRM_NET_GOOD, 0, STRM_NET_HOLD, STRM_NET_TYPE_ABNORMAL},
        {STRM_NET_GOOD, STRM_NET_DROP_20, 0, STRM_NET_DROP_20, STRM_NET_TYPE_DELAY},
        {STRM_NET_GOOD, STRM_NET_DROP_20, 1, STRM_NET_GOOD, STRM_NET_TYPE_ABNORMAL},
        {STRM_NET_DROP_25, STRM_NET_DROP_20, 0, STRM_NET_DROP_25, STRM_NET_TYPE_LOST},
        {STRM_NET_DROP_20, STRM_NET_DROP_CEILING, 0, STRM_NET_DROP_CEILING, STRM_NET_TYPE_DELAY},
        {STRM_NET_DROP_15, STRM_NET_DROP_CEILING, 1, STRM_NET_DROP_15, STRM_NET_TYPE_LOST},
    };
    for (const auto &c : cases) {
        // Preset for each row, because a good result need not overwrite the type left by the row
        // before it.
        bd->netType = STRM_NET_TYPE_ABNORMAL;
        bd->LostStatus = c.lost;
        bd->DelayStatus = c.delay;
        bd->DelayUsed = c.delayUsed;
        RTP_EstimateNetStatus(bd);
        EXPECT_EQ(c.net, bd->NetStatus) << c.lost << "/" << c.delay << "/" << c.delayUsed;
        EXPECT_EQ(c.type, bd->netType) << c.lost << "/" << c.delay << "/" << c.delayUsed;
        // The decision marks the delay status as used whatever the outcome, so one delay grade
        // cannot lower the bandwidth in two periods running.
        EXPECT_EQ(1u, bd->DelayUsed);
    }
}

// ---- bit-rate requests ----

TEST_F(BandDetect, ClosedAuxHandsItsRateToTheMainVideoOnce)
{
    // Without this switch no bit-rate request is sent at all, as the next test checks.
    g_strm.sockCfg.autoBandwidth = 1;
    // Bit/s in the record, kbit/s in the event: 500000 + 300000 is announced as 800. The aux share
    // is then 0, so the second period has nothing left to hand over and sends no second event.
    bd->notifiedMain = 500000;
    bd->notifiedAux = 300000;
    Period(1000, 0, 100000);
    Period(1000, 0, 100000);
    auto ev = Events();
    ASSERT_EQ(1u, ev.size());
    EXPECT_EQ(u32(STREAM_NOTIFY_BITRATE_REQUEST), ev[0].id);
    EXPECT_EQ(mainChannel->strmNo, ev[0].strmNo);
    EXPECT_EQ(800u, ev[0].value);
    EXPECT_EQ(800000u, bd->notifiedMain);
    EXPECT_EQ(0u, bd->notifiedAux);
}

// The three conditions differ in what they leave behind. With the switch off nothing is recorded;
// with a missing channel or callback the event is lost, yet the notified rate is still stored.
TEST_F(BandDetect, BitRateRequestNeedsAutomaticBandwidthAnEntryAndACallback)
{
    RTP_SendFQZAutoBandWidth(bd, 700, STRM_BD_MEDIA_MAIN);
    EXPECT_TRUE(Events().empty()) << "automatic bandwidth is off";
    EXPECT_EQ(0u, bd->notifiedMain);
    g_strm.sockCfg.autoBandwidth = 1;
    // Needed before the first successful request: it is the period's run that ties the record's
    // media entries to the sessions and their channels.
    Period(1000, 0, 100000);  // links the entries
    RTP_SendFQZAutoBandWidth(bd, 700, STRM_BD_MEDIA_MAIN);
    RTP_SendFQZAutoBandWidth(bd, 300, STRM_BD_MEDIA_AUX);
    auto ev = Events();
    ASSERT_EQ(1u, ev.size()) << "the aux entry has no channel";
    EXPECT_EQ(700u, ev[0].value);
    EXPECT_EQ(700000u, bd->notifiedMain);
    EXPECT_EQ(300000u, bd->notifiedAux);
    // The callback is read at the time of the request, so removing it takes effect at once: the
    // event count stays at 1 while the stored rate moves to 600000.
    user->sessions[MP_SESSION_VIDEO].notify = nullptr;
    RTP_SendFQZAutoBandWidth(bd, 600, STRM_BD_MEDIA_MAIN);
    EXPECT_EQ(1u, Events().size());
    EXPECT_EQ(600000u, bd->notifiedMain);
    EXPECT_GE(TracesWith("notify callback is null"), 2u);
}

// ---- loss estimation ----

TEST_F(BandDetect, LongTermLossLeavesOutTheSixWorstOfTwelvePeriods)
{
    const struct {
        const char *name;
        std::vector<i32> oldestFirst;
        i32 longTerm;
    } cases[] = {
        {"one period of 1000, eleven of 0", {1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"twelve of 100", std::vector<i32>(12, 100), 100},
        {"six of 50, six of 500", {50, 500, 50, 500, 50, 500, 50, 500, 50, 500, 50, 500}, 50},
        {"rounded up from 5/6", {1, 1, 1, 1, 1, 0, 900, 900, 900, 900, 900, 900}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own record, because the result depends on the whole history of twelve
        // and leftovers from another row would change which six are the worst.
        std::unique_ptr<StrmUser> u(new StrmUser());
        StrmStrgyBdDetect *r = nullptr;
        StrmStrgyAllocBdDetect(u.get(), &r);
        ASSERT_NE(nullptr, r);
        // Each call moves the history back by one entry, so the list is fed from its oldest value
        // and the last one fed ends up in LostRate[0].
        for (i32 rate : c.oldestFirst) {
            r->ATELostRate = rate;
            RTP_AnalyzeVideoLostRateInfo(r);
        }
        EXPECT_EQ(c.longTerm, r->LostRateLong);
        EXPECT_EQ(c.longTerm, r->vidLostRateLongtermArray[0]);
        EXPECT_EQ(c.oldestFirst.back(), r->LostRate[0]);
        EXPECT_EQ(c.oldestFirst.front(), r->LostRate[11]);
        StrmStrgyFreeBdDetect(&r);
    }
}

// The first six periods of 60 are all among the six worst, so the long-term rate stays 0. The
// seventh leaves one 60 among the remaining six, 60 / 6 = 10, and the twelfth leaves six of them,
// which gives 60.
TEST_F(BandDetect, LossHistoryFormerAverageExceedCountsAndLongTermLossyFlag)
{
    // Long-term rates climb 10, 20, ... 60 from the seventh period of 60 on.
    for (int i = 0; i < 12; ++i) {
        bd->ATELostRate = 60;
        RTP_AnalyzeVideoLostRateInfo(bd);
    }
    const i32 climb[8] = {60, 50, 40, 30, 20, 10, 0, 0};
    EXPECT_EQ(0, memcmp(climb, bd->vidLostRateLongtermArray, sizeof(climb)));
    // Fits entries 2 to 7 of the long-term array: 40 + 30 + 20 + 10 + 0 + 0 = 100, and 100 / 6 is
    // 16 rounded down. Five entries, 60 down to 20, lie above it.
    EXPECT_EQ(16u, bd->FormerAvg);
    EXPECT_EQ(5, bd->LongtermExceedFormer);
    EXPECT_EQ(0, bd->longTermLossy);
    // Eight more periods replace the whole long-term array with 60, so its average is 60 as well
    // and no entry exceeds it.
    for (int i = 0; i < 8; ++i) {
        bd->ATELostRate = 60;
        RTP_AnalyzeVideoLostRateInfo(bd);
    }
    EXPECT_EQ(60u, bd->FormerAvg);
    EXPECT_EQ(0, bd->LongtermExceedFormer);
    RTP_AnalyzeVideoLostRateInfo(bd);
    EXPECT_EQ(1, bd->longTermLossy) << "all eight long-term rates are at least 50";
    // crit at 2 Mbit/s (B starts 0 here: the lowest row) is F/2 + 100 = 130;
    // a rate above crit + the rate of twelve periods ago counts as exceeding.
    const struct {
        i32 rate;
        u32 exceed;
    } cases[] = {{190, 0}, {191, 1}, {400, 1}};
    for (const auto &c : cases) {
        // Both values must be read before the analysis, which shifts the history and drops its
        // oldest entry. Here 130 + 60 = 190, so a rate of 190 does not yet exceed and 191 does.
        i32 crit = RTP_CalcCriticalIncrement(bd->FormerAvg, bd->AntiPktLoss, bd->udwCurBandWidth);
        i32 oldest = bd->LostRate[11];
        bd->ATELostRate = c.rate;
        RTP_AnalyzeVideoLostRateInfo(bd);
        EXPECT_EQ(c.exceed, bd->lostExceed[0]) << c.rate << " against " << crit << " + " << oldest;
    }
    // The history keeps one flag per period and this is their sum: 191 and 400 exceeded, 190 did
    // not.
    EXPECT_EQ(2, bd->LostRateExceedFormer);
}

// The increment grows as the bandwidth falls and with the anti-loss level, up to a limit: at
// 100000 bit/s a former rate of 200 gives 150. STG mode adds 50 to the plain rows of 20 and 110,
// but there a former rate of 800 gives less than 400, 130 against 170.
TEST(BandDetectLoss, CriticalIncrementByBandwidthAntiLossAndStg)
{
    const struct {
        u32 former;
        u32 antiLoss;
        u32 bandwidth;
        bool stg;
        i32 value;
    } cases[] = {
        {0, 0, 3000000, false, 20},   {0, 2, 3000000, false, 30},   {400, 0, 3000000, false, 80},
        {0, 0, 3000000, true, 70},    {400, 0, 3000000, true, 170}, {800, 0, 3000000, true, 130},
        {0, 2, 1500000, false, 40},   {400, 0, 1500000, false, 100}, {300, 0, 600000, false, 110},
        {90, 2, 600000, false, 80},   {100, 2, 300000, false, 120}, {400, 0, 300000, false, 150},
        {200, 0, 100000, false, 150}, {20, 0, 128000, false, 110},  {20, 0, 128000, true, 160},
    };
    for (const auto &c : cases) {
        // This test sets the local side's mode, where Stg() sets the remote one.
        g_strm.sockCfg.localSockMode = c.stg ? STRM_SOCK_MODE_STG : 0;
        EXPECT_EQ(c.value, RTP_CalcCriticalIncrement(c.former, c.antiLoss, c.bandwidth))
            << "F " << c.former << " L " << c.antiLoss << " B " << c.bandwidth << (c.stg ? " STG" : "");
    }
    // A plain TEST has no TearDown, so the mode has to be put back by hand or it would reach the
    // tests that follow.
    g_strm.sockCfg.localSockMode = 0;
}

// The defaulted fields hold neutral values, so a row names only what its rule needs. A receive
// ratio of 100 counts as unstable and keeps the lost 1 grade out; the type LOST keeps out the STG
// rule for delay networks.
struct LossCase {
    const char *name;
    u32 antiLoss;
    bool stg;
    u32 timerCount;
    u32 bandwidth;
    std::vector<i32> rates;  // newest first
    u32 lostStatus;
    u32 formerAvg = 0;
    i32 recvChRatio = 100;
    i32 exceedFormer = 0;
    i32 longtermExceed = 0;
    i32 fixedJitter = 0;
    u32 prevLost = STRM_NET_GOOD;
    u32 lastStatus = STRM_NET_GOOD;
    u32 netType = STRM_NET_TYPE_LOST;
};

// With antiLoss 0 the level a works out as 50: 3a is 150, so 151 is a burst above 768 kbit/s, and
// 2.5a is 125, so 126 is one above 2 Mbit/s. With antiLoss 3 it is 130, and 10 + 4 * 130 = 530
// lies just below 531.
TEST_F(BandDetect, LossGradesByLevelsBurstAndPersistentHighLoss)
{
    const LossCase cases[] = {
        {"burst: 10 + 4 x 130 < 531 above 384 kbit/s", 3, false, 4, 400000, {531, 531}, STRM_NET_DROP_CEILING, 10},
        {"no burst at 384 kbit/s", 3, false, 4, 384000, {531, 531}, STRM_NET_GOOD, 10},
        {"burst: 3a above 768 kbit/s", 0, false, 4, 800000, {151, 151}, STRM_NET_DROP_CEILING},
        {"burst: 2.5a above 2 Mbit/s", 0, false, 4, 2100000, {126, 126}, STRM_NET_DROP_CEILING},
        {"right after a drop: no burst from a good period", 0, false, 1, 800000, {900, 900}, STRM_NET_GOOD},
        {"right after a drop: burst after a drop status", 0, false, 1, 800000, {900, 900}, STRM_NET_DROP_CEILING, 0,
         100, 0, 0, 0, STRM_NET_DROP_20, STRM_NET_DROP_20},
        {"right after a drop to the ceiling: no burst", 0, false, 1, 800000, {900, 900}, STRM_NET_GOOD, 0, 100, 0, 0,
         0, STRM_NET_DROP_20, STRM_NET_DROP_CEILING},
        {"persistent: four above 420", 0, false, 6, 200000, {430, 430, 430, 430, 0, 0}, STRM_NET_DROP_CEILING},
        {"persistent: three of 501", 0, false, 6, 200000, {501, 0, 501, 0, 501, 0}, STRM_NET_DROP_CEILING},
        {"three above 420 is lost 2a", 0, false, 6, 200000, {430, 430, 430, 0, 0, 0}, STRM_NET_DROP_25},
        {"persistent waits for six periods", 0, false, 5, 200000, {430, 430, 430, 430, 0, 0}, STRM_NET_GOOD},
        {"lost 1", 0, false, 4, 600000, {20, 20}, STRM_NET_DROP_20, 0, 0, 4, 4},
        {"lost 1 needs a stable receive rate", 0, false, 4, 600000, {20, 20}, STRM_NET_GOOD, 0, 11, 4, 4},
        {"lost 2a", 0, false, 6, 300000, {180, 180}, STRM_NET_DROP_25},
        {"lost 2b", 0, false, 6, 300000, {140, 140}, STRM_NET_DROP_25},
        {"lost 2c", 0, false, 6, 500000, {120, 120}, STRM_NET_DROP_25},
        {"lost 2d", 0, false, 6, 1000000, {90, 90}, STRM_NET_DROP_20},
        {"lost 2e", 0, false, 6, 1200000, {60, 60}, STRM_NET_DROP_20},
        {"lost 2f", 0, false, 6, 600000, {60, 60}, STRM_NET_GOOD},
        {"lost 2 needs both newest periods", 0, false, 6, 300000, {180, 40}, STRM_NET_GOOD},
        {"lost 3", 0, false, 4, 1000000, {60, 60, 25}, STRM_NET_DROP_20},
        {"lost 4, hold", 0, false, 4, 1100000, {110, 0}, STRM_NET_HOLD},
        {"lost 5, hold in STG", 0, true, 8, 600000, {140, 0}, STRM_NET_HOLD},
        {"loss above the long-term rate at low bandwidth", 0, false, 4, 500000, {60, 0}, STRM_NET_GOOD},
        {"lost 6, hold on a large jitter", 0, false, 4, 600000, {0, 0}, STRM_NET_HOLD, 0, 100, 0, 0, 6001},
        {"no loss", 0, false, 4, 600000, {0, 0}, STRM_NET_GOOD},
        {"anti-loss 2 raises the levels", 2, false, 6, 300000, {180, 180}, STRM_NET_GOOD},
        {"STG delay net before the eighth period", 0, true, 7, 3000000, {1000, 1000}, STRM_NET_GOOD, 0, 100, 0, 0, 0,
         STRM_NET_GOOD, STRM_NET_GOOD, STRM_NET_TYPE_DELAY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stg(c.stg);
        // Has to run before the fields below are set, because the period itself writes the loss
        // history, the timer and the current bandwidth.
        Period(1000, 0, 100000);  // links the entries
        // The rows list only their newest rates. Clearing the array makes the older ones 0, so
        // they cannot add to the count of persistently high periods.
        memset(bd->LostRate, 0, sizeof(bd->LostRate));
        for (size_t i = 0; i < c.rates.size(); ++i) {
            bd->LostRate[i] = c.rates[i];
        }
        memset(bd->vidLostRateLongtermArray, 0, sizeof(bd->vidLostRateLongtermArray));
        bd->LostRateLong = 0;
        bd->FormerAvg = c.formerAvg;
        bd->AntiPktLoss = c.antiLoss;
        bd->TimerCount = c.timerCount;
        bd->udwCurBandWidth = c.bandwidth;
        bd->RecvChRatio = c.recvChRatio;
        bd->LostRateExceedFormer = c.exceedFormer;
        bd->LongtermExceedFormer = c.longtermExceed;
        bd->FixedJitter = c.fixedJitter;
        bd->LostStatus = c.prevLost;
        bd->LastStatus = c.lastStatus;
        bd->netType = c.netType;
        RTP_EstimateNetAccordingToLost(bd);
        EXPECT_EQ(c.lostStatus, bd->LostStatus);
    }
}

// Four of six periods are high in each row, so only the threshold decides: 330 passes 320 but not
// 370, while 380 passes both.
TEST_F(BandDetect, PersistentLossThresholdDropsWhenTheJitterBufferIsShort)
{
    // Round-trip time + jitter at or above the buffer: rates above 320
    // (370 for product type 2) above 384 kbit/s count as high.
    const struct {
        u32 product;
        i32 rate;
        u32 lostStatus;
    } cases[] = {{STRM_PRODUCT_DEFAULT, 330, STRM_NET_DROP_CEILING},
                 {STRM_PRODUCT_CONF, 330, STRM_NET_GOOD},
                 {STRM_PRODUCT_CONF, 380, STRM_NET_DROP_CEILING}};
    for (const auto &c : cases) {
        RtpUtilSetProduct(c.product);
        Period(1000, 0, 100000);
        // After the two lines below the loop, entries 0, 2, 3 and 4 hold the rate and entries 1
        // and 5 are 0. The count is still four, but the two newest are not both high, which the
        // level grades ask for.
        for (u32 i = 0; i < 6; ++i) {
            bd->LostRate[i] = i < 4 ? c.rate : 0;
        }
        bd->LostRate[1] = 0;  // keeps the level grades out
        bd->LostRate[4] = c.rate;
        bd->FormerAvg = 0;
        bd->TimerCount = 6;
        bd->udwCurBandWidth = 400000;
        bd->FixedJitter = 40;  // + 20 ms round trip >= 60 ms buffer
        // No rate in the rows reaches this long-term rate, so the grades for loss above the
        // long-term rate do not interfere.
        bd->LostRateLong = 1000;
        bd->LostStatus = STRM_NET_GOOD;
        RTP_EstimateNetAccordingToLost(bd);
        EXPECT_EQ(c.lostStatus, bd->LostStatus) << c.product << " " << c.rate;
    }
    RtpUtilSetProduct(STRM_PRODUCT_DEFAULT);
}

// ---- delay estimation: external reports graded per period ----

TEST_F(BandDetect, ExternalReportIsFlaggedWhenImplausibleAndStillRecorded)
{
    const struct {
        i32 total;
        i32 cur;
        u8 abnormal;
    } cases[] = {{20001, 10000, 1}, {20000, 10000, 0}, {-20001, 10000, 1}, {-20000, 10000, 0}, {150, 20, 0}};
    for (const auto &c : cases) {
        // The total of 20000 is the last plausible value in either direction next to a current
        // jitter of 10000; 20001 sets the flag. The call returns 0 and records the value in both
        // cases.
        ASSERT_EQ(0u, StrmStrgySetExternalDelayAndJitter(bd, c.total, 30, 10, c.cur));
        EXPECT_EQ(c.abnormal, bd->bIsNetDelayAbnormal) << c.total << " " << c.cur;
        EXPECT_EQ(c.total, bd->Delay[0]);
        EXPECT_EQ(c.total, bd->AudTotalDelay);
        EXPECT_EQ(1, bd->bIsNetDelayUpdate);
    }
    // The maximum survives the later and smaller totals, the last of which was 150.
    EXPECT_EQ(20001, bd->maxAudTotalDelay);
    EXPECT_EQ(30, bd->FixedDelay);
    EXPECT_EQ(10, bd->FixedJitter);
    // The abnormal report is graded all the same.
    ASSERT_EQ(0u, StrmStrgySetExternalDelayAndJitter(bd, 20001, 0, 0, 10000));
    RTP_EstimateNetAccordingToDelay(bd);
    EXPECT_EQ(1u, TracesWith("Receive net delay is abnormal"));
    EXPECT_EQ(0, bd->bIsNetDelayUpdate);
    EXPECT_EQ(0u, bd->DelayUsed);
}

// Once an input has reported the extension, delays come from the packets themselves. The external
// call still returns 0, so its result does not tell a caller that the report was dropped.
TEST_F(BandDetect, ExternalReportsChangeNothingWithTheSendTimeExtension)
{
    StrmStrgyBdInput in{};
    in.callKbps = 2048;
    in.mainPackets = 10;
    in.mainRecvExt = 1;
    StrmStrgyBdDetectAdjust(bd, &in);
    StrmStrgyBdDetect before = *bd;
    ASSERT_EQ(0u, StrmStrgySetExternalDelayAndJitter(bd, 500, 40, 30, 20));
    EXPECT_EQ(0, memcmp(&before, bd, sizeof(before)));
}

// A low timerCount stands for a period shortly after a drop. There prevDelay matters: at 2 a steep
// rise is graded only if the earlier delay status was itself a drop.
struct DelayCase {
    const char *name;
    std::vector<i32> delays;  // newest first
    u32 bandwidth;
    u32 timerCount;
    u32 delayStatus;
    u32 prevDelay = STRM_NET_GOOD;
    bool stg = false;
    bool update = true;
};

// The first row shows that a grade does not outlive its report: without a new one, DROP_25 falls
// back to GOOD even though the delays rise. Further on, bandwidth decides: 120, 90, 50 gives
// DROP_15 at 500000 bit/s but GOOD at 150000.
TEST_F(BandDetect, RecentDelaysGradeThePeriod)
{
    const DelayCase cases[] = {
        {"no new report", {600, 300, 100, 0, 0}, 500000, 4, STRM_NET_GOOD, STRM_NET_DROP_25, false, false},
        {"flat", {100, 100, 100, 100, 100}, 3000000, 4, STRM_NET_GOOD},
        {"steep rise: delay 1 a", {600, 300, 100, 0, 0}, 500000, 4, STRM_NET_DROP_CEILING},
        {"steep rise right after a drop", {600, 300, 100, 0, 0}, 500000, 2, STRM_NET_GOOD},
        {"steep rise right after a delay drop", {600, 300, 100, 0, 0}, 500000, 2, STRM_NET_DROP_CEILING,
         STRM_NET_DROP_20},
        {"delay 1 b", {300, 200, 100, 0, 0}, 500000, 4, STRM_NET_DROP_25},
        {"delay 1 c", {200, 130, 60, 0, 0}, 500000, 4, STRM_NET_DROP_20},
        {"delay 1 d", {120, 90, 50, 0, 0}, 500000, 4, STRM_NET_DROP_15},
        {"delay 1 e", {300, 200, 100, 0, 0}, 1000000, 2, STRM_NET_DROP_15},
        {"delay 1 f", {120, 90, 50, 0, 0}, 1000000, 2, STRM_NET_GOOD},
        {"delay 1 g: low bandwidth", {300, 200, 100, 0, 0}, 500000, 2, STRM_NET_GOOD},
        {"rising at a low bandwidth is no rise", {120, 90, 50, 0, 0}, 150000, 4, STRM_NET_GOOD},
        {"a slow rise counts above 1.5 Mbit/s", {70, 55, 44, 28, 12}, 1600000, 4, STRM_NET_DROP_15},
        {"the same slow rise below it", {70, 55, 44, 28, 12}, 1500000, 4, STRM_NET_GOOD},
        {"STG rise", {200, 150, 110, 70, 0}, 600000, 4, STRM_NET_DROP_15, STRM_NET_GOOD, true},
        {"STG: too small steps", {200, 190, 180, 170, 160}, 600000, 4, STRM_NET_GOOD, STRM_NET_GOOD, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stg(c.stg);
        memset(bd->Delay, 0, sizeof(bd->Delay));
        for (size_t i = 0; i < c.delays.size(); ++i) {
            bd->Delay[i] = c.delays[i];
        }
        bd->FixedDelay = 0;
        bd->FixedJitter = 0;
        bd->udwCurBandWidth = c.bandwidth;
        bd->TimerCount = c.timerCount;
        bd->DelayStatus = c.prevDelay;
        bd->LastStatus = STRM_NET_GOOD;
        bd->LostStatus = STRM_NET_GOOD;
        bd->bIsNetDelayUpdate = c.update ? 1 : 0;
        // Starts as used, so the 0 checked below proves that each grading makes the delay status
        // available to the next decision again, even when there was no new report.
        bd->DelayUsed = 1;
        RTP_EstimateNetAccordingToDelay(bd);
        EXPECT_EQ(c.delayStatus, bd->DelayStatus);
        EXPECT_EQ(0u, bd->DelayUsed);
        EXPECT_EQ(0, bd->bIsNetDelayUpdate);
    }
}

// The target is the jitter plus 20 ms: 5000 gives the 5020 in the trace line, and 60 gives the 80
// that the shrinking heads for.
TEST_F(BandDetect, VideoJitterBufferFollowsTheJitterAndShrinksByEightPercent)
{
    // A jitter of 5000 ms is cut to 3000; then each report towards 80 ms
    // takes 8 % of the remaining difference off; a 10 ms difference applies
    // the target at once.
    ASSERT_EQ(0u, StrmStrgySetExternalDelayAndJitter(bd, 0, 0, 0, 5000));
    EXPECT_EQ(3000u, g_ulVideoJitterBufferLen);
    EXPECT_EQ(1u, TracesWith("JitterBufferLen(5020ms) is too big, change to 3000!"));
    ASSERT_EQ(0u, StrmStrgySetExternalDelayAndJitter(bd, 0, 0, 0, 60));
    // 3000 - 80 = 2920, of which 8 % is 233 rounded down, leaving 2767. It is kept in units of 10
    // ms as 276, so the next step starts from 2760: 8 % of 2680 is 214, which leaves 2546.
    EXPECT_EQ(2767u, g_ulVideoJitterBufferLen);
    EXPECT_EQ(276u, bd->jbLastUnits);
    ASSERT_EQ(0u, StrmStrgySetExternalDelayAndJitter(bd, 0, 0, 0, 60));
    EXPECT_EQ(2546u, g_ulVideoJitterBufferLen);
    // 9 units are 90 ms, only 10 ms above the target of 80, so this report ends the slow approach
    // in one step.
    bd->jbLastUnits = 9;
    ASSERT_EQ(0u, StrmStrgySetExternalDelayAndJitter(bd, 0, 0, 0, 60));
    EXPECT_EQ(80u, g_ulVideoJitterBufferLen);
    const struct {
        bool stg;
        bool audio;
        i32 jitter;
        u32 length;
    } cases[] = {{false, true, 0, 60},      {false, false, 100, 120},   {true, true, 100, 360},
                 {true, true, 5000, 9000},  {true, false, 5000, 5020},  {true, false, 9500, 9000}};
    for (const auto &c : cases) {
        Stg(c.stg);
        // With no earlier length to shrink from, each row gets its target at once. A jitter of 0
        // is raised to the minimum of 60. In STG mode the audio row of 100 gives three times 120,
        // and the upper limit is 9000 instead of 3000.
        bd->jbLastUnits = 0;
        RTP_SetVideoJitterBufferLengthNoSem(bd, c.jitter, c.audio);
        EXPECT_EQ(c.length, g_ulVideoJitterBufferLen) << c.stg << c.audio << " " << c.jitter;
    }
}

// ---- delay estimation: per-packet windows of the send-time extension ----

class PacketWindows : public BandDetect {
protected:
    void SetUp() override
    {
        BandDetect::SetUp();
        StrmStrgyBdInput in{};
        in.callKbps = 2048;
        in.mainPackets = 10;
        in.mainRecvExt = 1;
        StrmStrgyBdDetectAdjust(bd, &in);
        // Overwrites the 2048000 that the period above has just derived from the call bandwidth,
        // so this line and the next two must stay after that call.
        bd->udwCurBandWidth = 600000;
        bd->useDelay = 1;
        bd->TimerCount = 4;
    }
    // Takes a delay change and a time in ms, and returns the record's FixedJitter as it stands
    // after the packet.
    i32 Packet(i32 pd, u32 t) { return StrmStrgyBdDetectDelayUpdate(bd, pd, t); }
};

// No period with the extension has run on this record, so the packet is not counted and the
// existing jitter comes back unchanged. A null record gives 0.
TEST_F(BandDetect, PacketDelaysAreIgnoredWithoutTheExtension)
{
    bd->FixedJitter = 33;
    EXPECT_EQ(33, StrmStrgyBdDetectDelayUpdate(bd, 100, 1000));
    EXPECT_EQ(0u, bd->Count);
    EXPECT_EQ(0, StrmStrgyBdDetectDelayUpdate(nullptr, 100, 1000));
}

// Both limits are tested on each side: 199 packets stay open and the 200th closes, while a gap of
// 500 ms stays open and 501 ms closes. The closing packet leaves the count at 0.
TEST_F(PacketWindows, TheTwoHundredthPacketOrALateOneClosesTheWindow)
{
    const struct {
        const char *name;
        u32 packets;   // joining at the window's start time
        u32 lastAt;    // time of the packet after them
        bool closes;
    } cases[] = {
        {"199 packets and the 200th", 199, 0, true},
        {"198 packets and the 199th", 198, 0, false},
        {"a packet 501 ms later", 3, 501, true},
        {"a packet 500 ms later", 3, 500, false},
    };
    u32 base = 10000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets up an open and empty window by hand, starting at base, so that a row does not
        // depend on how the one before it ended.
        bd->winPackets = 0;
        bd->Count = 1;
        bd->winEndMs = base;
        bd->R = 0;
        bd->FixedJitter = 0;
        for (u32 i = 0; i < c.packets; ++i) {
            (void)Packet(0, base);
        }
        EXPECT_EQ(c.packets, bd->winPackets);
        i32 d0 = bd->Delay[0];
        // A marker: closing a window writes its delay, here 0, into the newest entry. If -1 is
        // still there, the window stayed open.
        bd->Delay[0] = -1;
        (void)Packet(0, base + c.lastAt);
        EXPECT_EQ(c.closes ? 0u : c.packets + 1, bd->winPackets);
        EXPECT_EQ(c.closes ? 0 : -1, bd->Delay[0]);
        bd->Delay[0] = c.closes ? bd->Delay[0] : d0;
        base += 5000;
    }
}

// Equal delays have no spread and still give the minimum of 10. The short list 50, 0, 300 gives 10
// as well, although its values lie far apart.
TEST_F(PacketWindows, WindowJitterIsTheSpreadOfTheFourthExtremesAtLeastTen)
{
    const struct {
        std::vector<i32> r;
        i32 curJ;
    } cases[] = {{{5, 5, 5, 5, 5}, 10}, {{0, 100, 200, 300, 400, 500, 600, 700}, 400}, {{50, 0, 300}, 10}};
    u32 t = 1000;
    for (const auto &c : cases) {
        bd->winPackets = 0;
        bd->Count = 1;
        bd->winEndMs = t;
        bd->AveJ = 0;
        bd->FixedJitter = 0;
        i32 prev = 0;
        bd->R = -1;  // the first packet starts R afresh
        // Packets carry changes of delay, and the record adds them up. Passing the difference to
        // the previous value makes that running sum go through the listed values.
        for (i32 r : c.r) {
            (void)Packet(r - prev, t);
            prev = r;
        }
        // 600 ms is past the 500 ms limit, so this packet closes the window, and its return value
        // is already the new jitter.
        i32 fj = Packet(0, t + 600);
        EXPECT_EQ(c.curJ, bd->Jitter[0]);
        // The average starts from 0 and takes a fifth of the window's jitter: 10 gives 2, and 400
        // gives 80.
        i32 ave = (200 * c.curJ) / 1000;
        EXPECT_EQ(ave, bd->AveJ);
        EXPECT_EQ(ave, fj) << "FixedJitter follows AveJ at the window's end";
        EXPECT_EQ(ave, bd->FixedJitter);
        t += 5000;
    }
}

// No period is run in between. A window that closes with a rise changes the network status itself,
// within the packet call.
TEST_F(PacketWindows, EveryRisingWindowDropsAtOnceAndTheNextFlatOneIsGoodAgain)
{
    // One packet opens a window and one 600 ms later closes it; each packet
    // adds 100 ms, so the windows' delays are 200, 400, 600. The first is no
    // rise; the period's decision had used the delay status, so it is good.
    u32 t = 5000;
    const u32 want[] = {STRM_NET_GOOD, STRM_NET_DROP_25, STRM_NET_DROP_CEILING};
    for (u32 w = 0; w < 3; ++w) {
        (void)Packet(100, t);
        (void)Packet(100, t + 600);
        t += 600;
        EXPECT_EQ(want[w], bd->DelayStatus) << "window " << w;
        EXPECT_EQ(i32(200 * (w + 1)), bd->Delay[0]);
    }
    EXPECT_EQ(STRM_NET_DROP_CEILING, bd->NetStatus);
    EXPECT_EQ(STRM_NET_TYPE_DELAY, bd->netType);
    // The drop was already applied when the window closed, so the status is marked as used and the
    // next period's decision will not apply it a second time.
    EXPECT_EQ(1u, bd->DelayUsed);
    EXPECT_EQ(2u, TracesWith("delay drop, NetStatus"));
    (void)Packet(0, t);
    (void)Packet(0, t + 600);
    EXPECT_EQ(STRM_NET_GOOD, bd->DelayStatus);
    EXPECT_EQ(0u, bd->DelayUsed);
    EXPECT_EQ(2u, TracesWith("delay drop, NetStatus"));
}

// ---- latency records ----

std::vector<u8> RtpPacket(u32 ssrc, u32 ts, bool ext, u32 extValue, u32 extWords = 1)
{
    // The extension is a head of 4 bytes plus extWords words. The 20 bytes behind it stand for the
    // payload and stay 0.
    std::vector<u8> p(RTP_HDR_LEN + (ext ? 4 + 4 * extWords : 0) + 20, 0);
    RtpHdr h{};
    h.version = RTP_VERSION;
    h.pt = 96;
    h.seq = 1;
    h.ts = ts;
    h.ssrc = ssrc;
    h.x = ext ? 1 : 0;
    (void)RtpHdrWriteRtphdr(p.data(), &h);
    if (ext) {
        u8 *e = p.data() + RTP_HDR_LEN;
        // 0xBEDE is the profile of the one-byte header extension. The length that follows counts
        // 32-bit words without the head, and only its low byte is written, so extWords must stay
        // below 256.
        e[0] = 0xBE;
        e[1] = 0xDE;
        e[3] = static_cast<u8>(extWords);
        // Written byte by byte, highest first, so the stamp is in network order whatever the byte
        // order of the host. It fills the whole first word of the extension.
        e[4] = static_cast<u8>(extValue >> 24);
        e[5] = static_cast<u8>(extValue >> 16);
        e[6] = static_cast<u8>(extValue >> 8);
        e[7] = static_cast<u8>(extValue);
    }
    return p;
}

// The extension stamp wins only if the profile matches and its word lies within the given length.
// Otherwise the RTP timestamp is used, and 0 is returned when even the header does not fit.
TEST(StrmLatency, SenderStampComesFromTheOneByteExtensionElseTheTimestamp)
{
    auto withExt = RtpPacket(1, 1111, true, 0x01020304);
    auto plain = RtpPacket(1, 2222, false, 0);
    auto otherProfile = withExt;
    otherProfile[RTP_HDR_LEN] = 0x10;
    EXPECT_EQ(0x01020304u, StrmPacketSndTs(withExt.data(), static_cast<u32>(withExt.size())));
    EXPECT_EQ(2222u, StrmPacketSndTs(plain.data(), static_cast<u32>(plain.size())));
    EXPECT_EQ(1111u, StrmPacketSndTs(otherProfile.data(), static_cast<u32>(otherProfile.size())));
    EXPECT_EQ(1111u, StrmPacketSndTs(withExt.data(), RTP_HDR_LEN + 4)) << "an extension cut short";
    EXPECT_EQ(0u, StrmPacketSndTs(withExt.data(), 5)) << "no header";
}

// With the extension a first packet already gives a sample, even though its SSRC differs from the
// empty record's 0. Without it, a change of SSRC only stores the new SSRC and timestamp.
TEST(StrmLatency, SamplesAreTakenPerStreamAndClampedSteps)
{
    StrmLatencyRecord r{};
    // Extension stamps are ms: the first sample is 0 - step.
    auto first = RtpPacket(7, 0, true, 5000);
    EXPECT_EQ(-5000, StrmCalcLatency(&r, 90000, first.data(), static_cast<u32>(first.size())));
    EXPECT_EQ(5000, r.maxAbs);
    EXPECT_EQ(7u, r.ssrc);
    StrmLatencyRecord far{};
    auto big = RtpPacket(7, 0, true, 90000);
    EXPECT_EQ(-10000, StrmCalcLatency(&far, 90000, big.data(), static_cast<u32>(big.size()))) << "clamped step";
    // Without extension: another SSRC or a zero clock rate only records.
    StrmLatencyRecord p{};
    // A marker value: as long as the calls return 33, no new sample has been added to the latency.
    p.latency = 33;
    p.ssrc = 7;
    auto other = RtpPacket(8, 90000, false, 0);
    EXPECT_EQ(33, StrmCalcLatency(&p, 90000, other.data(), static_cast<u32>(other.size())));
    EXPECT_EQ(8u, p.ssrc);
    EXPECT_EQ(90000u, p.senderTs);
    auto same = RtpPacket(8, 180000, false, 0);
    // The SSRC matches now, but a clock rate of 0 allows no conversion from timestamp to
    // milliseconds. The timestamp is stored all the same.
    EXPECT_EQ(33, StrmCalcLatency(&p, 0, same.data(), static_cast<u32>(same.size())));
    EXPECT_EQ(180000u, p.senderTs);
    EXPECT_EQ(33, StrmCalcLatency(&p, 90000, same.data(), 4)) << "a truncated packet changes nothing";
    EXPECT_EQ(180000u, p.senderTs);
}

// A rise takes a fifth of the difference and a fall two fifths: 20 towards 100 gives 20 + 16 = 36,
// and 100 towards 20 gives 100 - 32 = 68.
TEST(StrmLatency, JitterRisesSlowlyAndFallsFaster)
{
    const struct {
        u32 jitter;
        i32 maxAbs;
        i32 minAbs;
        u32 smoothed;
    } cases[] = {{0, 100, 0, 20}, {20, 100, 0, 36}, {100, 20, 0, 68}, {50, 50, 0, 50}};
    for (const auto &c : cases) {
        StrmLatencyRecord r{};
        r.jitter = c.jitter;
        r.maxAbs = c.maxAbs;
        r.minAbs = c.minAbs;
        r.latency = -12;
        StrmUpdateJitterInfo(&r);
        EXPECT_EQ(c.smoothed, r.jitter) << c.jitter << " " << c.maxAbs;
        // Both extremes restart from the size of the latest latency, 12 for -12, so the next
        // update measures only what arrives after this one.
        EXPECT_EQ(12, r.maxAbs);
        EXPECT_EQ(12, r.minAbs);
    }
}

}  // namespace
