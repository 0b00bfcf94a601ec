// The send path of RTP instances: header rewriting per send flag read back
// from a loopback UDP socket and decoded by tshark, the sequence and
// timestamp rules, the queue limit, the direct list, the send-delay sample,
// the writer and the transport on two threads, the stream notify, the
// identity operations and the sender report. Each test runs in a forked
// child with the stack's buffer pool over a queue map of its own.
#include "rtp_send_test_support.h"
#include "rtp_buffer.h"
#include "rtp_recv.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"

#include <ctime>

namespace {

using namespace rtp_send_test;

// ---- the send path ----

TEST(RtpSendPath, HeaderFollowsTheSendFlags)
{
    WithStack([] {
        Lock lock;
        Udp transport;
        Udp peer;
        // The application's packet carries sequence 100 and timestamp 3000, while the instance
        // starts at 700 and 5000. A rewritten sequence is the start plus one, 701; a rewritten
        // timestamp is the start plus the application's value, 5000 + 3000 = 8000.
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
            // A new instance for each case makes the counters start from the same values, so no
            // case depends on the one before it.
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
            // The packet went in with 0xB0, binary 1011 0000. Clearing the padding bit 0x20 leaves
            // 0x90: version 2 with the extension bit kept.
            EXPECT_EQ(0x90, got[0]);
            RtpHdr hdr{};
            ASSERT_EQ(RTP_HDR_LEN, RtpHdrReadRtphdr(got.data(), static_cast<u32>(got.size()), &hdr));
            EXPECT_EQ(1u, hdr.marker);
            EXPECT_EQ(c.pt, hdr.pt);
            EXPECT_EQ(c.seq, hdr.seq);
            EXPECT_EQ(c.ts, hdr.ts);
            EXPECT_EQ(c.ssrc, hdr.ssrc);
            EXPECT_EQ(0, memcmp(kPayload, got.data() + RTP_HDR_LEN, sizeof kPayload));
            // Without the sequence flag the instance adopts the application's number, so its
            // highest index is 100 in those cases and 701 in the others.
            EXPECT_EQ(c.seq, RtpGetMaxSeq(rtp.h));
            // The instance's own timestamp advances to 8000 even where the header keeps the
            // application's 3000; the flag decides only what is written into the packet.
            EXPECT_EQ(8000u, RtpGetMaxTs(rtp.h));
        }
    });
}

// A capture of UDP datagrams from port from to port to, raw IPv4 frames.
std::string PcapOf(const std::vector<std::vector<u8>> &dgrams, u16 from, u16 to)
{
    std::string out;
    // Both helpers append values in the host's byte order. A pcap reader learns that order from
    // the magic number at the start of the file, so the file and record headers need no swapping.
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
        // The length covers the 20-byte IPv4 header, the 8-byte UDP header and the datagram: 100
        // bytes of RTP give 128. It goes into the record header twice, as captured and as original
        // length, because nothing is cut off.
        const u32 len = 20 + 8 + static_cast<u32>(d.size());
        put32(1);
        put32(0);
        put32(len);
        put32(len);
        // Unlike the pcap fields, the IP and UDP fields are in network order, hence the shifts
        // that put the high byte first. Protocol 17 is UDP, and the header checksum is left at 0.
        const u8 ip[20] = { 0x45, 0, static_cast<u8>(len >> 8), static_cast<u8>(len), 0, 0, 0x40, 0, 64, 17, 0, 0,
                            127, 0, 0, 1, 127, 0, 0, 1 };
        out.append(reinterpret_cast<const char *>(ip), sizeof ip);
        const u16 udpLen = static_cast<u16>(8 + d.size());
        // A UDP checksum of 0 means, over IPv4, that the sender computed none, so the datagram is
        // still valid.
        const u8 udp[8] = { static_cast<u8>(from >> 8), static_cast<u8>(from), static_cast<u8>(to >> 8),
                            static_cast<u8>(to), static_cast<u8>(udpLen >> 8), static_cast<u8>(udpLen), 0, 0 };
        out.append(reinterpret_cast<const char *>(udp), sizeof udp);
        out.append(reinterpret_cast<const char *>(d.data()), d.size());
    }
    return out;
}

