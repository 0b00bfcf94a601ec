// The stream layer's feedback, statistics and detection switch with the
// layer started, the whole RTP stack and the buffer pool in a forked child;
// and two users of one layer over loopback UDP: a conference user receives
// the video that a second user sends through a relay socket, which drops
// every n-th packet, and its bandwidth detection grades each period.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keym_server.h"
#include "mp_server_calls.h"
#include "mp_stream_addr.h"
#include "mp_stream_bd.h"
#include "mp_stream_bw_support.h"
#include "mp_stream_feedback.h"
#include "mp_stream_fixture.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_timer.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_loopback_support.h"
#include "rtp_recv.h"
#include "rtp_send.h"
#include "rtp_test_pool.h"
#include "rtp_transport.h"

namespace {

using namespace mpbw;
using rtp_test::FreePort;
using rtp_test::Loopback;
using rtp_test::Sink;
using rtp_test::TransRec;

// 96 is the first of the payload types RTP leaves to dynamic assignment. The receiving instance,
// the packets written by Send and the hand-made packets of the SSRC test all have to use the same
// value.
const u8 kVideoPt = 96;
// Bytes after the RTP header. With the 12-byte fixed header a packet is 1012 bytes, or 8096 bits,
// and the bitrate expected in the loopback test is computed from this size.
const u32 kPayload = 1000;
const u32 kSendFlags = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_SEQ | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;

// Runs body in a child with the layer started (events to EventCallback),
// the key-management stand-in, the timer manager, the stream task and the
// RTP buffer pool.
void InLayer(const std::function<void()> &body)
{
    // The directory is made before the child starts and is captured by reference, so it outlives
    // everything in the child that writes logs or stored data below it.
    nuvi::testing::TempDir tmp;
    nuvi::testing::ExpectChildPasses([&] {
        // A bound on the whole child: if a wait or a lock hangs, SIGALRM ends the process after
        // 240 seconds and the test fails instead of blocking the run.
        alarm(240);
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        ASSERT_EQ(0u, OsMsgInit(MP_PROCESS_NAME));
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
        // The key-management server runs on a detached thread that nobody joins; it ends with the
        // child process. Its start is asynchronous, so the version query below is repeated until
        // it answers, and the layer is started only after that.
        std::thread([] { KeymServerTaskMain(nullptr); }).detach();
        char version[32];
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        // The loop that handles the stream task's messages has to exist before STRM_TaskRun. As a
        // local of the child's body it is still there while the test body and the final cleanup
        // run.
        nuvi::testing::TaskLoop streamTask(MP_STREAM_TASK_NAME, STRM_MsgHandle);
        ASSERT_EQ(0u, STRM_TaskRun(EventCallback, nullptr));
        g_strm.sockCfg.dbgTrace = TraceHook;
        g_strm.sockCfg.traceSwitch[kTraceInfo] = 1;
        g_strm.sockCfg.traceSwitch[0] = 1;
        // Declared last, so it is destroyed first of these locals, but still after
        // StrmCleanAllResource. The layer can therefore give up its channels while the buffers
        // they may hold still have their pool.
        rtp_test::Pool pool(2048);
        ASSERT_TRUE(pool.ok());
        // Drops what the start itself recorded. Tests that check an exact number of events or
        // traces, such as the four feedback events, count from here.
        ClearRecords();
        body();
        StrmCleanAllResource();
    });
}

// Returns the number even when adding fails. The failure is recorded without ending the test, so
// the calls that follow run with a stream the user does not have; LayerChannel copes with that by
// checking for a null channel.
u32 AddStream(u32 userId, u32 strmNo)
{
    EXPECT_EQ(0u, StreamAddStrmToUser(userId, strmNo)) << std::hex << strmNo;
    return strmNo;
}

// The RTP side of one stream-layer channel on 127.0.0.1, as the layer's
// addressing would build it: a transport and an RTP instance under the
// stream lock, their handles in the channel record.
struct LayerChannel {
    StrmChannel *ch = nullptr;
    // For the handles here and below, 0 means that no instance exists. The destructor relies on
    // this to skip what was not created.
    u32 trans = 0;
    u32 rtp = 0;
    u16 port = 0;
    // Drives both the sequence number and the timestamp: packet k carries sequence k and timestamp
    // 3000 * k, a step of 1/30 second at the 90 kHz clock set below. It counts in 32 bits and is
    // cut to 16 for the sequence, as the header field demands.
    u32 appSeq = 1;

    // Both stay 0 unless the constructor is asked for RTCP. The channel record then gets an RTCP
    // handle of 0, which the RTCP send test uses to show a refused transmission.
    u32 rtcpTrans = 0;
    u32 rtcp = 0;

    // A transport bound to a free port of 127.0.0.1.
    static u32 BoundTransport(u16 *port)
    {
        // Another process can take the port between the moment FreePort finds it and the moment
        // the transport binds it. A failed attempt therefore destroys its transport and starts
        // again with a new port and a new instance, up to 20 times. A port of 0 is rejected before
        // the bind is tried, and a result of 0 tells the caller that every attempt failed.
        for (int tries = 0; tries < 20; tries++) {
            u16 p = FreePort();
            u32 t = 0;
            EXPECT_EQ(0u, RtpCreateInstance(nullptr, &g_strm.lock, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &t, 0));
            TransLocalConfig cfg{};
            cfg.addrinfo = Loopback(p);
            cfg.recvMode = 1;
            if (p != 0 && TransportSetLocalAddr(t, &cfg) == 0) {
                *port = p;
                return t;
            }
            (void)RtpDestoryInstance(&t);
        }
        ADD_FAILURE() << "no free port";
        return 0;
    }

