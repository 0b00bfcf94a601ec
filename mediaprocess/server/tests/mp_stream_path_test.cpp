// The stream data path over loopback UDP: client writes and reads through
// the real receive thread and send tick, the payload-type gate, the
// sequence checks, the server-driven queue passes, descriptors above 1023
// and the real-time threads' fall-back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "mp_server_calls.h"
#include "mp_server_test_support.h"
#include "mp_stream_path_fixture.h"
#include "rtp_loopback_support.h"
#include "nuvi_testing_sched.h"

namespace {

using mppath::ClientBuffers;
using mppath::EventsOf;
using mppath::InPathChild;
using mppath::PathStream;
using mppath::ReadUntil;

constexpr u32 kVideoSend = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
constexpr u32 kVideoRecv = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);

// A send and a receive stream of one conf user pointed at each other.
struct Pair {
    u32 user = 0;
    std::unique_ptr<PathStream> tx;
    std::unique_ptr<PathStream> rx;
    explicit Pair(u32 userType = MP_USER_CONF, u32 txNo = kVideoSend, u32 rxNo = kVideoRecv)
    {
        user = mppath::InitUser(userType);
        tx = std::make_unique<PathStream>(user, txNo, STRM_TRANS_CLASS_RECV, 0x11110000);
        rx = std::make_unique<PathStream>(user, rxNo, STRM_TRANS_CLASS_RECV, 0x22220000);
        mppath::KeepUnread(*rx);   // the reads may come late on a loaded machine
        tx->PointAt(*rx);
        rx->PointAt(*tx);
    }
};

u32 Write(u32 strmNo, u32 n, u32 bytes = 200)
{
    ClientBuffers in(n, 1, bytes);
    return StrmWriteData(strmNo, in.data(), n);
}

// ---- client writes and reads ----

TEST(StrmDataPath, WriteDataTakesAtMost64Buffers)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        struct Case {
            u32 count;
            u32 result;
        };
        // 65 sends nothing; what arrives in the end is 64 + 0 + 1
        const Case cases[] = {{65, 1}, {0, 0}, {64, 0}};
        for (const Case &c : cases) {
            EXPECT_EQ(c.result, Write(kVideoSend, c.count)) << c.count;
        }
        EXPECT_EQ(0u, StrmWriteData(kVideoSend, nullptr, 3));
        EXPECT_EQ(64u, ReadUntil(kVideoRecv, 64).size());
        EXPECT_EQ(0u, Write(kVideoSend, 1));
        std::vector<u16> last = ReadUntil(kVideoRecv, 1);
        EXPECT_EQ(1u, last.size());
        EXPECT_EQ(65u, p.tx->TxNum());
    });
}

TEST(StrmDataPath, WriteDataSkipsBuffersItCannotCopy)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        ClientBuffers in(4, 1);
        RTP_BUFFER *bad = static_cast<RTP_BUFFER *>(in.bufs[1]);
        bad->dataLen = RTP_BUFFER_BLOCK_SIZE + 1;   // runs past its block
        RtpFreeBuffer(static_cast<RTP_BUFFER *>(in.bufs[2]));
        in.bufs[2] = nullptr;
        EXPECT_EQ(0u, StrmWriteData(kVideoSend, in.data(), in.size()));
        bad->dataLen = 200;
        EXPECT_EQ(2u, ReadUntil(kVideoRecv, 2).size());
        EXPECT_EQ(0u, Write(kVideoSend, 1));
        EXPECT_EQ(1u, ReadUntil(kVideoRecv, 1).size());
        EXPECT_EQ(3u, p.tx->TxNum());
    });
}

