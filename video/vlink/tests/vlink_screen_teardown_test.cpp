// Tearing down a screen input that feeds an encoder bridge, through the C
// interface's node tables as the engine does: whatever the order of the
// destroy and unbind calls, the screen's capture and cursor threads are
// joined when the screen's destroy returns, and both nodes are freed once
// both are destroyed, with no work item of theirs left on the node pool.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_video_data_container.h"
#include "nuvi_video_vlink_builder.h"
#include "nuvi_video_vlink_tables.h"
#include "vlink_test_support.h"

namespace {

constexpr u32 kScreenNode = 640;  // engine node ids; the encoders' follow
constexpr u32 kEncoderNode = 641;
constexpr u32 kScreenImg = 90;  // the first monitor
constexpr u32 kEncoderImg = 41;
constexpr u32 kScreenType = 7;  // video link node types
constexpr u32 kEncoderType = 10;
constexpr u32 kMouse = 3;

const char kCaptureThread[] = "ScreenCapSendBu";
const char kCursorThread[] = "CursorCapture";

std::atomic<int> g_frames{0};
std::atomic<int> g_cursorRecords{0};

// The engine's encoder refuses every frame: the node gives the reference back.
u32 RefuseFrame(u32, u32, u32, void *)
{
    g_frames.fetch_add(1);
    return 0;
}
u32 CreateEncoder(u32, u32, u32) { return 0; }
int SendCursor(const void *, u32, u32)
{
    g_cursorRecords.fetch_add(1);
    return 0;
}

void Fill(u32 node, u32 imgNo)
{
    VlinkFill(node, { { "imgNo", JvqvAny(imgNo) }, { "portId", JvqvAny(0u) } });
}

int Link(bool bind, u32 child, u32 parent)
{
    return VlinkBind(bind, kEncoderType, kScreenType, child, parent);
}

bool Running(const char *thread)
{
    return nuvi::testing::ThreadNamed(thread) != -1;
}

enum class Step { UnbindEncoders, DestroyScreen, DestroyEncoders };

struct Order {
    const char *name;
    u32 encoders;  // the screen feeds this many bridges
    std::vector<Step> steps;
};

class ScreenTeardown : public ::testing::TestWithParam<Order> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VlinkTestDisplay());
        VlinkTraceCapture();
        ASSERT_FALSE(Running(kCaptureThread)) << "a capture of an earlier test still runs";
        ASSERT_FALSE(Running(kCursorThread)) << "a cursor of an earlier test still runs";
    }
    void TearDown() override { (void)NuviVideoMouseStop(kMouse); }
};

