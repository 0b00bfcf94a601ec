// RTP buffers and queues over a real queue map of this process: the pool's
// life and reference count, fresh buffers, shared and deep copies, seek and
// rewind, side information, queue writes and reads with their counters,
// lengths that run past a block, and several threads sharing the pool.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_log.h"
#include "rtp_buffer.h"
#include "rtp_test_env.h"

namespace {

// Each test gets a fresh fixture that makes a uniquely named queue map and, in RtpBufferPool, a
// pool of this many buffers. The tests take buffers, change or queue them and must free every one,
// because TearDown expects the free count back at 64 before it detaches. The pool's own id serves
// as the queue id in the read and write tests. Counters are compared with a snapshot taken at the
// start of a test, so what earlier tests added does not matter.
const u32 kBuffers = 64;

// Initialising a global makes the registration run before main starts the tests. The test
// framework owns the environment and deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new rtp_test::LogEnvironment);

// Gives 0 when the queue information cannot be read, so a check for 64 also fails if the pool is
// gone. The count lies in shared memory that other threads change, hence the atomic load.
u32 FreeInPool()
{
    OsShmQueInfo info{};
    if (OSShmAdvancedGetQueinfoByID(RtpApiGetBufferPool(), &info) != 0) {
        return 0;
    }
    return __atomic_load_n(&info.pool->freeQue.buffNum, __ATOMIC_ACQUIRE);
}

// Holds while headRoom is the true distance from the block's start. It keeps eight bits, so after
// a seek beyond 255 bytes the result would be wrong; take the start before seeking.
u8 *BlockStart(RTP_BUFFER *buf)
{
    return RtpApiGetBufferData(buf) - buf->headRoom;
}

// A queue map of this process with the server attached to it as a client.
class RtpBufferMap : public ::testing::Test {
protected:
    // Made anew for each test, so shared memory entries of different tests cannot collide.
    const std::string base = nuvi::testing::UniqueName("rb");
    std::string mapName;

    void SetUp() override
    {
        const char *name = OsShmAdvancedQueueServerInit(base.c_str());
        ASSERT_NE(nullptr, name);
        mapName = name;
        ASSERT_EQ(0u, RtpApiInitBufferQueue(mapName.c_str()));
    }

    void TearDown() override
    {
        // Detaching must also drop a pool that is still there: the RtpBufferPool tests leave
        // theirs to this call. Afterwards no shared memory entry with this test's prefix may
        // remain.
        EXPECT_EQ(0u, RtpApiDeInitBufferQueue());
        EXPECT_EQ(0u, RtpApiGetBufferPool());
        EXPECT_TRUE(nuvi::testing::ShmEntries(base + "_").empty());
    }
};

// The same with the RTP pool made.
class RtpBufferPool : public RtpBufferMap {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves just the function it stands in. This wrapper stops the derived
        // SetUp too, so no pool is requested without a map.
        ASSERT_NO_FATAL_FAILURE(RtpBufferMap::SetUp());
        ASSERT_EQ(0u, RtpApiAddBufferPool(kBuffers));
        ASSERT_NE(0u, RtpApiGetBufferPool());
        ASSERT_EQ(kBuffers, FreeInPool());
    }

    void TearDown() override
    {
        // Must come before the base TearDown, which drops the pool; after that FreeInPool would
        // give 0.
        EXPECT_EQ(kBuffers, FreeInPool());   // every buffer came back
        RtpBufferMap::TearDown();
    }
};

// Two adds need two removes. The first remove leaves the id valid, the second destroys the queue,
// and a third finds nothing and returns 1.
TEST_F(RtpBufferMap, PoolLivesFromTheFirstAddToTheLastRemove)
{
    EXPECT_EQ(1u, RtpApiRemoveBufferPool());   // none yet: nothing happens
    EXPECT_EQ(0u, RtpApiGetBufferPool());
    ASSERT_EQ(0u, RtpApiAddBufferPool(kBuffers));
    u32 id = RtpApiGetBufferPool();
    ASSERT_NE(0u, id);
    // The size of a second request is ignored: it asks for 128 and the pool keeps its 64.
    ASSERT_EQ(0u, RtpApiAddBufferPool(kBuffers * 2));
    EXPECT_EQ(id, RtpApiGetBufferPool());   // the second creator shares it
    OsShmQueInfo info{};
    ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(id, &info));
    EXPECT_EQ(kBuffers, info.buffNum);
    EXPECT_EQ(RTP_BUFFER_SIZE_TYPE, info.sizeType);
    // A reference index of 0 or more shows that the pool module is entered as a user of the queue.
    EXPECT_LE(0, osGetRefIndex(id, RTP_POOL_MODULE));
    EXPECT_EQ(0u, RtpApiRemoveBufferPool());
    EXPECT_EQ(id, RtpApiGetBufferPool());
    EXPECT_EQ(0u, RtpApiRemoveBufferPool());
    EXPECT_EQ(0u, RtpApiGetBufferPool());
    EXPECT_EQ(nullptr, osGetMapQueue(id));   // destroyed once, by the last remove
    EXPECT_EQ(1u, RtpApiRemoveBufferPool());
    EXPECT_EQ(nullptr, RtpAllocBufferType());
}

