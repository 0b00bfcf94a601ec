// The switch's ring, pools and empty queues, called directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "swhv_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using swtest::DrainPool;
using swtest::InitSwitchOnce;
using swtest::Refill;

// The wrap point goes with each send and receive, and a call answers 0 when it was done and 1 when
// it was refused. An empty ring, a full ring, a null queue, a null output and a wrap point of 0
// all end in that same 1, so a caller can't tell them apart by the answer.
TEST(SwhvRingTest, KeepsOrderAcrossTheWrapAndRefusesWhatItCannotHold)
{
    EXPECT_EQ(nullptr, CreateBiDirQueue(0));
    BiDirQueue *q = CreateBiDirQueue(4);
    ASSERT_NE(nullptr, q);
    u64 out = 0;
    EXPECT_EQ(1u, BqRecvFromHead(q, &out, 4));  // empty
    EXPECT_EQ(1u, BqSendToTail(q, 1, 0));       // no wrap point
    EXPECT_EQ(1u, BqSendToTail(nullptr, 1, 4));
    EXPECT_EQ(1u, BqRecvFromHead(q, nullptr, 4));
    // Each round fills the four slots and empties them again with values of its own: 0 to 3, 10 to
    // 13, then 20 to 23. An item left in a slot from an earlier round would come out as a wrong
    // value.
    for (u64 round = 0; round < 3; ++round) {
        for (u64 i = 0; i < 4; ++i) {
            EXPECT_EQ(0u, BqSendToTail(q, round * 10 + i, 4));
        }
        // The refused 99 must leave no trace: the four receives after it still have to give the
        // round's own values in order.
        EXPECT_EQ(1u, BqSendToTail(q, 99, 4));  // full
        for (u64 i = 0; i < 4; ++i) {
            ASSERT_EQ(0u, BqRecvFromHead(q, &out, 4));
            EXPECT_EQ(round * 10 + i, out);
        }
    }
    EXPECT_EQ(0u, DeleteBiDirQueue(q));
    EXPECT_EQ(1u, DeleteBiDirQueue(nullptr));
}

TEST(SwhvRingTest, NeverHoldsMoreThanItsWrapPoint)
{
    // A capacity above the wrap point would overwrite the oldest items.
    BiDirQueue *q = CreateBiDirQueue(5);
    ASSERT_NE(nullptr, q);
    for (u64 i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, BqSendToTail(q, i, 3));
    }
    // Capacity 5 would have room for two more items, but the three sent already fill the ring up
    // to wrap point 3.
    EXPECT_EQ(1u, BqSendToTail(q, 3, 3));
    // The item expected next is 0, so the output starts at 9; otherwise a receive that wrote
    // nothing would pass unnoticed.
    u64 out = 9;
    ASSERT_EQ(0u, BqRecvFromHead(q, &out, 3));
    EXPECT_EQ(0u, out);
    EXPECT_EQ(0u, DeleteBiDirQueue(q));
}

TEST(SwhvPoolTest, CreateRefusesBadSizesAndQueuesEveryBufferInOrder)
{
    // Each row has one bad value beside a usable one, apart from the size of 2000, which is
    // refused with a count that is fine.
    struct Case {
        int count;
        u32 size;
    } bad[] = { { 10, 2000 }, { 0, 128 }, { 10, 0 }, { -1, 128 } };
    for (const Case &c : bad) {
        EXPECT_EQ(nullptr, SWHV_CreateQueue(c.count, c.size, nullptr)) << c.count << " " << c.size;
    }
    void *block = nullptr;
    SWHV_BUF_POOL_S *pool = SWHV_CreateQueue(3, 256, &block);
    ASSERT_NE(nullptr, pool);
    ASSERT_NE(nullptr, block);
    // The buffers lie back to back in one block and are queued by address, so the items are the
    // block plus 0, 256 and 512. The count given at creation, 3, serves as the ring's wrap point.
    for (int i = 0; i < 3; ++i) {
        u64 item = 0;
        ASSERT_EQ(0u, BqRecvFromHead(pool->pQue, &item, 3));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) + 256u * static_cast<unsigned>(i), item);
    }
    // Pools live for the process; this one the test made, and frees.
    std::free(block);
    // The ring is reached through the pool record, so it has to be deleted before that record is
    // freed.
    EXPECT_EQ(0u, DeleteBiDirQueue(pool->pQue));
    std::free(pool);
}

