// Typed engine buffers (buffer queues, shared-memory heaps, the memory
// pool) and the memory pool's classes, caches and guards.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jvqv_mem_pool.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_services.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using jvqvtest::LoggedRoots;
using nuvi::testing::Count;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

std::string Item(const char *name, const char *needInit, const char *heap, const char *count, const char *size,
                 const char *msc)
{
    return std::string("<item name=\"") + name + "\"><a>" + needInit + "</a><b>" + heap + "</b><c>" + count +
           "</c><d>" + size + "</d><e>" + msc + "</e></item>";
}

std::string MemQueueXml(const std::string &items, const char *terminal = "10", const char *chip = "1")
{
    return std::string("<video_memmory_queue terminal=\"") + terminal + "\"><platform chip=\"" + chip + "\">" + items +
           "</platform></video_memmory_queue>";
}

// Terminal type 10, CPU 1, then the memory-queue file and the queues.
void LoadQueues(const TempDir &tmp, const std::string &xml, u32 expect = 0)
{
    jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({ "VCTL" }));
    ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
    ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
    nuvi::testing::WriteFile(tmp.file("video/nuvi_video_memory_queue.xml"), xml);
    const std::string path = tmp.file("video/nuvi_video_memory_queue.xml");
    ASSERT_EQ(expect, NuviVideoInitMemQueue(path.c_str(), static_cast<u32>(path.size() + 1)));
    ASSERT_EQ(0u, JVQV_CreateQueue());
}

TEST(JvqvBufferQueueTest, AQueueOfThreeHandsOutThreeAndChecksReturns)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        LoadQueues(roots.Tmp(), MemQueueXml(Item("QIDE", "1", "5", "3", "1000", "0")));
        JvqvQueueTbl &q = JVQV_GetQueueTblPtr()[5];
        EXPECT_EQ(3u, q.curCount);
        void *bufs[3] = {};
        for (void *&b : bufs) {
            b = JVQV_GetBuffer(5, 1000);
            ASSERT_NE(nullptr, b);
        }
        EXPECT_STREQ("operator()", q.takerNames);  // the taker's function
        EXPECT_EQ(nullptr, JVQV_GetBuffer(5, 10));
        EXPECT_EQ(1u, q.getFailed);
        EXPECT_EQ(3u, q.getOk);
        EXPECT_EQ(nullptr, JVQV_GetBuffer(5, 1001));  // longer than a buffer
        EXPECT_EQ(1u, JVQV_ReturnBuffer(bufs[1], 1000, 5));
        EXPECT_EQ(0u, JVQV_ReturnBuffer(bufs[1], 1000, 5));  // twice
        EXPECT_EQ(0u, JVQV_ReturnBuffer(static_cast<u8 *>(bufs[0]) + 1, 1000, 5));  // one byte inside
        EXPECT_EQ(2u, q.sendFailed);
        EXPECT_EQ(1u, q.sendOk);
        EXPECT_EQ(3u, q.maxUseNum);
        void *again = JVQV_GetBuffer(5, 1000);
        EXPECT_EQ(bufs[1], again);
        for (u32 type : { 0u, 24u, 0xFFFFFFFFu }) {
            EXPECT_EQ(nullptr, JVQV_GetBuffer(type, 8)) << type;
            EXPECT_EQ(0u, JVQV_ReturnBuffer(bufs[0], 8, type)) << type;
        }
        const std::string log = roots.VideoLog();
        EXPECT_EQ(1u, Count(log, "JVQV_q_receive ret error[0]")) << log;
        EXPECT_EQ(1u, Count(log, "JVQV_QUEUE Err pBuffer has returned yet, check it!")) << log;
        EXPECT_EQ(2u, Count(log, "VID_QUEUE ulQID[5] pBuffer is illegal!")) << log;
        // "jvqv queue": one row per queue with its own buffers (types 5, 6 and 9 by default).
        (void)jvqvtest::TakeSshSends();
        char *none[] = { nullptr };
        ASSERT_EQ(0u, JVQV_dbgVidGetQueInfo(0, none, 1, 2));
        std::vector<std::string> sends = jvqvtest::TakeSshSends();
        ASSERT_EQ(1u, sends.size());
        const std::string &text = sends[0];
        EXPECT_EQ(0u, text.find(" QName  IsCreated  QLength  BufSize  CurCount  GetOk    GetFailed  SendOk   "
                                "SendFailed  MsgHandle  MaxUseNum\n " + std::string(102, '-') + "\n"));
        char row[160];
        std::snprintf(row, sizeof(row), " %-10s %-6s %-8u %-8u %-9u %-8u %-10u %-8u %-11u %-10x %-9u\n", "QIDE", "YES",
                      3u, 1000u, 0u, 4u, 1u, 1u, 2u, q.queueId, 3u);
        EXPECT_NE(std::string::npos, text.find(row)) << text;
        EXPECT_NE(std::string::npos, text.find("\n QIEE       YES    0        0        0 ")) << text;
        EXPECT_NE(std::string::npos, text.find("\n QIHEE      YES    0 ")) << text;
        EXPECT_EQ(5u, Count(text, "\n"));
        char *arg[] = { const_cast<char *>("5") };
        EXPECT_EQ(1u, JVQV_dbgVidGetQueInfo(1, arg, 1, 2));
        EXPECT_EQ(1u, JVQV_dbgVidGetQueInfo(0, nullptr, 1, 2));
        EXPECT_TRUE(jvqvtest::TakeSshSends().empty());
        const std::string logged = roots.VideoLog();
        EXPECT_EQ(1u, Count(logged, "Command executed successfully: jvqv queue")) << logged;
        EXPECT_EQ(1u, Count(logged, "Command executed failed: jvqv queue")) << logged;
        JVQV_FreeAllBuffer();
        EXPECT_EQ(0u, q.created);
    });
}

