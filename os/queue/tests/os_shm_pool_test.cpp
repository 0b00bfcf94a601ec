// Buffer pools: block layout and size, buffers and their head room, the
// free and data rings, extra data, chains and the pool report.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_queue.h"
#include "queue_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using nuvi::testing::WaitFor;

// Each test makes its pools under one name prefix and records a copy of each handle that TearDown
// must destroy. A test that needs a failed or joined handle calls the init function itself and
// leaves that handle out of the vector.
class PoolTest : public ::testing::Test {
protected:
    const std::string base = qtest::Base("qp");
    std::vector<OsShmQueInfo> pools;

    void TearDown() override
    {
        // Taken by reference because the destroy call gets the address of the recorded handle. A
        // handle whose init failed is recorded with a null pool and skipped here, since destroying
        // such a handle is an error with result -1.
        for (OsShmQueInfo &pool : pools) {
            if (pool.pool != nullptr) {
                EXPECT_EQ(0, OsShmDesotryPool(&pool));
            }
        }
        // Runs after the pools are gone, so a region that outlives its destroy fails the test that
        // made it.
        EXPECT_TRUE(qtest::ShmEntries(base + "_").empty());
    }

    OsShmQueAttr Attr(u32 sizeType, u32 count, const std::string &name = "")
    {
        OsShmQueAttr attr{};
        // An unbounded copy: the name must fit in the attribute with its terminating zero.
        strcpy(attr.name, (name.empty() ? base : name).c_str());
        attr.sizeType = sizeType;
        attr.buffNum = count;
        return attr;
    }

    // Uses EXPECT because a fatal gtest assertion needs a void function. On a failed init it
    // therefore still returns, with a null pool, and the callers have to check for that before
    // they go on.
    OsShmMemPool *Make(u32 sizeType, u32 count)
    {
        OsShmQueAttr attr = Attr(sizeType, count);
        OsShmQueInfo handle{};
        EXPECT_EQ(0, OsShmBuffQueueInit(&attr, &handle));
        pools.push_back(handle);
        return handle.pool;
    }
};

TEST(PoolSizes, SizeTableHasFifteenClasses)
{
    const u32 expected[] = {1024,   2560,   4096,    8192,    16384,   24576,   65536,   131072,
                            262144, 524288, 1048576, 2097152, 4194304, 8388608, 33554432};
    for (u32 c = 0; c < 15; c++) {
        EXPECT_EQ(expected[c], OSMemByteChoose(c)) << c;
    }
    // The first class past the table and the largest u32 give the same all-ones value, so a caller
    // can tell a bad class from a real size.
    EXPECT_EQ(0xffffffffu, OSMemByteChoose(15));
    EXPECT_EQ(0xffffffffu, OSMemByteChoose(0xffffffffu));
}

TEST_F(PoolTest, Class1PoolOf2000HasTheBlockSizeAndFreshBuffersOfferTheirRoom)
{
    OsShmQueAttr attr = Attr(1, 2000);
    OsShmQueInfo handle{};
    ASSERT_EQ(0, OsShmBuffQueueInit(&attr, &handle));
    pools.push_back(handle);
    EXPECT_EQ(1u, handle.sizeType);
    EXPECT_EQ(2000u, handle.buffNum);
    EXPECT_EQ(0u, std::string(handle.name).find(base + "_ashmem#"));
    // One buffer costs 2756 bytes: 2560 of data, a 192-byte header and a 4-byte magic word. 2000
    // of them are 5512000 bytes, and with the fixed 524552 the region has 6036552.
    EXPECT_EQ(2000L * 2756 + 524552, qtest::RegionSize(handle.name));

    OsShmMemPool *pool = handle.pool;
    EXPECT_EQ(2000u, pool->buffNum);
    EXPECT_EQ(2560u, pool->buffSize);
    EXPECT_EQ(2000u, pool->freeQue.buffNum);
    EXPECT_EQ(1, pool->freeQue.active);
    EXPECT_EQ(0, pool->dataQue.active);
    EXPECT_EQ(2000u, OSTestVaildBuffer(pool));

    OsShmBuffer *buffer = OsShmMemAllocBuffer(pool, 0);
    ASSERT_NE(nullptr, buffer);
    // 2560 bytes of block less the 128 of head room leave 2432. The head room lies inside the
    // block and is not added to it.
    EXPECT_EQ(2432u, buffer->dataLen);
    EXPECT_EQ(128, buffer->headRoom);
    EXPECT_EQ(1, buffer->refCnt);
    EXPECT_EQ(OSGetBufferDataMapAddr(pool, buffer), buffer->pData);
    // dataOffset counts from the start of the header table, 524544 bytes into the pool, and not
    // from the pool or from the buffer's own header.
    u8 *area = reinterpret_cast<u8 *>(pool) + 524544 + buffer->dataOffset;
    EXPECT_EQ(area + 128, buffer->pData);
    u32 magic = 0;
    // The magic word takes the four bytes right before the block, so a write that runs off the end
    // of one block lands in the magic word of the next.
    memcpy(&magic, area - 4, 4);
    EXPECT_EQ(0xabcdefbau, magic);
    memset(buffer->pData, 0x5a, buffer->dataLen); /* the whole offered room is ours */
    // With the offered room filled to its last byte the count of valid buffers is still 2000, so
    // dataLen does not reach into a neighbour's magic word.
    EXPECT_EQ(2000u, OSTestVaildBuffer(pool));
    EXPECT_EQ(0, OsShmMemFreeBuffer(pool, buffer));
    EXPECT_EQ(2000u, pool->freeQue.buffNum);
}

