// The test input node: a picture under the picture folders comes every
// 500 ms with its image number, whatever the frame rate; what it reads,
// refuses and turns black; a cache held downstream waits, and the picture
// outlives the node while a buffer is held.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "nuvi_video_vlink_nodes.h"
#include "vlink_source_support.h"
#include "vlink_test_support.h"

namespace {

using Ptr = std::shared_ptr<VideoVlinkNode>;

// Runs the node through its whole life against picture files that each test writes itself. Node
// registers and configures a source, Collector starts a receiver and connects it, and only then
// does a test start the source, so the first picture already has somewhere to go. Pictures then
// reach the collector while the test thread polls it with bounded waits. Both helpers note the ids
// they register in one list, and TearDown deletes those nodes.
class TestInput : public ::testing::Test {
protected:
    void SetUp() override { VlinkTraceCapture(); }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, so nodes are removed here and not at the end
        // of each test. The result is ignored because a test may have deleted its node already, as
        // the one for node 320 does.
        for (unsigned id : m_made) {
            (void)VideoVlinkNode::DeleteNodeByUnique(id);
        }
    }

    // The id serves both as the registry number and as the image number, which is how a test can
    // tell whose frames it received. A width and height of 0 leave the size to the file.
    std::shared_ptr<TestInputInputNode> Node(unsigned id, const std::string &path, u32 frameRate = 30, u32 width = 0,
                                             u32 height = 0)
    {
        m_made.push_back(id);
        (void)VideoVlinkNode::CreateNodeByUnique<TestInputInputNode>(id);
        auto node = VideoVlinkNode::GetNodeByUnique<TestInputInputNode>(id);
        TestDevInfo info{};
        info.imgNo = id;
        info.portId = 3;
        info.frameRate = frameRate;
        info.width = width;
        info.height = height;
        std::snprintf(info.fileName, sizeof(info.fileName), "%s", path.c_str());
        // EXPECT and not ASSERT, since gtest's ASSERT macros only work in functions that return
        // void.
        EXPECT_EQ(node->SetParam(info), 0);
        return node;
    }

    // Call this before the source's StartProcess. The collector is already running when it is
    // connected, and it takes its own id, which must differ from the source's.
    std::shared_ptr<CollectNode> Collector(unsigned id, const Ptr &source)
    {
        m_made.push_back(id);
        (void)VideoVlinkNode::CreateNodeByUnique<CollectNode>(id);
        auto collect = VideoVlinkNode::GetNodeByUnique<CollectNode>(id);
        EXPECT_EQ(collect->StartProcess(), 0);
        EXPECT_EQ(source->ConnectToNode(collect), 0);
        return collect;
    }

    PictureRoots m_roots;
    std::vector<unsigned> m_made;
};

TEST_F(TestInput, APictureComesEvery500msWithItsImageNumberAtAnyFrameRate)
{
    const std::string bmp = m_roots.Picture("card.bmp");
    WriteBytes(bmp, BmpBytes(64, 32, 0, 0, 255));
    for (u32 fps : {30u, 60u}) {
        SCOPED_TRACE(fps);
        // Gives 130 and 160, with collectors 131 and 161. The nodes of the first pass stay
        // registered until TearDown, so the second pass needs other numbers.
        const unsigned id = 100 + fps;
        auto node = Node(id, bmp, fps);
        auto collect = Collector(id + 1, node);
        ASSERT_EQ(node->StartProcess(), 0);
        ASSERT_TRUE(collect->WaitFrames(5));
        ASSERT_EQ(node->StopProcess(), 0);
        const std::vector<CollectedFrame> frames = collect->Frames();
        // The period over four intervals, bounded loosely: a test checks the
        // pacing, not the machine's timing.
        const double mean =
            std::chrono::duration<double, std::milli>(frames[4].at - frames[0].at).count() / 4.0;
        // Pacing by the frame rate would give a mean of about 33 ms at 30 fps and 17 ms at 60 fps,
        // so even these loose bounds tell the two apart.
        EXPECT_GE(mean, 400.0);
        EXPECT_LE(mean, 600.0);
        for (const CollectedFrame &f : frames) {
            EXPECT_EQ(f.imgNo, id);
            EXPECT_EQ(f.width, 64u);
            EXPECT_EQ(f.height, 32u);
        }
        // Node was given 0 by 0, so these numbers can only have come from the picture file.
        EXPECT_EQ(node->GetParam().width, 64u) << "the size read";
        EXPECT_EQ(node->GetParam().height, 32u);
    }
}