// A buffer given back is the next one taken, while the others stay queued:
// a stream that holds one or two at a time keeps using the same ones, so the
// pages in use are those of the most ever out at once, not of the queue.
TEST(JvqvBufferQueueTest, AReturnedBufferIsTheNextTaken)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        LoadQueues(roots.Tmp(), MemQueueXml(Item("QIDE", "1", "5", "8", "1000", "0")));
        void *a = JVQV_GetBuffer(5, 1000);
        void *b = JVQV_GetBuffer(5, 1000);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        for (int round = 0; round < 10; ++round) {
            ASSERT_EQ(1u, JVQV_ReturnBuffer(b, 1000, 5));
            ASSERT_EQ(1u, JVQV_ReturnBuffer(a, 1000, 5));
            EXPECT_EQ(a, JVQV_GetBuffer(5, 1000)) << round;
            EXPECT_EQ(b, JVQV_GetBuffer(5, 1000)) << round;
        }
        EXPECT_EQ(2u, JVQV_GetQueueTblPtr()[5].maxUseNum);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(a, 1000, 5));
        EXPECT_EQ(1u, JVQV_ReturnBuffer(b, 1000, 5));
        EXPECT_EQ(8u, JVQV_GetQueueTblPtr()[5].curCount);
        JVQV_FreeAllBuffer();
    });
}

// Under AddressSanitizer a queue's buffers are poisoned while they wait in
// the queue, from the start and after every return, so a touch through a
// pointer kept after the return is reported where it happens.
TEST(JvqvBufferQueueTest, AReturnedBufferIsPoisonedUntilItIsTakenAgain)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs AddressSanitizer";
#else
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        LoadQueues(roots.Tmp(), MemQueueXml(Item("QIDE", "1", "5", "2", "1024", "0")));
        auto poisoned = [](void *p, size_t n) { return __asan_region_is_poisoned(p, n) != nullptr; };
        u8 *a = static_cast<u8 *>(JVQV_GetBuffer(5, 1024));
        ASSERT_NE(nullptr, a);
        EXPECT_FALSE(poisoned(a, 1024));
        u8 *b = a + 1024;  // the second buffer, still queued
        EXPECT_TRUE(poisoned(b, 1024));
        std::memset(a, 1, 1024);
        ASSERT_EQ(1u, JVQV_ReturnBuffer(a, 1024, 5));
        EXPECT_TRUE(poisoned(a, 1));
        EXPECT_TRUE(poisoned(a + 1023, 1));
        EXPECT_DEATH(a[100] = 2, "use-after-poison");
        void *again = JVQV_GetBuffer(5, 1024);
        ASSERT_NE(nullptr, again);
        EXPECT_FALSE(poisoned(again, 1024));
        EXPECT_EQ(1u, JVQV_ReturnBuffer(again, 1024, 5));
        JVQV_FreeAllBuffer();
    });
#endif
}

