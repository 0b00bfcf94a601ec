// The camera node over a scripted camera: its parameter checks, start and
// stop, frames held downstream across a stop (and past the node's end), and
// the virtual-background stage it removes when it stops.
#include <gtest/gtest.h>

#include <algorithm>

#include <thread>

#include "nuvi_video_vlink_nodes.h"
#include "vlink_fake_v4l2.h"
#include "vlink_test_support.h"

namespace {

/* A next node that keeps every buffer it is handed until told to let go. */
class HoldingNode : public VideoVlinkNode {
public:
    explicit HoldingNode(unsigned id) : VideoVlinkNode(id, OS_E_MPP_DEV_PREVIEW) { m_nodeName = "HOLD_" + std::to_string(id); }
    int StartProcess() override
    {
        SetRunning(true);
        return 0;
    }
    int StopProcess() override
    {
        SetRunning(false);
        return VideoVlinkNode::StopProcess();
    }
    int HandleBuffer(OsvGraphicBuffer *buffer) override
    {
        std::lock_guard<std::mutex> hold(lock);
        held.push_back(buffer);
        imgNos.push_back(buffer->GetSrcImgNo());
        return 0;
    }
    size_t Held()
    {
        std::lock_guard<std::mutex> hold(lock);
        return held.size();
    }
    void LetGo()
    {
        std::vector<OsvGraphicBuffer *> out;
        {
            std::lock_guard<std::mutex> hold(lock);
            out.swap(held);
        }
        for (OsvGraphicBuffer *buffer : out) {
            buffer->DecreaseRef();
        }
    }

    std::mutex lock;
    std::vector<OsvGraphicBuffer *> held;  // guarded by lock
    std::vector<u32> imgNos;               // guarded by lock
};

tagCameraCaptureParams Params(u32 w, u32 h, const char *id, u32 imgNo)
{
    tagCameraCaptureParams p{};
    p.width = w;
    p.height = h;
    p.frameRate = 30;
    std::snprintf(p.devName, sizeof(p.devName), "%s", id);
    p.imgNo = imgNo;
    p.portId = 2;
    return p;
}

class CameraNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkTraceCapture();
        fake = FakeV4l2::Install();
        FakeCamera cam;
        cam.busInfo = "usb-cam";
        cam.formats = {V4L2_PIX_FMT_YUYV};
        fake->AddCamera(0, cam);
        baseline = DevCaptureManager::OutstandingFrames();
    }
    void TearDown() override
    {
        for (unsigned id : made) {
            (void)VideoVlinkNode::DeleteNodeByUnique(id);
        }
        FakeV4l2::Reset();
        EXPECT_TRUE(WaitUntil([&] { return DevCaptureManager::OutstandingFrames() == baseline; }));
    }

    template <typename T>
    std::shared_ptr<T> Make(unsigned id)
    {
        made.push_back(id);
        (void)VideoVlinkNode::CreateNodeByUnique<T>(id);
        return VideoVlinkNode::GetNodeByUnique<T>(id);
    }

    /* A running camera feeding a holding node, with two frames held. */
    void TwoFramesHeld(const std::shared_ptr<CameraCaptureNode> &camera, const std::shared_ptr<HoldingNode> &holder)
    {
        ASSERT_EQ(camera->SetParam(Params(64, 48, "usb-cam", camera->GetNodeId())), 0);
        ASSERT_EQ(holder->StartProcess(), 0);
        ASSERT_EQ(camera->ConnectToNode(holder), 0);
        ASSERT_EQ(holder->ConnectFromNode(camera), 0);
        ASSERT_EQ(camera->StartProcess(), 0);
        fake->PushFrame(std::vector<u8>(64 * 48 * 2, 0x30));
        fake->PushFrame(std::vector<u8>(64 * 48 * 2, 0x50));
        ASSERT_TRUE(WaitUntil([&] { return holder->Held() == 2; }));
        EXPECT_EQ(camera->BuffersOut(), 2u);
    }

    void Unlink(const std::shared_ptr<CameraCaptureNode> &camera, const std::shared_ptr<HoldingNode> &holder)
    {
        (void)camera->DisconnectFromNode(holder, true);
        (void)holder->DisconnectFromNode(camera, false);
    }

    std::shared_ptr<FakeV4l2> fake;
    std::vector<unsigned> made;
    int baseline = 0;
};