// Checks the headers with a decoder that shares no code with the stack. Six packets are sent
// through the instance and a real socket, collected at the peer, wrapped by PcapOf and read by
// tshark twice: once for malformed packets and once for the field values.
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
        // Starting three below the 16-bit wrap puts the wrap inside the run: the six packets take
        // indexes 0xFFFE to 0x10003, which appear in the headers as 65534, 65535, 0, 1, 2 and 3.
        EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, 0xFFFD));
        EXPECT_EQ(0u, RtpSetOriginalTimeStamp(rtp.h, 0));
        std::vector<std::vector<u8>> got;
        for (u16 s = 0; s < 6; s++) {
            ASSERT_EQ(0u, RtpSendBuffer(rtp.h, Packet({ s, s * 3000u }, 0x90), kAllFlags));
            RTP_BUFFER *out = Pull(rtp.h);
            ASSERT_NE(nullptr, out);
            transport.SendTo(peer, out->pData, out->dataLen);
            RtpFreeBuffer(out);
            // Reading each datagram before the next is sent keeps the capture in send order, which
            // the expected text relies on.
            got.push_back(peer.Recv());
            ASSERT_FALSE(got.back().empty());
        }
        const std::string file = tmp.file("send.pcap");
        nuvi::testing::WriteFile(file, PcapOf(got, ntohs(transport.addr.sin_port), ntohs(peer.addr.sin_port)));
        // The peer's port is chosen at run time, so tshark is told explicitly to decode that port
        // as RTP.
        const std::string as = "udp.port==" + std::to_string(ntohs(peer.addr.sin_port)) + ",rtp";
        std::string malformed;
        // The filter prints malformed packets alone, so empty output is the passing result. The
        // program's own success is asserted separately, as a failed run could also print nothing.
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

// The instance adds the application's timestamp step to its own timestamp, but a backward step or
// one of 3 s counts as one second, 90000 ticks. From 100, a first packet at 1000 gives 1100, and a
// step of 270000 then gives 91100. From 100, a packet at 5000 followed by one at 4000 gives 100 +
// 5000 + 90000 = 95100.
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
            // Runs after the steps are sent but before anything is pulled, so it sees the state
            // left by RtpSendBuffer alone.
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
                  // The missing ones are 11, 12 and 13, that is 14 - 10 - 1. With no flags set,
                  // the instance's index follows the application's and ends at 14.
                  EXPECT_EQ(3u, r->appMissing);
                  EXPECT_EQ(14u, r->highestIdx);
              } },
            { "a new application SSRC restarts its counters",
              0, 0, { { { 10, 0 }, 0 }, { { 11, 0 }, 0 }, { { 500, 0, 0xCAFE }, 0 } },
              [](const RtpInstance *r) {
                  // The first packet of the new SSRC becomes the new base: both indexes take its
                  // sequence 500, and the packet and missing counts go back to 0. The count of
                  // calls covers the whole instance and stays at 3.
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
            // Empties the queue and holds on to one buffer at a time, so that the last packet is
            // left for inspection and the earlier ones are released.
            for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                if (last != nullptr) {
                    RtpFreeBuffer(last);
                }
                last = b;
            }
            ASSERT_NE(nullptr, last);
            RtpHdr hdr{};
            ASSERT_EQ(RTP_HDR_LEN, RtpHdrReadRtphdr(last->pData, last->dataLen, &hdr));
            // The header has room for the low 16 bits only, while the buffer keeps the full index.
            // For index 0x10000 the header says 0 and the buffer 0x10000.
            EXPECT_EQ(rtp.rec()->highestIdx & 0xFFFFu, hdr.seq);
            EXPECT_EQ(rtp.rec()->highestIdx, RtpJbBufSeqIdx(last));
            RtpFreeBuffer(last);
        }
    });
}