// A queue of buffers of no bytes gets no buffers: a get finds it empty, and
// nothing is handed out that could never come back.
TEST(JvqvBufferQueueTest, AQueueOfZeroByteBuffersHasNone)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        LoadQueues(roots.Tmp(), MemQueueXml(Item("QIDE", "1", "5", "2", "0", "0")));
        JvqvQueueTbl &q = JVQV_GetQueueTblPtr()[5];
        EXPECT_EQ(1u, q.created);
        EXPECT_EQ(0u, q.curCount);
        EXPECT_EQ(nullptr, JVQV_GetBuffer(5, 0));
        EXPECT_EQ(1u, q.getFailed);
        const std::string log = roots.VideoLog();
        EXPECT_EQ(1u, Count(log, "que[5] buffer size is 0")) << log;
        JVQV_FreeAllBuffer();
    });
}

TEST(JvqvBufferQueueTest, WithoutAFileQueueTypesHaveNoBuffersAndOthersUseThePool)
{
    ExpectChildPasses([] {
        TempDir tmp;
        jvqvtest::StageVideoDir(tmp.file("video"), jvqvtest::StartTasks({ "VCTL" }));
        ASSERT_EQ(0u, InitVideoConfigPath(tmp.file("video").c_str()));
        ASSERT_EQ(0u, NuviVideoInitTerminalInfo());
        EXPECT_EQ(1u, NuviVideoInitMemQueue(tmp.file("video/absent.xml").c_str(), 64));
        ASSERT_EQ(0u, JVQV_CreateQueue());
        EXPECT_EQ(1u, JVQV_CreateQueue());  // again: everything is released
        ASSERT_EQ(0u, JVQV_CreateQueue());
        for (u32 type : { 5u, 6u, 9u }) {
            EXPECT_EQ(nullptr, JVQV_GetBuffer(type, 1)) << type;
        }
        for (u32 type : { 1u, 2u, 12u, 23u }) {
            void *p = JVQV_GetBuffer(type, 3000);
            ASSERT_NE(nullptr, p) << type;
            std::memset(p, 0xab, 3000);
            EXPECT_EQ(1u, JVQV_ReturnBuffer(p, 3000, type)) << type;
            EXPECT_EQ(0u, JVQV_ReturnBuffer(p, 3000, type)) << type;  // a refused free is no return
        }
        JVQV_FreeAllBuffer();
    });
}

TEST(JvqvBufferQueueTest, FileItemsAreCheckedOneByOne)
{
    ExpectChildPasses([] {
        TempDir tmp;
        const std::string items = Item("BADHEAP", "1", "24", "2", "64", "0") +        // heap id out of range
                                  "<item name=\"SHORT\"><a>1</a><b>6</b><c>2</c><d>64</d></item>" +  // four children
                                  Item("FIFTEEN_CHARS_X", "1", "7", "2", "64", "0") +  // 15 characters
                                  Item("BADNUM", "1", "8", "x", "64", "0") +
                                  Item("HUGE", "1", "10", "16777215", "268435454", "0") +  // block past 4 GiB
                                  Item("FIRST", "1", "11", "1", "32", "0") +
                                  Item("QIEE", "1", "6", "2", "128", "0") + Item("SECOND", "1", "11", "2", "48", "0");
        const std::string xml = "<video_memmory_queue terminal=\"10\"><platform chip=\"2\">" +
                                Item("OTHER", "1", "12", "4", "16", "0") + "</platform><platform chip=\"1\">" + items +
                                "</platform><platform chip=\"1\">" + Item("QMORE", "1", "13", "1", "8", "0") +
                                "</platform></video_memmory_queue>";
        LoadQueues(tmp, xml);
        const JvqvQueueTbl *t = JVQV_GetQueueTblPtr();
        EXPECT_EQ(2u, t[6].count);
        EXPECT_STREQ("SECOND", t[11].name);  // the later item wins
        EXPECT_EQ(48u, t[11].size);
        EXPECT_EQ(0u, t[7].needInit);
        EXPECT_EQ(0u, t[8].needInit);
        EXPECT_EQ(0u, t[10].needInit);
        EXPECT_EQ(0u, t[12].needInit);  // another chip's platform
        EXPECT_EQ(1u, t[13].count);     // a second own platform is read too
        EXPECT_NE(nullptr, JVQV_GetBuffer(11, 48));
        JVQV_FreeAllBuffer();
        EXPECT_EQ(1u, NuviVideoInitMemQueue(nullptr, 0));
        nuvi::testing::WriteFile(tmp.file("m.xml"), MemQueueXml("", "11"));
        EXPECT_EQ(1u, NuviVideoInitMemQueue(tmp.file("m.xml").c_str(), 64));  // another terminal
        nuvi::testing::WriteFile(tmp.file("m.xml"), "<video_memory_queue terminal=\"10\"/>");
        EXPECT_EQ(1u, NuviVideoInitMemQueue(tmp.file("m.xml").c_str(), 64));
    });
}