TEST_F(PoolTest, HeaderOffsetsFollowTheBlockLayout)
{
    OsShmMemPool *pool = Make(0, 3);
    ASSERT_NE(nullptr, pool);
    // Indexes start at 1. The header of index i is therefore at (i - 1) * 192, and index 0 is free
    // to mean no buffer.
    for (u32 i = 1; i <= 3; i++) {
        OsShmBuffer *buffer = OSGetBufferByIndex(pool, i);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(reinterpret_cast<u8 *>(pool) + 524544 + (i - 1) * 192, reinterpret_cast<u8 *>(buffer));
        EXPECT_EQ(i, buffer->index);
        // The data area follows all three headers, and each block has its magic word before it.
        // For index 2 that is 576 + 1028 + 4 = 1608.
        EXPECT_EQ(3 * 192 + (i - 1) * (1024 + 4) + 4, buffer->dataOffset);
    }
    EXPECT_EQ(nullptr, OSGetBufferByIndex(pool, 0));
    EXPECT_EQ(nullptr, OSGetBufferByIndex(pool, 4));
    EXPECT_EQ(nullptr, OSGetBufferByIndex(nullptr, 1));
}

TEST_F(PoolTest, SeekingMovesWithinTheRoomAndTheHeadRoom)
{
    OsShmMemPool *pool = Make(1, 2);
    ASSERT_NE(nullptr, pool);
    OsShmBuffer *buffer = OsShmMemAllocBuffer(pool, 0);
    ASSERT_NE(nullptr, buffer);
    u8 *fresh = buffer->pData;

    // A backward seek is cut to the head room there is: of the 200 bytes asked for 128 are
    // granted, the result is the signed distance really moved, and dataLen grows by the same
    // amount from 2432 to 2560.
    EXPECT_EQ(-128, OSBufferSeek(buffer, -200));
    EXPECT_EQ(0, buffer->headRoom);
    EXPECT_EQ(2560u, buffer->dataLen);
    EXPECT_EQ(fresh - 128, buffer->pData);
    EXPECT_EQ(0, OSBufferSeek(buffer, -1));
    // INT32_MIN has no positive counterpart in 32 bits, so a limit worked out by negating the
    // request would overflow. With no head room left the answer must still be 0.
    EXPECT_EQ(0, OSBufferSeek(buffer, INT32_MIN));

    // Moving forward trades data for head room one for one: 2560 - 140 = 2420, and the two
    // together still make up the block.
    EXPECT_EQ(140, OSBufferSeek(buffer, 140));
    EXPECT_EQ(140, buffer->headRoom);
    EXPECT_EQ(2420u, buffer->dataLen);
    EXPECT_EQ(OSGetBufferDataMapAddr(pool, buffer), buffer->pData);

    /* The head room is one byte: a reader rebuilds pData from it, so it never wraps. */
    EXPECT_EQ(115, OSBufferSeek(buffer, 1000));
    // From 140 only 115 more fit in the byte, so 1000 is cut to 115. A wrapped value would make a
    // reader compute another pData than the one the writer used.
    EXPECT_EQ(255, buffer->headRoom);
    EXPECT_EQ(OSGetBufferDataMapAddr(pool, buffer), buffer->pData);
    EXPECT_EQ(0, OSBufferSeek(buffer, 1));

    // This variant moves forward only: a negative distance is refused with 0, where OSBufferSeek
    // would have gone back into the head room.
    EXPECT_EQ(0, OsShmMemSeekBuffer(buffer, -10));
    EXPECT_EQ(0, OsShmMemSeekBuffer(buffer, 0));
    // The head room stands at its limit of 255, where no forward seek can succeed. Going back 100
    // to 155 makes room for the 20 that follow.
    EXPECT_EQ(-100, OSBufferSeek(buffer, -100));
    EXPECT_EQ(20, OsShmMemSeekBuffer(buffer, 20));
    EXPECT_EQ(0, OSBufferSeek(nullptr, 5));
    OSFreeBuffer(pool, buffer);
}

TEST_F(PoolTest, SeekingForwardStopsAtTheEndOfTheData)
{
    OsShmMemPool *pool = Make(0, 1);
    ASSERT_NE(nullptr, pool);
    OsShmBuffer *buffer = OsShmMemAllocBuffer(pool, 0);
    ASSERT_NE(nullptr, buffer);
    buffer->dataLen = 50; /* a producer's own length */
    // The limit is the current dataLen and not the size of the block. 80 is cut to 50, which
    // leaves no data and a head room of 128 + 50 = 178.
    EXPECT_EQ(50, OsShmMemSeekBuffer(buffer, 80));
    EXPECT_EQ(0u, buffer->dataLen);
    EXPECT_EQ(178, buffer->headRoom);
    OSFreeBuffer(pool, buffer);
}

