// The switch's shared queues on the OS layer's shared-memory queues
// (os/queue), and in callback mode through a callback set of the test that
// serves the same queue.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "nuvi_testing.h"
#include "swhv_test_support.h"

namespace {

using swtest::ShmQueue;

NuviVideoSwhvQue Que(u32 strm)
{
    NuviVideoSwhvQue q{};
    EXPECT_EQ(0u, SwhvGetNuviVideoSwhvQue(strm, &q));
    return q;
}

void InitQueues() { swtest::InitSwitchOnce(); }

TEST(SwhvShareQTest, EveryOperationRefusesStream255AndTakes254)
{
    InitQueues();
    QueueBuffer *slots[1] = {};
    EXPECT_EQ(nullptr, SwhvOsAllocQueueBuff(255, false));
    EXPECT_EQ(1u, SwhvOsFreeQueueBuff(255, reinterpret_cast<QueueBuffer *>(slots)));
    EXPECT_EQ(0u, SwhvOsReadBulkQueue(255, false, slots, 1));
    EXPECT_EQ(1u, SwhvOsWriteBulkQueue(255, slots, 1));
    EXPECT_EQ(1u, SwhvSetShareQHandleByStmNo(5, 255));
    EXPECT_EQ(0u, SwhvGetShareQHandleByStmNo(255));
    EXPECT_EQ(0xFFFFFFFFu, SwhvGetSwhvShareQHandleByChanNo(255));
    u32 use = 0;
    EXPECT_EQ(1u, SwhvCopyShareQHandleByStmNo(255, 5, &use));
    NuviVideoSwhvQue q{};
    EXPECT_EQ(1u, SwhvGetNuviVideoSwhvQue(255, &q));
    EXPECT_EQ(0u, SwhvSetShareQHandleByStmNo(77, 254));
    EXPECT_EQ(77u, SwhvGetShareQHandleByStmNo(254));
    EXPECT_EQ(0u, SwhvCopyShareQHandleByStmNo(254, 77, &use));
    EXPECT_EQ(77u, use);
    EXPECT_EQ(1u, SwhvCopyShareQHandleByStmNo(254, 78, &use));
    EXPECT_EQ(0u, SwhvSetShareQHandleByStmNo(0, 254));  // nothing held: retired at once
    EXPECT_EQ(2u, Que(254).queState);
    EXPECT_EQ(0u, Que(254).shareQHandle);
}

TEST(SwhvShareQTest, ARetireWaitsForHeldBuffersAndEndsRetiredEitherWay)
{
    InitQueues();
    ShmQueue shm(4);
    ASSERT_EQ(4u, shm.FreeCount());
    // Given back on another thread, the third give-back ends the wait.
    ASSERT_EQ(0u, SwhvSetShareQHandleByStmNo(shm.id, 6));
    QueueBuffer *held[3];
    for (QueueBuffer *&b : held) {
        b = SwhvOsAllocQueueBuff(6, false);
        ASSERT_NE(nullptr, b);
    }
    EXPECT_EQ(3u, Que(6).queFreeBuffCnt);
    std::thread giver([&] {
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return Que(6).queState == 1; }));
        for (QueueBuffer *b : held) {
            EXPECT_EQ(0u, SwhvOsFreeQueueBuff(6, b));
        }
    });
    EXPECT_EQ(0u, SwhvSetShareQHandleByStmNo(0, 6));
    giver.join();
    EXPECT_EQ(2u, Que(6).queState);
    EXPECT_EQ(0u, Que(6).shareQHandle);
    EXPECT_EQ(0u, Que(6).queFreeBuffCnt);

    // Two held and never given back in time: the retire ends after its wait.
    ASSERT_EQ(0u, SwhvSetShareQHandleByStmNo(shm.id, 5));
    QueueBuffer *a = SwhvOsAllocQueueBuff(5, false);
    QueueBuffer *b = SwhvOsAllocQueueBuff(5, false);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    const u32 leaks = g_ulSwhvtest[25];
    EXPECT_EQ(0u, SwhvOsDestroyQueue(5));
    EXPECT_EQ(leaks + 1, g_ulSwhvtest[25]);
    EXPECT_EQ(2u, Que(5).queState);
    EXPECT_EQ(0u, Que(5).shareQHandle);
    EXPECT_EQ(nullptr, SwhvOsAllocQueueBuff(5, false));  // retired
    // The late give-backs still reach the pool.
    EXPECT_EQ(0u, SwhvOsFreeQueueBuff(5, a));
    EXPECT_EQ(0u, SwhvOsFreeQueueBuff(5, b));
    EXPECT_EQ(0u, Que(5).queFreeBuffCnt);
    EXPECT_EQ(4u, shm.FreeCount());
}

