// Retransmission between RTP instances: the answer to NACK and ARQ
// requests, rounds and per-round counts, the request list, the loss-run
// counts, the tick and the receive side's requests, and lossy loopback links
// whose every lost packet is asked for with an RTCP generic NACK and
// arrives within the allowed rounds.
#include "rtp_send_test_support.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

namespace {

using namespace rtp_send_test;

// ---- retransmission ----

TEST(RtpRetransmission, NackNamesThePacketsSentAgain)
{
    WithStack([] {
        // Instances receive this mutex by address, so the lock is declared ahead of them and, by
        // C++ destruction order, outlives them.
        Lock lock;
        // With a round-trip time this long the requests of a case stay in round 0, so slot 0 of
        // the per-round counts can be compared with the number of packets sent again.
        g_rtt = 100000;
        // In an item the first value is the PID and the second a bit mask where bit n stands for
        // PID + n + 1: { 5, 0x0005 } names 5, 6 and 8, and 0x8000 names 5 + 16 = 21. The run is
        // the longest stretch of consecutive indexes asked for, also across items: 21 from one
        // mask, then 22 and 23, give 3. It follows the request and not the answer, so 50 and 0
        // yield a run of 1 although nothing is sent.
        const struct {
            const char *name;
            u32 fmt;
            std::vector<RtcpNackItem> items;
            std::vector<u32> again;
            u32 run;
        } cases[] = {
            { "the PID alone", RTCP_FMT_NACK, { { 5, 0 } }, { 5 }, 1 },
            { "the PID and the two after it", RTCP_FMT_NACK, { { 5, 0x0003 } }, { 5, 6, 7 }, 3 },
            { "a gap ends the run", RTCP_FMT_NACK, { { 5, 0x0005 } }, { 5, 6, 8 }, 2 },
            { "a run carries into an entry that follows on",
              RTCP_FMT_NACK, { { 5, 0x8000 }, { 22, 0x0001 } }, { 5, 21, 22, 23 }, 3 },
            { "a run does not carry into a distant entry",
              RTCP_FMT_NACK, { { 5, 0x8000 }, { 30, 0x0001 } }, { 5, 21, 30, 31 }, 2 },
            { "an index no longer or not yet kept is ignored", RTCP_FMT_NACK, { { 50, 0 }, { 0, 0 } }, {}, 1 },
            { "another feedback format is ignored", RTCP_FMT_TMMBR, { { 5, 0x0003 } }, {}, 0 },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            Instance rtp(&lock.mutex);
            // This keeps indexes 1 to 40 for resending, which puts index 50 above the kept window
            // and index 0 below it.
            SendKept(rtp, 40);
            RtpLiRecvRtpFb(rtp.h, 0, c.fmt, static_cast<u32>(c.items.size()), c.items.data());
            std::vector<u32> got;
            for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                got.push_back(RtpJbBufSeqIdx(b));
                // A pulled buffer carries its own transmission count: 1 was the original sending,
                // so one answered request makes it 2.
                EXPECT_EQ(2u, RtpBufferSendCount(b));
                // The puller owns the buffer it gets and has to free it.
                RtpFreeBuffer(b);
            }
            EXPECT_EQ(c.again, got);
            EXPECT_EQ(c.run, rtp.rec()->curLongestLossRun);
            EXPECT_EQ(c.again.size(), rtp.rec()->curReturnedByRound[0]);
        }
        // a refused handle changes nothing
        const RtcpNackItem item = { 1, 0 };
        RtpLiRecvRtpFb(0, 0, RTCP_FMT_NACK, 1, &item);
        // The round-trip time is a global shared by the tests, so each test that changes it puts
        // 60 back at its end.
        g_rtt = 60;
    });
}

// Transmissions of index 5 when it is asked for again and again, each
// request after the clock has moved on.
u32 TransmissionsOfRepeatedRequests(Instance &rtp, u32 requests)
{
    // The count starts at 1 because the caller has already sent index 5 once through SendKept.
    u32 sent = 1;
    const RtcpNackItem nack = { 5, 0 };
    for (u32 i = 0; i < requests; i++) {
        // Waiting until the millisecond clock has moved lets the next request fall into a new
        // round when the round-trip time is 0; without the wait, quick requests could share a
        // round and the total would depend on machine speed.
        EXPECT_TRUE(ClockPasses(RtpUtilMsTime()));
        RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
        for (u32 idx : PullAll(rtp.h)) {
            EXPECT_EQ(5u, idx);
            sent++;
        }
    }
    return sent;
}

