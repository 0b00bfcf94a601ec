// Queue map and queues: ids and slots, modules, buffers by id, bulk rings,
// sharing, detaching and teardown, and a second process that joins by name.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_log.h"
#include "os_queue.h"
#include "queue_test_util.h"

namespace {

using nuvi::testing::WaitFor;

// The cross-process test hands the map's name and the queue's id to its child in these two
// variables. In a normal run they are not set, and the child's test skips itself.
constexpr const char *kChildMapEnv = "NUVI_QUEUE_TEST_MAP";
constexpr const char *kChildQueueEnv = "NUVI_QUEUE_TEST_QUEUE";
// Far more than the 256 buffers of that test's pool, so each buffer has to travel between the
// processes many times.
constexpr u32 kChildBuffers = 10000;
constexpr u32 kBulk = 32;

// Every test gets a fresh map and tears it down; nothing may stay in /dev/shm.
class QueueTest : public ::testing::Test {
protected:
    const std::string base = qtest::Base("qm");
    std::string mapName;

    void SetUp() override
    {
        // The name comes back with a suffix added to the base. ASSERT ends the set-up here, so the
        // test body does not run without a map.
        const char *name = OsShmAdvancedQueueServerInit(base.c_str());
        ASSERT_NE(nullptr, name);
        mapName = name;
    }

    void TearDown() override
    {
        // Destroys the queues a test left behind along with the map, so tests need not detach
        // their modules themselves.
        EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
        // gtest evaluates the streamed message only when the check fails, and then the list has at
        // least one entry, so the index into it is valid.
        EXPECT_TRUE(qtest::ShmEntries(base + "_").empty()) << qtest::ShmEntries(base + "_")[0];
    }

    // Returns the id even when a step failed, since EXPECT does not stop. With a null module the
    // queue is made but no module is attached to it.
    u32 Create(u32 sizeType, u32 count, const char *module = "MCServer")
    {
        OsShmQueAttr attr{};
        strcpy(attr.name, "VEnc_");
        attr.sizeType = sizeType;
        attr.buffNum = count;
        u32 id = 0;
        EXPECT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id));
        // Creating overwrites the caller's name with the map's base. Whatever name is asked for,
        // the pool is thus found under the prefix that TearDown checks.
        EXPECT_STREQ(base.c_str(), attr.name);
        if (module != nullptr) {
            EXPECT_EQ(0, OsShmAdvancedInitQueue(id, module));
        }
        return id;
    }

    // Gives a copy of the handle. The pool pointer in it leads into the mapped region, so it may
    // be used after the copy is gone, as long as the queue lives.
    static OsShmQueInfo Info(u32 id)
    {
        OsShmQueInfo info{};
        EXPECT_EQ(0, OSShmAdvancedGetQueinfoByID(id, &info));
        return info;
    }
};

TEST_F(QueueTest, MapIsMadeOnceAndNamedAfterItsBase)
{
    EXPECT_EQ(0u, mapName.find(base + "_ashmem#")) << mapName;
    EXPECT_EQ(188568L, qtest::RegionSize(mapName));
    const char *again = OsShmAdvancedQueueServerInit("other");
    // A process holds one map at a time. A second init ignores the new name and returns the name
    // of the map that exists.
    EXPECT_EQ(mapName, again);
    EXPECT_EQ(0, OsShmAdvancedQueueClientInit("anything")); /* this process holds a map already */
    u32 out = 0;
    // The id is handed on as it is, without a check that such a queue exists, but the call does
    // need a map.
    EXPECT_EQ(0, OsShmAdvancedCopyQueue(0x1234, &out));
    EXPECT_EQ(0x1234u, out);
    EXPECT_EQ(-1, OsShmAdvancedCopyQueue(1, nullptr));
}

// Uses no fixture and so has no map. Each fixture test takes its map down again, so this holds in
// whatever order the tests run.
TEST(QueueMapAbsent, CallsWithoutAMapFail)
{
    EXPECT_EQ(-1, OsShmAdvancedQueueDeinit(nullptr));
    EXPECT_EQ(-1, OsShmAdvancedQueueClientInit("nosuch_ashmem#1.1"));
    EXPECT_EQ(-1, OsShmAdvancedQueueClientInit(nullptr));
    EXPECT_EQ(nullptr, OsShmAdvancedQueueServerInit(nullptr));
    EXPECT_EQ(nullptr, OsShmAdvancedQueueServerInit("a-name-that-is-longer-than-31-chars"));
    OsShmQueAttr attr{};
    u32 id = 0;
    EXPECT_EQ(-1, OsShmAdvancedBuffCreateQueue(&attr, &id));
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(1, "m"));
    EXPECT_EQ(nullptr, OsShmAdvancedMemAllocBuffer(1, 0));
    EXPECT_EQ(nullptr, OsShmAdvancedBufferPtr(0x10001, nullptr));
    EXPECT_EQ(-1, OsShmAdvancedWaitQueue(1, OS_SHM_WAIT_FOREVER, nullptr, nullptr));
    EXPECT_EQ(-1, OsShmAdvancedWakeQueue(1));
    u32 out = 0;
    EXPECT_EQ(-1, OsShmAdvancedCopyQueue(1, &out));
}

