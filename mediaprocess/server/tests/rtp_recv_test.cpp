// The receive side of the RTP stack: packets written to a loopback UDP socket
// (by the test and by ffmpeg) are read as a transport reads them and handed to
// RtpRecvData: header checks, classification by the sequence buffers, the
// marker packet after a silence, SSRC changes, the reads of the stream layer,
// the statistics and the report block, the test loss marks and the cache
// operations. Each test runs in a forked child with its own buffer pool and
// the key-management stand-in for the random numbers of the stack.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media_process_log.h"
#include "nuvi_testing.h"
#include "os_queue.h"
#include "os_time.h"
#include "rtp_recv.h"
#include "rtp_buffer.h"
#include "rtp_rtcp.h"
#include "rtp_send.h"
#include "rtp_trace.h"
#include "rtp_transport.h"
#include "rtp_test_env.h"
#include "rtp_test_pool.h"

// Feeds hand-built RTP packets through a real UDP socket into RtpRecvData and then compares the
// instance's lists and counters with worked expectations. Packet and Raw make the bytes,
// Receiver::Send writes them to its own socket, and Deliver reads the datagram back into a pool
// buffer and hands it in. The tests look at the outcome through Held, Recovery, ReadAll, notified
// and the fields of the instance itself. Every test body runs inside WithStack, and its receivers
// must be destroyed there, because the number of free pool buffers is compared before and after.
extern char **environ;

namespace {

// WindowOverflowResetsTheBufferThroughTheReceivePath keeps 3872 packets unread and needs a further
// buffer for the next one, so the pool has to hold at least 3873.
const u32 kPoolBuffers = 4600;

// The sender of every packet that sets no other. The Raw heads below spell the same value byte by
// byte as 0x11, 0x22, 0x33, 0x44.
const u32 kSsrc = 0x11223344;
const u32 kOtherSsrc = 0x55667788;

using rtp_test::Lock;

// Runs fn in a child with the stack started over a fresh pool; every pool
// buffer is back when fn has destroyed its instances.
void WithStack(const std::function<void()> &fn)
{
    rtp_test::WithStackChild([&] {
        rtp_test::Pool pool(kPoolBuffers);
        // ASSERT leaves only this lambda, so with a failed pool fn is not run at all.
        ASSERT_TRUE(pool.ok());
        // Counted before fn creates anything. A Receiver that outlived fn would still own its
        // buffers and make the comparison below fail.
        u32 freeAtStart = pool.Free();
        fn();
        EXPECT_EQ(freeAtStart, pool.Free()) << "a buffer was not given back";
    });
}

// Goes by the slot part of the handle alone, so h must belong to a live instance. It lets tests
// read and set fields that no call of the stack exposes.
RtpInstance *Inst(u32 h)
{
    return static_cast<RtpInstance *>(g_astRtpCtx[RTP_HANDLE_SLOT(h)].instance);
}

// seq has no default and must be set before the spec is used. The default payload of 160 bytes
// makes a packet of 172 with its 12-byte header, the size behind the byte counts expected further
// down.
struct PacketSpec {
    u16 seq;
    u32 ssrc = kSsrc;
    u32 ts = 0;
    u8 pt = 8;
    u32 payload = 160;
    u8 pad = 0;  // padding count in the last byte
};

std::vector<u8> Packet(const PacketSpec &p)
{
    // The payload is filled with a non-zero byte, and the zeroed header below leaves marker,
    // extension and CSRC count at 0 unless a test changes them.
    std::vector<u8> b(RTP_HDR_LEN + p.payload, 0x5a);
    RtpHdr h{};
    h.version = RTP_VERSION;
    h.pt = p.pt;
    h.seq = p.seq;
    h.ts = p.ts;
    h.ssrc = p.ssrc;
    (void)RtpHdrWriteRtphdr(b.data(), &h);
    // Padding takes the place of payload and does not lengthen the packet: with pad 4 the packet
    // stays at 172 bytes, the P bit is set, and the last byte says that the final 4 bytes are
    // padding.
    if (p.pad != 0) {
        b[0] |= 0x20;
        b.back() = p.pad;
    }
    return b;
}

std::vector<u8> Packet(u16 seq, u32 ts = 0)
{
    // Only number and timestamp vary here; SSRC, payload type and size keep the PacketSpec
    // defaults.
    PacketSpec p;
    p.seq = seq;
    p.ts = ts;
    return Packet(p);
}

// A receive instance behind a loopback UDP socket; Deliver reads one
// datagram into a pool buffer and hands it in as a transport does.
class Receiver {
public:
    // RTP_CACHE_NULL skips RtpConfigCache altogether, since that call answers 1 for this mode, and
    // leaves the instance without a sequence buffer. Any other mode has to be accepted.
    explicit Receiver(u32 mode, u8 extendCheck = 0)
    {
        // The instance keeps this as its owner and gets the mutex of lock_. RecordNotify casts the
        // owner back to a Receiver, so the object must stay at its address, which is why copying
        // is deleted.
        EXPECT_EQ(0u, RtpCreateInstance(this, &lock_.mutex, RTP_KIND_RTP, RTP_DIR_RECV, &handle, 0x20100));
        g_astRtpCtx[RTP_HANDLE_SLOT(handle)].extendCheck = extendCheck;
        if (mode != RTP_CACHE_NULL) {
            EXPECT_EQ(0u, RtpConfigCache(handle, mode));
        }
        rx_ = socket(AF_INET, SOCK_DGRAM, 0);
        tx_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port; getsockname then stores the real address,
        // which Send uses as its destination.
        EXPECT_EQ(0, bind(rx_, reinterpret_cast<sockaddr *>(&a), sizeof a));
        socklen_t len = sizeof addr_;
        EXPECT_EQ(0, getsockname(rx_, reinterpret_cast<sockaddr *>(&addr_), &len));
    }
    ~Receiver()
    {
        // Destroying the instance also gives back the packets it still lists, which the buffer
        // count in WithStack relies on. It runs in the destructor body, before the member lock_
        // and its mutex go.
        EXPECT_EQ(0u, RtpDestoryInstance(&handle));
        close(rx_);
        close(tx_);
    }
    Receiver(const Receiver &) = delete;
    Receiver &operator=(const Receiver &) = delete;

    u16 Port() const { return ntohs(addr_.sin_port); }
    int Socket() const { return rx_; }
    RtpInstance *I() const { return Inst(handle); }
    RtpJitterBuffer *Jb() const { return I()->recvJitter; }

    // Sends bytes to the socket and hands the datagram in: RtpRecvData's result.
    u32 Send(const std::vector<u8> &bytes)
    {
        EXPECT_EQ((ssize_t)bytes.size(), sendto(tx_, bytes.data(), bytes.size(), 0,
                                                reinterpret_cast<const sockaddr *>(&addr_), sizeof addr_));
        // 99 is a result no test expects, so a datagram that never arrived cannot pass for an
        // accepted (0) or refused (1) packet.
        u32 r = 99;
        EXPECT_TRUE(Deliver(&r));
        return r;
    }

    // One datagram within the bound; false when none came.
    bool Deliver(u32 *result, int boundMs = 5000)
    {
        // Waiting comes before the allocation, so a timeout takes no buffer from the pool. On a
        // false return *result is left as it was.
        pollfd p{rx_, POLLIN, 0};
        if (poll(&p, 1, boundMs) != 1) {
            return false;
        }
        RTP_BUFFER *buf = RtpAllocBufferType();
        EXPECT_NE(nullptr, buf);
        if (buf == nullptr) {
            return false;
        }
        TransRecvRecord rec{};
        rec.buffer = buf;
        socklen_t len = sizeof(rec.from);
        ssize_t n = recvfrom(rx_, buf->pData, 2432, 0, reinterpret_cast<sockaddr *>(&rec.from), &len);
        // A failed read becomes a packet of length 0 and is still handed in, so a negative count
        // never turns into a huge unsigned length.
        buf->dataLen = n > 0 ? static_cast<u32>(n) : 0;
        *result = RtpRecvData(handle, &rec);
        // Freed whatever the result was. A packet that was stored stays listed after this, because
        // the receive path holds a reference of its own; a refused one goes back to the pool here.
        RtpFreeBuffer(buf);  // the transport's own reference
        return true;
    }

    // Indexes of the packets in the sequence buffer, in list order. They are the extended 32-bit
    // indexes, so number 0 after a wrap shows as 65536. Packets already read still appear until
    // they are discarded.
    std::vector<u32> Held() const
    {
        std::vector<u32> out;
        RtpBufferList *l = RtpInstList(&I()->queueList);
        // The list is circular and ends when the walk is back at its head. Each node is embedded
        // in an RTP_BUFFER, so subtracting the offset of the member gives the buffer.
        for (OsShmBuffNode *n = l->node.next; n != &l->node; n = n->next) {
            out.push_back(RtpJbBufSeqIdx(reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(n) -
                                                                         offsetof(RTP_BUFFER, node))));
        }
        return out;
    }