TEST(RtpRetransmission, RoundsAreLimitedByTheProductType)
{
    // The limit is the number of the last allowed round, not a number of resends. With 4 rounds
    // the nine requests made below give five answers, for rounds 0 to 4, and the last four are
    // ignored: six transmissions with the original one. With 9 rounds, 14 requests give ten
    // answers and 11 transmissions.
    WithStack([] {
        Lock lock;
        g_rtt = 0;   // every request after a clock tick starts a new round
        const struct {
            u32 product;
            u32 rounds;
        } cases[] = { { 0, 4 }, { 2, 4 }, { 1, 9 } };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.product);
            // The product type is set without an instance handle, so it applies to the whole
            // stack; it is chosen before the instance is created and reset to 0 after the loop.
            RtpUtilSetProduct(c.product);
            EXPECT_EQ(c.rounds, RtpGetMaxAllowRtt());
            Instance rtp(&lock.mutex);
            SendKept(rtp, 10);
            // the first transmission, then rounds 0 to the last allowed
            EXPECT_EQ(1 + 1 + c.rounds, TransmissionsOfRepeatedRequests(rtp, c.rounds + 5));
            RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rtp.rec()->sendJitter, 5);
            ASSERT_NE(nullptr, node);
            // On the node kept in the send buffer this count holds the round the packet has
            // reached, so it stops at the limit, unlike the count on a pulled buffer, which
            // includes the first transmission.
            EXPECT_EQ(c.rounds, RtpBufferSendCount(node));
        }
        RtpUtilSetProduct(0);
        g_rtt = 60;
    });
}

TEST(RtpRetransmission, PerRoundCountFollowsTheMaximumRetransmissions)
{
    // Two limits act together here: at most two answers within a round, and a new round only after
    // the stamp in the node's recovery info has passed. The first three requests have to be
    // handled within the 50 ms of round 0, otherwise the third would open round 1 and be answered.
    WithStack([] {
        Lock lock;
        g_rtt = 50;
        Instance rtp(&lock.mutex);
        SendKept(rtp, 10);
        EXPECT_EQ(0u, RtpSetMaxRetransNum(rtp.h, 2));
        const RtcpNackItem nack = { 5, 0 };
        u32 sent = 0;
        for (u32 i = 0; i < 3; i++) {
            RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
            sent += static_cast<u32>(PullAll(rtp.h).size());
        }
        EXPECT_EQ(2u, sent);   // the third within one round-trip time is ignored
        RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rtp.rec()->sendJitter, 5);
        ASSERT_NE(nullptr, node);
        RtpJbRecoverInfo *info = RtpJbRecoverOf(node);
        EXPECT_EQ(2u, info->requestCount);
        EXPECT_EQ(2u, rtp.rec()->curReturnedByRound[0]);

        // The stamp marks the time after which a request counts towards the next round, so the
        // wait is on the stamp itself and not on the current time.
        ASSERT_TRUE(ClockPasses(info->stamp));
        RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
        std::vector<u32> again = PullAll(rtp.h);
        EXPECT_EQ(std::vector<u32>{ 5 }, again);
        EXPECT_EQ(1u, RtpBufferSendCount(node));   // the next round
        EXPECT_EQ(1u, info->requestCount);
        // Entering a new round moves the packet within the histogram: its two answers of round 0
        // are taken out of slot 0 (2 - 2 = 0) and its first answer in round 1 is added to slot 1.
        EXPECT_EQ(0u, rtp.rec()->curReturnedByRound[0]);
        EXPECT_EQ(1u, rtp.rec()->curReturnedByRound[1]);

        // a histogram that restarted with the second never goes below zero
        rtp.rec()->curReturnedByRound[1] = 0;
        ASSERT_TRUE(ClockPasses(info->stamp));
        RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
        EXPECT_EQ(1u, PullAll(rtp.h).size());
        // The move to round 2 would now take 1 from a slot that holds 0. The slot has to stay at
        // 0, since an unsigned count would otherwise wrap to a huge value.
        EXPECT_EQ(0u, rtp.rec()->curReturnedByRound[1]);
        EXPECT_EQ(1u, rtp.rec()->curReturnedByRound[2]);
        g_rtt = 60;
    });
}

TEST(RtpRetransmission, ArqIsAnsweredOnlyBelowTheResendRate)
{
    // An ARQ request is answered while the share of kept packets already asked for is below the
    // resend rate, in percent. With 100 kept packets, 4 requested ones pass a rate of 5, 6 do not,
    // and the same 6 pass once the rate is 10.
    WithStack([] {
        Lock lock;
        g_rtt = 100000;
        EXPECT_EQ(5u, RtpGetMaxResendRate());
        const struct {
            const char *name;
            u32 requested;   // indexes of the 100 kept that were asked for already
            u32 rate;
            bool answered;
        } cases[] = {
            { "nothing requested yet", 0, 5, true },
            { "4 % requested", 4, 5, true },
            { "6 % requested", 6, 5, false },
            { "6 % requested, rate raised", 6, 10, true },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // The rate is set for the whole stack and not for an instance, hence the reset to 5
            // after the loop for the tests that follow.
            RtpConfigMaxResendRate(c.rate);
            Instance rtp(&lock.mutex);
            SendKept(rtp, 100);
            RtpInstance *inst = rtp.rec();
            // the kept window spans one round of indexes 1..100
            (void)RtpUpdateRound(inst->sendJitter, 10000);
            // The indexes asked for beforehand start at 50, away from 10 and 12, so the ARQ
            // request below concerns packets that have not been asked for yet.
            for (u32 i = 0; i < c.requested; i++) {
                const RtcpNackItem nack = { static_cast<u16>(50 + i), 0 };
                RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
            }
            // The answers to these NACKs are taken off the queue first, so that the pull after the
            // ARQ request shows nothing but its own answer.
            PullAll(rtp.h);
            EXPECT_NEAR(static_cast<float>(c.requested), RtpRecvrReqRatio(inst), 0.1);   // of about 100
            // Bit 0 of an ARQ mask stands for the base index itself, so 0x5 on base 10 means 10
            // and 12; in a NACK item bit 0 already means PID + 1. The call returns 0 even when the
            // rate keeps the request from being answered.
            EXPECT_EQ(0u, RtpLiRecvArqRequest(rtp.h, 0, 10, 0x5));   // 10 and 12
            std::vector<u32> want = c.answered ? std::vector<u32>{ 10, 12 } : std::vector<u32>{};
            EXPECT_EQ(want, PullAll(rtp.h));
        }
        RtpConfigMaxResendRate(5);
        EXPECT_EQ(1u, RtpLiRecvArqRequest(0, 0, 10, 1));
        g_rtt = 60;
    });
}

