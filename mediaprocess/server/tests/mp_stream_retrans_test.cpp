// The line retransmission control and its FEC loss report over the real
// stream layer: a user's send streams get their RTP and RTCP instances from
// the layer's own channel and address operations on loopback UDP; the loss
// the far end reports and the round-trip time reach the decision through
// the RTP stack's report-block handling and the RTCP instance's record, and
// its FEC requests (event 6) are taken from the session notify callback.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "aud_test_ssh.h"
#include "mediaprocess_debug.h"
#include "mp_server_calls.h"
#include "mp_stream_bd.h"
#include "mp_server_test_support.h"
#include "mp_stream_bw_support.h"
#include "mp_stream_path_fixture.h"
#include "mp_stream_strgy.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_loopback_support.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"

namespace {

using mpbw::Event;

const u32 kVideoSend0 = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
const u32 kVideoSend1 = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
const u32 kVideoRecv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 2);
const u32 kAuxSend = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 0);
const u32 kAudioSend0 = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 0);
const u32 kAudioSend1 = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 1);

// Loss fractions of a report block (x/256) and the send loss each gives.
const u32 kLoss0p3 = 1;     // 0.3 %
const u32 kLoss0p7 = 2;     // 0.7 %
const u32 kLoss5 = 13;      // 5.0 %
const u32 kLoss10 = 26;     // 10.1 %
const u32 kLoss25 = 64;     // 25.0 %
const u32 kLoss30 = 77;     // 30.0 %
const u32 kLoss50 = 128;    // 50.0 %

// Runs body in a child with the layer started; events and traces are kept
// with the data they point at, the traces of the info level switched on.
void InLayer(const std::function<void()> &body)
{
    mppath::ChildOptions opt;
    opt.callback = mpbw::EventCallback;
    mppath::InPathChild(
        [&](mp_test::LogFixture *) {
            g_strm.sockCfg.dbgTrace = mpbw::TraceHook;
            g_strm.sockCfg.traceSwitch[mpbw::kTraceInfo] = 1;
            mpbw::ClearRecords();
            body();
        },
        opt);
}

// Binds the stream's local RTP or RTCP address to a free port of 127.0.0.1.
u32 Bind(u32 userId, u32 strmNo, u16 *port, bool rtcp)
{
    for (int tries = 0; tries < 20; ++tries) {
        *port = rtp_test::FreePort();
        StrmBindAddrReq req{};
        req.userId = userId;
        req.strmNo = strmNo;
        req.port = port;
        req.recvMode = 1;
        snprintf(req.ip, sizeof(req.ip), "127.0.0.1");
        if ((rtcp ? StreamSsnBindLoalRtcpAddr(&req) : StreamSsnBindLoalRtpAddr(&req)) == 0) {
            return 0;
        }
    }
    return 1;
}

using rtp_test::RtcpRec;
using rtp_test::RtpRec;

// A stream of a user as the server's configuration builds it: its RTP
// channel, its RTCP item towards its own peer, local RTP and RTCP ports of
// 127.0.0.1 and the peer as remote; enabled.
struct Stream {
    u32 strmNo;
    u32 userId;
    rtp_test::UdpPeer peer;   // the far end
    u16 rtpPort = 0;
    u16 rtcpPort = 0;

    Stream(u32 user, u32 number, u32 kbps) : strmNo(number), userId(user)
    {
        EXPECT_EQ(0u, StreamAddStrmToUser(user, strmNo));
        EXPECT_EQ(0u, StreamCreateRtpChannel(strmNo));
        EXPECT_EQ(0u, StreamSsnCreateRtcpByTxAddr(user, strmNo, "127.0.0.1", peer.port, 0));
        EXPECT_EQ(0u, Bind(user, strmNo, &rtpPort, false));
        EXPECT_EQ(0u, Bind(user, strmNo, &rtcpPort, true));
        EXPECT_EQ(0u, StreamSetMaxBandwidth(strmNo, kbps));
        EXPECT_EQ(0u, StreamSsnSetRtpRmtAddr(user, strmNo, peer.port, "127.0.0.1"));
        EXPECT_EQ(0u, StreamSsnSetRtcpRmtAddr(user, strmNo, peer.port, "127.0.0.1"));
        EXPECT_EQ(0u, StreamEnableStrm(strmNo));
        EXPECT_NE(0u, rtp());
        EXPECT_NE(0u, rtcp());
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    StrmChannel *ch() const { return StrmCheckChannelByStrmNo(strmNo); }
    u32 rtp() const { return ch() != nullptr ? static_cast<u32>(ch()->rtp) : 0; }
    u32 rtcp() const { return ch() != nullptr ? static_cast<u32>(ch()->rtcp) : 0; }

    // Sends a few packets, so that the stream counts as sending.
    void Send()
    {
        mppath::ClientBuffers in(3, 1, 300);
        ASSERT_EQ(0u, StrmWriteData(strmNo, in.data(), in.size()));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            RtpNetworkInfo info{};
            return RtpGetNetworkInfo(rtp(), &info, STRM_INFO_LOSS_SECONDS) != 0 && info.packets != 0;
        }));
    }
    // The far end's report block about this stream: fraction/256 lost.
    void ReportLoss(u32 fraction) const
    {
        RtpReportBlock b{};
        b.ssrc = RtpGetSSRC(rtp());
        b.lost = fraction << 24;
        ASSERT_EQ(0u, RtpLiRecvSrcList(rtp(), &b));
    }
    // The round-trip time of the stream's RTCP instance.
    void SetRtt(u32 ms) const
    {
        (void)OsMutexLock(&g_strm.lock);
        RtcpRec(rtcp())->RTT = ms;
        (void)OsMutexUnLock(&g_strm.lock);
    }
    u32 MaxRetrans() const { return RtpRec(rtp())->maxRetrans; }
};

