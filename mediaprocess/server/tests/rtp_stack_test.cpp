// The whole RTP stack with no part stood in: the buffer pool over a queue
// map of the test process, transports on 127.0.0.1, RTP and RTCP instances
// attached to them. Two stacks talk over loopback (in order, and with the
// stack's test loss answered through real NACKs); tshark, ffmpeg and
// GStreamer are the outside peers where they are installed; a transport
// still works with 1100 descriptors open. Each test runs in a forked child.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_loopback_support.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_test_env.h"
#include "rtp_test_pool.h"
#include "rtp_transport.h"
#include "rtp_util.h"

namespace {

const u32 kPoolBuffers = 2048;
const u8 kPcma = 8;
const u32 kFrame = 160;   // 20 ms of PCMA at 8000 Hz
const u32 kSendFlags = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_SEQ | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;

// Runs fn in a child with the stack started over the real RTP pool; every
// pool buffer is back once fn has destroyed its instances.
void WithStack(const std::function<void()> &fn)
{
    rtp_test::WithStackChild([&] {
        rtp_test::Pool pool(kPoolBuffers);
        ASSERT_TRUE(pool.ok());
        ASSERT_EQ(kPoolBuffers, rtp_test::Pool::Free());
        fn();
        EXPECT_EQ(kPoolBuffers, rtp_test::Pool::Free()) << "a buffer was not given back";
    });
}

using rtp_test::FreePortPair;
using rtp_test::HeldDescriptors;
using rtp_test::LoCapture;
using rtp_test::Lines;
using rtp_test::Lock;
using rtp_test::Loopback;
using rtp_test::Output;
using rtp_test::Peer;
using rtp_test::Sink;
using rtp_test::RtcpRec;
using rtp_test::RtpRec;
using rtp_test::TransRec;

// One channel of the stack as the stream layer builds it: an RTP transport
// on port P and an RTCP transport on P + 1 of 127.0.0.1, an RTP instance of
// one direction and an RTCP instance, all under one lock.
struct Channel {
    Lock lock;
    u32 rtpTrans = 0;
    u32 rtcpTrans = 0;
    u32 rtp = 0;
    u32 rtcp = 0;
    u16 port = 0;
    u32 dir;

    Channel(u32 direction, u32 ssrc) : dir(direction)
    {
        for (int tries = 0; tries < 20 && port == 0; tries++) {
            u16 p = FreePortPair();
            if (p != 0 && Bind(p)) {
                port = p;
            }
        }
        EXPECT_NE(0, port) << "no free port pair";
        EXPECT_EQ(0u, RtpCreateInstance(this, &lock.mutex, RTP_KIND_RTP, dir, &rtp, 0x10100));
        EXPECT_EQ(0u, RtpCreateInstance(this, &lock.mutex, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &rtcp, 0));
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp, ssrc, 0));
        EXPECT_EQ(0u, RtpSetPayload(rtp, kPcma));
        EXPECT_EQ(0u, RtpSetClockRate(rtp, 8000));
        EXPECT_EQ(0u, RtpConfigCache(rtp, RTP_CACHE_NACK));
        EXPECT_EQ(0u, RtpSetRtcpHandle(rtp, rtcp));
        EXPECT_EQ(0u, RtcpAttachRtpChannel(rtcp, rtp));
        EXPECT_EQ(0u, RtpConfigTransport(rtp, rtpTrans));
        EXPECT_EQ(0u, RtcpConfigTransport(rtcp, rtcpTrans));
        EXPECT_EQ(0u, TransportUserControl(rtpTrans, rtp, 1));
        EXPECT_EQ(0u, RtpSetIsRunning(rtp, 1));
        EXPECT_EQ(0u, TransportUserControl(rtcpTrans, rtcp, 1));
    }
    ~Channel()
    {
        (void)TransportUserControl(rtpTrans, rtp, 0);
        (void)TransportUserControl(rtcpTrans, rtcp, 0);
        for (u32 *h : {&rtp, &rtcp, &rtpTrans, &rtcpTrans}) {
            if (*h != 0) {
                EXPECT_EQ(0u, RtpDestoryInstance(h));
            }
        }
    }
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // Sends to port (RTP) and port + 1 (RTCP) of 127.0.0.1.
    void PointAt(u16 peerPort)
    {
        TransAddr rtpTo = Loopback(peerPort);
        TransAddr rtcpTo = Loopback(static_cast<u16>(peerPort + 1));
        EXPECT_EQ(0u, TransportAttachTxAddr(rtpTrans, rtp, &rtpTo));
        EXPECT_EQ(0u, TransportSetRemoteAddr(rtpTrans, &rtpTo, 0));
        EXPECT_EQ(0u, TransportSetRemoteAddr(rtcpTrans, &rtcpTo, 0));
    }

    // Hands n application packets of PCMA (payload bytes each) to the send path.
    void Write(u32 n, u8 fill = 0xd5, u32 payload = kFrame)
    {
        for (u32 i = 0; i < n; i++) {
            RTP_BUFFER *b = RtpAllocBufferType();
            ASSERT_NE(nullptr, b);
            rtp_test::WritePacket(b, kPcma, static_cast<u16>(appSeq), appSeq * kFrame, RTP_HDR_LEN + payload, fill);
            appSeq++;
            if (RtpSendBuffer(rtp, b, kSendFlags) != 0) {
                RtpFreeBuffer(b);
                ADD_FAILURE() << "the send path refused a packet";
            }
        }
    }

    // One send round of each transport: RTP, then RTCP.
    void SendRound()
    {
        (void)TransportSendData2Network(rtpTrans, -1, TRANS_PORT_TYPE_RTP);
        (void)TransportSendData2Network(rtcpTrans, -1, TRANS_PORT_TYPE_OTHER);
    }

    // Waits up to boundMs for either socket and reads what is there.
    void Receive(int boundMs)
    {
        pollfd p[2] = {{TransRec(rtpTrans)->Socket, POLLIN, 0}, {TransRec(rtcpTrans)->Socket, POLLIN, 0}};
        if (poll(p, 2, boundMs) <= 0) {
            return;
        }
        if ((p[0].revents & POLLIN) != 0) {
            TransportReadDataFromNetwork(rtpTrans, 1);
        }
        if ((p[1].revents & POLLIN) != 0) {
            TransportReadDataFromNetwork(rtcpTrans, 1);
        }
    }

    // Takes every packet the receive path gives in order; their sequence
    // numbers and payload bytes are appended.
    void Read()
    {
        RTP_BUFFER *b = nullptr;
        while (RtpRecvBuffer(rtp, &b, RTP_RECV_IN_ORDER) == 0) {
            RtpHdr h{};
            u32 head = RtpHdrReadRtphdr(b->pData, b->dataLen, &h);
            EXPECT_NE(0u, head);
            seqs.push_back(h.seq);
            ssrcs.insert(h.ssrc);
            payloadBytes += b->dataLen - head;
            RtpFreeBuffer(b);
        }
    }

    // Reads until done() holds or the bound passes.
    bool ReceiveUntil(const std::function<bool()> &done, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        return nuvi::testing::WaitFor(
            [&] {
                Receive(20);
                Read();
                return done();
            },
            bound);
    }

    // The received sequence numbers follow each other from the first on.
    bool InOrder() const
    {
        for (size_t i = 1; i < seqs.size(); i++) {
            if (static_cast<u16>(seqs[i - 1] + 1) != seqs[i]) {
                return false;
            }
        }
        return true;
    }

    u32 appSeq = 1;
    std::vector<u16> seqs;
    std::set<u32> ssrcs;
    u32 payloadBytes = 0;

