// Node queue layer on a small table of its own: creation and its refusals,
// the pools' node layout, the get/post/get/return cycle and its counters,
// full and empty queues, double returns, the wrong kind of queue, clear,
// size-based and aligned allocation, the null arguments of every call and
// the trace.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "queue_test_lines.h"

namespace {

using queue_test::ClearLines;
using queue_test::HasTraceEnding;
using queue_test::KeepTrace;
using queue_test::Traces;

// Each id is the row's index in kTable, as creation demands. kQueues is the number of rows and
// also the first id beyond the table.
enum : u32 { kRoute = 0, kRoute2 = 1, kPoolA = 2, kPoolB = 3, kPoolC = 4, kQueues = 5 };

// Two routing queues and three pools: A and B serve AcmMalloc, C does not.
const AcmStQueParam kTable[kQueues] = {
    {kRoute, "T_ROUTE_F", 0, 5, 0, 0},
    {kRoute2, "T_ROUTE2_F", 0, 3, 0, 0},
    {kPoolA, "T_POOL_A_E", 1, 4, 256, 1},
    {kPoolB, "T_POOL_B_E", 1, 2, 1024, 1},
    {kPoolC, "T_POOL_C_E", 1, 3, 500, 0},
};

const char kFile[] = "queue_test.c";

// The trace switched on into the kept lines for one test.
class TraceOn {
public:
    TraceOn()
    {
        ClearLines();
        EXPECT_EQ(0u, AcmRegDebug(KeepTrace));
        // Only the error level is switched on; a test that wants another level sets it itself.
        EXPECT_EQ(0u, AcmQueSetDebugCmd(ACM_QUE_TRACE_ERR, 1));
    }
    ~TraceOn()
    {
        // The switches and the output belong to no handle, so they would carry over into the next
        // test if they stayed on.
        for (u32 level = 0; level < ACM_QUE_TRACE_LEVELS; level++) {
            (void)AcmQueSetDebugCmd(level, 0);
        }
        AcmUnRegDebug();
    }
};

// Gives each test a new instance, so node positions and counters start from the state after
// creation.
class AcmQueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts at 1 so that the 0 expected below proves that the call wrote the word.
        u32 err = 1;
        handle_ = AcmQueCreate(kTable, kQueues, &err);
        ASSERT_NE(nullptr, handle_);
        ASSERT_EQ(0u, err);
    }
    void TearDown() override
    {
        // Several tests end with nodes still held or queued; the delete has to succeed then as
        // well.
        EXPECT_EQ(0u, AcmQueDel(handle_));
    }

    // Takes a node that the test expects to be there. A failure is reported but the null is still
    // handed on, since a function with a return value cannot use ASSERT.
    AcmStQueHeader *Get(u32 queId, u32 line = 1)
    {
        u32 err = 1;
        AcmStQueHeader *node = AcmQueGetEx(handle_, queId, &err, kFile, line);
        EXPECT_NE(nullptr, node) << "queue " << queId;
        EXPECT_EQ(0u, err);
        return node;
    }
    AcmStQueStatus Status(u32 queId)
    {
        AcmStQueStatus status{};
        EXPECT_EQ(0u, AcmQueGetStatus(handle_, &status, queId));
        return status;
    }
    u32 Waiting(u32 queId)
    {
        u32 err = 1;
        const u32 n = AcmQueGetQNodeNum(handle_, queId, &err);
        EXPECT_EQ(0u, err);
        return n;
    }

    AcmQueHander *handle_ = nullptr;
};

// True when each get was followed by a post or a return, so it holds for a node waiting in a
// routing queue too. Taken from the pool, posted, taken again and returned, a node goes through 1
// against 0, 1 against 1, 2 against 1 and 2 against 2.
bool AtRest(const AcmStQueHeader *node)
{
    return node->getCnt == node->postCnt + node->returnCnt;
}

// ---- creation ----

