// The send path of RTP instances: header rewriting per send flag read back
// from a loopback UDP socket, the sequence and timestamp rules, the queue
// limit, the direct list, the send-delay sample, the identity operations and
// the sender report; retransmission: the answer to NACK and ARQ requests,
// rounds and per-round counts, the request list, the loss-run counts, and a
// lossy loopback link whose every lost packet is asked for with an RTCP
// generic NACK and arrives. Each test runs in a forked child with its own
// buffer pool over the OS layer's buffer queues.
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

#include "keym_server.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_queue.h"
#include "rtp_hdr.h"
#include "rtp_send.h"
#include "rtp_util.h"

namespace {

OsShmMemPool *g_pool = nullptr;
u32 g_rtt = 60;
const u32 kPoolBuffers = 4400;

}  // namespace

// The pool services of the buffers, over the test's pool.
RTP_BUFFER *RtpAllocBufferType(void)
{
    return g_pool == nullptr ? nullptr : OsShmMemAllocBuffer(g_pool, 0);
}

void RtpFreeBuffer(RTP_BUFFER *buf)
{
    if (buf != nullptr) {
        OsShmMemFreeBuffer(g_pool, buf);
    }
}

RTP_BUFFER *RtpGetBufferByIndex(u32 id)
{
    return OSGetBufferByIndex(g_pool, id & OS_SHM_BUFF_INDEX_MASK);
}

RTP_BUFFER *RtpCopyBuffer(RTP_BUFFER *buf)
{
    if (buf == nullptr || buf->refCnt == 255) {
        return nullptr;
    }
    buf->refCnt++;
    return buf;
}

// The round-trip time the RTCP instance gives for retransmission.
u32 RtcpTtlForRetrans(u32)
{
    return g_rtt;
}

namespace {

// What the RTCP instance was asked to send, and where its NACKs go.
struct RtcpRequest {
    u32 mode;   // RTP_CACHE_NACK or RTP_CACHE_ARQ
    u32 rtp;
    std::vector<std::pair<u32, u32>> entries;
};
std::vector<RtcpRequest> *g_requests = nullptr;
std::function<void(const u8 *, u32)> g_rtcpOut;

void Record(u32 mode, u32 rtp, const u32 *req)
{
    if (g_requests == nullptr) {
        return;
    }
    RtcpRequest r{ mode, rtp, {} };
    for (u32 i = 0; i < req[0]; i++) {
        r.entries.emplace_back(req[1 + 2 * i], req[2 + 2 * i]);
    }
    g_requests->push_back(r);
}

}  // namespace

// Writes the request as generic NACKs of up to 32 items for the link of the test.
u32 RtcpNackReqRecovery(u32, u32 rtp, const u32 *req)
{
    Record(RTP_CACHE_NACK, rtp, req);
    for (u32 done = 0; g_rtcpOut && done < req[0];) {
        RtcpPacket fb{};
        fb.fb.senderSsrc = 0x5151;
        fb.fb.mediaSsrc = RtpGetSSRC(rtp);
        u32 n = req[0] - done < RTCP_MAX_ITEMS ? req[0] - done : RTCP_MAX_ITEMS;
        for (u32 i = 0; i < n; i++) {
            fb.fb.nack[i].pid = static_cast<u16>(req[1 + 2 * (done + i)]);
            fb.fb.nack[i].blp = static_cast<u16>(req[2 + 2 * (done + i)]);
        }
        u8 wire[RTCP_FB_HDR_LEN + RTCP_MAX_ITEMS * RTCP_NACK_ITEM_LEN];
        g_rtcpOut(wire, RtpHdrWriteRtcpNack(wire, sizeof wire, &fb, n));
        done += n;
    }
    return 0;
}

u32 RtcpArqReqRecovery(u32, const u32 *req)
{
    Record(RTP_CACHE_ARQ, 0, req);
    return 0;
}

