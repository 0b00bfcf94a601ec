// Send-rate modes, the user rate limit and the paced tick over the real
// stack: each sending session has a transport on 127.0.0.1 and a send RTP
// instance whose packets a plain socket of the test receives. The tests
// drive the tick themselves, with the elapsed time they choose; one test
// drives it on the clock while tshark captures lo.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mp_stream_pace_support.h"
#include "mp_stream_path.h"

namespace {

using mppace::Cost;
using mppace::PaceTest;
using mppace::SendSession;
using rtp_test::Lines;
using rtp_test::LoCapture;
using rtp_test::Output;

// A user whose ticks only the test drives.
StrmUser *NewUser(u32 type)
{
    StrmUser *user = StrmCheckUserById(mpstream::InitUser(type));
    mpstream::StopLayerTick();
    return user;
}

// Such a conference user in rate mode mode at kbps.
StrmUser *PacedUser(u32 mode, u32 kbps)
{
    StrmUser *user = NewUser(MP_USER_CONF);
    if (user == nullptr || StrmSetStrgyRateMode(mode) != 0 || StreamSetMaxUserBandwidth(user->id, kbps) != 0) {
        ADD_FAILURE() << "no user in mode " << mode << " at " << kbps << " kbit/s";
        return nullptr;
    }
    return user;
}

// ---- rate modes and the user's rates ----

TEST_F(PaceTest, DerivedRatesFollowTheModeAndTheBandwidth)
{
    struct Case {
        u32 mode;
        u32 bandwidth;
        u32 limit;
        u32 per10Ms;
    };
    const Case cases[] = {
        {STRM_RATE_MODE_LOOSE, 256, 384, 3072},
        {STRM_RATE_MODE_LOOSE, 257, 385, 2570},      // next row up
        {STRM_RATE_MODE_LOOSE, 1024, 1228, 4096},
        {STRM_RATE_MODE_LOOSE, 3840, 4224, 11520},
        {STRM_RATE_MODE_LOOSE, 6001, 6601, 15002},   // no bound
        {STRM_RATE_MODE_PRECISE, 3000, 3000, 10500},
        {STRM_RATE_MODE_PRECISE, 3840, 3840, 13440}, // 350 % in this row
        {STRM_RATE_MODE_PRECISE, 512, 614, 3584},
        {STRM_RATE_MODE_PRECISE, 8000, 8000, 20000},
        {STRM_RATE_MODE_STRICT, 3000, 3000, 3000},
        {STRM_RATE_MODE_STRICT, 40000, 40000, 40000},
        {STRM_RATE_MODE_NOLIMIT, 5000, 5000, 5000},  // no rows: the rate itself
        {STRM_RATE_MODE_LOOSE, 0, 0, 0},
    };
    WithLayer([&] {
        StrmUser *user = NewUser(MP_USER_CONF);
        ASSERT_NE(nullptr, user);
        for (const Case &c : cases) {
            ASSERT_EQ(0u, StrmSetStrgyRateMode(c.mode));
            user->maxBandwidth = 0;
            ASSERT_EQ(0u, StreamSetMaxUserBandwidth(user->id, c.bandwidth));
            EXPECT_EQ(c.bandwidth, user->maxBandwidth) << c.mode << " " << c.bandwidth;
            EXPECT_EQ(c.limit, user->maxBandwidthPerSec) << c.mode << " " << c.bandwidth;
            EXPECT_EQ(c.per10Ms, user->maxBandwidthPer10Ms) << c.mode << " " << c.bandwidth;
            EXPECT_EQ(c.limit, StrmStrgyMultiplierRate(c.bandwidth));
            EXPECT_EQ(c.per10Ms, StrmStrgyMultiplierRatePer10Ms(c.bandwidth));
        }
    });
}

TEST_F(PaceTest, OnlyTheFourModesAreStored)
{
    WithLayer([] {
        for (u32 mode = 0; mode < STRM_RATE_MODE_NUM; ++mode) {
            EXPECT_EQ(0u, StrmSetStrgyRateMode(mode));
            EXPECT_EQ(mode, g_RateCtrlMode);
        }
        ASSERT_EQ(0u, StrmSetStrgyRateMode(STRM_RATE_MODE_PRECISE));
        for (u32 bad : {4u, 5u, 0xFFFFFFFFu}) {
            EXPECT_EQ(1u, StrmSetStrgyRateMode(bad));
            EXPECT_EQ(STRM_RATE_MODE_PRECISE, g_RateCtrlMode);
        }
    });
}

// A zero request keeps a stored maximum; a send channel only raises it; the
// rates are derived with the mode in force when the maximum changes.
TEST_F(PaceTest, TheMaximumIsSetKeptAndRaised)
{
    struct Step {
        bool update;        // StrmUpdateMaxUserBandwidth, else StreamSetMaxUserBandwidth
        u32 mode;
        u32 bandwidth;
        u32 max;
        u32 limit;
        u32 per10Ms;
    };
    const Step steps[] = {
        {false, STRM_RATE_MODE_LOOSE, 0, 0, 0, 0},            // 0 on 0 stores 0
        {false, STRM_RATE_MODE_LOOSE, 256, 256, 384, 3072},
        {false, STRM_RATE_MODE_STRICT, 0, 256, 384, 3072},    // 0 keeps it, rates too
        {true, STRM_RATE_MODE_STRICT, 128, 256, 384, 3072},   // never lowered
        {true, STRM_RATE_MODE_STRICT, 256, 256, 384, 3072},
        {true, STRM_RATE_MODE_STRICT, 2000, 2000, 2000, 2000},
        {false, STRM_RATE_MODE_PRECISE, 1000, 1000, 1100, 4000}, // the client may lower it
    };
    WithLayer([&] {
        StrmUser *user = NewUser(MP_USER_CONF);
        ASSERT_NE(nullptr, user);
        int i = 0;
        for (const Step &s : steps) {
            ASSERT_EQ(0u, StrmSetStrgyRateMode(s.mode));
            if (s.update) {
                StrmUpdateMaxUserBandwidth(user, s.bandwidth);
            } else {
                ASSERT_EQ(0u, StreamSetMaxUserBandwidth(user->id, s.bandwidth));
            }
            EXPECT_EQ(s.max, user->maxBandwidth) << "step " << i;
            EXPECT_EQ(s.limit, user->maxBandwidthPerSec) << "step " << i;
            EXPECT_EQ(s.per10Ms, user->maxBandwidthPer10Ms) << "step " << i;
            i++;
        }
        EXPECT_EQ(1u, StreamSetMaxUserBandwidth(user->id == 1 ? 2 : 1, 512)) << "no such user";
        EXPECT_EQ(1u, StreamSetMaxUserBandwidth(99, 512));
    });
}

// ---- the paced tick ----

// A 10 ms tick lets e x P millibits of video onto the wire (headers
// included), P the user's per-10 ms rate: loose mode at 256 kbit/s has
// 3072 millibits a microsecond, 3840 bytes a tick; precise mode at 3000
// kbit/s has 10500 (350 %), 13125 bytes a tick.
TEST_F(PaceTest, ATenMillisecondTickSendsItsBudgetOfVideo)
{
    struct Case {
        u32 mode;
        u32 bandwidth;
        u32 per10Ms;
        u32 len;          // payload of each packet
        u32 perTick;      // packets that fill the budget exactly
        u32 wireBytes;    // bytes a tick puts on the wire
    };
    const Case cases[] = {
        {STRM_RATE_MODE_LOOSE, 256, 3072, 438, 8, 3840},
        {STRM_RATE_MODE_PRECISE, 3000, 10500, 483, 25, 13125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.bandwidth << " kbit/s");
        WithLayer([&] {
            StrmUser *user = PacedUser(c.mode, c.bandwidth);
            ASSERT_NE(nullptr, user);
            ASSERT_EQ(c.per10Ms, user->maxBandwidthPer10Ms);
            ASSERT_EQ(10000 * static_cast<i64>(c.per10Ms), c.perTick * Cost(c.len));
            ASSERT_EQ(static_cast<i64>(c.wireBytes) * 8000, c.perTick * Cost(c.len));
            SendSession video(user, MP_SESSION_VIDEO);
            video.Write(5 * c.perTick, c.len);
            for (int tick = 1; tick <= 3; ++tick) {
                const u32 before = video.TxBytes();
                StrmUserSendTick(user, 10000);
                EXPECT_EQ(c.perTick * c.len, video.TxBytes() - before) << "tick " << tick;
                EXPECT_EQ(c.wireBytes, (video.TxBytes() - before) / c.len * (c.len + TRANS_PKT_OVERHEAD));
            }
            EXPECT_EQ(0, user->pacing[STRM_PACE_CARRY]);
            EXPECT_EQ(0, user->pacing[STRM_PACE_BURST_COUNT]) << "never over budget";
            EXPECT_EQ(10000u, user->lastSendPassUs);
            ASSERT_TRUE(video.sink.WaitDatagrams(3 * c.perTick));
            EXPECT_EQ(3 * c.perTick, video.sink.datagrams);
            EXPECT_EQ(3 * c.perTick * c.len, video.sink.bytes);
        });
    }
}

// A tick that ends over its budget starts a burst second: until the second
// is over the ticks after it carry at most the rate limit in all, then
// nothing, and the next second starts afresh.
TEST_F(PaceTest, ABurstSecondCarriesAtMostTheRateLimit)
{
    WithLayer([] {
        StrmUser *user = PacedUser(STRM_RATE_MODE_LOOSE, 256);
        ASSERT_NE(nullptr, user);
        SendSession video(user, MP_SESSION_VIDEO);
        const u32 len = 1000;
        const i64 budget = 10000 * 3072;
        const i64 cap = 384 * 1000000LL;
        video.Write(200, len);
        std::vector<i64> sent;
        for (int tick = 0; tick < 103; ++tick) {
            const u32 before = video.TxBytes();
            StrmUserSendTick(user, 10000);
            sent.push_back((video.TxBytes() - before) / len * Cost(len));
        }
        EXPECT_GT(sent[0], budget) << "the first tick goes over its budget";
        EXPECT_LE(sent[0], budget + Cost(len));
        i64 second = 0;
        for (int t = 1; t <= 100; ++t) {
            EXPECT_LE(sent[t], budget + Cost(len)) << "tick " << t << ": the budget and the packet that crossed it";
            second += sent[t];
        }
        EXPECT_LE(second, cap) << "the ticks of the burst second";
        EXPECT_GE(second, cap - budget);
        for (int t = 20; t <= 100; ++t) {
            EXPECT_EQ(0, sent[t]) << "tick " << t << " after the rate limit was reached";
        }
        EXPECT_GT(sent[101], 0) << "a new second";
        EXPECT_EQ(2, user->pacing[STRM_PACE_BURST_COUNT]);
    });
}

// The budget of a long tick is not cut short by a 32-bit product: a second
// at 4300 kbit/s is 4.3 * 10^9 millibits.
TEST_F(PaceTest, ALongTickGetsItsWholeBudget)
{
    WithLayer([] {
        StrmUser *user = PacedUser(STRM_RATE_MODE_STRICT, 4300);
        ASSERT_NE(nullptr, user);
        SendSession video(user, MP_SESSION_VIDEO);
        const u32 len = 1200;
        video.Write(600, len);
        const i64 budget = 1000000LL * 4300;
        const u32 expected = static_cast<u32>((budget + Cost(len) - 1) / Cost(len));
        const u32 before = video.TxBytes();
        StrmUserSendTick(user, 1000000);
        EXPECT_EQ(expected, (video.TxBytes() - before) / len);
    });
}

// The layer's own loop stops with the last transport and starts again with
// the next user. Its first round takes the loop's nominal period: the time
// the loop stood still is no budget, or a port with packets queued sends it
// as one burst beyond its bit rate. What has left when the first packet is
// seen is at most what the rate carries since the start.
TEST_F(PaceTest, ALoopStartedAgainSendsNoBurstForTheTimeItStoodStill)
{
    WithLayer([] {
        using Clock = std::chrono::steady_clock;
        const u32 kbps = 1000;
        const u32 len = 1200;
        StrmUser *sender = StrmCheckUserById(mpstream::InitUser(MP_USER_WIREDLESS));
        ASSERT_NE(nullptr, sender);
        StrmUser *other = StrmCheckUserById(mpstream::InitUser(MP_USER_CONF));
        ASSERT_NE(nullptr, other);
        // a paced user notes the time of each pass: the loop has ticked
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            if (!StrmLockUser(other)) {  // the pass writes it under the user's lock
                return false;
            }
            const u32 pass = other->lastSendPassUs;
            StrmUnlockUser(other);
            return pass != 0;
        }));
        ASSERT_EQ(0u, StreamDeInitStrmUser(other->id));  // no transport is left: the loop ends
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return !mppace::ThreadRuns("RTP_SENDRECV"); }));
        SendSession video(sender, MP_SESSION_VIDEO);
        ASSERT_EQ(0u, RtpSetBandwidth(video.rtp, kbps));
        video.Write(60, len);
        // standing still for 200 ms would carry twenty packets at this rate
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Clock::time_point start = Clock::now();
        const u32 next = mpstream::InitUser(MP_USER_RDC);
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return video.TxBytes() > 0; }));
        const u32 sent = video.TxBytes() / len;
        const i64 us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        EXPECT_LE(sent * Cost(len), (us + STRM_SENDRECV_PERIOD_US) * kbps + Cost(len))
            << sent << " packets " << us << " us after the start";
        EXPECT_EQ(0u, StreamDeInitStrmUser(next));
    });
}