// A refusal must leave ownership with the caller: the packet is in no list, its reference count is
// unchanged and the caller has to release it. If a refused packet were also queued, the caller's
// release would leave the queue with a dead buffer.
TEST(RtpSendPath, RefusedPacketsStayTheCallers)
{
    WithStack([] {
        Lock lock;
        Instance rtp(&lock.mutex);
        const u32 stale = StaleHandle(&lock.mutex);
        // 4001 queued packets is the most
        for (u32 i = 0; i < RTP_SEND_QUEUE_MAX + 1; i++) {
            ASSERT_EQ(0u, Send(rtp.h, { static_cast<u16>(i), 0 }, kAllFlags)) << i;
        }
        // Taken once the queue is full. The refused calls that follow must not raise it.
        const u32 calls = rtp.rec()->recvCalls;

        // Tried only after the queue has been emptied below, because a full queue would refuse it
        // as well and hide the length check.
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
        // The queue still holds exactly what was accepted, so the refusals neither dropped nor
        // added a packet.
        EXPECT_EQ(RTP_SEND_QUEUE_MAX + 1, PullAll(rtp.h).size());

        // a packet shorter than an RTP header is refused with its bytes untouched
        u8 before[RTP_HDR_LEN];
        memcpy(before, shortPkt->pData, sizeof before);
        EXPECT_EQ(1u, RtpSendBuffer(rtp.h, shortPkt, kAllFlags));
        EXPECT_EQ(0, memcmp(before, shortPkt->pData, sizeof before));
        RtpFreeBuffer(shortPkt);
        // The short packet was not queued either: the queue, emptied above, is still empty.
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
            // Pulling a packet is what counts as sending it, so 1 to 3 can now be answered from
            // the kept packets, while 4 and 5 have not left yet.
            RtpFreeBuffer(Pull(rtp.h));
        }
        // A NACK item names one lost sequence number and a bit mask for the 16 after it. A mask of
        // 0 asks for packet 2 alone.
        const RtcpNackItem nack = { 2, 0 };
        RtpLiRecvRtpFb(rtp.h, 0, RTCP_FMT_NACK, 1, &nack);
        RTP_BUFFER *again = Pull(rtp.h);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(2u, RtpJbBufSeqIdx(again));
        // The first transmission and the repeat each count, which gives 2.
        EXPECT_EQ(2u, RtpBufferSendCount(again));
        RtpFreeBuffer(again);
        // The repeat overtook 4 and 5 without disturbing their order, and it does not appear a
        // second time.
        EXPECT_EQ((std::vector<u32>{ 4, 5 }), PullAll(rtp.h));
        // every sent packet is kept for retransmission, the answered one again
        EXPECT_EQ(5u, RtpDataNumInJb(rtp.rec()->sendJitter));
    });
}

TEST(RtpSendPath, SendDelaySampleTakesMultiplesOf9527)
{
    WithStack([] {
        Lock lock;
        // 9527 and 19054 = 2 * 9527 are sampled. 19055 is one past a multiple, and 65535 leaves a
        // remainder of 8373 after 6 * 9527.
        const struct {
            u32 index;
            bool sampled;
        } cases[] = { { 19054, true }, { 19055, false }, { 9527, true }, { 65535, false } };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.index);
            Instance rtp(&lock.mutex);
            // Sending raises the index by one before use, so the start is set one below the index
            // under test.
            EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, c.index - 1));
            const u32 before = RtpUtilMsTime();
            ASSERT_EQ(0u, Send(rtp.h, { 1, 0 }, kAllFlags));
            RtpFreeBuffer(Pull(rtp.h));
            const RtpInstance *r = rtp.rec();
            if (c.sampled) {
                EXPECT_EQ(c.index, r->delaySeq);
                // The difference is read as signed, so the order of the two times holds even when
                // the 32-bit millisecond clock wraps between them.
                EXPECT_GE(static_cast<i32>(RtpUtilU32Dif(r->delayInMs, before)), 0);
                EXPECT_GE(static_cast<i32>(RtpUtilU32Dif(r->delayOutMs, r->delayInMs)), 0);
                EXPECT_NE(0u, r->delayOutMs);
            } else {
                // An index that is not sampled leaves the three fields at the zeros they were
                // created with.
                EXPECT_EQ(0u, r->delaySeq);
                EXPECT_EQ(0u, r->delayInMs);
                EXPECT_EQ(0u, r->delayOutMs);
            }
        }
    });
}