TEST(RtpRetransmission, RequestListPacksIndexesIntoMasks)
{
    // A new index is compared with the last entry alone. It becomes bit (index - PID - 1) when it
    // lies 1 to 16 above that PID; otherwise it opens a new entry, even if it is equal or lower.
    // For 100, 101, 117, 118: 101 sets bit 0 of entry 100, 117 is 17 away and opens an entry, and
    // 118 sets bit 0 of that one.
    const struct {
        const char *name;
        std::vector<u32> add;
        std::vector<RtpRecoveryEntry> entries;
    } cases[] = {
        { "neighbours share an entry", { 100, 101, 117, 118 }, { { 100, 0x0001 }, { 117, 0x0001 } } },
        { "the 16th after the PID is the last bit", { 5, 21 }, { { 5, 0x8000 } } },
        { "the 17th after the PID opens an entry", { 5, 22 }, { { 5, 0 }, { 22, 0 } } },
        { "an index below the PID opens an entry", { 9, 3 }, { { 9, 0 }, { 3, 0 } } },
        { "the PID again opens an entry", { 9, 9 }, { { 9, 0 }, { 9, 0 } } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RtpRecoveryList list{};
        for (u32 idx : c.add) {
            EXPECT_EQ(0u, RtpAddReoveryInfo(&list, idx));
        }
        ASSERT_EQ(c.entries.size(), list.count);
        for (u32 i = 0; i < list.count; i++) {
            EXPECT_EQ(c.entries[i].pid, list.entries[i].pid);
            EXPECT_EQ(c.entries[i].blp, list.entries[i].blp);
        }
    }
    // a full list refuses new entries but still fills the bits of its last
    RtpRecoveryList full{};
    // Steps of 100 are wider than the 16 indexes a mask can reach, so each index takes an entry of
    // its own and the list fills up exactly.
    for (u32 i = 0; i < RTP_RECOVERY_LIST_MAX; i++) {
        ASSERT_EQ(0u, RtpAddReoveryInfo(&full, i * 100));
    }
    EXPECT_EQ(1u, RtpAddReoveryInfo(&full, 1000000));
    // This index is one above the PID of the last entry, so it needs only bit 0 there and is
    // accepted although no entry is free.
    EXPECT_EQ(0u, RtpAddReoveryInfo(&full, (RTP_RECOVERY_LIST_MAX - 1) * 100 + 1));
    EXPECT_EQ(RTP_RECOVERY_LIST_MAX, full.count);
    EXPECT_EQ(1u, full.entries[RTP_RECOVERY_LIST_MAX - 1].blp);
    EXPECT_EQ(1u, RtpAddReoveryInfo(nullptr, 1));
}

TEST(RtpRetransmission, LossRunsOfTheSecond)
{
    WithStack([] {
        Lock lock;
        Instance send(&lock.mutex);
        Instance recv(&lock.mutex, RTP_DIR_RECV);
        // The value is cut to its low byte, so 0x105 counts as 5; a smaller run reported
        // afterwards leaves the maximum as it is.
        RtpRecvContinueLostNum(recv.h, 0x105);   // the low byte counts
        EXPECT_EQ(5u, recv.rec()->curLongestLossRun);
        RtpRecvContinueLostNum(recv.h, 3);
        EXPECT_EQ(5u, recv.rec()->curLongestLossRun);
        RtpRecvContinueLostNum(0, 9);

        RtpInstance *r = recv.rec();
        // The history is a ring indexed by the second modulo its six slots. These distinct run
        // lengths reveal from a result which slots were looked at.
        const u32 runs[RTP_HISTORY_SECONDS] = { 7, 2, 4, 9, 1, 3 };
        for (u32 i = 0; i < RTP_HISTORY_SECONDS; i++) {
            r->history[i].longestLossRun = runs[i];
        }
        EXPECT_EQ(0u, RtpSetSsrcValue(recv.h, kSsrc, 0));
        // In second 3 the slots 3 and 2 hold 9 and 4, which gives 9. Second 6 wraps to slot 0,
        // with slot 5 as the one before: 7 and 3 give 7.
        const struct {
            u32 second;
            u8 ctln;        // max of the running second's slot and the one before
        } ctln[] = { { 2, 4 }, { 3, 9 }, { 6, 7 }, { 0, 7 } };
        for (const auto &c : ctln) {
            r->secondCounter = c.second;
            RtpContinueLost out{};
            EXPECT_EQ(0u, RtpFillContinueLostNum(recv.h, &out));
            EXPECT_EQ(kSsrc, out.ssrc);
            EXPECT_EQ(c.ctln, out.count) << c.second;
        }
        RtpContinueLost out{};
        // Only a receive instance can fill this report: a send instance, a refused handle and a
        // missing output each return 1.
        EXPECT_EQ(1u, RtpFillContinueLostNum(send.h, &out));
        EXPECT_EQ(1u, RtpFillContinueLostNum(0, &out));
        EXPECT_EQ(1u, RtpFillContinueLostNum(recv.h, nullptr));

        // The number of seconds looked at is cut to the seconds elapsed and to the size of the
        // ring. In second 1 a request for five finds only slots 1 and 0, with 2 and 7, so the
        // longest is 7; 255 periods in second 10 cover the six slots once.
        const struct {
            u32 second;
            u32 periods;
            u32 looked;
            u32 longest;
        } info[] = {
            { 4, 1, 1, 1 },   // the running second alone
            { 4, 2, 2, 9 },
            { 1, 5, 2, 7 },   // never below second 0
            { 10, 255, 6, 9 },
            { 10, 0, 0, 0 },
        };
        for (const auto &c : info) {
            r->secondCounter = c.second;
            // The start value 99 occurs in no slot, so the case with 0 periods also shows that the
            // output is overwritten with 0.
            u32 longest = 99;
            EXPECT_EQ(c.looked, RtpGetRecoverInfo(recv.h, &longest, c.periods)) << c.second << " " << c.periods;
            EXPECT_EQ(c.longest, longest) << c.second << " " << c.periods;
        }
        EXPECT_EQ(0u, RtpGetRecoverInfo(0, nullptr, 1));
        // The 1 returned here is the number of seconds looked at and not an error code: the output
        // pointer may be null, while a refused handle gives 0.
        EXPECT_EQ(1u, RtpGetRecoverInfo(recv.h, nullptr, 1));
    });
}

using Entries = std::vector<std::pair<u32, u32>>;

// The callback is a plain function and cannot capture, so a test passes its return value and the
// indexes to offer through these two globals.
u32 g_callbackResult = 0;
std::vector<u32> g_callbackChoice;
// The list is filled whatever the return value is; the result alone decides whether the stack uses
// it. 0 means ask for nothing, RTP_RECOVERY_STACK_CHOOSES leaves the choice to the stack, and any
// other value is the number of indexes offered.
u32 ChooseForStack(void *, u32, void *first, u32 *list, u32 size)
{
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(RTP_RECOVERY_CB_ENTRIES, size);
    for (u32 i = 0; i < g_callbackChoice.size() && i < size; i++) {
        list[i] = g_callbackChoice[i];
    }
    return g_callbackResult;
}

TEST(RtpRecoveryRequests, TickAsksForTheMissingIndexes)
{
    WithStack([] {
        Lock lock;
        std::vector<RtcpRequest> requests;
        g_requests = &requests;
        const u32 kMissingResult = 0x77;   // the callback names indexes, one not missing
        // With 3, 4 and 7 missing, the full request is PID 3 with bit 0 for 4 and bit 3 for 7,
        // hence 0x9. With a rate of 0 the ratio exceeds the limit as soon as 3 is marked, so 4 and
        // 7 are left out. Of the callback's 7, 9 and 1000 only 7 is a missing index. The run of 2,
        // from 3 and 4, is counted in each case, even where no request goes out.
        const struct {
            const char *name;
            u32 mode;
            u32 callbackResult;            // 0xFFFFFFFF: the stack chooses; kMissingResult: [7, 9, 1000]
            float resendRate;
            u32 requests;
            Entries entries;
            u32 run;
        } cases[] = {
            { "NACK mode asks for every gap", RTP_CACHE_NACK, RTP_RECOVERY_STACK_CHOOSES, 5, 1, { { 3, 0x9 } }, 2 },
            { "ARQ mode asks the same way", RTP_CACHE_ARQ, RTP_RECOVERY_STACK_CHOOSES, 100, 1, { { 3, 0x9 } }, 2 },
            { "ARQ mode stops marking once the request ratio is above the resend rate",
              RTP_CACHE_ARQ, RTP_RECOVERY_STACK_CHOOSES, 0, 1, { { 3, 0 } }, 2 },
            { "the callback asks for nothing", RTP_CACHE_NACK, 0, 5, 1, {}, 2 },
            { "the callback names the indexes", RTP_CACHE_NACK, kMissingResult, 5, 1, { { 7, 0 } }, 2 },
            { "a mode without requests sends none", 3, RTP_RECOVERY_STACK_CHOOSES, 5, 0, {}, 2 },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            requests.clear();
            RtpConfigMaxResendRate(static_cast<u32>(c.resendRate));
            Instance rx(&lock.mutex, RTP_DIR_RECV);
            KeepReceived(rx, c.mode);
            for (u32 idx : { 0, 1, 2, 5, 6, 8, 9 }) {   // 3, 4 and 7 are missing
                Arrive(rx, idx);
            }
            // The marker value stands for a callback that reports three indexes, the length of the
            // list set on the next line.
            g_callbackResult = c.callbackResult == kMissingResult ? 3 : c.callbackResult;
            g_callbackChoice = { 7, 9, 1000 };
            EXPECT_EQ(0u, RtpSetCreateRecvRecovery(rx.h, ChooseForStack));
            RtpTickTask(rx.h, 10000);
            ASSERT_EQ(c.requests, requests.size());
            // Asking for nothing still produces a request, only with an empty entry list; the mode
            // without requests produces none at all.
            if (c.requests != 0) {
                EXPECT_EQ(c.mode, requests[0].mode);
                EXPECT_EQ(c.entries, requests[0].entries);
            }
            EXPECT_EQ(c.run, rx.rec()->curLongestLossRun);
            // Only the cases that asked for the whole set have a non-zero mask, and there the node
            // of index 7 must have been counted as requested once.
            if (c.entries.size() == 1 && c.entries[0].second != 0) {
                RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rx.rec()->recvJitter, 7);
                ASSERT_NE(nullptr, node);
                EXPECT_EQ(1u, RtpJbRecoverOf(node)->requestCount);
            }
        }
        RtpConfigMaxResendRate(5);
        // The recording hook points to a local vector and is cleared before that vector goes out
        // of scope.
        g_requests = nullptr;
    });
}