// RTCP and audio go out without limit on every tick, and so does all of a
// wiredless user's media on ports without a bit rate of their own, which
// leaves the mode at nolimit; with no user bandwidth a paced user's video
// waits.
TEST_F(PaceTest, WhatGoesOutWithoutLimit)
{
    struct Case {
        u32 userType;
        u32 mediaType;
        bool rtcp;
        u32 bandwidth;
        u32 expectSent;
        u32 expectMode;
    };
    const Case cases[] = {
        {MP_USER_CONF, MP_SESSION_AUDIO, false, 0, 50, STRM_RATE_MODE_LOOSE},
        {MP_USER_CONF, MP_SESSION_AUDIO, false, 64, 50, STRM_RATE_MODE_LOOSE},
        {MP_USER_CONF, MP_SESSION_VIDEO, true, 0, 50, STRM_RATE_MODE_LOOSE},
        {MP_USER_CONF, MP_SESSION_AUX, true, 0, 50, STRM_RATE_MODE_LOOSE},
        {MP_USER_WIREDLESS, MP_SESSION_VIDEO, false, 256, 50, STRM_RATE_MODE_NOLIMIT},
        {MP_USER_WIREDLESS, MP_SESSION_AUX, false, 0, 50, STRM_RATE_MODE_NOLIMIT},
        {MP_USER_WIREDLESS, MP_SESSION_AUDIO, true, 0, 50, STRM_RATE_MODE_NOLIMIT},
        {MP_USER_SCREEN, MP_SESSION_VIDEO, false, 0, 0, STRM_RATE_MODE_LOOSE},
        {MP_USER_CONF, MP_SESSION_AUX, false, 0, 0, STRM_RATE_MODE_LOOSE},
    };
    WithLayer([&] {
        for (const Case &c : cases) {
            StrmUser *user = NewUser(c.userType);
            ASSERT_NE(nullptr, user);
            ASSERT_EQ(0u, StreamSetMaxUserBandwidth(user->id, c.bandwidth));
            {
                SendSession s(user, c.mediaType, c.rtcp);
                s.Write(50, 1200);
                ASSERT_EQ(0u, StrmSetStrgyRateMode(STRM_RATE_MODE_STRICT));
                const u32 before = s.TxBytes();
                StrmUserSendTick(user, 10000);
                EXPECT_EQ(c.expectSent, (s.TxBytes() - before) / 1200) << c.userType << " " << c.mediaType << " " << c.rtcp;
                EXPECT_EQ(c.expectMode, g_RateCtrlMode) << c.userType;
                EXPECT_TRUE(s.sink.WaitDatagrams(c.expectSent));
            }
            ASSERT_EQ(0u, StreamDeInitStrmUser(user->id));
        }
    });
}

