// The picture drawer against an Xvfb of the test's own: the checked header,
// the automatic placement, pictures read back with xwd, resizes, windows
// destroyed under it, and several windows drawn from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "vdm_render_drawer.h"
#include "vdm_render_test_support.h"
#include "vdm_video_log.h"

using VideoVdm::ReadRenderHeader;
using VideoVdm::RenderPicture;
using VideoVdm::RenderPlaceAuto;
using VideoVdm::RenderPlacement;
using vdm_render_test::Dump;
using vdm_render_test::kBlack;
using vdm_render_test::kBlue;
using vdm_render_test::kRed;
using vdm_render_test::Picture;
using vdm_render_test::PixelIs;
using vdm_render_test::ReadWindow;
using vdm_render_test::Rgb;
using vdm_render_test::TestWindow;
using vdm_test::VideoLog;

namespace {

// Draws half red, half blue pictures into real X windows through VdmRenderDrawPicture and compares
// the pixels that xwd reads back. The header check and the placement arithmetic come first and
// need no window of the test's own. The drawing cases then share one pattern: a TestWindow that
// must be up, a Picture whose header points at its bytes, a draw that returns 0 on success, and a
// Dump probed by PixelIs. Failure cases look at the return value, the number of live render
// windows and the log text. main has to start the log server and the X server before the cases
// run.
std::string Hex(u64 window)
{
    char text[32];
    // Gives forms such as 0x200001, which must match how the drawer's log writes a window id, or
    // the log count in the destroyed-window case finds nothing.
    std::snprintf(text, sizeof text, "%#x", static_cast<unsigned>(window));
    return text;
}

// Overwrites four bytes at a byte offset, so a table row can name the header field to change with
// offsetof.
void Put(u8 *header, u32 offset, u32 value) { std::memcpy(header + offset, &value, sizeof value); }

// Each row starts from a valid 64x48 picture and changes at most one field, so a refusal can only
// come from that field. I420 needs 64*48 + 2*32*24 = 4608 bytes; a luma stride of 65 needs 65*48 +
// 1536 = 4656 and no longer fits. RGB24 has 64*48*3 = 9216 bytes, while height 49 needs 9408.
TEST(RenderHeaderTest, EveryFieldIsCheckedAgainstTheDataLength)
{
    struct Case {
        const char *name;
        u32 layout;
        size_t offset;  // field changed, or 48 for none
        u32 value;
        const char *why;  // null: accepted
    } cases[] = {
        {"I420 as built", NUVI_VIDEO_RENDER_LAYOUT_YUV, 48, 0, nullptr},
        {"RGB24 as built", NUVI_VIDEO_RENDER_LAYOUT_RGB24, 48, 0, nullptr},
        {"header size 47", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, headerSize), 47, "header size"},
        {"width 0", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, width), 0, "picture size"},
        {"height 0", NUVI_VIDEO_RENDER_LAYOUT_RGB24, offsetof(NuviVideoRenderOutImgHeader, height), 0, "picture size"},
        {"width past the bound", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, width), 8193, "picture size"},
        {"luma stride short", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, stride0), 63, "strides"},
        {"chroma stride short", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, stride1), 31, "strides"},
        {"luma stride past the data", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, stride0), 65, "data length"},
        {"I420 one byte short", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, dataLen), 64 * 48 * 3 / 2 - 1,
         "data length"},
        {"RGB24 one byte short", NUVI_VIDEO_RENDER_LAYOUT_RGB24, offsetof(NuviVideoRenderOutImgHeader, dataLen), 64 * 48 * 3 - 1,
         "data length"},
        {"taller than its data", NUVI_VIDEO_RENDER_LAYOUT_RGB24, offsetof(NuviVideoRenderOutImgHeader, height), 49, "data length"},
        {"unknown layout", NUVI_VIDEO_RENDER_LAYOUT_YUV, offsetof(NuviVideoRenderOutImgHeader, layout), 7, "layout"},
    };
    for (const Case &c : cases) {
        Picture pic(64, 48, c.layout);
        // Offset 48 lies just past the 48-byte header, so those rows leave it as built.
        if (c.offset < 48) {
            Put(reinterpret_cast<u8 *>(&pic.header), c.offset, c.value);
        }
        RenderPicture out;
        const char *why = "";
        EXPECT_EQ(ReadRenderHeader(&pic.header, out, &why), c.why == nullptr) << c.name;
        if (c.why != nullptr) {
            EXPECT_STREQ(why, c.why) << c.name;
            // The drawing call has to refuse the same header that the check refused.
            EXPECT_NE(VdmRenderDrawPicture(0x200001, &pic.header), 0) << c.name;
        } else {
            EXPECT_EQ(out.width, 64u) << c.name;
            // The accepted picture points at the caller's bytes; it holds no copy of them.
            EXPECT_EQ(out.data, pic.bytes.data()) << c.name;
        }
    }
    Picture pic(64, 48, NUVI_VIDEO_RENDER_LAYOUT_YUV);
    // Sizes, strides and length stay valid here, which leaves the pointer as the only reason to
    // refuse.
    pic.header.data = nullptr;
    RenderPicture out;
    const char *why = "";
    EXPECT_FALSE(ReadRenderHeader(&pic.header, out, &why));
    EXPECT_STREQ(why, "null data");
    EXPECT_FALSE(ReadRenderHeader(nullptr, out, &why));
    EXPECT_NE(VdmRenderDrawPicture(0x200001, nullptr), 0);
}