namespace {

const u32 kAppSsrc = 0x0BADF00D;
const u32 kSsrc = 0x1234ABCD;
const u32 kAllFlags = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_SEQ | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;
const u32 kKeepSeq = RTP_SEND_FLAG_PT | RTP_SEND_FLAG_TS | RTP_SEND_FLAG_SSRC;

// Runs fn in a child with the stack started, random numbers from the
// key-management stand-in and a pool of its own.
void WithStack(const std::function<void()> &fn)
{
    nuvi::testing::TempDir tmp;
    nuvi::testing::ExpectChildPasses([&] {
        alarm(240);
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        ASSERT_EQ(0u, OsMsgInit("MediaProcess"));
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
        std::thread([] { KeymServerTaskMain(nullptr); }).detach();
        char version[32];
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
        ASSERT_EQ(0u, RtpInit());
        OsShmQueAttr attr{};
        snprintf(attr.name, sizeof attr.name, "rst%d", (int)getpid());
        attr.sizeType = 1;
        attr.buffNum = kPoolBuffers;
        OsShmQueInfo pool{};
        ASSERT_EQ(0, OsShmBuffQueueInit(&attr, &pool));
        g_pool = pool.pool;
        fn();
        g_pool = nullptr;
        EXPECT_EQ(0, OsShmDesotryPool(&pool));
    });
}

struct Lock {
    OsMutex mutex{};
    Lock() { EXPECT_EQ(0, OsMutexInitRecursive(&mutex)); }
    ~Lock() { (void)OsMutexDestroy(&mutex); }
};

RtpInstance *Rec(u32 h)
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

struct AppPkt {
    u16 seq;
    u32 ts;
    u32 ssrc = kAppSsrc;
    u8 pt = 96;
    u8 marker = 1;
};

const u8 kPayload[] = { 0xBE, 0xDE, 0x00, 0x00, 'p', 'a', 'y', 'l', 'o', 'a', 'd' };

RTP_BUFFER *Packet(const AppPkt &p, u8 first = 0xB0)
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
u32 Send(u32 h, const AppPkt &p, u32 flags)
{
    RTP_BUFFER *buf = Packet(p);
    u32 r = RtpSendBuffer(h, buf, flags);
    if (r != 0) {
        RtpFreeBuffer(buf);
    }
    return r;
}

// What the transport gets next, null when nothing is queued.
RTP_BUFFER *Pull(u32 h)
{
    RTP_BUFFER *out = nullptr;
    return RtpSendData(h, &out) == 0 ? out : nullptr;
}

// Indexes the transport gets until the queues are empty.
std::vector<u32> PullAll(u32 h)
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
bool ClockPasses(u32 t)
{
    return nuvi::testing::WaitFor([t] { return static_cast<i32>(RtpUtilU32Dif(RtpUtilMsTime(), t)) > 0; });
}

u64 MonoUsec()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

// ---- the send path ----

TEST(RtpSendPath, HeaderFollowsTheSendFlags)
{
    WithStack([] {
        Lock lock;
        Udp transport;
        Udp peer;
        const struct {
            const char *name;
            u32 flags;
            u8 pt;
            u16 seq;
            u32 ts;
            u32 ssrc;
        } cases[] = {
            { "application's header kept", 0, 96, 100, 3000, kAppSsrc },
            { "payload type", RTP_SEND_FLAG_PT, 100, 100, 3000, kAppSsrc },
            { "sequence number", RTP_SEND_FLAG_SEQ, 96, 701, 3000, kAppSsrc },
            { "timestamp", RTP_SEND_FLAG_TS, 96, 100, 8000, kAppSsrc },
            { "SSRC", RTP_SEND_FLAG_SSRC, 96, 100, 3000, kSsrc },
            { "all four", kAllFlags, 100, 701, 8000, kSsrc },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            Instance rtp(&lock.mutex);
            EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, kSsrc, 0));
            EXPECT_EQ(0u, RtpSetPayload(rtp.h, 100));
            EXPECT_EQ(0u, RtpSetOriginalTimeStamp(rtp.h, 5000));
            EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, 700));
            // padding set, extension set: version 2, padding and CSRC count cleared
            ASSERT_EQ(0u, RtpSendBuffer(rtp.h, Packet({ 100, 3000 }, 0xB0), c.flags));
            RTP_BUFFER *out = Pull(rtp.h);
            ASSERT_NE(nullptr, out);
            transport.SendTo(peer, out->pData, out->dataLen);
            RtpFreeBuffer(out);

            std::vector<u8> got = peer.Recv();
            ASSERT_EQ(RTP_HDR_LEN + sizeof kPayload, got.size());
            EXPECT_EQ(0x90, got[0]);
            RtpHdr hdr{};
            ASSERT_EQ(RTP_HDR_LEN, RtpHdrReadRtphdr(got.data(), static_cast<u32>(got.size()), &hdr));
            EXPECT_EQ(1u, hdr.marker);
            EXPECT_EQ(c.pt, hdr.pt);
            EXPECT_EQ(c.seq, hdr.seq);
            EXPECT_EQ(c.ts, hdr.ts);
            EXPECT_EQ(c.ssrc, hdr.ssrc);
            EXPECT_EQ(0, memcmp(kPayload, got.data() + RTP_HDR_LEN, sizeof kPayload));
            EXPECT_EQ(c.seq, RtpGetMaxSeq(rtp.h));
            EXPECT_EQ(8000u, RtpGetMaxTs(rtp.h));
        }
    });
}

// A capture of UDP datagrams from port from to port to, raw IPv4 frames.
std::string PcapOf(const std::vector<std::vector<u8>> &dgrams, u16 from, u16 to)
{
    std::string out;
    auto put32 = [&out](u32 v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    auto put16 = [&out](u16 v) { out.append(reinterpret_cast<const char *>(&v), 2); };
    put32(0xa1b2c3d4);
    put16(2);
    put16(4);
    put32(0);
    put32(0);
    put32(65535);
    put32(101);   // raw IP
    for (const auto &d : dgrams) {
        const u32 len = 20 + 8 + static_cast<u32>(d.size());
        put32(1);
        put32(0);
        put32(len);
        put32(len);
        const u8 ip[20] = { 0x45, 0, static_cast<u8>(len >> 8), static_cast<u8>(len), 0, 0, 0x40, 0, 64, 17, 0, 0,
                            127, 0, 0, 1, 127, 0, 0, 1 };
        out.append(reinterpret_cast<const char *>(ip), sizeof ip);
        const u16 udpLen = static_cast<u16>(8 + d.size());
        const u8 udp[8] = { static_cast<u8>(from >> 8), static_cast<u8>(from), static_cast<u8>(to >> 8),
                            static_cast<u8>(to), static_cast<u8>(udpLen >> 8), static_cast<u8>(udpLen), 0, 0 };
        out.append(reinterpret_cast<const char *>(udp), sizeof udp);
        out.append(reinterpret_cast<const char *>(d.data()), d.size());
    }
    return out;
}

TEST(RtpSendPath, PacketsDecodeAsRtpForTshark)
{
    WithStack([] {
        Lock lock;
        nuvi::testing::TempDir tmp;
        Instance rtp(&lock.mutex);
        Udp transport;
        Udp peer;
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, kSsrc, 0));
        EXPECT_EQ(0u, RtpSetPayload(rtp.h, 100));
        EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, 0xFFFD));
        EXPECT_EQ(0u, RtpSetOriginalTimeStamp(rtp.h, 0));
        std::vector<std::vector<u8>> got;
        for (u16 s = 0; s < 6; s++) {
            ASSERT_EQ(0u, RtpSendBuffer(rtp.h, Packet({ s, s * 3000u }, 0x90), kAllFlags));
            RTP_BUFFER *out = Pull(rtp.h);
            ASSERT_NE(nullptr, out);
            transport.SendTo(peer, out->pData, out->dataLen);
            RtpFreeBuffer(out);
            got.push_back(peer.Recv());
            ASSERT_FALSE(got.back().empty());
        }
        const std::string file = tmp.file("send.pcap");
        nuvi::testing::WriteFile(file, PcapOf(got, ntohs(transport.addr.sin_port), ntohs(peer.addr.sin_port)));
        const std::string as = "udp.port==" + std::to_string(ntohs(peer.addr.sin_port)) + ",rtp";
        std::string malformed;
        ASSERT_TRUE(nuvi::testing::RunProgram({ "tshark", "-r", file, "-d", as, "-Y", "_ws.malformed" }, &malformed));
        EXPECT_EQ("", malformed);
        std::string fields;
        ASSERT_TRUE(nuvi::testing::RunProgram({ "tshark", "-r", file, "-d", as, "-T", "fields", "-e", "rtp.seq",
                                                "-e", "rtp.timestamp", "-e", "rtp.ssrc", "-e", "rtp.p_type" },
                                              &fields));
        EXPECT_EQ("65534\t0\t0x1234abcd\t100\n"
                  "65535\t3000\t0x1234abcd\t100\n"
                  "0\t6000\t0x1234abcd\t100\n"
                  "1\t9000\t0x1234abcd\t100\n"
                  "2\t12000\t0x1234abcd\t100\n"
                  "3\t15000\t0x1234abcd\t100\n",
                  fields);
    });
}