TEST(StrmDataPath, ReadDataDeliversAtMost128)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        for (int i = 0; i < 4; i++) {
            ASSERT_EQ(0u, Write(kVideoSend, 50));
        }
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return p.rx->RxNum() >= 200; }));
        struct Case {
            u32 count;
            u32 most;
        };
        const Case cases[] = {{0, 0}, {1, 1}, {300, STRM_READ_MAX}, {STRM_READ_MAX, STRM_READ_MAX}};
        ClientBuffers out = ClientBuffers::Empty(300);
        u32 total = 0;
        for (const Case &c : cases) {
            u32 n = StrmReadData(kVideoRecv, out.data(), c.count);
            EXPECT_LE(n, c.most) << c.count;
            total += n;
        }
        total += static_cast<u32>(ReadUntil(kVideoRecv, 200 - total).size());
        EXPECT_EQ(200u, total);
        EXPECT_EQ(0u, StrmReadData(MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 9), out.data(), 10));  // no such stream
        // a buffer the packet cannot go into is never counted as delivered
        ASSERT_EQ(0u, Write(kVideoSend, 3));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return p.rx->RxNum() >= 203; }));
        ClientBuffers holes = ClientBuffers::Empty(3);
        RtpFreeBuffer(static_cast<RTP_BUFFER *>(holes.bufs[1]));
        holes.bufs[1] = nullptr;
        // the transport hands each datagram in under the lock the read takes
        EXPECT_EQ(1u, StrmReadData(kVideoRecv, holes.data(), 3));
        EXPECT_EQ(0u, StrmReadData(kVideoRecv, out.data(), 3));   // the other two are gone
    });
}

// A client that reads into the same buffers again and again gets every
// packet, however their sizes follow each other: a buffer's room is its
// block, not the packet it held last.
TEST(StrmDataPath, ReaderReusingItsBuffersGetsPacketsOfMixedSizes)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        const u32 kSizes[] = {13, 1400, 60, 1200, 200, 1500, 13, 900};
        const u32 kRounds = 6;
        ClientBuffers out = ClientBuffers::Empty(4);   // fewer than a round: every read reuses them
        std::vector<u32> lengths;
        std::vector<u16> seqs;
        for (u32 round = 0; round < kRounds; round++) {
            for (u32 bytes : kSizes) {
                ASSERT_EQ(0u, Write(kVideoSend, 1, bytes));
            }
            const size_t want = (round + 1) * (sizeof kSizes / sizeof kSizes[0]);
            ASSERT_TRUE(nuvi::testing::WaitFor([&] {
                const u32 n = StrmReadData(kVideoRecv, out.data(), out.size());
                for (u32 i = 0; i < n; i++) {
                    const RTP_BUFFER *b = static_cast<RTP_BUFFER *>(out.bufs[i]);
                    lengths.push_back(b->dataLen);
                    seqs.push_back(static_cast<u16>((b->pData[2] << 8) | b->pData[3]));
                }
                return lengths.size() >= want;
            })) << lengths.size() << " of " << want << " read";
        }
        std::vector<u32> sent;
        for (u32 round = 0; round < kRounds; round++) {
            sent.insert(sent.end(), std::begin(kSizes), std::end(kSizes));
        }
        EXPECT_EQ(sent, lengths);
        for (size_t i = 1; i < seqs.size(); i++) {
            EXPECT_EQ(static_cast<u16>(seqs[i - 1] + 1), seqs[i]) << i;
        }
    });
}

// An aux send stream (the cursor's) numbers its packets one by one from the
// first, also when the first was written before the stream was enabled: the
// enable restores the session's last numbering only when one was recorded.
TEST(StrmDataPath, AuxStreamNumbersItsPacketsFromTheFirstAcrossTheEnable)
{
    InPathChild([](mp_test::LogFixture *) {
        const u32 user = mppath::InitUser(MP_USER_CONF);
        const u32 auxSend = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 0);
        PathStream tx(user, auxSend, STRM_TRANS_CLASS_RECV, 0x33330000, false);
        rtp_test::Sink sink;
        ASSERT_EQ(0u, StreamSsnSetRtpRmtAddr(user, auxSend, sink.port, "127.0.0.1"));
        ASSERT_EQ(0u, Write(auxSend, 1, 40));   // before the enable: queued
        ASSERT_EQ(0u, StreamEnableStrm(auxSend));
        ASSERT_EQ(0u, Write(auxSend, 2, 40));
        std::vector<u16> seqs;
        std::vector<u32> ssrcs;
        for (int i = 0; i < 3; i++) {
            std::vector<u8> d = sink.Take();
            ASSERT_GE(d.size(), RTP_HDR_LEN) << i;
            seqs.push_back(static_cast<u16>((d[2] << 8) | d[3]));
            ssrcs.push_back(static_cast<u32>(d[8]) << 24 | static_cast<u32>(d[9]) << 16 | d[10] << 8 | d[11]);
        }
        EXPECT_EQ((std::vector<u16>{1, 2, 3}), seqs);
        EXPECT_EQ(std::vector<u32>(3, 0x33330000), ssrcs);
    });
}