// A wiredless user has no user budget, but each of its video and aux ports
// holds the bit rate its channel set: over ticks of 10 ms no more leaves
// than that rate carries, give or take the packet that crosses it. Audio,
// and a port whose channel set no rate, send everything queued.
TEST_F(PaceTest, AWiredlessUsersVideoAndAuxPortsHoldTheirChannelsBitRate)
{
    struct Case {
        u32 mediaType;
        u32 kbps;  // the channel's bit rate, 0: none set
    };
    const Case cases[] = {
        {MP_SESSION_VIDEO, 1000}, {MP_SESSION_AUX, 1000}, {MP_SESSION_VIDEO, 4096},
        {MP_SESSION_AUDIO, 1000}, {MP_SESSION_VIDEO, 0},
    };
    const u32 len = 1200;
    const u32 queued = 200;
    const int ticks = 20;
    WithLayer([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "media type " << c.mediaType << " at " << c.kbps << " kbit/s");
            StrmUser *user = NewUser(MP_USER_WIREDLESS);
            ASSERT_NE(nullptr, user);
            {
                SendSession s(user, c.mediaType);
                if (c.kbps != 0) {
                    ASSERT_EQ(0u, RtpSetBandwidth(s.rtp, c.kbps));
                }
                s.Write(queued, len);
                const u32 before = s.TxBytes();
                for (int t = 0; t < ticks; ++t) {
                    StrmUserSendTick(user, 10000);
                }
                const u32 sent = (s.TxBytes() - before) / len;
                if (c.mediaType == MP_SESSION_AUDIO || c.kbps == 0) {
                    EXPECT_EQ(queued, sent);
                } else {
                    const i64 carried = ticks * 10000LL * c.kbps;
                    EXPECT_LE(sent * Cost(len), carried + Cost(len));
                    EXPECT_GE(sent * Cost(len), carried - Cost(len));
                }
                EXPECT_EQ(STRM_RATE_MODE_NOLIMIT, g_RateCtrlMode);
                EXPECT_TRUE(s.sink.WaitDatagrams(sent));
            }
            ASSERT_EQ(0u, StreamDeInitStrmUser(user->id));
        }
    });
}