TEST(RtpSendPath, SequenceAndTimestampRules)
{
    WithStack([] {
        Lock lock;
        struct Step {
            AppPkt pkt;
            u32 flags;
        };
        const struct {
            const char *name;
            u32 startSeq;
            u32 startTs;
            std::vector<Step> steps;
            std::function<void(const RtpInstance *)> check;
        } cases[] = {
            { "a sequence index past 0xFFFF starts the next cycle",
              0xFFFF, 0, { { { 7, 0 }, kAllFlags } },
              [](const RtpInstance *r) { EXPECT_EQ(0x10000u, r->highestIdx); } },
            { "a 3 s step of the application advances one second",
              0, 100, { { { 1, 1000 }, kAllFlags }, { { 2, 1000 + 3 * 90000 }, kAllFlags } },
              [](const RtpInstance *r) { EXPECT_EQ(100u + 1000 + 90000, r->timestamp); } },
            { "a backward step counts one second",
              0, 100, { { { 1, 5000 }, kAllFlags }, { { 2, 4000 }, kAllFlags } },
              [](const RtpInstance *r) { EXPECT_EQ(100u + 5000 + 90000, r->timestamp); } },
            { "a jump of the application's sequence from 10 to 14 counts 3 missing",
              0, 0, { { { 10, 0 }, 0 }, { { 14, 0 }, 0 } },
              [](const RtpInstance *r) {
                  EXPECT_EQ(3u, r->appMissing);
                  EXPECT_EQ(14u, r->highestIdx);
              } },
            { "a new application SSRC restarts its counters",
              0, 0, { { { 10, 0 }, 0 }, { { 11, 0 }, 0 }, { { 500, 0, 0xCAFE }, 0 } },
              [](const RtpInstance *r) {
                  EXPECT_EQ(0xCAFEu, r->appSsrc);
                  EXPECT_EQ(0u, r->appPackets);
                  EXPECT_EQ(0u, r->appMissing);
                  EXPECT_EQ(500u, r->appSeqIdx);
                  EXPECT_EQ(500u, r->firstIdx);
                  EXPECT_EQ(3u, r->recvCalls);
              } },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            Instance rtp(&lock.mutex);
            EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, c.startSeq));
            EXPECT_EQ(0u, RtpSetOriginalTimeStamp(rtp.h, c.startTs));
            for (const Step &s : c.steps) {
                ASSERT_EQ(0u, Send(rtp.h, s.pkt, s.flags));
            }
            c.check(rtp.rec());
            // the last packet carries the instance's index in its header
            RTP_BUFFER *last = nullptr;
            for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                if (last != nullptr) {
                    RtpFreeBuffer(last);
                }
                last = b;
            }
            ASSERT_NE(nullptr, last);
            RtpHdr hdr{};
            ASSERT_EQ(RTP_HDR_LEN, RtpHdrReadRtphdr(last->pData, last->dataLen, &hdr));
            EXPECT_EQ(rtp.rec()->highestIdx & 0xFFFFu, hdr.seq);
            EXPECT_EQ(rtp.rec()->highestIdx, RtpJbBufSeqIdx(last));
            RtpFreeBuffer(last);
        }
    });
}