TEST_F(TestInput, WhatThePictureFileGives)
{
    WriteBytes(m_roots.Picture("x.dat"), BmpBytes(8, 4, 10, 20, 30));
    // An I420 picture is a full luma plane and two quarter-size chroma planes: 1280 * 720 * 3 / 2
    // = 1382400 bytes. The next file is a single byte short of that, which pins the size check to
    // its exact edge.
    WriteBytes(m_roots.Picture("raw.dat"), std::string(1280 * 720 * 3 / 2, '\x50'));
    WriteBytes(m_roots.Picture("short.dat"), std::string(1280 * 720 * 3 / 2 - 1, '\x50'));
    WriteBytes(m_roots.Picture("empty.png"), "");
    WriteBytes(m_roots.Picture("broken.bmp"), BmpBytes(8, 4, 1, 2, 3).substr(0, 60));
    ::mkdir(m_roots.Picture("folder").c_str(), 0700);
    WriteBytes(m_roots.Shipped("shipped.bmp"), BmpBytes(6, 2, 1, 2, 3));
    WriteBytes(m_roots.Media("media.bmp"), BmpBytes(4, 2, 1, 2, 3));
    WriteBytes(m_roots.Config("beside.bmp"), BmpBytes(4, 2, 1, 2, 3));
    WriteBytes(m_roots.Outside("outside.bmp"), BmpBytes(4, 2, 1, 2, 3));
    // The width and height are the size expected to come out, not the configured one. Rows that do
    // not start carry zeros, which the loop never compares.
    struct Case {
        const char *what;
        std::string path;
        bool starts;
        u32 width, height;
    } const cases[] = {
        {"a BMP named .dat is read as BMP", m_roots.Picture("x.dat"), true, 8, 4},
        {"raw I420 of the configured size", m_roots.Picture("raw.dat"), true, 1280, 720},
        {"raw I420 short of the size", m_roots.Picture("short.dat"), false, 0, 0},
        {"a file of no known format is black", m_roots.Picture("empty.png"), true, 1920, 1080},
        {"a folder cannot be read: black", m_roots.Picture("folder"), true, 1920, 1080},
        {"a BMP cut short", m_roots.Picture("broken.bmp"), false, 0, 0},
        {"the install's shipped pictures", m_roots.Shipped("shipped.bmp"), true, 6, 2},
        {"the data root's pictures", m_roots.Media("media.bmp"), true, 4, 2},
        {"missing", m_roots.Picture("none.bmp"), false, 0, 0},
        {"the configuration root outside picture/", m_roots.Config("beside.bmp"), false, 0, 0},
        {"outside every folder", m_roots.Outside("outside.bmp"), false, 0, 0},
        {"out through ..", m_roots.Picture("../../../outside.bmp"), false, 0, 0},
    };
    unsigned id = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Steps by two because each case uses a pair: 202 and 203 for the first, 204 and 205 for
        // the next.
        id += 2;
        // Every case is configured as 1280 by 720. Only the raw picture keeps that size, as it has
        // no header to state one; a BMP brings its own and the black picture comes out as 1920 by
        // 1080.
        auto node = Node(id, c.path, 25, 1280, 720);
        auto collect = Collector(id + 1, node);
        ASSERT_EQ(node->StartProcess(), c.starts ? 0 : 1);
        EXPECT_EQ(node->IsRunning(), c.starts);
        // A refused start sends nothing, so waiting for a frame would only run into the timeout.
        if (!c.starts) {
            continue;
        }
        ASSERT_TRUE(collect->WaitFrames(1));
        EXPECT_EQ(node->StopProcess(), 0);
        const CollectedFrame f = collect->Frames().front();
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(node->GetParam().width, c.width);
        EXPECT_EQ(node->GetParam().height, c.height);
    }
}