// ---- the payload-type gate ----

TEST(StrmDataPath, PayloadTypeChangeIsNotifiedOnceAndWaitsForTheClient)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        ASSERT_EQ(0u, Write(kVideoSend, 10));
        ASSERT_EQ(10u, ReadUntil(kVideoRecv, 10).size());
        ASSERT_EQ(0u, RtpSetPayload(p.tx->rtp, 97));
        ASSERT_EQ(0u, Write(kVideoSend, 10));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return p.rx->RxNum() >= 20; }));
        ClientBuffers out = ClientBuffers::Empty(16);
        EXPECT_EQ(0u, StrmReadData(kVideoRecv, out.data(), 16));   // held
        EXPECT_EQ(0u, StrmReadData(kVideoRecv, out.data(), 16));
        std::vector<u64> data;
        EXPECT_EQ(1u, EventsOf(STREAM_NOTIFY_PAYLOAD_CHANGED, kVideoRecv, &data));
        EXPECT_EQ(std::vector<u64>{97}, data);
        // the client answers by setting the type
        ASSERT_TRUE(StrmLockChannel(p.rx->ch));
        p.rx->ch->payload = 97;
        StrmUnlockChannel(p.rx->ch);
        EXPECT_EQ(10u, ReadUntil(kVideoRecv, 10).size());
        EXPECT_EQ(1u, EventsOf(STREAM_NOTIFY_PAYLOAD_CHANGED, kVideoRecv));
    });
}

TEST(StrmDataPath, PayloadTypeChangeIsAdoptedWhenTheClientNeverAnswers)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        ASSERT_EQ(0u, Write(kVideoSend, 10));
        ASSERT_EQ(10u, ReadUntil(kVideoRecv, 10).size());
        ASSERT_EQ(0u, RtpSetPayload(p.tx->rtp, 98));
        ASSERT_EQ(0u, Write(kVideoSend, 10));
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return p.rx->RxNum() >= 20; }));
        ClientBuffers out = ClientBuffers::Empty(16);
        EXPECT_EQ(0u, StrmReadData(kVideoRecv, out.data(), 16));   // held
        // the stream goes on at the new type until the wait is over
        u32 read = 0;
        std::vector<u8> types;
        EXPECT_TRUE(nuvi::testing::WaitFor([&] {
            (void)Write(kVideoSend, 1);
            const u32 n = StrmReadData(kVideoRecv, out.data(), 16);
            for (u32 i = 0; i < n; i++) {
                types.push_back(static_cast<RTP_BUFFER *>(out.bufs[i])->pData[1] & 0x7F);
            }
            read += n;
            return read >= 10;
        }));
        EXPECT_EQ(98u, p.rx->ch->payload);
        EXPECT_EQ(std::vector<u8>(types.size(), 98), types);
        std::vector<u64> data;
        EXPECT_GE(EventsOf(STREAM_NOTIFY_PAYLOAD_CHANGED, kVideoRecv, &data), 1u);
        EXPECT_EQ(std::vector<u64>(data.size(), 98), data);
    });
}

TEST(StrmDataPath, AudioAndWiredlessStreamsPassTheGateAtOnce)
{
    struct Case {
        u32 userType;
        u32 type;
    };
    const Case cases[] = {{MP_USER_CONF, MP_SESSION_AUDIO}, {MP_USER_WIREDLESS, MP_SESSION_VIDEO}};
    for (const Case &c : cases) {
        InPathChild([&](mp_test::LogFixture *) {
            const u32 txNo = MP_STRM_NO(c.type, MP_DIR_SEND, 1);
            const u32 rxNo = MP_STRM_NO(c.type, MP_DIR_RECV, 1);
            Pair p(c.userType, txNo, rxNo);
            ASSERT_EQ(0u, RtpSetPayload(p.tx->rtp, 8));
            ASSERT_EQ(0u, Write(txNo, 10));
            EXPECT_EQ(10u, ReadUntil(rxNo, 10).size()) << c.userType;
            EXPECT_EQ(0u, EventsOf(STREAM_NOTIFY_PAYLOAD_CHANGED, rxNo));
            EXPECT_EQ(mppath::kPt, p.rx->ch->payload);
        });
    }
}

