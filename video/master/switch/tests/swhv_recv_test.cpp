// The receive path: packets a shared-memory queue holds for a remote
// channel reach the remote-stream task (VRMS) as 0x203c, the RTP header
// extension removed; the mouse channel's reach the mouse task.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "swhv_test_support.h"

namespace {

using Bytes = std::vector<u8>;

// VRMS and VMOUSE as recording tasks of an OS message layer.
class Tasks {
public:
    Tasks()
    {
        EXPECT_EQ(0u, OsMsgInit(JVQV_PROC_NAME));
        for (const char *name : { "VRMS", "VMOUSE" }) {
            EXPECT_EQ(0u, OsMsgRegTask(name, 0, swtest::RecordMessage));
            loops.emplace_back([name] { (void)OsMsgTaskRoutineByName(name); });
        }
        JvqvSetMsgQueInitOk();
    }
    ~Tasks()
    {
        for (const char *name : { "VRMS", "VMOUSE" }) {
            (void)OsMsgUnregTask(nullptr, 0, name);
        }
        for (std::thread &t : loops) {
            t.join();
        }
        (void)OsMsgDestroy(JVQV_PROC_NAME);
    }
    std::vector<std::thread> loops;
};

using swtest::ShmQueue;

Bytes Rtp(u16 seq, size_t len, u8 first = 0x80, bool marker = false)
{
    Bytes p(len, 0);
    for (size_t i = 0; i < len; ++i) {
        p[i] = static_cast<u8>(i * 7 + seq);
    }
    if (len >= 4) {
        p[0] = first;
        p[1] = static_cast<u8>((marker ? 0x80 : 0) | 96);
        p[2] = static_cast<u8>(seq >> 8);
        p[3] = static_cast<u8>(seq);
    }
    return p;
}

// A remote receive channel for stream strm on the queue.
SWHV_CHAN_INFO_S *Route(u32 chan, u32 strm, u32 handle, bool mouse)
{
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(chan);
    c->stmNO = strm;
    c->ucIsLocOrRem = 1;
    c->udwRecvUsed = 1;
    c->ucIsMouseChan = mouse ? 1 : 0;
    EXPECT_EQ(0u, SwhvSetShareQHandleByStmNo(handle, strm));
    return c;
}

void Unroute(SWHV_CHAN_INFO_S *c)
{
    (void)SwhvSetShareQHandleByStmNo(0, c->stmNO);
    c->udwRecvUsed = 0;
    (void)SWHV_InitOneSwhvChanlInfo(c->udwSwhvChanNo);
}

TEST(SwhvRecvTest, PacketsOfARemoteChannelReachTheRemoteStreamTaskByteEqual)
{
    nuvi::testing::ExpectChildPasses([] {
        swtest::InitSwitchOnce();
        Tasks tasks;
        ShmQueue shm(256);
        SWHV_CHAN_INFO_S *c = Route(5, 3, shm.id, false);
        std::vector<Bytes> sent;
        for (u16 i = 0; i < 50; ++i) {
            sent.push_back(Rtp(static_cast<u16>(100 + i), 200 + i));
            shm.Put(sent.back());
        }
        ASSERT_EQ(0u, SWHV_ProcRecvBuffer());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return swtest::RecordedCount() >= 50; }));
        const std::vector<swtest::Recorded> got = swtest::TakeRecorded();
        ASSERT_EQ(50u, got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(SWHV_MSG_TO_VRMS, got[i].id);
            EXPECT_EQ(3, got[i].sub);
            EXPECT_EQ(sent[i], got[i].data) << i;
        }
        EXPECT_EQ(50u, c->udwPkgs);
        EXPECT_EQ(0u, c->stCnt.udwDisconRtpSeqNum);
        EXPECT_EQ(1u, c->udwFirstPktFlag);
        NuviVideoSwhvQue q{};
        ASSERT_EQ(0u, SwhvGetNuviVideoSwhvQue(3, &q));
        EXPECT_EQ(0u, q.queFreeBuffCnt);  // every queue buffer given back

        // Extension after the CSRC list: CC 1, one extension word, 100 bytes leave as 92.
        Bytes ext = Rtp(200, 100, 0x91);
        ext[16] = 0xBE;
        ext[17] = 0xDE;
        ext[18] = 0;
        ext[19] = 1;
        shm.Put(ext);
        shm.Put(Rtp(202, 12));  // a gap; header only
        Bytes empty = Rtp(203, 20, 0x90);  // extension of 1 word, nothing behind it
        empty[14] = 0;
        empty[15] = 1;
        shm.Put(empty);
        Bytes over = Rtp(204, 14, 0x92);  // CSRC list and extension past the packet
        shm.Put(over);
        shm.Put(Rtp(205, 11));  // shorter than a header
        ASSERT_EQ(0u, SWHV_ProcRecvBuffer());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return swtest::RecordedCount() >= 3; }));
        const std::vector<swtest::Recorded> more = swtest::TakeRecorded();
        ASSERT_EQ(3u, more.size());
        ASSERT_EQ(92u, more[0].data.size());
        EXPECT_EQ(0x81, more[0].data[0]);  // X cleared, CC kept
        EXPECT_EQ(0, std::memcmp(ext.data() + 1, more[0].data.data() + 1, 15));
        EXPECT_EQ(Bytes(ext.begin() + 24, ext.end()), Bytes(more[0].data.begin() + 16, more[0].data.end()));
        EXPECT_EQ(12u, more[1].data.size());
        EXPECT_EQ(0u, more[2].data.size());
        EXPECT_EQ(2u, c->stCnt.udwDisconRtpSeqNum);  // 200 after 149, 202 after 200
        ASSERT_EQ(0u, SwhvGetNuviVideoSwhvQue(3, &q));
        EXPECT_EQ(0u, q.queFreeBuffCnt);
        Unroute(c);
    });
}