TEST(SwhvPoolTest, HandsOutEachPoolsBuffersWithTheirLengthsUntilEmpty)
{
    InitSwitchOnce();
    int len = 0;
    // The pool holds two buffers, so the test takes both to see the third call come back null. The
    // call also writes the buffer length through its argument.
    void *a = SWHV_GetBufForH263PlusVsH263Chan(&len);
    EXPECT_EQ(270080, len);
    void *b = SWHV_GetBufForH263PlusVsH263Chan(&len);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, SWHV_GetBufForH263PlusVsH263Chan(&len));  // two in all
    // Both go back before the foreign buffer is offered, so that the pool has no free place for
    // it.
    EXPECT_EQ(0u, SWHV_ReturnBufForH263PlusVsH263Chan(a));
    EXPECT_EQ(0u, SWHV_ReturnBufForH263PlusVsH263Chan(b));
    static char foreign[16];
    EXPECT_EQ(1u, SwhReturnBufToBufPool(SwhGetH263PlusVsH263BufPoolHandle(), foreign));  // full
    EXPECT_EQ(1u, SWHV_ReturnBufForH263PlusVsH263Chan(nullptr));

    void *e = SWHV_GetBufForSECEChan(&len);
    EXPECT_EQ(11264, len);
    EXPECT_EQ(0u, SWHV_ReturnBufForSECEChan(e));
    EXPECT_EQ(nullptr, SWHV_GetBufForSECDChan(nullptr));
    void *d = SWHV_GetBufForSECDChan(&len);
    EXPECT_EQ(204800, len);
    EXPECT_EQ(0u, SWHV_ReturnBufForSECDChan(d));
    void *p = nullptr;
    // A take without a place for the length is refused as a whole; the same call with one then
    // succeeds.
    EXPECT_EQ(1u, SWHV_SECGetEmptyBufForSECD(0, &p, nullptr));
    ASSERT_EQ(0u, SWHV_SECGetEmptyBufForSECD(0, &p, &len));
    EXPECT_EQ(2048, len);
    EXPECT_EQ(0u, SWHV_ReturnBufForSECD(0, p, len));
    EXPECT_EQ(1u, SWHV_ReturnBufForSECD(0, nullptr, len));
    // The pools are shared by the tests that run in one process, and a later test expects this
    // same 600, so what was taken has to be back by here.
    EXPECT_EQ(600u, SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle()));

    // Foreign and null handles.
    EXPECT_EQ(nullptr, SwhGetEmptyBufFromBufPool(0));
    EXPECT_EQ(nullptr, SwhGetEmptyBufFromBufPool(reinterpret_cast<u64>(foreign)));
    // A null handle or a null buffer answers 0x8000007, while a handle that points to something
    // other than a pool answers 1.
    EXPECT_EQ(0x8000007u, SwhReturnBufToBufPool(0, foreign));
    EXPECT_EQ(0x8000007u, SwhReturnBufToBufPool(SwhGetSecBufPoolHandle(), nullptr));
    EXPECT_EQ(1u, SwhReturnBufToBufPool(reinterpret_cast<u64>(foreign), foreign));
    EXPECT_EQ(nullptr, SwhGetBufPoolSemIdByHandle(0));
}