private:
    // Binds both transports; false (and nothing kept) when either port is taken.
    bool Bind(u16 p)
    {
        u32 a = 0;
        u32 b = 0;
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &lock.mutex, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &a, 0));
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &lock.mutex, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &b, 0));
        TransLocalConfig ca{};
        ca.addrinfo = Loopback(p);
        ca.recvMode = 1;
        TransLocalConfig cb{};
        cb.addrinfo = Loopback(static_cast<u16>(p + 1));
        cb.recvMode = 1;
        if (TransportSetLocalAddr(a, &ca) != 0 || TransportSetLocalAddr(b, &cb) != 0 ||
            ntohs(ca.addrinfo.in4.sin_port) != p) {
            (void)RtpDestoryInstance(&a);
            (void)RtpDestoryInstance(&b);
            return false;
        }
        rtpTrans = a;
        rtcpTrans = b;
        return true;
    }
};

// ---- the transports' batched reads ----

// Datagrams from a plain socket: RTP packets of PCMA from sequence 1 on,
// with an oversize datagram at each place of bigAt.
void SendRaw(u16 port, u32 packets, const std::set<u32> &bigAt)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    int size = 1 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    TransAddr to = Loopback(port);
    u16 seq = 1;
    for (u32 i = 0; i < packets; i++) {
        std::vector<u8> d;
        if (bigAt.count(i) != 0) {
            d.assign(3000, 0x80);
        } else {
            RtpHdr h{};
            h.version = RTP_VERSION;
            h.pt = kPcma;
            h.seq = seq;
            h.ts = seq * kFrame;
            h.ssrc = 0x0D0E0A0D;
            seq++;
            d.assign(RTP_HDR_LEN + kFrame, 0xd5);
            (void)RtpHdrWriteRtphdr(d.data(), &h);
        }
        ASSERT_EQ(static_cast<ssize_t>(d.size()), sendto(fd, d.data(), d.size(), 0, &to.sa, sizeof(to.in4)));
    }
    close(fd);
}