TEST_F(TestInput, FrameRateZeroIsRefusedAndStartStopRepeat)
{
    // The file does not exist, yet Node expects SetParam to succeed: a missing picture is noticed
    // at StartProcess, not when the parameters are set.
    auto node = Node(300, m_roots.Picture("none.bmp"));
    // Starts from the accepted parameters so that the frame rate is the only thing wrong with the
    // next call.
    TestDevInfo info = node->GetParam();
    info.frameRate = 0;
    EXPECT_EQ(node->SetParam(info), 1);
    EXPECT_TRUE(VlinkTraced("invalid frameRate[0]!"));
    EXPECT_EQ(node->GetParam().frameRate, 30u) << "kept";

    WriteBytes(m_roots.Picture("card.bmp"), BmpBytes(4, 4, 1, 2, 3));
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", m_roots.Picture("card.bmp").c_str());
    info.frameRate = 30;
    ASSERT_EQ(node->SetParam(info), 0);
    auto collect = Collector(301, node);
    ASSERT_EQ(node->StartProcess(), 0);
    // A second start reports success and leaves the running node alone; the trace line is the only
    // sign of it. A second stop succeeds as well.
    EXPECT_EQ(node->StartProcess(), 0);
    EXPECT_TRUE(VlinkTraced("m_nodeId[300] is already opened"));
    ASSERT_TRUE(collect->WaitFrames(1));
    EXPECT_EQ(node->StopProcess(), 0);
    EXPECT_EQ(node->StopProcess(), 0);
    // A restart reads the picture again into a new cache.
    WriteBytes(m_roots.Picture("card.bmp"), BmpBytes(8, 2, 1, 2, 3));
    ASSERT_EQ(node->StartProcess(), 0);
    // The collector still lists the 4 by 4 frames from the first run, so the newest frame is
    // polled until the 8-wide picture shows up. The list cannot be empty here, because a frame was
    // awaited before the first stop.
    ASSERT_TRUE(WaitUntil([&] { return collect->Frames().back().width == 8u; }));
    EXPECT_EQ(node->StopProcess(), 0);
}

TEST_F(TestInput, AHeldCacheWaitsAndTheSenderGoesOn)
{
    WriteBytes(m_roots.Picture("card.bmp"), BmpBytes(4, 4, 1, 2, 3));
    auto node = Node(310, m_roots.Picture("card.bmp"));
    auto collect = Collector(311, node);
    // Set before the start so that the very first picture is held too. At 500 ms each, 15 pictures
    // take about 7 s, hence the wait below that is longer than WaitUntil's 10 s.
    collect->hold.store(true);
    ASSERT_EQ(node->StartProcess(), 0);
    // 15 of the 16 go out: the one handed out last is never taken again at once.
    ASSERT_TRUE(nuvi::testing::WaitFor([&] { return collect->Count() >= VLINK_TEST_CACHE_SIZE - 1; },
                                       std::chrono::seconds(30)));
    // The failure is traced only when the next picture falls due after the last free cache has
    // gone, so it has to be waited for.
    ASSERT_TRUE(WaitUntil([] { return VlinkTraced("[TEST_310] GetFreeCache failed!"); }));
    EXPECT_TRUE(node->IsRunning());
    // Cleared before the held buffers are released; otherwise a picture arriving in between would
    // be held again.
    collect->hold.store(false);
    collect->ReleaseHeld();
    // One frame more than there are caches, so at least one cache must have been used a second
    // time.
    ASSERT_TRUE(collect->WaitFrames(VLINK_TEST_CACHE_SIZE + 1)) << "sending again";
    EXPECT_EQ(node->StopProcess(), 0);
}

TEST_F(TestInput, APictureHeldDownstreamOutlivesItsNode)
{
    WriteBytes(m_roots.Picture("card.bmp"), BmpBytes(16, 8, 0, 0, 255));
    auto node = Node(320, m_roots.Picture("card.bmp"));
    auto collect = Collector(321, node);
    collect->hold.store(true);
    ASSERT_EQ(node->StartProcess(), 0);
    ASSERT_TRUE(collect->WaitFrames(1));
    // Noted while the node is still alive, to compare with after it has gone. The picture is a
    // single colour, so one luma value stands for the whole plane.
    const u8 luma = collect->Frames().front().buffer->GetPlaneAddr(0)[0];
    ASSERT_EQ(node->DisconnectFromNode(collect, true), 0);
    (void)VideoVlinkNode::DeleteNodeByUnique(320);
    node.reset();  // stopped and destroyed while a buffer is held
    EXPECT_TRUE(VlinkTraced("The cache release is fail"));
    EXPECT_TRUE(VlinkTraced("TestInputInputNode destory m_nodeId[320] Ok."));
    // The held picture is still there (the address sanitizer would see a freed one).
    for (const CollectedFrame &f : collect->Frames()) {
        EXPECT_EQ(f.buffer->GetPlaneAddr(0)[0], luma);
        // 16 * 8 - 1 = 127 is the last luma byte of a 16 by 8 picture, so both ends of the plane
        // are read.
        EXPECT_EQ(f.buffer->GetPlaneAddr(0)[16 * 8 - 1], luma);
    }
    collect->ReleaseHeld();  // the last buffer back frees the picture (the leak checker sees it)
}

}  // namespace