TEST(AcmQueCreateTest, RefusesABadTableWithItsCodeAndTrace)
{
    struct Case {
        const char *what;
        // Changes the copy of the table before creation; empty when the row tests only the
        // arguments.
        std::function<void(std::vector<AcmStQueParam> *)> spoil;
        bool nullTable;
        u32 count;  // 0: the table's size
        u32 code;
        std::string trace;
    };
    const Case cases[] = {
        {"null table", nullptr, true, 5, ACM_QUE_ERR_NULL_TABLE, "Parameter pointer is NULL."},
        {"no queues", nullptr, false, 0, ACM_QUE_ERR_QUE_NUM, "Invalid queNum, queNum[0]"},
        {"id not its index", [](auto *t) { (*t)[3].queId = 7; }, false, 5, ACM_QUE_ERR_QUE_ID, "queID(7) is invalid."},
        {"null name", [](auto *t) { (*t)[1].name = nullptr; }, false, 5, ACM_QUE_ERR_NO_NAME,
         "ID = 1 QueName is NULL. !"},
        {"empty name", [](auto *t) { (*t)[4].name = ""; }, false, 5, ACM_QUE_ERR_NO_NAME, "ID = 4 QueName is NULL. !"},
        {"automatic routing queue", [](auto *t) { (*t)[0].autoAlloc = 1; }, false, 5, ACM_QUE_ERR_AUTO_ON_ROUTE,
         "Quename = T_ROUTE_F  is not empty que. !"},
        {"first bad row wins",
         [](auto *t) {
             (*t)[1].name = "";
             (*t)[2].queId = 9;
         },
         false, 5, ACM_QUE_ERR_NO_NAME, "ID = 1 QueName is NULL. !"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the kept lines for each case, so a matching line cannot stem from the case
        // before.
        TraceOn trace;
        // A new copy each time, so that one case's damage does not reach the next.
        std::vector<AcmStQueParam> table(kTable, kTable + kQueues);
        if (c.spoil) {
            c.spoil(&table);
        }
        u32 err = 0;
        // The count goes in exactly as the row gives it, so the row with 0 is the one refused for
        // its number of queues.
        EXPECT_EQ(nullptr, AcmQueCreate(c.nullTable ? nullptr : table.data(), c.count, &err));
        EXPECT_EQ(c.code, err);
        EXPECT_TRUE(HasTraceEnding(c.trace)) << Traces().size() << " lines";
    }
    TraceOn trace;
    // Without an error word there is no code to read; the null handle and the trace are the only
    // signs of the refusal.
    EXPECT_EQ(nullptr, AcmQueCreate(kTable, kQueues, nullptr));
    EXPECT_TRUE(HasTraceEnding("Parameter pointer is NULL"));
    EXPECT_EQ(ACM_QUE_DEL_NULL_HANDLE, AcmQueDel(nullptr));
}

TEST_F(AcmQueTest, PoolsLayTheirNodesOutBackToBackAtRest)
{
    struct Case {
        u32 pool;
        u32 nodes;
        u32 stride;
    };
    // The strides are the node size plus the 112-byte header, rounded up to a multiple of 128: 256
    // + 112 = 368 gives 384, 1024 + 112 = 1136 gives 1152 and 500 + 112 = 612 gives 640.
    const Case cases[] = {{kPoolA, 4, 384}, {kPoolB, 2, 1152}, {kPoolC, 3, 640}};
    for (const Case &c : cases) {
        SCOPED_TRACE(kTable[c.pool].name);
        u32 nodes = 0;
        AcmStQueHeader *base = AcmGetQueHeader(handle_, c.pool, &nodes);
        ASSERT_NE(nullptr, base);
        EXPECT_EQ(c.nodes, nodes);
        // With an aligned base and strides that are multiples of 128, the later nodes are as well
        // aligned to 128 as the first.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(base) % ACM_QUE_NODE_ALIGN);
        for (u32 i = 0; i < nodes; i++) {
            const auto *node =
                reinterpret_cast<const AcmStQueHeader *>(reinterpret_cast<const u8 *>(base) + c.stride * i);
            // Every node carries the stride, so a walk over the pool needs nothing but its first
            // header.
            EXPECT_EQ(c.stride, node->stride);
            EXPECT_EQ(i, node->nodeIndex);
            EXPECT_EQ(c.pool, node->ownerQueId);
            EXPECT_EQ(c.pool, node->curQueId);
            EXPECT_EQ(0, node->inUse);
            // Filling the pool at creation is not a post or a return, so the counters start at 0.
            EXPECT_EQ(0u, node->getCnt + node->postCnt + node->returnCnt);
            EXPECT_STREQ(ACM_QUE_NO_FILE, node->getFile);
            EXPECT_STREQ(ACM_QUE_NO_FILE, node->returnFile);
        }
        const AcmStQueStatus status = Status(c.pool);
        EXPECT_EQ(c.pool, status.queId);
        EXPECT_STREQ(kTable[c.pool].name, status.name);
        EXPECT_EQ(1, status.ownsNodes);
        EXPECT_EQ(kTable[c.pool].autoAlloc, status.autoAlloc);
        EXPECT_EQ(kTable[c.pool].nodeSize, status.nodeSize);
        EXPECT_EQ(c.nodes, status.nodeNum);
        EXPECT_EQ(c.nodes, status.numInQue);
        // A pool's capacity is its node count, so a pool at rest counts as full.
        EXPECT_TRUE(AcmQueIsFull(handle_, c.pool));
    }
    // Gets take the nodes in their order; data starts right behind the header.
    u32 nodes = 0;
    AcmStQueHeader *base = AcmGetQueHeader(handle_, kPoolA, &nodes);
    // Held until all are taken: a node returned in between would go back into the pool and disturb
    // the order being checked.
    std::vector<AcmStQueHeader *> taken;
    for (u32 i = 0; i < nodes; i++) {
        taken.push_back(Get(kPoolA));
        EXPECT_EQ(i, taken.back()->nodeIndex);
        EXPECT_EQ(reinterpret_cast<u8 *>(base) + 384 * i, reinterpret_cast<u8 *>(taken.back()));
    }
    for (AcmStQueHeader *node : taken) {
        EXPECT_EQ(0u, AcmQueReturnEx(handle_, node, kFile, 1));
    }
    // A routing queue has no node memory of its own.
    nodes = 0;
    EXPECT_EQ(nullptr, AcmGetQueHeader(handle_, kRoute, &nodes));
    // The count is filled in although the pointer is null; for a routing queue it is the capacity
    // from the table.
    EXPECT_EQ(5u, nodes);
    EXPECT_EQ(0u, Waiting(kRoute));
    EXPECT_FALSE(AcmQueIsFull(handle_, kRoute));
    EXPECT_EQ(kQueues, AcmGetHandleNum(handle_));
}

// ---- the cycle ----

TEST_F(AcmQueTest, GetPostGetReturnMovesOneNodeAndCountsEveryStep)
{
    AcmStQueHeader *node = Get(kPoolA, 10);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(1, node->inUse);
    EXPECT_STREQ(kFile, node->getFile);
    EXPECT_EQ(10u, node->getLine);
    // Held by a task: one get and no post or return yet.
    EXPECT_FALSE(AtRest(node));
    // The header words are filled with values other than 0, so that the checks after the return
    // show which of them it clears and which it leaves.
    node->frameInfo[0] = 9;
    node->taskWord = 7;
    node->channelNum = 1;
    node->frameWord[0] = 5;
    node->frameWord[1] = 6;
    node->samplesPerChannel = 384;
    node->returnTaskWord = 8;
    u8 *data = reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
    data[0] = 0x5A;

    ASSERT_EQ(0u, AcmQuePostEx(handle_, node, kRoute));
    EXPECT_EQ(kRoute, node->curQueId);
    EXPECT_EQ(1u, node->postCnt);
    // The post balances the get, although the node is now in the routing queue and not in its
    // pool.
    EXPECT_TRUE(AtRest(node));
    EXPECT_EQ(3u, Waiting(kPoolA));
    EXPECT_EQ(1u, Waiting(kRoute));

    u32 err = 1;
    AcmStQueHeader *got = AcmQueGetEx(handle_, kRoute, &err, "consumer.c", 20);
    ASSERT_EQ(node, got);
    EXPECT_EQ(0u, err);
    EXPECT_EQ(1, got->inUse);
    // One get from the pool and one from the routing queue; the node counts both.
    EXPECT_EQ(2u, got->getCnt);
    EXPECT_FALSE(AtRest(got));
    EXPECT_EQ(384u, got->samplesPerChannel);
    // The data area travels with the node, so the byte is read through the producer's pointer.
    EXPECT_EQ(0x5A, data[0]);

    ASSERT_EQ(0u, AcmQueReturnEx(handle_, got, "consumer.c", 30));
    EXPECT_EQ(0, node->inUse);
    // The return names no queue: the node finds its way home by the owner in its header.
    EXPECT_EQ(kPoolA, node->curQueId);
    EXPECT_EQ(1u, node->returnCnt);
    EXPECT_TRUE(AtRest(node));
    EXPECT_STREQ("consumer.c", node->returnFile);
    EXPECT_EQ(30u, node->returnLine);
    // The second get replaced the producer's call site, and the return leaves it there beside its
    // own.
    EXPECT_STREQ("consumer.c", node->getFile);
    EXPECT_EQ(20u, node->getLine);
    // The producer's frame words go, the other task words stay.
    EXPECT_EQ(0u, node->channelNum);
    EXPECT_EQ(0u, node->frameWord[0]);
    EXPECT_EQ(0u, node->frameWord[1]);
    EXPECT_EQ(0u, node->samplesPerChannel);
    EXPECT_EQ(0u, node->returnTaskWord);
    EXPECT_EQ(9u, node->frameInfo[0]);
    EXPECT_EQ(7u, node->taskWord);

    const AcmStQueStatus pool = Status(kPoolA);
    EXPECT_EQ(4u, pool.numInQue);
    EXPECT_EQ(1u, pool.getOk);
    // The return is counted as the pool's post, so a pool whose nodes all came back shows equal
    // gets and posts.
    EXPECT_EQ(1u, pool.postOk);
    const AcmStQueStatus route = Status(kRoute);
    EXPECT_EQ(0u, route.numInQue);
    EXPECT_EQ(1u, route.getOk);
    EXPECT_EQ(1u, route.postOk);
    EXPECT_EQ(0u, route.postFailFull + route.getFailEmpty + route.reserved[0] + route.reserved[1]);
}

TEST_F(AcmQueTest, RoutingQueueKeepsItsOrderAcrossTheRingsWrap)
{
    std::vector<AcmStQueHeader *> nodes;
    // Seven nodes are more than one pool holds, so they come from two: four from A and three from
    // C.
    for (u32 pool : {kPoolA, kPoolA, kPoolA, kPoolA, kPoolC, kPoolC, kPoolC}) {
        nodes.push_back(Get(pool));
    }
    std::vector<AcmStQueHeader *> expected;
    size_t next = 0;
    // next lives outside the lambda and runs on from call to call, so post(3) and post(4) use up
    // the seven nodes without posting one twice.
    auto post = [&](int n) {
        for (int i = 0; i < n; i++, next++) {
            // ASSERT leaves only the lambda here, not the test.
            ASSERT_EQ(0u, AcmQuePostEx(handle_, nodes[next], kRoute));
            expected.push_back(nodes[next]);
        }
    };
    auto take = [&](int n) {
        for (int i = 0; i < n; i++) {
            AcmStQueHeader *got = Get(kRoute);
            // The oldest node posted must come out first, whichever pool it belongs to.
            ASSERT_EQ(expected.front(), got);
            expected.erase(expected.begin());
        }
    };
    post(3);
    take(2);
    // One node still waits after the two gets, so four more fill the capacity of five exactly.
    // Seven posts in all make the queue use places a second time.
    post(4);  // the ring wraps; 5 nodes wait
    EXPECT_TRUE(AcmQueIsFull(handle_, kRoute));
    take(5);
    EXPECT_EQ(0u, Waiting(kRoute));
}

TEST_F(AcmQueTest, SixthPostToACapacityFiveQueueIsRefusedAndTheNodeStaysWithTheCaller)
{
    std::vector<AcmStQueHeader *> nodes;
    // One node more than the routing queue can hold.
    for (u32 pool : {kPoolA, kPoolA, kPoolA, kPoolC, kPoolC, kPoolC}) {
        nodes.push_back(Get(pool));
    }
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(0u, AcmQuePostEx(handle_, nodes[i], kRoute)) << "post " << i + 1;
    }
    // The refused node is untouched, as the checks below show: no post is counted and it still
    // names pool C as its queue, so the caller can return it like any held node.
    EXPECT_EQ(ACM_QUE_ERR_FULL, AcmQuePostEx(handle_, nodes[5], kRoute));
    EXPECT_TRUE(AcmQueIsFull(handle_, kRoute));
    const AcmStQueStatus route = Status(kRoute);
    EXPECT_EQ(1u, route.postFailFull);
    EXPECT_EQ(5u, route.postOk);
    EXPECT_EQ(5u, route.numInQue);
    EXPECT_EQ(0u, nodes[5]->postCnt);
    EXPECT_EQ(kPoolC, nodes[5]->curQueId);
    EXPECT_EQ(0u, AcmQueReturnEx(handle_, nodes[5], kFile, 2));
    EXPECT_EQ(0u, AcmClearQueNodeEx(handle_, kRoute, kFile, 3));
    // The clear brings the five queued nodes home, three to A and two to C; with the sixth,
    // returned by hand, both pools are complete.
    EXPECT_EQ(4u, Waiting(kPoolA));
    EXPECT_EQ(3u, Waiting(kPoolC));
}