StrmUser *User(u32 id)
{
    return StrmCheckUserById(id);
}

// Stops the user's once-a-second decision, so that a case makes every
// decision itself; earlier decisions saw no loss.
void StopTimer(u32 userId)
{
    ASSERT_TRUE(mpstream::RunOnStreamTask([userId] {
        (void)OsMutexLock(&g_strm.lock);
        StrmStopTimer(&User(userId)->lineRetrans.timer);
        (void)OsMutexUnLock(&g_strm.lock);
    }));
    ASSERT_TRUE(mpstream::RunOnStreamTask([] {}));  // one posted just before
}

// Runs body in a layer started as InLayer does, for a conference user whose
// once-a-second decision is stopped (see StopTimer).
void InDecidingLayer(const std::function<void(u32 user)> &body)
{
    InLayer([&] {
        const u32 user = mppath::InitUser(MP_USER_CONF);
        ASSERT_NO_FATAL_FAILURE(StopTimer(user));
        body(user);
    });
}

// One decision of the user; the FEC requests it raised.
std::vector<Event> Decide(u32 userId)
{
    mpbw::ClearRecords();
    StrgyRetransAdjust(&User(userId)->lineRetrans);
    std::vector<Event> fec;
    for (const Event &e : mpbw::Events()) {
        if (e.id == STREAM_NOTIFY_FEC_REQUEST) {
            fec.push_back(e);
        }
    }
    return fec;
}

const StrgyFecLostEntry *Entry(u32 strmNo)
{
    for (u32 i = 0; i < g_strgyFecLostRecord.txnum; ++i) {
        if (g_strgyFecLostRecord.entries[i].channel.strmNo == strmNo) {
            return &g_strgyFecLostRecord.entries[i];
        }
    }
    return nullptr;
}

void SvcUser(u32 userId, u32 strmNo, u32 budgetKbps)
{
    MediaProcessUserParam param{};
    param.bandwidthDetect = 1;
    ASSERT_EQ(0u, StreamSetUserParam(userId, &param));
    ASSERT_NE(nullptr, User(userId)->bandDetect);
    ASSERT_EQ(0u, StreamStrgyEnableSvcMode(strmNo, 1));
    // The budget as the strict mode gives it (every kbit/s counts once); the
    // send tick sets its own mode under the same lock.
    (void)OsMutexLock(&g_strm.lock);
    const u32 mode = StrmSetStrgyRateMode(STRM_RATE_MODE_STRICT);
    const u32 set = StreamSetMaxUserBandwidth(userId, budgetKbps);
    const u32 budget = User(userId)->maxBandwidthPerSec;
    (void)OsMutexUnLock(&g_strm.lock);
    ASSERT_EQ(0u, mode);
    ASSERT_EQ(0u, set);
    ASSERT_EQ(budgetKbps, budget);
}

class StreamRetransTest : public ::testing::Test {};

// ---- the AVC decision ----