    // Indexes of the nodes kept for missing packets, found by the same walk as in Held. A node
    // stays after its packet came: once 7 has filled part of the gap 6 to 8, 7 is still listed.
    std::vector<u32> Recovery() const
    {
        std::vector<u32> out;
        RtpBufferList *l = RtpInstList(&I()->recoveryList);
        for (OsShmBuffNode *n = l->node.next; n != &l->node; n = n->next) {
            out.push_back(RtpJbBufSeqIdx(reinterpret_cast<RTP_BUFFER *>(reinterpret_cast<u8 *>(n) -
                                                                         offsetof(RTP_BUFFER, node))));
        }
        return out;
    }

    // Reads every due packet in mode; their indexes.
    std::vector<u32> ReadAll(u32 mode, std::vector<bool> *peeked = nullptr)
    {
        std::vector<u32> out;
        RTP_BUFFER *b = nullptr;
        // Each successful read hands over a reference that is freed below, so index and peeked
        // flag must be taken first. The loop ends at the first non-zero result, which means
        // nothing more is due in this mode.
        while (RtpRecvBuffer(handle, &b, mode) == 0) {
            out.push_back(RtpJbBufSeqIdx(b));
            if (peeked != nullptr) {
                peeked->push_back(RtpBufferPeeked(b) != 0);
            }
            RtpFreeBuffer(b);
        }
        return out;
    }

    // Lets the hold-back of the first packets pass.
    void PastHoldBack() { I()->firstPacketUsec = RtpUtilUsec() - 200000; }

    u32 handle = 0;
    // Filled by RecordNotify in order of arrival, and only in tests that set streamNotify.
    std::vector<u32> notified;

private:
    // Its mutex is lent to the instance for the whole life of the Receiver.
    Lock lock_;
    int rx_ = -1;
    int tx_ = -1;
    sockaddr_in addr_{};
};

// The owner's stream notification records the index of every notified packet.
void RecordNotify(void *owner, u32, u32 type, void *data)
{
    // Only the index is copied out. The packet is not kept beyond the call, so no reference has to
    // be taken or given back here.
    EXPECT_EQ(RTP_NOTIFY_RECV, type);
    static_cast<Receiver *>(owner)->notified.push_back(RtpJbBufSeqIdx(static_cast<RTP_BUFFER *>(data)));
}

// The send time of a packet is its RTP timestamp, as the stream layer reads it.
u32 SendTimeIsTimestamp(void *packet)
{
    // This lets a test choose by the timestamp whether a copy was sent before or after its gap was
    // noticed: against a gap stamped 900, a packet with 1000 counts as an answer and one with 800
    // does not.
    RtpHdr h{};
    RTP_BUFFER *b = static_cast<RTP_BUFFER *>(packet);
    (void)RtpHdrReadRtphdr(b->pData, b->dataLen, &h);
    return h.ts;
}

// Reads the counter through RtpGetErrorInfo and not from the instance, so each check also covers
// that call.
u32 VerifyErrors(u32 h)
{
    RtpErrorInfo e{};
    EXPECT_EQ(0u, RtpGetErrorInfo(h, &e));
    return e.verifyErrors;
}

// ---- header checks ----

std::vector<u8> Raw(std::initializer_list<u8> head, u32 total, u8 fill = 0)
{
    // total must be at least the size of head, or the copy would run past the vector. Raw({0x80,
    // 8, 0, 1}, 12) gives the four bytes followed by eight zeros.
    std::vector<u8> b(total, fill);
    std::copy(head.begin(), head.end(), b.begin());
    return b;
}

