// Shared by the RTP send and retransmission tests: a child process with the
// stack started and its buffer pool over a queue map of its own, RTP
// instances with their send or receive buffer, application packets, the
// transport's side of the send path and loopback UDP sockets. The RTCP
// instance's answers are in rtp_send_test_support.cpp.
#ifndef RTP_SEND_TEST_SUPPORT_H
#define RTP_SEND_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_queue.h"
#include "rtp_hdr.h"
#include "rtp_send.h"
#include "rtp_util.h"
#include "rtp_test_env.h"
#include "rtp_test_pool.h"

namespace rtp_send_test {

// The round-trip time the RTCP instance gives for retransmission.
extern u32 g_rtt;

// What the RTCP instance was asked to send, and where its NACKs go.
struct RtcpRequest {
    u32 mode;   // RTP_CACHE_NACK or RTP_CACHE_ARQ
    u32 rtp;
    std::vector<std::pair<u32, u32>> entries;
};
extern std::vector<RtcpRequest> *g_requests;
extern std::function<void(const u8 *, u32)> g_rtcpOut;

const u32 kPoolBuffers = 4400;

const u32 kAppSsrc = 0x0BADF00D;
const u32 kSsrc = 0x1234ABCD;
const u32 kAllFlags = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_SEQ | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;
const u32 kKeepSeq = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;

// Runs fn in a child with the stack started, random numbers from the
// key-management stand-in and the stack's buffer pool.
inline void WithStack(const std::function<void()> &fn)
{
    rtp_test::WithStackChild([&] {
        rtp_test::Pool pool(kPoolBuffers);
        ASSERT_TRUE(pool.ok());
        fn();
    });
}

using rtp_test::Lock;

inline RtpInstance *Rec(u32 h)
{
    return static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
}

// An RTP instance of the test, destroyed at the end of its scope.
struct Instance {
    u32 h = 0;
    explicit Instance(OsMutex *lock, u32 dir = RTP_DIR_SEND, void *owner = nullptr)
    {
        EXPECT_EQ(0u, RtpCreateInstance(owner, lock, RTP_KIND_RTP, dir, &h, 0x10100));
    }
    ~Instance()
    {
        if (h != 0) {
            (void)RtpDestoryInstance(&h);
        }
    }
    RtpInstance *rec() const { return Rec(h); }
    // The send buffer that retransmission answers from, kept 2000 ms.
    void KeepSent()
    {
        RtpInstance *inst = rec();
        static const RtpJbHandlers row = {};
        ASSERT_EQ(0u, RtpCreateJitterBuffer(inst, reinterpret_cast<RtpBufferList *>(&inst->retransList),
                                            reinterpret_cast<RtpBufferList *>(&inst->recoveryList), &row, 0,
                                            &inst->sendJitter));
        RtpSetJbInterval(inst->sendJitter, 2000);
    }
};

// The handle of an instance that was created and destroyed again.
inline u32 StaleHandle(OsMutex *lock)
{
    Instance gone(lock);
    return gone.h;
}

struct AppPkt {
    u16 seq;
    u32 ts;
    u32 ssrc = kAppSsrc;
    u8 pt = 96;
    u8 marker = 1;
};

const u8 kPayload[] = { 0xBE, 0xDE, 0x00, 0x00, 'p', 'a', 'y', 'l', 'o', 'a', 'd' };

inline RTP_BUFFER *Packet(const AppPkt &p, u8 first = 0xB0)
{
    RTP_BUFFER *buf = RtpAllocBufferType();
    EXPECT_NE(nullptr, buf);
    if (buf == nullptr) {
        return nullptr;
    }
    RtpHdr hdr{};
    hdr.version = first >> 6;
    hdr.p = (first >> 5) & 1;
    hdr.x = (first >> 4) & 1;
    hdr.cc = first & 0xF;
    hdr.pt = p.pt;
    hdr.marker = p.marker;
    hdr.seq = p.seq;
    hdr.ts = p.ts;
    hdr.ssrc = p.ssrc;
    EXPECT_EQ(RTP_HDR_LEN, RtpHdrWriteRtphdr(buf->pData, &hdr));
    memcpy(buf->pData + RTP_HDR_LEN, kPayload, sizeof kPayload);
    buf->dataLen = RTP_HDR_LEN + sizeof kPayload;
    return buf;
}

// Hands a packet to the instance; a refused one is freed here.
inline u32 Send(u32 h, const AppPkt &p, u32 flags)
{
    RTP_BUFFER *buf = Packet(p);
    u32 r = RtpSendBuffer(h, buf, flags);
    if (r != 0) {
        RtpFreeBuffer(buf);
    }
    return r;
}

// What the transport gets next, null when nothing is queued.
inline RTP_BUFFER *Pull(u32 h)
{
    RTP_BUFFER *out = nullptr;
    return RtpSendData(h, &out) == 0 ? out : nullptr;
}

// Indexes the transport gets until the queues are empty.
inline std::vector<u32> PullAll(u32 h)
{
    std::vector<u32> got;
    for (RTP_BUFFER *b = Pull(h); b != nullptr; b = Pull(h)) {
        got.push_back(RtpJbBufSeqIdx(b));
        RtpFreeBuffer(b);
    }
    return got;
}

// A loopback UDP socket bound to a free port.
struct Udp {
    int fd = -1;
    sockaddr_in addr{};
    Udp()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_GE(fd, 0);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr));
        socklen_t len = sizeof addr;
        EXPECT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len));
    }
    ~Udp() { close(fd); }
    Udp(const Udp &) = delete;
    Udp &operator=(const Udp &) = delete;
    void SendTo(const Udp &to, const u8 *data, u32 len) const
    {
        EXPECT_EQ((ssize_t)len, sendto(fd, data, len, 0, reinterpret_cast<const sockaddr *>(&to.addr), sizeof to.addr));
    }
    // One datagram, or empty when none comes within the bound.
    std::vector<u8> Recv(int boundMs = 5000) const
    {
        pollfd p = { fd, POLLIN, 0 };
        if (poll(&p, 1, boundMs) != 1) {
            return {};
        }
        std::vector<u8> data(2048);
        ssize_t n = recv(fd, data.data(), data.size(), 0);
        data.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return data;
    }
};