// The post hook hears every accepted post, with its handle and queue, once
// the node is in the queue; a refused post and a return are not posts.
struct HookCall {
    AcmQueHander *handle;
    u32 queId;
    u32 waiting;
};
// The hook is a plain function without a context argument, so its calls are collected in a global.
std::vector<HookCall> g_hookCalls;

// Calls back into the layer for the count, which shows whether the node was queued before the hook
// ran and also requires that a hook may make such a call.
void RecordHook(AcmQueHander *handle, u32 queId)
{
    u32 err = 0;
    g_hookCalls.push_back({handle, queId, AcmQueGetQNodeNum(handle, queId, &err)});
}

TEST_F(AcmQueTest, PostHookHearsEachAcceptedPostWithTheNodeAlreadyQueued)
{
    // The list is global and may hold calls from an earlier run of the test.
    g_hookCalls.clear();
    // The hook is set without a handle, so it stays in place for later tests until it is set to
    // null.
    AcmQueSetPostHook(RecordHook);
    std::vector<AcmStQueHeader *> nodes;
    for (u32 pool : {kPoolA, kPoolA, kPoolA, kPoolC, kPoolC, kPoolC}) {
        nodes.push_back(Get(pool));
    }
    for (int i = 0; i < 5; i++) {
        ASSERT_EQ(0u, AcmQuePostEx(handle_, nodes[i], kRoute));
    }
    EXPECT_EQ(ACM_QUE_ERR_FULL, AcmQuePostEx(handle_, nodes[5], kRoute));
    // Made while the hook is still installed; the total of five below proves that a return does
    // not reach it.
    EXPECT_EQ(0u, AcmQueReturnEx(handle_, nodes[5], kFile, 2));
    AcmQueSetPostHook(nullptr);
    EXPECT_EQ(0u, AcmClearQueNodeEx(handle_, kRoute, kFile, 3));
    ASSERT_EQ(5u, g_hookCalls.size());
    for (u32 i = 0; i < 5; i++) {
        EXPECT_EQ(handle_, g_hookCalls[i].handle);
        EXPECT_EQ(kRoute, g_hookCalls[i].queId);
        // Nothing is taken meanwhile, so the first call must see one node waiting and the fifth
        // must see five. A hook called before the node was queued would see one fewer.
        EXPECT_EQ(i + 1, g_hookCalls[i].waiting) << "post " << i + 1;
    }
}

