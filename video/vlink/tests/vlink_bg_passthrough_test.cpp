// The virtual background stage with no computing client beside the
// program: switching on answers 0 and frames pass unchanged.
#include <gtest/gtest.h>

#include "nuvi_video_background_virtuality.h"
#include "vlink_source_support.h"
#include "vlink_test_support.h"

TEST(BackgroundWithoutClient, SwitchingOnAnswers0AndFramesPassUnchanged)
{
    VlinkTraceCapture();
    (void)VideoVlinkNode::CreateNodeByUnique<BackgroundVirtualityNode>(700);
    auto stage = VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(700);
    (void)VideoVlinkNode::CreateNodeByUnique<CollectNode>(701);
    auto out = VideoVlinkNode::GetNodeByUnique<CollectNode>(701);
    out->copyPixels.store(true);
    ASSERT_EQ(out->StartProcess(), 0);
    ASSERT_EQ(stage->ConnectToNode(out), 0);
    ASSERT_EQ(stage->StartProcess(), 0);
    // A library that cannot be opened does not fail the switch: the call answers 0, the trace
    // records the failed open and GetEnable reports true.
    EXPECT_EQ(stage->SetEnable(true), 0);
    EXPECT_TRUE(VlinkTraced("libnuvi_computing_client open failed:"));
    EXPECT_TRUE(stage->GetEnable());

    // The frame lives on the stack, so its reference must be back before the test returns; the
    // wait on the counter further down sees to that.
    OsvGraphicBuffer frame(64, 32, OSV_BUFFER_FORMAT_I420);
    for (size_t i = 0; i < frame.GetSize(); ++i) {
        // The cast wraps the pattern at 256: byte 37 holds 259 - 256 = 3. Neighbouring bytes
        // always differ, so shifted or overwritten data shows up.
        static_cast<u8 *>(frame.GetBufHandle())[i] = static_cast<u8>(i * 7);
    }
    auto back = std::make_shared<ReturnCounter>();
    frame.SetReleaseTarget(back);
    frame.IncreaseRef();
    ASSERT_EQ(stage->QueueBuffer(&frame), 0);
    ASSERT_TRUE(out->WaitFrames(1));
    const CollectedFrame f = out->Frames().front();
    // The same buffer and not a copy; the byte loop then shows that its content was not altered
    // either.
    EXPECT_EQ(f.buffer, &frame);
    ASSERT_EQ(f.i420.size(), frame.GetSize());
    for (size_t i = 0; i < f.i420.size(); ++i) {
        ASSERT_EQ(f.i420[i], static_cast<u8>(i * 7)) << i;
    }
    ASSERT_TRUE(WaitUntil([&] { return back->returned.load() == 1; }));
    EXPECT_EQ(stage->SetEnable(false), 0);
    stage.reset();
    out.reset();
    (void)VideoVlinkNode::DeleteNodeByUnique(700);
    (void)VideoVlinkNode::DeleteNodeByUnique(701);
}