TEST(SwhvShareQTest, OsModeSendsPacketsThatTheReaderTakesInOrder)
{
    InitQueues();
    ShmQueue shm(8);
    const u32 chan = 10;
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    rec->stmNO = 100;
    rec->stSendAttrib.udwVidPT = 2;
    rec->udwLastSeqNum = 0xFFFFFFFFu;
    ASSERT_EQ(0u, SwhvSetShareQHandleByStmNo(shm.id, 100));
    const NuviVideoSwhvQue before = Que(100);
    u8 pkt[1200];
    for (u16 seq = 0; seq < 5; ++seq) {
        std::memset(pkt, seq, sizeof(pkt));
        pkt[0] = 0x80;
        pkt[2] = 0;
        pkt[3] = static_cast<u8>(seq);
        ASSERT_EQ(0u, SwhvProcSendOnePacket(chan, pkt, sizeof(pkt))) << seq;
    }
    const NuviVideoSwhvQue after = Que(100);
    EXPECT_EQ(before.allocCnt + 5, after.allocCnt);
    EXPECT_EQ(before.writeCnt + 5, after.writeCnt);
    EXPECT_EQ(0u, after.queFreeBuffCnt);  // the reader owns them now
    OsShmBuffer *got[8] = {};
    ASSERT_EQ(5u, OsShmAdvancedReadBulkQueue(shm.id, 0, got, 8));
    for (u32 i = 0; i < 5; ++i) {
        ASSERT_EQ(1200u, got[i]->dataLen);
        EXPECT_EQ(i, got[i]->pData[3]);
        EXPECT_EQ(static_cast<u8>(i), got[i]->pData[100]);
        (void)OsShmAdvancedMemFreeBuffer(got[i]);
    }
    // A packet longer than the queue's buffer is dropped and counted, its buffer given back.
    QueueBuffer *probe = SwhvOsAllocQueueBuff(100, false);
    ASSERT_NE(nullptr, probe);
    const u32 room = probe->dataLen;
    EXPECT_EQ(0u, SwhvOsFreeQueueBuff(100, probe));
    std::vector<u8> big(room + 1, 0x11);
    big[0] = 0x80;
    const u32 drops = g_ulSwhvtest[84];
    EXPECT_EQ(1u, SwhvProcSendOnePacket(chan, big.data(), static_cast<u32>(big.size())));
    EXPECT_EQ(drops + 1, g_ulSwhvtest[84]);
    EXPECT_EQ(0u, OsShmAdvancedReadBulkQueue(shm.id, 0, got, 8));
    EXPECT_EQ(0u, Que(100).queFreeBuffCnt);
    EXPECT_EQ(8u, shm.FreeCount());
    EXPECT_EQ(1u, SwhvProcSendOnePacket(chan, nullptr, 10));
    EXPECT_EQ(1u, SwhvProcSendOnePacket(57, pkt, 10));
    (void)SwhvSetShareQHandleByStmNo(0, 100);
    EXPECT_EQ(1u, SwhvProcSendOnePacket(chan, pkt, sizeof(pkt)));  // no queue bound
    rec->stmNO = 0xFFFFFFFFu;
}

TEST(SwhvShareQTest, TheSequenceCheckFindsForwardGapsOnly)
{
    struct Case {
        u32 last;
        u16 cur;
        u32 gap;
    } cases[] = { { 10, 12, 1 }, { 10, 11, 0 }, { 10, 9, 0 }, { 65535, 0, 0 }, { 65534, 2, 0 }, { 0xFFFFFFFF, 500, 0 } };
    SWHV_CHAN_INFO_S chan{};
    for (const Case &c : cases) {
        chan.udwLastSeqNum = c.last;
        SWHV_RTP_HEADER h{};
        h.aucSeq[0] = static_cast<u8>(c.cur >> 8);
        h.aucSeq[1] = static_cast<u8>(c.cur);
        EXPECT_EQ(c.gap, SwhvProcCheckIsPktLoss(&chan, &h)) << c.last << " " << c.cur;
        EXPECT_EQ(c.cur, chan.udwLastSeqNum);
    }
    EXPECT_EQ(0u, SwhvProcCheckIsPktLoss(nullptr, nullptr));
}