// n = 200 / (rtt + 60), at least 1, becomes the instance's maximum
// retransmission number; the residual loss follows the NACK switch and the
// send anti-loss level. The acceptance: 140 ms gives n = 1, and 10 %
// with NACK and n = 3 leaves 0.1 %.
TEST_F(StreamRetransTest, AvcDecisionSetsRetransmissionsByRttAndReportsResidualLoss)
{
    struct Case {
        const char *what;
        u32 rtt;
        u32 fraction;
        u8 nack;
        u32 clientAntiLoss;   // as the client gives it; 0xFF: none given
        u32 n;
        float residual;
    };
    const Case cases[] = {
        {"0 ms: three copies, 10 % leaves 0.1 %", 0, kLoss10, 1, 0xFF, 3, 0.10303f},
        {"6 ms still three", 6, kLoss10, 1, 0xFF, 3, 0.10303f},
        {"7 ms: two", 7, kLoss10, 1, 0xFF, 2, 1.0201f},
        {"140 ms: one copy", 140, kLoss10, 1, 0xFF, 1, 10.1f},
        {"a long round trip never goes below one", 900, kLoss10, 1, 0xFF, 1, 10.1f},
        {"NACK off: the loss stays", 0, kLoss10, 0, 0xFF, 3, 10.1f},
        {"anti-loss 3 keeps a loss of 25 %", 0, kLoss25, 1, 2, 3, 25.0f},
        {"anti-loss 3 below 20 % is computed", 0, kLoss10, 1, 2, 3, 0.10303f},
        {"anti-loss 2 at 25 % is computed", 0, kLoss25, 1, 1, 3, 1.5625f},
        {"a residual of 0.0049 % is reported as computed", 40, kLoss0p7, 1, 0xFF, 2, 0.0049f},
        {"a residual of 0.0009 % is reported as computed", 40, kLoss0p3, 1, 0xFF, 2, 0.0009f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InDecidingLayer([&](u32 user) {
            Stream video(user, kVideoSend0, 1000);
            ASSERT_EQ(0u, StreamSsnEnableRetrans(user, MP_SESSION_VIDEO, c.nack, 1, 0));
            if (c.clientAntiLoss != 0xFF) {
                ASSERT_EQ(0u, StreamStrgySetAutoDownAntiLossAlg(kVideoSend0, c.clientAntiLoss));
            }
            ASSERT_NO_FATAL_FAILURE(video.Send());
            video.ReportLoss(c.fraction);
            video.SetRtt(c.rtt);
            const std::vector<Event> fec = Decide(user);
            ASSERT_EQ(1u, fec.size());
            EXPECT_EQ(kVideoSend0, fec[0].strmNo);
            EXPECT_NEAR(c.residual, fec[0].fecLoss, c.residual * 1e-3f);
            EXPECT_EQ(0u, fec[0].fecConstLost);
            EXPECT_EQ(c.n, video.MaxRetrans());
            ASSERT_EQ(1u, g_strgyFecLostRecord.txnum);
            const StrgyFecLostEntry *e = Entry(kVideoSend0);
            ASSERT_NE(nullptr, e);
            EXPECT_EQ(video.rtp(), static_cast<u32>(e->channel.rtp));
            EXPECT_FLOAT_EQ(static_cast<float>(c.n), e->channel.maxRetransNum);
            EXPECT_FLOAT_EQ(fec[0].fecLoss, e->lostRate);
            EXPECT_EQ(c.nack != 0 ? 0u : 1u, e->channel.arq) << "the ARQ switch counts while NACK is off";
            EXPECT_EQ(1u, mpbw::TracesWith("notify stm 0x10100 fec constLostNum 0 lossRate"));
        });
    }
}

// Video channels then aux channels, each with the loss of its media; the aux
// loss is at least the video loss; a channel without an RTP instance is
// left out.
TEST_F(StreamRetransTest, AvcDecisionCoversVideoThenAuxWithTheAuxLossAtLeastTheVideoLoss)
{
    InDecidingLayer([](u32 user) {
        Stream aux(user, kAuxSend, 500);
        Stream video(user, kVideoSend0, 1000);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, kVideoSend1));   // no RTP instance
        ASSERT_EQ(0u, StreamSsnEnableRetrans(user, MP_SESSION_VIDEO, 0, 0, 0));
        ASSERT_EQ(0u, StreamSsnEnableRetrans(user, MP_SESSION_AUX, 0, 0, 0));
        ASSERT_NO_FATAL_FAILURE(video.Send());
        ASSERT_NO_FATAL_FAILURE(aux.Send());
        struct Case {
            const char *what;
            u32 video;
            u32 aux;
            float videoLoss;
            float auxLoss;
        };
        // The window keeps the worst, so the rows only ever rise.
        const Case cases[] = {{"aux below video takes the video loss", kLoss5, 0, 5.0f, 5.0f},
                              {"aux above video keeps its own", kLoss5, kLoss25, 5.0f, 25.0f}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            video.ReportLoss(c.video);
            aux.ReportLoss(c.aux);
            const std::vector<Event> fec = Decide(user);
            ASSERT_EQ(2u, fec.size());
            EXPECT_EQ(kVideoSend0, fec[0].strmNo);
            EXPECT_FLOAT_EQ(c.videoLoss, fec[0].fecLoss);
            EXPECT_EQ(kAuxSend, fec[1].strmNo);
            EXPECT_FLOAT_EQ(c.auxLoss, fec[1].fecLoss);
            EXPECT_FLOAT_EQ(c.videoLoss, g_strgyFecLostRecord.vidLost);
            EXPECT_FLOAT_EQ(c.auxLoss, g_strgyFecLostRecord.auxLost);
            EXPECT_EQ(2u, g_strgyFecLostRecord.txnum);
        }
    });
}