TEST(RtpRecoveryRequests, RequestsFollowTheRequestDelay)
{
    WithStack([] {
        Lock lock;
        std::vector<RtcpRequest> requests;
        g_requests = &requests;
        Instance rx(&lock.mutex, RTP_DIR_RECV);
        KeepReceived(rx, RTP_CACHE_NACK);
        for (u32 idx : { 0, 1, 3, 4 }) {
            Arrive(rx, idx);
        }
        // the first tick asks at once, the next ones after 100 ms
        EXPECT_EQ(0u, RtpSetRecoverDelayLevel(rx.h, 100));
        // The elapsed times add up from the last request: 50 + 49 = 99 ms is still short of the
        // 100 ms delay, and 2 ms more make 101 and trigger the second request. The sum then starts
        // again, so a further 10 ms stay silent.
        const struct {
            u32 elapsedUs;
            bool asks;
        } ticks[] = { { 10000, true }, { 50000, false }, { 49000, false }, { 2000, true }, { 10000, false } };
        for (const auto &t : ticks) {
            size_t before = requests.size();
            RtpTickTask(rx.h, t.elapsedUs);
            EXPECT_EQ(t.asks ? before + 1 : before, requests.size());
        }
        // each request asks again for what is still missing, until it arrives
        RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rx.rec()->recvJitter, 2);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(2u, RtpJbRecoverOf(node)->requestCount);
        EXPECT_EQ((Entries{ { 2, 0 } }), requests.back().entries);
        Arrive(rx, 2);
        // A tick of 200 ms is past the delay by itself, so a request does go out, and its empty
        // list shows that index 2 was dropped once it had arrived.
        RtpTickTask(rx.h, 200000);
        EXPECT_EQ(Entries{}, requests.back().entries);

        // while the receive path holds the first packets back, nothing is asked
        rx.rec()->hold = 1;
        // The same tick length asked a moment ago, so the unchanged number of requests can only
        // come from the hold.
        size_t before = requests.size();
        RtpTickTask(rx.h, 200000);
        EXPECT_EQ(before, requests.size());
        RtpTickTask(0, 10000);   // a refused handle is ignored
        g_requests = nullptr;
    });
}

