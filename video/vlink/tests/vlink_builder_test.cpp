/*
 * The builder factory and the input builders, on nodes in the registry.
 * This file comes first in the program: its first test sees the first id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "nuvi_video_vlink_builder.h"
#include "vlink_test_support.h"

namespace {

using Ptr = std::shared_ptr<VideoVlinkNode>;

// Every call uses up an id for the rest of the program. Later tests therefore cannot expect fixed
// numbers and work out the next id from a fresh call.
TEST(VlinkBuilderIds, TheFirstGeneratedIdIs10001)
{
    EXPECT_EQ(VlinkBuilder::GenNodeId(), 10001u);
    EXPECT_EQ(VlinkBuilder::GenNodeId(), 10002u);
}

// True if the node recorded exactly this entry, arguments included: "SetCaptureFps 30" does not
// match "SetCaptureFps 300". The node has to be a VlinkSeamNode, as the cast result is used
// unchecked.
bool Called(const Ptr &node, const std::string &call)
{
    auto seam = std::dynamic_pointer_cast<VlinkSeamNode>(node);
    std::vector<std::string> calls = seam->Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

size_t CallCount(const Ptr &node, const std::string &prefix)
{
    auto seam = std::dynamic_pointer_cast<VlinkSeamNode>(node);
    size_t n = 0;
    for (const std::string &call : seam->Calls()) {
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        // "SetEncodeResolution" counts those calls whatever size they carry.
        n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

// Nodes and builders live in registries shared by the whole program, so tests reuse ids such as 3,
// 5 and 7 only because TearDown removes what each one made.
class VlinkBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { VlinkTraceCapture(); }
    void TearDown() override
    {
        // For each id the builder is dropped before the node it was built for. Ids without a
        // builder, such as those of outputs, go through the same two calls.
        for (unsigned id : m_made) {
            VlinkBuilderFactory::GetInstance().DeleteBuilder(id);
            (void)VideoVlinkNode::DeleteNodeByUnique(id);
        }
    }

    template <typename T>
    Ptr Make(unsigned id)
    {
        m_made.push_back(id);
        return VideoVlinkNode::CreateNodeByUnique<T>(id);
    }

    /* A screen node of the first monitor of the test's X server. */
    Ptr Screen(unsigned id)
    {
        // The screen node needs a running X display, so it is requested before the node is
        // created.
        EXPECT_TRUE(VlinkTestDisplay()) << "Xvfb did not start";
        Ptr node = Make<ScreenCaptureNode>(id);
        ViDevInfo info{};
        info.imgNo = 90;
        info.width = 1920;
        info.height = 1080;
        info.captureFps = info.outFps = 30;
        EXPECT_EQ(std::static_pointer_cast<ScreenCaptureNode>(node)->SetParam(info), 0);
        return node;
    }

    // An encoder with the given size and rate and both callbacks filled in. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    Ptr Encoder(unsigned id, unsigned width, unsigned height, unsigned fps)
    {
        Ptr node = Make<VirtualEncoderNode>(id);
        VencDevInfo info{};
        info.width = width;
        info.height = height;
        info.ulFrameRate = fps;
        info.encOutFunc = [](u32, u32, u32, void *) -> u32 { return 0; };  // refuses: the frame goes back
        info.encCreateFunc = [](u32, u32, u32) -> u32 { return 0; };
        EXPECT_EQ(std::static_pointer_cast<VirtualEncoderNode>(node)->SetParam(info), 0);
        return node;
    }

    std::vector<unsigned> m_made;
};