TEST(SwhvShareQTest, TheSvcDescriptorFollowsPacsiUnits)
{
    SWHV_CHAN_INFO_S chan{};
    chan.stSendAttrib.udwVidPT = 2;
    u8 data[32] = {};
    OsShmBuffer buf{};
    buf.pData = data;
    buf.dataLen = sizeof(data);
    data[12] = 0x7E;  // NAL type 30
    data[15] = 0x60;
    SWHV_CalcSvcLayerAndAppendToRtp(&chan, &buf);
    EXPECT_EQ(2, chan.aucSvcLayer[0]);
    EXPECT_EQ(1, chan.aucSvcLayer[1]);
    EXPECT_EQ(3, chan.aucSvcLayer[2]);
    data[12] = 0x41;
    SWHV_CalcSvcLayerAndAppendToRtp(&chan, &buf);
    EXPECT_EQ(1, chan.aucSvcLayer[1]);
    EXPECT_EQ(3, chan.aucSvcLayer[2]);
    // With one CSRC the payload starts at 16; a packet that ends first is not read past.
    data[0] = 0x81;
    data[16] = 0x7E;
    data[19] = 0x20;
    SWHV_CalcSvcLayerAndAppendToRtp(&chan, &buf);
    EXPECT_EQ(1, chan.aucSvcLayer[2]);
    buf.dataLen = 18;
    data[19] = 0xE0;
    SWHV_CalcSvcLayerAndAppendToRtp(&chan, &buf);
    EXPECT_EQ(1, chan.aucSvcLayer[2]);
    chan.stSendAttrib.udwVidPT = 3;
    SWHV_CalcSvcLayerAndAppendToRtp(&chan, &buf);
    EXPECT_EQ(3, chan.aucSvcLayer[0]);
    EXPECT_EQ(0, chan.aucSvcLayer[1]);
}

// A callback set over one shared-memory queue, as the RTP channel module's
// set over its server's queues: writes copy, the switch keeps its buffers.
ShmQueue *g_cbQueue;
std::atomic<u32> g_cbWrites{ 0 };
u32 CbRead(u32 h, QueueBuffer **bufs, u32 n)
{
    OsShmBuffer *got[SWHV_READ_BATCH];
    const u32 m = OsShmAdvancedReadBulkQueue(h, 0, got, n < SWHV_READ_BATCH ? n : SWHV_READ_BATCH);
    for (u32 i = 0; i < m; ++i) {
        std::memcpy(bufs[i]->pData, got[i]->pData, got[i]->dataLen);
        bufs[i]->dataLen = got[i]->dataLen;
        (void)OsShmAdvancedMemFreeBuffer(got[i]);
    }
    return m;
}
u32 CbWrite(u32, QueueBuffer **, u32 n)
{
    g_cbWrites += n;
    return 0;
}
QueueBuffer *CbAlloc(u32 h) { return OsShmAdvancedMemAllocBuffer(h, 0); }
u32 CbFree(QueueBuffer *b) { return static_cast<u32>(OsShmAdvancedMemFreeBuffer(b)); }

std::atomic<int> g_sleeps{ 0 };

void CountSleep(int) { g_sleeps.fetch_add(1); }

/* Runs fn on a thread of its own whose sleeps (nanosleep, clock_nanosleep)
 * do not sleep but raise SIGSYS, which counts them; the count. Waits on a
 * condition or a lock are no sleeps and go on as ever; the filter ends with
 * the thread. -1 when it could not be set. */
int SleepsOf(const std::function<void()> &fn)
{
    struct sigaction act {}, old {};
    act.sa_handler = CountSleep;
    if (sigaction(SIGSYS, &act, &old) != 0) {
        return -1;
    }
    int sleeps = -1;
    std::thread([&] {
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_nanosleep, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clock_nanosleep, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        };
        sock_fprog program = { static_cast<unsigned short>(sizeof(code) / sizeof(code[0])), code };
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            return;
        }
        const int before = g_sleeps.load();
        fn();
        sleeps = g_sleeps.load() - before;
    }).join();
    (void)sigaction(SIGSYS, &old, nullptr);
    return sleeps;
}

/* Main control's destroy-one-queue message for stream 3's queue holding
 * packets the writer left in it, handled on a thread as on SWHV; the sleeps
 * it took. */
