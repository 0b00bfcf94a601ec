// Decoded pictures to the screen, as the engine drives it: decoder bridge ->
// preview channel -> render adapter -> the device manager's drawer, under an
// Xvfb of the test's own, each window read back with xwd (and written as a
// PNG file to the artifacts folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui_test_support.h"
#include "libyuv/convert.h"
#include "osv_graphic_buffer.h"
#include "vdm_display_road.h"
#include "vdm_render_test_support.h"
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
    DisplayRoad road;
    ASSERT_TRUE(road.Open(win->id()));
    ASSERT_TRUE(road.MakePictures(3, 1280, 720));
    for (u32 i = 0; i < 3; ++i) {
        Fill(road.Buffer(i));
    }
    for (u32 i = 0; i < 30; ++i) {
        if (i == 10) {
            ASSERT_TRUE(road.WaitReturned());
            win.reset();  // the window goes while pictures keep coming
        }
        ASSERT_EQ(road.Send(i % 3), 0) << i;
        if (i % 3 == 2) {
            ASSERT_TRUE(road.WaitReturned()) << i;
        }
    }
    ASSERT_TRUE(road.WaitReturned());
    EXPECT_EQ(road.Returned(), 30u);  // every picture went back to the decoder
    EXPECT_TRUE(VlinkTraced("callback failed"));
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

}  // namespace

int main(int argc, char **argv)
{
    if (!gui_test::StartXvfb()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
