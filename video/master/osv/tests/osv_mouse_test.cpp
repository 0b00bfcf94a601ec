/*
 * The cursor control against the stand-in video link: the scaled cursor
 * images, the cursor rectangles shown and hidden, and the local cursor's
 * attachment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nuvi_video_vlink_api.h"
#include "os_vid_mouse.h"
#include "os_vid_node_table.h"
#include "vlink_standin.h"

namespace {

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkStandinReset();
        ASSERT_EQ(OSV_InitMouseCfg(), 0u);
    }
};

// A w x h image whose pixel (x, y) is {x, y, x + y, 255}, rows of stride bytes.
std::vector<u8> Picture(u32 w, u32 h, u32 stride)
{
    // A row's bytes beyond 4 x w would keep 0xEE. With the strides used here, 128 for 32 pixels
    // and 20 for 5, there are none, and the buffer ends exactly with the last pixel.
    std::vector<u8> px(static_cast<size_t>(stride) * h, 0xEE);
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            u8 *p = &px[static_cast<size_t>(y) * stride + x * 4];
            // The first two channels hold the pixel's own column and row, so one byte of a scaled
            // image tells which source pixel it came from.
            p[0] = static_cast<u8>(x);
            p[1] = static_cast<u8>(y);
            p[2] = static_cast<u8>(x + y);
            p[3] = 255;
        }
    }
    return px;
}

// The record points into px and takes its length from it, so the vector has to outlive each use of
// the image.
OsvMouseImage Image(const std::vector<u8> &px, u32 w, u32 h, u32 stride, u32 update = 0)
{
    return OsvMouseImage{update, w, h, stride, static_cast<u32>(px.size()), px.data()};
}

// The scaled images are packed, with rows of side x 4 bytes. Indexes 0, 1 and 2 go with sides 16,
// 32 and 64, and the caller must pass the matching side: pixel (3, 0) of the 64 image is at byte
// 12.
const u8 *Pixel(u32 sizeIndex, u32 side, u32 x, u32 y)
{
    return OSV_GetMouseCfg()->mem.scaled[sizeIndex] + (static_cast<size_t>(y) * side + x) * 4;
}

// The value word is fixed at 77 so that a test can recognise it in the render record.
OsvMouseRect Rect(u32 show, u32 size, u32 x = 100, u32 y = 200)
{
    OsvMouseRect r{};
    r.words[OSV_MOUSE_RECT_SHOW] = show;
    r.words[OSV_MOUSE_RECT_SIZE] = size;
    r.words[OSV_MOUSE_RECT_VALUE] = 77;
    r.words[OSV_MOUSE_RECT_X] = x;
    r.words[OSV_MOUSE_RECT_Y] = y;
    return r;
}

// Returns the record of the latest show call, or zeros if there was none or its size does not fit.
// A zero field alone is therefore no sign that a call was made.
NuviVideoMouseRenderParam LastRender()
{
    std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf("NuviVideoShowMouse");
    NuviVideoMouseRenderParam r{};
    if (!calls.empty() && calls.back().bytes.size() == sizeof(r)) {
        std::memcpy(&r, calls.back().bytes.data(), sizeof(r));
    }
    return r;
}

}  // namespace

TEST_F(MouseTest, ScaledImagesFollowTheBilinearRule)
{
    const std::vector<u8> px = Picture(32, 32, 128);
    OsvMouseImage img = Image(px, 32, 32, 128);
    ASSERT_EQ(OSV_SetMouseMem(&img), 0u);
    const OsvMouseMem &mem = OSV_GetMouseCfg()->mem;
    EXPECT_EQ(mem.cropLen, 32u * 128);
    // Each length is side x side x 4: 16 gives 1024, 32 gives 4096 and 64 gives 16384.
    EXPECT_EQ(mem.scaledLen[0], 1024u);
    EXPECT_EQ(mem.scaledLen[1], 4096u);
    EXPECT_EQ(mem.scaledLen[2], 16384u);
    // Halving: every second pixel exactly.
    for (u32 y = 0; y < 16; ++y) {
        for (u32 x = 0; x < 16; ++x) {
            ASSERT_EQ(0, std::memcmp(Pixel(0, 16, x, y), &px[(2 * y) * 128 + 2 * x * 4], 4)) << x << "," << y;
        }
    }
    // Same size: a copy.
    EXPECT_EQ(0, std::memcmp(mem.scaled[1], px.data(), 4096));
    // Doubling: between two source pixels the mean, the last column its own value.
    EXPECT_EQ(Pixel(2, 64, 1, 0)[0], 0);  // 0.5 x 0 + 0.5 x 1 = 0.5, truncated
    EXPECT_EQ(Pixel(2, 64, 3, 0)[0], 1);  // 0.5 x 1 + 0.5 x 2 = 1.5
    // Output column 63 falls at 63 x 32 / 64 = 31.5. Its right neighbour would be column 32, which
    // the source lacks, so 31 is blended with itself.
    EXPECT_EQ(Pixel(2, 64, 63, 10)[0], 31) << "the neighbour past the last column is the last column";
    // Output row 61 falls at 30.5, and the mean of rows 30 and 31 is cut down to 30.
    EXPECT_EQ(Pixel(2, 64, 0, 61)[1], 30);
    // The last two rows of the 64 image are expected to be zero in all four bytes, alpha included,
    // even though row 62 falls on source row 31.
    for (u32 row : {62u, 63u}) {
        for (u32 x = 0; x < 64; ++x) {
            ASSERT_EQ(0, std::memcmp(Pixel(2, 64, x, row), "\0\0\0\0", 4)) << "row " << row;
        }
    }
}

TEST_F(MouseTest, UpscalingReadsOnlyTheSourceRows)
{
    // Exactly stride x height bytes, on the heap: reading past them is caught.
    const std::vector<u8> px = Picture(5, 3, 20);
    OsvMouseImage img = Image(px, 5, 3, 20);
    ASSERT_EQ(OSV_SetMouseMem(&img), 0u);
    // Column 63 falls at 63 x 5 / 64 = 4.9 and row 61 at 61 x 3 / 64 = 2.9. Both neighbours past
    // the edge are held at the last column and row, which gives exactly 4 and 2.
    EXPECT_EQ(Pixel(2, 64, 63, 61)[0], 4);
    EXPECT_EQ(Pixel(2, 64, 63, 61)[1], 2);
    // The small image needs the same care: row 15 falls at 15 x 3 / 16 = 2.8, between row 2 and a
    // row that does not exist.
    EXPECT_EQ(Pixel(0, 16, 15, 15)[1], 2);
}

TEST_F(MouseTest, BadImagesAreRefused)
{
    const std::vector<u8> px = Picture(32, 32, 128);
    // The cases start from a good 32 x 32 image with stride 128 and length 4096. In the overflow
    // case 65536 x 65536 is 2 to the power 32, which becomes 0 in 32 bits, so a length check done
    // in that width would let it pass.
    struct Case {
        const char *what;
        OsvMouseImage image;
    } cases[] = {
        {"no data", {0, 32, 32, 128, 4096, nullptr}},
        {"empty", {0, 32, 32, 128, 0, px.data()}},
        {"over 16384", {0, 32, 32, 128, 16385, px.data()}},
        {"stride below 4 x width", {0, 32, 32, 100, 3200, px.data()}},
        {"length below stride x height", {0, 32, 32, 128, 4095, px.data()}},
        {"stride x height overflows", {0, 1, 65536, 65536, 4096, px.data()}},
        {"zero width", {0, 0, 32, 128, 4096, px.data()}},
        {"zero height", {0, 32, 0, 128, 4096, px.data()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OSV_SetMouseMem(&c.image), 1u);
        // A refused image must not be remembered. The source stays null because SetUp left no
        // earlier image behind.
        EXPECT_EQ(OSV_GetMouseCfg()->mem.src, nullptr);
    }
    EXPECT_EQ(OSV_SetMouseMem(nullptr), 1u);
}

TEST_F(MouseTest, ChangedFlagFollowsNewImagesAndSizes)
{
    const std::vector<u8> px = Picture(32, 32, 128);
    OsvMouseImage img = Image(px, 32, 32, 128);
    ASSERT_EQ(OSV_SetMouseMem(&img), 0u);
    OsvMouseRect r = Rect(1, 32);
    ASSERT_EQ(OSV_SetMouseSfRect(1, &r), 0u);
    NuviVideoMouseRenderParam render = LastRender();
    EXPECT_EQ(render.mode, 1u);
    EXPECT_EQ(render.imageChanged, 1u);
    EXPECT_EQ(render.size, 32u);
    // A size of 32 picks scaled image 1, and the link is given the address of that buffer itself.
    EXPECT_EQ(render.imageAddr, reinterpret_cast<u64>(OSV_GetMouseCfg()->mem.scaled[1]));
    EXPECT_EQ(render.imageLen, 4096u);
    EXPECT_EQ(render.value, 77u);
    EXPECT_EQ(render.left, 100u);
    EXPECT_EQ(render.top, 200u);
    // The right and bottom edges are the position plus the size: 100 + 32 and 200 + 32.
    EXPECT_EQ(render.right, 132u);
    EXPECT_EQ(render.bottom, 232u);
    EXPECT_EQ(OSV_GetMouseCfg()->shown[1], 1u);
    // Same rectangle, same image: the first show has used up the changed flag, so this one must
    // not ask for the image to be taken again.
    ASSERT_EQ(OSV_SetMouseSfRect(1, &r), 0u);
    EXPECT_EQ(LastRender().imageChanged, 0u) << "only the first show after a change";

    // The same image again keeps the copy; the update flag forces one.
    const u8 *copy = OSV_GetMouseCfg()->mem.src;
    ASSERT_EQ(OSV_SetMouseMem(&img), 0u);
    EXPECT_EQ(OSV_GetMouseCfg()->mem.src, copy);
    EXPECT_EQ(OSV_GetMouseCfg()->mem.changed, 0u);
    img.update = 1;
    ASSERT_EQ(OSV_SetMouseMem(&img), 0u);
    EXPECT_EQ(OSV_GetMouseCfg()->mem.changed, 1u);

    // A new size marks the image changed.
    ASSERT_EQ(OSV_SetMouseSfRect(1, &r), 0u);
    // The show just before used up the flag that the forced copy had raised. What is reported next
    // can therefore come from the step from 32 to 64 alone.
    r.words[OSV_MOUSE_RECT_SIZE] = 64;
    ASSERT_EQ(OSV_SetMouseSfRect(1, &r), 0u);
    EXPECT_EQ(LastRender().imageChanged, 1u);
    EXPECT_EQ(LastRender().imageLen, 16384u);
}

TEST_F(MouseTest, WrongSizeIsNotShownAndHideClearsTheTables)
{
    const std::vector<u8> px = Picture(32, 32, 128);
    OsvMouseImage img = Image(px, 32, 32, 128);
    ASSERT_EQ(OSV_SetMouseMem(&img), 0u);
    // There is no scaled image of side 24, only 16, 32 and 64, so the call fails before anything
    // is sent and the shown table stays untouched.
    OsvMouseRect r = Rect(1, 24);
    EXPECT_EQ(OSV_SetMouseSfRect(0, &r), 1u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoShowMouse").empty());
    EXPECT_EQ(OSV_GetMouseCfg()->shown[0], 0u);
    EXPECT_EQ(OSV_SetMouseSfRect(4, &r), 1u);
    EXPECT_EQ(OSV_SetMouseSfRect(0, nullptr), 1u);

    OsvMouseRect hide = Rect(0, 16);
    EXPECT_EQ(OSV_SetMouseSfRect(0, &hide), 0u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoHideMouse").empty()) << "not shown: nothing to hide";
    r.words[OSV_MOUSE_RECT_SIZE] = 16;
    ASSERT_EQ(OSV_SetMouseSfRect(0, &r), 0u);
    EXPECT_EQ(OSV_GetMouseCfg()->outWidth[0], 16u);
    // The link's own code, 5, comes back to the caller. The cursor still counts as shown, so the
    // next hide is sent again instead of being skipped as having nothing to hide.
    VlinkStandinFail("NuviVideoHideMouse", 5);
    EXPECT_EQ(OSV_SetMouseSfRect(0, &hide), 5u);
    EXPECT_EQ(OSV_GetMouseCfg()->shown[0], 1u);
    VlinkStandinUnfail("NuviVideoHideMouse");
    EXPECT_EQ(OSV_SetMouseSfRect(0, &hide), 0u);
    EXPECT_EQ(OSV_GetMouseCfg()->shown[0], 0u);
    EXPECT_EQ(OSV_GetMouseCfg()->outWidth[0], 0u) << "the size is forgotten";
    // Size 16 was shown before, but hiding set the remembered width to 0. The same size therefore
    // counts as new and the image is reported as changed.
    ASSERT_EQ(OSV_SetMouseSfRect(0, &r), 0u);
    EXPECT_EQ(LastRender().imageChanged, 1u);

    // The shown flag may be set only after the link has accepted the cursor.
    VlinkStandinFail("NuviVideoShowMouse");
    EXPECT_EQ(OSV_SetMouseSfRect(2, &r), 1u);
    EXPECT_EQ(OSV_GetMouseCfg()->shown[2], 0u);
}

TEST_F(MouseTest, LocalCursorAttachesOnceUntilClosed)
{
    u32 node = 0;
    ASSERT_EQ(OsvGetNodeIdxByVi(67, &node), 0u);
    EXPECT_EQ(OSV_AttachLocalMouse2Vi(3, 67), 1u) << "no parameters yet";

    OsvLocalMouseParam p{25, 4};
    // Settings made before attaching are stored and go out together in the one record sent when
    // the cursor is attached.
    ASSERT_EQ(OSV_SetLocalMouseParam(3, &p), 0u);
    ASSERT_EQ(OSV_SetLocalMouseIndependent(3, 1), 0u);
    EXPECT_TRUE(VlinkStandinCallsOf("NuviVideoMouseSetParam").empty()) << "not attached: kept here";

    ASSERT_EQ(OSV_AttachLocalMouse2Vi(3, 67), 0u);
    std::vector<VlinkStandinCall> sets = VlinkStandinCallsOf("NuviVideoMouseSetParam");
    ASSERT_EQ(sets.size(), 1u);
    NuviVideoMouseParams sent{};
    ASSERT_EQ(sets[0].bytes.size(), sizeof(sent));
    std::memcpy(&sent, sets[0].bytes.data(), sizeof(sent));
    // The record names the node that input 67 maps to, not the input number itself.
    EXPECT_EQ(sent.viNodeId, node);
    EXPECT_EQ(sent.mouseId, 3u);
    EXPECT_EQ(sent.independent, 1);
    EXPECT_EQ(sent.frameRate, 25u);
    EXPECT_EQ(sent.shape, 4u);

    EXPECT_EQ(OSV_AttachLocalMouse2Vi(3, 67), 1u) << "already attached";
    // Once attached, a change goes straight to the link. The second record is this one; the
    // refused attach just before it added none.
    ASSERT_EQ(OSV_SetLocalMouseIndependent(3, 0), 0u);
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoMouseSetParam").size(), 2u) << "attached: passed on";

    // Attaching is refused after both closes below, for different reasons. After the failed stop
    // the cursor is still attached; after the good one its parameters have been dropped, and
    // setting them again is enough to attach once more.
    VlinkStandinFail("NuviVideoMouseStop");
    EXPECT_EQ(OSV_CloseMouse(3), 1u);
    EXPECT_EQ(OSV_AttachLocalMouse2Vi(3, 67), 1u) << "a failed stop keeps it attached";
    VlinkStandinUnfail("NuviVideoMouseStop");
    ASSERT_EQ(OSV_CloseMouse(3), 0u);
    EXPECT_EQ(OSV_AttachLocalMouse2Vi(3, 67), 1u) << "closed: its parameters are gone";
    ASSERT_EQ(OSV_SetLocalMouseParam(3, &p), 0u);
    EXPECT_EQ(OSV_AttachLocalMouse2Vi(3, 67), 0u);

    // The local cursor goes through the same show call as the drawn ones, but with mode 0 where
    // those send 1.
    EXPECT_EQ(OSV_ShowLocalMouse(3, 1), 0u);
    EXPECT_EQ(LastRender().mode, 0u) << "an all-zero render record";
    EXPECT_EQ(OSV_ShowLocalMouse(3, 0), 0u);
    EXPECT_EQ(VlinkStandinCallsOf("NuviVideoHideMouse").size(), 1u);
}