TEST(SwhvRingTest, AnItemSentToTheHeadIsTakenNextAcrossTheWrap)
{
    BiDirQueue *q = CreateBiDirQueue(3);
    ASSERT_NE(nullptr, q);
    u64 out = 0;
    EXPECT_EQ(0u, BqSendToTail(q, 1, 3));
    EXPECT_EQ(0u, BqSendToHead(q, 2, 3));  // before the head at slot 0: wraps to slot 2
    EXPECT_EQ(0u, BqSendToHead(q, 3, 3));
    EXPECT_EQ(1u, BqSendToHead(q, 4, 3));  // full
    EXPECT_EQ(1u, BqSendToHead(nullptr, 4, 3));
    // Item 1 went to slot 0, item 2 wrapped to slot 2 and item 3 went before it to slot 1. Reading
    // from the head therefore visits slots 1, 2 and 0 and gives 3, 2, 1.
    for (u64 want : {3u, 2u, 1u}) {
        ASSERT_EQ(0u, BqRecvFromHead(q, &out, 3));
        EXPECT_EQ(want, out);
    }
    EXPECT_EQ(0u, DeleteBiDirQueue(q));
}

// Whether the buffer is closed to access: poisoned under AddressSanitizer
// (its first bytes and its last); without it nothing is ever closed.
bool Closed(void *buf, size_t len)
{
#if defined(__SANITIZE_ADDRESS__)
    u8 *p = static_cast<u8 *>(buf);
    // Both probes must be poisoned, so a buffer closed at one end counts as open. They sit a
    // little inside the buffer: for a length of 2048 they are offsets 8 and 2039. A length below 9
    // would put the second one before the buffer.
    return __asan_address_is_poisoned(p + 8) != 0 && __asan_address_is_poisoned(p + len - 9) != 0;
#else
    (void)buf;
    (void)len;
    return false;
#endif
}

// What Closed is expected to say of a waiting buffer in this build. Comparing against it lets one
// test body serve both builds: without AddressSanitizer both sides are false.
constexpr bool kPoisons =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// A buffer given back is the next one taken, from a pool and from a data
// channel's empty queue alike: a stream that takes and gives back one buffer
// at a time keeps using the same one, so the pages in use stay few. Under
// AddressSanitizer a buffer is closed while it waits, so a touch after the
// give-back is reported.
TEST(SwhvPoolTest, AGivenBackBufferIsTheNextTaken)
{
    InitSwitchOnce();
    // The take and give members are plain function pointers, so the lambdas put in them can't
    // capture anything; that is why channel number 6 is written out inside them.
    struct Case {
        const char *name;
        void *(*take)();
        u32 (*give)(void *);
        size_t len;
    };
    const Case cases[] = {
        { "switch-to-video pool", [] { return SwhGetEmptyBufFromBufPool(SwhGetSwhToVidBufPoolHandle()); },
          [](void *b) { return SwhReturnBufToBufPool(SwhGetSwhToVidBufPoolHandle(), b); }, SWHV_BUF_LEN },
        { "FEC pool", [] { return SwhGetEmptyBufFromBufPool(SwhGetSecBufPoolHandle()); },
          [](void *b) { return SwhReturnBufToBufPool(SwhGetSecBufPoolHandle(), b); }, SWHV_SEC_POOL_LEN },
        { "remote channel 6",
          [] {
              // The length is both input and output: the wanted size goes in, and the size of the
              // buffer handed out comes back.
              u32 len = 100;
              return SwhGetEmptyBufFromSwhToVidEmptyQueue(6, &len);
          },
          [](void *b) { return SwhReturnBufToSwhtoVidEmptyQueue(6, b); }, SWHV_BUF_LEN },
    };
    // The third case takes from channel 6's own queue, which has to be bound before the loop first
    // calls its take function.
    ASSERT_EQ(0u, swtest::BindRemote(6, 1000));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        void *first = c.take();
        ASSERT_NE(nullptr, first);
        EXPECT_FALSE(Closed(first, c.len));
        for (int round = 0; round < 5; ++round) {
            ASSERT_EQ(0u, c.give(first));
            // This is the moment between give and take, when the buffer waits in its pool or
            // queue; the checks on either side of it expect an open buffer.
            EXPECT_EQ(kPoisons, Closed(first, c.len)) << "round " << round;
            void *again = c.take();
            EXPECT_EQ(first, again) << "round " << round;
            EXPECT_FALSE(Closed(again, c.len)) << "round " << round;
            // Go on with the buffer really in hand, so that after a mismatch the next give still
            // returns what was taken.
            first = again;
        }
        EXPECT_EQ(0u, c.give(first));
    }
    // The bound queue holds buffers that came from the switch-to-video pool, so the count of 2000
    // can be reached only after the unbind.
    swtest::Unbind(6);
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(SwhGetSwhToVidBufPoolHandle()));
    EXPECT_EQ(600u, SwhGetBufPoolFreeCount(SwhGetSecBufPoolHandle()));
}