TEST(RtpRecvChecks, BadPacketsAreCountedAndDroppedGoodOnesTaken)
{
    // result is what RtpRecvData returns, verifyErrors what it adds to the error count, and stored
    // the number of packets kept. The two are separate: a packet refused by the extension check
    // returns 1 without raising verifyErrors, while the other refusals here do raise it.
    struct Case {
        const char *name;
        std::vector<u8> bytes;
        u8 extendCheck;
        u32 result;
        u32 verifyErrors;
        u32 stored;
    };
    // byte 0: version 2 (0x80), | 0x20 padding, | 0x10 extension, | CC
    std::vector<u8> padTooLong = Raw({0xa0, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 20);
    padTooLong.back() = 9;  // 8 payload bytes, 9 of padding
    // The P bit is set but the last byte is 0. As the count includes its own byte, it can never be
    // 0 in a valid packet.
    std::vector<u8> padZero = Raw({0xa0, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 20);
    std::vector<u8> padFits = Raw({0xa0, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 20);
    // 20 - 12 leaves 8 bytes, all of them padding, and the packet is still taken; one more, as in
    // padTooLong, is refused.
    padFits.back() = 8;
    // CC 2: the extension head follows the two CSRC words, at byte 20; bytes
    // 14-15 (inside the CSRC list) read as 0xFFFF words.
    std::vector<u8> extAfterCsrc = Raw({0x92, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0, 0, 0xff, 0xff, 0, 0, 0,
                                        0, 0xbe, 0xde, 0, 1},
                                       29);
    // Sizes to check against: a CSRC count of 15 needs 12 + 60 = 72 bytes, more than 40. An
    // extension of 9 words needs 12 + 4 + 36 = 52, more than 30. With one word the header ends at
    // 12 + 4 + 4 = 20, so 21 bytes leave one of payload and 20 leave none. Behind two CSRC words
    // it ends at 28, within 29. Four words would fit in 200 bytes, yet the check refuses them.
    const std::vector<Case> cases = {
        {"12 bytes", Raw({0x80, 8, 0, 1}, 12), 0, 1, 1, 0},
        {"13 bytes", Raw({0x80, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 13), 0, 0, 0, 1},
        {"version 1", Raw({0x40, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 40), 0, 1, 1, 0},
        {"version 3", Raw({0xc0, 8, 0, 1}, 40), 0, 1, 1, 0},
        {"padding past the payload", padTooLong, 0, 1, 1, 0},
        {"padding count 0", padZero, 0, 1, 1, 0},
        {"padding inside the payload", padFits, 0, 0, 0, 1},
        {"CSRC list past the end", Raw({0x8f, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 40), 0, 1, 1, 0},
        {"extension past the end", Raw({0x90, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xbe, 0xde, 0, 9}, 30), 0,
         1, 1, 0},
        {"checked extension, 21 bytes, 1 word",
         Raw({0x90, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xbe, 0xde, 0, 1}, 21), 1, 0, 0, 1},
        {"checked extension, 20 bytes, 1 word",
         Raw({0x90, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xbe, 0xde, 0, 1}, 20), 1, 1, 0, 0},
        {"checked extension, 4 words",
         Raw({0x90, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xbe, 0xde, 0, 4}, 200), 1, 1, 0, 0},
        {"checked extension, 16 bytes", Raw({0x90, 8, 0, 1, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 0xbe, 0xde}, 16), 1,
         1, 0, 0},
        {"checked extension behind two CSRC", extAfterCsrc, 1, 0, 0, 1},
    };
    WithStack([&] {
        for (const Case &c : cases) {
            // A new receiver for each case, so counters start at zero and no packet is judged
            // against an earlier one, since most cases share number 1 and the same SSRC.
            Receiver r(RTP_CACHE_SORT, c.extendCheck);
            EXPECT_EQ(c.result, r.Send(c.bytes)) << c.name;
            EXPECT_EQ(c.verifyErrors, VerifyErrors(r.handle)) << c.name;
            EXPECT_EQ(c.stored, r.Held().size()) << c.name;
            EXPECT_EQ(c.stored, r.I()->nwPackets) << c.name;
        }
    });
}

TEST(RtpRecvChecks, SkipFixedSsrcAndDuplicateOfTheHighest)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        // asking only whose packet it is: claimed, nothing stored or counted
        RTP_BUFFER *b = RtpAllocBufferType();
        std::vector<u8> p = Packet(7);
        memcpy(b->pData, p.data(), p.size());
        b->dataLen = static_cast<u32>(p.size());
        TransRecvRecord rec{};
        rec.buffer = b;
        // With skip set the answer 0 means only that the packet belongs to this instance; the
        // counter and list below must stay untouched.
        rec.skip = 1;
        EXPECT_EQ(0u, RtpRecvData(r.handle, &rec));
        EXPECT_EQ(0u, r.I()->nwPackets);
        EXPECT_TRUE(r.Held().empty());
        RtpFreeBuffer(b);
        EXPECT_EQ(1u, RtpRecvData(0x12345678u, &rec)) << "a refused handle";
        EXPECT_EQ(1u, RtpRecvData(r.handle, nullptr));

        EXPECT_EQ(0u, r.Send(Packet(7)));
        EXPECT_EQ(0u, r.Send(Packet(7))) << "a duplicate of the highest is taken";
        // The repeated packet returns 0 but raises verifyErrors, is not counted in nwPackets and
        // is not stored a second time.
        EXPECT_EQ(1u, VerifyErrors(r.handle));
        EXPECT_EQ(1u, r.I()->nwPackets);
        EXPECT_EQ((std::vector<u32>{7}), r.Held());

        // with the SSRC fixed, another sender's packet is refused uncounted
        r.I()->fixedSsrc = 1;
        PacketSpec other;
        other.seq = 8;
        other.ssrc = kOtherSsrc;
        EXPECT_EQ(1u, r.Send(Packet(other)));
        EXPECT_EQ(1u, r.I()->nwPackets);
        // The refusal must leave the known sender in place, so that its own packet 8 is accepted
        // right after.
        EXPECT_EQ(kSsrc, r.I()->ulSsrc);
        EXPECT_EQ(0u, r.Send(Packet(8)));
        EXPECT_EQ((std::vector<u32>{7, 8}), r.Held());
    });
}

// ---- classification ----

TEST(RtpRecvClassify, RecoveryRowCountsAnswersAndLeavesNodesForTheGaps)
{
    WithStack([] {
        Receiver r(RTP_CACHE_NACK);
        r.I()->streamNotify = RecordNotify;
        r.I()->pktSendTime = SendTimeIsTimestamp;
        // The timestamps matter in this test: through SendTimeIsTimestamp they are the send times
        // that decide whether a late packet counts as returned.
        EXPECT_EQ(0u, r.Send(Packet(5, 500)));
        EXPECT_EQ(0u, r.Send(Packet(9, 900)));  // SeqLost(6, 3): nodes stamped 900
        EXPECT_EQ(2u, r.I()->nwPackets) << "the second packet ends no silence";
        // One node for each number between 5 and 9. The nodes are not packets: nwPackets above is
        // still 2.
        EXPECT_EQ((std::vector<u32>{6, 7, 8}), r.Recovery());
        EXPECT_EQ(0u, r.I()->nwReturned);
        EXPECT_EQ(0u, r.Send(Packet(7, 1000)));  // DisOrder, sent after the gap was known
        EXPECT_EQ((std::vector<u32>{5, 7, 9}), r.Held());
        // 7 was sent at 1000, after the gap was stamped 900, so it counts as a returned packet, in
        // the first round and not late.
        EXPECT_EQ(1u, r.I()->nwReturned);
        EXPECT_EQ(1u, r.I()->curReturnedByRound[0]);
        EXPECT_EQ(0u, r.I()->curReturns.late);
        EXPECT_EQ(0u, r.Send(Packet(12, 1200)));  // NewData, SeqLost(10, 2)
        EXPECT_EQ((std::vector<u32>{5, 7, 9, 12}), r.Held());
        EXPECT_EQ((std::vector<u32>{6, 7, 8, 10, 11}), r.Recovery());
        // The new nodes carry the send time of packet 12, which revealed the gap, not that of the
        // older gap at 6 to 8.
        EXPECT_EQ(1200u, RtpJbRecoverOf(RtpPeekRecvrySeqBuff(r.Jb(), 10))->stamp);
        // Notifications follow arrival, so 9 precedes 7 here although the buffer holds them
        // sorted.
        EXPECT_EQ((std::vector<u32>{5, 9, 7, 12}), r.notified);

        // an old copy of 6 (sent before the gap was known) is no answer
        EXPECT_EQ(0u, r.Send(Packet(6, 800)));
        // Sent at 800, before the stamp of 900, so it was only reordered. It is stored, as the
        // list further down shows, but not counted as returned.
        EXPECT_EQ(1u, r.I()->nwReturned);
        // a duplicate answered late
        EXPECT_EQ(0u, r.Send(Packet(7, 1300)));
        // The second copy of 7 is not stored again, yet it counts both as returned and as late.
        EXPECT_EQ(2u, r.I()->nwReturned);
        EXPECT_EQ(1u, r.I()->curReturns.late);
        EXPECT_EQ((std::vector<u32>{5, 6, 7, 9, 12}), r.Held());
        // below the first index with more than 4 held: late and discarded
        EXPECT_EQ(0u, r.Send(Packet(3, 1400)));
        // Packet 3 lies below the first held index 5 while five packets are held. It is counted
        // like a late answer, and the buffer drops it.
        EXPECT_EQ(3u, r.I()->nwReturned);
        EXPECT_EQ(2u, r.I()->curReturns.late);
        EXPECT_EQ(1u, r.Jb()->discardPackets);
        EXPECT_EQ((std::vector<u32>{5, 6, 7, 9, 12}), r.Held());
    });
}

TEST(RtpRecvClassify, NetworkRowOrdersAndNotifiesWithoutCounting)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        r.I()->streamNotify = RecordNotify;
        for (u16 seq : {5, 9, 7, 12, 7}) {
            EXPECT_EQ(0u, r.Send(Packet(seq))) << seq;
        }
        EXPECT_EQ((std::vector<u32>{5, 7, 9, 12}), r.Held());
        // 6, 8, 10 and 11 are missing, but this row keeps no nodes for them; that is the work of
        // the recovery row.
        EXPECT_TRUE(r.Recovery().empty());
        EXPECT_EQ((std::vector<u32>{5, 9, 7, 12}), r.notified);  // not the duplicate
        EXPECT_EQ(0u, r.I()->nwReturned);
        // The second 7 counts here because 12 is the highest by then. Only a repeat of the highest
        // number is left out of nwPackets, as the duplicate check above shows.
        EXPECT_EQ(5u, r.I()->nwPackets);
    });
}

TEST(RtpRecvClassify, WindowOverflowResetsTheBufferThroughTheReceivePath)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        std::vector<u32> all;
        for (u16 seq = 0; seq <= 3871; seq++) {
            ASSERT_EQ(0u, r.Send(Packet(seq))) << seq;
            all.push_back(seq);
        }
        EXPECT_EQ(all, r.Held()) << "3871 + 1 - 0 is inside the window";
        // 3872 + 1 - 0 = 3873 is one more than the window takes. The reset drops all 3872 held
        // packets, and the packet that caused it is accepted as the first of the emptied buffer.
        EXPECT_EQ(0u, r.Send(Packet(3872)));
        EXPECT_EQ((std::vector<u32>{3872}), r.Held());
    });
}

TEST(RtpRecvClassify, SequenceWrapKeepsTheIndexRising)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        for (u16 seq : {65534, 65535, 0, 1}) {
            EXPECT_EQ(0u, r.Send(Packet(seq))) << seq;
        }
        // Number 0 after 65535 becomes index 65536. Without this extension it would sort before
        // 65534, and the wrap could not be told from a large gap.
        EXPECT_EQ((std::vector<u32>{65534, 65535, 65536, 65537}), r.Held());
        EXPECT_EQ(65537u, r.I()->highestIdx);
        EXPECT_EQ(0u, r.I()->nwLost);
    });
}

// ---- the marker packet after a silence ----