TEST_F(QueueTest, QueueIdsCarrySlotAndGeneration)
{
    u32 first = Create(0, 2);
    u32 second = Create(0, 2);
    // An id has the slot in its low 9 bits, three zero bits above them and a generation from bit
    // 12 up. The generation grows by one with each queue made, so two queues in turn differ in
    // both parts.
    EXPECT_EQ(0u, first & 0x1ff);
    EXPECT_EQ(1u, second & 0x1ff);
    EXPECT_EQ(0u, first & 0xe00);
    EXPECT_EQ((first >> 12) + 1, second >> 12);
    OsShmQueInfo info = Info(first);
    EXPECT_EQ(0u, std::string(info.name).find(base + "_ashmem#")) << info.name;
    // Two buffers of 1024 + 196 bytes and the fixed part: 2440 + 524552 = 526992.
    EXPECT_EQ(2u * (1024 + 196) + 524552, qtest::RegionSize(info.name));
    EXPECT_EQ(1024u, OsShmAdvancedBytes(0));
    EXPECT_EQ(33554432u, OsShmAdvancedBytes(14));
    EXPECT_EQ(0xffffffffu, OsShmAdvancedBytes(15));
    EXPECT_EQ(-1, OSShmAdvancedGetQueinfoByID(first, nullptr));
}

TEST_F(QueueTest, CreatorUsesAQueueWithoutAttaching)
{
    u32 id = Create(1, 4, nullptr);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(2432u, buffer->dataLen);
    EXPECT_EQ(id, buffer->queueId);
    // A buffer id has the index in its low 16 bits and the 9-bit slot above them. The mask drops
    // the generation: slot 1 and index 3 give 0x10003.
    EXPECT_EQ(((id << 16) & 0x1ffffff) | buffer->index, buffer->buffId);
    strcpy(reinterpret_cast<char *>(buffer->pData), "frame");
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, &buffer, 1));
    OsShmBuffer *read[4] = {};
    // Asks for four and gets the one there is, so a bulk read does not hold out for a full list.
    ASSERT_EQ(1u, OsShmAdvancedReadBulkQueue(id, 0, read, 4));
    EXPECT_EQ(buffer, read[0]);
    EXPECT_STREQ("frame", reinterpret_cast<char *>(read[0]->pData));
    // The call gets no queue id: the buffer carries the id of the queue it came from.
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(read[0]));
    EXPECT_EQ(4u, Info(id).pool->freeQue.buffNum);
}

TEST_F(QueueTest, ModulesAttachOnceAndAtMostEight)
{
    u32 id = Create(0, 1);
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(id, "MCServer"));
    EXPECT_TRUE(qtest::LogHas("moudle MCServer inited.\r\n"));
    // Seven more names beside MCServer fill the eight places.
    for (int i = 1; i < 8; i++) {
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id, ("m" + std::to_string(i)).c_str())) << i;
    }
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(id, "ninth"));
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(id, std::string(32, 'x').c_str()));
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(id, nullptr));
    // Flipping bit 12 keeps the slot but changes the generation, which is what an id from an
    // earlier queue in that slot looks like.
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(id ^ 0x1000, "other"));
    EXPECT_TRUE(qtest::LogHas("invalid queueId:"));
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(0, "other"));

    // Places are given in the order of attaching: MCServer has 0, m1 to m7 follow.
    EXPECT_EQ(3, osGetRefIndex(id, "m3"));
    EXPECT_EQ(-1, osGetRefIndex(id, "nobody"));
    EXPECT_EQ(-1, OsShmAdvancedDestroyQueue(id, "nobody"));
    EXPECT_EQ(-1, OsShmAdvancedDestroyQueue(id, nullptr));
    /* Detaching moves the last name into the freed slot. */
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "m3"));
    // m7 had place 7 and now has 3, so an index got before another module's detach may name
    // someone else after it. Look it up again and do not keep it.
    EXPECT_EQ(3, osGetRefIndex(id, "m7"));
    EXPECT_EQ(-1, osGetRefIndex(id, "m3"));
    EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "ninth"));
}

TEST_F(QueueTest, LastDetachFreesTheSlotAndAReusedSlotGetsANewId)
{
    u32 id = Create(0, 2);
    OsShmQueInfo info = Info(id);
    // Kept as a string, because the region's name is needed to look for it after the queue is
    // gone.
    const std::string pool = info.name;
    EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "VIDEO"));
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "MCServer"));
    // One module is still attached, so the first detach must leave the region in place. The second
    // takes it away.
    EXPECT_NE(-1, qtest::RegionSize(pool));
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "VIDEO"));
    EXPECT_EQ(-1, qtest::RegionSize(pool));

    EXPECT_EQ(nullptr, osGetMapQueue(id));
    EXPECT_EQ(nullptr, OsShmAdvancedMemAllocBuffer(id, 0));
    EXPECT_EQ(-1, OsShmAdvancedInitQueue(id, "VIDEO"));
    EXPECT_EQ(-1, OsShmAdvancedDestroyQueue(id, "VIDEO"));
    u32 reused = Create(0, 2);
    EXPECT_EQ(id & 0x1ff, reused & 0x1ff);
    // The slot is used again under a new generation. The old id therefore stays invalid and does
    // not lead its holder to the new queue.
    EXPECT_NE(id, reused);
    EXPECT_EQ(nullptr, osGetMapQueue(id));
    EXPECT_NE(nullptr, osGetMapQueue(reused));
}

