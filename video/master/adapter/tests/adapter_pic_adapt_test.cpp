// The picture adapt modes against worked layouts.
#include <string>

#include <gtest/gtest.h>

#include "jvqv_m_pic_adapt.h"

namespace {

using Rect = JVQV_PIC_RECT_S;

// "WxH@(x,y)", so a mismatch reads as a rectangle.
std::string Text(const Rect &r)
{
    return std::to_string(r.usWidth) + "x" + std::to_string(r.usHeight) + "@(" + std::to_string(r.usX) + "," +
           std::to_string(r.usY) + ")";
}

// sub is the box on the screen and src the source picture. shown is where the picture lands, and
// used is the part of the source that is taken. The rectangles are written as x, y, width, height,
// while Text prints the size first.
struct Case {
    const char *name;
    u32 mode;
    Rect sub;
    Rect src;
    Rect shown;
    Rect used;
};

TEST(PicAdapt, ModesPlaceTheSourceInTheSubPicture)
{
    // Zoom keeps the whole source and centres it: 1280x720 in a 1024x768 box at (100,50) becomes
    // 1024 * 720 / 1280 = 576 high, with its top at 50 + (768 - 576) / 2 = 146. Smart fills the
    // box and crops instead: for the same sizes it takes 720 * 1024 / 768 = 960 columns, starting
    // at (1280 - 960) / 2 = 160. The small wide source is 704 * 100 / 174 = 404 high, rounded
    // down.
    const Case cases[] = {
        {"zoom, same aspect", 0, {0, 0, 1920, 1080}, {0, 0, 1280, 720}, {0, 0, 1920, 1080}, {0, 0, 1280, 720}},
        {"zoom, taller source", 0, {0, 0, 1280, 720}, {0, 0, 1024, 768}, {160, 0, 960, 720}, {0, 0, 1024, 768}},
        {"zoom, wider source, offset box", 0, {100, 50, 1024, 768}, {0, 0, 1280, 720}, {100, 146, 1024, 576},
         {0, 0, 1280, 720}},
        {"normal, smaller source", 4, {0, 0, 1280, 720}, {0, 0, 640, 480}, {320, 120, 640, 480}, {0, 0, 640, 480}},
        {"normal, equal source", 4, {0, 0, 1280, 720}, {0, 0, 1280, 720}, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {"smart, taller source", 2, {0, 0, 1280, 720}, {0, 0, 1024, 768}, {0, 0, 1280, 720}, {32, 96, 960, 576}},
        {"smart, wider source", 2, {0, 0, 1024, 768}, {0, 0, 1280, 720}, {0, 0, 1024, 768}, {160, 0, 960, 720}},
        {"smart, same aspect", 2, {0, 0, 1920, 1080}, {0, 0, 1280, 720}, {0, 0, 1920, 1080}, {0, 0, 1280, 720}},
        {"fixed, reference size", 6, {0, 0, 1000, 720}, {0, 0, 1280, 720}, {0, 0, 992, 720}, {0, 0, 1280, 720}},
        // x = 640 * 1920 / 2560 = 480, y = 360 * 1080 / 1440 = 270; relative to the box.
        {"fixed, half-size source", 6, {8, 8, 1920, 1080}, {0, 0, 640, 360}, {480, 270, 960, 540}, {0, 0, 640, 360}},
        {"stretch", 1, {10, 20, 800, 600}, {0, 0, 1280, 720}, {10, 20, 800, 600}, {0, 0, 1280, 720}},
        {"stretch, mode 7", 7, {10, 20, 800, 600}, {0, 0, 1280, 720}, {10, 20, 800, 600}, {0, 0, 1280, 720}},
        {"small source, zoom", 0, {0, 0, 1920, 1080}, {0, 0, 160, 120}, {640, 300, 640, 480}, {0, 0, 160, 120}},
        {"small source, stretch", 3, {0, 0, 1920, 1080}, {0, 0, 160, 120}, {640, 300, 640, 480}, {0, 0, 160, 120}},
        // Wider than the box's aspect: 704 wide.
        {"small wide source", 5, {0, 0, 1280, 1024}, {0, 0, 174, 100}, {288, 310, 704, 404}, {0, 0, 174, 100}},
        {"small source, small box", 0, {0, 0, 704, 576}, {0, 0, 160, 120}, {0, 24, 704, 528}, {0, 0, 160, 120}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The outputs start with values that no row expects, so one that is never written fails
        // the comparison.
        Rect shown{1, 1, 1, 1};
        Rect used{1, 1, 1, 1};
        u8 full = 7;
        ASSERT_EQ(0u, JvqvLogicAdjImgScale(c.mode, &c.sub, &c.src, &shown, &used, &full));
        EXPECT_EQ(Text(shown), Text(c.shown));
        EXPECT_EQ(Text(used), Text(c.used));
        // The flag must be written as 0 in each of these rows; the preset 7 shows that it was
        // written at all.
        EXPECT_EQ(full, 0);
    }
}

TEST(PicAdapt, RefusesBadModesSizesAndNulls)
{
    Rect sub{0, 0, 1280, 720};
    Rect src{0, 0, 640, 480};
    Rect shown{};
    Rect used{};
    u8 full = 0;
    EXPECT_EQ(1u, JvqvLogicAdjImgScale(VIDEO_PIC_ADAPT_BUTT, &sub, &src, &shown, &used, &full));
    EXPECT_EQ(1u, JvqvLogicAdjImgScale(0, nullptr, &src, &shown, &used, &full));
    EXPECT_EQ(1u, JvqvLogicAdjImgScale(0, &sub, &src, &shown, &used, nullptr));
    // A zero width and a zero height are each tried, first as the box and then as the source. Both
    // sizes end up as divisors when aspects are compared, so neither may be zero.
    for (Rect bad : {Rect{0, 0, 0, 720}, Rect{0, 0, 1280, 0}}) {
        EXPECT_EQ(1u, JvqvLogicAdjImgScale(0, &bad, &src, &shown, &used, &full));
        EXPECT_EQ(1u, JvqvLogicAdjImgScale(2, &sub, &bad, &shown, &used, &full));
    }
    // The helpers for the single modes can be called directly, so they check their own pointers.
    // Each call passes null in a different place: the output, the source and the box.
    EXPECT_EQ(1u, JVQV_LogicAdjAdaptZoomImg(0, &sub, &src, nullptr));
    EXPECT_EQ(1u, JVQV_LogicAdjAdaptNormalImg(&sub, nullptr, &shown));
    EXPECT_EQ(1u, JVQV_LogicAdjAdaptSmartImg(nullptr, &src, &used));
}

}  // namespace
