// The switch's channel tables, data channels, binding and buffer callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "jvqv_m_adapter.h"
#include "swhv_test_support.h"

namespace {

using swtest::BindLocal;
using swtest::BindRemote;
using swtest::InitSwitchOnce;
using swtest::Unbind;

TEST(SwhvChanTest, DataChannelsAreRegisteredAtTheAdapterUnderTheirNames)
{
    InitSwitchOnce();
    EXPECT_EQ(45u, JvqvGetSwh2VidCount());
    for (u32 n = 0; n < 12; ++n) {
        JvqvVid2SwhEntry e{};
        ASSERT_EQ(0u, JvqvGetVid2SwhEntry(96 + n, &e)) << n;
        char name[5];
        std::snprintf(name, sizeof(name), "SRV%X", n);
        EXPECT_STREQ(name, e.acName);
        EXPECT_EQ(17u, e.udwQueueId);
        EXPECT_EQ(SwhGetV2SAllocEmptyVideoBufFunc(n), e.pfnGet);
        EXPECT_EQ(SwhGetV2SReturnFullVideoBufFunc(n), e.pfnRelease);
    }
    EXPECT_EQ(SwhGetV2SAllocEmptyVideoBufFunc(31), SwhGetV2SAllocEmptyVideoBufFunc(40));
    EXPECT_NE(SwhGetV2SAllocEmptyVideoBufFunc(30), SwhGetV2SAllocEmptyVideoBufFunc(31));
    EXPECT_EQ(SwhGetS2VFreeClearVideoBufFunc(44), SwhGetS2VFreeClearVideoBufFunc(45));
}

TEST(SwhvChanTest, TablesStartUnroutedAndLookupsMapStreamsToChannels)
{
    InitSwitchOnce();
    const SWHV_CHAN_INFO_S *rem = SWHV_GetSwhvChanInfoByChanNo(10);
    const SWHV_CHAN_INFO_S *loc = SWHV_GetSwhvChanInfoByChanNo(55);  // no test binds it
    ASSERT_NE(nullptr, rem);
    ASSERT_NE(nullptr, loc);
    EXPECT_EQ(0xFFFFFFFFu, rem->stmNO);
    EXPECT_EQ(10u, rem->udwS2VDataChanNo);
    EXPECT_EQ(10u, loc->udwV2SDataChanNo);
    EXPECT_EQ(0xFFFFFFFFu, loc->stSendAttrib.udwBandWidth);
    EXPECT_EQ(0xFFFFFFFFu, loc->stSrcChan.udwSrcSwhvChanNo);
    EXPECT_EQ(0xFFFFFFFFu, loc->udwLastSeqNum);
    EXPECT_EQ(nullptr, SWHV_GetSwhvChanInfoByChanNo(57));
    EXPECT_EQ(nullptr, SWHV_GetS2VDataChanInfoByChanNO(45));
    EXPECT_EQ(nullptr, SWHV_GetV2SDataChanInfoByChanNO(12));
    EXPECT_EQ(44u, SWHV_GetDataChanNoBySwhvNo(44));
    EXPECT_EQ(11u, SWHV_GetDataChanNoBySwhvNo(56));
    EXPECT_EQ(0xFFFFFFFFu, SWHV_GetDataChanNoBySwhvNo(57));

    struct Case {
        u32 stream;
        u32 chan;
    } local[] = { { 96, 45 }, { 107, 56 }, { 108, 0xFF }, { 95, 0xFF }, { 20, 0xFF }, { 255, 0xFFFFFFFF } };
    for (const Case &c : local) {
        EXPECT_EQ(c.chan, SWHV_GetOneUnusedSwhvChanByIsLocOrRem(0, c.stream)) << c.stream;
    }
    EXPECT_EQ(0u, SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 3));
    SWHV_GetSwhvChanInfoByChanNo(0)->udwRecvUsed = 1;
    SWHV_GetSwhvChanInfoByChanNo(1)->udwSndChanStatus = 1;
    EXPECT_EQ(2u, SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 3));
    for (u32 c = 2; c < 45; ++c) {
        SWHV_GetSwhvChanInfoByChanNo(c)->udwRecvUsed = 1;
    }
    EXPECT_EQ(0xFFFFFFFFu, SWHV_GetOneUnusedSwhvChanByIsLocOrRem(1, 3));
    for (u32 c = 0; c < 45; ++c) {
        SWHV_GetSwhvChanInfoByChanNo(c)->udwRecvUsed = 0;
    }
    SWHV_GetSwhvChanInfoByChanNo(1)->udwSndChanStatus = 0;

    SWHV_CHAN_INFO_S *routed = SWHV_GetSwhvChanInfoByChanNo(46);
    routed->stmNO = 97;
    routed->ucIsLocOrRem = 0;
    EXPECT_EQ(46u, SWHV_GetSwhvChanNoByStrmNo(0, 97));
    EXPECT_EQ(0xFFFFFFFFu, SWHV_GetSwhvChanNoByStrmNo(1, 97));
    EXPECT_EQ(0xFFFFFFFFu, SWHV_GetSwhvChanNoByStrmNo(0, 255));
    routed->stmNO = 0xFFFFFFFFu;
}