TEST_F(CameraNode, ParameterChecks)
{
    auto camera = Make<CameraCaptureNode>(700);
    EXPECT_EQ(camera->GetNodeName(), "CAM_700");
    struct Row {
        const char *name;
        tagCameraCaptureParams p;
        int result;
        const char *line;
    } rows[] = {
        {"portrait 4K", Params(2160, 3840, "usb-cam", 700), 0, "CameraCaptureNode::SetParam success, w[2160] h[3840]"},
        {"3841 wide", Params(3841, 1080, "usb-cam", 700), 1, "CheckParam Failed, w[3841] h[1080]"},
        {"0 wide", Params(0, 720, "usb-cam", 700), 1, "CheckParam Failed, w[0] h[720]"},
        {"no camera id", Params(640, 480, "", 700), 1, "cameraId is null"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        VlinkTraceCapture();
        EXPECT_EQ(camera->SetParam(row.p), row.result);
        EXPECT_TRUE(VlinkTraced(row.line));
    }
    tagCameraCaptureParams kept{};
    camera->GetParam(kept);
    EXPECT_EQ(kept.width, 2160u) << "refused records are not kept";
}

TEST_F(CameraNode, FramesCarryTheImageNumberAndASecondStartTouchesNothing)
{
    auto camera = Make<CameraCaptureNode>(701);
    auto holder = Make<HoldingNode>(702);
    TwoFramesHeld(camera, holder);
    {
        std::lock_guard<std::mutex> hold(holder->lock);
        EXPECT_EQ(holder->imgNos, (std::vector<u32>{701, 701}));
        OsvGraphicBuffer *first = holder->held[0];
        EXPECT_EQ(first->GetWidth(), 64u);
        EXPECT_EQ(first->GetFormat(), OSV_BUFFER_FORMAT_I420);
        EXPECT_EQ(first->GetPlaneAddr(1), first->GetPlaneAddr(0) + 64 * 48);
        EXPECT_EQ(first->GetPlaneAddr(2), first->GetPlaneAddr(1) + 64 * 48 / 4);
        // Pool workers hand the two frames on in either order.
        std::vector<u8> firstBytes{holder->held[0]->GetPlaneAddr(0)[0], holder->held[1]->GetPlaneAddr(0)[0]};
        std::sort(firstBytes.begin(), firstBytes.end());
        EXPECT_EQ(firstBytes, (std::vector<u8>{0x30, 0x50}));
    }
    EXPECT_TRUE(VlinkTraced("CameraCaptureNode SendEncFrame first frame nodeId=701"));
    EXPECT_EQ(camera->StartProcess(), 0);
    EXPECT_TRUE(VlinkTraced("m_nodeId[701] is already opened"));
    EXPECT_EQ(fake->Opened().size(), 1u);
    holder->LetGo();
    ASSERT_TRUE(WaitUntil([&] { return camera->BuffersOut() == 0; }));
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_FALSE(VlinkTraced("not release!"));
    EXPECT_EQ(fake->OpenFds(), 0);
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_TRUE(VlinkTraced("m_nodeId[701] already closed"));
    Unlink(camera, holder);
}

TEST_F(CameraNode, FramesStillHeldAfterTheDrainAreReportedAndFreedOnReturn)
{
    auto camera = Make<CameraCaptureNode>(703);
    auto holder = Make<HoldingNode>(704);
    TwoFramesHeld(camera, holder);
    EXPECT_EQ(camera->StopProcess(), 0);  // waits its 300 ms
    EXPECT_TRUE(VlinkTraced("m_bufferCnt:2 not release!"));
    EXPECT_FALSE(camera->IsRunning());
    EXPECT_EQ(DevCaptureManager::OutstandingFrames(), baseline + 2);
    holder->LetGo();
    EXPECT_TRUE(WaitUntil([&] { return DevCaptureManager::OutstandingFrames() == baseline; }));
    EXPECT_EQ(camera->BuffersOut(), 0u);
    Unlink(camera, holder);
}

TEST_F(CameraNode, FramesBackWithinTheDrainRaiseNoWarning)
{
    auto camera = Make<CameraCaptureNode>(705);
    auto holder = Make<HoldingNode>(706);
    TwoFramesHeld(camera, holder);
    // Let go once the capture has stopped, while the stop drains.
    std::thread returner([&] {
        EXPECT_TRUE(WaitUntil([&] { return fake->OpenFds() == 0; }));
        holder->LetGo();
    });
    EXPECT_EQ(camera->StopProcess(), 0);
    returner.join();
    EXPECT_FALSE(VlinkTraced("not release!"));
    EXPECT_EQ(camera->BuffersOut(), 0u);
    EXPECT_TRUE(VlinkTraced("[CAM_705] CameraCaptureNode StopProcess m_nodeId[705] Ok."));
    Unlink(camera, holder);
}

TEST_F(CameraNode, AFrameBackAfterItsNodeIsGoneIsStillFreed)
{
    auto camera = Make<CameraCaptureNode>(707);
    auto holder = Make<HoldingNode>(708);
    TwoFramesHeld(camera, holder);
    EXPECT_EQ(camera->StopProcess(), 0);
    Unlink(camera, holder);
    std::weak_ptr<CameraCaptureNode> gone = camera;
    camera.reset();
    ASSERT_EQ(VideoVlinkNode::DeleteNodeByUnique(707), 0);
    ASSERT_TRUE(WaitUntil([&] { return gone.expired(); }));
    EXPECT_EQ(DevCaptureManager::OutstandingFrames(), baseline + 2);
    holder->LetGo();
    EXPECT_EQ(DevCaptureManager::OutstandingFrames(), baseline) << "freed at once, without the node";
}

TEST_F(CameraNode, AFailedStreamStartLeavesTheCameraClosed)
{
    FakeCamera cam;
    cam.busInfo = "usb-broken";
    cam.streamOnFails = true;
    fake->AddCamera(1, cam);
    auto camera = Make<CameraCaptureNode>(709);
    ASSERT_EQ(camera->SetParam(Params(640, 480, "usb-broken", 709)), 0);
    EXPECT_EQ(camera->StartProcess(), 1);
    EXPECT_TRUE(VlinkTraced("start capture stream failed!"));
    EXPECT_TRUE(VlinkTraced("m_nodeId[709] Camera Capturer start failed!"));
    EXPECT_FALSE(camera->IsRunning());
    EXPECT_EQ(fake->OpenFds(), 0) << "no device kept open for a closed node";
}

TEST_F(CameraNode, StoppingRemovesTheBoundBackgroundStage)
{
    auto camera = Make<CameraCaptureNode>(710);
    auto bg = Make<BackgroundVirtualityNode>(711);
    CameraCaptureNode::SetBgVirtualNodeId(711, 710);
    ASSERT_EQ(camera->SetParam(Params(64, 48, "usb-cam", 710)), 0);
    ASSERT_EQ(camera->ConnectToNode(bg), 0);
    ASSERT_EQ(bg->ConnectFromNode(camera), 0);
    ASSERT_EQ(bg->StartProcess(), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    EXPECT_EQ(camera->StopProcess(), 0);
    EXPECT_FALSE(bg->IsRunning());
    EXPECT_TRUE(bg->GetPrevConnectList().empty());
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(711), nullptr);
    unsigned id = 0;
    EXPECT_EQ(CameraCaptureNode::GetBgVirtualNodeId(710, id), 1) << "the binding is forgotten";
    (void)camera->DisconnectFromNode(bg, true);
}

TEST_F(CameraNode, CaptionTextFailsWithOrWithoutAManager)
{
    auto camera = Make<CameraCaptureNode>(712);
    EXPECT_EQ(camera->SetIvrParam(1, "text"), 1);
    EXPECT_EQ(camera->CloseIvr(), 1);
    ASSERT_EQ(camera->SetParam(Params(64, 48, "usb-cam", 712)), 0);
    ASSERT_EQ(camera->StartProcess(), 0);
    EXPECT_EQ(camera->SetIvrParam(1, "text"), 1);
    EXPECT_TRUE(VlinkTraced("m_csnProxy is null"));
    EXPECT_EQ(camera->CloseIvr(), 1);
    EXPECT_EQ(camera->StopProcess(), 0);
}

TEST_F(CameraNode, ADestroyedRunningNodeStopsItsCapture)
{
    {
        auto camera = Make<CameraCaptureNode>(713);
        ASSERT_EQ(camera->SetParam(Params(64, 48, "usb-cam", 713)), 0);
        ASSERT_EQ(camera->StartProcess(), 0);
        ASSERT_EQ(VideoVlinkNode::DeleteNodeByUnique(713), 0);
    }
    EXPECT_TRUE(VlinkTraced("CameraCaptureNode: m_nodeId[713] is no closed"));
    EXPECT_TRUE(VlinkTraced("[CAM_713] CameraCaptureNode destory m_nodeId[713] Ok."));
    EXPECT_EQ(fake->OpenFds(), 0);
}

}  // namespace