TEST(RtpSendPath, RefusedPacketsStayTheCallers)
{
    WithStack([] {
        Lock lock;
        Instance rtp(&lock.mutex);
        u32 stale = 0;
        {
            Instance gone(&lock.mutex);
            stale = gone.h;
        }
        // 4001 queued packets is the most
        for (u32 i = 0; i < RTP_SEND_QUEUE_MAX + 1; i++) {
            ASSERT_EQ(0u, Send(rtp.h, { static_cast<u16>(i), 0 }, kAllFlags)) << i;
        }
        const u32 calls = rtp.rec()->recvCalls;

        RTP_BUFFER *shortPkt = Packet({ 1, 0 });
        shortPkt->dataLen = RTP_HDR_LEN - 1;
        const struct {
            const char *name;
            u32 handle;
            RTP_BUFFER *buf;
        } cases[] = {
            { "the 4002nd packet", rtp.h, Packet({ 9, 0 }) },
            { "a stale handle", stale, Packet({ 9, 0 }) },
            { "a null buffer", rtp.h, nullptr },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(1u, RtpSendBuffer(c.handle, c.buf, kAllFlags));
            if (c.buf != nullptr) {
                EXPECT_EQ(1u, c.buf->refCnt);   // still the caller's, in no list
                EXPECT_EQ(&c.buf->node, c.buf->node.head);
                RtpFreeBuffer(c.buf);
            }
        }
        EXPECT_EQ(calls, rtp.rec()->recvCalls);
        EXPECT_EQ(RTP_SEND_QUEUE_MAX + 1, PullAll(rtp.h).size());

        // a packet shorter than an RTP header is refused with its bytes untouched
        u8 before[RTP_HDR_LEN];
        memcpy(before, shortPkt->pData, sizeof before);
        EXPECT_EQ(1u, RtpSendBuffer(rtp.h, shortPkt, kAllFlags));
        EXPECT_EQ(0, memcmp(before, shortPkt->pData, sizeof before));
        RtpFreeBuffer(shortPkt);
        EXPECT_EQ(nullptr, Pull(rtp.h));
        EXPECT_EQ(1u, RtpSendData(stale, nullptr));
    });
}

TEST(RtpSendPath, RetransmissionLeavesBeforeQueuedPackets)
{
    WithStack([] {
        Lock lock;
        Instance rtp(&lock.mutex);
        rtp.KeepSent();
        for (u16 s = 1; s <= 5; s++) {
            ASSERT_EQ(0u, Send(rtp.h, { s, 0 }, kAllFlags));
        }
        // 1..3 sent and kept, 4 and 5 still queued
        for (u32 i = 0; i < 3; i++) {
            RtpFreeBuffer(Pull(rtp.h));
        }
        const RtcpNackItem nack = { 2, 0 };
        RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
        RTP_BUFFER *again = Pull(rtp.h);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(2u, RtpJbBufSeqIdx(again));
        EXPECT_EQ(2u, RtpSndGetSendCount(again));
        RtpFreeBuffer(again);
        EXPECT_EQ((std::vector<u32>{ 4, 5 }), PullAll(rtp.h));
        // every sent packet is kept for retransmission, the answered one again
        EXPECT_EQ(5u, RtpDataNumInJb(rtp.rec()->sendJitter));
    });
}

TEST(RtpSendPath, SendDelaySampleTakesMultiplesOf9527)
{
    WithStack([] {
        Lock lock;
        const struct {
            u32 index;
            bool sampled;
        } cases[] = { { 19054, true }, { 19055, false }, { 9527, true }, { 65535, false } };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.index);
            Instance rtp(&lock.mutex);
            EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, c.index - 1));
            const u32 before = RtpUtilMsTime();
            ASSERT_EQ(0u, Send(rtp.h, { 1, 0 }, kAllFlags));
            RtpFreeBuffer(Pull(rtp.h));
            const RtpInstance *r = rtp.rec();
            if (c.sampled) {
                EXPECT_EQ(c.index, r->delaySeq);
                EXPECT_GE(static_cast<i32>(RtpUtilU32Dif(r->delayInMs, before)), 0);
                EXPECT_GE(static_cast<i32>(RtpUtilU32Dif(r->delayOutMs, r->delayInMs)), 0);
                EXPECT_NE(0u, r->delayOutMs);
            } else {
                EXPECT_EQ(0u, r->delaySeq);
                EXPECT_EQ(0u, r->delayInMs);
                EXPECT_EQ(0u, r->delayOutMs);
            }
        }
    });
}

TEST(RtpSendPath, WriterAndTransportMeetUnderTheSlotLock)
{
    WithStack([] {
        Lock lock;
        Instance rtp(&lock.mutex);
        rtp.KeepSent();
        const u32 kPackets = 3000;
        std::thread writer([&] {
            for (u32 s = 0; s < kPackets; s++) {
                RTP_BUFFER *b = Packet({ static_cast<u16>(s), s * 3000 });
                // a full queue refuses; the writer offers the packet again
                while (RtpSendBuffer(rtp.h, b, kAllFlags) != 0) {
                    std::this_thread::yield();
                }
            }
        });
        std::vector<u32> got;
        ASSERT_TRUE(nuvi::testing::WaitFor([&] {
            for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                got.push_back(RtpJbBufSeqIdx(b));
                RtpFreeBuffer(b);
            }
            return got.size() >= kPackets;
        }));
        writer.join();
        ASSERT_EQ(kPackets, got.size());
        for (u32 i = 0; i < kPackets; i++) {
            EXPECT_EQ(i + 1, got[i]);
        }
        EXPECT_EQ(kPackets, rtp.rec()->recvCalls);
    });
}

struct Notified {
    void *owner;
    u32 handle;
    u32 event;
    u32 idx;
    bool peeked;
};
std::vector<Notified> *g_notified = nullptr;

void OnNotify(void *owner, u32 handle, u32 event, void *buffer)
{
    RTP_BUFFER *b = static_cast<RTP_BUFFER *>(buffer);
    g_notified->push_back({ owner, handle, event, RtpJbBufSeqIdx(b), (b->extraLen & RTP_BUF_PEEKED) != 0 });
}