// ---- sequence checks ----

TEST(StrmDataPath, SequenceGapsOfPeekedPacketsBelow256CountAsLoss)
{
    InPathChild([](mp_test::LogFixture *) {
        struct Case {
            u32 last;
            u16 seq;
            bool peeked;
            std::vector<u32> reported;
        };
        const std::vector<Case> cases = {
            {10, 311, true, {}},      // gap 300: traced only
            {10, 16, true, {5}},      // gap 5: 5 lost
            {10, 265, true, {254}},
            {10, 266, true, {255}},
            {10, 267, true, {}},      // gap 256
            {10, 16, false, {}},      // no mark: logged only
            {10, 11, true, {}},       // in order
            {10, 0, true, {}},        // number 0 is never a gap
        };
        for (const Case &c : cases) {
            RTP_BUFFER *b = mppath::Packet(c.seq);
            ASSERT_NE(nullptr, b);
            RtpBufferSetPeeked(b, c.peeked ? 1 : 0);
            u32 last = c.last;
            std::vector<u32> got;
            StrmCheckSeqRun(kVideoRecv, &last, &b, 1, [](void *ctx, u32 gap) {
                static_cast<std::vector<u32> *>(ctx)->push_back(gap);
            }, &got);
            EXPECT_EQ(c.reported, got) << c.seq;
            EXPECT_EQ(c.seq, last);
            RtpFreeBuffer(b);
        }
        // a datagram too short for a header is passed over
        RTP_BUFFER *shortOne = mppath::Packet(40);
        shortOne->dataLen = RTP_HDR_LEN - 1;
        u32 kept = 7;
        StrmCheckSeqRun(kVideoRecv, &kept, &shortOne, 1, [](void *, u32) { ADD_FAILURE() << "reported"; }, nullptr);
        EXPECT_EQ(7u, kept);
        RtpFreeBuffer(shortOne);
        // a run: each packet is checked against the one before it
        std::vector<RTP_BUFFER *> run = {mppath::Packet(1), mppath::Packet(2), mppath::Packet(9), mppath::Packet(10)};
        for (RTP_BUFFER *b : run) {
            RtpBufferSetPeeked(b, 1);
        }
        u32 last = 0;
        std::vector<u32> got;
        StrmCheckSeqRun(kVideoRecv, &last, run.data(), 4, [](void *ctx, u32 gap) {
            static_cast<std::vector<u32> *>(ctx)->push_back(gap);
        }, &got);
        EXPECT_EQ(std::vector<u32>{6}, got);
        for (RTP_BUFFER *b : run) {
            RtpFreeBuffer(b);
        }
    });
}

// ---- server-driven queues ----

u32 NewQueue(u32 buffers)
{
    OsShmQueAttr attr{};
    attr.sizeType = 1;
    attr.buffNum = buffers;
    u32 id = 0;
    EXPECT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id));
    EXPECT_EQ(0u, RtpApiActivateBufferQue(id, 1));
    return id;
}

TEST(StrmDataPath, ReceivePassesFillTheQueueOfAServerDrivenStream)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        const u32 queue = NewQueue(256);
        ASSERT_EQ(0u, StreamBindStrmToQueue(kVideoRecv, queue, 1));
        ASSERT_EQ(0u, Write(kVideoSend, 40));
        std::vector<RTP_BUFFER *> got;
        EXPECT_TRUE(nuvi::testing::WaitFor([&] {
            RTP_BUFFER *b[64];
            u32 n = RtpApiReadBulkBufferQue(queue, 0, b, 64);
            got.insert(got.end(), b, b + n);
            return got.size() >= 40;
        }));
        EXPECT_EQ(40u, got.size());
        auto seq = [](const RTP_BUFFER *b) { return static_cast<u16>((b->pData[2] << 8) | b->pData[3]); };
        for (size_t i = 1; i < got.size(); i++) {
            EXPECT_EQ(static_cast<u16>(seq(got[i - 1]) + 1), seq(got[i])) << i;
        }
        for (RTP_BUFFER *b : got) {
            RtpFreeBuffer(b);
        }
    });
}