TEST_F(RtpBufferMap, ReInitDropsThePoolWhateverItsCount)
{
    ASSERT_EQ(0u, RtpApiAddBufferPool(kBuffers));
    ASSERT_EQ(0u, RtpApiAddBufferPool(kBuffers));
    u32 id = RtpApiGetBufferPool();
    // Two adds are outstanding here. One call must clear both the pool and its count, which the
    // refused remove below confirms.
    RtpApiReInitBufferPool();
    EXPECT_EQ(0u, RtpApiGetBufferPool());
    EXPECT_EQ(nullptr, osGetMapQueue(id));
    EXPECT_EQ(1u, RtpApiRemoveBufferPool());
    char text[256] = "";
    EXPECT_EQ(1u, RtpApiPrintBufferPool(text, sizeof(text)));
}

// Uses no fixture because the calls must run with no map attached.
TEST(RtpBufferAttach, RefusedNamesAndAFailedCreation)
{
    EXPECT_EQ(1u, RtpApiInitBufferQueue(nullptr));
    EXPECT_NE(0u, RtpApiInitBufferQueue("nosuch_ashmem#1.1"));
    // A name of 64 characters is refused as a null one is, with 1.
    EXPECT_EQ(1u, RtpApiInitBufferQueue(std::string(64, 'q').c_str()));
    // Without a map no pool can be made; the failure leaves no reference,
    // so the next request tries again.
    EXPECT_EQ(1u, RtpApiAddBufferPool(kBuffers));
    EXPECT_EQ(0u, RtpApiGetBufferPool());
    // A reference left behind by the failed add would make this remove succeed.
    EXPECT_EQ(1u, RtpApiRemoveBufferPool());
    EXPECT_EQ(0u, RtpApiDeInitBufferQueue());
}

TEST_F(RtpBufferPool, FreshBufferAndItsIds)
{
    // The times before and after the allocation enclose the stamp of the buffer, so no exact clock
    // value is needed.
    u32 before = OSUtilMsTime();
    RtpBufferPoolTotals t0 = RtpApiGetBufferTotals();
    RTP_BUFFER *buf = RtpAllocBufferType();
    ASSERT_NE(nullptr, buf);
    u32 after = OSUtilMsTime();
    EXPECT_EQ(1u, buf->refCnt);
    EXPECT_EQ(RTP_BUFFER_HEAD_ROOM, buf->headRoom);
    // The block has 2560 bytes, and 128 of them are head room: 2560 - 128 = 2432.
    EXPECT_EQ(2432u, buf->dataLen);
    EXPECT_EQ(RTP_BUFFER_BLOCK_SIZE, RtpBufferBlockSize(buf));
    EXPECT_EQ(2432u, RtpBufferCapacity(buf));
    EXPECT_LE(before, RtpBufferTm(buf));
    EXPECT_GE(after, RtpBufferTm(buf));
    EXPECT_EQ(0u, RtpBufferSendCount(buf));
    // The three marks are joined with OR, so the sum is 0 only if each of them is 0.
    EXPECT_EQ(0u, RtpBufferTestDrop(buf) | RtpBufferEncrypted(buf) | RtpBufferPeeked(buf));
    EXPECT_EQ(nullptr, RtpNextBuffer(buf));
    EXPECT_EQ(nullptr, RtpPrevBuffer(buf));
    EXPECT_EQ(buf->pData, RtpApiGetBufferData(buf));
    u32 pool = RtpApiGetBufferPool();
    EXPECT_EQ(pool, buf->queueId);
    // The low nine bits of the queue id go above a 16-bit index. Queue 0x203 and index 5 give
    // 0x30005.
    EXPECT_EQ(((pool & 0x1FFu) << 16) | buf->index, buf->buffId);
    EXPECT_EQ(t0.malloc + 1, RtpApiGetBufferTotals().malloc);

    struct Case {
        u32 id;
        RTP_BUFFER *found;
    };
    // Indexes run from 1 to 64, so both 0 and 65 must find nothing. An id without queue bits falls
    // back to the RTP pool.
    const std::vector<Case> cases = {
        {buf->buffId, buf},
        {buf->index, buf},                                   // a bare pool index names the RTP pool's
        {0, nullptr},
        {(buf->buffId & 0x1FF0000u), nullptr},               // index 0
        {((pool & 0x1FFu) << 16) | (kBuffers + 1), nullptr}, // past the pool
        {(((pool + 1) & 0x1FFu) << 16) | buf->index, nullptr},   // no such queue
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.found, RtpGetBufferByIndex(c.id)) << std::hex << c.id;
    }
    RtpFreeBuffer(buf);
}