TEST(SwhvChanTest, BindingSizesTheQueueByTheBand)
{
    InitSwitchOnce();
    struct Case {
        bool remote;
        u32 band;
        u32 buffers;
    } cases[] = {
        { true, 600, 10 }, { true, 704, 11 }, { true, 2048, 32 }, { true, 8000, 125 },
        { false, 1000, 20 }, { false, 4096, 64 },
    };
    for (const Case &c : cases) {
        const u32 chan = c.remote ? 20u : 52u;
        ASSERT_EQ(0u, c.remote ? BindRemote(chan, c.band) : BindLocal(chan, c.band)) << c.band;
        const SWHV_EMPTY_QUE_S *que = c.remote ? SWHV_GetSwhvToVidEmptyQueueByNo(chan)
                                               : SWHV_GetVidToSwhvEmptyQueueByNo(chan - 45);
        EXPECT_EQ(c.buffers, que->udwInQueue) << c.band;
        EXPECT_EQ(64 * c.buffers, SWHV_GetSwhvChanInfoByChanNo(chan)->udwBand) << c.band;
        Unbind(chan);
        EXPECT_EQ(0u, que->udwQueue);
    }
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(SwhGetSwhToVidBufPoolHandle()));
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(SwhGetVidToSwhBufPoolHandle()));
}

TEST(SwhvChanTest, ABandUpdateShrinksTheQueueToTheNewLength)
{
    InitSwitchOnce();
    ASSERT_EQ(0u, BindRemote(21, 2048));
    EXPECT_EQ(16u, SwhRemoveBuffFromEmptyQueue(21, 1024 / 64));
    const BiDirQueue *ring = reinterpret_cast<const BiDirQueue *>(SWHV_GetSwhvToVidEmptyQueueByNo(21)->udwQueue);
    EXPECT_EQ(16, ring->capacity);
    EXPECT_EQ(16u, SWHV_GetSwhvToVidEmptyQueueByNo(21)->udwInQueue);
    Unbind(21);
}

TEST(SwhvChanTest, BindingAndUnbindingRefuseWhatTheStateForbids)
{
    InitSwitchOnce();
    EXPECT_EQ(0x8000002u, SWHV_BindSwhToVidDataChan(45));
    EXPECT_EQ(0x8000004u, SWHV_BindSwhToVidDataChan(22));  // not used
    EXPECT_EQ(0x8000002u, SWHV_BindVidToSwhvDataChan(44));
    EXPECT_EQ(0x8000004u, SWHV_BindVidToSwhvDataChan(53));  // send side off
    ASSERT_EQ(0u, BindRemote(22, 1000));
    const u64 queue = SWHV_GetSwhvToVidEmptyQueueByNo(22)->udwQueue;
    EXPECT_EQ(0x8000005u, SWHV_BindSwhToVidDataChan(22));
    EXPECT_EQ(queue, SWHV_GetSwhvToVidEmptyQueueByNo(22)->udwQueue);
    EXPECT_EQ(0x8000003u, SWHV_DeleteRemBindingDataChanFromSwhvChan(22));  // still used
    EXPECT_EQ(queue, SWHV_GetSwhvToVidEmptyQueueByNo(22)->udwQueue);
    Unbind(22);
    EXPECT_EQ(0x8000008u, SWHV_DeleteRemBindingDataChanFromSwhvChan(22));
    EXPECT_EQ(0x8000007u, SWHV_DeleteBindingDataChanFromSwhvChan(57));

    // With the pool emptied, binding fails and the channel stays unbound.
    const u64 pool = SwhGetSwhToVidBufPoolHandle();
    std::vector<void *> out = swtest::DrainPool(pool, 0);
    EXPECT_EQ(0x8000009u, BindRemote(23, 1000));
    EXPECT_EQ(0u, SWHV_GetSwhvToVidEmptyQueueByNo(23)->udwQueue);
    SWHV_GetSwhvChanInfoByChanNo(23)->udwRecvUsed = 0;
    swtest::Refill(pool, out);
}