TEST(RtpRecoveryRequests, AutomaticRequestDelay)
{
    WithStack([] {
        Lock lock;
        // A fixed delay other than 0 is used as it is: 100 wins where the automatic rule gives 25
        // for the same stream. With 0 the delay depends on the average packet spacing, the buffer
        // interval and the product type; it stops at 30 ms and is 0 when packets come more than a
        // limit apart or less than a millisecond apart.
        const struct {
            const char *name;
            u32 fixedMs;
            u32 product;
            u32 usPerPacket;
            u32 interval;
            u32 delay;
        } cases[] = {
            { "a fixed delay", 100, 0, 2000, 300, 100 },
            { "2 ms per packet, 300 ms, product 0", 0, 0, 2000, 300, 25 },
            { "2 ms per packet, 300 ms, product 1", 0, 1, 2000, 300, 11 },
            { "longest automatic delay", 0, 0, 1000, 3000, 30 },
            { "packets slower than the limit", 0, 0, 30000, 300, 0 },
            { "packets faster than a millisecond", 0, 0, 500, 300, 0 },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            RtpUtilSetProduct(c.product);
            Instance rx(&lock.mutex, RTP_DIR_RECV);
            KeepReceived(rx, RTP_CACHE_NACK);
            EXPECT_EQ(0u, RtpSetRecoverDelayLevel(rx.h, c.fixedMs));
            RtpJitterBuffer *jb = rx.rec()->recvJitter;
            RtpSetJbInterval(jb, c.interval);
            // Ten packets with a total of ten spacings give the average spacing of the case
            // directly, without any packets having to arrive in real time.
            jb->totalPackets = 10;
            jb->totalDuration = 10 * c.usPerPacket;
            EXPECT_EQ(c.delay, RtpRecoveryReqDelay(rx.rec()));
        }
        RtpUtilSetProduct(0);
    });
}