// Both allocation calls must report an empty pool with null, and a single returned buffer must be
// enough to allocate again.
TEST_F(RtpBufferPool, EmptyPoolGivesNullUntilABufferReturns)
{
    std::vector<RTP_BUFFER *> all;
    for (u32 i = 0; i < kBuffers; i++) {
        all.push_back(RtpAllocBufferType());
        ASSERT_NE(nullptr, all.back());
    }
    EXPECT_EQ(nullptr, RtpAllocBufferType());
    EXPECT_EQ(nullptr, RtpApiAllocBuffer());
    EXPECT_EQ(0u, RtpApiFreeBuffer(all.back()));
    all.pop_back();
    RTP_BUFFER *again = RtpAllocBufferType();
    EXPECT_NE(nullptr, again);
    all.push_back(again);
    for (RTP_BUFFER *b : all) {
        RtpFreeBuffer(b);
    }
}

// A user holding a few packets at a time keeps using the same few buffers
// (and their pages), not the whole pool in turn; one that holds every
// buffer still gets each of them once.
TEST_F(RtpBufferPool, FreedBuffersAreHandedOutFirst)
{
    const u32 held[] = {1, 3, kBuffers};
    for (u32 h : held) {
        std::set<u32> used;
        // Enough rounds for at least four times the pool: 257 with one buffer held, 86 with three,
        // 5 with all 64. A pool handing out its buffers in turn would show all 64 indexes, where
        // just h are expected.
        for (u32 round = 0; round < 4 * kBuffers / h + 1; round++) {
            std::vector<RTP_BUFFER *> hold;
            for (u32 i = 0; i < h; i++) {
                hold.push_back(RtpAllocBufferType());
                ASSERT_NE(nullptr, hold.back()) << h << " held, round " << round;
                used.insert(hold.back()->index);
            }
            for (RTP_BUFFER *b : hold) {
                RtpFreeBuffer(b);
            }
        }
        EXPECT_EQ(h, used.size()) << h << " held at a time";
    }
}

// A shared copy is the same record with a higher count. After two copies the count is 3, so the
// first two frees change neither the free total nor the pool, and the third does both.
TEST_F(RtpBufferPool, ReleasesCountOnlyTheLastReference)
{
    RtpFreeBuffer(nullptr);
    EXPECT_EQ(1u, RtpApiFreeBuffer(nullptr));
    RtpBufferPoolTotals t0 = RtpApiGetBufferTotals();
    RTP_BUFFER *buf = RtpAllocBufferType();
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(buf, RtpCopyBuffer(buf));
    EXPECT_EQ(buf, RtpApiCopyBuffer(buf));
    EXPECT_EQ(3u, buf->refCnt);
    RtpFreeBuffer(buf);
    RtpFreeBuffer(buf);
    EXPECT_EQ(t0.free, RtpApiGetBufferTotals().free);
    EXPECT_EQ(kBuffers - 1, FreeInPool());
    RtpFreeBuffer(buf);
    EXPECT_EQ(t0.free + 1, RtpApiGetBufferTotals().free);
    EXPECT_EQ(kBuffers, FreeInPool());
}

TEST_F(RtpBufferPool, SharedCopyStopsAt255References)
{
    RTP_BUFFER *buf = RtpAllocBufferType();
    ASSERT_NE(nullptr, buf);
    // Starts at 1 because the allocation already holds one reference; 254 copies bring the count
    // to 255.
    for (u32 i = 1; i < RTP_BUFFER_REF_MAX; i++) {
        ASSERT_EQ(buf, RtpCopyBuffer(buf)) << i;
    }
    EXPECT_EQ(255u, buf->refCnt);
    EXPECT_EQ(nullptr, RtpCopyBuffer(buf));
    EXPECT_EQ(255u, buf->refCnt);
    // The refused copy added no reference, so 255 frees give the buffer back.
    for (u32 i = 0; i < RTP_BUFFER_REF_MAX; i++) {
        RtpFreeBuffer(buf);
    }
    // A record of no mapped pool is not copied.
    RTP_BUFFER stray{};
    stray.refCnt = 1;
    // Names queue 0x1FF and index 0xFFFF, for which no pool is mapped. The copy and the data
    // lookup must both refuse it rather than follow the record.
    stray.buffId = 0x1FFFFFFu;
    EXPECT_EQ(nullptr, RtpCopyBuffer(&stray));
    EXPECT_EQ(nullptr, RtpCopyBuffer(nullptr));
    EXPECT_EQ(nullptr, RtpApiGetBufferData(&stray));
    EXPECT_EQ(nullptr, RtpApiGetBufferData(nullptr));
}