TEST(RtpRecvSilence, MarkerPacketPrecedesThePacketThatEndsIt)
{
    struct Case {
        const char *name;
        bool emptied;   // the stall reset emptied the buffer
        u16 seq;
        std::vector<u32> held;
        std::vector<u32> recovery;
        bool marker;    // packet 100 carries the marker bit
        u8 pad = 0;     // the packet that ends the silence is padded
    };
    // 100 is the last packet before the silence. A marker packet takes its number only when the
    // buffer is empty and the gap is small: 103 leaves two numbers open and gets one, 105 leaves
    // four and gets none, and 101 leaves no gap at all. When 100 is still held, the original stays
    // as it is, without the marker bit.
    const std::vector<Case> cases = {
        {"emptied, 103", true, 103, {100, 103}, {101, 102}, true},
        {"emptied, 103 padded", true, 103, {100, 103}, {101, 102}, true, 4},
        {"100 still held, 103", false, 103, {98, 99, 100, 103}, {101, 102}, false},
        {"emptied, 101 is the next one", true, 101, {101}, {}, false},
        {"emptied, 105 is too far", true, 105, {105}, {}, false},
    };
    WithStack([&] {
        for (const Case &c : cases) {
            Receiver r(RTP_CACHE_NACK);
            for (u16 seq : {98, 99, 100}) {
                EXPECT_EQ(0u, r.Send(Packet(seq))) << c.name;
            }
            if (c.emptied) {
                // Empties the sequence buffer while the instance keeps its highest index, so the
                // next packet is still measured against 100.
                RtpResetJitterBuffer(r.Jb(), nullptr);
            }
            // Moves the time of the last packet 1.5 seconds back in place of a real wait. It has
            // to follow the three sends, as each received packet would renew that time.
            r.I()->lastPacketUsec = RtpUtilUsec() - 1500000;
            PacketSpec last;
            last.seq = c.seq;
            last.pad = c.pad;
            EXPECT_EQ(0u, r.Send(Packet(last))) << c.name;
            EXPECT_EQ(c.held, r.Held()) << c.name;
            EXPECT_EQ(c.recovery, r.Recovery()) << c.name;
            // The added packet 100 must not pull the highest index back from the packet that ended
            // the silence.
            EXPECT_EQ(c.seq, r.I()->highestIdx) << c.name;
            RTP_BUFFER *p100 = RtpPeekDataSeqBuff(r.Jb(), 100);
            if (c.marker) {
                ASSERT_NE(nullptr, p100) << c.name;
                RtpHdr h{};
                // A header length of 12 shows that the packet carries neither a CSRC list nor an
                // extension; the expected 24 bytes are then header and 12 bytes of payload.
                ASSERT_EQ(12u, RtpHdrReadRtphdr(p100->pData, p100->dataLen, &h));
                EXPECT_EQ(1u, h.marker) << c.name;
                EXPECT_EQ(24u, p100->dataLen) << c.name;
                EXPECT_EQ(kSsrc, h.ssrc) << c.name;
                EXPECT_EQ(0u, h.p) << c.name << ": the marker packet carries no padding";
            } else if (p100 != nullptr) {
                // The top bit of byte 1 is the marker. A null p100 is right for the emptied cases
                // with 101 and 105, where no packet 100 is added.
                EXPECT_EQ(0u, p100->pData[1] >> 7) << c.name;
            }
        }
    });
}

// ---- SSRC changes ----

TEST(RtpRecvSsrc, NewSenderRestartsTheStatisticsAndUnreadPacketsStayDeliverable)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        EXPECT_EQ(0u, r.Send(Packet(10)));
        EXPECT_EQ(0u, r.Send(Packet(11)));
        EXPECT_EQ(0u, r.Send(Packet(13)));
        EXPECT_EQ(1u, r.I()->nwLost);
        // Preset to 9, so the 0 expected below must have been written by the call.
        u32 kind = 0, count = 9;
        EXPECT_EQ(0u, RtpIsStreamCrossed(r.handle, RTP_CROSS_THRESHOLD, &kind, &count));
        EXPECT_EQ(0u, count) << "learning the first sender is no change";

        PacketSpec b;
        b.seq = 500;
        b.ssrc = kOtherSsrc;
        b.pt = 96;
        EXPECT_EQ(0u, r.Send(Packet(b)));
        EXPECT_EQ(kOtherSsrc, r.I()->ulSsrc);
        EXPECT_EQ(500u, r.I()->firstIdx);
        EXPECT_EQ(500u, r.I()->highestIdx);
        EXPECT_EQ(1u, r.I()->nwPackets);
        EXPECT_EQ(0u, r.I()->nwLost);
        EXPECT_EQ(96u, r.I()->payloadType);
        // The type went from 8 to 96, but the new sender's first packet only sets the type; a
        // change is counted within one sender's stream.
        EXPECT_EQ(0u, r.I()->ptChanges);
        // the old sender's unread packets come first, then the new one's
        r.PastHoldBack();
        EXPECT_EQ((std::vector<u32>{10, 11, 13, 500}), r.ReadAll(RTP_RECV_PEEKED));

        PacketSpec a;
        a.seq = 14;
        EXPECT_EQ(0u, r.Send(Packet(a)));  // back to the first sender
        EXPECT_EQ(0u, RtpIsStreamCrossed(r.handle, 1, &kind, &count));
        // Two changes since the last query: to the other sender and back. Asking clears the count,
        // so the same question below gives 0.
        EXPECT_EQ(2u, count);
        EXPECT_EQ(RTP_KIND_RTP, kind);
        EXPECT_EQ(0u, RtpIsStreamCrossed(r.handle, 1, &kind, &count));
        EXPECT_EQ(0u, count);
    });
}

// A packet of the sender's SSRC whose number jumps 3000 or more from the
// highest (either way) is held back: the stream goes on. The jump is taken
// when the next packet follows it; the sender's numbering then restarts
// there, after the old stream's unread packets.
TEST(RtpRecvSsrc, SequenceJumpIsTakenOnlyWhenTheNextPacketConfirmsIt)
{
    // Consecutive numbers from from to to, both included, counted modulo 65536: run(0, 99) gives
    // 100 numbers, and run(65534, 1) would give 65534, 65535, 0, 1.
    auto run = [](u16 from, u16 to) {
        std::vector<u16> r;
        const u32 n = ((static_cast<u32>(to) - from) & 0xFFFFu) + 1;
        for (u32 i = 0; i < n; i++) {
            r.push_back(static_cast<u16>(from + i));
        }
        return r;
    };
    auto join = [](std::vector<std::vector<u16>> parts) {
        std::vector<u16> all;
        for (const auto &p : parts) {
            all.insert(all.end(), p.begin(), p.end());
        }
        return all;
    };
    struct Case {
        const char *name;
        std::vector<u16> sent;
        std::vector<u16> read;   // sequence numbers, in the order read
        u16 highest;
        u32 errors;              // verify errors at the end: held jumps since the counters (re)started
    };
    // 30100 after 99 is a jump, held back and counted as an error, and 100 goes on as before. 3010
    // after 11 is 2999 ahead, an ordinary gap, so the in-order reader stops at 11. In a restart
    // 40000 is held and 40001 confirms it: reading resumes at 40001, 40000 is never delivered, and
    // the error count starts again at 0. In the last case 10 comes between 9000 and 9001, so
    // neither confirms the other and both count.
    const std::vector<Case> cases = {
        {"one packet far ahead", join({run(0, 99), {30100}, run(100, 299)}), run(0, 299), 299, 1},
        {"one packet far behind", join({run(30000, 30099), {1000}, run(30100, 30299)}), run(30000, 30299), 30299, 1},
        {"2999 ahead is a gap of the stream", {10, 11, 3010}, {10, 11}, 3010, 0},
        {"a restart under the same SSRC", join({run(0, 49), run(40000, 40050)}),
         join({run(0, 49), run(40001, 40050)}), 40050, 0},
        {"a restart across the wrap", join({run(65500, 65535), run(20000, 20010)}),
         join({run(65500, 65535), run(20001, 20010)}), 20010, 0},
        {"old packets between two jumped ones", join({run(0, 9), {9000, 10, 9001, 11, 12}}), run(0, 12), 12, 2},
    };
    WithStack([&] {
        for (const Case &c : cases) {
            Receiver r(RTP_CACHE_SORT);
            std::vector<u16> got;
            for (u16 seq : c.sent) {
                ASSERT_EQ(0u, r.Send(Packet(seq))) << c.name << " " << seq;
                r.PastHoldBack();
                // Reading after every packet shows the order a running reader would see. Reading
                // only at the end would not show whether the old stream was delivered before the
                // jump was taken.
                for (u32 idx : r.ReadAll(RTP_RECV_IN_ORDER)) {
                    // Drops the upper half of the index, so the result compares with plain
                    // sequence numbers whatever base the index has after a restart.
                    got.push_back(static_cast<u16>(idx));
                }
            }
            EXPECT_EQ(c.read, got) << c.name;
            EXPECT_EQ(c.errors, VerifyErrors(r.handle)) << c.name;
            EXPECT_EQ(kSsrc, r.I()->ulSsrc) << c.name;
            EXPECT_EQ(c.highest, static_cast<u16>(r.I()->highestIdx)) << c.name;
        }
    });
}

TEST(RtpRecvSsrc, PayloadTypeChangesAreCountedAndEarlyPacketsReanchorTheStart)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        EXPECT_EQ(0u, r.Send(Packet(20)));
        EXPECT_EQ(0u, r.Send(Packet(18)));  // among the first five: the start moves
        // firstIdx and curBaseIdx must move together from 20 down to 18, so the total and the
        // running second both start from the earlier packet.
        EXPECT_EQ(18u, r.I()->firstIdx);
        EXPECT_EQ(18u, r.I()->curBaseIdx);
        PacketSpec p;
        p.seq = 21;
        p.pt = 0;
        EXPECT_EQ(0u, r.Send(Packet(p)));
        // 21 belongs to the same SSRC but carries type 0 where 8 was known, which counts as one
        // change.
        EXPECT_EQ(1u, r.I()->ptChanges);
        EXPECT_EQ(0u, r.I()->payloadType);
        RtpErrorInfo e{};
        EXPECT_EQ(0u, RtpGetErrorInfo(r.handle, &e));
        EXPECT_EQ(1u, e.ptChanges);
    });
}