// A read takes what the socket holds in batches: more datagrams than one
// batch, an oversize one among them, each counted and in order; in blocking
// mode one datagram per call, the rest held for the next calls and given
// back to the pool when the transport goes.
TEST(RtpStackBatches, ReadsTakeWhatTheSocketHolds)
{
    struct Case {
        const char *name;
        u32 datagrams;
        std::set<u32> bigAt;
        bool blocking;
    };
    const std::vector<Case> cases = {
        {"one batch and a half", 48, {}, false},
        {"three batches, an oversize one in the second", 90, {40}, false},
        {"blocking: one per call, the rest left when the transport goes", 10, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WithStack([&c] {
            Channel rx(RTP_DIR_RECV, 0x52525252);
            const u32 packets = c.datagrams - static_cast<u32>(c.bigAt.size());
            if (c.blocking) {
                ASSERT_EQ(0u, TransportSetBlock(rx.rtpTrans, 1));
            }
            SendRaw(rx.port, c.datagrams, c.bigAt);
            if (c.blocking) {
                pollfd p = {TransRec(rx.rtpTrans)->Socket, POLLIN, 0};
                ASSERT_EQ(1, poll(&p, 1, 5000));
                TransportReadDataFromNetwork(rx.rtpTrans, 1);
                EXPECT_EQ(1u, TransRec(rx.rtpTrans)->cnt.RxNum);
                TransportReadDataFromNetwork(rx.rtpTrans, 1);  // from what was read ahead
                EXPECT_EQ(2u, TransRec(rx.rtpTrans)->cnt.RxNum);
                return;  // the rest goes back to the pool with the transport
            }
            ASSERT_TRUE(rx.ReceiveUntil([&] { return TransRec(rx.rtpTrans)->cnt.RxNum >= c.datagrams; }));
            ASSERT_TRUE(rx.ReceiveUntil([&] { return rx.seqs.size() >= packets - 2; }));
            EXPECT_EQ(c.datagrams, TransRec(rx.rtpTrans)->cnt.RxNum);
            EXPECT_EQ(static_cast<u32>(c.bigAt.size()), TransRec(rx.rtpTrans)->cnt.RxDrop);
            EXPECT_TRUE(rx.InOrder());
            EXPECT_EQ(std::set<u32>{0x0D0E0A0D}, rx.ssrcs);
        });
    }
}

// ---- two stacks over loopback ----

TEST(RtpStackLoopback, PacketsArriveInOrderThroughBothPaths)
{
    WithStack([] {
        Channel tx(RTP_DIR_SEND, 0x51515151);
        Channel rx(RTP_DIR_RECV, 0x52525252);
        tx.PointAt(rx.port);
        rx.PointAt(tx.port);
        const u32 kPackets = 300;
        for (u32 sent = 0; sent < kPackets; sent += 50) {
            tx.Write(50);
            tx.SendRound();
            ASSERT_TRUE(rx.ReceiveUntil([&] { return TransRec(rx.rtpTrans)->cnt.RxNum >= sent + 50; }));
        }
        ASSERT_TRUE(rx.ReceiveUntil([&] { return rx.seqs.size() >= kPackets; }));
        EXPECT_EQ(kPackets, rx.seqs.size());
        EXPECT_TRUE(rx.InOrder());
        EXPECT_EQ(std::set<u32>{0x51515151}, rx.ssrcs) << "the send instance writes its own SSRC";
        EXPECT_EQ(kPackets * kFrame, rx.payloadBytes);
        EXPECT_EQ(kPackets, TransRec(tx.rtpTrans)->cnt.TxNum);
        EXPECT_EQ(0u, TransRec(rx.rtpTrans)->cnt.RxDrop);
        RtpErrorInfo e{};
        ASSERT_EQ(0u, RtpGetErrorInfo(rx.rtp, &e));
        EXPECT_EQ(0u, e.verifyErrors);
        // the sender report reaches the receiving end's RTCP instance
        ASSERT_EQ(0u, RtcpNetworkFeedback(tx.rtcp));
        tx.SendRound();
        EXPECT_TRUE(rx.ReceiveUntil([&] { return RtcpRec(rx.rtcp)->recvPkgCnt >= 1; }));
        EXPECT_EQ(0u, RtcpRec(rx.rtcp)->badPkgCnt);
    });
}

u32 Be32(const u8 *p)
{
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

// A sending channel's RTP and RTCP pointed at two plain sockets.
void SendToSinks(Channel &tx, Sink &rtp, Sink &rtcp)
{
    TransAddr rtpTo = Loopback(rtp.port);
    TransAddr rtcpTo = Loopback(rtcp.port);
    ASSERT_EQ(0u, TransportAttachTxAddr(tx.rtpTrans, tx.rtp, &rtpTo));
    ASSERT_EQ(0u, TransportSetRemoteAddr(tx.rtpTrans, &rtpTo, 0));
    ASSERT_EQ(0u, TransportSetRemoteAddr(tx.rtcpTrans, &rtcpTo, 0));
}

// The sender report on the wire: the NTP time is the wall clock (not 0,
// not the monotonic clock) and the RTP time that of the stream at the same
// instant; the packet count is that sent.
TEST(RtpStackLoopback, SenderReportCarriesWallClockAndStreamTime)
{
    WithStack([] {
        Channel tx(RTP_DIR_SEND, 0x53535353);
        Sink rtp;
        Sink rtcp;
        ASSERT_NO_FATAL_FAILURE(SendToSinks(tx, rtp, rtcp));
        const u32 kPackets = 25;
        tx.Write(kPackets);
        tx.SendRound();
        u32 lastTs = 0;
        for (u32 i = 0; i < kPackets; i++) {
            std::vector<u8> d = rtp.Take();
            ASSERT_GE(d.size(), RTP_HDR_LEN + kFrame);
            lastTs = Be32(&d[4]);
        }
        const time_t wall = time(nullptr);
        ASSERT_EQ(0u, RtcpNetworkFeedback(tx.rtcp));
        tx.SendRound();
        std::vector<u8> sr = rtcp.Take();
        ASSERT_GE(sr.size(), 28u);
        EXPECT_EQ(200, sr[1]);
        EXPECT_EQ(0x53535353u, Be32(&sr[4]));
        const long ntpWall = static_cast<long>(Be32(&sr[8])) - static_cast<long>(RTP_NTP_UNIX_OFFSET);
        EXPECT_LE(std::labs(ntpWall - static_cast<long>(wall)), 60) << "NTP seconds " << Be32(&sr[8]);
        const i32 ahead = static_cast<i32>(Be32(&sr[16]) - lastTs);
        EXPECT_GE(ahead, 0) << "the report's RTP time is not behind the last packet";
        EXPECT_LE(ahead, 8000) << "nor a second ahead of it";
        EXPECT_EQ(kPackets, Be32(&sr[20]));
    });
}

// The octet count of the sender report is the payload sent: neither the
// fixed header nor a header extension counts.
TEST(RtpStackLoopback, SenderReportCountsPayloadOctetsOnly)
{
    WithStack([] {
        Channel tx(RTP_DIR_SEND, 0x54545454);
        Sink rtp;
        Sink rtcp;
        ASSERT_NO_FATAL_FAILURE(SendToSinks(tx, rtp, rtcp));
        const struct {
            u32 extWords;   // 0: no extension
            u32 payload;
        } cases[] = {{0, 160}, {2, 100}, {0, 1}, {1, 0}};
        u32 payload = 0;
        u16 seq = 1;
        for (const auto &c : cases) {
            RTP_BUFFER *b = RtpAllocBufferType();
            ASSERT_NE(nullptr, b);
            const u32 ext = c.extWords == 0 ? 0 : 4 + 4 * c.extWords;
            rtp_test::WritePacket(b, kPcma, seq, seq * kFrame, RTP_HDR_LEN + ext + c.payload, 0x11);
            if (ext != 0) {
                b->pData[0] |= 0x10;
                const u8 head[] = {0xBE, 0xDE, 0, static_cast<u8>(c.extWords)};
                memcpy(b->pData + RTP_HDR_LEN, head, sizeof head);
            }
            seq++;
            ASSERT_EQ(0u, RtpSendBuffer(tx.rtp, b, kSendFlags));
            payload += c.payload;
        }
        tx.SendRound();
        for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
            ASSERT_FALSE(rtp.Take().empty());
        }
        ASSERT_EQ(0u, RtcpNetworkFeedback(tx.rtcp));
        tx.SendRound();
        std::vector<u8> sr = rtcp.Take();
        ASSERT_GE(sr.size(), 28u);
        EXPECT_EQ(200, sr[1]);
        EXPECT_EQ(4u, Be32(&sr[20]));
        EXPECT_EQ(payload, Be32(&sr[24])) << "payload octets only";
    });
}

// A call: each end sends and receives on one RTP transport and reports on
// one RTCP transport. Both streams arrive whole; the report of the second
// end carries a block on the first end's stream with its highest sequence
// number, no loss and the middle of the first end's report time.
TEST(RtpStackLoopback, BothWaysAndTheReportBlocks)
{
    WithStack([] {
        Channel a(RTP_DIR_SEND, 0xA5A5A5A5);
        Channel b(RTP_DIR_SEND, 0xB5B5B5B5);
        // the receive instance of each end, on its transports and its RTCP instance
        struct Rx {
            u32 h = 0;
            explicit Rx(Channel &c)
            {
                EXPECT_EQ(0u, RtpCreateInstance(&c, &c.lock.mutex, RTP_KIND_RTP, RTP_DIR_RECV, &h, 0x10100));
                EXPECT_EQ(0u, RtpSetClockRate(h, 8000));
                EXPECT_EQ(0u, RtpConfigCache(h, RTP_CACHE_NACK));
                EXPECT_EQ(0u, RtpSetRtcpHandle(h, c.rtcp));
                EXPECT_EQ(0u, RtcpAttachRtpChannel(c.rtcp, h));
                EXPECT_EQ(0u, RtpConfigTransport(h, c.rtpTrans));
                EXPECT_EQ(0u, TransportUserControl(c.rtpTrans, h, 1));
                EXPECT_EQ(0u, RtpSetIsRunning(h, 1));
            }
            ~Rx() { EXPECT_EQ(0u, RtpDestoryInstance(&h)); }
            std::vector<u16> Read()
            {
                std::vector<u16> out;
                RTP_BUFFER *buf = nullptr;
                while (RtpRecvBuffer(h, &buf, RTP_RECV_IN_ORDER) == 0) {
                    RtpHdr hdr{};
                    EXPECT_NE(0u, RtpHdrReadRtphdr(buf->pData, buf->dataLen, &hdr));
                    out.push_back(hdr.seq);
                    RtpFreeBuffer(buf);
                }
                return out;
            }
        };
        Rx aIn(a);
        Rx bIn(b);
        a.PointAt(b.port);
        b.PointAt(a.port);
        const u32 kPackets = 120;
        a.Write(kPackets);
        b.Write(kPackets);
        a.SendRound();
        b.SendRound();
        std::vector<u16> atA;
        std::vector<u16> atB;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            a.Receive(10);
            b.Receive(10);
            for (u16 s : aIn.Read()) {
                atA.push_back(s);
            }
            for (u16 s : bIn.Read()) {
                atB.push_back(s);
            }
            return atA.size() >= kPackets && atB.size() >= kPackets;
        })) << atA.size() << " at a, " << atB.size() << " at b";
        for (const auto *got : {&atA, &atB}) {
            EXPECT_EQ(kPackets, got->size());
            for (size_t i = 1; i < got->size(); i++) {
                EXPECT_EQ(static_cast<u16>((*got)[i - 1] + 1), (*got)[i]) << i;
            }
        }
        // a reports first; b's report then goes to a sink of the test
        ASSERT_EQ(0u, RtcpNetworkFeedback(a.rtcp));
        a.SendRound();
        ASSERT_TRUE(b.ReceiveUntil([&] { return RtcpRec(b.rtcp)->recvPkgCnt >= 1; }));
        Sink sink;
        TransAddr toSink = Loopback(sink.port);
        ASSERT_EQ(0u, TransportSetRemoteAddr(b.rtcpTrans, &toSink, 0));
        ASSERT_EQ(0u, RtcpNetworkFeedback(b.rtcp));
        b.SendRound();
        std::vector<u8> sr = sink.Take();
        ASSERT_GE(sr.size(), 28u);
        ASSERT_EQ(200, sr[1]);
        EXPECT_EQ(0xB5B5B5B5u, Be32(&sr[4]));
        const u32 blocks = sr[0] & 0x1fu;
        ASSERT_GE(sr.size(), 28u + 24u * blocks);
        bool found = false;
        for (u32 i = 0; i < blocks; i++) {
            const u8 *blk = &sr[28 + 24 * i];
            if (Be32(blk) != 0xA5A5A5A5u) {
                continue;
            }
            found = true;
            EXPECT_EQ(0u, Be32(blk + 4) & 0xFFFFFFu) << "nothing lost";
            EXPECT_EQ(atB.back(), Be32(blk + 8) & 0xFFFFu) << "the highest sequence number";
            EXPECT_NE(0u, Be32(blk + 16)) << "the time of a's report";
        }
        EXPECT_TRUE(found) << "a block on a's stream among " << blocks;
    });
}