TEST(StrmDataPath, OneQueueFeedsUpTo12SendStreams)
{
    struct Case {
        u32 streams;
        u32 each;   // packets each receiver gets
    };
    const Case cases[] = {{1, 20}, {3, 20}, {13, 0}};
    for (const Case &c : cases) {
        InPathChild([&](mp_test::LogFixture *) {
            const u32 user = mppath::InitUser(MP_USER_CONF);
            const u32 queue = NewQueue(256);
            std::vector<std::unique_ptr<PathStream>> tx;
            std::vector<std::unique_ptr<PathStream>> rx;
            for (u32 i = 0; i < c.streams; i++) {
                tx.push_back(std::make_unique<PathStream>(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, i),
                                                          STRM_TRANS_CLASS_RECV, 0x33330000 + i));
                rx.push_back(std::make_unique<PathStream>(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, i),
                                                          STRM_TRANS_CLASS_RECV, 0x44440000 + i));
                mppath::KeepUnread(*rx[i]);   // read one stream after the other
                tx[i]->PointAt(*rx[i]);
                rx[i]->PointAt(*tx[i]);
                ASSERT_EQ(0u, StreamBindStrmToQueue(tx[i]->strmNo, queue, 1));
            }
            // On the 2 ms tick each video stream's own gate lets it read the
            // queue about every 10 ms; with the gates in step every pass takes
            // all streams of the queue or none.
            StrmUser *record = StrmCheckUserById(user);
            ASSERT_NE(nullptr, record);
            ASSERT_TRUE(StrmLockUser(record));
            for (auto &t : tx) {
                t->ch->sendGateUs = 0;
            }
            StrmUnlockUser(record);
            for (u16 s = 1; s <= 20; s++) {
                RTP_BUFFER *b = OsShmAdvancedMemAllocBuffer(queue, 0);
                ASSERT_NE(nullptr, b);
                RTP_BUFFER *pkt = mppath::Packet(s);
                ASSERT_EQ(0u, RtpDeepCopyBuffer(pkt, b));
                RtpFreeBuffer(pkt);
                ASSERT_EQ(0u, RtpApiWriteBufferQue(queue, b));
            }
            if (c.each == 0) {
                // a pass of 10 ms takes every stream of the queue at once
                StrmUserSendProc(record, STRM_TICK_PERIOD_MS * 1000u);
                // a marker stream of its own shows the passes ran meanwhile
                Pair marker(MP_USER_CONF, MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 0),
                            MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 0));
                ASSERT_EQ(0u, Write(marker.tx->strmNo, 1));
                EXPECT_EQ(1u, ReadUntil(marker.rx->strmNo, 1).size());
                EXPECT_TRUE(mpstream::RunOnStreamTask([] {}));
                ASSERT_TRUE(nuvi::testing::WaitFor([&] { return marker.tx->TxNum() >= 1; }));
                for (auto &t : tx) {
                    EXPECT_EQ(0u, t->TxNum());
                }
                RTP_BUFFER *left[32];
                u32 n = RtpApiReadBulkBufferQue(queue, 0, left, 32);
                EXPECT_EQ(20u, n);   // nothing was read
                for (u32 i = 0; i < n; i++) {
                    RtpFreeBuffer(left[i]);
                }
                return;
            }
            for (u32 i = 0; i < c.streams; i++) {
                std::vector<u16> seqs = ReadUntil(rx[i]->strmNo, c.each);
                EXPECT_EQ(c.each, seqs.size()) << c.streams << " " << i;
            }
        });
    }
}