TEST(RtpSendPath, StreamNotifySeesEveryPacketHandedToTheTransport)
{
    WithStack([] {
        Lock lock;
        int owner = 0;
        Instance rtp(&lock.mutex, RTP_DIR_SEND, &owner);
        std::vector<Notified> seen;
        g_notified = &seen;
        EXPECT_EQ(0u, RtpSetStreamNotify(rtp.h, OnNotify));
        for (u16 s = 1; s <= 2; s++) {
            RTP_BUFFER *b = Packet({ s, 0 });
            b->extraLen |= RTP_BUF_PEEKED;
            ASSERT_EQ(0u, RtpSendBuffer(rtp.h, b, kAllFlags));
        }
        EXPECT_TRUE(seen.empty());
        PullAll(rtp.h);
        ASSERT_EQ(2u, seen.size());
        for (u32 i = 0; i < 2; i++) {
            EXPECT_EQ(&owner, seen[i].owner);
            EXPECT_EQ(rtp.h, seen[i].handle);
            EXPECT_EQ(RTP_NOTIFY_SENT, seen[i].event);
            EXPECT_EQ(i + 1, seen[i].idx);
            EXPECT_FALSE(seen[i].peeked);
        }
        g_notified = nullptr;
    });
}

// ---- identity operations ----

TEST(RtpSendIdentity, SettersAndGettersOfTheStream)
{
    WithStack([] {
        Lock lock;
        Instance rtp(&lock.mutex);
        u32 stale = 0;
        {
            Instance gone(&lock.mutex);
            stale = gone.h;
        }
        const u32 created = RtpGetSSRC(rtp.h);
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, 0, 0));   // both 0: nothing written
        EXPECT_EQ(created, RtpGetSSRC(rtp.h));
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, 0, 1));
        EXPECT_EQ(0u, RtpGetSSRC(rtp.h));
        EXPECT_EQ(1u, rtp.rec()->fixedSsrc);
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, kSsrc, 0));
        EXPECT_EQ(kSsrc, RtpGetSSRC(rtp.h));
        EXPECT_EQ(0u, rtp.rec()->fixedSsrc);

        EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, 0x2FFFF));
        EXPECT_EQ(0x2FFFFu, RtpGetMaxSeq(rtp.h));
        rtp.rec()->firstIdx = 9;
        EXPECT_EQ(0u, RtpResetSeqNum(rtp.h));
        EXPECT_EQ(0u, RtpGetMaxSeq(rtp.h));
        EXPECT_EQ(0u, rtp.rec()->firstIdx);
        EXPECT_EQ(0u, RtpSetOriginalTimeStamp(rtp.h, 0xFFFFFFF0));
        EXPECT_EQ(0xFFFFFFF0u, RtpGetMaxTs(rtp.h));

        EXPECT_EQ(0u, RtpGetIsRunning(rtp.h));
        EXPECT_EQ(0u, RtpSetIsRunning(rtp.h, 1));
        EXPECT_EQ(1u, RtpGetIsRunning(rtp.h));
        EXPECT_EQ(0u, RtpSetIsRunning(rtp.h, 0));
        EXPECT_EQ(0u, RtpGetIsRunning(rtp.h));

        EXPECT_EQ(0u, RtpSetClockRate(rtp.h, 48000));
        EXPECT_EQ(48000u, rtp.rec()->clockRate);
        EXPECT_EQ(0u, RtpSetPayload(rtp.h, 111));
        EXPECT_EQ(111u, rtp.rec()->payloadType);
        EXPECT_EQ(0u, RtpSetRecoverDelayLevel(rtp.h, 100));
        EXPECT_EQ(100u, rtp.rec()->recoveryDelayMs);
        EXPECT_EQ(0u, RtpUpdateNwJitter(rtp.h, 17));
        EXPECT_EQ(17u, rtp.rec()->nwJitterMs);
        EXPECT_EQ(0u, RtpSetExtendBEDE(rtp.h, 1));
        EXPECT_EQ(0u, RtpSetQueueId(rtp.h, 0x77));
        EXPECT_EQ(1u, g_astRtpCtx[RTP_HANDLE_SLOT(rtp.h)].extendCheck);
        EXPECT_EQ(0x77u, g_astRtpCtx[RTP_HANDLE_SLOT(rtp.h)].queueId);

        const struct {
            u32 value;
            u32 stored;
        } retrans[] = { { 0, 1 }, { 1, 1 }, { 7, 7 }, { 10, 10 }, { 50, 10 } };
        for (const auto &c : retrans) {
            EXPECT_EQ(0u, RtpSetMaxRetransNum(rtp.h, c.value));
            EXPECT_EQ(c.stored, rtp.rec()->maxRetrans) << c.value;
        }

        // a refused handle: getters answer 1, setters fail
        const struct {
            const char *name;
            u32 result;
        } refused[] = {
            { "RtpGetSSRC", RtpGetSSRC(stale) },
            { "RtpGetMaxSeq", RtpGetMaxSeq(stale) },
            { "RtpGetMaxTs", RtpGetMaxTs(stale) },
            { "RtpGetIsRunning", RtpGetIsRunning(stale) },
            { "RtpSetIsRunning", RtpSetIsRunning(stale, 1) },
            { "RtpSetSsrcValue", RtpSetSsrcValue(stale, 1, 0) },
            { "RtpSetPayload", RtpSetPayload(stale, 1) },
            { "RtpSetClockRate", RtpSetClockRate(stale, 1) },
            { "RtpSetOriginalTimeStamp", RtpSetOriginalTimeStamp(stale, 1) },
            { "RtpSetOriginalSeqNum", RtpSetOriginalSeqNum(stale, 1) },
            { "RtpResetSeqNum", RtpResetSeqNum(stale) },
            { "RtpSetStreamNotify", RtpSetStreamNotify(stale, OnNotify) },
            { "RtpSetMaxRetransNum", RtpSetMaxRetransNum(stale, 1) },
            { "RtpSetQueueId", RtpSetQueueId(stale, 1) },
        };
        for (const auto &c : refused) {
            EXPECT_EQ(1u, c.result) << c.name;
        }
        // no transport attached: the bit rate has nowhere to go
        EXPECT_EQ(1u, RtpSetBandwidth(rtp.h, 1000000));
        EXPECT_EQ(1u, RtpSetBurstyBandwidth(rtp.h, 1000000));
    });
}