    // Builds the instances first and enters them in the channel record last, so that the layer
    // finds a configured, running RTP instance attached to a bound transport. The stream must have
    // been added to its user before. The SSRC given here belongs to the RTP instance; the ssrc
    // field of the channel record is left alone.
    LayerChannel(u32 strmNo, u32 ssrc, bool withRtcp = false)
    {
        ch = StrmCheckChannelByStrmNo(strmNo);
        EXPECT_NE(nullptr, ch) << std::hex << strmNo;
        // Everything but a pure send stream becomes a receiver, a stream of both directions
        // included. The tests build channels for streams of one direction.
        u32 dir = MP_STRM_DIR(strmNo) == MP_DIR_SEND ? RTP_DIR_SEND : RTP_DIR_RECV;
        trans = BoundTransport(&port);
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &g_strm.lock, RTP_KIND_RTP, dir, &rtp, strmNo));
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp, ssrc, 0));
        EXPECT_EQ(0u, RtpSetPayload(rtp, kVideoPt));
        EXPECT_EQ(0u, RtpSetClockRate(rtp, 90000));
        EXPECT_EQ(0u, RtpConfigCache(rtp, RTP_CACHE_NACK));
        EXPECT_EQ(0u, RtpSetRecoverDelayLevel(rtp, 0));
        EXPECT_EQ(0u, RtpConfigTransport(rtp, trans));
        EXPECT_EQ(0u, TransportUserControl(trans, rtp, 1));
        EXPECT_EQ(0u, RtpSetIsRunning(rtp, 1));
        if (withRtcp) {
            u16 rtcpPort = 0;
            rtcpTrans = BoundTransport(&rtcpPort);
            EXPECT_EQ(0u, RtpCreateInstance(nullptr, &g_strm.lock, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &rtcp, 0));
            EXPECT_EQ(0u, RtpSetRtcpHandle(rtp, rtcp));
            // RTP and RTCP are linked both ways: the RTP instance learns its RTCP handle just
            // above, and the RTCP instance its RTP channel here. RTCP gets its own transport and
            // port, so its output can be flushed to a sink apart from the video.
            EXPECT_EQ(0u, RtcpAttachRtpChannel(rtcp, rtp));
            EXPECT_EQ(0u, RtcpConfigTransport(rtcp, rtcpTrans));
            EXPECT_EQ(0u, TransportUserControl(rtcpTrans, rtcp, 1));
        }
        (void)OsMutexLock(&g_strm.lock);
        // All handles change under one hold of the stream lock, so a layer thread that takes the
        // lock sees either none of them or the complete set. The null check keeps a failed lookup
        // from turning a reported failure into a crash.
        if (ch != nullptr) {
            ch->rtcp = rtcp;
            ch->rtp = rtp;
            ch->rtpTrans = trans;
            ch->enabled = 1;
        }
        (void)OsMutexUnLock(&g_strm.lock);
    }
    // Undoes the constructor in reverse: first the record lets go of the handles, then the
    // transports let go of their users, then the instances are destroyed. The tests hold these
    // objects as locals of the body, so this happens before InLayer cleans the layer, which then
    // no longer finds the handles.
    ~LayerChannel()
    {
        (void)OsMutexLock(&g_strm.lock);
        // The record is cleared only while it still holds this object's RTP handle. If something
        // else has been entered in the meantime, it is left in place.
        if (ch != nullptr && ch->rtp == rtp) {
            ch->rtp = 0;
            ch->rtpTrans = 0;
            ch->rtcp = 0;
        }
        (void)OsMutexUnLock(&g_strm.lock);
        (void)TransportUserControl(trans, rtp, 0);
        if (rtcp != 0) {
            (void)TransportUserControl(rtcpTrans, rtcp, 0);
        }
        // The RTP and RTCP instances go before the transports they were attached to. Handles of 0
        // are skipped, which covers channels without RTCP and a transport that could not be bound.
        for (u32 *h : {&rtp, &rtcp, &trans, &rtcpTrans}) {
            if (*h != 0) {
                EXPECT_EQ(0u, RtpDestoryInstance(h));
            }
        }
    }
    // The object owns its instances. A copy would hold the same handles, and the second destructor
    // would destroy them again.
    LayerChannel(const LayerChannel &) = delete;
    LayerChannel &operator=(const LayerChannel &) = delete;

    // Sets the destination for the RTP user of the transport and for the transport itself. Tests
    // that send video call it before Send.
    void PointAt(u16 peer)
    {
        TransAddr to = Loopback(peer);
        EXPECT_EQ(0u, TransportAttachTxAddr(trans, rtp, &to));
        EXPECT_EQ(0u, TransportSetRemoteAddr(trans, &to, 0));
    }

    // Hands n packets of video to the send path and sends them.
    void Send(u32 n)
    {
        // The packets are first queued one by one in the RTP send path; the single network call
        // after the loop then puts them on the socket. An ASSERT in here leaves Send but not the
        // test that called it.
        for (u32 i = 0; i < n; i++) {
            RTP_BUFFER *b = RtpAllocBufferType();
            ASSERT_NE(nullptr, b);
            rtp_test::WritePacket(b, kVideoPt, static_cast<u16>(appSeq), appSeq * 3000, RTP_HDR_LEN + kPayload, 0x5a);
            appSeq++;
            // Once accepted, the buffer belongs to the send path. If it is refused it is still
            // owned here and has to go back to the pool.
            if (RtpSendBuffer(rtp, b, kSendFlags) != 0) {
                RtpFreeBuffer(b);
                ADD_FAILURE() << "the send path refused a packet";
            }
        }
        (void)TransportSendData2Network(trans, -1, TRANS_PORT_TYPE_RTP);
    }

    // Reads what the socket holds into the receive path and takes every
    // packet it gives in order.
    void Receive(int boundMs)
    {
        // Waits at most boundMs for a datagram and reads only if the socket is readable, so the
        // call returns even when nothing comes. Drain runs either way, because packets that
        // arrived earlier may have become deliverable since the last call.
        pollfd p = {TransRec(trans)->Socket, POLLIN, 0};
        if (poll(&p, 1, boundMs) > 0 && (p.revents & POLLIN) != 0) {
            TransportReadDataFromNetwork(trans, 1);
        }
        Drain();
    }
    void Drain()
    {
        RTP_BUFFER *b = nullptr;
        // Delivery in order means that a gap can hold back packets that have already arrived. One
        // call may give nothing and a later one several, once the missing packet has come or has
        // been given up. The buffers handed out belong to the caller and are freed here.
        while (RtpRecvBuffer(rtp, &b, RTP_RECV_IN_ORDER) == 0) {
            read++;
            RtpFreeBuffer(b);
        }
    }
    // Counts at the transport, before reordering. Waits for an arrival use this instead of read,
    // which can stand still behind a gap although the packet is there.
    u32 Received() const { return TransRec(trans)->cnt.RxNum; }
    // Sends what the RTCP instance queued to port of 127.0.0.1.
    void FlushRtcp(u16 to)
    {
        TransAddr a = Loopback(to);
        EXPECT_EQ(0u, TransportSetRemoteAddr(rtcpTrans, &a, 0));
        (void)TransportSendData2Network(rtcpTrans, -1, TRANS_PORT_TYPE_OTHER);
    }
    u32 read = 0;
};

// Forwards datagrams to a port, dropping every n-th (counting from 1).
struct DropRelay {
    int fd = -1;
    u16 port = 0;
    // Includes the dropped datagrams and keeps running across phases, so the drop pattern depends
    // on the total seen so far, not on the count since dropEvery was changed.
    u32 seen = 0;
    u32 forwarded = 0;
    u32 dropEvery = 0;  // 0: none
    // Compared with the remainder of seen, so it must be below dropEvery to have any effect. With
    // dropEvery 5 and dropAt 3 the datagrams 3, 8, 13 and so on are lost: 10 of every 50.
    u32 dropAt = 0;     // the position within each n
    DropRelay() { fd = rtp_test::BoundSocket(&port, SOCK_DGRAM | SOCK_CLOEXEC, 1 << 21); }
    ~DropRelay() { close(fd); }
    // Forwards until want datagrams were seen or the bound passes.
    bool Forward(u16 to, u32 want)
    {
        TransAddr dst = Loopback(to);
        return nuvi::testing::WaitFor([&] {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                // A poll that times out is no failure. Returning false lets WaitFor try again
                // until its own bound passes.
                return seen >= want;
            }
            u8 d[2048];
            ssize_t n;
            // Empties the socket without blocking, so one pass may take more datagrams than were
            // asked for. The loop ends when recv reports that nothing is left.
            while ((n = recv(fd, d, sizeof d, MSG_DONTWAIT)) > 0) {
                seen++;
                // Testing for 0 first keeps the remainder from being taken by zero in phases
                // without loss.
                if (dropEvery != 0 && seen % dropEvery == dropAt) {
                    continue;
                }
                EXPECT_EQ(n, sendto(fd, d, static_cast<size_t>(n), 0, &dst.sa, sizeof(dst.in4)));
                forwarded++;
            }
            return seen >= want;
        });
    }
};

// Copies the record under the stream lock, because the stream task updates it and switching
// detection off removes it. Without a record the result is all zero, so a test reading it fails on
// its values instead of on a null pointer.
StrmStrgyBdDetect Snapshot(StrmUser *user)
{
    StrmStrgyBdDetect copy{};
    (void)OsMutexLock(&g_strm.lock);
    if (user->bandDetect != nullptr) {
        copy = *user->bandDetect;
    }
    (void)OsMutexUnLock(&g_strm.lock);
    return copy;
}