TEST_F(AcmQueTest, EmptyQueueRefusesAGetAtOnceAndCountsIt)
{
    (void)Get(kPoolB);
    (void)Get(kPoolB);
    // One queue that has run out and one that never held a node; both answer alike.
    for (u32 queId : {kPoolB, kRoute}) {
        u32 err = 0;
        EXPECT_EQ(nullptr, AcmQueGetEx(handle_, queId, &err, kFile, 1));
        EXPECT_EQ(ACM_QUE_ERR_EMPTY, err);
        EXPECT_EQ(1u, Status(queId).getFailEmpty);
    }
    // The refused get is counted as a failure only, so the two successful ones stand alone.
    EXPECT_EQ(2u, Status(kPoolB).getOk);
}

// A node returned twice is refused the second time, whether or not its pool
// holds every other node; the pool and the node's record stay as they were.
TEST_F(AcmQueTest, DoubleReturnIsRefusedAndLeavesThePoolAsItWas)
{
    struct Case {
        const char *what;
        int othersHeld;
    };
    // In the first case the pool is full when the second return arrives, in the second it has room
    // for one more. The same code in both shows that the node's own state decides, not the space
    // in the pool.
    const Case cases[] = {{"every other node in the pool", 0}, {"another node held", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<AcmStQueHeader *> others;
        for (int i = 0; i < c.othersHeld; i++) {
            others.push_back(Get(kPoolA));
        }
        AcmStQueHeader *node = Get(kPoolA);
        ASSERT_EQ(0u, AcmQueReturnEx(handle_, node, kFile, 40));
        // Both cases use the same pool, so the counters run on; they are compared with values read
        // just before and not with fixed numbers.
        const u32 returns = node->returnCnt;
        const AcmStQueStatus before = Status(kPoolA);
        EXPECT_EQ(ACM_QUE_ERR_NOT_IN_USE, AcmQueReturnEx(handle_, node, kFile, 41));
        const AcmStQueStatus after = Status(kPoolA);
        EXPECT_EQ(before.numInQue, after.numInQue);
        EXPECT_EQ(before.postOk, after.postOk);
        EXPECT_EQ(before.postFailFull, after.postFailFull);
        EXPECT_EQ(returns, node->returnCnt);
        // The first return's line stays in the record, so a trace of the node still points to the
        // call that gave it back.
        EXPECT_EQ(40u, node->returnLine);
        EXPECT_TRUE(AtRest(node));
        for (AcmStQueHeader *other : others) {
            EXPECT_EQ(0u, AcmQueReturnEx(handle_, other, kFile, 42));
        }
        // The pool hands out each node once: four distinct nodes, then none.
        std::set<AcmStQueHeader *> taken;
        for (int i = 0; i < 4; i++) {
            // A pool that had taken the node in twice would hand out the same address twice, and
            // the set would stay below four.
            taken.insert(Get(kPoolA));
        }
        EXPECT_EQ(4u, taken.size());
        u32 err = 0;
        EXPECT_EQ(nullptr, AcmQueGetEx(handle_, kPoolA, &err, kFile, 1));
        for (AcmStQueHeader *n : taken) {
            EXPECT_EQ(0u, AcmQueReturnEx(handle_, n, kFile, 43));
        }
    }
}

TEST_F(AcmQueTest, WrongKindOfQueueOrABadIdIsRefused)
{
    // Held through all the cases, so the calls with a node are refused for the queue id and not
    // because the node is at rest.
    AcmStQueHeader *node = Get(kPoolA);
    struct Case {
        const char *what;
        std::function<u32()> call;
    };
    const Case cases[] = {
        {"post to a pool", [&] { return AcmQuePostEx(handle_, node, kPoolB); }},
        {"post beyond the table", [&] { return AcmQuePostEx(handle_, node, kQueues); }},
        {"clear a pool", [&] { return AcmClearQueNodeEx(handle_, kPoolA, kFile, 1); }},
        {"clear beyond the table", [&] { return AcmClearQueNodeEx(handle_, 99, kFile, 1); }},
        {"get beyond the table",
         [&] {
             // Gives 0 when the call unexpectedly returns a node, so a get that succeeds fails the
             // case whatever the error word holds.
             u32 err = 0;
             return AcmQueGetEx(handle_, kQueues, &err, kFile, 1) == nullptr ? err : 0;
         }},
        {"count beyond the table",
         [&] {
             u32 err = 0;
             return AcmQueGetQNodeNum(handle_, kQueues, &err) == 0 ? err : 0;
         }},
        {"status beyond the table",
         [&] {
             AcmStQueStatus status{};
             return AcmQueGetStatus(handle_, &status, kQueues);
         }},
        {"return to an owner that is a routing queue",
         [&] {
             // The header's owner decides where a return goes, so it is bent for this one call and
             // set back at once; the node could not go home afterwards otherwise.
             node->ownerQueId = kRoute2;
             const u32 ret = AcmQueReturnEx(handle_, node, kFile, 1);
             node->ownerQueId = kPoolA;
             return ret;
         }},
        {"return to an owner beyond the table",
         [&] {
             node->ownerQueId = 1000;
             const u32 ret = AcmQueReturnEx(handle_, node, kFile, 1);
             node->ownerQueId = kPoolA;
             return ret;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ACM_QUE_ERR_QUE_ID, c.call());
    }
    // This call has no way to report an error; false is its answer to a bad id.
    EXPECT_FALSE(AcmQueIsFull(handle_, kQueues));
    u32 nodes = 7;
    EXPECT_EQ(nullptr, AcmGetQueHeader(handle_, kQueues, &nodes));
    // The count is overwritten with 0, so a caller who looks only at the count sees no nodes
    // either.
    EXPECT_EQ(0u, nodes);
    // Nothing of it moved the node.
    EXPECT_EQ(0u, node->postCnt + node->returnCnt);
    EXPECT_EQ(0u, AcmQueReturnEx(handle_, node, kFile, 1));
    EXPECT_EQ(4u, Waiting(kPoolA));
}

TEST_F(AcmQueTest, ClearReturnsEveryWaitingNodeToItsOwnPool)
{
    EXPECT_EQ(0u, AcmClearQueNodeEx(handle_, kRoute, kFile, 1));  // empty: nothing to do
    // Mixed owners, so the clear has to look up the pool for each node instead of sending them all
    // to one.
    std::vector<AcmStQueHeader *> nodes = {Get(kPoolA), Get(kPoolC), Get(kPoolA)};
    for (AcmStQueHeader *node : nodes) {
        ASSERT_EQ(0u, AcmQuePostEx(handle_, node, kRoute));
    }
    ASSERT_EQ(0u, AcmClearQueNodeEx(handle_, kRoute, "clear.c", 77));
    EXPECT_EQ(0u, Waiting(kRoute));
    // Each node the clear takes out counts as a get of the routing queue.
    EXPECT_EQ(3u, Status(kRoute).getOk);
    EXPECT_EQ(4u, Waiting(kPoolA));
    EXPECT_EQ(3u, Waiting(kPoolC));
    for (AcmStQueHeader *node : nodes) {
        EXPECT_EQ(0, node->inUse);
        EXPECT_TRUE(AtRest(node));
        // Compares with the owner in the header, because the three nodes belong to two pools.
        EXPECT_EQ(node->ownerQueId, node->curQueId);
        // The clear's call site goes into each node's return record, so the record names the clear
        // and not the task that posted the node.
        EXPECT_STREQ("clear.c", node->returnFile);
        EXPECT_EQ(77u, node->returnLine);
    }
    // The queue takes posts again from its start.
    AcmStQueHeader *node = Get(kPoolB);
    ASSERT_EQ(0u, AcmQuePostEx(handle_, node, kRoute));
    // Nodes left behind by the clear would come out before this one.
    EXPECT_EQ(node, Get(kRoute));
    EXPECT_EQ(0u, AcmQueReturnEx(handle_, node, kFile, 1));
}

// ---- size-based and aligned allocation ----

TEST_F(AcmQueTest, MallocServesTheFirstAutomaticPoolThatHoldsSizeAndHeader)
{
    struct Case {
        u32 size;
        u32 code;
        u32 pool;
    };
    // The table's node size has to cover the request and the 112-byte header: 912 + 112 = 1024
    // just fits pool B and 913 does not. In 32 bits 0xFFFFFF90 + 112 would come to 0 and fit every
    // pool, which is why the last two rows expect a refusal.
    const Case cases[] = {
        {1, 0, kPoolA},
        {144, 0, kPoolA},  // 256 >= 144 + 112
        {145, 0, kPoolB},
        {912, 0, kPoolB},
        {913, ACM_QUE_ERR_NO_AUTO_POOL, 0},  // pool C is large enough but not automatic
        {0, ACM_QUE_ERR_SIZE, 0},
        {0xFFFFFFFFu, ACM_QUE_ERR_NO_AUTO_POOL, 0},  // size plus header does not wrap
        {0xFFFFFF90u, ACM_QUE_ERR_NO_AUTO_POOL, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        u32 err = 1;
        void *data = AcmMalloc(handle_, c.size, kFile, 50, &err);
        EXPECT_EQ(c.code, err);
        if (c.code != 0) {
            EXPECT_EQ(nullptr, data);
            continue;
        }
        ASSERT_NE(nullptr, data);
        // The pool that served the request shows only in the node's header, directly before the
        // data.
        auto *node = reinterpret_cast<AcmStQueHeader *>(static_cast<u8 *>(data) - ACM_QUE_HEADER_SIZE);
        EXPECT_EQ(c.pool, node->ownerQueId);
        EXPECT_EQ(1, node->inUse);
        EXPECT_EQ(50u, node->getLine);
        EXPECT_EQ(0u, AcmFree(handle_, data, kFile, 51));
        // A free goes by the same rule as a return: the node is at rest, so the second one is
        // refused.
        EXPECT_EQ(ACM_QUE_ERR_NOT_IN_USE, AcmFree(handle_, data, kFile, 52));
    }
}

TEST_F(AcmQueTest, MallocFallsThroughToTheNextPoolAndReportsTheLastEmptyOne)
{
    std::vector<void *> held;
    u32 err = 1;
    // 100 bytes and the header need 212, which pool A can hold, so it serves the first four
    // requests and is then empty.
    for (int i = 0; i < 4; i++) {
        held.push_back(AcmMalloc(handle_, 100, kFile, 1, &err));
        ASSERT_NE(nullptr, held.back());
    }
    // Pool B is larger than needed but automatic, so it takes over when A has run out.
    void *fromB = AcmMalloc(handle_, 100, kFile, 1, &err);
    ASSERT_NE(nullptr, fromB);
    EXPECT_EQ(kPoolB, reinterpret_cast<AcmStQueHeader *>(static_cast<u8 *>(fromB) - ACM_QUE_HEADER_SIZE)->ownerQueId);
    held.push_back(fromB);
    held.push_back(AcmMalloc(handle_, 100, kFile, 1, &err));
    ASSERT_NE(nullptr, held.back());
    EXPECT_EQ(nullptr, AcmMalloc(handle_, 100, kFile, 1, &err));
    // The code for an empty queue and not the one for no suitable pool: pools of the right size
    // exist, they just have no node left.
    EXPECT_EQ(ACM_QUE_ERR_EMPTY, err);
    for (void *data : held) {
        EXPECT_EQ(0u, AcmFree(handle_, data, kFile, 2));
    }
    EXPECT_EQ(4u, Waiting(kPoolA));
    EXPECT_EQ(2u, Waiting(kPoolB));
}

TEST_F(AcmQueTest, MemAllocAlignsInsideANodeAndMemFreeReturnsThatNode)
{
    // Multiples of 8 up to 248, the largest one that fits into a byte. 248 is not a power of two,
    // so the alignment has to work by remainder and not by masking bits.
    for (u32 alignment : {8u, 16u, 64u, 128u, 248u}) {
        SCOPED_TRACE(alignment);
        // size plus alignment is asked of the automatic pools.
        const u32 pool = 16 + alignment + ACM_QUE_HEADER_SIZE <= kTable[kPoolA].nodeSize ? kPoolA : kPoolB;
        u32 err = 1;
        u8 *p = static_cast<u8 *>(AcmMemAlloc(handle_, 16, alignment, kFile, 60, &err));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, err);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignment);
        // The byte before the returned address holds its distance from the start of the data area;
        // this is how the free finds the node again.
        const u32 gap = p[-1];
        // At least 1, because the gap byte itself needs room before the data.
        EXPECT_GE(gap, 1u);
        EXPECT_LE(gap, alignment);
        // Steps back over the gap and then over the header, the same way the free has to go.
        auto *node = reinterpret_cast<AcmStQueHeader *>(p - gap - ACM_QUE_HEADER_SIZE);
        EXPECT_EQ(pool, node->ownerQueId);
        EXPECT_EQ(1, node->inUse);
        // The data area is 16-aligned already: a 16 alignment still moves it by 16.
        if (alignment == 16) {
            EXPECT_EQ(16u, gap);
        }
        EXPECT_EQ(kTable[pool].nodeNum - 1, Waiting(pool));
        EXPECT_EQ(0u, AcmMemFree(handle_, p, 16, kFile, 61));
        EXPECT_EQ(0, node->inUse);
        EXPECT_EQ(kTable[pool].nodeNum, Waiting(pool));
    }
}

TEST_F(AcmQueTest, MemAllocAndMemFreeRefuseBadArguments)
{
    struct Case {
        const char *what;
        u32 size;
        u32 alignment;
        u32 code;
    };
    // A pool has to hold size, alignment and header together, and 2000 is beyond any here. An
    // alignment of 256 could need a gap of 256, which one byte cannot store. 0xFFFFFFF8 + 16 would
    // wrap to 8 in 32 bits and seem to fit.
    const Case cases[] = {
        {"size 0", 0, 16, ACM_QUE_ERR_SIZE},
        {"alignment 0", 100, 0, ACM_QUE_ERR_SIZE},
        {"alignment not a multiple of 8", 100, 12, ACM_QUE_ERR_ALIGN},
        {"alignment beyond the gap byte", 100, 256, ACM_QUE_ERR_ALIGN},
        {"no pool large enough", 2000, 16, ACM_QUE_ERR_NO_MEM},
        {"size plus alignment wraps", 0xFFFFFFF8u, 16, ACM_QUE_ERR_NO_MEM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        u32 err = 0;
        EXPECT_EQ(nullptr, AcmMemAlloc(handle_, c.size, c.alignment, kFile, 1, &err));
        EXPECT_EQ(c.code, err);
    }
    u32 err = 0;
    EXPECT_EQ(nullptr, AcmMemAlloc(nullptr, 100, 16, kFile, 1, &err));
    // The allocation reports a null handle as lack of memory, whereas AcmMemFree below has a code
    // of its own for it.
    EXPECT_EQ(ACM_QUE_ERR_NO_MEM, err);
    // One block serves all the refused frees; since none of them may release it, the last call can
    // still free it.
    u8 *p = static_cast<u8 *>(AcmMemAlloc(handle_, 100, 16, kFile, 1, &err));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(ACM_QUE_ERR_PARAM, AcmMemFree(handle_, p, 100, nullptr, 1));
    EXPECT_EQ(ACM_QUE_ERR_NULL_HANDLE, AcmMemFree(nullptr, p, 100, kFile, 1));
    EXPECT_EQ(ACM_QUE_ERR_SIZE, AcmMemFree(handle_, p, 0, kFile, 1));
    EXPECT_EQ(ACM_QUE_ERR_NULL_DATA, AcmMemFree(handle_, nullptr, 100, kFile, 1));
    EXPECT_EQ(0u, AcmMemFree(handle_, p, 1, kFile, 1));  // the size is only checked for 0
    EXPECT_EQ(4u, Waiting(kPoolA));
}

// ---- null arguments ----

TEST_F(AcmQueTest, EveryCallRefusesItsNullArguments)
{
    AcmStQueHeader *node = Get(kPoolA);
    AcmStQueStatus status{};
    u32 err = 0;
    struct Case {
        const char *what;
        std::function<u32()> call;
        u32 code;
    };
    // Clears the shared error word first, so the code it returns comes from this call and not from
    // an earlier case.
    auto getErr = [&](AcmQueHander *h, const char *file) {
        err = 0;
        return AcmQueGetEx(h, kPoolA, &err, file, 1) == nullptr ? err : 0;
    };
    // The calls are only stored here and run in the loop below, after the trace has been switched
    // on.
    const Case cases[] = {
        {"get: null handle", [&] { return getErr(nullptr, kFile); }, ACM_QUE_ERR_NULL_HANDLE},
        {"get: null file", [&] { return getErr(handle_, nullptr); }, ACM_QUE_ERR_PARAM},
        {"post: null handle", [&] { return AcmQuePostEx(nullptr, node, kRoute); }, ACM_QUE_ERR_NULL_HANDLE},
        {"post: null node", [&] { return AcmQuePostEx(handle_, nullptr, kRoute); }, ACM_QUE_ERR_NULL_NODE},
        {"return: null handle", [&] { return AcmQueReturnEx(nullptr, node, kFile, 1); }, ACM_QUE_ERR_NULL_HANDLE},
        {"return: null node", [&] { return AcmQueReturnEx(handle_, nullptr, kFile, 1); }, ACM_QUE_ERR_NULL_NODE},
        {"return: null file", [&] { return AcmQueReturnEx(handle_, node, nullptr, 1); }, ACM_QUE_ERR_PARAM},
        {"clear: null handle", [&] { return AcmClearQueNodeEx(nullptr, kRoute, kFile, 1); }, ACM_QUE_ERR_NULL_HANDLE},
        {"clear: null file", [&] { return AcmClearQueNodeEx(handle_, kRoute, nullptr, 1); }, ACM_QUE_ERR_PARAM},
        {"count: null handle",
         [&] { return AcmQueGetQNodeNum(nullptr, kRoute, &err) == 0 ? err : 0; }, ACM_QUE_ERR_NULL_HANDLE},
        {"status: null handle", [&] { return AcmQueGetStatus(nullptr, &status, kRoute); }, ACM_QUE_ERR_NULL_HANDLE},
        {"status: null record", [&] { return AcmQueGetStatus(handle_, nullptr, kRoute); }, ACM_QUE_ERR_NULL_STATUS},
        {"malloc: null handle",
         [&] { return AcmMalloc(nullptr, 10, kFile, 1, &err) == nullptr ? err : 0; }, ACM_QUE_ERR_NULL_HANDLE},
        {"malloc: null file",
         [&] { return AcmMalloc(handle_, 10, nullptr, 1, &err) == nullptr ? err : 0; }, ACM_QUE_ERR_PARAM},
        {"free: null handle", [&] { return AcmFree(nullptr, node + 1, kFile, 1); }, ACM_QUE_ERR_NULL_HANDLE},
        {"free: null data", [&] { return AcmFree(handle_, nullptr, kFile, 1); }, ACM_QUE_ERR_NULL_DATA},
        {"free: null file", [&] { return AcmFree(handle_, node + 1, nullptr, 1); }, ACM_QUE_ERR_PARAM},
        {"trace output: null", [&] { return AcmRegDebug(nullptr); }, ACM_QUE_ERR_NULL_TRACE},
        {"trace level above 2", [&] { return AcmQueSetDebugCmd(3, 1); }, ACM_QUE_ERR_PARAM},
    };
    TraceOn trace;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.code, c.call());
    }
    EXPECT_TRUE(HasTraceEnding("[AcmQueReturnEx]Check pointer Failed ! fileNamePtr is NULL ~!"));
    EXPECT_TRUE(HasTraceEnding("[AcmQueGetStatus]Check pointer Failed ! statusPtr is NULL ~!"));
    // Comes from the last case, after the attempt to install a null output, so it also shows that
    // the refused call left the installed output in place.
    EXPECT_TRUE(HasTraceEnding("Invalid Trace CMD, type[0x3]"));
    // Calls without an error word give no node and no count.
    EXPECT_EQ(nullptr, AcmQueGetEx(handle_, kPoolA, nullptr, kFile, 1));
    // The pool still holds three nodes here, so the 0 stands for the refused call and not for an
    // empty queue.
    EXPECT_EQ(0u, AcmQueGetQNodeNum(handle_, kPoolA, nullptr));
    EXPECT_EQ(nullptr, AcmMalloc(handle_, 10, kFile, 1, nullptr));
    EXPECT_EQ(nullptr, AcmMemAlloc(handle_, 10, 16, kFile, 1, nullptr));
    EXPECT_EQ(nullptr, AcmGetQueHeader(handle_, kPoolA, nullptr));
    EXPECT_FALSE(AcmQueIsFull(nullptr, kPoolA));
    EXPECT_EQ(0u, AcmGetHandleNum(nullptr));
    u32 nodes = 3;
    EXPECT_EQ(nullptr, AcmGetQueHeader(nullptr, kPoolA, &nodes));
    EXPECT_EQ(0u, nodes);
    // None of the refusals moved a node.
    EXPECT_EQ(3u, Waiting(kPoolA));
    EXPECT_EQ(0u, Waiting(kRoute));
    EXPECT_EQ(0u, AcmQueReturnEx(handle_, node, kFile, 1));
}