TEST(SwhvPoolTest, TheDirtyBufferIsANoOpForThePoolAndRefusedByAQueue)
{
    InitSwitchOnce();
    void *dirty = SWHV_GetVidToSwhDirtyBuf();
    ASSERT_NE(nullptr, dirty);
    // The answer 0 alone would look like an ordinary give-back; the unchanged free count shows
    // that the dirty buffer was not put among the pool's own.
    const u32 before = SwhGetBufPoolFreeCount(SwhGetVidToSwhBufPoolHandle());
    EXPECT_EQ(0u, SwhReturnBufToBufPool(SwhGetVidToSwhBufPoolHandle(), dirty));
    EXPECT_EQ(before, SwhGetBufPoolFreeCount(SwhGetVidToSwhBufPoolHandle()));
    EXPECT_EQ(1u, SwhReturnBufToVidtoSwhEmptyQueue(0, dirty));
}

TEST(SwhvEmptyQueueTest, OwnsWhatThePoolCouldGiveAndRefusesBadArguments)
{
    InitSwitchOnce();
    const u64 pool = SwhGetSwhToVidBufPoolHandle();
    std::vector<void *> out = DrainPool(pool, 12);
    u64 queue = 0;
    // Thirty buffers are asked for and twelve are left. The call answers how many it got, and the
    // ring's capacity becomes 12 rather than 30, so the queue counts as full with what it owns.
    EXPECT_EQ(12u, SwhInitSwh2VidEmptyQueue(&queue, 30, 40));
    ASSERT_NE(0u, queue);
    EXPECT_EQ(12, reinterpret_cast<BiDirQueue *>(queue)->capacity);
    u64 none = 0;
    // Getting no buffer at all is an error, unlike getting fewer than asked for, and the caller's
    // handle stays 0.
    EXPECT_EQ(0x8000008u, SwhInitSwh2VidEmptyQueue(&none, 5, 41));  // the pool is dry
    EXPECT_EQ(0u, none);
    // Give the twelve back and the rest.
    for (u64 item = 0; BqRecvFromHead(reinterpret_cast<BiDirQueue *>(queue), &item, SWHV_QUEUE_WRAP) == 0;) {
        // The queue's twelve join the ones DrainPool took, so that one Refill restores the whole
        // pool.
        out.push_back(reinterpret_cast<void *>(item));
    }
    Refill(pool, out);
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(pool));

    EXPECT_EQ(0x8000001u, SwhInitSwh2VidEmptyQueue(nullptr, 5, 0));
    EXPECT_EQ(0x8000000u, SwhInitSwh2VidEmptyQueue(&none, 0, 0));
    // The last argument is a channel number, and each direction has its own range: 45 is refused
    // for switch-to-video, 44 and 57 for video-to-switch.
    EXPECT_EQ(0x8000002u, SwhInitSwh2VidEmptyQueue(&none, 5, 45));
    EXPECT_EQ(0x8000002u, SwhInitVid2SwhEmptyQueue(&none, 5, 44));
    EXPECT_EQ(0x8000002u, SwhInitVid2SwhEmptyQueue(&none, 5, 57));
}