TEST(RtpSendIdentity, SenderReportHoldsWallClockAndTimestampOfOneInstant)
{
    WithStack([] {
        Lock lock;
        Instance rtp(&lock.mutex);
        Instance recv(&lock.mutex, RTP_DIR_RECV);
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, kSsrc, 0));
        EXPECT_EQ(0u, RtpSetOriginalTimeStamp(rtp.h, 0xFFFF0000));   // wraps within the test

        const u64 t0 = MonoUsec();
        ASSERT_EQ(0u, Send(rtp.h, { 1, 9000 }, kAllFlags));
        const u64 t1 = MonoUsec();
        const u32 lastTs = RtpGetMaxTs(rtp.h);
        RtpFreeBuffer(Pull(rtp.h));
        rtp.rec()->nwPackets = 12;
        rtp.rec()->nwOctets = 3456;
        // let some time pass since the packet
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return MonoUsec() - t1 > 30000; }));

        RtpSendReport sr{};
        const u64 t2 = MonoUsec();
        const time_t wallBefore = time(nullptr);
        ASSERT_EQ(0u, RtpFillSendReport(rtp.h, &sr));
        const time_t wallAfter = time(nullptr);
        const u64 t3 = MonoUsec();

        EXPECT_EQ(kSsrc, sr.ssrc);
        EXPECT_EQ(12u, sr.packets);
        EXPECT_EQ(3456u, sr.octets);
        EXPECT_GE(sr.ntpSec, static_cast<u32>(wallBefore) + RTP_NTP_UNIX_OFFSET);
        EXPECT_LE(sr.ntpSec, static_cast<u32>(wallAfter) + RTP_NTP_UNIX_OFFSET);
        EXPECT_LT(sr.ntpFrac, 1000u * 4294967u);
        // the timestamp advanced by the time since the packet at 90 kHz
        const u32 least = lastTs + static_cast<u32>((t2 - t1) * 90000 / 1000000);
        const u32 most = lastTs + static_cast<u32>((t3 - t0) * 90000 / 1000000);
        EXPECT_GE(RtpUtilU32Dif(sr.rtpTs, least), 0u);
        EXPECT_LE(static_cast<i32>(RtpUtilU32Dif(sr.rtpTs, least)), static_cast<i32>(most - least));
        EXPECT_GE(static_cast<i32>(RtpUtilU32Dif(sr.rtpTs, lastTs)), 2700);   // at least the 30 ms waited

        // the report goes out as an SR that a peer reads back
        RtcpPacket pkt{};
        pkt.sr.ssrc = sr.ssrc;
        pkt.sr.ntpSec = sr.ntpSec;
        pkt.sr.ntpFrac = sr.ntpFrac;
        pkt.sr.rtpTs = sr.rtpTs;
        pkt.sr.pktCount = sr.packets;
        pkt.sr.octetCount = sr.octets;
        u8 wire[64];
        u32 n = RtpHdrWriteRtcpSR(wire, sizeof wire, 0, &pkt);
        ASSERT_EQ(RTCP_SR_MIN_LEN, n);
        Udp a;
        Udp b;
        a.SendTo(b, wire, n);
        std::vector<u8> got = b.Recv();
        RtcpPacket back{};
        ASSERT_EQ(n, RtpHdrReadSR(got.data(), static_cast<u32>(got.size()), &back));
        EXPECT_EQ(sr.ntpSec, back.sr.ntpSec);
        EXPECT_EQ(sr.rtpTs, back.sr.rtpTs);

        // a receive instance and a refused handle get no report
        EXPECT_EQ(1u, RtpFillSendReport(recv.h, &sr));
        EXPECT_EQ(1u, RtpFillSendReport(rtp.h, nullptr));
        EXPECT_EQ(1u, RtpFillSendReport(0, &sr));
    });
}

TEST(RtpSendIdentity, SenderReportBeforeAnyPacketCarriesTheStartTimestamp)
{
    WithStack([] {
        Lock lock;
        Instance rtp(&lock.mutex);
        EXPECT_EQ(0u, RtpSetOriginalTimeStamp(rtp.h, 4242));
        RtpSendReport sr{};
        ASSERT_EQ(0u, RtpFillSendReport(rtp.h, &sr));
        EXPECT_EQ(4242u, sr.rtpTs);
        EXPECT_EQ(0u, sr.packets);
    });
}

// ---- retransmission ----

// A send instance that has sent and kept indexes 1..n.
void SendKept(Instance &rtp, u16 n)
{
    rtp.KeepSent();
    for (u16 s = 1; s <= n; s++) {
        ASSERT_EQ(0u, Send(rtp.h, { s, 0 }, kAllFlags));
    }
    ASSERT_EQ(n, PullAll(rtp.h).size());
}