TEST_F(VlinkBuilderTest, TheFactoryBuildsByTheInputsDeviceType)
{
    VlinkBuilderFactory &factory = VlinkBuilderFactory::GetInstance();
    // Asking for a builder before its input node exists gives null and leaves nothing behind, so
    // the same id works once the node is there.
    EXPECT_EQ(factory.GetBuilder(31), nullptr);  // no node yet
    EXPECT_EQ(factory.GetBuilderNoCreate(31), nullptr);
    EXPECT_TRUE(VlinkTraced("vi node is nullptr"));
    Make<ScreenCaptureNode>(31);
    std::shared_ptr<VlinkBuilder> screen = factory.GetBuilder(31);
    EXPECT_NE(std::dynamic_pointer_cast<VlinkScreenBuilder>(screen), nullptr);
    // The second request returns the builder already made; its link state has to survive from one
    // bind to the next.
    EXPECT_EQ(factory.GetBuilder(31), screen);
    Make<VideoPreviewNode>(32);
    // A preview is an output. Its node exists, but its device type has no builder, which is a
    // different failure from the missing node above.
    EXPECT_EQ(factory.GetBuilder(32), nullptr);
    EXPECT_TRUE(VlinkTraced("BuilderFac no supoort vi type[4]"));
    // Each row pairs a way to make an input node with a check for the builder class it should lead
    // to. Make<T> has one signature for every T, so its instances fit a single member pointer
    // type.
    struct {
        unsigned id;
        Ptr (VlinkBuilderTest::*make)(unsigned);
        bool (*kind)(const std::shared_ptr<VlinkBuilder> &);
    } cases[] = {
        {33, &VlinkBuilderTest::Make<TestInputInputNode>,
         [](const std::shared_ptr<VlinkBuilder> &b) { return std::dynamic_pointer_cast<VlinkTestBuilder>(b) != nullptr; }},
        {34, &VlinkBuilderTest::Make<VirtualDecoderNode>,
         [](const std::shared_ptr<VlinkBuilder> &b) { return std::dynamic_pointer_cast<VlinkDecodeBuilder>(b) != nullptr; }},
        {35, &VlinkBuilderTest::Make<CameraCaptureNode>,
         [](const std::shared_ptr<VlinkBuilder> &b) { return std::dynamic_pointer_cast<VlinkCameraBuilder>(b) != nullptr; }},
    };
    for (const auto &c : cases) {
        (this->*c.make)(c.id);
        EXPECT_TRUE(c.kind(factory.GetBuilder(c.id))) << c.id;
    }
}

TEST_F(VlinkBuilderTest, TheScreenTakesItsCaptureSizeFromItsFirstEncoderOnly)
{
    Ptr screen = Screen(3);
    Ptr first = Encoder(5, 1280, 720, 30);
    Ptr second = Encoder(6, 640, 360, 15);
    Ptr preview = Make<VideoPreviewNode>(7);
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(3);
    ASSERT_EQ(builder->BindVo(5), 0);
    ASSERT_EQ(builder->BindVo(6), 0);
    ASSERT_EQ(builder->BindVo(7), 0);
    // The values come from the encoder bound first, 1280x720 at 30; the 640x360 at 15 of the
    // second leaves no further call. Binding three outputs starts the screen once.
    EXPECT_TRUE(Called(screen, "SetCaptureFps 30"));
    EXPECT_TRUE(Called(screen, "SetEncodeResolution 1280x720"));
    EXPECT_EQ(CallCount(screen, "SetEncodeResolution"), 1u);
    EXPECT_EQ(CallCount(screen, "StartProcess"), 1u);
    EXPECT_TRUE(screen->IsRunning() && first->IsRunning() && second->IsRunning() && preview->IsRunning());
    EXPECT_EQ(first->GetViNodeId(), 3u);

    tagNuviVideoVEncParam update{};
    update.width = 1920;
    update.height = 1080;
    // UpdateVoParam takes a general component record, and the device type passed beside it tells
    // how to read it.
    auto *param = reinterpret_cast<tagNuviVideoComponentParam *>(&update);
    // With the preview type the size in the record is ignored, so the count stays at 1. With the
    // encoder type a null record is refused and a real one is applied, here through the second
    // encoder.
    EXPECT_EQ(builder->UpdateVoParam(6, OS_E_MPP_DEV_PREVIEW, param), 0);
    EXPECT_EQ(CallCount(screen, "SetEncodeResolution"), 1u);
    EXPECT_EQ(builder->UpdateVoParam(6, OS_E_MPP_DEV_VENC, nullptr), 1);
    EXPECT_EQ(builder->UpdateVoParam(6, OS_E_MPP_DEV_VENC, param), 0);
    EXPECT_TRUE(Called(screen, "SetEncodeResolution 1920x1080"));

    for (unsigned vo : {5u, 6u, 7u}) {
        EXPECT_EQ(builder->UnBindVo(vo), 0) << vo;
    }
}