// A datagram relay between the two RTCP ports that notes every generic NACK.
struct NackTap : Sink {
    std::map<u32, u32> asked;   // sequence number: feedback packets naming it
    u32 packets = 0;
    // Forwards every waiting datagram to the port of the other end.
    void Relay(u16 portA, u16 portB)
    {
        u8 d[2048];
        TransAddr from{};
        socklen_t len = sizeof(from.in4);
        ssize_t n;
        while ((n = recvfrom(fd, d, sizeof d, MSG_DONTWAIT, &from.sa, &len)) > 0) {
            Note(d, static_cast<u32>(n));
            u16 to = ntohs(from.in4.sin_port) == portA ? portB : portA;
            TransAddr dst = Loopback(to);
            EXPECT_EQ(n, sendto(fd, d, static_cast<size_t>(n), 0, &dst.sa, sizeof(dst.in4)));
            len = sizeof(from.in4);
        }
    }
    // Walks a compound and notes the items of each transport-layer NACK.
    void Note(const u8 *d, u32 n)
    {
        for (u32 off = 0; off + 4 <= n;) {
            u32 words = (static_cast<u32>(d[off + 2]) << 8 | d[off + 3]) + 1;
            u32 end = off + words * 4;
            if (end > n) {
                ADD_FAILURE() << "an RTCP length runs past the datagram";
                return;
            }
            if (d[off + 1] == 205 && (d[off] & 0x1f) == 1) {
                packets++;
                for (u32 i = off + 12; i + 4 <= end; i += 4) {
                    u32 pid = static_cast<u32>(d[i]) << 8 | d[i + 1];
                    u32 blp = static_cast<u32>(d[i + 2]) << 8 | d[i + 3];
                    asked[pid]++;
                    for (u32 bit = 0; bit < 16; bit++) {
                        if ((blp >> bit & 1u) != 0) {
                            asked[(pid + bit + 1) & 0xFFFFu]++;
                        }
                    }
                }
            }
            off = end;
        }
    }
};

