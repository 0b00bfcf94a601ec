// The image process node: one conversion per format and one scaling per
// size for next nodes that share a requirement, the unconverted frame for
// those without one, bounded pools and the branches that fail alone.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "nuvi_video_vlink_nodes.h"
#include "vlink_test_support.h"

namespace {

/* A next node with a requirement that notes each frame it gets and gives
 * the reference back, or keeps it when told to hold. */
class Wanting : public VideoVlinkNode {
public:
    struct Seen {
        OsvGraphicBuffer *buffer;
        u32 width, height, format;
    };
    explicit Wanting(unsigned id) : VideoVlinkNode(id, OS_E_MPP_DEV_PREVIEW) { m_nodeName = "WANT_" + std::to_string(id); }
    int StartProcess() override
    {
        SetRunning(true);
        return 0;
    }
    int HandleBuffer(OsvGraphicBuffer *b) override
    {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back({b, b->width, b->height, b->GetFormat()});
        if (holding) {
            held.push_back(b);
        } else {
            b->DecreaseRef();
        }
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen.size();
    }
    Seen Last()
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen.back();
    }
    void Release()
    {
        std::lock_guard<std::mutex> hold(lock);
        for (OsvGraphicBuffer *b : held) {
            b->DecreaseRef();
        }
        held.clear();
    }

    std::mutex lock;
    std::vector<Seen> seen;
    std::vector<OsvGraphicBuffer *> held;
    bool holding = false;
};

class ImageProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkTraceCapture();
        m_node = std::static_pointer_cast<ImageProcessNode>(VideoVlinkNode::CreateNodeByUnique<ImageProcessNode>(500));
        ASSERT_EQ(m_node->StartProcess(), 0);
    }
    void TearDown() override
    {
        for (const auto &n : m_wanting) {
            n->Release();
            m_node->DisconnectFromNode(n, true);
            (void)VideoVlinkNode::DeleteNodeByUnique(n->GetNodeId());
        }
        m_node->StopProcess();
        (void)VideoVlinkNode::DeleteNodeByUnique(500);
    }

    std::shared_ptr<Wanting> Next(unsigned id, VideoNodeRequirement want)
    {
        auto n = std::static_pointer_cast<Wanting>(VideoVlinkNode::CreateNodeByUnique<Wanting>(id));
        n->SetRequirement(want);
        n->StartProcess();
        EXPECT_EQ(m_node->ConnectToNode(n), 0);
        m_wanting.push_back(n);
        return n;
    }

    /* Hands one frame to the node as its input node would and waits for it. */
    void Feed(OsvGraphicBuffer &frame)
    {
        frame.IncreaseRef();
        ASSERT_EQ(m_node->QueueBuffer(&frame), 0);
        m_node->DealTaskHandler(true);
    }

    std::shared_ptr<ImageProcessNode> m_node;
    std::vector<std::shared_ptr<Wanting>> m_wanting;
};