TEST_F(VlinkBuilderTest, PrintLinkWritesEveryLinkDepthFirst)
{
    // Must run before any builder is made, since it checks the output of an empty factory.
    VlinkBuilderFactory::GetInstance().PrintLink();
    EXPECT_TRUE(VlinkTraced("links: \033"));  // no builder, no link
    Screen(3);
    Encoder(5, 1280, 720, 30);
    Make<VideoPreviewNode>(7);
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(3);
    ASSERT_EQ(builder->BindVo(5), 0);
    ASSERT_EQ(builder->BindVo(7), 0);
    // A node with nothing after it has no links of its own to print and gives an empty string.
    EXPECT_EQ(builder->GetNodeString(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(7)), "");
    VlinkBuilderFactory::GetInstance().PrintLink();
    // The outputs appear in the order they were bound, and each builder's part ends with a space
    // before the colour reset.
    EXPECT_TRUE(VlinkTraced("links: {SCREEN_3->(ENC_5,VO_7) } \033[0m"));
    EXPECT_EQ(builder->UnBindVo(5), 0);
    EXPECT_EQ(builder->UnBindVo(7), 0);
}

TEST_F(VlinkBuilderTest, AStageServingTwoOutputsGoesWithTheSecond)
{
    Ptr screenNode = Make<ScreenCaptureNode>(40);
    auto screen = std::static_pointer_cast<ScreenCaptureNode>(screenNode);
    Ptr enc = Encoder(41, 1280, 720, 30);
    Ptr preview = Make<VideoPreviewNode>(42);
    auto builder = std::dynamic_pointer_cast<VlinkScreenBuilder>(VlinkBuilderFactory::GetInstance().GetBuilder(40));
    ASSERT_NE(builder, nullptr);
    // Puts an image stage between the screen and the encoder, which is why the encoder below asks
    // for a conversion to 640x360 although its own parameters say 1280x720.
    ASSERT_EQ(builder->CreateProcessNode(640, 360, screen, enc), 0);
    unsigned stageId = builder->GetProcessNodeId();
    ASSERT_NE(stageId, VLINK_NO_PROCESS_NODE);
    Ptr stage = VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(stageId);
    ASSERT_NE(stage, nullptr);
    VideoNodeRequirement wanted{};
    enc->GetRequirement(wanted);
    EXPECT_EQ(wanted.needConvert, 1u);
    EXPECT_EQ(wanted.width, 640u);
    EXPECT_EQ(wanted.height, 360u);
    // The second output is attached by hand. Each side keeps its own list, so the link has to be
    // made from the stage and from the preview.
    ASSERT_EQ(stage->ConnectToNode(preview), 0);
    ASSERT_EQ(preview->ConnectFromNode(stage), 0);

    // Removing the encoder must leave the stage registered, running and linked to the screen,
    // because the preview still depends on it.
    EXPECT_EQ(builder->UnBindVo(41), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(stageId), stage);
    EXPECT_TRUE(stage->IsRunning());
    EXPECT_EQ(screen->GetNextConnectList().size(), 1u);
    EXPECT_EQ(builder->GetProcessNodeId(), stageId);

    // With its last output gone the stage is stopped, unlinked and taken out of the registry. The
    // local pointer keeps the object alive so that its final state can still be read.
    EXPECT_EQ(builder->UnBindVo(42), 0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(stageId), nullptr);
    EXPECT_FALSE(stage->IsRunning());
    EXPECT_TRUE(screen->GetNextConnectList().empty());
    EXPECT_TRUE(stage->GetPrevConnectList().empty());
    EXPECT_EQ(builder->GetProcessNodeId(), VLINK_NO_PROCESS_NODE);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<ScreenCaptureNode>(40), screen);  // the input stays

    // The link is already gone, so a second unbind answers 1 and leaves a trace line.
    EXPECT_EQ(builder->UnBindVo(42), 1);
    EXPECT_TRUE(VlinkTraced("can't find link! vi[40] vo[42]"));
}