// One thread queues packets while another pulls them from the same instance. A missing lock would
// show up as a lost, repeated or reordered index, or as a wrong call count.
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
            // Takes whatever is queued at the moment. An empty queue only means that the writer is
            // behind, so WaitFor runs this again until 3000 packets have arrived.
            for (RTP_BUFFER *b = Pull(rtp.h); b != nullptr; b = Pull(rtp.h)) {
                got.push_back(RtpJbBufSeqIdx(b));
                RtpFreeBuffer(b);
            }
            return got.size() >= kPackets;
        }));
        writer.join();
        ASSERT_EQ(kPackets, got.size());
        // The first packet has index 1. Comparing every position proves order and completeness
        // together: a single lost packet would shift all the later ones.
        for (u32 i = 0; i < kPackets; i++) {
            EXPECT_EQ(i + 1, got[i]);
        }
        // Read after the join, when nothing writes the record any more. Refused calls are not
        // counted, so repeated offers would not raise it.
        EXPECT_EQ(kPackets, rtp.rec()->recvCalls);
    });
}

// What one notification showed, copied inside the callback because the test releases the buffers
// as it pulls them.
struct Notified {
    void *owner;
    u32 handle;
    u32 event;
    u32 idx;
    bool peeked;
};
// The callback is a plain function and cannot capture the test's vector, so it finds it here. It
// must be set before the first packet is pulled and cleared before that vector goes out of scope.
std::vector<Notified> *g_notified = nullptr;