// What a wiredless user's burst port at kbps may owe beyond one tick's rate.
i64 WiredlessAllowance(u32 kbps)
{
    return TransBurstAllowance(kbps, kbps * STRM_WIREDLESS_BURST_FACTOR);
}

// Runs body on a session of mediaType of a new wiredless user whose channel
// has kbps as its bit rate, then ends the user.
void OnWiredlessChannel(u32 mediaType, u32 kbps, const std::function<void(StrmUser *, SendSession &)> &body)
{
    StrmUser *user = NewUser(MP_USER_WIREDLESS);
    ASSERT_NE(nullptr, user);
    {
        SendSession s(user, mediaType);
        ASSERT_EQ(0u, StrmSetChannelRtpBandwidth(s.rtp, user, MP_STRM_NO(mediaType, MP_DIR_SEND, 0), kbps));
        body(user, s);
    }
    ASSERT_EQ(0u, StreamDeInitStrmUser(user->id));
}

// A wiredless user's video and aux channels, given their bit rate, let a
// picture leave in the tick it was queued, and still hold the channel's
// rate over a second of 2 ms ticks, give or take the allowance; audio keeps
// no limit.
TEST_F(PaceTest, AWiredlessUsersPictureLeavesAtOnceAndTheRateHoldsOverTime)
{
    const u32 kbps = 4096;
    const u32 len = 1200;
    const u32 picture = 14;      // 17 KB: a picture of a busy screen at this rate
    const u32 tickUs = 2000;     // the send/receive thread's tick
    const int ticks = 500;       // one second
    const u32 queued = 600;      // more than a second carries
    const u32 mediaTypes[] = {MP_SESSION_VIDEO, MP_SESSION_AUX};
    WithLayer([&] {
        for (u32 mediaType : mediaTypes) {
            SCOPED_TRACE(testing::Message() << "media type " << mediaType);
            OnWiredlessChannel(mediaType, kbps, [&](StrmUser *user, SendSession &s) {
                s.Write(picture, len);
                const u32 before = s.TxBytes();
                StrmUserSendTick(user, tickUs);
                EXPECT_EQ(picture, (s.TxBytes() - before) / len);
                // What the burst sent is owed: the next ticks wait for it.
                for (int t = 0; t < 20; ++t) {
                    StrmUserSendTick(user, tickUs);
                }
                s.Write(queued, len);
                const u32 start = s.TxBytes();
                for (int t = 0; t < ticks; ++t) {
                    StrmUserSendTick(user, tickUs);
                }
                const i64 carried = static_cast<i64>(ticks) * tickUs * kbps;
                const i64 allowance = WiredlessAllowance(kbps);
                const i64 sent = static_cast<i64>((s.TxBytes() - start) / len) * Cost(len);
                EXPECT_LE(sent, carried + allowance + Cost(len));
                EXPECT_GE(sent, carried - allowance - Cost(len));
                EXPECT_TRUE(s.sink.WaitDatagrams(picture));
            });
        }
    });
}