TEST(RtpRetransmission, NackNamesThePacketsSentAgain)
{
    WithStack([] {
        Lock lock;
        g_rtt = 100000;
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
            SendKept(rtp, 40);
            RtpLiRecvRtpFb(rtp.h, 0, c.fmt, static_cast<u32>(c.items.size()), c.items.data());
            std::vector<u32> got;
            for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                got.push_back(RtpJbBufSeqIdx(b));
                EXPECT_EQ(2u, RtpSndGetSendCount(b));
                RtpFreeBuffer(b);
            }
            EXPECT_EQ(c.again, got);
            EXPECT_EQ(c.run, rtp.rec()->curLongestLossRun);
            EXPECT_EQ(c.again.size(), rtp.rec()->curReturnedByRound[0]);
        }
        // a refused handle changes nothing
        const RtcpNackItem item = { 1, 0 };
        RtpLiRecvRtpFb(0, 0, RTCP_FMT_NACK, 1, &item);
        g_rtt = 60;
    });
}

// Transmissions of index 5 when it is asked for again and again, each
// request after the clock has moved on.
u32 TransmissionsOfRepeatedRequests(Instance &rtp, u32 requests)
{
    u32 sent = 1;
    const RtcpNackItem nack = { 5, 0 };
    for (u32 i = 0; i < requests; i++) {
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
    WithStack([] {
        Lock lock;
        g_rtt = 0;   // every request after a clock tick starts a new round
        const struct {
            u32 product;
            u32 rounds;
        } cases[] = { { 0, 4 }, { 2, 4 }, { 1, 9 } };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.product);
            RtpUtilSetProduct(c.product);
            EXPECT_EQ(c.rounds, RtpGetMaxAllowRtt());
            Instance rtp(&lock.mutex);
            SendKept(rtp, 10);
            // the first transmission, then rounds 0 to the last allowed
            EXPECT_EQ(1 + 1 + c.rounds, TransmissionsOfRepeatedRequests(rtp, c.rounds + 5));
            RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rtp.rec()->sendJitter, 5);
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(c.rounds, RtpSndGetSendCount(node));
        }
        RtpUtilSetProduct(0);
        g_rtt = 60;
    });
}

TEST(RtpRetransmission, PerRoundCountFollowsTheMaximumRetransmissions)
{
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

        ASSERT_TRUE(ClockPasses(info->stamp));
        RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
        std::vector<u32> again = PullAll(rtp.h);
        EXPECT_EQ(std::vector<u32>{ 5 }, again);
        EXPECT_EQ(1u, RtpSndGetSendCount(node));   // the next round
        EXPECT_EQ(1u, info->requestCount);
        EXPECT_EQ(0u, rtp.rec()->curReturnedByRound[0]);
        EXPECT_EQ(1u, rtp.rec()->curReturnedByRound[1]);

        // a histogram that restarted with the second never goes below zero
        rtp.rec()->curReturnedByRound[1] = 0;
        ASSERT_TRUE(ClockPasses(info->stamp));
        RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
        EXPECT_EQ(1u, PullAll(rtp.h).size());
        EXPECT_EQ(0u, rtp.rec()->curReturnedByRound[1]);
        EXPECT_EQ(1u, rtp.rec()->curReturnedByRound[2]);
        g_rtt = 60;
    });
}

TEST(RtpRetransmission, ArqIsAnsweredOnlyBelowTheResendRate)
{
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
            RtpConfigMaxResendRate(c.rate);
            Instance rtp(&lock.mutex);
            SendKept(rtp, 100);
            RtpInstance *inst = rtp.rec();
            // the kept window spans one round of indexes 1..100
            (void)RtpUpdateRound(inst->sendJitter, 10000);
            for (u32 i = 0; i < c.requested; i++) {
                const RtcpNackItem nack = { static_cast<u16>(50 + i), 0 };
                RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
            }
            PullAll(rtp.h);
            EXPECT_NEAR(static_cast<float>(c.requested), RtpRecvrReqRatio(inst), 0.1);   // of about 100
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
    for (u32 i = 0; i < RTP_RECOVERY_LIST_MAX; i++) {
        ASSERT_EQ(0u, RtpAddReoveryInfo(&full, i * 100));
    }
    EXPECT_EQ(1u, RtpAddReoveryInfo(&full, 1000000));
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
        RtpRecvContinueLostNum(recv.h, 0x105);   // the low byte counts
        EXPECT_EQ(5u, recv.rec()->curLongestLossRun);
        RtpRecvContinueLostNum(recv.h, 3);
        EXPECT_EQ(5u, recv.rec()->curLongestLossRun);
        RtpRecvContinueLostNum(0, 9);

        RtpInstance *r = recv.rec();
        const u32 runs[RTP_HISTORY_SECONDS] = { 7, 2, 4, 9, 1, 3 };
        for (u32 i = 0; i < RTP_HISTORY_SECONDS; i++) {
            r->history[i].longestLossRun = runs[i];
        }
        EXPECT_EQ(0u, RtpSetSsrcValue(recv.h, kSsrc, 0));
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
        EXPECT_EQ(1u, RtpFillContinueLostNum(send.h, &out));
        EXPECT_EQ(1u, RtpFillContinueLostNum(0, &out));
        EXPECT_EQ(1u, RtpFillContinueLostNum(recv.h, nullptr));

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
            u32 longest = 99;
            EXPECT_EQ(c.looked, RtpGetRecoverInfo(recv.h, &longest, c.periods)) << c.second << " " << c.periods;
            EXPECT_EQ(c.longest, longest) << c.second << " " << c.periods;
        }
        EXPECT_EQ(0u, RtpGetRecoverInfo(0, nullptr, 1));
        EXPECT_EQ(1u, RtpGetRecoverInfo(recv.h, nullptr, 1));
    });
}

// ---- the tick and the receive side's requests ----

