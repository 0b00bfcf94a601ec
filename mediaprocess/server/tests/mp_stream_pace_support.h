// Shared by the send-rate strategy's tests: the stream layer started over
// the real RTP stack and buffer pool in a forked child, and a sending
// session of a stream user as the stream layer builds it: an RTP transport
// on 127.0.0.1 with a send RTP instance of the session's media type,
// referenced from the session's first transport slot and pointed at a
// plain UDP socket of the test that counts what arrives.
#ifndef MP_STREAM_PACE_SUPPORT_H
#define MP_STREAM_PACE_SUPPORT_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "keym_server.h"
#include "mp_stream_fixture.h"
#include "mp_stream_strgy.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "rtp_buffer.h"
#include "rtp_hdr.h"
#include "rtp_instance.h"
#include "rtp_loopback_support.h"
#include "rtp_send.h"
#include "rtp_test_pool.h"
#include "rtp_transport.h"

namespace mppace {

const u32 kPoolBuffers = 4096;
const u32 kSendFlags = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_SEQ | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;

using rtp_test::Loopback;

// A plain UDP socket on 127.0.0.1 that counts the datagrams and bytes it
// is given.
struct Sink {
    int fd = -1;
    u16 port = 0;
    u32 datagrams = 0;
    u64 bytes = 0;
    Sink() { fd = rtp_test::BoundSocket(&port, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 8 << 20); }
    ~Sink() { close(fd); }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;
    // Reads what is there now.
    void Drain()
    {
        u8 d[2048];
        ssize_t n;
        while ((n = recv(fd, d, sizeof d, 0)) >= 0) {
            datagrams++;
            bytes += static_cast<u64>(n);
        }
    }
    // Reads until n datagrams in all have arrived or the bound passes.
    bool WaitDatagrams(u32 n)
    {
        return nuvi::testing::WaitFor([&] {
            pollfd p = {fd, POLLIN, 0};
            (void)poll(&p, 1, 20);
            Drain();
            return datagrams >= n;
        });
    }
};

// The session of one media type of user, sending to a sink; with
// rtcpSlot the transport is referenced as the session's RTCP transport and
// its packets are sent as the RTCP kind.
struct SendSession {
    StrmSession *session = nullptr;
    StrmTransRef *slot = nullptr;
    u32 trans = 0;
    u32 rtp = 0;
    u32 seq = 1;
    Sink sink;

    SendSession(StrmUser *user, u32 mediaType, bool rtcpSlot = false)
    {
        EXPECT_EQ(0u, StrmAllocSession(user, mediaType));
        session = &user->sessions[mediaType];
        EXPECT_EQ(0u, RtpCreateInstance(nullptr, &g_strm.lock, RTP_KIND_TRANSPORT, RTP_DIR_SENDRECV, &trans, 0));
        TransLocalConfig local{};
        local.addrinfo = Loopback(0);
        local.recvMode = 1;
        EXPECT_EQ(0u, TransportSetLocalAddr(trans, &local));
        const u32 strmNo = MP_STRM_NO(mediaType, MP_DIR_SEND, 0);
        EXPECT_EQ(0u, RtpCreateInstance(session, &g_strm.lock, RTP_KIND_RTP, RTP_DIR_SEND, &rtp, strmNo));
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp, 0x50500000u + mediaType, 0));
        EXPECT_EQ(0u, RtpSetPayload(rtp, 96));
        EXPECT_EQ(0u, RtpSetClockRate(rtp, 90000));
        EXPECT_EQ(0u, RtpConfigTransport(rtp, trans));
        EXPECT_EQ(0u, TransportSetPortType(trans, rtp, rtcpSlot ? TRANS_PORT_TYPE_OTHER : mediaType));
        TransAddr to = Loopback(sink.port);
        EXPECT_EQ(0u, TransportAttachTxAddr(trans, rtp, &to));
        EXPECT_EQ(0u, TransportSetRemoteAddr(trans, &to, 0));
        EXPECT_EQ(0u, TransportUserControl(trans, rtp, 1));
        EXPECT_EQ(0u, RtpSetIsRunning(rtp, 1));
        slot = rtcpSlot ? &session->rtcpTrans[0] : &session->rtpTrans[0];
        slot->handle = trans;
        slot->refs = 1;
    }
    ~SendSession()
    {
        *slot = StrmTransRef{};
        (void)TransportUserControl(trans, rtp, 0);
        EXPECT_EQ(0u, RtpDestoryInstance(&rtp));
        EXPECT_EQ(0u, RtpDestoryInstance(&trans));
    }
    SendSession(const SendSession &) = delete;
    SendSession &operator=(const SendSession &) = delete;

    // Queues n packets of len bytes (RTP header included) on the send path.
    void Write(u32 n, u32 len)
    {
        for (u32 i = 0; i < n; i++) {
            RTP_BUFFER *b = RtpAllocBufferType();
            ASSERT_NE(nullptr, b);
            rtp_test::WritePacket(b, 96, static_cast<u16>(seq), seq * 3000, len, 0x5a);
            seq++;
            if (RtpSendBuffer(rtp, b, kSendFlags) != 0) {
                RtpFreeBuffer(b);
                ADD_FAILURE() << "the send path refused a packet";
                return;
            }
        }
    }
    // Bytes the transport has put on the network.
    u32 TxBytes() const { return TransportBytes(trans, 1); }
};

// The layer's tick, stopped for tests that drive it themselves.
using mpstream::StopLayerTick;
using mpstream::ThreadRuns;

// The cost of one packet of len bytes in the transports' unit.
inline i64 Cost(u32 len)
{
    return (static_cast<i64>(len) + TRANS_PKT_OVERHEAD) * TRANS_COST_UNIT;
}

class PaceTest : public mpstream::StreamTest {
protected:
    // Runs body in a child with the key-management stand-in, the stream
    // layer and the real buffer pool; every buffer is back at the end.
    void WithLayer(const std::function<void()> &body, StreamNotifyCallback callback = mpstream::RecordingCallback)
    {
        InChild(
            [&] {
                ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
                std::thread([] { KeymServerTaskMain(nullptr); }).detach();
                char version[32];
                ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
                ASSERT_EQ(0u, STRM_TaskRun(callback, nullptr));
                rtp_test::Pool pool(kPoolBuffers);
                ASSERT_TRUE(pool.ok());
                body();
                StrmCleanAllResource();
            },
            false);
    }
};

}  // namespace mppace

#endif  // MP_STREAM_PACE_SUPPORT_H