// Pictures of a share at 20 a second whose sizes swing around the channel's
// rate (0.6 to 1.4 times 50 ms of it, up to two ticks of burst): each leaves
// within two 2 ms ticks of being queued, never waiting for the first part's
// debt to be paid.
TEST_F(PaceTest, AWiredlessUsersPictureLeavesWithinTwoTicks)
{
    struct Case {
        u32 mediaType;
        u32 kbps;
    };
    const Case cases[] = {{MP_SESSION_VIDEO, 1000}, {MP_SESSION_VIDEO, 4096}, {MP_SESSION_AUX, 4096},
                          {MP_SESSION_VIDEO, 12000}};
    const u32 len = 1200;
    const u32 tickUs = 2000;
    const int perPicture = 25;                    // ticks: 20 pictures a second
    const double swing[] = {0.6, 1.0, 1.4, 1.0};  // of the rate's share of a picture
    WithLayer([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "media type " << c.mediaType << " at " << c.kbps << " kbit/s");
            OnWiredlessChannel(c.mediaType, c.kbps, [&](StrmUser *user, SendSession &s) {
                const i64 share = static_cast<i64>(perPicture) * tickUs * c.kbps;  // 50 ms of the rate
                u32 written = s.TxBytes() / len;
                u32 total = 0;
                for (int p = 0; p < 20; ++p) {
                    const u32 n = static_cast<u32>(swing[p % 4] * static_cast<double>(share) / Cost(len));
                    s.Write(n, len);
                    written += n;
                    total += n;
                    int ticks = 0;
                    while (s.TxBytes() / len < written && ticks < perPicture) {
                        StrmUserSendTick(user, tickUs);
                        ++ticks;
                    }
                    EXPECT_LE(ticks, 2) << "picture " << p << " of " << n << " packets";
                    for (; ticks < perPicture; ++ticks) {
                        StrmUserSendTick(user, tickUs);
                    }
                    s.sink.Drain();
                }
                EXPECT_TRUE(s.sink.WaitDatagrams(total));
            });
        }
    });
}