TEST_F(PoolTest, InitRefusesBadRequests)
{
    // Each case breaks another limit: the size table ends at class 14, a million blocks of
    // 33554432 bytes are far more than 32 bits can count, and a ring has 65536 places.
    struct Case {
        const char *what;
        u32 sizeType;
        u32 count;
        const char *log;
    } cases[] = {
        {"class 15", 15, 4, "OsShmBuffQueueInit create fail\r\n"},
        {"class 14 with a million buffers", 14, 1000000, "Overflow.\r\n"},
        {"more buffers than a ring holds", 0, 65537, "Overflow.\r\n"},
    };
    for (const Case &c : cases) {
        OsShmQueAttr attr = Attr(c.sizeType, c.count);
        OsShmQueInfo handle{};
        EXPECT_EQ(-1, OsShmBuffQueueInit(&attr, &handle)) << c.what;
        // A refused request leaves the handle without a pool, so a caller may test the pointer and
        // has nothing to destroy.
        EXPECT_EQ(nullptr, handle.pool) << c.what;
        EXPECT_TRUE(qtest::LogHas(c.log)) << c.what;
    }
    OsShmQueAttr attr = Attr(0, 1);
    OsShmQueInfo handle{};
    EXPECT_EQ(-1, OsShmBuffQueueInit(nullptr, &handle));
    EXPECT_EQ(-1, OsShmBuffQueueInit(&attr, nullptr));
    EXPECT_TRUE(qtest::LogHas("OsShmBuffQueueInit NULL\r\n"));
    // Fills the name to its last byte, which leaves no terminating zero. The init has to notice
    // this within the array and must not read on past it.
    memset(attr.name, 'n', sizeof(attr.name));
    EXPECT_EQ(-1, OsShmBuffQueueInit(&attr, &handle));
    EXPECT_TRUE(qtest::LogHas("OsShmBuffQueueInit cpy shmName failed!\r\n"));
    EXPECT_EQ(-1, OsShmDesotryPool(nullptr));
    OsShmQueInfo empty{};
    EXPECT_EQ(-1, OsShmDesotryPool(&empty));
}

TEST_F(PoolTest, JoinerTakesClassAndCountFromThePool)
{
    OsShmQueAttr attr = Attr(2, 6);
    OsShmQueInfo owner{};
    ASSERT_EQ(0, OsShmBuffQueueInit(&attr, &owner));
    pools.push_back(owner);
    // A mark in the shared memory itself. Reading it back through the second mapping proves that
    // the joiner got the same region and not a new one with the same shape.
    strcpy(static_cast<char *>(static_cast<void *>(OSGetBufferByIndex(owner.pool, 1)->extra)), "mark");

    OsShmQueAttr join{};
    strcpy(join.name, owner.name); /* a full name of 31 characters or less */
    ASSERT_LT(strlen(owner.name), sizeof(join.name));
    // Class and count are wrong on purpose. If the join took them from the request, the checks
    // below would see 9 and 1000 where the pool has 2 and 6.
    join.sizeType = 9;
    join.buffNum = 1000;
    OsShmQueInfo joined{};
    ASSERT_EQ(0, OsShmBuffQueueInit(&join, &joined));
    EXPECT_TRUE(qtest::LogHas("OsShmBuffQueueInit shmMemPool success:" + std::string(owner.name)));
    EXPECT_EQ(2u, joined.sizeType);
    EXPECT_EQ(6u, joined.buffNum);
    EXPECT_STREQ(owner.name, joined.name);
    // The same process now has the region mapped at two addresses. Pointers are good for one
    // mapping only, so buffers have to be looked up by index in each.
    EXPECT_NE(owner.pool, joined.pool);
    EXPECT_STREQ("mark", reinterpret_cast<char *>(OSGetBufferByIndex(joined.pool, 1)->extra));
    EXPECT_EQ(6u, joined.pool->freeQue.buffNum); /* joining touched nothing */

    /* The joiner frees the block with its true size. */
    EXPECT_EQ(0, OsShmDesotryPool(&joined));
    // The joiner's destroy already removes the name. The owner's own mapping is still destroyed in
    // TearDown, which expects success although the name is gone by then.
    EXPECT_EQ(-1, qtest::RegionSize(owner.name));
}