// Lookups take no lock: one running through the last detach finds the queue
// or nothing (ThreadSanitizer checks the slot is not cleared under it).
TEST_F(QueueTest, LookupsDuringTheLastDetachFindTheQueueOrNothing)
{
    const u32 id = Create(0, 2);
    OsShmQueInfo *const handle = osGetMapQueue(id);
    ASSERT_NE(nullptr, handle);
    std::atomic<u32> lookups{ 0 };
    std::atomic<bool> gone{ false };
    std::atomic<bool> stray{ false };
    std::thread looker([&] {
        while (!gone.load()) {
            OsShmQueInfo *found = osGetMapQueue(id);
            // Compares addresses and does not look into the handle, because the queue may be gone
            // by the time the lookup returns.
            if (found != nullptr && found != handle) {
                stray.store(true);
            }
            lookups.fetch_add(1);
        }
    });
    // Bounded by time, not by yields: a loaded machine may not run the looker for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The detach must not come before the looker has run, or the two would not overlap at all.
    while (lookups.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that was not joined, and
    // that ends the whole program.
    EXPECT_NE(0u, lookups.load());
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "MCServer"));
    // Counted after the detach has returned. Waiting for the number to move makes sure that the
    // looker also looks at the emptied slot at least once.
    const u32 after = lookups.load();
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lookups.load() == after && std::chrono::steady_clock::now() < again) {
        std::this_thread::yield();
    }
    gone.store(true);
    looker.join();
    EXPECT_FALSE(stray.load());
    EXPECT_EQ(nullptr, osGetMapQueue(id));
}

TEST_F(QueueTest, The513thQueueFailsAndItsPoolIsFreed)
{
    for (int i = 0; i < 512; i++) {
        OsShmQueAttr attr{};
        attr.sizeType = 0;
        attr.buffNum = 1;
        u32 id = 0;
        ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id)) << i;
    }
    size_t regions = qtest::ShmEntries(base + "_").size();
    EXPECT_EQ(513u, regions); /* 512 pools and the map */
    OsShmQueAttr attr{};
    attr.buffNum = 1;
    // A value the call could not have left by chance: finding it unchanged shows that a failed
    // create does not write the id.
    u32 id = 0xdead;
    EXPECT_EQ(-1, OsShmAdvancedBuffCreateQueue(&attr, &id));
    EXPECT_EQ(0xdeadu, id);
    EXPECT_TRUE(qtest::LogHas("OsShmAdvancedBuffCreateQueue osCreateQueueId error!\r\n"));
    // The count of regions is as before, so the pool made for this queue was removed again when no
    // slot could be found for it.
    EXPECT_EQ(regions, qtest::ShmEntries(base + "_").size());
}

TEST_F(QueueTest, CreateRefusesPoolsItCantAddress)
{
    // The middle case is stricter than the pool alone, which takes 65536 buffers. Indexes start at
    // 1 and have 16 bits in a buffer id, so a queue stops at 65535.
    struct Case {
        const char *what;
        u32 sizeType;
        u32 count;
    } cases[] = {
        {"class 15", 15, 1},
        {"more buffers than a buffer id can index", 0, 65536},
        {"overflow", 14, 1000000},
    };
    for (const Case &c : cases) {
        OsShmQueAttr attr{};
        attr.sizeType = c.sizeType;
        attr.buffNum = c.count;
        u32 id = 0;
        EXPECT_EQ(-1, OsShmAdvancedBuffCreateQueue(&attr, &id)) << c.what;
    }
    u32 id = 0;
    EXPECT_EQ(-1, OsShmAdvancedBuffCreateQueue(nullptr, &id));
    OsShmQueAttr attr{};
    EXPECT_EQ(-1, OsShmAdvancedBuffCreateQueue(&attr, nullptr));
    // The map is the one region left, so no refused request leaves a pool behind.
    EXPECT_EQ(1u, qtest::ShmEntries(base + "_").size());
}

TEST_F(QueueTest, WritingNeedsAnActiveQueue)
{
    u32 id = Create(0, 2);
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(-1, OsShmAdvancedWriteBulkQueue(id, &buffer, 1));
    EXPECT_TRUE(qtest::LogHas("writeBulkQueue fail, pBuffQue was unActivited!"));
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    OsShmBuffer *withNull[2] = {buffer, nullptr};
    // A null anywhere in the list refuses all of it. The good buffer in front is not queued
    // either, and it still belongs to the caller, who frees it at the end.
    EXPECT_EQ(-1, OsShmAdvancedWriteBulkQueue(id, withNull, 2));
    EXPECT_EQ(-1, OsShmAdvancedWriteBulkQueue(id, nullptr, 1));
    EXPECT_EQ(0u, Info(id).pool->dataQue.buffNum);
    // Nothing to write is a success, even with a null list. The test for null applies once there
    // is something to read from it.
    EXPECT_EQ(0, OsShmAdvancedWriteBulkQueue(id, nullptr, 0));
    EXPECT_EQ(-1, OsShmAdvancedWriteBulkQueue(id + 0x1000, &buffer, 1));
    EXPECT_EQ(-1, OsShmAdvancedActivateQueue(0, 1));
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
}

// Global because the log module takes a plain function as its clock, and such a function has no
// other way to reach the test's time.
std::atomic<u64> g_logMs{0};
u64 LogClock()
{
    return g_logMs.load();
}