TEST(RenderPlaceTest, FillsWhenTheRatiosAreCloseElseFitsBetweenBands)
{
    // The remarks give width * 100 / height, rounded down, for picture and window. Fitted edges
    // and sizes are each rounded down from the exact value: 1280x720 in 1500x700 is 1244.4 wide
    // with its left edge at 127.8, giving 1244 and 127, not the 128 that (1500 - 1244) / 2 would
    // give.
    struct Case {
        u32 pw, ph, ww, wh;
        RenderPlacement want;
    } cases[] = {
        {1920, 1080, 1280, 720, {0, 0, 1280, 720}},    // 177 and 177
        {1920, 1080, 1000, 1000, {0, 218, 1000, 562}}, // top 218.75, bottom 781.25
        {1280, 720, 640, 640, {0, 140, 640, 360}},     // rows 140 to 499
        {720, 1280, 640, 640, {140, 0, 360, 640}},     // bands left and right
        {1280, 720, 1300, 720, {0, 0, 1300, 720}},     // 177 and 180: within 5
        {1280, 720, 1310, 720, {0, 0, 1310, 720}},     // 177 and 181: within 5
        {1280, 720, 1500, 700, {127, 0, 1244, 700}},   // 177 and 214: fitted
        {640, 480, 1280, 720, {160, 0, 960, 720}},
        {1, 8192, 64, 64, {31, 0, 1, 64}},             // never narrower than a pixel
    };
    for (const Case &c : cases) {
        const RenderPlacement got = RenderPlaceAuto(c.pw, c.ph, c.ww, c.wh);
        EXPECT_TRUE(got == c.want) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh << ": " << got.left
                                   << "," << got.top << " " << got.width << "x" << got.height;
    }
}