TEST(SwhvEmptyQueueTest, TakesServeUpTo2048BytesAndCountRefusals)
{
    InitSwitchOnce();
    ASSERT_EQ(0u, swtest::BindRemote(7, 1000));
    SWHV_EMPTY_QUE_S *que = SWHV_GetSwhvToVidEmptyQueueByNo(7);
    ASSERT_NE(nullptr, que);
    // Read after the bind and before the first take, as the level to which the queue must return.
    const u32 inQueue = que->udwInQueue;
    u32 len = 2049;
    EXPECT_EQ(nullptr, SwhGetEmptyBufFromSwhToVidEmptyQueue(7, &len));
    EXPECT_EQ(1u, que->udwRefused);
    len = 100;
    void *buf = SwhGetEmptyBufFromSwhToVidEmptyQueue(7, &len);
    ASSERT_NE(nullptr, buf);
    // The caller asked for 100 bytes and is told 2048, the full size of the buffer. The earlier
    // request for 2049 was one byte too many and was booked as a refusal, not as a take.
    EXPECT_EQ(2048u, len);
    EXPECT_EQ(inQueue - 1, que->udwInQueue);
    EXPECT_EQ(1u, que->udwTakes);
    EXPECT_EQ(nullptr, SwhGetEmptyBufFromSwhToVidEmptyQueue(7, nullptr));
    EXPECT_EQ(nullptr, SwhGetEmptyBufFromSwhToVidEmptyQueue(45, &len));
    EXPECT_EQ(0u, SwhReturnBufToSwhtoVidEmptyQueue(7, buf));
    EXPECT_EQ(inQueue, que->udwInQueue);
    EXPECT_EQ(1u, SwhReturnBufToSwhtoVidEmptyQueue(7, nullptr));
    swtest::Unbind(7);
    // A give-back after the queue went goes straight to the pool.
    const u32 before = SwhGetBufPoolFreeCount(SwhGetSwhToVidBufPoolHandle());
    // The record can still be read after the unbind. Its count of late returns may already stand
    // above 0, so the test compares the difference.
    const u32 lateBefore = que->udwLateReturns;
    // With the queue gone, a buffer taken from the pool plays the part of one that was still lent
    // out when the channel was unbound.
    void *late = SwhGetEmptyBufFromBufPool(SwhGetSwhToVidBufPoolHandle());
    EXPECT_EQ(0u, SwhReturnBufToSwhtoVidEmptyQueue(7, late));
    EXPECT_EQ(1u, que->udwLateReturns - lateBefore);
    EXPECT_EQ(before, SwhGetBufPoolFreeCount(SwhGetSwhToVidBufPoolHandle()));
}

TEST(SwhvEmptyQueueTest, ShrinkKeepsTheMinimumAndGrowAddsFromThePool)
{
    InitSwitchOnce();
    const u64 pool = SwhGetSwhToVidBufPoolHandle();
    // A bind gives one buffer for each 64 of band, so 40 * 64 makes a queue of 40.
    ASSERT_EQ(0u, swtest::BindRemote(3, 40 * 64));
    BiDirQueue *ring = reinterpret_cast<BiDirQueue *>(SWHV_GetSwhvToVidEmptyQueueByNo(3)->udwQueue);
    ASSERT_EQ(40, ring->capacity);
    // The answer is the number of buffers released: 40 less the 10 kept is 30. The pool of 2000
    // then lacks just those 10.
    EXPECT_EQ(30u, SwhRemoveBuffFromEmptyQueue(3, 5));  // kept length raised to 10
    EXPECT_EQ(10, ring->capacity);
    EXPECT_EQ(1990u, SwhGetBufPoolFreeCount(pool));
    EXPECT_EQ(6u, SwhAddBuffToEmptyQueue(3, 6));
    EXPECT_EQ(16, ring->capacity);
    EXPECT_EQ(16, ring->count);
    EXPECT_EQ(0x8000002u, SwhAddBuffToEmptyQueue(57, 1));
    EXPECT_EQ(0x8000000u, SwhAddBuffToEmptyQueue(3, 2000));
    EXPECT_EQ(0x8000007u, SwhAddBuffToEmptyQueue(4, 1));  // not bound
    EXPECT_EQ(0x8000002u, SwhRemoveBuffFromEmptyQueue(57, 1));
    EXPECT_EQ(0x8000000u, SwhRemoveBuffFromEmptyQueue(3, 2000));
    EXPECT_EQ(0x8000007u, SwhRemoveBuffFromEmptyQueue(4, 1));
    // The caller books the growth on the record, as the band update does.
    SWHV_GetSwhvToVidEmptyQueueByNo(3)->udwInQueue += 6;
    // The pool is whole again only if the six added buffers go back together with the ten that
    // were kept.
    swtest::Unbind(3);
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(pool));
}