// A user may send on 34 video and 34 aux channels; every one gets its
// request, the record keeps the first 34.
TEST_F(StreamRetransTest, AvcDecisionBeyondTheRecordsEntriesStillRequestsFec)
{
    InDecidingLayer([](u32 user) {
        std::vector<u32> streams = mpstream::StrmNos(MP_SESSION_VIDEO, MP_DIR_SEND, 0, STRM_CHANNEL_NUM);
        streams.push_back(kAuxSend);
        for (u32 strmNo : streams) {
            ASSERT_EQ(0u, StreamAddStrmToUser(user, strmNo));
            ASSERT_EQ(0u, StreamCreateRtpChannel(strmNo));
        }
        const std::vector<Event> fec = Decide(user);
        ASSERT_EQ(streams.size(), fec.size());
        EXPECT_EQ(kAuxSend, fec.back().strmNo);
        EXPECT_EQ(STRGY_RETRANS_CHANNEL_MAX, g_strgyFecLostRecord.txnum);
        EXPECT_EQ(nullptr, Entry(kAuxSend));
        char text[16384] = "";
        (void)StrgyPrintFecLostRecord(text, sizeof(text));
        EXPECT_NE(nullptr, strstr(text, "txnum:34\n\r"));
    });
}

// The loss of a second is the worst of the last 15.
TEST_F(StreamRetransTest, LossWindowKeepsTheWorstOfFifteenSeconds)
{
    InDecidingLayer([](u32 user) {
        Stream video(user, kVideoSend0, 1000);
        Stream aux(user, kAuxSend, 500);
        ASSERT_NO_FATAL_FAILURE(video.Send());
        ASSERT_NO_FATAL_FAILURE(aux.Send());
        const u32 before = User(user)->lineRetrans.count;
        aux.ReportLoss(kLoss25);
        video.ReportLoss(kLoss30);
        (void)Decide(user);
        EXPECT_FLOAT_EQ(30.0f, g_strgyFecLostRecord.vidLost);
        EXPECT_FLOAT_EQ(30.0f, g_strgyFecLostRecord.auxLost);
        video.ReportLoss(kLoss5);
        for (int second = 2; second <= 15; ++second) {
            (void)Decide(user);
            ASSERT_FLOAT_EQ(30.0f, g_strgyFecLostRecord.vidLost) << second;
        }
        (void)Decide(user);
        EXPECT_FLOAT_EQ(5.0f, g_strgyFecLostRecord.vidLost) << "the 30 % left the window";
        EXPECT_FLOAT_EQ(25.0f, g_strgyFecLostRecord.auxLost);
        EXPECT_EQ(before + 16u, User(user)->lineRetrans.count) << "the count keeps growing";
    });
}

// The longest run of consecutive losses of the current second goes with
// each request.
TEST_F(StreamRetransTest, FecRequestCarriesTheLongestLossRunOfTheSecond)
{
    InDecidingLayer([](u32 user) {
        Stream video(user, kVideoSend0, 1000);
        ASSERT_NO_FATAL_FAILURE(video.Send());
        // The far end's consecutive-loss count reaches the second's record
        // on the next tick; the tick waits while the test holds the lock.
        std::vector<Event> fec;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            RtpRecvContinueLostNum(video.rtp(), 4);
            (void)OsMutexLock(&g_strm.lock);
            u32 run = 0;
            const bool ready = RtpGetRecoverInfo(video.rtp(), &run, 1) != 0 && run == 4;
            if (ready) {
                fec = Decide(user);
            }
            (void)OsMutexUnLock(&g_strm.lock);
            return ready;
        }));
        ASSERT_EQ(1u, fec.size());
        EXPECT_EQ(4u, fec[0].fecConstLost);
        EXPECT_EQ(4u, Entry(kVideoSend0)->constLostNum);
        EXPECT_EQ(1u, mpbw::TracesWith("fec constLostNum 4 lossRate"));
    });
}

