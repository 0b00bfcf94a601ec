// Transports of the RTP stack over loopback UDP: two transports sending to
// each other, RTP and RTCP on their two ports, multiplexed ports, owner
// lookup by SSRC, redirect headers and who may send them, short and
// oversize datagrams, the crypto queue, the send budgets, socket
// configuration, the counters and prints, 1100 open descriptors, and the
// send and receive threads at once. Each test runs in a forked child with
// the instance table, the stack's buffer pool and the
// key-management stand-in for the handles' random tags.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_queue.h"
#include "rtp_hdr.h"
#include "rtp_loopback_support.h"
#include "rtp_transport.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_test_env.h"
#include "rtp_test_pool.h"

namespace {

// Number of buffers in the pool that each forked child starts with. A queued packet holds its
// buffer until it is sent or freed, so the largest test, 200 packets queued in each direction, has
// to fit even if none has left yet.
const u32 kPoolBuffers = 1024;

}  // namespace

namespace {

using Bytes = std::vector<u8>;

// What a test's instance saw and will send; touched under its transport's lock.
struct User {
    // Set by RtpCreateInstance and used as the key in g_users.
    u32 handle = 0;
    u32 ssrc = 0;             // 0: takes every packet, else only its own SSRC
    // Copies of the bytes handed over, in the order of arrival.
    std::vector<Bytes> got;
    // Grows together with got: entry i is the shared flag that came with got[i].
    std::vector<u8> sharedSeen;
    u32 asked = 0;            // ownership questions (skip set)
    // Packets waiting to be sent, owned by this user until OnSend hands one to the transport.
    // Whatever is left is freed by ~Attached.
    std::deque<RTP_BUFFER *> out;
    std::vector<u32> ticks;
};

// The callbacks receive only a handle, so this map leads them back to the test's User. It points
// at a local of WithStack and is valid only while the test body runs.
std::map<u32, User *> *g_users = nullptr;

// Returns null for a handle that was never registered. The callbacks use the result unchecked, so
// an instance must be in g_users before its handlers can be called; Attached keeps that order.
User *UserOf(u32 h)
{
    auto it = g_users->find(h);
    return it == g_users->end() ? nullptr : it->second;
}

// The first bytes are widened to u32 before the shift, because a u8 would promote to a signed int
// and 0x80 << 24 does not fit in one.
u32 ReadBe32(const u8 *p)
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}

// Returns 0 when the packet belongs to h and 1 when it does not, and the transport uses that
// answer to find the owner. The same function answers both the ownership question and the real
// delivery; rec->skip tells them apart.
u32 OnRecv(u32 h, void *record)
{
    User *u = UserOf(h);
    auto *rec = static_cast<TransRecvRecord *>(record);
    RTP_BUFFER *buf = rec->buffer;
    // The sender's SSRC stands at byte 8 of an RTP header, after the sequence number and the
    // timestamp, and at byte 4 of an RTCP report.
    u32 offset = RTP_HANDLE_KIND(h) == RTP_KIND_RTP ? 8 : 4;
    // The length is tested first, so that ReadBe32 never reads past the packet: an RTP packet
    // needs 12 bytes here, an RTCP one 8. A packet too short to hold an SSRC is refused by a user
    // that has one.
    if (u->ssrc != 0 && (buf->dataLen < offset + 4 || ReadBe32(buf->pData + offset) != u->ssrc)) {
        return 1;
    }
    // With skip set the transport only wants to know whose packet it is, before decryption, so the
    // question is counted and the still encrypted bytes are not recorded.
    if (rec->skip != 0) {
        u->asked++;
        return 0;
    }
    // The bytes are copied, so the test can compare them long after the buffer has gone back to
    // the pool.
    u->got.emplace_back(buf->pData, buf->pData + buf->dataLen);
    u->sharedSeen.push_back(rec->shared);
    return 0;
}

// The transport calls this to fetch the next packet of h. Returning 1 means there is nothing to
// send and ends the fetching; returning 0 passes the buffer and its ownership to the transport.
u32 OnSend(u32 h, void *out)
{
    User *u = UserOf(h);
    if (u->out.empty()) {
        return 1;
    }
    *static_cast<RTP_BUFFER **>(out) = u->out.front();
    u->out.pop_front();
    return 0;
}

// Keeps the elapsed time of each tick, so a test can check both the value and how many ticks came.
void OnTick(u32 h, u32 elapsed)
{
    UserOf(h)->ticks.push_back(elapsed);
}

// Builds a version 2 RTP packet with a plain 12-byte header, payload type 96 and timestamp 0. With
// the default payload it is 32 bytes long, the size that the counter and budget checks calculate
// with.
Bytes RtpPacket(u32 ssrc, u16 seq, u32 payload = 20)
{
    Bytes b(12 + payload, 0);
    b[0] = 0x80;
    b[1] = 96;
    // The sequence number is written high byte first: 0x0102 gives the bytes 1, 2.
    b[2] = static_cast<u8>(seq >> 8);
    b[3] = static_cast<u8>(seq);
    for (int i = 0; i < 4; i++) {
        // Big-endian as well: i = 0 takes the top byte with a shift of 24, i = 3 the lowest with a
        // shift of 0.
        b[8 + i] = static_cast<u8>(ssrc >> (24 - 8 * i));
    }
    for (u32 i = 0; i < payload; i++) {
        // The payload starts at the low byte of the sequence number and counts up, so packets with
        // neighbouring numbers differ in their whole body and a mix-up shows when they are
        // compared.
        b[12 + i] = static_cast<u8>(seq + i);
    }
    return b;
}

// Builds the smallest receiver report: packet type 201, no report blocks, and only the sender's
// SSRC. The length field counts 32-bit words minus one, so these 8 bytes, two words, give 1.
Bytes RtcpRr(u32 ssrc)
{
    Bytes b = {0x80, 201, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 4; i++) {
        b[4 + i] = static_cast<u8>(ssrc >> (24 - 8 * i));
    }
    return b;
}

// Copies b into a fresh pool buffer that the caller then owns. It must end up sent or freed, or
// the pool check at the end of WithStack fails.
RTP_BUFFER *Buffer(const Bytes &b)
{
    RTP_BUFFER *buf = RtpAllocBufferType();
    EXPECT_NE(nullptr, buf);
    memcpy(buf->pData, b.data(), b.size());
    buf->dataLen = static_cast<u32>(b.size());
    return buf;
}

using rtp_test::Addr;
using rtp_test::Lock;

// Reaches past the handle to the transport's own record, so the tests can check counters, lists
// and hash tables. The handle must be live, since the slot's instance pointer is used as it
// stands.
TransportInstance *Rec(u32 h)
{
    return static_cast<TransportInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
}

// One transport bound to ip on a free port, with its own lock.
struct Transport {
    // The instance keeps a pointer to this mutex. As a member it is destroyed only after the body
    // of ~Transport has destroyed the instance.
    Lock lock;
    // Zero until RtpCreateInstance fills it in.
    u32 h = 0;
    u16 port = 0;
    explicit Transport(const char *ip = "127.0.0.1", u32 recvMode = 1)
    {
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &lock.mutex, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &h, 0));
        TransLocalConfig cfg{};
        // Port 0 lets the system pick a free port, so tests that run side by side do not collide.
        // TransportSetLocalAddr writes the bound port back into cfg, where it is read below.
        cfg.addrinfo = Addr(ip, 0);
        cfg.recvMode = recvMode;
        EXPECT_EQ(0u, TransportSetLocalAddr(h, &cfg));
        port = ntohs(cfg.addrinfo.in4.sin_port);
        EXPECT_NE(0, port);
    }
    ~Transport() { (void)RtpDestoryInstance(&h); }
    int fd() const { return Rec(h)->Socket; }
    // Reads whatever arrives until done() holds, waiting on the socket.
    bool PumpUntil(const std::function<bool()> &done)
    {
        // Each attempt waits at most 100 ms for the socket, reads, and only then asks done(), so
        // the answer takes in what was just read. The read is made even if poll timed out.
        return nuvi::testing::WaitFor([&] {
            struct pollfd p = {fd(), POLLIN, 0};
            (void)poll(&p, 1, 100);
            TransportReadDataFromNetwork(h, 1);
            return done();
        });
    }
};