// Pictures at half as much again as the channel's rate, the queue kept
// from running dry: over every second of 2 ms ticks (sliding by one tick)
// the port sends its rate's share plus at most the allowance and the packet
// that crosses it, and no less than its share less the allowance; over every
// two seconds less than 1.1 times the rate.
TEST_F(PaceTest, AWiredlessUsersSecondsHoldTheRateWithinTheAllowance)
{
    const u32 rates[] = {1000, 4096, 12000};
    const u32 len = 1200;
    const u32 tickUs = 2000;
    const int perPicture = 25;
    const int ticks = 2000;  // four seconds
    const int second = 500;
    WithLayer([&] {
        for (u32 kbps : rates) {
            SCOPED_TRACE(testing::Message() << kbps << " kbit/s");
            const i64 allowance = WiredlessAllowance(kbps);
            EXPECT_GT(allowance, 0);
            EXPECT_LT(allowance, 100000LL * kbps) << "a tenth of a second of the rate";
            OnWiredlessChannel(MP_SESSION_VIDEO, kbps, [&](StrmUser *user, SendSession &s) {
                const u32 picture = static_cast<u32>(1.5 * perPicture * tickUs * kbps / Cost(len));
                std::vector<i64> sentBy{0};  // cost sent by the end of each tick
                const u32 start = s.TxBytes();
                u32 written = 0;
                for (int t = 0; t < ticks; ++t) {
                    if (t % perPicture == 0 && written - (s.TxBytes() - start) / len < picture) {
                        s.Write(picture, len);
                        written += picture;
                    }
                    StrmUserSendTick(user, tickUs);
                    sentBy.push_back(static_cast<i64>((s.TxBytes() - start) / len) * Cost(len));
                    s.sink.Drain();
                }
                const i64 share = static_cast<i64>(second) * tickUs * kbps;
                for (int t = second; t <= ticks; ++t) {
                    const i64 sent = sentBy[t] - sentBy[t - second];
                    ASSERT_LE(sent, share + allowance + Cost(len)) << "the second ending at tick " << t;
                    if (t >= 2 * second) {  // the queue has filled
                        ASSERT_GE(sent, share - allowance - Cost(len)) << "the second ending at tick " << t;
                        ASSERT_LT(sentBy[t] - sentBy[t - 2 * second], 2 * share * 11 / 10) << "two seconds to " << t;
                    }
                }
            });
        }
    });
}

// A tick that comes late (a busy machine) carries its rate's share of its
// time, or one tick's burst when that is more, never its burst rate over all
// of it: over a run of late ticks the channel's rate holds within the
// allowance the port may owe, neither more nor less.
TEST_F(PaceTest, AWiredlessUsersLateTickCarriesItsRatesShareNotABurstOfItsWholeTime)
{
    const u32 kbps = 4096;
    const u32 len = 1200;
    const u32 tickUs = 2000;   // the send/receive thread's tick
    const u32 queued = 600;    // more than the run carries
    const u32 lateTicks[] = {27000, 50000, 80000};
    WithLayer([&] {
        for (u32 lateUs : lateTicks) {
            SCOPED_TRACE(testing::Message() << "ticks of " << lateUs << " us");
            OnWiredlessChannel(MP_SESSION_VIDEO, kbps, [&](StrmUser *user, SendSession &s) {
                s.Write(queued, len);
                // On time first, so that a burst went out and is owed.
                for (int t = 0; t < 50; ++t) {
                    StrmUserSendTick(user, tickUs);
                }
                const i64 burst = static_cast<i64>(tickUs) * kbps * STRM_WIREDLESS_BURST_FACTOR;
                const i64 share = static_cast<i64>(lateUs) * kbps;
                const int ticks = static_cast<int>(800000 / lateUs);
                const u32 start = s.TxBytes();
                for (int t = 0; t < ticks; ++t) {
                    const u32 before = s.TxBytes();
                    StrmUserSendTick(user, lateUs);
                    const i64 sent = static_cast<i64>((s.TxBytes() - before) / len) * Cost(len);
                    ASSERT_LE(sent, std::max(burst, share) + Cost(len)) << "tick " << t;
                }
                const i64 carried = static_cast<i64>(ticks) * share;
                const i64 sent = static_cast<i64>((s.TxBytes() - start) / len) * Cost(len);
                EXPECT_LE(sent, carried + WiredlessAllowance(kbps) + Cost(len));
                EXPECT_GE(sent, carried - WiredlessAllowance(kbps) - Cost(len));
            });
        }
    });
}