// A seek is cut to what the block allows, and the return value is the distance really moved.
// Moving back adds to the length what moving forward takes away.
TEST_F(RtpBufferPool, SeekStaysInsideTheBlock)
{
    struct Case {
        const char *what;
        i32 n;
        i32 moved;
        u32 headOffset;
        u32 len;
    };
    // From a fresh buffer: head offset 128, length 2432.
    const std::vector<Case> cases = {
        {"nothing", 0, 0, 128, 2432},
        {"prepend a header", -12, -12, 116, 2444},
        {"back past the head room", -200, -128, 0, 2560},
        {"back by the most negative", INT32_MIN, -128, 0, 2560},
        {"consume a header", 12, 12, 140, 2420},
        {"forward past the length", 3000, 2432, (128 + 2432) & 0xFF, 0},
    };
    for (const Case &c : cases) {
        RTP_BUFFER *buf = RtpAllocBufferType();
        ASSERT_NE(nullptr, buf);
        // Taken before the seek, because headRoom may no longer give the true offset afterwards.
        u8 *block = BlockStart(buf);
        EXPECT_EQ(c.moved, RtpApiSeekBuffer(buf, c.n)) << c.what;
        EXPECT_EQ(c.headOffset, buf->headRoom) << c.what;
        EXPECT_EQ(c.len, buf->dataLen) << c.what;
        EXPECT_EQ(block + 128 + c.moved, buf->pData) << c.what;
        // The packet's end must not pass the block. After prepending 12 bytes, 116 + 2444 is
        // exactly 2560.
        EXPECT_LE(buf->pData + buf->dataLen, block + RTP_BUFFER_BLOCK_SIZE) << c.what;
        RtpFreeBuffer(buf);
    }
    RTP_BUFFER *buf = RtpAllocBufferType();
    ASSERT_NE(nullptr, buf);
    u8 *block = BlockStart(buf);
    // Gives up the head room: the data starts at the block's first byte and all 2560 bytes count
    // as length.
    RtpBufferRewind(buf);
    EXPECT_EQ(block, buf->pData);
    EXPECT_EQ(0u, buf->headRoom);
    EXPECT_EQ(RTP_BUFFER_BLOCK_SIZE, buf->dataLen);
    EXPECT_EQ(RTP_BUFFER_BLOCK_SIZE, RtpBufferCapacity(buf));
    RtpFreeBuffer(buf);
    EXPECT_EQ(0, RtpBufferSeek(nullptr, 5));
}

// The length read back can be smaller than the length written: 100 bytes come back as 36, which is
// 100 - 64, although all 100 bytes were stored. 111 bytes are accepted and 112 refused.
TEST_F(RtpBufferPool, SideInformationKeepsSixBitsOfItsLength)
{
    struct Case {
        u32 n;
        u32 result;
        u32 stored;
    };
    const std::vector<Case> cases = {
        {0, 0, 0}, {10, 0, 10}, {63, 0, 63}, {64, 0, 1}, {100, 0, 36}, {111, 0, 47},
        {112, 1, 5},   // refused: the earlier five bytes stay
    };
    RTP_BUFFER *buf = RtpAllocBufferType();
    ASSERT_NE(nullptr, buf);
    RtpBufferSetEncrypted(buf, 1);
    RtpBufferSetPeeked(buf, 1);
    u8 src[128];
    for (const Case &c : cases) {
        // Filling with the length itself gives each case different bytes, so leftovers of an
        // earlier case cannot pass for a new write.
        memset(src, static_cast<int>(c.n), sizeof(src));
        if (c.n == 112) {
            // Puts known content in place first, so that the refused write of 112 bytes can be
            // seen to change nothing.
            ASSERT_EQ(0u, RtpApiBufferWriteExtra(buf, "\5\5\5\5\5", 5));
        }
        EXPECT_EQ(c.result, RtpApiBufferWriteExtra(buf, src, c.n)) << c.n;
        u8 *extra = nullptr;
        EXPECT_EQ(c.stored, RtpApiBufferGetExtra(buf, &extra)) << c.n;
        EXPECT_EQ(buf->extra, extra);
        // Compares all bytes written, not just the stored length. After the refusal the five bytes
        // of value 5 are expected.
        u32 copied = c.result == 0 ? c.n : 5;
        u8 want = c.result == 0 ? static_cast<u8>(c.n) : 5;
        for (u32 i = 0; i < copied; i++) {
            ASSERT_EQ(want, extra[i]) << c.n << " at " << i;
        }
        // Storing a length must not disturb the encrypted and peeked marks set before the loop.
        EXPECT_EQ(1u, RtpBufferEncrypted(buf)) << c.n;
        EXPECT_EQ(1u, RtpBufferPeeked(buf)) << c.n;
    }
    RtpFreeBuffer(buf);
}