TEST(RtpRecoveryRequests, TickFlushesTheSendBufferAndSamplesTheQueue)
{
    WithStack([] {
        Lock lock;
        Instance tx(&lock.mutex);
        SendKept(tx, 10);
        // These three packets are queued but not pulled, so the single tick that follows samples a
        // queue length of 3: one sample with sum 3.
        for (u16 s = 11; s <= 13; s++) {
            ASSERT_EQ(0u, Send(tx.h, { s, 0 }, kAllFlags));
        }
        RtpTickTask(tx.h, 10000);
        EXPECT_EQ(1, tx.rec()->queueAvg->count);
        EXPECT_EQ(3, tx.rec()->queueAvg->sum);
        // kept packets leave the send buffer once its 2000 ms have passed
        for (u32 i = 0; i < 300 && RtpDataNumInJb(tx.rec()->sendJitter) != 0; i++) {
            // Up to 300 ticks of 10 ms make 3000 ms of tick time, well past the 2000 ms limit, and
            // the bound ends the loop even if the buffer does not drain.
            RtpTickTask(tx.h, 10000);
        }
        EXPECT_LT(RtpDataNumInJb(tx.rec()->sendJitter), 10u);
        PullAll(tx.h);
    });
}

// ---- over a lossy loopback link ----

// The receiving end of the link, made of the sequence buffers: every gap
// gets a recovery node, and a request asks for every node still empty.
struct Receiver {
    RtpBufferList data{};
    RtpBufferList recover{};
    RtpJitterBuffer *jb = nullptr;
    std::map<u32, u32> arrivals;
    u32 highest = 0;

    // The jitter buffer is created without an instance, so this handler works through the buffer
    // it is given. It adds an empty recovery node for each index of the gap, and Nack later finds
    // the missing packets by these nodes.
    static void OnSeqLost(RtpInstance *, RtpJitterBuffer *jb, u32 first, u32 count)
    {
        for (u32 i = 0; i < count; i++) {
            EXPECT_NE(nullptr, RtpAddRecover2SeqBuff(jb, first + i, RtpUtilMsTime()));
        }
    }

    Receiver()
    {
        // The table is static because the jitter buffer is given its address and calls the handler
        // long after the constructor has returned.
        static const RtpJbHandlers row = { OnSeqLost, nullptr, nullptr, nullptr, nullptr };
        RtpBufferListInit(&data);
        RtpBufferListInit(&recover);
        EXPECT_EQ(0u, RtpCreateJitterBuffer(nullptr, &data, &recover, &row, RTP_JB_RECV_RESERVE, &jb));
    }
    ~Receiver()
    {
        // The jitter buffer was built over the two lists, so it is released before they are
        // cleared.
        RtpFreeJitterBuffer(&jb);
        RtpClearBuffList(&data);
        RtpClearBuffList(&recover);
    }

    void Take(const std::vector<u8> &dgram)
    {
        RtpHdr hdr{};
        ASSERT_EQ(RTP_HDR_LEN, RtpHdrReadRtphdr(dgram.data(), static_cast<u32>(dgram.size()), &hdr));
        // A sequence number has 16 bits, so it is extended to a full index near the highest one
        // seen. The first datagram has no such reference and its sequence number is taken as the
        // index.
        u32 idx = arrivals.empty() ? hdr.seq : RtpUtilSeq2Idx(highest, hdr.seq);
        highest = idx > highest ? idx : highest;
        // Counting comes before the insertion, so a duplicate that the buffer refuses still shows
        // up as a second arrival.
        arrivals[idx]++;
        RTP_BUFFER *buf = RtpAllocBufferType();
        ASSERT_NE(nullptr, buf);
        memcpy(buf->pData, dgram.data(), dgram.size());
        buf->dataLen = static_cast<u32>(dgram.size());
        RtpJbBufSetSeqIdx(buf, idx);
        // On success the jitter buffer takes over the packet; on refusal it still belongs to this
        // method and is freed here.
        if (RtpAddData2SeqBuff(jb, buf) != 0) {
            RtpFreeBuffer(buf);
        }
    }

    // The generic NACK for what is still missing; 0 bytes when nothing is.
    u32 Nack(u8 *wire, u32 cap, u32 mediaSsrc)
    {
        RtpRecoveryList list{};
        for (u32 idx = 0; idx <= highest; idx++) {
            RTP_BUFFER *node = RtpPeekRecvrySeqBuff(jb, idx);
            // A node whose data pointer is still null marks a gap that has not been filled; an
            // arrived retransmission sets it.
            if (node != nullptr && RtpJbRecoverOf(node)->data == nullptr) {
                EXPECT_EQ(0u, RtpAddReoveryInfo(&list, idx));
            }
        }
        if (list.count == 0) {
            return 0;
        }
        RtcpPacket fb{};
        fb.fb.senderSsrc = 0x5151;
        fb.fb.mediaSsrc = mediaSsrc;
        // Entries beyond what one packet can carry are left out; their nodes stay empty, so the
        // next call names them again.
        u32 n = list.count < RTCP_MAX_ITEMS ? list.count : RTCP_MAX_ITEMS;
        for (u32 i = 0; i < n; i++) {
            // The list holds full indexes, while the wire format has 16-bit fields, so the PID is
            // reduced to the sequence number.
            fb.fb.nack[i].pid = static_cast<u16>(list.entries[i].pid);
            fb.fb.nack[i].blp = static_cast<u16>(list.entries[i].blp);
        }
        return RtpHdrWriteRtcpNack(wire, cap, &fb, n);
    }
};