// ---- send gates of the queue send ----

TEST_F(PaceTest, SendGatesOfServerDrivenStreams)
{
    WithLayer([] {
        const u32 conf = mpstream::InitUser(MP_USER_BYOM);
        const u32 screen = mpstream::InitUser(MP_USER_SCREEN);
        const u32 video = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
        const u32 aux = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 2);
        const u32 audio = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 3);
        const u32 screenVideo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 4);
        for (u32 strmNo : {video, aux, audio}) {
            ASSERT_EQ(0u, StreamAddStrmToUser(conf, strmNo));
        }
        ASSERT_EQ(0u, StreamAddStrmToUser(screen, screenVideo));
        ASSERT_EQ(STRM_PRODUCT_PROJECTION, RtpUtilGetProduct());

        struct Readable {
            u32 strmNo;
            u32 expected;
        };
        for (const Readable &r : {Readable{MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 9), 0}, Readable{video, 1},
                                  Readable{screenVideo, 0}}) {
            EXPECT_EQ(r.expected, StrmStreamQueueReadable(r.strmNo)) << std::hex << r.strmNo;
        }
        ASSERT_EQ(0u, StreamEnableStrm(screenVideo));
        EXPECT_EQ(1u, StrmStreamQueueReadable(screenVideo)) << "an enabled channel";

        // On the 2 ms tick a video or aux queue is read once its share of
        // elapsed time passes 10 ms; audio, unknown streams and long ticks
        // always.
        struct Due {
            u32 strmNo;
            u32 elapsed;
            u32 expected;
        };
        const Due steps[] = {
            {video, 2000, 0}, {video, 2000, 0}, {video, 2000, 0}, {video, 2000, 0}, {video, 2000, 0},
            {video, 2000, 1}, {video, 2000, 0}, {video, 9001, 1}, {aux, 9000, 0}, {aux, 1001, 1},
            {audio, 1, 1}, {MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 9), 1, 1},
        };
        int i = 0;
        for (const Due &d : steps) {
            EXPECT_EQ(d.expected, StrmStreamSendDue(d.strmNo, d.elapsed)) << "step " << i++;
        }
        RtpUtilSetProduct(STRM_PRODUCT_DEFAULT);
        EXPECT_EQ(1u, StrmStreamSendDue(aux, 1)) << "the 10 ms timer drives the tick";
    });
}

// ---- on the wire ----

struct Frame {
    double at;
    u32 len;
};

// The send loop of the test: every 10 ms at the soonest, the transports'
// tick and the user's tick with the elapsed time measured, the video queue
// kept full. The largest elapsed time given is kept; tickEnds gets the
// number of video packets sent from the start to the end of each tick (a
// tick sends on the calling thread, so these bound each tick's packets on
// the wire, however close a late tick comes to the one before).
u32 DriveTicks(StrmUser *user, SendSession &video, u32 len, std::chrono::milliseconds duration,
               std::vector<u64> *tickEnds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + duration;
    auto prev = Clock::now() - std::chrono::milliseconds(10);
    const u32 first = video.TxBytes();
    u64 written = 0;
    u32 maxElapsed = 0;
    while (Clock::now() < end) {
        std::this_thread::sleep_until(prev + std::chrono::milliseconds(10));
        const auto now = Clock::now();
        const u32 elapsed =
            static_cast<u32>(std::chrono::duration_cast<std::chrono::microseconds>(now - prev).count());
        prev = now;
        const u64 sent = video.TxBytes() / len;
        if (written - sent < 100) {
            video.Write(static_cast<u32>(100 - (written - sent)), len);
            written += 100 - (written - sent);
        }
        StrmTransportTicks(elapsed);
        EXPECT_TRUE(StrmLockUser(user));
        StrmUserSendTick(user, elapsed);
        StrmUnlockUser(user);
        tickEnds->push_back((video.TxBytes() - first) / len);
        maxElapsed = elapsed > maxElapsed ? elapsed : maxElapsed;
        video.sink.Drain();
    }
    return maxElapsed;
}