// Test loss 10 drops the first sending of indexes 1, 11, 21, ...; the
// receiving end asks for each with an RTCP 205/FMT 1, the sending end
// answers from its send buffer, and every packet arrives, once and in order,
// within the rounds the product type allows.
TEST(RtpStackLoopback, TestLossIsRecoveredThroughRtcpNacks)
{
    const struct {
        const char *name;
        u32 product;
        u32 rounds;
    } cases[] = {{"product type 0", 0, 4}, {"product type 1", 1, 9}};
    WithStack([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            RtpUtilSetProduct(c.product);
            EXPECT_EQ(c.rounds, RtpGetMaxAllowRtt());
            Channel tx(RTP_DIR_SEND, 0x61616161);
            Channel rx(RTP_DIR_RECV, 0x62626262);
            NackTap tap;
            tx.PointAt(rx.port);
            rx.PointAt(tx.port);
            TransAddr viaTap = Loopback(tap.port);
            ASSERT_EQ(0u, TransportSetRemoteAddr(tx.rtcpTrans, &viaTap, 0));
            ASSERT_EQ(0u, TransportSetRemoteAddr(rx.rtcpTrans, &viaTap, 0));
            ASSERT_EQ(0u, RtpSetRecoverDelayLevel(rx.rtp, 0));
            // Index 1 opens the stream and 101 would close it, so no receiver
            // could miss either: 1 goes before the loss is on, and 11, 21,
            // ..., 91 are dropped.
            const u32 kPackets = 100;
            tx.Write(1);
            tx.SendRound();
            ASSERT_TRUE(rx.ReceiveUntil([&] { return TransRec(rx.rtpTrans)->cnt.RxNum >= 1; }));
            ASSERT_EQ(0u, RtpConfigTestLostRate(10));
            tx.Write(kPackets - 1);
            tx.SendRound();
            const u32 first = RtpRec(tx.rtp)->highestIdx - (kPackets - 1);
            std::set<u32> dropped;
            for (u32 idx = first + 1; idx < first + kPackets; idx++) {
                if (idx % 10 == 1) {
                    dropped.insert(idx & 0xFFFFu);
                }
            }
            ASSERT_FALSE(dropped.empty());
            ASSERT_TRUE(rx.ReceiveUntil(
                [&] { return TransRec(rx.rtpTrans)->cnt.RxNum >= kPackets - dropped.size(); }));
            u32 ticks = 0;
            bool whole = nuvi::testing::WaitFor([&] {
                TransportTicks(rx.rtpTrans, 10000);
                ticks++;
                rx.SendRound();
                tap.Relay(tx.port + 1, rx.port + 1);
                tx.Receive(5);
                tap.Relay(tx.port + 1, rx.port + 1);
                tx.SendRound();
                rx.Receive(5);
                rx.Read();
                return rx.seqs.size() >= kPackets;
            });
            (void)RtpConfigTestLostRate(0);
            ASSERT_TRUE(whole) << rx.seqs.size() << " of " << kPackets << " after " << ticks << " ticks; first " << first
                               << ", read from " << (rx.seqs.empty() ? 0 : rx.seqs.front()) << " to "
                               << (rx.seqs.empty() ? 0 : rx.seqs.back()) << ", " << tap.asked.size() << " asked for";
            EXPECT_EQ(kPackets, rx.seqs.size());
            EXPECT_TRUE(rx.InOrder());
            EXPECT_EQ(static_cast<u16>(first), rx.seqs.front());
            EXPECT_GE(tap.packets, 1u);
            std::set<u32> askedFor;
            for (const auto &a : tap.asked) {
                askedFor.insert(a.first);
                EXPECT_LE(a.second, c.rounds) << "index " << a.first << " asked for too often";
            }
            EXPECT_EQ(dropped, askedFor) << "a NACK for each dropped packet and for no other";
            EXPECT_EQ(kPackets + dropped.size(), TransRec(tx.rtpTrans)->cnt.TxNum);
        }
        RtpUtilSetProduct(0);
    });
}

// ---- outside peers ----

