// Node queues under load: 8 threads cycle nodes of every pool of the
// system instance through routing queues for 10 s (get, post, get from
// another queue, return; size-based allocation and clears among them). No
// node is ever held by two threads, no data is torn, and at the end every
// pool holds all its nodes, each at rest, with counters that add up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "auds_queue.h"

namespace {

// Thread numbers run from 0 to 7; Consume relies on this when it refuses a first data word of
// kThreads or more.
constexpr int kThreads = 8;
constexpr auto kRunFor = std::chrono::seconds(10);
constexpr u32 kPoolFirst = Q_RAW_DATA_8MS_E;
constexpr u32 kPools = AUD_QUE_NUM - kPoolFirst;
// Upper bound for node indexes in g_holder. Claim refuses a header at or above it, so a larger
// pool in the table needs a larger value here.
constexpr u32 kMostNodes = 400;
// Must lie outside the thread numbers, which start at 0.
constexpr int kNobody = -1;

// Routing queues of capacities from 5 to 40.
const u32 kRoutes[] = {Q_TYPEC_AO_MATRIX_F, Q_AO_HDMI1_3_F, Q_REF_DATA_3A_F, Q_MOS_ENC_L,
                       Q_AO_SOFT_F,         Q_NAE_RAW_0,    Q_MIC_AI_MIX_F,  Q_DEC_OUT00_F};
constexpr u32 kRouteCount = sizeof(kRoutes) / sizeof(kRoutes[0]);

const char kFile[] = "cycle_test.c";

// Which thread holds each node, by pool and node index: a node handed to
// two threads at once fails the claim.
std::atomic<int> g_holder[kPools][kMostNodes];

// Each thread writes only its own Worker and the test reads them after the joins, so plain fields
// are enough.
struct Worker {
    u64 cycles = 0;
    u64 faults = 0;
    std::string firstFault;
};

class Cycler {
public:
    Cycler(AcmQueHander *handle, int self, Worker *out) : handle_(handle), self_(self), out_(out) {}

    void Run(std::chrono::steady_clock::time_point until)
    {
        u32 seed = static_cast<u32>(self_ + 1) * 2654435761u;
        for (u64 i = 0; std::chrono::steady_clock::now() < until; i++) {
            // The multiplier is one more than a multiple of 4 and the increment is odd, so with
            // u32 wrap-around the seed passes through all 2^32 values before it repeats. Each
            // choice below takes its own bits of it.
            seed = seed * 1664525u + 1013904223u;
            Produce(i, seed);
            Consume(kRoutes[(seed >> 9) % kRouteCount]);
            if ((seed >> 4) % 4096 == 0) {
                Clear(kRoutes[(seed >> 13) % kRouteCount]);
            }
            if (i % 64 == 0) {
                ReadStatus(static_cast<u32>((seed >> 3) % AUD_QUE_NUM));
            }
        }
    }

private:
    void Fault(const std::string &what)
    {
        // Later faults are only counted; the first one usually explains the rest.
        if (out_->faults++ == 0) {
            out_->firstFault = what;
        }
    }
    // The subtraction and the index are unchecked, so the header must have passed the range test
    // in Claim first.
    std::atomic<int> &Holder(AcmStQueHeader *node)
    {
        return g_holder[node->ownerQueId - kPoolFirst][node->nodeIndex];
    }
    // Swaps the holder from nobody to this thread in one atomic step. When two threads receive the
    // same node, one swap succeeds and the other finds a thread number and reports it.
    bool Claim(AcmStQueHeader *node)
    {
        if (node->ownerQueId < kPoolFirst || node->ownerQueId >= AUD_QUE_NUM || node->nodeIndex >= kMostNodes) {
            Fault("a node with a foreign header");
            return false;
        }
        int nobody = kNobody;
        if (!Holder(node).compare_exchange_strong(nobody, self_)) {
            Fault("a node held by another thread was handed out");
            return false;
        }
        return true;
    }
    // Has to run before the node is posted or returned: from that call on another thread may get
    // the node and claim it.
    void Release(AcmStQueHeader *node)
    {
        Holder(node).store(kNobody);
    }
    static u32 *Words(AcmStQueHeader *node)
    {
        return reinterpret_cast<u32 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    }