// An instance of kind and direction attached to t with the test's handlers.
struct Attached {
    User user;
    // The order matters: the user's SSRC and its entry in g_users are in place before
    // TransportAttach makes the handlers known, because a callback looks its user up without a
    // check. The instance shares the transport's mutex, and its last argument, 0x10100, shows up
    // again as the stm number in the Prints test.
    Attached(Transport &t, u32 kind, u32 dir, u32 ssrc = 0, bool tick = false)
    {
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &t.lock.mutex, kind, dir, &user.handle, 0x10100));
        user.ssrc = ssrc;
        (*g_users)[user.handle] = &user;
        // A direction that is not wanted gets a null handler, so a send-only instance cannot be
        // offered packets and a receive-only one is not asked for any.
        bool recv = dir == RTP_DIR_RECV || dir == RTP_DIR_SENDRECV;
        bool send = dir == RTP_DIR_SEND || dir == RTP_DIR_SENDRECV;
        EXPECT_EQ(0u, TransportAttach(t.h, user.handle, recv ? OnRecv : nullptr, send ? OnSend : nullptr,
                                      tick ? OnTick : nullptr));
        // Switches the port on; a port that is switched off is not asked about packets.
        EXPECT_EQ(0u, TransportUserControl(t.h, user.handle, 1));
    }
    // Packets never fetched are still owned here and must go back to the pool before WithStack
    // counts it. An Attached has to be declared after its Transport, so that it is destroyed
    // first, while the shared mutex still exists.
    ~Attached()
    {
        for (RTP_BUFFER *b : user.out) {
            RtpFreeBuffer(b);
        }
        (void)RtpDestoryInstance(&user.handle);
    }
    // Takes no lock, so a test with a second thread must hold the transport's mutex around the
    // call.
    void Queue(const Bytes &b) { user.out.push_back(Buffer(b)); }
};

// Runs fn in a child process with a fresh pool and an empty user map, so neither the instance
// table nor a test's static variables carry over from one run to the next.
void WithStack(const std::function<void()> &fn)
{
    rtp_test::WithStackChild([&] {
        rtp_test::Pool pool(kPoolBuffers);
        ASSERT_TRUE(pool.ok());
        // Taken before fn creates anything. When fn returns, its Transport and Attached objects
        // are gone, so any difference afterwards is a buffer that someone kept.
        u32 freeAtStart = pool.Free();
        std::map<u32, User *> users;
        g_users = &users;
        fn();
        // every buffer went back to the pool
        EXPECT_EQ(freeAtStart, pool.Free());
        g_users = nullptr;
    });
}

// a sends to b: a's send user has b as its transmit address.
void Point(Transport &a, Attached &sender, const Transport &b)
{
    // The same address is set twice: as the transmit address of this one user and as the remote
    // address of the whole transport. The packet therefore reaches b whichever of the two the
    // transport uses.
    TransAddr to = Addr("127.0.0.1", b.port);
    ASSERT_EQ(0u, TransportAttachTxAddr(a.h, sender.user.handle, &to));
    ASSERT_EQ(0u, TransportSetRemoteAddr(a.h, &to, 0));
}

// A plain UDP socket on 127.0.0.N for datagrams from elsewhere.
struct RawPeer {
    // Owned by the peer and closed in its destructor.
    int fd;
    explicit RawPeer(const char *ip = "127.0.0.1")
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        TransAddr a = Addr(ip, 0);
        EXPECT_EQ(0, bind(fd, &a.sa, sizeof(a.in4)));
    }
    ~RawPeer() { close(fd); }
    // The result of sendto is compared with the full size, so a datagram that never left shows up
    // here and not as a timeout on the receiving side.
    void SendTo(const Transport &t, const Bytes &b) const
    {
        TransAddr to = Addr("127.0.0.1", t.port);
        EXPECT_EQ(static_cast<ssize_t>(b.size()), sendto(fd, b.data(), b.size(), 0, &to.sa, sizeof(to.in4)));
    }
    u16 Port() const
    {
        TransAddr a{};
        socklen_t len = sizeof(a);
        (void)getsockname(fd, &a.sa, &len);
        return ntohs(a.in4.sin_port);
    }
};