void OnNotify(void *owner, u32 handle, u32 event, void *buffer)
{
    RTP_BUFFER *b = static_cast<RTP_BUFFER *>(buffer);
    // The peeked mark is one bit of extraLen, so it is masked out rather than compared with the
    // whole field.
    g_notified->push_back({ owner, handle, event, RtpJbBufSeqIdx(b), (b->extraLen & RTP_BUFFER_PEEKED) != 0 });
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
            // Set on purpose before the send: the checks below expect the mark to be gone by the
            // time the callback sees the packet.
            b->extraLen |= RTP_BUFFER_PEEKED;
            ASSERT_EQ(0u, RtpSendBuffer(rtp.h, b, kAllFlags));
        }
        // Queueing alone notifies nobody; the callback runs when the packet is pulled for the
        // transport.
        EXPECT_TRUE(seen.empty());
        PullAll(rtp.h);
        ASSERT_EQ(2u, seen.size());
        for (u32 i = 0; i < 2; i++) {
            // Only the address of owner matters. It has to come back exactly as it was given when
            // the instance was created.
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
        const u32 stale = StaleHandle(&lock.mutex);
        const u32 created = RtpGetSSRC(rtp.h);
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, 0, 0));   // both 0: nothing written
        EXPECT_EQ(created, RtpGetSSRC(rtp.h));
        // The third argument makes 0 a value that can be set: (0, 1) writes SSRC 0 and marks it
        // fixed, while (0, 0) above left the SSRC alone. A non-zero value with 0 is written and
        // takes the mark away again.
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, 0, 1));
        EXPECT_EQ(0u, RtpGetSSRC(rtp.h));
        EXPECT_EQ(1u, rtp.rec()->fixedSsrc);
        EXPECT_EQ(0u, RtpSetSsrcValue(rtp.h, kSsrc, 0));
        EXPECT_EQ(kSsrc, RtpGetSSRC(rtp.h));
        EXPECT_EQ(0u, rtp.rec()->fixedSsrc);

        // The argument is a full index and not a 16-bit number: 0x2FFFF is sequence 0xFFFF in
        // cycle 2, and the getter returns it whole.
        EXPECT_EQ(0u, RtpSetOriginalSeqNum(rtp.h, 0x2FFFF));
        EXPECT_EQ(0x2FFFFu, RtpGetMaxSeq(rtp.h));
        // Written directly into the record so that the reset has a non-zero value to clear.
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
        // These two settings are kept in the slot table and not in the instance's record, so they
        // are read through the slot number of the handle.
        EXPECT_EQ(1u, g_astRtpCtx[RTP_HANDLE_SLOT(rtp.h)].extendCheck);
        EXPECT_EQ(0x77u, g_astRtpCtx[RTP_HANDLE_SLOT(rtp.h)].queueId);

        // The number of retransmissions is clamped to 1 through 10 and the call still succeeds: 0
        // is stored as 1 and 50 as 10.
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
        // Since 1 is also an ordinary value for a getter, RtpGetIsRunning on a refused handle
        // looks just like a running stream.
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

        // t0 and t1 enclose the sending of the packet, t2 and t3 the making of the report. The
        // time between the two events is thus at least t2 - t1 and at most t3 - t0, which allows
        // for a slow machine without a fixed tolerance.
        const u64 t0 = MonoUsec();
        ASSERT_EQ(0u, Send(rtp.h, { 1, 9000 }, kAllFlags));
        const u64 t1 = MonoUsec();
        const u32 lastTs = RtpGetMaxTs(rtp.h);
        RtpFreeBuffer(Pull(rtp.h));
        // Set by hand, as no transport counts traffic here; the report has to copy both.
        rtp.rec()->nwPackets = 12;
        rtp.rec()->nwOctets = 3456;
        // let some time pass since the packet
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return MonoUsec() - t1 > 30000; }));

        RtpSendReport sr{};
        const u64 t2 = MonoUsec();
        // the report reads CLOCK_REALTIME; time() reads the coarse clock, which lags it by up to a tick
        timespec wallBefore{};
        timespec wallAfter{};
        (void)clock_gettime(CLOCK_REALTIME, &wallBefore);
        ASSERT_EQ(0u, RtpFillSendReport(rtp.h, &sr));
        (void)clock_gettime(CLOCK_REALTIME, &wallAfter);
        const u64 t3 = MonoUsec();

        EXPECT_EQ(kSsrc, sr.ssrc);
        EXPECT_EQ(12u, sr.packets);
        EXPECT_EQ(3456u, sr.octets);
        // NTP seconds count from 1900 and the system clock from 1970, hence the offset. Both
        // readings serve as bounds because a second may turn over between them.
        EXPECT_GE(sr.ntpSec, static_cast<u32>(wallBefore.tv_sec) + RTP_NTP_UNIX_OFFSET);
        EXPECT_LE(sr.ntpSec, static_cast<u32>(wallAfter.tv_sec) + RTP_NTP_UNIX_OFFSET);
        // 4294967 is 2^32 / 1000 rounded down, one millisecond as an NTP fraction. The bound is
        // 1000 of them, 4294967000, which still fits in 32 bits.
        EXPECT_LT(sr.ntpFrac, 1000u * 4294967u);
        // the timestamp advanced by the time since the packet at 90 kHz
        const u32 least = lastTs + static_cast<u32>((t2 - t1) * 90000 / 1000000);
        const u32 most = lastTs + static_cast<u32>((t3 - t0) * 90000 / 1000000);
        EXPECT_GE(RtpUtilU32Dif(sr.rtpTs, least), 0u);
        // Both sides are distances from least and not absolute timestamps, so the comparison also
        // holds when the 32-bit timestamp wraps between the bounds.
        EXPECT_LE(static_cast<i32>(RtpUtilU32Dif(sr.rtpTs, least)), static_cast<i32>(most - least));
        // 30 ms at 90 kHz is 0.03 * 90000 = 2700 ticks.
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
        // The reader returns the number of bytes it consumed, so equality with n shows that the
        // whole report was understood.
        ASSERT_EQ(n, RtpHdrReadSR(got.data(), static_cast<u32>(got.size()), &back));
        EXPECT_EQ(sr.ntpSec, back.sr.ntpSec);
        EXPECT_EQ(sr.rtpTs, back.sr.rtpTs);

        // a receive instance and a refused handle get no report
        EXPECT_EQ(1u, RtpFillSendReport(recv.h, &sr));
        // A null target and, below, handle 0 are refused with 1 just like the receive instance.
        EXPECT_EQ(1u, RtpFillSendReport(rtp.h, nullptr));
        EXPECT_EQ(1u, RtpFillSendReport(0, &sr));
    });
}

// With no packet sent there is no instant to count elapsed time from, so the start timestamp must
// come out unchanged, however long ago the instance was created.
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

}  // namespace