// ---- the SVC decision ----

struct SvcChannel {
    u32 strmNo;
    u32 kbps;
    u32 rtt;
    u32 fraction;
    u32 rounds;       // retransRtt after the decision
    u32 copies;       // retransNum
    float residual;
};

// Copies and rounds grow while the user's budget holds them and are given
// back by the last (dearest) channel while it does not.
TEST_F(StreamRetransTest, SvcDecisionFitsCopiesAndRoundsIntoTheUserBudget)
{
    struct Case {
        const char *what;
        u32 budget;
        std::vector<u32> audioKbps;
        std::vector<SvcChannel> channels;   // in the record's order
    };
    const Case cases[] = {
        {"one channel with an ample budget climbs to 4 rounds, then 5 copies",
         100000,
         {},
         {{kVideoSend0, 1000, 0, kLoss10, 4, 5, 0.0f}}},
        {"above 99 ms: one round and 2 copies",
         100000,
         {},
         {{kVideoSend0, 1000, 100, kLoss10, 1, 2, 0.10303f}}},
        {"a tight budget takes back rounds, then copies",
         2000,
         {},
         {{kVideoSend0, 1000, 0, kLoss50, 2, 1, 12.5f}}},
        {"the smallest audio bandwidth counts against the budget",
         2250,
         {400, 250},
         {{kVideoSend0, 1000, 0, kLoss50, 2, 1, 12.5f}}},
        {"an overshoot under 2 % is kept",
         2830,
         {},
         {{kVideoSend0, 1000, 0, kLoss50, 4, 2, 0.195313f}}},
        {"the dearest channel gives copies back first",
         7000,
         {},
         {{kVideoSend1, 1000, 100, kLoss50, 1, 2, 12.5f}, {kVideoSend0, 3000, 100, kLoss50, 1, 1, 25.0f}}},
        {"aux entries come first; the saturated count stops the later entry early",
         100000,
         {},
         {{kAuxSend, 1000, 100, kLoss50, 1, 2, 12.5f}, {kVideoSend0, 1000, 0, kLoss50, 4, 1, 3.125f}}},
        {"a residual below 0.002 % is 0",
         1,
         {},
         {{kVideoSend0, 1000, 0, kLoss0p3, 1, 1, 0.0f}}},
        {"a residual below 0.01 % is 0.01",
         1,
         {},
         {{kVideoSend0, 1000, 0, kLoss0p7, 1, 1, 0.01f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InDecidingLayer([&](u32 user) {
            std::vector<std::unique_ptr<Stream>> streams;
            for (u32 i = 0; i < c.audioKbps.size(); ++i) {
                streams.emplace_back(new Stream(user, i == 0 ? kAudioSend0 : kAudioSend1, c.audioKbps[i]));
            }
            std::vector<Stream *> entries;
            for (const SvcChannel &ch : c.channels) {
                streams.emplace_back(new Stream(user, ch.strmNo, ch.kbps));
                entries.push_back(streams.back().get());
            }
            for (u32 i = 0; i < c.channels.size(); ++i) {
                ASSERT_NO_FATAL_FAILURE(entries[i]->Send());
            }
            ASSERT_NO_FATAL_FAILURE(SvcUser(user, c.channels[0].strmNo, c.budget));
            for (u32 i = 0; i < c.channels.size(); ++i) {
                entries[i]->ReportLoss(c.channels[i].fraction);
                entries[i]->SetRtt(c.channels[i].rtt);
            }
            const std::vector<Event> fec = Decide(user);
            ASSERT_EQ(c.channels.size(), fec.size());
            ASSERT_EQ(c.channels.size(), g_strgyFecLostRecord.txnum);
            for (u32 i = 0; i < c.channels.size(); ++i) {
                const SvcChannel &want = c.channels[i];
                SCOPED_TRACE(i);
                const StrgyFecLostEntry &e = g_strgyFecLostRecord.entries[i];
                EXPECT_EQ(want.strmNo, e.channel.strmNo);
                EXPECT_EQ(want.rounds, e.channel.retransRtt);
                EXPECT_EQ(want.copies, e.channel.retransNum);
                EXPECT_EQ(want.copies, entries[i]->MaxRetrans());
                EXPECT_NEAR(want.residual, e.lostRate, want.residual * 1e-3f);
                EXPECT_EQ(want.strmNo, fec[i].strmNo);
                EXPECT_FLOAT_EQ(e.lostRate, fec[i].fecLoss);
            }
            EXPECT_EQ(c.channels.size(), mpbw::TracesWith("notify svc stm"));
            EXPECT_EQ(0u, mpbw::TracesWith("]notify stm"));
        });
    }
}

// bandwidth x (1 + copies x (p + ... + p^rounds)), truncated; a bandwidth
// near the top of u32 saturates instead of overflowing.
TEST_F(StreamRetransTest, RetransCostCountsEveryCopyOfEveryRound)
{
    const struct {
        u32 kbps;
        float loss;
        u32 copies;
        u32 rounds;
        u32 cost;
    } cases[] = {
        {1000, 50.0f, 1, 1, 1500}, {1000, 50.0f, 1, 4, 1937}, {1000, 50.0f, 2, 4, 2875},
        {1000, 0.0f, 5, 4, 1000},  {0, 50.0f, 5, 4, 0},       {0xFFFFFFFFu, 50.0f, 5, 4, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        StrgyRetransChannel e{};
        e.bandwidth = c.kbps;
        e.loss = c.loss;
        e.retransNum = c.copies;
        e.retransRtt = c.rounds;
        EXPECT_EQ(c.cost, StrgyRetransCost(&e)) << c.kbps << " " << c.copies << " " << c.rounds;
    }
}

// With no channel to decide on, the record keeps only the losses.
TEST_F(StreamRetransTest, SvcDecisionWithoutSendChannelsClearsTheRecord)
{
    InDecidingLayer([](u32 user) {
        Stream video(user, kVideoSend0, 1000);
        ASSERT_NO_FATAL_FAILURE(video.Send());
        video.ReportLoss(kLoss5);
        ASSERT_EQ(1u, Decide(user).size());
        ASSERT_EQ(1u, g_strgyFecLostRecord.txnum);
        ASSERT_NO_FATAL_FAILURE(SvcUser(user, kVideoSend0, 100000));
        ASSERT_EQ(0u, StreamSetMaxBandwidth(kVideoSend0, 0));   // a channel without bandwidth is left out
        EXPECT_TRUE(Decide(user).empty());
        EXPECT_EQ(0u, g_strgyFecLostRecord.txnum);
        EXPECT_FLOAT_EQ(5.0f, g_strgyFecLostRecord.vidLost);
        EXPECT_FLOAT_EQ(5.0f, g_strgyFecLostRecord.auxLost);
    });
}

// ---- the timer and the lifecycle ----

// The decision runs every second from the user's allocation on, and once
// more when an aux stream is enabled; cleaning the user stops it.
TEST_F(StreamRetransTest, DecisionRunsEverySecondAndWhenAnAuxStreamIsEnabled)
{
    InLayer([] {
        const u32 user = mppath::InitUser(MP_USER_CONF);
        EXPECT_EQ(User(user), User(user)->lineRetrans.owner);
        EXPECT_NE(0u, User(user)->lineRetrans.timer);
        Stream video(user, kVideoSend0, 1000);
        ASSERT_TRUE(nuvi::testing::WaitFor([] {
            for (const Event &e : mpbw::Events()) {
                if (e.id == STREAM_NOTIFY_FEC_REQUEST && e.strmNo == kVideoSend0) {
                    return true;
                }
            }
            return false;
        })) << "the timer's decision";
        ASSERT_NO_FATAL_FAILURE(StopTimer(user));
        mpbw::ClearRecords();
        Stream aux(user, kAuxSend, 500);
        u32 auxRequests = 0;
        for (const Event &e : mpbw::Events()) {
            auxRequests += e.id == STREAM_NOTIFY_FEC_REQUEST && e.strmNo == kAuxSend ? 1 : 0;
        }
        EXPECT_EQ(1u, auxRequests) << "enabling the aux stream decided at once";
        StrmStrgyLineRetransCtrl *ctrl = &User(user)->lineRetrans;
        ASSERT_EQ(0u, StreamDeInitStrmUser(user));
        EXPECT_EQ(nullptr, ctrl->owner);
        EXPECT_EQ(0u, ctrl->timer);
        EXPECT_EQ(0u, ctrl->count);
        mpbw::ClearRecords();
        StrgyRetransAdjust(ctrl);
        EXPECT_TRUE(mpbw::Events().empty()) << "a cleaned record decides nothing";
    });
}

// ---- anti-loss levels and the SVC switch ----

TEST_F(StreamRetransTest, AntiLossLevelMapsTheClientsLevels)
{
    const struct {
        u32 client;
        u32 level;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 0}, {0xFFFFFFFFu, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.level, StrgyAntiLossLevel(c.client)) << c.client;
    }
}

// A send stream sets the user's send level, a receive stream of a conf user
// with a detection record the record's level; audio streams and other
// users change nothing.
TEST_F(StreamRetransTest, AntiLossLevelGoesWhereTheStreamSays)
{
    struct Case {
        const char *what;
        u32 userType;
        bool detect;
        u32 strmNo;
        u32 result;
        u32 sendLevel;
        u32 recvLevel;
    };
    const Case cases[] = {
        {"video send stream", MP_USER_CONF, false, kVideoSend0, 0, 3, 0},
        {"aux send stream", MP_USER_CONF, true, kAuxSend, 0, 3, 0},
        {"receive stream of a conf user with detection", MP_USER_CONF, true, kVideoRecv, 0, 0, 3},
        {"receive stream of a conf user without detection", MP_USER_CONF, false, kVideoRecv, 0, 0, 0},
        {"receive stream of an rdc user", 4, true, kVideoRecv, 0, 0, 0},
        {"audio send stream", MP_USER_CONF, true, kAudioSend0, 0, 0, 0},
        {"a stream nobody added", MP_USER_CONF, true, kVideoSend1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InLayer([&] {
            const u32 user = mppath::InitUser(c.userType);
            if (c.detect) {
                MediaProcessUserParam param{};
                param.bandwidthDetect = 1;
                ASSERT_EQ(0u, StreamSetUserParam(user, &param));
                ASSERT_NE(nullptr, User(user)->bandDetect);
            }
            if (c.strmNo != kVideoSend1) {
                ASSERT_EQ(0u, StreamAddStrmToUser(user, c.strmNo));
            }
            EXPECT_EQ(c.result, StreamStrgySetAutoDownAntiLossAlg(c.strmNo, 2));
            EXPECT_EQ(c.sendLevel, User(user)->lineRetrans.sendAntiLoss);
            if (User(user)->bandDetect != nullptr) {
                EXPECT_EQ(c.recvLevel, User(user)->bandDetect->AntiPktLoss);
            }
        });
    }
}

TEST_F(StreamRetransTest, SvcSwitchSetsTheDetectionRecordsFlag)
{
    EXPECT_EQ(0u, StrmStrgyIsSvcMode(nullptr));
    InLayer([] {
        const u32 user = mppath::InitUser(MP_USER_CONF);
        ASSERT_EQ(0u, StreamAddStrmToUser(user, kVideoSend0));
        EXPECT_EQ(0u, StreamStrgyEnableSvcMode(kVideoSend0, 1)) << "no detection record: nothing to set";
        MediaProcessUserParam param{};
        param.bandwidthDetect = 1;
        ASSERT_EQ(0u, StreamSetUserParam(user, &param));
        StrmStrgyBdDetect *bd = User(user)->bandDetect;
        ASSERT_NE(nullptr, bd);
        EXPECT_EQ(0u, StrmStrgyIsSvcMode(bd));
        EXPECT_EQ(0u, StreamStrgyEnableSvcMode(kVideoSend0, 1));
        EXPECT_EQ(1u, StrmStrgyIsSvcMode(bd));
        EXPECT_EQ(0u, StreamStrgyEnableSvcMode(kVideoSend0, 0));
        EXPECT_EQ(0u, StrmStrgyIsSvcMode(bd));
        EXPECT_EQ(1u, StreamStrgyEnableSvcMode(kVideoSend1, 1)) << "a stream without a channel";
        EXPECT_EQ(0u, StrmStrgyIsSvcMode(bd));
    });
}

// ---- the FEC loss print ----

TEST_F(StreamRetransTest, FecLossPrintShowsTheLatestDecision)
{
    InDecidingLayer([](u32 user) {
        Stream video(user, kVideoSend0, 1000);
        ASSERT_EQ(0u, StreamSsnEnableRetrans(user, MP_SESSION_VIDEO, 1, 0, 0));
        ASSERT_NO_FATAL_FAILURE(video.Send());
        video.ReportLoss(kLoss10);
        video.SetRtt(0);
        ASSERT_EQ(1u, Decide(user).size());
        char text[1024] = "head:";
        const u32 n = StrgyPrintFecLostRecord(text, sizeof(text));
        char handle[16];
        snprintf(handle, sizeof(handle), "%#x", video.rtp());
        const std::string want = std::string("head:FecLostRecord\nvidLost=10.100000,auxLost=10.100000 txnum:1\n\r") +
                                 "hdl=" + handle + ", lostRate=0.103030, constLostNum=0\n\r" +
                                 "maxLoss=10.100000, maxRetranRtt=0,maxRetransNum=3.000000\n\r" +
                                 "retransRtt=0,retransNum=0\n\r";
        EXPECT_EQ(want, text);
        EXPECT_EQ(want.size() - strlen("head:"), n);
        // a buffer too small for a line keeps what it had
        char small[24] = "";
        EXPECT_EQ(0u, StrgyPrintFecLostRecord(small, sizeof(small)));
        EXPECT_STREQ("", small);
        EXPECT_EQ(0u, StrgyPrintFecLostRecord(nullptr, 16));
        // the debug shell's "fecLossRecord" replies the same text
        RegisterCommand();
        const MediaProcDbgCmd *table = MediaProcDbgGetCmdTable();
        const MediaProcDbgCmd *cmd = nullptr;
        for (u32 i = 0; i < MP_DBG_CMD_COUNT; i++) {
            cmd = strcmp(table[i].name, "fecLossRecord") == 0 ? &table[i] : cmd;
        }
        ASSERT_NE(nullptr, cmd);
        aud_test::SshClear();
        char *noArgs[] = {nullptr};
        EXPECT_EQ(0u, cmd->handler(0, noArgs, 7, 9));
        std::string replied;
        for (const aud_test::SshSent &sent : aud_test::SshTexts()) {
            replied += sent.text;
        }
        EXPECT_EQ(want.substr(strlen("head:")), replied);
    });
}

// The debug shell prints from its own task while decisions run: every print
// shows one whole decision, never one half built.
TEST_F(StreamRetransTest, FecLossPrintIsWholeWhileDecisionsRun)
{
    InDecidingLayer([](u32 user) {
        Stream video(user, kVideoSend0, 1000);
        Stream aux(user, kAuxSend, 500);
        ASSERT_EQ(2u, Decide(user).size());
        std::atomic<bool> done{false};
        std::thread decisions([&] {
            for (int i = 0; i < 300; ++i) {
                StrgyRetransAdjust(&User(user)->lineRetrans);
            }
            done = true;
        });
        u32 prints = 0;
        while (!done || prints == 0) {
            char text[4096] = "";
            (void)StrgyPrintFecLostRecord(text, sizeof(text));
            const std::string t = text;
            size_t entries = 0;
            for (size_t at = t.find("hdl="); at != std::string::npos; at = t.find("hdl=", at + 1)) {
                entries++;
            }
            ASSERT_EQ(0u, t.find("FecLostRecord\n")) << t;
            const size_t count = t.find("txnum:");
            ASSERT_NE(std::string::npos, count) << t;
            ASSERT_EQ(2u, std::stoul(t.substr(count + 6))) << t;
            ASSERT_EQ(2u, entries) << t;
            prints++;
        }
        decisions.join();
    });
}

// The acceptance end to end: a receiver report from the far end over UDP
// carries 10 % loss and a round trip of about 145 ms; the decision sends one copy
// and passes the loss on.
TEST_F(StreamRetransTest, ReceiverReportOverUdpDrivesTheDecision)
{
    InDecidingLayer([](u32 user) {
        Stream video(user, kVideoSend0, 1000);
        ASSERT_EQ(0u, StreamSsnEnableRetrans(user, MP_SESSION_VIDEO, 1, 0, 0));
        ASSERT_NO_FATAL_FAILURE(video.Send());
        u32 sec = 0;
        u32 frac = 0;
        (void)RtpUtilGetNTPTime(&sec, &frac);
        RtcpPacket rr{};
        rr.rr.ssrc = 0x0BADCAFE;
        rr.rr.blocks[0].ssrc = RtpGetSSRC(video.rtp());
        rr.rr.blocks[0].lost = kLoss10 << 24;
        rr.rr.blocks[0].lsr = ((sec << 16) | (frac >> 16)) - 145u * 65536u / 1000u;
        u8 bytes[64];
        const u32 len = RtpHdrWriteRtcpRR(bytes, sizeof(bytes), 1, &rr);
        ASSERT_NE(0u, len);
        video.peer.SendTo(video.rtcpPort, std::vector<u8>(bytes, bytes + len));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return RtcpTtl(video.rtcp()) >= 140; }));
        const std::vector<Event> fec = Decide(user);
        ASSERT_EQ(1u, fec.size());
        EXPECT_EQ(1u, video.MaxRetrans());
        EXPECT_NEAR(10.1f, fec[0].fecLoss, 1e-4f);
    });
}

}  // namespace