TEST_F(RtpBufferPool, DeepCopyTakesThePacketAndTheEncryptedMarkOnly)
{
    RTP_BUFFER *src = RtpAllocBufferType();
    RTP_BUFFER *dst = RtpAllocBufferType();
    ASSERT_NE(nullptr, src);
    ASSERT_NE(nullptr, dst);
    // Moves the head offset from 128 to 116, so the copy must take over an offset other than that
    // of a fresh buffer.
    ASSERT_EQ(-12, RtpBufferSeek(src, -12));
    src->dataLen = 112;
    for (u32 i = 0; i < src->dataLen; i++) {
        src->pData[i] = static_cast<u8>(i + 1);
    }
    RtpBufferSetEncrypted(src, 1);
    src->memSize = 77;
    ASSERT_EQ(0u, RtpBufferWriteExtra(src, "side", 4));
    // A nonzero fill makes it visible that the copy zeroes the bytes behind the packet.
    memset(BlockStart(dst), 0xEE, RTP_BUFFER_BLOCK_SIZE);
    RtpBufferSetPeeked(dst, 1);
    RtpBufferSetSendCount(dst, 3);
    dst->memSize = 5;

    ASSERT_EQ(0u, RtpApiDeepCopyBuffer(src, dst));
    EXPECT_EQ(116u, src->headRoom);
    EXPECT_EQ(116u, dst->headRoom);
    EXPECT_EQ(112u, dst->dataLen);
    EXPECT_EQ(0, memcmp(src->pData, dst->pData, 112));
    EXPECT_EQ(0u, dst->pData[112]);   // bytes behind the packet are zeroed
    EXPECT_EQ(1u, RtpBufferEncrypted(dst));
    EXPECT_EQ(1u, RtpBufferPeeked(dst));
    EXPECT_EQ(3u, RtpBufferSendCount(dst));
    // The destination keeps the 5 set in its memSize above; the source's 77 is not taken over. Its
    // own peeked mark and send count stay as well.
    EXPECT_EQ(5u, RtpBufferSeqNum(dst));
    EXPECT_EQ(0u, RtpBufferGetExtra(dst, nullptr));

    // A destination that held a shorter packet before takes the whole of a
    // longer one: its room is its block, not the length it held last.
    u8 *const srcData = src->pData;
    dst->dataLen = 10;
    ASSERT_EQ(0u, RtpDeepCopyBuffer(src, dst));
    EXPECT_EQ(112u, dst->dataLen);
    EXPECT_EQ(0, memcmp(src->pData, dst->pData, 112));

    // A destination whose block is too small for the packet: 1, the
    // destination rewound; the source, which another holder may be reading,
    // never moves.
    OsShmQueAttr attr{};
    attr.sizeType = 0;   // 1024-byte blocks
    attr.buffNum = 1;
    u32 small = 0;
    ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &small));
    ASSERT_EQ(0, OsShmAdvancedInitQueue(small, "test"));
    RTP_BUFFER *tiny = OsShmAdvancedMemAllocBuffer(small, 0);
    ASSERT_NE(nullptr, tiny);
    // One byte too many: 116 + 909 = 1025 in a block of 1024. The later length of 908 ends exactly
    // at the block's end.
    src->dataLen = 1024 - 116 + 1;
    EXPECT_EQ(1u, RtpDeepCopyBuffer(src, tiny));
    EXPECT_EQ(116u, src->headRoom);
    EXPECT_EQ(srcData, src->pData);
    EXPECT_EQ(0u, tiny->headRoom);
    src->dataLen = 1024 - 116;
    EXPECT_EQ(0u, RtpDeepCopyBuffer(src, tiny)) << "a packet that fills the block exactly fits";
    EXPECT_EQ(1024u - 116, tiny->dataLen);
    src->dataLen = 112;
    // The buffer goes back before its queue is destroyed.
    RtpFreeBuffer(tiny);
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(small, "test"));
    // A length that runs past its block is refused before anything moves.
    RtpBufferSeek(src, 12);
    u32 good = src->dataLen;
    src->dataLen = 5000;
    EXPECT_EQ(1u, RtpDeepCopyBuffer(src, dst));
    EXPECT_EQ(128u, src->headRoom);
    EXPECT_EQ(nullptr, RtpApiGetBufferData(src));
    // The valid length must be back before the null checks, so that these fail for the null
    // argument alone.
    src->dataLen = good;
    EXPECT_EQ(1u, RtpDeepCopyBuffer(nullptr, dst));
    EXPECT_EQ(1u, RtpDeepCopyBuffer(src, nullptr));
    RtpFreeBuffer(src);
    RtpFreeBuffer(dst);
}