// An empty pool refuses every allocation, but its line is written once a
// second: a burst gives one line, and the first failure a second later one
// more that counts the failures held back in between.
TEST_F(QueueTest, EmptyPoolLogsOneLineASecondWithTheCountHeldBack)
{
    g_logMs = u64{1} << 40;   // far past any period of earlier cases
    OsLogRepeatSetClock(LogClock);
    u32 id = Create(0, 2);
    // Takes both buffers, so each allocation from here on fails.
    OsShmBuffer *held[2] = {OsShmAdvancedMemAllocBuffer(id, 0), OsShmAdvancedMemAllocBuffer(id, 0)};
    ASSERT_NE(nullptr, held[0]);
    ASSERT_NE(nullptr, held[1]);
    char text[64];
    snprintf(text, sizeof text, "alloc Buffer fail, queue_id: 0x%x.", id);
    const u32 kBurst = 5000;
    for (u32 i = 0; i < kBurst; i++) {
        EXPECT_EQ(nullptr, OsShmAdvancedMemAllocBuffer(id, 0));
    }
    // One millisecond short of the period, so this failure still belongs to the first line and is
    // held back as well.
    g_logMs += OS_LOG_REPEAT_PERIOD_MS - 1;
    EXPECT_EQ(nullptr, OsShmAdvancedMemAllocBuffer(id, 0));
    std::vector<std::string> lines = qtest::LogLinesAfterSync(qtest::Base("burst-end"), text);
    EXPECT_EQ(1u, lines.size()) << "one line for the burst and the rest of its second";
    // Now the period is exactly over. The failure that follows may write a line again, and that
    // line reports those held back.
    g_logMs += 1;
    EXPECT_EQ(nullptr, OsShmAdvancedMemAllocBuffer(id, 0));
    lines = qtest::LogLinesAfterSync(qtest::Base("second-end"), text);
    ASSERT_EQ(2u, lines.size());
    // Of the burst the first failure is logged and 4999 are held back. The one just before the
    // second's end makes it 5000, which happens to equal kBurst.
    const std::string counted = std::string(text) + " (" + std::to_string(kBurst) + " more like it held back)";
    EXPECT_NE(std::string::npos, lines[1].find(counted)) << lines[1];
    // 5000 in the burst, one before the end of the second and one after it: 5002. Holding a line
    // back does not touch the pool's own counter.
    EXPECT_EQ(kBurst + 2, Info(id).pool->allocFail) << "every failure is still counted";
    // Takes the test's clock out again, or later tests would log by a time that stands still.
    OsLogRepeatSetClock(nullptr);
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(held[0]));
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(held[1]));
}

TEST_F(QueueTest, DataRingHoldsExactly65536AndRefusesAWriteBeyondAsAWhole)
{
    u32 id = Create(0, 1);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, buffer);
    // The same buffer in all places: the ring counts entries and not different buffers, so a pool
    // of one is enough to fill it.
    std::vector<OsShmBuffer *> same(65536, buffer);
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, same.data(), 65535));
    // 65535 + 2 is one too many. The one entry that would fit is not taken, so a caller need not
    // find out how much of a list went in.
    EXPECT_EQ(-1, OsShmAdvancedWriteBulkQueue(id, same.data(), 2));
    EXPECT_TRUE(qtest::LogHas("writeBulkQueue fail, the buffer was less then max"));
    // Points into the pool's region and not into the temporary handle, so it stays good after this
    // line.
    OsShmBuffQue *ring = &Info(id).pool->dataQue;
    EXPECT_EQ(65535u, ring->buffNum);
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, same.data(), 1));
    EXPECT_EQ(65536u, ring->buffNum);
    EXPECT_EQ(-1, OsShmAdvancedWriteBulkQueue(id, same.data(), 1));
    // In 32 bits 65536 + 0xffffffff comes to 65535, which looks as if it fitted. The check must
    // not add the two in that width.
    EXPECT_EQ(-1, OsShmAdvancedWriteBulkQueue(id, same.data(), 0xffffffffu)); /* no wrap of the sum */
    EXPECT_EQ(65536u, ring->buffNum);

    std::vector<OsShmBuffer *> out(65536);
    EXPECT_EQ(0u, OsShmAdvancedReadBulkQueue(id, 0, out.data(), 0));
    u32 total = 0;
    // Takes 65 full lists of 1000 and a last one of 536, then ends on the 0 that an empty ring
    // gives.
    while (u32 got = OsShmAdvancedReadBulkQueue(id, 0, out.data(), 1000)) {
        for (u32 i = 0; i < got; i++) {
            ASSERT_EQ(buffer, out[i]);
        }
        total += got;
    }
    EXPECT_EQ(65536u, total);
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
}

TEST_F(QueueTest, BuffersAreFoundThroughTheirOwnQueue)
{
    u32 a = Create(0, 3);
    u32 b = Create(2, 3);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(b, 1));
    OsShmBuffer *fromA = OsShmAdvancedMemAllocBuffer(a, 0);
    ASSERT_NE(nullptr, fromA);
    // A buffer may pass through another queue's ring. It still belongs to a, and its id names a's
    // slot.
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(b, &fromA, 1));
    OsShmBuffer *read = nullptr;
    ASSERT_EQ(1u, OsShmAdvancedReadBulkQueue(b, 0, &read, 1));
    EXPECT_EQ(fromA, read);
    OsShmQueInfo *owner = nullptr;
    EXPECT_EQ(fromA, OsShmAdvancedBufferPtr(fromA->buffId, &owner));
    EXPECT_EQ(osGetMapQueue(a), owner);
    EXPECT_EQ(owner, OsShmAdvancedGetQueByID(fromA->buffId));
    // Goes back to a although it was read from b, because the buffer's own queue id decides.
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(read));
    EXPECT_EQ(3u, Info(a).pool->freeQue.buffNum);

    u32 slotBits = (a << 16) & 0x1ffffff;
    struct Case {
        const char *what;
        u32 id;
    } cases[] = {
        {"index 0", slotBits},
        {"index above N", slotBits | 4},
        {"never allocated", slotBits | 3},
        {"beyond the id range", 0x2000000 | fromA->buffId},
        {"free slot", (7u << 16) | 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(nullptr, OsShmAdvancedBufferPtr(c.id, nullptr)) << c.what;
    }
    EXPECT_EQ(nullptr, OsShmAdvancedGetQueByID(0x2000000));
}