size_t Lines(const std::string &text)
{
    size_t n = 0;
    for (const std::string &line : VlinkTraceLines()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST_F(ImageProcess, SharedRequirementsShareOneConversionAndTheRestGetTheFrame)
{
    auto a = Next(501, {1, 32, 16, OSV_BUFFER_FORMAT_I420});
    auto b = Next(502, {1, 32, 16, OSV_BUFFER_FORMAT_I420});
    auto plain = Next(503, {0, 0, 0, 0});
    auto full = Next(504, {1, 64, 32, OSV_BUFFER_FORMAT_I420});
    EXPECT_EQ(Lines("[IMG_500] Insert new image process: format[0] width[32] height[16]"), 1u);
    OsvGraphicBuffer frame(64, 32, OSV_BUFFER_FORMAT_ARGB);
    Feed(frame);
    ASSERT_TRUE(WaitUntil([&] { return a->Count() == 1 && b->Count() == 1 && plain->Count() == 1 && full->Count() == 1; }));
    EXPECT_EQ(a->Last().buffer, b->Last().buffer) << "one scaling for both";
    EXPECT_EQ(a->Last().width, 32u);
    EXPECT_EQ(a->Last().format, OSV_BUFFER_FORMAT_I420);
    EXPECT_EQ(plain->Last().buffer, &frame) << "no requirement: the input frame itself";
    EXPECT_EQ(full->Last().width, 64u);
    EXPECT_EQ(full->Last().format, OSV_BUFFER_FORMAT_I420);
    EXPECT_EQ(frame.GetRefCount(), 0) << "every reference came back";

    // One of the two leaves: the task stays; both leave: it goes, and with the
    // other size gone too, so does the format task (no buffer is made again).
    ASSERT_EQ(m_node->DisconnectFromNode(a, true), 0);
    Feed(frame);
    ASSERT_TRUE(WaitUntil([&] { return b->Count() == 2; }));
    ASSERT_EQ(m_node->DisconnectFromNode(b, true), 0);
    ASSERT_EQ(m_node->DisconnectFromNode(full, true), 0);
    const size_t made = Lines("new buffer: width");
    Feed(frame);
    ASSERT_TRUE(WaitUntil([&] { return plain->Count() == 3; }));
    EXPECT_EQ(Lines("new buffer: width"), made);
    auto again = Next(505, {1, 32, 16, OSV_BUFFER_FORMAT_I420});
    EXPECT_EQ(Lines("[IMG_500] Insert new image process: format[0] width[32] height[16]"), 2u);
    EXPECT_EQ(m_node->RemoveImageProcess(a, true), 1);
    EXPECT_TRUE(VlinkTraced("[IMG_500] can't find task!"));
}

TEST_F(ImageProcess, AnI420FrameAtTheWantedSizePassesAsItIs)
{
    auto same = Next(511, {1, 64, 32, OSV_BUFFER_FORMAT_I420});
    OsvGraphicBuffer frame(64, 32, OSV_BUFFER_FORMAT_I420);
    Feed(frame);
    ASSERT_TRUE(WaitUntil([&] { return same->Count() == 1; }));
    EXPECT_EQ(same->Last().buffer, &frame);
    EXPECT_EQ(Lines("new buffer: width"), 0u);
}

TEST_F(ImageProcess, TenHeldBuffersStopOnlyTheirBranch)
{
    auto holder = Next(521, {1, 32, 16, OSV_BUFFER_FORMAT_I420});
    holder->holding = true;
    auto plain = Next(522, {0, 0, 0, 0});
    OsvGraphicBuffer frame(64, 32, OSV_BUFFER_FORMAT_ARGB);
    for (int i = 0; i < 11; ++i) {
        Feed(frame);
    }
    // The two branches run on tasks of their own: the held one may still be
    // at work when the other has all eleven.
    ASSERT_TRUE(WaitUntil([&] {
        return plain->Count() == 11 && holder->Count() == 10 && VlinkTraced("[IMG_500] TransformSize failed!");
    })) << "plain " << plain->Count() << ", held " << holder->Count();
    EXPECT_TRUE(VlinkTraced("[IMG_500] buffer too many!"));
    EXPECT_EQ(Lines("new buffer: width[64] height[32]"), 1u) << "the converted picture's buffer is reused";
    holder->Release();
    Feed(frame);
    ASSERT_TRUE(WaitUntil([&] { return holder->Count() == 11; })) << "the branch runs again once given back";
}

TEST_F(ImageProcess, OneInputOnly)
{
    auto first = Next(531, {0, 0, 0, 0});
    auto second = Next(532, {0, 0, 0, 0});
    ASSERT_EQ(m_node->ConnectFromNode(first), 0);
    EXPECT_EQ(m_node->ConnectFromNode(second), 1);
    EXPECT_TRUE(VlinkTraced("[IMG_500] prevNodes too more"));
    EXPECT_EQ(m_node->DisconnectFromNode(first, false), 0);
}
