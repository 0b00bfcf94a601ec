// The virtual camera node: what its parameters must hold, open and close
// that repeat, the image record handed to the engine's function, and
// frames sent to it handed back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "nuvi_video_vlink_nodes.h"
#include "vlink_source_support.h"
#include "vlink_test_support.h"

namespace {

struct OutCall {
    unsigned port = 0;
    void *data = nullptr;
    unsigned length = 0;
    void *data2 = nullptr;
    unsigned length2 = 0;
    int calls = 0;
};
OutCall g_out;
int g_outResult = 0;

int VirtualOut(unsigned port, void *data, unsigned length, void *data2, unsigned length2)
{
    g_out.port = port;
    g_out.data = data;
    g_out.length = length;
    g_out.data2 = data2;
    g_out.length2 = length2;
    g_out.calls++;
    return g_outResult;
}

VoDevInfo Info(bool withFunction, u32 width, u32 height)
{
    VoDevInfo info{};
    info.voPort = 7;
    info.frameRate = 30;
    info.width = width;
    info.height = height;
    if (withFunction) {
        VlinkVirtualOutFunc fn = &VirtualOut;
        std::memcpy(&info.frameOutFunc, &fn, sizeof(fn));
    }
    return info;
}

class VirtualCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkTraceCapture();
        g_out = OutCall{};
        g_outResult = 0;
        (void)VideoVlinkNode::CreateNodeByUnique<VirtualCameraNode>(400);
        m_node = VideoVlinkNode::GetNodeByUnique<VirtualCameraNode>(400);
    }
    void TearDown() override
    {
        m_node.reset();
        (void)VideoVlinkNode::DeleteNodeByUnique(400);
    }
    std::shared_ptr<VirtualCameraNode> m_node;
};

TEST_F(VirtualCamera, ParametersNeedTheFunctionFirstThenASize)
{
    EXPECT_TRUE(m_node->GetNodeName().empty());
    EXPECT_EQ(m_node->GetNodeType(), OS_E_MPP_DEV_VIRTUAL_CAMERA);
    struct Case {
        const char *what;
        VoDevInfo info;
        int result;
        const char *line;
    } const cases[] = {
        {"no function, no size", Info(false, 0, 0), 1, "[] virtualOutFunc is nullptr!"},
        {"no function", Info(false, 1280, 720), 1, "[] virtualOutFunc is nullptr!"},
        {"no width", Info(true, 0, 720), 1, "[] invalid width [0] or height [720]!"},
        {"no height", Info(true, 1280, 0), 1, "[] invalid width [1280] or height [0]!"},
        {"complete", Info(true, 1280, 720), 0, "VirCamNode[400] connect to vo port[7] success"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VlinkTraceCapture();
        EXPECT_EQ(m_node->SetParam(c.info), c.result);
        EXPECT_TRUE(VlinkTraced(c.line));
        EXPECT_EQ(m_node->GetParam().width, c.result == 0 ? 1280u : 0u) << "kept only when complete";
    }
}

TEST_F(VirtualCamera, OpenAndCloseRepeatAndTheRecordGoesToTheEngine)
{
    ASSERT_EQ(m_node->SetParam(Info(true, 640, 360)), 0);
    OS_S_VIDEO_CODEC_IMG_INFO image{};
    EXPECT_EQ(m_node->AcquireBuffer(image), 1) << "closed";
    EXPECT_TRUE(VlinkTraced("[] m_nodeId[400] is not inited or opened!"));
    EXPECT_EQ(m_node->StopProcess(), 0);
    EXPECT_EQ(m_node->StartProcess(), 0);
    EXPECT_EQ(m_node->StartProcess(), 0);
    EXPECT_TRUE(VlinkTraced("[] m_nodeId[400] is already opened"));
    EXPECT_TRUE(m_node->IsRunning());

    EXPECT_EQ(m_node->AcquireBuffer(image), 0);
    EXPECT_EQ(g_out.calls, 1);
    EXPECT_EQ(g_out.port, 7u);
    EXPECT_EQ(g_out.data, &image);
    EXPECT_EQ(g_out.data2, &image);
    EXPECT_EQ(g_out.length, sizeof(image));
    EXPECT_EQ(g_out.length2, sizeof(image));
    g_outResult = 5;
    EXPECT_EQ(m_node->AcquireBuffer(image), 5);
    EXPECT_TRUE(VlinkTraced("VirCam[7] Process buffer failed!"));

    EXPECT_EQ(m_node->StopProcess(), 0);
    EXPECT_EQ(m_node->StopProcess(), 0);
    EXPECT_FALSE(m_node->IsRunning());
}

TEST_F(VirtualCamera, AFrameSentToItIsHandedBack)
{
    ASSERT_EQ(m_node->SetParam(Info(true, 64, 32)), 0);
    ASSERT_EQ(m_node->StartProcess(), 0);
    auto back = std::make_shared<ReturnCounter>();
    std::vector<std::unique_ptr<OsvGraphicBuffer>> frames;
    for (int i = 0; i < 3; ++i) {
        frames.emplace_back(new OsvGraphicBuffer(64, 32, OSV_BUFFER_FORMAT_I420));
        frames.back()->SetReleaseTarget(back);
        frames.back()->IncreaseRef();
        ASSERT_EQ(m_node->QueueBuffer(frames.back().get()), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return back->returned.load() == 3; }));
    m_node->DealTaskHandler(true);
    const std::vector<std::string> lines = VlinkTraceLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("[] HandleBuffer error!") != std::string::npos; }),
              3);
    for (const auto &f : frames) {
        EXPECT_TRUE(f->IsAvailable());
    }
}

}  // namespace
