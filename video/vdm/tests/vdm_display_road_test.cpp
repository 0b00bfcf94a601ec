// Decoded pictures to the screen, as the engine drives it: decoder bridge ->
// preview channel -> render adapter -> the device manager's drawer, under an
// Xvfb of the test's own, each window read back with xwd (and written as a
// PNG file to the artifacts folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>
#include <memory>
#include <string>

#include "gui_test_support.h"
#include "jvqv_main_ctrl.h"
#include "libyuv/convert.h"
#include "nuvi_video_vlink_api.h"
#include "osv_graphic_buffer.h"
#include "vdm_display_road.h"
#include "vdm_render_drawer.h"
#include "vdm_render_test_support.h"
#include "vdm_video_log.h"
#include "vlink_test_support.h"

using vdm_render_test::Dump;
using vdm_render_test::kBlack;
using vdm_render_test::kBlue;
using vdm_render_test::kRed;
using vdm_render_test::PixelIs;
using vdm_render_test::ReadWindow;
using vdm_render_test::TestWindow;
using vdm_road::DisplayRoad;

namespace {

constexpr const char *kTalpoEnv = "QZSARNOVEL_TALPO";

// Left half red, right half blue.
void Fill(OsvGraphicBuffer *b)
{
    const int w = static_cast<int>(b->GetWidth());
    const int h = static_cast<int>(b->GetHeight());
    const std::vector<u8> argb = vdm_render_test::RedBlueArgb(b->GetWidth(), b->GetHeight());
    libyuv::ARGBToI420(argb.data(), w * 4, b->GetPlaneAddr(0), static_cast<int>(b->GetStride(0)), b->GetPlaneAddr(1),
                       static_cast<int>(b->GetStride(1)), b->GetPlaneAddr(2), static_cast<int>(b->GetStride(2)), w, h);
}

class DisplayRoadTest : public ::testing::Test {
protected:
    void SetUp() override { VlinkTraceCapture(); }
    void TearDown() override { unsetenv(kTalpoEnv); }
};

TEST_F(DisplayRoadTest, A1280x720PictureIsPlacedInSquareAndSameRatioWindows)
{
    struct Case {
        const char *name;
        u32 width, height;
        const char *talpo;  // QZSARNOVEL_TALPO, or null for unset
        bool bands;
    } cases[] = {
        {"square", 640, 640, nullptr, true},
        {"square-talpo", 640, 640, "Talpo", true},
        {"filled", 1280, 720, nullptr, false},
        {"filled-talpo", 1280, 720, "Talpo", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VlinkTraceCapture();
        if (c.talpo != nullptr) {
            setenv(kTalpoEnv, c.talpo, 1);
        } else {
            unsetenv(kTalpoEnv);
        }
        TestWindow win(c.width, c.height);
        ASSERT_TRUE(win.up());
        DisplayRoad road;
        ASSERT_TRUE(road.Open(win.id()));
        ASSERT_TRUE(road.MakePictures(2, 1280, 720));
        Fill(road.Buffer(0));
        Fill(road.Buffer(1));
        for (u32 i = 0; i < 4; ++i) {
            ASSERT_EQ(road.Send(i % 2), 0) << i;
            ASSERT_TRUE(road.WaitReturned()) << i;
        }
        const Dump d = ReadWindow(win.id(), std::string("road-") + c.name + ".png");
        ASSERT_EQ(d.width, c.width);
        const u32 mid = c.height / 2;
        EXPECT_TRUE(PixelIs(d, c.width / 4, mid, kRed));
        EXPECT_TRUE(PixelIs(d, c.width * 3 / 4, mid, kBlue));
        if (c.bands) {
            EXPECT_TRUE(PixelIs(d, 320, 139, kBlack));
            EXPECT_TRUE(PixelIs(d, 100, 140, kRed));
            EXPECT_TRUE(PixelIs(d, 540, 499, kBlue));
            EXPECT_TRUE(PixelIs(d, 320, 500, kBlack));
            EXPECT_TRUE(PixelIs(d, 5, 5, kBlack));
            EXPECT_TRUE(PixelIs(d, 634, 634, kBlack));
        } else {
            EXPECT_TRUE(PixelIs(d, 1, 1, kRed));
            EXPECT_TRUE(PixelIs(d, 1278, 718, kBlue));
        }
        // The adapter's first header line names the layout it handed over:
        // packed 24-bit pixels with the variant on, the planes as delivered without.
        const std::string header = "m_outImgHeader " + std::to_string(win.id()) + (c.talpo ? " 0 0 " : " 3 4 ");
        EXPECT_TRUE(VlinkTraced(header)) << header;
        road.Close();
    }
}

TEST_F(DisplayRoadTest, AWindowDestroyedMidStreamEndsItsDrawingWithALog)
{
    auto win = std::make_unique<TestWindow>(640, 360);
    ASSERT_TRUE(win->up());
    const u64 id = win->id();
    DisplayRoad road;
    ASSERT_TRUE(road.Open(id));
    ASSERT_TRUE(road.MakePictures(3, 1280, 720));
    for (u32 i = 0; i < 3; ++i) {
        Fill(road.Buffer(i));
    }
    size_t live = 0;
    for (u32 i = 0; i < 30; ++i) {
        if (i == 10) {
            ASSERT_TRUE(road.WaitReturned());
            live = VideoVdm::RenderWindowCount();
            win.reset();  // the window goes while pictures keep coming
        }
        ASSERT_EQ(road.Send(i % 3), 0) << i;
        if (i % 3 == 2) {
            ASSERT_TRUE(road.WaitReturned()) << i;
        }
    }
    ASSERT_TRUE(road.WaitReturned());
    EXPECT_EQ(road.Returned(), 30u);  // every picture went back to the decoder
    // The drawer dropped the window and said so.
    EXPECT_EQ(VideoVdm::RenderWindowCount(), live - 1);
    char gone[64];
    std::snprintf(gone, sizeof gone, "render window[%#x] is gone", static_cast<unsigned>(id));
    const std::string log = vdm_test::VideoLog();
    EXPECT_NE(log.find(gone), std::string::npos) << gone;
    road.Close();
    // The road still draws into a window that lives.
    TestWindow other(640, 360);
    ASSERT_TRUE(other.up());
    DisplayRoad again;
    ASSERT_TRUE(again.Open(other.id()));
    ASSERT_TRUE(again.MakePictures(1, 1280, 720));
    Fill(again.Buffer(0));
    ASSERT_EQ(again.Send(0), 0);
    ASSERT_TRUE(again.WaitReturned());
    const Dump d = ReadWindow(other.id(), "road-after-destroyed.png");
    ASSERT_EQ(d.width, 640u);
    EXPECT_TRUE(PixelIs(d, 160, 180, kRed));
    EXPECT_TRUE(PixelIs(d, 480, 180, kBlue));
}

// The window reports the engine's callback received, as main control registers it.
std::mutex g_reportLock;
std::vector<NuviVideoDisplayWinInfo> g_reports;  // guarded by g_reportLock

std::vector<NuviVideoDisplayWinInfo> Reports()
{
    std::lock_guard<std::mutex> hold(g_reportLock);
    return g_reports;
}

TEST_F(DisplayRoadTest, FirstPictureReportedOnceRecordsBackOnceAndOnlyTheLastStrategyArrives)
{
    {
        std::lock_guard<std::mutex> hold(g_reportLock);
        g_reports.clear();
    }
    TestWindow win(640, 360);
    ASSERT_TRUE(win.up());
    DisplayRoad road;
    ASSERT_TRUE(road.Open(win.id()));
    ASSERT_TRUE(road.MakePictures(3, 1280, 720));
    // Three strategies before the first picture: only the last reaches it.
    for (u32 k = 1; k <= 3; ++k) {
        std::vector<NuviVideoDefreezeStrategy> strategies(1);
        strategies[0].strategy = 10 * k;
        strategies[0].flag = static_cast<u8>(k);
        ASSERT_EQ(NuviVideoVlinkFreezeLastFrame(vdm_road::kDecImgNo, true, strategies), 0);
    }
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_EQ(road.Send(i), 0) << i;
        ASSERT_TRUE(road.WaitReturned()) << i;
    }
    NuviVideoDefreezeStrategy got{};
    std::memcpy(&got, &road.Record(0)->defreezeWord, sizeof got);
    EXPECT_EQ(got.strategy, 30u);
    EXPECT_EQ(got.flag, 3u);
    EXPECT_EQ(road.Record(1)->defreezeWord, -1);  // nothing new for the next ones
    EXPECT_EQ(road.Record(2)->defreezeWord, -1);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(road.ReturnsOf(i), 1u) << i;
    }
    // Image 150 shows as input port 62 in the window, reported once.
    const std::vector<NuviVideoDisplayWinInfo> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].viPortId, vdm_road::kDecPort);
    EXPECT_EQ(reports[0].isDec, 1u);
    EXPECT_EQ(reports[0].surfaceId, static_cast<u32>(win.id()));
    EXPECT_EQ(reports[0].reportType, 0u);
    // A decoder that will not take a picture back: the node frees buffer and record.
    road.RefuseReturns(true);
    ASSERT_EQ(road.Send(1), 0);
    ASSERT_TRUE(road.WaitReturned());
    EXPECT_EQ(road.Record(1), nullptr);
    EXPECT_EQ(road.Buffer(1), nullptr);
    EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace

int main(int argc, char **argv)
{
    // The drawer's records go to "Video.log" of a log server of this run's own.
    nuvi::testing::TempDir roots;
    if (!vdm_test::StartVideoLog(roots, "VdmRoadTest")) {
        return 1;
    }
    if (!gui_test::StartXvfb()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    std::function<int(NuviVideoDisplayWinInfo &)> report = [](NuviVideoDisplayWinInfo &info) {
        std::lock_guard<std::mutex> hold(g_reportLock);
        g_reports.push_back(info);
        return 0;
    };
    if (NuviVideoSetWinReportCb(report) != 0) {
        std::fprintf(stderr, "no window report callback\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