// A paced sender: one 20 ms packet per step, an SR each second.
void SendPaced(Channel &tx, u32 packets)
{
    const auto begin = std::chrono::steady_clock::now();
    auto nextReport = begin;
    for (u32 i = 0; i < packets; i++) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(20 * i));
        if (std::chrono::steady_clock::now() >= nextReport) {
            ASSERT_EQ(0u, RtcpNetworkFeedback(tx.rtcp));
            nextReport += std::chrono::seconds(1);
        }
        tx.Write(1, static_cast<u8>(0x55 ^ (i & 0x7f)));
        tx.SendRound();
        tx.Receive(0);
    }
}

// A sending and a receiving channel pointed at each other, with tshark
// capturing the receiver's RTP and RTCP ports on lo.
struct CapturedPair {
    Channel tx;
    Channel rx;
    nuvi::testing::TempDir tmp;
    std::string file;
    std::unique_ptr<LoCapture> cap;

    CapturedPair(u32 txSsrc, u32 rxSsrc) : tx(RTP_DIR_SEND, txSsrc), rx(RTP_DIR_RECV, rxSsrc)
    {
        tx.PointAt(rx.port);
        rx.PointAt(tx.port);
        file = tmp.path() + "/stack.pcap";
        cap = std::make_unique<LoCapture>(
            file, "udp port " + std::to_string(rx.port) + " or udp port " + std::to_string(rx.port + 1),
            tmp.path() + "/tshark.log");
    }
    // tshark reading the capture, the receiver's ports decoded as RTP and RTCP.
    std::string Decode() const
    {
        return "tshark -r " + file + " -d udp.port==" + std::to_string(rx.port) + ",rtp -d udp.port==" +
               std::to_string(rx.port + 1) + ",rtcp";
    }
};

// tshark, capturing the receiving end's two ports on lo, decodes our RTP
// stream and sees one sender report a second whose NTP time is the wall
// clock and whose RTP timestamp is that of the stream at the same instant;
// nothing is malformed.
TEST(RtpStackPeers, TsharkDecodesTheStreamAndItsReports)
{
    NUVI_ASSERT_PEER("tshark");
    WithStack([] {
        CapturedPair pair(0x71717171, 0x72727272);
        Channel &tx = pair.tx;
        Channel &rx = pair.rx;
        LoCapture &cap = *pair.cap;
        ASSERT_TRUE(cap.Probed("start")) << "tshark cannot capture on lo (it needs root or the capture capability): "
                                         << cap.Output();
        const time_t wallStart = time(nullptr);
        SendPaced(tx, 175);   // 3.5 s: reports at 0, 1, 2 and 3 s
        ASSERT_TRUE(rx.ReceiveUntil([&] { return rx.seqs.size() >= 175; }));
        ASSERT_TRUE(cap.Probed("finish")) << cap.Output();
        ASSERT_EQ(0, cap.Stop()) << cap.Output();
        const std::string decode = pair.Decode();
        std::vector<std::string> srs =
            Lines(Output(decode + " -Y rtcp.pt==200 -T fields -e frame.time_epoch -e rtcp.timestamp.ntp.msw"
                               " -e rtcp.timestamp.rtp 2>/dev/null"));
        EXPECT_EQ(4u, srs.size()) << "one report a second over 3.5 s";
        std::vector<std::string> rtpTs =
            Lines(Output(decode + " -Y rtp -T fields -e frame.time_epoch -e rtp.timestamp 2>/dev/null"));
        EXPECT_EQ(175u, rtpTs.size());
        for (const std::string &sr : srs) {
            double at = 0;
            unsigned long ntpSec = 0;
            unsigned long ts = 0;
            ASSERT_EQ(3, sscanf(sr.c_str(), "%lf %lu %lu", &at, &ntpSec, &ts)) << sr;
            const long wall = static_cast<long>(ntpSec) - static_cast<long>(RTP_NTP_UNIX_OFFSET);
            EXPECT_LE(std::labs(wall - static_cast<long>(wallStart)), 60) << "NTP time is the wall clock: " << sr;
            // the RTP packet captured last before the report
            unsigned long before = 0;
            bool found = false;
            for (const std::string &p : rtpTs) {
                double pAt = 0;
                unsigned long pTs = 0;
                if (sscanf(p.c_str(), "%lf %lu", &pAt, &pTs) == 2 && pAt <= at) {
                    before = pTs;
                    found = true;
                }
            }
            if (found) {
                const long gap = static_cast<long>(ts) - static_cast<long>(before);
                EXPECT_GE(gap, -static_cast<long>(kFrame)) << "RTP time of the report: " << sr;
                EXPECT_LE(gap, 8000) << "RTP time of the report: " << sr;
            }
        }
        EXPECT_EQ(0u, Lines(Output(decode + " -Y _ws.malformed 2>/dev/null")).size());
        EXPECT_EQ(0u, Lines(Output(decode + " -Y '_ws.expert.severity==error' 2>/dev/null")).size());
        std::string streams = Output(decode + " -q -z rtp,streams 2>/dev/null");
        EXPECT_NE(std::string::npos, streams.find("0x71717171")) << streams;
    });
}