// ---- feedback events ----

TEST(StreamFeedback, RtcpFeedbackOfAChannelRaisesTheSessionsEvents)
{
    InLayer([] {
        u32 user = mpstream::InitUser(MP_USER_CONF);
        u32 video = AddStream(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 2));
        u32 audio = AddStream(user, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 1));
        LayerChannel v(video, 0x11112222);
        LayerChannel a(audio, 0x33334444);
        StrmSession *vs = v.ch->owner;
        RtcpRateItem items[2] = {};
        // This handle matches no channel. Sent alone it must raise nothing; later it goes along
        // with a valid entry to show what happens to a mixed list.
        items[0].rtp = 0x777;  // no channel of the session
        items[0].kbps = 100;
        StrmVideoRtcpTmmbr(vs, items, 1);
        StrmVideoRtcpFir(vs, 0x777);
        EXPECT_TRUE(Events().empty()) << "entries of no channel raise nothing";
        items[1].rtp = v.rtp;
        items[1].kbps = 900;
        ASSERT_EQ(0u, RtpUtilFillNwAddress(&items[1].source, "127.0.0.5", 5004));
        // One matching entry is enough for the event. The list is passed on whole, so the event
        // counts two entries, and the one that matched keeps its index 1 and carries the SSRC of
        // the channel.
        StrmVideoRtcpTmmbr(vs, items, 2);
        StrmVideoRtcpTmmbn(vs, items + 1, 1);
        StrmVideoRtcpFir(vs, v.rtp);
        // The loss goes in as per mille and comes out as a percentage: 125 becomes 12.5 in the
        // event.
        StrmAudioRtcpSndLost(a.ch->owner, a.rtp, 125);
        auto ev = Events();
        // Four calls, four events, in the order of the calls. The two calls with the unknown
        // handle alone added none, or the indexes below would be shifted.
        ASSERT_EQ(4u, ev.size());
        EXPECT_EQ(u32(STREAM_NOTIFY_FLOW_REQUEST), ev[0].id);
        EXPECT_EQ(video, ev[0].strmNo);
        EXPECT_EQ(2u, ev[0].flow.num);
        EXPECT_EQ(0x11112222u, ev[0].flow.items[1].ssrc);
        EXPECT_EQ(900u, ev[0].flow.items[1].rate);
        EXPECT_STREQ("127.0.0.5", ev[0].flow.items[1].addr);
        EXPECT_EQ(u32(STREAM_NOTIFY_FLOW_INDICATION), ev[1].id);
        EXPECT_EQ(1u, ev[1].flow.num);
        EXPECT_EQ(u32(STREAM_NOTIFY_IFRAME_REQUEST), ev[2].id);
        EXPECT_EQ(video, ev[2].strmNo);
        EXPECT_EQ(u32(STREAM_NOTIFY_FEC_REQUEST), ev[3].id);
        EXPECT_EQ(audio, ev[3].strmNo);
        EXPECT_FLOAT_EQ(12.5f, ev[3].fecLoss);
    });
}

// ---- detection switch, report and line information ----

TEST(StreamDetection, UserParamSwitchesDetectionForConferenceUsersOnly)
{
    InLayer([] {
        // Conference and RDC users get a detection record and its timer. The other three types
        // accept the same call with result 0 but get neither, so the return value alone does not
        // tell whether detection runs.
        const struct {
            u32 type;
            bool record;
        } cases[] = {{MP_USER_CONF, true},   {MP_USER_WIREDLESS, false}, {MP_USER_BYOM, false},
                     {MP_USER_SCREEN, false}, {MP_USER_RDC, true}};
        MediaProcessUserParam on{};
        on.bandwidthDetect = 1;
        on.autoBandwidth = 1;
        MediaProcessUserParam off{};
        for (const auto &c : cases) {
            u32 id = mpstream::InitUser(c.type);
            StrmUser *user = StrmCheckUserById(id);
            ASSERT_NE(nullptr, user);
            EXPECT_EQ(0u, StreamSetUserParam(id, &on)) << c.type;
            EXPECT_EQ(c.record, user->bandDetect != nullptr) << c.type;
            EXPECT_EQ(c.record, user->bandDetectTimer != 0) << c.type;
            if (c.record) {
                EXPECT_EQ(id, user->bandDetect->ulUserId);
                // The automatic bandwidth switch is read without a user id. It is on after this
                // user's switch-on and off again after the switch-off, although users of the other
                // types were given the same parameters in between.
                EXPECT_EQ(1u, StreamAutoBandwith());
                EXPECT_EQ(0u, StreamSetUserParam(id, &on)) << "a second switch-on keeps the record";
                EXPECT_EQ(0u, StreamSetUserParam(id, &off));
                EXPECT_EQ(nullptr, user->bandDetect);
                EXPECT_EQ(0u, user->bandDetectTimer);
                EXPECT_EQ(0u, StreamAutoBandwith());
            }
        }
        // Ids 6 and 0 name no user. The last call uses an id that was set up above, so there the
        // missing parameter is the reason for the refusal.
        EXPECT_EQ(1u, StreamSetUserParam(6, &on)) << "no such user";
        EXPECT_EQ(1u, StreamSetUserParam(0, &on));
        EXPECT_EQ(1u, StreamSetUserParam(1, nullptr));
    });
}

TEST(StreamDetection, ReportAndLineInformationOfAUser)
{
    InLayer([] {
        char out[8192];
        const struct {
            u32 type;
            const char *text;
        } refusals[] = {{6, "\r\nmax user Id 5, but input 6"}, {MP_USER_CONF, "\r\nuser 0 is not running"}};
        for (const auto &c : refusals) {
            u32 n = StreamPrintAutoInfo(c.type, out, sizeof(out));
            EXPECT_EQ(strlen(c.text), n);
            EXPECT_STREQ(c.text, out);
        }
        // Filled with ones so that the sum of 0 below proves that the call cleared the array even
        // though it refused the user.
        u32 line[4] = {1, 1, 1, 1};
        EXPECT_EQ(1u, StreamGetLineInfo(3, line));
        EXPECT_EQ(0u, line[0] + line[1] + line[2] + line[3]) << "zeroed first";

        u32 id = mpstream::InitUser(MP_USER_CONF);
        StrmUser *user = StrmCheckUserById(id);
        u32 rx = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 4));
        LayerChannel ch(rx, 0x51);
        // The user runs now, but detection has not been switched on. That gives an empty report of
        // length 0, unlike the refusals above, which write a message.
        EXPECT_EQ(0u, StreamPrintAutoInfo(MP_USER_CONF, out, sizeof(out))) << "no record, no block";
        MediaProcessUserParam on{};
        on.bandwidthDetect = 1;
        ASSERT_EQ(0u, StreamSetUserParam(id, &on));
        StrmStopTimer(&user->bandDetectTimer);  // the test runs the periods
        (void)OsMutexLock(&g_strm.lock);
        user->maxBandwidth = 1536;
        (void)OsMutexUnLock(&g_strm.lock);
        // The detection is a timer callback that belongs to the stream task, so the test runs it
        // there with the arguments the timer would give. This one period makes the detection take
        // over the bandwidth set above.
        ASSERT_TRUE(mpstream::RunOnStreamTask([&] { StrmUserBandDetect((u64)(uintptr_t)user, nullptr, 0); }));
        ASSERT_EQ(0u, StreamGetLineInfo(id, line));
        // The two values have different units: 1536 is the call bandwidth in kbit/s, and 1536000
        // the current bandwidth of the detection in bit/s.
        EXPECT_EQ(1536u, line[0]);
        EXPECT_EQ(1536000u, line[3]) << "the current bandwidth follows the call bandwidth";
        u32 n = StreamPrintAutoInfo(MP_USER_CONF, out, sizeof(out));
        EXPECT_EQ(strlen(out), n);
        std::string text(out);
        EXPECT_EQ(0u, text.find("call strmUserId 1:"));
        for (const char *label : {"VidFixedRecvDelay", "VidFixedRecvJitter", "bRTPFlowCtrl", "bg_ucFireWallMode",
                                  "g_bRemoteStgMode", "udwCurBandWidth"}) {
            EXPECT_NE(std::string::npos, text.find(label)) << label;
        }
        EXPECT_NE(std::string::npos, text.find(" 1536000\n\r")) << text;
        // A buffer of 6 bytes holds 5 characters and the terminator. The result is the length
        // written, not the length the full report would have.
        EXPECT_EQ(5u, StreamPrintAutoInfo(MP_USER_CONF, out, 6)) << "cut to the buffer";
    });
}