TEST_F(QueueTest, UnresolvableRingEntriesAreDropped)
{
    u32 id = Create(0, 2);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    OsShmBuffer *good = OsShmAdvancedMemAllocBuffer(id, 0);
    OsShmBuffer fake{};
    // The highest slot, 511, with index 0xffff. No queue is there, so the reader can not turn this
    // id into a buffer.
    fake.buffId = 0x1ffffff;
    OsShmBuffer *list[3] = {&fake, good, &fake};
    // The write takes all three: ids are resolved when they are read.
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, list, 3));
    OsShmBuffer *out[3] = {};
    // Three entries leave the ring and one buffer comes out. The result counts the buffers stored
    // in the list, which is packed from its start without gaps.
    EXPECT_EQ(1u, OsShmAdvancedReadBulkQueue(id, 0, out, 3));
    EXPECT_EQ(good, out[0]);
    EXPECT_EQ(0u, Info(id).pool->dataQue.buffNum);
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(good));
}

TEST_F(QueueTest, SharedBufferReturnsAfterItsLastFree)
{
    u32 id = Create(0, 1);
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, buffer);
    // The allocation counts as the first user, so 254 more bring the count to 255.
    for (int i = 0; i < 254; i++) {
        ASSERT_EQ(buffer, OsShmMemCopyBuffer(buffer)) << i;
    }
    EXPECT_EQ(255, buffer->refCnt);
    // At 255 a further share is refused. A count that wrapped to 0 would let the next allocation
    // have a buffer that 255 users still hold.
    EXPECT_EQ(nullptr, OsShmMemCopyBuffer(buffer));
    EXPECT_EQ(nullptr, OsShmMemCopyBuffer(nullptr));
    OsShmBuffQue *freeRing = &Info(id).pool->freeQue;
    // 254 frees take the count from 255 down to 1. One user is left, so the free ring must still
    // be empty.
    for (int i = 0; i < 254; i++) {
        ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
    }
    EXPECT_EQ(0u, freeRing->buffNum);
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
    EXPECT_EQ(1u, freeRing->buffNum);
    EXPECT_EQ(-1, OsShmAdvancedMemFreeBuffer(nullptr));
    EXPECT_TRUE(qtest::LogHas("free buffer nullptr!\r\n"));
    OsShmBuffer stray{};
    stray.queueId = 0x77;
    EXPECT_EQ(-1, OsShmAdvancedMemFreeBuffer(&stray));
    EXPECT_TRUE(qtest::LogHas("free buffer fail, invliad poolId: 77.\r\n"));
}

// A writer allocates, fills and writes buffers one at a time while a reader
// on another thread reads them in bulks, checks every byte and frees them,
// with the pool's buffers handed out in turn or the freed ones first.
// Nothing is lost, doubled or changed on the way.
TEST_F(QueueTest, FreesBesideAllocationsLoseAndChangeNothing)
{
    constexpr u32 kItems = 100000;
    // A small pool for 100000 items: each buffer is reused many times, and a lost one would soon
    // be missed.
    constexpr u32 kPool = 64;
    constexpr u32 kLen = 200;
    for (bool freedFirst : {false, true}) {
        // A module name and a new queue for each way of handing out, since the reuse setting
        // belongs to the pool.
        u32 id = Create(0, kPool, freedFirst ? "freed first" : "in turn");
        ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
        if (freedFirst) {
            ASSERT_EQ(0, OsShmAdvancedReuseFreedFirst(id));
        }
        std::atomic<bool> stop{false};
        std::atomic<u32> taken{0};
        u32 next = 0;  // the reader's, read after the join
        // Errors are counted and checked after the join, which keeps the loops free of a gtest
        // check for each byte.
        u32 wrong = 0;
        u32 unfreed = 0;
        std::thread reader([&] {
            while (next < kItems && !stop.load()) {
                OsShmBuffer *bulk[OS_SHM_BULK_DRAIN];
                const u32 n = OsShmAdvancedReadBulkQueue(id, 1, bulk, OS_SHM_BULK_DRAIN);
                for (u32 i = 0; i < n; i++, next++) {
                    bool same = bulk[i]->dataLen == kLen && bulk[i]->refCnt == 1;
                    for (u32 k = 0; k < kLen && same; k++) {
                        // Each item has its own pattern, cut to a byte: item 300 has (300 + 5) &
                        // 0xff = 49 at position 5. A buffer handed out too early shows the bytes
                        // of another item.
                        same = bulk[i]->pData[k] == static_cast<u8>(next + k);
                    }
                    wrong += same ? 0 : 1;
                }
                // Frees come after the whole list was checked, so none of its buffers can be
                // refilled while the reader still compares.
                for (u32 i = 0; i < n; i++) {
                    unfreed += OsShmAdvancedMemFreeBuffer(bulk[i]) == 0 ? 0 : 1;
                }
                taken.store(next);
            }
        });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (u32 seq = 0; seq < kItems && !HasFailure(); seq++) {
            OsShmBuffer *buffer = nullptr;
            // The limit is on the clock because a lost buffer would otherwise keep the writer here
            // for good.
            while ((buffer = OsShmAdvancedMemAllocBuffer(id, 1)) == nullptr && std::chrono::steady_clock::now() < giveUp) {
                /* a wake without a free buffer */
            }
            if (buffer == nullptr) {
                ADD_FAILURE() << "no free buffer for " << seq;
                break;
            }
            for (u32 k = 0; k < kLen; k++) {
                buffer->pData[k] = static_cast<u8>(seq + k);
            }
            buffer->dataLen = kLen;
            if (OsShmAdvancedWriteBulkQueue(id, &buffer, 1) != 0) {
                ADD_FAILURE() << "write " << seq;
                (void)OsShmAdvancedMemFreeBuffer(buffer);
            }
        }
        // Waits for the reader to take everything first. Setting stop earlier could end its loop
        // with items still in the ring.
        EXPECT_TRUE(WaitFor([&] { return taken.load() >= kItems; }, std::chrono::seconds(60)));
        // Must come before the queue is switched off: the reader woken by that looks at this flag,
        // and if it were still false it would go on reading.
        stop = true;
        (void)OsShmAdvancedActivateQueue(id, 0);  // wakes a reader that still waits
        reader.join();
        EXPECT_EQ(kItems, next) << freedFirst;
        EXPECT_EQ(0u, wrong) << freedFirst;
        EXPECT_EQ(0u, unfreed) << freedFirst;
        EXPECT_EQ(kPool, Info(id).pool->freeQue.buffNum) << freedFirst;
        // Detaches the one module, which ends this queue before the next round makes its own.
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, freedFirst ? "freed first" : "in turn"));
    }
}