// tshark, capturing both ends on lo, reads in each sender report the
// payload octets sent before it (RTP headers not counted), over packets of
// mixed sizes; the end that only receives reports in an RR under an SSRC of
// its own, with a block on the stream it hears, and never in an SR.
TEST(RtpStackPeers, TsharkReadsPayloadOctetsAndTheReceiversRr)
{
    NUVI_ASSERT_PEER("tshark");
    WithStack([] {
        CapturedPair pair(0x73737373, 0x74747474);
        Channel &tx = pair.tx;
        Channel &rx = pair.rx;
        LoCapture &cap = *pair.cap;
        ASSERT_TRUE(cap.Probed("start")) << "tshark cannot capture on lo (it needs root or the capture capability): "
                                         << cap.Output();
        const u32 kPayloads[] = {160, 1000, 1, 1200, 333};
        u32 packets = 0;
        for (u32 round = 0; round < 3; round++) {
            for (u32 payload : kPayloads) {
                tx.Write(4, static_cast<u8>(0x30 + round), payload);
                packets += 4;
            }
            tx.SendRound();
            ASSERT_TRUE(rx.ReceiveUntil([&] { return TransRec(rx.rtpTrans)->cnt.RxNum >= packets; }));
            ASSERT_EQ(0u, RtcpNetworkFeedback(tx.rtcp));
            tx.SendRound();
            ASSERT_TRUE(rx.ReceiveUntil([&] { return RtcpRec(rx.rtcp)->recvPkgCnt >= round + 1; }));
            ASSERT_EQ(0u, RtcpNetworkFeedback(rx.rtcp));
            rx.SendRound();
        }
        ASSERT_TRUE(cap.Probed("finish")) << cap.Output();
        ASSERT_EQ(0, cap.Stop()) << cap.Output();
        const std::string decode = pair.Decode();
        // the payload of every RTP packet captured before each report
        std::vector<std::pair<unsigned long, unsigned long>> rtp;   // frame number, payload octets
        for (const std::string &line :
             Lines(Output(decode + " -Y rtp -T fields -e frame.number -e udp.length 2>/dev/null"))) {
            unsigned long frame = 0;
            unsigned long udp = 0;
            ASSERT_EQ(2, sscanf(line.c_str(), "%lu %lu", &frame, &udp)) << line;
            ASSERT_GE(udp, 8u + RTP_HDR_LEN) << line;
            rtp.emplace_back(frame, udp - 8 - RTP_HDR_LEN);
        }
        EXPECT_EQ(packets, rtp.size());
        std::vector<std::string> srs = Lines(Output(decode + " -Y rtcp.pt==200 -T fields -e frame.number"
                                                             " -e rtcp.senderssrc -e rtcp.sender.packetcount"
                                                             " -e rtcp.sender.octetcount 2>/dev/null"));
        ASSERT_EQ(3u, srs.size());
        for (const std::string &sr : srs) {
            unsigned long frame = 0;
            long ssrc = 0;   // tshark writes SSRCs in hex
            unsigned long count = 0;
            unsigned long octets = 0;
            ASSERT_EQ(4, sscanf(sr.c_str(), "%lu %li %lu %lu", &frame, &ssrc, &count, &octets)) << sr;
            EXPECT_EQ(0x73737373, ssrc) << "only the sending end sends SRs: " << sr;
            unsigned long before = 0;
            unsigned long sent = 0;
            for (const auto &p : rtp) {
                if (p.first < frame) {
                    before++;
                    sent += p.second;
                }
            }
            EXPECT_EQ(before, count) << sr;
            EXPECT_EQ(sent, octets) << "the octet count is the payload sent: " << sr;
        }
        std::vector<std::string> rrs = Lines(
            Output(decode + " -Y 'rtcp.pt==201 && udp.srcport==" + std::to_string(rx.port + 1) +
                   "' -T fields -e rtcp.senderssrc -e rtcp.ssrc.identifier 2>/dev/null"));
        ASSERT_EQ(3u, rrs.size());
        std::set<long> reporters;
        for (const std::string &rr : rrs) {
            long reporter = 0;
            long about = 0;
            ASSERT_EQ(2, sscanf(rr.c_str(), "%li %li", &reporter, &about)) << rr;
            reporters.insert(reporter);
            EXPECT_EQ(0x73737373, about) << "a block on the stream it hears: " << rr;
        }
        ASSERT_EQ(1u, reporters.size());
        EXPECT_NE(0, *reporters.begin());
        EXPECT_NE(0x73737373, *reporters.begin());
        EXPECT_EQ(0u, Lines(Output(decode + " -Y _ws.malformed 2>/dev/null")).size());
    });
}

const char *kAlawCaps = "application/x-rtp,media=audio,clock-rate=8000,encoding-name=PCMA,payload=8";

// ffmpeg receives our stream from an SDP and decodes two seconds of it.
TEST(RtpStackPeers, FfmpegReceivesOurStream)
{
    NUVI_ASSERT_PEER("ffmpeg");
    WithStack([] {
        nuvi::testing::TempDir tmp;
        const u16 p = FreePortPair();
        ASSERT_NE(0, p);
        const std::string sdp = tmp.path() + "/in.sdp";
        {
            std::ofstream f(sdp);
            f << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=stack\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
              << "m=audio " << p << " RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n";
        }
        const std::string wav = tmp.path() + "/out.wav";
        Peer ff({"ffmpeg", "-nostdin", "-v", "error", "-protocol_whitelist", "file,udp,rtp", "-i", sdp, "-t", "2",
                 "-c:a", "pcm_s16le", "-y", wav},
                tmp.path() + "/ffmpeg.log");
        ASSERT_TRUE(ff.Bound(p)) << ff.Output();
        Channel tx(RTP_DIR_SEND, 0x81818181);
        tx.PointAt(p);
        SendPaced(tx, 150);
        ASSERT_EQ(0, ff.Wait()) << ff.Output();
        EXPECT_EQ("", ff.Output());
        struct stat st{};
        ASSERT_EQ(0, stat(wav.c_str(), &st));
        EXPECT_GE(st.st_size, 2 * 8000 * 2) << "two seconds of 16-bit samples";
    });
}