TEST(StreamDetection, ExternalDelayReportReachesTheDetectionOfTheStreamsUser)
{
    InLayer([] {
        // No user owns the stream yet, so the report is refused and leaves exactly one trace. The
        // same stream is accepted further down, once it has been added and detection is on.
        EXPECT_EQ(1u, StrmStrgyExternalDelayAndJitter(MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 1), 100, 10, 20, 30));
        EXPECT_EQ(1u, TracesWith("Not found userid"));
        u32 id = mpstream::InitUser(MP_USER_CONF);
        u32 rx = AddStream(id, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 1));
        MediaProcessUserParam on{};
        on.bandwidthDetect = 1;
        ASSERT_EQ(0u, StreamSetUserParam(id, &on));
        EXPECT_EQ(0u, StrmStrgyExternalDelayAndJitter(rx, 100, 10, 20, 30));
        StrmStrgyBdDetect bd = Snapshot(StrmCheckUserById(id));
        EXPECT_EQ(100, bd.Delay[0]);
        EXPECT_EQ(10, bd.FixedDelay);
        EXPECT_EQ(20, bd.FixedJitter);
        EXPECT_EQ(30, bd.AudCurJitter);
        EXPECT_EQ(1, bd.bIsNetDelayUpdate);
    });
}

TEST(StreamDumps, SessionAndUserDumpsShowChannelsRatesAndRefusals)
{
    InLayer([] {
        // Static, to keep 64 KiB off the stack of the child.
        static char out[65536];
        const struct {
            u8 one;
            u32 type;
            const char *text;
        } refusals[] = {{1, 6, "\r\nmax user Id 5, but input 6"},
                        {1, MP_USER_SCREEN, "\r\nuser 3 is not running"},
                        {0, 0xFFFFFFFFu, "\r\nuser index 1 is not running"}};
        for (const auto &c : refusals) {
            EXPECT_EQ(strlen(c.text), StreamPrintUser(c.one, c.type, out, sizeof(out)));
            EXPECT_STREQ(c.text, out);
        }
        EXPECT_EQ(strlen("\r\nmax user Id 5, but input 7"), StreamPrintSession(7, MP_SESSION_VIDEO, out, sizeof(out)));
        // The comma expression prints first and then yields the buffer, so the comparison sees the
        // new text and not that of the previous call.
        EXPECT_STREQ("\r\nuser 0 is not running", (StreamPrintSession(0, MP_SESSION_VIDEO, out, sizeof(out)), out));
        u32 id = mpstream::InitUser(MP_USER_CONF);
        u32 rx = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 9));
        LayerChannel ch(rx, 0x71);
        u32 n = StreamPrintSession(MP_USER_CONF, MP_SESSION_VIDEO, out, sizeof(out));
        std::string text(out);
        EXPECT_EQ(text.size(), n);
        EXPECT_EQ(0u, text.find("\r\nuser [0] video session details \r\n\r\n"));
        EXPECT_NE(std::string::npos, text.find("StrmNo=0x10209\r\n"));
        n = StreamPrintUser(1, MP_USER_CONF, out, sizeof(out));
        text = out;
        EXPECT_EQ(text.size(), n);
        for (const char *label : {"Call Info", "UserId", "EnablesendStrmNum", "SessionRate", "Nonstand", "Encryption",
                                  "NONE", "Real-Transmit", "Real-Receive", "Receive", "0x10209"}) {
            EXPECT_NE(std::string::npos, text.find(label)) << label;
        }
        // the default is user 1; the pacing task moves the send tick time between the two dumps
        const std::string userOne = text.substr(0, text.find("SendTickTime"));
        n = StreamPrintUser(0, 0xFFFFFFFFu, out, sizeof(out));
        EXPECT_EQ(strlen(out), n);
        EXPECT_EQ(userOne, std::string(out).substr(0, userOne.size())) << "the default is user 1";
        // Even when cut to 64 bytes the returned length stays below the size, which leaves room
        // for the terminator.
        EXPECT_LT(StreamPrintUser(1, MP_USER_CONF, out, 64), 64u);
    });
}

// The offset of the first RTCP packet of type pt (and format fmt unless
// 0xFF) in a compound, or -1.
int FindRtcp(const std::vector<u8> &d, u8 pt, u8 fmt)
{
    for (size_t off = 0; off + 4 <= d.size();) {
        // The RTCP length field counts 32-bit words without the first, so a field of 3 means 3 * 4
        // + 4 = 16 bytes. The result is at least 4, so the loop advances on any input.
        size_t len = (static_cast<size_t>(d[off + 2]) << 8 | d[off + 3]) * 4 + 4;
        if (off + len > d.size()) {
            // A packet that claims more bytes than the datagram holds ends the search; nothing
            // after it could be located.
            return -1;
        }
        // The low five bits of the first byte hold the feedback format. Packets such as APP use
        // these bits for something else, so their callers pass 0xFF to match on the type alone.
        if (d[off + 1] == pt && (fmt == 0xFF || (d[off] & 0x1f) == fmt)) {
            return static_cast<int>(off);
        }
        off += len;
    }
    return -1;
}

TEST(StreamRtcpSend, MultiFlowRequestsAndApplicationDataLeaveOnTheChannelsRtcp)
{
    InLayer([] {
        u32 id = mpstream::InitUser(MP_USER_CONF);
        u32 video = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1));
        u32 audio = AddStream(id, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 2));
        u32 bare = AddStream(id, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 3));
        LayerChannel v(video, 0x81, true);
        LayerChannel a(audio, 0x82, true);
        LayerChannel b(bare, 0x83);
        Sink sink;
        StreamFlowItem items[2] = {};
        items[0].ssrc = 0x0C0C0C0C;
        items[0].rate = 512;
        items[1].ssrc = 0x0D0D0D0D;
        items[1].rate = 256;
        EXPECT_EQ(1u, StreamSsnSendMultiFlowRequest(6, video, items, 2)) << "no such user";
        EXPECT_EQ(1u, StreamSsnSendMultiFlowRequest(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 7), items, 2));
        // The array has two entries, so this count must be refused before any entry is read.
        EXPECT_EQ(1u, StreamSsnSendMultiFlowRequest(id, video, items, MP_FLOW_ITEM_MAX + 1)) << "too many entries";
        ASSERT_EQ(0u, StreamSsnSendMultiFlowRequest(id, video, items, 2));
        // The request has so far only been queued on the RTCP instance. Flushing sends it to the
        // sink, where the compound can be inspected.
        v.FlushRtcp(sink.port);
        auto d = sink.Take();
        // Transport feedback with format 3 is the TMMBR message. It need not come first in the
        // compound, hence the search.
        int at = FindRtcp(d, RTCP_PT_RTPFB, 3);
        ASSERT_GE(at, 0) << "a TMMBR in " << d.size() << " bytes";
        // The client's data is a whole APP packet; it follows the report.
        const u8 payload[] = {0x80, RTCP_PT_APP, 0, 3, 0, 0, 0, 0x82, 'P', 'T', 'V', 'R', 1, 2, 3, 4};
        EXPECT_EQ(1u, StreamSsnSendAppCtrlData(6, MP_SESSION_AUDIO, audio, payload, sizeof(payload)));
        EXPECT_EQ(1u, StreamSsnSendAppCtrlData(id, MP_SESSION_AUDIO, bare, payload, sizeof(payload)))
            << "nothing sent: the channel has no RTCP";
        ASSERT_EQ(0u, StreamSsnSendAppCtrlData(id, MP_SESSION_AUDIO, audio, payload, sizeof(payload)));
        a.FlushRtcp(sink.port);
        d = sink.Take();
        at = FindRtcp(d, RTCP_PT_APP, 0xFF);
        ASSERT_GE(at, 0) << "an APP packet in " << d.size() << " bytes";
        std::string body(d.begin(), d.end());
        // Looks for all 16 bytes in one piece, which shows that the client's packet was passed on
        // unchanged and not wrapped in another header.
        EXPECT_NE(std::string::npos, body.find(std::string(reinterpret_cast<const char *>(payload), sizeof(payload))));
    });
}