// ---- reading ----

TEST(RtpRecvRead, ModesDeliverAsTheirRulesSay)
{
    WithStack([] {
        Receiver r(RTP_CACHE_NACK);
        EXPECT_EQ(0u, r.Send(Packet(1)));
        RTP_BUFFER *b = nullptr;
        EXPECT_EQ(1u, RtpRecvBuffer(r.handle, &b, RTP_RECV_PEEKED)) << "the first packet is held back";
        // One packet alone is not released yet, and hold shows that the instance is waiting.
        EXPECT_EQ(1u, r.I()->hold);
        for (u16 seq : {2, 4, 5, 6}) {
            EXPECT_EQ(0u, r.Send(Packet(seq)));
        }
        // five packets: the hold-back ends without waiting
        EXPECT_EQ(0u, RtpRecvBuffer(r.handle, &b, RTP_RECV_PEEK));
        // Peeking neither moves the read position, as 1 is read again below, nor gives the caller
        // a reference: nothing is freed here and the pool still balances.
        EXPECT_EQ(1u, RtpJbBufSeqIdx(b));
        EXPECT_EQ(0u, r.I()->hold);
        // in order: 1 and 2, then the gap at 3 is not settled yet
        EXPECT_EQ((std::vector<u32>{1, 2}), r.ReadAll(RTP_RECV_IN_ORDER));
        EXPECT_EQ(1u, r.I()->appPackets) << "the first read is not counted";
        // delayed: only what the window passed over (the head round is 2)
        EXPECT_TRUE(r.ReadAll(RTP_RECV_DELAYED).empty());
        std::vector<bool> peeked;
        // This mode does not stop at the missing 3. It passes over it and flags every packet it
        // delivers.
        EXPECT_EQ((std::vector<u32>{4, 5, 6}), r.ReadAll(RTP_RECV_PEEKED, &peeked));
        EXPECT_EQ((std::vector<bool>{true, true, true}), peeked);
        // 1 from before plus the three just read; appMissing takes up the number 3 that was
        // skipped.
        EXPECT_EQ(4u, r.I()->appPackets);
        EXPECT_EQ(1u, r.I()->appMissing);
        RTP_BUFFER *latest = nullptr;
        EXPECT_EQ(0u, RtpGetLatestRecvBuffer(r.handle, &latest));
        EXPECT_EQ(6u, RtpJbBufSeqIdx(latest));
        EXPECT_EQ(1u, RtpRecvBuffer(r.handle, &b, 7)) << "no such mode";
    });
}

TEST(RtpRecvRead, InOrderCrossesASettledGapAndCountsRequestedPacketsAsTimedOut)
{
    WithStack([] {
        // Both rounds are identical but for the mark on 3, so any difference in the counters comes
        // from the packet having been requested.
        for (bool requested : {true, false}) {
            Receiver r(RTP_CACHE_NACK);
            EXPECT_EQ(0u, r.Send(Packet(1)));
            EXPECT_EQ(0u, r.Send(Packet(2)));
            r.PastHoldBack();
            EXPECT_EQ((std::vector<u32>{1, 2}), r.ReadAll(RTP_RECV_IN_ORDER));
            // Lets 50 ms pass between the packets before and after the gap, which is less than the
            // 60 ms buffer length of a receive instance, so the gap at 3 is still open when 4
            // arrives.
            RtpFlushJitterBuffer(r.Jb(), 50000);
            for (u16 seq : {4, 5, 6}) {
                EXPECT_EQ(0u, r.Send(Packet(seq)));
            }
            if (requested) {
                // Marks the missing index 3 as requested. This alone makes its loss count as a
                // time-out.
                RtpSetSeqBuffMarker(r.Jb(), 3, 1);
            }
            EXPECT_TRUE(r.ReadAll(RTP_RECV_IN_ORDER).empty()) << "3 may still come";
            // the window passes over 3: ticks of 10 ms until its oldest round leaves
            for (u32 tick = 0; tick < 20 && RtpMinSeqInJb(r.Jb()) < 4; tick++) {
                RtpFlushJitterBuffer(r.Jb(), 10000);
            }
            ASSERT_EQ(4u, RtpMinSeqInJb(r.Jb()));
            EXPECT_EQ((std::vector<u32>{4, 5, 6}), r.ReadAll(RTP_RECV_IN_ORDER));
            EXPECT_EQ(requested ? 1u : 0u, r.I()->nwTimedOut) << requested;
            EXPECT_EQ(requested ? 1u : 0u, r.I()->curReturns.timedOut) << requested;
            // The application misses packet 3 in both rounds, whether it had been requested or
            // not.
            EXPECT_EQ(1u, r.I()->appMissing);
        }
    });
}

TEST(RtpRecvRead, WithoutBufferPacketsGoToTheDirectList)
{
    WithStack([] {
        Receiver r(RTP_CACHE_NULL);
        r.I()->streamNotify = RecordNotify;
        for (u16 seq : {3, 2, 4}) {
            EXPECT_EQ(0u, r.Send(Packet(seq)));
        }
        // Without a sequence buffer nothing sorts: 3, 2, 4 are notified and later read in the
        // order they came.
        EXPECT_EQ((std::vector<u32>{3, 2, 4}), r.notified);
        RTP_BUFFER *b = nullptr;
        // Succeeds at once with three packets and without PastHoldBack, so the hold-back of the
        // first packets does not apply to the direct list.
        EXPECT_EQ(0u, RtpRecvBuffer(r.handle, &b, RTP_RECV_PEEK));
        EXPECT_EQ(3u, RtpJbBufSeqIdx(b)) << "peeking leaves it in the list";
        EXPECT_EQ((std::vector<u32>{3, 2, 4}), r.ReadAll(RTP_RECV_DELAYED));
        // The latest packet is looked up only where a sequence buffer exists.
        EXPECT_EQ(1u, RtpGetLatestRecvBuffer(r.handle, &b));
    });
}

u32 CollectVisit(RTP_BUFFER *buf, void *arg)
{
    auto *out = static_cast<std::vector<u32> *>(arg);
    out->push_back(RtpJbBufSeqIdx(buf));
    return out->size() == 3 ? 0x100u : 0u;  // only the low byte stops the walk
}

TEST(RtpRecvRead, VisitInsertPeekAndDiscard)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        for (u16 seq : {1, 2, 3, 5, 6}) {
            EXPECT_EQ(0u, r.Send(Packet(seq)));
        }
        r.PastHoldBack();
        EXPECT_EQ(1u, RtpRecvBuffer(r.handle, nullptr, RTP_RECV_PEEKED));
        RTP_BUFFER *b = nullptr;
        ASSERT_EQ(0u, RtpRecvBuffer(r.handle, &b, RTP_RECV_PEEKED));
        RtpFreeBuffer(b);
        std::vector<u32> seen;
        EXPECT_EQ(0u, RtpGetRecvBuffer(r.handle, CollectVisit, &seen));
        // The visit starts at the read position, so 1, already read, is left out. 6 is visited
        // although CollectVisit returned 0x100 at the third packet, as the low byte of that value
        // is 0.
        EXPECT_EQ((std::vector<u32>{2, 3, 5, 6}), seen);
        EXPECT_EQ(1u, r.Jb()->readPos) << "visiting does not read";

        // a packet the application repaired goes in without a handler
        RTP_BUFFER *fix = RtpAllocBufferType();
        std::vector<u8> p = Packet(4);
        memcpy(fix->pData, p.data(), p.size());
        fix->dataLen = static_cast<u32>(p.size());
        // On success the buffer belongs to the instance, which is why fix is never freed here. On
        // a refusal the reference stays with the caller, so dup is freed below.
        EXPECT_EQ(0u, RtpInsertBuffer(r.handle, fix));
        EXPECT_EQ((std::vector<u32>{1, 2, 3, 4, 5, 6}), r.Held());
        // The same pointer comes back: the packet was linked in, not copied, and the lookup adds
        // no reference.
        EXPECT_EQ(fix, RtpPeekDataBySeqNum(r.handle, 4));
        EXPECT_EQ(nullptr, RtpPeekDataBySeqNum(r.handle, 9));
        RTP_BUFFER *dup = RtpAllocBufferType();
        memcpy(dup->pData, p.data(), p.size());
        dup->dataLen = static_cast<u32>(p.size());
        EXPECT_EQ(1u, RtpInsertBuffer(r.handle, dup)) << "a held index is refused";
        RtpFreeBuffer(dup);

        // The upper bound is not included: indexes 0 to 3 go and 4 stays. Whether a packet was
        // read makes no difference, as 1 was and 2 and 3 were not.
        RtpDiscardRecvBuffer(r.handle, 0, 4);
        EXPECT_EQ((std::vector<u32>{4, 5, 6}), r.Held());
    });
}

