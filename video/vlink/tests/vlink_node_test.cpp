/*
 * The node base: links, buffer hand-off with its reference counts, the
 * work-item table, and the registry that owns the nodes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_video_vlink_nodes.h"
#include "vlink_test_support.h"

namespace {

using Ptr = std::shared_ptr<VideoVlinkNode>;

std::shared_ptr<RecordingNode> Running(unsigned id)
{
    auto node = std::make_shared<RecordingNode>(id);
    node->StartProcess();
    return node;
}

// Links made by a test, undone at its end: linked nodes hold each other.
std::vector<std::pair<std::weak_ptr<VideoVlinkNode>, std::weak_ptr<VideoVlinkNode>>> g_links;

void Link(const Ptr &up, const Ptr &down)
{
    g_links.emplace_back(up, down);
    ASSERT_EQ(up->ConnectToNode(down), 0);
    ASSERT_EQ(down->ConnectFromNode(up), 0);
}

class VlinkNodeTest : public ::testing::Test {
protected:
    void SetUp() override { VlinkTraceCapture(); }
    void TearDown() override { Unlink(); }
    static void Unlink()
    {
        for (auto &link : g_links) {
            Ptr up = link.first.lock();
            Ptr down = link.second.lock();
            if (up != nullptr && down != nullptr) {
                (void)up->DisconnectFromNode(down, true);
                (void)down->DisconnectFromNode(up, false);
            }
        }
        g_links.clear();
    }
};

TEST_F(VlinkNodeTest, ALinkIsKnownByIdAndMadeOncePerDirection)
{
    auto a = Running(1);
    auto b = Running(2);
    auto twinOfB = Running(2);
    Link(a, b);
    EXPECT_EQ(a->ConnectToNode(twinOfB), 1);  // same id, another object
    EXPECT_EQ(b->ConnectFromNode(a), 1);
    EXPECT_EQ(a->GetNextConnectList().size(), 1u);
    EXPECT_EQ(b->GetPrevConnectList().size(), 1u);
    EXPECT_TRUE(VlinkTraced("[REC_1] m_nextNodes has m_nodeId[2]"));
    EXPECT_TRUE(VlinkTraced("[REC_2] m_prevNodes has m_nodeId[1]"));
}

TEST_F(VlinkNodeTest, DisconnectTakesTheUpstreamEntryFirst)
{
    auto a = Running(1);
    auto b = Running(2);
    ASSERT_EQ(a->ConnectFromNode(b), 0);
    ASSERT_EQ(a->ConnectToNode(b), 0);
    EXPECT_EQ(a->DisconnectFromNode(b, true), 0);
    EXPECT_TRUE(a->GetPrevConnectList().empty());
    EXPECT_EQ(a->GetNextConnectList().size(), 1u);
    EXPECT_EQ(a->DisconnectFromNode(b, true), 0);
    EXPECT_EQ(a->DisconnectFromNode(b, true), 1);
    EXPECT_TRUE(VlinkTraced("[REC_1] Node[2] is not attached"));
    EXPECT_EQ(a->DisconnectFromNode(nullptr, true), 0);
}

TEST_F(VlinkNodeTest, SendBufferWithoutNextNodesKeepsTheCount)
{
    auto source = Running(1);
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    buffer.IncreaseRef();
    EXPECT_EQ(source->SendBuffer(&buffer), 0);
    EXPECT_EQ(buffer.GetRefCount(), 1);
    EXPECT_TRUE(VlinkTraced("[REC_1] m_nextNodes is empty!"));
}

TEST_F(VlinkNodeTest, SendBufferReachesTheRunningOutputOnAPoolWorker)
{
    auto source = Running(1);
    auto running = Running(2);
    auto stopped = std::make_shared<RecordingNode>(3);
    Link(source, stopped);
    Link(source, running);
    OsvGraphicBuffer buffer(64, 32, OSV_BUFFER_FORMAT_I420);
    buffer.IncreaseRef();  // the producer's own
    EXPECT_EQ(source->SendBuffer(&buffer), 0);
    ASSERT_TRUE(WaitUntil([&] { return running->handled.load() == 1; }));
    EXPECT_GE(running->countSeen.load(), 2);  // its own reference beside the producer's (and the sender's hold, while it lasts)
    EXPECT_EQ(stopped->handled.load(), 0);
    EXPECT_EQ(stopped->PendingItems(), 0u);
    {
        std::lock_guard<std::mutex> hold(running->lock);
        ASSERT_EQ(running->threads.size(), 1u);
        EXPECT_NE(running->threads[0], std::this_thread::get_id());
    }
    EXPECT_EQ(buffer.GetRefCount(), 1);
    // The single-target form: refused by the stopped node, its reference back.
    EXPECT_EQ(source->SendBuffer(stopped, &buffer), 1);
    EXPECT_EQ(buffer.GetRefCount(), 1);
    running->StopProcess();
}

TEST_F(VlinkNodeTest, AFailingHandleBufferCostsOneReferenceAndIsLogged)
{
    auto source = Running(1);
    auto output = Running(2);
    output->refuse = true;
    Link(source, output);
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    buffer.IncreaseRef();
    ASSERT_EQ(source->SendBuffer(&buffer), 0);
    ASSERT_TRUE(WaitUntil([&] { return output->handled.load() == 1; }));
    output->StopProcess();  // the item's drop of the reference is done once it is drained
    EXPECT_EQ(buffer.GetRefCount(), 1);
    EXPECT_TRUE(VlinkTraced("[REC_2] HandleBuffer error!"));
}

TEST_F(VlinkNodeTest, StopProcessReturnsAfterItemsQueuedDuringTheDrain)
{
    auto output = Running(2);
    Gate gate;
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    buffer.IncreaseRef();
    std::atomic<bool> requeued{false};
    output->onHandle = [&] {
        if (!requeued.exchange(true)) {
            gate.Wait();
            buffer.IncreaseRef();
            EXPECT_EQ(output->QueueBuffer(&buffer), 0);  // queued while the node drains
        }
    };
    buffer.IncreaseRef();
    ASSERT_EQ(output->QueueBuffer(&buffer), 0);
    std::thread stopper([&] { output->VideoVlinkNode::StopProcess(); });
    gate.Open();
    stopper.join();
    EXPECT_EQ(output->handled.load(), 2);
    EXPECT_EQ(output->PendingItems(), 0u);
    EXPECT_EQ(buffer.GetRefCount(), 1);
    output->StopProcess();
}

TEST_F(VlinkNodeTest, ABufferAtZeroReachesReleaseFrameOnce)
{
    auto producer = Running(1);
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    buffer.SetReleaseTarget(producer);
    buffer.IncreaseRef();
    buffer.IncreaseRef();
    buffer.DecreaseRef();
    EXPECT_EQ(producer->released.load(), 0);
    buffer.DecreaseRef();
    buffer.DecreaseRef();  // one too many: the count stays at 0, nothing is given back again
    producer->StopProcess();
    EXPECT_EQ(producer->released.load(), 1);
    EXPECT_TRUE(buffer.IsAvailable());
}

TEST_F(VlinkNodeTest, ANodeNamedTargetOfItsOwnBuffersIsStillFreed)
{
    int before = RecordingNode::s_alive.load();
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    {
        auto producer = Running(1);
        buffer.SetReleaseTarget(producer);
        buffer.IncreaseRef();
    }
    EXPECT_EQ(RecordingNode::s_alive.load(), before);
    buffer.DecreaseRef();  // its target is gone: the release is dropped
    EXPECT_TRUE(buffer.IsAvailable());
}

TEST_F(VlinkNodeTest, ARefusedWorkItemEntersNothingAndTheSenderTakesItsReferenceBack)
{
    auto source = Running(1);
    auto output = Running(2);
    Link(source, output);
    ThreadPool &pool = VideoVlinkNode::m_nodeThreadPool;
    Gate gate;
    std::unique_ptr<ThreadPool::Handle> holder(pool.Add([&gate] {
        gate.Wait();
        return 0;
    }));
    std::thread stopper([&pool] { pool.Stop(); });
    // While Stop waits for the held worker, the pool refuses every task.
    std::vector<std::unique_ptr<ThreadPool::Handle>> probes;  // run by Stop, kept until then
    bool refusing = WaitUntil([&] {
        probes.emplace_back(pool.Add([] { return 0; }));
        return probes.back() == nullptr;
    });
    OsvGraphicBuffer buffer(16, 16, OSV_BUFFER_FORMAT_I420);
    buffer.IncreaseRef();
    if (refusing) {
        EXPECT_EQ(source->SendBuffer(&buffer), 0);
        EXPECT_EQ(buffer.GetRefCount(), 1);
        EXPECT_EQ(output->PendingItems(), 0u);
        EXPECT_EQ(output->handled.load(), 0);
    }
    gate.Open();
    stopper.join();
    pool.Start();
    EXPECT_TRUE(refusing);
    output->StopProcess();
}

/* Notes the number of each frame it handles and how many of its handlers
 * ran at once, spends a little work per frame, and passes the frame on to
 * its next nodes, as the nodes between a source and an output do. */