TEST_F(PoolTest, AllocationEmptiesTheFreeRingAndFreesRefill)
{
    OsShmMemPool *pool = Make(0, 4);
    ASSERT_NE(nullptr, pool);
    std::vector<OsShmBuffer *> taken;
    for (int i = 0; i < 4; i++) {
        taken.push_back(OsShmMemAllocBuffer(pool, 0));
        ASSERT_NE(nullptr, taken.back());
    }
    // Without waiting, an empty free ring gives null at once and adds one to the pool's failure
    // counter.
    EXPECT_EQ(nullptr, OsShmMemAllocBuffer(pool, 0));
    EXPECT_EQ(1u, pool->allocFail);
    EXPECT_EQ(0u, pool->freeQue.buffNum);

    OsShmBuffer *shared = taken[0];
    // Stands for a second user of the buffer. The first free only takes the count from 2 to 1, and
    // the ring must stay empty until the last user lets go.
    shared->refCnt = 2;
    OSFreeBuffer(pool, shared);
    EXPECT_EQ(1, shared->refCnt);
    EXPECT_EQ(0u, pool->freeQue.buffNum);
    // The shared buffer is at a count of 1 by now, so one free for each of the four is enough to
    // fill the ring again.
    for (OsShmBuffer *buffer : taken) {
        EXPECT_EQ(0, OsShmMemFreeBuffer(pool, buffer));
    }
    EXPECT_EQ(4u, pool->freeQue.buffNum);
    /* A second free of a free buffer changes nothing. */
    EXPECT_EQ(0, OsShmMemFreeBuffer(pool, taken[1]));
    // The count stays at 0 and does not wrap below it. Were the buffer queued twice, two later
    // allocations would be handed the same memory.
    EXPECT_EQ(0, taken[1]->refCnt);
    EXPECT_EQ(4u, pool->freeQue.buffNum);
    EXPECT_EQ(-1, OsShmMemFreeBuffer(nullptr, taken[1]));
    EXPECT_EQ(-1, OsShmMemFreeBuffer(pool, nullptr));
    EXPECT_EQ(nullptr, OsShmMemAllocBuffer(nullptr, 0));
}

// Pages of [from, to) that are resident.
size_t ResidentPages(const u8 *from, const u8 *to)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // mincore wants an address on a page boundary, so the start is rounded down. The first page
    // counted may thus also hold bytes that lie before the range.
    const uintptr_t start = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    // Rounds the end up. With pages of 4096, a range from 0x1ff0 to 0x2010 starts at 0x1000 and
    // gives (0x1010 + 0xfff) / 0x1000 = 2 pages.
    const size_t pages = (reinterpret_cast<uintptr_t>(to) - start + page - 1) / page;
    std::vector<unsigned char> in(pages);
    EXPECT_EQ(0, mincore(reinterpret_cast<void *>(start), pages * page, in.data()));
    size_t n = 0;
    for (unsigned char c : in) {
        // Only the lowest bit of each byte tells whether the page is resident, so the other bits
        // are masked off.
        n += c & 1;
    }
    return n;
}

// A new pool's data pages stay untouched until its buffers are used. In a
// pool set to reuse freed buffers first a freed buffer is the next handed
// out, so a user that takes and frees two at a time keeps to the same few
// pages; a pool as made hands its buffers out in the ring's order. Every
// buffer handed out has its magic word; those never handed out count valid.
TEST_F(PoolTest, ANewPoolTouchesNoDataPagesAndFreedFirstKeepsToTheSameBuffers)
{
    struct Case {
        const char *name;
        bool freedFirst;
    };
    for (const Case &c : {Case{"freed first", true}, Case{"the ring's order", false}}) {
        SCOPED_TRACE(c.name);
        // The pool of the first case stays mapped until TearDown, so both cases have pools under
        // the same base name side by side.
        OsShmMemPool *pool = Make(1, 2000);
        ASSERT_NE(nullptr, pool);
        // Buffers not yet handed out have no head room, so their data address is the start of
        // their block. Four bytes less takes in the first magic word as well.
        const u8 *data = OSGetBufferDataMapAddr(pool, OSGetBufferByIndex(pool, 1)) - 4;
        const u8 *end = OSGetBufferDataMapAddr(pool, OSGetBufferByIndex(pool, 2000)) + 2560;
        // The data area begins right where the last header ends, so a page at its start can be
        // resident because of the headers alone. That is why the limit is not zero.
        EXPECT_LE(ResidentPages(data, end), 2u) << "a new pool wrote over its data area";
        EXPECT_EQ(2000u, OSTestVaildBuffer(pool));
        if (c.freedFirst) {
            ASSERT_EQ(0, OsShmMemReuseFreedFirst(pool));
        }
        // Keeps index 1 out, so the rounds work beside a buffer that never comes back. In the
        // ring's order the first round then takes 2 and 3 and the second begins with 4.
        OsShmBuffer *held = OsShmMemAllocBuffer(pool, 0);  // one kept out throughout
        ASSERT_NE(nullptr, held);
        std::vector<OsShmBuffer *> firsts;
        for (int round = 0; round < 500; ++round) {
            OsShmBuffer *a = OsShmMemAllocBuffer(pool, 0);
            OsShmBuffer *b = OsShmMemAllocBuffer(pool, 0);
            ASSERT_NE(nullptr, a);
            ASSERT_NE(nullptr, b);
            firsts.push_back(a);
            memset(a->pData, 1, a->dataLen);
            memset(b->pData, 2, b->dataLen);
            // The order matters: b goes back first and a last, so when freed buffers are reused
            // first, a is on top again and each round starts with the same buffer.
            EXPECT_EQ(0, OsShmMemFreeBuffer(pool, b));
            EXPECT_EQ(0, OsShmMemFreeBuffer(pool, a));
        }
        if (c.freedFirst) {
            EXPECT_EQ(std::vector<OsShmBuffer *>(500, firsts[0]), firsts);
            // Three blocks of 2564 bytes with their magic words were in use, which is less than 8
            // KB, so six pages leave some slack for blocks that straddle page borders.
            EXPECT_LE(ResidentPages(data, end), 6u) << "500 rounds of two buffers walked through the pool";
        } else {
            EXPECT_EQ(OSGetBufferByIndex(pool, 4), firsts[1]) << "not the ring's order";
            // 500 rounds take 1000 different buffers here, because the freed ones queue up behind
            // those still unused. At 2564 bytes each that is about 626 pages of 4096.
            EXPECT_GT(ResidentPages(data, end), 500u);
        }
        EXPECT_EQ(2000u, OSTestVaildBuffer(pool));
        EXPECT_EQ(0, OsShmMemFreeBuffer(pool, held));
        EXPECT_EQ(2000u, pool->freeQue.buffNum);
    }
    EXPECT_EQ(-1, OsShmMemReuseFreedFirst(nullptr));
}