TEST(RenderDrawTest, WideInSquareFillsRows140To499BetweenBlackBands)
{
    for (u32 layout : {NUVI_VIDEO_RENDER_LAYOUT_YUV, NUVI_VIDEO_RENDER_LAYOUT_RGB24}) {
        // A new window for each layout, so the second cannot pass on pixels left by the first.
        TestWindow win(640, 640);
        ASSERT_TRUE(win.up());
        Picture pic(1280, 720, layout);
        ASSERT_EQ(VdmRenderDrawPicture(win.id(), &pic.header), 0) << layout;
        const Dump d = ReadWindow(win.id(), "wide-in-square-layout" + std::to_string(layout) + ".png");
        ASSERT_EQ(d.width, 640u);
        EXPECT_TRUE(PixelIs(d, 160, 320, kRed)) << layout;
        EXPECT_TRUE(PixelIs(d, 480, 320, kBlue)) << layout;
        // Rows 139 and 500 touch the picture from outside, so a placement off by one row shows up
        // here.
        for (u32 x : {2u, 320u, 637u}) {
            EXPECT_TRUE(PixelIs(d, x, 139, kBlack)) << layout;
            EXPECT_TRUE(PixelIs(d, x, 500, kBlack)) << layout;
            EXPECT_TRUE(PixelIs(d, x, 10, kBlack)) << layout;
            EXPECT_TRUE(PixelIs(d, x, 630, kBlack)) << layout;
        }
        // First and last picture rows, probed well away from x = 320, where red meets blue and
        // scaling may mix them.
        EXPECT_TRUE(PixelIs(d, 100, 140, kRed)) << layout;
        EXPECT_TRUE(PixelIs(d, 540, 499, kBlue)) << layout;
    }
}

TEST(RenderDrawTest, SameRatioFillsTheWindowAlsoWithPaddedStrides)
{
    struct Case {
        u32 pw, ph, layout, pad;
    } cases[] = {
        {1280, 720, NUVI_VIDEO_RENDER_LAYOUT_YUV, 0},    // no scaling
        {1280, 720, NUVI_VIDEO_RENDER_LAYOUT_RGB24, 0},
        {1920, 1080, NUVI_VIDEO_RENDER_LAYOUT_YUV, 64},  // scaled, rows wider than the picture
        {1920, 1080, NUVI_VIDEO_RENDER_LAYOUT_RGB24, 0},
    };
    // All cases draw into the same window, so the drawer also has to cope with a picture size and
    // layout that change between calls.
    TestWindow win(1280, 720);
    ASSERT_TRUE(win.up());
    for (const Case &c : cases) {
        Picture pic(c.pw, c.ph, c.layout, c.pad);
        ASSERT_EQ(VdmRenderDrawPicture(win.id(), &pic.header), 0);
        const Dump d = ReadWindow(win.id(), c.pw == 1280 && c.layout == 4 ? "filled-1280x720.png" : "");
        // Columns 1 and 1278 would be black if side bands were left; 600 and 680 keep 40 pixels
        // clear of the colour change at 640.
        for (u32 y : {1u, 360u, 718u}) {
            EXPECT_TRUE(PixelIs(d, 1, y, kRed)) << c.pw << " " << c.layout;
            EXPECT_TRUE(PixelIs(d, 600, y, kRed)) << c.pw << " " << c.layout;
            EXPECT_TRUE(PixelIs(d, 680, y, kBlue)) << c.pw << " " << c.layout;
            EXPECT_TRUE(PixelIs(d, 1278, y, kBlue)) << c.pw << " " << c.layout;
        }
    }
}

TEST(RenderDrawTest, AResizedWindowIsPickedUpWithinThirtyPictures)
{
    TestWindow win(640, 640);
    ASSERT_TRUE(win.up());
    Picture pic(1280, 720, NUVI_VIDEO_RENDER_LAYOUT_YUV);
    // This draw comes before the resize so that the drawer has already met the window at its old
    // size.
    ASSERT_EQ(VdmRenderDrawPicture(win.id(), &pic.header), 0);
    ASSERT_TRUE(win.Resize(1280, 720));
    // One draw more than the thirty allowed, so the last one must use the new size.
    for (int i = 0; i < 31; ++i) {
        ASSERT_EQ(VdmRenderDrawPicture(win.id(), &pic.header), 0) << i;
    }
    const Dump d = ReadWindow(win.id(), "");
    ASSERT_EQ(d.width, 1280u);
    // Under the old 640x640 placement row 10 was in the upper band and x = 960 was outside the
    // window, so both probes need a new placement.
    EXPECT_TRUE(PixelIs(d, 320, 10, kRed));
    EXPECT_TRUE(PixelIs(d, 960, 710, kBlue));
}