// An SSRC change warning for a media type waits ten minutes for the next.
TEST(StreamTransLog, SsrcChangesAreReportedOncePerTenMinutes)
{
    InLayer([] {
        u32 id = mpstream::InitUser(MP_USER_CONF);
        u32 rxNo = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1));
        LayerChannel rx(rxNo, 0x91);
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        TransAddr to = Loopback(rx.port);
        u32 sent = 0;
        // Sends bare RTP packets from a plain socket, because a LayerChannel sends with one fixed
        // SSRC and this test needs it to change from packet to packet.
        auto sendFrom = [&](u32 ssrc, u16 seq) {
            std::vector<u8> p(RTP_HDR_LEN + 100, 0x11);
            RtpHdr h{};
            h.version = RTP_VERSION;
            h.pt = kVideoPt;
            h.seq = seq;
            h.ts = seq * 3000u;
            h.ssrc = ssrc;
            (void)RtpHdrWriteRtphdr(p.data(), &h);
            ASSERT_EQ(static_cast<ssize_t>(p.size()), sendto(fd, p.data(), p.size(), 0, &to.sa, sizeof(to.in4)));
            sent++;
        };
        // Waits until the transport has counted every packet sent so far. The packets therefore
        // enter the receive path one at a time and in order, and each change of SSRC is seen.
        auto arrive = [&] {
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                rx.Receive(20);
                return rx.Received() >= sent;
            }));
        };
        StrmSession *session = rx.ch->owner;
        // Even numbers carry 0x1111 and odd ones 0x2222, so each packet after the first changes
        // the SSRC: five changes in six packets. The second loop continues the numbering and the
        // alternation.
        for (u16 i = 1; i <= 6; ++i) {
            sendFrom(i % 2 == 0 ? 0x1111 : 0x2222, i);
            arrive();
        }
        u32 kind = 0;
        u32 count = 0;
        EXPECT_EQ(0u, g_strm.ssrcChangeMs[MP_SESSION_VIDEO]);
        StrmRtpTransLog((u64)(uintptr_t)session, nullptr, 0);
        u64 first = g_strm.ssrcChangeMs[MP_SESSION_VIDEO];
        EXPECT_NE(0u, first) << "changes seen: the warning went out";
        ASSERT_EQ(0u, RtpIsStreamCrossed(rx.rtp, STRM_SSRC_CROSS_THRESHOLD, &kind, &count));
        // Reading the changes resets them, so the next log run judges new changes only. That is
        // why four more packets are sent before the second run.
        EXPECT_EQ(0u, count) << "the log took the changes";
        for (u16 i = 7; i <= 10; ++i) {
            sendFrom(i % 2 == 0 ? 0x1111 : 0x2222, i);
            arrive();
        }
        StrmRtpTransLog((u64)(uintptr_t)session, nullptr, 0);
        // The stamp marks the last warning. Unchanged after new alternations, it shows that the
        // second warning was held back. Each media type has its own stamp, so the audio one is
        // still 0.
        EXPECT_EQ(first, g_strm.ssrcChangeMs[MP_SESSION_VIDEO]) << "the next waits ten minutes";
        EXPECT_EQ(0u, g_strm.ssrcChangeMs[MP_SESSION_AUDIO]);
        close(fd);
    });
}

TEST(StreamNwStatic, VideoSessionsSmoothTheirJitterAndHandItToTheReceiveChannels)
{
    InLayer([] {
        u32 id = mpstream::InitUser(MP_USER_CONF);
        u32 v1 = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1));
        u32 v2 = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 2));
        u32 a1 = AddStream(id, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 1));
        LayerChannel shared(v1, 0xA1);
        LayerChannel own(v2, 0xA2);
        LayerChannel audio(a1, 0xA3);
        StrmSession *video = shared.ch->owner;
        (void)OsMutexLock(&g_strm.lock);
        video->latency.maxAbs = 100;  // a range of 100 ms in the second
        video->latency.latency = 7;
        // This channel measures its own latency and must not take the session's value. The other
        // video channel has no such flag and shares that of its session.
        own.ch->ownLatency = 1;
        own.ch->latency.maxAbs = 50;
        audio.ch->owner->latency.maxAbs = 100;
        (void)OsMutexUnLock(&g_strm.lock);
        ASSERT_TRUE(mpstream::RunOnStreamTask([&] {
            StrmSessionNwStatic((u64)(uintptr_t)video, nullptr, 0);
            StrmSessionNwStatic((u64)(uintptr_t)audio.ch->owner, nullptr, 0);
        }));
        // The expected values are a fifth of the range seen in the second: 100 gives 20 for the
        // session, and 50 gives 10 for the channel with its own latency.
        EXPECT_EQ(20u, video->latency.jitter);
        // Both extremes restart at the current latency of 7, so the range of the next second is
        // measured from there and not from the old peak.
        EXPECT_EQ(7, video->latency.maxAbs);
        EXPECT_EQ(7, video->latency.minAbs);
        EXPECT_EQ(10u, own.ch->latency.jitter);
        EXPECT_EQ(0u, audio.ch->owner->latency.jitter) << "audio sessions keep theirs";
        // The jitter must also have reached the RTP instances: the session's value for the shared
        // channel, the channel's own for the second, and none for audio.
        const struct {
            u32 rtp;
            u32 jitter;
        } cases[] = {{shared.rtp, 20}, {own.rtp, 10}, {audio.rtp, 0}};
        for (const auto &c : cases) {
            u32 info[RTP_CACHE_INFO_WORDS] = {};
            ASSERT_EQ(0u, RtpGetCacheInfo(c.rtp, info));
            EXPECT_EQ(c.jitter, info[1]);
        }
        // The receive jitter buffers of a session take a new length.
        (void)OsMutexLock(&g_strm.lock);
        StrmSessionAdjustRecvJb(video, 340);
        (void)OsMutexUnLock(&g_strm.lock);
        for (u32 rtp : {shared.rtp, own.rtp, audio.rtp}) {
            u32 info[RTP_CACHE_INFO_WORDS] = {};
            ASSERT_EQ(0u, RtpGetCacheInfo(rtp, info));
            if (rtp == audio.rtp) {
                EXPECT_NE(340u, info[2]) << "another session's channel";
            } else {
                EXPECT_EQ(340u, info[2]);
            }
        }
    });
}