TEST_F(QueueTest, DeactivationDrainsTheRingAndWakesAWaitingReader)
{
    u32 id = Create(0, 4);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    OsShmBuffer *list[3];
    for (OsShmBuffer *&b : list) {
        b = OsShmAdvancedMemAllocBuffer(id, 0);
        ASSERT_NE(nullptr, b);
    }
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, list, 3));
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 0));
    OsShmMemPool *pool = Info(id).pool;
    // Three were queued and one had stayed free, so all four are back without a reader having run.
    EXPECT_EQ(4u, pool->freeQue.buffNum);
    EXPECT_EQ(0u, pool->dataQue.buffNum);

    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    std::atomic<int> tid{0};
    std::atomic<bool> returned{false};
    // The list has four places, so 99 can not be a result. It shows whether the read really
    // returned a value.
    u32 got = 99;
    std::thread reader([&] {
        tid = qtest::ThreadId();
        OsShmBuffer *out[4];
        got = OsShmAdvancedReadBulkQueue(id, 1, out, 4);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return tid.load() != 0; }));
    EXPECT_TRUE(qtest::WaitUntilSleeping(tid));
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 0));
    EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
    reader.join();
    EXPECT_EQ(0u, got);
}

// A writer that waits for free buffers and a reader that waits for written
// ones, both on one processor: each gives the processor away and looks again
// before it sleeps, and neither runs while the other holds it. Every buffer
// arrives once and in order, and the pool is whole again at the end.
TEST_F(QueueTest, WaitingWriterAndReaderOnOneProcessorHandOverEveryBuffer)
{
    constexpr u32 kItems = 20000;
    // Much smaller than the number of items, so each side runs dry again and again and has to wait
    // for the other.
    constexpr u32 kPool = 16;
    u32 id = Create(0, kPool);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    // Done before the reader is started, since a new thread takes over the processor set of the
    // thread that makes it. The old set is put back at the end for the tests that follow.
    const cpu_set_t old = qtest::PinToOneProcessor();
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    u32 next = 0;  // the reader's, read after the join
    u32 wrong = 0;
    std::thread reader([&] {
        while (next < kItems && !stop.load()) {
            OsShmBuffer *bulk[8];
            const u32 n = OsShmAdvancedReadBulkQueue(id, 1, bulk, 8);
            for (u32 i = 0; i < n; i++) {
                u32 seq = 0;
                memcpy(&seq, bulk[i]->pData, sizeof(seq));
                // The number in the data must be the next one expected, so this one check finds
                // lost, doubled and swapped buffers.
                wrong += bulk[i]->dataLen != sizeof(seq) || seq != next ? 1 : 0;
                next++;
                EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(bulk[i]));
            }
        }
        done = true;
    });
    for (u32 seq = 0; seq < kItems; seq++) {
        OsShmBuffer *b = nullptr;
        while ((b = OsShmAdvancedMemAllocBuffer(id, 1)) == nullptr) {
            /* a wake without a free buffer */
        }
        memcpy(b->pData, &seq, sizeof(seq));
        b->dataLen = sizeof(seq);
        if (OsShmAdvancedWriteBulkQueue(id, &b, 1) != 0) {
            ADD_FAILURE() << "write " << seq;
            (void)OsShmAdvancedMemFreeBuffer(b);
            break;
        }
    }
    // The loop above ends when the last item is written, not when it is read, so the reader gets
    // time to finish before stop is set.
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, std::chrono::seconds(30)));
    stop = true;
    (void)OsShmAdvancedActivateQueue(id, 0);  // wakes a reader that still waits
    reader.join();
    (void)sched_setaffinity(0, sizeof(old), &old);
    EXPECT_EQ(kItems, next);
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(kPool, Info(id).pool->freeQue.buffNum);
}

// A thread in OsShmAdvancedWaitQueue without a time limit; done reads the flag.
struct QueueWaiter {
    std::atomic<u32> flag{0};
    std::atomic<int> tid{0};
    std::atomic<bool> returned{false};
    // Not one of the results -1, 0 and 1 that the wait gives, so a wait that did not return shows
    // up.
    i32 result = 99;
    std::thread thread;