TEST(RenderDrawTest, ADestroyedWindowEndsItsDrawingWithOneLog)
{
    auto win = std::make_unique<TestWindow>(320, 180);
    ASSERT_TRUE(win->up());
    // Kept apart because the TestWindow is gone when the id is used again.
    const u64 id = win->id();
    Picture pic(640, 360, NUVI_VIDEO_RENDER_LAYOUT_YUV);
    ASSERT_EQ(VdmRenderDrawPicture(id, &pic.header), 0);
    // Taken after a successful draw, so the count includes this window and must fall by exactly
    // one.
    const size_t live = VideoVdm::RenderWindowCount();
    // The destructor waits for a server reply, so the window no longer exists when the next draw
    // starts.
    win.reset();
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(VdmRenderDrawPicture(id, &pic.header), 0) << i;
    }
    EXPECT_EQ(VideoVdm::RenderWindowCount(), live - 1);  // its segment and context went
    // A window that never existed fails the same way.
    EXPECT_NE(VdmRenderDrawPicture(0x1fffff0, &pic.header), 0);
    EXPECT_NE(VdmRenderDrawPicture(0, &pic.header), 0);
    // X ids have 32 bits; cut down to them, this value would become 0.
    EXPECT_NE(VdmRenderDrawPicture(u64{1} << 33, &pic.header), 0);
    const std::string log = VideoLog();
    // Five draws failed on this id, yet the loss may be logged once only.
    EXPECT_EQ(nuvi::testing::Count(log, "render window[" + Hex(id) + "] is gone"), 1u) << log;
    // Drawing into the other windows goes on.
    TestWindow other(320, 180);
    ASSERT_TRUE(other.up());
    EXPECT_EQ(VdmRenderDrawPicture(other.id(), &pic.header), 0);
}

TEST(RenderDrawTest, SeveralWindowsDrawFromSeveralThreadsAtOnce)
{
    constexpr int kWindows = 4;
    constexpr int kPictures = 40;
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (int i = 0; i < kWindows; ++i) {
        // The windows are 320 to 416 wide and start 440 apart, so none covers another when xwd
        // reads them. The different widths also give them different placements.
        windows.push_back(std::make_unique<TestWindow>(320 + 32 * i, 240, 440 * i, 0));
        ASSERT_TRUE(windows.back()->up());
    }
    Picture pic(640, 360, NUVI_VIDEO_RENDER_LAYOUT_YUV);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    // Two threads a window: the same window is drawn from two threads too.
    for (int t = 0; t < 2 * kWindows; ++t) {
        // t is captured by value because the loop changes it; the rest is captured by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPictures; ++i) {
                // Threads 0 and 4 share window 0, threads 1 and 5 window 1, and so on.
                if (VdmRenderDrawPicture(windows[t % kWindows]->id(), &pic.header) != 0) {
                    failed.fetch_add(1);
                }
            }
        });
    }
    // Joining first means that no draw is still running when the windows are read.
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(failed.load(), 0);
    for (const auto &w : windows) {
        const Dump d = ReadWindow(w->id(), "");
        // A failed read returns an empty dump, which At would index out of range.
        ASSERT_FALSE(d.pixels.empty());
        // The probe row follows the placement: 320x240 holds the picture as 320x180 from row 30,
        // so row 120 is tested at columns 80 and 240.
        const RenderPlacement p = RenderPlaceAuto(640, 360, d.width, 240);
        EXPECT_TRUE(PixelIs(d, d.width / 4, p.top + p.height / 2, kRed)) << d.width;
        EXPECT_TRUE(PixelIs(d, d.width * 3 / 4, p.top + p.height / 2, kBlue)) << d.width;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // The drawer's records go to "Video.log" of a log server of this run's own.
    nuvi::testing::TempDir roots;
    // roots was declared first and lives until main returns, so the log folder outlasts all cases.
    if (!vdm_test::StartVideoLog(roots, "VdmRenderTest")) {
        return 1;
    }
    if (!gui_test::StartXvfb()) {
        fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