TEST_F(VlinkBuilderTest, ACameraFeedsItsOutputsThroughOneBackgroundStage)
{
    Ptr camera = Make<CameraCaptureNode>(50);
    tagCameraCaptureParams capture{};
    capture.width = 1920;
    capture.height = 1080;
    capture.frameRate = 25;
    std::static_pointer_cast<CameraCaptureNode>(camera)->SetParam(capture);
    Ptr enc = Encoder(51, 1280, 720, 30);
    Ptr preview = Make<VideoPreviewNode>(52);
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(50);
    // This call uses up one id, so the stage that the first bind creates gets the one after it.
    unsigned expected = VlinkBuilder::GenNodeId() + 1;
    ASSERT_EQ(builder->BindVo(51), 0);
    unsigned bgId = 0;
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualNodeId(50, bgId), 0);
    EXPECT_EQ(bgId, expected);
    // The builder made this node, not Make, so its id is added by hand for TearDown to remove.
    m_made.push_back(bgId);
    auto bg = VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(bgId);
    ASSERT_NE(bg, nullptr);
    // The stage takes its size and rate from the camera, 1920 wide at 25, and not from the
    // encoder's 1280x720 at 30.
    EXPECT_EQ(bg->GetParam().width, 1920u);
    EXPECT_EQ(bg->GetParam().frameRate, 25u);
    ASSERT_EQ(builder->BindVo(52), 0);
    unsigned again = 0;
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualNodeId(50, again), 0);
    // The second bind reuses the stage: the camera keeps one follower while the stage has two.
    EXPECT_EQ(again, bgId);
    EXPECT_EQ(bg->GetNextConnectList().size(), 2u);
    EXPECT_EQ(camera->GetNextConnectList().size(), 1u);

    EXPECT_EQ(builder->UnBindVo(51), 0);
    EXPECT_EQ(builder->UnBindVo(52), 0);
    // Unlike the image stage of a screen, the background stage stays linked to its camera and
    // running after the last output has gone.
    EXPECT_TRUE(bg->GetNextConnectList().empty());
    EXPECT_EQ(camera->GetNextConnectList().size(), 1u);
    EXPECT_TRUE(bg->IsRunning());
    // The remaining link is undone by hand, once from each side, before the nodes are deleted.
    EXPECT_EQ(camera->DisconnectFromNode(bg, true), 0);
    EXPECT_EQ(bg->DisconnectFromNode(camera, false), 0);
}

TEST_F(VlinkBuilderTest, TheDecoderPassesItsWatermarkOnEvenWhenLinkingFails)
{
    Ptr decoder = Make<VirtualDecoderNode>(60);
    Make<VideoPreviewNode>(61);
    tagNuviVideoVDecParam param{};
    param.ImgNo = 60;
    param.option = 1;
    std::strcpy(param.name, "mark");
    ASSERT_EQ(std::static_pointer_cast<VirtualDecoderNode>(decoder)->SetParam(param), 0);
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(60);
    ASSERT_EQ(builder->BindVo(61), 0);
    EXPECT_FALSE(builder->IsFirstBind());
    // Binding the same output twice fails, but the watermark is handed over before that failure
    // shows, which the counts below confirm.
    EXPECT_EQ(builder->BindVo(61), 1);  // already linked
    size_t marks = 0;
    size_t starts = 0;
    for (const std::string &line : VlinkTraceLines()) {
        marks += line.find("[VO_61] SetWaterMarkParam imgNo:60, content:mark") != std::string::npos ? 1 : 0;
        starts += line.find("[DEC_60] StartProcess DecoderNode success.") != std::string::npos ? 1 : 0;
    }
    // Two watermark lines for two binds, one of them failed, against a single start of the
    // decoder.
    EXPECT_EQ(marks, 2u);
    EXPECT_EQ(starts, 1u);
    EXPECT_TRUE(decoder->IsRunning());
    // No node 62 was made, so this bind fails for a missing output and not for an existing link.
    EXPECT_EQ(builder->BindVo(62), 1);
    EXPECT_TRUE(VlinkTraced("vo node is nullptr"));
    EXPECT_EQ(builder->UnBindVo(61), 0);
}

TEST_F(VlinkBuilderTest, ATestInputStartsOnceAndFeedsEveryOutput)
{
    Ptr test = Make<TestInputInputNode>(70);
    Make<VideoPreviewNode>(71);
    Make<VirtualCameraNode>(72);
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(70);
    ASSERT_EQ(builder->BindVo(71), 0);
    ASSERT_EQ(builder->BindVo(72), 0);
    // Two outputs are bound, but only the first bind starts the input.
    EXPECT_EQ(CallCount(test, "StartProcess"), 1u);
    EXPECT_EQ(builder->GetLinkString(), "TEST_70->(VO_71,VCAM_72) ");
    EXPECT_EQ(builder->UnBindVo(71), 0);
    EXPECT_EQ(builder->UnBindVo(72), 0);
    // Unbinding the last output does not stop the input node.
    EXPECT_TRUE(test->IsRunning());
    // An id with no node behind it gives the end value of the device types.
    EXPECT_EQ(builder->GetNodeType(999), OS_E_MPP_DEV_BUTT);
}

}  // namespace