// Waits, within a bound, until the millisecond clock is past t.
inline bool ClockPasses(u32 t)
{
    return nuvi::testing::WaitFor([t] { return static_cast<i32>(RtpUtilU32Dif(RtpUtilMsTime(), t)) > 0; });
}

inline u64 MonoUsec()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

// A send instance that has sent and kept indexes 1..n.
inline void SendKept(Instance &rtp, u16 n)
{
    rtp.KeepSent();
    for (u16 s = 1; s <= n; s++) {
        ASSERT_EQ(0u, Send(rtp.h, { s, 0 }, kAllFlags));
    }
    ASSERT_EQ(n, PullAll(rtp.h).size());
}

inline void OnRecvSeqLost(RtpInstance *, RtpJitterBuffer *jb, u32 first, u32 count)
{
    for (u32 i = 0; i < count; i++) {
        EXPECT_NE(nullptr, RtpAddRecover2SeqBuff(jb, first + i, RtpUtilMsTime()));
    }
}

// A receive instance whose receive buffer keeps a recovery node for every
// gap, in the given cache mode.
inline void KeepReceived(Instance &rtp, u32 mode)
{
    RtpInstance *inst = rtp.rec();
    static const RtpJbHandlers row = { OnRecvSeqLost, nullptr, nullptr, nullptr, nullptr };
    ASSERT_EQ(0u, RtpCreateJitterBuffer(inst, reinterpret_cast<RtpBufferList *>(&inst->queueList),
                                        reinterpret_cast<RtpBufferList *>(&inst->recoveryList), &row,
                                        RTP_JB_RECV_RESERVE, &inst->recvJitter));
    RtpSetJbInterval(inst->recvJitter, 5000);
    inst->cacheMode = mode;
}

// Files a received packet of index idx, as the receive path does.
inline void Arrive(Instance &rtp, u32 idx, const u8 *bytes = nullptr, u32 len = 0)
{
    RTP_BUFFER *buf = bytes == nullptr ? Packet({ static_cast<u16>(idx), 0 }) : RtpAllocBufferType();
    ASSERT_NE(nullptr, buf);
    if (bytes != nullptr) {
        memcpy(buf->pData, bytes, len);
        buf->dataLen = len;
    }
    RtpJbBufSetSeqIdx(buf, idx);
    RtpInstance *inst = rtp.rec();
    inst->highestIdx = idx > inst->highestIdx ? idx : inst->highestIdx;
    if (RtpAddData2SeqBuff(inst->recvJitter, buf) != 0) {
        RtpFreeBuffer(buf);
    }
}


}  // namespace rtp_send_test

#endif /* RTP_SEND_TEST_SUPPORT_H */