// Sends five packets each way and checks content, order and every level of counting. The two
// directions use different sizes, 32 and 52 bytes, so swapped sent and received counters cannot
// pass.
TEST(RtpTransport, TwoTransportsSendToEachOther)
{
    WithStack([] {
        // The transports come first and the attached instances after them, because locals are
        // destroyed in reverse and an instance needs its transport's mutex to the end.
        Transport a;
        Transport b;
        Attached aSend(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached aRecv(a, RTP_KIND_RTP, RTP_DIR_RECV);
        Attached bSend(b, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached bRecv(b, RTP_KIND_RTP, RTP_DIR_RECV);
        Point(a, aSend, b);
        Point(b, bSend, a);
        std::vector<Bytes> ab;
        std::vector<Bytes> ba;
        for (u16 i = 0; i < 5; i++) {
            ab.push_back(RtpPacket(0x1111, i));
            ba.push_back(RtpPacket(0x2222, static_cast<u16>(100 + i), 40));
            aSend.Queue(ab.back());
            bSend.Queue(ba.back());
        }
        i64 sentA = TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP);
        // The result is a cost and not a byte count: each packet counts with 42 bytes added, times
        // 8000. Five packets of 32 bytes give 5 * 74 * 8000 = 2,960,000.
        EXPECT_EQ(5 * (32 + 42) * 8000, sentA);
        EXPECT_EQ(5 * (52 + 42) * 8000, TransportSendData2Network(b.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_TRUE(b.PumpUntil([&] { return bRecv.user.got.size() >= 5; }));
        EXPECT_TRUE(a.PumpUntil([&] { return aRecv.user.got.size() >= 5; }));
        EXPECT_EQ(ab, bRecv.user.got);
        EXPECT_EQ(ba, aRecv.user.got);
        const TransCounters &ca = Rec(a.h)->cnt;
        EXPECT_EQ(5u, ca.TxNum);
        EXPECT_EQ(5u * 32, ca.TxBytes);
        EXPECT_EQ(5u, ca.RxNum);
        EXPECT_EQ(5u * 52, ca.RxBytes);
        EXPECT_EQ(0u, ca.RxDrop);
        // The second argument works as a pair of bits: 1 selects sent bytes, 2 received bytes and
        // 3 their sum, here 160 + 260 = 420. With 4 neither bit is set and the result is 0.
        EXPECT_EQ(5u * 32, TransportBytes(a.h, 1));
        EXPECT_EQ(5u * 52, TransportBytes(a.h, 2));
        EXPECT_EQ(5u * 84, TransportBytes(a.h, 3));
        EXPECT_EQ(0u, TransportBytes(a.h, 4));
        // Five sent and five received packets. Asking also resets the period, which the next line
        // shows by asking again.
        EXPECT_EQ(10u, TransportPeriodNum(a.h, 3));
        EXPECT_EQ(0u, TransportPeriodNum(a.h, 3));   // cleared
        // Each port counts for itself as well: the send port holds the packets sent and the
        // receive port those delivered to it.
        EXPECT_EQ(5u, Rec(a.h)->ports[RTP_HANDLE_SLOT(aSend.user.handle)]->sendCnt);
        EXPECT_EQ(5u, Rec(a.h)->ports[RTP_HANDLE_SLOT(aRecv.user.handle)]->recvCnt);
    });
}

// The stream layer's two transports of a channel: RTP on one port, RTCP on
// the next, each round serving its own port type.
TEST(RtpTransport, RtpAndRtcpOnTheirTwoPorts)
{
    WithStack([] {
        Transport aRtp;
        Transport aRtcp;
        Transport bRtp;
        Transport bRtcp;
        Attached rtpOut(aRtp, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached rtcpOut(aRtcp, RTP_KIND_RTCP, RTP_DIR_SENDRECV);
        Attached rtpIn(bRtp, RTP_KIND_RTP, RTP_DIR_RECV);
        Attached rtcpIn(bRtcp, RTP_KIND_RTCP, RTP_DIR_SENDRECV);
        Point(aRtp, rtpOut, bRtp);
        TransAddr toRtcp = Addr("127.0.0.1", bRtcp.port);
        ASSERT_EQ(0u, TransportSetRemoteAddr(aRtcp.h, &toRtcp, 0));   // an RTCP port sends to the remote
        // Both packets are queued before any round runs, so a round that returns 0 below was held
        // back by its port type and not by an empty queue.
        rtpOut.Queue(RtpPacket(7, 1));
        rtcpOut.Queue(RtcpRr(7));
        // An RTCP port has type 4: a round for type 0 skips it.
        EXPECT_EQ(0, TransportSendData2Network(aRtcp.h, -1, TRANS_PORT_TYPE_RTP));
        // The skipped port is counted once, and its report stays queued for the round that
        // matches.
        EXPECT_EQ(1u, Rec(aRtcp.h)->TypeNotMatch);
        EXPECT_EQ(0, TransportSendData2Network(aRtp.h, -1, TRANS_PORT_TYPE_OTHER));
        // The return value is a cost, so anything above 0 means that a packet really left.
        EXPECT_LT(0, TransportSendData2Network(aRtcp.h, -1, TRANS_PORT_TYPE_OTHER));
        EXPECT_LT(0, TransportSendData2Network(aRtp.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_TRUE(bRtp.PumpUntil([&] { return rtpIn.user.got.size() == 1; }));
        EXPECT_TRUE(bRtcp.PumpUntil([&] { return rtcpIn.user.got.size() == 1; }));
        EXPECT_EQ(RtpPacket(7, 1), rtpIn.user.got[0]);
        EXPECT_EQ(RtcpRr(7), rtcpIn.user.got[0]);
        // Both rounds on this transport count, the one that skipped its port and the one that
        // served it.
        EXPECT_EQ(2u, Rec(aRtcp.h)->RunCnt);
    });
}

// Several instances share one port pair; the multiplex id in front of each
// packet picks the receiving instance, and the receiver sees no prefix.
TEST(RtpTransport, MultiplexIdsPickTheInstance)
{
    WithStack([] {
        Transport a;
        Transport b;
        Attached out1(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached out2(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached in1(b, RTP_KIND_RTP, RTP_DIR_RECV);
        Attached in2(b, RTP_KIND_RTP, RTP_DIR_RECV);
        Point(a, out1, b);
        Point(a, out2, b);
        // The last two arguments are the id and its width in bytes, so each packet from out1 is
        // preceded by 0, 0, 1, 5, which is 261 or 0x105.
        ASSERT_EQ(0u, TransportConfigMulitplex(a.h, out1.user.handle, TRANS_MULTIPLEX_SEND, 261, 4));
        ASSERT_EQ(0u, TransportConfigMulitplex(a.h, out2.user.handle, TRANS_MULTIPLEX_SEND, 6, 4));
        ASSERT_EQ(0u, TransportConfigMulitplex(b.h, in1.user.handle, TRANS_MULTIPLEX_RECV, 261, 4));
        ASSERT_EQ(0u, TransportConfigMulitplex(b.h, in2.user.handle, TRANS_MULTIPLEX_RECV, 6, 4));
        // The ports are kept in hash lists by the low byte of their id: 0x105 lands in list 5 and
        // 6 in list 6.
        EXPECT_EQ(1u, Rec(b.h)->multiplexHash[5].count);   // 261 & 0xff
        EXPECT_EQ(1u, Rec(b.h)->multiplexHash[6].count);
        out1.Queue(RtpPacket(1, 1));
        out2.Queue(RtpPacket(2, 2));
        out2.Queue(RtpPacket(2, 3));
        EXPECT_LT(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_TRUE(b.PumpUntil([&] { return in1.user.got.size() + in2.user.got.size() == 3; }));
        ASSERT_EQ(1u, in1.user.got.size());
        ASSERT_EQ(2u, in2.user.got.size());
        EXPECT_EQ(RtpPacket(1, 1), in1.user.got[0]);
        EXPECT_EQ(RtpPacket(2, 3), in2.user.got[1]);
        // Three packets of 32 bytes with 4 bytes in front make 108 bytes sent; taking off the 12
        // prefix bytes leaves the 96 of the packets themselves.
        EXPECT_EQ(3u * 32, Rec(a.h)->cnt.TxBytes - 3u * 4);   // the prefix went on the wire

        // On the wire: the id big-endian in front of the packet.
        RawPeer peer;
        TransAddr toPeer = Addr("127.0.0.1", peer.Port());
        // The raw send has no user to take a transmit address from, so it goes to the transport's
        // remote address, which is moved to the peer for it.
        ASSERT_EQ(0u, TransportSetRemoteAddr(a.h, &toPeer, 0));
        u8 raw[3] = {9, 8, 7};
        ASSERT_EQ(0u, TransportSendRaw(a.h, raw, sizeof raw));
        u8 got[16] = {};
        struct pollfd p = {peer.fd, POLLIN, 0};
        ASSERT_EQ(1, poll(&p, 1, 10000));
        // Four prefix bytes and the three raw ones.
        ASSERT_EQ(7, recv(peer.fd, got, sizeof got, 0));
        const u8 want[7] = {0, 0, 1, 5, 9, 8, 7};   // the first port's id, 261
        EXPECT_EQ(0, memcmp(want, got, sizeof want));

        // A raw send to a given address carries no prefix.
        ASSERT_EQ(0u, TransportSendRawto(a.h, raw, sizeof raw, &toPeer));
        ASSERT_EQ(1, poll(&p, 1, 10000));
        ASSERT_EQ(3, recv(peer.fd, got, sizeof got, 0));
        EXPECT_EQ(0, memcmp(raw, got, sizeof raw));
        // 0x301 is not the handle of a transport, so the call is refused with 1 and sends nothing.
        EXPECT_EQ(1u, TransportSendRawto(0x301u, raw, sizeof raw, &toPeer));

        // An id that no port has is counted and dropped.
        peer.SendTo(b, {0, 0, 0, 9, 0x80, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1});
        EXPECT_TRUE(b.PumpUntil([&] { return Rec(b.h)->cnt.RxDrop == 1; }));
        EXPECT_EQ(3u, in1.user.got.size() + in2.user.got.size());
    });
}

// The which argument is a set of bits for the send id and the receive id. The test walks through
// none, both, and a user that has no port.
TEST(RtpTransport, ConfigMulitplexSetsWhatWhichNames)
{
    WithStack([] {
        Transport t;
        Attached u(t, RTP_KIND_RTP, RTP_DIR_SENDRECV);
        // Points at the live port record, so each later check sees the result of the call just
        // made.
        const TrafficPort *port = Rec(t.h)->ports[RTP_HANDLE_SLOT(u.user.handle)];
        // With no bit set the call still reports success but leaves both ids at 0.
        EXPECT_EQ(0u, TransportConfigMulitplex(t.h, u.user.handle, 0, 77, 4));   // nothing
        EXPECT_EQ(0u, port->sendMultiplex);
        EXPECT_EQ(0u, port->recvMultiplex);
        EXPECT_EQ(0u, TransportConfigMulitplex(t.h, u.user.handle, 3, 0x102, 2));
        EXPECT_EQ(0x102u, port->sendMultiplex);
        EXPECT_EQ(0x102u, port->recvMultiplex);
        // The width of the prefix is kept for the whole transport, not for each port.
        EXPECT_EQ(2u, Rec(t.h)->sendMultiplexLen);
        EXPECT_EQ(2u, Rec(t.h)->transportMultiplexLen);
        // Setting the receive id also files the port in the hash list for its low byte: 0x102 &
        // 0xff is 2.
        EXPECT_EQ(&Rec(t.h)->multiplexHash[2], port->hashNode.head);
        EXPECT_EQ(1u, TransportConfigMulitplex(t.h, 0x12345601u, 3, 1, 4));   // no port
    });
}

// Without multiplexing the first owner is found by asking; then its SSRC
// finds it in one hash list.
TEST(RtpTransport, OwnerIsLearnedBySsrc)
{
    WithStack([] {
        Transport b;
        // Each instance has its own SSRC, so OnRecv refuses the other's packets and the transport
        // has to keep asking until one accepts.
        Attached x(b, RTP_KIND_RTP, RTP_DIR_RECV, 0xAA000001);
        Attached y(b, RTP_KIND_RTP, RTP_DIR_RECV, 0xBB000002);
        RawPeer peer;
        // The packet belongs to the second instance, so the first one has to turn it down before
        // the owner is found.
        peer.SendTo(b, RtpPacket(0xBB000002, 1));
        EXPECT_TRUE(b.PumpUntil([&] { return y.user.got.size() == 1; }));
        // The first accepted packet teaches the transport where the SSRC stands, and from then on
        // y is filed under its low byte: 0xBB000002 gives list 2.
        EXPECT_EQ(TRANS_SSRC_OFFSET_RTP, Rec(b.h)->ssrcOffset);
        EXPECT_EQ(&Rec(b.h)->ssrcHash[2], Rec(b.h)->ports[RTP_HANDLE_SLOT(y.user.handle)]->hashNode.head);
        peer.SendTo(b, RtpPacket(0xAA000001, 2));
        peer.SendTo(b, RtpPacket(0xBB000002, 3));
        peer.SendTo(b, RtpPacket(0xCC000003, 4));   // nobody's
        // Waits for all received packets and not just the delivered ones, because the packet that
        // belongs to nobody is counted in RxNum too.
        EXPECT_TRUE(b.PumpUntil([&] { return Rec(b.h)->cnt.RxNum == 4; }));
        EXPECT_EQ(1u, x.user.got.size());
        EXPECT_EQ(2u, y.user.got.size());
        EXPECT_EQ(1u, Rec(b.h)->cnt.RxDrop);
        // A disabled port is not asked.
        ASSERT_EQ(0u, TransportUserControl(b.h, y.user.handle, 0));
        peer.SendTo(b, RtpPacket(0xBB000002, 5));
        // With y switched off and x refusing the SSRC, the packet has no owner and is the second
        // one dropped.
        EXPECT_TRUE(b.PumpUntil([&] { return Rec(b.h)->cnt.RxDrop == 2; }));
        EXPECT_EQ(2u, y.user.got.size());
    });
}

// Two RTCP ports share one receive id. An RTCP packet with that id is delivered to both of them,
// unlike an RTP packet, which goes to a single owner.
TEST(RtpTransport, RtcpOnOneHashListReachesEveryRtcpPort)
{
    WithStack([] {
        Transport b;
        Attached c1(b, RTP_KIND_RTCP, RTP_DIR_SENDRECV);
        Attached c2(b, RTP_KIND_RTCP, RTP_DIR_SENDRECV);
        ASSERT_EQ(0u, TransportConfigMulitplex(b.h, c1.user.handle, TRANS_MULTIPLEX_RECV, 0x10, 2));
        ASSERT_EQ(0u, TransportConfigMulitplex(b.h, c2.user.handle, TRANS_MULTIPLEX_RECV, 0x10, 2));
        RawPeer peer;
        // The id 0x10 in two bytes, high byte first, matching the width of 2 configured above; the
        // 8-byte report follows.
        Bytes compound = {0, 0x10};
        Bytes rr = RtcpRr(5);
        compound.insert(compound.end(), rr.begin(), rr.end());
        peer.SendTo(b, compound);
        EXPECT_TRUE(b.PumpUntil([&] { return c2.user.got.size() == 1; }));
        // The wait looked only at c2. That c1 already has its copy shows that one datagram was
        // delivered to both ports.
        ASSERT_EQ(1u, c1.user.got.size());
        EXPECT_EQ(rr, c1.user.got[0]);
        EXPECT_EQ(rr, c2.user.got[0]);
        // The first port is told that the buffer is not shared and the second that it is.
        EXPECT_EQ(0u, c1.user.sharedSeen[0]);
        EXPECT_EQ(1u, c2.user.sharedSeen[0]);
        // A shared delivery still counts as received on the second port.
        EXPECT_EQ(1u, Rec(b.h)->ports[RTP_HANDLE_SLOT(c2.user.handle)]->recvCnt);
    });
}

// An "ECEC" header may move the remote address only when it comes from the
// remote address and port, or from an address the crypto check vouches for.
TEST(RtpTransport, RedirectMovesAddressesOnlyFromTheRemoteAddressAndPort)
{
    struct Case {
        // Printed when a check fails, to tell which row it was.
        const char *what;
        const char *from;
        bool remotePort;      // sent from the remote's own port
        u16 state;
        // Together with state this goes into the header; only state 1 with reserved 0 is accepted
        // as a redirect.
        u8 reserved;
        // Size of the datagram. The full header is 84 bytes, so 83 is one byte too short.
        u32 len;
        // What the callback set with TransportSetRedirectAuth answers.
        bool vouch;
        // The expected outcome: true if the remote address and the transmit address both become
        // the sender's address.
        bool moves;
    } cases[] = {
        {"remote address and port, state 1", "127.0.0.1", true, 1, 0, 84, false, true},
        {"remote host, other port", "127.0.0.1", false, 1, 0, 84, false, false},
        {"other host", "127.0.0.2", false, 1, 0, 84, false, false},
        {"remote host, other port, vouched for", "127.0.0.1", false, 1, 0, 84, true, true},
        {"other host vouched for", "127.0.0.2", false, 1, 0, 84, true, true},
        {"state 2", "127.0.0.1", true, 2, 0, 84, false, false},
        {"reserved set", "127.0.0.1", true, 1, 1, 84, false, false},
        {"short header", "127.0.0.1", true, 1, 0, 83, false, false},
    };
    // Each row gets its own child, because a redirect that is accepted changes the transport for
    // whatever comes after it.
    for (const Case &c : cases) {
        WithStack([&] {
            Transport t;
            Attached u(t, RTP_KIND_RTP, RTP_DIR_SENDRECV);
            RawPeer peer(c.from);
            RawPeer elsewhere;
            // Either the remote address is exactly the sending peer, or it has the port of another
            // socket, so that only the host part can match.
            TransAddr remote = Addr("127.0.0.1", c.remotePort ? peer.Port() : elsewhere.Port());
            // Different from the remote address, so the checks below can tell whether this address
            // moved too.
            TransAddr tx = Addr("127.0.0.3", 40002);   // the instance's own transmit address
            ASSERT_EQ(0u, TransportSetRemoteAddr(t.h, &remote, 0));
            ASSERT_EQ(0u, TransportAttachTxAddr(t.h, u.user.handle, &tx));
            // The callback is a lambda without captures, as a plain function pointer requires, so
            // it can reach the answer only through a static variable. It is set inside the child
            // for every row.
            static bool vouch;
            vouch = c.vouch;
            ASSERT_EQ(0u, TransportSetRedirectAuth(t.h, nullptr, [](void *, const TransAddr *) -> u32 {
                return vouch ? 1u : 0u;
            }));
            // Eight spare bytes behind the header; the resize below then cuts the datagram to the
            // length of the row.
            Bytes rd(RTP_ARQ_LEN + 8, 0);
            ASSERT_EQ(RTP_ARQ_LEN, RtpHdrWriteRedirect(rd.data(), static_cast<u32>(rd.size()), 0, 0, 0, c.state,
                                                       c.reserved));
            rd.resize(c.len);
            peer.SendTo(t, rd);
            // The datagram is counted whether or not it moves anything, so this wait ends for the
            // refused rows as well.
            EXPECT_TRUE(t.PumpUntil([&] { return Rec(t.h)->cnt.RxNum == 1; })) << c.what;
            // An accepted redirect moves the addresses to where the datagram came from.
            TransAddr moved = Addr(c.from, peer.Port());
            // Only the IPv4 part is compared, since that is all a test address uses.
            EXPECT_EQ(0, memcmp(c.moves ? &moved : &remote, &Rec(t.h)->remote, sizeof(moved.in4))) << c.what;
            EXPECT_EQ(0, memcmp(c.moves ? &moved : &tx, &Rec(t.h)->txAddr[RTP_HANDLE_SLOT(u.user.handle)],
                                sizeof(moved.in4)))
                << c.what;
            EXPECT_TRUE(u.user.got.empty()) << c.what;   // never handed to an instance
        });
    }
}

// A forged "ECEC" header from another port of the peer's host: the RTP
// packets and the RTCP reports sent after it all reach the peer, none the
// forger.
TEST(RtpTransport, AForgedRedirectFromThePeersHostMovesNothing)
{
    WithStack([] {
        Transport rtp;
        Transport rtcp;
        Attached rtpOut(rtp, RTP_KIND_RTP, RTP_DIR_SENDRECV);
        Attached rtcpOut(rtcp, RTP_KIND_RTCP, RTP_DIR_SENDRECV);
        rtp_test::UdpPeer peer;
        rtp_test::UdpPeer peerRtcp;
        rtp_test::UdpPeer forger;
        TransAddr toRtp = Addr("127.0.0.1", peer.port);
        TransAddr toRtcp = Addr("127.0.0.1", peerRtcp.port);
        ASSERT_EQ(0u, TransportSetRemoteAddr(rtp.h, &toRtp, 0));
        ASSERT_EQ(0u, TransportAttachTxAddr(rtp.h, rtpOut.user.handle, &toRtp));
        ASSERT_EQ(0u, TransportSetRemoteAddr(rtcp.h, &toRtcp, 0));
        Bytes rd(RTP_ARQ_LEN, 0);
        // The header has the accepted form, state 1 and reserved 0, so only the port it comes from
        // can make the transport refuse it.
        ASSERT_EQ(RTP_ARQ_LEN, RtpHdrWriteRedirect(rd.data(), RTP_ARQ_LEN, 0, 0, 0, 1, 0));
        forger.SendTo(rtp.port, rd);
        forger.SendTo(rtcp.port, rd);
        // Both forged headers must have been read before anything is sent; otherwise the packets
        // would leave under the old address and prove nothing.
        EXPECT_TRUE(rtp.PumpUntil([&] { return Rec(rtp.h)->cnt.RxNum == 1; }));
        EXPECT_TRUE(rtcp.PumpUntil([&] { return Rec(rtcp.h)->cnt.RxNum == 1; }));
        const u32 packets = 92;
        const u32 reports = 5;
        for (u16 i = 0; i < packets; i++) {
            rtpOut.Queue(RtpPacket(0x4242, i));
        }
        for (u32 i = 0; i < reports; i++) {
            rtcpOut.Queue(RtcpRr(0x4242));
        }
        (void)TransportSendData2Network(rtp.h, -1, TRANS_PORT_TYPE_RTP);
        (void)TransportSendData2Network(rtcp.h, -1, TRANS_PORT_TYPE_OTHER);
        u32 atPeer = 0;
        // An empty result from Receive ends the loop, so a missing packet shows as a wrong count
        // below and does not hang the test.
        while (atPeer < packets && !peer.Receive().empty()) {
            atPeer++;
        }
        u32 atPeerRtcp = 0;
        while (atPeerRtcp < reports && !peerRtcp.Receive().empty()) {
            atPeerRtcp++;
        }
        EXPECT_EQ(packets, atPeer);
        EXPECT_EQ(reports, atPeerRtcp);
        // Checked once both send rounds are over and the peer has its packets, so nothing is still
        // on its way out.
        EXPECT_TRUE(forger.Receive(0).empty());
        EXPECT_EQ(0, memcmp(&toRtp, &Rec(rtp.h)->remote, sizeof(toRtp.in4)));
        EXPECT_EQ(0, memcmp(&toRtcp, &Rec(rtcp.h)->remote, sizeof(toRtcp.in4)));
    });
}

// Every datagram is length-checked: too short for any packet, or larger than
// a buffer, it is counted and dropped.
TEST(RtpTransport, ShortAndOversizeDatagramsAreDropped)
{
    WithStack([] {
        Transport t;
        Attached u(t, RTP_KIND_RTP, RTP_DIR_RECV);
        RawPeer peer;
        // Four datagrams of one to three bytes and two larger than a receive block. The first
        // oversize one is over by a single byte, which pins down the limit.
        const std::vector<Bytes> bad = {{0x80}, {0x80, 96}, {0, 'A', 'R'}, {'E', 'C', 'E'},
                                        Bytes(TRANS_RECV_BLOCK + 1, 0x80), Bytes(4000, 0x80)};
        for (const Bytes &b : bad) {
            peer.SendTo(t, b);
        }
        // Valid packets follow the bad ones to show that a drop does not stop the reading.
        peer.SendTo(t, RtpPacket(1, 1));
        Bytes full = RtpPacket(1, 2, TRANS_RECV_BLOCK - 12);   // exactly one block still fits
        peer.SendTo(t, full);
        // All the datagrams come from one socket over loopback, so once the last two have been
        // delivered the bad ones before them have been read too.
        EXPECT_TRUE(t.PumpUntil([&] { return u.user.got.size() == 2; }));
        // RxDrop counts the six bad datagrams, while RxNum counts everything that was read, six
        // and two.
        EXPECT_EQ(bad.size(), Rec(t.h)->cnt.RxDrop);
        EXPECT_EQ(bad.size() + 2, Rec(t.h)->cnt.RxNum);
        EXPECT_EQ(full, u.user.got[1]);
    });
}

// The crypto hooks of a transport: packets are encrypted on the way out,
// decrypted on the way in; ARQ packets are never decrypted; a failing hook
// is counted and loses the packet only.
void XorHook(u32, void *ctx, u32 dir, RTP_BUFFER *src, RTP_BUFFER *dst, volatile u32 *state)
{
    // The key comes in through the context pointer given to TransportSetEncryption, so one hook
    // can serve both transports and also play the failing one.
    u8 key = *static_cast<u8 *>(ctx);
    if (key == 0) {
        return;   // leaves the state at failed
    }
    // When encrypting, dst starts without the packet and needs both the bytes and the length. When
    // decrypting, dst already holds the packet and is changed in place.
    if (dir == TRANS_DIR_ENCRYPT) {
        memcpy(dst->pData, src->pData, src->dataLen);
        dst->dataLen = src->dataLen;
    }
    // The 12-byte RTP header stays readable, because the receiving transport asks for the owner by
    // SSRC before it decrypts. Applying the same XOR twice gives back the original bytes, so one
    // loop serves both directions.
    for (u32 i = 12; i < dst->dataLen; i++) {
        dst->pData[i] ^= key;
    }
    *state = TRANS_CRYPTO_DONE;
}

// Follows packets through the hooks from end to end: an ordinary one, an ARQ packet, one whose
// encryption fails, and one that is already marked as encrypted.
TEST(RtpTransport, CryptoHooksProtectEachPacket)
{
    WithStack([] {
        Transport a;
        Transport b;
        Attached out(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached in(b, RTP_KIND_RTP, RTP_DIR_RECV);
        Point(a, out, b);
        static u8 key = 0x5A;
        static u8 broken = 0;
        ASSERT_EQ(0u, TransportSetEncryption(a.h, TRANS_DIR_ENCRYPT, &key, XorHook));
        ASSERT_EQ(0u, TransportSetEncryption(b.h, TRANS_DIR_DECRYPT, &key, XorHook));
        RawPeer spy;
        out.Queue(RtpPacket(3, 1));
        EXPECT_LT(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_TRUE(b.PumpUntil([&] { return in.user.got.size() == 1; }));
        EXPECT_EQ(RtpPacket(3, 1), in.user.got[0]);
        EXPECT_EQ(1u, in.user.asked);   // its owner was asked before decrypting
        // Every work record has returned to the idle list on both sides, so none is lost by a
        // finished packet.
        EXPECT_EQ(TRANS_CRYPTO_WORK_NUM, Rec(a.h)->WorkIdle.count);
        EXPECT_EQ(TRANS_CRYPTO_WORK_NUM, Rec(b.h)->WorkIdle.count);

        // An ARQ packet passes without decryption.
        Bytes arq(RTP_ARQ_LEN, 0);
        RtpArq probe{};
        ASSERT_EQ(RTP_ARQ_LEN, RtpHdrWriteArq(arq.data(), RTP_ARQ_LEN, &probe));
        // Sent in plain bytes to a transport that still has its decrypt hook. If the hook ran on
        // it, the bytes from 12 on would be changed by 0x5A and the comparison below would fail.
        spy.SendTo(b, arq);
        EXPECT_TRUE(b.PumpUntil([&] { return in.user.got.size() == 2; }));
        EXPECT_EQ(arq, in.user.got[1]);

        // A failing encryption drops that packet and counts it.
        ASSERT_EQ(0u, TransportSetEncryption(a.h, TRANS_DIR_ENCRYPT, &broken, XorHook));
        out.Queue(RtpPacket(3, 2));
        EXPECT_EQ(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_EQ(1u, Rec(a.h)->cnt.EncryptErr);
        // Still one packet sent, the first; the failed one is not counted as sent.
        EXPECT_EQ(0u, Rec(a.h)->cnt.TxNum - 1);
        // A buffer the stream layer encrypted itself is sent as it is.
        RTP_BUFFER *done = Buffer(RtpPacket(3, 3));
        // The flag is added to extraLen with an OR, so the other bits there are kept. The failing
        // hook is still installed, so this packet can leave only if the hook is passed over.
        done->extraLen |= RTP_BUFFER_ENCRYPTED;
        out.user.out.push_back(done);
        EXPECT_LT(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_EQ(2u, Rec(a.h)->cnt.TxNum);
        // Removing the hook empties its wait list.
        ASSERT_EQ(0u, TransportSetEncryption(a.h, TRANS_DIR_ENCRYPT, nullptr, nullptr));
        EXPECT_EQ(0u, Rec(a.h)->WaitEncrypt.count);
    });
}

// A packet that no port claims before decryption is decrypted for the first
// receive port only when the transport is told to retry.
TEST(RtpTransport, DecryptRetryForUnclaimedPackets)
{
    // The same packet is tried with the retry off and on; only the number of hook calls may
    // differ.
    for (u32 retry : {0u, 1u}) {
        WithStack([&] {
            Transport b;
            Attached in(b, RTP_KIND_RTP, RTP_DIR_RECV, 0xABCD);
            // Static because the hook below is a lambda without captures. It is cleared in each
            // child before use.
            static std::vector<u32> calls;
            calls.clear();
            ASSERT_EQ(0u, TransportSetEncryption(b.h, TRANS_DIR_DECRYPT, &calls,
                                                 [](u32 user, void *, u32, RTP_BUFFER *, RTP_BUFFER *,
                                                    volatile u32 *state) {
                                                     // Records for which port the decryption was asked.
                                                     // The data is left alone, so the SSRC still does not
                                                     // match afterwards.
                                                     calls.push_back(user);
                                                     *state = TRANS_CRYPTO_DONE;
                                                 }));
            ASSERT_EQ(0u, TransportSetDecryptRetry(b.h, retry));
            RawPeer peer;
            peer.SendTo(b, RtpPacket(0x1234, 1));   // not its SSRC
            EXPECT_TRUE(b.PumpUntil([&] { return Rec(b.h)->cnt.RxNum == 1; }));
            // Without retry the hook is never called; with it there is exactly one call, in the
            // name of the only receive port.
            EXPECT_EQ(retry != 0 ? std::vector<u32>{in.user.handle} : std::vector<u32>{}, calls) << retry;
            EXPECT_EQ(1u, Rec(b.h)->cnt.RxDrop) << retry;   // nobody's, decrypted or not
            EXPECT_TRUE(in.user.got.empty());
        });
    }
}

// A hook may finish later: packets leave in the order they were pushed.
TEST(RtpTransport, LateCryptoWorkKeepsTheOrder)
{
    WithStack([] {
        Transport a;
        Transport b;
        Attached out(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached in(b, RTP_KIND_RTP, RTP_DIR_RECV);
        Point(a, out, b);
        // The hook puts away the address of each state here, so the test can finish the work later
        // by writing to it.
        static std::vector<volatile u32 *> pending;
        pending.clear();
        ASSERT_EQ(0u, TransportSetEncryption(a.h, TRANS_DIR_ENCRYPT, &pending,
                                             [](u32, void *, u32, RTP_BUFFER *src, RTP_BUFFER *dst,
                                                volatile u32 *state) {
                                                 // The copy is complete at once; only the state says
                                                 // that the work is still going on, as with a device
                                                 // that reports back later.
                                                 memcpy(dst->pData, src->pData, src->dataLen);
                                                 dst->dataLen = src->dataLen;
                                                 *state = TRANS_CRYPTO_WORKING;
                                                 pending.push_back(state);
                                             }));
        out.Queue(RtpPacket(4, 1));
        EXPECT_EQ(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));   // still working
        // The packet stays in the wait list, and the round reports 0 because nothing left.
        EXPECT_EQ(1u, Rec(a.h)->WaitEncrypt.count);
        *pending[0] = TRANS_CRYPTO_DONE;
        // The second packet gets its own work record, which is never marked done. The round
        // therefore sends the first one and stops there.
        out.Queue(RtpPacket(4, 2));
        EXPECT_LT(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));   // the first leaves
        EXPECT_TRUE(b.PumpUntil([&] { return in.user.got.size() == 1; }));
        EXPECT_EQ(RtpPacket(4, 1), in.user.got[0]);
        ASSERT_EQ(0u, TransportSetEncryption(a.h, TRANS_DIR_ENCRYPT, nullptr, nullptr));   // frees the second
    });
}

// Checks how much may leave in one round, first against a budget given by the caller and then
// against the port's own bitrate limiter.
TEST(RtpTransport, SendBudgets)
{
    WithStack([] {
        Transport a;
        Transport b;
        Attached out(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Point(a, out, b);
        // Type 2 is the type that all the rounds in this test ask for, so the port is served by
        // them.
        ASSERT_EQ(0u, TransportSetPortType(a.h, out.user.handle, 2));
        for (u16 i = 0; i < 4; i++) {
            out.Queue(RtpPacket(1, i));
        }
        // The cost of one packet: 74 * 8000 = 592,000.
        const i64 cost = (32 + 42) * 8000;
        i64 budget = 0;
        // A budget of 0 sends nothing at all.
        EXPECT_EQ(0, TransportWriteExtraBits(a.h, &budget, 2));
        EXPECT_EQ(0u, Rec(a.h)->cnt.TxNum);
        // A budget only has to be above 0 for a whole packet to leave, so 1 is enough. The full
        // cost is then taken off, leaving 1 - 592,000 = -591,999.
        budget = 1;
        EXPECT_EQ(cost, TransportWriteExtraBits(a.h, &budget, 2));
        EXPECT_EQ(1 - cost, budget);
        EXPECT_EQ(1u, Rec(a.h)->cnt.TxNum);
        // A test-loss packet is counted as sent but stays off the network.
        RtpBufferSetTestDrop(out.user.out.front(), 1);
        budget = cost;
        EXPECT_EQ(cost, TransportWriteExtraBits(a.h, &budget, 2));
        EXPECT_EQ(2u, Rec(a.h)->cnt.TxNum);
        EXPECT_EQ(1u, Rec(a.h)->ports[RTP_HANDLE_SLOT(out.user.handle)]->sendCnt);
        // The limiter: 100 kbit/s over 10 ms allows 1,000,000; one packet
        // (592,000) fits, the debt then holds back the next round.
        ASSERT_EQ(0u, TransportSetBitrate(a.h, out.user.handle, 100));
        // After the first packet 408,000 of the 1,000,000 is left, which is above 0, so the second
        // one goes too. Together they cost 1,184,000, and the 184,000 over the allowance becomes
        // the debt.
        EXPECT_EQ(cost * 2, TransportSendData2Network(a.h, 10000, 2));   // sends while budget > 0
        EXPECT_EQ(184000, Rec(a.h)->ports[RTP_HANDLE_SLOT(out.user.handle)]->rateDebt);
        out.Queue(RtpPacket(1, 9));
        // One millisecond allows 100 * 1000 = 100,000, which is less than the debt of 184,000, so
        // the packet stays in the queue.
        EXPECT_EQ(0, TransportSendData2Network(a.h, 1000, 2));   // the debt holds it back
        EXPECT_EQ(1u, out.user.out.size());
        EXPECT_EQ(cost, TransportSendData2Network(a.h, -1, 2));   // no limit
    });
}

// Sets the bitrates out of order, 500, 100 and 300, and expects the send list to run from the
// lowest to the highest.
TEST(RtpTransport, SendListStaysOrderedByBitrate)
{
    WithStack([] {
        Transport t;
        Attached p1(t, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached p2(t, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached p3(t, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached rx(t, RTP_KIND_RTP, RTP_DIR_RECV);
        ASSERT_EQ(0u, TransportSetBitrate(t.h, p1.user.handle, 500));
        ASSERT_EQ(0u, TransportSetBitrate(t.h, p2.user.handle, 100));
        ASSERT_EQ(0u, TransportSetBitrate(t.h, p3.user.handle, 300));
        std::vector<u32> order;
        const TransList &list = Rec(t.h)->sendList;
        // The list is a ring whose head node belongs to no port, so the walk ends when it comes
        // back to that node.
        for (const TransNode *n = list.node.next; n != &list.node; n = n->next) {
            // The node is a member of TrafficPort; taking its offset off the node's address gives
            // the port that contains it.
            order.push_back(reinterpret_cast<const TrafficPort *>(reinterpret_cast<uintptr_t>(n) -
                                                                  offsetof(TrafficPort, sendNode))->user);
        }
        EXPECT_EQ((std::vector<u32>{p2.user.handle, p3.user.handle, p1.user.handle}), order);
        // Not in the send list: nothing changes, still 0.
        EXPECT_EQ(0u, TransportSetBitrate(t.h, rx.user.handle, 900));
        EXPECT_EQ(0u, Rec(t.h)->ports[RTP_HANDLE_SLOT(rx.user.handle)]->bitrate);
        // A burst of 50, below the port's bitrate of 100, is stored as 100.
        EXPECT_EQ(0u, TransportSetBursty(t.h, p2.user.handle, 50));
        EXPECT_EQ(100u, Rec(t.h)->ports[RTP_HANDLE_SLOT(p2.user.handle)]->burst);
        EXPECT_EQ(1u, TransportSetBitrate(t.h, 0x12345601u, 1));
    });
}

// The instance table attaches an RTP instance through its transport call,
// moves the instance to the transport's lock, and detaches it when the
// instance goes.
TEST(RtpTransport, InstancesAttachThroughTheTable)
{
    WithStack([] {
        Transport t;
        // The instance starts with a lock of its own, so the switch to the transport's lock can be
        // seen.
        Lock own;
        u32 rtp = 0;
        ASSERT_EQ(0u, RtpCreateInstance(nullptr, &own.mutex, RTP_KIND_RTP, RTP_DIR_SEND, &rtp, 0x10100));
        ASSERT_EQ(0u, RtpConfigTransport(rtp, t.h));
        // After the attach, one mutex guards the transport and all the instances on it.
        EXPECT_EQ(&t.lock.mutex, g_astRtpCtx[RTP_HANDLE_SLOT(rtp)].lock.load());
        EXPECT_EQ(1u, IsTransportExist(t.h, rtp));
        // An RTP instance that only sends is counted as a send port and not as a receive port, and
        // it is on the list for ticks.
        EXPECT_EQ(1u, Rec(t.h)->Sendentry);
        EXPECT_EQ(0u, Rec(t.h)->Recventry);
        EXPECT_EQ(1u, Rec(t.h)->tickList.count);
        // Goes in through the RTP handle; the table finds the transport, and the id arrives in the
        // port's record.
        ASSERT_EQ(0u, RtpConfigTransportMultiplex(rtp, 0x203, 2));
        EXPECT_EQ(0x203u, Rec(t.h)->ports[RTP_HANDLE_SLOT(rtp)]->sendMultiplex);
        EXPECT_EQ(2u, Rec(t.h)->sendMultiplexLen);
        // Destroying the instance has to take its port out of every list as well, or the next
        // round would call into an instance that is gone.
        ASSERT_EQ(0u, RtpDestoryInstance(&rtp));
        EXPECT_EQ(0u, Rec(t.h)->Sendentry);
        EXPECT_EQ(0u, Rec(t.h)->tickList.count);
        EXPECT_EQ(1u, TransportAttach(t.h, 0x12345601u, OnRecv, nullptr, nullptr));   // no such instance
    });
}

// A tick reaches each port that gave a tick handler, whatever its direction, and passes over the
// one that did not.
TEST(RtpTransport, TicksReachEveryTickPort)
{
    WithStack([] {
        Transport t;
        Attached a(t, RTP_KIND_RTP, RTP_DIR_SEND, 0, true);
        Attached b(t, RTP_KIND_RTP, RTP_DIR_RECV, 0, true);
        Attached c(t, RTP_KIND_RTP, RTP_DIR_RECV);
        // The elapsed time is handed on unchanged, once for each port.
        TransportTicks(t.h, 2000);
        EXPECT_EQ(std::vector<u32>{2000}, a.user.ticks);
        EXPECT_EQ(std::vector<u32>{2000}, b.user.ticks);
        EXPECT_TRUE(c.user.ticks.empty());
    });
}

// Shows which address wins when several are set, what happens for users without a port, and what a
// detach clears.
TEST(RtpTransport, PeerAddresses)
{
    WithStack([] {
        Transport a;
        Transport b;
        Attached out(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached in(b, RTP_KIND_RTP, RTP_DIR_RECV);
        // The transmit address leads to a port where b is not listening, so b can get the packet
        // only if the peer address is used.
        TransAddr nowhere = Addr("127.0.0.1", 9);
        ASSERT_EQ(0u, TransportAttachTxAddr(a.h, out.user.handle, &nowhere));
        // With autoRemote the peer address wins over the transmit address.
        TransAddr toB = Addr("127.0.0.1", b.port);
        ASSERT_EQ(0u, TransportSetAdaptPeerAddr(a.h, out.user.handle, &toB, 1));
        const TrafficPort *port = Rec(a.h)->ports[RTP_HANDLE_SLOT(out.user.handle)];
        ASSERT_NE(nullptr, port->peer);
        // One port uses the peer record, so it holds one reference.
        EXPECT_EQ(1u, port->peer->refCount);
        out.Queue(RtpPacket(9, 9));
        EXPECT_LT(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_TRUE(b.PumpUntil([&] { return in.user.got.size() == 1; }));
        // Users without a port: the record is not kept, the remote address is set.
        u32 none[2] = {0x11110001u, 0x22220002u};
        TransAddr other = Addr("127.0.0.1", 7);
        EXPECT_EQ(0u, TransportSetSpecifyAddr(a.h, none, 2, &other));
        EXPECT_EQ(0, memcmp(&other, &Rec(a.h)->remote, sizeof(other.in4)));
        // An empty list of users is accepted and is not an error.
        EXPECT_EQ(0u, TransportSetSpecifyAddr(a.h, none, 0, &toB));
        // For a single user without a port the call fails, unlike the list form above.
        EXPECT_EQ(1u, TransportSetAdaptPeerAddr(a.h, none[0], &toB, 1));
        EXPECT_EQ(1u, IsTransportExist(a.h, out.user.handle));
        // The handle is live but belongs to the other transport, so it does not exist here.
        EXPECT_EQ(0u, IsTransportExist(a.h, in.user.handle));
        ASSERT_EQ(0u, TransportDettach(a.h, out.user.handle));
        EXPECT_EQ(0u, IsTransportExist(a.h, out.user.handle));
        EXPECT_EQ(0u, Rec(a.h)->Sendentry);
        // The slot's transmit address is cleared too, so an instance that later gets the same slot
        // does not start with the old address.
        EXPECT_EQ(0u, Rec(a.h)->txAddr[RTP_HANDLE_SLOT(out.user.handle)].in4.sin_port);
    });
}

// Covers binding again to the same address, moving on from a taken port, the list of transports,
// and what is left after a failed bind and after the transport is gone.
TEST(RtpTransport, LocalAddressConfiguration)
{
    WithStack([] {
        Transport t;
        int fd = t.fd();
        TransLocalConfig same{};
        same.addrinfo = Rec(t.h)->local;
        same.recvMode = 1;
        EXPECT_EQ(0u, TransportSetLocalAddr(t.h, &same));   // the same address keeps the socket
        EXPECT_EQ(fd, t.fd());
        EXPECT_EQ(t.port, ntohs(same.addrinfo.in4.sin_port));

        // A bind failure moves on by 2 inside the range, or to any port
        // without one.
        RawPeer taken;
        // Keeps port p in use for the loop, so the first bind below has to fail.
        u16 p = taken.Port();
        // One row has a range of ports and one has none, which selects between stepping by 2 and
        // taking any free port.
        struct Case {
            u16 low, high;
            bool plusTwo;
        } cases[] = {{p, static_cast<u16>(p + 10), true}, {0, 0, false}};
        for (const Case &c : cases) {
            Lock lock;
            u32 h = 0;
            ASSERT_EQ(0u, RtpCreateInstance(nullptr, &lock.mutex, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &h, 0));
            TransLocalConfig cfg{};
            cfg.addrinfo = Addr("127.0.0.1", p);
            cfg.portLow = c.low;
            cfg.portHigh = c.high;
            u32 r = TransportSetLocalAddr(h, &cfg);
            // Read from cfg, because the call writes the port that was really bound back into it.
            u16 bound = ntohs(cfg.addrinfo.in4.sin_port);
            if (c.plusTwo) {
                // p + 2 may be taken by another test; then the socket is closed
                if (r == 0) {
                    EXPECT_EQ(p + 2, bound);
                } else {
                    EXPECT_EQ(-1, Rec(h)->Socket);
                }
            } else {
                EXPECT_EQ(0u, r);
                EXPECT_NE(0, bound);
                EXPECT_NE(p, bound);
            }
            ASSERT_EQ(0u, RtpDestoryInstance(&h));
        }

        // The manager lists it with its socket and mode; the lookup by address.
        TransportManagerEntry e[TRANS_MANAGER_MAX];
        u32 n = TransportGetTransports(e, TRANS_MANAGER_MAX, TRANS_RECV_MODE_ALL);
        ASSERT_EQ(1u, n);
        EXPECT_EQ(t.h, e[0].transport);
        EXPECT_EQ(static_cast<u32>(fd), e[0].socket);
        // The last argument filters by receive mode: this transport uses mode 1, so 1 finds it and
        // 0 does not.
        EXPECT_EQ(1u, TransportGetTransports(e, TRANS_MANAGER_MAX, 1));
        EXPECT_EQ(0u, TransportGetTransports(e, TRANS_MANAGER_MAX, 0));
        // With room for no entries the result is 0, and nothing is written.
        EXPECT_EQ(0u, TransportGetTransports(e, 0, TRANS_RECV_MODE_ALL));
        u32 found = 0;
        TransAddr local = Rec(t.h)->local;
        EXPECT_EQ(0u, TransportGetByAddr(&local, "", &found));
        EXPECT_EQ(t.h, found);
        // The same address asked for with the name eth9 is not found, so the second argument takes
        // part in the match.
        EXPECT_EQ(1u, TransportGetByAddr(&local, "eth9", &found));
        // An address that cannot be bound closes the old socket, and the
        // manager no longer names it.
        TransLocalConfig away{};
        // This address comes from a range reserved for documentation and is not on this machine,
        // so the bind fails.
        away.addrinfo = Addr("192.0.2.1", 5000);
        EXPECT_EQ(1u, TransportSetLocalAddr(t.h, &away));
        EXPECT_EQ(-1, t.fd());
        // The transport is still listed after the failure, but with -1 in place of its socket, and
        // the lookup by address no longer finds it.
        ASSERT_EQ(1u, TransportGetTransports(e, TRANS_MANAGER_MAX, TRANS_RECV_MODE_ALL));
        EXPECT_EQ(static_cast<u32>(-1), e[0].socket);
        EXPECT_EQ(1u, TransportGetByAddr(&local, "", &found));
        // RtpDestoryInstance takes the handle by its address, so a copy is kept for the calls with
        // a stale handle.
        u32 gone = t.h;
        ASSERT_EQ(0u, RtpDestoryInstance(&t.h));
        EXPECT_EQ(0u, TransportGetTransports(e, TRANS_MANAGER_MAX, TRANS_RECV_MODE_ALL));
        EXPECT_EQ(1u, TransportSetBlock(gone, 1));   // a stale handle is refused
        EXPECT_EQ(1u, TransportUserControl(gone, 0, 1));
    });
}

// Checks the text outputs by their fixed parts only, since handles and ports change from run to
// run.
TEST(RtpTransport, Prints)
{
    WithStack([] {
        Transport t;
        char text[4096] = "";
        // The return value is the length of the text without the terminating zero.
        u32 n = TransInsPrint(&g_astRtpCtx[RTP_HANDLE_SLOT(t.h)], text, sizeof text);
        EXPECT_EQ(strlen(text), n);
        EXPECT_EQ(nullptr, strstr(text, "RecvPort"));   // no ports: the state block only
        EXPECT_EQ(nullptr, strstr(text, "SndPort"));
        EXPECT_NE(nullptr, strstr(text, "TransMode=Socket"));
        EXPECT_EQ(nullptr, strstr(text, "127.0.0.1"));   // addresses are masked
        EXPECT_EQ(nullptr, strstr(text, "WaitEncrypt"));

        Attached out(t, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached rtcp(t, RTP_KIND_RTCP, RTP_DIR_SENDRECV);
        text[0] = '\0';
        // This call returns 0 for success and not a length, unlike the other two prints.
        EXPECT_EQ(0u, TransportPrintNwInstance(text, sizeof text));
        char head[128];
        snprintf(head, sizeof head, "\r\nNetwork Instance:\r\n\r\nInstance:0x%lx recvMode:cycle\r\n",
                 static_cast<unsigned long>(t.h));
        // Only the beginning is compared; what follows depends on the ports.
        EXPECT_EQ(0, strncmp(head, text, strlen(head))) << text;
        EXPECT_NE(nullptr, strstr(text, "SndPort "));
        EXPECT_NE(nullptr, strstr(text, "RecvPort "));
        char log[1024];
        n = TransStreamLogPrint(t.h, log, sizeof log);
        EXPECT_EQ(strlen(log), n);
        EXPECT_EQ(0, strncmp("port ", log, 5));
        EXPECT_NE(nullptr, strstr(log, "\nrtcp instance "));
        EXPECT_NE(nullptr, strstr(log, "\nstm 0x10100 instance "));
        EXPECT_EQ(0u, TransStreamLogPrint(0x301u, log, sizeof log));
        char tiny[8];
        // Eight bytes hold seven characters and the terminating zero, and the length returned is
        // that of the text that fitted.
        EXPECT_EQ(7u, TransStreamLogPrint(t.h, tiny, sizeof tiny));   // cut, never past the end
        TransRtpLogPrint(t.h);
    });
}

// A server that already holds 1100 descriptors still opens a transport,
// and packets still arrive on it.
TEST(RtpTransport, WorksWithDescriptorsAbove1023)
{
    WithStack([] {
        struct rlimit lim{};
        ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &lim));
        // The soft limit is raised as far as needed, but not beyond the hard limit, which an
        // ordinary process cannot exceed.
        if (lim.rlim_cur < 2048) {
            lim.rlim_cur = lim.rlim_max < 2048 ? lim.rlim_max : 2048;
            ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &lim));
        }
        ASSERT_GE(lim.rlim_cur, 1200u);
        std::vector<int> held;
        // The system hands out the lowest free descriptor, so holding 1100 of them pushes the
        // sockets opened next above 1023, the highest number that an fd_set for select can hold.
        while (held.size() < 1100) {
            int fd = open("/dev/null", O_RDONLY);
            ASSERT_GE(fd, 0);
            held.push_back(fd);
        }
        Transport a;
        Transport b;
        EXPECT_GE(b.fd(), 1024);
        Attached out(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached in(b, RTP_KIND_RTP, RTP_DIR_RECV);
        Point(a, out, b);
        for (u16 i = 0; i < 3; i++) {
            out.Queue(RtpPacket(5, i));
        }
        EXPECT_LT(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_TRUE(b.PumpUntil([&] { return in.user.got.size() == 3; }));
        // The blocking read waits on the socket itself.
        ASSERT_EQ(0u, TransportSetBlock(b.h, 1));
        out.Queue(RtpPacket(5, 3));
        EXPECT_LT(0, TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP));
        TransportReadDataFromNetwork(b.h, 0);
        // Checked without a waiting loop: the one blocking read had to deliver the packet itself,
        // the fourth after the three above.
        EXPECT_EQ(4u, in.user.got.size());
        for (int fd : held) {
            close(fd);
        }
    });
}

// Two ways to change how a transport reads: a flag that stops reading for a while, and a hook that
// takes the place of the socket in both directions.
TEST(RtpTransport, IgnoreFlagAndExternalPath)
{
    WithStack([] {
        Transport t;
        Attached in(t, RTP_KIND_RTP, RTP_DIR_RECV);
        Attached out(t, RTP_KIND_RTP, RTP_DIR_SEND);
        RawPeer peer;
        ASSERT_EQ(0u, TransportSetIgnoreFlag(t.h, 1));
        peer.SendTo(t, RtpPacket(1, 1));
        struct pollfd p = {t.fd(), POLLIN, 0};
        // Makes sure that the datagram is already waiting, so the zero count below is due to the
        // flag and not to an early look.
        ASSERT_EQ(1, poll(&p, 1, 10000));
        TransportReadDataFromNetwork(t.h, 1);
        EXPECT_EQ(0u, Rec(t.h)->cnt.RxCallNum);   // nothing read while set
        ASSERT_EQ(0u, TransportSetIgnoreFlag(t.h, 0));
        // The datagram stayed in the socket while the flag was set and is read now.
        EXPECT_TRUE(t.PumpUntil([&] { return in.user.got.size() == 1; }));

        // The external path sends and receives instead of the socket.
        static std::vector<Bytes> wire;
        // Both containers are static because the hook is a lambda without captures.
        static std::deque<Bytes> incoming;
        wire.clear();
        incoming = {RtpPacket(2, 1), RtpPacket(2, 2)};
        ASSERT_EQ(0u, TransportRegSendRecv(t.h, [](void *, u32, u32 dir, void *buf, TransAddr *) -> u32 {
            // When sending, buf is the buffer itself. The hook copies the bytes and leaves the
            // buffer to the transport, which the pool count at the end confirms.
            if (dir == TRANS_HOOK_SEND) {
                auto *b = static_cast<RTP_BUFFER *>(buf);
                wire.emplace_back(b->pData, b->pData + b->dataLen);
                return 0;
            }
            // When receiving, 1 means that nothing is left; otherwise buf is the place for a
            // pointer to a new buffer, which then belongs to the transport.
            if (incoming.empty()) {
                return 1;
            }
            *static_cast<RTP_BUFFER **>(buf) = Buffer(incoming.front());
            incoming.pop_front();
            return 0;
        }));
        out.Queue(RtpPacket(3, 3));
        EXPECT_LT(0, TransportSendData2Network(t.h, -1, TRANS_PORT_TYPE_RTP));
        EXPECT_EQ(std::vector<Bytes>{RtpPacket(3, 3)}, wire);
        TransportReadDataFromNetwork(t.h, 0);
        // One packet from the socket and two from the hook: a single read call went on until the
        // hook had no more.
        EXPECT_EQ(3u, in.user.got.size());
        EXPECT_EQ(RtpPacket(2, 2), in.user.got[2]);
    });
}

// The stream layer's send thread and receive thread work on the same
// transports at once.
TEST(RtpTransport, SendAndReceiveThreadsAtOnce)
{
    WithStack([] {
        Transport a;
        Transport b;
        Attached aOut(a, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached aIn(a, RTP_KIND_RTP, RTP_DIR_RECV);
        Attached bOut(b, RTP_KIND_RTP, RTP_DIR_SEND);
        Attached bIn(b, RTP_KIND_RTP, RTP_DIR_RECV);
        Point(a, aOut, b);
        Point(b, bOut, a);
        const u16 kPackets = 200;
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            for (u16 i = 0; i < kPackets; i++) {
                // OnSend takes packets out of the same queue under this mutex, so adding to it
                // needs the mutex as well. It is released before the send round, and the two
                // mutexes are never held together.
                OsMutexLock(&a.lock.mutex);
                aOut.Queue(RtpPacket(1, i));
                OsMutexUnLock(&a.lock.mutex);
                OsMutexLock(&b.lock.mutex);
                bOut.Queue(RtpPacket(2, i));
                OsMutexUnLock(&b.lock.mutex);
                (void)TransportSendData2Network(a.h, -1, TRANS_PORT_TYPE_RTP);
                (void)TransportSendData2Network(b.h, -1, TRANS_PORT_TYPE_RTP);
            }
        });
        std::thread receiver([&] {
            // The timeout of 50 ms lets the thread notice stop soon even when no more packets
            // come.
            struct pollfd p[2] = {{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}};
            while (!stop.load()) {
                (void)poll(p, 2, 50);
                TransportReadDataFromNetwork(a.h, 1);
                TransportReadDataFromNetwork(b.h, 1);
            }
        });
        sender.join();
        // The receive thread may still be adding to got, so its size is read under the transport's
        // mutex.
        auto count = [&](Transport &t, Attached &in) {
            OsMutexLock(&t.lock.mutex);
            size_t n = in.user.got.size();
            OsMutexUnLock(&t.lock.mutex);
            return n;
        };
        // The receiver keeps running through this wait, since nobody else reads the sockets; it is
        // stopped only afterwards.
        EXPECT_TRUE(nuvi::testing::WaitFor([&] { return count(a, aIn) == kPackets && count(b, bIn) == kPackets; }));
        stop.store(true);
        // Must be joined before the transports go out of scope, because the thread uses their
        // handles and sockets. After that got can be read without the lock.
        receiver.join();
        // The last packet to arrive is the one sent last, number 199, so the order held up to the
        // end.
        EXPECT_EQ(RtpPacket(2, kPackets - 1), aIn.user.got.back());
        EXPECT_EQ(RtpPacket(1, kPackets - 1), bIn.user.got.back());
    });
}

}  // namespace