// A sender writes a multiplex id into the head room and the buffer goes
// back to the pool with it; a later stage reads the bytes right before the
// data as a protected mark. So each buffer is handed out with its head room
// zeroed, whatever its last use left there.
TEST_F(PoolTest, ABufferIsHandedOutWithNothingOfItsLastUseInItsHeadRoom)
{
    OsShmMemPool *pool = Make(1, 2);
    ASSERT_NE(nullptr, pool);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Takes both buffers of the pool, so from the second round on these are the very buffers
        // that the round before left dirty.
        OsShmBuffer *got[2] = {OsShmMemAllocBuffer(pool, 0), OsShmMemAllocBuffer(pool, 0)};
        for (OsShmBuffer *b : got) {
            ASSERT_NE(nullptr, b);
            ASSERT_EQ(OS_SHM_BUFF_HEAD_ROOM, b->headRoom);
            const std::vector<u8> head(b->pData - b->headRoom, b->pData);
            EXPECT_EQ(std::vector<u8>(OS_SHM_BUFF_HEAD_ROOM, 0), head);
            // As a send under multiplex id 3 leaves it, a header before that.
            memset(b->pData - b->headRoom, 0xa5, b->headRoom);
            // Moves pData two bytes back and leaves a head room of 126. The next round expects the
            // full head room again, so allocation must reset the position as well as the bytes.
            ASSERT_EQ(-2, OSBufferSeek(b, -2));
            b->pData[0] = 0x00;
            b->pData[1] = 0x03;
            EXPECT_EQ(0, OsShmMemFreeBuffer(pool, b));
        }
    }
}

// Under AddressSanitizer a buffer's block is poisoned from its free until
// it is handed out again, whole, so a read or write through a pointer kept
// after the free is reported where it happens; a buffer still shared is
// not. The pool's own set-up (every block starts in the free ring) counts.
TEST_F(PoolTest, AFreedBufferIsPoisonedUntilItIsHandedOutAgain)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs AddressSanitizer";
#else
    OsShmMemPool *pool = Make(1, 3);
    ASSERT_NE(nullptr, pool);
    const u32 size = pool->buffSize;
    // A fresh buffer has no head room: its data address is its block.
    auto block = [&](u32 index) { return OSGetBufferDataMapAddr(pool, OSGetBufferByIndex(pool, index)); };
    // The sanitizer call returns the first poisoned address in the range, or null when none is.
    // Its parameter is not const, hence the cast.
    auto poisoned = [](const u8 *from, u32 len) { return __asan_region_is_poisoned(const_cast<u8 *>(from), len); };
    for (u32 i = 1; i <= 3; i++) {
        SCOPED_TRACE(i);
        // AddressSanitizer tracks memory in units of 8 bytes, and a block's edge can share a unit
        // with the magic word beside it. The check therefore leaves out 8 bytes at either end.
        EXPECT_NE(nullptr, poisoned(block(i) + 8, size - 16)) << "a fresh buffer is open";
    }
    OsShmBuffer *a = OsShmMemAllocBuffer(pool, 0);
    ASSERT_NE(nullptr, a);
    // A handed-out buffer has head room, so the start of its block has to be worked back from
    // pData. It is kept because it is needed after the free.
    u8 *start = a->pData - a->headRoom;
    EXPECT_EQ(nullptr, poisoned(start + 8, size - 16)) << "a handed-out buffer is closed";
    memset(a->pData, 0x5a, a->dataLen);

    a->refCnt = 2;  // shared: the first free leaves it open
    EXPECT_EQ(0, OsShmMemFreeBuffer(pool, a));
    EXPECT_EQ(nullptr, poisoned(start + 8, size - 16));
    EXPECT_EQ(0, OsShmMemFreeBuffer(pool, a));
    // Getting back the first address asked for means that the poison starts right there. A null
    // here would mean an open block, a later address a gap at its start.
    EXPECT_EQ(start + 8, poisoned(start + 8, size - 16));
    EXPECT_EQ(start + size / 2, poisoned(start + size / 2, 8)) << "its middle";
    // The write runs in the child process of the death test, so the report ends that child and the
    // test itself goes on.
    EXPECT_DEATH(a->pData[0] = 1, "use-after-poison");

    // Handed out again (the ring's order: the other two first), open again.
    std::vector<OsShmBuffer *> all;
    for (int i = 0; i < 3; i++) {
        all.push_back(OsShmMemAllocBuffer(pool, 0));
        ASSERT_NE(nullptr, all.back());
        EXPECT_EQ(nullptr, poisoned(all.back()->pData, all.back()->dataLen)) << i;
    }
    // The freed buffer went to the end of the ring, behind indexes 2 and 3, so it has to come out
    // third.
    EXPECT_EQ(a, all.back());
    for (OsShmBuffer *b : all) {
        EXPECT_EQ(0, OsShmMemFreeBuffer(pool, b));
    }