TEST(SwhvEmptyQueueTest, AShrinkBooksLentOutBuffersThatThenGoToThePool)
{
    InitSwitchOnce();
    const u64 pool = SwhGetVidToSwhBufPoolHandle();
    ASSERT_EQ(0u, swtest::BindLocal(50, 30 * 64));  // data channel 5
    SWHV_SetSwhvChanNoToV2SInfo(5, 50);
    SwhvV2SAllocFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(5);
    SwhvV2SReturnFunc give = SwhGetV2SReturnFullVideoBufFunc(5);
    std::vector<void *> lent;
    // Lending 26 of the 30 leaves 4 in the queue, so a later shrink by 10 can't be met from the
    // queue alone.
    for (int i = 0; i < 26; ++i) {
        lent.push_back(alloc(2048));
        ASSERT_NE(nullptr, lent.back());
    }
    SWHV_V2S_DATA_CHAN_S *dc = SWHV_GetV2SDataChanInfoByChanNO(5);
    const u32 okBefore = SWHV_GetSwhvChanInfoByChanNo(50)->stCnt.RtnClearBufOk;
    EXPECT_EQ(26u, dc->udwChanBalance);
    EXPECT_EQ(26u, dc->stEmptyQue.udwQueueBalance);
    const u32 poolBefore = SwhGetBufPoolFreeCount(pool);
    // Keep 20 of 30: the 4 in hand go now, 6 lent-out ones are booked.
    EXPECT_EQ(10u, SwhRemoveBuffFromEmptyQueue(50, 20));
    EXPECT_EQ(poolBefore + 4, SwhGetBufPoolFreeCount(pool));
    EXPECT_EQ(20u, dc->stEmptyQue.udwQueueBalance);
    EXPECT_EQ(20, reinterpret_cast<BiDirQueue *>(dc->stEmptyQue.udwQueue)->capacity);
    // The first six give-backs settle what the shrink booked: they go on to the pool, which makes
    // 4 + 6 = 10 there, and the queue stays empty.
    for (int i = 0; i < 6; ++i) {
        give(lent[static_cast<size_t>(i)], 100);
    }
    EXPECT_EQ(poolBefore + 10, SwhGetBufPoolFreeCount(pool));
    EXPECT_EQ(20u, dc->udwChanBalance);
    EXPECT_EQ(0u, dc->stEmptyQue.udwInQueue);
    // Nothing is booked any more, so the other 20 return to the queue and fill it to its new
    // capacity, bringing both balances to 0.
    for (size_t i = 6; i < lent.size(); ++i) {
        give(lent[i], 100);
    }
    EXPECT_EQ(20u, dc->stEmptyQue.udwInQueue);
    EXPECT_EQ(0u, dc->udwChanBalance);
    EXPECT_EQ(0u, dc->stEmptyQue.udwQueueBalance);
    // A give-back counts as good whichever way the buffer went: 6 to the pool and 20 to the queue.
    EXPECT_EQ(okBefore + 26, SWHV_GetSwhvChanInfoByChanNo(50)->stCnt.RtnClearBufOk);
    swtest::Unbind(50);
    EXPECT_EQ(2000u, SwhGetBufPoolFreeCount(pool));
}

}  // namespace