// A video send stream taking over an SSRC continues the sequence and
// timestamp of the channel that had it.
TEST(StreamSsrc, HandOverContinuesTheOtherChannelsSequence)
{
    InLayer([] {
        u32 id = mpstream::InitUser(MP_USER_CONF);
        u32 selfNo = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1));
        u32 otherNo = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 2));
        LayerChannel self(selfNo, 0xB1);
        LayerChannel other(otherNo, 0xB2);
        Sink sink;
        other.PointAt(sink.port);
        // Sending moves the other channel's highest sequence and timestamp away from those of the
        // idle one. Without this the comparisons below could match with no hand-over; the ASSERT
        // on the sequence guards that.
        other.Send(5);
        ASSERT_FALSE(sink.Take().empty());
        u32 seq = RtpGetMaxSeq(other.rtp);
        u32 ts = RtpGetMaxTs(other.rtp);
        ASSERT_NE(RtpGetMaxSeq(self.rtp), seq);
        // Each refused case differs from the last row in one condition. The successful case has to
        // come last: once the channel has taken over the sequence, the two would stay equal and
        // every later refusal would look like a hand-over.
        const struct {
            const char *name;
            u32 strmNo;
            u32 ssrc;
            u8 flag;
            u8 otherFlag;
            u32 product;
            bool taken;
        } cases[] = {
            {"SSRC 0", selfNo, 0, 1, 1, STRM_PRODUCT_DEFAULT, false},
            {"flag 0", selfNo, 0x5555, 0, 1, STRM_PRODUCT_DEFAULT, false},
            {"the other's SSRC is not fixed", selfNo, 0x5555, 1, 0, STRM_PRODUCT_DEFAULT, false},
            {"product type 1", selfNo, 0x5555, 1, 1, STRM_PRODUCT_PROJECTION, false},
            {"another SSRC", selfNo, 0x6666, 1, 1, STRM_PRODUCT_DEFAULT, false},
            {"taken over", selfNo, 0x5555, 1, 1, STRM_PRODUCT_DEFAULT, true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            RtpUtilSetProduct(c.product);
            (void)OsMutexLock(&g_strm.lock);
            other.ch->ssrc = 0x5555;
            other.ch->ssrcFlag = c.otherFlag;
            (void)OsMutexUnLock(&g_strm.lock);
            // The refresh succeeds in all cases. Whether the sequence was taken over shows only in
            // the two comparisons that follow.
            EXPECT_EQ(0u, StreamRefreshSsrc(c.strmNo, c.ssrc, c.flag));
            EXPECT_EQ(c.taken, RtpGetMaxSeq(self.rtp) == seq);
            EXPECT_EQ(c.taken, RtpGetMaxTs(self.rtp) == ts);
        }
        RtpUtilSetProduct(STRM_PRODUCT_DEFAULT);
    });
}

// ---- application-control queues, retransmission switches, loss log ----

TEST(StreamAppCtrl, QueuesAttachPerDirectionAndTheSixtyFifthReplacesEntryZero)
{
    InLayer([] {
        EXPECT_EQ(1u, StreamSsnAttachAppCtrlQueue(MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 0), 0x100));
        u32 id = mpstream::InitUser(MP_USER_CONF);
        StrmUser *user = StrmCheckUserById(id);
        std::vector<u32> streams;
        // One session has too few streams to fill the table, so video streams make up the number.
        // One more than the table holds is needed to force a replacement.
        for (u32 s = 0; s < STRM_CHANNEL_NUM; ++s) {
            streams.push_back(AddStream(id, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, s)));
        }
        for (u32 s = 0; streams.size() < STRM_QUEUE_NUM + 1; ++s) {
            streams.push_back(AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, s)));
        }
        for (u32 i = 0; i < STRM_QUEUE_NUM; ++i) {
            ASSERT_EQ(0u, StreamSsnAttachAppCtrlQueue(streams[i], 0x100 + i));
        }
        // Filling runs from the end of the table to its start, so the first stream is in the last
        // entry and the last one attached, streams[STRM_QUEUE_NUM - 1], sits in entry 0.
        EXPECT_EQ(streams[0], user->appCtrlQueues[0][STRM_QUEUE_NUM - 1].strmNo) << "the last empty entry first";
        // Attaching a stream a second time must update its entry even though the table is full.
        // The count below shows that no second entry appeared.
        EXPECT_EQ(0u, StreamSsnAttachAppCtrlQueue(streams[5], 0x555));
        u32 found = 0;
        for (const auto &e : user->appCtrlQueues[0]) {
            found += e.strmNo == streams[5] ? 1 : 0;
            if (e.strmNo == streams[5]) {
                EXPECT_EQ(0x555u, e.queueId) << "the stream's entry takes the new queue";
            }
        }
        EXPECT_EQ(1u, found);
        // This stream has no entry and none is empty, so it takes entry 0 and the stream that was
        // there loses its queue.
        EXPECT_EQ(0u, StreamSsnAttachAppCtrlQueue(streams[STRM_QUEUE_NUM], 0x999));
        EXPECT_EQ(streams[STRM_QUEUE_NUM], user->appCtrlQueues[0][0].strmNo) << "a full table gives entry 0";
        EXPECT_EQ(0x999u, user->appCtrlQueues[0][0].queueId);
        for (const auto &e : user->appCtrlQueues[1]) {
            EXPECT_EQ(0u, e.queueId) << "receive table untouched";
        }
        EXPECT_EQ(0u, StreamSsnDetachAppCtrlQueue(streams[STRM_QUEUE_NUM]));
        EXPECT_EQ(0u, user->appCtrlQueues[0][0].queueId);
        EXPECT_EQ(0u, user->appCtrlQueues[0][0].strmNo);
        u32 both = AddStream(id, MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SENDRECV, 0));
        // The call reports success, but a stream of both directions belongs to neither table. The
        // loops below check that the queue id appears in none of them.
        EXPECT_EQ(0u, StreamSsnAttachAppCtrlQueue(both, 0x777)) << "direction 3 changes nothing";
        for (const auto &table : user->appCtrlQueues) {
            for (const auto &e : table) {
                EXPECT_NE(0x777u, e.queueId);
            }
        }
    });
}