#endif
}

TEST_F(PoolTest, WaitingAllocationGetsTheNextFreedBuffer)
{
    OsShmMemPool *pool = Make(0, 1);
    ASSERT_NE(nullptr, pool);
    OsShmBuffer *only = OsShmMemAllocBuffer(pool, 0);
    ASSERT_NE(nullptr, only);
    OsShmBuffer *got = nullptr;
    std::atomic<bool> done{false};
    // got is a plain pointer that the waiter writes, so the test thread reads it only after the
    // join.
    std::thread waiter([&] {
        /* Each try waits once; a wake without a buffer gives null and it tries again. */
        while ((got = OsShmMemAllocBuffer(pool, 1)) == nullptr) {
        }
        done = true;
    });
    // May run before the waiter sleeps or after. Both must work: a free that comes early is found
    // in the ring, a later one has to wake the waiter.
    OSFreeBuffer(pool, only);
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    waiter.join();
    EXPECT_EQ(only, got);
    OSFreeBuffer(pool, got);
}

TEST_F(PoolTest, DataRingTakesOnlyUnsharedBuffersOfAnActiveRing)
{
    OsShmMemPool *pool = Make(0, 4);
    ASSERT_NE(nullptr, pool);
    OsShmBuffer *buffer = OsShmMemAllocBuffer(pool, 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(-1, OsShmQueueWrite(pool, buffer)); /* inactive when made */
    EXPECT_TRUE(qtest::LogHas("OSWriteBufferQue PQX_ERROR\r\n"));
    ASSERT_EQ(0, OsShmActivateQueue(pool, 1));

    // Stands for a second holder. A shared buffer is refused, and the refused write must leave the
    // ring's count as it was.
    buffer->refCnt = 2;
    EXPECT_EQ(-1, OsShmQueueWrite(pool, buffer));
    EXPECT_EQ(0u, pool->dataQue.buffNum);
    buffer->refCnt = 1;
    ASSERT_EQ(0, OsShmQueueWrite(pool, buffer));
    EXPECT_EQ(1u, pool->dataQue.buffNum);

    // This and the next two fields are spoiled while the buffer sits in the ring, to show that the
    // read does not rely on them: it rebuilds pData from the offset and head room, links the node
    // to itself and clears the chain word.
    buffer->pData = nullptr; /* as a pointer of another process would be useless here */
    buffer->node.next = nullptr;
    buffer->chainWord = 7;
    OsShmBuffer *read = OsShmQueueRead(pool, 0);
    ASSERT_EQ(buffer, read);
    EXPECT_EQ(OSGetBufferDataMapAddr(pool, read), read->pData);
    EXPECT_EQ(&read->node, read->node.next);
    EXPECT_EQ(&read->node, read->node.head);
    EXPECT_EQ(0u, read->chainWord);
    EXPECT_EQ(nullptr, OsShmQueueRead(pool, 0));
    EXPECT_EQ(-1, OsShmQueueWrite(nullptr, buffer));
    OSFreeBuffer(pool, read);
}

TEST_F(PoolTest, RingHoldsAtMost65536Entries)
{
    OsShmMemPool *pool = Make(0, 1);
    ASSERT_NE(nullptr, pool);
    // Looked up by index and never allocated. The ring-level write has no check on sharing, so one
    // buffer can fill all the places.
    OsShmBuffer *buffer = OSGetBufferByIndex(pool, 1);
    ASSERT_EQ(0, OsShmActivateQueue(pool, 1));
    for (u32 i = 0; i < 65536; i++) {
        ASSERT_EQ(0, OSWriteBufferQue(&pool->dataQue, buffer)) << i;
    }
    EXPECT_EQ(-1, OSWriteBufferQue(&pool->dataQue, buffer));
    EXPECT_EQ(65536u, pool->dataQue.buffNum);
    EXPECT_EQ(buffer, OSReadBufferQue(pool, &pool->dataQue, 0));
    // One entry was read, so there is one free place again, and it is at the start of the array.
    // After this the ring is full once more, which is why 65536 entries come out below.
    EXPECT_EQ(0, OSWriteBufferQue(&pool->dataQue, buffer)); /* the positions wrap */
    u32 count = 0;
    while (OSReadBufferQue(pool, &pool->dataQue, 0) != nullptr) {
        count++;
    }
    EXPECT_EQ(65536u, count);
    EXPECT_EQ(-1, OSWriteBufferQue(nullptr, buffer));
    EXPECT_EQ(-1, OSWriteBufferQue(&pool->dataQue, nullptr));
}

TEST_F(PoolTest, SwitchingTheDataRingOffFreesQueuedBuffersAndWakesReaders)
{
    OsShmMemPool *pool = Make(0, 3);
    ASSERT_NE(nullptr, pool);
    ASSERT_EQ(0, OsShmActivateQueue(pool, 1));
    for (int i = 0; i < 2; i++) {
        OsShmBuffer *buffer = OsShmMemAllocBuffer(pool, 0);
        ASSERT_NE(nullptr, buffer);
        ASSERT_EQ(0, OsShmQueueWrite(pool, buffer));
    }
    ASSERT_EQ(0, OsShmActivateQueue(pool, 0));
    EXPECT_EQ(0u, pool->dataQue.buffNum);
    // Two buffers were queued and one had never left, so all three are free: switching off hands
    // the queued ones back and does not lose them.
    EXPECT_EQ(3u, pool->freeQue.buffNum);

    ASSERT_EQ(0, OsShmActivateQueue(pool, 1));
    std::atomic<bool> returned{false};
    std::atomic<int> tid{0};
    // An address no pool could return, so the null checked at the end must come from the reader's
    // call and not from the initial value.
    OsShmBuffer *got = reinterpret_cast<OsShmBuffer *>(1);
    std::thread reader([&] {
        tid = qtest::ThreadId();
        got = OsShmQueueRead(pool, 1);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return tid.load() != 0; }));
    // Switching off before the reader sleeps would test only the quick way out. The thread id is
    // published first so that this can wait for the real sleep.
    EXPECT_TRUE(qtest::WaitUntilSleeping(tid));
    ASSERT_EQ(0, OsShmActivateQueue(pool, 0));
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
    reader.join();
    EXPECT_EQ(nullptr, got);
    EXPECT_EQ(-1, OsShmActivateQueue(nullptr, 1));
}