    void Produce(u64 i, u32 seed)
    {
        AcmStQueHeader *node = nullptr;
        u32 err = 0;
        // Every fifth round allocates by size, the others name a pool, so both ways of taking a
        // node compete for the same pools.
        if (i % 5 == 0) {
            // 1..3000 bytes: the automatic pools, from the first one that fits.
            void *data = AcmMalloc(handle_, 1 + (seed >> 7) % 3000, kFile, __LINE__, &err);
            if (data != nullptr) {
                // The allocation returns the data area; the node's header lies ACM_QUE_HEADER_SIZE
                // bytes before it.
                node = reinterpret_cast<AcmStQueHeader *>(static_cast<u8 *>(data) - ACM_QUE_HEADER_SIZE);
            }
        } else {
            node = AcmQueGetEx(handle_, kPoolFirst + static_cast<u32>((seed >> 11) % kPools), &err, kFile, __LINE__);
        }
        if (node == nullptr) {
            // With eight threads drawing on the pools an empty one is normal; any other code is a
            // fault.
            if (err != ACM_QUE_ERR_EMPTY) {
                Fault("a get failed with " + std::to_string(err));
            }
            return;
        }
        if (!Claim(node)) {
            return;
        }
        if (node->inUse != 1) {
            Fault("a node taken from its pool is not in use");
        }
        u32 *words = Words(node);
        words[0] = static_cast<u32>(self_);
        words[1] = seed;
        // Ties the seed to this node's index, so a half-written node and the data of another node
        // both fail the check in Consume.
        words[2] = seed ^ 0xA5A5A5A5u ^ node->nodeIndex;
        node->channelNum = 1;
        // The low 10 bits of the seed, which Consume can work out again from words[1] to check the
        // header along with the data.
        node->samplesPerChannel = seed & 0x3FF;
        const u32 route = kRoutes[seed % kRouteCount];
        // Released before the post, because a consumer can hold the node before AcmQuePostEx has
        // even returned. After a successful post this thread must not touch it.
        Release(node);
        const u32 ret = AcmQuePostEx(handle_, node, route);
        if (ret == ACM_QUE_OK) {
            return;
        }
        if (ret != ACM_QUE_ERR_FULL) {
            Fault("a post failed with " + std::to_string(ret));
        }
        // A refused post leaves the node with us: give it back.
        if (Claim(node)) {
            Release(node);
            if (AcmQueReturnEx(handle_, node, kFile, __LINE__) != ACM_QUE_OK) {
                Fault("a node refused by a full queue could not go back");
            }
        }
    }

    void Consume(u32 route)
    {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(handle_, route, &err, kFile, __LINE__);
        if (node == nullptr) {
            if (err != ACM_QUE_ERR_EMPTY) {
                Fault("a get from a routing queue failed with " + std::to_string(err));
            }
            return;
        }
        if (!Claim(node)) {
            return;
        }
        const u32 *words = Words(node);
        // All reads of the node happen while it is still claimed; after the release its next
        // holder may overwrite them.
        if (words[2] != (words[1] ^ 0xA5A5A5A5u ^ node->nodeIndex) || words[0] >= kThreads ||
            node->samplesPerChannel != (words[1] & 0x3FF) || node->channelNum != 1) {
            Fault("a node's data was torn between its post and its get");
        }
        // A get leaves curQueId at the queue the node was taken from, and only the return sets it
        // back to the pool.
        if (node->curQueId != route || node->inUse != 1) {
            Fault("a node from a routing queue does not say it came from there");
        }
        Release(node);
        if (AcmQueReturnEx(handle_, node, kFile, __LINE__) != ACM_QUE_OK) {
            Fault("a return failed");
            return;
        }
        out_->cycles++;
    }

    // Runs against producers and consumers of the same queue. Waiting nodes were released by their
    // producer before the post, so the clear can send them home without a claim.
    void Clear(u32 route)
    {
        if (AcmClearQueNodeEx(handle_, route, kFile, __LINE__) != ACM_QUE_OK) {
            Fault("a clear failed");
        }
    }