TEST(SwhvRecvTest, SequenceWrapIsNoGapAndTheMouseChannelSendsItsPayload)
{
    nuvi::testing::ExpectChildPasses([] {
        swtest::InitSwitchOnce();
        Tasks tasks;
        ShmQueue shm(256);
        SWHV_CHAN_INFO_S *c = Route(6, 7, shm.id, false);
        for (u16 s : { 65535, 0, 1 }) {
            shm.Put(Rtp(s, 40));
        }
        ASSERT_EQ(0u, SWHV_ProcRecvBuffer());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return swtest::RecordedCount() >= 3; }));
        (void)swtest::TakeRecorded();
        EXPECT_EQ(0u, c->stCnt.udwDisconRtpSeqNum);
        Unroute(c);

        SWHV_CHAN_INFO_S *m = Route(7, 201, shm.id, true);
        const Bytes small = Rtp(1, 30);
        const Bytes big = Rtp(2, 52);
        shm.Put(small);
        shm.Put(big);
        ASSERT_EQ(0u, SWHV_ProcRecvBuffer());
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return swtest::RecordedCount() >= 2; }));
        const std::vector<swtest::Recorded> got = swtest::TakeRecorded();
        ASSERT_EQ(2u, got.size());
        EXPECT_EQ(SWHV_MSG_AUX_MOUSE_STM, got[0].id);
        EXPECT_EQ(201, got[0].sub);
        EXPECT_EQ(small, got[0].data);  // 39 bytes or less go whole
        EXPECT_EQ(Bytes(big.begin() + 12, big.end()), got[1].data);
        Unroute(m);
    });
}

}  // namespace

namespace {

// A full buffer of the local channel's video-to-switch data channel, as VLCM queues one.
void QueueFull(SWHV_V2S_DATA_CHAN_S *dc, u32 v2s, const Bytes &pkt)
{
    u8 *b = static_cast<u8 *>(SwhGetV2SAllocEmptyVideoBufFunc(v2s)(2048));
    ASSERT_NE(nullptr, b);
    std::memcpy(b, pkt.data(), pkt.size());
    JVQV_S_MESSAGE m{};
    m.ulParam1 = reinterpret_cast<u64>(b);
    m.ulParam2 = static_cast<u32>(pkt.size());
    ASSERT_EQ(0u, JVQV_q_send(dc->udwFullQueId, &m, sizeof(m), 0));
    ++dc->FQLh;
}

}  // namespace

// The local drain: each packet's payload (after the CSRC list and, for
// H.263, its payload header of mode A, B or C) comes off the budget; the
// drain stops below 800 and keeps what is left; every buffer goes back.
TEST(SwhvRecvTest, TheLocalDrainSpendsItsBudgetOnPayloads)
{
    swtest::InitSwitchOnce();
    ASSERT_EQ(0u, swtest::BindLocal(46, 1024));
    SWHV_CHAN_INFO_S *c = SWHV_GetSwhvChanInfoByChanNo(46);
    const u32 v2s = c->udwV2SDataChanNo;
    SWHV_V2S_DATA_CHAN_S *dc = SWHV_GetV2SDataChanInfoByChanNO(v2s);
    ASSERT_NE(nullptr, dc);
    const u32 balance = dc->udwChanBalance;
    struct Case {
        u32 vidPT;
        u8 first;    // first header byte (CC)
        u8 payload;  // first payload byte: H.263 F and P bits
        size_t len;
        u32 spent;
    } cases[] = {
        { 0, 0x81, 0xC0, 212, 196 },  // 4 CSRC bytes
        { 34, 0x80, 0x00, 112, 96 },  // mode A
        { 34, 0x80, 0x80, 112, 92 },  // mode B
        { 34, 0x80, 0xC0, 112, 88 },  // mode C
    };
    for (const Case &k : cases) {
        c->stSendAttrib.udwVidPT = k.vidPT;
        Bytes pkt = Rtp(1, k.len, k.first);
        pkt[4u * (k.first & 0x0F) + 12] = k.payload;
        QueueFull(dc, v2s, pkt);
        const u32 got = c->stCnt.RevFullBufFromVidOk;
        ASSERT_EQ(0u, SWHV_ReceiveRTPPackages(c, 800));
        EXPECT_EQ(got + 1, c->stCnt.RevFullBufFromVidOk) << k.len;
        EXPECT_EQ(800u - k.spent, c->udwSendBandLimit) << k.vidPT << " " << int(k.payload);
        EXPECT_EQ(0u, dc->FQLh);
    }
    // Two packets and a third left for the next drain once the budget fell below 800.
    c->stSendAttrib.udwVidPT = 0;
    for (int i = 0; i < 3; ++i) {
        QueueFull(dc, v2s, Rtp(static_cast<u16>(10 + i), 512));
    }
    ASSERT_EQ(0u, SWHV_ReceiveRTPPackages(c, 1400));
    EXPECT_EQ(1400u - 2 * 500, c->udwSendBandLimit);
    EXPECT_EQ(1u, dc->FQLh);
    ASSERT_EQ(0u, SWHV_ReceiveRTPPackages(c, 5000));  // empty after one: the budget stays
    EXPECT_EQ(400u, c->udwSendBandLimit);
    EXPECT_EQ(0u, dc->FQLh);
    EXPECT_EQ(balance, dc->udwChanBalance);
    EXPECT_EQ(1u, SWHV_ReceiveRTPPackages(nullptr, 800));
    swtest::Unbind(46);
}