TEST(RtpRetransmission, EveryPacketLostOnTheLinkIsAskedForAndArrives)
{
    WithStack([] {
        Lock lock;
        g_rtt = 0;
        const struct {
            u32 product;
        } cases[] = { { 0 }, { 1 } };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.product);
            RtpUtilSetProduct(c.product);
            Instance rtp(&lock.mutex);
            rtp.KeepSent();
            EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, kSsrc, 0));
            Udp sender;     // RTP out, RTCP in
            Udp receiver;
            Receiver rx;
            std::set<u32> nacked;
            // The last index, 99, is not dropped by the link. That matters because a gap is
            // noticed only when a later packet arrives; a lost final packet would not be asked
            // for.
            const u32 kPackets = 100;

            // the link drops the first transmission of 1, 11, 21, ... (test loss 10)
            auto transmit = [&](u32 &inFlight) {
                for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                    // A transmission count of 1 identifies the original sending, so
                    // retransmissions pass the link and one request per lost packet is enough.
                    bool first = RtpBufferSendCount(b) == 1;
                    if (!(first && RtpJbBufSeqIdx(b) % 10 == 1)) {
                        sender.SendTo(receiver, b->pData, b->dataLen);
                        inFlight++;
                    }
                    RtpFreeBuffer(b);
                }
            };
            for (u16 s = 0; s < kPackets; s++) {
                ASSERT_EQ(0u, Send(rtp.h, { s, s * 3000u }, kKeepSeq));
            }
            u32 inFlight = 0;
            transmit(inFlight);
            for (u32 round = 0; round < 20; round++) {
                // The counter holds the datagrams really put on the link, so the receive call is
                // made once for each and not for one that was dropped.
                for (; inFlight > 0; inFlight--) {
                    std::vector<u8> d = receiver.Recv();
                    ASSERT_FALSE(d.empty());
                    rx.Take(d);
                }
                u8 wire[256];
                // The ten losses 1, 11, ... 91 pack into five entries: 11 is 10 above 1 and sets
                // bit 9 of that mask, while 21 is 20 above and opens the next entry.
                u32 n = rx.Nack(wire, sizeof wire, kSsrc);
                if (n == 0) {
                    break;
                }
                receiver.SendTo(sender, wire, n);
                // the sender reads the feedback and answers it
                std::vector<u8> fb = sender.Recv();
                RtcpPacket pkt{};
                ASSERT_EQ(RTCP_HDR_LEN, RtpHdrReadRtcphdr(fb.data(), static_cast<u32>(fb.size()), &pkt));
                EXPECT_EQ(RTCP_PT_RTPFB, pkt.common.pt);
                EXPECT_EQ(RTCP_FMT_NACK, pkt.common.count);
                u32 items = RtpHdrReadNack(fb.data(), static_cast<u32>(fb.size()), &pkt);
                ASSERT_GT(items, 0u);
                EXPECT_EQ(kSsrc, pkt.fb.mediaSsrc);
                for (u32 i = 0; i < items; i++) {
                    for (u32 b = 0; b < 17; b++) {
                        // Shifting the mask up by one and setting bit 0 puts the PID in the same
                        // 17-bit pattern, so bit b stands for PID + b. For PID 1 with mask 0x0200
                        // the pattern is 0x0401, which gives 1 and 11.
                        if (((static_cast<u32>(pkt.fb.nack[i].blp) << 1 | 1u) >> b) & 1u) {
                            nacked.insert(pkt.fb.nack[i].pid + b);
                        }
                    }
                }
                ClockPasses(RtpUtilMsTime());
                RtpLiRecvRtpFb(rtp.h, 0, pkt.common.count, items, pkt.fb.nack);
                transmit(inFlight);
            }
            std::set<u32> lost;
            for (u32 i = 1; i < kPackets; i += 10) {
                lost.insert(i);
            }
            // Equality in both directions is meant: each loss was asked for, and no packet that
            // had arrived was.
            EXPECT_EQ(lost, nacked);
            // The size is compared before the loop below, because operator[] on the map would
            // insert a missing index and hide the gap from this check.
            EXPECT_EQ(kPackets, rx.arrivals.size());
            for (u32 i = 0; i < kPackets; i++) {
                EXPECT_EQ(1u, rx.arrivals[i]) << i;
            }
            for (u32 idx : lost) {
                RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rtp.rec()->sendJitter, idx);
                ASSERT_NE(nullptr, node) << idx;
                EXPECT_LE(RtpBufferSendCount(node), RtpGetMaxAllowRtt());
            }
        }
        RtpUtilSetProduct(0);
        g_rtt = 60;
    });
}