TEST(JvqvShareMemTest, HeapsCheckLengths)
{
    ExpectChildPasses([] {
        TempDir tmp;
        LoadQueues(tmp, MemQueueXml(Item("H5", "0", "5", "4", "1000", "1") + Item("H23", "0", "23", "4", "0", "1")));
        EXPECT_EQ(1u, JVQV_IsShmem(5));
        EXPECT_EQ(0u, JVQV_IsShmem(6));
        EXPECT_EQ(0u, JVQV_IsShmem(99));
        EXPECT_EQ(1000u, JVQV_GetHeapSizeByBuffType(5));
        EXPECT_EQ(nullptr, JVQV_GetBuffer(5, 1001));
        EXPECT_EQ(nullptr, JVQV_GetBuffer(5, 0));
        EXPECT_EQ(2u, JVQV_GetShareMemPtr(5)->allocOutOfRange);
        EXPECT_EQ(nullptr, JVQV_GetShareMemPtr(24));
        // Inter-CPU memory comes from the board memory library.
        void *p = JVQV_GetBuffer(5, 1000);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(p, 1000, 5));
        void *big = JVQV_GetBuffer(23, 5000);
        ASSERT_NE(nullptr, big);
        std::memset(big, 1, 5000);
        EXPECT_EQ(1u, JVQV_ReturnBuffer(big, 5000, 23));
        EXPECT_EQ(2u, JVQV_GetShareMemPtr(5)->allocOk + JVQV_GetShareMemPtr(23)->allocOk);
        JVQV_FreeAllBuffer();
    });
}

TEST(JvqvMemPoolTest, ClassesOfTwoKibSteps)
{
    struct Case {
        u32 len;
        u32 classSize;
    };
    for (const Case c : { Case{ 1, 2048 }, Case{ 2047, 2048 }, Case{ 2048, 4096 }, Case{ 4095, 4096 } }) {
        void *p = AllocMem(c.len);
        ASSERT_NE(nullptr, p) << c.len;
        MemItem *item = MemPool::GetInstance().Item(c.len);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(c.classSize, item->ItemSize()) << c.len;
        EXPECT_EQ(1u, FreeMem(p));
    }
    EXPECT_EQ(nullptr, AllocMem(0));
    EXPECT_NE(nullptr, MemPool::GetInstance().Item(0));  // class 1 exists all the same
    EXPECT_EQ(nullptr, AllocMem(0xFFFFFFFFu));            // its block would not fit 32 bits
    int local = 0;
    EXPECT_EQ(0u, FreeMem(&local));
    EXPECT_EQ(0u, FreeMem(nullptr));
}

TEST(JvqvMemPoolTest, CachesFollowTheSwingOfUse)
{
    const u32 len = 9000;  // a class of its own in this program
    std::vector<void *> burst;
    for (int i = 0; i < 50; i++) {
        burst.push_back(AllocMem(len));
        ASSERT_NE(nullptr, burst.back());
    }
    MemItem *item = MemPool::GetInstance().Item(len);
    for (void *p : burst) {
        ASSERT_EQ(1u, FreeMem(p));
    }
    u32 blocks = 0, cached = 0;
    item->Counts(&blocks, &cached);
    EXPECT_LE(cached, 30u);
    EXPECT_EQ(blocks, cached);
    const u32 before = GetMempoolSize();
    void *one = AllocMem(len);
    ASSERT_EQ(1u, FreeMem(one));
    for (int i = 0; i < 20; i++) {
        void *again = AllocMem(len);
        EXPECT_NE(nullptr, again);
        ASSERT_EQ(1u, FreeMem(again));
    }
    EXPECT_LE(GetMempoolSize(), before);  // reused, nothing new from the C heap
}

TEST(JvqvMemPoolTest, FreesAndGuardsAreChecked)
{
    ExpectChildPasses([] {
        LoggedRoots roots;
        roots.Start();
        void *p = AllocMem(2048);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(1u, FreeMem(p));
        EXPECT_EQ(0u, FreeMem(p));
        // One byte past the class's data: reported when the block is really
        // freed, which the last of a burst of 40 is (the cache keeps 30).
        std::vector<void *> held;
        for (int i = 0; i < 40; i++) {
            held.push_back(AllocMem(2048));
        }
        static_cast<u8 *>(held.back())[4096] = 0;
        for (void *h : held) {
            EXPECT_EQ(1u, FreeMem(h));
        }
        const std::string log = roots.VideoLog();
        EXPECT_EQ(1u, Count(log, "Not found buf in map")) << log;
        EXPECT_EQ(1u, Count(log, "Mem Error Memory Maybe corruption Start")) << log;
    });
}


