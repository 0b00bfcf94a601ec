// The screen capture node and its virtual input base on the test's X
// server: start and stop around a real capture, the nodes it feeds, the
// cursor settings it keeps and the first-frame watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "nuvi_video_vlink_capturer.h"
#include "nuvi_video_vlink_nodes.h"
#include "vlink_test_support.h"

namespace {

struct Report {
    unsigned id, event;
};
std::mutex g_reportLock;
std::vector<Report> g_reports;  // guarded by g_reportLock

void Notify(unsigned id, unsigned event)
{
    std::lock_guard<std::mutex> hold(g_reportLock);
    g_reports.push_back({id, event});
}

std::vector<Report> Reports(unsigned id)
{
    std::lock_guard<std::mutex> hold(g_reportLock);
    std::vector<Report> mine;
    for (const Report &r : g_reports) {
        if (r.id == id) {
            mine.push_back(r);
        }
    }
    return mine;
}

ViDevInfo Screen(u32 imgNo, bool notify)
{
    ViDevInfo info{};
    info.imgNo = imgNo;
    info.portId = 4;
    info.width = 1920;
    info.height = 1080;
    info.captureFps = info.outFps = 20;
    info.captureStatusNotify = notify ? reinterpret_cast<u64>(&Notify) : 0;
    return info;
}

class ScreenNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VlinkTestDisplay());
        VlinkTraceCapture();
    }
    void TearDown() override
    {
        for (unsigned id : m_made) {
            (void)VideoVlinkNode::DeleteNodeByUnique(id);
        }
    }

    std::shared_ptr<ScreenCaptureNode> Make(unsigned id, const ViDevInfo &info)
    {
        m_made.push_back(id);
        auto node = std::static_pointer_cast<ScreenCaptureNode>(VideoVlinkNode::CreateNodeByUnique<ScreenCaptureNode>(id));
        EXPECT_EQ(node->SetParam(info), 0);
        return node;
    }

    std::shared_ptr<RecordingNode> Sink(unsigned id, const std::shared_ptr<ScreenCaptureNode> &screen)
    {
        m_made.push_back(id);
        auto sink = std::static_pointer_cast<RecordingNode>(VideoVlinkNode::CreateNodeByUnique<RecordingNode>(id));
        sink->StartProcess();
        EXPECT_EQ(screen->ConnectToNode(sink), 0);
        return sink;
    }

    std::vector<unsigned> m_made;
};

}  // namespace

TEST_F(ScreenNode, FramesReachEachNextNodeUntilStopped)
{
    auto screen = Make(300, Screen(90, true));
    EXPECT_EQ(screen->GetPortId(), 4u);
    auto first = Sink(301, screen);
    auto second = Sink(302, screen);
    ASSERT_EQ(screen->SetEncodeResolution(640, 360), 0);  // before the start: the pool is made at this size
    EXPECT_TRUE(VlinkTraced("[SCREEN_300] m_capturer is nullptr"));
    ASSERT_EQ(screen->StartProcess(), 0);
    EXPECT_TRUE(screen->IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return first->handled.load() >= 3 && second->handled.load() >= 3; }));
    ASSERT_EQ(Reports(300).size(), 0u);
    std::vector<Report> started = Reports(90);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].event, 0u);

    EXPECT_EQ(screen->StartProcess(), 0);
    EXPECT_TRUE(VlinkTraced("[SCREEN_300] m_nodeId[300] is already opened"));

    // Still feeding two nodes: the stop keeps the capture.
    EXPECT_EQ(screen->StopProcess(), 0);
    EXPECT_TRUE(VlinkTraced("[SCREEN_300] m_nodeId[300] is attach to another node"));
    const int before = first->handled.load();
    ASSERT_TRUE(WaitUntil([&] { return first->handled.load() > before; }));

    ASSERT_EQ(screen->DisconnectFromNode(second, true), 0);
    EXPECT_EQ(screen->StopProcess(), 0);
    EXPECT_FALSE(screen->IsRunning());
    EXPECT_EQ(screen->StopProcess(), 0);
    EXPECT_TRUE(VlinkTraced("[SCREEN_300] m_nodeId[300] already closed"));
}

TEST_F(ScreenNode, ImageNumbersBelowTheScreensAreRefused)
{
    auto screen = Make(310, Screen(89, false));
    EXPECT_EQ(screen->StartProcess(), 1);
    EXPECT_TRUE(VlinkTraced("[SCREEN_310] m_nodeId[310] invalid imgNo[89]"));
    EXPECT_FALSE(screen->IsRunning());
    auto second = Make(311, Screen(91, false));  // one monitor only
    EXPECT_EQ(second->StartProcess(), 1);
    EXPECT_TRUE(VlinkTraced("not find the screen[1]!"));
    EXPECT_TRUE(VlinkTraced("m_nodeId[311] Screen Capturer Init failed!"));
    EXPECT_FALSE(second->IsRunning());
    ViDevInfo flat = Screen(90, false);
    flat.height = 0;
    EXPECT_EQ(second->SetParam(flat), 1);
    EXPECT_EQ(second->GetParam().imgNo, 91u) << "the old parameters stay";
}

TEST_F(ScreenNode, CursorSettingsWaitForTheStartAndSurviveIt)
{
    auto screen = Make(320, Screen(90, false));
    VlinkCursorParams p;
    p.frameRate = 15;
    p.shapeId = 3;
    p.hide = 1;
    p.send = [](const void *, u32, u32) { return 0; };
    EXPECT_EQ(screen->SetMouseParam(p), 1);
    EXPECT_TRUE(VlinkTraced("mouseParam is nullptr"));
    VlinkCursorParams got;
    EXPECT_EQ(ScreenCaptureNode::GetGlobalMouseParam(320, got), 1);
    EXPECT_TRUE(VlinkTraced("cannot find uniqueId[320]"));
    ASSERT_EQ(ScreenCaptureNode::SaveGlobalMouseParam(320, p), 0);
    screen->SetEncodeResolution(320, 180);
    ASSERT_EQ(screen->StartProcess(), 0);
    ASSERT_EQ(screen->GetMouseParam(got), 0);
    EXPECT_EQ(got.shapeId, 3u);
    EXPECT_EQ(got.hide, 1u);
    p.hide = 0;
    ASSERT_EQ(screen->SetMouseParam(p), 0);
    ASSERT_EQ(screen->StopProcess(), 0);
    ASSERT_EQ(ScreenCaptureNode::GetGlobalMouseParam(320, got), 0);
    EXPECT_EQ(got.hide, 0u);
}

TEST_F(ScreenNode, TheWatchdogReportsANodeThatNeverSentAFrame)
{
    // Made first, so its 5 s are up first: it sent a frame and stays quiet.
    auto sent = Make(330, Screen(90, true));
    auto silent = Make(331, Screen(90, true));
    auto unwired = Make(332, Screen(90, false));
    sent->BufferOut();
    ASSERT_TRUE(WaitUntil([] { return !Reports(331).empty(); }));
    EXPECT_TRUE(VlinkTraced("Report no frame error!"));
    std::vector<Report> r = Reports(331);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].event, 3u);
    EXPECT_TRUE(Reports(330).empty());
    EXPECT_TRUE(Reports(332).empty());
}