TEST(RtpRecvRead, ResetStatisticsFreesEveryListButKeepsTheSender)
{
    WithStack([] {
        Receiver r(RTP_CACHE_NACK);
        for (u16 seq : {1, 2, 5}) {
            EXPECT_EQ(0u, r.Send(Packet(seq)));
        }
        // A repeat of the highest number raises verifyErrors, and the gap 3 to 4 leaves recovery
        // nodes, so the reset has something to clear in both places.
        EXPECT_EQ(0u, r.Send(Packet(5)));
        r.I()->transportCalls = 7;
        EXPECT_EQ(0u, RtpResetStatistics(r.handle));
        EXPECT_TRUE(r.Held().empty());
        EXPECT_TRUE(r.Recovery().empty());
        EXPECT_EQ(0u, r.I()->directList.count);
        EXPECT_EQ(0u, r.I()->nwPackets);
        EXPECT_EQ(0u, VerifyErrors(r.handle));
        // What survives the reset: the transport's call count, the known SSRC and the highest
        // index, so the next packet is still judged as part of the same stream.
        EXPECT_EQ(7u, r.I()->transportCalls);
        EXPECT_EQ(kSsrc, r.I()->ulSsrc);
        EXPECT_EQ(5u, r.I()->highestIdx);
        EXPECT_EQ(1u, RtpResetStatistics(0x1234u));
    });
}

// ---- statistics ----

TEST(RtpRecvStatistics, ReturnedPacketStillCountsAsLostOnTheNetwork)
{
    WithStack([] {
        Receiver r(RTP_CACHE_NACK);
        r.I()->pktSendTime = SendTimeIsTimestamp;
        // The gap at 5 is found when 6 arrives with send time 60, so the copy sent at 1000 below
        // counts as an answer.
        for (u16 seq = 0; seq < 10; seq++) {
            if (seq != 5) {
                EXPECT_EQ(0u, r.Send(Packet(seq, seq * 10u)));
            }
        }
        EXPECT_EQ(1u, r.I()->nwLost);
        EXPECT_EQ(0u, r.Send(Packet(5, 1000)));  // the answer to a request
        EXPECT_EQ(1u, r.I()->nwLost);
        EXPECT_EQ(1u, r.I()->nwReturned);
        RtpNetworkInfo info{};
        EXPECT_EQ(RTP_PERIODS_TOTAL, RtpGetNetworkInfo(r.handle, &info, RTP_PERIODS_TOTAL));
        // All ten packets arrived in the end, so packets equals expected while lost remains 1: the
        // loss describes the network, not what the application is left with.
        EXPECT_EQ(10u, info.packets);
        EXPECT_EQ(10u, info.expected);
        EXPECT_EQ(1u, info.lost);
        EXPECT_EQ(1u, info.returned);
        // One packet of 12 + 160 bytes; the total below is ten of them.
        EXPECT_EQ(172u, info.returnedBytes);
        EXPECT_EQ(1720u, info.bytes);
        EXPECT_EQ(RTP_DIR_RECV, info.direction);
        EXPECT_EQ(8u, info.payloadType);
        // This call returns the span it covered, so 0 stands for failure here, unlike the calls
        // that answer 0 for success.
        EXPECT_EQ(0u, RtpGetNetworkInfo(0x4321u, &info, RTP_PERIODS_TOTAL));

        // the second closes: 1 of 9 expected came back, in the first round
        RtpCalcNetworkStatic(r.I(), 1000001);
        EXPECT_EQ(1u, r.I()->secondCounter);
        EXPECT_NEAR(100.0f / 9, RtpRecoveryRatio(r.I()), 1e-4);
        // 172 returned bytes of 1720 received.
        EXPECT_FLOAT_EQ(10.0f, RtpRecoveryBytesRatio(r.I()));
        // Rounds count from 1 in this call but from 0 in the array: round 1 is recoveryByRtt[0]
        // below.
        EXPECT_FLOAT_EQ(100.0f, RtpRecoveryRatioByRtt(r.I(), 1));
        EXPECT_FLOAT_EQ(0.0f, RtpRecoveryRatioByRtt(r.I(), 2));
        EXPECT_FLOAT_EQ(0.0f, RtpRecoveryRatioByRtt(r.I(), 10));
        EXPECT_EQ(1000u + 1, RtpGetNetworkInfo(r.handle, &info, RTP_PERIODS_HISTORY)) << "1 us of the new second counts 1 ms";
        EXPECT_FLOAT_EQ(100.0f, info.recoveryByRtt[0]);
    });
}

// Milliseconds of the day of a local time text "h:m:s:ms"; -1 when it is not one.
long DayMs(const char *text)
{
    int h = 0, m = 0, sec = 0, ms = 0;
    // The fields are read as plain numbers, so "1:2:3:4" gives ((60 + 2) * 60 + 3) * 1000 + 4 =
    // 3723004, and a last field of 5 means 5 ms, not 500. Text with fewer than four numbers gives
    // -1.
    if (sscanf(text, "%d:%d:%d:%d", &h, &m, &sec, &ms) != 4) {
        return -1;
    }
    return ((h * 60L + m) * 60L + sec) * 1000L + ms;
}

// The last-packet time is the local time of the latest packet, to the
// millisecond, also when many packets share one millisecond.
TEST(RtpRecvStatistics, LastPacketTimeIsThatOfTheLatestPacket)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        // The text of the packet that Send hands in lies between the clock
        // read before and after it (a test across midnight may fail).
        const auto sendAndCheck = [&](u16 seq) {
            char before[16] = {0};
            char after[16] = {0};
            GetLocalString(before, sizeof(before));
            EXPECT_EQ(0u, r.Send(Packet(seq)));
            GetLocalString(after, sizeof(after));
            const long at = DayMs(r.I()->lastPacketTime);
            EXPECT_LE(DayMs(before), at) << r.I()->lastPacketTime << " before " << before;
            EXPECT_LE(at, DayMs(after)) << r.I()->lastPacketTime << " after " << after;
            return at;
        };
        const long first = sendAndCheck(1);
        // Sent without a pause, so several packets can fall into one millisecond; each must still
        // lie between its own two clock readings.
        for (u16 seq = 2; seq < 40; seq++) {
            (void)sendAndCheck(seq);
        }
        const u64 sent = OsGetSystemTime();
        // Lets the clock move on before the last packet. Without the wait, packets 1 and 40 could
        // carry the same millisecond and the strict comparison would fail.
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return OsGetSystemTime() >= sent + 2; }));
        EXPECT_LT(first, sendAndCheck(40));
    });
}

TEST(RtpRecvStatistics, SecondsAreSummedFromTheRunningOneBack)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        r.I()->running = 1;
        u16 seq = 0;
        for (u32 second = 0; second < 4; second++) {
            for (u32 i = 0; i < 3; i++) {
                EXPECT_EQ(0u, r.Send(Packet(seq++)));
            }
            // The seconds carry 0-2, 4-6, 8-10 and 12-14, with 3, 7 and 11 missing between them.
            // 15 is skipped too, but no later packet reveals it, so three losses are seen and not
            // four.
            seq++;  // one lost in every second
            // The first three calls each close a second; the fourth adds only a quarter of one and
            // leaves it running.
            RtpCalcNetworkStatic(r.I(), second < 3 ? 1000001 : 250000);
        }
        EXPECT_EQ(3u, r.I()->secondCounter);
        RtpNetworkInfo info{};
        u32 ms = RtpGetNetworkInfo(r.handle, &info, RTP_PERIODS_HISTORY);
        EXPECT_EQ(3000u + r.I()->curUsec / 1000, ms);
        EXPECT_EQ(12u, info.packets);
        EXPECT_EQ(3u, info.lost) << "each gap is seen by the next second's first packet";
        // The sum is 14, the distance from the first number 0 to the highest 14: 2 above base 0,
        // then 4 above each of the bases 2, 6 and 10.
        EXPECT_EQ(2u + 4 + 4 + 4, info.expected) << "a second expects what lies above its base";
        ms = RtpGetNetworkInfo(r.handle, &info, 1);  // the running second
        EXPECT_EQ(r.I()->curUsec / 1000, ms);
        EXPECT_EQ(3u, info.packets);
        EXPECT_EQ(4u, info.expected);
        ms = RtpGetNetworkInfo(r.handle, &info, 0);  // the last complete second
        // The counts come from the last complete second, but the time returned is still that of
        // the running one.
        EXPECT_EQ(r.I()->curUsec / 1000, ms);
        EXPECT_EQ(3u, info.packets);
        EXPECT_EQ(1u, info.lost);
        // 1 lost of 4 expected. The residual loss is the same, as nothing was returned to fill the
        // gap.
        EXPECT_FLOAT_EQ(25.0f, info.networkLoss);
        EXPECT_FLOAT_EQ(25.0f, info.residualLoss);
    });
}