// The record of every pointer handed out holds through growth and through
// frees in any order: each free is taken once, a second one is refused.
TEST(JvqvMemPoolTest, RecordsHoldThroughGrowthAndFreesInAnyOrder)
{
    std::vector<void *> held;
    u32 seed = 12345;
    for (u32 i = 0; i < 3000; i++) {
        seed = seed * 1664525u + 1013904223u;
        void *p = AllocMem(1 + (seed >> 8) % 9000);
        ASSERT_NE(nullptr, p);
        held.push_back(p);
    }
    for (size_t i = held.size(); i > 1; i--) {  // a fixed shuffle
        seed = seed * 1664525u + 1013904223u;
        std::swap(held[i - 1], held[(seed >> 8) % i]);
    }
    for (size_t i = 0; i < held.size(); i++) {
        ASSERT_EQ(1u, FreeMem(held[i])) << i;
        if (i % 7 == 0) {
            EXPECT_EQ(0u, FreeMem(held[i])) << i;
        }
    }
    for (size_t i = 0; i < held.size(); i += 97) {
        EXPECT_EQ(0u, FreeMem(held[i])) << i;
    }
}

// Blocks that threads keep for themselves count as the class's cached
// blocks while the threads live and go back to the class when they end:
// none is lost and the class's bound of 30 holds throughout.
TEST(JvqvMemPoolTest, ThreadKeptBlocksCountAsCachedAndComeBack)
{
    const u32 len = 13000;  // a class of its own in this program
    constexpr int kThreads = 8;
    constexpr int kEach = 5;
    std::mutex lock;
    std::condition_variable cond;
    int freed = 0;      /* guarded by lock */
    bool go = false;    /* guarded by lock */
    int refused = 0;    /* guarded by lock */
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            void *held[kEach] = {};
            for (void *&p : held) {
                p = AllocMem(len);
            }
            int bad = 0;
            for (void *p : held) {
                bad += FreeMem(p) == 1 ? 0 : 1;
            }
            std::unique_lock<std::mutex> g(lock);
            refused += bad;
            freed++;
            cond.notify_all();
            ASSERT_TRUE(cond.wait_for(g, std::chrono::seconds(10), [&] { return go; }));
        });
    }
    MemItem *item = nullptr;
    {
        std::unique_lock<std::mutex> g(lock);
        ASSERT_TRUE(cond.wait_for(g, std::chrono::seconds(10), [&] { return freed == kThreads; }));
        EXPECT_EQ(0, refused);
        item = MemPool::GetInstance().Item(len);
        ASSERT_NE(nullptr, item);
        u32 blocks = 0, cached = 0;
        item->Counts(&blocks, &cached);  // every thread still lives
        EXPECT_EQ(blocks, cached);
        EXPECT_LE(cached, 30u);
        EXPECT_GT(cached, 0u);
        go = true;
        cond.notify_all();
    }
    for (std::thread &th : threads) {
        th.join();
    }
    u32 blocks = 0, cached = 0;
    item->Counts(&blocks, &cached);
    EXPECT_EQ(blocks, cached);
    EXPECT_LE(cached, 30u);
    EXPECT_GT(cached, 0u);
    // What the threads kept is reused: taking as many blocks as are cached
    // takes nothing new from the C heap.
    const u32 before = GetMempoolSize();
    std::vector<void *> again;
    for (u32 i = 0; i < cached; i++) {
        again.push_back(AllocMem(len));
    }
    EXPECT_EQ(before, GetMempoolSize());
    for (void *p : again) {
        EXPECT_EQ(1u, FreeMem(p));
    }
}

// Threads that allocate and free at once, across classes: every block is
// their own and every free is taken.
TEST(JvqvMemPoolTest, ThreadsAllocateAndFreeAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> refused(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, &refused] {
            u32 seed = static_cast<u32>(t + 1) * 2654435761u;
            for (int r = 0; r < 500; r++) {
                void *held[8] = {};
                for (void *&p : held) {
                    seed = seed * 1664525u + 1013904223u;
                    p = AllocMem(1 + (seed >> 8) % 70000);
                    if (p != nullptr) {
                        static_cast<u8 *>(p)[0] = static_cast<u8>(t);
                    }
                }
                for (void *p : held) {
                    if (p == nullptr || static_cast<u8 *>(p)[0] != static_cast<u8>(t) || FreeMem(p) != 1) {
                        refused[static_cast<size_t>(t)]++;
                    }
                }
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(std::vector<int>(4, 0), refused);
}

}  // namespace