// The send pass sends what a receive stream's queue holds as APP packets
// on its RTCP; a received APP packet goes into the first send-direction
// queue that takes it. The pool's own queue stands for both queues.
TEST(StreamAppCtrl, QueuedDataLeavesOnRtcpAndReceivedDataEntersTheQueue)
{
    InLayer([] {
        u32 id = mpstream::InitUser(MP_USER_CONF);
        StrmUser *user = StrmCheckUserById(id);
        u32 rxNo = AddStream(id, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 1));
        u32 txNo = AddStream(id, MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 2));
        LayerChannel rx(rxNo, 0xC1, true);
        Sink sink;
        u32 q = RtpApiGetBufferPool();
        ASSERT_EQ(0u, RtpApiActivateBufferQue(q, 1));
        const u8 app[] = {0x80, RTCP_PT_APP, 0, 3, 0, 0, 0, 0xC1, 'P', 'T', 'V', 'R', 9, 8, 7, 6};
        RTP_BUFFER *b = RtpAllocBufferType();
        ASSERT_NE(nullptr, b);
        // The buffer holds a complete APP packet, header included, because the send pass takes the
        // content as it is and puts it on the RTCP channel.
        memcpy(b->pData, app, sizeof(app));
        b->dataLen = sizeof(app);
        ASSERT_EQ(0u, RtpApiWriteBufferQue(q, b));
        ASSERT_EQ(0u, StreamSsnAttachAppCtrlQueue(rxNo, q));
        (void)OsMutexLock(&g_strm.lock);
        StrmSendAppCtrlQueues(user);
        (void)OsMutexUnLock(&g_strm.lock);
        EXPECT_EQ(nullptr, RtpApiReadBufferQue(q, 0)) << "the queue was read";
        rx.FlushRtcp(sink.port);
        auto d = sink.Take();
        ASSERT_GE(FindRtcp(d, RTCP_PT_APP, 0xFF), 0) << d.size() << " bytes";
        EXPECT_TRUE(std::search(d.begin(), d.end(), std::begin(app), std::end(app)) != d.end());

        (void)OsMutexLock(&g_strm.lock);
        // So far the queue is attached to the receive stream only. Received data goes to
        // send-direction queues, so this packet must not turn up in it.
        StrmRecvAppCtrlData(user, app, sizeof(app));
        (void)OsMutexUnLock(&g_strm.lock);
        EXPECT_EQ(nullptr, RtpApiReadBufferQue(q, 0)) << "no send-direction queue attached yet";
        ASSERT_EQ(0u, StreamSsnAttachAppCtrlQueue(txNo, q));
        (void)OsMutexLock(&g_strm.lock);
        StrmRecvAppCtrlData(user, app, sizeof(app));
        StrmRecvAppCtrlData(user, app, 0);
        (void)OsMutexUnLock(&g_strm.lock);
        RTP_BUFFER *got = RtpApiReadBufferQue(q, 0);
        ASSERT_NE(nullptr, got);
        ASSERT_EQ(sizeof(app), got->dataLen);
        EXPECT_EQ(0, memcmp(app, got->pData, sizeof(app)));
        // A buffer read from the queue belongs to the reader, who has to return it to the pool.
        RtpFreeBuffer(got);
        EXPECT_EQ(nullptr, RtpApiReadBufferQue(q, 0)) << "an empty packet is not queued";
        (void)RtpApiActivateBufferQue(q, 0);
    });
}

TEST(StreamRetrans, SwitchesSetTheCacheModeOfEveryChannel)
{
    InLayer([] {
        // NACK wins when both switches are on, and ARQ alone gives the ARQ mode. With both off, a
        // jitter length of 60 selects sorting and 0 the plain cache. The last row shows that the
        // H.460 mode overrides ARQ: the cache stays plain and the session does not keep the
        // switch.
        const struct {
            u8 nack;
            u8 arq;
            u32 h460;
            u32 jitterLen;
            u32 mode;
            u8 arqKept;
        } cases[] = {{1, 1, 0, 0, RTP_CACHE_NACK, 1}, {0, 1, 0, 0, RTP_CACHE_ARQ, 1},
                     {0, 0, 0, 60, RTP_CACHE_SORT, 0}, {0, 0, 0, 0, RTP_CACHE_ONLY, 0},
                     {0, 1, 1, 0, RTP_CACHE_ONLY, 0}};
        EXPECT_EQ(1u, StreamSsnEnableRetrans(4, MP_SESSION_VIDEO, 1, 0, 0)) << "no such user";
        u32 id = mpstream::InitUser(MP_USER_CONF);
        u32 rx = AddStream(id, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0));
        LayerChannel ch(rx, 0x61);
        for (const auto &c : cases) {
            g_strm.sockCfg.h460Mode = c.h460;
            // Set directly in the record before the call, since the mode is worked out from it
            // while the switches are applied.
            ch.ch->jitterLen = c.jitterLen;
            EXPECT_EQ(0u, StreamSsnEnableRetrans(id, MP_SESSION_VIDEO, c.nack, c.arq, 7));
            u32 info[RTP_CACHE_INFO_WORDS] = {};
            ASSERT_EQ(0u, RtpGetCacheInfo(ch.rtp, info));
            EXPECT_EQ(c.mode, info[0]) << int(c.nack) << int(c.arq) << c.h460 << " " << c.jitterLen;
            EXPECT_EQ(c.arqKept, ch.ch->owner->arq);
            EXPECT_EQ(7u, ch.ch->owner->retransParam);
        }
        g_strm.sockCfg.h460Mode = 0;
        EXPECT_EQ(0u, StreamSsnEnableRetrans(id, MP_SESSION_AUX, 1, 0, 0)) << "a session not in use: no change";
    });
}

TEST(StreamLossLog, ThirtySecondsAreKeptAndTheThirtyFirstWritesAndRestarts)
{
    InLayer([] {
        u32 id = mpstream::InitUser(MP_USER_CONF);
        StrmUser *user = StrmCheckUserById(id);
        StrmStopTimer(&user->logTimer);  // the test counts the seconds
        // Each call stands for one second. The counter climbs to the limit without a write, and
        // the call after the loop is the one that writes and starts again from 0.
        for (u32 s = 1; s <= STRM_LOSS_LOG_SECONDS; ++s) {
            StrmUserLogTmr((u64)(uintptr_t)user, nullptr, 0);
            ASSERT_EQ(s, user->logSeconds);
        }
        user->lossLog[MP_SESSION_VIDEO][3].recvLoss = 2.5f;
        StrmUserLogTmr((u64)(uintptr_t)user, nullptr, 0);
        EXPECT_EQ(0u, user->logSeconds);
        EXPECT_EQ(0.0f, user->lossLog[MP_SESSION_VIDEO][3].recvLoss) << "slots start afresh after a write";
    });
}

// ---- two users over loopback ----