TEST(RtpRecvStatistics, ReportBlockAndWhatThePeerReports)
{
    WithStack([] {
        Lock lock;
        u32 send = 0;
        ASSERT_EQ(0u, RtpCreateInstance(nullptr, &lock.mutex, RTP_KIND_RTP, RTP_DIR_SEND, &send, 0x10100));
        struct Case {
            u32 fraction;
            float loss;
        };
        for (const Case &c : {Case{64, 25.0f}, Case{1, 0.3f}, Case{0, 0.0f}, Case{255, 99.6f}}) {
            RtpReportBlock block{};
            // The top 8 bits hold the fraction in 256ths and the low 24 the cumulative loss. 64 /
            // 256 is 25 %, 1 / 256 is 0.39 and 255 / 256 is 99.61; the last two are expected cut,
            // not rounded, to one decimal.
            block.lost = c.fraction << 24 | 17;
            block.jitter = 900;
            EXPECT_EQ(0u, RtpLiRecvSrcList(send, &block));
            EXPECT_NEAR(c.loss, RtpNetworkLoss(Inst(send), RTP_LOSS_NETWORK, RTP_PERIODS_HISTORY), 1e-4) << c.fraction;
            EXPECT_EQ(17u, Inst(send)->nwLost);
            EXPECT_EQ(10u, Inst(send)->nwJitterMs) << "900 at 90 kHz";
        }
        RtpReportBlock out{};
        EXPECT_EQ(1u, RtpFillSource(send, &out)) << "only for a receive instance";
        EXPECT_EQ(0u, RtpDestoryInstance(&send));

        // 1 lost in 501 this second: 0.2 % gives fraction 1, never 0
        Receiver r(RTP_CACHE_SORT);
        for (u16 seq = 0; seq <= 501; seq++) {
            // 100 and 250 are left out, which gives the cumulative count of 2 in the low 24 bits
            // below, while the highest number is still 501.
            if (seq != 100 && seq != 250) {
                EXPECT_EQ(0u, r.Send(Packet(seq)));
            }
        }
        RtpCalcNetworkStatic(r.I(), 1000);
        r.I()->nwJitterMs = 20;
        RtcpSR sr{};
        sr.ntpSec = 0x01020304;
        sr.ntpFrac = 0x05060708;
        EXPECT_EQ(0u, RtpLiRecvSR(r.handle, 0, &sr));
        EXPECT_EQ(0u, RtpFillSource(r.handle, &out));
        EXPECT_EQ(kSsrc, out.ssrc);
        EXPECT_EQ(1u, out.lost >> 24);
        EXPECT_EQ(2u, out.lost & 0xFFFFFF);
        EXPECT_EQ(501u, out.extHighSeq);
        // Jitter goes out in units of the 90 kHz clock: 20 ms * 90 = 1800, the reverse of the 900
        // that was read as 10 ms above.
        EXPECT_EQ(1800u, out.jitter);
        // The middle 32 bits of the 64-bit NTP time of the sender report: the low half of the
        // seconds, 0x0304, followed by the high half of the fraction, 0x0506.
        EXPECT_EQ(0x03040506u, out.lsr);
        // all lost: the 8-bit fraction holds at 255
        r.I()->history[0].expected = 10;
        // Written straight into the history in place of another run of packets. 10 of 10 would be
        // 256 / 256, which does not fit in 8 bits.
        r.I()->history[0].counts.lost = 10;
        EXPECT_EQ(0u, RtpFillSource(r.handle, &out));
        EXPECT_EQ(255u, out.lost >> 24);
        EXPECT_EQ(1u, RtpFillSource(0x777u, &out));
    });
}

TEST(RtpRecvStatistics, RecordsQueueAndErrorInfo)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        for (u16 seq : {3, 4, 8}) {
            EXPECT_EQ(0u, r.Send(Packet(seq)));
        }
        EXPECT_EQ(3u, RtpDataQueMin(r.I()));
        EXPECT_EQ(8u, RtpDataQueMax(r.I()));
        // The width spans the gap: 8 - 3 + 1 = 6 numbers, though only three packets are held, as
        // q.now shows.
        EXPECT_EQ(6u, RtpDataQueWidth(r.I()));
        RtpQPktInfo q{};
        EXPECT_EQ(0u, RtpGetQPktInfo(r.handle, &q));
        EXPECT_EQ(3u, q.now);
        r.PastHoldBack();
        EXPECT_EQ(3u, r.ReadAll(RTP_RECV_PEEKED).size());
        EXPECT_EQ(0u, RtpUpdateStatisticRecord(r.handle));
        EXPECT_EQ(0u, RtpUpdateStatisticRecord(r.handle));
        u32 rec[5];
        memcpy(rec, r.I()->statistics[1].data, sizeof rec);
        EXPECT_EQ(2u, rec[0]);
        // Two packets of 172 bytes, although three were read: the first read is not counted.
        EXPECT_EQ(344u, rec[1]);
        EXPECT_EQ(3u, rec[3]);
        EXPECT_EQ(0u, rec[4]);
        EXPECT_EQ(1u, RtpGetErrorInfo(0x999u, nullptr));
    });
}

// ---- test loss ----

std::vector<u32> Marked(u32 rate, u32 continuous, u32 sendCount = 0, u32 n = 210)
{
    // Both rates are set without a handle and so hold for the whole process. They are put back to
    // 0 before returning, so that one case cannot affect the next.
    EXPECT_EQ(0u, RtpConfigTestLostRate(rate));
    EXPECT_EQ(0u, RtpConfigTestContinuousLostRate(continuous));
    std::vector<u32> out;
    RTP_BUFFER *b = RtpAllocBufferType();
    for (u32 i = 0; i < n; i++) {
        // One buffer serves all n passes; only its index changes, which is what the choice depends
        // on when the send count stays the same.
        RtpJbBufSetSeqIdx(b, i);
        RtpBufferSetSendCount(b, sendCount);
        b->rsv1 |= RTP_BUFFER_TEST_DROP;  // a mark of an earlier pass is cleared
        RtpTestLost(b);
        if (RtpBufferTestDrop(b)) {
            out.push_back(i);
        }
    }
    RtpFreeBuffer(b);
    (void)RtpConfigTestLostRate(0);
    (void)RtpConfigTestContinuousLostRate(0);
    return out;
}

TEST(RtpTestLoss, MarksChosenIndexesOnly)
{
    WithStack([] {
        struct Case {
            const char *name;
            u32 rate;
            u32 continuous;
            u32 sendCount;
            std::vector<u32> marked;
        };
        // Rate 10 gives a step of 100 / 10 = 10 and marks the indexes with remainder 1. Rates 60
        // and 100 both give a step of 1, where no remainder is 1, so nothing is marked. Continuous
        // 5 marks the first five of every hundred, and with both settings on, either is enough. A
        // packet whose send count is not 0 is left alone.
        const std::vector<Case> cases = {
            {"rate 10", 10, 0, 0, {1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 101, 111, 121, 131, 141, 151, 161, 171, 181,
                                   191, 201}},
            {"rate 100", 100, 0, 0, {}},
            {"rate 60", 60, 0, 0, {}},
            {"continuous 5", 0, 5, 0, {0, 1, 2, 3, 4, 100, 101, 102, 103, 104, 200, 201, 202, 203, 204}},
            {"rate 10 and continuous 3", 10, 3, 0, {0, 1, 2, 11, 21, 31, 41, 51, 61, 71, 81, 91, 100, 101, 102, 111,
                                                    121, 131, 141, 151, 161, 171, 181, 191, 200, 201, 202}},
            {"rate 10, retransmissions", 10, 0, 1, {}},
            {"continuous 5, retransmissions", 0, 5, 3, {}},
            {"off", 0, 0, 0, {}},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(c.marked, Marked(c.rate, c.continuous, c.sendCount)) << c.name;
        }
        std::vector<u32> odd;
        for (u32 i = 1; i < 210; i += 2) {
            odd.push_back(i);
        }
        EXPECT_EQ(odd, Marked(40, 0)) << "rate 40: a step of 100 / 40 = 2";
        // Held at 100 the step is 1, so nothing is marked; the raw value would give 100 / 250 = 0,
        // which is no usable step.
        EXPECT_EQ((std::vector<u32>{}), Marked(250, 0)) << "a rate above 100 is held at 100";
    });
}