// Two instances over loopback UDP: the receive instance's tick asks for what
// the link lost with generic NACKs, the send instance answers them from its
// send buffer. The link drops the first transmission of 1, 11, 21, ... (test
// loss 10), the first two retransmissions of 21, and, where a case says so,
// every transmission of one index.
TEST(RtpRetransmission, TickDrivenRecoveryOverALossyLink)
{
    WithStack([] {
        Lock lock;
        g_rtt = 0;   // a request after a clock tick starts a new round
        // This value matches no index sent here, so in cases that use it no packet is dropped for
        // good.
        const u32 kNever = 0xFFFFFFFF;
        const struct {
            const char *name;
            u32 product;
            u32 lostForever;
        } cases[] = {
            { "every loss recovered", 0, kNever },
            { "every loss recovered, product type 1", 1, kNever },
            { "a packet lost on every try, 4 rounds", 0, 51 },
            { "a packet lost on every try, 9 rounds", 1, 51 },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            RtpUtilSetProduct(c.product);
            Instance tx(&lock.mutex);
            Instance rx(&lock.mutex, RTP_DIR_RECV);
            tx.KeepSent();
            KeepReceived(rx, RTP_CACHE_NACK);
            EXPECT_EQ(0u, RtpSetSsrcValue(tx.h, kSsrc, 0));
            EXPECT_EQ(0u, RtpSetSsrcValue(rx.h, kSsrc, 1));
            // Level 0 selects the automatic delay. The loop below needs a request from each 10 ms
            // tick while something is missing, since it takes a tick without one as the end.
            EXPECT_EQ(0u, RtpSetRecoverDelayLevel(rx.h, 0));
            Udp sender;
            Udp receiver;
            u32 nacks = 0;
            // The stack's outgoing RTCP is sent over the receiver's real socket, and the counter
            // tells the loop how many feedback packets to read at the sender.
            g_rtcpOut = [&](const u8 *wire, u32 n) {
                receiver.SendTo(sender, wire, n);
                nacks++;
            };
            std::map<u32, u32> transmissions;
            std::map<u32, u32> arrivals;
            u32 inFlight = 0;
            auto transmit = [&] {
                for (RTP_BUFFER *b = Pull(tx.h); b != nullptr; b = Pull(tx.h)) {
                    u32 idx = RtpJbBufSeqIdx(b);
                    u32 n = ++transmissions[idx];
                    // For index 21 the drops cover transmissions 1 to 3, so the fourth is the
                    // first to arrive; for 11 only the first is lost and the second arrives.
                    bool drop = (n == 1 && idx % 10 == 1) || (idx == 21 && n <= 3) || idx == c.lostForever;
                    if (!drop) {
                        sender.SendTo(receiver, b->pData, b->dataLen);
                        inFlight++;
                    }
                    RtpFreeBuffer(b);
                }
            };
            auto deliver = [&] {
                for (; inFlight > 0; inFlight--) {
                    std::vector<u8> d = receiver.Recv();
                    ASSERT_FALSE(d.empty());
                    RtpHdr hdr{};
                    ASSERT_EQ(RTP_HDR_LEN, RtpHdrReadRtphdr(d.data(), static_cast<u32>(d.size()), &hdr));
                    EXPECT_EQ(kSsrc, hdr.ssrc);
                    u32 idx = RtpUtilSeq2Idx(rx.rec()->highestIdx, hdr.seq);
                    arrivals[idx]++;
                    Arrive(rx, idx, d.data(), static_cast<u32>(d.size()));
                }
            };
            const u32 kPackets = 100;
            for (u16 s = 0; s < kPackets; s++) {
                ASSERT_EQ(0u, Send(tx.h, { s, s * 3000u }, kKeepSeq));
            }
            transmit();
            deliver();
            // Forty ticks are more than the ten answered requests that 9 rounds allow, so the
            // sender's limit is reached before the loop runs out.
            for (u32 tick = 0; tick < 40; tick++) {
                const u32 before = nacks;
                RtpTickTask(rx.h, 10000);
                if (nacks == before) {
                    break;   // nothing missing any more
                }
                for (; nacks > before; nacks--) {
                    std::vector<u8> fb = sender.Recv();
                    RtcpPacket pkt{};
                    ASSERT_EQ(RTCP_HDR_LEN, RtpHdrReadRtcphdr(fb.data(), static_cast<u32>(fb.size()), &pkt));
                    ASSERT_EQ(RTCP_PT_RTPFB, pkt.common.pt);
                    ASSERT_EQ(RTCP_FMT_NACK, pkt.common.count);
                    u32 items = RtpHdrReadNack(fb.data(), static_cast<u32>(fb.size()), &pkt);
                    EXPECT_EQ(kSsrc, pkt.fb.mediaSsrc);
                    // With a round-trip time of 0 the clock has to move before the request is
                    // handled, so that each tick's request opens a new round.
                    EXPECT_TRUE(ClockPasses(RtpUtilMsTime()));
                    RtpLiRecvRtpFb(tx.h, 0, pkt.common.count, items, pkt.fb.nack);
                }
                nacks = before;
                transmit();
                deliver();
            }
            // The hook captures local variables by reference, so it is removed before they go out
            // of scope at the end of the case.
            g_rtcpOut = nullptr;
            const u32 rounds = RtpGetMaxAllowRtt();
            for (u32 i = 0; i < kPackets; i++) {
                if (i == c.lostForever) {
                    // the first transmission, then one per round 0 to the last allowed
                    EXPECT_EQ(1 + 1 + rounds, transmissions[i]);
                    EXPECT_EQ(0u, arrivals[i]);
                } else {
                    EXPECT_EQ(1u, arrivals[i]) << i;
                    EXPECT_LE(transmissions[i], 1 + 1 + rounds) << i;
                }
            }
            EXPECT_EQ(4u, transmissions[21]);     // asked for in three rounds
            EXPECT_EQ(2u, transmissions[11]);
        }
        RtpUtilSetProduct(0);
        g_rtt = 60;
    });
}

}  // namespace