TEST(SwhvChanTest, VideoWritersGetTheDirtyBufferWhileTheSendSideIsOff)
{
    InitSwitchOnce();
    SWHV_SetSwhvChanNoToV2SInfo(3, 48);
    SwhvV2SAllocFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SWHV_GetVidToSwhDirtyBuf(), alloc(2048));
    }
    const u32 okBefore = SWHV_GetSwhvChanInfoByChanNo(48)->stCnt.GetEmpyBufForRevVidOk;
    const u32 failBefore = SWHV_GetSwhvChanInfoByChanNo(48)->stCnt.GetEmpyBufForRevVidFail;
    ASSERT_EQ(0u, BindLocal(48, 1000));
    void *buf = alloc(2048);
    ASSERT_NE(nullptr, buf);
    EXPECT_NE(SWHV_GetVidToSwhDirtyBuf(), buf);
    EXPECT_EQ(nullptr, alloc(2049));
    const SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(48);
    const SWHV_PKT_COUNT_S was = rec->stCnt;  // counted since the last alloc; earlier runs left theirs
    EXPECT_EQ(1u, rec->stCnt.GetEmpyBufForRevVidOk - okBefore);
    EXPECT_EQ(1u, rec->stCnt.GetEmpyBufForRevVidFail - failBefore);
    SwhvV2SReturnFunc give = SwhGetV2SReturnFullVideoBufFunc(3);
    give(buf, 0);  // refused before any queue is touched
    EXPECT_EQ(was.RtnClearBufOk, rec->stCnt.RtnClearBufOk);
    give(buf, 2048);
    EXPECT_EQ(was.RtnClearBufOk + 1, rec->stCnt.RtnClearBufOk);
    give(SWHV_GetVidToSwhDirtyBuf(), 2048);
    EXPECT_EQ(was.RtnClearBufFail + 1, rec->stCnt.RtnClearBufFail);
    Unbind(48);

    SWHV_SetSwhvChanNoToS2VInfo(3, 50);  // refused: not a remote channel
    EXPECT_NE(50u, SWHV_GetS2VDataChanInfoByChanNO(3)->udwSwhvChanNo);
    SWHV_SetSwhvChanNoToV2SInfo(3, 50);
    EXPECT_EQ(50u, SWHV_GetV2SDataChanInfoByChanNO(3)->udwSwhvChanNo);
}

TEST(SwhvChanTest, TheSwitchToVideoFreeFunctionReturnsToItsOwnChannel)
{
    InitSwitchOnce();
    ASSERT_EQ(0u, BindRemote(30, 1000));
    SWHV_EMPTY_QUE_S *que = SWHV_GetSwhvToVidEmptyQueueByNo(30);
    u32 len = 2048;
    void *buf = SwhGetEmptyBufFromSwhToVidEmptyQueue(30, &len);
    ASSERT_NE(nullptr, buf);
    const u32 inQueue = que->udwInQueue;
    SwhGetS2VFreeClearVideoBufFunc(30)(buf, 0);  // length 0 refused
    EXPECT_EQ(inQueue, que->udwInQueue);
    SwhGetS2VFreeClearVideoBufFunc(30)(buf, 2048);
    EXPECT_EQ(inQueue + 1, que->udwInQueue);
    Unbind(30);
}

TEST(SwhvChanTest, UnbindingALocalChannelDrainsItsFullBuffers)
{
    InitSwitchOnce();
    const u64 pool = SwhGetVidToSwhBufPoolHandle();
    SWHV_SetSwhvChanNoToV2SInfo(6, 51);
    ASSERT_EQ(0u, BindLocal(51, 1000));
    SWHV_V2S_DATA_CHAN_S *dc = SWHV_GetV2SDataChanInfoByChanNO(6);
    SwhvV2SAllocFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(6);
    for (int i = 0; i < 2; ++i) {
        JVQV_S_MESSAGE m{};
        m.ulParam1 = reinterpret_cast<u64>(alloc(2048));
        ASSERT_EQ(0u, JVQV_q_send(dc->udwFullQueId, &m, sizeof(m), 0));
        ++dc->FQLh;
    }
    EXPECT_EQ(2u, dc->udwChanBalance);
    Unbind(51);
    EXPECT_EQ(0u, dc->FQLh);
    EXPECT_EQ(0u, dc->udwChanBalance);
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(pool));
}

TEST(SwhvChanTest, WritersOnTwoThreadsAndAShrinkKeepEveryBuffer)
{
    InitSwitchOnce();
    const u64 pool = SwhGetVidToSwhBufPoolHandle();
    SWHV_SetSwhvChanNoToV2SInfo(7, 52);
    ASSERT_EQ(0u, BindLocal(52, 100 * 64));
    SwhvV2SAllocFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(7);
    SwhvV2SReturnFunc give = SwhGetV2SReturnFullVideoBufFunc(7);
    std::atomic<bool> stop{ false };
    auto writer = [&] {
        while (!stop.load()) {
            void *b = alloc(1200);
            if (b != nullptr) {
                give(b, 1200);
            }
        }
    };
    std::thread a(writer), b(writer);
    for (int i = 0; i < 200; ++i) {
        const u32 added = SwhAddBuffToEmptyQueue(52, 5);
        ASSERT_LT(added, 0x8000000u);
        SWHV_EMPTY_QUE_S *que = SWHV_GetVidToSwhvEmptyQueueByNo(7);
        OsSem *sem = SwhGetSwhSem(52);
        ASSERT_EQ(0, OsSemWait(sem));
        que->udwInQueue += added;
        ASSERT_EQ(0, OsSemPost(sem));
        const u32 removed = SwhRemoveBuffFromEmptyQueue(52, 100);
        ASSERT_LT(removed, 0x8000000u);
    }
    stop.store(true);
    a.join();
    b.join();
    SWHV_V2S_DATA_CHAN_S *dc = SWHV_GetV2SDataChanInfoByChanNO(7);
    EXPECT_EQ(0u, dc->udwChanBalance);
    Unbind(52);
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(pool));
}

}  // namespace