// ---- trace ----

TEST(AcmQueTraceTest, WritesLevelFileAndLineBeforeTheTextWhenItsLevelIsOn)
{
    struct Case {
        u32 levelOn;    // the one level switched on
        u32 traceLevel;
        bool printed;
        std::string line;
    };
    // The last two rows print nothing: in one the message's level is off while another is on, in
    // the other the level 3 lies beyond the three known ones.
    const Case cases[] = {
        {ACM_QUE_TRACE_ERR, ACM_QUE_TRACE_ERR, true, "[ERR][f.c:12]x5"},
        {ACM_QUE_TRACE_WARN, ACM_QUE_TRACE_WARN, true, "[WARN][f.c:12]x5"},
        {ACM_QUE_TRACE_INFO, ACM_QUE_TRACE_INFO, true, "[INFO][f.c:12]x5"},
        {ACM_QUE_TRACE_ERR, ACM_QUE_TRACE_INFO, false, ""},
        {ACM_QUE_TRACE_INFO, 3, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        TraceOn trace;
        (void)AcmQueSetDebugCmd(ACM_QUE_TRACE_ERR, 0);
        // TraceOn starts with the error level on, so it is switched off first and the row's level
        // is then the only one on.
        ASSERT_EQ(0u, AcmQueSetDebugCmd(c.levelOn, 1));
        AcmQueueTracePrintf(c.traceLevel, "f.c", 12, "x%d", 5);
        const std::vector<std::string> lines = Traces();
        if (c.printed) {
            // ASSERT, because the next line reads the first element.
            ASSERT_EQ(1u, lines.size());
            EXPECT_EQ(c.line, lines[0]);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(AcmQueTraceTest, LayerErrorsReachTheOutputOnlyWhileSwitchedOnAndInstalled)
{
    u32 err = 0;
    // Created before the trace is switched on, so that only the provoked errors reach the kept
    // lines.
    AcmQueHander *handle = AcmQueCreate(kTable, kQueues, &err);
    ASSERT_NE(nullptr, handle);
    // Makes two errors that change nothing in the queues, a null status record and a null node, so
    // it can be repeated and adds two lines each time the trace is on.
    auto provoke = [&] {
        (void)AcmQueGetStatus(handle, nullptr, 0);
        (void)AcmQuePostEx(handle, nullptr, 0);
    };
    {
        TraceOn trace;
        provoke();
        const std::vector<std::string> lines = Traces();
        ASSERT_EQ(2u, lines.size());
        // True when the line starts with this text: rfind from position 0 can match only there.
        // The line number after it is left open, as it moves with the source.
        EXPECT_EQ(0u, lines[0].rfind("[ERR][acm_queue.cpp:", 0)) << lines[0];
        EXPECT_TRUE(HasTraceEnding("]Check pointer Failed ! bufferPtr is NULL ~!"));
        // A very long text is cut to one line of 1023 characters.
        AcmQueueTracePrintf(ACM_QUE_TRACE_ERR, "f.c", 1, "%s", std::string(3000, 'y').c_str());
        // The limit covers the whole line including level, file and line number, so the 3000
        // characters lose more than the plain difference.
        EXPECT_EQ(ACM_QUE_TRACE_LINE_MAX, Traces().back().size());
        (void)AcmQueSetDebugCmd(ACM_QUE_TRACE_ERR, 0);
        provoke();
        // Two provoked errors and the long text; this count must now stay at three.
        EXPECT_EQ(3u, Traces().size());  // switched off: nothing more
        (void)AcmQueSetDebugCmd(ACM_QUE_TRACE_ERR, 1);
        // The level is on again at this point, so the silence that follows is due to the missing
        // output alone. TraceOn removes the output once more at the end of the block, which has to
        // do no harm.
        AcmUnRegDebug();
        provoke();
        EXPECT_EQ(3u, Traces().size());  // no output: nothing more
    }
    EXPECT_EQ(0u, AcmQueDel(handle));
}

}  // namespace