    // Static because the wait takes a plain function with a void pointer. Start passes the waiter
    // itself as that argument.
    static u32 Done(void *arg) { return static_cast<QueueWaiter *>(arg)->flag.load(); }
    // Returns once the thread sleeps, so what the test does next meets a real waiter. The thread
    // holds this object's address, so the object must stay in place until Join.
    void Start(u32 id)
    {
        thread = std::thread([this, id] {
            tid = qtest::ThreadId();
            result = OsShmAdvancedWaitQueue(id, OS_SHM_WAIT_FOREVER, Done, this);
            returned = true;
        });
        ASSERT_TRUE(WaitFor([&] { return tid.load() != 0; }));
        ASSERT_TRUE(qtest::WaitUntilSleeping(tid));
    }
    // Reads the result after the join, since it is a plain member written by the other thread.
    i32 Join()
    {
        EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
        thread.join();
        return result;
    }
};

TEST_F(QueueTest, UntimedWaitEndsOnAWriteOrOnItsDoneCheck)
{
    u32 id = Create(0, 4);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));

    QueueWaiter byWrite;
    byWrite.Start(id);
    OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, &b, 1));
    // The wait tells its two ends apart: 1 when the ring has an entry, 0 when the done check ended
    // it.
    EXPECT_EQ(1, byWrite.Join());
    EXPECT_EQ(1u, Info(id).pool->dataQue.buffNum); /* waiting takes nothing */
    ASSERT_EQ(1u, OsShmAdvancedReadBulkQueue(id, 0, &b, 1));
    ASSERT_EQ(0, OsShmAdvancedMemFreeBuffer(b));

    /* A wake without a change sends the waiter back to sleep; with one it returns. */
    QueueWaiter byDone;
    byDone.Start(id);
    ASSERT_EQ(0, OsShmAdvancedWakeQueue(id));
    EXPECT_TRUE(qtest::WaitUntilSleeping(byDone.tid));
    EXPECT_FALSE(byDone.returned.load());
    // The flag has to be set before the wake. In the other order the waiter could check it too
    // early and go back to sleep, with no second wake to come.
    byDone.flag = 1;
    ASSERT_EQ(0, OsShmAdvancedWakeQueue(id));
    EXPECT_EQ(0, byDone.Join());

    /* An inactive ring is waited on like an empty one. */
    QueueWaiter inactive;
    inactive.Start(id);
    // Unlike a waiting read, which returns when the ring is switched off, this wait goes on, so a
    // waiter may stay through a stop and a new start of its queue.
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 0));
    EXPECT_TRUE(qtest::WaitUntilSleeping(inactive.tid));
    EXPECT_FALSE(inactive.returned.load());
    inactive.flag = 1;
    ASSERT_EQ(0, OsShmAdvancedWakeQueue(id));
    EXPECT_EQ(0, inactive.Join());
}

TEST_F(QueueTest, TimedWaitAndUnknownQueues)
{
    u32 id = Create(0, 4);
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    // A time of 0 only looks and returns. Running out of time gives 0, the same result as an end
    // by the done check.
    EXPECT_EQ(0, OsShmAdvancedWaitQueue(id, 0, nullptr, nullptr));
    EXPECT_EQ(0, OsShmAdvancedWaitQueue(id, 20, nullptr, nullptr));
    OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, &b, 1));
    EXPECT_EQ(1, OsShmAdvancedWaitQueue(id, 0, nullptr, nullptr));
    // An entry is there already, so even the wait without a limit returns at once and needs no
    // done check.
    EXPECT_EQ(1, OsShmAdvancedWaitQueue(id, OS_SHM_WAIT_FOREVER, nullptr, nullptr));
    // The three are id 0, a slot with no queue and the right slot with a wrong generation. Each
    // must fail at once although no time limit is given.
    for (u32 unknown : {0u, id + 1, id ^ (1u << OS_SHM_QUEUE_GEN_SHIFT)}) {
        EXPECT_EQ(-1, OsShmAdvancedWaitQueue(unknown, OS_SHM_WAIT_FOREVER, nullptr, nullptr)) << unknown;
        EXPECT_EQ(-1, OsShmAdvancedWakeQueue(unknown)) << unknown;
    }
}

TEST_F(QueueTest, LastDetachWithBuffersOutKeepsThemUsable)
{
    u32 id = Create(1, 3);
    OsShmQueInfo info = Info(id);
    const std::string pool = info.name;
    OsShmBuffer *out = OsShmAdvancedMemAllocBuffer(id, 0);
    ASSERT_NE(nullptr, out);
    /* Waits up to 10 x 5 ms for the buffer, then goes on. */
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "MCServer"));
    EXPECT_TRUE(qtest::LogHas("wait end!"));
    EXPECT_EQ(nullptr, osGetMapQueue(id));
    // The name goes at the detach while the memory stays mapped for the buffer still out.
    EXPECT_EQ(-1, qtest::RegionSize(pool)); /* no one can map it any more */
    memset(out->pData, 0xab, out->dataLen); /* but the holder's buffer is still mapped */
    // The id no longer finds a queue, yet the free succeeds: the parked pool must still be
    // reachable through its buffer.
    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(out));

    /* A parked pool also goes with the teardown. */
    u32 second = Create(0, 2);
    // Left out on purpose and not freed, so the teardown has a parked pool to remove.
    OsShmBuffer *kept = OsShmAdvancedMemAllocBuffer(second, 0);
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(second, "MCServer"));
}

TEST_F(QueueTest, TeardownDestroysEveryQueueThisProcessReaches)
{
    u32 attached = Create(0, 2);
    // No module will detach from this queue, so the teardown has to reach it without one.
    Create(0, 2, nullptr); /* created, never attached */
    ASSERT_EQ(0, OsShmAdvancedInitQueue(attached, "VIDEO"));
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(attached, 1));
    OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(attached, 0);
    ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(attached, &buffer, 1));
    // Two pools and the map. The first queue has two modules and a queued buffer, and none of
    // these may keep its region alive.
    EXPECT_EQ(3u, qtest::ShmEntries(base + "_").size());
    /* TearDown checks that nothing is left. */
}