// A conference user receives the video a second user sends, through a relay
// that drops packets in some periods. The test ticks both ends' statistics
// in 10 ms steps and runs the detection on the stream task once per
// synthetic second; each period's grade follows the loss the receiver saw.
TEST(BandwidthDetectionLoopback, LossMadeByARelayDrivesThePeriodGrades)
{
    InLayer([] {
        u32 rxUser = mpstream::InitUser(MP_USER_CONF);
        // A user type that gets no detection record, so the grades come from the receiving user
        // alone.
        u32 txUser = mpstream::InitUser(MP_USER_BYOM);
        // The test ticks both ends itself, in synthetic 10 ms steps: the
        // conference user's tick thread, which would tick every transport by
        // the time that really passed, stops.
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return mpstream::ThreadRuns("RTP_SENDRECV"); }));
        mpstream::StopLayerTick();
        u32 rxNo = AddStream(rxUser, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1));
        u32 txNo = AddStream(txUser, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 2));
        LayerChannel rx(rxNo, 0x0B0B0B0B);
        LayerChannel tx(txNo, 0x0A0A0A0A);
        DropRelay relay;
        tx.PointAt(relay.port);
        StrmUser *user = StrmCheckUserById(rxUser);
        MediaProcessUserParam on{};
        on.bandwidthDetect = 1;
        on.autoBandwidth = 1;
        ASSERT_EQ(0u, StreamSetUserParam(rxUser, &on));
        StrmStopTimer(&user->bandDetectTimer);  // the test runs the periods
        (void)OsMutexLock(&g_strm.lock);
        // In kbit/s, while the grades below are in bit/s: 2048 here is kCall there.
        user->maxBandwidth = 2048;
        user->sessions[MP_SESSION_VIDEO].bandwidth = 1920;
        (void)OsMutexUnLock(&g_strm.lock);

        const u32 kPerPeriod = 50;
        struct Grade {
            u32 netStatus;
            u32 timerCount;  // periods since the last drop
            u32 curBand;
        };
        struct Phase {
            const char *name;
            u32 periods;
            u32 dropEvery;
            std::vector<Grade> grades;  // per period
        };
        // Periods 1-3 lose nothing; 4-6 lose every 5th packet (200 per mille):
        // the first of them holds (lost 4), the second bursts to the ceiling
        // (F + 3a < 200 above 768 kbit/s), which drops the call from
        // 2048 kbit/s to 512 kbit/s and restarts the period count. Right
        // after the drop a burst needs a previous status other than 90, and
        // at 512 kbit/s a rise over the long-term rate is good: the third
        // lossy period grades good. 7-9 are good again; a rise needs five
        // good periods after the drop.
        const u32 kCall = 2048000;
        const u32 kCeilingDrop = 512000;
        // Nine periods in all. The count restarts at the drop in the fifth and reaches 4 in the
        // ninth, one short of the five good periods a rise needs, so the bandwidth is expected to
        // stay at 512000 to the end.
        const Phase phases[] = {
            {"no loss", 3, 0, {{STRM_NET_GOOD, 1, kCall}, {STRM_NET_GOOD, 2, kCall}, {STRM_NET_GOOD, 3, kCall}}},
            {"every 5th lost",
             3,
             5,
             {{STRM_NET_HOLD, 4, kCall}, {STRM_NET_DROP_CEILING, 0, kCeilingDrop}, {STRM_NET_GOOD, 1, kCeilingDrop}}},
            {"no loss again",
             3,
             0,
             {{STRM_NET_GOOD, 2, kCeilingDrop}, {STRM_NET_GOOD, 3, kCeilingDrop}, {STRM_NET_GOOD, 4, kCeilingDrop}}},
        };
        u32 period = 0;
        for (const auto &ph : phases) {
            SCOPED_TRACE(ph.name);
            relay.dropEvery = ph.dropEvery;
            // The relay has seen 150 packets when the lossy phase begins, a multiple of 5, so the
            // third packet of the phase is the first one lost and the 48th of each period the
            // last.
            relay.dropAt = 3;
            for (u32 p = 0; p < ph.periods; ++p) {
                SCOPED_TRACE("period " + std::to_string(++period));
                u32 forwardedBefore = relay.forwarded;
                // One packet every other 10 ms tick, as a stream of 50
                // packets a second would come; each waits (bounded) for its
                // way through the relay before the ticks go on.
                RtpNetworkInfo info{};
                (void)RtpGetNetworkInfo(rx.rtp, &info, 0);
                u32 second = info.secondCounter;
                // 100 ticks of 10000 microseconds make one synthetic second, with a packet on
                // every even tick.
                for (u32 t = 0; t < 2 * kPerPeriod; ++t) {
                    if (t % 2 == 0) {
                        u32 seen = relay.seen;
                        u32 forwarded = relay.forwarded;
                        u32 got = rx.Received();
                        tx.Send(1);
                        ASSERT_TRUE(relay.Forward(rx.port, seen + 1));
                        // A dropped packet will not arrive, so waiting for it would run into the
                        // bound and fail the test.
                        if (relay.forwarded != forwarded) {
                            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                                rx.Receive(20);
                                return rx.Received() > got;
                            }));
                        }
                    }
                    // Both ends advance by the same step, so their clocks stay together. Draining
                    // after the ticks picks up packets released because a missing one was given
                    // up.
                    TransportTicks(rx.trans, 10000);
                    TransportTicks(tx.trans, 10000);
                    rx.Drain();
                    if (t == kPerPeriod) {
                        // Half-way: the running second's rate is what came
                        // over the time it covers, a packet each 20 ms.
                        (void)OsMutexLock(&g_strm.lock);
                        u32 kbps = StrmSessionBitrate(&user->sessions[MP_SESSION_VIDEO], MP_DIR_RECV, 0);
                        (void)OsMutexUnLock(&g_strm.lock);
                        // Lossless, 50 packets of 1012 bytes give 50 * 1012 * 8 / 1000 = 404
                        // kbit/s. With every fifth lost 40 remain, which gives 323. The 10 percent
                        // margin covers the uneven start: at tick 50 already 26 packets have been
                        // sent in about half a second.
                        u32 perSecond = ph.dropEvery == 0 ? kPerPeriod : kPerPeriod - kPerPeriod / ph.dropEvery;
                        u32 want = perSecond * (RTP_HDR_LEN + kPayload) * 8 / 1000;
                        EXPECT_GE(kbps, want * 9 / 10);
                        EXPECT_LE(kbps, want * 11 / 10);
                    }
                }
                // The receiver's second closes at most a tick later.
                (void)RtpGetNetworkInfo(rx.rtp, &info, 0);
                // The statistics have to close their second before the detection reads them. Up to
                // two extra ticks are allowed, and the ASSERT below stops the test if the second
                // still has not changed.
                for (u32 t = 0; t < 2 && info.secondCounter == second; ++t) {
                    TransportTicks(rx.trans, 10000);
                    TransportTicks(tx.trans, 10000);
                    rx.Drain();
                    (void)RtpGetNetworkInfo(rx.rtp, &info, 0);
                }
                ASSERT_NE(second, info.secondCounter);
                u32 forwarded = relay.forwarded - forwardedBefore;
                EXPECT_EQ(ph.dropEvery == 0 ? kPerPeriod : kPerPeriod - kPerPeriod / ph.dropEvery, forwarded);
                // One run per synthetic second, on the task that owns the detection, after the
                // second has closed. Running it earlier would grade figures of the period before.
                ASSERT_TRUE(mpstream::RunOnStreamTask(
                    [&] { StrmUserBandDetect((u64)(uintptr_t)user, nullptr, 0); }));
                StrmStrgyBdDetect bd = Snapshot(user);
                const Grade &want = ph.grades[p];
                EXPECT_EQ(want.timerCount, bd.TimerCount);
                // The losses of a period are given up within it, but for one
                // near its end that times out in the next.
                EXPECT_NEAR(forwarded, bd.mainPackets, 1u);
                if (ph.dropEvery == 0) {
                    EXPECT_LT(bd.ATELostRate, 50) << "lost " << bd.mainLost << " of " << bd.mainPackets;
                } else {
                    // The rate is per mille: 10 of 50 lost is 200, and the bounds leave room for a
                    // loss that is counted one period later.
                    EXPECT_GT(bd.ATELostRate, 150) << "lost " << bd.mainLost << " of " << bd.mainPackets;
                    EXPECT_LT(bd.ATELostRate, 250) << "lost " << bd.mainLost << " of " << bd.mainPackets;
                }
                EXPECT_EQ(want.netStatus, bd.NetStatus) << "LostStatus " << bd.LostStatus << " DelayStatus "
                                                        << bd.DelayStatus << " rate " << bd.ATELostRate;
                EXPECT_EQ(want.curBand, bd.udwCurBandWidth);
            }
            if (ph.dropEvery != 0) {
                // Over the six seconds of history three lost a fifth.
                (void)OsMutexLock(&g_strm.lock);
                float loss = StrmSessionLoss(&user->sessions[MP_SESSION_VIDEO], MP_DIR_RECV);
                (void)OsMutexUnLock(&g_strm.lock);
                // Three clean and three lossy periods lose 30 of 300 packets, so about 10 percent
                // is expected.
                EXPECT_GT(loss, 5.0f);
                EXPECT_LT(loss, 20.0f);
            }
        }
        // Relay and reader agree over all nine periods, so the gaps cost only the dropped packets:
        // none that arrived was discarded as late or left waiting in the cache.
        EXPECT_EQ(relay.forwarded, rx.read) << "every forwarded packet reached the reader";
    });
}

}  // namespace