class Numbering : public RecordingNode {
public:
    Numbering(unsigned id, int work) : RecordingNode(id), m_work(work) { m_nodeName = "NUM_" + std::to_string(id); }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        const int inside = m_inside.fetch_add(1) + 1;
        for (int most = m_mostInside.load(); inside > most && !m_mostInside.compare_exchange_weak(most, inside);) {
        }
        volatile unsigned spin = 0;
        for (int i = 0; i < m_work; i++) {
            spin = spin + 1;
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_seen.push_back(buffer->GetSrcImgNo());
        }
        m_inside.fetch_sub(1);
        if (HasNextNodes()) {
            (void)SendBuffer(buffer);
        }
        buffer->DecreaseRef();
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_seen.size();
    }
    /* The first frame number out of order, or -1. */
    long FirstOutOfOrder()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (size_t i = 0; i < m_seen.size(); i++) {
            if (m_seen[i] != i) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }
    int MostInside() const { return m_mostInside.load(); }

private:
    const int m_work;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_mostInside{0};
    std::mutex m_lock;
    std::vector<u32> m_seen;  // guarded by m_lock
};

TEST_F(VlinkNodeTest, EachNodeHandlesItsFramesOneAtATimeInTheOrderTheyCame)
{
    // Shapes of graph, each fed numbered frames from one sender thread on
    // the pool's real workers: a node straight behind the source, a chain of
    // nodes that pass frames on, and a source that fans out to two nodes.
    struct Case {
        const char *name;
        int frames;
        int work;  // spin steps per frame in each node
        std::vector<std::pair<int, int>> links;  // indexes into nodes; -1 is the source
        int nodes;
    } cases[] = {
        {"one node, no work", 10000, 0, {{-1, 0}}, 1},
        {"one node, some work", 3000, 2000, {{-1, 0}}, 1},
        {"a chain of three", 3000, 500, {{-1, 0}, {0, 1}, {1, 2}}, 3},
        {"fan-out to two", 5000, 200, {{-1, 0}, {-1, 1}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Running(70);
        std::vector<std::shared_ptr<Numbering>> nodes;
        for (int i = 0; i < c.nodes; i++) {
            nodes.push_back(std::make_shared<Numbering>(71 + i, c.work));
            nodes.back()->StartProcess();
        }
        for (const auto &link : c.links) {
            Ptr up = link.first < 0 ? Ptr(source) : Ptr(nodes[link.first]);
            Link(up, nodes[link.second]);
        }
        std::vector<std::unique_ptr<OsvGraphicBuffer>> frames;
        for (int i = 0; i < c.frames; i++) {
            frames.push_back(std::make_unique<OsvGraphicBuffer>(16, 16, OSV_BUFFER_FORMAT_I420));
            frames.back()->SetSrcImgNo(static_cast<u32>(i));
            frames.back()->IncreaseRef();  // the producer's own
            ASSERT_EQ(source->SendBuffer(frames.back().get()), 0);
        }
        for (const auto &node : nodes) {
            ASSERT_TRUE(WaitUntil([&] { return node->Count() == static_cast<size_t>(c.frames); }))
                << node->GetNodeName() << " handled " << node->Count();
        }
        for (const auto &node : nodes) {
            node->StopProcess();
            EXPECT_EQ(node->FirstOutOfOrder(), -1) << node->GetNodeName() << ": an older frame after a newer one";
            EXPECT_EQ(node->MostInside(), 1) << node->GetNodeName() << ": two of its frames at once";
            EXPECT_EQ(node->PendingItems(), 0u);
        }
        for (const auto &frame : frames) {
            ASSERT_EQ(frame->GetRefCount(), 1) << "frame " << frame->GetSrcImgNo() << ": a reference not given back";
        }
        Unlink();
    }
}

TEST_F(VlinkNodeTest, RegistryFindsANodeOnlyAsTheClassItWasMadeAs)
{
    Ptr first = VideoVlinkNode::CreateNodeByUnique<ScreenCaptureNode>(5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VideoVlinkNode::CreateNodeByUnique<ScreenCaptureNode>(5), first);
    EXPECT_EQ(VideoVlinkNode::CreateNodeByUnique<VideoPreviewNode>(5), nullptr);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoPreviewNode>(5), nullptr);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(5), first);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(5), first);
    EXPECT_EQ(first->GetNodeName(), "SCREEN_5");
    EXPECT_EQ(first->GetNodeType(), OS_E_MPP_DEV_VIRTUAL_VI);
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(5), 0);
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(5), 1);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(5), nullptr);
    EXPECT_TRUE(VlinkTraced("Node[5] is not existed"));
}

TEST_F(VlinkNodeTest, ALinkedNodeGoesOnlyOnceDeletedAndUnlinked)
{
    int before = RecordingNode::s_alive.load();
    Ptr a = VideoVlinkNode::CreateNodeByUnique<RecordingNode>(61);
    Ptr b = VideoVlinkNode::CreateNodeByUnique<RecordingNode>(62);
    Link(a, b);
    a.reset();
    b.reset();
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(62), 0);
    EXPECT_EQ(RecordingNode::s_alive.load(), before + 2);  // still held by the link
    Ptr up = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(61);
    Ptr down = up->GetNextConnectList().front();
    EXPECT_EQ(up->DisconnectFromNode(down, true), 0);
    EXPECT_EQ(RecordingNode::s_alive.load(), before + 2);  // the local copy holds it
    EXPECT_EQ(down->DisconnectFromNode(up, false), 0);
    down.reset();
    EXPECT_EQ(RecordingNode::s_alive.load(), before + 1);
    up.reset();
    EXPECT_EQ(VideoVlinkNode::DeleteNodeByUnique(61), 0);
    EXPECT_EQ(RecordingNode::s_alive.load(), before);
}

}  // namespace