// A queue accepts buffers only while it is active. A successful write hands the caller's reference
// to the queue, and a read hands it on to the reader.
TEST_F(RtpBufferPool, QueueWritesAndReadsAreCounted)
{
    u32 q = RtpApiGetBufferPool();
    RtpBufferQueueRecord r0 = RtpApiGetBufferRecord(q);
    RtpBufferPoolTotals t0 = RtpApiGetBufferTotals();
    RTP_BUFFER *buf = RtpAllocBufferType();
    ASSERT_NE(nullptr, buf);

    // Inactive: the write fails and the buffer stays with the caller.
    EXPECT_NE(0u, RtpApiWriteBufferQue(q, buf));
    EXPECT_EQ(1u, buf->refCnt);
    ASSERT_EQ(0u, RtpApiActivateBufferQue(q, 1));
    EXPECT_EQ(1u, RtpApiGetBufferRecord(q).active);
    ASSERT_EQ(0u, RtpApiWriteBufferQue(q, buf));
    EXPECT_EQ(buf, RtpApiReadBufferQue(q, 0));
    EXPECT_EQ(nullptr, RtpApiReadBufferQue(q, 0));   // empty

    RTP_BUFFER *bulk[3] = {buf, RtpAllocBufferType(), RtpAllocBufferType()};
    ASSERT_NE(nullptr, bulk[1]);
    ASSERT_NE(nullptr, bulk[2]);
    ASSERT_EQ(0u, RtpApiWriteBulkBufferQue(q, bulk, 3));
    RTP_BUFFER *got[3] = {};
    // Three buffers are queued. The first read takes two, the second asks for two and gets the one
    // left, and a read of size 0 takes nothing and counts as no error.
    EXPECT_EQ(2u, RtpApiReadBulkBufferQue(q, 0, got, 2));
    EXPECT_EQ(1u, RtpApiReadBulkBufferQue(q, 0, got + 2, 2));
    EXPECT_EQ(0u, RtpApiReadBulkBufferQue(q, 0, got, 0));
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(bulk[i], got[i]) << i;
    }
    // Records a result without queueing a buffer: 1 counts as a success and 0 as an error.
    RtpApiRecordWriteBuffer(q, 1);
    RtpApiRecordWriteBuffer(q | 0x1000u, 0);   // the same record: only the low 9 bits count

    RtpBufferQueueRecord r = RtpApiGetBufferRecord(q);
    // Five successes are one single write, three in bulk and one recorded by hand. The two errors
    // are the inactive write and the recorded failure; the one read error is the read from the
    // empty queue.
    EXPECT_EQ(r0.writeSuccess + 5, r.writeSuccess);
    EXPECT_EQ(r0.writeErr + 2, r.writeErr);
    EXPECT_EQ(r0.readSuccess + 4, r.readSuccess);
    EXPECT_EQ(r0.readErr + 1, r.readErr);
    RtpBufferPoolTotals t = RtpApiGetBufferTotals();
    // The totals rise by 4, not 5: the success recorded by hand goes to the queue's record alone.
    EXPECT_EQ(t0.totalWrite + 4, t.totalWrite);
    EXPECT_EQ(t0.totalRead + 4, t.totalRead);

    char text[512] = "";
    char want[512];
    snprintf(want, sizeof(want),
             "queue %x, writeSuccess %u, writeErr %u, readSucces %u,readError %u.\r\n total "
             "read[%u],write[%u],malloc[%u],free[%u]",
             q, r.writeSuccess, r.writeErr, r.readSuccess, r.readErr, t.totalRead, t.totalWrite, t.malloc, t.free);
    // Returns the length of the text, whereas the pool printer below returns 0 on success.
    EXPECT_EQ(strlen(want), RtpApiPrintBufferRecordById(q, text, sizeof(text)));
    EXPECT_STREQ(want, text);
    // Text already in the buffer must stay, because the log print appends to it.
    char log[128] = "rate";
    RtpApiStreamLogPrint(q, log, sizeof(log));
    EXPECT_EQ("ratewrite queue " + std::to_string(r.writeSuccess) + " read queue " + std::to_string(r.readSuccess),
              std::string(log));
    char pool[1024] = "";
    EXPECT_EQ(0u, RtpApiPrintBufferPool(pool, sizeof(pool)));
    EXPECT_NE(nullptr, strstr(pool, "Total = 64 ")) << pool;
    // The counters look at the low nine bits of an id, but this printer needs the whole id and
    // refuses the changed one.
    EXPECT_EQ(1u, RtpApiPrintBufferPoolById(q + 0x1000u, pool, sizeof(pool)));
    for (RTP_BUFFER *b : got) {
        RtpFreeBuffer(b);
    }
}