int DestroyStreamQueue(u32 packets, bool callbacks)
{
    InitQueues();
    ShmQueue shm(400);
    EXPECT_EQ(0, OsShmAdvancedInitQueue(shm.id, "MEDIA"));  // the writer's side keeps the pool
    const SWHV_CALLBACK_S none{};
    const SWHV_CALLBACK_S cb = { nullptr, CbRead, CbWrite, CbAlloc, CbFree };
    EXPECT_EQ(0u, SwhvSetCallback(callbacks ? &cb : &none));
    EXPECT_EQ(0u, SwhvSetShareQHandleByStmNo(shm.id, 3));
    for (u32 i = 0; i < packets; ++i) {
        shm.Put(std::vector<u8>(1200, static_cast<u8>(i)));
    }
    const int sleeps =
        SleepsOf([&] { EXPECT_EQ(0, swtest::Deal(TASKIDX_VCTL, SWHV_MSG_DESTROY_QUEUE, 0, shm.id, 0)); });
    EXPECT_EQ(0u, SwhvSetCallback(&none));
    EXPECT_EQ(0u, Que(3).shareQHandle);
    EXPECT_EQ(2u, Que(3).queState);
    // What the writer left went back to the pool, 128 a pass.
    EXPECT_EQ(400u, shm.FreeCount());
    return sleeps;
}

TEST(SwhvShareQTest, ADestroyedQueueIsDrainedAtOnceWithoutSleeping)
{
    // The stream is retired and nothing holds its buffers: the drain reads
    // until the queue is empty (it slept 10 ms before each pass).
    for (u32 packets : { 0u, 5u, 300u }) {
        EXPECT_EQ(DestroyStreamQueue(packets, false), 0) << packets << " packets";
    }
    // With callbacks the switch reads no queue of its own and has nothing
    // to drain (it slept 100 ms).
    EXPECT_EQ(DestroyStreamQueue(0, true), 0) << "callbacks";
}

TEST(SwhvShareQTest, CallbackModeCountsTakesAndGiveBacksButNotReadsOrWrites)
{
    nuvi::testing::ExpectChildPasses([] {
        InitQueues();
        ShmQueue shm(200);
        g_cbQueue = &shm;
        const SWHV_CALLBACK_S cb = { nullptr, CbRead, CbWrite, CbAlloc, CbFree };
        EXPECT_EQ(1u, SwhvSetCallback(nullptr));
        ASSERT_EQ(0u, SwhvSetCallback(&cb));
        SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(11);
        rec->stmNO = 96;
        ASSERT_EQ(0u, SwhvSetShareQHandleByStmNo(shm.id, 96));
        const NuviVideoSwhvQue was = Que(96);
        u8 pkt[300] = { 0x80 };
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(0u, SwhvProcSendOnePacket(11, pkt, sizeof(pkt)));
        }
        NuviVideoSwhvQue q = Que(96);
        EXPECT_EQ(was.allocCnt + 100, q.allocCnt);
        EXPECT_EQ(was.freeCnt + 100, q.freeCnt);
        EXPECT_EQ(was.writeCnt, q.writeCnt);
        EXPECT_EQ(0u, q.queFreeBuffCnt);
        EXPECT_EQ(100u, g_cbWrites.load());

        // A read batch: 128 taken, 5 filled, 123 given back.
        for (int i = 0; i < 5; ++i) {
            OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(shm.id, 0);
            ASSERT_NE(nullptr, b);
            b->dataLen = 40;
            OsShmBuffer *one[1] = { b };
            ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(shm.id, one, 1));
        }
        QueueBuffer *slots[SWHV_READ_BATCH];
        ASSERT_EQ(0u, CallBackAllocBuff(96, slots));
        const u32 n = SwhvOsReadBulkQueue(96, false, slots, SWHV_READ_BATCH);
        EXPECT_EQ(5u, n);
        EXPECT_EQ(128u, Que(96).queFreeBuffCnt);
        EXPECT_EQ(was.readCnt, Que(96).readCnt);
        CallBackFreeBuff(96, slots, n);
        EXPECT_EQ(5u, Que(96).queFreeBuffCnt);
        for (u32 i = 0; i < n; ++i) {
            EXPECT_EQ(0u, SwhvOsFreeQueueBuff(96, slots[i]));
        }
        EXPECT_EQ(0u, Que(96).queFreeBuffCnt);
        EXPECT_EQ(200u, shm.FreeCount());
    });
}

}  // namespace