TEST_F(PoolTest, ExtraDataKeepsAtMost111Bytes)
{
    OsShmMemPool *pool = Make(0, 1);
    ASSERT_NE(nullptr, pool);
    OsShmBuffer *buffer = OsShmMemAllocBuffer(pool, 0);
    ASSERT_NE(nullptr, buffer);
    u8 data[112];
    for (int i = 0; i < 112; i++) {
        // Starts at 1 so that the first byte is not zero. Otherwise the zero found in the extra
        // area after the refused write would prove nothing.
        data[i] = static_cast<u8>(i + 1);
    }
    // One byte too many is refused as a whole: the result is 0, and the length read back is 0 too,
    // so nothing is cut to fit.
    EXPECT_EQ(0, OsMemBufferWriteExtra(buffer, data, 112));
    u8 *extra = nullptr;
    EXPECT_EQ(0, OsMemBufferGetExtra(buffer, &extra));
    EXPECT_EQ(0, buffer->extra[0]);

    EXPECT_EQ(111, OsMemBufferWriteExtra(buffer, data, 111));
    EXPECT_EQ(111, OsMemBufferGetExtra(buffer, &extra));
    EXPECT_EQ(buffer->extra, extra);
    EXPECT_EQ(0, memcmp(data, extra, 111));

    EXPECT_EQ(-1, OsMemBufferWriteExtra(nullptr, data, 4));
    EXPECT_EQ(-1, OsMemBufferWriteExtra(buffer, nullptr, 4));
    EXPECT_EQ(-1, OsMemBufferGetExtra(buffer, nullptr));
    EXPECT_EQ(-1, OsShmGetMemSize(nullptr));
    buffer->memSize = 77;
    EXPECT_EQ(77, OsShmGetMemSize(buffer));
    OSFreeBuffer(pool, buffer);
}

TEST_F(PoolTest, ChainNeighboursStopAtTheHead)
{
    OsShmMemPool *pool = Make(0, 3);
    ASSERT_NE(nullptr, pool);
    OsShmBuffer *a = OsShmMemAllocBuffer(pool, 0);
    OsShmBuffer *b = OsShmMemAllocBuffer(pool, 0);
    OsShmBuffer *c = OsShmMemAllocBuffer(pool, 0);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(nullptr, OsShmMemGetNextBuffer(a)); /* self-linked after allocation */
    EXPECT_EQ(nullptr, OsShmMemGetPrevBuffer(a));
    /* A user links a frame of three: a is the head, the ring closes on it. */
    a->node.next = &b->node;
    b->node.next = &c->node;
    c->node.next = &a->node;
    a->node.prev = &c->node;
    b->node.prev = &a->node;
    c->node.prev = &b->node;
    b->node.head = &a->node;
    c->node.head = &a->node;
    EXPECT_EQ(b, OsShmMemGetNextBuffer(a));
    EXPECT_EQ(c, OsShmMemGetNextBuffer(b));
    // c's successor is a, the head, so the walk ends there. Without that check a loop over the
    // ring would never stop.
    EXPECT_EQ(nullptr, OsShmMemGetNextBuffer(c));
    EXPECT_EQ(b, OsShmMemGetPrevBuffer(c));
    // Going back stops before the head is returned: b's neighbour is a, so the answer is null.
    // From a itself the step leads to c, the tail, which is no head and is returned.
    EXPECT_EQ(nullptr, OsShmMemGetPrevBuffer(b));
    EXPECT_EQ(c, OsShmMemGetPrevBuffer(a));
    EXPECT_EQ(nullptr, OsShmMemGetNextBuffer(nullptr));
    for (OsShmBuffer *buffer : {a, b, c}) {
        OSFreeBuffer(pool, buffer);
    }
}