    void ReadStatus(u32 queId)
    {
        AcmStQueStatus status{};
        u32 err = 0;
        // The queue moves on between the two calls, so the counts are not compared with each
        // other, only with the capacity, which neither may exceed at any moment.
        if (AcmQueGetStatus(handle_, &status, queId) != ACM_QUE_OK || status.numInQue > status.nodeNum ||
            AcmQueGetQNodeNum(handle_, queId, &err) > status.nodeNum || err != ACM_QUE_OK) {
            Fault("a queue's status read wrong");
        }
        (void)AcmQueIsFull(handle_, queId);
    }

    AcmQueHander *const handle_;
    const int self_;
    Worker *const out_;
};

TEST(AcmQueCycleTest, EightThreadsCyclingNodesKeepEveryPoolsCount)
{
    ASSERT_EQ(0u, AudsInitSysQue());
    AcmQueHander *handle = AudsQueHandlePtr();
    ASSERT_NE(nullptr, handle);
    for (auto &pool : g_holder) {
        for (auto &holder : pool) {
            // Static atomics start at 0, which is the number of the first thread, so each entry
            // needs this store before the threads start.
            holder.store(kNobody);
        }
    }

    std::vector<Worker> workers(kThreads);
    std::vector<std::thread> threads;
    const auto until = std::chrono::steady_clock::now() + kRunFor;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value because the loop changes it while the thread starts; what is
        // captured by reference outlives the joins.
        threads.emplace_back([&, t] { Cycler(handle, t, &workers[static_cast<size_t>(t)]).Run(until); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    u64 cycles = 0;
    for (const Worker &w : workers) {
        EXPECT_EQ(0u, w.faults) << w.firstFault;
        cycles += w.cycles;
    }
    EXPECT_GT(cycles, 0u);
    for (u32 route : kRoutes) {
        // Sends the nodes still waiting back to their pools; the totals below hold only with empty
        // routing queues and full pools.
        ASSERT_EQ(0u, AcmClearQueNodeEx(handle, route, kFile, __LINE__));
    }

    u64 routePosts = 0;
    u64 routeGets = 0;
    u64 routeFull = 0;
    for (u32 route : kRoutes) {
        AcmStQueStatus status{};
        ASSERT_EQ(0u, AcmQueGetStatus(handle, &status, route));
        EXPECT_EQ(0u, status.numInQue);
        routePosts += status.postOk;
        routeGets += status.getOk;
        routeFull += status.postFailFull;
    }
    // The nodes taken by a clear count as gets of the queue, so with nothing waiting both sums
    // agree.
    EXPECT_EQ(routePosts, routeGets);
    EXPECT_GT(routeFull, 0u) << "the queues were never full: the run did not press them";
    u64 nodePosts = 0;
    for (u32 pool = kPoolFirst; pool < AUD_QUE_NUM; pool++) {
        SCOPED_TRACE(pool);
        AcmStQueStatus status{};
        ASSERT_EQ(0u, AcmQueGetStatus(handle, &status, pool));
        EXPECT_EQ(status.nodeNum, status.numInQue);
        u32 nodes = 0;
        AcmStQueHeader *base = AcmGetQueHeader(handle, pool, &nodes);
        ASSERT_NE(nullptr, base);
        u64 returns = 0;
        for (u32 i = 0; i < nodes; i++) {
            const auto *node = reinterpret_cast<const AcmStQueHeader *>(reinterpret_cast<const u8 *>(base) +
                                                                        static_cast<size_t>(base->stride) * i);
            EXPECT_EQ(0, node->inUse) << i;
            // Each get must have ended in one post or one return, whichever thread made it.
            EXPECT_EQ(node->getCnt, node->postCnt + node->returnCnt) << i;
            EXPECT_EQ(pool, node->curQueId) << i;
            // A return clears the words that Produce set in the header.
            EXPECT_EQ(0u, node->channelNum + node->samplesPerChannel) << i;
            returns += node->returnCnt;
            nodePosts += node->postCnt;
        }
        // Every get from the pool came back to it, and it cycled at all.
        EXPECT_EQ(returns, status.postOk);
        EXPECT_EQ(returns, status.getOk);
        EXPECT_GT(returns, 0u);
    }
    // An accepted post is counted twice, in the queue's status and in the node's header, and the
    // two sums must meet.
    EXPECT_EQ(routePosts, nodePosts);
    EXPECT_EQ(0u, AudsUnInitSysQue());
}

}  // namespace