// tshark on lo sees the paced video of a user in precise mode at 3 and at
// 8 Mbit/s: no tick's burst above its budget (e x the per-10 ms rate, plus
// the packet that crosses it), and over whole burst seconds a mean rate
// within 5 % of the target.
TEST_F(PaceTest, TsharkSeesTheTickBudgetAndTheTargetRate)
{
    NUVI_ASSERT_PEER("tshark");
    for (const u32 target : {3000u, 8000u}) {
        WithLayer([&] {
            StrmUser *user = PacedUser(STRM_RATE_MODE_PRECISE, target);
            ASSERT_NE(nullptr, user);
            ASSERT_EQ(target, user->maxBandwidthPerSec);
            const u32 per10Ms = user->maxBandwidthPer10Ms;
            SendSession video(user, MP_SESSION_VIDEO);
            const std::string file = tmp.path() + "/pace" + std::to_string(target) + ".pcap";
            LoCapture cap(file, "udp dst port " + std::to_string(video.sink.port),
                          tmp.path() + "/tshark" + std::to_string(target) + ".log");
            if (!cap.Probed("start")) {
                FAIL() << "tshark cannot capture on lo (it needs root or the capture capability): " << cap.Output();
            }
            const u32 len = 1200;
            std::vector<u64> tickEnds;
            const u32 maxElapsed = DriveTicks(user, video, len, std::chrono::milliseconds(3300), &tickEnds);
            ASSERT_TRUE(cap.Probed("finish")) << cap.Output();
            ASSERT_EQ(0, cap.Stop()) << cap.Output();

            std::vector<Frame> frames;
            std::stringstream fields(Output("tshark -r " + file + " -Y udp.dstport==" + std::to_string(video.sink.port) +
                                            " -T fields -e frame.time_relative -e frame.len 2>/dev/null"));
            Frame f{};
            while (fields >> f.at >> f.len) {
                frames.push_back(f);
            }
            ASSERT_GT(frames.size(), 100u);
            EXPECT_EQ(len + TRANS_PKT_OVERHEAD, frames[0].len) << "frame.len counts what the transport counts";
            // Every datagram decodes as RTP, none malformed.
            const std::string asRtp = "tshark -r " + file + " -d udp.port==" + std::to_string(video.sink.port) + ",rtp";
            EXPECT_EQ(frames.size(), Lines(Output(asRtp + " -Y rtp -T fields -e rtp.seq 2>/dev/null")).size());
            EXPECT_EQ(0u, Lines(Output(asRtp + " -Y _ws.malformed 2>/dev/null")).size());

            // The wire holds every packet sent, in the order sent; each tick's
            // frames, as the sender counted them, stay within its budget.
            ASSERT_FALSE(tickEnds.empty());
            ASSERT_EQ(tickEnds.back(), frames.size()) << "tshark saw every packet sent";
            const double budgetBytes = static_cast<double>(maxElapsed) * per10Ms / TRANS_COST_UNIT;
            u64 largest = 0;
            size_t at = 0;
            for (const u64 tickEnd : tickEnds) {
                u64 burst = 0;
                for (; at < tickEnd; ++at) {
                    burst += frames[at].len;
                }
                largest = burst > largest ? burst : largest;
            }
            EXPECT_LE(largest, budgetBytes + len + TRANS_PKT_OVERHEAD)
                << target << " kbit/s, largest tick " << maxElapsed << " us";
            std::vector<size_t> seconds;   // first frames of the burst seconds
            for (size_t i = 0; i < frames.size(); ++i) {
                const double gap = i == 0 ? 1.0 : frames[i].at - frames[i - 1].at;
                if (gap > 0.15) {
                    seconds.push_back(i);
                }
            }
            ASSERT_GE(seconds.size(), 3u) << "whole burst seconds captured at " << target;
            u64 bytes = 0;
            for (size_t i = seconds.front(); i < seconds.back(); ++i) {
                bytes += frames[i].len;
            }
            const double span = frames[seconds.back()].at - frames[seconds.front()].at;
            const double kbps = static_cast<double>(bytes) * 8 / 1000 / span;
            EXPECT_NEAR(target, kbps, target * 0.05) << "over " << span << " s";
        });
    }
}

}  // namespace