TEST_F(PoolTest, ReportOfAFreshPoolLinesUpItsRows)
{
    OsShmMemPool *pool = Make(0, 4);
    ASSERT_NE(nullptr, pool);
    // The report is added behind the text already there, so the array must hold a terminated
    // string before the call.
    char text[1024] = "head|";
    ASSERT_EQ(0, OsShmPrintBufferPool(pool, text, sizeof(text)));
    EXPECT_STREQ("head|"
                 " Pool 2K  : Total = 4     Free = 4 Error = 0 Testok = 4 refBit = 0 refBitOne = 0 \r\n"
                 " DataQueue: Que0  = 0     \r\n"
                 " QueueUsed: Que0  = false \r\n",
                 text);

    OsShmBuffer *one = OsShmMemAllocBuffer(pool, 0);
    OsShmBuffer *two = OsShmMemAllocBuffer(pool, 0);
    // Gives one buffer a count of 3 beside one with a count of 1, so both reference columns of the
    // report come to 1. The two left in the free ring count in neither.
    two->refCnt = 3;
    OsShmActivateQueue(pool, 1);
    EXPECT_EQ(0, OsShmQueueWrite(pool, one));
    text[0] = '\0';
    ASSERT_EQ(0, OsShmPrintBufferPool(pool, text, sizeof(text)));
    EXPECT_NE(nullptr, strstr(text, "Free = 2 ")) << text;
    EXPECT_NE(nullptr, strstr(text, "refBit = 1 refBitOne = 1 ")) << text;
    EXPECT_NE(nullptr, strstr(text, " DataQueue: Que0  = 1 ")) << text;
    EXPECT_NE(nullptr, strstr(text, " QueueUsed: Que0  = ture ")) << text;

    char small[40] = "";
    ASSERT_EQ(0, OsShmPrintBufferPool(pool, small, sizeof(small)));
    // 39 characters and the terminating zero fill the 40 bytes. A cut report still counts as
    // success, so the result does not tell whether all of it fitted.
    EXPECT_EQ(39u, strlen(small)); /* cut at the buffer's end */
    EXPECT_EQ(-1, OsShmPrintBufferPool(pool, text, 0));
    EXPECT_EQ(-1, OsShmPrintBufferPool(nullptr, text, sizeof(text)));
    EXPECT_EQ(-1, OsShmPrintBufferPool(pool, nullptr, sizeof(text)));
}

TEST(TableText, ValuesFormatByKindAndEmptyValuesAreSkipped)
{
    OsUtilStringItem items[] = {
        {"s", OS_UTIL_VALUE_STRING, {.text = "abc"}, nullptr},
        {"u", OS_UTIL_VALUE_UINT, {.uintValue = 42}, "ms"},
        {"h", OS_UTIL_VALUE_HEX, {.uintValue = 255}, ""},
        {"r", OS_UTIL_VALUE_REAL, {.realValue = 2.25}, "%"},
        {"b", OS_UTIL_VALUE_BOOL, {.truth = 0}, nullptr},
        {"i", OS_UTIL_VALUE_INT, {.intValue = -7}, nullptr},
        {"e", OS_UTIL_VALUE_STRING, {.text = ""}, nullptr},
    };
    // Reals get one decimal: 2.25 is exact in binary and lies halfway, so it is rounded to the
    // even digit and gives 2.2. A null unit and an empty one both add nothing.
    const char *expected[] = {"abc", "42ms", "0xff", "2.2%", "false", "-7", ""};
    for (size_t i = 0; i < sizeof(items) / sizeof(items[0]); i++) {
        char out[64];
        EXPECT_EQ(strlen(expected[i]), OSUtilStringGenValue(&items[i], out, sizeof(out))) << i;
        EXPECT_STREQ(expected[i], out) << i;
    }
    // The second row has just the empty item, so it checks that a row without values still prints
    // its header.
    OsUtilStringRow rows[] = {{"T", items, 7}, {"Long", items + 6, 1}};
    EXPECT_EQ(4u, OSUtilStringGetMaxHeader(rows, 2));
    EXPECT_EQ(1u, OSUtilStringMaxNameLen(rows, 2, 0));
    EXPECT_EQ(3u, OSUtilStringMaxValueLen(rows, 2, 0)); /* the empty value of row 2 does not count */
    char text[256] = "";
    OSUtilStringCatFmtString(text, sizeof(text), rows, 2);
    // Headers are padded to the longest, which is why T has three spaces before its colon. The
    // item e appears in neither row because its value is empty.
    EXPECT_STREQ(" T   : s = abc u = 42ms h = 0xff r = 2.2% b = false i = -7 \r\n Long: \r\n", text);

    char cat[8] = "ab";
    EXPECT_EQ(3u, OSUtilStringCat(cat, sizeof(cat), "%d", 123));
    EXPECT_STREQ("ab123", cat);
    // Seven characters fit beside the terminating zero and five are used, so only two of the three
    // are added. The result counts what was added and not what was asked for.
    EXPECT_EQ(2u, OSUtilStringCat(cat, sizeof(cat), "%s", "xyz"));
    EXPECT_STREQ("ab123xy", cat);
    EXPECT_EQ(0u, OSUtilStringCat(cat, sizeof(cat), "%s", "z"));
}

}  // namespace