TEST_P(ScreenTeardown, DestroyJoinsTheScreensThreadsAndFreesTheNodes)
{
    const Order &order = GetParam();
    tagNuviVideoShareInParam screen{};
    screen.width = 1920;
    screen.height = 1080;
    screen.frameRate = 30;
    Fill(kScreenNode, kScreenImg);
    ASSERT_EQ(VlinkCreate(kScreenType, kScreenNode, &screen), 0);
    std::weak_ptr<VideoVlinkNode> screenNode = VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(kScreenImg);
    ASSERT_FALSE(screenNode.expired());
    std::vector<std::weak_ptr<VideoVlinkNode>> encoderNodes;
    for (u32 i = 0; i < order.encoders; i++) {
        tagNuviVideoVEncParam enc{};
        enc.width = 640;
        enc.height = 360;
        enc.ulFrameRate = 30;
        enc.encOutFunc = reinterpret_cast<void *>(&RefuseFrame);
        enc.encCreateFunc = reinterpret_cast<void *>(&CreateEncoder);
        Fill(kEncoderNode + i, kEncoderImg + i);
        ASSERT_EQ(VlinkCreate(kEncoderType, kEncoderNode + i, &enc), 0);
        encoderNodes.push_back(VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(kEncoderImg + i));
        ASSERT_FALSE(encoderNodes.back().expired());
        ASSERT_EQ(Link(true, kEncoderNode + i, kScreenNode), 0);
    }
    // The cursor as a stream of its own: the running screen starts a cursor
    // thread.
    NuviVideoMouseParams mouse{};
    mouse.viNodeId = kScreenNode;
    mouse.mouseId = kMouse;
    mouse.independent = 1;
    mouse.frameRate = 30;
    mouse.shape = 1;
    mouse.sendMouseInfo = reinterpret_cast<u64>(&SendCursor);
    ASSERT_EQ(NuviVideoMouseSetParam(kMouse, &mouse), 0);
    const int frames = g_frames.load();
    const int records = g_cursorRecords.load();
    ASSERT_TRUE(WaitUntil([&] { return g_frames.load() > frames + 2 && g_cursorRecords.load() > records + 2; }));
    ASSERT_TRUE(Running(kCaptureThread));
    ASSERT_TRUE(Running(kCursorThread));

    bool destroyed = false;
    for (Step step : order.steps) {
        switch (step) {
            case Step::UnbindEncoders:
                // After a destroy the link went with the node.
                for (u32 i = 0; i < order.encoders; i++) {
                    EXPECT_EQ(Link(false, kEncoderNode + i, kScreenNode), destroyed ? 1 : 0) << i;
                }
                break;
            case Step::DestroyScreen:
                ASSERT_EQ(VlinkDestroy(kScreenType, kScreenNode), 0);
                destroyed = true;
                // Joined by the time the destroy returns: no wait.
                EXPECT_FALSE(Running(kCaptureThread));
                EXPECT_FALSE(Running(kCursorThread));
                EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(kScreenImg), nullptr);
                EXPECT_EQ(VlinkBuilderFactory::GetInstance().GetBuilderNoCreate(kScreenImg), nullptr);
                break;
            case Step::DestroyEncoders:
                for (u32 i = 0; i < order.encoders; i++) {
                    ASSERT_EQ(VlinkDestroy(kEncoderType, kEncoderNode + i), 0);
                    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(kEncoderImg + i), nullptr);
                }
                destroyed = true;
                break;
        }
    }
    EXPECT_FALSE(Running(kCaptureThread));
    EXPECT_FALSE(Running(kCursorThread));
    // Nothing holds a node any more: no link, and no work item on the node
    // pool (an item holds its node until the worker let go of it).
    EXPECT_TRUE(WaitUntil([&] { return screenNode.expired(); }));
    for (const std::weak_ptr<VideoVlinkNode> &encoder : encoderNodes) {
        EXPECT_TRUE(WaitUntil([&] { return encoder.expired(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ScreenTeardown,
    ::testing::Values(Order{"ScreenFirst", 1, {Step::DestroyScreen, Step::DestroyEncoders}},
                      Order{"EncoderFirst", 1, {Step::DestroyEncoders, Step::DestroyScreen}},
                      Order{"UnbindThenScreenFirst", 1, {Step::UnbindEncoders, Step::DestroyScreen, Step::DestroyEncoders}},
                      Order{"UnbindThenEncoderFirst", 1, {Step::UnbindEncoders, Step::DestroyEncoders, Step::DestroyScreen}},
                      Order{"ScreenFirstThenUnbind", 1, {Step::DestroyScreen, Step::UnbindEncoders, Step::DestroyEncoders}},
                      Order{"EncoderFirstThenUnbind", 1, {Step::DestroyEncoders, Step::UnbindEncoders, Step::DestroyScreen}},
                      Order{"ScreenFirstFeedingTwo", 2, {Step::DestroyScreen, Step::DestroyEncoders}},
                      Order{"EncoderFirstFeedingTwo", 2, {Step::DestroyEncoders, Step::DestroyScreen}}),
    [](const ::testing::TestParamInfo<Order> &info) { return std::string(info.param.name); });

}  // namespace