// ---- cache operations ----

TEST(RtpCacheOps, ModeChoosesTheBufferAndItsRow)
{
    WithStack([] {
        struct Case {
            u32 dir;
            u32 mode;
            u32 result;
            const RtpJbHandlers *row;  // null: no buffer
        };
        const std::vector<Case> cases = {
            {RTP_DIR_RECV, RTP_CACHE_ARQ, 0, &g_rtpRecoveryRow},
            {RTP_DIR_RECV, RTP_CACHE_NACK, 0, &g_rtpRecoveryRow},
            {RTP_DIR_RECV, RTP_CACHE_SORT, 0, &g_rtpNetworkRow},
            {RTP_DIR_RECV, RTP_CACHE_ONLY, 0, &g_rtpNetworkRow},
            {RTP_DIR_RECV, 5, 1, nullptr},
            {RTP_DIR_SEND, RTP_CACHE_ARQ, 0, &g_rtpRetransRow},
            {RTP_DIR_SEND, RTP_CACHE_SORT, 0, &g_rtpRetransRow},
            {RTP_DIR_SENDRECV, RTP_CACHE_ARQ, 1, nullptr},
        };
        for (const Case &c : cases) {
            Lock lock;
            u32 h = 0;
            ASSERT_EQ(0u, RtpCreateInstance(nullptr, &lock.mutex, RTP_KIND_RTP, c.dir, &h, 1));
            EXPECT_EQ(c.result, RtpConfigCache(h, c.mode)) << c.dir << " " << c.mode;
            // A send instance keeps its buffer in sendJitter. For the send-receive direction,
            // where the call is refused, recvJitter is checked and must be null.
            RtpJitterBuffer *jb = c.dir == RTP_DIR_SEND ? Inst(h)->sendJitter : Inst(h)->recvJitter;
            if (c.row == nullptr) {
                EXPECT_EQ(nullptr, jb);
            } else {
                ASSERT_NE(nullptr, jb);
                // The buffer carries the handlers themselves and no pointer to its row, so two of
                // them are compared to tell which row was installed.
                EXPECT_EQ(c.row->seqLost, jb->handlers.seqLost);
                EXPECT_EQ(c.row->conflict, jb->handlers.conflict);
                EXPECT_EQ(c.dir == RTP_DIR_SEND ? 0u : RTP_JB_RECV_RESERVE, jb->reserve);
                EXPECT_EQ(c.dir == RTP_DIR_SEND ? RTP_SEND_JB_INTERVAL : 60u, RtpJbLength(jb));
                EXPECT_EQ(c.mode, Inst(h)->cacheMode);
                EXPECT_EQ(0u, RtpConfigCache(h, c.mode)) << "the same mode again";
                // Returns 1 although it takes effect: the buffer is gone afterwards. The next line
                // reads the pointer from the instance again, because jb may no longer be used.
                EXPECT_EQ(1u, RtpConfigCache(h, RTP_CACHE_NULL));
                EXPECT_EQ(nullptr, c.dir == RTP_DIR_SEND ? Inst(h)->sendJitter : Inst(h)->recvJitter);
            }
            EXPECT_EQ(0u, RtpDestoryInstance(&h));
        }
        EXPECT_EQ(1u, RtpConfigCache(0x5555u, RTP_CACHE_ARQ));
    });
}

TEST(RtpCacheOps, IntervalDelaysAndCacheInfo)
{
    WithStack([] {
        Receiver r(RTP_CACHE_SORT);
        EXPECT_EQ(0u, RtpUpdateJitterBuffer(r.handle, 80));
        EXPECT_EQ(80u, RtpJbLength(r.Jb()));
        EXPECT_EQ(0u, RtpUpdateJitterBuffer(r.handle, 0));
        EXPECT_EQ(80u, RtpJbLength(r.Jb())) << "0 is ignored";
        EXPECT_EQ(1u, RtpUpdateJitterBuffer(0x2222u, 80));
        for (u16 seq : {10, 11, 12, 14}) {
            EXPECT_EQ(0u, r.Send(Packet(seq)));
        }
        // 30 ms of buffer time with four packets held, the basis of the average delay checked
        // further down.
        RtpFlushJitterBuffer(r.Jb(), 30000);
        r.I()->nwJitterMs = 7;
        u32 info[RTP_CACHE_INFO_WORDS];
        EXPECT_EQ(0u, RtpGetCacheInfo(r.handle, info));
        EXPECT_EQ(RTP_CACHE_SORT, info[0]);
        EXPECT_EQ(7u, info[1]);
        EXPECT_EQ(80u, info[2]);
        EXPECT_EQ(4u, info[3]);
        EXPECT_EQ(14u, info[4]);
        EXPECT_EQ(RtpMinSeqInJb(r.Jb()), info[5]);
        EXPECT_EQ(0u, info[6]);
        EXPECT_EQ(1u, RtpGetCacheInfo(0x3333u, info));
        u32 avg1 = 0, avg2 = 0;
        EXPECT_EQ(0u, RtpSinglePacketDelay(r.handle, &avg1, &avg2));
        EXPECT_EQ(RtpPktAvgDelay(r.Jb()), avg2);
        EXPECT_EQ(RtpUserPktAvgDelay(r.Jb()), avg1);
        // 30000 us divided by 4 packets.
        EXPECT_EQ(7500u, avg2) << "30 ms over 4 packets";
        avg1 = 1000;  // a new application window limit first
        // avg1 is an input as well as an output: its value on entry becomes appLimit. The second
        // pointer may be null.
        EXPECT_EQ(0u, RtpSinglePacketDelay(r.handle, &avg1, nullptr));
        EXPECT_EQ(1000u, r.Jb()->appLimit);

        Receiver none(RTP_CACHE_NULL);
        EXPECT_EQ(1u, RtpSinglePacketDelay(none.handle, &avg1, &avg2));
        // Without a sequence buffer the delay query is refused, but this one still answers and
        // reports a length of 0.
        EXPECT_EQ(0u, RtpGetCacheInfo(none.handle, info));
        EXPECT_EQ(0u, info[2]);
    });
}

// ---- an outside sender ----

TEST(RtpRecvPeer, FfmpegStreamIsReceivedClassifiedAndCounted)
{
    // Checked before WithStack, so a missing program is found before a child process is started
    // for it.
    NUVI_ASSERT_PEER("ffmpeg");
    WithStack([] {
        Receiver r(RTP_CACHE_NACK);
        // ffmpeg sends RTCP to the next port: give it a socket there
        int rtcp = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<u16>(r.Port() + 1));
        (void)bind(rtcp, reinterpret_cast<sockaddr *>(&a), sizeof a);
        std::string url = "rtp://127.0.0.1:" + std::to_string(r.Port());
        std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=8000:samples_per_frame=160:duration=1", "-c:a", "pcm_alaw",
                                         "-f", "rtp", url};
        // The pointers refer into the strings of args, which must stay alive and unchanged until
        // the program has been started. The list ends with a null pointer, as the spawn call
        // requires.
        std::vector<char *> argv;
        for (std::string &s : args) {
            argv.push_back(&s[0]);
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(0, posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ));
        // read until ffmpeg has ended and its last datagrams are in
        u32 delivered = 0, taken = 0, res = 0;
        bool ended = false;
        int status = 0;
        for (;;) {
            // The loop ends only when ffmpeg has exited and a later wait of 200 ms brings nothing,
            // so datagrams still queued in the socket at its exit are counted.
            if (r.Deliver(&res, 200)) {
                delivered++;
                taken += res == 0 ? 1 : 0;
            } else if (ended) {
                break;
            }
            // Once the child has been collected it must not be waited for again; ended guards that
            // and keeps status as it was set.
            if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
            }
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        close(rtcp);
        // 8000 samples a second in packets of 160 make about 50 packets; 40 leaves room for a
        // different split at the start or end.
        ASSERT_GE(delivered, 40u) << "20 ms packets for a second";
        EXPECT_EQ(delivered, taken);
        EXPECT_EQ(delivered, r.I()->nwPackets);
        EXPECT_EQ(0u, VerifyErrors(r.handle));
        EXPECT_EQ(8u, r.I()->payloadType);   // PCMA
        EXPECT_EQ(0u, r.I()->nwLost);
        EXPECT_EQ(delivered, r.Held().size());
        EXPECT_TRUE(r.Recovery().empty());
        // The sender picks its first number, so the check is relative: exactly as many indexes as
        // datagrams means no gap and no duplicate.
        EXPECT_EQ(r.I()->firstIdx + delivered - 1, r.I()->highestIdx);
        r.PastHoldBack();
        EXPECT_EQ(delivered, r.ReadAll(RTP_RECV_IN_ORDER).size());
    });
}

}  // namespace
