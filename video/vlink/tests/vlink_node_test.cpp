/*
 * The node base: links, buffer hand-off with its reference counts, the
 * work-item table, and the registry that owns the nodes.
 */
#include <gtest/gtest.h>

#include <memory>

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
    void TearDown() override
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