void OnRecvSeqLost(RtpInstance *, RtpJitterBuffer *jb, u32 first, u32 count)
{
    for (u32 i = 0; i < count; i++) {
        EXPECT_NE(nullptr, RtpAddRecover2SeqBuff(jb, first + i, RtpUtilMsTime()));
    }
}

// A receive instance whose receive buffer keeps a recovery node for every
// gap, in the given cache mode.
void KeepReceived(Instance &rtp, u32 mode)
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
void Arrive(Instance &rtp, u32 idx, const u8 *bytes = nullptr, u32 len = 0)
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

using Entries = std::vector<std::pair<u32, u32>>;

u32 g_callbackResult = 0;
std::vector<u32> g_callbackChoice;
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
            g_callbackResult = c.callbackResult == kMissingResult ? 3 : c.callbackResult;
            g_callbackChoice = { 7, 9, 1000 };
            EXPECT_EQ(0u, RtpSetCreateRecvRecovery(rx.h, ChooseForStack));
            RtpTickTask(rx.h, 10000);
            ASSERT_EQ(c.requests, requests.size());
            if (c.requests != 0) {
                EXPECT_EQ(c.mode, requests[0].mode);
                EXPECT_EQ(c.entries, requests[0].entries);
            }
            EXPECT_EQ(c.run, rx.rec()->curLongestLossRun);
            if (c.entries.size() == 1 && c.entries[0].second != 0) {
                RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rx.rec()->recvJitter, 7);
                ASSERT_NE(nullptr, node);
                EXPECT_EQ(1u, RtpJbRecoverOf(node)->requestCount);
            }
        }
        RtpConfigMaxResendRate(5);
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
        RtpTickTask(rx.h, 200000);
        EXPECT_EQ(Entries{}, requests.back().entries);

        // while the receive path holds the first packets back, nothing is asked
        rx.rec()->hold = 1;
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
        for (u16 s = 11; s <= 13; s++) {
            ASSERT_EQ(0u, Send(tx.h, { s, 0 }, kAllFlags));
        }
        RtpTickTask(tx.h, 10000);
        EXPECT_EQ(1, tx.rec()->queueAvg->count);
        EXPECT_EQ(3, tx.rec()->queueAvg->sum);
        // kept packets leave the send buffer once its 2000 ms have passed
        for (u32 i = 0; i < 300 && RtpDataNumInJb(tx.rec()->sendJitter) != 0; i++) {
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

    static void OnSeqLost(RtpInstance *, RtpJitterBuffer *jb, u32 first, u32 count)
    {
        for (u32 i = 0; i < count; i++) {
            EXPECT_NE(nullptr, RtpAddRecover2SeqBuff(jb, first + i, RtpUtilMsTime()));
        }
    }

    Receiver()
    {
        static const RtpJbHandlers row = { OnSeqLost, nullptr, nullptr, nullptr, nullptr };
        RtpBufferListInit(&data);
        RtpBufferListInit(&recover);
        EXPECT_EQ(0u, RtpCreateJitterBuffer(nullptr, &data, &recover, &row, RTP_JB_RECV_RESERVE, &jb));
    }
    ~Receiver()
    {
        RtpFreeJitterBuffer(&jb);
        RtpClearBuffList(&data);
        RtpClearBuffList(&recover);
    }

    void Take(const std::vector<u8> &dgram)
    {
        RtpHdr hdr{};
        ASSERT_EQ(RTP_HDR_LEN, RtpHdrReadRtphdr(dgram.data(), static_cast<u32>(dgram.size()), &hdr));
        u32 idx = arrivals.empty() ? hdr.seq : RtpUtilSeq2Idx(highest, hdr.seq);
        highest = idx > highest ? idx : highest;
        arrivals[idx]++;
        RTP_BUFFER *buf = RtpAllocBufferType();
        ASSERT_NE(nullptr, buf);
        memcpy(buf->pData, dgram.data(), dgram.size());
        buf->dataLen = static_cast<u32>(dgram.size());
        RtpJbBufSetSeqIdx(buf, idx);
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
        u32 n = list.count < RTCP_MAX_ITEMS ? list.count : RTCP_MAX_ITEMS;
        for (u32 i = 0; i < n; i++) {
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
            const u32 kPackets = 100;

            // the link drops the first transmission of 1, 11, 21, ... (test loss 10)
            auto transmit = [&](u32 &inFlight) {
                for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                    bool first = RtpSndGetSendCount(b) == 1;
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
                for (; inFlight > 0; inFlight--) {
                    std::vector<u8> d = receiver.Recv();
                    ASSERT_FALSE(d.empty());
                    rx.Take(d);
                }
                u8 wire[256];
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
            EXPECT_EQ(lost, nacked);
            EXPECT_EQ(kPackets, rx.arrivals.size());
            for (u32 i = 0; i < kPackets; i++) {
                EXPECT_EQ(1u, rx.arrivals[i]) << i;
            }
            for (u32 idx : lost) {
                RTP_BUFFER *node = RtpPeekRecvrySeqBuff(rtp.rec()->sendJitter, idx);
                ASSERT_NE(nullptr, node) << idx;
                EXPECT_LE(RtpSndGetSendCount(node), RtpGetMaxAllowRtt());
            }
        }
        RtpUtilSetProduct(0);
        g_rtt = 60;
    });
}

}  // namespace

namespace {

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
            EXPECT_EQ(0u, RtpSetRecoverDelayLevel(rx.h, 0));
            Udp sender;
            Udp receiver;
            u32 nacks = 0;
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
                    EXPECT_TRUE(ClockPasses(RtpUtilMsTime()));
                    RtpLiRecvRtpFb(tx.h, 0, pkt.common.count, items, pkt.fb.nack);
                }
                nacks = before;
                transmit();
                deliver();
            }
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