// Offset plus length may reach 2560 but not pass it: 128 + 2433 and 255 + 2306 are both 2561 and
// refused.
TEST_F(RtpBufferPool, ReadRefusesLengthsThatRunPastTheBlock)
{
    u32 q = RtpApiGetBufferPool();
    ASSERT_EQ(0u, RtpApiActivateBufferQue(q, 1));
    struct Case {
        const char *what;
        u32 headOffset;
        u32 len;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"whole block", 0, RTP_BUFFER_BLOCK_SIZE, true},
        {"one byte too long", 128, 2433, false},
        {"huge", 128, 0xFFFFFFF0u, false},
        {"head offset and length", 255, 2306, false},
        {"packet", 128, 1200, true},
    };
    std::vector<RTP_BUFFER *> bufs;
    for (const Case &c : cases) {
        RTP_BUFFER *b = RtpAllocBufferType();
        ASSERT_NE(nullptr, b);
        b->headRoom = static_cast<u8>(c.headOffset);
        b->dataLen = c.len;   // as another process may leave it
        bufs.push_back(b);
    }
    RtpBufferQueueRecord r0 = RtpApiGetBufferRecord(q);
    // Writing does not look at the lengths, so all five buffers enter the queue and the reader has
    // to sort out the wrong ones.
    ASSERT_EQ(0u, RtpApiWriteBulkBufferQue(q, bufs.data(), static_cast<u32>(bufs.size())));
    RTP_BUFFER *one = RtpApiReadBufferQue(q, 0);
    EXPECT_EQ(bufs[0], one);
    EXPECT_EQ(nullptr, RtpApiReadBufferQue(q, 0)) << cases[1].what;
    RTP_BUFFER *got[8] = {};
    // Three buffers are left and two are refused. The valid one must land in the first slot, with
    // no gap for those dropped.
    EXPECT_EQ(1u, RtpApiReadBulkBufferQue(q, 0, got, 8));
    EXPECT_EQ(bufs[4], got[0]);
    EXPECT_EQ(1200u, got[0]->dataLen);
    EXPECT_EQ(RtpApiGetBufferData(got[0]), got[0]->pData);
    RtpBufferQueueRecord r = RtpApiGetBufferRecord(q);
    EXPECT_EQ(r0.readSuccess + 2, r.readSuccess);
    // One refusal in the single read and two in the bulk read make three errors; two buffers were
    // delivered.
    EXPECT_EQ(r0.readErr + 3, r.readErr);
    EXPECT_EQ(kBuffers - 2, FreeInPool());  // the refused ones went back to the pool
    RtpFreeBuffer(one);
    RtpFreeBuffer(got[0]);
}