// Our receiver takes ffmpeg's stream (and its sender reports) whole.
TEST(RtpStackPeers, OurReceiverTakesFfmpegsStream)
{
    NUVI_ASSERT_PEER("ffmpeg");
    WithStack([] {
        nuvi::testing::TempDir tmp;
        Channel rx(RTP_DIR_RECV, 0x91919191);
        Peer ff({"ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=8000:duration=2", "-c:a", "pcm_alaw", "-f", "rtp",
                 "rtp://127.0.0.1:" + std::to_string(rx.port)},
                tmp.path() + "/ffmpeg.log");
        int status = -1;
        ASSERT_TRUE(rx.ReceiveUntil(
            [&] {
                if (status < 0) {
                    status = ff.Wait(std::chrono::milliseconds(1));
                }
                return status >= 0 && rx.payloadBytes >= 16000;
            },
            std::chrono::seconds(30)))
            << rx.payloadBytes << " bytes; ffmpeg " << status << ": " << ff.Output();
        EXPECT_EQ(0, status) << ff.Output();
        EXPECT_EQ(16000u, rx.payloadBytes) << "two seconds of A-law";
        EXPECT_TRUE(rx.InOrder());
        EXPECT_EQ(1u, rx.ssrcs.size());
        RtpErrorInfo e{};
        ASSERT_EQ(0u, RtpGetErrorInfo(rx.rtp, &e));
        EXPECT_EQ(0u, e.verifyErrors);
        EXPECT_GE(RtcpRec(rx.rtcp)->recvPkgCnt, 1u) << "ffmpeg's sender reports";
        EXPECT_EQ(0u, RtcpRec(rx.rtcp)->badPkgCnt);
    });
}

// GStreamer's jitter buffer takes our stream until udpsrc has had its 100 buffers.
TEST(RtpStackPeers, GstreamerReceivesOurStream)
{
    NUVI_ASSERT_PEER("gst-launch-1.0");
    WithStack([] {
        nuvi::testing::TempDir tmp;
        const u16 p = FreePortPair();
        ASSERT_NE(0, p);
        const std::string wav = tmp.path() + "/out.wav";
        // The jitter buffer waits up to 1 s for a packet: a peer slowed by a
        // busy machine still plays every packet that came.
        Peer gst({"gst-launch-1.0", "-q", "udpsrc", "port=" + std::to_string(p), "num-buffers=100",
                  std::string("caps=") + kAlawCaps, "!", "rtpjitterbuffer", "latency=1000", "!", "rtppcmadepay", "!",
                  "alawdec", "!", "wavenc", "!", "filesink", "location=" + wav},
                 tmp.path() + "/gst.log");
        ASSERT_TRUE(gst.Bound(p)) << gst.Output();
        Channel tx(RTP_DIR_SEND, 0xA1A1A1A1);
        tx.PointAt(p);
        SendPaced(tx, 100);
        ASSERT_EQ(0, gst.Wait()) << gst.Output();
        EXPECT_EQ(std::string::npos, gst.Output().find("ERROR")) << gst.Output();
        EXPECT_EQ(std::string::npos, gst.Output().find("WARNING")) << gst.Output();
        struct stat st{};
        ASSERT_EQ(0, stat(wav.c_str(), &st));
        EXPECT_GE(st.st_size, 99 * static_cast<off_t>(kFrame) * 2) << "the samples of the 100 packets";
    });
}

// Our receiver takes what GStreamer's A-law payloader sends.
TEST(RtpStackPeers, OurReceiverTakesGstreamersStream)
{
    NUVI_ASSERT_PEER("gst-launch-1.0");
    WithStack([] {
        nuvi::testing::TempDir tmp;
        Channel rx(RTP_DIR_RECV, 0xB1B1B1B1);
        Peer gst({"gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=25", "samplesperbuffer=160", "!",
                  "audio/x-raw,rate=8000,channels=1", "!", "alawenc", "!", "rtppcmapay", "!", "udpsink",
                  "host=127.0.0.1", "port=" + std::to_string(rx.port)},
                 tmp.path() + "/gst.log");
        int status = -1;
        ASSERT_TRUE(rx.ReceiveUntil(
            [&] {
                if (status < 0) {
                    status = gst.Wait(std::chrono::milliseconds(1));
                }
                return status >= 0 && rx.payloadBytes >= 25 * kFrame;
            },
            std::chrono::seconds(30)))
            << rx.payloadBytes << " bytes; gst " << status << ": " << gst.Output();
        EXPECT_EQ(0, status) << gst.Output();
        EXPECT_EQ(25 * kFrame, rx.payloadBytes);
        EXPECT_TRUE(rx.InOrder());
        EXPECT_EQ(1u, rx.ssrcs.size());
        RtpErrorInfo e{};
        ASSERT_EQ(0u, RtpGetErrorInfo(rx.rtp, &e));
        EXPECT_EQ(0u, e.verifyErrors);
    });
}

// ---- descriptors ----

// With 1100 descriptors open, the transports' sockets lie above 1023 and
// packets still arrive through the whole stack.
TEST(RtpStackDescriptors, TransportsAbove1023Work)
{
    WithStack([] {
        HeldDescriptors held;
        if (!held.Hold(1100)) {
            GTEST_SKIP() << "the descriptor limit is " << held.hardLimit;
        }
        {
            Channel tx(RTP_DIR_SEND, 0xC1C1C1C1);
            Channel rx(RTP_DIR_RECV, 0xC2C2C2C2);
            EXPECT_GT(TransRec(rx.rtpTrans)->Socket, 1023);
            EXPECT_GT(TransRec(tx.rtcpTrans)->Socket, 1023);
            tx.PointAt(rx.port);
            rx.PointAt(tx.port);
            tx.Write(40);
            tx.SendRound();
            ASSERT_TRUE(rx.ReceiveUntil([&] { return rx.seqs.size() >= 40; }));
            EXPECT_TRUE(rx.InOrder());
            ASSERT_EQ(0u, RtcpNetworkFeedback(tx.rtcp));
            tx.SendRound();
            EXPECT_TRUE(rx.ReceiveUntil([&] { return RtcpRec(rx.rtcp)->recvPkgCnt >= 1; }));
        }
    });
}

}  // namespace