// Packets a send stream reads from a queue with a pool of its own (the RTP
// channel's) stay in its send buffer: a NACK for two of them sends both
// again, for one stream of the queue and for each of three.
TEST(StrmDataPath, PacketsFromAQueueOfItsOwnPoolAreSentAgainWhenNacked)
{
    const u32 counts[] = {1, 3};
    for (const u32 streams : counts) {
        SCOPED_TRACE(streams);
        InPathChild([&](mp_test::LogFixture *) {
            const u32 user = mppath::InitUser(MP_USER_CONF);
            const u32 queue = NewQueue(256);
            std::vector<std::unique_ptr<PathStream>> tx;
            std::vector<std::unique_ptr<PathStream>> rx;
            for (u32 i = 0; i < streams; i++) {
                tx.push_back(std::make_unique<PathStream>(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, i),
                                                          STRM_TRANS_CLASS_RECV, 0x33330000 + i));
                rx.push_back(std::make_unique<PathStream>(user, MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, i),
                                                          STRM_TRANS_CLASS_RECV, 0x44440000 + i));
                tx[i]->PointAt(*rx[i]);
                rx[i]->PointAt(*tx[i]);
                ASSERT_EQ(0u, RtpConfigCache(tx[i]->rtp, RTP_CACHE_NACK));
                ASSERT_EQ(0u, RtpUpdateJitterBuffer(tx[i]->rtp, 2000));
                ASSERT_EQ(0u, StreamBindStrmToQueue(tx[i]->strmNo, queue, 1));
            }
            // The streams' gates in step: every pass takes all of the queue's.
            StrmUser *record = StrmCheckUserById(user);
            ASSERT_NE(nullptr, record);
            ASSERT_TRUE(StrmLockUser(record));
            for (auto &t : tx) {
                t->ch->sendGateUs = 0;
            }
            StrmUnlockUser(record);
            for (u16 s = 1; s <= 20; s++) {
                RTP_BUFFER *b = OsShmAdvancedMemAllocBuffer(queue, 0);
                ASSERT_NE(nullptr, b);
                RTP_BUFFER *pkt = mppath::Packet(s);
                ASSERT_EQ(0u, RtpDeepCopyBuffer(pkt, b));
                RtpFreeBuffer(pkt);
                ASSERT_EQ(0u, RtpApiWriteBufferQue(queue, b));
            }
            for (u32 i = 0; i < streams; i++) {
                ASSERT_TRUE(nuvi::testing::WaitFor([&] { return rx[i]->RxNum() >= 20; })) << rx[i]->RxNum();
            }
            // The sequence numbers on the wire are the send instance's own.
            for (u32 i = 0; i < streams; i++) {
                const u16 highest = static_cast<u16>(RtpGetMaxSeq(tx[i]->rtp));
                const RtcpNackItem nack{static_cast<u16>(highest - 15), 0x0002};  // it and the one two later
                RtpLiRecvRtpFb(tx[i]->rtp, 0, RTCP_FMT_NACK, 1, &nack);
            }
            for (u32 i = 0; i < streams; i++) {
                EXPECT_TRUE(nuvi::testing::WaitFor([&] { return rx[i]->RxNum() >= 22; })) << rx[i]->RxNum();
                EXPECT_EQ(22u, tx[i]->TxNum());
            }
        });
    }
}

// ---- descriptors and threads ----

TEST(StrmDataPath, ReceiveThreadWaitsOnDescriptorsAbove1023)
{
    InPathChild([](mp_test::LogFixture *) {
        rtp_test::HeldDescriptors held;
        if (!held.Hold(1100)) {
            GTEST_SKIP() << "the descriptor limit is " << held.hardLimit;
        }
        Pair p;
        EXPECT_GT(mppath::TransRec(p.rx->rtpTrans)->Socket, 1023);
        ASSERT_EQ(0u, Write(kVideoSend, 30));
        EXPECT_EQ(30u, ReadUntil(kVideoRecv, 30).size());
    });
}

// The scheduling policy of this process's thread named name; -1 when none is.
int PolicyOf(const std::string &name)
{
    const int tid = nuvi::testing::ThreadNamed(name);
    return tid < 0 ? -1 : sched_getscheduler(static_cast<pid_t>(tid));
}

TEST(StrmDataPath, RealTimeThreadsFallBackToNormalPriorityWithOneLine)
{
    struct Case {
        bool refused;
    };
    const Case cases[] = {{true}, {false}};
    for (const Case &c : cases) {
        mppath::ChildOptions opt;
        opt.logs = true;
        opt.before = [&] {
            if (c.refused) {
                ASSERT_TRUE(nuvi::testing::DropRealTimeRight());
            }
        };
        InPathChild([&](mp_test::LogFixture *logs) {
            const int max = sched_get_priority_max(SCHED_FIFO);
            if (!c.refused && !nuvi::testing::HasRealTimeRight(max)) {
                GTEST_SKIP() << "no right to real-time priority here";
            }
            Pair p;   // a conf user ticks on "RTP_SENDRECV"
            // Each thread takes its name once it first runs.
            ASSERT_TRUE(nuvi::testing::WaitFor(
                [] { return PolicyOf("RTP_RECV") >= 0 && PolicyOf("RTP_SENDRECV") >= 0; }));
            const int policy = c.refused ? SCHED_OTHER : SCHED_FIFO;
            EXPECT_EQ(policy, PolicyOf("RTP_RECV"));
            EXPECT_EQ(policy, PolicyOf("RTP_SENDRECV"));
            ASSERT_EQ(0u, Write(kVideoSend, 10));
            EXPECT_EQ(10u, ReadUntil(kVideoRecv, 10).size());   // both threads run
            const std::string log = logs->Server();
            for (const char *name : {"RTP_RECV", "RTP_SENDRECV"}) {
                const std::string line = std::string("thread ") + name + ": no right to real-time priority " +
                                         std::to_string(max) + ", runs at normal priority";
                EXPECT_EQ(c.refused ? 1u : 0u, nuvi::testing::Count(log, line)) << name << "\n" << log;
            }
        }, opt);
    }
}