TEST_F(QueueTest, ReportOfAQueue)
{
    u32 id = Create(0, 4);
    char text[512] = "";
    ASSERT_EQ(0, OsShmAdvancedPrintBufferPool(id, text, sizeof(text)));
    EXPECT_NE(nullptr, strstr(text, "Total = 4 ")) << text;
    EXPECT_EQ(-1, OsShmAdvancedPrintBufferPool(id + 0x1000, text, sizeof(text)));
}

// Runs only inside the process that the cross-process test starts.
TEST(QueueChild, JoinsByNameAndBulkWrites)
{
    const char *map = getenv(kChildMapEnv);
    const char *queue = getenv(kChildQueueEnv);
    // The parent's filter runs this test by name. In an ordinary run of all tests it has no parent
    // and has nothing to join.
    if (map == nullptr || queue == nullptr) {
        GTEST_SKIP() << "helper of QueueTest.SecondProcessJoinsByNameAndBulkWrites";
    }
    // Ends this process if it hangs, for example when the parent is gone and no one frees buffers
    // any more.
    alarm(120);
    // The parent writes the id in hex without a prefix, so it is read in base 16.
    u32 id = static_cast<u32>(strtoul(queue, nullptr, 16));
    ASSERT_EQ(0, OsShmAdvancedQueueClientInit(map));
    ASSERT_EQ(0, OsShmAdvancedInitQueue(id, "writer"));
    OsShmQueInfo info{};
    ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(id, &info));
    // This process was told a name and an id and nothing else, so class and count must come from
    // the shared map.
    EXPECT_EQ(0u, info.sizeType);
    EXPECT_EQ(256u, info.buffNum);
    u32 seq = 0;
    while (seq < kChildBuffers) {
        OsShmBuffer *bulk[kBulk];
        u32 n = 0;
        // Gathers up to 32 buffers for each write. 10000 items make 312 full lists and a last one
        // of 16, which the second condition cuts short.
        while (n < kBulk && seq < kChildBuffers) {
            OsShmBuffer *b = OsShmAdvancedMemAllocBuffer(id, 1);
            if (b == nullptr) {
                continue; /* a wake without a free buffer */
            }
            memcpy(b->pData, &seq, sizeof(seq));
            b->dataLen = sizeof(seq);
            bulk[n++] = b;
            seq++;
        }
        ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(id, bulk, n));
    }
    EXPECT_EQ(0, OsShmAdvancedDestroyQueue(id, "writer"));
}

TEST_F(QueueTest, SecondProcessJoinsByNameAndBulkWrites)
{
    u32 id = Create(0, 256, "reader");
    ASSERT_EQ(0, OsShmAdvancedActivateQueue(id, 1));
    char idText[16];
    snprintf(idText, sizeof(idText), "%x", id);
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        setenv(kChildMapEnv, mapName.c_str(), 1);
        setenv(kChildQueueEnv, idText, 1);
        // Starts the same test program afresh. A fork alone would keep the parent's map and
        // mappings, and the join by name would not be tested.
        execl("/proc/self/exe", "os_queue_test", "--gtest_filter=QueueChild.JoinsByNameAndBulkWrites",
              static_cast<char *>(nullptr));
        // Reached only when the start failed. _exit leaves without the parent's clean-up code,
        // which would otherwise run a second time in the copy.
        _exit(127);
    }
    std::vector<int> seen(kChildBuffers, 0);
    u32 total = 0;
    bool bad = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            OsShmBuffer *bulk[kBulk];
            // Reads without waiting, so control goes back to WaitFor and its time limit holds even
            // if the writer stops.
            while (u32 got = OsShmAdvancedReadBulkQueue(id, 0, bulk, kBulk)) {
                for (u32 i = 0; i < got; i++) {
                    u32 seq = 0;
                    memcpy(&seq, bulk[i]->pData, sizeof(seq));
                    bad |= bulk[i]->dataLen != sizeof(seq) || seq >= kChildBuffers;
                    // The number comes from the other process and is used as an index, so a bad
                    // one is noted above and kept out of the vector.
                    if (seq < kChildBuffers) {
                        seen[seq]++;
                    }
                    EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(bulk[i]));
                }
                total += got;
            }
            return total >= kChildBuffers;
        },
        std::chrono::seconds(60)));
    int status = 0;
    // WNOHANG keeps each try short. If the writer has not ended in time it is killed and then
    // waited for, so it neither runs on nor stays a zombie.
    if (!WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(30))) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "writer did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    EXPECT_FALSE(bad);
    EXPECT_EQ(kChildBuffers, total);
    int once = 0;
    for (int count : seen) {
        once += count == 1 ? 1 : 0;
    }
    // The total alone would not do: one item lost and another doubled give the same sum, so each
    // number must have been seen exactly once.
    EXPECT_EQ(static_cast<int>(kChildBuffers), once); /* none lost, none twice */
    // All buffers are back, though one process took them and another freed them.
    EXPECT_EQ(256u, Info(id).pool->freeQue.buffNum);
    // The writer's detach is visible here, and the reader still has its place, so the queue
    // outlived the process that joined it.
    EXPECT_EQ(-1, osGetRefIndex(id, "writer"));
    EXPECT_EQ(0, osGetRefIndex(id, "reader"));
}

}  // namespace