TEST_F(RtpBufferPool, DeactivationFreesQueuedBuffersAndWakesAReader)
{
    u32 q = RtpApiGetBufferPool();
    ASSERT_EQ(0u, RtpApiActivateBufferQue(q, 1));
    for (u32 i = 0; i < 3; i++) {
        RTP_BUFFER *b = RtpAllocBufferType();
        ASSERT_NE(nullptr, b);
        ASSERT_EQ(0u, RtpApiWriteBufferQue(q, b));
    }
    EXPECT_EQ(kBuffers - 3, FreeInPool());
    EXPECT_EQ(0u, RtpApiActivateBufferQue(q, 0));
    EXPECT_EQ(0u, RtpApiGetBufferRecord(q).active);
    // The three buffers still queued are freed by the deactivation, not by their writer.
    EXPECT_EQ(kBuffers, FreeInPool());
    EXPECT_EQ(nullptr, RtpApiReadBufferQue(q, 1));   // inactive and empty: no wait

    // A reader blocked on the empty active queue returns once it is deactivated.
    ASSERT_EQ(0u, RtpApiActivateBufferQue(q, 1));
    std::atomic<bool> done{false};
    RTP_BUFFER *read = nullptr;
    // The thread may reach the read before or after the deactivation. Both orders must end in
    // null: a waiting reader is woken, and a late one finds the queue inactive and empty.
    std::thread reader([&] {
        read = RtpApiReadBufferQue(q, 1);
        done = true;
    });
    EXPECT_EQ(0u, RtpApiActivateBufferQue(q, 0));
    EXPECT_TRUE(nuvi::testing::WaitFor([&] { return done.load(); }));
    reader.join();
    // Read after the join, which makes the thread's plain write to the pointer visible here.
    EXPECT_EQ(nullptr, read);
}

// Send loop, receive loop and client calls take and free buffers at once;
// every buffer comes home and nothing is counted twice.
TEST_F(RtpBufferPool, ThreadsShareThePool)
{
    const u32 kProducers = 2;
    const u32 kEach = 2000;
    u32 q = RtpApiGetBufferPool();
    ASSERT_EQ(0u, RtpApiActivateBufferQue(q, 1));
    RtpBufferPoolTotals t0 = RtpApiGetBufferTotals();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (u32 p = 0; p < kProducers; p++) {
        // p is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&, p] {
            u32 sent = 0;
            while (sent < kEach) {
                RTP_BUFFER *b = RtpAllocBufferType();
                // 64 buffers serve 4000 packets, so an empty pool is normal here; the producer
                // gives way until the consumer frees some.
                if (b == nullptr) {
                    std::this_thread::yield();
                    continue;
                }
                // Gives each packet its own number, 0 to 1999 from the first producer and 2000 to
                // 3999 from the second.
                u32 tag = p * kEach + sent;
                memcpy(b->pData, &tag, sizeof(tag));
                b->dataLen = sizeof(tag);
                // Raises the count to 2 and drops it to 1 again at once, so reference changes run
                // alongside the other threads. The producer's own reference then goes to the
                // queue.
                RTP_BUFFER *copy = RtpCopyBuffer(b);   // a shared copy, released before handing on
                RtpFreeBuffer(copy);
                if (RtpApiWriteBufferQue(q, b) == 0) {
                    sent++;
                } else {
                    // A failed write leaves the buffer with the producer. It is freed, and the
                    // same number is tried again, since sent did not move.
                    RtpFreeBuffer(b);
                }
            }
        });
    }
    std::vector<u32> seen(kProducers * kEach, 0);
    threads.emplace_back([&] {
        u32 got = 0;
        RTP_BUFFER *batch[16];
        while (got < kProducers * kEach) {
            // Waits until something is queued and returns up to 16 buffers. The loop ends at 4000
            // packets, so no read waits for one that will not come.
            u32 n = RtpApiReadBulkBufferQue(q, 1, batch, 16);
            for (u32 i = 0; i < n; i++) {
                u32 tag = 0;
                memcpy(&tag, RtpApiGetBufferData(batch[i]), sizeof(tag));
                // A damaged number must not write outside the vector; its packet then shows up as
                // a count of 0 in the final check.
                if (tag < seen.size()) {
                    seen[tag]++;
                }
                RtpFreeBuffer(batch[i]);
            }
            got += n;
        }
    });
    threads.emplace_back([&] {   // direct client calls
        while (!stop.load()) {
            void *b = RtpApiAllocBuffer();
            if (b != nullptr) {
                RtpApiFreeBuffer(b);
            }
            std::this_thread::yield();
        }
    });
    // Joins both producers and the consumer. The fourth thread runs until stop is set, so it must
    // be joined after that.
    for (u32 i = 0; i < kProducers + 1; i++) {
        threads[i].join();
    }
    stop = true;
    threads.back().join();
    for (u32 i = 0; i < seen.size(); i++) {
        // A 0 would mean a lost packet and a 2 one delivered twice.
        ASSERT_EQ(1u, seen[i]) << i;
    }
    RtpBufferPoolTotals t = RtpApiGetBufferTotals();
    // Allocations refused by the empty pool must not count, or the two differences would not
    // match.
    EXPECT_EQ(t.malloc - t0.malloc, t.free - t0.free);
    EXPECT_EQ(t0.totalWrite + kProducers * kEach, t.totalWrite);
    EXPECT_EQ(t0.totalRead + kProducers * kEach, t.totalRead);
}

}  // namespace