TEST(StrmDataPath, AQuietPathWakesForTheNextPacket)
{
    InPathChild([](mp_test::LogFixture *) {
        Pair p;
        for (int round = 0; round < 3; round++) {
            ASSERT_TRUE(nuvi::testing::WaitFor([] { return StrmTickIsQuiet() == 1; })) << round;
            ASSERT_EQ(0u, Write(kVideoSend, 5));
            EXPECT_EQ(5u, ReadUntil(kVideoRecv, 5).size()) << round;
        }
    });
}

TEST(StrmDataPath, TheTickStopsWithTheLastUserAndStartsWithTheNext)
{
    InPathChild([](mp_test::LogFixture *) {
        const u32 user = mpstream::InitUser(MP_USER_CONF);
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return PolicyOf("RTP_SENDRECV") >= 0; }));
        ASSERT_EQ(0u, StreamDeInitStrmUser(user));
        EXPECT_TRUE(nuvi::testing::WaitFor([] { return PolicyOf("RTP_SENDRECV") < 0; }));
        // a new user ticks again: its packets go out
        Pair p;
        ASSERT_EQ(0u, Write(kVideoSend, 5));
        EXPECT_EQ(5u, ReadUntil(kVideoRecv, 5).size());
    });
}

}  // namespace

namespace {

// ---- buffers held by a deleted stream ----

// A send stream paced far below what it is given keeps most packets
// queued; deleting it, or its whole user, gives every buffer back.
TEST(StrmDataPath, DeletedSendStreamsGiveTheirQueuedBuffersBack)
{
    struct Case {
        const char *name;
        bool delStrm;   // DelStrm first, or only DeInitStrmUser
    };
    const Case cases[] = {{"DisableDelDeInit", true}, {"DeInitOnly", false}};
    for (const Case &c : cases) {
        InPathChild([&](mp_test::LogFixture *) {
            const u32 before = rtp_test::Pool::Free();
            ASSERT_GT(before, 0u);
            const u32 user = mpstream::InitUser(MP_USER_CONF);
            ASSERT_EQ(0u, StreamSetMaxUserBandwidth(user, 64)) << c.name;
            {
                PathStream tx(user, kVideoSend, STRM_TRANS_CLASS_RECV, 0x11110000);
                PathStream rx(user, kVideoRecv, STRM_TRANS_CLASS_RECV, 0x22220000);
                tx.PointAt(rx);
                for (u16 at = 0; at < 512; at += 64) {
                    ClientBuffers in(64, static_cast<u16>(1 + at), 1200);
                    ASSERT_EQ(0u, StrmWriteData(kVideoSend, in.data(), in.size())) << c.name;
                }
                // most of it is still queued
                EXPECT_LT(rtp_test::Pool::Free(), before - 256) << c.name;
                if (c.delStrm) {
                    EXPECT_EQ(0u, StreamDisableStrm(kVideoSend, 0)) << c.name;
                    EXPECT_EQ(0u, StreamDelStrm(kVideoSend)) << c.name;
                    EXPECT_EQ(0u, StreamDelStrm(kVideoRecv)) << c.name;
                }
                ASSERT_EQ(0u, StreamDeInitStrmUser(user)) << c.name;
            }
            EXPECT_TRUE(nuvi::testing::WaitFor([&] { return rtp_test::Pool::Free() == before; }))
                << c.name << ": " << rtp_test::Pool::Free() << " of " << before;
        });
    }
}

}  // namespace
